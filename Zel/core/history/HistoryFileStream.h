// The history file operations over an open file: append one record, load all records or the last
// few. They work on IHistoryStream, so the tests can run them over memory and make any write fail.
//
// What the loaders show: every record from the start as long as each is whole and readable; and,
// when that leaves bytes behind or passes a record not exactly as Append writes it (whose length
// may be damaged and hide the records after it), also the records found from the end of the file
// (from its newest whole record, when the remains of a record or garbage follow that).
// So whatever damage lies in a file, its last whole record, the latest message, is always shown.
// The header's count is not trusted for this: a file may hold more or fewer records than it says.
//
// Keeping the file whole, so that a message Append reports saved is always shown:
// - The header is trusted when the records it counts end exactly at the end of the file and the
//   last of them is a whole record carrying the header's last number; the record then goes at the
//   end. Otherwise (a file cut short or padded, a damaged count or length, a header left behind by an
//   append that failed) Append first repairs it: the header counts what the loaders show, with the
//   highest message number among them, and bytes after the last whole record (the remains of a
//   record cut short, padding, garbage) are added to a file beside it (AsidePath) before the new
//   record takes their place. Nothing is dropped: every byte stays in the file or goes beside it.
// - A new file's header, counting no record, is written and flushed before its first record, so a
//   file cut short at any point begins with a header or with the start of one. A file whose header
//   never reached the disk whole (its place all zero bytes, or the file ending inside a version 1
//   header) holds no counted message: Append writes the header in its place, over zero bytes or the
//   same header's start, else after setting the whole file aside, and then repairs it as above; so a
//   record written before its header (as an earlier version did) is kept when the header fits before it.
// - The record is written and flushed before the header counts it, and the bytes set aside after it
//   are cut off last; when a write fails the old header, the bytes the record wrote over and the old
//   length are put back, so a failed append leaves the file as it was.
// - The repair holds a bounded part of the file at a time, whatever its size; when the header fits
//   the records before the bytes that follow the last whole record (an append cut short), it reads
//   only what follows them.
// - Every count and length read from the file is bounded by the file's size before it is used.
//
// LoadLast finds the last records from the end of the file (from its newest whole record), so it
// reads about as much as it returns, damaged file or not; only damage among those records makes it
// read from the start up to the damage, as above, for the records before it.
#pragma once

#include "Zel/core/history/HistoryFileFormat.h"
#include "ZELCommon/ZELFile.h"
#include "ZELCommon/ZELString.h"

#include <cstddef>
#include <memory>
#include <vector>

class IHistoryStream {
public:
    virtual ~IHistoryStream() {}
    // False when the size cannot be had.
    virtual bool Size(unsigned long long& size) = 0;
    // Up to n bytes from offset; the count read (short at the end of the file or on failure).
    virtual size_t ReadAt(unsigned long long offset, unsigned char* buffer, size_t n) = 0;
    // True only when all n bytes were written.
    virtual bool WriteAt(unsigned long long offset, const unsigned char* buffer, size_t n) = 0;
    // Makes size the end of the file.
    virtual bool Truncate(unsigned long long size) = 0;
    // To the disk.
    virtual bool Flush() = 0;
    // Adds n bytes, flushed, to the file kept beside this one for bytes taken out of it.
    virtual bool KeepAside(const unsigned char* bytes, size_t n) = 0;
};

// A history file opened with no sharing for the time of one operation.
class CHistoryFileStream : public IHistoryStream {
public:
    enum Mode { OpenExisting, OpenOrCreate };

    CHistoryFileStream() = default;
    ~CHistoryFileStream() override { Close(); }
    CHistoryFileStream(const CHistoryFileStream&) = delete;
    CHistoryFileStream& operator=(const CHistoryFileStream&) = delete;

    // OpenExisting reads; OpenOrCreate reads and writes.
    bool Open(const CZELString& path, Mode mode);
    void Close();

    bool Size(unsigned long long& size) override;
    size_t ReadAt(unsigned long long offset, unsigned char* buffer, size_t n) override;
    bool WriteAt(unsigned long long offset, const unsigned char* buffer, size_t n) override;
    bool Truncate(unsigned long long size) override;
    bool Flush() override;
    // Into the file at AsidePath.
    bool KeepAside(const unsigned char* bytes, size_t n) override;

    // Where the bytes taken out of the history file at path are kept: its name and ".damaged".
    static CZELString AsidePath(const CZELString& path);

private:
    CZELString path;
    std::unique_ptr<CZELFile> file;  // null when closed
};

