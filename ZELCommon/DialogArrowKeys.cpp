#include "ZELCommon/DialogArrowKeys.h"

#include <commctrl.h>

#include <cwchar>

namespace UI {

namespace {

bool IsOneLineEdit(HWND control)
{
    wchar_t name[16] = L"";
    GetClassNameW(control, name, 16);
    if (_wcsicmp(name, L"Edit") != 0 || (GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE)) return false;
    // A combo box's field: Up and Down choose in its list.
    HWND parent = GetParent(control);
    GetClassNameW(parent, name, 16);
    if (_wcsicmp(name, L"ComboBox") == 0) return false;
    // A number field with arrows beside it: Up and Down count.
    for (HWND sibling = GetWindow(parent, GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        wchar_t kind[32] = L"";
        GetClassNameW(sibling, kind, 32);
        if (_wcsicmp(kind, UPDOWN_CLASSW) == 0 && (GetWindowLongW(sibling, GWL_STYLE) & UDS_ARROWKEYS) &&
            HWND(SendMessageW(sibling, UDM_GETBUDDY, 0, 0)) == control)
            return false;
    }
    return true;
}

// A list whose focused row is its last (first) one, or which has none, does nothing with Down (Up).
bool IsListAtItsEnd(HWND control, bool back)
{
    wchar_t name[32] = L"";
    GetClassNameW(control, name, 32);
    if (_wcsicmp(name, WC_LISTVIEWW) != 0) return false;
    const int count = int(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
    if (count <= 0) return true;
    const int focused = int(SendMessageW(control, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    if (focused < 0) return false;
    return back ? focused == 0 : focused == count - 1;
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
            const bool back = message->wParam == VK_UP;
            const DialogArrowMove move =
                DialogArrowKeyMove(message->wParam, dlgCode, IsOneLineEdit(focus) || IsListAtItsEnd(focus, back));
            if (move != DialogArrowMove::None) {
                SendMessageW(dialog, WM_NEXTDLGCTL, move == DialogArrowMove::Previous, 0);
                return 1;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogArrowMove DialogArrowKeyMove(WPARAM key, UINT dlgCode, bool idleUpDown)
{
    const bool back = key == VK_UP || key == VK_LEFT;
    if (!back && key != VK_DOWN && key != VK_RIGHT) return DialogArrowMove::None;
    if (dlgCode & (DLGC_RADIOBUTTON | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return DialogArrowMove::None;
    if (dlgCode & DLGC_WANTARROWS) {
        // A field keeps Left and Right for its caret.
        if (!idleUpDown || key == VK_LEFT || key == VK_RIGHT) return DialogArrowMove::None;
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
