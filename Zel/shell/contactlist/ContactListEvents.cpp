// CContactListCtrl: the queue "CLCtrl"'s handler. What a handler needs of the services is read
// before it takes the lock; the trees change under it; the repaint goes to the window afterwards.
#include "Zel/shell/contactlist/ContactListCtrl.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/AccountOrder.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/shell/app/GuiResources.h"
#include "ZELCommon/DirectionControls.h"

namespace {

// A name as the list shows (and sorts and offers) it: a peer's direction controls reorder nothing.
CZELString ShownAlias(IContactListHost* host, int item)
{
    // Every name this class reads for a group or contact passes through here. Account names do
    // not: they come from GetAccountDisplayName and are used as they are.
    return WithoutDirectionControls(host->GetAlias(item));
}

}  // namespace

// An exception from a handler ends here and the queue gets the same 0 as after success. An event
// that threw has skipped the Repaint at the end of OnEvent, though its handler may already have
// changed the trees.
int CContactListCtrl::HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    try {
        return OnEvent(msgClass, code, p1, p2);
    } catch (...) {
        return 0;
    }
}

// Most handlers return whether the list must be laid out again, and one Repaint at the end serves
// them. Those that change nothing but a name call Invalidate here instead and leave changed false.
// The payload p1 holds an account id for the accounts' events and an item id for the contact
// list's.
int CContactListCtrl::OnEvent(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    bool changed = false;
    if (msgClass == GUID_PROTOCOLS_MANAGER) {
        unsigned account = unsigned(ValueOf(p1));
        switch (code) {
        case PMEV_ACCOUNT_CREATED: changed = OnAccountCreated(account); break;
        case PMEV_ACCOUNT_REMOVING: changed = OnAccountRemoving(account); break;
        case PMEV_ACCOUNT_MOVED: changed = OnAccountMoved(account); break;
        case PMEV_ACCOUNT_RENAMED:
            // Account nodes hang under accountRoot, the tree shown in mode 1, so in the other view
            // a new name needs no painting.
            if (OnAccountRenamed(account) && mode == 1) Invalidate();
            break;
        default: break;
        }
    } else if (msgClass == GUID_CONTACT_LIST_DATA) {
        int item = int(ValueOf(p1));
        switch (code) {
        // A batch holds back only its own accounts' news, which the list reads again at its end;
        // what is announced meanwhile (another account's, a removal) is shown at once.
        case CLE_UPDATE_BEGIN: break;
        case CLE_UPDATE_END: {
            // Additions in a batch go unannounced: the whole list is read again.
            std::vector<unsigned> accounts;
            {
                // The lock is held just long enough to copy the account ids. Resync asks the host
                // about each account with the lock left and takes it again itself.
                CZELLock hold(lock);
                accounts = ShownAccountsLocked();
            }
            Resync(accounts);
            changed = true;
            break;
        }
        case CLE_GROUP_ADDED: changed = OnGroupAdded(item); break;
        case CLE_GROUP_REMOVED: changed = OnGroupRemoved(item); break;
        case CLE_GROUP_CHANGED:
            if (OnGroupChanged(item) && mode == 1) Invalidate();
            break;
        case CLE_CONTACT_ADDED: changed = OnContactAdded(item, p2); break;
        case CLE_CONTACT_REMOVED: changed = OnContactRemoved(item); break;
        case CLE_CONTACT_STATUS: changed = OnContactStatus(item, p2); break;
        case CLE_CONTACT_CHANGED:
            if (OnContactChanged(item)) Invalidate();
            break;
        default: break;
        }
    }
    if (changed) Repaint();
    return 0;
}

void CContactListCtrl::Repaint()
{
    // Without a window the pending flag stays untouched. Were it set here, the first event after a
    // window appears would find it true and post nothing.
    if (!window) return;
    // Scrolling belongs to the window's thread: the refresh is handed over, once for many events.
    if (!refreshPending.exchange(true)) PostMessageW(window, WM_LIST_REFRESH, 0, 0);
}

