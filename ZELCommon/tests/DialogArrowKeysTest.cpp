// The rule that gives a modal dialog's direction keys to moving between its controls, and the
// keys pressed in a modal dialog with one of each control that uses them itself.
#include "ZELCommon/DialogArrowKeys.h"
#include "ZELCommon/ZELWMUI_Dlg.h"

#include "UiTestResources.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <string>
#include <vector>

using UI::DialogArrowKeyMove;
using UI::DialogArrowMove;

// Feeds the rule plain values, so no window is needed. The rows differ in what happens at the end:
// option buttons give up all four direction keys there, fields and lists only Up and Down, and a
// control that wants all keys gives up none.
TEST(DialogArrowKeys, MoveWhereTheControlLeavesTheKeys)
{
    // These are the answers such controls give to WM_GETDLGCODE. A check box differs from a push
    // button only by the missing DLGC_UNDEFPUSHBUTTON, and a field from a list only by
    // DLGC_HASSETSEL.
    const UINT button = DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, check = DLGC_BUTTON;
    const UINT field = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    const UINT list = DLGC_WANTARROWS | DLGC_WANTCHARS, option = DLGC_BUTTON | DLGC_RADIOBUTTON;
    struct Case {
        const char* name;
        WPARAM key;
        UINT code;
        // Whether the control has nowhere further to go in the key's direction. A one-line field
        // is at its end both for Up and for Down.
        bool atEnd;
        DialogArrowMove move;
    } cases[] = {
        {"Down on a button", VK_DOWN, button, false, DialogArrowMove::Next},
        {"Right on a check box", VK_RIGHT, check, false, DialogArrowMove::Next},
        {"Up on a check box", VK_UP, check, false, DialogArrowMove::Previous},
        {"Left on a button", VK_LEFT, button, false, DialogArrowMove::Previous},
        {"Down in a one-line field", VK_DOWN, field, true, DialogArrowMove::Next},
        {"Up in a one-line field", VK_UP, field, true, DialogArrowMove::Previous},
        {"Left in a one-line field moves its caret", VK_LEFT, field, true, DialogArrowMove::None},
        {"Right in a one-line field moves its caret", VK_RIGHT, field, true, DialogArrowMove::None},
        {"Down in a text of many lines", VK_DOWN, field, false, DialogArrowMove::None},
        {"Down in a list", VK_DOWN, list, false, DialogArrowMove::None},
        {"Down past a list's last row", VK_DOWN, list, true, DialogArrowMove::Next},
        {"Up past a list's first row", VK_UP, list, true, DialogArrowMove::Previous},
        {"Right in a list at its end", VK_RIGHT, list, true, DialogArrowMove::None},
        {"Left in a list at its end", VK_LEFT, list, true, DialogArrowMove::None},
        {"Down on the tab strip", VK_DOWN, DLGC_WANTALLKEYS, false, DialogArrowMove::None},
        {"Down on the tab strip at its end", VK_DOWN, DLGC_WANTALLKEYS, true, DialogArrowMove::None},
        {"Down within a group of option buttons", VK_DOWN, option, false, DialogArrowMove::None},
        {"Left within a group of option buttons", VK_LEFT, option, false, DialogArrowMove::None},
        {"Down on a group's last option", VK_DOWN, option, true, DialogArrowMove::Next},
        {"Right on a group's last option", VK_RIGHT, option, true, DialogArrowMove::Next},
        {"Up on a group's first option", VK_UP, option, true, DialogArrowMove::Previous},
        {"Left on a group's first option", VK_LEFT, option, true, DialogArrowMove::Previous},
        {"another key", VK_RETURN, button, false, DialogArrowMove::None},
        {"Tab", VK_TAB, field, true, DialogArrowMove::None},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT line, so a failure needs the row's name to be told apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogArrowKeyMove(c.key, c.code, c.atEnd), c.move);
    }
}

