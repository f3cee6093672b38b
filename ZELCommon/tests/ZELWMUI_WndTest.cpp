/*
 * Checks the window base class, from its pure arithmetic up to live windows. The first tests call
 * the paint mode, scaling and scroll functions with plain numbers and need no display. The window
 * tests send real messages to a RecordingWnd, which turns each slot call into text, and compare
 * that text, the answers and the DC state. WndWindow supplies such a window after its first paint,
 * with the records cleared, so that what a test finds there was caused by the test. The scroll
 * tests make their own windows because the step depends on the density in force.
 */
#include "ZELCommon/ZELWMUI_ControlColours.h"
#include "ZELCommon/ZELCommonMain.h"
#include "ZELCommon/ZELWMUI_ScrollWnd.h"
#include "ZELCommon/ZELWMUI_Wnd.h"
#include "ZELCommon/ZELWMUI_WndBase.h"

#include "SlotOf.h"
#include "UiTestSupport.h"
#include "WindowScreenshot.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace UI;
using TestSupport::DpiScope;
using TestSupport::SlotOf;
using TestSupport::WindowScope;

namespace {

// ---- Pure rules --------------------------------------------------------------------------------

TEST(WndPaintMode, FullRequestIsNeverLowered)
{
    // Both orders of each unequal pair are listed: partial then full and full then partial must
    // both end as full, so a small update cannot cancel a complete one that is still waiting.
    struct Case {
        const char* name;
        int current, requested, expected;
    } cases[] = {
        {"nothing pending, partial asked", PaintNone, PaintPartial, PaintPartial},
        {"nothing pending, full asked", PaintNone, PaintFull, PaintFull},
        {"partial pending, full asked", PaintPartial, PaintFull, PaintFull},
        {"full pending, partial asked", PaintFull, PaintPartial, PaintFull},
        {"full pending, full asked", PaintFull, PaintFull, PaintFull},
        {"partial pending, partial asked", PaintPartial, PaintPartial, PaintPartial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, CombinePaintMode(c.current, c.requested));
    }
}

TEST(WndHiDpi, ScalesLikeTheDeviceFormula)
{
    // The result is value * dpi / 96, rounded to nearest with halves away from zero: 10 at 120 is
    // 12.5 and gives 13, -10 gives -13, and 10 at 128 is 13.3 and gives 13. A density of 0 leaves
    // the value as it is.
    struct Case {
        int value, dpi, expected;
    } cases[] = {
        {10, 96, 10},  {10, 120, 13}, {10, 192, 20}, {10, 128, 13}, {3, 120, 4},   {3, 192, 6},
        {28, 120, 35}, {28, 192, 56}, {0, 192, 0},   {1, 96, 1},    {-10, 120, -13}, {-1, 96, -1},
        {-3, 192, -6}, {10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.dpi));
        EXPECT_EQ(c.expected, HIDPI_Scale(c.value, c.dpi));
    }
    // Extremes clamp instead of wrapping.
    EXPECT_EQ(INT_MAX, HIDPI_Scale(INT_MAX, 192));
    EXPECT_EQ(INT_MIN, HIDPI_Scale(INT_MIN, 192));
}

TEST(WndHiDpi, AxisHelpersFollowTheProcessWideValues)
{
    EXPECT_EQ(96, g_HIDPI_LogPixelsX);
    EXPECT_EQ(96, g_HIDPI_LogPixelsY);
    // The axes get different densities so that a helper reading the wrong one is noticed: 10
    // becomes 20 across and 13 down.
    g_HIDPI_LogPixelsX = 192;
    g_HIDPI_LogPixelsY = 120;
    EXPECT_EQ(20, HIDPI_ScaleX(10));
    EXPECT_EQ(13, HIDPI_ScaleY(10));
    // The values are shared by the whole process. Left changed, they would alter later tests and
    // fail the first two checks here on a repeated run.
    g_HIDPI_LogPixelsX = g_HIDPI_LogPixelsY = 96;
}

// The virtual operations keep their slots: other modules call them by position.
TEST(WndSlots, WindowBaseOperationsKeepTheirOrder)
{
    // The order of this list is the contract: the entry at index i must be in slot i + 2. OnCreate
    // is thus in slot 2 and GetTextColor, the 23rd, in slot 24.
    const long long slots[] = {
        SlotOf(&CZELWMUI_WndBase::OnCreate),      SlotOf(&CZELWMUI_WndBase::OnWindowPosChanged),
        SlotOf(&CZELWMUI_WndBase::OnMessage),     SlotOf(&CZELWMUI_WndBase::OnCommand),
        SlotOf(&CZELWMUI_WndBase::OnNotify),      SlotOf(&CZELWMUI_WndBase::OnDrawItem),
        SlotOf(&CZELWMUI_WndBase::OnMeasureItem), SlotOf(&CZELWMUI_WndBase::OnTimer),
        SlotOf(&CZELWMUI_WndBase::OnKeyDown),     SlotOf(&CZELWMUI_WndBase::OnKeyUp),
        SlotOf(&CZELWMUI_WndBase::OnChar),        SlotOf(&CZELWMUI_WndBase::OnLButtonDown),
        SlotOf(&CZELWMUI_WndBase::OnLButtonUp),   SlotOf(&CZELWMUI_WndBase::OnMouseMove),
        SlotOf(&CZELWMUI_WndBase::OnSetFocus),    SlotOf(&CZELWMUI_WndBase::OnKillFocus),
        SlotOf(&CZELWMUI_WndBase::OnGetDlgCode),  SlotOf(&CZELWMUI_WndBase::OnCtlColor),
        SlotOf(&CZELWMUI_WndBase::OnClose),       SlotOf(&CZELWMUI_WndBase::Paint),
        SlotOf(&CZELWMUI_WndBase::PaintX),        SlotOf(&CZELWMUI_WndBase::GetBkBrush),
        SlotOf(&CZELWMUI_WndBase::GetTextColor),
    };
    // Slot 0 is the destructor, which takes two entries under this ABI.
    for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i + 1));
        EXPECT_EQ((long long)i + 2, slots[i]);
    }
    // A derived class adds its new operations after those of the base, so OnScroll takes the next
    // slot, 25. A new virtual in the base would move it.
    EXPECT_EQ(SlotOf(&CZELWMUI_WndBase::GetTextColor) + 1, SlotOf(&CZELWMUI_ScrollWnd::OnScroll));
}

