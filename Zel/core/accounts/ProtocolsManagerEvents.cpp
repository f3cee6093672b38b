// CProtocolsManager: its queue "Protocols manager": start-up, the language change, the accounts'
// notifications, the global status and file transfers, and the manager's own deferred messages.
#include "Zel/core/accounts/ProtocolsManager.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/AccountPayloadCopy.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/ProtocolsManagerInternal.h"
#include "Zel/core/bus/ServicesManager.h"

#include <ctime>

using ProtocolsManagerInternal::kAskNameCode;
using ProtocolsManagerInternal::kFlushCode;

namespace {

// The event each notification is passed on as, with the same contents; 0 for those handled otherwise.
int RelayedAs(int code)
{
    switch (code) {
    case ACC_NAME_CHANGED: return PMEV_ACCOUNT_RENAMED;
    case ACC_OWN_DETAILS_CHANGED: return PMEV_DETAILS_RECEIVED;
    case ACC_CONTACT_DETAILS_CHANGED: return PMEV_DETAILS_NOTIFY;
    case ACC_WARNING: return PMEV_SHOW_TEXT;
    case ACC_MAIL_NOTICE: return PMEV_SHOW_TITLED_TEXT;
    case ACC_SEARCH_RESULT: return PMEV_SEARCH_RESULT;
    case ACC_ICON_ADD: return PMEV_ACCOUNT_TEXT;
    case ACC_ICON_SET: return PMEV_ACCOUNT_XSTATUS;
    case ACC_ICON_REMOVE: return PMEV_ACCOUNT_INDICATOR;
    case ACC_TIMER_START: return PMEV_TIMER_SET;
    default: return 0;
    }
}

}  // namespace

int CProtocolsManager::Fire(int code, CRefObject* p1, CRefObject* p2, bool wait)
{
    int result = bus.FireEvent(GetEventId(code), p1, p2, wait);
    if (result == Services::SM_NOT_FOUND || result == Services::SM_FAILED) {
        // The bus left them alone; objects nobody holds go now, relayed ones stay with their sender.
        if (p1) p1->AddRef(0);
        if (p2) p2->AddRef(0);
    }
    return result;
}

int CProtocolsManager::HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    if (msgClass == ZEL_GUID_NULL) {
        if (code == Services::SMEV_STARTUP) OnStartup();
        return 0;
    }
    if (msgClass == GUID_GUI) {
        if (code == GUIEV_LANGUAGE_CHANGED) OnLanguageChanged(p1);
        return 0;
    }
    if (msgClass == GUID_PROTOCOLS_MANAGER) {
        intptr_t value = 0;
        switch (code) {
        case PM_SELF_STATUS: OnSelfStatus(p1, p2); break;
        case kAskNameCode:
            if (TryValueOf(p1, value) && NameAskPending(unsigned(value))) AskAccountName(unsigned(value));
            break;
        case PM_SELF_REMOVE_ACCOUNT:
            if (TryValueOf(p1, value)) RemoveAccountNow(unsigned(value));
            break;
        case PM_SELF_UNLOAD_DLL:
            if (CDllPayload* dll = dynamic_cast<CDllPayload*>(p1)) dll->library.Unload();
            break;
        case kFlushCode:
        default: break;
        }
        return 0;
    }
    OnAccountNotification(msgClass, code, p1, p2);
    return 0;
}

void CProtocolsManager::OnStartup()
{
    if (queueHandle) bus.Subscribe(GUID_GUI, GUIEV_LANGUAGE_CHANGED, queueHandle);
    FillStatusTable(false);
    LoadAccounts();
}

void CProtocolsManager::FillStatusTable(bool wait)
{
    CRefValue* title = nullptr;
    CRefValue* entries = nullptr;
    statusTables.NewFill(title, entries);
    if (!title || !entries) return;
    // Our own references keep the fill open until the event is out; the table is installed when
    // the last delivery lets go, which with waiting is before this returns.
    title->AddRef(1);
    entries->AddRef(1);
    Fire(PMEV_FILL_STATUS_TABLE, title, entries, wait);
    title->Release();
    entries->Release();
}

