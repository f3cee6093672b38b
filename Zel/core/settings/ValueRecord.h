// ValueRecord: a named run of bytes, the one storage format of the service core. Its byte form is
//   [u8 name length][name in UTF-8][u32 little-endian data length][data]
// with no alignment, no terminator, and records written back to back with nothing between them.
//
// Limits: a name has a byte form only when its UTF-8 form fits the one length byte (MaxNameBytes);
// a record with a longer name is never serialised (Serialise writes nothing) and the containers
// refuse it, so a length byte is never wrapped. The whole record size always fits 32 bits.
//
// Copying copies the bytes (a record never shares them). Construction with bytes and copying throw
// std::bad_alloc when the bytes cannot be had; the containers turn that into their failure results.
// Parse and the writers never throw: they return their failure instead.
//
// Data of up to InlineBytes (a byte, short or int value) lives in the record itself: it costs no
// block of its own, and a lookup reads it in the cache line where it found the name.
#pragma once

#include "ZELCommon/ZELString.h"

#include <vector>

class ValueRecord {
public:
    enum : unsigned {
        MaxNameBytes = 255,
        HeaderBytes = 5,  // the length byte and the 32-bit data length
        InlineBytes = sizeof(unsigned char*),
    };

    ValueRecord();
    // Copies length bytes; no data when bytes is null or length is 0.
    explicit ValueRecord(const CZELString& name, const void* bytes = nullptr, unsigned length = 0);
    ValueRecord(const ValueRecord& other);
    ValueRecord(ValueRecord&& other) noexcept;
    ValueRecord& operator=(const ValueRecord& other);
    ValueRecord& operator=(ValueRecord&& other) noexcept;
    ~ValueRecord();

    CZELString GetName() const { return name; }
    // The name compared in place: a lookup over many records takes no share of each name.
    bool HasName(const CZELString& other) const { return name == other; }
    // Asks the processor for the data's block, for a read made a little later.
    void PrefetchData() const
    {
        if (length > InlineBytes) __builtin_prefetch(store.block);
    }
    unsigned GetLength() const { return length; }
    // Null when the length is 0.
    const unsigned char* GetData() const
    {
        if (length == 0) return nullptr;
        return length <= InlineBytes ? store.bytes : store.block;
    }
    // False when the name's UTF-8 form is longer than MaxNameBytes: no byte form exists.
    bool HasValidName() const { return nameBytes <= MaxNameBytes; }

    // Name bytes + data length + HeaderBytes.
    unsigned GetSize() const;

    // Reads one record from the first available bytes. Returns its size, or 0 (the record left
    // as it was) when no whole record stands there or memory runs out.
    unsigned Parse(const unsigned char* input, unsigned available);
    // Writes the byte form; its size, or 0 (nothing written) when the buffer is absent, smaller
    // than GetSize, or the name has no byte form.
    unsigned Serialise(unsigned char* buffer, unsigned capacity) const;

    // The first byte, or 0 when the record is empty.
    unsigned char ReadByte() const;
    // The first 2 (4) bytes little-endian, or 0 when fewer are stored.
    short ReadShort() const;
    int ReadInt() const;
    // The data as UTF-8; scrambled data is unscrambled in a copy, the stored bytes stay.
    CZELString ReadString(bool scrambled) const;

    // The writers replace the data and return true; on failure (out of memory, or a length that
    // would not fit the record's 32-bit size) they return false and leave the record as it was.
    bool WriteByte(unsigned char value);
    bool WriteShort(short value);
    bool WriteInt(int value);
    bool WriteBlob(const void* bytes, unsigned count);
    bool WriteString(const CZELString& text, bool scrambled);

    // The keyless scramble of string values: byte i becomes (254 - i - b) mod 256. It is its own
    // inverse, so one routine scrambles and unscrambles.
    static void Scramble(unsigned char* bytes, unsigned count);

