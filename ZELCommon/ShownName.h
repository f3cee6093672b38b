// ShownName: the one rule for a name a server gives that is kept and shown on one line (a group's,
// an alias, a nick, a search row's texts): each control character made a space, cut without parting
// a character beyond the first 65,536. Header only.
#pragma once

#include "ZELCommon/ControlCharacters.h"
#include "ZELCommon/TextCut.h"
#include "ZELCommon/ZELString.h"

#include <cstddef>
#include <string>
#include <vector>

// Whether text holds a control character.
inline bool HoldsControlCharacter(const CZELString& text)
{
    const wchar_t* units = text.GetBuffer();
    for (int i = 0; units && i < text.GetLength(); ++i)
        if (IsControlCharacter(units[i])) return true;
    return false;
}

// The name as it is kept and shown: cut to maxUnits, each control character made a space.
inline CZELString ShownName(const CZELString& name, size_t maxUnits)
{
    const CZELString kept = CutToUnits(name, maxUnits);
    if (!HoldsControlCharacter(kept)) return kept;
    const wchar_t* units = kept.GetBuffer();
    std::vector<wchar_t> shown(units, units + kept.GetLength());
    BlankControlCharacters(shown.data(), shown.size());
    return CZELString(shown.data(), int(shown.size()));
}

// The same for a name held as a wide string, made in place: a roster of thousands shows each name
// without copying it into a string of the other kind and back.
inline void MakeShownName(std::wstring& name, size_t maxUnits)
{
    name.resize(KeptUnits(name.data(), name.size(), maxUnits));
    BlankControlCharacters(&name[0], name.size());
}
