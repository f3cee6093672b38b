// WexAccount: one account of the Wex network. It lives on its own queue of the bus
// (ServiceEventListener): the protocols manager's commands and the connection service's notices
// reach it there, one at a time on the queue's thread, which does all protocol work. It answers the
// manager with ACC_ notifications.
//
// Concerns, one file each: WexAccount.cpp (life, slots, notifications), AccountPresentation.cpp
// (settings, status table, icons, menus), AccountConnection.cpp (connect, disconnect, the receive
// loop), AccountSignOn.cpp (the frames of the sign-on), AccountTimers.cpp (keep-alive and
// reconnection), AccountRoster.cpp (the server-side list, its edits, privacy and authorisation),
// AccountDetails.cpp (details and search), AccountMessages.cpp (messages and typing notices both
// ways), AccountPresence.cpp (contacts' presence and icons, x-statuses).
//
// Other threads never touch the account's members. The keep-alive timer (called on the program's
// window thread) and the menu callbacks (on the user interface's thread) find the account by its id
// in the plug-in's registry and post a request to its queue; the reconnect thread only posts the
// status request it was given. Status is atomic so the timer can tell when to end.
#pragma once

#include "Wex/proto/FlapFramer.h"
#include "Wex/proto/ListCommands.h"
#include "Wex/proto/MetaCommands.h"
#include "Wex/proto/ServerList.h"
#include "Wex/proto/SignOnReplies.h"
#include "Wex/proto/account/AccountSettings.h"

#include "Zel/core/plugin/DelayedPost.h"
#include "Zel/core/plugin/ServiceEventListener.h"
#include "Zel/core/plugin/WaitingRequests.h"
#include "ZELCommon/ZELCriticalSection.h"

#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <vector>

class IConnectionManager;
class IContactListData;
class CMenuItem;
namespace Wex {
struct OfflineMessage;
struct SearchReply;
}

class WexAccount : public ServiceEventListener {
public:
    WexAccount(Services::CServicesManager* services, unsigned accountId, unsigned ownerQueue);
    ~WexAccount() override;

    WexAccount(const WexAccount&) = delete;
    WexAccount& operator=(const WexAccount&) = delete;

    // Slots (ServiceEventListener).
    CZELString GetListenerName() override;
    int Load() override;
    int PublishIcons() override;
    int Unload() override;
    int GetDisplayName(CZELString* out) override;
    int SetStatus(int status) override;
    int GetStatus() override;
    int GetStatusInfo(int status, StatusEntry* out) override;
    int GetStatusMenu(intptr_t iconIndex, CPopupMenu* menu) override;
    int GetContactIcons(int contactId, StatusInfo* out) override;
    int GetSettingsPages(void* pages) override;
    int FillAccountMenu(CPopupMenu* menu) override;
    int FillGroupMenu(int groupId, CPopupMenu* menu) override;
    int FillMainMenu(CPopupMenu* menu) override;
    int GetOwnDetailsPages(void* pages) override;
    int GetContactDetailsPages(int contactId, void* pages) override;
    int ChangeLanguage(CZELString language) override;
    int GetSearchPages(void* pages) override;
    int RequestAuthorization(int contactId) override;
    int SendInstantMessage(MessageRecord* message) override;
    int SetTyping(int contactId, bool stopped) override;
    int OnConnectResult(CConnection* connection, int result) override;
    int OnDataReceived(CConnection* connection, int length) override;
    int OnDisconnected(CConnection* connection, int reason) override;
    int OnErrorText(CConnection* connection, const CZELString& text) override;
    int OnOtherMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override;

