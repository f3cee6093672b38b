// PNG files of every kind to premultiplied, upright 32-bit pixels, and damaged or oversized files to
// an empty picture without a crash.
#include "Zel/shell/skin/SkinPictureFile.h"
#include "Zel/shell/tests/PngFixtures.h"
#include "ZELCommon/tests/ProcessMemory.h"
#include "ZELCommon/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace PngFixture;

namespace {

// BGRA premultiplied, bottom-up, from 8-bit RGBA given top-down.
std::vector<uint8_t> Expected(unsigned width, unsigned height, const std::vector<unsigned>& rgba)
{
    // The caller must give width * height * 4 numbers, because every pixel is read without a
    // bounds check. Each number has to lie in 0 to 255, or the casts below would cut it.
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned* p = &rgba[(size_t(y) * width + x) * 4];
            // The row index is mirrored, so the top input row is written last: with height 2, y =
            // 0 goes to row 1 and y = 1 to row 0.
            uint8_t* q = &out[(size_t(height - 1 - y) * width + x) * 4];
            unsigned a = p[3];
            // Red and blue change places from RGBA to BGRA. The division truncates, and the tests
            // compare bytes exactly, so a decoder that rounded to nearest would fail wherever the
            // two differ: 5 at alpha 128 is 640 / 255 = 2 here, not 3.
            q[0] = uint8_t(p[2] * a / 255);
            q[1] = uint8_t(p[1] * a / 255);
            q[2] = uint8_t(p[0] * a / 255);
            q[3] = uint8_t(a);
        }
    }
    return out;
}

// Sets only what every picture needs. Interlacing, the palette and trns keep the defaults of
// PngPicture, so a case that wants them assigns them to the returned picture before it is encoded.
PngPicture Make(unsigned width, unsigned height, int depth, int colour, std::vector<unsigned> samples)
{
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.depth = depth;
    picture.colour = colour;
    picture.samples = std::move(samples);
    return picture;
}

// One kind of PNG beside the pixels it should show. The picture's samples are at its own depth and
// colour type, while rgba is always 8-bit with 4 numbers a pixel, which Expected relies on when it
// indexes by the picture's size.
struct KindCase {
    const char* name;
    PngPicture picture;
    std::vector<unsigned> rgba;  // what the picture shows, 8-bit RGBA top-down
};

// Samples come pixel by pixel with their channels interleaved. Neighbours in a row or a column
// always differ, so pixels misplaced by the interlacing change the result. At x = 1, y = 1,
// channel 1 the value is 37 + 91 + 53 = 181.
std::vector<unsigned> Gradient(unsigned width, unsigned height, int channels)
{
    std::vector<unsigned> samples;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) samples.push_back((x * 37 + y * 91 + unsigned(c) * 53) % 256);
    return samples;
}

// The length must be divisible by 3: each step reads three numbers, and only the first index is
// tested against the size.
std::vector<unsigned> Opaque(const std::vector<unsigned>& rgb)
{
    std::vector<unsigned> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return rgba;
}

