/*
 * Turns a menu model into a level of measured, positioned items and answers questions about it:
 * what lies under a point, how far to scroll, what a key does. BuildMenuLevel fixes the order:
 * items first, since the layout needs their widths, then the layout, since placing needs the total
 * size. Items run down the columns, so an item's column is its index divided by level.rows, and
 * the scrolling and key code rely on that. Sub-menu pointers lead into the model, which must
 * outlive the level.
 */
#include "Zel/shell/menu/PopupMenuLayout.h"

#include <algorithm>

int MenuItemWidth(const MenuMetrics& metrics, bool noIcons, bool subMenu, int textWidth)
{
    // A picture alone (a grid's cell) is as wide as the picture.
    if (textWidth < 0 && !subMenu) return noIcons ? 0 : metrics.IconWidth();
    // At 96 dpi with pictures, a text of 50 takes 1 + 19 + 50 + 8 = 78, and 94 with the arrow's
    // 16. A text width of 0 or less adds neither text nor gap.
    int width = metrics.P1x() + MenuTextIndent(metrics, noIcons);
    if (textWidth > 0) width += textWidth + MenuTextGap(metrics);
    if (subMenu) width += metrics.IconWidth();
    return width;
}

int MenuTextIndent(const MenuMetrics& metrics, bool noIcons)
{
    return noIcons ? metrics.ScaleX(6) : metrics.ScaleX(19);
}

int MenuTextGap(const MenuMetrics& metrics)
{
    return metrics.ScaleX(8);
}

void BuildMenuItems(const CPopupMenu& menu, const MenuMetrics& metrics, const MenuTextMeasure& measure,
                    CPopupMenuLevel& level)
{
    level.items.clear();
    // Settled for the whole menu before any width is computed: one item with a picture indents the
    // texts of all the others.
    level.noIcons = true;
    for (int i = 0; i < menu.items.GetCount(); ++i)
        if (menu.items[i].kind != MENU_ITEM_SEPARATOR && menu.items[i].images.GetCount() > 0) level.noIcons = false;

    for (int i = 0; i < menu.items.GetCount(); ++i) {
        const CMenuItem& source = menu.items[i];
        if (source.kind == MENU_ITEM_SEPARATOR) {
            // A separator at the top is dropped and several in a row make one line. Separators
            // take no index, so positions in the level can differ from those in the model.
            if (!level.items.empty()) level.items.back().flags |= MenuItemLineBelow;
            continue;
        }
        MenuLevelItem item;
        item.flags = source.kind == MENU_ITEM_INFO      ? MenuItemInactive
                     : source.kind == MENU_ITEM_SUBMENU ? MenuItemHasSubMenu
                                                        : MenuItemPlain;
        if (source.checked) item.flags |= MenuItemChecked;
        item.icons = source.images;
        item.text = source.text;
        item.subMenu = source.kind == MENU_ITEM_SUBMENU ? source.subMenu : nullptr;
        item.callback = source.callback;
        item.id = source.commandId;
        item.data = source.argument;
        // An empty text is passed as -1, which makes an item without a sub-menu as wide as its
        // picture alone.
        item.width = MenuItemWidth(metrics, level.noIcons, item.flags & MenuItemHasSubMenu,
                                   source.text.IsEmpty() ? -1 : measure ? measure(source.text, false) : 0);
        level.items.push_back(item);
    }

    level.titled = !menu.title.IsEmpty();
    level.title = MenuLevelItem();
    if (level.titled) {
        level.title.flags = MenuItemTitle;
        level.title.text = menu.title;
        level.title.width = (measure ? measure(menu.title, true) : 0) + 2 * metrics.ScaleX(10);
    }
}

