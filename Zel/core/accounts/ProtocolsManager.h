// CProtocolsManager: the protocols and accounts service. It finds the protocol plug-ins, one per
// sub-folder N of the protocols folder as N\N.dll, asks each which protocols it serves, and keeps one
// record per protocol, ordered as every list of protocols the user sees. Plug-in libraries stay
// loaded only while the scan asks them and while an account of theirs exists.
//
// It keeps the accounts in the user's order with their named values, creates and destroys the
// plug-in object behind each, turns the application's requests into PM_ commands on the account's
// queue and the accounts' ACC_ notifications into its PMEV events, and keeps the global status.
// The accounts and their values are read from "Accounts data" in the settings store when the bus
// announces start-up and written back when the manager is destroyed.
//
// Plug-ins reach the manager through the bus and call it through IProtocolsManager, so that
// interface's slot order is fixed and it must stay the first base.
//
// Threads and locks: the account operations run on the caller's thread; removals, notifications,
// the loading of the stored accounts and the asks for a name after an account's values changed run
// on the queue "Protocols manager". Status and name are answered from what the accounts last said.
// The accounts lock guards the account table and every value list; it is re-entrant (a plug-in's
// CreateAccountFunc runs inside it and may use its values) and never held while an account or its
// queue is waited for, nor while a plug-in library is loaded or unloaded for an account. Where both
// are held, the accounts lock is taken before the protocols lock.
#pragma once

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/AccountsData.h"
#include "Zel/core/accounts/GlobalStatus.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/accounts/PluginExports.h"
#include "Zel/core/accounts/ProtocolInfo.h"
#include "Zel/core/bus/RefObject.h"
#include "ZELCommon/ZELCriticalSection.h"
#include "ZELCommon/ZELDll.h"
#include "ZELCommon/ZELGuid.h"
#include "ZELCommon/ZELString.h"

#include <atomic>
#include <map>
#include <vector>

namespace Services {
class CServicesManager;
}
class CSkinImages;
class ValueRecord;
class ValueRecordList;

namespace Protocols {

// The order of the protocol table: the XMPP own-server kind first, then the Wex protocol, then the
// rest by ZEL_GUID's byte-wise order. Only meaningful for two different GUIDs.
bool CompareProtocolOrder(const ZEL_GUID& a, const ZEL_GUID& b);

// Asks record's plug-in, loaded in library, for an account of record's protocol. The account's
// queue handle; 0 when the library has no CreateAccountFunc or the plug-in refuses. The library
// stays loaded either way.
unsigned CreatePluginAccount(const ProtocolRecord& record, Services::CServicesManager* bus, unsigned accountId,
                             unsigned ownerQueue, CZELDll& library);

// Loads record's plug-in into library (empty, the account's own) and asks it for an account, as
// CreatePluginAccount. 0 when the library does not load or no account was made, and then the
// library is unloaded again.
unsigned BindAccountPlugin(const ProtocolRecord& record, Services::CServicesManager* bus, unsigned accountId,
                           unsigned ownerQueue, CZELDll& library);

// Destroys the account through its plug-in's DestroyAccountFunc, when the library has one. This
// waits for the account's queue to finish what it is handling, which may call the manager: the
// caller holds none of the manager's locks.
void DestroyPluginAccount(CZELDll& library, unsigned handle);

// DestroyPluginAccount, then unloads the account's library (no lock held either).
void ReleaseAccountPlugin(CZELDll& library, unsigned handle);

}  // namespace Protocols

class CProtocolsManager : public IProtocolsManager, public QueueReceiver {
public:
    // Registers the service, creates the queue "Protocols manager", registers the 19 events and
    // subscribes the queue to the bus's start-up event; the scan stays pending until first needed.
    // protosFolder and historyFolder (each ending with "\") replace the program's "Protos\" and
    // "History\" folders when given.
    CProtocolsManager(Services::CServicesManager& bus, CSkinImages& skinImages,
                      const CZELString& protosFolder = CZELString(), const CZELString& historyFolder = CZELString());
    // Lets the queued work finish, unloads every account (StopAccounts, when nobody ran it), stores
    // "Accounts data", gives back the protocol icons and unregisters the service.
    ~CProtocolsManager() override;

    // Lets the queued work finish and unloads every account and its plug-in: on return no account's
    // thread runs and no plug-in code is loaded, so the services the accounts call may go. The
    // records (ids, names, values) stay until the destructor stores them; no account is made any
    // more. Runs once; no lock held.
    void StopAccounts();

