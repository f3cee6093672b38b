// The core services destroyed and created again over the same "settings.zel", as in three runs of
// the program: accounts come back with their values, and an account whose plug-in is missing for
// one run comes back, in its place, in the run after.
#include "Zel/shell/CoreServices.h"
#include "Zel/core/tests/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace AccountTest;

namespace {

struct Account {
    std::wstring name;
    int port;
    // Expected to be 1 in the run that creates the account and one more in each later run that has
    // its plug-in.
    int loads;
};

// One run of the program's services over settingsFile and the plug-ins of scenario.
void RunProgram(const CZELString& settingsFile, const wchar_t* scenario,
                const std::function<void(CProtocolsManager&)>& body)
{
    // Declared before the services are made, as place points to both, and still alive when
    // DestroyCoreServices runs.
    Services::CServicesManager bus;
    CSkinImageSet images;
    CoreServicesPlace place;
    place.bus = &bus;
    place.images = &images;
    place.settingsFile = settingsFile;
    place.protosFolder = PluginTree::ProtosFolder(scenario);
    CreateCoreServices(place);
    ASSERT_NE(ProtocolsManagerService, nullptr);
    ASSERT_NE(SettingsStoreService, nullptr);
    bus.FireStartupEvent();
    // A failed ASSERT in ExpectAccounts returns from that helper only, so the services are still
    // destroyed and the next run can start.
    body(*ProtocolsManagerService);
    DestroyCoreServices();
    EXPECT_EQ(ProtocolsManagerService, nullptr);
}

std::vector<Account> Accounts(CProtocolsManager& manager)
{
    std::vector<Account> accounts;
    for (int i = 0; i < manager.GetAccountCount(); ++i) {
        unsigned id = manager.GetAccountId(unsigned(i));
        EXPECT_EQ(id, CProtocolsManager::FirstAccountId + unsigned(i));  // ids are handed out afresh
        CZELString name;
        manager.GetAccountName(name, id, false);
        // No expected value is -1, so a read that stores nothing shows as a mismatch.
        int port = -1;
        int loads = -1;
        manager.GetAccountInt(id, L"Port", &port);
        manager.GetAccountInt(id, FAKE_VALUE_LOADS, &loads);
        accounts.push_back({Text(name), port, loads});
    }
    return accounts;
}

unsigned Create(CProtocolsManager& manager, const ZEL_GUID& protocol, const wchar_t* name, int port)
{
    unsigned id = manager.CreateAccount(protocol);
    EXPECT_NE(id, 0u);
    manager.SetAccountString(id, FAKE_VALUE_NAME, name, 0);
    manager.SetAccountInt(id, L"Port", &port);
    // The manager asks the account for its name again on its own queue.
    CZELString reported;
    // Without the wait, a check straight after Create could still read the earlier name.
    EXPECT_TRUE(BusTest::WaitUntil([&] { return manager.GetAccountName(reported, id, false) == CZELString(name); }));
    return id;
}

void ExpectAccounts(CProtocolsManager& manager, const std::vector<Account>& expected)
{
    std::vector<Account> got = Accounts(manager);
    // Stops here on a different count, since the loop indexes both lists by position; the order of
    // the accounts is thus checked too.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].port, expected[i].port);
        EXPECT_EQ(got[i].loads, expected[i].loads);
    }
}

}  // namespace

// Each run builds new services, so what it finds of an earlier run has come through the settings
// file. The middle run both lacks a plug-in and changes the accounts, so the third shows that
// changes made meanwhile did not drop the absent one.
TEST(AccountsRestart, AccountsComeBackAndAMissingPluginMissesOneRunOnly)
{
    TempFolder folder(L"restart");
    CZELString settings = folder.File(L"settings.zel");

    {
        SCOPED_TRACE("first run: three accounts, one of them of the plug-in Fake B");
        RunProgram(settings, L"Accounts", [](CProtocolsManager& manager) {
            Create(manager, GUID_FAKE_A, L"alice", 5190);
            unsigned bob = Create(manager, GUID_FAKE_B, L"bob", 2222);
            manager.SetAccountString(bob, L"Password", L"hunter2", 1);
            Create(manager, GUID_FAKE_A, L"carol", 443);
            ExpectAccounts(manager, {{L"alice", 5190, 1}, {L"bob", 2222, 1}, {L"carol", 443, 1}});
        });
    }
    ASSERT_TRUE(TempFolder::Exists(Wide(settings)));
    {
        SCOPED_TRACE("second run: Fake B is missing");
        RunProgram(settings, L"AccountsNoB", [](CProtocolsManager& manager) {
            // Carol moves up to index 1 while bob is absent.
            ExpectAccounts(manager, {{L"alice", 5190, 2}, {L"carol", 443, 2}});
            int port = 5191;
            manager.SetAccountInt(manager.GetAccountId(0), L"Port", &port);
            Create(manager, GUID_FAKE_A, L"dave", 80);
        });
    }
    {
        SCOPED_TRACE("third run: Fake B is back, and so is its account, where it was");
        RunProgram(settings, L"Accounts", [](CProtocolsManager& manager) {
            // Bob stands between alice and carol again, and dave, created without him, stays last.
            // The loads follow the runs: alice 1, 2, 3; bob 1 then 2, as he missed a run; dave 1
            // then 2.
            ExpectAccounts(manager, {{L"alice", 5191, 3}, {L"bob", 2222, 2}, {L"carol", 443, 3}, {L"dave", 80, 2}});
            CZELString password;
            // Index 1 is bob again; his password was set in the first run, before his plug-in went
            // missing.
            EXPECT_TRUE(manager.GetAccountString(manager.GetAccountId(1), L"Password", password, 1));
            EXPECT_EQ(Text(password), L"hunter2");
        });
    }
}
