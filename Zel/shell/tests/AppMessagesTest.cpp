// Messages through the real core and a fake account: an incoming message event is written to the
// history and kept for the chat, opening the chat shows it (from the history or the pending list, as
// the settings say), sending goes to a connected account only, and the account statuses come back
// after a restart.
#include "Zel/shell/tests/AppTestSupport.h"
#include "Zel/chat/ChatLogView.h"
#include "Zel/chat/log/ConversationLimit.h"
#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/app/GuiResources.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/shell/alerts/AlertPlayer.h"
#include "Zel/shell/notify/Notifier.h"
#include "Zel/shell/tests/AlertTestSupport.h"
#include "ZELCommon/ZELPath.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <thread>
#include <string>
#include <vector>

using namespace AppTest;

namespace {

class AppMessages : public ::testing::Test {
protected:
    AppMessages() : folder(L"AppMessagesTest") {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        run.reset(new AppRun(folder));
        ASSERT_TRUE(run->started);
        AlertTest::GiveEventSounds(App().Settings());
        ASSERT_TRUE(fake.Loaded());
        account = run->NewAccount(L"alice");
        ASSERT_NE(account, 0u);
        contact = run->NewContact(account, L"bob", L"Bob");
    }

    CApplication& App() { return run->App(); }

    // The contact-list data relays an incoming message through its own queue. The contact is named in
    // the call only, as every plug-in does: the record's own field stays empty.
    void Receive(const wchar_t* text, int flags = 0, int icon = -1)
    {
        MessageRecord message;
        message.messageNumber = ++number;
        message.flags = flags;
        message.kind = icon;
        message.text = text;
        message.secondText = L"second";
        ASSERT_TRUE(ContactListDataService->PostIncomingMessage(contact, message));
    }

    std::vector<std::wstring> History()
    {
        CZELArray<ChatLogEntry> entries;
        run->History().LoadAll(contact, entries);
        std::vector<std::wstring> texts;
        for (int i = 0; i < entries.GetCount(); ++i) texts.push_back(Wide(entries[i].text));
        return texts;
    }

    // The end of the contact's open tab on the handheld's screen, kept as a screenshot.
    void SaveChatEnd(const wchar_t* screenshot)
    {
        HWND chat = App().ChatWindow()->GetWindow();
        SetWindowPos(chat, HWND_TOP, 0, 0, 240, 320, SWP_SHOWWINDOW);
        App().ChatWindow()->OnScreenSizeChanged();
        CChatLogView* log = App().ChatWindow()->FindTab(contact)->log;
        log->SetScrollPos(log->GetScrollMaxRange());
        RedrawWindow(chat, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpFor(150);
        TestSupport::SaveScreenshot(chat, false, screenshot);
    }

    // The chat tab's lines: text, or "--" for the separator.
    std::vector<std::wstring> Tab()
    {
        std::vector<std::wstring> lines;
        const CChatDlg::Tab* tab = App().ChatWindow()->FindTab(contact);
        if (!tab) return lines;
        for (int i = 0; i < tab->entries.GetCount(); ++i)
            lines.push_back(tab->entries[i].direction == ChatLineSeparator ? L"--" : Wide(tab->entries[i].text));
        return lines;
    }

    int PlayedCount(int event) { return AlertTest::PlayedCount(audio, event); }

    // A sender not in the list whom the anti-spam filter let through: the plug-ins put him at the
    // top level of the account, in no group, as they pass his message on.
    int NewStranger(const std::wstring& name)
    {
        const int temporary = ContactListDataService->FindOrAddContact(account, CZELString(name.c_str()));
        if (ContactListDataService->IsTempContact(temporary) != 1) return 0;
        ContactListDataService->RemoveTempContact(temporary);
        const int stranger = ContactListDataService->AddContact(account, 0);
        if (!stranger) return 0;
        ContactListDataService->SetPropertyString(stranger, CZELString(L"Account name"), CZELString(name.c_str()));
        ContactListDataService->NotifyContactAdded(stranger, StatusInfo());
        return stranger;
    }

    RecordingAudio audio;
    AppFolder folder;
    std::unique_ptr<AppRun> run;
    AccountTest::FakePlugin fake{L"Accounts", L"FakeA"};
    unsigned account = 0;
    int contact = 0;
    int number = 0;
};

}  // namespace

TEST_F(AppMessages, AnIncomingMessageIsWrittenOnceAndKeptUntilTheChatOpens)
{
    Receive(L"hello");
    ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 1; }));
    EXPECT_EQ(History(), std::vector<std::wstring>{L"hello"});
    const PendingMessage& pending = App().PendingMessages()[0];
    EXPECT_EQ(pending.contact, contact);
    EXPECT_EQ(pending.entry.direction, int(ChatLineIncoming));
    EXPECT_EQ(pending.entry.kind, 24);
    EXPECT_EQ(Wide(pending.entry.name), L"Bob");
    EXPECT_EQ(Wide(pending.entry.timeText).front(), L'(');
    EXPECT_EQ(App().ContactList()->UnreadCount(contact), 1);
    EXPECT_EQ(PlayedCount(AE_MESSAGE_IN), 1);
    ASSERT_EQ(App().Resources()->Notifier().Entries().GetCount(), 1);
    EXPECT_EQ(App().Resources()->Notifier().Entries()[0].kind, int(NK_MESSAGE));
    EXPECT_EQ(App().Resources()->Notifier().Entries()[0].contact, contact);

    // The default picture: 27 for an offline message (flags 1), 24 otherwise; a given one stays.
    Receive(L"offline", 1);
    Receive(L"pictured", 0, 40);
    ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 3; }));
    EXPECT_EQ(App().PendingMessages()[1].entry.kind, 27);
    EXPECT_EQ(App().PendingMessages()[2].entry.kind, 40);

    // A service line opens the chat and shows as an event line, without history or alert.
    Receive(L"service", 2, 5);
    ASSERT_TRUE(PumpUntil([&] { return App().ChatWindow()->HasTab(contact) && Tab().size() >= 4; }));
    const CChatDlg::Tab* tab = App().ChatWindow()->FindTab(contact);
    const ChatLogEntry& line = tab->entries[tab->entries.GetCount() - 1];
    EXPECT_EQ(line.direction, int(ChatLineEvent));
    EXPECT_EQ(Wide(line.name), L"service");
    EXPECT_EQ(Wide(line.timeText), L"second");
    EXPECT_EQ(History().size(), 3u);
    EXPECT_EQ(PlayedCount(AE_MESSAGE_IN), 3);
    EXPECT_EQ(App().PendingMessages().GetCount(), 0);
}

