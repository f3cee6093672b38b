// What the account shows and keeps: its settings, the shared status table and texts, its icons in
// the program's top panel, and the menus it fills.
#include "Wex/proto/account/WexAccount.h"

#include "Wex/proto/account/AccountDialogs.h"
#include "Wex/proto/account/BuiltInTexts.h"
#include "Wex/proto/account/PictureNames.h"
#include "Wex/proto/account/PluginState.h"
#include "Wex/proto/account/StatusMapping.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/plugin/AccountMenuFilter.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "ZELCommon/ZELPath.h"

#include <new>

namespace {

// The statuses of the status menu, in order; separators go before 10, 2 and 0.
const int kStatusMenuOrder[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 3, 4, 0};
// Positions in the menu before any separator is in it, highest first: inserting at 13 leaves 10
// and 5 pointing at the same items. In ascending order each insertion would push the later places
// one item down.
const int kSeparatorsAt[] = {13, 10, 5};
// The privacy menu's modes, in order.
const int kPrivacyMenuOrder[] = {1, 3, 4, 5, 2};

SharedTables& Shared()
{
    return WexPlugin::Shared();
}

// A menu argument that names an account and a group (0 for none) at once: the owner of an account,
// group or main menu calls back with a context of its own, not the account's.
intptr_t AccountAndGroup(unsigned accountId, int groupId)
{
    return intptr_t((uint64_t(unsigned(groupId)) << 32) | accountId);
}

// The account is looked up by id when the item is chosen, so a menu holds no pointer to it. The
// action is a plain function pointer, which a lambda with captures does not convert to; that is
// why the value is passed beside it.
void WithAccount(unsigned accountId, void (*action)(WexAccount*, intptr_t), intptr_t value)
{
    WexPlugin::Accounts().WithAccountId(accountId, [&](WexAccount* account) { action(account, value); });
}

// The choice is posted to the account as a request, not carried out inside the menu's callback.
void StatusItemChosen(intptr_t accountId, intptr_t status)
{
    WithAccount(unsigned(accountId), [](WexAccount* a, intptr_t s) { a->PostRequest(WexAccount::RequestMenuStatus, s); },
                status);
}

void PrivacyItemChosen(intptr_t accountId, intptr_t mode)
{
    WithAccount(unsigned(accountId), [](WexAccount* a, intptr_t m) { a->PostRequest(WexAccount::RequestPrivacy, m); },
                mode);
}

void XStatusItemChosen(intptr_t accountId, intptr_t index)
{
    // Clearing the x-status needs no text and is posted at once; any other index goes through the
    // dialog code first.
    if (index == 0) {
        WithAccount(unsigned(accountId), [](WexAccount* a, intptr_t) { a->PostRequest(WexAccount::RequestXStatus, 0); }, 0);
        return;
    }
    WexDialogs::XStatusFromMenu(unsigned(accountId), int(index));
}

void AddContactChosen(intptr_t, intptr_t argument)
{
    // Undoes AccountAndGroup: account 3 with group 7 arrives as 0x0000000700000003, the low half
    // giving 3 and the high half 7. The first parameter is the menu owner's context and is
    // ignored.
    const unsigned accountId = unsigned(uint64_t(argument) & 0xFFFFFFFFu);
    const int groupId = int(unsigned(uint64_t(argument) >> 32));
    WexDialogs::AddContactValues start;
    if (groupId) {
        Services::CServicesManager* bus = nullptr;
        WexPlugin::Accounts().WithAccountId(accountId, [&](WexAccount* a) { bus = a->Bus(); });
        // The dialog is given the group's name, not its id in the contact list.
        start.group = WexDialogs::ItemProperty(bus, groupId, L"Account name");
    }
    WexDialogs::AddContactFromMenu(accountId, start);
}

CMenuItem AddContactItem(unsigned accountId, int groupId)
{
    return CMenuItem(MENU_ITEM_PLAIN, Shared().Image(WexPictures::AddContact), Shared().Text(WexTexts::AddContact), 0,
                     &AddContactChosen, AccountAndGroup(accountId, groupId), false);
}

}  // namespace

int WexAccount::Load()
{
    // Guarded so that a second Load does not acquire the shared tables twice: Unload releases them
    // once.
    if (!loaded) Shared().Acquire(services, CZELPath::GetProtoDir(L"WEX"));
    loaded = true;
    // Has to precede the ShowClientsIcons test below, which reads the loaded settings.
    values.Load(Settings);
    LoadCachedServerList();
    if (Settings.ShowClientsIcons) Shared().LoadClientRules(services, CZELPath::GetProtoDir(L"WEX"));
    XStatusIndex = values.GetXStatusIndex();
    // Read into a local vector and swapped in under the lock, which is thus not held while
    // loading. If loading fails, the texts already there stay.
    std::vector<XStatusText> texts(XStatusCount);
    if (values.LoadXStatusTexts(texts)) {
        CZELLock hold(xStatusLock);
        XStatusTexts.swap(texts);
    }
    return 0;
}

