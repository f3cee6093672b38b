// The roster and the contact list kept in line, through the program's services with a scripted
// server: the sign-in's roster merged into what the list held, pushes (and who may send them), the
// user's group and contact commands as roster sets, and the subscription handshake.
#include "Jabber/tests/RosterSession.h"

#include "Jabber/account/JabberAccount.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using JabberTest::PluginLibrary;
using JabberTest::RosterSession;

typedef std::vector<std::string> Rows;

std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

class RosterTest : public ::testing::Test {
protected:
    RosterTest() { plugin.SetTimings(300, 0); }
    ~RosterTest() override { plugin.SetTimings(15000, 60000); }
    PluginLibrary plugin;
};

TEST_F(RosterTest, TheRosterResultMergesIntoTheListInOneBatch)
{
    ASSERT_TRUE(plugin.Loaded());
    struct Listed {
        const char* group;  // "" top level
        const char* jid;
        const char* alias = nullptr;  // the JID's node when null
    };
    struct Case {
        const char* name;
        std::vector<Listed> listed;
        const char* items;
        Rows expected;
        // Contacts moved. The list takes a move on its own thread: one taken after the batch ends is
        // announced as the contact's removal and addition, one taken before is read with the batch's
        // end. Which comes first is the threads' affair, so only the most is known.
        size_t moved;
    } cases[] = {
        {"the first sign-in: groups made, names kept with markup, the first group counts",
         {},
         "<item jid='bob@localhost' name='Bob' subscription='both'/>"
         "<item jid='carol@localhost' name='Carol &amp; &quot;Co&quot;' subscription='to'><group>Work</group></item>"
         "<item jid='dave@localhost' subscription='from'><group>Home</group><group>Work</group></item>"
         "<item jid='erin@localhost' subscription='remove'><group>Work</group></item>"
         "<item name='no jid'/>",
         {"General", "General|bob@localhost|Bob|3", "Home", "Home|dave@localhost|dave|2", "Work",
          "Work|carol@localhost|Carol & \"Co\"|1", "Work|erin@localhost|erin|0"},
         0},
        {"a later sign-in: moved, leftovers removed, the top level kept",
         {{"Friends", "bob@localhost"},
          {"Old", "zed@localhost"},
          {"Work", "carol@localhost"},
          {"Friends", "carol@localhost"},
          {"Empty", nullptr},
          {"", "stranger@elsewhere"},
          {"Friends", "dave@localhost"}},
         "<item jid='BOB@localhost' name='Robert' subscription='both'><group>Friends</group></item>"
         "<item jid='carol@localhost' subscription='to'><group>Work</group></item>"
         "<item jid='dave@localhost' subscription='none'><group>Mates</group></item>",
         {"Friends", "Friends|bob@localhost|bob|3", "Mates", "Mates|dave@localhost|dave|-1", "Work",
          "Work|carol@localhost|carol|1", "|stranger@elsewhere|stranger|-1"},
         1},
        {"a JID listed again, in any case or with a resource, is mirrored once as first listed",
         {},
         "<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"
         "<item jid='BOB@localhost' name='Robert' subscription='to'><group>Work</group></item>"
         "<item jid='bob@localhost/home' subscription='none'/>"
         "<item jid='bob@LOCALHOST' name='Bob' subscription='both'><group>Friends</group></item>",
         {"Friends", "Friends|bob@localhost|Bob|3"},
         0},
        {"a JID listed twice in groups the roster does not name: the first listed is moved, the other goes",
         {{"Home", "frank@localhost", "first"}, {"Away", "FRANK@localhost", "second"}},
         "<item jid='frank@localhost' subscription='both'><group>Mates</group></item>",
         {"Mates", "Mates|frank@localhost|first|3"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        unsigned id = session.Create();
        IContactListData& list = session.List();
        std::map<std::string, int> groups;
        for (const Listed& listed : c.listed) {
            int group = 0;
            if (*listed.group) {
                if (!groups.count(listed.group)) {
                    groups[listed.group] = list.AddGroup(id);
                    list.SetPropertyString(groups[listed.group], CZELString(L"Account name"),
                                           CZELString(Widen(listed.group).c_str()));
                }
                group = groups[listed.group];
            }
            if (!listed.jid) continue;
            const int contact = list.AddContact(id, group);
            const std::string jid = listed.jid;
            list.SetPropertyString(contact, CZELString(L"Account name"), CZELString(Widen(jid).c_str()));
            const std::string alias = listed.alias ? listed.alias : jid.substr(0, jid.find('@'));
            list.SetPropertyString(contact, CZELString(L"CL Alias"), CZELString(Widen(alias).c_str()));
        }
        session.events.Clear();
        ASSERT_TRUE(session.SignIn(c.items));
        EXPECT_EQ(session.Rows(), c.expected);
        // One batch: the list announced its start and end once.
        EXPECT_EQ(session.events.Events(CLE_UPDATE_BEGIN).size(), 1u);
        EXPECT_EQ(session.events.Events(CLE_UPDATE_END).size(), 1u);
        EXPECT_LE(session.events.Events(CLE_CONTACT_ADDED).size(), c.moved);
    }
}

// Pushes count only without "from" or from the account's own bare JID, and each such push gets its
// empty result; a push that removes an item removes the contact.
TEST_F(RosterTest, PushesFromTheServerAloneChangeTheList)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    session.Create();
    ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"));

    struct Step {
        const char* name;
        const char* push;
        const char* id;
        bool taken;  // answered with a result; refused otherwise
        Rows expected;
    } steps[] = {
        {"added without from",
         "<iq type='set' id='p1'><query xmlns='jabber:iq:roster'><item jid='carol@localhost' name='Carol' "
         "subscription='none'><group>Work</group></item></query></iq>",
         "p1", true,
         {"Friends", "Friends|bob@localhost|Bob|3", "Work", "Work|carol@localhost|Carol|0"}},
        {"renamed and moved from our own bare JID",
         "<iq type='set' id='p2' from='Alice@localhost'><query xmlns='jabber:iq:roster'><item jid='bob@localhost' "
         "name='Robert &amp; Son' subscription='both'><group>Mates</group></item></query></iq>",
         "p2", true,
         {"Friends", "Mates", "Mates|bob@localhost|Robert & Son|3", "Work", "Work|carol@localhost|Carol|0"}},
        {"a stranger's push changes nothing and is answered as if nobody served it",
         "<iq type='set' id='p3' from='mallory@localhost'><query xmlns='jabber:iq:roster'><item "
         "jid='evil@localhost' subscription='both'/><item jid='bob@localhost' name='Pwned' "
         "subscription='none'/></query></iq>",
         "p3", false,
         {"Friends", "Mates", "Mates|bob@localhost|Robert & Son|3", "Work", "Work|carol@localhost|Carol|0"}},
        {"a push from the account's own other resource is no server's either",
         "<iq type='set' id='p3b' from='alice@localhost/other'><query xmlns='jabber:iq:roster'><item "
         "jid='evil@localhost' subscription='both'/></query></iq>",
         "p3b", false,
         {"Friends", "Mates", "Mates|bob@localhost|Robert & Son|3", "Work", "Work|carol@localhost|Carol|0"}},
        {"a push from the server's domain is no server's either",
         "<iq type='set' id='p3c' from='localhost'><query xmlns='jabber:iq:roster'><item "
         "jid='evil@localhost' subscription='both'/></query></iq>",
         "p3c", false,
         {"Friends", "Mates", "Mates|bob@localhost|Robert & Son|3", "Work", "Work|carol@localhost|Carol|0"}},
        {"subscription granted",
         "<iq type='set' id='p4'><query xmlns='jabber:iq:roster'><item jid='carol@localhost' name='Carol' "
         "subscription='to'><group>Work</group></item></query></iq>",
         "p4", true,
         {"Friends", "Mates", "Mates|bob@localhost|Robert & Son|3", "Work", "Work|carol@localhost|Carol|1"}},
        {"removed",
         "<iq type='set' id='p5'><query xmlns='jabber:iq:roster'><item jid='carol@localhost' "
         "subscription='remove'/></query></iq>",
         "p5", true,
         {"Friends", "Mates", "Mates|bob@localhost|Robert & Son|3", "Work"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        session.ServerSends(step.push);
        EXPECT_EQ(session.Rows(), step.expected);
        // The account's one reply is all it sends with the push's id: a push it does not take is
        // refused as a request nobody serves, so its sender learns nothing and waits for nothing.
        std::vector<std::string> replies = session.SentWith("id='" + std::string(step.id) + "'");
        ASSERT_EQ(replies.size(), 1u);
        if (step.taken)
            EXPECT_EQ(replies[0].substr(0, 18), "<iq type='result' ") << replies[0];
        else
            EXPECT_NE(replies[0].find("<error type='cancel'><service-unavailable "), std::string::npos)
                << replies[0];
    }
}

// The "General" group the account makes for roster items without a group holds those contacts only:
// once a push removes its last one or moves him to a group, or the user deletes or moves him, it
// goes, as the next sign-in would take it. A "General" the roster names, or the user made, stays.
TEST_F(RosterTest, TheGroupMadeForContactsWithoutOneGoesWithItsLastContact)
{
    ASSERT_TRUE(plugin.Loaded());
    const char carol[] = "<item jid='carol@localhost' name='Carol' subscription='both'><group>Work</group></item>";
    const auto push = [](const std::string& items) {
        return "<iq type='set'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>";
    };
    const auto removal = [&](const std::string& jid) {
        return push("<item jid='" + jid + "' subscription='remove'/>");
    };
    const Rows carolOnly{"Work", "Work|carol@localhost|Carol|3"};
    struct Step {
        std::string push;  // what the server sends, or empty
        std::function<void(RosterSession&)> command;  // what the user does, or empty
        Rows expected;
    };
    struct Case {
        const char* name;
        bool storedGeneral;  // the list kept a "General" group from an earlier run
        std::string items;  // the sign-in's roster
        std::vector<Step> steps;
    } cases[] = {
        {"its last contact removed by a push",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>") + carol,
         {{removal("bob@localhost"), nullptr, carolOnly}}},
        {"its last contact moved to a group by a push",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>") + carol,
         {{push("<item jid='bob@localhost' name='Bob' subscription='both'><group>Work</group></item>"), nullptr,
           {"Work", "Work|bob@localhost|Bob|3", "Work|carol@localhost|Carol|3"}}}},
        {"kept while it holds a contact",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>"
                     "<item jid='dave@localhost' name='Dave' subscription='to'/>") +
             carol,
         {{removal("bob@localhost"), nullptr, {"General", "General|dave@localhost|Dave|1", "Work", "Work|carol@localhost|Carol|3"}},
          {removal("dave@localhost"), nullptr, carolOnly}}},
        {"emptied and filled again by one push",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>") + carol,
         {{push("<item jid='bob@localhost' subscription='remove'/><item jid='erin@localhost' name='Erin' "
                "subscription='none'/>"),
           nullptr,
           {"General", "General|erin@localhost|Erin|0", "Work", "Work|carol@localhost|Carol|3"}}}},
        {"made by a push",
         false,
         carol,
         {{push("<item jid='dave@localhost' name='Dave' subscription='to'/>"), nullptr,
           {"General", "General|dave@localhost|Dave|1", "Work", "Work|carol@localhost|Carol|3"}},
          {removal("dave@localhost"), nullptr, carolOnly}}},
        {"kept from an earlier run",
         true,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>") + carol,
         {{removal("bob@localhost"), nullptr, carolOnly}}},
        {"its last contact deleted by the user",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>") + carol,
         {{std::string(),
           [](RosterSession& s) { s.host.manager->DeleteContact(s.id, s.Contact("bob@localhost")); }, carolOnly}}},
        {"its last contact moved to a group by the user",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>") + carol,
         {{std::string(),
           [](RosterSession& s) { s.host.manager->MoveContact(s.id, s.Contact("bob@localhost"), s.Group("Work")); },
           {"Work", "Work|bob@localhost|Bob|3", "Work|carol@localhost|Carol|3"}}}},
        {"named by the roster",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'><group>General</group></item>") + carol,
         {{removal("bob@localhost"), nullptr, {"General", "Work", "Work|carol@localhost|Carol|3"}}}},
        {"named by a push after the sign-in",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>"
                     "<item jid='dave@localhost' name='Dave' subscription='to'/>") +
             carol,
         {{push("<item jid='dave@localhost' name='Dave' subscription='to'><group>general</group></item>"), nullptr,
           {"General", "General|bob@localhost|Bob|3", "General|dave@localhost|Dave|1", "Work",
            "Work|carol@localhost|Carol|3"}},
          {removal("bob@localhost"), nullptr, {"General", "General|dave@localhost|Dave|1", "Work", "Work|carol@localhost|Carol|3"}},
          {removal("dave@localhost"), nullptr, {"General", "Work", "Work|carol@localhost|Carol|3"}}}},
        {"made by the user",
         false,
         carol,
         {{std::string(), [](RosterSession& s) { s.host.manager->AddGroup(s.id, CZELString(L"General")); },
           {"General", "Work", "Work|carol@localhost|Carol|3"}},
          {push("<item jid='dave@localhost' name='Dave' subscription='to'/>"), nullptr,
           {"General", "General|dave@localhost|Dave|1", "Work", "Work|carol@localhost|Carol|3"}},
          {removal("dave@localhost"), nullptr, {"General", "Work", "Work|carol@localhost|Carol|3"}}}},
        {"renamed by the user",
         false,
         std::string("<item jid='bob@localhost' name='Bob' subscription='both'/>") + carol,
         {{std::string(),
           [](RosterSession& s) { s.host.manager->RenameGroup(s.id, s.Group("General"), CZELString(L"Mine")); },
           {"Mine", "Mine|bob@localhost|Bob|3", "Work", "Work|carol@localhost|Carol|3"}},
          {removal("bob@localhost"), nullptr, {"Mine", "Work", "Work|carol@localhost|Carol|3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        const unsigned id = session.Create();
        if (c.storedGeneral) {
            const int general = session.List().AddGroup(id);
            session.List().SetPropertyString(general, CZELString(L"Account name"), CZELString(L"General"));
            session.List().SetPropertyString(general, CZELString(L"CL Alias"), CZELString(L"General"));
        }
        ASSERT_TRUE(session.SignIn(c.items));
        for (size_t n = 0; n < c.steps.size(); ++n) {
            SCOPED_TRACE(n);
            const Step& step = c.steps[n];
            if (!step.push.empty()) session.ServerSends(step.push);
            if (step.command) {
                step.command(session);
                session.Settle();
            }
            EXPECT_EQ(session.Rows(), step.expected);
        }
    }
}

// A push of many items, each in a group of its own, costs about what one of as many items in one
// group does: the list's groups are read once for the push, not once for every item (which took a
// minute for 8,000 items, and most of an hour for as many as a stanza may hold).
TEST_F(RosterTest, APushOfManyGroupsReadsTheListsGroupsOnce)
{
    ASSERT_TRUE(plugin.Loaded());
    const int items = 4000;
    struct Case {
        const char* name;
        const char* jidPrefix;
        bool groupEach;
        DWORD took;
    } cases[] = {
        {"one group", "one", false, 0},
        {"a group each", "each", true, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        session.Create();
        ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"));
        std::string push = "<iq type='set' id='many'><query xmlns='jabber:iq:roster'>";
        for (int i = 0; i < items; ++i)
            push += "<item jid='" + std::string(c.jidPrefix) + std::to_string(i) + "@localhost' subscription='both'><group>" +
                    (c.groupEach ? "G" + std::to_string(i) : std::string("G")) + "</group></item>";
        push += "</query></iq>";
        const ULONGLONG start = GetTickCount64();
        session.ServerSends(push);
        c.took = DWORD(GetTickCount64() - start);
        const size_t groups = c.groupEach ? size_t(items) : 1;
        EXPECT_EQ(session.Rows().size(), 2 + groups + size_t(items));
        EXPECT_NE(session.Contact(std::string(c.jidPrefix) + std::to_string(items - 1) + "@localhost"), 0);
    }
    EXPECT_LT(cases[1].took, 4 * cases[0].took + 2000) << cases[0].took << " ms for one group";
}

// A group is an element's text, which a stanza may fill with megabytes: it becomes a group of the
// list and a name in its file, so it is cut as a contact's name is bounded, the same way for the
// sign-in's roster and for a push, never parting an emoji. Items naming the same long group share
// one, and a repeated push moves nobody.
TEST_F(RosterTest, OversizedGroupNamesAreCut)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::string emoji = "\xF0\x9F\x98\x80";  // two units
    struct Case {
        const char* name;
        std::string group;
        bool pushed;
        size_t length;
    } cases[] = {
        {"in the sign-in's roster", std::string(100000, 'g'), false, 1024},
        {"in a push", std::string(100000, 'g'), true, 1024},
        {"an emoji across the bound", std::string(1023, 'g') + emoji + "g", true, 1023},
        {"at the bound, kept whole", std::string(1024, 'g'), false, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        const unsigned id = session.Create();
        const std::string items =
            "<item jid='bob@localhost' subscription='both'><group>" + c.group + "</group></item>"
            "<item jid='carol@localhost' subscription='both'><group>" + c.group + "</group></item>";
        const std::string push = "<iq type='set' id='g'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>";
        ASSERT_TRUE(session.SignIn(c.pushed ? std::string() : items));
        if (c.pushed) session.ServerSends(push);
        IContactListData& list = session.List();
        CZELArray<int> groups;
        list.GetAccountGroups(id, groups);
        ASSERT_EQ(groups.GetCount(), 1);
        CZELString name;
        ASSERT_TRUE(list.GetPropertyString(groups[0], CZELString(L"Account name"), name));
        EXPECT_EQ(size_t(name.GetLength()), c.length);
        EXPECT_FALSE(name.GetLength() && IS_HIGH_SURROGATE(name.GetBuffer()[name.GetLength() - 1]));
        EXPECT_EQ(list.GetContactGroup(session.Contact("bob@localhost")), groups[0]);
        EXPECT_EQ(list.GetContactGroup(session.Contact("carol@localhost")), groups[0]);
        session.events.Clear();
        session.ServerSends(push);
        EXPECT_EQ(session.events.Events(CLE_CONTACT_ADDED).size(), 0u);
        CZELArray<int> after;
        list.GetAccountGroups(id, after);
        EXPECT_EQ(after.GetCount(), 1);
    }
}

// A contact's name and his group become rows, menu items and lines of the list's file: a control
// character in either (a line break, a tab) is a blank there, and a name is kept to 1024 units
// as a group is, in the sign-in's roster and in a push alike.
TEST_F(RosterTest, NamesFromTheRosterAreKeptOnOneLine)
{
    ASSERT_TRUE(plugin.Loaded());
    struct Case {
        const char* name;
        std::string nameAttribute, group;
        bool pushed;
        std::wstring shownName, shownGroup;
    } cases[] = {
        {"line breaks and a tab, sign-in", "Bob\nSmith\rJr", "Friends\tOld", false, L"Bob Smith Jr", L"Friends Old"},
        {"line breaks, push", "Bob\n\nSmith", "Fri\nends", true, L"Bob  Smith", L"Fri ends"},
        {"an overlong name", std::string(5000, 'b'), "Friends", true, std::wstring(1024, L'b'), L"Friends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterSession session;
        const unsigned id = session.Create();
        const std::string items = "<item jid='bob@localhost' name='" + c.nameAttribute +
                                  "' subscription='both'><group>" + c.group + "</group></item>";
        ASSERT_TRUE(session.SignIn(c.pushed ? std::string() : items));
        if (c.pushed) session.ServerSends("<iq type='set' id='n'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>");
        IContactListData& list = session.List();
        const int bob = session.Contact("bob@localhost");
        ASSERT_NE(bob, 0);
        CZELString name, group;
        ASSERT_TRUE(list.GetPropertyString(bob, CZELString(L"CL Alias"), name));
        EXPECT_EQ(std::wstring(name.GetBuffer(), size_t(name.GetLength())), c.shownName);
        ASSERT_TRUE(list.GetPropertyString(list.GetContactGroup(bob), CZELString(L"Account name"), group));
        EXPECT_EQ(std::wstring(group.GetBuffer(), size_t(group.GetLength())), c.shownGroup);
        CZELArray<int> groups;
        list.GetAccountGroups(id, groups);
        EXPECT_EQ(groups.GetCount(), 1);
    }
}

// The user's commands leave the server's roster as they say, names with markup intact; while off
// line, commands on roster contacts are refused and change nothing.
TEST_F(RosterTest, CommandsBecomeRosterSetsAndAreRefusedOffline)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    unsigned id = session.Create();
    ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"
                               "<item jid='carol@localhost' name='Carol' subscription='to'><group>Friends</group></item>"));
    CProtocolsManager& manager = *session.host.manager;
    const int bob = session.Contact("bob@localhost"), carol = session.Contact("carol@localhost");
    ASSERT_TRUE(bob && carol);

    manager.AddGroup(id, CZELString(L"Q&A \"x\""));
    session.Settle();
    const int qa = session.Group("Q&A \"x\"");
    ASSERT_NE(qa, 0);
    EXPECT_TRUE(session.SentWith("Q&amp;A").empty());

    manager.RenameGroup(id, session.Group("Friends"), CZELString(L"Pals & Co"));
    session.Settle();
    EXPECT_EQ(session.SentWith("<group>Pals &amp; Co</group>").size(), 2u);

    manager.MoveContact(id, bob, qa);
    session.Settle();
    std::vector<std::string> moved = session.SentWith("<group>Q&amp;A &quot;x&quot;</group>");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NE(moved[0].find("<item jid='bob@localhost' name='Bob' subscription='both'>"), std::string::npos)
        << moved[0];
    EXPECT_NE(moved[0].find(" id='zel_"), std::string::npos) << moved[0];

    manager.RenameContact(id, carol, CZELString(L"Caz 'the' <best>"));
    session.Settle();
    EXPECT_EQ(session.SentWith("name='Caz &apos;the&apos; &lt;best&gt;' subscription='to'><group>Pals &amp; Co").size(),
              1u);
    EXPECT_EQ(session.Rows(), (Rows{"Pals & Co", "Pals & Co|carol@localhost|Caz 'the' <best>|1", "Q&A \"x\"",
                                    "Q&A \"x\"|bob@localhost|Bob|3"}));

    manager.DeleteContact(id, carol);
    session.Settle();
    EXPECT_EQ(session.SentWith("<item jid='carol@localhost' subscription='remove'/>").size(), 1u);
    manager.DeleteGroup(id, qa);
    session.Settle();
    EXPECT_EQ(session.SentWith("<item jid='bob@localhost' subscription='remove'/>").size(), 1u);
    EXPECT_EQ(session.Rows(), (Rows{"Pals & Co"}));

    // Off line: nothing a roster contact's command does would reach the server, so nothing is done.
    session.ServerSends("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='dave@localhost' name='Dave' "
                        "subscription='both'><group>Pals &amp; Co</group></item></query></iq>");
    const int dave = session.Contact("dave@localhost");
    ASSERT_NE(dave, 0);
    session.host.SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(session.host.WaitForStatuses(id, {AccountStatus::Connecting, AccountStatus::Online, AccountStatus::Offline}));
    const Rows before = session.Rows();
    manager.RenameContact(id, dave, CZELString(L"Other"));
    manager.DeleteContact(id, dave);
    manager.MoveContact(id, dave, 0);
    manager.RenameGroup(id, session.Group("Pals & Co"), CZELString(L"New"));
    manager.DeleteGroup(id, session.Group("Pals & Co"));
    session.Settle();
    EXPECT_EQ(session.Rows(), before);
}

// A request from a contact arrives as a message in its chat; the answers reach the server; our own
// request, once granted, clears the not-authorised mark. A gateway is granted unasked.
TEST_F(RosterTest, SubscriptionsAndTheSixAuthorisationActions)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    unsigned id = session.Create();
    ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='none'><group>Friends</group></item>"
                               "<item jid='carol@localhost' name='Carol' subscription='from'/>"));
    const int bob = session.Contact("bob@localhost");
    ASSERT_NE(bob, 0);
    EXPECT_EQ(session.Icons(bob).images.GetCount(), 1);

    session.ServerSends("<presence from='dave@localhost/pc' type='subscribe'/>");
    ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
    const int dave = session.Contact("dave@localhost");
    ASSERT_NE(dave, 0);
    std::vector<JabberTest::ContactListEvents::Event> asked = session.events.Events(CLE_INCOMING_MESSAGE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].id, dave);
    EXPECT_EQ(JabberTest::Narrow(asked[0].message.text), "Authorization request: ");
    EXPECT_NE(asked[0].message.kind, -1);

    struct Action {
        int action;
        int contact;
        const char* sent;  // null: nothing
    } actions[] = {
        {JabberAccount::ActionAcceptAuth, dave, "<presence to='dave@localhost' type='subscribed'/>"},
        {JabberAccount::ActionDeclineAuth, dave, "<presence to='dave@localhost' type='unsubscribed'/>"},
        {JabberAccount::ActionIgnoreAuth, dave, nullptr},
        {JabberAccount::ActionRequestAuth, bob, "<presence to='bob@localhost' type='subscribe'/>"},
        {JabberAccount::ActionGrantAuth, bob, "<presence to='bob@localhost' type='subscribed'/>"},
        {JabberAccount::ActionRevokeAuth, bob, "<presence to='bob@localhost' type='unsubscribed'/>"},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.action);
        MenuCallback callback = JabberTest::ContactAction(a.action);
        ASSERT_NE(callback, nullptr);
        const size_t before = session.SentWith("<presence to=").size();
        callback(0, JabberTest::ContactActionArgument(id, a.contact));
        session.Settle();
        if (a.sent)
            EXPECT_EQ(session.SentWith(a.sent).size(), 1u);
        else
            EXPECT_EQ(session.SentWith("<presence to=").size(), before);
    }

    // Granted: "none" becomes "to" and the mark goes.
    session.ServerSends("<presence from='bob@localhost' type='subscribed'/>");
    EXPECT_EQ(session.Icons(bob).images.GetCount(), 0);
    char subscription = 0;
    EXPECT_TRUE(session.List().GetPropertyByte(bob, CZELString(L"Subscription"), &subscription));
    EXPECT_EQ(subscription, 1);
    // "from" becomes "both".
    session.ServerSends("<presence from='carol@localhost/x' type='subscribed'/>");
    const Rows rows = session.Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "General|carol@localhost|Carol|3"), rows.end())
        << ::testing::PrintToString(rows);

    // Off line the actions send nothing.
    session.host.SetStatus(id, AccountStatus::Offline);
    session.Settle();
    const size_t before = session.SentWith("<presence to=").size();
    JabberTest::ContactAction(JabberAccount::ActionRequestAuth)(0, JabberTest::ContactActionArgument(id, bob));
    session.Settle();
    EXPECT_EQ(session.SentWith("<presence to=").size(), before);
}

