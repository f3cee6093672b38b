#include "Zel/core/contactlist/ContactListData.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/contactlist/ContactListFile.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "ZELCommon/ReplacementMarks.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace {

const wchar_t kQueueName[] = L"CL";
const wchar_t kAccountName[] = L"Account name";

const unsigned kLastGroupId = 0x7FFFFFFFu;
const unsigned kLastContactId = 0xFFFFFFFFu;

void Drop(CRefObject* payload)
{
    if (payload) payload->AddRef(0);
}

}  // namespace

CContactListData::CContactListData(Services::CServicesManager& bus, IContactListAccounts* accounts)
    : bus(bus),
      managerAccounts(bus),
      accounts(accounts ? *accounts : managerAccounts),
      serviceHandle(0),
      queueHandle(0),
      startupSubscription(0),
      updateNesting(0),
      nextGroupId(FirstGroupId),
      nextContactId(FirstContactId),
      closing(false)
{
    for (int i = 0; i < CLE_EVENT_COUNT; ++i) eventIds[i] = 0;
    serviceHandle = bus.RegisterService(GUID_CONTACT_LIST_DATA, static_cast<IContactListData*>(this));
    queueHandle = bus.CreateQueue(this, CZELString(kQueueName));
    for (int code = 1; code <= CLE_EVENT_COUNT; ++code)
        eventIds[code - 1] = bus.RegisterEvent(GUID_CONTACT_LIST_DATA, code);
    if (queueHandle) startupSubscription = bus.Subscribe(ZEL_GUID_NULL, Services::SMEV_STARTUP, queueHandle);
}

CContactListData::~CContactListData()
{
    closing = true;
    SaveContactList();
    // Dropping the queue also drops its subscriptions and waits for a handler that runs now.
    if (queueHandle) bus.DestroyQueue(queueHandle);
    {
        CLock hold(lock);
        listNames.clear();
        tempNames.clear();
        accountItems.clear();
        damagedTails.clear();
        items.Clear();
        tempContacts.clear();
    }
    // The events go too: a later instance on the same bus registers its own, and subscribers must
    // find those, not these.
    for (int i = 0; i < CLE_EVENT_COUNT; ++i)
        if (eventIds[i]) bus.UnregisterEvent(eventIds[i]);
    if (serviceHandle) bus.UnregisterService(serviceHandle);
}

// ---- Item access (lock held) ----

CContactListData::CListItem* CContactListData::FindListItem(int id, unsigned* account)
{
    ItemEntry* entry = FindItemEntry(unsigned(id));
    if (!entry) return nullptr;
    if (account) *account = entry->account;
    return entry->item.get();
}

CContactListData::CGroupItem* CContactListData::FindGroup(int id, unsigned* account)
{
    return IsGroupId(id) ? static_cast<CGroupItem*>(FindListItem(id, account)) : nullptr;
}

CContactListData::CContactItem* CContactListData::FindListContact(int id, unsigned* account)
{
    return IsContactId(id) ? static_cast<CContactItem*>(FindListItem(id, account)) : nullptr;
}

CContactListData::CContactItem* CContactListData::FindTempContact(int id, unsigned* account)
{
    std::map<unsigned, TempEntry>::iterator it = tempContacts.find(unsigned(id));
    if (it == tempContacts.end()) return nullptr;
    if (account) *account = it->second.account;
    return it->second.item.get();
}

CContactListData::CListItem* CContactListData::FindAnyItem(int id)
{
    if (CListItem* item = FindListItem(id)) return item;
    return FindTempContact(id);
}

bool CContactListData::IsRegistered(unsigned account) const
{
    return accountItems.find(account) != accountItems.end();
}

CZELString CContactListData::AccountNameOf(const CListItem& item)
{
    static const CZELString key(kAccountName);
    const ValueRecord* record = item.properties.Find(key);
    if (!record) return CZELString();
    // A name of a network is short: decoded on the stack, it costs one allocation, not two.
    unsigned length = record->GetLength();
    wchar_t units[64];
    if (length > 0 && length <= 64) {
        int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(record->GetData()), int(length),
                                        units, 64);
        if (count > 0) return CZELString(units, count);
    }
    return record->ReadString(false);
}

void CContactListData::IndexContact(NameIndex& index, unsigned account, CContactItem& contact)
{
    CZELString name = AccountNameOf(contact);
    index.emplace(std::make_pair(account, name), unsigned(contact.id));
    contact.indexedName = name;
    contact.indexed = true;
}

void CContactListData::UnindexContact(NameIndex& index, unsigned account, CContactItem& contact)
{
    if (!contact.indexed) return;
    contact.indexed = false;
    std::pair<NameIndex::iterator, NameIndex::iterator> range =
        index.equal_range(std::make_pair(account, contact.indexedName));
    for (NameIndex::iterator it = range.first; it != range.second; ++it) {
        if (it->second == unsigned(contact.id)) {
            index.erase(it);
            return;
        }
    }
}

void CContactListData::ReindexItem(int itemId, const CZELString& propertyName)
{
    if (!IsContactId(itemId) || propertyName != kAccountName) return;
    unsigned account = 0;
    if (CContactItem* contact = FindListContact(itemId, &account)) {
        if (!contact->indexed) return;  // not reachable from the account's list
        UnindexContact(listNames, account, *contact);
        IndexContact(listNames, account, *contact);
    } else if (CContactItem* temp = FindTempContact(itemId, &account)) {
        UnindexContact(tempNames, account, *temp);
        IndexContact(tempNames, account, *temp);
    }
}