    // The server-side list (AccountRoster.cpp). Each edit goes out as commands; the local list and
    // the contact list change only when the server acknowledges it.
    int AddGroup(CZELString name) override;
    int RenameGroup(int groupId, CZELString name) override;
    int DeleteGroup(int groupId) override;
    int RenameContact(int contactId, CZELString alias) override;
    int MoveContact(int contactId, int groupId) override;
    int DeleteContact(int contactId) override;
    // A contact the program put in the list itself (a search row's "Send message"): it stands for
    // the buddy item of its number from now on, in place of his temporary contact, which goes.
    int OnContactAdded(int contactId) override;
    // The contact menu: the program's contact commands filtered, the list's own items added.
    int FillContactMenu(int contactId, CPopupMenu* menu) override;
    // The chat menu: a pending authorisation request's answers and the x-status request
    // (AccountChatMenu.cpp).
    int FillChatMenu(int contactId, CPopupMenu* menu) override;
    // A search result's menu: the search dialog hands the result's contact id as the item.
    int FillSearchResultMenu(void* resultItem, CPopupMenu* menu) override;
    // A string property of a contact; safe from any thread (the contact list guards itself).
    CZELString ContactProperty(int contactId, const wchar_t* name);
    // Asks the server whether an offline contact is there after all.
    void CheckContactStatus(int contactId);
    // From the add-contact dialog: uin with nick into the contact list's group groupId.
    void AddContactToServerList(int groupId, const CZELString& uin, const CZELString& nick);
    // From the add-contact dialog: uin with nick into the server-list group named group (letter
    // case aside, the last of that name); none of that name adds nothing and warns.
    void AddContactToGroupNamed(const CZELString& group, const CZELString& uin, const CZELString& nick);
    // type: 2 visible, 3 invisible, 14 ignore list.
    void AddToPrivacyList(int contactId, unsigned short type);
    void RemoveFromPrivacyList(int contactId, unsigned short type);
    // Authorisation: asked of a contact with text; a contact's request granted, declined or ignored.
    void SendAuthorizationRequest(int contactId, const CZELString& text);
    enum AuthAnswer { AuthGrant, AuthDeny, AuthIgnore };
    void AnswerAuthorization(int contactId, AuthAnswer answer);
    // The privacy status (1-5) the account holds; 0 before any is known.
    int GetPrivacyStatus() const { return PrivacyMode; }

    // Details and search (AccountDetails.cpp). RequestDetails asks for the details of a contact (0:
    // the user's own) and remembers what the reply is for.
    void RequestDetails(int contactId);
    // The own-details pages' changes of one page, sent as one save request while signed on; without
    // a connection nothing goes out and the user is told.
    void SaveOwnDetails(const Wex::TlvChain& details);
    // The search request the search pages fill before PM_SEARCH.
    struct SearchRequest {
        unsigned char kind = 0;  // 0 by number, 1 by e-mail, 2 white pages
        unsigned uin = 0;
        CZELString email;
        Wex::WhitePagesForm form;
    };
    SearchRequest& GetSearchRequest() { return searchRequest; }
    int Search(intptr_t page) override;

    // The settings pages (queue thread only). They are made on the queue, so they read the record
    // here; what they store comes back through the queue as well.
    const WexAccountSettings& CurrentSettings() const { return Settings; }
    Services::CServicesManager* Bus() const { return services; }
    // The login page's values; a new id (letter case aside) re-announces the account's caption.
    void StoreLogin(const CZELString& uin, const Wex::Md5Digest& digest);
    // The options page's six flags, each change refreshed at once where it shows.
    void StoreOptions(const WexAccountSettings& options);

    // ACC_WARNING with text; ACC_NAME_CHANGED.
    void ReportWarning(const CZELString& text);
    void NotifyAccountNameChanged();

    // The keep-alive timer's callback; context is the account id. Runs on the program's window
    // thread: it only asks the account's queue to send the frame. The milliseconds to the next call,
    // 0 (the timer ends) once the account is gone or below Online.
    static unsigned KeepAliveTick(intptr_t context);

    // The status the account is in; safe from any thread.
    int CurrentStatus() const { return status.load(); }

    // The user's own texts of x-status entry (0-based); safe from any thread.
    XStatusText GetXStatusText(int entry);
    void SetXStatusText(int entry, const XStatusText& text);

    // Requests the menus' callbacks post to the queue (class AccountRequestClass).
    enum Request {
        RequestKeepAlive = 1,
        RequestMenuStatus = 2,   // p1 status
        RequestXStatus = 3,      // p1 index
        RequestPrivacy = 4,      // p1 mode
        RequestContactXStatus = 5,  // p1 contact id: ask the contact for its x-status's texts
        RequestSignOnLimit = 6,     // p1 sign-on attempt: its time limit has passed
    };
    // Posts request with value to the account's queue; false when it could not be posted.
    bool PostRequest(int request, intptr_t value);

