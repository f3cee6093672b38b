// The about box in the running program, opened from the main menu, in English and in Russian at
// 96 and 192 dpi: its caption, its title strip's button and every paragraph of its credits come
// from the program's language, and no two of its controls overlap.
// The screenshots are saved under bin\screenshots.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Handheld/Device.h"
#include "Handheld/tests/SystemDensity.h"
#include "Handheld/TitleButtonTexts.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/menu/MainMenu.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <string>
#include <vector>

using namespace AppTest;
using namespace PrefsTest;

namespace {

std::wstring Text(const CZELString& text)
{
    return text.IsEmpty() ? std::wstring() : std::wstring(text.GetBuffer());
}

// The about box opened from the main menu of a program at the density in the language: its texts
// are the language's, and its pictures and texts stand apart within the screen.
void CheckTheAboutBox(int dpi, const wchar_t* language)
{
    SetScreenLogPixels(dpi);
    AppFolder folder(L"AppAboutTest");
    AppRun run(folder, L"Missing");
    ASSERT_TRUE(run.started);
    SetWindowPos(run.Window(), HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    run.App().Settings().language = language;
    run.App().Resources()->OnOptionChanged(OPT_LANGUAGE);
    run.App().ApplyOption(OPT_LANGUAGE);

    std::wstring caption, credits;
    std::vector<std::string> overlaps;
    DialogScript script;
    script.In(1056, [&](HWND about) {
        wchar_t text[4096] = L"";
        GetWindowTextW(about, text, 64);
        caption = text;
        GetDlgItemTextW(about, 1056, text, 4096);
        credits = text;
        std::vector<HWND> shown;
        for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (IsWindowVisible(child)) shown.push_back(child);
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t k = i + 1; k < shown.size(); ++k) {
                RECT a = TestSupport::RectIn(shown[i], about), b = TestSupport::RectIn(shown[k], about), both = {};
                if (IntersectRect(&both, &a, &b))
                    overlaps.push_back(std::to_string(GetDlgCtrlID(shown[i])) + " over " +
                                       std::to_string(GetDlgCtrlID(shown[k])));
            }
        RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        std::wstring name = std::wstring(L"zel_about_") + language + L"_" + std::to_wstring(dpi) + L".png";
        TestSupport::SaveScreenshot(about, true, name.c_str());
        LeftSoftKey(about);
    });
    script.Start();
    RunMainMenuCommand(run.App(), MainMenuAbout, 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(caption, Text(GuiText(26)));
    EXPECT_TRUE(overlaps.empty()) << testing::PrintToString(overlaps);
    // The title strip's button speaks the language too.
    wchar_t done[64] = L"", cancel[64] = L"";
    HandheldGetTitleButtonText(IDOK, done, 64);
    HandheldGetTitleButtonText(IDCANCEL, cancel, 64);
    EXPECT_EQ(std::wstring(done), Text(GuiText(243)));
    EXPECT_EQ(std::wstring(cancel), Text(GuiText(244)));
    for (int number : {288, 229, 289, 290, 291})
        EXPECT_NE(credits.find(Text(GuiText(number))), std::wstring::npos) << number;
    if (std::wstring(language) == L"Russian") {
        // Nothing of the English credits is left.
        EXPECT_EQ(credits.find(L"This program"), std::wstring::npos);
        EXPECT_EQ(credits.find(L"Thanks"), std::wstring::npos);
    }
    run.Close();
    SetScreenLogPixels(0);
}

}  // namespace

TEST(AppAbout, TheAboutBoxSpeaksEnglish)
{
    ZEL_REQUIRE_DISPLAY();
    CheckTheAboutBox(96, L"English");
}

TEST(AppAbout, TheAboutBoxSpeaksRussian)
{
    ZEL_REQUIRE_DISPLAY();
    CheckTheAboutBox(96, L"Russian");
}

// As a 192-dpi device starts: the system's fonts and metrics at that density too.
TEST(AppAbout, TheAboutBoxSpeaksRussianAt192Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(192);
    CheckTheAboutBox(192, L"Russian");
}