int CContactListData::FindListContactByName(unsigned account, const CZELString& name)
{
    if (!IsRegistered(account)) return 0;
    std::pair<NameIndex::const_iterator, NameIndex::const_iterator> range =
        listNames.equal_range(std::make_pair(account, name));
    // The account's list is walked group by group in ascending id order, each group's contacts in
    // ascending order, the top-level contacts last; the last match of that walk wins. A top-level
    // contact sorts by its own id, which is above every group id.
    unsigned best = 0;
    unsigned long long bestOrder = 0;
    for (NameIndex::const_iterator it = range.first; it != range.second; ++it) {
        unsigned id = it->second;
        CContactItem* contact = FindListContact(int(id));
        if (!contact) continue;
        unsigned first = contact->groupId ? unsigned(contact->groupId) : id;
        unsigned long long order = (unsigned long long)first << 32 | id;
        if (!best || order > bestOrder) {
            best = id;
            bestOrder = order;
        }
    }
    return int(best);
}

int CContactListData::FindTempContactByName(unsigned account, const CZELString& name)
{
    std::pair<NameIndex::const_iterator, NameIndex::const_iterator> range =
        tempNames.equal_range(std::make_pair(account, name));
    unsigned newest = 0;
    for (NameIndex::const_iterator it = range.first; it != range.second; ++it)
        if (it->second > newest) newest = it->second;
    return int(newest);
}

size_t CContactListData::CountTempContacts(unsigned account) const
{
    size_t count = 0;
    for (const auto& entry : tempContacts)
        if (entry.second.account == account) ++count;
    return count;
}

bool CContactListData::TopLevelFullFor(int tempContactId)
{
    unsigned account = 0;
    if (!FindTempContact(tempContactId, &account)) return false;
    std::map<unsigned, std::set<unsigned>>::const_iterator top = accountItems.find(account);
    if (top == accountItems.end()) return false;
    const size_t contacts =
        size_t(std::count_if(top->second.begin(), top->second.end(), [](unsigned id) { return IsContactId(int(id)); }));
    return contacts >= MaxTopLevelContacts;
}

void CContactListData::EraseListContact(unsigned id)
{
    ItemEntry* entry = FindItemEntry(id);
    if (!entry || !IsContactId(int(id))) return;
    unsigned account = entry->account;
    CContactItem* contact = static_cast<CContactItem*>(entry->item.get());
    if (contact->groupId) {
        if (CGroupItem* group = FindGroup(contact->groupId)) group->contacts.erase(id);
    } else {
        std::map<unsigned, std::set<unsigned>>::iterator top = accountItems.find(account);
        if (top != accountItems.end()) top->second.erase(id);
    }
    UnindexContact(listNames, account, *contact);
    EraseItem(id);
}

// ---- Events and own messages ----

void CContactListData::Fire(int code, CRefObject* p1, CRefObject* p2, bool wait)
{
    int id = code >= 1 && code <= CLE_EVENT_COUNT ? eventIds[code - 1] : 0;
    // The bus leaves the payloads alone only for an event it does not know.
    if (bus.FireEvent(id, p1, p2, wait) == Services::SM_NOT_FOUND) {
        Drop(p1);
        Drop(p2);
    }
}

void CContactListData::FireId(int code, int id, bool wait)
{
    Fire(code, NewValue(id), nullptr, wait);
}

bool CContactListData::Post(int code, CRefObject* p1, CRefObject* p2)
{
    if (!p1) {
        Drop(p2);
        return false;
    }
    return bus.SendMessage(queueHandle, GUID_CONTACT_LIST_DATA, code, p1, p2, false) == 1;
}

// ---- The interface ----

void CContactListData::BeginUpdate()
{
    CLock hold(lock);
    try {
        ++openBatches[GetCurrentThreadId()].nesting;
    } catch (...) {
        // Out of memory: the batch holds nothing back, and the list is still read at its end.
    }
    if (++updateNesting == 1) Fire(CLE_UPDATE_BEGIN, nullptr, nullptr, false);
}

void CContactListData::BeginAccountUpdate(unsigned account)
{
    BeginUpdate();
    CLock hold(lock);
    HeldBack(account);
}

void CContactListData::EndUpdate()
{
    CLock hold(lock);
    // An unmatched EndUpdate leaves the counter at 0, so the next BeginUpdate still announces.
    if (updateNesting <= 0) return;
    std::map<unsigned long, OpenBatch>::iterator batch = openBatches.find(GetCurrentThreadId());
    // Ended on another thread than it began on: one of the open batches is closed in its place.
    if (batch == openBatches.end()) batch = openBatches.begin();
    if (batch != openBatches.end() && --batch->second.nesting <= 0) openBatches.erase(batch);
    if (--updateNesting == 0) {
        openBatches.clear();
        Fire(CLE_UPDATE_END, nullptr, nullptr, false);
    }
}

bool CContactListData::HeldBack(unsigned account)
{
    if (openBatches.empty()) return false;
    std::map<unsigned long, OpenBatch>::iterator own = openBatches.find(GetCurrentThreadId());
    if (own != openBatches.end()) {
        try {
            own->second.accounts.insert(account);
        } catch (...) {
            // Only the account's news from other threads could then come before the batch's end.
        }
        return true;
    }
    for (const auto& batch : openBatches)
        if (batch.second.accounts.count(account)) return true;
    return false;
}

int CContactListData::AddGroup(unsigned account)
{
    NoteAccountKey(account);
    CLock hold(lock);
    return NewGroup(account);
}

int CContactListData::NewGroup(unsigned account)
{
    std::map<unsigned, std::set<unsigned>>::iterator top = accountItems.find(account);
    if (top == accountItems.end() || nextGroupId > kLastGroupId) return 0;
    unsigned id = nextGroupId;
    try {
        AddItem(id, account, std::unique_ptr<CListItem>(new CGroupItem(int(id))));
        try {
            top->second.insert(id);
        } catch (...) {
            EraseItem(id);
            throw;
        }
    } catch (...) {
        return 0;
    }
    ++nextGroupId;
    return int(id);
}

