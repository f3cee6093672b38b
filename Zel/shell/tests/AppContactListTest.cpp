// The contact list in the whole program: the real core services and a fake account that changes its
// list from its own thread; the list follows in both views, a group is renamed through the text
// input dialog, the account's status menu brings it online, and keys and taps move the selection
// and open chats, the menu key opens the selected row's menu beside it, a header folds once for a
// tap on its arrow or a double tap, and "Copy contact name" copies the whole account name; another
// account's batch keeps no contact drawn as he was.
#include "Zel/shell/tests/AppTestSupport.h"
#include "Zel/shell/tests/KeyPresses.h"

#include "Handheld/ShellUi.h"
#include "Zel/chat/MessageHistoryDialog.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/tests/RecordBytes.h"
#include "Zel/shell/ZelResources.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace AppTest;

namespace {

// Picks the item with the wanted number, or the one with the wanted text.
struct Picker {
    int number = -1;
    std::wstring text;
    int shown = 0;
    // Where the last menu was placed.
    POINT anchor = {};
    int alignment = -1;

    static PopupMenuResult Run(void* context, const CPopupMenu& menu, const RECT&, const POINT& anchor, int alignment)
    {
        auto* picker = static_cast<Picker*>(context);
        ++picker->shown;
        picker->anchor = anchor;
        picker->alignment = alignment;
        for (int i = 0; i < menu.items.GetCount(); ++i) {
            const CMenuItem& item = menu.items[i];
            if (item.kind == MENU_ITEM_SEPARATOR) continue;
            if (item.commandId == picker->number || (!picker->text.empty() && Wide(item.text) == picker->text))
                return PopupMenuResult{item.callback, item.commandId, item.argument};
        }
        return NothingChosen;
    }
};

class AppContactList : public ::testing::Test {
protected:
    AppContactList() : folder(L"AppContactListTest") {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        run.reset(new AppRun(folder));
        ASSERT_TRUE(run->started);
        ASSERT_TRUE(fake.Loaded());
        account = run->NewAccount(L"alice");
        ASSERT_NE(account, 0u);
        SetPopupMenuRunner(&Picker::Run, &picker);
    }
    void TearDown() override
    {
        SetPopupMenuRunner(nullptr, nullptr);
        run.reset();
    }

    CContactListCtrl& List() { return *run->App().ContactList(); }

    // What the account made for a request: the item it logged.
    intptr_t Request(int code, intptr_t value, const wchar_t* text, int mode = 0)
    {
        size_t before = Made(code).size();
        EXPECT_EQ(fake.notify(account, code, value, text, mode), 1);
        EXPECT_TRUE(PumpUntil([&] { return Made(code).size() > before; }));
        std::vector<intptr_t> made = Made(code);
        return made.empty() ? 0 : made.back();
    }
    std::vector<intptr_t> Made(int code)
    {
        std::vector<intptr_t> items;
        for (const FakeLogEntry& entry : fake.Log(account))
            if (entry.code == code) items.push_back(entry.v1);
        return items;
    }

