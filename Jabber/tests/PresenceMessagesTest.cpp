// Presence and messages through the program's services with a scripted server: the statuses a
// contact's presence gives, the presence the account sends for each status, its status menu, what
// an incoming message is delivered as and which notices answer it, outgoing messages and their
// acknowledgements, and strangers under the anti-spam settings.
// First: it brings in Winsock's header, which must come before windows.h.
#include "Jabber/tests/RosterSession.h"

#include "Jabber/tests/MenuRows.h"

#include "Jabber/account/ContactStore.h"
#include "Jabber/account/JabberAccount.h"
#include "Jabber/account/PresenceMapping.h"
#include "Jabber/xml/XmlText.h"
#include "Zel/core/contactlist/SearchRowContact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using JabberTest::ContactListEvents;
using JabberTest::Narrow;
using JabberTest::PluginLibrary;
using JabberTest::RosterSession;

const char kBob[] = "<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>";

class PresenceMessagesTest : public ::testing::Test {
protected:
    PresenceMessagesTest() { plugin.SetTimings(300, 0); }
    ~PresenceMessagesTest() override { plugin.SetTimings(15000, 60000); }

    // Signed in as Bob, taking messages from people not in the list; asked the question "2+2?"
    // (answer "4") first when askFirst is set.
    void SignInTakingStrangers(RosterSession& session, bool askFirst)
    {
        ASSERT_TRUE(plugin.Loaded());
        session.Create();
        ASSERT_TRUE(session.SignIn(kBob));
        session.host.contactList->SetAntispamMsgsFromNIL(true);
        session.host.contactList->SetAntispamEnable(askFirst);
        session.host.contactList->SetAntispamQuestion(CZELString(L"2+2?"));
        session.host.contactList->SetAntispamAnswer(CZELString(L"4"));
    }

    // The user's "got it" to contact: the one stanza it went out as, empty when not one.
    static std::string AnswerGotIt(RosterSession& session, unsigned id, int contact)
    {
        MessageRecord answer;
        answer.contactId = contact;
        answer.messageNumber = 1;
        answer.text = CZELString(L"got it");
        session.host.manager->SendInstantMessage(id, answer, true);
        session.Settle();
        const std::vector<std::string> sent = session.SentWith("<body>got it</body>");
        return sent.size() == 1 ? sent[0] : std::string();
    }

    // A stranger's stanza, held while he is asked the question: nothing of it reaches the user.
    static void HeldAtTheQuestion(RosterSession& session, const std::string& stanza)
    {
        session.ServerSends(stanza);
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith("<body>2+2?</body>").empty(); }, 5000));
        session.Settle();
        EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
    }

    // The two ways the filter keeps back a request of Grace's (KeepGracesRequest).
    struct KeptRequest {
        const char* name;
        bool wrongAnswer;
    };
    static constexpr KeptRequest KeptRequests[] = {{"held at the question", false}, {"after a wrong answer", true}};

    // Grace's request for subscription, kept back by the filter: held at the question, or after a
    // wrong answer to it.
    static void KeepGracesRequest(RosterSession& session, bool afterAWrongAnswer)
    {
        const std::string subscribe = "<presence from='grace@localhost/x' type='subscribe'/>";
        if (!afterAWrongAnswer) return HeldAtTheQuestion(session, subscribe);
        HeldAtTheQuestion(session, "<message from='grace@localhost/x'><body>hi</body></message>");
        session.ServerSends("<message from='grace@localhost/x'><body>5</body></message>" + subscribe);
    }

    // Grace's request, kept back for her, reaches the user just before her "hello", both to the list
    // contact she has become, whose chat then offers the request's answers.
    static void RequestShownBeforeHello(RosterSession& session)
    {
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return session.events.Events(CLE_INCOMING_MESSAGE).size() >= 2; }, 5000))
            << session.events.Events(CLE_INCOMING_MESSAGE).size();
        const std::vector<ContactListEvents::Event> shown = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(Narrow(shown[0].message.text), "Authorization request: ");
        EXPECT_NE(shown[0].message.kind, -1);
        EXPECT_EQ(Narrow(shown[1].message.text), "hello");
        const int grace = session.Contact("grace@localhost");
        EXPECT_EQ(session.host.contactList->IsTempContact(grace), 0);
        for (const ContactListEvents::Event& event : shown) EXPECT_EQ(int(event.id), grace);
        const CPopupMenu menu = JabberTest::ChatMenuOf(*session.host.manager, session.id, grace);
        EXPECT_NE(JabberTest::ItemNamed(menu, "Accept"), nullptr) << ::testing::PrintToString(JabberTest::RowsOf(menu));
        EXPECT_NE(JabberTest::ItemNamed(menu, "Decline"), nullptr);
    }

    // The request kept for Grace has reached the user once, on contact, whose chat offers its
    // answers; her "hello" after it comes there too.
    static void RequestShownThenHello(RosterSession& session, int contact)
    {
        std::vector<ContactListEvents::Event> shown = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(Narrow(shown[0].message.text), "Authorization request: ");
        EXPECT_NE(shown[0].message.kind, -1);
        EXPECT_EQ(int(shown[0].id), contact);
        const CPopupMenu menu = JabberTest::ChatMenuOf(*session.host.manager, session.id, contact);
        EXPECT_NE(JabberTest::ItemNamed(menu, "Accept"), nullptr) << ::testing::PrintToString(JabberTest::RowsOf(menu));
        EXPECT_NE(JabberTest::ItemNamed(menu, "Decline"), nullptr);

        session.ServerSends("<message from='grace@localhost/x'><body>hello</body></message>");
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return session.events.Events(CLE_INCOMING_MESSAGE).size() >= 2; }, 5000));
        session.Settle();
        shown = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(Narrow(shown[1].message.text), "hello");
        EXPECT_EQ(int(shown[1].id), contact);
    }

    PluginLibrary plugin;
};

TEST(PresenceMapping, TablesBothWays)
{
    struct Out {
        int chosen;
        int presence;
        const char* show;
        bool invisible;
        int xStatus;
    } outs[] = {
        {2, 2, nullptr, false, 0},  {3, 3, nullptr, true, 0},   {4, 4, nullptr, true, 0},
        {5, 5, "chat", false, 0},   {6, 2, nullptr, false, 4},  {7, 2, nullptr, false, 5},
        {8, 2, nullptr, false, 6},  {9, 2, nullptr, false, 7},  {10, 11, "away", false, 10},
        {11, 11, "away", false, 0}, {12, 12, "xa", false, 0},   {13, 14, "dnd", false, 8},
        {14, 14, "dnd", false, 0},  {99, 2, nullptr, false, 0},
    };
    for (const Out& o : outs) {
        SCOPED_TRACE(o.chosen);
        OutgoingPresence got = OutgoingPresenceFor(o.chosen);
        EXPECT_EQ(got.presenceStatus, o.presence);
        EXPECT_EQ(got.show ? std::string(got.show) : "", o.show ? std::string(o.show) : "");
        EXPECT_EQ(got.invisible, o.invisible);
        EXPECT_EQ(got.xStatus, o.xStatus);
    }
    struct Priority {
        const char* text;
        int expected;
    } priorities[] = {{"5", 5}, {"-1", -1}, {"200", -56}, {"127", 127}, {"-128", -128}, {"256", 0},
                      {"abc", 0}, {"", 0},   {" 7", 7},    {"12x", 12}, {"4294967297", 1}};
    for (const Priority& p : priorities) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(PriorityFromText(p.text), p.expected);
    }
    EXPECT_EQ(IncomingStatusFor(nullptr), 2);
    EXPECT_EQ(IncomingStatusFor("unknown"), 2);
    EXPECT_EQ(StatusWithXStatus(14, "8"), 13);
    EXPECT_EQ(StatusWithXStatus(11, "9"), 11);
    EXPECT_EQ(StatusWithXStatus(11, "3"), 11);
    EXPECT_EQ(StatusWithXStatus(11, "-4"), 11);
}

// Signs in with Bob on the roster, still off line: his contact, 0 when either failed.
int SignInWithBob(RosterSession& session)
{
    session.Create();
    return session.SignIn(kBob) ? session.Contact("bob@localhost") : 0;
}

// The same, with Bob on line from the resource "a".
int SignInWithBobOnLine(RosterSession& session)
{
    if (!SignInWithBob(session)) return 0;
    session.ServerSends("<presence from='bob@localhost/a'/>");
    return session.Contact("bob@localhost");
}

// Each resource's "show", extended status and priority; the contact shows its best resource.
TEST_F(PresenceMessagesTest, ContactPresenceGivesTheStatusShown)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const int bob = SignInWithBob(session);
    ASSERT_NE(bob, 0);
    EXPECT_EQ(session.Icons(bob).status, 0);

    struct Step {
        const char* name;
        const char* stanza;
        int expected;
    } steps[] = {
        {"available", "<presence from='bob@localhost/a'/>", 2},
        {"away", "<presence from='bob@localhost/a'><show>away</show></presence>", 11},
        {"not available", "<presence from='bob@localhost/a'><show>xa</show></presence>", 12},
        {"do not disturb", "<presence from='bob@localhost/a'><show>dnd</show></presence>", 14},
        {"free for chat", "<presence from='bob@localhost/a'><show>chat</show></presence>", 5},
        {"an unknown show", "<presence from='bob@localhost/a'><show>sleeping</show></presence>", 2},
        {"occupied by extended status",
         "<presence from='bob@localhost/a'><show>dnd</show><x xmlns='zel:x:status' value='8'/></presence>", 13},
        {"lunch by extended status",
         "<presence from='bob@localhost/a'><show>away</show><x xmlns='zel:x:status' value='10'/></presence>", 10},
        {"an extended status outside the table",
         "<presence from='bob@localhost/a'><show>away</show><x xmlns='zel:x:status' value='9'/></presence>", 11},
        {"a second resource on line outranks away", "<presence from='bob@localhost/b'><priority>1</priority></presence>",
         2},
        {"it leaves", "<presence from='bob@localhost/b' type='unavailable'/>", 11},
        {"a resource spelled otherwise does not leave", "<presence from='bob@localhost/A' type='unavailable'/>", 11},
        {"presence to itself is ignored", "<presence from='bob@localhost/a' to='bob@localhost/a'/>", 11},
        {"an error is ignored", "<presence from='bob@localhost/a' type='error'/>", 11},
        {"the last leaves", "<presence from='bob@localhost/a' type='unavailable'><status>bye</status></presence>", 0},
        {"presence from the bare JID", "<presence from='bob@localhost'><show>xa</show></presence>", 12},
        {"a stranger's presence is dropped", "<presence from='eve@localhost/x'/>", 12},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        session.ServerSends(step.stanza);
        EXPECT_EQ(session.Icons(bob).status, step.expected);
    }
    EXPECT_EQ(session.Contact("eve@localhost"), 0);
    // The status also reached the list as the contact's status.
    std::vector<ContactListEvents::Event> statuses = session.events.Events(CLE_CONTACT_STATUS);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().id, bob);
    EXPECT_EQ(statuses.back().status.status, 12);

    // Signing off shows every contact off line.
    session.host.SetStatus(session.id, AccountStatus::Offline);
    session.Settle();
    EXPECT_EQ(session.Icons(bob).status, 0);
}

