// The program's menus as an XMPP account adjusts them, captured as tables through the protocols
// manager: the items kept in each state, the items added (text, image, place) and what choosing
// them does, on the account's queue.

// Winsock's header, which the test peers' headers bring, must come before windows.h.
#include <winsock2.h>

#include "Jabber/tests/MenuRows.h"
#include "Jabber/tests/RosterSession.h"

#include "Handheld/tests/OpenedAddresses.h"
#include "Jabber/account/MailNotice.h"

#include <gtest/gtest.h>


namespace {

using JabberTest::HostMenu;
using JabberTest::ItemNamed;
using JabberTest::RowsOf;
using JabberTest::Narrow;
using JabberTest::PluginLibrary;
using JabberTest::RosterSession;
// How to read a row: a bare number is a host item, "-" a separator, "|image" an item with a
// picture, "|-1" one without, and "|none" at the end an item that does nothing when chosen.
typedef JabberTest::MenuRows Rows;

// One contact for each subscription state, because the state decides which authorization items a
// contact's menu gets.
const char kRoster[] =
    "<item jid='none@localhost' name='None' subscription='none'><group>Friends</group></item>"
    "<item jid='to@localhost' name='To' subscription='to'><group>Friends</group></item>"
    "<item jid='from@localhost' name='From' subscription='from'><group>Friends</group></item>"
    "<item jid='both@localhost' name='Both' subscription='both'><group>Friends</group></item>";

class MenusTest : public ::testing::Test {
protected:
    // The destructor sets longer timings again while plugin is still loaded, so these short ones
    // do not carry over into the next test.
    MenusTest() { plugin.SetTimings(300, 0); }
    ~MenusTest() override { plugin.SetTimings(15000, 60000); }

    // The account changes the menu it is given, so each call starts from a fresh one. The ids are
    // a parameter because the result depends on the items already there.
    Rows Account(unsigned id, std::initializer_list<int> ids)
    {
        CPopupMenu menu = HostMenu(ids);
        EXPECT_TRUE(session.host.manager->FillAccountMenu(id, &menu));
        return RowsOf(menu);
    }
    // Offers the same eight host items each time. 2006 and 2010 are in none of the results
    // expected below, so the account takes them out in each state tested.
    Rows Group(int groupId)
    {
        CPopupMenu menu = HostMenu({2000, 2001, 2002, 2003, 2004, 2005, 2006, 2010});
        EXPECT_TRUE(session.host.manager->FillGroupMenu(session.id, groupId, &menu));
        return RowsOf(menu);
    }
    // Returns the menu and not its rows because the tests go on to choose items. ItemNamed points
    // into the menu, so a caller keeps it in a variable for as long as it uses the item.
    CPopupMenu ContactMenu(int contactId)
    {
        CPopupMenu menu = JabberTest::ContactHostMenu();
        EXPECT_TRUE(session.host.manager->FillContactMenu(session.id, contactId, &menu));
        return menu;
    }
    CPopupMenu ChatMenu(int contactId)
    {
        CPopupMenu menu = JabberTest::ChatHostMenu();
        EXPECT_TRUE(session.host.manager->FillChatMenu(session.id, contactId, &menu));
        return menu;
    }

