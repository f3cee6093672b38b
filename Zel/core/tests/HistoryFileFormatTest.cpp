/*
 * Pins the history file's byte layout and the rules for reading it back. Small builders put
 * headers and records together by hand, and the tests compare these with what HistoryFormat
 * encodes, decodes or refuses. A header is 44 fixed bytes and two length-prefixed strings; a
 * record is a 6-byte head and a body of tagged items. Later tests cover how a record becomes a
 * chat log entry, and how a long message is split over several records by bits in a flag byte and
 * joined again. All numbers are stored high byte first.
 */
#include "Zel/core/history/HistoryFileFormat.h"

#include "ZELCommon/ZELTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// A braced part such as {0, 1} is a list of byte values, here two bytes, while Bytes(26, 0) in
// parentheses is 26 zeros. Mixing up the two forms changes the layout without a compile error.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Leaves out the terminating zero; where the format wants one, the caller adds it.
Bytes Ascii(const char* text)
{
    return Bytes(text, text + std::char_traits<char>::length(text));
}

// High byte first: 0x5F5E1000 becomes 5F 5E 10 00.
Bytes BE32(unsigned n)
{
    return {(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8), (unsigned char)n};
}

// Uses the stored length, so characters after an embedded zero would be compared too, and a string
// without a buffer gives an empty one.
std::wstring Text(const CZELString& s)
{
    return s.GetBuffer() ? std::wstring(s.GetBuffer(), size_t(s.GetLength())) : std::wstring();
}

// The 44 fixed bytes of a header, by hand.
Bytes Fixed(unsigned total, unsigned count, unsigned last, unsigned char version = 1)
{
    // 3 + 1 + 4 + 26 + 4 + 4 + 2 = 44 bytes. That puts the total at offset 4, the 26 unused bytes
    // at 8, the record count at 34, the last number at 38 and the created field at 42.
    return Concat({Ascii("ZHF"), {version}, BE32(total), Bytes(26, 0), BE32(count), BE32(last), {0, 1}});
}

// A header string: u16 length with the zero byte, the bytes, the zero.
Bytes FromWide(const char* text)
{
    Bytes bytes = Ascii(text);
    // The length counts the zero byte as well: "Bob" becomes 00 04 'B' 'o' 'b' 00.
    unsigned short length = (unsigned short)(bytes.size() + 1);
    return Concat({{(unsigned char)(length >> 8), (unsigned char)length}, bytes, {0}});
}

TEST(HistoryFileFormatTest, NewHeaderMatchesTheGoldenBytes)
{
    HistoryHeader header = HistoryFormat::NewHeader(CZELString(L"12345"), CZELString(L"Bob"));
    Bytes golden = Concat({Fixed(0, 0, 0), FromWide("12345"), FromWide("Bob")});
    // Checks the hand-made bytes before they are used as the measure: 44 fixed, then 2 + 6 for
    // "12345" and 2 + 4 for "Bob", 58 in all.
    ASSERT_EQ(44u + 2 + 6 + 2 + 4, golden.size());
    EXPECT_EQ(golden, HistoryFormat::EncodeHeader(header));
    EXPECT_EQ(golden.size(), header.GetSize());
}

TEST(HistoryFileFormatTest, EmptyStringsAreOneZeroByte)
{
    HistoryHeader header = HistoryFormat::NewHeader(CZELString(), CZELString());
    // Even an empty string takes three bytes, a length of 1 and the zero, so the smallest new
    // header is 50 bytes.
    EXPECT_EQ(Concat({Fixed(0, 0, 0), {0, 1, 0}, {0, 1, 0}}), HistoryFormat::EncodeHeader(header));
}