// The expected colours are written out by hand or built from the same Gradient as the samples,
// never taken from the decoder. The damage test encodes these pictures too, so a kind added here
// is also covered there.
std::vector<KindCase> KindCases()
{
    std::vector<KindCase> cases;
    cases.push_back({"rgba 8-bit",
                     Make(2, 2, 8, Rgba, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 200, 100, 50, 255}),
                     {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 200, 100, 50, 255}});
    cases.push_back({"rgb 8-bit", Make(2, 2, 8, Rgb, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}),
                     Opaque({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120})});
    PngPicture keyed = Make(2, 1, 8, Rgb, {40, 50, 60, 1, 2, 3});
    // For an RGB picture trns holds one 16-bit big-endian number a channel, even at depth 8, so
    // these six bytes name the colour 40, 50, 60. The first pixel matches and becomes clear; the
    // second does not and stays opaque.
    keyed.trns = {0, 40, 0, 50, 0, 60};
    cases.push_back({"rgb with a transparent colour", keyed, {0, 0, 0, 0, 1, 2, 3, 255}});
    cases.push_back({"grey 8-bit", Make(2, 2, 8, Grey, {0, 100, 200, 255}),
                     {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255}});
    // Low depths are spread over the full 8-bit range: at 1 bit a sample of 1 becomes 255, and in
    // the 4-bit case below 15 becomes 255. Three pixels also leave the row's last byte partly
    // filled.
    cases.push_back({"grey 1-bit", Make(3, 1, 1, Grey, {0, 1, 1}),
                     {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}});
    PngPicture greyKey = Make(2, 1, 4, Grey, {3, 15});
    // The key is compared at the picture's own depth: sample 3 of 15 matches it before any scaling
    // to 8 bits.
    greyKey.trns = {0, 3};
    cases.push_back({"grey 4-bit with a transparent value", greyKey, {0, 0, 0, 0, 255, 255, 255, 255}});
    cases.push_back({"grey and alpha 8-bit", Make(2, 2, 8, GreyAlpha, {100, 255, 100, 0, 50, 128, 255, 255}),
                     {100, 100, 100, 255, 100, 100, 100, 0, 50, 50, 50, 128, 255, 255, 255, 255}});
    PngPicture palette = Make(2, 2, 8, Palette, {0, 1, 2, 1});
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    cases.push_back({"palette without transparency", palette,
                     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255}});
    PngPicture clear = Make(3, 1, 2, Palette, {0, 1, 2});
    clear.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // trns may be shorter than the palette. Entries 0 and 1 take alpha 0 and 128, and entry 2,
    // which has none, is expected to be opaque.
    clear.trns = {0, 128};
    cases.push_back({"palette with transparency", clear, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}});
    // Of each 16-bit sample the high byte is expected: 0x80FF gives 128, 0x0001 gives 0 and 0x1234
    // gives 0x12.
    cases.push_back({"rgba 16-bit", Make(2, 1, 16, Rgba, {0xFFFF, 0x80FF, 0x0001, 0xFFFF, 0x1234, 0x5678, 0x9ABC, 0x8000}),
                     {255, 128, 0, 255, 0x12, 0x56, 0x9A, 0x80}});
    cases.push_back({"grey 16-bit", Make(1, 1, 16, Grey, {0xC0FF}), {0xC0, 0xC0, 0xC0, 255}});
    // Interlacing works in blocks of 8 by 8, so 11 by 9 leaves partial blocks on the right and at
    // the bottom, where the passes have uneven sizes.
    PngPicture interlaced = Make(11, 9, 8, Rgb, Gradient(11, 9, 3));
    interlaced.interlaced = true;
    cases.push_back({"interlaced rgb", interlaced, Opaque(Gradient(11, 9, 3))});
    // With only 3 columns the second Adam7 pass, which starts at column 4, holds no pixels and
    // puts no bytes in the data. A decoder that expected filter bytes for it would lose its place.
    PngPicture interlacedRgba = Make(3, 5, 8, Rgba, Gradient(3, 5, 4));
    interlacedRgba.interlaced = true;
    cases.push_back({"interlaced rgba smaller than a pass", interlacedRgba, Gradient(3, 5, 4)});
    return cases;
}

// The sample for the truncation and damage tests: interlaced, with alpha and with a size that
// fills no block evenly, so damage can reach the pass arithmetic as well as the pixel data.
std::vector<uint8_t> GoodSample()
{
    PngPicture picture = Make(11, 9, 8, Rgba, Gradient(11, 9, 4));
    picture.interlaced = true;
    return Encode(picture);
}

// The offset of a chunk's type in a PNG.
size_t ChunkAt(const std::vector<uint8_t>& png, const char* type)
{
    // Chunks start after the 8-byte signature, and each is a 4-byte length, a 4-byte type, the
    // data and a 4-byte CRC, hence the step of 12 plus the length. The bound makes sure that
    // length and type can be read.
    for (size_t i = 8; i + 8 <= png.size(); i += 12 + ((size_t(png[i]) << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3]))
        if (memcmp(&png[i + 4], type, 4) == 0) return i + 4;
    // Zero can stand for not found because the first type sits at offset 12. Callers here add to
    // or subtract from the result unchecked, so the chunk they ask for has to exist.
    return 0;
}

