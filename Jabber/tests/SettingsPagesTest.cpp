// An XMPP account's settings pages as the account settings dialog shows them: made by Jabber.dll
// from its own templates, loaded from the stored settings, driven by window messages and saved
// back; what the next connection uses is what they stored.
#include "Jabber/tests/JabberTestHost.h"
#include "Jabber/tests/SettingsPagesDriver.h"

#include "Jabber/JabberResources.h"
#include "Jabber/account/AccountSettings.h"
#include "Jabber/account/BuiltinTexts.h"
#include "Handheld/tests/DisplayRequirement.h"
#include "Handheld/tests/MessageBoxFit.h"
#include "ZELCommon/ZELTabDlg_IPan.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>

namespace {

using JabberTest::Host;
using JabberTest::TypeInto;

std::wstring ItemText(HWND page, int id)
{
    wchar_t text[300] = L"";
    GetDlgItemTextW(page, id, text, 300);
    return text;
}

class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest() : host(bus), driver(*host.manager), pages(driver.pages) {}

    // The account's pages, their windows made as the tabbed dialog makes them.
    std::vector<HWND> Open(unsigned id) { return driver.Open(id); }
    // OK: every page saves in order.
    void Save()
    {
        EXPECT_TRUE(driver.Save());
        host.Settle(account);
    }
    AccountSettings Settings(int kind) { return AccountSettings(&bus, account, kind); }

    // OK with a page that may warn, on a handheld's screen: the message box it shows is answered, its
    // text kept in warning (empty when none showed) and what of it would not be seen in misfits.
    // False when a page refused.
    bool SaveAnswering(std::wstring& warning, const wchar_t* screenshot = nullptr)
    {
        MessageBoxFitTest::HandheldWorkArea area;
        EXPECT_TRUE(area.IsSet());
        work = area.Area();
        answered = {};
        misfits = {};
        shot = screenshot;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerMessageBox);
        const bool saved = driver.Save();
        KillTimer(nullptr, timer);
        host.Settle(account);
        warning = answered;
        return saved;
    }
    // A message box of this thread, read, shot and closed from the box's own message loop.
    static void CALLBACK AnswerMessageBox(HWND, UINT, UINT_PTR, DWORD)
    {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM) {
                wchar_t name[16] = L"";
                GetClassNameW(window, name, 16);
                HWND text = GetDlgItem(window, 0xFFFF);
                if (wcscmp(name, L"#32770") != 0 || !text || !IsWindowVisible(window)) return TRUE;
                wchar_t shown[300] = L"";
                GetWindowTextW(text, shown, 300);
                answered = shown;
                misfits = MessageBoxFitTest::Misfits(window, work);
                if (shot) TestSupport::SaveScreenshot(window, true, shot);
                PostMessageW(window, WM_COMMAND, IDOK, 0);
                return FALSE;
            },
            0);
    }
    // The page as it stands on the handheld's screen, saved as name.
    static void Shoot(HWND page, const wchar_t* name)
    {
        ShowWindow(page, SW_SHOWNA);
        RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(TestSupport::SaveScreenshot(page, false, name));
    }
    static inline std::wstring answered;
    static inline std::vector<std::string> misfits;
    static inline RECT work = {};
    static inline const wchar_t* shot = nullptr;

    JabberTest::PluginLibrary plugin;
    Services::CServicesManager bus;
    Host host;
    JabberTest::SettingsPagesDriver driver;
    ZELTabDlg::PanList& pages;
    unsigned account = 0;
};

}  // namespace

