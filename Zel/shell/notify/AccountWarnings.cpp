#include "Zel/shell/notify/AccountWarnings.h"

#include "Zel/net/ConnectionErrorTexts.h"
#include "ZELCommon/StdText.h"

#include <algorithm>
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

// Whether said is new to the texts held (then held as the newest, the oldest dropped past the
// bound); one held already becomes the newest again.
bool Hold(std::deque<std::wstring>& held, const std::wstring& said)
{
    const auto found = std::find(held.begin(), held.end(), said);
    const bool isNew = found == held.end();
    if (!isNew) held.erase(found);
    held.push_back(said);
    if (held.size() > size_t(AccountWarnings::MaxHeld)) held.pop_front();
    return isNew;
}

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
    if (account != 0 && !connected.count(account) && !Hold(shown[account], Wide(text))) return CZELString();
    CZELString translated = Translate(text);
    if (accountName.IsEmpty()) return translated;
    return CZELString((Wide(accountName) + L": " + Wide(translated)).c_str());
}
