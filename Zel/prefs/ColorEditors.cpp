/*
 * Edits a colour table through a chain of modal dialogs: the scheme editor opens the picker for
 * one row, and the picker can open the palette. Each level works on its own values and hands them
 * up after OK, the scheme editor from its array and the picker through g_picked. The palette
 * instead reports through g_paletteCell, which changes as soon as a cell is shown. In the picker,
 * rgb is the central state: track bars, number fields and palette write to it, and the preview
 * brush is rebuilt from it.
 */
#include "Zel/prefs/ColorEditors.h"

#include "Zel/prefs/FileBrowserDialog.h"
#include "Zel/prefs/PreferencesPage.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/helpers/ControlHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"
#include "ZELCommon/ZELWMUI_ListImageCtrl.h"

#include <commctrl.h>

#include <cstring>
#include <string>

namespace {

enum { SchemeList = 1022, FirstColorName = 174, RowTextColor = 22 };
// These three arrays run in the order red, green, blue, matching rgb[0] to rgb[2], so one channel
// index finds a track bar, its edit and its value. The ids themselves aren't in sequence.
const int kTracks[3] = {1034, 1035, 1036};
const int kEdits[3] = {1014, 1017, 1015};
const int kPaletteEdits[3] = {1040, 1041, 1042};
enum { PreviewId = 1037, PaletteButton = 1039, Placeholder = 1043 };

// Carries the picker's result past the dialog: the constructor seeds it with the start colour,
// saving overwrites it and RunColorPicker reads it after OK.
COLORREF g_picked = 0;
int g_paletteCell = -1;

// Scales a length given for 96 dpi, adding half the divisor to round to the nearest pixel. At 120
// dpi, 14 gives (1680 + 48) / 96 = 18, where plain division would give 17.
int Dip(int pixels, int dpi)
{
    return (pixels * dpi + 48) / 96;
}

// A channel's edit takes Enter itself: the dialog would end with OK on it, where Enter in an edit
// only reads its number.
LRESULT CALLBACK ChannelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR channel,
                                 DWORD_PTR picker)
{
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = DefSubclassProc(edit, message, wParam, lParam);
        // lParam is null when the dialog asks in general and points to a message when it asks
        // about a key. Claiming just Enter leaves Tab and Escape to the dialog.
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            reinterpret_cast<ColorPicker*>(picker)->ReadEdit(int(channel));
            return 0;
        }
        break;
    case WM_CHAR:
        // The key press was handled in WM_KEYDOWN. Its character is swallowed here, as a
        // single-line edit would beep at it.
        if (wParam == L'\r') return 0;
        break;
    case WM_NCDESTROY:
        // The subclass has to come off before the window is gone; the message still goes on to
        // DefSubclassProc below.
        RemoveWindowSubclass(edit, ChannelEditProc, channel);
        break;
    default: break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

COLORREF& PickedColor()
{
    return g_picked;
}

int& PaletteSelection()
{
    return g_paletteCell;
}

// The table is built on the first call and kept. Index 4 is (204, 0, 0), 5 pure red and 6 (0, 51,
// 0); 25 is (204, 204, 0), 26 pure green and 127 pure blue. An index out of range, such as -1 for
// no cell, gives black.
COLORREF PaletteColor(int index)
{
    // 125 mixes of 0, 51, ... 204 (red fastest), with pure red after (204, 0, 0), pure green
    // after (204, 204, 0) and pure blue last.
    static COLORREF table[PaletteDialog::Cells];
    static bool made = false;
    if (!made) {
        int n = 0;
        for (int b = 0; b < 5; ++b)
            for (int g = 0; g < 5; ++g)
                for (int r = 0; r < 5; ++r) {
                    table[n++] = RGB(r * 51, g * 51, b * 51);
                    if (b == 0 && g == 0 && r == 4) table[n++] = RGB(255, 0, 0);
                    if (b == 0 && g == 4 && r == 4) table[n++] = RGB(0, 255, 0);
                }
        table[n++] = RGB(0, 0, 255);
        made = true;
    }
    return index >= 0 && index < PaletteDialog::Cells ? table[index] : 0;
}

// ---- Colour scheme editor ----

ColorSchemeEditor::ColorSchemeEditor(const COLORREF* source, const wchar_t* skin) : skinName(skin ? skin : L"")
{
    // The size is that of the member array, so source must point to at least Count colours.
    std::memcpy(colors, source, sizeof colors);
}

