/*
 * Draws a one-row strip of smiley cells and turns taps and keys into picks for the observer. Fill
 * and PushSmiley build the cells, Trim drops those past the width, and PlaceCells gives the rest
 * their pixels. Painting and hit testing both start from ElementWidths, so a tap lands on the cell
 * that is drawn there. selection is a cell index, or -1 for none.
 */
#include "Zel/chat/GridPickerWnd.h"

#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/smiley/SmileyStripLayout.h"
#include "Zel/shell/app/GuiResources.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

CGridPickerWnd::CGridPickerWnd(const CSmileyPack* pack, IGridPickerObserver* observer)
    : fixedPack(pack), observer(observer), selection(-1), fillPending(true)
{
    // Only a strip without a pack of its own watches the pack in use. The destructor tests the
    // same pointer, which must therefore stay as it was set here.
    if (!fixedPack) WatchSmileyPackInUse(this);
}

CGridPickerWnd::~CGridPickerWnd()
{
    if (!fixedPack) UnwatchSmileyPackInUse(this);
    cells.clear();
}

// The cells go first, while the pack they were made from is still there. packGoing is set before
// the observer is told, so HasPack already answers false when the observer lays itself out again.
void CGridPickerWnd::OnSmileyPackGoing()
{
    Reset();
    packGoing = true;
    if (observer) observer->OnStripPackChanged(this);
}

// Without a window there is no width to fill, so fillPending stays set from Reset and the first
// show does the filling.
void CGridPickerWnd::OnSmileyPackReady()
{
    packGoing = false;
    if (hwnd) Fill();
    if (observer) observer->OnStripPackChanged(this);
}

bool CGridPickerWnd::HasPack() const
{
    // A pack on its way out counts as none: no other may follow it.
    return !packGoing && !Pack().GetName().IsEmpty();
}

// Looked up at each call, not stored, so a strip on the pack in use gets the new pack once it has
// changed.
const CSmileyPack& CGridPickerWnd::Pack() const
{
    return fixedPack ? *fixedPack : SmileyPackInUse();
}

std::vector<int> CGridPickerWnd::ElementWidths() const
{
    std::vector<int> widths;
    for (const PickerCell& cell : cells) widths.push_back(cell.element->Size().cx);
    return widths;
}

std::vector<int> CGridPickerWnd::Smilies() const
{
    std::vector<int> smilies;
    for (const PickerCell& cell : cells) smilies.push_back(cell.element->Smiley());
    return smilies;
}

POINT CGridPickerWnd::CellPosition(int index) const
{
    return index >= 0 && index < int(cells.size()) ? POINT{cells[size_t(index)].x, cells[size_t(index)].y} : POINT{0, 0};
}

// With a pack that is not loaded the strip stays empty and fillPending keeps its value, so a strip
// still waiting is filled at a later show.
void CGridPickerWnd::Fill()
{
    cells.clear();
    selection = -1;
    const CSmileyPack& pack = Pack();
    if (!pack.IsLoaded()) {
        Redraw(UI::PaintFull);
        return;
    }
    std::vector<int> widths;
    for (int i = 0; i < pack.GetCount(); ++i) widths.push_back(pack.GetSmiley(i)->GetSize().cx);
    int count = SmileyStripFillCount(widths, hwnd ? GetClientWidth() : 0, g_HIDPI_LogPixelsX);
    // PushSmiley inserts at the front, so the count runs down to leave pack order: for a count of
    // 3 it pushes 2, 1, 0 and the cells read 0, 1, 2.
    for (int n = count - 1; n >= 0; --n) PushSmiley(n);
    fillPending = false;
    Redraw(UI::PaintFull);
}

// A smiley that already has a cell stays where it is, and a number the pack does not know is
// ignored. Otherwise the new cell goes in front and Trim may drop cells from the back.
void CGridPickerWnd::PushSmiley(int n)
{
    for (const PickerCell& cell : cells)
        if (cell.element->Smiley() == n) return;
    if (!Pack().GetSmiley(n)) return;
    PickerCell cell;
    cell.element.reset(new CSmileyCellElement(Pack(), n, this));
    cell.x = cell.y = 0;
    cell.repaint = false;
    cells.insert(cells.begin(), std::move(cell));
    Trim();
    // The indexes have shifted by one, so an existing selection goes to the new front cell; with
    // none, none is made.
    if (selection >= 0) selection = 0;
    Redraw(UI::PaintFull);
}

