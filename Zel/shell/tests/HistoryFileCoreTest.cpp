// History files over the real service core: the contact's names come from the contact-list data
// and the protocols manager (with a fake account plug-in), the switches from the settings store.
#include "Zel/core/history/HistoryFile.h"

#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/core/tests/BusTestSupport.h"
#include "Zel/core/tests/PluginTreeSupport.h"
#include "Zel/core/tests/plugins/FakeAccountPlugin.h"

#include "ZELCommon/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Checks that a history file takes its names and its saving rule from the running services. The
// fixture starts the services on a bus, with settings and history kept in a temporary folder. Each
// test then makes an account and its contacts, sets their properties, and writes through a
// CHistoryFile that is given just the folder and the bus. Results are judged by return codes,
// loaded entries and the files on disk. This function turns the program's string into a standard
// one for those comparisons.
std::wstring Text(const CZELString& s)
{
    // The stored length is used, so a zero inside the text would not cut it short; a null buffer
    // gives an empty string.
    return s.GetBuffer() ? std::wstring(s.GetBuffer(), size_t(s.GetLength())) : std::wstring();
}

using TestSupport::FileExists;

// Starts and stops the global services around each test. They are handed pointers to bus and
// images, which are members here, so TearDown destroys the services while both are still alive.
class HistoryFileCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoreServicesPlace place;
        place.bus = &bus;
        place.images = &images;
        // The settings live in this test's own folder, so a switch stored by one test does not
        // reach the next.
        place.settingsFile = CZELString((root + L"settings.zel").c_str());
        place.protosFolder = PluginTree::ProtosFolder(L"Accounts");
        CreateCoreServices(place);
        // Fired once the services have been created on this bus.
        bus.FireStartupEvent();
    }

    void TearDown() override { DestroyCoreServices(); }

    // A new account of the fake plug-in that reports name, once the contact list follows it.
    unsigned NewAccount(const wchar_t* name)
    {
        unsigned id = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
        // 0 stands for failure, here and when the wait below runs out, so callers must check the
        // id before using it.
        if (!id) return 0;
        ProtocolsManagerService->SetAccountString(id, CZELString(FAKE_VALUE_NAME), CZELString(name), 0);
        CZELArray<int> groups;
        CZELString reported;
        // Both conditions have to hold in the same check: the contact list knows the account, and
        // the manager reports the new name. Going on sooner could add groups to an account the
        // list does not have yet, or build a path with another name.
        return BusTest::WaitUntil([&] {
                   return ContactListDataService->GetAccountGroups(id, groups) &&
                          ProtocolsManagerService->GetAccountName(reported, id, false) == CZELString(name);
               })
                   ? id
                   : 0;
    }

    CHistoryFile History()
    {
        HistoryPlace place;
        place.folder = CZELString((root + L"History\\").c_str());
        place.bus = &bus;
        return CHistoryFile(place);
    }

    TestSupport::TempFolder folder{L"ZelHistoryCore"};
    // Refers to folder.path, so it must stay declared after folder, which is constructed first.
    const std::wstring& root = folder.path;
    Services::CServicesManager bus;
    CSkinImageSet images;
};

TEST_F(HistoryFileCoreTest, NamesComeFromTheAccountAndTheContactList)
{
    unsigned account = NewAccount(L"alice");
    ASSERT_NE(0u, account);
    int group = ContactListDataService->AddGroup(account);
    int contact = ContactListDataService->AddContact(account, group);
    // A name with path characters, chosen to show that it cannot lead out of the history folder.
    ContactListDataService->SetPropertyString(contact, CZELString(L"Account name"), CZELString(L"..\\bob"));
    ContactListDataService->SetPropertyString(contact, CZELString(L"CL Alias"), CZELString(L"Bob"));

    CHistoryFile history = History();
    std::wstring protocol = Text(ProtocolsManagerService->GetAccountProtocol(account).name);
    ASSERT_FALSE(protocol.empty());
    std::wstring path = Text(history.GetPath(contact));
    // The file name joins protocol, account and contact name with "_". In "..\bob" the first dot
    // becomes %2E and the backslash %5C, while the second dot stays, giving "%2E.%5Cbob".
    EXPECT_EQ(root + L"History\\" + protocol + L"_alice_%2E.%5Cbob.zhf", path);

    ASSERT_EQ(HistoryOk, history.Append(contact, 1, 0, 0, 1000, CZELString(L"hello")));
    EXPECT_TRUE(FileExists(path));
    // Differs from the account's name "alice" by its capital letter, so the check below can tell
    // which of the two was used.
    SettingsStoreService->SetString(GUID_GUI, CZELString(L"MWYourName"), CZELString(L"Alice"));
    ASSERT_EQ(HistoryOk, history.Append(contact, 1, 1, 0, 1001, CZELString(L"hi")));
    CZELArray<ChatLogEntry> entries;
    // Asks for up to 4 entries where 2 exist; it succeeds with those 2, oldest first.
    ASSERT_EQ(HistoryOk, history.LoadLast(contact, 4, entries));
    ASSERT_EQ(2, entries.GetCount());
    // The third argument of Append decides the name: 0 gave the contact's alias, 1 the name from
    // the settings.
    EXPECT_EQ(L"Bob", Text(entries[0].name));
    EXPECT_EQ(L"Alice", Text(entries[1].name));
    EXPECT_TRUE(history.Delete(contact));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(HistoryFileCoreTest, TemporaryContactsFollowHistSaveNotInList)
{
    unsigned account = NewAccount(L"alice");
    ASSERT_NE(0u, account);
    int group = ContactListDataService->AddGroup(account);
    int listed = ContactListDataService->AddContact(account, group);
    ContactListDataService->SetPropertyString(listed, CZELString(L"Account name"), CZELString(L"111"));
    // Made from its name alone and put in no group, unlike the contact above; this is the
    // temporary kind that the switch governs.
    int stranger = ContactListDataService->FindOrAddContact(account, CZELString(L"222"));
    ASSERT_NE(0, stranger);
    char off = 0;
    SettingsStoreService->SetByte(GUID_GUI, CZELString(L"HistSaveNotInList"), &off);

    CHistoryFile history = History();
    EXPECT_EQ(HistoryOk, history.Append(listed, 1, 0, 0, 1, CZELString(L"kept")));
    // Skipping the entry still returns HistoryOk, so only the missing file shows that nothing was
    // saved.
    EXPECT_EQ(HistoryOk, history.Append(stranger, 1, 0, 0, 1, CZELString(L"not kept")));
    EXPECT_TRUE(FileExists(Text(history.GetPath(listed))));
    EXPECT_FALSE(FileExists(Text(history.GetPath(stranger))));

    char on = 1;
    // The same history object is used on, so the new value must take effect without creating
    // another one.
    SettingsStoreService->SetByte(GUID_GUI, CZELString(L"HistSaveNotInList"), &on);
    EXPECT_EQ(HistoryOk, history.Append(stranger, 1, 0, 0, 1, CZELString(L"kept now")));
    EXPECT_TRUE(FileExists(Text(history.GetPath(stranger))));
}

}  // namespace
