#include "TextViewTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

std::vector<std::pair<int, int>> PieceSpans(const LaidOutParagraph* p)
{
    std::vector<std::pair<int, int>> spans;
    for (const LinePiece& piece : p->pieces) spans.push_back({piece.start, piece.length});
    return spans;
}

TEST(TextParagraphTest, LineBreaksBecomeOneSeparatorAndRunsMerge)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"a\r\nb", L"a\x2028" L"b"}, {L"a\rb", L"a\x2028" L"b"}, {L"a\nb", L"a\x2028" L"b"},
        {L"a\n\rb", L"a\x2028" L"b"}, {L"a\r\n\r\nb", L"a\x2028\x2028" L"b"}, {L"a\n\nb", L"a\x2028\x2028" L"b"},
    };
    for (const Case& c : cases) {
        TextParagraph p(16);
        p.AppendText(c.text, int(wcslen(c.text)), 7);
        EXPECT_STREQ(c.expected, p.GetText()) << c.text;
    }
    TextParagraph p(16);
    p.AppendText(L"ab", 2, 7);
    p.AppendText(L"cd", 2, 7);
    p.AppendText(L"e", 1, 8);
    ASSERT_EQ(2u, p.GetRuns().size());
    EXPECT_EQ(4, p.GetRuns()[0].length);
    EXPECT_EQ(5, p.GetEnd());
}

// A peer's other control characters would draw as odd glyphs or boxes (the view keeps no tab stops
// either): each shows as one blank, so the text keeps its length, and line breaks stay breaks.
TEST(TextParagraphTest, OtherControlCharactersBecomeBlanks)
{
    struct Case {
        const char* name;
        std::wstring text, expected;
    } cases[] = {
        {"escape sequence", L"a\x1B[1mb", L"a [1mb"},
        {"bell and backspace", L"a\x07\x08" L"b", L"a  b"},
        {"tab, vertical tab, form feed", L"a\tb\vc\fd", L"a b c d"},
        {"C1 controls and DELETE", L"a\x80\x85\x9B\x9F\x7F" L"b", L"a     b"},
        {"beside a line break", L"a\x1B\r\n\x07" L"b", L"a \x2028 b"},
        {"zero unit stays visible", std::wstring(L"a\0\x1B", 3), L"a\xFFFD "},
        {"printable neighbours stay", L"\x1F\x20\x7E\xA0\x2028", L"  ~\xA0\x2028"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextParagraph p(32);
        p.AppendText(c.text.c_str(), int(c.text.size()), 7);
        EXPECT_EQ(c.expected, std::wstring(p.GetText()));
    }
}

TEST(TextParagraphTest, NeverWritesPastItsCapacity)
{
    TextParagraph small(3);
    small.AppendText(L"abcdef", 6, 7);
    FakeElement element(5, 5, L":)");
    small.AppendElement(&element);
    EXPECT_STREQ(L"abc", small.GetText());
    EXPECT_EQ(3, small.GetEnd());

    // Three of the program's longest strings (a name, a time and a text), and a capacity asked
    // beyond what a paragraph takes.
    std::wstring longest(65535, L'x');
    TextFixture f(200);
    TextParagraph* p = new TextParagraph(1000000);
    for (int i = 0; i < 4; ++i) p->AppendText(longest.c_str(), int(longest.size()), 7);
    EXPECT_EQ(TextParagraph::MaxCapacity, p->GetLength());
    f.document.Add(p);
    f.layout.LayOutLast();
    EXPECT_EQ(TextParagraph::MaxCapacity / 20, int(f.layout.Get(0)->lines.size()) - 1);
}

TEST(TextParagraphTest, RestylingSplitsAndMergesRuns)
{
    TextParagraph p(32);
    p.AppendText(L"hello world", 11, 7);
    p.SetRunStyle(6, 5, 9);
    ASSERT_EQ(2u, p.GetRuns().size());
    EXPECT_EQ(9, p.GetRuns()[1].style);
    p.SetRunStyle(2, 2, 8);
    ASSERT_EQ(4u, p.GetRuns().size());
    p.SetRunStyle(2, 2, 7);  // back: the three runs of style 7 around it merge
    ASSERT_EQ(2u, p.GetRuns().size());
    EXPECT_EQ(6, p.GetRuns()[0].length);

    FakeElement smile(12, 12, L":-)");
    TextParagraph q(32);
    q.AppendText(L"a ", 2, 7);
    q.AppendElement(&smile);
    q.AppendText(L" b", 2, 7);
    int run = q.FindElement(&smile);
    ASSERT_EQ(1, run);
    q.ReplaceRange(2, 1, L":-)", 3, 7);
    EXPECT_STREQ(L"a :-) b", q.GetText());
    ASSERT_EQ(1u, q.GetRuns().size());
    EXPECT_EQ(7, q.GetRuns()[0].length);
}

// A message as long as the longest paragraph fills it; when its smiley pictures turn back into
// their codes (the log keeps a bounded number of pictures), each code still takes the picture's
// place: the paragraph's end gives way, and no character is left without its text.
TEST(TextParagraphTest, AFullParagraphGivesItsEndForACode)
{
    const int kLongest = TextParagraph::MaxCapacity;
    struct Case {
        const char* name;
        int before;         // text before the first picture
        bool secondAtEnd;   // another picture as the last character
        const wchar_t* at;  // what stands at the first picture's place after it is given back
    } cases[] = {
        {"a picture in the middle", 10, false, L":-)"},
        {"the end's picture goes with the end", 10, true, L":-)"},
        {"the last character, the code cut", kLongest - 1, false, L":"},
        {"two from the end", kLongest - 3, false, L":-)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeElement first(5, 5, L":-)"), second(5, 5, L":-)");
        TextParagraph p(kLongest);
        std::wstring text(size_t(c.before), L'a');
        p.AppendText(text.c_str(), int(text.size()), 7);
        p.AppendElement(&first);
        std::wstring rest(size_t(kLongest - c.before - 1 - (c.secondAtEnd ? 1 : 0)), L'b');
        p.AppendText(rest.c_str(), int(rest.size()), 7);
        if (c.secondAtEnd) p.AppendElement(&second);
        ASSERT_EQ(p.GetLength(), kLongest);
        p.ReplaceRange(c.before, 1, L":-)", 3, 7);
        EXPECT_EQ(p.GetLength(), kLongest);
        EXPECT_EQ(p.GetEnd(), kLongest);
        EXPECT_EQ(std::wstring(p.GetText() + c.before, wcslen(c.at)), c.at);
        EXPECT_EQ(std::wstring(p.GetText()).find(kObjectCharacter), std::wstring::npos);
        EXPECT_EQ(p.FindElement(&first), -1);
        EXPECT_EQ(p.FindElement(&second), -1);
        ASSERT_EQ(p.GetRuns().size(), 1u);
        EXPECT_EQ(p.GetRuns()[0].length, kLongest);
    }
}

