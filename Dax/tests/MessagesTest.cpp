// Messages both ways with their acknowledgements, and offline messages.
#include "Dax/tests/DaxHost.h"

#include "Dax/MrimContactList.h"
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/MrimReplies.h"
#include "Dax/proto/MrimRequests.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/contactlist/SearchRowContact.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "ZELCommon/TextCut.h"

#include <tlhelp32.h>

#include <chrono>
#include <functional>

using namespace MrimTest;

class DaxMessagesTest : public DaxHostTest {
protected:
    unsigned OnlineWithBob()
    {
        unsigned id = CreateAccount();
        server->afterLogin = {Packet(Mrim::CmdContactList, 0,
                                     ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1, 0, 1}}))};
        EXPECT_TRUE(GoOnline(id));
        EXPECT_TRUE(BusTest::WaitUntil([&]() { return ContactByEmail(id, L"bob@example.org") != 0; }));
        bob = ContactByEmail(id, L"bob@example.org");
        return id;
    }

    // Online with Bob, strangers' messages taken once they answer "2+2?" with "4", and thanked.
    unsigned OnlineAskingStrangers()
    {
        contactList->SetAntispamMsgsFromNIL(true);
        contactList->SetAntispamEnable(true);
        contactList->SetAntispamQuestion(CZELString(L"2+2?"));
        contactList->SetAntispamAnswer(CZELString(L"4"));
        contactList->SetAntispamConfirm(CZELString(L"thanks"));
        return OnlineWithBob();
    }

    // Sends a stranger's message, then Bob's, which is handled after it whatever became of the
    // stranger's; the incoming messages once count of them have come, the last of them Bob's.
    std::vector<ContactListEvents::Event> StrangerThenBob(const std::string& sender, unsigned flags, const Bytes& text,
                                                          size_t count)
    {
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(++messageId).U32(flags).Lps(sender).Raw(text).U32(0));
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(++messageId).U32(0x00100000).Lps("bob@example.org").Lps16(L"from Bob").U32(0));
        BusTest::WaitUntil([&]() { return listEvents->Events(CLE_INCOMING_MESSAGE).size() >= count; });
        std::vector<ContactListEvents::Event> events = listEvents->Events(CLE_INCOMING_MESSAGE);
        EXPECT_FALSE(events.empty() || Text(events.back().message.text) != L"from Bob") << "Bob's message last";
        return events;
    }

    // Whether the contact's chat menu offers answers to a request for authorisation.
    bool OffersAnswers(unsigned id, int contactId)
    {
        CPopupMenu menu;
        manager->FillChatMenu(id, contactId, &menu);
        for (int i = 0; i < menu.GetCount(); ++i)
            if (Text(menu.items[i].text) == L"Authorization") return true;
        return false;
    }

    MessageRecord WaitMessage(size_t n)
    {
        EXPECT_TRUE(BusTest::WaitUntil([&]() { return listEvents->Events(CLE_INCOMING_MESSAGE).size() >= n; }));
        std::vector<ContactListEvents::Event> events = listEvents->Events(CLE_INCOMING_MESSAGE);
        return events.size() >= n ? events[n - 1].message : MessageRecord();
    }

    int bob = 0;
    unsigned messageId = 600;
};

TEST_F(DaxMessagesTest, IncomingTextsAreDeliveredAndAcknowledged)
{
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    server->SendPacket(Mrim::CmdMessageIncoming, 0,
                       Wire().U32(501).U32(0x00100000).Lps("bob@example.org").Lps16(L"\u041F\u0440\u0438<smile>id=426</smile>").U32(0));
    MessageRecord first = WaitMessage(1);
    EXPECT_EQ(L"\u041F\u0440\u0438:-)", Text(first.text));
    EXPECT_EQ(0, first.flags);
    ReceivedPacket receipt;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt));
    EXPECT_EQ(ToHex(Wire().Lps("bob@example.org").U32(501)), ToHex(receipt.body));

    // Code page 1251, and a sender that wants no receipt.
    server->SendPacket(Mrim::CmdMessageIncoming, 0,
                       Wire().U32(502).U32(0x05).Lps("bob@example.org").Lps("\xCF\xF0\xE8\xE2\xE5\xF2").U32(0));
    MessageRecord second = WaitMessage(2);
    EXPECT_EQ(L"\u041F\u0440\u0438\u0432\u0435\u0442", Text(second.text));
    // A typing notice delivers nothing and gets no receipt; a wake-up is a service message.
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(503).U32(0x400).Lps("bob@example.org").Lps(" ").U32(0));
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(504).U32(0x4004).Lps("bob@example.org").Lps(" ").U32(0));
    MessageRecord wake = WaitMessage(3);
    EXPECT_EQ(L"Contact trying to wake you", Text(wake.text));
    EXPECT_EQ(2, wake.flags);
    EXPECT_TRUE(listEvents->WaitFor(CLE_TYPING, bob));
    EXPECT_EQ(1, server->Count(Mrim::CmdMessageReceived));
}

// A stranger let through (no question asked here) joins the list at the top level under his address
// as it came: one that could be no address makes no contact, and his message reaches nobody.
TEST_F(DaxMessagesTest, AStrangersMessageIsTakenOnlyFromAnAddressThatCouldBeOne)
{
    contactList->SetAntispamMsgsFromNIL(true);
    contactList->SetAntispamEnable(false);
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    const std::string longest = std::string(Mrim::MaxAddressLength - 12, 'a') + "@example.org";
    const struct {
        const char* name;
        std::string sender;
        bool taken;
    } cases[] = {
        {"an address", "eve@example.org", true},
        {"the longest an address can be", longest, true},
        {"one longer", "a" + longest, false},
        {"empty", "", false},
        {"with a line break", "eve@example.org\r\nX-Forged: 1", false},
        {"with a delete character", "eve\x7f@example.org", false},
        {"with a C1 control (U+0085 in UTF-8)", "eve\xc2\x85@example.org", false},
        {"with a C1 control (U+009B in UTF-8)", "eve@exam\xc2\x9bple.org", false},
        {"with a blank", "eve x@example.org", false},
        {"far longer than any address", std::string(60000, 'x') + "@example.org", false},
    };
    size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t itemsBefore = Items(id).size();
        delivered += c.taken ? 2 : 1;
        const std::vector<ContactListEvents::Event> events =
            StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"from a stranger"), delivered);
        ASSERT_EQ(delivered, events.size());
        EXPECT_EQ(itemsBefore + (c.taken ? 1 : 0), Items(id).size());
        if (c.taken) {
            const int stranger = ContactByEmail(id, std::wstring(c.sender.begin(), c.sender.end()));
            ASSERT_NE(0, stranger);
            EXPECT_EQ(0, contactList->IsTempContact(stranger));
            EXPECT_EQ(0, contactList->GetContactGroup(stranger));
            EXPECT_EQ(stranger, int(events[delivered - 2].id));
            EXPECT_EQ(L"from a stranger", Text(events[delivered - 2].message.text));
        }
    }
}

