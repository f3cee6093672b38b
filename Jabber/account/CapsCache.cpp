/*
 * Remembers which features go with an announced client version or extension, and works out from
 * that what a contact's resource supports. ComputeClientFeatures picks the best source a resource
 * offers and reads the cache through Get, which also ages pending queries. Entries live in one
 * map, while a second map orders the learnt ones by age so that Store can make room. The public
 * methods take the lock; Store and Forget expect it to be held already.
 */
#include "Jabber/account/CapsCache.h"

#include "Jabber/account/ClientFeatures.h"

#include <sstream>

namespace {

// Going through unsigned char keeps a byte above 127 from turning into a huge or negative unit.
std::wstring Wide(const char* text)
{
    std::wstring out;
    for (; *text; ++text) out += wchar_t(static_cast<unsigned char>(*text));
    return out;
}

struct Guess {
    const wchar_t* client;
    uint64_t mask;
};

// Bits are rows of XmppFeatureTable: 0x22080 is bits 7, 13 and 17, that is jabber:iq:oob,
// jabber:iq:version and jabber:x:event.
const Guess Guesses[] = {
    {L"Bombus", 0x73158},
    {L"BombusMod", 0x73158},
    {L"neos", 0x23080},
    {L"sim", 0x22080},
};

// The query sent at time has waited long enough: it is settled (or answered) now.
bool Outstanding(uint64_t& time, uint64_t now)
{
    if (time == 0 || time == Caps::Settled) return false;
    if (now - time < Caps::QueryLimitMs) return true;
    time = Caps::Settled;
    return false;
}

// Joins what the cache knows of the announced version and of each blank-separated extension name.
// States are kept out of the OR, since their bits would read as features.
uint64_t FromCapabilities(ResourceRecord& resource, CapsCache& cache, uint64_t now)
{
    uint64_t mask = 0;
    bool pending = false;
    const uint64_t version = cache.Get(resource.capsNode, resource.capsVersion, now);
    // Once the version's query has failed and the resource itself has been queried, the extensions
    // are not looked at.
    if (version == Caps::StateFailed && resource.discoQueryTime != 0) return resource.extraMask;
    if (version == Caps::StatePending)
        pending = true;
    else if (!Caps::IsState(version))
        mask = version;

    std::wistringstream names(resource.capsExtensions);
    std::wstring name;
    while (names >> name) {
        const uint64_t extension = cache.Get(resource.capsNode, name, now);
        if (extension == Caps::StatePending)
            pending = true;
        else if (!Caps::IsState(extension))
            mask |= extension;
        // An extension whose query failed teaches nothing; it must not undo what the version taught.
    }
    // One pending part holds back the whole answer, even when other parts are already known.
    return pending ? Caps::AskLater : mask | resource.extraMask;
}

}  // namespace

uint64_t CapsCache::Get(const std::wstring& node, const std::wstring& key, uint64_t now)
{
    CZELLock hold(lock);
    auto found = entries.find(Key(node, key));
    if (found == entries.end()) return Caps::StateUnknown;
    Entry& entry = found->second;
    // A query stamped 5000 still reads as pending at 14999 and turns to failed at 15000. The
    // change is made in the entry, so later calls see it without a clock check.
    if (entry.mask == Caps::StatePending && now - entry.stamp >= Caps::QueryLimitMs) {
        entry.mask = Caps::StateFailed;
        entry.stamp = 0;
    }
    return entry.mask;
}

void CapsCache::Set(const std::wstring& node, const std::wstring& key, uint64_t mask, uint64_t now)
{
    CZELLock hold(lock);
    Store(node, key, mask, now, false);
}

