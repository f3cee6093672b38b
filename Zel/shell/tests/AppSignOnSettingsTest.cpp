// Signing on with what the settings hold, in the running program with the real plug-ins: an account
// of any network that lacks its name, its password or (Dax) a server says which in a bubble inside
// the program's window and stays offline, trying nothing; the Dax Advanced pane takes the server's
// host and port. At 96 and 192 dpi; the screenshots are kept.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Dax/DaxGuids.h"
#include "Dax/DaxResources.h"
#include "Jabber/account/AccountKinds.h"
#include "Handheld/Device.h"
#include "Handheld/Notification.h"
#include "Zel/shell/notify/Notifier.h"
#include "ZELCommon/ZELTabDlg_IPan.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <thread>

using namespace AppTest;

namespace {

HandheldNotificationLog Bubble()
{
    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    return log;
}

int Status(unsigned id)
{
    int status = -1;
    ProtocolsManagerService->GetStatus(id, &status);
    return status;
}

void SetString(unsigned id, const wchar_t* key, const wchar_t* value, int scrambled = 0)
{
    ProtocolsManagerService->SetAccountString(id, CZELString(key), CZELString(value), scrambled);
}

class AppSignOnSettings : public ::testing::TestWithParam<int> {
protected:
    AppSignOnSettings() : folder(L"AppSignOnSettingsTest") {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        SetScreenLogPixels(GetParam());
        run.reset(new AppRun(folder, L"Missing", WithProtocolsFolder()));
        ASSERT_TRUE(run->started);
        const int dpi = GetParam();
        SetWindowPos(run->Window(), HWND_TOP, 20, 10, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
        run->App().Settings().turnOffEvents = false;
    }
    void TearDown() override
    {
        run.reset();
        SetScreenLogPixels(0);
    }
    std::wstring Shot(const std::wstring& what) { return what + L"_" + std::to_wstring(GetParam()) + L".png"; }

    AppFolder folder;
    std::unique_ptr<AppRun> run;
};

}  // namespace

// Asked to go online, an account that cannot sign on says what is missing and stays offline.
TEST_P(AppSignOnSettings, AnAccountMissingASettingSaysWhichInABubbleAndStaysOffline)
{
    struct Case {
        const char* name;
        ZEL_GUID protocol;
        const wchar_t* account;
        const wchar_t* password;
        const wchar_t* server;
        const wchar_t* said;
    } cases[] = {
        {"Dax without a server", GUID_DAX_PROTOCOL, L"me@example.org", L"secret", L"", L"No server is set"},
        {"Dax without a password", GUID_DAX_PROTOCOL, L"me@example.org", L"", L"127.0.0.1", L"password"},
        {"Dax without a name", GUID_DAX_PROTOCOL, L"", L"secret", L"127.0.0.1", L"address"},
        {"Wex without a number", GUID_WEX_PROTOCOL, L"", L"", nullptr, L"number"},
        {"XMPP without a name", GUID_XMPP_PROTOCOL, L"", L"alicepw", L"example.org", L"name is missing"},
        {"XMPP without a password", GUID_XMPP_PROTOCOL, L"alice", L"", L"example.org", L"password is missing"},
    };
    RECT window;
    GetWindowRect(run->Window(), &window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned id = ProtocolsManagerService->CreateAccount(c.protocol);
        ASSERT_NE(0u, id) << "the plug-in in the program's Protos\\";
        if (c.server) {
            SetString(id, L"Account name", c.account);
            SetString(id, L"Account password", c.password, 1);
            // The server is Dax's redirector, XMPP's domain.
            SetString(id, c.protocol == GUID_DAX_PROTOCOL ? L"Server host" : L"Account server", c.server);
        }
        HandheldNotificationLog before = Bubble();
        ProtocolsManagerService->SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(PumpUntil([&] {
            HandheldNotificationLog now = Bubble();
            return now.popup && now.addCalls + now.updateCalls > before.addCalls + before.updateCalls;
        }));
        HandheldNotificationLog log = Bubble();
        const std::wstring html = log.html;
        EXPECT_NE(html.find(c.said), std::wstring::npos) << std::string(html.begin(), html.end());
        PumpFor(300);
        EXPECT_EQ(AccountStatus::Offline, Status(id));
        // Inside the program's window.
        RECT bubble;
        GetWindowRect(log.bubble, &bubble);
        EXPECT_GE(bubble.left, window.left);
        EXPECT_GE(bubble.top, window.top);
        EXPECT_LE(bubble.right, window.right);
        EXPECT_LE(bubble.bottom, window.bottom);
        if (c.protocol == GUID_DAX_PROTOCOL && !*c.server) {
            UpdateWindow(log.bubble);
            TestSupport::SaveScreenshot(log.bubble, false, Shot(L"signon_no_server_bubble").c_str());
            TestSupport::SaveScreenshot(run->Window(), true, Shot(L"signon_no_server").c_str());
        }
        if (c.protocol == GUID_XMPP_PROTOCOL && !*c.password) {
            UpdateWindow(log.bubble);
            TestSupport::SaveScreenshot(log.bubble, false, Shot(L"signon_xmpp_no_password_bubble").c_str());
        }
        // Its time over, the bubble goes and the next one may come.
        SendMessageW(run->App().Resources()->Notifier().TargetWindow(), WM_TIMER, CNotifier::CloseTimer, 0);
        PumpUntil([] { return !Bubble().popup; });
        ProtocolsManagerService->RemoveAccount(id);
        PumpFor(50);
    }
}

// The Advanced pane's server host and port are stored where the next sign-on reads them.
TEST_P(AppSignOnSettings, TheDaxAdvancedPaneSetsTheServer)
{
    unsigned id = ProtocolsManagerService->CreateAccount(GUID_DAX_PROTOCOL);
    ASSERT_NE(0u, id) << "Dax.dll in the program's Protos\\";

    ZELTabDlg::PanList pages;
    ProtocolsManagerService->GetSettingsPages(id, &pages);
    ASSERT_EQ(2, pages.GetCount());
    auto* pane = dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[1]);
    ASSERT_NE(nullptr, pane);
    HWND window = pane->Create(run->Window());
    ASSERT_NE(nullptr, window);
    RECT client;
    GetClientRect(run->Window(), &client);
    SetWindowPos(window, HWND_TOP, 0, 0, client.right, client.bottom, SWP_SHOWWINDOW);
    // Nothing set yet: an empty host and the service's usual port.
    wchar_t text[64] = L"";
    GetDlgItemTextW(window, IDC_SERVER_HOST, text, 64);
    EXPECT_EQ(std::wstring(text), L"");
    EXPECT_EQ(GetDlgItemInt(window, IDC_SERVER_PORT, nullptr, FALSE), 2042u);
    SetDlgItemTextW(window, IDC_SERVER_HOST, L" redirector.example ");
    // A port that is no port keeps the pane open.
    SetDlgItemTextW(window, IDC_SERVER_PORT, L"70000");
    EXPECT_FALSE(static_cast<UI::CZELWMUI_TabPan*>(pane)->DoDataExchange(1));
    SetDlgItemInt(window, IDC_SERVER_PORT, 2041, FALSE);
    UpdateWindow(window);
    TestSupport::SaveScreenshot(window, false, Shot(L"dax_advanced_server").c_str());
    EXPECT_TRUE(static_cast<UI::CZELWMUI_TabPan*>(pane)->DoDataExchange(1));
    for (int i = 0; i < pages.GetCount(); ++i) delete dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[i]);

    CZELString host;
    ASSERT_TRUE(PumpUntil([&] {
        return ProtocolsManagerService->GetAccountString(id, CZELString(L"Server host"), host, 0) &&
               host == CZELString(L"redirector.example");
    }));
    int port = 0;
    EXPECT_TRUE(ProtocolsManagerService->GetAccountInt(id, CZELString(L"Server port"), &port));
    EXPECT_EQ(port, 2041);
    ProtocolsManagerService->RemoveAccount(id);
    PumpFor(50);
}

INSTANTIATE_TEST_SUITE_P(Densities, AppSignOnSettings, ::testing::Values(96, 192));
