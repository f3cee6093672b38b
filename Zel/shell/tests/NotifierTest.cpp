// The notifier against the shell layer's recorder: which entry the bubble shows as notifications
// arrive, close and are answered; the tray rules; "Turn off"; the blinking icon and the LED; and
// the HTML builders, whose escaping keeps a peer's text from adding markup.
#include "Zel/shell/notify/Notifier.h"

#include "Zel/prefs/GlobalSettings.h"
#include "Zel/shell/alerts/NotificationLed.h"
#include "Zel/shell/notify/GlobalStatusQuery.h"
#include "Zel/shell/notify/NotifyHtml.h"
#include "ZELCommon/tests/UiTestSupport.h"
#include "Handheld/Nled.h"
#include "Handheld/Notification.h"
#include "Handheld/tests/OpenedAddresses.h"
#include "Handheld/tests/StillNotificationClock.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Callbacks : INotifierCallbacks {
    void OpenContact(int item, bool open) override { calls.push_back(L"open " + std::to_wstring(item) + (open ? L" 1" : L" 0")); }
    void OnUpdateReady(int build, bool download) override
    {
        calls.push_back(L"update " + std::to_wstring(build) + (download ? L" download" : L" install"));
    }
    std::vector<std::wstring> calls;
};

// The notifier with the program's answers replaced.
class TestNotifier : public CNotifier {
public:
    TestNotifier(INotifierCallbacks* callbacks, GlobalSettings& settings) : CNotifier(callbacks, settings) {}
    bool inFront = false;

protected:
    CZELString ContactAlias(int contact) override { return CZELString((L"Contact" + std::to_wstring(contact)).c_str()); }
    CZELString StatusBody(int contact, bool online) override
    {
        return NotifyHtml::StatusHtml(ContactAlias(contact), online, CZELString(online ? L"Online" : L"Offline"),
                                      CZELString(L"Wex"), CZELString(L"me"));
    }
    bool MainWindowInFront() override { return inFront; }
};

int g_globalStatus = 2;
bool GlobalStatus(int* status)
{
    *status = g_globalStatus;
    return true;
}

class Notifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        settings.showMessages = true;
        settings.notifySignOn = settings.notifySignOff = true;
        settings.useBlinking = true;
        settings.blinkLed = settings.vibraLed = 255;
        const LONG devices[] = {0, -1};
        HandheldSetNledDevices(devices, 2);
        ForgetNotificationLed();
        g_globalStatus = 2;
        SetGlobalStatusQuery(GlobalStatus);
        HandheldResetNotificationLog();
        clock.reset(new TestSupport::StillNotificationClock);
        notifier.reset(new TestNotifier(&callbacks, settings));
        ASSERT_NE(notifier->TargetWindow(), nullptr);
    }
    void TearDown() override
    {
        notifier.reset();
        clock.reset();
        SetGlobalStatusQuery(nullptr);
    }

    HandheldNotificationLog Log()
    {
        HandheldNotificationLog log;
        HandheldGetNotificationLog(&log);
        return log;
    }
    // The shown entry's kind, -1 for none.
    int ShownKind() { return notifier->CurrentIndex() < 0 ? -1 : notifier->Entries()[notifier->CurrentIndex()].kind; }
    void Send(UINT message, WPARAM wParam) { SendMessageW(notifier->TargetWindow(), message, wParam, 0); }
    void CloseTime() { Send(WM_TIMER, CNotifier::CloseTimer); }
    void Blink() { Send(WM_TIMER, CNotifier::BlinkTimer); }
    void Later(ULONGLONG ms) { clock->Later(ms); }
    // A whole tap on the bubble's first key ("Open" for a message).
    void TapOpen()
    {
        HWND bubble = Log().bubble;
        ASSERT_NE(bubble, nullptr);
        RECT client;
        GetClientRect(bubble, &client);
        TestSupport::ClickClient(bubble, client.right / 4, client.bottom - 3);
    }
    void Key(int command) { Send(WM_COMMAND, WPARAM(command)); }
    int LedState(UINT led = 0)
    {
        NLED_SETTINGS_INFO state = {};
        HandheldGetNledState(led, &state);
        return state.OffOnBlink;
    }

    GlobalSettings settings;
    Callbacks callbacks;
    std::unique_ptr<TestSupport::StillNotificationClock> clock;
    std::unique_ptr<TestNotifier> notifier;
};

}  // namespace