// A request the user has been shown and not yet answered is not shown again when its sender repeats
// it (from any resource, in any letter case): his chat would fill with copies of one question. Once
// the user has answered it, or set it aside, a new request is his to see.
TEST_F(RosterTest, ARequestAwaitingTheUsersAnswerIsShownOnce)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    unsigned id = session.Create();
    ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='to'><group>Friends</group></item>"));
    const struct {
        const char* name;
        const char* asker;
        const char* repeats[3];
    } cases[] = {
        {"a stranger", "dave@localhost",
         {"dave@localhost/pc", "dave@localhost/phone", "DAVE@localhost"}},
        {"a contact of the roster", "bob@localhost", {"bob@localhost/pc", "bob@localhost", "Bob@Localhost/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.events.Clear();
        for (const char* from : c.repeats) session.ServerSends("<presence from='" + std::string(from) + "' type='subscribe'/>");
        const int asker = session.Contact(c.asker);
        ASSERT_NE(asker, 0);
        std::vector<JabberTest::ContactListEvents::Event> shown = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, asker);
        EXPECT_EQ(JabberTest::Narrow(shown[0].message.text), "Authorization request: ");

        // Set aside by the user: the next request is shown.
        JabberTest::ContactAction(JabberAccount::ActionIgnoreAuth)(0, JabberTest::ContactActionArgument(id, asker));
        session.Settle();
        session.ServerSends("<presence from='" + std::string(c.repeats[0]) + "' type='subscribe'/>");
        shown = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].id, asker);

        // Granted from another device (the server pushes the item he now sees us in): answered too.
        session.ServerSends("<iq type='set' id='grant'><query xmlns='jabber:iq:roster'><item jid='" +
                            std::string(c.asker) + "' subscription='both'/></query></iq>");
        session.ServerSends("<presence from='" + std::string(c.repeats[1]) + "' type='subscribe'/>");
        shown = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[2].id, session.Contact(c.asker));
        // That one awaits his answer in turn.
        session.ServerSends("<presence from='" + std::string(c.repeats[2]) + "' type='subscribe'/>");
        EXPECT_EQ(session.events.Events(CLE_INCOMING_MESSAGE).size(), 3u);
    }
}

