#include "Dax/MrimContactList.h"

#include "Dax/DaxShared.h"
#include "Dax/proto/MrimReplies.h"
#include "Dax/proto/MrimStatus.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/SenderName.h"
#include "ZELCommon/ZELTime.h"

#include <algorithm>
#include <unordered_set>
#include <vector>
#include <cwchar>

namespace {

const wchar_t PropAccountName[] = L"Account name";
const wchar_t PropAlias[] = L"CL Alias";
const wchar_t PropAuthReq[] = L"Auth req";
const wchar_t PropVisible[] = L"In visible list";
const wchar_t PropInvisible[] = L"In invisible list";
const wchar_t PropIgnore[] = L"In ignore list";

bool ByteProperty(IContactListData* data, int item, const wchar_t* name)
{
    char value = 0;
    return data->GetPropertyByte(item, CZELString(name), &value) && value != 0;
}

// Writes a byte property when it differs; true when it did.
bool SetByteIfChanged(IContactListData* data, int item, const wchar_t* name, bool on)
{
    char stored = 0;
    bool had = data->GetPropertyByte(item, CZELString(name), &stored);
    if (had && (stored != 0) == on) return false;
    if (!had && !on) return false;
    char value = on ? 1 : 0;
    data->SetPropertyByte(item, CZELString(name), &value);
    return true;
}

// What the list holds of an account, by lower-case name. Names need not be unique (two groups
// may share one), so each is kept in the list's order and taken once.
using KnownItems = std::multimap<std::wstring, int>;

// The first known item of the name, taken out of the map; 0 when none is left.
int TakeKnown(KnownItems& known, const std::wstring& key)
{
    auto found = known.lower_bound(key);
    if (found == known.end() || found->first != key) return 0;
    const int item = found->second;
    known.erase(found);
    return item;
}

} // namespace

bool SameText(const CZELString& a, const CZELString& b)
{
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || wmemcmp(a.GetBuffer(), b.GetBuffer(), size_t(a.GetLength())) == 0);
}

std::wstring AddressKey(const CZELString& email)
{
    return Mrim::LowerKey(email);
}

MrimContactList::MrimContactList(Services::CServicesManager* services, unsigned accountId)
    : services(services), accountId(accountId)
{
}

MrimContactList::~MrimContactList()
{
    StopTypingWatch();
}

IContactListData* MrimContactList::Data() const
{
    return services ? static_cast<IContactListData*>(services->GetService(GUID_CONTACT_LIST_DATA)) : nullptr;
}

void MrimContactList::Reindex()
{
    byEmail.clear();
    byContactId.clear();
    for (size_t i = 0; i < contacts.size(); ++i) {
        // An address listed again finds the record that has a list contact.
        auto placed = byEmail.emplace(AddressKey(contacts[i].email), i);
        if (!placed.second && !contacts[placed.first->second].clContactId && contacts[i].clContactId)
            placed.first->second = i;
        if (contacts[i].clContactId) byContactId[contacts[i].clContactId] = i;
    }
}

int MrimContactList::ParseContactList(const unsigned char* body, size_t length)
{
    // A contact's request for authorisation is not in the server's list: it waits for the user's
    // answer whatever list comes meanwhile.
    std::unordered_set<std::wstring> asked;
    for (const MrimContact& contact : contacts)
        if (contact.authAsked) asked.insert(AddressKey(contact.email));
    asked.insert(strangersAsked.begin(), strangersAsked.end());
    int result = Mrim::ParseContactList(body, length, groups, contacts);
    if (result != Mrim::ListParsed) return result;
    if (!asked.empty())
        for (MrimContact& contact : contacts) contact.authAsked = asked.count(AddressKey(contact.email)) != 0;
    Reindex();
    return result;
}

void MrimContactList::WriteMarks(IContactListData* data, const MrimContact& contact, bool& changed)
{
    int id = contact.clContactId;
    changed |= SetByteIfChanged(data, id, PropAuthReq, contact.serverFlags & Mrim::ServerNotAuthorised);
    changed |= SetByteIfChanged(data, id, PropVisible, contact.flags & Mrim::ContactVisibleList);
    changed |= SetByteIfChanged(data, id, PropInvisible, contact.flags & Mrim::ContactInvisibleList);
    changed |= SetByteIfChanged(data, id, PropIgnore, contact.flags & Mrim::ContactIgnoreList);
}

