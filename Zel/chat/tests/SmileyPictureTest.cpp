// Smiley pictures: frames made from decoded GIFs, the frame drawn underneath each one, the paint
// order, and frames composed over what lies behind the picture.
#include "Zel/chat/smiley/SmileyPicture.h"
#include "Zel/chat/tests/GifTestSupport.h"

#include <gtest/gtest.h>

using namespace GifTest;

namespace {

// Table entries: W white, R red, B blue, G green.
const std::vector<Rgb> kColours = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
// Equal to none of the table's colours, so a pixel that no frame painted can be told from a
// painted one.
const uint32_t kBackground = 0x123456;

// Runs the whole path from file bytes to finished frames. The decoder's result is not looked at
// here: a GIF that yields nothing shows up as a picture with no frames, so callers check
// FrameCount() before they index frames.
SmileyPicture PictureOf(const Bytes& gif)
{
    GifImage image;
    DecodeGif(image, gif.data(), gif.size());
    SmileyPicture picture;
    MakeSmileyFrames(image, picture);
    return picture;
}

// The canvas as rows of letters: W R B G for the table's colours, "." for the background.
std::vector<std::string> Compose(const SmileyPicture& picture, int n)
{
    // One 32-bit pixel per picture pixel, rows from the top without padding, which is why the
    // reading loop below finds a pixel at y * width + x.
    std::vector<uint32_t> canvas(size_t(picture.width) * size_t(picture.height), kBackground);
    ComposeSmileyFrame(picture, n, canvas.data(), picture.width, picture.height);
    std::vector<std::string> rows;
    for (int y = 0; y < picture.height; ++y) {
        std::string row;
        for (int x = 0; x < picture.width; ++x) {
            uint32_t p = canvas[size_t(y) * size_t(picture.width) + x];
            // Pixels are 0xRRGGBB, the reverse of a COLORREF, where red is the low byte. A "?"
            // marks a colour that is neither background nor in the table, for example a black key
            // colour painted instead of skipped.
            row += p == kBackground ? '.' : p == 0xFFFFFF ? 'W' : p == 0xFF0000 ? 'R' : p == 0x0000FF ? 'B' : p == 0x00FF00 ? 'G' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// A small frame, then count frames of width x height that each end at once: a few bytes of the file
// apiece, whatever their size.
Bytes EmptyFrames(int width, int height, int count)
{
    GifBuilder builder;
    // This frame takes 2 * 1 pixels of 4 bytes; those 8 bytes are what the expected count in the
    // limits test subtracts.
    builder.Header(width, height, kColours).Image(0, 0, 2, 1, {1, 2}, 2);
    // With a minimum code size of 2, code 4 is "clear" and code 5 is "end", each 3 bits wide, so
    // the stream holds no pixel at all while the frame still claims its full width and height.
    for (int i = 0; i < count; ++i) builder.ImageData(0, 0, width, height, 2, CodeWriter().Put(4, 3).Put(5, 3).Finish());
    return builder.bytes;
}

// count frames of one pixel, each drawn over the one before: a dozen bytes of the file apiece.
Bytes PixelFrames(int count)
{
    GifBuilder builder;
    builder.Header(1, 1, kColours);
    // Disposal 1 makes each frame the base of the next, so painting the last one walks the whole
    // chain. The colour index cycles through 1, 2, 3.
    for (int i = 0; i < count; ++i) builder.Control(1, 0, -1).Image(0, 0, 1, 1, {(unsigned char)(1 + i % 3)}, 2);
    return builder.Trailer().bytes;
}

// Paint order for frames that have nothing but a base set: no pixels are needed, as the callback
// decides what can be drawn. drawable is indexed by frame number without a check, so it needs at
// least as many entries as baseFrames.
std::vector<int> Order(const std::vector<int>& baseFrames, int n, const std::vector<bool>& drawable)
{
    std::vector<SmileyFrame> frames(baseFrames.size());
    for (size_t i = 0; i < frames.size(); ++i) frames[i].baseFrame = baseFrames[i];
    return SmileyPaintOrder(frames, n, [&drawable](int i) { return bool(drawable[size_t(i)]); });
}

// The base follows from the disposal of the frame before, not the frame's own. 0 and 1 keep that
// frame, so the base is index - 1; 3 takes it away again, so the base is index - 2 (frame 5 gives
// 3); after 2, or the undefined values 4 and 7, the frame stands alone, written -1.
TEST(SmileyPicture, FrameDrawnUnderneath)
{
    struct Case {
        int index, previousDisposal, base;
    };
    const Case cases[] = {
        {0, 0, -1}, {0, 1, -1}, {0, 3, -1},  // the first frame is always drawn alone
        {1, 0, 0},  {1, 1, 0},  {1, 2, -1}, {1, 3, -1},  // restoring needs two frames before
        {2, 3, 0},  {5, 3, 3},  {4, 1, 3},  {4, 0, 3},  {3, 2, -1}, {3, 4, -1}, {3, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.index) + " after disposal " + std::to_string(c.previousDisposal));
        EXPECT_EQ(SmileyBaseFrame(c.index, c.previousDisposal), c.base);
    }
}

TEST(SmileyPicture, FramesFromADecodedImage)
{
    // A control block applies to the image after it, so the disposals are 1, 3, 2 and, for the
    // last image, none. Each one shows its effect in the baseFrame of the following frame.
    SmileyPicture picture = PictureOf(GifBuilder()
                                          .Header(5, 4, kColours)
                                          .Control(1, 0, -1)
                                          .Image(0, 0, 5, 4, Bytes(20, 1), 2)
                                          .Control(3, 10, 0)
                                          .Image(1, 2, 2, 2, {0, 2, 3, 0}, 2)
                                          .Control(2, 20, -1)
                                          .Image(3, 0, 1, 1, {3}, 2)
                                          .Image(0, 0, 1, 1, {2}, 2)
                                          .bytes);
    EXPECT_EQ(picture.width, 5);
    EXPECT_EQ(picture.height, 4);
    ASSERT_EQ(picture.FrameCount(), 4);
    EXPECT_TRUE(picture.IsAnimated());

    const SmileyFrame& first = picture.frames[0];
    EXPECT_EQ(first.delay, kSmileyMinDelay);
    EXPECT_EQ(first.baseFrame, -1);
    // The control block named no transparent index (-1), so the frame has no key colour.
    EXPECT_EQ(first.transparentColor, CLR_INVALID);
    EXPECT_EQ(first.pixels, std::vector<uint32_t>(20, 0xFF0000));

    const SmileyFrame& second = picture.frames[1];
    EXPECT_EQ(second.delay, kSmileyMinDelay);  // 100 ms raised
    EXPECT_EQ(second.baseFrame, 0);
    EXPECT_EQ(second.left, 1);
    EXPECT_EQ(second.top, 2);
    EXPECT_EQ(second.width, 2);
    EXPECT_EQ(second.height, 2);
    // No entry but the transparent one is dark: black is the key.
    EXPECT_EQ(second.transparentColor, RGB(0, 0, 0));
    // Index 0 would be white in the table, but as the transparent entry it is stored as the key,
    // black; 2 and 3 keep their blue and green.
    EXPECT_EQ(second.pixels, (std::vector<uint32_t>{0x000000, 0x0000FF, 0x00FF00, 0x000000}));

    // 20 hundredths of a second. This one is not raised, so the minimum lies above 100 ms and no
    // higher than 200 ms.
    EXPECT_EQ(picture.frames[2].delay, 200);
    EXPECT_EQ(picture.frames[2].baseFrame, 0);  // after "restore to previous"
    EXPECT_EQ(picture.frames[3].baseFrame, -1);  // after "restore to background"
}

TEST(SmileyPicture, PictureWithoutFramesIsNeitherDrawnNorAnimated)
{
    DebugLines quiet;
    SmileyPicture picture = PictureOf(GifBuilder().Header(4, 4, kColours).Trailer().bytes);
    EXPECT_EQ(picture.FrameCount(), 0);
    // The header says 4 x 4, yet a picture without frames keeps size 0.
    EXPECT_EQ(picture.width, 0);
    EXPECT_FALSE(picture.IsAnimated());
    EXPECT_TRUE(SmileyPaintOrder(picture.frames, 0).empty());
    uint32_t canvas[4] = {1, 2, 3, 4};
    EXPECT_EQ(ComposeSmileyFrame(picture, 0, canvas, 2, 2), 0);
    EXPECT_EQ(canvas[0], 1u);

    picture.path = L"Z:\\no\\such\\smiley.gif";
    EXPECT_FALSE(LoadSmileyFrames(picture));
    EXPECT_TRUE(picture.frames.empty());

    // One frame is a picture, but animation takes at least two.
    SmileyPicture still = PictureOf(GifBuilder().Header(1, 1, kColours).Image(0, 0, 1, 1, {1}, 2).bytes);
    EXPECT_EQ(still.FrameCount(), 1);
    EXPECT_FALSE(still.IsAnimated());
}

TEST(SmileyPicture, FramesPastThePicturesLimitsAreDropped)
{
    // The decoder keeps these within its limit on 8-bit rows; as 32-bit pixels they would take four
    // times that, in every picture of a pack. Frames of a pixel pass every memory limit by the ten
    // thousand, each a device bitmap and each drawn under the last.
    DebugLines quiet;
    struct Case {
        const char* name;
        Bytes gif;
        int frames;
    };
    // Frames cost 4 bytes a pixel. One of 512 x 512 takes 1 MiB, so the count is the small first
    // frame plus the whole MiB that fit in the limit less its 8 bytes. The 1100 x 1000 frame needs
    // 4,400,000 bytes and is refused; the tiny frame after it is not kept in its place. 20000
    // single pixels need only 80,000 bytes, so there it is the frame count that stops them.
    const Case cases[] = {
        {"frames of the largest size the decoder keeps, after a small one", EmptyFrames(4096, 4096, 3), 1},
        {"frames kept up to the limit", EmptyFrames(512, 512, 6), 1 + int((kSmileyMaxPictureBytes - 8) / (512 * 512 * 4))},
        {"a first frame over the limit", GifBuilder()
                                              .Header(1100, 1000, kColours)
                                              .ImageData(0, 0, 1100, 1000, 2, CodeWriter().Put(4, 3).Put(5, 3).Finish())
                                              .Image(0, 0, 1, 1, {1}, 2)
                                              .bytes,
         0},
        {"frames of one pixel up to the limit", PixelFrames(kSmileyMaxFrames), kSmileyMaxFrames},
        {"frames of one pixel past the limit", PixelFrames(20000), kSmileyMaxFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmileyPicture picture = PictureOf(c.gif);
        EXPECT_EQ(picture.FrameCount(), c.frames);
        EXPECT_LE(SmileyPixelBytes(picture), kSmileyMaxPictureBytes);
        // The chain of bases is what one paint has to draw, so the frame limit bounds that work
        // too. With no frames the index is -1 and the order is empty.
        EXPECT_LE(int(SmileyPaintOrder(picture.frames, picture.FrameCount() - 1).size()), kSmileyMaxFrames);
        if (c.frames == 0) {
            EXPECT_EQ(picture.width, 0);
        }
    }
}

// The order is the chain of bases read from its far end, so the lowest frame is painted first.
// With bases {-1, 0, 0, 2}, frame 3 leads to 2 and then 0, giving {0, 2, 3}; frame 1 is never
// reached.
TEST(SmileyPicture, PaintOrder)
{
    // Longer than any case's list of bases, since Order looks up an entry for each frame.
    const std::vector<bool> all(6, true);
    struct Case {
        const char* name;
        std::vector<int> bases;
        std::vector<bool> drawable;
        int n;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"alone", {-1, -1, -1}, all, 1, {1}},
        {"over the previous frames", {-1, 0, 1, 2}, all, 3, {0, 1, 2, 3}},
        {"over the frame before the previous", {-1, 0, 0, 2}, all, 3, {0, 2, 3}},
        {"an index past the last is the last", {-1, 0, 1}, all, 9, {0, 1, 2}},
        {"an index below 0 is the first", {-1, 0}, all, -4, {0}},
        {"a frame that cannot be drawn shows the one before", {-1, -1, -1}, {true, true, false}, 2, {1}},
        {"and that one's own base", {-1, 0, -1}, {true, true, false}, 2, {0, 1}},
        {"nothing before the first frame", {-1, -1}, {false, true}, 0, {}},
        {"one that has a base draws only the base", {-1, 0, 1}, {true, true, false}, 2, {0, 1}},
        {"a base that cannot be drawn is left out", {-1, 0, 1}, {true, false, true}, 2, {0, 2}},
        {"no frames", {}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Order(c.bases, c.n, c.drawable), c.order);
    }
}

// A walk that called itself for each base would use a stack frame per link and could run out of
// stack here. Order builds the frames directly, so the limits applied to decoded pictures do not
// shorten the chain.
TEST(SmileyPicture, LongChainsOfBaseFramesAreWalkedWithoutRecursion)
{
    const int count = 200000;
    std::vector<int> bases(count);
    // Frame 0 gets -1, which ends the chain; every other frame rests on the one before.
    for (int i = 0; i < count; ++i) bases[size_t(i)] = i - 1;
    std::vector<int> order = Order(bases, count - 1, std::vector<bool>(count, true));
    ASSERT_EQ(int(order.size()), count);
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), count - 1);
}

TEST(SmileyPicture, Composition)
{
    // Red, then blue over it restored afterwards, then green.
    const Bytes restoring = GifBuilder()
                                .Header(4, 4, kColours)
                                .Control(1, 0, -1)
                                .Image(0, 0, 4, 4, Bytes(16, 1), 2)
                                .Control(3, 0, -1)
                                .Image(0, 0, 2, 2, Bytes(4, 2), 2)
                                .Image(2, 2, 2, 2, Bytes(4, 3), 2)
                                .bytes;
    struct Case {
        const char* name;
        Bytes gif;
        int n;
        std::vector<std::string> canvas;
    };
    // In the "restore to previous" case, frame 2 has frame 0 as its base, so the blue square is
    // absent and green lies on plain red. In the clipping case, a 2 x 2 frame at (3, 3) has only
    // its first pixel inside the 4 x 4 picture.
    const Case cases[] = {
        {"do not dispose: drawn over the previous frame",
         GifBuilder().Header(4, 4, kColours).Control(1, 0, -1).Image(0, 0, 4, 4, Bytes(16, 1), 2).Image(1, 1, 2, 2, Bytes(4, 2), 2).bytes,
         1, {"RRRR", "RBBR", "RBBR", "RRRR"}},
        {"no disposal given: the same",
         GifBuilder().Header(4, 4, kColours).Image(0, 0, 4, 4, Bytes(16, 1), 2).Image(1, 1, 2, 2, Bytes(4, 2), 2).bytes, 1,
         {"RRRR", "RBBR", "RBBR", "RRRR"}},
        {"restore to background: drawn alone",
         GifBuilder().Header(4, 4, kColours).Control(2, 0, -1).Image(0, 0, 4, 4, Bytes(16, 1), 2).Image(1, 1, 2, 2, Bytes(4, 2), 2).bytes,
         1, {"....", ".BB.", ".BB.", "...."}},
        {"restore to previous: drawn over the frame before the previous",
         restoring,
         2, {"RRRR", "RRRR", "RRGG", "RRGG"}},
        {"the frame restored from still shows its own base",
         restoring,
         1, {"BBRR", "BBRR", "RRRR", "RRRR"}},
        {"restore to previous on the first frame: drawn alone",
         GifBuilder().Header(4, 4, kColours).Control(3, 0, -1).Image(0, 0, 4, 4, Bytes(16, 1), 2).Image(1, 1, 2, 2, Bytes(4, 2), 2).bytes,
         1, {"....", ".BB.", ".BB.", "...."}},
        {"a chain of frames kept",
         GifBuilder()
             .Header(4, 1, kColours)
             .Control(1, 0, -1)
             .Image(0, 0, 1, 1, {1}, 2)
             .Control(1, 0, -1)
             .Image(1, 0, 1, 1, {2}, 2)
             .Control(1, 0, -1)
             .Image(2, 0, 1, 1, {3}, 2)
             .Image(3, 0, 1, 1, {0}, 2)
             .bytes,
         3, {"RBGW"}},
        {"the key colour shows the frame underneath",
         GifBuilder()
             .Header(4, 4, kColours)
             .Control(1, 0, -1)
             .Image(0, 0, 4, 4, Bytes(16, 1), 2)
             .Control(2, 0, 0)
             .Image(0, 0, 4, 4, {0, 0, 0, 0, 0, 2, 2, 0, 0, 3, 2, 0, 0, 0, 0, 0}, 2)
             .bytes,
         1, {"RRRR", "RBBR", "RGBR", "RRRR"}},
        {"and the background under the first frame",
         GifBuilder().Header(3, 1, kColours).Control(2, 0, 1).Image(0, 0, 3, 1, {1, 2, 1}, 2).bytes, 0, {".B."}},
        {"frames are clipped to the picture",
         GifBuilder().Header(4, 4, kColours).Control(1, 0, -1).Image(0, 0, 4, 4, Bytes(16, 0), 2).Image(3, 3, 2, 2, Bytes(4, 2), 2).bytes,
         1, {"WWWW", "WWWW", "WWWW", "WWWB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmileyPicture picture = PictureOf(c.gif);
        // SmileyPaintOrder takes an index past the end as the last frame, so a missing frame has
        // to be caught here, before another one is compared in its place. A failure ends the whole
        // test, not just this case.
        ASSERT_GT(picture.FrameCount(), c.n);
        EXPECT_EQ(Compose(picture, c.n), c.canvas);
    }
}

}  // namespace