namespace {

// Fills the controls as a page's load would: three items to choose, two to choose or type, none;
// the first option chosen; a slider and a number from 0 to 2, the number at 2.
class ArrowsDlg : public TestSupport::Scripted<UI::CZELWMUI_Dlg> {
public:
    // The controls are filled and the focus is placed before StartScript, so the first key meets a
    // known state: the focus on the first button, the first item of both filled lists chosen and
    // the first option checked.
    void OnInitDialog() override
    {
        for (const wchar_t* item : {L"a", L"b", L"c"})
            SendMessageW(GetDlgItem(IDC_ARROWS_LIST), CB_ADDSTRING, 0, LPARAM(item));
        SendMessageW(GetDlgItem(IDC_ARROWS_LIST), CB_SETCURSEL, 0, 0);
        for (const wchar_t* item : {L"x", L"y"})
            SendMessageW(GetDlgItem(IDC_ARROWS_TYPED), CB_ADDSTRING, 0, LPARAM(item));
        SendMessageW(GetDlgItem(IDC_ARROWS_TYPED), CB_SETCURSEL, 0, 0);
        CheckRadioButton(hwnd, IDC_ARROWS_OPTION1, IDC_ARROWS_OPTION3, IDC_ARROWS_OPTION1);
        SendMessageW(GetDlgItem(IDC_ARROWS_SLIDER), TBM_SETRANGE, FALSE, MAKELPARAM(0, 2));
        // The low bound goes in wParam and the high one in lParam, so Down lowers the number while
        // it raises the slider. The number therefore starts at 2, which gives Down two values to
        // pass through before it leaves the control.
        SendMessageW(GetDlgItem(IDC_ARROWS_NUMBER_ARROWS), UDM_SETRANGE32, 0, 2);
        SendMessageW(GetDlgItem(IDC_ARROWS_NUMBER_ARROWS), UDM_SETPOS32, 0, 2);
        SetFocus(GetDlgItem(IDC_ARROWS_FIRST));
        StartScript();
    }
    void OnCommand(WORD, WORD id, HWND) override
    {
        if (id == IDCANCEL) EndDialog(id);
    }

    // The control holding the focus (a drop-down list for its field) and what it shows chosen.
    int FocusedId() const
    {
        // In a drop-down list that can be typed in, the focus lies on the edit field inside it,
        // whose parent is the ComboBox, so the parent's id is the one to compare. For a control
        // placed directly on the dialog the parent is the dialog, whose class has another name,
        // and the control's own id is returned. A class name too long for the buffer is cut, but
        // it cannot then match the shorter name.
        HWND focus = GetFocus();
        wchar_t kind[16] = L"";
        GetClassNameW(GetParent(focus), kind, 16);
        return GetDlgCtrlID(_wcsicmp(kind, L"ComboBox") == 0 ? GetParent(focus) : focus);
    }
    int Value(int id) const
    {
        HWND control = GetDlgItem(id);
        switch (id) {
        case IDC_ARROWS_LIST:
        case IDC_ARROWS_TYPED:
        case IDC_ARROWS_EMPTY:
            // With nothing chosen the answer is CB_ERR, which is -1, so the empty list shows the
            // same value as a button.
            return int(SendMessageW(control, CB_GETCURSEL, 0, 0));
        case IDC_ARROWS_OPTION1:
        case IDC_ARROWS_OPTION2:
        case IDC_ARROWS_OPTION3:
            // The three options share one value, the index of the checked one, whichever of them
            // has the focus: with the third checked it is 2. A row of the table can thus tell the
            // focus moving from the choice moving with it. The loop needs the three ids to be
            // consecutive.
            for (int option = IDC_ARROWS_OPTION1; option <= IDC_ARROWS_OPTION3; ++option)
                if (IsDlgButtonChecked(hwnd, option)) return option - IDC_ARROWS_OPTION1;
            return -1;
        case IDC_ARROWS_SLIDER:
            return int(SendMessageW(control, TBM_GETPOS, 0, 0));
        case IDC_ARROWS_NUMBER:
            // The focus is on the number's field, but its value is asked of the up-down control
            // beside it, which holds it as a number.
            return int(SendMessageW(GetDlgItem(IDC_ARROWS_NUMBER_ARROWS), UDM_GETPOS32, 0, 0));
        default:
            return -1;
        }
    }
};

}  // namespace

