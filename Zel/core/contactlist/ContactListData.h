// CContactListData: the contact lists of every account, a service on the bus under
// GUID_CONTACT_LIST_DATA with its own queue "CL". Plug-ins fill it (groups, contacts, typed
// properties, status, incoming messages) through IContactListData; the user interface reads it and
// learns of every change through the 13 events below. It keeps the lists across runs in the
// settings value "CL data" and questions senders who are not in the list (the anti-spam filter).
//
// A rename of an account (PMEV_ACCOUNT_RENAMED) takes away what its list held under the former name;
// what the account added since the protocols manager had the new name is the new name's, and stays.
//
// Item ids are handed out once per process and never stored: groups from 1 up, contacts (list and
// temporary alike) from 0x80000001 up, so the top bit tells a contact from a group. Temporary
// contacts are senders who are not in the list; they are never announced and never stored, and go
// with their account when it is removed (a rename keeps them).
//
// Batches: between BeginUpdate and EndUpdate (nested, from any thread) additions and changes of the
// batch's accounts are not announced: no CLE_GROUP_ADDED, CLE_GROUP_CHANGED, CLE_CONTACT_ADDED,
// CLE_CONTACT_STATUS or CLE_CONTACT_CHANGED fires for them. A batch is its thread's (a plug-in opens
// and closes one in a single step on its account's thread): every such call made on that thread
// while its batch is open is held back, and the accounts of the items it names become the batch's,
// so their items wait for the batch's end whichever thread names them. Other accounts' items are
// announced as ever, so a contact of another account who comes online meanwhile is heard at once.
// On CLE_UPDATE_END (the last open batch ends) whoever shows items reads again all it shows of
// them: the contact list the whole list, every account's, with GetAccountItems and the properties;
// the application its open chat tabs' pictures and names. Statuses are asked of the protocols
// manager (GetContactIcons) for every account, online or not: an offline one gives its offline
// pictures.
// Removals are still announced one by one, synchronously, while the item exists (a chat showing the
// contact must learn of it), and messages, acknowledgements and typing are relayed as ever. A
// stored list is loaded as one batch, so a large list costs two events, not one per item.
//
// Locks: one lock guards everything. Synchronous events (CLE_GROUP_REMOVED, CLE_CONTACT_REMOVED) are
// fired with it left, so subscribers may read the item while it still exists; no synchronous send
// to the protocols manager or an account is made while it is held.
#pragma once

#include "Zel/core/bus/Payloads.h"
#include "Zel/core/bus/RefObject.h"
#include "Zel/core/settings/ValueRecordList.h"
#include "ZELCommon/OpenHashTable.h"
#include "ZELCommon/ZELArray.h"
#include "ZELCommon/ZELCriticalSection.h"
#include "ZELCommon/ZELString.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Services {
class CServicesManager;
}
class CSettingsStore;
namespace ContactListFile {
struct RecordView;
struct RecordList;
struct StoredValue;
class NameCache;
}

// Events, class GUID_CONTACT_LIST_DATA. Ids and values travel as CRefValue.
enum ContactListEvent {
    CLE_ACCOUNTS_READY = 1,    // all saved accounts are created
    CLE_UPDATE_BEGIN = 2,      // a batch of changes starts: additions and changes go unannounced
    CLE_UPDATE_END = 3,        // and ends: read again all that is shown
    CLE_GROUP_ADDED = 4,       // p1 group id
    CLE_GROUP_REMOVED = 5,     // p1 group id; synchronous, the group still exists
    CLE_GROUP_CHANGED = 6,     // p1 group id
    CLE_CONTACT_ADDED = 7,     // p1 contact id, p2 CContactAddedPayload
    CLE_CONTACT_REMOVED = 8,   // p1 contact id, p2 its group id or none; synchronous
    CLE_CONTACT_STATUS = 9,    // p1 contact id, p2 CStatusInfoPayload
    CLE_CONTACT_CHANGED = 10,  // p1 contact id
    CLE_INCOMING_MESSAGE = 11, // p1 contact id, p2 CMessagePayload
    CLE_MESSAGE_ACK = 12,      // p1 contact id, p2 value
    CLE_TYPING = 13,           // p1 contact id, p2 flag: 0 typing, non-zero typing over
    CLE_EVENT_COUNT = 13
};

