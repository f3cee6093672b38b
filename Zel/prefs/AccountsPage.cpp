// The Accounts page: one owner-drawn row per account of the protocols manager, each row's data the
// account id. Every button acts on the manager at once; nothing is stored on OK.
#include "Zel/prefs/PreferencesPages.h"

#include "Zel/core/accounts/AccountOrder.h"
#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/prefs/PreferencesDialog.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/helpers/ControlHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace {

enum { ListId = 1000, AddId = 1001, SettingsId = 1002, DeleteId = 1004, UpId = 1005, DownId = 1006 };
// Command ids map straight to protocol indexes: 1003 is protocol 3, and the range has room for
// 100.
enum { FirstProtocolCommand = 1000, LastProtocolCommand = 1099 };
const int kRowTextColor = 22;

// The rows hold account ids and no text: names and icons are fetched from the manager at each
// paint, so a repaint is enough to show a change. Adding, deleting and moving must keep the rows
// in the manager's relative order, though a row index and a manager index may differ while a
// removal is pending.
class AccountsPage : public PreferencesPage {
public:
    explicit AccountsPage(PreferencesDialog& owner) : PreferencesPage(owner, 130, 59, 56) {}

protected:
    void Load() override
    {
        Label(AddId, 118);
        Label(SettingsId, 119);
        Label(1003, 120);
        Label(DeleteId, 122);
        Label(UpId, 124);
        Label(DownId, 125);
        HWND list = GetDlgItem(ListId);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        // Deletes column 0 until the list reports failure, so loading again starts with neither
        // old rows nor a second column.
        while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
        }
        RECT client = {};
        GetClientRect(list, &client);
        LVCOLUMNW column = {};
        column.mask = LVCF_WIDTH;
        column.cx = client.right;
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
        CProtocolsManager* manager = ProtocolsManagerService;
        const int count = manager ? manager->GetAccountCount() : 0;
        // Row i takes account i; stopping at the first failed insert keeps the rows a plain prefix
        // of the manager's order.
        for (int i = 0; i < count; ++i)
            if (InsertRow(i, manager->GetAccountId(unsigned(i))) < 0) break;
        if (count > 0) SelectRow(0);
        ListViewApplySkin(list);
        ListViewTakeEnter(list);
    }
    void Store() override {}

    void OnButton(int id) override
    {
        switch (id) {
        case AddId: Add(); break;
        case SettingsId: OpenSettings(); break;
        case DeleteId: Delete(); break;
        case UpId: Move(-1); break;
        case DownId: Move(1); break;
        default: break;
        }
    }

    void OnNotify(HWND from, UINT_PTR id, UINT code, NMHDR* header) override
    {
        if (id == ListId && code == UINT(NM_RETURN))
            OpenSettings();
        else
            PreferencesPage::OnNotify(from, id, code, header);
    }

    void OnDrawItem(UINT id, DRAWITEMSTRUCT* item) override
    {
        if (id != ListId || !item) return PreferencesPage::OnDrawItem(id, item);
        DrawRow(*item);
        // A dialog procedure hands a message's result back through DWLP_MSGRESULT; TRUE says the
        // row has been drawn.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
    }

