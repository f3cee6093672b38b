// ReplacementMarks: a text's zero units and halves of surrogate pairs as U+FFFD. The history keeps
// texts as UTF-8 up to their first zero, which keeps a half as that mark, and the bubble reads a text
// up to its first zero: marked once where a message comes in or goes out, the text the chat shows is
// the one they keep and show. Header only.
#pragma once

#include "ZELCommon/ZELString.h"

#include <windows.h>

#include <string>

// The index of the first unit at or after i that is a zero or half of no pair, or length.
inline int NextUnkeptUnit(const wchar_t* units, int length, int i)
{
    for (; i < length; ++i) {
        const wchar_t c = units[i];
        if (IS_HIGH_SURROGATE(c) && i + 1 < length && IS_LOW_SURROGATE(units[i + 1])) {
            ++i;
            continue;
        }
        if (c == L'\0' || IS_HIGH_SURROGATE(c) || IS_LOW_SURROGATE(c)) return i;
    }
    return length;
}

// Most texts have nothing to mark: they cost one scan, and keep their record.
inline void MarkUnkeptUnits(CZELString& text)
{
    const wchar_t* units = text.GetBuffer();
    const int length = text.GetLength();
    int i = NextUnkeptUnit(units, length, 0);
    if (i == length) return;
    std::wstring marked(units, size_t(length));
    for (; i < length; i = NextUnkeptUnit(units, length, i + 1)) marked[size_t(i)] = L'\xFFFD';
    text = CZELString(marked.c_str(), length);
}
