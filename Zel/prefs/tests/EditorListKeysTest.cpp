// Enter on the list of the alerts editor and of the colour scheme editor: it opens the selected
// row's own dialog, as "Change" does, once, and the editor stays open with its copy unchanged.
#include "Zel/prefs/AlertsEditor.h"
#include "Zel/prefs/ColorEditors.h"

#include "Zel/prefs/PreferencesPage.h"
#include "ZELCommon/tests/UiTestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>


namespace {

template <typename Dialog> using Scripting = TestSupport::ScriptedFromStart<Dialog>;

// A dialog of this thread other than the editor that holds a control of the given number: the row's
// dialog, running modally over the editor.
struct Opened {
    HWND editor;
    int control;
    HWND found;
};

BOOL CALLBACK FindOpened(HWND window, LPARAM context)
{
    Opened& opened = *reinterpret_cast<Opened*>(context);
    if (window != opened.editor && GetDlgItem(window, opened.control)) opened.found = window;
    return TRUE;
}

void PressEnter(HWND control)
{
    SetFocus(control);
    PostMessageW(control, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(control, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

// Enter on the editor's list at row 1; the row's dialog, when it opens, is cancelled. Counts the
// dialogs that opened and gives the editor's result.
template <typename Editor> int EnterOnList(Scripting<Editor>& editor, HWND host, int list, int rowControl, int& openings)
{
    openings = 0;
    bool cancelling = false;
    std::function<void()> watch = [&] {
        Opened opened{editor, rowControl, nullptr};
        EnumThreadWindows(GetCurrentThreadId(), FindOpened, LPARAM(&opened));
        if (opened.found && !cancelling) {
            // Counted once, closed after its own loop has taken the message.
            ++openings;
            cancelling = true;
            PostMessageW(opened.found, WM_COMMAND, IDCANCEL, 0);
        } else if (!opened.found) {
            cancelling = false;
        }
    };
    editor.steps = {[&] {
                        LVITEMW state = {};
                        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
                        SendMessageW(editor.Item(list), LVM_SETITEMSTATE, 1, LPARAM(&state));
                        PressEnter(editor.Item(list));
                    }};
    // Each step runs in whichever modal loop is turning, so a row's dialog is seen while it is open.
    for (int i = 0; i < 12; ++i) editor.steps.push_back(watch);
    editor.steps.push_back([&] { ::EndDialog(editor, IDCANCEL); });
    return editor.DoModal(Editor::TemplateId, PreferencesModule(), host);
}

}  // namespace

TEST(EditorListKeys, EnterOpensTheSelectedRowOnceAndKeepsTheEditorOpen)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(240, 320);
    TestSupport::WindowScope scope(host);
    const struct {
        const char* editor;
        std::function<int(int& openings)> run;
    } cases[] = {
        {"alerts",
         [&](int& openings) {
             AlertEntryArray entries;
             for (int i = 0; i < 5; ++i) entries.Add(AlertEntry());
             Scripting<AlertsEditor> editor(entries, CZELString(L"ZEL PDA alerts"));
             // The entry dialog holds the "Alert on" box.
             return EnterOnList(editor, host, 1177, 1178, openings);
         }},
        {"colours",
         [&](int& openings) {
             COLORREF colors[ColorSchemeEditor::Count] = {};
             Scripting<ColorSchemeEditor> editor(colors, L"ZEL PDA skin");
             // The picker holds the red track bar.
             return EnterOnList(editor, host, 1022, 1034, openings);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        int openings = -1;
        EXPECT_EQ(c.run(openings), IDCANCEL) << "Enter ended the editor";
        EXPECT_EQ(openings, 1);
    }
}