    // A header by its kind and item id: a status group, a group of the account or the account.
    CCLNode* Header(CLNodeKind kind, intptr_t item)
    {
        switch (kind) {
        case CLStatusGroup: return List().FindStatusGroup(int(item));
        case CLAccount: return List().FindAccountNode(unsigned(item));
        default: return List().FindGroupNode(int(item), account);
        }
    }
    bool Expanded(CLNodeKind kind, intptr_t item)
    {
        CZELLock hold(List().Lock());
        CCLNode* node = Header(kind, item);
        return node && node->expanded;
    }
    // The open state the settings keep for the header (false when none is kept).
    bool StoredOpen(CLNodeKind kind, intptr_t item)
    {
        bool open = false;
        IContactListHost& host = List().Host();
        if (kind == CLStatusGroup) host.GetSettingOpen(CCLStatusGroupNode::ExpandKey(int(item)), &open);
        else if (kind == CLAccount) host.GetAccountOpen(unsigned(item), &open);
        else host.GetGroupOpen(int(item), &open);
        return open;
    }
    // The y of a node's row in the list's window, found by selecting down the list away from the
    // arrows; -1 when it is not shown.
    int RowOf(CLNodeKind kind, intptr_t item)
    {
        RECT client = {};
        GetClientRect(List(), &client);
        for (int y = 0; y < client.bottom; ++y) {
            if (!List().SelectAt(client.right - 4, y)) continue;
            CZELLock hold(List().Lock());
            CCLNode* node = List().Selected();
            if (node && node->Kind() == kind && node->ItemId() == item) return y + 2;
        }
        return -1;
    }
    // A tap as the window gets it; a double tap is a tap, then the second press as the system
    // reports it and its release.
    // A group "Friends" holding amy, shown with the list in one column; the group's id, 0 when the
    // contact never showed.
    int GroupOfAmyInOneColumn()
    {
        const int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
        const int amy = int(Request(FAKE_ADD_CONTACT, group, L"amy"));
        if (!PumpUntil([&] { return List().HasContact(amy); })) return 0;
        List().SetColumns(1);
        PumpFor(100);
        return group;
    }

    void Tap(int x, int y)
    {
        SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(List(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        PumpFor(50);
    }
    void DoubleTap(int firstX, int secondX, int y)
    {
        Tap(firstX, y);
        SendMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(secondX, y));
        SendMessageW(List(), WM_LBUTTONUP, 0, MAKELPARAM(secondX, y));
        PumpFor(50);
    }

    std::vector<std::wstring> Names(CCLNode* parent)
    {
        std::vector<std::wstring> names;
        for (CCLNode* child = parent ? parent->firstChild : nullptr; child; child = child->next)
            if (child->Kind() == CLContact) names.push_back(Wide(static_cast<CCLContactNode*>(child)->name));
        return names;
    }

    AppFolder folder;
    std::unique_ptr<AppRun> run;
    AccountTest::FakePlugin fake{L"Accounts", L"FakeA"};
    unsigned account = 0;
    Picker picker;
};

}  // namespace

TEST_F(AppContactList, TheListFollowsTheAccountInBothViews)
{
    int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
    ASSERT_NE(group, 0);
    int bob = int(Request(FAKE_ADD_CONTACT, group, L"bob"));
    int amy = int(Request(FAKE_ADD_CONTACT, group, L"amy"));
    int loose = int(Request(FAKE_ADD_CONTACT, 0, L"zoe"));
    ASSERT_TRUE(PumpUntil([&] { return List().HasContact(bob) && List().HasContact(amy) && List().HasContact(loose); }));
    {
        CZELLock hold(List().Lock());
        ASSERT_TRUE(List().FindAccountNode(account));
        EXPECT_EQ(Names(List().FindGroupNode(group, account)), (std::vector<std::wstring>{L"amy", L"bob"}));
        EXPECT_EQ(Names(List().FindGroupNode(0, account)), std::vector<std::wstring>{L"zoe"});
        EXPECT_EQ(Names(List().FindStatusGroup(1)), (std::vector<std::wstring>{L"amy", L"bob"}));
        EXPECT_EQ(Names(List().FindStatusGroup(2)), std::vector<std::wstring>{L"zoe"});
    }
    // bob comes online: first in his group and in Online.
    Request(FAKE_SET_CONTACT_STATUS, bob, nullptr, 2);
    ASSERT_TRUE(PumpUntil([&] {
        CZELLock hold(List().Lock());
        return Names(List().FindStatusGroup(0)) == std::vector<std::wstring>{L"bob"};
    }));
    CZELLock hold(List().Lock());
    EXPECT_EQ(Names(List().FindGroupNode(group, account)), (std::vector<std::wstring>{L"bob", L"amy"}));
}

TEST_F(AppContactList, RenameGroupGoesToThePlugInThroughTheDialog)
{
    int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
    ASSERT_TRUE(PumpUntil([&] {
        CZELLock hold(List().Lock());
        return List().FindGroupNode(group, account) != nullptr;
    }));
    bool stayedOpen = false;
    std::thread driver([&] {
        HWND dialog = nullptr;
        for (int i = 0; i < 500 && !dialog; ++i) {
            HWND window = nullptr;
            while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr)
                if (GetDlgItem(window, IDC_TEXT_INPUT_EDIT) && IsWindowVisible(window)) dialog = window;
            if (!dialog) Sleep(10);
        }
        if (!dialog) return;
        HWND edit = GetDlgItem(dialog, IDC_TEXT_INPUT_EDIT);
        // An empty name keeps the dialog open.
        SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L""));
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        stayedOpen = IsWindow(dialog) != FALSE;
        SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L"Pals"));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    picker.number = 2004;
    {
        CZELLock hold(List().Lock());
        List().SelectNode(List().FindGroupNode(group, account));
    }
    run->App().ShowItemMenu();
    driver.join();
    EXPECT_EQ(picker.shown, 1);
    EXPECT_TRUE(stayedOpen);
    bool renamed = false;
    for (const FakeLogEntry& entry : fake.Log(account))
        renamed = renamed || (entry.code == PM_RENAME_GROUP && entry.v1 == group && std::wstring(entry.text) == L"Pals");
    EXPECT_TRUE(renamed);
}

