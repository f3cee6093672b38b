// The byte form of "CL data": value records nested three deep.
//   account record: name "{protocol GUID}account name", data = the account's item records
//   item record:    "Group" (data: one "Group settings" record with the group's properties, then
//                   one "Contact" record per contact of the group) or "Contact" (a top-level
//                   contact, data: its properties)
//   property:       one value record of the item's property list
// An item whose list holds a "Group settings" record is a group whatever its own name.
//
// Reading keeps every whole record: a list is read record by record and ends at the first record
// that does not stand whole in the bytes that remain, so damage costs what it touches and nothing
// before it. What follows (the damaged tail) is kept as it was and written back after the whole
// records at the same level: after an account's items, after a group's contacts, or at the end of
// "CL data". A record cut short (its header whole, its data running past the end) is still read for
// what it holds: an account's whole items, a group's whole contacts once its settings stand whole.
// A record whose damaged length reaches into the records after it (short of the end) ends where the
// first of them begins, told by its name: an account's items are never named as an account record,
// a group holds no "Group" after its settings, a contact's properties are never named as an item.
// The records after it are then read where they begin. A group's contacts are named as the top-level
// contacts after the last group are: where its length cuts a record in two, it ends before that one.
// After damage no walk of records passes (an account's name length byte, a length shorter than what
// the account holds), the account records that stand whole from some byte on up to the end are read.
// Nothing here allocates more than the input holds.
#pragma once

#include "Zel/core/settings/ValueRecordList.h"
#include "ZELCommon/ZELGuid.h"
#include "ZELCommon/ZELString.h"

#include <string>
#include <vector>

namespace ContactListFile {

extern const wchar_t GroupRecord[];          // "Group"
extern const wchar_t GroupSettingsRecord[];  // "Group settings"
extern const wchar_t ContactRecord[];        // "Contact"

// One record as it lies in its buffer: its name, its data and its whole byte form.
struct RecordView {
    CZELString name;
    const unsigned char* data;
    unsigned length;
    const unsigned char* bytes;
    unsigned size;
};

// The names of the records read, each decoded once: the records of a list repeat a few names
// ("Contact", "Account name", "CL Alias"), and decoding every one again would cost most of a load.
// Keeps the last few names met; one reader at a time.
class NameCache {
public:
    // A record named by the nameLength UTF-8 bytes at name, holding no data; *writesBack says
    // whether its name is written again as those very bytes.
    const ValueRecord& Named(const unsigned char* name, unsigned nameLength, bool* writesBack = nullptr);

private:
    struct Entry {
        std::string raw;
        ValueRecord record;
        bool writesBack;
    };
    std::vector<Entry> entries;
    size_t replace = 0;  // the entry the next new name takes once all are in use
};

// The whole records of a buffer, in order, up to the first that is not whole. The bytes used.
unsigned ReadRecords(const unsigned char* input, unsigned length, std::vector<RecordView>& out,
                     NameCache* names = nullptr);

// A buffer read as a list: its whole records, then the damaged tail, which may begin with a record
// cut short: its data is what the buffer still holds and its size reaches to the end.
struct RecordList {
    std::vector<RecordView> whole;
    bool hasCut;
    RecordView cut;
    const unsigned char* tail;
    unsigned tailLength;
};
void ReadList(const unsigned char* input, unsigned length, RecordList& out, NameCache* names = nullptr);
// An account's item records: as ReadList reads them, except that a group ends at a "Group" record
// after its settings, where a damaged length of the group reached into the next group, and except
// where an item's length is seen to be damaged (its data is no whole records, or runs past the end)
// while items stand whole after it up to the end: a group then ends where its length cuts a record in
// two, a contact at the first item after its properties, and the items after are read.
void ReadItemList(const unsigned char* input, unsigned length, RecordList& out, NameCache* names = nullptr);
// A group's records (its settings, then its contacts): as ReadList reads them, except that a contact
// whose length is seen to be damaged ends at the first contact after its properties that the group's
// records stand whole from up to the end.
void ReadGroupList(const unsigned char* input, unsigned length, RecordList& out, NameCache* names = nullptr);
// "CL data" read as its account records: as ReadList reads it, except that an account record ends
// at a record named as an account record among its items (or, when its items do not stand whole or
// end with it where no account record begins, at the first inside it from which records stand whole
// up to the end: a damaged item's length may hide where it begins), and except where an account record's
// length runs past the end (a damaged length) while account records follow its items whole up to
// the end. Those are read as the accounts' own records, and the damaged one ends with its items: its
// length would otherwise hand the other accounts' lists to it as items of its own. Either way it ends
// sooner where account records stand whole up to the end from a byte before that one: a damaged
// length among its items passed over where they begin. Damage that is no
// account record (a record of another name, or bytes no record stands whole in) ends where account
// records begin that stand whole up to the end; those are read, and the damaged bytes are the tail
// (or the record cut short, which they begin).
void ReadAccountList(const unsigned char* input, unsigned length, RecordList& out);

// "CL data" as read once in a run, its account records viewed in place.
struct StoredValue {
    StoredValue() = default;
    StoredValue(const StoredValue&) = delete;
    StoredValue& operator=(const StoredValue&) = delete;

    std::vector<unsigned char> bytes;
    RecordList accounts;
};

// A property list from its byte form, appended to out: its whole records whose name is written again
// as it was read (one that is no UTF-8 would be saved as other bytes, and nobody can ask for it).
void ReadProperties(const unsigned char* input, unsigned length, ValueRecordList& out, NameCache* names = nullptr);

// The first record of that name (ignoring case), or null.
const RecordView* FindRecord(const std::vector<RecordView>& records, const CZELString& name);

// The account record's name for an account key: the key, cut at a character boundary when its
// UTF-8 form would not fit the record's one length byte. Loading and saving cut the same way.
CZELString AccountRecordName(const CZELString& key);

// Appends a record's byte form. False (nothing appended) when the name does not fit its length
// byte or the record would pass 4 GB.
bool AppendRecord(std::vector<unsigned char>& out, const CZELString& name, const unsigned char* data,
                  unsigned length);
bool AppendRecord(std::vector<unsigned char>& out, const CZELString& name, const std::vector<unsigned char>& data);
// Appends a property list's byte form. False when it does not fit 4 GB.
bool AppendProperties(std::vector<unsigned char>& out, const ValueRecordList& properties);

}  // namespace ContactListFile
