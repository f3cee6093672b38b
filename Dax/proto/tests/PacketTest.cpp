// The packet header, the three text encodings of LPS fields, and the reader that cuts the stream.
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/PacketReader.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include <gtest/gtest.h>

using namespace MrimTest;
using Mrim::Encoding;

// The header takes 44 bytes: five little-endian 32-bit fields (magic, version, sequence, command,
// body length) and 24 zero bytes. The body follows at once.
TEST(MrimPacket, HeaderIsWrittenFieldByField)
{
    Bytes packet = Mrim::BuildPacket(0x1008, 7, Hex("01 02 03"));
    EXPECT_EQ(ToHex(Hex("EF BE AD DE  13 00 01 00  07 00 00 00  08 10 00 00  03 00 00 00"
                        "00 00 00 00  00 00 00 00  00000000 00000000 00000000 00000000  01 02 03")),
              ToHex(packet));
    Mrim::PacketHeader header;
    ASSERT_TRUE(Mrim::ReadHeader(packet.data(), packet.size(), header));
    EXPECT_EQ(0xDEADBEEFu, header.magic);
    EXPECT_EQ(0x00010013u, header.version);
    EXPECT_EQ(7u, header.sequence);
    EXPECT_EQ(0x1008u, header.command);
    EXPECT_EQ(3u, header.bodyLength);
    // One byte short of a whole header: the read must fail even though the five fields it would
    // return lie in the first 20 bytes.
    EXPECT_FALSE(Mrim::ReadHeader(packet.data(), 43, header));
}

TEST(MrimPacket, TextsInEachEncoding)
{
    struct Case {
        const char* name;
        std::wstring text;
        Encoding encoding;
        Bytes bytes;
    } cases[] = {
        {"UTF-8 Cyrillic", L"\u041F\u0440\u0438", Encoding::Utf8, Hex("D0 9F D1 80 D0 B8")},
        {"code page 1251", L"\u041F\u0440\u0438", Encoding::Cp1251, Hex("CF F0 E8")},
        {"UTF-16LE", L"A\u041F", Encoding::Utf16LE, Hex("41 00 1F 04")},
        {"empty", L"", Encoding::Utf16LE, Bytes()},
    };
    // Both directions are checked against the same bytes, so an error made alike in Encode and
    // Decode cannot cancel itself out. U+041F is D0 9F in UTF-8, CF in code page 1251 and 1F 04 in
    // UTF-16LE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.bytes), ToHex(Mrim::Encode(FromWide(c.text), c.encoding)));
        EXPECT_EQ(c.text, Text(Mrim::Decode(c.bytes, c.encoding)));
    }
    // An odd last byte of a UTF-16LE field is left out.
    EXPECT_EQ(L"A", Text(Mrim::Decode(Hex("41 00 42"), Encoding::Utf16LE)));
}

TEST(MrimPacket, LpsIsBoundedByTheBody)
{
    // An LPS field is a 32-bit byte count and then that many bytes, here 03 00 00 00 61 62 63.
    // Reading the 9 afterwards shows that the reader stands right behind the text.
    Bytes good = Wire().Lps("abc").U32(9);
    ByteReader reader(good.data(), good.size());
    EXPECT_EQ(L"abc", Text(Mrim::ReadLps(reader, Encoding::Utf8)));
    EXPECT_EQ(9u, reader.U32LE());

    for (const Bytes& bad : {Wire().U32(4).Text("abc").Get(), Wire().U32(0xFFFFFFFF).Text("abc").Get(), Hex("03 00")}) {
        ByteReader hostile(bad.data(), bad.size());
        // An empty text alone proves nothing, as a field of length zero gives one too; Failed()
        // tells the two apart.
        EXPECT_TRUE(Mrim::ReadLps(hostile, Encoding::Utf8).IsEmpty());
        EXPECT_TRUE(hostile.Failed());
    }
}