    // Members are destroyed in reverse order, so the session ends while the plug-in it runs on is
    // still loaded. Keep plugin before session.
    PluginLibrary plugin;
    RosterSession session;
};

// Runs through one session in order: menus while signed in, then the answers to authorization
// requests, then the same menus offline. The contact ids found at the start serve all three parts,
// and menus captured early are used later to choose from.
TEST_F(MenusTest, MenusOnlineAndOffline)
{
    ASSERT_TRUE(plugin.Loaded());
    session.Create();
    ASSERT_TRUE(session.SignIn(kRoster));
    // The sender is not in the roster, so the message creates a temporary contact. It belongs to
    // no group, which the check for group 0 below confirms.
    session.ServerSends("<message from='temp@localhost/x' type='chat'><body>hi</body></message>");
    const int friends = session.Group("Friends");
    const int none = session.Contact("none@localhost"), to = session.Contact("to@localhost");
    const int from = session.Contact("from@localhost"), both = session.Contact("both@localhost");
    const int temp = session.Contact("temp@localhost");
    // An id of 0 means not found; the rows printed on failure show what the list held instead.
    ASSERT_TRUE(friends && none && to && from && both && temp) << ::testing::PrintToString(session.Rows());
    ASSERT_EQ(session.List().GetContactGroup(temp), 0);

    // Online.
    EXPECT_EQ(Account(session.id, {1001, 1002, 1003, 1004, 1005}),
              Rows({"1001", "1002", "1003", "1004", "1005", "Add contact|image"}));
    // Without 1004 in the host's menu, "Add contact" is not added either.
    EXPECT_EQ(Account(session.id, {1001, 1002, 1003, 1005}), Rows({"1001", "1002", "1003", "1005"}));
    // Group 0 stands for no group: it loses 2004 and gets no "Add contact", both of which a real
    // group has.
    EXPECT_EQ(Group(0), Rows({"2000", "2001", "2002", "2003", "2005"}));
    EXPECT_EQ(Group(friends), Rows({"2000", "2001", "2002", "2003", "2004", "2005", "-", "Add contact|image"}));
    // What stays of 4000 to 4012 for a contact in the roster: 4000, 4002, 4006 and 4012 are
    // removed, and a separator sets off the items added after it.
    const Rows inGroup = {"4001", "4003", "4004", "4005", "4007", "4008", "4009", "4010", "4011", "-"};
    struct Case {
        int contact;
        Rows added;
    } cases[] = {
        {none, {"Request authorization|image", "Grant authorization|image"}},
        {to, {"Grant authorization|image"}},
        {from, {"Request authorization|image", "Revoke authorization|image"}},
        {both, {"Revoke authorization|image"}},
    };
    // "Request" is offered while we do not receive the contact's presence (none, from), "Grant"
    // while the contact does not receive ours (none, to), and "Revoke" once it does (from, both).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contact);
        Rows expected = inGroup;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(RowsOf(ContactMenu(c.contact)), expected);
    }
    // "Add to contact list" stands in the place of 4009, and 4011 is gone. The authorization items
    // are those of subscription 'none'.
    EXPECT_EQ(RowsOf(ContactMenu(temp)),
              Rows({"4001", "4003", "4004", "4005", "4007", "4008", "Add to contact list|image", "4010", "-",
                    "Request authorization|image", "Grant authorization|image"}));
    EXPECT_EQ(RowsOf(ChatMenu(both)), Rows({"5000", "5001"}));
    // The request comes from a full JID, but the contact is found by the bare one, and the answer
    // below goes to the bare JID too.
    session.ServerSends("<presence from='both@localhost/r' type='subscribe'/>");
    // Captured while the request is pending, because the "Authorization" sub-menu is gone once it
    // is answered. Its parent item has no callback; only the three answers act.
    const CPopupMenu chat = ChatMenu(both);
    EXPECT_EQ(RowsOf(chat), Rows({"Authorization|image|none", "  Accept|image", "  Decline|image", "  Ignore|-1",
                                  "5000", "5001"}));

    // The images: the authorisation answers share the grant and revoke pictures.
    const CPopupMenu noneMenu = ContactMenu(none), bothMenu = ContactMenu(both);
    // Gives -2 for a missing item, to keep it apart from the -1 of an item without a picture.
    auto image = [](const CMenuItem* item) { return item ? item->images[0] : -2; };
    EXPECT_EQ(image(ItemNamed(chat, "Authorization")), image(ItemNamed(noneMenu, "Request authorization")));
    EXPECT_EQ(image(ItemNamed(chat, "Accept")), image(ItemNamed(noneMenu, "Grant authorization")));
    EXPECT_EQ(image(ItemNamed(chat, "Decline")), image(ItemNamed(bothMenu, "Revoke authorization")));