void CContactListCtrl::Invalidate()
{
    // FALSE leaves the background unerased, as the positions of the rows are taken to be as
    // before.
    if (window) InvalidateRect(window, nullptr, FALSE);
}

// Finds a new place for the selection when it is on the node or anywhere below it; otherwise
// nothing happens. It must run while the node is still linked, because prev, next and parent are
// what it chooses from. The caller holds the lock.
void CContactListCtrl::MoveSelectionBeforeRemoval(CCLNode* node)
{
    for (CCLNode* at = selected; at; at = at->parent) {
        if (at != node) continue;
        // The nearest visible sibling above is preferred. With siblings A (hidden) and B, removing
        // B skips A and goes on to the parent.
        CCLNode* to = node->prev;
        while (to && !to->visible) to = to->prev;
        // A parent that has no parent itself is a root, which is not to be selected. For a
        // top-level node the choice falls to the next sibling if it is the first child, else to
        // the first child. The result is null when the node was alone.
        if (!to) to = node->parent && node->parent->parent ? node->parent : nullptr;
        if (!to && node->parent) {
            to = node->parent->firstChild == node ? node->next : node->parent->firstChild;
        }
        SelectLocked(to);
        return;
    }
}

// Group 0, for contacts outside the groups, shows exactly when it has a child. Under the filter
// another group shows if its first child is online or unread; looking at the first child alone
// relies on InsertChild keeping such contacts ahead of the rest. A null group is accepted, so
// callers need not test for one.
void CContactListCtrl::RefreshGroupVisibility(CCLGroupNode* group)
{
    if (!group) return;
    if (group->groupId == 0) {
        group->visible = group->firstChild != nullptr;
    } else {
        auto* first = static_cast<CCLContactNode*>(group->firstChild);
        group->visible = !onlyOnline || (first && (first->statusType >= 2 || first->unread));
    }
    // A hidden group must not keep the selection on itself or on one of its contacts, so it moves
    // up to the account.
    if (!group->visible && selected && selected->parent && (selected == group || selected->parent == group))
        SelectLocked(group->parent);
}

// Brings both trees in line with onlyOnline after it has changed. It takes no lock, yet walks the
// nodes and may move the selection, so the caller must hold it.
void CContactListCtrl::ApplyOnlyOnline()
{
    for (CCLNode* a = accountRoot->firstChild; a; a = a->next)
        for (CCLNode* g = a->firstChild; g; g = g->next) {
            auto* group = static_cast<CCLGroupNode*>(g);
            // Contacts in group 0 are exempt from the filter and keep their visibility.
            if (group->groupId != 0)
                for (CCLNode* c = group->firstChild; c; c = c->next) {
                    auto* contact = static_cast<CCLContactNode*>(c);
                    // Off: everyone shows again, also those a status event hid.
                    if (!onlyOnline) contact->visible = true;
                    else if (contact->statusType == 0 && !contact->unread) contact->visible = false;
                }
            // The contacts come first, then their group, then the status view's groups.
            RefreshGroupVisibility(group);
        }
    RefreshStatusGroups();
}

// Adds the account with its empty group 0, then fills it through Resync once the lock is left.
// Account 0 and an account that already has a node are refused with false.
bool CContactListCtrl::OnAccountCreated(unsigned account)
{
    if (!account) return false;
    // Asking the account for its name may wait for it: before the lock.
    CZELString name = host->GetAccountDisplayName(account);
    int picture = host->GetProtocolPicture(account);
    bool open = true;
    bool stored = host->GetAccountOpen(account, &open);
    CZELString notInList = GuiText(182);
    {
        CZELLock hold(lock);
        if (FindAccountNode(account)) return false;
        auto* node = new CCLAccountNode(this, account, name, picture, columns);
        // Without a stored state the node keeps what its constructor chose; the initial value of
        // open is not applied.
        if (stored) node->expanded = open;
        accountRoot->InsertChild(node);
        // This group has id 0 and is not entered in groups. ClearAccountLocked walks that map, so
        // it leaves this node standing for InsertContactLocked to use again. It stays hidden until
        // a contact is filed in it.
        auto* loose = new CCLGroupNode(this, account, 0, notInList, 0);
        loose->visible = false;
        node->InsertChild(loose);
        if (mode == 1 && !selected) SelectLocked(accountRoot->firstChild);
    }
    // Its list may have been loaded before it came here.
    Resync(std::vector<unsigned>{account});
    return true;
}

