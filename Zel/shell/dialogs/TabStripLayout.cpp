/*
 * Computes the tab strip's geometry from tab widths, rectangles and screen density, keeping no
 * state between calls. TabArea decides how much of the strip the tabs get, and the arrow
 * rectangles and HitTest derive from it, so drawing and tapping agree. The scroll functions return
 * a new first visible tab for the caller to keep.
 */
#include "Zel/shell/dialogs/TabStripLayout.h"

namespace TabStrip {

int IconSize(int dpiX)
{
    // At 96 dpi this is 99 * 16 / 96 = 16, at 192 dpi 32.
    return (dpiX + 3) * 16 / 96;
}

int CaptionOffset(bool hasIcons, int dpiX)
{
    return (dpiX + 12) * 4 / 96 + (hasIcons ? (dpiX * 20 + 48) / 96 : 0);
}

int TabWidth(int textExtent, bool hasIcons, int dpiX)
{
    // The margin is rounded before it is doubled, so each side equals the one in CaptionOffset. At
    // 96 dpi a 50-pixel caption with icons gives 50 + 2 * 4 + 20 = 78.
    return textExtent + 2 * ((dpiX + 12) * 4 / 96) + (hasIcons ? (dpiX * 20 + 48) / 96 : 0);
}

Areas Layout(const RECT& client, int fontHeight, int bottomBand, int dpiY)
{
    int height = fontHeight * 3 / 2;
    Areas areas;
    areas.pageArea = client;
    // With a client bottom of 300, font height 14, no band and 96 dpi, the strip spans 279 to 300
    // and the page area ends at 278.
    areas.pageArea.bottom = client.bottom - (dpiY + 48) / 96 - bottomBand - height;
    areas.strip = client;
    areas.strip.bottom = client.bottom - bottomBand;
    areas.strip.top = areas.strip.bottom - height;
    return areas;
}

int ArrowsWidth(int dpiX)
{
    return (dpiX * 50 + 48) / 96;
}

bool NeedsArrows(const std::vector<int>& widths, const RECT& strip)
{
    // Counts from tab 0, not from the first visible one, so the arrows' place does not come and go
    // as the strip scrolls.
    return Overflows(widths, 0, strip);
}

RECT TabArea(const std::vector<int>& widths, const RECT& strip, int dpiX)
{
    RECT area = strip;
    if (NeedsArrows(widths, strip)) area.right = strip.right - ArrowsWidth(dpiX);
    // A strip narrower than the arrows leaves an empty tab area, not an inverted one.
    if (area.right < area.left) area.right = area.left;
    return area;
}

RECT LeftArrowRect(const std::vector<int>& widths, const RECT& strip, int dpiX)
{
    RECT area = TabArea(widths, strip, dpiX);
    RECT arrow = {area.right, strip.top, (area.right + strip.right) / 2, strip.bottom};
    // For an overflowing strip from 0 to 200 at 96 dpi, the arrows take 150 to 175 and 175 to 200.
    return area.right < strip.right ? arrow : RECT{strip.right, strip.top, strip.right, strip.bottom};
}

RECT RightArrowRect(const std::vector<int>& widths, const RECT& strip, int dpiX)
{
    RECT left = LeftArrowRect(widths, strip, dpiX);
    return RECT{left.right, strip.top, strip.right, strip.bottom};
}

bool Overflows(const std::vector<int>& widths, int first, const RECT& area)
{
    long long x = area.left;
    for (size_t i = first < 0 ? 0 : size_t(first); i < widths.size(); ++i) {
        x += widths[i];
        // Tabs that end exactly on the right edge still fit.
        if (x > area.right) return true;
    }
    return false;
}

int HitTest(const std::vector<int>& widths, int first, const RECT& strip, const POINT& point, int dpiX)
{
    if (point.x < strip.left || point.x > strip.right || point.y < strip.top || point.y > strip.bottom)
        return HitNone;
    const RECT area = TabArea(widths, strip, dpiX);
    if (area.right < strip.right && point.x >= area.right) {
        // The arrows' place: an arrow that does not show leaves its half dead.
        if (point.x < LeftArrowRect(widths, strip, dpiX).right) return first > 0 ? HitScrollLeft : HitNone;
        return Overflows(widths, first, area) ? HitScrollRight : HitNone;
    }
    long long end = area.left;
    for (size_t i = first < 0 ? 0 : size_t(first); i < widths.size(); ++i) {
        end += widths[i];
        // A tab cut off by the area's edge owns all that remains up to it. With three 80-pixel
        // tabs and an area ending at 150, x = 90 hits tab 1.
        if (end > area.right || end > point.x) return int(i);
    }
    return HitNone;
}

int ScrollToTab(const std::vector<int>& widths, int first, int current, int areaWidth)
{
    if (current < 0 || current >= int(widths.size())) return first;
    if (first < 0) first = 0;
    // A current tab at or left of the first visible one becomes the leftmost.
    if (first >= current) return current;
    long long excess = -areaWidth;
    for (int i = first; i <= current; ++i) excess += widths[size_t(i)];
    // Drops tabs from the left until the current one fits. Three 80-pixel tabs in 150 pixels with
    // current 2 start at 90 too many, then 10, then -70, so first becomes 2. Stopping at current
    // leaves a tab wider than the area at the left edge.
    while (excess > 0 && first < current) {
        excess -= widths[size_t(first)];
        ++first;
    }
    return first;
}

int ScrollBy(const std::vector<int>& widths, int pressed, int x, int stripLeft)
{
    if (pressed < 0) return 0;
    if (pressed > int(widths.size())) pressed = int(widths.size());
    long long offset = x - stripLeft;
    // Walk left from the pressed tab while the tabs before it still fit left of the stylus.
    long long sum = 0;
    int first = pressed;
    // With 80-pixel tabs, pressed 2 and an offset of 100, one tab fits before the stylus (80 <
    // 100) but two do not (160), so first is 1. An offset of 0 or less makes the pressed tab the
    // first.
    while (first > 0 && sum + widths[size_t(first - 1)] < offset) {
        sum += widths[size_t(first - 1)];
        --first;
    }
    return first;
}

}  // namespace TabStrip
