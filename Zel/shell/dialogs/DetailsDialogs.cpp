/*
 * Runs the contact and own details dialogs modally, at most one of each kind at a time. The Show
 * and Run functions both pass through RunAlone, which publishes the dialog in a file-level pointer
 * for as long as its modal run lasts. The Refresh functions use that pointer to reload the pages
 * while the dialog is up, and the page lists themselves come from ProtocolsManagerService.
 */
#include "Zel/shell/dialogs/DetailsDialogs.h"

#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/dialogs/DialogTemplates.h"

namespace {

// Soft-key texts.
const int kUpdateText = 247;
const int kCloseText = 248;

CContactDetailsDialog* g_contactDetails = nullptr;
COwnDetailsDialog* g_ownDetails = nullptr;

// One at a time: a second request while one runs is that one's business.
template <typename Dialog> int RunAlone(Dialog*& running, Dialog* dialog, HWND owner)
{
    // Returns 0 without running for a null dialog or while another runs; the dialog stays the
    // caller's to delete either way.
    if (running || !dialog) return 0;
    // Set before the modal call, which returns only once the dialog has ended: a refresh that
    // arrives meanwhile must find it. It is cleared before ShowAlone deletes the object, so no
    // refresh reaches a deleted dialog.
    running = dialog;
    int result = DoModalDialog(dialog, owner);
    running = nullptr;
    return result;
}

template <typename Dialog, typename Subject> void ShowAlone(Dialog*& running, HWND owner, Subject subject)
{
    // RunAlone checks this too; testing here avoids making a dialog that would not run.
    if (running) return;
    Dialog* dialog = new Dialog(subject);
    RunAlone(running, dialog, owner);
    delete dialog;
}

}  // namespace

int CDetailsDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    if (key == SoftKeyLeft) {
        caption = GuiText(kUpdateText);
        return 1;
    }
    if (key == SoftKeyRight) {
        caption = GuiText(kCloseText);
        return 1;
    }
    return 0;
}

// The left key leaves the dialog open after storing. Enter arrives here as well, as SoftKeyLeft,
// through CSettingsDialog::OnCommand.
void CDetailsDialog::OnSoftKey(TSoftKey key)
{
    if (key == SoftKeyLeft) {
        // The pages keep what stays on the device (a note) whatever the connection and hold back
        // what needs the network; an offline account is then offered to be connected for that.
        DoDataExchange(1);
        if (TheApplication) TheApplication->OfferToConnect(hwnd, DetailsAccount());
    } else if (key == SoftKeyRight) {
        EndDialog(IDCANCEL);
    }
}

CContactDetailsDialog::~CContactDetailsDialog() {}

unsigned CContactDetailsDialog::DetailsAccount() const
{
    return ContactListDataService ? ContactListDataService->GetItemAccount(contact) : 0;
}

void CContactDetailsDialog::BuildPages(SettingsPageList& list)
{
    if (!ContactListDataService || !ProtocolsManagerService) return;
    unsigned account = ContactListDataService->GetItemAccount(contact);
    // Account 0 means there is none to ask. The list then stays empty, and
    // CSettingsDialog::OnInitDialog ends a dialog without pages with IDCANCEL.
    if (account) ProtocolsManagerService->GetContactDetailsPages(account, contact, &list.pages);
}

COwnDetailsDialog::~COwnDetailsDialog() {}

void COwnDetailsDialog::BuildPages(SettingsPageList& list)
{
    if (ProtocolsManagerService && account) ProtocolsManagerService->GetOwnDetailsPages(account, &list.pages);
}

int RunContactDetailsDialog(CContactDetailsDialog* dialog, HWND owner)
{
    return RunAlone(g_contactDetails, dialog, owner);
}

void ShowContactDetailsDialog(HWND owner, int contact)
{
    ShowAlone(g_contactDetails, owner, contact);
}

void RefreshContactDetailsDialog(int contact)
{
    // The pointer is set before the window is made, so the dialog object itself is tested as well.
    // News about contact 9 leaves a dialog open on contact 7 alone.
    if (g_contactDetails && g_contactDetails->Contact() == contact && *g_contactDetails)
        g_contactDetails->DoDataExchange(0);
}

int RunOwnDetailsDialog(COwnDetailsDialog* dialog, HWND owner)
{
    return RunAlone(g_ownDetails, dialog, owner);
}

void ShowOwnDetailsDialog(HWND owner, unsigned account)
{
    ShowAlone(g_ownDetails, owner, account);
}

void RefreshOwnDetailsDialog(unsigned account)
{
    if (g_ownDetails && g_ownDetails->Account() == account && *g_ownDetails) g_ownDetails->DoDataExchange(0);
}

// Use the result only while the dialog runs: one started by ShowContactDetailsDialog is deleted as
// soon as its run ends.
CContactDetailsDialog* OpenContactDetailsDialog()
{
    return g_contactDetails;
}

COwnDetailsDialog* OpenOwnDetailsDialog()
{
    return g_ownDetails;
}