    enum { XStatusCount = 35, KeepAliveInterval = 120000, ReconnectDelay = 15000, DefaultSignOnLimit = 60000 };
    // How many details requests, and how many list edits, wait for their answers at most; a new one
    // takes the oldest's place.
    enum { MaxPendingDetails = 64, MaxPendingEdits = 1000 };
    // How many sent messages' pieces a contact's client may still acknowledge; a new one takes the
    // oldest's place.
    enum { MaxAwaitedAcks = 1000 };
    // How long a sign-on may take, in milliseconds, from the first connect result until the server
    // reports the account's status: the connection service's own limits end with that result, and a
    // server that stays silent would keep the account connecting for good. The tests' build of the
    // plug-in shortens it.
    static std::atomic<unsigned> SignOnLimit;

private:
    // Presentation (AccountPresentation.cpp).
    bool StatusRow(int status, StatusEntry& out);
    void NotifyStatus(int status);
    void BuildStatusMenu(CPopupMenu& out);
    void FillXStatusMenu(CPopupMenu& out);
    void FillPrivacyMenu(CPopupMenu& out);
    int XStatusImage();
    int PrivacyImage(int mode);
    void OnMenuStatus(int status);


    // Messages (AccountMessages.cpp).
    void HandleMessageFamily(unsigned short subtype, const unsigned char* frame, size_t size);
    void HandleIncomingMessage(const unsigned char* frame, size_t size);
    void HandleClientAnswer(const unsigned char* frame, size_t size);
    void HandleTypingNotice(const unsigned char* frame, size_t size);
    void SendMessageChunks(const Wex::ServerListItem& item, const MessageRecord& message);

    // Presence and x-statuses (AccountPresence.cpp).
    void HandleBuddyFamily(unsigned short subtype, const unsigned char* frame, size_t size);
    void HandleLocationFamily(unsigned short subtype, const unsigned char* frame, size_t size);
    void HandleArrival(const unsigned char* frame, size_t size);
    void HandleDeparture(const unsigned char* frame, size_t size);
    void HandleStatusAnswer(const unsigned char* frame, size_t size);
    // Every contact shown offline and not typing: the account's session has ended.
    void MarkContactsOffline();
    void SetXStatus(int index);
    void AskForXStatus(Wex::ServerListItem& item);
    // "Request x-status" for a contact that is online and shows an x-status; false for any other.
    bool XStatusRequestItem(int contactId, CMenuItem& out);
    void AnswerXStatusQuery(const unsigned char* frame, size_t size);
    void DeliverXStatusReply(const CZELString& uin, const CZELString& title, const CZELString& description);

    // Connection (AccountConnection.cpp).
    IConnectionManager* ConnectionService();
    int Connect(int status);
    void ChangeOnlineStatus(int status);
    // The user's own end of the session (Offline, or the account unloading): the sign-off frame goes
    // first. Disconnect alone ends a session that is lost or refused.
    void SignOff();
    int Disconnect();
    // Closes, forgets and destroys the connection in use, if any.
    void DropConnection();
    // Starts a connection to host:port: 0, or Connect's failure code (no connection is then kept).
    int OpenConnection(const CZELString& host, int port);
    void HandleFrame(const unsigned char* frame, size_t size, const Wex::FlapPacket& header);
    void SendPacket(const Wex::Bytes& frame);
    unsigned short NextFlapSequence();

    // Sign-on (AccountSignOn.cpp).
    void DispatchSnac(const unsigned char* frame, size_t size);
    void HandleChannel1(const unsigned char* frame, size_t size);
    void HandleChannel4(const unsigned char* frame, size_t size);
    void HandleAuthFamily(unsigned short subtype, const unsigned char* frame, size_t size);
    void HandleServiceFamily(unsigned short subtype, const unsigned char* frame, size_t size);
    void HandleListFamily(unsigned short subtype, const unsigned char* frame, size_t size);
    void HandleMetaFamily(unsigned short subtype, const unsigned char* frame, size_t size);
    void HandleSelfInfo(const unsigned char* frame, size_t size);
    void CompleteLogin();

