#include "Zel/shell/UserWarning.h"

#include "Handheld/FittedMessageBox.h"

namespace {

const wchar_t kCaption[] = L"ZEL PDA";

UserWarningInterceptor interceptor = nullptr;
void* interceptorContext = nullptr;

// The captions of the question box's buttons, written once the box stands (its thread's hook); the
// box is then fitted to its buttons' captions as to the screen.
struct ButtonTexts {
    const CZELString* ok;
    const CZELString* cancel;
    HHOOK hook;
    HWND box;
};
thread_local ButtonTexts* askedButtons = nullptr;

LRESULT CALLBACK CaptionButtons(int code, WPARAM wParam, LPARAM lParam)
{
    ButtonTexts* texts = askedButtons;
    if (!texts) return 0;
    // The box is activated while it is being made, before it is laid out for the screen.
    HWND box = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && !texts->box && GetDlgItem(box, IDCANCEL)) {
        if (!texts->ok->IsEmpty()) SetDlgItemTextW(box, IDOK, texts->ok->GetBuffer());
        if (!texts->cancel->IsEmpty()) SetDlgItemTextW(box, IDCANCEL, texts->cancel->GetBuffer());
        texts->box = box;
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
    FittedMessageBox(owner, text.GetBuffer(), kCaption, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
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
    int answer = FittedMessageBox(owner, text.GetBuffer(), kCaption, MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
    askedButtons = nullptr;
    if (texts.hook) UnhookWindowsHookEx(texts.hook);
    return answer == IDOK;
}

void SetUserWarningInterceptor(UserWarningInterceptor newInterceptor, void* context)
{
    interceptor = newInterceptor;
    interceptorContext = context;
}
