// Jabber.dll against the scripted server, for what a real server never sends or what must be exact:
// mail notices (from the own server, from strangers, with notices off), vCard replies of each type,
// and received files with every kind of bad block, a hostile name and two files at once.
#include "Jabber/tests/FakeServerTransports.h"

#include "Jabber/tests/ExtrasTestSupport.h"

#include "Jabber/account/FileTransfers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using JabberTest::FakeXmppServer;
using JabberTest::Host;
using JabberTest::PluginLibrary;
using JabberTest::ServerScript;
using JabberTest::TcpFakeServer;

const char kClient[] = " to='alice@localhost/ZEL PDA'";

std::string B64(const std::string& bytes)
{
    return Sasl::Base64Encode(bytes);
}

class ExtrasFakeServerTest : public ::testing::Test {
protected:
    ExtrasFakeServerTest() : host(bus), server({ServerScript()}) { plugin.SetTimings(300, 0); }
    ~ExtrasFakeServerTest() override { plugin.SetTimings(15000, 60000); }

    // The account on line with the server (asking for resource unless empty); false when it did
    // not get there.
    bool Online(const std::wstring& resource = std::wstring())
    {
        if (!plugin.Loaded() || !details.Loaded()) return false;
        id = host.CreateAccount(GUID_XMPP_PROTOCOL);
        host.Configure(id, L"alice", L"alicepw", server.Port());
        if (!resource.empty()) host.SetString(id, L"Account resource", resource);
        host.SetStatus(id, AccountStatus::Online);
        TestSupport::WaitUntil([&] { return (session = server.Session(0)) && session->Online(); }, 20000);
        if (!session || !session->Online()) return false;
        // The roster's answer is merged before the test lists contacts of its own, which the merge
        // would otherwise drop as gone from the roster.
        Barrier();
        return true;
    }

    void Send(const std::string& text) { server.Send(sessionIndex, text); }

    // Offline, then on line again on the server's next session; false when it did not get there.
    bool Reconnect()
    {
        host.SetStatus(id, AccountStatus::Offline);
        host.Settle(id);
        ++sessionIndex;
        host.SetStatus(id, AccountStatus::Online);
        TestSupport::WaitUntil([&] { return (session = server.Session(sessionIndex)) && session->Online(); }, 20000);
        if (!session || !session->Online()) return false;
        Barrier();
        return true;
    }

    // The client's stanza carrying id='iqId', once it came; empty when none came in time.
    std::string AnswerTo(const std::string& iqId, DWORD milliseconds = 10000)
    {
        const std::string tag = " id='" + iqId + "'";
        std::string found;
        TestSupport::WaitUntil(
            [&] {
                std::vector<std::string> sent = session->SentWith(tag);
                if (sent.empty()) return false;
                found = sent.back();
                return true;
            },
            milliseconds);
        return found;
    }

    // Everything sent before it has been handled once the client answers a ping sent after it.
    void Barrier()
    {
        const std::string mark = "mark" + std::to_string(++marks);
        Send("<iq type='get' from='localhost' id='" + mark + "'><ping xmlns='urn:xmpp:ping'/></iq>");
        EXPECT_FALSE(AnswerTo(mark).empty());
        host.Settle(id);
    }

    std::vector<JabberTest::Event> Events(int code) { return host.EventsOf(id, code); }

    std::wstring History() { return Wide(host.HistoryFolder()); }

    PluginLibrary plugin;
    JabberTest::DetailsHook details;
    Services::CServicesManager bus;
    Host host;
    TcpFakeServer server;
    std::shared_ptr<FakeXmppServer> session;
    size_t sessionIndex = 0;
    unsigned id = 0;
    int marks = 0;
};

std::string MailPresence(const std::string& fromAttribute, const std::string& subject)
{
    return "<presence" + fromAttribute + "><x xmlns='zel:mail:notify'><message><senders>"
           "<sender address='bob@mail.example'/></senders><subject>" + subject + "</subject></message></x></presence>";
}

TEST_F(ExtrasFakeServerTest, MailNoticesOnlyFromTheOwnServerAndOnlyWhenWanted)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    Send(MailPresence(" from='localhost'", "one"));
    Send(MailPresence(" from='bob@localhost/pc'", "stranger"));
    Send(MailPresence(" from='localhost.evil.example'", "look-alike"));
    Send(MailPresence(" from='LOCALHOST/resource'", "two"));
    Send(MailPresence("", "three"));
    Barrier();
    std::vector<JabberTest::Event> notices = Events(PMEV_SHOW_TITLED_TEXT);
    ASSERT_EQ(notices.size(), 3u);
    const char* subjects[] = {"one", "two", "three"};
    for (size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].p2Kind, "pair");
        EXPECT_EQ(notices[i].text, L"Acc.: alice\r\nE-mail received\r\nFrom: bob@mail.example\r\nSubject: " +
                                       std::wstring(subjects[i], subjects[i] + strlen(subjects[i])));
        EXPECT_NE(notices[i].link.find(L"/reg/test?user=alice%40localhost&hash="), std::wstring::npos);
    }

    host.SetByte(id, L"EmailNotify", 0);
    Send(MailPresence(" from='localhost'", "off"));
    Barrier();
    EXPECT_EQ(Events(PMEV_SHOW_TITLED_TEXT).size(), 3u);
    host.SetByte(id, L"EmailNotify", 1);
    Send(MailPresence(" from='localhost'", "on again"));
    Barrier();
    EXPECT_EQ(Events(PMEV_SHOW_TITLED_TEXT).size(), 4u);
}

