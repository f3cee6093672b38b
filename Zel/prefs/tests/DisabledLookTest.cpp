// Enabled and disabled fields look different in the running program, on the real Wex plug-in's
// login page at 96 and 192 dpi: once a password is stored, "Show password" is disabled and its
// label is written in the system's grey, while the fields the user types into stand out from the
// page in the field colour. The screenshots are saved under bin\screenshots.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Handheld/Device.h"
#include "Wex/dialogs/WexResources.h"
#include "Zel/prefs/AccountSettingsDialog.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace AppTest;
using TestSupport::Scripted;

namespace {

class ScriptedSettings : public Scripted<CAccountSettingsDialog> {
public:
    using Scripted<CAccountSettingsDialog>::Scripted;
    void OnInitDialog() override
    {
        Scripted<CAccountSettingsDialog>::OnInitDialog();
        StartScript();
    }
};

// The page of the dialog that holds the control, null when none does.
HWND PageWith(CAccountSettingsDialog& dialog, int id)
{
    for (int page = 0; page < dialog.GetPageCount(); ++page) {
        TabPage* tab = dialog.FindPage(page);
        if (tab && tab->window && GetDlgItem(*tab->window, id)) {
            dialog.SelectPage(page);
            return *tab->window;
        }
    }
    return nullptr;
}

int CountColour(const TestSupport::Image& image, RECT area, uint32_t colour)
{
    int count = 0;
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, image.height); ++y)
        for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, image.width); ++x)
            count += image.At(x, y) == colour;
    return count;
}

// A step that waits a while, so what was drawn reaches the screen before it is read.
PrefsTest::DialogScript::Step Pause(DWORD milliseconds)
{
    auto until = std::make_shared<ULONGLONG>(0);
    return [until, milliseconds] {
        if (*until == 0) *until = GetTickCount64() + milliseconds;
        return GetTickCount64() >= *until;
    };
}

struct Look {
    bool seen = false;
    bool showEnabled = true;
    int showLabelGrey = 0, showLabelText = 0;
    int saveLabelGrey = 0, saveLabelText = 0;
    int passwordField = 0, passwordArea = 0;
};

}  // namespace

TEST(DisabledLook, ADisabledCheckBoxsLabelIsGreyAndFieldsStandOutFromThePage)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder{L"DisabledLookTest"};
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        SetScreenLogPixels(dpi);
        Look look;
        {
            AppRun run(folder, L"Missing", WithProtocolsFolder());
            ASSERT_TRUE(run.started);
            SetWindowPos(run.Window(), HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
            const unsigned account = ProtocolsManagerService->CreateAccount(GUID_WEX_PROTOCOL);
            ASSERT_NE(account, 0u);

            // A login and a saved password.
            ScriptedSettings first(account);
            first.steps = {[&] {
                HWND page = PageWith(first, IDC_WEX_PASSWORD);
                ASSERT_NE(page, nullptr);
                PrefsTest::Type(GetDlgItem(page, IDC_WEX_LOGIN), L"100200300");
                PrefsTest::Type(GetDlgItem(page, IDC_WEX_PASSWORD), L"secret");
                if (IsDlgButtonChecked(page, IDC_WEX_SAVE_PASSWORD) != BST_CHECKED)
                    PrefsTest::Click(GetDlgItem(page, IDC_WEX_SAVE_PASSWORD));
                PrefsTest::LeftSoftKey(first);
            }};
            ASSERT_EQ(DoModalDialog(&first, run.Window()), IDOK);

            CAccountSettingsDialog again(account);
            PrefsTest::DialogScript script;
            script.Then([&] {
                if (!HWND(again) || !IsWindowVisible(again)) return false;
                return PageWith(again, IDC_WEX_PASSWORD) != nullptr;
            });
            script.Then(Pause(300));
            script.Then([&] {
                HWND page = PageWith(again, IDC_WEX_PASSWORD);
                RedrawWindow(again, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                std::wstring name = L"zel_disabled_look_" + std::to_wstring(dpi) + L".png";
                TestSupport::SaveScreenshot(again, false, name.c_str());
                TestSupport::Image image;
                if (!page || !TestSupport::CaptureWindow(again, false, &image)) return true;
                look.seen = true;
                look.showEnabled = IsWindowEnabled(GetDlgItem(page, IDC_WEX_SHOW_PASSWORD)) != FALSE;
                const uint32_t grey = TestSupport::Rgb(GetSysColor(COLOR_GRAYTEXT));
                const uint32_t text = TestSupport::Rgb(GetSchemeColor(ColorScheme::TextColor));
                RECT show = TestSupport::RectIn(GetDlgItem(page, IDC_WEX_SHOW_PASSWORD_LABEL), again);
                RECT save = TestSupport::RectIn(GetDlgItem(page, IDC_WEX_SAVE_PASSWORD_LABEL), again);
                look.showLabelGrey = CountColour(image, show, grey);
                look.showLabelText = CountColour(image, show, text);
                look.saveLabelGrey = CountColour(image, save, grey);
                look.saveLabelText = CountColour(image, save, text);
                RECT field = TestSupport::RectIn(GetDlgItem(page, IDC_WEX_PASSWORD), again);
                InflateRect(&field, -2, -2);
                look.passwordArea = (field.right - field.left) * (field.bottom - field.top);
                look.passwordField = CountColour(image, field, TestSupport::Rgb(GetSysColor(COLOR_WINDOW)));
                return true;
            });
            script.Then([&] {
                PrefsTest::RightSoftKey(again);
                return true;
            });
            script.Start();
            EXPECT_EQ(DoModalDialog(&again, run.Window()), IDCANCEL);
            EXPECT_TRUE(script.Finished());
        }
        ASSERT_TRUE(look.seen);
        EXPECT_FALSE(look.showEnabled);
        // The disabled box's label in grey only; the live one's in the scheme's text colour only.
        EXPECT_GT(look.showLabelGrey, 10);
        EXPECT_EQ(look.showLabelText, 0);
        EXPECT_GT(look.saveLabelText, 10);
        EXPECT_EQ(look.saveLabelGrey, 0);
        // The password field in the field colour, apart from the page.
        EXPECT_GT(look.passwordField, look.passwordArea / 2);
    }
    SetScreenLogPixels(0);
}