void CContactListData::NotifyGroupAdded(int groupId)
{
    CLock hold(lock);
    unsigned account = 0;
    if (FindGroup(groupId, &account) && !HeldBack(account)) FireId(CLE_GROUP_ADDED, groupId, false);
}

bool CContactListData::RemoveGroup(int groupId)
{
    if (!Post(CLM_REMOVE_GROUP, NewValue(groupId), nullptr)) return false;
    MarkRemovalAsked(groupId);
    return true;
}

void CContactListData::NotifyGroupChanged(int groupId)
{
    CLock hold(lock);
    unsigned account = 0;
    if (FindGroup(groupId, &account) && !HeldBack(account)) FireId(CLE_GROUP_CHANGED, groupId, false);
}

int CContactListData::AddContact(unsigned account, int groupId)
{
    NoteAccountKey(account);
    CLock hold(lock);
    return NewContact(account, groupId, nullptr, 0, nullptr);
}

int CContactListData::NewContact(unsigned account, int groupId, const unsigned char* properties, unsigned length,
                                 ContactListFile::NameCache* names)
{
    CGroupItem* group = nullptr;
    if (groupId) {
        unsigned groupAccount = 0;
        group = FindGroup(groupId, &groupAccount);
        // A group of another account would tie the contact to a list it does not belong to.
        if (!group || groupAccount != account || group->removing || group->removalAsked) return 0;
    }
    if (nextContactId == 0 || nextContactId > kLastContactId) return 0;
    unsigned id = nextContactId;
    try {
        CContactItem* contact = new CContactItem(int(id), groupId);
        AddItem(id, account, std::unique_ptr<CListItem>(contact), groupId);
        try {
            // Read in place, before the contact is indexed under its "Account name".
            ContactListFile::ReadProperties(properties, length, contact->properties, names);
            // A top-level contact of an account that is not registered lives in the item map only.
            std::set<unsigned>* set = nullptr;
            if (group) {
                set = &group->contacts;
            } else {
                std::map<unsigned, std::set<unsigned>>::iterator top = accountItems.find(account);
                if (top != accountItems.end()) set = &top->second;
            }
            if (set) {
                set->insert(id);
                try {
                    IndexContact(listNames, account, *contact);
                } catch (...) {
                    set->erase(id);
                    throw;
                }
            }
        } catch (...) {
            EraseItem(id);
            throw;
        }
    } catch (...) {
        return 0;
    }
    ++nextContactId;
    return int(id);
}

void CContactListData::NotifyContactAdded(int contactId, const StatusInfo& info)
{
    CLock hold(lock);
    unsigned account = 0;
    CContactItem* contact = FindListContact(contactId, &account);
    if (!contact || HeldBack(account)) return;
    Fire(CLE_CONTACT_ADDED, NewValue(contactId), CContactAddedPayload::Create(contact->groupId, info), false);
}

bool CContactListData::RemoveContact(int contactId)
{
    if (!Post(CLM_REMOVE_CONTACT, NewValue(contactId), nullptr)) return false;
    MarkRemovalAsked(contactId);
    return true;
}

template <typename Step> void CContactListData::ForEachContactOf(const std::set<unsigned>& items, Step step)
{
    for (unsigned id : items) {
        if (IsContactId(int(id))) {
            step(id);
        } else if (CGroupItem* group = FindGroup(int(id))) {
            for (unsigned contact : group->contacts) step(contact);
        }
    }
}

void CContactListData::MarkRemovalAsked(int itemId)
{
    // A plug-in that merges a list of its server right after asking would otherwise take up again
    // what the queue is about to remove, and lose the contact it stands for.
    CLock hold(lock);
    unsigned account = 0;
    const auto mark = [&](CContactItem& contact) {
        contact.removalAsked = true;
        UnindexContact(listNames, account, contact);
    };
    if (CContactItem* contact = FindListContact(itemId, &account)) {
        mark(*contact);
        return;
    }
    CGroupItem* group = FindGroup(itemId, &account);
    // The queue removes no group of an account that is not registered: it stays whole.
    if (!group || !IsRegistered(account)) return;
    group->removalAsked = true;
    // The queue takes its asks in turn: a member asked to move elsewhere leaves before the group
    // goes, and one asked to move into it goes with it.
    for (unsigned id : group->contacts) {
        CContactItem* member = FindListContact(int(id));
        if (member && (!member->movingTo || member->movingTo == itemId)) mark(*member);
    }
    std::map<unsigned, std::set<unsigned>>::const_iterator top = accountItems.find(account);
    if (top == accountItems.end()) return;
    ForEachContactOf(top->second, [&](unsigned id) {
        CContactItem* contact = FindListContact(int(id));
        if (contact && contact->movingTo == itemId && contact->groupId != itemId) mark(*contact);
    });
}

bool CContactListData::MoveContact(int contactId, int groupId)
{
    {
        // Asked in a batch, the move is the batch's: it runs on the queue, maybe before the end.
        CLock hold(lock);
        unsigned account = 0;
        if (!openBatches.empty() && FindListContact(contactId, &account)) HeldBack(account);
    }
    CRefValue* group = NewValue(groupId);
    if (!group || !Post(CLM_MOVE_CONTACT, NewValue(contactId), group)) return false;
    CLock hold(lock);
    unsigned account = 0, groupAccount = 0;
    CContactItem* contact = FindListContact(contactId, &account);
    CGroupItem* target = FindGroup(groupId, &groupAccount);
    if (contact && !contact->removalAsked && target && groupAccount == account && !target->removalAsked) {
        contact->movingTo = groupId;
        UpdateShownGroup(*contact);
    }
    return true;
}