private:
    HWND List() const { return GetDlgItem(ListId); }

    // Returns the new row's index, or -1 on failure. The id stored as lParam comes back to DrawRow
    // as itemData.
    int InsertRow(int index, unsigned account)
    {
        LVITEMW row = {};
        row.mask = LVIF_PARAM;
        row.iItem = index;
        row.lParam = LPARAM(account);
        return int(SendMessageW(List(), LVM_INSERTITEMW, 0, LPARAM(&row)));
    }

    // Gives 0 when the row can't be read; callers take 0 as no account.
    unsigned RowAccount(int index) const
    {
        LVITEMW row = {};
        row.mask = LVIF_PARAM;
        row.iItem = index;
        if (!SendMessageW(List(), LVM_GETITEMW, 0, LPARAM(&row))) return 0;
        return unsigned(row.lParam);
    }

    void SelectRow(int index)
    {
        ListViewSelectRow(List(), index);
        SendMessageW(List(), LVM_ENSUREVISIBLE, WPARAM(index), FALSE);
    }

    void Add()
    {
        CProtocolsManager* manager = ProtocolsManagerService;
        if (!manager) return;
        CPopupMenu menu;
        const int protocols = manager->GetProtocolCount();
        // Stops after index 99, since a further command would fall outside the range accepted
        // below.
        for (int i = 0; i < protocols && i <= LastProtocolCommand - FirstProtocolCommand; ++i) {
            ProtocolDescription protocol = manager->GetProtocol(i);
            menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, protocol.imageIndex, protocol.displayName, FirstProtocolCommand + i,
                                   nullptr, 0, false));
        }
        // Rising from the button, inside the whole dialog: the button's own rectangle holds one row.
        RECT button = {}, bounds = {};
        GetWindowRect(GetDlgItem(AddId), &button);
        GetWindowRect(GetAncestor(hwnd, GA_ROOT), &bounds);
        PopupMenuResult chosen =
            ShowPopupMenu(menu, bounds, POINT{button.left, button.top}, MenuAlignAboveLeft, hwnd, true);
        if (chosen.commandId < FirstProtocolCommand || chosen.commandId > LastProtocolCommand) return;
        const int index = chosen.commandId - FirstProtocolCommand;
        // The count is asked again after the menu has closed, so the index is checked against the
        // protocols present now.
        if (index >= manager->GetProtocolCount()) return;
        const unsigned account = manager->CreateAccount(manager->GetProtocol(index).guid);
        if (!account) return;
        const int row = InsertRow(int(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)), account);
        if (row < 0) return;
        // Delete and OpenSettings work on the selected row, so the new row must be selected before
        // its settings open: a cancel then removes this account and not the one selected earlier.
        SelectRow(row);
        // Cancelling the new account's settings takes back the account: left, it would stand in
        // the list with no name, made by a step the user called off.
        if (!OpenAccount(account)) Delete();
    }

    void OpenSettings()
    {
        const int row = ListViewGetSelected(List());
        if (row < 0) return;
        if (unsigned account = RowAccount(row)) OpenAccount(account);
    }

    // False when the user cancelled the account's settings.
    bool OpenAccount(unsigned account)
    {
        // With no settings dialog installed the answer counts as confirmed; otherwise Add would
        // delete each account it had just created.
        const bool confirmed =
            !PreferencesDialogs().accountSettings || PreferencesDialogs().accountSettings(account, hwnd);
        // The rows read the names as they paint: what the dialog stored shows at once.
        InvalidateRect(List(), nullptr, TRUE);
        return confirmed;
    }

    void Delete()
    {
        const int row = ListViewGetSelected(List());
        if (row < 0) return;
        // The id lives only in the row, so it must be read before the row is deleted.
        const unsigned account = RowAccount(row);
        SendMessageW(List(), LVM_DELETEITEM, WPARAM(row), 0);
        // The selection goes to the row above: deleting row 2 selects row 1, deleting row 0
        // selects the new row 0, and an emptied list selects nothing.
        if (SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0) > 0) SelectRow(row > 0 ? row - 1 : 0);
        if (ProtocolsManagerService && account) ProtocolsManagerService->RemoveAccount(account);
        InvalidateRect(List(), nullptr, TRUE);
    }

    void Move(int step)
    {
        const int row = ListViewGetSelected(List());
        const int count = int(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
        const int target = row + step;
        // The row needs its own test: with nothing selected it is -1, and a step down would give
        // the valid-looking target 0.
        if (row < 0 || target < 0 || target >= count || !ProtocolsManagerService) return;
        // The manager may still hold an account this page has deleted (it removes it on its own
        // queue): the account takes the place of its neighbour in the manager's order, not the row's.
        const unsigned account = RowAccount(row);
        // Example: the manager holds A, B, C with B already deleted here, so the rows are A, C.
        // Moving A down targets row 1, which is C, at manager place 2; passing 1 would put A in
        // B's place.
        const int place = ManagerIndexOf(RowAccount(target));
        // The list changes only after the manager has returned 0, so a refused move leaves both
        // orders as they were.
        if (place < 0 || ProtocolsManagerService->MoveAccount(account, unsigned(place)) != 0) return;
        // Removing first makes the target index right in both directions: from A, B, C, moving A
        // down leaves B, C, and inserting at 1 gives B, A, C.
        SendMessageW(List(), LVM_DELETEITEM, WPARAM(row), 0);
        if (InsertRow(target, account) >= 0) SelectRow(target);
    }

    // Returns -1 for id 0 and for an account the manager doesn't list.
    static int ManagerIndexOf(unsigned account)
    {
        const std::vector<unsigned> order = ManagerAccountOrder(ProtocolsManagerService);
        const auto found = std::find(order.begin(), order.end(), account);
        return account && found != order.end() ? int(found - order.begin()) : -1;
    }

    void DrawRow(const DRAWITEMSTRUCT& item)
    {
        HDC dc = item.hDC;
        RECT row = item.rcItem;
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        const bool focused = GetFocus() == List();
        COLORREF text = GetSchemeColor(kRowTextColor);
        if (selected) {
            // A selected row turns from the highlight colour to button grey when the list lacks
            // the focus; the text colour must change with it to stay readable.
            FillRect(dc, &row, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            text = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        }
        const unsigned account = unsigned(item.itemData);
        CZELString line;
        // Stays -1 without a manager, which skips the image below.
        int icon = -1;
        if (CProtocolsManager* manager = ProtocolsManagerService) {
            ProtocolDescription protocol = manager->GetAccountProtocol(account);
            icon = protocol.imageIndex;
            CZELString name;
            manager->GetAccountName(name, account, false);
            // A name is set off by a space; text 123 stands in for an empty one and is joined on
            // directly, so it has to bring its own spacing.
            line = protocol.displayName + (name.IsEmpty() ? GuiText(123) : CZELString(L" ") + name);
        }
        const int middle = (row.top + row.bottom) / 2;
        // The 3 added before multiplying by 16 amounts to 48, half the divisor, and rounds to the
        // nearest pixel: 16 at 96 DPI, 24 at 144. The 6 and 24 below do the same for their factors
        // 8 and 2.
        const int iconWidth = (g_HIDPI_LogPixelsX + 3) * 16 / 96;
        const int iconHeight = (g_HIDPI_LogPixelsY + 3) * 16 / 96;
        const int iconTop = middle - (g_HIDPI_LogPixelsY + 6) * 8 / 96;
        if (CSkinImageSet* images = GuiImages())
            if (icon >= 0) images->DrawStretched(icon, dc, row.left, iconTop, row.left + iconWidth, iconTop + iconHeight, SkinDrawScaled, 255);
        RECT textBox = row;
        // At 96 DPI the text starts 18 pixels in, 16 for the icon and 2 for the gap, and keeps
        // that indent when no icon is drawn.
        textBox.left = row.left + iconWidth + (g_HIDPI_LogPixelsX + 24) * 2 / 96;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        if (!line.IsEmpty())
            DrawTextW(dc, line.GetBuffer(), line.GetLength(), &textBox,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
};

}  // namespace

PreferencesPage* NewAccountsPage(PreferencesDialog& owner)
{
    return new AccountsPage(owner);
}
