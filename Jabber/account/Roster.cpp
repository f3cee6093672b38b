// JabberAccount: the server's roster kept in line with the contact list: the sign-in's roster merged
// in one batch, pushes applied as they come, the user's group and contact commands sent as roster
// sets and removals, and the presence subscription handshake.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/account/BuiltinTexts.h"
#include "Jabber/account/ListedContacts.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/PluginShared.h"
#include "Jabber/xml/Iq.h"
#include "Jabber/xml/Jid.h"
#include "Jabber/xml/XmlText.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/OpenHashTable.h"
#include "ZELCommon/ShownName.h"
#include "ZELCommon/StdText.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const char RosterNs[] = "jabber:iq:roster";
const wchar_t DefaultGroup[] = L"General";
// A group is an element's text, which a stanza may fill with megabytes, and a contact's name an
// attribute of up to the parser's bound, sized for JIDs. Both become rows, menu items and lines of
// the list's file: kept to 1024 units, far more than a name needs, on one line, as the other
// networks keep theirs.
const size_t MaxNameUnits = 1024;
const int AuthRequestImage = 40;
const int TextAuthorizationRequest = 34;

const CZELString& AccountNameKey()
{
    static const CZELString key(L"Account name");
    return key;
}

const CZELString& AliasKey()
{
    static const CZELString key(L"CL Alias");
    return key;
}

const CZELString& SubscriptionKey()
{
    static const CZELString key(L"Subscription");
    return key;
}

// The name as CZELString compares it: folded the string type's own way. The copy shares the text
// until ToLower makes the folded one.
std::wstring Folded(const CZELString& text)
{
    CZELString copy(text);
    copy.ToLower();
    return Wide(copy);
}

int SubscriptionValue(const std::string* text)
{
    if (!text) return 0;
    if (*text == "to") return 1;
    if (*text == "from") return 2;
    if (*text == "both") return 3;
    return 0;
}

const char* SubscriptionWord(int value)
{
    switch (value) {
    case 1: return "to";
    case 2: return "from";
    case 3: return "both";
    default: return "none";
    }
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return FromWide(WideFromUtf8(a)) == FromWide(WideFromUtf8(b));
}

std::wstring NameToShow(std::wstring name)
{
    MakeShownName(name, MaxNameUnits);
    return name;
}

// An item without a group, or with an empty one, stands in the account's own "General".
bool NamesGroup(const XmlElement& item)
{
    const XmlElement* group = FindChild(&item, "group");
    return group && !group->text.empty();
}

std::wstring ItemGroup(const XmlElement& item)
{
    return NamesGroup(item) ? NameToShow(WideFromUtf8Cut(FindChild(&item, "group")->text, MaxNameUnits))
                            : std::wstring(DefaultGroup);
}

const std::wstring& DefaultGroupKey()
{
    static const std::wstring key = Folded(CZELString(DefaultGroup));
    return key;
}

// Checked for every item of a roster: the length first spares folding nearly every name.
bool IsDefaultGroup(const std::wstring& group)
{
    return group.size() == DefaultGroupKey().size() && Folded(FromWide(group)) == DefaultGroupKey();
}

// The item's name, else the JID's node part.
std::wstring ItemName(const XmlElement& item, const std::wstring& jid)
{
    const std::string* name = GetAttribute(&item, "name");
    return NameToShow(name ? WideFromUtf8Cut(*name, MaxNameUnits) : JidNodePart(jid));
}

template <int Action>
void RunContactAction(intptr_t, intptr_t argument)
{
    const unsigned accountId = unsigned(uint64_t(argument) & 0xFFFFFFFFu);
    const int contactId = int(uint64_t(argument) >> 32);
    PluginAccounts().WithAccountId(accountId, [contactId](JabberAccount* account) {
        account->RunOnQueue([account, contactId] {
            switch (Action) {
            case JabberAccount::ActionRequestAuth: account->RequestAuthorizationAction(contactId); break;
            case JabberAccount::ActionGrantAuth: account->GrantAuthorization(contactId); break;
            case JabberAccount::ActionRevokeAuth: account->RevokeAuthorization(contactId); break;
            case JabberAccount::ActionAcceptAuth: account->AcceptAuthorization(contactId); break;
            case JabberAccount::ActionDeclineAuth: account->DeclineAuthorization(contactId); break;
            case JabberAccount::ActionIgnoreAuth: account->IgnoreAuthorization(contactId); break;
            }
        });
    });
}

}  // namespace