// Takes the account out of both trees. The twins live under statusRoot and are unlinked and
// deleted one by one; the groups and contacts of the account view stay under the account's node
// and are left to its single delete at the end.
bool CContactListCtrl::OnAccountRemoving(unsigned account)
{
    CZELLock hold(lock);
    CCLAccountNode* node = FindAccountNode(account);
    if (!node) return false;
    bool selectionInside = false;
    // Asked before anything is unlinked, because the answer depends on the parent links.
    for (CCLNode* at = selected; at; at = at->parent) selectionInside = selectionInside || at == node;
    // Its contacts' twins in the status view go with it.
    for (auto entry = contacts.begin(); entry != contacts.end();) {
        if (entry->second.first->account != account) {
            ++entry;
            continue;
        }
        CCLContactNode* twin = entry->second.second;
        for (CCLNode* at = selected; at; at = at->parent)
            if (at == twin) selectionInside = true;
        if (twin->parent) twin->parent->RemoveChild(twin);
        // Cleared before the delete, so that the step below which resets the selected flag does
        // not reach into a deleted twin.
        if (selected == twin) selected = nullptr;
        delete twin;
        unread.erase(entry->first);
        entry = contacts.erase(entry);
    }
    // The account is read through each group's node, so these entries must go before the account's
    // node is deleted.
    for (auto entry = groups.begin(); entry != groups.end();)
        entry = entry->second->account == account ? groups.erase(entry) : std::next(entry);
    if (selectionInside) {
        if (selected) selected->selected = false;
        selected = nullptr;
    }
    accountRoot->RemoveChild(node);
    delete node;
    RefreshStatusGroups();
    // The account view goes to the first remaining account whatever was selected before; the
    // status view is given a selection just when it has none. With no account left, SelectLocked
    // gets null.
    if (mode == 1) SelectLocked(accountRoot->firstChild);
    else if (!selected) SelectLocked(statusRoot->firstChild);
    return true;
}

// Returns the ids in the order the account view holds them. The caller must hold the lock, and the
// copy stays usable after it is left.
std::vector<unsigned> CContactListCtrl::ShownAccountsLocked() const
{
    std::vector<unsigned> accounts;
    for (CCLNode* node = accountRoot->firstChild; node; node = node->next)
        accounts.push_back(static_cast<CCLAccountNode*>(node)->account);
    return accounts;
}

bool CContactListCtrl::OnAccountMoved(unsigned account)
{
    const std::vector<unsigned> managerOrder = host->GetAccountOrder();
    CZELLock hold(lock);
    CCLAccountNode* node = FindAccountNode(account);
    if (!node) return false;
    const int index = PlaceOfMovedAccount(ShownAccountsLocked(), managerOrder, account);
    // A negative index means there is no place to move to, and the tree stays as it was.
    if (index < 0) return false;
    // The node is taken out first, so index counts places among the others: with 5, 7, 9 and index
    // 0 for account 9, removal leaves 5, 7 and insertion gives 9, 5, 7.
    accountRoot->RemoveChild(node);
    accountRoot->InsertChildAt(index, node);
    return true;
}

bool CContactListCtrl::OnAccountRenamed(unsigned account)
{
    CZELString name = host->GetAccountDisplayName(account);
    CZELLock hold(lock);
    CCLAccountNode* node = FindAccountNode(account);
    if (!node) return false;
    node->name = name;
    return true;
}

// Calls the host, so it belongs before the lock. openStored and indexStored tell InsertGroupLocked
// whether open and index came from the store or have to be settled there.
CContactListCtrl::GroupData CContactListCtrl::ReadGroup(int group)
{
    GroupData data;
    data.id = group;
    data.name = ShownAlias(host, group);
    data.openStored = host->GetGroupOpen(group, &data.open);
    data.indexStored = host->GetGroupIndex(group, &data.index);
    return data;
}

