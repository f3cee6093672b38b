// The popup menu window under a display: its own message loop driven by keys and clicks that a
// helper thread posts once the window stands, what it returns, and what it draws.
#include "Zel/shell/menu/PopupMenuWnd.h"

#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/tests/UiTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The helpers recognise a menu level by this class name alone, so it must equal the class the menu
// window registers. With a different name no level would be found and each wait would run out.
const wchar_t kMenuClass[] = L"ZELMENUWNDCLASS";

// The search covers the top-level windows of the whole desktop, so the counts below hold only
// while no other menu of this class is showing.
std::vector<HWND> MenuWindows()
{
    std::vector<HWND> found;
    HWND window = nullptr;
    // Passing the last window found resumes the search behind it; a null start begins at the first
    // top-level window.
    while ((window = FindWindowExW(nullptr, window, kMenuClass, nullptr)) != nullptr)
        if (IsWindowVisible(window)) found.push_back(window);
    return found;
}

// The deepest open level: the one no other level owns.
HWND TopLevel()
{
    // A sub-menu's window is owned by the level that opened it, so the level that owns none of the
    // others is the innermost. With no level open the result is null.
    std::vector<HWND> levels = MenuWindows();
    for (HWND level : levels) {
        bool owns = false;
        for (HWND other : levels) owns = owns || GetWindow(other, GW_OWNER) == level;
        if (!owns) return level;
    }
    return nullptr;
}

// Looks up to 500 times, 10 ms apart, so it gives up after about five seconds. The count must
// match exactly. Null means the wait ran out, but also success when count is 0, since no level is
// left to return.
HWND WaitForLevels(size_t count)
{
    for (int i = 0; i < 500; ++i) {
        if (MenuWindows().size() == count) return TopLevel();
        Sleep(10);
    }
    return nullptr;
}

// The message is posted, not sent, so it passes through the menu's own loop on the test's thread
// like real input. The pause gives that loop time to act before the script goes on.
void Key(HWND window, UINT message, WPARAM key)
{
    PostMessageW(window, message, key, 0);
    Sleep(30);
}

// A whole key press: down, then up.
void Press(HWND window, WPARAM key)
{
    Key(window, WM_KEYDOWN, key);
    Key(window, WM_KEYUP, key);
}

// Runs script on a helper thread while the menu runs here.
class Driver {
public:
    // The thread takes its own copy of script, but whatever the script captured by reference still
    // belongs to the test. A Driver must be made before Show, because Show blocks and the script's
    // input is what ends the menu.
    explicit Driver(std::function<void()> script) : thread([script] { script(); }) {}
    // Joining keeps the captured locals alive until the script is done and makes its writes
    // visible here. That is why the tests close the Driver's block before they check results, and
    // why a plain bool or image needs no lock.
    ~Driver() { thread.join(); }

private:
    std::thread thread;
};

// Item i carries command 100 + i and argument 1000 + i, so item 1 gives 101 and 1001. Numbering
// starts afresh in each menu made here, so a sub-menu's ids repeat its parent's.
CPopupMenu Numbers(int count)
{
    CPopupMenu menu;
    for (int i = 0; i < count; ++i) {
        wchar_t text[16];
        wsprintfW(text, L"Item %d", i);
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, CZELString(text), 100 + i, nullptr, 1000 + i, false));
    }
    return menu;
}

// Gives each test a host window and its screen rectangle, which serves both as the menu's bounds
// and, by its top-left corner, as its anchor.
class PopupMenuWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        host = TestSupport::CreateHostWindow(240, 320);
        SetPopupMenuWide(true);
        GetWindowRect(host, &area);
    }
    void TearDown() override
    {
        // The host is still null when SetUp ended before creating it.
        if (host) DestroyWindow(host);
    }

    // Returns when the menu has ended, so a menu with items needs a running Driver to close it.
    PopupMenuResult Show(const CPopupMenu& menu)
    {
        return ShowPopupMenu(menu, area, POINT{area.left, area.top}, MenuAlignTopLeft, host, false);
    }

    HWND host = nullptr;
    RECT area = {};
};

}  // namespace

