/*
 * Drives the soft-key bar and the full-screen dialogs through real windows and checks what they do
 * and report. The SoftKeyBar fixture makes a parent window whose procedure writes commands, opened
 * menus and context menus into g_parent; tests click or send keys and then read that log.
 * ShellDialog adds dialogs owned by the same parent, whose commands go into g_dialogCommands. An
 * open menu runs its own message loop inside the click, so its input is prepared beforehand and
 * delivered from the parent's idle message. Sent messages act at once, while posted ones need
 * Pump.
 */
#include "Handheld/ShellUi.h"
#include "Handheld/ShellUiLayout.h"

#include "DisplayRequirement.h"
#include "ShellUiTestResources.h"

#include <commctrl.h>
#include <windowsx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected heights are worked out from the real screen's density, so the tests hold at any
// scaling.
int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The menus are resources of the test program itself, which is the module a null name stands for.
HINSTANCE TestModule()
{
    return GetModuleHandleW(nullptr);
}

// What the parent window saw.
struct ParentLog {
    // Each entry is "identifier,notification code,1 or 0", the last telling whether lParam was
    // set. A press on the bar ends in ",0,1" and a choice from a menu in ",0,0".
    std::vector<std::string> commands;
    // Menu handles in the order of opening, so the size also counts how often a menu came up.
    std::vector<HMENU> popups;
    bool paintRed = false;
    std::vector<std::pair<UINT, WPARAM>> answerInMenu;  // keyboard messages to post while a menu is open
    std::vector<POINT> contextMenus;  // where each WM_CONTEXTMENU said, in screen coordinates
    // The open menu was given its keys: idle moments until they are taken.
    bool answered = false;
    int idleAfterAnswer = 0;
};
// Global because the window procedure is a plain function; SetUp replaces it before each test.
ParentLog g_parent;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        g_parent.commands.push_back(std::to_string(LOWORD(wParam)) + "," + std::to_string(HIWORD(wParam)) + "," +
                                    std::to_string(lParam != 0));
        return 0;
    case WM_CONTEXTMENU:
        // These macros keep the sign, which matters on a screen left of or above the main one,
        // where coordinates are negative.
        g_parent.contextMenus.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_INITMENUPOPUP:
        g_parent.popups.push_back((HMENU)wParam);
        // A newly opened menu has had no keys yet, whatever an earlier one was given.
        g_parent.answered = false;
        return 0;
    case WM_ENTERIDLE:
        // The pop-up menu stands: answer it with the prepared keys, or close it. A menu given keys
        // may go idle again before it has taken them (a busy machine): it is closed only if they
        // never take effect.
        if (wParam == MSGF_MENU) {
            if (!g_parent.answerInMenu.empty()) {
                // For this message lParam is the menu's own window. The keys are posted, not sent,
                // so that the menu's loop fetches them as it would real input.
                for (const auto& input : g_parent.answerInMenu) PostMessageW((HWND)lParam, input.first, input.second, 1);
                // Emptied so that the next idle moment does not deliver the same keys again.
                g_parent.answerInMenu.clear();
                g_parent.answered = true;
                g_parent.idleAfterAnswer = 0;
            } else if (!g_parent.answered || ++g_parent.idleAfterAnswer > 200) {
                // Reached at once when no keys were prepared, otherwise at the 201st idle moment,
                // after 200 naps of 5 ms or about a second. Without this the click that opened the
                // menu would not return.
                EndMenu();
            } else {
                Sleep(5);
            }
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint marks the window as painted; without it WM_PAINT would come again and again
        // and Pump would not finish.
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        HBRUSH brush = CreateSolidBrush(g_parent.paintRed ? RGB(255, 0, 0) : RGB(255, 255, 255));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterParentClass()
{
    // A class name can be registered once in a process, so later calls rely on this flag. After a
    // failure it stays false and the next call tries again.
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ParentProc;
    windowClass.hInstance = TestModule();
    windowClass.lpszClassName = L"ShellUiTestParent";
    registered = RegisterClassW(&windowClass) != 0;
    return registered;
}

// A pop-up window without a frame has a client area as large as the window, so tests can use the
// width and height given here as client coordinates.
HWND CreateParent(int width, int height)
{
    if (!RegisterParentClass()) return nullptr;
    // No WS_CLIPCHILDREN: the parent's painting would cover its children.
    return CreateWindowExW(0, L"ShellUiTestParent", L"Screen", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, TestModule(), nullptr);
}

// Handles what is queued now and returns; it does not wait for messages still to come. Needed
// wherever the result depends on a posted message, such as a key or a menu's command.
void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring Caption(HWND bar, WPARAM id, DWORD extraMask = 0, int room = 64)
{
    // The question mark would show up if the bar reported success without writing a caption.
    wchar_t text[300] = L"?";
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT | extraMask;
    info.pszText = text;
    info.cchText = room;
    if (SendMessageW(bar, TB_GETBUTTONINFOW, id, (LPARAM)&info) < 0) return L"<none>";
    return text;
}

// size can be given too small to see a short record refused. text may also be null or the callback
// marker, as the caption tests use it.
BOOL SetCaption(HWND bar, WPARAM id, const wchar_t* text, DWORD extraMask = 0, UINT size = sizeof(TBBUTTONINFOW))
{
    TBBUTTONINFOW info = {};
    info.cbSize = size;
    info.dwMask = TBIF_TEXT | extraMask;
    info.pszText = const_cast<wchar_t*>(text);
    return (BOOL)SendMessageW(bar, TB_SETBUTTONINFOW, id, (LPARAM)&info);
}

// count must be the number of keys the bar really has, because it sets their width. On a bar 240
// wide with two keys the centres are at x = 60 and x = 180.
POINT KeyCentre(HWND bar, int index, int count = 2)
{
    RECT client;
    GetClientRect(bar, &client);
    RECT key = ShellLayout::SoftKeyRect(client.right, client.bottom, count, index);
    return {(key.left + key.right) / 2, (key.top + key.bottom) / 2};
}

// Both messages are sent, so the bar has dealt with them on return. If the release opens a menu,
// this call lasts until that menu is closed.
void Click(HWND window, POINT down, POINT up)
{
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
}

class SoftKeyBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        // Replaced before the window is made, because its procedure can write here from its first
        // message on.
        g_parent = ParentLog();
        parent = CreateParent(240, 300);
        ASSERT_NE(nullptr, parent);
        Pump();
    }
    void TearDown() override
    {
        // parent is null if SetUp stopped early. Destroying it takes its bars and owned dialogs
        // along, so a test that fails halfway leaves no windows behind.
        if (parent) DestroyWindow(parent);
    }
    // Returns null when the bar could not be made. The bar is a child of parent and goes with it.
    HWND MakeBar(UINT menuId)
    {
        SHMENUBARINFO info = {};
        info.size = sizeof(info);
        info.parent = parent;
        info.flags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON;
        info.menuId = menuId;
        info.resourceModule = TestModule();
        return SHCreateMenuBar(&info) ? info.bar : nullptr;
    }
    HWND parent = nullptr;
};

