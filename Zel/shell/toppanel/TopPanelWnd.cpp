/*
 * Draws a strip of icon cells and turns taps on it into scrolling or a menu request to the
 * observer. The cells, groups, scroll position and pressed cell are shared between threads under
 * one lock. A change to the number or order of cells is made under that lock, followed by
 * Relayout, and the repaint is asked for once the lock is released. Painting, hit testing and
 * Resolve take their positions from PlaceLocked, so they agree as long as Relayout has run since
 * the last change of cells or width.
 */
#include "Zel/shell/toppanel/TopPanelWnd.h"

#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

using namespace TopPanelLayout;

namespace {

// The scroll arrows' skin pictures.
const int kLeftArrowImage = 48;
const int kRightArrowImage = 47;
// An arrow with nothing to scroll to is drawn faint.
const int kFaintAlpha = 64;

// The added 3 is worth half a pixel (3 * 16 / 96), so the division rounds to nearest: 131 dpi
// gives 22, where plain truncation would give 21.
int IconWidth()
{
    return (g_HIDPI_LogPixelsX + 3) * 16 / 96;
}

int IconHeight()
{
    return (g_HIDPI_LogPixelsY + 3) * 16 / 96;
}

}  // namespace

CTopPanelWnd::CTopPanelWnd(IStatusMenuCallback* observer)
    : observer(observer), pressed(-1), hidden(0), firstVisible(0), anchorX(0)
{
}

CTopPanelWnd::~CTopPanelWnd() {}

std::vector<int> CTopPanelWnd::Icons(const Cell& cell)
{
    std::vector<int> icons;
    for (int i = 0; i < cell.GetCount(); ++i) icons.push_back(cell[i]);
    return icons;
}

// The caller holds the lock. The pointer leads into the groups vector, so it is good only until a
// group is added, moved or removed.
CTopPanelWnd::Group* CTopPanelWnd::Find(unsigned account)
{
    for (Group& group : groups)
        if (group.account == account) return &group;
    return nullptr;
}

// The caller holds the lock. With no window the width counts as 0, which leaves one group in view;
// OnWindowPosChanged works it out again from the real width. The scroll position is pulled back
// only when it lies beyond the new limit.
void CTopPanelWnd::Relayout()
{
    RECT client = {};
    if (hwnd) GetClientRect(hwnd, &client);
    std::vector<int> counts;
    for (const Group& group : groups) counts.push_back(int(group.cells.size()));
    hidden = HiddenGroups(int(globalCells.size()), counts, MetricsFor(client.right, g_HIDPI_LogPixelsX));
    if (firstVisible > hidden) firstVisible = hidden;
}

Place CTopPanelWnd::PlaceLocked()
{
    RECT client = {};
    if (hwnd) GetClientRect(hwnd, &client);
    std::vector<int> counts;
    for (const Group& group : groups) counts.push_back(int(group.cells.size()));
    return PlaceCells(int(globalCells.size()), counts, firstVisible, hidden,
                      MetricsFor(client.right, g_HIDPI_LogPixelsX));
}

void CTopPanelWnd::Changed()
{
    // Any thread: only the window's own thread touches its paint state; a plain invalidation asks for
    // a full paint.
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void CTopPanelWnd::AddGlobalCell(const Cell& icons)
{
    {
        CZELLock hold(lock);
        globalCells.push_back(icons);
        Relayout();
    }
    Changed();
}

// The number of icons in a cell does not affect its width, so no Relayout is needed here.
void CTopPanelWnd::SetGlobalCellIcons(int index, const Cell& icons)
{
    {
        CZELLock hold(lock);
        if (index < 0 || index >= int(globalCells.size())) return;
        globalCells[size_t(index)] = icons;
    }
    Changed();
}

// An account that already has a group is left as it is. A new group has no cells yet but still
// takes up a gap and counts as a scroll step.
void CTopPanelWnd::AddAccountGroup(unsigned account)
{
    {
        CZELLock hold(lock);
        if (Find(account)) return;
        groups.push_back(Group{account, {}});
        Relayout();
    }
    Changed();
}

void CTopPanelWnd::RemoveAccountGroup(unsigned account)
{
    {
        CZELLock hold(lock);
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].account == account) {
                groups.erase(groups.begin() + long(i));
                break;
            }
        Relayout();
    }
    Changed();
}

// The new index is the position in the finished list: moving A to 2 in A B C gives B C after the
// erase, then B C A.
void CTopPanelWnd::MoveAccountGroup(unsigned account, int newIndex)
{
    {
        CZELLock hold(lock);
        if (newIndex < 0 || newIndex >= int(groups.size())) return;
        for (size_t i = 0; i < groups.size(); ++i) {
            if (groups[i].account != account) continue;
            Group moved = groups[i];
            groups.erase(groups.begin() + long(i));
            groups.insert(groups.begin() + newIndex, moved);
            break;
        }
        // Order matters to the scroll limit, which is counted from the last group. On a wide strip
        // with one global cell, groups of 6, 2 and 3 cells let one scroll out; 2, 3 and 6 let two.
        Relayout();
    }
    Changed();
}