// Returns null, changing nothing, if the account has no node or the group is already listed. An
// index chosen here is written back into data, which is how OnGroupAdded learns what to store.
CCLGroupNode* CContactListCtrl::InsertGroupLocked(CCLAccountNode* accountNode, GroupData& data)
{
    if (!accountNode || groups.count(data.id)) return nullptr;
    if (!data.indexStored) {
        // After the account's last real group.
        data.index = 0;
        // The last real group met decides, which relies on the children standing in index order:
        // after groups with 0 and 3 the new one gets 4, and in an account without groups it gets
        // 0.
        for (CCLNode* g = accountNode->firstChild; g; g = g->next)
            if (static_cast<CCLGroupNode*>(g)->groupId != 0) data.index = static_cast<CCLGroupNode*>(g)->index + 1;
    }
    auto* node = new CCLGroupNode(this, accountNode->account, data.id, data.name, data.index);
    // A new group has no contacts, so under the filter it starts hidden. InsertContactLocked shows
    // it when a contact that passes the filter arrives.
    node->visible = !onlyOnline;
    if (data.openStored) node->expanded = data.open;
    accountNode->InsertChild(node);
    groups[data.id] = node;
    return node;
}

bool CContactListCtrl::OnGroupAdded(int group)
{
    unsigned account = host->GetItemAccount(group);
    GroupData data = ReadGroup(group);
    {
        CZELLock hold(lock);
        if (!InsertGroupLocked(FindAccountNode(account), data)) return false;
    }
    // Stored after the lock is left, and just for an index made up in InsertGroupLocked; one that
    // came from the host is not written again.
    if (!data.indexStored) host->SetGroupIndex(group, data.index);
    return true;
}

bool CContactListCtrl::OnGroupRemoved(int group)
{
    CZELLock hold(lock);
    auto found = groups.find(group);
    if (found == groups.end()) return false;
    CCLGroupNode* node = found->second;
    // Covers the group and its contacts in the account view. Twins sit in the other tree, so a
    // selected twin is dealt with in the loop below.
    MoveSelectionBeforeRemoval(node);
    // Contacts still in it lose their twins too.
    for (CCLNode* child = node->firstChild; child; child = child->next) {
        int contact = static_cast<CCLContactNode*>(child)->contact;
        auto entry = contacts.find(contact);
        if (entry == contacts.end()) continue;
        CCLContactNode* twin = entry->second.second;
        // The online group takes the selection before the twin is deleted, so selected does not
        // point at freed memory.
        if (selected == twin) SelectLocked(FindStatusGroup(0));
        if (twin->parent) twin->parent->RemoveChild(twin);
        delete twin;
        unread.erase(contact);
        contacts.erase(entry);
    }
    // The contact nodes are still linked under the group, since the loop above needed their next
    // links; they leave the tree together with it.
    node->parent->RemoveChild(node);
    groups.erase(found);
    delete node;
    RefreshStatusGroups();
    return true;
}

bool CContactListCtrl::OnGroupChanged(int group)
{
    CZELString name = ShownAlias(host, group);
    CZELLock hold(lock);
    auto found = groups.find(group);
    if (found == groups.end()) return false;
    found->second->name = name;
    return true;
}

bool CContactListCtrl::OnContactAdded(int contact, CRefObject* payload)
{
    // A null or differently typed payload gives null, and the event is dropped.
    auto* added = dynamic_cast<CContactAddedPayload*>(payload);
    if (!added) return false;
    CZELString alias = ShownAlias(host, contact);
    unsigned account = host->GetItemAccount(contact);
    CZELLock hold(lock);
    bool inserted = InsertContactLocked(contact, account, added->groupId, alias, added->info);
    if (inserted) RefreshStatusGroups();
    return inserted;
}

