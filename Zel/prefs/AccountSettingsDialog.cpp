/*
 * Collects one account's settings pages from the protocols manager and runs them modally;
 * BuildPages notes whether any came, which afterwards tells a cancel from an empty dialog.
 */
#include "Zel/prefs/AccountSettingsDialog.h"

#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/dialogs/DialogTemplates.h"

void CAccountSettingsDialog::BuildPages(SettingsPageList& list)
{
    if (ProtocolsManagerService) ProtocolsManagerService->GetSettingsPages(accountId, &list.pages);
    hadPages = list.pages.GetCount() > 0;
}

bool ShowAccountSettingsDialog(unsigned accountId, HWND owner)
{
    CAccountSettingsDialog dialog(accountId);
    return DoModalDialog(&dialog, owner) == IDOK || !dialog.HadPages();
}
