// The fake account plug-in (see FakeAccountPlugin.h).
#include "Zel/core/tests/plugins/FakeAccountPlugin.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/accounts/PluginExports.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/net/ConnectionManagerApi.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(FAKE_ACCOUNT_PAGES)
#include "ZELCommon/ZELCommonMain.h"
#include "ZELCommon/ZELCommonResources.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#endif

extern "C" {
// These declarations give the functions C linkage, and the definitions at the end of the file keep
// it although they stand outside such a block.
int FakeAccountLog(unsigned accountId, FakeLogEntry* out, int capacity);
void FakeAccountClearLog();
int FakeAccountLive();
int FakeAccountQueue(unsigned accountId);
int FakeAccountNotify(unsigned accountId, int code, intptr_t value, const wchar_t* text, int mode);
unsigned FakeAccountTimer(intptr_t context);
}

namespace {

// The class of the tests' requests to an account, on the account's own queue.
const ZEL_GUID kControlClass = {0xFA4EAC0F, 0xFFFF, 0x4F4F, {0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF}};

#if defined(FAKE_ACCOUNT_A)
// GUID_FAKE_REFUSING is announced like the other protocol, but CreateAccountFunc returns 0 for it,
// which gives the tests a creation that fails.
const ZEL_GUID* const kServed[] = {&GUID_FAKE_A, &GUID_FAKE_REFUSING};
const wchar_t kPluginName[] = L"Fake A";
const bool kLateAfterUnload = false;
#elif defined(FAKE_ACCOUNT_B)
const ZEL_GUID* const kServed[] = {&GUID_FAKE_B};
const wchar_t kPluginName[] = L"Fake B";
const bool kLateAfterUnload = false;
#elif defined(FAKE_ACCOUNT_PROBE)
const ZEL_GUID* const kServed[] = {&GUID_FAKE_PROBE};
const wchar_t kPluginName[] = L"Probe";
// With true, PM_UNLOAD first posts CM_DISCONNECTED to the account's own queue, so the account
// still uses its values after it was told to unload.
const bool kLateAfterUnload = true;
#elif defined(FAKE_ACCOUNT_PAGES)
const ZEL_GUID* const kServed[] = {&GUID_FAKE_A};
const wchar_t kPluginName[] = L"Fake pages";
const bool kLateAfterUnload = false;
#else
#error "no fake account kind"
#endif

// The meaning of value and mode depends on the code sent with them: value is milliseconds for
// FAKE_BUSY and a contact for FAKE_TYPING; mode is a status for FAKE_SET_CONTACT_STATUS, a message
// number for FAKE_INCOMING_MESSAGE and a FAKE_NOTIFY_ choice for what Notify sends.
struct ControlPayload : CRefObject {
    ControlPayload(intptr_t value, const wchar_t* text, int mode) : value(value), text(text ? text : L""), mode(mode) {}

