// The message history's find bar in the running program, opened from a contact's menu and shown
// with its soft key, at 96 and 192 dpi: the dialog shows the skin, the field where the text is
// typed stands out in the field colours with the typed text readable, the labels are written on
// the page, and the bar's "->" button lies inside the screen. The screenshots are saved under
// bin\screenshots.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Zel/chat/MessageHistoryDialog.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Handheld/Device.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <algorithm>
#include <ctime>
#include <memory>

using namespace AppTest;
using namespace PrefsTest;

namespace {

bool Black(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) < 40 && ((pixel >> 8) & 0xFF) < 40 && (pixel & 0xFF) < 40;
}

int Count(const TestSupport::Image& image, RECT area, bool (*test)(uint32_t))
{
    int count = 0;
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, image.height); ++y)
        for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, image.width); ++x)
            count += test(image.At(x, y)) ? 1 : 0;
    return count;
}

int Area(const RECT& r)
{
    return (r.right - r.left) * (r.bottom - r.top);
}

RECT RectIn(HWND dialog, int id)
{
    return TestSupport::RectIn(GetDlgItem(dialog, id), dialog);
}

// What the find bar looked like, read while the dialog stood.
struct FindBarLook {
    bool seen = false;
    int clientWidth = 0;
    RECT bar = {}, edit = {}, go = {}, label = {};
    int barBlack = 0, editWindow = 0, editText = 0, labelText = 0;
    int logBlack = 0;  // the kept line's text below the bar
};

DialogScript::Step Pause(DWORD milliseconds)
{
    auto until = std::make_shared<ULONGLONG>(0);
    return [until, milliseconds] {
        if (*until == 0) *until = GetTickCount64() + milliseconds;
        return GetTickCount64() >= *until;
    };
}

}  // namespace

TEST(AppHistoryFindBar, ShowsTheSkinAReadableFieldAndItsButtonOnTheScreen)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder(L"AppHistoryFindBarTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        SetScreenLogPixels(dpi);
        FindBarLook look;
        {
            AppRun run(folder);
            ASSERT_TRUE(run.started);
            SetWindowPos(run.Window(), HWND_TOP, 0, 0, dpi * 5 / 2, dpi * 7 / 2, SWP_SHOWWINDOW);
            unsigned account = run.NewAccount(L"alice");
            ASSERT_NE(account, 0u);
            int bob = run.NewContact(account, L"bob", L"Bob");
            run.History().Append(bob, 1, 0, 0, unsigned(time(nullptr)), CZELString(L"kept line"));

            DialogScript script;
            script.Choose(GuiText(44).GetBuffer());
            script.In(MessageHistoryDialog::IdFindText, [](HWND dialog) {
                LeftSoftKey(dialog);
                HWND edit = GetDlgItem(dialog, MessageHistoryDialog::IdFindText);
                SetFocus(edit);
                Type(edit, L"WWWWW");
                RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            });
            script.Then(Pause(300));
            script.In(MessageHistoryDialog::IdFindText, [&look, dpi](HWND dialog) {
                std::wstring name = L"zel_history_find_" + std::to_wstring(dpi) + L".png";
                TestSupport::SaveScreenshot(dialog, false, name.c_str());
                TestSupport::Image image;
                if (!TestSupport::CaptureWindow(dialog, false, &image)) return;
                look.seen = true;
                RECT client = {};
                GetClientRect(dialog, &client);
                look.clientWidth = client.right;
                look.edit = RectIn(dialog, MessageHistoryDialog::IdFindText);
                look.go = RectIn(dialog, MessageHistoryDialog::IdFindGo);
                look.label = RectIn(dialog, MessageHistoryDialog::IdFindLabel);
                look.bar = {0, 0, client.right, RectIn(dialog, MessageHistoryDialog::IdMatchCase).bottom};
                look.barBlack = Count(image, look.bar, Black);
                // The log's first lines, inside its dark border and left of its scroll bar.
                const LONG logTop = look.bar.bottom + 4;
                look.logBlack =
                    Count(image, {4, logTop, client.right * 3 / 4, logTop + (client.bottom - logTop) / 3}, Black);
                RECT inside = look.edit;
                InflateRect(&inside, -2, -2);
                const uint32_t field = TestSupport::Rgb(GetSysColor(COLOR_WINDOW));
                const uint32_t text = TestSupport::Rgb(GetSysColor(COLOR_WINDOWTEXT));
                for (int y = inside.top; y < inside.bottom; ++y)
                    for (int x = inside.left; x < inside.right; ++x) {
                        look.editWindow += image.At(x, y) == field;
                        look.editText += image.At(x, y) == text;
                    }
                const uint32_t labelColour = TestSupport::Rgb(GetSchemeColor(22));
                for (int y = look.label.top; y < look.label.bottom; ++y)
                    for (int x = look.label.left; x < std::min<LONG>(look.label.right, image.width); ++x)
                        look.labelText += image.At(x, y) == labelColour;
            });
            script.In(MessageHistoryDialog::IdFindText, [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
            script.Start();
            {
                CContactListCtrl& list = *run.App().ContactList();
                CZELLock hold(list.Lock());
                list.SelectNode(list.FindContactNode(bob));
            }
            run.App().ShowItemMenu();
            EXPECT_TRUE(script.Finished());
        }
        ASSERT_TRUE(look.seen);
        // Hardly a black pixel in the bar: the typed text is the only dark thing in it.
        EXPECT_LT(look.barBlack, Area(look.bar) / 20);
        // The contact's history is read from the program's own folder, through its own bus.
        EXPECT_GT(look.logBlack, 5);
        // The field in the field colour, the typed text in the field's text colour.
        EXPECT_GT(look.editWindow, Area(look.edit) / 2);
        EXPECT_GT(look.editText, 10);
        EXPECT_GT(look.labelText, 10);
        // The button stands inside the screen, right of the field.
        EXPECT_LE(look.go.right, look.clientWidth);
        EXPECT_GE(look.go.left, look.edit.right - 1);
    }
    SetScreenLogPixels(0);
}

namespace {

// A key pressed and released on window, through the dialog's own loop.
void PressKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 0);
    PostMessageW(window, WM_KEYUP, key, 0);
}

