// The manager's commands reaching the fake accounts as PM_ codes, the accounts' ACC_ notifications
// coming out as PMEV events, the global status, the language change and file transfers; all through
// the real bus.
#include "Zel/core/tests/AccountTestSupport.h"

#include "Zel/core/plugin/PopupMenu.h"
#include "Zel/core/history/SafeFileName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <map>

using namespace AccountTest;

namespace {

// Keeps the items in menu order, separators included, so comparing the result with a list checks
// position as well as presence. An empty menu gives an empty list.
std::vector<int> Commands(const CPopupMenu& menu)
{
    std::vector<int> ids;
    for (int i = 0; i < menu.GetCount(); ++i) ids.push_back(menu.items[i].commandId);
    return ids;
}

// The contact menu as the contact list builds it before an account adds to it.
CPopupMenu ContactMenu()
{
    CPopupMenu menu;
    // Ids 4003 and 4008 become separators and the other five plain items, seven in all. The
    // callback is null and the argument 0 because the tests look only at ids and kinds here.
    for (int id : {4001, 4003, 4004, 4005, 4007, 4008, 4010})
        menu.AddItem(CMenuItem(id == 4003 || id == 4008 ? MENU_ITEM_SEPARATOR : MENU_ITEM_PLAIN, L"x", id, nullptr, 0,
                               false));
    return menu;
}

// Starts the manager with two accounts of one protocol, so that a test can act on one and see that
// the other was left alone. The log of what the accounts received and the recorder of events both
// start empty in each test, and the helpers below settle after each action, so a test reads
// finished results.
class CommandsTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // Checked before Start, because without the fake protocol no account could be created and
        // each later failure would hide the real reason.
        ASSERT_TRUE(fakeA.Loaded());
        Start();
        id = Create(GUID_FAKE_A, L"alice");
        other = Create(GUID_FAKE_A, L"bob");
        ASSERT_TRUE(id && other);
        // Creating an account may itself send commands and raise events. Both accounts are settled
        // before the log and the recorder are cleared, or those leftovers could arrive later and
        // upset the exact counts the tests make.
        Settle(id);
        Settle(other);
        fakeA.clearLog();
        recorder->Clear();
    }

    // Asks the account to post notification code and waits until the manager has dealt with it.
    void Notify(unsigned account, int code, intptr_t value = 0, const wchar_t* text = L"", int mode = FAKE_NOTIFY_OWN)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on after a notification that was not taken. The failure is still reported.
        ASSERT_EQ(fakeA.notify(account, code, value, text, mode), 1);
        Settle(account);
    }

    // Sets an account's status through the manager and waits until its change was relayed.
    void SetAccountStatus(unsigned account, int status)
    {
        // The change makes two trips: the command out to the account, and the account's own report
        // back through the manager. It is settled twice for that reason. After one Settle the
        // global status or the recorded events could still be those from before the report.
        ASSERT_EQ(manager->SetStatus(account, status), 1);
        Settle(account);
        Settle(account);
    }

    // Starts from -1, which none of the expected statuses equals, so a call that returns 0 without
    // writing the status is caught by the comparison in the caller.
    int Global()
    {
        int g = -1;
        EXPECT_EQ(manager->GetStatus(0, &g), 0);
        return g;
    }

    // 0 addresses the manager's global status rather than an account, so it also serves as "not
    // created": SetUp refuses to go on while either id is 0.
    unsigned id = 0;
    unsigned other = 0;
};

}  // namespace