    intptr_t value;
    CZELString text;
    int mode;
};

// A null payload is allowed: dynamic_cast then gives null twice and the result is empty, the same
// as for a payload that carries no text.
CZELString TextOf(CRefObject* payload)
{
    if (CStringPayload* text = dynamic_cast<CStringPayload*>(payload)) return text->text;
    if (CMessagePayload* message = dynamic_cast<CMessagePayload*>(payload)) return message->message.text;
    return CZELString();
}

#if defined(FAKE_ACCOUNT_PAGES)
// A page on the foundation library's empty template; OK counts its stores in the account's value
// FAKE_VALUE_PAGE_STORES through the manager, as a real page stores its fields.
class FakePage : public UI::CZELWMUI_SettingsPan {
public:
    // The title is kept as a bare pointer, so it must outlive the page; AddPage gets string
    // literals. The manager may be null, which DoDataExchange checks.
    FakePage(IProtocolsManager* manager, unsigned account, const wchar_t* title)
        : manager(manager), account(account), title(title)
    {
    }
    CZELString GetTitle() override { return CZELString(title); }
    CZELArray<int> GetIcons() override { return CZELArray<int>(); }
    ZELTabDlg::PanResource GetResource() override { return {GetZELCommonModule(), IDD_ZELCOMMON_EMPTY_PAGE}; }

protected:
    int DoDataExchange(int save) override
    {
        // Only the pass that stores is counted, not the one that fills the page. The count starts
        // at 0, so if the manager writes nothing into it the first store gives 1.
        if (save && manager) {
            int stores = 0;
            manager->GetAccountInt(account, FAKE_VALUE_PAGE_STORES, &stores);
            ++stores;
            manager->SetAccountInt(account, FAKE_VALUE_PAGE_STORES, &stores);
        }
        return 1;
    }

private:
    IProtocolsManager* manager;
    unsigned account;
    const wchar_t* title;
};
// A constant instead of an #if lets Command keep one body for all kinds; what needs the page
// classes is cut out inside AddPage.
const bool kHasPages = true;
#else
const bool kHasPages = false;
#endif

class CFakeAccount;
// The status menu's items set the status chosen, as a real plug-in's do.
void SetStatusFromMenu(intptr_t accountId, intptr_t status);

// Guards Accounts and Log, not the fields of an account. It is released before calls to the bus or
// the manager: it is not recursive, and Record takes it inside message handlers.
std::mutex StateLock;
void SetStatusFromMenu(intptr_t account, intptr_t status);
std::vector<CFakeAccount*> Accounts;
std::vector<FakeLogEntry> Log;

void Record(unsigned accountId, int code, CRefObject* p1, CRefObject* p2)
{
    // The {0} clears the text field. The copy below stops at 63 units and wcsncpy adds no
    // terminator to a text that long, so the end of the text comes from this clearing.
    FakeLogEntry entry = {accountId, code, ValueOf(p1), ValueOf(p2), {0}};
    CZELString text = TextOf(p1);
    // The first payload's text wins; the second is looked at only when the first has none.
    if (text.IsEmpty()) text = TextOf(p2);
    if (text.GetBuffer()) wcsncpy(entry.text, text.GetBuffer(), 63);
    std::lock_guard<std::mutex> hold(StateLock);
    Log.push_back(entry);
}

// One account and the receiver of its own queue. Requests from the tests come in under
// kControlClass and make it act; commands under GUID_PROTOCOLS_MANAGER are logged and answered by
// Command. Its reports go to ownerQueue, with the protocol as message class and the account's id
// as first payload. CreateAccountFunc makes it, and DestroyAccountFunc deletes it once its queue
// is gone.
class CFakeAccount : public QueueReceiver {
public:
    // The queue stays 0 here because the bus needs the finished receiver to create one;
    // CreateAccountFunc fills it in afterwards.
    CFakeAccount(const ZEL_GUID& protocol, Services::CServicesManager* bus, unsigned id, unsigned ownerQueue)
        : protocol(protocol), bus(bus), id(id), ownerQueue(ownerQueue), queue(0), status(AccountStatus::Offline)
    {
        // The manager lets a plug-in use its values while it is being created.
        CZELString stored;
        // Becomes 1 only if the manager is on the bus and reports the name as read. The answer is
        // written back as a value of the account, so it can be looked up without reaching into
        // this object.
        char seen = Manager() && Manager()->GetAccountString(id, FAKE_VALUE_NAME, stored, 0) ? 1 : 0;
        if (Manager()) Manager()->SetAccountByte(id, FAKE_VALUE_SEEN_AT_CREATE, &seen);
    }

    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override
    {
        if (msgClass == kControlClass) {
            // A control message without a ControlPayload is ignored. The codes from FAKE_ADD_GROUP
            // to FAKE_TYPING are tested as one range, so a new list change must get a number
            // within it, or it falls through to Notify and is sent to the owner as an account
            // event.
            ControlPayload* control = dynamic_cast<ControlPayload*>(p1);
            // Sleeps inside the handler, so the account is busy for value milliseconds.
            if (control && code == FAKE_BUSY) Sleep(DWORD(control->value));
            else if (control && code == FAKE_KEEP_CHANGING) StartChanging(int(control->value));
            else if (control && code >= FAKE_ADD_GROUP && code <= FAKE_TYPING) ChangeList(code, *control);
            else if (control && (code == FAKE_BEGIN_UPDATE || code == FAKE_END_UPDATE)) ChangeList(code, *control);
            else if (control && code == FAKE_CONNECTION_LOST) LoseConnection();
            else if (control) Notify(code, *control);
            return 0;
        }
        // Has to come before the test for the manager's class below, which would drop it.
        // PM_UNLOAD posts this message to the account itself.
        if (msgClass == GUID_CONNECTION_MANAGER && code == CM_DISCONNECTED) {
            LateDisconnect();
            return 0;
        }
        if (msgClass != GUID_PROTOCOLS_MANAGER) return 0;
        // Logged before it is carried out, so codes that Command does not know appear in the log
        // too, and a command's entry stands before those it causes.
        Record(id, code, p1, p2);
        return Command(code, p1, p2);
    }

