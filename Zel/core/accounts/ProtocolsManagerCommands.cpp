// CProtocolsManager: the operations that turn into PM_ commands on an account's queue, and the
// status operations.
#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/core/accounts/ChosenStatus.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "Zel/core/accounts/ProtocolsManagerInternal.h"
#include "Zel/core/bus/ServicesManager.h"

#include <atomic>


namespace {

// Turns calls on an account id into bus messages to that account's queue, and answers status
// questions from stored state where it can. An id is first resolved to a queue handle under
// accountsLock; the message then goes out with the lock released, either waiting for the account's
// answer or just queued. Requests that lend the account a caller's pointer wait, while most edits
// are only posted. Id 0 stands for all accounts together in the status operations, which use
// globalStatus and statusTables. The atomic pointer here leads a global status menu click back to
// the manager.
std::atomic<CProtocolsManager*> StatusMenuTarget(nullptr);

// A synchronous send that reached the account's handler.
bool Delivered(int result)
{
    // Other values are the handler's own answer, which callers pass on or compare with 0.
    return result != Services::SM_NOT_DELIVERED && result != Services::SM_NOT_FOUND;
}

intptr_t Pointer(const void* p)
{
    return reinterpret_cast<intptr_t>(p);
}

}  // namespace

namespace ProtocolsManagerInternal {

void RegisterStatusMenuTarget(CProtocolsManager* manager)
{
    CProtocolsManager* none = nullptr;
    // Only an empty slot is filled, so a second manager registering does not displace the first.
    StatusMenuTarget.compare_exchange_strong(none, manager);
}

void UnregisterStatusMenuTarget(CProtocolsManager* manager)
{
    // The slot is cleared only if it still holds this manager; otherwise the exchange fails and
    // merely overwrites the local parameter.
    StatusMenuTarget.compare_exchange_strong(manager, nullptr);
}

}  // namespace ProtocolsManagerInternal

unsigned CProtocolsManager::AccountHandle(unsigned id)
{
    CZELLock hold(accountsLock);
    AccountRecord* account = FindAccount(id);
    // 0 means no such account. The lock ends with the return, so the account may be removed before
    // the handle is used.
    return account ? account->handle : 0;
}

int CProtocolsManager::SendToAccount(unsigned id, int code, CRefObject* p1, CRefObject* p2)
{
    // The handle is read under the lock and the wait happens outside it: the account may call the
    // value operations from its own thread meanwhile.
    unsigned handle = AccountHandle(id);
    if (!handle) {
        // The bus never sees these payloads, so AddRef(0) lets go of those nobody holds; without
        // it a fresh NewValue would leak.
        if (p1) p1->AddRef(0);
        if (p2) p2->AddRef(0);
        return Services::SM_NOT_FOUND;
    }
    return bus.SendMessage(int(handle), GUID_PROTOCOLS_MANAGER, code, p1, p2, true);
}

// Queues the command without waiting, so the result tells what became of the post, not what the
// account did with it. Payloads are let go as in SendToAccount when the id is unknown.
int CProtocolsManager::PostToAccount(unsigned id, int code, CRefObject* p1, CRefObject* p2)
{
    unsigned handle = AccountHandle(id);
    if (!handle) {
        if (p1) p1->AddRef(0);
        if (p2) p2->AddRef(0);
        return Services::SM_NOT_FOUND;
    }
    return bus.SendMessage(int(handle), GUID_PROTOCOLS_MANAGER, code, p1, p2, false);
}

// Gives the account's own answer when it was reached, 0 for id 0, -2 for an unknown account and -1
// when the send was not delivered.
int CProtocolsManager::SendPageRequest(unsigned id, int code, CRefObject* p1, CRefObject* p2)
{
    if (id == 0 || !AccountHandle(id)) {
        if (p1) p1->AddRef(0);
        if (p2) p2->AddRef(0);
        return id == 0 ? 0 : -2;
    }
    int result = SendToAccount(id, code, p1, p2);
    if (result == Services::SM_NOT_FOUND) return -2;  // removed meanwhile
    return Delivered(result) ? result : -1;
}

bool CProtocolsManager::Reserved57(unsigned id, int value)
{
    return SendToAccount(id, PM_RESERVED_57, NewValue(value), nullptr) == 0;
}

bool CProtocolsManager::GetContactIcons(unsigned id, int contactId, StatusInfo* out)
{
    // The address travels as a plain integer, which works because the send waits: the caller's
    // object outlives the account's use of it. A post could run after that object is gone.
    return SendToAccount(id, PM_GET_CONTACT_ICONS, NewValue(contactId), NewValue(Pointer(out))) == 0;
}

bool CProtocolsManager::FillAccountMenu(unsigned id, CPopupMenu* menu)
{
    return SendToAccount(id, PM_FILL_ACCOUNT_MENU, nullptr, NewValue(Pointer(menu))) == 0;
}

bool CProtocolsManager::FillGroupMenu(unsigned id, int groupId, CPopupMenu* menu)
{
    return SendToAccount(id, PM_FILL_GROUP_MENU, NewValue(groupId), NewValue(Pointer(menu))) == 0;
}

