// The preferences in the whole program worked by the handheld's keys alone, pressed through the
// system's input as the device's keys come: the tab strip, where the focus starts, lets Escape
// and Enter leave the dialog as they do from a page, and Shift+Tab goes back into the page; Enter
// on a page's button presses it. The other full-screen dialogs open with a control holding the
// focus, so that the first key reaches it.
#include "Zel/shell/tests/AppTestSupport.h"
#include "Zel/shell/tests/KeyPresses.h"

#include "Zel/prefs/AlertsEditor.h"
#include "Zel/prefs/ColorEditors.h"
#include "Zel/prefs/FontChoiceDialog.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/menu/MainMenu.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace AppTest;
using namespace PrefsTest;

namespace {

const int kStayedOpen = 77;

struct PreferencesRun {
    PreferencesDialog* dialog = nullptr;
    int result = 0;
};

int RunModally(void* context, PreferencesDialog& dialog, HWND owner)
{
    PreferencesRun& run = *static_cast<PreferencesRun*>(context);
    run.dialog = &dialog;
    run.result = DoModalDialog(&dialog, owner);
    run.dialog = nullptr;
    return run.result;
}

bool Shown(const PreferencesRun& run)
{
    return run.dialog && IsWindowVisible(HWND(*run.dialog));
}

// The sub-dialogs a page's buttons open, counted and left at once.
int g_opened = 0;
bool CountFont(HWND, LOGFONTW&)
{
    ++g_opened;
    return false;
}
bool CountAlerts(HWND, AlertEntryArray&)
{
    ++g_opened;
    return false;
}
bool CountColors(HWND, COLORREF*, const CZELString&)
{
    ++g_opened;
    return false;
}
void CountMessageWindow(HWND, GlobalSettings&)
{
    ++g_opened;
}

// The control holding the focus as the order Tab takes names it: a drop-down list for its field.
HWND FocusedControl()
{
    HWND focus = GetFocus();
    wchar_t kind[16] = L"";
    GetClassNameW(GetParent(focus), kind, 16);
    return _wcsicmp(kind, L"ComboBox") == 0 ? GetParent(focus) : focus;
}

bool IsDropDown(HWND control)
{
    wchar_t kind[16] = L"";
    GetClassNameW(control, kind, 16);
    return _wcsicmp(kind, L"ComboBox") == 0;
}

// The pages of a tabbed dialog: its child dialogs.
int PageWindowCount(HWND dialog)
{
    int pages = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[16] = L"";
        GetClassNameW(child, kind, 16);
        pages += wcscmp(kind, L"#32770") == 0;
    }
    return pages;
}

// Walks a tabbed dialog's pages from its tab strip by the direction keys alone, one press a tick:
// on each page Down until the focus is back on the strip, then Up the same way, then Right on to
// the next page. Each move must go to the control Tab (Shift+Tab) takes next from the one left, as
// the page stands then (a choice may enable or disable the controls after it), however many
// presses a control that chooses with the key takes to reach its end. The first time a page's walk
// down leaves a drop-down list, the dialog's screenshot is kept.
class PagesWalk {
public:
    PagesWalk(const std::string& name, std::vector<std::string>& faults) : name(name), faults(faults) {}

    // With the focus on the strip, at the first page to walk.
    void Begin(HWND walked, int pageCount)
    {
        dialog = walked;
        strip = GetFocus();
        pages = pageCount;
        page = 0;
        StartWalk(VK_DOWN);
    }
    // After each tick: false while the walk goes on.
    bool Step()
    {
        if (key == 0) return true;
        if (key == VK_RIGHT) {
            StartWalk(VK_DOWN);
            return false;
        }
        HWND at = FocusedControl();
        if (at != walked.back()) {
            HWND left = walked.back();
            HWND next = GetNextDlgTabItem(dialog, left, key == VK_UP);
            if (at != next) fault = "from " + Id(left) + " to " + Id(at) + " instead of " + Id(next);
            if (IsDropDown(left) && key == VK_DOWN && !shot) {
                shot = true;
                RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
                TestSupport::SaveScreenshot(dialog, false, ScreenshotName().c_str());
            }
            walked.push_back(at);
        }
        if (at != strip && fault.empty() && ++presses < kMostPresses) {
            TestSupport::PressKeys({key});
            return false;
        }
        if (at != strip && fault.empty()) fault = "kept on " + Id(at);
        if (!fault.empty()) faults.push_back(Describe());
        if (at != strip) SetFocus(strip);  // the next walk starts where it should
        if (key == VK_DOWN) {
            StartWalk(VK_UP);
            return false;
        }
        if (++page < pages) {
            TestSupport::PressKeys({VK_RIGHT});
            key = VK_RIGHT;  // the walk down starts on the next tick
            return false;
        }
        key = 0;
        return true;
    }
    int Pages() const { return page; }
    const std::string& Name() const { return name; }

private:
    enum { kMostPresses = 400 };