TEST_F(AppContactList, TheStatusMenuBringsTheAccountOnline)
{
    picker.text = L"Online";
    run->App().ShowAccountStatusMenu(account, 0);
    EXPECT_EQ(picker.shown, 1);
    int status = -1;
    EXPECT_TRUE(PumpUntil([&] {
        return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Online;
    }));
}

TEST_F(AppContactList, AStoredListShowsAfterARestart)
{
    int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
    int bob = int(Request(FAKE_ADD_CONTACT, group, L"bob"));
    ASSERT_TRUE(PumpUntil([&] { return List().HasContact(bob); }));
    SetPopupMenuRunner(nullptr, nullptr);
    run.reset();
    // The list is loaded in one batch that announces nothing item by item.
    run.reset(new AppRun(folder));
    ASSERT_TRUE(run->started);
    SetPopupMenuRunner(&Picker::Run, &picker);
    ASSERT_TRUE(PumpUntil([&] {
        CZELLock hold(List().Lock());
        CCLNode* root = List().AccountRoot();
        CCLNode* account = root->firstChild;
        if (!account || !account->firstChild) return false;
        auto* first = static_cast<CCLGroupNode*>(account->firstChild);
        return Wide(first->name) == L"Friends" && Names(first) == std::vector<std::wstring>{L"bob"};
    }));
}

// Keys and taps reach the list as window messages in the running program: a tap selects the row
// under it, the arrows move the selection, Enter and a double tap open the contact's chat.
TEST_F(AppContactList, KeysAndTapsMoveTheSelectionAndOpenChats)
{
    int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
    int amy = int(Request(FAKE_ADD_CONTACT, group, L"amy"));
    int bob = int(Request(FAKE_ADD_CONTACT, group, L"bob"));
    ASSERT_TRUE(PumpUntil([&] { return List().HasContact(amy) && List().HasContact(bob); }));
    List().SetColumns(1);
    PumpFor(100);
    auto selected = [&] {
        CZELLock hold(List().Lock());
        CCLNode* node = List().Selected();
        return node && node->Kind() == CLContact ? int(node->ItemId()) : 0;
    };
    // Where each contact's row is, found by selecting down the list as a tap would.
    std::map<int, int> rowAt;
    RECT client = {};
    GetClientRect(List(), &client);
    for (int y = 0; y < client.bottom && rowAt.size() < 2; ++y)
        if (List().SelectAt(10, y) && selected() && !rowAt.count(selected())) rowAt[selected()] = y + 2;
    ASSERT_TRUE(rowAt.count(amy) && rowAt.count(bob));
    ASSERT_LT(rowAt[amy], rowAt[bob]);

    HWND list = List();
    auto tap = [&](int contact) {
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, rowAt[contact]));
        SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(10, rowAt[contact]));
    };
    tap(bob);
    EXPECT_TRUE(PumpUntil([&] { return selected() == bob; }));
    SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_TRUE(PumpUntil([&] { return selected() == amy; }));
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_TRUE(PumpUntil([&] { return selected() == bob; }));
    SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(PumpUntil([&] { return run->App().ChatWindow() && run->App().ChatWindow()->FindTab(amy); }));
    EXPECT_FALSE(run->App().ChatWindow()->FindTab(bob));
    // A double tap: down, up, the second down as the system reports it, up.
    tap(bob);
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, rowAt[bob]));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(10, rowAt[bob]));
    EXPECT_TRUE(PumpUntil([&] { return run->App().ChatWindow()->FindTab(bob) != nullptr; }));
}