// Messages the service posts to its own queue, class GUID_CONTACT_LIST_DATA.
enum ContactListMessage {
    CLM_INCOMING_MESSAGE = 161,
    CLM_MESSAGE_ACK = 162,
    CLM_TYPING = 163,
    CLM_REMOVE_GROUP = 164,
    CLM_REMOVE_CONTACT = 165,
    CLM_MOVE_CONTACT = 166
};

const unsigned FirstGroupId = 1;
const unsigned FirstContactId = 0x80000001u;
// The most temporary contacts one account holds at once. Every sender who is not in the list gets
// one and keeps it until he joins the list, his account goes or the program ends, so a peer writing
// from ever new names would otherwise grow the list (and the filter's state and the plug-in's tables
// with it) without end. A search row that names someone not in the list gets one too, which goes
// with the row when nothing else took it up (DropUnusedTempContact).
const unsigned MaxTempContacts = 1000;
// The most contacts the anti-spam filter lets join one account's list: a sender let through stands
// at the list's top level, and while that holds this many contacts no more are let through, so a
// peer who knows the answer cannot fill the stored list from ever new names.
const unsigned MaxTopLevelContacts = 1000;

inline bool IsContactId(int id)
{
    return (unsigned(id) & 0x80000000u) != 0;
}

inline bool IsGroupId(int id)
{
    return id != 0 && !IsContactId(id);
}

// One line of GetAccountItems: a group (contact 0), a contact of a group, or a top-level contact
// (group 0).
struct ContactListItemPair {
    int groupId;
    int contactId;
};

// What GetAccountItemValues gives for each item: its string property (null when it has none; an
// empty one gives an empty text) and its byte property (null when it has none of one byte).
typedef void (*AccountItemValuesVisit)(void* context, const ContactListItemPair& item, const CZELString* text,
                                       const char* byte);

// The service's interface: plug-ins call these slots in this order, so nothing may be inserted
// before or between them. Accounts are the protocols manager's account ids; items are group or
// contact ids. Unknown ids make the getters return 0 or false and the notifiers do nothing.
class IContactListData {
public:
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // The new group's id, 0 when the account is not registered.
    virtual int AddGroup(unsigned account) = 0;
    virtual void NotifyGroupAdded(int groupId) = 0;
    // Removes the group and its contacts on the service's queue; true when that was queued.
    virtual bool RemoveGroup(int groupId) = 0;
    virtual void NotifyGroupChanged(int groupId) = 0;
    // The new contact's id; 0 when groupId (non-zero) names no group of the account.
    virtual int AddContact(unsigned account, int groupId) = 0;
    virtual void NotifyContactAdded(int contactId, const StatusInfo& info) = 0;
    // Removal and moves run on the service's queue; true when queued.
    virtual bool RemoveContact(int contactId) = 0;
    virtual bool MoveContact(int contactId, int groupId) = 0;
    // 0 at the top level or when unknown.
    virtual int GetContactGroup(int contactId) = 0;
    virtual void NotifyContactStatus(int contactId, const StatusInfo& info) = 0;
    virtual void NotifyContactChanged(int contactId) = 0;
    // The anti-spam filter: 1 deliver, 0 drop.
    virtual int FilterIncomingMessage(int contactId, const MessageRecord& message) = 0;
    // Relayed as events from the service's queue, for list contacts only; true when queued.
    virtual bool PostIncomingMessage(int contactId, const MessageRecord& message) = 0;
    virtual bool PostMessageAck(int contactId, int value) = 0;
    virtual bool PostTypingNotify(int contactId, int flag) = 0;
    // "{protocol GUID}account name|contact's Account name"; empty for an unknown contact.
    virtual CZELString GetContactKey(int contactId) = 0;
    // The list contact with that key, or 0.
    virtual int FindContactByKey(const CZELString& key) = 0;
    // A list or temporary contact of the account with that "Account name", else a new temporary
    // one; 0 when memory runs out, the account holds MaxTempContacts temporary contacts already or
    // the account has been removed.
    virtual int FindOrAddContact(unsigned account, const CZELString& accountName) = 0;
    // A temporary contact goes. When the account's list holds a contact of his "Account name" (the
    // user added him: a plug-in adds that contact first), what the anti-spam filter kept back of his
    // reaches the user on that contact now; else it goes with him.
    virtual void RemoveTempContact(int contactId) = 0;
    virtual void RemoveAccountTempContacts(unsigned account) = 0;
    virtual int IsTempContact(int contactId) = 0;
    // The item's account (list items, then temporary contacts), 0 when unknown.
    virtual unsigned GetItemAccount(int itemId) = 0;

