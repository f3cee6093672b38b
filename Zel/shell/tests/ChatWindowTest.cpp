// The chat window as a tabbed dialog, with the real core services, the test plug-in and the default
// skin: the strip draws each tab's contact icon and the typing picture while the contact types;
// taps and the strip's keys turn the tabs and a double tap closes one; the soft keys show the
// actions the settings chose and do them; a screen-size change lays the strip, pages and bar out
// again; the log's menu opens on a right click or a hold, the menu keys open the log's and the
// composer's at their carets, and a selection drawn past the log's edge scrolls it. Then the window
// on the screen at 96 and 192 dpi (a process started at that system density): incoming and outgoing
// lines, a selection, the log's menu over it and the composer grown to three lines, in the skin's
// colours.
#include "Zel/chat/ChatDlg.h"
#include "Zel/chat/ChatLogView.h"
#include "Zel/chat/SmileyDialog.h"
#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/core/tests/plugins/FakeAccountPlugin.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Zel/shell/tests/AppMenuSupport.h"
#include "Zel/shell/tests/AppTestSupport.h"
#include "Zel/shell/tests/KeyPresses.h"
#include "ZELCommon/ZELCommonResources.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"
#include "ZELCommon/tests/WindowScreenshot.h"
#include "Handheld/Device.h"
#include "Handheld/ShellUi.h"
#include "Handheld/tests/OpenedAddresses.h"
#include "Handheld/tests/SystemDensity.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace AppTest;

namespace {

const int kTypingPicture = 49;

// One run of the application with an account of the test plug-in and contacts to chat with.
struct ChatRun {
    explicit ChatRun(const wchar_t* name) : folder(name), fake(L"Accounts", L"FakeA"), run(folder) {}

    bool Start()
    {
        if (!run.started || !fake.Loaded()) return false;
        account = run.NewAccount(L"alice");
        return account != 0;
    }
    bool GoOnline()
    {
        ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
        return PumpUntil([&] {
            int status = -1;
            return ProtocolsManagerService->GetStatus(account, &status) == 0 && status == AccountStatus::Online;
        });
    }
    CChatDlg* Chat() { return run.App().ChatWindow(); }
    HWND Window() { return Chat()->GetWindow(); }
    // Signed on, with bob's chat open: his tab, null when any step failed or it has no log.
    const CChatDlg::Tab* OpenBobsTab()
    {
        if (!Start() || !GoOnline()) return nullptr;
        bob = run.NewContact(account, L"bob", L"Bob");
        run.App().OpenChat(bob);
        const CChatDlg::Tab* tab = Chat()->FindTab(bob);
        return tab && tab->log ? tab : nullptr;
    }

    AppFolder folder;
    AccountTest::FakePlugin fake;
    AppRun run;
    unsigned account = 0;
    int bob = 0;
};

void Repaint(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(150);
}

// A skin picture drawn alone over a background, as a window would show it there.
TestSupport::Image PictureOn(int picture, int size, COLORREF background)
{
    TestSupport::Image image;
    CSkinImageSet* images = GuiImages();
    if (!images || size <= 0) return image;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !bits) {
        DeleteDC(dc);
        return image;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    images->Draw(picture, dc, POINT{0, 0}, 255);
    GdiFlush();
    image.width = image.height = size;
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    image.pixels.assign(pixels, pixels + size_t(size) * size);
    for (uint32_t& pixel : image.pixels) pixel &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return image;
}

// How many of a picture's opaque pixels there are, and how many of them the screen shows at `at`.
struct PictureMatch {
    int opaque = 0;
    int shown = 0;
    bool Shown() const { return opaque >= 8 && shown * 10 >= opaque * 9; }
};

// A picture drawn over black and over white: the pixels that agree are its opaque ones.
struct Reference {
    Reference(int picture, int size)
        : size(size), onBlack(PictureOn(picture, size, RGB(0, 0, 0))), onWhite(PictureOn(picture, size, RGB(255, 255, 255)))
    {
    }
    int size;
    TestSupport::Image onBlack, onWhite;
};

PictureMatch MatchPicture(const TestSupport::Image& screen, POINT at, const Reference& reference)
{
    PictureMatch match;
    if (reference.onBlack.pixels.empty() || reference.onWhite.pixels.empty()) return match;
    for (int y = 0; y < reference.size; ++y)
        for (int x = 0; x < reference.size; ++x) {
            const uint32_t pixel = reference.onBlack.At(x, y);
            if (pixel != reference.onWhite.At(x, y)) continue;
            ++match.opaque;
            const int sx = at.x + x, sy = at.y + y;
            if (sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height && screen.At(sx, sy) == pixel)
                ++match.shown;
        }
    return match;
}

PictureMatch MatchPicture(const TestSupport::Image& screen, POINT at, int picture, int size)
{
    return MatchPicture(screen, at, Reference(picture, size));
}

// Where the strip draws the icons of tab `index` (the strip not scrolled).
POINT TabIconPoint(CChatDlg* chat, int index)
{
    const RECT& strip = chat->GetStripRect();
    std::vector<int> widths = chat->GetTabWidths();
    int x = strip.left;
    for (int i = chat->GetFirstVisible(); i < index; ++i) x += widths[size_t(i)];
    const int dpiX = g_HIDPI_LogPixelsX, dpiY = g_HIDPI_LogPixelsY;
    return POINT{x + (dpiX + 12) * 4 / 96, (strip.top + strip.bottom - (dpiY + 3) * 16 / 96) / 2};
}

POINT TabCentre(CChatDlg* chat, int index)
{
    const RECT& strip = chat->GetStripRect();
    std::vector<int> widths = chat->GetTabWidths();
    int x = strip.left;
    for (int i = chat->GetFirstVisible(); i < index; ++i) x += widths[size_t(i)];
    return POINT{x + widths[size_t(index)] / 2, (strip.top + strip.bottom) / 2};
}

void Tap(HWND window, POINT at)
{
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

std::wstring SoftKeyCaption(HWND bar, UI::CZELWMUI_BigDlg::TSoftKey key)
{
    const int id = UI::CZELWMUI_BigDlg::GetSoftKeyId(bar, key);
    wchar_t text[64] = L"";
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT;
    info.pszText = text;
    info.cchText = 64;
    SendMessageW(bar, TB_GETBUTTONINFOW, WPARAM(id), reinterpret_cast<LPARAM>(&info));
    return text;
}

std::wstring Text(const CZELString& text)
{
    return text.IsEmpty() ? std::wstring() : std::wstring(text.GetBuffer());
}

// Once a dialog over the chat window has the focus, Enter there (the smiley dialog takes its
// current smiley).
HWND g_chatWindow = nullptr;
void CALLBACK EnterInTheDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND focus = GetFocus();
    if (!focus || GetAncestor(focus, GA_ROOT) == g_chatWindow) return;
    KillTimer(nullptr, timer);
    SendMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
}

// The only page window shown is the current tab's.
int ShownPanes(CChatDlg* chat)
{
    int shown = 0;
    for (int i = 0; i < chat->GetPageCount(); ++i) shown += IsWindowVisible(*chat->PageAt(i)->window) ? 1 : 0;
    return shown;
}

}  // namespace

