// CContactListCtrl: the menus of accounts, groups and contacts and their commands. A menu is built
// from copies of its node's data taken under the lock; the accounts' plug-ins add their items with
// the lock left; the chosen command is called with the node's item id and finds what it needs
// again (a node gone meanwhile: nothing happens).
#include "Zel/shell/contactlist/ContactListCtrl.h"

#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "ZELCommon/DirectionControls.h"

#include <utility>
#include <vector>

namespace {

// Each kind of menu has its own range of numbers, and the gaps (1002, 1004, 2002, 4003, 4008)
// belong to separators. AccountFirstFree is where numbering of added account items starts, and
// ContactFirstGroup is the first of a run with one number per target group.
enum {
    AccountOpenGroups = 1000,
    AccountCloseGroups = 1001,
    AccountCreateGroup = 1003,
    AccountSettings = 1005,
    AccountFirstFree = 1006,
    GroupOpenGroups = 2000,
    GroupCloseGroups = 2001,
    GroupCreateGroup = 2003,
    GroupRename = 2004,
    GroupDelete = 2005,
    GroupMoveUp = 2006,
    GroupMoveDown = 2007,
    ContactSendMessage = 4001,
    ContactDetails = 4004,
    ContactHistory = 4005,
    ContactCopyName = 4007,
    ContactRename = 4009,
    ContactDelete = 4010,
    ContactMoveToGroup = 4011,
    ContactFirstGroup = 4012,
};

// A command receives only ids, so it fetches the control afresh through this global. The callers
// check for null because the control may not exist when a command runs.
CContactListCtrl* Control()
{
    return g_ContactListCtrl;
}

// text is an index for GuiText and item becomes the argument the command gets back. The commands
// built here ignore that argument, as it repeats the id of the node that opened the menu;
// OnContactMove is the exception and builds its items itself.
CMenuItem Item(int number, int text, int picture, MenuCallback callback, intptr_t item)
{
    return CMenuItem(MENU_ITEM_PLAIN, picture, GuiText(text), number, callback, item, false);
}

CMenuItem Separator(int number)
{
    // The separator gets a number of its own so that Renumber, which looks for items numbered 0,
    // does not spend one on it.
    CMenuItem separator(MENU_ITEM_SEPARATOR);
    separator.commandId = number;
    return separator;
}

// Items a plug-in added without a number get the next free ones, in menu order.
void Renumber(CPopupMenu& menu, int first)
{
    // Only items numbered 0 use up a number. With first at 1006, two unnumbered items become 1006
    // and 1007 even if a numbered one stands between them.
    for (int i = 0; i < menu.items.GetCount(); ++i)
        if (menu.items[i].commandId == 0) menu.items[i].commandId = first++;
}

// The commands. context is the item id of the node that opened the menu; argument what the item
// carries (the same id, or the target group).

void ExpandAccountGroups(intptr_t account, bool open)
{
    CContactListCtrl* control = Control();
    if (!control) return;
    {
        // The node pointer is good only while the lock is held, so both the lookup and the changes
        // happen inside this block. The refresh follows once the lock is left.
        CZELLock hold(control->Lock());
        CCLAccountNode* node = control->FindAccountNode(unsigned(account));
        if (!node) return;
        // The account's own header opens or closes along with its groups. After closing, unfolding
        // the header alone brings back a list of folded groups.
        node->SetExpanded(open);
        for (CCLNode* group = node->firstChild; group; group = group->next) group->SetExpanded(open);
    }
    control->OnRefresh();
}

void OnAccountOpenGroups(intptr_t account, intptr_t)
{
    ExpandAccountGroups(account, true);
}

void OnAccountCloseGroups(intptr_t account, intptr_t)
{
    ExpandAccountGroups(account, false);
}

bool AccountExists(CContactListCtrl* control, unsigned account)
{
    // The lock is released on return, so the answer is a snapshot. That lets the callers make
    // their slow host calls without holding it.
    CZELLock hold(control->Lock());
    return control->FindAccountNode(account) != nullptr;
}

void OnAccountCreateGroup(intptr_t account, intptr_t)
{
    CContactListCtrl* control = Control();
    if (!control) return;
    CZELString name;
    // The dialog stays open as long as the user likes, so the account is looked up after it and
    // not before. If the account has gone by then, the name typed is dropped.
    if (!control->Host().AskText(control->Host().MainWindow(), 0, name)) return;
    if (AccountExists(control, unsigned(account))) control->Host().AddGroup(unsigned(account), name);
}

void OnAccountSettings(intptr_t account, intptr_t)
{
    CContactListCtrl* control = Control();
    if (control && AccountExists(control, unsigned(account)))
        control->Host().ShowAccountSettings(unsigned(account), control->Host().MainWindow());
}

void ExpandGroupsOf(intptr_t group, bool open)
{
    CContactListCtrl* control = Control();
    if (!control) return;
    {
        CZELLock hold(control->Lock());
        CCLGroupNode* node = control->FindGroupItem(group);
        // All groups under the same parent are changed, the one whose menu was opened included.
        // The account's header keeps its state, unlike with the account's own command.
        if (!node || !node->parent) return;
        for (CCLNode* sibling = node->parent->firstChild; sibling; sibling = sibling->next) sibling->SetExpanded(open);
    }
    control->OnRefresh();
}

void OnGroupOpenGroups(intptr_t group, intptr_t)
{
    ExpandGroupsOf(group, true);
}

void OnGroupCloseGroups(intptr_t group, intptr_t)
{
    ExpandGroupsOf(group, false);
}

// The group's id and account as its node keeps them; false when the group is gone.
bool GroupExists(CContactListCtrl* control, intptr_t item, int* group = nullptr, unsigned* account = nullptr,
                 CZELString* name = nullptr)
{
    // item is the node's item id, while the host's group commands take the groupId copied out
    // here. Callers ask only for what they need by passing null for the rest, and on false none of
    // the outputs is touched.
    CZELLock hold(control->Lock());
    CCLGroupNode* node = control->FindGroupItem(item);
    if (!node) return false;
    if (group) *group = node->groupId;
    if (account) *account = node->account;
    if (name) *name = node->name;
    return true;
}

void OnGroupCreateGroup(intptr_t group, intptr_t)
{
    CContactListCtrl* control = Control();
    if (!control) return;
    CZELString name;
    if (!control->Host().AskText(control->Host().MainWindow(), 0, name)) return;
    unsigned account = 0;
    if (GroupExists(control, group, nullptr, &account)) control->Host().AddGroup(account, name);
}

void OnGroupRename(intptr_t group, intptr_t)
{
    CContactListCtrl* control = Control();
    CZELString name;
    // The group is looked up twice. This first time gives the present name for the dialog to start
    // with; the second, after the dialog, gives the id and account and makes sure the group is
    // still there.
    if (!control || !GroupExists(control, group, nullptr, nullptr, &name)) return;
    if (!control->Host().AskText(control->Host().MainWindow(), 0, name)) return;
    int id = 0;
    unsigned account = 0;
    if (GroupExists(control, group, &id, &account)) control->Host().RenameGroup(account, id, name);
}

void OnGroupDelete(intptr_t group, intptr_t)
{
    CContactListCtrl* control = Control();
    int id = 0;
    unsigned account = 0;
    // The id and account were copied under the lock, which is free again by the time the host is
    // called, as deleting may wait for the account.
    if (control && GroupExists(control, group, &id, &account)) control->Host().DeleteGroup(account, id);
}

// Swaps the order of a group and its neighbour (up: the one before it), storing both indices.
void MoveGroup(intptr_t group, bool up)
{
    CContactListCtrl* control = Control();
    if (!control) return;
    std::vector<std::pair<int, int>> stored;
    {
        CZELLock hold(control->Lock());
        CCLGroupNode* node = control->FindGroupItem(group);
        // The group with id 0 keeps its place: it cannot be moved itself, nor can a neighbour
        // change places with it.
        if (!node || node->groupId == 0 || !node->parent) return;
        auto* other = static_cast<CCLGroupNode*>(up ? node->prev : node->next);
        if (!other || other->groupId == 0) return;
        // Each index moves by one towards the other. With indices 3 and 4, moving the second up
        // makes its neighbour 4 and itself 3. This is an exact exchange when the two are one
        // apart.
        other->index += up ? 1 : -1;
        node->index += up ? -1 : 1;
        CCLNode* account = node->parent;
        // Changing the indices does not relink the nodes. The group is taken out and inserted
        // again only after both indices have their new values, and the parent is remembered first
        // because it is needed after the removal.
        account->RemoveChild(node);
        account->InsertChild(node);
        // The ids and new indices are copied so that they can be stored once the lock is left,
        // when the nodes themselves may no longer be touched.
        stored = {{other->groupId, other->index}, {node->groupId, node->index}};
    }
    for (const auto& entry : stored) control->Host().SetGroupIndex(entry.first, entry.second);
    control->OnRefresh();
}

void OnGroupMoveUp(intptr_t group, intptr_t)
{
    MoveGroup(group, true);
}

void OnGroupMoveDown(intptr_t group, intptr_t)
{
    MoveGroup(group, false);
}

// The contact's account as its node keeps it; false when the contact is gone.
bool ContactExists(CContactListCtrl* control, int contact, unsigned* account = nullptr, CZELString* name = nullptr)
{
    // This works like GroupExists: the outputs are copies taken under the lock, and they remain
    // usable if the contact disappears afterwards.
    CZELLock hold(control->Lock());
    CCLContactNode* node = control->FindContactNode(contact);
    if (!node) return false;
    if (account) *account = node->account;
    if (name) *name = node->name;
    return true;
}

void OnContactSendMessage(intptr_t contact, intptr_t)
{
    CContactListCtrl* control = Control();
    // The lock is already free when the chat opens. Without an owner to show a chat, the command
    // does nothing.
    if (control && ContactExists(control, int(contact)) && control->Owner()) control->Owner()->OpenChat(int(contact));
}

void OnContactDetails(intptr_t contact, intptr_t)
{
    CContactListCtrl* control = Control();
    if (control && ContactExists(control, int(contact)))
        control->Host().ShowContactDetails(control->Host().MainWindow(), int(contact));
}

void OnContactHistory(intptr_t contact, intptr_t)
{
    CContactListCtrl* control = Control();
    if (control && ContactExists(control, int(contact)))
        control->Host().ShowHistory(control->Host().MainWindow(), int(contact));
}

void OnContactCopyName(intptr_t contact, intptr_t)
{
    CContactListCtrl* control = Control();
    // What is copied is the contact's stored account name, not the display name his node carries.
    if (control && ContactExists(control, int(contact)))
        control->Host().CopyText(control->Host().GetAccountName(int(contact)));
}

void OnContactRename(intptr_t contact, intptr_t)
{
    CContactListCtrl* control = Control();
    CZELString name;
    if (!control || !ContactExists(control, int(contact), nullptr, &name)) return;
    if (!control->Host().AskText(control->Host().MainWindow(), 1, name)) return;
    // The contact may have been removed while the dialog was open, so he is checked again. The
    // account is then asked of the data at this moment and not kept from before the dialog.
    if (!ContactExists(control, int(contact))) return;
    control->Host().RenameContact(control->Host().GetItemAccount(int(contact)), int(contact), name);
}

void OnContactDelete(intptr_t contact, intptr_t)
{
    CContactListCtrl* control = Control();
    unsigned account = 0;
    if (control && ContactExists(control, int(contact), &account)) control->Host().DeleteContact(account, int(contact));
}

// The menu passes the contact as the context and the target group's id as the argument, which is
// why this command uses both parameters.
void OnContactMove(intptr_t contact, intptr_t group)
{
    CContactListCtrl* control = Control();
    if (control && ContactExists(control, int(contact)))
        control->Host().MoveContact(control->Host().GetItemAccount(int(contact)), int(contact), int(group));
}

}  // namespace