bool CProtocolsManager::FillContactMenu(unsigned id, int contactId, CPopupMenu* menu)
{
    return SendToAccount(id, PM_FILL_CONTACT_MENU, NewValue(contactId), NewValue(Pointer(menu))) == 0;
}

bool CProtocolsManager::FillChatMenu(unsigned id, int contactId, CPopupMenu* menu)
{
    return SendToAccount(id, PM_FILL_CHAT_MENU, NewValue(contactId), NewValue(Pointer(menu))) == 0;
}

bool CProtocolsManager::FillMainMenu(CPopupMenu* menu)
{
    std::vector<unsigned> ids;
    {
        // Ids are copied so that the waiting sends below run without the lock, which an account
        // may need from its own thread while it fills the menu.
        CZELLock hold(accountsLock);
        for (const AccountRecord& account : accounts) ids.push_back(account.id);
    }
    bool any = false;
    // No early exit: each account may add its items to the same menu, and one answer of 0 is
    // enough for true.
    for (unsigned id : ids)
        if (SendToAccount(id, PM_FILL_MAIN_MENU, NewValue(intptr_t(id)), NewValue(Pointer(menu))) == 0) any = true;
    return any;
}

bool CProtocolsManager::AddGroup(unsigned id, const CZELString& name)
{
    // True means the bus answered 1 to the post; whether the account made the group is not known
    // here.
    return PostToAccount(id, PM_ADD_GROUP, NewStringPayload(name), nullptr) == 1;
}

bool CProtocolsManager::RenameGroup(unsigned id, int groupId, const CZELString& name)
{
    // Unlike the other group and contact edits this one waits, so true means the account itself
    // answered 0.
    return SendToAccount(id, PM_RENAME_GROUP, NewValue(groupId), NewStringPayload(name)) == 0;
}

bool CProtocolsManager::DeleteGroup(unsigned id, int groupId)
{
    return PostToAccount(id, PM_DELETE_GROUP, NewValue(groupId), nullptr) == 1;
}

bool CProtocolsManager::RenameContact(unsigned id, int contactId, const CZELString& name)
{
    return PostToAccount(id, PM_RENAME_CONTACT, NewValue(contactId), NewStringPayload(name)) == 1;
}

bool CProtocolsManager::MoveContact(unsigned id, int contactId, int groupId)
{
    return PostToAccount(id, PM_MOVE_CONTACT, NewValue(contactId), NewValue(groupId)) == 1;
}

bool CProtocolsManager::DeleteContact(unsigned id, int contactId)
{
    return PostToAccount(id, PM_DELETE_CONTACT, NewValue(contactId), nullptr) == 1;
}

bool CProtocolsManager::ContactAdded(unsigned id, int contactId)
{
    return PostToAccount(id, PM_CONTACT_ADDED, NewValue(contactId), nullptr) == 1;
}

bool CProtocolsManager::RequestAuthorization(unsigned id, int contactId)
{
    // A looser test than the == 1 above: only an unknown account gives false.
    return PostToAccount(id, PM_REQUEST_AUTH, NewValue(contactId), nullptr) != Services::SM_NOT_FOUND;
}

bool CProtocolsManager::SendInstantMessage(unsigned id, const MessageRecord& message, bool silent)
{
    if (PostToAccount(id, PM_SEND_MESSAGE, CMessagePayload::Create(message), nullptr) == Services::SM_NOT_FOUND)
        return false;
    // The event gets a payload of its own, since the first one already went to the account's
    // queue. It follows the post without waiting for the account to handle it; silent suppresses
    // the event, not the message.
    if (!silent) Fire(PMEV_MESSAGE_SENT, NewValue(intptr_t(id)), CMessagePayload::Create(message), false);
    return true;
}

bool CProtocolsManager::SetTyping(unsigned id, int contactId, bool stopped)
{
    return PostToAccount(id, PM_SET_TYPING, NewValue(contactId), NewValue(stopped ? 1 : 0)) != Services::SM_NOT_FOUND;
}

int CProtocolsManager::GetOwnDetailsPages(unsigned id, void* pages)
{
    return SendPageRequest(id, PM_GET_OWN_DETAILS_PAGES, NewValue(Pointer(pages)), nullptr);
}

int CProtocolsManager::GetContactDetailsPages(unsigned id, int contactId, void* pages)
{
    // The contact id takes p1 here, so the pages move to p2, whereas own details and settings pass
    // them in p1. The handler tells them apart by position alone.
    return SendPageRequest(id, PM_GET_CONTACT_DETAILS_PAGES, NewValue(contactId), NewValue(Pointer(pages)));
}

int CProtocolsManager::StartSearch(unsigned id, intptr_t request)
{
    return SendPageRequest(id, PM_SEARCH, NewValue(request), nullptr);
}

int CProtocolsManager::GetSearchPages(unsigned id, void* pages)
{
    return SendPageRequest(id, PM_GET_SEARCH_PAGES, nullptr, NewValue(Pointer(pages)));
}