TEST(HistoryFileFormatTest, HeaderStringsAreUtf8)
{
    HistoryHeader header = HistoryFormat::NewHeader(CZELString(L"\x0416"), CZELString(L"\x20AC"));
    // The length counts UTF-8 bytes and not characters: U+0416 is two bytes and gets length 3,
    // U+20AC is three bytes and gets length 4.
    EXPECT_EQ(Concat({Fixed(0, 0, 0), {0, 3, 0xD0, 0x96, 0}, {0, 4, 0xE2, 0x82, 0xAC, 0}}),
              HistoryFormat::EncodeHeader(header));
    EXPECT_EQ(L"\x0416", Text(HistoryFormat::HeaderText(header.contactName)));
    EXPECT_EQ(L"\x20AC", Text(HistoryFormat::HeaderText(header.alias)));
}

TEST(HistoryFileFormatTest, DecodesAHeaderAndKeepsWhatItDoesNotUse)
{
    Bytes bytes = Concat({Ascii("ZHF"), {1}, BE32(0x11223344), Bytes(26, 0), BE32(7), BE32(9), {0, 5},
                          FromWide("a"), FromWide("bc")});
    // Gives each of the 26 unused bytes its own value, A0 to B9, so the comparison after
    // re-encoding would catch one that was dropped, cleared or moved.
    for (int i = 0; i < 26; ++i) bytes[8 + i] = (unsigned char)(0xA0 + i);
    HistoryHeader header;
    HistoryFormat::HeaderDecode decoded = HistoryFormat::DecodeHeader(bytes.data(), bytes.size(), header);
    ASSERT_EQ(HistoryOk, decoded.result);
    EXPECT_EQ(0x11223344u, header.totalSize);
    EXPECT_EQ(7u, header.recordCount);
    EXPECT_EQ(9u, header.lastNumber);
    EXPECT_EQ(5, header.created);
    EXPECT_EQ(L"a", Text(HistoryFormat::HeaderText(header.contactName)));
    EXPECT_EQ(L"bc", Text(HistoryFormat::HeaderText(header.alias)));
    EXPECT_EQ(bytes.size(), header.GetSize());
    EXPECT_EQ(bytes, HistoryFormat::EncodeHeader(header));  // written back as read

    // Bytes after the header are not its business.
    Bytes longer = Concat({bytes, {0, 1, 2, 3}});
    EXPECT_EQ(HistoryOk, HistoryFormat::DecodeHeader(longer.data(), longer.size(), header).result);
    // The size must come from the header's own lengths and not from the size of the buffer passed
    // in, which is four bytes longer here.
    EXPECT_EQ(bytes.size(), header.GetSize());
}

TEST(HistoryFileFormatTest, StringsAreKeptInTheFormTheyWereRead)
{
    // No zero byte, and bytes after a zero: a damaged file's strings still round-trip unchanged, so
    // a rewritten header keeps its length.
    Bytes bytes = Concat({Fixed(0, 0, 0), {0, 2, 'a', 'b'}, {0, 4, 'c', 0, 'd', 0}});
    // The first string has length 2 and no zero, and reads as "ab". The second has length 4 and
    // reads as "c", yet its bytes after the zero must be kept for writing.
    HistoryHeader header;
    ASSERT_EQ(HistoryOk, HistoryFormat::DecodeHeader(bytes.data(), bytes.size(), header).result);
    EXPECT_EQ(L"ab", Text(HistoryFormat::HeaderText(header.contactName)));
    EXPECT_EQ(L"c", Text(HistoryFormat::HeaderText(header.alias)));
    EXPECT_EQ(bytes, HistoryFormat::EncodeHeader(header));

    // A length of 0 with no bytes at all also reads as empty, but must not turn into the
    // three-byte form on writing: that would lengthen the header and shift whatever follows it.
    Bytes empty = Concat({Fixed(0, 0, 0), {0, 0}, {0, 0}});
    ASSERT_EQ(HistoryOk, HistoryFormat::DecodeHeader(empty.data(), empty.size(), header).result);
    EXPECT_TRUE(HistoryFormat::HeaderText(header.contactName).IsEmpty());
    EXPECT_EQ(empty, HistoryFormat::EncodeHeader(header));
}

