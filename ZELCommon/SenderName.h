// SenderName: the one rule for a sender's name as a network gives it (a number, an address, a JID)
// before a stranger is listed under it. Header only.
#pragma once

#include "ZELCommon/ControlCharacters.h"

#include <cstddef>

// Whether the length units at text could name a sender: 1 to maxUnits of them, none of them a
// control character (C0, DELETE or C1) or a blank. No network's names hold those, and a stranger is
// listed under his name as it came: a contact of an empty name, of a line break or of 60,000
// characters is made for nobody.
inline bool CouldNameSender(const wchar_t* text, size_t length, size_t maxUnits)
{
    if (!text || length < 1 || length > maxUnits) return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == L' ' || IsControlCharacter(text[i])) return false;
    }
    return true;
}