// Returns the cell's index within its group, or -1 for an unknown account. Removing an earlier
// cell of the group shifts that index down by one.
int CTopPanelWnd::AddAccountCell(unsigned account, const Cell& icons)
{
    int index = -1;
    {
        CZELLock hold(lock);
        Group* group = Find(account);
        if (!group) return -1;
        group->cells.push_back(icons);
        index = int(group->cells.size()) - 1;
        Relayout();
    }
    Changed();
    return index;
}

void CTopPanelWnd::SetAccountCellIcons(unsigned account, int cell, const Cell& icons)
{
    {
        CZELLock hold(lock);
        Group* group = Find(account);
        if (!group || cell < 0 || cell >= int(group->cells.size())) return;
        group->cells[size_t(cell)] = icons;
    }
    Changed();
}

void CTopPanelWnd::RemoveAccountCell(unsigned account, int cell)
{
    {
        CZELLock hold(lock);
        Group* group = Find(account);
        if (!group || cell < 0 || cell >= int(group->cells.size())) return;
        group->cells.erase(group->cells.begin() + cell);
        Relayout();
    }
    Changed();
}

// The caller holds the lock. Arrows move the scroll position and give an invalid target; a cell
// records its left edge for GetAnchor and gives a target to pass to Notify. With one global cell,
// arrows showing and the first group scrolled out, flat 0 is the global cell, 1 the left arrow and
// 2 the first cell of the second group.
CTopPanelWnd::Target CTopPanelWnd::Resolve(int flatIndex)
{
    Place place = PlaceLocked();
    for (const Slot& slot : place.slots) {
        if (slot.flat != flatIndex) continue;
        switch (slot.kind) {
        case SlotLeftArrow:
            if (firstVisible > 0) --firstVisible;
            return Target{false, 0, -1};
        case SlotRightArrow:
            if (firstVisible < hidden) ++firstVisible;
            return Target{false, 0, -1};
        case SlotGlobal:
            anchorX = slot.left;
            // Key 0 stands for the global cells; the cell number then counts within their list.
            return Target{true, 0, slot.cell};
        case SlotAccount:
            anchorX = slot.left;
            return Target{true, groups[size_t(slot.group)].account, slot.cell};
        }
    }
    return Target{false, 0, -1};
}

// Called with the lock released, so other threads can go on using the strip while the observer
// runs.
void CTopPanelWnd::Notify(const Target& target)
{
    if (target.valid && observer) observer->ShowAccountStatusMenu(target.key, target.cell);
}

void CTopPanelWnd::ActivateCell(int flatIndex)
{
    Target target;
    {
        CZELLock hold(lock);
        target = Resolve(flatIndex);
    }
    Notify(target);
    Changed();
}

// A new width can change how many groups fit, so the scroll limit is worked out again before the
// next paint or tap uses it.
void CTopPanelWnd::OnWindowPosChanged(WINDOWPOS*)
{
    CZELLock hold(lock);
    Relayout();
}

void CTopPanelWnd::OnLButtonDown(int, const POINT& point)
{
    // Capture brings the lift here even when the pen has left the window.
    SetCapture(hwnd);
    {
        CZELLock hold(lock);
        Place place = PlaceLocked();
        const Slot* slot = HitTest(place, point.x);
        // Stays -1 for an arrow or an empty spot, so the lift that follows opens no menu.
        pressed = -1;
        if (slot && (slot->kind == SlotLeftArrow || slot->kind == SlotRightArrow))
            Resolve(slot->flat);  // an arrow scrolls at once
        else if (slot)
            pressed = slot->flat;
    }
    Changed();
}

void CTopPanelWnd::OnLButtonUp(int, const POINT&)
{
    // Given up before the observer is called, so its menu does not start with the pen input still
    // held by the strip.
    if (GetCapture() == hwnd) ReleaseCapture();
    // The menu is for the cell pressed, wherever the pen was lifted.
    Target target = {false, 0, -1};
    {
        CZELLock hold(lock);
        if (pressed >= 0) target = Resolve(pressed);
    }
    Notify(target);
    {
        // Cleared only after the observer returns, so a paint during that call still frames the
        // pressed cell.
        CZELLock hold(lock);
        pressed = -1;
    }
    Changed();
}

std::vector<std::vector<int>> CTopPanelWnd::GetGlobalCells()
{
    CZELLock hold(lock);
    std::vector<std::vector<int>> cells;
    for (const Cell& cell : globalCells) cells.push_back(Icons(cell));
    return cells;
}