TEST(HistoryFileFormatTest, RejectsWhatIsNotAVersionOneHeader)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    const Bytes fixed = Fixed(0, 0, 0);
    // The fixed part without its three magic bytes, so the rows with another magic are right in
    // every other respect.
    const Bytes afterMagic(fixed.begin() + 3, fixed.end());
    const Case cases[] = {
        {"version 2", Concat({Fixed(0, 0, 0, 2), FromWide("a"), FromWide("b")}), HistoryBadVersion},
        {"version 0", Concat({Fixed(0, 0, 0, 0), FromWide("a"), FromWide("b")}), HistoryBadVersion},
        {"wrong magic", Concat({Ascii("ZHG"), afterMagic, FromWide("a"), FromWide("b")}),
         HistoryBadHeader},
        {"lower-case magic", Concat({Ascii("zhf"), afterMagic, FromWide("a"), FromWide("b")}),
         HistoryBadHeader},
        {"string 1 runs past the end", Concat({Fixed(0, 0, 0), {0xFF, 0xFF}, Ascii("abc")}), HistoryBadHeader},
        {"string 2 runs past the end", Concat({Fixed(0, 0, 0), FromWide("a"), {0x00, 0x09}, Ascii("abc")}), HistoryBadHeader},
    };
    // A wrong version has a result of its own, while a wrong magic and a string that runs past the
    // end share HistoryBadHeader.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryHeader header;
        EXPECT_EQ(c.result, HistoryFormat::DecodeHeader(c.bytes.data(), c.bytes.size(), header).result);
    }
}

TEST(HistoryFileFormatTest, EveryTruncationOfAHeaderAsksForMore)
{
    Bytes bytes = Concat({Fixed(35, 1, 1), FromWide("12345"), FromWide("Bob")});
    // Cuts at 0 to 57 of the 58 bytes, so the input ends once inside or at the edge of every
    // field, length bytes and strings included.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Bytes input(bytes.begin(), bytes.begin() + cut);
        HistoryHeader header;
        HistoryFormat::HeaderDecode decoded = HistoryFormat::DecodeHeader(input.data(), input.size(), header);
        // A header that is merely incomplete gives the same result as a malformed one; the needed
        // size is what lets a reader go on.
        EXPECT_EQ(HistoryBadHeader, decoded.result);
        // Reading what it asks for, again and again, reaches the whole header.
        EXPECT_GT(decoded.needed, cut);
        // Asking for more than the header has would fail on a file that ends right after it.
        EXPECT_LE(decoded.needed, bytes.size());
        EXPECT_LE(decoded.errorOffset, cut);
    }
    HistoryHeader header;
    EXPECT_EQ(HistoryOk, HistoryFormat::DecodeHeader(bytes.data(), bytes.size(), header).result);
}

TEST(HistoryFileFormatTest, HostileStringLengthAsksOnlyForWhatItSays)
{
    Bytes bytes = Concat({Fixed(0, 0, 0), {0xFF, 0xFF}, Ascii("ab")});
    HistoryHeader header;
    HistoryFormat::HeaderDecode decoded = HistoryFormat::DecodeHeader(bytes.data(), bytes.size(), header);
    EXPECT_EQ(HistoryBadHeader, decoded.result);
    // The request covers the 44 fixed bytes, the first length, the 65,535 bytes it claims and the
    // second string's length field: 65,583. As a length has only 16 bits, one string cannot ask
    // for more than that.
    EXPECT_EQ(44u + 2 + 0xFFFF + 2, decoded.needed);
    // The error is placed at the start of the string that does not fit, not at the end of the
    // input.
    EXPECT_EQ(44u, decoded.errorOffset);
}

// The record of the first message "Hi", sent at 0x5F5E1000, by hand.
const Bytes kGoldenRecord = Concat({{0x00, 0x01}, BE32(29),
                                    {0x00, 0x01, 0x00, 0x04}, BE32(1),
                                    {0x00, 0x02, 0x00, 0x04}, BE32(0x5F5E1000),
                                    {0x00, 0x03, 0x00, 0x03, 0x01, 0x00, 0x01},
                                    {0x00, 0x04, 0x00, 0x02, 'H', 'i'}});