TEST(MrimCommandTable, HoldsThirtyDistinctCommands)
{
    int toServer = 0;
    // The 30 is written out, so a table that grows needs it raised here, and a new ToServer row
    // raises the 12 below as well.
    for (size_t i = 0; i < 30; ++i) {
        const Mrim::CommandInfo& row = Mrim::CommandTable[i];
        EXPECT_EQ(&row, Mrim::FindCommand(row.code));
        if (i > 0) {
            // Strictly rising codes rule out two rows with the same code, so a new row has to go
            // in at its place in the order.
            EXPECT_LT(Mrim::CommandTable[i - 1].code, row.code);
        }
        toServer += row.direction == Mrim::Direction::ToServer;
    }
    EXPECT_EQ(12, toServer);
    EXPECT_EQ(nullptr, Mrim::FindCommand(0x1003));
}

namespace {

// Feeds stream in pieces of chunk bytes (the last one shorter) and gathers every packet handed out.
std::vector<Bytes> Cut(const Bytes& stream, size_t chunk, std::vector<unsigned>* commands = nullptr)
{
    // chunk must be above zero, or the loop would not advance. The reader is new for each call, so
    // no bytes carry over from one chunk size to the next.
    Mrim::PacketReader reader;
    std::vector<Bytes> bodies;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        reader.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
        Mrim::Packet packet;
        // One piece may complete several packets, so the reader is drained before the next feed.
        while (reader.Next(packet) == Mrim::PacketReader::GotPacket) {
            // The packet holds a bare pointer to its body and is filled anew by the next call, so
            // the bytes are copied out here.
            bodies.emplace_back(packet.body, packet.body + packet.length);
            if (commands) commands->push_back(packet.header.command);
        }
    }
    return bodies;
}

} // namespace

TEST(MrimPacketReader, EveryChunkSizeDispatchesEachPacketOnce)
{
    Bytes stream;
    std::vector<Bytes> expected = {Hex("01 02 03 04"), Bytes(), Wire().Lps("user@example.org").U32(5).Get(),
                                   Bytes(300, 0x5A)};
    // Each packet gets its own command, so a lost, doubled or swapped packet shows in the commands
    // as well as in the bodies.
    unsigned command = 0x1002;
    for (const Bytes& body : expected) {
        Bytes packet = Packet(command++, 0, body);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    // Four headers of 44 bytes and bodies of 4, 0, 24 and 300 make 504 bytes, so the pieces run
    // from single bytes to the whole stream at once.
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        std::vector<unsigned> commands;
        ASSERT_EQ(expected, Cut(stream, chunk, &commands));
        EXPECT_EQ((std::vector<unsigned>{0x1002, 0x1003, 0x1004, 0x1005}), commands);
    }
}

TEST(MrimPacketReader, SplitAtEveryOffsetDispatchesOnce)
{
    Bytes stream = Packet(0x1009, 3, Wire().U32(1).U32(0).Lps("a@b.c").Lps("hi").U32(0));
    Bytes second = Packet(0x1004, 4, Bytes());
    stream.insert(stream.end(), second.begin(), second.end());
    // The packets are 71 and 44 bytes. Split 0 makes the first feed empty and split 115 the
    // second; neither may lose or repeat a packet. Split 71 falls exactly between the two.
    for (size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        Mrim::PacketReader reader;
        int count = 0;
        Mrim::Packet packet;
        reader.Feed(stream.data(), split);
        while (reader.Next(packet) == Mrim::PacketReader::GotPacket) ++count;
        reader.Feed(stream.data() + split, stream.size() - split);
        while (reader.Next(packet) == Mrim::PacketReader::GotPacket) ++count;
        EXPECT_EQ(2, count);
        EXPECT_EQ(0u, reader.Buffered());
    }
}