    // Properties of groups, list contacts and temporary contacts; names ignore letter case and the
    // first record of a name counts. Typed getters accept only a stored length of exactly their size.
    // GetPropertyBlob copies only when *capacity is at least the stored length.
    virtual bool GetPropertyBlob(int itemId, const CZELString& name, void* buffer, const unsigned* capacity) = 0;
    // False also for an empty value.
    virtual bool GetPropertyString(int itemId, const CZELString& name, CZELString& out) = 0;
    virtual bool GetPropertyInt(int itemId, const CZELString& name, int* out) = 0;
    virtual bool GetPropertyShort(int itemId, const CZELString& name, short* out) = 0;
    virtual bool GetPropertyByte(int itemId, const CZELString& name, char* out) = 0;
    // Each replaces the first property of that name or appends one. False when nothing was stored:
    // an unknown item, a name too long to store, a missing value or a negative length, no memory.
    virtual bool SetPropertyBlob(int itemId, const CZELString& name, const void* bytes, const int* length) = 0;
    // UTF-8 without terminator.
    virtual bool SetPropertyString(int itemId, const CZELString& name, const CZELString& value) = 0;
    virtual bool SetPropertyInt(int itemId, const CZELString& name, const int* value) = 0;
    virtual bool SetPropertyShort(int itemId, const CZELString& name, const short* value) = 0;
    virtual bool SetPropertyByte(int itemId, const CZELString& name, const char* value) = 0;

    // Appends the account's whole list: each group, then its contacts, in ascending id order, then
    // the top-level contacts. False when the account is not registered.
    virtual bool GetAccountItems(unsigned account, CZELArray<ContactListItemPair>& out) = 0;
    // Appends the account's group ids in ascending order. False when the account is not registered.
    virtual bool GetAccountGroups(unsigned account, CZELArray<int>& out) = 0;
    // The setting "AntispamMsgsFromNIL": messages from senders not in the list are accepted.
    virtual bool GetAntispamMsgsFromNIL() = 0;
    // Visits each item GetAccountItems lists, in its order, with its string property textName and
    // its byte property byteName: for a merge of thousands, whose items a lookup each would reach
    // one after another; an empty name asks for none. visit runs under the list's lock and must not
    // call the list. False when the account is not registered.
    virtual bool GetAccountItemValues(unsigned account, const CZELString& textName, const CZELString& byteName,
                                      AccountItemValuesVisit visit, void* context) = 0;

protected:
    // Nobody deletes the service through the interface; keeping the destructor out of it keeps the
    // operations in the first slots.
    ~IContactListData() {}
};

// GetAccountItemValues with any callable visit(item, text, byte), captures and all.
template <typename Visit>
bool ForEachAccountItemValue(IContactListData& list, unsigned account, const CZELString& textName,
                             const CZELString& byteName, Visit visit)
{
    const AccountItemValuesVisit call = [](void* context, const ContactListItemPair& item, const CZELString* text,
                                           const char* byte) { (*static_cast<Visit*>(context))(item, text, byte); };
    return list.GetAccountItemValues(account, textName, byteName, call, &visit);
}