TEST(TextLayoutTest, WrapsAtBreakOpportunitiesAndCutsLongWords)
{
    struct Case {
        int width;
        const wchar_t* text;
        int style;
        std::vector<std::pair<int, int>> pieces;
    } cases[] = {
        {80, L"hello world", 7, {{0, 6}, {6, 5}}},          // breaks after the space
        {40, L"abcdefghij", 7, {{0, 4}, {4, 4}, {8, 2}}},   // a word wider than the line is cut
        {50, L"ab,cdefgh", 7, {{0, 3}, {3, 5}, {8, 1}}},    // after punctuation
        {40, L"ab cd", 9, {{0, 4}, {4, 1}}},                 // a link never breaks at its spaces
        // A digit is part of its word: "word19" is not cut after its "1", and the space after a word
        // ending in a digit is no reason to leave that word on the line and start the next with it.
        {80, L"ab word19", 7, {{0, 3}, {3, 6}}},
        {60, L"ab cd1 ef", 7, {{0, 3}, {3, 6}}},
        {60, L"tel 1234567890", 7, {{0, 4}, {4, 6}, {10, 4}}},  // a number wider than the line is cut
        {200, L"a\x2028\x2028" L"b", 7, {{0, 1}, {2, 0}, {3, 1}}},  // the empty line gets an empty piece
        {5, L"ab", 7, {{0, 1}, {1, 1}}},                     // one character wider than the line stays alone
        // A character of two units (an emoji) is never cut in two.
        {40, L"a\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00", 7, {{0, 3}, {3, 4}}},
        {10, L"\xD83D\xDE00" L"b", 7, {{0, 2}, {2, 1}}},  // alone wider than the line, it stays whole
    };
    for (const Case& c : cases) {
        TextFixture f(c.width);
        f.Add(c.text, c.style);
        EXPECT_EQ(c.pieces, PieceSpans(f.layout.Get(0))) << c.text << " at " << c.width;
    }
}