void MrimContactList::ApplyContactList()
{
    IContactListData* data = Data();
    if (!data) return;
    // What the list holds of this account now, by name.
    KnownItems knownContacts, knownGroups;
    // Read in one call: the list reads a long list's items with their reads overlapping.
    const auto take = [&](const ContactListItemPair& pair, const CZELString* name, const char*) {
        // An empty name is a name too: the server's list may hold a contact with no address, and
        // missed here it would be added again at every sign-on.
        if (!name) return;
        // A multimap adds an equal name after those before it.
        if (pair.contactId)
            knownContacts.emplace(AddressKey(*name), pair.contactId);
        else
            knownGroups.emplace(AddressKey(*name), pair.groupId);
    };
    ForEachAccountItemValue(*data, accountId, CZELString(PropAccountName), CZELString(), take);

    // Strangers let through are not in the server's list: their contacts go with the leftovers,
    // or become its own where it holds them now.
    strangers.clear();
    strangersAsked.clear();
    data->BeginUpdate();
    int firstKept = 0;
    std::unordered_map<unsigned, int> keptByIndex;
    for (MrimGroup& group : groups) {
        group.clGroupId = 0;
        if (group.flags & Mrim::GroupRemoved) continue;
        group.clGroupId = TakeKnown(knownGroups, AddressKey(group.name));
        if (!group.clGroupId) group.clGroupId = AddGroupToList(group.name);
        keptByIndex.emplace(group.index, group.clGroupId);
        if (!firstKept) firstKept = group.clGroupId;
    }
    // One list contact per address: the account finds a contact by its address, so a second record
    // of one could never be told apart, and a list repeating one address thousands of times would
    // pile up contacts the list can only index in time that grows with their number.
    std::unordered_set<std::wstring> mirrored;
    for (MrimContact& contact : contacts) {
        contact.clContactId = 0;
        if (contact.flags & (Mrim::ContactRemoved | Mrim::ContactHidden | Mrim::ContactHiddenToo)) continue;
        auto kept = keptByIndex.find(contact.group);
        int groupId = kept != keptByIndex.end() ? kept->second : firstKept;
        // A contact needs a group of this list; without any it is not mirrored from stale data.
        if (!groupId) continue;
        if (!mirrored.insert(AddressKey(contact.email)).second) continue;
        contact.clContactId = TakeKnown(knownContacts, AddressKey(contact.email));
        if (contact.clContactId) {
            if (data->GetContactGroup(contact.clContactId) != groupId) data->MoveContact(contact.clContactId, groupId);
            CZELString alias;
            data->GetPropertyString(contact.clContactId, CZELString(PropAlias), alias);
            if (!SameText(alias, contact.nickname)) {
                data->SetPropertyString(contact.clContactId, CZELString(PropAlias), contact.nickname);
                data->NotifyContactChanged(contact.clContactId);
            }
        } else {
            contact.clContactId = AddContactToList(groupId, contact.email, contact.nickname, false);
        }
    }
    Reindex();
    for (MrimContact& contact : contacts) {
        if (!contact.clContactId) continue;
        bool changed = false;
        WriteMarks(data, contact, changed);
        if (changed || Mrim::StatusFromWire(contact.status, contact.xstatusId) > 1) NotifyStatus(contact.clContactId);
    }
    for (const auto& left : knownContacts) data->RemoveContact(left.second);
    for (const auto& left : knownGroups) data->RemoveGroup(left.second);
    data->EndUpdate();
    // Strangers kept out whom the user added elsewhere meanwhile, once the batch is over: what the
    // filter hands over reaches a list the user has read.
    if (!waitingStrangers.empty())
        for (MrimContact& contact : contacts)
            if (contact.clContactId) AdmitWaitingStranger(contact);
}

int MrimContactList::AddGroupToList(const CZELString& name)
{
    IContactListData* data = Data();
    if (!data) return 0;
    int id = data->AddGroup(accountId);
    if (!id) return 0;
    data->SetPropertyString(id, CZELString(PropAccountName), name);
    data->SetPropertyString(id, CZELString(PropAlias), name);
    data->NotifyGroupAdded(id);
    return id;
}

int MrimContactList::AddContactToList(int groupId, const CZELString& email, const CZELString& nickname,
                                      bool authWanted)
{
    IContactListData* data = Data();
    if (!data) return 0;
    int id = data->AddContact(accountId, groupId);
    if (!id) return 0;
    data->SetPropertyString(id, CZELString(PropAccountName), email);
    data->SetPropertyString(id, CZELString(PropAlias), nickname);
    if (authWanted) {
        char one = 1;
        data->SetPropertyByte(id, CZELString(PropAuthReq), &one);
    }
    StatusInfo info;
    BuildContactIcons(id, info);
    data->NotifyContactAdded(id, info);
    return id;
}

int MrimContactList::AddStrangerToList(const CZELString& email)
{
    const int id = AddContactToList(0, email, email, false);
    if (id) strangers[AddressKey(email)] = id;
    return id;
}