// The own vCard's reply: an error leaves the stored details alone; a result replaces them all and
// tells the program. A contact's reply fills that contact's properties.
TEST_F(ExtrasFakeServerTest, VCardRepliesFillOnlyWhenTheyAreResults)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    host.SetString(id, L"Jabber: nick name", L"kept");
    host.SetString(id, L"Jabber: work role", L"kept role");
    const int bob = JabberTest::AddListedContact(host, id, L"bob@localhost");
    ASSERT_NE(bob, 0);

    ASSERT_TRUE(details.Request(id, L"alice@localhost"));
    std::string asked;
    TestSupport::WaitUntil([&] { return !(asked = JabberTest::IdOfLast(session->Sent(), "vcard-temp")).empty(); }, 10000);
    ASSERT_FALSE(asked.empty());
    const std::string request = session->SentWith("id='" + asked + "'").at(0);
    EXPECT_NE(request.find("type='get' to='alice@localhost'"), std::string::npos) << request;
    EXPECT_NE(request.find("<vCard xmlns='vcard-temp' prodid='"), std::string::npos) << request;
    EXPECT_NE(request.find("version='2.0'/>"), std::string::npos) << request;
    Send("<iq type='error' from='alice@localhost' id='" + asked + "'><vCard xmlns='vcard-temp'/>"
         "<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    Barrier();
    CZELString value;
    IProtocolsManager& manager = *host.manager;
    ASSERT_TRUE(manager.GetAccountString(id, CZELString(L"Jabber: nick name"), value, 0));
    EXPECT_EQ(Wide(value), L"kept");
    EXPECT_TRUE(Events(PMEV_DETAILS_RECEIVED).empty());

    // The same answer from a stranger is nobody's: the request stays open for the real one.
    ASSERT_TRUE(details.Request(id, L"alice@localhost"));
    std::string again;
    TestSupport::WaitUntil([&] { return (again = JabberTest::IdOfLast(session->Sent(), "vcard-temp")) != asked; }, 10000);
    ASSERT_NE(again, asked);
    Send("<iq type='result' from='mallory@localhost' id='" + again + "'><vCard xmlns='vcard-temp'><NICKNAME>evil</NICKNAME></vCard></iq>");
    Send("<iq type='result' from='alice@localhost' id='" + again + "'><vCard xmlns='vcard-temp'>"
         "<NICKNAME>Al &amp; Ice</NICKNAME><BDAY>1980-01-05</BDAY></vCard></iq>");
    Barrier();
    ASSERT_TRUE(manager.GetAccountString(id, CZELString(L"Jabber: nick name"), value, 0));
    EXPECT_EQ(Wide(value), L"Al & Ice");
    ASSERT_TRUE(manager.GetAccountString(id, CZELString(L"Jabber: work role"), value, 0));
    EXPECT_EQ(Wide(value), L"");
    short year = 0;
    ASSERT_TRUE(manager.GetAccountShort(id, CZELString(L"Jabber: birth year"), &year));
    EXPECT_EQ(year, 1980);
    EXPECT_EQ(Events(PMEV_DETAILS_RECEIVED).size(), 1u);

    ASSERT_TRUE(details.Request(id, L"bob@localhost"));
    std::string bobAsked;
    TestSupport::WaitUntil([&] { return !(bobAsked = JabberTest::IdOfLast(session->Sent(), "to='bob@localhost'")).empty(); },
                           10000);
    ASSERT_FALSE(bobAsked.empty());
    Send("<iq type='result' from='bob@localhost' id='" + bobAsked + "'><vCard xmlns='vcard-temp'>"
         "<FN>Bob B</FN><TEL><CELL/><NUMBER>+1 555</NUMBER></TEL></vCard></iq>");
    Barrier();
    ASSERT_TRUE(host.contactList->GetPropertyString(bob, CZELString(L"Jabber: display name"), value));
    EXPECT_EQ(Wide(value), L"Bob B");
    ASSERT_TRUE(host.contactList->GetPropertyString(bob, CZELString(L"Jabber: cell phone"), value));
    EXPECT_EQ(Wide(value), L"+1 555");
    std::vector<JabberTest::Event> changed = Events(PMEV_DETAILS_NOTIFY);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].v2, bob);

    // The server answers for the own account without a "from".
    ASSERT_TRUE(details.Request(id, L"alice@localhost"));
    std::string third;
    TestSupport::WaitUntil([&] { return (third = JabberTest::IdOfLast(session->Sent(), "to='alice@localhost'")) != again; },
                           10000);
    ASSERT_NE(third, again);
    Send("<iq type='result' id='" + third + "'><vCard xmlns='vcard-temp'><NICKNAME>no from</NICKNAME></vCard></iq>");
    Barrier();
    ASSERT_TRUE(manager.GetAccountString(id, CZELString(L"Jabber: nick name"), value, 0));
    EXPECT_EQ(Wide(value), L"no from");
    EXPECT_EQ(Events(PMEV_DETAILS_RECEIVED).size(), 2u);
}

