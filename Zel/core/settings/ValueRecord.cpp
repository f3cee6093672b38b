/*
 * Holds one named run of bytes, converts it to and from its byte form, and searches raw input for
 * offsets from which whole records follow. Short data lies inside the object and longer data in a
 * heap block; length alone tells which, so length and store must change together. The typed
 * writers build their bytes first and hand them to Replace. RecordSize measures a record without
 * copying it, and Parse, WalkTo and WholeRecordsSearch rest on its bounds checks.
 */
#include "Zel/core/settings/ValueRecord.h"

#include "ZELCommon/Packer.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

const unsigned kUtf8 = CP_UTF8;

}  // namespace

ValueRecord::ValueRecord() : nameBytes(0), length(0)
{
    // Gives the store a defined value, since a move copies it whole even when length is 0.
    store.block = nullptr;
}

ValueRecord::ValueRecord(const CZELString& name, const void* bytes, unsigned count)
    : name(name), nameBytes(Utf8Length(name)), length(0)
{
    store.block = nullptr;
    if (!bytes || count == 0) return;
    // Replace relies on length being 0 here; otherwise FreeData could delete a block that was
    // never allocated. A constructor has no result to return, so failure is thrown.
    if (!Replace(static_cast<const unsigned char*>(bytes), count)) throw std::bad_alloc();
}

ValueRecord::ValueRecord(const ValueRecord& other) : name(other.name), nameBytes(other.nameBytes), length(0)
{
    store.block = nullptr;
    if (other.length != 0 && !Replace(other.GetData(), other.length)) throw std::bad_alloc();
}

ValueRecord::ValueRecord(ValueRecord&& other) noexcept
    : name(other.name), nameBytes(other.nameBytes), length(other.length), store(other.store)
{
    // With length 0 the source no longer counts as owner of the block, so it is deleted once. The
    // source keeps its name.
    other.length = 0;
}

ValueRecord& ValueRecord::operator=(const ValueRecord& other)
{
    if (this == &other) return *this;
    ValueRecord copy(other);  // before anything changes
    return *this = std::move(copy);
}

ValueRecord& ValueRecord::operator=(ValueRecord&& other) noexcept
{
    if (this == &other) return *this;
    FreeData();
    store = other.store;
    length = other.length;
    name = other.name;
    nameBytes = other.nameBytes;
    other.length = 0;
    return *this;
}

ValueRecord::~ValueRecord()
{
    FreeData();
}

// Leaves length and store unchanged, so a caller that goes on using the record must set the new
// length at once; a second call before that would delete the block twice.
void ValueRecord::FreeData()
{
    if (length > InlineBytes) delete[] store.block;
}

