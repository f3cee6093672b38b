// The shell's notification bubble: the markup it reads, the record it keeps, the bubble window it
// shows (never active, soft keys sent to the sink, a tap acting only on the bubble it began on) and
// "straight to the tray".
#include "Handheld/BubbleHtml.h"
#include "Handheld/Notification.h"
#include "Handheld/tests/StillNotificationClock.h"

#include "DisplayRequirement.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const CLSID kClass = {0xA319BA90, 0x7F8A, 0x4BD4, {0xB2, 0xC2, 0x48, 0x94, 0x8E, 0x0D, 0x16, 0x5B}};

// The runs as text: "T" text (b bold, c centred, colour), "|" break, "#{src}" image.
std::wstring Describe(const std::vector<BubbleHtml::Run>& runs)
{
    std::wstring out;
    for (const BubbleHtml::Run& run : runs) {
        if (run.kind == BubbleHtml::RunBreak) out += L"|";
        else if (run.kind == BubbleHtml::RunImage) out += L"#{" + run.text + L"}";
        else {
            out += L"[";
            if (run.bold) out += L"b";
            if (run.center) out += L"c";
            if (run.color != 0) {
                wchar_t colour[16];
                swprintf(colour, 16, L"%06X", unsigned(run.color));
                out += colour;
            }
            out += L":" + run.text + L"]";
        }
    }
    return out;
}

}  // namespace

TEST(BubbleHtml, KnownMarkupAndEntities)
{
    struct Case {
        const char* name;
        const wchar_t* html;
        const wchar_t* expected;
    } cases[] = {
        {"plain", L"hello", L"[:hello]"},
        {"break", L"a<br>b", L"[:a]|[:b]"},
        {"bold any case", L"<B>x</B>y<b>z</b>", L"[b:x][:y][b:z]"},
        {"entities", L"&lt;b&gt; &amp; &quot;q&quot;", L"[:<b> & \"q\"]"},
        {"unknown entity stays", L"&nbsp;&", L"[:&nbsp;&]"},
        {"unknown tags dropped", L"<i>a</i><script>b</script>", L"[:ab]"},
        {"font colour", L"<font color=\"#000088\">x</font>y", L"[880000:x][:y]"},
        {"bad colour keeps", L"<font color=\"red\">x</font>", L"[:x]"},
        {"centre on own line", L"a<center>b</center>c", L"[:a]|[c:b]|[:c]"},
        {"image and its src", L"a<img src=\"file:\\\\x.gif\" />b", L"[:a]#{file:\\\\x.gif}[:b]"},
        {"src escaped as text", L"<img src=\"file:\\\\C:\\A &amp; B &quot;1&quot;.gif\">",
         L"#{file:\\\\C:\\A & B \"1\".gif}"},
        {"src in single quotes, then unquoted", L"<IMG SRC='a b.gif'><img src=c.gif>", L"#{a b.gif}#{c.gif}"},
        {"no src", L"<img border=0>", L"#{}"},
        {"unclosed tag ends", L"a<b", L"[:a]"},
        {"trailing breaks dropped", L"a<br><br>", L"[:a]"},
        {"line ends are blanks", L"a\nb\r\nc\td", L"[:a b  c d]"},
        {"null", nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(BubbleHtml::Parse(c.html, 0)), c.expected);
    }
}

