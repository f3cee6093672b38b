// The program's warnings and questions on a handheld's 240-pixel screen: the real message box, with
// no interceptor, stands inside the work area with its text and buttons whole, at 96 and at 192 dpi,
// and still gives the answer the user chose. The screenshots are saved under bin\screenshots.
#include "Zel/shell/UserWarning.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "Handheld/tests/MessageBoxFit.h"
#include "Handheld/tests/SystemDensity.h"
#include "Zel/shell/StartupWarnings.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/notify/AccountWarnings.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the box showed, read from its own modal loop before it was answered.
struct Seen {
    // The button id sent back to the box, set by the caller with `shot` and `work`; the callback
    // fills in the rest.
    int answer = IDOK;
    std::wstring shot;
    RECT work = {};
    bool shown = false;
    std::wstring text;
    std::vector<std::string> misfits;
};
// Neither a timer procedure nor a lambda without captures can carry context, so the callback finds
// the current case here. Null means no box is expected.
Seen* seen = nullptr;

// Runs inside the box's own modal loop, which dispatches the thread's timer messages while the
// call that opened the box is still blocked.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) {
            wchar_t kind[16] = L"";
            GetClassNameW(window, kind, 16);
            HWND text = GetDlgItem(window, 0xFFFF);
            // A box not yet visible is left for the next tick. Once `shown` is set, later ticks
            // neither measure nor answer it again.
            if (!seen || seen->shown || wcscmp(kind, L"#32770") != 0 || !text || !IsWindowVisible(window)) return TRUE;
            seen->shown = true;
            seen->text = MessageBoxFitTest::TextOf(text);
            seen->misfits = MessageBoxFitTest::Misfits(window, seen->work);
            TestSupport::SaveScreenshot(window, true, seen->shot.c_str());
            // Posted last, so the box is still standing while it is measured and captured; the id
            // alone in wParam reads as a click on that button.
            PostMessageW(window, WM_COMMAND, seen->answer, 0);
            return FALSE;
        },
        0);
}

// `dpi` only names the screenshots; the caller must have set the density already.
void CheckTheBoxesFit(int dpi)
{
    MessageBoxFitTest::HandheldWorkArea area;
    ASSERT_TRUE(area.IsSet());
    const CZELString warning = SettingsFileWarning(
        CZELString(L"C:\\Documents and Settings\\alice\\Application Data\\ZEL PDA\\Profiles\\settings.zel"),
        ERROR_FILE_READ_ONLY);
    const CZELString question = ReplacePlaceholder(GuiText(281), CZELString(L"alice@jabber.example.org"));
    const struct {
        const char* name;
        const wchar_t* shot;
        CZELString text;
        int answer;
        std::function<bool(const CZELString&)> show;
        bool expected;
    } cases[] = {
        {"the settings file's warning", L"zel_user_warning", warning, IDOK,
         [](const CZELString& text) {
             // The warning has no answer to check, so this case only proves that the call returns.
             ShowUserWarning(nullptr, text);
             return true;
         },
         true},
        {"the offline account's question, connect", L"zel_user_question", question, IDOK,
         [](const CZELString& text) { return AskUserToConfirm(nullptr, text, GuiText(287), GuiText(244)); }, true},
        {"the offline account's question, cancelled", nullptr, question, IDCANCEL,
         [](const CZELString& text) { return AskUserToConfirm(nullptr, text, GuiText(287), GuiText(244)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen box;
        box.answer = c.answer;
        box.work = area.Area();
        // At 96 dpi the first case saves zel_user_warning_96.png.
        box.shot = c.shot ? std::wstring(c.shot) + L"_" + std::to_wstring(dpi) + L".png" : L"";
        seen = &box;
        // Without a window the timer gets a new id, which KillTimer needs. It must start before
        // `show`, which blocks until the box is answered.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerBox);
        const bool answered = c.show(c.text);
        KillTimer(nullptr, timer);
        // `box` dies with this iteration, and KillTimer does not remove a WM_TIMER already queued,
        // so a late tick must find null.
        seen = nullptr;
        ASSERT_TRUE(box.shown);
        EXPECT_EQ(box.text, std::wstring(c.text.GetBuffer(), size_t(c.text.GetLength())));
        EXPECT_TRUE(box.misfits.empty()) << MessageBoxFitTest::Joined(box.misfits);
        EXPECT_EQ(answered, c.expected);
    }
}

}  // namespace

TEST(UserWarning, TheBoxesFitAHandheldsScreen)
{
    ZEL_REQUIRE_DISPLAY();
    CheckTheBoxesFit(96);
}

TEST(UserWarning, TheBoxesFitAHandheldsScreenAt192Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    // Must precede the check, so that the boxes are created at this density.
    ZEL_AT_SYSTEM_DENSITY(192);
    CheckTheBoxesFit(192);
}