// Strangers meet the anti-spam question at their address, as on every network: a right answer makes
// the sender a contact at the list's top level, whom the user can answer; a wrong one keeps every
// later message of his away; a request held at the question is what reaches the user once he
// answers right.
TEST_F(DaxMessagesTest, AStrangerIsAskedTheQuestionAtHisAddressAndJoinsTheListOnceHeAnswersRight)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    const Bytes authRequest = Mrim::ToBase64(Wire().U32(2).Lps("grace").Lps("please"));
    const struct {
        const char* name;
        const char* sender;
        unsigned flags;
        Bytes text;  // in UTF-16, or the request's block
        const wchar_t* answer;  // what the account sends him in return, or null for nothing
        const wchar_t* shown;   // what reaches the user, or null for nothing
    } steps[] = {
        {"a stranger's first message", "eve@example.org", 0x00100000, Wire().Lps16(L"buy now"), L"2+2?", nullptr},
        {"her right answer", "eve@example.org", 0x00100000, Wire().Lps16(L"4"), L"thanks", nullptr},
        {"her next message", "eve@example.org", 0x00100000, Wire().Lps16(L"hello"), nullptr, L"hello"},
        {"and the one after", "eve@example.org", 0x00100000, Wire().Lps16(L"again"), nullptr, L"again"},
        {"another stranger's first message", "mallory@example.org", 0x00100000, Wire().Lps16(L"buy now"), L"2+2?",
         nullptr},
        {"his wrong answer", "mallory@example.org", 0x00100000, Wire().Lps16(L"5"), nullptr, nullptr},
        {"his message after it", "mallory@example.org", 0x00100000, Wire().Lps16(L"buy now"), nullptr, nullptr},
        {"a stranger's request for authorisation", "grace@example.org", 0x0C, Wire().Lps(authRequest), L"2+2?",
         nullptr},
        {"his right answer", "grace@example.org", 0x00100000, Wire().Lps16(L"4"), L"thanks", L"please"},
    };
    size_t shown = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        server->Clear();
        const size_t itemsBefore = Items(id).size();
        shown += step.shown ? 2 : 1;
        const std::vector<ContactListEvents::Event> events = StrangerThenBob(step.sender, step.flags, step.text, shown);
        ASSERT_EQ(shown, events.size());
        const std::wstring sender(step.sender, step.sender + strlen(step.sender));
        const int listed = ContactByEmail(id, sender);
        if (step.shown) {
            EXPECT_EQ(step.shown, Text(events[shown - 2].message.text));
            ASSERT_NE(0, listed);
            EXPECT_EQ(listed, int(events[shown - 2].id));
            EXPECT_EQ(0, contactList->GetContactGroup(listed));
        }
        std::vector<std::string> answers;
        for (const ReceivedPacket& sent : server->Received())
            if (sent.header.command == Mrim::CmdMessage) answers.push_back(ToHex(sent.body));
        if (step.answer) {
            // The thanks may follow the message it answers by a moment.
            ASSERT_TRUE(BusTest::WaitUntil([&]() {
                answers.clear();
                for (const ReceivedPacket& sent : server->Received())
                    if (sent.header.command == Mrim::CmdMessage) answers.push_back(ToHex(sent.body));
                return !answers.empty();
            }));
            ASSERT_EQ(1u, answers.size());
            EXPECT_EQ(ToHex(Mrim::TextMessageBody(sender.c_str(), step.answer)), answers[0]);
        } else {
            Settle();
            EXPECT_EQ(0, server->Count(Mrim::CmdMessage));
        }
        if (!step.shown && !step.answer) {
            EXPECT_EQ(itemsBefore, Items(id).size()) << "a refused stranger joins no list";
        }
    }

    // The user answers a stranger who joined the list: it goes to his address and is acknowledged.
    const int eve = ContactByEmail(id, L"eve@example.org");
    ASSERT_NE(0, eve);
    server->Clear();
    MessageRecord record;
    record.contactId = eve;
    record.messageNumber = 0x4343;
    record.text = L"welcome";
    manager->SendInstantMessage(id, record, true);
    ReceivedPacket sent;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, sent));
    EXPECT_EQ(ToHex(Mrim::TextMessageBody(L"eve@example.org", L"welcome")), ToHex(sent.body));
    server->SendPacket(Mrim::CmdMessageStatus, sent.header.sequence, Wire().U32(0));
    EXPECT_TRUE(listEvents->WaitFor(CLE_MESSAGE_ACK, eve));

    // He is the list's alone: the user's delete takes him away without asking the server.
    server->Clear();
    manager->DeleteContact(id, eve);
    EXPECT_TRUE(BusTest::WaitUntil([&]() { return ContactByEmail(id, L"eve@example.org") == 0; }));
    Settle();
    EXPECT_EQ(0, server->Count(Mrim::CmdModifyContact));
}

// The thanks for a right answer reach the stranger even when his next message came in the same read
// and made him a contact of the list before the thanks went out.
TEST_F(DaxMessagesTest, ARightAnswerIsThankedThoughTheNextMessageCameWithIt)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    auto says = [](unsigned number, const std::wstring& text) {
        return Packet(Mrim::CmdMessageIncoming, 0,
                      Wire().U32(number).U32(0x00100000).Lps("eve@example.org").Lps16(text).U32(0));
    };
    auto sentToEve = [&](const wchar_t* text) {
        return BusTest::WaitUntil([&]() {
            for (const ReceivedPacket& sent : server->Received())
                if (sent.header.command == Mrim::CmdMessage &&
                    ToHex(sent.body) == ToHex(Mrim::TextMessageBody(L"eve@example.org", text)))
                    return true;
            return false;
        });
    };
    ASSERT_TRUE(server->Send(says(801, L"buy now")));
    ASSERT_TRUE(sentToEve(L"2+2?"));
    Bytes both = says(802, L"4");
    const Bytes next = says(803, L"hello");
    both.insert(both.end(), next.begin(), next.end());
    ASSERT_TRUE(server->Send(both));
    ASSERT_EQ(L"hello", Text(WaitMessage(1).text));
    EXPECT_TRUE(sentToEve(L"thanks"));
}

// A request's text may run to 65,535 units, and the anti-spam filter keeps a stranger's until he
// answers its question, one for each of the thousand strangers it may hold: what is kept, and what
// reaches the user from a contact of the list or from a stranger let in, is cut to the bound.
TEST_F(DaxMessagesTest, ARequestsTextIsCutBeforeItIsHeldOrShown)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    const Bytes request = Wire().Lps(Mrim::ToBase64(Wire().U32(2).Lps("x").Lps(std::string(300000, 'r'))));
    const struct {
        const char* name;
        const char* sender;
        bool held;  // at the anti-spam question, until the right answer lets it through
    } cases[] = {
        {"from a contact of the list", "bob@example.org", false},
        {"from a stranger, held at the question", "grace@example.org", true},
    };
    size_t shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ContactListEvents::Event> events = StrangerThenBob(c.sender, 0x0C, request, shown += c.held ? 1 : 2);
        if (c.held) events = StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"4"), shown += 2);
        ASSERT_EQ(shown, events.size());
        const std::wstring address(c.sender, c.sender + strlen(c.sender));
        EXPECT_EQ(ContactByEmail(id, address), int(events[shown - 2].id));
        const std::wstring text = Text(events[shown - 2].message.text);
        EXPECT_EQ(Mrim::MaxAuthTextUnits, text.size());
        EXPECT_TRUE(text == std::wstring(text.size(), L'r'));
    }
}

TEST_F(DaxMessagesTest, OutgoingTextTypingAndDelivery)
{
    unsigned id = OnlineWithBob();
    MessageRecord record;
    record.contactId = bob;
    record.messageNumber = 0x4242;
    record.text = L"Hi \u044F";
    manager->SendInstantMessage(id, record, true);
    ReceivedPacket sent;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, sent));
    EXPECT_EQ(ToHex(Wire().U32(0x00100000).Lps("bob@example.org").Lps16(L"Hi \u044F").U32(0)), ToHex(sent.body));
    server->SendPacket(Mrim::CmdMessageStatus, sent.header.sequence, Wire().U32(0));
    ASSERT_TRUE(listEvents->WaitFor(CLE_MESSAGE_ACK, bob));
    EXPECT_EQ(0x4242, int(listEvents->Events(CLE_MESSAGE_ACK)[0].value));

    // The chat window reports every key press: one notice goes out for a burst of them, and the end
    // of typing (which the network has no notice for) lets the next one go at once.
    for (int key = 0; key < 5; ++key) manager->SetTyping(id, bob, false);
    ReceivedPacket typing;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, typing, 2));
    EXPECT_EQ(ToHex(Wire().U32(0x00200400).Lps("bob@example.org").Lps(" ").U32(0)), ToHex(typing.body));
    manager->SetTyping(id, bob, true);
    manager->SetTyping(id, bob, false);
    manager->SetTyping(id, bob, false);
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, typing, 3));
    Sleep(300);
    EXPECT_EQ(3, server->Count(Mrim::CmdMessage));
}

