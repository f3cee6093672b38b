// DirectionControls: the one rule for showing a peer's name or a link. The controls that embed,
// override or isolate a writing direction (U+202A-U+202E, U+2066-U+2069) make a text show in an order
// other than its own: "\x202Emoc.live" reads as "evil.com". Where such a text is shown it is shown
// without them; what is stored and sent keeps them. Header only.
#pragma once

#include "ZELCommon/ZELString.h"

#include <cstddef>
#include <string>

inline bool IsDirectionControl(wchar_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

inline std::wstring WithoutDirectionControls(const wchar_t* text, size_t length)
{
    std::wstring shown;
    shown.reserve(length);
    for (size_t i = 0; i < length; ++i)
        if (!IsDirectionControl(text[i])) shown += text[i];
    return shown;
}

// text itself (its record shared) when it holds none.
inline CZELString WithoutDirectionControls(const CZELString& text)
{
    const wchar_t* units = text.GetBuffer();
    const size_t length = size_t(text.GetLength());
    size_t i = 0;
    while (i < length && !IsDirectionControl(units[i])) ++i;
    if (i == length) return text;
    const std::wstring shown = WithoutDirectionControls(units, length);
    return shown.empty() ? CZELString() : CZELString(shown.c_str(), int(shown.size()));
}
