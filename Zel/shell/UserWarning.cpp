#include "Zel/shell/UserWarning.h"

#include "ZELCommon/ZELWMUI_Gdi.h"

#include <algorithm>

namespace {

const wchar_t kCaption[] = L"ZEL PDA";

UserWarningInterceptor interceptor = nullptr;
void* interceptorContext = nullptr;

// The captions of the question box's buttons, written once the box stands (its thread's hook).
struct ButtonTexts {
    const CZELString* ok;
    const CZELString* cancel;
    HHOOK hook;
    HWND box;
};
thread_local ButtonTexts* askedButtons = nullptr;

// Posted to the box once its captions are written: it lays its buttons out after that.
const UINT kFitButtons = WM_APP + 1;
// The box's own window procedure, kept on the box while ours stands in front of it.
const wchar_t kBoxProcedure[] = L"ZelBoxProcedure";

RECT RectIn(HWND box, HWND control)
{
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The box leaves a caption only its frame on either side, and a longer one (another language's
// "Connect") then runs into it: both buttons widen alike to half the text's height each side, the
// box too when the pair no longer fits in it, the pair kept centred.
void FitButtons(HWND box)
{
    HWND ok = GetDlgItem(box, IDOK), cancel = GetDlgItem(box, IDCANCEL);
    if (!ok || !cancel) return;
    HDC dc = GetDC(box);
    int needed = 0;
    {
        UI::GdiSelection font(dc, HFONT(SendMessageW(ok, WM_GETFONT, 0, 0)));
        for (HWND button : {ok, cancel}) {
            wchar_t text[64] = L"";
            const int length = GetWindowTextW(button, text, 64);
            SIZE size = {};
            GetTextExtentPoint32W(dc, text, length, &size);
            needed = std::max(needed, int(size.cx + size.cy));
        }
    }
    ReleaseDC(box, dc);
    const RECT okRect = RectIn(box, ok), cancelRect = RectIn(box, cancel);
    if (needed <= okRect.right - okRect.left) return;
    const int gap = std::max(0, int(cancelRect.left - okRect.right));
    const int pair = 2 * needed + gap;
    RECT client = {};
    GetClientRect(box, &client);
    const int grow = pair + 2 * gap - client.right;
    if (grow > 0) {
        RECT frame = {};
        GetWindowRect(box, &frame);
        SetWindowPos(box, nullptr, frame.left - grow / 2, frame.top, frame.right - frame.left + grow,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(box, &client);
    }
    const int left = (client.right - pair) / 2;
    MoveWindow(ok, left, okRect.top, needed, okRect.bottom - okRect.top, TRUE);
    MoveWindow(cancel, left + needed + gap, cancelRect.top, needed, cancelRect.bottom - cancelRect.top, TRUE);
}

LRESULT CALLBACK FittingBox(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC procedure = reinterpret_cast<WNDPROC>(GetPropW(box, kBoxProcedure));
    if (message == kFitButtons) {
        FitButtons(box);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(box, GWLP_WNDPROC, LONG_PTR(procedure));
        RemovePropW(box, kBoxProcedure);
    }
    return CallWindowProcW(procedure, box, message, wParam, lParam);
}

LRESULT CALLBACK CaptionButtons(int code, WPARAM wParam, LPARAM lParam)
{
    ButtonTexts* texts = askedButtons;
    if (!texts) return 0;
    // The box is activated while it is being made, before it sizes its buttons for their captions.
    HWND box = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && !texts->box && GetDlgItem(box, IDCANCEL)) {
        if (!texts->ok->IsEmpty()) SetDlgItemTextW(box, IDOK, texts->ok->GetBuffer());
        if (!texts->cancel->IsEmpty()) SetDlgItemTextW(box, IDCANCEL, texts->cancel->GetBuffer());
        texts->box = box;
        SetPropW(box, kBoxProcedure, reinterpret_cast<HANDLE>(GetWindowLongPtrW(box, GWLP_WNDPROC)));
        SetWindowLongPtrW(box, GWLP_WNDPROC, LONG_PTR(FittingBox));
        PostMessageW(box, kFitButtons, 0, 0);
    }
    return CallNextHookEx(texts->hook, code, wParam, lParam);
}

}  // namespace

void ShowUserWarning(HWND owner, const CZELString& text)
{
    if (text.IsEmpty()) return;
    if (interceptor) {
        interceptor(text.GetBuffer(), interceptorContext);
        return;
    }
    MessageBoxW(owner, text.GetBuffer(), kCaption, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

bool AskUserToConfirm(HWND owner, const CZELString& text, const CZELString& okText, const CZELString& cancelText)
{
    if (text.IsEmpty()) return false;
    if (interceptor) {
        interceptor(text.GetBuffer(), interceptorContext);
        return false;
    }
    ButtonTexts texts = {&okText, &cancelText, SetWindowsHookExW(WH_CBT, CaptionButtons, nullptr, GetCurrentThreadId()),
                         nullptr};
    askedButtons = &texts;
    int answer = MessageBoxW(owner, text.GetBuffer(), kCaption, MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
    askedButtons = nullptr;
    if (texts.hook) UnhookWindowsHookEx(texts.hook);
    return answer == IDOK;
}

void SetUserWarningInterceptor(UserWarningInterceptor newInterceptor, void* context)
{
    interceptor = newInterceptor;
    interceptorContext = context;
}