unsigned ValueRecord::Utf8Length(const CZELString& text)
{
    if (text.IsEmpty()) return 0;
    int bytes = WideCharToMultiByte(kUtf8, 0, text.GetBuffer(), text.GetLength(), nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? unsigned(bytes) : 0;
}

// Decodes the name and encodes it again: bytes that decoding had to alter come back different and
// are refused.
bool ValueRecord::NameWritesBack(const unsigned char* bytes, unsigned count)
{
    if (count == 0) return true;
    if (!bytes || count > MaxNameBytes) return false;
    CZELString text(reinterpret_cast<const char*>(bytes), int(count), kUtf8);
    // Written into room for the longest name: one that grew past it fails to convert.
    char again[MaxNameBytes];
    return WideCharToMultiByte(kUtf8, 0, text.GetBuffer(), text.GetLength(), again, int(MaxNameBytes), nullptr,
                               nullptr) == int(count) &&
           std::memcmp(again, bytes, count) == 0;
}

bool ValueRecord::FitsSize(unsigned count) const
{
    // The record's size (name + data + header) must stay a 32-bit number.
    return (unsigned long long)nameBytes + HeaderBytes + count <= 0xFFFFFFFFull;
}

unsigned ValueRecord::GetSize() const
{
    return nameBytes + length + HeaderBytes;  // kept within 32 bits by FitsSize
}

// Byte form: one byte of name length, the name, four little-endian bytes of data length, the data.
// A 3-byte name with 10 bytes of data gives 3 + 5 + 10 = 18. No real record has size 0, so 0 can
// mean that no whole record fits in available.
unsigned ValueRecord::RecordSize(const unsigned char* input, unsigned available)
{
    if (!input || available < HeaderBytes) return 0;
    const unsigned nameLength = input[0];
    if (available - HeaderBytes < nameLength) return 0;
    const unsigned dataLength = CPacker::Unpack32LE(input + 1 + nameLength);
    // Compared with what remains, never summed: a length near 4 GB must not wrap the test.
    if (dataLength > available - HeaderBytes - nameLength) return 0;
    return nameLength + HeaderBytes + dataLength;
}

// Stops at the first record boundary at or past to, or earlier where no whole record follows. With
// records of 10 and 12 bytes and to = 15 it returns 22, so only a result equal to to proves a
// boundary there.
unsigned ValueRecord::WalkTo(const unsigned char* input, unsigned available, unsigned to)
{
    unsigned offset = 0;
    while (offset < to && offset < available) {
        const unsigned size = RecordSize(input + offset, available - offset);
        if (size == 0) break;
        offset += size;
    }
    return offset;
}

bool ValueRecord::RecordNamesWriteBack(const unsigned char* input, unsigned length)
{
    for (unsigned offset = 0; offset < length;) {
        const unsigned size = RecordSize(input + offset, length - offset);
        // The size test comes first: only a whole record is sure to have its name inside the
        // input.
        if (size == 0 || !NameWritesBack(input + offset + 1, input[offset])) return false;
        offset += size;
    }
    return true;
}

// Allocation comes before FreeData, so a return of 0 leaves the old content in place. Any other
// result is the distance to the next record.
unsigned ValueRecord::Parse(const unsigned char* input, unsigned available)
{
    const unsigned size = RecordSize(input, available);
    if (size == 0) return 0;
    const unsigned nameLength = input[0];
    const unsigned dataLength = size - nameLength - HeaderBytes;

    const unsigned char* bytes = input + HeaderBytes + nameLength;
    unsigned char* block = nullptr;
    if (dataLength > InlineBytes) {
        block = new (std::nothrow) unsigned char[dataLength];
        if (!block) return 0;
        std::memcpy(block, bytes, dataLength);
    }
    CZELString parsed(reinterpret_cast<const char*>(input + 1), int(nameLength), kUtf8);
    FreeData();
    length = dataLength;
    if (block)
        store.block = block;
    else if (dataLength != 0)
        std::memcpy(store.bytes, bytes, dataLength);
    name = parsed;
    // Counted from the decoded text, not taken from the input: the two differ if decoding altered
    // bytes, and Serialise needs the length it will really write.
    nameBytes = Utf8Length(parsed);
    return size;
}

unsigned ValueRecord::Serialise(unsigned char* buffer, unsigned capacity) const
{
    if (!buffer || !HasValidName()) return 0;
    unsigned size = GetSize();
    if (capacity < size) return 0;
    if (nameBytes != 0) {
        int written = WideCharToMultiByte(kUtf8, 0, name.GetBuffer(), name.GetLength(),
                                          reinterpret_cast<char*>(buffer + 1), int(nameBytes), nullptr, nullptr);
        if (written != int(nameBytes)) return 0;
    }
    buffer[0] = (unsigned char)nameBytes;
    CPacker::Pack32LE(buffer + 1 + nameBytes, length);
    if (length != 0) std::memcpy(buffer + HeaderBytes + nameBytes, GetData(), length);
    return size;
}

unsigned char ValueRecord::ReadByte() const
{
    return length >= 1 ? GetData()[0] : 0;
}

short ValueRecord::ReadShort() const
{
    return length >= 2 ? short(CPacker::Unpack16LE(GetData())) : 0;
}

int ValueRecord::ReadInt() const
{
    return length >= 4 ? int(CPacker::Unpack32LE(GetData())) : 0;
}

CZELString ValueRecord::ReadString(bool scrambled) const
{
    if (length == 0) return CZELString();
    if (!scrambled) return CZELString(reinterpret_cast<const char*>(GetData()), int(length), kUtf8);
    unsigned char* plain = new (std::nothrow) unsigned char[length];
    if (!plain) return CZELString();
    // Scramble works in place, so it gets a copy and the record keeps its stored form.
    std::memcpy(plain, GetData(), length);
    Scramble(plain, length);
    CZELString text(reinterpret_cast<const char*>(plain), int(length), kUtf8);
    delete[] plain;
    return text;
}

// All the writers end here. False means the old data and length still stand; bytes may be null
// only when count is 0.
bool ValueRecord::Replace(const unsigned char* bytes, unsigned count)
{
    if (!FitsSize(count)) return false;
    if (count == length) {
        // An equal length keeps the same storage, inline or block, so nothing is allocated;
        // memmove allows bytes to overlap it.
        if (count != 0) std::memmove(Data(), bytes, count);
        return true;
    }
    if (count <= InlineBytes) {
        unsigned char held[InlineBytes];
        if (count != 0) std::memcpy(held, bytes, count);  // bytes may lie in the old data
        FreeData();
        if (count != 0) std::memcpy(store.bytes, held, count);
        length = count;
        return true;
    }
    unsigned char* block = new (std::nothrow) unsigned char[count];
    if (!block) return false;
    std::memcpy(block, bytes, count);  // bytes may lie in the old data, freed only now
    FreeData();
    store.block = block;
    length = count;
    return true;
}

bool ValueRecord::WriteByte(unsigned char value)
{
    return Replace(&value, 1);
}

bool ValueRecord::WriteShort(short value)
{
    unsigned char bytes[2];
    CPacker::Pack16LE(bytes, (unsigned short)value);
    return Replace(bytes, 2);
}

bool ValueRecord::WriteInt(int value)
{
    unsigned char bytes[4];
    CPacker::Pack32LE(bytes, unsigned(value));
    return Replace(bytes, 4);
}

bool ValueRecord::WriteBlob(const void* bytes, unsigned count)
{
    if (!bytes && count != 0) return false;
    return Replace(static_cast<const unsigned char*>(bytes), count);
}

bool ValueRecord::WriteString(const CZELString& text, bool scrambled)
{
    unsigned count = Utf8Length(text);
    // Text that is empty or cannot be converted is stored as no data, which ReadString returns as
    // an empty string.
    if (count == 0) return Replace(nullptr, 0);
    unsigned char* utf8 = new (std::nothrow) unsigned char[count];
    if (!utf8) return false;
    bool done = WideCharToMultiByte(kUtf8, 0, text.GetBuffer(), text.GetLength(), reinterpret_cast<char*>(utf8),
                                    int(count), nullptr, nullptr) == int(count);
    if (done) {
        if (scrambled) Scramble(utf8, count);
        done = Replace(utf8, count);
    }
    delete[] utf8;
    return done;
}

// Its own inverse, so reading and writing share it: 65 at index 0 becomes 254 - 0 - 65 = 189, and
// 254 - 0 - 189 is 65 again. The cast keeps the low 8 bits, so wrapping at large indexes does no
// harm. The index enters the sum, so bytes must point at the start of the data.
void ValueRecord::Scramble(unsigned char* bytes, unsigned count)
{
    if (!bytes) return;
    for (unsigned i = 0; i < count; ++i) bytes[i] = (unsigned char)(254u - i - bytes[i]);
}

bool WholeRecordsSearch::MayHaveTakenIn(unsigned dataAt, unsigned end)
{
    const unsigned dataLength = end - dataAt;
    // Suspect when the data is not an exact run of records, or when no run starts right behind it.
    // Find over the single offset end returns end for a run and end + 1 for none.
    return ValueRecord::WalkTo(input + dataAt, dataLength, dataLength) != dataLength ||
           (end < length && Find(end, end + 1) != end);
}

// Find returns its upper limit when nothing turns up, so data without a run inside keeps its
// extent; otherwise it is cut where the run starts.
unsigned WholeRecordsSearch::DataEnd(unsigned dataAt, unsigned ownEnd, unsigned end)
{
    if (ownEnd != end) return Find(dataAt, ownEnd);
    return MayHaveTakenIn(dataAt, end) ? Find(dataAt, end) : end;
}

// Returns the first offset from from up to, but not including, to that begins accepts and from
// which records follow one another exactly to length; otherwise to. With length 30 and records of
// 8 and 10 bytes at 12 and 20, 12 + 8 + 10 = 30, so 12 is the answer unless an earlier offset
// qualifies.
unsigned WholeRecordsSearch::Find(unsigned from, unsigned to)
{
    if (!input || to > length) to = length;
    if (from >= to) return to;
    if (state.empty()) {
        try {
            // One outcome per input byte, kept between calls so that walks are not repeated; the
            // input must therefore stay unchanged while this object is in use.
            state.assign(length, Unknown);
        } catch (const std::bad_alloc&) {
            return to;
        }
    }
    std::vector<unsigned> walked;
    for (unsigned start = from; start < to; ++start) {
        // An offset marked Whole must still pass begins, because walks mark the offsets on their
        // way without asking it.
        if (state[start] == Fails || !begins(input + start, length - start)) continue;
        walked.clear();
        unsigned at = start;
        // RecordSize never reaches past the bytes available, so at either lands exactly on length
        // or stops short of it.
        while (at < length && state[at] == Unknown) {
            const unsigned size = ValueRecord::RecordSize(input + at, length - at);
            if (size == 0) break;
            try {
                walked.push_back(at);
            } catch (const std::bad_alloc&) {
                return to;
            }
            at += size;
        }
        // The walk reached the end, or an offset known to lead there, or one known not to.
        const unsigned char outcome = (at == length || state[at] == Whole) ? Whole : Fails;
        // Set separately because a start whose own record is broken never enters walked.
        state[start] = outcome;
        for (unsigned each : walked) state[each] = outcome;
        if (outcome == Whole) return start;
    }
    return to;
}
