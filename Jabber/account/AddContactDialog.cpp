// The add-contact dialog and the menu items that open it. The openers run on the user interface's
// thread: they copy what the dialog shows under the accounts' lock, run the dialog with the lock
// released, and post the roster set to the account's queue.
#include "Jabber/account/AddContactDialog.h"

#include "Jabber/JabberResources.h"
#include "Jabber/account/BuiltinTexts.h"
#include "Jabber/account/JabberAccount.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/PluginModule.h"
#include "Jabber/account/PluginShared.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/ZELWMUI_DlgItems.h"

namespace {

enum { TextTitle = 41, TextAccountName = 42, TextContactName = 43, TextGroup = 44, TextOk = 85, TextCancel = 86 };
// The default limit in ItemText, used for the contact's name and the group; the address gets its
// own, larger one.
const int FieldLimit = 255;
// The longest JID XMPP allows, resource and all: a JID cut would name someone else.
const int JidFieldLimit = 3071;

// Gives Win32 calls and std::wstring a pointer that is never null, since building a wstring from
// null is undefined. The pointer can reach into the text's own buffer, so with a temporary it may
// be used only within the same expression.
const wchar_t* Chars(const CZELString& text)
{
    return text.GetBuffer() ? text.GetBuffer() : L"";
}

void SetText(HWND window, int id, int textNumber)
{
    SetDlgItemTextW(window, id, Chars(PluginShared::Instance().Text(textNumber)));
}

CZELString ItemText(HWND window, int id, int limit = FieldLimit)
{
    return UI::GetDlgItemString(window, id, limit);
}

// Item 0 stands for no item and reads as an empty text; the openers rely on this when they pass 0
// for a missing group or contact.
CZELString Property(IContactListData* list, int item, const wchar_t* name)
{
    CZELString value;
    if (list && item) list->GetPropertyString(item, CZELString(name), value);
    return value;
}

// The program's active window; never another program's (a dialog cannot be owned across them).
HWND Owner()
{
    HWND active = GetActiveWindow();
    if (active) return active;
    // GetActiveWindow knows only the calling thread's windows, so the foreground window is tried
    // next. With no foreground window, process stays 0, which does not match this program's id,
    // and the dialog gets no owner.
    HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &process);
    return process == GetCurrentProcessId() ? foreground : nullptr;
}

}  // namespace

AddContactDialog::AddContactDialog(Services::CServicesManager* bus, CZELString& accountName,
                                   CZELString& contactName, CZELString& group, const CZELArray<CZELString>& groups)
    : bus(bus), accountName(accountName), contactName(contactName), group(group), groups(groups)
{
}

// The list is filled before a group is chosen, because CB_SELECTSTRING searches the entries
// already there. If it finds no match for the group handed in, the first entry is selected
// instead.
void AddContactDialog::OnInitDialog()
{
    CZELWMUI_BigDlg::OnInitDialog();
    HWND list = GetDlgItem(IDC_JB_ADD_GROUP);
    for (int i = 0; i < groups.GetCount(); ++i) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(Chars(groups[i])));
    SetDlgItemTextW(hwnd, IDC_JB_ADD_JID, Chars(accountName));
    SetDlgItemTextW(hwnd, IDC_JB_ADD_NAME, Chars(contactName));
    // The group is chosen from the account's or typed; an account without groups offers one by
    // name, so that a new account's first contact can be added at all.
    if (groups.GetCount() == 0 && group.IsEmpty())
        SetWindowTextW(list, Chars(PluginShared::Instance().Text(TextDefaultGroup)));
    else if (SendMessageW(list, CB_SELECTSTRING, WPARAM(-1), LPARAM(Chars(group))) == CB_ERR)
        SendMessageW(list, CB_SETCURSEL, 0, 0);
    SetWindowTextW(hwnd, Chars(PluginShared::Instance().Text(TextTitle)));
    SetText(hwnd, IDC_JB_ADD_JID_LABEL, TextAccountName);
    SetText(hwnd, IDC_JB_ADD_NAME_LABEL, TextContactName);
    SetText(hwnd, IDC_JB_ADD_GROUP_LABEL, TextGroup);
    SetFocus(GetDlgItem(IDC_JB_ADD_JID));
}

// Copies the fields out first and checks them afterwards, so the three texts change even when it
// returns false; OpenAddContact uses them only after an OK. The address is checked before the
// group, so with both empty the focus goes to the address. An empty contact name is accepted.
bool AddContactDialog::Confirm()
{
    accountName = ItemText(hwnd, IDC_JB_ADD_JID, JidFieldLimit);
    contactName = ItemText(hwnd, IDC_JB_ADD_NAME);
    group = ItemText(hwnd, IDC_JB_ADD_GROUP);
    if (accountName.IsEmpty()) {
        SetFocus(GetDlgItem(IDC_JB_ADD_JID));
        return false;
    }
    if (group.IsEmpty()) {
        SetFocus(GetDlgItem(IDC_JB_ADD_GROUP));
        return false;
    }
    return true;
}