// A subscription request from a domain is granted without asking only for a gateway the user put in
// the roster; any other domain, the account's own server too, asks the user as a person would.
TEST_F(RosterTest, OnlyAGatewayInTheRosterIsGrantedWithoutAsking)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    session.Create();
    ASSERT_TRUE(session.SignIn("<item jid='gw.localhost' name='Gateway' subscription='to'><group>Gates</group></item>"));
    struct Case {
        const char* name;
        const char* from;
        const char* asker;  // whose request the user is asked; null: granted without asking
    } cases[] = {
        {"a gateway in the roster", "gw.localhost", nullptr},
        {"a gateway in the roster, with a resource", "gw.localhost/registered", nullptr},
        {"a gateway in the roster, with a resource holding an @", "gw.localhost/a@b", nullptr},
        {"a domain not in the roster", "icq.localhost", "icq.localhost"},
        {"a domain with a resource, not in the roster", "evil.example/x", "evil.example"},
        {"a domain with a resource holding an @ and a /, not in the roster", "worse.example/a@b/c", "worse.example"},
        {"the account's own server", "localhost", "localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.events.Clear();
        const size_t grants = session.SentWith("type='subscribed'").size();
        const std::string granted = "<presence to='" + std::string(c.from) + "' type='subscribed'/>";
        session.ServerSends("<presence from='" + std::string(c.from) + "' type='subscribe'/>");
        if (!c.asker) {
            EXPECT_EQ(session.SentWith(granted).size(), 1u);
            EXPECT_TRUE(session.events.Events(CLE_INCOMING_MESSAGE).empty());
            continue;
        }
        ASSERT_TRUE(session.events.WaitFor(CLE_INCOMING_MESSAGE));
        EXPECT_EQ(session.SentWith("type='subscribed'").size(), grants);
        const std::vector<JabberTest::ContactListEvents::Event> asked = session.events.Events(CLE_INCOMING_MESSAGE);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].id, session.Contact(c.asker));
        EXPECT_NE(asked[0].id, 0);
        EXPECT_EQ(JabberTest::Narrow(asked[0].message.text), "Authorization request: ");
    }
}

}  // namespace

