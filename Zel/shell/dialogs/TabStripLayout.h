// The tab strip's arithmetic, free of windows: where the page area and the strip lie, how wide a
// tab is, which tab or scroll arrow is under a point, and how the strip scrolls. The tabbed dialog
// paints, hit-tests and scrolls through these, so the tests check them as tables.
//
// Widths are in pixels; dpiX and dpiY are the screen's densities. While the tabs together are wider
// than the strip, its right end is kept for the two scroll arrows (the left arrow first) and the
// tabs are drawn left of it: no caption runs under an arrow, and a tap there never reaches a tab,
// whether its arrow shows or not. The left arrow shows while the first visible tab is not the first
// (the strip is scrolled), the right one while the tabs from the first visible on run past the
// tabs' area (the strip overflows). Each arrow answers over its whole half of the kept end.
#pragma once

#include <windows.h>

#include <vector>

namespace TabStrip {

enum { HitNone = -1, HitScrollRight = -2, HitScrollLeft = -3 };

// The icon size w, also the stylus threshold that tells a tap from a drag.
int IconSize(int dpiX);

// A tab: the caption's extent, a margin on both sides and, with icons, room for them.
int TabWidth(int textExtent, bool hasIcons, int dpiX);
// Where the caption starts inside its tab.
int CaptionOffset(bool hasIcons, int dpiX);

struct Areas {
    RECT pageArea;
    RECT strip;
};

// From the top: the page area, a one-pixel gap, the strip (1.5 times the font's height), the
// subclass's bottom band.
Areas Layout(const RECT& client, int fontHeight, int bottomBand, int dpiY);

// The width kept at the strip's right end for the arrows.
int ArrowsWidth(int dpiX);
// True when all the tabs together are wider than the strip: the arrows keep their place.
bool NeedsArrows(const std::vector<int>& widths, const RECT& strip);
// Where the tabs are drawn: the strip, less the arrows' place when it is kept.
RECT TabArea(const std::vector<int>& widths, const RECT& strip, int dpiX);
// The two arrows' halves of the kept end (empty rectangles while it is not kept).
RECT LeftArrowRect(const std::vector<int>& widths, const RECT& strip, int dpiX);
RECT RightArrowRect(const std::vector<int>& widths, const RECT& strip, int dpiX);

// True when the tabs from first on reach the area's right edge.
bool Overflows(const std::vector<int>& widths, int first, const RECT& area);

// The tab index under the point, HitScrollRight or HitScrollLeft for an arrow that shows,
// HitNone outside the strip, past the last tab or on an arrow's place while it does not show.
// Edges of the strip are inclusive.
int HitTest(const std::vector<int>& widths, int first, const RECT& strip, const POINT& point, int dpiX);

// The first visible tab that brings the current one into view (areaWidth: the tabs' area's).
int ScrollToTab(const std::vector<int>& widths, int first, int current, int areaWidth);

// The first visible tab after the pressed tab was dragged to x (a client coordinate): the pressed
// tab lands near the stylus.
int ScrollBy(const std::vector<int>& widths, int pressed, int x, int stripLeft);

}  // namespace TabStrip