// ---- Windows -----------------------------------------------------------------------------------

// Records every slot call as text, so a test can compare it with what the message should give.
class RecordingWnd : public CZELWMUI_Wnd {
public:
    // One entry for each recorded call, in order. Paints are not logged here; they have their own
    // lists below.
    std::vector<std::string> calls;
    // The structure handed to the last slot that takes one. An address has no predictable text, so
    // it is compared separately from the entry in calls.
    const void* lastPointer = nullptr;
    // What OnMessage returns: nonzero lets the default window procedure handle the message, 0
    // stops it there.
    LRESULT messageAnswer = 1;
    // Null leaves the colouring of controls to the base class; a brush set here is returned to the
    // control instead.
    HBRUSH controlBrush = nullptr;
    HBRUSH background = nullptr;
    COLORREF textColour = RGB(0x12, 0x34, 0x56);
    // What the paints saw.
    std::vector<DWORD> paintDCTypes, partialDCTypes;
    // CLR_INVALID here means that no paint has run yet, or that the pixel lay outside the DC.
    COLORREF paintPixelAtStart = CLR_INVALID;
    COLORREF paintTextColour = CLR_INVALID;
    int paintBkMode = 0;
    COLORREF fillColour = CLR_INVALID;  // Paint fills a square at 2,2 of this colour when set

    void Record(const std::string& text) { calls.push_back(text); }
    static std::string N(long long value) { return std::to_string(value); }

    // Logs whether the handle is already set, since an override may want to use the window here.
    // The expected entry is "OnCreate(1)".
    void OnCreate() override { Record("OnCreate(" + N(hwnd != nullptr) + ")"); }
    void OnWindowPosChanged(WINDOWPOS* position) override
    {
        lastPointer = position;
        Record("OnWindowPosChanged");
    }
    // The system sends many messages of its own that end up here, so only application messages and
    // the two that tests look for are logged. Logging them all would break the tests that expect
    // exactly one entry.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_APP) Record("OnMessage(" + N(message) + "," + N(wParam) + "," + N(lParam) + ")");
        if (message == WM_SETTEXT || message == WM_CTLCOLORBTN) Record("OnMessage(" + N(message) + ")");
        return messageAnswer;
    }
    void OnCommand(WORD notifyCode, WORD id, HWND control) override
    {
        Record("OnCommand(" + N(notifyCode) + "," + N(id) + "," + N((LONG_PTR)control) + ")");
    }
    void OnNotify(HWND from, UINT_PTR id, UINT code, NMHDR* header) override
    {
        lastPointer = header;
        // The code is unsigned, so the negative NM_ codes appear as large numbers: NM_CLICK is -2
        // and is logged as 4294967294.
        Record("OnNotify(" + N((LONG_PTR)from) + "," + N(id) + "," + N(code) + ")");
    }
    void OnDrawItem(UINT id, DRAWITEMSTRUCT* item) override
    {
        lastPointer = item;
        Record("OnDrawItem(" + N(id) + ")");
    }
    void OnMeasureItem(UINT id, MEASUREITEMSTRUCT* item) override
    {
        lastPointer = item;
        Record("OnMeasureItem(" + N(id) + ")");
    }
    void OnTimer(UINT_PTR id, TIMERPROC) override { Record("OnTimer(" + N(id) + ")"); }
    void OnKeyDown(int key) override { Record("OnKeyDown(" + N(key) + ")"); }
    void OnKeyUp(int key) override { Record("OnKeyUp(" + N(key) + ")"); }
    void OnChar(wchar_t character, LPARAM data) override { Record("OnChar(" + N(character) + "," + N(data) + ")"); }
    void OnLButtonDown(int flags, const POINT& p) override
    {
        Record("OnLButtonDown(" + N(flags) + "," + N(p.x) + "," + N(p.y) + ")");
    }
    void OnLButtonUp(int flags, const POINT& p) override
    {
        Record("OnLButtonUp(" + N(flags) + "," + N(p.x) + "," + N(p.y) + ")");
    }
    void OnMouseMove(int flags, const POINT& p) override
    {
        Record("OnMouseMove(" + N(flags) + "," + N(p.x) + "," + N(p.y) + ")");
    }
    void OnSetFocus(HWND previous) override { Record("OnSetFocus(" + N((LONG_PTR)previous) + ")"); }
    void OnKillFocus(HWND next) override { Record("OnKillFocus(" + N((LONG_PTR)next) + ")"); }
    int OnGetDlgCode() override
    {
        Record("OnGetDlgCode");
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    }
    HBRUSH OnCtlColor(HDC, HWND control) override
    {
        Record("OnCtlColor");
        return controlBrush;
    }
    void OnClose() override { Record("OnClose"); }
    void Paint(HDC dc) override
    {
        paintDCTypes.push_back(GetObjectType(dc));
        // Read before anything is drawn, so it shows what the DC was filled with beforehand. The
        // pixel at 1,1 also lies outside the square painted below.
        paintPixelAtStart = GetPixel(dc, 1, 1);
        // The global qualifier is needed: inside this class the plain name means the member
        // without arguments.
        paintTextColour = ::GetTextColor(dc);
        paintBkMode = GetBkMode(dc);
        if (fillColour != CLR_INVALID) {
            // FillRect leaves out the right and bottom edges, so the square covers pixels 2 to 11
            // each way.
            RECT square = {2, 2, 12, 12};
            HBRUSH brush = CreateSolidBrush(fillColour);
            FillRect(dc, &square, brush);
            DeleteObject(brush);
        }
    }
    void PaintX(HDC dc) override { partialDCTypes.push_back(GetObjectType(dc)); }
    // Falls back to the base brush while no test has set one, so tests that do not care about
    // colour paint as an ordinary window does.
    HBRUSH GetBkBrush() override { return background ? background : CZELWMUI_Wnd::GetBkBrush(); }
    COLORREF GetTextColor() override { return textColour; }

    // Clears only what was logged. The settings (answers, brushes, colours) and lastPointer stay
    // as the test left them.
    void ClearRecords()
    {
        calls.clear();
        paintDCTypes.clear();
        partialDCTypes.clear();
    }
};