// Signing off shows every contact that showed a status off line, whatever its resources (the list
// hears of them in one batch), once the account has told its own status: whoever hears of the
// contacts knows by then that the account is off line.
TEST_F(PresenceMessagesTest, SigningOffResetsEveryContactShowingAStatus)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    session.Create();
    ASSERT_TRUE(session.SignIn(std::string(kBob) + "<item jid='carol@localhost' name='Carol' subscription='both'/>" +
                               "<item jid='dave@localhost' name='Dave' subscription='both'/>" +
                               "<item jid='erin@localhost' name='Erin' subscription='both'/>"));
    const int bob = session.Contact("bob@localhost"), carol = session.Contact("carol@localhost"),
              dave = session.Contact("dave@localhost"), erin = session.Contact("erin@localhost");
    ASSERT_TRUE(bob && carol && dave && erin);
    session.ServerSends("<presence from='bob@localhost/a'/>"
                        "<presence from='carol@localhost/x'><show>dnd</show></presence>"
                        "<presence from='carol@localhost/y'><show>away</show><priority>2</priority></presence>"
                        "<presence from='dave@localhost'><show>xa</show></presence>");
    EXPECT_EQ(session.Icons(bob).status, 2);
    EXPECT_NE(session.Icons(carol).status, 0);
    EXPECT_EQ(session.Icons(dave).status, 12);
    EXPECT_EQ(session.Icons(erin).status, 0);

    session.bus.Record(true);
    session.host.SetStatus(session.id, AccountStatus::Offline);
    session.Settle();
    for (int contact : {bob, carol, dave, erin}) EXPECT_EQ(session.Icons(contact).status, 0) << contact;
    const int told = session.bus.IndexOf(BusTest::NoticeOrderBus::Status(AccountStatus::Offline));
    const int batch = session.bus.IndexOf(BusTest::NoticeOrderBus::ListEvent(CLE_UPDATE_BEGIN));
    ASSERT_NE(told, -1);
    ASSERT_NE(batch, -1);
    EXPECT_LT(told, batch) << ::testing::PrintToString(session.bus.Notices());
    session.bus.Record(false);
}

// What the account sends for each status, the priority within XMPP's range.
TEST_F(PresenceMessagesTest, OwnPresenceForEveryStatusAndTheStatusMenu)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    unsigned id = session.Create();
    session.host.SetByte(id, L"Account priority", 200);
    ASSERT_TRUE(session.SignIn(kBob, AccountStatus::Invisible));
    std::vector<std::string> first = session.SentWith("<presence");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], "<presence type='invisible'><priority>127</priority><c xmlns='http://jabber.org/protocol/caps' "
                        "node='http://zel.invalid/caps' ver='0.2.1.1'/></presence>");

    struct Case {
        int status;
        const char* expected;
    } cases[] = {
        {AccountStatus::Online, "<presence><priority>127</priority><c "},
        {AccountStatus::Lunch, "<show>away</show><x xmlns='zel:x:status' value='10'/></presence>"},
        {AccountStatus::Evil, "ver='0.2.1.1'/><x xmlns='zel:x:status' value='4'/></presence>"},
        {AccountStatus::Occupied, "<show>dnd</show><x xmlns='zel:x:status' value='8'/></presence>"},
        {AccountStatus::FreeForChat, "<show>chat</show></presence>"},
        {AccountStatus::NotAvailable, "<show>xa</show></presence>"},
        {AccountStatus::InvisibleForAll, "<presence type='invisible'>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        session.host.SetStatus(id, c.status);
        session.Settle();
        std::vector<std::string> sent = session.SentWith("<presence");
        ASSERT_FALSE(sent.empty());
        EXPECT_NE(sent.back().find(c.expected), std::string::npos) << sent.back();
        EXPECT_EQ(session.host.AskStatus(id), c.status);
    }

    CPopupMenu menu;
    session.host.manager->GetStatusMenu(id, 0, &menu);
    EXPECT_EQ(Narrow(menu.title), "XMPP(Jabber) alice@localhost");
    const int order[] = {5, 6, 7, 8, 9, -1, 10, 11, 12, 13, 14, -1, 2, 3, 4, -1, 0};
    ASSERT_EQ(menu.GetCount(), int(sizeof order / sizeof order[0]));
    int lunch = -1;
    for (int i = 0; i < menu.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const CMenuItem& item = menu.items[i];
        EXPECT_EQ(item.kind, order[i] < 0 ? int(MENU_ITEM_SEPARATOR) : int(MENU_ITEM_PLAIN));
        if (order[i] < 0) continue;
        EXPECT_NE(item.callback, nullptr);
        EXPECT_EQ(item.checked != 0, order[i] == AccountStatus::InvisibleForAll);
        if (order[i] == AccountStatus::Lunch) lunch = i;
    }
    EXPECT_EQ(Narrow(menu.items[lunch].text), "Lunch");
    // Picked as the menu's owner would: the status changes on the account's own queue.
    menu.items[lunch].callback(intptr_t(id), menu.items[lunch].argument);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return session.host.AskStatus(id) == AccountStatus::Lunch; }, 5000));
    session.Settle();
    EXPECT_NE(session.SentWith("<presence").back().find("value='10'"), std::string::npos);
}

// A server without invisibility refuses the invisible presence, as ejabberd does with a bad-request
// error and no "from": the contacts still see what was sent before, so the account says so and shows
// that status again. Signed in invisible, nothing visible went out: the status stays. An error
// presence from anyone else says nothing of the account's own.
TEST_F(PresenceMessagesTest, AnInvisibleStatusTheServerRefusesIsToldAndNotShown)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::string refusal =
        "<presence type='error'><priority>0</priority><error type='modify'><bad-request "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>";
    struct Case {
        const char* name;
        int signIn;              // the status signed in with
        int chosen;              // then chosen, 0 for none
        std::string refusal;     // what the server answers
        bool told;               // a warning follows
        int shown;               // the account's status afterwards
        const char* lastSent;    // in the last presence the account sent
    } cases[] = {
        {"online, then invisible", AccountStatus::Online, AccountStatus::Invisible, refusal, true,
         AccountStatus::Online, "<presence><priority>"},
        {"away, then invisible for all", AccountStatus::Away, AccountStatus::InvisibleForAll, refusal, true,
         AccountStatus::Away, "<show>away</show>"},
        {"refused from the own bare JID", AccountStatus::Online, AccountStatus::Invisible,
         "<presence type='error' from='alice@localhost'><error type='modify'><bad-request "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>",
         true, AccountStatus::Online, "<presence><priority>"},
        {"signed in invisible", AccountStatus::Invisible, 0, refusal, true, AccountStatus::Invisible,
         "type='invisible'"},
        {"an error from a contact", AccountStatus::Online, AccountStatus::Invisible,
         "<presence type='error' from='bob@localhost/home'><error type='cancel'><item-not-found "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>",
         false, AccountStatus::Invisible, "type='invisible'"},
        {"invisible accepted, the error answering nothing", AccountStatus::Online, AccountStatus::Online, refusal,
         false, AccountStatus::Online, "<presence><priority>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        const unsigned id = session.Create();
        ASSERT_TRUE(session.SignIn(kBob, c.signIn));
        if (c.chosen) {
            session.host.SetStatus(id, c.chosen);
            session.Settle();
        }
        session.ServerSends(c.refusal);
        EXPECT_EQ(session.host.Warnings(id).size(), c.told ? 1u : 0u);
        EXPECT_EQ(session.host.AskStatus(id), c.shown);
        EXPECT_EQ(session.host.Statuses(id).back(), c.shown);
        const std::vector<std::string> sent = session.SentWith("<presence");
        ASSERT_FALSE(sent.empty());
        EXPECT_NE(sent.back().find(c.lastSent), std::string::npos) << sent.back();
    }
}