    // Server-side list (AccountRoster.cpp).
    struct PendingListEdit {
        enum Kind { Add = 1, Update = 2, Delete = 3, MoveDelete = 4, MoveAdd = 5 };
        unsigned requestId = 0;
        int kind = 0;
        Wex::ServerListItem item;
    };
    IContactListData* ContactList();
    IProtocolsManager* ProtocolsManager();
    void RequestServerList();
    // Keeps name's unanswered authorisation request for the list's next copy.
    void CarryAuthRequest(const CZELString& name);
    // Whether the anti-spam filter holds a request for authorisation from this account's stranger of
    // the temporary contact. Such a request is not the user's to answer before it reaches him.
    bool AuthRequestHeldFor(int tempContactId);
    void LoadCachedServerList();
    void SaveListCache();
    void HandleRoster(const unsigned char* frame, size_t size);
    void HandleListAck(const unsigned char* frame, size_t size);
    void HandleAuthRequestNotice(const unsigned char* frame, size_t size);
    void HandleAuthReplyNotice(const unsigned char* frame, size_t size);
    void SyncServerList();
    // After the merge: the carried strangers the list now holds lose their temporary contacts; the
    // others' items stand for those again.
    void TakeInCarriedStrangers();
    void ApplyListEdit(const PendingListEdit& edit);
    void SetPrivacyStatus(int mode, bool forceSend);
    // A request id no pending edit holds.
    unsigned NewListRequestId();
    // An item id no item and no pending edit holds; 0 when none is left.
    unsigned short NewItemId();
    // Sends the item with the command (0x08 add, 0x09 update, 0x0A delete) and remembers it.
    void SendListEdit(unsigned short subtype, int kind, const Wex::ServerListItem& item);
    // The contact's item as the server will hold it once his renames and moves still waiting are
    // applied: what a new edit of him is built from.
    Wex::ServerListItem AsWaitingEditsLeaveIt(const Wex::ServerListItem& contact) const;
    int CreateGroupContact(const Wex::ServerListItem& group);
    int CreateListContact(int groupId, const CZELString& uin, const CZELString& alias);
    // Sets a contact's privacy flag bytes to membership; true when one changed.
    bool WritePrivacyFlags(int contactId, const Wex::PrivacyMembership& membership);
    void NotifyIcons(int contactId);
    // Pushes the icons of every online contact again; recognisedOnly: only those whose client
    // is recognised.
    void RefreshOnlineContacts(bool recognisedOnly);

    // What the presence and message code provides to the list and details code: a
    // contact's icons (AccountPresence.cpp), an incoming text for a contact's chat, through the
    // anti-spam filter for a sender who is not in the list (true when it reached the list; keptFor:
    // the temporary contact the filter kept it back from, else 0), and an offline message
    // (AccountMessages.cpp).
    StatusInfo BuildContactIcons(int contactId);
    bool DeliverIncomingMessage(const CZELString& uin, int flags, int kind, const CZELString& text,
                                const CZELString& secondText, int* keptFor = nullptr);
    void DeliverOfflineMessage(const Wex::OfflineMessage& message);

    // Details and search (AccountDetails.cpp).
    void HandleInfoReply(const unsigned char* frame, size_t size);
    void HandleSearchReply(const Wex::SearchReply& reply);
    // A reply neither a hit nor details: one of the waiting search ends it, unless more follow.
    void HandleUnreadableReply(const unsigned char* frame, size_t size);
    void ParseUserDetails(unsigned short subtype, const unsigned char* frame, size_t size);
    void RunSearchRequest();
    // The waiting search, if any, ends with no more rows: its answer can no longer come.
    void EndWaitingSearch();
    unsigned OwnUinNumber() const;
    // The own number as text: the one the login reply named for an e-mail login, else the login id.
    CZELString OwnUinText() const;

    // Timers (AccountTimers.cpp).
    void StartReconnect();
    void StopReconnect();
    void StartKeepAlive();
    void StopKeepAlive();
    void SendKeepAlive();
    // The sign-on's time limit (AccountTimers.cpp): started on the first connect result of a
    // sign-on, stopped once it ends either way; on the limit the attempt ends as a failed connect.
    void StartSignOnLimit();
    void StopSignOnLimit();
    void OnSignOnLimit(unsigned attempt);

    AccountValues values;