TEST(ChatWindow, TheStripDrawsEachTabsIconAndTheTypingPictureWhileTheContactTypes)
{
    ZEL_REQUIRE_DISPLAY();
    ChatRun chat(L"ChatWindowStripTest");
    ASSERT_TRUE(chat.Start());
    const int bob = chat.run.NewContact(chat.account, L"bob", L"Bob");
    const int carol = chat.run.NewContact(chat.account, L"carol", L"Carol");
    // The account announces what it says of each contact, as a plug-in does; the tab takes the
    // pictures the list then holds.
    for (int contact : {bob, carol}) {
        StatusInfo info;
        ASSERT_TRUE(ProtocolsManagerService->GetContactIcons(chat.account, contact, &info));
        ContactListDataService->NotifyContactStatus(contact, info);
        CZELArray<int> held;
        ASSERT_TRUE(PumpUntil(
            [&] { return chat.run.App().ContactList()->ContactImages(contact, held) && held.GetCount() == 1; }));
    }
    chat.run.App().OpenChat(bob);
    chat.run.App().OpenChat(carol);
    CChatDlg* window = chat.Chat();
    ASSERT_EQ(window->GetPageCount(), 2);
    ASSERT_EQ(window->GetCurrentPageId(), carol);
    ASSERT_TRUE(window->IsVisible());
    const int icon = (g_HIDPI_LogPixelsX + 3) * 16 / 96;

    // Each tab shows the picture its contact's account gave it.
    auto strip = [&] {
        Repaint(chat.Window());
        TestSupport::Image image;
        EXPECT_TRUE(TestSupport::CaptureWindow(chat.Window(), false, &image));
        return image;
    };
    TestSupport::Image image = strip();
    TestSupport::SaveScreenshot(chat.Window(), false, L"ChatWindowStrip.png");
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const TabPage* page = window->PageAt(index);
        ASSERT_EQ(page->icons.GetCount(), 1);
        PictureMatch match = MatchPicture(image, TabIconPoint(window, index), page->icons[0], icon);
        EXPECT_TRUE(match.Shown()) << match.shown << " of " << match.opaque;
        EXPECT_FALSE(MatchPicture(image, TabIconPoint(window, index), kTypingPicture, icon).Shown());
    }

    // Bob types: his tab (behind Carol's) shows the typing picture until he stops.
    const int bobIcon = window->FindPage(bob)->icons[0];
    ASSERT_EQ(chat.fake.notify(chat.account, FAKE_TYPING, bob, nullptr, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return window->FindPage(bob)->icons[0] == kTypingPicture; }));
    image = strip();
    TestSupport::SaveScreenshot(chat.Window(), false, L"ChatWindowStripTyping.png");
    const int bobIndex = window->IndexOfPage(bob);
    PictureMatch typing = MatchPicture(image, TabIconPoint(window, bobIndex), kTypingPicture, icon);
    EXPECT_TRUE(typing.Shown()) << typing.shown << " of " << typing.opaque;
    EXPECT_FALSE(MatchPicture(image, TabIconPoint(window, 1 - bobIndex), kTypingPicture, icon).Shown());
    EXPECT_EQ(window->GetAlertedCount(), 0);

    ASSERT_EQ(chat.fake.notify(chat.account, FAKE_TYPING, bob, nullptr, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return window->FindPage(bob)->icons[0] == bobIcon; }));
    image = strip();
    EXPECT_FALSE(MatchPicture(image, TabIconPoint(window, bobIndex), kTypingPicture, icon).Shown());
    EXPECT_TRUE(MatchPicture(image, TabIconPoint(window, bobIndex), bobIcon, icon).Shown());

    // A message for Bob's tab behind Carol's alerts it with the message's picture, and the blink
    // timer runs until the user turns to the tab.
    ASSERT_EQ(chat.fake.notify(chat.account, FAKE_INCOMING_MESSAGE, bob, L"still there?", 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return window->FindPage(bob)->alert != -1; }));
    const CZELArray<ChatLogEntry>& bobLines = window->FindTab(bob)->entries;
    EXPECT_EQ(window->FindPage(bob)->alert, bobLines[bobLines.GetCount() - 1].kind);
    EXPECT_TRUE(window->IsAlertTimerRunning());
    Tap(chat.Window(), TabCentre(window, bobIndex));
    EXPECT_EQ(window->GetCurrentPageId(), bob);
    EXPECT_EQ(window->FindPage(bob)->alert, -1);
    EXPECT_FALSE(window->IsAlertTimerRunning());
}

TEST(ChatWindow, TapsAndTheStripKeysTurnTheTabsAndADoubleTapClosesOne)
{
    ZEL_REQUIRE_DISPLAY();
    ChatRun chat(L"ChatWindowTabsTest");
    ASSERT_TRUE(chat.Start());
    std::vector<int> contacts;
    for (const wchar_t* name : {L"Bob", L"Carol", L"Dave"}) {
        contacts.push_back(chat.run.NewContact(chat.account, name, name));
        chat.run.App().OpenChat(contacts.back());
    }
    CChatDlg* window = chat.Chat();
    HWND hwnd = chat.Window();
    ASSERT_EQ(window->GetCurrentPageId(), contacts[2]);
    Repaint(hwnd);
    ASSERT_EQ(ShownPanes(window), 1);

    // A tap on another tab turns to it and puts the focus into its composer.
    Tap(hwnd, TabCentre(window, 0));
    EXPECT_EQ(window->GetCurrentPageId(), contacts[0]);
    EXPECT_EQ(ShownPanes(window), 1);
    EXPECT_TRUE(IsWindowVisible(*window->FindTab(contacts[0])));
    EXPECT_EQ(GetFocus(), window->FindTab(contacts[0])->composer);
    PumpFor(600);  // the next tap is not a double tap

    // The strip's keys: Left before the first tab wraps to the last, Right after the last to the first.
    struct {
        int key;
        int current;
    } keys[] = {{VK_LEFT, 2}, {VK_LEFT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 0}, {VK_RIGHT, 1}};
    HWND button = window->GetKeyButton();
    SetFocus(button);
    ASSERT_EQ(GetFocus(), button);
    for (const auto& step : keys) {
        SendMessageW(button, WM_KEYDOWN, WPARAM(step.key), 0);
        EXPECT_EQ(window->GetCurrentPageId(), contacts[size_t(step.current)]) << step.key;
        EXPECT_EQ(ShownPanes(window), 1);
    }
    // A character typed on the strip goes to the current tab's composer.
    SetFocus(button);
    SendMessageW(button, WM_CHAR, L'x', 0);
    wchar_t typed[16] = L"";
    GetWindowTextW(window->FindTab(contacts[1])->composer, typed, 16);
    EXPECT_STREQ(typed, L"x");

    // Two taps on the current tab in quick succession close it; its neighbour takes its place.
    const POINT at = TabCentre(window, 1);
    Tap(hwnd, at);
    Tap(hwnd, at);
    EXPECT_FALSE(window->HasTab(contacts[1]));
    EXPECT_EQ(window->GetPageCount(), 2);
    EXPECT_EQ(window->GetCurrentPageId(), contacts[2]);
    EXPECT_EQ(window->GetPressedTab(), -1);
}

