// JabberAccount: the program's menus as the account adjusts them. The fill operations run on the
// account's queue (the manager calls them there and waits); the items they add run later on the
// user interface's thread, so their actions only post to the queue or open a dialog there. Each
// item's argument carries the account id beside its value: the item may outlive the account.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/account/AddContactDialog.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/PluginShared.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/plugin/AccountMenuFilter.h"
#include "ZELCommon/ZELBrowserLauncher.h"

namespace {

enum {
    TextRequestAuth = 31, TextGrantAuth = 32, TextRevokeAuth = 33, TextAuthorization = 35, TextAccept = 36,
    TextDecline = 37, TextIgnore = 38, TextAddContact = 39, TextAddToList = 40, TextMailbox = 82, TextOpenInbox = 83,
};
enum { ImageRequest = 40, ImageGrant = 41, ImageRevoke = 42, ImageAddContact = 43, ImageInbox = 18 };

// A negative image means an item without an icon and is passed on as -1 without asking
// PluginShared for one.
CMenuItem Item(int textNumber, int image, MenuCallback callback, intptr_t argument)
{
    PluginShared& shared = PluginShared::Instance();
    return CMenuItem(MENU_ITEM_PLAIN, image < 0 ? -1 : shared.Image(image), shared.Text(textNumber), 0, callback,
                     argument, false);
}

bool Kept(const int* ids, int count, int id)
{
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

}  // namespace

// Packs two numbers into one argument: value in the upper 32 bits, the account id in the lower.
// Value 5 for account 3 gives 0x0000000500000003. This needs a 64-bit intptr_t, or the value would
// be lost; the menu actions must unpack it the same way, as OpenWebMail does for the id.
intptr_t JabberAccount::MenuArgument(int value) const
{
    return intptr_t((uint64_t(uint32_t(value)) << 32) | accountId);
}

int JabberAccount::FillAccountMenu(CPopupMenu* menu)
{
    if (!menu) return 0;
    // The filter both edits the menu and decides, by its result, whether the add item belongs
    // there.
    if (FilterAccountMenu(*menu, Online()))
        menu->AddItem(Item(TextAddContact, ImageAddContact, &AddContactPlain, MenuArgument(0)));
    return 0;
}

int JabberAccount::FillGroupMenu(int groupId, CPopupMenu* menu)
{
    if (!menu) return 0;
    if (FilterGroupMenu(*menu, groupId, Online())) {
        menu->AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
        // The group id travels in the upper half of the argument, so the action can tell which
        // group was clicked.
        menu->AddItem(Item(TextAddContact, ImageAddContact, &AddContactToGroup, MenuArgument(groupId)));
    }
    return 0;
}

// Works in two passes: first it prunes the items already in the menu by command id, then, when
// online, it appends the authorization items that fit the contact's subscription.
int JabberAccount::FillContactMenu(int contactId, CPopupMenu* menu)
{
    if (!menu) return 0;
    const bool online = Online();
    IContactListData* list = ContactList();
    // Group 0 means the contact is in no group. Without a contact list it counts as being in one,
    // so no add item is offered.
    const bool inGroup = !list || list->GetContactGroup(contactId) != 0;
    static const int Always[] = {4001, 4003, 4004, 4005, 4007};
    // Goes from the last item to the first, so that removing or inserting at i shifts only items
    // already visited.
    for (int i = menu->GetCount() - 1; i >= 0; --i) {
        const int id = menu->items[i].commandId;
        bool keep = Kept(Always, 5, id);
        // 4008 and 4010 go only for a grouped contact while offline; 4009 and 4011 stay only for a
        // grouped contact while online. An id named neither here nor in Always is removed.
        if (id == 4008 || id == 4010) keep = online || !inGroup;
        if (id == 4009 || id == 4011) keep = online && inGroup;
        if (!keep) {
            menu->RemoveItem(i);
            continue;
        }
        // The new item takes position i, directly above 4010. The loop moves on to i - 1, so the
        // new item is not itself tested and removed.
        if (id == 4010 && online && !inGroup)
            menu->InsertItem(i, Item(TextAddToList, ImageAddContact, &AddContactFromContact, MenuArgument(contactId)));
    }
    if (!list || !online) return 0;
    char subscription = 0;
    // A property that can't be read counts as 0, which offers both requesting and granting.
    if (!list->GetPropertyByte(contactId, CZELString(L"Subscription"), &subscription)) subscription = 0;
    menu->AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    // The two tests are independent: 0 gives request and grant, 1 gives grant alone, 2 gives
    // request and revoke, and any other value, such as 3, gives revoke alone.
    if (subscription == 0 || subscription == 2)
        menu->AddItem(Item(TextRequestAuth, ImageRequest, ContactActionCallback(ActionRequestAuth),
                           ContactActionArgument(contactId)));
    if (subscription == 0 || subscription == 1)
        menu->AddItem(Item(TextGrantAuth, ImageGrant, ContactActionCallback(ActionGrantAuth),
                           ContactActionArgument(contactId)));
    else
        menu->AddItem(Item(TextRevokeAuth, ImageRevoke, ContactActionCallback(ActionRevokeAuth),
                           ContactActionArgument(contactId)));
    return 0;
}

int JabberAccount::FillSearchResultMenu(void* resultItem, CPopupMenu* menu)
{
    // The pointer is not dereferenced: its value is the contact id itself, and null means no
    // contact.
    const int contactId = int(intptr_t(resultItem));
    IContactListData* list = ContactList();
    // A result already in one of the user's groups needs no adding; offline nothing can be added.
    if (!menu || !list || !contactId || !Online() || list->GetContactGroup(contactId) != 0) return 0;
    menu->AddItem(Item(TextAddToList, ImageAddContact, &AddContactFromContact, MenuArgument(contactId)));
    return 0;
}

int JabberAccount::FillChatMenu(int contactId, CPopupMenu* menu)
{
    if (!menu || !Online() || !ContactList()) return 0;
    const std::wstring jid = ContactJid(contactId);
    const ContactRecord* record = jid.empty() ? nullptr : contacts.Find(0, jid);
    // The answers are offered only while a request from this contact is waiting, which
    // DeliverIncoming can also bring about by setting authPending.
    if (!record || !record->authPending) return 0;
    CPopupMenu answers;
    answers.AddItem(Item(TextAccept, ImageGrant, ContactActionCallback(ActionAcceptAuth), ContactActionArgument(contactId)));
    answers.AddItem(Item(TextDecline, ImageRevoke, ContactActionCallback(ActionDeclineAuth),
                         ContactActionArgument(contactId)));
    answers.AddItem(Item(TextIgnore, -1, ContactActionCallback(ActionIgnoreAuth), ContactActionArgument(contactId)));
    PluginShared& shared = PluginShared::Instance();
    // The three answers are gathered in a submenu of their own, which goes to the top of the menu,
    // before whatever it already holds.
    menu->InsertItem(0, CMenuItem(shared.Image(ImageRequest), shared.Text(TextAuthorization), 0, answers));
    return 0;
}

int JabberAccount::FillMainMenu(CPopupMenu* menu)
{
    if (!menu || !Online()) return 0;
    // Built without Item because the label is the account's own JID, not a numbered text.
    menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, PluginShared::Instance().Image(FirstStatusImage() + 2), settings.OwnJid(),
                            0, &AddContactPlain, MenuArgument(0), false));
    return 0;
}

// Needs no connection, unlike the main menu: the link is made from the settings when the item is
// clicked.
void JabberAccount::FillMailMenu(CPopupMenu* menu)
{
    if (!menu) return;
    menu->title = PluginShared::Instance().Text(TextMailbox);
    menu->AddItem(Item(TextOpenInbox, ImageInbox, &OpenWebMail, MenuArgument(0)));
}

// The lower half of the argument is the account id put there by MenuArgument. The account is
// looked up by that id at the click, so the menu item holds no pointer to it.
void JabberAccount::OpenWebMail(intptr_t, intptr_t argument)
{
    // The link is built from the settings the queue's thread owns, and opened there too.
    PluginAccounts().WithAccountId(unsigned(uint64_t(argument) & 0xFFFFFFFFu), [](JabberAccount* account) {
        account->RunOnQueue([account] { CZELBrowserLauncher::Launch(account->BuildWebMailLink()); });
    });
}
