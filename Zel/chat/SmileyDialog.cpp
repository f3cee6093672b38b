/*
 * Lets the user pick a smiley from a scrolling grid and returns its index, or -1 when nothing was
 * chosen. ChooseSmiley runs a modal dialog whose grid reports a choice to it as observer, and the
 * dialog ends with IDOK or IDCANCEL. The index itself travels in the global LastChosenSmiley,
 * which is also the grid's selection. Without a fixed pack the grid follows the pack in use,
 * dropping its cells when that goes and refilling them when it is ready. Cell rectangles are in
 * content coordinates: painting subtracts the scroll position, hit testing adds it.
 */
#include "Zel/chat/SmileyDialog.h"

#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/smiley/SmileyGridLayout.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/notify/Notifier.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELWMUI_Gdi.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <algorithm>
#include <cstdlib>

// Outlives the dialog, so the next one opens at the same smiley. The arrow keys move it too, so
// even a cancelled dialog can leave it changed.
int LastChosenSmiley = 0;

namespace {

const int kTextSmiliesOff = 139;
const int kTextSelect = 256;
const int kTextCancel = 244;
const int kSelectedColour = 17;  // scheme colour of the selected cell

}  // namespace

namespace {

// fixed: null for the pack in use, which is read again when the dialog ends.
int RunSmileyDialog(HWND parent, bool compact, const CSmileyPack* fixed, CNotifier* notifier)
{
    if (!(fixed ? *fixed : SmileyPackInUse()).IsLoaded()) {
        if (notifier) notifier->ShowInfo(GuiText(kTextSmiliesOff));
        return -1;
    }
    CSmileyDialog dialog(fixed, compact);
    if (DoModalDialog(&dialog, parent) != IDOK) return -1;
    const CSmileyPack& pack = fixed ? *fixed : SmileyPackInUse();
    // Looked up again because IDOK alone proves nothing: the left soft key also accepts while the
    // grid is empty.
    return pack.GetSmiley(LastChosenSmiley) ? LastChosenSmiley : -1;
}

}  // namespace

// The grid keeps a pointer to this pack and does not watch it, so it must stay valid until the
// call returns.
int ChooseSmiley(HWND parent, bool compact, const CSmileyPack& pack, CNotifier* notifier)
{
    return RunSmileyDialog(parent, compact, &pack, notifier);
}

int ChooseSmiley(HWND parent, bool compact)
{
    return RunSmileyDialog(parent, compact, nullptr, GuiNotifier());
}

CSmileyGridWnd::CSmileyGridWnd(const CSmileyPack* pack, bool compact, SmileyGridObserver* observer)
    : UI::CZELWMUI_ScrollWnd(UI::HIDPI_ScaleY(10)), fixedPack(pack), compact(compact), observer(observer), penState(0),
      penPoint{0, 0}, laidOut{-1, -1}
{
    if (!fixedPack) WatchSmileyPackInUse(this);
}

CSmileyGridWnd::~CSmileyGridWnd()
{
    // Unregistered before the cells go, so no notice about the pack can reach a grid being torn
    // down.
    if (!fixedPack) UnwatchSmileyPackInUse(this);
    ClearItems();
}

const CSmileyPack& CSmileyGridWnd::Pack() const
{
    return fixedPack ? *fixedPack : SmileyPackInUse();
}

// The cells' elements were made from the pack that is going, so they must be dropped now. The
// selection is kept for the pack that follows.
void CSmileyGridWnd::OnSmileyPackGoing()
{
    ClearItems();
    Layout();
}

void CSmileyGridWnd::OnSmileyPackReady()
{
    FillCells();
}

void CSmileyGridWnd::ClearItems()
{
    cells.clear();
}

void CSmileyGridWnd::OnCreate()
{
    UI::CZELWMUI_ScrollWnd::OnCreate();
    FillCells();
}