TEST_F(AppMessages, OpeningTheChatShowsHistoryAndPendingMessagesAsTheSettingsSay)
{
    struct {
        const char* name;
        bool save;
        bool show;
        std::vector<std::wstring> lines;
        std::vector<std::wstring> history;
    } cases[] = {
        {"history kept and shown: the last records with a separator before the new",
         true, true, {L"old 2", L"old 3", L"--", L"new 1", L"new 2"}, {L"old 1", L"old 2", L"old 3", L"new 1", L"new 2"}},
        {"history kept, not shown: the new messages themselves",
         true, false, {L"new 1", L"new 2"}, {L"old 1", L"old 2", L"old 3", L"new 1", L"new 2"}},
        {"no history kept: the new messages", false, true, {L"new 1", L"new 2"}, {L"old 1", L"old 2", L"old 3"}},
        {"no history at all", false, false, {L"new 1", L"new 2"}, {L"old 1", L"old 2", L"old 3"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        run->History().Delete(contact);
        for (const wchar_t* old : {L"old 1", L"old 2", L"old 3"})
            run->History().Append(contact, 1, 0, 0, unsigned(time(nullptr)), old);
        App().Settings().histSaveHistory = test.save;
        App().Settings().histShowInChat = test.show;
        App().Settings().histMessagesToShow = 2;
        Receive(L"new 1");
        Receive(L"new 2");
        ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 2; }));
        App().OpenChat(contact);
        EXPECT_EQ(Tab(), test.lines);
        // The log shows each line, the separator included.
        const CChatDlg::Tab* shown = App().ChatWindow()->FindTab(contact);
        ASSERT_NE(shown->log, nullptr);
        EXPECT_EQ(shown->log->GetParagraphCount(), int(test.lines.size()));
        EXPECT_EQ(App().PendingMessages().GetCount(), 0);
        EXPECT_EQ(History(), test.history);
        EXPECT_TRUE(App().ChatWindow()->IsVisible());
        EXPECT_EQ(App().ChatWindow()->GetCurrentPageId(), contact);
        // With the tab open, a message goes straight to it.
        Receive(L"live");
        ASSERT_TRUE(PumpUntil([&] { return !Tab().empty() && Tab().back() == L"live"; }));
        EXPECT_EQ(App().PendingMessages().GetCount(), 0);
        App().ChatWindow()->CloseTab(contact);
    }
}

// A waiting message longer than one history record holds took several records: the chat that opens
// shows the history before it, and the message once, whole.
TEST_F(AppMessages, AWaitingMessageOfSeveralRecordsShowsOnceAfterTheHistoryBeforeIt)
{
    run->History().Delete(contact);
    for (const wchar_t* old : {L"old 1", L"old 2", L"old 3"})
        run->History().Append(contact, 1, 0, 0, unsigned(time(nullptr)), old);
    App().Settings().histSaveHistory = true;
    App().Settings().histShowInChat = true;
    App().Settings().histMessagesToShow = 2;
    std::wstring longest;
    while (longest.size() + 2 <= size_t(CZELString::MaxLength)) longest += L"\x4e2d\x0416";
    Receive(longest.c_str());
    Receive(L"short");
    ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 2; }));
    ASSERT_EQ(History().size(), 3u + 1u + 1u);
    App().OpenChat(contact);
    // Compared by length first: a mismatch would print the longest text whole.
    const std::vector<std::wstring> lines = Tab();
    std::vector<size_t> lengths;
    for (const std::wstring& line : lines) lengths.push_back(line.size());
    ASSERT_EQ(lengths, (std::vector<size_t>{5, 5, 2, longest.size(), 5}));
    EXPECT_EQ(lines[0], L"old 2");
    EXPECT_EQ(lines[1], L"old 3");
    EXPECT_EQ(lines[2], L"--");
    EXPECT_TRUE(lines[3] == longest);
    EXPECT_EQ(lines[4], L"short");
}