void CProtocolsManager::AnnounceGlobalStatus()
{
    StatusEntry entry;
    // The status is right even when the table has no row for it.
    entry.status = globalStatus.load();
    GetStatusInfo(0, entry.status, &entry);
    Fire(PMEV_STATUS_CHANGED, NewValue(0), new (std::nothrow) CAccountStatusPayload(entry), false);
}

void CProtocolsManager::OnLanguageChanged(CRefObject* language)
{
    FillStatusTable(true);
    AnnounceGlobalStatus();
    CZELLock hold(accountsLock);
    for (const AccountRecord& account : accounts)
        bus.SendMessage(int(account.handle), GUID_PROTOCOLS_MANAGER, PM_LANGUAGE_CHANGED, language, nullptr, false);
}

void CProtocolsManager::OnAccountNotification(const ZEL_GUID& protocol, int code, CRefObject* p1, CRefObject* p2)
{
    intptr_t value = 0;
    if (!TryValueOf(p1, value)) return;
    unsigned id = unsigned(value);
    {
        // Only an account of this table, with this very protocol, is heard.
        CZELLock hold(accountsLock);
        AccountRecord* account = FindAccount(id);
        if (!account || account->protocol != protocol) return;
    }

    // What goes on to other queues is the manager's own copy: the account's library may be unloaded
    // before the last of them lets go.
    if (int relay = RelayedAs(code)) {
        // Those told of the new name read it from the manager at once.
        if (code == ACC_NAME_CHANGED) AskAccountName(id);
        Fire(relay, NewValue(intptr_t(id)), AccountPayloads::OwnCopy(p2), false);
        return;
    }
    switch (code) {
    case ACC_STATUS_CHANGED: {
        CAccountStatusPayload* status = dynamic_cast<CAccountStatusPayload*>(p2);
        if (status) {
            CZELLock hold(accountsLock);
            if (AccountRecord* account = FindAccount(id)) account->status = status->entry.status;
        }
        if (status && status->entry.status == AccountStatus::Connecting) {
            int now = int(time(nullptr));
            SetAccountInt(id, CZELString(L"Logon date"), &now);
        }
        // Offline, the account forgets its transfers and may number new ones from 1 again.
        if (status && status->entry.status == AccountStatus::Offline) DropAccountTransfers(id, FileAccountOffline, false);
        bus.SendMessage(queueHandle, GUID_PROTOCOLS_MANAGER, PM_SELF_STATUS, NewValue(intptr_t(id)),
                        AccountPayloads::OwnCopy(p2), false);
        break;
    }
    case ACC_TIMER_STOP: {
        CCallbackPayload* timer = dynamic_cast<CCallbackPayload*>(p2);
        if (!timer) return;
        Fire(PMEV_TIMER_CANCEL, NewValue(intptr_t(id)),
             new (std::nothrow) CCallbackPayload(timer->callback, timer->context), false);
        break;
    }
    case ACC_OPEN_URL: {
        CStringPayload* url = dynamic_cast<CStringPayload*>(p2);
        if (!url) return;
        Fire(PMEV_OPEN_URL, NewValue(intptr_t(id)), NewStringPayload(url->text), false);
        break;
    }
    case ACC_FILE_BEGIN: OnFileBegin(id, p2); break;
    case ACC_FILE_DATA: OnFileData(id, p2); break;
    case ACC_FILE_END: OnFileEnd(id, p2); break;
    default: break;
    }
}

void CProtocolsManager::RecomputeGlobalStatus(int reported)
{
    bool announce = false;
    int g = GlobalStatus::Recompute(reported, globalStatus.load(), [this]() { return AskAccountStatuses(); }, announce);
    globalStatus.store(g);
    if (announce) AnnounceGlobalStatus();
}

void CProtocolsManager::OnSelfStatus(CRefObject* p1, CRefObject* p2)
{
    if (CAccountStatusPayload* status = dynamic_cast<CAccountStatusPayload*>(p2))
        RecomputeGlobalStatus(status->entry.status);
    Fire(PMEV_STATUS_CHANGED, p1, p2, false);
}