// Each key goes through the dialog's own loop, as a device's key does. A control that uses the keys
// chooses with them to its end and then hands them on in Tab order, both ways; Left and Right stay
// with a drop-down list; an open drop-down list keeps Down.
TEST(DialogArrowKeys, EveryControlCanBeLeftByTheArrowsAlone)
{
    ZEL_REQUIRE_DISPLAY();
    // Registers the classes of the slider and the up-down control before the dialog has to create
    // them.
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&classes);
    HWND host = TestSupport::CreateHostWindow(320, 240);
    ASSERT_NE(host, nullptr);

    struct Press {
        const char* name;
        WORD key;
        int focus;  // the control with the focus after the key
        int value;  // what it shows chosen then (-1 for a button)
    };
    // Each row starts from the state the row before it left, so rows cannot be moved or dropped
    // alone. The first Down enters the list without changing its item 0, two more reach item 2,
    // Right changes nothing, and the next Down goes on to the typed list. The empty list has
    // nothing to choose and is left by the next key. On the way back with Up, the focus enters the
    // option group at its checked option, and controls passed earlier still show what was chosen
    // last.
    const Press presses[] = {
        {"into the drop-down list", VK_DOWN, IDC_ARROWS_LIST, 0},
        {"its second item", VK_DOWN, IDC_ARROWS_LIST, 1},
        {"its last item", VK_DOWN, IDC_ARROWS_LIST, 2},
        {"Right stays on the drop-down list", VK_RIGHT, IDC_ARROWS_LIST, 2},
        {"past its last item", VK_DOWN, IDC_ARROWS_TYPED, 0},
        {"the typed one's last item", VK_DOWN, IDC_ARROWS_TYPED, 1},
        {"past it", VK_DOWN, IDC_ARROWS_EMPTY, -1},
        {"past the empty one", VK_DOWN, IDC_ARROWS_OPTION1, 0},
        {"the second option", VK_DOWN, IDC_ARROWS_OPTION2, 1},
        {"the third, by Right", VK_RIGHT, IDC_ARROWS_OPTION3, 2},
        {"past the group's last option", VK_DOWN, IDC_ARROWS_SLIDER, 0},
        {"the slider's middle", VK_DOWN, IDC_ARROWS_SLIDER, 1},
        {"its end", VK_DOWN, IDC_ARROWS_SLIDER, 2},
        {"past the slider's end", VK_DOWN, IDC_ARROWS_NUMBER, 2},
        {"the number down", VK_DOWN, IDC_ARROWS_NUMBER, 1},
        {"to its lowest", VK_DOWN, IDC_ARROWS_NUMBER, 0},
        {"past its lowest", VK_DOWN, IDC_ARROWS_LAST, -1},
        {"back onto the number", VK_UP, IDC_ARROWS_NUMBER, 0},
        {"the number up", VK_UP, IDC_ARROWS_NUMBER, 1},
        {"to its highest", VK_UP, IDC_ARROWS_NUMBER, 2},
        {"past its highest", VK_UP, IDC_ARROWS_SLIDER, 2},
        {"the slider back", VK_UP, IDC_ARROWS_SLIDER, 1},
        {"to its start", VK_UP, IDC_ARROWS_SLIDER, 0},
        {"back into the group, on its chosen option", VK_UP, IDC_ARROWS_OPTION3, 2},
        {"the second option, by Left", VK_LEFT, IDC_ARROWS_OPTION2, 1},
        {"the first option", VK_UP, IDC_ARROWS_OPTION1, 0},
        {"past the group's first option", VK_LEFT, IDC_ARROWS_EMPTY, -1},
        {"past the empty one, back", VK_UP, IDC_ARROWS_TYPED, 1},
        {"the typed one's first item", VK_UP, IDC_ARROWS_TYPED, 0},
        {"past its first item", VK_UP, IDC_ARROWS_LIST, 2},
        {"Left stays on the drop-down list", VK_LEFT, IDC_ARROWS_LIST, 1},
        {"its first item", VK_UP, IDC_ARROWS_LIST, 0},
        {"past its first item, back", VK_UP, IDC_ARROWS_FIRST, -1},
    };
    ArrowsDlg dialog;
    std::vector<std::string> faults;
    bool droppedKept = false;
    // The key is posted, not sent, so it passes through the dialog's message loop, where it can be
    // turned into a move before the control sees it; a sent message would go straight to the
    // control. The focus is read at each press, so a key goes to wherever the last one led.
    auto press = [&](WORD key) { PostMessageW(GetFocus(), WM_KEYDOWN, key, 0); };
    auto check = [&](const Press& p) {
        const int focus = dialog.FocusedId(), value = dialog.Value(focus);
        // Differences are collected and reported after the dialog has closed, so one wrong row
        // does not stop the script and leave the dialog open.
        if (focus != p.focus || value != p.value)
            faults.push_back(std::string(p.name) + ": on " + std::to_string(focus) + " showing " +
                             std::to_string(value) + " instead of " + std::to_string(p.focus) + " showing " +
                             std::to_string(p.value));
    };
    // A posted key is handled only after the step that posted it has returned. So one step presses
    // and the next one checks: step i checks row i - 1 and then presses the key of row i, and the
    // last row is checked by the step added after the loop.
    dialog.steps.push_back([&] { press(presses[0].key); });
    for (size_t i = 1; i < sizeof(presses) / sizeof(presses[0]); ++i)
        dialog.steps.push_back([&, i] {
            // The index is captured by value, as the loop has ended long before the step runs; the
            // table and the two helpers are captured by reference and outlive DoModal.
            check(presses[i - 1]);
            press(presses[i].key);
        });
    dialog.steps.push_back([&] {
        check(presses[sizeof(presses) / sizeof(presses[0]) - 1]);
        // Open at its last item, the list keeps Down for itself.
        HWND list = dialog.GetDlgItem(IDC_ARROWS_LIST);
        // The last row left the focus on the first button, so it has to be brought back to the
        // list.
        SetFocus(list);
        // Item 2 is the last one. With the list closed, Down moves on to the typed list from here,
        // as the table shows, so the focus staying put can only come from the list being open.
        SendMessageW(list, CB_SETCURSEL, 2, 0);
        SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
        press(VK_DOWN);
    });
    dialog.steps.push_back([&] {
        // The focus is read in a step of its own, after Down has been handled, and before the list
        // is closed again.
        droppedKept = dialog.FocusedId() == IDC_ARROWS_LIST;
        SendMessageW(dialog.GetDlgItem(IDC_ARROWS_LIST), CB_SHOWDROPDOWN, FALSE, 0);
        dialog.EndDialog(IDCANCEL);
    });
    // The steps run inside this call, so faults and droppedKept can be judged only after it
    // returns. The last step's EndDialog supplies the IDCANCEL.
    EXPECT_EQ(dialog.DoModal(IDD_TEST_ARROWS, TestSupport::TestModule(), host), IDCANCEL);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    EXPECT_TRUE(droppedKept);
    DestroyWindow(host);
}

