// MrimAccount: one account of the network. It lives on its own queue (ServiceEventListener) and
// every piece of its state (the connection, the packet reader, the sequence counter, the contact
// model and the pending requests) is touched on that queue's thread only: the ping timer, the
// reconnection thread and the menu actions run elsewhere and post to the queue instead.
//
// Session: Offline -> (redirector connection) Connecting -> (session connection, hello, login)
// Online; a lost session goes Offline and a reconnection thread asks for the last status again
// after a delay.
#pragma once

#include "Dax/MrimContactList.h"
#include "Dax/proto/MrimRequests.h"
#include "Dax/proto/PacketReader.h"
#include "Zel/core/plugin/DelayedPost.h"
#include "Zel/core/plugin/ServiceEventListener.h"
#include "Zel/core/plugin/WaitingRequests.h"

#include "ZELCommon/ZELCriticalSection.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class IConnectionManager;
class IProtocolsManager;
class IContactListData;

struct MrimSettings {
    CZELString accountName;  // the address used as login
    CZELString password;
    CZELString serverHost;  // the redirector
    unsigned port = 2042;
    bool emailNotify = true;
    bool hideEmailBtn = false;
    // Outside web addresses: the web-authentication page and the pages it leads to.
    CZELString webAuthAddress;
    CZELString mailPageAddress;
    CZELString userInfoAddress;
};

// What the search panes fill and Search sends.
struct SearchQuery {
    int kind = 0;  // 0 by address, 1 by fields
    CZELString email;
    Mrim::SearchFields fields;
};

class MrimAccount : public ServiceEventListener {
public:
    MrimAccount(Services::CServicesManager* services, unsigned accountId, unsigned ownerQueue);
    ~MrimAccount() override;

    CZELString GetListenerName() override;
    int Load() override;
    int PublishIcons() override;
    int Unload() override;
    int GetDisplayName(CZELString* out) override;
    int SetStatus(int status) override;
    int GetStatus() override;
    int GetStatusMenu(intptr_t iconIndex, CPopupMenu* menu) override;
    int GetContactIcons(int contactId, StatusInfo* out) override;
    int FillAccountMenu(CPopupMenu* menu) override;
    int FillGroupMenu(int groupId, CPopupMenu* menu) override;
    int FillContactMenu(int contactId, CPopupMenu* menu) override;
    int FillChatMenu(int contactId, CPopupMenu* menu) override;
    int FillMainMenu(CPopupMenu* menu) override;
    int AddGroup(CZELString name) override;
    int RenameGroup(int groupId, CZELString name) override;
    int DeleteGroup(int groupId) override;
    int RenameContact(int contactId, CZELString name) override;
    int MoveContact(int contactId, int groupId) override;
    int DeleteContact(int contactId) override;
    // A contact the program put in the list itself (a search row's "Send message").
    int OnContactAdded(int contactId) override;
    int SendInstantMessage(MessageRecord* message) override;
    int GetSettingsPages(void* pages) override;
    int GetOwnDetailsPages(void* pages) override;
    int GetContactDetailsPages(int contactId, void* pages) override;
    int ChangeLanguage(CZELString language) override;
    int GetSearchPages(void* pages) override;
    int Search(intptr_t kind) override;
    int FillSearchResultMenu(void* resultItem, CPopupMenu* menu) override;
    int SetTyping(int contactId, bool stopped) override;
    int OnConnectResult(CConnection* connection, int result) override;
    int OnDataReceived(CConnection* connection, int length) override;
    int OnDisconnected(CConnection* connection, int reason) override;
    int OnErrorText(CConnection* connection, const CZELString& text) override;
    int OnOtherMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override;

    // From other threads: the ping timer's tick (the milliseconds to the next one, 0 to stop) and a
    // menu item's choice; both only post to the queue.
    unsigned PingTick();
    void PostMenuAction(int action, int value, intptr_t context);

    // Actions of the menus (DAX_MENU_ACTION).
    enum MenuAction {
        ActionSetStatus = 1,
        ActionOpenInbox,
        ActionAddContact,      // value: group id, 0 for none
        ActionAddListContact,  // value: contact id
        ActionAuthRequest,
        ActionWakeUp,
        ActionAccept,
        ActionDecline,
        ActionIgnore,
        ActionVisibleOn,
        ActionVisibleOff,
        ActionInvisibleOn,
        ActionInvisibleOff,
        ActionIgnoreOn,
        ActionIgnoreOff,
    };

    // The web-authentication link of a page for the current session key.
    CZELString WebLink(const CZELString& page) const;
    // Asks the server for a web-session key; kind says what to do with it (0 own details, 1 mail
    // notice with text, 2 open the mailbox). The key that answers it does that once.
    void RequestWebSession(int kind, const CZELString& text);
    // Sends the add-contact request of the add-contact dialog.
    void RequestAddContact(int groupId, const CZELString& email, const CZELString& nickname);