// One tap on the arrow of a group or on the folder of an account folds it, and the next unfolds it;
// a tap on the rest of the row only selects it.
TEST_F(AppContactList, OneTapOnAnArrowFoldsAndUnfolds)
{
    const int group = GroupOfAmyInOneColumn();
    ASSERT_NE(group, 0);
    RECT client = {};
    GetClientRect(List(), &client);
    struct Case {
        const char* name;
        CLNodeKind kind;
        intptr_t item;
    } cases[] = {{"the group's arrow", CLGroup, intptr_t(group)}, {"the account's folder", CLAccount, intptr_t(account)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int y = RowOf(c.kind, c.item);
        ASSERT_GE(y, 0);
        const bool open = Expanded(c.kind, c.item);
        Tap(UI::HIDPI_ScaleX(10), y);
        EXPECT_EQ(Expanded(c.kind, c.item), !open) << "one tap on the arrow";
        const std::wstring shot = std::wstring(L"contact_list_tap_") + (c.kind == CLGroup ? L"group" : L"account") +
                                  L"_folded.png";
        RedrawWindow(run->Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        TestSupport::SaveScreenshot(run->Window(), true, shot.c_str());
        Tap(UI::HIDPI_ScaleX(10), y);
        EXPECT_EQ(Expanded(c.kind, c.item), open) << "the next tap";
        Tap(client.right / 2, y);
        EXPECT_EQ(Expanded(c.kind, c.item), open) << "a tap beside the arrow only selects";
    }
}

// One account's batch of list changes (its list's load as it signs on, a roster merge) holds back
// only its own rows: a contact of another account who comes online meanwhile is drawn online at
// once, not when the batch ends. What the window shows is read as it stands, without a repaint.
TEST_F(AppContactList, AnotherAccountsContactIsDrawnOnlineWhileAnAccountsBatchIsOpen)
{
    const unsigned other = run->NewAccount(L"carol");
    ASSERT_NE(other, 0u);
    // No bubble over the list: its going would repaint the list whatever the list asked.
    run->App().Settings().notifySignOn = run->App().Settings().notifySignOff = false;
    run->App().Settings().showMessages = false;
    run->NewContact(account, L"dan", L"Dan");
    const int bob = run->NewContact(other, L"bob", L"Bob");
    List().SetMode(1);
    List().SetColumns(1);
    PumpFor(100);
    HWND list = List().Window();
    // Bob's row, found by selecting it; the selection then goes back to the first account's row.
    const int top = RowOf(CLContact, bob) - 2;
    ASSERT_GE(top, 0);
    int height = 0;
    {
        CZELLock hold(List().Lock());
        height = List().FindContactNode(bob)->GetOwnHeight();
    }
    ASSERT_GE(RowOf(CLAccount, account), 0);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpFor(200);
    // Pixels of bob's row in a colour of the scheme, as the window shows it now.
    auto ink = [&](int scheme) {
        TestSupport::Image image;
        if (!TestSupport::CaptureWindow(list, false, &image)) return -1;
        const uint32_t colour = TestSupport::Rgb(GetSchemeColor(scheme));
        int count = 0;
        for (int y = top; y < top + height && y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) count += image.At(x, y) == colour;
        return count;
    };
    const int online = 6, offline = 7;
    ASSERT_NE(GetSchemeColor(online), GetSchemeColor(offline));
    const int offlineInk = ink(offline), onlineInk = ink(online);
    ASSERT_GT(offlineInk, 10) << "bob's name is not drawn offline";

    auto asked = [&](unsigned to, int code, intptr_t value, int mode) {
        const int before = fake.Count(to, code);
        return fake.notify(to, code, value, L"", mode) == 1 && PumpUntil([&] { return fake.Count(to, code) == before + 1; });
    };
    auto drawnOnline = [&] { return ink(online) > onlineInk + 10 && ink(offline) < offlineInk - 10; };
    ASSERT_TRUE(asked(account, FAKE_BEGIN_UPDATE, 0, 0));
    ASSERT_TRUE(asked(other, FAKE_SET_CONTACT_STATUS, bob, AccountStatus::Online));
    EXPECT_TRUE(PumpUntil(drawnOnline, 3000)) << "bob is still drawn offline";
    TestSupport::SaveScreenshot(run->Window(), false, L"contact_list_online_during_batch.png");
    ASSERT_TRUE(asked(account, FAKE_END_UPDATE, 0, 0));
    PumpFor(200);
    EXPECT_TRUE(drawnOnline()) << "after the batch";
}

// Every header folds or unfolds once for one tap on its arrow and once for a double tap anywhere on
// it, the arrow included: the double tap's first press, which already folded on the arrow, is not
// undone by the second. The settings keep what is shown.
TEST_F(AppContactList, ADoubleTapOnAHeaderFoldsItOnceArrowOrNot)
{
    const int group = GroupOfAmyInOneColumn();
    ASSERT_NE(group, 0);
    RECT client = {};
    GetClientRect(List(), &client);
    // The arrow's strip ends at 20 pixels (96 dpi); the system takes two presses a few pixels apart
    // for a double tap, so one may land on each side of that edge.
    const int arrow = UI::HIDPI_ScaleX(10), arrowEdge = UI::HIDPI_ScaleX(18), besideEdge = UI::HIDPI_ScaleX(22);
    const int beside = client.right / 2;
    struct Header {
        const char* name;
        int mode;
        CLNodeKind kind;
        intptr_t item;
    } headers[] = {{"the Offline status group", 0, CLStatusGroup, 1},
                   {"a group", 1, CLGroup, intptr_t(group)},
                   {"the account", 1, CLAccount, intptr_t(account)}};
    struct Case {
        const char* name;
        int firstX;
        int secondX;  // -1: a single tap
    } cases[] = {{"one tap on the arrow", arrow, -1},
                 {"a double tap on the arrow", arrow, arrow},
                 {"a double tap beside the arrow", beside, beside},
                 {"a double tap from the arrow to beside it", arrowEdge, besideEdge},
                 {"a double tap from beside the arrow onto it", besideEdge, arrowEdge}};
    for (const Header& h : headers) {
        List().SetMode(h.mode);
        PumpFor(50);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(h.name) + ": " + c.name);
            const int y = RowOf(h.kind, h.item);
            ASSERT_GE(y, 0);
            const bool open = Expanded(h.kind, h.item);
            if (c.secondX < 0) Tap(c.firstX, y);
            else DoubleTap(c.firstX, c.secondX, y);
            EXPECT_EQ(Expanded(h.kind, h.item), !open);
            EXPECT_EQ(StoredOpen(h.kind, h.item), !open) << "the settings";
        }
    }
}

