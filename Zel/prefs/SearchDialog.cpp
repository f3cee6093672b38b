/*
 * Runs a modal search for contacts of one account: the protocol's pages take what is looked for,
 * and an owner-drawn list after them shows what comes back. StartOrStop takes the busy flag,
 * empties the old results and has the protocols manager search; rows then come in through
 * AddSearchResult, which finds the dialog by g_current and hands them to AddResult. The dialog
 * owns the result vector and the list items hold indexes into it, so rows are added at the end or
 * cleared together. A row's temporary contact goes back through DropSearchRowContact when the row
 * is refused or cleared.
 */
#include "Zel/prefs/SearchDialog.h"

#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/SearchRowContact.h"
#include "Zel/prefs/PreferencesDialog.h"
#include "Zel/prefs/PreferencesPage.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/dialogs/DetailsDialogs.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/helpers/ControlHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/notify/Notifier.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <commctrl.h>

namespace {

// ColumnCount has to match both kColumnTexts and the six texts of SearchResultEntry: OnDrawItem
// reads entry.texts by column number.
enum { ListId = 1022, ColumnCount = 6 };
enum { MenuCopy = 1, MenuSend = 2, MenuDetails = 3, MenuClear = 4 };
const int kColumnTexts[ColumnCount] = {28, 233, 234, 235, 236, 237};

CSearchDialog* g_current = nullptr;

}  // namespace

// The results page: the dialog's result array as an owner-drawn list, and its menu.
class SearchResultsPage : public SkinnedPage {
public:
    explicit SearchResultsPage(CSearchDialog& owner) : owner(owner) {}

    CZELString GetTitle() override { return GuiText(230); }
    CZELArray<int> GetIcons() override { return CZELArray<int>(); }
    ZELTabDlg::PanResource GetResource() override { return {PreferencesModule(), 160}; }

    HWND List() const { return GetDlgItem(ListId); }

    // The item's lParam is its index in the owner's results, and OnDrawItem gets it back as
    // itemData. The first row is selected as it comes; later ones leave the user's selection
    // alone.
    void AppendRow(int index)
    {
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        item.lParam = index;
        const int row = int(SendMessageW(List(), LVM_INSERTITEMW, 0, LPARAM(&item)));
        if (row == 0) ListViewSelectRow(List(), 0);
    }

    void Clear()
    {
        SendMessageW(List(), LVM_DELETEALLITEMS, 0, 0);
        owner.ClearResults();
    }

    // The menu at a point of the list (screen coordinates).
    void ShowMenu(POINT at)
    {
        POINT client = at;
        ScreenToClient(List(), &client);
        LVHITTESTINFO hit = {};
        hit.pt = client;
        const int row = int(SendMessageW(List(), LVM_HITTEST, 0, LPARAM(&hit)));
        // LVM_HITTEST gives -1 off the rows; the menu then offers just Clear.
        const bool onRow = row >= 0 && row < int(owner.Results().size());
        CPopupMenu menu;
        if (onRow) {
            menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 36, GuiText(45), MenuCopy, nullptr, 0, false));
            menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 24, GuiText(42), MenuSend, nullptr, 0, false));
            menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 34, GuiText(43), MenuDetails, nullptr, 0, false));
            menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
            // The protocol can add items of its own for this contact; one with a callback is run
            // through it below, not by its command id.
            if (ProtocolsManagerService)
                ProtocolsManagerService->FillSearchResultMenu(
                    owner.AccountId(), reinterpret_cast<void*>(intptr_t(owner.Results()[size_t(row)].contactId)), &menu);
        }
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 44, GuiText(241), MenuClear, nullptr, 0, false));
        RECT area = {};
        GetWindowRect(List(), &area);
        PopupMenuResult chosen = ShowPopupMenu(menu, area, at, MenuAlignAboveLeft, hwnd, true);
        // Clear needs no row, so it is handled before the row is checked.
        if (chosen.commandId == MenuClear) {
            Clear();
            return;
        }
        // Rows may have been cleared while the menu was up, so the index is checked again before
        // it is used.
        if (!onRow || row >= int(owner.Results().size())) return;
        SearchResultEntry& entry = owner.Results()[size_t(row)];
        if (chosen.callback) {
            chosen.callback(intptr_t(entry.contactId), chosen.argument);
        } else if (chosen.commandId == MenuCopy) {
            CopyTextToClipboard(entry.texts[0]);
        } else if (chosen.commandId == MenuSend) {
            SendMessageTo(entry);
        } else if (chosen.commandId == MenuDetails) {
            ShowContactDetailsDialog(hwnd, entry.contactId);
        }
    }

