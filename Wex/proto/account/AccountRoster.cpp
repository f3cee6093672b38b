// The server-side list: the roster merged into the contact list, the user's edits sent as commands
// and applied when the server acknowledges them, the privacy status, authorisation notices, and the
// list's cache between runs.
#include "Wex/proto/account/WexAccount.h"

#include "Wex/proto/account/ContactPropertyNames.h"
#include "Wex/proto/ListReplies.h"
#include "Wex/proto/WireText.h"
#include "Wex/proto/account/BuiltInTexts.h"
#include "Wex/proto/account/PictureNames.h"
#include "Wex/proto/account/PluginState.h"
#include "Wex/proto/account/RosterMerge.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/SenderName.h"
#include "ZELCommon/ZELRand.h"

#include <new>

namespace {

using WexProperties::AccountName;
using WexProperties::Alias;
using WexProperties::InVisible;
using WexProperties::InInvisible;
using WexProperties::InIgnore;
const wchar_t kCacheKey[] = L"CL data";

enum ListSubtype : unsigned short {
    ListRoster = 0x06,
    ListAddItem = 0x08,
    ListUpdateItem = 0x09,
    ListDeleteItem = 0x0A,
    ListAck = 0x0E,
    ListAuthRequestNotice = 0x19,
    ListAuthReplyNotice = 0x1B,
};

// Warnings of the acknowledgement codes, 0 for none.
int AckWarningText(unsigned short code)
{
    switch (code) {
    case 2: return 119;
    case 3: return 120;
    case 10: return 121;
    case 12: return 122;
    case 13: return 123;
    default: return 0;
    }
}
const unsigned short AckNeedsAuthorization = 14;
const int NeedsAuthorizationText = 124;
const int AuthRequestPrefixText = 38;
const int AuthAcceptedText = 36;
const int AuthDeclinedText = 37;

void SetNames(IContactListData& list, int item, const CZELString& accountName, const CZELString& alias)
{
    list.SetPropertyString(item, CZELString(AccountName), accountName);
    list.SetPropertyString(item, CZELString(Alias), alias);
}

const wchar_t* PrivacyFlagName(unsigned short type)
{
    switch (type) {
    case Wex::ItemVisible: return InVisible;
    case Wex::ItemInvisible: return InInvisible;
    case Wex::ItemIgnore: return InIgnore;
    default: return nullptr;
    }
}

// The id an add hands out and a delete frees: a group's group id, any other item's item id.
unsigned short OwnIdOf(const Wex::ServerListItem& item)
{
    return item.ItemType == Wex::ItemGroup ? item.GroupId : item.ItemId;
}

}  // namespace

IContactListData* WexAccount::ContactList()
{
    return services ? static_cast<IContactListData*>(services->GetService(GUID_CONTACT_LIST_DATA)) : nullptr;
}

IProtocolsManager* WexAccount::ProtocolsManager()
{
    return services ? static_cast<IProtocolsManager*>(services->GetService(GUID_PROTOCOLS_MANAGER)) : nullptr;
}

void WexAccount::CarryAuthRequest(const CZELString& name)
{
    if (AuthRequestsCarried.size() < Wex::ServerList::MaxItems) AuthRequestsCarried.insert(name);
}

bool WexAccount::AuthRequestHeldFor(int tempContactId)
{
    IContactListData* list = ContactList();
    char held = 0;
    return list && tempContactId && list->IsTempContact(tempContactId) &&
           list->GetItemAccount(tempContactId) == AccountId() &&
           list->GetPropertyByte(tempContactId, CZELString(WexProperties::AuthRequestHeld), &held) && held;
}

void WexAccount::RequestServerList()
{
    SendPacket(Wex::ListRequest(NextFlapSequence()));
    // A request the user has not answered yet outlives the copy of the list that marked it.
    IContactListData* list = ContactList();
    for (const Wex::ServerListItem& item : ServerList.Items) {
        if (item.ItemType != Wex::ItemBuddy) continue;
        if (item.AuthRequestPending) CarryAuthRequest(item.Name);
        if (list && item.ContactId && StrangersCarried.size() < Wex::ServerList::MaxItems &&
            list->IsTempContact(item.ContactId))
            StrangersCarried[item.Name] = item.ContactId;
    }
    ServerList.Clear();
    ServerListWhole = false;
    ServerListBytes = 0;
    // The list asked for now names every item the server applied, the adds of earlier sessions among
    // them: their ids are the list's to keep from here on.
    IdsHandedOut.reset();
}