    CProtocolsManager(const CProtocolsManager&) = delete;
    CProtocolsManager& operator=(const CProtocolsManager&) = delete;

    int ScanProtocolPlugins() override;
    int GetProtocolCount() override;
    ProtocolRecord* FindProtocol(const ZEL_GUID& protocol) override;
    ProtocolDescription GetProtocol(int index) override;

    unsigned CreateAccount(const ZEL_GUID& protocol) override;
    int RemoveAccount(unsigned id) override;
    int GetAccountCount() override;
    int MoveAccount(unsigned id, unsigned newIndex) override;
    unsigned GetAccountId(unsigned index) override;
    CZELString& GetAccountName(CZELString& out, unsigned id, bool withProtocolGuid) override;
    ProtocolDescription GetAccountProtocol(unsigned id) override;
    bool GetAccountValueSize(unsigned id, const CZELString& key, int* size) override;
    bool GetAccountBlob(unsigned id, const CZELString& key, void* buffer, unsigned* length) override;
    bool GetAccountString(unsigned id, const CZELString& key, CZELString& out, unsigned scrambled) override;
    bool GetAccountInt(unsigned id, const CZELString& key, int* out) override;
    bool GetAccountShort(unsigned id, const CZELString& key, short* out) override;
    bool GetAccountByte(unsigned id, const CZELString& key, char* out) override;
    bool GetAccountBool(unsigned id, const CZELString& key, bool* out) override;
    void SetAccountBlob(unsigned id, const CZELString& key, const void* data, const int* length) override;
    void SetAccountString(unsigned id, const CZELString& key, const CZELString& value, unsigned scrambled) override;
    void SetAccountInt(unsigned id, const CZELString& key, const int* value) override;
    void SetAccountShort(unsigned id, const CZELString& key, const short* value) override;
    void SetAccountByte(unsigned id, const CZELString& key, const char* value) override;
    void SetAccountBool(unsigned id, const CZELString& key, const char* value) override;

    bool Reserved57(unsigned id, int value) override;
    bool GetContactIcons(unsigned id, int contactId, StatusInfo* out) override;
    bool FillAccountMenu(unsigned id, CPopupMenu* menu) override;
    bool FillGroupMenu(unsigned id, int groupId, CPopupMenu* menu) override;
    bool FillContactMenu(unsigned id, int contactId, CPopupMenu* menu) override;
    bool FillChatMenu(unsigned id, int contactId, CPopupMenu* menu) override;
    bool FillMainMenu(CPopupMenu* menu) override;
    bool AddGroup(unsigned id, const CZELString& name) override;
    bool RenameGroup(unsigned id, int groupId, const CZELString& name) override;
    bool DeleteGroup(unsigned id, int groupId) override;
    bool RenameContact(unsigned id, int contactId, const CZELString& name) override;
    bool MoveContact(unsigned id, int contactId, int groupId) override;
    bool DeleteContact(unsigned id, int contactId) override;
    bool ContactAdded(unsigned id, int contactId) override;
    bool RequestAuthorization(unsigned id, int contactId) override;
    bool SendInstantMessage(unsigned id, const MessageRecord& message, bool silent) override;
    bool SetTyping(unsigned id, int contactId, bool stopped) override;
    int GetOwnDetailsPages(unsigned id, void* pages) override;
    int GetContactDetailsPages(unsigned id, int contactId, void* pages) override;
    int StartSearch(unsigned id, intptr_t request) override;
    int GetSearchPages(unsigned id, void* pages) override;
    bool FillSearchResultMenu(unsigned id, void* resultItem, CPopupMenu* menu) override;
    int SetStatus(unsigned id, int status) override;
    int GetStatus(unsigned id, int* out) override;
    int GetStatusInfo(unsigned id, int status, StatusEntry* out) override;
    int GetLogonDate(unsigned id, CZELTime* out) override;
    int GetStatusMenu(unsigned id, int iconIndex, CPopupMenu* out) override;
    int GetSettingsPages(unsigned id, void* pages) override;

    // Runs on the queue "Protocols manager": start-up, the language change, the accounts'
    // notifications and the manager's own deferred messages.
    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override;

    // The plug-in side of creating an account: binds the plug-in of protocol into library (the
    // account's own) with this manager's bus and queue. The account's handle, 0 when protocol is not
    // in the table or the plug-in refuses.
    unsigned BindAccount(const ZEL_GUID& protocol, unsigned accountId, CZELDll& library);

