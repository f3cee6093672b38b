// CApplication: the one application object and the program's spine on the user-interface thread. It
// owns the global settings, the GUI resources, the contact list, the status panel and the chat
// window; it joins the bus as the queue "GUI", whose handler carries the core's events onto the
// main window as private messages; those drive the history files, the chats, the notifications and
// the accounts' keep-alive timers. Every window reaches it through TheApplication.
//
// Threads: HandleMessage runs on the queue "GUI" thread and calls only the status panel and the
// global status table directly; everything else crosses to the user-interface thread through the
// main window (SendMessage where payloads must stay alive, PostMessage for plain values).
#pragma once

#include "Zel/chat/ChatDlg.h"
#include "Zel/core/bus/RefObject.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/prefs/GlobalSettings.h"
#include "Zel/shell/alerts/AlertPlayer.h"
#include "Zel/shell/app/ApplicationBase.h"
#include "Zel/shell/app/AppTimer.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/app/StartSteps.h"
#include "Zel/shell/app/TabUpdates.h"
#include "Zel/shell/contactlist/ContactListCtrl.h"
#include "Zel/shell/notify/AccountWarnings.h"
#include "Zel/shell/notify/Notifier.h"
#include "Zel/shell/toppanel/TopPanelWnd.h"
#include "ZELCommon/ZELArray.h"
#include "ZELCommon/ZELString.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace Services {
class CServicesManager;
}
class CVersionUpdater;
struct MessageRecord;
class CFileReceivedPayload;
struct StatusEntry;

// Where the application keeps its things; empty members are the program's own (the process's bus,
// "settings.zel", "Protos\" and "History\" in the application folder, packs under it).
struct AppPlace {
    Services::CServicesManager* bus = nullptr;
    CZELString settingsFile;
    CZELString protosFolder;
    CZELString historyFolder;
    CZELString appFolder;
};

// A message that came while its contact had no chat tab.
struct PendingMessage {
    int contact;
    ChatLogEntry entry;
};

// Shell_NotifyIcon, or a stand-in.
typedef BOOL (*TrayNotifyFunction)(DWORD message, NOTIFYICONDATAW* data);

