// The smiley windows' arithmetic without a window: the dialog's grid layouts and key moves at 96
// and 192 dpi, the strip's fill, trim and hit-test, the shared animation schedule, and the search
// for smiley codes in a text.
#include "Zel/chat/smiley/AnimationSchedule.h"
#include "Zel/chat/smiley/SmileyDefinition.h"
#include "Zel/chat/smiley/SmileyCodeSearch.h"
#include "Zel/chat/smiley/SmileyGridLayout.h"
#include "Zel/chat/smiley/SmileyPicture.h"
#include "Zel/chat/smiley/SmileyStripLayout.h"
#include "Zel/chat/tests/GifTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::vector<SIZE> Sizes(size_t count, int w, int h)
{
    return std::vector<SIZE>(count, SIZE{w, h});
}

// RECT has no comparison operator, and a string also makes a failed check readable.
std::string Rect(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

TEST(SmileyGridLayoutTest, UniformCellNineIsInRowOneColumnOneAtBothDensities)
{
    struct Case {
        int dpi;
        int width;
    } cases[] = {{96, 240}, {192, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // A 19 pixel smiley still gets a 30 pixel cell at 96 dpi, and 60 at 192. Both widths
        // therefore hold 8 columns, and cell 9 falls in row 9 / 8 = 1, column 9 % 8 = 1.
        int cell = c.dpi == 96 ? 30 : 60;
        SmileyGridLayout layout = LayoutSmileyGrid(Sizes(20, 19 * c.dpi / 96, 19 * c.dpi / 96), c.width, false, c.dpi, c.dpi);
        EXPECT_EQ(layout.columns, 8);
        EXPECT_EQ(Rect(layout.cells[9]), Rect(RECT{cell, cell, 2 * cell, 2 * cell}));
        // The range is the height of the whole content, 3 rows of 30 = 90 at 96 dpi. The height of
        // the view is not taken off.
        EXPECT_EQ(layout.scrollMax, 3 * cell);  // 20 cells in rows of 8
    }
}

TEST(SmileyGridLayoutTest, UniformCellsTakeTheLargestSmiley)
{
    // Width and height are each the largest of the list and may come from different smilies: 44
    // from the second and 35 from the third. 100 / 44 leaves 2 columns, so cell 2 opens the second
    // row at y = 35.
    std::vector<SIZE> sizes = {{19, 19}, {44, 20}, {19, 35}};
    SmileyGridLayout layout = LayoutSmileyGrid(sizes, 100, false, 96, 96);
    EXPECT_EQ(layout.columns, 2);
    EXPECT_EQ(Rect(layout.cells[1]), "44,0-88,35");
    EXPECT_EQ(Rect(layout.cells[2]), "0,35-44,70");
}

TEST(SmileyGridLayoutTest, NarrowerThanOneCellStillPlacesEveryCellInOneColumn)
{
    // 10 pixels hold no 30 pixel cell, and a column count of 0 would leave nothing to divide the
    // cells by, so one column is the least.
    SmileyGridLayout layout = LayoutSmileyGrid(Sizes(3, 19, 19), 10, false, 96, 96);
    EXPECT_EQ(layout.columns, 1);
    EXPECT_EQ(Rect(layout.cells[2]), "0,60-30,90");
    EXPECT_EQ(layout.scrollMax, 90);
    // The compact layout gets no width at all and still places one cell to a row.
    layout = LayoutSmileyGrid(Sizes(2, 19, 19), 0, true, 96, 96);
    EXPECT_EQ(Rect(layout.cells[1]), "0,30-30,60");
}

TEST(SmileyGridLayoutTest, NoCellsLeaveTheScrollRangeAtZero)
{
    // Without cells there is no last cell to take a height from, so both layouts must handle the
    // empty list on its own.
    for (bool compact : {false, true}) {
        SmileyGridLayout layout = LayoutSmileyGrid({}, 240, compact, 96, 96);
        EXPECT_TRUE(layout.cells.empty());
        EXPECT_EQ(layout.scrollMax, 0);
    }
}

TEST(SmileyGridLayoutTest, CompactRowsEndAtTheRightEdgeAndTakeTheirTallest)
{
    struct Case {
        int dpi;
        std::vector<SIZE> sizes;
        int width;
        // In the first case the cells of 30 and 50 end at 80, and another 30 would reach 110, past
        // 100. The third cell therefore opens a row at y = 40, the height of the tallest before
        // it, and the 30 wide cell beside that tallest one is stretched to 40 as well. In the
        // second row 30 + 60 = 90, so the last cell moves down to y = 70.
        std::vector<std::string> cells;
    } cases[] = {
        {96, {{19, 19}, {50, 40}, {19, 19}, {60, 19}, {19, 19}}, 100,
         {"0,0-30,40", "30,0-80,40", "0,40-30,70", "30,40-90,70", "0,70-30,100"}},
        {192, {{38, 38}, {100, 80}, {38, 38}}, 200, {"0,0-60,80", "60,0-160,80", "0,80-60,140"}},
        // A smiley wider than the grid opens its own row and never leaves an empty one above.
        {96, {{120, 19}, {19, 19}}, 100, {"0,0-120,30", "0,30-30,60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        SmileyGridLayout layout = LayoutSmileyGrid(c.sizes, c.width, true, c.dpi, c.dpi);
        std::vector<std::string> got;
        for (const RECT& r : layout.cells) got.push_back(Rect(r));
        EXPECT_EQ(got, c.cells);
        // Cells of a row share their bottom edge, so the last cell's bottom is the height of the
        // content. The call to back() needs a case with at least one cell.
        EXPECT_EQ(layout.scrollMax, layout.cells.back().bottom);
    }
}

TEST(SmileyGridLayoutTest, UpAndDownTakeTheNearestCellOfTheNextRow)
{
    // Uniform, 8 columns: 20 cells, the last row holds 16..19.
    std::vector<RECT> uniform = LayoutSmileyGrid(Sizes(20, 19, 19), 240, false, 96, 96).cells;
    // The same grid at twice the density, so a key move must lead to the same cell numbers.
    std::vector<RECT> uniform192 = LayoutSmileyGrid(Sizes(20, 38, 38), 480, false, 192, 192).cells;
    // Compact: row 0 = 0 (30 wide), 1 (50); row 1 = 2 (30), 3 (60); row 2 = 4.
    std::vector<RECT> compact =
        LayoutSmileyGrid({{19, 19}, {50, 40}, {19, 19}, {60, 19}, {19, 19}}, 100, true, 96, 96).cells;
    struct Case {
        const char* name;
        // A reference, so the vectors above must outlive the table.
        const std::vector<RECT>& cells;
        bool up;
        // From 13, in column 5 of the second row, the cell below would be 21. The last row ends at
        // 19, which is the nearest. With no row left in the key's direction the move goes to the
        // end of the grid: Down from 17 gives 19, Up from 5 gives 0. In the compact grid cell 1
        // spans x 30 to 80 and so leads to cell 3, at 30 to 90, and not to cell 2, at 0 to 30.
        int from, to;
    } cases[] = {
        {"down from 1", uniform, false, 1, 9},
        {"down from 9", uniform, false, 9, 17},
        {"down into a short last row", uniform, false, 13, 19},
        {"down in the last row", uniform, false, 17, 19},
        {"up from 17", uniform, true, 17, 9},
        {"up in the first row", uniform, true, 5, 0},
        {"up from 0", uniform, true, 0, 0},
        {"down at 192 dpi", uniform192, false, 2, 10},
        {"up at 192 dpi", uniform192, true, 10, 2},
        {"compact down from 1", compact, false, 1, 3},
        {"compact down from 0", compact, false, 0, 2},
        {"compact up from 3", compact, true, 3, 1},
        {"compact down to the last", compact, false, 3, 4},
        {"compact up from 4", compact, true, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.up ? SmileyGridUp(c.cells, c.from) : SmileyGridDown(c.cells, c.from), c.to);
    }
    // One column: Up and Down move one cell.
    std::vector<RECT> column = LayoutSmileyGrid(Sizes(4, 19, 19), 20, false, 96, 96).cells;
    // A width of 20 is less than one 30 pixel cell, so the four cells stand in one column.
    EXPECT_EQ(SmileyGridUp(column, 2), 1);
    EXPECT_EQ(SmileyGridDown(column, 1), 2);
}

TEST(SmileyGridLayoutTest, HitTestIncludesEdgesAndEnsureVisibleScrollsBothWays)
{
    std::vector<RECT> cells = LayoutSmileyGrid(Sizes(20, 19, 19), 240, false, 96, 96).cells;
    // Cell 9 spans 30 to 60 both ways, so this is its centre.
    EXPECT_EQ(SmileyGridHitTest(cells, POINT{45, 45}), 9);
    EXPECT_EQ(SmileyGridHitTest(cells, POINT{0, 0}), 0);
    // The last row, y 60 to 90, holds only cells 16 to 19 and ends at x = 120.
    EXPECT_EQ(SmileyGridHitTest(cells, POINT{200, 80}), -1);  // past the last cell of the last row
    // The arguments are the cell, the present scroll position and the height of the view. Cell 19
    // ends at 90, so a view of 50 moves down just far enough: 90 - 50 = 40.
    EXPECT_EQ(SmileyGridEnsureVisible(cells[19], 0, 50), 40);
    // Cell 0 starts above the view, so the view goes back to the cell's top.
    EXPECT_EQ(SmileyGridEnsureVisible(cells[0], 40, 50), 0);
    // Cell 9 spans 30 to 60 and the view 25 to 75. A cell in full view leaves the position as it
    // is.
    EXPECT_EQ(SmileyGridEnsureVisible(cells[9], 25, 50), 25);
}

TEST(SmileyStripLayoutTest, FillCountsTheSmileyThatUsesTheLastRoom)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        // At 96 dpi the first slot starts at x = 1 and a 19 pixel smiley takes 39, so starts are
        // 1, 40, 79 and 118. A width of 118 leaves the fourth no pixel and gives 3, while 119
        // leaves it one and gives 4. A smiley thus counts as soon as its slot starts inside the
        // strip, even if most of it is cut off.
        int clientWidth, dpi, count;
    } cases[] = {
        {"exact fit", std::vector<int>(10, 19), 1 + 3 * 39, 96, 3},
        {"one pixel more", std::vector<int>(10, 19), 2 + 3 * 39, 96, 4},
        {"wide smilies", {50, 50, 50}, 100, 96, 2},
        {"at 192 dpi", std::vector<int>(10, 38), 2 + 3 * 78, 192, 3},
        {"more room than smilies", {19, 19}, 400, 96, 2},
        {"no room", {19}, 1, 96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SmileyStripFillCount(c.widths, c.clientWidth, c.dpi), c.count);
    }
}

TEST(SmileyStripLayoutTest, TrimKeepsAtLeastOneCellAndCutsAtTheEdge)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        // Trimming uses the same slots. With a width of 60 the third starts at 79, outside, and
        // the second, from 40, is kept although the edge cuts it. At 192 dpi the starts are 2, 80
        // and 158, so a width of 3 + 156 = 159 just keeps the third.
        int clientWidth, dpi, kept;
    } cases[] = {
        {"narrow strip", {19, 19, 19}, 10, 96, 1},
        {"last cut at the edge", {19, 19, 19}, 60, 96, 2},
        {"room exactly used", {19, 19, 19}, 1 + 2 * 39, 96, 2},
        {"one pixel left", {19, 19, 19}, 2 + 2 * 39, 96, 3},
        {"all fit", {19, 19}, 300, 96, 2},
        {"at 192 dpi", {38, 38, 38}, 3 + 2 * 78, 192, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SmileyStripKeepCount(c.widths, c.clientWidth, c.dpi), c.kept);
    }
}

