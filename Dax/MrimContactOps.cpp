// Changes to the server's list: each request is sent from a copy of the record it changes and
// waits, by its sequence, for the server's acknowledgement; only an accepted change reaches the
// model and the contact list. Requests made while not online are refused.
#include "Dax/MrimAccount.h"

#include "Dax/DaxShared.h"
#include "Dax/proto/BuiltinTexts.h"
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/MrimReplies.h"

namespace {

// The server's refusals, by status.
const wchar_t* const AckErrors[] = {
    nullptr,
    L"Protocol error",
    L"Internal server error",
    L"Contact not exist",
    L"Incorrect contact name",
    L"Contact already exist",
    L"Groups limit (max 20)",
};

} // namespace

// Needs both a status of at least 2 and a connection object. The methods below test it before they
// take a sequence, so a refused request uses up no number and leaves no pending entry behind.
bool MrimAccount::CanChangeList() const
{
    return status >= 2 && connection != nullptr;
}

// Returns 0 whether the request went out or was refused, so the result tells the caller nothing;
// the same holds for the other int methods here.
int MrimAccount::AddGroup(CZELString name)
{
    if (!CanChangeList() || name.IsEmpty()) return 0;
    // This record has no index and no list id yet. OnAddAck fills in both: the index from the id
    // in the acknowledgement, the list id from the group it then creates.
    MrimGroup group;
    group.flags = Mrim::GroupFlag;
    group.name = name;
    const unsigned sequence = NextSequence();
    SendPacket(Mrim::CmdAddContact, Mrim::AddGroupBody(contactList.RenumberGroups(), name), sequence);
    // The entry must carry the very sequence the packet went out with, since OnAddAck finds it by
    // that number alone.
    contactList.AddPendingGroupAdd(sequence, group);
    return 0;
}

int MrimAccount::RenameGroup(int groupId, CZELString name)
{
    MrimGroup* group = contactList.FindGroupById(groupId);
    if (!CanChangeList() || !group || name.IsEmpty()) return 0;
    const unsigned sequence = NextSequence();
    // The group's present index and flags go along with the new name. The model's own name is left
    // alone here, so a refusal has nothing to undo.
    SendPacket(Mrim::CmdModifyContact, Mrim::ModifyGroupBody(group->index, group->flags, name), sequence);
    contactList.AddPendingGroupRename(sequence, groupId, name);
    return 0;
}

int MrimAccount::DeleteGroup(int groupId)
{
    MrimGroup* group = contactList.FindGroupById(groupId);
    if (!CanChangeList() || !group) return 0;
    const unsigned sequence = NextSequence();
    // A removal is a modify request with GroupRemoved added to the flags, so OnModifyAck answers
    // it. The flag is set in the message only, never in the model's group.
    SendPacket(Mrim::CmdModifyContact,
               Mrim::ModifyGroupBody(group->index, group->flags | Mrim::GroupRemoved, group->name), sequence);
    contactList.AddPendingGroupDelete(sequence, groupId);
    return 0;
}

namespace {

// Sends the whole record, not just the field that changed. Callers must therefore pass a full copy
// of the contact with their one change made in it.
Mrim::Bytes ContactBody(const MrimContact& c)
{
    return Mrim::ModifyContactBody(c.serverId, c.flags, c.group, c.email, c.nickname, c.phone);
}

} // namespace

int MrimAccount::RenameContact(int contactId, CZELString name)
{
    MrimContact* contact = contactList.FindByContactId(contactId);
    if (!CanChangeList() || !contact || name.IsEmpty()) return 0;
    MrimContact changed = *contact;
    changed.nickname = name;
    const unsigned sequence = NextSequence();
    SendPacket(Mrim::CmdModifyContact, ContactBody(changed), sequence);
    contactList.AddPendingContactOp(sequence, MrimContactList::OpRename, changed);
    return 0;
}