void WexAccount::LoadCachedServerList()
{
    IProtocolsManager* manager = ProtocolsManager();
    if (!manager) return;
    int size = 0;
    if (!manager->GetAccountValueSize(AccountId(), CZELString(kCacheKey), &size) || size <= 0) return;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    unsigned length = unsigned(size);
    if (!manager->GetAccountBlob(AccountId(), CZELString(kCacheKey), bytes.data(), &length)) return;
    ServerList.LoadCache(bytes.data(), std::min(size_t(length), bytes.size()));
    if (const Wex::ServerListItem* item = ServerList.FindPrivacySettingsItem()) {
        const Wex::Tlv* mode = item->Attributes.Find(Wex::TlvPrivacyMode);
        if (mode && mode->GetLength() >= 1) PrivacyMode = mode->GetValue()[0];
    }
}

void WexAccount::SaveListCache()
{
    IProtocolsManager* manager = ProtocolsManager();
    // A list still coming would replace the whole one the cache holds with what has come of it.
    if (!manager || !ServerListWhole) return;
    Wex::Bytes cache = ServerList.SaveCache();
    const int length = int(cache.size());
    manager->SetAccountBlob(AccountId(), CZELString(kCacheKey), cache.data(), &length);
}

void WexAccount::HandleListFamily(unsigned short subtype, const unsigned char* frame, size_t size)
{
    switch (subtype) {
    case ListRoster: HandleRoster(frame, size); break;
    case ListAck: HandleListAck(frame, size); break;
    case ListAuthRequestNotice: HandleAuthRequestNotice(frame, size); break;
    case ListAuthReplyNotice: HandleAuthReplyNotice(frame, size); break;
    default: break;
    }
}

void WexAccount::HandleRoster(const unsigned char* frame, size_t size)
{
    // Only the roster asked for at the sign-on is taken, and merged once at its end: one nobody
    // asked for (its end sent again, or the whole list once more) would be appended to the whole
    // list and merged again, as often as a server cared to send it.
    if (ServerListWhole) return;
    Wex::ListRoster roster;
    if (!roster.Unpack(frame, size)) return;
    for (const Wex::ListItem& item : roster.items) {
        // Frames may come without an end: what the cache cannot hold, in items or in bytes, is not
        // taken.
        if (ServerList.Count() >= int(Wex::ServerList::MaxItems)) break;
        const size_t bytes = Wex::ServerList::CacheBytesOf(item);
        if (bytes > Wex::ServerList::MaxBytes - ServerListBytes) continue;
        ServerListBytes += bytes;
        Wex::ServerListItem kept(item);
        // A group's name is what the list shows of it: kept as a name to show, and so sent with the
        // group's later edits. A person's name is who he is: kept as it came, and the merge makes no
        // contact for one that names nobody.
        if (kept.ItemType == Wex::ItemGroup) kept.Name = Wex::GroupName(kept.Name);
        ServerList.Append(kept);
    }
    if (!roster.last) return;
    ServerListWhole = true;
    SyncServerList();
    TakeInCarriedStrangers();
    for (const CZELString& name : AuthRequestsCarried)
        if (Wex::ServerListItem* item = ServerList.FindBuddy(name)) item->AuthRequestPending = 1;
    AuthRequestsCarried.clear();
    if (CurrentStatus() == AccountStatus::Connecting && !LoginCompleted)
        CompleteLogin();
    else
        SetPrivacyStatus(PrivacyMode, true);
}

void WexAccount::TakeInCarriedStrangers()
{
    std::map<CZELString, int> carried;
    carried.swap(StrangersCarried);
    IContactListData* list = ContactList();
    if (!list) return;
    for (const auto& stranger : carried) {
        if (!list->IsTempContact(stranger.second)) continue;
        Wex::ServerListItem* item = ServerList.FindBuddy(stranger.first);
        if (!item || !item->ContactId) {
            // Still a stranger: an item stands for his temporary contact again, as his message made
            // one, so that the user's adding him hands what the filter kept of his to the new contact.
            if (!item) {
                if (ServerList.Count() >= int(Wex::ServerList::MaxItems)) continue;
                Wex::ServerListItem local;
                local.Name = stranger.first;
                item = &ServerList.Append(local);
            }
            item->ContactId = stranger.second;
            ServerList.Reindex(*item);
            continue;
        }
        if (list->IsTempContact(item->ContactId)) continue;
        if (AuthRequestHeldFor(stranger.second)) item->AuthRequestPending = 1;
        list->RemoveTempContact(stranger.second);
    }
}

