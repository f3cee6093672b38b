// An account that is not connected, as its user meets it in the running program: a message sent
// from its chat keeps its text and the user is told the account is offline, with a way to connect;
// its connection failures are told in a bubble that names it, in the program's language, once per
// run of failures rather than at every retry. At 96 and 192 dpi, in English and in Russian; the
// screenshots are saved under bin\screenshots.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Handheld/Device.h"
#include "Handheld/Notification.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/notify/AccountWarnings.h"
#include "Zel/shell/notify/Notifier.h"
#include "ZELCommon/ZELWMUI_Gdi.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <string>

using namespace AppTest;
using namespace PrefsTest;

namespace {

// The static text of a message box.
const int kMessageBoxText = 0xFFFF;

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[256] = L"";
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// The room a push button's caption lacks: its extent in the button's font plus a quarter of its
// height on each side, less the button's width (0 or less when the caption fits).
int CaptionShortfall(HWND button)
{
    wchar_t text[64] = L"";
    GetWindowTextW(button, text, 64);
    HDC dc = GetDC(button);
    SIZE size = {};
    {
        UI::GdiSelection font(dc, HFONT(SendMessageW(button, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
    }
    ReleaseDC(button, dc);
    const int margin = size.cy / 4;
    RECT client = {};
    GetClientRect(button, &client);
    return size.cx + 2 * margin - client.right;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

void SwitchTo(AppRun& run, const wchar_t* language)
{
    run.App().Settings().language = language;
    run.App().Resources()->OnOptionChanged(OPT_LANGUAGE);
    run.App().ApplyOption(OPT_LANGUAGE);
}

bool StatusIs(unsigned account, int wanted)
{
    int status = -1;
    return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == wanted;
}

struct Setting {
    const char* name;
    int dpi;
    const wchar_t* language;
};
const Setting kSettings[] = {{"English at 96 dpi", 96, L"English"},
                             {"English at 192 dpi", 192, L"English"},
                             {"Russian at 96 dpi", 96, L"Russian"}};

std::wstring ShotName(const wchar_t* what, const Setting& s)
{
    return std::wstring(what) + L"_" + s.language + L"_" + std::to_wstring(s.dpi) + L".png";
}

}  // namespace

TEST(AppOffline, SendingFromAnOfflineAccountKeepsTheTextAndOffersToConnect)
{
    ZEL_REQUIRE_DISPLAY();
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    ASSERT_TRUE(fake.Loaded());
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        AppFolder folder(L"AppOfflineSendTest");
        fake.clearLog();  // the accounts' ids start again with each run
        SetScreenLogPixels(setting.dpi);
        AppRun run(folder);
        ASSERT_TRUE(run.started);
        SetWindowPos(run.Window(), HWND_TOP, 0, 0, setting.dpi * 5 / 2, setting.dpi * 7 / 2, SWP_SHOWWINDOW);
        SwitchTo(run, setting.language);
        const unsigned account = run.NewAccount(L"alice");
        ASSERT_NE(account, 0u);
        const int bob = run.NewContact(account, L"bob", L"Bob");
        run.App().OpenChat(bob);
        const CChatDlg::Tab* tab = run.App().ChatWindow()->FindTab(bob);
        ASSERT_NE(tab, nullptr);
        HWND composer = tab->composer;
        SetWindowTextW(composer, L"hello there");

        // Enter asks; the box's connect button connects the account. Both captions fit their
        // buttons, and the buttons the box, in any language.
        std::wstring question, connect;
        DialogScript script;
        script.In(kMessageBoxText, [&](HWND box) {
            question = ItemText(box, kMessageBoxText);
            connect = ItemText(box, IDOK);
            RECT client = {};
            GetClientRect(box, &client);
            for (int id : {IDOK, IDCANCEL}) {
                HWND button = GetDlgItem(box, id);
                EXPECT_LE(CaptionShortfall(button), 0) << "button " << id;
                const RECT rect = TestSupport::RectIn(button, box);
                EXPECT_TRUE(rect.left >= 0 && rect.right <= client.right) << "button " << id;
            }
            TestSupport::SaveScreenshot(box, true, ShotName(L"zel_offline_send", setting).c_str());
            Click(GetDlgItem(box, IDOK));
        });
        script.Start();
        SendMessageW(composer, WM_CHAR, L'\r', 0);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(question, Wide(ReplacePlaceholder(GuiText(281), CZELString(L"alice"))));
        EXPECT_EQ(connect, Wide(GuiText(287)));
        EXPECT_EQ(WindowText(composer), L"hello there");
        EXPECT_EQ(fake.Count(account, PM_SEND_MESSAGE), 0);
        ASSERT_TRUE(PumpUntil([&] { return StatusIs(account, AccountStatus::Online); }));

        // Connected, the same Enter sends the kept text.
        SendMessageW(composer, WM_CHAR, L'\r', 0);
        ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SEND_MESSAGE) == 1; }));
        EXPECT_EQ(WindowText(composer), L"");
        run.Close();
    }
    SetScreenLogPixels(0);
}

