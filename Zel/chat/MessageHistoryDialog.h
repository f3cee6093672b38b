// MessageHistoryDialog: a contact's whole stored history in a chat log, searched with a find bar,
// reloaded, deleted or saved as UTF-8 text. It scrolls with the volume keys while it is open and
// hands the keys back to whatever had them when it closes.
// A history file grows without bound (a contact may flood messages), so the log holds a window of
// the history, read a page at a time: the newest when it opens, older or newer pages as the log is
// scrolled to its top or bottom. Search, the total and "Save as..." cover the whole history, a page
// at a time.
#pragma once

#include "Zel/chat/ChatLogView.h"
#include "Zel/core/history/HistoryFile.h"
#include "Zel/prefs/SkinnedDialog.h"

#include <string>
#include <vector>

// What the dialog needs from the program around it: the information bubble and a file name to save
// to.
class IHistoryDialogServices {
public:
    virtual void ShowInfo(const CZELString& text) = 0;
    // True with a path chosen; false when the user cancelled.
    virtual bool ChooseSaveFile(HWND owner, const wchar_t* filter, std::wstring& path) = 0;

protected:
    ~IHistoryDialogServices() {}
};

class MessageHistoryDialog : public SkinnedDialog, private IChatLogHost {
public:
    enum { IdFindLabel = 1066, IdFindText = 1056, IdFindGo = 1019, IdWholeWord = 1064, IdWholeWordLabel = 1119,
           IdMatchCase = 1065, IdMatchCaseLabel = 1120 };
    enum MenuId { MenuTotal = 0, MenuRefresh, MenuDelete, MenuSaveAs, MenuClose };
    // What the log holds at most: records, and units of their names, times and texts; a page is
    // half of it.
    enum : unsigned { ShownRecords = 100, PageRecords = ShownRecords / 2 };
    static const size_t ShownUnits = 300000;

    MessageHistoryDialog(int contact, IChatLogHost* chatHost, IHistoryDialogServices* services,
                         const HistoryPlace& place = HistoryPlace());
    ~MessageHistoryDialog() override;

    void Reload();
    void ToggleFindBar();
    bool IsFindBarShown() const { return findBarShown; }
    // Searches the log for the find bar's text; a miss is told with the information bubble.
    void FindNext();
    void ShowMenu();
    // Writes the history's text, as the log shows it, after a byte-order mark; false when the file
    // could not be written.
    bool SaveAs(const std::wstring& path);
    CChatLogView* Log() const { return log; }
    // The page before or after those the log holds, in their place.
    void ShowOlder();
    void ShowNewer();
    // Where each message the log holds lies in the history file (its first record), oldest first.
    const std::vector<unsigned long long>& Shown() const { return shown; }

    void OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(WORD notifyCode, WORD id, HWND control) override;
    void OnScreenSizeChanged() override;
    int GetSoftKeyCap(TSoftKey key, CZELString& caption) override;
    void OnSoftKey(TSoftKey key) override;

private:
    void GetStyle(ITextViewHost::Style* out, int style) override { chatHost->GetStyle(out, style); }
    void GetSelectionColors(COLORREF* text, COLORREF* background) override
    {
        chatHost->GetSelectionColors(text, background);
    }
    MessageWindowSettings* GetSettings() override { return chatHost->GetSettings(); }
    void InsertText(const wchar_t*) override {}
    bool FullScreenMenus() override { return chatHost->FullScreenMenus(); }
    // A stored history: nothing to quote into, nothing to clear.
    bool IsConversation() override { return false; }
    // Asks for the page there, once the log is done moving.
    void OnLogEdge(int edge) override;

    // Shows the records from the one at first on, with the one at focus in view (at the top of the
    // log, or at its end when focus is End).
    void ShowFrom(unsigned long long first, unsigned long long focus);
    // Searches the records the log does not hold, from the one after `after` on, up to the one at
    // `before`; where the first match lies, or End.
    unsigned long long FindInHistory(const std::wstring& needle, const FindOptions& options, unsigned long long after,
                                     unsigned long long before);
    bool EntryMatches(const ChatLogEntry& entry, const std::wstring& needle, const FindOptions& options);

    int contact;
    IChatLogHost* chatHost;
    IHistoryDialogServices* services;
    HistoryPlace place;
    CHistoryPages pages;
    std::vector<unsigned long long> shown;
    bool olderLeft = false, newerLeft = false;
    bool paging = false;  // the log is being filled: its scrolling asks for nothing
    CChatLogView* log;
    bool findBarShown;
    bool tookScrollKeys;
    HWND previousScrollTarget;
};

// Runs the history of the contact modally over parent.
void RunChatSubDialog(IChatLogHost* chatHost, HWND parent, int contact, IHistoryDialogServices* services,
                      const HistoryPlace& place = HistoryPlace());

// The program's own services for the dialog: the bubble through the main window, and the program's
// file browser in save mode (the device offers no save dialog of its own).
IHistoryDialogServices* ProgramHistoryServices();
// "Message history" of the contact menu and the chat menu: the dialog over parent, with the chat
// window's fonts and colours.
void ShowMessageHistory(HWND parent, int contact);