// A message longer than one history record holds, read back when its chat opens again: it shows once
// and whole, and counts as one of the last messages the chat shows.
TEST_F(AppMessages, ALongMessageShowsWholeWhenTheChatOpensAgain)
{
    run->History().Delete(contact);
    for (const wchar_t* old : {L"old 1", L"old 2", L"old 3"})
        run->History().Append(contact, 1, 0, 0, unsigned(time(nullptr)), old);
    App().Settings().histSaveHistory = true;
    App().Settings().histShowInChat = true;
    // Words of Cyrillic and Chinese, some 130,000 bytes: three records.
    std::wstring longest = L"begins";
    while (longest.size() + 16 < size_t(CZELString::MaxLength)) longest += L" \x0416\x0416\x0416 \x4e2d\x4e2d\x4e2d";
    longest += L" ends";
    App().OpenChat(contact);
    Receive(longest.c_str());
    Receive(L"after");
    ASSERT_TRUE(PumpUntil([&] { return !Tab().empty() && Tab().back() == L"after"; }));
    ASSERT_EQ(History().size(), 3u + 1u + 1u);
    const struct Case {
        const char* name;
        int show;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"the last two", 2, {longest, L"after"}},
        {"the last three", 3, {L"old 3", longest, L"after"}},
        {"the last one", 1, {L"after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App().ChatWindow()->CloseTab(contact);
        App().Settings().histMessagesToShow = c.show;
        App().OpenChat(contact);
        const std::vector<std::wstring> lines = Tab();
        // Compared by length first: a mismatch would print the longest text whole.
        std::vector<size_t> lengths, expected;
        for (const std::wstring& line : lines) lengths.push_back(line.size());
        for (const std::wstring& line : c.lines) expected.push_back(line.size());
        ASSERT_EQ(lengths, expected);
        EXPECT_TRUE(lines == c.lines);
        const CChatDlg::Tab* shown = App().ChatWindow()->FindTab(contact);
        ASSERT_NE(shown->log, nullptr);
        EXPECT_EQ(shown->log->GetParagraphCount(), int(c.lines.size()));
    }
    App().ChatWindow()->CloseTab(contact);
    App().Settings().histMessagesToShow = 2;
    App().OpenChat(contact);
    ASSERT_EQ(Tab().size(), 2u);
    SaveChatEnd(L"ChatLongMessageReopened.png");
}

// A message as long as the program's strings go, shown with its sender's name and time: the chat's
// line for it holds the name, the time and every unit of the text.
TEST_F(AppMessages, TheLongestMessageShowsToItsLastCharacterBesideItsNameAndTime)
{
    const size_t units = CZELString::MaxLength;
    std::wstring longest;
    while (longest.size() + 3 + 4 <= units) longest += L"\x0416\x4e2d ";
    longest.append(units - 4 - longest.size(), L'x');
    longest += L"end.";
    App().OpenChat(contact);
    MessageWindowSettings* settings = App().ChatWindow()->GetSettings();
    settings->showNames = true;
    settings->showTime = true;
    Receive(longest.c_str());
    ASSERT_TRUE(PumpUntil([&] { return !Tab().empty() && Tab().back().size() == longest.size(); }));
    const CChatLogView* log = App().ChatWindow()->FindTab(contact)->log;
    ASSERT_NE(log, nullptr);
    const TextParagraph* shown = log->Document().Get(log->GetParagraphCount() - 1);
    const std::wstring text(shown->GetText(), size_t(shown->GetLength()));
    EXPECT_NE(text.find(L"Bob"), std::wstring::npos);
    // Compared by length first: a mismatch would print the text whole.
    ASSERT_GT(text.size(), longest.size() + 3);
    EXPECT_TRUE(text.compare(text.size() - longest.size(), longest.size(), longest) == 0);
    SaveChatEnd(L"ChatLongestMessageEnd.png");
    App().ChatWindow()->CloseTab(contact);
}

// A stranger who writes without end (let through by the anti-spam filter): what waits for his tab, his bubbles and, once it is open, his
// tab keep his newest messages within the limit, while the history file keeps every one and a
// listed contact's waiting message stays.
TEST_F(AppMessages, AFloodingStrangerIsHeldToTheNewestMessages)
{
    App().Settings().histMessagesToShow = 0;
    const int longest = 65535;
    struct {
        const char* name;
        int count;
        int length;  // 0: short texts
        int kept;
    } cases[] = {
        {"one", 1, 0, 1},
        {"as many as are kept", MaxShownEntries, 0, MaxShownEntries},
        {"one more", MaxShownEntries + 1, 0, MaxShownEntries},
        {"three times as many", 3 * MaxShownEntries, 0, MaxShownEntries},
        {"long texts up to the units", MaxShownUnits / longest, longest, MaxShownUnits / longest},
        {"long texts past the units", 3 * MaxShownUnits / longest, longest, MaxShownUnits / longest},
    };
    unsigned round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A sender not in the list whom the anti-spam filter let through: the plug-ins put him at the
        // top level of the account, in no group, as they pass his message on.
        const std::wstring name = L"stranger" + std::to_wstring(++round);
        const int temporary = ContactListDataService->FindOrAddContact(account, CZELString(name.c_str()));
        ASSERT_EQ(ContactListDataService->IsTempContact(temporary), 1);
        ContactListDataService->RemoveTempContact(temporary);
        const int stranger = ContactListDataService->AddContact(account, 0);
        ASSERT_NE(stranger, 0);
        ContactListDataService->SetPropertyString(stranger, CZELString(L"Account name"), CZELString(name.c_str()));
        ContactListDataService->NotifyContactAdded(stranger, StatusInfo());
        Receive(L"from a friend");
        ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 1; }));
        for (int i = 0; i < test.count; ++i) {
            std::wstring text = L"flood " + std::to_wstring(i) + L" ";
            if (test.length) text.resize(size_t(test.length), L'x');
            MessageRecord message;
            message.messageNumber = 1000000 + i;
            message.text = CZELString(text.c_str(), int(text.size()));
            ASSERT_TRUE(ContactListDataService->PostIncomingMessage(stranger, message));
        }
        CZELArray<ChatLogEntry> stored;
        ASSERT_TRUE(PumpUntil([&] {
            stored = CZELArray<ChatLogEntry>();
            run->History().LoadAll(stranger, stored);
            return stored.GetCount() == test.count;
        }, 60000));
        PumpFor(100);
        std::vector<std::wstring> his;
        int friends = 0;
        for (int i = 0; i < App().PendingMessages().GetCount(); ++i) {
            const PendingMessage& waiting = App().PendingMessages()[i];
            if (waiting.contact == stranger) his.push_back(Wide(waiting.entry.text).substr(0, 12));
            friends += waiting.contact == contact;
        }
        EXPECT_EQ(friends, 1);
        ASSERT_EQ(int(his.size()), test.kept);
        EXPECT_EQ(App().ContactList()->UnreadCount(stranger), std::min(test.count, int(MaxShownEntries)));
        for (int k = 0; k < test.kept; ++k) {  // the newest, in the order they came
            std::wstring expected = L"flood " + std::to_wstring(test.count - test.kept + k) + L" ";
            EXPECT_EQ(his[size_t(k)].substr(0, expected.size()), expected) << k;
        }
        // The bubbles waiting: a few of his, each of a few lines.
        const CZELArray<NotificationEntry>& notices = App().Resources()->Notifier().Entries();
        int bubbles = 0;
        for (int i = 0; i < notices.GetCount(); ++i) {
            if (notices[i].contact != stranger) continue;
            ++bubbles;
            EXPECT_LT(notices[i].body.GetLength(), 5000);
        }
        EXPECT_LE(bubbles, 11);
        EXPECT_LE(notices.GetCount(), 60);

        // His tab shows what waited; more coming while it is open keeps it within the limit.
        App().OpenChat(stranger);
        const CChatDlg::Tab* tab = App().ChatWindow()->FindTab(stranger);
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(tab->log, nullptr);
        EXPECT_EQ(tab->entries.GetCount(), test.kept);
        EXPECT_EQ(tab->log->GetParagraphCount(), test.kept);
        for (int i = 0; i < test.count; ++i) {
            std::wstring text = L"more " + std::to_wstring(i) + L" ";
            if (test.length) text.resize(size_t(test.length), L'y');
            MessageRecord message;
            message.messageNumber = 2000000 + i;
            message.text = CZELString(text.c_str(), int(text.size()));
            ASSERT_TRUE(ContactListDataService->PostIncomingMessage(stranger, message));
        }
        const std::wstring last = L"more " + std::to_wstring(test.count - 1) + L" ";
        ASSERT_TRUE(PumpUntil([&] {
            return tab->entries.GetCount() > 0 && Wide(tab->entries[tab->entries.GetCount() - 1].text).substr(0, last.size()) == last;
        }, 60000));
        const int most = test.length ? MaxShownUnits / longest : MaxShownEntries;
        EXPECT_EQ(tab->entries.GetCount(), std::min(most, test.kept + test.count));
        EXPECT_EQ(tab->log->GetParagraphCount(), std::min(most, test.kept + test.count));
        std::wstring shown;
        ASSERT_TRUE(tab->log->GetLastParagraphText(shown, false));
        EXPECT_NE(shown.find(last), std::wstring::npos);
        App().ChatWindow()->CloseTab(stranger);
        App().OpenChat(contact);
        App().ChatWindow()->CloseTab(contact);
        App().Resources()->Notifier().RemoveContactNotifications(stranger);
        App().Resources()->Notifier().RemoveContactNotifications(contact);
    }
}

// Strangers writing from several names, each let through by the anti-spam filter, fill together more
// than all contacts' waiting messages may hold: they give up their own oldest messages, never the one
// a friend sent before them, which his chat still shows when it opens.
TEST_F(AppMessages, StrangersWritingFromManyNamesLeaveAFriendsWaitingMessage)
{
    App().Settings().histSaveHistory = false;  // what waits is all the chat will show
    const int longest = 65535;
    const int each = MaxShownUnits / longest;  // as many of the longest as one contact keeps
    const int strangers = 5;                   // together past what all contacts keep
    Receive(L"from a friend");
    ASSERT_TRUE(PumpUntil([&] { return App().PendingMessages().GetCount() == 1; }));
    std::wstring last;
    for (int s = 0; s < strangers; ++s) {
        const int stranger = NewStranger(L"writer" + std::to_wstring(s));
        ASSERT_NE(stranger, 0);
        for (int i = 0; i < each; ++i) {
            std::wstring text = L"writer " + std::to_wstring(s) + L" message " + std::to_wstring(i) + L" ";
            last = text;
            text.resize(size_t(longest), L'x');
            MessageRecord message;
            message.messageNumber = 1000 * (s + 1) + i;
            message.text = CZELString(text.c_str(), int(text.size()));
            ASSERT_TRUE(ContactListDataService->PostIncomingMessage(stranger, message));
        }
    }
    const CZELArray<PendingMessage>& waiting = App().PendingMessages();
    ASSERT_TRUE(PumpUntil([&] {
        return waiting.GetCount() > 0 &&
               Wide(waiting[waiting.GetCount() - 1].entry.text).compare(0, last.size(), last) == 0;
    }, 60000));
    int friends = 0;
    size_t units = 0;
    for (int i = 0; i < waiting.GetCount(); ++i) {
        friends += waiting[i].contact == contact;
        units += size_t(waiting[i].entry.text.GetLength());
    }
    EXPECT_EQ(friends, 1);
    EXPECT_LE(units, 4 * size_t(MaxShownUnits));
    App().OpenChat(contact);
    EXPECT_EQ(Tab(), std::vector<std::wstring>{L"from a friend"});
    App().ChatWindow()->CloseTab(contact);
}

