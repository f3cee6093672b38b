// The colour editors: the palette's cells, the picker's channels typed and slid, and the scheme
// editor's rows drawn in their colours and its "Default" from the record's skin.
#include "Zel/prefs/ColorEditors.h"

#include "Zel/prefs/PreferencesPage.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELCommonResources.h"
#include "ZELCommon/tests/UiTestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>


namespace {

template <typename Dialog> using Scripting = TestSupport::ScriptedFromStart<Dialog>;

// Empties the field and then sends the text one character at a time, so the edit control handles
// each as a keystroke, as it would a user's typing.
void Type(HWND edit, const std::wstring& text)
{
    SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L""));
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, WPARAM(c), 0);
}

UINT Number(HWND dialog, int id)
{
    // Without a success flag, a text that is not a number reads as 0.
    return GetDlgItemInt(dialog, id, nullptr, FALSE);
}

}  // namespace

TEST(ColorEditors, PaletteCells)
{
    // The checked cells fit this order: each channel takes the five levels 0, 51, 102, 153 and
    // 204, red running fastest, then green, then blue, and a pure colour at 255 follows the first
    // run of its channel. Red therefore sits at 5 and pushes the first green step to 6. The 125
    // mixtures with pure red and pure green fill 0 to 126, leaving 127 for pure blue.
    EXPECT_EQ(PaletteColor(0), RGB(0, 0, 0));
    EXPECT_EQ(PaletteColor(4), RGB(204, 0, 0));
    EXPECT_EQ(PaletteColor(5), RGB(255, 0, 0));
    EXPECT_EQ(PaletteColor(6), RGB(0, 51, 0));
    EXPECT_EQ(PaletteColor(126), RGB(204, 204, 204));
    EXPECT_EQ(PaletteColor(127), RGB(0, 0, 255));
    int pureGreen = -1;
    for (int i = 0; i < PaletteDialog::Cells; ++i)
        if (PaletteColor(i) == RGB(0, 255, 0)) pureGreen = i;
    // The cell before pure green ends the green run while blue is still 0, hence 204, 204, 0.
    EXPECT_EQ(PaletteColor(pureGreen - 1), RGB(204, 204, 0));
}

