// OpenHashTable: entries kept in one array of slots beside their hashes, found by linear probing.
// A lookup reads a slot or two of that array and then whatever the caller's match compares; a
// node-based map reads its bucket, the node before the one it wants and that node, each a cache
// miss of its own once the table holds tens of thousands of entries.
//
// The caller hashes its key, well mixed (the low bits choose the slot), and says which entry matches
// it; entries of equal hash are told apart only by that match. At most three slots in four are used, and
// a removal moves the entries after it back instead of leaving a marker, so lookups never slow down
// as entries come and go. Entries move when the table grows or an entry before them goes: hold what
// they point to, not their address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A 64-bit value with every bit of the input spread over all of its bits (the SplitMix64 finaliser):
// keys that differ in a few bits, such as ids handed out in turn, land far apart.
inline uint64_t MixHash(uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The seed of an owner's hash: its address and the time it was made, mixed, which no peer can
// foresee. ticks is the caller's clock (this header stays free of the system's).
inline uint64_t OwnerSeed(const void* owner, uint64_t ticks)
{
    return MixHash(uint64_t(uintptr_t(owner)) ^ ticks);
}

// FNV-1a over count units, continuing from hash: a text's hash is the last call's result given to
// MixHash. Start from the table owner's seed (OwnerSeed), so that no peer can choose texts that
// all land in one run of slots.
inline uint64_t HashUnits(uint64_t hash, const wchar_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) hash = (hash ^ uint64_t(uint16_t(units[i]))) * 0x100000001B3ull;
    return hash;
}

template <typename Entry> class OpenHashTable {
public:
    // The first entry of that hash that match accepts; null when none.
    template <typename Match> Entry* Find(uint64_t hash, Match match)
    {
        const size_t at = IndexOf(hash, match);
        return at == NotFound ? nullptr : &slots[at].entry;
    }
    template <typename Match> const Entry* Find(uint64_t hash, Match match) const
    {
        const size_t at = IndexOf(hash, match);
        return at == NotFound ? nullptr : &slots[at].entry;
    }

    // Adds entry under hash, beside any entry already there: finding first is the caller's part.
    // Throws what growing the array throws; the table is then as it was.
    Entry& Add(uint64_t hash, Entry entry)
    {
        if ((used + 1) * 4 > slots.size() * 3) Grow();
        ++used;
        return Place(Stored(hash), std::move(entry));
    }

    // Removes the first entry of that hash that match accepts; false when none.
    template <typename Match> bool Remove(uint64_t hash, Match match)
    {
        size_t hole = IndexOf(hash, match);
        if (hole == NotFound) return false;
        // Each later entry of the run whose home is not between the hole and itself moves into the
        // hole, so none is left beyond an empty slot that would stop its lookup.
        for (size_t next = (hole + 1) & Mask(); slots[next].hash != 0; next = (next + 1) & Mask()) {
            const size_t home = size_t(slots[next].hash) & Mask();
            const bool between = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (between) continue;
            slots[hole].hash = slots[next].hash;
            slots[hole].entry = std::move(slots[next].entry);
            hole = next;
        }
        slots[hole].hash = 0;
        slots[hole].entry = Entry();
        --used;
        return true;
    }

    void Clear()
    {
        slots.clear();
        used = 0;
    }

    size_t Count() const { return used; }

    // Asks the processor for the slot a lookup of hash reads first, for a lookup made a little later.
    void Prefetch(uint64_t hash) const
    {
        if (!slots.empty()) __builtin_prefetch(&slots[size_t(Stored(hash)) & Mask()]);
    }

private:
    struct Slot {
        uint64_t hash = 0;  // 0: empty
        Entry entry = Entry();
    };

    static const size_t NotFound = ~size_t(0);

    static uint64_t Stored(uint64_t hash) { return hash ? hash : 1; }

    template <typename Match> size_t IndexOf(uint64_t hash, Match& match) const
    {
        if (slots.empty()) return NotFound;
        const uint64_t stored = Stored(hash);
        for (size_t at = size_t(stored) & Mask();; at = (at + 1) & Mask()) {
            if (slots[at].hash == 0) return NotFound;
            if (slots[at].hash == stored && match(slots[at].entry)) return at;
        }
    }
    size_t Mask() const { return slots.size() - 1; }

    Entry& Place(uint64_t stored, Entry&& entry)
    {
        size_t at = size_t(stored) & Mask();
        while (slots[at].hash != 0) at = (at + 1) & Mask();
        slots[at].hash = stored;
        slots[at].entry = std::move(entry);
        return slots[at].entry;
    }

    void Grow()
    {
        std::vector<Slot> old(slots.empty() ? 16 : slots.size() * 2);
        old.swap(slots);
        for (Slot& slot : old)
            if (slot.hash != 0) Place(slot.hash, std::move(slot.entry));
    }

    std::vector<Slot> slots;
    size_t used = 0;
};
