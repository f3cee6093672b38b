// Notifications through the real core and a fake account: an incoming message raises its bubble
// (title, text with its markup shown as text, both keys on screen), waits after its time, "Open"
// opens the contact's chat; every message plays its alert.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/shell/alerts/AlertPack.h"
#include "Zel/shell/alerts/AlertPlayer.h"
#include "Zel/shell/alerts/SoundPlayer.h"
#include "Zel/shell/alerts/VibraPlayer.h"
#include "Zel/shell/notify/Notifier.h"
#include "Zel/chat/ChatLogView.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Zel/shell/tests/AlertTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"
#include "Handheld/BubbleHtml.h"
#include "Handheld/Notification.h"
#include "Handheld/tests/StillNotificationClock.h"

#include <functional>

using namespace AppTest;

namespace {

HandheldNotificationLog Bubble()
{
    HandheldNotificationLog log;
    HandheldGetNotificationLog(&log);
    return log;
}

// Pixels far from the bubble's background inside the rectangle.
int InkIn(const TestSupport::Image& image, int left, int top, int right, int bottom)
{
    uint32_t background = TestSupport::Rgb(GetSysColor(COLOR_INFOBK));
    uint32_t face = TestSupport::Rgb(GetSysColor(COLOR_BTNFACE));
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(image.height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(image.width, right); ++x) {
            uint32_t pixel = image.At(x, y);
            if (pixel == background || pixel == face) continue;
            int r = int(pixel >> 16), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
            if (r + g + b < 3 * 96) ++ink;
        }
    return ink;
}

}  // namespace

TEST(AppNotifications, AMessageBubbleWaitsAndOpensItsChat)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::StillNotificationClock clock;
    RecordingAudio audio;
    AppFolder folder(L"AppNotificationsTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    CApplication& app = run.App();
    AlertTest::GiveEventSounds(app.Settings());
    app.Settings().showMessages = true;
    app.Settings().dontShowIfActive = false;
    app.Settings().turnOffEvents = false;
    unsigned account = run.NewAccount(L"alice");
    ASSERT_NE(account, 0u);
    int contact = run.NewContact(account, L"bob", L"Bob");
    CNotifier& notifier = app.Resources()->Notifier();
    // The alert players' hidden windows belong to the main window.
    EXPECT_EQ(GetParent(app.Resources()->Alerts().Sound()), run.Window());
    EXPECT_EQ(GetParent(app.Resources()->Alerts().Vibra()), run.Window());
    int number = 0;
    auto receive = [&](const wchar_t* text) {
        MessageRecord message;
        message.messageNumber = ++number;
        message.flags = 0;
        message.kind = -1;
        message.text = text;
        return ContactListDataService->PostIncomingMessage(contact, message);
    };

    ASSERT_TRUE(receive(L"Hello <b>there</b>"));
    ASSERT_TRUE(PumpUntil([] { return Bubble().popup != FALSE; }));
    HandheldNotificationLog log = Bubble();
    EXPECT_EQ(std::wstring(log.title), L"Bob");
    EXPECT_EQ(std::wstring(log.html), L"Hello &lt;b&gt;there&lt;/b&gt;");
    std::vector<BubbleHtml::Run> runs = BubbleHtml::Parse(log.html, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, L"Hello <b>there</b>");
    EXPECT_FALSE(runs[0].bold);
    EXPECT_EQ(AlertTest::PlayedCount(audio, 0), 1);

    // On screen: ink in the title, the text and each key.
    PumpFor(100);
    UpdateWindow(log.bubble);
    TestSupport::SaveScreenshot(log.bubble, false, L"AppNotificationsBubble.png");
    TestSupport::Image image;
    ASSERT_TRUE(TestSupport::CaptureWindow(log.bubble, false, &image));
    int w = image.width, h = image.height;
    int keyTop = h - h / 5;
    EXPECT_GT(InkIn(image, w / 8, 0, w, h / 5), 10) << "title";
    EXPECT_GT(InkIn(image, 0, h / 4, w, keyTop - 2), 10) << "text";
    EXPECT_GT(InkIn(image, w / 8, keyTop + 3, w / 2 - w / 8, h - 3), 5) << "Open";
    EXPECT_GT(InkIn(image, w / 2 + w / 8, keyTop + 3, w - w / 8, h - 3), 5) << "Hide";

    // After its time the message waits (in the tray, with "Show msg" on).
    SendMessageW(notifier.TargetWindow(), WM_TIMER, CNotifier::CloseTimer, 0);
    ASSERT_EQ(notifier.CurrentIndex(), 0);
    EXPECT_EQ(notifier.Entries()[0].kind, int(NK_MESSAGE_WAITING));
    EXPECT_FALSE(Bubble().popup);

    // A second message pops up over it, its lines broken as the chat log breaks them and the other
    // controls of the network blank; a click on "Open", once it has been seen, opens Bob's chat.
    ASSERT_TRUE(receive(L"again\nand\x1B[1m again\r\n\x85third\tline"));
    ASSERT_TRUE(PumpUntil([] { return Bubble().popup != FALSE; }));
    EXPECT_EQ(std::wstring(Bubble().html), L"again<br>and [1m again<br> third line");
    PumpFor(100);
    UpdateWindow(Bubble().bubble);
    TestSupport::SaveScreenshot(Bubble().bubble, false, L"AppNotificationsBubbleLines.png");
    HWND bubble = Bubble().bubble;
    RECT client;
    GetClientRect(bubble, &client);
    clock.PastTheBlindTime();
    TestSupport::ClickClient(bubble, client.right / 4, client.bottom - 3);
    ASSERT_TRUE(PumpUntil([&] { return app.ChatWindow()->HasTab(contact) && app.ChatWindow()->IsVisible(); }));
    EXPECT_EQ(app.ChatWindow()->GetCurrentPageId(), contact);

    EXPECT_EQ(AlertTest::PlayedCount(audio, 0), 2);
}

