/*
 * Decodes user information blocks and derives a status from them. Each Unpack fills a text and a
 * TLV chain, and the status methods search that chain later through StatusCodeOf. KeptUserInfo
 * makes a small, size-limited chain out of a full one.
 */
#include "Wex/proto/UserInfo.h"

#include "Wex/proto/WireText.h"

#include <algorithm>

namespace Wex {

bool StatusCodeOf(const TlvChain& items, unsigned short& status)
{
    const Tlv* item = items.Find(0x0006);
    if (!item) return false;
    ByteReader value = item->Reader();
    value.Skip(2);
    unsigned short code = value.U16LE();
    // status is written only on success, so a caller's default survives. Value bytes 10 00 20 00
    // give 0x0020; a three-byte value fails.
    if (value.Failed()) return false;
    status = code;
    return true;
}

TlvChain KeptUserInfo(const TlvChain& items)
{
    // Limits are in bytes: 256 capabilities take 4096 bytes at 16 each or 512 at 2 each, so a cut
    // falls between entries.
    static const struct {
        unsigned short type;
        size_t maxLength;
    } kKept[] = {{0x000C, MaxKeptDcBlock}, {0x000D, 16 * MaxKeptCapabilities}, {0x0019, 2 * MaxKeptCapabilities}};
    TlvChain kept;
    for (const auto& read : kKept) {
        const Tlv* item = items.Find(read.type);
        if (!item) continue;
        const size_t length = std::min(size_t(item->GetLength()), read.maxLength);
        kept.Add(Tlv(read.type, (unsigned short)length, item->GetValue()));
    }
    return kept;
}

int UserOnlineInfo::Unpack(const unsigned char* frame, size_t size)
{
    items = TlvChain();
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac);
    name = NormaliseName(ReadStr8(reader, CodePageUtf8));
    warningLevel = reader.U16();
    unsigned count = reader.U16();
    if (reader.Failed()) return Reject(reader);
    // The count is only an upper limit; a frame with fewer whole items is still accepted.
    items.ParseFrom(reader, count);
    return Accept(reader);
}

unsigned short UserOnlineInfo::GetStatus() const
{
    unsigned short status = 0;
    if (TryGetStatus(status)) return status;
    const Tlv* userClass = items.Find(0x0001);
    if (!userClass) return 0;
    ByteReader value = userClass->Reader();
    unsigned short flags = value.U16LE();
    // The bytes 00 20 read as 0x2000, which has the bit set and gives 0x0100.
    return !value.Failed() && (flags & 0x2000) ? 0x0100 : 0;
}

int SelfInfoReply::Unpack(const unsigned char* frame, size_t size)
{
    items = TlvChain();
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac, FamilyService, 0x0F);
    uin = ReadStr8(reader, CodePageUtf8);
    reader.Skip(4);
    if (reader.Failed()) return Reject(reader);
    items.ParseFrom(reader, ~0u);
    return Accept(reader);
}

} // namespace Wex
