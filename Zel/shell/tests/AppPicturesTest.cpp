// The pictures of the contact list and of the popup menus in the whole program, with the real
// plug-ins and the default skin, at 96 and 192 dpi: every picture is scaled into its box and blended
// over what lies beneath, so a transparent corner keeps the colour beside the box and the opaque
// middle shows the picture. A Wex account's stored list is read back in a second run as at start,
// so its offline contacts carry the network's offline picture. The screenshots are kept.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Zel/shell/contactlist/CLNode.h"
#include "Zel/shell/contactlist/ContactListCtrl.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Wex/dialogs/WexResources.h"
#include "ZELCommon/ZELTabDlg_IPan.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/WindowScreenshot.h"
#include "Handheld/Device.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace AppTest;

namespace {

const COLORREF kBackground = RGB(0x20, 0xC0, 0x60);

struct Box {
    const char* name;
    RECT rect;
};

// The colour at (x, y) of a memory surface.
uint32_t PixelAt(HDC dc, int x, int y)
{
    return TestSupport::Rgb(GetPixel(dc, x, y));
}

// A picture's box: its four corners (transparent in every picture of the skin) show the colour just
// left of the box, its middle shows something else.
void ExpectBlended(HDC dc, const Box& box)
{
    SCOPED_TRACE(box.name);
    const RECT& r = box.rect;
    const int x = r.left - 1;
    for (int y : {int(r.top), int(r.bottom - 1)}) {
        uint32_t beside = PixelAt(dc, x, y);
        EXPECT_EQ(PixelAt(dc, r.left, y), beside) << "left corner at y " << y;
        EXPECT_EQ(PixelAt(dc, r.right - 1, y), beside) << "right corner at y " << y;
    }
    EXPECT_NE(PixelAt(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2), PixelAt(dc, x, (r.top + r.bottom) / 2))
        << "no picture in the box";
}

// A surface of one known colour for one node.
class Surface {
public:
    Surface(int width, int height) : dc(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(dc, bitmap);
        RECT all = {0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(kBackground);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
    }
    ~Surface()
    {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;

private:
    HBITMAP bitmap;
    HGDIOBJ previous;
};

int Sx(int v)
{
    return (v * g_HIDPI_LogPixelsX + 48) / 96;
}

int Sy(int v)
{
    return (v * g_HIDPI_LogPixelsY + 48) / 96;
}

// The box at (left + sx(from), mid - sy(half)) to (left + sx(to), mid + sy(half)).
RECT PictureBox(int from, int to, int mid, int half)
{
    return RECT{Sx(from), mid - Sy(half), Sx(to), mid + Sy(half)};
}

std::unique_ptr<AppRun> Start(const AppFolder& folder)
{
    return std::unique_ptr<AppRun>(new AppRun(folder, L"Missing", WithProtocolsFolder()));
}

// The login typed into the account's first settings pane and stored, as the settings dialog's OK does.
void StoreLogin(unsigned account, const wchar_t* login, HWND parent)
{
    ZELTabDlg::PanList pages;
    ProtocolsManagerService->GetSettingsPages(account, &pages);
    ASSERT_GE(pages.GetCount(), 1);
    auto* pane = dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[0]);
    ASSERT_NE(nullptr, pane);
    HWND window = pane->Create(parent);
    ASSERT_NE(nullptr, window);
    ShowWindow(window, SW_HIDE);
    SetDlgItemTextW(window, IDC_WEX_LOGIN, login);
    EXPECT_TRUE(static_cast<UI::CZELWMUI_TabPan*>(pane)->DoDataExchange(1));
    for (int i = 0; i < pages.GetCount(); ++i) delete dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[i]);
}

// A Wex account with two contacts in a group, stored by earlier runs. The contacts are added in a
// run of their own: the login is a rename of the account, and the contact list's queue, taking it
// after them, would drop them with the list of the account's old name.
void StoreWexAccount(const AppFolder& folder)
{
    {
        std::unique_ptr<AppRun> first = Start(folder);
        ASSERT_TRUE(first->started);
        unsigned created = ProtocolsManagerService->CreateAccount(GUID_WEX_PROTOCOL);
        ASSERT_NE(0u, created) << "Wex.dll in the program's Protos\\";
        StoreLogin(created, L"123456", first->Window());
        first->Close();
    }
    std::unique_ptr<AppRun> run = Start(folder);
    ASSERT_TRUE(run->started);
    ASSERT_EQ(1, ProtocolsManagerService->GetAccountCount());
    const unsigned id = ProtocolsManagerService->GetAccountId(0);
    CZELArray<int> groups;
    ASSERT_TRUE(PumpUntil([&] { return ContactListDataService->GetAccountGroups(id, groups); }));
    int group = ContactListDataService->AddGroup(id);
    ContactListDataService->SetPropertyString(group, CZELString(L"CL Alias"), CZELString(L"Friends"));
    for (const wchar_t* uin : {L"234567", L"345678"}) {
        int contact = ContactListDataService->AddContact(id, group);
        ContactListDataService->SetPropertyString(contact, CZELString(L"Account name"), CZELString(uin));
        ContactListDataService->SetPropertyString(contact, CZELString(L"CL Alias"), CZELString(uin));
    }
    run->Close();
}

class AppPictures : public ::testing::TestWithParam<int> {
protected:
    AppPictures() : folder(L"AppPicturesTest") {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        SetScreenLogPixels(GetParam());
        StoreWexAccount(folder);
        run = Start(folder);
        ASSERT_TRUE(run->started);
        ASSERT_TRUE(PumpUntil([&] {
            CZELLock hold(List().Lock());
            CCLNode* account = List().AccountRoot()->firstChild;
            CCLNode* group = account ? account->firstChild : nullptr;
            return group && group->GetChildCount() == 2;
        }));
    }
    void TearDown() override
    {
        run.reset();
        SetScreenLogPixels(0);
    }
    CContactListCtrl& List() { return *run->App().ContactList(); }
    std::wstring Shot(const wchar_t* what)
    {
        return std::wstring(what) + L"_" + std::to_wstring(GetParam()) + L".png";
    }