    // While online, the account appears in the main menu under its address, with the picture of
    // its current status.
    CPopupMenu main;
    session.host.manager->FillMainMenu(&main);
    ASSERT_EQ(RowsOf(main), Rows({"alice@localhost|image"}));
    CPopupMenu status;
    session.host.manager->GetStatusMenu(session.id, 0, &status);
    const CMenuItem* online = ItemNamed(status, "Online");
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(main.items[0].images[0], online->images[0]);

    CPopupMenu mail;
    session.host.manager->GetStatusMenu(session.id, 1, &mail);
    EXPECT_EQ(Narrow(mail.title), "Mailbox");
    EXPECT_EQ(RowsOf(mail), Rows({"Open Inbox|image"}));

    // The actions reach the server from the account's queue.
    struct Action {
        const char* item;
        // Points at the menus captured above. They stay alive to the end of the test, so their
        // callbacks and arguments are still valid when chosen.
        const CPopupMenu* menu;
        const char* sent;
    } actions[] = {
        {"Request authorization", &noneMenu, "<presence to='none@localhost' type='subscribe'/>"},
        {"Grant authorization", &noneMenu, "<presence to='none@localhost' type='subscribed'/>"},
        {"Revoke authorization", &bothMenu, "<presence to='both@localhost' type='unsubscribed'/>"},
        {"Accept", &chat, "<presence to='both@localhost' type='subscribed'/>"},
    };
    // "Accept" comes last because it ends the request.
    for (const Action& a : actions) {
        SCOPED_TRACE(a.item);
        const CMenuItem* item = ItemNamed(*a.menu, a.item);
        ASSERT_NE(item, nullptr);
        // Counted before the choice, so that a stanza sent earlier cannot pass for this one: the
        // wait ends only when the count has grown by one.
        const size_t before = session.SentWith(a.sent).size();
        item->callback(0, item->argument);
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return session.SentWith(a.sent).size() == before + 1; }, 5000));
    }
    // Answered: the chat menu is back to the program's own items.
    session.Settle();
    EXPECT_EQ(RowsOf(ChatMenu(both)), Rows({"5000", "5001"}));

    // Declined, and ignored: the first answers "unsubscribed", the second sends nothing; either ends
    // the request.
    for (const char* answer : {"Decline", "Ignore"}) {
        SCOPED_TRACE(answer);
        // Each round needs a new request, since the answer of the round before ended the last one.
        session.ServerSends("<presence from='to@localhost/r' type='subscribe'/>");
        const CPopupMenu asked = ChatMenu(to);
        const CMenuItem* item = ItemNamed(asked, answer);
        ASSERT_NE(item, nullptr);
        // Matches by recipient without a type, so that "Ignore" is shown to send this contact no
        // presence of any kind.
        const size_t before = session.SentWith("<presence to='to@localhost'").size();
        item->callback(0, item->argument);
        // Waits for the menu and not for a stanza, because "Ignore" sends none. The sent stanzas
        // are read only after the request has ended.
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return RowsOf(ChatMenu(to)) == Rows({"5000", "5001"}); }, 5000));
        const std::vector<std::string> sent = session.SentWith("<presence to='to@localhost'");
        if (std::string(answer) == "Decline") {
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.back(), "<presence to='to@localhost' type='unsubscribed'/>");
        } else {
            EXPECT_EQ(sent.size(), before);
        }
    }

    // Offline.
    session.host.SetStatus(session.id, AccountStatus::Offline);
    // The status changes on the account's queue, so the offline menus may be asked for only after
    // the account reports it.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return session.host.AskStatus(session.id) == AccountStatus::Offline; },
                                       5000));
    session.Settle();
    // Offline, 1002 and 1003 go, and 1004 stays but no longer brings "Add contact" with it.
    EXPECT_EQ(Account(session.id, {1001, 1002, 1003, 1004, 1005}), Rows({"1001", "1004", "1005"}));
    EXPECT_EQ(Group(0), Rows({"2000", "2001", "2002", "2005"}));
    // A real group keeps fewer items offline than group 0 does: 2002 and 2005 go as well.
    EXPECT_EQ(Group(friends), Rows({"2000", "2001"}));
    // No separator and no authorization items, since nothing can be sent. The temporary contact
    // keeps 4008 and 4010, which the roster contact loses, but not "Add to contact list".
    EXPECT_EQ(RowsOf(ContactMenu(none)), Rows({"4001", "4003", "4004", "4005", "4007"}));
    EXPECT_EQ(RowsOf(ContactMenu(temp)), Rows({"4001", "4003", "4004", "4005", "4007", "4008", "4010"}));
    EXPECT_EQ(RowsOf(ChatMenu(both)), Rows({"5000", "5001"}));
    CPopupMenu offlineMain;
    session.host.manager->FillMainMenu(&offlineMain);
    // The account is in the main menu only while it is online.
    EXPECT_TRUE(RowsOf(offlineMain).empty());
}

