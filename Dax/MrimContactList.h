// MrimContactList: an account's copy of its server-side contact list (groups and contacts as the
// server numbers them), mirrored into the contact-list data; the requests to change it that wait
// for the server's acknowledgement; and the typing tracker. Everything but the typing tracker is
// touched on the account's queue thread only. Contacts are indexed by address and by contact-list
// id, so the status flood after login costs one look-up a packet.
#pragma once

#include "Dax/proto/ContactListPacket.h"
#include "Zel/core/bus/Payloads.h"
#include "Zel/core/plugin/WaitingRequests.h"
#include "ZELCommon/ZELCriticalSection.h"
#include "ZELCommon/ZELEvent.h"
#include "ZELCommon/ZELThread.h"

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Services {
class CServicesManager;
}
class IContactListData;

using Mrim::MrimContact;
using Mrim::MrimGroup;

class MrimContactList {
public:
    MrimContactList(Services::CServicesManager* services, unsigned accountId);
    ~MrimContactList();

    MrimContactList(const MrimContactList&) = delete;
    MrimContactList& operator=(const MrimContactList&) = delete;

    // Replaces the model from a contact-list packet: ListParsed, or why nothing changed.
    int ParseContactList(const unsigned char* body, size_t length);
    // Mirrors the model into the contact-list data in one batch.
    void ApplyContactList();
    // 0x100F.
    void OnUserStatus(const unsigned char* body, size_t length);
    // Every mirrored contact that shows a status shows Offline.
    void SetAllContactsOffline();

    // Status and mark images of a contact-list contact. The status icon's images go to kinds, the
    // marks to images.
    void BuildContactIcons(int contactId, StatusInfo& out);
    void NotifyStatus(int contactId);

    int AddGroupToList(const CZELString& name);
    int AddContactToList(int groupId, const CZELString& email, const CZELString& nickname, bool authWanted);
    // A stranger the anti-spam filter let through: a contact at the list's top level that the
    // server's list does not hold, kept until that list comes again.
    int AddStrangerToList(const CZELString& email);
    // A contact of an address the server's list does not hold that the program put at the list's
    // top level itself (a search row's "Send message"): kept as one let through is, and the waiting
    // stranger of his address, if any, is let in there.
    void TakeInAddedStranger(int contactId);
    // Takes the user's own delete of such a contact: true when contactId was one.
    bool RemoveStranger(int contactId);
    // A request for authorisation from an address the server's list does not hold, shown to the user
    // at a contact of this list, waits for his answer as a listed contact's does: kept only while
    // that contact is (it goes with the list sent again, or joins the contact the list now holds).
    void MarkStrangerAsked(const CZELString& email);
    bool StrangerAsked(const CZELString& email) const;
    // Forgets the mark; true when there was one.
    bool TakeStrangerAsked(const CZELString& email);
    // A stranger the anti-spam filter keeps out, and the temporary contact that stands for him. Once
    // the list holds a contact of his address (the user added him), that temporary contact goes: the
    // filter hands what it kept back of his to the new contact, and a request for authorisation it
    // held (marked HeldAuthRequestMark on the temporary contact) waits for the user's answer there.
    void NoteWaitingStranger(const CZELString& email, int tempContactId);
    // Forgets his temporary contact (he got through); it, or 0.
    int TakeWaitingStranger(const CZELString& email);
    static const wchar_t HeldAuthRequestMark[];
    // Numbers the groups that are not removed in their top flag byte; their count.
    unsigned RenumberGroups();

    MrimContact* FindByEmail(const CZELString& email);
    MrimContact* FindByContactId(int contactId);
    // The address messages to a contact of this account go to: its entry's, or for one the server's
    // list does not hold (a stranger who wrote), the address it was made for; empty when none.
    CZELString AddressOf(int contactId);
    MrimGroup* FindGroupById(int groupId);
    MrimGroup* FindGroupByIndex(unsigned index);
    // The group of exactly that name, else the first of it in other letter case.
    MrimGroup* FindGroupByName(const CZELString& name);
    std::vector<CZELString> GroupNames() const;
    const std::vector<MrimContact>& Contacts() const { return contacts; }
    const std::vector<MrimGroup>& Groups() const { return groups; }