// A window that has finished its first paint, with its records cleared.
class WndWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        host = TestSupport::CreateHostWindow(200, 150);
        ASSERT_NE(nullptr, host);
        RECT rect = {10, 10, 110, 90};
        ASSERT_EQ(1, wnd.Create(TestSupport::TestModule(), host, WS_VISIBLE, rect));
        // The first paint and the queued messages are dealt with before the records are cleared.
        // In another order, leftovers of the creation would count as results of the test.
        UpdateWindow(wnd);
        TestSupport::PumpMessages();
        wnd.ClearRecords();
    }
    void TearDown() override
    {
        // Destroys the child window too. This runs before the fixture's members are destroyed, so
        // wnd is already detached from its window when its destructor runs.
        if (host) DestroyWindow(host);
    }

    HWND host = nullptr;
    RecordingWnd wnd;
};

TEST_F(WndWindow, CreateBindsTheObjectAndCallsOnCreate)
{
    RecordingWnd other;
    RECT rect = {0, 0, 20, 20};
    // Style 0 is passed on purpose: WS_CHILD must be added by Create, while WS_VISIBLE must not
    // be.
    ASSERT_EQ(1, other.Create(TestSupport::TestModule(), host, 0, rect));
    ASSERT_FALSE(other.calls.empty());
    EXPECT_EQ("OnCreate(1)", other.calls.front());
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(host, other.Parent());
    LONG_PTR style = GetWindowLongPtrW(other, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_FALSE(other.IsVisible());
    wchar_t className[32] = L"";
    GetClassNameW(other, className, 32);
    EXPECT_STREQ(L"ZELWNDCLASS", className);
    // A second window of the class was made: the class was not registered again.
    WNDCLASSW info = {};
    // The class is looked up under the library's module although Create was given the test's
    // module, so the two are independent.
    EXPECT_TRUE(GetClassInfoW(GetZELCommonModule(), L"ZELWNDCLASS", &info));
    EXPECT_EQ((UINT)(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS), info.style);
}

TEST_F(WndWindow, CreateReportsAWindowThatWasNotMade)
{
    RecordingWnd orphan;
    RECT rect = {0, 0, 20, 20};
    // A child needs a parent: no window can be made.
    EXPECT_EQ(0, orphan.Create(TestSupport::TestModule(), nullptr, 0, rect));
    EXPECT_EQ(nullptr, (HWND)orphan);
    // A made-up handle that is not a window. It must fail in the same way as null: answer 0 and no
    // handle left in the object.
    EXPECT_EQ(0, orphan.Create(TestSupport::TestModule(), (HWND)(LONG_PTR)0x7FFF1234, 0, rect));
    EXPECT_EQ(nullptr, (HWND)orphan);
    // The class still serves later windows.
    EXPECT_EQ(1, orphan.Create(TestSupport::TestModule(), host, 0, rect));
}

TEST_F(WndWindow, EachMessageReachesItsSlot)
{
    NMHDR header = {(HWND)(LONG_PTR)0x10, 42, (UINT)NM_CLICK};
    DRAWITEMSTRUCT drawItem = {};
    MEASUREITEMSTRUCT measureItem = {};
    // Each row gives a message, the text its slot should log and the answer. MAKEWPARAM(7, 5) has
    // the id in the low word and the code in the high one, so it is logged as "OnCommand(5,7,0)".
    // Points are packed as 16-bit halves, and -5 comes back as -5 only if the half is read as
    // signed. WM_APP + 3 is 32771.
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* expected;
        LRESULT result;
        const void* pointer;
    } cases[] = {
        {"command", WM_COMMAND, MAKEWPARAM(7, 5), 0, "OnCommand(5,7,0)", 0, nullptr},
        {"notify", WM_NOTIFY, 42, (LPARAM)&header, "OnNotify(16,42,4294967294)", 0, &header},
        {"draw item", WM_DRAWITEM, 9, (LPARAM)&drawItem, "OnDrawItem(9)", 0, &drawItem},
        {"measure item", WM_MEASUREITEM, 3, (LPARAM)&measureItem, "OnMeasureItem(3)", 0, &measureItem},
        {"timer", WM_TIMER, 77, 0, "OnTimer(77)", 0, nullptr},
        {"key down", WM_KEYDOWN, VK_DOWN, 0, "OnKeyDown(40)", 0, nullptr},
        {"key up", WM_KEYUP, VK_RETURN, 0, "OnKeyUp(13)", 0, nullptr},
        {"char", WM_CHAR, L'x', 0x10001, "OnChar(120,65537)", 0, nullptr},
        {"button down, signed point", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, 7), "OnLButtonDown(1,-5,7)", 0, nullptr},
        {"button up", WM_LBUTTONUP, 0, MAKELPARAM(30, -2), "OnLButtonUp(0,30,-2)", 0, nullptr},
        {"mouse move", WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(4, 5), "OnMouseMove(4,4,5)", 0, nullptr},
        {"set focus", WM_SETFOCUS, 0, 0, "OnSetFocus(0)", 0, nullptr},
        {"kill focus", WM_KILLFOCUS, 0, 0, "OnKillFocus(0)", 0, nullptr},
        {"dialog code", WM_GETDLGCODE, 0, 0, "OnGetDlgCode", DLGC_WANTARROWS | DLGC_WANTCHARS, nullptr},
        {"close", WM_CLOSE, 0, 0, "OnClose", 0, nullptr},
        {"anything else", WM_APP + 3, 11, 22, "OnMessage(32771,11,22)", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.calls.clear();
        wnd.lastPointer = nullptr;
        EXPECT_EQ(c.result, SendMessageW(wnd, c.message, c.wParam, c.lParam));
        // Exactly one entry: the message reached its slot once and no other logged slot. The
        // assertion also guards the access to calls[0].
        ASSERT_EQ(1u, wnd.calls.size());
        EXPECT_EQ(c.expected, wnd.calls[0]);
        if (c.pointer) {
            EXPECT_EQ(c.pointer, wnd.lastPointer);
        }
    }
    // WM_CLOSE went to the slot only: the window still stands.
    EXPECT_TRUE(IsWindow(wnd));
}

