// Escaping, entity decoding, the UTF conversions and line ends.
#include "Jabber/xml/XmlText.h"

#include <gtest/gtest.h>

namespace {

// Escaping runs over its own output's characters like any others: the & of "&amp;" becomes "&amp;"
// again, so text must be escaped exactly once.
TEST(XmlText, EscapeXmlTextEscapesMarkupAndDropsWhatXmlCannotCarry)
{
    // The control-character input is split into pieces because a \x escape takes every hex digit
    // after it: "\x01c" would be one escape, not byte 1 and then c. Its length of 8 counts a, tab,
    // b, 01, c, 1f, d and 7f.
    struct Case {
        const char* name;
        std::string input, expected;
    } cases[] = {
        {"markup", "<a href=\"x\">Tom & Jerry's</a>", "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;"},
        {"carriage return dropped, line feed kept", "a<b>\r\nc", "a&lt;b&gt;\nc"},
        {"tab kept, other controls become spaces", std::string("a\tb\x01" "c\x1f" "d\x7f", 8), "a\tb c d\x7f"},
        {"already escaped text escapes again", "&amp;", "&amp;amp;"},
        {"UTF-8 untouched", "\xd0\x9f\xd1\x80\xd0\xb8", "\xd0\x9f\xd1\x80\xd0\xb8"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeXmlText(c.input), c.expected);
    }
}

// Decoded output is not scanned again: "&amp;lt;" gives "&lt;", where a second pass would give
// "<".
TEST(XmlText, DecodeEntitiesInOnePass)
{
    struct Case {
        const char* name;
        std::string input, expected;
    } cases[] = {
        {"the five", "&amp;&apos;&gt;&lt;&quot;", "&'><\""},
        {"decoded once", "&amp;lt;", "&lt;"},
        {"numeric references kept", "&#169; &#x41;", "&#169; &#x41;"},
        {"unknown and unterminated kept", "&nbsp; &amp &lt", "&nbsp; &amp &lt"},
        {"a lone ampersand", "a & b", "a & b"},
        {"at the end", "x&gt;", "x>"},
        {"no ampersand", "plain", "plain"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DecodeEntities rewrites its argument, so it works on a copy and DecodeText still gets
        // the raw input.
        std::string text = c.input;
        DecodeEntities(text);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(DecodeText(c.input.data(), c.input.size()), c.expected);
    }
}

TEST(XmlText, ConvertsBetweenUtf16AndUtf8)
{
    // Six UTF-16 units, the last two a surrogate pair for one character; in UTF-8 they take 1 + 2
    // + 2 + 3 + 4 = 12 bytes.
    const wchar_t wide[] = L"A\x00e9\x0416\x20ac\xd83d\xde00";
    const std::string narrow = "A\xc3\xa9\xd0\x96\xe2\x82\xac\xf0\x9f\x98\x80";
    EXPECT_EQ(Utf8FromWide(wide), narrow);
    EXPECT_EQ(WideFromUtf8(narrow), wide);
    // The count is in wide units; without it the text runs to its terminator.
    EXPECT_EQ(Utf8FromWide(wide, 1), "A");
    EXPECT_EQ(Utf8FromWide(nullptr), "");
    EXPECT_EQ(WideFromUtf8(""), L"");
}

TEST(XmlText, ExpandNewlinesGivesEveryLineFeedItsCarriageReturn)
{
    // The line feed that already follows a carriage return must not get a second one.
    EXPECT_EQ(ExpandNewlines(L"a\nb\r\nc\n"), L"a\r\nb\r\nc\r\n");
    EXPECT_EQ(ExpandNewlines(L"\n"), L"\r\n");
    EXPECT_EQ(ExpandNewlines(L""), L"");
}

// The limit counts UTF-16 units, and the result tells whether anything was removed. "ab" plus an
// emoji is 4 units; a limit of 3 would split the pair, so only 2 stay.
TEST(XmlText, CutToUnitsNeverPartsAnEmoji)
{
    const std::wstring emoji = L"\xd83d\xde00";
    struct Case {
        std::wstring text;
        size_t units;
        std::wstring kept;
        bool cut;
    } cases[] = {
        {L"abc", 3, L"abc", false},
        {L"abcd", 3, L"abc", true},
        {L"ab" + emoji, 3, L"ab", true},               // the cut would fall inside the emoji
        {L"a" + emoji + L"b", 3, L"a" + emoji, true},  // just after it
        {emoji, 1, L"", true},
        {L"ab", 0, L"", true},
    };
    for (Case& c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(c.cut, CutToUnits(text, c.units)) << c.units;
        EXPECT_EQ(c.kept, text) << c.units;
        // The same cut of the UTF-8 text, converted only as far as it keeps.
        bool cut = !c.cut;
        EXPECT_EQ(c.kept, WideFromUtf8Cut(Utf8FromWide(c.text.c_str(), int(c.text.size())), c.units, &cut)) << c.units;
        // The flag started as the opposite of the expected value, so this passes only if the call
        // wrote it, even when nothing was cut.
        EXPECT_EQ(c.cut, cut) << c.units;
    }
}

}  // namespace