int CContactListData::GetContactGroup(int contactId)
{
    CLock hold(lock);
    const ItemEntry* entry = IsContactId(contactId) ? FindItemEntry(unsigned(contactId)) : nullptr;
    return entry ? entry->shownGroup : 0;
}

void CContactListData::NotifyContactStatus(int contactId, const StatusInfo& info)
{
    CLock hold(lock);
    unsigned account = 0;
    if (FindListContact(contactId, &account) && !HeldBack(account))
        Fire(CLE_CONTACT_STATUS, NewValue(contactId), CStatusInfoPayload::Create(info), false);
}

void CContactListData::NotifyContactChanged(int contactId)
{
    CLock hold(lock);
    unsigned account = 0;
    if (FindListContact(contactId, &account) && !HeldBack(account)) FireId(CLE_CONTACT_CHANGED, contactId, false);
}

bool CContactListData::PostIncomingMessage(int contactId, const MessageRecord& message)
{
    ReleasedRecords released;
    unsigned releasedTo = 0;
    {
        CLock hold(lock);
        unsigned account = 0;
        CContactItem* contact = antispamReleased.empty() ? nullptr : FindListContact(contactId, &account);
        if (contact) {
            auto found = antispamReleased.find(std::make_pair(account, AccountNameOf(*contact)));
            if (found != antispamReleased.end()) {
                released.records.swap(found->second.records);
                released.inPlace = found->second.inPlace;
                antispamReleased.erase(found);
                releasedTo = account;
            }
        }
    }
    if (releasedTo && released.inPlace) {
        // The thanks for the right answer, silently, as the filter sends its texts.
        MessageRecord thanks;
        thanks.contactId = contactId;
        thanks.text = GetAntispamConfirm();
        accounts.SendInstantMessage(releasedTo, thanks, true);
    }
    // What the filter held for the sender comes first; a right answer is not shown itself.
    bool posted = true;
    for (const MessageRecord& record : released.records) posted = PostOneIncoming(contactId, record) && posted;
    if (released.inPlace && !released.records.empty()) return posted;
    return PostOneIncoming(contactId, message) && posted;
}

bool CContactListData::PostOneIncoming(int contactId, const MessageRecord& message)
{
    CMessagePayload* payload = CMessagePayload::Create(message);
    if (!payload) return false;
    // The plug-ins name the contact once, here; the record everyone reads carries it from now on.
    payload->message.contactId = contactId;
    // What the history and the bubble keep of a peer's text is what the chat shows.
    MarkUnkeptUnits(payload->message.text);
    MarkUnkeptUnits(payload->message.secondText);
    return Post(CLM_INCOMING_MESSAGE, NewValue(contactId), payload);
}

bool CContactListData::PostMessageAck(int contactId, int value)
{
    CRefValue* p2 = NewValue(value);
    if (!p2) return false;
    return Post(CLM_MESSAGE_ACK, NewValue(contactId), p2);
}

bool CContactListData::PostTypingNotify(int contactId, int flag)
{
    CRefValue* p2 = NewValue(flag);
    if (!p2) return false;
    return Post(CLM_TYPING, NewValue(contactId), p2);
}

CZELString CContactListData::GetContactKey(int contactId)
{
    unsigned account = 0;
    CZELString name;
    {
        CLock hold(lock);
        CContactItem* contact = FindListContact(contactId, &account);
        if (!contact) contact = FindTempContact(contactId, &account);
        if (!contact) return CZELString();
        name = AccountNameOf(*contact);
    }
    // The account's name comes from the account itself: asked with the lock left.
    return accounts.GetAccountKey(account) + L"|" + name;
}

int CContactListData::FindContactByKey(const CZELString& key)
{
    if (key.Find(0, CZELString(L"|")) < 1) return 0;
    // An account's own name may hold a bar too (an XMPP user name may), so the key is not cut at its
    // first bar: each account, in the manager's order, whose key and a bar begin it is asked for the
    // rest, and the first that has such a contact answers.
    const wchar_t* text = key.GetBuffer();
    int count = accounts.GetAccountCount();
    for (int i = 0; i < count; ++i) {
        unsigned id = accounts.GetAccountId(i);
        if (!id) continue;
        CZELString accountKey = accounts.GetAccountKey(id);
        const int length = accountKey.GetLength();
        if (length < 1 || length >= key.GetLength() || text[length] != L'|' ||
            CZELString::CompareIgnoringCase(text, length, accountKey.GetBuffer(), length) != 0)
            continue;
        CZELString name = key.Substring(length + 1, key.GetLength() - length - 1);
        CLock hold(lock);
        if (int found = FindListContactByName(id, name)) return found;
    }
    return 0;
}

int CContactListData::FindOrAddContact(unsigned account, const CZELString& accountName)
{
    CLock hold(lock);
    if (removedAccounts.count(account)) return 0;
    if (int found = FindListContactByName(account, accountName)) return found;
    if (int found = FindTempContactByName(account, accountName)) {
        MarkTempContactUsed(found);
        return found;
    }
    if (nextContactId == 0 || nextContactId > kLastContactId) return 0;
    if (CountTempContacts(account) >= MaxTempContacts) return 0;
    unsigned id = nextContactId;
    try {
        CContactItem* contact = new CContactItem(int(id), 0);
        tempContacts.emplace(id, TempEntry{account, std::unique_ptr<CContactItem>(contact)});
        ValueRecord name{CZELString(kAccountName)};
        if (!name.WriteString(accountName, false) || contact->properties.Add(name) < 0) {
            tempContacts.erase(id);
            return 0;
        }
        try {
            IndexContact(tempNames, account, *contact);
        } catch (...) {
            tempContacts.erase(id);
            throw;
        }
    } catch (...) {
        return 0;
    }
    ++nextContactId;
    return int(id);
}