namespace HistoryStore {

// What a new file's header holds about the contact.
struct ContactStrings {
    CZELString contactName;  // "Account name"
    CZELString alias;        // "CL Alias"
};

// Appends one record (its number = the file's last message number + 1; record.number is ignored).
// A new file's header takes the contact's strings. HistoryOk, HistoryCannotOpen (another contact's
// file), HistoryBadHeader, HistoryBadVersion (the file is left untouched) or HistoryRecordError (a
// read or write failed; the file is as it was, or holds a new header in place of one never written).
int Append(IHistoryStream& stream, const ContactStrings& contact, const HistoryRecord& record);
// Appends a message: one record, or one for each piece of a text longer than a record holds
// (HistoryFormat::RecordTexts), each marked as such (HistoryFormat::PieceFlags) so that the loaders
// show the message whole. As Append; the first failure ends it, with the pieces before it kept.
int AppendMessage(IHistoryStream& stream, const ContactStrings& contact, const HistoryRecord& message);

// Every message (count = AllRecords) or the last count messages, oldest first, appended to out: what
// the file shows as described above, the pieces of a message longer than a record holds joined into
// one (HistoryFormat::JoinPieces). HistoryOk (also when damage kept some records back),
// HistoryCannotOpen (another contact's file), HistoryBadHeader or HistoryBadVersion.
const unsigned AllRecords = 0xFFFFFFFFu;
int Load(IHistoryStream& stream, const ContactStrings& contact, unsigned count, std::vector<HistoryRecord>& out);
// The same of records: every record, or the last count, each piece of a message on its own.
int LoadRecords(IHistoryStream& stream, const ContactStrings& contact, unsigned count,
                std::vector<HistoryRecord>& out);

// Whether a file belongs to the contact: its header holds the contact's "Account name" (compared
// ignoring case, as the file system compares file names). Names made safe never meet, but the parts of
// a file name are joined with "_", which names may hold too (account "a_b" with contact "c", account
// "a" with contact "b_c"); Append and Load answer HistoryCannotOpen for a file that is another
// contact's, and Delete leaves it, so no contact's messages ever show in or vanish with another's
// (CHistoryFile then gives the second contact a file of its own).
bool IsContactsFile(const HistoryHeader& header, const ContactStrings& contact);

// Whether the file's header is readable and names another contact; an empty or damaged file may be
// the contact's own.
bool NamesAnotherContact(IHistoryStream& stream, const ContactStrings& contact);

// Reads the header; HistoryOk, HistoryBadHeader or HistoryBadVersion. endsInside, when given, tells
// whether the file ends inside the header.
int ReadHeader(IHistoryStream& stream, unsigned long long size, HistoryHeader& header, bool* endsInside = nullptr);

// A file read a page at a time (the history viewer), so that a page costs what it holds whatever the
// file's size: a contact who floods messages makes the file grow without bound. A record is named by
// its offset, which never changes (records never move); the stream may be opened anew for each call,
// and records appended after Open are not shown. The records are those found from the end of the file
// back to any damage, after those read from the start (as far as each is whole) before it; so a whole
// file shows every record, and a damaged one what the loaders show of it. Only the records before
// damage cost a walk from the start of the file, once; later pages there start from marks it left.
// A page holds messages: the pieces of one longer than a record holds (HistoryFormat::JoinPieces)
// come as one item, named by its first record, whole even where the page's bounds cut through it.
class Pager {
public:
    struct Item {
        unsigned long long at;
        HistoryRecord record;
    };
    // Before the oldest record and after the newest.
    static const unsigned long long Start = ~0ull;
    static const unsigned long long End = ~0ull - 1;

    // Reads the header and finds the newest whole record; HistoryOk, or the loaders' codes.
    int Open(IHistoryStream& stream, const ContactStrings& contact);
    // The messages of up to count records just before the message at `before` (End: the newest),
    // oldest first; of those records nearest it, no more than hold textUnits of text and one over,
    // so a page of the longest messages holds about what it shows.
    void Older(IHistoryStream& stream, unsigned long long before, unsigned count, std::vector<Item>& out,
               size_t textUnits = ~size_t(0));
    // The messages of up to count records just after the message at `after` (Start: the oldest),
    // oldest first; as bounded by textUnits.
    void Newer(IHistoryStream& stream, unsigned long long after, unsigned count, std::vector<Item>& out,
               size_t textUnits = ~size_t(0));
    // Every message: the header's count of records when it fits the file and no record is a later
    // piece of a message, which a walk through the heads of the records tells once; else counted a
    // page at a time, once.
    unsigned long long Count(IHistoryStream& stream);

private:
    // As Older and Newer, of records: each piece of a message on its own.
    void OlderRecords(IHistoryStream& stream, unsigned long long before, unsigned count, std::vector<Item>& out,
                      size_t textUnits);
    void NewerRecords(IHistoryStream& stream, unsigned long long after, unsigned count, std::vector<Item>& out,
                      size_t textUnits);
    // The record at `at`, read as those read from the start are; false when it cannot be.
    bool RecordAt(IHistoryStream& stream, unsigned long long at, HistoryRecord& record);
    // The records that are later pieces of a message, in a file whose header fits it.
    unsigned long long LaterPieces(IHistoryStream& stream);
    // Where the records found from the end stop (found a page at a time when not yet known).
    unsigned long long Floor(IHistoryStream& stream);
    // The last count of the records read from the start that begin before limit, bounded by
    // textUnits as Older's.
    void FrontBefore(IHistoryStream& stream, unsigned long long limit, unsigned count, size_t textUnits,
                     std::vector<Item>& out);

    bool open = false;
    unsigned long long start = 0;  // where the records begin
    unsigned long long end = 0;    // where the newest whole record ends
    bool floorKnown = false;
    unsigned long long floor = 0;  // records at and after it are found from the end
    bool headerFits = false;
    unsigned headerCount = 0;
    bool counted = false;
    unsigned long long countedMessages = 0;
    // Where every markStep-th record read from the start begins, as far as a walk has gone; at most
    // MaxMarks of them, the step doubling when more are needed.
    enum : unsigned { MaxMarks = 4096 };
    std::vector<unsigned long long> marks;
    unsigned long long markStep = 1;
};

}  // namespace HistoryStore
