/*
 * Checks the caret moves, selection, copied text, search and resizing of TextViewState on a real
 * document and layout, with the metrics, elements and host faked. A fixture lays out a paragraph
 * as soon as it is added; a test then sets the caret or viewport, runs an operation and compares
 * positions, text or the edges the host recorded. A position is paragraph, character and trailing,
 * where trailing 1 means behind that character. Since a character is 10 pixels wide, the expected
 * wraps and hits follow from plain division.
 */
#include "TextViewTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Two paragraphs at a text width of 80: "hello world" wraps into "hello " and "world";
// "a<LS>b" has a forced break.
struct CaretFixture : TextFixture {
    // 80 pixels hold eight characters, so the ninth of "hello world" overflows and the line ends
    // after the space, at character 5.
    CaretFixture() : TextFixture(80)
    {
        Add(L"hello world");
        Add(L"a\nb");
    }
};

TEST(TextViewStateTest, CaretCommandsAtLineParagraphAndDocumentEdges)
{
    // At(0, 5, 1) and At(0, 6, 0) are one place in the text but lie on different lines: the end of
    // the first and the start of the second. Line moves keep the distance from the left: character
    // 8 is 20 pixels into its line, so up gives character 2; character 7 is 10 pixels in, which in
    // the next paragraph is already behind its a, hence At(1, 0, 1).
    struct Case {
        const char* name;
        TextPosition from;
        int command;
        TextPosition to;
        int edge;  // -1 none, 0 forwards, 1 backwards
    } cases[] = {
        {"left at doc start", At(0, 0, 0), CARET_LEFT, At(0, 0, 0), 1},
        {"left trailing", At(0, 5, 1), CARET_LEFT, At(0, 5, 0), -1},
        {"left from a wrapped line's start", At(0, 6, 0), CARET_LEFT, At(0, 5, 1), -1},
        {"left after a forced break", At(1, 2, 0), CARET_LEFT, At(1, 0, 1), -1},
        {"left into the previous paragraph", At(1, 0, 0), CARET_LEFT, At(0, 10, 1), -1},
        {"right mid line", At(0, 1, 0), CARET_RIGHT, At(0, 2, 0), -1},
        {"right at a wrapped line's end", At(0, 5, 0), CARET_RIGHT, At(0, 5, 1), -1},
        {"right past a wrapped line's end", At(0, 5, 1), CARET_RIGHT, At(0, 6, 0), -1},
        {"right over a forced break", At(1, 0, 1), CARET_RIGHT, At(1, 2, 0), -1},
        {"right at a paragraph's end", At(0, 10, 0), CARET_RIGHT, At(0, 10, 1), -1},
        {"right into the next paragraph", At(0, 10, 1), CARET_RIGHT, At(1, 0, 0), -1},
        {"right at doc end", At(1, 2, 1), CARET_RIGHT, At(1, 2, 1), 0},
        {"line start", At(0, 8, 0), CARET_LINE_START, At(0, 6, 0), -1},
        {"line end", At(0, 1, 0), CARET_LINE_END, At(0, 5, 1), -1},
        {"line end before a forced break", At(1, 0, 0), CARET_LINE_END, At(1, 1, 0), -1},
        {"line up", At(0, 8, 0), CARET_LINE_UP, At(0, 2, 0), -1},
        {"line up at doc start", At(0, 0, 0), CARET_LINE_UP, At(0, 0, 0), 1},
        {"line down", At(0, 2, 0), CARET_LINE_DOWN, At(0, 8, 0), -1},
        {"line down into the next paragraph", At(0, 7, 0), CARET_LINE_DOWN, At(1, 0, 1), -1},
        {"line down at doc end", At(1, 2, 1), CARET_LINE_DOWN, At(1, 2, 1), 0},
        {"para start", At(0, 8, 0), CARET_PARA_START, At(0, 0, 0), -1},
        {"para end", At(0, 3, 0), CARET_PARA_END, At(0, 10, 1), -1},
        {"para prev mid paragraph", At(1, 2, 0), CARET_PARA_PREV, At(1, 0, 0), -1},
        {"para prev at its start", At(1, 0, 0), CARET_PARA_PREV, At(0, 0, 0), -1},
        {"para prev in the first", At(0, 0, 0), CARET_PARA_PREV, At(0, 0, 0), 1},
        {"para next", At(0, 3, 0), CARET_PARA_NEXT, At(1, 0, 0), -1},
        {"para next in the last", At(1, 0, 0), CARET_PARA_NEXT, At(1, 2, 1), -1},
        {"para next at the very end", At(1, 2, 1), CARET_PARA_NEXT, At(1, 2, 1), 0},
        {"doc start", At(1, 2, 0), CARET_DOC_START, At(0, 0, 0), -1},
        {"doc end", At(0, 2, 0), CARET_DOC_END, At(1, 2, 1), -1},
    };
    // A new fixture for each row keeps the edges recorded in one row out of the next.
    for (const Case& c : cases) {
        CaretFixture f;
        f.state.caret = c.from;
        f.state.RunCaretCommand(c.command, false);
        EXPECT_EQ(c.to, f.state.caret) << c.name;
        std::vector<int> edges;
        if (c.edge >= 0) edges.push_back(c.edge);
        EXPECT_EQ(edges, f.host.edges) << c.name;
    }
}