void CContactListData::RemoveTempContact(int contactId)
{
    std::vector<MessageRecord> kept;
    int listed = 0;
    {
        CLock hold(lock);
        std::map<unsigned, TempEntry>::iterator it = tempContacts.find(unsigned(contactId));
        if (it == tempContacts.end()) return;
        listed = ForgetSender(contactId, it->second.account, *it->second.item, kept);
        UnindexContact(tempNames, it->second.account, *it->second.item);
        tempContacts.erase(it);
    }
    for (const MessageRecord& record : kept) PostOneIncoming(listed, record);
}

void CContactListData::RemoveAccountTempContacts(unsigned account)
{
    std::vector<std::pair<int, std::vector<MessageRecord>>> handed;
    {
        CLock hold(lock);
        for (std::map<unsigned, TempEntry>::iterator it = tempContacts.begin(); it != tempContacts.end();) {
            if (it->second.account == account) {
                std::vector<MessageRecord> kept;
                if (int listed = ForgetSender(int(it->first), account, *it->second.item, kept)) {
                    try {
                        handed.emplace_back(listed, std::move(kept));
                    } catch (...) {
                        // No memory to hand them over: they go with him.
                    }
                }
                UnindexContact(tempNames, account, *it->second.item);
                it = tempContacts.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& entry : handed)
        for (const MessageRecord& record : entry.second) PostOneIncoming(entry.first, record);
}

bool CContactListData::DropUnusedTempContact(int contactId)
{
    CLock hold(lock);
    std::map<unsigned, TempEntry>::iterator it = tempContacts.find(unsigned(contactId));
    if (it == tempContacts.end() || it->second.uses) return false;
    UnindexContact(tempNames, it->second.account, *it->second.item);
    tempContacts.erase(it);
    return true;
}

bool CContactListData::IsContactLeaving(int contactId)
{
    CLock hold(lock);
    CContactItem* contact = FindListContact(contactId);
    return contact && contact->leaving;
}

int CContactListData::IsTempContact(int contactId)
{
    CLock hold(lock);
    return tempContacts.find(unsigned(contactId)) != tempContacts.end() ? 1 : 0;
}

void CContactListData::MarkTempContactUsed(int contactId)
{
    std::map<unsigned, TempEntry>::iterator it = tempContacts.find(unsigned(contactId));
    if (it != tempContacts.end() && it->second.uses < UINT_MAX) ++it->second.uses;
}

void CContactListData::ForgetSearchRowLookUp(int contactId)
{
    CLock hold(lock);
    std::map<unsigned, TempEntry>::iterator it = tempContacts.find(unsigned(contactId));
    if (it != tempContacts.end() && it->second.uses) --it->second.uses;
}

unsigned CContactListData::GetItemAccount(int itemId)
{
    CLock hold(lock);
    unsigned account = 0;
    if (FindListItem(itemId, &account) || FindTempContact(itemId, &account)) return account;
    return 0;
}

// ---- Properties ----

template <typename Read> bool CContactListData::GetProperty(int itemId, const CZELString& name, Read read)
{
    CLock hold(lock);
    CListItem* item = FindAnyItem(itemId);
    if (!item) return false;
    const ValueRecord* record = item->properties.Find(name);
    return record && read(*record);
}

template <typename Write> bool CContactListData::SetProperty(int itemId, const CZELString& name, Write write)
{
    CLock hold(lock);
    CListItem* item = FindAnyItem(itemId);
    if (!item) return false;
    try {
        if (ValueRecord* existing = item->properties.Find(name)) {
            if (!write(*existing)) return false;
        } else {
            ValueRecord record(name);
            if (!record.HasValidName() || !write(record) || item->properties.Add(record) < 0) return false;
        }
        ReindexItem(itemId, name);
    } catch (...) {
        return false;
    }
    return true;
}

bool CContactListData::GetPropertyBlob(int itemId, const CZELString& name, void* buffer, const unsigned* capacity)
{
    if (!capacity) return false;
    return GetProperty(itemId, name, [&](const ValueRecord& record) {
        unsigned length = record.GetLength();
        if (*capacity < length || (length && !buffer)) return false;
        if (length) std::memcpy(buffer, record.GetData(), length);
        return true;
    });
}

bool CContactListData::GetPropertyString(int itemId, const CZELString& name, CZELString& out)
{
    return GetProperty(itemId, name, [&](const ValueRecord& record) {
        if (record.GetLength() == 0) return false;
        out = record.ReadString(false);
        return true;
    });
}

bool CContactListData::GetPropertyInt(int itemId, const CZELString& name, int* out)
{
    return out && GetProperty(itemId, name, [&](const ValueRecord& record) {
        if (record.GetLength() != 4) return false;
        *out = record.ReadInt();
        return true;
    });
}

bool CContactListData::GetPropertyShort(int itemId, const CZELString& name, short* out)
{
    return out && GetProperty(itemId, name, [&](const ValueRecord& record) {
        if (record.GetLength() != 2) return false;
        *out = record.ReadShort();
        return true;
    });
}

bool CContactListData::GetPropertyByte(int itemId, const CZELString& name, char* out)
{
    return out && GetProperty(itemId, name, [&](const ValueRecord& record) {
        if (record.GetLength() != 1) return false;
        *out = char(record.ReadByte());
        return true;
    });
}

bool CContactListData::SetPropertyBlob(int itemId, const CZELString& name, const void* bytes, const int* length)
{
    if (!length || *length < 0 || (*length > 0 && !bytes)) return false;
    unsigned count = unsigned(*length);
    return SetProperty(itemId, name, [&](ValueRecord& record) { return record.WriteBlob(bytes, count); });
}

bool CContactListData::SetPropertyString(int itemId, const CZELString& name, const CZELString& value)
{
    return SetProperty(itemId, name, [&](ValueRecord& record) { return record.WriteString(value, false); });
}

bool CContactListData::SetPropertyInt(int itemId, const CZELString& name, const int* value)
{
    return value && SetProperty(itemId, name, [&](ValueRecord& record) { return record.WriteInt(*value); });
}

bool CContactListData::SetPropertyShort(int itemId, const CZELString& name, const short* value)
{
    return value && SetProperty(itemId, name, [&](ValueRecord& record) { return record.WriteShort(*value); });
}

bool CContactListData::SetPropertyByte(int itemId, const CZELString& name, const char* value)
{
    return value &&
           SetProperty(itemId, name, [&](ValueRecord& record) { return record.WriteByte((unsigned char)*value); });
}

bool CContactListData::GetAccountItems(unsigned account, CZELArray<ContactListItemPair>& out)
{
    CLock hold(lock);
    std::map<unsigned, std::set<unsigned>>::const_iterator top = accountItems.find(account);
    if (top == accountItems.end()) return false;
    // A contact whose move waits on the queue is listed where it goes, as GetContactGroup tells. Each
    // contact is looked up once: the first walk keeps, in the order the second meets them, where
    // each is listed (in a long list each look-up is a trip to memory): the group its waiting move
    // takes it to, 0 where it is, -1 nowhere (group ids are positive).
    std::vector<int> goesTo;
    std::map<int, std::vector<int>> arriving;
    ForEachContactOf(top->second, [&](unsigned id) {
        CContactItem* contact = FindListContact(int(id));
        goesTo.push_back(!contact || contact->removalAsked ? -1 : contact->movingTo);
        if (goesTo.back() > 0 && contact->movingTo != contact->groupId) arriving[contact->movingTo].push_back(int(id));
    });
    size_t next = 0;
    const auto listedAt = [&](int place) {
        const int goes = goesTo[next++];
        return goes == 0 || goes == place;
    };
    for (unsigned id : top->second) {
        if (IsContactId(int(id))) {
            if (listedAt(0)) out.Add(ContactListItemPair{0, int(id)});
            continue;
        }
        CGroupItem* group = FindGroup(int(id));
        if (!group) continue;
        if (group->removalAsked) {
            next += group->contacts.size();
            continue;
        }
        out.Add(ContactListItemPair{int(id), 0});
        for (unsigned contact : group->contacts)
            if (listedAt(int(id))) out.Add(ContactListItemPair{int(id), int(contact)});
        std::map<int, std::vector<int>>::const_iterator in = arriving.find(int(id));
        if (in != arriving.end())
            for (int contact : in->second) out.Add(ContactListItemPair{int(id), contact});
    }
    return true;
}

bool CContactListData::GetAccountItemValues(unsigned account, const CZELString& textName, const CZELString& byteName,
                                            AccountItemValuesVisit visit, void* context)
{
    CLock hold(lock);
    CZELArray<ContactListItemPair> pairs;
    if (!visit || !GetAccountItems(account, pairs)) return false;
    // In a long list an item's slot, the item, its records and their data are each a read from
    // memory that waits for the one before. Asked for a few items ahead, a step at a time, the reads
    // of several items overlap: the first walk finds the items, the second reads them.
    const int count = pairs.GetCount();
    const int Ahead = 8;
    const auto idAt = [&pairs](int at) {
        return unsigned(pairs[at].contactId ? pairs[at].contactId : pairs[at].groupId);
    };
    std::vector<const CListItem*> found(size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        if (i + Ahead < count) items.Prefetch(MixHash(idAt(i + Ahead)));
        found[i] = FindListItem(int(idAt(i)));
    }
    for (int i = 0; i < count; ++i) {
        if (i + Ahead < count && found[i + Ahead]) __builtin_prefetch(found[i + Ahead]);
        if (i + Ahead / 2 < count && found[i + Ahead / 2]) found[i + Ahead / 2]->properties.PrefetchRecords();
        if (i + Ahead / 4 < count && found[i + Ahead / 4]) found[i + Ahead / 4]->properties.PrefetchData();
        const ValueRecord* text = found[i] && !textName.IsEmpty() ? found[i]->properties.Find(textName) : nullptr;
        const ValueRecord* byte = found[i] && !byteName.IsEmpty() ? found[i]->properties.Find(byteName) : nullptr;
        const CZELString textValue = text ? text->ReadString(false) : CZELString();
        const bool hasByte = byte && byte->GetLength() == 1;
        const char byteValue = hasByte ? char(byte->ReadByte()) : 0;
        visit(context, pairs[i], text ? &textValue : nullptr, hasByte ? &byteValue : nullptr);
    }
    return true;
}

bool CContactListData::GetAccountGroups(unsigned account, CZELArray<int>& out)
{
    CLock hold(lock);
    std::map<unsigned, std::set<unsigned>>::const_iterator top = accountItems.find(account);
    if (top == accountItems.end()) return false;
    for (unsigned id : top->second) {
        CGroupItem* group = FindGroup(int(id));
        if (group && !group->removalAsked) out.Add(int(id));
    }
    return true;
}

// ---- The queue ----

int CContactListData::HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    // Nothing may leave the handler towards the queue's thread; the standard containers throw
    // only when memory runs out, and then the message is dropped.
    try {
        return HandleQueueMessage(msgClass, code, p1, p2);
    } catch (...) {
        return 0;
    }
}

int CContactListData::HandleQueueMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    if (msgClass == ZEL_GUID_NULL) {
        if (code == Services::SMEV_STARTUP) SubscribeToAccountEvents();
        return 0;
    }
    if (msgClass == GUID_PROTOCOLS_MANAGER) {
        unsigned account = unsigned(ValueOf(p1));
        switch (code) {
        case PMEV_ACCOUNTS_LOADED:
            Fire(CLE_ACCOUNTS_READY, nullptr, nullptr, false);
            break;
        case PMEV_ACCOUNT_CREATED:
            OnAccountCreated(account);
            break;
        case PMEV_ACCOUNT_REMOVING:
            RemoveAccount(account);
            break;
        case PMEV_ACCOUNT_RENAMED:
            DropFormerNamesItems(account);
            break;
        }
        return 0;
    }
    if (msgClass != GUID_CONTACT_LIST_DATA) return 0;
    int id = int(ValueOf(p1));
    switch (code) {
    case CLM_INCOMING_MESSAGE:
        RelayToSubscribers(CLE_INCOMING_MESSAGE, p1, p2);
        break;
    case CLM_MESSAGE_ACK:
        RelayToSubscribers(CLE_MESSAGE_ACK, p1, p2);
        break;
    case CLM_TYPING:
        RelayToSubscribers(CLE_TYPING, p1, p2);
        break;
    case CLM_REMOVE_GROUP:
        DoRemoveGroup(id);
        break;
    case CLM_REMOVE_CONTACT:
        DoRemoveContact(id);
        break;
    case CLM_MOVE_CONTACT:
        DoMoveContact(id, int(ValueOf(p2)));
        break;
    }
    return 0;
}