// A pack still loading gives no cells; OnSmileyPackReady fills them later.
void CSmileyGridWnd::FillCells()
{
    ClearItems();
    const CSmileyPack& pack = Pack();
    if (!pack.IsLoading()) {
        int count = pack.GetCount();
        for (int i = 0; i < count; ++i) {
            SmileyCell cell;
            cell.element.reset(new CSmileyCellElement(pack, i, this));
            cell.rect = RECT{0, 0, 0, 0};
            cell.changed = false;
            cells.push_back(std::move(cell));
        }
    }
    // EnsureVisible indexes the cells with this value unchecked. With 20 cells, 19 stays and 20
    // becomes 0.
    if (LastChosenSmiley >= int(cells.size()) || LastChosenSmiley < 0) LastChosenSmiley = 0;
    Layout();
}

void CSmileyGridWnd::Layout()
{
    if (!hwnd) return;
    int height = GetClientHeight();
    // A bar that fills its page shows nothing, so the width read next is the whole client width.
    SetScrollInfo(0, std::max(0, height - 1), height, 0);
    int width = GetClientWidth();
    std::vector<SIZE> sizes;
    for (const SmileyCell& cell : cells) sizes.push_back(cell.element->Size());
    SmileyGridLayout layout = LayoutSmileyGrid(sizes, width, compact, g_HIDPI_LogPixelsX, g_HIDPI_LogPixelsY);
    for (size_t i = 0; i < cells.size(); ++i) cells[i].rect = layout.cells[i];
    int position = cells.empty() ? 0 : int(cells[size_t(std::min(LastChosenSmiley, int(cells.size()) - 1))].rect.top);
    SetScrollInfo(0, layout.scrollMax, height, position);
    // Read after the final scroll range is set, since a bar that appears narrows the client area.
    laidOut = SIZE{GetClientWidth(), GetClientHeight()};
    Redraw(UI::PaintFull);
}

RECT CSmileyGridWnd::CellRect(int index) const
{
    return index >= 0 && index < int(cells.size()) ? cells[size_t(index)].rect : RECT{0, 0, 0, 0};
}

void CSmileyGridWnd::OnWindowPosChanged(WINDOWPOS* position)
{
    UI::CZELWMUI_ScrollWnd::OnWindowPosChanged(position);
    // A move without a new size needs no layout, and one would scroll back to the selected cell.
    if (laidOut.cx == GetClientWidth() && laidOut.cy == GetClientHeight()) return;
    Layout();
}

void CSmileyGridWnd::EnsureVisible()
{
    if (cells.empty()) return;
    const RECT& cell = cells[size_t(LastChosenSmiley)].rect;
    int position = GetScrollPos();
    int wanted = SmileyGridEnsureVisible(cell, position, GetClientHeight());
    if (wanted != position) SetScrollPos(wanted);
}

void CSmileyGridWnd::Select(int index)
{
    LastChosenSmiley = index;
    EnsureVisible();
    Redraw(UI::PaintFull);
}

void CSmileyGridWnd::OnKeyDown(int virtualKey)
{
    int count = int(cells.size());
    if (count == 0) return;
    std::vector<RECT> rects;
    for (const SmileyCell& cell : cells) rects.push_back(cell.rect);
    int current = std::min(std::max(LastChosenSmiley, 0), count - 1);
    switch (virtualKey) {
    case VK_RETURN:
        if (observer) observer->OnSmileyChosen(this, LastChosenSmiley);
        return;
    case VK_LEFT:
        if (current > 0) Select(current - 1);
        return;
    case VK_RIGHT:
        if (current + 1 < count) Select(current + 1);
        return;
    case VK_UP:
        if (current > 0) Select(SmileyGridUp(rects, current));
        return;
    case VK_DOWN:
        if (current + 1 < count) Select(SmileyGridDown(rects, current));
        return;
    default:
        return;
    }
}

// Nothing is chosen yet. State 1 may still become a tap, 2 is a drag that scrolls, 0 is pen up.
// The capture brings the release here even when the pen leaves the window.
void CSmileyGridWnd::OnLButtonDown(int, const POINT& point)
{
    if (GetCapture() == hwnd) ReleaseCapture();
    SetCapture(hwnd);
    if (GetFocus() != hwnd) SetFocus(hwnd);
    penPoint = point;
    penState = 1;
}