TEST(AppNotifications, AMessageForTheChatInFrontRaisesNoBubble)
{
    ZEL_REQUIRE_DISPLAY();
    RecordingAudio audio;
    AppFolder folder(L"AppChatInFrontTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    CApplication& app = run.App();
    app.Settings().showMessages = true;
    app.Settings().dontShowIfActive = false;
    app.Settings().turnOffEvents = false;
    unsigned account = run.NewAccount(L"alice");
    ASSERT_NE(account, 0u);
    int bob = run.NewContact(account, L"bob", L"Bob");
    int carol = run.NewContact(account, L"carol", L"Carol");
    CNotifier& notifier = app.Resources()->Notifier();
    int number = 0;
    auto receive = [&](int contact, const wchar_t* text) {
        MessageRecord message;
        message.messageNumber = ++number;
        message.flags = 0;
        message.kind = -1;
        message.text = text;
        return ContactListDataService->PostIncomingMessage(contact, message);
    };
    auto arrived = [&](int contact, int count) {
        const CChatDlg::Tab* tab = app.ChatWindow()->FindTab(contact);
        return tab && tab->entries.GetCount() == count;
    };

    CChatDlg* chat = app.ChatWindow();
    ASSERT_NE(chat->GetWindow(), nullptr);
    EXPECT_EQ(GetWindow(chat->GetWindow(), GW_OWNER), run.Window());
    EXPECT_FALSE(IsWindowVisible(chat->GetWindow()));
    app.OpenChat(bob);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == chat->GetWindow(); }));
    ASSERT_TRUE(chat->IsInFront(bob));
    int bubbles = notifier.Entries().GetCount();

    // Bob's own tab is in front: his message shows there and raises nothing.
    ASSERT_TRUE(receive(bob, L"you see this"));
    ASSERT_TRUE(PumpUntil([&] { return arrived(bob, 1); }));
    PumpFor(100);
    EXPECT_EQ(notifier.Entries().GetCount(), bubbles);
    // The line stands in Bob's log, painted in the scheme's incoming name and text colours.
    CChatLogView* log = chat->FindTab(bob)->log;
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->GetParagraphCount(), 1);
    UpdateWindow(*log);
    TestSupport::SaveScreenshot(chat->GetWindow(), false, L"ChatWindowIncoming.png");
    TestSupport::Image image;
    ASSERT_TRUE(TestSupport::CaptureWindow(*log, false, &image));
    auto inked = [&](COLORREF colour) {
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) n += image.At(x, y) == TestSupport::Rgb(colour);
        return n;
    };
    EXPECT_GT(inked(GetSchemeColor(12)), 5) << "name";
    EXPECT_GT(inked(GetSchemeColor(14)), 5) << "text";

    // Carol has no tab in front: her message raises its bubble.
    ASSERT_TRUE(receive(carol, L"and this?"));
    ASSERT_TRUE(PumpUntil([&] { return notifier.Entries().GetCount() == bubbles + 1; }));

    // Closing the window only hides it; Bob's next message raises a bubble too.
    SendMessageW(chat->GetWindow(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(chat->GetWindow()));
    EXPECT_TRUE(chat->HasTab(bob));
    ASSERT_TRUE(receive(bob, L"still there?"));
    ASSERT_TRUE(PumpUntil([&] { return notifier.Entries().GetCount() == bubbles + 2; }));
}

