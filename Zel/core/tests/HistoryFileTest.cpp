#include "Zel/core/history/HistoryFile.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/history/HistoryFileStream.h"
#include "Zel/core/history/SafeFileName.h"
#include "Zel/core/settings/SettingsStore.h"
#include "ZELCommon/ZELTime.h"

#include "ZELCommon/tests/ProcessMemory.h"
#include "ZELCommon/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

std::wstring Text(const CZELString& s)
{
    return s.GetBuffer() ? std::wstring(s.GetBuffer(), size_t(s.GetLength())) : std::wstring();
}

Bytes BE32(unsigned n)
{
    return {(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8), (unsigned char)n};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

unsigned Read32(const Bytes& bytes, size_t at)
{
    return (unsigned(bytes[at]) << 24) | (unsigned(bytes[at + 1]) << 16) | (unsigned(bytes[at + 2]) << 8) | bytes[at + 3];
}

void Write32(Bytes& bytes, size_t at, unsigned value)
{
    Bytes be = BE32(value);
    std::copy(be.begin(), be.end(), bytes.begin() + at);
}

// A history file in memory that logs what is done to it and can be told to fail.
class MemoryStream : public IHistoryStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(const Bytes& bytes) : bytes(bytes) {}

    bool Size(unsigned long long& size) override
    {
        size = bytes.size();
        return true;
    }

    size_t ReadAt(unsigned long long offset, unsigned char* buffer, size_t n) override
    {
        if (offset >= bytes.size()) return 0;
        size_t count = std::min<size_t>(n, bytes.size() - size_t(offset));
        std::copy(bytes.begin() + size_t(offset), bytes.begin() + size_t(offset) + count, buffer);
        bytesRead += count;
        // What the caller holds shows between its reads.
        if (watchMemory && reads++ % 16 == 0)
            mostCommitted = std::max(mostCommitted, TestSupport::CommittedBytes());
        return count;
    }

    bool WriteAt(unsigned long long offset, const unsigned char* buffer, size_t n) override
    {
        size_t call = writes++;
        log.push_back("write " + std::to_string(offset));
        if (cuts) {
            // Stopped in the middle: the file grown but nothing written, or part of the bytes written.
            Bytes grown = bytes;
            if (grown.size() < offset + n) grown.resize(size_t(offset + n));
            cuts->push_back(grown);
            for (size_t part : {size_t(1), n / 2, n - 1}) {
                Bytes cut = bytes;
                if (cut.size() < offset + part) cut.resize(size_t(offset + part));
                std::copy(buffer, buffer + part, cut.begin() + size_t(offset));
                cuts->push_back(cut);
            }
        }
        size_t count = call == failWrite ? std::min(n, shortWriteBytes) : n;
        if (bytes.size() < offset + count) bytes.resize(size_t(offset + count));
        std::copy(buffer, buffer + count, bytes.begin() + size_t(offset));
        if (cuts) cuts->push_back(bytes);
        return count == n;
    }

    bool Truncate(unsigned long long size) override
    {
        log.push_back("truncate " + std::to_string(size));
        bytes.resize(size_t(size));
        return true;
    }

    bool Flush() override
    {
        log.push_back("flush");
        return !failFlush;
    }

    bool KeepAside(const unsigned char* kept, size_t n) override
    {
        log.push_back("aside " + std::to_string(n));
        if (failAside) return false;
        aside.insert(aside.end(), kept, kept + n);
        return true;
    }

    Bytes bytes;
    Bytes aside;  // what was set aside, one after another
    bool failAside = false;
    std::vector<std::string> log;
    size_t writes = 0;
    size_t failWrite = size_t(-1);  // the write call (0 = first) that comes short
    size_t shortWriteBytes = 0;     // what that write still puts down
    bool failFlush = false;
    size_t bytesRead = 0;
    bool watchMemory = false;
    size_t reads = 0;
    size_t mostCommitted = 0;  // the process's committed bytes, sampled at every 16th read
    std::vector<Bytes>* cuts = nullptr;  // what the file would hold were the program stopped at each write
};

const HistoryStore::ContactStrings kContact = {CZELString(L"12345"), CZELString(L"Bob")};

HistoryRecord Message(unsigned time, unsigned char direction, const std::wstring& text)
{
    HistoryRecord record;
    record.time = time;
    record.direction = direction;
    record.flag1 = 0;
    record.flag2 = 1;
    record.text = CZELString(text.c_str(), int(text.size()));
    return record;
}

std::wstring MessageText(int i)
{
    return L"message " + std::to_wstring(i) + std::wstring(size_t(i % 7), L'x');
}

// A good file of n messages, numbered 1 to n.
Bytes Sample(int n)
{
    MemoryStream stream;
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(1000 + i, i % 2, MessageText(i))));
    return stream.bytes;
}

// Where each record of a sample of n messages starts, and the header's length.
std::vector<size_t> RecordStarts(const Bytes& file, size_t& headerSize)
{
    HistoryHeader header;
    HistoryFormat::DecodeHeader(file.data(), file.size(), header);
    headerSize = header.GetSize();
    std::vector<size_t> starts;
    for (size_t at = headerSize; at + 6 <= file.size(); at += 6 + Read32(file, at + 2)) starts.push_back(at);
    return starts;
}

struct Loaded {
    int result;
    std::vector<HistoryRecord> records;
};

Loaded LoadFrom(const Bytes& bytes, unsigned count)
{
    MemoryStream stream(bytes);
    Loaded loaded;
    loaded.result = HistoryStore::Load(stream, kContact, count, loaded.records);
    return loaded;
}

// The texts of records, for comparing with the messages that made them.
std::vector<std::wstring> Texts(const std::vector<HistoryRecord>& records)
{
    std::vector<std::wstring> out;
    for (const HistoryRecord& record : records) out.push_back(Text(record.text));
    return out;
}

std::vector<std::wstring> MessageTexts(int first, int last)
{
    std::vector<std::wstring> out;
    for (int i = first; i <= last; ++i) out.push_back(MessageText(i));
    return out;
}

// The header's view of a file: size, count and last number agree with its records.
void ExpectConsistent(const Bytes& file, unsigned count, unsigned lastNumber)
{
    HistoryHeader header;
    ASSERT_EQ(HistoryOk, HistoryFormat::DecodeHeader(file.data(), file.size(), header).result);
    EXPECT_EQ(file.size(), header.GetSize() + header.totalSize);
    EXPECT_EQ(count, header.recordCount);
    EXPECT_EQ(lastNumber, header.lastNumber);
}

// ---------------------------------------------------------------------------------------------------
// The operations over a stream

TEST(HistoryStoreTest, FirstAppendWritesTheGoldenFile)
{
    MemoryStream stream;
    ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(0x5F5E1000, 1, L"Hi")));
    Bytes golden = Concat({{'Z', 'H', 'F', 1}, BE32(35), Bytes(26, 0), BE32(1), BE32(1), {0, 1},
                           {0, 6, '1', '2', '3', '4', '5', 0}, {0, 4, 'B', 'o', 'b', 0},
                           {0x00, 0x01}, BE32(29), {0x00, 0x01, 0x00, 0x04}, BE32(1), {0x00, 0x02, 0x00, 0x04},
                           BE32(0x5F5E1000), {0x00, 0x03, 0x00, 0x03, 0x01, 0x00, 0x01},
                           {0x00, 0x04, 0x00, 0x02, 'H', 'i'}});
    EXPECT_EQ(golden, stream.bytes);
}

TEST(HistoryStoreTest, LaterAppendsCountOnAndKeepTheHeaderAsRead)
{
    Bytes file = Sample(1);
    file[8] = 0x77;  // a reserved byte
    file[43] = 9;    // the field at 42
    MemoryStream stream(file);
    // The header's strings stay those of the first append.
    HistoryStore::ContactStrings renamed = {CZELString(L"12345"), CZELString(L"Robert")};
    ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, renamed, Message(5, 0, L"second")));
    Bytes second = HistoryFormat::EncodeRecord([] {
        HistoryRecord record = Message(5, 0, L"second");
        record.number = 2;
        return record;
    }());
    ASSERT_EQ(file.size() + second.size(), stream.bytes.size());
    EXPECT_EQ(second, Bytes(stream.bytes.begin() + file.size(), stream.bytes.end()));
    EXPECT_EQ(0x77, stream.bytes[8]);
    EXPECT_EQ(9, stream.bytes[43]);
    EXPECT_EQ(Bytes(file.begin() + 44, file.end()), Bytes(stream.bytes.begin() + 44, stream.bytes.begin() + file.size()));
    ExpectConsistent(stream.bytes, 2, 2);
}

TEST(HistoryStoreTest, RecordIsFlushedBeforeTheHeaderCountsIt)
{
    MemoryStream stream(Sample(2));
    size_t end = stream.bytes.size();
    ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(1, 1, L"x")));
    EXPECT_EQ((std::vector<std::string>{"write " + std::to_string(end), "flush", "write 0"}), stream.log);

    // A new file's header, counting nothing yet, reaches the disk before its first record.
    MemoryStream fresh;
    ASSERT_EQ(HistoryOk, HistoryStore::Append(fresh, kContact, Message(1, 1, L"x")));
    EXPECT_EQ((std::vector<std::string>{"write 0", "flush", "write " + std::to_string(44 + 8 + 6), "flush", "write 0"}),
              fresh.log);
}

// The first message to a contact may be stopped anywhere (a crash, a dead battery), and an earlier
// version wrote its record before the header: whatever is left, the next message is kept, with the
// first when its record was whole, and every byte not in the file is beside it.
TEST(HistoryStoreTest, ANewFileCutAnywhereIsRepairedByTheNextMessage)
{
    HistoryRecord numbered = Message(1, 0, L"first");
    numbered.number = 1;
    const Bytes first = HistoryFormat::EncodeRecord(numbered);
    const size_t headerSize = 44 + 8 + 6;  // "12345" and "Bob"
    struct Cut {
        std::string name;
        Bytes bytes;
        HistoryStore::ContactStrings contact;
    };
    std::vector<Cut> cuts = {
        {"the record before the header", Concat({Bytes(headerSize, 0), first}), kContact},
        {"the record before the header, cut", Concat({Bytes(headerSize, 0), Bytes(first.begin(), first.begin() + 9)}),
         kContact},
        {"grown for the record, nothing written", Bytes(headerSize + first.size(), 0), kContact},
        {"a few zero bytes", Bytes(3, 0), kContact},
        {"the record before the header, the alias shorter since", Concat({Bytes(headerSize, 0), first}),
         {CZELString(L"12345"), CZELString(L"Bo")}},
        {"the record before the header, the alias longer since", Concat({Bytes(headerSize, 0), first}),
         {CZELString(L"12345"), CZELString(L"Bobby")}},
    };
    std::vector<Bytes> stops;
    MemoryStream writer;
    writer.cuts = &stops;
    ASSERT_EQ(HistoryOk, HistoryStore::Append(writer, kContact, Message(1, 0, L"first")));
    ASSERT_GE(stops.size(), 10u);
    for (size_t i = 0; i < stops.size(); ++i) cuts.push_back({"stopped at " + std::to_string(i), stops[i], kContact});

    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        MemoryStream stream(cut.bytes);
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, cut.contact, Message(2, 1, L"second")));
        const bool whole =
            std::search(cut.bytes.begin(), cut.bytes.end(), first.begin(), first.end()) != cut.bytes.end();
        std::vector<std::wstring> expected = {L"second"};
        if (whole && cut.name.find("longer") == std::string::npos) expected.insert(expected.begin(), L"first");
        Loaded all = LoadFrom(stream.bytes, HistoryStore::AllRecords);
        EXPECT_EQ(HistoryOk, all.result);
        EXPECT_EQ(expected, Texts(all.records));
        Loaded last = LoadFrom(stream.bytes, 1);
        EXPECT_EQ(std::vector<std::wstring>{L"second"}, Texts(last.records));
        HistoryHeader header;
        ASSERT_EQ(HistoryOk, HistoryFormat::DecodeHeader(stream.bytes.data(), stream.bytes.size(), header).result);
        EXPECT_EQ(unsigned(expected.size()), header.recordCount);
        // Where no header could be read, only zero bytes or the new header's own are written over;
        // anything else went aside first, with the whole file.
        HistoryHeader readable;
        if (HistoryFormat::DecodeHeader(cut.bytes.data(), cut.bytes.size(), readable).result == HistoryOk) continue;
        if (!stream.aside.empty() && stream.aside.size() >= cut.bytes.size() &&
            Bytes(stream.aside.begin(), stream.aside.begin() + cut.bytes.size()) == cut.bytes)
            continue;
        const Bytes fresh = HistoryFormat::EncodeHeader(HistoryFormat::NewHeader(cut.contact.contactName,
                                                                                  cut.contact.alias));
        for (size_t at = 0; at < std::min(cut.bytes.size(), fresh.size()); ++at)
            EXPECT_TRUE(cut.bytes[at] == 0 || cut.bytes[at] == fresh[at]) << "byte " << at;
    }
}

