// "Add" on the Accounts page in the running program with the real plug-ins, worked by keys as a user
// would: the popup menu rises from the button inside the preferences, one row per protocol with
// its picture, Down and Enter choose the second protocol, the new account's settings open, and the
// name they store shows in its row as soon as they close. At 96 and 192 dpi; the screenshots are
// kept.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Handheld/Device.h"
#include "Zel/prefs/PreferencesPage.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Wex/dialogs/WexResources.h"
#include "ZELCommon/ZELTabDlg_IPan.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <commctrl.h>

#include <memory>
#include <string>

using namespace AppTest;
using namespace PrefsTest;

namespace {

const wchar_t kNewName[] = L"123456789";

struct PreferencesRun {
    PreferencesDialog* dialog = nullptr;
};

int RunModally(void* context, PreferencesDialog& dialog, HWND owner)
{
    PreferencesRun& run = *static_cast<PreferencesRun*>(context);
    if (run.dialog) return IDCANCEL;
    run.dialog = &dialog;
    const int result = DoModalDialog(&dialog, owner);
    run.dialog = nullptr;
    return result;
}

HWND VisibleMenu()
{
    HWND menu = FindWindowExW(nullptr, nullptr, L"ZELMENUWNDCLASS", nullptr);
    return menu && IsWindowVisible(menu) ? menu : nullptr;
}

// The account settings as their OK leaves them: the login typed into the first pane and stored by
// the pane, as the settings dialog does. The list's paints are counted from then on (what the new
// row asked for is painted first, as the dialog's own loop would).
unsigned g_settingsOpenedFor = 0;
HWND g_list = nullptr;
int g_paints = 0;
bool StoreName(unsigned account, HWND owner)
{
    g_settingsOpenedFor = account;
    if (g_list) UpdateWindow(g_list);
    ZELTabDlg::PanList pages;
    ProtocolsManagerService->GetSettingsPages(account, &pages);
    if (pages.GetCount() > 0)
        if (auto* pane = dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[0]))
            if (HWND window = pane->Create(owner)) {
                ShowWindow(window, SW_HIDE);
                SetDlgItemTextW(window, IDC_WEX_LOGIN, kNewName);
                static_cast<UI::CZELWMUI_TabPan*>(pane)->DoDataExchange(1);
            }
    for (int i = 0; i < pages.GetCount(); ++i) delete dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[i]);
    g_paints = 0;
    return true;
}

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR count)
{
    if (message == WM_PAINT) ++*reinterpret_cast<int*>(count);
    return DefSubclassProc(window, message, wParam, lParam);
}

class AccountsAdd : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { SetScreenLogPixels(0); }
};

}  // namespace