int WexAccount::OnContactAdded(int contactId)
{
    IContactListData* list = ContactList();
    if (!list || list->IsTempContact(contactId) || list->GetItemAccount(contactId) != AccountId() ||
        ServerList.FindItemByContact(contactId))
        return 0;
    const CZELString uin = ContactProperty(contactId, AccountName);
    if (!CouldNameSender(uin.GetBuffer(), size_t(uin.GetLength()), Wex::MaxNameUnits)) return 0;
    Wex::ServerListItem* item = ServerList.FindBuddy(uin);
    // Someone the list holds already keeps his own contact.
    if (item && item->ContactId && !list->IsTempContact(item->ContactId)) return 0;
    const int temporary = item ? item->ContactId : 0;
    if (item) {
        // A request the filter held reaches the user with him now: his to answer from this contact.
        if (AuthRequestHeldFor(temporary)) item->AuthRequestPending = 1;
        item->ContactId = contactId;
        ServerList.Reindex(*item);
    } else if (ServerListWhole) {
        // A top-level contact the server does not list, as the merge links one to its number. While
        // the list is coming, the merge will.
        Wex::ServerListItem local(contactId);
        local.Name = uin;
        ServerList.Append(local);
    }
    // Dropped after his list contact stands: the filter hands what it kept of his to that contact.
    if (temporary) list->RemoveTempContact(temporary);
    return 0;
}

int WexAccount::CreateGroupContact(const Wex::ServerListItem& group)
{
    IContactListData* list = ContactList();
    return list ? WexRoster::CreateGroupContact(*list, AccountId(), group.Name) : 0;
}

int WexAccount::CreateListContact(int groupId, const CZELString& uin, const CZELString& alias)
{
    IContactListData* list = ContactList();
    return list ? WexRoster::CreateListContact(*list, AccountId(), groupId, uin, alias,
                                               [this](int contact) { return BuildContactIcons(contact); })
                : 0;
}

void WexAccount::NotifyIcons(int contactId)
{
    if (IContactListData* list = ContactList()) list->NotifyContactStatus(contactId, BuildContactIcons(contactId));
}

void WexAccount::SyncServerList()
{
    if (IContactListData* list = ContactList())
        WexRoster::Merge(ServerList, *list, AccountId(), [this](int contact) { return BuildContactIcons(contact); });
}

unsigned WexAccount::NewListRequestId()
{
    for (;;) {
        const unsigned id = unsigned(CZELRand::Rand()) & 0x7FFFFFFF;
        if (id != 0 && !PendingEdits.Any([id](const PendingListEdit& e) { return e.requestId == id; })) return id;
    }
}

unsigned short WexAccount::NewItemId()
{
    // Items of adds not acknowledged yet are not in the list; their ids are taken all the same.
    return ServerList.NewItemId(IdsHandedOut);
}

void WexAccount::SendListEdit(unsigned short subtype, int kind, const Wex::ServerListItem& item)
{
    const unsigned requestId = NewListRequestId();
    // Once sent, the server may apply the add (or leave the moved item where it was) whatever becomes
    // of the edit here: the id stays taken until the server says otherwise.
    if (kind == PendingListEdit::Add || kind == PendingListEdit::MoveAdd || kind == PendingListEdit::MoveDelete)
        IdsHandedOut.set(OwnIdOf(item));
    PendingEdits.Add(PendingListEdit{requestId, kind, item});
    const Wex::ListItem wire = item.ToListItem();
    switch (subtype) {
    case ListAddItem: SendPacket(Wex::ListAddItem(NextFlapSequence(), requestId, wire)); break;
    case ListUpdateItem: SendPacket(Wex::ListUpdateItem(NextFlapSequence(), requestId, wire)); break;
    default: SendPacket(Wex::ListDeleteItem(NextFlapSequence(), requestId, wire)); break;
    }
}

Wex::ServerListItem WexAccount::AsWaitingEditsLeaveIt(const Wex::ServerListItem& contact) const
{
    // The server takes the commands in the order sent: the latest rename or move of him still
    // waiting says where he will be and what he will carry when it takes the next.
    Wex::ServerListItem out = contact;
    for (const PendingListEdit& edit : PendingEdits) {
        if ((edit.kind != PendingListEdit::Update && edit.kind != PendingListEdit::MoveAdd) ||
            edit.item.ItemType != Wex::ItemBuddy || edit.item.Name.Compare(contact.Name) != 0)
            continue;
        out.GroupId = edit.item.GroupId;
        out.ItemId = edit.item.ItemId;
        out.Attributes = edit.item.Attributes;
    }
    return out;
}