    // The thread works on this object and must have ended before the members go. After a PM_UNLOAD
    // it has already been joined and this does nothing.
    ~CFakeAccount() override { StopChanging(); }

    const ZEL_GUID protocol;
    Services::CServicesManager* const bus;
    const unsigned id;
    const unsigned ownerQueue;
    // Also the handle that CreateAccountFunc returns and DestroyAccountFunc searches for; 0 until
    // the queue exists.
    int queue;

private:
    // FAKE_KEEP_CHANGING: returns once the thread has changed the list.
    void StartChanging(int contact)
    {
        // At most one thread per account: a second request while one runs changes nothing, not
        // even the contact.
        if (changer) return;
        // Must be set before the thread starts, since the thread reads it without a lock.
        changedContact = contact;
        changer = CreateThread(nullptr, 0, &CFakeAccount::KeepChanging, this, 0, nullptr);
        // Waits in steps of 1 ms until one round is complete, or until the thread has ended.
        // Rounds that find no list do not count, so the wait goes on until the list is there.
        while (changer && changeRounds == 0 && WaitForSingleObject(changer, 1) == WAIT_TIMEOUT) {
        }
        // May live on the stack because Record only reads it during the call; payloads that go to
        // the bus are made with new.
        CRefValue started(0);
        Record(id, FAKE_KEEP_CHANGING, &started, nullptr);
    }

    // Stops and joins the thread; whether the list was still on the bus when it was stopped.
    bool StopChanging()
    {
        if (!changer) return false;
        // Asked before the flag is set, so the answer describes the bus while the thread was still
        // at work.
        const bool listThere = List() != nullptr;
        stopChanging = true;
        // The handle is closed and cleared only after the join; a null changer tells the other
        // methods that no thread uses this object.
        WaitForSingleObject(changer, INFINITE);
        CloseHandle(changer);
        changer = nullptr;
        return listThere;
    }

    // Static because CreateThread takes a plain function; the account comes in as the argument.
    // Everything it shares with the queue's handler is either atomic or fixed before the start.
    static DWORD WINAPI KeepChanging(void* self)
    {
        CFakeAccount* account = static_cast<CFakeAccount*>(self);
        for (int round = 1; !account->stopChanging; ++round) {
            // The list is found once per round and used for a burst, as a push of many items is read.
            IContactListData* list = account->List();
            if (!list) {
                // Counted separately, so that PM_UNLOAD can log how many rounds found no list on
                // the bus.
                ++account->roundsWithoutList;
                Sleep(1);
                continue;
            }
            StatusInfo info;
            // Odd rounds say Online and even ones Away, so each round's status differs from the
            // one before it.
            info.status = round & 1 ? AccountStatus::Online : AccountStatus::Away;
            info.kinds.Add(info.status);
            list->NotifyContactStatus(account->changedContact, info);
            for (int i = 0; i < 20; ++i) list->SetPropertyInt(account->changedContact, CZELString(L"Rounds"), &round);
            // Raised only after the whole burst, so StartChanging does not return in the middle of
            // the first round.
            ++account->changeRounds;
            Sleep(1);
        }
        return 0;
    }

    IProtocolsManager* Manager()
    {
        // Asked of the bus at each call instead of being kept, and null when the service is not
        // there, so callers have to check it.
        return static_cast<IProtocolsManager*>(
            bus->GetService(GUID_PROTOCOLS_MANAGER));
    }

    // Reads the value, adds one and writes it back. It returns 0 with or without a manager,
    // because Command hands this on as the answer to PM_LOAD and PM_UNLOAD.
    int Count(const wchar_t* key)
    {
        int count = 0;
        if (!Manager()) return 0;
        Manager()->GetAccountInt(id, key, &count);
        ++count;
        Manager()->SetAccountInt(id, key, &count);
        return 0;
    }

