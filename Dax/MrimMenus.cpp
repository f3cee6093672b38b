// The account's menus: what the host's menus keep in the account's state and the items the account
// adds. A chosen item runs on the user interface's thread, so its action only posts itself to the
// account's queue; the item's argument carries the account's queue handle and the action's value.
// An action that asks the user first opens its dialog right there, on that thread, from copies of
// what it shows, and posts the answer after.
#include "Dax/MrimAccount.h"

#include "Dax/DaxDialogs.h"
#include "Dax/DaxShared.h"
#include "Dax/proto/BuiltinTexts.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/plugin/AccountMenuFilter.h"
#include "Zel/core/plugin/PopupMenu.h"

#include <string>

namespace {

// The action is part of the function's type, because the argument has room only for the handle and
// the value. The account is looked up by its handle when the item is chosen; if it is not found,
// nothing is posted.
template <int Action>
void Choose(intptr_t context, intptr_t argument)
{
    const unsigned handle = unsigned(uint64_t(argument) & 0xFFFFFFFFu);
    const int value = int(uint64_t(argument) >> 32);
    DaxShared::Registry().With(handle, [&](MrimAccount* account) { account->PostMenuAction(Action, value, context); });
}

// Add contact (value: a group id, 0 for none) and Add to contact list (value: a contact id).
template <int Action>
void ChooseAddContact(intptr_t, intptr_t argument)
{
    const unsigned handle = unsigned(uint64_t(argument) & 0xFFFFFFFFu);
    const int value = int(uint64_t(argument) >> 32);
    AddContactRequest request;
    std::vector<CZELString> groups;
    // What the dialog shows is copied here, and the dialog opens only after this lookup has ended.
    // The account is looked up again afterwards, so if it has gone in the meantime the answer is
    // simply dropped.
    bool found = DaxShared::Registry().With(handle, [&](MrimAccount* account) {
        groups = account->OfferedGroupNames();
        if (Action == MrimAccount::ActionAddContact) {
            // Value 0 comes from menus that belong to no group, and then the dialog gets no group
            // name to start from.
            if (value) request.groupName = account->ContactProperty(value, L"Account name");
        } else {
            request.email = account->ContactProperty(value, L"Account name");
            request.nickname = account->ContactProperty(value, L"CL Alias");
        }
        if (groups.empty())
            account->PostTask([](MrimAccount& self) { self.WarnNoGroups(); });
    });
    // Stops when the account was not found, when there is no group to add to (the warning is
    // already posted), or when the dialog returns false.
    if (!found || groups.empty() || !RunAddContactDialog(groups, request)) return;
    DaxShared::Registry().With(handle, [&](MrimAccount* account) {
        // The request is captured by value, because the task runs from the queue when this
        // function's locals may be gone.
        account->PostTask([request](MrimAccount& self) {
            self.AddContactFromDialog(request.groupName, request.email, request.nickname);
        });
    });
}

void ChooseAuthRequest(intptr_t, intptr_t argument)
{
    const unsigned handle = unsigned(uint64_t(argument) & 0xFFFFFFFFu);
    const int contactId = int(uint64_t(argument) >> 32);
    // The stock text is what the dialog starts with; the same variable is then sent as the reason.
    CZELString reason = DaxShared::Text(Mrim::TextPleaseAuthorize);
    if (!RunAskTextDialog(reason)) return;
    DaxShared::Registry().With(handle, [&](MrimAccount* account) {
        account->PostTask([contactId, reason](MrimAccount& self) { self.SendAuthRequest(contactId, reason); });
    });
}

bool Has(const int* ids, size_t count, int id)
{
    for (size_t i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

// Keeps an insert position within the menu: with one item, index 2 becomes 1, which puts the new
// item at the end.
int Clamp(const CPopupMenu* menu, int index)
{
    return index < menu->GetCount() ? index : menu->GetCount();
}

} // namespace

namespace {

// The argument of an item of this account: its queue handle and the value.
intptr_t Argument(int ownQueue, int value)
{
    // Value in the upper 32 bits, handle in the lower: value 5 with handle 3 gives 21474836483,
    // which the callbacks split again. The casts to uint32_t keep a negative number from spreading
    // its sign over the other half. It relies on intptr_t having 64 bits.
    return intptr_t((uint64_t(uint32_t(value)) << 32) | uint32_t(ownQueue));
}

// A negative image number means no icon: it is passed on as -1 without asking for an image.
CMenuItem Item(int textNumber, int image, MenuCallback callback, intptr_t argument)
{
    return CMenuItem(MENU_ITEM_PLAIN, image < 0 ? -1 : DaxShared::Image(image), DaxShared::Text(textNumber), 0,
                     callback, argument, false);
}

} // namespace

int MrimAccount::GetStatusMenu(intptr_t iconIndex, CPopupMenu* menu)
{
    if (!menu) return 0;
    // Index 1 is the mail icon's menu and 0 the status icon's; any other index leaves the menu
    // untouched.
    if (iconIndex == 1) {
        menu->title = CZELString(std::to_wstring(unreadMail).c_str()) + DaxShared::Text(Mrim::TextUnreadedMsgs);
        menu->AddItem(Item(Mrim::TextOpenInbox, unreadMail ? 30 : 29, &Choose<ActionOpenInbox>, Argument(OwnQueue(), 0)));
        return 0;
    }
    if (iconIndex != 0) return 0;
    menu->title = GetListenerName() + L" " + settings.accountName;
    // Statuses in the order shown, with -1 standing for a separator: 13 entries in four blocks.
    static const int Order[] = {5, 6, 7, 8, 9, -1, 10, 11, 12, 13, 14, -1, 2, 3, -1, 0};
    for (int status : Order) {
        if (status < 0) {
            menu->AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
            continue;
        }
        StatusEntry record = DaxShared::StatusRecord(status);
        // The mark follows wantedStatus, the status asked for, which may differ from the one in
        // force. Inside this loop the name status means the entry's own number and hides the
        // account's member.
        menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, record.images, record.name, 0, &Choose<ActionSetStatus>,
                                Argument(OwnQueue(), status), status == wantedStatus));
    }
    return 0;
}

