// "Add/find users" in the running program with the real plug-ins from its protocols folder, as a
// user meets it: a new XMPP account against a real ejabberd finds a contact by its JID (a malformed
// one is refused and told, in a box that fits a handheld's screen) and adds it from the results' menu through the add-contact dialog, and
// the contact stands in the list; an offline account's search and an offline account's details
// "Update" tell the user the account is offline instead of doing nothing, and that "Update" keeps
// the details' note all the same. At the display's density and in a process started at 192 dpi;
// the screenshots are kept.

// Winsock's header, which the test peers' headers bring, must come before windows.h.
#include <winsock2.h>

#include "Zel/shell/tests/AppTestSupport.h"

#include "Dax/DaxGuids.h"
#include "Jabber/account/AccountKinds.h"
#include "Zel/net/tests/LinuxPeer.h"
#include "Zel/prefs/SearchDialog.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/shell/contactlist/ContactListCtrl.h"
#include "Zel/shell/dialogs/DetailsDialogs.h"
#include "Zel/shell/menu/MainMenu.h"
#include "Zel/shell/notify/AccountWarnings.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/UiTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"
#include "Handheld/tests/MessageBoxFit.h"
#include "Handheld/tests/SystemDensity.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

using namespace AppTest;
using namespace PrefsTest;

