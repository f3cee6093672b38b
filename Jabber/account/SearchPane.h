// The search pane an XMPP account hands the program's search dialog: "By JID", one field for a
// contact's address. Storing it refuses a malformed address (the user is told how to write one)
// and hands a good one to the account's queue, where the search that follows reads it.
#pragma once

class JabberAccount;

// Appends the account's search pane to the host's list (a ZELTabDlg::PanList).
void AppendSearchPages(JabberAccount& account, void* pages);