    void LoseConnection()
    {
        // Set before the report goes out, so a PM_GET_STATUS that follows agrees with it. No
        // PM_SET_STATUS comes before this change; the account reports it by itself.
        status = AccountStatus::Offline;
        bus->SendMessage(int(ownerQueue), protocol, ACC_STATUS_CHANGED, new CRefValue(id),
                         new (std::nothrow) CAccountStatusPayload(Entry(status)), false);
    }

    // The last report of a closed connection: the account keeps using its values for a while, as a
    // real one updates its state and settings.
    void LateDisconnect()
    {
        Record(id, CM_DISCONNECTED, nullptr, nullptr);
        // Five rounds with a pause of 1 ms before each: FAKE_VALUE_LATE rises by 5 if the manager
        // stays on the bus throughout, and by less if it leaves in between.
        for (int round = 0; round < 5; ++round) {
            Sleep(1);
            Count(FAKE_VALUE_LATE);
        }
    }

    CZELString Name()
    {
        // The answer when there is no manager to ask.
        CZELString name = L"fake";
        if (Manager()) Manager()->GetAccountString(id, FAKE_VALUE_NAME, name, 0);
        return name;
    }

    static StatusEntry Entry(int status)
    {
        StatusEntry entry;
        entry.status = status;
        // The bounds check protects the table of names. A status outside it gets an entry without
        // a name, but still with its number as image.
        if (status >= 0 && status < AccountStatus::Count) entry.name = AccountStatus::Names[status];
        entry.images.Add(status);
        return entry;
    }

