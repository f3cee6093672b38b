#include "Dax/DaxDomains.h"

#include "ZELCommon/StdText.h"

#include <algorithm>
#include <string>

namespace DaxDomains {

namespace {

// Reserved example names stand in for the service's own domains.
const wchar_t* const kDomains[Count] = {L"@example.com", L"@example.net", L"@example.org", L"@list.example",
                                         L"@inbox.example"};

// Letters (any script), digits and hyphens, in two labels or more; no label empty or edged by a hyphen.
bool WellFormedDomain(const std::wstring& domain)
{
    if (domain.empty() || domain.size() > 253) return false;
    size_t labels = 0, start = 0;
    for (;;) {
        const size_t end = std::min(domain.find(L'.', start), domain.size());
        if (end == start || domain[start] == L'-' || domain[end - 1] == L'-') return false;
        for (size_t i = start; i < end; ++i) {
            const wchar_t c = domain[i];
            const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                            c == L'-' || c >= 0x80;
            if (!ok) return false;
        }
        ++labels;
        if (end == domain.size()) break;
        start = end + 1;
    }
    return labels >= 2;
}

// No blanks, controls, "@" or the characters an address quotes.
bool WellFormedUser(const std::wstring& user)
{
    if (user.empty() || user.size() > 64) return false;
    for (wchar_t c : user)
        if (c <= 0x20 || c == 0x7F || std::wstring(L"@\"(),:;<>[\\]").find(c) != std::wstring::npos) return false;
    return true;
}

// Two domains, each with or without its "@", in any letter case.
bool SameDomain(std::wstring a, std::wstring b)
{
    for (std::wstring* text : {&a, &b})
        if (!text->empty() && (*text)[0] == L'@') text->erase(0, 1);
    return SameIgnoringCase(a, b);
}

}  // namespace

CZELString Domain(int index)
{
    return index >= 0 && index < Count ? CZELString(kDomains[index]) : CZELString();
}

int Find(const CZELString& domain)
{
    std::wstring text = Trimmed(Wide(domain));
    if (text.empty()) return -1;
    if (text[0] != L'@') text = L"@" + text;
    CZELString lower(text.c_str());
    lower.ToLower();
    for (int i = 0; i < Count; ++i)
        if (lower == kDomains[i]) return i;
    return -1;
}

void Split(const CZELString& accountName, CZELString& user, CZELString& domain)
{
    user = CZELString();
    domain = CZELString();
    const int at = accountName.Find(0, CZELString(L"@"));
    if (at < 0) return;
    user = accountName.Substring(0, at);
    domain = accountName.Substring(at, accountName.GetLength() - at);
}

Verdict Compose(const CZELString& userText, const CZELString& domainText, CZELString& accountName)
{
    std::wstring user = Trimmed(Wide(userText)), domain = Trimmed(Wide(domainText));
    if (user.empty() && domain.empty()) return Verdict::KeepStored;
    // A whole address in the user field, the domain left empty or naming the address's own.
    const size_t at = user.find(L'@');
    if (at != std::wstring::npos) {
        const std::wstring typedDomain = user.substr(at);
        if (domain.empty()) domain = typedDomain;
        if (SameDomain(domain, typedDomain)) user.resize(at);
    }
    if (!WellFormedUser(user)) return Verdict::FixUser;
    if (!domain.empty() && domain[0] == L'@') domain.erase(0, 1);
    if (!WellFormedDomain(domain)) return Verdict::FixDomain;
    accountName = CZELString((user + L"@" + domain).c_str());
    return Verdict::Name;
}

}  // namespace DaxDomains