// png with its header's size rewritten, and the header's check sum made right again.
std::vector<uint8_t> WithHeaderSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    // In a PNG that starts with IHDR this is 16, the first data byte: width takes bytes 16 to 19
    // and height 20 to 23, both big-endian.
    size_t at = ChunkAt(png, "IHDR") + 4;
    for (int i = 0; i < 4; ++i) {
        png[at + i] = uint8_t(width >> (24 - 8 * i));
        png[at + 4 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers the 4 type bytes and the 13 data bytes, 17 in all, but not the length.
    // Without the new sum the size cases would fail for a bad CRC instead of for their size.
    uint32_t crc = uint32_t(crc32(0, &png[at - 4], 17));
    for (int i = 0; i < 4; ++i) png[at + 13 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

// The bitmap's pixels as 32-bit rows, bottom-up.
std::vector<uint8_t> BitmapBytes(HBITMAP bitmap)
{
    BITMAP info = {};
    // Failure here or in GetDIBits returns an empty vector, which cannot equal the pixels of a
    // real picture, so the comparison in the test fails instead of passing by accident.
    if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) return {};
    BITMAPINFO format = {};
    // The positive height asks GDI for bottom-up rows, the order DecodePng uses by default, so the
    // two buffers can be compared directly.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bytes(size_t(info.bmWidth) * info.bmHeight * 4);
    HDC dc = CreateCompatibleDC(nullptr);
    int rows = GetDIBits(dc, bitmap, 0, UINT(info.bmHeight), bytes.data(), &format, DIB_RGB_COLORS);
    DeleteDC(dc);
    return rows == info.bmHeight ? bytes : std::vector<uint8_t>();
}

}  // namespace

TEST(SkinPicture, EveryKindBecomesPremultipliedUprightPixels)
{
    for (const KindCase& test : KindCases()) {
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> png = Encode(test.picture);
        DecodedPng decoded;
        // A failed decode ends the whole test here, since the row comparison below indexes
        // decoded.pixels by the picture's size.
        ASSERT_EQ(DecodePng(png.data(), png.size(), decoded), ZelPngOk);
        EXPECT_EQ(decoded.width, test.picture.width);
        EXPECT_EQ(decoded.height, test.picture.height);
        EXPECT_EQ(decoded.pixels, Expected(test.picture.width, test.picture.height, test.rgba));

        // Top-down, the same rows the other way up.
        DecodedPng topDown;
        ASSERT_EQ(DecodePng(png.data(), png.size(), topDown, false), ZelPngOk);
        size_t row = size_t(test.picture.width) * 4;
        // Row y of the top-down result must equal row height - 1 - y of the bottom-up one; with 9
        // rows, row 0 is compared with row 8.
        for (unsigned y = 0; y < test.picture.height; ++y)
            EXPECT_TRUE(std::equal(topDown.pixels.begin() + long(y * row), topDown.pixels.begin() + long((y + 1) * row),
                                   decoded.pixels.begin() + long((test.picture.height - 1 - y) * row)));

        // The same pixels in the picture's 32-bit bitmap.
        CSkinPicture picture;
        ASSERT_TRUE(LoadSkinPictureFromBytes(png.data(), png.size(), picture));
        EXPECT_EQ(picture.width, int(test.picture.width));
        EXPECT_EQ(picture.height, int(test.picture.height));
        BITMAP info = {};
        ASSERT_EQ(GetObjectW(picture.bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmBitsPixel, 32);
        EXPECT_EQ(BitmapBytes(picture.bitmap), decoded.pixels);
    }
}

TEST(SkinPicture, BadFilesGiveAnEmptyPicture)
{
    std::vector<uint8_t> good = GoodSample();
    std::vector<uint8_t> signature(good.begin(), good.begin() + 8);
    // ChunkAt gives the offset of the type, so this keeps the 4 type bytes and 16 bytes after
    // them. The chunk's length then promises more than the buffer holds.
    std::vector<uint8_t> cutIdat(good.begin(), good.begin() + ChunkAt(good, "IDAT") + 20);
    std::vector<uint8_t> badHeaderCrc = good;
    // Type, 4 bytes, then data, 13 bytes: this is the first byte of the header's CRC. An XOR with
    // a nonzero value always changes the byte, whatever the sum was.
    badHeaderCrc[ChunkAt(good, "IHDR") + 4 + 13] ^= 0x55;
    std::vector<uint8_t> badDataCrc = good;
    badDataCrc[ChunkAt(good, "IEND") - 5] ^= 0x55;  // the last byte of IDAT's CRC
    PngPicture huge = Make(1, 1, 8, Rgba, {0, 0, 0, 0});
    // The size is rewritten with a valid CRC, so the size itself is what gets judged. 100000 *
    // 100000 is 10,000,000,000, more than 32 bits hold, and 20000 by 1 has few pixels but one long
    // side.
    auto withSize = [&](uint32_t width, uint32_t height) { return WithHeaderSize(Encode(huge), width, height); };
    std::vector<uint8_t> notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};

    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"empty", {}, ZelPngNotPng},
        {"another format", notPng, ZelPngNotPng},
        {"signature only", signature, ZelPngBadData},
        {"cut inside the image data", cutIdat, ZelPngBadData},
        {"header with a bad CRC", badHeaderCrc, ZelPngBadData},
        {"image data with a bad CRC", badDataCrc, ZelPngBadData},
        {"100000 by 100000", withSize(100000, 100000), ZelPngTooLarge},
        {"5000 by 5000, over the pixel limit", withSize(5000, 5000), ZelPngTooLarge},
        {"wider than the side limit", withSize(20000, 1), ZelPngTooLarge},
        {"zero width", withSize(0, 1), ZelPngBadData},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        DecodedPng decoded;
        EXPECT_EQ(DecodePng(test.bytes.data(), test.bytes.size(), decoded), test.result);
        // A refused file must leave nothing half filled: no size and no pixels in DecodedPng, and
        // an empty CSkinPicture of width 0.
        EXPECT_EQ(decoded.width, 0u);
        EXPECT_TRUE(decoded.pixels.empty());
        CSkinPicture picture;
        EXPECT_FALSE(LoadSkinPictureFromBytes(test.bytes.data(), test.bytes.size(), picture));
        EXPECT_TRUE(picture.IsEmpty());
        EXPECT_EQ(picture.width, 0);
    }
}