void CSmileyGridWnd::OnMouseMove(int, const POINT& point)
{
    int threshold = UI::HIDPI_ScaleY(20);
    if (penState == 1 && std::abs(point.y - penPoint.y) >= threshold) penState = 2;
    if (penState != 2) return;
    int d = penPoint.y - point.y;
    if (std::abs(d) < threshold) return;
    // Scrolling goes in steps of at least the threshold. If that is 20, a pen down at y 100 does
    // nothing at 85, scrolls by 22 at 78, and measures the next step from 78.
    penPoint = point;
    SetScrollPos(std::max(0, GetScrollPos() + d));
}

void CSmileyGridWnd::OnLButtonUp(int, const POINT& point)
{
    int state = penState;
    penState = 0;
    if (GetCapture() == hwnd) ReleaseCapture();
    if (state != 1) return;
    // A sideways stroke cancels. Vertical ones have already become drags in OnMouseMove, so the
    // horizontal distance is enough here.
    if (std::abs(point.x - penPoint.x) >= UI::HIDPI_ScaleX(20)) {
        if (observer) observer->OnSmileyChosen(this, -1);
        return;
    }
    std::vector<RECT> rects;
    for (const SmileyCell& cell : cells) rects.push_back(cell.rect);
    // From window to content: a tap at y 30 with the grid scrolled by 100 looks for a cell at 130.
    // A tap between cells is ignored.
    int hit = SmileyGridHitTest(rects, POINT{point.x, point.y + GetScrollPos()});
    if (hit < 0) return;
    LastChosenSmiley = hit;
    // Painted at once, as the observer call that follows ends the dialog.
    RedrawNow(UI::PaintFull);
    if (observer) observer->OnSmileyChosen(this, hit);
}

int CSmileyGridWnd::OnGetDlgCode()
{
    // Keeps the dialog's own key handling from taking the arrows and Return before OnKeyDown gets
    // them.
    return DLGC_WANTALLKEYS;
}

bool CSmileyGridWnd::CellVisible(const SmileyCell& cell, int scroll, int clientHeight) const
{
    return cell.rect.bottom - scroll > 0 && cell.rect.top - scroll < clientHeight;
}

void CSmileyGridWnd::PaintCell(HDC dc, const SmileyCell& cell, int, int scroll)
{
    SIZE size = cell.element->Size();
    int x = (cell.rect.left + cell.rect.right - size.cx) / 2;
    int y = ((cell.rect.top - scroll) + (cell.rect.bottom - scroll) - size.cy) / 2;
    cell.element->Paint(dc, x, y);
}

void CSmileyGridWnd::Paint(HDC dc)
{
    int scroll = GetScrollPos(), height = GetClientHeight();
    if (!cells.empty()) {
        RECT selected = cells[size_t(std::min(LastChosenSmiley, int(cells.size()) - 1))].rect;
        OffsetRect(&selected, 0, -scroll);
        // Filled before the elements are painted, so the highlight lies behind the picture.
        HBRUSH brush = CreateSolidBrush(GetSchemeColor(kSelectedColour));
        FillRect(dc, &selected, brush);
        DeleteObject(brush);
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        if (CellVisible(cells[i], scroll, height)) PaintCell(dc, cells[i], int(i), scroll);
        cells[i].changed = false;
    }
}

