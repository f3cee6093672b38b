#include "Zel/core/history/HistoryFileStream.h"

#include "Zel/core/history/TlvList.h"
#include "ZELCommon/BusyFileRetry.h"

#include <algorithm>
#include <deque>
#include <new>
#include <utility>

using namespace HistoryFormat;

namespace {

// CZELFile counts bytes in a signed int.
const size_t kChunkBytes = 1u << 30;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The file

bool CHistoryFileStream::Open(const CZELString& path, Mode mode)
{
    Close();
    if (path.IsEmpty()) return false;
    this->path = path;
    file.reset(new (std::nothrow) CZELFile(path, mode == OpenOrCreate ? CZELFile::ModeReadWrite : CZELFile::ModeRead));
    if (!file) return false;
    // A reader elsewhere would otherwise lose the message being kept.
    if (RetryWhileFileBusy([&] { return (mode == OpenOrCreate ? file->OpenOrCreate() : file->Open()) ? 0 : file->LastError(); }))
        return true;
    file.reset();
    return false;
}

void CHistoryFileStream::Close()
{
    file.reset();
}

bool CHistoryFileStream::Size(unsigned long long& size)
{
    return file && file->GetSize(size);
}

size_t CHistoryFileStream::ReadAt(unsigned long long offset, unsigned char* buffer, size_t n)
{
    if (!file || !file->SeekTo(offset)) return 0;
    size_t done = 0;
    while (done < n) {
        int read = file->Read(buffer + done, int(std::min<size_t>(n - done, kChunkBytes)));
        if (read <= 0) break;
        done += size_t(read);
    }
    return done;
}

bool CHistoryFileStream::WriteAt(unsigned long long offset, const unsigned char* buffer, size_t n)
{
    return file && file->SeekTo(offset) && file->WriteAll(buffer, n);
}

bool CHistoryFileStream::Truncate(unsigned long long size)
{
    return file && file->SeekTo(size) && file->Truncate();
}

bool CHistoryFileStream::Flush()
{
    return file && file->Flush();
}

CZELString CHistoryFileStream::AsidePath(const CZELString& path)
{
    return path + L".damaged";
}

bool CHistoryFileStream::KeepAside(const unsigned char* bytes, size_t n)
{
    // Kept one after another: each repair adds what it set aside.
    return file && CZELFile::AppendAll(AsidePath(path), bytes, n);
}

// ---------------------------------------------------------------------------------------------------
// The operations

namespace HistoryStore {

namespace {

// The first read of a header: enough for the 44 bytes and both strings of almost every file.
const size_t kHeaderProbeBytes = 512;
// Reads ahead while walking records front to back.
const size_t kBlockBytes = 64 * 1024;
// The first read from the end of a file when looking for its last records; doubled as needed.
const size_t kTailFirstBytes = 8 * 1024;
const unsigned long long kMaxU32 = 0xFFFFFFFFull;
// The bytes of records a repair's count looks at from the end at a time.
const unsigned long long kTallyBytes = 256 * 1024;

// Reads through one block, front to back.
class Cursor {
public:
    Cursor(IHistoryStream& stream, unsigned long long size) : stream(stream), size(size) {}

    // The n bytes at offset, valid until the next call; null unless all of them are in the file and
    // could be read. n is at most MaxBodyBytes + RecordHeadBytes.
    const unsigned char* At(unsigned long long offset, size_t n)
    {
        if (offset > size || n > size - offset) return nullptr;
        if (offset >= blockStart && offset - blockStart + n <= block.size()) return block.data() + (offset - blockStart);
        size_t want = std::max<size_t>(n, size_t(std::min<unsigned long long>(kBlockBytes, size - offset)));
        block.resize(want);
        block.resize(want ? stream.ReadAt(offset, block.data(), want) : 0);
        blockStart = offset;
        return block.size() >= n ? block.data() : nullptr;
    }

private:
    IHistoryStream& stream;
    unsigned long long size;
    std::vector<unsigned char> block;
    unsigned long long blockStart = 0;
};

// The bytes from some offset to the end of the file, growing towards the start on demand.
class TailWindow {
public:
    // maxStep bounds what one growth reads beyond what is asked for.
    TailWindow(IHistoryStream& stream, unsigned long long size, unsigned long long floor,
               unsigned long long maxStep = ~0ull)
        : stream(stream), size(size), floor(floor), start(size), maxStep(maxStep)
    {
    }

    // Makes the window reach down to offset (not below floor); doubles it at least (by no more than
    // maxStep), so the reads add up to about twice what is used. False when the bytes cannot be read.
    bool Reach(unsigned long long offset)
    {
        if (offset >= start) return true;
        if (offset < floor) return false;
        unsigned long long held = size - start;
        unsigned long long grown = std::max<unsigned long long>(held + std::min(held, maxStep), kTailFirstBytes);
        unsigned long long newStart = std::max(floor, std::min(offset, size > grown ? size - grown : 0));
        std::vector<unsigned char> more(size_t(start - newStart));
        if (stream.ReadAt(newStart, more.data(), more.size()) != more.size()) return false;
        more.insert(more.end(), bytes.begin(), bytes.end());
        bytes.swap(more);
        start = newStart;
        return true;
    }

