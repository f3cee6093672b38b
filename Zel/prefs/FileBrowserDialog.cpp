/*
 * Lets the user walk the device's folders in a list view and choose a file to open or a name to
 * save under. A change of folder, type, view or hidden-file switch ends in ListFolder, which
 * refills the rows, selects the first one and rebuilds the path list. The left soft key, Enter and
 * a double click lead to Activate, which enters a folder or hands a finished path to Choose. The
 * chosen path, the switch and the view mode are file-level variables, so they outlast the dialog
 * object, and RunFileBrowser reads the path back after IDOK.
 */
#include "Zel/prefs/FileBrowserDialog.h"

#include "Zel/prefs/FileBrowserModel.h"
#include "Zel/prefs/PreferencesPage.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/helpers/ControlHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {

// Control ids of the template, except NameLimit: it is MAX_PATH - 1, the most characters that can
// be typed into the name field.
enum { PathList = 1032, UpButton = 1019, Rows = 1022, NameField = 1056, TypeList = 1063, NameLimit = 259 };

// A device path, written only by Choose and cleared by FileBrowserReset. A cancelled run leaves
// the earlier value, so the run's result must be checked before this is read.
std::wstring g_lastPath;
bool g_showAll = false;
// 0 is the list view, 1 the details view; SetViewMode turns any other value into 0.
int g_viewMode = 0;

std::wstring WindowText(HWND window, int limit)
{
    // One element more than limit for the ending null; the zero fill makes a failed read an empty
    // string.
    std::vector<wchar_t> text(size_t(limit) + 1, 0);
    GetWindowTextW(window, text.data(), limit + 1);
    return text.data();
}

int SystemIcon(const std::wstring& path)
{
    // Zeroed so that a failed lookup gives index 0. The index belongs to the system image list
    // that OnInitDialog attaches to the rows.
    SHFILEINFOW info = {};
    SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return info.iIcon;
}

}  // namespace

// A null filter becomes an empty one, which yields no types, so type stays empty and every file is
// listed. The folder stays at the root unless OnInitDialog finds a better start.
FileBrowserDialog::FileBrowserDialog(const wchar_t* filter, int mode, const std::wstring& startPath)
    : filter(filter ? filter : L""), mode(mode), startPath(startPath), folder(L"\\"), folderRows(0), nameEntry(false)
{
}

