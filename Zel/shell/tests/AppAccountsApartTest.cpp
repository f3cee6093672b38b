// Several accounts in one running program: a contact of one name on two accounts (of one network or
// two) gets his own messages, chat tab, unread mark, bubble and history; an account removed or
// renamed while its chats are open or its messages wait takes them with it, and leaves the other
// accounts' as they were.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/shell/notify/Notifier.h"
#include "Handheld/Notification.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <ctime>
#include <string>
#include <vector>

using namespace AppTest;

namespace {

class AppAccountsApart : public ::testing::Test {
protected:
    AppAccountsApart() : folder(L"AppAccountsApartTest") {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        run.reset(new AppRun(folder));
        ASSERT_TRUE(run->started);
        ASSERT_TRUE(fakeA.Loaded());
        ASSERT_TRUE(fakeB.Loaded());
    }

    CApplication& App() { return run->App(); }

    // A message from the sender of that name, passed on as a plug-in does: the account finds its
    // contact by name.
    int Receive(unsigned account, const wchar_t* sender, const wchar_t* text)
    {
        int contact = ContactListDataService->FindOrAddContact(account, CZELString(sender));
        MessageRecord message;
        message.messageNumber = ++number;
        message.flags = 0;
        message.kind = -1;
        message.text = text;
        EXPECT_TRUE(ContactListDataService->PostIncomingMessage(contact, message));
        return contact;
    }

    std::vector<std::wstring> History(int contact)
    {
        CZELArray<ChatLogEntry> entries;
        run->History().LoadAll(contact, entries);
        std::vector<std::wstring> texts;
        for (int i = 0; i < entries.GetCount(); ++i) texts.push_back(Wide(entries[i].text));
        return texts;
    }

    std::vector<std::wstring> Pending(int contact)
    {
        std::vector<std::wstring> texts;
        for (int i = 0; i < App().PendingMessages().GetCount(); ++i)
            if (App().PendingMessages()[i].contact == contact) texts.push_back(Wide(App().PendingMessages()[i].entry.text));
        return texts;
    }

    std::vector<std::wstring> Tab(int contact)
    {
        std::vector<std::wstring> lines;
        const CChatDlg::Tab* tab = App().ChatWindow() ? App().ChatWindow()->FindTab(contact) : nullptr;
        if (!tab) return lines;
        for (int i = 0; i < tab->entries.GetCount(); ++i)
            if (tab->entries[i].direction != ChatLineSeparator) lines.push_back(Wide(tab->entries[i].text));
        return lines;
    }

    // The group the contact list shows the contact in, -1 while it shows him nowhere.
    int ShownGroup(int contact)
    {
        CContactListCtrl* list = App().ContactList();
        CZELLock hold(list->Lock());
        const CCLContactNode* node = list->FindContactNode(contact);
        return node ? node->groupId : -1;
    }

    // Whether his row shows the unread mark in both views.
    bool MarkShown(int contact)
    {
        CContactListCtrl* list = App().ContactList();
        CZELLock hold(list->Lock());
        CCLContactNode* node = list->FindContactNode(contact);
        CCLContactNode* twin = list->FindStatusContactNode(contact);
        return node && twin && node->HasUnread() && twin->HasUnread();
    }

    int Bubbles(int contact)
    {
        int count = 0;
        const CZELArray<NotificationEntry>& entries = App().Resources()->Notifier().Entries();
        for (int i = 0; i < entries.GetCount(); ++i) count += entries[i].contact == contact;
        return count;
    }