TEST_F(WndWindow, OnMessageDecidesOnTheDefaultProcessing)
{
    wnd.messageAnswer = 1;
    // SetWindowTextW sends WM_SETTEXT to the window, and it is the default procedure that stores
    // the text. Whether the text changes therefore shows whether that procedure was reached.
    SetWindowTextW(wnd, L"kept");
    wchar_t text[16] = L"";
    GetWindowTextW(wnd, text, 16);
    EXPECT_STREQ(L"kept", text);

    // Refused, the message never reaches the default procedure. (Read the text without a message:
    // WM_GETTEXT would be refused too.)
    wnd.messageAnswer = 0;
    SetWindowTextW(wnd, L"dropped");
    InternalGetWindowText(wnd, text, 16);
    EXPECT_STREQ(L"kept", text);
    // Allows the default processing again, so that the messages of the teardown are handled
    // normally.
    wnd.messageAnswer = 1;
}

TEST_F(WndWindow, EraseAndPositionChangesAskForAFullPaint)
{
    // Starts from a partial request so that the rise to full can be seen; from a full one the next
    // check would prove nothing.
    wnd.Redraw(PaintPartial);
    EXPECT_EQ(PaintPartial, wnd.GetPaintMode());
    // The answer 1 tells the system that the background is dealt with. Nothing is erased at this
    // point: the full paint fills the background itself.
    EXPECT_EQ(1, SendMessageW(wnd, WM_ERASEBKGND, 0, 0));
    EXPECT_EQ(PaintFull, wnd.GetPaintMode());
    EXPECT_TRUE(wnd.calls.empty());

    UpdateWindow(wnd);
    EXPECT_EQ(PaintNone, wnd.GetPaintMode());
    wnd.Redraw(PaintPartial);
    wnd.calls.clear();
    // The window was 100 by 80, so this is a real change of size. It has no border, and the client
    // area therefore equals the size asked for.
    wnd.Resize(120, 70);
    EXPECT_EQ(PaintFull, wnd.GetPaintMode());
    ASSERT_FALSE(wnd.calls.empty());
    EXPECT_EQ("OnWindowPosChanged", wnd.calls.back());
    EXPECT_EQ(120, wnd.GetClientWidth());
    EXPECT_EQ(70, wnd.GetClientHeight());
    wnd.ClearRecords();
    UpdateWindow(wnd);
    // The partial request made before the resize is absorbed: one full paint runs and no partial
    // one.
    EXPECT_EQ(1u, wnd.paintDCTypes.size());
    EXPECT_TRUE(wnd.partialDCTypes.empty());
}