// The program numbers the user's messages from 1, as the account numbers the packets it sends: the
// server's answer to a message the account sent itself (here the anti-spam question a stranger's
// message brought) acknowledges none of the user's, and a failure answer acknowledges nothing.
TEST_F(DaxMessagesTest, AnAnswerToTheAccountsOwnMessageAcknowledgesNoneOfTheUsers)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    const int count = 32;
    for (int number = 1; number <= count; ++number) {
        MessageRecord record;
        record.contactId = bob;
        record.messageNumber = number;
        record.text = L"to Bob";
        manager->SendInstantMessage(id, record, true);
    }
    ReceivedPacket last;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, last, count));
    std::vector<unsigned> toBob;
    for (const ReceivedPacket& sent : server->Received())
        if (sent.header.command == Mrim::CmdMessage) toBob.push_back(sent.header.sequence);
    ASSERT_EQ(size_t(count), toBob.size());
    // Bob's first message fails; the stranger's question is delivered.
    server->SendPacket(Mrim::CmdMessageStatus, toBob[0], Wire().U32(0x8001));
    server->SendPacket(Mrim::CmdMessageIncoming, 0,
                       Wire().U32(++messageId).U32(0x00100000).Lps("eve@example.org").Lps16(L"buy now").U32(0));
    ReceivedPacket question;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, question, count + 1));
    ASSERT_EQ(ToHex(Mrim::TextMessageBody(L"eve@example.org", L"2+2?")), ToHex(question.body));
    server->SendPacket(Mrim::CmdMessageStatus, question.header.sequence, Wire().U32(0));
    // Bob's last message is delivered: that is the one acknowledgement.
    server->SendPacket(Mrim::CmdMessageStatus, toBob[count - 1], Wire().U32(0));
    ASSERT_TRUE(listEvents->WaitFor(CLE_MESSAGE_ACK));
    Settle();
    const std::vector<ContactListEvents::Event> acks = listEvents->Events(CLE_MESSAGE_ACK);
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(bob, int(acks[0].id));
    EXPECT_EQ(count, int(acks[0].value));
}

// What waits for the server's answer belongs to the connection it went on, and goes with it however
// it ends. The sequence counter goes on across connections, so an answer in the next session under
// an earlier one's sequence is none of that session's: it once marked the earlier message delivered,
// applied the earlier list change and told its refusal.
TEST_F(DaxMessagesTest, AnswersWaitedForGoWithTheirConnection)
{
    const struct {
        const char* name;
        std::function<void(unsigned)> end;
    } cases[] = {
        {"the server drops the session", [&](unsigned) { server->Drop(); }},
        {"the user goes offline", [&](unsigned id) { manager->SetStatus(id, AccountStatus::Offline); }},
    };
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->Clear();
        MessageRecord record;
        record.contactId = bob;
        record.messageNumber = 0x5151;
        record.text = L"never answered";
        manager->SendInstantMessage(id, record, true);
        ReceivedPacket message, rename, addGroup;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, message));
        manager->RenameContact(id, bob, CZELString(L"Stale"));
        ASSERT_TRUE(server->WaitFor(Mrim::CmdModifyContact, rename));
        manager->AddGroup(id, CZELString(L"Stale group"));
        ASSERT_TRUE(server->WaitFor(Mrim::CmdAddContact, addGroup));

        c.end(id);
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
        if (Status(id) == AccountStatus::Offline) manager->SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Online));
        listEvents->Clear();
        recorder->Clear();
        server->SendPacket(Mrim::CmdMessageStatus, message.header.sequence, Wire().U32(0));
        server->SendPacket(Mrim::CmdModifyContactAck, rename.header.sequence, Wire().U32(0));
        server->SendPacket(Mrim::CmdAddContactAck, addGroup.header.sequence, Wire().U32(6).U32(0));

        // This session's message is answered after them: once its mark came, they were handled.
        record.messageNumber = 0x5252;
        record.text = L"answered";
        manager->SendInstantMessage(id, record, true);
        ReceivedPacket now;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, now, 2));
        server->SendPacket(Mrim::CmdMessageStatus, now.header.sequence, Wire().U32(0));
        ASSERT_TRUE(listEvents->WaitFor(CLE_MESSAGE_ACK, bob));
        Settle();
        const std::vector<ContactListEvents::Event> acks = listEvents->Events(CLE_MESSAGE_ACK);
        ASSERT_EQ(1u, acks.size());
        EXPECT_EQ(0x5252, int(acks[0].value));
        EXPECT_EQ(L"Bob", Property(bob, L"CL Alias"));
        EXPECT_TRUE(Warnings().empty());
    }
}

// A server that answers none of them cannot grow what waits without end: the newest wait, each new
// one taking the oldest's place, whose late answer then does nothing.
TEST_F(DaxMessagesTest, OnlyTheNewestUnansweredRequestsWait)
{
    const int count = int(MrimContactList::MaxPendingRequests) + 1;
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    for (int number = 1; number <= count; ++number) {
        MessageRecord record;
        record.contactId = bob;
        record.messageNumber = number;
        record.text = L"to Bob";
        manager->SendInstantMessage(id, record, true);
        manager->RenameContact(id, bob, CZELString((L"Bob " + std::to_wstring(number)).c_str()));
    }
    ReceivedPacket last;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, last, count, 60000));
    ASSERT_TRUE(server->WaitFor(Mrim::CmdModifyContact, last, count, 60000));
    std::vector<unsigned> messages, renames;
    for (const ReceivedPacket& sent : server->Received()) {
        if (sent.header.command == Mrim::CmdMessage) messages.push_back(sent.header.sequence);
        if (sent.header.command == Mrim::CmdModifyContact) renames.push_back(sent.header.sequence);
    }
    ASSERT_EQ(size_t(count), messages.size());
    ASSERT_EQ(size_t(count), renames.size());
    server->SendPacket(Mrim::CmdMessageStatus, messages[0], Wire().U32(0));
    server->SendPacket(Mrim::CmdModifyContactAck, renames[0], Wire().U32(0));
    server->SendPacket(Mrim::CmdMessageStatus, messages[1], Wire().U32(0));
    ASSERT_TRUE(listEvents->WaitFor(CLE_MESSAGE_ACK, bob));
    Settle();
    const std::vector<ContactListEvents::Event> acks = listEvents->Events(CLE_MESSAGE_ACK);
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(2, int(acks[0].value));
    EXPECT_EQ(L"Bob", Property(bob, L"CL Alias"));
    server->SendPacket(Mrim::CmdModifyContactAck, renames[1], Wire().U32(0));
    EXPECT_TRUE(BusTest::WaitUntil([&]() { return Property(bob, L"CL Alias") == L"Bob 2"; }));
}