TEST(TextViewStateTest, EmptyDocumentReportsEdgesAndHasNoText)
{
    TextFixture f(80);
    f.state.RunCaretCommand(CARET_RIGHT, false);
    f.state.RunCaretCommand(CARET_LINE_DOWN, false);
    f.state.RunCaretCommand(CARET_LEFT, false);
    f.state.RunCaretCommand(CARET_LINE_UP, false);
    f.state.RunCaretCommand(CARET_DOC_END, false);
    // Five commands but four entries: right and line down report 0, left and line up report 1, and
    // CARET_DOC_END reports nothing.
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1}), f.host.edges);
    EXPECT_EQ(At(0, 0, 0), f.state.caret);
    std::wstring text;
    EXPECT_FALSE(f.state.GetAllText(text, false));
    EXPECT_FALSE(f.state.GetLastParagraphText(text, false));
    EXPECT_FALSE(f.state.GetSelectedText(text, false));
    EXPECT_FALSE(f.state.Find(L"x", FindOptions{false, false}));
}

TEST(TextViewStateTest, ShiftSelectsGrowsAndShrinks)
{
    CaretFixture f;
    for (int i = 0; i < 3; ++i) f.state.RunCaretCommand(CARET_RIGHT, true);
    std::wstring text;
    ASSERT_TRUE(f.state.GetSelectedText(text, false));
    EXPECT_EQ(L"hel", text);
    f.state.RunCaretCommand(CARET_LEFT, true);
    ASSERT_TRUE(f.state.GetSelectedText(text, false));
    EXPECT_EQ(L"he", text);
    // Over a paragraph boundary, then back to nothing.
    f.state.RunCaretCommand(CARET_PARA_NEXT, true);
    // The caret now stands before the first character of paragraph 1, so that paragraph adds
    // nothing, not even the line ends that would part it from the one above.
    ASSERT_TRUE(f.state.GetSelectedText(text, false));
    EXPECT_EQ(L"hello world", text);
    f.state.RunCaretCommand(CARET_PARA_PREV, true);
    EXPECT_FALSE(f.state.HasSelection());
    // A move without Shift clears a selection.
    f.state.RunCaretCommand(CARET_RIGHT, true);
    f.state.RunCaretCommand(CARET_RIGHT, false);
    EXPECT_FALSE(f.state.HasSelection());
}

