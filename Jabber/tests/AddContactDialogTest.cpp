// The add-contact dialog opened by the menus' real items, worked by window messages, and the
// roster set it sends.
// First: it brings in Winsock's header, which must come before windows.h.
#include "Jabber/tests/RosterSession.h"

#include "Zel/core/tests/ModalDialogDriver.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "Jabber/JabberResources.h"
#include "ZELCommon/DialogWidthFit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using JabberTest::Narrow;
using JabberTest::PluginLibrary;
using JabberTest::RosterSession;
using DialogTest::Type;
using DialogTest::WithDialog;

// Two groups in this order, so the dialog's list has Friends at index 0 and Family & co at index
// 1. The second name holds an ampersand, which must come back escaped in the set.
const char kRoster[] = "<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"
                       "<item jid='carl@localhost' subscription='both'><group>Family &amp; co</group></item>";

// The buffer holds 299 characters and the terminator; longer text comes back cut, so the long JID
// is checked by its length instead.
std::wstring Text(HWND dialog, int id)
{
    wchar_t text[300] = L"";
    GetDlgItemTextW(dialog, id, text, 300);
    return text;
}

// Passes over items with a nonzero commandId. When nothing matches, an empty item comes back, so
// callers check its callback before they call it.
CMenuItem Named(const CPopupMenu& menu, const char* text)
{
    for (int i = 0; i < menu.GetCount(); ++i)
        if (!menu.items[i].commandId && Narrow(menu.items[i].text) == text) return menu.items[i];
    return CMenuItem();
}

// The control stands where the template (150 units wide) puts it, in dialog units, except that on
// the wider screen a control at the template's right margin keeps that margin; a drop-down list's
// height is its list's, not the window's.
void ExpectAt(HWND dialog, int id, int x, int y, int width, int height)
{
    SCOPED_TRACE(id);
    // Each field converted on its own, as the template's are.
    RECT units = {x, y, width, height};
    // The right and bottom fields hold a width and a height here, not edges. MapDialogRect only
    // scales horizontal fields by a quarter and vertical ones by an eighth of the base units: with
    // a base of 8 by 16 pixels, x 71 becomes 142 and width 79 becomes 158.
    MapDialogRect(dialog, &units);
    // The template's full width in pixels, 300 at a base width of 8, to compare with the client
    // area the dialog really got.
    RECT designed = {0, 0, 150, 0}, client = {};
    MapDialogRect(dialog, &designed);
    GetClientRect(dialog, &client);
    int left = units.left, right = units.left + units.right;
    // Changes left and right in place. A field at 71 with width 79 ends at 150, the template's
    // right edge, while a label at 5 with width 65 ends at 70.
    UI::WidenSpan(left, right, designed.right, client.right);
    RECT at;
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(control, nullptr);
    GetWindowRect(control, &at);
    // From screen to client coordinates, with the rectangle taken as two points, its top left and
    // bottom right corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    EXPECT_EQ(at.left, left);
    EXPECT_EQ(at.top, units.top);
    EXPECT_EQ(at.right - at.left, right - left);
    // The group's template height of 84 units includes the opened list, while GetWindowRect gives
    // the closed box, so the two heights cannot be compared.
    if (id != IDC_JB_ADD_GROUP) {
        EXPECT_EQ(at.bottom - at.top, units.bottom);
    }
}

class AddContactDialogTest : public ::testing::Test {
protected:
    AddContactDialogTest() { plugin.SetTimings(300, 0); }
    // The destructor's body runs before the members are destroyed, so the plug-in is still there
    // to get its timings of 15000 and 60000 back.
    ~AddContactDialogTest() override { plugin.SetTimings(15000, 60000); }

    // Starts with an item of the host's own, as a real menu would, and lets the manager add the
    // account's items to it. The item is returned by value and so outlives the local menu.
    CMenuItem AccountItem()
    {
        CPopupMenu menu;
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, CZELString(L"host"), 1004, nullptr, 0, false));
        session.host.manager->FillAccountMenu(session.id, &menu);
        return Named(menu, "Add contact");
    }
    // An item must follow the namespace directly, so a roster request without items is not
    // counted. The sets add up over the session, and a test that sends twice looks at index 1 for
    // the second.
    std::vector<std::string> RosterSets() { return session.SentWith("jabber:iq:roster'><item"); }

    // Declared before the session, so it is loaded first and released last.
    PluginLibrary plugin;
    RosterSession session;
};