// The own JID in the own contact list: its vCard fills both the own values and the contact, and
// both are told.
TEST_F(ExtrasFakeServerTest, OwnVCardOfAListedOwnJidFillsBoth)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    const int self = JabberTest::AddListedContact(host, id, L"Alice@LocalHost");
    ASSERT_NE(self, 0);
    ASSERT_TRUE(details.Request(id, L"alice@localhost"));
    std::string asked;
    TestSupport::WaitUntil([&] { return !(asked = JabberTest::IdOfLast(session->Sent(), "vcard-temp")).empty(); }, 10000);
    ASSERT_FALSE(asked.empty());
    Send("<iq type='result' from='alice@localhost/ZEL PDA' id='" + asked + "'><vCard xmlns='vcard-temp'><FN>Me</FN></vCard></iq>");
    Barrier();
    CZELString value;
    ASSERT_TRUE(host.manager->GetAccountString(id, CZELString(L"Jabber: display name"), value, 0));
    EXPECT_EQ(Wide(value), L"Me");
    ASSERT_TRUE(host.contactList->GetPropertyString(self, CZELString(L"Jabber: display name"), value));
    EXPECT_EQ(Wide(value), L"Me");
    EXPECT_EQ(Events(PMEV_DETAILS_RECEIVED).size(), 1u);
    ASSERT_EQ(Events(PMEV_DETAILS_NOTIFY).size(), 1u);
    EXPECT_EQ(Events(PMEV_DETAILS_NOTIFY)[0].v2, self);
}

// The server binds the account to a long resource: its own vCard, answered from that whole
// address, is the account's own.
TEST_F(ExtrasFakeServerTest, OwnVCardFromALongBoundResourceIsTaken)
{
    const std::wstring resource(400, L'r');
    ASSERT_TRUE(Online(resource)) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_TRUE(details.Request(id, L"alice@localhost"));
    std::string asked;
    TestSupport::WaitUntil([&] { return !(asked = JabberTest::IdOfLast(session->Sent(), "vcard-temp")).empty(); }, 10000);
    ASSERT_FALSE(asked.empty());
    Send("<iq type='result' from='alice@localhost/" + std::string(400, 'r') + "' id='" + asked +
         "'><vCard xmlns='vcard-temp'><FN>Me</FN></vCard></iq>");
    Barrier();
    CZELString value;
    ASSERT_TRUE(host.manager->GetAccountString(id, CZELString(L"Jabber: display name"), value, 0));
    EXPECT_EQ(Wide(value), L"Me");
}

std::string OfferStanza(const std::string& from, const std::string& sid, const std::string& name, size_t size,
                        const std::string& methods = "<option><value>http://jabber.org/protocol/ibb</value></option>",
                        const std::string& profile = "http://jabber.org/protocol/si/profile/file-transfer")
{
    return "<iq type='set' from='" + from + "'" + kClient + " id='offer-" + sid + "'><si xmlns='http://jabber.org/protocol/si' id='" +
           sid + "' profile='" + profile + "'><file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='" +
           name + "' size='" + std::to_string(size) + "'/><feature xmlns='http://jabber.org/protocol/feature-neg'>"
           "<x xmlns='jabber:x:data' type='form'><field var='stream-method' type='list-single'>" + methods +
           "</field></x></feature></si></iq>";
}

std::string IbbIq(const std::string& from, const std::string& iqId, const std::string& body)
{
    return "<iq type='set' from='" + from + "'" + kClient + " id='" + iqId + "'>" + body + "</iq>";
}

std::string Data(const std::string& sid, int seq, const std::string& base64)
{
    return "<data xmlns='http://jabber.org/protocol/ibb' sid='" + sid + "' seq='" + std::to_string(seq) + "'>" + base64 + "</data>";
}

std::vector<std::wstring> FolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L"..")) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool IsResult(const std::string& stanza)
{
    return stanza.find("type='result'") != std::string::npos;
}

bool IsItemNotFound(const std::string& stanza)
{
    return stanza.find("type='error'") != std::string::npos && stanza.find("<item-not-found") != std::string::npos;
}

