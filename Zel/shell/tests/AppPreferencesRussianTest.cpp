// The preferences in Russian on a 192-dpi device, opened in the whole program: every page's labels,
// check boxes and buttons hold their whole text (a cut one can change its meaning), and no two
// controls of a page overlap. The screenshots are kept.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Handheld/Device.h"
#include "Handheld/tests/SystemDensity.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

using namespace AppTest;
using namespace PrefsTest;

namespace {

// Publishes the dialog through context for as long as its modal loop runs. The script's steps read
// that pointer, so null tells them that no dialog is open, before it appears and after it has
// closed.
int RunModally(void* context, PreferencesDialog& dialog, HWND owner)
{
    *static_cast<PreferencesDialog**>(context) = &dialog;
    const int result = DoModalDialog(&dialog, owner);
    *static_cast<PreferencesDialog**>(context) = nullptr;
    return result;
}

// The room a control's text needs beside what it draws itself (a check box's box).
int TextRoom(HWND control)
{
    wchar_t name[16] = L"";
    GetClassNameW(control, name, 16);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT client = {};
    GetClientRect(control, &client);
    int room = client.right;
    const LONG type = style & BS_TYPEMASK;
    // The button types are numbers in the low four style bits, not flags, so they are compared
    // whole. The class is checked first because other classes reuse these bits: a right-aligned
    // static has the value 2, the same as BS_CHECKBOX.
    if (_wcsicmp(name, L"Button") == 0 && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                                           type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE))
        room -= GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE) * 2;
    return room;
}

