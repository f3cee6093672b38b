// A search row's "Send message": the person the row stands for becomes a contact of the account's
// list (at its top level) before his chat opens, unless he is one already. The account is told with
// ContactAdded, and it lets the list contact stand for him in its own tables: a temporary contact
// they held for him goes, and what the anti-spam filter kept for him reaches the user there. The
// row's own temporary contact, which no table holds, goes with the row (the search dialog's).
#pragma once

class IContactListData;
class IProtocolsManager;

// The contact to chat with: a new list contact with the row's names when rowContact is a temporary
// contact, else rowContact itself (also when no list contact could be made).
int ListContactForSearchRow(IContactListData& list, IProtocolsManager* manager, unsigned account, int rowContact);