namespace {

// The static text of a message box.
const int kMessageBoxText = 0xFFFF;
// The Jabber plug-in's search field and add-contact dialog's fields.
const int kSearchJidField = 1111;
const int kAddJidField = 1049, kAddNameField = 1050, kAddGroupField = 1051;
const int kResultsList = 1022;

std::wstring Text(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

// A control anywhere under root, by id.
HWND FindControl(HWND root, int id)
{
    struct Search {
        int id;
        HWND found;
    } search = {id, nullptr};
    EnumChildWindows(
        root,
        [](HWND window, LPARAM context) {
            Search& s = *reinterpret_cast<Search*>(context);
            if (GetDlgCtrlID(window) != s.id) return TRUE;
            s.found = window;
            return FALSE;
        },
        LPARAM(&search));
    return search.found;
}

// The open search dialog's window once it stands, else null.
HWND SearchWindow()
{
    CSearchDialog* dialog = CurrentSearchDialog();
    HWND window = dialog ? HWND(*dialog) : nullptr;
    return window && IsWindowVisible(window) && IsWindowEnabled(window) ? window : nullptr;
}

// The window as it stands once what the step changed has been painted.
void Shoot(HWND window, const wchar_t* what)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::wstring name = std::wstring(L"AppSearch_") + what + L"_" + std::to_wstring(g_HIDPI_LogPixelsY) + L".png";
    TestSupport::SaveScreenshot(window, true, name.c_str());
}

int Status(unsigned account)
{
    int status = -1;
    ProtocolsManagerService->GetStatus(account, &status);
    return status;
}

// The list contact of the account with that "Account name" in one of its groups; 0 when none.
int GroupedContact(unsigned account, const wchar_t* jid)
{
    CZELArray<ContactListItemPair> items;
    ContactListDataService->GetAccountItems(account, items);
    for (int i = 0; i < items.GetCount(); ++i) {
        CZELString name;
        if (items[i].contactId && items[i].groupId &&
            ContactListDataService->GetPropertyString(items[i].contactId, CZELString(L"Account name"), name) &&
            Wide(name) == jid)
            return items[i].contactId;
    }
    return 0;
}

// Opens "Add/find users" for the first account as the main menu's item does; the script works it.
void OpenAddFind(AppRun& run)
{
    RunMainMenuCommand(run.App(), MainMenuFirstAccount, ProtocolsManagerService->GetAccountCount());
}

// The question an offline account's search or update asks, and its buttons.
void ExpectOfflineQuestion(HWND box, const wchar_t* account)
{
    EXPECT_EQ(Text(GetDlgItem(box, kMessageBoxText)), Wide(ReplacePlaceholder(GuiText(281), CZELString(account))));
    EXPECT_EQ(Text(GetDlgItem(box, IDOK)), Wide(GuiText(287)));
}

void FindAndAddByJid()
{
    PeerTest::LinuxPeer server;
    ASSERT_TRUE(server.Start("ejabberd", {"user=alice:alicepw", "user=bob:bobpw"})) << server.Failure();
    AppFolder folder(L"AppSearchXmppTest");
    {
        // A new user's account, made in an earlier run: nothing in its roster, no group.
        AppRun setup(folder, L"Missing", WithProtocolsFolder());
        ASSERT_TRUE(setup.started);
        const unsigned made = ProtocolsManagerService->CreateAccount(GUID_XMPP_PROTOCOL);
        ASSERT_NE(made, 0u) << "Jabber.dll in the program's Protos\\";
        auto put = [&](const wchar_t* key, const wchar_t* value, int scrambled) {
            ProtocolsManagerService->SetAccountString(made, CZELString(key), CZELString(value), scrambled);
        };
        put(L"Account name", L"alice", 0);
        put(L"Account password", L"alicepw", 1);
        put(L"Account server", L"localhost", 0);
        put(L"Manual connection server", L"127.0.0.1", 0);
        int port = server.Port();
        ProtocolsManagerService->SetAccountInt(made, CZELString(L"Manual connection port"), &port);
    }
    AppRun run(folder, L"Missing", WithProtocolsFolder());
    ASSERT_TRUE(run.started);
    const int dpi = g_HIDPI_LogPixelsY;
    SetWindowPos(run.Window(), HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    ASSERT_EQ(ProtocolsManagerService->GetAccountCount(), 1);
    const unsigned account = ProtocolsManagerService->GetAccountId(0);
    ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
    ASSERT_TRUE(PumpUntil([&] { return Status(account) == AccountStatus::Online; }, 20000)) << Status(account);

    DialogScript script;
    std::wstring refusal, paneTitle, addedJid, addedName, addedGroup;
    bool busyAfterRefusal = true;
    size_t rowsAfterRefusal = 1;
    int found = 0;
    // The refusal's box on a handheld's screen: what of it would not be seen there.
    std::unique_ptr<MessageBoxFitTest::HandheldWorkArea> handheld;
    std::vector<std::string> refusalMisfits = {"no box"};
    script.Then([&] {
        HWND dialog = SearchWindow();
        HWND field = dialog ? FindControl(dialog, kSearchJidField) : nullptr;
        if (!field) return false;
        paneTitle = Wide(CurrentSearchDialog()->FindPage(0)->caption);
        // A malformed address: told, and nothing is searched.
        Type(field, L"bob at localhost");
        handheld = std::make_unique<MessageBoxFitTest::HandheldWorkArea>();
        LeftSoftKey(dialog);
        busyAfterRefusal = CurrentSearchDialog()->IsBusy();
        rowsAfterRefusal = CurrentSearchDialog()->Results().size();
        return true;
    });
    script.In(kMessageBoxText, [&](HWND box) {
        refusal = Text(GetDlgItem(box, kMessageBoxText));
        refusalMisfits = MessageBoxFitTest::Misfits(box, handheld->Area());
        Shoot(box, L"xmpp_malformed");
        Click(GetDlgItem(box, IDOK));
        handheld.reset();
    });
    script.Then([&] {
        HWND dialog = SearchWindow();
        if (!dialog) return false;
        Type(FindControl(dialog, kSearchJidField), L" Bob@LocalHost ");
        Shoot(dialog, L"xmpp_pane");
        LeftSoftKey(dialog);
        return true;
    });
    script.Then([&] {
        CSearchDialog* search = CurrentSearchDialog();
        if (!search || search->IsBusy()) return false;
        HWND dialog = SearchWindow();
        EXPECT_EQ(search->GetCurrentPageId(), search->ResultsPageId());
        EXPECT_EQ(search->Results().size(), 1u);
        if (search->Results().size() != 1) {
            RightSoftKey(dialog);
            return true;
        }
        found = search->Results()[0].contactId;
        EXPECT_EQ(Wide(search->Results()[0].texts[0]), L"bob@localhost");
        Shoot(dialog, L"xmpp_result");
        // The row's menu, as a tap and hold on it opens it; its "Add to contact list" opens the
        // add-contact dialog, which the next step works.
        HWND list = FindControl(dialog, kResultsList);
        TestSupport::OpenFirstRowMenu(list);
        return true;
    });
    script.In(kAddJidField, [&](HWND add) {
        addedJid = Text(GetDlgItem(add, kAddJidField));
        addedName = Text(GetDlgItem(add, kAddNameField));
        addedGroup = Text(GetDlgItem(add, kAddGroupField));
        Shoot(add, L"xmpp_add_contact");
        SendMessageW(add, WM_COMMAND, IDOK, 0);
    });
    script.Then([&] {
        // The server's roster push puts the contact in the list.
        if (!GroupedContact(account, L"bob@localhost")) return false;
        RightSoftKey(SearchWindow());
        return true;
    });
    script.Choose(L"Add to contact list");
    script.Start(40000);
    OpenAddFind(run);
    EXPECT_TRUE(script.Finished()) << "steps left";
    EXPECT_EQ(paneTitle, L"By JID");
    EXPECT_EQ(refusal, L"This is no JID: enter the address as user@server.");
    EXPECT_TRUE(refusalMisfits.empty()) << MessageBoxFitTest::Joined(refusalMisfits);
    EXPECT_FALSE(busyAfterRefusal);
    EXPECT_EQ(rowsAfterRefusal, 0u);
    EXPECT_NE(found, 0);
    EXPECT_EQ(addedJid, L"bob@localhost");
    EXPECT_EQ(addedName, L"bob");
    EXPECT_EQ(addedGroup, L"Contacts");

    const int bob = GroupedContact(account, L"bob@localhost");
    ASSERT_NE(bob, 0);
    CContactListCtrl* list = run.App().ContactList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return list->HasContact(bob); }));
    PumpFor(200);
    Shoot(run.Window(), L"xmpp_listed");

    // Offline now: the contact's details "Update" says so and offers to connect; declined, the
    // account stays offline.
    ProtocolsManagerService->SetStatus(account, AccountStatus::Offline);
    ASSERT_TRUE(PumpUntil([&] { return Status(account) == AccountStatus::Offline; }));
    DialogScript offline;
    bool asked = false;
    offline.Then([&] {
        CContactDetailsDialog* details = OpenContactDetailsDialog();
        if (!details || !IsWindowVisible(*details)) return false;
        LeftSoftKey(*details);
        RightSoftKey(*details);
        return true;
    });
    offline.In(kMessageBoxText, [&](HWND box) {
        asked = true;
        ExpectOfflineQuestion(box, L"alice@localhost");
        Shoot(box, L"xmpp_details_offline");
        Click(GetDlgItem(box, IDCANCEL));
    });
    offline.Start();
    ShowContactDetailsDialog(run.Window(), bob);
    EXPECT_TRUE(offline.Finished());
    EXPECT_TRUE(asked);
    EXPECT_EQ(Status(account), AccountStatus::Offline);
}