// Files one contact twice: a node in his group of the account view and a twin in the status view,
// paired in contacts. The caller holds the lock and has read alias and info before. Returns false,
// changing nothing, if the account or group is not there, the group belongs to another account, or
// the contact is already listed.
bool CContactListCtrl::InsertContactLocked(int contact, unsigned account, int group, const CZELString& alias,
                                           const StatusInfo& info)
{
    CCLAccountNode* accountNode = FindAccountNode(account);
    CCLGroupNode* groupNode = FindGroupNode(group, account);
    if (!accountNode || !groupNode || groupNode->account != account || contacts.count(contact)) return false;
    auto* node = new CCLContactNode(this, contact, account, group, &accountNode->columns, alias, info.status,
                                    info.kinds, info.images);
    auto marked = unread.find(contact);
    // Set before either node is filed, because both the visibility and the choice of status group
    // below depend on it.
    node->unread = marked != unread.end();
    // Moved with his mark on: it is read in the group he is in now.
    if (node->unread) marked->second.group = group;
    // The filter hides a contact who is in a real group, has status 0 and no unread mark. Anyone
    // else also makes his group visible, which may have been hidden while it was empty.
    if (onlyOnline && group != 0 && info.status == 0 && !node->unread) node->visible = false;
    else groupNode->visible = true;
    groupNode->InsertChild(node);
    CCLContactNode* twin = node->Twin(&statusColumns);
    twin->visible = true;
    // Group 0 goes to status group 2 whatever the status. Otherwise status 1 goes to 1 (Offline),
    // status 1 with an unread mark to 0, and status 2 to 0.
    FindStatusGroup(group == 0 ? 2 : info.status < 2 && !node->unread ? 1 : 0)->InsertChild(twin);
    contacts[contact] = {node, twin};
    return true;
}

// Empties the account for Resync but keeps its node, its group 0 and the unread marks, which
// InsertContactLocked puts on the new nodes. Contacts go before groups, so a group's contacts are
// already unlinked when it is deleted.
void CContactListCtrl::ClearAccountLocked(CCLAccountNode* accountNode)
{
    const unsigned account = accountNode->account;
    // Drops the selection if it is on the node or below it, while the nodes can still be read. No
    // replacement is chosen here: Resync does that once the new nodes exist.
    auto forget = [this](CCLNode* node) {
        for (CCLNode* at = selected; at; at = at->parent)
            if (at == node) {
                selected->selected = false;
                selected = nullptr;
                return;
            }
    };
    for (auto entry = contacts.begin(); entry != contacts.end();) {
        if (entry->second.first->account != account) {
            ++entry;
            continue;
        }
        for (CCLContactNode* node : {entry->second.first, entry->second.second}) {
            forget(node);
            if (node->parent) node->parent->RemoveChild(node);
            delete node;
        }
        entry = contacts.erase(entry);
    }
    for (auto entry = groups.begin(); entry != groups.end();) {
        if (entry->second->account != account) {
            ++entry;
            continue;
        }
        forget(entry->second);
        accountNode->RemoveChild(entry->second);
        delete entry->second;
        entry = groups.erase(entry);
    }
}

