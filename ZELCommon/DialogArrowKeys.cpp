#include "ZELCommon/DialogArrowKeys.h"

#include "ZELCommon/WindowClass.h"

#include <commctrl.h>

namespace UI {

namespace {

// The arrows beside a number field that count with Up and Down, or null.
HWND NumberArrowsOf(HWND field)
{
    for (HWND sibling = GetWindow(GetParent(field), GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT))
        if (IsWindowOfClass(sibling, UPDOWN_CLASSW) && (GetWindowLongW(sibling, GWL_STYLE) & UDS_ARROWKEYS) &&
            HWND(SendMessageW(sibling, UDM_GETBUDDY, 0, 0)) == field)
            return sibling;
    return nullptr;
}

// A list whose focused row is its last (first) one, or which has none, does nothing with Down (Up).
bool IsListAtItsEnd(HWND list, bool back)
{
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    if (count <= 0) return true;
    const int focused = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    if (focused < 0) return false;
    return back ? focused == 0 : focused == count - 1;
}

// A closed drop-down list on its last (first) item, or with none, does nothing with Down (Up). With
// nothing chosen yet Down chooses the first item, and Up has nothing before it. An open one keeps
// the keys for its list.
bool IsDropDownAtItsEnd(HWND combo, bool back)
{
    if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return false;
    const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (count <= 0) return true;
    const int chosen = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    if (chosen < 0) return back;
    return back ? chosen == 0 : chosen == count - 1;
}

// A slider at its lowest (highest) position does nothing with Up (Down).
bool IsSliderAtItsEnd(HWND slider, bool back)
{
    const LRESULT position = SendMessageW(slider, TBM_GETPOS, 0, 0);
    return position == SendMessageW(slider, back ? TBM_GETRANGEMIN : TBM_GETRANGEMAX, 0, 0);
}

// A number at its upper (lower) bound does nothing with Up (Down); arrows that wrap always count.
bool IsNumberAtItsEnd(HWND arrows, bool back)
{
    if (GetWindowLongW(arrows, GWL_STYLE) & UDS_WRAP) return false;
    int lower = 0, upper = 0;
    SendMessageW(arrows, UDM_GETRANGE32, WPARAM(&lower), LPARAM(&upper));
    BOOL failed = FALSE;
    const int position = int(SendMessageW(arrows, UDM_GETPOS32, 0, LPARAM(&failed)));
    return position == (back ? upper : lower);
}

// An option button with no other working control of its group after (before) it: the dialog
// manager would wrap round to the group's first (last) button.
bool IsOptionAtItsGroupEnd(HWND option, bool back)
{
    if (back && (GetWindowLongW(option, GWL_STYLE) & WS_GROUP)) return true;
    for (HWND at = GetWindow(option, back ? GW_HWNDPREV : GW_HWNDNEXT); at;
         at = GetWindow(at, back ? GW_HWNDPREV : GW_HWNDNEXT)) {
        const LONG style = GetWindowLongW(at, GWL_STYLE);
        if (!back && (style & WS_GROUP)) return true;  // the next group starts
        if ((style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE) return false;
        if (back && (style & WS_GROUP)) return true;  // the group's first control, not working
    }
    return true;
}

// Whether the focused control has nothing more to do with the key's direction (see the header).
bool IsAtItsEnd(HWND control, UINT dlgCode, bool back)
{
    if (dlgCode & DLGC_RADIOBUTTON) return IsOptionAtItsGroupEnd(control, back);
    if (IsWindowOfClass(control, WC_LISTVIEWW)) return IsListAtItsEnd(control, back);
    if (IsWindowOfClass(control, WC_COMBOBOXW)) return IsDropDownAtItsEnd(control, back);
    if (IsWindowOfClass(control, TRACKBAR_CLASSW)) return IsSliderAtItsEnd(control, back);
    if (!IsWindowOfClass(control, WC_EDITW) || (GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE)) return false;
    // A drop-down list's field: Up and Down choose in its list.
    HWND parent = GetParent(control);
    if (IsWindowOfClass(parent, WC_COMBOBOXW)) return IsDropDownAtItsEnd(parent, back);
    if (HWND arrows = NumberArrowsOf(control)) return IsNumberAtItsEnd(arrows, back);
    return true;  // a one-line field of its own
}

// The dialog's own loop hands every message here before its dialog manager sees it.
LRESULT CALLBACK FilterArrows(int code, WPARAM wParam, LPARAM lParam)
{
    MSG* message = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && message && message->message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        HWND dialog = focus ? GetAncestor(focus, GA_ROOT) : nullptr;
        if (dialog && dialog != focus) {
            const UINT dlgCode = UINT(SendMessageW(focus, WM_GETDLGCODE, message->wParam, LPARAM(message)));
            const bool back = message->wParam == VK_UP || message->wParam == VK_LEFT;
            const DialogArrowMove move =
                DialogArrowKeyMove(message->wParam, dlgCode, IsAtItsEnd(focus, dlgCode, back));
            if (move != DialogArrowMove::None) {
                SendMessageW(dialog, WM_NEXTDLGCTL, move == DialogArrowMove::Previous, 0);
                return 1;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogArrowMove DialogArrowKeyMove(WPARAM key, UINT dlgCode, bool atEnd)
{
    const bool back = key == VK_UP || key == VK_LEFT;
    if (!back && key != VK_DOWN && key != VK_RIGHT) return DialogArrowMove::None;
    if (dlgCode & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return DialogArrowMove::None;
    // Within its group the dialog manager chooses the option; past the group's end the keys leave it.
    if (dlgCode & DLGC_RADIOBUTTON) {
        if (!atEnd) return DialogArrowMove::None;
    } else if (dlgCode & DLGC_WANTARROWS) {
        // Left and Right stay with the control: a field's caret, a list's or a slider's value.
        if (!atEnd || key == VK_LEFT || key == VK_RIGHT) return DialogArrowMove::None;
    }
    return back ? DialogArrowMove::Previous : DialogArrowMove::Next;
}

DialogArrowKeys::DialogArrowKeys()
    : hook(SetWindowsHookExW(WH_MSGFILTER, FilterArrows, nullptr, GetCurrentThreadId()))
{
}

DialogArrowKeys::~DialogArrowKeys()
{
    if (hook) UnhookWindowsHookEx(hook);
}

}  // namespace UI