// Each incoming message: the text delivered (or none) and the notices sent back.
TEST_F(PresenceMessagesTest, IncomingMessagesAndTheNoticesTheyAskFor)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const int bob = SignInWithBobOnLine(session);
    ASSERT_NE(bob, 0);

    struct Case {
        const char* name;
        const char* stanza;
        const char* delivered;  // null: nothing delivered
        const char* under;      // the contact it is filed under
        const char* reply;      // a stanza the account must have sent, or null
    } cases[] = {
        {"a plain body", "<message from='bob@localhost/a' type='chat'><body>hi</body></message>", "hi",
         "bob@localhost", nullptr},
        {"line feeds become CR LF", "<message from='bob@localhost/a'><body>a\nb</body></message>", "a\r\nb",
         "bob@localhost", nullptr},
        {"subject and body", "<message from='bob@localhost/a'><subject>S</subject><body>B</body></message>",
         "Subject: S\r\nB", "bob@localhost", nullptr},
        {"subject alone", "<message from='bob@localhost/a'><subject>S</subject></message>", "S", "bob@localhost",
         nullptr},
        {"an empty body", "<message from='bob@localhost/a'><body/></message>", " ", "bob@localhost", nullptr},
        {"markup and non-ASCII", "<message from='bob@localhost/a'><body>&lt;&amp;&gt; \xd0\xbf</body></message>",
         "<&> ?", "bob@localhost", nullptr},
        {"the special-message payload",
         "<message from='bob@localhost/a'><body>[This is not a human readable message]</body>"
         "<x xmlns='zel:x:specmsg'>special</x></message>",
         "special", "bob@localhost", nullptr},
        {"an encrypted block is shown",
         "<message from='bob@localhost/a'><body>x</body><x xmlns='jabber:x:encrypted'>QUJD</x></message>",
         "-----BEGIN PGP MESSAGE-----\r\n\r\nQUJD\r\n-----END PGP MESSAGE-----\r\n", "bob@localhost", nullptr},
        {"an out-of-band link",
         "<message from='bob@localhost/a'><body>see</body><x xmlns='jabber:x:oob'><url>http://x/y</url></x></message>",
         "http://x/y\r\nsee", "bob@localhost", nullptr},
        {"links without a text, the last first",
         "<message from='bob@localhost/a'><x xmlns='jabber:x:oob'><url>u1</url></x><x xmlns='jabber:x:oob'><url/></x>"
         "<x xmlns='jabber:x:oob'><url>u2</url></x></message>",
         "u2\r\nu1", "bob@localhost", nullptr},
        {"a special message replaces the links before it",
         "<message from='bob@localhost/a'><body>b</body><x xmlns='jabber:x:oob'><url>u1</url></x>"
         "<x xmlns='zel:x:specmsg'>s</x><x xmlns='jabber:x:oob'><url>u2</url></x></message>",
         "u2\r\ns", "bob@localhost", nullptr},
        {"a link before an empty body", "<message from='bob@localhost/a'><body/><x xmlns='jabber:x:oob'><url>u</url></x></message>",
         "u\r\n", "bob@localhost", nullptr},
        {"an invitation is dropped",
         "<message from='bob@localhost/a'><body>join</body><x xmlns='jabber:x:conference' jid='r@c'/></message>",
         nullptr, nullptr, nullptr},
        {"an error is dropped", "<message from='bob@localhost/a' type='error'><body>x</body></message>", nullptr,
         nullptr, nullptr},
        {"no text, nothing delivered", "<message from='bob@localhost/a'><thread>t</thread></message>", nullptr,
         nullptr, nullptr},
        {"a receipt asked for",
         "<message from='bob@localhost/a' id='r1'><body>r</body><request xmlns='urn:xmpp:receipts'/></message>", "r",
         "bob@localhost",
         "<message to='bob@localhost/a'><received xmlns='urn:xmpp:receipts' id='r1'/></message>"},
        {"a delivered notice asked for",
         "<message from='bob@localhost/a' id='m2'><body>d</body><x xmlns='jabber:x:event'><delivered/><composing/>"
         "</x></message>",
         "d", "bob@localhost",
         "<message to='bob@localhost/a'><x xmlns='jabber:x:event'><delivered/><id>m2</id></x></message>"},
        {"a redirection from anyone but our server is not believed",
         "<message from='bob@localhost/a'><body>hi</body><addresses xmlns='http://jabber.org/protocol/address'>"
         "<address type='ofrom' jid='carol@localhost'/></addresses></message>",
         "hi", "bob@localhost", nullptr},
        {"our server's redirection",
         "<message from='localhost'><body>hi</body><addresses xmlns='http://jabber.org/protocol/address'>"
         "<address type='ofrom' jid='carol@localhost'/></addresses></message>",
         "Message redirected from: localhost\r\nhi", "carol@localhost", nullptr},
        {"an account notice from a stranger is only a message",
         "<message from='mallory@localhost'><x xmlns='zel:x:gotaccount'/></message>", nullptr, nullptr, nullptr},
        {"in-band data is no message",
         "<message from='bob@localhost/a'><body>x</body><data xmlns='http://jabber.org/protocol/ibb' sid='s' "
         "seq='0'>QQ==</data></message>",
         nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.events.Clear();
        session.ServerSends(c.stanza);
        std::vector<ContactListEvents::Event> got = session.events.Events(CLE_INCOMING_MESSAGE);
        if (!c.delivered) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
            got = session.events.Events(CLE_INCOMING_MESSAGE);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(Narrow(got[0].message.text), c.delivered);
            EXPECT_EQ(got[0].message.kind, -1);
            EXPECT_EQ(got[0].id, session.Contact(c.under));
        }
        if (c.reply) {
            EXPECT_EQ(session.SentWith(c.reply).size(), 1u) << ::testing::PrintToString(session.SentWith("<message"));
        }
    }
    EXPECT_TRUE(session.SentWith("type='subscribed'").empty());

    // Typing, from chat states and from "jabber:x:event" notices without a body.
    struct Typing {
        const char* stanza;
        int flag;
    } typing[] = {
        {"<message from='bob@localhost/a'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>", 0},
        {"<message from='bob@localhost/a'><paused xmlns='http://jabber.org/protocol/chatstates'/></message>", 1},
        {"<message from='bob@localhost/a'><x xmlns='jabber:x:event'><composing/><id>m2</id></x></message>", 0},
        {"<message from='bob@localhost/a'><x xmlns='jabber:x:event'><id>m2</id></x></message>", 1},
    };
    for (const Typing& t : typing) {
        SCOPED_TRACE(t.stanza);
        session.events.Clear();
        session.ServerSends(t.stanza);
        ASSERT_TRUE(session.events.WaitFor(CLE_TYPING, bob));
        EXPECT_EQ(session.events.Events(CLE_TYPING).back().value, t.flag);
    }
}

// A client may send its state with every key, or a peer a thousand in one read: the list hears of
// each change once, in either form, so a flood of states that change nothing costs the window nothing.
TEST_F(PresenceMessagesTest, TypingStatesThatChangeNothingAreNotPassedOn)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const int bob = SignInWithBobOnLine(session);
    ASSERT_NE(bob, 0);

    const std::string composing = "<message from='bob@localhost/a'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>";
    const std::string paused = "<message from='bob@localhost/a'><paused xmlns='http://jabber.org/protocol/chatstates'/></message>";
    const std::string eventComposing = "<message from='bob@localhost/a'><x xmlns='jabber:x:event'><composing/><id>m2</id></x></message>";
    const std::string eventStopped = "<message from='bob@localhost/a'><x xmlns='jabber:x:event'><id>m2</id></x></message>";
    std::string flood;
    for (const std::string* state : {&composing, &eventComposing, &paused, &eventStopped, &composing})
        for (int i = 0; i < 250; ++i) flood += *state;
    flood += "<message from='bob@localhost/a' type='chat'><body>hi</body></message>";
    session.events.Clear();
    session.ServerSends(flood);
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, bob, 1, 30000));
    std::vector<intptr_t> shown;
    for (const ContactListEvents::Event& event : session.events.Events(CLE_TYPING)) shown.push_back(event.value);
    // Typing, stopped, typing again, and stopped by the message.
    EXPECT_EQ(shown, (std::vector<intptr_t>{0, 1, 0, 1}));
}

// A peer's client can send the same presence, or its leaving, without end: the list hears of each
// change once, an extended status and a status text included, so a flood that changes nothing costs
// the window nothing. The leaving of a resource never seen changes nothing either.
TEST_F(PresenceMessagesTest, PresenceThatChangesNothingIsNotPassedOn)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const int bob = SignInWithBob(session);
    ASSERT_NE(bob, 0);
    session.Settle();
    session.events.Clear();

    const char* const stanzas[] = {
        "<presence from='bob@localhost/a'/>",
        "<presence from='bob@localhost/a'><show>away</show><status>out</status></presence>",
        "<presence from='bob@localhost/a'><show>away</show><status>out</status><x xmlns='zel:x:status' value='10'/></presence>",
        "<presence from='bob@localhost/b' type='unavailable'/>",
        "<presence from='bob@localhost/a' type='unavailable'><status>bye</status></presence>",
        "<presence from='bob@localhost'><show>xa</show></presence>",
        "<presence from='bob@localhost' type='unavailable'/>",
    };
    std::string flood;
    for (const char* stanza : stanzas)
        for (int i = 0; i < 250; ++i) flood += stanza;
    session.ServerSends(flood + "<message from='bob@localhost/a' type='chat'><body>done</body></message>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, bob, 1, 30000));
    std::vector<int> shown;
    for (const ContactListEvents::Event& event : session.events.Events(CLE_CONTACT_STATUS))
        if (event.id == bob) shown.push_back(event.status.status);
    // On line, away, out to lunch, off line, not available from the bare address, off line.
    EXPECT_EQ(shown, (std::vector<int>{2, 11, 10, 0, 12, 0}));
}

// A contact shown typing who leaves, or whose account signs off, is shown typing no longer; typing
// again after he is back, he is shown so again.
TEST_F(PresenceMessagesTest, AContactWhoLeavesIsShownTypingNoLonger)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const int bob = SignInWithBobOnLine(session);
    ASSERT_NE(bob, 0);
    const std::string composing =
        "<message from='bob@localhost/a'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>";
    session.events.Clear();
    const auto typingShown = [&](size_t told) {
        return session.events.WaitFor(CLE_TYPING, bob, told, 3000) ? session.events.Events(CLE_TYPING).back().value
                                                                     : -1;
    };
    session.ServerSends(composing);
    EXPECT_EQ(typingShown(1), 0);
    session.ServerSends("<presence from='bob@localhost/a' type='unavailable'/>");
    EXPECT_EQ(typingShown(2), 1) << "gone, he is still shown typing";
    session.ServerSends("<presence from='bob@localhost/a'/>" + composing);
    EXPECT_EQ(typingShown(3), 0) << "back and typing, he is not shown so";
    session.host.SetStatus(session.id, AccountStatus::Offline);
    session.Settle();
    EXPECT_EQ(typingShown(4), 1) << "signed off, he is still shown typing";
}

