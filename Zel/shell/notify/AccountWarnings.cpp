#include "Zel/shell/notify/AccountWarnings.h"

#include "Zel/net/ConnectionErrorTexts.h"
#include "ZELCommon/StdText.h"

#include <cwchar>
#include <string>

namespace {

// The service's beginnings and the program's texts that say them, "%s" standing for the rest.
struct Translation {
    const wchar_t* english;
    int text;
};
const Translation kTranslations[] = {
    {ConnectionErrorTexts::kCantConnect, 282},      {ConnectionErrorTexts::kAddressTranslation, 283},
    {ConnectionErrorTexts::kSecureConnection, 285}, {ConnectionErrorTexts::kSecureSocket, 286},
    {ConnectionErrorTexts::kNetwork, 284},
};

}  // namespace

CZELString ReplacePlaceholder(const CZELString& text, const CZELString& value)
{
    std::wstring whole = Wide(text);
    size_t at = whole.find(L"%s");
    if (at != std::wstring::npos) whole.replace(at, 2, Wide(value));
    return CZELString(whole.c_str());
}

CZELString AccountWarnings::Translate(const CZELString& text) const
{
    const std::wstring whole = Wide(text);
    for (const Translation& t : kTranslations) {
        const size_t length = wcslen(t.english);
        if (whole.compare(0, length, t.english) != 0) continue;
        CZELString translated = texts(t.text);
        if (translated.IsEmpty()) return text;
        return ReplacePlaceholder(translated, CZELString(whole.substr(length).c_str()));
    }
    return text;
}

CZELString AccountWarnings::Take(unsigned account, const CZELString& accountName, const CZELString& text)
{
    if (text.IsEmpty()) return CZELString();
    const std::wstring said = Wide(text);
    if (account != 0 && !connected.count(account) && !shown[account].insert(said).second) return CZELString();
    CZELString translated = Translate(text);
    if (accountName.IsEmpty()) return translated;
    return CZELString((Wide(accountName) + L": " + Wide(translated)).c_str());
}