// The order matters: icons, columns, type and folder must be in place before SetViewMode, because
// that call already lists the folder. The name field comes last, since selecting the first row can
// write to it.
void FileBrowserDialog::OnInitDialog()
{
    UI::CZELWMUI_BigDlg::OnInitDialog();
    HWND types = GetDlgItem(TypeList);
    for (const std::wstring& entry : FileBrowser::Types(filter)) SendMessageW(types, CB_ADDSTRING, 0, LPARAM(entry.c_str()));
    if (SendMessageW(types, CB_GETCOUNT, 0, 0) > 0) {
        SendMessageW(types, CB_SETCURSEL, 0, 0);
        type = FileBrowser::Types(filter)[0];
    }
    HWND list = GetDlgItem(Rows);
    SHFILEINFOW info = {};
    // With SHGFI_USEFILEATTRIBUTES the named file need not exist; only the returned image list
    // handle is wanted here.
    HIMAGELIST icons = HIMAGELIST(
        SHGetFileInfoW(L"dummy.txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    // The system's list is shared: the list view must not destroy it.
    SetWindowLongW(list, GWL_STYLE, GetWindowLongW(list, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    if (icons) SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(icons));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Text id, width at 96 dpi and alignment of each column. Widths are scaled with rounding: 55
    // at 144 dpi gives (144 * 55 + 48) / 96 = 83. A width of 0 means the column is measured
    // instead.
    const struct {
        int text, width, format;
    } columns[] = {{264, 120, LVCFMT_LEFT}, {265, 55, LVCFMT_RIGHT}, {266, 0, LVCFMT_LEFT}};
    for (int i = 0; i < 3; ++i) {
        CZELString text = GuiText(columns[i].text);
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = columns[i].format;
        // The date column is as wide as a date in the list's font: a cut date reads as another one.
        column.cx = columns[i].width ? (g_HIDPI_LogPixelsX * columns[i].width + 48) / 96 : FileBrowserDateWidth(list);
        column.pszText = const_cast<wchar_t*>(text.GetBuffer() ? text.GetBuffer() : L"");
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), LPARAM(&column));
    }
    // DevicePath gives an empty string for a file outside the root, and the last chosen path is
    // tried next. Cutting after the last "\" keeps the ending one that the other methods need:
    // "\A\b.wav" gives "\A\".
    const std::wstring start = startPath.empty() ? std::wstring() : FileBrowser::DevicePath(startPath);
    if (!start.empty())
        folder = start.substr(0, start.rfind(L'\\') + 1);
    else if (!g_lastPath.empty())
        folder = g_lastPath.substr(0, g_lastPath.rfind(L'\\') + 1);
    SetViewMode(g_viewMode);
    HWND name = GetDlgItem(NameField);
    // Open mode works from the selected row alone, so the field only displays. Save mode takes
    // typing and starts with the type's pattern, such as "*.wav".
    if (mode == ModeOpen) {
        SetWindowTextW(name, L"");
        SendMessageW(name, EM_SETREADONLY, TRUE, 0);
    } else {
        SendMessageW(name, EM_SETREADONLY, FALSE, 0);
        SendMessageW(name, EM_LIMITTEXT, NameLimit, 0);
        SetWindowTextW(name, type.c_str());
        SetFocus(name);
        // If the listing selected a folder row, the flag was cleared; set here, it makes the left
        // key act on the name from the start.
        SetNameEntry(true);
    }
}

// Switches the style of the existing control and lists the folder again, so this also serves as
// the first listing of the dialog.
void FileBrowserDialog::SetViewMode(int viewMode)
{
    g_viewMode = viewMode == 1 ? 1 : 0;
    HWND list = GetDlgItem(Rows);
    // Only the view bits are replaced; other styles, such as LVS_SHAREIMAGELISTS from
    // OnInitDialog, must survive.
    LONG style = GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK;
    SetWindowLongW(list, GWL_STYLE, style | (g_viewMode ? LVS_REPORT : LVS_LIST));
    // The rows are laid out again for the new view: kept from the old one, the first row stays
    // under the header that details view adds.
    SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ListFolder();
}

// Folders are inserted before files, so a row is a folder exactly when its index is below
// folderRows. rowNames is indexed by the control's row, and OnRowSelected and Activate depend on
// the two staying in step.
void FileBrowserDialog::ListFolder()
{
    HWND list = GetDlgItem(Rows);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    rowNames.clear();
    folderRows = 0;
    // In save mode the text stays, so a typed name lasts through a change of folder until a file
    // row is selected.
    if (mode == ModeOpen) SetDlgItemTextW(hwnd, NameField, L"");
    std::vector<FileBrowser::Entry> folders, files;
    // A folder that has vanished, for instance since the last run, falls back to the root. If that
    // fails too, List has emptied both vectors and the dialog shows no rows.
    if (!FileBrowser::List(folder, type, g_showAll, folders, files)) {
        folder = L"\\";
        FileBrowser::List(folder, type, g_showAll, folders, files);
    }
    auto insert = [&](const FileBrowser::Entry& entry, bool isFolder) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = int(rowNames.size());
        item.pszText = const_cast<wchar_t*>(entry.name.c_str());
        // The shell knows nothing of device paths, so the icon is looked up by the real path.
        item.iImage = SystemIcon(FileBrowser::RealPath(folder + entry.name));
        item.lParam = LPARAM(rowNames.size());
        const int row = int(SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item)));
        // A refused row must not reach rowNames, or all later names would be shifted against their
        // rows.
        if (row < 0) return;
        rowNames.push_back(entry.name);
        if (isFolder) ++folderRows;
        std::wstring size = isFolder ? std::wstring() : FileBrowser::SizeText(entry.size);
        std::wstring date = FileBrowser::DateText(entry.written);
        LVITEMW sub = {};
        sub.iSubItem = 1;
        sub.pszText = const_cast<wchar_t*>(size.c_str());
        SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&sub));
        sub.iSubItem = 2;
        sub.pszText = const_cast<wchar_t*>(date.c_str());
        SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&sub));
    };
    for (const auto& entry : folders) insert(entry, true);
    for (const auto& entry : files) insert(entry, false);
    // The new selection is reported through OnNotify to OnRowSelected, so rowNames and folderRows
    // must be complete by now.
    if (!rowNames.empty()) ListViewSelectRow(list, 0);
    FillPathList();
}

// The last entry is the current folder: "\A\B\" gives three entries with index 2 selected. The
// root entry is always there, so size() - 1 cannot wrap, and a single entry disables the Up
// button. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back into GoTo.
void FileBrowserDialog::FillPathList()
{
    HWND paths = GetDlgItem(PathList);
    SendMessageW(paths, CB_RESETCONTENT, 0, 0);
    std::vector<std::wstring> entries = FileBrowser::PathEntries(folder);
    for (const std::wstring& entry : entries) SendMessageW(paths, CB_ADDSTRING, 0, LPARAM(entry.c_str()));
    SendMessageW(paths, CB_SETCURSEL, WPARAM(entries.size() - 1), 0);
    EnableWindow(GetDlgItem(UpButton), entries.size() > 1);
}

