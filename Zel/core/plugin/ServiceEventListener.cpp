/*
 * Routes each bus message for one account to a virtual operation and sends the account's own
 * messages back to the bus. HandleMessage chooses by message class; the two dispatchers then
 * unpack the payloads into numbers, pointers or text, and what the operation returns becomes the
 * message's result. Connection notices must first match an entry that StartConnect recorded. Work
 * handed to RunOnQueue travels through the same queue as a payload, so it takes its turn with the
 * commands. The defaults at the end answer 0 and leave their arguments unfilled, so a derived
 * account overrides just what it supports.
 */
#include "Zel/core/plugin/ServiceEventListener.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ChosenStatus.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/net/ConnectionManagerApi.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The class of the work RunOnQueue posts; private to the base.
const ZEL_GUID GUID_ACCOUNT_WORK = {0x7A1C0E52, 0x4B8D, 0x4F0A, {0x9E, 0x37, 0x2C, 0x5D, 0x6B, 0x81, 0xF0, 0x4A}};

// Wraps a callable as an ordinary payload so that the queue can hold it like any other message.
// Whatever the callable captured lives as long as the payload, including when the payload is
// dropped without being run.
class CWorkPayload : public CRefObject {
public:
    explicit CWorkPayload(std::function<void()> work) : work(std::move(work)) {}

    std::function<void()> work;
};

// Gives an empty string both for a null payload and for one of another type, so an operation
// cannot tell either from a text that really is empty.
CZELString TextOf(CRefObject* payload)
{
    CStringPayload* text = dynamic_cast<CStringPayload*>(payload);
    return text ? text->text : CZELString();
}

// Reads the payload's number as an address. The number carries no type, so T in each case must be
// the type the sender stored for that code.
template <typename T>
T* PointerOf(CRefObject* payload)
{
    return reinterpret_cast<T*>(ValueOf(payload));
}

}  // namespace

ServiceEventListener::ServiceEventListener(Services::CServicesManager* services, unsigned accountId,
                                           unsigned ownerQueue)
    : services(services), accountId(accountId), ownerQueue(ownerQueue), ownQueue(0)
{
    // Made while only the base exists, so the name is the base's (empty); the queue does not run a
    // message before the constructor of the derived class has returned and a message is posted.
    const int queue = services ? services->CreateQueue(this, ServiceEventListener::GetListenerName()) : 0;
    // A result of 0 or below is kept as 0, the one value that means "no queue" to StopQueue and
    // PostToSelf.
    ownQueue = queue > 0 ? queue : 0;
}

ServiceEventListener::~ServiceEventListener()
{
    StopQueue();
}

void ServiceEventListener::StopQueue()
{
    // The exchange takes the id out in one atomic step, so one caller alone gets to destroy the
    // queue. With id 7, the derived destructor's call receives 7 and the base destructor's later
    // call receives 0 and does nothing. PostToSelf refuses new messages from here on.
    const int queue = ownQueue.exchange(0);
    if (queue > 0 && services) services->DestroyQueue(queue);
}

int ServiceEventListener::HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    if (msgClass == GUID_PROTOCOLS_MANAGER) return DispatchManagerCommand(code, p1, p2);
    if (msgClass == GUID_CONNECTION_MANAGER) return DispatchConnectionNotice(code, p1, p2);
    if (msgClass == GUID_ACCOUNT_WORK) {
        CWorkPayload* work = dynamic_cast<CWorkPayload*>(p1);
        // Calling an empty std::function would throw, so empty work is passed over.
        if (work && work->work) work->work();
        return 0;
    }
    return OnOtherMessage(msgClass, code, p1, p2);
}