TEST_F(SettingsPagesTest, OwnServerAccountsHaveThreeTabsOthersTwo)
{
    ZEL_REQUIRE_DISPLAY();
    struct {
        const ZEL_GUID* protocol;
        std::vector<std::wstring> titles;
        std::vector<int> templates;
    } cases[] = {
        {&GUID_XMPP_ZEL_PROTOCOL, {L"Account", L"Expert", L"Advanced"}, {IDD_JABBER_ACCOUNT, IDD_JABBER_EXPERT, IDD_JABBER_ADVANCED}},
        {&GUID_XMPP_PROTOCOL, {L"Account", L"Expert"}, {IDD_JABBER_ACCOUNT, IDD_JABBER_EXPERT}},
        {&GUID_XMPP_GTALK_PROTOCOL, {L"Account", L"Expert"}, {IDD_JABBER_ACCOUNT, IDD_JABBER_EXPERT}},
    };
    for (const auto& c : cases) {
        account = host.CreateAccount(*c.protocol);
        ASSERT_NE(account, 0u);
        std::vector<HWND> windows = Open(account);
        ASSERT_EQ(size_t(pages.GetCount()), c.titles.size());
        for (int i = 0; i < pages.GetCount(); ++i) {
            EXPECT_EQ(Wide(pages[i]->GetTitle()), c.titles[size_t(i)]);
            EXPECT_EQ(pages[i]->GetResource().templateId, c.templates[size_t(i)]);
            EXPECT_EQ(pages[i]->GetIcons().GetCount(), 1);
            EXPECT_NE(windows[size_t(i)], nullptr);
        }
    }
}

TEST_F(SettingsPagesTest, ThePasswordIsMaskedKeptAndClearedAsTicked)
{
    ZEL_REQUIRE_DISPLAY();
    account = host.CreateAccount(GUID_XMPP_PROTOCOL);
    host.Configure(account, L"alice", L"alicepw", 5222);
    std::vector<HWND> windows = Open(account);
    HWND page = windows[0];
    EXPECT_EQ(ItemText(page, IDC_JB_ACCOUNT), L"alice");
    EXPECT_EQ(ItemText(page, IDC_JB_PASSWORD), L"**************");
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_JB_SAVE_PASSWORD), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_JB_SHOW_PASSWORD)));
    Save();
    EXPECT_EQ(Wide(Settings(KindPlainXmpp).GetPassword()), L"alicepw");

    windows = Open(account);
    SendDlgItemMessageW(windows[0], IDC_JB_SAVE_PASSWORD, BM_CLICK, 0, 0);
    Save();
    EXPECT_TRUE(Settings(KindPlainXmpp).GetPassword().IsEmpty());

    windows = Open(account);
    EXPECT_EQ(ItemText(windows[0], IDC_JB_PASSWORD), L"");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(windows[0], IDC_JB_SHOW_PASSWORD)));
    SendDlgItemMessageW(windows[0], IDC_JB_SAVE_PASSWORD, BM_CLICK, 0, 0);
    TypeInto(GetDlgItem(windows[0], IDC_JB_PASSWORD), L"newpw");
    Save();
    EXPECT_EQ(Wide(Settings(KindPlainXmpp).GetPassword()), L"newpw");
}

// The mask stands for the stored password only while the field is left as loaded: where none was
// stored, or once the user has typed, a password that reads like the mask is stored as any other.
TEST_F(SettingsPagesTest, EveryPasswordTypedIsStored)
{
    ZEL_REQUIRE_DISPLAY();
    const std::wstring mask = L"**************";
    const struct {
        const char* name;
        const wchar_t* stored;
        const wchar_t* typed;  // null: left as loaded
        std::wstring kept;
    } cases[] = {
        {"one stored, the mask left alone", L"alicepw", nullptr, L"alicepw"},
        {"one stored, the mask's text typed over it", L"alicepw", mask.c_str(), mask},
        {"one stored, another typed", L"alicepw", L"newpw", L"newpw"},
        {"none stored, the mask's text typed", L"", mask.c_str(), mask},
    };
    account = host.CreateAccount(GUID_XMPP_PROTOCOL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Configure(account, L"alice", c.stored, 5222);
        std::vector<HWND> windows = Open(account);
        HWND page = windows[0];
        EXPECT_EQ(ItemText(page, IDC_JB_PASSWORD), *c.stored ? mask : std::wstring());
        if (IsDlgButtonChecked(page, IDC_JB_SAVE_PASSWORD) != BST_CHECKED)
            SendDlgItemMessageW(page, IDC_JB_SAVE_PASSWORD, BM_CLICK, 0, 0);
        if (c.typed) TypeInto(GetDlgItem(page, IDC_JB_PASSWORD), c.typed);
        Save();
        EXPECT_EQ(Wide(Settings(KindPlainXmpp).GetPassword()), c.kept);
    }
}