TEST(NotifyHtml, BuildersEscapeBeforeMarkup)
{
    struct Case {
        const char* name;
        std::wstring text;
        const wchar_t* html;
    } cases[] = {
        {"plain", L"hello", L"hello"},
        // A zero unit would end the bubble's text where the shell reads it as a string.
        {"zero units", std::wstring(L"a\0b\0", 4), L"a\xFFFD" L"b\xFFFD"},
        {"empty", L"", L""},
        {"line breaks", L"a\r\nb\r\n", L"a<br>b<br>"},
        // Lines break as in the chat log, whichever way the peer's network ends them.
        {"lone breaks and LF CR", L"a\nb\rc\n\rd\n\r\ne", L"a<br>b<br>c<br>d<br><br>e"},
        // Any other control from the network would show as an odd glyph.
        {"other controls blank", L"a\x1B[1mb\tc\x85\x9B" L"d\x7F\x01", L"a [1mb c  d  "},
        {"markup as text", L"<b>bold</b>", L"&lt;b&gt;bold&lt;/b&gt;"},
        {"ampersand and quotes", L"Tom & \"Jerry\"", L"Tom &amp; &quot;Jerry&quot;"},
        {"entity stays literal", L"&lt;", L"&amp;lt;"},
        {"tag built from breaks", L"<\r\nbr>", L"&lt;<br>br&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CZELString text(c.text.c_str(), int(c.text.size()));
        EXPECT_EQ(Wide(NotifyHtml::TextToHtml(text)), c.html);
        EXPECT_EQ(Wide(NotifyHtml::MessageToHtml(text)), c.html);
    }
    EXPECT_EQ(Wide(NotifyHtml::StatusHtml(CZELString(L"Ann <3"), true, CZELString(L"Online"), CZELString(L"Wex"),
                                       CZELString(L"a&b"))),
              L"<center><B>[ Ann &lt;3 ]</B></center><center><font color=\"#000088\"><B>Online</B></font></center>"
              L"<br><center>Wex a&amp;b</center>");
    EXPECT_EQ(Wide(NotifyHtml::StatusHtml(CZELString(L"Bob"), false, CZELString(L"Offline"), CZELString(L"X"),
                                       CZELString(L"y"))),
              L"<center><B>[ Bob ]</B></center><center><font color=\"#880000\"><B>Offline</B></font></center>"
              L"<br><center>X y</center>");
}

TEST(NotifierRules, WhatGoesStraightToTheTray)
{
    struct Case {
        const char* name;
        int kind;
        bool showMessages, dontShowIfOccupied;
        int status;  // -1: unknown
        bool dontShowIfActive, inFront;
        bool tray;
    } cases[] = {
        {"message pops up", NK_MESSAGE, true, false, 2, false, false, false},
        {"waiting message in the tray", NK_MESSAGE_WAITING, true, false, 2, false, false, true},
        {"status pops up", NK_STATUS, true, false, 2, false, false, false},
        {"show msg off: message to tray", NK_MESSAGE, false, false, 2, false, false, true},
        {"show msg off: warning to tray", NK_WARNING, false, false, 2, false, false, true},
        {"show msg off: mail to tray", NK_MAIL, false, false, 2, false, false, true},
        {"show msg off: update offers pop up", NK_UPDATE_AVAILABLE, false, false, 2, false, false, false},
        {"show msg off: ready update pops up", NK_UPDATE_READY, false, false, 2, false, false, false},
        {"occupied 13", NK_MESSAGE, true, true, 13, false, false, true},
        {"not available 12", NK_MESSAGE, true, true, 12, false, false, true},
        {"online 2 while occupied rule on", NK_MESSAGE, true, true, 2, false, false, false},
        {"status unknown", NK_MESSAGE, true, true, -1, false, false, false},
        {"occupied rule off", NK_MESSAGE, true, false, 13, false, false, false},
        {"occupied rule only for messages", NK_STATUS, true, true, 13, false, false, false},
        {"active: main window in front", NK_MESSAGE, true, false, 2, true, true, true},
        {"active: elsewhere pops up", NK_MESSAGE, true, false, 2, true, false, false},
        {"active decides over occupied", NK_MESSAGE, true, true, 13, true, false, false},
        {"active and occupied, in front", NK_MESSAGE, true, true, 13, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CNotifier::GoesToTray(c.kind, c.showMessages, c.dontShowIfOccupied, c.status >= 0, c.status,
                                        c.dontShowIfActive, c.inFront),
                  c.tray);
    }
}

TEST_F(Notifier, ArrivalsChooseTheShownEntry)
{
    // A message while an update offer shows waits; the offer keeps the bubble until answered.
    notifier->ShowUpdate(4321, true);
    notifier->ShowMessage(7, 24, 5, CZELString(L"hi"));
    EXPECT_EQ(ShownKind(), int(NK_UPDATE_AVAILABLE));
    HandheldNotificationLog log = Log();
    EXPECT_EQ(std::wstring(log.title), L"Information");
    EXPECT_NE(std::wstring(log.html).find(L"(4321)"), std::wstring::npos);
    EXPECT_EQ(log.softKeyCount, 2);
    EXPECT_EQ(log.softKeyCommand[0], DWORD(CNotifier::CommandOpen));
    EXPECT_EQ(std::wstring(log.softKeyTitle[0]), L"OK");
    EXPECT_EQ(log.duration, 0xFFFFFFFFu);
    EXPECT_EQ(log.id, 1001u);
    EXPECT_EQ(log.priority, SHNP_INFORM);
    EXPECT_EQ(log.flags, SHNF_SILENT);
    EXPECT_EQ(std::wstring(log.todayKey), L"ZEL");
    EXPECT_EQ(log.sink, notifier->TargetWindow());
    Key(CNotifier::CommandOpen);
    EXPECT_EQ(callbacks.calls.back(), L"update 4321 download");

    // The message now shows; 7 s later it waits (in the tray, "Show msg" on).
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE));
    log = Log();
    EXPECT_EQ(std::wstring(log.title), L"Contact5");
    EXPECT_EQ(std::wstring(log.softKeyTitle[0]), L"Open");
    EXPECT_EQ(std::wstring(log.softKeyTitle[1]), L"Hide");
    EXPECT_TRUE(log.popup);
    CloseTime();
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE_WAITING));
    EXPECT_TRUE(Log().present);
    EXPECT_FALSE(Log().popup);

    // A new message takes the bubble from the waiting one, which stays pending.
    notifier->ShowMessage(8, 24, 6, CZELString(L"second"));
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE));
    EXPECT_EQ(notifier->Entries()[notifier->CurrentIndex()].contact, 6);
    EXPECT_EQ(notifier->Entries().GetCount(), 2);

    // "Open" opens the contact's chat (not the message number).
    Key(CNotifier::CommandOpen);
    EXPECT_EQ(callbacks.calls.back(), L"open 6 1");
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE_WAITING));
    // Hiding the only pending entry leaves no bubble and no timers.
    Key(CNotifier::CommandHide);
    EXPECT_EQ(notifier->Entries().GetCount(), 0);
    EXPECT_EQ(notifier->CurrentIndex(), -1);
    EXPECT_FALSE(Log().present);
    EXPECT_FALSE(KillTimer(notifier->TargetWindow(), CNotifier::CloseTimer));
    EXPECT_FALSE(KillTimer(notifier->TargetWindow(), CNotifier::BlinkTimer));
}

