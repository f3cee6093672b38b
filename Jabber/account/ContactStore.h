// ContactStore: an account's own picture of the people it talks to. One ContactRecord per contact,
// keyed by (kind, bare JID ignoring letter case), each with the resources that announced presence.
// The roster creates and names records, presence fills their resources, messages read and mark
// them; the contact list only ever sees one status per contact.
//
// Lookups go through an index keyed by the kind and the bare JID (cut at its first "/") ignoring
// case, so a stanza costs one hash lookup, not a walk over the roster. The index is an open hash
// table of record pointers: a lookup reads one slot and the record (a long JID also its own block),
// and folds the asked JID as it hashes it, building no key. Its hash is seeded per store, so no
// peer can choose JIDs that all land in one run of slots. The store holds no JID whose bare part is
// longer than MaxJidUnits: such a JID is neither found nor added. Cut to its first MaxJidUnits
// instead, it would be taken for the JID of a contact that begins the same way. The record found
// last is kept with the bare JID spelled as it was asked for: one stanza asks for the same contact
// several times, and a repeat then costs a comparison. Records keep the order they were made in.
//
// Locking: one lock guards the records. The operations that change the set of records or a
// contact's resources take it themselves; Find, FindStatusRecord, At and the record fields are read
// without it by the account's queue thread, which is the only writer. A record stays valid until
// Remove or Clear destroys it.
#pragma once

#include "ZELCommon/OpenHashTable.h"
#include "ZELCommon/ZELCriticalSection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One connected resource of a contact, or a contact's bare-JID presence.
struct ResourceRecord {
    int status = 0;
    std::wstring resource;
    std::wstring statusText;
    // What identifies the client: its software-version answer and its capabilities announcement.
    std::wstring clientName;
    std::wstring clientVersion;
    std::wstring capsNode;
    std::wstring capsVersion;
    std::wstring capsExtensions;  // space-separated names
    // Milliseconds since boot of the first query (0 none, ~0 settled) and of the discovery query to
    // the resource itself (0 none, ~0 answered), the mask that query returned and a mask always added.
    uint64_t firstQueryTime = 0;
    uint64_t discoQueryTime = 0;
    uint64_t discoMask = 0;
    uint64_t extraMask = 0;
    signed char priority = 0;
    uint64_t features = 0;  // FeatureChatStates, FeatureReceipts
    bool conversation = false;
};

enum : uint64_t {
    FeatureChatStates = 0x800,
    FeatureReceipts = 0x40000000,
};

enum : uint16_t {
    ContactChatStates = 0x10,
};

// A resource's presence reads only the record's first two cache lines: in a roster of thousands
// neither is in the caches when the presence arrives. The first line alone finds the record: a
// short JID is compared there, without a wait for its own block.
struct alignas(64) ContactRecord {
    int kind = 0;
    // The length of jid's bare part (up to its first "/"): a lookup compares it before the JID.
    uint16_t bareUnits = 0;
    uint16_t flags = ContactChatStates;
    // The bare part's first units, when it has no more than JidHeadUnits: a lookup then compares
    // them here and never reaches jid's own block. Set by the store alone.
    enum { JidHeadUnits = 24 };
    wchar_t jidHead[JidHeadUnits] = {};
    int contactId = 0; // in the contact list, 0 while it has none
    int subscription = 0;  // 0 none, 1 to, 2 from, 3 both
    // The contact id whose "Subscription" property the account wrote (or read) as subscription: for
    // that contact the icons take subscription instead of asking the list. 0 when there is none.
    int subscriptionListedFor = 0;
    int lastWriter = -1;   // index in resources of the last one a message came from
    std::vector<ResourceRecord> resources;  // in order of first appearance
    // Presence from the bare JID; its status is also the contact's visible status.
    ResourceRecord bare;
    std::wstring jid;  // bare (see ContactStore::FindOrAdd); set by the store alone
    bool authPending = false;
    // A subscription request the anti-spam filter holds: pending once it reaches the user.
    bool authHeld = false;
    bool typing = false;  // as last told to the contact list
    bool hasComposingId = false;
    std::wstring name;
    std::wstring group;
    std::wstring composingId;
};