TEST(SmileyStripLayoutTest, SlotsAndHits)
{
    std::vector<int> widths = {19, 50, 19};
    // A slot has a least width: 19 takes 39 pixels, while 50 is wide enough to take 51, which puts
    // the third start at 40 + 51 = 91.
    EXPECT_EQ(SmileyStripSlotStarts(widths, 96), (std::vector<int>{1, 40, 91}));
    // At 192 dpi the least slot is 78 pixels, and 50 now falls below it, so the starts are evenly
    // spaced.
    EXPECT_EQ(SmileyStripSlotStarts(widths, 192), (std::vector<int>{2, 80, 158}));
    struct Case {
        int x, cell;
    } cases[] = {{0, 0}, {40, 0}, {41, 1}, {91, 1}, {92, 2}, {130, 2}, {131, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(SmileyStripHitTest(widths, c.x, 96), c.cell);
    }
}

// An element that records every frame its owner was told of.
struct Recorder : IAnimatedElementOwner {
    std::vector<std::pair<int, int>> told;  // smiley, frame
    // The smiley's number is stored instead of the element's address, so entries compare as plain
    // numbers, in the order of the calls.
    void OnFrameChanged(AnimatedElement* element, int frame) override { told.emplace_back(element->Smiley(), frame); }
};

TEST(AnimationScheduleTest, TheTimerFollowsTheNearestFrameChange)
{
    Recorder owner;
    AnimationSchedule schedule;
    // a and a2 have the same smiley number, which is what makes them share a group later.
    AnimatedElement a(0, &owner), b(1, &owner), a2(0, &owner);
    EXPECT_EQ(schedule.Register(&a, {150, 300}), AnimationSchedule::NewGroup);
    // A period of 0 means that a frame is due now: a new group has yet to show its first one.
    EXPECT_EQ(schedule.Period(), 0);
    EXPECT_EQ(schedule.Tick(), 150);  // a's first frame at once
    EXPECT_EQ(a.Frame(), 0);
    EXPECT_EQ(schedule.Register(&b, {150, 150, 150}), AnimationSchedule::NewGroup);
    EXPECT_EQ(schedule.Period(), 0);
    // a has its frame 0 already and is not told again, so the record below holds one entry for
    // each smiley.
    EXPECT_EQ(schedule.Tick(), 150);  // only the new group moves
    EXPECT_EQ(owner.told, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    // Two elements of one smiley share its group and frame.
    EXPECT_EQ(schedule.Register(&a2, {150, 300}), AnimationSchedule::Joined);
    EXPECT_EQ(schedule.Groups().size(), 2u);
    struct Step {
        int period, frameA, frameB;
    } steps[] = {{150, 1, 1}, {150, 1, 2}, {150, 0, 0}, {150, 1, 1}, {150, 1, 2}};
    // Time is counted from the first frames. a shows frame 1 from 150 to 450 ms, b changes every
    // 150. At 300 only b moves, to 2, and at 450 both wrap to 0. Tick returns the wait to the
    // nearest change, and b keeps that at 150 throughout. a2 has to show a's frame at each step
    // because it has no timing of its own.
    for (const Step& s : steps) {
        EXPECT_EQ(schedule.Tick(), s.period);
        EXPECT_EQ(a.Frame(), s.frameA);
        EXPECT_EQ(a2.Frame(), s.frameA);
        EXPECT_EQ(b.Frame(), s.frameB);
    }
}

TEST(AnimationScheduleTest, AGifsDelaysOfZeroAndOneHundredFiftyAndThreeHundredMilliseconds)
{
    using namespace GifTest;
    GifBuilder gif;
    gif.Header(1, 1, {{0, 0, 0}, {255, 255, 255}});
    // GIF delays are in hundredths of a second, so 15 and 30 become 150 and 300 ms. The delay of 0
    // must come out as 150 too, or the animation would run without a pause.
    for (int hundredths : {0, 15, 30}) gif.Control(1, hundredths, -1).Image(0, 0, 1, 1, {1}, 2);
    gif.Trailer();
    GifImage image;
    DecodeGif(image, gif.bytes.data(), gif.bytes.size());
    SmileyPicture picture;
    MakeSmileyFrames(image, picture);
    std::vector<int> delays;
    for (const SmileyFrame& frame : picture.frames) delays.push_back(frame.delay);
    // The schedule below is fed with these delays, so wrong ones end the test here.
    ASSERT_EQ(delays, (std::vector<int>{150, 150, 300}));
    Recorder owner;
    AnimationSchedule schedule;
    AnimatedElement element(0, &owner);
    schedule.Register(&element, delays);
    std::vector<int> periods, frames;
    for (int i = 0; i < 5; ++i) {
        periods.push_back(schedule.Tick());
        frames.push_back(element.Frame());
    }
    // Each tick returns the delay of the frame it has just shown: frame 2 gives 300, and then the
    // cycle starts again at 150.
    EXPECT_EQ(periods, (std::vector<int>{150, 150, 300, 150, 150}));
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST(AnimationScheduleTest, PicturesOfFewerThanTwoFramesNeverRegister)
{
    Recorder owner;
    AnimationSchedule schedule;
    AnimatedElement none(0, &owner), one(1, &owner);
    EXPECT_EQ(schedule.Register(&none, {}), AnimationSchedule::Refused);
    EXPECT_EQ(schedule.Register(&one, {150}), AnimationSchedule::Refused);
    EXPECT_TRUE(schedule.Empty());
    // With nothing to animate the wait is the longest one and not 0, since 0 would mean a frame
    // due at once.
    EXPECT_EQ(schedule.Tick(), kAnimationLongestWait);
    EXPECT_TRUE(owner.told.empty());
}

TEST(AnimationScheduleTest, TheLastUnregisterEmptiesTheSchedule)
{
    Recorder owner;
    AnimationSchedule schedule;
    AnimatedElement a(0, &owner), a2(0, &owner), b(1, &owner);
    schedule.Register(&a, {150, 150});
    schedule.Register(&a2, {150, 150});
    schedule.Register(&b, {200, 150});
    // The result tells whether this call left the schedule empty. a goes, but a2 still holds the
    // group of smiley 0.
    EXPECT_FALSE(schedule.Unregister(&a));
    // b was the only element of its group, so that group goes with it, while the other remains.
    EXPECT_FALSE(schedule.Unregister(&b));
    EXPECT_EQ(schedule.Groups().size(), 1u);
    EXPECT_FALSE(schedule.Unregister(&b));  // no longer there
    EXPECT_TRUE(schedule.Unregister(&a2));
    EXPECT_TRUE(schedule.Empty());
    // Registering again starts over at frame 0 at once.
    EXPECT_EQ(schedule.Register(&a, {150, 150}), AnimationSchedule::NewGroup);
    schedule.Tick();
    EXPECT_EQ(a.Frame(), 0);
}

std::vector<std::vector<int>> Spans(const std::vector<SmileyCodeSpan>& found)
{
    // The order is kept as found, so comparing the results checks the order of the spans too.
    std::vector<std::vector<int>> out;
    for (const SmileyCodeSpan& s : found) out.push_back({int(s.start), int(s.length), s.smiley, s.code});
    return out;
}

// A search of text with budget and taken ranges, and the spans it should find.
struct SpanCase {
    const char* name;
    std::wstring text;
    // The largest number of spans the search may return.
    int budget;
    // Start and length of ranges where no code may be found. They may overlap or run past the end
    // of the text.
    std::vector<std::pair<size_t, size_t>> taken;
    std::vector<std::vector<int>> spans;  // start, length, smiley, code
};

TEST(SmileyCodeSearchTest, EarlierSmiliesWinAndTheBudgetEnds)
{
    // In L":-))" smiley 0 claims places 0 to 2, so the longer code of smiley 1 finds them taken.
    // With a budget of 3, the first three of four L":)" use it up and neither the fourth nor
    // L"8-)" is reported.
    std::vector<std::vector<std::wstring>> pack = {{L":-)", L":)"}, {L":-))"}, {L"8-)"}};
    const SpanCase cases[] = {
        {"one", L"hi :-)", 10, {}, {{3, 3, 0, 0}}},
        {"overlap goes to the earlier smiley", L":-))", 10, {}, {{0, 3, 0, 0}}},
        {"second code", L":) and :-)", 10, {}, {{0, 2, 0, 1}, {7, 3, 0, 0}}},
        {"budget", L":):):):)8-)", 3, {}, {{0, 2, 0, 1}, {2, 2, 0, 1}, {4, 2, 0, 1}}},
        {"taken range", L"x:-)8-)", 10, {{0, 3}}, {{4, 3, 2, 0}}},
        {"case and nothing", L"no smiley", 10, {}, {}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Spans(SmileyCodeIndex(pack).Find(c.text, c.budget, c.taken)), c.spans);
    }
}

// Codes that overlap, contain or repeat one another: each code in pack order claims every place it
// occurs that nothing claimed before, so a later smiley never takes what an earlier one holds, even
// where its code is the longer, and the budget goes to the earliest smilies, not the first places.
TEST(SmileyCodeSearchTest, OverlappingCodesGoInPackOrder)
{
    // Smiley 4 repeats a code of smiley 0, which has claimed each of its places first. The empty
    // code of smiley 5 matches nothing but still counts, so L"-" is code 1. In L")8)8-)" smiley 2
    // takes 3 to 5 first, then L")8" fits at 0 but not at 2, and L")" gets what is left at 2.
    const std::vector<std::vector<std::wstring>> pack = {
        {L":-)", L":)"}, {L":-))"}, {L"8-)"}, {L")8"}, {L":)"}, {L"", L"-"}, {L"\x0436\x0436"}, {L")"}};
    const SmileyCodeIndex index(pack);
    const SpanCase cases[] = {
        {"a longer later code loses", L":-))", 10, {}, {{0, 3, 0, 0}, {3, 1, 7, 0}}},
        {"two smilies side by side", L"8-):)", 10, {}, {{0, 3, 2, 0}, {3, 2, 0, 1}}},
        {"an earlier smiley takes the middle", L")8-)", 10, {}, {{0, 1, 7, 0}, {1, 3, 2, 0}}},
        {"a later code fills what is left", L")8)8-)", 10, {}, {{0, 2, 3, 0}, {2, 1, 7, 0}, {3, 3, 2, 0}}},
        {"a repeated code keeps its first smiley", L":) :)", 10, {}, {{0, 2, 0, 1}, {3, 2, 0, 1}}},
        {"an empty code keeps its number", L"a-b :-)", 10, {}, {{1, 1, 5, 1}, {4, 3, 0, 0}}},
        {"the budget goes in pack order", L":) 8-) :)", 2, {}, {{0, 2, 0, 1}, {7, 2, 0, 1}}},
        {"the budget goes in pack order, then place", L")) :) 8-)", 3, {}, {{3, 2, 0, 1}, {6, 3, 2, 0}, {0, 1, 7, 0}}},
        {"taken ranges leave the rest", L":-):-)", 10, {{2, 2}}, {{1, 1, 5, 1}, {4, 1, 5, 1}, {5, 1, 7, 0}}},
        {"overlapping taken ranges", L"8-)8-):)", 10, {{1, 3}, {0, 2}, {6, 1}}, {{4, 1, 5, 1}, {5, 1, 7, 0}, {7, 1, 7, 0}}},
        {"a taken range past the end", L":)", 10, {{1, 100}}, {}},
        {"beyond the basic letters", L"\x0436\x0436\x0436", 10, {}, {{0, 2, 6, 0}}},
        {"a code cut by the text's end", L"8-", 10, {}, {{1, 1, 5, 1}}},
        {"an empty text", L"", 10, {}, {}},
        {"no budget", L":)", 0, {}, {}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int>> expected = c.spans;
        // Some cases list their spans in the order they are claimed, while Find returns them by
        // start. Vectors compare by their first number, the start, and no two spans share one.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Spans(index.Find(c.text, c.budget, c.taken)), expected);
    }
    // An index made without a pack must find nothing.
    EXPECT_TRUE(Spans(SmileyCodeIndex().Find(L":)", 10)).empty());
}

// The rule said plainly: every code in pack order, each place it occurs from the left.
std::vector<SmileyCodeSpan> EachCodeInTurn(const std::wstring& text, const std::vector<std::vector<std::wstring>>& pack,
                                           int budget, const std::vector<std::pair<size_t, size_t>>& taken)
{
    std::vector<SmileyCodeSpan> spans;
    // Taken ranges and claimed spans go into one list, so a single test covers both.
    std::vector<std::pair<size_t, size_t>> used = taken;
    // Two ranges overlap when each starts before the other ends. By this rule a range of length 0
    // still blocks a code that has it strictly inside: {2, 0} blocks places 1 to 3 but not a code
    // starting at 2. The random rounds make such ranges, so the index has to treat them alike.
    auto free = [&](size_t start, size_t length) {
        for (const auto& r : used)
            if (start < r.first + r.second && r.first < start + length) return false;
        return true;
    };
    for (size_t smiley = 0; smiley < pack.size(); ++smiley)
        for (size_t code = 0; code < pack[smiley].size(); ++code) {
            const std::wstring& what = pack[smiley][code];
            // An empty string would be found at every position. Skipping it here and not in the
            // loop leaves the code numbers as they are.
            if (what.empty()) continue;
            // The search goes on one unit further, not one code further, because a blocked place
            // may overlap a free one. After a claim, overlapping places fail the test above by
            // themselves.
            for (size_t at = text.find(what); at != std::wstring::npos && budget > 0; at = text.find(what, at + 1))
                if (free(at, what.size())) {
                    spans.push_back(SmileyCodeSpan{at, what.size(), int(smiley), int(code)});
                    used.emplace_back(at, what.size());
                    --budget;
                }
        }
    // Claimed spans do not overlap, so their starts differ and the order is fully defined.
    std::sort(spans.begin(), spans.end(), [](const SmileyCodeSpan& a, const SmileyCodeSpan& b) { return a.start < b.start; });
    return spans;
}

// Small alphabets make codes overlap, nest and repeat everywhere: the search agrees with the rule on
// many random packs, texts, taken ranges and budgets.
TEST(SmileyCodeSearchTest, AgreesWithEachCodeInTurnOnRandomTexts)
{
    unsigned seed = 12345;
    // The state wraps as unsigned arithmetic does, which gives the same rounds on each run. The
    // upper bits are used because the lowest bits of such a generator repeat after very few steps.
    // The argument must not be 0.
    auto next = [&seed](unsigned below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    auto word = [&](size_t length, unsigned letters) {
        std::wstring w;
        for (size_t i = 0; i < length; ++i) w += wchar_t(L'a' + next(letters));
        return w;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::vector<std::wstring>> pack(1 + next(12));
        for (auto& codes : pack) {
            codes.resize(1 + next(3));
            for (auto& code : codes) code = word(next(5), 3);  // now and then empty
        }
        // Codes use the letters a to c and the text a to d, so a d matches no code and breaks the
        // text into pieces.
        const std::wstring text = word(next(40), 4);
        std::vector<std::pair<size_t, size_t>> taken(next(3));
        // Starts go up to 41 in a text of at most 39 units, so some ranges lie past its end.
        for (auto& r : taken) r = {next(42), next(6)};
        const int budget = int(next(14));
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(Spans(SmileyCodeIndex(pack).Find(text, budget, taken)), Spans(EachCodeInTurn(text, pack, budget, taken)));
    }
}

// A peer's message may be a megabyte long and the user's pack may hold kSmileyMaxPackCodes codes:
// the search looks at each unit of the text a bounded number of times, whatever the pack's size
// (searching for each code in turn took steps in proportion to their product).
TEST(SmileyCodeSearchTest, WorkGrowsWithTheTextNotThePack)
{
    // Codes of every length up to the longest a pack keeps, many sharing their first units.
    std::vector<std::vector<std::wstring>> pack;
    for (size_t i = 0; i < kSmileyMaxPackCodes; ++i) {
        std::wstring code = i % 2 ? L":-" : L"8";
        // The wanted length runs through 1 to kSmileyCodeMaxBytes as i grows, though a code that
        // begins with two units is never shorter than 2. The rest is drawn from i, and once v has
        // reached 0 the code is filled up with '-'.
        for (size_t v = i; code.size() < 1 + i % size_t(kSmileyCodeMaxBytes); v /= 3) code += L"-)(D"[v % 4];
        pack.push_back({code});
    }
    const SmileyCodeIndex index(pack);
    const size_t units = 20000;
    // The text ends with a whole part and so may be slightly longer than units: six-unit parts
    // give 20004.
    auto repeat = [units](const std::wstring& part) {
        std::wstring out;
        while (out.size() < units) out += part;
        return out;
    };
    std::vector<std::pair<size_t, size_t>> everyOther;
    // Ten thousand ranges of one unit leave gaps of one unit, so a search that walked the whole
    // list at each place would go far over the bound.
    for (size_t at = 0; at < units; at += 2) everyOther.emplace_back(at, 1);
    struct Case {
        const char* name;
        std::wstring text;
        // 99 lets the budget run out early where codes are plentiful. 100000 is more than the text
        // has places, so there the search must go through to the end.
        int budget;
        std::vector<std::pair<size_t, size_t>> taken;
    } cases[] = {
        {"no code in it", repeat(L"a"), 99, {}},
        {"first units of codes", repeat(L":-"), 99, {}},
        {"codes everywhere", repeat(L":-)8-)"), 99, {}},
        {"codes inside a link", repeat(L":-)8-)"), 99, {{0, units}}},
        {"codes between many taken ranges", repeat(L":-)8-)"), 99, everyOther},
        {"every code found", repeat(L"8-)"), 100000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t work = 0;
        index.Find(c.text, c.budget, c.taken, &work);
        // Steps are counted instead of time, so the result does not depend on the machine. The
        // bound has the longest code and the text in it but not the number of codes, so it fails
        // if the work starts to follow the pack's size.
        EXPECT_LE(work, 4 * (size_t(kSmileyCodeMaxBytes) + 1) * c.text.size());
    }
}

}  // namespace