// One session serves all three menus: the account's sends the first set, the group's sends the
// second and then cancels, and the contact's only looks at the filled-in JID before it cancels.
TEST_F(AddContactDialogTest, ConfirmRulesAndTheRosterSet)
{
    ZEL_REQUIRE_DISPLAY();
    ASSERT_TRUE(plugin.Loaded());
    session.Create();
    ASSERT_TRUE(session.SignIn(kRoster));
    const CMenuItem add = AccountItem();
    ASSERT_NE(add.callback, nullptr);

    // From the account menu: the first group is selected; an empty JID keeps the dialog open with
    // the focus on it; typed text goes out escaped, with an id.
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) {
                   ExpectAt(dialog, IDC_JB_ADD_JID_LABEL, 5, 7, 65, 8);
                   ExpectAt(dialog, IDC_JB_ADD_JID, 71, 4, 79, 12);
                   ExpectAt(dialog, IDC_JB_ADD_NAME_LABEL, 5, 20, 65, 8);
                   ExpectAt(dialog, IDC_JB_ADD_NAME, 71, 18, 79, 12);
                   ExpectAt(dialog, IDC_JB_ADD_GROUP_LABEL, 5, 33, 65, 8);
                   ExpectAt(dialog, IDC_JB_ADD_GROUP, 71, 32, 79, 84);
                   wchar_t title[64] = L"";
                   GetWindowTextW(dialog, title, 64);
                   EXPECT_STREQ(title, L"Add contact");
                   EXPECT_EQ(Text(dialog, IDC_JB_ADD_JID_LABEL), L"Account name");
                   EXPECT_EQ(Text(dialog, IDC_JB_ADD_NAME_LABEL), L"Contact name");
                   EXPECT_EQ(Text(dialog, IDC_JB_ADD_GROUP_LABEL), L"Group");
                   HWND combo = GetDlgItem(dialog, IDC_JB_ADD_GROUP);
                   EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
                   EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
                   // Sent rather than posted: the dialog has dealt with OK by the time the checks
                   // below run.
                   SendMessageW(dialog, WM_COMMAND, IDOK, 0);
                   EXPECT_TRUE(IsWindowVisible(dialog));
                   // GetFocus reports only the calling thread's focus, so the thread that owns the
                   // dialog is asked for its own.
                   DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
                   GUITHREADINFO info{};
                   // GetGUIThreadInfo fails unless the size is filled in.
                   info.cbSize = sizeof info;
                   GetGUIThreadInfo(thread, &info);
                   EXPECT_EQ(info.hwndFocus, GetDlgItem(dialog, IDC_JB_ADD_JID));
                   Type(GetDlgItem(dialog, IDC_JB_ADD_JID), L"tom@localhost");
                   Type(GetDlgItem(dialog, IDC_JB_ADD_NAME), L"Tom & \"Jerry\" <3");
                   // CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so the group in the set below
                   // shows that the choice is read from the list itself on OK.
                   SendMessageW(combo, CB_SETCURSEL, 1, 0);
                   // Posted, so that this function returns without waiting for the OK that closes
                   // the dialog.
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    session.Settle();
    std::vector<std::string> sets = RosterSets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find("type='set' id='zel_"), std::string::npos) << sets[0];
    // The quote, ampersand and less-than sign would each break the attribute or the stanza if they
    // went out as typed.
    EXPECT_NE(sets[0].find("<item jid='tom@localhost' name='Tom &amp; &quot;Jerry&quot; &lt;3' subscription='both'>"
                           "<group>Family &amp; co</group></item>"),
              std::string::npos)
        << sets[0];

    // From a group's menu that group is selected; an empty name sends no "name"; Cancel sends nothing.
    CPopupMenu groupMenu;
    groupMenu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, CZELString(L"host"), 2005, nullptr, 0, false));
    session.host.manager->FillGroupMenu(session.id, session.Group("Family & co"), &groupMenu);
    const CMenuItem toGroup = Named(groupMenu, "Add contact");
    ASSERT_NE(toGroup.callback, nullptr);
    WithDialog([&] { toGroup.callback(0, toGroup.argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_JB_ADD_GROUP), CB_GETCURSEL, 0, 0), 1);
                   Type(GetDlgItem(dialog, IDC_JB_ADD_JID), L"sam@localhost");
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    WithDialog([&] { toGroup.callback(0, toGroup.argument); },
               [&](HWND dialog) {
                   // With a JID typed in, OK would have sent a set; the count of two below
                   // therefore shows that Cancel held it back.
                   Type(GetDlgItem(dialog, IDC_JB_ADD_JID), L"nobody@localhost");
                   PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
               });
    session.Settle();
    sets = RosterSets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_NE(sets[1].find("<item jid='sam@localhost' subscription='both'><group>Family &amp; co</group></item>"),
              std::string::npos)
        << sets[1];

    // From a stranger's contact menu: its JID is filled in.
    session.ServerSends("<message from='temp@localhost/x' type='chat'><body>hi</body></message>");
    const int temp = session.Contact("temp@localhost");
    ASSERT_NE(temp, 0);
    CPopupMenu contactMenu;
    contactMenu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, CZELString(L"host"), 4010, nullptr, 0, false));
    session.host.manager->FillContactMenu(session.id, temp, &contactMenu);
    const CMenuItem fromContact = Named(contactMenu, "Add to contact list");
    ASSERT_NE(fromContact.callback, nullptr);
    WithDialog([&] { fromContact.callback(0, fromContact.argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(Text(dialog, IDC_JB_ADD_JID), L"temp@localhost");
                   PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
               });
}

