// The colour editor's and the file browser's menus in the whole program, at 96 and 192 dpi: opened
// as the user opens them (the preferences' Interface page, its colours button, the editor's right
// soft key, "Load" walked to with the keys for the file browser, and the browser's right soft key),
// each menu stays inside the main window and no item's text comes near its right frame. The
// screenshots are kept.
#include "Zel/shell/tests/AppTestSupport.h"
#include "Zel/shell/tests/AppMenuSupport.h"

#include "Handheld/Device.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELCommonResources.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace AppTest;

namespace {

const int kColoursButton = 1019;   // on the Interface page
const int kList = 1022;            // the editor's rows, the browser's files
const int kBrowserFolder = 1063;   // only the browser has it

// A child of window (at any depth) with the id, visible when asked, or null.
HWND Child(HWND window, int id, bool visible = false)
{
    struct Search {
        int id;
        bool visible;
        HWND found;
    } search = {id, visible, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetDlgCtrlID(child) != s->id || (s->visible && !IsWindowVisible(child))) return TRUE;
            s->found = child;
            return FALSE;
        },
        LPARAM(&search));
    return search.found;
}

// The visible, enabled (not under a modal dialog) dialog of this process that holds the id (any
// for -1) and not the other; waited for a while, null when none comes.
HWND WaitForDialog(int id, int without = 0)
{
    struct Search {
        int id, without;
        HWND found;
    } search = {id, without, nullptr};
    for (int i = 0; i < 500 && !search.found; ++i) {
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t name[16] = L"";
                GetClassNameW(window, name, 16);
                if (process != GetCurrentProcessId() || wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window) ||
                    !IsWindowEnabled(window) || (s->id != -1 && !Child(window, s->id)) ||
                    (s->without && Child(window, s->without)))
                    return TRUE;
                s->found = window;
                return FALSE;
            },
            LPARAM(&search));
        if (!search.found) Sleep(10);
    }
    return search.found;
}

int RunModally(void*, PreferencesDialog& dialog, HWND owner)
{
    return DoModalDialog(&dialog, owner);
}

struct SeenMenu {
    const char* name;
    RECT rect = {};
    TestSupport::Image image;
};

class AppEditorMenus : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        SetScreenLogPixels(GetParam());
    }
    void TearDown() override { SetScreenLogPixels(0); }
    std::wstring Shot(const char* what) const
    {
        return L"menu_" + std::wstring(what, what + strlen(what)) + L"_" + std::to_wstring(GetParam()) + L".png";
    }
    int Scale(int value) const { return (value * GetParam() + 48) / 96; }

    // The menu a soft key opens in dialog, kept and closed with Escape.
    bool SeeMenu(HWND dialog, const char* name, std::vector<SeenMenu>& seen)
    {
        PostMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
        HWND menu = WaitForMenu();
        if (!menu) return false;
        Sleep(700);  // a release sooner is taken for the key that opened the menu
        SeenMenu menuSeen;
        menuSeen.name = name;
        GetWindowRect(menu, &menuSeen.rect);
        TestSupport::CaptureWindow(menu, false, &menuSeen.image);
        TestSupport::SaveScreenshot(menu, false, Shot(name).c_str());
        seen.push_back(menuSeen);
        return true;
    }
};

}  // namespace

TEST_P(AppEditorMenus, TheColourEditorsAndFileBrowsersMenusStayInsideTheWindowWithTheirTextsWhole)
{
    const int dpi = GetParam();
    AppFolder folder(L"AppEditorMenusTest");
    AppRun run(folder, L"Missing");
    ASSERT_TRUE(run.started);
    SetWindowPos(run.Window(), HWND_TOP, 20, 10, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    PumpFor(100);
    RECT window = {};
    GetWindowRect(run.Window(), &window);

    std::vector<SeenMenu> seen;
    std::vector<std::string> missed;
    std::thread driver([&] {
        HWND preferences = WaitForDialog(kColoursButton);
        if (!preferences) return missed.push_back("preferences");
        Sleep(200);
        PostMessageW(Child(preferences, kColoursButton, true), BM_CLICK, 0, 0);
        HWND editor = WaitForDialog(kList, kBrowserFolder);
        if (!editor) {
            missed.push_back("colour editor");
        } else {
            Sleep(300);
            if (!SeeMenu(editor, "colour_editor", seen)) missed.push_back("colour editor's menu");
            Press(MenuWindows().empty() ? editor : MenuWindows()[0], VK_ESCAPE);
            for (int i = 0; i < 200 && !MenuWindows().empty(); ++i) Sleep(10);
            // "Load": two rows down from "Change", past the separator.
            PostMessageW(editor, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
            if (HWND menu = WaitForMenu()) {
                Sleep(700);
                Press(menu, VK_DOWN);
                Press(menu, VK_DOWN);
                Press(menu, VK_RETURN);
            }
            HWND browser = WaitForDialog(kBrowserFolder);
            if (!browser) {
                missed.push_back("file browser");
            } else {
                Sleep(300);
                if (!SeeMenu(browser, "file_browser", seen)) missed.push_back("file browser's menu");
                if (!MenuWindows().empty()) Press(MenuWindows()[0], VK_ESCAPE);
                for (int i = 0; i < 200 && !MenuWindows().empty(); ++i) Sleep(10);
                PostMessageW(browser, WM_CLOSE, 0, 0);
            }
            for (int i = 0; i < 200 && IsWindowVisible(browser); ++i) Sleep(10);
            PostMessageW(editor, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
        }
        for (int i = 0; i < 200 && editor && IsWindowVisible(editor); ++i) Sleep(10);
        PostMessageW(preferences, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
    });
    SetPreferencesRunner(&RunModally, nullptr);
    run.App().OpenPreferences(PreferencesInterfacePage);
    SetPreferencesRunner(&SkipPreferences, nullptr);
    driver.join();
    EXPECT_TRUE(missed.empty()) << "not seen: " << testing::PrintToString(missed);

    const uint32_t text = TestSupport::Rgb(GetSchemeColor(26));
    for (const SeenMenu& menu : seen) {
        SCOPED_TRACE(menu.name);
        EXPECT_TRUE(Within(menu.rect, window))
            << "menu " << menu.rect.left << "," << menu.rect.top << "-" << menu.rect.right << "," << menu.rect.bottom
            << " past " << window.left << "," << window.top << "-" << window.right << "," << window.bottom;
        EXPECT_EQ(0, TextNearTheRightFrame(menu.image, text, Scale(1), Scale(5), Scale(3)))
            << "text pixels near the right frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Densities, AppEditorMenus, ::testing::Values(96, 192));