TEST(HistoryStoreTest, RoundTripsEveryField)
{
    MemoryStream stream;
    const HistoryRecord messages[] = {Message(0, 0, L""), Message(0xFFFFFFFF, 1, L"\x041F\x0440\x0438 \xD83D\xDE00"),
                                      Message(1234567890, 7, L"a\r\nb")};
    for (const HistoryRecord& message : messages) ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, message));
    Loaded loaded = LoadFrom(stream.bytes, HistoryStore::AllRecords);
    ASSERT_EQ(HistoryOk, loaded.result);
    ASSERT_EQ(3u, loaded.records.size());
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i + 1, loaded.records[i].number);
        EXPECT_EQ(messages[i].time, loaded.records[i].time);
        EXPECT_EQ(messages[i].direction, loaded.records[i].direction);
        EXPECT_EQ(0, loaded.records[i].flag1);
        EXPECT_EQ(1, loaded.records[i].flag2);
        EXPECT_EQ(Text(messages[i].text), Text(loaded.records[i].text));
    }
}

TEST(HistoryStoreTest, LoadLastGivesTheLastRecordsOldestFirst)
{
    const int total = 20;
    Bytes file = Sample(total);
    const unsigned asks[] = {0, 1, 2, 5, 19, 20, 21, 1000, HistoryStore::AllRecords};
    for (unsigned n : asks) {
        SCOPED_TRACE(n);
        Loaded loaded = LoadFrom(file, n);
        EXPECT_EQ(HistoryOk, loaded.result);
        int first = n >= unsigned(total) ? 1 : total - int(n) + 1;
        EXPECT_EQ(MessageTexts(first, total), Texts(loaded.records));
        for (size_t i = 0; i < loaded.records.size(); ++i) EXPECT_EQ(unsigned(first) + i, loaded.records[i].number);
    }
    EXPECT_EQ(HistoryBadHeader, LoadFrom(Bytes(), 0).result);
}

TEST(HistoryStoreTest, LoadLastReadsAboutWhatItReturns)
{
    // Two files, one ten times the other: the last 5 records cost the same to find in both.
    size_t reads[2];
    const int sizes[2] = {300, 3000};
    for (int k = 0; k < 2; ++k) {
        MemoryStream stream(Sample(sizes[k]));
        std::vector<HistoryRecord> records;
        ASSERT_EQ(HistoryOk, HistoryStore::Load(stream, kContact, 5, records));
        EXPECT_EQ(MessageTexts(sizes[k] - 4, sizes[k]), Texts(records));
        reads[k] = stream.bytesRead;
    }
    EXPECT_LT(reads[1], 32u * 1024);
    EXPECT_LE(reads[1], reads[0] + 1024);
}

TEST(HistoryStoreTest, LoadLastFromTheStartGivesTheSameRecords)
{
    // Records not as Append writes them (an extra item) cannot be found from the end; the walk from
    // the start must give the same answer.
    MemoryStream stream;
    for (int i = 1; i <= 30; ++i) ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(i, 0, MessageText(i))));
    Bytes tagged = stream.bytes;
    size_t headerSize = 0;
    std::vector<size_t> starts = RecordStarts(tagged, headerSize);
    // Give the 28th record an extra empty item 9 at its end.
    size_t at = starts[27], next = starts[28];
    tagged.insert(tagged.begin() + next, {0, 9, 0, 0});
    Write32(tagged, at + 2, Read32(tagged, at + 2) + 4);
    Write32(tagged, 4, Read32(tagged, 4) + 4);
    for (unsigned n : {1u, 2u, 3u, 5u, 29u}) {
        SCOPED_TRACE(n);
        Loaded loaded = LoadFrom(tagged, n);
        EXPECT_EQ(HistoryOk, loaded.result);
        EXPECT_EQ(MessageTexts(30 - int(n) + 1, 30), Texts(loaded.records));
    }
}

TEST(HistoryStoreTest, EveryTruncationLoadsWhatIsWhole)
{
    const int total = 6;
    Bytes file = Sample(total);
    size_t headerSize = 0;
    std::vector<size_t> starts = RecordStarts(file, headerSize);
    ASSERT_EQ(size_t(total), starts.size());
    for (size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Bytes input(file.begin(), file.begin() + cut);
        int whole = 0;
        while (whole < total && (whole + 1 < total ? starts[whole + 1] : file.size()) <= cut) ++whole;

        Loaded all = LoadFrom(input, HistoryStore::AllRecords);
        if (cut < headerSize) {
            EXPECT_EQ(HistoryBadHeader, all.result);
            EXPECT_TRUE(all.records.empty());
            EXPECT_EQ(HistoryBadHeader, LoadFrom(input, 2).result);
            continue;
        }
        // What can be read is given, and the result says the file was read.
        EXPECT_EQ(HistoryOk, all.result);
        EXPECT_EQ(MessageTexts(1, whole), Texts(all.records));

        Loaded last = LoadFrom(input, 2);
        EXPECT_EQ(HistoryOk, last.result);
        EXPECT_EQ(MessageTexts(std::max(1, whole - 1), whole), Texts(last.records));
    }
}

TEST(HistoryStoreTest, AppendToEveryTruncationKeepsTheWholeRecords)
{
    const int total = 4;
    Bytes file = Sample(total);
    size_t headerSize = 0;
    std::vector<size_t> starts = RecordStarts(file, headerSize);
    for (size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Bytes input(file.begin(), file.begin() + cut);
        int whole = 0;
        while (whole < total && (whole + 1 < total ? starts[whole + 1] : file.size()) <= cut) ++whole;

        MemoryStream stream(input);
        int result = HistoryStore::Append(stream, kContact, Message(99, 1, L"after"));
        if (cut == 0) {  // an empty file is a new one
            EXPECT_EQ(HistoryOk, result);
            ExpectConsistent(stream.bytes, 1, 1);
            continue;
        }
        ASSERT_EQ(HistoryOk, result);
        if (cut < headerSize) {
            // A header cut short counts no message: the file starts again, what it held beside it
            // unless it was the start of the new header.
            ExpectConsistent(stream.bytes, 1, 1);
            EXPECT_EQ(std::vector<std::wstring>{L"after"}, Texts(LoadFrom(stream.bytes, HistoryStore::AllRecords).records));
            if (stream.aside.empty())
                EXPECT_EQ(input, Bytes(stream.bytes.begin(), stream.bytes.begin() + cut));
            else
                EXPECT_EQ(input, stream.aside);
            continue;
        }
        // The whole records stay where they were, byte for byte; the new one follows them.
        size_t wholeEnd = whole < total ? starts[whole] : file.size();
        EXPECT_EQ(Bytes(file.begin() + headerSize, file.begin() + wholeEnd),
                  Bytes(stream.bytes.begin() + headerSize, stream.bytes.begin() + wholeEnd));
        // The remains of the record cut short were set aside.
        EXPECT_EQ(Bytes(input.begin() + std::min(wholeEnd, cut), input.end()), stream.aside);
        ExpectConsistent(stream.bytes, unsigned(whole) + 1, total + 1);
        Loaded loaded = LoadFrom(stream.bytes, HistoryStore::AllRecords);
        EXPECT_EQ(HistoryOk, loaded.result);
        std::vector<std::wstring> expected = MessageTexts(1, whole);
        expected.push_back(L"after");
        EXPECT_EQ(expected, Texts(loaded.records));
        EXPECT_EQ(unsigned(total + 1), loaded.records.back().number);
    }
}

TEST(HistoryStoreTest, HostileCountsAndLengthsAreBoundedByTheFile)
{
    const Bytes good = Sample(3);
    size_t headerSize = 0;
    std::vector<size_t> starts = RecordStarts(good, headerSize);
    struct Case {
        const char* name;
        size_t at;      // where the 32-bit value goes
        unsigned value;
        int allCount;   // records LoadAll gives
        int lastCount;  // records LoadLast(2) gives
        bool lastSetAside;  // Append sets the last record aside, as it cannot tell where it ends
    };
    const Case cases[] = {
        // The count is never trusted for how many records there are.
        {"count 0xFFFFFFFF", 34, 0xFFFFFFFF, 3, 2, false},
        {"count 0x7FFFFFFF", 34, 0x7FFFFFFF, 3, 2, false},
        {"count one more", 34, 4, 3, 2, false},
        {"count one less", 34, 2, 3, 2, false},
        {"total 0xFFFFFFFF", 4, 0xFFFFFFFF, 3, 2, false},
        {"total 0", 4, 0, 3, 2, false},
        // The first record's damage hides it from a walk from the start; the others are found from
        // the end.
        {"first body 0xFFFFFFFF", starts[0] + 2, 0xFFFFFFFF, 2, 2, false},
        {"first body 0x7FFFFFFF", starts[0] + 2, 0x7FFFFFFF, 2, 2, false},
        {"second body past the end", starts[1] + 2, 0x01000000, 2, 2, false},
        // A last record with a damaged length cannot be told from garbage.
        {"last body past the end", starts[2] + 2, 1000, 2, 2, true},
        {"last body 0xFFFFFFFF", starts[2] + 2, 0xFFFFFFFF, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        Write32(file, c.at, c.value);
        Loaded all = LoadFrom(file, HistoryStore::AllRecords);
        EXPECT_EQ(HistoryOk, all.result);
        EXPECT_EQ(size_t(c.allCount), all.records.size());
        Loaded last = LoadFrom(file, 2);
        EXPECT_EQ(size_t(c.lastCount), last.records.size());

        MemoryStream stream(file);
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(1, 0, L"new")));
        // The stored records stay where they were, or went aside; the new one is found.
        size_t kept = file.size() - stream.aside.size();
        EXPECT_EQ(c.lastSetAside ? file.size() - starts[2] : 0u, stream.aside.size());
        EXPECT_EQ(Bytes(file.begin() + kept, file.end()), stream.aside);
        EXPECT_EQ(Bytes(file.begin() + 44, file.begin() + kept), Bytes(stream.bytes.begin() + 44, stream.bytes.begin() + kept));
        Loaded last1 = LoadFrom(stream.bytes, 1);
        ASSERT_EQ(1u, last1.records.size());
        EXPECT_EQ(L"new", Text(last1.records[0].text));
        Loaded after = LoadFrom(stream.bytes, HistoryStore::AllRecords);
        EXPECT_EQ(size_t(c.allCount) + 1, after.records.size());
    }
}

TEST(HistoryStoreTest, AppendSetsWhatFollowsTheLastWholeRecordAside)
{
    Bytes good = Sample(3);
    size_t headerSize = 0;
    std::vector<size_t> starts = RecordStarts(good, headerSize);
    struct Case {
        const char* name;
        Bytes file;
        size_t asideFrom;  // where the bytes set aside begin
    };
    Bytes garbageTail = Concat({good, {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x04}});
    Bytes hugeTail = Concat({good, {0x00, 0x01}, BE32(0x00100000), {1, 2, 3}});
    Bytes zeros = Concat({good, Bytes(64, 0)});
    Bytes damagedLast = good;  // all of the last record is there, but its length says more
    Write32(damagedLast, starts[2] + 2, Read32(damagedLast, starts[2] + 2) + 1);
    const Case cases[] = {{"garbage after the records", garbageTail, good.size()},
                          {"a tail that says it is larger than any record", hugeTail, good.size()},
                          {"zeros after the records", zeros, good.size()},
                          {"the last record's length one more", damagedLast, starts[2]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.file);
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(1, 0, L"new")));
        EXPECT_EQ(Bytes(c.file.begin() + c.asideFrom, c.file.end()), stream.aside);
        // Set aside before the record takes their place.
        ASSERT_FALSE(stream.log.empty());
        EXPECT_EQ("aside " + std::to_string(c.file.size() - c.asideFrom), stream.log[0]);
        int whole = c.asideFrom == good.size() ? 3 : 2;
        ExpectConsistent(stream.bytes, unsigned(whole) + 1, 4);
        std::vector<std::wstring> expected = MessageTexts(1, whole);
        expected.push_back(L"new");
        EXPECT_EQ(expected, Texts(LoadFrom(stream.bytes, HistoryStore::AllRecords).records));
    }
}

TEST(HistoryStoreTest, AppendAdoptsRecordsTheHeaderDidNotCount)
{
    // The header write of an earlier append failed and could not be undone: a whole record stands
    // after those the header counts.
    Bytes three = Sample(3);
    Bytes four = Sample(4);
    Bytes stale = Concat({Bytes(three.begin(), three.begin() + 44), Bytes(four.begin() + 44, four.end())});
    Loaded before = LoadFrom(stale, HistoryStore::AllRecords);
    EXPECT_EQ(HistoryOk, before.result);
    EXPECT_EQ(MessageTexts(1, 4), Texts(before.records));

    MemoryStream stream(stale);
    ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(5, 1, L"fifth")));
    ExpectConsistent(stream.bytes, 5, 5);
    Loaded after = LoadFrom(stream.bytes, HistoryStore::AllRecords);
    std::vector<std::wstring> expected = MessageTexts(1, 4);
    expected.push_back(L"fifth");
    EXPECT_EQ(expected, Texts(after.records));
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(i + 1, after.records[i].number);
}

