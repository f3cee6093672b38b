/*
 * Wraps the window messages for control text, combo boxes and list views in small functions that
 * keep no state. Text is read by asking for its length, filling a buffer one unit longer and
 * building a string from it. A subclass procedure lets a list view report Enter to its parent.
 */
#include "Zel/shell/helpers/ControlHelpers.h"

#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Zel/shell/skin/SkinBackgroundBrush.h"

#include <commctrl.h>

#include <vector>

// Empty text is ignored and the window keeps what it showed, so this cannot clear a control.
void SetWindowString(HWND window, const CZELString& text)
{
    if (text.IsEmpty()) return;
    SetWindowTextW(window, text.GetBuffer());
}

// The result takes the count actually copied, which can be smaller than the length reported
// before.
void GetWindowString(HWND window, CZELString& out)
{
    int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> buffer(size_t(length) + 1, 0);
    int read = GetWindowTextW(window, buffer.data(), length + 1);
    out = CZELString(buffer.data(), read > 0 ? read : 0);
}

int ComboAddLangString(HWND combo, int textNumber)
{
    CZELString text = GuiText(textNumber);
    return int(SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(text.GetBuffer() ? text.GetBuffer() : L"")));
}

// The result is emptied first, so it stays empty when nothing is selected.
void ComboGetSelectedText(HWND combo, CZELString& out)
{
    out = CZELString();
    LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) return;
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(selected), 0);
    if (length == CB_ERR || length < 0) return;
    std::vector<wchar_t> buffer(size_t(length) + 1, 0);
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(selected), LPARAM(buffer.data()));
    out = CZELString(buffer.data(), int(length));
}

// Asks row by row and returns the lowest selected index, or -1.
int ListViewGetSelected(HWND listView)
{
    int count = int(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (SendMessageW(listView, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED) & LVIS_SELECTED) return i;
    return -1;
}

// Adds to the selection: in a list that allows several, rows already selected stay so.
void ListViewSelectRow(HWND listView, int row)
{
    LVITEMW state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(listView, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&state));
}

void ListViewApplySkin(HWND listView)
{
    HBITMAP background = MakeSkinBackgroundBitmap(GuiBackgroundBrush(), listView);
    if (background) {
        LVBKIMAGEW image = {};
        image.ulFlags = LVBKIF_SOURCE_HBITMAP | LVBKIF_STYLE_TILE;
        image.hbm = background;
        SendMessageW(listView, LVM_SETBKIMAGEW, 0, LPARAM(&image));
        DeleteObject(background);
    }
    SendMessageW(listView, LVM_SETTEXTCOLOR, 0, LPARAM(GetSchemeColor(ColorScheme::TextColor)));
}

namespace {

LRESULT CALLBACK EnterTakingListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = DefSubclassProc(list, message, wParam, lParam);
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        // Claims the key for Enter alone, so Tab and Escape keep their usual meaning in the
        // dialog. Unclaimed, Enter would go to the dialog's default button.
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            // Sent here rather than left to the list, which may follow it with an activation too.
            NMHDR header = {list, UINT_PTR(GetDlgCtrlID(list)), UINT(NM_RETURN)};
            SendMessageW(GetParent(list), WM_NOTIFY, header.idFrom, LPARAM(&header));
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\r') return 0;
        break;
    case WM_NCDESTROY: RemoveWindowSubclass(list, EnterTakingListProc, id); break;
    default: break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace

// A second call for the same list adds nothing, as the procedure and id are the same.
void ListViewTakeEnter(HWND listView)
{
    if (listView) SetWindowSubclass(listView, EnterTakingListProc, 1, 0);
}
