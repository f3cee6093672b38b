/*
 * A child window draws up to two keys taken from a menu and turns stylus presses, F1 and F2 into
 * commands or pop-up menus for its parent. Create builds a Bar record, fills its keys and passes
 * it to the new window, which keeps it in GWLP_USERDATA and frees it, with the menu, on
 * WM_NCDESTROY. BarProc finds the record again for each message and hands painting, toolbar
 * requests and activation to the helpers. A message hook shared by the thread's bars redirects the
 * hardware keys, and finds the bar through the parent's ShellFrame state.
 */
#include "Handheld/SoftKeyBar.h"

#include "Handheld/ShellDrawing.h"
#include "Handheld/ShellFrame.h"
#include "Handheld/ShellUiLayout.h"

#include <commctrl.h>
#include <windowsx.h>

#include <string>

namespace SoftKeyBar {

namespace {

const wchar_t kClassName[] = L"ZelSoftKeyBar";
// Captions longer than this are cut: a key shows a word or two.
const size_t kMaxCaption = 255;
// Set when WM_NCCREATE takes the bar record; from then on the window frees it.
thread_local bool t_recordAdopted = false;
// The device's two keys under the screen arrive as F1 and F2. A hook on each thread that has bars
// turns them into the press of the focused window's bar's key, in every message loop of the
// thread, modal dialogs' and menus' included; it goes with the thread's last bar.
const UINT kHardwareKeyPressed = WM_APP + 0x5F1;
thread_local HHOOK t_keyHook = nullptr;
thread_local int t_bars = 0;

// The popup handle belongs to the bar's menu and goes when that menu is destroyed. A command of 0
// marks a pop-up item without an identifier of its own.
struct Key {
    int command;
    BYTE state;  // TBSTATE_*
    HMENU popup;
    std::wstring caption;
};

// The window owns this record and the menu in it. The pressedInside field has a meaning only while
// pressed is not -1.
struct Bar {
    HWND window;
    HWND parent;
    HMENU menu;
    int count;
    Key keys[ShellLayout::kMaxSoftKeys];
    int pressed;  // key held down by the stylus, or -1
    bool pressedInside;
};

// Null before WM_NCCREATE has stored the record and after WM_NCDESTROY has cleared it.
Bar* FromWindow(HWND window)
{
    return (Bar*)GetWindowLongPtrW(window, GWLP_USERDATA);
}

std::wstring BoundedText(const wchar_t* text)
{
    // LPSTR_TEXTCALLBACKW is a marker value and not an address, so it must be caught before the
    // text is read.
    if (!text || text == LPSTR_TEXTCALLBACKW) return std::wstring();
    size_t length = 0;
    while (length < kMaxCaption && text[length]) ++length;
    return std::wstring(text, length);
}

// The keys are the menu's first top-level items that are not separators.
void LoadKeys(Bar& bar)
{
    // GetMenuItemCount gives -1 on failure, and the loop then makes no keys.
    int items = bar.menu ? GetMenuItemCount(bar.menu) : 0;
    for (int item = 0; item < items && bar.count < ShellLayout::kMaxSoftKeys; ++item) {
        wchar_t text[kMaxCaption + 1] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = kMaxCaption + 1;
        if (!GetMenuItemInfoW(bar.menu, item, TRUE, &info)) continue;
        // A skipped item uses up no key: an item, a separator and a second item give keys 0 and 1.
        if (info.fType & MFT_SEPARATOR) continue;
        Key& key = bar.keys[bar.count++];
        // A plain menu template gives a pop-up item no identifier of its own (its "identifier" is
        // the sub-menu's handle); an extended template may give it one.
        key.popup = info.hSubMenu;
        // Item identifiers are 32 bits wide, so the handle is cut to that width before it is
        // compared.
        key.command = (key.popup && info.wID == (UINT)(UINT_PTR)key.popup) ? 0 : (int)info.wID;
        // MFS_DISABLED has the same value as MFS_GRAYED, so a greyed item starts as a disabled
        // key.
        key.state = (info.fState & MFS_DISABLED) ? 0 : TBSTATE_ENABLED;
        key.caption = BoundedText(text);
    }
}

// Measured from the client area at each call, so a resized bar needs no stored geometry brought up
// to date.
RECT KeyRect(const Bar& bar, int index)
{
    RECT client = {};
    GetClientRect(bar.window, &client);
    return ShellLayout::SoftKeyRect(client.right, client.bottom, bar.count, index);
}

int KeyAt(const Bar& bar, LPARAM lParam)
{
    RECT client = {};
    GetClientRect(bar.window, &client);
    // The signed macros matter: during capture the stylus may be left of or above the bar, and -1
    // must not read as 65535.
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return ShellLayout::SoftKeyAt(client.right, client.bottom, bar.count, point);
}

// Index of the key named by a toolbar message: a command identifier, or an index with TBIF_BYINDEX.
int FindKey(const Bar& bar, WPARAM id, bool byIndex)
{
    // The comparison is unsigned, so a negative index passed as a WPARAM is refused as well.
    if (byIndex) return id < (WPARAM)bar.count ? (int)id : -1;
    // When two keys share a command, the first one is found; the second can then be reached only
    // by index.
    for (int index = 0; index < bar.count; ++index)
        if (bar.keys[index].command == (int)id) return index;
    return -1;
}

void Paint(Bar& bar)
{
    PAINTSTRUCT ps;
    HDC target = BeginPaint(bar.window, &ps);
    if (!target) return;
    RECT client = {};
    GetClientRect(bar.window, &client);
    {
        // The inner scope ends the buffer's life before EndPaint gives back the device context it
        // was made for.
        ShellDrawing::BufferedPaint buffer(target, client);
        HDC dc = buffer.Get();
        ShellDrawing::Fill(dc, client, COLOR_ACTIVECAPTION);
        RECT edge = {client.left, client.top, client.right, client.top + 1};
        ShellDrawing::Fill(dc, edge, COLOR_BTNSHADOW);
        for (int index = 0; index < bar.count; ++index) {
            const Key& key = bar.keys[index];
            RECT rect = KeyRect(bar, index);
            // A key held down but with the stylus slid off it is drawn as released, matching what
            // letting go there would do.
            bool down = bar.pressed == index && bar.pressedInside;
            if (down) ShellDrawing::Fill(dc, rect, COLOR_HIGHLIGHT);
            // Disabled is tested first, so a key disabled in mid-press shows grey text even on the
            // highlight.
            int colour = !(key.state & TBSTATE_ENABLED) ? COLOR_GRAYTEXT
                         : down                          ? COLOR_HIGHLIGHTTEXT
                                                         : COLOR_CAPTIONTEXT;
            ShellDrawing::Text(dc, rect, key.caption.c_str(), colour, DT_CENTER);
            if (index > 0) {
                // The divider covers the middle of the key's height: at 26 pixels the quarter is 6
                // and the line runs from 6 to 20. It is drawn after the key's fill, which would
                // otherwise hide it.
                int quarter = (rect.bottom - rect.top) / 4;
                RECT line = {rect.left, rect.top + quarter, rect.left + 1, rect.bottom - quarter};
                ShellDrawing::Fill(dc, line, COLOR_CAPTIONTEXT);
            }
        }
    }
    EndPaint(bar.window, &ps);
}

// A key with a sub-menu opens it above the key; any other is a command for the parent. The parent
// may destroy the bar while it handles either, so nothing of the bar is touched afterwards.
void Activate(Bar& bar, int index)
{
    const Key& key = bar.keys[index];
    HWND window = bar.window;
    HWND parent = bar.parent;
    if (key.popup) {
        RECT rect = KeyRect(bar, index);
        // TrackPopupMenuEx works in screen coordinates, so both corners are converted first.
        MapWindowPoints(window, nullptr, (POINT*)&rect, 2);
        // The menu's bottom edge sits on the key's top. The first key's menu lines up with its
        // left edge and the second's with its right, so each grows inward over the bar. Without
        // TPM_RETURNCMD, the choice reaches the parent as an ordinary WM_COMMAND.
        UINT flags = TPM_BOTTOMALIGN | TPM_LEFTBUTTON | (index == 0 ? TPM_LEFTALIGN : TPM_RIGHTALIGN);
        TrackPopupMenuEx(key.popup, flags, index == 0 ? rect.left : rect.right, rect.top, parent, nullptr);
    } else {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(key.command, BN_CLICKED), (LPARAM)window);
    }
}

LRESULT CALLBACK HardwareKeys(int code, WPARAM wParam, LPARAM lParam)
{
    MSG* message = reinterpret_cast<MSG*>(lParam);
    // Only a message being removed is changed. One that is merely peeked at stays in the queue and
    // passes here again when it is taken.
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_KEYDOWN &&
        (message->wParam == VK_F1 || message->wParam == VK_F2) && message->hwnd) {
        const ShellFrame::State* frame = ShellFrame::Find(GetAncestor(message->hwnd, GA_ROOT));
        // Without a bar on the root window, F1 and F2 go on unchanged to whatever else handles
        // them.
        if (frame && frame->bar) {
            // Handed to the bar as a message of its own, so the key acts where the loop dispatches
            // it and not inside this hook; a held key repeats nothing.
            const bool repeat = (message->lParam & (1 << 30)) != 0;
            // The order matters from here: the repeat bit was read before lParam is cleared, and
            // wParam is tested for the key before it becomes the index. F1 gives key 0 and F2 key
            // 1.
            message->hwnd = frame->bar;
            message->message = repeat ? WM_NULL : kHardwareKeyPressed;
            message->wParam = message->wParam == VK_F1 ? 0 : 1;
            message->lParam = 0;
        }
    }
    return CallNextHookEx(t_keyHook, code, wParam, lParam);
}