// Opening the tab of a contact whose longest messages piled up lays out only what the tab keeps,
// each unit once: its work stays bounded however many waited (500 of them once froze the window
// for seconds).
TEST_F(AppMessages, OpeningATabAfterAFloodLaysOutOnlyWhatItShows)
{
    const unsigned kCaretLineUnits = 1000;
    const int longest = 65535;
    for (int count : {1, MaxShownUnits / longest, 4 * MaxShownUnits / longest}) {
        SCOPED_TRACE(count);
        run->History().Delete(contact);
        const std::wstring text(size_t(longest), L'x');
        for (int i = 0; i < count; ++i) Receive(text.c_str());
        ASSERT_TRUE(PumpUntil([&] {
            CZELArray<ChatLogEntry> stored;
            run->History().LoadAll(contact, stored);
            return stored.GetCount() == count;
        }, 60000));
        PumpFor(100);
        App().OpenChat(contact);
        const CChatDlg::Tab* tab = App().ChatWindow()->FindTab(contact);
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(tab->log, nullptr);
        PumpFor(100);
        // The newest that fit, after the separator from the older history when there is some.
        const int shown = std::min(count, MaxShownUnits / longest);
        EXPECT_EQ(tab->log->GetParagraphCount(), shown + (count > shown));
        unsigned long long units = 0;
        for (int p = 0; p < tab->log->GetParagraphCount(); ++p)
            for (const TextRun& run : tab->log->Document().Get(p)->GetRuns())
                if (run.style != STYLE_ELEMENT) units += unsigned(run.length);
        // Each unit once, and the caret's place on the last line.
        EXPECT_GE(tab->log->MeasuredUnits(), units);
        EXPECT_LE(tab->log->MeasuredUnits(), units + kCaretLineUnits);
        EXPECT_LE(tab->log->MeasuredUnits(), unsigned(MaxShownUnits));
        App().ChatWindow()->CloseTab(contact);
    }
}

TEST_F(AppMessages, SendingGoesToAConnectedAccountAndComesBackAsHistory)
{
    EXPECT_EQ(App().SendMessageToContact(contact, L"too early"), 0);
    EXPECT_EQ(PlayedCount(AE_MESSAGE_OUT), 0);
    ProtocolsManagerService->SetStatus(account, AccountStatus::Connecting);
    ASSERT_TRUE(PumpUntil([&] {
        int status = -1;
        return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Connecting;
    }));
    EXPECT_EQ(App().SendMessageToContact(contact, L"still connecting"), 0);

    ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
    ASSERT_TRUE(PumpUntil([&] {
        int status = -1;
        return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Online;
    }));
    App().OpenChat(contact);
    EXPECT_EQ(App().SendMessageToContact(contact, L"hi there"), 1);
    EXPECT_EQ(PlayedCount(AE_MESSAGE_OUT), 1);
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SEND_MESSAGE) == 1; }));
    for (const FakeLogEntry& entry : fake.Log(account)) {
        if (entry.code == PM_SEND_MESSAGE) {
            EXPECT_EQ(std::wstring(entry.text), L"hi there");
        }
    }
    // The manager's "message sent" event writes the history and shows the line in the open tab.
    ASSERT_TRUE(PumpUntil([&] { return History() == std::vector<std::wstring>{L"hi there"}; }));
    ASSERT_TRUE(PumpUntil([&] { return Tab() == std::vector<std::wstring>{L"hi there"}; }));
    const CChatDlg::Tab* tab = App().ChatWindow()->FindTab(contact);
    EXPECT_EQ(tab->entries[0].direction, int(ChatLineOutgoing));
    EXPECT_EQ(Wide(tab->entries[0].name), L"I");

    // The plug-in's acknowledgement marks the line.
    ASSERT_TRUE(PumpUntil([&] { return App().ChatWindow()->FindTab(contact)->entries[0].kind == 26; }));
    CChatLogView* log = tab->log;
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->Icons().size(), 1u);
    EXPECT_EQ(log->Icons()[0]->image, 26);

    // Typed into the composer: typing is reported, and the quiet timer reports the stop; Enter
    // sends without the line break and the composer empties.
    HWND composer = tab->composer;
    ASSERT_NE(composer, nullptr);
    int typing = fake.Count(account, PM_SET_TYPING);
    for (wchar_t c : std::wstring(L"hi")) SendMessageW(composer, WM_CHAR, c, 0);
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SET_TYPING) > typing; }));
    int beforeStop = fake.Count(account, PM_SET_TYPING);
    SendMessageW(*tab, WM_TIMER, CChatDlg::TIMER_TYPING, 0);
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SET_TYPING) > beforeStop; }));
    // Typing went as "typing" (0), the quiet timer's as "stopped" (1).
    std::vector<intptr_t> typingValues;
    for (const FakeLogEntry& entry : fake.Log(account))
        if (entry.code == PM_SET_TYPING) typingValues.push_back(entry.v2);
    ASSERT_EQ(typingValues.size(), size_t(beforeStop + 1));
    ASSERT_GT(beforeStop, typing);
    EXPECT_EQ(typingValues[size_t(typing)], 0);
    EXPECT_EQ(typingValues.back(), 1);
    SendMessageW(composer, WM_CHAR, L'\r', 0);
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SEND_MESSAGE) == 2; }));
    std::wstring last;
    for (const FakeLogEntry& entry : fake.Log(account))
        if (entry.code == PM_SEND_MESSAGE) last = entry.text;
    EXPECT_EQ(last, L"hi");
    EXPECT_EQ(GetWindowTextLengthW(composer), 0);
    ASSERT_TRUE(PumpUntil([&] { return log->GetParagraphCount() == 2; }));

    // A composer holding only a line break has nothing to send.
    SetWindowTextW(composer, L"\r\n");
    App().ChatWindow()->SendCurrentMessage();
    PumpFor(100);
    EXPECT_EQ(fake.Count(account, PM_SEND_MESSAGE), 2);

    // The bar's send button sends too (the settings show it on demand).
    CMessageBarWnd* bar = App().ChatWindow()->Bar();
    ASSERT_NE(bar, nullptr);
    SetWindowTextW(composer, L"by the button");
    SendMessageW(bar->SendButton(), WM_LBUTTONDOWN, 0, MAKELPARAM(3, 3));
    SendMessageW(bar->SendButton(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SEND_MESSAGE) == 3; }));

    // With Enter writing line breaks, the composer grows with each line up to three, then scrolls.
    App().ChatWindow()->GetSettings()->sendOnEnter = 0;
    SetWindowTextW(composer, L"");
    std::vector<int> heights;
    for (int line = 0; line < 4; ++line) {
        if (line) SendMessageW(composer, WM_CHAR, L'\r', 0);
        SendMessageW(composer, WM_CHAR, L'x', 0);
        RECT r;
        GetWindowRect(composer, &r);
        heights.push_back(r.bottom - r.top);
    }
    EXPECT_LT(heights[0], heights[1]);
    EXPECT_LT(heights[1], heights[2]);
    EXPECT_EQ(heights[2], heights[3]);
    TestSupport::SaveScreenshot(App().ChatWindow()->GetWindow(), false, L"ChatComposerThreeLines.png");
    EXPECT_EQ(fake.Count(account, PM_SEND_MESSAGE), 3);

    // The composer's menu: the replies first, then what the log offers; a reply goes in at the caret.
    struct Script {
        std::vector<int> ids;
        std::wstring firstText;
        int pick;
    } script{{}, L"", 7};
    SetPopupMenuRunner(
        [](void* context, const CPopupMenu& menu, const RECT&, const POINT&, int) {
            Script* s = static_cast<Script*>(context);
            s->ids.clear();
            for (int i = 0; i < menu.GetCount(); ++i) s->ids.push_back(menu.items[i].commandId);
            s->firstText = menu.items[0].text.GetBuffer();
            return PopupMenuResult{nullptr, s->pick, 0};
        },
        &script);
    SetWindowTextW(composer, L"");
    SendMessageW(composer, WM_CONTEXTMENU, WPARAM(composer), MAKELPARAM(5, 5));
    ASSERT_GE(script.ids.size(), 6u);
    EXPECT_EQ(std::vector<int>(script.ids.begin(), script.ids.begin() + 3), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(script.ids[4], 1);  // "Quote last": the log has lines
    std::vector<wchar_t> typed(64);
    GetWindowTextW(composer, typed.data(), 64);
    EXPECT_STREQ(typed.data(), L"Hi");
    // "Quote last" puts the newest line in quoted form into the composer.
    SetWindowTextW(composer, L"");
    script.pick = 1;
    SendMessageW(composer, WM_CONTEXTMENU, WPARAM(composer), MAKELPARAM(5, 5));
    GetWindowTextW(composer, typed.data(), 64);
    EXPECT_EQ(std::wstring(typed.data()).substr(0, 2), L"> ");
    // Replies off the menu's top go into their own submenu.
    App().ChatWindow()->GetSettings()->repliesInContextMenu = 0;
    script.pick = -1;
    SendMessageW(composer, WM_CONTEXTMENU, WPARAM(composer), MAKELPARAM(5, 5));
    EXPECT_EQ(script.firstText, std::wstring(GuiText(129).GetBuffer()));
    SetPopupMenuRunner(nullptr, nullptr);
}

