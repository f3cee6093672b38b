// Messages both ways through the real services: the form each contact's client gets, long texts in
// pieces, the texts coming back intact as a contact would send them, acknowledgements, messages
// kept offline, typing notices and the anti-spam filter in front of strangers.
#include "WexContactsFixture.h"

#include "Wex/proto/MessageCommands.h"
#include "Wex/proto/Rendezvous.h"
#include "Wex/proto/Tlv.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

using namespace WexTest;

namespace {

std::wstring Repeat(const std::wstring& unit, size_t count)
{
    std::wstring out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// What a text comes back as after a trip through the code page: a character outside the plane,
// which it lacks, as a question mark per unit.
std::wstring ThroughCodePage(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += L"??";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The character set of a channel-1 message (2 for UTF-16), or -1 for another channel.
int CharacterSetOf(const Bytes& frame)
{
    if (ChannelOf(frame) != 1) return -1;
    Wex::TlvChain tlvs;
    const Bytes message = MessageTlvsOf(frame);
    tlvs.Parse(message.data(), message.size());
    const Wex::Tlv* text = tlvs.Find(0x0002);
    if (!text || text->GetLength() < 14) return -1;
    return text->GetValue()[10] << 8 | text->GetValue()[11];
}

bool CarriesUtf8Mark(const Bytes& frame)
{
    const std::string mark = Wex::Utf8CapabilityText;
    return std::search(frame.begin(), frame.end(), mark.begin(), mark.end()) != frame.end();
}

class WexMessagesTest : public WexContactsTest {
protected:
    // Sends text to uin and returns the frames it left as: at least expected, and any that follow
    // them at once.
    std::vector<Bytes> Send(unsigned id, const std::string& uin, const std::wstring& text, int number, size_t expected)
    {
        const size_t before = server.ClientSnacs(4, 6).size();
        MessageRecord record;
        record.contactId = ContactOf(uin);
        record.messageNumber = number;
        record.text = FromWide(text);
        Manager().SendInstantMessage(id, record, true);
        server.WaitUntil([&] { return server.ClientSnacs(4, 6).size() >= before + expected; });
        Sleep(100);
        std::vector<Bytes> all = server.ClientSnacs(4, 6);
        return std::vector<Bytes>(all.begin() + long(before), all.end());
    }

    // Signs on with "51" in the list, on line with a client that tells of typing: his contact, 0 when
    // the sign-on or his arrival failed.
    int OnlineWithTypist()
    {
        if (!OnlineWith({"51"})) return 0;
        Push(ArrivalFrame("51", {0, Caps({Wex::caTyping}), Bytes()}));
        const int typist = ContactOf("51");
        return events->WaitFor(CLE_CONTACT_STATUS, typist) ? typist : 0;
    }

    // The texts delivered to contactId so far.
    std::vector<std::wstring> Delivered(int contactId)
    {
        std::vector<std::wstring> texts;
        for (const ListEventRecorder::Event& event : events->Events(CLE_INCOMING_MESSAGE, contactId))
            texts.push_back(Text(event.message.text));
        return texts;
    }
};

} // namespace

TEST_F(WexMessagesTest, EachContactGetsTheFormItsClientReads)
{
    const Bytes utf8 = Caps({Wex::caUTF8support, Wex::caWEXRelay});
    const Bytes relayOnly = Caps({Wex::caWEXRelay});
    struct Case {
        const char* name;
        std::string uin;
        bool online;
        Presence presence;
        unsigned channel;
        int characterSet;  // channel 1
        bool utf8;         // channel 2
    };
    const Case cases[] = {
        {"offline", "11", false, {}, 1, 2, false},
        {"a screen name", "bob", true, {0, utf8, DcBlock(8)}, 1, 2, false},
        {"UTF-8 and relay, version 8", "12", true, {0, utf8, DcBlock(8)}, 2, -1, true},
        {"UTF-8 and relay, version 7", "13", true, {0, utf8, DcBlock(7)}, 1, 2, false},
        {"relay without UTF-8, version 9", "14", true, {0, relayOnly, DcBlock(9)}, 2, -1, false},
        {"neither, no direct connection", "15", true, {0, Bytes(), Bytes()}, 1, 2, false},
        {"neither, version 7", "16", true, {0, Bytes(), DcBlock(7)}, 1, 0, false},
    };
    std::vector<std::string> uins;
    for (const Case& c : cases) uins.push_back(c.uin);
    unsigned id = OnlineWith(uins);
    ASSERT_NE(0u, id);
    for (const Case& c : cases)
        if (c.online) Push(ArrivalFrame(c.uin, c.presence));
    for (const Case& c : cases)
        if (c.online) {
            ASSERT_TRUE(events->WaitFor(CLE_CONTACT_STATUS, ContactOf(c.uin))) << c.name;
        }

    int number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> frames = Send(id, c.uin, L"Hi \x0416", ++number, 1);
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ(c.uin, UinOf(frames[0]));
        EXPECT_EQ(c.channel, ChannelOf(frames[0]));
        EXPECT_EQ(unsigned(number), Cookie1Of(frames[0]));
        if (c.channel == 1) {
            EXPECT_EQ(c.characterSet, CharacterSetOf(frames[0]));
        }
        if (c.channel == 2) {
            EXPECT_EQ(c.utf8, CarriesUtf8Mark(frames[0]));
        }
    }
    ExpectNoFaults();
}

TEST_F(WexMessagesTest, LongTextsGoInChunksAndComeBackIntact)
{
    const std::wstring outsideThePlane = L"\xD83D\xDE00";
    // Every length with every kind of text, to each form a contact's client can read.
    struct Peer {
        const char* name;
        std::string uin;
        bool carriesOutsideThePlane;  // the code page has no such characters
    };
    struct Script {
        const char* name;
        std::wstring first, rest;  // the text is first, then rest repeated up to the length in characters
        size_t pieces[4];          // per length
    };
    const size_t lengths[4] = {1, 2000, 2001, 4500};
    const Peer peers[] = {
        {"UTF-16", "21", true},
        {"UTF-8", "22", true},
        {"code page", "23", false},
    };
    // A piece holds at most 2000 UTF-16 units; a character outside the plane takes two, so 1000 fit.
    const Script scripts[] = {
        {"Latin", L"a", L"a", {1, 1, 2, 3}},
        {"Cyrillic", L"\x0416", L"\x0416", {1, 1, 2, 3}},
        {"outside the plane", outsideThePlane, outsideThePlane, {1, 2, 3, 5}},
        // One unit first: every cut falls where a pair would be split, so the pair moves on whole.
        {"one Latin, then outside the plane", L"a", outsideThePlane, {1, 2, 3, 5}},
    };
    unsigned id = OnlineWith({"21", "22", "23"});
    ASSERT_NE(0u, id);
    Push(ArrivalFrame("22", {0, Caps({Wex::caUTF8support, Wex::caWEXRelay}), DcBlock(8)}));
    Push(ArrivalFrame("23", {0, Caps({Wex::caWEXRelay}), DcBlock(8)}));
    ASSERT_TRUE(events->WaitFor(CLE_CONTACT_STATUS, ContactOf("23")));

    int number = 500;
    for (const Peer& peer : peers)
        for (const Script& script : scripts)
            for (size_t l = 0; l < 4; ++l) {
                SCOPED_TRACE(std::to_string(lengths[l]) + " " + script.name + ", " + peer.name);
                const std::wstring text = script.first + Repeat(script.rest, lengths[l] - 1);
                std::vector<Bytes> frames = Send(id, peer.uin, text, ++number, script.pieces[l]);
                ASSERT_EQ(script.pieces[l], frames.size());
                // The contact sends each piece back as it came.
                const size_t before = Delivered(ContactOf(peer.uin)).size();
                for (const Bytes& frame : frames) {
                    EXPECT_EQ(unsigned(number), Cookie1Of(frame));
                    Push(IncomingMessageFrame(ChannelOf(frame), peer.uin, MessageTlvsOf(frame)));
                }
                ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, ContactOf(peer.uin), before + frames.size()));
                std::vector<std::wstring> back = Delivered(ContactOf(peer.uin));
                std::wstring joined;
                for (size_t i = before; i < back.size(); ++i) {
                    // No piece ends or starts inside a pair.
                    const std::wstring& piece = back[i];
                    ASSERT_FALSE(piece.empty());
                    EXPECT_FALSE(IsHighSurrogate(piece.back())) << "piece " << i - before;
                    EXPECT_FALSE(IsLowSurrogate(piece.front())) << "piece " << i - before;
                    joined += piece;
                }
                const std::wstring expected = peer.carriesOutsideThePlane ? text : ThroughCodePage(text);
                EXPECT_EQ(expected.size(), joined.size());
                EXPECT_TRUE(expected == joined) << "the text came back changed";
            }
    ExpectNoFaults();
}

