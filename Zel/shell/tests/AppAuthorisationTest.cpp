// Authorisation in the whole program, with the real Dax plug-in against its fake MRIM servers, at 96
// and 192 dpi in a main window twice as wide as the dialog templates: the request's reason, asked
// from the contact's menu, is typed in a field as wide as the window; an incoming request shows the
// skin's authorisation picture in the contact list and in its chat, not the message one. The
// screenshots are kept.
#include "Zel/shell/tests/AppDaxSupport.h"

#include "Dax/DaxResources.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/shell/ZelResources.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/chat/ChatDlg.h"
#include "Zel/chat/ChatTabPan.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace AppTest;
using MrimTest::Wire;

namespace {

// The visible window of this process that holds the control id, or null.
HWND FindDialogWith(int id)
{
    struct Search {
        int id;
        HWND found;
    } search = {id, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
            if (!GetDlgItem(window, s->id)) return TRUE;
            s->found = window;
            return FALSE;
        },
        LPARAM(&search));
    return search.found;
}

class AppAuthorisation : public AppWithDaxAccount {
protected:
    AppAuthorisation() : AppWithDaxAccount(L"AppAuthorisationTest") {}
    void SetUp() override
    {
        AppWithDaxAccount::SetUp();
        if (HasFatalFailure()) return;
        // Twice the width the templates are laid out for, as on a wide handheld screen.
        SetWindowPos(run->Window(), HWND_TOP, 0, 0, GetParam() * 5, GetParam() * 7 / 2, SWP_SHOWWINDOW);
        PumpFor(100);
    }
};

}  // namespace

