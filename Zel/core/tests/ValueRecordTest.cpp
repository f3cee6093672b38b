/*
 * Checks named binary records and the two containers that hold them, mostly by comparing
 * serialised bytes with forms assembled by hand. A record is a name length byte, the name in
 * UTF-8, a four-byte little-endian data length and the data. The list keeps records in the order
 * they were added, equal names included; the map sorts by name without regard to case and keeps
 * the first of equal names. In both containers a malformed record empties the container and gives
 * 0, while a lone record that fails to parse keeps its old contents. The helpers at the top build
 * the expected bytes independently of the code under test.
 */
#include "Zel/core/settings/ValueRecord.h"
#include "Zel/core/settings/ValueRecordList.h"
#include "Zel/core/settings/ValueRecordMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Builds the text from the stored length rather than up to a terminator, so embedded zeros survive
// the comparison. A null buffer becomes an empty string.
std::wstring Text(const CZELString& s)
{
    return s.GetBuffer() ? std::wstring(s.GetBuffer(), size_t(s.GetLength())) : std::wstring();
}

// A record without data returns a null pointer, so the length decides whether the pointer is used.
Bytes DataOf(const ValueRecord& record)
{
    return record.GetLength() ? Bytes(record.GetData(), record.GetData() + record.GetLength()) : Bytes();
}

// Empty data is passed as null with length 0, which makes a record that has a name and no data.
ValueRecord Record(const wchar_t* name, const Bytes& data)
{
    return ValueRecord(CZELString(name), data.empty() ? nullptr : data.data(), unsigned(data.size()));
}

// Sizes the buffer from GetSize and expects Serialise to fill it exactly, so a disagreement
// between the two fails here whichever test calls it. It serves records, lists and maps alike.
template <typename T> Bytes Serialised(const T& item)
{
    Bytes out(item.GetSize());
    unsigned written = item.Serialise(out.data(), unsigned(out.size()));
    EXPECT_EQ(written, out.size());
    out.resize(written);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Takes the characters without the terminating zero, since names in the byte form carry none.
Bytes Ascii(const char* text)
{
    return Bytes(text, text + std::char_traits<char>::length(text));
}

// One record's byte form, assembled field by field.
Bytes Form(const Bytes& name, const Bytes& data)
{
    // The length is cast to one byte, so a name passed here must not exceed 255 bytes.
    Bytes out{(unsigned char)name.size()};
    out.insert(out.end(), name.begin(), name.end());
    unsigned n = unsigned(data.size());
    // Least significant byte first: 300 data bytes give 2C 01 00 00.
    Bytes length{(unsigned char)n, (unsigned char)(n >> 8), (unsigned char)(n >> 16), (unsigned char)(n >> 24)};
    return Concat({out, length, data});
}

// "€" is three bytes in UTF-8, so 85 of them fill the length byte exactly.
std::wstring Euros(int count)
{
    return std::wstring(size_t(count), L'\u20AC');
}

// The UTF-8 form of what Euros gives for the same count, three bytes a sign.
Bytes EuroBytes(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), {0xE2, 0x82, 0xAC});
    return out;
}

}  // namespace

// ---- one record ------------------------------------------------------------------------------

TEST(ValueRecordTest, SerialisesToGoldenBytesAndParsesBack)
{
    // Four letters but eight bytes, so a length byte that counted characters would be 4 and the
    // comparison would fail.
    const Bytes kKeyName = {0xD0, 0x9A, 0xD0, 0xBB, 0xD1, 0x8E, 0xD1, 0x87};  // "Ключ"
    struct Case {
        const char* name;
        std::wstring recordName;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"empty name, no data", L"", {}, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {"ascii name and two bytes", L"Key", {0x01, 0x02}, {0x03, 'K', 'e', 'y', 0x02, 0x00, 0x00, 0x00, 0x01, 0x02}},
        {"name only", L"N", {}, {0x01, 'N', 0x00, 0x00, 0x00, 0x00}},
        {"data only", L"", {0x00, 0xFF, 0x00}, {0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00}},
        {"cyrillic name counts UTF-8 bytes", L"\u041A\u043B\u044E\u0447", {0x2A}, Form(kKeyName, {0x2A})},
        {"255-byte ascii name", std::wstring(255, L'n'), {0x07}, Form(Bytes(255, 'n'), {0x07})},
        {"255-byte name of three-byte characters", Euros(85), {}, Form(EuroBytes(85), {})},
        {"300 data bytes", L"B", Bytes(300, 0x5A), Form(Ascii("B"), Bytes(300, 0x5A))},
    };
    // The same expected bytes are used both ways: the record must produce them, and a fresh record
    // must read them back. For "Key" with two data bytes that is 1+3+4+2 = 10 bytes in size,
    // written and parsed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRecord record = Record(c.recordName.c_str(), c.data);
        EXPECT_TRUE(record.HasValidName());
        EXPECT_EQ(record.GetSize(), c.expected.size());
        EXPECT_EQ(Serialised(record), c.expected);

        ValueRecord parsed;
        EXPECT_EQ(parsed.Parse(c.expected.data(), unsigned(c.expected.size())), c.expected.size());
        EXPECT_EQ(Text(parsed.GetName()), c.recordName);
        EXPECT_EQ(DataOf(parsed), c.data);
        EXPECT_EQ(parsed.GetSize(), c.expected.size());
    }
}

