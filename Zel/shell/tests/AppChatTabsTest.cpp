// A chat tab in the whole program, with the real Dax plug-in against its fake MRIM servers: the tab
// shows what the contact list shows of its contact, its name and its pictures, also when they
// changed in a batch of list changes (an account loading its list, or marking its contacts offline),
// which announces none of them one by one; and also when the batch was another account's.
#include "Zel/shell/tests/AppDaxSupport.h"

#include "Dax/proto/ContactListPacket.h"
#include "Zel/chat/ChatDlg.h"
#include "Zel/shell/app/GuiResources.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <string>
#include <vector>

using namespace AppTest;
using MrimTest::Wire;

namespace {

class AppChatTabs : public AppWithDaxAccount {
protected:
    AppChatTabs() : AppWithDaxAccount(L"AppChatTabsTest") {}

    CChatDlg& Chat() { return *run->App().ChatWindow(); }

    // Bob's tab open, showing what the fixture's list gave him: his name and the mark of a contact
    // who has not authorised us.
    void OpenBobsTab()
    {
        run->App().OpenChat(bob);
        ASSERT_NE(nullptr, run->App().ChatWindow());
        ASSERT_TRUE(Chat().HasTab(bob));
        ASSERT_EQ(L"Bob", Caption());
        ASSERT_EQ(std::vector<std::wstring>{L"proto_authrequired.png"}, TabPictures());
    }

    std::wstring Caption() { return Wide(Chat().FindPage(bob)->caption); }
    std::vector<std::wstring> TabPictures() { return Names(Chat().FindPage(bob)->icons); }
    std::vector<std::wstring> ListPictures()
    {
        CZELArray<int> images;
        List().ContactImages(bob, images);
        return Names(images);
    }
    std::wstring ListName()
    {
        CZELLock hold(List().Lock());
        CCLContactNode* node = List().FindStatusContactNode(bob);
        return node ? Wide(node->name) : std::wstring();
    }

    static std::vector<std::wstring> Names(const CZELArray<int>& images)
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < images.GetCount(); ++i) names.push_back(Wide(GuiImages()->GetName(images[i])));
        return names;
    }

    void Shoot(const wchar_t* what)
    {
        Chat().Show(true);
        RedrawWindow(Chat().GetWindow(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpFor(300);
        TestSupport::SaveScreenshot(Chat().GetWindow(), false, Shot(what).c_str());
    }
};

// Counts the chat tabs' messages the main window gets on this thread, sent to it from another
// thread or posted.
class TabMessages {
public:
    TabMessages()
        : sent(SetWindowsHookExW(WH_CALLWNDPROC, Sent, nullptr, GetCurrentThreadId())),
          posted(SetWindowsHookExW(WH_GETMESSAGE, Posted, nullptr, GetCurrentThreadId()))
    {
        count = 0;
    }
    ~TabMessages()
    {
        if (sent) UnhookWindowsHookEx(sent);
        if (posted) UnhookWindowsHookEx(posted);
    }
    bool Hooked() const { return sent && posted; }
    static int count;

private:
    static bool IsTabMessage(UINT message)
    {
        return message == CApplicationBase::WM_APP_TAB_UPDATES;
    }
    static LRESULT CALLBACK Sent(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HC_ACTION && IsTabMessage(reinterpret_cast<const CWPSTRUCT*>(lParam)->message)) ++count;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK Posted(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HC_ACTION && wParam == PM_REMOVE && IsTabMessage(reinterpret_cast<const MSG*>(lParam)->message))
            ++count;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK sent, posted;
};
int TabMessages::count = 0;

}  // namespace

// The connection drops with Bob's tab open; signed on again, the server's list names him anew, says
// he has authorised us and puts him in our visible list. The list comes in one batch, as does the
// sign-off's marking of every contact offline: the tab follows all the same.
TEST_P(AppChatTabs, TheTabFollowsWhatTheListSaysAfterTheConnectionDrops)
{
    ASSERT_NO_FATAL_FAILURE(OpenBobsTab());
    server->afterLogin = {MrimTest::Packet(
        Mrim::CmdContactList, 0,
        MrimTest::ContactListBody({L"Work"}, {{"bob@example.org", L"Robert", 0, 1, Mrim::ContactVisibleList, 0}}))};
    server->Drop();
    ASSERT_TRUE(PumpUntil([&] { return AccountStatusOf(account) == AccountStatus::Offline; }));
    ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
    ASSERT_TRUE(PumpUntil([&] { return AccountStatusOf(account) == AccountStatus::Online; }));
    ASSERT_TRUE(PumpUntil([&] { return ListName() == L"Robert"; })) << "the list shows " << ListName();
    ASSERT_EQ(std::vector<std::wstring>{L"proto_invislist.png"}, ListPictures());

    EXPECT_TRUE(PumpUntil([&] { return Caption() == L"Robert"; })) << "the tab says " << Caption();
    EXPECT_TRUE(PumpUntil([&] { return TabPictures() == ListPictures(); }))
        << "the tab shows " << ::testing::PrintToString(TabPictures());
    Shoot(L"chat_tab_after_list_load");
}