int ServiceEventListener::DispatchManagerCommand(int code, CRefObject* p1, CRefObject* p2)
{
    // Read up front for all codes; cases whose payload holds a text or a message go back to p1 or
    // p2 themselves.
    const intptr_t val1 = ValueOf(p1);
    const intptr_t val2 = ValueOf(p2);
    switch (code) {
    case PM_LOAD: return Load();
    case PM_ACCOUNT_ADDED: return PublishIcons();
    case PM_UNLOAD: return Unload();
    case PM_GET_NAME: return GetDisplayName(PointerOf<CZELString>(p1));
    case PM_SET_STATUS: return SetStatus(int(val1));
    case PM_GET_STATUS: return GetStatus();
    case PM_GET_STATUS_INFO: return GetStatusInfo(int(val1), PointerOf<StatusEntry>(p2));
    // The menu travels in p1 and the icon index in p2; the operation takes them the other way round.
    case PM_GET_STATUS_MENU: return GetStatusMenu(val2, PointerOf<CPopupMenu>(p1));
    case PM_GET_CONTACT_ICONS: return GetContactIcons(int(val1), PointerOf<StatusInfo>(p2));
    case PM_GET_SETTINGS_PAGES: return GetSettingsPages(PointerOf<void>(p1));
    // The menu is in p2 for the fill commands, even for those that have no use for p1.
    case PM_FILL_ACCOUNT_MENU: return FillAccountMenu(PointerOf<CPopupMenu>(p2));
    case PM_FILL_GROUP_MENU: return FillGroupMenu(int(val1), PointerOf<CPopupMenu>(p2));
    case PM_FILL_CONTACT_MENU: return FillContactMenu(int(val1), PointerOf<CPopupMenu>(p2));
    case PM_FILL_CHAT_MENU: return FillChatMenu(int(val1), PointerOf<CPopupMenu>(p2));
    case PM_FILL_MAIN_MENU: return FillMainMenu(PointerOf<CPopupMenu>(p2));
    case PM_ADD_GROUP: return AddGroup(TextOf(p1));
    case PM_RENAME_GROUP: return RenameGroup(int(val1), TextOf(p2));
    case PM_DELETE_GROUP: return DeleteGroup(int(val1));
    case PM_RENAME_CONTACT: return RenameContact(int(val1), TextOf(p2));
    case PM_MOVE_CONTACT: return MoveContact(int(val1), int(val2));
    case PM_DELETE_CONTACT: return DeleteContact(int(val1));
    case PM_REQUEST_AUTH: return RequestAuthorization(int(val1));
    case PM_SEND_MESSAGE: {
        CMessagePayload* payload = dynamic_cast<CMessagePayload*>(p1);
        if (!payload) return 0;
        // The operation owns and deletes the record it gets, while the payload keeps its own,
        // hence the heap copy. When memory runs out the sender gets 0, the same answer as from an
        // account that does not send.
        MessageRecord* copy = new (std::nothrow) MessageRecord(payload->message);
        return copy ? SendInstantMessage(copy) : 0;
    }
    case PM_GET_OWN_DETAILS_PAGES: return GetOwnDetailsPages(PointerOf<void>(p1));
    case PM_GET_CONTACT_DETAILS_PAGES: return GetContactDetailsPages(int(val1), PointerOf<void>(p2));
    case PM_LANGUAGE_CHANGED: return ChangeLanguage(TextOf(p1));
    // Passed at full pointer width, unlike the contact and group ids, which are cut to int.
    case PM_SEARCH: return Search(val1);
    case PM_GET_SEARCH_PAGES: return GetSearchPages(PointerOf<void>(p2));
    case PM_FILL_SEARCH_RESULT_MENU: return FillSearchResultMenu(PointerOf<void>(p1), PointerOf<CPopupMenu>(p2));
    case PM_CONTACT_ADDED: return OnContactAdded(int(val1));
    // Only the low byte of the flag counts.
    case PM_SET_TYPING: return SetTyping(int(val1), (val2 & 0xFF) != 0);
    // The same low-byte test as for typing: 0x100 counts as false, 0x101 as true.
    case PM_FILE_OPENED: return AnswerFileOffer(val1, (val2 & 0xFF) != 0);
    default: return 0;  // 57, 68 and unknown codes
    }
}