    // Two accounts' chats, one of them about to go: the going account's Bob, his chat open, and Dan,
    // his message waiting; the other account's Bob, his message waiting too.
    struct TwoAccounts {
        unsigned going = 0, other = 0;
        int gone = 0, waiting = 0, kept = 0;
    };
    void ChatsOfTwoAccounts(const wchar_t* otherName, const ZEL_GUID& otherProtocol, TwoAccounts& out)
    {
        out.going = run->NewAccount(L"alice", GUID_FAKE_A);
        out.other = run->NewAccount(otherName, otherProtocol);
        ASSERT_NE(out.going, 0u);
        ASSERT_NE(out.other, 0u);
        out.gone = run->NewContact(out.going, L"bob", L"Bob");
        out.waiting = run->NewContact(out.going, L"dan", L"Dan");
        out.kept = run->NewContact(out.other, L"bob", L"Bob");
        Receive(out.going, L"bob", L"open chat");
        Receive(out.going, L"dan", L"waits");
        Receive(out.other, L"bob", L"kept");
        ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 3; }));
        App().OpenChat(out.gone);
        ASSERT_TRUE(App().ChatWindow()->HasTab(out.gone));
        ASSERT_EQ(Bubbles(out.waiting), 1);
    }

    // Once the account went: nothing of its contacts is left to act on (tab, waiting message,
    // bubble); the other account's Bob keeps his.
    void ExpectOnlyTheOtherAccountsChatLeft(const TwoAccounts& accounts)
    {
        ASSERT_TRUE(PumpUntil([&] { return !App().ContactList()->HasContact(accounts.waiting); }));
        ASSERT_TRUE(PumpUntil([&] { return !App().ChatWindow()->HasTab(accounts.gone); }));
        EXPECT_TRUE(Pending(accounts.waiting).empty());
        EXPECT_EQ(Bubbles(accounts.waiting), 0);
        EXPECT_EQ(Bubbles(accounts.gone), 0);
        EXPECT_EQ(Pending(accounts.kept), std::vector<std::wstring>{L"kept"});
        EXPECT_EQ(Bubbles(accounts.kept), 1);
        EXPECT_EQ(App().ContactList()->UnreadCount(accounts.kept), 1);
    }

    void Connect(unsigned account)
    {
        ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
        ASSERT_TRUE(PumpUntil([&] {
            int status = -1;
            return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Online;
        }));
    }

    std::vector<std::wstring> Sent(const AccountTest::FakePlugin& fake, unsigned account)
    {
        std::vector<std::wstring> texts;
        for (const FakeLogEntry& entry : fake.Log(account))
            if (entry.code == PM_SEND_MESSAGE) texts.push_back(entry.text);
        return texts;
    }

    AppFolder folder;
    std::unique_ptr<AppRun> run;
    AccountTest::FakePlugin fakeA{L"Accounts", L"FakeA"};
    AccountTest::FakePlugin fakeB{L"Accounts", L"FakeB"};
    int number = 0;
};

HandheldNotificationLog Bubble()
{
    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    return log;
}

}  // namespace