int WexAccount::AddGroup(CZELString name)
{
    const unsigned short id = NewItemId();
    if (!id) return 0;
    Wex::ServerListItem group;
    // Sent as the list keeps it: a name sent whole would come back cut or cleaned, and the next
    // sign-on would not find the group by it and make it again.
    group.Name = Wex::GroupName(name);
    group.GroupId = id;
    group.ItemType = Wex::ItemGroup;
    SendListEdit(ListAddItem, PendingListEdit::Add, group);
    return 0;
}

int WexAccount::RenameGroup(int groupId, CZELString name)
{
    const Wex::ServerListItem* group = ServerList.FindItemByContact(groupId);
    if (!group || group->ItemType != Wex::ItemGroup) return 0;
    Wex::ServerListItem renamed = *group;
    renamed.Name = Wex::GroupName(name);  // as AddGroup
    renamed.ItemId = 0;
    SendListEdit(ListUpdateItem, PendingListEdit::Update, renamed);
    return 0;
}

int WexAccount::DeleteGroup(int groupId)
{
    if (groupId == 0) {
        // The top level is no server group: its local-only contacts go at once.
        IContactListData* list = ContactList();
        for (int i = ServerList.Count() - 1; i >= 0; --i) {
            const Wex::ServerListItem& item = ServerList.Items[size_t(i)];
            if (item.ItemType != Wex::ItemBuddy || item.GroupId != 0) continue;
            if (list && item.ContactId) list->RemoveContact(item.ContactId);
            ServerList.RemoveAt(i);
        }
        return 0;
    }
    const Wex::ServerListItem* group = ServerList.FindItemByContact(groupId);
    if (!group || group->ItemType != Wex::ItemGroup) return 0;
    Wex::ServerListItem gone = *group;
    gone.ItemId = 0;
    SendListEdit(ListDeleteItem, PendingListEdit::Delete, gone);
    return 0;
}

int WexAccount::RenameContact(int contactId, CZELString alias)
{
    const Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
    // A local-only contact is unknown to the server: there is nothing to rename there.
    if (!item || item->ItemType != Wex::ItemBuddy || item->GroupId == 0) return 0;
    Wex::ServerListItem renamed = AsWaitingEditsLeaveIt(*item);
    Wex::ReplaceTlv(renamed.Attributes, Wex::AliasTlv(alias));
    SendListEdit(ListUpdateItem, PendingListEdit::Update, renamed);
    return 0;
}

int WexAccount::MoveContact(int contactId, int groupId)
{
    const Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
    const Wex::ServerListItem* target = ServerList.FindItemByContact(groupId);
    if (!item || item->ItemType != Wex::ItemBuddy || item->GroupId == 0) return 0;
    if (!target || target->ItemType != Wex::ItemGroup) return 0;
    const Wex::ServerListItem old = AsWaitingEditsLeaveIt(*item);
    Wex::ServerListItem moved = old;
    moved.GroupId = target->GroupId;
    SendPacket(Wex::ListEditBegin(NextFlapSequence(), NewListRequestId()));
    SendListEdit(ListDeleteItem, PendingListEdit::MoveDelete, old);
    moved.ItemId = NewItemId();
    if (moved.ItemId) SendListEdit(ListAddItem, PendingListEdit::MoveAdd, moved);
    SendPacket(Wex::ListEditEnd(NextFlapSequence(), NewListRequestId()));
    return 0;
}

int WexAccount::DeleteContact(int contactId)
{
    IContactListData* list = ContactList();
    if (list && list->GetContactGroup(contactId) == 0) {
        // A contact outside every group is local only: it goes without asking the server.
        for (int i = ServerList.Count() - 1; i >= 0; --i)
            if (ServerList.Items[size_t(i)].ContactId == contactId) ServerList.RemoveAt(i);
        list->RemoveContact(contactId);
        return 0;
    }
    const Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
    if (!item || item->GroupId == 0) return 0;
    const Wex::ServerListItem gone = AsWaitingEditsLeaveIt(*item);
    SendPacket(Wex::ListEditBegin(NextFlapSequence(), NewListRequestId()));
    SendListEdit(ListDeleteItem, PendingListEdit::Delete, gone);
    SendPacket(Wex::ListEditEnd(NextFlapSequence(), NewListRequestId()));
    return 0;
}

