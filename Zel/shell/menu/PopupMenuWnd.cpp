/*
 * Shows a menu level as a popup window and holds the caller in a nested message loop until that
 * level ends. RunLevel measures and lays out the level, creates the window and pumps messages;
 * MenuWndProc passes input to handlers that work on the level's PopupMenuRun. A handler ends the
 * level by setting chosen and calling Close, which nulls run.window, the loop's condition.
 * OpenSubMenu calls RunLevel again from inside a handler, so levels nest on the stack and a choice
 * travels back through them one by one.
 */
#include "Zel/shell/menu/PopupMenuWnd.h"

#include "Zel/shell/app/Application.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Zel/shell/skin/VerticalGradient.h"
#include "Handheld/ShellUi.h"
#include "ZELCommon/ZELWMUI_Gdi.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

const wchar_t kClassName[] = L"ZELMENUWNDCLASS";
// Key-ups and taps closer than this to the window's birth or the press belong to the key or tap
// that opened it.
const DWORD kTapMs = 500;
const int kSubMenuPicture = 19;

PopupMenuRunner g_runner;
void* g_runnerContext;
// -1 means not set: WideRows then follows the program's settings. SetPopupMenuWide stores 0 or 1,
// which outranks the settings from then on.
int g_wide = -1;

// The state of one open level. RunLevel owns it and the window's user data points to it, so it
// outlives the window and can still be read after a handler has destroyed that window.
struct PopupMenuRun {
    CPopupMenuLevel level;
    MenuMetrics metrics;
    // Null once the level has ended: the message loop stops on it, and MenuWndProc leaves the run
    // alone.
    HWND window = nullptr;
    HWND owner = nullptr;
    bool fullScreen = false;
    bool subMenu = false;
    // Can be negative after a press that hits no item; Paint then matches no row with it.
    int selected = 0;
    // Added to an item's x when painting and placing sub-menus, so a larger value moves the items
    // to the right.
    int scroll = 0;
    DWORD pressTick = 0;
    // -1 here and in lastX together means that no press is under way on this level.
    int pressX = -1;
    int lastX = -1;
    PopupMenuResult chosen = NothingChosen;
    DWORD created = 0;
    // A key whose press chooses or opens a level, held down on this level: it acts when released,
    // so its character and its release never reach what the choice opens.
    int armedKey = 0;
};

PopupMenuResult RunLevel(const CPopupMenu& menu, const RECT& bounds, const POINT& anchor, int alignment, HWND owner,
                         bool fullScreen, bool subMenu);

bool WideRows()
{
    if (g_wide >= 0) return g_wide != 0;
    return TheApplication ? TheApplication->Settings().wideMenu : true;
}

// Used both for measuring in RunLevel and for drawing in Paint, so the laid-out widths fit the
// drawn text. The caller owns the font.
HFONT MenuFont(const MenuMetrics& metrics)
{
    LOGFONTW font = {};
    font.lfHeight = metrics.FontHeight();
    font.lfWeight = FW_BOLD;
    lstrcpyW(font.lfFaceName, L"MS Sans Serif");
    return CreateFontIndirectW(&font);
}

// Measures with the font selected into dc at the time, so the menu font has to be selected first.
int TextWidth(HDC dc, const CZELString& text)
{
    SIZE size = {};
    if (text.IsEmpty()) return 0;
    GetTextExtentExPointW(dc, text.GetBuffer(), text.GetLength(), 0, nullptr, nullptr, &size);
    return size.cx;
}

// The window member is cleared before DestroyWindow because that call sends messages straight back
// into MenuWndProc, which must no longer treat them as input for a live level. A second call finds
// null and destroys nothing.
void Close(PopupMenuRun& run)
{
    ReleaseCapture();
    HWND window = run.window;
    run.window = nullptr;
    if (window) DestroyWindow(window);
}

void Cancel(PopupMenuRun& run)
{
    run.chosen = NothingChosen;
    Close(run);
}