TEST(ChatWindow, TheSoftKeysShowTheChosenActionsAndDoThem)
{
    ZEL_REQUIRE_DISPLAY();
    ChatRun chat(L"ChatWindowSoftKeysTest");
    ASSERT_TRUE(chat.Start());
    ASSERT_TRUE(chat.GoOnline());
    const int bob = chat.run.NewContact(chat.account, L"bob", L"Bob");
    const int carol = chat.run.NewContact(chat.account, L"carol", L"Carol");
    chat.run.App().OpenChat(bob);
    chat.run.App().OpenChat(carol);
    CChatDlg* window = chat.Chat();
    HWND hwnd = chat.Window();
    HWND bar = window->Menu();
    ASSERT_NE(bar, nullptr);
    MessageWindowSettings* settings = window->GetSettings();

    // The default keys: "Minimize" on the left, "Menu" on the right.
    EXPECT_EQ(SoftKeyCaption(bar, UI::CZELWMUI_BigDlg::SoftKeyLeft), Text(GuiText(251)));
    EXPECT_EQ(SoftKeyCaption(bar, UI::CZELWMUI_BigDlg::SoftKeyRight), Text(GuiText(246)));

    // Each action's caption, on either key, once the settings' page is saved; an unknown action
    // leaves the key without a caption.
    const int texts[] = {127, 128, 246, 251, 137, 248};
    for (int action = 0; action <= 6; ++action) {
        SCOPED_TRACE(action);
        settings->leftSoftKey = action;
        settings->rightSoftKey = 5 - action % 6;
        window->OnSettingsPageChanged(MWControlsPageIndex);
        EXPECT_EQ(SoftKeyCaption(bar, UI::CZELWMUI_BigDlg::SoftKeyLeft), action < 6 ? Text(GuiText(texts[action])) : L"");
        EXPECT_EQ(SoftKeyCaption(bar, UI::CZELWMUI_BigDlg::SoftKeyRight), Text(GuiText(texts[5 - action % 6])));
    }

    // A new interface language: the keys' captions are written again, and the replies become the
    // default three in that language.
    settings->leftSoftKey = SoftKeyCloseTab;
    settings->rightSoftKey = SoftKeySend;
    settings->replies = CZELArray<CZELString>();
    settings->replies.Add(CZELString(L"my own"));
    window->OnOptionChanged(OPT_LANGUAGE);
    EXPECT_EQ(SoftKeyCaption(bar, UI::CZELWMUI_BigDlg::SoftKeyLeft), Text(GuiText(137)));
    EXPECT_EQ(SoftKeyCaption(bar, UI::CZELWMUI_BigDlg::SoftKeyRight), Text(GuiText(127)));
    ASSERT_EQ(settings->replies.GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(settings->replies[i]), Text(GuiText(163 + i)));

    auto press = [&](int action, bool right) {
        (right ? settings->rightSoftKey : settings->leftSoftKey) = action;
        SendMessageW(hwnd, WM_COMMAND, right ? ID_ZELCOMMON_SOFTKEY_RIGHT : ID_ZELCOMMON_SOFTKEY_LEFT, 0);
    };

    // Send: the composer's text goes to the plug-in and the composer empties.
    HWND composer = window->FindTab(carol)->composer;
    SetWindowTextW(composer, L"by the key");
    press(SoftKeySend, false);
    ASSERT_TRUE(PumpUntil([&] { return chat.fake.Count(chat.account, PM_SEND_MESSAGE) == 1; }));
    EXPECT_EQ(GetWindowTextLengthW(composer), 0);

    // Smilies: the smiley dialog, and its choice goes into the composer as the smiley's code.
    ASSERT_TRUE(PumpUntil([] { return SmileyPackInUse().IsLoaded(); }));
    g_chatWindow = hwnd;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, EnterInTheDialog);
    press(SoftKeySmilies, true);
    KillTimer(nullptr, timer);
    wchar_t code[32] = L"";
    GetWindowTextW(composer, code, 32);
    EXPECT_EQ(std::wstring(code), Text(SmileyPackInUse().GetCode(LastChosenSmiley)));
    ASSERT_FALSE(window->Bar()->Strip()->Smilies().empty());
    EXPECT_EQ(window->Bar()->Strip()->Smilies().front(), LastChosenSmiley);
    SetWindowTextW(composer, L"");

    // Menu: the chat menu at the key's corner, "Close tab" and "Close" at its end.
    struct Capture {
        std::vector<int> ids;
        POINT anchor;
        RECT area;
    } capture{};
    SetPopupMenuRunner(
        [](void* context, const CPopupMenu& menu, const RECT& area, const POINT& anchor, int) {
            Capture* c = static_cast<Capture*>(context);
            for (int i = 0; i < menu.GetCount(); ++i) c->ids.push_back(menu.items[i].commandId);
            c->anchor = anchor;
            c->area = area;
            return PopupMenuResult{nullptr, -1, 0};
        },
        &capture);
    for (bool right : {false, true}) {
        SCOPED_TRACE(right);
        capture = Capture{};
        press(SoftKeyMenu, right);
        ASSERT_GE(capture.ids.size(), 3u);
        EXPECT_EQ(capture.ids.back(), 18);
        EXPECT_EQ(capture.ids[capture.ids.size() - 3], 16);
        RECT r = {};
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(capture.anchor.x, right ? r.right : r.left);
        EXPECT_EQ(capture.anchor.y, r.bottom);
    }
    SetPopupMenuRunner(nullptr, nullptr);

    // Close tab: the current tab goes, the other becomes current.
    press(SoftKeyCloseTab, true);
    EXPECT_FALSE(window->HasTab(carol));
    EXPECT_EQ(window->GetCurrentPageId(), bob);
    EXPECT_TRUE(window->IsVisible());

    // Minimize: hidden, the tab kept; shown again it is there.
    press(SoftKeyMinimize, false);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(window->HasTab(bob));
    window->Show(true);
    EXPECT_TRUE(window->IsVisible());

    // Close: hidden and every tab gone, so showing needs a tab first.
    press(SoftKeyClose, true);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->GetPageCount(), 0);
    window->Show(true);
    EXPECT_FALSE(window->IsVisible());

    // An action the settings do not know does nothing.
    chat.run.App().OpenChat(bob);
    press(6, false);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(window->HasTab(bob));
}

