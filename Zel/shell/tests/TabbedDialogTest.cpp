// The tabbed dialog base and the settings and details dialogs on it: the strip's arithmetic as tables,
// then real dialogs on the program's common template with pages made from the foundation library's
// empty page: removing pages, alerts and their timer, the key button, the stylus, the data exchange,
// the details dialogs' refresh and soft keys, and the strip on the screen.
#include "Zel/shell/dialogs/DetailsDialogs.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/dialogs/SettingsDialog.h"
#include "Zel/shell/dialogs/TabStripLayout.h"
#include "ZELCommon/ZELCommonMain.h"
#include "ZELCommon/ZELCommonResources.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/UiTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using TestSupport::Scripted;

namespace {

// Lets a braced list stand where an expression is needed, as in the case tables and the calls
// below.
std::vector<int> Widths(std::initializer_list<int> widths)
{
    return std::vector<int>(widths);
}

}  // namespace

// Layout stacks from the client's bottom upward: the band, then the strip, then the gap, and the
// page area takes what remains. Its arguments are the client rectangle, the text height, the
// band's height and the dpi.
TEST(TabStripLayout, AreasAndTabWidths)
{
    RECT client = {0, 0, 240, 300};
    TabStrip::Areas areas = TabStrip::Layout(client, 13, 25, 96);
    // 13 * 1.5 = 19 high, above a 25-pixel band; a one-pixel gap above the strip.
    EXPECT_EQ(areas.strip.bottom, 275);
    EXPECT_EQ(areas.strip.top, 256);
    EXPECT_EQ(areas.pageArea.bottom, 255);
    EXPECT_EQ(areas.pageArea.top, 0);
    // With no band the strip ends at the client's bottom, 300. It is 26 * 1.5 = 39 high, so it
    // starts at 261, and the gap doubles with the dpi to two pixels, which ends the page area at
    // 259.
    areas = TabStrip::Layout(client, 26, 0, 192);
    EXPECT_EQ(areas.strip.top, 300 - 39);
    EXPECT_EQ(areas.pageArea.bottom, 300 - 2 - 39);

    // A tab is its caption's extent plus 4 pixels on each side, and 20 more before the caption
    // when it has icons. The extent is taken as measured; only the additions scale with the dpi.
    // At 192 an extent of 80 with icons gives 80 + 16 + 40 = 136, with the caption at 8 + 40 = 48.
    // An empty caption still leaves a tab of 8.
    struct Case {
        int extent;
        bool icons;
        int dpi;
        int width;
        int caption;
    } cases[] = {{40, false, 96, 40 + 2 * 4, 4}, {40, true, 96, 40 + 8 + 20, 24}, {80, true, 192, 80 + 16 + 40, 48},
                 {0, false, 96, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(TabStrip::TabWidth(c.extent, c.icons, c.dpi), c.width);
        EXPECT_EQ(TabStrip::CaptionOffset(c.icons, c.dpi), c.caption);
    }
    // The picture's side is 4 pixels less than the 20 a tab keeps for it at 96 dpi, and both scale
    // alike.
    EXPECT_EQ(TabStrip::IconSize(96), 16);
    EXPECT_EQ(TabStrip::IconSize(192), 32);
}

TEST(TabStripLayout, HitTestFindsTabsAndArrows)
{
    // Four tabs of 60 in a strip of 200: the arrows keep the right 50, the tabs end at 150; the
    // left arrow answers from 150 to 174, the right one from 175 on.
    RECT strip = {0, 100, 200, 120};
    std::vector<int> widths = Widths({60, 60, 60, 60});
    // The strip's right and bottom edges count as inside, unlike the usual half-open RECT: y = 120
    // still hits tab 2 and x = 200 the right arrow, while y = 99 and x = 201 miss. The hit is the
    // tab's index in the whole list, not its place among the visible ones. Each arrow answers only
    // while there is something to scroll to on its side, and its empty place never falls through
    // to the tab cut off beneath it.
    struct Case {
        const char* name;
        std::vector<int> widths;
        int first;
        POINT point;
        int hit;
    } cases[] = {
        {"above the strip", widths, 0, {10, 99}, TabStrip::HitNone},
        {"first tab", widths, 0, {0, 100}, 0},
        {"second tab", widths, 0, {60, 110}, 1},
        {"the tab cut by the arrows' place", widths, 0, {149, 120}, 2},
        {"the left arrow's place while it does not show", widths, 0, {160, 110}, TabStrip::HitNone},
        {"right arrow", widths, 0, {180, 110}, TabStrip::HitScrollRight},
        {"right arrow's right edge", widths, 0, {200, 110}, TabStrip::HitScrollRight},
        {"left arrow", widths, 1, {150, 110}, TabStrip::HitScrollLeft},
        {"left arrow's right end", widths, 1, {174, 110}, TabStrip::HitScrollLeft},
        {"the right arrow's place once the last tab shows", widths, 2, {190, 110}, TabStrip::HitNone},
        {"scrolled: the first visible is tab 1", widths, 1, {10, 110}, 1},
        {"past the last tab", widths, 3, {100, 110}, TabStrip::HitNone},
        {"outside on the right", widths, 0, {201, 110}, TabStrip::HitNone},
        {"tabs that fit keep no arrows", Widths({60, 60}), 0, {110, 110}, 1},
        {"past the tabs that fit", Widths({60, 60}), 0, {190, 110}, TabStrip::HitNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabStrip::HitTest(c.widths, c.first, strip, c.point, 96), c.hit);
    }
    // The total decides, not the scroll position: 240 is more than 200, while 60 + 60 + 80 = 200
    // fits exactly and needs no arrows.
    EXPECT_TRUE(TabStrip::NeedsArrows(widths, strip));
    EXPECT_FALSE(TabStrip::NeedsArrows(Widths({60, 60, 80}), strip));
    EXPECT_EQ(TabStrip::TabArea(widths, strip, 96).right, 150);
    EXPECT_EQ(TabStrip::TabArea(Widths({60, 60}), strip, 96).right, 200);
    // The arrows' place scales with the dpi, from 50 to 100 pixels, so the same strip keeps only
    // 100 for its tabs.
    EXPECT_EQ(TabStrip::TabArea(widths, strip, 192).right, 100);
    // Overflows counts from the first visible tab: 240 and then 180 exceed the 150 left for tabs,
    // but from tab 2 on the remaining 120 fit. This is the state in which the right arrow stops
    // answering above.
    const RECT area = TabStrip::TabArea(widths, strip, 96);
    EXPECT_TRUE(TabStrip::Overflows(widths, 0, area));
    EXPECT_TRUE(TabStrip::Overflows(widths, 1, area));
    EXPECT_FALSE(TabStrip::Overflows(widths, 2, area));
}

TEST(TabStripLayout, ScrollingBringsTabsIntoViewAndFollowsTheStylus)
{
    std::vector<int> widths = Widths({50, 50, 50, 50, 50, 50});
    // The first visible tab moves no further than needed. For tab 4 in a strip of 120, starting at
    // tab 2 would take 150 and starting at tab 3 takes 100, so the result is 3. When even the
    // current tab alone is too wide, it becomes the first, so the scan cannot run past it.
    struct Case {
        const char* name;
        int first, current, strip, result;
    } cases[] = {
        {"current before the first visible", 3, 1, 120, 1},
        {"current is the first visible", 2, 2, 120, 2},
        {"current within view", 0, 1, 120, 0},
        {"current past the right edge", 0, 4, 120, 3},
        {"current at the end", 0, 5, 120, 4},
        {"a tab wider than the strip", 0, 2, 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabStrip::ScrollToTab(widths, c.first, c.current, c.strip), c.result);
    }
    // The pressed tab lands near the stylus: the tabs before it fill less than x.
    EXPECT_EQ(TabStrip::ScrollBy(widths, 3, 120, 0), 1);
    // The comparison is strict: tabs 1 and 2 fill 100, which is less than 101 but not less than
    // 100, so one pixel decides between starting at tab 1 and at tab 2. A large x stops at tab 0,
    // and x = 0 leaves the pressed tab itself as the first.
    EXPECT_EQ(TabStrip::ScrollBy(widths, 3, 101, 0), 1);
    EXPECT_EQ(TabStrip::ScrollBy(widths, 3, 100, 0), 2);
    EXPECT_EQ(TabStrip::ScrollBy(widths, 3, 400, 0), 0);
    EXPECT_EQ(TabStrip::ScrollBy(widths, 3, 0, 0), 3);
    EXPECT_EQ(TabStrip::ScrollBy(widths, 3, 130, 10), 1);
}

namespace {

// Handles this thread's messages for a while, from inside a dialog's script.
void PumpFor(DWORD milliseconds)
{
    // The tick count wraps at 32 bits, so the loop tests the signed difference instead of
    // comparing the two values. With a start of 0xFFFFFFF0 and 300 ms, end wraps to 0x11C, yet end
    // minus now still begins at 300 and counts down.
    DWORD end = GetTickCount() + milliseconds;
    while (int(end - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Gives the processor away between rounds; the wait may therefore overrun the requested
        // time slightly.
        Sleep(5);
    }
}

// The window's own visible flag: a modal dialog itself shows only once its loop is idle.
bool Shown(HWND window)
{
    // IsWindowVisible would also demand that every parent be visible, so a page would read as
    // hidden until the modal dialog around it shows.
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Shared by the pages and the test that made them: the order of their data exchanges, and how many
// page objects exist. The pages keep a bare pointer to it, so it has to outlive every dialog that
// holds them.
struct PageLog {
    std::vector<std::string> calls;
    // Goes up in the page's constructor and down in its destructor, so zero after a dialog is gone
    // proves that each page was deleted.
    int alive = 0;
};

// A settings page on the foundation library's empty child template.
class FakePage : public UI::CZELWMUI_SettingsPan {
public:
    FakePage(const std::string& name, int icon, PageLog* log) : name(name), icon(icon), log(log) { ++log->alive; }
    ~FakePage() override { --log->alive; }

    // Widens the name character by character, which is right for the plain ASCII names used here.
    CZELString GetTitle() override { return CZELString(std::wstring(name.begin(), name.end()).c_str()); }
    // A negative icon stands for no pictures at all; any other value gives an array of one.
    CZELArray<int> GetIcons() override { return icon < 0 ? CZELArray<int>() : CZELArray<int>(1, icon); }
    ZELTabDlg::PanResource GetResource() override { return {GetZELCommonModule(), IDD_ZELCOMMON_EMPTY_PAGE}; }
    // A stock brush belongs to the system, so nobody has to delete it.
    HBRUSH GetBkBrush() override { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }
    // One method serves both directions: save nonzero takes the values from the page, zero fills
    // it. Only a save can be refused, by setting accept to 0; a load succeeds whatever accept
    // holds.
    int DoDataExchange(int save) override
    {
        log->calls.push_back(name + (save ? " save" : " load"));
        return save ? accept : 1;
    }

    std::string name;
    int icon;
    int accept = 1;
    PageLog* log;
};

// Runs the real dialog with fake pages and a script. A test pushes steps before the modal call,
// and they run while the dialog is up, so the assertions inside them see live windows.
class TestSettingsDialog : public Scripted<CSettingsDialog> {
public:
    TestSettingsDialog(PageLog* log, int count, int firstPage = 0) : log(log), count(count), firstPage(firstPage) {}

    void BuildPages(SettingsPageList& list) override
    {
        for (int i = 0; i < count; ++i) {
            // Even pages have no picture and odd ones have one, 21 for page 1 and 23 for page 3,
            // so both tab widths occur in one strip. The dialog owns the pages from here on; made
            // only remembers them, and a pointer in it is dead once its page is removed.
            FakePage* page = new FakePage("page" + std::to_string(i), i % 2 ? 20 + i : -1, log);
            made.push_back(page);
            list.pages.Add(page);
        }
        list.firstPage = firstPage;
    }
    void OnInitDialog() override
    {
        // The base comes first: it builds the pages and selects the first one, and the steps rely
        // on both.
        CSettingsDialog::OnInitDialog();
        StartScript();
    }
    void OnTabDoubleTap() override { ++doubleTaps; }
    // Records the current page as it stands when the dialog reports the change.
    void OnPageChanged() override { changes.push_back(GetCurrentPageId()); }

    // The windows of the pages that are visible.
    std::vector<int> VisiblePages()
    {
        std::vector<int> visible;
        // Looks pages up by id, from 0 to the page count less one. A page added under a higher id
        // is not found here and has to be checked through its own window.
        for (int i = 0; i < GetPageCount(); ++i) {
            TabPage* page = FindPage(i);
            if (page && Shown(*page->window)) visible.push_back(page->id);
        }
        return visible;
    }
    // The x in the middle of the tab at index i, from the first visible tab.
    int TabMiddle(int index)
    {
        // The index must not lie before the first visible tab, since the sum starts there. With
        // widths of 50 and tab 1 first, tab 2 has its middle at the strip's left + 50 + 25. The
        // result is in client coordinates, as the mouse messages need.
        std::vector<int> widths = GetTabWidths();
        int x = GetStripRect().left;
        for (int i = GetFirstVisible(); i < index; ++i) x += widths[size_t(i)];
        return x + widths[size_t(index)] / 2;
    }
    int StripMiddle() { return (GetStripRect().top + GetStripRect().bottom) / 2; }

    PageLog* log;
    int count;
    int firstPage;
    std::vector<FakePage*> made;
    int doubleTaps = 0;
    std::vector<int> changes;
};

// Gives each test a host window to own its dialogs and a fresh log. The dialogs are locals of the
// test bodies, so they are gone before the log is destroyed.
class TabbedDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        host = TestSupport::CreateHostWindow(240, 300, L"Tabbed dialog host");
    }
    void TearDown() override
    {
        // The handle starts null, so nothing is destroyed if SetUp ends before the window is made.
        if (host) DestroyWindow(host);
    }

    // A member, so it is in force before SetUp creates the host; the pixel numbers in the tests
    // count on 96 dpi.
    TestSupport::DpiScope dpi{96};
    HWND host = nullptr;
    PageLog log;
};

// Differs from IDOK, IDCANCEL and the -1 of a failed start. Getting it back from the modal call
// proves that the script ran to its last line and that nothing ended the dialog earlier.
const int kStayedOpen = 777;

}  // namespace

TEST_F(TabbedDialog, ASettingsDialogOpensOnTheFirstPageItNamesAndFillsEveryPage)
{
    {
        // The inner block destroys the dialog before the count of living pages is checked below.
        TestSettingsDialog dialog(&log, 4, 2);
        dialog.steps.push_back([&] {
            EXPECT_EQ(dialog.GetPageCount(), 4);
            EXPECT_EQ(dialog.GetCurrentPageId(), 2);
            EXPECT_EQ(dialog.VisiblePages(), std::vector<int>{2});
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(dialog.IndexOfPage(i), i);
                EXPECT_EQ(dialog.PageIdOfWindow(dialog.made[size_t(i)]), i);
                EXPECT_TRUE(dialog.FindPage(i)->caption == CZELString(("page" + std::to_string(i)).c_str(), -1, 65001));
            }
            EXPECT_EQ(dialog.PageIdOfWindow(nullptr), -1);
            // The pages stand in the page area, above the strip.
            RECT page = {};
            GetWindowRect(*dialog.made[2], &page);
            // The page's rectangle comes in screen coordinates and the page area in the dialog's
            // client coordinates. A RECT is mapped as two points.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&page), 2);
            EXPECT_EQ(page.bottom, dialog.GetPageArea().bottom);
            EXPECT_LT(dialog.GetPageArea().bottom, dialog.GetStripRect().top);
            CZELString caption;
            EXPECT_EQ(dialog.GetSoftKeyCap(UI::CZELWMUI_BigDlg::SoftKeyLeft, caption), 1);
            EXPECT_TRUE(caption == L"OK");
            EXPECT_EQ(dialog.GetSoftKeyCap(UI::CZELWMUI_BigDlg::SoftKeyRight, caption), 1);
            EXPECT_TRUE(caption == L"Cancel");
            ::EndDialog(dialog, kStayedOpen);
        });
        EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
        // Every page was filled when the dialog started.
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "page" + std::to_string(i) + " load"),
                      log.calls.end());
    }
    EXPECT_EQ(log.alive, 0);

    // No pages: the dialog ends at once with IDCANCEL.
    TestSettingsDialog empty(&log, 0);
    // No steps are needed: the dialog has to end by itself, and a dialog left running would hang
    // the test here.
    EXPECT_EQ(DoModalDialog(&empty, host), IDCANCEL);
}