// A contact shown typing who goes, or whose session with him the account ends, is shown so no
// longer at once, not when his last notice's ten seconds run out, and the list is told so once. A
// status of his that keeps him on line leaves his typing shown.
TEST_F(DaxMessagesTest, TypingEndsWhenTheContactOrTheSessionGoes)
{
    const auto hisStatus = [&](unsigned status, const std::string& email) {
        server->SendPacket(Mrim::CmdUserStatus, 0,
                           Wire().U32(status).Lps("").Lps16(L"").Lps16(L"").Lps(email).U32(0).Lps(""));
    };
    const struct {
        const char* name;
        std::function<void(unsigned)> act;
        bool ends;
    } cases[] = {
        {"he turns away", [&](unsigned) { hisStatus(2, "bob@example.org"); }, false},
        {"he goes off line", [&](unsigned) { hisStatus(0, "bob@example.org"); }, true},
        {"shown off line already, he is told off line again, in other letter case",
         [&](unsigned) { hisStatus(0, "BOB@Example.org"); }, true},
        {"the user goes offline", [&](unsigned id) { manager->SetStatus(id, AccountStatus::Offline); }, true},
        {"the server drops the session", [&](unsigned) { server->Drop(); }, true},
    };
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    auto typing = [&](intptr_t flag) {
        size_t count = 0;
        for (const ContactListEvents::Event& e : listEvents->Events(CLE_TYPING))
            if (e.id == bob && e.value == flag) ++count;
        return count;
    };
    unsigned number = 503;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (Status(id) != AccountStatus::Online) {
            ASSERT_TRUE(GoOnline(id));
        }
        // A notice while he is shown typing already tells the list nothing.
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(++number).U32(0x400).Lps("bob@example.org").Lps(" ").U32(0));
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return typing(0) == typing(1) + 1; }));
        const size_t ended = typing(1), statuses = listEvents->Events(CLE_CONTACT_STATUS).size();
        c.act(id);
        if (c.ends) {
            EXPECT_TRUE(BusTest::WaitUntil([&]() { return typing(1) == ended + 1; }, 3000));
        } else {
            ASSERT_TRUE(BusTest::WaitUntil([&]() { return listEvents->Events(CLE_CONTACT_STATUS).size() > statuses; }));
        }
        Settle();
        EXPECT_EQ(ended + (c.ends ? 1 : 0), typing(1));
    }
}

// At the first sign-on of a run the server may send a contact's messages, his offline ones too
// (deleted on the server once read), before its list. A contact the list kept from the last run is
// no stranger: with strangers' messages not taken, his were dropped, and the offline one lost for
// good. He gets them whether or not they are taken, and stays one contact once the list comes. The
// second account has the first's name, so the list's index by name answers for the first: each
// account's messages still reach its own contact.
TEST_F(DaxMessagesTest, AContactsMessagesBeforeTheListReachHimWhetherStrangersAreTakenOrNot)
{
    const std::string offline = "From: Bob@Example.org\nDate: D\nX-MRIM-Flags: 00100000\nContent-Type: text/plain\n\n"
                                "SABpAA==\n";
    unsigned previous = 0;
    for (bool strangersTaken : {false, true}) {
        SCOPED_TRACE(strangersTaken ? "strangers' messages taken" : "strangers' messages not taken");
        if (previous) {
            manager->SetStatus(previous, AccountStatus::Offline);
            ASSERT_TRUE(WaitStatus(previous, AccountStatus::Offline));
        }
        const unsigned id = CreateAccount();
        ASSERT_NE(0u, id);
        // The list as the last run left it.
        const int work = contactList->AddGroup(id);
        contactList->SetPropertyString(work, CZELString(L"Account name"), CZELString(L"Work"));
        const int kept = contactList->AddContact(id, work);
        contactList->SetPropertyString(kept, CZELString(L"Account name"), CZELString(L"bob@example.org"));
        contactList->SetAntispamMsgsFromNIL(strangersTaken);
        listEvents->Clear();
        server->afterLogin = {
            Packet(Mrim::CmdMessageIncoming, 0,
                   Wire().U32(++messageId).U32(0x00100000).Lps("bob@example.org").Lps16(L"early").U32(0)),
            Packet(Mrim::CmdOfflineMessage, 0,
                   Wire().Text("\x01\x02\x03\x04\x05\x06\x07\x08").U32(unsigned(offline.size())).Text(offline)),
            Packet(Mrim::CmdContactList, 0, ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1, 0, 1}}))};
        ASSERT_TRUE(GoOnline(id));
        ASSERT_EQ(L"early", Text(WaitMessage(1).text));
        EXPECT_EQ(L"Offline message (D)\r\nHi", Text(WaitMessage(2).text));
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return Property(kept, L"CL Alias") == L"Bob"; }));
        Settle();
        for (const ContactListEvents::Event& e : listEvents->Events(CLE_INCOMING_MESSAGE)) EXPECT_EQ(kept, int(e.id));
        EXPECT_EQ(kept, ContactByEmail(id, L"bob@example.org"));
        EXPECT_EQ(2u, Items(id).size()) << "his group and he, once each";
        previous = id;
    }
}

TEST_F(DaxMessagesTest, OfflineMessagesAreShownThenDeleted)
{
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    const std::string key = "\x01\x02\x03\x04\x05\x06\x07\x08";
    struct Case {
        const char* name;
        std::string text;
        std::wstring shown;
    } cases[] = {
        {"multipart", "From: bob@example.org\nDate: Tue, 2 Feb 2010\nX-MRIM-Flags: 00000000\n"
                      "Content-Type: multipart/alternative; boundary=B\n\n--B\nContent-Type: text/plain\n\nz/Do4uXy\n--B--\n",
         L"Offline message (Tue, 2 Feb 2010)\r\n\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"plain CR LF", "From: bob@example.org\r\nDate: D\r\nX-MRIM-Flags: 00100000\r\nContent-Type: text/plain\r\n\r\n"
                        "SABpAA==\r\n",
         L"Offline message (D)\r\nHi"},
        {"unreadable", "From: bob@example.org\nDate: D\nContent-Type: text/plain\n\nSABpAA==\n",
         L"Offline message (D)\r\nFrom: bob@example.org\nDate: D\nContent-Type: text/plain\n\nSABpAA==\n"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        server->SendPacket(Mrim::CmdOfflineMessage, 0, Wire().Text(key).U32(unsigned(c.text.size())).Text(c.text));
        MessageRecord shown = WaitMessage(n);
        EXPECT_EQ(c.shown, Text(shown.text));
        EXPECT_EQ(1, shown.flags);
        ReceivedPacket deleted;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdDeleteOfflineMessage, deleted, int(n)));
        EXPECT_EQ(ToHex(Bytes(key.begin(), key.end())), ToHex(deleted.body));
    }
}