TEST_F(WndWindow, PaintModesChooseBetweenFullAndPartialPaints)
{
    struct Case {
        const char* name;
        std::vector<int> requests;
        size_t fullPaints, partialPaints;
    } cases[] = {
        {"a lone partial request", {PaintPartial}, 0, 1},
        {"partial then full", {PaintPartial, PaintFull}, 1, 0},
        {"full then partial", {PaintFull, PaintPartial}, 1, 0},
        {"a lone full request", {PaintFull}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.ClearRecords();
        // The requests only add up; nothing is painted until UpdateWindow. Two requests therefore
        // give one paint, in the stronger mode.
        for (int request : c.requests) wnd.Redraw(request);
        UpdateWindow(wnd);
        EXPECT_EQ(c.fullPaints, wnd.paintDCTypes.size());
        EXPECT_EQ(c.partialPaints, wnd.partialDCTypes.size());
        EXPECT_EQ(PaintNone, wnd.GetPaintMode());
    }
    // Full paints draw into a memory DC, partial ones straight on the window.
    wnd.ClearRecords();
    // RedrawNow paints before it returns, so these two calls give two separate paints. With Redraw
    // they would have merged into a single full one.
    wnd.RedrawNow(PaintFull);
    wnd.RedrawNow(PaintPartial);
    ASSERT_EQ(1u, wnd.paintDCTypes.size());
    ASSERT_EQ(1u, wnd.partialDCTypes.size());
    EXPECT_EQ((DWORD)OBJ_MEMDC, wnd.paintDCTypes[0]);
    EXPECT_EQ((DWORD)OBJ_DC, wnd.partialDCTypes[0]);
}

TEST_F(WndWindow, FullPaintStartsFromTheBackgroundAndReachesTheScreenAtOnce)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    wnd.background = green;
    wnd.fillColour = RGB(200, 0, 0);
    wnd.RedrawNow(PaintFull);
    // The pixel was already green when Paint began, so an override need draw only its own content
    // on top of the background.
    EXPECT_EQ(RGB(0, 160, 0), wnd.paintPixelAtStart);
    EXPECT_EQ(wnd.textColour, wnd.paintTextColour);
    EXPECT_EQ(TRANSPARENT, wnd.paintBkMode);

    TestSupport::Image shot;
    // No messages are pumped between RedrawNow and this capture, so the picture must already be on
    // the window.
    ASSERT_TRUE(TestSupport::CaptureWindow(wnd, false, &shot));
    // Pixel 5,5 lies in the square that Paint filled, and 50,50 outside it, where the background
    // shows.
    EXPECT_EQ(TestSupport::Rgb(RGB(200, 0, 0)), shot.At(5, 5));
    EXPECT_EQ(TestSupport::Rgb(RGB(0, 160, 0)), shot.At(50, 50));
    // The window gives up the brush before it is deleted; a later paint would otherwise use a dead
    // handle.
    wnd.background = nullptr;
    DeleteObject(green);
}

TEST_F(WndWindow, ZeroSizedClientPaintsNothingAndSurvives)
{
    RecordingWnd empty;
    RECT rect = {0, 0, 0, 0};
    ASSERT_EQ(1, empty.Create(TestSupport::TestModule(), host, WS_VISIBLE, rect));
    empty.ClearRecords();
    empty.Redraw(PaintFull);
    // Nothing is invalid on an empty client, so ask for the paint directly.
    SendMessageW(empty, WM_PAINT, 0, 0);
    EXPECT_TRUE(empty.paintDCTypes.empty());
    // The request counts as served although nothing was drawn. If it stayed pending, it would
    // carry over into a later paint.
    EXPECT_EQ(PaintNone, empty.GetPaintMode());
}