TEST_P(AccountsAdd, TheMenuShowsEveryProtocolAndEnterChooses)
{
    ZEL_REQUIRE_DISPLAY();
    const int dpi = GetParam();
    SetScreenLogPixels(dpi);
    AppFolder folder(L"AccountsAddTest");
    std::unique_ptr<AppRun> app(new AppRun(folder, L"Missing", WithProtocolsFolder()));
    ASSERT_TRUE(app->started);
    HWND window = app->Window();
    SetWindowPos(window, HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    const int protocols = ProtocolsManagerService->GetProtocolCount();
    ASSERT_GE(protocols, 3) << "Wex, Jabber and Dax in the program's Protos\\";
    const std::wstring suffix = L"_" + std::to_wstring(dpi) + L".png";

    PreferencesSubDialogs standIns = {};
    standIns.accountSettings = &StoreName;
    SetPreferencesSubDialogs(&standIns);
    g_settingsOpenedFor = 0;

    PreferencesRun run;
    DialogScript script;
    SetPopupMenuRunner(nullptr, nullptr);  // the real menu window, worked by keys
    HWND dialog = nullptr;
    RECT bounds = {}, menuRect = {};
    int menuRows = 0, pictures = 0;
    script.Then([&] {
        if (!run.dialog || !IsWindowVisible(HWND(*run.dialog))) return false;
        dialog = *run.dialog;
        HWND page = *run.dialog->FindPage(PreferencesAccountsPage)->window;
        g_list = GetDlgItem(page, 1000);
        SetWindowSubclass(g_list, CountPaints, 1, DWORD_PTR(&g_paints));
        GetWindowRect(dialog, &bounds);
        PostMessageW(GetDlgItem(page, 1001), BM_CLICK, 0, 0);
        return true;
    });
    script.Then([&] {
        HWND menu = VisibleMenu();
        if (!menu) return false;
        UpdateWindow(menu);
        TestSupport::Image image;
        TestSupport::SaveScreenshot(menu, false, (L"accounts_add_menu" + suffix).c_str());
        TestSupport::SaveScreenshot(dialog, true, (L"accounts_add" + suffix).c_str());
        if (!TestSupport::CaptureWindow(menu, false, &image)) return true;
        GetWindowRect(menu, &menuRect);
        const int p1 = (dpi + 48) / 96, h = (dpi * 25 + 48) / 96, icon = (dpi + 3) * 16 / 96;
        menuRows = (image.height - p1) / (h + p1);
        // Each row's protocol picture, opaque in its middle (below the first, highlighted row).
        for (int row = 1; row < protocols && row < menuRows; ++row) {
            const int x = 2 * p1, y = p1 + row * (h + p1) + (h - icon) / 2;
            pictures += image.At(x + icon / 2, y + icon / 2) != image.At(x - 1, y + icon / 2);
        }
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYUP, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(menu, WM_KEYUP, VK_RETURN, 0);
        return true;
    });
    script.Then([&] { return g_settingsOpenedFor != 0 && !VisibleMenu(); });
    script.Then([&] {
        if (g_paints == 0) return false;
        TestSupport::SaveScreenshot(dialog, false, (L"accounts_added" + suffix).c_str());
        RightSoftKey(dialog);
        return true;
    });
    SetPreferencesRunner(&RunModally, &run);
    script.Start(30000);
    app->App().OpenPreferences(PreferencesAccountsPage);
    SetPreferencesRunner(&SkipPreferences, nullptr);
    SetPreferencesSubDialogs(nullptr);
    g_list = nullptr;
    EXPECT_TRUE(script.Finished());

    // The menu stands inside the preferences, tall enough for every protocol, each with its picture.
    EXPECT_GE(menuRect.left, bounds.left);
    EXPECT_GE(menuRect.top, bounds.top);
    EXPECT_LE(menuRect.right, bounds.right);
    EXPECT_LE(menuRect.bottom, bounds.bottom);
    EXPECT_GE(menuRows, protocols);
    EXPECT_EQ(pictures, protocols - 1);
    // Down and Enter chose the second protocol; its row was drawn again once its settings closed.
    ASSERT_EQ(ProtocolsManagerService->GetAccountCount(), 1);
    const unsigned account = ProtocolsManagerService->GetAccountId(0);
    EXPECT_EQ(g_settingsOpenedFor, account);
    CZELString name;
    ProtocolsManagerService->GetAccountName(name, account, false);
    EXPECT_EQ(std::wstring(name.GetBuffer() ? name.GetBuffer() : L""), kNewName);
    EXPECT_TRUE(ProtocolsManagerService->GetAccountProtocol(account).guid == ProtocolsManagerService->GetProtocol(1).guid);
}

INSTANTIATE_TEST_SUITE_P(Densities, AccountsAdd, ::testing::Values(96, 192));

// In the program's window as it starts on a desktop's screen, far wider than the pages' templates:
// on the Accounts page the two rows of buttons under the list stay a grid as wide as the list, the
// same gap between each two, rather than the last of each row standing alone at the far right; on
// the Connection page the proxy's server name takes the width and its port keeps its own, at the
// right with its label over it, rather than the other way round.
TEST(PagesOnAWideScreen, RowsOfButtonsStayAGridAndTheServerNameTakesTheWidth)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder(L"PagesWideTest");
    AppRun app(folder, L"Missing", WithProtocolsFolder());
    ASSERT_TRUE(app.started);
    PreferencesRun run;
    DialogScript script;
    RECT list = {}, buttons[6] = {}, proxyType = {}, server = {}, port = {}, portLabel = {};
    script.Then([&] {
        if (!run.dialog || !IsWindowVisible(HWND(*run.dialog))) return false;
        HWND page = *run.dialog->FindPage(PreferencesAccountsPage)->window;
        list = TestSupport::RectIn(GetDlgItem(page, 1000), page);
        for (int i = 0; i < 6; ++i) buttons[i] = TestSupport::RectIn(GetDlgItem(page, 1001 + i), page);
        TestSupport::SaveScreenshot(*run.dialog, true, L"accounts_wide_96.png");
        run.dialog->SelectPage(PreferencesConnectionPage);
        return true;
    });
    script.Then([&] {
        HWND page = *run.dialog->FindPage(PreferencesConnectionPage)->window;
        if (!IsWindowVisible(page)) return false;
        UpdateWindow(*run.dialog);
        proxyType = TestSupport::RectIn(GetDlgItem(page, 1008), page);
        server = TestSupport::RectIn(GetDlgItem(page, 1009), page);
        port = TestSupport::RectIn(GetDlgItem(page, 1010), page);
        portLabel = TestSupport::RectIn(GetDlgItem(page, 1080), page);
        TestSupport::SaveScreenshot(*run.dialog, true, L"connection_wide_96.png");
        RightSoftKey(*run.dialog);
        return true;
    });
    SetPreferencesRunner(&RunModally, &run);
    script.Start(30000);
    app.App().OpenPreferences(PreferencesAccountsPage);
    SetPreferencesRunner(&SkipPreferences, nullptr);
    ASSERT_TRUE(script.Finished());

    ASSERT_GT(list.right - list.left, 600) << "the page was not stretched";
    const int gap = buttons[1].left - buttons[0].right;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const RECT* r = buttons + 3 * row;
        EXPECT_NEAR(r[0].left, list.left, 1);
        EXPECT_NEAR(r[2].right, list.right, 1);
        EXPECT_NEAR(r[1].left - r[0].right, gap, 1);
        EXPECT_NEAR(r[2].left - r[1].right, gap, 1);
        for (int column = 0; column < 3; ++column) {
            EXPECT_NEAR(r[column].left, buttons[column].left, 1) << column;
            EXPECT_NEAR(r[column].right, buttons[column].right, 1) << column;
        }
    }

    EXPECT_NEAR(port.right, proxyType.right, 1);
    EXPECT_LT(port.right - port.left, 120) << "the port took the width";
    EXPECT_GT(server.right - server.left, 600) << "the server name kept its template's width";
    EXPECT_LT(server.right, port.left);
    EXPECT_NEAR(portLabel.left, port.left, 1);
}