TEST_F(SoftKeyBar, BadRequestsMakeNoBar)
{
    SHMENUBARINFO good = {};
    good.size = sizeof(good);
    good.parent = parent;
    good.flags = SHCMBF_HMENU;
    good.menuId = IDM_TEST_COMMAND_AND_POPUP;
    good.resourceModule = TestModule();

    EXPECT_FALSE(SHCreateMenuBar(nullptr));
    // Each row spoils one field of a good request, so a refusal can be put down to that field. An
    // error of 0 means that the code is not checked for that row.
    struct Case {
        const char* name;
        void (*spoil)(SHMENUBARINFO&);
        DWORD error;
    } cases[] = {
        {"wrong size", [](SHMENUBARINFO& i) { i.size = 36; }, ERROR_INVALID_PARAMETER},
        {"no parent", [](SHMENUBARINFO& i) { i.parent = nullptr; }, ERROR_INVALID_PARAMETER},
        {"parent not a window", [](SHMENUBARINFO& i) { i.parent = (HWND)(LONG_PTR)0x7FFF1234; }, ERROR_INVALID_PARAMETER},
        {"not from a menu", [](SHMENUBARINFO& i) { i.flags = 0; }, ERROR_NOT_SUPPORTED},
        {"missing menu", [](SHMENUBARINFO& i) { i.menuId = 4242; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy, so that one row's damage does not reach the next.
        SHMENUBARINFO info = good;
        c.spoil(info);
        SetLastError(0);
        EXPECT_FALSE(SHCreateMenuBar(&info));
        EXPECT_EQ(nullptr, info.bar);
        if (c.error) {
            EXPECT_EQ(c.error, GetLastError());
        }
    }
    // A refused request must not leave a half-made bar in the parent.
    EXPECT_EQ(nullptr, GetWindow(parent, GW_CHILD));
}

TEST_F(SoftKeyBar, KeysComeFromTheMenusTopLevelItems)
{
    HWND bar = MakeBar(IDM_TEST_COMMAND_AND_POPUP);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(parent, GetParent(bar));
    EXPECT_TRUE(GetWindowLongPtrW(bar, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(bar));
    RECT rect;
    GetWindowRect(bar, &rect);
    // A rectangle is passed as its two corner points, turned from screen into parent coordinates.
    MapWindowPoints(nullptr, parent, (POINT*)&rect, 2);
    int height = ShellLayout::SoftKeyBarHeight(ScreenDpi());
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(240, rect.right);
    EXPECT_EQ(300, rect.bottom);
    // The bar spans the full width and ends at the bottom edge; its height is what the layout code
    // gives for this screen.
    EXPECT_EQ(300 - height, rect.top);

    EXPECT_EQ(2, SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
    TBBUTTON button = {};
    ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, 0, (LPARAM)&button));
    EXPECT_EQ(ID_TEST_SEND, button.idCommand);
    EXPECT_TRUE(button.fsState & TBSTATE_ENABLED);
    ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, 1, (LPARAM)&button));
    EXPECT_EQ(0, button.idCommand);  // a plain pop-up item has no identifier
    // Index 2 is past the two keys, and a null record is refused as well.
    EXPECT_FALSE(SendMessageW(bar, TB_GETBUTTON, 2, (LPARAM)&button));
    EXPECT_FALSE(SendMessageW(bar, TB_GETBUTTON, 0, 0));

    EXPECT_EQ(L"Send", Caption(bar, ID_TEST_SEND));
    EXPECT_EQ(L"Menu", Caption(bar, 1, TBIF_BYINDEX));
    // Room for three characters: two letters and the terminator.
    EXPECT_EQ(L"Se", Caption(bar, ID_TEST_SEND, 0, 3));
    EXPECT_EQ(L"<none>", Caption(bar, 9999));
    EXPECT_EQ(L"<none>", Caption(bar, 2, TBIF_BYINDEX));
}