// The composer takes and loses the focus as a chat opens, as tabs change and as the window goes; none
// of that is typing, so none of it tells the contact that typing stopped. A spell of typing ends once.
TEST_F(AppMessages, OnlyASpellOfTypingHasAStopToReport)
{
    ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
    ASSERT_TRUE(PumpUntil([&] {
        int status = -1;
        return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Online;
    }));
    const int other = run->NewContact(account, L"carol", L"Carol");
    App().OpenChat(contact);
    App().OpenChat(other);
    App().OpenChat(contact);
    HWND composer = App().ChatWindow()->FindTab(contact)->composer;
    ASSERT_NE(composer, nullptr);
    for (int round = 0; round < 3; ++round) {
        SetFocus(composer);
        SetFocus(App().GetMainWindow());
    }
    PumpFor(200);
    EXPECT_EQ(fake.Count(account, PM_SET_TYPING), 0);

    SetFocus(composer);
    SendMessageW(composer, WM_CHAR, L'x', 0);
    SetFocus(App().GetMainWindow());
    SetFocus(composer);
    SetFocus(App().GetMainWindow());
    SendMessageW(*App().ChatWindow()->FindTab(contact), WM_TIMER, CChatDlg::TIMER_TYPING, 0);
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SET_TYPING) >= 2; }));
    PumpFor(200);
    std::vector<intptr_t> told;
    for (const FakeLogEntry& entry : fake.Log(account))
        if (entry.code == PM_SET_TYPING) told.push_back(entry.v2);
    EXPECT_EQ(told, (std::vector<intptr_t>{0, 1}));
}

TEST_F(AppMessages, TabsFollowTheContactsStatusTypingAliasAndRemoval)
{
    App().OpenChat(contact);
    ContactListDataService->PostTypingNotify(contact, 0);
    ASSERT_TRUE(PumpUntil([&] {
        const TabPage* tab = App().ChatWindow()->FindPage(contact);
        return tab->icons.GetCount() == 1 && tab->icons[0] == 49;
    }));
    // Typing over: the contact's own icons from its account (the fake gives its id's low byte).
    ContactListDataService->PostTypingNotify(contact, 1);
    ASSERT_TRUE(PumpUntil([&] {
        const TabPage* tab = App().ChatWindow()->FindPage(contact);
        return tab->icons.GetCount() == 1 && tab->icons[0] == (contact & 0xFF);
    }));
    ContactListDataService->SetPropertyString(contact, CZELString(L"CL Alias"), CZELString(L"Robert"));
    ContactListDataService->NotifyContactChanged(contact);
    ASSERT_TRUE(PumpUntil([&] { return Wide(App().ChatWindow()->FindPage(contact)->caption) == L"Robert"; }));
    ContactListDataService->RemoveContact(contact);
    ASSERT_TRUE(PumpUntil([&] { return !App().ChatWindow()->HasTab(contact); }));
}

// A batch of list changes announces no name or status: at its end every open tab reads its name and
// pictures again, except that a contact still typing keeps the typing picture until he stops.
TEST_F(AppMessages, AtTheEndOfABatchTheTabsReadTheirContactsAgainButTypingStays)
{
    const int other = run->NewContact(account, L"carol", L"Carol");
    App().OpenChat(contact);
    App().OpenChat(other);
    ContactListDataService->PostTypingNotify(contact, 0);
    ASSERT_TRUE(PumpUntil([&] {
        const TabPage* tab = App().ChatWindow()->FindPage(contact);
        return tab->icons.GetCount() == 1 && tab->icons[0] == 49;
    }));
    ContactListDataService->BeginUpdate();
    for (auto renamed : {std::make_pair(contact, L"Robert"), std::make_pair(other, L"Caroline")}) {
        ContactListDataService->SetPropertyString(renamed.first, CZELString(L"CL Alias"), CZELString(renamed.second));
        ContactListDataService->NotifyContactChanged(renamed.first);
    }
    StatusInfo inBatch;
    inBatch.images.Add(77);
    ContactListDataService->NotifyContactStatus(other, inBatch);
    ContactListDataService->EndUpdate();
    ASSERT_TRUE(PumpUntil([&] {
        return Wide(App().ChatWindow()->FindPage(contact)->caption) == L"Robert" &&
               Wide(App().ChatWindow()->FindPage(other)->caption) == L"Caroline";
    }));
    // Carol's pictures are her account's (the fake gives her id's low byte); Bob is still typing.
    const TabPage* carol = App().ChatWindow()->FindPage(other);
    ASSERT_EQ(carol->icons.GetCount(), 1);
    EXPECT_EQ(carol->icons[0], other & 0xFF);
    const TabPage* bob = App().ChatWindow()->FindPage(contact);
    ASSERT_EQ(bob->icons.GetCount(), 1);
    EXPECT_EQ(bob->icons[0], 49);
    ContactListDataService->PostTypingNotify(contact, 1);
    EXPECT_TRUE(PumpUntil([&] {
        const TabPage* tab = App().ChatWindow()->FindPage(contact);
        return tab->icons.GetCount() == 1 && tab->icons[0] == (contact & 0xFF);
    }));
}