    static int AddMenuItem(CRefObject* menuValue, int commandId)
    {
        // The menu travels as a pointer inside an integer payload, which works only within one
        // process. It stays the caller's: it is filled in place, and 1 is returned when there is
        // none.
        CPopupMenu* menu = reinterpret_cast<CPopupMenu*>(ValueOf(menuValue));
        if (!menu) return 1;
        menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, kPluginName, commandId, nullptr, 0, false));
        return 0;
    }

    // The result becomes that of HandleMessage. Several commands answer 100 + code, a number of
    // their own, so the caller can see that the answer came from this account and for which
    // command.
    int Command(int code, CRefObject* p1, CRefObject* p2)
    {
        switch (code) {
        case PM_LOAD: return Count(FAKE_VALUE_LOADS);
        // The late kind posts to its own queue, not to the owner's, so the report arrives as
        // another message for HandleMessage.
        case PM_UNLOAD:
            // Closing its connection now; the connection's last report comes behind this command.
            if (kLateAfterUnload)
                bus->SendMessage(queue, GUID_CONNECTION_MANAGER, CM_DISCONNECTED, nullptr, nullptr, false);
            // Only an account that was asked to keep changing the list gets this second
            // FAKE_KEEP_CHANGING entry; its first value is 1 if the list was still there, its
            // second the number of rounds without it.
            if (changer) {
                // The order of the two matters: listThere is initialized first and joins the
                // thread, so roundsWithoutList is read when nothing can raise it any more.
                CRefValue listThere(StopChanging() ? 1 : 0), roundsLost(roundsWithoutList);
                Record(id, FAKE_KEEP_CHANGING, &listThere, &roundsLost);
            }
            return Count(FAKE_VALUE_UNLOADS);
        case PM_GET_NAME:
            // The caller passes the address of its own string, which is filled in place; a null
            // address is skipped.
            if (CZELString* out = reinterpret_cast<CZELString*>(ValueOf(p1))) *out = Name();
            return 0;
        case PM_SET_STATUS: {
            // The new status is stored before the report is built from it, and the owner hears of
            // it through ACC_STATUS_CHANGED, not through the return value.
            status = int(ValueOf(p1));
            CAccountStatusPayload* payload = new (std::nothrow) CAccountStatusPayload(Entry(status));
            bus->SendMessage(int(ownerQueue), protocol, ACC_STATUS_CHANGED,
                new CRefValue(id), payload, false);
            return 0;
        }
        case PM_GET_STATUS: return status;
        case PM_GET_STATUS_INFO:
            // Describes the status named by the first value, which need not be the current one.
            if (StatusEntry* out = reinterpret_cast<StatusEntry*>(ValueOf(p2))) *out = Entry(int(ValueOf(p1)));
            return 0;
        case PM_GET_STATUS_MENU: {
            // The second value picks the icon, and only icon 0 has a menu. This is tested before
            // the menu pointer, so another icon gives 5 even without a menu.
            if (ValueOf(p2) != 0) return 5;  // no such icon
            CPopupMenu* menu = reinterpret_cast<CPopupMenu*>(ValueOf(p1));
            if (!menu) return 1;
            menu->title = kPluginName;
            // The item carries a function and the status to pass it instead of a command number,
            // which is 0 here. The last argument is true just for the item of the current status.
            menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, AccountStatus::Online, L"Online", 0, &SetStatusFromMenu,
                                    AccountStatus::Online, status == AccountStatus::Online));
            menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, AccountStatus::Offline, L"Offline", 0, &SetStatusFromMenu,
                                    AccountStatus::Offline, status == AccountStatus::Offline));
            return 0;
        }
        case PM_GET_CONTACT_ICONS:
            if (StatusInfo* out = reinterpret_cast<StatusInfo*>(ValueOf(p2))) {
                out->status = AccountStatus::Online;
                // The image is the low byte of the first value, so different contacts can get
                // different images: 0x80007001 gives 1.
                out->images.Add(int(ValueOf(p1)) & 0xFF);
            }
            return 0;
        case PM_FILL_ACCOUNT_MENU:
        case PM_FILL_CHAT_MENU:
        case PM_FILL_MAIN_MENU:
        // Adding the code gives each kind of menu its own command number, so an item shows which
        // request put it there.
        case PM_FILL_SEARCH_RESULT_MENU: return AddMenuItem(p2, 9000 + code);
        case PM_FILL_GROUP_MENU:
            // Group 0 is not one of this account's groups.
            return ValueOf(p1) == 0 ? 1 : AddMenuItem(p2, 9000 + code);
        case PM_FILL_CONTACT_MENU: {
            // Edits the owner's menu in place: the delete command goes, a line of its own comes first.
            CPopupMenu* menu = reinterpret_cast<CPopupMenu*>(ValueOf(p2));
            if (!menu) return 1;
            // A negative result means the command is not in the menu. The removal comes before the
            // insertion below, since a new line at place 0 would move the found index by one.
            int remove = menu->FindItem(4010);
            if (remove >= 0) menu->RemoveItem(remove);
            menu->InsertItem(0, CMenuItem(MENU_ITEM_INFO, kPluginName, 0, nullptr, 0, false));
            return 0;
        }
        case PM_GET_SETTINGS_PAGES:
            // The settings pages are asked for with the list in the first payload, the search
            // pages below with it in the second.
            if (kHasPages) AddPage(p1, L"Fake settings");
            return 100 + code;
        case PM_GET_SEARCH_PAGES:
            if (kHasPages) AddPage(p2, L"Fake search");
            return 100 + code;
        case PM_SEARCH:
            // Only the kind with pages sends result rows; the others answer with the number alone.
            if (kHasPages) AnswerSearch();
            return 100 + code;
        case PM_SEND_MESSAGE:
            // Any other payload becomes null in the cast, and AcknowledgeSent then does nothing.
            AcknowledgeSent(dynamic_cast<CMessagePayload*>(p1));
            return 0;
        case PM_GET_OWN_DETAILS_PAGES:
        case PM_GET_CONTACT_DETAILS_PAGES: return 100 + code;
        default: return 0;
        }
    }

    IContactListData* List()
    {
        // Null when the list is not on the bus. Both the queue's handler and the changing thread
        // call this.
        return static_cast<IContactListData*>(bus->GetService(GUID_CONTACT_LIST_DATA));
    }

    // As a network's server would, a moment after the message left: the user interface shows the
    // line on the manager's "message sent" event, which must come first for the mark to find it.
    void AcknowledgeSent(const CMessagePayload* sent)
    {
        IContactListData* list = List();
        if (!sent || !list) return;
        // The pause is inside the command, so PM_SEND_MESSAGE returns only after the
        // acknowledgement has been posted.
        Sleep(30);
        list->PostMessageAck(sent->message.contactId, sent->message.messageNumber);
    }

    // The list changes a plug-in makes from its own thread.
    void ChangeList(int code, const ControlPayload& control)
    {
        IContactListData* list = List();
        // Without a list nothing is changed and nothing logged, so an entry in the log means that
        // the change was made.
        if (!list) return;
        // Stays 0 for FAKE_BEGIN_UPDATE and FAKE_END_UPDATE, which concern no single item.
        intptr_t item = 0;
        if (code == FAKE_ADD_GROUP) {
            int group = list->AddGroup(id);
            // The name is set before the group is announced, so whoever reacts to the announcement
            // can already read it. The same order holds for a contact's two names below.
            list->SetPropertyString(group, CZELString(L"CL Alias"), control.text);
            list->NotifyGroupAdded(group);
            item = group;
        } else if (code == FAKE_ADD_CONTACT) {
            int contact = list->AddContact(id, int(control.value));
            list->SetPropertyString(contact, CZELString(L"CL Alias"), control.text);
            list->SetPropertyString(contact, CZELString(L"Account name"), control.text);
            list->NotifyContactAdded(contact, StatusInfo());
            item = contact;
        } else if (code == FAKE_SET_CONTACT_STATUS) {
            StatusInfo info;
            // Here mode holds the status and value the contact.
            info.status = control.mode;
            info.kinds.Add(control.mode);
            list->NotifyContactStatus(int(control.value), info);
            item = control.value;
        } else if (code == FAKE_INCOMING_MESSAGE) {
            // As the real plug-ins post it: the contact named in the call only, the record's own field
            // left empty. Past the anti-spam filter, which would hold a first message back.
            MessageRecord message;
            // The number comes from the test through mode, so the test knows which message to look
            // for.
            message.messageNumber = control.mode;
            message.text = control.text;
            list->PostIncomingMessage(int(control.value), message);
            item = control.value;
        } else if (code == FAKE_TYPING) {
            list->PostTypingNotify(int(control.value), control.mode);
            item = control.value;
        } else if (code == FAKE_BEGIN_UPDATE) {
            list->BeginUpdate();
        } else if (code == FAKE_END_UPDATE) {
            list->EndUpdate();
        }
        // Logged under the request's own code, with the item as first value; this is how a test
        // learns the id of a group or contact made here.
        CRefValue made(item);
        Record(id, code, &made, nullptr);
    }

    void AddPage(CRefObject* pagesValue, const wchar_t* title)
    {
#if defined(FAKE_ACCOUNT_PAGES)
        // The caller's list receives the new page and this plug-in keeps no pointer to it. In the
        // other kinds the body only marks its parameters as used.
        if (auto* pages = reinterpret_cast<ZELTabDlg::PanList*>(ValueOf(pagesValue)))
            pages->Add(new FakePage(Manager(), id, title));
#else
        (void)pagesValue;
        (void)title;
#endif
    }

    // Two rows, then the row without a contact that ends the search.
    void AnswerSearch()
    {
        // The bound is included on purpose: the last turn skips the filling and sends the row as
        // constructed, which is the end mark.
        for (int i = 0; i <= FAKE_SEARCH_ROWS; ++i) {
            SearchResultRow row;
            if (i < FAKE_SEARCH_ROWS) {
                // Added as unsigned numbers and then converted: the rows get 0x80007000 and
                // 0x80007001, which are negative as int.
                row.contactId = int(0x80007000u + unsigned(i));
                row.account = CZELString(i == 0 ? L"first@fake" : L"second@fake");
                row.nickname = CZELString(L"nick");
                row.gender = i == 0 ? 2 : 1;
                row.age = i == 0 ? 25 : 1000;
            }
            bus->SendMessage(int(ownerQueue), protocol, ACC_SEARCH_RESULT, new CRefValue(id),
                             new CSearchResultPayload(row), false);
        }
    }

    // Sends the owner the event a test asks for. The code decides which type of payload goes
    // second, built from the request's value and text; a code without a case goes out with a null
    // one.
    void Notify(int code, const ControlPayload& control)
    {
        // Keeps the account's own status in step with the event, so PM_GET_STATUS gives the same
        // answer afterwards.
        if (code == ACC_STATUS_CHANGED) status = int(control.value);
        CRefObject* p2 = nullptr;
        switch (code) {
        case ACC_STATUS_CHANGED: p2 = new CAccountStatusPayload(Entry(status)); break;
        case ACC_CONTACT_DETAILS_CHANGED:
        case ACC_ICON_REMOVE: p2 = new CRefValue(control.value); break;
        case ACC_WARNING:
        case ACC_OPEN_URL: p2 = new CStringPayload(control.text); break;
        case ACC_MAIL_NOTICE: p2 = new CStringPairPayload(L"http://mail.example/", control.text); break;
        case ACC_SEARCH_RESULT:
            // A value of 0 leaves the second payload null, which lets a test send a result without
            // a row.
            if (control.value) p2 = new CRefValue(control.value);
            break;
        case ACC_ICON_ADD: p2 = new CArrayPayload(CZELArray<int>(1, int(control.value))); break;
        case ACC_ICON_SET: p2 = new CIconSetPayload(int(control.value), CZELArray<int>(1, int(control.value))); break;
        case ACC_TIMER_START: p2 = new CTimerPayload(CZELTime(), &FakeAccountTimer, control.value); break;
        case ACC_TIMER_STOP: p2 = new CCallbackPayload(&FakeAccountTimer, control.value); break;
        case ACC_FILE_BEGIN: {
            // "name\tsize\tcontact": without the size it is 0, without the contact 7.
            std::wstring text(control.text.GetBuffer() ? control.text.GetBuffer() : L"", size_t(control.text.GetLength()));
            size_t tab = text.find(L'\t');
            // Without a tab, find gives npos and substr then takes the whole text as the name.
            std::wstring name = text.substr(0, tab);
            int size = 0, contact = 7;
            if (tab != std::wstring::npos) {
                wchar_t* end = nullptr;
                // The number ends at the first character that is not a digit, and only a tab there
                // leads to a contact. "a.txt\t12\t9" gives size 12 and contact 9, "a.txt\t12"
                // gives 12 and 7, "a.txt" gives 0 and 7.
                size = int(wcstol(text.c_str() + tab + 1, &end, 10));
                if (*end == L'\t') contact = int(wcstoul(end + 1, nullptr, 10));
            }
            p2 = new CFileBeginPayload(HistoryFileEntry(int(control.value), contact, CZELString(name.c_str(), int(name.size())), size));
            break;
        }
        case ACC_FILE_DATA: {
            // The text's units cut to bytes, in a buffer the receiver frees.
            unsigned length = unsigned(control.text.GetLength());
            // An empty text still gets a buffer of one byte, while the payload states the true
            // length 0.
            unsigned char* bytes = new unsigned char[length ? length : 1];
            // Keeps the low byte of each unit: 0x0141 becomes 0x41.
            for (unsigned i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(control.text.GetBuffer()[i]);
            p2 = new CFileDataPayload(int(control.value), bytes, length);
            break;
        }
        case ACC_FILE_END: p2 = new CFileEndPayload(int(control.value)); break;
        default: break;
        }
        // These two modes spoil just one thing each, the message class or the sender's id, and
        // leave the rest as it would be, so a test can see how the owner treats a message that
        // does not fit the account.
        const ZEL_GUID& msgClass = control.mode == FAKE_NOTIFY_FOREIGN ? GUID_FAKE_FOREIGN : protocol;
        unsigned sender = control.mode == FAKE_NOTIFY_WRONG_ID ? id + 1 : id;
        bus->SendMessage(int(ownerQueue), msgClass, code, new CRefValue(sender), p2,
            false);
    }

    int status;
    // Null means that no thread is running.
    HANDLE changer = nullptr;
    int changedContact = 0;
    // Written by one thread and read by another without StateLock, hence atomic, like the two
    // counters below.
    std::atomic<bool> stopChanging{false};
    std::atomic<int> changeRounds{0};
    std::atomic<int> roundsWithoutList{0};
};