// A picture whose samples are all zero, of any kind: the data deflate packs the tightest.
std::vector<uint8_t> ZeroPicture(unsigned width, unsigned height, int depth, int colour, bool interlaced)
{
    PngPicture kind;
    kind.width = width;
    kind.height = height;
    kind.depth = depth;
    kind.colour = colour;
    kind.interlaced = interlaced;
    const unsigned bits = unsigned(depth * Channels(colour));
    // A row is one filter byte plus its pixels rounded up to whole bytes: 4096 columns of 1 bit
    // take 1 + 512 = 513. No columns means no row at all, not even the filter byte.
    auto rowBytes = [&](unsigned columns) { return columns ? 1 + (size_t(columns) * bits + 7) / 8 : 0; };
    size_t rawSize = 0;
    if (interlaced) {
        for (const auto& pass : Adam7Passes) {
            // A pass holds its first column, first row, column step and row step. The count is the
            // remaining width divided by the step, rounded up: 11 columns from 4 in steps of 8
            // give (7 + 7) / 8 = 1. The test before it keeps the unsigned subtraction from
            // wrapping.
            const unsigned columns = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
            const unsigned rows = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
            rawSize += size_t(rows) * rowBytes(columns);
        }
    } else {
        rawSize = size_t(height) * rowBytes(width);
    }
    // A filter byte of 0 means no filter, so an all-zero buffer is valid image data at every depth
    // and in every pass.
    return FramePng(kind, std::vector<uint8_t>(rawSize, 0));
}