// One file with every kind of block a sender may get wrong; only the good ones land, in order, in
// a file named by the bare offered name inside the history folder.
TEST_F(ExtrasFakeServerTest, HostileBlocksAndNameChangeOnlyWhatTheyMay)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    const std::string bob = "bob@localhost/pc";
    const std::string content = JabberTest::Pattern(3000, 1);
    const std::string part[3] = {content.substr(0, 1000), content.substr(1000, 1000), content.substr(2000)};

    Send(OfferStanza(bob, "s1", "..\\..\\evil.txt", content.size()));
    const std::string accepted = AnswerTo("offer-s1");
    ASSERT_TRUE(IsResult(accepted)) << accepted;
    EXPECT_NE(accepted.find("<value>http://jabber.org/protocol/ibb</value>"), std::string::npos) << accepted;

    // A block before the stream is opened finds no stream, in a message as in an iq.
    Send("<message from='" + bob + "'" + kClient + ">" + Data("s1", 0, B64(std::string(1000, 'V'))) + "</message>");
    struct Step {
        const char* what;
        std::string stanza;
        bool taken;
    } steps[] = {
        {"block 0 before open", IbbIq(bob, "d0o", Data("s1", 0, B64(std::string(1000, 'W')))), false},
        {"open", IbbIq(bob, "i1", "<open xmlns='http://jabber.org/protocol/ibb' sid='s1' block-size='4096'/>"), true},
        {"second open", IbbIq(bob, "i2", "<open xmlns='http://jabber.org/protocol/ibb' sid='s1' block-size='4096'/>"), false},
        {"block 0", IbbIq(bob, "d0", Data("s1", 0, B64(part[0]))), true},
        {"block 0 again", IbbIq(bob, "d0b", Data("s1", 0, B64(part[0]))), false},
        {"block 2 first", IbbIq(bob, "d2a", Data("s1", 2, B64(part[2]))), false},
        {"bad Base64", IbbIq(bob, "d1a", Data("s1", 1, "!!" + B64(part[1]))), false},
        {"from another JID", IbbIq("mallory@localhost/pc", "d1b", Data("s1", 1, B64(std::string(1000, 'X')))), false},
        {"from another resource", IbbIq("bob@localhost/other", "d1c", Data("s1", 1, B64(std::string(1000, 'Y')))), false},
        {"unknown stream", IbbIq(bob, "d1d", Data("s9", 1, B64(part[1]))), false},
        {"block 1 resent", IbbIq(bob, "d1", Data("s1", 1, B64(part[1]))), true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Send(s.stanza);
        const std::string answer = AnswerTo(JabberTest::IdOfLast({s.stanza}, ""));
        EXPECT_TRUE(s.taken ? IsResult(answer) : IsItemNotFound(answer)) << answer;
    }
    // Block 2 in a message, once from a stranger first; messages get no answer either way.
    Send("<message from='mallory@localhost/pc'" + std::string(kClient) + ">" + Data("s1", 2, B64(std::string(1000, 'Z'))) + "</message>");
    Send("<message from='" + bob + "'" + kClient + ">" + Data("s1", 2, B64(part[2])) + "</message>");
    Send(IbbIq(bob, "c1", "<close xmlns='http://jabber.org/protocol/ibb' sid='s1'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("c1")));
    // Closed: later blocks find no stream.
    Send(IbbIq(bob, "d3", Data("s1", 3, B64("late"))));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("d3")));
    Barrier();

    const std::wstring file = History() + L"evil.txt";
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(file) == content; }, 10000));
    EXPECT_EQ(JabberTest::ReadAll(file).size(), content.size());
    // Nothing was written beside the history folder.
    EXPECT_FALSE(TestSupport::FileExists(host.folder.path + L"evil.txt"));
    EXPECT_EQ(FolderNames(History()), std::vector<std::wstring>{L"evil.txt"});
}

// Two files at once from the same contact under the same name, their blocks interleaved, stay apart.
TEST_F(ExtrasFakeServerTest, TwoTransfersAtOnceStayApart)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    const std::string bob = "bob@localhost/pc";
    const std::string a = JabberTest::Pattern(5000, 2), b = JabberTest::Pattern(4000, 3);
    // The same name for both: each still gets a file of its own.
    Send(OfferStanza(bob, "sa", "same.bin", a.size()));
    Send(OfferStanza(bob, "sb", "same.bin", b.size()));
    ASSERT_TRUE(IsResult(AnswerTo("offer-sa")));
    ASSERT_TRUE(IsResult(AnswerTo("offer-sb")));
    Send(IbbIq(bob, "oa", "<open xmlns='http://jabber.org/protocol/ibb' sid='sa' block-size='1000'/>"));
    Send(IbbIq(bob, "ob", "<open xmlns='http://jabber.org/protocol/ibb' sid='sb' block-size='1000'/>"));
    for (int seq = 0; seq < 5; ++seq) {
        Send(IbbIq(bob, "a" + std::to_string(seq), Data("sa", seq, B64(a.substr(size_t(seq) * 1000, 1000)))));
        if (seq < 4) Send(IbbIq(bob, "b" + std::to_string(seq), Data("sb", seq, B64(b.substr(size_t(seq) * 1000, 1000)))));
    }
    Send(IbbIq(bob, "ca", "<close xmlns='http://jabber.org/protocol/ibb' sid='sa'/>"));
    Send(IbbIq(bob, "cb", "<close xmlns='http://jabber.org/protocol/ibb' sid='sb'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("ca")));
    EXPECT_TRUE(IsResult(AnswerTo("cb")));
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(History() + L"same.bin") == a; }, 10000));
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(History() + L"same (2).bin") == b; }, 10000));
}

