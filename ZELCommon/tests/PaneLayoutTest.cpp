/*
 * Feeds small hand-made pages of labels, fields and push buttons to the three layout passes and
 * compares the resulting rectangles with worked-out pixel edges. Stretch spreads extra page width,
 * WidenLabelColumns moves the border between labels and fields, and GrowLabel makes one label
 * taller. Each pass changes the vector of items in place, so every case works on its own copy and
 * the table row stays intact for the comparison. The tests call each pass separately, so no result
 * depends on another pass.
 */
#include "ZELCommon/PaneLayout.h"

#include <gtest/gtest.h>

#include <vector>

using UI::PaneLayout::Item;
using UI::PaneLayout::Kind;

namespace {

// A text width of 0 suits cases where the label's text plays no part; minWidth keeps the default
// that Item gives it.
Item At(Kind kind, LONG left, LONG top, LONG right, LONG bottom, int textWidth = 0)
{
    return Item{RECT{left, top, right, bottom}, kind, textWidth};
}

// A field that needs minWidth pixels to show its content whole (a date picker).
Item Needing(int minWidth, LONG left, LONG top, LONG right, LONG bottom)
{
    Item item = At(UI::PaneLayout::Field, left, top, right, bottom);
    item.minWidth = minWidth;
    return item;
}

// Flattens the items to left, right, left, right in vector order, so one comparison covers a whole
// page. Vertical edges are left out.
std::vector<LONG> Edges(const std::vector<Item>& items)
{
    std::vector<LONG> edges;
    for (const Item& item : items) {
        edges.push_back(item.rect.left);
        edges.push_back(item.rect.right);
    }
    return edges;
}

const Kind L = UI::PaneLayout::Label;
const Kind F = UI::PaneLayout::Field;
const Kind B = UI::PaneLayout::PushButton;

}  // namespace