TEST(AppOffline, ConnectionFailuresAreToldOncePerRunNamedAndTranslated)
{
    ZEL_REQUIRE_DISPLAY();
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    ASSERT_TRUE(fake.Loaded());
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        AppFolder folder(L"AppOfflineWarningsTest");
        SetScreenLogPixels(setting.dpi);
        AppRun run(folder);
        ASSERT_TRUE(run.started);
        SetWindowPos(run.Window(), HWND_TOP, 0, 0, setting.dpi * 5 / 2, setting.dpi * 7 / 2, SWP_SHOWWINDOW);
        run.App().Settings().showMessages = true;
        SwitchTo(run, setting.language);
        const unsigned account = run.NewAccount(L"alice");
        ASSERT_NE(account, 0u);
        CNotifier& notifier = run.App().Resources()->Notifier();
        auto warnings = [&] {
            int count = 0;
            for (int i = 0; i < notifier.Entries().GetCount(); ++i) count += notifier.Entries()[i].kind == NK_WARNING;
            return count;
        };

        // Three retries that fail alike: one bubble, naming the account, in the program's language.
        for (int retry = 0; retry < 3; ++retry)
            ASSERT_EQ(fake.notify(account, ACC_WARNING, 0, L"Can't connect to 127.0.0.1", 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return warnings() >= 1; }));
        PumpFor(300);
        EXPECT_EQ(warnings(), 1);
        std::wstring body;
        for (int i = notifier.Entries().GetCount() - 1; i >= 0; --i)
            if (notifier.Entries()[i].kind == NK_WARNING) body = Wide(notifier.Entries()[i].body);
        EXPECT_NE(body.find(L"alice"), std::wstring::npos) << std::string(body.begin(), body.end());
        const std::wstring said = Wide(ReplacePlaceholder(GuiText(282), CZELString(L"127.0.0.1")));
        EXPECT_NE(body.find(said), std::wstring::npos);
        // The bubble that tells it, inside the program's window.
        HandheldNotificationLog log = {};
        ASSERT_TRUE(PumpUntil([&] {
            HandheldGetNotificationLog(&log);
            return log.popup && log.bubble && IsWindowVisible(log.bubble);
        }));
        PumpFor(300);
        TestSupport::SaveScreenshot(log.bubble, true, ShotName(L"zel_offline_warning", setting).c_str());

        // Once the account has connected, a new failure is told again.
        ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
        ASSERT_TRUE(PumpUntil([&] { return StatusIs(account, AccountStatus::Online); }));
        PumpFor(100);
        ASSERT_EQ(fake.notify(account, ACC_WARNING, 0, L"Can't connect to 127.0.0.1", 0), 1);
        EXPECT_TRUE(PumpUntil([&] { return warnings() >= 2; }));
        // Connected, the account's notices answer what the user did: the same one twice is told twice.
        auto told = [&](const wchar_t* text) {
            int count = 0;
            for (int i = 0; i < notifier.Entries().GetCount(); ++i)
                count += Wide(notifier.Entries()[i].body).find(text) != std::wstring::npos;
            return count;
        };
        for (int asked = 0; asked < 2; ++asked)
            ASSERT_EQ(fake.notify(account, ACC_WARNING, 0, L"Bob is online", 0), 1);
        EXPECT_TRUE(PumpUntil([&] { return told(L"Bob is online") >= 2; }));
        run.Close();
    }
    SetScreenLogPixels(0);
}
