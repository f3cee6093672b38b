// A font description read back from the settings file is taken only with sizes a font dialog could
// have stored. A damaged height or width of millions of pixels (or the most negative number, which
// has no magnitude) would have every window scale it past overflow and the system draw glyphs that
// size, so such a font gives way to the default. Header only.
#pragma once

#include <windows.h>

// Larger than any size the font dialogs offer, at any scale the screens use.
const LONG MaxStoredFontPixels = 200;

inline bool IsStoredFontUsable(const LOGFONTW& font)
{
    auto fits = [](LONG size) { return size >= -MaxStoredFontPixels && size <= MaxStoredFontPixels; };
    return fits(font.lfHeight) && fits(font.lfWidth) && font.lfWeight >= 0 && font.lfWeight <= 1000;
}
