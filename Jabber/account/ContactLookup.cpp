// JabberAccount: the contact-list id of a bare JID, for the rare stanzas that name a contact the
// roster may not hold (vCard replies, file offers, messages before the first roster): the roster's
// index first, then the contact list's own index of the account's contacts by "Account name"
// (letter case aside). A stranger's stanza costs two lookups, never a walk over every contact of
// the account.
//
// That index is keyed by the account's name, which two accounts signed in as one JID (letter case
// aside) share: it answers for the first of them. Only then is the account's own list walked, so
// that neither takes a contact of the other's for its own.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/xml/XmlText.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"

namespace {

// Another account of the manager answers to key as well.
bool KeyShared(IProtocolsManager& manager, unsigned own, const CZELString& key)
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
int WalkAccount(IContactListData& list, unsigned account, const CZELString& wanted)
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

}  // namespace

int JabberAccount::ContactIdForJid(const std::string& bareJid)
{
    return bareJid.empty() ? 0 : ContactIdForJid(WideFromUtf8(bareJid));
}

int JabberAccount::ContactIdForJid(const std::wstring& wanted)
{
    if (wanted.empty() || !services) return 0;
    if (const int listed = ContactIdByJid(wanted)) return listed;
    IContactListData* list = static_cast<IContactListData*>(services->GetService(GUID_CONTACT_LIST_DATA));
    IProtocolsManager* manager = static_cast<IProtocolsManager*>(services->GetService(GUID_PROTOCOLS_MANAGER));
    if (!list || !manager) return 0;
    CZELString key;
    manager->GetAccountName(key, accountId, true);
    if (key.IsEmpty()) return 0;
    const CZELString jid(wanted.c_str(), int(wanted.size()));
    const int found = list->FindContactByKey(key + L"|" + jid);
    if (found && list->GetItemAccount(found) == accountId) return found;
    if (!found && !KeyShared(*manager, accountId, key)) return 0;
    return WalkAccount(*list, accountId, jid);
}