// An account without a name has no address yet: its caption (what the Accounts page and the main
// menu show) is empty, and its status menu is titled by its kind alone, never "@" or "@server".
TEST_F(MenusTest, AnUnnamedAccountShowsNoAddress)
{
    ASSERT_TRUE(plugin.Loaded());
    JabberTest::Host& host = session.host;
    // The session lends only its host here: this account is created directly and is not signed in.
    const unsigned id = host.CreateAccount(GUID_XMPP_PROTOCOL);
    ASSERT_NE(id, 0u);
    // The steps change one account in turn. The last one takes the name away again, so the caption
    // and title must go back to their first form and not keep the address of the step before.
    const struct {
        const wchar_t* name;
        const wchar_t* server;
        const wchar_t* caption;
        const char* title;
    } steps[] = {
        {L"", L"", L"", "XMPP(Jabber)"},
        {L"", L"localhost", L"", "XMPP(Jabber)"},
        {L"alice", L"localhost", L"alice@localhost", "XMPP(Jabber) alice@localhost"},
        {L"", L"localhost", L"", "XMPP(Jabber)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Narrow(CZELString(step.name)) + "|" + Narrow(CZELString(step.server)));
        host.SetString(id, L"Account name", step.name);
        host.SetString(id, L"Account server", step.server);
        // The manager asks the account for its name again on its own queue.
        host.Settle(id);
        CZELString caption;
        host.manager->GetAccountName(caption, id, false);
        EXPECT_EQ(Wide(caption), step.caption);
        CPopupMenu menu;
        host.manager->GetStatusMenu(id, 0, &menu);
        EXPECT_EQ(Narrow(menu.title), step.title);
    }
}

// "Open Inbox" hands the launcher the signed link to the web mailbox.
TEST_F(MenusTest, OpenInboxLaunchesTheWebMailLink)
{
    ASSERT_TRUE(plugin.Loaded());
    // Declared before the item is chosen, so that it is in place when the address arrives.
    OpenedAddresses launched;
    session.Create();
    ASSERT_TRUE(session.SignIn(""));
    CPopupMenu mail;
    session.host.manager->GetStatusMenu(session.id, 1, &mail);
    const CMenuItem* open = ItemNamed(mail, "Open Inbox");
    ASSERT_NE(open, nullptr);
    open->callback(0, open->argument);
    // The callback returns before the link is opened, so the test has to wait for it.
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !launched.Get().empty(); }, 5000));
    // Comparing with a list of one also shows that the link was launched once. The JID and
    // password must be those the session signed in with, or the hash in the link differs.
    EXPECT_EQ(launched.Get(), std::vector<std::wstring>{WebMailLinkFor(L"alice@localhost", L"alicepw")});
}

}  // namespace
