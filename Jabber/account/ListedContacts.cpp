/*
 * Folds each added name into one shared block and links entries with equal folded names into a
 * chain of indexes, found through a hash table. Take folds the name it is given the same way,
 * walks that chain and marks one entry taken. Entries are not erased, so the indexes stay good as
 * the array grows.
 */
#include "Jabber/account/ListedContacts.h"

#include "ZELCommon/ZELString.h"

#include <cwchar>
#include <windows.h>

ListedContacts::ListedContacts() : seed(OwnerSeed(this, GetTickCount64()))
{
}

uint64_t ListedContacts::HashOf(const wchar_t* units, size_t count) const
{
    return MixHash(HashUnits(seed, units, count));
}

ListedContacts::Chain* ListedContacts::FindChain(uint64_t hash, const wchar_t* units, size_t count)
{
    return byName.Find(hash, [&](const Chain& chain) {
        const Entry& entry = entries[size_t(chain.first)];
        return entry.keyUnits == count && std::wmemcmp(keys.data() + entry.keyAt, units, count) == 0;
    });
}

void ListedContacts::Add(const CZELString& name, const Contact& contact)
{
    const size_t at = keys.size(), units = size_t(name.GetLength());
    keys.resize(at + units);
    CZELString::FoldInto(name.GetBuffer(), int(units), &keys[0] + at);
    const int index = int(entries.size());
    entries.push_back(Entry{at, units, contact, -1, false});
    const uint64_t hash = HashOf(keys.data() + at, units);
    if (Chain* chain = FindChain(hash, keys.data() + at, units)) {
        // Appending at the tail keeps the chain in the order of adding, which Take's choice
        // depends on.
        entries[size_t(chain->last)].next = index;
        chain->last = index;
        return;
    }
    byName.Add(hash, Chain{index, index});
}

const ListedContacts::Contact* ListedContacts::Take(const wchar_t* name, size_t units, int groupId)
{
    folded.resize(units);
    CZELString::FoldInto(name, int(units), &folded[0]);
    const Chain* chain = FindChain(HashOf(folded.data(), units), folded.data(), units);
    if (!chain) return nullptr;
    Entry* chosen = nullptr;
    for (int at = chain->first; at >= 0; at = entries[size_t(at)].next) {
        Entry& entry = entries[size_t(at)];
        if (entry.taken) continue;
        // With groups 5, 7, 7 and groupId 7, successive calls give the third, the second, then the
        // first.
        if (!chosen || entry.contact.groupId == groupId) chosen = &entry;
    }
    if (!chosen) return nullptr;
    chosen->taken = true;
    // Points into entries, so a later Add may invalidate it.
    return &chosen->contact;
}