// Own entries carry order 0 and stay out of learnt, which is what exempts them from the limits.
// Storing a learnt entry again removes it first, so it gets a new order and counts as the
// youngest.
void CapsCache::Store(const std::wstring& node, const std::wstring& key, uint64_t mask, uint64_t now, bool own)
{
    auto found = entries.find(Key(node, key));
    if (found != entries.end() && found->second.order == 0 && !own) {
        // The client's own entry is never replaced by what a contact announces.
        return;
    }
    if (found != entries.end()) Forget(found);
    const size_t units = node.size() + key.size();
    if (!own) {
        // Room first, the oldest learnt entries going; an entry longer than the whole bound is not kept.
        if (units > MaxNameUnits) return;
        // With 512 entries learnt, one goes before the next is added. The loop cannot run dry
        // without making room: with learnt empty, learntUnits is 0 and the new names were checked
        // against the bound above.
        while (!learnt.empty() && (learnt.size() >= MaxEntries || learntUnits + units > MaxNameUnits))
            Forget(learnt.begin()->second);
    }
    Entry entry;
    entry.mask = mask;
    entry.stamp = mask == Caps::StatePending ? now : 0;
    entry.order = own ? 0 : nextOrder++;
    // Inserting into or erasing from a std::map leaves iterators to its other elements valid, so
    // learnt can keep this one until Forget removes both.
    auto added = entries.emplace(Key(node, key), entry).first;
    if (!own) {
        learnt.emplace(entry.order, added);
        learntUnits += units;
    }
}

// The iterator comes by value because Store passes one held in learnt, whose node is erased here.
// The units are subtracted before the entry goes, as the names are read from its key.
void CapsCache::Forget(Entries::iterator entry)
{
    if (entry->second.order != 0) {
        learnt.erase(entry->second.order);
        learntUnits -= entry->first.first.size() + entry->first.second.size();
    }
    entries.erase(entry);
}

// Only the stored state counts here: an entry that Get has already turned to failed stays failed.
void CapsCache::ForgetPending(const std::wstring& node, const std::wstring& key)
{
    CZELLock hold(lock);
    auto found = entries.find(Key(node, key));
    if (found != entries.end() && found->second.mask == Caps::StatePending) Forget(found);
}

void CapsCache::RegisterOwnCaps()
{
    CZELLock hold(lock);
    const std::wstring node = Wide(OwnCapsNode);
    Store(node, Wide(OwnCapsVersion), FullOwnMask(), 0, true);
    for (const OwnCapsEntry& entry : OwnCapsEntries) Store(node, Wide(entry.name), entry.mask, 0, true);
}

size_t CapsCache::LearntEntries()
{
    CZELLock hold(lock);
    return learnt.size();
}

size_t CapsCache::LearntNameUnits()
{
    CZELLock hold(lock);
    return learntUnits;
}

// Sources are tried in order: the capabilities announcement, then client name and version, then
// the resource's own discovery answer. The first that applies decides, so an announcement with an
// unknown version is not backed up by the client's name.
uint64_t ComputeClientFeatures(ResourceRecord* resource, CapsCache& cache, uint64_t now)
{
    if (!resource) return Caps::NoResource;
    if (!resource->capsNode.empty() && !resource->capsVersion.empty())
        return FromCapabilities(*resource, cache, now);
    if (!resource->clientVersion.empty() && resource->clientName.empty()) return 0;
    if (resource->clientName.empty() || resource->clientVersion.empty()) {
        if (Outstanding(resource->firstQueryTime, now)) return Caps::AskLater;
        if (resource->discoQueryTime == 0) return 0;
        if (resource->discoQueryTime == Caps::Settled) return resource->discoMask | resource->extraMask;
        // When the wait has just run out, Outstanding marks the time settled and this call gives
        // 0; the next call takes the branch above and returns discoMask with extraMask.
        if (Outstanding(resource->discoQueryTime, now)) return Caps::AskLater;
        return 0;
    }
    uint64_t mask = cache.Get(resource->clientName, resource->clientVersion, now);
    if (mask == Caps::StateUnknown) {
        mask = 0;
        for (const Guess& guess : Guesses) {
            if (resource->clientName != guess.client) continue;
            mask = guess.mask | Caps::Guessed;
            // Storing the guess lets later calls find it in the cache, with the Guessed bit still
            // telling it from a learnt mask.
            cache.Set(resource->clientName, resource->clientVersion, mask, now);
            break;
        }
    }
    return mask | resource->extraMask;
}