    AppFolder folder;
    std::unique_ptr<AppRun> run;
};

}  // namespace

TEST_P(AppPictures, ListPicturesAreBlendedOverTheRowsBackground)
{
    HWND window = run->Window();
    const int dpi = GetParam();
    SetWindowPos(window, HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    for (int mode : {1, 0}) {
        List().SetMode(mode);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpFor(300);
        TestSupport::SaveScreenshot(window, false, Shot(mode ? L"pictures_accounts" : L"pictures_statuses").c_str());
    }

    CZELLock hold(List().Lock());
    auto* account = static_cast<CCLAccountNode*>(List().AccountRoot()->firstChild);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(std::wstring(account->name.GetBuffer() ? account->name.GetBuffer() : L""), L"123456");
    CCLNode* group = account->firstChild;
    ASSERT_NE(group, nullptr);
    CCLNode* contact = group->firstChild;
    ASSERT_NE(contact, nullptr);
    CCLNode* offline = List().FindStatusGroup(1);
    ASSERT_NE(offline, nullptr);
    for (CCLNode* node : {static_cast<CCLNode*>(account), group, contact, offline}) node->selected = false;

    struct Row {
        const char* name;
        CCLNode* node;
        std::vector<Box> boxes;
    };
    const int width = Sx(200);
    auto mid = [](CCLNode* node) { return node->GetOwnHeight() / 2; };
    std::vector<Row> rows = {
        {"account", account,
         {{"folder", PictureBox(3, 17, mid(account), 7)}, {"protocol", PictureBox(20, 36, mid(account), 8)}}},
        {"group", group, {{"arrow", PictureBox(3, 19, mid(group), 8)}}},
        {"status group", offline, {{"arrow", PictureBox(3, 19, mid(offline), 8)}}},
        {"offline contact", contact, {{"status", PictureBox(3, 19, mid(contact), 8)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int height = row.node->GetOwnHeight();
        Surface surface(width, height);
        RECT rect = {0, 0, width, height};
        row.node->Paint(surface.dc, rect, rect, false);
        for (const Box& box : row.boxes) ExpectBlended(surface.dc, box);
        if (row.node != account) {
            EXPECT_EQ(PixelAt(surface.dc, row.boxes[0].rect.left, row.boxes[0].rect.top),
                      TestSupport::Rgb(kBackground));
        }
    }
}

TEST_P(AppPictures, MenuPicturesAreBlendedOverTheMenusBackground)
{
    const int dpi = GetParam();
    CPopupMenu sub;
    sub.AddItem(CMenuItem(MENU_ITEM_PLAIN, 14, CZELString(L"In"), 1, nullptr, 0, false));
    CPopupMenu menu;
    for (int picture : {14, 13, 19, 32})
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, picture, CZELString(L"A"), picture, nullptr, 0, false));
    menu.AddItem(CMenuItem(-1, CZELString(L"B"), 7, sub));

    TestSupport::Image image;
    bool captured = false;
    HWND host = run->Window();
    SetWindowPos(host, HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    RECT area;
    GetWindowRect(host, &area);
    std::thread driver([&] {
        const wchar_t* name = L"ZELMENUWNDCLASS";
        HWND shown = nullptr;
        for (int i = 0; i < 500 && !(shown = FindWindowExW(nullptr, nullptr, name, nullptr)); ++i) Sleep(10);
        Sleep(200);
        captured = shown && TestSupport::CaptureWindow(shown, false, &image);
        TestSupport::SaveScreenshot(shown, false, Shot(L"pictures_menu").c_str());
        Sleep(500);  // a release sooner is taken for the key that opened the menu
        PostMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(shown, WM_KEYUP, VK_ESCAPE, 0);
    });
    ShowPopupMenu(menu, area, POINT{area.left, area.top}, MenuAlignTopLeft, host, false);
    driver.join();
    ASSERT_TRUE(captured);

    const int p1x = (dpi + 48) / 96, p1y = (dpi + 48) / 96;
    const int h = (dpi * 25 + 48) / 96;
    const int icon = (dpi + 3) * 16 / 96;
    const int widest = image.width;
    // Rows after the first (which is highlighted); the last one, without a picture, holds the
    // sub-menu's arrow.
    for (int row = 1; row < 5; ++row) {
        SCOPED_TRACE(row);
        const int top = p1y + row * (h + p1y);
        const int y = top + (h - icon) / 2;
        auto check = [&](const char* name, int left) {
            SCOPED_TRACE(name);
            for (int yy : {y, y + icon - 1}) {
                uint32_t beside = image.At(left - 1, yy);
                EXPECT_EQ(image.At(left, yy), beside);
                EXPECT_EQ(image.At(left + icon - 1, yy), beside);
            }
            EXPECT_NE(image.At(left + icon / 2, y + icon / 2), image.At(left - 1, y + icon / 2));
        };
        if (row < 4) check("item picture", 2 * p1x);
        else check("sub-menu arrow", widest - p1x - icon);
    }
}

// The account row of the accounts view draws the account's name; Enter on it folds the account's
// groups under it and unfolds them again, and the row itself stays in view.
TEST_P(AppPictures, TheAccountRowShowsItsNameAndEnterFoldsIt)
{
    HWND window = run->Window();
    const int dpi = GetParam();
    SetWindowPos(window, HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
    List().SetMode(1);
    HWND list = List().Window();
    CCLNode* account = nullptr;
    int own = 0;
    {
        CZELLock hold(List().Lock());
        account = List().AccountRoot()->firstChild;
        ASSERT_NE(account, nullptr);
        own = account->GetOwnHeight();
    }
    List().SelectByTap(account);
    // Ink of the row's text: pixels far from both of the row's gradient colours, right of its pictures.
    auto nameInk = [&](const wchar_t* shot) {
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        PumpFor(200);
        TestSupport::SaveScreenshot(window, false, Shot(shot).c_str());
        TestSupport::Image image;
        if (!TestSupport::CaptureWindow(list, false, &image)) return -1;
        const uint32_t text = TestSupport::Rgb(GetSchemeColor(0));
        int ink = 0;
        for (int y = 0; y < own && y < image.height; ++y)
            for (int x = Sx(37); x < image.width; ++x) ink += image.At(x, y) == text;
        return ink;
    };
    EXPECT_GT(nameInk(L"account_row"), 10) << "no name on the account row";
    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(list, WM_KEYUP, VK_RETURN, 0);
    {
        CZELLock hold(List().Lock());
        EXPECT_FALSE(account->expanded);
        EXPECT_EQ(List().AccountRoot()->GetHeight(), own);
        EXPECT_TRUE(List().AccountRoot()->expanded);
    }
    EXPECT_GT(nameInk(L"account_row_folded"), 10) << "the folded list shows nothing";
    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(list, WM_KEYUP, VK_RETURN, 0);
    CZELLock hold(List().Lock());
    EXPECT_TRUE(account->expanded);
    EXPECT_GT(List().AccountRoot()->GetHeight(), own);
}

INSTANTIATE_TEST_SUITE_P(Densities, AppPictures, ::testing::Values(96, 192));