    WexAccountSettings Settings;
    std::atomic<int> status;
    int RequestedStatus;
    CConnection* Connection;
    Wex::FlapFramer framer;
    unsigned short FlapSequence;
    Wex::LoginReply LoginReply;
    // The connection open now goes to the main server the login reply named: its hello is answered
    // with the reply's cookie. The reply's host is gone to once a sign-on; a main server that closes
    // before its hello ends the sign-on as any lost connection does, or it was connected to again
    // and again, without pause, for as long as it took connections.
    bool CookieDue;
    unsigned char PrivacyMode;
    // The user chose PrivacyMode during a sign-on, before the server's list (and its privacy item)
    // had come whole: the end of the sign-on applies it to the list's item in place of the value
    // that item holds. Added at once, as to a list without one, it stood beside the list's own.
    bool PrivacyChoiceWaiting;
    Wex::ServerList ServerList;
    // False from the list request until the list's last frame: the copy then holds only what has
    // come of the list, and is not stored over the cache of a whole one. Roster frames are taken
    // only while it is false.
    bool ServerListWhole;
    // The cache bytes of the items the list's frames brought since it was asked for: taken up to
    // Wex::ServerList::MaxBytes.
    size_t ServerListBytes;
    // The names whose authorisation requests were still unanswered when the list was asked for
    // again, or came while it was coming: its new copy marks them once it has come whole. Each name
    // once, and no more than the list holds: peers' requests while a server never ends the list
    // would otherwise pile up.
    std::set<CZELString> AuthRequestsCarried;
    // The strangers kept out by the anti-spam filter when the list was asked for again, by name, with
    // the temporary contacts that stand for them. One the new list holds was added by the user
    // elsewhere: his temporary contact goes once the list is merged, and the filter hands what it
    // kept of his to the list's contact. Any other is linked to his temporary contact again. No more
    // than the list holds.
    std::map<CZELString, int> StrangersCarried;
    // The list edits of this connection that wait for their acknowledgements, oldest first, found by
    // request id; the connection's end drops them, so a later session's acknowledgement applies none
    // of them. No more than MaxPendingEdits: a server that acknowledges none would grow them without
    // end within a session.
    WaitingRequests<PendingListEdit> PendingEdits{size_t(MaxPendingEdits)};
    // The ids this session's adds handed to the server that it has not said are free again (a
    // refused add, an acknowledged delete), and those of moved items whose delete it has not
    // acknowledged. An edit that gave way above may still be applied there: its id is not handed out
    // again, or the server's list would hold two items of one id. One bit an id, so a server that
    // answers nothing cannot grow it past the id space; the next list asked for starts it anew.
    Wex::ServerList::ItemIdSet IdsHandedOut;
    // The details requests of this session that wait for their answers, oldest first: the meta
    // sequence and the contact asked about (0: the own details). A server that answers none would
    // otherwise fill every sequence, and no free one would be left to pick.
    struct PendingDetail {
        unsigned short sequence;
        int contactId;
    };
    WaitingRequests<PendingDetail> PendingDetails{size_t(MaxPendingDetails)};
    // The pieces of messages sent, by the cookie each went with: only a contact's answer naming one
    // of his marks its message delivered, and once. Answers with cookies of the peer's own making
    // reach nothing, so a flood of them costs the list and the window nothing.
    struct AwaitedAck {
        int contactId;
        unsigned cookie1, cookie2;
    };
    WaitingRequests<AwaitedAck> AwaitedAcks{size_t(MaxAwaitedAcks)};
    SearchRequest searchRequest;
    // The search of this session that waits for its last hit, by its meta sequence: hits of any
    // other (none asked, one replaced since, one of an earlier session) make no row and no contact.
    bool SearchWaiting;
    unsigned short SearchSequence;
    CZELCriticalSection xStatusLock;  // guards XStatusTexts
    std::vector<XStatusText> XStatusTexts;
    int XStatusIndex;
    // The contacts (normalised names) asked for their x-status's texts in this session whose answer
    // has not come: only an answer to the account's own question is shown, and once. One entry a
    // name, and only names the account's list holds.
    std::set<CZELString> XStatusAsked;
    bool SignedOn;
    // The sign-on's closing frames have gone out on this connection: a list ended again does not
    // send them, or start the keep-alive, a second time. The server's reports of the own status are
    // taken from then on.
    bool LoginCompleted;
    // The service frames of the set-up (families 01/03, versions 01/18, rates 01/07) answered on
    // this connection, one bit each: each is answered once. Sent again, the rates emptied the list
    // and asked for it anew, and whatever roster frame came next became the whole list.
    unsigned SetUpAnswered;
    // The sign-on's own frames taken on this connection: the server's hello once, the auth key and
    // the login reply each only in answer to the account's request. Sent later, a hello or a key
    // started the sign-on again on a session already up, and a login reply sent it to another host.
    bool HelloAnswered;
    enum SignOnWait { WaitNothing, WaitAuthKey, WaitLoginReply };
    SignOnWait SignOnWaiting;
    // Asks the account's queue, after the delay, for the status to restore (PM_SET_STATUS, as the
    // manager would).
    DelayedPost ReconnectThread;
    // The running sign-on's time limit (AccountTimers.cpp), from its first connect result until the
    // account's status is reported; the attempt it belongs to, so a late request is told from a
    // current one; and the host the account is connected to, for the text that tells of it.
    DelayedPost SignOnTimer;
    unsigned SignOnAttempt;
    CZELString ConnectedHost;
    int RestoreStatus;
    bool loaded;
};

// The message class of the account's own requests (PostRequest).
extern const ZEL_GUID AccountRequestClass;