// A typing notice kept for the user while he was away is no message, and one that old tells no
// typing either: it shows nothing, and is deleted on the server as every offline message is. A
// wake-up call it comes with still shows.
TEST_F(DaxMessagesTest, AnOfflineTypingNoticeShowsNothing)
{
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    const auto offline = [](const std::string& flags, const std::string& body) {
        return "From: bob@example.org\nDate: D\nX-MRIM-Flags: " + flags + "\nContent-Type: text/plain\n\n" + body + "\n";
    };
    const struct {
        const char* name;
        std::string text;
        std::wstring shown;  // empty: nothing
    } cases[] = {
        {"a typing notice", offline("00000400", "IA=="), L""},
        {"a typing notice in code page 1251", offline("00200400", "IA=="), L""},
        {"a typing notice of no text", offline("00000400", ""), L""},
        {"a typing notice as alternatives",
         "From: bob@example.org\r\nDate: D\r\nX-MRIM-Flags: 00200400\r\n"
         "Content-Type: multipart/alternative; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nIA==\r\n--B--\r\n",
         L""},
        {"a wake-up call flagged typing too", offline("00004400", "IA=="), L"Offline message (D)\r\nContact trying to wake you"},
        {"a text", offline("00000000", "z/Do4uXy"), L"Offline message (D)\r\n\u041F\u0440\u0438\u0432\u0435\u0442"},
    };
    Settle();
    listEvents->Clear();
    std::vector<std::wstring> expected;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "\x11\x12\x13\x14\x15\x16\x17" + std::string(1, char(++n));
        server->SendPacket(Mrim::CmdOfflineMessage, 0, Wire().Text(key).U32(unsigned(c.text.size())).Text(c.text));
        ReceivedPacket deleted;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdDeleteOfflineMessage, deleted, n));
        EXPECT_EQ(ToHex(Bytes(key.begin(), key.end())), ToHex(deleted.body));
        if (!c.shown.empty()) {
            expected.push_back(c.shown);
            ASSERT_TRUE(
                BusTest::WaitUntil([&]() { return listEvents->Events(CLE_INCOMING_MESSAGE).size() >= expected.size(); }));
        }
    }
    // The list takes what the account posts in order: the last record's message comes after all
    // that the earlier ones made.
    Settle();
    std::vector<std::wstring> shown;
    for (const ContactListEvents::Event& event : listEvents->Events(CLE_INCOMING_MESSAGE)) {
        shown.push_back(Text(event.message.text));
        EXPECT_EQ(bob, event.id);
    }
    EXPECT_EQ(expected, shown);
    EXPECT_TRUE(listEvents->Events(CLE_TYPING).empty());
}

// Addresses are told apart without regard to letter case: whatever a peer's client or the server
// writes the sender in, each kind of message reaches the contact of the list, once.
TEST_F(DaxMessagesTest, ASenderInOtherLetterCaseReachesTheContactOfTheList)
{
    unsigned id = OnlineWithBob();
    ASSERT_NE(0, bob);
    const std::string offline = "From: BoB@Example.org\nDate: D\nX-MRIM-Flags: 00100000\nContent-Type: text/plain\n\nSABpAA==\n";
    const struct {
        const char* name;
        unsigned command;
        Bytes body;
        std::wstring shown;
    } cases[] = {
        {"a text", Mrim::CmdMessageIncoming,
         Wire().U32(41).U32(0x00100000).Lps("BOB@EXAMPLE.ORG").Lps16(L"hello").U32(0), L"hello"},
        {"a request for authorisation", Mrim::CmdMessageIncoming,
         Wire().U32(42).U32(0x0C).Lps("Bob@Example.Org").Lps(Mrim::ToBase64(Wire().U32(2).Lps("b").Lps("please"))).U32(0),
         L"please"},
        {"an offline message", Mrim::CmdOfflineMessage,
         Wire().Text("\x01\x02\x03\x04\x05\x06\x07\x08").U32(unsigned(offline.size())).Text(offline),
         L"Offline message (D)\r\nHi"},
        {"an authorisation granted", Mrim::CmdAuthorizeAck, Wire().Lps("bob@EXAMPLE.org"),
         L"Bob\nAccepted your authorization"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->SendPacket(c.command, 0, c.body);
        MessageRecord shown = WaitMessage(++n);
        EXPECT_EQ(c.shown, Text(shown.text));
    }
    Settle();
    const std::vector<ContactListEvents::Event> events = listEvents->Events(CLE_INCOMING_MESSAGE);
    ASSERT_EQ(n, events.size());
    for (const ContactListEvents::Event& event : events) EXPECT_EQ(bob, event.id);
    EXPECT_TRUE(OffersAnswers(id, bob));
    // His typing shows on him, and his next message ends it.
    listEvents->Clear();
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(43).U32(0x400).Lps("BOB@example.ORG").Lps(" ").U32(0));
    ASSERT_TRUE(listEvents->WaitFor(CLE_TYPING, bob));
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(44).U32(0x00100000).Lps("bob@example.org").Lps16(L"x").U32(0));
    ASSERT_TRUE(listEvents->WaitFor(CLE_INCOMING_MESSAGE, bob));
    const std::vector<ContactListEvents::Event> typing = listEvents->Events(CLE_TYPING);
    ASSERT_EQ(2u, typing.size());
    EXPECT_EQ(1, typing.back().value);
}

// An offline message that names no sender is shown as the account's notice, its text cut as a
// peer's field in a notice bubble is.
TEST_F(DaxMessagesTest, AnOfflineMessageWithoutASenderIsCutForTheNotice)
{
    ASSERT_NE(0u, OnlineWithBob());
    const std::string key = "\x01\x02\x03\x04\x05\x06\x07\x08";
    const std::wstring head = L"Offline message\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::wstring shown;
    } cases[] = {
        {"short", "Date: D\n\nhello", head + L"Date: D\n\nhello"},
        {"as long as a notice's field", std::string(MaxNoticeFieldUnits, 'a'), head + std::wstring(MaxNoticeFieldUnits, L'a')},
        {"megabytes", std::string(2 << 20, 'b'), head + std::wstring(MaxNoticeFieldUnits, L'b') + L"\x2026"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->SendPacket(Mrim::CmdOfflineMessage, 0, Wire().Text(key).U32(unsigned(c.text.size())).Text(c.text));
        ++n;
        ReceivedPacket deleted;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdDeleteOfflineMessage, deleted, int(n)));
        ASSERT_TRUE(BusTest::WaitUntil([&]() {
            Settle();
            return Warnings().size() >= n;
        }));
        EXPECT_TRUE(Warnings()[n - 1] == c.shown) << Warnings()[n - 1].size();
    }
}

TEST_F(DaxMessagesTest, AuthorisationAndWakeUpThroughTheChatMenu)
{
    unsigned id = OnlineWithBob();
    Bytes base64 = Mrim::ToBase64(Wire().U32(2).Lps("bob").Lps("\xCF\xF0\xE8\xE2"));
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(9).U32(0x0C).Lps("bob@example.org").Lps(base64).U32(0));
    MessageRecord request = WaitMessage(1);
    EXPECT_EQ(L"\u041F\u0440\u0438\u0432", Text(request.text));
    EXPECT_EQ(0, server->Count(Mrim::CmdMessageReceived));

    CPopupMenu menu;
    for (int command = 1; command <= 3; ++command)
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, CZELString(L"host"), command, nullptr, 0, false));
    manager->FillChatMenu(id, bob, &menu);
    ASSERT_EQ(5, menu.GetCount());
    EXPECT_EQ(L"Authorization", Text(menu.items[2].text));
    EXPECT_EQ(L"Wakeup", Text(menu.items[3].text));
    ASSERT_NE(nullptr, menu.items[2].subMenu);
    ASSERT_EQ(3, menu.items[2].subMenu->GetCount());
    const CMenuItem& accept = menu.items[2].subMenu->items[0];
    EXPECT_EQ(L"Accept", Text(accept.text));
    accept.callback(0, accept.argument);
    ReceivedPacket grant;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdAuthorize, grant));
    EXPECT_EQ(ToHex(Wire().Lps("bob@example.org")), ToHex(grant.body));

    menu.items[3].callback(0, menu.items[3].argument);
    ReceivedPacket wake;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, wake));
    EXPECT_EQ(ToHex(Mrim::WakeUpBody(L"bob@example.org")), ToHex(wake.body));

    // Bob grants us in turn: his waiting mark goes and a service line says so.
    server->SendPacket(Mrim::CmdAuthorizeAck, 0, Wire().Lps("bob@example.org"));
    MessageRecord granted = WaitMessage(2);
    EXPECT_EQ(L"Bob\nAccepted your authorization", Text(granted.text));
    char mark = 1;
    contactList->GetPropertyByte(bob, CZELString(L"Auth req"), &mark);
    EXPECT_EQ(0, mark);
}