IContactListData* JabberAccount::ContactList() const
{
    return services ? static_cast<IContactListData*>(services->GetService(GUID_CONTACT_LIST_DATA)) : nullptr;
}

MenuCallback JabberAccount::ContactActionCallback(int action)
{
    static const MenuCallback callbacks[ContactActionCount] = {
        &RunContactAction<ActionRequestAuth>, &RunContactAction<ActionGrantAuth>,
        &RunContactAction<ActionRevokeAuth>,  &RunContactAction<ActionAcceptAuth>,
        &RunContactAction<ActionDeclineAuth>, &RunContactAction<ActionIgnoreAuth>,
    };
    return action >= 0 && action < ContactActionCount ? callbacks[action] : nullptr;
}

intptr_t JabberAccount::ContactActionArgument(int contactId) const
{
    return intptr_t((uint64_t(uint32_t(contactId)) << 32) | accountId);
}

void JabberAccount::RegisterRosterHandlers()
{
    requestHandlers.push_back({TypeSet, RosterNs, "query", [this](const XmlElement& iq) { OnRosterPush(iq); }});
}

bool JabberAccount::IsOwnBareJid(const std::string& jid) const
{
    const std::string own = Utf8FromWide(settings.OwnJid().GetBuffer());
    if (!own.empty() && EqualsNoCase(jid, own)) return true;
    const std::string bound = StripResource(ownFullJid);
    return !bound.empty() && EqualsNoCase(jid, bound);
}

bool JabberAccount::IsOwnServer(const std::string& jid) const
{
    const std::string server = Utf8FromWide(settings.GetServer().GetBuffer());
    return !server.empty() && EqualsNoCase(jid, server);
}

std::wstring JabberAccount::ContactJid(int contactId)
{
    IContactListData* list = ContactList();
    CZELString jid;
    if (!list || !contactId || !list->GetPropertyString(contactId, AccountNameKey(), jid)) return std::wstring();
    return Wide(jid);
}

void JabberAccount::ReadGroups(IContactListData* list, GroupsByName& out)
{
    CZELArray<int> groups;
    if (!list->GetAccountGroups(accountId, groups)) return;
    // The first of a name wins, as the list's own order has it.
    for (int i = 0; i < groups.GetCount(); ++i) {
        CZELString name;
        if (list->GetPropertyString(groups[i], AccountNameKey(), name)) out.emplace(Folded(name), groups[i]);
    }
}

void JabberAccount::AddToContactList(ContactRecord* record, const std::wstring& name, int groupId, int subscription)
{
    IContactListData* list = ContactList();
    if (!list || !record) return;
    const int id = list->AddContact(accountId, groupId);
    if (!id) return;
    record->contactId = id;
    list->SetPropertyString(id, AccountNameKey(), FromWide(record->jid));
    list->SetPropertyString(id, AliasKey(), FromWide(name));
    const char value = char(subscription);
    const bool written = list->SetPropertyByte(id, SubscriptionKey(), &value);
    record->subscriptionListedFor = written && subscription == record->subscription ? id : 0;
    StatusInfo icons;
    BuildContactStatus(id, icons);
    list->NotifyContactAdded(id, icons);
}

int JabberAccount::TakeTempContact(IContactListData* list, ContactRecord* record)
{
    if (!record->contactId || !list->IsTempContact(record->contactId)) return 0;
    const int temporary = record->contactId;
    record->contactId = 0;
    return temporary;
}

void JabberAccount::TakeInStranger(IContactListData* list, ContactRecord* record, int temporary)
{
    if (!temporary) return;
    // Dropped after his list contact is made: the anti-spam filter hands what it kept back of his to
    // that contact, so a subscription request it held reaches the user now, and is his to answer.
    if (record->authHeld && record->contactId) record->authPending = true;
    record->authHeld = false;
    list->RemoveTempContact(temporary);
}

