// Reading and writing a dialog control's text as a CZELString, and a check box's state, for every
// module's pages and dialogs.
#pragma once

#include "ZELCommon/ZELString.h"

#include <windows.h>

#include <vector>

namespace UI {

// The control's text, cut at maxChars characters.
inline CZELString GetDlgItemString(HWND dialog, int id, int maxChars)
{
    std::vector<wchar_t> text(size_t(maxChars) + 1, L'\0');
    GetDlgItemTextW(dialog, id, text.data(), maxChars + 1);
    return CZELString(text.data());
}

inline void SetDlgItemString(HWND dialog, int id, const CZELString& text)
{
    SetDlgItemTextW(dialog, id, text.GetBuffer() ? text.GetBuffer() : L"");
}

inline bool IsDlgItemChecked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

inline void SetDlgItemChecked(HWND dialog, int id, bool on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace UI