TEST_F(WexMessagesTest, IncomingTextsAreAcknowledgedAndDeliveriesReported)
{
    unsigned id = OnlineWith({"31"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("31");
    Push(IncomingMessageFrame(1, "31", PlainMessageTlv(0, Bytes{'h', 'e', 'y'})));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    ListEventRecorder::Event first = events->Events(CLE_INCOMING_MESSAGE, contact)[0];
    EXPECT_EQ(L"hey", Text(first.message.text));
    EXPECT_EQ(0, first.message.flags);
    EXPECT_EQ(-1, first.message.kind);
    // Answered with the message's own cookie, whatever channel it came on.
    ASSERT_TRUE(WaitClientSnacs(4, 0x0B, 1));
    const Bytes ack = server.ClientSnacs(4, 0x0B)[0];
    EXPECT_EQ(0x11111111u, Cookie1Of(ack));
    EXPECT_EQ("31", UinOf(ack));
    ExpectNoFaults();
}

// The contact's client reports a message sent to him back, through its plug-in or as a plain text's
// acknowledgement, with the cookie one of its pieces went with: the list hears of it once. Answers
// naming anything else mark nothing, so a peer's flood of made-up answers reaches neither the list
// nor the window.
TEST_F(WexMessagesTest, OnlyAnAnswerNamingAMessageSentMarksItDelivered)
{
    unsigned id = OnlineWith({"31", "32"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("31");
    // Three pieces of one message, and two messages of one piece.
    const std::vector<Bytes> long_ = Send(id, "31", std::wstring(4500, L'a'), 0x4242, 3);
    const std::vector<Bytes> plain = Send(id, "31", L"hi", 0x4343, 1);
    const std::vector<Bytes> other = Send(id, "31", L"ho", 0x4444, 1);
    ASSERT_EQ(3u, long_.size());
    ASSERT_EQ(1u, plain.size());
    ASSERT_EQ(1u, other.size());

    Bytes flood;
    for (unsigned i = 0; i < 500; ++i) {
        const Bytes madeUp = DeliveredFrame("31", 0x4242 + i % 4, 0x99 + i);
        flood.insert(flood.end(), madeUp.begin(), madeUp.end());
    }
    struct Answer {
        const char* name;
        Bytes frame;
        int marked;  // the message marked, 0 for none
    } answers[] = {
        {"a made-up number", DeliveredFrame("31", 0x4545, Cookie2Of(plain[0])), 0},
        {"the number without its piece's cookie", TextAckFrame("31", 0x4343, 0), 0},
        {"the number with another piece's cookie", DeliveredFrame("31", 0x4343, Cookie2Of(other[0])), 0},
        {"the right cookies from another contact", DeliveredFrame("32", 0x4343, Cookie2Of(plain[0])), 0},
        {"a flood of made-up answers", flood, 0},
        {"the second piece of three", DeliveredFrame("31", 0x4242, Cookie2Of(long_[1])), 0x4242},
        {"the first piece after it", DeliveredFrame("31", 0x4242, Cookie2Of(long_[0])), 0},
        {"a plain text's acknowledgement", TextAckFrame("31", 0x4343, Cookie2Of(plain[0])), 0x4343},
        {"the same again", TextAckFrame("31", 0x4343, Cookie2Of(plain[0])), 0},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        const size_t acks = events->Events(CLE_MESSAGE_ACK).size();
        const size_t messages = events->Events(CLE_INCOMING_MESSAGE, contact).size();
        Push(answer.frame);
        // A frame after it that the list hears of: the answer has been handled.
        Push(IncomingMessageFrame(1, "31", PlainMessageTlv(0, Bytes{'o', 'k'})));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact, messages + 1));
        std::vector<int> marked;
        const std::vector<ListEventRecorder::Event> all = events->Events(CLE_MESSAGE_ACK);
        for (size_t i = acks; i < all.size(); ++i) marked.push_back(int(all[i].value));
        EXPECT_EQ(answer.marked ? std::vector<int>{answer.marked} : std::vector<int>(), marked);
    }
    ExpectNoFaults();
}

TEST_F(WexMessagesTest, MessagesKeptOfflineShowWhenTheyWereSent)
{
    unsigned id = OnlineWith({"41"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("41");
    const unsigned sent = 1700000000;
    Bytes tlvs = Wire().Raw(PlainMessageTlv(0, Bytes{'l', 'a', 't', 'e'})).Tlv(0x0006, Bytes()).Tlv(0x0016, Wire().U32(sent));
    Push(IncomingMessageFrame(1, "41", tlvs));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    MessageRecord message = events->Events(CLE_INCOMING_MESSAGE, contact)[0].message;
    wchar_t when[128];
    const time_t stamp = time_t(sent);
    wcsftime(when, 128, L"%c", localtime(&stamp));
    EXPECT_EQ(std::wstring(L"Offline message (") + when + L")\r\nlate", Text(message.text));
    EXPECT_EQ(1, message.flags);
}

TEST_F(WexMessagesTest, MessagesTheServerKeptArriveDatedAndAreThenDeleted)
{
    unsigned id = OnlineWith({"42"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("42");
    auto meta = [](unsigned type, const Bytes& rest) {
        Wire record;
        record.U16LE(unsigned(rest.size() + 8)).U32LE(100200300).U16LE(type).U16LE(7).Raw(rest);
        return Snac(0x15, 0x03, Wire().Tlv(0x0001, record));
    };
    // Sent 2009-03-14 15:09 in universal time; a text in code page 1251.
    Push(meta(0x41, Wire().U32LE(42).U16LE(2009).U8(3).U8(14).U8(15).U8(9).U8(1).U8(0).U16LE(4).Raw(Hex("CF F0 E8 00"))));
    // An empty one shows nothing.
    Push(meta(0x41, Wire().U32LE(42).U16LE(2009).U8(3).U8(14).U8(15).U8(10).U8(1).U8(0).U16LE(1).U8(0)));
    Push(meta(0x42, Wire().U8(0)));
    ASSERT_TRUE(WaitClientSnacs(0x15, 0x02, 1));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    Sleep(200);
    std::vector<ListEventRecorder::Event> shown = events->Events(CLE_INCOMING_MESSAGE, contact);
    ASSERT_EQ(1u, shown.size());
    const time_t sent = 1237043340;
    wchar_t when[128];
    wcsftime(when, 128, L"%c", localtime(&sent));
    EXPECT_EQ(std::wstring(L"Offline message (") + when + L")\r\n\x041F\x0440\x0438", Text(shown[0].message.text));
    EXPECT_EQ(1, shown[0].message.flags);
    // The request to delete them: command 0x003E for the own number.
    const Bytes deletion = server.ClientSnacs(0x15, 0x02)[0];
    EXPECT_EQ(ToHex(Hex("00 01 00 0A 08 00 6C EF F8 05 3E 00")),
              ToHex(Bytes(deletion.begin() + Wex::SnacBodyOffset, deletion.begin() + Wex::SnacBodyOffset + 12)));
    ExpectNoFaults();
}

TEST_F(WexMessagesTest, TypingNoticesBothWays)
{
    unsigned id = OnlineWith({"51", "52"});
    ASSERT_NE(0u, id);
    Push(ArrivalFrame("51", {0, Caps({Wex::caTyping}), Bytes()}));
    Push(ArrivalFrame("52", {0, Caps({Wex::caUTF8support}), Bytes()}));
    ASSERT_TRUE(events->WaitFor(CLE_CONTACT_STATUS, ContactOf("52")));
    const int typist = ContactOf("51");

    // Begun twice in a row: the second waits its four seconds. A stop always goes, and lets the next
    // begin go at once.
    Manager().SetTyping(id, typist, false);
    Manager().SetTyping(id, typist, false);
    Manager().SetTyping(id, typist, true);
    Manager().SetTyping(id, typist, false);
    // A contact whose client shows no typing gets none.
    Manager().SetTyping(id, ContactOf("52"), false);
    ASSERT_TRUE(WaitClientSnacs(4, 0x14, 3));
    Sleep(300);
    std::vector<Bytes> sent = server.ClientSnacs(4, 0x14);
    ASSERT_EQ(3u, sent.size());
    const unsigned expected[] = {2, 0, 2};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ("51", UinOf(sent[i]));
        EXPECT_EQ(expected[i], unsigned(sent[i][sent[i].size() - 1])) << i;
    }

    // Incoming: wire 2 types, 0 stops; an unknown value says nothing; a departure stops the typing.
    Push(TypingFrame("51", 2));
    Push(TypingFrame("51", 0));
    Push(TypingFrame("51", 7));
    Push(TypingFrame("51", 1));
    Push(DepartureFrame("51"));
    ASSERT_TRUE(events->WaitFor(CLE_TYPING, typist, 4));
    Sleep(300);
    std::vector<ListEventRecorder::Event> typing = events->Events(CLE_TYPING, typist);
    ASSERT_EQ(4u, typing.size());
    const intptr_t flags[] = {0, 1, 0, 1};
    for (size_t i = 0; i < typing.size(); ++i) EXPECT_EQ(flags[i], typing[i].value) << i;
    ExpectNoFaults();
}

// A client may say "typing" with every key, or a peer a thousand times in one read: the list hears of
// each change once, so a flood of notices that change nothing costs the window nothing.
TEST_F(WexMessagesTest, TypingNoticesThatChangeNothingAreNotPassedOn)
{
    const int typist = OnlineWithTypist();
    ASSERT_NE(0, typist);

    std::vector<Bytes> flood;
    for (unsigned wire : {2u, 0u})
        for (int i = 0; i < 500; ++i) flood.push_back(TypingFrame("51", wire));
    flood.push_back(TypingFrame("51", 2));
    flood.push_back(IncomingMessageFrame(1, "51", PlainMessageTlv(0, Bytes{'h', 'i'})));
    PushTogether(flood);
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, typist, 1, 30000));
    Sleep(300);
    std::vector<intptr_t> shown;
    for (const ListEventRecorder::Event& event : events->Events(CLE_TYPING, typist)) shown.push_back(event.value);
    // Typing, stopped, typing again, and stopped by the message.
    EXPECT_EQ(shown, (std::vector<intptr_t>{0, 1, 0, 1}));
    ExpectNoFaults();
}

// A contact's message ends his typing mark: his client need not say it stopped first. A message of
// a contact not typing says nothing of typing.
TEST_F(WexMessagesTest, AMessageEndsTheContactsTyping)
{
    const int typist = OnlineWithTypist();
    ASSERT_NE(0, typist);

    Push(TypingFrame("51", 2));
    ASSERT_TRUE(events->WaitFor(CLE_TYPING, typist, 1));
    Push(IncomingMessageFrame(1, "51", PlainMessageTlv(0, Bytes{'h', 'i'})));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, typist, 1));
    EXPECT_TRUE(events->WaitFor(CLE_TYPING, typist, 2, 3000)) << "the contact is still shown typing";
    std::vector<ListEventRecorder::Event> typing = events->Events(CLE_TYPING, typist);
    ASSERT_EQ(2u, typing.size());
    EXPECT_EQ(0, typing[0].value);
    EXPECT_EQ(1, typing[1].value);

    Push(IncomingMessageFrame(1, "51", PlainMessageTlv(0, Bytes{'h', 'o'})));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, typist, 2));
    Sleep(300);
    EXPECT_EQ(2u, events->Events(CLE_TYPING, typist).size()) << "a message of a contact not typing said he stopped";
    ExpectNoFaults();
}