// Each command reaches the account as its PM_ code with its values, and the operation gives what the
// account answered.
TEST_F(CommandsTest, EachCommandReachesTheAccount)
{
    // The top bit is set, so as an int this is negative: -2147483643. The log holds pointer-sized
    // values, so on a 64-bit build the contact must arrive sign-extended. If it went through an
    // unsigned type on the way it would arrive as 2147483653 and the comparison would fail.
    const int contact = int(0x80000005);
    StatusInfo icons;
    CPopupMenu menu;
    StatusEntry entry;
    int pages = 0;
    int resultItem = 0;
    MessageRecord message;
    message.text = L"hello";

    // One row for each call: what the manager returns, then the single log entry the account must
    // have. The calls capture the locals by reference and run only in the loop, so the rows share
    // one menu, one entry and one page count, and the addresses expected in v1 and v2 are those of
    // these locals.
    struct Case {
        const char* name;
        std::function<intptr_t()> call;
        // The answers differ on purpose. Several rows expect 100 plus the command's code and one
        // expects 5, so a manager that returned a fixed success instead of passing on the
        // account's answer would fail. The rows expecting 0 show that a refusal is passed on as
        // well.
        intptr_t result;
        int code;
        intptr_t v1;
        intptr_t v2;
        std::wstring text;
    } cases[] = {
        {"Reserved57", [&] { return manager->Reserved57(id, 42); }, 1, PM_RESERVED_57, 42, 0, L""},
        {"GetContactIcons", [&] { return manager->GetContactIcons(id, contact, &icons); }, 1, PM_GET_CONTACT_ICONS,
         contact, intptr_t(&icons), L""},
        {"FillAccountMenu", [&] { return manager->FillAccountMenu(id, &menu); }, 1, PM_FILL_ACCOUNT_MENU, 0,
         intptr_t(&menu), L""},
        {"FillGroupMenu", [&] { return manager->FillGroupMenu(id, 3, &menu); }, 1, PM_FILL_GROUP_MENU, 3,
         intptr_t(&menu), L""},
        {"FillGroupMenu not handled", [&] { return manager->FillGroupMenu(id, 0, &menu); }, 0, PM_FILL_GROUP_MENU, 0,
         intptr_t(&menu), L""},
        {"FillContactMenu", [&] { return manager->FillContactMenu(id, contact, &menu); }, 1, PM_FILL_CONTACT_MENU,
         contact, intptr_t(&menu), L""},
        {"FillChatMenu", [&] { return manager->FillChatMenu(id, contact, &menu); }, 1, PM_FILL_CHAT_MENU, contact,
         intptr_t(&menu), L""},
        {"AddGroup", [&] { return manager->AddGroup(id, L"Friends"); }, 1, PM_ADD_GROUP, 0, 0, L"Friends"},
        {"RenameGroup", [&] { return manager->RenameGroup(id, 3, L"Family"); }, 1, PM_RENAME_GROUP, 3, 0, L"Family"},
        {"DeleteGroup", [&] { return manager->DeleteGroup(id, 3); }, 1, PM_DELETE_GROUP, 3, 0, L""},
        {"RenameContact", [&] { return manager->RenameContact(id, contact, L"Zed"); }, 1, PM_RENAME_CONTACT, contact,
         0, L"Zed"},
        {"MoveContact", [&] { return manager->MoveContact(id, contact, 4); }, 1, PM_MOVE_CONTACT, contact, 4, L""},
        {"DeleteContact", [&] { return manager->DeleteContact(id, contact); }, 1, PM_DELETE_CONTACT, contact, 0, L""},
        {"RequestAuthorization", [&] { return manager->RequestAuthorization(id, contact); }, 1, PM_REQUEST_AUTH,
         contact, 0, L""},
        {"SendInstantMessage", [&] { return manager->SendInstantMessage(id, message, true); }, 1, PM_SEND_MESSAGE, 0,
         0, L"hello"},
        {"SetTyping typing", [&] { return manager->SetTyping(id, contact, false); }, 1, PM_SET_TYPING, contact, 0, L""},
        {"SetTyping stopped", [&] { return manager->SetTyping(id, contact, true); }, 1, PM_SET_TYPING, contact, 1, L""},
        {"ContactAdded", [&] { return manager->ContactAdded(id, contact); }, 1, PM_CONTACT_ADDED, contact, 0, L""},
        {"GetOwnDetailsPages", [&] { return manager->GetOwnDetailsPages(id, &pages); }, 100 + PM_GET_OWN_DETAILS_PAGES,
         PM_GET_OWN_DETAILS_PAGES, intptr_t(&pages), 0, L""},
        {"GetContactDetailsPages", [&] { return manager->GetContactDetailsPages(id, contact, &pages); },
         100 + PM_GET_CONTACT_DETAILS_PAGES, PM_GET_CONTACT_DETAILS_PAGES, contact, intptr_t(&pages), L""},
        {"StartSearch", [&] { return manager->StartSearch(id, 2); }, 100 + PM_SEARCH, PM_SEARCH, 2, 0, L""},
        {"GetSearchPages", [&] { return manager->GetSearchPages(id, &pages); }, 100 + PM_GET_SEARCH_PAGES,
         PM_GET_SEARCH_PAGES, 0, intptr_t(&pages), L""},
        {"FillSearchResultMenu", [&] { return manager->FillSearchResultMenu(id, &resultItem, &menu); }, 1,
         PM_FILL_SEARCH_RESULT_MENU, intptr_t(&resultItem), intptr_t(&menu), L""},
        {"GetSettingsPages", [&] { return manager->GetSettingsPages(id, &pages); }, 100 + PM_GET_SETTINGS_PAGES,
         PM_GET_SETTINGS_PAGES, intptr_t(&pages), 0, L""},
        {"SetStatus", [&] { return manager->SetStatus(id, 2); }, 1, PM_SET_STATUS, 2, 0, L""},
        {"GetStatusInfo", [&] { return manager->GetStatusInfo(id, 11, &entry); }, 0, PM_GET_STATUS_INFO, 11,
         intptr_t(&entry), L""},
        {"GetStatusMenu", [&] { return manager->GetStatusMenu(id, 0, &menu); }, 0, PM_GET_STATUS_MENU, intptr_t(&menu),
         0, L""},
        {"GetStatusMenu of another icon", [&] { return manager->GetStatusMenu(id, 1, &menu); }, 5, PM_GET_STATUS_MENU,
         intptr_t(&menu), 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, since the row then demands exactly one entry. That catches a
        // command sent twice as well as one not sent.
        fakeA.clearLog();
        EXPECT_EQ(c.call(), c.result);
        // Some operations may return before the account has dealt with the command, so the log is
        // read only after settling.
        Settle(id);
        std::vector<FakeLogEntry> log = fakeA.Log(id);
        // Must stop the test here, because the next lines index the first entry.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].code, c.code);
        EXPECT_EQ(log[0].v1, c.v1);
        EXPECT_EQ(log[0].v2, c.v2);
        EXPECT_EQ(std::wstring(log[0].text), c.text);
        // Both accounts belong to the same protocol, so a command sent to the wrong one would
        // still reach the fake; only the log by account shows the difference.
        EXPECT_EQ(fakeA.Log(other).size(), 0u);
    }

    // What the account filled in during the synchronous calls.
    EXPECT_EQ(icons.status, AccountStatus::Online);
    // The log proves only that the pointers arrived. These checks prove that the account wrote
    // through them into the caller's own objects, such as the entry asked for with status 11.
    EXPECT_EQ(entry.status, 11);
    EXPECT_EQ(Text(entry.name), L"Away");
    EXPECT_EQ(Text(menu.title), L"Fake A");
}

// An account's status is what it last reported: answered at once while the account's thread is busy
// (with what a peer sent, say), and without a command to the account.
TEST_F(CommandsTest, StatusIsTheLastReportedOneAndNeverWaitsForTheAccount)
{
    int status = -1;
    EXPECT_EQ(manager->GetStatus(id, &status), 0);
    EXPECT_EQ(status, AccountStatus::Offline);
    SetAccountStatus(id, AccountStatus::Away);
    // The first account got its status by a command through the manager, this one by an unasked
    // report. GetStatus must give both, so it cannot be relying on what was last ordered.
    Notify(other, ACC_STATUS_CHANGED, AccountStatus::Online);
    fakeA.clearLog();

    // Posted directly and not with Notify, because that helper settles the account afterwards and
    // would sit out the busy period before GetStatus is even asked.
    ASSERT_EQ(fakeA.notify(id, FAKE_BUSY, 4000, L"", FAKE_NOTIFY_OWN), 1);
    // Asked from another thread so that a GetStatus that blocks shows up as a timeout with a clear
    // message. The result code and the status travel back as a pair and are compared together.
    std::future<std::pair<int, int>> asked = std::async(std::launch::async, [&] {
        int value = -1;
        int result = manager->GetStatus(id, &value);
        return std::make_pair(result, value);
    });
    ASSERT_EQ(asked.wait_for(std::chrono::milliseconds(2000)), std::future_status::ready)
        << "GetStatus waited for the busy account";
    EXPECT_EQ(asked.get(), std::make_pair(0, int(AccountStatus::Away)));
    EXPECT_EQ(manager->GetStatus(other, &status), 0);
    EXPECT_EQ(status, AccountStatus::Online);
    // An id that is not in the table gives -2, which is neither the 0 of a successful call nor a
    // status.
    EXPECT_EQ(manager->GetStatus(0x7FFFFFF0, &status), -2);
    // Waits the busy period out first. A command queued behind it would reach the log only now, so
    // reading the log earlier could miss the very PM_GET_STATUS this loop looks for.
    Settle(id);
    for (const FakeLogEntry& entry : fakeA.Log(0)) EXPECT_NE(entry.code, PM_GET_STATUS);
}

// The menu object handed in is the one that comes back changed: an account may put items in and
// take items out. The second half checks the order in which accounts get their turn at a shared
// menu.
TEST_F(CommandsTest, MenusAreEditedInPlace)
{
    CPopupMenu contactMenu = ContactMenu();
    ASSERT_TRUE(manager->FillContactMenu(id, 5, &contactMenu));
    // Seven items went in and seven come out, so a count alone would not notice the edit: the
    // account put an item with command 0 in front and took 4010 from the end, and the five plain
    // items and separators between kept their order.
    EXPECT_EQ(Commands(contactMenu), (std::vector<int>{0, 4001, 4003, 4004, 4005, 4007, 4008}));
    EXPECT_EQ(contactMenu.items[0].kind, MENU_ITEM_INFO);

    // The main menu goes to every account in table order.
    CPopupMenu mainMenu;
    // Puts the account created second at the front, so that table order and creation order differ
    // and the log can tell which one the manager follows.
    manager->MoveAccount(other, 0);
    fakeA.clearLog();
    ASSERT_TRUE(manager->FillMainMenu(&mainMenu));
    // Both accounts add the same command id, so the menu shows only that two of them answered.
    // Which came first is read from the log below.
    EXPECT_EQ(Commands(mainMenu), (std::vector<int>{9000 + PM_FILL_MAIN_MENU, 9000 + PM_FILL_MAIN_MENU}));
    std::vector<FakeLogEntry> log = fakeA.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].accountId, other);
    // The main menu command carries the receiving account's own id as its first value, so each
    // account must get a different one.
    EXPECT_EQ(log[0].v1, intptr_t(other));
    EXPECT_EQ(log[1].accountId, id);
    EXPECT_EQ(log[1].v1, intptr_t(id));
}

// The last argument of SendInstantMessage decides only whether PMEV_MESSAGE_SENT is raised. The
// account gets the message in both cases, which is why the log counts two and the recorder one.
TEST_F(CommandsTest, SentMessagesAreAnnouncedUnlessSilent)
{
    MessageRecord message;
    message.contactId = 5;
    message.text = L"loud";
    EXPECT_TRUE(manager->SendInstantMessage(id, message, false));
    // The same record is reused before anything is settled, so the event checked below must hold
    // the text as it stood at its own call: "loud", not "quiet".
    message.text = L"quiet";
    EXPECT_TRUE(manager->SendInstantMessage(id, message, true));
    Settle(id);
    EXPECT_EQ(fakeA.Count(id, PM_SEND_MESSAGE), 2);
    std::vector<Event> sent = recorder->Events(PMEV_MESSAGE_SENT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].v1, intptr_t(id));
    EXPECT_EQ(sent[0].p2Kind, "message");
    EXPECT_EQ(sent[0].text, L"loud");
}