void CContactListData::SubscribeToAccountEvents()
{
    const int codes[] = {PMEV_ACCOUNTS_LOADED, PMEV_ACCOUNT_CREATED, PMEV_ACCOUNT_REMOVING, PMEV_ACCOUNT_RENAMED};
    for (int code : codes) {
        int subscription = bus.Subscribe(GUID_PROTOCOLS_MANAGER, code, queueHandle);
        if (subscription) {
            try {
                accountSubscriptions.push_back(subscription);
            } catch (...) {
            }
        }
    }
}

void CContactListData::RelayToSubscribers(int code, CRefObject* p1, CRefObject* p2)
{
    CLock hold(lock);
    // Only list contacts are announced; a temporary contact's messages wait until it joins the list.
    if (FindListContact(int(ValueOf(p1)))) Fire(code, p1, p2, false);
}

void CContactListData::DoRemoveContact(int contactId)
{
    CLock hold(lock);
    CContactItem* contact = FindListContact(contactId);
    if (!contact) return;
    int groupId = contact->groupId;
    contact->leaving = true;
    hold.Leave();
    Fire(CLE_CONTACT_REMOVED, NewValue(contactId), NewValue(groupId), true);
    hold.Enter();
    EraseListContact(unsigned(contactId));
}

void CContactListData::DoRemoveGroup(int groupId)
{
    CLock hold(lock);
    unsigned account = 0;
    CGroupItem* removed = FindGroup(groupId, &account);
    if (!removed || removed->removing || !IsRegistered(account)) return;
    removed->removing = true;
    for (;;) {
        CGroupItem* group = FindGroup(groupId);
        if (!group) return;
        if (group->contacts.empty()) break;
        unsigned contactId = *group->contacts.begin();
        if (CContactItem* contact = FindListContact(int(contactId))) contact->leaving = true;
        hold.Leave();
        FireId(CLE_CONTACT_REMOVED, int(contactId), true);
        hold.Enter();
        EraseListContact(contactId);
        // The group may have gone meanwhile; when not, the contact has surely left it.
        if ((group = FindGroup(groupId))) group->contacts.erase(contactId);
    }
    hold.Leave();
    FireId(CLE_GROUP_REMOVED, groupId, true);
    hold.Enter();
    CGroupItem* group = FindGroup(groupId, &account);
    if (!group) return;
    // Nothing could join it since its removal started; should anything be there, it goes too.
    std::vector<unsigned> left(group->contacts.begin(), group->contacts.end());
    for (unsigned contactId : left) EraseListContact(contactId);
    std::map<unsigned, std::set<unsigned>>::iterator top = accountItems.find(account);
    if (top != accountItems.end()) top->second.erase(unsigned(groupId));
    EraseItem(unsigned(groupId));
}