void MrimContactList::TakeInAddedStranger(int contactId)
{
    IContactListData* data = Data();
    if (!data || data->IsTempContact(contactId) || data->GetItemAccount(contactId) != accountId ||
        FindByContactId(contactId))
        return;
    CZELString email;
    if (!data->GetPropertyString(contactId, CZELString(PropAccountName), email) ||
        !CouldNameSender(email.GetBuffer(), size_t(email.GetLength()), Mrim::MaxAddressLength))
        return;
    // Someone the list holds already keeps his own contact.
    const MrimContact* listed = FindByEmail(email);
    if ((listed && listed->clContactId) || !strangers.emplace(AddressKey(email), contactId).second) return;
    const int temporary = waitingStrangers.empty() ? 0 : TakeWaitingStranger(email);
    if (!temporary || !data->IsTempContact(temporary) || data->GetItemAccount(temporary) != accountId) return;
    // A request the filter held waits for the user's answer at the new contact.
    if (ByteProperty(data, temporary, HeldAuthRequestMark)) MarkStrangerAsked(email);
    // Dropped after the list contact stands, so the filter finds it to hand over to.
    data->RemoveTempContact(temporary);
}

bool MrimContactList::RemoveStranger(int contactId)
{
    for (auto stranger = strangers.begin(); stranger != strangers.end(); ++stranger) {
        if (stranger->second != contactId) continue;
        strangersAsked.erase(stranger->first);
        strangers.erase(stranger);
        if (IContactListData* data = Data()) data->RemoveContact(contactId);
        return true;
    }
    return false;
}

int MrimContactList::AdoptStranger(const MrimContact& added, int groupId)
{
    auto stranger = strangers.find(AddressKey(added.email));
    if (stranger == strangers.end()) return 0;
    const int id = stranger->second;
    strangersAsked.erase(stranger->first);
    strangers.erase(stranger);
    IContactListData* data = Data();
    if (!data || data->GetItemAccount(id) != accountId) return 0;
    data->SetPropertyString(id, CZELString(PropAlias), added.nickname);
    char one = 1;
    data->SetPropertyByte(id, CZELString(PropAuthReq), &one);
    data->MoveContact(id, groupId);
    data->NotifyContactChanged(id);
    return id;
}

const wchar_t MrimContactList::HeldAuthRequestMark[] = L"Auth request held";

void MrimContactList::NoteWaitingStranger(const CZELString& email, int tempContactId)
{
    waitingStrangers[AddressKey(email)] = tempContactId;
}

int MrimContactList::TakeWaitingStranger(const CZELString& email)
{
    auto waiting = waitingStrangers.find(AddressKey(email));
    if (waiting == waitingStrangers.end()) return 0;
    const int id = waiting->second;
    waitingStrangers.erase(waiting);
    return id;
}

void MrimContactList::AdmitWaitingStranger(MrimContact& contact)
{
    const int temporary = waitingStrangers.empty() ? 0 : TakeWaitingStranger(contact.email);
    IContactListData* data = Data();
    if (!temporary || !data || !data->IsTempContact(temporary) || data->GetItemAccount(temporary) != accountId) return;
    if (contact.clContactId && ByteProperty(data, temporary, HeldAuthRequestMark)) contact.authAsked = true;
    // Dropped after the list contact is made, so the filter finds it to hand over to.
    data->RemoveTempContact(temporary);
}

void MrimContactList::MarkStrangerAsked(const CZELString& email)
{
    strangersAsked.insert(AddressKey(email));
}

bool MrimContactList::StrangerAsked(const CZELString& email) const
{
    return strangersAsked.count(AddressKey(email)) != 0;
}

bool MrimContactList::TakeStrangerAsked(const CZELString& email)
{
    return strangersAsked.erase(AddressKey(email)) != 0;
}

unsigned MrimContactList::RenumberGroups()
{
    unsigned counter = 0;
    for (MrimGroup& group : groups) {
        if (group.flags & Mrim::GroupRemoved) continue;
        group.flags = (group.flags & 0x00FFFFFFu) | (counter << 24);
        ++counter;
    }
    return counter;
}

void MrimContactList::BuildContactIcons(int contactId, StatusInfo& out)
{
    out = StatusInfo();
    IContactListData* data = Data();
    const bool inGroup = !data || data->GetContactGroup(contactId) != 0;
    MrimContact* contact = FindByContactId(contactId);
    if (!contact) {
        out.kinds.Add(DaxShared::Image(inGroup ? 0 : 14));
    } else if (!inGroup) {
        out.kinds.Add(DaxShared::Image(14));
    } else {
        out.status = Mrim::StatusFromWire(contact->status, contact->xstatusId);
        if (out.status == 0) out.kinds.Add(DaxShared::Image(0));
        else if (out.status == 2) out.kinds.Add(DaxShared::Image(2));
        else if (out.status == 3) out.kinds.Add(DaxShared::Image(3));
        else if (out.status >= 5 && out.status <= 14) {
            out.kinds.Add(DaxShared::Image(2));
            out.kinds.Add(DaxShared::Image(out.status - 1));
        }
    }
    if (!data) return;
    if (ByteProperty(data, contactId, PropAuthReq)) out.images.Add(DaxShared::Image(18));
    if (ByteProperty(data, contactId, PropVisible)) out.images.Add(DaxShared::Image(15));
    if (ByteProperty(data, contactId, PropInvisible)) out.images.Add(DaxShared::Image(16));
    if (ByteProperty(data, contactId, PropIgnore)) out.images.Add(DaxShared::Image(17));
}