TEST(TextLayoutTest, RunWithoutBreakMovesWholeToTheNextLine)
{
    TextFixture f(60);
    TextParagraph* p = new TextParagraph(32);
    p->AppendText(L"ab ", 3, 7);
    p->AppendText(L"http://x", 8, 9);
    f.document.Add(p);
    f.layout.LayOutLast();
    // The link starts a line of its own, then is cut at the width.
    std::vector<std::pair<int, int>> expected = {{0, 3}, {3, 6}, {9, 2}};
    EXPECT_EQ(expected, PieceSpans(f.layout.Get(0)));
}

TEST(TextLayoutTest, ElementsWrapAndPiecesCentreOnTheirLine)
{
    TextFixture f(100);
    f.metrics.heights[7] = 17;
    FakeElement icon(16, 13, L"");
    FakeElement wide(500, 20, L"wide");
    TextParagraph* p = new TextParagraph(32);
    p->AppendElement(&icon);
    p->AppendText(L"hi", 2, 7);
    p->AppendElement(&wide);
    f.document.Add(p);
    f.layout.LayOutLast();
    const LaidOutParagraph* laid = f.layout.Get(0);
    ASSERT_EQ(3u, laid->pieces.size());
    EXPECT_EQ(17 - 8 - 6, laid->pieces[0].y);  // integer halves on a line of height 17
    EXPECT_EQ(0, laid->pieces[1].y);           // as tall as the line: at its top, never below it
    EXPECT_EQ(0, laid->pieces[2].x);  // the over-wide element stands alone on the next line
    EXPECT_EQ(17, laid->pieces[2].y);
    EXPECT_EQ(37, laid->height);
}

// Whatever the heights, every piece stands within its line and on its middle, to half a pixel.
TEST(TextLayoutTest, EveryPieceStaysWithinItsLine)
{
    const std::vector<std::vector<int>> lines = {{19}, {19, 16}, {18, 17}, {17, 17}, {20, 19}, {19, 20, 1}, {1}};
    for (const std::vector<int>& heights : lines) {
        TextFixture f(1000);
        std::vector<std::unique_ptr<FakeElement>> elements;
        TextParagraph* p = new TextParagraph(32);
        for (int h : heights) {
            elements.emplace_back(new FakeElement(10, h, L""));
            p->AppendElement(elements.back().get());
        }
        f.document.Add(p);
        f.layout.LayOutLast();
        const LaidOutParagraph* laid = f.layout.Get(0);
        ASSERT_EQ(1u, laid->lines.size());
        const int top = laid->lines[0].top, bottom = laid->lines[0].bottom;
        EXPECT_EQ(*std::max_element(heights.begin(), heights.end()), bottom - top);
        for (const LinePiece& piece : laid->pieces) {
            SCOPED_TRACE(testing::PrintToString(heights) + " piece of " + std::to_string(piece.height));
            EXPECT_GE(piece.y, top);
            EXPECT_LE(piece.y + piece.height, bottom);
            EXPECT_LE(std::abs(2 * (piece.y - top) + piece.height - (bottom - top)), 1);
        }
    }
}

TEST(TextLayoutTest, ParagraphsStackWithGapAndMargin)
{
    TextFixture f(100);
    f.Add(L"one");
    f.Add(L"two");
    EXPECT_EQ(1, f.layout.Get(0)->y);
    EXPECT_EQ(1 + 10 + 1, f.layout.Get(1)->y);
    EXPECT_EQ(12 + 10 + 1, f.layout.GetHeight());
    CTextDocument empty;
    CTextLayout none(&empty, &f.metrics, 100, 1, 1);
    none.LayOutAll();
    EXPECT_EQ(0, none.GetHeight());
    EXPECT_EQ(At(0, 0, 0), none.HitTest(50, 50));
}

