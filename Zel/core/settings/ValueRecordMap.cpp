/*
 * Files each record in a tree under its own name and turns the tree into back-to-back bytes and
 * back. Parse hands its records to the moving Insert, which keeps the record already filed under
 * an equal name, so a later Serialise may write fewer bytes than were read, and in another order.
 * Pointers from Find survive further inserts, because the tree's nodes do not move, but not a
 * Clear or a failed Parse.
 */
#include "Zel/core/settings/ValueRecordMap.h"

#include <new>
#include <utility>

int ValueRecordMap::Insert(const ValueRecord& record)
{
    if (!record.HasValidName()) return 0;
    // Looking first spares a duplicate the copy of its data, which emplace may make before it
    // finds the name taken.
    if (records.find(record.GetName()) != records.end()) return 1;
    try {
        records.emplace(record.GetName(), record);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ValueRecordMap::Insert(ValueRecord&& record)
{
    if (!record.HasValidName()) return 0;
    try {
        CZELString name = record.GetName();
        // Even when the old record is kept, emplace may have moved this one into a node it then
        // discards, so the caller cannot count on its contents afterwards.
        records.emplace(name, std::move(record));  // an equal name already there is kept
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

ValueRecord* ValueRecordMap::Find(const CZELString& name)
{
    auto found = records.find(name);
    return found == records.end() ? nullptr : &found->second;
}

const ValueRecord* ValueRecordMap::Find(const CZELString& name) const
{
    auto found = records.find(name);
    return found == records.end() ? nullptr : &found->second;
}

unsigned ValueRecordMap::GetSize() const
{
    unsigned long long total = 0;
    for (const auto& entry : records) total += entry.second.GetSize();
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(total);
}

unsigned ValueRecordMap::Parse(const unsigned char* input, unsigned length)
{
    // A duplicate counts as kept: records "A" and "a" of 10 bytes each return 20, while the map
    // gains one at most.
    if (ParseValueRecords(input, length, [this](ValueRecord& record) { return Insert(std::move(record)) != 0; }))
        return length;
    Clear();
    return 0;
}

unsigned ValueRecordMap::Serialise(unsigned char* buffer, unsigned capacity) const
{
    unsigned long long total = 0;
    for (const auto& entry : records) total += entry.second.GetSize();
    if (!buffer || total > capacity) return 0;
    unsigned offset = 0;
    for (const auto& entry : records) {
        unsigned written = entry.second.Serialise(buffer + offset, capacity - offset);
        if (written == 0) return 0;  // only a conversion failure of the platform gets here
        offset += written;
    }
    return offset;
}
