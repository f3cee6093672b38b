// The requests that wait for the server: a change reaches the model and the contact list only when
// the server acknowledges it with status 0; a refusal leaves both as they were.
#include "Dax/MrimContactList.h"

#include "Zel/core/contactlist/ContactListData.h"

#include <algorithm>
#include <utility>

namespace {

// Seconds of quiet after which a contact no longer shows as typing.
const unsigned TypingTimeout = 10;

// How long a stopped typing watch may take to end before it is ended by force.
const unsigned WatchStopWaitMs = 5000;

// The requests an acknowledgement of sequence answers, taken out of their table.
template <typename Entry>
std::vector<Entry> TakeMatching(WaitingRequests<Entry>& pending, unsigned sequence)
{
    return pending.TakeAll([sequence](const Entry& e) { return e.sequence == sequence; });
}

} // namespace

void MrimContactList::AddPendingGroupAdd(unsigned sequence, const MrimGroup& group)
{
    pendingGroupAdds.Add(PendingGroupAdd{sequence, group});
}

void MrimContactList::AddPendingGroupDelete(unsigned sequence, int groupId)
{
    pendingGroupDeletes.Add(PendingGroupDelete{sequence, groupId});
}

void MrimContactList::AddPendingGroupRename(unsigned sequence, int groupId, const CZELString& name)
{
    pendingGroupRenames.Add(PendingGroupRename{sequence, groupId, name});
}

void MrimContactList::AddPendingContactOp(unsigned sequence, ContactOp kind, const MrimContact& changed)
{
    pendingContactOps.Add(PendingContactOp{sequence, kind, changed});
}

void MrimContactList::DropPending()
{
    // Unanswered, none of them changed anything: dropped, they leave the model as the server has it.
    pendingGroupAdds.Clear();
    pendingGroupDeletes.Clear();
    pendingGroupRenames.Clear();
    pendingContactOps.Clear();
}

bool MrimContactList::AddWaits(const CZELString& email) const
{
    const std::wstring key = AddressKey(email);
    return pendingContactOps.Any(
        [&](const PendingContactOp& e) { return e.kind == OpAdd && AddressKey(e.contact.email) == key; });
}

size_t MrimContactList::PendingCount() const
{
    return pendingGroupAdds.Size() + pendingGroupDeletes.Size() + pendingGroupRenames.Size() + pendingContactOps.Size();
}

bool MrimContactList::OnAddAck(unsigned sequence, unsigned status, unsigned id)
{
    const size_t before = PendingCount();
    for (PendingGroupAdd& entry : TakeMatching(pendingGroupAdds, sequence)) {
        if (status != 0) continue;
        // A list the server sent since it added the group holds it already, at the place it gave.
        const MrimGroup* listed = FindGroupByIndex(id);
        if (listed && listed->clGroupId && AddressKey(listed->name) == AddressKey(entry.group.name)) continue;
        MrimGroup group = entry.group;
        group.flags |= Mrim::GroupUtf16Name;
        group.index = id;
        group.clGroupId = AddGroupToList(group.name);
        groups.push_back(group);
    }
    for (PendingContactOp& entry : TakeMatching(pendingContactOps, sequence)) {
        if (status != 0 || entry.kind != OpAdd) continue;
        // A list the server sent since it added the contact holds him already: one contact an address.
        const MrimContact* listed = FindByEmail(entry.contact.email);
        if (listed && listed->clContactId) continue;
        MrimContact contact = entry.contact;
        contact.serverId = id;
        contact.serverFlags |= Mrim::ServerNotAuthorised;
        contacts.push_back(contact);
        Reindex();
        MrimGroup* group = FindGroupByIndex(contact.group);
        // A stranger's request the user has not answered yet is now this contact's.
        if (group && StrangerAsked(contact.email)) contacts.back().authAsked = true;
        // Mirrored after it joined the model, so its icons are built from its own record.
        int clId = group ? AdoptStranger(contact, group->clGroupId) : 0;
        if (!clId && group) clId = AddContactToList(group->clGroupId, contact.email, contact.nickname, true);
        contacts.back().clContactId = clId;
        Reindex();
        AdmitWaitingStranger(contacts.back());
        if (clId) NotifyStatus(clId);
    }
    return PendingCount() != before;
}

bool MrimContactList::OnModifyAck(unsigned sequence, unsigned status)
{
    const size_t before = PendingCount();
    IContactListData* data = Data();
    for (PendingGroupDelete& entry : TakeMatching(pendingGroupDeletes, sequence)) {
        if (status != 0) continue;
        groups.erase(std::remove_if(groups.begin(), groups.end(),
                                    [&](const MrimGroup& g) { return g.clGroupId == entry.groupId; }),
                     groups.end());
        RenumberGroups();
        if (data) data->RemoveGroup(entry.groupId);
    }
    for (PendingGroupRename& entry : TakeMatching(pendingGroupRenames, sequence)) {
        if (status != 0) continue;
        MrimGroup* group = FindGroupById(entry.groupId);
        if (group) group->name = entry.name;
        if (!data) continue;
        data->SetPropertyString(entry.groupId, CZELString(L"Account name"), entry.name);
        data->SetPropertyString(entry.groupId, CZELString(L"CL Alias"), entry.name);
        data->NotifyGroupChanged(entry.groupId);
    }
    for (PendingContactOp& entry : TakeMatching(pendingContactOps, sequence)) {
        if (status == 0 && entry.kind != OpAdd) ApplyContactOp(entry.contact, entry.kind);
    }
    return PendingCount() != before;
}