void CGridPickerWnd::Trim()
{
    size_t keep = size_t(SmileyStripKeepCount(ElementWidths(), hwnd ? GetClientWidth() : 0, g_HIDPI_LogPixelsX));
    if (keep < cells.size()) cells.erase(cells.begin() + long(keep), cells.end());
    // Keeps selection on a cell: with 3 cells left, 4 becomes 2, and with no cells it becomes -1.
    if (selection >= int(cells.size())) selection = int(cells.size()) - 1;
    PlaceCells();
}

void CGridPickerWnd::Reset()
{
    cells.clear();
    selection = -1;
    fillPending = true;
    Redraw(UI::PaintFull);
}

// Centres each element in its slot and in the client height: a 20 pixel element in a 24 pixel slot
// starts 2 pixels in. An element taller than the client gets a negative y and is cut at both ends.
void CGridPickerWnd::PlaceCells()
{
    std::vector<int> widths = ElementWidths();
    std::vector<int> starts = SmileyStripSlotStarts(widths, g_HIDPI_LogPixelsX);
    int height = hwnd ? GetClientHeight() : 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        SIZE size = cells[i].element->Size();
        int slot = SmileyStripSlotWidth(size.cx, g_HIDPI_LogPixelsX);
        cells[i].x = starts[i] + (slot - size.cx) / 2;
        cells[i].y = (height - size.cy) / 2;
    }
}

// A pending fill waits for the show, when the client width is known. A resize only trims and
// places: a wider strip gets no further cells until the next push or Fill.
void CGridPickerWnd::OnWindowPosChanged(WINDOWPOS* position)
{
    UI::CZELWMUI_Wnd::OnWindowPosChanged(position);
    if (!position) return;
    if ((position->flags & SWP_SHOWWINDOW) && fillPending) Fill();
    if (!(position->flags & SWP_NOSIZE)) Trim();
}

// Reports the smiley's number in the pack, not the cell index; an index outside the cells reports
// nothing.
void CGridPickerWnd::Tell(int index)
{
    if (observer && index >= 0 && index < int(cells.size()))
        observer->OnSmileyPicked(this, cells[size_t(index)].element->Smiley());
}

// Leaving the strip is asked of the parent by a posted WM_NEXTDLGCTL, 0 for forwards and 1 for
// backwards, which CMessageBarWnd::OnMessage answers. Left from cell 0 and right from the last
// cell leave as well: with 4 cells, right from 3 gives 4, which is past the end. Enter changes no
// selection and so needs no redraw.
void CGridPickerWnd::OnKeyDown(int virtualKey)
{
    HWND parent = GetParent(hwnd);
    switch (virtualKey) {
    case VK_TAB:
    case VK_DOWN:
        PostMessageW(parent, WM_NEXTDLGCTL, 0, 0);
        selection = -1;
        break;
    case VK_UP:
        PostMessageW(parent, WM_NEXTDLGCTL, 1, 0);
        selection = -1;
        break;
    case VK_LEFT:
        if (--selection < 0) {
            selection = -1;
            PostMessageW(parent, WM_NEXTDLGCTL, 1, 0);
        }
        break;
    case VK_RIGHT:
        if (++selection >= int(cells.size())) {
            selection = -1;
            PostMessageW(parent, WM_NEXTDLGCTL, 0, 0);
        }
        break;
    case VK_RETURN:
        if (selection >= 0) Tell(selection);
        return;
    default:
        break;
    }
    Redraw(UI::PaintFull);
}

void CGridPickerWnd::OnChar(wchar_t character, LPARAM keyData)
{
    // Typing on the strip goes to the bar around it.
    if (character != L'\t' && character != L'\r')
        SendMessageW(GetParent(hwnd), WM_CHAR, WPARAM(character), keyData);
}

