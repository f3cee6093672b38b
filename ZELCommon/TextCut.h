// TextCut: the one rule for keeping at most so many UTF-16 units of a text, for every module that
// bounds what a peer sends: the first maxUnits, one fewer where the cut would part the two halves of
// a character beyond the first 65,536 (an emoji). Header only.
#pragma once

#include "ZELCommon/ZELString.h"

#include <cstddef>

// How many of the length units at text a cut to maxUnits keeps.
inline size_t KeptUnits(const wchar_t* text, size_t length, size_t maxUnits)
{
    if (length <= maxUnits) return length;
    size_t kept = maxUnits;
    if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
    return kept;
}

// text cut to maxUnits; text itself (its record shared) when it fits.
inline CZELString CutToUnits(const CZELString& text, size_t maxUnits)
{
    const size_t length = size_t(text.GetLength());
    const size_t kept = KeptUnits(text.GetBuffer(), length, maxUnits);
    return kept == length ? text : CZELString(text.GetBuffer(), int(kept));
}

// The most of a peer's field (a mail's sender or subject) a notice bubble's line shows: a bubble
// holds a few lines, and megabytes would only slow its layout.
enum : size_t { MaxNoticeFieldUnits = 200 };

// text cut to maxUnits and then ending with an ellipsis; text itself when it fits.
inline CZELString CutMarked(const CZELString& text, size_t maxUnits)
{
    const CZELString kept = CutToUnits(text, maxUnits);
    return kept.GetLength() == text.GetLength() ? text : kept + L"\x2026";
}
