/*
 * Owns the contact records of an account and the presence of each one's resources. A record is
 * reachable by position through records, by kind and bare JID through the hash index, and through
 * a memo of the last one found; adding and removing must keep all three in step. Bare JIDs match
 * ignoring case, resources match exactly. Methods work under the lock, but the record pointers
 * they return outlive it and hold only until Remove or Clear deletes the record.
 */
#include "Jabber/account/ContactStore.h"

#include "Jabber/xml/Jid.h"
#include "ZELCommon/TextCut.h"
#include "ZELCommon/ZELString.h"

#include <cstddef>
#include <cwchar>
#include <windows.h>

// What a presence reads of a record lies in its first two cache lines, and what finds it in the first.
static_assert(offsetof(ContactRecord, subscription) + sizeof(ContactRecord::subscription) <= 64,
              "the lookup's fields leave the first line");
static_assert(offsetof(ContactRecord, bare) + offsetof(ResourceRecord, status) + sizeof(ResourceRecord::status) <= 128 &&
                  offsetof(ContactRecord, resources) + sizeof(ContactRecord::resources) <= 128,
              "a presence's fields leave the second line");

namespace {

// The place in this list is the rank, and the earliest wins: 5 beats every other status, 3 loses
// to all the listed ones.
const int RankOrder[] = {5, 2, 6, 7, 8, 9, 14, 13, 11, 10, 12, 3};

int RankOf(int status)
{
    for (int i = 0; i < int(sizeof RankOrder / sizeof RankOrder[0]); ++i)
        if (RankOrder[i] == status) return i;
    return -1;
}

// At most MaxStatusTextUnits of a peer's status text, never half of an emoji.
std::wstring KeptStatusText(const std::wstring& text)
{
    return text.substr(0, KeptUnits(text.data(), text.size(), ContactStore::MaxStatusTextUnits));
}

}  // namespace

// A ranked status beats an unranked one whatever the numbers: (2, 5) gives 5 and (0, 3) gives 3.
// Of two unranked ones the first is returned, unless either is 0, which gives 0.
int RankStatus(int a, int b)
{
    const int ra = RankOf(a), rb = RankOf(b);
    if (ra < 0 && rb < 0) return a != 0 && b != 0 ? a : 0;
    if (ra < 0) return b;
    if (rb < 0) return a;
    return ra <= rb ? a : b;
}

// The first slash divides, so "u@h/a/b" has the resource "a/b". The flag has tells "u@h/" from
// "u@h", as both return an empty string.
std::wstring ResourcePart(const std::wstring& jid, bool* has)
{
    const size_t slash = jid.find(L'/');
    if (has) *has = slash != std::wstring::npos;
    return slash == std::wstring::npos ? std::wstring() : jid.substr(slash + 1);
}

// The length of jid's bare part as the index sees it: up to its first "/".
static size_t BareLength(const std::wstring& jid)
{
    const size_t length = jid.find(L'/');
    return length == std::wstring::npos ? jid.size() : length;
}

ContactStore::ContactStore() : seed(OwnerSeed(this, GetTickCount64()))
{
}

// Case is folded before hashing, since JIDs that SameContact calls equal must land on the same
// hash.
uint64_t ContactStore::HashOf(int kind, const std::wstring& jid, size_t bare) const
{
    // FNV-1a over the kind and the folded units, from a seed of the store's own, mixed at the end.
    uint64_t hash = seed ^ uint64_t(unsigned(kind));
    wchar_t folded[64];
    // Folding in pieces of 64 units needs no allocation: a bare part of 150 units goes through as
    // 64, 64 and 22.
    for (size_t start = 0; start < bare; start += 64) {
        const size_t count = bare - start < 64 ? bare - start : 64;
        CZELString::FoldInto(jid.data() + start, int(count), folded);
        hash = HashUnits(hash, folded, count);
    }
    return MixHash(hash);
}

// A record's JID matches (kind, the first bare units of jid) when its own bare part is the same
// ignoring case.
static bool SameContact(const ContactRecord* record, int kind, const std::wstring& jid, size_t bare)
{
    if (record->kind != kind || record->bareUnits != bare) return false;
    // Short JIDs are compared from the copy inside the record, sparing a visit to the string's
    // heap block. FindOrAdd fills jidHead under this same condition, so the two tests must agree.
    const wchar_t* units = bare <= ContactRecord::JidHeadUnits ? record->jidHead : record->jid.data();
    return CZELString::CompareIgnoringCase(units, int(bare), jid.data(), int(bare)) == 0;
}

// The caller holds the lock. That matters even for this const method, because a hit rewrites the
// memo.
ContactRecord* ContactStore::FindLocked(int kind, const std::wstring& jid) const
{
    const size_t bare = BareLength(jid);
    if (bare > MaxJidUnits) return nullptr;
    // The memo compares exactly, which is cheaper than folding and hashing; the same JID in other
    // letter case just takes the longer way through the index. Misses are not remembered, so a
    // contact added later is found at once.
    if (lastFound && lastKind == kind && lastBareJid.size() == bare && jid.compare(0, bare, lastBareJid) == 0)
        return lastFound;
    ContactRecord* const* found = index.Find(
        HashOf(kind, jid, bare), [&](ContactRecord* record) { return SameContact(record, kind, jid, bare); });
    if (!found) return nullptr;
    lastFound = *found;
    lastKind = kind;
    lastBareJid.assign(jid, 0, bare);
    return lastFound;
}