// A stranger who is let through joins the list under his name as it came: one that could be no
// name (empty, or with a control character) makes no contact.
TEST_F(WexMessagesTest, AStrangersMessageIsTakenOnlyFromANameThatCouldBeOne)
{
    unsigned id = OnlineWith({"61"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    list.SetAntispamMsgsFromNIL(true);
    list.SetAntispamEnable(false);
    const struct {
        const char* name;
        std::string sender;
        bool taken;
    } cases[] = {
        {"a number", "777", true},
        {"a screen name of the longest a name can be", std::string(255, 'n'), true},
        {"empty", "", false},
        {"with a control character", std::string("7\x01") + "7", false},
        {"with a line break", "eve\r\nx", false},
        {"with a C1 control (U+0085 in UTF-8)", "7\xc2\x85" "7", false},
        {"with a C1 control (U+009F in UTF-8)", "eve\xc2\x9f", false},
    };
    size_t fromFriend = 0;
    size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Push(IncomingMessageFrame(1, c.sender, PlainMessageTlv(0, Bytes{'h', 'i'})));
        // The friend's message is handled after the stranger's, whatever became of that.
        Push(IncomingMessageFrame(1, "61", PlainMessageTlv(0, Bytes{'o', 'k'})));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, ContactOf("61"), int(++fromFriend)));
        const std::wstring sender(c.sender.begin(), c.sender.end());
        int stranger = 0;
        CZELArray<ContactListItemPair> items;
        list.GetAccountItems(id, items);
        for (int i = 0; i < items.GetCount(); ++i) {
            CZELString name;
            if (items[i].contactId && list.GetPropertyString(items[i].contactId, CZELString(L"Account name"), name) &&
                Text(name) == sender)
                stranger = items[i].contactId;
        }
        if (c.taken) {
            ASSERT_NE(0, stranger);
            EXPECT_EQ(1u, events->Events(CLE_INCOMING_MESSAGE, stranger).size());
        } else {
            EXPECT_EQ(0, stranger);
        }
        delivered += c.taken ? 2 : 1;
        EXPECT_EQ(delivered, events->Events(CLE_INCOMING_MESSAGE).size());
    }
    ExpectNoFaults();
}