    // The UTF-8 byte count of a text.
    static unsigned Utf8Length(const CZELString& text);
    // Whether a name's bytes as read are the bytes its record writes back. Bytes that are no UTF-8
    // read as replacement characters, of the same byte count or another, which a save writes instead.
    static bool NameWritesBack(const unsigned char* bytes, unsigned count);
    // The byte size of the record at input, or 0 when it does not stand whole in available bytes.
    static unsigned RecordSize(const unsigned char* input, unsigned available);
    // Whether a name of count bytes begins with a GUID's text form, "{XXXXXXXX-XXXX-XXXX-XXXX-
    // XXXXXXXXXXXX}", as the names of sections and of stored account lists do: a key or an item of a
    // list never is so named, which tells where such a record starts inside a damaged one.
    enum : unsigned { GuidTextBytes = 38 };
    static bool NameBeginsWithGuidText(const unsigned char* name, unsigned count)
    {
        return name && count >= GuidTextBytes && name[0] == '{' && name[GuidTextBytes - 1] == '}';
    }
    // Where the walk of records back to back from input (available bytes there) stops: at its first
    // boundary at or past `to`, or where a record does not stand whole.
    static unsigned WalkTo(const unsigned char* input, unsigned available, unsigned to);
    // Whether every record of length bytes back to back names itself as NameWritesBack asks; false
    // also when one does not stand whole.
    static bool RecordNamesWriteBack(const unsigned char* input, unsigned length);
    // Whether the record at input (available bytes there) is named by a GUID's text form alone, as
    // sections and accounts' records are.
    static bool NamedByGuidText(const unsigned char* input, unsigned available)
    {
        return available > GuidTextBytes && input[0] == GuidTextBytes && NameBeginsWithGuidText(input + 1, GuidTextBytes);
    }
    // Where a record's own records end: at the first record of the walk through its data (length
    // bytes, of which available remain in the buffer they lie in) that foreign(record, available
    // there) says none of its own can be, else at the end of its data. A damaged length that reaches
    // into the records after it would otherwise hand them to it. The walk stops at the first record
    // that is not whole.
    template <typename Foreign>
    static unsigned OwnLength(const unsigned char* data, unsigned length, unsigned available, Foreign foreign)
    {
        unsigned offset = 0;
        while (offset < length) {
            if (foreign(data + offset, available - offset)) return offset;
            const unsigned size = RecordSize(data + offset, length - offset);
            if (size == 0) break;
            offset += size;
        }
        return length;
    }

private:
    bool FitsSize(unsigned count) const;
    unsigned char* Data() { return const_cast<unsigned char*>(GetData()); }
    // Frees a block of the data; the length is the caller's to set.
    void FreeData();
    // Replaces the data with count bytes (which may lie inside the old data); reallocates only
    // when the length changes.
    bool Replace(const unsigned char* bytes, unsigned count);

    CZELString name;
    unsigned nameBytes;  // UTF-8 byte count of name
    unsigned length;
    // The data: in store.bytes up to InlineBytes, else in store.block.
    union {
        unsigned char* block;
        unsigned char bytes[InlineBytes];
    } store;
};

// Where the records of a list begin again after damage: an offset at which a record begins that
// `begins` says is one of the list's, and from which records stand whole back to back up to the end.
// Every offset is walked from at most once over all the searches of one list, so they cost together
// what the bytes are; the memory is a byte per byte of the list, had at the first search.
class WholeRecordsSearch {
public:
    typedef bool (*Begins)(const unsigned char* record, unsigned available);
    WholeRecordsSearch(const unsigned char* input, unsigned length, Begins begins)
        : input(input), length(length), begins(begins)
    {
    }
    // The first such offset in [from, to); to when there is none.
    unsigned Find(unsigned from, unsigned to);
    // Whether a record whose own data [dataAt, end) its values seem to fill may yet have taken in
    // records of the list after it, which hide where they begin: its values do not stand whole back
    // to back, or its end is no place where the list's records begin again.
    bool MayHaveTakenIn(unsigned dataAt, unsigned end);
    // Where a record whose own data is [dataAt, end), and whose values' walk ends at ownEnd, ends:
    // short of ownEnd, at the first such offset the walk passed over; else, when MayHaveTakenIn, at
    // the first inside its data; else at end.
    unsigned DataEnd(unsigned dataAt, unsigned ownEnd, unsigned end);

private:
    enum : unsigned char { Unknown, Fails, Whole };
    const unsigned char* input;
    unsigned length;
    Begins begins;
    std::vector<unsigned char> state;  // of each offset walked from
};

// Reads the records of length bytes back to back for a container: keep(record) files each one whose
// name has a byte form and returns false when it cannot. False when a record is malformed or could
// not be kept; the container then drops what it holds.
template <typename Keep> bool ParseValueRecords(const unsigned char* input, unsigned length, Keep keep)
{
    unsigned offset = 0;
    while (offset < length) {
        ValueRecord record;
        unsigned used = record.Parse(input + offset, length - offset);
        if (used == 0 || (record.HasValidName() && !keep(record))) return false;
        offset += used;
    }
    return true;
}