TEST_F(SettingsPagesTest, PortsServersAndTheCaption)
{
    ZEL_REQUIRE_DISPLAY();
    account = host.CreateAccount(GUID_XMPP_ZEL_PROTOCOL);
    host.Configure(account, L"alice", L"alicepw", 5222);
    host.SetInt(account, L"Account port", 5222);
    std::vector<HWND> windows = Open(account);
    HWND accountPage = windows[0], expertPage = windows[1];

    // "Use SSL" puts 5223 in both port fields; unticked, 5222.
    SendDlgItemMessageW(accountPage, IDC_JB_SSL, BM_CLICK, 0, 0);
    EXPECT_EQ(ItemText(accountPage, IDC_JB_PORT), L"5223");
    EXPECT_EQ(ItemText(expertPage, IDC_JB_PORT), L"5223");
    SendDlgItemMessageW(accountPage, IDC_JB_SSL, BM_CLICK, 0, 0);
    EXPECT_EQ(ItemText(expertPage, IDC_JB_PORT), L"5222");

    // Manual connection off: the manual host and port become the account's. A letter-case rename
    // of the name is no new caption.
    if (IsDlgButtonChecked(expertPage, IDC_JB_MANUAL) == BST_CHECKED) SendDlgItemMessageW(expertPage, IDC_JB_MANUAL, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(expertPage, IDC_JB_SERVER)));
    TypeInto(GetDlgItem(accountPage, IDC_JB_ACCOUNT), L"Alice");
    TypeInto(GetDlgItem(accountPage, IDC_JB_SERVER), L"example.org");
    TypeInto(GetDlgItem(accountPage, IDC_JB_PORT), L"5300");
    Save();
    AccountSettings stored = Settings(KindOwnServer);
    EXPECT_EQ(Wide(stored.GetManualServer()), L"example.org");
    EXPECT_EQ(stored.GetManualPort(), 5300);
    EXPECT_FALSE(stored.GetManualConnection());
    EXPECT_EQ(host.EventsOf(account, PMEV_ACCOUNT_RENAMED).size(), 1u);  // the server changed
    // Those told of the rename read the new name from the manager.
    CZELString name;
    EXPECT_EQ(Wide(host.manager->GetAccountName(name, account, false)), L"Alice@" + Wide(stored.GetServer()));

    // Ports that are no ports keep the stored one; a case-only change of the name posts nothing.
    windows = Open(account);
    TypeInto(GetDlgItem(windows[0], IDC_JB_ACCOUNT), L"ALICE");
    for (const wchar_t* bad : {L"", L"0", L"70000"}) {
        TypeInto(GetDlgItem(windows[0], IDC_JB_PORT), bad);
        Save();
        EXPECT_EQ(Settings(KindOwnServer).GetPort(), 5300) << Wide(CZELString(bad));
    }
    EXPECT_EQ(host.EventsOf(account, PMEV_ACCOUNT_RENAMED).size(), 1u);
}

