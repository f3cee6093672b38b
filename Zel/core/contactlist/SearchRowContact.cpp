/*
 * Turns a search row's temporary contact into a list contact: creates it, copies its names, then
 * notifies the list and lastly the account, so both are told of a contact that already has its
 * names.
 */
#include "Zel/core/contactlist/SearchRowContact.h"

#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/contactlist/ContactListData.h"

int ListContactForSearchRow(IContactListData& list, IProtocolsManager* manager, unsigned account, int rowContact)
{
    if (!list.IsTempContact(rowContact)) return rowContact;
    const int added = list.AddContact(account, 0);
    if (!added) return rowContact;
    for (const wchar_t* key : {L"Account name", L"CL Alias"}) {
        CZELString value;
        if (list.GetPropertyString(rowContact, CZELString(key), value)) list.SetPropertyString(added, CZELString(key), value);
    }
    StatusInfo icons;
    // Without a manager the notification carries a default StatusInfo.
    if (manager) manager->GetContactIcons(account, added, &icons);
    list.NotifyContactAdded(added, icons);
    if (manager) manager->ContactAdded(account, added);
    return added;
}