    // The protocols of the stored accounts that are not accounts in this run (plug-in missing or
    // refusing, values unreadable), one per such account: what they own elsewhere waits for a later
    // run. False when that cannot be told (the stored accounts not read yet, or partly unreadable).
    bool GetAccountsNotCreated(std::vector<ZEL_GUID>& protocols);

    // The queue accounts post their notifications to.
    int GetQueueHandle() const { return queueHandle; }
    // The bus id of event PMEV_* code, 0 when it could not be registered.
    int GetEventId(int code) const { return code >= 1 && code <= PMEV_COUNT ? eventIds[code] : 0; }

    // The first account id handed out in a run; each successful creation takes the next.
    static const unsigned FirstAccountId = 0x10000001;

private:
    // Equal GUIDs are one key; the protocol order only decides between different ones.
    struct ProtocolKeyLess {
        bool operator()(const ZEL_GUID& a, const ZEL_GUID& b) const
        {
            return a != b && Protocols::CompareProtocolOrder(a, b);
        }
    };
    typedef std::map<ZEL_GUID, ProtocolRecord, ProtocolKeyLess> ProtocolTable;

    // A protocol the running scan added, with the icon to acquire for it once the lock is left.
    struct ProtocolIcon {
        ZEL_GUID guid;
        CZELString iconFile;
    };

    struct AccountRecord {
        unsigned id;
        ZEL_GUID protocol;
        unsigned handle;          // the account's own bus queue
        CZELDll library;          // the account's own load of its plug-in
        ValueRecordList* values;  // owned
        // The status of the account's last ACC_STATUS_CHANGED: what GetStatus answers, so that
        // nobody waits on an account's queue, which a peer can keep busy, to learn it.
        int status;
        // The name the account last gave for PM_GET_NAME: what GetAccountName answers, for the
        // same reason. Asked once the account is loaded, when it says its name changed, and after
        // its values change. nameAsked: an ask is due already (the one after loading, or one on
        // the manager's queue), so a write needs no other. Asks made on two threads may answer in
        // either order: nameAsks numbers them, and an answer older than the one kept is dropped.
        CZELString name = CZELString();
        bool nameAsked = true;
        unsigned nameAsks = 0;
        unsigned nameAnswered = 0;
    };
    typedef std::vector<AccountRecord> AccountTable;

    // Protocol table (ProtocolsManager.cpp).

    // Scans when no scan has run yet. The check and the scan are one step under the protocols lock,
    // so a second caller waits for the table instead of reading it half built.
    void ScanIfPending();
    // Asks the plug-in in protosDir + name for its protocols and adds the new ones to the table
    // (lock held), counting them in added. False when the plug-in failed while filling the array,
    // which ends the scan.
    bool ScanPlugin(const CZELString& protosDir, const CZELString& name, std::vector<ProtocolIcon>& icons, int& added);
    // A copy of protocol's record; false when it is not in the table.
    bool CopyProtocol(const ZEL_GUID& protocol, ProtocolRecord& out);

    // Accounts (ProtocolsManagerAccounts.cpp).

    // Takes ownership of values. The new id, or 0 (values released).
    unsigned CreateAccountWithValues(const ZEL_GUID& protocol, ValueRecordList* values);
    // Message 163.
    void RemoveAccountNow(unsigned id);
    // Runs on start-up: creates the stored accounts, keeps what it cannot use for the next save.
    void LoadAccounts();
    // Reads "Accounts data"; false when there is no settings store.
    bool ReadStoredAccounts(AccountsData::Parsed& stored);
    // Stores the accounts StopAccounts left and empties the table (the destructor).
    void StoreAccounts();
    void SaveAccounts(const std::vector<AccountsData::LiveAccount>& live);
    // The record of id, or null (accounts lock held).
    AccountRecord* FindAccount(unsigned id);
    // The value key of account id, or null (accounts lock held).
    ValueRecord* FindValue(unsigned id, const CZELString& key);
    // Replaces or appends the value key of account id; write fills the record (accounts lock
    // taken here). True when the stored bytes changed.
    template <typename Write> bool SetValue(unsigned id, const CZELString& key, Write write);
    // SetValue by one of the Set* operations: a changed value may change the account's name,
    // which is then asked again on the manager's queue.
    template <typename Write> void SetValueAndName(unsigned id, const CZELString& key, Write write);
    // Asks account id for its name and keeps it; waits for the account, so never on the window
    // thread. No lock held.
    void AskAccountName(unsigned id);
    // Whether a value of account id was written since its name was last asked.
    bool NameAskPending(unsigned id);