// What the contact list needs of the protocols manager. The service's own default is the manager
// found on the bus at each call (CProtocolsManagerAccounts); tests give their own.
class IContactListAccounts {
public:
    virtual ~IContactListAccounts() {}
    // False when there is no protocols manager.
    virtual bool IsAvailable() = 0;
    // The accounts in the manager's order.
    virtual int GetAccountCount() = 0;
    virtual unsigned GetAccountId(int index) = 0;
    // The account's name with its protocol GUID in front; empty for an unknown account. Asked also
    // on the account's own thread, at each group or contact it adds, so it must not wait for it.
    virtual CZELString GetAccountKey(unsigned account) = 0;
    // Asks the account for a contact's status; waits for the account.
    virtual bool GetContactIcons(unsigned account, int contactId, StatusInfo& out) = 0;
    virtual bool SendInstantMessage(unsigned account, const MessageRecord& message, bool silent) = 0;
    // The protocols of the stored accounts that are not accounts in this run (plug-in missing, for
    // instance), one per such account. False when that cannot be told: any protocol may be among them.
    virtual bool GetAccountsNotCreated(std::vector<ZEL_GUID>& protocols) = 0;
};

// The protocols manager on the bus, looked up at every call, so it does not matter which of the two
// services is created first or whether it is there at all.
class CProtocolsManagerAccounts : public IContactListAccounts {
public:
    explicit CProtocolsManagerAccounts(Services::CServicesManager& bus) : bus(bus) {}

    bool IsAvailable() override;
    int GetAccountCount() override;
    unsigned GetAccountId(int index) override;
    CZELString GetAccountKey(unsigned account) override;
    bool GetContactIcons(unsigned account, int contactId, StatusInfo& out) override;
    bool SendInstantMessage(unsigned account, const MessageRecord& message, bool silent) override;
    bool GetAccountsNotCreated(std::vector<ZEL_GUID>& protocols) override;

private:
    Services::CServicesManager& bus;
};

class CContactListData : public IContactListData, public QueueReceiver {
public:
    // Registers the service, creates the queue "CL", registers the 13 events and subscribes to the
    // bus's start-up event. accounts null: the protocols manager found on the bus.
    explicit CContactListData(Services::CServicesManager& bus, IContactListAccounts* accounts = nullptr);
    // Stores "CL data", then drops the queue (waiting for a handler that runs), every item and the
    // service.
    ~CContactListData() override;

    CContactListData(const CContactListData&) = delete;
    CContactListData& operator=(const CContactListData&) = delete;

    void BeginUpdate() override;
    void EndUpdate() override;
    int AddGroup(unsigned account) override;
    void NotifyGroupAdded(int groupId) override;
    bool RemoveGroup(int groupId) override;
    void NotifyGroupChanged(int groupId) override;
    int AddContact(unsigned account, int groupId) override;
    void NotifyContactAdded(int contactId, const StatusInfo& info) override;
    bool RemoveContact(int contactId) override;
    bool MoveContact(int contactId, int groupId) override;
    int GetContactGroup(int contactId) override;
    void NotifyContactStatus(int contactId, const StatusInfo& info) override;
    void NotifyContactChanged(int contactId) override;
    int FilterIncomingMessage(int contactId, const MessageRecord& message) override;
    bool PostIncomingMessage(int contactId, const MessageRecord& message) override;
    bool PostMessageAck(int contactId, int value) override;
    bool PostTypingNotify(int contactId, int flag) override;
    CZELString GetContactKey(int contactId) override;
    int FindContactByKey(const CZELString& key) override;
    int FindOrAddContact(unsigned account, const CZELString& accountName) override;
    void RemoveTempContact(int contactId) override;
    void RemoveAccountTempContacts(unsigned account) override;
    int IsTempContact(int contactId) override;
    unsigned GetItemAccount(int itemId) override;
    bool GetPropertyBlob(int itemId, const CZELString& name, void* buffer, const unsigned* capacity) override;
    bool GetPropertyString(int itemId, const CZELString& name, CZELString& out) override;
    bool GetPropertyInt(int itemId, const CZELString& name, int* out) override;
    bool GetPropertyShort(int itemId, const CZELString& name, short* out) override;
    bool GetPropertyByte(int itemId, const CZELString& name, char* out) override;
    bool SetPropertyBlob(int itemId, const CZELString& name, const void* bytes, const int* length) override;
    bool SetPropertyString(int itemId, const CZELString& name, const CZELString& value) override;
    bool SetPropertyInt(int itemId, const CZELString& name, const int* value) override;
    bool SetPropertyShort(int itemId, const CZELString& name, const short* value) override;
    bool SetPropertyByte(int itemId, const CZELString& name, const char* value) override;
    bool GetAccountItems(unsigned account, CZELArray<ContactListItemPair>& out) override;
    bool GetAccountGroups(unsigned account, CZELArray<int>& out) override;
    bool GetAntispamMsgsFromNIL() override;
    bool GetAccountItemValues(unsigned account, const CZELString& textName, const CZELString& byteName,
                              AccountItemValuesVisit visit, void* context) override;

