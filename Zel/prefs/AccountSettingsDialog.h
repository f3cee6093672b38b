// CAccountSettingsDialog: the settings pages of one account, which its plug-in builds; OK stores
// through each page. An account that gives no page ends the dialog at once.
#pragma once

#include "Zel/shell/dialogs/SettingsDialog.h"

class CAccountSettingsDialog : public CSettingsDialog {
public:
    explicit CAccountSettingsDialog(unsigned accountId) : accountId(accountId) {}
    void BuildPages(SettingsPageList& list) override;
    unsigned AccountId() const { return accountId; }
    // The plug-in gave the account pages to show.
    bool HadPages() const { return hadPages; }

private:
    unsigned accountId;
    bool hadPages = false;
};

// Runs the dialog modally over owner. False when the user cancelled it; true on OK, and for an
// account with no page to show, where there was nothing to cancel.
bool ShowAccountSettingsDialog(unsigned accountId, HWND owner);