int MrimAccount::FillAccountMenu(CPopupMenu* menu)
{
    if (!menu) return 0;
    if (FilterAccountMenu(*menu, status >= 2))
        menu->AddItem(Item(Mrim::TextAddContact, 19, &ChooseAddContact<MrimAccount::ActionAddContact>, Argument(OwnQueue(), 0)));
    return 0;
}

int MrimAccount::FillGroupMenu(int groupId, CPopupMenu* menu)
{
    if (!menu) return 0;
    // The group's id is passed as the item's value, so the add dialog starts with this group's
    // name; the account menu passes 0 instead.
    if (FilterGroupMenu(*menu, groupId, status >= 2)) {
        menu->AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
        menu->AddItem(Item(Mrim::TextAddContact, 19, &ChooseAddContact<MrimAccount::ActionAddContact>, Argument(OwnQueue(), groupId)));
    }
    return 0;
}

int MrimAccount::FillContactMenu(int contactId, CPopupMenu* menu)
{
    if (!menu) return 0;
    const bool online = status >= 2;
    IContactListData* data = Data();
    // Without list data the contact counts as one in a group, so the item for adding him is not
    // offered.
    const bool inGroup = !data || data->GetContactGroup(contactId) != 0;
    static const int Always[] = {4001, 4003, 4004, 4005, 4007};
    // Goes from the last item to the first, since removing an item shifts those after it and a
    // forward loop would skip one.
    for (int i = menu->GetCount() - 1; i >= 0; --i) {
        const int id = menu->items[i].commandId;
        bool keep = Has(Always, 5, id);
        // Together with the next line: online and in a group, all four ids stay; online without a
        // group, only 4008 and 4010; offline without a group, the same two; offline in a group,
        // none of them.
        if (id == 4008 || id == 4010) keep = online || !inGroup;
        if (id == 4009 || id == 4011) keep = online && inGroup;
        if (!keep) menu->RemoveItem(i);
    }
    // Searched for only after the removals, because they change positions. The new item takes the
    // place of 4010 and pushes it down.
    int add = menu->FindItem(4010);
    if (add >= 0 && online && !inGroup)
        menu->InsertItem(add, Item(Mrim::TextAddToContactList, 19, &ChooseAddContact<MrimAccount::ActionAddListContact>,
                                   Argument(OwnQueue(), contactId)));
    if (!online) return 0;
    MrimContact* contact = contactList.FindByContactId(contactId);
    // Offered only for a model contact that still carries the not-authorised flag; OnAddAck sets
    // that flag on each contact it adds.
    if (contact && (contact->serverFlags & Mrim::ServerNotAuthorised))
        menu->InsertItem(Clamp(menu, 1), Item(Mrim::TextAuthRequestItem, 20, &ChooseAuthRequest,
                                              Argument(OwnQueue(), contactId)));
    // Counts as off when there is no list data or the property cannot be read. ApplyContactOp
    // writes these properties after the server accepts a change, so until then the menu still
    // offers the earlier choice.
    auto byte = [&](const wchar_t* name) {
        char value = 0;
        return data && data->GetPropertyByte(contactId, CZELString(name), &value) && value != 0;
    };
    menu->AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    const bool visible = byte(L"In visible list"), invisible = byte(L"In invisible list"), ignore = byte(L"In ignore list");
    menu->AddItem(visible ? Item(Mrim::TextRemoveVisible, 21, &Choose<ActionVisibleOff>, Argument(OwnQueue(), contactId))
                          : Item(Mrim::TextAddVisible, 21, &Choose<ActionVisibleOn>, Argument(OwnQueue(), contactId)));
    menu->AddItem(invisible
                      ? Item(Mrim::TextRemoveInvisible, 22, &Choose<ActionInvisibleOff>, Argument(OwnQueue(), contactId))
                      : Item(Mrim::TextAddInvisible, 22, &Choose<ActionInvisibleOn>, Argument(OwnQueue(), contactId)));
    menu->AddItem(ignore ? Item(Mrim::TextRemoveIgnore, 23, &Choose<ActionIgnoreOff>, Argument(OwnQueue(), contactId))
                         : Item(Mrim::TextAddIgnore, 23, &Choose<ActionIgnoreOn>, Argument(OwnQueue(), contactId)));
    return 0;
}