    // A temporary contact made only to be shown (a search row's) goes when nothing has taken it up
    // since it was made: looked up by name again (a sender's message, another row) or passed to the
    // anti-spam filter. Whoever did keeps it in his own tables, and only he may remove it. True when
    // it went.
    bool DropUnusedTempContact(int contactId);
    // A search row that names someone an earlier row of the same search named was given that row's
    // temporary contact by a look-up of its own: that look-up took nothing up, and is forgotten.
    void ForgetSearchRowLookUp(int contactId);
    // Asked by a subscriber while CLE_CONTACT_REMOVED is told: true when the contact leaves the list
    // (his own removal, his group's or his account's), false when he only moves to another group.
    bool IsContactLeaving(int contactId);

    // Runs on the queue "CL": the start-up event, the protocols manager's account events and the
    // service's own messages.
    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override;

    // The anti-spam settings, read and written through the settings store at each call.
    void SetAntispamEnable(bool enable);
    bool GetAntispamEnable();
    void SetAntispamMsgsFromNIL(bool accept);
    void SetAntispamQuestion(const CZELString& text);
    CZELString GetAntispamQuestion();
    void SetAntispamAnswer(const CZELString& text);
    CZELString GetAntispamAnswer();
    void SetAntispamConfirm(const CZELString& text);
    CZELString GetAntispamConfirm();

    // Loads the account's part of "CL data" (the account must be registered). 1 when a record of
    // the account was found, also when it holds no items; 0 otherwise.
    int LoadAccountContactList(unsigned account);
    // Stores the list of every registered account whose stored list has finished loading in
    // "CL data". An account of the protocols manager whose list is not loaded (yet) keeps its stored
    // record as it was, so a save during a load never writes the half list. A stored record of
    // another name goes back as it was when it may belong to a stored account that is not created in
    // this run; the records of accounts that were removed or renamed in this run are dropped. Run by
    // the destructor.
    void SaveContactList();

    int GetQueueHandle() const { return queueHandle; }

private:
    struct CListItem {
        explicit CListItem(int id) : id(id) {}
        virtual ~CListItem() {}
        int id;
        ValueRecordList properties;
        // Its removal is asked and waits on the queue: from then on it is no longer the account's
        // to list, find by name or add to, though events may still read it.
        bool removalAsked = false;
    };
    struct CContactItem : CListItem {
        CContactItem(int id, int groupId) : CListItem(id), groupId(groupId), indexed(false) {}
        int groupId;
        // The group a move that waits on the queue takes it to, 0 when none: the account sees it
        // there already, as it would once the move is done.
        int movingTo = 0;
        // Set while his removal is told: what waits for him may go with him, unlike for a move.
        bool leaving = false;
        // The "Account name" this contact is indexed under, when it is in a name index.
        CZELString indexedName;
        bool indexed;
    };
    struct CGroupItem : CListItem {
        explicit CGroupItem(int id) : CListItem(id), removing(false) {}
        std::set<unsigned> contacts;
        // Set when its removal starts: it takes no contact any more, so none is left behind.
        bool removing;
        // The stored bytes after its last whole contact, written back after its contacts.
        std::vector<unsigned char> damagedTail;
    };
    struct ItemEntry {
        unsigned id = 0;
        unsigned account = 0;
        // A contact's group as GetContactGroup answers it (where a waiting move takes it, else where
        // it is), kept beside the id: a status change asks for it, and reading it here costs no trip
        // to an item that, in a long list, has left the processor's caches.
        int shownGroup = 0;
        std::unique_ptr<CListItem> item;
    };
    struct TempEntry {
        unsigned account;
        std::unique_ptr<CContactItem> item;
        // The look-ups by name since the one that made it, and the anti-spam filter's holds: each is
        // someone besides its maker who took it up (DropUnusedTempContact).
        unsigned uses = 0;
    };
    struct NameKeyLess {
        bool operator()(const std::pair<unsigned, CZELString>& a, const std::pair<unsigned, CZELString>& b) const
        {
            if (a.first != b.first) return a.first < b.first;
            return a.second.Compare(b.second) < 0;
        }
    };
    // (account, "Account name" ignoring case) -> contact ids, one entry per contact; "finding by
    // Account name" without walking the whole list.
    typedef std::multimap<std::pair<unsigned, CZELString>, unsigned, NameKeyLess> NameIndex;