TEST(HistoryStoreTest, AppendAfterAHeaderThatCountedAMissingRecord)
{
    // A header rewritten before its record was written, and the record never came.
    Bytes three = Sample(3);
    Bytes file = three;
    Write32(file, 4, Read32(file, 4) + 40);
    Write32(file, 34, 4);
    Write32(file, 38, 4);
    MemoryStream stream(file);
    ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(5, 1, L"next")));
    ExpectConsistent(stream.bytes, 4, 5);
    Loaded loaded = LoadFrom(stream.bytes, HistoryStore::AllRecords);
    EXPECT_EQ(HistoryOk, loaded.result);
    std::vector<std::wstring> expected = MessageTexts(1, 3);
    expected.push_back(L"next");
    EXPECT_EQ(expected, Texts(loaded.records));
    EXPECT_EQ(5u, loaded.records.back().number);
}

// A damaged value in the header, or a record's own number, never stops a message being saved: the
// header is made whole again from the records (its count with it), and the new message takes the
// number after theirs, or, with no number left above them, the number after their count.
TEST(HistoryStoreTest, ADamagedHeaderValueNeverStopsTheNextMessage)
{
    const Bytes good = Sample(5);
    const unsigned total = Read32(good, 4);
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(good, headerSize);
    ASSERT_EQ(5u, starts.size());
    // A record's number follows its 6-byte head and its item's type and length.
    auto numberOf = [&](size_t record) { return starts[record] + 10; };
    struct Field {
        size_t at;
        unsigned value;
    };
    struct Case {
        const char* name;
        std::vector<Field> damage;
        unsigned expectedNumber;  // of the new message
        unsigned expectedNext = 0;  // of the one after it; 0: expectedNumber + 1
    } cases[] = {
        {"last number at its highest", {{38, 0xFFFFFFFFu}}, 6},
        {"last number one below its highest", {{38, 0xFFFFFFFEu}}, 6},
        {"last number far above the records", {{38, 0x80000000u}}, 6},
        {"last number zero", {{38, 0}}, 6},
        {"last number below the records'", {{38, 2}}, 6},
        {"last number one above the records' (a record never written)", {{38, 6}, {34, 6}}, 7},
        {"record count at its highest", {{34, 0xFFFFFFFFu}}, 6},
        {"record count above the last number", {{34, 9}}, 6},
        {"record count zero", {{34, 0}}, 6},
        {"record count and last number at their highest", {{34, 0xFFFFFFFFu}, {38, 0xFFFFFFFFu}}, 6},
        {"record count short and last number at its highest", {{34, 2}, {38, 0xFFFFFFFFu}}, 6},
        {"size at its highest", {{4, 0xFFFFFFFFu}}, 6},
        {"size zero", {{4, 0}}, 6},
        {"size one short", {{4, total - 1}}, 6},
        {"size one over", {{4, total + 1}}, 6},
        {"everything at its highest", {{4, 0xFFFFFFFFu}, {34, 0xFFFFFFFFu}, {38, 0xFFFFFFFFu}}, 6},
        {"the last record's number at its highest", {{numberOf(4), 0xFFFFFFFFu}}, 6},
        {"the last record's number and the last number at their highest",
         {{numberOf(4), 0xFFFFFFFFu}, {38, 0xFFFFFFFFu}}, 6},
        {"a middle record's number at its highest", {{numberOf(2), 0xFFFFFFFFu}}, 6},
        {"the last record's number one below its highest", {{numberOf(4), 0xFFFFFFFEu}}, 0xFFFFFFFFu, 7},
        {"the last record's number and the last number one below their highest",
         {{numberOf(4), 0xFFFFFFFEu}, {38, 0xFFFFFFFEu}}, 0xFFFFFFFFu, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        for (const Field& field : c.damage) Write32(file, field.at, field.value);
        MemoryStream stream(file);
        // Twice in a row, as a conversation goes on.
        const int first = HistoryStore::Append(stream, kContact, Message(77, 1, L"new"));
        const int second = HistoryStore::Append(stream, kContact, Message(78, 0, L"newer"));
        EXPECT_EQ(HistoryOk, first);
        EXPECT_EQ(HistoryOk, second);
        if (first != HistoryOk || second != HistoryOk) continue;
        const unsigned next = c.expectedNext ? c.expectedNext : c.expectedNumber + 1;
        ExpectConsistent(stream.bytes, 7, next);
        std::vector<std::wstring> expected = MessageTexts(1, 5);
        expected.push_back(L"new");
        expected.push_back(L"newer");
        Loaded all = LoadFrom(stream.bytes, HistoryStore::AllRecords);
        EXPECT_EQ(expected, Texts(all.records));
        if (all.records.size() != 7u) continue;
        EXPECT_EQ(c.expectedNumber, all.records[5].number);
        EXPECT_EQ(next, all.records[6].number);
        Loaded last = LoadFrom(stream.bytes, 2);
        EXPECT_EQ(std::vector<std::wstring>(expected.end() - 2, expected.end()), Texts(last.records));
        EXPECT_TRUE(stream.aside.empty());
    }
}

TEST(HistoryStoreTest, RecordsFoundFromTheEndStayShownPastANumberAtItsHighest)
{
    // The first record's length is damaged, so every other record is found from the end; one of
    // them carries the highest number, after which Append numbers on from the records' count.
    const Bytes good = Sample(5);
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(good, headerSize);
    ASSERT_EQ(5u, starts.size());
    auto numberOf = [&](size_t record) { return starts[record] + 10; };
    struct Case {
        const char* name;
        size_t highest;      // the record whose number is damaged
        bool headerDamaged;  // the header's last number too, so Append repairs the header
    } cases[] = {
        {"the last record's number at its highest", 4, false},
        {"a middle record's number at its highest", 2, false},
        {"the first record found from the end at its highest", 1, false},
        {"a middle record's number at its highest, the header's last number zero", 2, true},
        {"the first record found from the end at its highest, the header's last number zero", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        Write32(file, starts[0] + 2, 0x01000000);
        Write32(file, numberOf(c.highest), 0xFFFFFFFFu);
        if (c.headerDamaged) Write32(file, 38, 0);
        std::vector<std::wstring> expected = MessageTexts(2, 5);
        EXPECT_EQ(expected, Texts(LoadFrom(file, HistoryStore::AllRecords).records));
        MemoryStream stream(file);
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(77, 1, L"new")));
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(78, 0, L"newer")));
        expected.push_back(L"new");
        expected.push_back(L"newer");
        EXPECT_EQ(expected, Texts(LoadFrom(stream.bytes, HistoryStore::AllRecords).records));
        for (unsigned n : {1u, 3u, 7u}) {
            std::vector<std::wstring> tail(expected.end() - std::min<size_t>(n, expected.size()), expected.end());
            EXPECT_EQ(tail, Texts(LoadFrom(stream.bytes, n).records)) << "last " << n;
        }
        EXPECT_TRUE(stream.aside.empty());
    }
}

// Damaged samples: every cut, every byte changed three ways, and zeros after the records.
std::vector<std::pair<std::string, Bytes>> DamagedSamples(const Bytes& good)
{
    std::vector<std::pair<std::string, Bytes>> samples;
    for (size_t cut = 0; cut < good.size(); ++cut)
        samples.emplace_back("cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut));
    for (size_t at = 0; at < good.size(); ++at) {
        for (int how = 0; how < 3; ++how) {
            Bytes file = good;
            file[at] = how == 0 ? (unsigned char)~file[at] : how == 1 ? 0 : (unsigned char)(file[at] + 1);
            if (file != good) samples.emplace_back("byte " + std::to_string(at) + " changed " + std::to_string(how), file);
        }
    }
    for (size_t zeros : {1, 5, 6, 7, 12, 40, 1000}) {
        Bytes file = good;
        file.resize(good.size() + zeros, 0);
        samples.emplace_back(std::to_string(zeros) + " zeros after", file);
    }
    return samples;
}

TEST(HistoryStoreTest, AMessageAppendedToADamagedFileIsAlwaysShown)
{
    const Bytes good = Sample(5);
    for (const auto& sample : DamagedSamples(good)) {
        SCOPED_TRACE(sample.first);
        Loaded before = LoadFrom(sample.second, HistoryStore::AllRecords);
        MemoryStream stream(sample.second);
        int result = HistoryStore::Append(stream, kContact, Message(77, 1, L"new"));
        if (result != HistoryOk) {
            // Refused only for a header that cannot be read or is another contact's: untouched.
            EXPECT_TRUE(result == HistoryBadHeader || result == HistoryBadVersion || result == HistoryCannotOpen) << result;
            EXPECT_EQ(sample.second, stream.bytes);
            continue;
        }
        // Everything shown before is still shown, and the new message after it.
        Loaded all = LoadFrom(stream.bytes, HistoryStore::AllRecords);
        std::vector<std::wstring> expected = Texts(before.records);
        expected.push_back(L"new");
        EXPECT_EQ(expected, Texts(all.records));
        for (unsigned n : {1u, 3u}) {
            Loaded last = LoadFrom(stream.bytes, n);
            std::vector<std::wstring> tail(expected.end() - std::min<size_t>(n, expected.size()), expected.end());
            EXPECT_EQ(tail, Texts(last.records)) << "last " << n;
        }
        // Nothing was dropped: the file and what was set aside hold every byte there was after the
        // header, except where the new record went.
        EXPECT_GE(stream.bytes.size() + stream.aside.size(), sample.second.size());
        if (HasFailure()) break;
    }
}

// A file of n short messages numbered 1 to n, texts their numbers, encoded at once: a flood too
// large to append one by one.
Bytes LargeSample(unsigned n)
{
    HistoryHeader header = HistoryFormat::NewHeader(kContact.contactName, kContact.alias);
    Bytes file = HistoryFormat::EncodeHeader(header);
    file.reserve(file.size() + size_t(n) * 40);
    for (unsigned i = 1; i <= n; ++i) {
        HistoryRecord record = Message(1000 + i, (unsigned char)(i % 2), std::to_wstring(i));
        record.number = i;
        Bytes bytes = HistoryFormat::EncodeRecord(record);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    header.recordCount = n;
    header.lastNumber = n;
    header.totalSize = unsigned(file.size() - header.GetSize());
    Bytes head = HistoryFormat::EncodeHeader(header);
    std::copy(head.begin(), head.end(), file.begin());
    return file;
}

TEST(HistoryStoreTest, RepairingALargeDamagedFileHoldsLittleOfIt)
{
    // A flooded history: the repair before the next message must not hold the file's records, and
    // where the damage is only what an append cut short left after the records, it reads only that.
    const unsigned n = 200000;
    const Bytes good = LargeSample(n);
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(good, headerSize);
    ASSERT_EQ(size_t(n), starts.size());
    const Bytes nextRecord = HistoryFormat::EncodeRecord(Message(1, 0, L"the record cut short"));
    struct Case {
        const char* name;
        Bytes file;
        unsigned shown;        // records shown before the new message
        unsigned lastNumber;   // the header's after it
        bool readsLittle;
    };
    Bytes cutInside(good.begin(), good.end() - 3);
    Bytes countDamaged = good;
    Write32(countDamaged, 34, n + 5);
    Bytes garbageInside = countDamaged;
    std::fill(garbageInside.begin() + starts[n / 2], garbageInside.begin() + starts[n / 2] + 20, 0xEE);
    const Case cases[] = {
        {"an append cut short after the records", Concat({good, Bytes(nextRecord.begin(), nextRecord.begin() + 20)}), n,
         n + 1, true},
        {"cut short inside the last record", cutInside, n - 1, n + 1, false},
        {"the header's count damaged", countDamaged, n, n + 1, false},
        {"garbage in the middle, the header's count damaged", garbageInside, n - 1, n + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.file);
        stream.watchMemory = true;
        const size_t before = TestSupport::CommittedBytes();
        stream.mostCommitted = before;
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(77, 1, L"new")));
        EXPECT_LT(stream.mostCommitted - before, size_t(4) << 20);
        if (c.readsLittle) {
            EXPECT_LT(stream.bytesRead, 256u * 1024);
        }
        stream.watchMemory = false;
        ExpectConsistent(stream.bytes, c.shown + 1, c.lastNumber);
        Loaded last = LoadFrom(stream.bytes, 3);
        ASSERT_EQ(3u, last.records.size());
        EXPECT_EQ(L"new", Text(last.records[2].text));
        EXPECT_EQ(c.lastNumber, last.records[2].number);
        EXPECT_EQ(size_t(c.shown) + 1, LoadFrom(stream.bytes, HistoryStore::AllRecords).records.size());
    }
}

TEST(HistoryStoreTest, RepairingADamagedFileReadsItOnce)
{
    // Where the repair before the next message has to count every record of a flooded history, it
    // reads each byte once: beside the file, only the few records' worth that finding its newest
    // whole record looks at.
    const unsigned n = 200000;
    const Bytes good = LargeSample(n);
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(good, headerSize);
    struct Case {
        const char* name;
        Bytes file;
        unsigned shown;  // records shown before the new message
    };
    Bytes cutInside(good.begin(), good.end() - 3);
    Bytes countDamaged = good;
    Write32(countDamaged, 34, n + 5);
    Bytes garbageInside = countDamaged;
    std::fill(garbageInside.begin() + starts[n / 2], garbageInside.begin() + starts[n / 2] + 20, 0xEE);
    Bytes zerosAfter = countDamaged;
    zerosAfter.resize(zerosAfter.size() + 1000, 0);
    const Case cases[] = {
        {"cut short inside the last record", cutInside, n - 1},
        {"the header's count damaged", countDamaged, n},
        {"garbage in the middle, the header's count damaged", garbageInside, n - 1},
        {"zeros after the records, the header's count damaged", zerosAfter, n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.file);
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(77, 1, L"new")));
        EXPECT_LT(stream.bytesRead, c.file.size() + 4 * size_t(HistoryFormat::MaxWrittenRecordBytes))
            << "the file is " << c.file.size() << " bytes";
        ExpectConsistent(stream.bytes, c.shown + 1, n + 1);
    }
}

