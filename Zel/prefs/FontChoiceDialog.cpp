/*
 * Lets the user pick a font's face, size and style and shows the choice in a preview. The
 * constructor copies the caller's font into the shared g_font, DoDataExchange(0) fills the
 * controls from it, and DoDataExchange with save set writes the controls back. In between, changes
 * only rebuild the preview from Chosen and leave g_font alone. RunFontChoiceDialog copies g_font
 * to the caller only after IDOK.
 */
#include "Zel/prefs/FontChoiceDialog.h"

#include "Zel/prefs/GlobalSettings.h"
#include "Zel/prefs/PreferencesPage.h"
#include "Zel/shell/app/GuiResources.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <cwchar>
#include <string>

namespace {

// DefaultSizeIndex points at Sizes[5], which is 13. FaceChars is 31, both the longest face name
// and the index of its ending null in lfFaceName.
enum {
    FaceLabel = 1083, SizeLabel = 1084, FaceList = 1032, SizeList = 1014, BoldBox = 1049, ItalicBox = 1050,
    UnderlineBox = 1051, StrikeBox = 1019, PreviewId = 1056, DefaultSizeIndex = 5, FaceChars = LF_FACESIZE - 1,
};

// Until a caller sets one, the dialog starts on the program's default font.
LOGFONTW g_font = GlobalSettings::DefaultFont();

// Called once per family, with the face box as context. Returning 0 ends the enumeration when the
// box cannot take another name.
int CALLBACK AddFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM context)
{
    const LRESULT added = SendMessageW(HWND(context), CB_ADDSTRING, 0, LPARAM(font->lfFaceName));
    return added == CB_ERR || added == CB_ERRSPACE ? 0 : 1;
}

// A face name copied into a LOGFONTW: at most 31 characters, always ended.
void CopyFace(wchar_t* out, const wchar_t* face)
{
    size_t i = 0;
    for (; i < FaceChars && face[i]; ++i) out[i] = face[i];
    out[i] = 0;
}

}  // namespace

// A position here is also the row in the size box, both when it is filled and in Chosen. A change
// of order or length must keep SizeCount and DefaultSizeIndex in step.
const int FontChoiceDialog::Sizes[SizeCount] = {8, 9, 10, 11, 12, 13, 14, 16, 20, 24, 28, 36};

LOGFONTW& EditedFont()
{
    return g_font;
}

// Replaces the shared font at once, so it holds the caller's font even if the run is then
// cancelled.
FontChoiceDialog::FontChoiceDialog(const LOGFONTW& font) : preview(nullptr)
{
    g_font = font;
    // A caller's face without its end is cut here too.
    g_font.lfFaceName[FaceChars] = 0;
}

FontChoiceDialog::~FontChoiceDialog()
{
    if (preview) DeleteObject(preview);
}

// The controls are not filled here but in DoDataExchange(0).
void FontChoiceDialog::OnInitDialog()
{
    UI::CZELWMUI_BigDlg::OnInitDialog();
}