TEST_F(AppAccountsApart, OneContactNameOnTwoAccountsKeepsHisOwnMessages)
{
    struct {
        const char* name;
        const ZEL_GUID* firstProtocol;
        const wchar_t* firstAccount;
        const ZEL_GUID* secondProtocol;
        const wchar_t* secondAccount;
        const wchar_t* sender;
    } cases[] = {
        {"one network, two accounts", &GUID_FAKE_A, L"alice", &GUID_FAKE_A, L"carol", L"bob"},
        {"two networks, one account name", &GUID_FAKE_A, L"dave", &GUID_FAKE_B, L"dave", L"erin"},
        {"two networks, names of other letter case", &GUID_FAKE_A, L"frank", &GUID_FAKE_B, L"FRANK", L"Grace"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        App().Settings().histSaveHistory = true;
        App().Settings().histShowInChat = true;
        App().Settings().histMessagesToShow = 5;
        unsigned first = run->NewAccount(test.firstAccount, *test.firstProtocol);
        unsigned second = run->NewAccount(test.secondAccount, *test.secondProtocol);
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
        int mine = run->NewContact(first, test.sender, L"Same alias");
        int theirs = run->NewContact(second, test.sender, L"Same alias");
        ASSERT_NE(mine, theirs);

        EXPECT_EQ(Receive(first, test.sender, L"to the first"), mine);
        EXPECT_EQ(Receive(second, test.sender, L"to the second"), theirs);
        ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 2; }));
        EXPECT_EQ(Pending(mine), std::vector<std::wstring>{L"to the first"});
        EXPECT_EQ(Pending(theirs), std::vector<std::wstring>{L"to the second"});
        EXPECT_EQ(History(mine), std::vector<std::wstring>{L"to the first"});
        EXPECT_EQ(History(theirs), std::vector<std::wstring>{L"to the second"});
        EXPECT_EQ(App().ContactList()->UnreadCount(mine), 1);
        EXPECT_EQ(App().ContactList()->UnreadCount(theirs), 1);
        EXPECT_EQ(Bubbles(mine), 1);
        EXPECT_EQ(Bubbles(theirs), 1);

        // The first's chat shows his message alone; the other's mark and bubble stay.
        App().OpenChat(mine);
        EXPECT_EQ(Tab(mine), std::vector<std::wstring>{L"to the first"});
        EXPECT_EQ(App().ContactList()->UnreadCount(mine), 0);
        EXPECT_EQ(Bubbles(mine), 0);
        EXPECT_EQ(App().ContactList()->UnreadCount(theirs), 1);
        EXPECT_EQ(Bubbles(theirs), 1);
        EXPECT_EQ(Pending(theirs), std::vector<std::wstring>{L"to the second"});
        App().OpenChat(theirs);
        EXPECT_EQ(Tab(theirs), std::vector<std::wstring>{L"to the second"});

        // A reply goes out through the account of the tab it was written in.
        Connect(first);
        Connect(second);
        EXPECT_EQ(App().SendMessageToContact(theirs, L"reply to the second"), 1);
        AccountTest::FakePlugin& secondFake = *test.secondProtocol == GUID_FAKE_A ? fakeA : fakeB;
        ASSERT_TRUE(PumpUntil([&] { return !Sent(secondFake, second).empty(); }));
        EXPECT_EQ(Sent(secondFake, second), std::vector<std::wstring>{L"reply to the second"});
        EXPECT_TRUE(Sent(fakeA, first).empty());
        ASSERT_TRUE(PumpUntil([&] { return History(theirs).size() == 2; }));
        EXPECT_EQ(History(theirs), (std::vector<std::wstring>{L"to the second", L"reply to the second"}));
        EXPECT_EQ(History(mine), std::vector<std::wstring>{L"to the first"});
        EXPECT_EQ(Tab(mine), std::vector<std::wstring>{L"to the first"});

        App().ChatWindow()->CloseTab(mine);
        App().ChatWindow()->CloseTab(theirs);
        ProtocolsManagerService->RemoveAccount(first);
        ProtocolsManagerService->RemoveAccount(second);
        ASSERT_TRUE(PumpUntil([&] { return ProtocolsManagerService->GetAccountCount() == 0; }));
    }
}

// An account going while its chats are open and its messages wait: nothing of it is left to act on
// (tab, waiting messages, bubble), and the other account's contact of the same name keeps his.
TEST_F(AppAccountsApart, AnAccountRemovedTakesItsChatsAndLeavesTheOthers)
{
    App().Settings().histSaveHistory = true;
    // Bubbles show rather than go to the tray.
    App().Settings().showMessages = true;
    App().Settings().dontShowIfActive = false;
    App().Settings().turnOffEvents = false;
    TwoAccounts accounts;
    ASSERT_NO_FATAL_FAILURE(ChatsOfTwoAccounts(L"carol", GUID_FAKE_A, accounts));
    const int kept = accounts.kept;

    ProtocolsManagerService->RemoveAccount(accounts.going);
    ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheOtherAccountsChatLeft(accounts));
    EXPECT_EQ(History(kept), std::vector<std::wstring>{L"kept"});
    // The bubble on show is the one left's.
    ASSERT_TRUE(PumpUntil([] { return Bubble().popup != FALSE; }));
    EXPECT_EQ(std::wstring(Bubble().html), L"kept");
    PumpFor(100);
    UpdateWindow(Bubble().bubble);
    TestSupport::SaveScreenshot(Bubble().bubble, false, L"AppAccountsApartBubbleAfterRemoval.png");
    // Opening from what the bubble showed reaches the one left.
    App().OpenChat(kept);
    EXPECT_EQ(Tab(kept), std::vector<std::wstring>{L"kept"});
}