// Only a file on a drive is ever opened for a picture: nothing that reaches a network, a device or
// a file's hidden stream, and no path that depends on the current folder.
TEST(BubbleHtml, OnlyALocalFileIsAPicture)
{
    struct Case {
        const char* name;
        const wchar_t* src;
        const wchar_t* path;
    } cases[] = {
        {"as the program writes a smiley", L"file:\\\\C:\\Program Files\\Zel\\Smilies\\ZEL PDA smilies\\01_smile.gif",
         L"C:\\Program Files\\Zel\\Smilies\\ZEL PDA smilies\\01_smile.gif"},
        {"non-ASCII folder", L"file:\\\\d:\\\x41F\x440\x43E\x433\x440\x430\x43C\x43C\x44B\\a & b.gif",
         L"d:\\\x41F\x440\x43E\x433\x440\x430\x43C\x43C\x44B\\a & b.gif"},
        {"scheme in capitals", L"FILE:\\\\C:\\x.gif", L"C:\\x.gif"},
        {"web address", L"http://127.0.0.1/x.gif", L""},
        {"file address with slashes", L"file:///C:/x.gif", L""},
        {"share", L"\\\\127.0.0.1\\share\\x.gif", L""},
        {"file: with a share", L"file:\\\\\\\\127.0.0.1\\share\\x.gif", L""},
        {"device", L"file:\\\\\\\\.\\COM1", L""},
        {"long-path prefix", L"file:\\\\\\\\?\\C:\\x.gif", L""},
        {"relative", L"file:\\\\x.gif", L""},
        {"relative to a drive's folder", L"file:\\\\C:x.gif", L""},
        {"a file's stream", L"file:\\\\C:\\x.gif:hidden", L""},
        {"wildcard", L"file:\\\\C:\\*.gif", L""},
        {"control character", L"file:\\\\C:\\x\x01.gif", L""},
        {"non-ASCII drive letter", L"file:\\\\\x416:\\x.gif", L""},
        {"scheme alone", L"file:\\\\", L""},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BubbleHtml::LocalPicturePath(c.src), c.path);
    }
}

TEST(BubbleHtml, StatusBodyShape)
{
    std::wstring html = L"<center><B>[ Ann ]</B></center><center><font color=\"#880000\"><B>Offline</B></font>"
                        L"</center><br><center>Wex 123</center>";
    EXPECT_EQ(Describe(BubbleHtml::Parse(html.c_str(), 0)), L"[bc:[ Ann ]]|[bc000088:Offline]||[c:Wex 123]");
}