// A contact shown typing stops being shown so once his message comes: with the <active/> a chat
// states client sends with it, with no state at all, or with the notices a "jabber:x:event" client
// asks for again (the message itself ends its "composing"). A message from a contact not typing
// tells the list nothing of typing.
TEST_F(PresenceMessagesTest, AMessageEndsTheContactsTyping)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const int bob = SignInWithBobOnLine(session);
    ASSERT_NE(bob, 0);

    const char composing[] = "<message from='bob@localhost/a'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>";
    const char eventComposing[] = "<message from='bob@localhost/a'><x xmlns='jabber:x:event'><composing/><id>m2</id></x></message>";
    struct Case {
        const char* name;
        const char* typing;  // null: not typing before the message
        const char* message;
    } cases[] = {
        {"the message says active", composing,
         "<message from='bob@localhost/a' type='chat'><body>hi</body>"
         "<active xmlns='http://jabber.org/protocol/chatstates'/></message>"},
        {"a message without a state", composing, "<message from='bob@localhost/a' type='chat'><body>hi</body></message>"},
        {"a message asking for the notices again", eventComposing,
         "<message from='bob@localhost/a' type='chat' id='m3'><body>hi</body>"
         "<x xmlns='jabber:x:event'><composing/></x></message>"},
        {"not typing", nullptr, "<message from='bob@localhost/a' type='chat'><body>hi</body></message>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.events.Clear();
        if (c.typing) {
            session.ServerSends(c.typing);
            ASSERT_TRUE(session.events.WaitFor(CLE_TYPING, bob));
            ASSERT_EQ(session.events.Events(CLE_TYPING).back().value, 0);
        }
        session.ServerSends(c.message);
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, bob));
        if (c.typing) {
            EXPECT_TRUE(session.events.WaitFor(CLE_TYPING, bob, 2, 3000)) << "the contact is still shown typing";
            EXPECT_EQ(session.events.Events(CLE_TYPING).back().value, 1);
        } else {
            // Whatever the message would post came with it: the events of one stanza leave together.
            session.ServerSends(composing);
            ASSERT_TRUE(session.events.WaitFor(CLE_TYPING, bob));
            ASSERT_EQ(session.events.Events(CLE_TYPING).size(), 1u) << "a message of a contact not typing said he stopped";
        }
    }
}

// A message of as many out-of-band links as a stanza holds: the links are shown the last first, as far
// as a message text holds, and the text is built once (each link put before the whole text so far
// copied it again, and took minutes on the account's thread).
TEST_F(PresenceMessagesTest, ManyOutOfBandLinksAreJoinedOnce)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const int bob = SignInWithBob(session);
    ASSERT_NE(bob, 0);
    const int links = 50000;
    auto url = [](int i) { return "http://example.org/" + std::to_string(100000 + i); };
    std::string stanza = "<message from='bob@localhost/a'><body>see</body>";
    for (int i = 0; i < links; ++i) stanza += "<x xmlns='jabber:x:oob'><url>" + url(i) + "</url></x>";
    stanza += "</message>";
    std::string expected;
    for (int i = links; i-- > 0;) expected += url(i) + "\r\n";
    expected += "see";
    expected.resize(CZELString::MaxLength);
    session.events.Clear();
    session.service.ServerSends(stanza);
    // Far more than the linear work takes on a loaded machine, far less than the square did.
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, bob, 1, 20000));
    std::vector<ContactListEvents::Event> got = session.events.Events(CLE_INCOMING_MESSAGE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Narrow(got[0].message.text) == expected) << Narrow(got[0].message.text).substr(0, 100);
}

// Outgoing messages go to the best resource asking for event notices; a "delivered" notice with
// our own id, and only that, acknowledges the message.
TEST_F(PresenceMessagesTest, OutgoingMessagesAndTheirAcknowledgement)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    unsigned id = session.Create();
    ASSERT_TRUE(session.SignIn(std::string(kBob) + "<item jid='carol@localhost' name='Carol' subscription='both'/>"));
    session.ServerSends("<presence from='bob@localhost/low'><priority>200</priority></presence>"
                        "<presence from='bob@localhost/high'><priority>3</priority></presence>");
    const int bob = session.Contact("bob@localhost");
    ASSERT_NE(bob, 0);

    std::wstring text = L"a<&>b \x043f\x0440\x0438\x0432\x0435\x0442 ";
    while (text.size() < 4000) text += L'x';
    MessageRecord message;
    message.contactId = bob;
    message.messageNumber = 77;
    message.text = CZELString(text.c_str());
    session.host.manager->SendInstantMessage(id, message, true);
    session.Settle();
    std::vector<std::string> sent = session.SentWith("<message type='chat'");
    ASSERT_EQ(sent.size(), 1u);
    const std::string body = "<body>a&lt;&amp;&gt;b \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 " +
                             std::string(4000 - 13, 'x') + "</body>";
    EXPECT_NE(sent[0].find(body), std::string::npos);
    const size_t idAt = sent[0].find(" id='zel_");
    ASSERT_NE(idAt, std::string::npos) << sent[0];
    const std::string ownId = sent[0].substr(idAt + 5, sent[0].find('\'', idAt + 5) - idAt - 5);
    EXPECT_NE(sent[0].find(" to='bob@localhost/high'"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("<x xmlns='jabber:x:event'><composing/><delivered/><offline/></x></message>"),
              std::string::npos) << sent[0];

    // Only the contact the message went to acknowledges it: another cannot, nor keep him from it.
    struct Ack {
        std::string from;
        std::string id;
        bool acknowledged;
    } acks[] = {{"bob@localhost/high", "ZEL" + ownId.substr(3), false},
                {"bob@localhost/high", ownId.substr(4), false},
                {"bob@localhost/high", "zel_x", false},
                {"carol@localhost/x", ownId, false},
                {"bob@localhost/high", ownId, true},
                {"bob@localhost/high", ownId, false}};
    for (const Ack& ack : acks) {
        SCOPED_TRACE(ack.from + " " + ack.id);
        session.events.Clear();
        session.ServerSends("<message from='" + ack.from + "'><x xmlns='jabber:x:event'><delivered/><id>" + ack.id +
                            "</id></x></message>");
        if (ack.acknowledged) {
            ASSERT_TRUE(session.events.WaitFor(CLE_MESSAGE_ACK, bob));
            EXPECT_EQ(session.events.Events(CLE_MESSAGE_ACK)[0].value, 77);
        } else {
            EXPECT_TRUE(session.events.Events(CLE_MESSAGE_ACK).empty());
        }
    }

    // A message from the other resource steers the next reply to it.
    session.ServerSends("<message from='bob@localhost/low'><body>here</body></message>");
    session.host.manager->SendInstantMessage(id, message, true);
    session.Settle();
    sent = session.SentWith("<message type='chat'");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find(" to='bob@localhost/low'"), std::string::npos) << sent[1];
}

// Messages never acknowledged are not remembered for ever: past a thousand awaited, the oldest is
// forgotten, and a late notice for it acknowledges nothing; the ones kept are still acknowledged.
TEST_F(PresenceMessagesTest, OnlyTheLatestThousandMessagesAwaitTheirAcknowledgement)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    unsigned id = session.Create();
    ASSERT_TRUE(session.SignIn(kBob));
    const int bob = session.Contact("bob@localhost");
    ASSERT_NE(bob, 0);

    MessageRecord message;
    message.contactId = bob;
    message.text = CZELString(L"hello");
    for (int number = 1; number <= 1001; ++number) {
        message.messageNumber = number;
        session.host.manager->SendInstantMessage(id, message, true);
    }
    session.Settle();
    const std::vector<std::string> sent = session.SentWith("<message type='chat'");
    ASSERT_EQ(sent.size(), 1001u);
    auto idOf = [](const std::string& stanza) {
        const size_t at = stanza.find(" id='") + 5;
        return stanza.substr(at, stanza.find('\'', at) - at);
    };

    struct Notice {
        size_t message;  // index into sent
        int acknowledged;  // the number acknowledged, 0 for none
    } notices[] = {{0, 0}, {1, 2}, {1000, 1001}, {500, 501}};
    for (const Notice& notice : notices) {
        SCOPED_TRACE(notice.message);
        session.events.Clear();
        session.ServerSends("<message from='bob@localhost'><x xmlns='jabber:x:event'><delivered/><id>" +
                            idOf(sent[notice.message]) + "</id></x></message>");
        if (notice.acknowledged) {
            ASSERT_TRUE(session.events.WaitFor(CLE_MESSAGE_ACK, bob));
            EXPECT_EQ(session.events.Events(CLE_MESSAGE_ACK)[0].value, notice.acknowledged);
        } else {
            EXPECT_TRUE(session.events.Events(CLE_MESSAGE_ACK).empty());
        }
    }
}

// A sender outside the roster: dropped, leaving no contact, when such messages are not accepted;
// asked the question when the filter is on; kept at the top level once it passes.
TEST_F(PresenceMessagesTest, StrangersMeetTheAntiSpamSettings)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    session.Create();
    ASSERT_TRUE(session.SignIn(kBob));
    CContactListData& list = *session.host.contactList;

    list.SetAntispamMsgsFromNIL(false);
    session.ServerSends("<message from='eve@localhost/x'><body>buy now</body></message>");
    EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
    EXPECT_EQ(session.Contact("eve@localhost"), 0);

    list.SetAntispamMsgsFromNIL(true);
    list.SetAntispamEnable(true);
    list.SetAntispamQuestion(CZELString(L"2+2?"));
    list.SetAntispamAnswer(CZELString(L"4"));
    list.SetAntispamConfirm(CZELString(L"thanks"));
    session.ServerSends("<message from='frank@localhost/x'><body>hello</body></message>");
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith("<body>2+2?</body>").empty(); }, 5000));
    EXPECT_NE(session.SentWith("<body>2+2?</body>")[0].find("to='frank@localhost"), std::string::npos);
    session.ServerSends("<message from='frank@localhost/x'><body>4</body></message>");
    session.Settle();
    EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
    session.ServerSends("<message from='frank@localhost/x'><body>now?</body></message>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
    EXPECT_EQ(Narrow(session.events.Events(CLE_INCOMING_MESSAGE)[0].message.text), "now?");
    const JabberTest::ContactListEvents::Event delivered = session.events.Events(CLE_INCOMING_MESSAGE)[0];
    EXPECT_EQ(delivered.id, session.Contact("frank@localhost"));
    EXPECT_EQ(list.IsTempContact(int(delivered.id)), 0);
    EXPECT_EQ(list.GetContactGroup(int(delivered.id)), 0);
}