TEST_F(WndWindow, ControlsGetTheBackgroundBrushAlignedWithTheScreen)
{
    HWND label = CreateWindowExW(0, L"STATIC", L"label", WS_CHILD | WS_VISIBLE, 7, 9, 40, 12, wnd, nullptr,
                                 TestSupport::TestModule(), nullptr);
    ASSERT_NE(nullptr, label);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    wnd.background = blue;
    // A memory DC stands in for the control's own. Text colour, background mode and brush origin
    // are attributes of the DC, so they can be read back after the message.
    HDC dc = CreateCompatibleDC(nullptr);
    POINT screen = {0, 0};
    ClientToScreen(label, &screen);

    const UINT colourMessages[] = {WM_CTLCOLORDLG, WM_CTLCOLORSCROLLBAR, WM_CTLCOLORSTATIC};
    for (UINT message : colourMessages) {
        SCOPED_TRACE(message);
        // Mode and origin are reset on each pass; otherwise the values left by one message would
        // make the next one pass without doing anything.
        SetBkMode(dc, OPAQUE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        EXPECT_EQ((LRESULT)blue, SendMessageW(wnd, message, (WPARAM)dc, (LPARAM)label));
        EXPECT_EQ(wnd.textColour, ::GetTextColor(dc));
        EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
        POINT origin = {};
        GetBrushOrgEx(dc, &origin);
        // The origin is the control's screen position negated. For a label at screen 107,59 it is
        // -107,-59, so a patterned brush starts at the screen's corner for each control and runs
        // on without a seam from one to the next.
        EXPECT_EQ(-screen.x, origin.x);
        EXPECT_EQ(-screen.y, origin.y);
    }

    // Fields the user types into or picks from stand out in the system's field colours.
    for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX}) {
        SCOPED_TRACE(message);
        // The same label handle is passed as before, so it is the message and not the control's
        // class that selects the field colours.
        EXPECT_EQ((LRESULT)GetSysColorBrush(COLOR_WINDOW), SendMessageW(wnd, message, (WPARAM)dc, (LPARAM)label));
        EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), ::GetTextColor(dc));
        EXPECT_EQ(GetSysColor(COLOR_WINDOW), ::GetBkColor(dc));
    }
    // Disabled, a control is written in grey on the page; so is the label of a disabled field (the
    // label before it), and the label after a check box without a caption once the box is disabled.
    HWND field = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 50, 9, 40, 12, wnd, nullptr,
                                 TestSupport::TestModule(), nullptr);
    HWND box = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 7, 30, 12, 12, wnd,
                               nullptr, TestSupport::TestModule(), nullptr);
    HWND boxLabel = CreateWindowExW(0, L"STATIC", L"box", WS_CHILD | WS_VISIBLE, 22, 30, 40, 12, wnd, nullptr,
                                    TestSupport::TestModule(), nullptr);
    ASSERT_TRUE(field && box && boxLabel);
    EXPECT_EQ(field, UI::LabelledControl(label));
    EXPECT_EQ(box, UI::LabelledControl(boxLabel));
    // A text before a push button is no label of it.
    HWND text = CreateWindowExW(0, L"STATIC", L"text", WS_CHILD | WS_VISIBLE, 7, 50, 40, 12, wnd, nullptr,
                                TestSupport::TestModule(), nullptr);
    HWND push = CreateWindowExW(0, L"BUTTON", L"Open", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 50, 50, 40, 12, wnd,
                                nullptr, TestSupport::TestModule(), nullptr);
    EXPECT_EQ(nullptr, UI::LabelledControl(text));
    // Disabling the push button must leave the text before it in the normal colour, because the
    // text does not belong to it.
    EnableWindow(push, FALSE);
    EXPECT_FALSE(UI::LooksDisabled(text));
    // In each row one control is disabled and the colour is asked for another or for the same one.
    // A disabled edit field sends WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT, which is why its
    // row uses that message.
    struct Case {
        const char* name;
        HWND disabled;
        HWND control;
        UINT message;
        bool grey;
    } cases[] = {
        {"a live label", nullptr, label, WM_CTLCOLORSTATIC, false},
        {"a disabled field", field, field, WM_CTLCOLORSTATIC, true},
        {"the label of a disabled field", field, label, WM_CTLCOLORSTATIC, true},
        {"a disabled check box", box, box, WM_CTLCOLORSTATIC, true},
        {"the label after a disabled check box", box, boxLabel, WM_CTLCOLORSTATIC, true},
        {"the label after a live check box", field, boxLabel, WM_CTLCOLORSTATIC, false},
        {"a disabled label", label, label, WM_CTLCOLORSTATIC, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Enables all four except the one named in the row, so no row inherits the state of the
        // one before. With null, none is disabled.
        for (HWND control : {label, field, box, boxLabel}) EnableWindow(control, control != c.disabled);
        // Grey changes only the text colour; the background brush stays that of the page.
        EXPECT_EQ((LRESULT)blue, SendMessageW(wnd, c.message, (WPARAM)dc, (LPARAM)c.control));
        EXPECT_EQ(c.grey ? GetSysColor(COLOR_GRAYTEXT) : wnd.textColour, ::GetTextColor(dc));
    }
    for (HWND control : {label, field, box, boxLabel}) EnableWindow(control, TRUE);

    // A brush of the window's own choosing is returned as it is, the DC left alone.
    HBRUSH own = CreateSolidBrush(RGB(1, 1, 1));
    wnd.controlBrush = own;
    // OPAQUE is set so that its survival shows the DC was not touched; the window's own colouring
    // would have made it TRANSPARENT.
    SetBkMode(dc, OPAQUE);
    EXPECT_EQ((LRESULT)own, SendMessageW(wnd, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)label));
    EXPECT_EQ(OPAQUE, GetBkMode(dc));

    // Buttons are not coloured by the window.
    wnd.calls.clear();
    // This message arrives in OnMessage, and OnCtlColor is not called, although controlBrush is
    // still set.
    SendMessageW(wnd, WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)label);
    ASSERT_EQ(1u, wnd.calls.size());
    EXPECT_EQ("OnMessage(" + std::to_string(WM_CTLCOLORBTN) + ")", wnd.calls[0]);

    // Both settings are cleared before the brushes are deleted, since the window lives on until
    // the teardown and may paint again.
    wnd.controlBrush = nullptr;
    wnd.background = nullptr;
    DeleteDC(dc);
    DeleteObject(own);
    DeleteObject(blue);
}