TEST(TextLayoutTest, DirtyRangeLaysOutOnlyTheChangedParagraphs)
{
    TextFixture f(100);
    for (int i = 0; i < 5; ++i) f.Add(L"some words here and there");
    CTextLayout other(&f.document, &f.metrics, 300, 1, 1);
    other.LayOutAll();
    f.Add(L"new one");
    f.Add(L"another");
    int before = f.metrics.calls;
    other.ApplyDirtyRange(5, 6);
    EXPECT_EQ(2, f.metrics.calls - before);
    EXPECT_EQ(7, other.GetCount());
    // Re-laying a middle paragraph only moves those below it.
    before = f.metrics.calls;
    other.ApplyDirtyRange(2, 2);
    EXPECT_EQ(1, f.metrics.calls - before);
    EXPECT_EQ(other.Get(5)->y + other.Get(5)->height + 1, other.Get(6)->y);
}

TEST(TextLayoutTest, HitTestAndCaretPoint)
{
    TextFixture f(80);
    f.Add(L"hello world");  // lines "hello " and "world"
    struct Case {
        int x, y;
        TextPosition expected;
    } cases[] = {
        {25, 5, At(0, 2, 0)},    // the character under the point
        {0, 5, At(0, 0, 0)},     // left of the line
        {75, 5, At(0, 5, 1)},    // right of the line: after its last character
        {15, 15, At(0, 7, 0)},   // second line
        {15, 40, At(0, 10, 1)},  // below the paragraph
        {15, 0, At(0, 0, 0)},    // above everything
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, f.layout.HitTest(c.x, c.y)) << c.x << "," << c.y;
    CaretPoint at = f.layout.GetCaretPoint(At(0, 2, 0));
    EXPECT_EQ(1 + 20, at.x);
    at = f.layout.GetCaretPoint(At(0, 10, 1));
    EXPECT_EQ(1 + 50, at.x);
    EXPECT_EQ(11, at.y);

    // A point over the second half of an emoji names the emoji: a selection never starts inside it.
    TextFixture pair(80);
    pair.Add(L"a\xD83D\xDE00" L"b");
    EXPECT_EQ(At(0, 1, 0), pair.layout.HitTest(15, 5));
    EXPECT_EQ(At(0, 1, 0), pair.layout.HitTest(25, 5));
    EXPECT_EQ(At(0, 3, 0), pair.layout.HitTest(35, 5));
}

TEST(TextLayoutTest, VisibleRangeByBinarySearch)
{
    TextFixture f(100);
    for (int i = 0; i < 100; ++i) f.Add(L"line");  // each 10 high, 11 apart, from y 1
    int first = 0, last = 0;
    f.layout.VisibleRange(0, 50, first, last);
    EXPECT_EQ(0, first);
    EXPECT_EQ(4, last);
    f.layout.VisibleRange(550, 600, first, last);
    EXPECT_EQ(49, first);
    EXPECT_EQ(54, last);
    f.layout.VisibleRange(5000, 5050, first, last);
    EXPECT_EQ(99, first);
    EXPECT_EQ(99, last);
}

// What a paint draws of a paragraph: the lines reaching into the viewport, found by a binary search.
TEST(TextLayoutTest, LinesInViewByBinarySearch)
{
    TextFixture f(50);
    std::wstring text;
    for (int i = 0; i < 1000; ++i) text += L"abcd\n";
    f.Add(text.c_str());  // 1000 lines, each 10 high
    const LaidOutParagraph* p = f.layout.Get(0);
    ASSERT_EQ(p->lines.size(), 1000u);
    struct Case {
        int top, bottom;
        int first, last;  // last < first: none
    } cases[] = {
        {0, 10, 0, 0},        {0, 11, 0, 1},      {5, 15, 0, 1},        {10, 20, 1, 1},
        {9985, 9995, 998, 999}, {-50, 0, 0, -1},  {10000, 10100, 1000, 999}, {-5, 100000, 0, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + ".." + std::to_string(c.bottom));
        int first = -7, last = -7;
        p->LinesBetween(c.top, c.bottom, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

}  // namespace