void MrimContactList::NotifyStatus(int contactId)
{
    IContactListData* data = Data();
    if (!data || !contactId) return;
    StatusInfo info;
    BuildContactIcons(contactId, info);
    data->NotifyContactStatus(contactId, info);
}

void MrimContactList::OnUserStatus(const unsigned char* body, size_t length)
{
    Mrim::UserStatus status;
    if (!Mrim::ParseUserStatus(body, length, status)) return;
    MrimContact* contact = FindByEmail(status.email);
    if (!contact) return;
    // Gone, he types no more, and no notice will come to say so: his mark ends now, not when his
    // last notice's time runs out.
    if (Mrim::StatusFromWire(status.status, status.xstatusId) == 0) OnTypingStopped(contact->email);
    // The server may tell the same again, a peer's client may make it tell a hundred thousand times:
    // only a change is news to the list, whose window would handle each.
    if (contact->features == 1023 && contact->status == status.status && SameText(contact->xstatusId, status.xstatusId) &&
        SameText(contact->xstatusTitle, status.title) && SameText(contact->xstatusText, status.text) &&
        SameText(contact->userAgent, status.userAgent))
        return;
    contact->status = status.status;
    contact->xstatusId = status.xstatusId;
    contact->xstatusTitle = status.title;
    contact->xstatusText = status.text;
    contact->userAgent = status.userAgent;
    contact->features = 1023;
    NotifyStatus(contact->clContactId);
}

void MrimContactList::SetAllContactsOffline()
{
    IContactListData* data = Data();
    if (data) data->BeginUpdate();
    for (MrimContact& contact : contacts) {
        if (contact.status == 0) continue;
        contact.status = 0;
        NotifyStatus(contact.clContactId);
    }
    if (data) data->EndUpdate();
    // Nobody types to an account that is gone: the marks end now, not when the watch times them out.
    std::vector<int> typists;
    {
        CZELLock hold(typingLock);
        for (const auto& entry : typing)
            if (entry.second.contactId) typists.push_back(entry.second.contactId);
        typing.clear();
    }
    StopTypingWatch();
    for (int id : typists)
        if (data) data->PostTypingNotify(id, 1);
}

MrimContact* MrimContactList::FindByEmail(const CZELString& email)
{
    auto found = byEmail.find(AddressKey(email));
    return found != byEmail.end() ? &contacts[found->second] : nullptr;
}

MrimContact* MrimContactList::FindByContactId(int contactId)
{
    if (!contactId) return nullptr;
    auto found = byContactId.find(contactId);
    return found != byContactId.end() ? &contacts[found->second] : nullptr;
}

CZELString MrimContactList::AddressOf(int contactId)
{
    if (MrimContact* contact = FindByContactId(contactId)) return contact->email;
    IContactListData* data = Data();
    CZELString address;
    if (!contactId || !data || data->GetItemAccount(contactId) != accountId ||
        !data->GetPropertyString(contactId, CZELString(PropAccountName), address) ||
        !CouldNameSender(address.GetBuffer(), size_t(address.GetLength()), Mrim::MaxAddressLength))
        return CZELString();
    return address;
}

MrimGroup* MrimContactList::FindGroupById(int groupId)
{
    for (MrimGroup& group : groups)
        if (groupId && group.clGroupId == groupId) return &group;
    return nullptr;
}

MrimGroup* MrimContactList::FindGroupByIndex(unsigned index)
{
    for (MrimGroup& group : groups)
        if (!(group.flags & Mrim::GroupRemoved) && group.index == index) return &group;
    return nullptr;
}

MrimGroup* MrimContactList::FindGroupByName(const CZELString& name)
{
    // Two groups may differ in letter case only: the one of the very name is the one meant, and a
    // name in other letters finds the first of them.
    for (MrimGroup& group : groups)
        if (!(group.flags & Mrim::GroupRemoved) && SameText(group.name, name)) return &group;
    std::wstring key = AddressKey(name);
    for (MrimGroup& group : groups)
        if (!(group.flags & Mrim::GroupRemoved) && AddressKey(group.name) == key) return &group;
    return nullptr;
}

std::vector<CZELString> MrimContactList::GroupNames() const
{
    std::vector<CZELString> names;
    for (const MrimGroup& group : groups)
        if (!(group.flags & Mrim::GroupRemoved)) names.push_back(group.name);
    return names;
}