TEST_F(SoftKeyBar, ExtendedMenusNameTheirPopupKeys)
{
    HWND bar = MakeBar(IDM_TEST_EXTENDED);
    ASSERT_NE(nullptr, bar);
    TBBUTTON button = {};
    ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, 1, (LPARAM)&button));
    // Here the pop-up item carries an identifier, so the key reports it instead of 0 and its
    // caption can be reached by command.
    EXPECT_EQ(ID_TEST_RIGHT_POPUP, button.idCommand);
    EXPECT_EQ(L"Right", Caption(bar, ID_TEST_RIGHT_POPUP));
}

TEST_F(SoftKeyBar, AtMostTwoKeysAndNoSeparators)
{
    HWND bar = MakeBar(IDM_TEST_MANY);
    ASSERT_NE(nullptr, bar);
    // The menu's third command gets no key, so it cannot be found by its identifier either.
    EXPECT_EQ(2, SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
    EXPECT_EQ(L"A", Caption(bar, ID_TEST_A));
    EXPECT_EQ(L"B", Caption(bar, ID_TEST_B));
    EXPECT_EQ(L"<none>", Caption(bar, ID_TEST_C));

    HWND empty = MakeBar(IDM_TEST_EMPTY);
    // An empty menu is not an error: the bar stands without keys and a click in it does nothing.
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, SendMessageW(empty, TB_BUTTONCOUNT, 0, 0));
    Click(empty, {10, 10}, {10, 10});
    EXPECT_TRUE(g_parent.commands.empty());
}

TEST_F(SoftKeyBar, CaptionsChangeByCommandOrIndex)
{
    HWND bar = MakeBar(IDM_TEST_COMMAND_AND_POPUP);
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(SetCaption(bar, ID_TEST_SEND, L"Reply"));
    EXPECT_EQ(L"Reply", Caption(bar, ID_TEST_SEND));
    EXPECT_TRUE(SetCaption(bar, 1, L"Options", TBIF_BYINDEX));
    EXPECT_EQ(L"Options", Caption(bar, 1, TBIF_BYINDEX));
    // Null and the callback marker both leave an empty caption; the parent is not asked for a
    // text.
    EXPECT_TRUE(SetCaption(bar, ID_TEST_SEND, nullptr));
    EXPECT_EQ(L"", Caption(bar, ID_TEST_SEND));
    EXPECT_TRUE(SetCaption(bar, ID_TEST_SEND, LPSTR_TEXTCALLBACKW));
    EXPECT_EQ(L"", Caption(bar, ID_TEST_SEND));

    // A caption without an end stops at the bar's limit.
    std::wstring longText(1000, L'x');
    EXPECT_TRUE(SetCaption(bar, ID_TEST_SEND, longText.c_str()));
    // The room of 300 is larger than the text returned, so the cut to 255 was made when the
    // caption was set.
    EXPECT_EQ(std::wstring(255, L'x'), Caption(bar, ID_TEST_SEND, 0, 300));

    EXPECT_FALSE(SetCaption(bar, 9999, L"nobody"));
    EXPECT_FALSE(SetCaption(bar, 5, L"nobody", TBIF_BYINDEX));
    // A record four bytes short is refused by its size field, although the key exists.
    EXPECT_FALSE(SetCaption(bar, ID_TEST_SEND, L"short record", 0, sizeof(TBBUTTONINFOW) - 4));
    EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFOW, ID_TEST_SEND, 0));
}