// Nothing is sent for an id that is not in the table; each operation says so its own way.
TEST_F(CommandsTest, UnknownAccountsGetNothing)
{
    // Must be an id that is not in the table. The test creates no accounts beyond the two of the
    // fixture, whose ids are id and other.
    const unsigned unknown = other + 10;
    CPopupMenu menu;
    StatusEntry entry;
    // 77 here and -7 below are marks, not results. Finding them unchanged at the end proves that a
    // call for an unknown account left its output alone.
    entry.status = 77;
    int pages = 0;
    int status = -7;
    MessageRecord message;
    struct Case {
        const char* name;
        std::function<intptr_t()> call;
        // Two conventions meet here. Commands and menu calls give 0, the same as "not handled".
        // Calls for pages, searches and statuses give -2, which a caller can tell from an
        // account's real answer. The id 0 is no account either, but the page calls answer it with
        // 0 and not -2.
        intptr_t result;
    } cases[] = {
        {"Reserved57", [&] { return manager->Reserved57(unknown, 1); }, 0},
        {"FillAccountMenu", [&] { return manager->FillAccountMenu(unknown, &menu); }, 0},
        {"FillAccountMenu of id 0", [&] { return manager->FillAccountMenu(0, &menu); }, 0},
        {"AddGroup", [&] { return manager->AddGroup(unknown, L"g"); }, 0},
        {"RenameGroup", [&] { return manager->RenameGroup(unknown, 1, L"g"); }, 0},
        {"DeleteGroup", [&] { return manager->DeleteGroup(unknown, 1); }, 0},
        {"RenameContact", [&] { return manager->RenameContact(unknown, 1, L"c"); }, 0},
        {"MoveContact", [&] { return manager->MoveContact(unknown, 1, 2); }, 0},
        {"DeleteContact", [&] { return manager->DeleteContact(unknown, 1); }, 0},
        {"ContactAdded", [&] { return manager->ContactAdded(unknown, 1); }, 0},
        {"RequestAuthorization", [&] { return manager->RequestAuthorization(unknown, 1); }, 0},
        {"SendInstantMessage", [&] { return manager->SendInstantMessage(unknown, message, false); }, 0},
        {"SetTyping", [&] { return manager->SetTyping(unknown, 1, true); }, 0},
        {"GetOwnDetailsPages", [&] { return manager->GetOwnDetailsPages(unknown, &pages); }, -2},
        {"GetOwnDetailsPages of id 0", [&] { return manager->GetOwnDetailsPages(0, &pages); }, 0},
        {"GetSettingsPages of id 0", [&] { return manager->GetSettingsPages(0, &pages); }, 0},
        {"GetSearchPages", [&] { return manager->GetSearchPages(unknown, &pages); }, -2},
        {"StartSearch", [&] { return manager->StartSearch(unknown, 0); }, -2},
        {"SetStatus", [&] { return manager->SetStatus(unknown, 2); }, -2},
        {"GetStatus", [&] { return manager->GetStatus(unknown, &status); }, -2},
        {"GetStatusInfo", [&] { return manager->GetStatusInfo(unknown, 2, &entry); }, -2},
        {"GetStatusMenu", [&] { return manager->GetStatusMenu(unknown, 0, &menu); }, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
    // Both accounts are settled before their log is found empty; a command still on its way would
    // otherwise be missed and the test would pass too early.
    Settle(id);
    Settle(other);
    EXPECT_EQ(fakeA.Log().size(), 0u);
    EXPECT_EQ(status, -7);
    EXPECT_EQ(entry.status, 77);
    EXPECT_EQ(menu.GetCount(), 0);
    EXPECT_EQ(recorder->Events(PMEV_MESSAGE_SENT).size(), 0u);
}

// Each notification comes out as its event, with the account's id and what it carried.
TEST_F(CommandsTest, NotificationsBecomeEvents)
{
    // Each row posts one notification and names the event it must become, and the check looks at
    // the payload. Several checks look at its kind too, since the payload's type differs from
    // event to event: a pair, an array, an icon, a timer or a callback.
    struct Case {
        const char* name;
        int code;
        // Pointer-sized, because the same field carries small numbers, contact ids with the top
        // bit set and timer contexts. One row uses 0x123456789A, which needs more than 32 bits and
        // would be cut if any step on the way used an int.
        intptr_t value;
        const wchar_t* text;
        int event;
        std::function<void(const Event&)> check;
    } cases[] = {
        {"name changed", ACC_NAME_CHANGED, 0, L"", PMEV_ACCOUNT_RENAMED,
         [](const Event& e) { EXPECT_EQ(e.p2Kind, ""); }},
        {"own details", ACC_OWN_DETAILS_CHANGED, 0, L"", PMEV_DETAILS_RECEIVED,
         [](const Event& e) { EXPECT_EQ(e.p2Kind, ""); }},
        {"contact details", ACC_CONTACT_DETAILS_CHANGED, 0x80000009, L"", PMEV_DETAILS_NOTIFY,
         [](const Event& e) { EXPECT_EQ(e.v2, intptr_t(0x80000009)); }},
        {"warning", ACC_WARNING, 0, L"Wrong password", PMEV_SHOW_TEXT,
         [](const Event& e) { EXPECT_EQ(e.text, L"Wrong password"); }},
        {"mail notice", ACC_MAIL_NOTICE, 0, L"2 new letters", PMEV_SHOW_TITLED_TEXT,
         [](const Event& e) {
             // The test hands over only the text. The link joins it on the way, so both halves of
             // the pair are checked, each in its own place.
             EXPECT_EQ(e.p2Kind, "pair");
             EXPECT_EQ(e.link, L"http://mail.example/");
             EXPECT_EQ(e.text, L"2 new letters");
         }},
        {"search result", ACC_SEARCH_RESULT, 77, L"", PMEV_SEARCH_RESULT, [](const Event& e) { EXPECT_EQ(e.v2, 77); }},
        {"search ended", ACC_SEARCH_RESULT, 0, L"", PMEV_SEARCH_RESULT,
         [](const Event& e) { EXPECT_EQ(e.p2Kind, ""); }},
        {"icon added", ACC_ICON_ADD, 31, L"", PMEV_ACCOUNT_TEXT,
         [](const Event& e) {
             EXPECT_EQ(e.p2Kind, "array");
             // The single number posted comes out as a list with one element, so its length is
             // checked along with its value.
             EXPECT_EQ(e.images, std::vector<int>{31});
         }},
        {"icon set", ACC_ICON_SET, 2, L"", PMEV_ACCOUNT_XSTATUS,
         [](const Event& e) {
             EXPECT_EQ(e.p2Kind, "icon");
             EXPECT_EQ(e.index, 2);
         }},
        {"icon removed", ACC_ICON_REMOVE, 1, L"", PMEV_ACCOUNT_INDICATOR, [](const Event& e) { EXPECT_EQ(e.v2, 1); }},
        {"timer started", ACC_TIMER_START, 0x5000, L"", PMEV_TIMER_SET,
         [this](const Event& e) {
             // Starting a timer has its own payload kind, unlike stopping one, but both must name
             // the plugin's timer function and the context, since together they say which timer is
             // meant.
             EXPECT_EQ(e.p2Kind, "timer");
             EXPECT_EQ(e.callback, fakeA.timer);
             EXPECT_EQ(e.context, 0x5000);
         }},
        {"timer stopped", ACC_TIMER_STOP, intptr_t(0x123456789ALL), L"", PMEV_TIMER_CANCEL,
         [this](const Event& e) {
             EXPECT_EQ(e.p2Kind, "callback");
             EXPECT_EQ(e.callback, fakeA.timer);
             EXPECT_EQ(e.context, intptr_t(0x123456789ALL));  // a pointer-sized context survives
         }},
        {"open a link", ACC_OPEN_URL, 0, L"http://example.org/", PMEV_OPEN_URL,
         [](const Event& e) {
             EXPECT_EQ(e.p2Kind, "string");
             EXPECT_EQ(e.text, L"http://example.org/");
         }},
        {"status", ACC_STATUS_CHANGED, 11, L"", PMEV_STATUS_CHANGED,
         [](const Event& e) {
             EXPECT_EQ(e.p2Kind, "status");
             EXPECT_EQ(e.status, 11);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows end in the same event, the search result and the end of the search, so the
        // events of the row before have to go before each new one.
        recorder->Clear();
        Notify(id, c.code, c.value, c.text);
        // The account's own event (a status report may also bring the global status's, with p1 0).
        std::vector<Event> events;
        for (const Event& event : recorder->Events(c.event))
            if (event.v1 == intptr_t(id)) events.push_back(event);
        ASSERT_EQ(events.size(), 1u);
        c.check(events[0]);
    }
}

// A notification is heard only from an account of the table with its own protocol.
TEST_F(CommandsTest, NotificationsFromStrangersAreIgnored)
{
    struct Case {
        const char* name;
        int mode;
    } cases[] = {
        {"another protocol", FAKE_NOTIFY_FOREIGN},
        {"an id not in the table", FAKE_NOTIFY_WRONG_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        // Read anew for each mode and compared afterwards. It covers the side effect in the
        // account's stored settings, which the recorder does not show.
        int before = Int(other, L"Logon date", 0);
        Notify(other, ACC_WARNING, 0, L"spoofed", c.mode);
        // Connecting is the status that stamps "Logon date", so a report let through by mistake
        // would change stored data as well as raise an event.
        Notify(other, ACC_STATUS_CHANGED, AccountStatus::Connecting, L"", c.mode);
        Notify(other, ACC_OPEN_URL, 0, L"http://spoof/", c.mode);
        // Asks for events of every code, not just the three that the notifications would become,
        // so any reaction at all fails the case.
        EXPECT_EQ(recorder->Events().size(), 0u);
        EXPECT_EQ(Int(other, L"Logon date", 0), before);
    }
}

// Each report of Connecting stamps "Logon date" anew.
TEST_F(CommandsTest, ConnectingStampsTheLogonDate)
{
    // The second round reports Connecting while the account is already connecting. It must stamp
    // again even though the status did not change.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int old = 1000;
        // Put back to an old value in each round. Both rounds may fall within the same second, so
        // without this the first round's stamp would satisfy the second round's checks.
        manager->SetAccountInt(id, L"Logon date", &old);
        // Taken before the report, while the upper bound is read after it. The stamp has to fall
        // between the two, which allows for the clock ticking over in the middle.
        int before = int(time(nullptr));
        Notify(id, ACC_STATUS_CHANGED, AccountStatus::Connecting);
        int stamp = Int(id, L"Logon date");
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, int(time(nullptr)));
        // Reads the same setting through the manager's own call, so the stored number and the time
        // it hands out must agree to the second.
        CZELTime when;
        EXPECT_EQ(manager->GetLogonDate(id, &when), 0);
        EXPECT_EQ(when.GetUnixTime(), unsigned(stamp));
    }
    // Other statuses leave it alone.
    int old = 1000;
    // 1000 lies far in the past, so any new stamp would show. It has to survive the report of
    // Online.
    manager->SetAccountInt(id, L"Logon date", &old);
    Notify(id, ACC_STATUS_CHANGED, AccountStatus::Online);
    EXPECT_EQ(Int(id, L"Logon date"), 1000);
}

// The global status follows the accounts' reports; each step is one account's report, with the
// global status after it and what was announced for it (-1: nothing).
TEST_F(CommandsTest, GlobalStatusFollowsTheAccounts)
{
    unsigned third = Create(GUID_FAKE_A, L"carol");
    Settle(third);
    recorder->Clear();
    unsigned accounts[] = {id, other, third};

    // For example {1, 1, 2, 2}: the second account reports 1, connecting, while the first is at 2.
    // The global status stays 2 and is announced again. So an announcement does not mean that the
    // value changed, and announced is kept apart from global for that reason.
    struct Step {
        int account;
        int status;
        int global;
        int announced;
    };
    // The second scenario shows how connected accounts settle it. With 2 and 2 the first goes to
    // 11: they disagree, so 2 stays and nothing is announced. When the other follows to 11 they
    // agree and the global status becomes 11. A third one connecting does not pull it down, and
    // only when the last connected one drops does it fall to 1.
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"one connects, another follows, both drop",
         {{0, 1, 1, 1}, {0, 2, 2, 2}, {1, 1, 2, 2}, {0, 0, 1, 1}, {1, 0, 0, 0}}},
        {"connected ones agree",
         {{0, 2, 2, 2}, {1, 2, 2, 2}, {0, 11, 2, -1}, {1, 11, 11, 11}, {2, 1, 11, 11}, {1, 0, 11, -1},
          {0, 0, 1, 1}, {2, 0, 0, 0}}},
        {"offline while offline", {{2, 0, 0, -1}}},
    };
    // The scenarios share the three accounts and nothing resets them in between, so each one must
    // end with all of them offline. A new scenario that does not would change the starting point
    // of the next.
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE(i);
            recorder->Clear();
            unsigned account = accounts[step.account];
            SetAccountStatus(account, step.status);
            EXPECT_EQ(Global(), step.global);
            std::vector<Event> changes = recorder->Events(PMEV_STATUS_CHANGED);
            // The announcement (p1 0) comes before the relay of the account's own change.
            ASSERT_EQ(changes.size(), step.announced == -1 ? 1u : 2u);
            if (step.announced != -1) {
                EXPECT_EQ(changes[0].v1, 0);
                EXPECT_EQ(changes[0].p2Kind, "status");
                EXPECT_EQ(changes[0].status, step.announced);
                // The name in the announcement comes from the filled status table, whose rows
                // start with the recorder's language. That shows the row of the announced status
                // was looked up, not the one the account reported.
                EXPECT_EQ(changes[0].name, std::wstring(L"EN ") + AccountStatus::Names[step.announced]);
            }
            // With an announcement this is the second event and without one it is the only event,
            // so the last one is the account's own change in both cases.
            EXPECT_EQ(changes.back().v1, intptr_t(account));
            EXPECT_EQ(changes.back().status, step.status);
        }
    }
}