void WexAccount::AddContactToServerList(int groupId, const CZELString& uin, const CZELString& nick)
{
    const Wex::ServerListItem* group = ServerList.FindItemByContact(groupId);
    if (!group || group->ItemType != Wex::ItemGroup || uin.IsEmpty()) return;
    Wex::ServerListItem contact;
    contact.Name = uin;
    contact.GroupId = group->GroupId;
    contact.ItemId = NewItemId();
    if (!contact.ItemId) return;
    if (!nick.IsEmpty()) contact.Attributes.Add(Wex::AliasTlv(nick));
    SendListEdit(ListAddItem, PendingListEdit::Add, contact);
}

void WexAccount::AddContactToGroupNamed(const CZELString& group, const CZELString& uin, const CZELString& nick)
{
    enum { ErrorAddingItemText = 121 };
    const Wex::ServerListItem* found = nullptr;
    for (const Wex::ServerListItem& item : ServerList.Items)
        if (item.ItemType == Wex::ItemGroup && item.GroupId != 0 && item.Name == group) found = &item;
    // A group deleted while the dialog was open: the user learns the contact was not added.
    if (!found || !found->ContactId) {
        ReportWarning(WexPlugin::Shared().Text(ErrorAddingItemText) + L": " + group);
        return;
    }
    AddContactToServerList(found->ContactId, uin, nick);
}

void WexAccount::AddToPrivacyList(int contactId, unsigned short type)
{
    const Wex::ServerListItem* contact = ServerList.FindItemByContact(contactId);
    if (!contact || !PrivacyFlagName(type)) return;
    Wex::ServerListItem entry;
    entry.Name = contact->Name;
    entry.ItemType = type;
    entry.ItemId = NewItemId();
    if (!entry.ItemId) return;
    SendListEdit(ListAddItem, PendingListEdit::Add, entry);
}

void WexAccount::RemoveFromPrivacyList(int contactId, unsigned short type)
{
    const Wex::ServerListItem* contact = ServerList.FindItemByContact(contactId);
    if (!contact || !PrivacyFlagName(type)) return;
    const Wex::ServerListItem* entry = ServerList.FindItem(type, contact->Name);
    if (!entry) return;
    SendListEdit(ListDeleteItem, PendingListEdit::Delete, *entry);
}

void WexAccount::HandleListAck(const unsigned char* frame, size_t size)
{
    Wex::SnacPacket snac;
    Wex::ListAck ack;
    if (!Wex::UnpackSnac(frame, size, snac) || !ack.Unpack(frame, size)) return;
    const unsigned requestId = snac.requestId;
    PendingListEdit edit;
    if (!PendingEdits.TakeFirst([requestId](const PendingListEdit& e) { return e.requestId == requestId; }, edit))
        return;
    const bool add = edit.kind == PendingListEdit::Add || edit.kind == PendingListEdit::MoveAdd;
    const bool remove = edit.kind == PendingListEdit::Delete || edit.kind == PendingListEdit::MoveDelete;
    // Only the server frees an id: by refusing the add that took it, or by removing its item.
    if ((ack.result == 0 && remove) || (ack.result != 0 && add)) IdsHandedOut.reset(OwnIdOf(edit.item));
    if (ack.result == 0) {
        ApplyListEdit(edit);
        return;
    }
    if (ack.result == AckNeedsAuthorization) {
        // Only a contact can want to be asked first; a group or list entry is not turned into one.
        // The add of a move is a contact's add too: its delete has gone through, and dropped, the
        // move would leave the contact out of the server's list.
        if (!add || edit.item.ItemType != Wex::ItemBuddy) return;
        // Refused though already marked: asked again, a server that answers the same would be
        // sent the same add without end.
        if (edit.item.Attributes.Find(Wex::TlvAwaitingAuth)) return;
        // Added again, marked as awaiting authorisation.
        Wex::ServerListItem again = edit.item;
        // A rename sent after the add named the item the add did not make, and is refused too: the
        // add sent again carries the latest one's alias, and their answers are waited for no more.
        const auto renamesHim = [&](const PendingListEdit& e) {
            return e.kind == PendingListEdit::Update && e.item.ItemType == Wex::ItemBuddy &&
                   e.item.GroupId == edit.item.GroupId && e.item.ItemId == edit.item.ItemId &&
                   e.item.Name.Compare(edit.item.Name) == 0;
        };
        for (const PendingListEdit& rename : PendingEdits.TakeAll(renamesHim)) again.Attributes = rename.item.Attributes;
        if (!again.Attributes.Find(Wex::TlvAwaitingAuth))
            again.Attributes.Add(Wex::Tlv(Wex::TlvAwaitingAuth, (unsigned short)0, nullptr));
        SendListEdit(ListAddItem, edit.kind, again);
        ReportWarning(WexPlugin::Shared().Text(NeedsAuthorizationText));
        return;
    }
    if (const int text = AckWarningText(ack.result)) ReportWarning(WexPlugin::Shared().Text(text));
}

