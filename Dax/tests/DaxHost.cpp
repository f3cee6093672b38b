/*
 * Runs the plug-in inside working host services and turns their asynchronous results into values a
 * test can compare. A request goes through the protocols manager to the account and on to the fake
 * servers; what comes back shows as bus events, list items or a status, which the helpers poll
 * with a time limit. Recorded events sit behind a mutex, since delivery and the test's reads may
 * overlap. CreateAccount has to come first, because it starts the servers that the packet helpers
 * use without checking for them.
 */
#include "Dax/tests/DaxHost.h"

#include "Dax/proto/MrimCommands.h"
#include "Zel/core/tests/PluginTreeSupport.h"
#include "ZELCommon/StdText.h"

namespace MrimTest {

ContactListEvents::ContactListEvents(Services::CServicesManager& bus) : bus(bus)
{
    queue = bus.CreateQueue(this, CZELString(L"Contact list events"));
    // Codes are subscribed one by one from 1 up to and including CLE_EVENT_COUNT; a code outside
    // that range is not recorded.
    for (int code = 1; code <= CLE_EVENT_COUNT; ++code) bus.Subscribe(GUID_CONTACT_LIST_DATA, code, queue);
}

ContactListEvents::~ContactListEvents()
{
    // The queue delivers to this object, so it goes before the mutex and the vector that
    // HandleMessage uses.
    if (queue) bus.DestroyQueue(queue);
}

int ContactListEvents::HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    if (!(msgClass == GUID_CONTACT_LIST_DATA)) return 0;
    Event event{code, ValueOf(p1, -1), ValueOf(p2, -1), MessageRecord(), StatusInfo()};
    // The cast gives null both for a null p2 and for another payload type; the record then keeps
    // its default value.
    if (CMessagePayload* message = dynamic_cast<CMessagePayload*>(p2)) event.message = message->message;
    if (CStatusInfoPayload* status = dynamic_cast<CStatusInfoPayload*>(p2)) event.status = status->info;
    std::lock_guard<std::mutex> hold(mutex);
    events.push_back(event);
    return 0;
}

std::vector<ContactListEvents::Event> ContactListEvents::Events(int code)
{
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<Event> out;
    for (const Event& event : events)
        if (event.code == code) out.push_back(event);
    return out;
}

// Each poll searches a fresh copy from Events, so the lock is not held between polls. Events
// recorded before the call count too: if one for contact 7 is already there, waiting for 7
// succeeds at once. Call Clear before the action when only a new event should do. An id of -1
// matches any event of the code.
bool ContactListEvents::WaitFor(int code, intptr_t id, unsigned milliseconds)
{
    return BusTest::WaitUntil(
        [&]() {
            for (const Event& event : Events(code))
                if (id == -1 || event.id == id) return true;
            return false;
        },
        milliseconds);
}

void ContactListEvents::Clear()
{
    std::lock_guard<std::mutex> hold(mutex);
    events.clear();
}

DaxHostTest::DaxHostTest()
    : skin(bus, imageSet), folder(L"dax"), store(new CSettingsStore(&bus, folder.File(L"settings.zel")))
{
    skin.SetLanguageName(L"English");
    CreateDirectoryW((folder.path + L"History").c_str(), nullptr);
    connections.reset(new CConnectionManager(bus));
    contactList.reset(new CContactListData(bus));
    manager.reset(new CProtocolsManager(bus, skin, CZELString((PluginTree::ProgramFolder() + L"TestProtos\\").c_str()),
                                        CZELString((folder.path + L"History\\").c_str())));
    recorder.reset(new AccountTest::EventRecorder(bus, *manager));
    listEvents.reset(new ContactListEvents(bus));
    // Fired once the services and both recorders exist, so that none of them misses it.
    bus.FireStartupEvent();
    // Windows returns the already loaded module for the same path and counts one more reference,
    // so the hooks looked up here act on the copy the manager uses.
    plugin = LoadLibraryW((PluginTree::ProgramFolder() + L"TestProtos\\Dax\\Dax.dll").c_str());
    typedef void (*SetDelay)(unsigned);
    SetDelay setDelay = plugin ? reinterpret_cast<SetDelay>(reinterpret_cast<void*>(GetProcAddress(plugin, "DaxSetReconnectDelay")))
                               : nullptr;
    // A plug-in built without this export keeps its own delay.
    if (setDelay) setDelay(300);
}

// Tears down users before what they use: the recorder refers to the manager, and the manager's
// accounts talk to the servers and the connection service. The module reference is released last,
// so the plug-in's code stays loaded while the objects above are destroyed.
DaxHostTest::~DaxHostTest()
{
    recorder.reset();
    manager.reset();
    listEvents.reset();
    redirector.reset();
    server.reset();
    contactList.reset();
    connections.reset();
    if (plugin) FreeLibrary(plugin);
}

unsigned DaxHostTest::CreateAccount(FakeRedirector::Mode mode)
{
    // Both servers are made once and shared by later accounts, so mode matters only in the first
    // call; afterwards a test changes the redirector's own mode field.
    if (!server) server.reset(new FakeSessionServer());
    if (!redirector) redirector.reset(new FakeRedirector(server->Port(), mode));
    unsigned id = manager->CreateAccount(GUID_DAX_PROTOCOL);
    if (!id) return 0;
    manager->SetAccountString(id, CZELString(L"Account name"), CZELString(L"me@example.org"), 0);
    manager->SetAccountString(id, CZELString(L"Account password"), CZELString(L"secret"), 1);
    manager->SetAccountString(id, CZELString(L"Server host"), CZELString(L"127.0.0.1"), 0);
    // The account is pointed at the redirector, whose line then sends it on to the session
    // server's port.
    int port = redirector->Port();
    manager->SetAccountInt(id, CZELString(L"Server port"), &port);
    manager->SetAccountString(id, CZELString(L"Web auth address"), CZELString(L"http://auth.test/cgi-bin/auth?Login="), 0);
    manager->SetAccountString(id, CZELString(L"Mail page address"), CZELString(L"http://mail.test/inbox"), 0);
    // The contact list registers the account when it hears of it, on its own queue.
    CZELArray<ContactListItemPair> items;
    if (!BusTest::WaitUntil([&]() { return contactList->GetAccountItems(id, items); }, 10000)) return 0;
    return id;
}