int ServiceEventListener::DispatchConnectionNotice(int code, CRefObject* p1, CRefObject* p2)
{
    // Must come before p1 is used as a connection: a notice can still be waiting when its
    // connection has been destroyed, and its pointer must then reach no operation.
    if (!IsCurrentNotice(p1)) return 0;
    CConnection* connection = PointerOf<CConnection>(p1);
    const int val2 = int(ValueOf(p2));
    switch (code) {
    case CM_CONNECT_RESULT: return OnConnectResult(connection, val2);
    case CM_DISCONNECTED: return OnDisconnected(connection, val2);
    case CM_DATA_RECEIVED: return OnDataReceived(connection, val2);
    case CM_DATA_SENT: return OnDataSent(connection, val2);
    case CM_STATUS_TEXT: return OnStatusText(connection, TextOf(p2));
    case CM_ERROR_TEXT: return OnErrorText(connection, TextOf(p2));
    default: return 0;
    }
}

bool ServiceEventListener::IsCurrentNotice(CRefObject* p1) const
{
    // If a connection is started again and its serial goes from 4 to 5, the list holds just the
    // entry with 5, so a waiting notice of serial 4 finds no match and is dropped.
    for (const CurrentConnect& current : connects) {
        if (IsCurrentConnectMessage(p1, current.connection, current.serial)) return true;
    }
    return false;
}

int ServiceEventListener::StartConnect(IConnectionManager* service, CConnection* connection,
                                       const ConnectionSettings& settings)
{
    if (!service || !connection) return -1;
    // Done before the new attempt, so notices of the previous one stop counting even if this
    // Connect fails.
    ForgetConnection(connection);
    // Asked for before Connect, because it is the serial the coming Connect will bear.
    const uint64_t serial = service->NextConnectSerial(connection);
    const int result = service->Connect(connection, settings);
    // Recording after Connect has returned loses no notice: this runs on the queue's thread, so
    // notices posted meanwhile wait until the current message is done.
    if (result == 0 && serial != 0) connects.push_back({connection, serial});
    return result;
}

void ServiceEventListener::ForgetConnection(CConnection* connection)
{
    // A connection that is not in the list leaves it unchanged, so StartConnect can call this for
    // a first connect too.
    connects.erase(std::remove_if(connects.begin(), connects.end(),
                                  [connection](const CurrentConnect& c) { return c.connection == connection; }),
                   connects.end());
}

// Passes the account id on to the free function of the same name; the leading :: is needed because
// the plain name would find this method instead. Without a bus nothing is remembered.
void ServiceEventListener::RememberChosenStatus(int status)
{
    if (!services) return;
    ::RememberChosenStatus(static_cast<IProtocolsManager*>(services->GetService(GUID_PROTOCOLS_MANAGER)), accountId,
                           status);
}

bool ServiceEventListener::Notify(const ZEL_GUID& protocol, int code, CRefObject* p2)
{
    CRefValue* p1 = NewValue(intptr_t(accountId));
    // The caller has handed p2 over, so it must be released on this path too. p1 has not left this
    // method and is deleted directly, which does nothing when it is null.
    if (!services || !p1) {
        delete p1;
        if (p2) p2->AddRef(0);
        return false;
    }
    // The bus releases the payloads when it cannot store them.
    return services->SendMessage(int(ownerQueue), protocol, code, p1, p2, false) > 0;
}

bool ServiceEventListener::PostToSelf(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    // Read once into a local, so the id that was checked is the id used, even if StopQueue sets
    // the member to 0 on another thread in between.
    const int queue = ownQueue;
    if (!services || queue <= 0) {
        if (p1) p1->AddRef(0);
        if (p2) p2->AddRef(0);
        return false;
    }
    return services->SendMessage(queue, msgClass, code, p1, p2, false) > 0;
}