// An emoji here is a surrogate pair, two wchar_t units, and the caret must not stop between them:
// a copy from there would hold half a character.
TEST(TextViewStateTest, TheCaretStepsOverAnEmojiWhole)
{
    const std::wstring emoji = L"\xD83D\xDE00";
    TextFixture f(200);
    f.Add((L"a" + emoji + L"b" + emoji).c_str());  // units: a, the emoji's two, b, the other's two
    struct Case {
        TextPosition from;
        int command;
        TextPosition to;
    } cases[] = {
        {At(0, 1, 0), CARET_RIGHT, At(0, 3, 0)},  // over the emoji, not into it
        {At(0, 3, 0), CARET_LEFT, At(0, 1, 0)},
        {At(0, 4, 0), CARET_RIGHT, At(0, 5, 1)},  // the last one: after it, at the line's end
        {At(0, 5, 1), CARET_LEFT, At(0, 4, 0)},
        {At(0, 0, 0), CARET_RIGHT, At(0, 1, 0)},  // a plain letter: one unit
    };
    for (const Case& c : cases) {
        f.state.caret = c.from;
        f.state.RunCaretCommand(c.command, false);
        EXPECT_EQ(c.to, f.state.caret) << c.from.character << " " << c.command;
    }
    // Shift and the arrows select whole emoji, so a copy holds them whole.
    const std::wstring copied[] = {L"a", L"a" + emoji, L"a" + emoji + L"b", L"a" + emoji + L"b" + emoji};
    f.state.RunCaretCommand(CARET_DOC_START, false);
    for (const std::wstring& expected : copied) {
        f.state.RunCaretCommand(CARET_RIGHT, true);
        std::wstring text;
        ASSERT_TRUE(f.state.GetSelectedText(text, false));
        EXPECT_EQ(expected, text);
    }
}

TEST(TextViewStateTest, DragSelectsBetweenPoints)
{
    CaretFixture f;
    // Less the margin of 1, x 12 is 11 pixels into the text, past one character, and 45 is 44,
    // past four. The end point's character is left out, so 1 to 3 are selected.
    POINT from = {12, 5}, to = {45, 5};  // characters 1 .. 4
    f.state.SelectBetween(from, to, true);
    std::wstring text;
    ASSERT_TRUE(f.state.GetSelectedText(text, false));
    EXPECT_EQ(L"ell", text);
    EXPECT_EQ(At(0, 4, 0), f.state.caret);
    POINT back = {45, 5};
    f.state.SelectBetween(back, from, false);  // dragged backwards: the same characters
    ASSERT_TRUE(f.state.GetSelectedText(text, false));
    EXPECT_EQ(L"ell", text);
    f.state.SelectBetween(from, from, false);
    EXPECT_FALSE(f.state.HasSelection());
}

TEST(TextViewStateTest, RangeTextQuotesParagraphsAndExpandsElementsAndBreaks)
{
    TextFixture f(200);
    f.Add(L"first");
    FakeElement smile(12, 12, L":-)");
    // Built by hand because the fixture's Add takes text only; its last two steps, handing over
    // the paragraph and laying it out, must therefore follow here.
    TextParagraph* p = new TextParagraph(16);
    p->AppendText(L"a\nb ", 4, 7);
    p->AppendElement(&smile);
    f.document.Add(p);
    f.layout.LayOutLast();
    // Each paragraph gets one quote mark; a forced break copies as a line end without a new mark,
    // and a blank line parts paragraphs. At(1, 4, 1) is behind the element, so its code is
    // included.
    EXPECT_EQ(L"> first\r\n\r\n> a\r\nb :-)", f.state.GetRangeText(At(0, 0, 0), At(1, 4, 1), true));
    EXPECT_EQ(L"irst\r\n\r\na", f.state.GetRangeText(At(0, 1, 0), At(1, 0, 1), false));
    std::wstring last;
    ASSERT_TRUE(f.state.GetLastParagraphText(last, true));
    EXPECT_EQ(L"> a\r\nb :-)", last);
}

