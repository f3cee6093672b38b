/*
 * Runs MarkUnkeptUnits over short UTF-16 texts and compares the result unit by unit, including
 * texts with zeros inside. It also checks that a text needing no mark still has the same buffer
 * afterwards.
 */
#include "ZELCommon/ReplacementMarks.h"
#include "ZELCommon/ZELString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the length from the string itself, since reading up to the first zero would hide whatever
// follows it. A null buffer counts as empty.
std::wstring Text(const CZELString& s)
{
    return s.GetBuffer() ? std::wstring(s.GetBuffer(), size_t(s.GetLength())) : std::wstring();
}

}  // namespace

// Zeros and halves of no pair become U+FFFD, one for one; whole pairs and everything else stay, and
// a text with nothing to mark keeps its own record.
TEST(ReplacementMarks, ZerosAndLoneHalvesBecomeOneMarkEach)
{
    // Texts holding zeros carry an explicit count, or the constructor would stop at the first
    // zero. Literals are split after an escape where the next letter is a hex digit: "\xFFFD"
    // followed directly by b would read as one longer number.
    const struct {
        const char* name;
        std::wstring text, expected;
    } cases[] = {
        {"empty", L"", L""},
        {"plain", L"abc", L"abc"},
        {"zeros only", std::wstring(L"\0\0\0", 3), L"\xFFFD\xFFFD\xFFFD"},
        {"zero inside", std::wstring(L"a\0b", 3), L"a\xFFFD" L"b"},
        {"a pair alone", L"\xD83D\xDE00", L"\xD83D\xDE00"},
        {"a pair at the very end", L"ab\xD83D\xDE00", L"ab\xD83D\xDE00"},
        {"first half at the very end", L"ab\xD83D", L"ab\xFFFD"},
        {"second half at the very end", L"ab\xDE00", L"ab\xFFFD"},
        {"second half at the start", L"\xDE00" L"ab", L"\xFFFD" L"ab"},
        {"a half alone", L"\xD83D", L"\xFFFD"},
        {"halves the wrong way round", L"a\xDE00\xD83D" L"b", L"a\xFFFD\xFFFD" L"b"},
        {"two first halves, then a pair", L"\xD83D\xD83D\xDE00", L"\xFFFD\xD83D\xDE00"},
        {"a pair, then a second half", L"\xD83D\xDE00\xDE00", L"\xD83D\xDE00\xFFFD"},
        {"a first half, then a zero", std::wstring(L"\xD83D\0", 2), L"\xFFFD\xFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZELString text(c.text.c_str(), int(c.text.size()));
        // Taken before the call, as an unchanged text must come back with this very pointer, not
        // just equal content.
        const wchar_t* before = text.GetBuffer();
        MarkUnkeptUnits(text);
        EXPECT_EQ(Text(text), c.expected);
        if (c.text == c.expected) {
            EXPECT_EQ(text.GetBuffer(), before);
        }
    }
}