// Rebuilds the accounts one at a time, so the lock is free between them and while the host is
// asked. The selection is found again by kind and id, since the nodes themselves are replaced.
void CContactListCtrl::Resync(const std::vector<unsigned>& accounts)
{
    struct ContactData {
        int id;
        int group;
        CZELString alias;
        StatusInfo info;
    };
    for (unsigned account : accounts) {
        // Everything that asks the services or the account first, with the lock left.
        std::vector<std::pair<int, int>> items;
        // If the items cannot be had, the account keeps the nodes it has.
        if (!host->GetAccountItems(account, items)) continue;
        std::vector<GroupData> groupData;
        std::vector<ContactData> contactData;
        for (const auto& item : items) {
            // Each pair is group and contact. (4, 0) announces group 4 itself, (4, 17) contact 17
            // in it, (0, 17) contact 17 outside the groups; (0, 0) is skipped.
            if (item.second == 0) {
                if (item.first) groupData.push_back(ReadGroup(item.first));
                continue;
            }
            ContactData data = {item.second, item.first, ShownAlias(host, item.second), StatusInfo()};
            // An offline account still has pictures to give: its network's offline one, the marks of
            // contacts awaiting authorisation.
            host->GetContactIcons(account, item.second, data.info);
            contactData.push_back(data);
        }
        {
            CZELLock hold(lock);
            CCLAccountNode* accountNode = FindAccountNode(account);
            // The account may have been removed while the host was being asked.
            if (!accountNode) continue;
            const bool hadSelection = selected != nullptr;
            const CLNodeKind kind = selected ? selected->Kind() : CLRoot;
            const intptr_t item = selected ? selected->ItemId() : 0;
            // A contact's id stands for two nodes, so the id alone would not tell which view he
            // was selected in. His twin is the one whose grandparent is statusRoot.
            const bool inStatusView = selected && selected->parent && selected->parent->parent == statusRoot.get();
            ClearAccountLocked(accountNode);
            // Indices given here are not written back: reading a stored list for display leaves it
            // as it was (the next run gives the same ones, in the same order).
            for (GroupData& data : groupData) InsertGroupLocked(accountNode, data);
            for (const ContactData& data : contactData)
                InsertContactLocked(data.id, account, data.group, data.alias, data.info);
            for (CCLNode* g = accountNode->firstChild; g; g = g->next)
                RefreshGroupVisibility(static_cast<CCLGroupNode*>(g));
            // Marks of contacts that are gone go with them.
            for (auto entry = unread.begin(); entry != unread.end();)
                entry = entry->second.account == account && !contacts.count(entry->first) ? unread.erase(entry)
                                                                                          : std::next(entry);
            RefreshStatusGroups();
            // Runs when ClearAccountLocked dropped the selection; one outside this account's nodes
            // is left alone. If the item no longer exists, the account or the online group is
            // taken instead.
            if (hadSelection && !selected) {
                CCLNode* again = kind == CLContact && inStatusView ? FindStatusContactNode(int(item)) : NodeOf(kind, item);
                if (!again) again = mode == 1 ? static_cast<CCLNode*>(accountNode) : FindStatusGroup(0);
                SelectLocked(again);
            }
        }
    }
}

bool CContactListCtrl::OnContactRemoved(int contact)
{
    // A move is told as a removal and an addition: the contact keeps his unread mark across it.
    const bool leaving = host->IsContactLeaving(contact);
    CZELLock hold(lock);
    auto found = contacts.find(contact);
    if (found == contacts.end()) return false;
    CCLContactNode* node = found->second.first;
    CCLContactNode* twin = found->second.second;
    // Read while both nodes are still linked. The result tells OnEvent whether the current view
    // showed the contact and needs a repaint.
    bool shown = IsInTree(mode == 1 ? static_cast<CCLNode*>(node) : twin);
    MoveSelectionBeforeRemoval(node);
    MoveSelectionBeforeRemoval(twin);
    // Kept from before the removal, as its visibility is worked out again once the contact has
    // left it.
    auto* group = static_cast<CCLGroupNode*>(node->parent);
    if (group) group->RemoveChild(node);
    if (twin->parent) twin->parent->RemoveChild(twin);
    contacts.erase(found);
    if (leaving) unread.erase(contact);
    delete node;
    delete twin;
    RefreshGroupVisibility(group);
    RefreshStatusGroups();
    if (selected) columnIndex = selected->GetColumnIndex();
    return shown;
}