// A hold on a header, on its arrow or beside it, opens the header's menu as the shell reports the
// hold, and folds nothing; the press after it is a tap again.
TEST_F(AppContactList, AHoldOnAHeadersArrowOpensItsMenuAndFoldsNothing)
{
    const int group = GroupOfAmyInOneColumn();
    ASSERT_NE(group, 0);
    RECT client = {};
    GetClientRect(List(), &client);
    const int arrow = UI::HIDPI_ScaleX(10);
    struct Case {
        const char* name;
        CLNodeKind kind;
        intptr_t item;
        int x;
    } cases[] = {{"the group's arrow", CLGroup, intptr_t(group), arrow},
                 {"the group beside its arrow", CLGroup, intptr_t(group), client.right / 2},
                 {"the account's folder", CLAccount, intptr_t(account), arrow},
                 {"the account beside its folder", CLAccount, intptr_t(account), client.right / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int y = RowOf(c.kind, c.item);
        ASSERT_GE(y, 0);
        const bool open = Expanded(c.kind, c.item), stored = StoredOpen(c.kind, c.item);
        const int shown = picker.shown;
        HandheldHoldNextPress();
        Tap(c.x, y);
        EXPECT_EQ(picker.shown, shown + 1) << "the header's menu";
        EXPECT_EQ(Expanded(c.kind, c.item), open);
        EXPECT_EQ(StoredOpen(c.kind, c.item), stored) << "the settings";
        {
            CZELLock hold(List().Lock());
            CCLNode* node = List().Selected();
            EXPECT_TRUE(node && node->Kind() == c.kind && node->ItemId() == c.item) << "the held header is selected";
        }
    }
    // The press after a hold is a plain tap.
    const int y = RowOf(CLGroup, group);
    const bool open = Expanded(CLGroup, group);
    Tap(arrow, y);
    EXPECT_EQ(Expanded(CLGroup, group), !open);
}

// The menu key, and Shift+F10, open the selected row's menu beside that row, as a hold on it does:
// below it, or above it when it lies low in the list; a row the list was scrolled away from comes
// back into view first.
TEST_F(AppContactList, TheMenuKeyOpensTheMenuBesideTheSelectedRow)
{
    const int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
    std::vector<int> friends;
    for (int i = 0; i < 40; ++i) {
        wchar_t name[8];
        wsprintfW(name, L"c%02d", i);
        friends.push_back(int(Request(FAKE_ADD_CONTACT, group, name)));
    }
    ASSERT_TRUE(PumpUntil([&] { return List().HasContact(friends.back()); }));
    List().SetColumns(2);
    PumpFor(100);
    HWND list = List();
    SetForegroundWindow(run->Window());
    SetFocus(list);
    PumpFor(50);
    // Whether the point of the screen lies on the selected node's row, as a tap there would find it.
    auto onSelection = [&](POINT point, CLNodeKind kind, intptr_t item) {
        ScreenToClient(list, &point);
        RECT client = {};
        GetClientRect(list, &client);
        if (!PtInRect(&client, point)) return false;
        const int position = GetScrollPos(list, SB_VERT);
        CZELLock hold(List().Lock());
        CCLNode* hit = List().CurrentRoot()->HitTest(point.x, point.y + position, client.right);
        return hit && hit == List().Selected() && hit->Kind() == kind && hit->ItemId() == item;
    };
    const std::vector<TestSupport::MenuKeyPress>& keys = TestSupport::MenuKeyPresses();
    const struct {
        const char* name;
        CLNodeKind kind;
        intptr_t item;
        bool scrolledAway;
        bool below;
    } cases[] = {
        {"the account", CLAccount, intptr_t(account), false, true},
        {"the group", CLGroup, intptr_t(group), false, true},
        {"a contact in the left column", CLContact, friends[0], false, true},
        {"a contact in the right column", CLContact, friends[1], false, true},
        {"the last contact", CLContact, friends.back(), false, false},
        {"a contact scrolled away from", CLContact, friends[2], true, true},
    };
    for (const auto& k : keys)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.name);
            {
                CZELLock hold(List().Lock());
                List().SelectByTap(c.kind == CLAccount ? static_cast<CCLNode*>(List().FindAccountNode(account))
                                   : c.kind == CLGroup ? static_cast<CCLNode*>(List().FindGroupNode(group, account))
                                                       : List().FindContactNode(int(c.item)));
            }
            if (c.scrolledAway) {
                for (int i = 0; i < 10; ++i) SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
                PumpFor(50);
            }
            const int shown = picker.shown;
            TestSupport::PressKeys(k.keys);
            ASSERT_TRUE(PumpUntil([&] { return picker.shown > shown; }, 3000)) << "no menu";
            EXPECT_EQ(picker.shown, shown + 1);
            const POINT at = picker.anchor;
            EXPECT_EQ(picker.alignment, c.below ? MenuAlignTopCentre : MenuAlignAboveCentre);
            // The anchor lies on the row's edge: the row on its one side, not on the other.
            const POINT inside = {at.x, c.below ? at.y - 1 : at.y}, outside = {at.x, c.below ? at.y : at.y - 1};
            EXPECT_TRUE(onSelection(inside, c.kind, c.item)) << "anchor " << at.x << ", " << at.y;
            EXPECT_FALSE(onSelection(outside, c.kind, c.item)) << "anchor " << at.x << ", " << at.y;
        }
}