ContactRecord* ContactStore::Find(int kind, const std::wstring& jid) const
{
    CZELLock hold(lock);
    return FindLocked(kind, jid);
}

// Returns the record already there or a new one, and null only for a bare part over MaxJidUnits.
// That check also keeps the narrowing to uint16_t below from losing anything.
ContactRecord* ContactStore::FindOrAdd(int kind, const std::wstring& jid)
{
    CZELLock hold(lock);
    if (BareLength(jid) > MaxJidUnits) return nullptr;
    if (ContactRecord* found = FindLocked(kind, jid)) return found;
    std::unique_ptr<ContactRecord> record(new ContactRecord);
    record->kind = kind;
    record->jid = jid;
    const size_t at = jid.find(L'@');
    // "user@host/Home" is stored as "user@host". A JID without "@" keeps what follows its slash,
    // though it is still hashed and compared by the part before it.
    if (at != std::wstring::npos) {
        const size_t slash = jid.find(L'/', at);
        if (slash != std::wstring::npos) record->jid.resize(slash);
    }
    const size_t bare = BareLength(record->jid);
    record->bareUnits = uint16_t(bare);  // at most MaxJidUnits
    if (bare <= ContactRecord::JidHeadUnits) std::wmemcpy(record->jidHead, record->jid.data(), bare);
    records.push_back(record.get());
    try {
        // If the index cannot take the record, the list entry is withdrawn and the unique_ptr
        // frees the record, so a throw leaves the store as it was. Ownership passes to the store
        // only at release.
        index.Add(HashOf(kind, record->jid, bare), record.get());
    } catch (...) {
        records.pop_back();
        throw;
    }
    return record.release();
}

void ContactStore::Remove(int kind, const std::wstring& jid)
{
    CZELLock hold(lock);
    const size_t bare = BareLength(jid);
    if (bare > MaxJidUnits) return;
    ContactRecord* record = nullptr;
    // The match hands out the record as a side effect, because the index holds only pointers. The
    // record must still be alive here, since SameContact reads it, so deletion comes last.
    index.Remove(HashOf(kind, jid, bare), [&](ContactRecord* candidate) {
        if (!SameContact(candidate, kind, jid, bare)) return false;
        record = candidate;
        return true;
    });
    if (!record) return;
    // Otherwise the next lookup of the same JID would return the deleted record from the memo.
    if (lastFound == record) lastFound = nullptr;
    for (auto at = records.begin(); at != records.end(); ++at) {
        if (*at != record) continue;
        // Later records move down one place, so positions from At or NextOfKind do not survive a
        // removal.
        records.erase(at);
        break;
    }
    delete record;
}

void ContactStore::Clear()
{
    CZELLock hold(lock);
    for (ContactRecord* record : records) delete record;
    records.clear();
    index.Clear();
    // The memo does not own its record and would point to freed memory after the loop above.
    lastFound = nullptr;
}

// Returns 1 only when a resource was added; updates, unknown contacts and refused resources all
// give 0. Without a resource in the JID, the status goes to the bare record and priority is not
// used.
int ContactStore::SetResourceStatus(int kind, const std::wstring& fullJid, int status, const std::wstring& statusText,
                                    signed char priority)
{
    CZELLock hold(lock);
    ContactRecord* contact = FindLocked(kind, fullJid);
    if (!contact) return 0;
    bool hasResource = false;
    const std::wstring resource = ResourcePart(fullJid, &hasResource);
    if (!hasResource) {
        contact->bare.status = status;
        contact->bare.statusText = KeptStatusText(statusText);
        return 0;
    }
    // Longer than XMPP allows, a peer's resource is not kept: MaxResources of them would make one
    // contact hold megabytes, and cut one could be another of his.
    if (resource.empty() || !ResourceFits(fullJid)) return 0;
    for (ResourceRecord& existing : contact->resources) {
        if (existing.resource != resource) continue;
        existing.status = status;
        existing.statusText = KeptStatusText(statusText);
        existing.priority = priority;
        return 0;
    }
    // A peer chooses his own resource names, so their number is capped; those already held are
    // still updated by the loop above.
    if (contact->resources.size() >= size_t(MaxResources)) return 0;
    // Room for two from the first: a second client beside the first is common, and growing then
    // would move the first one's strings to a new block, in a heap that holds the whole roster.
    if (contact->resources.empty()) contact->resources.reserve(2);
    ResourceRecord added;
    added.status = status;
    added.resource = resource;
    added.statusText = KeptStatusText(statusText);
    added.priority = priority;
    contact->resources.push_back(std::move(added));
    return 1;
}

