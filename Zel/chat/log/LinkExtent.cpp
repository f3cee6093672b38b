#include "Zel/chat/log/LinkExtent.h"

#include "ZELCommon/ControlCharacters.h"

#include <cwctype>

namespace {

// Blanks of every width, which the runtime's own class may not know in every locale.
bool IsBlank(wchar_t c)
{
    return c == L' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Characters that show nothing where they stand or break the line. The joiners U+200C and U+200D
// are left in: some scripts' names hold them inside a word.
bool IsInvisibleBreak(wchar_t c)
{
    switch (c) {
    case 0x061C:  // Arabic letter mark
    case 0x180E:  // Mongolian vowel separator
    case 0x200B:  // zero-width space
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0xFEFF:  // zero-width no-break space (byte-order mark)
    case 0xFFFC:  // the stand-in for an embedded object
        return true;
    default:
        return (c >= 0x2060 && c <= 0x2064) || (c >= 0xFFF9 && c <= 0xFFFB);
    }
}

// A sentence's mark, or a quote mark, that may stand right after an address.
bool IsTrailingMark(wchar_t c)
{
    switch (c) {
    case L'.': case L',': case L':': case L';': case L'!': case L'?': case L'\'': case L'"':
    case 0x00AB: case 0x00BB:                             // guillemets
    case 0x2018: case 0x2019: case 0x201A:                // single quotes
    case 0x201C: case 0x201D: case 0x201E:                // double quotes
    case 0x2039: case 0x203A:                             // single guillemets
    case 0x2026:                                          // ellipsis
    case 0x3001: case 0x3002:                             // ideographic comma and full stop
    case 0xFF01: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B: case 0xFF1F:  // full-width marks
        return true;
    default:
        return false;
    }
}

// Closing brackets, each after its opening one.
const wchar_t kBrackets[][2] = {
    {L'(', L')'}, {L'[', L']'}, {L'{', L'}'}, {L'<', L'>'},
    {0xFF08, 0xFF09}, {0x300C, 0x300D}, {0x300E, 0x300F}, {0x3010, 0x3011},
};
const int kBracketKinds = int(sizeof kBrackets / sizeof kBrackets[0]);

int ClosingBracketKind(wchar_t c)
{
    for (int k = 0; k < kBracketKinds; ++k)
        if (kBrackets[k][1] == c) return k;
    return -1;
}

}  // namespace

bool EndsLinkWord(wchar_t c)
{
    // A control character shows as a blank, and no address holds one.
    return std::iswspace(c) || IsControlCharacter(c) || c == L',' || IsBlank(c) || IsInvisibleBreak(c);
}

size_t LinkWordEnd(const std::wstring& text, size_t from)
{
    size_t end = from;
    while (end < text.size() && !EndsLinkWord(text[end])) ++end;
    return end;
}

size_t LinkEnd(const std::wstring& text, size_t start, size_t prefixLength, size_t wordEnd)
{
    const size_t body = start + prefixLength;
    if (wordEnd <= body) return wordEnd;
    // Brackets are counted once; each one cut from the end is taken off its count.
    int opened[kBracketKinds] = {}, closed[kBracketKinds] = {};
    for (size_t i = body; i < wordEnd; ++i)
        for (int k = 0; k < kBracketKinds; ++k) {
            if (text[i] == kBrackets[k][0]) ++opened[k];
            if (text[i] == kBrackets[k][1]) ++closed[k];
        }
    size_t end = wordEnd;
    while (end > body) {
        const wchar_t c = text[end - 1];
        if (IsTrailingMark(c)) {
            --end;
            continue;
        }
        const int k = ClosingBracketKind(c);
        if (k >= 0 && closed[k] > opened[k]) {
            --closed[k];
            --end;
            continue;
        }
        break;
    }
    return end;
}