// A Dax account that is not connected: its search and its own details' "Update" each ask to
// connect it; declined, nothing is searched and it stays offline.
void OfflineDaxTellsTheUser()
{
    AppFolder folder(L"AppSearchDaxTest");
    AppRun run(folder, L"Missing", WithProtocolsFolder());
    ASSERT_TRUE(run.started);
    const int dpi = g_HIDPI_LogPixelsY;
    SetWindowPos(run.Window(), HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    const unsigned account = ProtocolsManagerService->CreateAccount(GUID_DAX_PROTOCOL);
    ASSERT_NE(account, 0u) << "Dax.dll in the program's Protos\\";
    ProtocolsManagerService->SetAccountString(account, CZELString(L"Account name"), CZELString(L"me@dax.test"), 0);
    // The account's settings pages read what is stored, as when its settings dialog opens.
    ZELTabDlg::PanList pages;
    ProtocolsManagerService->GetSettingsPages(account, &pages);
    for (int i = 0; i < pages.GetCount(); ++i) delete dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[i]);
    // The account tells of the name it read there, and the manager learns it.
    CZELString reported;
    ASSERT_TRUE(PumpUntil([&] {
        return ProtocolsManagerService->GetAccountName(reported, account, false) == CZELString(L"me@dax.test");
    })) << "the account's name as the manager reports it: " << Wide(reported);

    DialogScript script;
    int questions = 0;
    bool busy = true;
    script.Then([&] {
        HWND dialog = SearchWindow();
        if (!dialog) return false;
        LeftSoftKey(dialog);
        busy = CurrentSearchDialog()->IsBusy();
        RightSoftKey(dialog);
        return true;
    });
    script.In(kMessageBoxText, [&](HWND box) {
        ++questions;
        ExpectOfflineQuestion(box, L"me@dax.test");
        Shoot(box, L"dax_search_offline");
        Click(GetDlgItem(box, IDCANCEL));
    });
    script.Then([&] {
        COwnDetailsDialog* details = OpenOwnDetailsDialog();
        if (!details || !IsWindowVisible(*details)) return false;
        LeftSoftKey(*details);
        RightSoftKey(*details);
        return true;
    });
    script.In(kMessageBoxText, [&](HWND box) {
        ++questions;
        ExpectOfflineQuestion(box, L"me@dax.test");
        Click(GetDlgItem(box, IDCANCEL));
    });
    script.Start();
    OpenAddFind(run);
    ShowOwnDetailsDialog(run.Window(), account);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(busy);
    EXPECT_EQ(Status(account), AccountStatus::Offline);
}

// The note control and the last ("About") page of a plug-in's details dialogs.
struct NotePlace {
    const char* name;
    int page;
    int control;
};
const NotePlace kWexNote = {"Wex", 8, 1040};
const NotePlace kXmppNote = {"XMPP", 6, 1029};