    // The service lock for one scope, which may be left around a synchronous event.
    class CLock {
    public:
        explicit CLock(CZELCriticalSection& section) : section(section), held(true) { section.Enter(); }
        ~CLock()
        {
            if (held) section.Leave();
        }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;
        void Leave()
        {
            if (held) section.Leave();
            held = false;
        }
        void Enter()
        {
            if (!held) section.Enter();
            held = true;
        }

    private:
        CZELCriticalSection& section;
        bool held;
    };

    // Item access, lock held.
    ItemEntry* FindItemEntry(unsigned id)
    {
        return items.Find(MixHash(id), [id](const ItemEntry& entry) { return entry.id == id; });
    }
    void AddItem(unsigned id, unsigned account, std::unique_ptr<CListItem> item, int shownGroup = 0)
    {
        items.Add(MixHash(id), ItemEntry{id, account, shownGroup, std::move(item)});
    }
    // Called whenever a listed contact's group or waiting move changes.
    void UpdateShownGroup(const CContactItem& contact)
    {
        if (ItemEntry* entry = FindItemEntry(unsigned(contact.id)))
            entry->shownGroup = contact.movingTo ? contact.movingTo : contact.groupId;
    }
    void EraseItem(unsigned id)
    {
        items.Remove(MixHash(id), [id](const ItemEntry& entry) { return entry.id == id; });
    }
    CListItem* FindListItem(int id, unsigned* account = nullptr);
    CGroupItem* FindGroup(int id, unsigned* account = nullptr);
    CContactItem* FindListContact(int id, unsigned* account = nullptr);
    CListItem* FindAnyItem(int id);
    CContactItem* FindTempContact(int id, unsigned* account = nullptr);
    bool IsRegistered(unsigned account) const;
    // The "Account name" of a contact, empty when it has none.
    static CZELString AccountNameOf(const CListItem& item);
    void IndexContact(NameIndex& index, unsigned account, CContactItem& contact);
    void UnindexContact(NameIndex& index, unsigned account, CContactItem& contact);
    // After a property of a contact changed: keeps its name index up to date.
    void ReindexItem(int itemId, const CZELString& propertyName);
    // The last match of the walk order, or 0.
    int FindListContactByName(unsigned account, const CZELString& name);
    int FindTempContactByName(unsigned account, const CZELString& name);
    size_t CountTempContacts(unsigned account) const;
    // Lock held: someone besides its maker relies on the temporary contact (DropUnusedTempContact).
    void MarkTempContactUsed(int contactId);
    // Whether the account of a temporary contact holds MaxTopLevelContacts at its list's top level.
    bool TopLevelFullFor(int tempContactId);
    // Lock held; may throw std::bad_alloc. Keeps a request or notice the filter keeps back from a
    // temporary contact (a chat line is not kept), and hands what it kept for him to the post that
    // follows his getting through.
    void HoldForSender(int tempContactId, const MessageRecord& message);
    void ReleaseHeld(int tempContactId, bool inPlace);
    // Lock held. The filter forgets a temporary contact that goes. What it kept for him goes to the
    // account's list contact of his "Account name" (the user added him), into kept, and that
    // contact's id is returned; else it goes with him (0).
    int ForgetSender(int tempContactId, unsigned account, const CContactItem& sender, std::vector<MessageRecord>& kept);
    // Relays one incoming message from the service's queue.
    bool PostOneIncoming(int contactId, const MessageRecord& message);
    // Deletes a list contact (lock held): out of its set, the index and the item map.
    void EraseListContact(unsigned id);
    // Marks a list contact, or a group with its contacts, as asked to go (CListItem::removalAsked).
    void MarkRemovalAsked(int itemId);
    // step(id) for each contact of an account's top-level items (items), its groups' contacts too.
    template <typename Step> void ForEachContactOf(const std::set<unsigned>& items, Step step);