// The connection and the reconnecting are stopped before anything is saved. The shared tables are
// released last, and only if Load acquired them.
int WexAccount::Unload()
{
    SignOff();
    StopReconnect();
    std::vector<XStatusText> texts;
    {
        CZELLock hold(xStatusLock);
        // Copied under the lock and saved after it is let go, as in Load.
        texts = XStatusTexts;
    }
    values.SaveXStatusTexts(texts);
    values.SetXStatusIndex(XStatusIndex & 0xFF);
    values.Save(Settings);
    // Writes nothing unless the server's list has come whole, so an earlier cache survives a
    // session that ended before that.
    SaveListCache();
    if (loaded) Shared().Release(services);
    loaded = false;
    return 0;
}

int WexAccount::ChangeLanguage(CZELString language)
{
    Shared().ChangeLanguage(language);
    return 0;
}

bool WexAccount::StatusRow(int status, StatusEntry& out)
{
    return Shared().StatusRow(status, out);
}

void WexAccount::NotifyStatus(int status)
{
    StatusEntry row;
    row.status = status;
    StatusRow(status, row);
    Notify(GUID_WEX_PROTOCOL, ACC_STATUS_CHANGED, new (std::nothrow) CAccountStatusPayload(row));
}

int WexAccount::XStatusImage()
{
    return Shared().Image(XStatusIndex > 0 ? WexPictures::XStatusFirst + XStatusIndex : WexPictures::XStatusNone);
}

int WexAccount::PrivacyImage(int mode)
{
    return Shared().Image(WexStatus::PrivacyImageEntry(mode));
}

// Removes up to three icons and adds them again in a fixed order: status, x-status, privacy. The
// status is at 0 and the x-status, if shown, at 1; privacy takes 2, or 1 without the x-status.
// GetStatusMenu, SetXStatus and SetPrivacyStatus count on these positions.
int WexAccount::PublishIcons()
{
    // From the highest index down, so that removing one icon does not shift those still to be
    // removed.
    for (int index = 2; index >= 0; --index) Notify(GUID_WEX_PROTOCOL, ACC_ICON_REMOVE, NewValue(index));
    StatusEntry row;
    StatusRow(CurrentStatus(), row);
    Notify(GUID_WEX_PROTOCOL, ACC_ICON_ADD, new (std::nothrow) CArrayPayload(row.images));
    if (Settings.ShowXStatusInStatusbar)
        Notify(GUID_WEX_PROTOCOL, ACC_ICON_ADD, new (std::nothrow) CArrayPayload(CZELArray<int>(1, XStatusImage())));
    if (Settings.ShowPrivStatusInStatusbar)
        Notify(GUID_WEX_PROTOCOL, ACC_ICON_ADD,
               new (std::nothrow) CArrayPayload(CZELArray<int>(1, PrivacyImage(PrivacyMode))));
    return 0;
}

int WexAccount::GetStatusMenu(intptr_t iconIndex, CPopupMenu* menu)
{
    if (!menu) return 0;
    if (iconIndex == 0) BuildStatusMenu(*menu);
    // The same count as in PublishIcons: with the x-status icon hidden, index 1 opens the privacy
    // menu.
    intptr_t next = 1;
    if (Settings.ShowXStatusInStatusbar) {
        if (iconIndex == 1) FillXStatusMenu(*menu);
        next = 2;
    }
    if (Settings.ShowPrivStatusInStatusbar && iconIndex == next) FillPrivacyMenu(*menu);
    return 0;
}

void WexAccount::BuildStatusMenu(CPopupMenu& out)
{
    out.title = GetListenerName() + L" " + Settings.Uin;
    // The tick follows the requested status, not the current one, so it marks the user's choice
    // while the account is still connecting.
    for (int status : kStatusMenuOrder) {
        StatusEntry row;
        StatusRow(status, row);
        out.AddItem(CMenuItem(MENU_ITEM_PLAIN, row.images, row.name, status, &StatusItemChosen, status,
                              status == RequestedStatus));
    }
    for (int position : kSeparatorsAt) out.InsertItem(position, CMenuItem(MENU_ITEM_SEPARATOR));
    // A menu whose icon is not in the panel would be out of reach there, so it is added here as a
    // submenu. The same goes for privacy below.
    if (!Settings.ShowXStatusInStatusbar) {
        CPopupMenu xStatus;
        FillXStatusMenu(xStatus);
        out.AddItem(CMenuItem(XStatusImage(), Shared().Text(WexTexts::StatusPicture), 0, xStatus));
    }
    if (!Settings.ShowPrivStatusInStatusbar) {
        CPopupMenu privacy;
        FillPrivacyMenu(privacy);
        out.AddItem(CMenuItem(PrivacyMode == 0 ? -1 : PrivacyImage(PrivacyMode), Shared().Text(WexTexts::PrivacyStatus),
                              0, privacy));
    }
}