int JabberAccount::OnContactAdded(int contactId)
{
    IContactListData* list = ContactList();
    if (!list || list->IsTempContact(contactId) || list->GetItemAccount(contactId) != accountId) return 0;
    ContactRecord* record = contacts.Find(0, StripResource(ContactJid(contactId)));
    // Only a stranger who wrote first has a record to take over; anyone else is found by his JID.
    if (!record) return 0;
    const int temporary = TakeTempContact(list, record);
    if (!temporary) return 0;
    record->contactId = contactId;
    TakeInStranger(list, record, temporary);
    return 0;
}

void JabberAccount::WriteSubscription(IContactListData* list, ContactRecord* record, int subscription)
{
    record->subscription = subscription;
    record->subscriptionListedFor = 0;
    if (!list || !record->contactId) return;
    const char value = char(subscription);
    if (list->SetPropertyByte(record->contactId, SubscriptionKey(), &value))
        record->subscriptionListedFor = record->contactId;
    StatusInfo icons;
    BuildContactStatus(record->contactId, icons);
    list->NotifyContactStatus(record->contactId, icons);
}

void JabberAccount::OnRosterResult(const XmlElement& iq)
{
    IContactListData* list = ContactList();
    const std::string* type = GetAttribute(&iq, "type");
    const XmlElement* query = FindChild(&iq, "query");
    const std::string* ns = GetAttribute(query, "xmlns");
    if (!list || !type || *type != "result" || !ns || *ns != RosterNs) {
        // No presence goes out before the roster has been merged: left on line, the account would show
        // the user on line while nobody sees him or can reach him. Ended as a failed sign-in.
        if (list) OnNegotiationStalled();
        return;
    }

    // What the list holds now, by "Account name" as the list compares names.
    ListedContacts listed;
    std::unordered_map<std::wstring, int> listedGroups;
    std::unordered_map<std::wstring, int> resolved;
    // The group of each spelling met so far: most items name one of a few groups, and this finds
    // theirs without folding the name again.
    std::unordered_map<std::wstring, int> bySpelling;
    // Read in one call: the list reads a long list's items with their reads overlapping.
    const auto take = [&](const ContactListItemPair& pair, const CZELString* name, const char* subscription) {
        const CZELString& text = name ? *name : CZELString();
        if (pair.contactId)
            listed.Add(text, {pair.groupId, pair.contactId, subscription != nullptr,
                              subscription ? *subscription : char(0)});
        else
            listedGroups.emplace(Folded(text), pair.groupId);
    };
    ForEachAccountItemValue(*list, accountId, AccountNameKey(), SubscriptionKey(), take);

    // The records met so far: an open table makes no block for each.
    OpenHashTable<const ContactRecord*> mirrored;
    std::vector<std::pair<std::wstring, int>> strangers;
    bool ungroupedItems = false;
    bool defaultNamed = false;
    list->BeginUpdate();
    // One walk over the children: asking for the n-th "item" each time would walk them n times.
    for (const std::unique_ptr<XmlElement>& child : query->children) {
        if (child->name != "item") continue;
        const XmlElement* item = child.get();
        const int subscription = SubscriptionValue(GetAttribute(item, "subscription"));
        const std::string* jidText = GetAttribute(item, "jid");
        if (!jidText || jidText->empty()) continue;
        const std::wstring jid = WideFromUtf8(*jidText);
        std::wstring name = ItemName(*item, jid);
        ContactRecord* record = contacts.FindOrAdd(0, jid);
        // One list contact per JID, as first listed: the account keeps one record of a JID (in any
        // case, without its resource), so a second contact could never be told apart, and a roster
        // repeating one JID thousands of times would pile up contacts of one name that the list
        // walks for every look-up of it. A JID the account cannot hold gets none.
        if (!record) continue;
        const uint64_t recordHash = MixHash(uint64_t(uintptr_t(record)));
        if (mirrored.Find(recordHash, [record](const ContactRecord* met) { return met == record; })) continue;
        mirrored.Add(recordHash, record);
        // A stranger of an earlier connection whom the user added meanwhile: his temporary contact goes
        // once the batch is over, so what it hands over reaches a list the user has read.
        if (const int temporary = TakeTempContact(list, record)) strangers.emplace_back(record->jid, temporary);
        record->subscription = subscription;
        record->subscriptionListedFor = 0;
        record->name = std::move(name);
        record->group = ItemGroup(*item);
        if (!NamesGroup(*item))
            ungroupedItems = true;
        else if (!defaultNamed && IsDefaultGroup(record->group))
            defaultNamed = true;

        int groupId = 0;
        auto spelled = bySpelling.find(record->group);
        if (spelled != bySpelling.end()) {
            groupId = spelled->second;
        } else {
            const std::wstring groupKey = Folded(FromWide(record->group));
            auto known = resolved.find(groupKey);
            if (known != resolved.end()) {
                groupId = known->second;
            } else {
                auto listedGroup = listedGroups.find(groupKey);
                if (listedGroup != listedGroups.end()) {
                    groupId = listedGroup->second;
                    listedGroups.erase(listedGroup);
                } else {
                    groupId = CreateGroup(FromWide(record->group));
                }
                resolved.emplace(groupKey, groupId);
            }
            bySpelling.emplace(record->group, groupId);
        }

        const ListedContacts::Contact* entry = listed.Take(record->jid.data(), record->jid.size(), groupId);
        if (!entry) {
            AddToContactList(record, record->name, groupId, subscription);
            continue;
        }
        record->contactId = entry->contactId;
        if (entry->groupId != groupId) list->MoveContact(entry->contactId, groupId);
        // The byte as the pre-pass read it: only this merge writes it meanwhile, once for each contact.
        if (entry->subscription != char(subscription))
            WriteSubscription(list, record, subscription);
        else if (entry->subscriptionListed)
            record->subscriptionListedFor = entry->contactId;
    }

    listed.ForEachLeft([&](const ListedContacts::Contact& entry) {
        CZELString name;
        list->GetPropertyString(entry.contactId, AccountNameKey(), name);
        const std::wstring jid = Wide(name);
        ContactRecord* record = contacts.Find(0, jid);
        if (entry.groupId) {
            list->RemoveContact(entry.contactId);
            // Only the record of this very entry: the same JID may stand in the roster's group.
            if (record && (record->contactId == entry.contactId || !record->contactId)) contacts.Remove(0, jid);
        } else if (!jid.empty()) {
            record = contacts.FindOrAdd(0, jid);
            if (record && !record->contactId) record->contactId = entry.contactId;
        }
    });
    for (auto& group : listedGroups) list->RemoveGroup(group.second);
    list->EndUpdate();
    ungroupedGroup = 0;
    if (ungroupedItems && !defaultNamed) {
        auto general = resolved.find(DefaultGroupKey());
        if (general != resolved.end()) ungroupedGroup = general->second;
    }
    for (const auto& stranger : strangers) {
        if (ContactRecord* record = contacts.Find(0, stranger.first))
            TakeInStranger(list, record, stranger.second);
        else
            list->RemoveTempContact(stranger.second);
    }

    rosterMerged = true;
    negotiationLimit.Stop();
    ApplyStatus(targetStatus);
    TakeEarlyMessages();
}