TEST(HistoryStoreTest, ARepairedHeaderCountsWhatTheLoadersShow)
{
    const Bytes good = Sample(5);
    HistoryHeader goodHeader;
    HistoryFormat::DecodeHeader(good.data(), good.size(), goodHeader);
    std::vector<std::pair<std::string, Bytes>> samples = DamagedSamples(good);
    const Bytes many = Sample(300);
    samples.emplace_back("many cut short", Bytes(many.begin(), many.end() - 5));
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.first);
        // A header whose numbers and size are as they were is trusted, damage in the records or not.
        HistoryHeader was;
        const bool trusted =
            HistoryFormat::DecodeHeader(sample.second.data(), sample.second.size(), was).result == HistoryOk &&
            sample.second.size() == good.size() && was.totalSize == goodHeader.totalSize &&
            was.recordCount == goodHeader.recordCount && was.lastNumber == goodHeader.lastNumber;
        Loaded before = LoadFrom(sample.second, HistoryStore::AllRecords);
        MemoryStream stream(sample.second);
        if (HistoryStore::Append(stream, kContact, Message(77, 1, L"new")) != HistoryOk) continue;
        HistoryHeader header;
        ASSERT_EQ(HistoryOk, HistoryFormat::DecodeHeader(stream.bytes.data(), stream.bytes.size(), header).result);
        EXPECT_EQ(stream.bytes.size(), header.GetSize() + header.totalSize);
        if (!trusted) {
            EXPECT_EQ(before.records.size() + 1, header.recordCount);
        }
    }
}

TEST(HistoryStoreTest, TheLastRecordsOfALargeDamagedFileCostWhatTheyHold)
{
    // The chat shows a contact's last records when it opens: damage far from the end, in the header
    // or after the newest whole record must not make that read the whole file.
    const unsigned shown = 20;
    const unsigned sizes[2] = {20000, 200000};
    struct Case {
        const char* name;
        std::function<void(Bytes&, const std::vector<size_t>&)> damage;
        bool lastCut;  // the last record is no longer whole
    };
    const Bytes nextRecord = HistoryFormat::EncodeRecord(Message(1, 0, L"the record cut short"));
    const Case cases[] = {
        {"cut short inside the last record", [](Bytes& f, const std::vector<size_t>&) { f.resize(f.size() - 3); }, true},
        {"an append cut short after the records",
         [&](Bytes& f, const std::vector<size_t>&) { f.insert(f.end(), nextRecord.begin(), nextRecord.begin() + 20); },
         false},
        {"zeros after the records", [](Bytes& f, const std::vector<size_t>&) { f.resize(f.size() + 1000, 0); }, false},
        {"garbage in the middle and the end cut short",
         [](Bytes& f, const std::vector<size_t>& starts) {
             std::fill(f.begin() + starts[starts.size() / 2], f.begin() + starts[starts.size() / 2] + 20, 0xEE);
             f.resize(f.size() - 3);
         },
         true},
        {"the header's last number zero", [](Bytes& f, const std::vector<size_t>&) { Write32(f, 38, 0); }, false},
        {"the header's size one over", [](Bytes& f, const std::vector<size_t>&) { Write32(f, 4, Read32(f, 4) + 1); }, false},
        {"the header's count damaged", [](Bytes& f, const std::vector<size_t>&) { Write32(f, 34, 0xFFFFFFFFu); }, false},
    };
    std::vector<Bytes> files[2];
    for (int k = 0; k < 2; ++k) {
        const Bytes good = LargeSample(sizes[k]);
        size_t headerSize = 0;
        const std::vector<size_t> starts = RecordStarts(good, headerSize);
        for (const Case& c : cases) {
            files[k].push_back(good);
            c.damage(files[k].back(), starts);
        }
    }
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].name);
        size_t reads[2];
        for (int k = 0; k < 2; ++k) {
            MemoryStream stream(files[k][i]);
            std::vector<HistoryRecord> records;
            ASSERT_EQ(HistoryOk, HistoryStore::Load(stream, kContact, shown, records));
            const unsigned last = cases[i].lastCut ? sizes[k] - 1 : sizes[k];
            std::vector<std::wstring> expected;
            for (unsigned number = last - shown + 1; number <= last; ++number) expected.push_back(std::to_wstring(number));
            EXPECT_EQ(expected, Texts(records));
            reads[k] = stream.bytesRead;
        }
        // A record's length is read back from the end of what it may span: a little over two of the
        // longest records at most, whatever the file's size.
        EXPECT_LT(reads[1], 512u * 1024);
        EXPECT_LE(reads[1], reads[0] + 1024);
    }
}

TEST(HistoryStoreTest, TheLastRecordsOfADamagedFileAreTheLastOfThoseShown)
{
    std::vector<std::pair<std::string, Bytes>> samples = DamagedSamples(Sample(5));
    // An unreadable record too, so that the last records are found both ways.
    Bytes unreadable = Sample(12);
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(unreadable, headerSize);
    unreadable[starts[8] + 6 + 8 + 8 + 7 + 1] = 5;
    for (auto& sample : DamagedSamples(unreadable)) samples.emplace_back("unreadable ninth, " + sample.first, sample.second);
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.first);
        Loaded all = LoadFrom(sample.second, HistoryStore::AllRecords);
        const std::vector<std::wstring> shown = Texts(all.records);
        for (unsigned n : {1u, 2u, 3u, 4u, 7u}) {
            Loaded last = LoadFrom(sample.second, n);
            EXPECT_EQ(all.result, last.result);
            std::vector<std::wstring> tail(shown.end() - std::min<size_t>(n, shown.size()), shown.end());
            EXPECT_EQ(tail, Texts(last.records)) << "last " << n;
        }
    }
}

TEST(HistoryStoreTest, FailedAppendLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        size_t failWrite;
        size_t shortBytes;
        bool failFlush;
    };
    const Case cases[] = {
        {"record not written at all", 0, 0, false},
        {"record written in part", 0, 10, false},
        {"flush fails", size_t(-1), 0, true},
        {"header not written", 1, 0, false},
        {"header written in part", 1, 20, false},
    };
    const Bytes three = Sample(3);
    const Bytes withGarbage = Concat({three, {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x04}});
    struct File {
        const char* name;
        Bytes bytes;
        std::vector<std::wstring> shown;
    } files[] = {{"new file", Bytes(), {}},
                 {"file of 3", three, MessageTexts(1, 3)},
                 {"file of 3 and garbage to set aside", withGarbage, MessageTexts(1, 3)}};
    for (const File& file : files) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + file.name);
            const Bytes& before = file.bytes;
            MemoryStream stream(before);
            stream.failWrite = c.failWrite;
            stream.shortWriteBytes = c.shortBytes;
            stream.failFlush = c.failFlush;
            EXPECT_EQ(HistoryRecordError, HistoryStore::Append(stream, kContact, Message(1, 0, L"lost")));
            EXPECT_EQ(before, stream.bytes);

            // The next append works as if the failed one never happened.
            stream.failWrite = size_t(-1);
            stream.failFlush = false;
            ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(2, 0, L"kept")));
            Loaded loaded = LoadFrom(stream.bytes, HistoryStore::AllRecords);
            EXPECT_EQ(HistoryOk, loaded.result);
            std::vector<std::wstring> expected = file.shown;
            expected.push_back(L"kept");
            EXPECT_EQ(expected, Texts(loaded.records));
        }
    }

    // Bytes that cannot be set aside are not overwritten.
    MemoryStream stream(withGarbage);
    stream.failAside = true;
    EXPECT_EQ(HistoryRecordError, HistoryStore::Append(stream, kContact, Message(1, 0, L"lost")));
    EXPECT_EQ(withGarbage, stream.bytes);
    EXPECT_EQ((std::vector<std::string>{"aside 7"}), stream.log);
}

TEST(HistoryStoreTest, VersionAndMagicAreChecked)
{
    Bytes good = Sample(2);
    struct Case {
        const char* name;
        size_t at;
        unsigned char value;
        int result;
    };
    const Case cases[] = {{"version 2", 3, 2, HistoryBadVersion},
                          {"version 0", 3, 0, HistoryBadVersion},
                          {"magic", 0, 'X', HistoryBadHeader},
                          {"magic's last letter", 2, 'G', HistoryBadHeader}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        file[c.at] = c.value;
        EXPECT_EQ(c.result, LoadFrom(file, HistoryStore::AllRecords).result);
        EXPECT_EQ(c.result, LoadFrom(file, 1).result);
        MemoryStream stream(file);
        EXPECT_EQ(c.result, HistoryStore::Append(stream, kContact, Message(1, 0, L"x")));
        EXPECT_EQ(file, stream.bytes);
    }
}

TEST(HistoryStoreTest, AnotherContactsFileIsNotOpened)
{
    Bytes file = Sample(2);
    const HistoryStore::ContactStrings other = {CZELString(L"1234"), CZELString(L"Bob")};
    MemoryStream stream(file);
    EXPECT_EQ(HistoryCannotOpen, HistoryStore::Append(stream, other, Message(1, 0, L"x")));
    EXPECT_EQ(file, stream.bytes);
    std::vector<HistoryRecord> records;
    EXPECT_EQ(HistoryCannotOpen, HistoryStore::Load(stream, other, HistoryStore::AllRecords, records));
    EXPECT_EQ(HistoryCannotOpen, HistoryStore::Load(stream, other, 1, records));
    EXPECT_TRUE(records.empty());

    // A name too long for the header still matches its own file.
    std::wstring longName(40000, L'\x0416');  // 80,000 bytes of UTF-8
    const HistoryStore::ContactStrings longContact = {CZELString(longName.c_str(), int(longName.size())), CZELString()};
    MemoryStream longFile;
    ASSERT_EQ(HistoryOk, HistoryStore::Append(longFile, longContact, Message(1, 0, L"a")));
    ASSERT_EQ(HistoryOk, HistoryStore::Append(longFile, longContact, Message(2, 0, L"b")));
    EXPECT_EQ(HistoryOk, HistoryStore::Load(longFile, longContact, HistoryStore::AllRecords, records));
    EXPECT_EQ(2u, records.size());
}

TEST(HistoryStoreTest, AnUnusableRecordHidesOnlyItself)
{
    // The second of four records has no text item: the first loads from the start, the last two
    // from the end.
    MemoryStream stream;
    for (int i = 1; i <= 4; ++i) ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(i, 0, MessageText(i))));
    Bytes file = stream.bytes;
    size_t headerSize = 0;
    std::vector<size_t> starts = RecordStarts(file, headerSize);
    file[starts[1] + 6 + 8 + 8 + 7 + 1] = 5;  // item 4 becomes item 5
    Loaded all = LoadFrom(file, HistoryStore::AllRecords);
    EXPECT_EQ(HistoryOk, all.result);
    EXPECT_EQ((std::vector<std::wstring>{MessageText(1), MessageText(3), MessageText(4)}), Texts(all.records));
    Loaded last = LoadFrom(file, 2);
    EXPECT_EQ(HistoryOk, last.result);
    EXPECT_EQ(MessageTexts(3, 4), Texts(last.records));
    Loaded three = LoadFrom(file, 3);
    EXPECT_EQ(Texts(all.records), Texts(three.records));
}

TEST(HistoryStoreTest, LongTextsAreCutToTheItemLength)
{
    MemoryStream stream;
    std::wstring text(70000, L'a');
    ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(1, 0, text)));
    ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(2, 0, L"next")));
    Loaded loaded = LoadFrom(stream.bytes, HistoryStore::AllRecords);
    ASSERT_EQ(2u, loaded.records.size());
    EXPECT_EQ(std::wstring(65535, L'a'), Text(loaded.records[0].text));
    EXPECT_EQ(L"next", Text(loaded.records[1].text));
    EXPECT_EQ(L"next", Text(LoadFrom(stream.bytes, 1).records.at(0).text));
}

// Every record a pager gives, walked from the newest page by page, and from the oldest.
struct Paged {
    std::vector<std::wstring> older, newer;
    unsigned long long count = 0;
};

Paged PageThrough(const Bytes& bytes, unsigned page)
{
    Paged paged;
    MemoryStream stream(bytes);
    HistoryStore::Pager pager;
    if (pager.Open(stream, kContact) != HistoryOk) return paged;
    std::vector<HistoryStore::Pager::Item> items;
    for (unsigned long long before = HistoryStore::Pager::End; items.empty() || before != items.front().at;) {
        if (!items.empty()) before = items.front().at;
        std::vector<HistoryStore::Pager::Item> more;
        pager.Older(stream, before, page, more);
        if (more.empty()) break;
        EXPECT_LE(more.size(), page);
        items.insert(items.begin(), more.begin(), more.end());
    }
    for (const auto& item : items) paged.older.push_back(Text(item.record.text));
    HistoryStore::Pager fresh;
    fresh.Open(stream, kContact);
    for (unsigned long long after = HistoryStore::Pager::Start;;) {
        std::vector<HistoryStore::Pager::Item> more;
        fresh.Newer(stream, after, page, more);
        if (more.empty()) break;
        for (const auto& item : more) paged.newer.push_back(Text(item.record.text));
        after = more.back().at;
    }
    paged.count = fresh.Count(stream);
    return paged;
}