// A page laid out for 200 pixels in a page area 300 wide.
TEST(PaneLayout, ControlsAtTheTemplatesRightMarginReachTheAreas)
{
    // The page gains 300 - 200 = 100 pixels. A field ending at 190 is 10 short of the template's
    // 200, inside the sixteenth (12.5), so its right edge goes to 290 while its left stays at 75.
    // The push button keeps its width of 48 and shifts whole, from 150..198 to 250..298. An item
    // ending at 100 is too far from the margin, and one ending at 220 is already beyond it.
    struct Case {
        const char* name;
        Item item;
        LONG left, right;
    } cases[] = {
        {"a field to the margin grows", At(F, 75, 4, 198, 20), 75, 298},
        {"a field within a sixteenth of it grows", At(F, 75, 4, 190, 20), 75, 290},
        {"a label to the margin grows", At(L, 4, 4, 198, 12, 10), 4, 298},
        {"a push button moves", At(B, 150, 4, 198, 20), 250, 298},
        {"a short field stays", At(F, 4, 4, 100, 20), 4, 100},
        {"a control past the template stays", At(F, 4, 4, 220, 20), 4, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items{c.item};
        UI::PaneLayout::Stretch(items, 200, 300);
        EXPECT_EQ(items[0].rect.left, c.left);
        EXPECT_EQ(items[0].rect.right, c.right);
        EXPECT_EQ(items[0].rect.top, c.item.rect.top);
        // Never narrower or equal: nothing moves.
        std::vector<Item> same{c.item};
        // The same vector goes through three calls in a row, so a change made by any of them shows
        // in the one comparison below. The last call has a template width of 0.
        UI::PaneLayout::Stretch(same, 200, 200);
        UI::PaneLayout::Stretch(same, 200, 150);
        UI::PaneLayout::Stretch(same, 0, 300);
        EXPECT_EQ(Edges(same), Edges({c.item}));
    }
}

// Rows whose last control reaches the margin, in a page laid out for 200 pixels shown 300 wide.
TEST(PaneLayout, ARowFromMarginToMarginSharesTheGrowthByItsKind)
{
    // For three buttons the 100 pixels are shared so that the right edges move by 33, 67 and 100.
    // The widths become 91, 92 and 91, the 9-pixel gaps survive and the last edge lands exactly on
    // 296. With two fields, the 126-pixel one takes the whole growth (4..230) and the 60-pixel one
    // shifts to 236..296.
    const struct {
        const char* name;
        std::vector<Item> row;
        std::vector<LONG> edges;
    } cases[] = {
        {"three buttons: each a third wider, the gaps kept",
         {At(B, 4, 100, 62, 114), At(B, 71, 100, 129, 114), At(B, 138, 100, 196, 114)},
         {4, 95, 104, 196, 205, 296}},
        {"listed out of order: shared in their order on the row",
         {At(B, 138, 100, 196, 114), At(B, 4, 100, 62, 114), At(B, 71, 100, 129, 114)},
         {205, 296, 4, 95, 104, 196}},
        {"one button across the page grows", {At(B, 4, 100, 196, 114)}, {4, 296}},
        {"buttons that start right of the left margin: the last moves",
         {At(B, 100, 100, 140, 114), At(B, 150, 100, 196, 114)},
         {100, 140, 250, 296}},
        {"a field on the row: the button moves",
         {At(F, 4, 100, 150, 114), At(B, 154, 100, 196, 114)},
         {4, 150, 254, 296}},
        {"fields alone: the widest grows, the one after it moves with the label over it",
         {At(F, 4, 100, 130, 114), At(F, 136, 100, 196, 114), At(L, 136, 88, 196, 98, 20), At(L, 4, 88, 130, 98, 20)},
         {4, 230, 236, 296, 236, 296, 4, 130}},
        {"fields alone, the widest last: it grows, the first stays",
         {At(F, 4, 100, 60, 114), At(F, 66, 100, 196, 114)},
         {4, 60, 66, 296}},
        {"one field across the page grows", {At(F, 4, 100, 196, 114)}, {4, 296}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items = c.row;
        // A button on another row stays where it is.
        items.push_back(At(B, 4, 130, 62, 144));
        UI::PaneLayout::Stretch(items, 200, 300);
        std::vector<LONG> edges = Edges(items);
        EXPECT_EQ(std::vector<LONG>(edges.end() - 2, edges.end()), (std::vector<LONG>{4, 62}));
        // The extra button's two edges come off the end so that the rest lines up with the case's
        // own list.
        edges.resize(edges.size() - 2);
        EXPECT_EQ(edges, c.edges);
    }
}

// Rows of a label (4..74) and its field (76..236), 26 pixels apart, as the details pages have.
TEST(PaneLayout, ALabelColumnWidensIntoItsFieldsAsFarAsHalfTheirWidth)
{
    // The column's right edge moves by what its widest text lacks, limited by the fields beside
    // it. A text of 100 in a 70-pixel label asks for 30, giving 104 and 106. A text of 200 asks
    // for 130, but the 160-pixel field keeps 80, so the move stops at 80. A field needing 150
    // allows only 10, and one needing 170 allows none. The field's right edge stays at 236
    // throughout.
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<LONG> expected;  // left and right of each item
    } cases[] = {
        {"texts that fit change nothing",
         {At(L, 4, 6, 74, 19, 60), At(F, 76, 4, 236, 24), At(L, 4, 32, 74, 45, 70), At(F, 76, 30, 236, 50)},
         {4, 74, 76, 236, 4, 74, 76, 236}},
        {"the widest text widens the whole column and moves every field",
         {At(L, 4, 6, 74, 19, 100), At(F, 76, 4, 236, 24), At(L, 4, 32, 74, 45, 40), At(F, 76, 30, 236, 50)},
         {4, 104, 106, 236, 4, 104, 106, 236}},
        {"a field keeps half its width",
         {At(L, 4, 6, 74, 19, 200), At(F, 76, 4, 236, 24)},
         {4, 154, 156, 236}},
        {"a field keeps the width its content needs",
         {At(L, 4, 6, 74, 19, 100), Needing(150, 76, 4, 236, 24), At(L, 4, 32, 74, 45, 40), At(F, 76, 30, 236, 50)},
         {4, 84, 86, 236, 4, 84, 86, 236}},
        {"a field already narrower than its content needs holds the column",
         {At(L, 4, 6, 74, 19, 100), At(F, 76, 4, 236, 24), Needing(170, 76, 30, 236, 50)},
         {4, 74, 76, 236, 76, 236}},
        {"a second line of a list without a label moves with its column",
         {At(L, 4, 6, 74, 19, 90), At(F, 76, 4, 236, 24), At(F, 76, 30, 236, 50)},
         {4, 94, 96, 236, 96, 236}},
        {"a label without a field beside it stays",
         {At(L, 4, 6, 74, 19, 100), At(F, 76, 30, 236, 50)},
         {4, 74, 76, 236}},
        {"another column keeps its own edges",
         {At(L, 4, 6, 74, 19, 90), At(F, 76, 4, 150, 24), At(L, 152, 6, 190, 19, 30), At(F, 192, 4, 236, 24)},
         {4, 94, 96, 150, 152, 190, 192, 236}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items = c.items;
        UI::PaneLayout::WidenLabelColumns(items);
        EXPECT_EQ(Edges(items), c.expected);
    }
}

TEST(PaneLayout, ALabelTakesMoreLinesOnlyWhereItsRowHasRoom)
{
    // The field 4..28 has its middle at 16, so a label 26 high runs from 3 to 29. Around a middle
    // of 10 it would start at -3 and is held at 0. In the third case centring gives 7..33, which
    // would overlap the field ending at 8, so the label keeps its top at 10. In the last, 40
    // pixels from 10 would cross the row at 24, so the call returns false and the rectangle is
    // unchanged.
    struct Case {
        const char* name;
        std::vector<Item> items;
        int height;
        bool grown;
        LONG top, bottom;
    } cases[] = {
        {"centred on its field", {At(L, 4, 10, 74, 23), At(F, 76, 4, 236, 28), At(L, 4, 36, 74, 49)}, 26, true, 3, 29},
        {"never above the page", {At(L, 4, 2, 74, 15), At(F, 76, 0, 236, 20)}, 26, true, 0, 26},
        {"down from its top when the row above is close",
         {At(F, 4, 0, 236, 8), At(L, 4, 10, 74, 23), At(F, 76, 10, 236, 30)}, 26, true, 10, 36},
        {"not over the next row", {At(L, 4, 10, 74, 23), At(L, 4, 24, 74, 37), At(F, 4, 0, 236, 9)}, 40, false, 10, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items = c.items;
        // The label under test is the first item, except in the case that lists the field above it
        // first.
        const size_t label = items[0].kind == L ? 0 : 1;
        EXPECT_EQ(UI::PaneLayout::GrowLabel(items, label, c.height), c.grown);
        EXPECT_EQ(items[label].rect.top, c.top);
        EXPECT_EQ(items[label].rect.bottom, c.bottom);
    }
}