std::vector<unsigned> CTopPanelWnd::GetGroupOrder()
{
    CZELLock hold(lock);
    std::vector<unsigned> order;
    for (const Group& group : groups) order.push_back(group.account);
    return order;
}

// An unknown account gives an empty list, just as a group without cells does.
std::vector<std::vector<int>> CTopPanelWnd::GetAccountCells(unsigned account)
{
    CZELLock hold(lock);
    std::vector<std::vector<int>> cells;
    if (Group* group = Find(account))
        for (const Cell& cell : group->cells) cells.push_back(Icons(cell));
    return cells;
}

int CTopPanelWnd::GetFirstVisibleGroup()
{
    CZELLock hold(lock);
    return firstVisible;
}

int CTopPanelWnd::GetHiddenGroups()
{
    CZELLock hold(lock);
    return hidden;
}

int CTopPanelWnd::GetPressedCell()
{
    CZELLock hold(lock);
    return pressed;
}

Place CTopPanelWnd::GetPlace()
{
    CZELLock hold(lock);
    return PlaceLocked();
}

// Gives the top left corner of the cell last resolved, in screen coordinates. Arrows leave it
// unchanged.
POINT CTopPanelWnd::GetAnchor()
{
    int x;
    {
        CZELLock hold(lock);
        x = anchorX;
    }
    POINT anchor = {x, 0};
    if (hwnd) ClientToScreen(hwnd, &anchor);
    return anchor;
}

void CTopPanelWnd::Paint(HDC dc)
{
    RECT client = {};
    GetClientRect(hwnd, &client);
    // With the null brush, Rectangle draws just an outline, both here and around a pressed cell,
    // and leaves what is inside untouched. The previous brush goes back at the end.
    HGDIOBJ previousBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);

    const int height = client.bottom - client.top;
    const int iconWidth = IconWidth();
    const int iconHeight = IconHeight();
    const int iconTop = client.top + (height - iconHeight) / 2;
    const int squareWidth = UI::HIDPI_ScaleX(24);
    const int squareHeight = UI::HIDPI_ScaleY(24);
    CSkinImageSet* images = GuiImages();
    auto drawIcon = [&](int image, int x, int alpha) {
        if (images) images->DrawStretched(image, dc, x, iconTop, x + iconWidth, iconTop + iconHeight, SkinDrawScaled, alpha);
    };
    auto drawCell = [&](const Cell& cell, int x, bool isPressed) {
        // The icons of a cell are drawn over one another in the same place, later ones on top. The
        // side margin comes from the strip's height: 24 high with a 16 wide icon leaves 4.
        for (int i = 0; i < cell.GetCount(); ++i) drawIcon(cell[i], x + (height - iconWidth) / 2, 255);
        if (isPressed) {
            int left = x + (height - squareWidth) / 2;
            int top = client.top + (height - squareHeight) / 2;
            Rectangle(dc, left, top, left + squareWidth, top + squareHeight);
        }
    };

    // Held until drawing ends, because the slots refer to cells and groups by index.
    CZELLock hold(lock);
    Place place = PlaceLocked();
    const int inset = (g_HIDPI_LogPixelsY + 24) * 2 / 96;
    for (int x : place.separators) {
        // Half the gap plus one pixel: at 96 dpi the line stands 4 pixels into the gap of 6.
        int lineX = x + (g_HIDPI_LogPixelsX * 6 + 48) / 192 + 1;
        MoveToEx(dc, lineX, client.top + inset, nullptr);
        LineTo(dc, lineX, client.bottom - inset);
    }
    for (const Slot& slot : place.slots) {
        switch (slot.kind) {
        case SlotGlobal: drawCell(globalCells[size_t(slot.cell)], slot.left, slot.flat == pressed); break;
        case SlotAccount:
            drawCell(groups[size_t(slot.group)].cells[size_t(slot.cell)], slot.left, slot.flat == pressed);
            break;
        case SlotLeftArrow:
            drawIcon(kLeftArrowImage, slot.left + (height - iconWidth) / 2, firstVisible == 0 ? kFaintAlpha : 255);
            break;
        case SlotRightArrow:
            // Measured from the right edge, because this slot may start further left, right after
            // the last group, and its picture should not shift with it.
            drawIcon(kRightArrowImage, client.right - iconWidth - (height - iconWidth) / 2,
                     firstVisible < hidden ? 255 : kFaintAlpha);
            break;
        }
    }
    SelectObject(dc, previousBrush);
}

HBRUSH CTopPanelWnd::GetBkBrush()
{
    return GuiBackgroundBrush();
}

COLORREF CTopPanelWnd::GetTextColor()
{
    return GetSchemeColor(ColorScheme::TextColor);
}