TEST_F(SoftKeyBar, CommandKeysTellTheParent)
{
    HWND bar = MakeBar(IDM_TEST_COMMAND_AND_POPUP);
    ASSERT_NE(nullptr, bar);
    POINT left = KeyCentre(bar, 0);
    Click(bar, left, left);
    EXPECT_EQ((std::vector<std::string>{std::to_string(ID_TEST_SEND) + ",0,1"}), g_parent.commands);

    // Pressed on one key and released on the other: nothing.
    g_parent.commands.clear();
    // The press and the release must fall on the same key.
    Click(bar, left, KeyCentre(bar, 1));
    EXPECT_TRUE(g_parent.commands.empty());
    // The bar must let go of the mouse even when the press comes to nothing, or later clicks would
    // still go to it.
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(SoftKeyBar, DisabledKeysDoNothing)
{
    HWND bar = MakeBar(IDM_TEST_GRAYED);
    ASSERT_NE(nullptr, bar);
    TBBUTTON button = {};
    ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, 0, (LPARAM)&button));
    EXPECT_FALSE(button.fsState & TBSTATE_ENABLED);
    Click(bar, KeyCentre(bar, 0), KeyCentre(bar, 0));
    EXPECT_TRUE(g_parent.commands.empty());

    // Enabling works by command, and the same click as before now gets through.
    EXPECT_TRUE(SendMessageW(bar, TB_ENABLEBUTTON, ID_TEST_OFF, TRUE));
    Click(bar, KeyCentre(bar, 0), KeyCentre(bar, 0));
    EXPECT_EQ(1u, g_parent.commands.size());

    // Disabled by index through the state, as the main window does with both keys.
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_STATE | TBIF_BYINDEX;
    // A state without TBSTATE_ENABLED disables the key.
    info.fsState = 0;
    EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, 1, (LPARAM)&info));
    g_parent.commands.clear();
    Click(bar, KeyCentre(bar, 1), KeyCentre(bar, 1));
    EXPECT_TRUE(g_parent.commands.empty());
    EXPECT_FALSE(SendMessageW(bar, TB_ENABLEBUTTON, 9999, TRUE));
}

TEST_F(SoftKeyBar, PopupKeysOpenTheirMenus)
{
    HWND bar = MakeBar(IDM_TEST_COMMAND_AND_POPUP);
    ASSERT_NE(nullptr, bar);
    // Checks that the menu resource itself loads, so a missing one is not taken for a fault of the
    // bar. It belongs to no window, so the test destroys it.
    HMENU menu = LoadMenuW(TestModule(), MAKEINTRESOURCEW(IDM_TEST_COMMAND_AND_POPUP));
    ASSERT_NE(nullptr, menu);
    DestroyMenu(menu);

    // Opened and closed again: no command.
    Click(bar, KeyCentre(bar, 1), KeyCentre(bar, 1));
    Pump();
    ASSERT_EQ(1u, g_parent.popups.size());
    // The handle was noted while the menu was open, so the menu must still exist after it has
    // closed.
    EXPECT_EQ(ID_TEST_FIRST, (int)GetMenuItemID(g_parent.popups[0], 0));
    EXPECT_TRUE(g_parent.commands.empty());

    // Opened and the first item chosen with the keys.
    g_parent.answerInMenu = {{WM_KEYDOWN, VK_DOWN}, {WM_CHAR, L'\r'}};
    Click(bar, KeyCentre(bar, 1), KeyCentre(bar, 1));
    Pump();  // a menu posts its command
    EXPECT_EQ(2u, g_parent.popups.size());
    // Ends in 0 where a key's own command ends in 1, because a menu command carries no window.
    EXPECT_EQ((std::vector<std::string>{std::to_string(ID_TEST_FIRST) + ",0,0"}), g_parent.commands);
}