    // Commands (ProtocolsManagerCommands.cpp).

    // The queue of account id, 0 when unknown.
    unsigned AccountHandle(unsigned id);
    // Sends code to account id and waits: the handler's result; SM_NOT_FOUND for an unknown id.
    int SendToAccount(unsigned id, int code, CRefObject* p1, CRefObject* p2);
    // Posts code to account id: the bus's result; SM_NOT_FOUND for an unknown id.
    int PostToAccount(unsigned id, int code, CRefObject* p1, CRefObject* p2);
    // A page operation's result: the handler's, 0 for id 0, -2 unknown, -1 not delivered.
    int SendPageRequest(unsigned id, int code, CRefObject* p1, CRefObject* p2);
    // The statuses of every account in table order, as they last reported them.
    std::vector<int> AskAccountStatuses();
    static void GlobalStatusMenuCallback(intptr_t context, intptr_t argument);

    // Notifications and events (ProtocolsManagerEvents.cpp).

    void OnStartup();
    void OnLanguageChanged(CRefObject* language);
    void OnAccountNotification(const ZEL_GUID& protocol, int code, CRefObject* p1, CRefObject* p2);
    void OnSelfStatus(CRefObject* p1, CRefObject* p2);
    // The global status after an account's report of reported (the account's own status already
    // noted), announced when it changes. On the manager's queue thread.
    void RecomputeGlobalStatus(int reported);

    // Received files (ProtocolsManagerTransfers.cpp). Each handler is given the account that sent
    // the notification: transfer keys are the account's own numbers.
    void OnFileBegin(unsigned id, CRefObject* p2);
    void OnFileData(unsigned id, CRefObject* p2);
    void OnFileEnd(unsigned id, CRefObject* p2);
    // The transfer of key from account id; transfers.size() when none.
    size_t FindTransfer(unsigned id, int key) const;
    // Ends transfer i: a file not saved is deleted, the account is told to stop a transfer it still
    // runs (tellAccount), and the user hears how it ended.
    void EndTransfer(size_t i, int outcome, bool tellAccount);
    // Every transfer of account id ends with outcome; the account is not told (it is gone or
    // offline). A removed account's contacts are gone too: then nobody is told (quiet).
    void DropAccountTransfers(unsigned id, int outcome, bool quiet);
    void AnnounceFile(unsigned id, int contactId, const CZELString& name, const CZELString& path, int outcome);
    // Fires the fill event for a fresh status table; with wait, the table is current on return.
    void FillStatusTable(bool wait);
    // Fires PMEV_STATUS_CHANGED for the global status.
    void AnnounceGlobalStatus();
    // Fires event PMEV_* code; payloads the bus did not take are released.
    int Fire(int code, CRefObject* p1, CRefObject* p2, bool wait);

    Services::CServicesManager& bus;
    CSkinImages& skinImages;
    CZELString protosFolder;   // empty: the program's own
    CZELString historyFolder;  // empty: the program's own
    int serviceHandle;
    int queueHandle;
    int eventIds[PMEV_COUNT + 1];  // by PMEV code; [0] unused

    CZELCriticalSection protocolsLock;  // guards the protocol table and the scan state
    ProtocolTable protocols;
    unsigned tableGeneration;  // advances on every rebuild, so a scan never marks a newer table
    bool scanPending;

    CZELCriticalSection accountsLock;  // guards everything below up to the status
    AccountTable accounts;
    unsigned nextAccountId;
    bool accountsStopped;  // StopAccounts is past the queued work: no account is made any more
    // What "Accounts data" held that is not an account in this run, kept for the next save.
    bool storedRead;
    std::vector<AccountsData::CarriedRecord> carried;
    std::vector<unsigned char> carriedTail;

    std::atomic<int> globalStatus;
    GlobalStatus::CTableStore statusTables;

    // Used on the manager's queue thread only, and by StopAccounts once that thread has ended.
    // Received files being written, by account and the account's key: the account's entry, the
    // file made for it when it began, and the bytes written to it so far.
    struct Transfer {
        unsigned account;
        HistoryFileEntry entry;
        CZELString path;
        unsigned long long received;
    };
    std::vector<Transfer> transfers;
};
