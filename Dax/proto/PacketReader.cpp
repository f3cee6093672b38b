#include "Dax/proto/PacketReader.h"

#include <algorithm>
#include <cstring>

namespace Mrim {

void PacketReader::Feed(const unsigned char* bytes, size_t length)
{
    if (!bytes || length == 0 || oversized) return;
    Release();
    // A caller that feeds before reading everything keeps its earlier bytes first: all of them, as
    // many packets as they hold.
    Gather(fedLength - fedOffset);
    fed = bytes;
    fedLength = length;
    fedOffset = 0;
}

void PacketReader::Gather(size_t want)
{
    size_t take = std::min(want, fedLength - fedOffset);
    if (!take) return;
    // Read bytes make room once they are at least as many as the unread ones, so each byte is
    // moved a bounded number of times however the feeds come.
    if (buffer.size() < held + take && start >= held - start) {
        memmove(buffer.data(), buffer.data() + start, held - start);
        held -= start;
        start = 0;
    }
    if (buffer.size() < held + take) buffer.resize(std::max(held + take, 2 * buffer.size()));
    memcpy(buffer.data() + held, fed + fedOffset, take);
    held += take;
    fedOffset += take;
}

void PacketReader::Release()
{
    start += handed;
    handed = 0;
    if (start == held) start = held = 0;
}

void PacketReader::Drop()
{
    Bytes().swap(buffer);
    start = held = handed = 0;
    fed = nullptr;
    fedLength = fedOffset = 0;
}

PacketReader::Result PacketReader::Next(Packet& out)
{
    if (oversized) return Oversized;
    Release();
    PacketHeader header;
    if (held > start) {
        // Complete the gathered packet from the feed: its header first, then its body.
        if (held - start < HeaderSize) Gather(HeaderSize - (held - start));
        if (held - start < HeaderSize) return NeedMore;
        ReadHeader(buffer.data() + start, held - start, header);
        if (header.bodyLength > MaxBodyLength) {
            oversized = true;
            Drop();
            return Oversized;
        }
        const size_t whole = size_t(HeaderSize) + header.bodyLength;
        if (held - start < whole) Gather(whole - (held - start));
        if (held - start < whole) return NeedMore;
        out.header = header;
        out.body = buffer.data() + start + HeaderSize;
        out.length = header.bodyLength;
        handed = whole;
        return GotPacket;
    }
    const size_t available = fedLength - fedOffset;
    if (available >= HeaderSize) {
        ReadHeader(fed + fedOffset, available, header);
        if (header.bodyLength > MaxBodyLength) {
            oversized = true;
            Drop();
            return Oversized;
        }
        // Both terms are below 2^23, so the sum cannot wrap.
        const size_t whole = size_t(HeaderSize) + header.bodyLength;
        if (available >= whole) {
            out.header = header;
            out.body = fed + fedOffset + HeaderSize;
            out.length = header.bodyLength;
            fedOffset += whole;
            return GotPacket;
        }
    }
    // A packet cut by the end of the feed waits in the buffer for the rest.
    Gather(available);
    return NeedMore;
}

void PacketReader::Reset()
{
    Drop();
    oversized = false;
}

} // namespace Mrim