    template <typename Write> bool SetProperty(int itemId, const CZELString& name, Write write);
    template <typename Read> bool GetProperty(int itemId, const CZELString& name, Read read);
    // A new group or contact (lock held); 0 as AddGroup and AddContact. A contact's properties are
    // read from their byte form into it before it is indexed.
    int NewGroup(unsigned account);
    int NewContact(unsigned account, int groupId, const unsigned char* properties, unsigned length,
                   ContactListFile::NameCache* names);
    // Lock held: whether the announcement of an item of the account waits for a batch's end. It does
    // on a thread whose batch is open, which takes the account as its batch's, and elsewhere while an
    // open batch has taken the account.
    bool HeldBack(unsigned account);
    // BeginUpdate for a batch of the account's items, which is the batch's from its start.
    void BeginAccountUpdate(unsigned account);

    // "CL data" as read at the first load or save of the run.
    std::shared_ptr<const ContactListFile::StoredValue> Stored(CSettingsStore& store);
    // Creates and fills one stored contact.
    void LoadContact(unsigned account, int groupId, const ContactListFile::RecordView& record,
                     ContactListFile::NameCache& names);
    // Creates and fills a stored group from its records, when they hold its settings; false when
    // they do not (the item is a contact).
    bool LoadGroup(unsigned account, const ContactListFile::RecordList& children, ContactListFile::NameCache& names);
    // The loading itself, with the account marked as loading.
    int LoadStoredItems(unsigned account);
    // The stored record a removed account loaded goes with it (lock held): an account added later
    // under its key would otherwise load it, or keep it stored.
    void ForgetLoadedRecord(unsigned account);
    // The first stored record of the name that no other registered account has loaded and no
    // removed one had, or null.
    const ContactListFile::RecordView* ClaimStoredRecord(unsigned account, const CZELString& name,
                                                         const ContactListFile::RecordList& records);
    // Appends the account record of a registered account's list, its name to written (lock held).
    void AppendAccountRecord(std::vector<unsigned char>& out, unsigned account, const CZELString& name,
                             const std::set<unsigned>& top, std::vector<CZELString>& written);

    // Fires one of the 13 events; payloads go back when the event cannot be fired.
    void Fire(int code, CRefObject* p1, CRefObject* p2, bool wait);
    void FireId(int code, int id, bool wait);
    bool Post(int code, CRefObject* p1, CRefObject* p2);