// A stream that brings more than the size offered: the block past it is refused, nothing more of it
// is taken, and no file is kept. An offer the program refuses is declined at once.
TEST_F(ExtrasFakeServerTest, BytesPastTheSizeOfferedEndTheTransfer)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    const std::string bob = "bob@localhost/pc";
    Send(OfferStanza(bob, "sl", "long.bin", 4));
    ASSERT_TRUE(IsResult(AnswerTo("offer-sl")));
    Send(IbbIq(bob, "ol", "<open xmlns='http://jabber.org/protocol/ibb' sid='sl' block-size='4'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("ol")));
    Send(IbbIq(bob, "l0", Data("sl", 0, B64("abc"))));
    EXPECT_TRUE(IsResult(AnswerTo("l0")));
    Send(IbbIq(bob, "l1", Data("sl", 1, B64("de"))));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("l1")));
    Send(IbbIq(bob, "l2", Data("sl", 2, B64("f"))));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("l2")));
    Send(IbbIq(bob, "cl", "<close xmlns='http://jabber.org/protocol/ibb' sid='sl'/>"));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("cl")));
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return FolderNames(History()).empty(); }, 10000));

    // A name the program cannot use (every numbered form taken): declined, not left waiting.
    const std::wstring history = History();
    ASSERT_TRUE(TestSupport::WriteWholeFile(history + L"full.txt", std::string("mine")));
    for (int n = 2; n <= 999; ++n)
        ASSERT_TRUE(TestSupport::WriteWholeFile(history + L"full (" + std::to_wstring(n) + L").txt", std::string("mine")));
    Send(OfferStanza(bob, "sf", "full.txt", 3));
    const std::string declined = AnswerTo("offer-sf");
    EXPECT_NE(declined.find("type='error'"), std::string::npos) << declined;
    EXPECT_NE(declined.find("<forbidden"), std::string::npos) << declined;
}

// Offers never followed by their streams end with the connection: after going offline and back,
// the table that held them takes new offers again.
TEST_F(ExtrasFakeServerTest, StaleOffersEndWithTheConnection)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    // Four contacts, each with as many offers as one may hold, fill the table.
    const wchar_t* senders[] = {L"bob@localhost", L"carol@localhost", L"dave@localhost", L"erin@localhost"};
    for (const wchar_t* sender : senders) ASSERT_NE(JabberTest::AddListedContact(host, id, sender), 0);
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"frank@localhost"), 0);
    const std::string bob = "bob@localhost/pc";
    for (int i = 0; i < FileTransferTable::MaxRunning; ++i) {
        const std::wstring sender = senders[i / FileTransferTable::MaxPerSender];
        const std::string sid = "stale" + std::to_string(i);
        Send(OfferStanza(std::string(sender.begin(), sender.end()) + "/pc", sid, "stale.bin", 10));
        ASSERT_TRUE(IsResult(AnswerTo("offer-" + sid))) << i;
    }
    // Full: one more is not taken.
    Send(OfferStanza("frank@localhost/pc", "over", "over.bin", 10));
    Barrier();
    EXPECT_TRUE(session->SentWith("id='offer-over'").empty());

    ASSERT_TRUE(Reconnect());
    // The new session's roster merge drops the contact the test listed itself: listed again.
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    Send(OfferStanza(bob, "fresh", "fresh.bin", 5));
    ASSERT_TRUE(IsResult(AnswerTo("offer-fresh")));
    Send(IbbIq(bob, "of", "<open xmlns='http://jabber.org/protocol/ibb' sid='fresh' block-size='5'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("of")));
    Send(IbbIq(bob, "f0", Data("fresh", 0, B64("hello"))));
    EXPECT_TRUE(IsResult(AnswerTo("f0")));
    Send(IbbIq(bob, "cf", "<close xmlns='http://jabber.org/protocol/ibb' sid='fresh'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("cf")));
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(History() + L"fresh.bin") == "hello"; }, 10000));
}

