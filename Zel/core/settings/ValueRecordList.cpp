/*
 * Keeps records in one growing vector in append order and turns the whole run into bytes and back.
 * Both Add overloads turn away a name that has no byte form, and Parse files every record it reads
 * through Add, so the same rule covers parsed input. Pointers from Get and Find lead into the
 * vector, so a later Add, Parse, Clear or assignment can leave them dangling.
 */
#include "Zel/core/settings/ValueRecordList.h"

#include <cstddef>
#include <new>
#include <utility>

ValueRecordList::ValueRecordList() {}

ValueRecordList::ValueRecordList(const ValueRecordList& other)
{
    CopyFrom(other);
}

ValueRecordList& ValueRecordList::operator=(const ValueRecordList& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

ValueRecordList::~ValueRecordList() {}

bool ValueRecordList::CopyFrom(const ValueRecordList& other)
{
    // A vector assignment that throws part way may leave a mix of old and new records, so the
    // catch empties the list rather than keep it.
    try {
        records = other.records;
        return true;
    } catch (const std::bad_alloc&) {
        records.clear();  // all or nothing
        return false;
    }
}

int ValueRecordList::Add(const ValueRecord& record)
{
    if (!record.HasValidName()) return -1;
    try {
        records.push_back(record);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(records.size()) - 1;
}

int ValueRecordList::Add(ValueRecord&& record)
{
    if (!record.HasValidName()) return -1;
    try {
        // The move cannot throw, so growth that fails leaves the caller's record as it was.
        records.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(records.size()) - 1;
}

ValueRecord* ValueRecordList::Get(int index)
{
    const int count = GetCount();
    if (count == 0 || index < 0) return nullptr;
    // With 3 records, index 7 gives records[2]; the empty list has already returned, so count - 1
    // is never negative.
    return &records[size_t(index < count ? index : count - 1)];
}

const ValueRecord* ValueRecordList::Get(int index) const
{
    return const_cast<ValueRecordList*>(this)->Get(index);
}

ValueRecord* ValueRecordList::Find(const CZELString& name)
{
    // A plain scan: when several records share a name, the later ones are reached only through
    // Get.
    for (ValueRecord& record : records)
        if (record.HasName(name)) return &record;
    return nullptr;
}

const ValueRecord* ValueRecordList::Find(const CZELString& name) const
{
    return const_cast<ValueRecordList*>(this)->Find(name);
}

unsigned ValueRecordList::GetSize() const
{
    // Summed in 64 bits: two records of 3,000,000,000 bytes would wrap to 1,705,032,704 in 32 bits
    // and pass for a real size.
    unsigned long long total = 0;
    for (const ValueRecord& record : records) total += record.GetSize();
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(total);
}

unsigned ValueRecordList::Parse(const unsigned char* input, unsigned length)
{
    // A zero length also returns 0 here, so the result alone does not tell empty input from
    // failure; only failure empties the list.
    if (ParseValueRecords(input, length, [this](ValueRecord& record) { return Add(record) >= 0; })) return length;
    Clear();
    return 0;
}

unsigned ValueRecordList::Serialise(unsigned char* buffer, unsigned capacity) const
{
    // The exact total is used instead of GetSize, whose capped 0xFFFFFFFF would pass an equal
    // capacity even when the records need more.
    unsigned long long total = 0;
    for (const ValueRecord& record : records) total += record.GetSize();
    if (!buffer || total > capacity) return 0;
    unsigned offset = 0;
    for (const ValueRecord& record : records) {
        unsigned written = record.Serialise(buffer + offset, capacity - offset);
        if (written == 0) return 0;  // only a conversion failure of the platform gets here
        offset += written;
    }
    return offset;
}

void ValueRecordList::Clear()
{
    records.clear();
}