TEST_F(WexMessagesTest, StrangersAreDroppedOrQuestionedByTheAntiSpamFilter)
{
    unsigned id = OnlineWith({"61"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    auto stranger = [&](const std::string& text) {
        Push(IncomingMessageFrame(1, "777", PlainMessageTlv(0, Bytes(text.begin(), text.end()))));
    };
    auto topLevelContacts = [&] {
        CZELArray<ContactListItemPair> items;
        list.GetAccountItems(id, items);
        std::vector<int> top;
        for (int i = 0; i < items.GetCount(); ++i)
            if (items[i].groupId == 0 && items[i].contactId) top.push_back(items[i].contactId);
        return top;
    };

    // Not taken at all: nothing is delivered, nobody is asked.
    list.SetAntispamMsgsFromNIL(false);
    stranger("buy now");
    Push(IncomingMessageFrame(1, "61", PlainMessageTlv(0, Bytes{'o', 'k'})));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, ContactOf("61")));
    EXPECT_EQ(1u, events->Events(CLE_INCOMING_MESSAGE).size());
    EXPECT_TRUE(server.ClientSnacs(4, 6).empty());

    // Taken through the filter: the stranger is asked, answers, and the next message comes through
    // with the stranger now in the list.
    AskStrangers();
    list.SetAntispamConfirm(CZELString(L"Thanks"));
    stranger("buy now");
    ASSERT_TRUE(WaitClientSnacs(4, 6, 1));
    EXPECT_EQ("777", UinOf(server.ClientSnacs(4, 6)[0]));
    EXPECT_TRUE(topLevelContacts().empty());
    stranger("amber");
    ASSERT_TRUE(WaitClientSnacs(4, 6, 2));
    EXPECT_EQ(1u, events->Events(CLE_INCOMING_MESSAGE).size());
    stranger("hello there");
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, -1, 2));
    std::vector<int> top = topLevelContacts();
    ASSERT_EQ(1u, top.size());
    CZELString name;
    ASSERT_TRUE(list.GetPropertyString(top[0], CZELString(L"Account name"), name));
    EXPECT_EQ(L"777", Text(name));
    std::vector<ListEventRecorder::Event> delivered = events->Events(CLE_INCOMING_MESSAGE, top[0]);
    ASSERT_EQ(1u, delivered.size());
    EXPECT_EQ(L"hello there", Text(delivered[0].message.text));
    // Now in the list: the next message goes straight to it, and the user's answer goes out to it.
    stranger("again");
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, top[0], 2));
    const size_t asked = server.ClientSnacs(4, 6).size();
    MessageRecord answer;
    answer.contactId = top[0];
    answer.messageNumber = 7;
    answer.text = FromWide(L"welcome");
    Manager().SendInstantMessage(id, answer, true);
    ASSERT_TRUE(WaitClientSnacs(4, 6, asked + 1));
    EXPECT_EQ("777", UinOf(server.ClientSnacs(4, 6)[asked]));
    ExpectNoFaults();
}

