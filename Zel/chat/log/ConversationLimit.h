// ConversationLimit: how much of a conversation the program holds for showing (a chat tab's log, the
// messages that wait for their tab). The history file keeps every message; what is held for the
// screen keeps the newest, so a sender who writes without end cannot grow memory, or the work of
// opening his tab, without end. Header only.
#pragma once

#include <cstddef>

// A conversation shows at most this many entries, holding at most this many units of text between
// them (nine messages of the longest kind, with their names and times); the newest always stays.
enum : int { MaxShownEntries = 500, MaxShownUnits = 600 * 1024 };

// How many of count items, the newest last, are kept: read from the newest back until maxEntries
// are taken or the next would pass maxUnits. unitsAt(i) gives item i's units.
template <typename UnitsAt> int NewestKept(int count, int maxEntries, size_t maxUnits, UnitsAt unitsAt)
{
    int kept = 0;
    size_t units = 0;
    for (int i = count - 1; i >= 0 && kept < maxEntries; --i) {
        units += size_t(unitsAt(i));
        if (kept > 0 && units > maxUnits) break;
        ++kept;
    }
    return kept;
}