    // What the plug-in's windows show. They run on the user interface's thread, so they read a copy
    // taken under the lock that every change of these values takes.
    struct WindowView {
        CZELString accountName;
        bool passwordStored = false;
        bool emailNotify = true;
        bool hideEmailBtn = false;
        CZELString webSessionKey;
        CZELString userInfoAddress;
        int status = 0;
    };
    WindowView View() const;
    // The redirector as stored, which the next login reads (2042 without a port), for a window's
    // thread: the account's own copy is read only when it connects.
    void StoredServer(CZELString& host, unsigned& port) const;
    // The web link of a page from a view's name and key, for a window's thread.
    CZELString WebLinkFor(const WindowView& view, const CZELString& page) const;
    // The account's group names in the contact-list data, which any thread may read.
    std::vector<CZELString> OfferedGroupNames() const;
    // A contact's property from the contact-list data ("Account name", "CL Alias").
    CZELString ContactProperty(int contactId, const wchar_t* name) const;
    // Runs work on the account's queue: what windows hand the engine goes there, so the connection,
    // the sequence counter and the model keep one thread.
    void PostTask(std::function<void(MrimAccount&)> task);

    // On the queue: what the windows hand over.
    // The account pane's values: the name (empty: keep) and, when changed, the password; a login
    // reads the old pair or the new one, never a mix.
    void ApplyAccountPane(const CZELString& accountName, bool newPassword, const CZELString& password);
    // The advanced pane's values, the redirector's host and port among them.
    void ApplyAdvancedPane(bool emailNotify, bool hideEmailBtn, const CZELString& serverHost, unsigned serverPort);
    // Shows or hides the e-mail cell of the top panel while on line; offline only the setting counts.
    void SetEmailButtonHidden(bool hidden);
    // The add-contact dialog's answer: the group is looked up again by name, and a group gone since
    // the dialog opened adds nothing and says so.
    void AddContactFromDialog(const CZELString& groupName, const CZELString& email, const CZELString& nickname);
    // The add-contact dialog does not open without a group to add to.
    void WarnNoGroups();
    // The authorisation request with the reason the user confirmed.
    void SendAuthRequest(int contactId, const CZELString& reason);
    // The search panes' fields.
    void SetSearchEmail(const CZELString& email);
    void SetSearchFields(const Mrim::SearchFields& fields);

private:
    // Services.
    IConnectionManager* Connections() const;
    IProtocolsManager* Manager() const;
    IContactListData* Data() const;

    // Settings.
    void LoadSettings();
    void SaveSettings();

    // The text number of what a login lacks (name, password, redirector), -1 when nothing.
    int MissingSetting() const;

    // Notices to the owner queue.
    void PostStatus(int shown);
    void PostWarning(const CZELString& text);
    void PostIcon(int code, int position, int image);

    // Packets.
    void SendPacket(unsigned command, const Mrim::Bytes& body, unsigned sequence = 0);
    unsigned NextSequence() { return unsigned(nextSequence++); }
    void Dispatch(const Mrim::Packet& packet);

    // Session.
    int ConnectOrChangeStatus(int newStatus);
    void OnRedirectorData(const unsigned char* bytes, size_t length);
    void FinishRedirect();
    void ConnectToSession();
    void GoOffline();
    void DropConnection();
    void LoseSession();
    // Offline with "Can't connect to" and the host, then tried again as after a lost connection.
    void FailConnect();
    void SendLogin();
    void OnHelloAck(const Mrim::Packet& packet);
    void OnLoginAck();
    void OnLoginRejected(const Mrim::Packet& packet);
    void OnLogout(const Mrim::Packet& packet);
    void OnConnectionParams(const Mrim::Packet& packet);
    void OnUserInfo(const Mrim::Packet& packet);
    void OnMailboxStatus(const Mrim::Packet& packet);
    void OnNewMail(const Mrim::Packet& packet);
    void OnWebSessionKey(const Mrim::Packet& packet);
    void StartPingTimer();
    void StopPingTimer();
    void StartReconnectThread();
    void StopReconnectThread();
    // The sign-on's time limit: started on the sign-on's first connect result (the redirector's),
    // stopped once the login is answered or the account goes offline; on the limit the attempt ends
    // as a failed connect.
    void StartSignOnLimit();
    void StopSignOnLimit();
    void OnSignOnLimit(unsigned attempt);
    // Adds the mail cell once, or repaints it; removes it.
    void ShowMailIcon(bool show);