// Updates both nodes and files them anew, and notes under the lock whether an alert is due. The
// alerts go out after the lock is left, because without a window they call straight into the host.
bool CContactListCtrl::OnContactStatus(int contact, CRefObject* payload)
{
    auto* status = dynamic_cast<CStatusInfoPayload*>(payload);
    if (!status) return false;
    const StatusInfo& info = status->info;
    // The account's logon time, for the online alert: read before the lock.
    unsigned account = host->GetItemAccount(contact);
    unsigned logon = 0;
    bool loggedOn = host->GetLogonDate(account, &logon);
    unsigned now = host->Now();
    bool cameOnline = false, wentOffline = false;
    {
        CZELLock hold(lock);
        auto found = contacts.find(contact);
        if (found == contacts.end()) return false;
        CCLContactNode* node = found->second.first;
        CCLContactNode* twin = found->second.second;
        auto* group = static_cast<CCLGroupNode*>(node->parent);
        node->SetStatus(info.status, info.kinds, info.images);
        twin->SetStatus(info.status, info.kinds, info.images);
        // The account view: refiled in its group.
        if (group) {
            // Taking the node out and putting it back lets InsertChild place it by its new status.
            group->RemoveChild(node);
            group->InsertChild(node);
            if (info.status >= 2 || node->unread) {
                node->visible = group->visible = true;
            } else if (onlyOnline && group->groupId != 0) {
                node->visible = false;
                if (selected == node) {
                    CCLNode* to = node->prev;
                    while (to && !to->visible) to = to->prev;
                    SelectLocked(to ? to : group);
                }
                RefreshGroupVisibility(group);
                if (!group->visible && selected == group) SelectLocked(group->parent);
            }
        }
        // The status view.
        auto* from = static_cast<CCLStatusGroupNode*>(twin->parent);
        // A twin without a parent counts as coming from Offline: it can raise the online alert but
        // not the offline one.
        const int fromId = from ? from->id : 1;
        if (from) from->RemoveChild(twin);
        CCLStatusGroupNode* online = FindStatusGroup(0);
        if (info.status >= 2 || twin->unread) {
            online->InsertChild(twin);
            // Contacts seen as the account logs on raise no alert (no logon date: long ago).
            if (!loggedOn) logon = 0;
            // A twin already in the online group raises nothing. The test now >= logon guards the
            // unsigned subtraction: with now 100 and logon 130 it would wrap to 4294967266 and
            // pass as a long time.
            cameOnline = fromId != 0 && now >= logon && now - logon > unsigned(LogonQuietSeconds);
        } else {
            // A contact outside the groups goes back to Not in list, the others to Offline.
            CCLStatusGroupNode* target = FindStatusGroup(twin->groupId == 0 ? 2 : 1);
            target->InsertChild(twin);
            // The twin has just gone into a group that is not shown, so the selection moves to the
            // one before it there, or to the online group if it is the first.
            if (!IsShown(target) && selected == twin) {
                CCLNode* to = twin->prev;
                SelectLocked(to ? to : online);
            }
            // Just leaving the online group counts; a further status event for a contact who is
            // already offline gives no second alert.
            wentOffline = fromId == 0;
        }
        RefreshStatusGroups();
        if (selected) columnIndex = selected->GetColumnIndex();
    }
    if (cameOnline) SignalContact(WM_CONTACT_ONLINE, contact);
    if (wentOffline) SignalContact(WM_CONTACT_OFFLINE, contact);
    return true;
}

void CContactListCtrl::SignalContact(UINT message, int contact)
{
    // Alerts and bubbles belong to the window's thread.
    if (window) {
        // The message carries the contact's id, not a node, so it stays meaningful if the nodes
        // are replaced before it is handled.
        PostMessageW(window, message, WPARAM(contact), 0);
        return;
    }
    if (message == WM_CONTACT_ONLINE) host->ContactCameOnline(contact);
    else host->ContactWentOffline(contact);
}

// Renames both nodes and files each again under its own parent, so the two views stay in step.
// Visibility and status are untouched, and an unlisted contact gives false.
bool CContactListCtrl::OnContactChanged(int contact)
{
    CZELString alias = ShownAlias(host, contact);
    CZELLock hold(lock);
    auto found = contacts.find(contact);
    if (found == contacts.end()) return false;
    for (CCLContactNode* node : {found->second.first, found->second.second}) {
        node->name = alias;
        // The name is the last sort key: refiled in place.
        if (CCLNode* parent = node->parent) {
            parent->RemoveChild(node);
            parent->InsertChild(node);
        }
    }
    return true;
}
