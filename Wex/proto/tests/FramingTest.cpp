// FLAP and SNAC headers, the frame sequence numbers, and TLV items and chains.
#include "Wex/proto/Flap.h"
#include "Wex/proto/FlapSequence.h"
#include "Wex/proto/Tlv.h"

#include "WexTestSupport.h"

#include "ZELCommon/tests/GuardedBytes.h"

#include <gtest/gtest.h>

using namespace WexTest;
using Wex::Tlv;
using Wex::TlvChain;

// Checks the byte layouts of the protocol against bytes written out in hex: frame headers are
// unpacked and packed, sequence numbers are stepped, and TLV items are built, copied, parsed and
// written back. Most rules stand as rows of a table that one loop runs through the call under
// test, naming the row when it fails. Refused input is as much a part of the tables as good input.
// The parsing tables put their bytes in a GuardedBytes buffer, so that a length that lies cannot
// lead a parser past the end unnoticed.
TEST(FlapHeader, UnpacksOnlyAMarkedSixByteHeader)
{
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        unsigned channel, sequence, length;
    };
    // The result is the number of header bytes taken, or 0 for a refusal. In the first row 2A is
    // the marker, 02 the channel, 00 07 the sequence and 00 0A the length, high byte first. The
    // second row announces 65535 bytes of data with none present and is still accepted: whether
    // the data has arrived is for the caller to find out.
    const Case cases[] = {
        {"a good header", "2A 02 00 07 00 0A", 6, 2, 7, 10},
        {"data need not have arrived", "2A 01 FF FF FF FF", 6, 1, 0xFFFF, 0xFFFF},
        {"five bytes", "2A 02 00 07 00", 0, 0, 0, 0},
        {"nothing", "", 0, 0, 0, 0},
        {"another marker", "2B 02 00 07 00 0A", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(Hex(c.bytes));
        // A new packet for each row: refused rows expect zeros in the fields too, and numbers left
        // from an accepted row would spoil that.
        Wex::FlapPacket header;
        EXPECT_EQ(c.result, Wex::UnpackFlap(bytes.data(), bytes.size(), header));
        EXPECT_EQ(c.channel, header.channel);
        EXPECT_EQ(c.sequence, header.sequence);
        EXPECT_EQ(c.length, header.length);
    }
}

TEST(FlapHeader, PacksTheSixHeaderBytes)
{
    Wex::FlapPacket header;
    header.channel = 5;
    // Both numbers have unequal bytes, so a swapped byte order shows: 0x8000 must come out as 80
    // 00 and 0x1234 as 12 34.
    header.sequence = 0x8000;
    header.length = 0x1234;
    unsigned char out[6] = {};
    EXPECT_EQ(6, Wex::PackFlap(header, out));
    EXPECT_EQ(Hex("2A 05 80 00 12 34"), Bytes(out, out + 6));
}