// A header may claim the largest size over a few bytes of data: no room is asked for pixels the data
// cannot hold (deflate makes at most 1032 bytes of each byte), while a picture of that size whose
// data does hold them still decodes, however tightly packed.
TEST(SkinPicture, NoRoomIsAskedForMorePixelsThanTheDataCanHold)
{
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        bool room;
    } cases[] = {
        {"4096 by 4096 over one pixel's data", WithHeaderSize(Rgba8(1, 1, {1, 2, 3, 4}), 4096, 4096), ZelPngBadData, false},
        {"4096 by 4096 of one bit a pixel over one pixel's data", WithHeaderSize(ZeroPicture(1, 1, 1, Grey, false), 4096, 4096),
         ZelPngBadData, false},
        {"4096 by 4096 interlaced over one pixel's data", WithHeaderSize(ZeroPicture(1, 1, 8, Rgba, true), 4096, 4096),
         ZelPngBadData, false},
        {"4096 by 4096 that holds its pixels", ZeroPicture(4096, 4096, 8, Rgba, false), ZelPngOk, true},
        {"the same interlaced", ZeroPicture(4096, 4096, 8, Rgba, true), ZelPngOk, true},
        {"4096 by 4096 of one bit a pixel", ZeroPicture(4096, 4096, 1, Grey, false), ZelPngOk, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        struct Room {
            std::vector<uint8_t> pixels;
            int asked = 0;
        } room;
        // Captures nothing, so that it converts to a plain function pointer; its state comes
        // through context. The buffer belongs to room, which outlives the decode, and asked counts
        // the calls.
        auto allocate = [](void* context, unsigned width, unsigned height) -> unsigned char* {
            Room& r = *static_cast<Room*>(context);
            ++r.asked;
            r.pixels.assign(size_t(width) * height * 4, 0);
            return r.pixels.data();
        };
        unsigned width = 0, height = 0;
        EXPECT_EQ(ZelPngDecode(test.bytes.data(), test.bytes.size(), 0, allocate, &room, &width, &height), test.result);
        // Damaged claims must be turned down before any memory is requested. At 1 bit a pixel,
        // 4096 rows of 513 bytes are 2,101,248 raw bytes, which need more than 2,036 bytes of
        // deflate data; one pixel's data falls far short.
        EXPECT_EQ(room.asked, test.room ? 1 : 0);
        if (test.result == ZelPngOk) {
            EXPECT_EQ(width, 4096u);
            EXPECT_EQ(height, 4096u);
        }
    }
}

TEST(SkinPicture, EveryTruncationOfAGoodFileDecodesWholeOrNotAtAll)
{
    std::vector<uint8_t> good = GoodSample();
    DecodedPng whole;
    ASSERT_EQ(DecodePng(good.data(), good.size(), whole), ZelPngOk);
    // The offset of the end chunk's length field, 4 bytes before its type. From this length on all
    // the image data is present, so part of the end chunk or none of it gives the same result.
    size_t iend = ChunkAt(good, "IEND") - 4;
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        DecodedPng decoded;
        int result = DecodePng(good.data(), length, decoded);
        if (length >= iend) {
            // Only the end chunk is missing: every pixel is there.
            EXPECT_EQ(result, ZelPngOk);
            EXPECT_EQ(decoded.pixels, whole.pixels);
        } else {
            EXPECT_NE(result, ZelPngOk);
            EXPECT_TRUE(decoded.pixels.empty());
        }
    }
}

