// The account's list contact of a name, for the plug-ins: a sender the account's own tables do not
// hold yet (its server's list is still coming, say) may be a contact of the list all the same. The
// list's own index of contacts by "Account name" (letter case aside) answers in one lookup; it is
// keyed by the account's name, which two accounts signed in under one name share, and answers for
// the first of them. Only then is the account's own list walked, so that neither takes a contact of
// the other's for its own. Header only: each plug-in is built on its own.
#pragma once

#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/contactlist/ContactListData.h"

namespace AccountContactLookup {

// Another account of the manager answers to key as well.
inline bool KeyShared(IProtocolsManager& manager, unsigned own, const CZELString& key)
{
    const int count = manager.GetAccountCount();
    for (int i = 0; i < count; ++i) {
        const unsigned id = manager.GetAccountId(unsigned(i));
        CZELString name;
        if (id && id != own && manager.GetAccountName(name, id, true) == key) return true;
    }
    return false;
}

// The account's list contact whose "Account name" is wanted (letter case aside), or 0.
inline int WalkAccount(IContactListData& list, unsigned account, const CZELString& wanted)
{
    CZELArray<ContactListItemPair> items;
    if (!list.GetAccountItems(account, items)) return 0;
    const CZELString accountName(L"Account name");
    for (int i = 0; i < items.GetCount(); ++i) {
        const int contact = items[i].contactId;
        CZELString name;
        if (contact && list.GetPropertyString(contact, accountName, name) && name == wanted) return contact;
    }
    return 0;
}

}  // namespace AccountContactLookup

// The list contact (never a temporary one) of account whose "Account name" is name, letter case
// aside; 0 when there is none.
inline int ListContactOfAccount(IProtocolsManager& manager, IContactListData& list, unsigned account,
                                const CZELString& name)
{
    if (name.IsEmpty()) return 0;
    CZELString key;
    manager.GetAccountName(key, account, true);
    if (key.IsEmpty()) return 0;
    const int found = list.FindContactByKey(key + L"|" + name);
    if (found && list.GetItemAccount(found) == account) return found;
    if (!found && !AccountContactLookup::KeyShared(manager, account, key)) return 0;
    return AccountContactLookup::WalkAccount(list, account, name);
}
