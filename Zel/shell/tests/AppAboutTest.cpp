// The about box in the running program, opened from the main menu, in English and in Russian at
// 96 and 192 dpi: its caption, its title strip's button and every paragraph of its credits come
// from the program's language.
// The screenshots are saved under bin\screenshots.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Handheld/Device.h"
#include "Handheld/TitleButtonTexts.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/menu/MainMenu.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <string>

using namespace AppTest;
using namespace PrefsTest;

namespace {

std::wstring Text(const CZELString& text)
{
    return text.IsEmpty() ? std::wstring() : std::wstring(text.GetBuffer());
}

}  // namespace

TEST(AppAbout, TheAboutBoxSpeaksTheProgramsLanguage)
{
    ZEL_REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        int dpi;
        const wchar_t* language;
    } cases[] = {{"English at 96 dpi", 96, L"English"}, {"Russian at 96 dpi", 96, L"Russian"},
                 {"Russian at 192 dpi", 192, L"Russian"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetScreenLogPixels(c.dpi);
        AppFolder folder(L"AppAboutTest");
        AppRun run(folder, L"Missing");
        ASSERT_TRUE(run.started);
        SetWindowPos(run.Window(), HWND_TOP, 0, 0, c.dpi * 5 / 2, c.dpi * 7 / 2, SWP_SHOWWINDOW);
        run.App().Settings().language = c.language;
        run.App().Resources()->OnOptionChanged(OPT_LANGUAGE);
        run.App().ApplyOption(OPT_LANGUAGE);

        std::wstring caption, credits;
        DialogScript script;
        script.In(1056, [&](HWND about) {
            wchar_t text[4096] = L"";
            GetWindowTextW(about, text, 64);
            caption = text;
            GetDlgItemTextW(about, 1056, text, 4096);
            credits = text;
            RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            std::wstring name = std::wstring(L"zel_about_") + c.language + L"_" + std::to_wstring(c.dpi) + L".png";
            TestSupport::SaveScreenshot(about, true, name.c_str());
            LeftSoftKey(about);
        });
        script.Start();
        RunMainMenuCommand(run.App(), MainMenuAbout, 0);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(caption, Text(GuiText(26)));
        // The title strip's button speaks the language too.
        wchar_t done[64] = L"", cancel[64] = L"";
        HandheldGetTitleButtonText(IDOK, done, 64);
        HandheldGetTitleButtonText(IDCANCEL, cancel, 64);
        EXPECT_EQ(std::wstring(done), Text(GuiText(243)));
        EXPECT_EQ(std::wstring(cancel), Text(GuiText(244)));
        for (int number : {288, 229, 289, 290, 291})
            EXPECT_NE(credits.find(Text(GuiText(number))), std::wstring::npos) << number;
        if (std::wstring(c.language) == L"Russian") {
            // Nothing of the English credits is left.
            EXPECT_EQ(credits.find(L"This program"), std::wstring::npos);
            EXPECT_EQ(credits.find(L"Thanks"), std::wstring::npos);
        }
        run.Close();
    }
    SetScreenLogPixels(0);
}