void ContactStore::RemoveResource(int kind, const std::wstring& fullJid)
{
    CZELLock hold(lock);
    ContactRecord* contact = FindLocked(kind, fullJid);
    const std::wstring resource = ResourcePart(fullJid);
    if (!contact || resource.empty()) return;
    // Resources are case-sensitive: "Home" and "home" are two clients, and each leaves on its own.
    for (size_t i = 0; i < contact->resources.size(); ++i) {
        if (contact->resources[i].resource != resource) continue;
        // lastWriter is an index into resources and must follow the erase: with lastWriter 2,
        // removing index 0 makes it 1, and removing index 2 makes it -1, no writer.
        if (contact->lastWriter == int(i))
            contact->lastWriter = -1;
        else if (contact->lastWriter > int(i))
            --contact->lastWriter;
        contact->resources.erase(contact->resources.begin() + long(i));
        return;
    }
}

void ContactStore::ClearResources(ContactRecord* contact)
{
    CZELLock hold(lock);
    if (!contact) return;
    contact->resources.clear();
    // The index would otherwise refer to whichever resource next took that place.
    contact->lastWriter = -1;
}

void ContactStore::SetBareStatus(ContactRecord* contact, int status, const std::wstring& statusText)
{
    CZELLock hold(lock);
    if (!contact) return;
    contact->bare.status = status;
    contact->bare.statusText = KeptStatusText(statusText);
}

// With several resources, the one lastWriter points to wins, otherwise the highest priority, the
// earlier on a tie: priorities 5, 10, 10 choose index 1. An empty result means that the contact is
// unknown or has no resources.
std::wstring ContactStore::BestResource(const std::wstring& jid) const
{
    CZELLock hold(lock);
    const ContactRecord* contact = FindLocked(0, jid);
    if (!contact || contact->resources.empty()) return std::wstring();
    const std::vector<ResourceRecord>& resources = contact->resources;
    if (resources.size() > 1) {
        int chosen = -1;
        if (contact->lastWriter >= 0 && contact->lastWriter < int(resources.size())) {
            chosen = contact->lastWriter;
        } else {
            // Below the lowest signed char, -128, so even a resource with negative priority can be
            // chosen.
            int best = -200;
            for (size_t i = 0; i < resources.size(); ++i) {
                if (resources[i].priority <= best) continue;
                best = resources[i].priority;
                chosen = int(i);
            }
        }
        if (chosen >= 0 && !resources[size_t(chosen)].resource.empty()) return resources[size_t(chosen)].resource;
    }
    return resources[0].resource;
}

// The result may point into the resources vector, so adding or removing a resource of that contact
// can invalidate it, even while the contact itself stays.
ResourceRecord* ContactStore::FindStatusRecord(const std::wstring& jid) const
{
    CZELLock hold(lock);
    ContactRecord* contact = FindLocked(0, jid);
    if (!contact) return nullptr;
    bool has = false;
    const std::wstring resource = ResourcePart(jid, &has);
    if (!has) return &contact->bare;
    if (resource.empty()) return nullptr;
    for (ResourceRecord& existing : contact->resources)
        if (existing.resource == resource) return &existing;
    return nullptr;
}

// A JID that already names a resource is returned unchanged, without checking that the resource is
// known.
std::wstring ContactStore::AddressFor(const std::wstring& jid) const
{
    if (jid.find(L'/') != std::wstring::npos) return jid;
    const std::wstring best = BestResource(jid);
    return best.empty() ? jid : jid + L'/' + best;
}

// Recomputes the status shown for a contact and stores it in the bare record; -1 means no such
// contact. While resources exist they alone decide, and the former bare status is overwritten.
int ContactStore::UpdateVisibleStatus(const std::wstring& jid)
{
    CZELLock hold(lock);
    ContactRecord* contact = FindLocked(0, jid);
    if (!contact) return -1;
    int status = 0;
    // The bare status survives only for a JID without a resource. When a full JID is given and no
    // resources remain, the status becomes 0.
    if (contact->resources.empty() && jid.find(L'/') == std::wstring::npos) status = contact->bare.status;
    // Starting from 0, which is unranked, resources with 3 and then 2 give 3 and then 2, as 2
    // stands earlier in RankOrder.
    for (const ResourceRecord& resource : contact->resources) status = RankStatus(status, resource.status);
    contact->bare.status = status;
    return status;
}

ContactRecord* ContactStore::At(int index) const
{
    CZELLock hold(lock);
    return index >= 0 && index < int(records.size()) ? records[size_t(index)] : nullptr;
}

// To visit all records of a kind, pass the last result plus one until -1 comes back. The lock is
// released between calls, so a removal in the meantime can make the walk skip a record.
int ContactStore::NextOfKind(int kind, int start) const
{
    CZELLock hold(lock);
    for (int i = start < 0 ? 0 : start; i < int(records.size()); ++i)
        if (records[size_t(i)]->kind == kind) return i;
    return -1;
}