// Must be called without the lock, since it takes the lock itself and then lets the accounts add
// their items. If the node is gone, or the kind has no menu, the menu stays empty and ShowNodeMenu
// shows nothing.
void CContactListCtrl::BuildNodeMenu(CLNodeKind kind, intptr_t item, CPopupMenu& menu)
{
    if (kind == CLAccount) {
        unsigned account = unsigned(item);
        if (!AccountExists(this, account)) return;
        menu.AddItem(Item(AccountOpenGroups, 29, 29, OnAccountOpenGroups, item));
        menu.AddItem(Item(AccountCloseGroups, 30, 15, OnAccountCloseGroups, item));
        menu.AddItem(Separator(1002));
        menu.AddItem(Item(AccountCreateGroup, 31, 16, OnAccountCreateGroup, item));
        menu.AddItem(Separator(1004));
        menu.AddItem(Item(AccountSettings, 32, 37, OnAccountSettings, item));
        host->FillAccountMenu(account, &menu);
        // This has to follow FillAccountMenu, as it numbers the items added there, from 1006 on.
        Renumber(menu, AccountFirstFree);
    } else if (kind == CLGroup) {
        unsigned account = 0;
        bool canMoveUp = false, canMoveDown = false;
        int group = 0;
        {
            CZELLock hold(lock);
            CCLGroupNode* node = FindGroupItem(item);
            if (!node) return;
            account = node->account;
            group = node->groupId;
            // These conditions mirror the checks in MoveGroup, so that a move is not offered for
            // the group with id 0 or downwards past it. MoveGroup still checks again, because the
            // order can change while the menu is open.
            canMoveUp = group != 0 && node->prev;
            canMoveDown = group != 0 && node->next && static_cast<CCLGroupNode*>(node->next)->groupId != 0;
        }
        menu.AddItem(Item(GroupOpenGroups, 34, 29, OnGroupOpenGroups, item));
        menu.AddItem(Item(GroupCloseGroups, 35, 15, OnGroupCloseGroups, item));
        menu.AddItem(Separator(2002));
        menu.AddItem(Item(GroupCreateGroup, 36, 16, OnGroupCreateGroup, item));
        // The group with id 0 gets no rename item.
        if (group != 0) menu.AddItem(Item(GroupRename, 37, 31, OnGroupRename, item));
        menu.AddItem(Item(GroupDelete, 38, 18, OnGroupDelete, item));
        // The added items come before the two move items, which therefore close the menu when they
        // are present.
        host->FillGroupMenu(account, group, &menu);
        if (canMoveUp) menu.AddItem(Item(GroupMoveUp, 39, 21, OnGroupMoveUp, item));
        if (canMoveDown) menu.AddItem(Item(GroupMoveDown, 40, 22, OnGroupMoveDown, item));
        Renumber(menu, GroupMoveUp);
    } else if (kind == CLContact) {
        const int contact = int(item);
        unsigned account = 0;
        CZELString name;
        int currentGroup = 0;
        std::vector<std::pair<int, CZELString>> targets;
        {
            // Everything needed from the tree, the possible target groups included, is copied in
            // one go under the lock. The host calls below then run without it.
            CZELLock hold(lock);
            CCLContactNode* node = FindContactNode(contact);
            if (!node) return;
            account = node->account;
            name = node->name;
            currentGroup = node->groupId;
            if (CCLAccountNode* accountNode = FindAccountNode(account))
                for (CCLNode* g = accountNode->firstChild; g; g = g->next) {
                    auto* groupNode = static_cast<CCLGroupNode*>(g);
                    // The contact's present group and the group with id 0 are no targets. For a
                    // contact in group 5 of an account with groups 0, 5 and 7, only 7 is offered.
                    if (groupNode->groupId != 0 && groupNode->groupId != currentGroup)
                        targets.push_back({groupNode->groupId, groupNode->name});
                }
        }
        // The address as the network gave it, shown in its own order as the name is.
        menu.title = WithoutDirectionControls(host->GetAccountName(contact)) + CZELString(L" - ") + name;
        menu.AddItem(Item(ContactSendMessage, 42, 25, OnContactSendMessage, item));
        menu.AddItem(Separator(4003));
        menu.AddItem(Item(ContactDetails, 43, 34, OnContactDetails, item));
        menu.AddItem(Item(ContactHistory, 44, 35, OnContactHistory, item));
        menu.AddItem(Item(ContactCopyName, 45, 36, OnContactCopyName, item));
        menu.AddItem(Separator(4008));
        // This is read from the data, not from the copied node. A contact in no group gets neither
        // the rename item nor the move submenu.
        const bool inGroup = host->GetContactGroup(contact) != 0;
        if (inGroup) menu.AddItem(Item(ContactRename, 46, 30, OnContactRename, item));
        menu.AddItem(Item(ContactDelete, 47, 17, OnContactDelete, item));
        if (inGroup && !targets.empty()) {
            CPopupMenu groupsMenu;
            int number = ContactFirstGroup;
            // The numbers run on from 4012, so three targets take 4012 to 4014. A picture of -1
            // leaves the item without one, and the argument is the target's group id.
            for (const auto& target : targets)
                groupsMenu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, target.second, number++, OnContactMove,
                                             intptr_t(target.first), false));
            menu.AddItem(CMenuItem(23, GuiText(48), ContactMoveToGroup, groupsMenu));
        }
        host->FillContactMenu(account, contact, &menu);
    }
}

void CContactListCtrl::ShowNodeMenu(CLNodeKind kind, intptr_t item, HWND menuOwner, const RECT& area,
                                    const POINT& point, int alignment)
{
    CPopupMenu menu;
    BuildNodeMenu(kind, item, menu);
    if (menu.GetCount() == 0) return;
    // Set before the menu opens so that pen messages arriving meanwhile neither scroll the list
    // nor count as a swipe. OnPenUp clears it.
    menuShown = true;
    PopupMenuResult chosen = ShowPopupMenu(menu, area, point, alignment, menuOwner, host->FullScreenMenus());
    // The callback is null when nothing was chosen. The command gets the item id and not a node
    // pointer, because the node may be gone by now.
    if (chosen.callback) chosen.callback(item, chosen.argument);
}