// A feed that comes before the last one was read to its end: the unread packets of the earlier feed
// come first, every one of them, however many it held.
TEST(MrimPacketReader, FeedBeforeTheLastIsReadKeepsEveryPacket)
{
    const std::vector<Bytes> expected = {Hex("61"), Bytes(), Bytes(300, 0x5A), Wire().Lps("a@b.c").Get()};
    Bytes stream;
    for (const Bytes& body : expected) {
        Bytes packet = Packet(0x1009, 0, body);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    // This many packets are taken before the second feed, or fewer if the first piece holds fewer.
    // At split 89 the first two packets (45 and 44 bytes) are whole, so with readFirst at 1 one of
    // them is still unread when the rest arrives.
    for (size_t readFirst = 0; readFirst <= 2; ++readFirst) {
        for (size_t split = 0; split <= stream.size(); ++split) {
            SCOPED_TRACE(testing::Message() << "read first " << readFirst << ", split " << split);
            Mrim::PacketReader reader;
            std::vector<Bytes> bodies;
            Mrim::Packet packet;
            reader.Feed(stream.data(), split);
            for (size_t i = 0; i < readFirst && reader.Next(packet) == Mrim::PacketReader::GotPacket; ++i)
                bodies.emplace_back(packet.body, packet.body + packet.length);
            reader.Feed(stream.data() + split, stream.size() - split);
            while (reader.Next(packet) == Mrim::PacketReader::GotPacket)
                bodies.emplace_back(packet.body, packet.body + packet.length);
            EXPECT_EQ(expected, bodies);
            EXPECT_EQ(0u, reader.Buffered());
        }
    }
}

TEST(MrimPacketReader, ForeignMagicIsDispatchedAllTheSame)
{
    Bytes packet = Packet(0x1004, 1, Bytes());
    // Byte 0 belongs to the magic and byte 4 to the version. The reader refuses neither change and
    // still finds the packet's end by its length.
    packet[0] = 0x11;
    packet[4] = 0x22;
    Mrim::PacketReader reader;
    reader.Feed(packet.data(), packet.size());
    Mrim::Packet out;
    ASSERT_EQ(Mrim::PacketReader::GotPacket, reader.Next(out));
    EXPECT_EQ(0x1004u, out.header.command);
    EXPECT_EQ(0u, out.length);
}

TEST(MrimPacketReader, OversizedBodyStopsTheStreamWithoutWrapping)
{
    // Added to the 44 header bytes in 32 bits, 0xFFFFFFF0 wraps to 28 and 0xFFFFFFFF to 43, so a
    // wrapped sum would pass for a packet that is already complete. The third value is the first
    // one past the limit.
    for (unsigned length : {0xFFFFFFF0u, 0xFFFFFFFFu, unsigned(Mrim::MaxBodyLength) + 1}) {
        SCOPED_TRACE(length);
        Bytes header = Wire().U32(0xDEADBEEF).U32(0x00010013).U32(1).U32(0x1009).U32(length).Raw(Bytes(24, 0));
        Mrim::PacketReader reader;
        reader.Feed(header.data(), header.size());
        Bytes more(64, 0);
        reader.Feed(more.data(), more.size());
        Mrim::Packet out;
        EXPECT_EQ(Mrim::PacketReader::Oversized, reader.Next(out));
        // Feeding a good header does not clear the state: the reader stays Oversized until Reset,
        // as a refused length leaves no telling where the next packet begins.
        reader.Feed(header.data(), header.size());
        EXPECT_EQ(Mrim::PacketReader::Oversized, reader.Next(out));
        reader.Reset();
        Bytes good = Packet(0x1004, 1, Bytes());
        reader.Feed(good.data(), good.size());
        EXPECT_EQ(Mrim::PacketReader::GotPacket, reader.Next(out));
    }
    // The largest body allowed is still waited for.
    Bytes header = Wire().U32(0xDEADBEEF).U32(0).U32(1).U32(0x1037).U32(Mrim::MaxBodyLength).Raw(Bytes(24, 0));
    Mrim::PacketReader reader;
    reader.Feed(header.data(), header.size());
    Mrim::Packet out;
    EXPECT_EQ(Mrim::PacketReader::NeedMore, reader.Next(out));
}