// Each account's group for contacts outside the groups takes its name in the new language with the
// switch, and back.
TEST_F(AppContactList, TheGroupOutsideTheGroupsFollowsTheLanguage)
{
    int loose = int(Request(FAKE_ADD_CONTACT, 0, L"zoe"));
    ASSERT_TRUE(PumpUntil([&] { return List().HasContact(loose); }));
    auto looseName = [&] {
        CZELLock hold(List().Lock());
        CCLGroupNode* group = List().FindGroupNode(0, account);
        return group ? Wide(group->name) : std::wstring();
    };
    auto switchTo = [&](const wchar_t* language) {
        run->App().Settings().language = language;
        run->App().Resources()->OnOptionChanged(OPT_LANGUAGE);
        run->App().ApplyOption(OPT_LANGUAGE);
    };
    EXPECT_EQ(looseName(), L"Not in list");
    switchTo(L"Russian");
    EXPECT_EQ(looseName(), L"\x041d\x0435 \x0432 \x0441\x043f\x0438\x0441\x043a\x0435");
    switchTo(L"English");
    EXPECT_EQ(looseName(), L"Not in list");
}

// "Message history" on a contact's menu opens the history dialog, titled "History" in the language in
// use, over the program, for that contact's file, until the user closes it.
TEST_F(AppContactList, TheContactMenuOpensTheContactsHistory)
{
    int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
    int bob = int(Request(FAKE_ADD_CONTACT, group, L"bob"));
    ASSERT_TRUE(PumpUntil([&] { return List().HasContact(bob); }));
    ASSERT_EQ(HistoryOk, run->History().Append(bob, 1, 0, 0, unsigned(time(nullptr)), CZELString(L"kept line")));
    const struct {
        const wchar_t* language;
        std::wstring title;
    } languages[] = {{L"Russian", L"\x0418\x0441\x0442\x043e\x0440\x0438\x044f"}, {L"English", L"History"}};
    int shown = 0;
    for (const auto& l : languages) {
        SCOPED_TRACE(std::string(l.language, l.language + wcslen(l.language)));
        run->App().Settings().language = l.language;
        run->App().Resources()->OnOptionChanged(OPT_LANGUAGE);
        run->App().ApplyOption(OPT_LANGUAGE);
        bool found = false;
        std::wstring title;
        std::thread driver([&] {
            HWND dialog = nullptr;
            for (int i = 0; i < 500 && !dialog; ++i) {
                HWND window = nullptr;
                while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr)
                    if (GetDlgItem(window, MessageHistoryDialog::IdFindText) && IsWindowVisible(window)) dialog = window;
                if (!dialog) Sleep(10);
            }
            if (!dialog) return;
            found = true;
            wchar_t text[64] = L"";
            GetWindowTextW(dialog, text, 64);
            title = text;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        picker.number = 4005;
        {
            CZELLock hold(List().Lock());
            List().SelectNode(List().FindContactNode(bob));
        }
        run->App().ShowItemMenu();
        driver.join();
        EXPECT_EQ(picker.shown, ++shown);
        EXPECT_TRUE(found);
        EXPECT_EQ(title, l.title);
        EXPECT_EQ(title, std::wstring(GuiText(54).GetBuffer()));
    }
}

// "Copy contact name" puts the contact's whole account name on the clipboard: a zero unit that
// came with it from the network copies as U+FFFD, and the text after it is not lost.
TEST_F(AppContactList, CopyContactNameKeepsTheTextAfterAZeroUnit)
{
    int group = int(Request(FAKE_ADD_GROUP, 0, L"Friends"));
    int bob = int(Request(FAKE_ADD_CONTACT, group, L"bob"));
    ASSERT_TRUE(PumpUntil([&] { return List().HasContact(bob); }));
    struct {
        const char* name;
        std::wstring stored, copied;
    } cases[] = {
        {"plain", L"bob@example.org", L"bob@example.org"},
        {"inside", std::wstring(L"bob\0@example.org", 16), L"bob\xFFFD@example.org"},
        {"first", std::wstring(L"\0bob", 4), L"\xFFFD" L"bob"},
        {"last", std::wstring(L"bob\0", 4), L"bob\xFFFD"},
        {"several", std::wstring(L"a\0\0b\0", 5), L"a\xFFFD\xFFFD" L"b\xFFFD"},
    };
    picker.number = 4007;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactListDataService->SetPropertyString(bob, CZELString(L"Account name"),
                                                  CZELString(c.stored.c_str(), int(c.stored.size())));
        CopyTextToClipboard(L"not copied");
        {
            CZELLock hold(List().Lock());
            List().SelectNode(List().FindContactNode(bob));
        }
        run->App().ShowItemMenu();
        wchar_t clip[64] = L"";
        ASSERT_GT(PasteTextFromClipboard(clip, 64), 0);
        EXPECT_EQ(std::wstring(clip), c.copied);
    }
}