TEST(SnacHeader, GivesTheBodyOffsetOfAFrameThatHoldsItsHeader)
{
    struct Case {
        const char* name;
        std::string bytes;
        int offset;
    };
    // The offset counts from the start of the frame: 6 bytes of FLAP header and 10 of SNAC header
    // give 16. When the top bit of the flags is set (80 00), a two-byte length and that many bytes
    // come before the body, so a block of 4 gives 16 + 2 + 4 = 22 and an empty one 18. In the row
    // "not the buffer" the block would end at byte 23, where the buffer ends, but the frame ends
    // at 6 + 14 = 20, and the frame's end decides.
    const Case cases[] = {
        {"no block", "2A 02 00 01 00 0A  00 04 00 07 00 00 00 00 00 01", 16},
        {"no block, whatever follows", "2A 02 00 01 00 0C  00 04 00 07 00 00 00 00 00 01  80 00", 16},
        {"a block of 4", "2A 02 00 01 00 12  00 04 00 07 80 00 00 00 00 01  00 04 AA BB CC DD  01 02", 22},
        {"an empty block", "2A 02 00 01 00 0C  00 04 00 07 80 01 00 00 00 01  00 00", 18},
        // A frame that lies about a length is dropped, never read past.
        {"frame shorter than a SNAC header", "2A 02 00 01 00 04  00 04 00 07", 0},
        {"header cut by the buffer", "2A 02 00 01 00 0A  00 04 00 07 00 00 00", 0},
        {"frame longer than the buffer", "2A 02 00 01 00 40  00 04 00 07 00 00 00 00 00 01", 0},
        {"block length missing", "2A 02 00 01 00 0A  00 04 00 07 80 00 00 00 00 01", 0},
        {"block runs past the frame", "2A 02 00 01 00 0E  00 04 00 07 80 00 00 00 00 01  00 05 AA BB", 0},
        {"block runs past the frame, not the buffer", "2A 02 00 01 00 0E  00 04 00 07 80 00 00 00 00 01  00 05 AA BB CC DD EE", 0},
        {"bad marker", "2B 02 00 01 00 0A  00 04 00 07 00 00 00 00 00 01", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(Hex(c.bytes));
        Wex::SnacPacket snac;
        int offset = Wex::UnpackSnac(bytes.data(), bytes.size(), snac);
        EXPECT_EQ(c.offset, offset);
        // A refusal promises nothing but the 0, so the fields are compared for accepted rows
        // alone. Those rows all carry the same family, subtype and request id.
        if (offset) {
            EXPECT_EQ(2, snac.channel);
            EXPECT_EQ(4, snac.family);
            EXPECT_EQ(7, snac.subtype);
            EXPECT_EQ(1u, snac.requestId);
        }
    }
}

TEST(SnacHeader, PacksHeadersOnChannelTwo)
{
    Wex::SnacPacket header;
    header.channel = 9;  // not used: a SNAC travels on channel 2
    header.sequence = 0x0102;
    // Ten is the SNAC header by itself, with no body. The length is the caller's to fill in, and
    // it counts the SNAC header but not the six FLAP bytes.
    header.length = 10;
    header.family = 0x13;
    header.subtype = 0x04;
    header.flags = 0x0001;
    // Too large for 16 bits, so the expected 00 01 00 04 shows that the id is written as four
    // bytes.
    header.requestId = 0x10004;
    unsigned char out[16] = {};
    EXPECT_EQ(16, Wex::PackSnac(header, out));
    EXPECT_EQ(Hex("2A 02 01 02 00 0A 00 13 00 04 00 01 00 01 00 04"), Bytes(out, out + 16));
}

TEST(FlapSequence, IsSeededFromTheDrawAndNeverAbove0x7FFE)
{
    EXPECT_EQ(2, Wex::SeedFlapSequence(0));
    EXPECT_EQ(3, Wex::NextFlapSequence(Wex::SeedFlapSequence(0)));
    EXPECT_EQ(0x11, Wex::SeedFlapSequence(8));
    EXPECT_EQ(0x12, Wex::NextFlapSequence(Wex::SeedFlapSequence(8)));
    // 0x18008 & 0x7FFF is 8, so both draws must give the same seed.
    EXPECT_EQ(Wex::SeedFlapSequence(8), Wex::SeedFlapSequence(0x18008)) << "only the low 15 bits count";
    unsigned highest = 0;
    // Every 16-bit draw is tried, which covers each value of the low 15 bits. Comparing for
    // equality proves that the limit is kept and also that it is reached.
    for (unsigned draw = 0; draw <= 0xFFFF; ++draw) highest = std::max<unsigned>(highest, Wex::SeedFlapSequence(draw));
    EXPECT_EQ(unsigned(Wex::MaxSeededSequence), highest);
}

TEST(FlapSequence, Uses0x8000OnceThenWrapsToZero)
{
    // The steps run 0x7FFF, 0x8000, 0, 1. A counter masked to 15 bits would skip 0x8000, and a
    // plain 16-bit one would go on to 0x8001; either would fail here.
    EXPECT_EQ(0x8000, Wex::NextFlapSequence(0x7FFF));
    EXPECT_EQ(0, Wex::NextFlapSequence(0x8000));
    EXPECT_EQ(1, Wex::NextFlapSequence(0));
}

TEST(TlvItem, ConstructorsStoreTheirValuesBigEndian)
{
    struct Case {
        const char* name;
        Tlv item;
        unsigned type;
        std::string value;
    };
    const unsigned char bytes[] = {1, 2, 3};
    // The casts matter: the type of the argument picks the constructor, and with it the number of
    // value bytes. 30007 is 0x7537, which as four bytes is 00 00 75 37.
    const Case cases[] = {
        {"default", Tlv(), 0xFFFF, ""},
        {"u8", Tlv(0x94, (unsigned char)0xAB), 0x94, "AB"},
        {"u16", Tlv(0x17, (unsigned short)0x0102), 0x17, "01 02"},
        {"u32", Tlv(0x14, 30007u), 0x14, "00 00 75 37"},
        {"bytes", Tlv(0x06, (unsigned short)3, bytes), 0x06, "01 02 03"},
        {"empty bytes", Tlv(0x4C, (unsigned short)0, nullptr), 0x4C, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, c.item.GetType());
        Bytes value = Hex(c.value);
        EXPECT_EQ(value.size(), c.item.GetLength());
        EXPECT_EQ(value, Bytes(c.item.GetValue(), c.item.GetValue() + c.item.GetLength()));
        // An item without a value gives a null pointer, not a pointer to nothing, so callers must
        // look at the length before they read.
        EXPECT_EQ(value.empty(), c.item.GetValue() == nullptr);
    }
}

TEST(TlvItem, CopiesOwnTheirValue)
{
    const unsigned char bytes[] = {1, 2, 3};
    Tlv original(1, (unsigned short)3, bytes);
    Tlv copy(original);
    Tlv assigned;
    assigned = original;
    // The original changes only after both copies are made. A copy that shared its buffer would
    // now show the new value or read released memory.
    original.Set(2, 1, bytes + 2);
    EXPECT_EQ(2, original.GetType());
    EXPECT_EQ(1, original.GetLength());
    for (const Tlv* item : {&copy, &assigned}) {
        EXPECT_EQ(1, item->GetType());
        EXPECT_EQ(Hex("01 02 03"), Bytes(item->GetValue(), item->GetValue() + item->GetLength()));
    }
}

TEST(TlvChain, ParsesWholeItemsAndDropsOneThatRunsPast)
{
    struct Case {
        const char* name;
        std::string bytes;
        size_t result;
        std::vector<std::pair<unsigned, std::string>> items;
    };
    // The result is the number of bytes the whole items take up. In the first row that is 4 + 2 =
    // 6: the second item claims 9 bytes, has one, and is left out without spoiling the item before
    // it.
    const Case cases[] = {
        {"an item, then one that runs past", "00 01 00 02 AA BB  00 05 00 09 11", 6, {{1, "AA BB"}}},
        {"three bytes", "00 01 00", 0, {}},
        {"nothing", "", 0, {}},
        {"an empty item", "00 4C 00 00", 4, {{0x4C, ""}}},
        {"two of one type, kept in order", "00 05 00 01 01  00 05 00 01 02", 10, {{5, "01"}, {5, "02"}}},
        {"three trailing bytes ignored", "00 01 00 01 AA  00 02 00", 5, {{1, "AA"}}},
        {"the first runs past", "00 01 FF FF 00 02 00 00", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(Hex(c.bytes));
        TlvChain chain;
        EXPECT_EQ(c.result, chain.Parse(bytes.data(), bytes.size()));
        // This must stop the test on a mismatch, because the loop below indexes the expected items
        // by the chain's own count.
        ASSERT_EQ(int(c.items.size()), chain.GetCount());
        for (int i = 0; i < chain.GetCount(); ++i) {
            EXPECT_EQ(c.items[size_t(i)].first, chain[i].GetType());
            EXPECT_EQ(Hex(c.items[size_t(i)].second), Bytes(chain[i].GetValue(), chain[i].GetValue() + chain[i].GetLength()));
        }
    }
}

TEST(TlvChain, ParseFromStopsBeforeAnItemThatDoesNotFit)
{
    Bytes bytes = Hex("00 01 00 01 AA  00 02 00 01 BB  00 03 00 09 CC");
    ByteReader reader(bytes.data(), bytes.size());
    TlvChain chain;
    chain.ParseFrom(reader, 1);
    EXPECT_EQ(1, chain.GetCount());
    EXPECT_EQ(5u, reader.Offset());
    // Five more items are allowed but only one more fits. It is added to the one already held, and
    // the reader stays at 10, at the head of the item that claims 9 bytes and has one, without
    // being marked as failed.
    chain.ParseFrom(reader, 5);
    EXPECT_EQ(2, chain.GetCount());
    EXPECT_EQ(10u, reader.Offset()) << "left before the item that runs past";
    EXPECT_FALSE(reader.Failed());
}

TEST(TlvChain, ParseCountsItemsHeldBefore)
{
    TlvChain chain;
    chain.Add(Tlv(1, (unsigned short)7));
    Bytes bytes = Hex("00 02 00 01 AA");
    // The held item counts in the result: 4 + 2 = 6 bytes for it and 5 for the parsed one. A
    // caller that wants the number of bytes taken from its input must start with an empty chain.
    EXPECT_EQ(11u, chain.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(2, chain.GetCount());
}

TEST(TlvChain, FindsTheFirstItemOfAType)
{
    TlvChain chain;
    chain.Add(Tlv(5, (unsigned char)1));
    chain.Add(Tlv(6, (unsigned char)2));
    chain.Add(Tlv(5, (unsigned char)3));
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(nullptr, chain.Find(5));
    EXPECT_EQ(1, chain.Find(5)->GetValue()[0]);
    EXPECT_EQ(nullptr, chain.Find(7));
}

TEST(TlvChain, SerialisesBigOrLittleEndianHeadsWithValuesAsTheyAre)
{
    TlvChain chain;
    const unsigned char value[] = {1, 2, 3, 4};
    chain.Add(Tlv(0x0136, (unsigned short)4, value));
    // Only the type and length are turned round for little-endian. The value bytes stay in order,
    // because the chain cannot know whether they form a number.
    EXPECT_EQ(Hex("36 01 04 00 01 02 03 04"), chain.Serialize(true));
    EXPECT_EQ(Hex("01 36 00 04 01 02 03 04"), chain.Serialize(false));
    EXPECT_EQ(8u, chain.TotalSize());
    EXPECT_TRUE(TlvChain().Serialize().empty());
    EXPECT_EQ(0u, TlvChain().TotalSize());
}

TEST(TlvChain, KeepsTheOrderOfManyItems)
{
    TlvChain chain;
    // Add gives back the index of the new item, which the chain keeps from then on.
    for (unsigned short i = 0; i < 25; ++i) EXPECT_EQ(int(i), chain.Add(Tlv(i, (unsigned short)(i * 3))));
    ASSERT_EQ(25, chain.GetCount());
    for (int i = 0; i < 25; ++i) EXPECT_EQ(i, chain[i].GetType());
    TlvChain copy = chain;
    // With no argument the heads are written big-endian, the order Parse reads, so the round trip
    // below holds.
    Bytes bytes = chain.Serialize();
    TlvChain parsed;
    EXPECT_EQ(bytes.size(), parsed.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, parsed.Serialize());
    EXPECT_EQ(bytes, copy.Serialize());
}
