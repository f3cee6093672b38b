#include "Wex/proto/account/RosterMerge.h"

#include "Wex/proto/WireText.h"
#include "Wex/proto/account/ContactPropertyNames.h"
#include "Zel/core/contactlist/ContactListData.h"

#include <map>
#include <set>

namespace WexRoster {

namespace {

using WexProperties::AccountName;
using WexProperties::Alias;
using WexProperties::InVisible;
using WexProperties::InInvisible;
using WexProperties::InIgnore;

// Names compared as the contact list compares them: without regard to letter case. People's names
// are compared without their spaces too, as the server list looks them up (Wex::WithoutSpaces).
struct NameLess {
    bool operator()(const CZELString& a, const CZELString& b) const { return a.Compare(b) < 0; }
};

CZELString PropertyString(IContactListData& data, int item, const wchar_t* name)
{
    CZELString value;
    data.GetPropertyString(item, CZELString(name), value);
    return value;
}

bool PropertyFlag(IContactListData& data, int item, const wchar_t* name)
{
    char value = 0;
    return data.GetPropertyByte(item, CZELString(name), &value) && value != 0;
}

void SetNames(IContactListData& data, int item, const CZELString& accountName, const CZELString& alias)
{
    data.SetPropertyString(item, CZELString(AccountName), accountName);
    data.SetPropertyString(item, CZELString(Alias), alias);
}

// Sets a contact's three privacy flags to membership; true when one changed.
bool WritePrivacyFlags(IContactListData& data, int contact, const Wex::PrivacyMembership& membership)
{
    Wex::PrivacyMembership stored;
    stored.visible = PropertyFlag(data, contact, InVisible);
    stored.invisible = PropertyFlag(data, contact, InInvisible);
    stored.ignore = PropertyFlag(data, contact, InIgnore);
    if (stored == membership) return false;
    const char visible = membership.visible, invisible = membership.invisible, ignore = membership.ignore;
    data.SetPropertyByte(contact, CZELString(InVisible), &visible);
    data.SetPropertyByte(contact, CZELString(InInvisible), &invisible);
    data.SetPropertyByte(contact, CZELString(InIgnore), &ignore);
    return true;
}

}  // namespace

int CreateGroupContact(IContactListData& data, unsigned account, const CZELString& name)
{
    const int id = data.AddGroup(account);
    if (!id) return 0;
    SetNames(data, id, name, name);
    data.NotifyGroupAdded(id);
    return id;
}

int CreateListContact(IContactListData& data, unsigned account, int group, const CZELString& uin,
                      const CZELString& alias, const IconsOf& icons)
{
    const int id = data.AddContact(account, group);
    if (!id) return 0;
    SetNames(data, id, uin, alias);
    data.NotifyContactAdded(id, icons ? icons(id) : StatusInfo());
    return id;
}

void Merge(Wex::ServerList& list, IContactListData& data, unsigned account, const IconsOf& icons)
{
    struct LocalContact {
        int groupId;
        int contactId;
        CZELString name;  // as the contact list holds it
    };
    std::map<CZELString, LocalContact, NameLess> localContacts;
    // Groups may share a name: each server group takes one of them (the first listed of those left),
    // so none is made again.
    std::multimap<CZELString, int, NameLess> localGroups;
    // Read in one call: the list reads a long list's items with their reads overlapping.
    const auto take = [&](const ContactListItemPair& pair, const CZELString* text, const char*) {
        const CZELString name = text ? *text : CZELString();
        if (pair.contactId)
            localContacts.insert({Wex::WithoutSpaces(name), {pair.groupId, pair.contactId, name}});
        else
            localGroups.insert({name, pair.groupId});
    };
    ForEachAccountItemValue(data, account, CZELString(AccountName), CZELString(), take);
    data.BeginUpdate();

    // Every group first, wherever the roster lists it, so no contact waits for a group listed after it.
    std::map<unsigned short, int> groupsById;  // group id on the server -> group of the contact list
    for (Wex::ServerListItem& item : list.Items) {
        if (item.ItemType != Wex::ItemGroup || item.GroupId == 0) continue;
        auto local = localGroups.lower_bound(item.Name);
        if (local != localGroups.end() && local->first == item.Name) {
            item.ContactId = local->second;
            localGroups.erase(local);
        } else {
            item.ContactId = CreateGroupContact(data, account, item.Name);
        }
        list.Reindex(item);
        if (item.ContactId) groupsById.insert({item.GroupId, item.ContactId});
    }

    // Privacy membership of every name at once, rather than a walk of the list per contact.
    std::map<CZELString, Wex::PrivacyMembership, NameLess> membership;
    for (const Wex::ServerListItem& item : list.Items) {
        if (item.ItemType == Wex::ItemVisible) membership[Wex::WithoutSpaces(item.Name)].visible = true;
        if (item.ItemType == Wex::ItemInvisible) membership[Wex::WithoutSpaces(item.Name)].invisible = true;
        if (item.ItemType == Wex::ItemIgnore) membership[Wex::WithoutSpaces(item.Name)].ignore = true;
    }

    // One list contact per name: the account finds a buddy by its name, so a second item of one
    // could never be told apart, and a roster repeating one name thousands of times would pile up
    // contacts the list can only index in time that grows with their number.
    std::set<CZELString, NameLess> mirrored;
    for (Wex::ServerListItem& item : list.Items) {
        if (item.ItemType != Wex::ItemBuddy) continue;
        auto group = groupsById.find(item.GroupId);
        if (group == groupsById.end()) continue;
        const CZELString person = Wex::WithoutSpaces(item.Name);
        // A name no presence, message or request can carry (longer than the wire's, or holding a
        // control character) is nobody's: no contact is made for it.
        const bool nobody = item.Name.GetLength() > Wex::MaxNameUnits || HoldsControlCharacter(item.Name);
        if (nobody || !mirrored.insert(person).second) {
            item.ContactId = 0;
            list.Reindex(item);
            continue;
        }
        CZELString alias;
        const bool hasAlias = Wex::AliasOf(item.Attributes, alias);
        auto local = localContacts.find(person);
        if (local != localContacts.end()) {
            const int contact = local->second.contactId;
            if (local->second.groupId != group->second) data.MoveContact(contact, group->second);
            item.ContactId = contact;
            if (hasAlias && !(alias == PropertyString(data, contact, Alias))) {
                data.SetPropertyString(contact, CZELString(Alias), alias);
                data.NotifyContactChanged(contact);
            }
            localContacts.erase(local);
        } else {
            item.ContactId = CreateListContact(data, account, group->second, item.Name, hasAlias ? alias : item.Name, icons);
        }
        list.Reindex(item);
        if (!item.ContactId) continue;
        auto flags = membership.find(person);
        if (WritePrivacyFlags(data, item.ContactId, flags != membership.end() ? flags->second : Wex::PrivacyMembership()))
            data.NotifyContactStatus(item.ContactId, icons ? icons(item.ContactId) : StatusInfo());
    }

    for (const auto& left : localContacts) {
        if (left.second.groupId) {
            data.RemoveContact(left.second.contactId);
            continue;
        }
        // A top-level contact stays. A buddy item of the server's that no group of the list holds is
        // its own, and is linked to it: it is the item a look-up by the UIN finds first, and
        // unlinked it made the contact's messages look like a stranger's. Otherwise a local-only
        // item links the contact to its UIN.
        Wex::ServerListItem* unlinked = list.FindBuddy(left.second.name);
        if (unlinked && !unlinked->ContactId) {
            unlinked->ContactId = left.second.contactId;
            list.Reindex(*unlinked);
            continue;
        }
        Wex::ServerListItem local(left.second.contactId);
        local.Name = left.second.name;
        list.Append(local);
    }
    for (const auto& left : localGroups) data.RemoveGroup(left.second);
    data.EndUpdate();
}

}  // namespace WexRoster