// Repaints just the cells OnFrameChanged has marked, each with its own background. A marked cell
// out of view merely loses its mark.
void CSmileyGridWnd::PaintX(HDC dc)
{
    int scroll = GetScrollPos(), height = GetClientHeight();
    const RECT client = {0, 0, GetClientWidth(), height};
    for (size_t i = 0; i < cells.size(); ++i) {
        SmileyCell& cell = cells[i];
        if (!cell.changed || !CellVisible(cell, scroll, height)) {
            cell.changed = false;
            continue;
        }
        cell.changed = false;
        // Only the part of the cell inside the window is drawn: a picture may claim a screen of
        // thousands of pixels a side, and a bitmap of its whole cell at every frame would take
        // seconds and gigabytes.
        RECT onScreen = cell.rect, shown;
        OffsetRect(&onScreen, 0, -scroll);
        if (!IntersectRect(&shown, &onScreen, &client)) continue;
        int w = shown.right - shown.left, h = shown.bottom - shown.top;
        // Drawn off-screen first, so the cell never shows its background alone.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT area = {0, 0, w, h};
        if (int(i) == LastChosenSmiley) {
            HBRUSH brush = CreateSolidBrush(GetSchemeColor(kSelectedColour));
            FillRect(memory, &area, brush);
            DeleteObject(brush);
        } else {
            POINT origin = {shown.left, shown.top};
            ClientToScreen(hwnd, &origin);
            // Lines a patterned brush up with the screen. If the part drawn starts at screen point
            // (10, 76), the origin (-10, -76) gives the bitmap's first pixel the pattern found
            // there.
            SetBrushOrgEx(memory, -origin.x, -origin.y, nullptr);
            FillRect(memory, &area, GetBkBrush());
        }
        // Where the full paint puts the element, seen from the part drawn.
        SIZE size = cell.element->Size();
        // For a cell from -30 to 70 and a picture 60 high, y is (-30 + 70 - 60) / 2 = -10 with
        // shown.top at 0, so its top 10 rows are cut off.
        cell.element->Paint(memory, (onScreen.left + onScreen.right - size.cx) / 2 - shown.left,
                            (onScreen.top + onScreen.bottom - size.cy) / 2 - shown.top);
        BitBlt(dc, shown.left, shown.top, w, h, memory, 0, 0, SRCCOPY);
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
}

HBRUSH CSmileyGridWnd::GetBkBrush()
{
    HBRUSH brush = GuiBackgroundBrush();
    return brush ? brush : HBRUSH(GetStockObject(WHITE_BRUSH));
}

COLORREF CSmileyGridWnd::GetTextColor()
{
    return GetSchemeColor(ColorScheme::TextColor);
}

// Only marks the cell and asks for a partial paint, so frames that change close together can share
// one.
void CSmileyGridWnd::OnFrameChanged(AnimatedElement* element, int)
{
    for (SmileyCell& cell : cells)
        if (cell.element.get() == element) {
            cell.changed = true;
            Redraw(UI::PaintPartial);
            return;
        }
}

CSmileyDialog::CSmileyDialog(const CSmileyPack* pack, bool compact) : pack(pack), compact(compact) {}

CSmileyDialog::~CSmileyDialog()
{
    // The grid holds this dialog as its observer, so it goes while the dialog is still whole.
    grid.reset();
}

void CSmileyDialog::OnInitDialog()
{
    UI::CZELWMUI_BigDlg::OnInitDialog();
    RECT client = ClientAboveBar();
    grid.reset(new CSmileyGridWnd(pack, compact, this));
    grid->Create(GetModuleHandleW(nullptr), hwnd, WS_VISIBLE, client);
    if (*grid) SetFocus(*grid);
}

void CSmileyDialog::OnScreenSizeChanged()
{
    UI::CZELWMUI_BigDlg::OnScreenSizeChanged();
    // The screen can change before the grid exists or when its window could not be created.
    if (!grid || !*grid) return;
    grid->MoveAndResize(ClientAboveBar());
}

int CSmileyDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    caption = GuiText(key == SoftKeyLeft ? kTextSelect : kTextCancel);
    return 1;
}

// Left accepts the selection as it stands in LastChosenSmiley, without asking the grid.
void CSmileyDialog::OnSoftKey(TSoftKey key)
{
    EndDialog(key == SoftKeyLeft ? IDOK : IDCANCEL);
}

// The index need not be passed on: the grid's selection in LastChosenSmiley already holds it.
void CSmileyDialog::OnSmileyChosen(CSmileyGridWnd*, int index)
{
    EndDialog(index < 0 ? IDCANCEL : IDOK);
}
