// A smiley pack folder loaded: "_define.ini" read, its lines paired with the GIF files in order,
// every picture decoded; and the default pack the build puts beside the program.
#include "Zel/chat/smiley/SmileyPackLoad.h"
#include "Zel/chat/tests/DefaultSmileyPack.h"
#include "Zel/chat/tests/GifTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace GifTest;

namespace {

// The index picks the colour: 0 white, 1 red, 2 blue, 3 green. Decoded pixels read as 0xRRGGBB, so
// the expected strings show red as 16711680, blue as 255 and green as 65280.
const std::vector<Rgb> kColours = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};

// A one-pixel GIF of the given colour index.
Bytes Dot(int index)
{
    // Giving each file its own index lets a test tell from the pixel which file was really loaded.
    return GifBuilder().Header(1, 1, kColours).Image(0, 0, 1, 1, {(unsigned char)index}, 2).Trailer().bytes;
}

class SmileyPackTest : public ::testing::Test {
protected:
    SmileyPackTest() : folder(L"SmileyPack") {}

    // The name is added to folder.path with nothing in between, and Smilies() cuts the same length
    // off again to get the bare file name.
    void Write(const std::wstring& name, const std::string& bytes)
    {
        ASSERT_TRUE(TestSupport::WriteWholeFile(folder.path + name, bytes));
    }
    void Write(const std::wstring& name, const Bytes& bytes) { ASSERT_TRUE(TestSupport::WriteWholeFile(folder.path + name, bytes)); }

    // The names are passed on in the order given, and that order decides which line belongs to
    // which file. A test may load again and again into the same member and then expects only the
    // newest pictures.
    bool Load(const std::vector<std::wstring>& gifFiles)
    {
        CZELArray<CZELString> files;
        for (const auto& name : gifFiles) files.Add(CZELString(name.c_str()));
        return LoadSmileyPictures(folder.Path(), files, pictures);
    }

    // Each smiley as "file: code code ..." with the colour its single pixel shows.
    std::vector<std::string> Smilies() const
    {
        std::vector<std::string> out;
        for (const auto& picture : pictures) {
            std::wstring path(picture->path.GetBuffer());
            // File names and codes are narrowed unit by unit, which suits only the ASCII ones
            // these tests use.
            std::string line(path.begin() + long(folder.path.size()), path.end());
            line += ":";
            for (const CZELString& code : picture->codes) line += " " + std::string(code.GetBuffer(), code.GetBuffer() + code.GetLength());
            // A picture without frames has no pixel to read, so the missing "#" part shows that it
            // was not decoded.
            if (!picture->frames.empty()) line += " #" + std::to_string(picture->frames[0].pixels[0]);
            out.push_back(line);
        }
        return out;
    }

    // Made anew for each test, so no definition or picture is left over from another.
    TestSupport::TempFolder folder;
    std::vector<std::unique_ptr<SmileyPicture>> pictures;
};