// Stanzas from strangers and stanzas that are malformed or odd: only what the server of a kind-0
// account may do (tell it an account was made) has an effect; everything else leaves the list and
// the connection as they were.
TEST_F(RosterTest, HostileAndOddStanzasChangeOnlyWhatTheyMay)
{
    ASSERT_TRUE(plugin.Loaded());
    RosterSession session;
    unsigned id = session.Create(GUID_XMPP_ZEL_PROTOCOL);
    ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"));
    const Rows rows = session.Rows();
    const int bob = session.Contact("bob@localhost");
    const std::string longJid = std::string(3000, 'x') + "@localhost";

    struct Case {
        const char* name;
        std::string stanza;
        const char* sent;  // what the account must have sent in answer, or null for nothing new
    } cases[] = {
        {"our server tells of a new account", "<message from='localhost'><x xmlns='zel:x:gotaccount'/></message>",
         "<presence to='localhost' type='subscribed'/>"},
        {"a stranger tells of one", "<message from='mallory@localhost'><x xmlns='zel:x:gotaccount'/></message>",
         nullptr},
        {"a resource of the server tells of one", "<message from='localhost/x'><x xmlns='zel:x:gotaccount'/></message>",
         nullptr},
        {"presence without from", "<presence><show>dnd</show></presence>", nullptr},
        {"presence from nobody", "<presence from=''/>", nullptr},
        {"presence from a lone slash", "<presence from='/'/>", nullptr},
        {"presence with an empty resource", "<presence from='bob@localhost/'><show>dnd</show></presence>", nullptr},
        // A new resource without capabilities: only its client's version is asked.
        {"a priority far out of range", "<presence from='bob@localhost/a'><priority>99999999999999999999</priority></presence>",
         "<iq type='get' to='bob@localhost/a' id='zel_"},
        {"presence from a very long JID", "<presence from='" + longJid + "/r'/>", nullptr},
        {"a push without items", "<iq type='set' id='h1'><query xmlns='jabber:iq:roster'/></iq>", "id='h1'"},
        {"a push with odd items",
         "<iq type='set' id='h2'><query xmlns='jabber:iq:roster'><item/><item jid=''/><item jid='x@localhost'/>"
         "<item subscription='both'/><item jid='" + longJid + "' subscription='sideways'/></query></iq>",
         "id='h2'"},
        {"a message without from", "<message><body>x</body></message>", nullptr},
        {"a redirection without a JID",
         "<message from='localhost'><body>x</body><addresses xmlns='http://jabber.org/protocol/address'>"
         "<address type='ofrom'/></addresses></message>",
         nullptr},
        {"event ids that are not ours",
         "<message from='bob@localhost/a'><x xmlns='jabber:x:event'><delivered/><id>zel_99999999999999</id></x>"
         "<x xmlns='jabber:x:event'><offline/><id>zel_</id></x></message>",
         nullptr},
        {"an unknown top-level element", "<bogus from='bob@localhost'><body>x</body></bogus>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = session.Server()->Sent().size();
        session.ServerSends(c.stanza);
        EXPECT_EQ(session.host.AskStatus(id), AccountStatus::Online);
        std::vector<std::string> sent = session.Server()->Sent();
        std::vector<std::string> fresh(sent.begin() + long(before), sent.end());
        if (c.sent) {
            ASSERT_EQ(fresh.size(), 1u) << ::testing::PrintToString(fresh);
            EXPECT_NE(fresh[0].find(c.sent), std::string::npos) << fresh[0];
        } else {
            EXPECT_TRUE(fresh.empty()) << ::testing::PrintToString(fresh);
        }
    }
    // The odd push's only sound item, x@localhost without a subscription, is skipped too. The one
    // message delivered is the server's own, kept as its sender's since its redirection names no one.
    Rows expected = rows;
    expected.push_back("|localhost|localhost|0");
    EXPECT_EQ(session.Rows(), expected);
    EXPECT_EQ(session.Icons(bob).status, 2);
    std::vector<JabberTest::ContactListEvents::Event> delivered = session.events.Events(CLE_INCOMING_MESSAGE);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].id, session.Contact("localhost"));
    EXPECT_EQ(JabberTest::Narrow(delivered[0].message.text), "x");
}