namespace {

// A desktop's hold: the right button pressed and let go over the window, as the mouse sends them.
void RightClick(HWND window, POINT at)
{
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// The pen pressed, moved or lifted at (x, y) of window, the screen's pointer put there first: the
// view holds the capture while the pen is down, and a move Wine makes of the real pointer (as when
// a capture ends) then reports the pen's place, not the middle of the screen inside the view.
void Pen(HWND window, UINT message, int x, int y)
{
    POINT onScreen = {x, y};
    ClientToScreen(window, &onScreen);
    SetCursorPos(onScreen.x, onScreen.y);
    SendMessageW(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

// The screen's pointer put back where it was, for the tests after.
struct PointerKept {
    POINT at = {};
    PointerKept() { GetCursorPos(&at); }
    ~PointerKept() { SetCursorPos(at.x, at.y); }
};

// The pen drawn sideways over the log from `from`: a selection.
void PenSelect(HWND log, POINT from, int dx)
{
    SendMessageW(log, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    SendMessageW(log, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + dx, from.y));
    SendMessageW(log, WM_LBUTTONUP, 0, MAKELPARAM(from.x + dx, from.y));
}

// Where a paragraph's character stands in the log's client area.
POINT InLog(CChatLogView* log, int paragraph, int character)
{
    const CaretPoint at = log->State()->GetLayout()->GetCaretPoint(TextPosition{paragraph, character, 0});
    return POINT{at.x - log->State()->viewport.left, at.y + at.height / 2 - log->State()->viewport.top};
}

struct LogMenuScript {
    std::vector<int> ids;
    int pick = -1;
    int shown = 0;
};

PopupMenuResult RunLogMenu(void* context, const CPopupMenu& menu, const RECT&, const POINT&, int)
{
    LogMenuScript* script = static_cast<LogMenuScript*>(context);
    ++script->shown;
    script->ids.clear();
    for (int i = 0; i < menu.GetCount(); ++i) script->ids.push_back(menu.items[i].commandId);
    return PopupMenuResult{nullptr, script->pick, 0};
}

std::wstring ComposerText(HWND composer)
{
    std::vector<wchar_t> text(size_t(GetWindowTextLengthW(composer)) + 1);
    GetWindowTextW(composer, text.data(), int(text.size()));
    return text.data();
}

}  // namespace

// The log's own menu, as a right click on a desktop or a hold on the device opens it: what the log
// can do, each item doing it.
TEST(ChatWindow, TheLogsMenuOpensOnARightClickOrAHoldAndItsItemsWork)
{
    ZEL_REQUIRE_DISPLAY();
    ChatRun chat(L"ChatWindowLogMenuTest");
    const CChatDlg::Tab* tab = chat.OpenBobsTab();
    ASSERT_NE(tab, nullptr);
    CChatLogView* log = tab->log;
    const int bob = chat.bob;
    ASSERT_EQ(chat.fake.notify(chat.account, FAKE_INCOMING_MESSAGE, bob, L"first words here", 1), 1);
    ASSERT_EQ(chat.fake.notify(chat.account, FAKE_INCOMING_MESSAGE, bob, L"second line", 2), 1);
    ASSERT_TRUE(PumpUntil([&] { return log->GetParagraphCount() == 2; }));
    Repaint(chat.Window());

    LogMenuScript script;
    SetPopupMenuRunner(RunLogMenu, &script);
    // Without a selection: what the lines allow.
    RightClick(*log, InLog(log, 0, 3));
    EXPECT_EQ(script.shown, 1);
    EXPECT_EQ(script.ids, (std::vector<int>{ChatLogQuoteLast, ChatLogClear}));
    // The menu key (no point given) opens it too.
    SendMessageW(*log, WM_CONTEXTMENU, WPARAM(HWND(*log)), MAKELPARAM(-1, -1));
    EXPECT_EQ(script.shown, 2);

    // "Bob: first" selected with the pen; the menu copies it and quotes it into the composer.
    const std::wstring line = log->Document().Get(0)->GetText();
    const size_t from = line.find(L"Bob"), to = line.find(L" words");
    ASSERT_LT(from, to);
    const std::wstring expected = line.substr(from, to - from);
    ASSERT_EQ(expected.substr(expected.size() - 5), L"first");
    const POINT start = InLog(log, 0, int(from)), end = InLog(log, 0, int(to));
    PenSelect(*log, start, end.x - start.x);
    ASSERT_TRUE(log->HasSelection());
    std::wstring selected;
    ASSERT_TRUE(log->GetSelectedText(selected, false));
    EXPECT_EQ(selected, expected);
    // The line's picture quotes as nothing.
    const std::wstring last = std::wstring(log->Document().Get(1)->GetText()).substr(1);
    struct {
        int pick;
        std::wstring composer, clipboard;
    } picks[] = {
        {ChatLogCopy, L"", expected},
        {ChatLogQuote, L"> " + expected, L""},
        {ChatLogQuoteLast, L"> " + last, L""},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.pick);
        SetWindowTextW(tab->composer, L"");
        CopyTextToClipboard(L"-");
        script.pick = p.pick;
        RightClick(*log, end);
        EXPECT_EQ(script.ids, (std::vector<int>{ChatLogCopy, ChatLogQuote, ChatLogQuoteLast, ChatLogClear}));
        EXPECT_EQ(ComposerText(tab->composer).substr(0, p.composer.size()), p.composer);
        if (p.composer.empty()) {
            EXPECT_EQ(ComposerText(tab->composer), L"");
        }
        wchar_t clip[64] = L"";
        PasteTextFromClipboard(clip, 64);
        EXPECT_EQ(std::wstring(clip), p.clipboard.empty() ? L"-" : p.clipboard);
        EXPECT_TRUE(log->HasSelection());
    }

    // A hold: the menu opens once, and nothing else comes of the press: the selection stays for the
    // menu, and the pen lifted after it moves no caret.
    script = LogMenuScript{};
    HandheldHoldNextPress();
    SendMessageW(*log, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    EXPECT_EQ(script.shown, 1);
    EXPECT_EQ(script.ids, (std::vector<int>{ChatLogCopy, ChatLogQuote, ChatLogQuoteLast, ChatLogClear}));
    SendMessageW(*log, WM_LBUTTONUP, 0, MAKELPARAM(start.x, start.y));
    EXPECT_TRUE(log->HasSelection());
    EXPECT_EQ(GetCapture(), nullptr);
    // The next press is a plain tap: the caret moves and the selection goes.
    Tap(*log, end);
    EXPECT_EQ(script.shown, 1);
    EXPECT_FALSE(log->HasSelection());

    // "Clear dialog" empties the log; an empty log has no menu.
    script.pick = ChatLogClear;
    RightClick(*log, end);
    EXPECT_EQ(script.shown, 2);
    EXPECT_EQ(log->GetParagraphCount(), 0);
    RightClick(*log, end);
    EXPECT_EQ(script.shown, 2);
    SetPopupMenuRunner(nullptr, nullptr);
}

// A tap on a link in a message opens the address the link shows, and only that: the sentence's full
// stop or bracket after it, and the text after an invisible break or a line separator, open nothing.
TEST(ChatWindow, ATapOnALinkOpensTheAddressItShowsAndNothingAfterIt)
{
    ZEL_REQUIRE_DISPLAY();
    ChatRun chat(L"ChatWindowLinkTapTest");
    const CChatDlg::Tab* tab = chat.OpenBobsTab();
    ASSERT_NE(tab, nullptr);
    CChatLogView* log = tab->log;
    const std::wstring said[] = {
        L"see http://x.org/wiki/A_(b).",
        L"(www.example.net) http://example.com/x\x200B" L"after",
        L"\"http://example.org/a\x2028" L"next line\"",
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(chat.fake.notify(chat.account, FAKE_INCOMING_MESSAGE, chat.bob, said[i].c_str(), i + 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return log->GetParagraphCount() == 3; }));
    SetForegroundWindow(chat.Window());
    Repaint(chat.Window());
    TestSupport::SaveScreenshot(chat.Window(), false, L"ChatWindowLinks.png");

    const struct {
        const char* name;
        int paragraph;
        const wchar_t* word;  // tapped on its character at offset
        int offset;
        const wchar_t* opened;  // null: nothing
    } taps[] = {
        {"the link's first character", 0, L"http://x.org", 0, L"http://x.org/wiki/A_(b)"},
        {"the bracket pair's closing bracket", 0, L"(b).", 2, L"http://x.org/wiki/A_(b)"},
        {"the full stop after the link", 0, L"(b).", 3, nullptr},
        {"a www link in brackets", 1, L"www.example.net", 4, L"http://www.example.net"},
        {"the bracket closing round it", 1, L"net)", 3, nullptr},
        {"the last character before a zero-width space", 1, L"com/x", 4, L"http://example.com/x"},
        {"the word after the zero-width space", 1, L"after", 1, nullptr},
        {"the link before a line separator", 2, L"org/a", 4, L"http://example.org/a"},
        {"the next line", 2, L"next", 0, nullptr},
        {"the quote mark after it", 2, L"line\"", 4, nullptr},
    };
    OpenedAddresses opened;
    for (const auto& t : taps) {
        SCOPED_TRACE(t.name);
        const std::wstring line = log->Document().Get(t.paragraph)->GetText();
        const size_t at = line.find(t.word);
        ASSERT_NE(at, std::wstring::npos);
        // The middle of the character, between its caret positions.
        const int character = int(at) + t.offset;
        const POINT left = InLog(log, t.paragraph, character), right = InLog(log, t.paragraph, character + 1);
        ASSERT_EQ(left.y, right.y);
        opened.Clear();
        Tap(*log, POINT{(left.x + right.x) / 2, left.y});
        PumpFor(20);
        if (t.opened) {
            EXPECT_EQ(opened.Get(), std::vector<std::wstring>{t.opened});
        } else {
            EXPECT_EQ(opened.Get(), std::vector<std::wstring>{});
        }
    }
}

// The menu key, and Shift+F10, open the log's menu and the composer's beside their carets, inside
// the window that has the focus, as a hold there does.
TEST(ChatWindow, TheMenuKeysOpenTheLogsAndTheComposersMenusAtTheirCarets)
{
    ZEL_REQUIRE_DISPLAY();
    ChatRun chat(L"ChatWindowMenuKeyTest");
    const CChatDlg::Tab* tab = chat.OpenBobsTab();
    ASSERT_NE(tab, nullptr);
    CChatLogView* log = tab->log;
    ASSERT_EQ(chat.fake.notify(chat.account, FAKE_INCOMING_MESSAGE, chat.bob, L"first words here", 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return log->GetParagraphCount() == 1; }));
    SetWindowTextW(tab->composer, L"Hello there, Bob");
    SendMessageW(tab->composer, EM_SETSEL, 6, 6);
    Repaint(chat.Window());
    struct Placed {
        int shown = 0;
        POINT anchor = {};
    } placed;
    SetPopupMenuRunner(
        [](void* context, const CPopupMenu&, const RECT&, const POINT& anchor, int) {
            Placed* p = static_cast<Placed*>(context);
            ++p->shown;
            p->anchor = anchor;
            return NothingChosen;
        },
        &placed);
    // Where the composer's caret stands on the screen.
    const LRESULT caret = SendMessageW(tab->composer, EM_POSFROMCHAR, 6, 0);
    POINT composerCaret = {short(LOWORD(caret)), short(HIWORD(caret))};
    ClientToScreen(tab->composer, &composerCaret);
    const std::vector<TestSupport::MenuKeyPress>& keys = TestSupport::MenuKeyPresses();
    const struct {
        const char* name;
        HWND window;
    } targets[] = {{"the log", *log}, {"the composer", tab->composer}};
    SetForegroundWindow(chat.Window());
    for (const auto& k : keys)
        for (const auto& t : targets) {
            SCOPED_TRACE(std::string(k.name) + ", " + t.name);
            SetFocus(t.window);
            PumpFor(50);
            ASSERT_EQ(GetFocus(), t.window);
            const int shown = placed.shown;
            TestSupport::PressKeys(k.keys);
            ASSERT_TRUE(PumpUntil([&] { return placed.shown > shown; }, 3000)) << "no menu";
            RECT inside = {};
            GetWindowRect(t.window, &inside);
            EXPECT_TRUE(PtInRect(&inside, placed.anchor)) << placed.anchor.x << ", " << placed.anchor.y;
            if (t.window == tab->composer) {
                EXPECT_LE(std::abs(placed.anchor.x - composerCaret.x), UI::HIDPI_ScaleX(2));
                EXPECT_GE(placed.anchor.y, composerCaret.y);
            }
        }
    SetPopupMenuRunner(nullptr, nullptr);
}

// Drawing a selection past the log's bottom or top scrolls the log a step at a time and takes the
// selection along, until the pen comes back inside or is lifted.
TEST(ChatWindow, ASelectionDrawnPastTheLogsEdgeScrollsItAlong)
{
    ZEL_REQUIRE_DISPLAY();
    const PointerKept pointer;
    ChatRun chat(L"ChatWindowAutoScrollTest");
    const CChatDlg::Tab* tab = chat.OpenBobsTab();
    ASSERT_NE(tab, nullptr);
    CChatLogView* log = tab->log;
    const int bob = chat.bob;
    const int lines = 90;
    for (int i = 1; i <= lines; ++i) {
        const std::wstring text = L"line number " + std::to_wstring(i);
        ASSERT_EQ(chat.fake.notify(chat.account, FAKE_INCOMING_MESSAGE, bob, text.c_str(), i), 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return log->GetParagraphCount() == lines; }));
    Repaint(chat.Window());
    const int height = log->GetClientHeight();
    const int bottom = log->GetScrollMaxRange() - log->GetScrollPage();
    ASSERT_GT(bottom, height) << "the log is longer than two screens";

    // From the top: the pen goes down on the first line, moves sideways (selecting), then below.
    log->SetScrollPos(0);
    const POINT start = InLog(log, 0, 2);
    const int tx = UI::HIDPI_ScaleX(10);
    Pen(*log, WM_LBUTTONDOWN, start.x, start.y);
    Pen(*log, WM_MOUSEMOVE, start.x + 2 * tx, start.y);
    ASSERT_TRUE(log->HasSelection());
    const int shortEnd = log->State()->selEnd.paragraph;
    Pen(*log, WM_MOUSEMOVE, start.x + 2 * tx, height + 30);
    ASSERT_TRUE(PumpUntil([&] { return log->GetScrollPos() >= 3 * log->GetScrollTic(); }, 3000));
    // Each step scrolls by the scroll step and the selection reaches the view's bottom.
    EXPECT_EQ(log->GetScrollPos() % log->GetScrollTic(), 0);
    EXPECT_EQ(log->State()->selStart.paragraph, 0);
    EXPECT_GT(log->State()->selEnd.paragraph, shortEnd);
    const TextPosition atBottom =
        log->State()->GetLayout()->HitTest(start.x + 2 * tx, log->GetScrollPos() + height);
    EXPECT_LE(std::abs(log->State()->selEnd.paragraph - atBottom.paragraph), 1);

    // Back inside: the scrolling stops and the selection follows the pen again.
    Pen(*log, WM_MOUSEMOVE, start.x + 2 * tx, height / 2);
    int stopped = log->GetScrollPos();
    PumpFor(600);
    EXPECT_EQ(log->GetScrollPos(), stopped);
    EXPECT_EQ(log->State()->selEnd.paragraph,
              log->State()->GetLayout()->HitTest(start.x + 2 * tx, stopped + height / 2).paragraph);

    // Lifted: the timer is gone and the selection stays.
    Pen(*log, WM_LBUTTONUP, start.x + 2 * tx, height / 2);
    EXPECT_FALSE(KillTimer(*log, 1003));
    EXPECT_EQ(log->State()->selStart.paragraph, 0);

    // Near the end: the scrolling stops at the log's end, the selection taking the last line.
    log->SetScrollPos(bottom - 4 * log->GetScrollTic());
    const POINT middle = {start.x, height / 2};
    const int middleParagraph = log->State()->GetLayout()->HitTest(middle.x, log->GetScrollPos() + middle.y).paragraph;
    Pen(*log, WM_LBUTTONDOWN, middle.x, middle.y);
    Pen(*log, WM_MOUSEMOVE, middle.x + 2 * tx, middle.y);
    Pen(*log, WM_MOUSEMOVE, middle.x + 2 * tx, height + 5);
    ASSERT_TRUE(PumpUntil([&] { return log->GetScrollPos() >= bottom; }, 5000));
    PumpFor(300);
    EXPECT_EQ(log->GetScrollPos(), bottom);
    EXPECT_EQ(log->State()->selStart.paragraph, middleParagraph);
    EXPECT_EQ(log->State()->selEnd.paragraph, lines - 1);
    Pen(*log, WM_LBUTTONUP, middle.x + 2 * tx, height + 5);
    EXPECT_FALSE(KillTimer(*log, 1003));
    EXPECT_EQ(log->State()->selEnd.paragraph, lines - 1);

    // Above the top from the bottom: it scrolls up and the selection grows upwards.
    const POINT last = InLog(log, lines - 1, 2);
    Pen(*log, WM_LBUTTONDOWN, last.x, last.y);
    Pen(*log, WM_MOUSEMOVE, last.x + 2 * tx, last.y);
    Pen(*log, WM_MOUSEMOVE, last.x + 2 * tx, -20);
    ASSERT_TRUE(PumpUntil([&] { return log->GetScrollPos() <= bottom - 3 * log->GetScrollTic(); }, 3000));
    EXPECT_EQ(log->State()->selEnd.paragraph, lines - 1);
    EXPECT_LT(log->State()->selStart.paragraph, lines - 1);
    Pen(*log, WM_LBUTTONUP, last.x + 2 * tx, -20);
    stopped = log->GetScrollPos();
    PumpFor(600);
    EXPECT_EQ(log->GetScrollPos(), stopped);
    EXPECT_FALSE(KillTimer(*log, 1003));

    // A pen that scrolls (moved up or down first) never starts it, however far it goes.
    Pen(*log, WM_LBUTTONDOWN, last.x, height / 2);
    Pen(*log, WM_MOUSEMOVE, last.x, height / 2 + 3 * tx);
    Pen(*log, WM_MOUSEMOVE, last.x, height + 40);
    EXPECT_FALSE(KillTimer(*log, 1003));
    Pen(*log, WM_LBUTTONUP, last.x, height + 40);
}

TEST(ChatWindow, AScreenSizeChangeLaysTheStripThePagesAndTheBarOutAgain)
{
    ZEL_REQUIRE_DISPLAY();
    ChatRun chat(L"ChatWindowScreenSizeTest");
    ASSERT_TRUE(chat.Start());
    const int bob = chat.run.NewContact(chat.account, L"bob", L"Bob");
    chat.run.App().OpenChat(bob);
    CChatDlg* window = chat.Chat();
    HWND hwnd = chat.Window();
    ASSERT_NE(window->Bar(), nullptr);
    const int band = (g_HIDPI_LogPixelsY * 25 + 48) / 96;
    ASSERT_EQ(window->GetBottomBarHeight(), band);

    auto laidOut = [&] {
        RECT client = {};
        GetClientRect(hwnd, &client);
        HWND keys = window->Menu();
        if (keys && IsWindowVisible(keys)) {
            RECT r = {};
            GetWindowRect(keys, &r);
            client.bottom -= r.bottom - r.top;
        }
        const RECT& strip = window->GetStripRect();
        EXPECT_EQ(strip.left, client.left);
        EXPECT_EQ(strip.right, client.right);
        EXPECT_EQ(strip.bottom, client.bottom - band);
        RECT bar = TestSupport::RectIn(*window->Bar(), hwnd);
        EXPECT_EQ(bar.top, strip.bottom);
        EXPECT_EQ(bar.bottom, client.bottom);
        EXPECT_EQ(bar.right - bar.left, client.right - client.left);
        RECT pane = TestSupport::RectIn(*window->FindTab(bob), hwnd);
        const RECT& area = window->GetPageArea();
        EXPECT_EQ(pane.left, area.left);
        EXPECT_EQ(pane.top, area.top);
        EXPECT_EQ(pane.right, area.right);
        EXPECT_EQ(pane.bottom, area.bottom);
        EXPECT_LT(area.bottom, strip.top);
        // The composer stands at the bottom of the page, the log above it.
        RECT composer = TestSupport::RectIn(window->FindTab(bob)->composer, *window->FindTab(bob));
        RECT page = {};
        GetClientRect(*window->FindTab(bob), &page);
        EXPECT_EQ(composer.bottom, page.bottom);
    };
    laidOut();

    // The input panel takes part of the screen: the main window gives up its lower part, and the
    // chat window, told of the change, follows it and lays itself out again.
    auto ownerArea = [&] {
        RECT area = {};
        GetClientRect(chat.run.Window(), &area);
        MapWindowPoints(chat.run.Window(), nullptr, reinterpret_cast<POINT*>(&area), 2);
        return area;
    };
    const RECT stripBefore = window->GetStripRect();
    RECT main = {};
    GetWindowRect(chat.run.Window(), &main);
    SetWindowPos(chat.run.Window(), nullptr, 0, 0, main.right - main.left, main.bottom - main.top - 60,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(hwnd, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
    RECT placed = {};
    GetWindowRect(hwnd, &placed);
    RECT area = ownerArea();
    EXPECT_EQ(placed.top, area.top);
    EXPECT_EQ(placed.bottom, area.bottom);
    EXPECT_EQ(window->GetStripRect().bottom, stripBefore.bottom - 60);
    {
        SCOPED_TRACE("smaller");
        laidOut();
    }

    // In full-screen mode the window also goes to the screen's corner, its right and bottom edges
    // where they were.
    chat.run.App().Settings().fullScreen = 1;
    SetWindowPos(chat.run.Window(), nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(hwnd, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
    GetWindowRect(hwnd, &placed);
    area = ownerArea();
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.right, area.right);
    EXPECT_EQ(placed.bottom, area.bottom);
    {
        SCOPED_TRACE("full screen");
        laidOut();
    }
    chat.run.App().Settings().fullScreen = 0;
}

namespace {

// The default skin's colour scheme as its file gives it: the first 33 values in file order.
std::vector<COLORREF> SkinFileColours()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring bin(path, length);
    std::wstring file = bin.substr(0, bin.rfind(L'\\') + 1) + L"Skins\\ZEL PDA skin\\_colors.ini";
    // By its wide name: the program's folder may hold letters outside the system code page.
    std::ifstream in(file.c_str());
    std::vector<COLORREF> colours;
    std::string line;
    while (std::getline(in, line) && colours.size() < 33) {
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '[' || equals == std::string::npos) continue;
        colours.push_back(COLORREF(std::stoul(line.substr(equals + 1), nullptr, 16)));
    }
    return colours;
}

int CountColour(const TestSupport::Image& image, const RECT& area, COLORREF colour)
{
    int n = 0;
    for (int y = std::max(0L, area.top); y < std::min(long(image.height), area.bottom); ++y)
        for (int x = std::max(0L, area.left); x < std::min(long(image.width), area.right); ++x)
            n += image.At(x, y) == TestSupport::Rgb(colour);
    return n;
}

// Bands of rows of the area that hold dark pixels (text in a dark colour, smoothed edges included);
// rows closer than `gap` empty rows belong to one band.
int DarkBands(const TestSupport::Image& image, const RECT& area, int gap)
{
    int bands = 0;
    int empty = gap;
    for (int y = std::max(0L, area.top); y < std::min(long(image.height), area.bottom); ++y) {
        bool inked = false;
        for (int x = std::max(0L, area.left); x < std::min(long(image.width), area.right) && !inked; ++x) {
            const uint32_t pixel = image.At(x, y);
            inked = ((pixel >> 16) & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80;
        }
        if (inked) {
            if (empty >= gap) ++bands;
            empty = 0;
        } else {
            ++empty;
        }
    }
    return bands;
}

// The chat window at the density the process started with.
void ChatWindowOnTheScreen(int dpi)
{
    EXPECT_EQ(GetScreenLogPixels(LOGPIXELSY), dpi);
    ChatRun chat(dpi == 96 ? L"ChatWindowScreen96Test" : L"ChatWindowScreen192Test");
    ASSERT_TRUE(chat.Start());
    // The program reads the system's density at its start.
    ASSERT_EQ(g_HIDPI_LogPixelsX, dpi);
    ASSERT_EQ(g_HIDPI_LogPixelsY, dpi);
    ASSERT_TRUE(chat.GoOnline());

    // The scheme in use is the skin's own, colours 12 to 18 included.
    std::vector<COLORREF> file = SkinFileColours();
    ASSERT_EQ(file.size(), 33u);
    for (int colour = 12; colour <= 18; ++colour) EXPECT_EQ(GetSchemeColor(colour), file[size_t(colour)]) << colour;
    EXPECT_NE(file[12], file[13]);
    EXPECT_NE(file[14], file[15]);

    const int bob = chat.run.NewContact(chat.account, L"bob", L"Bob");
    chat.run.App().OpenChat(bob);
    CChatDlg* window = chat.Chat();
    HWND hwnd = chat.Window();
    const CChatDlg::Tab* tab = window->FindTab(bob);
    ASSERT_NE(tab, nullptr);
    CChatLogView* log = tab->log;
    ASSERT_NE(log, nullptr);

    // An incoming line from the plug-in, and an outgoing one typed and sent with Enter.
    ASSERT_EQ(chat.fake.notify(chat.account, FAKE_INCOMING_MESSAGE, bob, L"incoming words here", 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return log->GetParagraphCount() == 1; }));
    for (wchar_t c : std::wstring(L"outgoing words there")) SendMessageW(tab->composer, WM_CHAR, c, 0);
    SendMessageW(tab->composer, WM_CHAR, L'\r', 0);
    ASSERT_TRUE(PumpUntil([&] { return log->GetParagraphCount() == 2; }));
    Repaint(hwnd);

    const int icon = (dpi + 3) * 16 / 96;
    auto capture = [&](const wchar_t* name) {
        Repaint(hwnd);
        TestSupport::SaveScreenshot(hwnd, false, name);
        TestSupport::Image image;
        EXPECT_TRUE(TestSupport::CaptureWindow(*log, false, &image));
        return image;
    };
    std::wstring prefix = L"ChatWindow" + std::to_wstring(dpi);
    TestSupport::Image image = capture((prefix + L"Lines.png").c_str());
    // The lines' rows, told by their names' colours: the incoming line from its name (colour 12)
    // down to the outgoing name (colour 13), the outgoing line from there on.
    RECT first = {0, -1, image.width, -1}, second = {0, -1, image.width, image.height};
    for (int y = 0; y < image.height; ++y) {
        RECT row = {0, y, image.width, y + 1};
        if (first.top < 0 && CountColour(image, row, file[12])) first.top = y;
        if (second.top < 0 && CountColour(image, row, file[13])) second.top = first.bottom = y;
    }
    ASSERT_GT(first.bottom, first.top);
    ASSERT_GT(second.bottom, second.top);
    EXPECT_LE(first.bottom, second.top);
    EXPECT_GT(CountColour(image, first, file[12]), 5) << "incoming name";
    EXPECT_GT(CountColour(image, first, file[14]), 5) << "incoming text";
    EXPECT_GT(CountColour(image, second, file[13]), 5) << "outgoing name";
    EXPECT_GT(CountColour(image, second, file[15]), 5) << "outgoing text";
    EXPECT_EQ(CountColour(image, first, file[13]), 0);
    EXPECT_EQ(CountColour(image, second, file[12]), 0);
    // The incoming line's picture stands at its start, at the density's icon size.
    bool pictured = false;
    const Reference incoming(tab->entries[0].kind, icon);
    for (int y = std::max(0L, first.top - icon); y < first.bottom && !pictured; ++y)
        for (int x = 0; x < icon * 2 && !pictured; ++x)
            pictured = MatchPicture(image, POINT{x, y}, incoming).Shown();
    EXPECT_TRUE(pictured) << "incoming picture";
    // Text grows with the density.
    EXPECT_GE(first.bottom - first.top, icon / 2);

    // A selection over the first line: background 17, text 18.
    log->MoveCaret(CARET_DOC_START, false);
    log->MoveCaret(CARET_PARA_END, true);
    image = capture((prefix + L"Selection.png").c_str());
    EXPECT_GT(CountColour(image, first, file[17]), icon * icon) << "selection background";
    EXPECT_GT(CountColour(image, first, file[18]), 5) << "selected text";
    EXPECT_EQ(CountColour(image, second, file[17]), 0);

    // The log's menu over the selection, opened with the right button, in the program's
    // full-screen mode: four items over the log, taking the whole screen as the program does.
    chat.run.App().Settings().fullScreen = true;
    ShellResetFullScreenLog();
    HWND shownMenu = nullptr;
    RECT menuRect = {};
    ShellFullScreenLog whileShown = {};
    std::thread driver([&] {
        shownMenu = WaitForMenu();
        if (!shownMenu) return;
        Sleep(600);  // drawn; and a key sooner is taken for the one that opened the menu
        GetWindowRect(shownMenu, &menuRect);
        ShellGetFullScreenLog(&whileShown);
        TestSupport::Image over;
        if (TestSupport::CaptureAsShown(hwnd, &over))
            TestSupport::WriteFileBytes(TestSupport::ScreenshotPath((prefix + L"LogMenu.png").c_str()),
                                        TestSupport::EncodePng(over));
        TestSupport::SaveScreenshot(shownMenu, false, (prefix + L"LogMenuAlone.png").c_str());
        for (int i = 0; i < 50 && IsWindow(shownMenu); ++i, Sleep(100)) Press(shownMenu, VK_ESCAPE);
    });
    const CaretPoint selectedAt = log->State()->GetLayout()->GetCaretPoint(log->State()->selStart);
    SendMessageW(*log, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(selectedAt.x + icon, selectedAt.y + 2));
    SendMessageW(*log, WM_RBUTTONUP, 0, MAKELPARAM(selectedAt.x + icon, selectedAt.y + 2));
    driver.join();
    chat.run.App().Settings().fullScreen = false;
    ASSERT_NE(shownMenu, nullptr) << "the log's menu";
    EXPECT_TRUE(MenuWindows().empty());
    EXPECT_EQ(whileShown.lastWindow, shownMenu);
    EXPECT_TRUE(whileShown.taskBarHidden);
    RECT pane = {};
    GetWindowRect(*tab, &pane);
    EXPECT_TRUE(Within(menuRect, pane)) << "menu " << menuRect.left << "," << menuRect.top << "-" << menuRect.right
                                        << "," << menuRect.bottom;
    EXPECT_TRUE(log->HasSelection());

    // The composer grown to three lines: as high as three lines, and three lines of text in it.
    window->GetSettings()->sendOnEnter = 0;
    log->MoveCaret(CARET_DOC_START, false);
    SetFocus(tab->composer);
    for (const wchar_t* line : {L"one", L"\rtwo", L"\rthree"})
        for (const wchar_t* c = line; *c; ++c) SendMessageW(tab->composer, WM_CHAR, *c, 0);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(tab->composer, WM_GETFONT, 0, 0));
    HDC dc = GetDC(tab->composer);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(tab->composer, dc);
    const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    RECT composer = TestSupport::RectIn(tab->composer, hwnd);
    EXPECT_GE(composer.bottom - composer.top, 3 * lineHeight);
    EXPECT_LT(composer.bottom - composer.top, 4 * lineHeight);
    RECT logRect = TestSupport::RectIn(*log, hwnd);
    EXPECT_LE(logRect.bottom, composer.top + UI::HIDPI_ScaleY(1));
    Repaint(hwnd);
    TestSupport::SaveScreenshot(hwnd, false, (prefix + L"Composer.png").c_str());
    TestSupport::Image whole;
    ASSERT_TRUE(TestSupport::CaptureWindow(hwnd, false, &whole));
    RECT inside = composer;
    InflateRect(&inside, -2, -2);
    // The composer's text colour, scheme colour 21 (dark in this skin), in three lines.
    ASSERT_LT(GetRValue(GetSchemeColor(21)) + GetGValue(GetSchemeColor(21)) + GetBValue(GetSchemeColor(21)), 3 * 0x80);
    EXPECT_GT(CountColour(whole, inside, GetSchemeColor(21)), 10);
    EXPECT_EQ(DarkBands(whole, inside, 2), 3);
}

}  // namespace

TEST(ChatWindowScreen, LinesSelectionAndComposerAt96Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(96);
    ChatWindowOnTheScreen(96);
}

TEST(ChatWindowScreen, LinesSelectionAndComposerAt192Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(192);
    ChatWindowOnTheScreen(192);
}