void AddContactDialog::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    // OK is handled here and not passed on to the base class, so a failed Confirm leaves the
    // dialog open for the user to fill in the field that has the focus.
    if (id == IDOK) {
        if (Confirm()) EndDialog(IDOK);
        return;
    }
    CZELWMUI_BigDlg::OnCommand(notifyCode, id, control);
}

int AddContactDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    caption = PluginShared::Instance().Text(key == SoftKeyLeft ? TextOk : TextCancel);
    return 1;
}

// The left key takes the same path as IDOK in OnCommand; any other key cancels without reading the
// fields.
void AddContactDialog::OnSoftKey(TSoftKey key)
{
    if (key != SoftKeyLeft) EndDialog(IDCANCEL);
    else if (Confirm()) EndDialog(IDOK);
}

// IDOK is passed to EndDialog only after Confirm has succeeded, so true means that the address and
// the group are not empty.
bool RunAddContactDialog(Services::CServicesManager* bus, CZELString& accountName, CZELString& contactName,
                         CZELString& group, const CZELArray<CZELString>& groups)
{
    AddContactDialog dialog(bus, accountName, contactName, group, groups);
    return dialog.DoModal(IDD_JABBER_ADD_CONTACT, PluginModule(), Owner()) == IDOK;
}

// Looks the account up twice by its id, before and after the dialog, and keeps no account pointer
// in between: the lock is free while the user types, and the account may be gone by then. In that
// case nothing is posted.
void JabberAccount::OpenAddContact(unsigned accountId, int groupId, int contactId)
{
    CZELString jid, name, group;
    CZELArray<CZELString> groups;
    bool haveList = false;
    Services::CServicesManager* bus = nullptr;
    PluginAccounts().WithAccountId(accountId, [&](JabberAccount* account) {
        IContactListData* list = account->ContactList();
        if (!list) return;
        haveList = true;
        bus = account->Bus();
        jid = Property(list, contactId, L"Account name");
        name = Property(list, contactId, L"CL Alias");
        group = Property(list, groupId, L"Account name");
        // The pairs cover the account's groups and contacts alike; one whose contactId is 0 is the
        // group itself, so only those go into the list.
        CZELArray<ContactListItemPair> items;
        list->GetAccountItems(accountId, items);
        for (int i = 0; i < items.GetCount(); ++i)
            if (items[i].contactId == 0) groups.Add(Property(list, items[i].groupId, L"Account name"));
    });
    if (!haveList || !RunAddContactDialog(bus, jid, name, group, groups)) return;
    PluginAccounts().WithAccountId(accountId, [&](JabberAccount* account) {
        // The task runs later on the account's queue, when this function's strings may no longer
        // exist, so it carries its own copies.
        const std::wstring j(Chars(jid)), n(Chars(name)), g(Chars(group));
        account->RunOnQueue([account, j, n, g] { account->AddRosterContact(j, n, g); });
    });
}

// The low 32 bits of argument are the account's id. The two openers below also take an item from
// the high 32 bits: 0x0000000500000002 means account 2 and item 5.
void JabberAccount::AddContactPlain(intptr_t, intptr_t argument)
{
    OpenAddContact(unsigned(uint64_t(argument) & 0xFFFFFFFFu), 0, 0);
}

// The high half is a group, whose name the dialog then offers as the chosen one.
void JabberAccount::AddContactToGroup(intptr_t, intptr_t argument)
{
    OpenAddContact(unsigned(uint64_t(argument) & 0xFFFFFFFFu), int(uint64_t(argument) >> 32), 0);
}

// The high half is a contact, whose address and alias fill the dialog's first two fields; no group
// is handed over.
void JabberAccount::AddContactFromContact(intptr_t, intptr_t argument)
{
    OpenAddContact(unsigned(uint64_t(argument) & 0xFFFFFFFFu), 0, int(uint64_t(argument) >> 32));
}

void JabberAccount::AddRosterContact(const std::wstring& jid, const std::wstring& name, const std::wstring& group)
{
    // Tested here on the account's queue and not when the dialog opens, because the connection may
    // end while the user types. An account that is not on line drops the request without a notice.
    if (!Online()) return;
    ContactRecord record;
    record.jid = jid;
    record.name = name;
    record.group = group;
    record.subscription = 3;
    SendRosterSet(record);
}