void MrimContactList::ApplyContactOp(const MrimContact& changed, ContactOp kind)
{
    MrimContact* contact = FindByContactId(changed.clContactId);
    if (!contact) return;
    // The copy was taken when the request went: only what it changes is taken from it, so a status
    // or an authorisation that came since stays.
    const unsigned listFlags = Mrim::ContactVisibleList | Mrim::ContactInvisibleList | Mrim::ContactIgnoreList;
    switch (kind) {
    case OpRename: contact->nickname = changed.nickname; break;
    case OpMove: contact->group = changed.group; break;
    case OpListFlags: contact->flags = (contact->flags & ~listFlags) | (changed.flags & listFlags); break;
    default: break;
    }
    IContactListData* data = Data();
    const int id = changed.clContactId;
    switch (kind) {
    case OpRename:
        if (!data) break;
        data->SetPropertyString(id, CZELString(L"CL Alias"), changed.nickname);
        data->NotifyContactChanged(id);
        break;
    case OpMove: {
        MrimGroup* group = FindGroupByIndex(changed.group);
        if (data && group && group->clGroupId) data->MoveContact(id, group->clGroupId);
        break;
    }
    case OpDelete:
        if (data) data->RemoveContact(id);
        // By the list's id: the server's number follows a place in its list, and a list sent again
        // since the request may have given this one to another contact.
        contacts.erase(std::remove_if(contacts.begin(), contacts.end(),
                                      [&](const MrimContact& c) { return c.clContactId == id; }),
                       contacts.end());
        Reindex();
        break;
    case OpListFlags: {
        if (!data) break;
        char visible = (changed.flags & Mrim::ContactVisibleList) ? 1 : 0;
        char invisible = (changed.flags & Mrim::ContactInvisibleList) ? 1 : 0;
        char ignore = (changed.flags & Mrim::ContactIgnoreList) ? 1 : 0;
        data->SetPropertyByte(id, CZELString(L"In visible list"), &visible);
        data->SetPropertyByte(id, CZELString(L"In invisible list"), &invisible);
        data->SetPropertyByte(id, CZELString(L"In ignore list"), &ignore);
        NotifyStatus(id);
        break;
    }
    default: break;
    }
}

void MrimContactList::OnTypingNotice(const CZELString& email)
{
    // Only a contact of the list has a typing display to keep: anyone may send a notice, under ever
    // new addresses of any length, and one from outside the list is kept nowhere.
    MrimContact* contact = FindByEmail(email);
    const int contactId = contact ? contact->clContactId : 0;
    if (!contactId) return;
    // A client repeats its notice while the contact types: only the first of a run is news to the list.
    bool begun = false;
    {
        CZELLock hold(typingLock);
        Typing& entry = typing[AddressKey(email)];
        begun = entry.contactId != contactId;
        entry = {CZELTime().GetUnixTime(), contactId};
        if (!typingThread) {
            typingStop = new CZELEvent();
            typingThread = new CZELThread(CZELString(), &MrimContactList::TypingWatch, this);
            typingThread->Resume();
        }
    }
    IContactListData* data = Data();
    if (begun && data) data->PostTypingNotify(contactId, 0);
}

void MrimContactList::OnTypingStopped(const CZELString& email)
{
    bool shown = false, last = false;
    {
        CZELLock hold(typingLock);
        shown = typing.erase(AddressKey(email)) != 0;
        last = typing.empty();
    }
    if (last) StopTypingWatch();
    // Not shown typing (no notice came, or ten quiet seconds ended it): there is nothing to end.
    if (!shown) return;
    MrimContact* contact = FindByEmail(email);
    IContactListData* data = Data();
    if (data && contact && contact->clContactId) data->PostTypingNotify(contact->clContactId, 1);
}

void MrimContactList::StopTypingWatch()
{
    CZELThread* thread = nullptr;
    CZELEvent* stop = nullptr;
    {
        CZELLock hold(typingLock);
        std::swap(thread, typingThread);
        std::swap(stop, typingStop);
    }
    // The watch takes the lock on each tick, so it is waited for with the lock left. Signalled, it
    // ends at once; ending it by force could leave that lock taken, so that is kept for a watch that
    // hangs past a long wait.
    if (!thread) return;
    stop->Set();
    if (!thread->WaitTermination(WatchStopWaitMs)) thread->Terminate(1);
    delete thread;
    delete stop;
}

unsigned long MrimContactList::TypingWatch(void* self)
{
    MrimContactList* list = static_cast<MrimContactList*>(self);
    CZELEvent* stop = nullptr;
    {
        CZELLock hold(list->typingLock);
        stop = list->typingStop;
    }
    while (stop && !stop->Wait(1000)) {
        std::vector<int> ended;
        {
            CZELLock hold(list->typingLock);
            const unsigned now = CZELTime().GetUnixTime();
            for (auto it = list->typing.begin(); it != list->typing.end();) {
                if (it->second.lastNotice + TypingTimeout < now) {
                    if (it->second.contactId) ended.push_back(it->second.contactId);
                    it = list->typing.erase(it);
                } else {
                    ++it;
                }
            }
        }
        IContactListData* data = list->Data();
        for (int id : ended)
            if (data) data->PostTypingNotify(id, 1);
    }
    return 0;
}