// Sets flag1 to 0 and flag2 to 1, which with direction 1 gives the flag bytes 01 00 01 of the
// golden record. Tests that need another flag1 change it afterwards.
HistoryRecord Record(unsigned number, unsigned time, unsigned char direction, const wchar_t* text)
{
    HistoryRecord record;
    record.number = number;
    record.time = time;
    record.direction = direction;
    record.flag1 = 0;
    record.flag2 = 1;
    record.text = CZELString(text);
    return record;
}

TEST(HistoryFileFormatTest, RecordMatchesTheGoldenBytes)
{
    EXPECT_EQ(kGoldenRecord, HistoryFormat::EncodeRecord(Record(1, 0x5F5E1000, 1, L"Hi")));
    // The body length leaves out the 6-byte head. The items take 8 for the number, 8 for the time,
    // 7 for the flags and 6 for "Hi", each with a 2-byte tag and a 2-byte length: 29, in a record
    // of 35 bytes.
    EXPECT_EQ(29u, HistoryFormat::RecordBodyLength(kGoldenRecord.data()));
    unsigned number = 0;
    EXPECT_TRUE(HistoryFormat::IsWrittenRecord(kGoldenRecord.data(), kGoldenRecord.size(), &number));
    EXPECT_EQ(1u, number);
}

TEST(HistoryFileFormatTest, RecordsRoundTrip)
{
    // Covers the edges: an empty text, the largest number and time, characters of two and four
    // UTF-8 bytes including a surrogate pair, a direction above 1, and a line break that must not
    // be converted.
    const HistoryRecord records[] = {
        Record(1, 0, 0, L""),
        Record(0xFFFFFFFF, 0xFFFFFFFF, 1, L"\x041F\x0440\x0438\x0432\x0435\x0442 \xD83D\xDE00"),
        Record(7, 1234567890, 2, L"line\r\nnext"),
    };
    for (const HistoryRecord& record : records) {
        SCOPED_TRACE(record.number);
        Bytes bytes = HistoryFormat::EncodeRecord(record);
        // Has to hold before decoding, because the body is taken to be everything after the 6-byte
        // head.
        ASSERT_EQ(bytes.size() - 6, HistoryFormat::RecordBodyLength(bytes.data()));
        HistoryRecord back;
        ASSERT_TRUE(HistoryFormat::DecodeRecordBody(bytes.data() + 6, bytes.size() - 6, back));
        EXPECT_EQ(record.number, back.number);
        EXPECT_EQ(record.time, back.time);
        EXPECT_EQ(record.direction, back.direction);
        EXPECT_EQ(record.flag1, back.flag1);
        EXPECT_EQ(record.flag2, back.flag2);
        EXPECT_EQ(Text(record.text), Text(back.text));
        EXPECT_TRUE(HistoryFormat::IsWrittenRecord(bytes.data(), bytes.size(), nullptr));
    }
}

TEST(HistoryFileFormatTest, TextIsStoredUpToItsFirstZeroAndWithinTheItemLength)
{
    // The explicit length puts the zero inside the string; without it the constructor would stop
    // there and the test would prove nothing.
    EXPECT_EQ("ab", HistoryFormat::TextBytes(CZELString(L"ab\0cd", 5)));
    EXPECT_EQ("", HistoryFormat::TextBytes(CZELString(L"\0x", 2)));

    // 'a' and 21,845 euro signs: 65,536 bytes of UTF-8, one too many; the cut must not split a sign.
    std::wstring wide = L"a" + std::wstring(21845, L'\x20AC');
    std::string stored = HistoryFormat::TextBytes(CZELString(wide.c_str(), int(wide.size())));
    // An item's length has 16 bits, so 65,535 bytes is the limit. One sign less gives 1 + 3 *
    // 21,844 = 65,533, and the two bytes left over cannot hold another.
    EXPECT_EQ(1u + 3 * 21844, stored.size());
    EXPECT_EQ('a', stored[0]);
    EXPECT_EQ("\xE2\x82\xAC", stored.substr(stored.size() - 3));

    HistoryRecord record = Record(1, 1, 0, L"");
    record.text = CZELString(wide.c_str(), int(wide.size()));
    Bytes bytes = HistoryFormat::EncodeRecord(record);
    // Shortening happens while encoding, so the lengths in the record must match the cut text and
    // not the original.
    EXPECT_TRUE(HistoryFormat::IsWrittenRecord(bytes.data(), bytes.size(), nullptr));
    HistoryRecord back;
    ASSERT_TRUE(HistoryFormat::DecodeRecordBody(bytes.data() + 6, bytes.size() - 6, back));
    // 21,845 characters remain: the 'a' and 21,844 signs.
    EXPECT_EQ(wide.substr(0, 21845), Text(back.text));
}