// The status that comes first in the order Free for Chat, Online, Evil, Depression, @ Home, @ Work,
// Do not Disturb, Occupied, Away, Lunch, Not Available, Invisible; when neither is in it, a if both
// are non-zero, else 0.
int RankStatus(int a, int b);

// The part of jid after its first "/", or empty with *has false when there is no "/".
std::wstring ResourcePart(const std::wstring& jid, bool* has = nullptr);

class ContactStore {
public:
    // A contact's resources are looked for one by one: a peer that announces ever new resources
    // would otherwise make each presence cost all it announced before. A status text is kept to
    // MaxStatusTextUnits: a peer's presence may carry megabytes of it, for each of its resources.
    // MaxJidUnits holds every bare JID XMPP allows (RFC 7622: localpart and domainpart of up to 1023
    // bytes each, and UTF-8 never takes fewer bytes than UTF-16 units). A resource is kept only as
    // long as XMPP allows: MaxResourceBytes of UTF-8.
    enum { MaxJidUnits = 2047, MaxResources = 64, MaxStatusTextUnits = 1024, MaxResourceBytes = 1023 };

    ContactStore();
    ~ContactStore() { Clear(); }
    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;

    // The record of (kind, jid), matched on the bare JID without regard to case; null when none.
    ContactRecord* Find(int kind, const std::wstring& jid) const;
    // The record, made when missing: a JID with "@" is cut to its bare form, one without "@" (a
    // gateway's) keeps its "/" part. Null only for a JID the store cannot hold (see above).
    ContactRecord* FindOrAdd(int kind, const std::wstring& jid);
    void Remove(int kind, const std::wstring& jid);
    void Clear();

    // Presence of fullJid: the bare record without a resource part, else the resource spelled
    // exactly so (made when missing, unless the contact has MaxResources already). 1 when a
    // resource was added; 0 otherwise, also for an unknown contact or an empty resource part. A
    // resource longer than MaxResourceBytes changes nothing.
    int SetResourceStatus(int kind, const std::wstring& fullJid, int status, const std::wstring& statusText,
                          signed char priority);
    // Removes the resource spelled exactly as fullJid's resource part; the last writer follows.
    void RemoveResource(int kind, const std::wstring& fullJid);
    // Empties every resource of contact.
    void ClearResources(ContactRecord* contact);
    // The status and status text of contact's bare record.
    void SetBareStatus(ContactRecord* contact, int status, const std::wstring& statusText);

    // The resource to address: the last writer when there are several, else the highest priority
    // (the first of equals); with one resource, that one. Empty when none.
    std::wstring BestResource(const std::wstring& jid) const;
    // The record holding the status of exactly this JID (kind 0): the bare record without "/", the
    // resource spelled so with one; null otherwise.
    ResourceRecord* FindStatusRecord(const std::wstring& jid) const;
    // jid, with "/" and the best resource appended when it has no "/" and there is one.
    std::wstring AddressFor(const std::wstring& jid) const;
    // The contact's visible status recomputed from its resources (the bare status when it has none
    // and jid names no resource) and stored; -1 for an unknown contact.
    int UpdateVisibleStatus(const std::wstring& jid);

    int Count() const { return int(records.size()); }
    // The record at index, null outside the array.
    ContactRecord* At(int index) const;
    // The index of the first record of kind at or after start (negative: 0); -1 when none.
    int NextOfKind(int kind, int start) const;

    CZELCriticalSection& Lock() const { return lock; }

private:
    // The index's hash of kind and the first bare units of jid, folded.
    uint64_t HashOf(int kind, const std::wstring& jid, size_t bare) const;
    ContactRecord* FindLocked(int kind, const std::wstring& jid) const;

    mutable CZELCriticalSection lock;
    std::vector<ContactRecord*> records;
    OpenHashTable<ContactRecord*> index;
    const uint64_t seed;
    // Under the lock: the last record found with its kind and bare JID as asked; null when none or
    // when a removal may have freed it.
    mutable ContactRecord* lastFound = nullptr;
    mutable int lastKind = 0;
    mutable std::wstring lastBareJid;
};