TEST(ShellNotification, RecordKeptUpdatedAndRemoved)
{
    HandheldResetNotificationLog();
    SHNOTIFICATIONDATA data = {};
    data.cbStruct = sizeof data;
    data.dwID = 1001;
    data.clsid = kClass;
    data.npPriority = SHNP_INFORM;
    data.csDuration = 0xFFFFFFFF;
    data.grfFlags = SHNF_SILENT | SHNF_STRAIGHTTOTRAY;
    data.pszTitle = L"Title";
    data.pszHTML = L"Body";
    data.rgskn[0] = {L"Open", 1125, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    data.rgskn[1] = {L"Hide", 1126, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    data.pszTodaySK = L"ZEL";
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);

    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    EXPECT_EQ(log.addCalls, 1);
    EXPECT_TRUE(log.present);
    EXPECT_FALSE(log.popup);  // straight to the tray: kept, not shown
    EXPECT_EQ(std::wstring(log.title), L"Title");
    EXPECT_EQ(log.softKeyCount, 2);
    EXPECT_EQ(log.softKeyCommand[1], 1126u);
    EXPECT_EQ(std::wstring(log.todayKey), L"ZEL");

    SHNOTIFICATIONDATA read = {};
    read.cbStruct = sizeof read;
    ASSERT_EQ(SHNotificationGetData(&kClass, 1001, &read), S_OK);
    EXPECT_EQ(std::wstring(read.pszTitle), L"Title");
    read.hicon = HICON(0x1234);
    ASSERT_EQ(SHNotificationUpdate(SHNUM_ICON, &read), S_OK);
    HandheldGetNotificationLog(&log);
    EXPECT_EQ(log.icon, HICON(0x1234));
    EXPECT_EQ(std::wstring(log.html), L"Body");
    EXPECT_EQ(log.lastUpdateMask, SHNUM_ICON);

    EXPECT_NE(SHNotificationGetData(&kClass, 1002, &read), S_OK);
    EXPECT_EQ(SHNotificationRemove(&kClass, 1001), S_OK);
    HandheldGetNotificationLog(&log);
    EXPECT_FALSE(log.present);
    EXPECT_NE(SHNotificationRemove(&kClass, 1001), S_OK);
    data.cbStruct = 8;
    EXPECT_EQ(SHNotificationAdd(&data), E_INVALIDARG);
}

namespace {

std::vector<WPARAM> g_sinkCommands;

LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) g_sinkCommands.push_back(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A window of the sink's class, which records the commands it is sent.
HWND MakeSinkWindow(DWORD style, const RECT& place, HWND parent)
{
    WNDCLASSW sinkClass = {};
    sinkClass.lpfnWndProc = SinkProc;
    sinkClass.hInstance = GetModuleHandleW(nullptr);
    sinkClass.lpszClassName = L"NotificationTestSink";
    RegisterClassW(&sinkClass);
    return CreateWindowExW(0, L"NotificationTestSink", L"", style, place.left, place.top, place.right - place.left,
                           place.bottom - place.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A tap with the pen at a point of the bubble: down, then up.
void Tap(HWND bubble, POINT at)
{
    SendMessageW(bubble, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(bubble, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// The middle of the bubble's right key ("Hide" in these tests).
POINT RightKey(HWND bubble)
{
    RECT client;
    GetClientRect(bubble, &client);
    return POINT{client.right * 3 / 4, client.bottom - 3};
}

SHNOTIFICATIONDATA Notice(DWORD id, HWND sink, const wchar_t* title, const wchar_t* html)
{
    SHNOTIFICATIONDATA data = {};
    data.cbStruct = sizeof data;
    data.dwID = id;
    data.clsid = kClass;
    data.hwndSink = sink;
    data.pszTitle = title;
    data.pszHTML = html;
    return data;
}

}  // namespace

TEST(ShellNotification, BubbleShowsWithoutFocusAndKeysPostToSink)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::StillNotificationClock clock;
    HWND sink = MakeSinkWindow(WS_POPUP, RECT{0, 0, 1, 1}, nullptr);
    ASSERT_NE(sink, nullptr);
    HWND before = GetForegroundWindow();

    SHNOTIFICATIONDATA data = Notice(1001, sink, L"Ann", L"one<br><b>two</b> &lt;b&gt;");
    data.rgskn[0] = {L"Open", 1125, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    data.rgskn[1] = {L"Hide", 1126, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    Pump();

    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    ASSERT_TRUE(log.popup);
    HWND bubble = log.bubble;
    ASSERT_TRUE(IsWindowVisible(bubble));
    EXPECT_TRUE(GetWindowLongW(bubble, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongW(bubble, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_EQ(GetForegroundWindow(), before);

    // A tap on the right half of the bottom row is "Hide"; the sink has it before the tap returns.
    Tap(bubble, RightKey(bubble));
    EXPECT_EQ(g_sinkCommands, (std::vector<WPARAM>{1126}));
    EXPECT_TRUE(HandheldPressNotificationKey(0));
    EXPECT_FALSE(HandheldPressNotificationKey(2));
    Pump();
    ASSERT_EQ(g_sinkCommands.size(), 2u);
    EXPECT_EQ(g_sinkCommands[0], 1126u);
    EXPECT_EQ(g_sinkCommands[1], 1125u);

    // A tap acts only on the bubble and the key it began on: the pen lifted after another
    // notification took the bubble's place, or away from the key it landed on, presses nothing.
    struct Case {
        const char* name;
        bool replaced;     // the notification replaced between pen down and up
        bool otherKey;     // the pen lifted on the other key
        bool downMissing;  // no pen down on this bubble at all
    } taps[] = {
        {"replaced while pressed", true, false, false},
        {"lifted on the other key", false, true, false},
        {"lifted without landing", false, false, true},
    };
    for (const Case& c : taps) {
        SCOPED_TRACE(c.name);
        g_sinkCommands.clear();
        const POINT hide = RightKey(bubble);
        RECT client;
        GetClientRect(bubble, &client);
        const POINT open = {client.right / 4, client.bottom - 3};
        if (!c.downMissing) SendMessageW(bubble, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hide.x, hide.y));
        if (c.replaced) {
            SHNOTIFICATIONDATA next = Notice(1001, sink, L"Bob", L"another sender's message");
            next.rgskn[0] = {L"Open", 1125, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
            next.rgskn[1] = {L"Hide", 1126, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
            ASSERT_EQ(SHNotificationAdd(&next), S_OK);
        }
        const POINT up = c.otherKey ? open : hide;
        SendMessageW(bubble, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
        Pump();
        EXPECT_TRUE(g_sinkCommands.empty());
        // The next whole tap, once the bubble has been seen, presses the key (where it stands now).
        clock.PastTheBlindTime();
        Tap(bubble, RightKey(bubble));
        EXPECT_EQ(g_sinkCommands, (std::vector<WPARAM>{1126}));
    }

    // Going to the tray takes the bubble away; removing leaves none.
    data.grfFlags = SHNF_STRAIGHTTOTRAY;
    SHNotificationUpdate(SHNUM_FLAGS, &data);
    HandheldGetNotificationLog(&log);
    EXPECT_FALSE(log.popup);
    EXPECT_FALSE(IsWindow(bubble));
    SHNotificationRemove(&kClass, 1001);
    DestroyWindow(sink);
}

// The bubble stands inside the window it reports to, at its bottom right, and never wider than it,
// at either density; without a window showing, at the bottom right of the work area. Of a window
// that stands partly below the screen, inside the part on the screen. A body longer than the place
// shows what fits: the bubble and its keys stay inside (a peer's long message once made a bubble
// taller than the screen, its keys out of reach).
TEST(ShellNotification, BubbleStandsInsideTheSinksWindow)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::StillNotificationClock clock;
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const std::wstring notice = L"The account could not reach its server; it tries again later.";
    std::wstring message;
    for (int i = 0; i < 3000; ++i) message += L"word ";
    std::wstring breaks;
    for (int i = 0; i < 500; ++i) breaks += L"line<br>";
    struct Case {
        const char* name;
        RECT window;
        bool shown;
        DWORD sinkStyle;  // a child of the window, or a hidden window it owns
        const std::wstring& body;
    } cases[] = {
        {"a handheld's window", {10, 20, 250, 340}, true, WS_CHILD, notice},
        {"narrower than the bubble", {30, 40, 180, 400}, true, WS_CHILD, notice},
        {"hidden", {10, 20, 250, 340}, false, WS_CHILD, notice},
        {"an owned hidden sink", {10, 20, 250, 340}, true, WS_POPUP, notice},
        {"half below the screen", {10, work.bottom - 160, 250, work.bottom + 160}, true, WS_CHILD, notice},
        {"a long message", {10, 20, 250, 340}, true, WS_CHILD, message},
        {"many lines, no window", {10, 20, 250, 340}, false, WS_CHILD, breaks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = MakeSinkWindow(WS_POPUP | (c.shown ? WS_VISIBLE : 0), c.window, nullptr);
        HWND sink = MakeSinkWindow(c.sinkStyle, RECT{0, 0, 1, 1}, top);
        ASSERT_NE(sink, nullptr);
        SHNOTIFICATIONDATA data = Notice(1002, sink, L"Can't connect", c.body.c_str());
        data.rgskn[0] = {L"Open", 1125, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
        data.rgskn[1] = {L"Hide", 1126, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
        ASSERT_EQ(SHNotificationAdd(&data), S_OK);
        Pump();
        HandheldNotificationLog log;
        HandheldGetNotificationLog(&log);
        ASSERT_TRUE(log.popup);
        RECT bubble;
        GetWindowRect(log.bubble, &bubble);
        RECT area = work;
        if (c.shown) IntersectRect(&area, &c.window, &work);
        EXPECT_GE(bubble.left, area.left);
        EXPECT_GE(bubble.top, area.top);
        EXPECT_EQ(bubble.right, area.right);
        EXPECT_EQ(bubble.bottom, area.bottom);
        // The keys stand in the bottom row: a tap there, once the bubble has been seen, is "Hide".
        g_sinkCommands.clear();
        clock.PastTheBlindTime();
        Tap(log.bubble, RightKey(log.bubble));
        Pump();
        EXPECT_EQ(g_sinkCommands, (std::vector<WPARAM>{1126}));
        SHNotificationRemove(&kClass, 1002);
        DestroyWindow(top);
    }
}

namespace {

// The bubble's client area as 0x00RRGGBB pixels, rows top to bottom.
std::vector<unsigned> Capture(HWND window, int* width, int* height)
{
    RECT client;
    GetClientRect(window, &client);
    *width = client.right;
    *height = client.bottom;
    std::vector<unsigned> pixels(size_t(*width) * size_t(*height));
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = *width;
    info.bmiHeader.biHeight = -*height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, *width, *height, source, 0, 0, SRCCOPY);
    GdiFlush();
    if (bits) memcpy(pixels.data(), bits, pixels.size() * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    for (unsigned& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

}  // namespace

TEST(ShellNotification, BodyColoursCentringAndPictures)
{
    ZEL_REQUIRE_DISPLAY();
    SHNOTIFICATIONDATA data = {};
    data.cbStruct = sizeof data;
    data.dwID = 1001;
    data.clsid = kClass;
    data.pszTitle = L"Status";
    // A red centred word, then a picture square on its own line at the left.
    data.pszHTML = L"<center><font color=\"#FF0000\"><b>WWWW</b></font></center><img src=\"x\">";
    data.rgskn[0] = {L"OK", 1127, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    ASSERT_TRUE(log.popup);
    UpdateWindow(log.bubble);
    int width = 0, height = 0;
    std::vector<unsigned> pixels = Capture(log.bubble, &width, &height);
    ASSERT_GT(width, 0);
    // The red word's columns, wherever they are.
    int left = width, right = -1, redRows = 0;
    for (int y = 0; y < height; ++y) {
        bool row = false;
        for (int x = 0; x < width; ++x) {
            unsigned pixel = pixels[size_t(y) * width + x];
            if ((pixel >> 16) > 0xC0 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40) {
                left = std::min(left, x);
                right = std::max(right, x);
                row = true;
            }
        }
        redRows += row;
    }
    ASSERT_GT(redRows, 0) << "no red text";
    // Centred: as much room on either side, within a few pixels.
    EXPECT_LE(std::abs(left - (width - 1 - right)), 6);
    SHNotificationRemove(&kClass, 1001);
}

// A word wider than a handheld's bubble (a long address or link) is broken where the line ends and
// goes on below, instead of being cut at the bubble's edge.
TEST(ShellNotification, AWordWiderThanTheBubbleGoesOnBelow)
{
    ZEL_REQUIRE_DISPLAY();
    HWND top = MakeSinkWindow(WS_POPUP | WS_VISIBLE, RECT{10, 20, 250, 340}, nullptr);
    HWND sink = MakeSinkWindow(WS_CHILD, RECT{0, 0, 1, 1}, top);
    ASSERT_NE(sink, nullptr);
    const std::wstring body = L"<font color=\"#FF0000\"><b>" + std::wstring(90, L'W') + L"</b></font>";
    SHNOTIFICATIONDATA data = Notice(1003, sink, L"Message", body.c_str());
    data.rgskn[0] = {L"Open", 1125, NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    Pump();
    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    ASSERT_TRUE(log.popup);
    UpdateWindow(log.bubble);
    int width = 0, height = 0;
    std::vector<unsigned> pixels = Capture(log.bubble, &width, &height);
    ASSERT_GT(width, 0);
    // Bands of rows holding red ink: one per line the word takes.
    int bands = 0;
    bool previous = false;
    for (int y = 0; y < height; ++y) {
        bool red = false;
        for (int x = 0; x < width && !red; ++x) {
            const unsigned pixel = pixels[size_t(y) * width + x];
            red = (pixel >> 16) > 0xC0 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
        }
        if (red && !previous) ++bands;
        previous = red;
    }
    EXPECT_GE(bands, 2) << "the word was cut at the bubble's edge";
    SHNotificationRemove(&kClass, 1003);
    DestroyWindow(top);
}