// The caller must hold StateLock and use the result only while holding it; after that
// DestroyAccountFunc may delete the account.
CFakeAccount* FindById(unsigned accountId)
{
    for (CFakeAccount* account : Accounts)
        if (account->id == accountId) return account;
    return nullptr;
}

void SetStatusFromMenu(intptr_t accountId, intptr_t status)
{
    // Only the bus pointer is taken out under the lock; the manager is then called without it,
    // with the id in place of the account. The change goes through the manager instead of setting
    // the account's status here. An unknown id does nothing.
    Services::CServicesManager* bus = nullptr;
    {
        std::lock_guard<std::mutex> hold(StateLock);
        if (CFakeAccount* account = FindById(unsigned(accountId))) bus = account->bus;
    }
    IProtocolsManager* manager = bus ? static_cast<IProtocolsManager*>(bus->GetService(GUID_PROTOCOLS_MANAGER)) : nullptr;
    if (manager) manager->SetStatus(unsigned(accountId), int(status));
}

}  // namespace

void GetProtocolInfoFunc(Services::CServicesManager* bus, CZELArray<Protocols::ProtocolInfo>& protocols)
{
    // Announces what CreateAccountFunc is willing to look at, including the protocol it then
    // refuses.
    for (const ZEL_GUID* guid : kServed) {
        Protocols::ProtocolInfo info;
        info.guid = *guid;
        info.iconFile = L"fake.png";
        info.name = *guid == GUID_FAKE_REFUSING ? L"Refusing" : kPluginName;
        info.displayName = info.name;
        protocols.Add(info);
    }
}