// The accounts tell of typing only when it changes: a contact's status changing while he types leaves
// the typing picture on his tab (no later notice would put it back), and his stop shows his pictures
// as they are then.
TEST_F(AppMessages, AStatusChangeLeavesATypingContactsTypingPicture)
{
    App().OpenChat(contact);
    ContactListDataService->PostTypingNotify(contact, 0);
    auto icons = [&] {
        std::vector<int> shown;
        const TabPage* tab = App().ChatWindow()->FindPage(contact);
        for (int i = 0; tab && i < tab->icons.GetCount(); ++i) shown.push_back(tab->icons[i]);
        return shown;
    };
    ASSERT_TRUE(PumpUntil([&] { return icons() == std::vector<int>{49}; }));
    StatusInfo away;
    away.images.Add(77);
    ContactListDataService->NotifyContactStatus(contact, away);
    // Told after the status: once it shows, the status has been handled.
    ContactListDataService->SetPropertyString(contact, CZELString(L"CL Alias"), CZELString(L"Robert"));
    ContactListDataService->NotifyContactChanged(contact);
    ASSERT_TRUE(PumpUntil([&] { return Wide(App().ChatWindow()->FindPage(contact)->caption) == L"Robert"; }));
    EXPECT_EQ(icons(), std::vector<int>{49});
    // His stop shows the status that came meanwhile.
    ContactListDataService->PostTypingNotify(contact, 1);
    EXPECT_TRUE(PumpUntil([&] { return icons() == std::vector<int>{77}; }));
}

// A peer's client can start and stop typing without end, each a real change. A stop showed the
// pictures the account gave when asked, and each ask held the queue that brings messages until the
// account, busy with the flood, got to it: 100,000 notices held the next message for 20 s. The
// pictures of his last status are shown instead, and the account is asked nothing.
TEST_F(AppMessages, TypingStartedAndStoppedWithoutEndAsksTheAccountNothing)
{
    App().OpenChat(contact);
    StatusInfo away;
    away.images.Add(77);
    ContactListDataService->NotifyContactStatus(contact, away);
    const int asked = fake.Count(account, PM_GET_CONTACT_ICONS);
    for (int i = 0; i < 1000; ++i) ContactListDataService->PostTypingNotify(contact, i % 2);
    // The message comes through the same queues after every notice.
    Receive(L"done typing");
    ASSERT_TRUE(PumpUntil([&] { return !Tab().empty() && Tab().back() == L"done typing"; }));
    const TabPage* tab = App().ChatWindow()->FindPage(contact);
    ASSERT_NE(nullptr, tab);
    EXPECT_EQ(1, tab->icons.GetCount());
    EXPECT_EQ(77, tab->icons.GetCount() ? tab->icons[0] : 0);
    EXPECT_EQ(asked, fake.Count(account, PM_GET_CONTACT_ICONS));
}

// A peer's name with direction controls shows in its own order wherever it is shown: the contact
// list, the tab, the log's head, the bubbles. What is stored keeps the controls.
TEST_F(AppMessages, DirectionControlsInANameReorderNothingShown)
{
    struct {
        const char* name;
        std::wstring alias, shown;
    } cases[] = {
        {"right-to-left override", L"\x202E" L"ecila", L"ecila"},
        {"each embedding and override", L"a\x202A" L"b\x202B" L"c\x202C" L"d\x202D" L"e\x202E" L"f", L"abcdef"},
        {"isolates", L"\x2066" L"x\x2067" L"y\x2068" L"z\x2069", L"xyz"},
        {"nothing to drop", L"Bob \x05D0\x05D1", L"Bob \x05D0\x05D1"},
    };
    CNotifier& notifier = App().Resources()->Notifier();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CZELString alias(c.alias.c_str(), int(c.alias.size()));
        ContactListDataService->SetPropertyString(contact, CZELString(L"CL Alias"), alias);
        ContactListDataService->NotifyContactChanged(contact);
        // Both trees' nodes, which the list's own thread renames one after the other.
        ASSERT_TRUE(PumpUntil([&] {
            return Wide(App().ContactList()->FindContactNode(contact)->name) == c.shown &&
                   Wide(App().ContactList()->FindStatusContactNode(contact)->name) == c.shown;
        }));

        Receive(L"hello");
        ASSERT_TRUE(PumpUntil([&] { return notifier.Entries().GetCount() > 0; }));
        EXPECT_EQ(Wide(notifier.Entries()[notifier.Entries().GetCount() - 1].title), c.shown);
        notifier.ShowContactOnline(contact);
        notifier.ShowContactOffline(contact);
        for (int i = 0; i < notifier.Entries().GetCount(); ++i) {
            if (notifier.Entries()[i].kind != NK_STATUS) continue;
            EXPECT_NE(Wide(notifier.Entries()[i].body).find(L"[ " + c.shown + L" ]"), std::wstring::npos);
        }

        App().OpenChat(contact);
        EXPECT_EQ(Wide(App().ChatWindow()->FindPage(contact)->caption), c.shown);
        const CChatDlg::Tab* tab = App().ChatWindow()->FindTab(contact);
        std::wstring line;
        ASSERT_TRUE(tab->log->GetLastParagraphText(line, false));
        EXPECT_EQ(line, L" " + c.shown + L": hello");
        CZELString stored;
        ContactListDataService->GetPropertyString(contact, CZELString(L"CL Alias"), stored);
        EXPECT_EQ(Wide(stored), c.alias);
        App().ChatWindow()->CloseTab(contact);
        notifier.RemoveContactNotifications(contact);
    }
}