// Another account's batch of list changes (its list's load as it signs on, or the offline marks of
// its sign-off) holds back nobody else's news: a contact of a second account who comes online
// meanwhile plays the online alert and raises his bubble at once. The batching account's own
// contacts stay quiet, coming online or going offline, also once its batch is over.
TEST(AppNotifications, AContactComesOnlineAloudWhileAnotherAccountsBatchIsOpen)
{
    ZEL_REQUIRE_DISPLAY();
    RecordingAudio audio;
    AppFolder folder(L"AppNotificationsBatch");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    ASSERT_TRUE(fake.Loaded());
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    CApplication& app = run.App();
    AlertTest::GiveEventSounds(app.Settings());
    app.Settings().turnOffEvents = false;
    app.Settings().notifySignOn = app.Settings().notifySignOff = true;
    // Neither account has ever signed on: no logon keeps its contacts' alerts quiet.
    const unsigned batching = run.NewAccount(L"alice");
    const unsigned other = run.NewAccount(L"carol");
    ASSERT_NE(batching, 0u);
    ASSERT_NE(other, 0u);
    CNotifier& notifier = app.Resources()->Notifier();
    auto notices = [&](int contact) {
        int count = 0;
        for (int i = 0; i < notifier.Entries().GetCount(); ++i)
            count += notifier.Entries()[i].kind == NK_STATUS && notifier.Entries()[i].contact == contact;
        return count;
    };
    // The fake account logs each request once it has run on its thread.
    auto asked = [&](unsigned account, int code, intptr_t value, int mode) {
        const int before = fake.Count(account, code);
        return fake.notify(account, code, value, L"", mode) == 1 &&
               PumpUntil([&] { return fake.Count(account, code) == before + 1; });
    };

    struct Case {
        const char* name;
        int ownBefore;  // the batching account's contact, before its batch
        int ownInside;  // and in it
    } cases[] = {
        {"the account's list loads as it signs on", AccountStatus::Offline, AccountStatus::Online},
        {"the account marks its contacts offline as it signs off", AccountStatus::Online, AccountStatus::Offline},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const int own = run.NewContact(batching, (L"dan" + std::to_wstring(n)).c_str(), L"Dan");
        const int bob = run.NewContact(other, (L"bob" + std::to_wstring(n)).c_str(), L"Bob");
        if (c.ownBefore != AccountStatus::Offline) {
            ASSERT_TRUE(asked(batching, FAKE_SET_CONTACT_STATUS, own, c.ownBefore));
            ASSERT_TRUE(PumpUntil([&] { return notices(own) == 1; }));
        }
        PumpFor(100);
        notifier.RemoveContactNotifications(own);
        const int played = AlertTest::PlayedCount(audio, AE_CONTACT_ONLINE);

        ASSERT_TRUE(asked(batching, FAKE_BEGIN_UPDATE, 0, 0));
        ASSERT_TRUE(asked(batching, FAKE_SET_CONTACT_STATUS, own, c.ownInside));
        ASSERT_TRUE(asked(other, FAKE_SET_CONTACT_STATUS, bob, AccountStatus::Online));
        // Bob's news, with alice's batch still open.
        EXPECT_TRUE(PumpUntil([&] { return notices(bob) == 1; })) << "no bubble for bob";
        EXPECT_TRUE(PumpUntil([&] { return AlertTest::PlayedCount(audio, AE_CONTACT_ONLINE) == played + 1; }))
            << "no online alert for bob";

        ASSERT_TRUE(asked(batching, FAKE_END_UPDATE, 0, 0));
        CZELArray<int> images;
        EXPECT_TRUE(PumpUntil([&] { return app.ContactList()->ContactImages(own, images) && images.GetCount() > 0; }));
        PumpFor(300);
        EXPECT_EQ(notices(own), 0);
        EXPECT_EQ(AlertTest::PlayedCount(audio, AE_CONTACT_ONLINE), played + 1);
    }
}