bool ServiceEventListener::RunOnQueue(std::function<void()> work)
{
    CWorkPayload* payload = nullptr;
    try {
        payload = new CWorkPayload(std::move(work));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // HandleMessage tells this message by its class alone; the code 1 is not looked at.
    return PostToSelf(GUID_ACCOUNT_WORK, 1, payload);
}

void ServiceEventListener::RemoveTempContactLater(int contactId)
{
    // The work captures the bus pointer and not this, so it uses no member of the account when it
    // runs. The contact list is looked up at that time as well, and a missing one is passed over.
    Services::CServicesManager* const bus = services;
    auto remove = [bus, contactId] {
        if (auto* list = bus ? static_cast<IContactListData*>(bus->GetService(GUID_CONTACT_LIST_DATA)) : nullptr)
            list->RemoveTempContact(contactId);
    };
    // RunOnQueue gets a copy of the callable, so it can still be called here. If posting fails,
    // the contact is removed at once on the calling thread instead of staying in the list.
    if (!RunOnQueue(remove)) remove();
}

CZELString ServiceEventListener::GetListenerName() { return CZELString(); }
// From here on 0 is also what the dispatchers answer for unknown codes, so a sender cannot tell an
// operation left as it is from an unknown command.
int ServiceEventListener::Load() { return 0; }
int ServiceEventListener::PublishIcons() { return 0; }
int ServiceEventListener::Unload() { return 0; }
int ServiceEventListener::GetDisplayName(CZELString*) { return 0; }
int ServiceEventListener::SetStatus(int) { return 0; }
int ServiceEventListener::GetStatus() { return 0; }
int ServiceEventListener::GetStatusInfo(int, StatusEntry*) { return 0; }
int ServiceEventListener::GetStatusMenu(intptr_t, CPopupMenu*) { return 0; }
int ServiceEventListener::GetContactIcons(int, StatusInfo*) { return 0; }
int ServiceEventListener::GetSettingsPages(void*) { return 0; }
int ServiceEventListener::FillAccountMenu(CPopupMenu*) { return 0; }
int ServiceEventListener::FillGroupMenu(int, CPopupMenu*) { return 0; }
int ServiceEventListener::FillContactMenu(int, CPopupMenu*) { return 0; }
int ServiceEventListener::FillChatMenu(int, CPopupMenu*) { return 0; }
int ServiceEventListener::FillMainMenu(CPopupMenu*) { return 0; }
int ServiceEventListener::AddGroup(CZELString) { return 0; }
int ServiceEventListener::RenameGroup(int, CZELString) { return 0; }
int ServiceEventListener::DeleteGroup(int) { return 0; }
int ServiceEventListener::RenameContact(int, CZELString) { return 0; }
int ServiceEventListener::MoveContact(int, int) { return 0; }
int ServiceEventListener::DeleteContact(int) { return 0; }
int ServiceEventListener::RequestAuthorization(int) { return 0; }

int ServiceEventListener::SendInstantMessage(MessageRecord* message)
{
    // The dispatcher made this copy for the operation alone; an override has to delete it too, or
    // each message sent leaks one.
    delete message;
    return 0;
}

int ServiceEventListener::GetOwnDetailsPages(void*) { return 0; }
int ServiceEventListener::GetContactDetailsPages(int, void*) { return 0; }
int ServiceEventListener::ChangeLanguage(CZELString) { return 0; }
int ServiceEventListener::GetSearchPages(void*) { return 0; }
int ServiceEventListener::Search(intptr_t) { return 0; }
int ServiceEventListener::FillSearchResultMenu(void*, CPopupMenu*) { return 0; }
int ServiceEventListener::OnContactAdded(int) { return 0; }
int ServiceEventListener::SetTyping(int, bool) { return 0; }
int ServiceEventListener::AnswerFileOffer(intptr_t, bool) { return 0; }
int ServiceEventListener::OnConnectResult(CConnection*, int) { return 0; }
int ServiceEventListener::OnDataReceived(CConnection*, int) { return 0; }
int ServiceEventListener::OnDataSent(CConnection*, int) { return 0; }
int ServiceEventListener::OnDisconnected(CConnection*, int) { return 0; }
int ServiceEventListener::OnStatusText(CConnection*, const CZELString&) { return 0; }
int ServiceEventListener::OnErrorText(CConnection*, const CZELString&) { return 0; }
int ServiceEventListener::OnOtherMessage(const ZEL_GUID&, int, CRefObject*, CRefObject*) { return 0; }