// The thanks for a right answer reach the stranger even when his next message came in the same read
// and made him a contact of the list before the thanks went out.
TEST_F(WexMessagesTest, ARightAnswerIsThankedThoughTheNextMessageCameWithIt)
{
    unsigned id = OnlineWith({"61"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    AskStrangers();
    list.SetAntispamConfirm(CZELString(L"Thanks"));
    auto says = [](const std::string& text) {
        return IncomingMessageFrame(1, "777", PlainMessageTlv(0, Bytes(text.begin(), text.end())));
    };
    Push(says("buy now"));
    ASSERT_TRUE(WaitClientSnacs(4, 6, 1));
    server.SetDelivery(FakeWexServer::Delivery::Merged);
    PushTogether({says("amber"), says("hello there")});
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, -1, 1));
    EXPECT_EQ(L"hello there", Text(events->Events(CLE_INCOMING_MESSAGE)[0].message.text));
    ASSERT_TRUE(WaitClientSnacs(4, 6, 2)) << "the right answer was not thanked";
    EXPECT_EQ("777", UinOf(server.ClientSnacs(4, 6)[1]));
    ExpectNoFaults();
}

// The acknowledgement of a text reaches its sender as "delivered": it goes for a message the user is
// shown, never for one the anti-spam filter holds, nor for a stranger's while those are not taken.
TEST_F(WexMessagesTest, OnlyMessagesTheUserIsShownAreAcknowledged)
{
    unsigned id = OnlineWith({"61", "62"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    list.SetAntispamEnable(true);
    list.SetAntispamQuestion(CZELString(L"Colour of the sun?"));
    list.SetAntispamAnswer(CZELString(L"Amber"));
    list.SetAntispamConfirm(CZELString(L"Thanks"));
    const struct {
        const char* name;
        bool strangersTaken;
        const char* sender;
        const char* text;
        bool shown;  // and so acknowledged
    } steps[] = {
        {"a contact's message", true, "61", "hi", true},
        {"a stranger's first message, held at the question", true, "777", "buy now", false},
        {"his right answer", true, "777", "amber", false},
        {"his next message, let through", true, "777", "hello there", true},
        {"another stranger's first message", true, "778", "buy now", false},
        {"his wrong answer", true, "778", "blue", false},
        {"his messages after it", true, "778", "buy now", false},
        {"the refused stranger's while strangers' messages are not taken", false, "778", "buy now", false},
        {"a new stranger's while strangers' messages are not taken", false, "779", "buy now", false},
        {"a contact's while strangers' messages are not taken", false, "61", "hi again", true},
    };
    auto acksTo = [&](const std::string& uin) {
        size_t count = 0;
        for (const Bytes& ack : server.ClientSnacs(4, 0x0B))
            if (UinOf(ack) == uin) ++count;
        return count;
    };
    std::map<std::string, size_t> acked;
    size_t shown = 0, marks = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        list.SetAntispamMsgsFromNIL(step.strangersTaken);
        const std::string text = step.text;
        Push(IncomingMessageFrame(1, step.sender, PlainMessageTlv(0, Bytes(text.begin(), text.end()))));
        // A contact's message after it: once it is answered and shown, the step's message was handled.
        Push(IncomingMessageFrame(1, "62", PlainMessageTlv(0, Bytes{'m'})));
        ++marks;
        ASSERT_TRUE(server.WaitUntil([&] { return acksTo("62") == marks; }));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, ContactOf("62"), marks));
        if (step.shown) {
            ++acked[step.sender];
            ++shown;
        }
        EXPECT_EQ(acked[step.sender], acksTo(step.sender));
        std::vector<std::wstring> texts;
        for (const ListEventRecorder::Event& event : events->Events(CLE_INCOMING_MESSAGE))
            if (Text(event.message.text) != L"m") texts.push_back(Text(event.message.text));
        ASSERT_EQ(shown, texts.size());
        if (step.shown) {
            EXPECT_EQ(std::wstring(text.begin(), text.end()), texts.back());
        }
    }
    ExpectNoFaults();
}