// deviceFolder must end in "\", because names are appended to it directly. One that cannot be
// listed ends at the root.
void FileBrowserDialog::GoTo(const std::wstring& deviceFolder)
{
    folder = deviceFolder;
    ListFolder();
}

int FileBrowserDialog::SelectedRow() const
{
    // Searching from -1 includes row 0; the answer is -1 when nothing is selected.
    return int(SendMessageW(GetDlgItem(Rows), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

// While on is set in save mode, Activate saves under the typed name instead of looking at the
// rows. GetSoftKeyCap chooses the left caption by this flag, so the keys are set again after every
// change.
void FileBrowserDialog::SetNameEntry(bool on)
{
    nameEntry = on;
    SetSoftKeys();
}

// In save mode a folder row keeps the typed name but makes the left key open the folder, while a
// file row copies its name and makes the key save. In open mode the field just mirrors a file row
// and is blank for a folder.
void FileBrowserDialog::OnRowSelected(int row)
{
    if (row < 0 || row >= int(rowNames.size())) return;
    if (row < folderRows) {
        if (mode == ModeOpen)
            SetDlgItemTextW(hwnd, NameField, L"");
        else
            SetNameEntry(false);
    } else {
        SetDlgItemTextW(hwnd, NameField, rowNames[size_t(row)].c_str());
        if (mode == ModeSave) SetNameEntry(true);
    }
}

// The row must be a valid index; Activate checks that before both calls.
void FileBrowserDialog::OpenFolderRow(int row)
{
    std::wstring next;
    // A folder whose path would pass MAX_PATH is not entered.
    if (!FileBrowser::Child(folder, rowNames[size_t(row)], next)) return;
    GoTo(next);
    // The new listing may have selected a folder row and cleared the flag. Set again, it makes the
    // next activation save here rather than go one folder deeper.
    if (mode == ModeSave) SetNameEntry(true);
}

// The path is stored before the dialog ends, since the caller reads it as soon as DoModal returns.
void FileBrowserDialog::Choose(const std::wstring& devicePath)
{
    g_lastPath = devicePath;
    EndDialog(IDOK);
}

// In open mode the selected row decides. In save mode nameEntry is asked first, and the row counts
// only while the flag is off.
void FileBrowserDialog::Activate()
{
    const int row = SelectedRow();
    if (mode == ModeOpen) {
        if (row < 0 || row >= int(rowNames.size())) return;
        if (row < folderRows) {
            OpenFolderRow(row);
            return;
        }
        std::wstring path = folder + rowNames[size_t(row)];
        // MAX_PATH counts the ending null, so a real path of 259 characters passes and one of 260
        // leaves the dialog open.
        if (FileBrowser::RealPath(path).size() > MAX_PATH - 1) return;
        Choose(path);
        return;
    }
    if (nameEntry) {
        std::wstring path;
        // A name that SavePath refuses leaves the dialog open with the text as typed.
        if (FileBrowser::SavePath(folder, WindowText(GetDlgItem(NameField), NameLimit), type, path)) Choose(path);
        return;
    }
    // Without a folder to open, the key turns to name entry, so the next activation saves.
    if (row >= 0 && row < folderRows)
        OpenFolderRow(row);
    else
        SetNameEntry(true);
}

// The left caption follows what Activate would do. The first item of the menu in OnSoftKey uses
// the same condition, and the two must be changed together.
int FileBrowserDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    if (key == SoftKeyLeft)
        caption = GuiText(mode == ModeSave && nameEntry ? 255 : 249);
    else
        caption = GuiText(246);
    return 1;
}

void FileBrowserDialog::OnSoftKey(TSoftKey key)
{
    if (key == SoftKeyLeft) {
        Activate();
        return;
    }
    // Built anew on each call, so the images beside the switch and the current view show the
    // present state.
    CPopupMenu menu;
    auto item = [&](int text, int command, int image) {
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, image, GuiText(text), command, nullptr, 0, false));
    };
    item(mode == ModeSave && nameEntry ? 255 : 249, MenuActivate, -1);
    item(268, MenuUp, -1);
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    item(269, MenuRefresh, -1);
    item(270, MenuShowAll, g_showAll ? 66 : -1);
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    item(271, MenuListView, g_viewMode == 0 ? 19 : -1);
    item(272, MenuDetailsView, g_viewMode == 1 ? 19 : -1);
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    item(244, MenuCancel, -1);
    // An id outside the menu's commands reaches the default case and does nothing.
    RunMenuCommand(ShowPopupMenuAtWindow(menu, hwnd, true).commandId);
}

