// A password edit field that shows a mask in place of a stored password, for every module's account
// pages. Whether the field still stands for the stored password is known from the user's edits, not
// from its text: a password typed to read like the mask is a password like any other.
#pragma once

#include "ZELCommon/ZELWMUI_DlgItems.h"

#include <windows.h>

namespace UI {

class MaskedPasswordField {
public:
    static constexpr wchar_t Mask[] = L"**************";  // shown for a stored password, never the password

    // Fills field id of dialog: the mask where a password is stored, else nothing.
    void Fill(HWND dialog, int id, bool stored)
    {
        SetDlgItemString(dialog, id, CZELString(stored ? Mask : L""));
        // After the text is set: setting it notifies a change like the user's own.
        keepsStored = stored;
    }

    // For the field's EN_CHANGE: typed, pasted or cleared, the mask no longer stands for anything.
    void Edited() { keepsStored = false; }

    // The mask was shown and left as it was: the stored password stays.
    bool KeepsStored() const { return keepsStored; }

private:
    bool keepsStored = false;
};

}  // namespace UI