TEST(HistoryStoreTest, APagerReadsAPageWhateverTheFileSize)
{
    // Two files, one ten times the other: the newest page and the one before it cost the same.
    size_t reads[2];
    const int sizes[2] = {400, 4000};
    for (int k = 0; k < 2; ++k) {
        MemoryStream stream(Sample(sizes[k]));
        HistoryStore::Pager pager;
        ASSERT_EQ(HistoryOk, pager.Open(stream, kContact));
        std::vector<HistoryStore::Pager::Item> newest, before;
        pager.Older(stream, HistoryStore::Pager::End, 20, newest);
        ASSERT_EQ(20u, newest.size());
        pager.Older(stream, newest.front().at, 20, before);
        std::vector<HistoryRecord> records;
        for (const auto& item : before) records.push_back(item.record);
        for (const auto& item : newest) records.push_back(item.record);
        EXPECT_EQ(MessageTexts(sizes[k] - 39, sizes[k]), Texts(records));
        reads[k] = stream.bytesRead;
        // The count walks the records once, through the fields before each text; then it is known.
        EXPECT_EQ(unsigned(sizes[k]), pager.Count(stream));
        EXPECT_LE(stream.bytesRead - reads[k], stream.bytes.size());
        const size_t counted = stream.bytesRead;
        EXPECT_EQ(unsigned(sizes[k]), pager.Count(stream));
        EXPECT_EQ(counted, stream.bytesRead);
    }
    EXPECT_LT(reads[1], 64u * 1024);
    EXPECT_LE(reads[1], reads[0] + 1024);
}

// A flood of the longest messages: finding where the records found from the end stop, counting them
// where the header cannot be trusted, and a page asked with a bound on its text, hold a few of those
// records at a time, not a step or a page of a hundred (tens of megabytes on a device that has a few).
TEST(HistoryStoreTest, APagerHoldsFewOfTheLongestRecordsAtATime)
{
    const unsigned n = 300;
    HistoryHeader header = HistoryFormat::NewHeader(kContact.contactName, kContact.alias);
    Bytes file = HistoryFormat::EncodeHeader(header);
    const std::wstring longest(HistoryFormat::MaxTextBytes, L'w');
    for (unsigned i = 1; i <= n; ++i) {
        HistoryRecord record = Message(1000 + i, (unsigned char)(i % 2), longest);
        record.number = i;
        Bytes bytes = HistoryFormat::EncodeRecord(record);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    // The header's count is not the file's: the pager counts the records itself.
    header.recordCount = n + 5;
    header.lastNumber = n;
    header.totalSize = unsigned(file.size() - header.GetSize());
    const Bytes head = HistoryFormat::EncodeHeader(header);
    std::copy(head.begin(), head.end(), file.begin());
    // Record n - 2 without its text: the two after it are found from the end, those before it by a walk
    // from the start.
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(file, headerSize);
    Bytes damaged = file;
    damaged[starts[n - 3] + 6 + 8 + 8 + 7 + 1] = 5;

    // Five of the longest texts are the fewest that hold over 300,000 units.
    const size_t units = 300000;
    auto numbers = [](const std::vector<HistoryStore::Pager::Item>& items) {
        std::vector<unsigned> out;
        for (const auto& item : items) out.push_back(item.record.number);
        return out;
    };
    struct Case {
        const char* name;
        const Bytes& bytes;
        std::function<void(HistoryStore::Pager&, MemoryStream&)> run;
    };
    const Case cases[] = {
        {"the oldest record, and the count", file,
         [&](HistoryStore::Pager& pager, MemoryStream& stream) {
             std::vector<HistoryStore::Pager::Item> oldest;
             pager.Newer(stream, HistoryStore::Pager::Start, 1, oldest);
             EXPECT_EQ(std::vector<unsigned>{1}, numbers(oldest));
             EXPECT_EQ(n, pager.Count(stream));
         }},
        {"the newest page, bounded by its text", file,
         [&](HistoryStore::Pager& pager, MemoryStream& stream) {
             std::vector<HistoryStore::Pager::Item> page;
             pager.Older(stream, HistoryStore::Pager::End, 100, page, units);
             EXPECT_EQ((std::vector<unsigned>{n - 4, n - 3, n - 2, n - 1, n}), numbers(page));
         }},
        {"the oldest page, bounded by its text", file,
         [&](HistoryStore::Pager& pager, MemoryStream& stream) {
             std::vector<HistoryStore::Pager::Item> page;
             pager.Newer(stream, HistoryStore::Pager::Start, 100, page, units);
             EXPECT_EQ((std::vector<unsigned>{1, 2, 3, 4, 5}), numbers(page));
         }},
        {"the newest page over damage, bounded by its text", damaged,
         [&](HistoryStore::Pager& pager, MemoryStream& stream) {
             std::vector<HistoryStore::Pager::Item> page;
             pager.Older(stream, HistoryStore::Pager::End, 100, page, units);
             EXPECT_EQ((std::vector<unsigned>{n - 5, n - 4, n - 3, n - 1, n}), numbers(page));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        HistoryStore::Pager pager;
        ASSERT_EQ(HistoryOk, pager.Open(stream, kContact));
        stream.watchMemory = true;
        const size_t before = TestSupport::CommittedBytes();
        stream.mostCommitted = before;
        c.run(pager, stream);
        stream.watchMemory = false;
        EXPECT_LT(stream.mostCommitted - before, size_t(8) << 20);
    }
}

TEST(HistoryStoreTest, PagesBeforeDamageWalkFromTheStartOnce)
{
    // Record n - 10 has no text: the last ten are found from the end, those before it only by a walk
    // from the start, which the first page before the damage pays and the later ones need not.
    const int n = 20000;
    Bytes file = Sample(n);
    size_t headerSize = 0;
    std::vector<size_t> starts = RecordStarts(file, headerSize);
    file[starts[n - 11] + 6 + 8 + 8 + 7 + 1] = 5;
    MemoryStream stream(file);
    HistoryStore::Pager pager;
    ASSERT_EQ(HistoryOk, pager.Open(stream, kContact));
    std::vector<HistoryStore::Pager::Item> page;
    pager.Older(stream, HistoryStore::Pager::End, 20, page);
    std::vector<std::wstring> expected = MessageTexts(n - 20, n - 11);
    for (const std::wstring& text : MessageTexts(n - 9, n)) expected.push_back(text);
    std::vector<HistoryRecord> records;
    for (const auto& item : page) records.push_back(item.record);
    EXPECT_EQ(expected, Texts(records));
    for (unsigned long long before : {page.front().at, (unsigned long long)starts[n / 2], (unsigned long long)starts[300]}) {
        SCOPED_TRACE(before);
        stream.bytesRead = 0;
        std::vector<HistoryStore::Pager::Item> older;
        pager.Older(stream, before, 20, older);
        ASSERT_EQ(20u, older.size());
        EXPECT_EQ(before, older.back().at + 6 + Read32(file, size_t(older.back().at) + 2));
        EXPECT_LT(stream.bytesRead, file.size() / 4);
    }

    // Cut short too, the header no longer fits the file: the records are counted, once.
    MemoryStream cut(Bytes(file.begin(), file.end() - 3));
    HistoryStore::Pager counter;
    ASSERT_EQ(HistoryOk, counter.Open(cut, kContact));
    EXPECT_EQ(unsigned(n - 2), counter.Count(cut));
    cut.bytesRead = 0;
    EXPECT_EQ(unsigned(n - 2), counter.Count(cut));
    EXPECT_EQ(0u, cut.bytesRead);
}

TEST(HistoryStoreTest, PagesGiveWhatTheLoadersShowOfEveryFile)
{
    const Bytes good = Sample(5);
    std::vector<std::pair<std::string, Bytes>> samples = DamagedSamples(good);
    samples.emplace_back("whole", good);
    samples.emplace_back("many", Sample(300));
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.first);
        Loaded all = LoadFrom(sample.second, HistoryStore::AllRecords);
        for (unsigned page : {1u, 2u, 7u, 256u}) {
            SCOPED_TRACE("page " + std::to_string(page));
            Paged paged = PageThrough(sample.second, page);
            EXPECT_EQ(Texts(all.records), paged.older);
            EXPECT_EQ(Texts(all.records), paged.newer);
            // The header's count is taken when it fits the file; else the records are counted.
            if (sample.first.compare(0, 4, "byte") != 0) {
                EXPECT_EQ(all.records.size(), paged.count);
            }
        }
    }
}

// Messages longer than a record holds among short ones, appended as the program appends them, all
// at one time and from one side, so only the records themselves tell the messages apart.
struct LongSample {
    Bytes bytes;
    std::vector<std::wstring> messages;
    std::vector<std::vector<std::wstring>> pieces;  // each message's records
};

LongSample LongMessages()
{
    auto repeat = [](const std::wstring& unit, size_t units) {
        std::wstring text;
        while (text.size() + unit.size() <= units) text += unit;
        return text;
    };
    LongSample sample;
    sample.messages = {
        L"short 1",
        L"A<" + repeat(L"\x0416", 40000) + L">A",
        L"short 2",
        L"B<" + repeat(L"\x4e2d", 65000) + L">B",
        L"C<" + repeat(L"\xD83D\xDE00", 65000) + L">C",
        L"short 3",
    };
    MemoryStream stream;
    for (const std::wstring& text : sample.messages) {
        EXPECT_EQ(HistoryOk, HistoryStore::AppendMessage(stream, kContact, Message(1000, 0, text)));
        std::vector<std::wstring> pieces;
        for (const CZELString& piece : HistoryFormat::RecordTexts(CZELString(text.c_str(), int(text.size()))))
            pieces.push_back(Text(piece));
        sample.pieces.push_back(pieces);
    }
    sample.bytes = stream.bytes;
    return sample;
}

// The chat's last messages, the whole history and its pages each show a message kept in several
// records as one, whole, wherever a page's bounds fall; the count counts it once.
TEST(HistoryStoreTest, AMessageKeptInSeveralRecordsShowsAsOne)
{
    const LongSample sample = LongMessages();
    std::vector<size_t> sizes;
    for (const auto& pieces : sample.pieces) sizes.push_back(pieces.size());
    ASSERT_EQ((std::vector<size_t>{1, 2, 1, 3, 2, 1}), sizes);
    MemoryStream stream(sample.bytes);
    std::vector<HistoryRecord> records;
    ASSERT_EQ(HistoryOk, HistoryStore::LoadRecords(stream, kContact, HistoryStore::AllRecords, records));
    EXPECT_EQ(10u, records.size());

    Loaded all = LoadFrom(sample.bytes, HistoryStore::AllRecords);
    EXPECT_EQ(HistoryOk, all.result);
    EXPECT_TRUE(sample.messages == Texts(all.records));
    const size_t n = sample.messages.size();
    for (unsigned count = 1; count <= n + 1; ++count) {
        SCOPED_TRACE("the last " + std::to_string(count));
        Loaded last = LoadFrom(sample.bytes, count);
        const std::vector<std::wstring> expected(sample.messages.end() - long(std::min<size_t>(count, n)),
                                                 sample.messages.end());
        EXPECT_TRUE(expected == Texts(last.records));
    }
    for (unsigned page : {1u, 2u, 3u, 4u, 7u}) {
        SCOPED_TRACE("page " + std::to_string(page));
        Paged paged = PageThrough(sample.bytes, page);
        EXPECT_TRUE(sample.messages == paged.older);
        EXPECT_TRUE(sample.messages == paged.newer);
        EXPECT_EQ(n, paged.count);
    }
}

// A file cut anywhere in or around a long message, or holding pieces whose first record is unusable,
// reads what is whole without joining two messages: a message shows as the pieces of it that are left.
TEST(HistoryStoreTest, ALongMessageCutOrWithoutItsStartIsNeverJoinedToAnother)
{
    const LongSample sample = LongMessages();
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(sample.bytes, headerSize);
    ASSERT_EQ(10u, starts.size());
    // What may show of each message: pieces of it that follow each other, any number of them from one.
    std::vector<std::wstring> allowed;
    for (const auto& pieces : sample.pieces) {
        for (size_t first = 0; first < pieces.size(); ++first) {
            std::wstring joined;
            for (size_t i = first; i < pieces.size(); ++i) allowed.push_back(joined += pieces[i]);
        }
    }
    // countFits: false where the header still fits a file whose record it counts cannot be read.
    auto check = [&](const Bytes& bytes, bool countFits) {
        Loaded all = LoadFrom(bytes, HistoryStore::AllRecords);
        EXPECT_EQ(HistoryOk, all.result);
        const std::vector<std::wstring> texts = Texts(all.records);
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), texts[i]), allowed.end())
                << "message " << i << " of " << texts[i].size() << " units";
        const std::vector<std::wstring> lastTwo(texts.end() - long(std::min<size_t>(2, texts.size())), texts.end());
        EXPECT_TRUE(lastTwo == Texts(LoadFrom(bytes, 2).records));
        Paged paged = PageThrough(bytes, 2);
        EXPECT_TRUE(texts == paged.older);
        EXPECT_TRUE(texts == paged.newer);
        if (countFits) {
            EXPECT_EQ(texts.size(), paged.count);
        }
        return texts;
    };
    for (size_t start : starts) {
        for (long delta : {-7L, -1L, 0L, 1L, 40L}) {
            const size_t cut = size_t(long(start) + delta);
            if (cut < headerSize) continue;
            SCOPED_TRACE("cut at " + std::to_string(cut));
            check(Bytes(sample.bytes.begin(), sample.bytes.begin() + long(cut)), true);
        }
    }
    // B's first record unusable (its text item renamed): the rest of B shows as one message of its own.
    Bytes damaged = sample.bytes;
    damaged[starts[4] + 6 + 8 + 8 + 7 + 1] = 5;
    SCOPED_TRACE("B without its first record");
    const std::vector<std::wstring> texts = check(damaged, false);
    const std::vector<std::wstring> expected = {sample.messages[0], sample.messages[1], sample.messages[2],
                                                sample.pieces[3][1] + sample.pieces[3][2], sample.messages[4],
                                                sample.messages[5]};
    EXPECT_TRUE(expected == texts);
    // The header, which still fits the file, counts the unusable record too, as it counts any.
    EXPECT_EQ(texts.size() + 1, PageThrough(damaged, 3).count);
}