LRESULT GetButton(const Bar& bar, WPARAM index, TBBUTTON* button)
{
    // The index is unsigned, so this one comparison also rejects negative values.
    if (!button || index >= (WPARAM)bar.count) return FALSE;
    const Key& key = bar.keys[index];
    *button = TBBUTTON();
    button->iBitmap = I_IMAGENONE;
    button->idCommand = key.command;
    button->fsState = key.state;
    button->fsStyle = BTNS_BUTTON | BTNS_SHOWTEXT;
    // No string is offered here; a caller reads the caption through TB_GETBUTTONINFO with
    // TBIF_TEXT.
    button->iString = -1;
    return TRUE;
}

LRESULT GetButtonInfo(const Bar& bar, WPARAM id, TBBUTTONINFOW* info)
{
    // Failure is -1 and not FALSE, because 0 is the valid index of the first key.
    if (!info || info->cbSize < sizeof(TBBUTTONINFOW)) return -1;
    int index = FindKey(bar, id, (info->dwMask & TBIF_BYINDEX) != 0);
    if (index < 0) return -1;
    const Key& key = bar.keys[index];
    if (info->dwMask & TBIF_COMMAND) info->idCommand = key.command;
    if (info->dwMask & TBIF_STATE) info->fsState = key.state;
    if (info->dwMask & TBIF_STYLE) info->fsStyle = BTNS_BUTTON | BTNS_SHOWTEXT;
    if (info->dwMask & TBIF_IMAGE) info->iImage = I_IMAGENONE;
    if (info->dwMask & TBIF_LPARAM) info->lParam = 0;
    if (info->dwMask & TBIF_SIZE) {
        RECT rect = KeyRect(bar, index);
        info->cx = (WORD)(rect.right - rect.left);
    }
    if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
        // cchText counts the terminator, so one place is set aside: a size of 5 takes 4 characters
        // of a longer caption. The string's copy writes no terminator, hence the explicit one
        // below.
        size_t room = (size_t)info->cchText - 1;
        size_t length = key.caption.size() < room ? key.caption.size() : room;
        key.caption.copy(info->pszText, length);
        info->pszText[length] = L'\0';
    }
    return index;
}

