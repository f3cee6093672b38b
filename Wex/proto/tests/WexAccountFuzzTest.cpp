// The account behind the codec, signed on to the fake server, given the frames a server sends after
// the sign-on with their bodies mutated at a fixed seed: presence, messages of every channel,
// typing, x-status answers, the list's notices, offline messages and details. It stays on line,
// and a contact's message sent after them all still reaches his chat.
#include "FakeDirectory.h"
#include "WexContactsFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace WexTest;

namespace {

const char kBob[] = "200300400";
const char kAnn[] = "200300401";
const unsigned kOwn = 100200300;

class WexAccountFuzzTest : public WexContactsTest {};

std::vector<Bytes> FramesAfterSignOn()
{
    const Bytes caps = Hex("09 46 13 4E 4C 7F 11 D1 82 22 44 45 53 54 00 00 63 62 73 37 A7 E3 43 55 98 C6 A1 8B 61 53 51 F5");
    std::vector<Bytes> frames = {
        ArrivalFrame(kBob, {0, caps, Bytes()}),
        ArrivalFrame(kAnn, {0x0001, Bytes(), Bytes()}),
        DepartureFrame(kAnn),
        TypingFrame(kBob, 2),
        DeliveredFrame(kBob, 7, 8),
        Snac(0x02, 0x06, UserInfoBlock(kBob, {0, caps, Bytes()})),
        IncomingMessageFrame(1, kBob, Wire().Raw(PlainMessageTlv(0, Wire().Text("Hello there"))).Tlv(0x0016, Wire().U32(1700000100))),
        IncomingMessageFrame(1, "300400500", PlainMessageTlv(2, Hex("04 1F 04 40 04 38 04 32 04 35 04 42"))),
        IncomingMessageFrame(2, kBob, RendezvousTlv(RendezvousPlainText(Hex("D0 9F D1 80 D0 B8"), "{0946134E-4C7F-11D1-8222-444553540000}"))),
        IncomingMessageFrame(2, kBob, RendezvousTlv(RendezvousXStatus("<N><QUERY>&lt;Q&gt;&lt;PluginID&gt;srvMng&lt;/PluginID&gt;&lt;/Q&gt;</QUERY></N>\r\n"))),
        IncomingMessageFrame(4, kAnn, Wire().Tlv(0x0005, Wire().U32LE(200300401).U8(1).U8(0).U16LE(6).Text("Hello").U8(0))),
        XStatusReplyFrame(kBob, "&lt;title&gt;Coffee&lt;/title&gt;&lt;desc&gt;a break&lt;/desc&gt;"),
        Snac(0x13, 0x19, Wire().Str8("300400500").Str16("Please authorize my request.")),
        Snac(0x13, 0x1B, Wire().Str8(kBob).U8(1).Str16("")),
        Snac(0x13, 0x0E, Wire().U16(0)),
        Snac(0x15, 0x03, MetaReplyBody(kOwn, 0x0041, 1, Wire().U32LE(200300400).U16LE(2026).U8(1).U8(2).U8(3).U8(4).U8(1).U8(0)
                                                          .U16LE(6).Text("hello").U8(0))),
        Snac(0x15, 0x03, MetaReplyBody(kOwn, 0x0042, 1, Wire().U8(0))),
    };
    DirectoryRecord record;
    record.nick = "Bob";
    record.about = "About";
    for (const Bytes& reply : DetailsRecords(record)) frames.push_back(Snac(0x15, 0x03, MetaReplyBody(kOwn, 0x07DA, 2, reply), 1));
    return frames;
}

} // namespace

TEST_F(WexAccountFuzzTest, MutatedFramesLeaveTheAccountOnLineAndReading)
{
    unsigned id = OnlineWith({kBob, kAnn});
    ASSERT_NE(0u, id);
    ContactListDataService->SetAntispamMsgsFromNIL(true);
    const std::vector<Bytes> frames = FramesAfterSignOn();
    std::mt19937 random(20261220);
    for (int burst = 0; burst < 200; ++burst) {
        std::vector<Bytes> together;
        for (int n = 0; n < 20; ++n) {
            Bytes frame = frames[random() % frames.size()];
            MutateBytes(frame, Wex::SnacBodyOffset, random);
            together.push_back(frame);
        }
        PushTogether(together);
    }
    // After them all, in order on the one connection: read once the account has read the rest.
    Push(IncomingMessageFrame(1, kBob, PlainMessageTlv(0, Wire().Text("still here"))));
    EXPECT_TRUE(BusTest::WaitUntil(
        [&] {
            for (const ListEventRecorder::Event& event : events->Events(CLE_INCOMING_MESSAGE, ContactOf(kBob)))
                if (Text(event.message.text) == L"still here") return true;
            return false;
        },
        30000));
    EXPECT_EQ(AccountStatus::Online, Status(id));
}
