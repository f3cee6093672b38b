// JabberAccount: construction, the protocols manager's commands, the plug-in's shared tables and the
// notices to the owner.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/account/AccountKinds.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/PluginShared.h"
#include "Jabber/account/Timings.h"
#include "Jabber/xml/XmlText.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"

#include <new>

namespace {

// Raised in the constructor and lowered in the destructor; atomic, so that it can be read from any
// thread.
std::atomic<int> Live{0};

}  // namespace

JabberAccount::JabberAccount(int kind, Services::CServicesManager* services, unsigned accountId, unsigned ownerQueue)
    : ServiceEventListener(services, accountId, ownerQueue),
      kind(kind),
      settings(services, accountId, kind),
      pending(Timings().iqExpiryMs)
{
    ++Live;
}

JabberAccount::~JabberAccount()
{
    // No message runs from here on; the threads only post, and their posts now go nowhere.
    StopQueue();
    // The threads are stopped before the connection is dropped, so none of them is still at work
    // while it goes. The account counts as live until all of this is done.
    reconnectThread.Stop();
    iqWorker.Stop();
    negotiationLimit.Stop();
    DropConnection();
    --Live;
}

int JabberAccount::LiveAccounts()
{
    return Live;
}

const ZEL_GUID& JabberAccount::ProtocolGuid() const
{
    return *KindOf(kind).protocol;
}

int JabberAccount::FirstStatusImage() const
{
    return KindOf(kind).firstStatusImage;
}

CZELString JabberAccount::GetListenerName()
{
    return CZELString(KindOf(kind).listenerName);
}

int JabberAccount::Load()
{
    // The shared tables are loaded once for each account however often Load is called, and Unload
    // gives them back under the same flag, which keeps the two calls paired.
    if (!loaded) PluginShared::Instance().Load(services, kind);
    loaded = true;
    RegisterRequestHandlers();
    caps.RegisterOwnCaps();
    return 0;
}

int JabberAccount::Unload()
{
    // The sign-off comes first, while the connection can still carry the farewell. Stopping the
    // reconnection after it leaves no attempt waiting that would bring an unloaded account back
    // online.
    SignOff();
    StopReconnect();
    contacts.Clear();
    streamId.clear();
    if (loaded) PluginShared::Instance().Unload(services);
    loaded = false;
    return 0;
}

// Gives 0 for an empty JID as well as for one the store does not hold.
int JabberAccount::ContactIdByJid(const std::wstring& jid) const
{
    if (jid.empty()) return 0;
    const ContactRecord* contact = contacts.Find(0, jid);
    return contact ? contact->contactId : 0;
}

int JabberAccount::GetDisplayName(CZELString* out)
{
    if (out) *out = settings.OwnJid();
    return 0;
}

int JabberAccount::SetStatus(int requested)
{
    // Whatever the user chooses replaces a reconnection still waiting, which would otherwise
    // restore the earlier status later. Connecting is a passing state and not a choice, so asking
    // for it does no more than this.
    StopReconnect();
    if (requested == AccountStatus::Offline) {
        if (targetStatus != AccountStatus::Offline) SignOff();
    } else if (requested != AccountStatus::Connecting) {
        // Connect's failure codes are not passed on; SetStatus returns 0 in every case.
        Connect(requested);
    }
    return 0;
}

int JabberAccount::GetStatus()
{
    // Apart from the connecting phase this tells the status aimed at, not the state of the
    // connection.
    return status == AccountStatus::Connecting ? int(AccountStatus::Connecting) : targetStatus;
}

int JabberAccount::GetStatusInfo(int requested, StatusEntry* out)
{
    if (out) PluginShared::Instance().StatusEntryOf(kind, requested, *out);
    return 0;
}

int JabberAccount::AddGroup(CZELString name)
{
    CreateGroup(name);
    return 0;
}

int JabberAccount::CreateGroup(const CZELString& name)
{
    IContactListData* list =
        services ? static_cast<IContactListData*>(services->GetService(GUID_CONTACT_LIST_DATA)) : nullptr;
    // Both a missing contact list and a group the list could not make end as 0, and then nothing
    // is named or announced.
    const int group = list ? list->AddGroup(accountId) : 0;
    if (!group) return 0;
    // Both names are set before the notice goes out, so whoever reacts to it finds the group
    // already named.
    list->SetPropertyString(group, CZELString(L"Account name"), name);
    list->SetPropertyString(group, CZELString(L"CL Alias"), name);
    list->NotifyGroupAdded(group);
    return group;
}

int JabberAccount::ChangeLanguage(CZELString language)
{
    PluginShared::Instance().ChangeLanguage(kind, language);
    return 0;
}

int JabberAccount::OnErrorText(CConnection*, const CZELString& text)
{
    Warn(text);
    return 0;
}

void JabberAccount::Announce(int newStatus)
{
    StatusEntry entry;
    PluginShared::Instance().StatusEntryOf(kind, newStatus, entry);
    // The payload is made without exceptions, so it is null when memory runs out.
    Notify(ProtocolGuid(), ACC_STATUS_CHANGED, new (std::nothrow) CAccountStatusPayload(entry));
}

void JabberAccount::Warn(const CZELString& text)
{
    Notify(ProtocolGuid(), ACC_WARNING, NewStringPayload(text));
}

void JabberAccount::Warn(const std::string& utf8)
{
    Warn(CZELString(WideFromUtf8(utf8).c_str()));
}

// The context is an account id, not a pointer, because the timer may fire after the account is
// gone. The account is looked up at each tick; when none is found, next stays 0 and the timer
// ends.
unsigned JabberAccount::KeepAliveTick(intptr_t context)
{
    unsigned next = 0;
    PluginAccounts().With(unsigned(context), [&next](JabberAccount* account) { next = account->KeepAliveFromTimer(); });
    return next;
}

unsigned JabberAccount::KeepAliveFromTimer()
{
    if (!AccountStatus::IsConnected(status)) return 0;
    // The blank goes through the deflater, which belongs to the queue's thread.
    RunOnQueue([this] {
        // Checked again because the connection may have ended between the timer's tick and this
        // turn of the queue. The first check, on the timer's thread, can only read status because
        // it is atomic.
        if (AccountStatus::IsConnected(status)) SendText(" ");
    });
    return Timings().keepAliveMs;
}