// A receipt and a "delivered" notice reach the sender as "delivered": they answer a message the user
// is shown, never one the anti-spam filter holds, nor a stranger's while those are not taken.
TEST_F(PresenceMessagesTest, OnlyMessagesTheUserIsShownAreAnsweredAsDelivered)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
    session.host.contactList->SetAntispamConfirm(CZELString(L"thanks"));
    const struct {
        const char* name;
        bool strangersTaken;
        const char* sender;
        const char* text;
        bool shown;  // and so answered
    } steps[] = {
        {"a contact's message", true, "bob@localhost/a", "hi", true},
        {"a stranger's first message, held at the question", true, "eve@localhost/x", "buy now", false},
        {"her right answer", true, "eve@localhost/x", "4", false},
        {"her next message, let through", true, "eve@localhost/x", "hello there", true},
        {"another stranger's first message", true, "mallory@localhost/x", "buy now", false},
        {"his wrong answer", true, "mallory@localhost/x", "5", false},
        {"his messages after it", true, "mallory@localhost/x", "buy now", false},
        {"the refused stranger's while strangers' messages are not taken", false, "mallory@localhost/x", "buy now",
         false},
        {"a new stranger's while strangers' messages are not taken", false, "oscar@localhost/x", "buy now", false},
        {"a contact's while strangers' messages are not taken", false, "bob@localhost/a", "hi again", true},
    };
    size_t shown = 0;
    int number = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        session.host.contactList->SetAntispamMsgsFromNIL(step.strangersTaken);
        const std::string id = "s" + std::to_string(++number);
        session.ServerSends(std::string("<message from='") + step.sender + "' id='" + id + "'><body>" + step.text +
                            "</body><request xmlns='urn:xmpp:receipts'/><x xmlns='jabber:x:event'><delivered/></x>"
                            "</message>");
        // A contact's message after it: once that is answered, the step's message was handled.
        const std::string mark = "m" + std::to_string(number);
        session.ServerSends("<message from='bob@localhost/a' id='" + mark +
                            "'><body>m</body><request xmlns='urn:xmpp:receipts'/></message>");
        ASSERT_TRUE(TestSupport::WaitUntil(
            [&] { return !session.SentWith("<received xmlns='urn:xmpp:receipts' id='" + mark + "'/>").empty(); },
            5000));
        session.Settle();
        const size_t answered = step.shown ? 1 : 0;
        EXPECT_EQ(session.SentWith("<received xmlns='urn:xmpp:receipts' id='" + id + "'/>").size(), answered);
        EXPECT_EQ(session.SentWith("<delivered/><id>" + id + "</id>").size(), answered);
        if (step.shown) ++shown;
        std::vector<std::string> texts;
        for (const ContactListEvents::Event& event : session.events.Events(CLE_INCOMING_MESSAGE))
            if (Narrow(event.message.text) != "m") texts.push_back(Narrow(event.message.text));
        ASSERT_EQ(texts.size(), shown);
        if (step.shown) {
            EXPECT_EQ(texts.back(), step.text);
        }
    }
}

// The thanks for a right answer reach the stranger even when his next message came in the same read
// and made him a contact of the list before the thanks went out.
TEST_F(PresenceMessagesTest, ARightAnswerIsThankedThoughTheNextMessageCameWithIt)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
    session.host.contactList->SetAntispamConfirm(CZELString(L"thanks"));
    HeldAtTheQuestion(session, "<message from='eve@localhost/x'><body>buy now</body></message>");
    session.ServerSends("<message from='eve@localhost/x'><body>4</body></message>"
                        "<message from='eve@localhost/x'><body>hello</body></message>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
    EXPECT_EQ(Narrow(session.events.Events(CLE_INCOMING_MESSAGE)[0].message.text), "hello");
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] {
            for (const std::string& sent : session.SentWith("<body>thanks</body>"))
                if (sent.find("to='eve@localhost") != std::string::npos) return true;
            return false;
        },
        5000));
}

// A peer writing from ever new JIDs is asked the question, and given a temporary contact, only up to
// the most one account holds; later strangers are dropped, and what the account keeps stays bounded.
TEST_F(PresenceMessagesTest, StrangersWritingFromEverNewJidsAreBounded)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));

    std::string flood;
    for (unsigned i = 0; i <= MaxTempContacts; ++i)
        flood += "<message from='spam" + std::to_string(i) + "@localhost/x'><body>buy now</body></message>";
    session.ServerSends(flood);
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return session.SentWith("<body>2+2?</body>").size() >= MaxTempContacts; }, 20000));
    session.ServerSends("<message from='late@localhost/x'><body>buy now</body></message>");
    EXPECT_EQ(session.SentWith("<body>2+2?</body>").size(), size_t(MaxTempContacts));
    EXPECT_TRUE(session.SentWith("to='late@localhost").empty());
    EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
}

// A stranger who is let through joins the list under his bare JID as it came: one that could be no
// JID (empty, with a control character or a blank, longer than the account tells contacts apart by)
// makes no contact.
TEST_F(PresenceMessagesTest, AStrangersMessageIsTakenOnlyFromAJidThatCouldBeOne)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, false));

    const std::string longest = std::string(ContactStore::MaxJidUnits - 10, 'a') + "@localhost";
    const struct {
        const char* name;
        std::string bare;  // as the stanza's "from" gives it, before "/" and the resource
        bool taken;
        const char* resource;
    } cases[] = {
        {"a JID", "eve@localhost", true, "x"},
        {"the longest the account tells apart", longest, true, "x"},
        {"one longer", "a" + longest, false, "x"},
        {"with a tab", "eve\tx@localhost", false, "x"},
        {"with a line break", "eve\nx@localhost", false, "x"},
        {"with a C1 control (U+0085 in UTF-8)", "eve\xc2\x85x@localhost", false, "x"},
        {"with a C1 control (U+009B in UTF-8)", "eve@local\xc2\x9bhost", false, "x"},
        {"with a blank", "eve x@localhost", false, "x"},
        {"far longer than any JID", std::string(60000, 'x') + "@localhost", false, "x"},
        // The resource begins at the first "/", wherever an "@" stands.
        {"a domain whose resource holds an @ and a /", "gw.localhost", true, "a@b/c"},
    };
    size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.ServerSends("<message from='" + c.bare + "/" + c.resource + "'><body>from a stranger</body></message>");
        const int contact = session.Contact(c.bare);
        if (c.taken) {
            ++delivered;
            EXPECT_NE(contact, 0);
            ASSERT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).size(), delivered);
            EXPECT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).back().id, contact);
        } else {
            EXPECT_EQ(contact, 0);
            EXPECT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).size(), delivered);
        }
    }
}

// The account holds JIDs of up to MaxJidUnits: a longer one is no contact's, not even the contact's
// whose JID it begins with, so nobody can speak or show a status as that contact.
TEST_F(PresenceMessagesTest, AJidLongerThanTheAccountHoldsIsNoContacts)
{
    RosterSession session;
    ASSERT_TRUE(plugin.Loaded());
    session.Create();
    const std::string longest = std::string(ContactStore::MaxJidUnits - 10, 'a') + "@localhost";
    const std::string beginsWithIt = longest + "x";
    const std::string tooLong = std::string(ContactStore::MaxJidUnits, 'c') + "@localhost";
    ASSERT_TRUE(session.SignIn("<item jid='" + longest + "' name='Longest' subscription='both'/>" + "<item jid='" +
                               tooLong + "' name='Too long' subscription='both'/>"));
    const int listed = session.Contact(longest);
    ASSERT_NE(listed, 0);
    EXPECT_EQ(session.Contact(tooLong), 0);

    session.ServerSends("<presence from='" + beginsWithIt + "/x'/>");
    EXPECT_EQ(session.Icons(listed).status, 0);
    session.ServerSends("<message from='" + beginsWithIt + "/x'><body>not the contact</body></message>");
    EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());

    session.ServerSends("<presence from='" + longest + "/x'/>");
    EXPECT_EQ(session.Icons(listed).status, 2);
    session.ServerSends("<message from='" + longest + "/x'><body>the contact</body></message>");
    ASSERT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).size(), 1u);
    EXPECT_EQ(session.events.Events(CLE_INCOMING_MESSAGE)[0].id, listed);
}

// A contact whose resource is as long as XMPP allows (1023 bytes) is heard, also when his whole JID
// is (3071 bytes): his stanzas name him, and the account, in "from" and "to" together past a
// kilobyte, or past eight with every character of the resource written as an entity. His presence
// shows in the list, his message reaches his chat, and the user's answer goes to that resource whole.
TEST_F(PresenceMessagesTest, AContactWithAResourceAsLongAsXmppAllowsIsHeard)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::string euro = "\xe2\x82\xac";
    std::string euros;
    for (int i = 0; i < 341; ++i) euros += euro;
    std::string markup;
    while (markup.size() < 1023) markup += "'&<>\"";
    markup.resize(1023);
    // A localpart and a domainpart of 1023 bytes each, the domain in labels of 63.
    std::string domain = std::string(63, 'd');
    while (domain.size() < 1023) domain += "." + std::string(63, 'd');
    const std::string longest = std::string(1023, 'l') + "@" + domain;
    const struct {
        const char* name;
        std::string bare;
        std::string resource;  // 1023 bytes of UTF-8
    } cases[] = {
        {"a short JID", "bob@localhost", std::string(1023, 'r')},
        {"a resource of characters beyond ASCII", "bob@localhost", euros},
        {"a resource of markup characters", "bob@localhost", markup},
        {"every part as long as XMPP allows", longest, std::string(1023, 'r')},
        {"every part as long as XMPP allows, each character of the resource an entity", longest,
         std::string(1023, '\'')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.resource.size(), 1023u);
        RosterSession session;
        const unsigned id = session.Create();
        ASSERT_TRUE(session.SignIn("<item jid='" + c.bare + "' name='Bob' subscription='both'/>"));
        const int bob = session.Contact(c.bare);
        ASSERT_NE(bob, 0);
        const std::string full = c.bare + "/" + c.resource;
        const std::string addressed = " to='alice@localhost/ZEL PDA' id='" + std::string(64, 'i') + "'";
        session.ServerSends("<presence from='" + EscapeXmlText(full) + "'" + addressed + "><show>dnd</show></presence>");
        EXPECT_EQ(session.Icons(bob).status, 14);
        session.ServerSends("<message from='" + EscapeXmlText(full) + "'" + addressed +
                            " type='chat'><body>from far away</body></message>");
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, bob));
        EXPECT_EQ(Narrow(session.events.Events(CLE_INCOMING_MESSAGE)[0].message.text), "from far away");

        const std::string sent = AnswerGotIt(session, id, bob);
        EXPECT_NE(sent.find(" to='" + EscapeXmlText(full) + "'"), std::string::npos) << sent.substr(0, 200);
    }
}