// The character that stands for a picture may come in a peer's text too: there it is text, and
// copies as itself, beside a picture that copies as its code.
TEST(TextViewStateTest, RangeTextKeepsAnObjectCharacterOfTheText)
{
    TextFixture f(200);
    FakeElement smile(12, 12, L":-)");
    TextParagraph* p = new TextParagraph(16);
    // The literal is split because the b would otherwise be read as a further hex digit of the
    // escape.
    p->AppendText(L"a\xFFFC" L"b ", 4, 7);
    p->AppendElement(&smile);
    p->AppendText(L" \xFFFC", 2, 9);
    f.document.Add(p);
    f.layout.LayOutLast();
    EXPECT_EQ(L"a\xFFFC" L"b :-) \xFFFC", f.state.GetRangeText(At(0, 0, 0), At(0, 6, 1), false));
    std::wstring all;
    ASSERT_TRUE(f.state.GetAllText(all, true));
    EXPECT_EQ(L"> a\xFFFC" L"b :-) \xFFFC", all);
}

TEST(TextViewStateTest, FindWholeWordCaseAndWrap)
{
    TextFixture f(500);
    f.Add(L"Cat catalogue cat");
    f.Add(L"the cat sat");
    // The options are whole word, then match case. A match may start at the caret itself. From
    // At(1, 6, 0) the only "the" lies earlier in the caret's own paragraph, so it is reached only
    // after wrapping.
    struct Case {
        const char* name;
        TextPosition caret;
        const wchar_t* text;
        FindOptions options;
        bool found;
        TextPosition selStart;
    } cases[] = {
        {"first from the start", At(0, 0, 0), L"cat", {false, false}, true, At(0, 0, 0)},
        {"match case skips Cat", At(0, 0, 0), L"cat", {false, true}, true, At(0, 4, 0)},
        {"whole word skips catalogue", At(0, 1, 0), L"cat", {true, false}, true, At(0, 14, 0)},
        {"on to the next paragraph", At(0, 15, 0), L"cat", {true, false}, true, At(1, 4, 0)},
        {"wraps to the start", At(1, 6, 0), L"cat", {false, false}, true, At(0, 0, 0)},
        {"own paragraph before the caret after wrapping", At(1, 6, 0), L"the", {false, false}, true, At(1, 0, 0)},
        {"missing", At(0, 0, 0), L"dog", {false, false}, false, At(-1, 0, 0)},
        {"empty text", At(0, 0, 0), L"", {false, false}, false, At(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        // The rows that find nothing expect paragraph -1, no selection, so the match of the row
        // before must be gone first.
        f.state.ClearSelection();
        f.state.caret = c.caret;
        EXPECT_EQ(c.found, f.state.Find(c.text, c.options)) << c.name;
        EXPECT_EQ(c.selStart, f.state.selStart) << c.name;
        if (c.found) {
            // selEnd names the last matched character, not the one behind it: "cat" found at 14
            // ends at 16.
            EXPECT_EQ(c.selStart.character + int(wcslen(c.text)) - 1, f.state.selEnd.character) << c.name;
        }
    }
}

TEST(TextViewStateTest, ShrinkingViewportKeepsTheBottom)
{
    TextFixture f(80, 50);
    for (int i = 0; i < 20; ++i) f.Add(L"line");
    f.state.viewport.top = 150;
    f.state.viewport.bottom = 200;
    // Twenty lines of 10 pixels, gaps of 1 and both margins make a height of 221, so the bottom at
    // 200 can stay and the top becomes 200 - 30 = 170.
    f.state.Resize(30, f.layout.GetHeight());
    EXPECT_EQ(170, f.state.viewport.top);
    EXPECT_EQ(200, f.state.viewport.bottom);
    f.state.viewport.top = 0;
    // The old bottom, 50, is beyond the document's height of 30; holding on to it would put the
    // top at 30, where nothing is left to show.
    f.state.viewport.bottom = 50;
    f.state.Resize(20, 30);  // a short document keeps its top
    EXPECT_EQ(0, f.state.viewport.top);
    EXPECT_EQ(20, f.state.viewport.bottom);
}

}  // namespace
