/*
 * Cuts JIDs apart with two templates shared by the UTF-8 and UTF-16 overloads, and checks typed
 * addresses by stricter rules. The cutting functions accept whatever they are given.
 * ReadContactJid trims, cuts the resource, checks surrogates and lowers the case before GoodNode
 * and GoodDomain judge the two halves, and those helpers rely on that order.
 */
#include "Jabber/xml/Jid.h"

#include <cwchar>
#include <cwctype>

namespace {

template <typename Text> Text NodePart(const Text& jid)
{
    // An "@" in the resource does not make a node.
    size_t slash = jid.find(typename Text::value_type('/'));
    size_t at = jid.find(typename Text::value_type('@'));
    // A missing mark is npos, the largest size_t, so the smaller position wins without special
    // cases: "a/b@c" has its slash at 1 and its "@" at 3 and gives "a".
    return jid.substr(0, at < slash ? at : slash);
}

template <typename Text> Text Bare(const Text& jid)
{
    size_t slash = jid.find(typename Text::value_type('/'));
    return slash == Text::npos ? jid : jid.substr(0, slash);
}

}  // namespace

std::string JidNodePart(const std::string& jid) { return NodePart(jid); }
std::wstring JidNodePart(const std::wstring& jid) { return NodePart(jid); }
std::string StripResource(const std::string& jid) { return Bare(jid); }
std::wstring StripResource(const std::wstring& jid) { return Bare(jid); }

namespace {

const size_t kMaxPartBytes = 1023;  // RFC 7622: each part of a JID

// The UTF-8 length of text from its unit start on.
size_t Utf8Bytes(const std::wstring& text, size_t start = 0)
{
    size_t bytes = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // Each half of a surrogate pair counts 2, which makes the 4 bytes the pair takes in UTF-8.
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c <= 0xDFFF) ? 2 : 3;
    }
    return bytes;
}

bool IsBlankOrControl(wchar_t c)
{
    return c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xA0 || c == 0x3000 || c == 0xFEFF;
}

// Surrogates must come in pairs: a lone half is no character at all.
bool PairedSurrogates(const std::wstring& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // The loop steps over the second half of a good pair, so one met here has no first half
        // before it.
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

bool GoodNode(const std::wstring& node)
{
    if (node.empty() || Utf8Bytes(node) > kMaxPartBytes) return false;
    for (wchar_t c : node)
        if (IsBlankOrControl(c) || wcschr(L"\"&'/:<>@", c)) return false;
    return true;
}

bool GoodLabel(const std::wstring& label)
{
    // An empty label comes from a leading dot or from two dots in a row. The 63 counts UTF-16
    // units, not bytes.
    if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-') return false;
    for (wchar_t c : label) {
        // Capitals are refused here, so the caller must have lowered the text.
        const bool ascii = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-';
        if (!ascii && (c < 0x80 || IsBlankOrControl(c))) return false;
    }
    return true;
}

bool GoodIpLiteral(const std::wstring& domain)
{
    if (domain.size() < 4 || domain.back() != L']') return false;
    bool colon = false;
    for (size_t i = 1; i + 1 < domain.size(); ++i) {
        const wchar_t c = domain[i];
        colon = colon || c == L':';
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || c == L':' || c == L'.')) return false;
    }
    return colon;
}

bool GoodDomain(const std::wstring& domain)
{
    if (domain.empty() || Utf8Bytes(domain) > kMaxPartBytes) return false;
    if (domain.front() == L'[') return GoodIpLiteral(domain);
    size_t start = 0;
    for (;;) {
        const size_t dot = domain.find(L'.', start);
        // After a final dot the last label is empty and fails, which is why ReadContactJid removes
        // one such dot first.
        if (!GoodLabel(domain.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start))) return false;
        if (dot == std::wstring::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

bool ResourceFits(const std::string& jid)
{
    const size_t slash = jid.find('/');
    return slash == std::string::npos || jid.size() - slash - 1 <= kMaxPartBytes;
}

bool ResourceFits(const std::wstring& jid)
{
    const size_t slash = jid.find(L'/');
    return slash == std::wstring::npos || Utf8Bytes(jid, slash + 1) <= kMaxPartBytes;
}

bool ReadContactJid(const std::wstring& typed, std::wstring& bare)
{
    size_t first = 0, last = typed.size();
    while (first < last && (typed[first] == L' ' || typed[first] == L'\t')) ++first;
    while (last > first && (typed[last - 1] == L' ' || typed[last - 1] == L'\t')) --last;
    std::wstring jid = Bare(typed.substr(first, last - first));
    if (!PairedSurrogates(jid)) return false;
    // Lowering precedes the checks because the label and literal tests take just lower-case ASCII
    // letters, and the byte limits must hold for the form given back.
    for (wchar_t& c : jid) c = wchar_t(towlower(c));
    const size_t at = jid.find(L'@');
    // The first "@" splits the address; a second one lands in the domain, where GoodLabel refuses
    // it.
    if (at == std::wstring::npos) return false;
    const std::wstring node = jid.substr(0, at);
    std::wstring domain = jid.substr(at + 1);
    // A final dot names the same domain (RFC 7622, 3.2).
    if (!domain.empty() && domain.back() == L'.') domain.pop_back();
    if (!GoodNode(node) || !GoodDomain(domain)) return false;
    bare = node + L"@" + domain;
    return true;
}