void CContactListData::DoMoveContact(int contactId, int groupId)
{
    MoveListContact(contactId, groupId);
    // Done or refused, the move no longer waits; a later one may.
    CLock hold(lock);
    CContactItem* contact = FindListContact(contactId);
    if (contact && contact->movingTo == groupId) {
        contact->movingTo = 0;
        UpdateShownGroup(*contact);
    }
}

void CContactListData::MoveListContact(int contactId, int groupId)
{
    CLock hold(lock);
    unsigned account = 0;
    CContactItem* contact = FindListContact(contactId, &account);
    if (!contact || !IsGroupId(groupId)) return;
    std::map<unsigned, std::set<unsigned>>::iterator top = accountItems.find(account);
    // Both the old place and the new group must be among the account's own items.
    if (top == accountItems.end() || !top->second.count(unsigned(groupId))) return;
    CGroupItem* newGroup = FindGroup(groupId);
    if (!newGroup || newGroup->removing) return;
    int oldGroupId = contact->groupId;
    if (oldGroupId) {
        CGroupItem* oldGroup = FindGroup(oldGroupId);
        if (!top->second.count(unsigned(oldGroupId)) || !oldGroup || !oldGroup->contacts.count(unsigned(contactId)))
            return;
    } else if (!top->second.count(unsigned(contactId))) {
        return;
    }

    hold.Leave();
    Fire(CLE_CONTACT_REMOVED, NewValue(contactId), oldGroupId ? NewValue(oldGroupId) : nullptr, true);
    hold.Enter();

    // Removals run on this thread only, but look everything up again: the lock was left.
    contact = FindListContact(contactId, &account);
    CGroupItem* target = FindGroup(groupId);
    top = accountItems.find(account);
    if (!contact || !target || target->removing || top == accountItems.end()) return;
    try {
        target->contacts.insert(unsigned(contactId));
    } catch (...) {
        return;
    }
    if (contact->groupId) {
        CGroupItem* oldGroup = FindGroup(contact->groupId);
        if (oldGroup && oldGroup != target) oldGroup->contacts.erase(unsigned(contactId));
    } else {
        top->second.erase(unsigned(contactId));
    }
    contact->groupId = groupId;
    UpdateShownGroup(*contact);
    // In a batch of the account the subscribers read the whole list at its end instead.
    if (HeldBack(account)) return;
    hold.Leave();

    StatusInfo info;
    accounts.GetContactIcons(account, contactId, info);
    Fire(CLE_CONTACT_ADDED, NewValue(contactId), CContactAddedPayload::Create(groupId, info), false);
}