// Quitting signs every account off while the window still stands, and within a bounded time; what
// each account was in is kept for the next start.
TEST_F(AppMessages, QuitSignsEveryAccountOffWhileTheWindowStands)
{
    App().Settings().autoConnect = true;
    const unsigned second = run->NewAccount(L"carol");
    ASSERT_NE(second, 0u);
    const struct {
        unsigned id;
        int status;
    } accounts[] = {{account, AccountStatus::Online}, {second, AccountStatus::Away}};
    for (const auto& a : accounts) {
        ProtocolsManagerService->SetStatus(a.id, a.status);
        ASSERT_TRUE(PumpUntil([&] {
            int status = -1;
            return ProtocolsManagerService->GetStatus(a.id, &status) == 0 && status == a.status;
        }));
    }
    // The window says it is quitting: taken as the notice has painted.
    static bool shown;
    shown = false;
    HHOOK hook = SetWindowsHookExW(
        WH_CALLWNDPROCRET,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const CWPRETSTRUCT* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
            wchar_t text[32] = {};
            if (code == HC_ACTION && sent->message == WM_PAINT && !shown && GetWindowTextW(sent->hwnd, text, 32) &&
                std::wstring(text) == L"Quit ZEL...")
                shown = TestSupport::SaveScreenshot(GetParent(sent->hwnd), false, L"AppQuitting.png");
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    HWND window = App().GetMainWindow();
    const ULONGLONG asked = GetTickCount64();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_LT(GetTickCount64() - asked, ULONGLONG(CApplication::SignOffWaitMs));
    if (hook) UnhookWindowsHookEx(hook);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(IsWindow(window));
    // The services stay until the application goes: each account has signed off already.
    for (const auto& a : accounts) {
        int status = -1;
        EXPECT_EQ(ProtocolsManagerService->GetStatus(a.id, &status), 0);
        EXPECT_EQ(status, AccountStatus::Offline) << a.id;
        char stored = 0;
        EXPECT_TRUE(ProtocolsManagerService->GetAccountByte(a.id, L"Status", &stored));
        EXPECT_EQ(stored, char(a.status)) << a.id;
    }
}

// An account whose thread is busy (reading what a peer sent, say) never holds up the window: the
// window goes on answering while a message comes in (written to the history, which names the
// account), the contact comes online (a bubble naming the account) and the user sends through that
// account (which asks for its status).
TEST_F(AppMessages, TheWindowAnswersWhileAnAccountIsBusy)
{
    ASSERT_TRUE(App().Settings().histSaveHistory);
    App().Settings().notifySignOn = true;
    ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
    ASSERT_TRUE(PumpUntil([&] {
        int status = -1;
        return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Online;
    }));
    App().OpenChat(contact);
    ASSERT_EQ(fake.notify(account, FAKE_BUSY, 6000, L"", FAKE_NOTIFY_OWN), 1);
    HWND window = run->Window();
    std::atomic<int> answered{-1};
    std::thread user([&] {
        Sleep(500);  // the window has the message, the status and the send by then
        DWORD_PTR result = 0;
        answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0 ? 1 : 0;
    });
    Receive(L"came while busy");
    StatusInfo online;
    online.status = AccountStatus::Online;
    ContactListDataService->NotifyContactStatus(contact, online);
    EXPECT_EQ(App().SendMessageToContact(contact, L"while busy"), 1);
    PumpUntil([&] { return answered != -1; }, 10000);
    user.join();
    EXPECT_EQ(answered, 1) << "the window did not answer while the account was busy";
    // The message is in the history under the account's name, and the message sent goes once the
    // account is free again.
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SEND_MESSAGE) == 1; }, 20000));
    const std::vector<std::wstring> history = History();
    EXPECT_NE(std::find(history.begin(), history.end(), L"came while busy"), history.end());
}

// What arrives for a contact whose chat is not open makes its tab without asking the contact's
// account, busy meanwhile: the tab shows at once, with the pictures the contact list holds, and the
// window goes on answering. A received file ends on the account's thread, just before it turns busy.
TEST_F(AppMessages, ATabOpensWhileTheContactsAccountIsBusy)
{
    const int kBusyMs = 4000;
    const std::wstring history = Wide(CZELPath::GetHistDir());
    struct Cleanup {
        std::wstring file;
        ~Cleanup() { DeleteFileW(file.c_str()); }
    } cleanup{history + L"busy.txt"};
    struct Case {
        const char* name;
        const wchar_t* alias;
        // Asked of the account before it turns busy; then what comes from elsewhere while it is.
        std::function<void(int contact)> fromAccount;
        std::function<void(int contact)> fromElsewhere;
    };
    const Case cases[] = {
        {"a service line", L"Carol", [](int) {},
         [&](int contact) {
             MessageRecord message;
             message.messageNumber = ++number;
             message.flags = 2;
             message.kind = 5;
             message.text = L"asks for authorisation";
             ASSERT_TRUE(ContactListDataService->PostIncomingMessage(contact, message));
         }},
        {"a received file's end", L"Dave",
         [&](int contact) {
             const std::wstring offer = L"busy.txt\t1\t" + std::to_wstring(contact);
             ASSERT_EQ(fake.notify(account, ACC_FILE_BEGIN, 9, offer.c_str(), 0), 1);
             ASSERT_EQ(fake.notify(account, ACC_FILE_DATA, 9, L"x", 0), 1);
             ASSERT_EQ(fake.notify(account, ACC_FILE_END, 9, nullptr, 0), 1);
         },
         [](int) {}},
    };
    HWND window = run->Window();
    int picture = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int other = run->NewContact(account, c.alias, c.alias);
        StatusInfo announced;
        announced.status = AccountStatus::Online;
        announced.images.Add(++picture);
        ContactListDataService->NotifyContactStatus(other, announced);
        CZELArray<int> held;
        ASSERT_TRUE(PumpUntil([&] { return App().ContactList()->ContactImages(other, held) && held.GetCount() == 1; }));
        ASSERT_FALSE(App().ChatWindow() && App().ChatWindow()->HasTab(other));

        c.fromAccount(other);
        const ULONGLONG busySince = GetTickCount64();
        ASSERT_EQ(fake.notify(account, FAKE_BUSY, kBusyMs, L"", FAKE_NOTIFY_OWN), 1);
        PumpFor(200);  // the account's thread is asleep by then
        std::atomic<int> answered{-1};
        std::thread user([&] {
            Sleep(500);
            DWORD_PTR result = 0;
            answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0 ? 1 : 0;
        });
        c.fromElsewhere(other);
        const bool opened = PumpUntil([&] { return App().ChatWindow() && App().ChatWindow()->HasTab(other); });
        const ULONGLONG openedAfter = GetTickCount64() - busySince;
        PumpUntil([&] { return answered != -1; }, 10000);
        user.join();
        ASSERT_TRUE(opened);
        EXPECT_LT(openedAfter, ULONGLONG(kBusyMs)) << "the tab waited for the busy account";
        EXPECT_EQ(answered, 1) << "the window did not answer while the account was busy";
        const TabPage* tab = App().ChatWindow()->FindPage(other);
        ASSERT_NE(tab, nullptr);
        ASSERT_EQ(tab->icons.GetCount(), 1);
        EXPECT_EQ(tab->icons[0], picture);
        // The account is free again before the next case.
        const ULONGLONG freeAt = busySince + kBusyMs + 300;
        if (GetTickCount64() < freeAt) PumpFor(DWORD(freeAt - GetTickCount64()));
    }
    TestSupport::SaveScreenshot(App().ChatWindow()->GetWindow(), false, L"AppTabWhileAccountBusy.png");
}