// The list tells of a move as of a removal: a contact moved to another group keeps his waiting
// messages, bubble, unread mark and open chat; one the user removes takes his with him.
TEST_F(AppAccountsApart, AMovedContactKeepsWhatWaitsForHimARemovedOneNot)
{
    unsigned account = run->NewAccount(L"alice", GUID_FAKE_A);
    ASSERT_NE(account, 0u);
    int moved = run->NewContact(account, L"bob", L"Bob");
    int talking = run->NewContact(account, L"carl", L"Carl");
    int removed = run->NewContact(account, L"dan", L"Dan");
    const int firstGroup = ContactListDataService->GetContactGroup(moved);
    Receive(account, L"bob", L"for bob");
    Receive(account, L"carl", L"to carl");
    Receive(account, L"dan", L"for dan");
    ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 3; }));
    App().OpenChat(talking);
    App().OpenChat(removed);
    ASSERT_TRUE(App().ChatWindow()->HasTab(removed));

    const int otherGroup = ContactListDataService->AddGroup(account);
    ContactListDataService->NotifyGroupAdded(otherGroup);
    for (int contact : {moved, talking}) {
        ASSERT_TRUE(ContactListDataService->MoveContact(contact, otherGroup));
        ASSERT_TRUE(PumpUntil([&] { return ShownGroup(contact) == otherGroup; }));
    }
    ASSERT_TRUE(ContactListDataService->RemoveContact(removed));
    ASSERT_TRUE(PumpUntil([&] { return !App().ContactList()->HasContact(removed); }));
    PumpFor(100);
    EXPECT_EQ(Pending(moved), std::vector<std::wstring>{L"for bob"});
    EXPECT_EQ(Bubbles(moved), 1);
    EXPECT_EQ(App().ContactList()->UnreadCount(moved), 1);
    EXPECT_TRUE(MarkShown(moved));
    EXPECT_TRUE(App().ChatWindow()->HasTab(talking));
    EXPECT_EQ(Tab(talking), std::vector<std::wstring>{L"to carl"});
    EXPECT_TRUE(Pending(removed).empty());
    EXPECT_EQ(Bubbles(removed), 0);
    EXPECT_FALSE(App().ChatWindow()->HasTab(removed));
    PumpFor(100);
    UpdateWindow(run->Window());
    TestSupport::SaveScreenshot(run->Window(), false, L"AppAccountsApartAfterMove.png");

    // Back where he was, he still shows his mark there; read, it goes.
    ASSERT_TRUE(ContactListDataService->MoveContact(moved, firstGroup));
    ASSERT_TRUE(PumpUntil([&] { return ShownGroup(moved) == firstGroup; }));
    EXPECT_EQ(App().ContactList()->UnreadCount(moved), 1);
    EXPECT_TRUE(MarkShown(moved));
    App().OpenChat(moved);
    EXPECT_EQ(Tab(moved), std::vector<std::wstring>{L"for bob"});
    EXPECT_EQ(App().ContactList()->UnreadCount(moved), 0);
    EXPECT_FALSE(MarkShown(moved));
}

// A rename drops the list held under the former name: the chats of its contacts close, their waiting
// messages and bubbles go; the other account's contact of the same name is untouched.
TEST_F(AppAccountsApart, AnAccountRenamedClosesTheFormerListsChats)
{
    TwoAccounts accounts;
    ASSERT_NO_FATAL_FAILURE(ChatsOfTwoAccounts(L"alice", GUID_FAKE_B, accounts));

    ProtocolsManagerService->SetAccountString(accounts.going, CZELString(FAKE_VALUE_NAME), CZELString(L"alice2"), 0);
    ASSERT_EQ(fakeA.notify(accounts.going, ACC_NAME_CHANGED, 0, L"", 0), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheOtherAccountsChatLeft(accounts));
}