// The parts of the account's own JID are stored whole up to the 1023 bytes XMPP allows each: cut,
// they would name another account.
TEST_F(SettingsPagesTest, TheAccountsJidIsStoredWhole)
{
    ZEL_REQUIRE_DISPLAY();
    account = host.CreateAccount(GUID_XMPP_ZEL_PROTOCOL);
    host.Configure(account, L"alice", L"alicepw", 5222);
    std::vector<HWND> windows = Open(account);
    const std::wstring name(1023, L'a'), resource(1023, L'r');
    std::wstring server = std::wstring(63, L's');
    while (server.size() < 1023) server += L"." + std::wstring(63, L's');
    SetDlgItemTextW(windows[0], IDC_JB_ACCOUNT, name.c_str());
    SetDlgItemTextW(windows[0], IDC_JB_RESOURCE, resource.c_str());
    SetDlgItemTextW(windows[0], IDC_JB_SERVER, server.c_str());
    Save();
    AccountSettings stored = Settings(KindOwnServer);
    EXPECT_EQ(Wide(stored.GetAccountName()), name);
    EXPECT_EQ(Wide(stored.GetResource()), resource);
    EXPECT_EQ(Wide(stored.GetServer()), server);
}

TEST_F(SettingsPagesTest, HidingTheEmailButtonTakesItsIconAway)
{
    ZEL_REQUIRE_DISPLAY();
    account = host.CreateAccount(GUID_XMPP_ZEL_PROTOCOL);
    std::vector<HWND> windows = Open(account);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(IsDlgButtonChecked(windows[2], IDC_JB_EMAIL_NOTIFY), BST_CHECKED);
    SendDlgItemMessageW(windows[2], IDC_JB_HIDE_EMAIL, BM_CLICK, 0, 0);
    SendDlgItemMessageW(windows[2], IDC_JB_EMAIL_NOTIFY, BM_CLICK, 0, 0);
    Save();
    EXPECT_TRUE(Settings(KindOwnServer).GetHideEmailButton());
    EXPECT_FALSE(Settings(KindOwnServer).GetEmailNotify());
    std::vector<JabberTest::Event> removed = host.EventsOf(account, PMEV_ACCOUNT_INDICATOR);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].v2, 1);
    // Saved again unchanged: nothing more.
    windows = Open(account);
    Save();
    EXPECT_EQ(host.EventsOf(account, PMEV_ACCOUNT_INDICATOR).size(), 1u);
}