// The device's keys under the screen come as F1 and F2 to whatever has the focus: they press the
// bar's keys as a tap does, a disabled key or a held one's repeats doing nothing.
TEST_F(SoftKeyBar, TheDevicesKeysPressTheBarsKeys)
{
    HWND bar = MakeBar(IDM_TEST_COMMAND_AND_POPUP);
    ASSERT_NE(nullptr, bar);
    HWND field = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent, nullptr,
                                 TestModule(), nullptr);
    ASSERT_NE(nullptr, field);
    // The keys go to the focused edit field, not to the bar, as they do while a user is typing.
    SetFocus(field);
    Pump();
    g_parent.commands.clear();  // the field's own notices
    // Posted to the focused window and then pumped, so the key travels through the message queue.
    // The low bit is a repeat count of one.
    const auto press = [&](WPARAM key, LPARAM flags) {
        PostMessageW(GetFocus(), WM_KEYDOWN, key, flags | 1);
        Pump();
    };
    press(VK_F1, 0);
    EXPECT_EQ((std::vector<std::string>{std::to_string(ID_TEST_SEND) + ",0,1"}), g_parent.commands);
    // Bit 30 says that the key was already down, which marks a repeat.
    press(VK_F1, 1 << 30);  // held: the repeat
    EXPECT_EQ(1u, g_parent.commands.size());
    press(VK_F2, 0);
    EXPECT_EQ(1u, g_parent.popups.size()) << "the right key's menu";

    g_parent = ParentLog();
    // The old bar goes first, so that the keys can only mean the new one.
    DestroyWindow(bar);
    bar = MakeBar(IDM_TEST_GRAYED);
    ASSERT_NE(nullptr, bar);
    press(VK_F1, 0);
    EXPECT_TRUE(g_parent.commands.empty()) << "a disabled key";
    press(VK_F2, 0);
    // The right key of this bar is a plain command, so F2 sends it instead of opening a menu.
    EXPECT_EQ((std::vector<std::string>{std::to_string(ID_TEST_ON) + ",0,1"}), g_parent.commands);
}

// A window without a bar gets the keys as they are.
TEST_F(SoftKeyBar, AWindowWithoutABarGetsTheKeys)
{
    // A bar exists in the same thread, so the test shows that its keys are not taken from a window
    // outside its parent.
    HWND bar = MakeBar(IDM_TEST_COMMAND_AND_POPUP);
    ASSERT_NE(nullptr, bar);
    // Static, because a lambda used as a window procedure cannot capture; cleared in case the test
    // is run again in one process.
    static std::vector<WPARAM> keys;
    keys.clear();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_KEYDOWN) keys.push_back(wParam);
        return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = TestModule();
    windowClass.lpszClassName = L"ZelTestBarless";
    RegisterClassW(&windowClass);
    HWND other = CreateWindowExW(0, L"ZelTestBarless", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 TestModule(), nullptr);
    ASSERT_NE(nullptr, other);
    // Sent to the window by handle, so the result does not depend on which window has the focus.
    PostMessageW(other, WM_KEYDOWN, VK_F1, 1);
    PostMessageW(other, WM_KEYDOWN, VK_F2, 1);
    Pump();
    DestroyWindow(other);
    EXPECT_EQ((std::vector<WPARAM>{VK_F1, VK_F2}), keys);
    EXPECT_TRUE(g_parent.commands.empty());
}

TEST_F(SoftKeyBar, StaysAlongTheBottomAndOutOfTheParentsPainting)
{
    HWND bar = MakeBar(IDM_TEST_COMMAND_AND_POPUP);
    ASSERT_NE(nullptr, bar);
    g_parent.paintRed = true;
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // After everything has been painted once, the parent alone is painted again. If it painted
    // over its children, the bar would now be red.
    InvalidateRect(parent, nullptr, TRUE);
    UpdateWindow(parent);
    HDC dc = GetDC(parent);
    COLORREF above = GetPixel(dc, 5, 200);
    // At 96 dots per inch the bar covers y = 274 to 299, so this point lies on it and the one at
    // 200 lies above.
    COLORREF onBar = GetPixel(dc, 5, 295);
    ReleaseDC(parent, dc);
    EXPECT_EQ(RGB(255, 0, 0), above);
    EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), onBar);

    // The parent hears of its new size within this call, so the bar is checked without pumping.
    SetWindowPos(parent, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect;
    GetWindowRect(bar, &rect);
    MapWindowPoints(nullptr, parent, (POINT*)&rect, 2);
    EXPECT_EQ(320, rect.right);
    EXPECT_EQ(240, rect.bottom);

    // A bar destroyed before its parent leaves the parent working.
    DestroyWindow(bar);
    SetWindowPos(parent, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(parent);
    EXPECT_EQ(nullptr, GetWindow(parent, GW_CHILD));
}

// ---- Full-screen dialogs -----------------------------------------------------------------------

std::vector<std::string> g_dialogCommands;

// Notes the command and leaves the dialog open, so a test can look at the window afterwards and
// has to destroy it. FALSE hands other messages to the default handling.
INT_PTR CALLBACK RecordingDialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND) {
        g_dialogCommands.push_back(std::to_string(LOWORD(wParam)));
        return TRUE;
    }
    return FALSE;
}

