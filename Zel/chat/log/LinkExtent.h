// LinkExtent: where a link found in a message ends, so that it ends where its address visibly ends.
//
// A link's word runs to a blank, a control character, a comma, or a character that shows nothing
// or breaks the line (a zero-width space, the line and paragraph separators, a byte-order mark and
// the like). The marks that end the word after the address belong to the sentence, not to the
// address: full stops, colons, quote marks and such, and a closing bracket whose opening one is not
// in the link. A bracket pair inside the address stays ("http://x.org/wiki/A_(b)"). The prefix that
// started the link is never cut.
#pragma once

#include <cstddef>
#include <string>

// Whether c ends a link's word.
bool EndsLinkWord(wchar_t c);

// The end (one past the last character) of the word of the link starting at from.
size_t LinkWordEnd(const std::wstring& text, size_t from);

// The end of the link that starts at start with a prefix of prefixLength characters and whose word
// ends at wordEnd: the word without the sentence's marks after the address. Linear in the word.
size_t LinkEnd(const std::wstring& text, size_t start, size_t prefixLength, size_t wordEnd);