// A request for authorisation carries its texts in UTF-16LE, as this program sends its own, though
// its flags name code page 1251: read in that code page, the request of one user of this program
// showed at the other as a "P" and stray characters. Code page 1251 text holds no control bytes;
// UTF-16LE text of Latin or Cyrillic does, and is read as such.
TEST_F(DaxMessagesTest, ARequestForAuthorisationIsReadInTheEncodingItCameIn)
{
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    const auto inBlock = [](const Bytes& email, const Bytes& reason) {
        return Mrim::ToBase64(Wire().U32(2).Raw(email).Raw(reason));
    };
    // The request body this program sends, as Bob's client would send it to us.
    Bytes sent = Mrim::AuthRequestBody(CZELString(L"me@example.org"), CZELString(L"Please authorize my request."));
    sent.erase(sent.begin(), sent.begin() + 4 + 4 + 14);  // its flags and recipient
    const struct {
        const char* name;
        unsigned flags;
        Bytes text;  // the LPS of Base64
        std::wstring shown;
    } cases[] = {
        {"as this program sends it", 0x0C, sent, L"Please authorize my request."},
        {"Cyrillic in UTF-16LE", 0x0C, Wire().Lps(inBlock(Wire().Lps16(L"bob"), Wire().Lps16(L"\u041F\u0440\u0438\u0432\u0435\u0442"))),
         L"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"Latin in UTF-16LE, named by the flags", 0x0010000C, Wire().Lps(inBlock(Wire().Lps16(L"bob"), Wire().Lps16(L"let me in"))),
         L"let me in"},
        {"code page 1251", 0x0C, Wire().Lps(inBlock(Wire().Lps("bob"), Wire().Lps("\xCF\xF0\xE8\xE2\xE5\xF2, bob 2"))),
         L"\u041F\u0440\u0438\u0432\u0435\u0442, bob 2"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(unsigned(60 + n)).U32(c.flags).Lps("bob@example.org").Raw(c.text).U32(0));
        MessageRecord shown = WaitMessage(++n);
        EXPECT_EQ(c.shown, Text(shown.text));
    }
}

// A stranger's request for authorisation that reaches the user, let through at once, held at the
// anti-spam question until his right answer, or sent once he stands in the list, is answered from the
// chat's menu as a listed contact's is, to his address, and once.
TEST_F(DaxMessagesTest, AStrangersRequestLetThroughIsAnsweredFromTheChatMenu)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    const Bytes request = Wire().Lps(Mrim::ToBase64(Wire().U32(2).Lps("grace").Lps("please")));
    enum Answer { Accept, Decline, Ignore };
    const struct {
        const char* name;
        const char* sender;
        bool asking;         // the anti-spam question is asked
        bool listedBefore;   // a message of his was let through before his request
        Answer answer;
    } cases[] = {
        {"let through at once, accepted", "grace@example.org", false, false, Accept},
        {"held until his right answer, declined", "heidi@example.org", true, false, Decline},
        {"from a stranger in the list, accepted", "ivan@example.org", false, true, Accept},
        {"from a stranger in the list, ignored", "judy@example.org", false, true, Ignore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring address(c.sender, c.sender + strlen(c.sender));
        contactList->SetAntispamEnable(c.asking);
        listEvents->Clear();
        size_t shown = 0;
        if (c.listedBefore) StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"hello"), shown += 2);
        StrangerThenBob(c.sender, 0x0C, request, shown += c.asking ? 1 : 2);
        if (c.asking) StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"4"), shown += 2);
        const std::vector<ContactListEvents::Event> events = listEvents->Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown, events.size());
        EXPECT_EQ(L"please", Text(events[shown - 2].message.text));
        const int stranger = ContactByEmail(id, address);
        ASSERT_NE(0, stranger);
        ASSERT_EQ(stranger, int(events[shown - 2].id));

        auto answers = [&]() -> std::unique_ptr<CPopupMenu> {
            CPopupMenu menu;
            manager->FillChatMenu(id, stranger, &menu);
            for (int i = 0; i < menu.GetCount(); ++i)
                if (Text(menu.items[i].text) == L"Authorization" && menu.items[i].subMenu)
                    return std::unique_ptr<CPopupMenu>(new CPopupMenu(*menu.items[i].subMenu));
            return nullptr;
        };
        std::unique_ptr<CPopupMenu> menu = answers();
        ASSERT_NE(nullptr, menu);
        ASSERT_EQ(3, menu->GetCount());
        server->Clear();
        const CMenuItem& item = menu->items[c.answer];
        item.callback(0, item.argument);
        ReceivedPacket sent;
        if (c.answer == Accept) {
            ASSERT_TRUE(server->WaitFor(Mrim::CmdAuthorize, sent));
            EXPECT_EQ(ToHex(Wire().Lps(c.sender)), ToHex(sent.body));
        } else if (c.answer == Decline) {
            ASSERT_TRUE(server->WaitFor(Mrim::CmdMessage, sent));
            EXPECT_EQ(ToHex(Mrim::TextMessageBody(address.c_str(), L"Authorization denied")), ToHex(sent.body));
        } else {
            Settle();
        }
        Settle();
        EXPECT_EQ(c.answer == Accept ? 1 : 0, server->Count(Mrim::CmdAuthorize));
        EXPECT_EQ(c.answer == Decline ? 1 : 0, server->Count(Mrim::CmdMessage));
        EXPECT_EQ(nullptr, answers()) << "answered once";
    }
}

// A stranger's request for authorisation refused while the list's top level is full (held at the
// anti-spam question and answered right then, or refused with the question off) reaches the user
// when there is room, before the message that lets him in; until it has, his chat offers no answer.
TEST_F(DaxMessagesTest, AStrangersRequestRefusedWhileTheListIsFullReachesTheUserBeforeHisNextMessage)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    std::vector<int> top;
    while (top.size() < MaxTopLevelContacts) top.push_back(contactList->AddContact(id, 0));
    ASSERT_NE(0, top.back());
    const Bytes request = Wire().Lps(Mrim::ToBase64(Wire().U32(2).Lps("grace").Lps("please")));
    auto offersAnswers = [&](int contactId) {
        CPopupMenu menu;
        manager->FillChatMenu(id, contactId, &menu);
        for (int i = 0; i < menu.GetCount(); ++i)
            if (Text(menu.items[i].text) == L"Authorization") return true;
        return false;
    };
    const struct {
        const char* name;
        const char* sender;
        bool asking;
    } cases[] = {
        {"held at the question, answered right while full", "grace@example.org", true},
        {"refused with the question off", "heidi@example.org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring address(c.sender, c.sender + strlen(c.sender));
        contactList->SetAntispamEnable(c.asking);
        listEvents->Clear();
        size_t shown = 0;
        StrangerThenBob(c.sender, 0x0C, request, shown += 1);
        if (c.asking) StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"4"), shown += 1);
        ASSERT_EQ(shown, listEvents->Events(CLE_INCOMING_MESSAGE).size());
        const int refused = contactList->FindOrAddContact(id, CZELString(address.c_str()));
        ASSERT_NE(0, contactList->IsTempContact(refused));
        EXPECT_FALSE(offersAnswers(refused));

        contactList->RemoveContact(top.back());
        top.pop_back();
        Settle();
        const std::vector<ContactListEvents::Event> events =
            StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"hello"), shown += 3);
        ASSERT_EQ(shown, events.size());
        const int stranger = ContactByEmail(id, address);
        ASSERT_NE(0, stranger);
        top.push_back(stranger);
        EXPECT_EQ(L"please", Text(events[shown - 3].message.text));
        EXPECT_EQ(stranger, int(events[shown - 3].id));
        EXPECT_EQ(L"hello", Text(events[shown - 2].message.text));
        EXPECT_EQ(stranger, int(events[shown - 2].id));
        EXPECT_TRUE(offersAnswers(stranger));
    }
}