void WexAccount::FillXStatusMenu(CPopupMenu& out)
{
    // One item more than there are x-statuses, since index 0 stands for none. The items have
    // pictures and no text.
    for (int index = 0; index <= XStatusCount; ++index)
        out.AddItem(CMenuItem(MENU_ITEM_PLAIN, Shared().Image(WexPictures::XStatusFirst + index), CZELString(), index,
                              &XStatusItemChosen, index, index == XStatusIndex));
}

void WexAccount::FillPrivacyMenu(CPopupMenu& out)
{
    for (int mode : kPrivacyMenuOrder) {
        // Mode 0 has no item of its own and is shown as mode 4.
        const bool current = mode == PrivacyMode || (mode == 4 && PrivacyMode == 0);
        out.AddItem(CMenuItem(MENU_ITEM_PLAIN, PrivacyImage(mode), Shared().Text(WexStatus::PrivacyTextId(mode)), mode,
                              &PrivacyItemChosen, mode, current));
    }
}

int WexAccount::FillAccountMenu(CPopupMenu* menu)
{
    if (!menu) return 0;
    // The filter is told whether the account is online, and its result decides whether the item is
    // added.
    if (FilterAccountMenu(*menu, CurrentStatus() > AccountStatus::Connecting))
        menu->AddItem(AddContactItem(AccountId(), 0));
    return 0;
}

int WexAccount::FillGroupMenu(int groupId, CPopupMenu* menu)
{
    if (!menu) return 0;
    if (FilterGroupMenu(*menu, groupId, CurrentStatus() > AccountStatus::Connecting)) {
        menu->AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
        menu->AddItem(AddContactItem(AccountId(), groupId));
    }
    return 0;
}

int WexAccount::FillMainMenu(CPopupMenu* menu)
{
    // Unlike the two menus above, this one gets nothing at all unless the account is online. Its
    // item is labelled with the account's own id.
    if (!menu || CurrentStatus() <= AccountStatus::Connecting) return 0;
    menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, Shared().Image(WexPictures::Protocol), Settings.Uin, 0, &AddContactChosen,
                            AccountAndGroup(AccountId(), 0), false));
    return 0;
}

void WexAccount::OnMenuStatus(int status)
{
    // Comes first, so that the choice is remembered on both paths below.
    RememberChosenStatus(status);
    // Offline from the menu ends whatever the account is doing, and says goodbye as any going
    // offline does.
    if (status == AccountStatus::Offline && CurrentStatus() != AccountStatus::Offline) {
        StopReconnect();
        SignOff();
        return;
    }
    SetStatus(status);
}

void WexAccount::StoreLogin(const CZELString& uin, const Wex::Md5Digest& digest)
{
    const CZELString old = Settings.Uin;
    Settings.Uin = uin;
    Settings.PasswordDigest = digest;
    // Letter case aside (the string's own comparison): only a new id gives a new caption.
    if (old != uin) NotifyAccountNameChanged();
}

// Copies these six options and nothing else, so the login stays as it is. All are stored before
// anything is redrawn, because the refreshing methods read Settings and not the argument.
void WexAccount::StoreOptions(const WexAccountSettings& options)
{
    const WexAccountSettings old = Settings;
    Settings.ShowStandardIcon = options.ShowStandardIcon;
    Settings.ShowXStatusInStatusbar = options.ShowXStatusInStatusbar;
    Settings.ShowPrivStatusInStatusbar = options.ShowPrivStatusInStatusbar;
    Settings.ShowClientsIcons = options.ShowClientsIcons;
    Settings.SendTypingNotification = options.SendTypingNotification;
    Settings.XStatusAutoRequest = options.XStatusAutoRequest;
    if (old.ShowStandardIcon != options.ShowStandardIcon) RefreshOnlineContacts(true);
    // Showing or hiding one icon can move another, so the whole set is published again.
    if (old.ShowXStatusInStatusbar != options.ShowXStatusInStatusbar ||
        old.ShowPrivStatusInStatusbar != options.ShowPrivStatusInStatusbar)
        PublishIcons();
    if (old.ShowClientsIcons != options.ShowClientsIcons) {
        // An account loaded with the pictures off read no rules to tell the clients by.
        if (options.ShowClientsIcons) Shared().LoadClientRules(services, CZELPath::GetProtoDir(L"WEX"));
        // Goes to every online contact, recognised or not, unlike the refresh for ShowStandardIcon
        // above.
        RefreshOnlineContacts(false);
    }
    // The typing setting is sent in the same packet as the x-status, so setting the current index
    // again tells the server.
    if (old.SendTypingNotification != options.SendTypingNotification) SetXStatus(XStatusIndex);
}