void WexAccount::ApplyListEdit(const PendingListEdit& edit)
{
    IContactListData* list = ContactList();
    const Wex::ServerListItem& sent = edit.item;
    if (sent.ItemType == Wex::ItemGroup) {
        if (edit.kind == PendingListEdit::Add) {
            Wex::ServerListItem added = sent;
            added.ContactId = CreateGroupContact(sent);
            ServerList.Append(added);
        } else if (edit.kind == PendingListEdit::Update) {
            Wex::ServerListItem* group = ServerList.FindGroup(sent.GroupId);
            if (!group) return;
            group->Name = sent.Name;
            group->Attributes = sent.Attributes;
            ServerList.Reindex(*group);
            if (list && group->ContactId) {
                SetNames(*list, group->ContactId, sent.Name, sent.Name);
                list->NotifyGroupChanged(group->ContactId);
            }
        } else if (edit.kind == PendingListEdit::Delete) {
            for (int i = 0; i < ServerList.Count(); ++i) {
                const Wex::ServerListItem& group = ServerList.Items[size_t(i)];
                if (group.ItemType != Wex::ItemGroup || group.GroupId != sent.GroupId) continue;
                if (list && group.ContactId) list->RemoveGroup(group.ContactId);
                ServerList.RemoveAt(i);
                break;
            }
            // The contact list took the group's contacts with it: their items name no contact now,
            // as a merge leaves the buddies of a group it does not hold.
            for (Wex::ServerListItem& item : ServerList.Items) {
                if (item.ItemType != Wex::ItemBuddy || item.GroupId != sent.GroupId || !item.ContactId) continue;
                item.ContactId = 0;
                ServerList.Reindex(item);
            }
        }
        return;
    }
    if (sent.ItemType == Wex::ItemBuddy) {
        const Wex::ServerListItem* group = ServerList.FindGroup(sent.GroupId);
        const int groupContact = group ? group->ContactId : 0;
        switch (edit.kind) {
        case PendingListEdit::Add:
            if (Wex::ServerListItem* known = ServerList.FindBuddy(sent.Name)) {
                // A local-only or not-in-list contact becomes the server's item.
                known->GroupId = sent.GroupId;
                known->ItemId = sent.ItemId;
                known->Name = sent.Name;
                known->Attributes = sent.Attributes;
                ServerList.Reindex(*known);
                if (list && (!known->ContactId || list->IsTempContact(known->ContactId))) {
                    // No contact of the list stands for the item (a buddy of a group the server
                    // does not list), or a temporary one, which no group takes (a stranger who
                    // wrote first): the list's own contact is made in the item's group.
                    const int temporary = known->ContactId;
                    const bool requestHeld = AuthRequestHeldFor(temporary);
                    const int contactId = CreateListContact(groupContact, sent.Name, sent.Alias());
                    if (!contactId) break;
                    // Found again: the list may change while the contact is created.
                    if (Wex::ServerListItem* item = ServerList.FindBuddy(sent.Name)) {
                        item->ContactId = contactId;
                        if (requestHeld) item->AuthRequestPending = 1;
                        ServerList.Reindex(*item);
                    }
                    if (temporary) list->RemoveTempContact(temporary);
                } else if (list && known->ContactId) {
                    list->SetPropertyString(known->ContactId, CZELString(Alias), known->Alias());
                    if (groupContact) list->MoveContact(known->ContactId, groupContact);
                }
            } else if (group) {
                Wex::ServerListItem added = sent;
                added.ContactId = CreateListContact(groupContact, sent.Name, sent.Alias());
                ServerList.Append(added);
            }
            break;
        case PendingListEdit::Update:
            if (const int at = ServerList.PositionOf(Wex::ItemBuddy, sent.GroupId, sent.ItemId); at >= 0) {
                Wex::ServerListItem& item = ServerList.Items[size_t(at)];
                item.Name = sent.Name;
                item.Attributes = sent.Attributes;
                ServerList.Reindex(item);
                if (list && item.ContactId) {
                    list->SetPropertyString(item.ContactId, CZELString(Alias), item.Alias());
                    list->NotifyContactChanged(item.ContactId);
                }
            }
            break;
        case PendingListEdit::Delete:
            if (const int at = ServerList.PositionOf(Wex::ItemBuddy, sent.GroupId, sent.ItemId); at >= 0) {
                const int contact = ServerList.Items[size_t(at)].ContactId;
                if (list && contact) list->RemoveContact(contact);
                ServerList.RemoveAt(at);
            }
            break;
        case PendingListEdit::MoveAdd:
            for (Wex::ServerListItem& item : ServerList.Items) {
                if (item.ItemType != Wex::ItemBuddy || !(item.Name == sent.Name)) continue;
                item.GroupId = sent.GroupId;
                item.ItemId = sent.ItemId;
                // The item as added: marked as awaiting authorisation when the server wanted that,
                // and renamed when a rename went with it.
                const bool wasAwaiting = item.Attributes.Find(Wex::TlvAwaitingAuth) != nullptr;
                const bool renamed = item.Alias().Compare(sent.Alias()) != 0;
                item.Attributes = sent.Attributes;
                ServerList.Reindex(item);
                if (list && item.ContactId && renamed) {
                    list->SetPropertyString(item.ContactId, CZELString(Alias), item.Alias());
                    list->NotifyContactChanged(item.ContactId);
                }
                if (list && item.ContactId && groupContact) list->MoveContact(item.ContactId, groupContact);
                if (item.ContactId && wasAwaiting != (sent.Attributes.Find(Wex::TlvAwaitingAuth) != nullptr))
                    NotifyIcons(item.ContactId);
            }
            break;
        default: break;  // the delete half of a move changes nothing by itself
        }
        return;
    }
    const wchar_t* flag = PrivacyFlagName(sent.ItemType);
    if (!flag) return;
    char value = 0;
    if (edit.kind == PendingListEdit::Add) {
        ServerList.Append(sent);
        value = 1;
    } else if (edit.kind == PendingListEdit::Delete) {
        bool found = false;
        for (int i = 0; i < ServerList.Count(); ++i) {
            const Wex::ServerListItem& item = ServerList.Items[size_t(i)];
            if (item.ItemType != sent.ItemType || item.ItemId != sent.ItemId) continue;
            ServerList.RemoveAt(i);
            found = true;
            break;
        }
        if (!found) return;
    } else {
        return;
    }
    const Wex::ServerListItem* contact = ServerList.FindBuddy(sent.Name);
    if (list && contact && contact->ContactId) {
        list->SetPropertyByte(contact->ContactId, CZELString(flag), &value);
        NotifyIcons(contact->ContactId);
    }
}