void CContactListData::OnAccountCreated(unsigned account)
{
    {
        // Registered and loading in one step: no save may take the empty list for the account's.
        CLock hold(lock);
        try {
            loadingAccounts.insert(account);
            accountItems.emplace(account, std::set<unsigned>());
        } catch (...) {
            loadingAccounts.erase(account);
            return;
        }
    }
    NoteAccountKey(account);
    LoadAccountContactList(account);
}

void CContactListData::RemoveAccount(unsigned account)
{
    {
        CLock hold(lock);
        if (!IsRegistered(account)) {
            hold.Leave();
            // Its strangers may have come before its list was registered.
            ForgetAccountStrangers(account);
            return;
        }
        damagedTails.erase(account);  // it belonged to the list that goes
    }
    BeginAccountUpdate(account);
    for (;;) {
        unsigned last;
        {
            CLock hold(lock);
            std::map<unsigned, std::set<unsigned>>::iterator top = accountItems.find(account);
            if (top == accountItems.end()) break;
            if (top->second.empty()) {
                // In the same step as the last check: nothing can join the list in between.
                accountItems.erase(top);
                listKeys.erase(account);
                ForgetLoadedRecord(account);
                break;
            }
            last = *top->second.rbegin();
        }
        // The highest id first: the top-level contacts, then the groups with their contacts.
        if (IsContactId(int(last)))
            DoRemoveContact(int(last));
        else
            DoRemoveGroup(int(last));
        CLock hold(lock);
        std::map<unsigned, std::set<unsigned>>::iterator top = accountItems.find(account);
        if (top != accountItems.end() && top->second.count(last)) {
            // Not removable (never true for a consistent list): drop it so the loop ends.
            top->second.erase(last);
        }
    }
    EndUpdate();
    ForgetAccountStrangers(account);
}

void CContactListData::ForgetAccountStrangers(unsigned account)
{
    {
        CLock hold(lock);
        try {
            removedAccounts.insert(account);
        } catch (...) {
            // Only a late sender of the removing plug-in could then get a temporary contact again.
        }
    }
    // The list went first: nothing kept for a stranger finds a contact to reach, and goes with him.
    RemoveAccountTempContacts(account);
    CLock hold(lock);
    for (auto it = antispamReleased.begin(); it != antispamReleased.end();) {
        if (it->first.first == account)
            it = antispamReleased.erase(it);
        else
            ++it;
    }
}

CZELString CContactListData::NoteAccountKey(unsigned account)
{
    {
        // Nothing to note for an account that is not registered (one the manager is creating, whose
        // lock it may hold while the plug-in runs).
        CLock hold(lock);
        if (!IsRegistered(account)) return CZELString();
    }
    CZELLock reading(keyLock);
    const CZELString key = accounts.GetAccountKey(account);
    CLock hold(lock);
    if (key.IsEmpty() || !IsRegistered(account)) return key;
    try {
        ListName& name = listKeys[account];
        // Letter case aside, as the stored lists are named: such a rename keeps its list.
        if (name.key.IsEmpty() || name.key == key) {
            name.key = key;
            return key;
        }
        name.key = key;
        name.firstGroupId = nextGroupId;
        name.firstContactId = nextContactId;
        damagedTails.erase(account);  // it belonged to the former name's list
    } catch (...) {
        // No memory to note the name: the list stays under the one it had.
    }
    return key;
}

bool CContactListData::UnderFormerName(unsigned account, unsigned id) const
{
    std::map<unsigned, ListName>::const_iterator name = listKeys.find(account);
    if (name == listKeys.end()) return false;
    return IsContactId(int(id)) ? id < name->second.firstContactId : id < name->second.firstGroupId;
}

void CContactListData::DropFormerNamesItems(unsigned account)
{
    // Its strangers are not the former list's: their chats and what the filter keeps for them go on
    // under the new name.
    NoteAccountKey(account);
    std::vector<unsigned> former;
    {
        CLock hold(lock);
        std::map<unsigned, std::set<unsigned>>::const_iterator top = accountItems.find(account);
        if (top == accountItems.end()) return;
        for (unsigned id : top->second) {
            if (UnderFormerName(account, id)) {
                former.push_back(id);
                continue;
            }
            // A contact of the former list moved into a group made since goes all the same.
            if (CGroupItem* group = FindGroup(int(id)))
                for (unsigned contact : group->contacts)
                    if (UnderFormerName(account, contact)) former.push_back(contact);
        }
    }
    if (former.empty()) return;
    // The highest id first: the top-level contacts, then the groups with their contacts. A contact
    // of a later name in a group of a former one goes with its group.
    std::sort(former.rbegin(), former.rend());
    BeginAccountUpdate(account);
    for (unsigned id : former) {
        if (IsContactId(int(id)))
            DoRemoveContact(int(id));
        else
            DoRemoveGroup(int(id));
    }
    EndUpdate();
}
