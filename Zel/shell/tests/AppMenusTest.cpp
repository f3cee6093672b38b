// The popup menus of the whole program, with the real plug-ins and a Dax account online, at 96 and
// 192 dpi, in a main window that stands partly below the screen's bottom edge: the main menu and its
// sub-menus, the account's, the group's and the contact's menus each stay inside the part of the
// main window on the screen, and no item's text comes near the menu's right frame. Opened with the
// device's soft keys (F1 and F2) and walked with the keys, as the user does; the screenshots are kept.
#include "Zel/shell/tests/AppDaxSupport.h"
#include "Zel/shell/tests/AppMenuSupport.h"

#include "Zel/shell/ZelResources.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace AppTest;

namespace {

struct SeenMenu {
    RECT rect;
    TestSupport::Image image;
};

struct MenuCase {
    const wchar_t* name;
    CLNodeKind select;    // the node whose menu opens; CLRoot for the main menu
    int downs;            // Down presses before Right opens a sub-menu; -1 for none
};

class AppMenus : public AppWithDaxAccount {
protected:
    AppMenus() : AppWithDaxAccount(L"AppMenusTest") {}
    void SetUp() override
    {
        AppWithDaxAccount::SetUp();
        if (HasFatalFailure()) return;
        // A fifth of the window below the screen's bottom edge.
        const int width = GetParam() * 5 / 2, height = GetParam() * 7 / 2;
        const int screen = GetSystemMetrics(SM_CYSCREEN);
        SetWindowPos(run->Window(), HWND_TOP, 40, screen - height * 4 / 5, width, height, SWP_SHOWWINDOW);
        PumpFor(100);
    }

    CCLNode* NodeOf(CLNodeKind kind)
    {
        CCLAccountNode* accountNode = List().FindAccountNode(account);
        if (!accountNode) return nullptr;
        if (kind == CLAccount) return accountNode;
        CCLNode* group = accountNode->firstChild;
        if (kind == CLGroup || !group) return group;
        return group->firstChild;
    }

    // Opens the menu the case names, opens its sub-menu when it has one, and closes each level with
    // Escape; every level seen is kept.
    std::vector<SeenMenu> Walk(const MenuCase& c)
    {
        UINT command = IDM_SOFTKEY_LEFT;
        if (c.select != CLRoot) {
            List().SetMode(1);
            CZELLock hold(List().Lock());
            CCLNode* node = NodeOf(c.select);
            if (!node) return {};
            Select(node);
            command = IDM_SOFTKEY_RIGHT;
        }
        std::vector<SeenMenu> seen;
        std::atomic<bool> walked{false};
        const auto drive = [&] {
            auto capture = [&](size_t levels) {
                std::vector<HWND> shown;
                for (int i = 0; i < 500 && (shown = MenuWindows()).size() < levels; ++i) Sleep(10);
                if (shown.size() < levels) return HWND(nullptr);
                Sleep(300);
                // A sub-menu is owned by the level it opened from.
                HWND level = shown[0];
                for (HWND window : shown) {
                    const bool ownedByMenu =
                        std::find(shown.begin(), shown.end(), GetWindow(window, GW_OWNER)) != shown.end();
                    if ((levels > 1) == ownedByMenu) level = window;
                }
                SeenMenu menu;
                GetWindowRect(level, &menu.rect);
                TestSupport::CaptureWindow(level, false, &menu.image);
                std::wstring shot = std::wstring(L"menu_") + c.name + (levels > 1 ? L"_sub" : L"");
                TestSupport::SaveScreenshot(level, false, Shot(shot).c_str());
                seen.push_back(menu);
                return level;
            };
            HWND first = capture(1);
            if (!first) return;
            Sleep(400);  // a release sooner is taken for the key that opened the menu
            if (c.downs >= 0) {
                for (int i = 0; i < c.downs; ++i) Press(first, VK_DOWN);
                Press(first, VK_RIGHT);
                if (HWND sub = capture(2)) {
                    Sleep(500);
                    Press(sub, VK_ESCAPE);
                    for (int i = 0; i < 200 && MenuWindows().size() > 1; ++i) Sleep(10);
                }
            }
            Sleep(100);
            Press(first, VK_ESCAPE);
        };
        std::thread driver([&] {
            drive();
            walked = true;
        });
        // The device's key under the screen, as it comes: to the window with the focus.
        HWND focus = GetFocus();
        if (!focus || GetAncestor(focus, GA_ROOT) != run->Window()) focus = run->Window();
        PostMessageW(focus, WM_KEYDOWN, command == IDM_SOFTKEY_LEFT ? VK_F1 : VK_F2, 1);
        PumpUntil([&] { return walked.load(); }, 30000);
        driver.join();
        PumpFor(100);
        return seen;
    }
};

}  // namespace

TEST_P(AppMenus, EveryMenuStaysInsideTheWindowOnTheScreenAndItsTextsClearOfTheFrame)
{
    const MenuCase cases[] = {
        {L"main", CLRoot, 0},         // and "Find users" with the account
        {L"main_preferences", CLRoot, 5},
        {L"account", CLAccount, -1},
        {L"group", CLGroup, -1},
        {L"contact", CLContact, -1},
    };
    RECT window = {};
    GetWindowRect(run->Window(), &window);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT visible = {};
    IntersectRect(&visible, &window, &screen);
    const uint32_t text = TestSupport::Rgb(GetSchemeColor(26));
    const int frame = Scale(1), clear = Scale(5);
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        std::vector<SeenMenu> seen = Walk(c);
        ASSERT_EQ(seen.size(), c.downs >= 0 ? 2u : 1u) << "menu levels seen";
        for (size_t level = 0; level < seen.size(); ++level) {
            SCOPED_TRACE(level ? "sub-menu" : "menu");
            const SeenMenu& menu = seen[level];
            EXPECT_TRUE(Within(menu.rect, visible))
                << "menu " << menu.rect.left << "," << menu.rect.top << "-" << menu.rect.right << ","
                << menu.rect.bottom << " past " << visible.left << "," << visible.top << "-" << visible.right
                << "," << visible.bottom;
            // The widest item's text ends clear of the right frame (the left has the pictures'
            // column); a menu as wide as the window may scroll its columns sideways, so only a
            // narrower one is read.
            if (menu.rect.right - menu.rect.left >= visible.right - visible.left) continue;
            const int touching = TextNearTheRightFrame(menu.image, text, frame, clear, Scale(3));
            EXPECT_EQ(0, touching) << "text pixels within " << clear << " of the frame";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Densities, AppMenus, ::testing::Values(96, 192));