int MrimAccount::MoveContact(int contactId, int groupId)
{
    MrimContact* contact = contactList.FindByContactId(contactId);
    MrimGroup* group = contactList.FindGroupById(groupId);
    if (!CanChangeList() || !contact || !group) return 0;
    MrimContact changed = *contact;
    // A contact stores its group's index, not the list's group id. For a group with list id 57 and
    // index 3, 3 is stored; ApplyContactOp later finds the group by index 3 and moves the contact
    // to 57.
    changed.group = group->index;
    const unsigned sequence = NextSequence();
    SendPacket(Mrim::CmdModifyContact, ContactBody(changed), sequence);
    contactList.AddPendingContactOp(sequence, MrimContactList::OpMove, changed);
    return 0;
}

int MrimAccount::OnContactAdded(int contactId)
{
    contactList.TakeInAddedStranger(contactId);
    return 0;
}

int MrimAccount::DeleteContact(int contactId)
{
    MrimContact* contact = contactList.FindByContactId(contactId);
    // A stranger let through is the list's alone: he goes at once, online or not.
    if (!contact && contactList.RemoveStranger(contactId)) return 0;
    if (!CanChangeList() || !contact) return 0;
    MrimContact changed = *contact;
    // The mark lives only in the copy that is sent. On acceptance ApplyContactOp removes the
    // contact by its list id and does not look at the flags.
    changed.flags |= Mrim::ContactRemoved;
    const unsigned sequence = NextSequence();
    SendPacket(Mrim::CmdModifyContact, ContactBody(changed), sequence);
    contactList.AddPendingContactOp(sequence, MrimContactList::OpDelete, changed);
    return 0;
}

void MrimAccount::SetListFlag(int contactId, bool on, unsigned flag)
{
    MrimContact* contact = contactList.FindByContactId(contactId);
    if (!CanChangeList() || !contact) return;
    MrimContact changed = *contact;
    // Changes the given bit and keeps the others: flags 5 with bit 8 switched on become 13, and
    // with bit 4 switched off become 1. ApplyContactOp later takes only the three list flags from
    // this copy.
    changed.flags = on ? (changed.flags | flag) : (changed.flags & ~flag);
    const unsigned sequence = NextSequence();
    SendPacket(Mrim::CmdModifyContact, ContactBody(changed), sequence);
    contactList.AddPendingContactOp(sequence, MrimContactList::OpListFlags, changed);
}

void MrimAccount::RequestAddContact(int groupId, const CZELString& email, const CZELString& nickname)
{
    MrimGroup* group = contactList.FindGroupById(groupId);
    if (!CanChangeList() || !group || email.IsEmpty()) return;
    MrimContact contact;
    contact.group = group->index;
    contact.email = email;
    // The fallback name goes into the pending record only, so the contact has a name to show once
    // accepted; the request itself carries the nickname as given.
    contact.nickname = nickname.IsEmpty() ? Mrim::LocalPart(email) : nickname;
    const unsigned sequence = NextSequence();
    SendPacket(Mrim::CmdAddContact,
               Mrim::AddContactBody(group->index, email, nickname, DaxShared::Text(Mrim::TextPleaseAuthorize)),
               sequence);
    contactList.AddPendingContactOp(sequence, MrimContactList::OpAdd, contact);
}

void MrimAccount::OnContactAck(const Mrim::Packet& packet)
{
    Mrim::ContactAck ack;
    if (!Mrim::ParseContactAck(packet.body, packet.length, ack)) return;
    // True when the acknowledgement took at least one entry out of the pending tables. Entries are
    // taken out whatever the status, so a refused request counts as answered too.
    const bool answered = packet.header.command == Mrim::CmdAddContactAck
                              ? contactList.OnAddAck(packet.header.sequence, ack.status, ack.id)
                              : contactList.OnModifyAck(packet.header.sequence, ack.status);
    // A refusal of nothing this connection asked tells the user nothing.
    if (!answered) return;
    // Comes after OnAddAck, so a contact just accepted is already in the model when the grants are
    // applied.
    if (packet.header.command == Mrim::CmdAddContactAck && !grantsBeforeAdd.empty()) ApplyGrantsBeforeAdd();
    // Status 0 is success and has no text. The table has seven entries, so 1 to 6 give a warning
    // (5 gives "Contact already exist") and 7 or more pass in silence.
    if (ack.status > 0 && ack.status < sizeof AckErrors / sizeof AckErrors[0]) PostWarning(CZELString(AckErrors[ack.status]));
}
