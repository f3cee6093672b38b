// What a protocol account leaves of the program's account and group menus: every plug-in keeps the
// same items for the same state, so the rule lives here once. Each call changes the menu in place
// and says whether the account's own "add contact" item belongs at its end.
#pragma once

class CPopupMenu;

// The program's item ids the accounts filter.
enum {
    AccountMenuConnect = 1002,
    AccountMenuDisconnect = 1003,
    AccountMenuAddHere = 1004,
    GroupMenuFirstKept = 2000,
    GroupMenuSecondKept = 2001,
    GroupMenuOnlineOrTop = 2002,
    GroupMenuOnline = 2003,
    GroupMenuOnlineInGroup = 2004,
    GroupMenuAddHere = 2005,
};

// Offline, the connect items go; online, the menu stays and the add item belongs when the program's
// "add here" item is on it.
bool FilterAccountMenu(CPopupMenu& menu, bool online);
// Keeps the group items that make sense for the state and the group (0: the account's top level);
// the add item belongs in a real group whose "add here" item was kept.
bool FilterGroupMenu(CPopupMenu& menu, int groupId, bool online);