// Removing an account takes its status out of the global one, as its report of going offline
// would (that report comes too late: the account is gone when the manager reads it). Each case sets
// the statuses of the three accounts, removes the first and expects the global status after it and
// what was announced (-1: nothing).
TEST_F(CommandsTest, RemovingAnAccountTakesItsStatusOutOfTheGlobalOne)
{
    // The statuses stand in the order of the accounts and the first is the one removed. In {2, 1,
    // 0} the global status is 2; without the first account only one connecting is left, so it
    // falls to 1 and is announced. In {2, 2, 0} another account still holds 2, so nothing is said.
    struct Case {
        const char* name;
        std::vector<int> before;
        int globalBefore;
        int global;
        int announced;
    } cases[] = {
        {"the only one online", {2, 0, 0}, 2, 0, 0},
        {"the only one connecting", {1, 0, 0}, 1, 0, 0},
        {"another still connecting", {2, 1, 0}, 2, 1, 1},
        {"another still online", {2, 2, 0}, 2, 2, -1},
        {"an offline one", {0, 2, 0}, 2, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned accounts[3];
        for (int i = 0; i < 3; ++i) {
            accounts[i] = Create(GUID_FAKE_A, (L"account" + std::to_wstring(i)).c_str());
            ASSERT_NE(accounts[i], 0u);
            Settle(accounts[i]);
        }
        // Every account of the fixture and of earlier cases offline first, then these in order.
        for (unsigned account : {id, other}) SetAccountStatus(account, AccountStatus::Offline);
        for (int i = 0; i < 3; ++i) SetAccountStatus(accounts[i], c.before[i]);
        // Checks the starting point before the removal. Without it a case could pass because the
        // global status already had the value expected afterwards.
        ASSERT_EQ(Global(), c.globalBefore);
        recorder->Clear();
        manager->RemoveAccount(accounts[0]);
        Settle();
        EXPECT_EQ(Global(), c.global);
        std::vector<Event> changes = recorder->Events(PMEV_STATUS_CHANGED);
        // The count is exact, so it also shows that the removed account's own change is not
        // relayed: the one event allowed is the global one, with p1 0.
        ASSERT_EQ(changes.size(), c.announced == -1 ? 0u : 1u);
        if (c.announced != -1) {
            EXPECT_EQ(changes[0].v1, 0);
            EXPECT_EQ(changes[0].status, c.announced);
        }
        // The remaining two are taken offline and removed so that the next case begins with the
        // fixture's accounts alone. Left online, they would count in its global status.
        for (int i = 1; i < 3; ++i) {
            SetAccountStatus(accounts[i], AccountStatus::Offline);
            manager->RemoveAccount(accounts[i]);
        }
        Settle();
    }
}

// Setting the status of all accounts: only the connected ones when any is connected.
TEST_F(CommandsTest, SetStatusOfAllAccounts)
{
    unsigned third = Create(GUID_FAKE_A, L"carol");
    Settle(third);
    unsigned accounts[] = {id, other, third};
    // Connected means 2 or above in these rows. A connecting account, at 1, does not count: in {1,
    // 0, 0} no one is connected, so all three get the command, while in {0, 2, 5} the offline one
    // is passed over.
    struct Case {
        const char* name;
        std::vector<int> before;
        std::vector<int> receives;
    } cases[] = {
        {"two of three connected", {0, 2, 5}, {0, 1, 1}},
        {"none connected", {0, 0, 0}, {1, 1, 1}},
        {"one connecting, none connected", {1, 0, 0}, {1, 1, 1}},
        {"all connected", {12, 2, 3}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all three, since the case before has moved them. Setting them sends
        // PM_SET_STATUS too, so the log is cleared only afterwards and the counts below hold just
        // the command meant for all.
        for (int i = 0; i < 3; ++i) SetAccountStatus(accounts[i], c.before[i]);
        fakeA.clearLog();
        EXPECT_EQ(manager->SetStatus(0, AccountStatus::Away), 1);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // The call for all accounts returns before each one has necessarily handled its
            // command, so every account is settled before its count is read.
            Settle(accounts[i]);
            EXPECT_EQ(fakeA.Count(accounts[i], PM_SET_STATUS), c.receives[i]);
        }
    }
}

// With an empty table there is no one to pass the status to, and the call says so with 0 where it
// gives 1 when accounts took it.
TEST_F(CommandsTest, SetStatusOfAllWithoutAccounts)
{
    manager->RemoveAccount(id);
    manager->RemoveAccount(other);
    Settle();
    EXPECT_EQ(manager->SetStatus(0, AccountStatus::Online), 0);
}

// The global status menu is built from the table the application filled on start-up.
TEST_F(CommandsTest, GlobalStatusMenu)
{
    // The application is asked for the rows exactly once on start-up. A second fill here would
    // mean that the table is built more often than needed.
    ASSERT_EQ(recorder->fills, 1);
    SetAccountStatus(id, AccountStatus::Online);
    ASSERT_EQ(Global(), AccountStatus::Online);

    CPopupMenu menu;
    // The global status has a menu only for icon 0. Any other index is answered without an error
    // but leaves the menu empty, and this is asked first, while the menu is still untouched.
    EXPECT_EQ(manager->GetStatusMenu(0, 1, &menu), 0);
    EXPECT_EQ(menu.GetCount(), 0);
    EXPECT_EQ(manager->GetStatusMenu(0, 0, &menu), 0);
    EXPECT_EQ(Text(menu.title), L"EN Status");
    ASSERT_EQ(menu.GetCount(), 17);
    // Starts at -1 so that a menu with nothing checked fails the comparison below instead of
    // passing by accident.
    int checked = -1;
    for (int i = 0; i < menu.GetCount(); ++i)
        if (menu.items[i].checked) checked = int(menu.items[i].argument);
    EXPECT_EQ(checked, AccountStatus::Online);

    // Choosing "Away" with the context 0 sets every connected account to it.
    int away = -1;
    // Found by its argument and not by its position, so the order of the rows may change. The kind
    // is tested too, because a separator also has an argument.
    for (int i = 0; i < menu.GetCount(); ++i)
        if (menu.items[i].kind == MENU_ITEM_PLAIN && menu.items[i].argument == AccountStatus::Away) away = i;
    ASSERT_NE(away, -1);
    ASSERT_NE(menu.items[away].callback, nullptr);
    fakeA.clearLog();
    // Calls the item as a click would. The context 0 stands for all accounts, so this takes the
    // same choice as SetStatus with id 0: the connected ones only.
    menu.items[away].callback(0, menu.items[away].argument);
    Settle(id);
    Settle(other);
    EXPECT_EQ(fakeA.Count(id, PM_SET_STATUS), 1);
    EXPECT_EQ(fakeA.Count(other, PM_SET_STATUS), 0);  // offline while another is connected

    StatusEntry entry;
    EXPECT_EQ(manager->GetStatusInfo(0, AccountStatus::Away, &entry), 0);
    EXPECT_EQ(entry.status, AccountStatus::Away);
    EXPECT_EQ(Text(entry.name), L"EN Away");
    ASSERT_EQ(entry.images.GetCount(), 2);
    EXPECT_EQ(entry.images[1], 111);
}

// A language change: the table is filled again (and is whole when the event returns), the global
// status is announced in the new language and every account is told.
TEST_F(CommandsTest, LanguageChange)
{
    // The event has to exist before the manager starts, because that is when it subscribes. The
    // fixture's manager is already running, hence the restart.
    int languageEvent = bus.RegisterEvent(GUID_GUI, GUIEV_LANGUAGE_CHANGED);
    // Subscribed on start-up, so start again with the event registered.
    Stop();
    Start();
    Settle();
    ASSERT_EQ(manager->GetAccountCount(), 2);
    // The accounts came back from storage with the restart, so their ids are read from the table
    // again and not taken from id and other, which belong to the run before.
    unsigned first = manager->GetAccountId(0);
    unsigned second = manager->GetAccountId(1);
    Settle(first);
    Settle(second);
    fakeA.clearLog();
    recorder->Clear();

    // Changed before the event is fired: the recorder puts this prefix on the rows when it fills
    // the table, so a row starting with "DE" can only come from a new fill.
    recorder->language = L"DE";
    ASSERT_EQ(bus.FireEvent(languageEvent, NewStringPayload(L"Deutsch"), nullptr, true), 0);
    // No Settle comes between the event and this lookup. Adding one would let a table that is
    // filled later, after the event has returned, pass unnoticed.
    StatusEntry entry;
    manager->GetStatusInfo(0, AccountStatus::Online, &entry);
    EXPECT_EQ(Text(entry.name), L"DE Online");
    Settle(first);
    Settle(second);
    std::vector<Event> changes = recorder->Events(PMEV_STATUS_CHANGED);
    // Just the global status is announced. The accounts' own statuses did not change, so an event
    // for either of them would be one too many.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].v1, 0);
    EXPECT_EQ(changes[0].name, L"DE Offline");
    for (unsigned account : {first, second}) {
        std::vector<FakeLogEntry> log = fakeA.Log(account);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].code, PM_LANGUAGE_CHANGED);
        // The account gets the language's name from the event's payload, "Deutsch", and not the
        // "DE" that the test uses to mark the rows.
        EXPECT_EQ(std::wstring(log[0].text), L"Deutsch");
    }
}