void JabberAccount::OnRosterPush(const XmlElement& iq)
{
    // Only the server speaks for the account's roster (RFC 6121, 2.1.6): a push from anyone else
    // changes nothing and is refused as a request nobody here serves, so it tells its sender nothing
    // and leaves him waiting for nothing.
    const std::string* from = GetAttribute(&iq, "from");
    if (from && !IsOwnBareJid(*from)) {
        ReplyUnserved(iq);
        return;
    }
    XmlElement reply;
    MakeIqReply(&reply, "result", &iq);
    SendElement(reply);

    IContactListData* list = ContactList();
    if (!list) return;
    const XmlElement* query = FindChild(&iq, "query");
    if (!query) return;
    // The groups read once for the whole push: read again for every item, a push of many items in
    // as many new groups cost the square of their number.
    GroupsByName groups;
    ReadGroups(list, groups);
    // Whether the group of items without one is left empty is asked once, after the whole push: an
    // item of it may fill it again.
    bool leftUngrouped = false;
    for (const std::unique_ptr<XmlElement>& child : query->children)
        if (child->name == "item" && ApplyPushItem(list, *child, groups)) leftUngrouped = true;
    if (leftUngrouped) DropUngroupedGroupIfEmpty(list);
}

bool JabberAccount::InUngroupedGroup(IContactListData* list, int contactId) const
{
    // The list tells where a contact goes once the moves asked for so far are done.
    return ungroupedGroup && contactId && list->GetContactGroup(contactId) == ungroupedGroup;
}