int DaxHostTest::Status(unsigned id)
{
    // Callers see -1 if GetStatus writes nothing.
    int status = -1;
    manager->GetStatus(id, &status);
    return status;
}

bool DaxHostTest::WaitStatus(unsigned id, int status, unsigned milliseconds)
{
    return BusTest::WaitUntil([&]() { return Status(id) == status; }, milliseconds);
}

// The server answers from its current settings, so afterLogin, acceptLogin and the like must be
// set before this call.
bool DaxHostTest::GoOnline(unsigned id)
{
    manager->SetStatus(id, AccountStatus::Online);
    return WaitStatus(id, AccountStatus::Online);
}

void DaxHostTest::Settle()
{
    // Work done in the first round can queue more; the second round lets that through before the
    // recorder is flushed.
    for (int round = 0; round < 2; ++round) BusTest::Flush(bus, manager->GetQueueHandle());
    recorder->Flush();
}

std::vector<ContactListItemPair> DaxHostTest::Items(unsigned id)
{
    CZELArray<ContactListItemPair> items;
    contactList->GetAccountItems(id, items);
    std::vector<ContactListItemPair> out;
    for (int i = 0; i < items.GetCount(); ++i) out.push_back(items[i]);
    return out;
}

std::wstring DaxHostTest::Property(int item, const wchar_t* name)
{
    CZELString value;
    contactList->GetPropertyString(item, CZELString(name), value);
    return Text(value);
}

int DaxHostTest::ContactByEmail(unsigned id, const std::wstring& email)
{
    for (const ContactListItemPair& pair : Items(id))
        if (pair.contactId && Property(pair.contactId, L"Account name") == email) return pair.contactId;
    return 0;
}

std::vector<int> DaxHostTest::WaitForList(unsigned id, size_t items, const std::vector<std::wstring>& emails)
{
    std::vector<int> contacts(emails.size(), 0);
    BusTest::WaitUntil([&]() {
        // The count must match exactly and includes groups: one group holding one contact needs
        // items to be 2. While it differs no address is looked up, so a list that never reaches
        // the count yields all zeros.
        if (Items(id).size() != items) return false;
        for (size_t i = 0; i < emails.size(); ++i)
            if (!(contacts[i] = ContactByEmail(id, emails[i]))) return false;
        return true;
    });
    return contacts;
}

bool DaxHostTest::Answered(int contact, const std::string& email)
{
    // Without this an earlier status event of the contact would end the wait at once. It drops the
    // other recorded events as well, so read those first.
    listEvents->Clear();
    server->SendPacket(Mrim::CmdUserStatus, 0, MrimTest::Wire().U32(2).Lps("").Lps16(L"").Lps16(L"").Lps(email).U32(0).Lps(""));
    return listEvents->WaitFor(CLE_CONTACT_STATUS, contact);
}

std::vector<std::wstring> DaxHostTest::Warnings()
{
    std::vector<std::wstring> texts;
    for (const AccountTest::Event& event : recorder->Events(PMEV_SHOW_TEXT)) texts.push_back(event.text);
    return texts;
}

// Returns void because the ASSERT macros leave the function with a plain return; the caller goes
// on after a failure here.
void DaxHostTest::GrantFromChat(unsigned id, int contact, const std::string& sender)
{
    CPopupMenu chat;
    manager->FillChatMenu(id, contact, &chat);
    const CPopupMenu* answers = nullptr;
    for (int i = 0; i < chat.GetCount(); ++i)
        if (Wide(chat.items[i].text) == L"Authorization") answers = chat.items[i].subMenu;
    ASSERT_NE(nullptr, answers);
    ASSERT_EQ(3, answers->GetCount());
    // Counted before the click, so that an earlier grant cannot pass for this one: with 2
    // recorded, the wait is for the third.
    const int grants = server->Count(Mrim::CmdAuthorize);
    answers->items[0].callback(0, answers->items[0].argument);
    ReceivedPacket grant;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdAuthorize, grant, grants + 1));
    EXPECT_EQ(ToHex(Wire().Lps(sender)), ToHex(grant.body));
}

unsigned DaxHostTest::AskSearch(unsigned id, const wchar_t* email)
{
    typedef bool (*SetEmail)(unsigned, const wchar_t*);
    SetEmail setEmail =
        plugin ? reinterpret_cast<SetEmail>(reinterpret_cast<void*>(GetProcAddress(plugin, "DaxSetSearchEmail")))
               : nullptr;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal
    // macros; failure is reported as 0.
    EXPECT_NE(nullptr, setEmail) << "the test build's hook";
    // The address has to be in place before StartSearch, which is not given one.
    if (!setEmail || !setEmail(id, email)) return 0;
    const int asked = server->Count(Mrim::CmdDirectoryRequest);
    manager->StartSearch(id, 0);
    ReceivedPacket request;
    EXPECT_TRUE(server->WaitFor(Mrim::CmdDirectoryRequest, request, asked + 1));
    return request.header.command == Mrim::CmdDirectoryRequest ? request.header.sequence : 0;
}

} // namespace MrimTest