// The texts on page that do not fit their control, and the controls that overlap.
std::vector<std::string> Faults(HWND page)
{
    std::vector<std::string> faults;
    std::vector<HWND> shown;
    // Direct children only, in z-order; the overlap check below depends on that order.
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = L"";
        GetClassNameW(child, name, 32);
        // An up-down control stands on its edit's edge by design.
        if (IsWindowVisible(child) && _wcsicmp(name, UPDOWN_CLASSW) != 0) shown.push_back(child);
    }
    for (HWND control : shown) {
        wchar_t name[16] = L"";
        GetClassNameW(control, name, 16);
        if (_wcsicmp(name, L"Static") != 0 && _wcsicmp(name, L"Button") != 0) continue;
        if ((GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && _wcsicmp(name, L"Button") == 0)
            continue;
        wchar_t text[256] = L"";
        GetWindowTextW(control, text, 256);
        if (!*text) continue;
        HDC dc = GetDC(control);
        // A fresh DC holds the system font, so the control's own font must be selected or the text
        // would be measured in the wrong one.
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(control, WM_GETFONT, 0, 0)));
        RECT client = {};
        GetClientRect(control, &client);
        RECT need = {0, 0, TextRoom(control), 0};
        // Only a static at least two text lines tall may wrap. With a 32-pixel font, one 64 pixels
        // tall is measured with word breaks, while one 60 pixels tall must hold its text on a
        // single line.
        const bool wraps = _wcsicmp(name, L"Static") == 0 &&
                           !(GetWindowLongW(control, GWL_STYLE) & SS_LEFTNOWORDWRAP) &&
                           client.bottom >= 2 * [&] {
                               TEXTMETRICW metrics = {};
                               GetTextMetricsW(dc, &metrics);
                               return int(metrics.tmHeight);
                           }();
        // DT_CALCRECT draws nothing and resizes need. With word breaks the height grows, and the
        // width only for a word wider than the room; on a single line the width becomes that of
        // the whole text.
        DrawTextW(dc, text, -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE) | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        if (need.right > TextRoom(control) || need.bottom > client.bottom) {
            char line[64];
            snprintf(line, sizeof line, "control %d cut (%ldx%ld in %dx%ld)", GetDlgCtrlID(control), need.right,
                     need.bottom, TextRoom(control), client.bottom);
            faults.push_back(line);
        }
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t k = i + 1; k < shown.size(); ++k) {
            // Both rectangles are taken relative to the page so that they can be compared.
            // Touching edges are no overlap: a control ending at x = 50 and another starting there
            // pass.
            RECT a = TestSupport::RectIn(shown[i], page), b = TestSupport::RectIn(shown[k], page), both = {};
            // A group box surrounds other controls, so it is exempt as the earlier one of a pair
            // in z-order.
            const bool frame = (GetWindowLongW(shown[i], GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
            if (!frame && IntersectRect(&both, &a, &b))
                faults.push_back(std::to_string(GetDlgCtrlID(shown[i])) + " over " +
                                 std::to_string(GetDlgCtrlID(shown[k])));
        }
    return faults;
}

// Queues two steps per page and a closing one, then opens the preferences; the steps work the
// dialog while that call is still running.
void CheckThePagesInRussian(int dpi)
{
    // Set before the program starts, so that its windows are created at this density.
    SetScreenLogPixels(dpi);
    AppFolder folder(L"AppPreferencesRussianTest");
    AppRun run(folder, L"Missing", WithProtocolsFolder());
    ASSERT_TRUE(run.started);
    // 2.5 by 3.5 inches, which is 480 by 672 pixels at 192 dpi.
    SetWindowPos(run.Window(), HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    // The new value must be stored first, since the two calls below pass only the option's id.
    run.App().Settings().language = L"Russian";
    run.App().Resources()->OnOptionChanged(OPT_LANGUAGE);
    run.App().ApplyOption(OPT_LANGUAGE);

    PreferencesDialog* shown = nullptr;
    DialogScript script;
    for (int page = 0; page < PreferencesPageCount; ++page) {
        // The steps run after this loop has ended, so page is captured by value. Returning false
        // while the dialog is not yet visible keeps the step waiting.
        script.Then([&shown, page] {
            if (!shown || !IsWindowVisible(HWND(*shown))) return false;
            shown->SelectPage(page);
            RedrawWindow(*shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return true;
        });
        script.Then([&shown, page, dpi] {
            SCOPED_TRACE("page " + std::to_string(page));
            HWND dialog = *shown;
            const std::wstring shot =
                L"zel_prefs_Russian_" + std::to_wstring(page) + L"_" + std::to_wstring(dpi) + L".png";
            TestSupport::SaveScreenshot(dialog, true, shot.c_str());
            HWND current = nullptr;
            for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                wchar_t name[16] = L"";
                GetClassNameW(child, name, 16);
                // Each page is a child dialog, whose system window class is #32770; the visible
                // one is the selected page.
                if (IsWindowVisible(child) && wcscmp(name, L"#32770") == 0) current = child;
            }
            // An ASSERT cannot be used in a lambda that returns a value, hence the null check
            // below. The step returns true even after a failure, so the remaining pages are still
            // checked.
            EXPECT_NE(nullptr, current) << "no page shown";
            if (current) {
                std::vector<std::string> faults = Faults(current);
                EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
            }
            return true;
        });
    }
    // The last step closes the dialog; until then OpenPreferences does not return.
    script.Then([&shown] {
        RightSoftKey(*shown);
        return true;
    });
    PumpFor(300);  // the start's own request for the preferences (no accounts) goes by unshown
    SetPreferencesRunner(&RunModally, &shown);
    // Started before the dialog opens, because the next call blocks until it is closed.
    script.Start(100000);
    run.App().OpenPreferences(PreferencesGeneralPage);
    // The runner holds the address of the local variable shown, so it is replaced before this
    // function returns.
    SetPreferencesRunner(&SkipPreferences, nullptr);
    // Catches a dialog that never opened or closed early, which would leave pages unchecked
    // without any other failure.
    EXPECT_TRUE(script.Finished());
    run.Close();
    SetScreenLogPixels(0);
}

}  // namespace

// As a 192-dpi device starts: the system's fonts and metrics at that density too.
TEST(AppPreferencesRussian, EveryPagesTextsFitAt192Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(192);
    CheckThePagesInRussian(192);
}