void WexAccount::SetPrivacyStatus(int mode, bool forceSend)
{
    PrivacyMode = (unsigned char)mode;
    if (Settings.ShowPrivStatusInStatusbar)
        Notify(GUID_WEX_PROTOCOL, ACC_ICON_SET,
               new (std::nothrow)
                   CIconSetPayload(Settings.ShowXStatusInStatusbar ? 2 : 1, CZELArray<int>(1, PrivacyImage(mode))));
    const bool connected = CurrentStatus() > AccountStatus::Offline;
    // Until the sign-on ends the server's list may still be coming, its privacy item with it: the
    // choice waits for the end of the sign-on, which applies it to that item.
    PrivacyChoiceWaiting = connected && !LoginCompleted;
    if (PrivacyChoiceWaiting) return;
    const Wex::Tlv modeTlv(Wex::TlvPrivacyMode, (unsigned char)mode);
    const Wex::Tlv maskTlv(Wex::TlvPrivacyMask, 0xFFFFFFFFu);
    if (Wex::ServerListItem* item = ServerList.FindPrivacySettingsItem()) {
        const bool changed = Wex::ReplaceTlv(item->Attributes, modeTlv);
        Wex::ReplaceTlv(item->Attributes, maskTlv);
        if ((changed || forceSend) && connected) {
            Wex::ListItem wire = item->ToListItem();
            wire.name = CZELString();
            wire.groupId = 0;
            SendPacket(Wex::ListUpdateItem(NextFlapSequence(), NewListRequestId(), wire));
        }
    } else {
        Wex::ServerListItem settings;
        settings.ItemType = Wex::ItemPrivacySettings;
        settings.ItemId = NewItemId();
        settings.Attributes.Add(modeTlv);
        settings.Attributes.Add(maskTlv);
        ServerList.Append(settings);
        if (connected) SendPacket(Wex::ListAddItem(NextFlapSequence(), NewListRequestId(), settings.ToListItem()));
    }
    // Invisible for all is Invisible with the privacy mode that hides the account from everyone.
    const int now = CurrentStatus();
    int adjusted = now;
    if (now == AccountStatus::Invisible && mode == 2) adjusted = AccountStatus::InvisibleForAll;
    if (now == AccountStatus::InvisibleForAll && mode != 2) adjusted = AccountStatus::Invisible;
    if (adjusted == now) return;
    status = adjusted;
    NotifyStatus(adjusted);
}