// Nonzero save moves the controls into g_font; zero moves g_font into the controls. UpdatePreview
// comes last because it reads the controls back through Chosen.
int FontChoiceDialog::DoDataExchange(int save)
{
    if (save) {
        g_font = Chosen();
        return 1;
    }
    const struct {
        int id, text;
    } labels[] = {{FaceLabel, 257}, {SizeLabel, 258}, {1114, 259}, {1115, 260}, {1116, 261}, {1117, 262}, {PreviewId, 263}};
    for (const auto& label : labels) SetDlgItemTextW(hwnd, label.id, GuiText(label.text).GetBuffer());

    HWND faces = GetDlgItem(FaceList);
    SendMessageW(faces, CB_RESETCONTENT, 0, 0);
    HDC screen = GetDC(nullptr);
    // With no family given, this reports one font for each family the screen offers.
    EnumFontFamiliesW(screen, nullptr, AddFace, LPARAM(faces));
    ReleaseDC(nullptr, screen);
    const int faceCount = int(SendMessageW(faces, CB_GETCOUNT, 0, 0));
    int selected = -1;
    for (int i = 0; i < faceCount && selected < 0; ++i) {
        wchar_t name[LF_FACESIZE * 2] = L"";
        // Such a text would not fit into name with its ending null, and no lfFaceName could equal
        // it.
        if (SendMessageW(faces, CB_GETLBTEXTLEN, WPARAM(i), 0) >= LF_FACESIZE * 2) continue;
        SendMessageW(faces, CB_GETLBTEXT, WPARAM(i), LPARAM(name));
        if (wcscmp(name, g_font.lfFaceName) == 0) selected = i;
    }
    // If the font's face is not installed, the first one is selected, and OK then stores that
    // face.
    SendMessageW(faces, CB_SETCURSEL, WPARAM(selected >= 0 ? selected : 0), 0);

    HWND sizes = GetDlgItem(SizeList);
    SendMessageW(sizes, CB_RESETCONTENT, 0, 0);
    // Stays in use when lfHeight matches no entry, as for 15 or a negative height; the box then
    // shows 13.
    int sizeIndex = DefaultSizeIndex;
    for (int i = 0; i < SizeCount; ++i) {
        wchar_t text[8];
        swprintf(text, 8, L"%d", Sizes[i]);
        const LRESULT added = SendMessageW(sizes, CB_ADDSTRING, 0, LPARAM(text));
        // Stops at the first refused row, since skipping one would shift later rows against Sizes.
        if (added == CB_ERR || added == CB_ERRSPACE) break;
        if (Sizes[i] == g_font.lfHeight) sizeIndex = i;
    }
    SendMessageW(sizes, CB_SETCURSEL, WPARAM(sizeIndex), 0);

    // Only exactly FW_BOLD shows as checked. Chosen writes back FW_BOLD or FW_NORMAL, so other
    // weights do not outlast an OK.
    CheckDlgButton(hwnd, BoldBox, g_font.lfWeight == FW_BOLD ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, ItalicBox, g_font.lfItalic ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, UnderlineBox, g_font.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, StrikeBox, g_font.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    UpdatePreview();
    return 1;
}

LOGFONTW FontChoiceDialog::Chosen() const
{
    // Starting from g_font keeps the fields no control shows, such as the character set, and the
    // old face or size where a box has no selection.
    LOGFONTW font = g_font;
    HWND faces = GetDlgItem(FaceList);
    const LRESULT face = SendMessageW(faces, CB_GETCURSEL, 0, 0);
    if (face != CB_ERR) {
        const LRESULT length = SendMessageW(faces, CB_GETLBTEXTLEN, WPARAM(face), 0);
        if (length != CB_ERR && length >= 0) {
            // Sized by the reported length plus the ending null; CopyFace then cuts the name to
            // what LOGFONTW holds.
            std::wstring name(size_t(length) + 1, L'\0');
            SendMessageW(faces, CB_GETLBTEXT, WPARAM(face), LPARAM(&name[0]));
            CopyFace(font.lfFaceName, name.c_str());
        }
    }
    const LRESULT size = SendMessageW(GetDlgItem(SizeList), CB_GETCURSEL, 0, 0);
    if (size >= 0 && size < SizeCount) font.lfHeight = Sizes[size];
    font.lfWeight = IsDlgButtonChecked(hwnd, BoldBox) == BST_CHECKED ? FW_BOLD : FW_NORMAL;
    font.lfItalic = IsDlgButtonChecked(hwnd, ItalicBox) == BST_CHECKED;
    font.lfUnderline = IsDlgButtonChecked(hwnd, UnderlineBox) == BST_CHECKED;
    font.lfStrikeOut = IsDlgButtonChecked(hwnd, StrikeBox) == BST_CHECKED;
    return font;
}

void FontChoiceDialog::UpdatePreview()
{
    LOGFONTW font = Chosen();
    // The sign is taken off first because adding 48 rounds to nearest only for positive values: 13
    // at 144 dpi gives (13 * 144 + 48) / 96 = 20. Only this local copy is scaled, so the stored
    // height does not depend on the screen.
    const int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    const int scaled = (height * g_HIDPI_LogPixelsY + 48) / 96;
    font.lfHeight = font.lfHeight < 0 ? -scaled : scaled;
    HFONT made = CreateFontIndirectW(&font);
    SendMessageW(GetDlgItem(PreviewId), WM_SETFONT, WPARAM(made), TRUE);
    // The old font is deleted only after the control has the new one, because WM_SETFONT hands
    // over the handle without copying the font.
    if (preview) DeleteObject(preview);
    preview = made;
}

void FontChoiceDialog::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    if ((id == FaceList || id == SizeList) && notifyCode == CBN_SELCHANGE)
        UpdatePreview();
    else if ((id == BoldBox || id == ItalicBox || id == UnderlineBox || id == StrikeBox) && notifyCode == BN_CLICKED)
        UpdatePreview();
    else
        UI::CZELWMUI_BigDlg::OnCommand(notifyCode, id, control);
}

// After a cancel the caller's font is unchanged, although EditedFont already holds a copy of it.
bool RunFontChoiceDialog(HWND owner, LOGFONTW& font)
{
    FontChoiceDialog dialog(font);
    if (dialog.DoModal(FontChoiceDialog::TemplateId, PreferencesModule(), owner) != IDOK) return false;
    font = EditedFont();
    return true;
}