TEST_F(TabbedDialog, OkStopsAtTheFirstPageThatRefusesAndStaysOpen)
{
    TestSettingsDialog dialog(&log, 3);
    dialog.steps.push_back([&] {
        dialog.made[1]->accept = 0;
        // Drops the loads from the dialog's start, so that the comparison below sees the saves
        // alone.
        log.calls.clear();
        SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
        // The whole list is compared: page 2 must not even be asked after page 1 refused.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"page0 save", "page1 save"}));
    });
    // A separate step, so the dialog's message loop has had its chance to end the dialog if the
    // refused OK had asked for that.
    dialog.steps.push_back([&] {
        EXPECT_TRUE(IsWindow(dialog));
        dialog.made[1]->accept = 1;
        SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
    });
    EXPECT_EQ(DoModalDialog(&dialog, host), IDOK);

    TestSettingsDialog cancelled(&log, 2);
    cancelled.steps.push_back([&] {
        log.calls.clear();
        SendMessageW(cancelled, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
    });
    EXPECT_EQ(DoModalDialog(&cancelled, host), IDCANCEL);
    // Cancel asks no page for its values; the list was emptied just before the key.
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(TabbedDialog, RemovingAPageKeepsOrMovesTheCurrentOne)
{
    // The numbers are page ids, which do not shift when another page goes: with page 0 removed,
    // page 2 is still current although its index is now 1. When the current page goes, the next
    // one takes over, or the one before it if it was the last. An unknown id changes nothing.
    struct Case {
        const char* name;
        int current;
        int removed;
        int currentAfter;
    } cases[] = {
        {"before the current page", 2, 0, 2},
        {"the current page in the middle", 2, 2, 3},
        {"the current page at the end", 4, 4, 3},
        {"after the current page", 1, 3, 1},
        {"a page that is not there", 1, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSettingsDialog dialog(&log, 5, c.current);
        dialog.steps.push_back([&] {
            int alive = log.alive;
            // The handle has to be taken before the removal, because the page object and its
            // window are both gone afterwards. It is null for the id that does not exist, which
            // skips the checks below.
            HWND removedWindow = dialog.HasPage(c.removed) ? HWND(*dialog.FindPage(c.removed)->window) : nullptr;
            dialog.RemovePage(c.removed);
            EXPECT_EQ(dialog.GetCurrentPageId(), c.currentAfter);
            EXPECT_EQ(dialog.VisiblePages(), std::vector<int>{c.currentAfter});
            if (removedWindow) {
                EXPECT_EQ(log.alive, alive - 1);
                EXPECT_FALSE(IsWindow(removedWindow));
                EXPECT_FALSE(dialog.HasPage(c.removed));
            }
            ::EndDialog(dialog, kStayedOpen);
        });
        EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
    }
}

TEST_F(TabbedDialog, RemovingTheLastPageHidesTheDialogUntilAPageIsSelectedAgain)
{
    {
    TestSettingsDialog dialog(&log, 1);
    dialog.steps.push_back([&] {
        // Sets the visible flag at once instead of waiting for the idle loop; otherwise the dialog
        // would read as hidden before the page was removed and the check would prove nothing.
        ShowWindow(dialog, SW_SHOW);
        dialog.RemovePage(0);
        EXPECT_FALSE(Shown(dialog));
        EXPECT_EQ(dialog.GetCurrentPageId(), -1);
        FakePage* page = new FakePage("again", -1, &log);
        // The page's window is created as a child of the dialog first, then handed over. AddPage
        // takes ownership, as the count of living pages at the end shows, and lets the caller
        // choose the id.
        page->Create(dialog);
        dialog.AddPage(7, page, CZELString(L"again"), CZELArray<int>());
        // Adding a page does not select it, even when it is the only one; SelectPage has to be
        // called.
        EXPECT_EQ(dialog.GetCurrentPageId(), -1);
        dialog.SelectPage(7);
        dialog.Show(1);
        EXPECT_TRUE(Shown(dialog));
        // VisiblePages asks only for id 0 here, as there is one page, so page 7 is not in its
        // list. The next line checks that page's own window.
        EXPECT_EQ(dialog.VisiblePages(), std::vector<int>{});
        EXPECT_TRUE(Shown(*page));
        EXPECT_EQ(dialog.GetCurrentPageId(), 7);
        ::EndDialog(dialog, kStayedOpen);
    });
    EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
    }
    EXPECT_EQ(log.alive, 0);
}

// A tab given its pictures after it was added (a chat's contact whose status comes later) grows by
// their room, so its caption keeps its whole width; losing them, it shrinks back.
TEST_F(TabbedDialog, ATabGivenPicturesLaterKeepsRoomForItsCaption)
{
    {
    TestSettingsDialog dialog(&log, 1);
    dialog.steps.push_back([&] {
        FakePage* page = new FakePage("later", -1, &log);
        page->Create(dialog);
        dialog.AddPage(7, page, CZELString(L"Bob"), CZELArray<int>());
        // A new page goes to the end of the strip, so its index is the count less one, here 1,
        // while its id is 7.
        const size_t index = size_t(dialog.GetPageCount() - 1);
        const int plain = dialog.GetTabWidths()[index];
        dialog.SetPageIcons(7, CZELArray<int>(1, 14));
        // The 20 pixels kept for pictures, scaled to the dpi; the added 48 is half of 96 and
        // rounds to the nearest. Here (1920 + 48) / 96 = 20.
        EXPECT_EQ(dialog.GetTabWidths()[index], plain + (96 * 20 + 48) / 96);
        dialog.SetPageIcons(7, CZELArray<int>());
        EXPECT_EQ(dialog.GetTabWidths()[index], plain);
        ::EndDialog(dialog, kStayedOpen);
    });
    EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
    }
    EXPECT_EQ(log.alive, 0);
}

TEST_F(TabbedDialog, TheAlertTimerRunsWhileAnyPageIsAlerted)
{
    {
    TestSettingsDialog dialog(&log, 4);
    dialog.steps.push_back([&] {
        EXPECT_FALSE(dialog.IsAlertTimerRunning());
        dialog.SetPageAlert(1, 24);
        dialog.SetPageAlert(2, 27);
        // A page keeps its first alert picture, counted once.
        dialog.SetPageAlert(2, 30);
        EXPECT_EQ(dialog.FindPage(2)->alert, 27);
        EXPECT_EQ(dialog.GetAlertedCount(), 2);
        EXPECT_TRUE(dialog.IsAlertTimerRunning());
        dialog.ClearPageAlert(1);
        EXPECT_EQ(dialog.GetAlertedCount(), 1);
        EXPECT_TRUE(dialog.IsAlertTimerRunning());
        // Page 1 is already clear, so the count must stay at 1 for page 2. Counting down twice
        // would stop the timer while a page is still alerted.
        dialog.ClearPageAlert(1);
        EXPECT_EQ(dialog.GetAlertedCount(), 1);
        // Selecting an alerted page clears its alert.
        dialog.SelectPage(2);
        EXPECT_EQ(dialog.FindPage(2)->alert, -1);
        EXPECT_EQ(dialog.GetAlertedCount(), 0);
        EXPECT_FALSE(dialog.IsAlertTimerRunning());

        // Removing an alerted page counts it out.
        dialog.SetPageAlert(3, 24);
        // The count has to drop with the page, or the timer would go on running for a page that no
        // longer exists.
        dialog.RemovePage(3);
        EXPECT_EQ(dialog.GetAlertedCount(), 0);
        EXPECT_FALSE(dialog.IsAlertTimerRunning());

        dialog.SetPageAlert(0, 24);
        dialog.SetPageAlert(1, 24);
        // Two alerts go at once here, so the count must reach zero and not merely drop by one.
        dialog.RemoveAllPages();
        EXPECT_EQ(dialog.GetAlertedCount(), 0);
        EXPECT_FALSE(dialog.IsAlertTimerRunning());
        EXPECT_EQ(dialog.GetPageCount(), 0);
        EXPECT_EQ(dialog.GetCurrentPageId(), -1);
        // A new alert starts the timer again.
        FakePage* page = new FakePage("later", -1, &log);
        page->Create(dialog);
        dialog.AddPage(5, page, CZELString(L"later"), CZELArray<int>());
        dialog.SetPageAlert(5, 24);
        EXPECT_TRUE(dialog.IsAlertTimerRunning());
        ::EndDialog(dialog, kStayedOpen);
    });
    EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
    }
    EXPECT_EQ(log.alive, 0);
}

TEST_F(TabbedDialog, TheKeyButtonWrapsThroughTheTabs)
{
    TestSettingsDialog dialog(&log, 3);
    dialog.steps.push_back([&] {
        HWND button = dialog.GetKeyButton();
        ASSERT_NE(button, nullptr);
        // Without this answer the dialog manager would take the arrow keys itself to move the
        // focus, and they would never reach the strip.
        EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
        EXPECT_TRUE(dialog.IsStripFocused());
        // Starting from page 0 of three: left wraps to 2, then goes to 1; right goes to 2, wraps
        // to 0, then goes to 1.
        struct Step {
            int key;
            int current;
        } steps[] = {{VK_LEFT, 2}, {VK_LEFT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 0}, {VK_RIGHT, 1}};
        for (const Step& step : steps) {
            EXPECT_EQ(SendMessageW(button, WM_KEYDOWN, step.key, 0), 0);
            EXPECT_EQ(dialog.GetCurrentPageId(), step.current);
        }
        EXPECT_EQ(dialog.changes.back(), 1);
        // Other keys are the button's: the strip stays.
        SendMessageW(button, WM_KEYDOWN, 'A', 0);
        EXPECT_EQ(dialog.GetCurrentPageId(), 1);
        // Without the strip's focus the dialog leaves the key alone.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0, BN_KILLFOCUS), LPARAM(button));
        EXPECT_FALSE(dialog.IsStripFocused());
        SendMessageW(button, WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(dialog.GetCurrentPageId(), 1);
        // The focus state follows the button's notifications, so sending one by hand is enough and
        // the real focus need not move.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0, BN_SETFOCUS), LPARAM(button));
        EXPECT_TRUE(dialog.IsStripFocused());
        ::EndDialog(dialog, kStayedOpen);
    });
    EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
}

TEST_F(TabbedDialog, TapsSelectTabsAndADoubleTapLeavesNoTabPressed)
{
    TestSettingsDialog dialog(&log, 3);
    dialog.steps.push_back([&] {
        ShowWindow(dialog, SW_SHOW);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        int y = dialog.StripMiddle();
        // Also serves as the first tap of the double tap that follows.
        TestSupport::ClickClient(dialog, dialog.TabMiddle(2), y);
        EXPECT_EQ(dialog.GetCurrentPageId(), 2);
        // Tapping the current tab again within 500 ms at the same place: a double tap.
        int x = dialog.TabMiddle(2);
        // Only the press is sent: the double tap counts when the stylus goes down, not when it
        // lifts. By then no tab may be left pressed and the capture must be released, or the
        // coming release would act as a drag or a second tap.
        SendMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        EXPECT_EQ(dialog.doubleTaps, 1);
        EXPECT_EQ(dialog.GetPressedTab(), -1);
        EXPECT_NE(GetCapture(), HWND(dialog));
        SendMessageW(dialog, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        EXPECT_EQ(dialog.doubleTaps, 1);
        EXPECT_EQ(dialog.GetCurrentPageId(), 2);
        EXPECT_EQ(dialog.GetFirstVisible(), 0);
    });
    dialog.steps.push_back([&] {
        // Longer than the 500 ms of a double tap, so the next press cannot pair with the last one.
        Sleep(600);
        // Later taps are single taps again; a tap outside the strip does nothing.
        int y = dialog.StripMiddle();
        TestSupport::ClickClient(dialog, dialog.TabMiddle(0), y);
        EXPECT_EQ(dialog.GetCurrentPageId(), 0);
        TestSupport::ClickClient(dialog, dialog.TabMiddle(1), dialog.GetStripRect().top - 20);
        EXPECT_EQ(dialog.GetCurrentPageId(), 0);
        EXPECT_EQ(dialog.doubleTaps, 1);
        ::EndDialog(dialog, kStayedOpen);
    });
    EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
}

TEST_F(TabbedDialog, TheArrowsScrollAStripWiderThanTheScreen)
{
    // Twelve tabs, enough to run past the strip's width, so the arrows have something to scroll.
    TestSettingsDialog dialog(&log, 12);
    dialog.steps.push_back([&] {
        ShowWindow(dialog, SW_SHOW);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_TRUE(dialog.IsOverflowing());
        EXPECT_FALSE(dialog.IsScrolled());
        RECT strip = dialog.GetStripRect();
        std::vector<int> widths = dialog.GetTabWidths();
        // The dpi passed here has to match the fixture's 96, or the rectangles would not lie where
        // the dialog looks for its arrows.
        RECT left = TabStrip::LeftArrowRect(widths, strip, 96);
        RECT right = TabStrip::RightArrowRect(widths, strip, 96);
        int y = dialog.StripMiddle();
        // The left arrow's place does nothing while the strip is not scrolled.
        TestSupport::ClickClient(dialog, left.left + 2, y);
        EXPECT_EQ(dialog.GetFirstVisible(), 0);
        EXPECT_EQ(dialog.GetCurrentPageId(), 0);
        // Keeps two quick taps on the strip from being taken for a double tap; the same wait
        // stands before the left arrow's tap.
        Sleep(600);
        TestSupport::ClickClient(dialog, right.right - 3, y);
        // One tap on an arrow moves the strip by one tab and leaves the current page alone.
        EXPECT_EQ(dialog.GetFirstVisible(), 1);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_TRUE(dialog.IsScrolled());
        Sleep(600);
        TestSupport::ClickClient(dialog, left.right - 3, y);
        EXPECT_EQ(dialog.GetFirstVisible(), 0);
        // Selecting the last page scrolls it into view.
        dialog.SelectPage(11);
        // Page 11 is the last tab; without scrolling it would lie beyond the right edge.
        EXPECT_GT(dialog.GetFirstVisible(), 0);
        std::wstring name = L"zel_tabstrip_96.png";
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        TestSupport::SaveScreenshot(dialog, false, name.c_str());
        ::EndDialog(dialog, kStayedOpen);
    });
    EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
}

TEST_F(TabbedDialog, TheStripOnTheScreen)
{
    for (int density : {96, 192}) {
        SCOPED_TRACE(density);
        // Lasts for one pass of the loop and takes the place of the fixture's 96 dpi while the
        // dialog is built and drawn.
        TestSupport::DpiScope scope(density);
        TestSettingsDialog dialog(&log, 3, 1);
        dialog.steps.push_back([&] {
            ShowWindow(dialog, SW_SHOW);
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            // Lets waiting paint and focus messages through before the picture is taken.
            PumpFor(300);
            TestSupport::Image image;
            ASSERT_TRUE(TestSupport::CaptureWindow(dialog, false, &image));
            std::wstring name = L"zel_tabs_" + std::to_wstring(density) + L".png";
            TestSupport::SaveScreenshot(dialog, false, name.c_str());
            RECT strip = dialog.GetStripRect();
            // Two pixels down, just below the frame line, and high enough in the tab to meet
            // background, not caption.
            int y = strip.top + 2;
            uint32_t face = TestSupport::Rgb(GetSysColor(COLOR_BTNFACE));
            uint32_t frame = TestSupport::Rgb(GetSysColor(COLOR_WINDOWFRAME));
            // The strip's top line, the face colour under the first tab, and the current tab
            // (the second) in the window's background instead.
            EXPECT_EQ(image.At(dialog.TabMiddle(0) - 2, strip.top), frame);
            EXPECT_EQ(image.At(strip.left + 2, y), face);
            std::vector<int> widths = dialog.GetTabWidths();
            // The second tab begins where the first ends. The separator stands on that very
            // column, so the samples are taken 2 and 3 pixels past a tab's edge.
            int currentLeft = strip.left + widths[0];
            EXPECT_NE(image.At(currentLeft + 2, y), face);
            EXPECT_EQ(image.At(currentLeft + widths[1] + 3, y), face);
            // The separator after the first tab.
            EXPECT_EQ(image.At(currentLeft, strip.bottom - 2), frame);
            // The focus frame's left side in the current tab, in the highlight colour.
            uint32_t highlight = TestSupport::Rgb(GetSysColor(COLOR_HIGHLIGHT));
            // Three pixels scaled to the dpi and rounded: (288 + 48) / 96 = 3 at 96 and (576 + 48)
            // / 96 = 6 at 192. The sample is taken halfway down, on the side of the frame and
            // clear of its corners.
            int d = (density * 3 + 48) / 96;
            EXPECT_EQ(image.At(currentLeft + d, (strip.top + strip.bottom) / 2), highlight);
            ::EndDialog(dialog, kStayedOpen);
        });
        EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
    }
}

namespace {

// The same harness for both kinds of details. The key is what the dialog is opened for: an int for
// a contact, an unsigned for an own account.
template <typename Details, typename Key> class TestDetails : public Scripted<Details> {
public:
    TestDetails(Key key, PageLog* log) : Scripted<Details>(key), log(log) {}

    void BuildPages(SettingsPageList& list) override
    {
        for (int i = 0; i < 2; ++i) {
            FakePage* page = new FakePage("details" + std::to_string(i), 40, log);
            made.push_back(page);
            list.pages.Add(page);
        }
    }
    void OnInitDialog() override
    {
        Details::OnInitDialog();
        // The base depends on a template parameter, so StartScript is found only through this.
        this->StartScript();
    }

    PageLog* log;
    std::vector<FakePage*> made;
};

// Counts exact matches, so the page name and the direction must both agree.
int Count(const std::vector<std::string>& calls, const std::string& call)
{
    return int(std::count(calls.begin(), calls.end(), call));
}

}  // namespace

TEST_F(TabbedDialog, TheContactDetailsReloadOnlyForTheirContactAndUpdateThroughThePages)
{
    TestDetails<CContactDetailsDialog, int> dialog(42, &log);
    dialog.steps.push_back([&] {
        EXPECT_EQ(OpenContactDetailsDialog(), &dialog);
        CZELString caption;
        EXPECT_EQ(dialog.GetSoftKeyCap(UI::CZELWMUI_BigDlg::SoftKeyLeft, caption), 1);
        EXPECT_TRUE(caption == L"Update");
        EXPECT_EQ(dialog.GetSoftKeyCap(UI::CZELWMUI_BigDlg::SoftKeyRight, caption), 1);
        EXPECT_TRUE(caption == L"Close");
        // The pages were already filled when the dialog started, so the test compares with this
        // count instead of zero.
        int loads = Count(log.calls, "details0 load");
        // New details for another contact do not reload the pages.
        RefreshContactDetailsDialog(7);
        EXPECT_EQ(Count(log.calls, "details0 load"), loads);
        RefreshContactDetailsDialog(42);
        EXPECT_EQ(Count(log.calls, "details0 load"), loads + 1);
        EXPECT_EQ(Count(log.calls, "details1 load"), loads + 1);
        // "Update" hands every page's values on, stopping at the first page that refuses; the
        // dialog stays.
        dialog.made[0]->accept = 0;
        SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
        EXPECT_EQ(Count(log.calls, "details0 save"), 1);
        EXPECT_EQ(Count(log.calls, "details1 save"), 0);
        dialog.made[0]->accept = 1;
        SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
        EXPECT_EQ(Count(log.calls, "details1 save"), 1);
    });
    dialog.steps.push_back([&] {
        EXPECT_TRUE(IsWindow(dialog));
        // A second request while one runs opens nothing more.
        ShowContactDetailsDialog(host, 43);
        // The dialog found is still the first one, and the call above came back without running a
        // modal loop of its own.
        EXPECT_EQ(OpenContactDetailsDialog(), &dialog);
        SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
    });
    EXPECT_EQ(RunContactDetailsDialog(&dialog, host), IDCANCEL);
    // The record of the open dialog is cleared when it ends; a pointer left there would lead a
    // later refresh to a destroyed object.
    EXPECT_EQ(OpenContactDetailsDialog(), nullptr);
    // Outside a dialog a refresh finds nothing.
    RefreshContactDetailsDialog(42);
}

// Enter (the dialog's IDOK) does what the left soft key does: "Update" hands the pages' values on
// and the dialog stays, for both kinds of details.
TEST_F(TabbedDialog, EnterOnADetailsDialogUpdatesAndKeepsItOpen)
{
    // Generic because the two dialogs and their run functions have different types. The steps hold
    // references to the lambda's locals, which live until the runner returns.
    const auto run = [&](auto& dialog, auto runner) {
        bool open = false;
        dialog.steps.push_back([&] { SendMessageW(dialog, WM_COMMAND, IDOK, 0); });
        dialog.steps.push_back([&] {
            // Asked one step later, once the message loop has had its chance to act on an end
            // requested by Enter.
            open = IsWindow(dialog) != FALSE;
            SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
        });
        // Both runs write to the same log, so the second one starts from the first one's saves.
        // The last page is counted because it is reached only if the page before it accepted.
        const int saves = Count(log.calls, "details1 save");
        EXPECT_EQ(runner(&dialog, host), IDCANCEL) << "Enter ended the dialog";
        EXPECT_TRUE(open);
        EXPECT_EQ(Count(log.calls, "details1 save"), saves + 1);
    };
    {
        SCOPED_TRACE("contact");
        TestDetails<CContactDetailsDialog, int> dialog(42, &log);
        run(dialog, RunContactDetailsDialog);
    }
    {
        SCOPED_TRACE("own");
        TestDetails<COwnDetailsDialog, unsigned> dialog(0x10000002u, &log);
        run(dialog, RunOwnDetailsDialog);
    }
}

TEST_F(TabbedDialog, TheOwnDetailsReloadOnlyForTheirAccount)
{
    {
    TestDetails<COwnDetailsDialog, unsigned> dialog(0x10000002u, &log);
    dialog.steps.push_back([&] {
        EXPECT_EQ(OpenOwnDetailsDialog(), &dialog);
        int loads = Count(log.calls, "details1 load");
        // A neighbouring account number must not match: the whole key is compared.
        RefreshOwnDetailsDialog(0x10000001u);
        EXPECT_EQ(Count(log.calls, "details1 load"), loads);
        RefreshOwnDetailsDialog(0x10000002u);
        EXPECT_EQ(Count(log.calls, "details1 load"), loads + 1);
        SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
    });
    EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);
    EXPECT_EQ(OpenOwnDetailsDialog(), nullptr);
    }
    EXPECT_EQ(log.alive, 0);
}

TEST_F(TabbedDialog, AModelessDialogStandsOnTheCommonTemplateUntilDestroyed)
{
    {
        TestSettingsDialog dialog(&log, 2);
        HWND window = CreateModelessDialog(&dialog, host);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(HWND(dialog), window);
        // The host is the owner and not the parent, so the dialog is a top-level window of its
        // own.
        EXPECT_EQ(GetWindow(window, GW_OWNER), host);
        wchar_t caption[32] = L"";
        GetWindowTextW(window, caption, 32);
        EXPECT_STREQ(caption, L"ZEL PDA");
        EXPECT_EQ(dialog.GetPageCount(), 2);
        EXPECT_EQ(dialog.GetCurrentPageId(), 0);
        // Nothing runs it: the caller ends it.
        DestroyWindow(window);
        EXPECT_FALSE(IsWindow(window));
    }
    EXPECT_EQ(log.alive, 0);
    // A null dialog is refused by both functions, each in its own way: a null window here, -1 from
    // the modal call.
    EXPECT_EQ(CreateModelessDialog(nullptr, host), nullptr);
    EXPECT_EQ(DoModalDialog(nullptr, host), -1);
}

// One tab whose caption is wider than a handheld's screen (a chat with a long contact name): the
// caption ends in an ellipsis inside its tab, clear of the arrows' place, not cut mid-letter there.
TEST_F(TabbedDialog, ACaptionWiderThanTheStripEndsInAnEllipsis)
{
    class LongCaption : public TestSettingsDialog {
    public:
        using TestSettingsDialog::TestSettingsDialog;
        // Makes one page whatever count says; the test passes 1, so the two agree.
        void BuildPages(SettingsPageList& list) override
        {
            // Wider than the strip on any screen the tests run on: the dialog takes the whole screen.
            std::string name;
            // 41 characters, eight times over: a caption of 328.
            for (int i = 0; i < 8; ++i) name += "Bartholomew_Featherstonehaugh-Montgomery_";
            FakePage* page = new FakePage(name, -1, log);
            made.push_back(page);
            list.pages.Add(page);
        }
    };
    for (int density : {96, 192}) {
        SCOPED_TRACE(density);
        TestSupport::DpiScope scope(density);
        // The host was made under 96 dpi, so it is replaced by one of twice the size. TearDown
        // destroys whichever window the member holds last.
        if (density == 192) {
            DestroyWindow(host);
            host = TestSupport::CreateHostWindow(480, 600, L"Tabbed dialog host");
        }
        LongCaption dialog(&log, 1);
        dialog.steps.push_back([&] {
            ShowWindow(dialog, SW_SHOW);
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            PumpFor(300);
            TestSupport::Image image;
            ASSERT_TRUE(TestSupport::CaptureWindow(dialog, false, &image));
            TestSupport::SaveScreenshot(dialog, false, (L"zel_tab_long_caption_" + std::to_wstring(density) + L".png").c_str());
            const RECT strip = dialog.GetStripRect();
            // Computed with the dialog's own widths and the dpi in force, so it is the area the
            // drawing has to keep to.
            const RECT area = TabStrip::TabArea(dialog.GetTabWidths(), strip, density);
            EXPECT_LT(area.right, strip.right) << "a tab wider than the strip keeps the arrows' place";
            // The tab's last few pixels before the arrows' place: its background alone.
            const int margin = (density + 12) * 4 / 96;
            // Sampled inside the tab near its top right corner, above the letters, as the colour
            // the rest of the margin must have. The margin is (96 + 12) * 4 / 96 = 4 pixels at 96
            // dpi and 8 at 192.
            const uint32_t background = image.At(area.right - 2, strip.top + 2);
            // Counts pixels that differ from the background. The scan leaves out the strip's top
            // line, its bottom row and the last column of the tab area, where lines may be drawn,
            // and stops at the picture's own width.
            int inked = 0;
            for (int y = strip.top + 2; y < strip.bottom - 1; ++y)
                for (int x = area.right - margin; x < area.right - 1 && x < image.width; ++x)
                    if (image.At(x, y) != background) ++inked;
            EXPECT_EQ(inked, 0) << "the caption runs into the arrows' place";
            ::EndDialog(dialog, kStayedOpen);
        });
        EXPECT_EQ(DoModalDialog(&dialog, host), kStayedOpen);
    }
}