// A channel-2 message carries a text to show only in a request block: a cancel or an accept that
// still holds one is shown to no one, and acknowledged to no one.
TEST_F(WexMessagesTest, OnlyARequestBlockOnChannelTwoIsShown)
{
    unsigned id = OnlineWith({"71", "72"});
    ASSERT_NE(0u, id);
    const struct {
        const char* name;
        unsigned kind;
        bool shown;
    } cases[] = {
        {"a request", 0, true},
        {"a cancel", 1, false},
        {"an accept", 2, false},
        {"a kind past them", 3, false},
    };
    auto acksTo = [&](const std::string& uin) {
        size_t count = 0;
        for (const Bytes& ack : server.ClientSnacs(4, 0x0B))
            if (UinOf(ack) == uin) ++count;
        return count;
    };
    size_t shown = 0, marks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Push(IncomingMessageFrame(2, "71", RendezvousTlv(RendezvousPlainText(Bytes{'h', 'i'}, ""), 0x0102, c.kind)));
        // A contact's message after it: once it is answered and shown, the block was handled.
        Push(IncomingMessageFrame(1, "72", PlainMessageTlv(0, Bytes{'m'})));
        ++marks;
        ASSERT_TRUE(server.WaitUntil([&] { return acksTo("72") == marks; }));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, ContactOf("72"), marks));
        if (c.shown) ++shown;
        EXPECT_EQ(std::vector<std::wstring>(shown, L"hi"), Delivered(ContactOf("71")));
        EXPECT_EQ(shown, acksTo("71"));
    }
    ExpectNoFaults();
}