void ColorSchemeEditor::OnInitDialog()
{
    UI::CZELWMUI_BigDlg::OnInitDialog();
    HWND list = GetDlgItem(SchemeList);
    RECT client = ClientAboveBar();
    MoveWindow(list, 0, 0, client.right, client.bottom, FALSE);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    GetClientRect(list, &client);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    // Leaves room for the vertical scroll bar, so that its appearance doesn't make the column
    // wider than the visible area.
    column.cx = client.right - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    for (int i = 0; i < Count; ++i) {
        LVITEMW item = {};
        // The rows carry no text: OnDrawItem paints name and swatch from the row number, which is
        // also the index into colors.
        item.mask = LVIF_PARAM;
        item.iItem = i;
        item.lParam = i;
        SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item));
    }
    SetFocus(list);
    ListViewSelectRow(list, 0);
    ListViewApplySkin(list);
    ListViewTakeEnter(list);
}

int ColorSchemeEditor::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    caption = GuiText(key == SoftKeyLeft ? 243 : 246);
    return 1;
}

void ColorSchemeEditor::OnSoftKey(TSoftKey key)
{
    if (key == SoftKeyLeft) {
        EndDialog(IDOK);
        return;
    }
    CPopupMenu menu;
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, GuiText(252), MenuChange, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 61, GuiText(253), MenuDefault, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 65, GuiText(254), MenuLoad, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 62, GuiText(255), MenuSave, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 67, GuiText(244), MenuCancel, nullptr, 0, false));
    RunMenuCommand(ShowPopupMenuAtWindow(menu, hwnd, true).commandId);
}

void ColorSchemeEditor::RunMenuCommand(int command)
{
    HWND list = GetDlgItem(SchemeList);
    std::wstring path;
    switch (command) {
    case MenuChange: Change(); break;
    case MenuDefault:
        ColorScheme::LoadPack(skinName, colors);
        InvalidateRect(list, nullptr, TRUE);
        break;
    case MenuLoad:
        if (RunFileBrowser(hwnd, L"*.ini;", FileBrowserDialog::ModeOpen, path)) {
            // Reads the file into the working copy; the caller's colours change only if the editor
            // is then left with OK.
            ColorScheme::Load(path.c_str(), colors);
            InvalidateRect(list, nullptr, TRUE);
        }
        break;
    case MenuSave:
        // Writes the working copy as it stands, including changes not yet accepted, and leaves the
        // editor open.
        if (RunFileBrowser(hwnd, L"*.ini;", FileBrowserDialog::ModeSave, path)) ColorScheme::Save(path.c_str(), colors);
        break;
    case MenuCancel: EndDialog(IDCANCEL); break;
    default: break;
    }
}

void ColorSchemeEditor::Change()
{
    HWND list = GetDlgItem(SchemeList);
    const int row = ListViewGetSelected(list);
    if (row < 0 || row >= Count) return;
    // The picker gets a local copy, and the row is stored and repainted only after its OK.
    COLORREF color = colors[row];
    if (!RunColorPicker(hwnd, color)) return;
    colors[row] = color;
    RECT rect = {};
    // LVM_GETITEMRECT reads from rect.left which part of the row is wanted, then overwrites the
    // rectangle with the result. This lets one row be repainted instead of the whole list.
    rect.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), LPARAM(&rect));
    InvalidateRect(list, &rect, TRUE);
}

void ColorSchemeEditor::OnNotify(HWND from, UINT_PTR id, UINT code, NMHDR* header)
{
    if (id == SchemeList && (code == UINT(LVN_ITEMACTIVATE) || code == UINT(NM_RETURN)))
        Change();
    else
        UI::CZELWMUI_BigDlg::OnNotify(from, id, code, header);
}