TEST(ValueRecordTest, ParseTakesOneRecordFromLongerInput)
{
    // The first record takes 1+1+4+3 = 9 bytes. Parse returns that count and ignores what follows,
    // which lets a caller step through several records by adding up the results.
    Bytes input = Concat({Form(Ascii("a"), {1, 2, 3}), Form(Ascii("b"), {4})});
    ValueRecord record;
    EXPECT_EQ(record.Parse(input.data(), unsigned(input.size())), 9u);
    EXPECT_EQ(Text(record.GetName()), L"a");
    EXPECT_EQ(DataOf(record), (Bytes{1, 2, 3}));
}

TEST(ValueRecordTest, ParseOfEveryTruncationFailsAndTakesNothing)
{
    // 1+4+4+5 = 14 bytes, so the cuts run from 0 to 13 and fall inside the length byte, the name,
    // the data length and the data.
    Bytes good = Form(Ascii("Name"), {9, 8, 7, 6, 5});
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // Starting from a filled record shows that a failed parse changes neither name nor data:
        // the input has to be checked in full before anything is replaced.
        ValueRecord record = Record(L"Old", {0x11});
        EXPECT_EQ(record.Parse(good.data(), unsigned(cut)), 0u);
        EXPECT_EQ(Text(record.GetName()), L"Old");
        EXPECT_EQ(DataOf(record), (Bytes{0x11}));
    }
    ValueRecord record;
    EXPECT_EQ(record.Parse(nullptr, 10), 0u);
}

TEST(ValueRecordTest, HostileDataLengthsNeitherWrapNorAllocate)
{
    // With a one-byte name, nameLen + dataLen + 5 wraps 32 bits for the first three lengths: a
    // test done as that sum would pass them and copy gigabytes.
    const unsigned lengths[] = {0xFFFFFFFFu, 0xFFFFFFFAu, 0xFFFFFFFBu, 0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu, 5u};
    for (unsigned length : lengths) {
        SCOPED_TRACE("data length " + std::to_string(length));
        // Four data bytes follow the header, so even the smallest length tried, 5, is one too
        // many. For 0xFFFFFFFA the sum 1 + 0xFFFFFFFA + 5 is 0 in 32 bits, which would look as if
        // it fitted; comparing the length with the bytes left has no such wrap.
        Bytes input = {0x01, 'x', (unsigned char)length, (unsigned char)(length >> 8), (unsigned char)(length >> 16),
                       (unsigned char)(length >> 24), 0xAA, 0xBB, 0xCC, 0xDD};  // 4 data bytes follow
        ValueRecord record;
        EXPECT_EQ(record.Parse(input.data(), unsigned(input.size())), 0u);
        EXPECT_EQ(record.GetLength(), 0u);

        // The containers must refuse the same input, since the bad length reaches them through
        // whole-buffer parsing.
        ValueRecordList list;
        EXPECT_EQ(list.Parse(input.data(), unsigned(input.size())), 0u);
        ValueRecordMap map;
        EXPECT_EQ(map.Parse(input.data(), unsigned(input.size())), 0u);
    }
}