// The index must be that of an item. The callback is only recorded here; running it is left to
// whoever called ShowPopupMenu.
void Choose(PopupMenuRun& run, int index)
{
    const MenuLevelItem& item = run.level.items[size_t(index)];
    run.chosen = PopupMenuResult{item.callback, item.id, item.data};
    Close(run);
}

SIZE ClientSize(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

void KeepSelectionInView(PopupMenuRun& run)
{
    run.scroll = ScrollToSelection(run.level, run.metrics, ClientSize(run.window).cx, run.selected, run.scroll);
}

// Does nothing for a level that fits its width; otherwise the clamp stops the drag at the ends of
// the items.
void ScrollBy(PopupMenuRun& run, int dx)
{
    int width = ClientSize(run.window).cx;
    if (!run.level.Scrolls(width)) return;
    run.scroll = ClampMenuScroll(run.level, width, run.scroll + dx);
}

// Runs the sub-menu's whole loop before returning, while this level's own loop waits further down
// the stack.
void OpenSubMenu(PopupMenuRun& run, int index)
{
    const MenuLevelItem& item = run.level.items[size_t(index)];
    if (!item.subMenu) return;
    // Scrolling comes before the anchor is computed, since the anchor uses run.scroll; the forced
    // repaint then shows the item where the sub-menu will attach.
    KeepSelectionInView(run);
    InvalidateRect(run.window, nullptr, FALSE);
    UpdateWindow(run.window);
    RECT window = {};
    GetWindowRect(run.window, &window);
    POINT anchor = {window.left + item.x + run.scroll, window.top + item.y};
    const int w = run.level.itemSize.cx;
    // The sub-menu goes to the side with more room, the right on a tie. With bounds 0 to 240 and
    // items 100 wide, an item at 20 has 120 free on its right against 20 on its left and opens
    // rightwards from 120; one at 130 has 10 against 130 and opens leftwards from 130.
    bool toRight = run.level.bounds.right - (anchor.x + w) >= anchor.x - run.level.bounds.left;
    POINT point = toRight ? POINT{anchor.x + w, anchor.y} : anchor;
    ReleaseCapture();
    HWND self = run.window;
    PopupMenuResult result = RunLevel(*item.subMenu, run.level.bounds, point, toRight ? MenuAlignTopLeft
                                                                                   : MenuAlignTopRight,
                                      self, run.fullScreen, true);
    // This window may have been destroyed while the sub-menu's loop ran. The run itself is still
    // alive, as the RunLevel that owns it has not returned.
    if (!IsWindow(self) || run.window != self) return;
    // A choice made deeper closes this level too and is returned to the level below, until
    // ShowPopupMenu gives it to the caller.
    if (result.Chosen()) {
        run.chosen = result;
        Close(run);
        return;
    }
    // The sub-menu took focus and capture for itself. Without them back, keys and outside taps
    // would not reach this level again.
    SetFocus(self);
    SetCapture(self);
    InvalidateRect(self, nullptr, FALSE);
}

// A tap outside the level: nothing chosen; a sub-menu hands the tap on to the level below it.
void TapOutside(PopupMenuRun& run, POINT client)
{
    // The message is posted, not sent, so it is handled by the owner's loop after this level has
    // gone. The owner sees a release without a press, which closes it when the point is outside it
    // too and otherwise leaves it open.
    if (run.subMenu && run.owner) {
        POINT screen = client;
        ClientToScreen(run.window, &screen);
        POINT ownerPoint = screen;
        ScreenToClient(run.owner, &ownerPoint);
        PostMessageW(run.owner, WM_LBUTTONUP, 0, MAKELPARAM(ownerPoint.x, ownerPoint.y));
    }
    Cancel(run);
}

// Draws the whole client area off-screen and copies it over in one step, so no half-drawn menu is
// seen. Without the memory bitmap nothing is drawn.
void Paint(PopupMenuRun& run, HDC target)
{
    SIZE client = ClientSize(run.window);
    UI::MemoryBitmapDC memory(target, client.cx, client.cy);
    if (!memory.IsValid()) return;
    HDC dc = memory.Get();
    const MenuMetrics& m = run.metrics;
    const CPopupMenuLevel& level = run.level;
    const int p1x = m.P1x();

    FillVerticalGradient(dc, RECT{0, 0, client.cx, client.cy}, GetSchemeColor(24), GetSchemeColor(25));
    SetBkMode(dc, TRANSPARENT);

    // The object is declared before its selection, and so are the pens and brushes below:
    // destructors run in reverse order, so the selection ends before the object is deleted.
    UI::GdiObject<HFONT> font(MenuFont(m));
    UI::GdiSelection fontSelection(dc, font.Get());
    if (level.titled) {
        SetTextColor(dc, GetSchemeColor(27));
        // A title wider than the menu (the screen's width) ends in an ellipsis, its right margin kept.
        const int right = std::min(level.title.x + level.title.width, int(client.cx) - level.title.x);
        RECT box = {level.title.x, level.title.y, right, level.title.y + m.FontHeight()};
        DrawTextW(dc, level.title.text.GetBuffer(), level.title.text.GetLength(), &box,
                  DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_END_ELLIPSIS);
    }

    // False while a sub-menu is open on top, which turns this level's selected row into an
    // outline.
    const bool focused = GetFocus() == run.window;
    CSkinImageSet* images = GuiImages();
    const int wI = m.IconWidth(), hI = m.IconHeight();
    const int w = level.itemSize.cx, h = level.itemSize.cy;
    for (int i = 0; i < level.Count(); ++i) {
        const MenuLevelItem& item = level.items[size_t(i)];
        RECT box = {run.scroll + item.x, item.y, run.scroll + item.x + w, item.y + h};
        // Selection is tested before the check mark, so a checked item that is also selected is
        // drawn as selected.
        if (i == run.selected) {
            UI::GdiObject<HPEN> pen(CreatePen(PS_SOLID, p1x, GetSchemeColor(30)));
            UI::GdiObject<HBRUSH> fill(CreateSolidBrush(GetSchemeColor(30)));
            bool outline = !focused || (item.flags & MenuItemInactive);
            UI::GdiSelection penSelection(dc, pen.Get());
            UI::GdiSelection brushSelection(dc, outline ? GetStockObject(NULL_BRUSH) : fill.Get());
            RoundRect(dc, box.left, box.top, box.right, box.bottom, 3, 3);
        } else if (item.flags & MenuItemChecked) {
            UI::GdiObject<HPEN> pen(CreatePen(PS_SOLID, p1x, GetSchemeColor(31)));
            UI::GdiObject<HBRUSH> fill(CreateSolidBrush(GetSchemeColor(31)));
            UI::GdiSelection penSelection(dc, pen.Get());
            UI::GdiSelection brushSelection(dc, fill.Get());
            RoundRect(dc, box.left, box.top, box.right, box.bottom, 3, 3);
        }
        int x = box.left + p1x;
        if (!level.noIcons) {
            // A square cell with neither text nor arrow has its icon in the middle: a cell from 40
            // to 72 with a 16 wide icon puts it at (40 + 72 - 16) / 2 = 48.
            bool centred = w == h && item.text.IsEmpty() && !(item.flags & MenuItemHasSubMenu);
            if (centred) x = (box.left + box.right - wI) / 2;
            int y = (box.top + box.bottom - hI) / 2;
            // The item's icons are drawn on the same spot in list order, later ones over earlier
            // ones.
            if (images)
                for (int k = 0; k < item.icons.GetCount(); ++k)
                    images->DrawStretched(item.icons[k], dc, x, y, x + wI, y + hI, SkinDrawScaled, 255);
            x += MenuTextIndent(m, false);
        } else {
            x += MenuTextIndent(m, true);
        }
        if (!item.text.IsEmpty()) {
            COLORREF colour = GetSchemeColor(26);
            // The inactive colour wins over the selected one, so a disabled item still looks
            // disabled under the selection.
            if (item.flags & MenuItemInactive) colour = GetSchemeColor(28);
            else if (i == run.selected && focused) colour = GetSchemeColor(29);
            SetTextColor(dc, colour);
            // Clear of the frame and of the sub-menu's arrow (the gap's slack left for rounding in
            // the measure); what the bounds cut ends in an ellipsis.
            const int slack = m.ScaleX(2);
            RECT textBox = {x, box.top,
                            box.right - ((item.flags & MenuItemHasSubMenu) ? wI + slack : MenuTextGap(m) - slack),
                            box.bottom};
            DrawTextW(dc, item.text.GetBuffer(), item.text.GetLength(), &textBox,
                      DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
        if ((item.flags & MenuItemHasSubMenu) && images) {
            int y = (box.top + box.bottom - hI) / 2;
            images->DrawStretched(kSubMenuPicture, dc, box.right - wI, y, box.right, y + hI, SkinDrawScaled, 255);
        }
        if (item.flags & MenuItemLineBelow) {
            UI::GdiObject<HPEN> pen(CreatePen(PS_SOLID, p1x, GetSchemeColor(32)));
            UI::GdiSelection penSelection(dc, pen.Get());
            // Half a 96-dpi pixel, rounded: 96 dpi gives 144 / 192 = 0 and 192 dpi gives 240 / 192
            // = 1.
            int y = box.bottom + (m.dpiX + 48) / 192;
            MoveToEx(dc, box.left + m.ScaleX(15), y, nullptr);
            LineTo(dc, box.right - m.ScaleX(15), y);
        }
    }

    {
        // The frame comes last so that items scrolled past the edge do not cover it.
        UI::GdiObject<HPEN> pen(CreatePen(PS_SOLID, p1x, GetSchemeColor(23)));
        UI::GdiSelection penSelection(dc, pen.Get());
        UI::GdiSelection brushSelection(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 0, 0, client.cx, client.cy);
    }
    BitBlt(target, 0, 0, client.cx, client.cy, dc, 0, 0, SRCCOPY);
}

// Moves and closing act on the press, so a held key goes on moving the selection. Choosing or
// opening only arms the key, and OnKeyUp carries it out.
void OnKeyDown(PopupMenuRun& run, int key)
{
    MenuKeyResult result = MenuKey(run.level, run.selected, key);
    if (result.action == MenuKeyResult::Choose || result.action == MenuKeyResult::OpenSubMenu) {
        run.armedKey = key;
        return;
    }
    switch (result.action) {
    case MenuKeyResult::Close: Cancel(run); return;
    case MenuKeyResult::Nothing: return;
    default: break;
    case MenuKeyResult::Move:
        run.selected = result.selection;
        KeepSelectionInView(run);
        InvalidateRect(run.window, nullptr, FALSE);
        return;
    }
}

// The release of a key pressed on this level; a release whose press went elsewhere does nothing.
void OnKeyUp(PopupMenuRun& run, int key)
{
    // The unsigned subtraction holds when the tick counter wraps: created at 0xFFFFFF00 and
    // released at 0x200 gives 0x300, which is 768 ms and enough to close.
    if (key == VK_ESCAPE || key == VK_F1 || key == VK_F2) {
        if (GetTickCount() - run.created > kTapMs) Cancel(run);
        return;
    }
    if (key != run.armedKey) return;
    // Disarmed before acting, because OpenSubMenu runs a loop of its own and may come back to a
    // level that is still open.
    run.armedKey = 0;
    // The key is evaluated again because the selection may have moved since the press, by a drag
    // for instance.
    MenuKeyResult result = MenuKey(run.level, run.selected, key);
    if (result.action == MenuKeyResult::OpenSubMenu) OpenSubMenu(run, result.selection);
    else if (result.action == MenuKeyResult::Choose) Choose(run, result.selection);
}

// A press outside (-2) ends the level at once. Elsewhere it only selects and notes time and place;
// OnButtonUp decides whether it was a tap.
void OnButtonDown(PopupMenuRun& run, POINT point)
{
    int hit = MenuHitTest(run.level, ClientSize(run.window), point, run.scroll);
    if (hit == -2) {
        TapOutside(run, point);
        return;
    }
    run.selected = hit;
    InvalidateRect(run.window, nullptr, FALSE);
    run.pressTick = GetTickCount();
    run.pressX = run.lastX = point.x;
}

void OnMouseMove(PopupMenuRun& run, POINT point)
{
    // Moves without a press are ignored, so the pointer passing over the menu does not change the
    // selection.
    if (run.pressX == -1 && run.lastX == -1) return;
    int width = ClientSize(run.window).cx;
    // Scrolls by the distance since the last move, before the hit test, so the item found is the
    // one now under the point.
    if (run.level.Scrolls(width)) {
        ScrollBy(run, point.x - run.lastX);
        run.lastX = point.x;
    }
    int hit = MenuHitTest(run.level, ClientSize(run.window), point, run.scroll);
    // Off the items the last selection stays.
    if (hit >= 0) run.selected = hit;
    InvalidateRect(run.window, nullptr, FALSE);
}

void OnButtonUp(PopupMenuRun& run, POINT point)
{
    int hit = MenuHitTest(run.level, ClientSize(run.window), point, run.scroll);
    const bool pressed = run.pressX != -1 || run.lastX != -1;
    if (!pressed) {
        // A tap handed on by a sub-menu, or a release whose press was elsewhere: only outside counts.
        if (hit == -2) TapOutside(run, point);
        return;
    }
    // A tap is short and nearly still sideways; vertical movement is not looked at. Where
    // ScaleX(10) is 10, a press at x 50 released after 300 ms at x 55 is a tap, while the same
    // press released after 600 ms chooses nothing and counts as the end of a drag.
    bool tap = run.pressTick == 0 ||
               (GetTickCount() - run.pressTick < kTapMs && std::abs(point.x - run.pressX) < run.metrics.ScaleX(10));
    HWND self = run.window;
    if (tap && hit == -2) {
        TapOutside(run, point);
        return;
    }
    if (tap && hit >= 0) {
        run.selected = hit;
        const MenuLevelItem& item = run.level.items[size_t(hit)];
        if (item.flags & MenuItemHasSubMenu) {
            // The press is forgotten before the sub-menu's loop starts, so a tap it hands back
            // arrives here as a release without a press.
            run.pressTick = 0;
            run.pressX = run.lastX = -1;
            OpenSubMenu(run, hit);
            return;
        }
        // An inactive item takes the selection but leaves the menu open.
        if (!(item.flags & MenuItemInactive)) {
            // Painted at once, since Choose destroys the window and a pending paint would never
            // show the selected item.
            InvalidateRect(self, nullptr, FALSE);
            UpdateWindow(self);
            Choose(run, hit);
            return;
        }
    } else if (!tap) {
        ScrollBy(run, point.x - run.lastX);
    }
    run.pressTick = 0;
    run.pressX = run.lastX = -1;
    InvalidateRect(self, nullptr, FALSE);
}

LRESULT CALLBACK MenuWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The run is attached here, before CreateWindowExW returns, so activation and painting during
    // creation already find it. Messages that come earlier take the default path below.
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* run = static_cast<PopupMenuRun*>(create->lpCreateParams);
        run->window = window;
        run->created = GetTickCount();
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(run));
        return 0;
    }
    auto* run = reinterpret_cast<PopupMenuRun*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!run || run->window != window) return DefWindowProcW(window, message, wParam, lParam);
    // The casts to short keep the sign: with the capture held, a point left of or above the window
    // is negative, and 0xFFFB has to read as -5. Only the mouse messages use it.
    POINT point = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (message) {
    case WM_ACTIVATE:
        if (run->fullScreen)
            SHFullScreen(window, LOWORD(wParam) != WA_INACTIVE ? SHFS_HIDETASKBAR | SHFS_HIDESTARTICON
                                                               : SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        Paint(*run, dc);
        EndPaint(window, &paint);
        return 0;
    }
    // Paint fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN: OnKeyDown(*run, int(wParam)); return 0;
    case WM_KEYUP: OnKeyUp(*run, int(wParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(*run, point); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(*run, point); return 0;
    case WM_LBUTTONUP: OnButtonUp(*run, point); return 0;
    case WM_DESTROY:
        // Gone by any road (its owner destroyed, say): nothing more reaches the run.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        run->window = nullptr;
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Succeeds at once when the class is already there, as it is for each level after the first.
bool RegisterMenuClass(HINSTANCE instance)
{
    WNDCLASSW existing = {};
    if (GetClassInfoW(instance, kClassName, &existing)) return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = MenuWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0;
}

// Returns after the level has closed, with NothingChosen also for an empty menu or a window that
// could not be created. For a sub-menu the owner is the window of the level that opened it.
PopupMenuResult RunLevel(const CPopupMenu& menu, const RECT& bounds, const POINT& anchor, int alignment, HWND owner,
                         bool fullScreen, bool subMenu)
{
    if (menu.GetCount() == 0) return NothingChosen;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterMenuClass(instance)) return NothingChosen;

    std::unique_ptr<PopupMenuRun> run(new PopupMenuRun);
    run->metrics = MenuMetrics{g_HIDPI_LogPixelsX, g_HIDPI_LogPixelsY, WideRows()};
    run->owner = owner;
    run->fullScreen = fullScreen;
    run->subMenu = subMenu;
    {
        // Measured on the screen's DC because there is no window yet: its size comes out of this
        // layout.
        HDC screen = GetDC(nullptr);
        UI::GdiObject<HFONT> font(MenuFont(run->metrics));
        HGDIOBJ previous = SelectObject(screen, font.Get());
        MenuTextMeasure measure = [screen](const CZELString& text, bool) { return TextWidth(screen, text); };
        BuildMenuLevel(menu, run->metrics, measure, bounds, anchor, alignment, run->level);
        // The font has to leave the DC before its owner deletes it at the end of the block.
        SelectObject(screen, previous);
        ReleaseDC(nullptr, screen);
    }
    if (run->level.Count() == 0) return NothingChosen;

    const RECT& place = run->level.window;
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | WS_VISIBLE, place.left, place.top,
                                  place.right - place.left, place.bottom - place.top, owner, nullptr, instance,
                                  run.get());
    if (!window) return NothingChosen;
    SetFocus(window);
    // The capture brings in mouse input from beyond the window's edge as well, which is how a tap
    // outside is noticed.
    SetCapture(window);
    MSG message;
    // Pumps the messages of the whole thread, so the program's other windows and timers go on
    // working while a menu is open.
    while (run->window && IsWindow(window)) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got != 1) {
            // The quit request is the program's: the loop below us sees it again.
            if (got == 0) PostQuitMessage(int(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The window is still there when the loop was left by a quit request or a failed GetMessageW.
    if (run->window) Close(*run);
    return run->chosen;
}

}  // namespace

void SetPopupMenuRunner(PopupMenuRunner runner, void* context)
{
    g_runner = runner;
    g_runnerContext = context;
}

void SetPopupMenuWide(bool wide)
{
    g_wide = wide ? 1 : 0;
}

PopupMenuResult ShowPopupMenu(const CPopupMenu& menu, const RECT& area, const POINT& anchor, int alignment,
                              HWND owner, bool fullScreen)
{
    // A runner gets the area as the caller gave it, before it is fitted to the monitor, and is not
    // told the owner or the full-screen wish.
    if (g_runner) return g_runner(g_runnerContext, menu, area, anchor, alignment);
    // Its sub-menus take the same bounds: no level of it leaves the screen.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    RECT bounds = area;
    // If the monitor cannot be queried, the caller's area serves as the bounds unchanged.
    if (GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &monitor))
        bounds = MenuBounds(area, monitor.rcWork);
    return RunLevel(menu, bounds, anchor, alignment, owner, fullScreen, false);
}

PopupMenuResult ShowPopupMenuAtWindow(const CPopupMenu& menu, HWND window, bool fullScreen)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return ShowPopupMenu(menu, rect, POINT{rect.right, rect.bottom}, MenuAlignAboveRight, window, fullScreen);
}

PopupMenuResult ShowPopupMenuBelowWindow(const CPopupMenu& menu, HWND window, bool fullScreen)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return ShowPopupMenu(menu, rect, POINT{rect.left, rect.bottom}, MenuAlignAboveLeft, window, fullScreen);
}