// A stranger's JID as long as XMPP allows a bare JID to be is filled in and sent whole: cut, it would
// add someone else.
TEST_F(AddContactDialogTest, ALongJidIsAddedWhole)
{
    ZEL_REQUIRE_DISPLAY();
    ASSERT_TRUE(plugin.Loaded());
    session.Create();
    ASSERT_TRUE(session.SignIn(kRoster));
    // 1023 + 1 + 63 + 10 = 1097 characters, with the name at XMPP's limit of 1023 bytes and the
    // first domain label at DNS's limit of 63.
    const std::string jid = std::string(1023, 'l') + "@" + std::string(63, 'd') + ".localhost";
    session.ServerSends("<message from='" + jid + "/x' type='chat'><body>hi</body></message>");
    const int stranger = session.Contact(jid);
    ASSERT_NE(stranger, 0);
    CPopupMenu contactMenu;
    contactMenu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, CZELString(L"host"), 4010, nullptr, 0, false));
    session.host.manager->FillContactMenu(session.id, stranger, &contactMenu);
    const CMenuItem fromContact = Named(contactMenu, "Add to contact list");
    ASSERT_NE(fromContact.callback, nullptr);
    WithDialog([&] { fromContact.callback(0, fromContact.argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(size_t(GetWindowTextLengthW(GetDlgItem(dialog, IDC_JB_ADD_JID))), jid.size());
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    session.Settle();
    const std::vector<std::string> sets = RosterSets();
    ASSERT_EQ(sets.size(), 1u);
    // The closing quote and the space after it are part of the search, so a JID cut short or run
    // on would not match. The message shows only the first 300 characters of the set.
    EXPECT_NE(sets[0].find("<item jid='" + jid + "' "), std::string::npos) << sets[0].substr(0, 300);
}

// Without groups the dialog offers a group by name, which the user may keep or change: the first
// contact of a new account can be added, into the group named.
TEST_F(AddContactDialogTest, WithoutGroupsAGroupIsOfferedByNameOrTyped)
{
    ZEL_REQUIRE_DISPLAY();
    ASSERT_TRUE(plugin.Loaded());
    session.Create();
    ASSERT_TRUE(session.SignIn(""));
    const CMenuItem add = AccountItem();
    ASSERT_NE(add.callback, nullptr);
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) {
                   // The list is empty, yet the control has text: the name offered stands in the
                   // box's edit field and is no entry to select.
                   EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_JB_ADD_GROUP), CB_GETCOUNT, 0, 0), 0);
                   EXPECT_EQ(Text(dialog, IDC_JB_ADD_GROUP), L"Contacts");
                   Type(GetDlgItem(dialog, IDC_JB_ADD_JID), L"tom@localhost");
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) {
                   Type(GetDlgItem(dialog, IDC_JB_ADD_JID), L"sam@localhost");
                   // Replaces whatever name the box offers, so the set must take the group from
                   // the text and not from a list entry.
                   SetDlgItemTextW(dialog, IDC_JB_ADD_GROUP, L"Friends");
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    session.Settle();
    const std::vector<std::string> sets = RosterSets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_NE(sets[0].find("<item jid='tom@localhost' subscription='both'><group>Contacts</group></item>"),
              std::string::npos)
        << sets[0];
    EXPECT_NE(sets[1].find("<item jid='sam@localhost' subscription='both'><group>Friends</group></item>"),
              std::string::npos)
        << sets[1];
}

}  // namespace

