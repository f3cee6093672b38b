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

    // Opens the preferences at their General page, run modally while script drives them.
    void OpenPreferences(PreferencesRun& run, DialogScript& script, int timeoutMs)
    {
        SetPreferencesRunner(&RunModally, &run);
        script.Start(timeoutMs);
        app->App().OpenPreferences(PreferencesGeneralPage);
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

// Down from the tab strip walks a page's controls in the order Tab takes, fields and check boxes
// alike, past an empty list, and back to the strip; Up walks it backwards. A number field with
// arrows keeps them (as a drop-down list does).
TEST_F(AppDialogKeys, TheArrowsWalkAPagesControlsInTabOrder)
{
    struct Case {
        const char* name;
        int page;
        WORD key;
    } cases[] = {
        {"General, Down", PreferencesGeneralPage, VK_DOWN},
        {"Anti-spam, Down", PreferencesAntispamPage, VK_DOWN},
        {"Anti-spam, Up", PreferencesAntispamPage, VK_UP},
        {"Accounts (none yet), Down", PreferencesAccountsPage, VK_DOWN},
    };
    PreferencesRun run;
    DialogScript script;
    std::vector<HWND> expected, walked;
    std::vector<std::string> faults;
    for (const Case& c : cases) {
        script.Then([&, c] {
            if (!Shown(run)) return false;
            HWND dialog = *run.dialog;
            run.dialog->SelectPage(c.page);
            HWND strip = run.dialog->GetKeyButton();
            SetFocus(strip);
            expected.clear();
            walked.clear();
            for (HWND at = GetNextDlgTabItem(dialog, strip, c.key == VK_UP);
                 at && at != strip && expected.size() < 30; at = GetNextDlgTabItem(dialog, at, c.key == VK_UP))
                expected.push_back(at);
            expected.push_back(strip);
            TestSupport::PressKeys({c.key});
            return true;
        });
        script.Then([&, c] {
            walked.push_back(GetFocus());
            if (walked.size() < expected.size()) {
                TestSupport::PressKeys({c.key});
                return false;
            }
            if (walked != expected) {
                std::string line = std::string(c.name) + ":";
                for (HWND at : walked) line += " " + std::to_string(GetDlgCtrlID(at));
                line += " instead of";
                for (HWND at : expected) line += " " + std::to_string(GetDlgCtrlID(at));
                faults.push_back(line);
            }
            return true;
        });
    }
    // The History page's count of messages: Up counts on.
    HWND count = nullptr;
    int before = 0;
    script.Then([&] {
        run.dialog->SelectPage(PreferencesHistoryPage);
        HWND page = *run.dialog->FindPage(PreferencesHistoryPage)->window;
        count = GetDlgItem(page, 1056);
        SendMessageW(*run.dialog, WM_NEXTDLGCTL, WPARAM(count), TRUE);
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
    OpenPreferences(run, script, 60000);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}