TEST_F(Notifier, TwoMessagesInARowAndLowerKindsFirst)
{
    notifier->ShowMessage(1, 24, 5, CZELString(L"one"));
    notifier->ShowMessage(2, 24, 6, CZELString(L"two"));
    EXPECT_EQ(notifier->Entries()[notifier->CurrentIndex()].contact, 5);
    CloseTime();
    // The first waits; the second (lower kind) shows.
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE));
    EXPECT_EQ(notifier->Entries()[notifier->CurrentIndex()].contact, 6);
    CloseTime();
    // Both wait now: the earliest shows.
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE_WAITING));
    EXPECT_EQ(notifier->Entries()[notifier->CurrentIndex()].contact, 5);

    // Warnings, mail and status close for good on their time.
    notifier->ShowInfo(CZELString(L"careful"));
    EXPECT_EQ(ShownKind(), int(NK_WARNING));
    EXPECT_EQ(Log().softKeyCount, 1);
    EXPECT_EQ(Log().softKeyCommand[0], DWORD(CNotifier::CommandOk));
    notifier->ShowMail(CZELString(L"3 letters"), CZELString(L"http://mail.example/"));
    notifier->ShowContactOnline(9);
    EXPECT_EQ(ShownKind(), int(NK_WARNING));
    CloseTime();
    EXPECT_EQ(ShownKind(), int(NK_MAIL));
    EXPECT_EQ(std::wstring(Log().title), L"Email");
    CloseTime();
    EXPECT_EQ(ShownKind(), int(NK_STATUS));
    EXPECT_NE(std::wstring(Log().html).find(L"[ Contact9 ]"), std::wstring::npos);
    Key(CNotifier::CommandOk);
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE_WAITING));
    EXPECT_EQ(notifier->Entries().GetCount(), 2);

    // The chat reports contact 5's messages seen: its entry goes, the other shows.
    notifier->RemoveContactNotifications(5);
    EXPECT_EQ(notifier->Entries().GetCount(), 1);
    EXPECT_EQ(notifier->Entries()[notifier->CurrentIndex()].contact, 6);
    notifier->RemoveContactNotifications(6);
    EXPECT_EQ(notifier->Entries().GetCount(), 0);
    EXPECT_FALSE(Log().present);
}

