#include "Zel/core/accounts/AccountsData.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/settings/ValueRecord.h"
#include "ZELCommon/Packer.h"

#include <algorithm>
#include <new>

namespace AccountsData {

namespace {

const unsigned kUtf8 = 65001;

bool Append(std::vector<unsigned char>& out, const unsigned char* bytes, size_t count)
{
    if (count > 0xFFFFFFFFu - out.size()) return false;
    out.insert(out.end(), bytes, bytes + count);
    return true;
}

bool AppendLive(std::vector<unsigned char>& out, const LiveAccount& account)
{
    unsigned valuesSize = account.values ? account.values->GetSize() : 0;
    if (valuesSize == 0xFFFFFFFFu) return false;
    std::vector<unsigned char> values(valuesSize);
    if (valuesSize && account.values->Serialise(values.data(), valuesSize) != valuesSize) return false;
    ValueRecord record(account.protocol.GetString(), values.data(), valuesSize);
    unsigned size = record.GetSize();
    if (size > 0xFFFFFFFFu - out.size()) return false;
    size_t at = out.size();
    out.resize(at + size);
    return record.Serialise(out.data() + at, size) == size;
}

bool NamesAccount(const unsigned char* record, unsigned available)
{
    return ValueRecord::NamedByGuidText(record, available);
}

// The stored record of the size bytes at data whose own data (its values) is ownLength bytes: a
// length that reached into the records after it is written back as the length of what it holds.
StoredRecord MakeRecord(const unsigned char* data, unsigned size, unsigned ownLength)
{
    StoredRecord record;
    const unsigned nameLength = data[0];
    record.protocol = ZEL_GUID_NULL;
    record.protocol.SetString(CZELString(reinterpret_cast<const char*>(data + 1), int(nameLength), kUtf8));
    record.raw.assign(data, data + size);
    CPacker::Pack32LE(&record.raw[1 + nameLength], ownLength);
    record.valuesOffset = nameLength + ValueRecord::HeaderBytes;
    record.valuesLength = ownLength;
    return record;
}

}  // namespace

Parsed Parse(const unsigned char* data, unsigned length)
{
    Parsed parsed;
    if (!data) return parsed;
    WholeRecordsSearch accountsAfter(data, length, NamesAccount);
    unsigned offset = 0;
    while (offset < length) {
        const unsigned char* at = data + offset;
        const unsigned size = ValueRecord::RecordSize(at, length - offset);
        if (size != 0 && NamesAccount(at, length - offset)) {
            // An account's values are never named as an account record: one that is begins the next
            // account, whatever a damaged length says. Values that are not whole, or a damaged value's
            // length that ends with the record's where no account begins, may hide where it begins; so
            // may a damaged value's length that ends where one does begin, passing over those before.
            const unsigned valuesAt = offset + at[0] + ValueRecord::HeaderBytes;
            const unsigned dataLength = offset + size - valuesAt, end = offset + size;
            const unsigned walked =
                ValueRecord::OwnLength(data + valuesAt, dataLength, length - valuesAt, NamesAccount);
            const unsigned own = accountsAfter.DataEnd(valuesAt, valuesAt + walked, end) - valuesAt;
            parsed.records.push_back(MakeRecord(at, size - (dataLength - own), own));
            offset += size - (dataLength - own);
            continue;
        }
        // A record of no account's name holds no account, unless damage made it; damage that is no
        // record ends where whole accounts follow it to the end. The damaged bytes go back as they
        // were, at their place, as a record of their own; with no account after them they are the tail.
        const unsigned end = size ? offset + size : length;
        const unsigned next = accountsAfter.Find(offset + 1, end);
        if (next == length) break;
        StoredRecord kept;
        kept.protocol = ZEL_GUID_NULL;
        kept.raw.assign(at, data + next);
        kept.valuesOffset = unsigned(kept.raw.size());
        kept.valuesLength = 0;
        kept.whole = next == end;
        if (kept.whole) {
            kept = MakeRecord(at, size, size - at[0] - ValueRecord::HeaderBytes);
            kept.protocol = ZEL_GUID_NULL;
        }
        parsed.records.push_back(std::move(kept));
        offset = next;
    }
    parsed.tail.assign(data + offset, data + length);
    return parsed;
}

bool ReadValues(const StoredRecord& record, ValueRecordList& values)
{
    values.Clear();
    if (!record.whole) return false;
    if (record.valuesLength == 0) return true;
    if (record.valuesOffset > record.raw.size() || record.raw.size() - record.valuesOffset < record.valuesLength)
        return false;
    const unsigned char* bytes = record.raw.data() + record.valuesOffset;
    // A name that is no UTF-8 is saved as other bytes, and the list skips a value whose name could
    // not be saved again: only a list that writes back every byte as read is the account's.
    if (!ValueRecord::RecordNamesWriteBack(bytes, record.valuesLength) ||
        values.Parse(bytes, record.valuesLength) != record.valuesLength || values.GetSize() != record.valuesLength) {
        values.Clear();
        return false;
    }
    return true;
}

bool Build(const std::vector<LiveAccount>& live, const std::vector<CarriedRecord>& carried,
           const std::vector<unsigned char>& tail, std::vector<unsigned char>& out)
{
    out.clear();
    try {
        // The order first: live accounts, each carried record slid in at its old position.
        std::vector<const CarriedRecord*> byPosition;
        for (const CarriedRecord& record : carried) byPosition.push_back(&record);
        std::stable_sort(byPosition.begin(), byPosition.end(),
                         [](const CarriedRecord* a, const CarriedRecord* b) { return a->position < b->position; });
        std::vector<std::pair<const LiveAccount*, const CarriedRecord*>> order;
        for (const LiveAccount& account : live) order.push_back({&account, nullptr});
        for (const CarriedRecord* record : byPosition) {
            size_t at = std::min<size_t>(record->position, order.size());
            order.insert(order.begin() + at, {nullptr, record});
        }
        for (const auto& item : order) {
            bool written = item.first ? AppendLive(out, *item.first)
                                      : Append(out, item.second->raw.data(), item.second->raw.size());
            if (!written) return false;
        }
        return Append(out, tail.data(), tail.size());
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

}  // namespace AccountsData
