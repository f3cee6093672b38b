/*
 * Gives the full-screen dialogs and the tabbed pages one look: both class families answer their
 * background and text colour overrides through the same two free functions, so a change there
 * reaches both. The page helpers read and write controls of the page's own window, so they need
 * that window to exist.
 */
#include "Zel/prefs/SkinnedDialog.h"

#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/skin/ColorScheme.h"

HBRUSH SkinnedBackground()
{
    HBRUSH brush = GuiBackgroundBrush();
    // The fallback is a system-owned brush, so callers must not delete the result.
    return brush ? brush : GetSysColorBrush(COLOR_WINDOW);
}

COLORREF SkinnedTextColor()
{
    return GetSchemeColor(ColorScheme::TextColor);
}

HBRUSH SkinnedDialog::GetBkBrush()
{
    return SkinnedBackground();
}

COLORREF SkinnedDialog::GetTextColor()
{
    return SkinnedTextColor();
}

int SkinnedOkCancelDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    caption = GuiText(key == SoftKeyLeft ? 243 : 244);
    return 1;
}

void SkinnedOkCancelDialog::OnSoftKey(TSoftKey key)
{
    // Every key other than the left one cancels.
    EndDialog(key == SoftKeyLeft ? IDOK : IDCANCEL);
}

HBRUSH SkinnedPage::GetBkBrush()
{
    return SkinnedBackground();
}

COLORREF SkinnedPage::GetTextColor()
{
    return SkinnedTextColor();
}

void SkinnedPage::Label(int id, int text)
{
    CZELString value = GuiText(text);
    SetDlgItemTextW(hwnd, id, value.GetBuffer() ? value.GetBuffer() : L"");
}

bool SkinnedPage::Checked(int id) const
{
    return SendMessageW(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SkinnedPage::Check(int id, bool checked)
{
    SendMessageW(GetDlgItem(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