// A contact's request for authorisation waits for the user's answer: the list the server sends again,
// after a lost connection or within a session, does not take the answer away from the chat's menu.
TEST_F(DaxMessagesTest, AnAuthorisationRequestOutlivesTheListSentAgain)
{
    unsigned id = OnlineWithBob();
    // The receipt of the message after the list shows the list was handled.
    const Bytes list = Packet(Mrim::CmdContactList, 0, ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1, 0, 1}}));
    const Bytes text = Packet(Mrim::CmdMessageIncoming, 0, Wire().U32(7).U32(0).Lps("bob@example.org").Lps("hi").U32(0));
    server->afterLogin = {list, text};
    struct Case {
        const char* name;
        std::function<void()> listAgain;
    };
    const std::vector<Case> cases = {
        {"the list after a lost connection",
         [&]() {
             server->Drop();
             ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
         }},
        {"the list again within the session",
         [&]() {
             server->Send(list);
             server->Send(text);
         }},
    };
    const Bytes base64 = Mrim::ToBase64(Wire().U32(2).Lps("bob").Lps("please"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(9).U32(0x0C).Lps("bob@example.org").Lps(base64).U32(0));
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return !listEvents->Events(CLE_INCOMING_MESSAGE).empty(); }));
        listEvents->Clear();
        server->Clear();
        c.listAgain();
        ReceivedPacket receipt;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt));
        CPopupMenu menu;
        manager->FillChatMenu(id, bob, &menu);
        bool answers = false;
        for (int i = 0; i < menu.GetCount(); ++i) answers |= Text(menu.items[i].text) == L"Authorization";
        EXPECT_TRUE(answers);
        listEvents->Clear();
    }
}

// A stranger whose request for authorisation the anti-spam filter keeps, and whom the user adds
// elsewhere meanwhile: the server's list, sent again after a lost connection or within the session,
// holds him, and his request reaches the user on his contact there, to be answered from its chat.
TEST_F(DaxMessagesTest, AStrangersKeptRequestReachesHisContactInTheListSentAgain)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    const Bytes request = Wire().Lps(Mrim::ToBase64(Wire().U32(2).Lps("stranger").Lps("please")));
    struct Case {
        const char* name;
        const char* sender;
        std::function<void()> listAgain;
    };
    const std::vector<Case> cases = {
        {"after a lost connection", "grace@example.org",
         [&]() {
             server->Drop();
             ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
         }},
        {"within the session", "heidi@example.org", [&]() { server->Send(server->afterLogin[0]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring address(c.sender, c.sender + strlen(c.sender));
        listEvents->Clear();
        StrangerThenBob(c.sender, 0x0C, request, 1);
        const int stranger = contactList->FindOrAddContact(id, CZELString(address.c_str()));
        ASSERT_NE(0, contactList->IsTempContact(stranger));
        ASSERT_EQ(1u, listEvents->Events(CLE_INCOMING_MESSAGE).size());

        server->afterLogin = {Packet(Mrim::CmdContactList, 0,
                                     ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1, 0, 1},
                                                                 {c.sender, L"Stranger", 0, 1, 0, 0}}))};
        c.listAgain();
        int added = 0;
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return (added = ContactByEmail(id, address)) != 0; }));
        ASSERT_TRUE(listEvents->WaitFor(CLE_INCOMING_MESSAGE, added));
        Settle();
        const std::vector<ContactListEvents::Event> shown = listEvents->Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(2u, shown.size());
        EXPECT_EQ(L"please", Text(shown[1].message.text));
        EXPECT_EQ(added, int(shown[1].id));
        EXPECT_EQ(0, contactList->IsTempContact(stranger));

        GrantFromChat(id, added, c.sender);
    }
}

// Someone the server's list holds only as removed writes as a stranger, through the anti-spam
// filter. A request for authorisation of his is the user's to answer when a later list brings him
// back as a contact only if it reached the user: held until then, it does; dropped while strangers'
// messages are not taken, never.
TEST_F(DaxMessagesTest, ARemovedContactsRequestIsOfferedAnAnswerOnlyIfItReachedTheUser)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    const Bytes request = Wire().Lps(Mrim::ToBase64(Wire().U32(2).Lps("stranger").Lps("please")));
    const struct {
        const char* name;
        const char* sender;
        bool strangersTaken;  // his request is held, not dropped: it reaches the user once he is back
    } cases[] = {
        {"dropped while strangers' messages are not taken", "eve@example.org", false},
        {"held until he is back", "gina@example.org", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring address(c.sender, c.sender + strlen(c.sender));
        const auto listWith = [&](unsigned flags) {
            return Packet(Mrim::CmdContactList, 0,
                          ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1, 0, 1}, {c.sender, L"Him", 0, 1, flags, 0}}));
        };
        listEvents->Clear();
        server->Send(listWith(Mrim::ContactRemoved));
        contactList->SetAntispamMsgsFromNIL(c.strangersTaken);
        // Bob's message after the request shows both the list and the request were handled.
        StrangerThenBob(c.sender, 0x0C, request, 1);
        contactList->SetAntispamMsgsFromNIL(true);
        if (c.strangersTaken) {
            const int stranger = contactList->FindOrAddContact(id, CZELString(address.c_str()));
            ASSERT_NE(0, contactList->IsTempContact(stranger));
            EXPECT_FALSE(OffersAnswers(id, stranger)) << "an answer to a request the user has not seen";
        }
        ASSERT_EQ(1u, listEvents->Events(CLE_INCOMING_MESSAGE).size());

        server->Send(listWith(0));
        int back = 0;
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return (back = ContactByEmail(id, address)) != 0; }));
        if (c.strangersTaken) {
            ASSERT_TRUE(listEvents->WaitFor(CLE_INCOMING_MESSAGE, back));
        }
        Settle();
        const std::vector<ContactListEvents::Event> shown = listEvents->Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(c.strangersTaken ? 2u : 1u, shown.size());
        if (c.strangersTaken) {
            EXPECT_EQ(L"please", Text(shown[1].message.text));
        }
        EXPECT_EQ(c.strangersTaken, OffersAnswers(id, back));
    }
}