// New users type their whole address into the Account field and leave Server empty: the address is
// cut into name, server and resource, so the account can sign in. What cannot be cut is refused
// with a warning, and nothing is stored.
TEST_F(SettingsPagesTest, AFullAddressInTheAccountFieldIsCutIntoItsParts)
{
    ZEL_REQUIRE_DISPLAY();
    const wchar_t* const kAsLoaded = nullptr;
    struct {
        const char* name;
        const ZEL_GUID* protocol;
        const wchar_t* serverBefore;  // the account's stored server before; nullptr: none
        const wchar_t* account;
        const wchar_t* server;  // typed; nullptr: as loaded
        const wchar_t* resource;
        int warning;  // 0 when saved
        const wchar_t* savedName;
        const wchar_t* savedServer;
        const wchar_t* savedResource;
    } cases[] = {
        {"address, Server empty", &GUID_XMPP_PROTOCOL, nullptr, L"alice@example.org", L"", kAsLoaded, 0, L"alice",
         L"example.org", L"ZEL PDA"},
        {"blanks around it", &GUID_XMPP_PROTOCOL, nullptr, L" alice@example.org ", L" ", kAsLoaded, 0, L"alice",
         L"example.org", L"ZEL PDA"},
        {"with a resource", &GUID_XMPP_PROTOCOL, nullptr, L"alice@example.org/phone", L"", L"ZEL PDA", 0, L"alice",
         L"example.org", L"phone"},
        {"the same server typed too, any case", &GUID_XMPP_PROTOCOL, nullptr, L"alice@Example.org", L"example.ORG",
         kAsLoaded, 0, L"alice", L"example.ORG", L"ZEL PDA"},
        {"a name alone keeps the fields", &GUID_XMPP_PROTOCOL, nullptr, L"alice", L"example.org", L"home", 0, L"alice",
         L"example.org", L"home"},
        {"a preset service's own server", &GUID_XMPP_GTALK_PROTOCOL, L"talk.example", L"alice@talk.example", kAsLoaded,
         kAsLoaded, 0, L"alice", L"talk.example", L"ZEL PDA"},
        {"another server than the typed one", &GUID_XMPP_PROTOCOL, L"old.example", L"alice@example.org",
         L"other.example", kAsLoaded, TextAccountServerDiffers, nullptr, nullptr, nullptr},
        {"another server than the preset one", &GUID_XMPP_GTALK_PROTOCOL, L"talk.example", L"alice@example.org",
         kAsLoaded, kAsLoaded, TextAccountServerDiffers, nullptr, nullptr, nullptr},
        {"no user", &GUID_XMPP_PROTOCOL, nullptr, L"@example.org", L"", kAsLoaded, TextAccountMalformed, nullptr,
         nullptr, nullptr},
        {"no host", &GUID_XMPP_PROTOCOL, nullptr, L"alice@", L"", kAsLoaded, TextAccountMalformed, nullptr, nullptr,
         nullptr},
        {"two at signs", &GUID_XMPP_PROTOCOL, nullptr, L"alice@a.example@b.example", L"", kAsLoaded,
         TextAccountMalformed, nullptr, nullptr, nullptr},
        {"an empty resource", &GUID_XMPP_PROTOCOL, nullptr, L"alice@example.org/", L"", kAsLoaded, TextAccountMalformed,
         nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        account = host.CreateAccount(*c.protocol);
        ASSERT_NE(account, 0u);
        host.SetString(account, L"Account name", L"before");
        if (c.serverBefore) host.SetString(account, L"Account server", c.serverBefore);
        const int kind = KindFromProtocol(*c.protocol);
        const std::wstring storedServer = Wide(Settings(kind).GetServer());
        std::vector<HWND> windows = Open(account);
        HWND page = windows[0];
        TypeInto(GetDlgItem(page, IDC_JB_ACCOUNT), c.account);
        if (c.server) TypeInto(GetDlgItem(page, IDC_JB_SERVER), c.server);
        if (c.resource) TypeInto(GetDlgItem(page, IDC_JB_RESOURCE), c.resource);
        const bool first = &c == &cases[0];
        if (first) Shoot(page, L"jabber_account_address_typed.png");
        std::wstring warning;
        const wchar_t* refusal = c.warning == TextAccountServerDiffers ? L"jabber_account_address_other_server.png"
                                                                        : L"jabber_account_address_malformed.png";
        const bool saved = SaveAnswering(warning, c.warning ? refusal : nullptr);
        AccountSettings stored = Settings(kind);
        if (c.warning) {
            EXPECT_FALSE(saved);
            CZELString expected;
            ASSERT_TRUE(GetBuiltinText(c.warning, expected));
            EXPECT_EQ(warning, Wide(expected));
            EXPECT_TRUE(misfits.empty()) << MessageBoxFitTest::Joined(misfits);
            EXPECT_EQ(Wide(stored.GetAccountName()), L"before");
            EXPECT_EQ(Wide(stored.GetServer()), storedServer);
            EXPECT_EQ(ItemText(page, IDC_JB_ACCOUNT), c.account);
            EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_JB_ACCOUNT));
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_EQ(warning, L"");
        EXPECT_EQ(Wide(stored.GetAccountName()), c.savedName);
        EXPECT_EQ(Wide(stored.GetServer()), c.savedServer);
        EXPECT_EQ(Wide(stored.GetResource()), c.savedResource);
        // The caption, and the page as it shows what it stored.
        CZELString caption;
        EXPECT_EQ(Wide(host.manager->GetAccountName(caption, account, false)), std::wstring(c.savedName) + L"@" + c.savedServer);
        EXPECT_EQ(ItemText(page, IDC_JB_ACCOUNT), c.savedName);
        EXPECT_EQ(ItemText(page, IDC_JB_SERVER), c.savedServer);
        EXPECT_EQ(ItemText(page, IDC_JB_RESOURCE), c.savedResource);
        if (first) Shoot(page, L"jabber_account_address_saved.png");
    }
}