// Bob authorises us while another account's list is loading (a batch held open here, as a long
// list keeps it): his mark goes from the list and from his tab once that batch ends.
TEST_P(AppChatTabs, AChangeDuringAnotherAccountsListLoadReachesTheTab)
{
    ASSERT_NO_FATAL_FAILURE(OpenBobsTab());
    const int lines = Chat().FindTab(bob)->entries.GetCount();
    ContactListDataService->BeginUpdate();
    server->SendPacket(Mrim::CmdAuthorizeAck, 0, Wire().Lps("bob@example.org"));
    // The acceptance's line in the chat: the account has handled the packet.
    const bool handled = PumpUntil([&] { return Chat().FindTab(bob)->entries.GetCount() > lines; });
    ContactListDataService->EndUpdate();
    ASSERT_TRUE(handled);
    ASSERT_TRUE(PumpUntil([&] { return ListPictures().empty(); }))
        << "the list shows " << ::testing::PrintToString(ListPictures());

    EXPECT_TRUE(PumpUntil([&] { return TabPictures().empty(); }))
        << "the tab shows " << ::testing::PrintToString(TabPictures());
    EXPECT_EQ(L"Bob", Caption());
}

// Bob's client changes his status without end, each time to another. The window does not take its
// messages while the flood comes: the queue that brings them handles every status all the same, and
// the window then hears of them once, and shows the last. Each status was a wait on the window, so
// the flood waited for the window and kept the next message from the chat: a hundred thousand
// statuses, twenty seconds.
TEST_P(AppChatTabs, AFloodOfStatusChangesReachesTheTabInOneMessage)
{
    ASSERT_NO_FATAL_FAILURE(OpenBobsTab());
    auto statusPacket = [](unsigned status) {
        return MrimTest::Packet(Mrim::CmdUserStatus, 0,
                                Wire().U32(status).Lps("").Lps16(L"").Lps16(L"").Lps("bob@example.org").U32(0x3FF).Lps(""));
    };
    auto listShowsOnline = [&] {
        CZELLock hold(List().Lock());
        CCLContactNode* node = List().FindStatusContactNode(bob);
        return node && node->statusType >= 2;
    };
    ASSERT_TRUE(server->Send(statusPacket(1)));
    ASSERT_TRUE(PumpUntil(listShowsOnline));
    PumpFor(100);

    TabMessages tabMessages;
    ASSERT_TRUE(tabMessages.Hooked());
    const int statuses = 3000;
    Mrim::Bytes flood;
    for (int i = 0; i < statuses; ++i) {
        const Mrim::Bytes packet = statusPacket(i % 2 ? 1 : 2);
        flood.insert(flood.end(), packet.begin(), packet.end());
    }
    // Last, off line: the list's own queue, which hears of each status as the other queue does,
    // shows it once both have been told of every status.
    const Mrim::Bytes last = statusPacket(0);
    flood.insert(flood.end(), last.begin(), last.end());
    ASSERT_TRUE(server->Send(flood));
    const ULONGLONG end = GetTickCount64() + 30000;
    while (listShowsOnline() && GetTickCount64() < end) Sleep(20);
    ASSERT_FALSE(listShowsOnline()) << "the list never heard the last status";
    // What the other queue does with a status takes microseconds.
    Sleep(500);

    const int lines = Chat().FindTab(bob)->entries.GetCount();
    ASSERT_TRUE(server->SendPacket(Mrim::CmdMessageIncoming, 0,
                                   Wire().U32(501).U32(0x00100000).Lps("bob@example.org").Lps16(L"after").U32(0)));
    ASSERT_TRUE(PumpUntil([&] { return Chat().FindTab(bob)->entries.GetCount() > lines; }, 60000));
    PumpFor(100);
    EXPECT_EQ(ListPictures(), TabPictures());
    EXPECT_EQ(1, TabMessages::count);
}

INSTANTIATE_TEST_SUITE_P(Densities, AppChatTabs, ::testing::Values(96));
