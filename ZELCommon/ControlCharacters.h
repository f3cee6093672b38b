// ControlCharacters: the C0 controls, DELETE and the C1 controls. No name or one-line text a peer
// gives holds them: a line break or an escape in one would reach a list row, a menu or a field shown
// on one line. Header only.
#pragma once

#include <cstddef>

inline bool IsControlCharacter(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Makes each control character of the count units at text a space: the text then stays on one line.
inline void BlankControlCharacters(wchar_t* text, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (IsControlCharacter(text[i])) text[i] = L' ';
}
