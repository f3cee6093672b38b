// A chat fed by the test plug-in from its own thread through the contact-list data, as a real
// protocol does: an incoming message fills the contact's open tab, a typing notice puts the typing
// picture on the tab, typing over gives the contact's icons back, and a tab behind another is
// alerted until the user turns to it. A file the contact sends is told in the contact's chat.
#include "Zel/chat/ChatLogView.h"
#include "Zel/core/tests/plugins/FakeAccountPlugin.h"
#include "Zel/shell/tests/AppTestSupport.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/notify/Notifier.h"
#include "ZELCommon/ZELPath.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AppTest;

TEST(AppChatPlugin, IncomingMessageAndTypingNoticeFromThePluginReachTheOpenTab)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder(L"AppChatPluginTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    unsigned account = run.NewAccount(L"alice");
    ASSERT_NE(account, 0u);
    int contact = run.NewContact(account, L"bob", L"Bob");
    run.App().OpenChat(contact);
    CChatDlg* chat = run.App().ChatWindow();
    ASSERT_TRUE(chat->HasTab(contact));

    ASSERT_EQ(fake.notify(account, FAKE_INCOMING_MESSAGE, contact, L"hello from bob", 7), 1);
    ASSERT_TRUE(PumpUntil([&] {
        const CChatDlg::Tab* tab = chat->FindTab(contact);
        for (int i = 0; tab && i < tab->entries.GetCount(); ++i)
            if (tab->entries[i].direction == ChatLineIncoming && tab->entries[i].text == L"hello from bob") return true;
        return false;
    }));
    const CChatDlg::Tab* tab = chat->FindTab(contact);
    ASSERT_NE(tab->log, nullptr);
    EXPECT_GE(tab->log->GetParagraphCount(), 1);

    ASSERT_EQ(fake.notify(account, FAKE_TYPING, contact, nullptr, 0), 1);
    ASSERT_TRUE(PumpUntil([&] {
        const TabPage* t = chat->FindPage(contact);
        return t->icons.GetCount() == 1 && t->icons[0] == 49;
    }));
    ASSERT_EQ(fake.notify(account, FAKE_TYPING, contact, nullptr, 1), 1);
    ASSERT_TRUE(PumpUntil([&] {
        const TabPage* t = chat->FindPage(contact);
        return t->icons.GetCount() == 1 && t->icons[0] == (contact & 0xFF);
    }));

    // A message for a tab behind another alerts it; turning to the tab clears the alert.
    int other = run.NewContact(account, L"carol", L"Carol");
    run.App().OpenChat(other);
    ASSERT_EQ(chat->GetCurrentPageId(), other);
    ASSERT_EQ(fake.notify(account, FAKE_INCOMING_MESSAGE, contact, L"are you there?", 8), 1);
    ASSERT_TRUE(PumpUntil([&] { return chat->FindPage(contact)->alert != -1; }));
    chat->ShowTab(contact);
    EXPECT_EQ(chat->FindPage(contact)->alert, -1);
}

// The arrows at the composer's edges: the caret jumps to the text's start or end on the first or
// last line, and past either end the focus moves on to the window's next or previous control.
TEST(AppChatPlugin, ComposerArrowsJumpToTheEdgesThenMoveTheFocus)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder(L"AppChatComposerKeysTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    unsigned account = run.NewAccount(L"alice");
    ASSERT_NE(account, 0u);
    int contact = run.NewContact(account, L"bob", L"Bob");
    run.App().OpenChat(contact);
    CChatDlg* chat = run.App().ChatWindow();
    ASSERT_NE(chat->Bar(), nullptr);
    HWND composer = chat->FindTab(contact)->composer;
    SetWindowTextW(composer, L"abc");
    SetFocus(composer);
    ASSERT_EQ(GetFocus(), composer);
    auto press = [&](int key) { SendMessageW(composer, WM_KEYDOWN, WPARAM(key), 0); };
    auto selection = [&] {
        DWORD from = 0, to = 0;
        SendMessageW(composer, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return std::make_pair(int(from), int(to));
    };

    SendMessageW(composer, EM_SETSEL, 1, 1);
    press(VK_UP);
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    EXPECT_EQ(GetFocus(), composer);
    SendMessageW(composer, EM_SETSEL, 1, 1);
    press(VK_DOWN);
    EXPECT_EQ(selection(), std::make_pair(3, 3));
    EXPECT_EQ(GetFocus(), composer);

    // At the end, Right leaves the composer; at the start, Left leaves it the other way.
    press(VK_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() != composer; }));
    SetFocus(composer);
    SendMessageW(composer, EM_SETSEL, 0, 0);
    press(VK_LEFT);
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() != composer; }));
}

