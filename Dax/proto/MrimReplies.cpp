/*
 * Parses the bodies of server packets into plain values and structs. The parsers mostly share one
 * pattern: read the fields in wire order through a ByteReader, test once for failure, and only
 * then assign the output, so a false return leaves the caller's value as it was. ParseUserInfo
 * differs by returning the pairs it managed to read. Message text passes through in two stages:
 * ParseIncomingMessage hands out raw bytes with their flags, and TextEncoding later chooses how to
 * decode them.
 */
#include "Dax/proto/MrimReplies.h"

#include "Dax/proto/MrimRequests.h"
#include "ZELCommon/TextCut.h"

#include <cstring>

namespace Mrim {

namespace {

// A body that is one UTF-8 LPS.
bool ParseOneUtf8Text(const unsigned char* body, size_t length, CZELString& out)
{
    ByteReader reader(body, length);
    CZELString text = ReadLps(reader, Encoding::Utf8);
    // An empty text alone doesn't mean failure, since a field of length 0 is valid; only the
    // reader's state tells the two apart.
    if (reader.Failed()) return false;
    out = text;
    return true;
}

// Whether bytes hold a control byte other than a tab or a line break: text in code page 1251 holds
// none, UTF-16LE text of Latin or Cyrillic letters does (their high bytes are 0x00 and 0x04).
bool HoldsControlBytes(const unsigned char* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] < 0x20 && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') return true;
    return false;
}

} // namespace

bool ReadLeadingU32(const unsigned char* body, size_t length, unsigned& value)
{
    ByteReader reader(body, length);
    unsigned read = reader.U32LE();
    if (reader.Failed()) return false;
    value = read;
    return true;
}

bool ParseLoginRejected(const unsigned char* body, size_t length, CZELString& reason)
{
    return ParseOneUtf8Text(body, length, reason);
}

std::vector<std::pair<CZELString, CZELString>> ParseUserInfo(const unsigned char* body, size_t length)
{
    std::vector<std::pair<CZELString, CZELString>> pairs;
    ByteReader reader(body, length);
    // The size test bounds what is kept, and any pairs beyond it stay unread. The failure test
    // must come before the append, or a key whose value is cut short would be stored with an empty
    // value.
    while (reader.Remaining() > 0 && pairs.size() < MaxUserInfoPairs) {
        CZELString key = ReadLps(reader, Encoding::Utf8);
        CZELString value = ReadLps(reader, Encoding::Utf16LE);
        if (reader.Failed()) break;
        pairs.emplace_back(key, value);
    }
    return pairs;
}

bool ParseNewMail(const unsigned char* body, size_t length, NewMail& out)
{
    ByteReader reader(body, length);
    NewMail mail;
    mail.count = reader.U32LE();
    mail.sender = ReadLps(reader, Encoding::Cp1251);
    mail.subject = ReadLps(reader, Encoding::Cp1251);
    if (reader.Failed()) return false;
    out = mail;
    return true;
}

bool ParseWebSessionKey(const unsigned char* body, size_t length, WebSessionKey& out)
{
    ByteReader reader(body, length);
    WebSessionKey key;
    key.status = reader.U32LE();
    if (reader.Failed()) return false;
    // The key is read only under status 1. Any other status still succeeds, with an empty key, so
    // callers must look at the status and not just the return value.
    if (key.status == 1) {
        key.key = ReadLps(reader, Encoding::Utf8);
        if (reader.Failed()) return false;
    }
    out = key;
    return true;
}

bool ParseIncomingMessage(const unsigned char* body, size_t length, IncomingMessage& out)
{
    ByteReader reader(body, length);
    IncomingMessage message;
    message.id = reader.U32LE();
    message.flags = reader.U32LE();
    message.sender = ReadLps(reader, Encoding::Utf8);
    // The text pointer refers into the body itself, so the body must outlive the message that
    // holds it.
    ReadLps(reader, message.text, message.textLength);
    if (reader.Failed()) return false;
    out = message;
    return true;
}

Encoding TextEncoding(unsigned flags)
{
    // Message1251 wins when both flags are set, and with neither set the text is also code page
    // 1251. Only MessageUtf16 alone gives UTF-16LE.
    if ((flags & Message1251) || !(flags & MessageUtf16)) return Encoding::Cp1251;
    return Encoding::Utf16LE;
}

bool ParseAuthBlock(const Bytes& block, unsigned flags, CZELString& text)
{
    ByteReader reader(block.data(), block.size());
    unsigned count = reader.U32LE();
    if (reader.Failed() || count < 2) return false;
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    // The first text is read just to step over it; the second call overwrites the same variables
    // with the one that is wanted.
    ReadLps(reader, bytes, length);
    ReadLps(reader, bytes, length);
    if (reader.Failed()) return false;
    // A request's texts come in UTF-16LE under flags that name code page 1251 (this program sends its
    // own so): read in that code page, they would show as a first letter and stray characters.
    Encoding encoding = TextEncoding(flags);
    // "Hi" in UTF-16LE is 48 00 69 00: an even length with zero bytes, so it switches the
    // encoding. An odd length can't be whole UTF-16 units and keeps the code page.
    if (encoding != Encoding::Utf16LE && length % 2 == 0 && HoldsControlBytes(bytes, length))
        encoding = Encoding::Utf16LE;
    text = CutToUnits(Decode(bytes, length, encoding), MaxAuthTextUnits);
    return true;
}

bool ParseAddress(const unsigned char* body, size_t length, CZELString& address)
{
    return ParseOneUtf8Text(body, length, address);
}

bool ParseOfflineMessagePacket(const unsigned char* body, size_t length, OfflineMessagePacket& out)
{
    if (!body || length < 8) return false;
    memcpy(out.key, body, 8);
    // Bytes 8 to 11 are passed over. The length test also keeps the subtraction from wrapping
    // round for bodies of 8 to 11 bytes.
    out.text = length > 12 ? Decode(body + 12, length - 12, Encoding::Cp1251) : CZELString();
    return true;
}

bool ParseUserStatus(const unsigned char* body, size_t length, UserStatus& out)
{
    ByteReader reader(body, length);
    UserStatus status;
    status.status = reader.U32LE();
    status.xstatusId = CutToUnits(ReadLps(reader, Encoding::Utf8), MaxStatusTextUnits);
    status.title = CutToUnits(ReadLps(reader, Encoding::Utf16LE), MaxStatusTextUnits);
    status.text = CutToUnits(ReadLps(reader, Encoding::Utf16LE), MaxStatusTextUnits);
    status.email = ReadLps(reader, Encoding::Utf8);
    // The required fields end here, so failure is tested before the optional ones are tried. Past
    // this point a failed read only leaves the user agent empty and the reply still succeeds.
    if (reader.Failed()) return false;
    // Read only to move past the mask, so that the user agent starts at the right offset.
    reader.U32LE();
    CZELString agent = ReadLps(reader, Encoding::Utf8);
    if (!reader.Failed()) status.userAgent = CutToUnits(agent, MaxStatusTextUnits);
    out = status;
    return true;
}

bool ParseContactAck(const unsigned char* body, size_t length, ContactAck& out)
{
    ByteReader reader(body, length);
    ContactAck ack;
    ack.status = reader.U32LE();
    if (reader.Failed()) return false;
    // The status is already secured, so a missing id is not a failure.
    unsigned id = reader.U32LE();
    ack.id = reader.Failed() ? 0 : id;
    out = ack;
    return true;
}

} // namespace Mrim