// A drop-down whose text can be typed shows its text chosen while it has the focus; once the focus
// has gone on, the text is no longer drawn chosen, so only one control looks focused.
TEST(DialogArrowKeys, ATypedDropDownLeftShowsNoChosenText)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(320, 240);
    ASSERT_NE(host, nullptr);
    ArrowsDlg dialog;
    // Both start at 0, so if the first reading never happened, the check that the start lies
    // before the end fails instead of passing unnoticed.
    DWORD whileFocused = 0, afterLeaving = 0;
    // The answer packs the start of the chosen text in the low word and its end in the high word.
    // With the one letter x chosen it is 0x00010000, start 0 and end 1; equal halves mean that
    // nothing is chosen, wherever the caret stands.
    const auto chosen = [&] { return DWORD(SendMessageW(dialog.GetDlgItem(IDC_ARROWS_TYPED), CB_GETEDITSEL, 0, 0)); };
    // The focus moves in a step of its own, so the dialog's loop gets a turn before the selection
    // is read.
    dialog.steps.push_back([&] { SetFocus(dialog.GetDlgItem(IDC_ARROWS_TYPED)); });
    dialog.steps.push_back([&] {
        whileFocused = chosen();
        // Tab is posted so that the dialog's loop carries out the move, and the next step reads
        // the selection once the focus has gone on.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    });
    dialog.steps.push_back([&] {
        afterLeaving = chosen();
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(IDD_TEST_ARROWS, TestSupport::TestModule(), host), IDCANCEL);
    EXPECT_LT(LOWORD(whileFocused), HIWORD(whileFocused)) << "the text is not chosen while focused";
    EXPECT_EQ(LOWORD(afterLeaving), HIWORD(afterLeaving)) << "the text stays chosen after the focus left";
    DestroyWindow(host);
}