// A stranger whose request for authorisation the filter keeps (held at the question, or after a
// wrong answer), whom the user finds in the directory and picks "Send message" for: he becomes one
// contact of the list, his temporary contact goes, and the request reaches the user on that contact
// at once, answerable from its chat; his next message comes there, unasked, and the user's delete
// takes that contact.
TEST_F(DaxMessagesTest, SendMessageOnAStrangersSearchRowMakesOneContactThatTakesHisKeptRequest)
{
    unsigned id = OnlineAskingStrangers();
    ASSERT_NE(0u, id);
    const Bytes request = Wire().Lps(Mrim::ToBase64(Wire().U32(2).Lps("stranger").Lps("please")));
    const struct {
        const char* name;
        const char* sender;
        bool wrongAnswer;
    } cases[] = {
        {"held at the question", "ivan@example.org", false},
        {"after a wrong answer", "judy@example.org", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring address(c.sender, c.sender + strlen(c.sender));
        listEvents->Clear();
        const int questions = server->Count(Mrim::CmdMessage);
        size_t bobs = 0;
        if (c.wrongAnswer) {
            StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"hi"), ++bobs);
            StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"5"), ++bobs);
        }
        StrangerThenBob(c.sender, 0x0C, request, ++bobs);
        Settle();
        ASSERT_EQ(bobs, listEvents->Events(CLE_INCOMING_MESSAGE).size());
        // The row a directory search shows for him stands for his temporary contact.
        const int stranger = contactList->FindOrAddContact(id, CZELString(address.c_str()));
        ASSERT_NE(0, contactList->IsTempContact(stranger));
        // Asked once, at his first message.
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return server->Count(Mrim::CmdMessage) > questions; }));

        const int listed = ListContactForSearchRow(*contactList, manager.get(), id, stranger);
        ASSERT_NE(stranger, listed);
        ASSERT_TRUE(listEvents->WaitFor(CLE_INCOMING_MESSAGE, listed)) << "the kept request never reached the user";
        Settle();
        EXPECT_EQ(0, contactList->IsTempContact(stranger));
        EXPECT_EQ(0u, contactList->GetItemAccount(stranger));
        EXPECT_EQ(listed, ContactByEmail(id, address));
        EXPECT_EQ(listed, contactList->FindOrAddContact(id, CZELString(address.c_str())));
        std::vector<ContactListEvents::Event> shown = listEvents->Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(bobs + 1, shown.size());
        EXPECT_EQ(L"please", Text(shown.back().message.text));
        EXPECT_EQ(listed, int(shown.back().id));
        GrantFromChat(id, listed, c.sender);

        StrangerThenBob(c.sender, 0x00100000, Wire().Lps16(L"hello"), bobs + 3);
        shown = listEvents->Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(bobs + 3, shown.size());
        EXPECT_EQ(L"hello", Text(shown[bobs + 1].message.text));
        EXPECT_EQ(listed, int(shown[bobs + 1].id));
        EXPECT_EQ(questions + 1, server->Count(Mrim::CmdMessage));

        // The server's list does not hold him: the user's delete takes the contact at once.
        manager->DeleteContact(id, listed);
        EXPECT_TRUE(BusTest::WaitUntil([&]() { return contactList->GetItemAccount(listed) == 0; }));
    }
}

TEST_F(DaxMessagesTest, TypingEndsAfterTenQuietSeconds)
{
    OnlineWithBob();
    auto typing = [&](intptr_t flag) {
        size_t count = 0;
        for (const ContactListEvents::Event& event : listEvents->Events(CLE_TYPING))
            count += event.id == bob && event.value == flag;
        return count;
    };
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(1).U32(0x00200400).Lps("bob@example.org").Lps(" ").U32(0));
    ASSERT_TRUE(BusTest::WaitUntil([&]() { return typing(0) == 1; }));
    Sleep(4000);
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(2).U32(0x00200400).Lps("bob@example.org").Lps(" ").U32(0));
    // The second notice tells the list nothing new; Bob's status, read after it, shows it was read.
    const size_t statuses = listEvents->Events(CLE_CONTACT_STATUS).size();
    server->SendPacket(Mrim::CmdUserStatus, 0, Wire().U32(2).Lps("").Lps16(L"").Lps16(L"").Lps("bob@example.org").U32(0).Lps(""));
    ASSERT_TRUE(BusTest::WaitUntil([&]() { return listEvents->Events(CLE_CONTACT_STATUS).size() > statuses; }));
    EXPECT_EQ(1u, typing(0));
    // The second notice kept the display: nothing ends it within ten seconds of the first.
    Sleep(7500);
    EXPECT_EQ(0u, typing(1));
    EXPECT_TRUE(BusTest::WaitUntil([&]() { return typing(1) == 1; }, 6000));
}

// A client repeats its notice while the contact types, and a peer may send a thousand in one read:
// the list hears of each change once, so a flood of notices that change nothing costs the window
// nothing. A message of a contact not typing says nothing of typing.
TEST_F(DaxMessagesTest, TypingNoticesThatChangeNothingAreNotPassedOn)
{
    OnlineWithBob();
    Settle();
    listEvents->Clear();
    Mrim::Bytes flood;
    unsigned number = 2000;
    auto add = [&](unsigned flags, const std::wstring& text) {
        const Mrim::Bytes packet = Packet(Mrim::CmdMessageIncoming, 0,
                                          Wire().U32(++number).U32(flags).Lps("bob@example.org").Lps16(text).U32(0));
        flood.insert(flood.end(), packet.begin(), packet.end());
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 500; ++i) add(0x400, L" ");
        add(0x00100000, L"typed");
    }
    add(0x00100000, L"and once more");
    ASSERT_TRUE(server->Send(flood));
    ReceivedPacket receipt;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt, 3, 30000));
    Sleep(300);
    std::vector<intptr_t> shown;
    for (const ContactListEvents::Event& event : listEvents->Events(CLE_TYPING)) shown.push_back(event.value);
    // Typing, stopped by his message, typing again, stopped again; the last message changes nothing.
    EXPECT_EQ(shown, (std::vector<intptr_t>{0, 1, 0, 1}));
}

namespace {

int ThreadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

} // namespace

// Each typing notice starts the watch that ends a silent contact's typing, and the message that follows
// stops it: told to stop, the watch ends by itself at once (the account's queue never waits out its
// tick, and no thread is left behind or killed with the watch's lock held), so typing still works
// after many rounds.
TEST_F(DaxMessagesTest, TypingWatchEndsWhenToldAndStartsAgain)
{
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    Settle();
    const int threadsBefore = ThreadsOfThisProcess();
    const int rounds = 12;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        listEvents->Clear();
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(600 + unsigned(round)).U32(0x400).Lps("bob@example.org").Lps(" ").U32(0));
        ASSERT_TRUE(listEvents->WaitFor(CLE_TYPING, bob));
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(700 + unsigned(round)).U32(0x00100000).Lps("bob@example.org").Lps16(L"done").U32(0));
        ReceivedPacket receipt;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt, round + 1));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Far below a watch tick per round, let alone a forced end's wait.
    EXPECT_LT(elapsed.count(), rounds * 500) << elapsed.count();
    Sleep(200);
    if (threadsBefore > 0) {
        EXPECT_LE(ThreadsOfThisProcess(), threadsBefore + 1);
    }
    EXPECT_EQ(AccountStatus::Online, Status(id));
}

// Anyone may send a typing notice, under any address a packet can hold: only a contact of the list
// has a typing display to keep, so a notice from anyone else is kept nowhere and starts no watch.
TEST_F(DaxMessagesTest, TypingOfSomeoneOutsideTheListIsNotTracked)
{
    unsigned id = OnlineWithBob();
    ASSERT_NE(0u, id);
    Settle();
    const int threadsBefore = ThreadsOfThisProcess();
    ASSERT_GT(threadsBefore, 0);
    const std::string senders[] = {"eve@example.org", "mallory@example.org", std::string(1 << 20, 'x') + "@example.org"};
    unsigned number = 900;
    for (const std::string& sender : senders)
        server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(++number).U32(0x400).Lps(sender).Lps(" ").U32(0));
    // Bob's message, handled after the notices, shows they were.
    server->SendPacket(Mrim::CmdMessageIncoming, 0,
                       Wire().U32(++number).U32(0x00100000).Lps("bob@example.org").Lps16(L"hi").U32(0));
    ReceivedPacket receipt;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt));
    Sleep(200);
    EXPECT_LE(ThreadsOfThisProcess(), threadsBefore);
    for (const ContactListEvents::Event& event : listEvents->Events(CLE_TYPING)) EXPECT_EQ(bob, int(event.id));

    // Bob's typing is shown as before.
    listEvents->Clear();
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(++number).U32(0x400).Lps("bob@example.org").Lps(" ").U32(0));
    ASSERT_TRUE(listEvents->WaitFor(CLE_TYPING, bob));
    EXPECT_EQ(0, listEvents->Events(CLE_TYPING)[0].value);
}
