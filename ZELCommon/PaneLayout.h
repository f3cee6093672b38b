// Layout arithmetic of a settings or details page once it stands in its tabbed dialog, free of
// windows so that it can be checked alone: a page whose template is narrower than the page area
// stretches the controls that reach the template's right margin to the area's, and a column of
// labels whose texts (in the language chosen) are wider than the column widens into the fields to
// their right, each field keeping at least half its width and the width its own content needs; a
// label still too narrow takes the lines its text needs where its row leaves room, and is otherwise
// left for the tests to report.
//
// Every rectangle is in the page's client pixels; widths and heights of zero or less change nothing.
#pragma once

#include "ZELCommon/ZELCommonApi.h"

#include <windows.h>

#include <vector>

namespace UI {
namespace PaneLayout {

enum Kind {
    Label,       // a static text that may take more room
    PushButton,  // moves rather than grows
    Field,       // anything else: edits, lists, check boxes, pictures
};

struct Item {
    RECT rect;
    Kind kind;
    int textWidth;     // a label's text on one line; 0 for other kinds
    int minWidth = 0;  // what a field needs to show its content whole (a date picker's date); 0 for none
};

// Controls whose right edge lies within a sixteenth of designed from it keep that margin at width:
// push buttons move, the rest grow. A row that the template lays from its left margin to its right
// one with push buttons alone shares the growth out instead, each button wider by an equal part and
// the gaps kept, so that rows of buttons stay a grid; with fields alone, its widest field takes the
// growth and those after it move, each with a label standing over it. Nothing changes when width is
// not larger than designed.
ZELCOMMON_API void Stretch(std::vector<Item>& items, int designed, int width);

// Widens each column of labels (labels sharing their left and right edges) whose widest text does
// not fit, moving the left edge of every control that starts where the column's fields start; each
// such control keeps its right edge and at least half its width, and its minWidth.
ZELCOMMON_API void WidenLabelColumns(std::vector<Item>& items);

// The label at index grown to height, centred on its old middle but never above 0, when that
// rectangle meets no other item; false (and nothing changed) otherwise.
ZELCOMMON_API bool GrowLabel(std::vector<Item>& items, size_t index, int height);

}  // namespace PaneLayout
}  // namespace UI