// Returns the number of the account's queue as its handle, and 0 for each failure: a protocol not
// served, the refusing one, no bus, no memory or no queue.
unsigned CreateAccountFunc(const ZEL_GUID& protocol, Services::CServicesManager* bus, unsigned accountId,
                           unsigned ownerQueue)
{
    bool served = false;
    for (const ZEL_GUID* guid : kServed) served = served || *guid == protocol;
    if (!served || protocol == GUID_FAKE_REFUSING || !bus) return 0;
    CFakeAccount* account = new (std::nothrow) CFakeAccount(protocol, bus, accountId, ownerQueue);
    if (!account) return 0;
    account->queue = bus->CreateQueue(account, CZELString(L"Fake account"));
    // Nobody else has the account yet, so it is deleted here.
    if (!account->queue) {
        delete account;
        return 0;
    }
    std::lock_guard<std::mutex> hold(StateLock);
    // Added last, so the list holds only accounts with a queue, and FindById cannot meet one that
    // is still being constructed.
    Accounts.push_back(account);
    return unsigned(account->queue);
}

void DestroyAccountFunc(unsigned handle)
{
    CFakeAccount* account = nullptr;
    {
        // Taking the account off the list under the lock makes this call its only owner; a second
        // call with the same handle finds nothing and returns.
        std::lock_guard<std::mutex> hold(StateLock);
        for (size_t i = 0; i < Accounts.size(); ++i) {
            if (unsigned(Accounts[i]->queue) == handle) {
                account = Accounts[i];
                Accounts.erase(Accounts.begin() + i);
                break;
            }
        }
    }
    if (!account) return;
    // The queue goes first, because it has the account as its receiver and would be left with a
    // deleted one.
    account->bus->DestroyQueue(account->queue);
    delete account;
}