void JabberAccount::DropUngroupedGroupIfEmpty(IContactListData* list)
{
    if (!ungroupedGroup) return;
    // Read as the list will stand once the removals and moves asked for so far are done; the group's
    // removal, asked after them, is done after them.
    CZELArray<ContactListItemPair> items;
    if (!list->GetAccountItems(accountId, items)) return;
    for (int i = 0; i < items.GetCount(); ++i)
        if (items[i].groupId == ungroupedGroup && items[i].contactId) return;
    list->RemoveGroup(ungroupedGroup);
    ungroupedGroup = 0;
}

bool JabberAccount::ApplyPushItem(IContactListData* list, const XmlElement& item, GroupsByName& groups)
{
    const std::string* jidText = GetAttribute(&item, "jid");
    const std::string* subscriptionText = GetAttribute(&item, "subscription");
    if (!jidText || jidText->empty() || !subscriptionText) return false;
    const std::wstring jid = WideFromUtf8(*jidText);
    const std::string& word = *subscriptionText;

    if (word == "remove") {
        ContactRecord* record = contacts.Find(0, jid);
        if (!record) return false;
        const bool left = InUngroupedGroup(list, record->contactId);
        // A stranger stands for a temporary contact, which the list's removal does not reach: it
        // goes, and with it what the anti-spam filter keeps of his, a request the user has answered
        // elsewhere among it.
        if (record->contactId && list->IsTempContact(record->contactId))
            list->RemoveTempContact(record->contactId);
        else if (record->contactId)
            list->RemoveContact(record->contactId);
        contacts.Remove(0, jid);
        return left;
    }
    bool left = false;
    if (word == "to" || word == "both" || word == "from" || word == "none") {
        const std::wstring name = ItemName(item, jid);
        if (name.empty()) return false;
        ContactRecord* record = contacts.FindOrAdd(0, jid);
        if (!record) return false;
        // A stranger who wrote first stands for a temporary contact, which no group takes and whose
        // messages still meet the anti-spam question: the contact the push adds replaces it.
        const int temporary = TakeTempContact(list, record);
        const std::wstring group = ItemGroup(item);
        const std::wstring groupKey = Folded(FromWide(group));
        auto listed = groups.find(groupKey);
        int groupId = listed != groups.end() ? listed->second : CreateGroup(FromWide(group));
        if (listed == groups.end() && groupId) {
            groups.emplace(groupKey, groupId);
            if (!NamesGroup(item)) ungroupedGroup = groupId;
        }
        // A group the roster names is the user's, kept empty as any other he made.
        if (NamesGroup(item) && groupId && groupId == ungroupedGroup) ungroupedGroup = 0;
        if (record->contactId) {
            const bool renamed = record->name != name;
            const bool moved = record->group != group;
            if (renamed) {
                record->name = name;
                list->SetPropertyString(record->contactId, AliasKey(), FromWide(name));
            }
            if (moved) {
                record->group = group;
                left = groupId != ungroupedGroup && InUngroupedGroup(list, record->contactId);
                list->MoveContact(record->contactId, groupId);
            }
            if (renamed && !moved) list->NotifyContactChanged(record->contactId);
        } else {
            record->name = name;
            record->group = group;
            AddToContactList(record, name, groupId, record->subscription);
        }
        TakeInStranger(list, record, temporary);
    }
    ContactRecord* record = contacts.Find(0, jid);
    const int value = SubscriptionValue(subscriptionText);
    if (record && value != record->subscription) WriteSubscription(list, record, value);
    // He sees the account's presence now: the user answered his request (on another device, maybe).
    if (record && (value == 2 || value == 3)) record->authPending = false;
    return left;
}