LRESULT SetButtonInfo(Bar& bar, WPARAM id, const TBBUTTONINFOW* info)
{
    if (!info || info->cbSize < sizeof(TBBUTTONINFOW)) return FALSE;
    int index = FindKey(bar, id, (info->dwMask & TBIF_BYINDEX) != 0);
    if (index < 0) return FALSE;
    Key& key = bar.keys[index];
    // Null text or the callback marker leaves the key with an empty caption.
    if (info->dwMask & TBIF_TEXT) key.caption = BoundedText(info->pszText);
    // The whole state byte is replaced, so a caller that leaves out TBSTATE_ENABLED disables the
    // key.
    if (info->dwMask & TBIF_STATE) key.state = info->fsState;
    InvalidateRect(bar.window, nullptr, FALSE);
    return TRUE;
}

// A press runs from WM_LBUTTONDOWN, which records the key and takes capture, through moves that
// track whether the stylus is still on it, to WM_LBUTTONUP, which activates it. Losing capture
// abandons the press. Messages without a record go to the default procedure.
LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        Bar* bar = (Bar*)((CREATESTRUCTW*)lParam)->lpCreateParams;
        bar->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)bar);
        // Create reads this if the window fails to appear, to know whether the record is still its
        // own to free.
        t_recordAdopted = true;
        // The thread's first bar installs the hook and later bars only raise the count, so one key
        // press is not handled twice.
        if (t_bars++ == 0) t_keyHook = SetWindowsHookExW(WH_GETMESSAGE, HardwareKeys, nullptr, GetCurrentThreadId());
    }
    Bar* bar = FromWindow(window);
    if (!bar) return DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
    case WM_PAINT:
        Paint(*bar);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only flicker.
        return 1;
    case WM_LBUTTONDOWN: {
        int index = KeyAt(*bar, lParam);
        if (index >= 0 && (bar->keys[index].state & TBSTATE_ENABLED)) {
            bar->pressed = index;
            bar->pressedInside = true;
            // Capture keeps the moves and the release coming here when the stylus leaves the bar.
            SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (bar->pressed >= 0) {
            bool inside = KeyAt(*bar, lParam) == bar->pressed;
            // Repainted only when the stylus crosses the key's edge, not at each move.
            if (inside != bar->pressedInside) {
                bar->pressedInside = inside;
                InvalidateRect(window, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (bar->pressed >= 0) {
            int index = bar->pressed;
            bool hit = KeyAt(*bar, lParam) == index;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler
            // then finds no press to abandon.
            bar->pressed = -1;
            ReleaseCapture();
            InvalidateRect(window, nullptr, FALSE);
            // The state is tested again because the program may have disabled the key during the
            // press. Activate comes last, as the record may be gone when it returns.
            if (hit && (bar->keys[index].state & TBSTATE_ENABLED)) Activate(*bar, index);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (bar->pressed >= 0) {
            bar->pressed = -1;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case kHardwareKeyPressed:
        // F2 on a bar with one key does nothing, and a hardware key is ignored while the stylus
        // holds a key down.
        if (wParam < (WPARAM)bar->count && bar->pressed < 0 && (bar->keys[wParam].state & TBSTATE_ENABLED))
            Activate(*bar, (int)wParam);
        return 0;
    case TB_BUTTONCOUNT:
        return bar->count;
    case TB_GETBUTTON:
        return GetButton(*bar, wParam, (TBBUTTON*)lParam);
    case TB_GETBUTTONINFOW:
        return GetButtonInfo(*bar, wParam, (TBBUTTONINFOW*)lParam);
    case TB_SETBUTTONINFOW:
        return SetButtonInfo(*bar, wParam, (const TBBUTTONINFOW*)lParam);
    case TB_ENABLEBUTTON: {
        // The key is looked up by command only, since this message has no way to ask for an index.
        int index = FindKey(*bar, wParam, false);
        if (index < 0) return FALSE;
        BYTE& state = bar->keys[index].state;
        state = LOWORD(lParam) ? (state | TBSTATE_ENABLED) : (state & ~TBSTATE_ENABLED);
        InvalidateRect(window, nullptr, FALSE);
        return TRUE;
    }
    case WM_NCDESTROY: {
        if (ShellFrame::State* frame = ShellFrame::Find(bar->parent))
            if (frame->bar == window) frame->bar = nullptr;
        // Cleared before the record is deleted, so that a later message cannot reach freed memory.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // This destroys the sub-menus too, and with them the keys' popup handles.
        if (bar->menu) DestroyMenu(bar->menu);
        delete bar;
        if (--t_bars == 0 && t_keyHook) {
            UnhookWindowsHookEx(t_keyHook);
            t_keyHook = nullptr;
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterBarClass()
{
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = BarProc;
    windowClass.hInstance = ShellDrawing::LayerModule();
    windowClass.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    // A class that already exists under this name is accepted. Another failure is not remembered,
    // so the next Create tries again.
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    registered = true;
    return true;
}

}  // namespace

// Takes ownership of the menu, whether or not a window results. The keys are loaded before the
// window exists, so they are ready for its first messages.
HWND Create(HWND parent, HMENU menu)
{
    if (!RegisterBarClass()) {
        DestroyMenu(menu);
        return nullptr;
    }
    Bar* bar = new Bar();
    bar->parent = parent;
    bar->menu = menu;
    // The record starts zeroed, and 0 would mean that the first key is held down.
    bar->pressed = -1;
    LoadKeys(*bar);

    RECT client = {};
    GetClientRect(parent, &client);
    int height = ShellLayout::SoftKeyBarHeight(ShellDrawing::ScreenDpi());
    // An earlier bar on this thread leaves the flag set, so it is reset for each creation.
    t_recordAdopted = false;
    HWND window = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                                  client.bottom - height, client.right, height, parent, nullptr,
                                  ShellDrawing::LayerModule(), bar);
    // If creation failed after WM_NCCREATE, the window's own WM_NCDESTROY has already freed the
    // record and the menu. They are freed here only when the window never took them.
    if (!window && !t_recordAdopted) {
        if (bar->menu) DestroyMenu(bar->menu);
        delete bar;
    }
    return window;
}

}  // namespace SoftKeyBar
