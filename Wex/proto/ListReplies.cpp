/*
 * Parses list replies field by field from the reader OpenSnac returns. OpenSnac is called without
 * a family, so the caller must pick the struct by the frame's family and subtype. A roster may
 * span several frames; each Unpack starts afresh with one frame's items, and the caller joins them
 * until last is true.
 */
#include "Wex/proto/ListReplies.h"

#include "Wex/proto/WireText.h"

#include <utility>

namespace Wex {

int ListRoster::Unpack(const unsigned char* frame, size_t size)
{
    *this = ListRoster();
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac);
    version = reader.U8();
    unsigned count = reader.U16();
    for (unsigned i = 0; i < count && !reader.Failed(); ++i) {
        ListItem item;
        item.name = ReadStr16(reader, CodePageUtf8);
        item.groupId = reader.U16();
        item.itemId = reader.U16();
        item.itemType = reader.U16();
        size_t length = reader.U16();
        const unsigned char* attributes = reader.Bytes(length);
        // Checked before attributes is used, so an item cut off by the frame's end is not stored.
        if (reader.Failed()) break;
        // The attributes are parsed within their own length, so the next item starts at the right
        // place whatever they hold.
        item.attributes.Parse(attributes, length);
        items.push_back(std::move(item));
    }
    last = !(snac.flags & SnacFlagMoreFollow);
    // The time stands in the final frame alone; reading it when more follow would run past the
    // frame's end.
    if (last) lastChange = reader.U32();
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int ListAck::Unpack(const unsigned char* frame, size_t size)
{
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac);
    result = reader.U16();
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int AuthRequestNotice::Unpack(const unsigned char* frame, size_t size)
{
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac);
    // Spelled as the sender typed it: the list and the messages know the name normalised.
    uin = NormaliseName(ReadStr8(reader, CodePageUtf8));
    text = ReadStr16(reader, CodePageUtf8);
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

int AuthReplyNotice::Unpack(const unsigned char* frame, size_t size)
{
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac);
    uin = NormaliseName(ReadStr8(reader, CodePageUtf8));
    // A value other than 1 counts as declined.
    granted = reader.U8() == 1;
    reason = ReadStr16(reader, CodePageUtf8);
    if (reader.Failed()) return Reject(reader);
    return Accept(reader);
}

} // namespace Wex