// A contact who offers files and never sends them holds a few of the transfers that may run at once,
// from any of his resources: his offers past them get no answer, as when the table is full, and
// another contact's file still comes. Once one of his has ended he may offer again.
TEST_F(ExtrasFakeServerTest, OneContactsOffersLeaveRoomForOthers)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"carol@localhost"), 0);
    const std::string resources[] = {"bob@localhost/pc", "bob@localhost/phone", "BOB@localhost/pc"};
    // As many offers as the table holds, all his.
    for (int i = 0; i < FileTransferTable::MaxRunning; ++i)
        Send(OfferStanza(resources[i % 3], "held" + std::to_string(i), "held.bin", 10));
    for (int i = 0; i < FileTransferTable::MaxPerSender; ++i)
        ASSERT_TRUE(IsResult(AnswerTo("offer-held" + std::to_string(i)))) << i;
    Barrier();
    for (int i = FileTransferTable::MaxPerSender; i < FileTransferTable::MaxRunning; ++i)
        EXPECT_TRUE(session->SentWith("id='offer-held" + std::to_string(i) + "'").empty()) << i;
    Send(OfferStanza("carol@localhost/pc", "sc", "carol.txt", 5));
    ASSERT_TRUE(IsResult(AnswerTo("offer-sc")));
    Send(IbbIq("carol@localhost/pc", "oc", "<open xmlns='http://jabber.org/protocol/ibb' sid='sc' block-size='5'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("oc")));
    Send(IbbIq("carol@localhost/pc", "c0", Data("sc", 0, B64("carol"))));
    EXPECT_TRUE(IsResult(AnswerTo("c0")));
    Send(IbbIq("carol@localhost/pc", "cc", "<close xmlns='http://jabber.org/protocol/ibb' sid='sc'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("cc")));
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(History() + L"carol.txt") == "carol"; }, 10000));

    // One of his ends: room for one more of his, not two.
    Send(IbbIq(resources[0], "end", "<close xmlns='http://jabber.org/protocol/ibb' sid='held0'/>"));
    Barrier();
    Send(OfferStanza(resources[1], "again", "again.bin", 10));
    EXPECT_TRUE(IsResult(AnswerTo("offer-again")));
    Send(OfferStanza(resources[2], "again2", "again.bin", 10));
    Barrier();
    EXPECT_TRUE(session->SentWith("id='offer-again2'").empty());
}

// A sender's streams end with the resource that offered them: once it has signed off, no block of
// theirs can come, so an offer it never opened or a file it left half sent is not left in the history
// folder until the account itself goes off line. His other resource's file still comes.
TEST_F(ExtrasFakeServerTest, AnOfferEndsWhenTheResourceThatMadeItSignsOff)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    const std::string pc = "bob@localhost/pc", phone = "bob@localhost/phone";
    Send("<presence from='" + pc + "'" + kClient + "/>");
    Send("<presence from='" + phone + "'" + kClient + "/>");
    Send(OfferStanza(pc, "never", "never.txt", 5));
    ASSERT_TRUE(IsResult(AnswerTo("offer-never")));
    Send(OfferStanza("BOB@localhost/pc", "half", "half.txt", 10));
    ASSERT_TRUE(IsResult(AnswerTo("offer-half")));
    Send(IbbIq(pc, "oh", "<open xmlns='http://jabber.org/protocol/ibb' sid='half' block-size='5'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("oh")));
    Send(IbbIq(pc, "h0", Data("half", 0, B64("first"))));
    EXPECT_TRUE(IsResult(AnswerTo("h0")));
    Send(OfferStanza(phone, "other", "other.txt", 5));
    ASSERT_TRUE(IsResult(AnswerTo("offer-other")));
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return FolderNames(History()).size() == 3; }, 10000))
        << ::testing::PrintToString(FolderNames(History()));

    Send("<presence from='" + pc + "'" + kClient + " type='unavailable'/>");
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return FolderNames(History()) == std::vector<std::wstring>{L"other.txt"}; }, 10000))
        << ::testing::PrintToString(FolderNames(History()));
    // Come back, the resource's old streams are gone.
    Send("<presence from='" + pc + "'" + kClient + "/>");
    Send(IbbIq(pc, "h1", Data("half", 1, B64("again"))));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("h1")));

    Send(IbbIq(phone, "oo", "<open xmlns='http://jabber.org/protocol/ibb' sid='other' block-size='5'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("oo")));
    Send(IbbIq(phone, "o0", Data("other", 0, B64("other"))));
    EXPECT_TRUE(IsResult(AnswerTo("o0")));
    Send(IbbIq(phone, "oc", "<close xmlns='http://jabber.org/protocol/ibb' sid='other'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("oc")));
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(History() + L"other.txt") == "other"; }, 10000));
    EXPECT_EQ(FolderNames(History()), std::vector<std::wstring>{L"other.txt"});
}