void CGridPickerWnd::OnLButtonDown(int, const POINT& point)
{
    RECT client;
    GetClientRect(hwnd, &client);
    if (!PtInRect(&client, point)) {
        SetFocus(hwnd);
        return;
    }
    int hit = SmileyStripHitTest(ElementWidths(), point.x, g_HIDPI_LogPixelsX);
    if (hit < 0) return;
    // Set before SetFocus, because OnSetFocus selects cell 0 when it finds no selection.
    // OnSetFocus also redraws, so only a strip that already has the focus redraws here.
    selection = hit;
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    else
        Redraw(UI::PaintFull);
    Tell(hit);
}

void CGridPickerWnd::OnSetFocus(HWND)
{
    if (selection < 0 && !cells.empty()) selection = 0;
    Redraw(UI::PaintFull);
}

void CGridPickerWnd::OnKillFocus(HWND)
{
    selection = -1;
    Redraw(UI::PaintFull);
}

// Without these flags a dialog would use the arrows and Tab itself, and OnKeyDown would never see
// them.
int CGridPickerWnd::OnGetDlgCode()
{
    return DLGC_WANTARROWS | DLGC_WANTTAB;
}

void CGridPickerWnd::Paint(HDC dc)
{
    for (PickerCell& cell : cells) {
        cell.element->Paint(dc, cell.x, cell.y);
        // The cell has just been drawn whole, so a frame change noted earlier needs no PaintX.
        cell.repaint = false;
    }
    if (selection < 0 || selection >= int(cells.size())) return;
    std::vector<int> widths = ElementWidths();
    int gap = UI::HIDPI_Scale(1, g_HIDPI_LogPixelsX);
    int start = SmileyStripSlotStarts(widths, g_HIDPI_LogPixelsX)[size_t(selection)];
    int end = start + SmileyStripSlotWidth(widths[size_t(selection)], g_HIDPI_LogPixelsX);
    HPEN pen = CreatePen(PS_SOLID, gap, GetSysColor(COLOR_HIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, pen);
    int height = GetClientHeight();
    MoveToEx(dc, start - gap, 0, nullptr);
    LineTo(dc, start - gap, height);
    MoveToEx(dc, end, 0, nullptr);
    LineTo(dc, end, height);
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Draws only the cells OnFrameChanged has marked, and leaves the others and the selection lines
// alone.
void CGridPickerWnd::PaintX(HDC dc)
{
    HBRUSH brush = GetBkBrush();
    for (PickerCell& cell : cells) {
        if (!cell.repaint) continue;
        cell.repaint = false;
        // The frame is drawn over the background, so a keyed frame never shows the one before.
        SIZE size = cell.element->Size();
        RECT area = {cell.x, cell.y, cell.x + size.cx, cell.y + size.cy};
        POINT origin = {0, 0};
        ClientToScreen(hwnd, &origin);
        // Puts the brush origin at the screen's corner: with the client at (30, 100) it becomes
        // (-30, -100), so a patterned background does not depend on where the strip stands.
        SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
        FillRect(dc, &area, brush);
        cell.element->Paint(dc, cell.x, cell.y);
    }
}

HBRUSH CGridPickerWnd::GetBkBrush()
{
    HBRUSH brush = GuiBackgroundBrush();
    return brush ? brush : HBRUSH(GetStockObject(WHITE_BRUSH));
}

// The element is found by its address; one that has no cell any more is ignored.
void CGridPickerWnd::OnFrameChanged(AnimatedElement* element, int)
{
    for (PickerCell& cell : cells)
        if (cell.element.get() == element) {
            cell.repaint = true;
            Redraw(UI::PaintPartial);
            return;
        }
}

// Only the address of pack is kept, so the pack must outlive the strip's cells. The caller owns
// the strip.
CGridPickerWnd* CreateGridPicker(HWND parent, const RECT& rect, IGridPickerObserver* observer, const CSmileyPack& pack)
{
    CGridPickerWnd* strip = new CGridPickerWnd(&pack, observer);
    // Visible, bordered, a tab stop.
    strip->Create(GetModuleHandleW(nullptr), parent, WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect);
    return strip;
}

CGridPickerWnd* CreateGridPicker(HWND parent, const RECT& rect, IGridPickerObserver* observer)
{
    // The null pack makes the strip follow the pack in use.
    CGridPickerWnd* strip = new CGridPickerWnd(nullptr, observer);
    strip->Create(GetModuleHandleW(nullptr), parent, WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect);
    return strip;
}