namespace {

// The text of the contact's event lines, in order.
std::vector<std::wstring> EventLines(CChatDlg& chat, int contact)
{
    std::vector<std::wstring> lines;
    const CChatDlg::Tab* tab = chat.FindTab(contact);
    for (int i = 0; tab && i < tab->entries.GetCount(); ++i)
        if (tab->entries[i].direction == ChatLineEvent) lines.push_back(Wide(tab->entries[i].name));
    return lines;
}

}  // namespace

// A file a contact sends is never saved silently: the contact's chat says what it was saved as
// (its name and folder), or that it was not and why, with the name as stored; the tab is made when
// there is none.
TEST(AppChatPlugin, AReceivedFileIsToldInTheSendersChat)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder(L"AppFileReceivedTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    unsigned account = run.NewAccount(L"alice");
    ASSERT_NE(account, 0u);
    int contact = run.NewContact(account, L"bob", L"Bob");
    CChatDlg* chat = run.App().ChatWindow();
    ASSERT_FALSE(chat->HasTab(contact));
    // Received files go where the program keeps its history (the protocols manager's folder).
    const std::wstring history = Wide(CZELPath::GetHistDir());
    struct Cleanup {
        std::wstring history;
        ~Cleanup()
        {
            for (const wchar_t* name : {L"photo.jpg", L"photo (2).jpg", L"gpj.exe"}) DeleteFileW((history + name).c_str());
        }
    } cleanup{history};
    const std::wstring bob = L"\t" + std::to_wstring(contact);
    struct Case {
        const char* name;
        int key;
        std::wstring offer;  // name and size
        std::vector<std::wstring> blocks;
        std::wstring line;
        std::wstring file;  // saved here, empty when nothing
    } cases[] = {
        {"saved", 1, L"photo.jpg\t6", {L"abc", L"def"}, L"File received, saved as " + history + L"photo.jpg", L"photo.jpg"},
        {"saved beside a file of that name", 2, L"photo.jpg\t2", {L"xy"},
         L"File received, saved as " + history + L"photo (2).jpg", L"photo (2).jpg"},
        {"a name with direction marks", 3, L"\u202Egpj.exe\t1", {L"z"}, L"File received, saved as " + history + L"gpj.exe",
         L"gpj.exe"},
        {"longer than offered", 4, L"big.bin\t2", {L"abc"}, L"File not received (more bytes came than offered): big.bin", L""},
        {"cut short", 5, L"cut.bin\t9", {L"abc"}, L"File not received (it ended before it was whole): cut.bin", L""},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(fake.notify(account, ACC_FILE_BEGIN, c.key, (c.offer + bob).c_str(), 0), 1);
        for (const std::wstring& block : c.blocks) ASSERT_EQ(fake.notify(account, ACC_FILE_DATA, c.key, block.c_str(), 0), 1);
        ASSERT_EQ(fake.notify(account, ACC_FILE_END, c.key, nullptr, 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return EventLines(*chat, contact).size() > seen; }));
        std::vector<std::wstring> lines = EventLines(*chat, contact);
        ASSERT_EQ(lines.size(), seen + 1);
        EXPECT_EQ(lines.back(), c.line);
        ++seen;
        if (!c.file.empty()) {
            std::string bytes;
            for (const std::wstring& block : c.blocks) bytes += std::string(block.begin(), block.end());
            EXPECT_EQ(TestSupport::TempFolder::Read(history + c.file), bytes);
        }
    }
    run.App().OpenChat(contact);
    HWND window = chat->GetWindow();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    TestSupport::Image shot;
    ASSERT_TRUE(TestSupport::CaptureWindow(window, false, &shot));
    TestSupport::WriteFileBytes(TestSupport::ScreenshotPath(L"AppFileReceivedLines.png"), TestSupport::EncodePng(shot));
}