TEST_F(SmileyPackTest, LinesBelongToTheFilesInOrder)
{
    Write(L"a.gif", Dot(1));
    Write(L"b.gif", Dot(2));
    Write(L"c.gif", Dot(3));
    struct Case {
        const char* name;
        std::string definition;
        std::vector<std::wstring> files;
        // An empty line uses up no file, so z goes to b.gif. A line of only long codes does use up
        // a.gif, but that smiley has no code left and is missing from the result, while y and z
        // stay with b.gif and c.gif.
        std::vector<std::string> smilies;
    };
    const std::string twenty(20, 'x');
    const Case cases[] = {
        {"two codes, an empty line, a code between commas", "x,y\n\n,z,\n", {L"a.gif", L"b.gif"},
         {"a.gif: x y #16711680", "b.gif: z #255"}},
        {"three lines, two files", "x\ny\nz\n", {L"a.gif", L"b.gif"}, {"a.gif: x #16711680", "b.gif: y #255"}},
        {"one line, two files", "x\n", {L"a.gif", L"b.gif"}, {"a.gif: x #16711680"}},
        {"a line of only long codes keeps its file", twenty + "\ny\nz\n", {L"a.gif", L"b.gif", L"c.gif"},
         {"b.gif: y #255", "c.gif: z #65280"}},
        {"the files in the order given", "x\ny\n", {L"c.gif", L"a.gif"}, {"c.gif: x #65280", "a.gif: y #16711680"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the definition is written again for each case. The three pictures stay as they are.
        Write(L"_define.ini", c.definition);
        EXPECT_TRUE(Load(c.files));
        EXPECT_EQ(Smilies(), c.smilies);
    }
}

TEST_F(SmileyPackTest, UndecodablePictureKeepsItsCodesWithoutFrames)
{
    DebugLines quiet;
    Write(L"_define.ini", std::string("broken\nmissing\ngood\n"));
    // a.gif exists but is no GIF, and b.gif is not written at all. Both must end the same way, and
    // neither may make the whole load fail or shift the codes of c.gif.
    Write(L"a.gif", std::string("not a picture"));
    Write(L"c.gif", Dot(2));
    ASSERT_TRUE(Load({L"a.gif", L"b.gif", L"c.gif"}));
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_TRUE(pictures[0]->frames.empty());
    EXPECT_FALSE(pictures[0]->IsAnimated());
    EXPECT_TRUE(pictures[1]->frames.empty());
    EXPECT_EQ(pictures[2]->FrameCount(), 1);
    EXPECT_EQ(Smilies(), (std::vector<std::string>{"a.gif: broken", "b.gif: missing", "c.gif: good #255"}));
}

TEST_F(SmileyPackTest, PacksThatGiveNothing)
{
    Write(L"a.gif", Dot(1));
    // The order of the steps matters: this one needs a folder that has no definition yet.
    EXPECT_FALSE(Load({L"a.gif"})) << "no definition file";
    Write(L"_define.ini", std::string());
    EXPECT_FALSE(Load({L"a.gif"})) << "an empty definition file";
    Write(L"_define.ini", std::string("x\n"));
    EXPECT_FALSE(Load({})) << "no GIF file";
    EXPECT_TRUE(pictures.empty());
    // One byte over the limit is enough for the whole file to be refused, instead of its first
    // part being used.
    Write(L"_define.ini", std::string(kSmileyDefinitionMaxBytes + 1, 'x'));
    EXPECT_FALSE(Load({L"a.gif"})) << "a definition file past the limit";

    // Lines that name no picture still end in a complete, empty pack.
    Write(L"_define.ini", std::string(",\n,,\n"));
    // True with no pictures: the definition was read to its end and simply names none. The cases
    // above return false because something to load was absent or too large.
    EXPECT_TRUE(Load({L"a.gif"}));
    EXPECT_TRUE(pictures.empty());
}

TEST_F(SmileyPackTest, StoppedLoaderGivesNothing)
{
    Write(L"_define.ini", std::string("x\ny\n"));
    Write(L"a.gif", Dot(1));
    Write(L"b.gif", Dot(2));
    CZELArray<CZELString> files;
    files.Add(CZELString(L"a.gif"));
    files.Add(CZELString(L"b.gif"));
    // The flag is set before the call, so the loader has to look at it at least once in a pack of
    // two pictures.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(LoadSmileyPictures(folder.Path(), files, pictures, &stop));
    EXPECT_TRUE(pictures.empty());
    // The files and arguments are the same as before, so the flag alone decides between nothing
    // and both pictures.
    stop = false;
    EXPECT_TRUE(LoadSmileyPictures(folder.Path(), files, pictures, &stop));
    EXPECT_EQ(pictures.size(), 2u);
}

TEST_F(SmileyPackTest, PicturesPastThePacksLimitsKeepTheirCodesWithoutFrames)
{
    // Each file a few bytes, each picture as large as one may be, or with as many frames (each a
    // device bitmap): past the pack's limit the pictures keep their codes and no frames, like
    // pictures that cannot be decoded.
    DebugLines quiet;
    const int side = 1024;
    // 1024 * 1024 * 4 = 4194304 bytes must be exactly the limit for one picture, as the number of
    // fitting pictures is worked out from that limit below.
    ASSERT_EQ((long long)side * side * 4, kSmileyMaxPictureBytes);
    GifBuilder framed;
    framed.Header(1, 1, kColours);
    // The colour index runs 1, 2, 3, 1 and so on, so neighbouring frames differ.
    for (int i = 0; i < kSmileyMaxFrames; ++i) framed.Control(1, 0, -1).Image(0, 0, 1, 1, {(unsigned char)(1 + i % 3)}, 2);
    struct Case {
        const char* name;
        Bytes gif;
        // How many such pictures fit into the pack: the pack's limit divided by what one picture
        // uses.
        int fitting;
    };
    // The large picture's data is only the LZW clear code 4 and end code 5, each 3 bits wide for a
    // code size of 2. It takes a few bytes on disk, yet its frame has the full 1024 by 1024
    // pixels.
    const Case cases[] = {
        {"pixels", GifBuilder()
                       .Header(side, side, kColours)
                       .ImageData(0, 0, side, side, 2, CodeWriter().Put(4, 3).Put(5, 3).Finish())
                       .Trailer()
                       .bytes,
         int(kSmileyMaxPackBytes / kSmileyMaxPictureBytes)},
        {"frames", framed.Trailer().bytes, kSmileyMaxPackFrames / kSmileyMaxFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string definition;
        std::vector<std::wstring> files;
        // Four pictures more than fit, so the limit is passed well before the list ends.
        for (int i = 0; i < c.fitting + 4; ++i) {
            files.push_back(L"s" + std::to_wstring(100 + i) + L".gif");
            Write(files.back(), c.gif);
            definition += "c" + std::to_string(i) + "\n";
        }
        Write(L"_define.ini", definition);
        ASSERT_TRUE(Load(files));
        // Pictures past the limit are still in the list, so each line of the definition keeps its
        // entry.
        ASSERT_EQ(pictures.size(), files.size());
        long long bytes = 0;
        int withFrames = 0, frames = 0;
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture->codes.size(), 1u);
            bytes += SmileyPixelBytes(*picture);
            frames += picture->FrameCount();
            if (!picture->frames.empty()) ++withFrames;
        }
        // An exact count: a limit applied one picture too early fails here, just as one applied
        // too late.
        EXPECT_EQ(withFrames, c.fitting);
        EXPECT_LE(bytes, kSmileyMaxPackBytes);
        EXPECT_LE(frames, kSmileyMaxPackFrames);
    }
}

// The pack the build copies beside the program, under the name the global settings prefer.
TEST(DefaultSmileyPack, LoadsWithAnimatedTransparentFaces)
{
    CZELString folder = TestSupport::DefaultSmileyPackFolder();
    CZELArray<CZELString> files;
    ASSERT_TRUE(TestSupport::ListDefaultSmileyPack(files)) << "no pack beside the program";

    // Made before the load, so that the check after it can tell whether anything was reported.
    DebugLines lines;
    std::vector<std::unique_ptr<SmileyPicture>> pictures;
    ASSERT_TRUE(LoadSmileyPictures(folder, files, pictures));
    EXPECT_TRUE(lines.lines.empty());
    ASSERT_EQ(int(pictures.size()), files.GetCount()) << "one line of codes per picture";

    // These are gathered over the whole pack, since a single picture need not show every feature.
    bool smile = false, outsideAscii = false, keyed = false, disposalKeep = false, disposalBackground = false;
    for (const auto& picture : pictures) {
        SCOPED_TRACE(std::string(picture->path.GetBuffer(), picture->path.GetBuffer() + picture->path.GetLength()));
        EXPECT_EQ(picture->width, 19);
        EXPECT_EQ(picture->height, 19);
        EXPECT_GE(picture->FrameCount(), 2);
        EXPECT_LE(picture->FrameCount(), 6);
        EXPECT_FALSE(picture->codes.empty());
        for (const CZELString& code : picture->codes) {
            smile = smile || code == L":-)";
            for (int i = 0; i < code.GetLength(); ++i) outsideAscii = outsideAscii || code.GetBuffer()[i] > 0x7F;
        }
        for (int i = 0; i < picture->FrameCount(); ++i) {
            const SmileyFrame& frame = picture->frames[size_t(i)];
            // CLR_INVALID stands for a frame without a transparent colour.
            keyed = keyed || frame.transparentColor != CLR_INVALID;
            if (i + 1 < picture->FrameCount()) {
                // A frame's baseFrame is the frame it is drawn over. If it equals i, the next
                // frame builds on this one, and if it is negative, the next one starts from
                // nothing. The last frame has no successor, hence the condition above.
                disposalKeep = disposalKeep || picture->frames[size_t(i) + 1].baseFrame == i;
                disposalBackground = disposalBackground || picture->frames[size_t(i) + 1].baseFrame < 0;
            }
        }
        // Every frame composes to a face: the corners stay transparent, the middle is drawn.
        std::vector<uint32_t> canvas(19 * 19);
        for (int i = 0; i < picture->FrameCount(); ++i) {
            // The canvas is filled again before each frame, or pixels of the previous one would
            // pass for drawn. 0xABCDEF marks what the call has left untouched.
            std::fill(canvas.begin(), canvas.end(), 0xABCDEF);
            EXPECT_GE(ComposeSmileyFrame(*picture, i, canvas.data(), 19, 19), 1);
            EXPECT_EQ(canvas[0], 0xABCDEFu);
            // Row 9, column 9 is the exact centre of 19 by 19.
            EXPECT_NE(canvas[9 * 19 + 9], 0xABCDEFu);
        }
    }
    EXPECT_TRUE(smile);
    EXPECT_TRUE(outsideAscii);
    EXPECT_TRUE(keyed);
    EXPECT_TRUE(disposalKeep);
    EXPECT_TRUE(disposalBackground);
}

}  // namespace