// The first item is selected when the menu opens, so one Down reaches item 1: command 101,
// argument 1001.
TEST_F(PopupMenuWindow, KeysChooseAnItem)
{
    PopupMenuResult result;
    {
        Driver driver([] {
            HWND menu = WaitForLevels(1);
            Key(menu, WM_KEYDOWN, VK_DOWN);
            Press(menu, VK_RETURN);
        });
        result = Show(Numbers(4));
    }
    EXPECT_EQ(result.commandId, 101);
    EXPECT_EQ(result.argument, 1001);
    EXPECT_TRUE(MenuWindows().empty());
}

// Enter acts on its release, so neither its character nor its release reaches the window that the
// choice opens; a release whose press went elsewhere (the key that opened the menu) does nothing.
TEST_F(PopupMenuWindow, AKeyChoosesWhenReleasedNotWhenPressed)
{
    CPopupMenu menu = Numbers(2);
    menu.AddItem(CMenuItem(-1, CZELString(L"More"), 7, Numbers(2)));
    struct Case {
        const char* name;
        std::vector<WPARAM> downs;  // pressed and released before Enter
        int levels;                 // open after Enter's release
        // In the sub-menu case 100 is the inner menu's first item; Up from the outer first item
        // wraps round to More, the last.
        int chosen;
    } cases[] = {
        {"an item", {VK_DOWN}, 0, 101},
        {"a sub-menu", {VK_UP}, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupMenuResult result;
        std::atomic<size_t> afterForeignRelease{0}, afterPress{0}, afterRelease{0};
        {
            Driver driver([&] {
                HWND top = WaitForLevels(1);
                Key(top, WM_KEYUP, VK_RETURN);
                afterForeignRelease = MenuWindows().size();
                for (WPARAM key : c.downs) Press(top, key);
                Key(top, WM_KEYDOWN, VK_RETURN);
                // Extra time for a wrong reaction to the press to show: a menu that closed would
                // leave 0 levels, an opened sub-menu 2, and the check wants 1.
                Sleep(100);
                afterPress = MenuWindows().size();
                Key(top, WM_KEYUP, VK_RETURN);
                // For the plain item this waits until no level is left; the null it then returns
                // goes unused.
                HWND now = WaitForLevels(size_t(c.levels));
                afterRelease = MenuWindows().size();
                // In the sub-menu: its first item, with a whole press.
                if (c.levels == 2) Press(now, VK_RETURN);
            });
            result = Show(menu);
        }
        EXPECT_EQ(afterForeignRelease.load(), 1u);
        EXPECT_EQ(afterPress.load(), 1u);
        EXPECT_EQ(afterRelease.load(), size_t(c.levels));
        EXPECT_EQ(result.commandId, c.chosen);
    }
}

TEST_F(PopupMenuWindow, ACancelledMenuChoosesNothing)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> cancel;
    } cases[] = {
        {"escape", [](HWND menu) { Key(menu, WM_KEYUP, VK_ESCAPE); }},
        {"soft key", [](HWND menu) { Key(menu, WM_KEYUP, VK_F2); }},
        {"left in the first column", [](HWND menu) { Key(menu, WM_KEYDOWN, VK_LEFT); }},
        {"tap outside", [](HWND menu) {
             // Client coordinates of -5 lie above and left of the menu; they travel as 16-bit
             // words and must be read back as signed.
             PostMessageW(menu, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, -5));
             Sleep(30);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupMenuResult result;
        {
            Driver driver([&c] {
                HWND menu = WaitForLevels(1);
                // Highlighted, but not chosen.
                Key(menu, WM_KEYDOWN, VK_DOWN);
                Sleep(550);
                c.cancel(menu);
            });
            result = Show(Numbers(3));
        }
        // Item 1 was highlighted, so a cancel that chose by mistake would give 101 and 1001 here.
        EXPECT_EQ(result.callback, nullptr);
        EXPECT_EQ(result.commandId, -1);
        EXPECT_EQ(result.argument, 0);
    }
}

TEST_F(PopupMenuWindow, TheKeyThatOpenedItIsNotACancel)
{
    PopupMenuResult result;
    {
        Driver driver([] {
            HWND menu = WaitForLevels(1);
            // A lone release of F1 must leave the menu open with its first item selected, so the
            // Enter after it gives 100. The release of F2 does cancel, as the test above shows.
            Key(menu, WM_KEYUP, VK_F1);
            Press(menu, VK_RETURN);
        });
        result = Show(Numbers(3));
    }
    EXPECT_EQ(result.commandId, 100);
}