TEST(ValueRecordTest, NamesLongerThan255Utf8BytesHaveNoByteForm)
{
    // The limit counts UTF-8 bytes, not characters: 85 euro signs fill 255 bytes and still pass in
    // the golden test, while one more letter makes 256 and is refused with only 86 units.
    struct Case {
        const char* name;
        std::wstring recordName;
    } cases[] = {
        {"256 ascii bytes", std::wstring(256, L'n')},
        {"85 euro signs and one letter (256 bytes in 86 units)", Euros(85) + L"x"},
        {"86 euro signs (258 bytes)", Euros(86)},
        {"1000 units", std::wstring(1000, L'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRecord record = Record(c.recordName.c_str(), {1, 2, 3});
        EXPECT_FALSE(record.HasValidName());

        // Nothing is written, so no wrapped length byte ever reaches a file.
        Bytes buffer(2000, 0xCC);
        EXPECT_EQ(record.Serialise(buffer.data(), unsigned(buffer.size())), 0u);
        // The 0xCC filling shows that a refusal comes before the first byte is written.
        EXPECT_EQ(buffer, Bytes(2000, 0xCC));

        ValueRecordList list;
        // Add reports a refusal as -1 because 0 is a valid index; Append returns a plain bool.
        EXPECT_EQ(list.Add(record), -1);
        EXPECT_FALSE(list.Append(record));
        // Refused, a record handed over keeps its bytes.
        EXPECT_EQ(list.Add(std::move(record)), -1);
        EXPECT_EQ(record.GetLength(), 3u);
        EXPECT_EQ(list.GetCount(), 0);

        ValueRecordMap map;
        // 0 means that no record of that name is in the map afterwards, unlike the 1 returned for
        // a name that is already present.
        EXPECT_EQ(map.Insert(record), 0);
        EXPECT_EQ(map.GetCount(), 0);
        EXPECT_EQ(map.Find(CZELString(c.recordName.c_str())), nullptr);
    }
}

TEST(ValueRecordTest, SerialiseRefusesAbsentOrSmallBuffers)
{
    ValueRecord record = Record(L"ab", {1, 2, 3});
    // 1+2+4+3 bytes, so the buffer of 9 below is exactly one short. Serialise must refuse it whole
    // rather than write the part that fits.
    ASSERT_EQ(record.GetSize(), 10u);
    Bytes buffer(10, 0xCC);
    EXPECT_EQ(record.Serialise(nullptr, 10), 0u);
    EXPECT_EQ(record.Serialise(buffer.data(), 9), 0u);
    EXPECT_EQ(buffer, Bytes(10, 0xCC));
    EXPECT_EQ(record.Serialise(buffer.data(), 10), 10u);
}

TEST(ValueRecordTest, TypedReadersNeedEnoughBytes)
{
    struct Case {
        const char* name;
        Bytes data;
        unsigned char byte;
        short shortValue;
        int intValue;
    } cases[] = {
        {"empty", {}, 0, 0, 0},
        {"one byte", {0xF0}, 0xF0, 0, 0},
        {"two bytes", {0x34, 0x12}, 0x34, 0x1234, 0},
        {"three bytes", {0x01, 0x02, 0x03}, 0x01, 0x0201, 0},
        {"four bytes", {0x78, 0x56, 0x34, 0x12}, 0x78, 0x5678, 0x12345678},
        {"five bytes read the first four", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFF, -1, -1},
        {"negative short", {0x00, 0x80}, 0x00, short(-32768), 0},
    };
    // A reader with too few bytes gives 0 instead of a partial value: three bytes 01 02 03 read as
    // the short 0x0201 but as the int 0. Extra bytes are ignored, and 00 80 as a short is 0x8000,
    // that is -32768.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRecord record = Record(L"v", c.data);
        EXPECT_EQ(record.ReadByte(), c.byte);
        EXPECT_EQ(record.ReadShort(), c.shortValue);
        EXPECT_EQ(record.ReadInt(), c.intValue);
    }
}

TEST(ValueRecordTest, TypedWritersStoreLittleEndianAndReplaceAnyEarlierValue)
{
    // Ten old bytes make sure that the write also shortens the record; otherwise 0xEE bytes would
    // remain behind the four new ones.
    ValueRecord record = Record(L"v", Bytes(10, 0xEE));
    ASSERT_TRUE(record.WriteInt(0x12345678));
    EXPECT_EQ(DataOf(record), (Bytes{0x78, 0x56, 0x34, 0x12}));
    ASSERT_TRUE(record.WriteInt(-2));
    EXPECT_EQ(DataOf(record), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    // The record now shrinks from four bytes to two, and then to one. Each write sets the length
    // to the size of its own type.
    ASSERT_TRUE(record.WriteShort(short(0xBEEF)));
    EXPECT_EQ(DataOf(record), (Bytes{0xEF, 0xBE}));
    ASSERT_TRUE(record.WriteByte(0x80));
    EXPECT_EQ(DataOf(record), (Bytes{0x80}));
    // Zeros inside the blob show that the given length decides how much is copied, not a
    // terminator.
    const unsigned char blob[] = {0, 1, 0, 2, 0};
    ASSERT_TRUE(record.WriteBlob(blob, sizeof blob));
    EXPECT_EQ(DataOf(record), Bytes(blob, blob + sizeof blob));
    ASSERT_TRUE(record.WriteBlob(nullptr, 0));
    EXPECT_EQ(record.GetLength(), 0u);
    EXPECT_EQ(record.GetData(), nullptr);
    EXPECT_FALSE(record.WriteBlob(nullptr, 3));  // no bytes to copy: the record stays empty
    EXPECT_EQ(record.GetLength(), 0u);
    EXPECT_EQ(Text(record.GetName()), L"v");
}

TEST(ValueRecordTest, WriteBlobMayCopyFromTheRecordItself)
{
    // From a block to a shorter block, to the record's own bytes, and within them.
    ValueRecord record = Record(L"v", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The source points into the record's own storage. If the old bytes were released or
    // overwritten before the copy was made, the data read here would be gone, so a write has to
    // cope with a source that overlaps its target.
    ASSERT_TRUE(record.WriteBlob(record.GetData() + 1, 10));
    EXPECT_EQ(DataOf(record), (Bytes{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_TRUE(record.WriteBlob(record.GetData() + 2, 5));
    EXPECT_EQ(DataOf(record), (Bytes{4, 5, 6, 7, 8}));
    // Source and target overlap by all but one byte at each end: 5, 6, 7 move one place down,
    // which needs a copy that allows overlap.
    ASSERT_TRUE(record.WriteBlob(record.GetData() + 1, 3));
    EXPECT_EQ(DataOf(record), (Bytes{5, 6, 7}));
    ASSERT_TRUE(record.WriteBlob(record.GetData() + 1, 2));
    EXPECT_EQ(DataOf(record), (Bytes{6, 7}));
    ASSERT_TRUE(record.WriteBlob(record.GetData(), 2));  // same length: copied in place
    EXPECT_EQ(DataOf(record), (Bytes{6, 7}));
    ASSERT_TRUE(record.WriteBlob(record.GetData() + 1, 1));
    EXPECT_EQ(DataOf(record), (Bytes{7}));
}

TEST(ValueRecordTest, DataKeepsItsBytesAsItsLengthCrossesTheRecordsOwnRoom)
{
    // Short data lives in the record, longer in a block of its own: every length on both sides
    // of the border, reached from both sides, written, copied, moved and parsed back.
    const unsigned border = ValueRecord::InlineBytes;
    // The order matters as much as the values: the border is crossed upwards and downwards, by one
    // byte and by many, and through 0, so both kinds of storage are entered and left with old data
    // present.
    const unsigned lengths[] = {0, 1, border, border + 1, 100, border, 0, border + 1, 3, border - 1, 1};
    ValueRecord record(CZELString(L"v"));
    for (size_t step = 0; step < sizeof lengths / sizeof lengths[0]; ++step) {
        const unsigned length = lengths[step];
        SCOPED_TRACE(testing::Message() << "step " << step << ", " << length << " bytes");
        Bytes data(length);
        // The pattern depends on the step, so bytes left over from an earlier step do not pass for
        // new ones: step 2 starts at 33, step 3 at 49.
        for (unsigned i = 0; i < length; ++i) data[i] = (unsigned char)(step * 16 + i + 1);
        ASSERT_TRUE(record.WriteBlob(data.data(), length));
        EXPECT_EQ(DataOf(record), data);
        // One byte for the name "v", the data, and the fixed part made up of the name length byte
        // and the four-byte data length.
        EXPECT_EQ(record.GetSize(), 1 + length + ValueRecord::HeaderBytes);
        EXPECT_EQ(record.GetData() == nullptr, length == 0);

        ValueRecord copy(record);
        EXPECT_EQ(DataOf(copy), data);
        // Two empty records both give a null pointer, so the addresses can differ only when there
        // is data.
        if (length) {
            EXPECT_NE(copy.GetData(), record.GetData());
        }
        ValueRecord moved(std::move(copy));
        EXPECT_EQ(DataOf(moved), data);
        // A record moved from is left empty with a null pointer. This holds for short data too,
        // where the bytes sit in the record and have to be copied across.
        EXPECT_EQ(copy.GetLength(), 0u);
        EXPECT_EQ(copy.GetData(), nullptr);
        // The target starts with 20 bytes for odd lengths and 2 for even ones, so assignment meets
        // old data of differing size and has to replace it together with the name.
        ValueRecord assigned = Record(L"w", Bytes(length % 2 ? 20 : 2, 0xAA));
        assigned = std::move(moved);
        EXPECT_EQ(DataOf(assigned), data);
        EXPECT_EQ(Text(assigned.GetName()), L"v");

        const Bytes bytes = Serialised(record);
        // The choice is reversed here, so for a given length Parse meets a target of the other
        // size than the assignment did.
        ValueRecord parsed = Record(L"old", Bytes(length % 2 ? 2 : 20, 0xBB));
        ASSERT_EQ(parsed.Parse(bytes.data(), unsigned(bytes.size())), bytes.size());
        EXPECT_EQ(DataOf(parsed), data);
        EXPECT_EQ(Text(parsed.GetName()), L"v");
    }
}

TEST(ValueRecordTest, StringsAreUtf8WithoutTerminator)
{
    struct Case {
        const char* name;
        std::wstring text;
        Bytes stored;
    } cases[] = {
        {"empty", L"", {}},
        {"ascii", L"Hi", {'H', 'i'}},
        {"cyrillic", L"\u041F\u0440\u0438", {0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8}},
        {"outside the basic plane", L"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
        {"embedded zero", std::wstring(L"a\0b", 3), {'a', 0x00, 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRecord record = Record(L"s", {0x01});
        // Passing the length explicitly keeps the text behind the embedded zero; built from the
        // pointer alone, the string would end at "a".
        ASSERT_TRUE(record.WriteString(CZELString(c.text.c_str(), int(c.text.size())), false));
        EXPECT_EQ(DataOf(record), c.stored);
        // Reading has to restore the exact text from the byte count, since no terminator is
        // stored. The character outside the basic plane is two UTF-16 units and four UTF-8 bytes,
        // so unit and byte counts differ both ways.
        EXPECT_EQ(Text(record.ReadString(false)), c.text);
    }
}

TEST(ValueRecordTest, ScrambledStringsRoundTripAndLeaveStoredBytesAlone)
{
    ValueRecord record(CZELString(L"p"));
    ASSERT_TRUE(record.WriteString(CZELString(L"abc"), true));
    // A byte b at index i is stored as 254 - i - b, cut to eight bits: 'a' is 97, giving 157
    // (0x9D); 'b' gives 254-1-98 = 155 (0x9B); 'c' gives 254-2-99 = 153 (0x99).
    EXPECT_EQ(DataOf(record), (Bytes{0x9D, 0x9B, 0x99}));
    EXPECT_EQ(Text(record.ReadString(true)), L"abc");
    EXPECT_EQ(DataOf(record), (Bytes{0x9D, 0x9B, 0x99}));  // unscrambled in a copy only

    struct Case {
        const char* name;
        std::wstring text;
    } cases[] = {
        {"empty", L""},
        {"cyrillic", L"\u041F\u0430\u0440\u043E\u043B\u044C"},
        {"longer than 256 bytes, so the index wraps", std::wstring(300, L'z') + L"\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRecord r(CZELString(L"p"));
        ASSERT_TRUE(r.WriteString(CZELString(c.text.c_str()), true));
        EXPECT_EQ(Text(r.ReadString(true)), c.text);
        // Reading without unscrambling must show different text, which proves that the flag
        // changed the stored bytes. An empty string has nothing to change, so its length is
        // checked instead.
        if (!c.text.empty()) EXPECT_NE(Text(r.ReadString(false)), c.text);
        else EXPECT_EQ(r.GetLength(), 0u);
    }
}

TEST(ValueRecordTest, ScrambleIsItsOwnInverse)
{
    // 600 bytes take the index past 256 twice, which covers the wrap in the arithmetic.
    Bytes all(600);
    for (size_t i = 0; i < all.size(); ++i) all[i] = (unsigned char)(i * 7);
    Bytes copy = all;
    ValueRecord::Scramble(copy.data(), unsigned(copy.size()));
    EXPECT_EQ(copy[0], (unsigned char)(254 - all[0]));
    // all[300] is 2100 cut to eight bits, 52, so the result is 254-300-52 = -98, stored as 158.
    // Applying the same step again gives 254-300-158 = -204, which is 52 once more.
    EXPECT_EQ(copy[300], (unsigned char)(254 - 300 - all[300]));
    ValueRecord::Scramble(copy.data(), unsigned(copy.size()));
    EXPECT_EQ(copy, all);
    ValueRecord::Scramble(nullptr, 5);  // nothing to do, no crash
}

TEST(ValueRecordTest, CopiesNeverShareBytes)
{
    for (const Bytes& data : {Bytes{1, 2, 3}, Bytes(20, 4)}) {
        SCOPED_TRACE(testing::Message() << data.size() << " bytes");
        // Other bytes of the same length: the write reuses the copy's storage, so if that storage
        // were shared, the original would change with it.
        const Bytes other(data.size(), 9);
        ValueRecord original = Record(L"x", data);
        ValueRecord copy(original);
        ASSERT_NE(copy.GetData(), original.GetData());
        ASSERT_TRUE(copy.WriteBlob(other.data(), unsigned(other.size())));  // same length: written in place
        EXPECT_EQ(DataOf(original), data);

        ValueRecord assigned;
        assigned = original;
        ASSERT_NE(assigned.GetData(), original.GetData());
        EXPECT_EQ(DataOf(assigned), data);
        EXPECT_EQ(Text(assigned.GetName()), L"x");
        // Self-assignment must not drop the record's bytes before reading them, as source and
        // target are the same object.
        assigned = assigned;
        EXPECT_EQ(DataOf(assigned), data);
    }
}

// ---- the list -------------------------------------------------------------------------------

TEST(ValueRecordListTest, SerialisesInAppendOrderToGoldenBytes)
{
    ValueRecordList list;
    // Add returns the index of the new record, and a second "b" gets its own entry.
    EXPECT_EQ(list.Add(Record(L"b", {0x02})), 0);
    EXPECT_EQ(list.Add(Record(L"A", {})), 1);
    EXPECT_TRUE(list.Append(Record(L"b", {0x03, 0x04})));
    const Bytes expected = {0x01, 'b', 0x01, 0x00, 0x00, 0x00, 0x02,        // "b" = 02
                            0x01, 'A', 0x00, 0x00, 0x00, 0x00,              // "A", empty
                            0x01, 'b', 0x02, 0x00, 0x00, 0x00, 0x03, 0x04}; // "b" = 03 04
    EXPECT_EQ(list.GetSize(), expected.size());
    EXPECT_EQ(Serialised(list), expected);

    // The three records take 7+6+8 = 21 bytes and the buffer has 20. The first two would fit, yet
    // nothing may be written.
    Bytes small(expected.size() - 1, 0xCC);
    EXPECT_EQ(list.Serialise(small.data(), unsigned(small.size())), 0u);
    EXPECT_EQ(small, Bytes(expected.size() - 1, 0xCC));
    EXPECT_EQ(list.Serialise(nullptr, 100), 0u);

    ValueRecordList parsed;
    EXPECT_EQ(parsed.Parse(expected.data(), unsigned(expected.size())), expected.size());
    ASSERT_EQ(parsed.GetCount(), 3);
    EXPECT_EQ(Serialised(parsed), expected);
}

TEST(ValueRecordListTest, KeepsEqualNamesInInputOrderAndFindsTheFirst)
{
    Bytes input = Concat({Form(Ascii("Nick"), {1}), Form(Ascii("other"), {2}), Form(Ascii("NICK"), {3})});
    ValueRecordList list;
    ASSERT_EQ(list.Parse(input.data(), unsigned(input.size())), input.size());
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Text(list.Get(0)->GetName()), L"Nick");
    EXPECT_EQ(Text(list.Get(2)->GetName()), L"NICK");
    // "nick" matches both "Nick" and "NICK", as names are compared without regard to case; the
    // earlier record wins, while the later one stays reachable by index.
    const ValueRecord* found = list.Find(CZELString(L"nick"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(DataOf(*found), (Bytes{1}));
    EXPECT_EQ(list.Find(CZELString(L"absent")), nullptr);
}

TEST(ValueRecordListTest, GetPastTheEndGivesTheLastRecord)
{
    ValueRecordList list;
    EXPECT_EQ(list.Get(0), nullptr);  // empty: nothing to give
    list.Add(Record(L"first", {1}));
    list.Add(Record(L"last", {2}));
    EXPECT_EQ(Text(list.Get(1)->GetName()), L"last");
    EXPECT_EQ(Text(list.Get(2)->GetName()), L"last");
    // An index beyond the end is clamped to the last record rather than refused, so a loop over
    // Get must be bounded by GetCount: waiting for null would never end on a list that holds
    // anything. A negative index does give null.
    EXPECT_EQ(Text(list.Get(1000)->GetName()), L"last");
    EXPECT_EQ(list.Get(-1), nullptr);
}

TEST(ValueRecordListTest, GrowsPastManyRecordsKeepingOrder)
{
    ValueRecordList list;
    // The data byte is the index itself, which stays below 256 and so identifies its record after
    // the list has grown.
    for (int i = 0; i < 250; ++i) ASSERT_EQ(list.Add(Record(std::to_wstring(i).c_str(), {(unsigned char)i})), i);
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(Text(list.Get(i)->GetName()), std::to_wstring(i));
        EXPECT_EQ(list.Get(i)->ReadByte(), (unsigned char)i);
    }
}

TEST(ValueRecordListTest, ParseAppendsAndAMalformedRecordEmptiesTheList)
{
    Bytes good = Concat({Form(Ascii("a"), {1}), Form(Ascii("b"), {2})});
    ValueRecordList list;
    list.Add(Record(L"held", {9}));
    // The result counts the input consumed and leaves out the record held before, though the
    // parsed records are appended behind it.
    EXPECT_EQ(list.Parse(good.data(), unsigned(good.size())), good.size());
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Text(list.Get(0)->GetName()), L"held");

    EXPECT_EQ(list.Parse(good.data(), 0), 0u);  // empty input changes nothing
    EXPECT_EQ(list.GetCount(), 3);

    // The second record claims one byte more than is left.
    Bytes bad = Concat({Form(Ascii("a"), {1}), {0x01, 'b', 0x02, 0x00, 0x00, 0x00, 0x02}});
    // Failure drops more than the bad record: the good one before it and the three held earlier go
    // as well. A caller that needs its old records has to keep a copy before parsing.
    EXPECT_EQ(list.Parse(bad.data(), unsigned(bad.size())), 0u);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ValueRecordListTest, EveryTruncationKeepsWholeRecordsOrNothing)
{
    Bytes first = Form(Ascii("one"), {1, 1});
    Bytes second = Form(Ascii(""), {});
    Bytes third = Form(Ascii("three"), {3, 3, 3});
    Bytes sample = Concat({first, second, third});
    // The records take 10, 5 and 13 bytes, so the boundaries are 10, 15 and 28.
    const size_t boundaries[] = {first.size(), first.size() + second.size(), sample.size()};
    // Cuts start at 1 because empty input is a case of its own, which leaves the container as it
    // was.
    for (size_t cut = 1; cut <= sample.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        int whole = 0;
        bool atBoundary = false;
        for (size_t b : boundaries) {
            // Whole counts the records that end at or before the cut, but it matters only at a
            // boundary: a cut at 12 holds one whole record and still has to give an empty
            // container.
            if (cut >= b) ++whole;
            if (cut == b) atBoundary = true;
        }
        ValueRecordList list;
        ValueRecordMap map;
        unsigned listResult = list.Parse(sample.data(), unsigned(cut));
        unsigned mapResult = map.Parse(sample.data(), unsigned(cut));
        if (atBoundary) {
            EXPECT_EQ(listResult, cut);
            EXPECT_EQ(list.GetCount(), whole);
            EXPECT_EQ(mapResult, cut);
            EXPECT_EQ(map.GetCount(), whole);
        } else {
            EXPECT_EQ(listResult, 0u);
            EXPECT_EQ(list.GetCount(), 0);
            EXPECT_EQ(mapResult, 0u);
            EXPECT_EQ(map.GetCount(), 0);
        }
    }
}

TEST(ValueRecordListTest, ARecordHandedOverKeepsItsBlock)
{
    ValueRecordList list;
    // One byte more than fits inside a record, so this is the shortest data that lives in a
    // separate block, whose address can be followed.
    ValueRecord record = Record(L"moved", Bytes(ValueRecord::InlineBytes + 1, 3));
    const unsigned char* bytes = record.GetData();
    ASSERT_EQ(list.Add(std::move(record)), 0);
    // The same address after the move shows that the block was handed over, not copied. Data short
    // enough to live inside the record has no such fixed address, so for "short" only the bytes
    // are compared.
    EXPECT_EQ(list.Get(0)->GetData(), bytes);
    EXPECT_EQ(DataOf(*list.Get(0)), Bytes(ValueRecord::InlineBytes + 1, 3));
    EXPECT_EQ(Text(list.Get(0)->GetName()), L"moved");
    ASSERT_EQ(list.Add(Record(L"short", {1, 2, 3})), 1);
    EXPECT_EQ(DataOf(*list.Get(1)), (Bytes{1, 2, 3}));
    EXPECT_EQ(list.Get(0)->GetData(), bytes);  // the list's growth moved the record, not its bytes
}

TEST(ValueRecordListTest, CopiesAreDeep)
{
    ValueRecordList list;
    list.Add(Record(L"a", {1}));
    ValueRecordList copy(list);
    ASSERT_EQ(copy.GetCount(), 1);
    ASSERT_NE(copy.Get(0), list.Get(0));
    // Writing through the copy and reading the original shows that the records themselves are
    // separate, not merely the arrays that hold them.
    copy.Get(0)->WriteByte(7);
    EXPECT_EQ(list.Get(0)->ReadByte(), 1);

    ValueRecordList assigned;
    // A record already present shows that assignment replaces the contents instead of appending to
    // them.
    assigned.Add(Record(L"gone", {}));
    assigned = list;
    ASSERT_EQ(assigned.GetCount(), 1);
    EXPECT_EQ(Text(assigned.Get(0)->GetName()), L"a");
}

// ---- the map --------------------------------------------------------------------------------

TEST(ValueRecordMapTest, SerialisesInCaseInsensitiveNameOrderWhateverTheInsertionOrder)
{
    const wchar_t* names[] = {L"beta", L"Alpha", L"gamma", L"ALPHA2", L"_under", L"Zed", L"1st"};
    // Forward, backward and mixed insertion. The data byte is the index into names, so the
    // expected bytes also show that each record kept its own data while being sorted.
    const int orders[][7] = {{0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {3, 0, 6, 1, 5, 2, 4}};
    // Folded to lower case: digits, then '_' (0x5F), then letters.
    const Bytes expected = Concat({Form(Ascii("1st"), {6}), Form(Ascii("_under"), {4}), Form(Ascii("Alpha"), {1}),
                                   Form(Ascii("ALPHA2"), {3}), Form(Ascii("beta"), {0}), Form(Ascii("gamma"), {2}),
                                   Form(Ascii("Zed"), {5})});
    for (const auto& order : orders) {
        SCOPED_TRACE("order starting with " + std::to_string(order[0]));
        ValueRecordMap map;
        for (int i : order) EXPECT_EQ(map.Insert(Record(names[i], {(unsigned char)i})), 1);
        EXPECT_EQ(map.GetCount(), 7);
        EXPECT_EQ(map.GetSize(), expected.size());
        // "Alpha" precedes "ALPHA2" because a name sorts before a longer one that begins with it.
        // Folding to upper case would put '_' (0x5F) behind 'Z' (0x5A), change this order and so
        // change the serialised bytes.
        EXPECT_EQ(Serialised(map), expected);
    }
}

TEST(ValueRecordMapTest, InsertKeepsTheFirstRecordOfAName)
{
    ValueRecordMap map;
    EXPECT_EQ(map.Insert(Record(L"Key", {1})), 1);
    EXPECT_EQ(map.Insert(Record(L"KEY", {2, 2})), 1);  // present afterwards, but not replaced
    ValueRecord moved = Record(L"key", {3});
    // Moving a record in follows the same rule: 1 says that the name is present, not that this
    // record was stored. A caller that wants to replace the value has to go through the record
    // that Find gives.
    EXPECT_EQ(map.Insert(std::move(moved)), 1);
    ASSERT_EQ(map.GetCount(), 1);
    const ValueRecord* found = map.Find(CZELString(L"kEy"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Text(found->GetName()), L"Key");
    EXPECT_EQ(DataOf(*found), (Bytes{1}));

    // Parsing equal names keeps the first too.
    Bytes input = Concat({Form(Ascii("Nick"), {1}), Form(Ascii("NICK"), {2})});
    ValueRecordMap parsed;
    // Both records count as consumed, 10 bytes each, though one of them is dropped as a duplicate.
    // A result equal to the input size therefore does not tell how many records the map holds.
    ASSERT_EQ(parsed.Parse(input.data(), unsigned(input.size())), input.size());
    ASSERT_EQ(parsed.GetCount(), 1);
    EXPECT_EQ(DataOf(*parsed.Find(CZELString(L"nick"))), (Bytes{1}));
}

TEST(ValueRecordMapTest, AMalformedRecordClearsTheWholeMap)
{
    ValueRecordMap map;
    map.Insert(Record(L"held", {1}));
    Bytes good = Form(Ascii("a"), {1});
    EXPECT_EQ(map.Parse(good.data(), 0), 0u);  // empty input changes nothing
    EXPECT_EQ(map.GetCount(), 1);

    // The second record announces two data bytes and only one follows.
    Bytes bad = Concat({good, {0x01, 'b', 0x02, 0x00, 0x00, 0x00, 0x02}});
    EXPECT_EQ(map.Parse(bad.data(), unsigned(bad.size())), 0u);
    EXPECT_EQ(map.GetCount(), 0);
    // Lookup must agree with the count: the record held before the failed parse is gone as well.
    EXPECT_EQ(map.Find(CZELString(L"held")), nullptr);

    map.Insert(Record(L"x", {}));
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetSize(), 0u);
}

TEST(ValueRecordMapTest, SerialiseRefusesAbsentOrSmallBuffers)
{
    ValueRecordMap map;
    map.Insert(Record(L"a", {1}));
    map.Insert(Record(L"b", {2}));
    // Two records of 7 bytes make 14, so the buffer has 13. The first record would fit, but the
    // map, like the list, writes all or nothing.
    Bytes small(map.GetSize() - 1, 0xCC);
    EXPECT_EQ(map.Serialise(small.data(), unsigned(small.size())), 0u);
    EXPECT_EQ(small, Bytes(small.size(), 0xCC));
    EXPECT_EQ(map.Serialise(nullptr, 100), 0u);
}

TEST(ValueRecordMapTest, ANameThatGrowsPastTheLengthByteIsSkipped)
{
    // 255 bytes that are no UTF-8 decode to replacement characters of three bytes each: such a
    // name could never be written back, so the record is left out and its neighbours stay.
    Bytes input = Concat({Form(Ascii("before"), {1}), Form(Bytes(255, 0xFF), {2}), Form(Ascii("after"), {3})});
    ValueRecord lone;
    // "before" takes 1+6+4+1 = 12 bytes, so the odd record starts at offset 12. Parsing it alone
    // succeeds and returns 261; it is the name's length once encoded again that makes it unfit for
    // a container.
    ASSERT_EQ(lone.Parse(input.data() + 12, unsigned(input.size() - 12)), 255u + 1 + 5);
    // How invalid bytes are decoded depends on the platform's conversion. With three bytes for
    // each of 255 replacement characters the name needs 765, far over the limit; where it stays
    // short, the case does not arise.
    if (lone.HasValidName()) GTEST_SKIP() << "the platform keeps these bytes short in UTF-8";

    ValueRecordMap map;
    // The skipped record's bytes still count: 12+261+11 = 284, the full input. Skipping is not a
    // failure, unlike a record cut short, which empties the map.
    EXPECT_EQ(map.Parse(input.data(), unsigned(input.size())), input.size());
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_NE(map.Find(CZELString(L"before")), nullptr);
    EXPECT_NE(map.Find(CZELString(L"after")), nullptr);

    // The list keeps the same rule, so both containers hold only records that they can write back.
    ValueRecordList list;
    EXPECT_EQ(list.Parse(input.data(), unsigned(input.size())), input.size());
    EXPECT_EQ(list.GetCount(), 2);
}