// A bubble's keys are words of the program's language: under Russian the single key of a notice
// reads in Cyrillic letters, not in the English "OK".
TEST(AppNotifications, TheBubblesKeySpeaksTheProgramsLanguage)
{
    ZEL_REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        const wchar_t* language;
        const wchar_t* key;
    } cases[] = {{"English", L"English", L"OK"}, {"Russian", L"Russian", L"\u041e\u041a"}};  // ОК
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder folder(L"AppNotificationsKeyTest");
        AppRun run(folder, L"Missing");
        ASSERT_TRUE(run.started);
        CApplication& app = run.App();
        app.Settings().language = c.language;
        app.Resources()->OnOptionChanged(OPT_LANGUAGE);
        app.ApplyOption(OPT_LANGUAGE);
        app.Settings().dontShowIfActive = false;
        app.Resources()->Notifier().ShowInfo(CZELString(L"Zel"));
        ASSERT_TRUE(PumpUntil([] { return Bubble().popup != FALSE; }));
        HandheldNotificationLog log = Bubble();
        ASSERT_EQ(log.softKeyCount, 1);
        EXPECT_EQ(std::wstring(log.softKeyTitle[0]), c.key);
        PumpFor(100);
        UpdateWindow(log.bubble);
        TestSupport::SaveScreenshot(log.bubble, false, (std::wstring(L"AppNotificationsKey_") + c.language + L".png").c_str());
        run.Close();
    }
}

// The alert player and the notifier are made once the main window has painted; a bubble that comes
// before (a plug-in's warning or mail notice while the accounts load) makes them then, shows and
// plays its alert, and the rest of the start makes no second pair.
TEST(AppNotifications, ABubbleBeforeTheFirstPaintStillShowsAndSounds)
{
    ZEL_REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        std::function<void(HWND)> send;  // as the queue "GUI" sends it to the main window
        int event;
        const wchar_t* text;
    } cases[] = {
        {"account warning",
         [](HWND window) {
             const CZELString text(L"Wrong password");
             SendMessageW(window, CApplicationBase::WM_APP_SHOW_TEXT, WPARAM(&text), 0);
         },
         AE_INFORMATION, L"Wrong password"},
        {"mail notice",
         [](HWND window) {
             CStringPairPayload texts(CZELString(L"http://mail.example/"), CZELString(L"2 new letters"));
             SendMessageW(window, CApplicationBase::WM_APP_TITLED_TEXT, WPARAM(&texts), 0);
         },
         AE_MAIL, L"2 new letters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAudio audio;
        AppFolder folder(L"AppNotificationsEarly");
        Services::CServicesManager bus;
        AppStartRecord start = {GetModuleHandleW(nullptr), L"ZELWM_APPLICATION_CLASS", L"ZEL PDA", SW_SHOW};
        AppPlace place;
        place.bus = &bus;
        place.settingsFile = (folder.path + L"settings.zel").c_str();
        place.protosFolder = PluginTree::ProtosFolder(L"Accounts");
        place.historyFolder = (folder.path + L"History\\").c_str();
        place.appFolder = folder.path.c_str();
        SetPreferencesRunner(&SkipPreferences, nullptr);
        {
            CApplication app(&start, place);
            app.SetTrayNotify(QuietTray);
            // The window stands; the rest of the start has not run.
            ASSERT_TRUE(InitInstance(app, L""));
            AlertTest::GiveEventSounds(app.Settings());
            app.Settings().turnOffEvents = false;

            c.send(app.GetMainWindow());
            ASSERT_TRUE(PumpUntil([] { return Bubble().popup != FALSE; }));
            EXPECT_NE(std::wstring(Bubble().html).find(c.text), std::wstring::npos) << Bubble().html;
            EXPECT_EQ(AlertTest::PlayedCount(audio, c.event), 1);
            CNotifier* notifier = &app.Resources()->Notifier();
            ASSERT_EQ(notifier->Entries().GetCount(), 1);
            EXPECT_EQ(GetParent(app.Resources()->Alerts().Sound()), app.GetMainWindow());

            ASSERT_TRUE(app.CompleteStart());
            // The same notifier, still showing its bubble.
            EXPECT_EQ(&app.Resources()->Notifier(), notifier);
            EXPECT_EQ(notifier->Entries().GetCount(), 1);
            EXPECT_TRUE(Bubble().popup);
            SendMessageW(app.GetMainWindow(), WM_CLOSE, 0, 0);
        }
        SetPreferencesRunner(nullptr, nullptr);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}