// A buddy the server places in a group it does not list stays a contact at the top level once a
// message brought it there; its messages at later sign-ons go to that contact rather than making
// another of the same name each time.
TEST_F(WexMessagesTest, ASenderAtTheTopLevelKeepsOneContactOverSignOns)
{
    unsigned id = OnlineWith({"61"}, nullptr, {ListItemBytes("888", 9, 0x30, 0)});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    list.SetAntispamMsgsFromNIL(true);
    list.SetAntispamEnable(false);
    auto named888 = [&] {
        CZELArray<ContactListItemPair> items;
        list.GetAccountItems(id, items);
        std::vector<int> found;
        for (int i = 0; i < items.GetCount(); ++i) {
            CZELString name;
            if (items[i].contactId && list.GetPropertyString(items[i].contactId, CZELString(L"Account name"), name) &&
                Text(name) == L"888")
                found.push_back(items[i].contactId);
        }
        return found;
    };
    for (int signOn = 0; signOn < 4; ++signOn) {
        SCOPED_TRACE(signOn);
        // From the third sign-on strangers' messages are not taken: his still are, as he is in the list.
        if (signOn == 2) list.SetAntispamMsgsFromNIL(false);
        const size_t before = events->Events(CLE_INCOMING_MESSAGE).size();
        Push(IncomingMessageFrame(1, "888", PlainMessageTlv(0, Bytes{'h', 'i'})));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, -1, before + 1));
        const std::vector<int> contacts = named888();
        ASSERT_EQ(1u, contacts.size());
        EXPECT_EQ(0, list.GetContactGroup(contacts[0]));
        EXPECT_EQ(L"hi", Delivered(contacts[0]).back());
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        SignOn(id);
    }
    ExpectNoFaults();
}

// A text to a contact outside the server's list that never wrote in this session (a search result's
// row) goes to the number the contact carries: it went nowhere, while the chat showed it sent.
TEST_F(WexMessagesTest, ATextToAContactOutsideTheListGoesToItsNumber)
{
    unsigned id = OnlineWith({"61"});
    ASSERT_NE(0u, id);
    // Made as a search reply makes the contact of its row.
    const int found = ContactListDataService->FindOrAddContact(id, CZELString(L"555666"));
    ASSERT_NE(0, found);
    ASSERT_TRUE(ContactListDataService->IsTempContact(found));
    MessageRecord record;
    record.contactId = found;
    record.messageNumber = 9;
    record.text = FromWide(L"found you");
    Manager().SendInstantMessage(id, record, true);
    ASSERT_TRUE(WaitClientSnacs(4, 6, 1)) << "nothing was sent";
    const Bytes sent = server.ClientSnacs(4, 6)[0];
    EXPECT_EQ("555666", UinOf(sent));
    EXPECT_EQ(9u, Cookie1Of(sent));
    ExpectNoFaults();
}

