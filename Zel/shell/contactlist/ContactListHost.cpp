/*
 * Answers the contact list's questions and carries out its commands by fetching the service
 * concerned from the bus at the time of the call and passing the request on. No service pointer is
 * kept between calls. A command whose service is missing does nothing, and a query then typically
 * gives a fallback such as an empty string, 0, -1 or false. Names, groups and their stored state
 * come from the contact-list data, account work goes to the protocols manager, and expand states
 * under a free key go to the settings store. Alerts, bubbles and display options go through the
 * application object, which is tested for null first.
 */
#include "Zel/shell/contactlist/ContactListHost.h"

#include "Zel/chat/MessageHistoryDialog.h"
#include "Zel/prefs/AccountSettingsDialog.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountOrder.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/shell/alerts/AlertPlayer.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/contactlist/TextInputDlg.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/menu/MainMenu.h"
#include "Zel/shell/notify/Notifier.h"
#include "Handheld/Power.h"
#include "ZELCommon/ZELTime.h"

namespace {

// These names are the keys the values are stored under. Where a value is both read and written,
// getter and setter share one constant, so a changed text would leave values stored earlier
// unreachable.
const wchar_t kAlias[] = L"CL Alias";
const wchar_t kAccountName[] = L"Account name";
const wchar_t kGroupIndex[] = L"CLCtrl group index";
const wchar_t kGroupOpen[] = L"CLCtrl group open";
const wchar_t kAccountOpen[] = L"CLCtrl account open";

// The result is cast without a run-time check, so whatever is registered under the GUID must
// implement this interface. Callers test for null, as the service may not be on the bus.
IContactListData* Data(Services::CServicesManager& bus)
{
    return static_cast<IContactListData*>(bus.GetService(GUID_CONTACT_LIST_DATA));
}

IProtocolsManager* Manager(Services::CServicesManager& bus)
{
    return static_cast<IProtocolsManager*>(bus.GetService(GUID_PROTOCOLS_MANAGER));
}

CSettingsStore* Store(Services::CServicesManager& bus)
{
    return static_cast<CSettingsStore*>(bus.GetService(GUID_SETTINGS_STORE));
}

}  // namespace

CZELString CBusContactListHost::GetAlias(int item)
{
    CZELString out;
    // The call's result is not looked at: out starts empty, and an item without an alias is
    // expected to leave it so.
    if (IContactListData* data = Data(bus)) data->GetPropertyString(item, CZELString(kAlias), out);
    return out;
}

CZELString CBusContactListHost::GetAccountName(int item)
{
    CZELString out;
    if (IContactListData* data = Data(bus)) data->GetPropertyString(item, CZELString(kAccountName), out);
    return out;
}

int CBusContactListHost::GetContactGroup(int contact)
{
    IContactListData* data = Data(bus);
    // 0 is also the value for a contact outside any group, so without the data service every
    // contact looks ungrouped.
    return data ? data->GetContactGroup(contact) : 0;
}

bool CBusContactListHost::IsContactLeaving(int contact)
{
    // The program's list is the one service of its name on the bus.
    IContactListData* data = Data(bus);
    // The question is put to the concrete class, so the service must be a CContactListData and not
    // merely another IContactListData. With no data service the contact counts as leaving, not as
    // moving between groups.
    return !data || static_cast<CContactListData*>(data)->IsContactLeaving(contact);
}

unsigned CBusContactListHost::GetItemAccount(int item)
{
    IContactListData* data = Data(bus);
    return data ? data->GetItemAccount(item) : 0;
}

bool CBusContactListHost::GetGroupIndex(int group, int* out)
{
    IContactListData* data = Data(bus);
    // False tells the caller that no index could be read, which is different from a stored index
    // of 0.
    return data && data->GetPropertyInt(group, CZELString(kGroupIndex), out);
}

void CBusContactListHost::SetGroupIndex(int group, int index)
{
    if (IContactListData* data = Data(bus)) data->SetPropertyInt(group, CZELString(kGroupIndex), &index);
}

