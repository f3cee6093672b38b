/*
 * Fills a modal dialog template with texts looked up at run time and paints its title over the
 * background brush. ShowAboutDialog keeps the object on the stack while the box runs; OnInitDialog
 * sets the caption, title font, build line and credits, and the left soft key ends the box with
 * IDOK. The title font belongs to the object and must outlive the control that uses it.
 */
#include "Zel/prefs/AboutDialog.h"

#include "Zel/prefs/PreferencesPage.h"
#include "Zel/shell/app/GuiResources.h"
#include "ZELCommon/ZELSystemInfo.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <cwchar>

namespace {

enum { IconId = 1123, TitleId = 1122, BuildId = 1121, CreditsId = 1056, OkText = 243, TrademarkText = 229 };
// The credits' paragraphs and the caption, from the program's texts.
enum { CaptionText = 26, RightsText = 288, ZlibText = 289, LibpngText = 290, ThanksText = 291 };

}  // namespace

AboutDialog::AboutDialog() : AboutDialog(CZELSystemInfo::ZELVersion()) {}

AboutDialog::AboutDialog(unsigned build) : build(build), titleFont(nullptr) {}

AboutDialog::~AboutDialog()
{
    // WM_SETFONT leaves the font with its sender, so it is freed here; null means none was
    // created.
    if (titleFont) DeleteObject(titleFont);
}

void AboutDialog::OnInitDialog()
{
    UI::CZELWMUI_BigDlg::OnInitDialog();
    // The template's "About" is in no language module; the menu item's "About ZEL" is in each.
    const CZELString caption = GuiText(CaptionText);
    if (!caption.IsEmpty()) SetWindowTextW(hwnd, caption.GetBuffer());
    LOGFONTW font = {};
    // The 48 is half of 96 and rounds to the nearest pixel: 24 at 96 DPI, 36 at 144.
    font.lfHeight = (g_HIDPI_LogPixelsX * 24 + 48) / 96;
    font.lfWeight = FW_BOLD;
    wcscpy(font.lfFaceName, L"Tahoma");
    titleFont = CreateFontIndirectW(&font);
    if (titleFont) SendMessageW(GetDlgItem(TitleId), WM_SETFONT, WPARAM(titleFont), TRUE);
    CZELString text = AboutBuildText(build);
    SetDlgItemTextW(hwnd, BuildId, text.GetBuffer());
    text = AboutCreditsText();
    SetDlgItemTextW(hwnd, CreditsId, text.GetBuffer());
}

int AboutDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    if (key != SoftKeyLeft) return 0;
    caption = GuiText(OkText);
    return 1;
}

void AboutDialog::OnSoftKey(TSoftKey key)
{
    if (key == SoftKeyLeft) EndDialog(IDOK);
}

HBRUSH AboutDialog::GetBkBrush()
{
    HBRUSH brush = GuiBackgroundBrush();
    return brush ? brush : UI::CZELWMUI_BigDlg::GetBkBrush();
}

HBRUSH AboutDialog::OnCtlColor(HDC dc, HWND control)
{
    if (GetDlgCtrlID(control) != TitleId) return UI::CZELWMUI_BigDlg::OnCtlColor(dc, control);
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    // Anchors a patterned brush to the screen's corner instead of the control's: a title at (300,
    // 200) gets the origin (-300, -200).
    SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
    SetTextColor(dc, TitleColor);
    SetBkMode(dc, TRANSPARENT);
    return GetBkBrush();
}

CZELString AboutBuildText(unsigned build)
{
    wchar_t text[32];
    // Build 57 reads "Build: 0057"; ten digits, the longest case, still fit the buffer.
    swprintf(text, 32, L"Build: %.4u", build);
    return CZELString(text);
}

CZELString AboutCreditsText()
{
    // Every paragraph in the program's language: the rights, the trademark, the libraries, the thanks.
    CZELString text;
    for (int number : {int(RightsText), int(TrademarkText), int(ZlibText), int(LibpngText), int(ThanksText)}) {
        const CZELString paragraph = GuiText(number);
        if (paragraph.IsEmpty()) continue;
        // The blank line goes in only between two paragraphs, so a missing text leaves no gap.
        if (!text.IsEmpty()) text += L"\r\n\r\n";
        text += paragraph;
    }
    return text;
}

void ShowAboutDialog(HWND owner)
{
    AboutDialog dialog;
    dialog.DoModal(AboutDialog::TemplateId, PreferencesModule(), owner);
}