TEST_F(AppMessages, AccountStatusesComeBackAfterARestart)
{
    ProtocolsManagerService->SetStatus(account, AccountStatus::FreeForChat);
    ASSERT_TRUE(PumpUntil([&] {
        int status = -1;
        return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::FreeForChat;
    }));
    run->Close();
    run.reset();
    fake.clearLog();

    AppRun again(folder);
    ASSERT_TRUE(again.started);
    ASSERT_EQ(ProtocolsManagerService->GetAccountCount(), 1);
    unsigned restored = ProtocolsManagerService->GetAccountId(0);
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(restored, PM_SET_STATUS) == 1; }));
    for (const FakeLogEntry& entry : fake.Log(restored)) {
        if (entry.code == PM_SET_STATUS) {
            EXPECT_EQ(entry.v1, intptr_t(AccountStatus::FreeForChat));
        }
    }
    char stored = 0;
    EXPECT_TRUE(ProtocolsManagerService->GetAccountByte(restored, L"Status", &stored));
    EXPECT_EQ(stored, char(AccountStatus::FreeForChat));
}

// What the user chose is what comes back: an account the network dropped (down at quit) starts with
// the status it had, one the user took offline stays offline.
TEST_F(AppMessages, TheStatusTheUserChoseComesBackNotTheOneTheNetworkForced)
{
    unsigned second = run->NewAccount(L"carol");
    ASSERT_NE(second, 0u);
    ProtocolsManagerService->SetStatus(account, AccountStatus::Away);
    ProtocolsManagerService->SetStatus(second, AccountStatus::Online);
    auto statusOf = [](unsigned id) {
        int status = -1;
        return ProtocolsManagerService->GetStatus(id, &status) == 0 ? status : -1;
    };
    ASSERT_TRUE(PumpUntil([&] { return statusOf(account) == AccountStatus::Away && statusOf(second) == AccountStatus::Online; }));
    ASSERT_EQ(fake.notify(account, FAKE_CONNECTION_LOST, 0, nullptr, 0), 1);
    ProtocolsManagerService->SetStatus(second, AccountStatus::Offline);
    ASSERT_TRUE(PumpUntil([&] { return statusOf(account) == AccountStatus::Offline && statusOf(second) == AccountStatus::Offline; }));
    run->Close();
    run.reset();
    fake.clearLog();

    AppRun again(folder);
    ASSERT_TRUE(again.started);
    ASSERT_EQ(ProtocolsManagerService->GetAccountCount(), 2);
    unsigned dropped = ProtocolsManagerService->GetAccountId(0);
    unsigned left = ProtocolsManagerService->GetAccountId(1);
    ASSERT_TRUE(PumpUntil([&] { return statusOf(dropped) == AccountStatus::Away; }));
    PumpFor(300);
    EXPECT_EQ(fake.Count(left, PM_SET_STATUS), 0);
    EXPECT_EQ(statusOf(left), AccountStatus::Offline);
}

TEST_F(AppMessages, TheGlobalStatusTableTakesTheCurrentLanguage)
{
    CZELString title;
    CZELArray<StatusEntry> table;
    App().FillGlobalStatusTable(title, table);
    EXPECT_EQ(Wide(title), L"Global status");
    ASSERT_EQ(table.GetCount(), 15);
    int order[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 3, 4, 1, 0};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(table[i].status, order[i]);
    EXPECT_EQ(Wide(table[0].name), L"Free for Chat");
    EXPECT_EQ(table[0].images.GetCount(), 2);
    EXPECT_EQ(table[12].images[0], 8);
    EXPECT_EQ(table[10].images.GetCount(), 1);
    EXPECT_EQ(table[14].images[0], 13);

    // A language change reaches the manager, which asks for the table again.
    App().Settings().language = L"Test";
    App().Resources()->OnOptionChanged(OPT_LANGUAGE);
    App().ApplyOption(OPT_LANGUAGE);
    ASSERT_TRUE(PumpUntil([&] {
        StatusEntry offline;
        ProtocolsManagerService->GetStatusInfo(0, 0, &offline);
        return Wide(offline.name) == L"\x0412\x044b\x043a\x043b\x044e\x0447\x0435\x043d";
    }));
    App().Settings().language = L"English";
    App().Resources()->OnOptionChanged(OPT_LANGUAGE);
}

// A peer's text can hold a zero character or half of a surrogate pair, which the chat showed as they
// came while the history kept the text only up to the zero, and each half as a replacement mark: after
// a restart the rest was gone or other characters stood there. Both now keep it whole, each as the
// replacement mark; a whole pair stays itself.
TEST_F(AppMessages, ATextWithAZeroCharacterOrHalfAPairIsKeptWholeAsShown)
{
    const struct {
        const char* name;
        std::wstring text, expected;
    } cases[] = {
        {"zeros", std::wstring(L"abc\0def\0", 8), L"abc\xFFFD" L"def\xFFFD"},
        {"first half at the end", L"abc\xD83D", L"abc\xFFFD"},
        {"second half at the start", L"\xDE00" L"abc", L"\xFFFD" L"abc"},
        {"halves the wrong way round", L"a\xDE00\xD83D" L"b", L"a\xFFFD\xFFFD" L"b"},
        {"two first halves, then a pair", L"\xD83D\xD83D\xDE00", L"\xFFFD\xD83D\xDE00"},
        {"a pair", L"\xD83D\xDE00", L"\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (App().ChatWindow()) App().ChatWindow()->CloseTab(contact);
        run->History().Delete(contact);
        MessageRecord message;
        message.messageNumber = ++number;
        message.kind = -1;
        message.text = CZELString(c.text.c_str(), int(c.text.size()));
        ASSERT_TRUE(ContactListDataService->PostIncomingMessage(contact, message));
        ASSERT_TRUE(PumpUntil([&] { return History().size() == 1; }));
        EXPECT_EQ(std::vector<std::wstring>{c.expected}, History());
        App().OpenChat(contact);
        EXPECT_EQ(std::vector<std::wstring>{c.expected}, Tab());
    }
}

// Half of a surrogate pair pasted into the composer went to the account and showed in the chat as it
// was, while the history kept a replacement mark in its place. The mark is what goes, shows and stays.
TEST_F(AppMessages, HalfAPairTheUserSendsIsSentShownAndKeptAsOneMark)
{
    ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
    ASSERT_TRUE(PumpUntil([&] {
        int status = -1;
        return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Online;
    }));
    App().OpenChat(contact);
    const CChatDlg::Tab* tab = App().ChatWindow()->FindTab(contact);
    ASSERT_NE(tab, nullptr);
    SetWindowTextW(tab->composer, L"a\xD83D" L"b\xDE00");
    SendMessageW(tab->composer, WM_CHAR, L'\r', 0);
    ASSERT_TRUE(PumpUntil([&] { return fake.Count(account, PM_SEND_MESSAGE) == 1; }));
    const std::wstring expected = L"a\xFFFD" L"b\xFFFD";
    for (const FakeLogEntry& entry : fake.Log(account)) {
        if (entry.code == PM_SEND_MESSAGE) {
            EXPECT_EQ(std::wstring(entry.text), expected);
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return History().size() == 1; }));
    EXPECT_EQ(std::vector<std::wstring>{expected}, History());
    ASSERT_TRUE(PumpUntil([&] { return Tab().size() == 1; }));
    EXPECT_EQ(std::vector<std::wstring>{expected}, Tab());
}