TEST_F(WndWindow, PlacementHelpers)
{
    wnd.Move(15, 25);
    RECT rect = {};
    GetWindowRect(wnd, &rect);
    // GetWindowRect answers in screen coordinates, while Move takes those of the parent. A RECT
    // has the layout of two points, hence the cast and the count of 2.
    MapWindowPoints(nullptr, host, (POINT*)&rect, 2);
    EXPECT_EQ(15, rect.left);
    EXPECT_EQ(25, rect.top);
    // Move changes the position alone: the width is still the 100 from SetUp.
    EXPECT_EQ(100, rect.right - rect.left);

    // The rectangle holds edges, not a size: 65 - 5 gives a width of 60 and 46 - 6 a height of 40.
    RECT target = {5, 6, 65, 46};
    wnd.MoveAndResize(target);
    GetWindowRect(wnd, &rect);
    MapWindowPoints(nullptr, host, (POINT*)&rect, 2);
    EXPECT_EQ(5, rect.left);
    EXPECT_EQ(6, rect.top);
    EXPECT_EQ(60, rect.right - rect.left);
    EXPECT_EQ(40, rect.bottom - rect.top);

    wnd.Show(0);
    EXPECT_FALSE(wnd.IsVisible());
    wnd.Show(1);
    EXPECT_TRUE(wnd.IsVisible());

    // Show and UpInZOrder bring the window over its siblings.
    RecordingWnd sibling;
    RECT siblingRect = {0, 0, 30, 30};
    ASSERT_EQ(1, sibling.Create(TestSupport::TestModule(), host, WS_VISIBLE, siblingRect));
    sibling.Show(1);
    // GW_CHILD gives the child at the top of the Z order, so it names the window that was raised
    // last.
    EXPECT_EQ((HWND)sibling, GetWindow(host, GW_CHILD));
    wnd.UpInZOrder();
    EXPECT_EQ((HWND)wnd, GetWindow(host, GW_CHILD));
}

TEST_F(WndWindow, DestroyingTheWindowDetachesTheObject)
{
    // The handle is copied first, because the object's own one is null once the window has gone.
    HWND window = wnd;
    DestroyWindow(window);
    EXPECT_EQ(nullptr, (HWND)wnd);
    EXPECT_EQ(0, GetWindowLongPtrW(window, GWLP_USERDATA));
}

TEST_F(WndWindow, DestroyingTheObjectDestroysItsWindow)
{
    RecordingWnd* owned = new RecordingWnd();
    RECT rect = {0, 0, 20, 20};
    ASSERT_EQ(1, owned->Create(TestSupport::TestModule(), host, WS_VISIBLE, rect));
    // Taken before the delete, as the object cannot be asked afterwards.
    HWND window = *owned;
    delete owned;
    EXPECT_FALSE(IsWindow(window));
}

// ---- Scroll window -----------------------------------------------------------------------------

TEST(ScrollArithmetic, RequestCodesGiveTheirPositions)
{
    SCROLLINFO bar = {};
    bar.cbSize = sizeof(bar);
    bar.nMin = 0;
    bar.nMax = 1000;
    bar.nPage = 100;
    bar.nPos = 500;
    // Differs from nPos so that the thumb codes can be seen to use the track position, 321, and
    // not the current one, 500.
    bar.nTrackPos = 321;
    // The results are raw requests, not limited to what the bar can reach: SB_BOTTOM gives nMax,
    // 1000, although with a page of 100 the last position is 901. That limit takes effect when the
    // bar is set, as the scroll window test shows. Codes without a movement give the current
    // position.
    struct Case {
        const char* name;
        int code, step, expected;
    } cases[] = {
        {"line up", SB_LINEUP, 13, 487},      {"line down", SB_LINEDOWN, 13, 513},
        {"page up", SB_PAGEUP, 13, 400},      {"page down", SB_PAGEDOWN, 13, 600},
        {"thumb position", SB_THUMBPOSITION, 13, 321}, {"thumb track", SB_THUMBTRACK, 13, 321},
        {"top", SB_TOP, 13, 0},               {"bottom", SB_BOTTOM, 13, 1000},
        {"end scroll", SB_ENDSCROLL, 13, 500}, {"unknown code", 99, 13, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ScrollRequestPosition(c.code, bar, c.step));
    }
    bar.nPos = INT_MAX - 1;
    // Adding 10 to INT_MAX - 1 would overflow an int; the result stops at INT_MAX instead.
    EXPECT_EQ(INT_MAX, ScrollRequestPosition(SB_LINEDOWN, bar, 10));
}

TEST(ScrollArithmetic, DefaultStepIsTenPixelsAtTheScreenDensity)
{
    struct Case {
        int dpi, step;
    } cases[] = {{96, 10}, {120, 13}, {128, 13}, {192, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // The density must be in force before the window object is constructed. The steps follow
        // the scaling rule above: 10 at 120 is 12.5 and gives 13.
        DpiScope dpi(c.dpi);
        CZELWMUI_ScrollWnd wnd;
        EXPECT_EQ(c.step, wnd.GetScrollTic());
    }
    // A step given by the caller, here or through SetScrollTic, is returned exactly as it was
    // given.
    CZELWMUI_ScrollWnd explicitStep(7);
    EXPECT_EQ(7, explicitStep.GetScrollTic());
    explicitStep.SetScrollTic(3);
    EXPECT_EQ(3, explicitStep.GetScrollTic());
}

class CountingScrollWnd : public CZELWMUI_ScrollWnd {
public:
    CountingScrollWnd() = default;
    explicit CountingScrollWnd(int step) : CZELWMUI_ScrollWnd(step) {}
    int scrolls = 0;
    // The bar's position as read inside OnScroll, which shows that the bar has moved before the
    // notification comes.
    std::vector<int> positionsSeen;
    LONG_PTR styleAtCreation = 0;
    void OnCreate() override
    {
        // Read before the base class runs, because its OnCreate sets the empty range that hides
        // the bar and takes WS_VSCROLL away.
        styleAtCreation = GetWindowLongPtrW(hwnd, GWL_STYLE);
        CZELWMUI_ScrollWnd::OnCreate();
    }
    void OnScroll() override
    {
        ++scrolls;
        positionsSeen.push_back(GetScrollPos());
    }
};

// Supplies only the host. The tests make the scroll windows themselves, because one of them needs
// a new one for each density.
class ScrollWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        host = TestSupport::CreateHostWindow(200, 200);
        ASSERT_NE(nullptr, host);
    }
    void TearDown() override
    {
        if (host) DestroyWindow(host);
    }
    HWND host = nullptr;
};

