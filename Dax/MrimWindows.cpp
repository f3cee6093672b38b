// What the account offers its windows and takes from them. The windows run on the user interface's
// thread: they read copies (View, the contact-list data, which any thread may read) and hand their
// results over as work posted to the account's queue.
#include "Dax/MrimAccount.h"

#include "Dax/DaxGuids.h"
#include "Dax/DaxPanes.h"
#include "Dax/DaxShared.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/ZELTabDlg_IPan.h"

#include <new>

// Fills the whole view under one hold of viewLock, so a window gets values that belong together,
// such as a new name never paired with the old password flag while ApplyAccountPane is writing.
// The password itself stays behind: the view only tells whether one is stored.
MrimAccount::WindowView MrimAccount::View() const
{
    WindowView view;
    CZELLock hold(viewLock);
    view.accountName = settings.accountName;
    view.passwordStored = !settings.password.IsEmpty();
    view.emailNotify = settings.emailNotify;
    view.hideEmailBtn = settings.hideEmailBtn;
    view.webSessionKey = webSessionKey;
    view.userInfoAddress = settings.userInfoAddress;
    view.status = status;
    return view;
}

void MrimAccount::StoredServer(CZELString& host, unsigned& port) const
{
    // Both results get their defaults first, so without a manager the caller still receives an
    // empty host and port 2042.
    host = CZELString();
    port = 2042;
    IProtocolsManager* manager = Manager();
    if (!manager) return;
    manager->GetAccountString(AccountId(), CZELString(L"Server host"), host, 0);
    int value = 2042;
    manager->GetAccountInt(AccountId(), CZELString(L"Server port"), &value);
    // Only 1 to 65535 is taken: a stored 0, -1 or 65536 leaves port at 2042.
    if (value > 0 && value < 65536) port = unsigned(value);
}

std::vector<CZELString> MrimAccount::OfferedGroupNames() const
{
    std::vector<CZELString> names;
    IContactListData* data = Data();
    CZELArray<int> groups;
    if (!data || !data->GetAccountGroups(AccountId(), groups)) return names;
    for (int i = 0; i < groups.GetCount(); ++i) {
        CZELString name;
        // A group whose name can't be read or is empty is left out, since AddContactFromDialog
        // later finds the group by this name alone.
        if (data->GetPropertyString(groups[i], CZELString(L"Account name"), name) && !name.IsEmpty())
            names.push_back(name);
    }
    return names;
}

CZELString MrimAccount::ContactProperty(int contactId, const wchar_t* name) const
{
    CZELString value;
    if (IContactListData* data = Data()) data->GetPropertyString(contactId, CZELString(name), value);
    return value;
}

void MrimAccount::PostTask(std::function<void(MrimAccount&)> task)
{
    // The task is copied into the queued work, but the account is held by pointer only, so it must
    // still exist when the work runs.
    RunOnQueue([this, task]() { task(*this); });
}

void MrimAccount::ApplyAccountPane(const CZELString& accountName, bool newPassword, const CZELString& password)
{
    bool renamed = false;
    {
        CZELLock hold(viewLock);
        // newPassword decides, not the text: an empty password with newPassword set clears the
        // stored one.
        if (newPassword) settings.password = password;
        // An empty name keeps the old one, and an unchanged name sends no notice.
        if (!accountName.IsEmpty() && accountName != settings.accountName) {
            settings.accountName = accountName;
            renamed = true;
        }
    }
    SaveSettings();
    // Sent after the lock is released and the settings are saved.
    if (renamed) Notify(GUID_DAX_PROTOCOL, ACC_NAME_CHANGED);
}

void MrimAccount::ApplyAdvancedPane(bool emailNotify, bool hideEmailBtn, const CZELString& serverHost,
                                    unsigned serverPort)
{
    {
        CZELLock hold(viewLock);
        settings.emailNotify = emailNotify;
        settings.hideEmailBtn = hideEmailBtn;
        settings.serverHost = serverHost;
        settings.port = serverPort;
    }
    if (IProtocolsManager* manager = Manager()) {
        // Stored under the same two names StoredServer reads, so the pane shows these values when
        // it is next opened.
        manager->SetAccountString(AccountId(), CZELString(L"Server host"), serverHost, 0);
        int port = int(serverPort);
        manager->SetAccountInt(AccountId(), CZELString(L"Server port"), &port);
    }
    SaveSettings();
    SetEmailButtonHidden(hideEmailBtn);
}

void MrimAccount::SetEmailButtonHidden(bool hidden)
{
    // At status 1 or below the icon is left alone; the choice itself is already kept in settings
    // by ApplyAdvancedPane.
    if (status <= 1) return;
    ShowMailIcon(!hidden);
}

void MrimAccount::WarnNoGroups()
{
    PostWarning(CZELString(L"Please add at least one group"));
}

void MrimAccount::AddContactFromDialog(const CZELString& groupName, const CZELString& email,
                                       const CZELString& nickname)
{
    MrimGroup* group = contactList.FindGroupByName(groupName);
    if (!group || group->clGroupId <= 0) {
        // The group went while the dialog was open: say so rather than add nothing silently.
        PostWarning(L"The group \"" + groupName + L"\" no longer exists");
        return;
    }
    RequestAddContact(group->clGroupId, email, nickname);
}

void MrimAccount::SetSearchEmail(const CZELString& email)
{
    // Replaces the address only; fields set earlier by SetSearchFields stay in the query.
    searchQuery.email = email;
}

void MrimAccount::SetSearchFields(const Mrim::SearchFields& fields)
{
    searchQuery.fields = fields;
}

int MrimAccount::GetSettingsPages(void* pages)
{
    // The panes show what is stored, which may have been set since the account loaded.
    LoadSettings();
    // The panes get the queue's handle as a number, not a pointer to the account.
    const unsigned handle = unsigned(OwnQueue());
    AppendPane(pages, NewAccountPane(handle));
    AppendPane(pages, NewAdvancedPane(handle));
    return 0;
}