// A stored list whose group's length reaches into the top-level contact after it: the program shows
// every contact, the top-level ones below the group as stored.
TEST(AppContactListStored, ADamagedGroupLengthHidesNoContactAfterIt)
{
    ZEL_REQUIRE_DISPLAY();
    using namespace RecordBytes;
    AppFolder folder(L"AppContactListStoredTest");
    const Bytes group = Form("Group", Concat({Form("Group settings", Prop("CL Alias", "Friends")),
                                              Form("Contact", Concat({Prop("Account name", "111"), Prop("CL Alias", "One")})),
                                              Form("Contact", Concat({Prop("Account name", "112"), Prop("CL Alias", "Two")}))}));
    Bytes damaged = group;
    damaged[1 + 5] = (unsigned char)(damaged[1 + 5] + 9);  // into the header of the contact after it
    const Bytes items = Concat({damaged, Form("Contact", Concat({Prop("Account name", "333"), Prop("CL Alias", "Three")})),
                                Form("Contact", Concat({Prop("Account name", "444"), Prop("CL Alias", "Four")}))});
    const std::string protocol = "{FA4EAC01-1111-4A4A-8101-0203040506A1}";
    const Bytes file = Concat({
        Form(Ascii("{3BAE2E79-C55B-41B8-851D-0CB7DFF053B6}"), Form("Accounts data", Form(protocol, Prop("Name", "alice")))),
        Form(Ascii("{D42F2173-F868-469C-9F2F-B283F799F1CE}"), Form("CL data", Form(protocol + "alice", items))),
    });
    FILE* out = _wfopen((folder.path + L"settings.zel").c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);

    AppRun run(folder);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PumpUntil([] { return ProtocolsManagerService->GetAccountCount() == 1; }));
    const unsigned account = ProtocolsManagerService->GetAccountId(0);
    CZELArray<ContactListItemPair> shown;
    ASSERT_TRUE(PumpUntil([&] {
        return ContactListDataService->GetAccountItems(account, shown) && shown.GetCount() == 5;
    }));
    std::vector<std::wstring> names;
    for (int i = 0; i < shown.GetCount(); ++i) {
        if (!shown[i].contactId) continue;
        EXPECT_TRUE(PumpUntil([&] { return run.App().ContactList()->HasContact(shown[i].contactId); }));
        CZELString name;
        ContactListDataService->GetPropertyString(shown[i].contactId, CZELString(L"Account name"), name);
        names.push_back((shown[i].groupId ? L"  " : L"") + Wide(name));
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"  111", L"  112", L"333", L"444"}));
    RedrawWindow(run.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    TestSupport::SaveScreenshot(run.Window(), true, L"contact_list_damaged_group_length.png");
}