protected:
    int DoDataExchange(int save) override
    {
        // Nothing is typed on this page, so saving succeeds at once; a 0 would mean a refusal.
        if (save) return 1;
        HWND list = List();
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        // Deletes column 0 until none is left, so that filling the page again does not double the
        // columns.
        while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
        }
        RECT client = {};
        GetClientRect(list, &client);
        for (int i = 0; i < ColumnCount; ++i) {
            CZELString text = GuiText(kColumnTexts[i]);
            LVCOLUMNW column = {};
            column.mask = LVCF_WIDTH | LVCF_TEXT;
            // Six columns of a third each make the list twice as wide as its window: at 240
            // pixels, 80 each and 480 together, reached by scrolling sideways.
            column.cx = client.right / 3;
            column.pszText = const_cast<wchar_t*>(text.GetBuffer() ? text.GetBuffer() : L"");
            SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), LPARAM(&column));
        }
        // Rows already in the results are listed too, whenever the page is filled.
        for (int i = 0; i < int(owner.Results().size()); ++i) AppendRow(i);
        ListViewApplySkin(list);
        return 1;
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CONTEXTMENU && HWND(wParam) == List()) {
            // The casts to short keep the sign: without them the -1, -1 that stands for the
            // keyboard would read as 65535 and the test below would fail.
            POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
            if (at.x == -1 && at.y == -1) {
                // From the keys: the selected row's menu, as a tap and hold on that row gives.
                RECT rect = {};
                const int row = ListViewGetSelected(List());
                // LVM_GETITEMRECT reads from rect.left which part of the row is wanted, then
                // overwrites the rectangle.
                rect.left = LVIR_BOUNDS;
                if (row >= 0 && SendMessageW(List(), LVM_GETITEMRECT, WPARAM(row), LPARAM(&rect))) {
                    // A point just inside the row at half its height, so that the hit test in
                    // ShowMenu finds this row: top 40 and bottom 60 give y 50.
                    at = POINT{rect.left + 1, (rect.top + rect.bottom) / 2};
                    ClientToScreen(List(), &at);
                } else {
                    GetWindowRect(List(), &rect);
                    at = POINT{rect.left, rect.top};
                }
            }
            ShowMenu(at);
            return 0;
        }
        return SkinnedPage::OnMessage(message, wParam, lParam);
    }

    void OnDrawItem(UINT id, DRAWITEMSTRUCT* item) override
    {
        if (id != ListId || !item) return;
        const int index = int(item->itemData);
        // A paint may come for an item whose entry is no longer in the results.
        if (index < 0 || index >= int(owner.Results().size())) return;
        const SearchResultEntry& entry = owner.Results()[size_t(index)];
        HDC dc = item->hDC;
        RECT row = item->rcItem;
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        const bool focused = GetFocus() == List();
        if (selected) FillRect(dc, &row, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        // Scales 16 pixels at 96 dpi to the screen: 99 * 16 / 96 gives 16, and at 192 dpi 195 * 16
        // / 96 gives 32.
        const int iconWidth = (g_HIDPI_LogPixelsX + 3) * 16 / 96;
        const int iconHeight = (g_HIDPI_LogPixelsY + 3) * 16 / 96;
        const int iconTop = (row.top + row.bottom - iconHeight) / 2;
        // The images share one square, later ones drawn over earlier ones, so their order in the
        // entry matters.
        if (CSkinImageSet* images = GuiImages())
            for (int i = 0; i < entry.images.GetCount(); ++i)
                images->DrawStretched(entry.images[i], dc, row.left, iconTop, row.left + iconWidth, iconTop + iconHeight, SkinDrawScaled, 255);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const int gap = (g_HIDPI_LogPixelsX + 24) * 2 / 96;
        for (int column = 0; column < ColumnCount; ++column) {
            RECT box = {};
            ListView_GetSubItemRect(List(), index, column, LVIR_BOUNDS, &box);
            // For column 0 the list gives the bounds of the whole row; without its own width the
            // account text would run over the other columns.
            if (column == 0) box.right = box.left + int(SendMessageW(List(), LVM_GETCOLUMNWIDTH, 0, 0));
            box.top = row.top;
            box.bottom = row.bottom;
            box.left += gap + (column == 0 ? iconWidth : 0);
            const CZELString& text = entry.texts[column];
            if (!text.IsEmpty())
                DrawTextW(dc, text.GetBuffer(), text.GetLength(), &box,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        // A dialog hands back a message's result through DWLP_MSGRESULT; TRUE says the item has
        // been drawn.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
    }

private:
    // A temporary contact becomes a list contact of the account first; then its chat opens.
    void SendMessageTo(SearchResultEntry& entry)
    {
        const int shown = entry.contactId;
        int chat = shown;
        // Without the contact list service the chat opens on the row's own contact.
        if (CContactListData* data = ContactListDataService)
            chat = ListContactForSearchRow(*data, ProtocolsManagerService, owner.AccountId(), shown);
        // Done before the chat opens, so that clearing the rows from here on spares a contact the
        // chat stands on.
        owner.RowsChatWith(shown, chat);
        if (TheApplication) TheApplication->OpenChat(chat);
    }

    CSearchDialog& owner;
};

// -1 stands for no page yet, and busy 0 for no search running.
CSearchDialog::CSearchDialog(unsigned accountId)
    : accountId(accountId), busy(0), lastSearchPage(-1), resultsPage(-1), resultsWindow(nullptr)
{
}

CSearchDialog::~CSearchDialog()
{
    if (g_current == this) g_current = nullptr;
    ClearResults();
}

void CSearchDialog::OnInitDialog()
{
    g_current = this;
    CSettingsDialog::OnInitDialog();
}

void CSearchDialog::BuildPages(SettingsPageList& list)
{
    if (ProtocolsManagerService) ProtocolsManagerService->GetSearchPages(accountId, &list.pages);
    if (list.pages.GetCount() == 0) return;
    // The results page takes the id after the last search page: with three search pages, 0 to 2,
    // it is 3. With none, BuildPages has already returned, so resultsPage stays -1 and
    // resultsWindow null, which the other methods test for.
    resultsPage = list.pages.GetCount();
    resultsWindow = new SearchResultsPage(*this);
    list.pages.Add(resultsWindow);
}

int CSearchDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    // The left caption follows busy, so code that changes the state calls SetSoftKeys afterwards.
    caption = GuiText(key == SoftKeyLeft ? (busy ? 232 : 231) : 248);
    return 1;
}

void CSearchDialog::OnSoftKey(TSoftKey key)
{
    if (key == SoftKeyLeft)
        StartOrStop();
    else
        EndDialog(IDCANCEL);
}

void CSearchDialog::StartOrStop()
{
    // Tests and takes the flag in one step. If it was already set, this press means Stop: busy is
    // cleared, and rows that still arrive are dropped by AddResult.
    if (InterlockedCompareExchange(&busy, 1, 0) != 0) {
        InterlockedExchange(&busy, 0);
        SetSoftKeys();
        return;
    }
    const int current = GetCurrentPageId();
    // From the results page the search page used last is searched again; if there was none, the
    // user is told and nothing starts.
    if (current < 0 || current == resultsPage) {
        if (lastSearchPage < 0) {
            if (CGuiResources* resources = TheApplication ? TheApplication->Resources() : nullptr)
                resources->Notifier().ShowInfo(GuiText(242));
            // Each way out before the search starts has to give busy back, or the next press would
            // be taken for Stop.
            InterlockedExchange(&busy, 0);
            return;
        }
    } else {
        lastSearchPage = current;
    }
    // An offline account would search nowhere: the user is told and may connect it first.
    if (TheApplication && TheApplication->OfferToConnect(hwnd, accountId)) {
        InterlockedExchange(&busy, 0);
        return;
    }
    // A page that refuses what was typed has told the user why: nothing is searched.
    if (!DoDataExchange(1)) {
        InterlockedExchange(&busy, 0);
        return;
    }
    // The caption changes only now, past the refusals, so the early returns above need not restore
    // it.
    SetSoftKeys();
    // Before the search starts: its rows may name the people of the last one again.
    if (resultsWindow) resultsWindow->Clear();
    // Covers a dialog without a results page; after resultsWindow->Clear() it finds nothing left
    // to drop.
    ClearResults();
    // Busy is set and the old rows are gone by now, so a row that arrives during this call is
    // accepted and stays.
    if (ProtocolsManagerService) ProtocolsManagerService->StartSearch(accountId, intptr_t(lastSearchPage));
    if (resultsPage >= 0 && HasPage(resultsPage)) SelectPage(resultsPage);
}

bool CSearchDialog::TakeRepeatedRow(int contactId)
{
    for (const SearchResultEntry& entry : results) {
        // Compares rowContact, not contactId, which RowsChatWith may have moved. A row that came
        // with 7 and now chats on 12 still matches 7; one whose rowContact became 0 matches
        // nothing.
        if (!contactId || entry.rowContact != contactId) continue;
        // A person listed again: the plug-in's look-up that found the earlier row's contact was the
        // search's own, and takes it up no more than that row did.
        if (ContactListDataService) ContactListDataService->ForgetSearchRowLookUp(contactId);
        return true;
    }
    return false;
}

void CSearchDialog::AddResult(const SearchResultRow* row)
{
    if (!busy) {
        // A row still shown holds the contact of one dropped here when both name one person.
        if (row && !TakeRepeatedRow(row->contactId)) DropSearchRowContact(row->contactId);
        return;
    }
    // The end mark clears busy but keeps the rows listed so far.
    if (!row || row->contactId == 0) {
        InterlockedExchange(&busy, 0);
        SetSoftKeys();
        return;
    }
    // The answer is not needed here: a person listed again still gets a row of his own.
    TakeRepeatedRow(row->contactId);
    SearchResultEntry entry;
    // Both start as the row's contact; RowsChatWith may part them later.
    entry.contactId = entry.rowContact = row->contactId;
    entry.images = row->images;
    entry.texts[0] = row->account;
    entry.texts[1] = row->nickname;
    entry.texts[2] = row->firstName;
    entry.texts[3] = row->lastName;
    entry.texts[4] = row->email;
    entry.texts[5] = SearchGenderAgeText(row->gender, row->age);
    results.push_back(entry);
    // After push_back, since the list may paint the new item at once and OnDrawItem looks up its
    // entry.
    if (resultsWindow) resultsWindow->AppendRow(int(results.size()) - 1);
    // Row 500 is still listed and ends the search; a 501st finds busy cleared and is dropped.
    if (results.size() >= size_t(MaxRows)) {
        InterlockedExchange(&busy, 0);
        SetSoftKeys();
    }
}

void CSearchDialog::RowsChatWith(int shown, int chat)
{
    // Every row of the person chats on the same contact: a row of his listed again makes no second
    // list contact for him.
    for (SearchResultEntry& entry : results) {
        if (entry.contactId != shown) continue;
        // With shown 7 and chat 12, contactId becomes 12 and rowContact stays 7, so contact 7 is
        // still offered for dropping when the rows go.
        entry.contactId = chat;
        // No list contact could be made: the chat stands on the row's own contact, which stays.
        if (entry.rowContact == chat) entry.rowContact = 0;
    }
}

void CSearchDialog::ClearResults()
{
    std::vector<SearchResultEntry> gone;
    // The results are empty before the first contact is dropped, so code that reads them meanwhile
    // meets no entry whose contact is going.
    gone.swap(results);
    for (const SearchResultEntry& entry : gone) DropSearchRowContact(entry.rowContact);
}

CZELString SearchGenderAgeText(unsigned char gender, int age)
{
    CZELString text = gender == 1 ? GuiText(239) : gender == 2 ? GuiText(238) : CZELString();
    // Ages outside 1 to 999 are left out, which also keeps the number within its buffer: gender 2
    // with age 0 gives the gender text alone, without the dash.
    if (age >= 1 && age <= 999) {
        wchar_t number[8];
        wsprintfW(number, L"%d", age);
        if (!text.IsEmpty()) text += L" - ";
        text += number;
    }
    return text;
}

void ShowSearchDialog(HWND owner, unsigned accountId)
{
    CSearchDialog* dialog = new CSearchDialog(accountId);
    g_current = dialog;
    DoModalDialog(dialog, owner);
    // Cleared before the delete, so a row arriving from here on has its contact dropped instead of
    // reaching a dialog being destroyed.
    g_current = nullptr;
    delete dialog;
}

CSearchDialog* CurrentSearchDialog()
{
    return g_current;
}

void DropSearchRowContact(int contactId)
{
    // 0 is passed for a row whose contact a chat has taken over, and nothing is dropped then.
    if (contactId && ContactListDataService) ContactListDataService->DropUnusedTempContact(contactId);
}

void AddSearchResult(unsigned account, const void* payload)
{
    const CRefObject* object = static_cast<const CRefObject*>(payload);
    // A null payload, or an object of another kind, gives null here, and AddResult takes that as
    // the end of the search.
    const CSearchResultPayload* row = dynamic_cast<const CSearchResultPayload*>(object);
    CSearchDialog* dialog = g_current;
    if (!dialog || dialog->AccountId() != account) {
        // A late row of a search whose dialog has gone, or another account's: shown nowhere.
        if (row) DropSearchRowContact(row->row.contactId);
        return;
    }
    dialog->AddResult(row ? &row->row : nullptr);
}