#include "Jabber/tests/ContactListView.h"
#include "Zel/net/tests/PeerSupport.h"

namespace {

// A gtest ASSERT cannot be used in a constructor, so a failed start is kept as text and the test
// asserts that it is empty.
struct AddContactPeers {
    PeerTest::LinuxPeer server;
    std::string failures;

    AddContactPeers()
    {
        if (!server.Start("ejabberd", {"admin-extra", "user=alice:alicepw", "user=tom:tompw"}))
            failures = server.Failure();
    }
};

class EjabberdAddContactTest : public PeerTest::SharedPeers<AddContactPeers> {
protected:
    EjabberdAddContactTest() : host(bus) { plugin.SetTimings(300, 0); }
    ~EjabberdAddContactTest() override { plugin.SetTimings(15000, 60000); }

    PluginLibrary plugin;
    Services::CServicesManager bus;
    // Takes a reference to the bus, which must therefore be declared before it.
    JabberTest::Host host;
};

// Through a real server: the set is answered "result", stored as typed, and the contact arrives in
// its group by the server's push.
TEST_F(EjabberdAddContactTest, TheContactArrivesByPush)
{
    ZEL_REQUIRE_DISPLAY();
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_TRUE(peers->failures.empty()) << peers->failures;
    const unsigned id = host.CreateAccount(GUID_XMPP_PROTOCOL);
    host.Configure(id, L"alice", L"alicepw", peers->server.Port());
    host.SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(host.WaitForStatuses(id, {AccountStatus::Connecting, AccountStatus::Online}, 30000));
    // The first presence goes out once the server's roster is merged, and the merge drops groups the
    // server does not list (it keeps no empty ones): the group is added after it.
    std::string presence;
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] {
            return peers->server.Control("get_presence alice localhost", &presence) &&
                   presence.find("\tavailable") != std::string::npos;
        },
        20000))
        << presence;
    host.manager->AddGroup(id, CZELString(L"Friends & Family"));
    // The dialog lists the groups the contact list has when it opens, so the new one must be there
    // first. The test then leaves the selection as it finds it.
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] { return JabberTest::GroupByName(*host.contactList, id, "Friends & Family") != 0; }, 5000));

    CPopupMenu menu;
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, CZELString(L"host"), 1004, nullptr, 0, false));
    host.manager->FillAccountMenu(id, &menu);
    const CMenuItem add = Named(menu, "Add contact");
    ASSERT_NE(add.callback, nullptr);
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) {
                   Type(GetDlgItem(dialog, IDC_JB_ADD_JID), L"tom@localhost");
                   Type(GetDlgItem(dialog, IDC_JB_ADD_NAME), L"Tom & \"Jerry\" <3");
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] {
            const std::vector<std::string> rows = JabberTest::ListRows(*host.contactList, id);
            // Group, JID and name as the contact list holds them: the name is back to what was
            // typed, with no XML escapes left in it.
            return std::find(rows.begin(), rows.end(), "Friends & Family|tom@localhost|Tom & \"Jerry\" <3|0") !=
                   rows.end();
        },
        10000))
        << ::testing::PrintToString(JabberTest::ListRows(*host.contactList, id));
    std::string roster;
    // Asks the server for what it stored, apart from what the client shows: the text must be there
    // unescaped as well.
    ASSERT_TRUE(peers->server.Control("get_roster alice localhost", &roster));
    EXPECT_NE(roster.find("Tom & \"Jerry\" <3"), std::string::npos) << roster;
    EXPECT_NE(roster.find("Friends & Family"), std::string::npos) << roster;
}

}  // namespace