// File transfers are appended to their file in the history folder; the file name, which may come
// from the peer, cannot leave it.
TEST_F(CommandsTest, FileTransfersWriteIntoTheHistoryFolder)
{
    std::wstring history = folder.path + L"History\\";
    const wchar_t* hostile = L"..\\escaped.txt";
    // An offer is the name, a tab and the size in bytes. The 11 is the length of "hello world",
    // which comes in two blocks of 5 and 6; with any other size the file would not be kept at the
    // end.
    Notify(id, ACC_FILE_BEGIN, 5, (std::wstring(hostile) + L"\t11").c_str());
    std::vector<FakeLogEntry> log = fakeA.Log(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, PM_FILE_OPENED);
    EXPECT_EQ(log[0].v1, 5);
    // 1 tells the account that the file was opened and that it may send; the first value is the
    // account's own key for the transfer.
    EXPECT_EQ(log[0].v2, 1);

    Notify(id, ACC_FILE_DATA, 5, L"hello");
    Notify(id, ACC_FILE_DATA, 5, L" world");
    // Key 6 was never offered, and key 5 is closed by the time its last block comes. Both blocks
    // must vanish without a file, without an event and without touching the finished one.
    Notify(id, ACC_FILE_DATA, 6, L"never begun");
    Notify(id, ACC_FILE_END, 5);
    Notify(id, ACC_FILE_DATA, 5, L" after the end");

    // The expected name comes from the same function as the stored one, so the test does not
    // depend on how the path signs are replaced, only on the file staying in the folder.
    std::wstring safe = Text(MakeSafeFileName(hostile));
    EXPECT_EQ(TempFolder::Read(history + safe), "hello world");
    EXPECT_FALSE(TempFolder::Exists(folder.path + L"escaped.txt"));
    // Nothing else appeared in the folder.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((history + L"*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do {
        // FindFirstFileW lists the folder itself and its parent too, and these two entries are no
        // files.
        if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
            names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(names, std::vector<std::wstring>{safe});
    // Only how it ended is told: saved, where.
    std::vector<Event> told = recorder->Events();
    // Counts events of every code, so the opening of the file and each block must pass without an
    // event of their own.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, PMEV_FILE_RECEIVED);
    EXPECT_EQ(told[0].index, int(FileSaved));
    EXPECT_EQ(told[0].link, history + safe);
}