void LayoutMenuLevel(CPopupMenuLevel& level, const MenuMetrics& metrics, const RECT& bounds)
{
    level.bounds = bounds;
    const int p1x = metrics.P1x(), p1y = metrics.P1y();
    int w = 0;
    for (const MenuLevelItem& item : level.items) w = std::max(w, item.width);
    int h = metrics.wideMenu ? metrics.ScaleY(25) : metrics.ScaleY(16);
    // Never wider than the bounds (a longer text ends in an ellipsis), never narrower than a row is high.
    w = std::min(w, int(bounds.right - bounds.left) - 2 * p1x);
    // Applied last, so in very narrow bounds the minimum wins over the limit above.
    w = std::max(w, h);
    const int titleHeight = level.titled ? metrics.IconHeight() + 2 * p1y : 0;

    const int count = level.Count();
    // Rows that fit; bounds lower than one row still take one.
    int fit = (bounds.bottom - 2 * p1y - bounds.top - titleHeight) / (h + p1y);
    if (fit < 1) fit = 1;
    // Both divisions round up. Five items where four rows fit give 4 / 4 + 1 = 2 columns and then
    // 4 / 2 + 1 = 3 rows, so the columns hold 3 and 2 items rather than 4 and 1.
    level.columns = count > 0 ? (count - 1) / fit + 1 : 1;
    level.rows = count > 0 ? (count - 1) / level.columns + 1 : 0;

    if (level.titled) {
        level.title.x = metrics.ScaleX(11);
        level.title.y = (metrics.dpiY + 24) * 2 / 96;
        if ((w + p1x) * level.columns - p1x < level.title.width) {
            // Shares the title's width among the columns, less the pixels between them. A title of
            // 121 over two columns of 50 gives 122 / 2 - 1 = 60, and 60 + 1 + 60 is 121 again.
            int widened = (level.title.width + p1x) / level.columns - p1x;
            int widest = bounds.right - bounds.left - 2;
            w = std::max(w, std::min(widened, widest));
        }
    }
    level.itemSize.cx = w;
    level.itemSize.cy = h;

    for (int index = 0; index < count; ++index) {
        // rows is 0 just when there are no items, and then the loop does not run. With three rows,
        // index 4 stands in column 1, row 1.
        int column = index / level.rows, row = index % level.rows;
        level.items[size_t(index)].x = p1x + column * (w + p1x);
        level.items[size_t(index)].y = p1y + row * (h + p1y) + titleHeight;
    }
    level.total.cx = p1x + level.columns * (w + p1x);
    level.total.cy = p1y + level.rows * (h + p1y) + titleHeight;
}

RECT PlaceMenu(const SIZE& size, const POINT& anchor, int alignment, const RECT& bounds)
{
    const int cx = size.cx, cy = size.cy;
    int left = anchor.x, top = anchor.y;
    // The same corner on the anchor's other side: a menu opening right opens left, one opening
    // down opens up, and the other way round; a centred axis has no other side.
    int otherLeft = anchor.x - cx, otherTop = anchor.y - cy;
    switch (alignment) {
    case MenuAlignTopCentre: left -= cx / 2; otherLeft = left; break;
    case MenuAlignTopRight: left -= cx; otherLeft = anchor.x; break;
    case MenuAlignAboveLeft: top -= cy; otherTop = anchor.y; break;
    case MenuAlignAboveCentre: left -= cx / 2; otherLeft = left; top -= cy; otherTop = anchor.y; break;
    case MenuAlignAboveRight: left -= cx; otherLeft = anchor.x; top -= cy; otherTop = anchor.y; break;
    case MenuAlignLeftMiddle: top -= cy / 2; otherTop = top; break;
    case MenuAlignRightMiddle: left -= cx; otherLeft = anchor.x; top -= cy / 2; otherTop = top; break;
    default: break;
    }
    // Into the bounds along one axis: as placed, or on the other side, or, when neither fits,
    // against the near edge or, sticking out past the far edge, to whichever side loses less.
    auto fit = [](int start, int other, int length, int low, int high) {
        // A menu 100 long at anchor 200 in bounds 0 to 240 would end at 300, so it takes the other
        // side, 100 to 200.
        if (start >= low && start + length <= high) return start;
        if (other >= low && other + length <= high) return other;
        if (start < low) return low;
        int overflow = start + length - high;
        int room = start - low;
        // The overflow exceeds the room exactly when the menu is longer than the bounds; it then
        // starts at low and loses its end. Otherwise it is pushed back to end at high: 200 long
        // from 100 in 0 to 240 starts at 40.
        return overflow > room ? low : high - length;
    };
    left = fit(left, otherLeft, cx, bounds.left, bounds.right);
    top = fit(top, otherTop, cy, bounds.top, bounds.bottom);
    RECT placed = {left, top, left + cx, top + cy};
    RECT window = {};
    // A level larger than the bounds keeps its full total size; the window alone is cut, and that
    // difference makes Scrolls true.
    IntersectRect(&window, &placed, &bounds);
    return window;
}

RECT MenuBounds(const RECT& area, const RECT& workArea)
{
    RECT bounds = {};
    if (!IntersectRect(&bounds, &area, &workArea)) return workArea;
    return bounds;
}