void JabberAccount::SendRosterSet(const ContactRecord& record)
{
    XmlElement set;
    MakeIq(&set, "set", ++iqCounter);
    XmlElement* item = AddChild(AddQuery(&set, RosterNs), "item");
    SetAttribute(item, "jid", record.jid.c_str());
    if (!record.name.empty()) SetAttribute(item, "name", record.name.c_str());
    SetAttribute(item, "subscription", SubscriptionWord(record.subscription));
    if (!record.group.empty()) AddTextChild(item, "group", record.group.c_str());
    SendElement(set);
}

void JabberAccount::SendRosterRemoval(const std::wstring& jid)
{
    if (!contacts.Find(0, jid)) return;
    XmlElement set;
    MakeIq(&set, "set", ++iqCounter);
    XmlElement* item = AddChild(AddQuery(&set, RosterNs), "item");
    SetAttribute(item, "jid", jid.c_str());
    SetAttribute(item, "subscription", "remove");
    SendElement(set);
    contacts.Remove(0, jid);
}

int JabberAccount::RenameGroup(int groupId, CZELString name)
{
    IContactListData* list = ContactList();
    if (!list || groupId == 0 || !Online()) return 0;
    CZELString old;
    list->GetPropertyString(groupId, AccountNameKey(), old);
    list->SetPropertyString(groupId, AccountNameKey(), name);
    list->SetPropertyString(groupId, AliasKey(), name);
    list->NotifyGroupChanged(groupId);
    std::vector<int> members;
    for (int i = 0; ContactRecord* record = contacts.At(i); ++i)
        if (record->contactId && FromWide(record->group) == old) members.push_back(record->contactId);
    for (int contactId : members) MoveContactToGroup(contactId, groupId);
    // Named by the user now: his, kept empty as any other he made.
    if (groupId == ungroupedGroup) ungroupedGroup = 0;
    return 0;
}

int JabberAccount::DeleteGroup(int groupId)
{
    DeleteGroupCommand(groupId);
    return 0;
}

bool JabberAccount::DeleteGroupCommand(int groupId)
{
    IContactListData* list = ContactList();
    if (!list) return false;
    if (groupId == 0) {
        // The top level holds no roster contacts: this stays on the device. A stranger's temporary
        // contact is in no list: his record, and the request it marks as kept for him, stay.
        for (int i = contacts.Count() - 1; i >= 0; --i) {
            ContactRecord* record = contacts.At(i);
            if (!record || !record->contactId || !record->group.empty()) continue;
            if (list->IsTempContact(record->contactId)) continue;
            list->RemoveContact(record->contactId);
            contacts.Remove(record->kind, std::wstring(record->jid));
        }
        return true;
    }
    if (!Online()) return false;
    CZELString name;
    list->GetPropertyString(groupId, AccountNameKey(), name);
    std::vector<std::wstring> members;
    for (int i = 0; ContactRecord* record = contacts.At(i); ++i)
        if (record->contactId && FromWide(record->group) == name) members.push_back(record->jid);
    for (const std::wstring& jid : members) SendRosterRemoval(jid);
    list->RemoveGroup(groupId);
    if (groupId == ungroupedGroup) ungroupedGroup = 0;
    return true;
}

int JabberAccount::DeleteContact(int contactId)
{
    DeleteContactCommand(contactId);
    return 0;
}

bool JabberAccount::DeleteContactCommand(int contactId)
{
    IContactListData* list = ContactList();
    if (!list || !contactId) return false;
    const std::wstring jid = ContactJid(contactId);
    const ContactRecord* record = jid.empty() ? nullptr : contacts.Find(0, jid);
    // A roster contact deleted off line would come back with the next roster.
    if (record && !record->group.empty() && !Online()) return false;
    if (!jid.empty()) SendRosterRemoval(jid);
    const bool left = InUngroupedGroup(list, contactId);
    list->RemoveContact(contactId);
    if (left) DropUngroupedGroupIfEmpty(list);
    return true;
}

int JabberAccount::RenameContact(int contactId, CZELString name)
{
    RenameContactCommand(contactId, name);
    return 0;
}