// Copies the entries of one account, or of all for id 0, oldest first. The result counts every
// match, even those that did not fit: with 5 matches and a capacity of 3, three are copied and 5
// is returned. A null out only counts.
int FakeAccountLog(unsigned accountId, FakeLogEntry* out, int capacity)
{
    std::lock_guard<std::mutex> hold(StateLock);
    int count = 0;
    for (const FakeLogEntry& entry : Log) {
        if (accountId && entry.accountId != accountId) continue;
        if (out && count < capacity) out[count] = entry;
        ++count;
    }
    return count;
}

void FakeAccountClearLog()
{
    std::lock_guard<std::mutex> hold(StateLock);
    Log.clear();
}

int FakeAccountLive()
{
    std::lock_guard<std::mutex> hold(StateLock);
    // An account leaves this count as soon as DestroyAccountFunc has taken it off the list, which
    // is before its queue is destroyed.
    return int(Accounts.size());
}

int FakeAccountQueue(unsigned accountId)
{
    std::lock_guard<std::mutex> hold(StateLock);
    CFakeAccount* account = FindById(accountId);
    return account ? account->queue : 0;
}

// Only posts the request; the account acts on it later in its own HandleMessage, as it would for a
// command. Returns 0 for an unknown account, otherwise what the bus answers.
int FakeAccountNotify(unsigned accountId, int code, intptr_t value, const wchar_t* text, int mode)
{
    Services::CServicesManager* bus = nullptr;
    int queue = 0;
    {
        std::lock_guard<std::mutex> hold(StateLock);
        CFakeAccount* account = FindById(accountId);
        if (!account) return 0;
        bus = account->bus;
        queue = account->queue;
    }
    return bus->SendMessage(queue, kControlClass, code,
               new ControlPayload(value, text, mode), nullptr, false);
}

// Does nothing when it fires. Its address and the context together name the timer: Notify gives
// the same pair with ACC_TIMER_START and ACC_TIMER_STOP.
unsigned FakeAccountTimer(intptr_t context)
{
    return 0;
}
