// CSearchDialog: an account's search pages followed by the program's results page. The left soft
// key starts a search with the current search page (or the one used last) and stops a running one;
// an offline account is offered to connect instead, and a page that refuses what was typed keeps
// the search from starting. Rows arrive through AddSearchResult while the dialog is open and busy,
// and a row without a contact ends the search. User-interface thread only.
#pragma once

#include "Zel/shell/dialogs/SettingsDialog.h"

#include <vector>

struct SearchResultRow;
class SearchResultsPage;

// One row as the results list keeps it.
struct SearchResultEntry {
    int contactId;
    // The contact the row came with. A temporary one was made to show the row, and goes with it
    // unless something else has taken it up; 0 once a chat stands on it.
    int rowContact;
    CZELArray<int> images;
    CZELString texts[6];  // account, nickname, first name, last name, e-mail, gender and age
};

class CSearchDialog : public CSettingsDialog {
public:
    explicit CSearchDialog(unsigned accountId);
    ~CSearchDialog() override;

    // Makes this the dialog that AddSearchResult reaches.
    void OnInitDialog() override;
    void BuildPages(SettingsPageList& list) override;
    int GetSoftKeyCap(TSoftKey key, CZELString& caption) override;
    void OnSoftKey(TSoftKey key) override;

    // Search or Stop, as the left soft key.
    void StartOrStop();
    // The most rows one search lists: a server may answer with ever more, each holding a temporary
    // contact of the account. The row that reaches it ends the search, as Stop does.
    enum { MaxRows = 500 };

    // A row of the running search; null or contact id 0 ends it. Dropped while not busy.
    void AddResult(const SearchResultRow* row);
    // The rows go (a new search, Clear, the dialog's end), and with them their temporary contacts
    // that nothing else has taken up: each account holds only so many.
    void ClearResults();
    // "Send message" on a row shown with contact shown opened the chat on chat: every row shown with
    // it chats there from now on.
    void RowsChatWith(int shown, int chat);
    bool IsBusy() const { return busy != 0; }
    unsigned AccountId() const { return accountId; }
    std::vector<SearchResultEntry>& Results() { return results; }
    int ResultsPageId() const { return resultsPage; }

private:
    // Whether a row shown holds contactId as its own temporary contact; if so the look-up that gave
    // it again is forgotten.
    bool TakeRepeatedRow(int contactId);

    unsigned accountId;
    volatile long busy;
    int lastSearchPage;
    int resultsPage;
    SearchResultsPage* resultsWindow;
    std::vector<SearchResultEntry> results;
};

// The gender letter and age of a row: "M - 25", "25", "F", "".
CZELString SearchGenderAgeText(unsigned char gender, int age);
// Runs the dialog over owner; while it runs, AddSearchResult reaches it.
void ShowSearchDialog(HWND owner, unsigned accountId);
// The open search dialog, null when none.
CSearchDialog* CurrentSearchDialog();
// A row that is not (or no longer) shown: its contact goes when it is a temporary one that nothing
// else has taken up.
void DropSearchRowContact(int contactId);
