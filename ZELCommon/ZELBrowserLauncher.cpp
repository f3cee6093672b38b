#include "ZELCommon/ZELBrowserLauncher.h"

#include "Handheld/Shell.h"

namespace {

bool StartsWithScheme(const wchar_t* text, const wchar_t* scheme)
{
    for (; *scheme; ++text, ++scheme) {
        wchar_t c = *text;
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
        if (c != *scheme) return false;
    }
    return true;
}

}  // namespace

void CZELBrowserLauncher::Launch(const CZELString& address)
{
    const wchar_t* text = address.GetBuffer();
    if (!text) return;
    // What an account asks to open goes to the browser: a mail address would start the mail program
    // with whatever the link says (recipients, a body, files to attach), so only web pages open.
    while (*text == L' ' || *text == L'\t' || *text == L'\r' || *text == L'\n') ++text;
    if (!StartsWithScheme(text, L"http://") && !StartsWithScheme(text, L"https://")) return;
    ShellOpenAddress(address.GetBuffer());
}