// A sender that falls silent (it gave up, or never opened the stream it offered) does not keep its
// file half made, nor its place, until the account goes off line: after a while without a word its
// transfer ends. One whose blocks keep coming is not disturbed.
TEST_F(ExtrasFakeServerTest, ATransferWhoseSenderFallsSilentEnds)
{
    struct IdleRestored {
        PluginLibrary& plugin;
        ~IdleRestored() { plugin.SetTransferIdle(300000, 5000); }
    } restored{plugin};
    ASSERT_TRUE(plugin.SetTransferIdle(2000, 100));
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    const std::string bob = "bob@localhost/pc";
    Send(OfferStanza(bob, "never", "never.txt", 5));
    ASSERT_TRUE(IsResult(AnswerTo("offer-never")));
    Send(OfferStanza(bob, "silent", "silent.txt", 8));
    ASSERT_TRUE(IsResult(AnswerTo("offer-silent")));
    Send(IbbIq(bob, "os", "<open xmlns='http://jabber.org/protocol/ibb' sid='silent' block-size='4'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("os")));
    Send(IbbIq(bob, "s0", Data("silent", 0, B64("half"))));
    EXPECT_TRUE(IsResult(AnswerTo("s0")));
    const std::string slow = "0123456789abcdef";
    Send(OfferStanza(bob, "slow", "slow.txt", slow.size()));
    ASSERT_TRUE(IsResult(AnswerTo("offer-slow")));
    Send(IbbIq(bob, "oo", "<open xmlns='http://jabber.org/protocol/ibb' sid='slow' block-size='1'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("oo")));
    // One byte about every eighth of the limit, for twice the limit: the slow file is never idle long.
    for (size_t i = 0; i < slow.size(); ++i) {
        const std::string block = "b" + std::to_string(i);
        Send(IbbIq(bob, block, Data("slow", int(i), B64(slow.substr(i, 1)))));
        EXPECT_TRUE(IsResult(AnswerTo(block))) << i;
        Sleep(250);
    }
    EXPECT_EQ(FolderNames(History()), std::vector<std::wstring>{L"slow.txt"});
    Send(IbbIq(bob, "s1", Data("silent", 1, B64("late"))));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("s1")));
    Send(IbbIq(bob, "cs", "<close xmlns='http://jabber.org/protocol/ibb' sid='slow'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("cs")));
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(History() + L"slow.txt") == slow; }, 10000));
    EXPECT_EQ(FolderNames(History()), std::vector<std::wstring>{L"slow.txt"});
}

// A sender that closes a stream it never opened ends the transfer without an answer; a refused
// block leaves nothing behind for the program.
TEST_F(ExtrasFakeServerTest, CloseBeforeOpenEndsTheTransferUnanswered)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    const std::string bob = "bob@localhost/pc";
    Send(OfferStanza(bob, "sc", "closed.bin", 10));
    ASSERT_TRUE(IsResult(AnswerTo("offer-sc")));
    Send(IbbIq(bob, "c0", "<close xmlns='http://jabber.org/protocol/ibb' sid='sc'/>"));
    Barrier();
    EXPECT_TRUE(session->SentWith("id='c0'").empty());
    Send(IbbIq(bob, "d0", Data("sc", 0, B64("0123456789"))));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("d0")));
    Send(IbbIq(bob, "o0", "<open xmlns='http://jabber.org/protocol/ibb' sid='sc' block-size='10'/>"));
    EXPECT_TRUE(IsItemNotFound(AnswerTo("o0")));
    Barrier();
    EXPECT_TRUE(FolderNames(History()).empty());
}

// Offers the account does not take: a stranger's and one from a resource longer than XMPP allows
// get no answer at all; one without in-band streams, one of another profile and a malformed one get
// their errors.
TEST_F(ExtrasFakeServerTest, OffersThatAreNotTaken)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    Send(OfferStanza("carol@localhost/pc", "st", "x.txt", 10));
    Send(OfferStanza("bob@localhost/" + std::string(1024, 'r'), "sr", "x.txt", 10));
    Send(OfferStanza("bob@localhost/pc", "s5", "x.txt", 10,
                     "<option><value>http://jabber.org/protocol/bytestreams</value></option>"));
    Send(OfferStanza("bob@localhost/pc", "sp", "x.txt", 10, "<option><value>http://jabber.org/protocol/ibb</value></option>",
                     "http://example.org/other-profile"));
    Send("<iq type='set' from='bob@localhost/pc'" + std::string(kClient) + " id='offer-bad'><si xmlns='http://jabber.org/protocol/si' id='sbad' "
         "profile='http://jabber.org/protocol/si/profile/file-transfer'><file xmlns='http://jabber.org/protocol/si/profile/file-transfer' "
         "name='x'/></si></iq>");
    Barrier();
    EXPECT_TRUE(session->SentWith("id='offer-st'").empty());
    EXPECT_TRUE(session->SentWith("id='offer-sr'").empty());
    EXPECT_TRUE(FolderNames(History()).empty());
    const std::string noStreams = AnswerTo("offer-s5");
    EXPECT_NE(noStreams.find("<no-valid-streams xmlns='http://jabber.org/protocol/si'/>"), std::string::npos) << noStreams;
    const std::string otherProfile = AnswerTo("offer-sp");
    EXPECT_NE(otherProfile.find("<bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><bad-profile/>"), std::string::npos)
        << otherProfile;
    const std::string malformed = AnswerTo("offer-bad");
    EXPECT_NE(malformed.find("<bad-profile xmlns='http://jabber.org/protocol/si'/>"), std::string::npos) << malformed;
}