bool CProtocolsManager::FillSearchResultMenu(unsigned id, void* resultItem, CPopupMenu* menu)
{
    return SendToAccount(id, PM_FILL_SEARCH_RESULT_MENU, NewValue(Pointer(resultItem)), NewValue(Pointer(menu))) == 0;
}

int CProtocolsManager::GetSettingsPages(unsigned id, void* pages)
{
    return SendPageRequest(id, PM_GET_SETTINGS_PAGES, NewValue(Pointer(pages)), nullptr);
}

// Asks no account despite the name: it copies the statuses last stored by OnAccountNotification.
// RecomputeGlobalStatus hands it to GlobalStatus::Recompute as a callback.
std::vector<int> CProtocolsManager::AskAccountStatuses()
{
    CZELLock hold(accountsLock);
    std::vector<int> statuses;
    for (const AccountRecord& account : accounts) statuses.push_back(account.status);
    return statuses;
}

// Posts the status and remembers it as chosen for each account reached. For id 0 the result is
// that of the last successful lookup's post, or 0 if none was made. globalStatus is not touched
// here; it follows when the accounts report their change.
int CProtocolsManager::SetStatus(unsigned id, int status)
{
    if (id != 0) {
        int result = PostToAccount(id, PM_SET_STATUS, NewValue(status), nullptr);
        if (result == Services::SM_NOT_FOUND) return -2;
        // Only after the post, so that no choice is remembered for an account that is not there.
        RememberChosenStatus(this, id, status);
        return result;
    }
    std::vector<unsigned> ids;
    {
        CZELLock hold(accountsLock);
        for (const AccountRecord& account : accounts) ids.push_back(account.id);
    }
    // Connected accounts keep connected ones only; with none connected, every account goes.
    bool anyConnected = false;
    // A full pass comes first because the choice depends on all accounts. With accounts 1 and 2
    // connected and 3 not, only 1 and 2 get the new status; with none connected, all three do.
    for (unsigned account : ids) {
        int current = -1;
        if (GetStatus(account, &current) == 0 && AccountStatus::IsConnected(current)) anyConnected = true;
    }
    int result = 0;
    for (unsigned account : ids) {
        if (anyConnected) {
            int current = -1;
            // The status is read again, so an account that lost its connection or was removed
            // since the first pass is skipped.
            if (GetStatus(account, &current) != 0 || !AccountStatus::IsConnected(current)) continue;
        }
        int posted = PostToAccount(account, PM_SET_STATUS, NewValue(status), nullptr);
        if (posted == Services::SM_NOT_FOUND) continue;
        result = posted;
        RememberChosenStatus(this, account, status);
    }
    return result;
}

int CProtocolsManager::GetStatus(unsigned id, int* out)
{
    if (id == 0) {
        // The global status is atomic and needs no lock. A null out is allowed, and the call then
        // only tells whether the id exists.
        if (out) *out = globalStatus.load();
        return 0;
    }
    // From the account's own reports, never from its queue: the window asks this while the account
    // may be busy with whatever a peer sent it.
    CZELLock hold(accountsLock);
    AccountRecord* account = FindAccount(id);
    if (!account) return -2;
    if (out) *out = account->status;
    return 0;
}

int CProtocolsManager::GetStatusInfo(unsigned id, int status, StatusEntry* out)
{
    if (id == 0) {
        // The shared pointer keeps this table alive even if a new fill is installed during the
        // lookup.
        std::shared_ptr<const GlobalStatus::Table> table = statusTables.Current();
        // A missing row still gives 0, so the caller should set up the entry beforehand, as
        // AnnounceGlobalStatus does with its status.
        if (out) GlobalStatus::FindEntry(*table, status, *out);
        return 0;
    }
    int result = SendToAccount(id, PM_GET_STATUS_INFO, NewValue(status), NewValue(Pointer(out)));
    if (result == Services::SM_NOT_FOUND) return -2;
    return Delivered(result) ? result : -1;
}

int CProtocolsManager::GetStatusMenu(unsigned id, int iconIndex, CPopupMenu* out)
{
    if (id == 0) {
        // The global status has a menu for icon 0 only; for other icons the menu is left as it was
        // and the result is still 0.
        if (iconIndex != 0 || !out) return 0;
        std::shared_ptr<const GlobalStatus::Table> table = statusTables.Current();
        GlobalStatus::BuildMenu(*table, globalStatus.load(), &CProtocolsManager::GlobalStatusMenuCallback, *out);
        return 0;
    }
    // Here the pointer goes in p1 and the number in p2, the reverse of GetStatusInfo.
    int result = SendToAccount(id, PM_GET_STATUS_MENU, NewValue(Pointer(out)), NewValue(iconIndex));
    if (result == Services::SM_NOT_FOUND) return -2;
    return Delivered(result) ? result : -1;
}

void CProtocolsManager::GlobalStatusMenuCallback(intptr_t context, intptr_t argument)
{
    // A static callback has no manager of its own, hence the registered one. The context is the
    // account id and the argument the status; with no manager registered the click does nothing.
    if (CProtocolsManager* manager = StatusMenuTarget.load()) manager->SetStatus(unsigned(context), int(argument));
}