bool CBusContactListHost::GetGroupOpen(int group, bool* open)
{
    IContactListData* data = Data(bus);
    // The flag is stored as one byte: SetGroupOpen writes 1 or 0, and here anything but 0 reads as
    // open. On false *open is left untouched, so the caller's own default stands.
    char value = 0;
    if (!data || !data->GetPropertyByte(group, CZELString(kGroupOpen), &value)) return false;
    *open = value != 0;
    return true;
}

void CBusContactListHost::SetGroupOpen(int group, bool open)
{
    char value = open ? 1 : 0;
    if (IContactListData* data = Data(bus)) data->SetPropertyByte(group, CZELString(kGroupOpen), &value);
}

bool CBusContactListHost::GetAccountItems(unsigned account, std::vector<std::pair<int, int>>& items)
{
    IContactListData* data = Data(bus);
    // The service fills its own array type, which is then copied with the group first and the
    // contact second. The pairs are appended to items without clearing it, so a caller wanting
    // only this account passes an empty vector. Nothing is appended on failure.
    CZELArray<ContactListItemPair> pairs;
    if (!data || !data->GetAccountItems(account, pairs)) return false;
    for (int i = 0; i < pairs.GetCount(); ++i) items.push_back({pairs[i].groupId, pairs[i].contactId});
    return true;
}

bool CBusContactListHost::GetSettingOpen(const wchar_t* key, bool* open)
{
    CSettingsStore* store = Store(bus);
    char value = 0;
    int size = 0;
    // The size is asked before the byte is read, so a missing or zero-length value is reported as
    // "not stored" and does not pass for a closed state.
    if (!store || !store->GetValueSize(GUID_GUI, CZELString(key), &size) || size < 1) return false;
    if (!store->GetByte(GUID_GUI, CZELString(key), &value)) return false;
    *open = value != 0;
    return true;
}

void CBusContactListHost::SetSettingOpen(const wchar_t* key, bool open)
{
    char value = open ? 1 : 0;
    if (CSettingsStore* store = Store(bus)) store->SetByte(GUID_GUI, CZELString(key), &value);
}

CZELString CBusContactListHost::GetAccountDisplayName(unsigned account)
{
    CZELString out;
    if (IProtocolsManager* manager = Manager(bus)) manager->GetAccountName(out, account, false);
    return out;
}

int CBusContactListHost::GetProtocolPicture(unsigned account)
{
    IProtocolsManager* manager = Manager(bus);
    // -1 stands for no picture when there is no manager, since 0 could be a real index in the
    // image list.
    return manager ? manager->GetAccountProtocol(account).imageIndex : -1;
}

std::vector<unsigned> CBusContactListHost::GetAccountOrder()
{
    return ManagerAccountOrder(Manager(bus));
}

bool CBusContactListHost::GetAccountOpen(unsigned account, bool* open)
{
    IProtocolsManager* manager = Manager(bus);
    char value = 0;
    // The account's expand state is kept with the account by the manager, not in the settings
    // store, and follows the same byte convention as the group's.
    if (!manager || !manager->GetAccountByte(account, CZELString(kAccountOpen), &value)) return false;
    *open = value != 0;
    return true;
}

void CBusContactListHost::SetAccountOpen(unsigned account, bool open)
{
    char value = open ? 1 : 0;
    if (IProtocolsManager* manager = Manager(bus)) manager->SetAccountByte(account, CZELString(kAccountOpen), &value);
}

bool CBusContactListHost::GetLogonDate(unsigned account, unsigned* unixTime)
{
    IProtocolsManager* manager = Manager(bus);
    CZELTime time;
    // Here 0 means success, unlike the manager's calls that return true. *unixTime is written only
    // on success.
    if (!manager || manager->GetLogonDate(account, &time) != 0) return false;
    *unixTime = time.GetUnixTime();
    return true;
}

unsigned CBusContactListHost::Now()
{
    // A default-constructed CZELTime serves as the current moment. It is converted the same way as
    // in GetLogonDate, so the two values can be compared directly.
    return CZELTime().GetUnixTime();
}