TEST(HistoryFileFormatTest, BodiesWithoutTimeFlagsOrTextAreRefused)
{
    struct Case {
        const char* name;
        Bytes body;
        bool usable;
    };
    // Items to combine, each a tag, a length and the data. The rows show which a body cannot do
    // without: time, flags and text are required, the number is not.
    const Bytes number = Concat({{0, 1, 0, 4}, BE32(3)});
    const Bytes time = Concat({{0, 2, 0, 4}, BE32(1000)});
    const Bytes flags = {0, 3, 0, 3, 1, 0, 1};
    const Bytes text = {0, 4, 0, 1, 'x'};
    const Case cases[] = {
        {"all four", Concat({number, time, flags, text}), true},
        {"any order, no number", Concat({text, flags, time}), true},
        {"only one flag byte", Concat({time, {0, 3, 0, 1, 1}, text}), true},
        {"empty text", Concat({time, flags, {0, 4, 0, 0}}), true},
        {"no time", Concat({number, flags, text}), false},
        {"no flags", Concat({number, time, text}), false},
        {"no text", Concat({number, time, flags}), false},
        {"empty flags", Concat({time, {0, 3, 0, 0}, text}), false},
        {"short time", Concat({{0, 2, 0, 2, 1, 2}, flags, text}), false},
        {"text cut short", Concat({time, flags, {0, 4, 0, 9, 'x'}}), false},
        {"nothing", {}, false},
    };
    // Presence and length are separate matters: a text of length 0 is usable, but flags of length
    // 0 or a time of two bytes are refused, as is a text that claims 9 bytes and has 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryRecord record;
        EXPECT_EQ(c.usable, HistoryFormat::DecodeRecordBody(c.body.data(), c.body.size(), record));
    }
    HistoryRecord record;
    // Picks the row without a number by its index, so rows must not be put in before it. The
    // missing number has to come back as 0.
    ASSERT_TRUE(HistoryFormat::DecodeRecordBody(cases[1].body.data(), cases[1].body.size(), record));
    EXPECT_EQ(0u, record.number);
    EXPECT_EQ(1000u, record.time);
}

TEST(HistoryFileFormatTest, OnlyRecordsAsAppendWritesThemCountAsWritten)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes withZero = kGoldenRecord;
    // Replaces the final 'i' and leaves every length right, so only a look at the text itself can
    // refuse this record.
    withZero.back() = 0;
    const Bytes body(kGoldenRecord.begin() + 6, kGoldenRecord.end());
    // Most rows keep the head's length in step with the body, so that just one thing is wrong: the
    // extra item adds 4 bytes and the head says 33. The swapped items would still do for
    // DecodeRecordBody, which takes any order; this check is stricter.
    const Case cases[] = {
        {"head marker 00 02", Concat({{0, 2}, BE32(29), body})},
        {"body length one more", Concat({{0, 1}, BE32(30), body})},
        {"one byte more", Concat({kGoldenRecord, {'!'}})},
        {"one byte less", Bytes(kGoldenRecord.begin(), kGoldenRecord.end() - 1)},
        {"zero byte in the text", withZero},
        {"an extra item", Concat({{0, 1}, BE32(33), body, {0, 5, 0, 0}})},
        {"items swapped", Concat({{0, 1}, BE32(29), Bytes(body.begin() + 8, body.begin() + 16),
                                  Bytes(body.begin(), body.begin() + 8), Bytes(body.begin() + 16, body.end())})},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HistoryFormat::IsWrittenRecord(c.bytes.data(), c.bytes.size(), nullptr));
    }
}

