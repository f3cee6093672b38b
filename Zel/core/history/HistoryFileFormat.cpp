/*
 * Converts history headers and records between their structs and the bytes of the file, working on
 * memory alone. A header is magic, version, counters and two length-prefixed strings; a record is
 * a marker, a body length and a body of typed items. Long texts go through RecordTexts and
 * PieceFlags before encoding, and ContinuesMessage and JoinPieces put the pieces together again
 * after decoding. Records are read in two ways: DecodeRecordBody finds items by type, while
 * IsWrittenRecord and DecodeWrittenHead accept only the exact layout EncodeRecord produces. That
 * layout is therefore shared by the encoder and ReadWrittenFields, and the two must change
 * together.
 */
#include "Zel/core/history/HistoryFileFormat.h"

#include "ZELCommon/ByteReader.h"
#include "Zel/core/history/TlvList.h"
#include "ZELCommon/Packer.h"
#include "ZELCommon/ZELTime.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace HistoryFormat {

namespace {

const unsigned char kMagic[3] = {'Z', 'H', 'F'};
const unsigned short kRecordMarker = 1;
const int kKindIncoming = 24, kKindOutgoing = 25;
// These numbers are stored in every record, so changing one makes the histories already on disk
// unreadable.
enum : unsigned short { ItemNumber = 1, ItemTime = 2, ItemFlags = 3, ItemText = 4 };

void Put16(std::vector<unsigned char>& out, unsigned short value)
{
    unsigned char bytes[2];
    CPacker::Pack16(bytes, value);
    out.insert(out.end(), bytes, bytes + 2);
}

void Put32(std::vector<unsigned char>& out, unsigned value)
{
    unsigned char bytes[4];
    CPacker::Pack32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// A header string as stored: its UTF-8 and a zero byte, within the 16-bit length.
std::vector<unsigned char> StoredString(const CZELString& text)
{
    // One byte is kept back for the closing zero, so the stored size is at most 65535 and fits the
    // 16-bit length. An empty text is stored as the zero byte alone, with length 1.
    std::string bytes = TextBytes(text, 0xFFFF - 1);
    std::vector<unsigned char> out(bytes.begin(), bytes.end());
    out.push_back(0);
    return out;
}

// Reads a u16 length and that many bytes; false (the reader failed) when they are not all there.
bool ReadString(ByteReader& reader, std::vector<unsigned char>& out)
{
    unsigned short length = reader.U16();
    const unsigned char* bytes = reader.Bytes(length);
    if (reader.Failed()) return false;
    // A string of length 0 is valid and leaves out empty, even if the reader gives no pointer for
    // it.
    out.assign(bytes ? bytes : nullptr, bytes ? bytes + length : nullptr);
    return true;
}

}  // namespace

HistoryHeader NewHeader(const CZELString& contactName, const CZELString& alias)
{
    HistoryHeader header;
    header.contactName = StoredString(contactName);
    header.alias = StoredString(alias);
    return header;
}

// Writes the fields as they stand: totalSize and recordCount are not worked out here, so the
// caller must have them right first.
std::vector<unsigned char> EncodeHeader(const HistoryHeader& header)
{
    std::vector<unsigned char> out(kMagic, kMagic + 3);
    out.reserve(header.GetSize());
    out.push_back(header.version);
    Put32(out, header.totalSize);
    out.insert(out.end(), header.reserved, header.reserved + HistoryHeader::ReservedBytes);
    Put32(out, header.recordCount);
    Put32(out, header.lastNumber);
    Put16(out, header.created);
    for (const std::vector<unsigned char>* text : {&header.contactName, &header.alias}) {
        // The cast loses nothing: StoredString keeps within 65535 bytes, and a decoded string had
        // a 16-bit length to begin with.
        Put16(out, (unsigned short)text->size());
        out.insert(out.end(), text->begin(), text->end());
    }
    return out;
}

// Decodes as much as data holds. When it ends too early, needed tells how many bytes from the
// header's start to supply before calling again; it can grow from call to call as each string's
// length becomes known. The counters in out are overwritten even when the result is not HistoryOk.
HeaderDecode DecodeHeader(const unsigned char* data, size_t length, HistoryHeader& out)
{
    HeaderDecode result;
    ByteReader reader(data, length);
    const unsigned char* magic = reader.Bytes(3);
    unsigned char version = reader.U8();
    out.totalSize = reader.U32();
    const unsigned char* reserved = reader.Bytes(HistoryHeader::ReservedBytes);
    out.recordCount = reader.U32();
    out.lastNumber = reader.U32();
    out.created = reader.U16();
    // This must come before the memcmp and memcpy below, which need the pointers of reads that
    // succeeded.
    if (reader.Failed()) {
        result.needed = HistoryHeader::FixedBytes + 2;
        result.errorOffset = length;
        return result;
    }
    // Magic is tested before version, so a foreign file is not reported as a history of another
    // version.
    if (memcmp(magic, kMagic, 3) != 0) return result;  // not a history file; errorOffset 0
    if (version != HistoryHeader::Version) {
        result.result = HistoryBadVersion;
        result.errorOffset = 3;
        return result;
    }
    out.version = version;
    memcpy(out.reserved, reserved, HistoryHeader::ReservedBytes);

    // Each string's length is known once its two length bytes are in; the first string is followed
    // by at least the second one's length.
    for (std::vector<unsigned char>* text : {&out.contactName, &out.alias}) {
        size_t start = reader.Offset();
        if (!ReadString(reader, *text)) {
            // Example: the first string starts at 40 and its length says 10, but the data ends at
            // 45. Then needed is 40 + 2 + 10 + 2 = 54, the last 2 for the second string's length.
            // If even the length bytes are cut off, known is 0 and the next call learns more.
            size_t known = length - start >= 2 ? size_t(CPacker::Unpack16(data + start)) : 0;
            result.errorOffset = start;
            result.needed = start + 2 + known + (text == &out.contactName ? 2 : 0);
            return result;
        }
    }
    result.result = HistoryOk;
    return result;
}

// Stops at the first zero byte, or at the end when the stored string has none, so a missing
// terminator never leads past the vector.
CZELString HeaderText(const std::vector<unsigned char>& stored)
{
    size_t length = 0;
    while (length < stored.size() && stored[length]) ++length;
    if (!length) return CZELString();
    return CZELString(reinterpret_cast<const char*>(stored.data()), int(length), CP_UTF8);
}

std::string TextBytes(const CZELString& text, size_t maxBytes)
{
    const wchar_t* units = text.GetBuffer();
    // Text after an embedded zero is dropped; IsWrittenRecord relies on this when it rejects a
    // zero byte inside a text.
    int count = units ? int(wcsnlen(units, size_t(text.GetLength()))) : 0;
    if (!count) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, units, count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, units, count, &out[0], bytes, nullptr, nullptr) != bytes) return std::string();
    if (out.size() > maxBytes) {
        // Example: "ab" and a three-byte character make 5 bytes. With maxBytes 4, out[4] and
        // out[3] are continuation bytes and out[2] is a first byte, so cut ends at 2 and "ab"
        // remains. Reading out[cut] is in range because the size exceeds maxBytes.
        size_t cut = maxBytes;
        // Back off over continuation bytes so the cut falls before a character's first byte.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// Gives at least one piece, even for an empty text, so an empty message still gets a record.
std::vector<CZELString> RecordTexts(const CZELString& text)
{
    const wchar_t* units = text.GetBuffer();
    const size_t count = units ? wcsnlen(units, size_t(text.GetLength())) : 0;
    // A UTF-16 unit takes at most 3 bytes in UTF-8 (a pair takes 4 for two units), so a text this
    // short fits without counting. One with an embedded zero takes the long way, which cuts it
    // there.
    if (count == size_t(text.GetLength()) && count <= MaxTextBytes / 3) return {text};
    std::vector<CZELString> pieces;
    size_t start = 0, bytes = 0;
    for (size_t i = 0; i < count;) {
        // The bytes of the character at i in UTF-8; a lone half of a pair is written as U+FFFD.
        const wchar_t c = units[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        const size_t width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // The piece is closed before the character that would overflow it. A surrogate pair counts
        // as one character, since halves in separate records would each be written as U+FFFD.
        if (bytes + width > MaxTextBytes) {
            pieces.push_back(CZELString(units + start, int(i - start)));
            start = i;
            bytes = 0;
        }
        bytes += width;
        i += pair ? 2 : 1;
    }
    pieces.push_back(CZELString(units ? units + start : L"", int(count - start)));
    return pieces;
}

// For three pieces the indexes are 0, 1 and 2, with PieceMore on the first two only. A single
// record keeps flag1 unchanged. An index beyond MaxPieces - 1 is stored as MaxPieces - 1.
unsigned char PieceFlags(unsigned char flag1, size_t index, size_t count)
{
    if (count < 2) return flag1;
    const size_t place = std::min(index, MaxPieces - 1);
    return (unsigned char)((flag1 & ~(PieceMore | PieceIndexMask)) | (place << PieceIndexShift) |
                           (index + 1 < count ? PieceMore : 0));
}

size_t PieceIndex(const HistoryRecord& record)
{
    return size_t((record.flag1 & PieceIndexMask) >> PieceIndexShift);
}

// All the conditions are needed to keep strangers apart. If pieces 0, 1 and 2 have numbers 7, 8
// and 9 and record 8 is lost, 9 does not follow 7, so the text is not joined across the gap.
bool ContinuesMessage(const HistoryRecord& previous, const HistoryRecord& next)
{
    return (previous.flag1 & PieceMore) && PieceIndex(next) == PieceIndex(previous) + 1 &&
           next.number == previous.number + 1 && next.time == previous.time && next.direction == previous.direction;
}

void JoinPieces(std::vector<HistoryRecord>& records)
{
    std::vector<HistoryRecord> messages;
    messages.reserve(records.size());
    JoinPieces(records, messages, [](auto& record) -> auto& { return record; });
    records.swap(messages);
}

std::vector<unsigned char> EncodeRecord(const HistoryRecord& record)
{
    std::string text = TextBytes(record.text);
    const unsigned char flags[3] = {record.direction, record.flag1, record.flag2};
    TlvList body;
    // Order and sizes here are what ReadWrittenFields expects. With the text "Hi" the items take
    // 8, 8, 7 and 6 bytes, each including 4 for type and length: a body of 29 and a record of 35.
    body.Add(Tlv(ItemNumber, record.number));
    body.Add(Tlv(ItemTime, record.time));
    body.Add(Tlv(ItemFlags, 3, flags));
    body.Add(Tlv(ItemText, (unsigned short)text.size(), reinterpret_cast<const unsigned char*>(text.data())));
    std::vector<unsigned char> bodyBytes = body.Serialise();

    std::vector<unsigned char> out;
    out.reserve(RecordHeadBytes + bodyBytes.size());
    Put16(out, kRecordMarker);
    Put32(out, unsigned(bodyBytes.size()));
    out.insert(out.end(), bodyBytes.begin(), bodyBytes.end());
    return out;
}

// Needs six readable bytes at head, and skips the marker without checking it.
unsigned RecordBodyLength(const unsigned char* head)
{
    ByteReader reader(head + 2, 4);
    return reader.U32();
}

bool DecodeRecordBody(const unsigned char* body, size_t length, HistoryRecord& out)
{
    // Checked first, so that the length also fits the int that Parse takes.
    if (length > MaxBodyBytes) return false;
    TlvList items;
    items.Parse(body, int(length));
    const Tlv* time = items.Find(ItemTime);
    const Tlv* flags = items.Find(ItemFlags);
    const Tlv* text = items.Find(ItemText);
    // Time, text and at least the direction byte are required. A missing number or later flag byte
    // reads as 0. On failure out may already be partly changed.
    if (!time || !flags || !text || !time->GetUint32(out.time) || flags->GetLength() < 1) return false;
    const Tlv* number = items.Find(ItemNumber);
    out.number = 0;
    if (number) number->GetUint32(out.number);
    out.direction = flags->GetValue()[0];
    out.flag1 = flags->GetLength() > 1 ? flags->GetValue()[1] : 0;
    out.flag2 = flags->GetLength() > 2 ? flags->GetValue()[2] : 0;
    out.text = text->GetLength()
                   ? CZELString(reinterpret_cast<const char*>(text->GetValue()), text->GetLength(), CP_UTF8)
                   : CZELString();
    return true;
}

namespace {

// A record's head and items 1 to 3 in the order and sizes EncodeRecord writes them, read into out
// (its text left as it was), and the reader left at item 4's length; false when not so laid out.
bool ReadWrittenFields(ByteReader& reader, HistoryRecord& out)
{
    if (reader.U16() != kRecordMarker) return false;
    // The body length is passed over here; IsWrittenRecord compares it with the record's size
    // itself.
    reader.U32();
    if (reader.U16() != ItemNumber || reader.U16() != 4) return false;
    const unsigned number = reader.U32();
    if (reader.U16() != ItemTime || reader.U16() != 4) return false;
    const unsigned time = reader.U32();
    if (reader.U16() != ItemFlags || reader.U16() != 3) return false;
    const unsigned char direction = reader.U8(), flag1 = reader.U8(), flag2 = reader.U8();
    if (reader.U16() != ItemText || reader.Failed()) return false;
    out.number = number;
    out.time = time;
    out.direction = direction;
    out.flag1 = flag1;
    out.flag2 = flag2;
    return true;
}

}  // namespace

// True only when data is exactly one whole record, with nothing before or after it. For "Hi",
// length 35 must go with a body length of 29 and a text length of 2.
bool IsWrittenRecord(const unsigned char* data, size_t length, unsigned* number)
{
    if (length < RecordHeadBytes + WrittenBodyFixedBytes || length > MaxWrittenRecordBytes) return false;
    if (RecordBodyLength(data) != length - RecordHeadBytes) return false;
    ByteReader reader(data, length);
    HistoryRecord fields;
    if (!ReadWrittenFields(reader, fields)) return false;
    const unsigned short textLength = reader.U16();
    if (reader.Failed() || textLength != reader.Remaining()) return false;
    const unsigned char* text = reader.Bytes(textLength);
    if (textLength && memchr(text, 0, textLength) != nullptr) return false;
    if (number) *number = fields.number;
    return true;
}

// Takes just the start of a record, so the fields can be had without its text. Neither body length
// nor text length is checked against the data, and out.text becomes empty on success; on failure
// out is untouched.
bool DecodeWrittenHead(const unsigned char* data, size_t length, HistoryRecord& out)
{
    ByteReader reader(data, length);
    HistoryRecord fields;
    if (!ReadWrittenFields(reader, fields)) return false;
    reader.U16();
    if (reader.Failed()) return false;
    out = fields;
    return true;
}

ChatLogEntry MakeEntry(const HistoryRecord& record, const CZELString& alias, const CZELString& ownName)
{
    ChatLogEntry entry;
    // Any direction byte other than 1 is shown as incoming, so an unexpected value still gives an
    // entry.
    bool outgoing = record.direction == 1;
    entry.direction = outgoing ? 1 : 0;
    entry.kind = outgoing ? kKindOutgoing : kKindIncoming;
    entry.name = outgoing ? ownName : alias;
    entry.timeText = CZELString(L"(") + CZELTime(record.time).ToString(CZELString(L"%c")) + L")";
    entry.text = record.text;
    return entry;
}

}  // namespace HistoryFormat