TEST_F(PopupMenuWindow, ATapChoosesTheItemUnderIt)
{
    PopupMenuResult result;
    {
        Driver driver([] {
            HWND menu = WaitForLevels(1);
            RECT client;
            GetClientRect(menu, &client);
            // Third row of three, at the left.
            int y = client.bottom - 6;
            // Both messages go to one queue and are taken in order, so no pause is needed between
            // press and release.
            PostMessageW(menu, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, y));
            PostMessageW(menu, WM_LBUTTONUP, 0, MAKELPARAM(8, y));
        });
        result = Show(Numbers(3));
    }
    EXPECT_EQ(result.commandId, 102);
}

// Left must close the inner level and leave More selected in the outer one. Up then moves from
// More to item 1, so 101 shows that the outer menu kept its selection.
TEST_F(PopupMenuWindow, LeftClosesOnlyTheSubMenu)
{
    CPopupMenu menu = Numbers(2);
    menu.AddItem(CMenuItem(-1, CZELString(L"More"), 7, Numbers(2)));
    PopupMenuResult result;
    std::atomic<size_t> levelsWithSubMenu{0};
    {
        Driver driver([&] {
            HWND top = WaitForLevels(1);
            Key(top, WM_KEYDOWN, VK_UP);  // to the sub-menu item, the last
            Press(top, VK_RIGHT);
            HWND sub = WaitForLevels(2);
            levelsWithSubMenu = MenuWindows().size();
            Key(sub, WM_KEYDOWN, VK_LEFT);
            top = WaitForLevels(1);
            Key(top, WM_KEYDOWN, VK_UP);
            Press(top, VK_RETURN);
        });
        result = Show(menu);
    }
    EXPECT_EQ(levelsWithSubMenu.load(), 2u);
    EXPECT_EQ(result.commandId, 101);
}

// Down reaches More and Enter opens it; two Downs go from inner item 0 to item 2. The outer menu
// has just the ids 100 and 7, so 102 must come from the sub-menu.
TEST_F(PopupMenuWindow, ASubMenuChoiceEndsEveryLevel)
{
    CPopupMenu menu = Numbers(1);
    menu.AddItem(CMenuItem(-1, CZELString(L"More"), 7, Numbers(3)));
    PopupMenuResult result;
    {
        Driver driver([] {
            HWND top = WaitForLevels(1);
            Key(top, WM_KEYDOWN, VK_DOWN);
            Press(top, VK_RETURN);
            HWND sub = WaitForLevels(2);
            Key(sub, WM_KEYDOWN, VK_DOWN);
            Key(sub, WM_KEYDOWN, VK_DOWN);
            Press(sub, VK_RETURN);
        });
        result = Show(menu);
    }
    EXPECT_EQ(result.commandId, 102);
    EXPECT_TRUE(MenuWindows().empty());
}

// No Driver runs here: Show has to return by itself, and a menu that did open would wait with
// nobody to close it.
TEST_F(PopupMenuWindow, AnEmptyMenuShowsNothing)
{
    CPopupMenu empty;
    PopupMenuResult result = Show(empty);
    EXPECT_FALSE(result.Chosen());
    CPopupMenu lines;
    lines.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    EXPECT_FALSE(Show(lines).Chosen());
}

TEST_F(PopupMenuWindow, DrawsFrameAndSelectionInTheSchemeColours)
{
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        TestSupport::DpiScope scope(dpi);
        TestSupport::Image image;
        bool captured = false;
        {
            Driver driver([&] {
                HWND menu = WaitForLevels(1);
                // Leaves the window time to paint before it is captured. It stays open until the
                // Enter below, so both pictures are taken of a live menu.
                Sleep(150);
                captured = TestSupport::CaptureWindow(menu, false, &image);
                TestSupport::SaveScreenshot(menu, false, dpi == 96 ? L"popup-menu-96.png" : L"popup-menu-192.png");
                Press(menu, VK_RETURN);
            });
            Show(Numbers(3));
        }
        ASSERT_TRUE(captured);
        // The width of one 96-dpi pixel, rounded: (96 + 48) / 96 = 1 and (192 + 48) / 96 = 2.
        const int p1 = (dpi + 48) / 96;
        EXPECT_EQ(image.At(0, 0), TestSupport::Rgb(GetSchemeColor(23)));
        EXPECT_EQ(image.At(image.width - 1, image.height / 2), TestSupport::Rgb(GetSchemeColor(23)));
        // The selected first row, inside its rounded box and above its text.
        EXPECT_EQ(image.At(image.width / 2, 4 * p1), TestSupport::Rgb(GetSchemeColor(30)));
        // The second row is not selected: the background gradient there.
        uint32_t second = image.At(image.width / 2, p1 + (25 * dpi + 48) / 96 + 4 * p1);
        // The sample's height is 1 + 25 + 4 = 30 at 96 dpi and 2 + 50 + 8 = 60 at 192, just inside
        // the second row.
        EXPECT_NE(second, TestSupport::Rgb(GetSchemeColor(30)));
    }
}

