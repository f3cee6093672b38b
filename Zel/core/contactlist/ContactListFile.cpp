#include "Zel/core/contactlist/ContactListFile.h"

#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/settings/SettingsStore.h"
#include "ZELCommon/Packer.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>

namespace ContactListFile {

const wchar_t GroupRecord[] = L"Group";
const wchar_t GroupSettingsRecord[] = L"Group settings";
const wchar_t ContactRecord[] = L"Contact";

namespace {

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

const ValueRecord& NameCache::Named(const unsigned char* name, unsigned nameLength, bool* writesBack)
{
    const size_t kEntries = 16;
    for (const Entry& entry : entries)
        if (entry.raw.size() == nameLength && std::memcmp(entry.raw.data(), name, nameLength) == 0) {
            if (writesBack) *writesBack = entry.writesBack;
            return entry.record;
        }
    Entry fresh{std::string(reinterpret_cast<const char*>(name), nameLength),
                ValueRecord(nameLength ? CZELString(reinterpret_cast<const char*>(name), int(nameLength), CP_UTF8)
                                       : CZELString()),
                ValueRecord::NameWritesBack(name, nameLength)};
    if (writesBack) *writesBack = fresh.writesBack;
    if (entries.size() < kEntries) {
        entries.push_back(std::move(fresh));
        return entries.back().record;
    }
    Entry& taken = entries[replace];
    replace = (replace + 1) % kEntries;
    taken = std::move(fresh);
    return taken.record;
}

namespace {

// The size of the whole record at input, 0 when none stands there; its name and data found.
unsigned WholeRecord(const unsigned char* input, unsigned available, unsigned& nameLength, unsigned& dataLength)
{
    const unsigned size = ValueRecord::RecordSize(input, available);
    if (size == 0) return 0;
    nameLength = input[0];
    dataLength = size - nameLength - ValueRecord::HeaderBytes;
    return size;
}

CZELString NameAt(const unsigned char* at, NameCache* names)
{
    const unsigned nameLength = at[0];
    if (names) return names->Named(at + 1, nameLength).GetName();
    return nameLength ? CZELString(reinterpret_cast<const char*>(at + 1), int(nameLength), CP_UTF8) : CZELString();
}

// Whether the record at `record` (available bytes there) is named as an account record.
bool NamesAccount(const unsigned char* record, unsigned available)
{
    return available > record[0] && record[0] > ValueRecord::GuidTextBytes &&
           ValueRecord::NameBeginsWithGuidText(record + 1, record[0]);
}

// Whether the record's name (available bytes there) is the ASCII name, letter case aside, read from
// its bytes: the walk that looks for it passes every property of the list, and decodes none.
bool NamedAs(const unsigned char* record, unsigned available, const wchar_t* name)
{
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const size_t length = std::wcslen(name);
    if (record[0] != length || available <= length) return false;
    for (size_t i = 0; i < length; ++i)
        if (lower(record[1 + i]) != lower(unsigned(name[i]))) return false;
    return true;
}

// ReadRecords, each record ending where ownLength (data, length, available) says its own records end.
template <typename OwnLengthOf>
unsigned ReadOwnRecords(const unsigned char* input, unsigned length, std::vector<RecordView>& out, NameCache* names,
                        OwnLengthOf ownLength)
{
    unsigned offset = 0;
    while (input && offset < length) {
        const unsigned char* at = input + offset;
        unsigned nameLength, dataLength;
        unsigned size = WholeRecord(at, length - offset, nameLength, dataLength);
        if (size == 0) break;
        RecordView view;
        view.name = NameAt(at, names);
        view.data = at + 1 + nameLength + 4;
        view.length = ownLength(view.data, dataLength, unsigned(input + length - view.data));
        view.bytes = at;
        view.size = size - (dataLength - view.length);
        try {
            out.push_back(view);
        } catch (...) {
            break;
        }
        offset += view.size;
    }
    return offset;
}

unsigned WholeLength(const unsigned char*, unsigned length, unsigned)
{
    return length;
}

template <typename OwnLengthOf>
void ReadOwnList(const unsigned char* input, unsigned length, RecordList& out, NameCache* names, OwnLengthOf ownLength)
{
    out.whole.clear();
    out.hasCut = false;
    out.cut = RecordView();
    unsigned used = input ? ReadOwnRecords(input, length, out.whole, names, ownLength) : 0;
    out.tail = input ? input + used : nullptr;
    out.tailLength = input ? length - used : 0;
    if (out.tailLength == 0) return;
    const unsigned char* at = out.tail;
    unsigned nameLength = at[0];
    if (out.tailLength < nameLength + ValueRecord::HeaderBytes) return;
    RecordView& cut = out.cut;
    cut.name = nameLength ? CZELString(reinterpret_cast<const char*>(at + 1), int(nameLength), CP_UTF8) : CZELString();
    cut.data = at + nameLength + ValueRecord::HeaderBytes;
    cut.length = out.tailLength - nameLength - ValueRecord::HeaderBytes;
    cut.bytes = at;
    cut.size = out.tailLength;
    out.hasCut = true;
}

// An account record's own records are items: one named as an account record begins the next account.
unsigned AccountLength(const unsigned char* data, unsigned length, unsigned available)
{
    return ValueRecord::OwnLength(data, length, available, NamesAccount);
}

}  // namespace

unsigned ReadRecords(const unsigned char* input, unsigned length, std::vector<RecordView>& out, NameCache* names)
{
    return ReadOwnRecords(input, length, out, names, WholeLength);
}

void ReadList(const unsigned char* input, unsigned length, RecordList& out, NameCache* names)
{
    ReadOwnList(input, length, out, names, WholeLength);
}

namespace {

// Whether the record at `record` (available bytes there) is named as an account's item.
bool NamesItem(const unsigned char* record, unsigned available)
{
    return NamedAs(record, available, GroupRecord) || NamedAs(record, available, ContactRecord);
}

// Where an item's own records end when its length is seen to be damaged: its data does not stand
// whole as records, or (cut) runs past the end of the account's. The end is a boundary of the walk
// through its data from which the account's items stand whole up to the end (itemsFrom says). A
// group's records are its settings and contacts, named as top-level contacts are: a group whose data
// is whole (cut short, all of it) cannot be told from the contacts after it, and one that is not ends
// where its length cuts a record in two. A contact's records are its properties, never named as an
// item by any plug-in: it ends at the first item. Else at the end of its data.
template <typename ItemsFrom>
unsigned DamagedItemLength(const unsigned char* data, unsigned length, bool cut, ItemsFrom itemsFrom)
{
    bool inGroup = false;
    unsigned walked = 0;
    while (walked < length) {
        const unsigned size = ValueRecord::RecordSize(data + walked, length - walked);
        if (size == 0) break;
        inGroup = inGroup || NamedAs(data + walked, size, GroupSettingsRecord);
        walked += size;
    }
    if (walked == length && !cut) return length;  // whole: nothing tells the length was damaged
    if (inGroup) return walked < length && !cut && itemsFrom(data + walked) ? walked : length;
    for (unsigned at = 0; at < length;) {
        if (itemsFrom(data + at)) return at;
        if (at == walked) break;
        at += ValueRecord::RecordSize(data + at, length - at);
    }
    return length;
}

// Whether the record at `record` (available bytes there) is named as a group's contact.
bool NamesContact(const unsigned char* record, unsigned available)
{
    return NamedAs(record, available, ContactRecord);
}

// A list of items (an account's, or a group's contacts after its settings), each ending where
// ownLength says, or where DamagedItemLength does once its length is seen to be damaged; begins
// names the records the list's items are.
template <typename OwnLengthOf>
void ReadItems(const unsigned char* input, unsigned length, RecordList& out, NameCache* names,
               WholeRecordsSearch::Begins begins, OwnLengthOf ownLengthOf)
{
    WholeRecordsSearch itemsAfter(input, length, begins);
    const auto itemsFrom = [&](const unsigned char* at) {
        const unsigned offset = unsigned(at - input);
        return offset < length && itemsAfter.Find(offset, offset + 1) == offset;
    };
    const auto ownLength = [&](const unsigned char* data, unsigned dataLength, unsigned available) {
        const unsigned own = ownLengthOf(data, dataLength, available);
        return own == dataLength ? DamagedItemLength(data, dataLength, false, itemsFrom) : own;
    };
    ReadOwnList(input, length, out, names, ownLength);
    // An item whose length runs past the end ends at the first item after its properties that the
    // list's items stand whole from: those are read as the list's own again. A group cut short is left
    // as it is: its contacts and the top-level ones after it cannot be told apart.
    while (out.hasCut) {
        const RecordView& cut = out.cut;
        const unsigned own = DamagedItemLength(cut.data, cut.length, true, itemsFrom);
        if (own == cut.length) return;
        RecordView item = cut;
        item.length = own;
        item.size = unsigned(cut.data - cut.bytes) + own;
        std::vector<RecordView> whole = std::move(out.whole);
        const unsigned char* rest = item.bytes + item.size;
        try {
            whole.push_back(item);
        } catch (...) {
            out.whole = std::move(whole);
            return;
        }
        ReadOwnList(rest, unsigned(input + length - rest), out, names, ownLength);
        whole.insert(whole.end(), out.whole.begin(), out.whole.end());
        out.whole = std::move(whole);
    }
}

}  // namespace

void ReadItemList(const unsigned char* input, unsigned length, RecordList& out, NameCache* names)
{
    // A group's own records are its settings and its contacts: a "Group" after its settings begins
    // the next group. A contact's are its properties, whose names are the plug-ins' to choose: its end
    // is told only after damage.
    ReadItems(input, length, out, names, NamesItem, [](const unsigned char* data, unsigned dataLength, unsigned available) {
        bool inGroup = false;
        return ValueRecord::OwnLength(data, dataLength, available, [&](const unsigned char* record, unsigned there) {
            if (inGroup && NamedAs(record, there, GroupRecord)) return true;
            inGroup = inGroup || NamedAs(record, there, GroupSettingsRecord);
            return false;
        });
    });
}

void ReadGroupList(const unsigned char* input, unsigned length, RecordList& out, NameCache* names)
{
    ReadItems(input, length, out, names, NamesContact, WholeLength);
}

namespace {

// A record cut short whose items are followed, at one of their boundaries, by account records whole
// up to the end: those are read as the accounts' own records, and the damaged one ends with its items.
// Not when account records stand whole up to the end from an earlier byte of it: the walk through its
// "items" then passed over where they begin (bytes that are no record read as one, a damaged item's
// length), and would hand the accounts between to it.
bool SplitCutAtAccounts(const unsigned char* input, unsigned length, WholeRecordsSearch& accountsAfter,
                        RecordList& out)
{
    RecordView& cut = out.cut;
    for (unsigned offset = 0; offset < cut.length;) {
        const unsigned char* at = cut.data + offset;
        unsigned nameLength, dataLength;
        const unsigned size = WholeRecord(at, cut.length - offset, nameLength, dataLength);
        if (size == 0) return false;
        // An account record is named by its protocol's GUID and the account's name; an item, "Group" or
        // "Contact".
        if (NamesAccount(at, cut.length - offset)) {
            const unsigned atOffset = unsigned(at - input);
            if (accountsAfter.Find(unsigned(cut.bytes - input) + 1, atOffset) != atOffset) return false;
            std::vector<RecordView> after;
            if (ReadOwnRecords(at, cut.length - offset, after, nullptr, AccountLength) != cut.length - offset)
                return false;
            // The damaged record keeps its own bytes, and goes last when it is written back as it
            // was: its length still runs past the end.
            cut.length = offset;
            cut.size = unsigned(at - cut.bytes);
            out.whole.insert(out.whole.end(), after.begin(), after.end());
            out.tail = input + length;
            out.tailLength = 0;
            return true;
        }
        offset += size;
    }
    return false;
}

}  // namespace

void ReadAccountList(const unsigned char* input, unsigned length, RecordList& out)
{
    WholeRecordsSearch accountsAfter(input, length, NamesAccount);
    // Items that do not stand whole, or a damaged item's length that ends with the record's where no
    // account record begins, may hide where the account records its damaged length took in begin: it
    // ends at the first that stands whole with the records after it up to the end. So may a damaged
    // item's length that ends where an account record does begin: it passed over those before it.
    const auto accountLength = [&](const unsigned char* data, unsigned dataLength, unsigned available) {
        const unsigned dataAt = unsigned(data - input), walked = AccountLength(data, dataLength, available);
        return accountsAfter.DataEnd(dataAt, dataAt + walked, dataAt + dataLength) - dataAt;
    };
    ReadOwnList(input, length, out, nullptr, accountLength);
    std::vector<RecordView> after;
    // A record of no account's name is damage read as a record (a name's length byte, an account's
    // length shorter than what it holds, the rest of it read as records of their own), which may have
    // taken in the accounts after it: those that stand whole after it up to the end are still read,
    // and its bytes up to them are the damaged tail.
    for (size_t i = 0; i < out.whole.size(); ++i) {
        const unsigned from = unsigned(out.whole[i].bytes - input);
        if (NamesAccount(out.whole[i].bytes, length - from)) continue;
        const unsigned next = accountsAfter.Find(from + 1, length);
        if (next == length) break;
        ReadOwnRecords(input + next, length - next, after, nullptr, accountLength);
        out.whole.resize(i);
        out.hasCut = false;
        out.cut = RecordView();
        out.tail = input + from;
        out.tailLength = next - from;
        out.whole.insert(out.whole.end(), after.begin(), after.end());
        return;
    }
    if (out.tailLength == 0 || (out.hasCut && SplitCutAtAccounts(input, length, accountsAfter, out))) return;
    // Damage that no walk of records passes: the account records that stand whole after it up to the
    // end are still read. The damaged bytes stay what they were: a record cut short, going last, or
    // else the tail.
    const unsigned from = unsigned(out.tail - input);
    const unsigned next = accountsAfter.Find(from + 1, length);
    if (next == length) return;
    ReadOwnRecords(input + next, length - next, after, nullptr, accountLength);
    if (out.hasCut && out.cut.data <= input + next) {
        out.cut.length = unsigned(input + next - out.cut.data);
        out.cut.size = next - from;
    } else {
        out.hasCut = false;
        out.cut = RecordView();
    }
    out.tailLength = next - from;
    out.whole.insert(out.whole.end(), after.begin(), after.end());
}

void ReadProperties(const unsigned char* input, unsigned length, ValueRecordList& out, NameCache* names)
{
    NameCache local;
    NameCache& cache = names ? *names : local;
    unsigned offset = 0;
    while (input && offset < length) {
        const unsigned char* at = input + offset;
        unsigned nameLength, dataLength;
        unsigned size = WholeRecord(at, length - offset, nameLength, dataLength);
        if (size == 0) break;
        offset += size;
        bool writesBack = false;
        ValueRecord record(cache.Named(at + 1, nameLength, &writesBack));
        if (!writesBack) continue;
        if (!record.WriteBlob(at + 1 + nameLength + 4, dataLength)) break;
        out.Add(std::move(record));
    }
}

const RecordView* FindRecord(const std::vector<RecordView>& records, const CZELString& name)
{
    for (const RecordView& record : records)
        if (record.name == name) return &record;
    return nullptr;
}

CZELString AccountRecordName(const CZELString& key)
{
    const wchar_t* text = key.GetBuffer();
    int length = key.GetLength();
    unsigned bytes = 0;
    int units = 0;
    while (units < length) {
        wchar_t c = text[units];
        int step = 1;
        unsigned size;
        if (c < 0x80) {
            size = 1;
        } else if (c < 0x800) {
            size = 2;
        } else if (IsHighSurrogate(c) && units + 1 < length && IsLowSurrogate(text[units + 1])) {
            size = 4;
            step = 2;
        } else {
            size = 3;  // also a lone surrogate, written as the replacement character
        }
        if (bytes + size > ValueRecord::MaxNameBytes) break;
        bytes += size;
        units += step;
    }
    return units == length ? key : key.Substring(0, units);
}

bool AppendRecord(std::vector<unsigned char>& out, const CZELString& name, const unsigned char* data,
                  unsigned length)
{
    unsigned nameBytes = ValueRecord::Utf8Length(name);
    if (nameBytes > ValueRecord::MaxNameBytes) return false;
    if (length > UINT_MAX - ValueRecord::HeaderBytes - nameBytes) return false;
    size_t start = out.size();
    try {
        out.resize(start + ValueRecord::HeaderBytes + nameBytes);
        if (nameBytes &&
            WideCharToMultiByte(CP_UTF8, 0, name.GetBuffer(), name.GetLength(),
                                reinterpret_cast<char*>(&out[start + 1]), int(nameBytes), nullptr,
                                nullptr) != int(nameBytes)) {
            out.resize(start);
            return false;
        }
        out[start] = (unsigned char)nameBytes;
        CPacker::Pack32LE(&out[start + 1 + nameBytes], length);
        if (length) out.insert(out.end(), data, data + length);
    } catch (...) {
        out.resize(start);
        return false;
    }
    return true;
}

bool AppendRecord(std::vector<unsigned char>& out, const CZELString& name, const std::vector<unsigned char>& data)
{
    if (data.size() > UINT_MAX) return false;
    return AppendRecord(out, name, data.empty() ? nullptr : data.data(), unsigned(data.size()));
}

bool AppendProperties(std::vector<unsigned char>& out, const ValueRecordList& properties)
{
    unsigned size = properties.GetSize();
    if (size == 0) return true;
    if (size == UINT_MAX) return false;
    size_t start = out.size();
    try {
        out.resize(start + size);
    } catch (...) {
        return false;
    }
    if (properties.Serialise(&out[start], size) != size) {
        out.resize(start);
        return false;
    }
    return true;
}

}  // namespace ContactListFile

using namespace ContactListFile;

namespace {

const wchar_t kClData[] = L"CL data";

// The stored "CL data", empty when there is none or it cannot be read.
std::vector<unsigned char> ReadStoredList(CSettingsStore& store)
{
    std::vector<unsigned char> blob;
    int size = 0;
    if (!store.GetValueSize(GUID_CONTACT_LIST_DATA, CZELString(kClData), &size) || size <= 0) return blob;
    try {
        blob.resize(size_t(size));
    } catch (...) {
        return blob;
    }
    unsigned length = unsigned(size);
    if (!store.GetBlob(GUID_CONTACT_LIST_DATA, CZELString(kClData), blob.data(), &length) || length != unsigned(size))
        blob.clear();
    return blob;
}

template <typename T> bool Contains(const std::vector<T>& values, const T& value)
{
    for (const T& each : values)
        if (each == value) return true;
    return false;
}

}  // namespace

CSettingsStore* CContactListData::Settings()
{
    return static_cast<CSettingsStore*>(bus.GetService(GUID_SETTINGS_STORE));
}

std::shared_ptr<const StoredValue> CContactListData::Stored(CSettingsStore& store)
{
    {
        CLock hold(lock);
        if (storedValue) return storedValue;
    }
    // Only this service writes "CL data", and only at its end: what the first reader finds holds
    // for the whole run.
    std::shared_ptr<StoredValue> read = std::make_shared<StoredValue>();
    read->bytes = ReadStoredList(store);
    ReadAccountList(read->bytes.data(), unsigned(read->bytes.size()), read->accounts);
    CLock hold(lock);
    if (!storedValue) storedValue = read;
    return storedValue;
}

void CContactListData::LoadContact(unsigned account, int groupId, const RecordView& record, NameCache& names)
{
    CLock hold(lock);
    // A top-level contact of an account that is gone would never be found again.
    if (!groupId && !IsRegistered(account)) return;
    NewContact(account, groupId, record.data, record.length, &names);
}

bool CContactListData::LoadGroup(unsigned account, const RecordList& children, NameCache& names)
{
    const RecordView* settings = FindRecord(children.whole, CZELString(GroupSettingsRecord));
    if (!settings) return false;
    int groupId;
    {
        CLock hold(lock);
        groupId = NewGroup(account);
        CGroupItem* group = FindGroup(groupId);
        if (!group) return true;  // the account is gone
        try {
            ReadProperties(settings->data, settings->length, group->properties, &names);
            group->damagedTail.assign(children.tail, children.tail + children.tailLength);
        } catch (...) {
        }
    }
    const CZELString contactRecord(ContactRecord);
    for (const RecordView& record : children.whole) {
        if (closing) break;
        if (record.name == contactRecord) LoadContact(account, groupId, record, names);
    }
    return true;
}

int CContactListData::LoadAccountContactList(unsigned account)
{
    {
        CLock hold(lock);
        try {
            loadingAccounts.insert(account);
        } catch (...) {
            return 0;
        }
    }
    int result = 0;
    bool whole = true;
    try {
        result = LoadStoredItems(account);
    } catch (...) {
        whole = false;  // out of memory part way
    }
    CLock hold(lock);
    // A load that did not end, or stopped for the shutdown, leaves its account loading: the save
    // keeps its stored record.
    if (whole && !closing) loadingAccounts.erase(account);
    return result;
}

const RecordView* CContactListData::ClaimStoredRecord(unsigned account, const CZELString& name,
                                                     const RecordList& records)
{
    // Two accounts of one key (one protocol, one account name) must not both load the first record
    // of that name: the save writes each account over a record of its own, and would write the
    // first account's list over the second one's. A claim lasts while its account is registered.
    CLock hold(lock);
    const size_t count = records.whole.size() + (records.hasCut ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        const RecordView& record = i < records.whole.size() ? records.whole[i] : records.cut;
        if (record.name != name || removedRecords.count(i)) continue;
        bool taken = false;
        for (const auto& claim : loadedRecords)
            taken = taken || (claim.first != account && claim.second == i && IsRegistered(claim.first));
        if (taken) continue;
        try {
            loadedRecords[account] = i;
        } catch (...) {
            return nullptr;
        }
        return &record;
    }
    return nullptr;
}

void CContactListData::ForgetLoadedRecord(unsigned account)
{
    std::map<unsigned, size_t>::iterator loaded = loadedRecords.find(account);
    if (loaded == loadedRecords.end()) return;
    try {
        removedRecords.insert(loaded->second);
    } catch (...) {
        return;  // out of memory: the claim stays, and the record goes at the save unless claimed
    }
    loadedRecords.erase(loaded);
}

int CContactListData::LoadStoredItems(unsigned account)
{
    CSettingsStore* store = Settings();
    if (!store) return 0;
    std::shared_ptr<const StoredValue> value = Stored(*store);
    if (value->bytes.empty() || !accounts.IsAvailable()) return 0;
    CZELString key = NoteAccountKey(account);
    if (key.IsEmpty()) return 0;
    CZELString name = AccountRecordName(key);
    {
        CLock hold(lock);
        try {
            loadedKeys.push_back(name);
        } catch (...) {
            return 0;
        }
    }

    const RecordView* stored = ClaimStoredRecord(account, name, value->accounts);
    if (!stored) return 0;
    NameCache names;
    RecordList itemRecords;
    ReadItemList(stored->data, stored->length, itemRecords, &names);
    // A group cut short keeps the rest of the account's bytes as its own tail; else they are the
    // account's.
    RecordList cutGroup;
    if (itemRecords.hasCut) ReadGroupList(itemRecords.cut.data, itemRecords.cut.length, cutGroup, &names);
    const RecordView* cutSettings =
        itemRecords.hasCut ? FindRecord(cutGroup.whole, CZELString(GroupSettingsRecord)) : nullptr;
    bool groupAtCut = cutSettings != nullptr;
    // A group whose length runs past the end takes in the account's items stored after it. Its own
    // records end at the first "Group" after its settings, which no group holds: from there on they
    // are the account's groups and contacts again, and what follows them is the account's damaged tail.
    std::vector<RecordView> items = itemRecords.whole;
    const unsigned char* tail = itemRecords.tail;
    unsigned tailLength = itemRecords.tailLength;
    if (groupAtCut) {
        tail = nullptr;
        tailLength = 0;
        const CZELString groupRecord(GroupRecord);
        for (size_t i = size_t(cutSettings - cutGroup.whole.data()) + 1; i < cutGroup.whole.size(); ++i) {
            if (!(cutGroup.whole[i].name == groupRecord)) continue;
            items.insert(items.end(), cutGroup.whole.begin() + long(i), cutGroup.whole.end());
            cutGroup.whole.resize(i);
            tail = cutGroup.tail;
            tailLength = cutGroup.tailLength;
            cutGroup.tail = nullptr;
            cutGroup.tailLength = 0;
            break;
        }
    }
    {
        CLock hold(lock);
        try {
            if (tailLength == 0)
                damagedTails.erase(account);
            else
                damagedTails[account].assign(tail, tail + tailLength);
        } catch (...) {
        }
    }
    if (items.empty() && !groupAtCut) return 1;

    // One batch: the subscribers read the whole list when it ends, so no item is announced, and no
    // account is asked for statuses (a new account is offline and has none to give).
    struct Batch {
        Batch(CContactListData& list, unsigned account) : list(list) { list.BeginAccountUpdate(account); }
        ~Batch() { list.EndUpdate(); }
        CContactListData& list;
    } batch(*this, account);
    RecordList inner;
    typedef std::vector<RecordView>::const_iterator Item;
    const auto loadItems = [&](Item from, Item to) {
        for (; from != to && !closing; ++from) {
            ReadGroupList(from->data, from->length, inner, &names);
            if (!LoadGroup(account, inner, names)) LoadContact(account, 0, *from, names);
        }
    };
    // In the order stored: the whole items, the group cut short, then the items it took in.
    const auto taken = items.begin() + long(itemRecords.whole.size());
    loadItems(items.begin(), taken);
    if (groupAtCut && !closing) LoadGroup(account, cutGroup, names);
    loadItems(taken, items.end());
    return 1;
}

void CContactListData::AppendAccountRecord(std::vector<unsigned char>& out, unsigned account, const CZELString& name,
                                           const std::set<unsigned>& top, std::vector<CZELString>& written)
{
    // What the account holds of a former name waits for the rename's event to take it away: it is
    // no part of the list of this name.
    std::vector<unsigned char> data;
    for (unsigned id : top) {
        CListItem* item = FindListItem(int(id));
        if (!item || UnderFormerName(account, id)) continue;
        if (IsContactId(int(id))) {
            std::vector<unsigned char> properties;
            if (AppendProperties(properties, item->properties)) AppendRecord(data, CZELString(ContactRecord), properties);
            continue;
        }
        std::vector<unsigned char> group, properties;
        AppendProperties(properties, item->properties);
        AppendRecord(group, CZELString(GroupSettingsRecord), properties);
        CGroupItem* stored = static_cast<CGroupItem*>(item);
        for (unsigned contactId : stored->contacts) {
            CListItem* contact = FindListItem(int(contactId));
            if (!contact || UnderFormerName(account, contactId)) continue;
            properties.clear();
            if (AppendProperties(properties, contact->properties))
                AppendRecord(group, CZELString(ContactRecord), properties);
        }
        group.insert(group.end(), stored->damagedTail.begin(), stored->damagedTail.end());
        AppendRecord(data, CZELString(GroupRecord), group);
    }
    std::map<unsigned, std::vector<unsigned char>>::const_iterator tail = damagedTails.find(account);
    if (tail != damagedTails.end()) data.insert(data.end(), tail->second.begin(), tail->second.end());
    if (AppendRecord(out, name, data)) written.push_back(name);
}

void CContactListData::SaveContactList()
{
    CSettingsStore* store = Settings();
    if (!store || !accounts.IsAvailable()) return;

    // The accounts to save: the registered ones and the manager's, whose creation may still wait
    // in the queue. Their names come from the accounts themselves, each a synchronous send: all are
    // asked before the lock is taken, since an account's thread may be waiting for the lock
    // meanwhile.
    std::vector<unsigned> ids;
    std::vector<std::pair<unsigned, CZELString>> named;
    try {
        {
            CLock hold(lock);
            for (const auto& account : accountItems) ids.push_back(account.first);
        }
        int count = accounts.GetAccountCount();
        for (int i = 0; i < count; ++i) {
            unsigned id = accounts.GetAccountId(i);
            if (id && !Contains(ids, id)) ids.push_back(id);
        }
        // A registered account's key is noted as its list's name: a rename whose event has not come
        // yet counts already, so the list of the former name is not stored under the new one.
        for (unsigned id : ids) {
            CZELString key = NoteAccountKey(id);
            if (key.IsEmpty()) key = accounts.GetAccountKey(id);
            if (!key.IsEmpty()) named.push_back(std::make_pair(id, AccountRecordName(key)));
        }
    } catch (...) {
        return;
    }

    // Written: the lists of registered accounts that are loaded. Kept: the stored records of
    // accounts whose list is not (a load under way, or still to come). Forgotten: keys lists were
    // loaded under that no account has now (a removal or a rename).
    std::vector<unsigned char> out;
    std::vector<CZELString> written, kept, forgotten;
    std::vector<std::pair<unsigned, CZELString>> writtenAccounts, keptAccounts;
    std::map<unsigned, size_t> loadedBy;
    std::set<size_t> removed;
    try {
        CLock hold(lock);
        // A rename noted since the names were asked: the list is written under the name its items
        // were noted under, never the one before.
        for (std::pair<unsigned, CZELString>& account : named) {
            std::map<unsigned, ListName>::const_iterator noted = listKeys.find(account.first);
            if (noted != listKeys.end() && !noted->second.key.IsEmpty())
                account.second = AccountRecordName(noted->second.key);
        }
        for (const std::pair<unsigned, CZELString>& account : named) {
            std::map<unsigned, std::set<unsigned>>::const_iterator top = accountItems.find(account.first);
            size_t before = written.size();
            if (top != accountItems.end() && !loadingAccounts.count(account.first))
                AppendAccountRecord(out, account.first, account.second, top->second, written);
            if (written.size() == before) {
                kept.push_back(account.second);
                keptAccounts.push_back(account);
            } else {
                writtenAccounts.push_back(account);
            }
        }
        for (const CZELString& key : loadedKeys)
            if (!Contains(written, key) && !Contains(kept, key)) forgotten.push_back(key);
        loadedBy = loadedRecords;
        removed = removedRecords;
    } catch (...) {
        return;  // out of memory: the stored lists stay as they were rather than lose a part
    }

    // Each account written or kept claims one stored record of its name: the one it loaded, else
    // the first not yet claimed. The rest go back as they were, except the lists of accounts the
    // user removed or renamed in this run (which would otherwise come back with the account): a
    // record loaded in this run and claimed by no account now is such a list. An account's stored
    // record that could not be read, or "Accounts data" found empty, never costs a list: that
    // account may well still be the user's.
    std::shared_ptr<const StoredValue> stored;
    try {
        stored = Stored(*store);
        const RecordList& storedList = stored->accounts;
        // A record cut short is claimed like the others but can only go last: its length runs to the
        // end. A damaged end that is no record at all belongs to nobody known and goes back as it was.
        std::vector<RecordView> storedRecords = storedList.whole;
        if (storedList.hasCut) storedRecords.push_back(storedList.cut);
        enum Claim { Free, Replaced, Kept, Dropped };
        std::vector<Claim> claims(storedRecords.size(), Free);
        // A removed account's record is no one's to claim, and goes; so does one its account loaded
        // under a name it no longer has (a rename), whose list went with the old name.
        for (size_t i : removed)
            if (i < claims.size()) claims[i] = Dropped;
        for (const std::pair<unsigned, CZELString>& account : named) {
            std::map<unsigned, size_t>::const_iterator loaded = loadedBy.find(account.first);
            if (loaded != loadedBy.end() && loaded->second < storedRecords.size() &&
                !(storedRecords[loaded->second].name == account.second))
                claims[loaded->second] = Dropped;
        }
        auto claim = [&](const std::vector<std::pair<unsigned, CZELString>>& claimants, Claim as) {
            for (const std::pair<unsigned, CZELString>& account : claimants) {
                const CZELString& name = account.second;
                std::map<unsigned, size_t>::const_iterator loaded = loadedBy.find(account.first);
                if (loaded != loadedBy.end() && loaded->second < storedRecords.size() &&
                    claims[loaded->second] == Free && storedRecords[loaded->second].name == name) {
                    claims[loaded->second] = as;
                    continue;
                }
                for (size_t i = 0; i < storedRecords.size(); ++i) {
                    if (claims[i] == Free && storedRecords[i].name == name) {
                        claims[i] = as;
                        break;
                    }
                }
            }
        };
        claim(writtenAccounts, Replaced);
        claim(keptAccounts, Kept);
        std::vector<bool> loadedHere(storedRecords.size(), false);
        for (const std::pair<const unsigned, size_t>& loaded : loadedBy)
            if (loaded.second < loadedHere.size()) loadedHere[loaded.second] = true;
        for (size_t i = 0; i < storedRecords.size(); ++i) {
            const RecordView& record = storedRecords[i];
            if (claims[i] == Replaced || claims[i] == Dropped) continue;
            if (claims[i] == Free && (loadedHere[i] || Contains(forgotten, record.name))) continue;
            const size_t start = out.size();
            out.insert(out.end(), record.bytes, record.bytes + record.size);
            // A whole record whose damaged length reached into the records after it goes back with
            // the length of what it holds (the same length for every other).
            if (i < storedList.whole.size()) CPacker::Pack32LE(&out[start + 1 + record.bytes[0]], record.length);
        }
        if (!storedList.hasCut) out.insert(out.end(), storedList.tail, storedList.tail + storedList.tailLength);
    } catch (...) {
        return;  // keep the old value whole rather than store a part
    }

    // Nothing to store over nothing stored: no value is made. Over a stored value an empty one is
    // stored, or what it held would come back.
    if (out.empty() && stored->bytes.empty()) return;
    if (out.size() > size_t(INT_MAX)) return;
    int length = int(out.size());
    static const unsigned char kNone = 0;
    store->SetBlob(GUID_CONTACT_LIST_DATA, CZELString(kClData), out.empty() ? &kNone : out.data(), &length);
}