// A presence from a resource longer than XMPP allows (over 1023 bytes) is dropped, not kept nor cut:
// the contact does not come on line, nobody is asked what that resource's client is, and its leaving
// changes nothing. His message is still heard; the answer goes to a resource he really has.
TEST_F(PresenceMessagesTest, APresenceFromAResourceLongerThanXmppAllowsIsDropped)
{
    ASSERT_TRUE(plugin.Loaded());
    std::string euros;
    for (int i = 0; i < 342; ++i) euros += "\xe2\x82\xac";
    const struct {
        const char* name;
        std::string resource;
    } cases[] = {
        {"1024 bytes", std::string(1024, 'r')},
        {"1026 bytes in 342 characters", euros},
        {"a short resource's name and more", "home" + std::string(1020, 'r')},
        {"as long as a tag's attributes may be", std::string(19 * 1024, 'r')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        const unsigned id = session.Create();
        ASSERT_TRUE(session.SignIn(kBob));
        const int bob = session.Contact("bob@localhost");
        ASSERT_NE(bob, 0);
        const std::string full = "bob@localhost/" + c.resource;
        session.ServerSends("<presence from='" + full + "'><show>dnd</show></presence>");
        EXPECT_EQ(session.Icons(bob).status, 0);
        EXPECT_TRUE(session.SentWith(c.resource.substr(0, 64)).empty());

        session.ServerSends("<presence from='bob@localhost/home'><show>away</show></presence>");
        EXPECT_EQ(session.Icons(bob).status, 11);
        session.ServerSends("<presence from='" + full + "'><show>dnd</show></presence>");
        session.ServerSends("<presence from='" + full + "' type='unavailable'/>");
        EXPECT_EQ(session.Icons(bob).status, 11);

        session.ServerSends("<message from='" + full + "' type='chat'><body>from far away</body></message>");
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, bob));
        const std::string sent = AnswerGotIt(session, id, bob);
        EXPECT_NE(sent.find(" to='bob@localhost/home'"), std::string::npos) << sent.substr(0, 200);
    }
}

// Until the roster of the program's first sign-in has come, the account knows nobody: a message that
// comes before it from a contact the list holds already (as the list file left it) is his, and
// reaches him, even while messages from people not in the list are refused.
TEST_F(PresenceMessagesTest, AListedContactsMessageBeforeTheRosterReachesHim)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    const unsigned id = session.Create();
    CContactListData& list = *session.host.contactList;
    list.SetAntispamMsgsFromNIL(false);
    const int friends = list.AddGroup(id);
    list.SetPropertyString(friends, CZELString(L"Account name"), CZELString(L"Friends"));
    const int bob = list.AddContact(id, friends);
    list.SetPropertyString(bob, CZELString(L"Account name"), CZELString(L"bob@localhost"));
    list.SetPropertyString(bob, CZELString(L"CL Alias"), CZELString(L"Bob"));

    ASSERT_TRUE(session.SignIn(kBob, AccountStatus::Online,
                               "<message from='bob@localhost/x' type='chat'><body>early</body></message>"));
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, bob));
    ASSERT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).size(), 1u);
    EXPECT_EQ(Narrow(session.events.Events(CLE_INCOMING_MESSAGE)[0].message.text), "early");
    EXPECT_EQ(session.Rows(), std::vector<std::string>({"Friends", "Friends|bob@localhost|Bob|3"}));
    EXPECT_EQ(session.Contact("bob@localhost"), bob);
}

// Two accounts may sign in as one JID, or as one differing only in letter case: each has a list of
// its own, and a sender the second's list does not hold is a stranger to it, even while the first
// holds him: his message to the second never reaches the first's contact.
TEST_F(PresenceMessagesTest, TwoAccountsOfOneJidKeepTheirContactsApart)
{
    ASSERT_TRUE(plugin.Loaded());
    for (const char* second : {"alice", "ALICE"}) {
        SCOPED_TRACE(second);
        RosterSession session;
        const unsigned first = session.Create();
        ASSERT_TRUE(session.SignIn(kBob));
        const int bob = session.Contact("bob@localhost");
        ASSERT_NE(bob, 0);

        CContactListData& list = *session.host.contactList;
        const unsigned other = session.host.CreateAccount(GUID_XMPP_PROTOCOL);
        ASSERT_NE(other, 0u);
        session.host.Configure(other, WideFromUtf8(second), L"alicepw", 5222);
        session.id = other;
        session.Settle();
        JabberTest::ServerScript script;
        script.user = second;
        session.service.Serve(script);
        session.host.SetStatus(other, AccountStatus::Online);
        ASSERT_TRUE(session.host.WaitForStatuses(other, {AccountStatus::Connecting, AccountStatus::Online}));
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith("<presence").empty(); }, 10000));
        session.Settle();
        list.SetAntispamMsgsFromNIL(true);
        session.events.Clear();

        session.ServerSends("<message from='bob@localhost/x' type='chat'><body>to the second</body></message>");
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
        session.Settle();
        const std::vector<ContactListEvents::Event> shown = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(Narrow(shown[0].message.text), "to the second");
        EXPECT_NE(int(shown[0].id), bob);
        EXPECT_EQ(list.GetItemAccount(int(shown[0].id)), other);
        EXPECT_EQ(session.Contact("bob@localhost"), int(shown[0].id));
        EXPECT_EQ(list.GetItemAccount(bob), first);
        EXPECT_EQ(JabberTest::ContactByJid(list, first, "bob@localhost"), bob);
    }
}

// Between sign-in and the roster, a sender the list does not hold yet may be a contact the roster
// is about to bring: his messages wait for it, and then reach a contact as his, while a stranger's
// meet the anti-spam settings as ever. The oldest of those waiting go beyond the bound.
TEST_F(PresenceMessagesTest, MessagesFromUnknownSendersBeforeTheRosterWaitForIt)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::string kEve = "<item jid='eve@localhost' name='Eve' subscription='both'/>";
    const struct {
        const char* name;
        bool takeStrangers;  // asked the question "2+2?" when set, refused otherwise
    } cases[] = {{"messages from people not in the list refused", false}, {"strangers asked the question", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        session.Create();
        CContactListData& list = *session.host.contactList;
        list.SetAntispamMsgsFromNIL(c.takeStrangers);
        list.SetAntispamEnable(c.takeStrangers);
        list.SetAntispamQuestion(CZELString(L"2+2?"));
        list.SetAntispamAnswer(CZELString(L"4"));
        ASSERT_TRUE(session.SignIn(kBob + kEve, AccountStatus::Online,
                                   "<message from='eve@localhost/x' type='chat'><body>early</body></message>"
                                   "<message from='mallory@localhost/x' type='chat'><body>buy now</body></message>"));
        const int eve = session.Contact("eve@localhost");
        ASSERT_NE(eve, 0);
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE, eve));
        ASSERT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).size(), 1u);
        EXPECT_EQ(Narrow(session.events.Events(CLE_INCOMING_MESSAGE)[0].message.text), "early");
        if (c.takeStrangers) {
            EXPECT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith("<body>2+2?</body>").empty(); }, 5000));
            session.Settle();
            const std::vector<std::string> asked = session.SentWith("<body>2+2?</body>");
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_NE(asked[0].find("to='mallory@localhost"), std::string::npos) << asked[0];
        } else {
            EXPECT_TRUE(session.SentWith("<body>2+2?</body>").empty());
            EXPECT_EQ(session.Contact("mallory@localhost"), 0);
        }
    }

    RosterSession session;
    session.Create();
    std::string early;
    for (int i = 0; i <= JabberAccount::MaxEarlyMessages; ++i)
        early += "<message from='eve@localhost/x' type='chat'><body>" + std::to_string(i) + "</body></message>";
    ASSERT_TRUE(session.SignIn(kEve, AccountStatus::Online, early));
    const int eve = session.Contact("eve@localhost");
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] { return session.events.Events(CLE_INCOMING_MESSAGE).size() >= size_t(JabberAccount::MaxEarlyMessages); },
        10000));
    session.Settle();
    const std::vector<JabberTest::ContactListEvents::Event> delivered = session.events.Events(CLE_INCOMING_MESSAGE);
    ASSERT_EQ(delivered.size(), size_t(JabberAccount::MaxEarlyMessages));
    EXPECT_EQ(delivered.front().id, eve);
    EXPECT_EQ(Narrow(delivered.front().message.text), "1");
    EXPECT_EQ(Narrow(delivered.back().message.text), std::to_string(JabberAccount::MaxEarlyMessages));

    // A roster that never comes leaves nothing waiting: the message is taken as it stands.
    RosterSession refused;
    refused.Create();
    refused.host.contactList->SetAntispamMsgsFromNIL(true);
    JabberTest::ServerScript script;
    script.rosterAnswer = JabberTest::ServerScript::RosterAnswer::Error;
    script.beforeRoster = "<message from='eve@localhost/x' type='chat'><body>early</body></message>";
    refused.service.Serve(script);
    refused.host.SetStatus(refused.id, AccountStatus::Online);
    ASSERT_TRUE(refused.events.WaitFor(CLE_INCOMING_MESSAGE));
    EXPECT_EQ(Narrow(refused.events.Events(CLE_INCOMING_MESSAGE)[0].message.text), "early");
    refused.host.SetStatus(refused.id, AccountStatus::Offline);
}