TEST(PopupMenuPlacement, WindowVariantsAnchorAtTheWindowsCorners)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(200, 100);
    RECT rect;
    GetWindowRect(host, &rect);
    struct Seen {
        RECT area;
        POINT anchor;
        int alignment;
    } seen = {};
    // The runner stands in for the window and records the placement it is asked for. The lambda
    // captures nothing and reaches seen through the context pointer; its made-up command 5 must
    // come back to the caller.
    SetPopupMenuRunner(
        [](void* context, const CPopupMenu&, const RECT& area, const POINT& anchor, int alignment) {
            *static_cast<Seen*>(context) = Seen{area, anchor, alignment};
            return PopupMenuResult{nullptr, 5, 6};
        },
        &seen);
    CPopupMenu menu = Numbers(1);
    EXPECT_EQ(ShowPopupMenuAtWindow(menu, host, false).commandId, 5);
    EXPECT_EQ(seen.alignment, int(MenuAlignAboveRight));
    EXPECT_EQ(seen.anchor.x, rect.right);
    EXPECT_EQ(seen.anchor.y, rect.bottom);
    EXPECT_EQ(seen.area.left, rect.left);
    // Despite its name, this variant anchors at the window's bottom-left corner and aligns the
    // menu above that point.
    ShowPopupMenuBelowWindow(menu, host, false);
    EXPECT_EQ(seen.alignment, int(MenuAlignAboveLeft));
    EXPECT_EQ(seen.anchor.x, rect.left);
    EXPECT_EQ(seen.anchor.y, rect.bottom);
    // The runner holds a pointer to the local seen, so it must be removed before this test
    // returns.
    SetPopupMenuRunner(nullptr, nullptr);
    DestroyWindow(host);
}

// A title wider than a handheld's screen (a contact's address and a long name) ends in an ellipsis
// inside the menu, its right margin as clear as its left, instead of running off the edge.
TEST_F(PopupMenuWindow, ALongTitleEndsWithinTheMenu)
{
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        TestSupport::DpiScope scope(dpi);
        if (dpi == 192) {
            // The larger host replaces the fixture's, and area must follow it because Show takes
            // its bounds from there. TearDown then destroys the new window.
            DestroyWindow(host);
            host = TestSupport::CreateHostWindow(480, 640);
            GetWindowRect(host, &area);
        }
        CPopupMenu menu = Numbers(3);
        menu.title = CZELString(L"bob@example.org - Bartholomew Featherstonehaugh-Montgomery");
        TestSupport::Image image;
        bool captured = false;
        {
            Driver driver([&] {
                HWND shown = WaitForLevels(1);
                Sleep(150);
                captured = TestSupport::CaptureWindow(shown, false, &image);
                TestSupport::SaveScreenshot(shown, false, dpi == 96 ? L"popup-menu-title-96.png" : L"popup-menu-title-192.png");
                Press(shown, VK_RETURN);
            });
            Show(menu);
        }
        ASSERT_TRUE(captured);
        // The title's band: from the frame to the first row. Its margins are the background alone,
        // which is one colour along a row; the left margin shows it.
        const int margin = (10 * dpi + 48) / 96, p1 = (dpi + 48) / 96;
        // The band is y = 1 to 16 at 96 dpi, as 99 * 16 / 96 gives 16, and y = 2 to 33 at 192, as
        // 195 * 16 / 96 gives 32.
        const int top = p1, bottom = (dpi + 3) * 16 / 96 + p1;
        int inked = 0;
        // Each row is compared with its own pixel in the left margin, since the background changes
        // from row to row. At 96 dpi the scan covers the last ten columns less the frame's one.
        for (int y = top; y < bottom; ++y)
            for (int x = image.width - margin; x < image.width - p1; ++x)
                if (image.At(x, y) != image.At(2 * p1, y)) ++inked;
        EXPECT_EQ(inked, 0) << "the title runs into the menu's right edge";
    }
}