    // Messages.
    void OnIncomingMessage(const Mrim::Packet& packet);
    void OnMessageStatus(const Mrim::Packet& packet);
    void OnAuthorizeAck(const Mrim::Packet& packet);
    // A contact's grant of his authorisation: his waiting mark goes and a line tells the user.
    void ApplyGrant(MrimContact& contact);
    // After an acknowledgement of an add: the grants that came before it reach the contacts added.
    void ApplyGrantsBeforeAdd();
    void OnOfflineMessage(const Mrim::Packet& packet);
    // Turns an incoming text into a message record and delivers it; true for a text message (one
    // that gets a receipt).
    bool FormatIncomingMessage(const CZELString& sender, unsigned flags, const unsigned char* bytes, size_t length,
                               const CZELString* date);
    void DeliverIncomingMessage(const CZELString& sender, int flags, int kind, const CZELString& text);
    // Whether a message from sender reaches the list: a contact of it, or anyone while messages
    // from outside the list are taken.
    bool TakesMessagesFrom(const CZELString& sender);
    // A contact of the list the server's list does not hold (yet) under sender's address: one let
    // through before, or one the list kept from the last session while the server's list is still
    // to come. 0 when none.
    int ListContactOutsideServerList(const CZELString& sender);
    void SendWakeUp(int contactId);
    void AnswerAuthorization(int contactId, int action);

    // Contact and group operations.
    void OnContactAck(const Mrim::Packet& packet);
    void SetListFlag(int contactId, bool on, unsigned flag);
    bool CanChangeList() const;
    // Whether SendPacket would put a packet on the wire now.
    bool CanSend() const;

    // Menus and directory.
    void OnMenuAction(int action, int value, intptr_t context);
    void RequestContactDetails(const CZELString& email);
    void OnAnketa(const Mrim::Packet& packet);
    // The waiting search, if any, ends with no more rows: its answer can no longer come.
    void EndWaitingSearch();

    MrimSettings settings;
    std::atomic<int> status{0};
    int wantedStatus = 0;
    int loginStatus = 0;  // the status the login carried
    CConnection* connection = nullptr;
    bool redirectorPhase = false;
    std::string redirectorAnswer;
    CZELString sessionHost;
    unsigned sessionPort = 0;
    Mrim::PacketReader reader;
    unsigned generation = 0;  // advanced whenever the session's connection goes
    int nextSequence = 1;
    unsigned unreadMail = 0;
    unsigned unreadTold = 0;     // the unread count the user was last told of, across sessions
    bool mailIconShown = false;  // the mail cell is among the account's cells
    std::atomic<unsigned> pingInterval{0};
    bool pingTimerStarted = false;
    DelayedPost reconnectThread;  // asks the queue for savedStatus again (PM_SET_STATUS, as the manager would)
    int savedStatus = 0;
    DelayedPost signOnLimit;
    unsigned signOnAttempt = 0;  // tells a late limit from the current sign-on's
    CZELString connectedHost;    // the host the connection in use goes to, for the text that tells of it
    std::map<std::wstring, CZELString> userInfo;
    MrimContactList contactList;
    struct SentMessage {
        unsigned sequence;
        int contactId;
        int messageNumber;  // the program's, which the acknowledgement names
    };
    // The user's messages by sequence, until the server answers them. The answers belong to the
    // connection the message went on: its end drops what waits, and no more than
    // MrimContactList::MaxPendingRequests wait, a new message taking the oldest's place.
    WaitingRequests<SentMessage> sentMessages{MrimContactList::MaxPendingRequests};
    // Addresses (lower case) whose grant came while the user's add of them waited for the server:
    // kept only while such an add waits.
    std::set<std::wstring> grantsBeforeAdd;
    std::map<int, unsigned> typingBegun;   // contact id -> Unix seconds of the last typing notice
    CZELString webSessionKey;
    // Taken by every change of the settings and the web-session key, and by View.
    mutable CZELCriticalSection viewLock;
    // The web-session requests this connection sent, oldest first: the server answers each with one
    // key, in turn, and a key does what its own request asked. A later request once took the place
    // of one still waiting, whose key then did the later one's errand and the user's went undone.
    struct WebAction {
        int kind;
        CZELString text;  // a mail notice's
    };
    enum : int { NoWebAction = -1 };
    enum : size_t { MaxPendingWebActions = 16 };
    WaitingRequests<WebAction> pendingWebActions{MaxPendingWebActions};
    SearchQuery searchQuery;
    // The sequence of the search that waits for its answer, 0 when none: an answer under any other
    // (none asked, one replaced since, one of an earlier connection) makes no row and no contact.
    unsigned searchSequence = 0;
    // The sequences of this connection's details requests that wait for their answers, oldest
    // first, no more than MaxPendingDetails: an answer under any other writes nothing.
    enum : size_t { MaxPendingDetails = 64 };
    WaitingRequests<unsigned> pendingDetails{MaxPendingDetails};
    bool loaded = false;
};