// A message's close time may come while the user's pen is on the bubble: the next sender's message
// then stands where the pen lifts. The tap acts on neither; the next tap on what shows acts on it.
TEST_F(Notifier, ATapActsOnlyOnTheBubbleItBeganOn)
{
    notifier->ShowMessage(1, 24, 5, CZELString(L"from five"));
    notifier->ShowMessage(2, 24, 6, CZELString(L"from six"));
    HWND bubble = Log().bubble;
    ASSERT_NE(bubble, nullptr);
    RECT client;
    GetClientRect(bubble, &client);
    const LPARAM open = MAKELPARAM(client.right / 4, client.bottom - 3);

    SendMessageW(bubble, WM_LBUTTONDOWN, MK_LBUTTON, open);
    CloseTime();
    ASSERT_EQ(notifier->Entries()[notifier->CurrentIndex()].contact, 6);
    // The pen lifts where it landed: on the bubble that stands there now.
    bubble = Log().bubble;
    ASSERT_NE(bubble, nullptr);
    GetClientRect(bubble, &client);
    ASSERT_EQ(MAKELPARAM(client.right / 4, client.bottom - 3), open);
    SendMessageW(bubble, WM_LBUTTONUP, 0, open);
    TestSupport::PumpMessages();
    EXPECT_TRUE(callbacks.calls.empty());
    EXPECT_EQ(ShownKind(), int(NK_MESSAGE));
    EXPECT_EQ(notifier->Entries()[notifier->CurrentIndex()].contact, 6);
    EXPECT_EQ(notifier->Entries().GetCount(), 2);

    // A whole tap on six's bubble, once the user has had time to see it, opens six's chat, before
    // anything else in the queue is read.
    Later(HandheldReplacedBubbleBlindMs);
    TestSupport::ClickClient(bubble, client.right / 4, client.bottom - 3);
    EXPECT_EQ(callbacks.calls, (std::vector<std::wstring>{L"open 6 1"}));
    EXPECT_EQ(notifier->Entries().GetCount(), 1);
    EXPECT_EQ(notifier->Entries()[0].contact, 5);
}