TEST(HistoryStoreTest, DamageBeforeTheEndHidesNoRecordAfterIt)
{
    // An unreadable record in the middle, and what follows the newest whole record is no record: the
    // records between the two are shown (the newest whole one above all) and kept by the repair.
    const int total = 20;
    const Bytes good = Sample(total);
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(good, headerSize);
    Bytes unreadable = good;
    unreadable[starts[4] + 6 + 8 + 8 + 7 + 1] = 5;  // the fifth record's item 4 becomes item 5
    struct Case {
        const char* name;
        Bytes file;
        size_t wholeEnd;  // where the newest whole record ends
    };
    const Case cases[] = {
        {"the last record cut short", Bytes(unreadable.begin(), unreadable.end() - 3), starts[total - 1]},
        {"zeros after the records", Concat({unreadable, Bytes(40, 0)}), good.size()},
        {"garbage after the records", Concat({unreadable, {0xAB, 0xCD, 0xEF, 0x01, 0x02}}), good.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> expected = MessageTexts(1, 4);
        for (const std::wstring& text : MessageTexts(6, c.wholeEnd == good.size() ? total : total - 1)) expected.push_back(text);
        EXPECT_EQ(expected, Texts(LoadFrom(c.file, HistoryStore::AllRecords).records));
        for (unsigned n : {1u, 3u, 17u}) {
            std::vector<std::wstring> tail(expected.end() - std::min<size_t>(n, expected.size()), expected.end());
            EXPECT_EQ(tail, Texts(LoadFrom(c.file, n).records)) << "last " << n;
        }
        EXPECT_EQ(expected, PageThrough(c.file, 7).older);

        MemoryStream stream(c.file);
        ASSERT_EQ(HistoryOk, HistoryStore::Append(stream, kContact, Message(77, 1, L"new")));
        EXPECT_EQ(Bytes(c.file.begin() + c.wholeEnd, c.file.end()), stream.aside);
        expected.push_back(L"new");
        EXPECT_EQ(expected, Texts(LoadFrom(stream.bytes, HistoryStore::AllRecords).records));
        // A header that still fits the records before the bytes after them is trusted, as in a
        // whole file, unreadable record and all; one that does not counts what is shown.
        const bool headerFitted = c.wholeEnd == good.size();
        ExpectConsistent(stream.bytes, headerFitted ? total + 1 : unsigned(expected.size()), total + 1);
    }
}

// Seeded damage of a good file: bytes changed, bits flipped, the header's numbers and string lengths
// and the records' body and item lengths set to 0, 1, the largest or one off. Nothing may crash or
// take long; a readable file shows every record that lies whole before the first damaged byte, and
// a message appended to it is shown last.
TEST(HistoryStoreTest, SeededDamageShowsWhatLiesBeforeIt)
{
    const int total = 12;
    const Bytes good = Sample(total);
    size_t headerSize = 0;
    const std::vector<size_t> starts = RecordStarts(good, headerSize);
    // Where the numbers lie: the header's total size, count and last number, the two string lengths,
    // each record's body length and its items' lengths.
    std::vector<std::pair<size_t, size_t>> fields = {{4, 4}, {34, 4}, {38, 4}, {44, 2}};
    fields.push_back({46 + (size_t(good[44]) << 8 | good[45]), 2});
    for (size_t start : starts) {
        fields.push_back({start + 2, 4});
        for (size_t item = start + 6; item + 4 <= start + 6 + Read32(good, start + 2);) {
            const size_t length = size_t(good[item + 2]) << 8 | good[item + 3];
            fields.push_back({item + 2, 2});
            item += 4 + length;
        }
    }
    const size_t before = TestSupport::CommittedBytes();
    std::mt19937 random(31337);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("mutation round " + std::to_string(round));
        Bytes file = good;
        size_t first = file.size();
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % file.size();
            switch (random() % 5) {
            case 0: file[at] = (unsigned char)random(); break;
            case 1: file[at] ^= (unsigned char)(1u << (random() % 8)); break;
            case 2: file[at] = (random() & 1) ? 0xFF : 0x00; break;
            default: {
                const auto field = fields[random() % fields.size()];
                unsigned value = 0;
                for (size_t i = 0; i < field.second; ++i) value = value << 8 | file[field.first + i];
                const unsigned choices[] = {0u, 1u, 0xFFFFFFFFu, value - 1, value + 1, unsigned(random())};
                value = choices[random() % 6];
                for (size_t i = 0; i < field.second; ++i)
                    file[field.first + i] = (unsigned char)(value >> (8 * (field.second - 1 - i)));
            }
            }
        }
        // The first damaged byte that is no number of the header's: the header's counts and reserved
        // bytes are no part of where records lie, and damage to them hides nothing.
        for (size_t i = 0; i < file.size(); ++i)
            if (file[i] != good[i] && !(i >= 4 && i < HistoryHeader::FixedBytes)) {
                first = i;
                break;
            }
        if (round % 5 == 0) file.resize(random() % file.size());
        const Loaded all = LoadFrom(file, HistoryStore::AllRecords);
        if (all.result == HistoryOk && first >= headerSize) {
            int wholeBefore = 0;
            for (size_t i = 0; i < starts.size(); ++i) {
                const size_t end = i + 1 < starts.size() ? starts[i + 1] : good.size();
                if (end > std::min(first, file.size())) break;
                wholeBefore = int(i) + 1;
            }
            const std::vector<std::wstring> texts = Texts(all.records);
            const std::vector<std::wstring> expected = MessageTexts(1, wholeBefore);
            ASSERT_GE(texts.size(), expected.size());
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), texts.begin())) << "first damaged byte " << first;
        }
        for (unsigned n : {1u, 5u}) LoadFrom(file, n);
        PageThrough(file, 4);
        MemoryStream stream(file);
        if (HistoryStore::Append(stream, kContact, Message(99, 1, L"new")) == HistoryOk) {
            const Loaded after = LoadFrom(stream.bytes, HistoryStore::AllRecords);
            ASSERT_EQ(HistoryOk, after.result);
            ASSERT_FALSE(after.records.empty());
            ASSERT_EQ(L"new", Text(after.records.back().text));
            const Loaded last = LoadFrom(stream.bytes, 1);
            ASSERT_EQ(1u, last.records.size());
            ASSERT_EQ(L"new", Text(last.records.back().text));
        }
    }
    const size_t peak = TestSupport::PeakCommittedBytes();
    EXPECT_LT(peak > before ? peak - before : 0, size_t(64) << 20);
}

// ---------------------------------------------------------------------------------------------------
// CHistoryFile over real files

class FakeContacts : public IHistoryContacts {
public:
    bool Describe(int contact, HistoryContactInfo& out) override
    {
        auto found = contacts.find(contact);
        if (found == contacts.end()) return false;
        out = found->second;
        return true;
    }

    std::map<int, HistoryContactInfo> contacts;
};

HistoryContactInfo Contact(const wchar_t* protocol, const wchar_t* account, const wchar_t* name, const wchar_t* alias,
                           bool inGroup)
{
    HistoryContactInfo info;
    info.protocolName = CZELString(protocol);
    info.accountName = CZELString(account);
    info.contactName = CZELString(name);
    info.alias = CZELString(alias);
    info.inGroup = inGroup;
    return info;
}

using TestSupport::FileExists;
using TestSupport::ReadWholeFile;
using TestSupport::WriteWholeFile;

// Files directly in a folder (ending with "\").
std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(out.begin(), out.end());
    return out;
}

// A private folder holding the history folder "History\" (not created: the operations make it) and
// the settings file.
class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp.reset(new TestSupport::TempFolder(L"ZelHistoryTest"));
        root = temp->path;
        folder = root + L"History\\";
        settings.reset(new CSettingsStore(nullptr, CZELString((root + L"settings.zel").c_str())));
        contacts.contacts[1] = Contact(L"Wex", L"111", L"12345", L"Bob", true);
        contacts.contacts[2] = Contact(L"Wex", L"111", L"67890", L"Temp", false);
        contacts.contacts[3] = Contact(L"XMPP", L"me@example.org", L"", L"", true);
    }

    void TearDown() override
    {
        settings.reset();
        temp.reset();
    }

    CHistoryFile History()
    {
        HistoryPlace place;
        place.folder = CZELString(folder.c_str());
        place.contacts = &contacts;
        place.settings = settings.get();
        return CHistoryFile(place);
    }

    // Appends messages 1 to 3 of contact 1; the file's path.
    std::wstring ThreeMessages()
    {
        CHistoryFile history = History();
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(HistoryOk, history.Append(1, 1, 0, 0, i, CZELString(MessageText(i).c_str())));
        return folder + L"Wex_111_12345.zhf";
    }

    void SetByte(const wchar_t* key, char value)
    {
        settings->SetByte(GUID_GUI, CZELString(key), &value);
    }

    std::unique_ptr<TestSupport::TempFolder> temp;
    std::wstring root, folder;
    std::unique_ptr<CSettingsStore> settings;
    FakeContacts contacts;
};

TEST_F(HistoryFileTest, PathIsProtocolAccountAndContactInTheHistoryFolder)
{
    CHistoryFile history = History();
    EXPECT_EQ(folder + L"Wex_111_12345.zhf", Text(history.GetPath(1)));
    EXPECT_TRUE(FileExists(folder));  // made when the path is built
    EXPECT_TRUE(history.GetPath(99).IsEmpty());
}

TEST_F(HistoryFileTest, FirstMessageCreatesTheFile)
{
    CHistoryFile history = History();
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 1, 0, 0x5F5E1000, CZELString(L"Hi")));
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(folder + L"Wex_111_12345.zhf", bytes));
    size_t header = 44 + 2 + 6 + 2 + 4;
    ASSERT_EQ(header + 35, bytes.size());
    EXPECT_EQ(35u, Read32(bytes, 4));
    EXPECT_EQ(1u, Read32(bytes, 34));
    EXPECT_EQ(1u, Read32(bytes, 38));
    EXPECT_EQ(1u, Read32(bytes, header + 6 + 4));  // item 1 of the record
    EXPECT_EQ(Bytes({0x00, 0x04, 0x00, 0x02, 'H', 'i'}), Bytes(bytes.end() - 6, bytes.end()));
}

// Another program with the file open for a moment (a backup, a viewer) delays a message and loses
// none; one that holds it past the wait gets a refusal soon, and the file stays as it was.
TEST_F(HistoryFileTest, AFileAnotherProgramHoldsIsWaitedForAMoment)
{
    const std::wstring path = ThreeMessages();
    CHistoryFile history = History();
    auto holdFile = [&] {
        return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    auto texts = [&] {
        CZELArray<ChatLogEntry> entries;
        std::vector<std::wstring> out;
        if (history.LoadAll(1, entries) != HistoryOk) return out;
        for (int i = 0; i < entries.GetCount(); ++i) out.push_back(Text(entries[i].text));
        return out;
    };
    const std::vector<std::wstring> three = texts();
    ASSERT_EQ(3u, three.size());

    HANDLE held = holdFile();
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::thread letGo([held] {
        Sleep(200);
        CloseHandle(held);
    });
    EXPECT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 4, CZELString(MessageText(4).c_str())));
    letGo.join();
    std::vector<std::wstring> four = three;
    four.push_back(MessageText(4));
    EXPECT_EQ(four, texts());

    held = holdFile();
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(HistoryCannotOpen, history.Append(1, 1, 0, 0, 5, CZELString(MessageText(5).c_str())));
    EXPECT_LT(GetTickCount64() - start, 5000u) << "the wait has no end";
    CloseHandle(held);
    EXPECT_EQ(four, texts());
}

TEST_F(HistoryFileTest, EmptyAccountNameIsOneZeroByte)
{
    CHistoryFile history = History();
    ASSERT_EQ(HistoryOk, history.Append(3, 1, 0, 0, 1, CZELString(L"x")));
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(Text(history.GetPath(3)), bytes));
    EXPECT_EQ(Bytes({0, 1, 0, 0, 1, 0}), Bytes(bytes.begin() + 44, bytes.begin() + 50));
    EXPECT_EQ(folder + L"XMPP_me@example.org_.zhf", Text(history.GetPath(3)));
}