// Types the note in the open details dialog, presses "Update" and declines the question that
// follows, then closes the dialog; the number of questions asked.
template <typename Dialog> int UpdateTheNoteOffline(Dialog* (*open)(), const NotePlace& place, const wchar_t* note,
                                                    const std::function<void()>& show)
{
    DialogScript script;
    int questions = 0;
    script.Then([&] {
        Dialog* details = open();
        if (!details || !IsWindowVisible(*details)) return false;
        TabPage* about = details->FindPage(place.page);
        HWND field = about ? GetDlgItem(HWND(*about->window), place.control) : nullptr;
        EXPECT_NE(field, nullptr) << place.name;
        if (field) Type(field, note);
        LeftSoftKey(*details);
        RightSoftKey(*details);
        return true;
    });
    script.In(kMessageBoxText, [&](HWND box) {
        ++questions;
        EXPECT_EQ(Text(GetDlgItem(box, IDOK)), Wide(GuiText(287)));
        Click(GetDlgItem(box, IDCANCEL));
    });
    script.Start();
    show();
    EXPECT_TRUE(script.Finished()) << place.name;
    return questions;
}

// Offline accounts of the two networks whose details dialogs hold a note: "Update" keeps the note,
// own or a contact's, and still offers to connect the account.
void OfflineDetailsKeepTheNote()
{
    AppFolder folder(L"AppSearchNotesTest");
    AppRun run(folder, L"Missing", WithProtocolsFolder());
    ASSERT_TRUE(run.started);
    const unsigned wex = ProtocolsManagerService->CreateAccount(GUID_WEX_PROTOCOL);
    ASSERT_NE(wex, 0u) << "Wex.dll in the program's Protos\\";
    ProtocolsManagerService->SetAccountString(wex, CZELString(L"Account name"), CZELString(L"100200300"), 0);
    const unsigned xmpp = ProtocolsManagerService->CreateAccount(GUID_XMPP_PROTOCOL);
    ASSERT_NE(xmpp, 0u) << "Jabber.dll in the program's Protos\\";
    ProtocolsManagerService->SetAccountString(xmpp, CZELString(L"Account name"), CZELString(L"alice"), 0);
    const int wexContact = ContactListDataService->FindOrAddContact(wex, CZELString(L"555"));
    const int xmppContact = ContactListDataService->FindOrAddContact(xmpp, CZELString(L"bob@localhost"));
    ASSERT_NE(wexContact, 0);
    ASSERT_NE(xmppContact, 0);

    auto own = [&](unsigned account, const wchar_t* key) {
        CZELString value;
        ProtocolsManagerService->GetAccountString(account, CZELString(key), value, 0);
        return Wide(value);
    };
    auto contacts = [&](int contact, const wchar_t* key) {
        CZELString value;
        ContactListDataService->GetPropertyString(contact, CZELString(key), value);
        return Wide(value);
    };
    EXPECT_EQ(UpdateTheNoteOffline<COwnDetailsDialog>(&OpenOwnDetailsDialog, kWexNote, L"my wex note",
                                                      [&] { ShowOwnDetailsDialog(run.Window(), wex); }),
              1);
    EXPECT_EQ(own(wex, L"WEX: notes"), L"my wex note");
    EXPECT_EQ(UpdateTheNoteOffline<CContactDetailsDialog>(&OpenContactDetailsDialog, kWexNote, L"met at work",
                                                          [&] { ShowContactDetailsDialog(run.Window(), wexContact); }),
              1);
    EXPECT_EQ(contacts(wexContact, L"WEX: notes"), L"met at work");
    EXPECT_EQ(UpdateTheNoteOffline<COwnDetailsDialog>(&OpenOwnDetailsDialog, kXmppNote, L"my xmpp note",
                                                      [&] { ShowOwnDetailsDialog(run.Window(), xmpp); }),
              1);
    EXPECT_EQ(own(xmpp, L"Jabber: notes"), L"my xmpp note");
    EXPECT_EQ(UpdateTheNoteOffline<CContactDetailsDialog>(&OpenContactDetailsDialog, kXmppNote, L"met at the fair",
                                                          [&] { ShowContactDetailsDialog(run.Window(), xmppContact); }),
              1);
    EXPECT_EQ(contacts(xmppContact, L"Jabber: notes"), L"met at the fair");
    EXPECT_EQ(Status(wex), AccountStatus::Offline);
    EXPECT_EQ(Status(xmpp), AccountStatus::Offline);
}

}  // namespace

TEST(AppSearch, AnOfflineAccountsDetailsUpdateKeepsTheNoteAndOffersToConnect)
{
    ZEL_REQUIRE_DISPLAY();
    OfflineDetailsKeepTheNote();
}

TEST(AppSearch, AnXmppContactIsFoundByJidAndAddedFromTheResults)
{
    ZEL_REQUIRE_DISPLAY();
    FindAndAddByJid();
}

TEST(AppSearch, AnXmppContactIsFoundByJidAndAddedFromTheResultsAt192Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(192);
    FindAndAddByJid();
}

TEST(AppSearch, AnOfflineAccountsSearchAndDetailsUpdateOfferToConnect)
{
    ZEL_REQUIRE_DISPLAY();
    OfflineDaxTellsTheUser();
}
