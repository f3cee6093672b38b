// ReplacementMarks: a text's zero units and halves of surrogate pairs as U+FFFD. The history keeps
// texts as UTF-8 up to their first zero, which keeps a half as that mark, and the bubble reads a text
// up to its first zero: marked once where a message comes in or goes out, the text the chat shows is
// the one they keep and show. Header only.
#pragma once

#include "ZELCommon/ZELString.h"

#include <windows.h>

#include <string>

inline void MarkUnkeptUnits(CZELString& text)
{
    const wchar_t* units = text.GetBuffer();
    if (!units) return;
    std::wstring marked(units, size_t(text.GetLength()));
    bool changed = false;
    for (size_t i = 0; i < marked.size(); ++i) {
        const wchar_t c = marked[i];
        if (IS_HIGH_SURROGATE(c) && i + 1 < marked.size() && IS_LOW_SURROGATE(marked[i + 1])) {
            ++i;
            continue;
        }
        if (c == L'\0' || IS_HIGH_SURROGATE(c) || IS_LOW_SURROGATE(c)) {
            marked[i] = L'\xFFFD';
            changed = true;
        }
    }
    if (changed) text = CZELString(marked.c_str(), int(marked.size()));
}