// Seeded damage of a sample of every kind, each chunk's check sum made right again so the damage
// reaches the decoder: bytes changed, bits flipped, chunk lengths and the header's numbers set to 0,
// 1, the largest or one off. Nothing may crash; a picture decodes whole (its size as its room) or
// not at all, and the memory asked for stays within what the decoder allows.
TEST(SkinPicture, SeededDamageDecodesWholeOrNotAtAll)
{
    std::vector<std::vector<uint8_t>> samples;
    for (const KindCase& kind : KindCases()) samples.push_back(Encode(kind.picture));
    samples.push_back(GoodSample());
    // Walks the chunks and rewrites each CRC over type and data. It stops at the first length that
    // runs past the end, since no later chunk can be found from there; sums beyond that point stay
    // as they are.
    const auto fixCrcs = [](std::vector<uint8_t>& png) {
        for (size_t i = 8; i + 12 <= png.size();) {
            const size_t length = (size_t(png[i]) << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
            // The loop condition guarantees that at least 12 bytes remain, so this subtraction
            // cannot wrap, and comparing this way avoids adding a damaged length to an offset.
            if (length > png.size() - i - 12) return;
            const uint32_t crc = uint32_t(crc32(0, &png[i + 4], uInt(length + 4)));
            for (int b = 0; b < 4; ++b) png[i + 8 + length + size_t(b)] = uint8_t(crc >> (24 - 8 * b));
            i += 12 + length;
        }
    };
    const size_t before = TestSupport::CommittedBytes();
    // The fixed seed gives the same sequence on every run, so the round number in a failure
    // message is enough to find the damage again.
    std::mt19937 random(8086);
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> png = samples[random() % samples.size()];
        // Chunk lengths and the header's fields.
        std::vector<std::pair<size_t, size_t>> fields;
        // The fields are collected while the sample is still undamaged, so every length can be
        // followed. Each entry is an offset and a size in bytes.
        for (size_t i = 8; i + 12 <= png.size();) {
            const size_t length = (size_t(png[i]) << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
            fields.push_back({i, 4});
            // Only the header has further fields: width at 16, height at 20, depth at 24, colour
            // type at 25 and interlacing at 28.
            if (i == 8)
                for (std::pair<size_t, size_t> field : {std::make_pair(size_t(16), size_t(4)), std::make_pair(size_t(20), size_t(4)),
                                                        std::make_pair(size_t(24), size_t(1)), std::make_pair(size_t(25), size_t(1)),
                                                        std::make_pair(size_t(28), size_t(1))})
                    fields.push_back(field);
            i += 12 + length;
        }
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // Starts after the signature, since damage there would only get the file refused as no
            // PNG.
            const size_t at = 8 + random() % (png.size() - 8);
            switch (random() % 5) {
            case 0: png[at] = uint8_t(random()); break;
            case 1: png[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2: png[at] = (random() & 1) ? 0xFF : 0x00; break;
            default: {
                const auto field = fields[random() % fields.size()];
                uint32_t value = 0;
                for (size_t b = 0; b < field.second; ++b) value = value << 8 | png[field.first + b];
                // Results 3 and 4 of the draw both come here, so two edits in five hit a field.
                // For a one-byte field only the low byte is written back: 0xFFFFFFFF becomes 0xFF,
                // and one less than 0 wraps to the same.
                const uint32_t choices[] = {0u, 1u, 0xFFFFFFFFu, value - 1, value + 1, 0x7FFFFFFFu, uint32_t(random())};
                value = choices[random() % 7];
                for (size_t b = 0; b < field.second; ++b) png[field.first + b] = uint8_t(value >> (8 * (field.second - 1 - b)));
            }
            }
        }
        // Three rounds in four get valid sums. The rest keep what the edits left, which exercises
        // the CRC refusal as well.
        if (random() % 4) fixCrcs(png);
        // The cut comes after the repair, so one round in eight may end in the middle of a chunk.
        if (random() % 8 == 0) png.resize(random() % png.size());
        DecodedPng decoded;
        const int result = DecodePng(png.data(), png.size(), decoded);
        if (result == ZelPngOk) {
            ASSERT_GE(decoded.width, 1u) << "round " << round;
            ASSERT_GE(decoded.height, 1u) << "round " << round;
            ASSERT_EQ(decoded.pixels.size(), size_t(decoded.width) * decoded.height * 4) << "round " << round;
        } else {
            ASSERT_TRUE(decoded.pixels.empty()) << "round " << round;
            ASSERT_EQ(decoded.width, 0u) << "round " << round;
        }
    }
    const size_t peak = TestSupport::PeakCommittedBytes();
    // The allowance is 4 bytes for each pixel of the largest picture plus 32 MiB for everything
    // else. The comparison first keeps the unsigned difference from wrapping when the peak is
    // below the starting value.
    EXPECT_LT(peak > before ? peak - before : 0, size_t(ZelPngMaxPixels) * 4 + (size_t(32) << 20));
}

TEST(SkinPicture, LoadsFromAFileAndLeavesMissingOrDamagedFilesEmpty)
{
    TestSupport::TempFolder temp(L"SkinPictureTest");
    const std::wstring& folder = temp.path;
    auto write = [&](const wchar_t* name, const std::vector<uint8_t>& bytes) { temp.Write(name, bytes); };
    std::vector<uint8_t> good = Rgba8(2, 1, {255, 255, 255, 255, 0, 0, 0, 0});
    write(L"good.png", good);
    write(L"empty.png", {});
    // The signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes stop inside the start of
    // the next chunk, before any of its data.
    write(L"cut.png", std::vector<uint8_t>(good.begin(), good.begin() + 40));

    CSkinPicture picture;
    LoadSkinPicture((folder + L"good.png").c_str(), picture);
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(BitmapBytes(picture.bitmap), Expected(2, 1, {255, 255, 255, 255, 0, 0, 0, 0}));
    // The same picture object is used again, so the first failed load must also throw away the
    // pixels of good.png.
    for (const wchar_t* name : {L"missing.png", L"empty.png", L"cut.png"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        LoadSkinPicture((folder + name).c_str(), picture);
        EXPECT_TRUE(picture.IsEmpty());
    }
}