// What waits for the roster is bounded in bytes as well: a stanza may hold megabytes, and a server
// that delays the roster could have a hundred of them kept. The oldest go first; one that alone
// outweighs the bound does not wait, and is taken as it stands.
TEST_F(PresenceMessagesTest, MessagesWaitingForTheRosterAreBoundedInBytes)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::string kEve = "<item jid='eve@localhost' name='Eve' subscription='both'/>";
    // Two of these fit the bound, three do not.
    const size_t body = JabberAccount::MaxEarlyBytes * 2 / 5;
    struct Case {
        const char* name;
        std::vector<size_t> bodies;  // in the order sent, each body its index then filler
        std::vector<char> delivered; // the indices that reach Eve
    } cases[] = {
        {"the oldest go", {body, body, body, body, body}, {'3', '4'}},
        {"one too large to wait", {JabberAccount::MaxEarlyBytes + 1}, {'0'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        session.Create();
        session.host.contactList->SetAntispamMsgsFromNIL(true);
        std::string early;
        for (size_t i = 0; i < c.bodies.size(); ++i)
            early += "<message from='eve@localhost/x' type='chat'><body>" + std::to_string(i) +
                     std::string(c.bodies[i], 'x') + "</body></message>";
        ASSERT_TRUE(session.SignIn(kEve, AccountStatus::Online, early));
        ASSERT_TRUE(TestSupport::WaitUntil(
            [&] { return session.events.Events(CLE_INCOMING_MESSAGE).size() >= c.delivered.size(); }, 10000));
        session.Settle();
        std::vector<char> got;
        for (const ContactListEvents::Event& event : session.events.Events(CLE_INCOMING_MESSAGE))
            got.push_back(event.message.text.GetLength() ? char(event.message.text.GetBuffer()[0]) : '?');
        EXPECT_EQ(got, c.delivered);
    }
}

// A stranger's subscription request is sent once: held while he is asked the question, it is what
// reaches the user once his answer is right, in his chat as a list contact, with its menu items;
// until then his chat offers no answer to a request the user has not seen.
TEST_F(PresenceMessagesTest, AStrangersSubscriptionRequestReachesTheUserOnceHeAnswersRight)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
    CContactListData& list = *session.host.contactList;
    list.SetAntispamConfirm(CZELString(L"thanks"));

    HeldAtTheQuestion(session, "<presence from='grace@localhost/x' type='subscribe'/>");
    const int held = list.FindOrAddContact(session.id, CZELString(L"grace@localhost"));
    ASSERT_NE(list.IsTempContact(held), 0);
    EXPECT_EQ(JabberTest::RowsOf(JabberTest::ChatMenuOf(*session.host.manager, session.id, held)),
              JabberTest::MenuRows({"5000", "5001"}));
    session.ServerSends("<message from='grace@localhost/x'><body>4</body></message>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
    const JabberTest::ContactListEvents::Event delivered = session.events.Events(CLE_INCOMING_MESSAGE)[0];
    EXPECT_EQ(Narrow(delivered.message.text), "Authorization request: ");
    EXPECT_NE(delivered.message.kind, -1);
    EXPECT_EQ(delivered.id, session.Contact("grace@localhost"));
    EXPECT_EQ(delivered.message.contactId, int(delivered.id));
    EXPECT_EQ(list.IsTempContact(int(delivered.id)), 0);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith("<body>thanks</body>").empty(); }, 5000));
    const CPopupMenu menu = JabberTest::ChatMenuOf(*session.host.manager, session.id, int(delivered.id));
    EXPECT_NE(JabberTest::ItemNamed(menu, "Accept"), nullptr) << ::testing::PrintToString(JabberTest::RowsOf(menu));
    EXPECT_NE(JabberTest::ItemNamed(menu, "Decline"), nullptr);
}

// A stranger's subscription request refused while the list's top level is full (held at the question
// and answered right then, or refused with the filter off) reaches the user when there is room,
// before the message that lets him in; until it has, his chat offers no answer to it.
TEST_F(PresenceMessagesTest, AStrangersRequestRefusedWhileTheListIsFullReachesTheUserBeforeHisNextMessage)
{
    const struct {
        const char* name;
        bool asking;
    } cases[] = {{"held at the question, answered right while full", true}, {"refused with the filter off", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, c.asking));
        CContactListData& list = *session.host.contactList;
        list.SetAntispamConfirm(CZELString(L"thanks"));
        std::vector<int> top;
        while (top.size() < MaxTopLevelContacts) top.push_back(list.AddContact(session.id, 0));
        ASSERT_NE(top.back(), 0);

        if (c.asking) {
            HeldAtTheQuestion(session, "<presence from='grace@localhost/x' type='subscribe'/>");
            session.ServerSends("<message from='grace@localhost/x'><body>4</body></message>");
            EXPECT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith("<body>thanks</body>").empty(); }, 5000));
        } else {
            session.ServerSends("<presence from='grace@localhost/x' type='subscribe'/>");
        }
        session.Settle();
        EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
        const int refused = list.FindOrAddContact(session.id, CZELString(L"grace@localhost"));
        ASSERT_NE(list.IsTempContact(refused), 0);
        EXPECT_EQ(JabberTest::ItemNamed(JabberTest::ChatMenuOf(*session.host.manager, session.id, refused), "Accept"),
                  nullptr);

        list.RemoveContact(top.back());
        session.Settle();
        session.ServerSends("<message from='grace@localhost/x'><body>hello</body></message>");
        ASSERT_NO_FATAL_FAILURE(RequestShownBeforeHello(session));
    }
}

// A stranger's subscription request that comes while strangers' messages are not taken is dropped,
// never shown: when he later gets through, his chat offers no answer to it.
TEST_F(PresenceMessagesTest, AStrangersRequestDroppedUnshownIsNeverOfferedAnAnswer)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
    CContactListData& list = *session.host.contactList;
    list.SetAntispamConfirm(CZELString(L"thanks"));
    HeldAtTheQuestion(session, "<message from='grace@localhost/x'><body>hi</body></message>");
    list.SetAntispamMsgsFromNIL(false);
    session.ServerSends("<presence from='grace@localhost/x' type='subscribe'/>");
    list.SetAntispamMsgsFromNIL(true);
    session.ServerSends("<message from='grace@localhost/x'><body>4</body></message>");
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith("<body>thanks</body>").empty(); }, 5000));
    session.ServerSends("<message from='grace@localhost/x'><body>hello</body></message>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
    session.Settle();
    const std::vector<ContactListEvents::Event> shown = session.events.Events(CLE_INCOMING_MESSAGE);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Narrow(shown[0].message.text), "hello");
    const CPopupMenu menu = JabberTest::ChatMenuOf(*session.host.manager, session.id, int(shown[0].id));
    EXPECT_EQ(JabberTest::ItemNamed(menu, "Accept"), nullptr) << ::testing::PrintToString(JabberTest::RowsOf(menu));
    EXPECT_EQ(JabberTest::ItemNamed(menu, "Decline"), nullptr);
}

// A stranger who answered wrong is kept out while the question is asked, and his subscription
// request with him: once the question is off and lets him in, the request reaches the user before
// his message, with its answers in his chat.
TEST_F(PresenceMessagesTest, ARequestOfAStrangerWhoAnsweredWrongReachesTheUserOnceTheQuestionIsOff)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
    CContactListData& list = *session.host.contactList;
    HeldAtTheQuestion(session, "<message from='grace@localhost/x'><body>hi</body></message>");
    session.ServerSends("<message from='grace@localhost/x'><body>5</body></message>"
                        "<presence from='grace@localhost/x' type='subscribe'/>");
    EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());

    list.SetAntispamEnable(false);
    session.ServerSends("<message from='grace@localhost/x'><body>hello</body></message>");
    ASSERT_NO_FATAL_FAILURE(RequestShownBeforeHello(session));
}

// A stranger whose message waits for his answer to the question, and whom the user then adds to a
// group (the server pushes the item), becomes a contact of that group at once: his temporary
// contact is no group's, and his next message reaches the user without the question.
TEST_F(PresenceMessagesTest, AStrangerHeldAtTheQuestionAndThenAddedBecomesAContactOfHisGroup)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
    CContactListData& list = *session.host.contactList;

    HeldAtTheQuestion(session, "<message from='eve@localhost/x'><body>hello</body></message>");

    session.ServerSends("<iq type='set' id='add'><query xmlns='jabber:iq:roster'><item jid='eve@localhost' name='Eve' "
                        "subscription='none'><group>Friends</group></item></query></iq>");
    const std::vector<std::string> rows = session.Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Friends|eve@localhost|Eve|0"), rows.end())
        << ::testing::PrintToString(rows);
    const int eve = session.Contact("eve@localhost");
    ASSERT_NE(eve, 0);
    EXPECT_EQ(list.IsTempContact(eve), 0);

    session.ServerSends("<message from='eve@localhost/x'><body>again</body></message>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
    EXPECT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).back().id, eve);
    EXPECT_EQ(Narrow(session.events.Events(CLE_INCOMING_MESSAGE).back().message.text), "again");
}

// A stranger's subscription request the filter keeps (held at the question, after a wrong answer, or
// refused while the list's top level is full) reaches the user as soon as the user adds him to a group,
// on the contact he becomes, with its answers in his chat; his next message then comes alone. So too
// when he was added elsewhere and the roster of the next sign-in brings him.
TEST_F(PresenceMessagesTest, AStrangersKeptRequestReachesTheUserOnceTheUserAddsHim)
{
    enum Refusal { AtTheQuestion, AfterAWrongAnswer, WhileTheListIsFull };
    const char subscribe[] = "<presence from='grace@localhost/x' type='subscribe'/>";
    const char graceItem[] = "<item jid='grace@localhost' name='Grace' subscription='none'><group>Friends</group></item>";
    const struct {
        const char* name;
        Refusal refusal;
        bool atTheNextSignIn;
    } cases[] = {
        {"held at the question", AtTheQuestion, false},
        {"after a wrong answer", AfterAWrongAnswer, false},
        {"refused while the list is full", WhileTheListIsFull, false},
        {"held at the question, in the roster of the next sign-in", AtTheQuestion, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, c.refusal != WhileTheListIsFull));
        CContactListData& list = *session.host.contactList;
        if (c.refusal == WhileTheListIsFull) {
            std::vector<int> top;
            while (top.size() < MaxTopLevelContacts) top.push_back(list.AddContact(session.id, 0));
            ASSERT_NE(top.back(), 0);
        }
        if (c.refusal == WhileTheListIsFull)
            session.ServerSends(subscribe);
        else
            KeepGracesRequest(session, c.refusal == AfterAWrongAnswer);
        EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
        const int stranger = list.FindOrAddContact(session.id, CZELString(L"grace@localhost"));
        ASSERT_NE(list.IsTempContact(stranger), 0);

        if (c.atTheNextSignIn) {
            session.host.SetStatus(session.id, AccountStatus::Offline);
            session.Settle();
            JabberTest::ServerScript script;
            script.rosterItems = std::string(kBob) + graceItem;
            session.service.Serve(script);
            session.host.SetStatus(session.id, AccountStatus::Online);
            ASSERT_TRUE(TestSupport::WaitUntil(
                [&] { return session.service.Session(1) && !session.service.Session(1)->SentWith("<presence").empty(); },
                10000));
            session.Settle();
        } else {
            session.ServerSends("<iq type='set' id='add'><query xmlns='jabber:iq:roster'>" + std::string(graceItem) +
                                "</query></iq>");
        }
        const int grace = session.Contact("grace@localhost");
        ASSERT_NE(grace, 0);
        EXPECT_EQ(list.GetContactGroup(grace), session.Group("Friends"));
        EXPECT_EQ(list.IsTempContact(stranger), 0);
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
        session.Settle();
        ASSERT_NO_FATAL_FAILURE(RequestShownThenHello(session, grace));
    }
}

