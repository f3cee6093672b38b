/*
 * Turns received meta frames into typed replies. Each Unpack goes through OpenRecord, which checks
 * the TLV and reads the common header, then takes its own fields in wire order and ends in Reject
 * or Accept. The ByteReader carries the failure: a wrong type or subtype is made to look like a
 * short record by skipping one byte more than remains, so a late Failed check covers both.
 * Information replies add OpenInfo for the subtype and ReadResult for the result byte.
 */
#include "Wex/proto/MetaReplies.h"

#include "Wex/proto/WireText.h"

#include <string>

namespace Wex {

namespace {

const unsigned short MetaTlv = 0x0001;

// 0x010E, 0x00EB and 0x00FA have no reply struct of their own here; MetaInfoReply::Unpack still
// accepts them and reads no further than the subtype.
bool IsKnownInfoSubtype(unsigned short subtype)
{
    switch (subtype) {
    case 0x010E:
    case 0x00C8:
    case 0x00D2:
    case 0x00DC:
    case 0x00E6:
    case 0x00EB:
    case 0x00F0:
    case 0x00FA: return true;
    default: return false;
    }
}

// A trailing string that may be there: read only when it is there whole; else the value stays.
void ReadOptionalString(ByteReader& reader, CZELString& value)
{
    if (reader.Remaining() == 0) return;
    // The read runs on a copy, so a cut-off string fails the copy only and the caller's reader
    // stays good at its old position.
    ByteReader attempt = reader;
    CZELString text = ReadMetaString(attempt);
    if (attempt.Failed()) return;
    value = text;
    reader = attempt;
}

} // namespace

CZELString ReadMetaString(ByteReader& reader)
{
    const size_t length = reader.U16LE();
    const unsigned char* bytes = reader.Bytes(length);
    // Lengths 0 and 1 both mean an empty text. Otherwise the counted zero is left out: length 4
    // with "Bob" and its zero passes 3 bytes on.
    if (reader.Failed() || length <= 1) return CZELString();
    return WidenToZero(bytes, length - 1, CodePage1251);
}

ByteReader MetaReply::OpenRecord(const unsigned char* frame, size_t size)
{
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac);
    snacFlags = snac.flags;
    const unsigned short type = reader.U16();
    length = reader.U16();
    const size_t start = reader.Offset();
    if (!reader.Failed() && type != MetaTlv) reader.Skip(reader.Remaining() + 1);
    // The length is checked against the frame before it is used as an end below; a larger one
    // would let the record reader run past the received bytes.
    if (!reader.Failed() && size_t(length) > reader.Remaining()) reader.Skip(reader.Remaining() + 1);
    if (reader.Failed()) return reader;
    // The record ends with its TLV; what follows it is none of the record's.
    ByteReader record(frame, start + length);
    // The new reader starts at the frame's beginning so that its offsets stay frame offsets. With
    // start 20 and length 12 it ends at 32, and the ten header bytes leave it at 30.
    record.Skip(start);
    record.U16LE();  // chunk size
    uin = record.U32LE();
    replyType = record.U16LE();
    metaSequence = record.U16LE();
    return record;
}