    // Byte offset of the file; it must be inside the window.
    const unsigned char* At(unsigned long long offset) const { return bytes.data() + (offset - start); }

    // Drops the bytes from top on: a scan that goes on below them keeps what was read there, and
    // holds no more than it still needs.
    void Trim(unsigned long long top)
    {
        if (top >= size) return;
        if (top <= start) {
            bytes.clear();
            start = top;
        } else {
            bytes.resize(size_t(top - start));
        }
        size = top;
    }

private:
    IHistoryStream& stream;
    unsigned long long size, floor, start, maxStep;
    std::vector<unsigned char> bytes;
};

// Finds the record that ends at end, looking back at most one record's length (not below floor):
// a record exactly as Append writes it. Append never stores a zero byte in a text, so no such record
// can be made out inside another one's bytes. Its start and number, or false.
bool FindWrittenRecordEndingAt(TailWindow& window, unsigned long long floor, unsigned long long end,
                               unsigned long long& at, unsigned& number)
{
    const unsigned long long minimum = RecordHeadBytes + WrittenBodyFixedBytes;
    if (end < floor || end - floor < minimum) return false;
    unsigned long long lowest = end - floor > MaxWrittenRecordBytes ? end - MaxWrittenRecordBytes : floor;
    for (unsigned long long p = end - minimum;; --p) {
        if (!window.Reach(p)) return false;
        const unsigned char* b = window.At(p);
        if (b[0] == 0 && b[1] == 1 && RecordBodyLength(b) == end - p - RecordHeadBytes &&
            IsWrittenRecord(b, size_t(end - p), &number)) {
            at = p;
            return true;
        }
        if (p == lowest) return false;
    }
}

struct Placed {
    unsigned long long offset;
    HistoryRecord record;
};

// What a record's text counts against a bound on the units held.
size_t TextUnits(const HistoryRecord& record)
{
    return size_t(record.text.GetLength());
}

// The records found from the end of the file: each one as Append writes it, ending where the next
// begins (the last at the end of the file), their numbers falling towards the start, except that one
// at the highest number may stand anywhere. Newest first.
struct BackScan {
    std::vector<Placed> records;
    bool reachedFloor = false;  // the first of them starts at the floor: nothing is left before them
    bool bounded = false;       // stopped at maxBytes or maxUnits: more may follow
    size_t units = 0;           // of their texts
};

// newer: the number of the record that ends at size, when it is one of them. maxBytes bounds the
// bytes the records found take, and maxUnits the units of their texts (more by one record at most).
// window: the file's bytes below size, down to floor at most.
BackScan ScanBackIn(TailWindow& window, unsigned long long size, unsigned long long floor, unsigned limit,
                    const unsigned* newer, unsigned long long maxBytes, size_t maxUnits)
{
    BackScan scan;
    unsigned long long end = size;
    while (scan.records.size() < limit) {
        if (end == floor) {
            scan.reachedFloor = true;
            break;
        }
        if (size - end >= maxBytes || scan.units > maxUnits) {
            scan.bounded = true;
            break;
        }
        unsigned long long at = 0;
        unsigned number = 0;
        if (!FindWrittenRecordEndingAt(window, floor, end, at, number)) break;
        // Append numbers on from the records' count after a record at the highest number (a damaged
        // one), so such a record may stand before lower numbers, and after any.
        const unsigned* above = scan.records.empty() ? newer : &scan.records.back().record.number;
        if (above && number >= *above && number != kMaxU32) break;
        Placed placed = {at, HistoryRecord()};
        if (!DecodeRecordBody(window.At(at) + RecordHeadBytes, RecordBodyLength(window.At(at)), placed.record)) break;
        scan.units += TextUnits(placed.record);
        scan.records.push_back(placed);
        end = at;
    }
    return scan;
}

BackScan ScanBack(IHistoryStream& stream, unsigned long long size, unsigned long long floor, unsigned limit,
                  const unsigned* newer = nullptr, unsigned long long maxBytes = ~0ull,
                  size_t maxUnits = ~size_t(0))
{
    TailWindow window(stream, size, floor);
    return ScanBackIn(window, size, floor, limit, newer, maxBytes, maxUnits);
}

// Where the newest whole record ends. The end of the file, unless the file ends inside a record (one
// cut short) or after bytes that are none: then the end of the last record as Append writes it that
// lies whole in the file's last bytes, when only a part of a record follows it. Bounded: it looks at
// no more than two records' length from the end.
unsigned long long NewestWholeEnd(IHistoryStream& stream, unsigned long long size, unsigned long long start)
{
    const unsigned long long minimum = RecordHeadBytes + WrittenBodyFixedBytes;
    TailWindow window(stream, size, start);
    unsigned long long at = 0;
    unsigned number = 0;
    if (size < start || size - start < minimum || FindWrittenRecordEndingAt(window, start, size, at, number))
        return size;
    unsigned long long lowest = size - start > 2ull * MaxWrittenRecordBytes ? size - 2ull * MaxWrittenRecordBytes : start;
    for (unsigned long long p = size - minimum;; --p) {
        if (!window.Reach(p)) return size;
        const unsigned char* b = window.At(p);
        unsigned long long length = RecordHeadBytes + RecordBodyLength(b);
        if (b[0] == 0 && b[1] == 1 && length <= size - p && IsWrittenRecord(b, size_t(length), nullptr)) {
            // Whole records of another shape may follow it to the end: then the file ends whole.
            unsigned long long e = p + length;
            while (e < size && window.Reach(e) && size - e >= RecordHeadBytes) {
                unsigned body = RecordBodyLength(window.At(e));
                HistoryRecord record;
                if (body > size - e - RecordHeadBytes ||
                    !DecodeRecordBody(window.At(e) + RecordHeadBytes, body, record))
                    break;
                e += RecordHeadBytes + body;
            }
            return e == size ? size : p + length;
        }
        if (p == lowest) return size;
    }
}

// What the loaders show of a file, and where its records lie.
struct View {
    std::deque<Placed> records;  // file order; only the last `keep` of them
};

// Reads the records the way every loader and the repair see them:
// 1. From the start, as long as each record is whole and readable.
// 2. When that leaves bytes behind, or passes a record that is not exactly as Append writes it
//    (whose length may be damaged and hide the records after it), also from the end, down to the
//    last record from the start that is exactly as written. Those found from the end take the place
//    of the ones from the start they overlap.
// So the records at the end of a file (the latest message above all) are always shown, whatever
// damage lies before them. keep bounds what is held. size is where the newest whole record ends
// (NewestWholeEnd): bytes after it are no record, and a scan from the very end would find none.
View ReadView(IHistoryStream& stream, unsigned long long size, unsigned long long start, unsigned keep)
{
    View view;
    Cursor cursor(stream, size);
    unsigned long long end = start;
    unsigned long long trusted = start;  // the end of the records read from the start that are all as written
    bool allWritten = true;
    while (end < size) {
        const unsigned char* head = cursor.At(end, RecordHeadBytes);
        if (!head) break;
        unsigned body = RecordBodyLength(head);
        if (body > MaxBodyBytes || body > size - end - RecordHeadBytes) break;
        const unsigned char* bytes = cursor.At(end, RecordHeadBytes + body);
        Placed placed = {end, HistoryRecord()};
        if (!bytes || !DecodeRecordBody(bytes + RecordHeadBytes, body, placed.record)) break;
        allWritten = allWritten && IsWrittenRecord(bytes, RecordHeadBytes + body, nullptr);
        end += RecordHeadBytes + body;
        if (allWritten) trusted = end;
        view.records.push_back(placed);
        if (view.records.size() > keep) view.records.pop_front();
    }
    if (end == size && allWritten) return view;

    BackScan back = ScanBack(stream, size, trusted, keep);
    if (back.records.empty()) return view;
    unsigned long long from = back.records.back().offset;
    while (!view.records.empty() && view.records.back().offset >= from) view.records.pop_back();
    for (auto it = back.records.rbegin(); it != back.records.rend(); ++it) {
        view.records.push_back(*it);
        if (view.records.size() > keep) view.records.pop_front();
    }
    return view;
}

// The record at offset read whole (any shape the loaders read), ending by limit; its length.
bool ReadRecordAt(Cursor& cursor, unsigned long long at, unsigned long long limit, HistoryRecord& record,
                  unsigned long long& length, bool written)
{
    const unsigned char* head = cursor.At(at, RecordHeadBytes);
    if (!head || at >= limit) return false;
    unsigned body = RecordBodyLength(head);
    if (body > MaxBodyBytes || body > limit - at || limit - at - body < RecordHeadBytes) return false;
    length = RecordHeadBytes + body;
    const unsigned char* bytes = cursor.At(at, size_t(length));
    return bytes && (!written || IsWrittenRecord(bytes, size_t(length), nullptr)) &&
           DecodeRecordBody(bytes + RecordHeadBytes, body, record);
}

// What a repair counts: what the loaders show of the records from `from` on, where a walk from the
// start reaches `from` after records all as written (ReadView's order: found from the end, then read
// from the start before them). Read a stretch at a time, holding no more than one, whatever the
// file's size: a history a peer floods grows without bound.
struct Tally {
    unsigned long long count = 0;     // records shown
    unsigned maxNumber = 0;           // the highest message number among them
    unsigned newest = 0;              // the last one's number
    unsigned long long wholeEnd = 0;  // where the last one ends; from when there is none
};

Tally TallyFrom(IHistoryStream& stream, unsigned long long size, unsigned long long from)
{
    Tally tally;
    tally.wholeEnd = from;
    // Those found from the end, one stretch after another as one scan finds them. The stretches share
    // one window, cut at each one's last record: a window of their own would read again what the
    // one before read ahead below its last record, about the whole file a second time. It grows a
    // block at a time, so where the scan stops (at damage) little was read that the walk from the
    // start reads again.
    unsigned long long floor = size;
    unsigned newer = 0;
    TailWindow window(stream, size, from, kBlockBytes);
    for (bool more = true; more;) {
        BackScan back = ScanBackIn(window, floor, from, AllRecords, tally.count ? &newer : nullptr, kTallyBytes,
                                   ~size_t(0));
        for (const Placed& placed : back.records) tally.maxNumber = std::max(tally.maxNumber, placed.record.number);
        if (!back.records.empty()) {
            if (!tally.count) {
                tally.newest = back.records.front().record.number;
                tally.wholeEnd = size;
            }
            tally.count += back.records.size();
            floor = back.records.back().offset;
            newer = back.records.back().record.number;
            window.Trim(floor);
        }
        more = back.bounded;
    }
    // Those read from the start that begin before them.
    const bool foundFromEnd = tally.count != 0;
    Cursor cursor(stream, size);
    HistoryRecord record;
    unsigned long long length = 0;
    for (unsigned long long at = from; at < floor && ReadRecordAt(cursor, at, size, record, length, false);) {
        at += length;
        ++tally.count;
        tally.maxNumber = std::max(tally.maxNumber, record.number);
        if (!foundFromEnd) {
            tally.newest = record.number;
            tally.wholeEnd = at;
        }
    }
    return tally;
}

// Adds the bytes from `from` to `to` to those kept beside the file, a block at a time.
bool SetAside(IHistoryStream& stream, unsigned long long from, unsigned long long to)
{
    std::vector<unsigned char> block(size_t(std::min<unsigned long long>(to - from, kBlockBytes)));
    for (unsigned long long at = from; at < to;) {
        size_t n = size_t(std::min<unsigned long long>(to - at, block.size()));
        if (stream.ReadAt(at, block.data(), n) != n || !stream.KeepAside(block.data(), n)) return false;
        at += n;
    }
    return true;
}

// Whether the header can be trusted without walking the records: the records it counts end exactly
// at the end of the file, and the last of them carries its last number.
bool HeaderFits(IHistoryStream& stream, unsigned long long size, const HistoryHeader& header)
{
    unsigned long long start = header.GetSize();
    // Every record carries a number of its own above the one before, from 1: no more records than
    // the last number.
    if (start + header.totalSize != size || header.recordCount > header.totalSize / RecordHeadBytes ||
        header.recordCount > header.lastNumber)
        return false;
    if (header.recordCount == 0) return header.totalSize == 0;
    TailWindow window(stream, size, start);
    unsigned long long at = 0;
    unsigned number = 0;
    return FindWrittenRecordEndingAt(window, start, size, at, number) && number == header.lastNumber;
}

}  // namespace

bool IsContactsFile(const HistoryHeader& header, const ContactStrings& contact)
{
    // Both sides in their stored form, so a name cut to fit the header still matches itself.
    HistoryHeader own = NewHeader(contact.contactName, CZELString());
    return HeaderText(header.contactName) == HeaderText(own.contactName);
}

bool NamesAnotherContact(IHistoryStream& stream, const ContactStrings& contact)
{
    unsigned long long size = 0;
    HistoryHeader header;
    return stream.Size(size) && size > 0 && ReadHeader(stream, size, header) == HistoryOk &&
           !IsContactsFile(header, contact);
}

namespace {

// The file's size and header, HistoryOk only when the header is the contact's.
int ReadContactsHeader(IHistoryStream& stream, const ContactStrings& contact, unsigned long long& size,
                       HistoryHeader& header)
{
    if (!stream.Size(size)) return HistoryBadHeader;
    int result = ReadHeader(stream, size, header);
    if (result != HistoryOk) return result;
    return IsContactsFile(header, contact) ? HistoryOk : HistoryCannotOpen;
}

}  // namespace

int ReadHeader(IHistoryStream& stream, unsigned long long size, HistoryHeader& header, bool* endsInside)
{
    if (endsInside) *endsInside = false;
    size_t want = size_t(std::min<unsigned long long>(size, kHeaderProbeBytes));
    std::vector<unsigned char> bytes;
    for (;;) {
        bytes.resize(want);
        size_t got = want ? stream.ReadAt(0, bytes.data(), want) : 0;
        bytes.resize(got);
        HeaderDecode decoded = DecodeHeader(bytes.data(), bytes.size(), header);
        if (endsInside) *endsInside = decoded.result == HistoryBadHeader && decoded.needed > size;
        // The lengths read so far tell how much more the header needs; each round learns one more.
        if (decoded.result != HistoryBadHeader || got < want || decoded.needed <= got || decoded.needed > size)
            return decoded.result;
        want = decoded.needed;
    }
}

namespace {

// Whether a file whose header cannot be read is a new file whose header never reached the disk
// whole: the place of the header's fixed part holds only zero bytes (the file grew before its header
// was written: an earlier version wrote the first record first), or the file ends inside a version 1
// header (its write was cut short). Either way the file holds no header's count of any message. No
// file of another kind, nor one of a newer version, begins so.
bool HeaderNeverWritten(IHistoryStream& stream, unsigned long long size, bool endsInside)
{
    unsigned char head[HistoryHeader::FixedBytes] = {};
    const size_t n = size_t(std::min<unsigned long long>(size, sizeof head));
    if (n == 0 || stream.ReadAt(0, head, n) != n) return false;
    if (std::all_of(head, head + n, [](unsigned char b) { return b == 0; })) return true;
    const unsigned char begins[] = {'Z', 'H', 'F', HistoryHeader::Version};
    return endsInside && std::equal(head, head + std::min<size_t>(n, sizeof begins), begins);
}

// Writes a new file's header, counting no record, and flushes it before any record is written: a new
// file cut short anywhere then holds a header cut short, or a header followed by what the next
// append repairs. A file whose header never reached the disk (HeaderNeverWritten) gets it over the
// zero bytes, or the start of this same header, found in its place; anything else there is set aside
// first, with the whole file, which then starts again empty. size becomes the file's new size; on
// failure the file is as it was, or empty with all it held beside it.
int StartFile(IHistoryStream& stream, const ContactStrings& contact, unsigned long long& size, HistoryHeader& header)
{
    header = NewHeader(contact.contactName, contact.alias);
    const std::vector<unsigned char> bytes = EncodeHeader(header);
    std::vector<unsigned char> there(size_t(std::min<unsigned long long>(size, bytes.size())));
    if (!there.empty() && stream.ReadAt(0, there.data(), there.size()) != there.size()) return HistoryRecordError;
    for (size_t i = 0; i < there.size(); ++i) {
        if (there[i] == 0 || there[i] == bytes[i]) continue;
        if (!SetAside(stream, 0, size) || !stream.Truncate(0)) return HistoryRecordError;
        size = 0;
        there.clear();
        break;
    }
    if (!stream.WriteAt(0, bytes.data(), bytes.size()) || !stream.Flush()) {
        if (!there.empty()) stream.WriteAt(0, there.data(), there.size());
        stream.Truncate(size);
        return HistoryRecordError;
    }
    size = std::max<unsigned long long>(size, bytes.size());
    return HistoryOk;
}

}  // namespace

int Append(IHistoryStream& stream, const ContactStrings& contact, const HistoryRecord& record)
{
    unsigned long long size = 0;
    if (!stream.Size(size)) return HistoryRecordError;
    // A failure puts a new file back as empty as it was.
    const bool wasEmpty = size == 0;
    HistoryHeader header;
    bool endsInside = false;
    int result = wasEmpty ? HistoryBadHeader : ReadHeader(stream, size, header, &endsInside);
    if (result == HistoryBadHeader && (wasEmpty || HeaderNeverWritten(stream, size, endsInside)))
        result = StartFile(stream, contact, size, header);
    if (result != HistoryOk) return result;
    if (!IsContactsFile(header, contact)) return HistoryCannotOpen;
    std::vector<unsigned char> oldHeader = EncodeHeader(header);
    unsigned long long end = size;
    // The number of the file's last record: the header's when the header fits the file.
    unsigned newest = header.lastNumber;
    if (!HeaderFits(stream, size, header)) {
        // Count what the loaders show; bytes after the last whole record go aside, so the new
        // record follows a whole one and is found by every loader.
        unsigned long long start = header.GetSize(), from = start;
        // An append cut short (a full disk, the program stopped) leaves its remains after the
        // records the header counts, which it still fits as it fits a whole file: only what
        // follows them is read.
        const bool countedFit = start + header.totalSize < size && header.recordCount &&
                                HeaderFits(stream, start + header.totalSize, header);
        if (countedFit) from = start + header.totalSize;
        // What follows the newest whole record is no record; the records end there.
        Tally tally = TallyFrom(stream, std::max(from, NewestWholeEnd(stream, size, start)), from);
        if (countedFit) {
            if (!tally.count) tally.newest = header.lastNumber;
            tally.count += header.recordCount;
            tally.maxNumber = std::max(tally.maxNumber, header.lastNumber);
        }
        end = tally.wholeEnd;
        if (end < size && !SetAside(stream, end, size)) return HistoryRecordError;
        if (tally.count >= kMaxU32 || end - start > kMaxU32) return HistoryRecordError;
        // The header's number stays above the records' by at most the records its size could
        // have held (records lost to a cut keep their numbers unused); further up it is damage,
        // and kept it would soon refuse every append: the records decide then.
        if (header.lastNumber < tally.maxNumber ||
            header.lastNumber - tally.maxNumber > header.totalSize / RecordHeadBytes)
            header.lastNumber = tally.maxNumber;
        header.recordCount = unsigned(tally.count);
        newest = tally.count ? tally.newest : 0;
        header.totalSize = unsigned(end - start);
    }

    HistoryRecord stored = record;
    // No number is left above the last only when a stored number is damaged (nobody writes four
    // billion messages to one contact): numbering goes on after the records' count, so the damaged
    // value costs the fast read from the end for a while, never the message. It goes on above the
    // last record too, whose number may stand below the damaged one: the loaders find the records
    // from the end while their numbers fall, stepping over the one at the highest number.
    if (header.lastNumber != kMaxU32)
        stored.number = header.lastNumber + 1;
    else
        stored.number = (newest != kMaxU32 && newest > header.recordCount ? newest : header.recordCount) + 1;
    std::vector<unsigned char> bytes = EncodeRecord(stored);
    unsigned long long total = end - header.GetSize() + bytes.size();
    if (total > kMaxU32 || header.recordCount == kMaxU32) return HistoryRecordError;

    // What the record writes over (bytes set aside), to put back should the append fail.
    std::vector<unsigned char> under(end < size ? size_t(std::min<unsigned long long>(size - end, bytes.size())) : 0);
    if (!under.empty() && stream.ReadAt(end, under.data(), under.size()) != under.size()) return HistoryRecordError;

    // The record reaches the disk before the header counts it; the set-aside bytes after it are cut
    // off last, so that a failure needs only those it wrote over to be put back.
    bool written = stream.WriteAt(end, bytes.data(), bytes.size()) && stream.Flush();
    if (written) {
        header.recordCount += 1;
        header.totalSize = unsigned(total);
        header.lastNumber = stored.number;
        std::vector<unsigned char> newHeader = EncodeHeader(header);
        written = stream.WriteAt(0, newHeader.data(), newHeader.size());
    }
    if (written && size > end + bytes.size()) written = stream.Truncate(end + bytes.size());
    if (!written) {
        // Back as it was: the old header, the bytes written over, the old length.
        stream.WriteAt(0, oldHeader.data(), oldHeader.size());
        if (!under.empty()) stream.WriteAt(end, under.data(), under.size());
        stream.Truncate(wasEmpty ? 0 : size);
        return HistoryRecordError;
    }
    return HistoryOk;
}

int AppendMessage(IHistoryStream& stream, const ContactStrings& contact, const HistoryRecord& message)
{
    // Cut, the end of a long text would be lost from the history while the chat showed it whole.
    const std::vector<CZELString> pieces = RecordTexts(message.text);
    HistoryRecord record = message;
    for (size_t i = 0; i < pieces.size(); ++i) {
        record.text = pieces[i];
        record.flag1 = PieceFlags(message.flag1, i, pieces.size());
        const int result = Append(stream, contact, record);
        if (result != HistoryOk) return result;
    }
    return HistoryOk;
}

int Load(IHistoryStream& stream, const ContactStrings& contact, unsigned count, std::vector<HistoryRecord>& out)
{
    std::vector<HistoryRecord> records;
    if (count == AllRecords || count == 0) {
        const int result = LoadRecords(stream, contact, count, records);
        JoinPieces(records);
        out.insert(out.end(), records.begin(), records.end());
        return result;
    }
    // The last count messages take count records or more (up to MaxPieces each), and the oldest of
    // them is whole once it starts a message or another message lies before it: read from the end,
    // more at a time until so.
    for (unsigned long long want = count;; want += std::max<unsigned long long>(want, MaxPieces)) {
        const unsigned asked = unsigned(std::min<unsigned long long>(want, AllRecords - 1));
        records.clear();
        const int result = LoadRecords(stream, contact, asked, records);
        if (result != HistoryOk) return result;
        const bool startsAMessage = !records.empty() && PieceIndex(records.front()) == 0;
        const bool all = records.size() < asked;
        JoinPieces(records);
        if (all || records.size() > count || (records.size() == count && startsAMessage)) {
            const size_t from = records.size() > count ? records.size() - count : 0;
            out.insert(out.end(), records.begin() + long(from), records.end());
            return HistoryOk;
        }
    }
}

int LoadRecords(IHistoryStream& stream, const ContactStrings& contact, unsigned count,
                std::vector<HistoryRecord>& out)
{
    unsigned long long size = 0;
    HistoryHeader header;
    int result = ReadContactsHeader(stream, contact, size, header);
    if (result != HistoryOk) return result;
    if (count == 0) return HistoryOk;
    unsigned long long start = header.GetSize();

    // A file whose header fits it gives its last records from the end, reading about as much as it
    // returns.
    if (count != AllRecords && start + header.totalSize == size) {
        BackScan back = ScanBack(stream, size, start, count);
        if ((back.records.size() == count || back.reachedFloor) &&
            (back.records.empty() || back.records.front().record.number == header.lastNumber)) {
            for (auto it = back.records.rbegin(); it != back.records.rend(); ++it) out.push_back(it->record);
            return HistoryOk;
        }
    }
    unsigned long long end = NewestWholeEnd(stream, size, start);
    // Else the records found back from the newest whole one, as far as they go, are the last ones
    // too: a record as Append writes it cannot begin inside another, so no walk from the start can
    // pass over where they begin. Only damage among the last count needs that walk.
    if (count != AllRecords) {
        BackScan back = ScanBack(stream, end, start, count);
        if (back.records.size() == count || back.reachedFloor) {
            for (auto it = back.records.rbegin(); it != back.records.rend(); ++it) out.push_back(it->record);
            return HistoryOk;
        }
    }
    View view = ReadView(stream, end, start, count);
    for (const Placed& placed : view.records) out.push_back(placed.record);
    return HistoryOk;
}

// ---------------------------------------------------------------------------------------------------
// The pager

namespace {

// The records a pager reads at a time while it looks for where those found from the end stop, and
// the file bytes such a step covers at most: a record may hold 64 KB of text, and hundreds of them
// would be tens of megabytes held at once.
const unsigned kPagerStep = 256;
const unsigned long long kPagerStepBytes = 1024 * 1024;
// The records a count holds at a time.
const unsigned kCountStep = 16;

// Where the records a scan back from limit found stop, when it stopped short of what it was asked:
// the start of the records once it reached them, else the oldest it found (limit when none).
unsigned long long FloorOf(const BackScan& back, unsigned long long start, unsigned long long limit)
{
    return back.reachedFloor ? start : back.records.empty() ? limit : back.records.back().offset;
}

// Up to count records from at on, oldest first, at moved past them, and no more once their texts hold
// over maxUnits: before the floor (when known) those read from the start, and past damage there the
// floor's; from the floor on only records as Append writes them.
void WalkForward(Cursor& cursor, bool floorKnown, unsigned long long floor, unsigned long long end,
                 unsigned long long& at, unsigned count, size_t maxUnits, std::vector<Pager::Item>& out)
{
    Pager::Item item = {0, HistoryRecord()};
    unsigned long long length = 0;
    size_t units = 0;
    for (unsigned n = 0; n < count && at < end && units <= maxUnits;) {
        bool front = floorKnown && at < floor;
        if (ReadRecordAt(cursor, at, end, item.record, length, !front)) {
            item.at = at;
            units += TextUnits(item.record);
            out.push_back(item);
            at += length;
            if (front && at > floor) at = floor;
            ++n;
        } else if (front) {
            at = floor;
        } else {
            break;
        }
    }
}

}  // namespace

int Pager::Open(IHistoryStream& stream, const ContactStrings& contact)
{
    *this = Pager();
    markStep = kPagerStep;
    unsigned long long size = 0;
    HistoryHeader header;
    int result = ReadContactsHeader(stream, contact, size, header);
    if (result != HistoryOk) return result;
    start = header.GetSize();
    end = NewestWholeEnd(stream, size, start);
    headerFits = HeaderFits(stream, size, header);
    headerCount = header.recordCount;
    open = true;
    return HistoryOk;
}

unsigned long long Pager::Floor(IHistoryStream& stream)
{
    unsigned long long limit = end;
    unsigned newer = 0;
    bool haveNewer = false;
    while (open && !floorKnown) {
        BackScan back = ScanBack(stream, limit, start, kPagerStep, haveNewer ? &newer : nullptr, kPagerStepBytes);
        if (back.reachedFloor || (!back.bounded && back.records.size() < kPagerStep)) {
            floorKnown = true;
            floor = FloorOf(back, start, limit);
        } else {
            limit = back.records.back().offset;
            newer = back.records.back().record.number;
            haveNewer = true;
        }
    }
    return floor;
}

void Pager::FrontBefore(IHistoryStream& stream, unsigned long long limit, unsigned count, size_t textUnits,
                        std::vector<Item>& out)
{
    Cursor cursor(stream, end);
    std::deque<Item> kept;
    size_t keptUnits = 0;
    // From the mark far enough back to give count records, when a walk has been there.
    size_t mark = size_t(std::lower_bound(marks.begin(), marks.end(), limit) - marks.begin());
    const unsigned long long back = (count + markStep - 1) / markStep + 1;
    mark = mark > back ? size_t(mark - back) : 0;
    unsigned long long at = marks.empty() ? start : marks[mark], length = 0;
    unsigned long long index = marks.empty() ? 0 : mark * markStep;
    Item item = {0, HistoryRecord()};
    // A record read from the start that reaches past the floor (its length damaged) is still shown,
    // as by the loaders.
    while (at < limit && ReadRecordAt(cursor, at, end, item.record, length, false)) {
        if (index % markStep == 0 && index / markStep == marks.size()) {
            marks.push_back(at);
            if (marks.size() > MaxMarks) {
                // Every other one: the walks from them grow twice as long, the marks stay bounded.
                for (size_t i = 0; 2 * i < marks.size(); ++i) marks[i] = marks[2 * i];
                marks.resize((marks.size() + 1) / 2);
                markStep *= 2;
            }
        }
        item.at = at;
        kept.push_back(item);
        keptUnits += TextUnits(item.record);
        // The nearest count of them, and of those no more than hold textUnits with one over.
        while (kept.size() > count || (kept.size() > 1 && keptUnits - TextUnits(kept.front().record) > textUnits)) {
            keptUnits -= TextUnits(kept.front().record);
            kept.pop_front();
        }
        at += length;
        ++index;
    }
    out.insert(out.end(), kept.begin(), kept.end());
}

void Pager::OlderRecords(IHistoryStream& stream, unsigned long long before, unsigned count, std::vector<Item>& out,
                         size_t textUnits)
{
    if (!open || count == 0 || before == Start) return;
    unsigned long long limit = before == End ? end : before;
    if (limit < start || limit > end) return;
    if (floorKnown && limit <= floor) {
        FrontBefore(stream, limit, count, textUnits, out);
        return;
    }
    // The number of the record at before bounds those found before it, as in one scan from the end.
    unsigned newer = 0;
    bool haveNewer = false;
    if (before != End) {
        Cursor cursor(stream, end);
        HistoryRecord record;
        unsigned long long length = 0;
        haveNewer = ReadRecordAt(cursor, before, end, record, length, true);
        newer = record.number;
    }
    BackScan back =
        ScanBack(stream, limit, floorKnown ? floor : start, count, haveNewer ? &newer : nullptr, ~0ull, textUnits);
    if (!floorKnown && (back.reachedFloor || (!back.bounded && back.records.size() < count))) {
        floorKnown = true;
        floor = FloorOf(back, start, limit);
    }
    if (!back.bounded && back.records.size() < count && floorKnown && floor > start && back.units <= textUnits)
        FrontBefore(stream, floor, count - unsigned(back.records.size()), textUnits - back.units, out);
    for (auto it = back.records.rbegin(); it != back.records.rend(); ++it) out.push_back(Item{it->offset, it->record});
}

void Pager::NewerRecords(IHistoryStream& stream, unsigned long long after, unsigned count, std::vector<Item>& out,
                         size_t textUnits)
{
    if (!open || count == 0 || after == End) return;
    Cursor cursor(stream, end);
    unsigned long long at = start;
    if (after == Start) {
        Floor(stream);
    } else {
        const unsigned char* head = cursor.At(after, RecordHeadBytes);
        if (!head || after < start) return;
        at = after + RecordHeadBytes + RecordBodyLength(head);
        if (floorKnown && after < floor && at > floor) at = floor;
    }
    WalkForward(cursor, floorKnown, floor, end, at, count, textUnits, out);
}

bool Pager::RecordAt(IHistoryStream& stream, unsigned long long at, HistoryRecord& record)
{
    Cursor cursor(stream, end);
    unsigned long long length = 0;
    return at >= start && ReadRecordAt(cursor, at, end, record, length, false);
}

void Pager::Older(IHistoryStream& stream, unsigned long long before, unsigned count, std::vector<Item>& out,
                  size_t textUnits)
{
    std::vector<Item> records;
    OlderRecords(stream, before, count, records, textUnits);
    // The oldest may be a later piece of a message that begins before it: the page takes the rest.
    while (!records.empty() && PieceIndex(records.front().record) > 0) {
        std::vector<Item> earlier;
        OlderRecords(stream, records.front().at, 1, earlier, ~size_t(0));
        if (earlier.empty() || !ContinuesMessage(earlier.back().record, records.front().record)) break;
        records.insert(records.begin(), earlier.back());
    }
    // The messages, each named by its first record.
    JoinPieces(records, out, [](auto& item) -> auto& { return item.record; });
}

void Pager::Newer(IHistoryStream& stream, unsigned long long after, unsigned count, std::vector<Item>& out,
                  size_t textUnits)
{
    // The records after the message at `after` begin with its later pieces, which it holds.
    HistoryRecord previous;
    bool inMessage = false, looked = false;
    std::vector<Item> records;
    for (;;) {
        records.clear();
        NewerRecords(stream, after, count, records, textUnits);
        // The message at `after` is read only when a later piece follows it, which few do.
        if (!looked && !records.empty() && PieceIndex(records.front().record) > 0) {
            looked = true;
            inMessage = after != Start && RecordAt(stream, after, previous);
        }
        size_t pieces = 0;
        while (inMessage && pieces < records.size() && ContinuesMessage(previous, records[pieces].record))
            previous = records[pieces++].record;
        if (pieces < records.size() || pieces == 0) {
            records.erase(records.begin(), records.begin() + long(pieces));
            break;
        }
        after = records.back().at;
    }
    // The newest may go on in the records after it: the page takes the rest.
    while (!records.empty() && (records.back().record.flag1 & PieceMore)) {
        std::vector<Item> later;
        NewerRecords(stream, records.back().at, 1, later, ~size_t(0));
        if (later.empty() || !ContinuesMessage(records.back().record, later.front().record)) break;
        records.push_back(later.front());
    }
    // The messages, each named by its first record.
    JoinPieces(records, out, [](auto& item) -> auto& { return item.record; });
}

unsigned long long Pager::LaterPieces(IHistoryStream& stream)
{
    // Only the fields before each text are read; the cursor reads ahead a block at a time, and over
    // the longest texts. The header that fits counts a record no loader can read too, as a message.
    Cursor cursor(stream, end);
    const size_t fixedBytes = RecordHeadBytes + WrittenBodyFixedBytes;
    unsigned long long pieces = 0;
    HistoryRecord previous, record;
    bool havePrevious = false;
    for (unsigned long long at = start; at < end;) {
        const unsigned char* head = cursor.At(at, RecordHeadBytes);
        if (!head) break;
        const unsigned long long length = RecordHeadBytes + (unsigned long long)RecordBodyLength(head);
        const unsigned char* fixed = length >= fixedBytes ? cursor.At(at, fixedBytes) : nullptr;
        const bool read = fixed && DecodeWrittenHead(fixed, fixedBytes, record);
        if (read && havePrevious && ContinuesMessage(previous, record)) ++pieces;
        if (read) previous = record;
        havePrevious = read;
        at += length;
    }
    return pieces;
}

unsigned long long Pager::Count(IHistoryStream& stream)
{
    if (!open) return 0;
    // Counted once: the records appended since Open are not shown.
    if (counted) return countedMessages;
    counted = true;
    if (headerFits) {
        const unsigned long long pieces = LaterPieces(stream);
        countedMessages = pieces < headerCount ? headerCount - pieces : 0;
        return countedMessages;
    }
    Floor(stream);
    Cursor cursor(stream, end);
    unsigned long long at = start;
    std::vector<Item> few;
    HistoryRecord previous;
    bool first = true;
    do {
        few.clear();
        WalkForward(cursor, floorKnown, floor, end, at, kCountStep, ~size_t(0), few);
        for (const Item& item : few) {
            if (first || !ContinuesMessage(previous, item.record)) ++countedMessages;
            previous = item.record;
            first = false;
        }
    } while (!few.empty());
    return countedMessages;
}

}  // namespace HistoryStore