// A contact's message that comes while the server's list is still coming reaches the contact, and
// leaves the contact one item: a second, made for the message outside every group, stood for the
// contact from then on, and the user's delete of it was taken for a local one and never sent. He is
// no stranger: with strangers' messages not taken, his were dropped. The parameter: whether they are.
class WexEarlyMessageTest : public WexMessagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WexEarlyMessageTest, AMessageWhileTheListIsComingLeavesTheContactItsItem)
{
    unsigned id = OnlineWith({"61"});
    ASSERT_NE(0u, id);
    ContactListDataService->SetAntispamMsgsFromNIL(GetParam());
    const int contact = ContactOf("61");
    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    const Bytes first =
        Snac(0x13, 0x06, Wire().U8(0).U16(1).Raw(ListItemBytes("Friends", 1, 0, 1)), Wex::SnacFlagMoreFollow);
    const Bytes last = Snac(0x13, 0x06,
                            Wire().U8(0).U16(2).Raw(ListItemBytes("61", 1, 0x10, 0))
                                .Raw(ListItemBytes("", 0, 0x21, 4, Wire().Tlv(0x00CA, Wire().U8(1))))
                                .U32(1700000000));
    server.SetRoster({AnswerOf(first),
                      AnswerOf(IncomingMessageFrame(1, "61", PlainMessageTlv(0, Bytes{'e', 'a', 'r', 'l', 'y'}))),
                      AnswerOf(Snac(0x13, 0x19, Wire().Str8("61").Str16("let me in").U16(0))), AnswerOf(last)});
    SignOn(id);
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact, 2));
    EXPECT_EQ((std::vector<std::wstring>{L"early", L"Authorization request: let me in"}), Delivered(contact));
    // The request is the contact's to answer.
    CPopupMenu chat;
    ASSERT_TRUE(Manager().FillChatMenu(id, contact, &chat));
    EXPECT_EQ(1, chat.GetCount());

    const size_t deletes = server.ClientSnacs(0x13, 0x0A).size();
    Manager().DeleteContact(id, contact);
    ASSERT_TRUE(WaitClientSnacs(0x13, 0x0A, deletes + 1)) << "the delete was not sent";
    EXPECT_TRUE(BusTest::WaitUntil([&] { return FindContact(id, "61") == 0; }));
    ExpectNoFaults();
}

INSTANTIATE_TEST_SUITE_P(StrangersTakenOrNot, WexEarlyMessageTest, ::testing::Bool());

// A group deleted with its contacts in it: a contact of it who writes afterwards is a stranger, taken
// as strangers are. His item still named the contact the group took with it, and his messages went
// to that contact, which no longer was: lost, unseen and unanswered.
TEST_F(WexMessagesTest, AContactOfADeletedGroupWritesAsAStranger)
{
    unsigned id = OnlineWith({"61"}, nullptr, {ListItemBytes("Work", 2, 0, 1), ListItemBytes("222", 2, 0x30, 0)});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    list.SetAntispamMsgsFromNIL(true);
    list.SetAntispamEnable(false);
    int work = 0;
    CZELArray<int> groups;
    list.GetAccountGroups(id, groups);
    for (int i = 0; i < groups.GetCount(); ++i) {
        CZELString name;
        if (list.GetPropertyString(groups[i], CZELString(L"Account name"), name) && name == L"Work") work = groups[i];
    }
    ASSERT_NE(0, work);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return FindContact(id, "222") != 0; }));
    Manager().DeleteGroup(id, work);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return FindContact(id, "222") == 0; }));

    Push(IncomingMessageFrame(1, "222", PlainMessageTlv(0, Bytes{'s', 't', 'i', 'l', 'l'})));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE)) << "the message was lost";
    const int now = FindContact(id, "222");
    ASSERT_NE(0, now);
    EXPECT_EQ(0, list.GetContactGroup(now));
    EXPECT_EQ(std::vector<std::wstring>{L"still"}, Delivered(now));
    ExpectNoFaults();
}

TEST_F(WexMessagesTest, HiddenFromAllAndWithoutTypingNoticesNothingIsAnsweredOrShown)
{
    unsigned id = CreateAccount([](ValueRecordList& values) {
        Put(values, WexKeys::TypingNotification).WriteByte(0);
        Put(values, WexKeys::XStatus).WriteByte(3);
    });
    ASSERT_NE(0u, id);
    events.reset(new ListEventRecorder(*bus));
    // Privacy status 2: the account shows itself to nobody.
    Wire body;
    body.U8(0).U16(3).Raw(ListItemBytes("Friends", 1, 0, 1)).Raw(ListItemBytes("131", 1, 0x10, 0));
    body.Raw(ListItemBytes("", 0, 0x21, 4, Wire().Tlv(0x00CA, Wire().U8(2)))).U32(1700000000);
    FakeWexServer::Answer list;
    list.family = 0x13;
    list.subtype = 0x06;
    list.body = body;
    server.SetRoster({list});
    SignOn(id);
    int contact = 0;
    ASSERT_TRUE(BusTest::WaitUntil([&] { return (contact = FindContact(id, "131")) != 0; }));

    Push(TypingFrame("131", 2));
    const Bytes query = Wex::SendXStatusQuery(1, 6, {1, 2}, CZELString(L"100200300"), 3, CZELString(L"131"));
    Push(IncomingMessageFrame(2, "131", MessageTlvsOf(query)));
    Push(IncomingMessageFrame(1, "131", PlainMessageTlv(0, Bytes{'h', 'i'})));
    // The text is shown; nothing else happens.
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    Sleep(300);
    EXPECT_TRUE(events->Events(CLE_TYPING).empty());
    EXPECT_TRUE(server.ClientSnacs(4, 0x0B).empty());
    ExpectNoFaults();
}