TEST(HistoryFileFormatTest, EntriesNameTheWriter)
{
    struct Case {
        unsigned char direction;
        int entryDirection;
        int kind;
        const wchar_t* name;
    };
    // Only direction 1 means the user's own side. Values such as 2 and 255 are treated like 0, so
    // an odd byte in a file still gives an entry under the contact's name.
    const Case cases[] = {{0, 0, 24, L"Alice"}, {1, 1, 25, L"Me"}, {2, 0, 24, L"Alice"}, {255, 0, 24, L"Alice"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.direction));
        ChatLogEntry entry =
            HistoryFormat::MakeEntry(Record(5, 1000000000, c.direction, L"text"), CZELString(L"Alice"), CZELString(L"Me"));
        EXPECT_EQ(c.entryDirection, entry.direction);
        EXPECT_EQ(c.kind, entry.kind);
        EXPECT_EQ(c.name, Text(entry.name));
        // The record's number, 5, is not carried over into the entry.
        EXPECT_EQ(0, entry.messageNumber);
        EXPECT_EQ(L"text", Text(entry.text));
        // The %c format depends on the locale, so the expected text is made by the same call
        // instead of being written out.
        EXPECT_EQ(L"(" + Text(CZELTime(1000000000u).ToString(CZELString(L"%c"))) + L")", Text(entry.timeText));
        // Were the formatted time empty, both sides above would still agree on "()"; the length
        // rules that out.
        EXPECT_GT(entry.timeText.GetLength(), 2);
    }
}