    // The handlers of the own messages and the account events, on the queue's thread.
    int HandleQueueMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2);
    void RelayToSubscribers(int code, CRefObject* p1, CRefObject* p2);
    void DoRemoveContact(int contactId);
    void DoRemoveGroup(int groupId);
    void DoMoveContact(int contactId, int groupId);
    void MoveListContact(int contactId, int groupId);
    void OnAccountCreated(unsigned account);
    // Removes every item of the account between BeginUpdate and EndUpdate, and unregisters it; then
    // drops its temporary contacts and the filter's state for them too.
    void RemoveAccount(unsigned account);
    void ForgetAccountStrangers(unsigned account);
    // The key the protocols manager gives the account now (asked with the list's lock left), taken
    // as the name of the account's list: when it differs from the one the list was under, every
    // item the account holds from then on was added under a former name. Empty for an account the
    // manager does not know.
    CZELString NoteAccountKey(unsigned account);
    // Lock held: whether the item (a top-level one, or a contact of a group) was added to the
    // account under a name it no longer has.
    bool UnderFormerName(unsigned account, unsigned id) const;
    // The rename's event: the items added under former names go, those added since stay.
    void DropFormerNamesItems(unsigned account);
    void SubscribeToAccountEvents();

    CSettingsStore* Settings();
    bool GetSettingByte(const wchar_t* key, bool defaultValue);
    void SetSettingByte(const wchar_t* key, bool value);
    CZELString GetSettingString(const wchar_t* key);
    void SetSettingString(const wchar_t* key, const CZELString& text);

    Services::CServicesManager& bus;
    CProtocolsManagerAccounts managerAccounts;
    IContactListAccounts& accounts;  // managerAccounts unless the creator gave another
    int serviceHandle;
    int queueHandle;
    int eventIds[CLE_EVENT_COUNT];
    int startupSubscription;
    std::vector<int> accountSubscriptions;

    // Taken around reading an account's key and comparing it with its list's, lock not held: of two
    // readers, the one that read a name before a rename never compares after the other.
    CZELCriticalSection keyLock;
    CZELCriticalSection lock;  // guards everything below
    int updateNesting;  // of every open batch: CLE_UPDATE_BEGIN and CLE_UPDATE_END at 0
    // The open batches by the thread that opened each, with the accounts each has taken.
    struct OpenBatch {
        int nesting = 0;
        std::set<unsigned> accounts;
    };
    std::map<unsigned long, OpenBatch> openBatches;
    // Ids are handed out once in the service's life (one per process, outside tests) and never stored.
    unsigned nextGroupId;
    unsigned nextContactId;
    std::map<unsigned, std::set<unsigned>> accountItems;  // account -> its top-level item ids
    // The name each registered account's list is under, and the first ids handed out since the
    // account took it: ids are never handed out twice, so every item below them was added under a
    // former name. The manager has the new name before its rename event reaches this queue, and the
    // account may add items meanwhile: those are the new name's, and neither the event nor a save
    // may take them for the old one's.
    struct ListName {
        CZELString key;
        unsigned firstGroupId = FirstGroupId;
        unsigned firstContactId = FirstContactId;
    };
    std::map<unsigned, ListName> listKeys;
    // Every group and list contact, by id. Hashed, not sorted: nothing walks it in order, and each
    // status notice looks an item up a few times. An open table: a lookup reads the id in its slot,
    // where a tree or a node-based map of tens of thousands of items costs a cache miss a node.
    OpenHashTable<ItemEntry> items;
    std::map<unsigned, TempEntry> tempContacts;
    // The stored bytes after an account's last whole item, written back after its items.
    std::map<unsigned, std::vector<unsigned char>> damagedTails;
    // Registered accounts whose stored list is being loaded: what they hold is not their list yet.
    std::set<unsigned> loadingAccounts;
    // Set when the service goes: a load under way stops adding items; its stored record is kept.
    std::atomic<bool> closing;
    // Read once: every account's load finds its record in it, and the save the records it keeps.
    std::shared_ptr<const ContactListFile::StoredValue> storedValue;
    // The account keys lists were loaded under in this run: a stored record of such a key that no
    // account has at the save is a removed or renamed account's, and goes.
    std::vector<CZELString> loadedKeys;
    // The stored record each account loaded, by its place among the whole records (the cut one
    // last): accounts sharing a key take one each, in turn, as the save gives them back.
    std::map<unsigned, size_t> loadedRecords;
    // The stored records of accounts removed in this run, by the same places: their lists went with
    // them, so no account loads them again and the save drops them.
    std::set<size_t> removedRecords;
    // Accounts removed in this run. Their plug-ins may still hand over a sender while they unload:
    // no temporary contact is made for them again. Ids are never reused, so this stays small.
    std::set<unsigned> removedAccounts;
    NameIndex listNames;
    NameIndex tempNames;
    std::set<int> antispamAsked;
    std::set<int> antispamPassed;
    std::set<int> antispamFailed;
    // Requests and notices (a chat line is the sender's to repeat, a request is sent once) the filter
    // refused a temporary contact: the one that drew the question, and any that came while the
    // list's top level was full or after a wrong answer. One of each kind in the order they came,
    // until he gets through (a wrong answer keeps him out only while the question is asked) or the
    // user adds him to the list (ForgetSender).
    std::map<int, std::vector<MessageRecord>> antispamHeld;
    // Once he gets through, by (account, "Account name"): the plug-in turns the sender into a list
    // contact under a new id and posts the message let through; the held records reach the user
    // then, in place of a right answer, or else before the message.
    struct ReleasedRecords {
        std::vector<MessageRecord> records;
        bool inPlace = false;  // of the right answer, which is not shown
    };
    std::map<std::pair<unsigned, CZELString>, ReleasedRecords, NameKeyLess> antispamReleased;
};