// The history dialog object of a dialog window.
MessageHistoryDialog* HistoryOf(HWND dialog)
{
    return dynamic_cast<MessageHistoryDialog*>(reinterpret_cast<UI::CZELWMUI_Dlg*>(GetWindowLongPtrW(dialog, DWLP_USER)));
}

}  // namespace

// Enter in the find field, as one ends typing what to look for, looks for it: the history stays
// open with the text found selected, and Enter again goes on to the next one.
TEST(AppHistoryFindBar, EnterInTheFieldFindsTheTextAndKeepsTheHistoryOpen)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder(L"AppHistoryFindEnterTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    unsigned account = run.NewAccount(L"alice");
    ASSERT_NE(account, 0u);
    int bob = run.NewContact(account, L"bob", L"Bob");
    for (const wchar_t* text : {L"needle one", L"nothing here", L"needle two"})
        run.History().Append(bob, 1, 0, 0, unsigned(time(nullptr)), CZELString(text));

    std::vector<int> found;  // the selection's paragraph after each Enter, -1 for none
    auto look = [&found](HWND dialog) {
        MessageHistoryDialog* history = HistoryOf(dialog);
        const bool selected = history && history->Log() && history->Log()->State() &&
                              history->Log()->State()->HasSelection();
        found.push_back(selected ? history->Log()->State()->selStart.paragraph : -1);
    };
    DialogScript script;
    script.Choose(GuiText(44).GetBuffer());
    script.In(MessageHistoryDialog::IdFindText, [](HWND dialog) {
        if (MessageHistoryDialog* history = HistoryOf(dialog)) history->Log()->MoveCaret(CARET_DOC_START, false);
        LeftSoftKey(dialog);
        HWND edit = GetDlgItem(dialog, MessageHistoryDialog::IdFindText);
        SetFocus(edit);
        Type(edit, L"needle");
        PressKey(edit, VK_RETURN);
    });
    script.Then(Pause(300));
    script.In(MessageHistoryDialog::IdFindText, [&](HWND dialog) {
        look(dialog);
        PressKey(GetDlgItem(dialog, MessageHistoryDialog::IdFindText), VK_RETURN);
    });
    script.Then(Pause(300));
    script.In(MessageHistoryDialog::IdFindText, [&](HWND dialog) {
        look(dialog);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    script.Start();
    {
        CContactListCtrl& list = *run.App().ContactList();
        CZELLock hold(list.Lock());
        list.SelectNode(list.FindContactNode(bob));
    }
    run.App().ShowItemMenu();
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.Stalled());
    EXPECT_EQ(found, (std::vector<int>{0, 2}));
}