// A stranger whose subscription request the filter keeps (his question unanswered, or answered
// wrong), and whose roster item the server removes (the user declined him on another device), goes
// with what is kept of him: his temporary contact goes, and when he later gets through, his request
// never reaches the user. Another stranger kept beside him keeps his, and the list is as it was.
TEST_F(PresenceMessagesTest, AStrangersKeptRequestGoesWithHisRemovedRosterItem)
{
    for (const KeptRequest& c : KeptRequests) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
        CContactListData& list = *session.host.contactList;
        KeepGracesRequest(session, c.wrongAnswer);
        session.ServerSends("<presence from='henry@localhost/x' type='subscribe'/>");
        EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
        const int grace = list.FindOrAddContact(session.id, CZELString(L"grace@localhost"));
        const int henry = list.FindOrAddContact(session.id, CZELString(L"henry@localhost"));
        ASSERT_NE(list.IsTempContact(grace), 0);
        ASSERT_NE(list.IsTempContact(henry), 0);
        const std::vector<std::string> rows = session.Rows();

        session.ServerSends("<iq type='set' id='gone'><query xmlns='jabber:iq:roster'><item jid='grace@localhost' "
                            "subscription='remove'/></query></iq>");
        EXPECT_EQ(list.IsTempContact(grace), 0);
        EXPECT_EQ(list.GetItemAccount(grace), 0u);
        EXPECT_NE(list.IsTempContact(henry), 0);
        EXPECT_EQ(session.Rows(), rows);

        // With the question off, both get through with their next message.
        list.SetAntispamEnable(false);
        session.ServerSends("<message from='grace@localhost/x'><body>hello</body></message>"
                            "<message from='henry@localhost/x'><body>hi</body></message>");
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return session.events.Events(CLE_INCOMING_MESSAGE).size() >= 3; }, 5000))
            << session.events.Events(CLE_INCOMING_MESSAGE).size();
        session.Settle();
        const int listedGrace = session.Contact("grace@localhost");
        const int listedHenry = session.Contact("henry@localhost");
        ASSERT_NE(listedGrace, 0);
        ASSERT_NE(listedHenry, 0);
        std::vector<std::string> toGrace, toHenry;
        for (const ContactListEvents::Event& event : session.events.Events(CLE_INCOMING_MESSAGE)) {
            if (int(event.id) == listedGrace) toGrace.push_back(Narrow(event.message.text));
            if (int(event.id) == listedHenry) toHenry.push_back(Narrow(event.message.text));
        }
        EXPECT_EQ(toGrace, std::vector<std::string>{"hello"});
        EXPECT_EQ(toHenry, (std::vector<std::string>{"Authorization request: ", "hi"}));
        EXPECT_EQ(JabberTest::ItemNamed(JabberTest::ChatMenuOf(*session.host.manager, session.id, listedGrace), "Accept"),
                  nullptr);
        EXPECT_NE(JabberTest::ItemNamed(JabberTest::ChatMenuOf(*session.host.manager, session.id, listedHenry), "Accept"),
                  nullptr);
    }
}

// The user deleting the contacts at the list's top level deletes those he sees there: a stranger
// whose subscription request the filter keeps is none of them, and once he gets through his request
// reaches the user with its answers in his chat.
TEST_F(PresenceMessagesTest, DeletingTheTopLevelLeavesAStrangersKeptRequest)
{
    RosterSession session;
    ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, false));
    CContactListData& list = *session.host.contactList;
    // Let in unasked, Oscar stands at the top level.
    session.ServerSends("<message from='oscar@localhost/x'><body>hi</body></message>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
    ASSERT_NE(session.Contact("oscar@localhost"), 0);
    session.events.Clear();
    list.SetAntispamEnable(true);
    HeldAtTheQuestion(session, "<presence from='grace@localhost/x' type='subscribe'/>");
    const int stranger = list.FindOrAddContact(session.id, CZELString(L"grace@localhost"));
    ASSERT_NE(list.IsTempContact(stranger), 0);

    session.host.manager->DeleteGroup(session.id, 0);
    session.Settle();
    EXPECT_EQ(session.Contact("oscar@localhost"), 0);
    EXPECT_NE(list.IsTempContact(stranger), 0);

    list.SetAntispamEnable(false);
    session.ServerSends("<message from='grace@localhost/x'><body>hello</body></message>");
    ASSERT_NO_FATAL_FAILURE(RequestShownBeforeHello(session));
}

// A stranger whose subscription request the filter keeps (held at the question, or after a wrong
// answer), whom the user finds by his JID and picks "Send message" for: he becomes one contact of the
// list, his temporary contact goes, and the request reaches the user on that contact at once, with
// its answers in his chat; his next message comes there alone, unasked.
TEST_F(PresenceMessagesTest, SendMessageOnAStrangersSearchRowMakesOneContactThatTakesHisKeptRequest)
{
    for (const KeptRequest& c : KeptRequests) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        ASSERT_NO_FATAL_FAILURE(SignInTakingStrangers(session, true));
        CContactListData& list = *session.host.contactList;
        KeepGracesRequest(session, c.wrongAnswer);
        session.Settle();
        EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
        // The row a search for his JID shows stands for his temporary contact.
        const int stranger = list.FindOrAddContact(session.id, CZELString(L"grace@localhost"));
        ASSERT_NE(list.IsTempContact(stranger), 0);
        const size_t questions = session.SentWith("<body>2+2?</body>").size();

        const int listed = ListContactForSearchRow(list, session.host.manager.get(), session.id, stranger);
        ASSERT_NE(listed, stranger);
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE)) << "the kept request never reached the user";
        session.Settle();
        EXPECT_EQ(list.IsTempContact(stranger), 0);
        EXPECT_EQ(list.GetItemAccount(stranger), 0u);
        EXPECT_EQ(session.Contact("grace@localhost"), listed);
        EXPECT_EQ(list.FindOrAddContact(session.id, CZELString(L"grace@localhost")), listed);
        ASSERT_NO_FATAL_FAILURE(RequestShownThenHello(session, listed));
        EXPECT_EQ(session.SentWith("<body>2+2?</body>").size(), questions);
    }
}

}  // namespace

namespace {

// The pictures a contact shows: the kind's status picture with the status's overlay, the kind's
// "not in list" picture outside the groups, and the not-authorised mark until a subscription to the
// contact stands.
TEST_F(PresenceMessagesTest, ContactIconsByStatusGroupAndSubscription)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    session.Create();
    ASSERT_TRUE(session.SignIn(std::string(kBob) + "<item jid='carol@localhost' name='Carol' subscription='from'/>"));
    CSkinImages& skin = *session.host.skinImages;
    auto image = [&](const wchar_t* name) {
        const int index = skin.AcquireImage(CZELString(name));
        skin.ReleaseImage(index);
        return index;
    };
    auto kinds = [](const StatusInfo& info) {
        std::vector<int> out;
        for (int i = 0; i < info.kinds.GetCount(); ++i) out.push_back(info.kinds[i]);
        return out;
    };
    const int bob = session.Contact("bob@localhost"), carol = session.Contact("carol@localhost");
    struct Case {
        const char* presence;
        std::vector<int> expected;
    } cases[] = {
        {"<presence from='bob@localhost/a' type='unavailable'/>", {image(L"goxxmpp_stoffline.png")}},
        {"<presence from='bob@localhost/a'/>", {image(L"goxxmpp_stonline.png")}},
        {"<presence from='bob@localhost/a'><show>away</show></presence>",
         {image(L"goxxmpp_stonline.png"), image(L"zel_staway.png")}},
        {"<presence from='bob@localhost/a'><show>dnd</show><x xmlns='zel:x:status' value='8'/></presence>",
         {image(L"goxxmpp_stonline.png"), image(L"zel_stoccupied.png")}},
        {"<presence from='bob@localhost/a'><show>chat</show></presence>",
         {image(L"goxxmpp_stonline.png"), image(L"zel_stfreeforchat.png")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presence);
        session.ServerSends(c.presence);
        StatusInfo info = session.Icons(bob);
        EXPECT_EQ(kinds(info), c.expected);
        EXPECT_EQ(info.images.GetCount(), 0);
    }
    StatusInfo marked = session.Icons(carol);
    ASSERT_EQ(marked.images.GetCount(), 1);
    EXPECT_EQ(marked.images[0], image(L"proto_authrequired.png"));

    session.ServerSends("<message from='eve@localhost/x'><body>hi</body></message>");
    const int eve = session.Contact("eve@localhost");
    ASSERT_NE(eve, 0);
    EXPECT_EQ(kinds(session.Icons(eve)), std::vector<int>{image(L"goxxmpp_stnotinlist.png")});
}

// The mark comes from what the list holds: a contact the roster did not name keeps the subscription
// stored with him (or none), and one the roster named shows the roster's, as his presence changes.
TEST_F(PresenceMessagesTest, TheNotAuthorisedMarkFollowsTheListsSubscription)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    session.Create();
    IContactListData& list = session.List();
    struct Case {
        const char* jid;
        int stored;  // -1: no value stored
        size_t marks;
    } cases[] = {
        {"both@localhost", 3, 0},
        {"to@localhost", 1, 0},
        {"from@localhost", 2, 1},
        {"none@localhost", 0, 1},
        {"unknown@localhost", -1, 0},
        {"bob@localhost", 3, 1},  // the roster says "none"
    };
    for (const Case& c : cases) {
        const int contact = list.AddContact(session.id, 0);
        list.SetPropertyString(contact, CZELString(L"Account name"), CZELString(c.jid, -1, CP_UTF8));
        const char stored = char(c.stored);
        if (c.stored >= 0) list.SetPropertyByte(contact, CZELString(L"Subscription"), &stored);
    }
    ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='none'><group>Friends</group></item>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jid);
        const int contact = session.Contact(c.jid);
        ASSERT_NE(contact, 0);
        session.events.Clear();
        session.ServerSends("<presence from='" + std::string(c.jid) + "/pc'/>");
        ASSERT_TRUE(session.events.WaitFor(CLE_CONTACT_STATUS));
        const std::vector<JabberTest::ContactListEvents::Event> told = session.events.Events(CLE_CONTACT_STATUS);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].id, contact);
        EXPECT_EQ(size_t(told[0].status.images.GetCount()), c.marks);
        EXPECT_EQ(size_t(session.Icons(contact).images.GetCount()), c.marks);
    }
}

}  // namespace