// Every transfer request a contact sends gets one answer, even one the account cannot take: its
// sender's client would otherwise wait for it until its own time-out. None of them disturbs the
// transfer that is running.
TEST_F(ExtrasFakeServerTest, TransferRequestsTheAccountCannotTakeAreAnsweredOnce)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    ASSERT_NE(JabberTest::AddListedContact(host, id, L"bob@localhost"), 0);
    const std::string bob = "bob@localhost/pc";
    Send(OfferStanza(bob, "s1", "kept.txt", 5));
    ASSERT_TRUE(IsResult(AnswerTo("offer-s1")));

    std::string capitalOffer = OfferStanza(bob, "s2", "capital.txt", 3);
    capitalOffer.replace(capitalOffer.find("type='set'"), 10, "type='SET'");
    const struct {
        const char* name;
        std::string stanza;
        const char* answer;  // what the one answer holds
    } cases[] = {
        {"streamhosts for the running transfer",
         IbbIq(bob, "h1", "<query xmlns='http://jabber.org/protocol/bytestreams' sid='s1'><streamhost "
                          "jid='bob@localhost/pc' host='127.0.0.1' port='7777'/></query>"),
         "<not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"},
        {"streamhosts for no transfer",
         IbbIq(bob, "h2", "<query xmlns='http://jabber.org/protocol/bytestreams' sid='none'/>"),
         "<not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"},
        {"an in-band element of no known kind", IbbIq(bob, "u1", "<flush xmlns='http://jabber.org/protocol/ibb' sid='s1'/>"),
         "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"},
        {"an open naming no stream", IbbIq(bob, "o1", "<open xmlns='http://jabber.org/protocol/ibb' block-size='4096'/>"),
         "<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"},
        {"a close naming no stream", IbbIq(bob, "c1", "<close xmlns='http://jabber.org/protocol/ibb'/>"),
         "<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"},
        {"an offer whose type is in capitals", capitalOffer, "type='result'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Send(c.stanza);
        const std::string iqId = JabberTest::IdOfLast({c.stanza}, "");
        const std::string answer = AnswerTo(iqId, 3000);
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
        Barrier();
        EXPECT_EQ(session->SentWith(" id='" + iqId + "'").size(), 1u);
    }

    // The running transfer went on as if none of them had come.
    Send(IbbIq(bob, "open", "<open xmlns='http://jabber.org/protocol/ibb' sid='s1' block-size='4096'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("open")));
    Send(IbbIq(bob, "d0", Data("s1", 0, B64("hello"))));
    EXPECT_TRUE(IsResult(AnswerTo("d0")));
    Send(IbbIq(bob, "close", "<close xmlns='http://jabber.org/protocol/ibb' sid='s1'/>"));
    EXPECT_TRUE(IsResult(AnswerTo("close")));
    Barrier();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return JabberTest::ReadAll(History() + L"kept.txt") == "hello"; }, 10000));
}

// A stranger whose messages wait for his answer to the anti-spam question is no contact yet: his
// file offer gets no answer and writes nothing, where one let through as a contact is taken.
TEST_F(ExtrasFakeServerTest, AStrangerHeldAtTheQuestionSendsNoFile)
{
    ASSERT_TRUE(Online()) << ::testing::PrintToString(host.Statuses(id));
    host.contactList->SetAntispamMsgsFromNIL(true);
    const struct {
        const char* name;
        const char* sender;
        bool askFirst;
        bool taken;
    } cases[] = {
        {"held at the question", "mallory@localhost", true, false},
        {"let through unasked", "trent@localhost", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.contactList->SetAntispamEnable(c.askFirst);
        const std::string sender = std::string(c.sender) + "/pc";
        Send("<message from='" + sender + "'" + kClient + "><body>hello</body></message>");
        Barrier();
        const std::string sid = std::string("s-") + c.sender;
        Send(OfferStanza(sender, sid, std::string(c.sender) + ".txt", 10));
        Barrier();
        const std::string answer = c.taken ? AnswerTo("offer-" + sid) : std::string();
        EXPECT_EQ(session->SentWith("id='offer-" + sid + "'").size(), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_EQ(answer.substr(0, 18), "<iq type='result' ") << answer;
        }
        const std::string file = std::string(c.sender) + ".txt";
        const std::vector<std::wstring> names = FolderNames(History());
        EXPECT_EQ(std::count(names.begin(), names.end(), std::wstring(file.begin(), file.end())), c.taken ? 1 : 0);
    }
}

}  // namespace