void BuildMenuLevel(const CPopupMenu& menu, const MenuMetrics& metrics, const MenuTextMeasure& measure,
                    const RECT& bounds, const POINT& anchor, int alignment, CPopupMenuLevel& level)
{
    BuildMenuItems(menu, metrics, measure, level);
    LayoutMenuLevel(level, metrics, bounds);
    level.window = PlaceMenu(level.total, anchor, alignment, bounds);
}

int MenuHitTest(const CPopupMenuLevel& level, const SIZE& client, const POINT& point, int scroll)
{
    if (point.x < 0 || point.y < 0 || point.x > client.cx || point.y > client.cy) return -2;
    for (int i = 0; i < level.Count(); ++i) {
        const MenuLevelItem& item = level.items[size_t(i)];
        // The scroll offset is 0 or negative, so subtracting it turns a client position into a
        // level position: 10 at scroll -40 is 50.
        int x = point.x - scroll;
        // The inclusive far edges also take in the first pixel of the gap after an item. A point
        // on the title finds no item and gives -1.
        if (item.x <= x && x <= item.x + level.itemSize.cx && item.y <= point.y && point.y <= item.y + level.itemSize.cy)
            return i;
    }
    return -1;
}

int ClampMenuScroll(const CPopupMenuLevel& level, int clientWidth, int scroll)
{
    int lowest = -(level.total.cx - clientWidth);
    // A level narrower than the client would give a positive bound; 0 keeps it at the left edge.
    if (lowest > 0) lowest = 0;
    return std::max(lowest, std::min(0, scroll));
}

int ScrollToSelection(const CPopupMenuLevel& level, const MenuMetrics& metrics, int clientWidth, int selected,
                      int scroll)
{
    if (!level.Scrolls(clientWidth) || selected < 0 || level.rows <= 0) return scroll;
    const int p1x = metrics.P1x(), w = level.itemSize.cx;
    int column = selected / level.rows;
    int left = column * (w + p1x);
    int available = clientWidth - 2 * p1x;
    int centre = (available - w) / 2;
    // Centred, unless the columns on either side would not fill the room beside it.
    int remaining = (level.columns - column - 1) * (w + p1x);
    // Where the column should start on screen. With a client of 242, a gap of 1 and six columns of
    // 60, centre is 90. Column 3 starts at 183 and has 122 to its right, so it is centred at
    // scroll 90 - 183 = -93. Column 5 has nothing to its right, so its target is 180 and the
    // scroll 180 - 305 = -125, the lowest allowed.
    int target;
    if (left <= centre) target = left;
    else if (remaining < available - w - centre) target = available - w - remaining;
    else target = centre;
    return ClampMenuScroll(level, clientWidth, target - left);
}

MenuKeyResult MenuKey(const CPopupMenuLevel& level, int selected, int virtualKey)
{
    const int count = level.Count();
    if (count == 0) return {MenuKeyResult::Nothing, selected};
    const int last = count - 1;
    const int rows = level.rows > 0 ? level.rows : 1;
    const bool valid = selected >= 0 && selected < count;
    const int flags = valid ? level.items[size_t(selected)].flags : 0;
    switch (virtualKey) {
    // Up and Down step by index, so they run on from the foot of one column to the head of the
    // next and wrap at both ends. Without a valid selection Up starts at the last item and Down at
    // the first.
    case VK_UP: return {MenuKeyResult::Move, !valid || selected == 0 ? last : selected - 1};
    case VK_DOWN: return {MenuKeyResult::Move, !valid || selected >= last ? 0 : selected + 1};
    case VK_LEFT:
        // In the first column there is nothing further left, so the key closes the level.
        if (!valid || selected / rows == 0) return {MenuKeyResult::Close, selected};
        return {MenuKeyResult::Move, selected - rows};
    case VK_RIGHT:
        if (!valid) return {MenuKeyResult::Move, 0};
        if (flags & MenuItemHasSubMenu) return {MenuKeyResult::OpenSubMenu, selected};
        // In the last column Right jumps to the last item, and from there back to the first.
        if (selected / rows == level.columns - 1) return {MenuKeyResult::Move, selected == last ? 0 : last};
        // The last column may be shorter: with five items in three rows, index 2 moves to min(5,
        // 4) = 4.
        return {MenuKeyResult::Move, std::min(selected + rows, last)};
    case VK_RETURN:
        // The direction keys do stop on inactive items; Enter is what ignores them.
        if (!valid || (flags & MenuItemInactive)) return {MenuKeyResult::Nothing, selected};
        if (flags & MenuItemHasSubMenu) return {MenuKeyResult::OpenSubMenu, selected};
        return {MenuKeyResult::Choose, selected};
    default: return {MenuKeyResult::Nothing, selected};
    }
}
