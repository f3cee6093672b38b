// JabberAccount: the contact-list id of a bare JID, for the rare stanzas that name a contact the
// roster may not hold (vCard replies, file offers, messages before the first roster): the roster's
// index first, then the contact list's own index of the account's contacts by "Account name"
// (letter case aside, see ListContactOfAccount). A stranger's stanza costs two lookups, never a walk
// over every contact of the account.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/xml/XmlText.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/AccountContactLookup.h"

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
    return ListContactOfAccount(*manager, *list, accountId, CZELString(wanted.c_str(), int(wanted.size())));
}