// Paints one row: background if selected, then frame, swatch and name. At 96 dpi, a row from (0,
// 0) and 20 high has its swatch from (1, 1) to (15, 19), its frame from (0, 0) to (16, 20) and its
// name starting at x = 20.
void ColorSchemeEditor::OnDrawItem(UINT id, DRAWITEMSTRUCT* item)
{
    if (id != SchemeList || !item) return;
    const int row = int(item->itemID);
    if (row < 0 || row >= Count) return;
    HDC dc = item->hDC;
    RECT box = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const bool focused = GetFocus() == GetDlgItem(SchemeList);
    COLORREF text = GetSchemeColor(RowTextColor);
    if (selected) {
        // Without the focus a selected row gets the button face colour and keeps the normal text
        // colour; the highlight text colour is used only on the highlight background.
        FillRect(dc, &box, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        if (focused) text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    const int one = Dip(1, g_HIDPI_LogPixelsX);
    RECT swatch = {box.left + one, box.top + Dip(1, g_HIDPI_LogPixelsY), box.left + one + Dip(14, g_HIDPI_LogPixelsX),
                   box.bottom - Dip(1, g_HIDPI_LogPixelsY)};
    // A frame around it keeps a swatch the colour of the list (white on white) visible.
    RECT frame = swatch;
    InflateRect(&frame, one, Dip(1, g_HIDPI_LogPixelsY));
    // The frame is a filled rectangle, so it must be painted before the swatch, which leaves just
    // its edge visible.
    FillRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
    HBRUSH brush = CreateSolidBrush(colors[row]);
    FillRect(dc, &swatch, brush);
    DeleteObject(brush);
    RECT label = box;
    label.left = swatch.right + Dip(5, g_HIDPI_LogPixelsX);
    CZELString name = GuiText(FirstColorName + row);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    if (!name.IsEmpty())
        DrawTextW(dc, name.GetBuffer(), name.GetLength(), &label,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // A dialog passes a message's result back through DWLP_MSGRESULT; TRUE says the item has been
    // drawn.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
}

// colors must hold Count values, as that many are read at the start and written back after OK.
bool RunColorSchemeEditor(HWND owner, COLORREF* colors, const CZELString& skinName)
{
    ColorSchemeEditor editor(colors, skinName.GetBuffer());
    if (editor.DoModal(ColorSchemeEditor::TemplateId, PreferencesModule(), owner) != IDOK) return false;
    std::memcpy(colors, editor.Colors(), sizeof(COLORREF) * ColorSchemeEditor::Count);
    return true;
}

// ---- Colour picker ----

ColorPicker::ColorPicker(COLORREF start) : preview(nullptr)
{
    g_picked = start;
    rgb[0] = GetRValue(start);
    rgb[1] = GetGValue(start);
    rgb[2] = GetBValue(start);
}

ColorPicker::~ColorPicker()
{
    if (preview) DeleteObject(preview);
}

void ColorPicker::OnInitDialog()
{
    UI::CZELWMUI_BigDlg::OnInitDialog();
    const int labels[3] = {1085, 1086, 1087};
    for (int i = 0; i < 3; ++i) {
        SetDlgItemTextW(hwnd, labels[i], GuiText(273 + i).GetBuffer());
        // The range is set before ShowColor places the thumbs: a track bar starts with 0 to 100
        // and would hold a higher channel value at 100.
        SendMessageW(GetDlgItem(kTracks[i]), TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
        SendMessageW(GetDlgItem(kEdits[i]), EM_LIMITTEXT, 3, 0);
        // The channel number travels as the subclass id and the picker as its data, so the picker
        // must outlive the edits. RunColorPicker ensures this by keeping it on the stack around
        // DoModal.
        SetWindowSubclass(GetDlgItem(kEdits[i]), ChannelEditProc, UINT_PTR(i), DWORD_PTR(this));
    }
    SetDlgItemTextW(hwnd, PaletteButton, GuiText(276).GetBuffer());
    ShowColor();
}

// Setting the controls doesn't lead back here: TBM_SETPOS sends no WM_HSCROLL, and OnCommand reads
// an edit when it loses the focus, not when its text changes.
void ColorPicker::ShowColor()
{
    for (int i = 0; i < 3; ++i) {
        SendMessageW(GetDlgItem(kTracks[i]), TBM_SETPOS, TRUE, LPARAM(rgb[i]));
        SetDlgItemInt(hwnd, kEdits[i], rgb[i], FALSE);
    }
    RenewPreview();
}

// The picker owns the brush that OnCtlColor lends out for the preview. It is replaced here with
// each new colour and the last one is freed by the destructor; the repaint then makes the control
// ask for the new one.
void ColorPicker::RenewPreview()
{
    HBRUSH made = CreateSolidBrush(RGB(rgb[0], rgb[1], rgb[2]));
    if (preview) DeleteObject(preview);
    preview = made;
    InvalidateRect(GetDlgItem(PreviewId), nullptr, TRUE);
}

void ColorPicker::ReadEdit(int channel)
{
    BOOL converted = FALSE;
    const UINT value = GetDlgItemInt(hwnd, kEdits[channel], &converted, FALSE);
    // An empty or unreadable number leaves the channel at its last value.
    if (!converted) return;
    // Three digits allow up to 999, which a byte can't hold, so the value wraps: 300 becomes 44
    // and 256 becomes 0.
    rgb[channel] = BYTE(value % 256);
    SendMessageW(GetDlgItem(kTracks[channel]), TBM_SETPOS, TRUE, LPARAM(rgb[channel]));
    RenewPreview();
}

void ColorPicker::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    for (int i = 0; i < 3; ++i)
        if (id == kEdits[i] && notifyCode == EN_KILLFOCUS) {
            ReadEdit(i);
            return;
        }
    if (id == PaletteButton && notifyCode == BN_CLICKED) {
        PaletteDialog palette;
        // The cell is -1 until one has been shown, so OK without a choice leaves the colour alone.
        // A cell remembered from an earlier visit counts as chosen.
        if (palette.DoModal(PaletteDialog::TemplateId, PreferencesModule(), hwnd) == IDOK && g_paletteCell >= 0) {
            const COLORREF color = PaletteColor(g_paletteCell);
            rgb[0] = GetRValue(color);
            rgb[1] = GetGValue(color);
            rgb[2] = GetBValue(color);
            ShowColor();
        }
        return;
    }
    UI::CZELWMUI_BigDlg::OnCommand(notifyCode, id, control);
}

LRESULT ColorPicker::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam names the control that scrolled and is null for the window's own scroll bar.
    if (message == WM_HSCROLL && lParam) {
        for (int i = 0; i < 3; ++i)
            if (HWND(lParam) == GetDlgItem(kTracks[i])) {
                // Asks the track bar itself, since wParam carries a position only while the thumb
                // is dragged or dropped, not for key presses or clicks beside it. The range of 0
                // to 255 fits a byte.
                rgb[i] = BYTE(SendMessageW(HWND(lParam), TBM_GETPOS, 0, 0));
                SetDlgItemInt(hwnd, kEdits[i], rgb[i], FALSE);
                RenewPreview();
                return 0;
            }
    }
    return UI::CZELWMUI_BigDlg::OnMessage(message, wParam, lParam);
}

HBRUSH ColorPicker::OnCtlColor(HDC dc, HWND control)
{
    if (control == GetDlgItem(PreviewId) && preview) return preview;
    return UI::CZELWMUI_BigDlg::OnCtlColor(dc, control);
}

// Only saving has work to do here, because OnInitDialog fills the controls through ShowColor.
int ColorPicker::DoDataExchange(int save)
{
    if (save) {
        // A number typed last and not yet left counts too.
        for (int i = 0; i < 3; ++i) ReadEdit(i);
        g_picked = RGB(rgb[0], rgb[1], rgb[2]);
    }
    return 1;
}

// color is both the start value and the result, and stays as it was unless the picker ends with
// OK.
bool RunColorPicker(HWND owner, COLORREF& color)
{
    ColorPicker picker(color);
    if (picker.DoModal(ColorPicker::TemplateId, PreferencesModule(), owner) != IDOK) return false;
    color = g_picked;
    return true;
}

// ---- Palette ----

class PaletteGrid : public UI::CZELWMUI_ListImageCtrl, public UI::CZELWMUI_ListImageCtrl::MLICtrlObserver {
public:
    PaletteGrid(PaletteDialog& owner, int width, int height)
        : UI::CZELWMUI_ListImageCtrl(this, PaletteDialog::Cells, width, height, 1, 1), owner(owner)
    {
    }
    // Activating and selecting a cell do the same: both remember it and show its values, and
    // neither closes the dialog.
    void OnImageActivate(CZELWMUI_ListImageCtrl*, int index) override { owner.ShowCell(index); }
    void OnImageSelect(CZELWMUI_ListImageCtrl*, int index) override { owner.ShowCell(index); }
    void RedrawImage(int index, const RECT& rect, HDC dc) override
    {
        const COLORREF color = PaletteColor(index);
        HBRUSH brush = CreateSolidBrush(color);
        // The pen has the fill's colour, so the rounded cell shows no outline.
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, Dip(3, g_HIDPI_LogPixelsX), Dip(3, g_HIDPI_LogPixelsY));
        // The old objects go back first, because a brush or pen must not be deleted while selected
        // into a device context.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
    }

private:
    PaletteDialog& owner;
};

PaletteDialog::PaletteDialog() : grid(nullptr) {}

// Defined below PaletteGrid because the header only declares that class, and delete needs the full
// type to run its destructor. A dialog that never opened has a null grid, which delete ignores.
PaletteDialog::~PaletteDialog()
{
    delete grid;
}

void PaletteDialog::OnInitDialog()
{
    UI::CZELWMUI_BigDlg::OnInitDialog();
    const int labels[3] = {1088, 1089, 1090};
    for (int i = 0; i < 3; ++i) {
        SetDlgItemTextW(hwnd, labels[i], GuiText(273 + i).GetBuffer());
        SendMessageW(GetDlgItem(kPaletteEdits[i]), EM_LIMITTEXT, 3, 0);
    }
    HWND placeholder = GetDlgItem(Placeholder);
    RECT area = {};
    GetWindowRect(placeholder, &area);
    // Turns both corners from screen to dialog coordinates, as the new child window is placed in
    // the latter.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&area), 2);
    // The 8 by 16 cells and their gaps are the grid's inside; its frame comes on top. A placeholder
    // reaching past the dialog's right edge (a narrow screen) is cut to the dialog, keeping the left
    // margin on the right too, so that all eight columns show without a scroll bar.
    RECT frame = {0, 0, 0, 0};
    // Adjusting an empty rectangle yields the thickness of the frame alone.
    AdjustWindowRectEx(&frame, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, FALSE, 0);
    const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    RECT client = {};
    GetClientRect(hwnd, &client);
    // With a left edge of 10 and a dialog 240 wide, a right edge of 260 is cut to 230, leaving 10
    // on each side.
    if (area.right > client.right - area.left) area.right = client.right - area.left;
    // Eight columns have nine one-pixel gaps counting both edges, and sixteen rows have seventeen.
    // For an area 200 wide with a frame of 2, a cell is (200 - 2 - 9) / 8 = 23 wide.
    const int cellWidth = (area.right - area.left - frameWidth - 9) / 8;
    const int cellHeight = (area.bottom - area.top - frameHeight - 17) / 16;
    ShowWindow(placeholder, SW_HIDE);
    grid = new PaletteGrid(*this, cellWidth, cellHeight);
    // Built up again from whole cells, so the remainder of the division leaves no strip inside the
    // grid: in that example it becomes 8 * 23 + 9 + 2 = 195 wide.
    RECT rect = {area.left, area.top, area.left + 8 * cellWidth + 9 + frameWidth,
                 area.top + 16 * cellHeight + 17 + frameHeight};
    grid->Create(PreferencesModule(), hwnd, WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect);
    // In the placeholder's place in the tab order, before the value fields: the focus starts on it.
    SetWindowPos(*grid, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Brings back the cell from an earlier visit; this needs the grid, so it comes last.
    if (g_paletteCell >= 0) SelectCell(g_paletteCell);
}

const UI::CZELWMUI_ListImageCtrl* PaletteDialog::Grid() const
{
    return grid;
}

void PaletteDialog::SelectCell(int index)
{
    if (!grid) return;
    // Shows the index the grid reports after selecting, not the one asked for.
    ShowCell(grid->SetSelectImage(index));
}

// Remembers the cell at once, so the choice outlasts a Cancel too. An index outside the table
// changes neither the memory nor the fields. The fields are for display: the picker takes its
// colour from the remembered cell.
void PaletteDialog::ShowCell(int index)
{
    if (index < 0 || index >= Cells) return;
    g_paletteCell = index;
    const COLORREF color = PaletteColor(index);
    SetDlgItemInt(hwnd, kPaletteEdits[0], GetRValue(color), FALSE);
    SetDlgItemInt(hwnd, kPaletteEdits[1], GetGValue(color), FALSE);
    SetDlgItemInt(hwnd, kPaletteEdits[2], GetBValue(color), FALSE);
}