TEST(ColorEditors, PickerChannelsAndPalette)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(240, 320);
    TestSupport::WindowScope scope(host);
    // Three different values show which control serves which channel. The edits are 1014 for red,
    // 1017 for green and 1015 for blue, not in channel order, while the track bars 1034, 1035 and
    // 1036 are.
    Scripting<ColorPicker> picker(RGB(1, 2, 3));
    bool stillOpen = false;
    picker.steps = {[&] {
                        // The number is asked of the edit's own parent, so the lookup holds
                        // whichever window contains the control.
                        EXPECT_EQ(Number(GetParent(picker.Item(1014)), 1014), 1u);
                        EXPECT_EQ(SendMessageW(picker.Item(1036), TBM_GETPOS, 0, 0), 3);
                        // 300 typed in red and left: 44, the track bar with it.
                        SetFocus(picker.Item(1014));
                        Type(picker.Item(1014), L"300");
                        // Moving the focus away is what makes the picker read the red field. Only
                        // the low eight bits count: 300 - 256 = 44.
                        SetFocus(picker.Item(1017));
                        EXPECT_EQ(SendMessageW(picker.Item(1034), TBM_GETPOS, 0, 0), 44);
                        // Enter in blue reads it and leaves the picker open.
                        SetFocus(picker.Item(1015));
                        Type(picker.Item(1015), L"260");
                        // Posted rather than sent, so that Enter passes through the modal loop,
                        // where a dialog could take it as its default button. The outcome can
                        // therefore be checked only in the next step.
                        PostMessageW(picker.Item(1015), WM_KEYDOWN, VK_RETURN, 0);
                        PostMessageW(picker.Item(1015), WM_CHAR, L'\r', 0);
                    },
                    [&] {
                        stillOpen = true;
                        // 260 - 256 = 4, read without the focus leaving the field.
                        EXPECT_EQ(SendMessageW(picker.Item(1036), TBM_GETPOS, 0, 0), 4);
                        // A slid track bar shows its number.
                        SendMessageW(picker.Item(1035), TBM_SETPOS, TRUE, 200);
                        // TBM_SETPOS does not notify the parent, so the scroll message is sent by
                        // hand. TB_ENDTRACK carries no position, so 200 has to come from the track
                        // bar itself.
                        SendMessageW(GetParent(picker.Item(1035)), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                                     LPARAM(picker.Item(1035)));
                        EXPECT_EQ(Number(GetParent(picker.Item(1017)), 1017), 200u);
                        SendMessageW(GetParent(picker.Item(1017)), WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
                    }};
    EXPECT_EQ(picker.DoModal(ColorPicker::TemplateId, PreferencesModule(), host), IDOK);
    EXPECT_TRUE(stillOpen) << "Enter in a channel's edit ended the picker";
    EXPECT_EQ(PickedColor(), RGB(44, 200, 4));

    // The selection outlives each dialog, so it is reset here to keep an earlier choice from
    // deciding the result.
    PaletteSelection() = -1;
    Scripting<PaletteDialog> palette;
    palette.steps = {[&] {
        palette.SelectCell(5);
        EXPECT_EQ(Number(GetParent(palette.Item(1040)), 1040), 255u);
        EXPECT_EQ(Number(GetParent(palette.Item(1041)), 1041), 0u);
        palette.OnSoftKey(PaletteDialog::SoftKeyLeft);
    }};
    EXPECT_EQ(palette.DoModal(PaletteDialog::TemplateId, PreferencesModule(), host), IDOK);
    EXPECT_EQ(PaletteSelection(), 5);
    // The cell is remembered for the next opening.
    Scripting<PaletteDialog> again;
    again.steps = {[&] {
        // No cell is selected in this dialog: the 255 comes from cell 5, remembered from the
        // previous one.
        EXPECT_EQ(Number(GetParent(again.Item(1040)), 1040), 255u);
        again.OnSoftKey(PaletteDialog::SoftKeyRight);
    }};
    EXPECT_EQ(again.DoModal(PaletteDialog::TemplateId, PreferencesModule(), host), IDCANCEL);
}

TEST(ColorEditors, SchemeRowsShowTheirColoursAndDefaultTakesTheSkin)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(240, 320);
    TestSupport::WindowScope scope(host);
    COLORREF colors[ColorSchemeEditor::Count];
    // Gives each row its own colour, row 2 being 14, 241, 90. The products must stay within a
    // byte, which holds for up to 37 rows.
    for (int i = 0; i < ColorSchemeEditor::Count; ++i) colors[i] = RGB(i * 7, 255 - i * 7, 90);
    COLORREF defaults[ColorSchemeEditor::Count];
    ColorScheme::LoadPack(CZELString(L"ZEL PDA skin"), defaults);
    Scripting<ColorSchemeEditor> editor(colors, L"ZEL PDA skin");
    editor.steps = {[&] {
        HWND list = editor.Item(1022);
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), ColorSchemeEditor::Count);
        // Row 2 drawn into a bitmap: its swatch in its colour.
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's context because a new memory context holds a monochrome bitmap,
        // and one compatible with that could not show the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 20);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_LISTVIEW;
        item.CtlID = 1022;
        item.itemID = 2;
        item.hwndItem = list;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 200, 20};
        // The drawing is called directly with a hand-filled structure, so the check does not
        // depend on the list being painted on the screen.
        editor.OnDrawItem(1022, &item);
        // The point lies near the left edge at half height, inside the swatch. An exact match
        // needs a screen format that keeps all eight bits of each channel.
        EXPECT_EQ(GetPixel(dc, 5, 10), colors[2]);
        // The bitmap must leave the context before it is deleted, since a selected one cannot be.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        editor.RunMenuCommand(ColorSchemeEditor::MenuDefault);
        EXPECT_EQ(std::memcmp(editor.Colors(), defaults, sizeof defaults), 0);
        editor.OnSoftKey(ColorSchemeEditor::SoftKeyLeft);
    }};
    EXPECT_EQ(editor.DoModal(ColorSchemeEditor::TemplateId, PreferencesModule(), host), IDOK);
}