// A received file named like a contact's history never writes into that history.
TEST_F(CommandsTest, FileTransfersNeverWriteIntoAHistoryFile)
{
    std::wstring history = folder.path + L"History\\";
    ASSERT_TRUE(TestSupport::WriteWholeFile(history + L"WEX_1_2.zhf", std::string("ZHF-kept")));
    // Differs from the existing file only in the case of its extension. File names on Windows
    // ignore case, so a comparison that minds it would let this through and write into the
    // history. The stored name gets ".bin" added instead.
    Notify(id, ACC_FILE_BEGIN, 7, L"WEX_1_2.ZHF\t10");
    Notify(id, ACC_FILE_DATA, 7, L"peer bytes");
    Notify(id, ACC_FILE_END, 7);
    EXPECT_EQ(TempFolder::Read(history + L"WEX_1_2.zhf"), "ZHF-kept");
    EXPECT_EQ(TempFolder::Read(history + L"WEX_1_2.ZHF.bin"), "peer bytes");
}

// A file received under a name already in the folder (the user's own, or one received before)
// is written beside it, never appended to it.
TEST_F(CommandsTest, AReceivedFileNeverAppendsToAFileAlreadyThere)
{
    std::wstring history = folder.path + L"History\\";
    // Two names are taken beforehand, so the search for a free one has to go on past the first
    // numbered form and reach "photo (3).jpg".
    ASSERT_TRUE(TestSupport::WriteWholeFile(history + L"photo.jpg", std::string("mine")));
    ASSERT_TRUE(TestSupport::WriteWholeFile(history + L"photo (2).jpg", std::string("mine too")));
    Notify(id, ACC_FILE_BEGIN, 8, L"photo.jpg\t5");
    Notify(id, ACC_FILE_BEGIN, 9, L"photo.jpg\t6");  // a second at once takes the next name
    // Both transfers are open at once under one offered name. The second already got another name
    // at its beginning, so a name counts as taken from the offer on, not from the end.
    Notify(id, ACC_FILE_DATA, 8, L"first");
    Notify(id, ACC_FILE_DATA, 9, L"second");
    Notify(id, ACC_FILE_END, 8);
    Notify(id, ACC_FILE_END, 9);
    // Without an extension the number goes to the end of the name, and it starts at 2: the first
    // file keeps "README" and the next becomes "README (2)".
    Notify(id, ACC_FILE_BEGIN, 10, L"README\t1");
    Notify(id, ACC_FILE_DATA, 10, L"a");
    Notify(id, ACC_FILE_END, 10);
    Notify(id, ACC_FILE_BEGIN, 11, L"README\t1");
    Notify(id, ACC_FILE_DATA, 11, L"b");
    Notify(id, ACC_FILE_END, 11);
    EXPECT_EQ(TempFolder::Read(history + L"photo.jpg"), "mine");
    EXPECT_EQ(TempFolder::Read(history + L"photo (2).jpg"), "mine too");
    EXPECT_EQ(TempFolder::Read(history + L"photo (3).jpg"), "first");
    EXPECT_EQ(TempFolder::Read(history + L"photo (4).jpg"), "second");
    EXPECT_EQ(TempFolder::Read(history + L"README"), "a");
    EXPECT_EQ(TempFolder::Read(history + L"README (2)"), "b");

    // A name longer than the file system takes is fitted to it, the second such one beside the first.
    const std::wstring longName = std::wstring(300, L'n') + L".jpg";
    // The two run one after the other, so the second finds the first one's fitted name already in
    // the folder.
    for (int key : {12, 13}) {
        Notify(id, ACC_FILE_BEGIN, key, (longName + L"\t1").c_str());
        Notify(id, ACC_FILE_DATA, key, key == 12 ? L"c" : L"d");
        Notify(id, ACC_FILE_END, key);
    }
    const CZELString name(longName.c_str());
    const std::wstring first = Text(FitFileName(CZELString(history.c_str()), name));
    // The number is put in before the name is fitted to the folder. It has to survive the cut: if
    // it did not, both paths would be the same file and could not hold "c" and "d" at once.
    const std::wstring second = Text(FitFileName(CZELString(history.c_str()), CZELString((std::wstring(300, L'n') + L" (2).jpg").c_str())));
    EXPECT_EQ(TempFolder::Read(first), "c");
    EXPECT_EQ(TempFolder::Read(second), "d");
}