bool JabberAccount::RenameContactCommand(int contactId, const CZELString& name)
{
    IContactListData* list = ContactList();
    const std::wstring jid = ContactJid(contactId);
    ContactRecord* record = jid.empty() ? nullptr : contacts.Find(0, jid);
    if (!list || !record || !Online()) return false;
    record->name = Wide(name);
    list->SetPropertyString(contactId, AliasKey(), name);
    list->NotifyContactChanged(contactId);
    SendRosterSet(*record);
    return true;
}

int JabberAccount::MoveContact(int contactId, int groupId)
{
    MoveContactToGroup(contactId, groupId);
    return 0;
}

bool JabberAccount::MoveContactToGroup(int contactId, int groupId)
{
    IContactListData* list = ContactList();
    const std::wstring jid = ContactJid(contactId);
    ContactRecord* record = jid.empty() ? nullptr : contacts.Find(0, jid);
    if (!list || !record || !Online()) return false;
    CZELString group;
    if (groupId) list->GetPropertyString(groupId, AccountNameKey(), group);
    record->group = Wide(group);
    // Moved into it by the user, it is named in the roster from now on: his group.
    if (groupId && groupId == ungroupedGroup) ungroupedGroup = 0;
    const bool left = InUngroupedGroup(list, contactId);
    list->MoveContact(contactId, groupId);
    SendRosterSet(*record);
    if (left) DropUngroupedGroupIfEmpty(list);
    return true;
}

bool JabberAccount::SendSubscription(int contactId, const char* type)
{
    if (!Online() || !contactId) return false;
    const std::wstring jid = ContactJid(contactId);
    if (jid.empty()) return false;
    XmlElement presence("presence");
    SetAttribute(&presence, "to", jid.c_str());
    SetAttribute(&presence, "type", type);
    SendElement(presence);
    return true;
}

bool JabberAccount::AcceptAuthorization(int contactId)
{
    if (!SendSubscription(contactId, "subscribed")) return false;
    return IgnoreAuthorization(contactId);
}

bool JabberAccount::DeclineAuthorization(int contactId)
{
    if (!SendSubscription(contactId, "unsubscribed")) return false;
    return IgnoreAuthorization(contactId);
}

bool JabberAccount::IgnoreAuthorization(int contactId)
{
    if (!Online()) return false;
    ContactRecord* record = contacts.Find(0, ContactJid(contactId));
    if (record) record->authPending = false;
    return record != nullptr;
}

void JabberAccount::OnSubscriptionPresence(const XmlElement&, const std::wstring& from, const std::string& type)
{
    if (type == "subscribe") {
        const std::wstring bare = StripResource(from);
        const bool domain = bare.find(L'@') == std::wstring::npos;
        const ContactRecord* listed = domain ? contacts.Find(0, from) : nullptr;
        if (listed && !listed->group.empty()) {
            // A gateway the user put in the roster: it only wants to know the account is there.
            XmlElement presence("presence");
            SetAttribute(&presence, "to", from.c_str());
            SetAttribute(&presence, "type", "subscribed");
            SendElement(presence);
            return;
        }
        // Anyone else, a bare domain too, asks the user: granting it unasked would hand the
        // account's presence to any server that asks. A request he was shown and has not answered
        // yet says nothing new when repeated: shown again, copies of it would fill his chat.
        if (const ContactRecord* asking = contacts.Find(0, bare))
            if (asking->authPending) return;
        bool keptBack = false;
        const bool delivered = DeliverIncoming(bare, 0, PluginShared::Instance().Image(AuthRequestImage),
                                               Wide(PluginShared::Instance().Text(TextAuthorizationRequest)), &keptBack);
        // Kept back by the anti-spam filter, the request is answerable only once the user is shown it;
        // dropped, never.
        if (ContactRecord* record = contacts.Find(0, bare)) {
            record->authPending = record->authPending || delivered;
            record->authHeld = !delivered && (record->authHeld || keptBack);
        }
        return;
    }
    if (type == "subscribed") {
        ContactRecord* record = contacts.Find(0, from);
        if (!record) return;
        int value = record->subscription;
        if (value == 2) value = 3;
        if (value == 0) value = 1;
        WriteSubscription(ContactList(), record, value);
    }
}
