#include "Zel/shell/UserWarning.h"

namespace {

const wchar_t kCaption[] = L"ZEL PDA";

UserWarningInterceptor interceptor = nullptr;
void* interceptorContext = nullptr;

// The captions of the question box's buttons, written once the box stands (its thread's hook).
struct ButtonTexts {
    const CZELString* ok;
    const CZELString* cancel;
    HHOOK hook;
};
thread_local ButtonTexts* askedButtons = nullptr;

LRESULT CALLBACK CaptionButtons(int code, WPARAM wParam, LPARAM lParam)
{
    ButtonTexts* texts = askedButtons;
    if (!texts) return 0;
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        if (!texts->ok->IsEmpty()) SetDlgItemTextW(box, IDOK, texts->ok->GetBuffer());
        if (!texts->cancel->IsEmpty()) SetDlgItemTextW(box, IDCANCEL, texts->cancel->GetBuffer());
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
    ButtonTexts texts = {&okText, &cancelText, SetWindowsHookExW(WH_CBT, CaptionButtons, nullptr, GetCurrentThreadId())};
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
