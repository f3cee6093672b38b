// The layer's message box on a handheld's screen: the system's own box, laid out again inside the
// 240 x 320 work area (480 x 640 at 192 dpi) where the system made it wider, each part seen whole, a
// text too tall for the screen scrolling; the answers still the system's, by key or by button.
// Where the system's box fits, its layout stands. The screenshots are saved under bin\screenshots.
#include "Handheld/FittedMessageBox.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "Handheld/tests/MessageBoxFit.h"
#include "Handheld/tests/SystemDensity.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the box showed, read from its own modal loop, and how it was answered: a key pressed on the
// focused button, or a click on a button.
struct Seen {
    UINT key = 0;
    int click = 0;
    RECT work = {};
    std::wstring shot;
    bool shown = false;
    RECT frame = {};
    std::wstring text;
    std::wstring scrolled;  // the text box's, when the text scrolls
    std::vector<std::string> misfits;
};
Seen* seen = nullptr;

HWND ThreadMessageBox()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) {
            wchar_t kind[16] = L"";
            GetClassNameW(window, kind, 16);
            if (wcscmp(kind, L"#32770") != 0 || !GetDlgItem(window, 0xFFFF) || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(context) = window;
            return FALSE;
        },
        LPARAM(&found));
    return found;
}

void CALLBACK ReadAndAnswer(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = ThreadMessageBox();
    if (!seen || seen->shown || !box) return;
    seen->shown = true;
    GetWindowRect(box, &seen->frame);
    seen->text = MessageBoxFitTest::TextOf(GetDlgItem(box, 0xFFFF));
    HWND edit = FindWindowExW(box, nullptr, L"Edit", nullptr);
    if (edit && IsWindowVisible(edit)) seen->scrolled = MessageBoxFitTest::TextOf(edit);
    seen->misfits = MessageBoxFitTest::Misfits(box, seen->work);
    if (!seen->shot.empty()) TestSupport::SaveScreenshot(box, true, seen->shot.c_str());
    if (seen->key) {
        PostMessageW(GetFocus(), WM_KEYDOWN, seen->key, 0);
        PostMessageW(GetFocus(), WM_KEYUP, seen->key, 0);
    } else {
        PostMessageW(GetDlgItem(box, seen->click), BM_CLICK, 0, 0);
    }
}

// Shows the box as the layer does, and what it showed.
int Show(Seen& box, const std::wstring& text, UINT type, bool fitted = true)
{
    seen = &box;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadAndAnswer);
    const int answer = fitted ? FittedMessageBox(nullptr, text.c_str(), L"ZEL PDA", type)
                              : MessageBoxW(nullptr, text.c_str(), L"ZEL PDA", type);
    KillTimer(nullptr, timer);
    seen = nullptr;
    return answer;
}

std::wstring Repeated(const std::wstring& text, int times)
{
    std::wstring all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

void CheckTheBoxesFit(int dpi)
{
    MessageBoxFitTest::HandheldWorkArea area;
    ASSERT_TRUE(area.IsSet());
    const struct {
        const char* name;
        const wchar_t* shot;
        std::wstring text;
        UINT type;
        UINT key;
        int click;
        int answer;
        bool scrolls;
    } cases[] = {
        {"a warning naming a long path, Enter", L"box_warning",
         L"The settings file is read-only:\nC:\\Documents and Settings\\alice\\Application Data\\ZEL PDA\\settings.zel\n"
         L"(error 6009)\n\nIt is left as it is: settings changed while the program runs will not be saved.",
         MB_OK | MB_ICONWARNING | MB_SETFOREGROUND, VK_RETURN, 0, IDOK, false},
        {"a question, Escape", L"box_question",
         L"alice@jabber.example.org is offline. Connect it now, so that the message can be sent?",
         MB_OKCANCEL | MB_ICONQUESTION, VK_ESCAPE, 0, IDCANCEL, false},
        {"three buttons, no icon, an address longer than a line, No clicked", L"box_three_buttons",
         L"Could not open https://updates.example.org/zel/packages/ZelPdaUpdatePackageFile.cab for reading.",
         MB_YESNOCANCEL, 0, IDNO, IDNO, false},
        {"a text taller than the screen", L"box_scrolls",
         Repeated(L"A line of the long text that the box cannot show at once.\n", 16), MB_OK | MB_ICONINFORMATION,
         VK_RETURN, 0, IDOK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen box;
        box.key = c.key;
        box.click = c.click;
        box.work = area.Area();
        box.shot = std::wstring(c.shot) + L"_" + std::to_wstring(dpi) + L".png";
        EXPECT_EQ(Show(box, c.text, c.type), c.answer);
        ASSERT_TRUE(box.shown);
        EXPECT_TRUE(box.misfits.empty()) << MessageBoxFitTest::Joined(box.misfits);
        EXPECT_EQ(box.text, c.text);
        if (c.scrolls) {
            std::wstring lines;
            for (wchar_t ch : c.text) lines += ch == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, ch);
            EXPECT_EQ(box.scrolled, lines);
        } else {
            EXPECT_EQ(box.scrolled, L"");
        }
    }
}

}  // namespace

TEST(FittedMessageBox, FitsAHandheldsScreen)
{
    ZEL_REQUIRE_DISPLAY();
    CheckTheBoxesFit(96);
}

TEST(FittedMessageBox, FitsAHandheldsScreenAt192Dpi)
{
    ZEL_REQUIRE_DISPLAY();
    ZEL_AT_SYSTEM_DENSITY(192);
    CheckTheBoxesFit(192);
}

TEST(FittedMessageBox, WhereTheSystemsBoxFitsItsLayoutStands)
{
    ZEL_REQUIRE_DISPLAY();
    const std::wstring text = L"alice@jabber.example.org is offline. Connect it now?";
    Seen system, fitted;
    system.key = fitted.key = VK_ESCAPE;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &system.work, 0);
    fitted.work = system.work;
    EXPECT_EQ(Show(system, text, MB_OKCANCEL | MB_ICONQUESTION, false), IDCANCEL);
    EXPECT_EQ(Show(fitted, text, MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    ASSERT_TRUE(system.shown && fitted.shown);
    EXPECT_TRUE(EqualRect(&system.frame, &fitted.frame))
        << MessageBoxFitTest::Describe(system.frame) << " against " << MessageBoxFitTest::Describe(fitted.frame);
    EXPECT_TRUE(fitted.misfits.empty()) << MessageBoxFitTest::Joined(fitted.misfits);
}
