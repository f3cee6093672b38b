// Quitting the program while an account's own thread keeps changing the contact list, as presence
// and roster pushes that arrive during the exit do: the account's threads are stopped and its
// plug-in unloaded while every service it calls still stands, and the lists are stored as ever.
#include "Zel/shell/tests/AppTestSupport.h"

#include <vector>

using namespace AppTest;

namespace {

std::vector<FakeLogEntry> Entries(const AccountTest::FakePlugin& fake, unsigned account, int code)
{
    std::vector<FakeLogEntry> out;
    for (const FakeLogEntry& entry : fake.Log(account))
        if (entry.code == code) out.push_back(entry);
    return out;
}

}  // namespace

TEST(AppQuitTest, AnAccountThreadStillChangingTheListStopsBeforeTheListGoes)
{
    AppFolder folder(L"AppQuitTest");
    // Held by the test too, so that its log outlives the run's unloading of it.
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    ASSERT_TRUE(fake.Loaded());
    fake.clearLog();
    unsigned account = 0;
    {
        AppRun run(folder);
        ASSERT_TRUE(run.started);
        account = run.NewAccount(L"quitter");
        ASSERT_NE(account, 0u);
        const int contact = run.NewContact(account, L"peer", L"Peer");
        ASSERT_NE(contact, 0);
        ASSERT_EQ(fake.notify(account, FAKE_KEEP_CHANGING, contact, nullptr, 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return !Entries(fake, account, FAKE_KEEP_CHANGING).empty(); }));
        run.Close();
    }

    // The start, then the stop on PM_UNLOAD, with the list still there and never found gone.
    std::vector<FakeLogEntry> changing = Entries(fake, account, FAKE_KEEP_CHANGING);
    ASSERT_EQ(changing.size(), 2u);
    EXPECT_EQ(changing[1].v1, 1) << "the contact list was destroyed while the account's thread ran";
    EXPECT_EQ(changing[1].v2, 0) << "the account's thread found the contact list gone";
    EXPECT_EQ(fake.live(), 0);

    // The list was stored with the account's name, though the account had gone first.
    AppRun again(folder);
    ASSERT_TRUE(again.started);
    ASSERT_EQ(ProtocolsManagerService->GetAccountCount(), 1);
    const unsigned back = ProtocolsManagerService->GetAccountId(0);
    bool found = false;
    ASSERT_TRUE(PumpUntil([&] {
        CZELArray<ContactListItemPair> items;
        if (!ContactListDataService->GetAccountItems(back, items)) return false;
        for (int i = 0; i < items.GetCount() && !found; ++i) {
            CZELString name;
            found = items[i].contactId &&
                    ContactListDataService->GetPropertyString(items[i].contactId, CZELString(L"Account name"), name) &&
                    name == CZELString(L"peer");
        }
        return found;
    }));
}