int MetaReply::Unpack(const unsigned char* frame, size_t size)
{
    ByteReader reader = OpenRecord(frame, size);
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

ByteReader MetaInfoReply::OpenInfo(const unsigned char* frame, size_t size, unsigned short expected)
{
    ByteReader reader = OpenRecord(frame, size);
    subtype = reader.U16LE();
    // An expected value of 0 switches off the exact match and lets through each subtype that
    // IsKnownInfoSubtype lists.
    if (!reader.Failed() && (!IsKnownInfoSubtype(subtype) || (expected && subtype != expected)))
        reader.Skip(reader.Remaining() + 1);
    return reader;
}

bool MetaInfoReply::ReadResult(ByteReader& reader)
{
    const unsigned char result = reader.U8();
    // False covers two cases that the callers tell apart by reader.Failed(): a missing result byte
    // rejects the reply, while another result value is accepted with success false and the details
    // left at their defaults.
    success = !reader.Failed() && result == MetaResultSuccess;
    return success;
}

int MetaInfoReply::Unpack(const unsigned char* frame, size_t size)
{
    // The result byte is not read here, so success keeps the value it had.
    ByteReader reader = OpenInfo(frame, size, 0);
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int MetaBasicInfoReply::Unpack(const unsigned char* frame, size_t size)
{
    *this = MetaBasicInfoReply();
    // The fields were reset first, so a reply without success cannot show details from an earlier
    // Unpack.
    ByteReader reader = OpenInfo(frame, size, MetaInfoBasic);
    if (ReadResult(reader)) {
        // The array is in wire order. The strings have no tags, so a changed order would put texts
        // into the wrong fields without failing.
        CZELString* texts[] = {&nick, &firstName, &lastName, &email, &homeCity, &homeState,
                               &homePhone, &homeFax, &homeAddress, &cellPhone, &homeZip};
        for (CZELString* text : texts) *text = ReadMetaString(reader);
        homeCountry = reader.U16LE();
        gmtOffset = reader.U8();
        authorization = reader.U8();
        webAware = reader.U8();
        directConnection = reader.U8();
        publishEmail = reader.U8();
        // A second zip at the end replaces the first when it is there whole; when it is missing or
        // cut off, the first stays and the reply is still accepted.
        if (!reader.Failed()) ReadOptionalString(reader, homeZip);
    }
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int MetaWorkInfoReply::Unpack(const unsigned char* frame, size_t size)
{
    *this = MetaWorkInfoReply();
    ByteReader reader = OpenInfo(frame, size, MetaInfoWork);
    if (ReadResult(reader)) {
        CZELString* texts[] = {&city, &state, &phone, &fax, &address, &zip};
        for (CZELString* text : texts) *text = ReadMetaString(reader);
        country = reader.U16LE();
        company = ReadMetaString(reader);
        department = ReadMetaString(reader);
        position = ReadMetaString(reader);
        occupation = reader.U16LE();
        webpage = ReadMetaString(reader);
        if (!reader.Failed()) ReadOptionalString(reader, zip);
    }
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int MetaMoreInfoReply::Unpack(const unsigned char* frame, size_t size)
{
    *this = MetaMoreInfoReply();
    ByteReader reader = OpenInfo(frame, size, MetaInfoMore);
    if (ReadResult(reader)) {
        age = reader.U16LE();
        gender = reader.U8();
        homepage = ReadMetaString(reader);
        birthYear = reader.U16LE();
        birthMonth = reader.U8();
        birthDay = reader.U8();
        for (unsigned char& language : languages) language = reader.U8();
        // Skipped bytes are not kept, but must be stepped over or the following string length
        // would be read from the wrong place.
        reader.Skip(2);
        city = ReadMetaString(reader);
        state = ReadMetaString(reader);
        country = reader.U16LE();
        marital = reader.U8();
        reader.Skip(4);
        localizationId = ReadMetaString(reader);
        reader.Skip(8);
        localizationEmail = ReadMetaString(reader);
    }
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int MetaAboutReply::Unpack(const unsigned char* frame, size_t size)
{
    *this = MetaAboutReply();
    ByteReader reader = OpenInfo(frame, size, MetaInfoAbout);
    if (ReadResult(reader)) about = ReadMetaString(reader);
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int MetaInterestsReply::Unpack(const unsigned char* frame, size_t size)
{
    *this = MetaInterestsReply();
    ByteReader reader = OpenInfo(frame, size, MetaInfoInterests);
    if (ReadResult(reader)) {
        count = reader.U8();
        // A count of 6 reads four entries, leaves the rest unread and keeps count at 6. A failed
        // read ends the loop early and the reply is rejected below.
        for (int i = 0; i < Entries() && !reader.Failed(); ++i) {
            categories[i] = reader.U16LE();
            keywords[i] = ReadMetaString(reader);
        }
    }
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int OfflineMessage::Unpack(const unsigned char* frame, size_t size)
{
    *this = OfflineMessage();
    ByteReader reader = OpenRecord(frame, size);
    if (!reader.Failed() && replyType != MetaReplyOfflineMessage) reader.Skip(reader.Remaining() + 1);
    sender = reader.U32LE();
    year = reader.U16LE();
    month = reader.U8();
    day = reader.U8();
    hour = reader.U8();
    minute = reader.U8();
    messageType = reader.U8();
    messageFlags = reader.U8();
    const size_t length = reader.U16LE();
    const unsigned char* bytes = reader.Bytes(length);
    // Checked before the conversion, because bytes is usable only when the whole text was there.
    if (reader.Failed()) return Reject(reader);
    // The full length is passed, unlike in ReadMetaString, so a text without a closing zero keeps
    // its last character.
    text = WidenToZero(bytes, length, CodePage1251);
    return Accept(reader);
}

CZELString OfflineMessage::SenderText() const
{
    return CZELString(std::to_wstring(sender).c_str());
}

bool ReadSearchResult(ByteReader& reader, SearchResultRecord& out)
{
    out = SearchResultRecord();
    out.result = reader.U8();
    if (reader.Failed()) return false;
    // No hit is still a good read: the function returns true with the other fields at their
    // defaults, and HasHit tells the difference.
    if (out.result == 20 || out.result == 50) return true;
    if (out.result != 10) {
        reader.Skip(reader.Remaining() + 1);
        return false;
    }
    // This length is read only to step over it; the fields are bounded by the reader.
    reader.U16LE();  // record length
    out.uin = reader.U32LE();
    out.nick = ReadMetaString(reader);
    out.firstName = ReadMetaString(reader);
    out.lastName = ReadMetaString(reader);
    out.email = ReadMetaString(reader);
    out.authorization = reader.U8();
    out.status = reader.U16LE();
    out.gender = reader.U8();
    out.age = reader.U16LE();
    return !reader.Failed();
}

int SearchReply::Unpack(const unsigned char* frame, size_t size)
{
    *this = SearchReply();
    ByteReader reader = OpenRecord(frame, size);
    if (!reader.Failed() && replyType != MetaReplyInfo) reader.Skip(reader.Remaining() + 1);
    subtype = reader.U16LE();
    if (!reader.Failed() && subtype != MetaSearchHit && subtype != MetaSearchLastHit)
        reader.Skip(reader.Remaining() + 1);
    lastResult = subtype == MetaSearchLastHit;
    // A reply with result 20 or 50 is accepted too, so callers need record.HasHit() before they
    // use the fields.
    if (reader.Failed() || !ReadSearchResult(reader, record)) return Reject(reader);
    return Accept(reader);
}

int MetaInfoKind::Unpack(const unsigned char* frame, size_t size)
{
    *this = MetaInfoKind();
    ByteReader reader = OpenRecord(frame, size);
    if (!reader.Failed() && replyType != MetaReplyInfo) reader.Skip(reader.Remaining() + 1);
    // No list of subtypes is applied here, so an unknown subtype is reported instead of rejected.
    subtype = reader.U16LE();
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

} // namespace Wex