TEST_F(HistoryFileTest, LoadsNameTheWriters)
{
    CHistoryFile history = History();
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 1000000000, CZELString(L"hello")));
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 1, 0, 1000000060, CZELString(L"hi Bob")));

    CZELArray<ChatLogEntry> entries;
    ASSERT_EQ(HistoryOk, history.LoadAll(1, entries));
    ASSERT_EQ(2, entries.GetCount());
    EXPECT_EQ(0, entries[0].direction);
    EXPECT_EQ(24, entries[0].kind);
    EXPECT_EQ(L"Bob", Text(entries[0].name));
    EXPECT_EQ(L"hello", Text(entries[0].text));
    EXPECT_EQ(L"(" + Text(CZELTime(1000000000u).ToString(CZELString(L"%c"))) + L")", Text(entries[0].timeText));
    EXPECT_EQ(1, entries[1].direction);
    EXPECT_EQ(25, entries[1].kind);
    EXPECT_EQ(L"I", Text(entries[1].name));  // no "MWYourName"
    EXPECT_EQ(L"hi Bob", Text(entries[1].text));

    settings->SetString(GUID_GUI, CZELString(L"MWYourName"), CZELString(L"Me"));
    contacts.contacts[1].alias = CZELString(L"Robert");  // the alias of now, not of the header
    CZELArray<ChatLogEntry> last;
    last.Add(ChatLogEntry());  // loads append
    ASSERT_EQ(HistoryOk, history.LoadLast(1, 1, last));
    ASSERT_EQ(2, last.GetCount());
    EXPECT_EQ(L"Me", Text(last[1].name));
    CZELArray<ChatLogEntry> again;
    ASSERT_EQ(HistoryOk, history.LoadLast(1, 5, again));
    ASSERT_EQ(2, again.GetCount());
    EXPECT_EQ(L"Robert", Text(again[0].name));
}

TEST_F(HistoryFileTest, SettingsDecideWhatIsKept)
{
    struct Case {
        const char* name;
        int saveHist;         // -1: not set
        int saveNotInList;
        bool groupedWritten;
        bool tempWritten;
    };
    const Case cases[] = {
        {"defaults", -1, -1, true, true},
        {"both on", 1, 1, true, true},
        {"not in list off", 1, 0, true, false},
        {"history off", 0, 1, false, false},
        {"both off", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.saveHist >= 0) SetByte(L"HistSaveHist", char(c.saveHist));
        if (c.saveNotInList >= 0) SetByte(L"HistSaveNotInList", char(c.saveNotInList));
        CHistoryFile history = History();
        EXPECT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 1, CZELString(L"grouped")));
        EXPECT_EQ(HistoryOk, history.Append(2, 1, 0, 0, 1, CZELString(L"temporary")));
        EXPECT_EQ(c.groupedWritten, FileExists(folder + L"Wex_111_12345.zhf"));
        EXPECT_EQ(c.tempWritten, FileExists(folder + L"Wex_111_67890.zhf"));
    }
}

TEST_F(HistoryFileTest, UnsafeNamesStayInTheHistoryFolder)
{
    const wchar_t* names[] = {L"..\\..\\evil",  L"../../evil", L"C:\\Windows\\evil", L"a:stream", L"..",
                              L"CON",           L"nul.txt",    L"a*b?c\"d<e>f|g",    L"dots...",  L"\\\\server\\share\\x",
                              L"tab\there"};
    int id = 100;
    for (const wchar_t* name : names) {
        SCOPED_TRACE(testing::Message() << "name " << (id - 100) / 3);
        for (int part = 0; part < 3; ++part) {
            HistoryContactInfo info = Contact(L"Wex", L"111", L"12345", L"", true);
            (part == 0 ? info.protocolName : part == 1 ? info.accountName : info.contactName) = CZELString(name);
            contacts.contacts[++id] = info;
            CHistoryFile history = History();
            std::wstring path = Text(history.GetPath(id));
            ASSERT_EQ(folder, path.substr(0, folder.size()));
            std::wstring file = path.substr(folder.size());
            EXPECT_EQ(std::wstring::npos, file.find_first_of(L"\\/:"));
            EXPECT_EQ(std::wstring::npos, file.find(L".."));
            ASSERT_EQ(HistoryOk, history.Append(id, 1, 0, 0, 1, CZELString(L"x")));
            EXPECT_TRUE(FileExists(path));
            CZELArray<ChatLogEntry> entries;
            EXPECT_EQ(HistoryOk, history.LoadAll(id, entries));
            EXPECT_EQ(1, entries.GetCount());
            EXPECT_TRUE(history.Delete(id));
        }
    }
    // Nothing was written anywhere else in the tree.
    for (const std::wstring& name : FilesIn(root)) EXPECT_EQ(L"settings.zel", name);
    EXPECT_FALSE(FileExists(root + L"evil.zhf"));
}

TEST_F(HistoryFileTest, NamesThatDifferKeepFilesOfTheirOwn)
{
    contacts.contacts[10] = Contact(L"XMPP", L"me", L"john*doe", L"John", true);
    contacts.contacts[11] = Contact(L"XMPP", L"me", L"john?doe", L"Mallory", true);
    contacts.contacts[12] = Contact(L"XMPP", L"me", L"JOHN*DOE", L"John", true);  // the file system's view
    contacts.contacts[13] = Contact(L"XMPP", L"me", L"john_doe", L"Jo", true);
    CHistoryFile history = History();
    EXPECT_NE(history.GetPath(10), history.GetPath(11));
    EXPECT_NE(history.GetPath(10), history.GetPath(13));
    ASSERT_EQ(HistoryOk, history.Append(10, 1, 0, 0, 1, CZELString(L"from John")));
    ASSERT_EQ(HistoryOk, history.Append(11, 1, 0, 0, 2, CZELString(L"from Mallory")));
    ASSERT_EQ(HistoryOk, history.Append(13, 1, 0, 0, 2, CZELString(L"from Jo")));
    ASSERT_EQ(HistoryOk, history.Append(12, 1, 0, 0, 3, CZELString(L"again")));

    // Clearing one contact's history leaves the others'.
    EXPECT_TRUE(history.Delete(11));
    CZELArray<ChatLogEntry> entries;
    ASSERT_EQ(HistoryOk, history.LoadAll(10, entries));
    ASSERT_EQ(2, entries.GetCount());
    EXPECT_EQ(L"from John", Text(entries[0].text));
    EXPECT_EQ(L"again", Text(entries[1].text));
    CZELArray<ChatLogEntry> jo;
    ASSERT_EQ(HistoryOk, history.LoadAll(13, jo));
    ASSERT_EQ(1, jo.GetCount());
    EXPECT_EQ(HistoryCannotOpen, history.LoadAll(11, entries));

    // And the cleared contact keeps a history again.
    ASSERT_EQ(HistoryOk, history.Append(11, 1, 0, 0, 4, CZELString(L"later")));
    CZELArray<ChatLogEntry> mallory;
    ASSERT_EQ(HistoryOk, history.LoadAll(11, mallory));
    ASSERT_EQ(1, mallory.GetCount());
    EXPECT_EQ(L"later", Text(mallory[0].text));
}

// "_" joins the parts, so account "me_x" with contact "bob" and account "me" with contact "x_bob"
// are given one name; its header tells whose it is, and the other contact keeps a file of its own.
TEST_F(HistoryFileTest, ContactsGivenOneNameEachKeepTheirOwnHistory)
{
    contacts.contacts[20] = Contact(L"XMPP", L"me_x", L"bob", L"Bob", true);
    contacts.contacts[21] = Contact(L"XMPP", L"me", L"x_bob", L"Xbob", true);
    const std::wstring shared = folder + L"XMPP_me_x_bob.zhf", own = folder + L"XMPP_me_x%5Fbob.zhf";
    CHistoryFile history = History();
    ASSERT_EQ(HistoryOk, history.Append(20, 1, 0, 0, 1, CZELString(L"to bob")));
    EXPECT_EQ(shared, Text(history.GetPath(20)));
    Bytes before;
    ASSERT_TRUE(ReadWholeFile(shared, before));

    ASSERT_EQ(HistoryOk, history.Append(21, 1, 0, 0, 2, CZELString(L"to x_bob")));
    EXPECT_EQ(own, Text(history.GetPath(21)));
    Bytes after;
    ASSERT_TRUE(ReadWholeFile(shared, after));
    EXPECT_EQ(before, after);
    CZELArray<ChatLogEntry> bob, xbob;
    ASSERT_EQ(HistoryOk, history.LoadAll(20, bob));
    ASSERT_EQ(HistoryOk, history.LoadAll(21, xbob));
    ASSERT_EQ(1, bob.GetCount());
    ASSERT_EQ(1, xbob.GetCount());
    EXPECT_EQ(L"to bob", Text(bob[0].text));
    EXPECT_EQ(L"to x_bob", Text(xbob[0].text));

    // The first contact's history deleted, the second's is still its own, not the freed name.
    EXPECT_TRUE(history.Delete(20));
    EXPECT_FALSE(FileExists(shared));
    EXPECT_EQ(own, Text(history.GetPath(21)));
    CZELArray<ChatLogEntry> again;
    ASSERT_EQ(HistoryOk, history.LoadLast(21, 4, again));
    ASSERT_EQ(1, again.GetCount());
    EXPECT_TRUE(history.Delete(21));
    EXPECT_FALSE(FileExists(own));
    EXPECT_EQ(shared, Text(history.GetPath(21)));
}

// A file under the shared name whose header cannot be read may be the contact's own, damaged: it is
// not passed over for a new file.
TEST_F(HistoryFileTest, ADamagedFileUnderTheSharedNameIsNotPassedOver)
{
    contacts.contacts[20] = Contact(L"XMPP", L"me_x", L"bob", L"Bob", true);
    const std::wstring shared = folder + L"XMPP_me_x_bob.zhf", own = folder + L"XMPP_me_x%5Fbob.zhf";
    CHistoryFile history = History();
    EXPECT_EQ(shared, Text(history.GetPath(20)));  // the folder is made with the path
    ASSERT_TRUE(WriteWholeFile(shared, Bytes{'Z', 'H'}));
    EXPECT_EQ(shared, Text(history.GetPath(20)));
    // A header cut short: the message repairs it there.
    EXPECT_EQ(HistoryOk, history.Append(20, 1, 0, 0, 1, CZELString(L"x")));
    EXPECT_FALSE(FileExists(own));
    CZELArray<ChatLogEntry> entries;
    ASSERT_EQ(HistoryOk, history.LoadAll(20, entries));
    ASSERT_EQ(1, entries.GetCount());
    EXPECT_EQ(L"x", Text(entries[0].text));
}

TEST_F(HistoryFileTest, DeleteRemovesTheFile)
{
    CHistoryFile history = History();
    EXPECT_FALSE(history.Delete(1));  // none yet
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 1, CZELString(L"x")));
    ASSERT_TRUE(FileExists(folder + L"Wex_111_12345.zhf"));
    EXPECT_TRUE(history.Delete(1));
    EXPECT_FALSE(FileExists(folder + L"Wex_111_12345.zhf"));
    EXPECT_FALSE(history.Delete(1));
    EXPECT_FALSE(history.Delete(99));
    CZELArray<ChatLogEntry> entries;
    EXPECT_EQ(HistoryCannotOpen, history.LoadAll(1, entries));
}

TEST_F(HistoryFileTest, UnknownContactsAndMissingFilesCannotBeOpened)
{
    CHistoryFile history = History();
    CZELArray<ChatLogEntry> entries;
    EXPECT_EQ(HistoryCannotOpen, history.Append(99, 1, 0, 0, 1, CZELString(L"x")));
    EXPECT_EQ(HistoryCannotOpen, history.LoadAll(99, entries));
    EXPECT_EQ(HistoryCannotOpen, history.LoadLast(99, 4, entries));
    EXPECT_EQ(HistoryCannotOpen, history.LoadAll(1, entries));
    EXPECT_EQ(HistoryCannotOpen, history.LoadLast(1, 4, entries));
    EXPECT_EQ(0, entries.GetCount());
    EXPECT_FALSE(FileExists(folder + L"Wex_111_12345.zhf"));  // loading creates nothing
}

TEST_F(HistoryFileTest, WithoutItsOwnContactsItAsksTheBus)
{
    // The program's contact-list data knows no such contact (or is not on the bus at all).
    HistoryPlace place;
    place.folder = CZELString(folder.c_str());
    place.settings = settings.get();
    CHistoryFile history(place);
    const int unknown = 0x7FFFFFF0;
    CZELArray<ChatLogEntry> entries;
    EXPECT_EQ(HistoryCannotOpen, history.Append(unknown, 1, 0, 0, 1, CZELString(L"x")));
    EXPECT_EQ(HistoryCannotOpen, history.LoadAll(unknown, entries));
    EXPECT_TRUE(history.GetPath(unknown).IsEmpty());
    EXPECT_FALSE(history.Delete(unknown));
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(HistoryFileTest, AFileInUseCannotBeOpened)
{
    CHistoryFile history = History();
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 1, CZELString(L"x")));
    std::wstring path = folder + L"Wex_111_12345.zhf";
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    CZELArray<ChatLogEntry> entries;
    EXPECT_EQ(HistoryCannotOpen, history.Append(1, 1, 0, 0, 2, CZELString(L"y")));
    EXPECT_EQ(HistoryCannotOpen, history.LoadAll(1, entries));
    CloseHandle(held);
    EXPECT_EQ(HistoryOk, history.LoadAll(1, entries));
    EXPECT_EQ(1, entries.GetCount());
}