class CApplication : public CApplicationBase,
                     public IContactListCallbacks,
                     public IStatusMenuCallback,
                     public QueueReceiver,
                     public IChatWindowCallback,
                     public IOptionObserver,
                     public INotifierCallbacks {
public:
    enum { TrayIconId = 5999, WakeupWaitMs = 1000, SignOffWaitMs = 3000 };

    explicit CApplication(AppStartRecord* start, const AppPlace& place = AppPlace());
    ~CApplication() override;

    // Slots of the base.
    void OnCreate() override;
    void FocusContactList() override;
    void Layout(int sizeType, int width, int height) override;
    void OnCommand(int id, int notifyCode, HWND control) override;
    void InitServices() override;
    void OnActivate(WPARAM wParam, LPARAM lParam) override;
    void OnSettingChange() override;
    void RemoveTrayIcon() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPowerState(const wchar_t* name) override;

    // The six interfaces' operations, in slot order.
    void PostWake() override;
    void OpenChat(int contact) override;
    void ShowChatWindow() override;
    void UpdateTopPanel(int value) override;
    void ShowAccountStatusMenu(unsigned key, int cellIndex) override;
    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override;
    int SendMessageToContact(CChatDlg* window, int contact, const CZELString& text) override;
    void FillChatMenu(CChatDlg* window, int contact, CPopupMenu* menu) override;
    void OnMessagesSeen(CChatDlg* window, int contact) override;
    void ShowContactDetails(CChatDlg* window, int contact) override;
    void SetTyping(CChatDlg* window, int contact, int stopped) override;
    void RequestAuthorization(CChatDlg* window, int contact) override;
    void ApplyOption(int code);
    void OnOptionChanged(int code) override { ApplyOption(code); }
    void OpenContact(int contact, bool open) override;
    void OnUpdateReady(int build, bool download) override;

    // What the start leaves until the main window has painted once: the common controls, the tray
    // icon and the chat window. False when the common controls cannot be had.
    bool CompleteStart();
    // The chat window, made now when there is none yet; null once quitting or without a main window.
    CChatDlg* MakeChatWindow();

    // 1 when the text went to the contact's account, 0 when the account is not connected.
    int SendMessageToContact(int contact, const CZELString& text);
    // Tells the user that the account is offline and connects it when the user asks to: true when
    // it was offline (the user has been asked), false when it was not.
    bool OfferToConnect(HWND owner, unsigned account);
    // The bubble of an account's warning (account 0: the program's own text), once per run of failures.
    void ShowAccountWarning(unsigned account, const CZELString& text);
    void UpdateSoftKeys(bool withLeftKey);
    void FillGlobalStatusTable(CZELString& title, CZELArray<StatusEntry>& table);
    void ShowItemMenu();
    void OpenPreferences(int page);

    // Keep-alive timers and the tray icon.
    void UpdateTrayIcon();
    void ShowTrayIcon(bool on);
    HICON BuildStatusIcon(const CZELArray<int>& images);

    // Asks each account for the status the user last chose for it (Zel/core/accounts/ChosenStatus.h).
    void RestoreAccountStatuses();

    GlobalSettings& Settings() { return settings; }
    CGuiResources* Resources() { return resources.get(); }
    CSkinImageSet& Images() { return images; }
    CContactListCtrl* ContactList() { return contactList; }
    CTopPanelWnd* TopPanel() { return topPanel.load(); }
    CChatDlg* ChatWindow() { return chatWindow; }
    CVersionUpdater& Updater() { return *updater; }
    int GuiQueue() const { return guiQueue; }
    const CZELArray<PendingMessage>& PendingMessages() const { return pending; }
    const CZELArray<AppTimer>& Timers() const { return timers; }
    const CZELString& LastPowerState() const { return lastPowerState; }
    bool TrayIconShown() const { return trayIcon != nullptr; }
    void SetTrayNotify(TrayNotifyFunction function) { trayNotify = function; }
    // When each step of the start ended, for the start-up benchmark.
    const StartSteps& StartTimeline() const { return startSteps; }
    Services::CServicesManager& Bus() const;

protected:
    // The windows the application makes at set-up; tests put their own in.
    virtual CTopPanelWnd* NewTopPanel();

private:
    // The main window's messages (AppMessages.cpp).
    void OnIncomingMessage(const MessageRecord& message);
    // A line in the sender's chat (its tab made when there is none): the file's name and where it
    // was saved, or why it was not; a bubble too while that chat is not in front.
    void OnFileReceived(const CFileReceivedPayload& file);
    // The contact's tab, made with its pending messages (and the history before them) when there is
    // none; the window itself is left as it is.
    void MakeChatTab(int contact);
    // Keeps the message for the contact's tab, and of what waits only the newest (ConversationLimit).
    void AddPending(int contact, const ChatLogEntry& entry);
    void OnOutgoingMessage(const MessageRecord& message);
    void OnTabMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A contact who left the list: what waits for him goes.
    void ForgetContact(int contact);
    // The chat tabs' waiting pictures and names, to the tabs still open.
    void ShowTabUpdates();
    void OnUpdateMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // One of the notifier's notices (show, with its arguments), and the information alert with it.
    template <class... Params, class... Args> void Inform(void (CNotifier::*show)(Params...), Args&&... args)
    {
        if (!resources) return;
        (resources->Notifier().*show)(std::forward<Args>(args)...);
        PlayEventAlert(resources->Alerts(), AE_INFORMATION);
    }
    ChatLogEntry EntryOf(int kind, const MessageRecord& message, int image, const CZELString& name) const;
    CZELString Alias(int contact) const;
    int AppendHistory(int contact, int direction, const MessageRecord& message);
    // The application's history folder, whose contacts are named through its own bus.
    HistoryPlace OwnHistoryPlace();
    // The queue handler's parts (GuiQueue.cpp).
    void OnManagerEvent(int code, CRefObject* p1, CRefObject* p2);
    void OnContactListEvent(int code, CRefObject* p1, CRefObject* p2);
    // A batch of list changes has ended, which announced no status or name change on its way: the
    // pictures and names of the open chat tabs are read again.
    void ReadOpenTabsAgain();
    // The pictures the contact's account gives him as the contact list shows them; false when none.
    bool ListIcons(int contact, CZELArray<int>& images);
    // His name as the list holds it, to wait for his chat tab.
    void PutTabCaption(int contact);
    // Tells the window that tab updates wait, when Put said it was to be told.
    void TellTabUpdates(bool tell);
    // Keep-alive timers (AppTimers.cpp).
    void OnTimerSet(CRefObject* p1, CRefObject* p2);
    void OnTimerCancel(CRefObject* p2);
    // Ends every timer of an account that is being removed: the callbacks lie in its plug-in, which
    // is unloaded next, and the cancel the account sends as it unloads comes when the manager has
    // already dropped the account and no longer passes its notices on.
    void EndAccountTimers(unsigned account);
    void OnTimerExpired(UINT_PTR id);
    // Runs the timer's callback; false when the timer ended and was removed.
    bool RunTimer(int index);
    void ArmTimer(AppTimer& timer, long long milliseconds);
    void EnterUnattendedMode();
    void LeaveUnattendedMode();
    CZELString WakeupProgram() const;
    // Quitting (WM_CLOSE, while the window still stands): the account statuses are stored, the
    // window says it is quitting, and every account signs off; the wait for them is bounded.
    void SignOffBeforeQuit();
    // The shutdown steps, in order.
    void Shutdown();

    AppPlace place;
    GlobalSettings settings;
    CSkinImageSet images;
    std::unique_ptr<CGuiResources> resources;
    int guiQueue;
    int languageEvent;
    // The contacts whose tabs show the typing picture; the queue "GUI"'s own.
    std::set<int> typingContacts;
    // The pictures of each contact's last status since the last batch of list changes; the queue
    // "GUI"'s own.
    std::unordered_map<int, CZELArray<int>> statusImages;
    // From the queue "GUI" to the window, which is told with a post rather than waited on.
    TabUpdates tabUpdates;
    CContactListCtrl* contactList;
    std::atomic<CTopPanelWnd*> topPanel;
    CChatDlg* chatWindow;
    std::unique_ptr<CVersionUpdater> updater;
    CZELArray<PendingMessage> pending;
    AccountWarnings accountWarnings;
    CZELArray<AppTimer> timers;
    unsigned nextTimerId;
    CZELString lastPowerState;
    HICON trayIcon;
    TrayNotifyFunction trayNotify;
    bool servicesCreated;
    // Quit has begun: the statuses are stored and the accounts signing off.
    bool quitting = false;
    // The rest of the start has run (the window has painted); the preferences asked for before then.
    bool startCompleted = false;
    bool preferencesWanted = false;
    StartSteps startSteps;
};

// The program's application object, null outside its life.
extern CApplication* TheApplication;

// The program's entry: the wake-up launch, the single-instance check, the class and the window.
// True only when the main window stands.
bool InitInstance(CApplication& application, const wchar_t* commandLine);
// The message loop; the quit message's wParam, or StartFailedExitCode when the rest of the start
// failed (the window then closes) or the loop could not read its messages.
int RunMessageLoop(CApplication& application);
// The program's result when it cannot start (as when InitInstance fails): a caller (a script, the
// updater starting the new version) must not read a failed start as a run the user ended with 0.
const int StartFailedExitCode = 1;
// WinMain's body.
int ZelWinMain(HINSTANCE instance, const wchar_t* commandLine, int showCommand);