    void StartWalk(WORD direction)
    {
        key = direction;
        shot = false;
        fault.clear();
        walked.assign(1, strip);
        presses = 0;
        TestSupport::PressKeys({key});
    }
    static std::string Id(HWND control) { return std::to_string(GetDlgCtrlID(control)); }
    std::wstring ScreenshotName() const
    {
        std::wstring file = L"arrows_";
        for (char c : name) file += c == ' ' ? L'_' : wchar_t(c);
        return file + L"_page" + std::to_wstring(page + 1) + L".png";
    }
    std::string Describe() const
    {
        std::string line = name + ", page " + std::to_string(page + 1) + (key == VK_UP ? ", Up" : ", Down");
        line += " went " + fault + ":";
        for (HWND at : walked) line += " " + Id(at);
        return line;
    }

    std::string name;
    std::vector<std::string>& faults;
    HWND dialog = nullptr, strip = nullptr;
    int pages = 0, page = 0, presses = 0;
    WORD key = 0;
    bool shot = false;
    std::string fault;
    std::vector<HWND> walked;
};

}  // namespace

// The program started with its plug-ins and no account, its window at the handheld's size. The
// start's own request for the preferences (no accounts) goes by unshown.
class AppDialogKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        app.reset(new AppRun(folder, L"Missing", WithProtocolsFolder()));
        ASSERT_TRUE(app->started);
        SetWindowPos(app->Window(), HWND_TOP, 0, 0, 240, 320, SWP_SHOWWINDOW);
        PumpFor(300);
    }

    // Opens the preferences at a page, run modally while script drives them.
    void OpenPreferences(PreferencesRun& run, DialogScript& script, int timeoutMs, int page = PreferencesGeneralPage)
    {
        SetPreferencesRunner(&RunModally, &run);
        script.Start(timeoutMs);
        app->App().OpenPreferences(page);
        SetPreferencesRunner(&SkipPreferences, nullptr);
    }

    AppFolder folder{L"AppDialogKeysTest"};
    std::unique_ptr<AppRun> app;
};