// An in-memory template: no controls, no font.
struct DialogTemplate {
    // An array of DWORD has the alignment that a template needs. The 18 bytes of header, two empty
    // words and eight characters of title take 38 of its 128 bytes, and the zeros say that there
    // are no controls.
    DWORD words[32] = {};
    explicit DialogTemplate(DWORD style)
    {
        DLGTEMPLATE* header = (DLGTEMPLATE*)words;
        header->style = style;
        header->cx = 100;
        header->cy = 80;
        WORD* tail = (WORD*)(header + 1);
        *tail++ = 0;  // no menu
        *tail++ = 0;  // standard class
        const wchar_t title[] = L"Details";
        // The loop runs over the whole array, so the terminator is copied too.
        for (wchar_t c : title) *tail++ = c;
    }
    const DLGTEMPLATE* Get() const { return (const DLGTEMPLATE*)words; }
};

class ShellDialog : public SoftKeyBar {
protected:
    // The odd default for owner means the fixture's parent, which leaves null free to ask for a
    // dialog with no owner.
    HWND MakeDialog(DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, HWND owner = (HWND)-1)
    {
        g_dialogCommands.clear();
        // The template is needed only while the dialog is being made, so a local one will do.
        DialogTemplate dialogTemplate(style);
        return CreateDialogIndirectParamW(TestModule(), dialogTemplate.Get(), owner == (HWND)-1 ? parent : owner,
                                          RecordingDialogProc, 0);
    }
    // mask says which fields of the record count. With 0 the flags are passed but must be ignored.
    static BOOL Init(HWND dialog, DWORD flags, DWORD mask = SHIDIM_FLAGS)
    {
        SHINITDLGINFO info = {mask, dialog, flags};
        return SHInitDialog(&info);
    }
    // The client area in screen coordinates, so that windows with different origins can be
    // compared.
    static RECT ScreenClientOf(HWND window)
    {
        RECT rect;
        GetClientRect(window, &rect);
        MapWindowPoints(window, nullptr, (POINT*)&rect, 2);
        return rect;
    }
    // Presses the title-strip button (or where it would be) and releases it at the given offset.
    static LRESULT PressTitleButton(HWND dialog, int releaseOffset = 0)
    {
        RECT client = ScreenClientOf(dialog);
        int strip = ShellLayout::TitleStripHeight(ScreenDpi());
        RECT button = ShellLayout::TitleButtonRect(client.right - client.left, strip, ScreenDpi());
        // The strip lies just above the client area, so its top is client.top - strip. This holds
        // once Init has made the strip.
        POINT centre = {client.left + (button.left + button.right) / 2, client.top - strip + (button.top + button.bottom) / 2};
        LRESULT hit = SendMessageW(dialog, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y));
        // The press carries the answer of the hit test, as Windows does for a real click.
        SendMessageW(dialog, WM_NCLBUTTONDOWN, hit, MAKELPARAM(centre.x, centre.y));
        // The release moves to the left. An offset of 120 leaves the button, which is 56 wide at
        // 96 dots per inch and 112 at 192.
        POINT release = {centre.x - releaseOffset, centre.y};
        // The release is an ordinary mouse message in client coordinates, where the strip has a
        // negative y.
        ScreenToClient(dialog, &release);
        SendMessageW(dialog, WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
        return hit;
    }
};