void FileBrowserDialog::RunMenuCommand(int command)
{
    switch (command) {
    case MenuActivate: Activate(); break;
    case MenuUp:
        // The menu offers this at the root too, where the button is disabled; the check avoids a
        // needless new listing.
        if (folder != L"\\") GoTo(FileBrowser::Parent(folder));
        break;
    case MenuRefresh: ListFolder(); break;
    case MenuShowAll:
        g_showAll = !g_showAll;
        ListFolder();
        break;
    case MenuListView: SetViewMode(0); break;
    case MenuDetailsView: SetViewMode(1); break;
    case MenuCancel: EndDialog(IDCANCEL); break;
    default: break;
    }
}

void FileBrowserDialog::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    if (id == IDOK) {
        // Enter: the dialog's own OK would end the run with nothing chosen, and the caller would
        // take the path an earlier run chose.
        Activate();
    } else if (id == UpButton && notifyCode == BN_CLICKED) {
        RunMenuCommand(MenuUp);
    } else if (id == PathList && notifyCode == CBN_SELCHANGE) {
        const int index = int(SendMessageW(control, CB_GETCURSEL, 0, 0));
        // Entry i of the path list stands for the path up to its (i + 1)-th "\": in "\A\B\", index
        // 1 leads to "\A\".
        if (index >= 0) GoTo(FileBrowser::CutAt(folder, index));
    } else if (id == TypeList && notifyCode == CBN_SELCHANGE) {
        const int index = int(SendMessageW(control, CB_GETCURSEL, 0, 0));
        // Split again from the same filter that filled the box, so positions match. No valid
        // selection gives an empty type, which lists every file.
        std::vector<std::wstring> types = FileBrowser::Types(filter);
        type = index >= 0 && index < int(types.size()) ? types[size_t(index)] : std::wstring();
        ListFolder();
    } else if (id == NameField && notifyCode == EN_SETFOCUS && mode == ModeSave) {
        SetNameEntry(true);
    } else {
        UI::CZELWMUI_BigDlg::OnCommand(notifyCode, id, control);
    }
}

void FileBrowserDialog::OnNotify(HWND from, UINT_PTR id, UINT code, NMHDR* header)
{
    if (id == Rows && code == UINT(LVN_ITEMCHANGED)) {
        NMLISTVIEW* change = reinterpret_cast<NMLISTVIEW*>(header);
        // Only a change from unselected to selected counts, so a row that merely gains the focus
        // is ignored. In save mode a lost selection returns the left key to the typed name.
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
            OnRowSelected(change->iItem);
        else if ((change->uChanged & LVIF_STATE) && (change->uOldState & LVIS_SELECTED) &&
                 !(change->uNewState & LVIS_SELECTED) && mode == ModeSave)
            SetNameEntry(true);
    } else if (id == Rows && (code == UINT(LVN_ITEMACTIVATE) || code == UINT(NM_DBLCLK))) {
        Activate();
    } else {
        UI::CZELWMUI_BigDlg::OnNotify(from, id, code, header);
    }
}

// The reference is to the live variable, so a later choice or FileBrowserReset changes what its
// holder sees.
const std::wstring& FileBrowserLastPath()
{
    return g_lastPath;
}

std::wstring FileBrowserLastRealPath()
{
    return g_lastPath.empty() ? std::wstring() : FileBrowser::RealPath(g_lastPath);
}

void FileBrowserReset()
{
    g_lastPath.clear();
    g_showAll = false;
    g_viewMode = 0;
}

bool FileBrowserShowAll()
{
    return g_showAll;
}

int FileBrowserViewMode()
{
    return g_viewMode;
}

// Measures a sample made by DateText itself, so the width follows any change of that format. The
// sample is turned from local time to UTC first because DateText converts it back, giving
// "2000/12/28 23:58".
int FileBrowserDateWidth(HWND window)
{
    SYSTEMTIME longest = {2000, 12, 0, 28, 23, 58, 0, 0};
    FILETIME local, written;
    SystemTimeToFileTime(&longest, &local);
    LocalFileTimeToFileTime(&local, &written);
    const std::wstring sample = FileBrowser::DateText(written);
    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, HGDIOBJ(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32W(dc, sample.c_str(), int(sample.size()), &extent);
    // The font belongs to the window: it is taken out of the DC before release and not deleted.
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    // The list view's own margins on both sides of a sub-item's text.
    return extent.cx + (g_HIDPI_LogPixelsX * 16 + 48) / 96;
}

// path holds a real path on the way in and out; the dialog works with device paths in between. A
// cancelled run leaves it unchanged.
bool RunFileBrowser(HWND owner, const wchar_t* filter, int mode, std::wstring& path)
{
    FileBrowserDialog dialog(filter, mode, path);
    if (dialog.DoModal(FileBrowserDialog::TemplateId, PreferencesModule(), owner) != IDOK) return false;
    path = FileBrowserLastRealPath();
    return true;
}
