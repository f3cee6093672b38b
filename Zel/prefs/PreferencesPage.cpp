/*
 * Connects a page's window to its dialog: data exchange becomes Load or Store, and control
 * notifications become OnButton or UpdateEnabling, so a derived page only fills in those four.
 * Settings and Notify go through the owning dialog, which holds the one record and the observer
 * list. The rest are control helpers and the two text comparisons the pages use to detect changes.
 */
#include "Zel/prefs/PreferencesPage.h"

#include "Zel/prefs/PreferencesDialog.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/helpers/ControlHelpers.h"

#include <cwchar>

PreferencesPage::PreferencesPage(PreferencesDialog& owner, int templateId, int caption, int icon)
    : owner(owner), templateId(templateId), caption(caption), icon(icon)
{
}

CZELString PreferencesPage::GetTitle()
{
    return GuiText(caption);
}

CZELArray<int> PreferencesPage::GetIcons()
{
    CZELArray<int> icons;
    icons.Add(icon);
    return icons;
}

ZELTabDlg::PanResource PreferencesPage::GetResource()
{
    return {PreferencesModule(), templateId};
}

int PreferencesPage::DoDataExchange(int save)
{
    if (save) {
        Store();
    } else {
        // Loading comes first because the rules read the check marks and selections it has just
        // set.
        Load();
        UpdateEnabling(0);
    }
    return 1;
}

void PreferencesPage::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    wchar_t kind[32] = L"";
    if (control) GetClassNameW(control, kind, 32);
    // The class must be checked, since notification codes overlap between control types: 1 is
    // CBN_SELCHANGE from a combo box but BN_PAINT from a button.
    const bool button = lstrcmpiW(kind, L"Button") == 0;
    if (button && notifyCode == BN_CLICKED) {
        // Push buttons start an action; other button types, such as check boxes, only change
        // state, so the rules run again.
        const LONG style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
        if (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON)
            OnButton(id);
        else
            UpdateEnabling(id);
    } else if (!button && notifyCode == CBN_SELCHANGE && lstrcmpiW(kind, L"ComboBox") == 0) {
        UpdateEnabling(id);
    } else {
        SkinnedPage::OnCommand(notifyCode, id, control);
    }
}

GlobalSettings& PreferencesPage::Settings()
{
    return owner.Settings();
}

void PreferencesPage::Notify(int code)
{
    owner.NotifyListeners(code);
}

void PreferencesPage::EnableItems(std::initializer_list<int> ids, bool enabled)
{
    for (int id : ids) EnableWindow(GetDlgItem(id), enabled ? TRUE : FALSE);
}

CZELString PreferencesPage::ItemText(int id, int limit) const
{
    CZELString text;
    GetWindowString(GetDlgItem(id), text);
    return text.GetLength() > limit ? text.Substring(0, limit) : text;
}

void PreferencesPage::SetItemText(int id, const CZELString& text)
{
    // SetDlgItemTextW gets an empty string in place of a null buffer, so an empty text clears the
    // control.
    SetDlgItemTextW(hwnd, id, text.GetBuffer() ? text.GetBuffer() : L"");
}

// The position in names is used as the position in the combo box, so the template must not let the
// box sort its entries.
void PreferencesPage::FillNames(int id, const CZELArray<CZELString>& names, const CZELString& current)
{
    HWND combo = GetDlgItem(id);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int selected = 0;
    for (int i = 0; i < names.GetCount(); ++i) {
        SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(names[i].GetBuffer() ? names[i].GetBuffer() : L""));
        if (SameName(names[i], current) && selected == 0) selected = i;
    }
    // A first entry equal to the current one is found above as well.
    if (names.GetCount() > 0) SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

CZELString PreferencesPage::SelectedText(int id) const
{
    CZELString text;
    ComboGetSelectedText(GetDlgItem(id), text);
    return text;
}

int PreferencesPage::Selection(int id) const
{
    return int(SendMessageW(GetDlgItem(id), CB_GETCURSEL, 0, 0));
}

// An index outside the list clears the selection, and Selection then returns -1; pages use that to
// keep a stored value they cannot show.
void PreferencesPage::Select(int id, int index)
{
    SendMessageW(GetDlgItem(id), CB_SETCURSEL, WPARAM(index), 0);
}

bool SameName(const CZELString& a, const CZELString& b)
{
    if (a.GetLength() != b.GetLength()) return false;
    if (a.IsEmpty()) return true;
    // The invariant locale gives the same answer whatever the user's regional settings are.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.GetBuffer(), a.GetLength(), b.GetBuffer(),
                          b.GetLength()) == CSTR_EQUAL;
}

// "Yes" and "yes" differ here, so a correction of letter case alone counts as a change.
bool SameText(const CZELString& a, const CZELString& b)
{
    if (a.GetLength() != b.GetLength()) return false;
    return a.IsEmpty() || wmemcmp(a.GetBuffer(), b.GetBuffer(), size_t(a.GetLength())) == 0;
}

// Falls back to the executable's own module when there is no application object or it has no
// instance.
HINSTANCE PreferencesModule()
{
    HINSTANCE instance = TheApplication ? TheApplication->GetInstance() : nullptr;
    return instance ? instance : GetModuleHandleW(nullptr);
}