TEST_F(AppDialogKeys, EscapeAndEnterOnTheTabStripLeaveThePreferences)
{
    struct Case {
        const char* name;
        std::vector<WORD> keys;
        int result;
    } cases[] = {
        {"Escape", {VK_ESCAPE}, IDCANCEL},
        {"Enter", {VK_RETURN}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferencesRun run;
        DialogScript script;
        ULONGLONG pressed = 0;
        script.Then([&] {
            if (!Shown(run)) return false;
            EXPECT_EQ(GetFocus(), run.dialog->GetKeyButton()) << "the focus starts on the strip";
            TestSupport::PressKeys(c.keys);
            pressed = GetTickCount64();
            return true;
        });
        script.Then([&] {
            if (GetTickCount64() - pressed < 3000) return false;
            ::EndDialog(*run.dialog, kStayedOpen);
            return true;
        });
        OpenPreferences(run, script, 30000);
        EXPECT_EQ(run.result, c.result);
    }
}

TEST_F(AppDialogKeys, ShiftTabOnTheTabStripGoesBackIntoThePage)
{
    PreferencesRun run;
    DialogScript script;
    HWND last = nullptr, first = nullptr;
    script.Then([&] {
        if (!Shown(run)) return false;
        HWND page = *run.dialog->FindPage(PreferencesGeneralPage)->window;
        first = GetNextDlgTabItem(page, nullptr, FALSE);
        last = GetNextDlgTabItem(page, first, TRUE);  // before the first: the last
        EXPECT_EQ(GetFocus(), run.dialog->GetKeyButton());
        TestSupport::PressKeys({VK_SHIFT, VK_TAB});
        return true;
    });
    script.Then([&] {
        if (GetFocus() == run.dialog->GetKeyButton()) return false;
        EXPECT_EQ(GetFocus(), last) << "Shift+Tab goes to the page's last control";
        EXPECT_NE(GetFocus(), first);
        RightSoftKey(*run.dialog);
        return true;
    });
    OpenPreferences(run, script, 30000);
    EXPECT_TRUE(script.Finished());
    EXPECT_NE(last, first);
}

TEST_F(AppDialogKeys, EnterOnAPagesButtonPressesIt)
{
    PreferencesSubDialogs standIns = {&CountFont, &CountAlerts, &CountColors, nullptr, &CountMessageWindow};
    SetPreferencesSubDialogs(&standIns);
    g_opened = 0;

    struct Case {
        const char* name;
        int page;
        int button;
    } cases[] = {
        {"General: the message window's settings", PreferencesGeneralPage, 1019},
        {"Contact list: the font", PreferencesContactListPage, 1187},
        {"Alerts: the alerts", PreferencesAlertsPage, 1019},
        {"Interface: the colours", PreferencesInterfacePage, 1019},
        {"Accounts: the networks' menu", PreferencesAccountsPage, 1001},
    };
    PreferencesRun run;
    DialogScript script;
    int pressed = 0;  // what each press opened: a sub-dialog or a menu
    ULONGLONG pressedAt = 0;
    std::vector<std::string> unanswered;
    for (const Case& c : cases) {
        script.Then([&, c] {
            if (!Shown(run)) return false;
            run.dialog->SelectPage(c.page);
            HWND button = GetDlgItem(*run.dialog->FindPage(c.page)->window, c.button);
            EXPECT_NE(button, nullptr) << c.name;
            SendMessageW(*run.dialog, WM_NEXTDLGCTL, WPARAM(button), TRUE);  // as Tab reaches it
            EXPECT_EQ(GetFocus(), button) << c.name;
            pressed = g_opened + int(script.menus.size());
            pressedAt = GetTickCount64();
            TestSupport::PressKeys({VK_RETURN});
            return true;
        });
        script.Then([&, c] {
            if (g_opened + int(script.menus.size()) > pressed) return true;
            if (GetTickCount64() - pressedAt < 3000) return false;
            unanswered.push_back(c.name);
            return true;
        });
    }
    script.Choose(L"");  // the networks' menu, closed unchosen
    script.Then([&] {
        RightSoftKey(*run.dialog);
        return true;
    });
    OpenPreferences(run, script, 60000);
    SetPreferencesSubDialogs(nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(unanswered.empty()) << "Enter did nothing on " << testing::PrintToString(unanswered);
    EXPECT_EQ(run.result, IDCANCEL);
}

TEST_F(AppDialogKeys, TheOtherDialogsOpenWithAControlFocused)
{
    HWND window = app->Window();

    // Whether the focus is on the control (any of the dialog's controls for 0, the palette's grid
    // for -1) in the dialog that holds the control find.
    struct Case {
        const char* name;
        std::function<void()> open;
        int find;
        int focused;
    };
    LOGFONTW font = {};
    font.lfHeight = -12;
    wcscpy(font.lfFaceName, L"Tahoma");
    AlertEntryArray alerts;
    AlertPack::SetDefaults(alerts);
    COLORREF colour = RGB(0, 128, 0);
    const Case cases[] = {
        {"about", [&] { RunMainMenuCommand(app->App(), MainMenuAbout, 0); }, 1056, 1056},
        {"font", [&] { RunFontChoiceDialog(window, font); }, 1084, 1032},
        {"alerts", [&] { RunAlertsEditor(window, alerts); }, 1177, 1177},
        {"colour", [&] { RunColorPicker(window, colour); }, 1039, 0},
    };
    auto check = [](const char* name, HWND dialog, int focused) {
        SCOPED_TRACE(name);
        HWND focus = GetFocus();
        ASSERT_TRUE(focus && IsChild(dialog, focus)) << "the dialog itself holds the focus";
        EXPECT_TRUE(IsWindowVisible(focus) && IsWindowEnabled(focus));
        wchar_t kind[32] = L"";
        GetClassNameW(focus, kind, 32);
        EXPECT_STRNE(kind, L"Static");
        if (focused > 0) { EXPECT_EQ(GetDlgCtrlID(focus), focused); }
        if (focused < 0) { EXPECT_STREQ(kind, L"ZELWNDCLASS"); }
    };
    for (const Case& c : cases) {
        DialogScript script;
        script.In(c.find, [&](HWND dialog) {
            check(c.name, dialog, c.focused);
            TestSupport::PressKeys({VK_ESCAPE});
        });
        script.Start();
        c.open();
        EXPECT_TRUE(script.Finished()) << c.name;
    }
    // The palette, from the colour's button.
    DialogScript script;
    script.In(1039, [&](HWND picker) { PostMessageW(GetDlgItem(picker, 1039), BM_CLICK, 0, 0); });
    script.In(1043, [&](HWND palette) {
        check("palette", palette, -1);
        TestSupport::PressKeys({VK_ESCAPE});
    });
    script.In(1039, [&](HWND) { TestSupport::PressKeys({VK_ESCAPE}); });
    script.Start();
    RunColorPicker(window, colour);
    EXPECT_TRUE(script.Finished());
}

// Down from the tab strip walks every page's controls in the order Tab takes, fields and check
// boxes alike, past an empty list, through each drop-down list, slider and number (which choose
// with the key until their end), and back to the strip; Up walks it backwards; Right goes on to the
// next page. A number field with arrows counts with them before its end.
TEST_F(AppDialogKeys, TheArrowsWalkEveryPagesControlsInTabOrder)
{
    PreferencesRun run;
    DialogScript script;
    std::vector<std::string> faults;
    PagesWalk walk("preferences", faults);
    script.Then([&] {
        if (!Shown(run) || GetFocus() != run.dialog->GetKeyButton()) return false;
        walk.Begin(*run.dialog, run.dialog->GetPageCount());
        return true;
    });
    script.Then([&] { return walk.Step(); });
    // The History page's count of messages: Up counts on.
    HWND count = nullptr;
    int before = 0;
    script.Then([&] {
        run.dialog->SelectPage(PreferencesHistoryPage);
        HWND page = *run.dialog->FindPage(PreferencesHistoryPage)->window;
        count = GetDlgItem(page, 1056);
        SendMessageW(*run.dialog, WM_NEXTDLGCTL, WPARAM(count), TRUE);
        SetDlgItemInt(page, 1056, 5, FALSE);
        before = int(GetDlgItemInt(page, 1056, nullptr, FALSE));
        TestSupport::PressKeys({VK_UP});
        return true;
    });
    script.Then([&] {
        EXPECT_EQ(GetFocus(), count);
        EXPECT_EQ(int(GetDlgItemInt(GetParent(count), 1056, nullptr, FALSE)), before + 1);
        RightSoftKey(*run.dialog);
        return true;
    });
    OpenPreferences(run, script, 120000);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(walk.Pages(), int(PreferencesPageCount));
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

// The first start by the direction keys and Enter alone, for each network: from the tab strip
// down the empty accounts list to Add, the network chosen in its menu, and every page of the new
// account's settings walked down and up from their strip, through the drop-down lists (the mail
// domain among them), before Escape leaves them.
TEST_F(AppDialogKeys, TheFirstStartIsWalkedByTheArrowsAlone)
{
    const int protocols = ProtocolsManagerService->GetProtocolCount();
    ASSERT_GE(protocols, 3) << "Wex, Jabber and Dax in the program's Protos\\";
    PreferencesRun run;
    DialogScript script;
    SetPopupMenuRunner(nullptr, nullptr);  // the real menu window, worked by keys
    std::vector<std::string> faults;
    std::vector<std::unique_ptr<PagesWalk>> walks;
    HWND add = nullptr, settings = nullptr;
    int presses = 0;
    script.Then([&] {
        if (!Shown(run) || GetFocus() != run.dialog->GetKeyButton()) return false;
        add = GetDlgItem(*run.dialog->FindPage(PreferencesAccountsPage)->window, 1001);
        return true;
    });
    for (int protocol = 0; protocol < protocols; ++protocol) {
        const CZELString shown = ProtocolsManagerService->GetProtocol(protocol).displayName;
        std::string name = "account " + std::to_string(protocol + 1) + " ";
        for (const wchar_t* c = shown.GetBuffer(); c && *c; ++c) name += *c < 128 && iswalnum(*c) ? char(*c) : '_';
        walks.emplace_back(new PagesWalk(name, faults));
        PagesWalk* walk = walks.back().get();
        script.Then([&] {
            presses = 0;
            return true;
        });
        script.Then([&, name] {
            if (GetFocus() == add) {
                TestSupport::PressKeys({VK_RETURN});
                return true;
            }
            if (++presses > 10) {
                faults.push_back(name + ": Down never reached Add");
                return true;
            }
            TestSupport::PressKeys({VK_DOWN});
            return false;
        });
        script.Then([&, protocol] {
            HWND menu = FindWindowExW(nullptr, nullptr, L"ZELMENUWNDCLASS", nullptr);
            if (!menu || !IsWindowVisible(menu)) return false;
            for (int row = 0; row < protocol; ++row) {
                PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(menu, WM_KEYUP, VK_DOWN, 0);
            }
            PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
            PostMessageW(menu, WM_KEYUP, VK_RETURN, 0);
            return true;
        });
        script.Then([&, walk] {
            settings = ActiveDialogWith(-1);
            if (!settings || settings == HWND(*run.dialog) || !GetFocus() || !IsChild(settings, GetFocus()))
                return false;
            walk->Begin(settings, PageWindowCount(settings));
            return true;
        });
        script.Then([walk] { return walk->Step(); });
        script.Then([&] {
            TestSupport::PressKeys({VK_ESCAPE});
            return true;
        });
        script.Then([&] { return !IsWindow(settings); });
    }
    script.Then([&] {
        RightSoftKey(*run.dialog);
        return true;
    });
    OpenPreferences(run, script, 240000, PreferencesAccountsPage);
    EXPECT_TRUE(script.Finished());
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk->Name());
        EXPECT_GE(walk->Pages(), 2);
    }
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}
