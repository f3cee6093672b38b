// StdText: the system's string type and the standard library's, back and forth, for the code that
// cuts and builds text as std::wstring (address readers, parsers, HTML builders). A CZELString is
// counted: a zero unit inside it is kept. Header only.
#pragma once

#include "ZELCommon/ZELString.h"

#include <string>

inline std::wstring Wide(const CZELString& text)
{
    return text.IsEmpty() ? std::wstring() : std::wstring(text.GetBuffer(), size_t(text.GetLength()));
}

inline CZELString FromWide(const std::wstring& text)
{
    return text.empty() ? CZELString() : CZELString(text.c_str(), int(text.size()));
}

// text without the blanks and tabs at either end.
inline std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Two texts equal when letter case is ignored, as CZELString compares.
inline bool SameIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return CZELString::CompareIgnoringCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}