TEST_P(AppAuthorisation, TheRequestsReasonIsTypedInAFieldAsWideAsTheWindow)
{
    {
        CZELLock hold(List().Lock());
        CCLContactNode* node = List().FindStatusContactNode(bob);
        ASSERT_NE(nullptr, node);
        Select(node);
    }
    // The user opens the contact's menu with the right soft key, goes down to "Request
    // authorization" (second, after "Send message") and presses Enter; the driver looks at the
    // dialog that opens and cancels it.
    std::atomic<bool> menuShown{false};
    RECT field = {}, client = {};
    bool dialogShown = false;
    std::thread driver([&] {
        HWND menu = nullptr;
        for (int i = 0; i < 500 && !(menu = FindWindowExW(nullptr, nullptr, L"ZELMENUWNDCLASS", nullptr)); ++i)
            Sleep(10);
        if (!menu) return;
        menuShown = true;
        Sleep(600);  // a release sooner is taken for the key that opened the menu
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYUP, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(menu, WM_KEYUP, VK_RETURN, 0);
        HWND dialog = nullptr;
        for (int i = 0; i < 500 && !(dialog = FindDialogWith(IDC_ASK_TEXT)); ++i) Sleep(10);
        if (!dialog) return;
        dialogShown = true;
        Sleep(300);
        GetClientRect(dialog, &client);
        field = TestSupport::RectIn(GetDlgItem(dialog, IDC_ASK_TEXT), dialog);
        TestSupport::SaveScreenshot(dialog, false, Shot(L"auth_request_reason").c_str());
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageW(run->Window(), WM_COMMAND, IDM_SOFTKEY_RIGHT, 0);
    PumpFor(200);
    driver.join();
    ASSERT_TRUE(menuShown) << "no menu for the contact";
    ASSERT_TRUE(dialogShown) << "no dialog for the request's reason";
    const int margin = Scale(12);
    EXPECT_LE(field.left, margin);
    EXPECT_GE(field.right, client.right - margin) << "the field ends at " << field.right << " of " << client.right;
    EXPECT_EQ(0, server->Count(Mrim::CmdMessage)) << "a cancelled request sends nothing";
}

TEST_P(AppAuthorisation, AnIncomingRequestShowsTheAuthorisationPicture)
{
    Mrim::Bytes block = Mrim::ToBase64(Wire().U32(2).Lps("Bob").Lps("Please"));
    server->SendPacket(Mrim::CmdMessageIncoming, 0, Wire().U32(9).U32(0x0C).Lps("bob@example.org").Lps(block).U32(0));
    ASSERT_TRUE(PumpUntil([&] { return List().UnreadCount(bob) == 1; }));
    int picture = -1;
    {
        CZELLock hold(List().Lock());
        picture = List().Unread().at(bob).messages.front().second;
    }
    RedrawWindow(run->Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(300);
    TestSupport::SaveScreenshot(run->Window(), false, Shot(L"auth_request_incoming").c_str());
    ASSERT_NE(nullptr, GuiImages());
    auto nameOf = [](int index) {
        CZELString name = GuiImages()->GetName(index);
        return std::wstring(name.GetBuffer() ? name.GetBuffer() : L"");
    };
    EXPECT_EQ(L"proto_authrequest.png", nameOf(picture)) << "in the contact list";

    // Opened, the chat shows the request's line with the same picture.
    run->App().OpenChat(bob);
    CChatDlg* chat = run->App().ChatWindow();
    ASSERT_NE(nullptr, chat);
    ASSERT_TRUE(PumpUntil([&] { return chat->FindTab(bob) && chat->FindTab(bob)->entries.GetCount() > 0; }));
    const CZELArray<ChatLogEntry>& lines = chat->FindTab(bob)->entries;
    EXPECT_EQ(L"proto_authrequest.png", nameOf(lines[lines.GetCount() - 1].kind)) << "in the chat";
    TestSupport::SaveScreenshot(chat->GetWindow(), false, Shot(L"auth_request_chat").c_str());
}

// With the chat closed (hidden, Bob's tab kept), what arrives marks Bob's tab with its own picture,
// the one the contact list shows for it: the request's, not the message one.
TEST_P(AppAuthorisation, WhatArrivesInAClosedChatShowsItsOwnPictureOnTheTab)
{
    struct Case {
        const char* name;
        Mrim::Bytes packet;
        const wchar_t* picture;  // the skin's picture the tab shows, empty for the list's
    } cases[] = {
        {"authorisation request",
         Wire().U32(9).U32(0x0C).Lps("bob@example.org")
             .Lps(Mrim::ToBase64(Wire().U32(2).Lps("Bob").Lps("Please")))
             .U32(0),
         L"proto_authrequest.png"},
        {"message", Wire().U32(10).U32(0x00100000).Lps("bob@example.org").Lps16(L"Hello").U32(0), L""},
    };
    ASSERT_NE(nullptr, GuiImages());
    auto nameOf = [](int index) {
        CZELString name = GuiImages()->GetName(index);
        return std::wstring(name.GetBuffer() ? name.GetBuffer() : L"");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run->App().OpenChat(bob);
        CChatDlg* chat = run->App().ChatWindow();
        ASSERT_NE(nullptr, chat);
        ASSERT_TRUE(PumpUntil([&] { return chat->HasTab(bob); }));
        ASSERT_EQ(-1, chat->FindPage(bob)->alert) << "the tab shown, nothing left to see";
        SendMessageW(chat->GetWindow(), WM_CLOSE, 0, 0);
        ASSERT_FALSE(IsWindowVisible(chat->GetWindow()));
        const int before = List().UnreadCount(bob);

        server->SendPacket(Mrim::CmdMessageIncoming, 0, c.packet);
        ASSERT_TRUE(PumpUntil([&] { return List().UnreadCount(bob) == before + 1; }));
        int listed = -1;
        {
            CZELLock hold(List().Lock());
            listed = List().Unread().at(bob).messages.back().second;
        }
        ASSERT_TRUE(chat->HasTab(bob));
        const int onTab = chat->FindPage(bob)->alert;
        EXPECT_EQ(listed, onTab) << nameOf(onTab) << " on the tab, " << nameOf(listed) << " in the list";
        if (*c.picture) {
            EXPECT_EQ(c.picture, nameOf(onTab));
        }
        // Shown again without choosing the tab, the strip shows the picture.
        chat->Show(true);
        RedrawWindow(chat->GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpFor(300);
        TestSupport::SaveScreenshot(chat->GetWindow(), false,
                                    Shot(L"tab_alert_" + std::wstring(c.name, c.name + strlen(c.name))).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Densities, AppAuthorisation, ::testing::Values(96, 192));