TEST_F(ShellDialog, BadRequestsAreRefused)
{
    EXPECT_FALSE(SHInitDialog(nullptr));
    // A complete record whose handle is no window, so the handle is what gets it refused.
    SHINITDLGINFO info = {SHIDIM_FLAGS, (HWND)(LONG_PTR)0x7FFF1234, SHIDIF_DONEBUTTON};
    SetLastError(0);
    EXPECT_FALSE(SHInitDialog(&info));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(ShellDialog, FullScreenDialogFillsItsOwnerBelowATitleStrip)
{
    HWND dialog = MakeDialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(Init(dialog, SHIDIF_DONEBUTTON | SHIDIF_SIPDOWN | SHIDIF_SIZEDLGFULLSCREEN));
    RECT window, owner = ScreenClientOf(parent), client = ScreenClientOf(dialog);
    GetWindowRect(dialog, &window);
    // The window covers the owner's client area, and the strip is then cut from its top.
    EXPECT_TRUE(EqualRect(&owner, &window));
    EXPECT_EQ(ShellLayout::TitleStripHeight(ScreenDpi()), client.top - window.top);
    EXPECT_EQ(window.bottom, client.bottom);
    EXPECT_EQ(window.left, client.left);
    // WS_CAPTION is made of two bits, so both must be compared: one of them alone is only a
    // border.
    EXPECT_FALSE((GetWindowLongPtrW(dialog, GWL_STYLE) & WS_CAPTION) == WS_CAPTION);
    DestroyWindow(dialog);
}

// A full-screen dialog opened from another covers it exactly, title strip and all: one strip shows,
// not two, however deep the nesting goes.
TEST_F(ShellDialog, NestedFullScreenDialogsCoverTheirOwnerExactly)
{
    const DWORD flags = SHIDIF_DONEBUTTON | SHIDIF_SIPDOWN | SHIDIF_SIZEDLGFULLSCREEN;
    HWND first = MakeDialog();
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(Init(first, flags));
    HWND second = MakeDialog(WS_POPUP | WS_CAPTION | WS_SYSMENU, first);
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(Init(second, flags));
    HWND third = MakeDialog(WS_POPUP | WS_CAPTION | WS_SYSMENU, second);
    ASSERT_NE(nullptr, third);
    ASSERT_TRUE(Init(third, flags));
    RECT outer, middle, inner;
    GetWindowRect(first, &outer);
    GetWindowRect(second, &middle);
    GetWindowRect(third, &inner);
    // With a full-screen dialog as owner, the whole window is covered and not just its client
    // area. Otherwise each level would sit one strip lower, 26 pixels at 96 dots per inch.
    EXPECT_TRUE(EqualRect(&outer, &middle)) << middle.top - outer.top << " pixels down";
    EXPECT_TRUE(EqualRect(&outer, &inner)) << inner.top - outer.top << " pixels down";
    RECT client = ScreenClientOf(third);
    EXPECT_EQ(ShellLayout::TitleStripHeight(ScreenDpi()), client.top - inner.top);
    // Innermost first, because destroying an owner also destroys the dialogs it owns.
    DestroyWindow(third);
    DestroyWindow(second);
    DestroyWindow(first);
}

TEST_F(ShellDialog, TitleStripButtonSendsItsCommand)
{
    // Done sends command 1 and cancel sends 2. Released off the button, the press still hits it
    // but sends nothing; with no button, the same spot is plain border.
    struct Case {
        const char* name;
        DWORD flags;
        int releaseOffset;
        LRESULT hit;
        std::vector<std::string> commands;
    } cases[] = {
        {"done", SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN, 0, HTOBJECT, {"1"}},
        {"cancel", SHIDIF_CANCELBUTTON | SHIDIF_SIZEDLGFULLSCREEN, 0, HTOBJECT, {"2"}},
        {"released off the button", SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN, 120, HTOBJECT, {}},
        {"no button", SHIDIF_SIZEDLGFULLSCREEN, 0, HTBORDER, {}},
        {"flags not given", SHIDIF_DONEBUTTON, 0, HTBORDER, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND dialog = MakeDialog();
        ASSERT_NE(nullptr, dialog);
        // The row's name decides that the mask is 0, so renaming that row would change what it
        // tests.
        ASSERT_TRUE(Init(dialog, c.flags, std::string(c.name) == "flags not given" ? 0 : SHIDIM_FLAGS));
        EXPECT_EQ(c.hit, PressTitleButton(dialog, c.releaseOffset));
        EXPECT_EQ(c.commands, g_dialogCommands);
        EXPECT_EQ(nullptr, GetCapture());
        DestroyWindow(dialog);
    }
}

TEST_F(ShellDialog, WithoutFullScreenTheDialogKeepsItsPlace)
{
    HWND dialog = MakeDialog();
    ASSERT_NE(nullptr, dialog);
    RECT before;
    GetWindowRect(dialog, &before);
    RECT clientBefore = ScreenClientOf(dialog);
    ASSERT_TRUE(Init(dialog, SHIDIF_DONEBUTTON));
    RECT after;
    GetWindowRect(dialog, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    RECT clientAfter = ScreenClientOf(dialog);
    // The outer window stays as it was, so the strip is taken from the client area, whose top
    // moves down by the strip's height.
    EXPECT_EQ(clientBefore.top + ShellLayout::TitleStripHeight(ScreenDpi()), clientAfter.top);
    DestroyWindow(dialog);
}

TEST_F(ShellDialog, ChildAndOwnerlessDialogsFillTheirScreen)
{
    HWND child = MakeDialog(WS_CHILD | WS_VISIBLE);
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(Init(child, SHIDIF_SIZEDLGFULLSCREEN));
    RECT rect;
    GetWindowRect(child, &rect);
    // Turned into the parent's coordinates, where a child that fills it equals the client
    // rectangle.
    MapWindowPoints(nullptr, parent, (POINT*)&rect, 2);
    RECT parentClient;
    GetClientRect(parent, &parentClient);
    EXPECT_TRUE(EqualRect(&parentClient, &rect));
    DestroyWindow(child);

    HWND alone = MakeDialog(WS_POPUP | WS_CAPTION, nullptr);
    ASSERT_NE(nullptr, alone);
    ASSERT_TRUE(Init(alone, SHIDIF_SIZEDLGFULLSCREEN));
    RECT work, window;
    // With neither parent nor owner, the dialog fills the work area, which leaves out the taskbar.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(alone, &window);
    EXPECT_TRUE(EqualRect(&work, &window));
    DestroyWindow(alone);
}

TEST_F(ShellDialog, ScreenChangesRefitFullScreenDialogs)
{
    HWND dialog = MakeDialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(Init(dialog, SHIDIF_SIZEDLGFULLSCREEN));
    SHACTIVATEINFO info = {};
    info.size = sizeof(info);
    // The dialog is owned, not a child, so it keeps its old size of 240 by 300 until it is told to
    // fit.
    SetWindowPos(parent, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT owner = ScreenClientOf(parent), window;

    // Another setting leaves the dialog alone.
    EXPECT_TRUE(SHHandleWMSettingChange(dialog, SPI_SETDESKWALLPAPER, 0, &info));
    GetWindowRect(dialog, &window);
    EXPECT_FALSE(EqualRect(&owner, &window));
    const WPARAM codes[] = {SPI_SETSIPINFO, SETTINGCHANGE_RESET};
    for (WPARAM code : codes) {
        SCOPED_TRACE(code);
        // The width depends on the code, up to six pixels less than 300, so the parent is sized
        // anew before the dialog is asked to fit.
        SetWindowPos(parent, nullptr, 0, 0, 300 - (int)code % 7, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        owner = ScreenClientOf(parent);
        EXPECT_TRUE(SHHandleWMSettingChange(dialog, code, 0, &info));
        GetWindowRect(dialog, &window);
        EXPECT_TRUE(EqualRect(&owner, &window));
    }
    // A wrong size is refused even with a code that would refit the dialog.
    info.size = 12;
    EXPECT_FALSE(SHHandleWMSettingChange(dialog, SETTINGCHANGE_RESET, 0, &info));
    EXPECT_FALSE(SHHandleWMSettingChange(dialog, SETTINGCHANGE_RESET, 0, nullptr));
    DestroyWindow(dialog);
}

TEST_F(ShellDialog, ActivationRecordKeepsTheFocusedChild)
{
    HWND dialog = MakeDialog(WS_POPUP | WS_VISIBLE);
    ASSERT_NE(nullptr, dialog);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, dialog, nullptr, TestModule(),
                                nullptr);
    ASSERT_NE(nullptr, edit);
    SHACTIVATEINFO info = {};
    info.size = sizeof(info);
    EXPECT_TRUE(SHHandleWMActivate(dialog, WA_ACTIVE, 0, &info, 0));
    EXPECT_EQ(1u, info.active);
    SetFocus(edit);
    // On deactivation the focused child is stored in the record, so the focus can be given back
    // later.
    EXPECT_TRUE(SHHandleWMActivate(dialog, WA_INACTIVE, 0, &info, 0));
    EXPECT_EQ(0u, info.active);
    EXPECT_EQ(edit, info.lastFocus);

    // Focus outside the window is not taken for its own.
    SetFocus(parent);
    EXPECT_TRUE(SHHandleWMActivate(dialog, WA_INACTIVE, 0, &info, 0));
    // The stored child is kept, not replaced by null, when the focus is elsewhere.
    EXPECT_EQ(edit, info.lastFocus);

    info.size = 0;
    EXPECT_FALSE(SHHandleWMActivate(dialog, WA_ACTIVE, 0, &info, 0));
    EXPECT_FALSE(SHHandleWMActivate(dialog, WA_ACTIVE, 0, nullptr, 0));
    DestroyWindow(dialog);
}

// A press the shell sees held: the window hears of it at the press, in screen coordinates, and the
// answer says so; the presses before and after it are plain ones.
TEST_F(SoftKeyBar, AHeldPressBringsTheContextMenuOnce)
{
    // Moved off the origin so that client and screen coordinates differ: 30 + 5 = 35 and 40 + 7 =
    // 47.
    MoveWindow(parent, 30, 40, 240, 300, TRUE);
    SHRGINFO gesture = {sizeof gesture, parent, {5, 7}, SHRG_RETURNCMD | SHRG_LONGDELAY};
    // Without a request for a hold, a press is a plain one.
    EXPECT_EQ(SHRecognizeGesture(&gesture), 0u);
    HandheldHoldNextPress();
    // A bad record is no press: the hold waits for the next one.
    EXPECT_EQ(SHRecognizeGesture(nullptr), 0u);
    EXPECT_TRUE(g_parent.contextMenus.empty());
    EXPECT_EQ(SHRecognizeGesture(&gesture), GN_CONTEXTMENU);
    ASSERT_EQ(g_parent.contextMenus.size(), 1u);
    EXPECT_EQ(g_parent.contextMenus[0].x, 35);
    EXPECT_EQ(g_parent.contextMenus[0].y, 47);
    // The hold was spent on the press before, so this one is plain again and adds no context menu.
    EXPECT_EQ(SHRecognizeGesture(&gesture), 0u);
    EXPECT_EQ(g_parent.contextMenus.size(), 1u);
}

}  // namespace
