// The bubble's pictures: a smiley the program puts in a message ("<img src="file:\\<its GIF>">")
// shows the GIF's first frame a line high, on the bubble's own background. Any other src, and a file
// that gives no picture, keeps the square; only local files are ever read, each once per bubble.
#include "Handheld/BubblePicture.h"
#include "Handheld/Notification.h"

#include "DisplayRequirement.h"
#include "SystemDensity.h"
#include "ZELCommon/tests/RemoveTree.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const CLSID kClass = {0x5C0E13F1, 0x2B7D, 0x4E0A, {0x9A, 0x61, 0x0C, 0x3E, 0x55, 0x8D, 0x71, 0x24}};
const DWORD kId = 2001;
// 01_smile.gif's face and the colour its transparent pixels carry.
const uint32_t kSmileFace = 0xFFD628;
const uint32_t kSmileTransparent = 0xFF00FF;

std::wstring ProgramFolder()
{
    wchar_t module[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A GIF of the smiley pack the build puts beside the program.
std::wstring PackGif(const wchar_t* name)
{
    return ProgramFolder() + L"Smilies\\ZEL PDA smilies\\" + name;
}

// An "<img>" of the file as the program writes a smiley: the path escaped as text.
std::wstring ImgOf(const std::wstring& src)
{
    std::wstring escaped;
    for (wchar_t c : src) {
        if (c == L'&') escaped += L"&amp;";
        else if (c == L'"') escaped += L"&quot;";
        else if (c == L'<') escaped += L"&lt;";
        else if (c == L'>') escaped += L"&gt;";
        else escaped += c;
    }
    return L"<img src=\"" + escaped + L"\" style=\"vertical-align:middle\" border=\"0\" />";
}

std::wstring FileImg(const std::wstring& path)
{
    return ImgOf(L"file:\\\\" + path);
}

std::vector<uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    bytes.resize(size_t(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

// A black-and-white BMP of side x side pixels, all white: small on disk, large on the screen.
std::vector<uint8_t> BlankBmp(int side)
{
    const int stride = (side + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + 8, size = offset + uint32_t(stride * side);
    std::vector<uint8_t> bytes(size, 0xFF);
    auto put16 = [&](size_t at, uint32_t v) { bytes[at] = uint8_t(v), bytes[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    bytes[0] = 'B', bytes[1] = 'M';
    put32(2, size), put32(6, 0), put32(10, offset);
    put32(14, 40), put32(18, uint32_t(side)), put32(22, uint32_t(side)), put16(26, 1), put16(28, 1);
    for (size_t at = 30; at < 54; at += 4) put32(at, 0);
    put32(54, 0), put32(58, 0xFFFFFF);  // black, white
    return bytes;
}

// A folder of the test's own whose name has blanks, an '&' and non-ASCII letters, as a program's
// folder may; removed with what is in it.
struct OddFolder {
    OddFolder()
    {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        path = std::wstring(temp, length) + L"Zel \x0421\x043C\x0430\x0439\x043B\x044B & \x00FC " +
               std::to_wstring(GetCurrentProcessId()) + L"\\";
        TestSupport::RemoveTree(path);
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~OddFolder() { TestSupport::RemoveTree(path); }
    std::wstring path;
};

struct Shown {
    TestSupport::Image image;
    RECT ink = {0, 0, 0, 0};  // what the body drew (all but the background below the title's rule)
    int loads = 0;            // picture files read for it
};

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Shows html as the body of a bubble without icon, title or keys, and reads it back.
Shown ShowBody(const std::wstring& html, const wchar_t* screenshot = nullptr)
{
    Shown shown;
    HandheldResetNotificationLog();
    SHNOTIFICATIONDATA data = {};
    data.cbStruct = sizeof data;
    data.dwID = kId;
    data.clsid = kClass;
    data.pszTitle = L"";
    data.pszHTML = html.c_str();
    EXPECT_EQ(SHNotificationAdd(&data), S_OK);
    Pump();
    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    EXPECT_TRUE(log.popup);
    if (!log.popup) return shown;
    UpdateWindow(log.bubble);
    EXPECT_TRUE(TestSupport::CaptureWindow(log.bubble, false, &shown.image));
    if (screenshot) TestSupport::SaveScreenshot(log.bubble, true, screenshot);
    shown.loads = log.pictureLoads;
    const TestSupport::Image& image = shown.image;
    const uint32_t background = TestSupport::Rgb(GetSysColor(COLOR_INFOBK));
    // The title's rule: the first row with no background in it.
    int rule = -1;
    for (int y = 0; y < image.height && rule < 0; ++y) {
        bool full = true;
        for (int x = 0; x < image.width && full; ++x) full = image.At(x, y) != background;
        if (full) rule = y;
    }
    EXPECT_GE(rule, 0) << "no title rule";
    RECT ink = {image.width, image.height, -1, -1};
    for (int y = rule + 1; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) != background) {
                ink.left = std::min<LONG>(ink.left, x), ink.right = std::max<LONG>(ink.right, x + 1);
                ink.top = std::min<LONG>(ink.top, y), ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    if (ink.right > ink.left) shown.ink = ink;
    return shown;
}

// Pixels in box within a few steps of colour in each channel (a smaller picture's pixels are
// averages of the file's).
int Count(const TestSupport::Image& image, const RECT& box, uint32_t colour)
{
    auto alike = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 0x28) return false;
        return true;
    };
    int count = 0;
    for (int y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, image.height); ++y)
        for (int x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, image.width); ++x)
            count += alike(image.At(x, y), colour);
    return count;
}

// The square an "<img>" without a picture is: an outline with nothing inside.
void ExpectSquare(const Shown& shown, const RECT& square)
{
    const TestSupport::Image& image = shown.image;
    const uint32_t background = TestSupport::Rgb(GetSysColor(COLOR_INFOBK));
    ASSERT_EQ(shown.ink.left, square.left);
    ASSERT_EQ(shown.ink.top, square.top);
    ASSERT_EQ(shown.ink.right, square.right);
    ASSERT_EQ(shown.ink.bottom, square.bottom);
    EXPECT_NE(image.At(square.left, square.top), background);
    EXPECT_NE(image.At(square.right - 1, square.bottom - 1), background);
    EXPECT_EQ(image.At((square.left + square.right) / 2, (square.top + square.bottom) / 2), background);
}

}  // namespace

TEST(BubblePicture, FitsTheLinesSquareKeepingItsAspect)
{
    struct Case {
        const char* name;
        int width, height, side;
        SIZE expected;
    } cases[] = {
        {"a smiley at 96 dpi", 19, 19, 13, {13, 13}},
        {"a smiley at 192 dpi", 19, 19, 30, {30, 30}},
        {"wide", 40, 20, 13, {13, 6}},
        {"tall", 20, 40, 13, {6, 13}},
        {"a line of pixels", 256, 1, 13, {13, 1}},
        {"no picture", 0, 5, 13, {0, 0}},
        {"no room", 19, 19, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SIZE fit = BubblePicture::FitInto(c.width, c.height, c.side);
        EXPECT_EQ(fit.cx, c.expected.cx);
        EXPECT_EQ(fit.cy, c.expected.cy);
    }
}

// Each new pixel is the average of what it covers, all four channels (premultiplied), rounded.
TEST(BubblePicture, ScalingAveragesTheAreaEachPixelCovers)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        int width, height, toWidth, toHeight;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"same size", {0xFF102030, 0x00000000}, 2, 1, 2, 1, {0xFF102030, 0x00000000}},
        {"four into one", {0xFF000000, 0xFFFFFFFF, 0, 0}, 2, 2, 1, 1, {0x80404040}},
        {"three into two", {0x00000000, 0x30303030, 0x60606060}, 3, 1, 2, 1, {0x10101010, 0x50505050}},
        {"three into two, down", {0x00000000, 0x30303030, 0x60606060}, 1, 3, 1, 2, {0x10101010, 0x50505050}},
        {"one into three", {0x12345678}, 1, 1, 3, 3, std::vector<uint32_t>(9, 0x12345678)},
        {"pixels short of the size", {0xFF000000}, 2, 1, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BubblePicture::Scale(c.pixels, c.width, c.height, c.toWidth, c.toHeight), c.expected);
    }
}

TEST(ShellNotification, ASmileyShowsItsPictureInPlaceOfTheSquare)
{
    ZEL_REQUIRE_DISPLAY();
    ASSERT_FALSE(ReadBytes(PackGif(L"01_smile.gif")).empty()) << "no smiley pack beside the tests";
    OddFolder folder;
    const std::wstring copy = folder.path + L"01 smile.gif";
    ASSERT_TRUE(CopyFileW(PackGif(L"01_smile.gif").c_str(), copy.c_str(), FALSE));

    // Where a picture goes: the square an image without one is.
    const Shown empty = ShowBody(ImgOf(L""));
    const RECT square = empty.ink;
    const int side = square.right - square.left;
    ASSERT_GT(side, 4);
    ASSERT_EQ(square.bottom - square.top, side);

    struct Case {
        const char* name;
        std::wstring body;
        int loads;
    } cases[] = {
        {"the pack's smiley", FileImg(PackGif(L"01_smile.gif")), 1},
        {"a folder with blanks, '&' and non-ASCII letters", FileImg(copy), 1},
        {"the same smiley thrice, read once",
         FileImg(copy) + L"<br>" + FileImg(copy) + L"<br>" + FileImg(copy), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = ShowBody(c.body);
        EXPECT_EQ(shown.loads, c.loads);
        const TestSupport::Image& image = shown.image;
        // The face fills the square, a line high: most of it the face's colour.
        EXPECT_GE(Count(image, square, kSmileFace), side * side / 4);
        // Its transparent corners show the bubble, not a box: no outline, no key colour.
        const uint32_t background = TestSupport::Rgb(GetSysColor(COLOR_INFOBK));
        EXPECT_EQ(image.At(square.left, square.top), background);
        EXPECT_EQ(image.At(square.right - 1, square.top), background);
        EXPECT_EQ(image.At(square.left, square.bottom - 1), background);
        EXPECT_EQ(image.At(square.right - 1, square.bottom - 1), background);
        EXPECT_EQ(Count(image, RECT{0, 0, image.width, image.height}, kSmileTransparent), 0);
        // Inside the square's place, and not squeezed.
        EXPECT_GE(shown.ink.left, square.left);
        EXPECT_GE(shown.ink.top, square.top);
        EXPECT_LE(shown.ink.right - shown.ink.left, side);
        EXPECT_GE(shown.ink.right - shown.ink.left, side * 3 / 4);
        EXPECT_GE((std::min(shown.ink.bottom, square.bottom) - shown.ink.top), side * 3 / 4);
    }
    SHNotificationRemove(&kClass, kId);
}

TEST(ShellNotification, AnyOtherSrcKeepsTheSquareAndOnlyLocalFilesAreRead)
{
    ZEL_REQUIRE_DISPLAY();
    OddFolder folder;
    const std::vector<uint8_t> smile = ReadBytes(PackGif(L"01_smile.gif"));
    ASSERT_FALSE(smile.empty()) << "no smiley pack beside the tests";
    // Past the size cap with bytes after the GIF's end, which a decoder would skip.
    std::vector<uint8_t> padded = smile;
    padded.resize(70 * 1024, 0);
    ASSERT_TRUE(WriteBytes(folder.path + L"padded.gif", padded));
    ASSERT_TRUE(WriteBytes(folder.path + L"text.gif", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(WriteBytes(folder.path + L"cut.gif", std::vector<uint8_t>(smile.begin(), smile.begin() + 20)));
    ASSERT_TRUE(WriteBytes(folder.path + L"large.bmp", BlankBmp(600)));
    ASSERT_TRUE(WriteBytes(folder.path + L"empty.gif", std::vector<uint8_t>()));

    const Shown empty = ShowBody(ImgOf(L""));
    const RECT square = empty.ink;
    ASSERT_GT(square.right - square.left, 4);
    EXPECT_EQ(empty.loads, 0);

    struct Case {
        const char* name;
        std::wstring body;
        int loads;
    } cases[] = {
        {"no src", L"<img border=\"0\">", 0},
        {"web address", ImgOf(L"http://127.0.0.1:9/01_smile.gif"), 0},
        {"share", ImgOf(L"\\\\127.0.0.1\\share\\01_smile.gif"), 0},
        {"file: with a share", ImgOf(L"file:\\\\\\\\127.0.0.1\\share\\01_smile.gif"), 0},
        {"device", ImgOf(L"file:\\\\\\\\.\\COM1"), 0},
        {"relative path", FileImg(L"01_smile.gif"), 0},
        {"missing file", FileImg(folder.path + L"none.gif"), 1},
        {"folder", FileImg(folder.path.substr(0, folder.path.size() - 1)), 1},
        {"empty file", FileImg(folder.path + L"empty.gif"), 1},
        {"no image", FileImg(folder.path + L"text.gif"), 1},
        {"cut short", FileImg(folder.path + L"cut.gif"), 1},
        {"file over the size cap", FileImg(folder.path + L"padded.gif"), 1},
        {"picture too large", FileImg(folder.path + L"large.bmp"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = ShowBody(c.body);
        ExpectSquare(shown, square);
        EXPECT_EQ(shown.loads, c.loads);
    }

    // However many files a body names, a bubble reads a bounded few.
    std::wstring many;
    for (int i = 0; i < 60; ++i) many += FileImg(folder.path + L"none" + std::to_wstring(i) + L".gif");
    const Shown crowded = ShowBody(many);
    EXPECT_GT(crowded.loads, 0);
    EXPECT_LT(crowded.loads, 60);
    SHNotificationRemove(&kClass, kId);
}

namespace {

// A message with smilies between words, as a handheld's screen shows it at dpi; the screenshot is
// kept for a person to look at.
void CheckSmiliesInTheirLines(int dpi)
{
    const std::wstring body = L"Hi " + FileImg(PackGif(L"01_smile.gif")) + L" how are you? I'm here " +
                              FileImg(PackGif(L"02_wink.gif")) + L" and " + FileImg(PackGif(L"04_grin.gif")) +
                              L"<br>" + FileImg(PackGif(L"07_cool.gif")) + L" see you";
    const std::wstring name = L"bubble_smilies_" + std::to_wstring(dpi) + L".png";
    const Shown shown = ShowBody(body, name.c_str());
    EXPECT_EQ(shown.loads, 4);
    const TestSupport::Image& image = shown.image;
    // Every line with a face has the face's colour and no key colour.
    EXPECT_GT(Count(image, RECT{0, 0, image.width, image.height}, kSmileFace), 4 * 4);
    EXPECT_EQ(Count(image, RECT{0, 0, image.width, image.height}, kSmileTransparent), 0);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT bubble = {};
    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    GetWindowRect(log.bubble, &bubble);
    EXPECT_GE(bubble.left, work.left);
    EXPECT_LE(bubble.right, work.right);
    SHNotificationRemove(&kClass, kId);
}

}  // namespace

TEST(ShellNotification, SmiliesSitInTheirLinesAt96Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(96);
    CheckSmiliesInTheirLines(96);
}

TEST(ShellNotification, SmiliesSitInTheirLinesAt192Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(192);
    CheckSmiliesInTheirLines(192);
}