void WexAccount::HandleAuthRequestNotice(const unsigned char* frame, size_t size)
{
    Wex::AuthRequestNotice notice;
    if (!notice.Unpack(frame, size)) return;
    int keptFor = 0;
    const bool shown =
        DeliverIncomingMessage(notice.uin, 0, WexPlugin::Shared().Image(WexPictures::AuthRequest),
                               WexPlugin::Shared().Text(AuthRequestPrefixText) + notice.text, CZELString(), &keptFor);
    // Answerable only once the user is shown it: one the anti-spam filter holds is marked on the
    // stranger's temporary contact, and becomes pending when it reaches the user with him; one
    // dropped, never.
    if (keptFor) {
        char one = 1;
        if (IContactListData* list = ContactList())
            list->SetPropertyByte(keptFor, CZELString(WexProperties::AuthRequestHeld), &one);
        return;
    }
    if (!shown) return;
    if (Wex::ServerListItem* item = ServerList.FindBuddy(notice.uin))
        item->AuthRequestPending = 1;
    else if (!ServerListWhole)
        CarryAuthRequest(notice.uin);  // marked on the contact's item once the list has come
}

void WexAccount::HandleAuthReplyNotice(const unsigned char* frame, size_t size)
{
    Wex::AuthReplyNotice notice;
    if (!notice.Unpack(frame, size)) return;
    Wex::ServerListItem* item = ServerList.FindBuddy(notice.uin);
    if (!item) return;
    const CZELString text =
        notice.uin + L"\n" + WexPlugin::Shared().Text(notice.granted ? AuthAcceptedText : AuthDeclinedText);
    const int awaiting = item->Attributes.IndexOf(Wex::TlvAwaitingAuth);
    if (notice.granted && awaiting >= 0) {
        item->Attributes.Remove(awaiting);
        // His renames and moves still waiting went out marked: their copies, applied on their
        // acknowledgements, would bring the mark back. The update, which the server takes after
        // them, builds on them as any later edit does.
        const CZELString name = item->Name;
        for (PendingListEdit& edit : PendingEdits.TakeAll([&](const PendingListEdit& e) {
                 return (e.kind == PendingListEdit::Update || e.kind == PendingListEdit::MoveAdd) &&
                        e.item.ItemType == Wex::ItemBuddy && e.item.Name.Compare(name) == 0;
             })) {
            const int mark = edit.item.Attributes.IndexOf(Wex::TlvAwaitingAuth);
            if (mark >= 0) edit.item.Attributes.Remove(mark);
            PendingEdits.Add(edit);
        }
        Wex::ListItem wire = AsWaitingEditsLeaveIt(*item).ToListItem();
        wire.itemType = Wex::ItemBuddy;
        SendPacket(Wex::ListUpdateItem(NextFlapSequence(), NewListRequestId(), wire));
    }
    const int image = WexPlugin::Shared().Image(notice.granted ? WexPictures::AuthAccept : WexPictures::AuthDecline);
    const CZELString uin = item->Name;
    if (item->ContactId) NotifyIcons(item->ContactId);
    DeliverIncomingMessage(uin, 0, image, text, CZELString());
}

void WexAccount::SendAuthorizationRequest(int contactId, const CZELString& text)
{
    const Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
    if (!item || CurrentStatus() < AccountStatus::Online) return;
    SendPacket(Wex::AuthRequest(NextFlapSequence(), 24, item->Name, text));
}

void WexAccount::AnswerAuthorization(int contactId, AuthAnswer answer)
{
    Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
    if (!item) return;
    if (answer == AuthIgnore) {
        item->AuthRequestPending = 0;
        return;
    }
    if (CurrentStatus() < AccountStatus::Online || !item->AuthRequestPending) return;
    item->AuthRequestPending = 0;
    SendPacket(Wex::AuthReply(NextFlapSequence(), NewListRequestId(), item->Name, answer == AuthGrant));
}