// A tap aimed at a message whose close time comes just before the pen lands meets the next
// sender's message in its place, seen only for an instant: the bubble ignores a pen landing that
// soon after it replaced another. A tap after that, or on a bubble that replaced none, acts.
TEST_F(Notifier, APenLandingJustAfterTheBubbleWasReplacedIsIgnored)
{
    const ULONGLONG blind = HandheldReplacedBubbleBlindMs;
    enum Before { Nothing, ReplacedByCloseTime, LongAfterTheLastWent, JustAfterTheLastWent };
    struct Case {
        const char* name;
        Before before;
        ULONGLONG after;  // from the bubble showing to the pen landing
        std::vector<std::wstring> calls;
    } cases[] = {
        {"the first bubble, at once", Nothing, 0, {L"open 5 1"}},
        {"replaced, at once", ReplacedByCloseTime, 0, {}},
        {"replaced, just within the time", ReplacedByCloseTime, blind - 1, {}},
        {"replaced, at the end of the time", ReplacedByCloseTime, blind, {L"open 6 1"}},
        {"replaced, long after", ReplacedByCloseTime, 5000, {L"open 6 1"}},
        {"just after the last went, at once", JustAfterTheLastWent, 0, {}},
        {"long after the last went, at once", LongAfterTheLastWent, 0, {L"open 6 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifier.reset(new TestNotifier(&callbacks, settings));
        callbacks.calls.clear();
        Later(60000);
        notifier->ShowMessage(1, 24, 5, CZELString(L"from five"));
        if (c.before == ReplacedByCloseTime) {
            notifier->ShowMessage(2, 24, 6, CZELString(L"from six"));
            Later(1000);
            CloseTime();
        } else if (c.before != Nothing) {
            Later(1000);
            Key(CNotifier::CommandHide);  // five's bubble goes, its message waiting in the tray
            ASSERT_EQ(Log().bubble, nullptr);
            Later(c.before == LongAfterTheLastWent ? 5000 : blind - 1);
            notifier->ShowMessage(2, 24, 6, CZELString(L"from six"));
        }
        ASSERT_NE(Log().bubble, nullptr);
        Later(c.after);
        TapOpen();
        TestSupport::PumpMessages();
        EXPECT_EQ(callbacks.calls, c.calls);
    }
}

TEST_F(Notifier, MailOpensItsLinkAndKeysWithNothingPendingDoNothing)
{
    {
        OpenedAddresses opened;
        notifier->ShowMail(CZELString(L"new <mail>"), CZELString(L"http://mail.example/"));
        EXPECT_EQ(std::wstring(Log().html), L"new &lt;mail&gt;");
        Key(CNotifier::CommandOpen);
        EXPECT_EQ(opened.Get(), std::vector<std::wstring>{L"http://mail.example/"});
    }
    // Nothing pending: no key, timer or blink reads the empty list.
    for (int command : {CNotifier::CommandOpen, CNotifier::CommandHide, CNotifier::CommandOk}) Key(command);
    CloseTime();
    Blink();
    EXPECT_TRUE(callbacks.calls.empty());
    EXPECT_EQ(notifier->CurrentIndex(), -1);
}

TEST_F(Notifier, BlinkingIconAndLed)
{
    struct Case {
        const char* name;
        bool turnOff, dontBlink, useBlinking;
        bool bubble, iconBlinks, led;
    } cases[] = {
        {"all on", false, false, true, true, true, true},
        {"no LED", false, false, false, true, true, false},
        {"dont blinking: LED still", false, true, true, true, false, true},
        {"turn off: no bubble, LED still", true, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.turnOffEvents = c.turnOff;
        settings.dontBlink = c.dontBlink;
        settings.useBlinking = c.useBlinking;
        HandheldResetNotificationLog();
        notifier->ShowMessage(1, 24, 5, CZELString(L"hi"));
        EXPECT_EQ(bool(Log().present), c.bubble);
        HICON shown = Log().icon;
        Blink();
        EXPECT_EQ(Log().icon != shown, c.iconBlinks);
        Blink();
        if (c.bubble) {
            EXPECT_EQ(Log().icon, shown);
        }
        EXPECT_EQ(LedState(), c.led ? 2 : 0);
        EXPECT_EQ(notifier->LedBlinking(), c.led);
        // Waiting keeps the LED; opening stops it.
        CloseTime();
        Blink();
        EXPECT_EQ(LedState(), c.led ? 2 : 0);
        Key(CNotifier::CommandOpen);
        EXPECT_EQ(LedState(), 0);
        EXPECT_FALSE(notifier->LedBlinking());
        EXPECT_FALSE(Log().present);
    }
    // "Turn off" silences sign-on and sign-off, not warnings.
    settings.turnOffEvents = true;
    notifier->ShowContactOnline(3);
    notifier->ShowContactOffline(3);
    EXPECT_EQ(notifier->Entries().GetCount(), 0);
    notifier->ShowInfo(CZELString(L"still"));
    EXPECT_TRUE(Log().present);
}

// The user chooses the other LED while a message waits with the LED blinking: the one blinking is
// the one switched off, by opening the message or at the notifier's end, never left blinking.
TEST_F(Notifier, TheLedSetBlinkingIsTheOneSwitchedOff)
{
    const LONG devices[] = {0, 0, -1};
    HandheldSetNledDevices(devices, 3);
    ForgetNotificationLed();
    struct Case {
        const char* name;
        bool notifierEnds;
    } cases[] = {{"the message opened", false}, {"the notifier ends", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.blinkLed = 255;
        notifier->ShowMessage(1, 24, 5, CZELString(L"hi"));
        Blink();
        ASSERT_EQ(LedState(0), 2);
        settings.blinkLed = 1;
        if (c.notifierEnds) {
            notifier.reset();
            notifier.reset(new TestNotifier(&callbacks, settings));
        } else {
            Key(CNotifier::CommandOpen);
        }
        EXPECT_EQ(LedState(0), 0);
        EXPECT_EQ(LedState(1), 0);
    }
}

TEST_F(Notifier, BubbleGoesToTheTrayByTheSettings)
{
    struct Case {
        const char* name;
        bool showMessages, occupiedRule;
        int status;
        bool activeRule, inFront;
        bool popup;
    } cases[] = {
        {"pops up", true, false, 2, false, false, true},
        {"occupied 13", true, true, 13, false, false, false},
        {"not available 12", true, true, 12, false, false, false},
        {"online 2", true, true, 2, false, false, true},
        {"main window active", true, false, 2, true, true, false},
        {"show msg off", false, false, 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.showMessages = c.showMessages;
        settings.dontShowIfOccupied = c.occupiedRule;
        settings.dontShowIfActive = c.activeRule;
        g_globalStatus = c.status;
        notifier->inFront = c.inFront;
        notifier->ShowMessage(1, 24, 5, CZELString(L"hi"));
        EXPECT_TRUE(Log().present);
        EXPECT_EQ(bool(Log().popup), c.popup);
        EXPECT_EQ((Log().flags & SHNF_STRAIGHTTOTRAY) != 0, !c.popup);
        Key(CNotifier::CommandHide);
    }
}

TEST_F(Notifier, TargetWindowWithoutItsNotifierIsAPlainWindow)
{
    // A window of the class made without a notifier gets the default handling throughout, its
    // creation included.
    HWND window = CreateWindowExW(0, L"ZELNotificationsTargetWindow", L"plain", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    wchar_t text[16] = L"";
    GetWindowTextW(window, text, 16);
    EXPECT_EQ(std::wstring(text), L"plain");
    SendMessageW(window, WM_TIMER, CNotifier::CloseTimer, 0);
    SendMessageW(window, WM_COMMAND, CNotifier::CommandOpen, 0);
    DestroyWindow(window);
    // The notifier's own window ends with it, and its bubble with it.
    notifier->ShowInfo(CZELString(L"x"));
    HWND target = notifier->TargetWindow();
    notifier.reset();
    EXPECT_FALSE(IsWindow(target));
    EXPECT_FALSE(Log().present);
}

TEST_F(Notifier, ManyPendingEntriesLeaveInAnyOrder)
{
    // Messages from 40 contacts, some waiting, with warnings between; then every contact's
    // messages are seen in a scrambled order. The shown entry always exists and is the bubble's.
    for (int i = 1; i <= 40; ++i) {
        notifier->ShowMessage(i, 24, i, CZELString(L"m"));
        if (i % 3 == 0) CloseTime();
        if (i % 7 == 0) notifier->ShowInfo(CZELString(L"w"));
    }
    for (int step = 0; step < 40; ++step) {
        int contact = (step * 17) % 40 + 1;
        notifier->RemoveContactNotifications(contact);
        for (int i = 0; i < notifier->Entries().GetCount(); ++i) ASSERT_NE(notifier->Entries()[i].contact, contact);
        int current = notifier->CurrentIndex();
        ASSERT_TRUE(current >= -1 && current < notifier->Entries().GetCount());
        EXPECT_EQ(current >= 0, bool(Log().present));
        if (current >= 0 && notifier->Entries()[current].kind >= NK_MESSAGE) {
            EXPECT_EQ(std::wstring(Log().title), L"Contact" + std::to_wstring(notifier->Entries()[current].contact));
        }
    }
    // Only the warnings are left (contact 0); closing them empties the list.
    while (notifier->CurrentIndex() >= 0) Key(CNotifier::CommandOk);
    EXPECT_EQ(notifier->Entries().GetCount(), 0);
    EXPECT_FALSE(Log().present);
}

// What a flood leaves waiting is bounded: a contact's status notices give way to his newest, his
// message notices to his newest few, and every contact's together to the newest of all; the one on
// show stays.
TEST_F(Notifier, AFloodLeavesOnlyTheNewestNoticesWaiting)
{
    struct {
        const char* name;
        int changes, messages, senders;
        int statusLeft, messagesLeft;  // of the first contact, with the one on show
    } cases[] = {
        {"one change", 1, 0, 1, 1, 0},
        {"flapping status", 200, 0, 1, 2, 0},
        {"one sender's messages", 0, 200, 1, 0, 10},
        {"many senders' messages", 0, 20, 30, 0, 2},
        {"both", 100, 100, 2, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifier.reset(new TestNotifier(&callbacks, settings));
        Key(CNotifier::CommandOk);
        for (int i = 0; i < c.messages; ++i)
            for (int s = 0; s < c.senders; ++s) notifier->ShowMessage(i, 24, 100 + s, CZELString(L"hi"));
        for (int i = 0; i < c.changes; ++i) {
            if (i % 2) notifier->ShowContactOffline(100);
            else notifier->ShowContactOnline(100);
        }
        int status = 0, messages = 0, all = 0;
        std::wstring lastStatus;
        for (int i = 0; i < notifier->Entries().GetCount(); ++i) {
            const NotificationEntry& entry = notifier->Entries()[i];
            all += entry.kind >= NK_MESSAGE;
            if (entry.contact != 100) continue;
            if (entry.kind == NK_STATUS && i != notifier->CurrentIndex()) lastStatus = Wide(entry.body);
            status += entry.kind == NK_STATUS;
            messages += entry.kind >= NK_MESSAGE;
        }
        EXPECT_EQ(status, c.statusLeft);
        EXPECT_EQ(messages, c.messagesLeft);
        EXPECT_LE(all, 51);
        if (c.changes > 1) {  // the waiting one tells the newest change
            EXPECT_NE(lastStatus.find(c.changes % 2 ? L"Online" : L"Offline"), std::wstring::npos) << lastStatus;
        }
    }
}

// Warnings, mail notices and status notices come before messages, and an account's server may send
// any number of them (a warning for every status answer, mail for every notice, a whole list's
// contacts signing on and off): only the newest few of each kind wait, so a message raised after
// such a flood still shows within a minute or two.
TEST_F(Notifier, AFloodOfOtherNoticesLeavesOnlyTheNewestOfEachKindWaiting)
{
    const int kFlood = 300, kMostWaiting = 20;
    struct {
        const char* name;
        int kind;
        std::function<void(TestNotifier&, int)> raise;
    } cases[] = {
        {"warnings", NK_WARNING, [](TestNotifier& n, int i) { n.ShowInfo(CZELString(std::to_wstring(i).c_str())); }},
        {"mail notices", NK_MAIL,
         [](TestNotifier& n, int i) { n.ShowMail(CZELString(std::to_wstring(i).c_str()), CZELString(L"http://m/")); }},
        {"many contacts signing on", NK_STATUS, [](TestNotifier& n, int i) { n.ShowContactOnline(1000 + i); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifier.reset(new TestNotifier(&callbacks, settings));
        for (int i = 0; i < kFlood; ++i) c.raise(*notifier, i);
        int ofKind = 0;
        for (int i = 0; i < notifier->Entries().GetCount(); ++i) ofKind += notifier->Entries()[i].kind == c.kind;
        EXPECT_LE(ofKind, kMostWaiting + 1);
        // The newest is among those left.
        const NotificationEntry& last = notifier->Entries()[notifier->Entries().GetCount() - 1];
        EXPECT_EQ(last.kind, c.kind);
        const std::wstring newest = std::to_wstring(kFlood - 1);
        EXPECT_TRUE(Wide(last.body).find(newest) != std::wstring::npos || last.contact == 1000 + kFlood - 1);
        // A message that comes now shows once those left have had their time.
        notifier->ShowMessage(1, 24, 5, CZELString(L"hi"));
        int closes = 0;
        while (ShownKind() != NK_MESSAGE && ShownKind() != -1 && closes <= kFlood) {
            CloseTime();
            ++closes;
        }
        EXPECT_EQ(ShownKind(), int(NK_MESSAGE));
        EXPECT_LE(closes, kMostWaiting + 1);
    }
}