bool CBusContactListHost::IsAccountOnline(unsigned account)
{
    IProtocolsManager* manager = Manager(bus);
    int status = 0;
    // An account counts as online only if its status could be read and is 2 or more: 0 and 1 are
    // not online, and neither is a failed query.
    return manager && manager->GetStatus(account, &status) == 0 && status >= 2;
}

bool CBusContactListHost::GetContactIcons(unsigned account, int contact, StatusInfo& out)
{
    IProtocolsManager* manager = Manager(bus);
    return manager && manager->GetContactIcons(account, contact, &out);
}

void CBusContactListHost::FillAccountMenu(unsigned account, CPopupMenu* menu)
{
    // The manager adds to a menu that may already hold items. Without a manager the caller's own
    // items simply stay as they are.
    if (IProtocolsManager* manager = Manager(bus)) manager->FillAccountMenu(account, menu);
}

void CBusContactListHost::FillGroupMenu(unsigned account, int group, CPopupMenu* menu)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->FillGroupMenu(account, group, menu);
}

void CBusContactListHost::FillContactMenu(unsigned account, int contact, CPopupMenu* menu)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->FillContactMenu(account, contact, menu);
}

void CBusContactListHost::AddGroup(unsigned account, const CZELString& name)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->AddGroup(account, name);
}

void CBusContactListHost::RenameGroup(unsigned account, int group, const CZELString& name)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->RenameGroup(account, group, name);
}

void CBusContactListHost::DeleteGroup(unsigned account, int group)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->DeleteGroup(account, group);
}

void CBusContactListHost::RenameContact(unsigned account, int contact, const CZELString& name)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->RenameContact(account, contact, name);
}

void CBusContactListHost::MoveContact(unsigned account, int contact, int group)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->MoveContact(account, contact, group);
}

void CBusContactListHost::DeleteContact(unsigned account, int contact)
{
    if (IProtocolsManager* manager = Manager(bus)) manager->DeleteContact(account, contact);
}

bool CBusContactListHost::AskText(HWND owner, int kind, CZELString& text)
{
    // The dialog starts with the caller's text, which is how a rename shows the present name. Only
    // a result of 1 confirms; on any other the text is left as it was passed in.
    CTextInputDlg dialog(text, kind);
    if (dialog.DoModal(owner) != 1) return false;
    text = dialog.GetText();
    return true;
}

void CBusContactListHost::ShowAccountSettings(unsigned account, HWND owner)
{
    ShowAccountSettingsDialog(account, owner);
}

void CBusContactListHost::ShowContactDetails(HWND owner, int contact)
{
    ShowContactDetailsDialog(owner, contact);
}

void CBusContactListHost::ShowHistory(HWND owner, int contact)
{
    ShowMessageHistory(owner, contact);
}

void CBusContactListHost::CopyText(const CZELString& text)
{
    CopyTextToClipboard(text);
}

void CBusContactListHost::ContactCameOnline(int contact)
{
    // Both the application and its resources are needed, for the sound as well as the bubble, so
    // without either the event passes in silence.
    if (!TheApplication || !TheApplication->Resources()) return;
    PlayEventAlert(TheApplication->Resources()->Alerts(), AE_CONTACT_ONLINE);
    TheApplication->Resources()->Notifier().ShowContactOnline(contact);
}

void CBusContactListHost::ContactWentOffline(int contact)
{
    // Going offline shows a bubble only; no sound is played, in contrast to coming online.
    if (TheApplication && TheApplication->Resources()) TheApplication->Resources()->Notifier().ShowContactOffline(contact);
}

bool CBusContactListHost::DontSleep()
{
    return TheApplication && TheApplication->Settings().dontSleep;
}

void CBusContactListHost::ResetIdleTimer()
{
    // The system call restarts the idle countdown once and does not switch it off, so it has to be
    // repeated for as long as the device should stay awake. The control does that from its blink
    // timer.
    SystemIdleTimerReset();
}

bool CBusContactListHost::FullScreenMenus()
{
    return TheApplication && TheApplication->Settings().fullScreen;
}

HWND CBusContactListHost::MainWindow()
{
    // Null while there is no application object, so a caller that needs the window's rectangle has
    // to test the result.
    return TheApplication ? TheApplication->GetMainWindow() : nullptr;
}