// Append and the loaders leave a file of a newer version, or of another kind, as it is; the user
// still clears it with the contact's history.
TEST_F(HistoryFileTest, FilesThatAreNoVersionOneHistoryAreRefusedAndLeftUntouched)
{
    CHistoryFile history = History();
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 1, CZELString(L"x")));
    std::wstring path = folder + L"Wex_111_12345.zhf";
    Bytes good;
    ASSERT_TRUE(ReadWholeFile(path, good));
    struct Case {
        const char* name;
        Bytes file;
        int result;
    } cases[] = {
        {"version 2", Concat({{'Z', 'H', 'F', 2}, Bytes(good.begin() + 4, good.end())}), HistoryBadVersion},
        {"version 2, cut inside the header", Bytes({'Z', 'H', 'F', 2, 0, 0}), HistoryBadHeader},
        {"another kind of file", Concat({{'M', 'Z', 0x90, 1}, Bytes(good.begin() + 4, good.end())}), HistoryBadHeader},
        {"another kind of file, short", Bytes({'M', 'Z'}), HistoryBadHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(path, c.file));
        CZELArray<ChatLogEntry> entries;
        EXPECT_EQ(c.result, history.Append(1, 1, 0, 0, 2, CZELString(L"y")));
        EXPECT_EQ(c.result, history.LoadAll(1, entries));
        EXPECT_EQ(c.result, history.LoadLast(1, 4, entries));
        EXPECT_EQ(0, entries.GetCount());
        Bytes after;
        ASSERT_TRUE(ReadWholeFile(path, after));
        EXPECT_EQ(c.file, after);
        EXPECT_TRUE(history.Delete(1));
        EXPECT_FALSE(FileExists(path));
    }
}

// A new file's first message stopped before its header was whole (a crash, a dead battery; an
// earlier version wrote the record first): the loaders find no header, the next message repairs the
// file and keeps a whole first record, and clearing the history deletes it, repaired or not.
TEST_F(HistoryFileTest, ANewFileCutBeforeItsHeaderIsRepairedOrCleared)
{
    CHistoryFile history = History();
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 1, CZELString(L"first")));
    const std::wstring path = folder + L"Wex_111_12345.zhf";
    const std::wstring aside = path + L".damaged";
    Bytes good;
    ASSERT_TRUE(ReadWholeFile(path, good));
    size_t headerSize = 0;
    const size_t record = RecordStarts(good, headerSize)[0];
    ASSERT_EQ(headerSize, record);
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::wstring> kept;  // of the first message
    } cases[] = {
        {"the record before the header", Concat({Bytes(headerSize, 0), Bytes(good.begin() + record, good.end())}),
         {L"first"}},
        {"the record before the header, cut",
         Concat({Bytes(headerSize, 0), Bytes(good.begin() + record, good.end() - 3)}), {}},
        {"the header cut inside its numbers", Bytes(good.begin(), good.begin() + 40), {}},
        {"the header cut inside a string", Bytes(good.begin(), good.begin() + 47), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(path, c.file));
        CZELArray<ChatLogEntry> entries;
        EXPECT_EQ(HistoryBadHeader, history.LoadLast(1, 4, entries));
        EXPECT_TRUE(history.Delete(1));
        EXPECT_FALSE(FileExists(path));

        ASSERT_TRUE(WriteWholeFile(path, c.file));
        ASSERT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 2, CZELString(L"second")));
        ASSERT_EQ(HistoryOk, history.LoadAll(1, entries));
        std::vector<std::wstring> texts;
        for (int i = 0; i < entries.GetCount(); ++i) texts.push_back(Text(entries[i].text));
        std::vector<std::wstring> expected = c.kept;
        expected.push_back(L"second");
        EXPECT_EQ(expected, texts);
        EXPECT_TRUE(history.Delete(1));
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(FileExists(aside));
    }
}

TEST_F(HistoryFileTest, ADamagedFileKeepsItsRecordsThroughAppend)
{
    CHistoryFile history = History();
    std::wstring path = ThreeMessages();
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    bytes.resize(bytes.size() - 5);  // the last record cut short
    ASSERT_TRUE(WriteWholeFile(path, bytes));

    CZELArray<ChatLogEntry> entries;
    EXPECT_EQ(HistoryOk, history.LoadAll(1, entries));
    EXPECT_EQ(2, entries.GetCount());
    ASSERT_EQ(HistoryOk, history.Append(1, 1, 1, 0, 4, CZELString(L"after")));
    CZELArray<ChatLogEntry> repaired;
    ASSERT_EQ(HistoryOk, history.LoadAll(1, repaired));
    ASSERT_EQ(3, repaired.GetCount());
    EXPECT_EQ(MessageText(1), Text(repaired[0].text));
    EXPECT_EQ(MessageText(2), Text(repaired[1].text));
    EXPECT_EQ(L"after", Text(repaired[2].text));
}

TEST_F(HistoryFileTest, APaddedFileIsRepairedAndItsPaddingKeptBesideIt)
{
    CHistoryFile history = History();
    std::wstring path = ThreeMessages();
    Bytes good;
    ASSERT_TRUE(ReadWholeFile(path, good));
    Bytes padded = Concat({good, Bytes(512, 0)});
    ASSERT_TRUE(WriteWholeFile(path, padded));

    ASSERT_EQ(HistoryOk, history.Append(1, 1, 1, 0, 4, CZELString(L"after")));
    std::vector<std::wstring> expected = MessageTexts(1, 3);
    expected.push_back(L"after");
    CZELArray<ChatLogEntry> all, last;
    ASSERT_EQ(HistoryOk, history.LoadAll(1, all));
    ASSERT_EQ(HistoryOk, history.LoadLast(1, 2, last));
    std::vector<std::wstring> allTexts, lastTexts;
    for (int i = 0; i < all.GetCount(); ++i) allTexts.push_back(Text(all[i].text));
    for (int i = 0; i < last.GetCount(); ++i) lastTexts.push_back(Text(last[i].text));
    EXPECT_EQ(expected, allTexts);
    EXPECT_EQ(std::vector<std::wstring>(expected.end() - 2, expected.end()), lastTexts);

    // The padding went to a file beside the history file; clearing the history removes both.
    std::wstring aside = Text(CHistoryFileStream::AsidePath(CZELString(path.c_str())));
    EXPECT_EQ(path + L".damaged", aside);
    Bytes kept;
    ASSERT_TRUE(ReadWholeFile(aside, kept));
    EXPECT_EQ(Bytes(512, 0), kept);
    EXPECT_TRUE(history.Delete(1));
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(aside));
}

TEST_F(HistoryFileTest, ManyMessagesRoundTrip)
{
    CHistoryFile history = History();
    for (int i = 1; i <= 200; ++i)
        ASSERT_EQ(HistoryOk, history.Append(1, 1, (unsigned char)(i % 2), 0, i, CZELString(MessageText(i).c_str())));
    CZELArray<ChatLogEntry> all;
    ASSERT_EQ(HistoryOk, history.LoadAll(1, all));
    ASSERT_EQ(200, all.GetCount());
    for (int i = 0; i < 200; ++i) EXPECT_EQ(MessageText(i + 1), Text(all[i].text));
    CZELArray<ChatLogEntry> last;
    ASSERT_EQ(HistoryOk, history.LoadLast(1, 4, last));
    ASSERT_EQ(4, last.GetCount());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(MessageText(197 + i), Text(last[i].text));
}

// A record's text item holds 65,535 bytes of UTF-8, and a message of the most units a text holds may
// take three bytes a unit (four a pair): what one record cannot hold goes on in the records after it,
// cut between characters, so the history keeps every character the chat showed, and shows them again
// as the one message they were.
TEST_F(HistoryFileTest, AMessageLongerThanARecordHoldsIsKeptWhole)
{
    auto repeat = [](const std::wstring& unit, size_t units) {
        std::wstring text;
        while (text.size() + unit.size() <= units) text += unit;
        return text;
    };
    const size_t most = CZELString::MaxLength;
    const struct Case {
        const char* name;
        std::wstring text;
        size_t records;
    } cases[] = {
        {"ASCII, the most units", std::wstring(most, L'a'), 1},
        {"Cyrillic, two bytes a unit", repeat(L"\x0416", most), 3},
        {"CJK, three bytes a unit", repeat(L"\x4e2d", most), 3},
        {"pairs beyond the basic plane", repeat(L"\xD83D\xDE00", most), 3},
        // The first record has room for three bytes more, not four: the pair goes whole to the next.
        {"a pair at the cut", std::wstring(65532, L'b') + L"\xD83D\xDE00" + L"c", 2},
        {"two-byte units to the last byte", L"x" + repeat(L"\x05D0", 32767) + L"\xD83D\xDE00", 2},
        {"short", L"short", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHistoryFile history = History();
        history.Delete(1);
        const CZELString text(c.text.c_str(), int(c.text.size()));
        ASSERT_EQ(size_t(text.GetLength()), c.text.size());
        ASSERT_EQ(HistoryOk, history.Append(1, 1, 0, 0, 1000, text));
        ASSERT_EQ(HistoryOk, history.Append(1, 1, 1, 0, 1001, CZELString(L"next")));
        Bytes file;
        HistoryHeader header;
        ASSERT_TRUE(ReadWholeFile(Text(history.GetPath(1)), file));
        ASSERT_EQ(HistoryOk, HistoryFormat::DecodeHeader(file.data(), file.size(), header).result);
        EXPECT_EQ(unsigned(c.records) + 1, header.recordCount);
        // Read back, it is one message again, whole, wherever its records were cut.
        CZELArray<ChatLogEntry> all;
        ASSERT_EQ(HistoryOk, history.LoadAll(1, all));
        ASSERT_EQ(2, all.GetCount());
        EXPECT_EQ(0, all[0].direction);
        EXPECT_TRUE(Text(all[0].text) == c.text) << "shown " << all[0].text.GetLength() << " of " << c.text.size() << " units";
        EXPECT_EQ(L"next", Text(all[1].text));
        CZELArray<ChatLogEntry> last;
        ASSERT_EQ(HistoryOk, history.LoadLast(1, 2, last));
        ASSERT_EQ(2, last.GetCount());
        EXPECT_TRUE(Text(last[0].text) == c.text);
    }
}

}  // namespace

// A name longer than the file system takes still gets a file of its own, the name cut and ended by a
// digest of the whole, with room left for the aside file of a repair; a file kept under the whole
// name stays that contact's.
TEST_F(HistoryFileTest, LongNamesKeepFilesOfTheirOwn)
{
    const std::wstring longest = std::wstring(245, L'a') + L"@localhost";
    contacts.contacts[30] = Contact(L"XMPP", L"me@example.org", longest.c_str(), L"", true);
    contacts.contacts[31] = Contact(L"XMPP", L"me@example.org", (longest + L"x").c_str(), L"", true);
    const std::wstring kept = std::wstring(220, L'k') + L"@localhost";  // "XMPP_me@example.org_" + 230 + ".zhf"
    contacts.contacts[32] = Contact(L"XMPP", L"me@example.org", kept.c_str(), L"", true);
    MemoryStream keptFile;
    ASSERT_EQ(HistoryOk, HistoryStore::Append(keptFile, HistoryStore::ContactStrings{CZELString(kept.c_str()), CZELString()},
                                              Message(1, 0, L"kept")));
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring keptPath = folder + L"XMPP_me@example.org_" + kept + L".zhf";
    ASSERT_TRUE(WriteWholeFile(keptPath, keptFile.bytes));

    CHistoryFile history = History();
    for (int contact : {30, 31, 32})
        ASSERT_EQ(HistoryOk, history.Append(contact, 1, 0, 0, 2, CZELString(std::to_wstring(contact).c_str())));
    EXPECT_EQ(keptPath, Text(history.GetPath(32)));
    std::vector<std::wstring> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 3u);
    for (int contact : {30, 31}) {
        const std::wstring path = Text(history.GetPath(contact));
        SCOPED_TRACE(path);
        const std::wstring name = path.substr(folder.size());
        EXPECT_LE(name.size() + wcslen(L".damaged"), size_t(MaxFileNameUnits));
        EXPECT_EQ(name.substr(name.size() - 4), L".zhf");
        EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end());
        CZELArray<ChatLogEntry> entries;
        ASSERT_EQ(HistoryOk, history.LoadAll(contact, entries));
        ASSERT_EQ(1, entries.GetCount());
        EXPECT_EQ(std::to_wstring(contact), Text(entries[0].text));
    }
    EXPECT_NE(history.GetPath(30), history.GetPath(31));
    CZELArray<ChatLogEntry> both;
    ASSERT_EQ(HistoryOk, history.LoadAll(32, both));
    EXPECT_EQ(2, both.GetCount());
}