// Flag byte 1 of the records of one message: each piece's place, and "more follows" on all but the
// last; a message of one record keeps the byte its writer gave. The golden record of a first piece.
TEST(HistoryFileFormatTest, PiecesOfAMessageSayWhereTheyStand)
{
    // Bit 7 says that more follows, and bits 5 and 6 hold the place from 0. The middle of three is
    // 0x80 + 0x20 = 0xA0; the third of four with writer's bits 3 is 0x80 + 0x40 + 3 = 0xC3. With a
    // count of 1 the byte is left as it was.
    const struct Case {
        const char* name;
        unsigned char flag1;
        size_t index, count;
        unsigned char expected;
    } cases[] = {
        {"a message of one record", 0, 0, 1, 0},
        {"a message of one record keeps the writer's byte", 7, 0, 1, 7},
        {"the first of two", 0, 0, 2, 0x80},
        {"the last of two", 0, 1, 2, 0x20},
        {"the middle of three", 0, 1, 3, 0xA0},
        {"the last of four", 0, 3, 4, 0x60},
        {"the writer's low bits stay", 3, 2, 4, 0xC3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char flags = HistoryFormat::PieceFlags(c.flag1, c.index, c.count);
        EXPECT_EQ(int(c.expected), int(flags));
        HistoryRecord record = Record(1, 0, 0, L"");
        record.flag1 = flags;
        // A message of one record must read as place 0.
        EXPECT_EQ(c.count > 1 ? c.index : 0u, HistoryFormat::PieceIndex(record));
    }
    HistoryRecord first = Record(1, 0x5F5E1000, 1, L"Hi");
    first.flag1 = HistoryFormat::PieceFlags(0, 0, 2);
    Bytes golden = kGoldenRecord;
    // Offset 27 is flag byte 1: the 6-byte head, the 8-byte number and time items, the flag item's
    // 4-byte tag and length, then the direction byte.
    golden[6 + 8 + 8 + 4 + 1] = 0x80;
    EXPECT_EQ(golden, HistoryFormat::EncodeRecord(first));
    // Still a record as written, to every reader: one that knows no pieces shows it as a message.
    EXPECT_TRUE(HistoryFormat::IsWrittenRecord(golden.data(), golden.size(), nullptr));
    HistoryRecord head;
    // 33 bytes are just enough: the head, then 8 + 8 + 7 for the first three items and 4 for the
    // text's tag and length. None of the text is needed, and one byte less is refused below.
    ASSERT_TRUE(HistoryFormat::DecodeWrittenHead(golden.data(), 6 + 27, head));
    EXPECT_EQ(1u, head.number);
    EXPECT_EQ(0x5F5E1000u, head.time);
    EXPECT_EQ(1, head.direction);
    EXPECT_EQ(0x80, head.flag1);
    EXPECT_EQ(1, head.flag2);
    EXPECT_FALSE(HistoryFormat::DecodeWrittenHead(golden.data(), 6 + 26, head));
}

// Records join into one message only as its writer wrote them: each piece right after the one before
// it, numbered next, at the same time and from the same side. A message cut short, a piece whose start
// is gone, or pieces of two messages never join.
TEST(HistoryFileFormatTest, OnlyThePiecesOfOneMessageJoin)
{
    // Time and direction default to the same values for every piece, so a row differs only in what
    // it sets out to test.
    auto piece = [](unsigned number, const wchar_t* text, size_t index, size_t count, unsigned time = 100,
                    unsigned char direction = 0) {
        HistoryRecord record = Record(number, time, direction, text);
        record.flag1 = HistoryFormat::PieceFlags(0, index, count);
        return record;
    };
    // Each refusal breaks one condition. In "a piece skipped" the numbers 1 and 2 follow on but
    // the places are 0 and 2; in the row with number 5 the places follow on but the numbers do
    // not. Pieces that cannot join stay as records of their own, so no text is lost.
    const struct Case {
        const char* name;
        std::vector<HistoryRecord> records;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"three pieces", {piece(1, L"a", 0, 3), piece(2, L"b", 1, 3), piece(3, L"c", 2, 3)}, {L"abc"}},
        {"between messages", {Record(1, 1, 0, L"x"), piece(2, L"a", 0, 2), piece(3, L"b", 1, 2), Record(4, 1, 1, L"y")},
         {L"x", L"ab", L"y"}},
        {"two long messages back to back",
         {piece(1, L"a", 0, 2), piece(2, L"b", 1, 2), piece(3, L"c", 0, 2), piece(4, L"d", 1, 2)}, {L"ab", L"cd"}},
        {"cut short: the next message is no piece of it", {piece(1, L"a", 0, 3), Record(2, 100, 0, L"x")}, {L"a", L"x"}},
        {"cut short before the next long one", {piece(1, L"a", 0, 3), piece(2, L"c", 0, 2), piece(3, L"d", 1, 2)},
         {L"a", L"cd"}},
        {"a piece whose start is gone", {Record(1, 100, 0, L"x"), piece(3, L"b", 1, 2)}, {L"x", L"b"}},
        {"a piece whose start is gone, after another first piece", {piece(1, L"a", 0, 2), piece(5, L"b", 1, 2)},
         {L"a", L"b"}},
        {"a piece skipped", {piece(1, L"a", 0, 3), piece(2, L"c", 2, 3)}, {L"a", L"c"}},
        {"another time", {piece(1, L"a", 0, 2), piece(2, L"b", 1, 2, 101)}, {L"a", L"b"}},
        {"the other side", {piece(1, L"a", 0, 2), piece(2, L"b", 1, 2, 100, 1)}, {L"a", L"b"}},
        {"the last piece alone", {piece(7, L"c", 2, 3)}, {L"c"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // JoinPieces changes the list in place, so it works on a copy and the row keeps the
        // original for the check on the first number.
        std::vector<HistoryRecord> records = c.records;
        HistoryFormat::JoinPieces(records);
        std::vector<std::wstring> texts;
        for (const HistoryRecord& record : records) texts.push_back(Text(record.text));
        // Comparing the whole list also checks how many records are left, so a joined piece that
        // was not removed would fail here.
        EXPECT_EQ(c.expected, texts);
        // Each message is named by its first record.
        if (!records.empty()) {
            EXPECT_EQ(c.records.front().number, records.front().number);
        }
    }
}

}  // namespace