TEST_F(ScrollWindow, CreateAddsTheBarStylesAndStartsEmpty)
{
    CountingScrollWnd wnd;
    RECT rect = {0, 0, 100, 100};
    ASSERT_EQ(1, wnd.Create(TestSupport::TestModule(), host, WS_VISIBLE, rect));
    // The empty range set at creation hides the bar again, so look at the style as it was made.
    const LONG_PTR wanted = WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_CHILD;
    EXPECT_EQ(wanted, wnd.styleAtCreation & wanted);
    // -1 is no expected result, so a call that wrote nothing would be noticed.
    int min = -1, max = -1;
    wnd.GetScrollRange(&min, &max);
    EXPECT_EQ(0, min);
    EXPECT_EQ(0, max);
    EXPECT_EQ(0, wnd.GetScrollPos());
    EXPECT_EQ(0, wnd.GetScrollPage());

    // The arguments are minimum, maximum, page and position. The later call without a position
    // keeps the 40 set here.
    wnd.SetScrollInfo(5, 300, 50, 40);
    EXPECT_EQ(5, wnd.GetScrollMinRange());
    EXPECT_EQ(300, wnd.GetScrollMaxRange());
    EXPECT_EQ(50, wnd.GetScrollPage());
    EXPECT_EQ(40, wnd.GetScrollPos());
    wnd.SetScrollInfo(0, 400, 60);
    EXPECT_EQ(400, wnd.GetScrollMaxRange());
    EXPECT_EQ(60, wnd.GetScrollPage());
    EXPECT_EQ(40, wnd.GetScrollPos());
    // Setting the bar directly does not count as scrolling.
    EXPECT_EQ(0, wnd.scrolls);
}

// WM_VSCROLL at three densities: the default step follows the density, the page and the ends do
// not, and every request (even one that cannot move) reports a scroll and asks for a full paint.
TEST_F(ScrollWindow, ScrollRequestsMoveTheBarAtEachDensity)
{
    struct Density {
        int dpi, step;
    } densities[] = {{96, 10}, {120, 13}, {192, 20}};
    for (const Density& density : densities) {
        SCOPED_TRACE("dpi " + std::to_string(density.dpi));
        // Declared before the window so that the default step is taken at this density, and undone
        // at the end of each pass.
        DpiScope dpi(density.dpi);
        CountingScrollWnd wnd;
        RECT rect = {0, 0, 100, 100};
        ASSERT_EQ(1, wnd.Create(TestSupport::TestModule(), host, WS_VISIBLE, rect));
        // Content 0..400 seen through a page of 100: the last position is 400 - 100 + 1.
        const int lastPos = 301;
        struct Case {
            const char* name;
            int start;
            WPARAM request;
            int expected;
        } cases[] = {
            {"line down", 50, SB_LINEDOWN, 50 + density.step},
            {"line up", 50, SB_LINEUP, 50 - density.step},
            {"line up at the top", 0, SB_LINEUP, 0},
            {"line down at the end", lastPos, SB_LINEDOWN, lastPos},
            {"page down", 50, SB_PAGEDOWN, 150},
            {"page up", 150, SB_PAGEUP, 50},
            {"page down near the end", 250, SB_PAGEDOWN, lastPos},
            {"top", 200, SB_TOP, 0},
            {"bottom", 20, SB_BOTTOM, lastPos},
            // Outside a drag the bar's track position is its position.
            {"thumb without a drag", 123, SB_THUMBPOSITION, 123},
            {"end of scrolling", 123, SB_ENDSCROLL, 123},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case sets its own start, so none depends on where the previous one left the
            // bar.
            wnd.SetScrollInfo(0, 400, 100, c.start);
            // Serves any paint still pending, so that the PaintFull found below was asked for by
            // the scroll request itself.
            UpdateWindow(wnd);
            wnd.scrolls = 0;
            wnd.positionsSeen.clear();
            SendMessageW(wnd, WM_VSCROLL, c.request, 0);
            // The limit shows here: a page down from 250 asks for 350 and ends at 301, while one
            // from 50 reaches 150 at each density.
            EXPECT_EQ(c.expected, wnd.GetScrollPos());
            // Requests that leave the bar where it was, such as a line up at 0, also report
            // exactly one scroll.
            EXPECT_EQ(1, wnd.scrolls);
            ASSERT_EQ(1u, wnd.positionsSeen.size());
            EXPECT_EQ(c.expected, wnd.positionsSeen[0]);
            EXPECT_EQ(PaintFull, wnd.GetPaintMode());
        }
        DestroyWindow(wnd);
    }
}

}  // namespace