int MrimAccount::FillChatMenu(int contactId, CPopupMenu* menu)
{
    if (!menu || status < 2 || !Data()) return 0;
    MrimContact* contact = contactList.FindByContactId(contactId);
    // Inserted at position 2, as the authorization submenu is below. When both appear, the submenu
    // comes later and so stands above this item.
    if (contact)
        menu->InsertItem(Clamp(menu, 2), Item(Mrim::TextWakeup, 26, &Choose<ActionWakeUp>, Argument(OwnQueue(), contactId)));
    // A stranger's request that reached the user is answered as a listed contact's.
    if (contact ? contact->authAsked : contactList.StrangerAsked(contactList.AddressOf(contactId))) {
        CPopupMenu answers;
        answers.AddItem(Item(Mrim::TextAccept, 24, &Choose<ActionAccept>, Argument(OwnQueue(), contactId)));
        answers.AddItem(Item(Mrim::TextDecline, 25, &Choose<ActionDecline>, Argument(OwnQueue(), contactId)));
        answers.AddItem(Item(Mrim::TextIgnore, -1, &Choose<ActionIgnore>, Argument(OwnQueue(), contactId)));
        menu->InsertItem(Clamp(menu, 2), CMenuItem(DaxShared::Image(20), DaxShared::Text(Mrim::TextAuthorization), 0, answers));
    }
    return 0;
}

int MrimAccount::FillMainMenu(CPopupMenu* menu)
{
    // Only an online account puts its entry in the main menu. The entry bears the account's name
    // and opens the add dialog with no group chosen.
    if (!menu || status < 2) return 0;
    menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, DaxShared::Image(27), settings.accountName, 0, &ChooseAddContact<MrimAccount::ActionAddContact>,
                            Argument(OwnQueue(), 0), false));
    return 0;
}

int MrimAccount::FillSearchResultMenu(void* resultItem, CPopupMenu* menu)
{
    // The search dialog hands over the row's contact id in the pointer's place.
    const int contactId = int(reinterpret_cast<intptr_t>(resultItem));
    IContactListData* data = Data();
    // A contact already in a group needs no adding, and id 0 marks a row for which OnAnketa got no
    // contact.
    if (!menu || !contactId || status < 2 || !data || data->GetContactGroup(contactId) != 0) return 0;
    menu->AddItem(Item(Mrim::TextAddToContactList, 19, &ChooseAddContact<MrimAccount::ActionAddListContact>, Argument(OwnQueue(), contactId)));
    return 0;
}

// Reached through the account's queue, so things may have changed since the menu was drawn. The
// list flag actions rely on SetListFlag to check again that the contact exists and the account is
// online.
void MrimAccount::OnMenuAction(int action, int value, intptr_t)
{
    switch (action) {
    case ActionSetStatus:
        RememberChosenStatus(value);
        SetStatus(value);
        break;
    case ActionOpenInbox: RequestWebSession(2, CZELString()); break;
    case ActionWakeUp: SendWakeUp(value); break;
    case ActionAccept:
    case ActionDecline:
    // The three answers share one call, and the action itself tells AnswerAuthorization which was
    // chosen.
    case ActionIgnore: AnswerAuthorization(value, action); break;
    case ActionVisibleOn: SetListFlag(value, true, Mrim::ContactVisibleList); break;
    case ActionVisibleOff: SetListFlag(value, false, Mrim::ContactVisibleList); break;
    case ActionInvisibleOn: SetListFlag(value, true, Mrim::ContactInvisibleList); break;
    case ActionInvisibleOff: SetListFlag(value, false, Mrim::ContactInvisibleList); break;
    case ActionIgnoreOn: SetListFlag(value, true, Mrim::ContactIgnoreList); break;
    case ActionIgnoreOff: SetListFlag(value, false, Mrim::ContactIgnoreList); break;
    // The two add actions have no case here: ChooseAddContact posts its own task after the dialog
    // instead of a menu action.
    default: break;
    }
}