    // Requests waiting for the server's acknowledgement, by sequence. They belong to the connection
    // that sent them: its end drops them all, and each table keeps no more than MaxPendingRequests,
    // a new request taking the oldest's place.
    enum ContactOp { OpAdd = 0, OpRename = 1, OpDelete = 2, OpMove = 3, OpListFlags = 4 };
    enum : size_t { MaxPendingRequests = 1000 };
    void AddPendingGroupAdd(unsigned sequence, const MrimGroup& group);
    void AddPendingGroupDelete(unsigned sequence, int groupId);
    void AddPendingGroupRename(unsigned sequence, int groupId, const CZELString& name);
    void AddPendingContactOp(unsigned sequence, ContactOp kind, const MrimContact& changed);
    // 0x101A and 0x101C: applies every request of sequence when status is 0 and forgets them; false
    // when no request waited for that sequence.
    bool OnAddAck(unsigned sequence, unsigned status, unsigned id);
    bool OnModifyAck(unsigned sequence, unsigned status);
    void DropPending();
    // Whether the user's add of that address waits for the server's acknowledgement.
    bool AddWaits(const CZELString& email) const;
    size_t PendingCount() const;

    // Typing: a notice (re)starts the contact's typing display, a message or ten quiet seconds end it;
    // a notice from anyone outside the list is dropped.
    void OnTypingNotice(const CZELString& email);
    void OnTypingStopped(const CZELString& email);

private:
    IContactListData* Data() const;
    void Reindex();
    void ApplyContactOp(const MrimContact& changed, ContactOp kind);
    // The let-through stranger of that address moved into groupId as the server added him; 0 when
    // there is none.
    int AdoptStranger(const MrimContact& added, int groupId);
    // After contact got its list contact: the waiting stranger of his address is let in there.
    void AdmitWaitingStranger(MrimContact& contact);
    void WriteMarks(IContactListData* data, const MrimContact& contact, bool& changed);
    void StopTypingWatch();
    static unsigned long TypingWatch(void* self);

    Services::CServicesManager* const services;
    const unsigned accountId;
    std::vector<MrimGroup> groups;
    std::vector<MrimContact> contacts;
    std::unordered_map<std::wstring, size_t> byEmail;  // lower-case address -> position
    std::unordered_map<int, size_t> byContactId;
    std::unordered_map<std::wstring, int> strangers;  // lower-case address -> list contact
    std::unordered_set<std::wstring> strangersAsked;  // lower-case address
    // Lower-case address -> temporary contact; no more than the list's temporary contacts.
    std::unordered_map<std::wstring, int> waitingStrangers;

    struct PendingGroupAdd {
        unsigned sequence;
        MrimGroup group;
    };
    struct PendingGroupDelete {
        unsigned sequence;
        int groupId;
    };
    struct PendingGroupRename {
        unsigned sequence;
        int groupId;
        CZELString name;
    };
    struct PendingContactOp {
        unsigned sequence;
        ContactOp kind;
        MrimContact contact;
    };
    WaitingRequests<PendingGroupAdd> pendingGroupAdds{MaxPendingRequests};
    WaitingRequests<PendingGroupDelete> pendingGroupDeletes{MaxPendingRequests};
    WaitingRequests<PendingGroupRename> pendingGroupRenames{MaxPendingRequests};
    WaitingRequests<PendingContactOp> pendingContactOps{MaxPendingRequests};

    struct Typing {
        unsigned lastNotice;  // unix seconds
        int contactId;
    };
    CZELCriticalSection typingLock;
    std::map<std::wstring, Typing> typing;  // lower-case address
    CZELThread* typingThread = nullptr;
    CZELEvent* typingStop = nullptr;
};

// The lower-case form an address is indexed by.
std::wstring AddressKey(const CZELString& email);
// Equal unit for unit (CZELString's own comparison ignores letter case).
bool SameText(const CZELString& a, const CZELString& b);