// Received files are known by their account and the account's own key: two accounts numbering
// their transfers alike each get their own file. A file is kept only when exactly the size offered
// came; one past it, one cut short, one whose account went offline is not, and the sender's account
// is told to stop. A name no numbered form frees is refused, never appended to. How each ended is
// told with the name stored and where.
TEST_F(CommandsTest, ReceivedFilesAreKeptApartByAccountAndBoundByTheirOffer)
{
    const std::wstring history = folder.path + L"History\\";
    // The values are indexes into the array of account ids built in the loop, so the order here
    // and there must match.
    enum Who { Alice = 0, Bob = 1 };
    struct Step {
        Who who;
        int code;
        int value;  // the key, or the status
        std::wstring text;
    };
    // One PMEV_FILE_RECEIVED event. The name is the one stored, such as "same (2).txt", and the
    // link is its full path when the file was saved and empty otherwise.
    struct Told {
        Who who;
        int outcome;
        std::wstring name;
        bool saved;
    };
    // One PM_FILE_OPENED the account received: 1 to go on, 0 to stop. By the rows below a 0 comes
    // when a file outgrows its offer or finds no free name; a file that ends too short or whose
    // account goes offline gets no further answer.
    struct Answer {
        Who who;
        int key;
        int accept;
    };
    // The files listed are added to those put there beforehand, and the folder must then hold
    // exactly that set. An empty list therefore means that nothing of the transfer may remain.
    struct Case {
        const char* name;
        int takenNumbers;  // "full.txt" and "full (2).txt" up to this number are there before
        std::vector<Step> steps;
        std::map<std::wstring, std::string> files;  // the whole folder afterwards
        std::vector<Told> told;
        std::vector<Answer> answers;
    };
    // Two rows traced. "long.txt" offers 4 bytes; "abc" fits, "de" would make 5, so the file goes,
    // the account gets a 0 and the later "f" and the end change nothing. "full.txt" tries the
    // numbers up to 999: with 998 names taken the last one is still free, with 999 the offer is
    // refused at once and the event gives the name as offered.
    const Case cases[] = {
        {"two accounts each with key 1, blocks interleaved", 0,
         {{Alice, ACC_FILE_BEGIN, 1, L"a.txt\t6"}, {Bob, ACC_FILE_BEGIN, 1, L"b.txt\t6"}, {Alice, ACC_FILE_DATA, 1, L"aaa"},
          {Bob, ACC_FILE_DATA, 1, L"bbb"}, {Alice, ACC_FILE_DATA, 1, L"AAA"}, {Bob, ACC_FILE_DATA, 1, L"BBB"},
          {Bob, ACC_FILE_END, 1, L""}, {Alice, ACC_FILE_END, 1, L""}},
         {{L"a.txt", "aaaAAA"}, {L"b.txt", "bbbBBB"}},
         {{Bob, FileSaved, L"b.txt", true}, {Alice, FileSaved, L"a.txt", true}},
         {{Alice, 1, 1}, {Bob, 1, 1}}},
        {"two accounts, one name", 0,
         {{Alice, ACC_FILE_BEGIN, 1, L"same.txt\t3"}, {Bob, ACC_FILE_BEGIN, 1, L"same.txt\t3"},
          {Bob, ACC_FILE_DATA, 1, L"bob"}, {Alice, ACC_FILE_DATA, 1, L"ali"}, {Alice, ACC_FILE_END, 1, L""},
          {Bob, ACC_FILE_END, 1, L""}},
         {{L"same.txt", "ali"}, {L"same (2).txt", "bob"}},
         {{Alice, FileSaved, L"same.txt", true}, {Bob, FileSaved, L"same (2).txt", true}},
         {{Alice, 1, 1}, {Bob, 1, 1}}},
        {"a byte past the size offered", 0,
         {{Alice, ACC_FILE_BEGIN, 3, L"long.txt\t4"}, {Alice, ACC_FILE_DATA, 3, L"abc"}, {Alice, ACC_FILE_DATA, 3, L"de"},
          {Alice, ACC_FILE_DATA, 3, L"f"}, {Alice, ACC_FILE_END, 3, L""}},
         {},
         {{Alice, FileLongerThanOffered, L"long.txt", false}},
         {{Alice, 3, 1}, {Alice, 3, 0}}},
        {"ended before the size offered", 0,
         {{Alice, ACC_FILE_BEGIN, 4, L"short.txt\t10"}, {Alice, ACC_FILE_DATA, 4, L"abc"}, {Alice, ACC_FILE_END, 4, L""}},
         {},
         {{Alice, FileShorterThanOffered, L"short.txt", false}},
         {{Alice, 4, 1}}},
        {"an empty file", 0,
         {{Alice, ACC_FILE_BEGIN, 5, L"empty.txt\t0"}, {Alice, ACC_FILE_END, 5, L""}},
         {{L"empty.txt", ""}},
         {{Alice, FileSaved, L"empty.txt", true}},
         {{Alice, 5, 1}}},
        {"the account goes offline, then numbers from 1 again", 0,
         {{Alice, ACC_STATUS_CHANGED, AccountStatus::Online, L""}, {Alice, ACC_FILE_BEGIN, 1, L"cut.txt\t6"},
          {Alice, ACC_FILE_DATA, 1, L"abc"}, {Alice, ACC_STATUS_CHANGED, AccountStatus::Offline, L""},
          {Alice, ACC_FILE_BEGIN, 1, L"again.txt\t3"}, {Alice, ACC_FILE_DATA, 1, L"xyz"}, {Alice, ACC_FILE_END, 1, L""}},
         {{L"again.txt", "xyz"}},
         {{Alice, FileAccountOffline, L"cut.txt", false}, {Alice, FileSaved, L"again.txt", true}},
         {{Alice, 1, 1}, {Alice, 1, 1}}},
        {"another account's offline leaves a transfer running", 0,
         {{Alice, ACC_FILE_BEGIN, 1, L"kept.txt\t2"}, {Bob, ACC_STATUS_CHANGED, AccountStatus::Offline, L""},
          {Alice, ACC_FILE_DATA, 1, L"ok"}, {Alice, ACC_FILE_END, 1, L""}},
         {{L"kept.txt", "ok"}},
         {{Alice, FileSaved, L"kept.txt", true}},
         {{Alice, 1, 1}}},
        {"every numbered name taken", 999,
         {{Alice, ACC_FILE_BEGIN, 6, L"full.txt\t3"}, {Alice, ACC_FILE_DATA, 6, L"new"}, {Alice, ACC_FILE_END, 6, L""}},
         {},
         {{Alice, FileNoFreeName, L"full.txt", false}},
         {{Alice, 6, 0}}},
        {"the last numbered name free", 998,
         {{Alice, ACC_FILE_BEGIN, 6, L"full.txt\t3"}, {Alice, ACC_FILE_DATA, 6, L"new"}, {Alice, ACC_FILE_END, 6, L""}},
         {{L"full (999).txt", "new"}},
         {{Alice, FileSaved, L"full (999).txt", true}},
         {{Alice, 6, 1}}},
        {"a name with direction marks", 0,
         {{Alice, ACC_FILE_BEGIN, 7, L"\u202Etxt.exe\u200F\t1"}, {Alice, ACC_FILE_DATA, 7, L"x"}, {Alice, ACC_FILE_END, 7, L""}},
         {{L"txt.exe", "x"}},
         {{Alice, FileSaved, L"txt.exe", true}},
         {{Alice, 7, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole folder is compared, so what earlier cases left there has to go first. It is
        // made again before the names to be taken are written into it.
        TestSupport::RemoveTree(history);
        CreateDirectoryW(history.c_str(), nullptr);
        std::map<std::wstring, std::string> before;
        for (int n = 1; n <= c.takenNumbers; ++n) {
            // The first name has no number, so a count of 3 gives "full.txt", "full (2).txt" and
            // "full (3).txt", just as the manager numbers them.
            std::wstring name = n == 1 ? L"full.txt" : L"full (" + std::to_wstring(n) + L").txt";
            ASSERT_TRUE(TestSupport::WriteWholeFile(history + name, std::string("mine")));
            before[name] = "mine";
        }
        fakeA.clearLog();
        recorder->Clear();
        const unsigned accounts[] = {id, other};
        // Notify settles after each step, so the blocks of the two accounts are handled in exactly
        // the order listed. Without that the interleaving would be left to chance.
        for (const Step& step : c.steps) Notify(accounts[step.who], step.code, step.value, step.text.c_str());

        // The files there before are part of the expectation with their old content, so one that
        // was appended to or overwritten fails as surely as a missing one.
        std::map<std::wstring, std::string> files = before;
        for (const auto& file : c.files) files[file.first] = file.second;
        std::map<std::wstring, std::string> found;
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((history + L"*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..") found[name] = TempFolder::Read(history + name);
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        EXPECT_TRUE(found == files) << found.size() << " files, " << files.size() << " expected";

        std::vector<Event> told = recorder->Events(PMEV_FILE_RECEIVED);
        ASSERT_EQ(told.size(), c.told.size());
        // The events come in the order in which the transfers ended, not began: in the first case
        // the second account finishes first and so stands first in the list.
        for (size_t i = 0; i < told.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(told[i].v1, intptr_t(accounts[c.told[i].who]));
            EXPECT_EQ(told[i].v2, 7);  // the sender, as the account gave it
            EXPECT_EQ(told[i].index, c.told[i].outcome);
            EXPECT_EQ(told[i].text, c.told[i].name);
            EXPECT_EQ(told[i].link, c.told[i].saved ? history + c.told[i].name : std::wstring());
        }
        std::vector<Answer> answers;
        // Collected account by account, so the order is fixed only within one account. The
        // expected lists must therefore name all of the first account's answers before the
        // second's.
        for (Who who : {Alice, Bob})
            for (const FakeLogEntry& logged : fakeA.Log(accounts[who]))
                if (logged.code == PM_FILE_OPENED) answers.push_back({who, int(logged.v1), int(logged.v2)});
        ASSERT_EQ(answers.size(), c.answers.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(answers[i].who, c.answers[i].who);
            EXPECT_EQ(answers[i].key, c.answers[i].key);
            EXPECT_EQ(answers[i].accept, c.answers[i].accept);
        }
    }
}

// A removed account's transfers go with it: its half-written file is not left behind, and its key
// taken up by another account is that account's own.
TEST_F(CommandsTest, ARemovedAccountsTransfersGoWithIt)
{
    const std::wstring history = folder.path + L"History\\";
    unsigned third = Create(GUID_FAKE_A, L"carol");
    ASSERT_NE(third, 0u);
    Settle(third);
    // Offers 9 bytes and gets 4, so the file is open and incomplete when its account is removed.
    Notify(third, ACC_FILE_BEGIN, 1, L"left.txt\t9");
    Notify(third, ACC_FILE_DATA, 1, L"half");
    // The file stands in the folder under its own name while it is still coming. Without this
    // check the later one, that it is gone, would also pass if it had never been made.
    EXPECT_TRUE(TempFolder::Exists(history + L"left.txt"));
    manager->RemoveAccount(third);
    Settle();
    EXPECT_FALSE(TempFolder::Exists(history + L"left.txt"));
    // Uses key 1, the same as the removed account did, under another account. Had the old transfer
    // stayed behind and been found by its key alone, these bytes would have gone astray.
    Notify(id, ACC_FILE_BEGIN, 1, L"mine.txt\t2");
    Notify(id, ACC_FILE_DATA, 1, L"ok");
    Notify(id, ACC_FILE_END, 1);
    EXPECT_EQ(TempFolder::Read(history + L"mine.txt"), "ok");
}

// The program ending while files come leaves no half-written file behind, as an account going
// offline does not: a file is kept only when every byte offered came, even if its end was never told.
TEST_F(CommandsTest, FilesStillComingWhenTheProgramEndsAreKeptOnlyWhole)
{
    const std::wstring history = folder.path + L"History\\";
    // The rows differ in how much of the offer came: 4 bytes of 9, none of 3 and 2 of 2. Only the
    // last is whole, and it is kept although no end was posted for it. Two of the rows are one
    // account's, with different keys, so both are open together.
    struct Case {
        const char* name;
        unsigned account;
        int key;
        const wchar_t* offer;
        const char* data;
        const wchar_t* file;
        bool kept;
    } cases[] = {
        {"cut short", id, 1, L"cut.txt\t9", "half", L"cut.txt", false},
        {"nothing came yet", other, 1, L"none.txt\t3", nullptr, L"none.txt", false},
        {"every byte came, the end not told", other, 2, L"whole.txt\t2", "ok", L"whole.txt", true},
    };
    for (const Case& c : cases) {
        Notify(c.account, ACC_FILE_BEGIN, c.key, c.offer);
        // Each byte is widened to one character because notifications carry wide text, while the
        // file is read back as bytes. A null means that no block is sent at all.
        if (c.data) Notify(c.account, ACC_FILE_DATA, c.key, std::wstring(c.data, c.data + strlen(c.data)).c_str());
        // The file is there from the offer on, even before any data, so its absence after Stop is
        // due to the clean-up.
        ASSERT_TRUE(TempFolder::Exists(history + c.file)) << c.name;
    }
    // Finished in the ordinary way before the end. It must stay as it is: the clean-up is for
    // transfers still open.
    Notify(id, ACC_FILE_BEGIN, 3, L"done.txt\t2");
    Notify(id, ACC_FILE_DATA, 3, L"ok");
    Notify(id, ACC_FILE_END, 3);
    // Ends the manager with the three transfers of the table still open. Everything after this
    // reads the folder alone.
    Stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TempFolder::Exists(history + c.file), c.kept);
        if (c.kept) { EXPECT_EQ(TempFolder::Read(history + c.file), c.data); }
    }
    EXPECT_EQ(TempFolder::Read(history + L"done.txt"), "ok");
}

// While the manager's thread fills the table again (a language change), a reader on another thread
// (the window thread showing the menu) sees the old table or the new one, never one half built.
TEST_F(CommandsTest, StatusTableIsNeverSeenHalfBuilt)
{
    int languageEvent = bus.RegisterEvent(GUID_GUI, GUIEV_LANGUAGE_CHANGED);
    Stop();
    Start();
    Settle();
    // Slows the filling down row by row, so the reader has a real chance to look in the middle of
    // it. At full speed a half-built table could go unseen.
    recorder->rowDelay = 1;

    // Shared between the two threads, so the flag and the counters are atomic. The manager pointer
    // is set before the thread is created and not changed afterwards.
    struct Reader {
        CProtocolsManager* manager;
        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::atomic<int> torn{0};
    } state;
    state.manager = manager.get();
    HANDLE reader = CreateThread(
        nullptr, 0,
        [](void* context) -> DWORD {
            // A lambda can serve as the thread function only if it captures nothing, so the state
            // comes in through the context pointer.
            Reader& state = *static_cast<Reader*>(context);
            while (!state.done) {
                // A new menu and a new entry in every turn, or the rows from the turn before could
                // cover for ones missing now.
                CPopupMenu menu;
                state.manager->GetStatusMenu(0, 0, &menu);
                StatusEntry entry;
                state.manager->GetStatusInfo(0, 0, &entry);
                // A whole table gives 17 menu items, and its row for status 0 has two images. A
                // table that is empty or still growing fails at least one of these, whichever
                // moment the reader hits.
                if (menu.GetCount() != 17 || entry.status != 0 || entry.images.GetCount() != 2) ++state.torn;
                ++state.reads;
            }
            return 0;
        },
        &state, 0, nullptr);
    ASSERT_NE(reader, nullptr);
    for (int round = 0; round < 5; ++round) {
        // The even rounds set "DE" and the odd ones "EN". With five rounds the last is number 4,
        // so the table ends in "DE", which the final check relies on; an even number of rounds
        // would end in "EN".
        recorder->language = round % 2 ? L"EN" : L"DE";
        ASSERT_EQ(bus.FireEvent(languageEvent, NewStringPayload(L"x"), nullptr, true), 0);
    }
    state.done = true;
    // The counters are final only once the thread has left its loop, so they are read after this
    // wait.
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    // No torn reads would mean nothing if the reader had never run, so at least one complete turn
    // is required.
    EXPECT_GT(state.reads.load(), 0);
    EXPECT_EQ(state.torn.load(), 0);
    StatusEntry entry;
    manager->GetStatusInfo(0, 2, &entry);
    EXPECT_EQ(Text(entry.name), L"DE Online");
}

// Until the application has filled the table, the global status has no row: lookups leave their
// output alone, the menu stays empty, and an announcement still carries the right status.
TEST_F(ManagerTest, GlobalStatusWithoutTable)
{
    // Has to be set before Start, when the table would be filled. CommandsTest starts the manager
    // in its SetUp, so this test builds on ManagerTest and makes its own account.
    fillStatusTable = false;
    Start();
    Settle();
    StatusEntry entry;
    entry.status = 77;
    EXPECT_EQ(manager->GetStatusInfo(0, 2, &entry), 0);
    // The lookup returned 0, the same as for a row that was found, so only the untouched 77 shows
    // that there was none.
    EXPECT_EQ(entry.status, 77);
    CPopupMenu menu;
    EXPECT_EQ(manager->GetStatusMenu(0, 0, &menu), 0);
    EXPECT_EQ(menu.GetCount(), 0);

    unsigned id = manager->CreateAccount(GUID_FAKE_A);
    Settle(id);
    recorder->Clear();
    manager->SetStatus(id, AccountStatus::Away);
    // Settled twice as in SetAccountStatus, which belongs to the other fixture: once for the
    // command and once for the report that comes back.
    Settle(id);
    Settle(id);
    std::vector<Event> changes = recorder->Events(PMEV_STATUS_CHANGED);
    // The announcement and the relay of the account's own change both come, as they do with a
    // table. A missing row takes away only the name, which stays empty.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].v1, 0);
    EXPECT_EQ(changes[0].status, AccountStatus::Away);
    EXPECT_TRUE(changes[0].name.empty());
}
