// The server's contact list mirrored into the contact-list data, statuses, and lists that must
// change nothing.
#include "Dax/tests/DaxHost.h"

#include "Dax/MrimContactList.h"
#include "Dax/proto/MrimCommands.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/tests/PropertyLengths.h"

using namespace MrimTest;

namespace {

std::vector<ListContact> ManyContacts(int count)
{
    std::vector<ListContact> contacts;
    for (int i = 0; i < count; ++i)
        contacts.push_back({"user" + std::to_string(i) + "@example.org", L"User " + std::to_wstring(i), unsigned(i % 3),
                            i % 10 == 0 ? 1u : 0u});
    return contacts;
}

// Holds up the contact list's queue while it tells of a contact's removal, which it waits for its
// subscribers to take in, until opened.
class RemovalGate : public QueueReceiver {
public:
    explicit RemovalGate(Services::CServicesManager& bus) : bus(bus)
    {
        queue = bus.CreateQueue(this, CZELString(L"Removal gate"));
        bus.Subscribe(GUID_CONTACT_LIST_DATA, CLE_CONTACT_REMOVED, queue);
    }
    ~RemovalGate() override
    {
        Open();
        bus.DestroyQueue(queue);
        CloseHandle(held);
        CloseHandle(opened);
    }
    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject*, CRefObject*) override
    {
        if (msgClass == GUID_CONTACT_LIST_DATA && code == CLE_CONTACT_REMOVED) {
            SetEvent(held);
            WaitForSingleObject(opened, 30000);
        }
        return 0;
    }
    bool Holding() { return WaitForSingleObject(held, 10000) == WAIT_OBJECT_0; }
    void Open() { SetEvent(opened); }

private:
    Services::CServicesManager& bus;
    int queue = 0;
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

} // namespace

class DaxContactListTest : public DaxHostTest {
protected:
    std::map<std::wstring, int> ItemsByName(unsigned id)
    {
        std::map<std::wstring, int> byName;
        for (const ContactListItemPair& pair : Items(id)) {
            int item = pair.contactId ? pair.contactId : pair.groupId;
            byName[Property(item, L"Account name")] = item;
        }
        return byName;
    }

    bool WaitItems(unsigned id, size_t count)
    {
        return BusTest::WaitUntil([&]() { return Items(id).size() == count; }, 20000);
    }

    // A new account on line whose list holds Bob in "Work": Bob's contact, 0 when that failed.
    int OnLineWithBob(unsigned& id)
    {
        id = CreateAccount();
        server->afterLogin = {Packet(Mrim::CmdContactList, 0,
                                     ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 0}}))};
        return GoOnline(id) ? WaitForList(id, 2, {L"bob@example.org"})[0] : 0;
    }
};

TEST_F(DaxContactListTest, ThousandContactsMirroredAndKeptAcrossReconnection)
{
    unsigned id = CreateAccount();
    const std::vector<std::wstring> groups = {L"\u0414\u0440\u0443\u0437\u044C\u044F", L"Work", L"Family"};
    server->afterLogin = {Packet(Mrim::CmdContactList, 0, ContactListBody(groups, ManyContacts(1000)))};
    ASSERT_TRUE(GoOnline(id));
    ASSERT_NE(0, WaitForList(id, 1003, {L"user999@example.org"})[0]);
    std::map<std::wstring, int> first = ItemsByName(id);
    int bob = first[L"user7@example.org"];
    ASSERT_NE(0, bob);
    EXPECT_EQ(L"User 7", Property(bob, L"CL Alias"));
    EXPECT_EQ(first[L"Work"], contactList->GetContactGroup(bob));
    EXPECT_EQ(L"\u0414\u0440\u0443\u0437\u044C\u044F", Property(first[L"\u0414\u0440\u0443\u0437\u044C\u044F"], L"CL Alias"));

    // After a loss the same list comes again: every group and contact keeps its id.
    server->Drop();
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Online));
    ASSERT_EQ(2, server->Connections());
    ASSERT_TRUE(Answered(bob, "user7@example.org"));
    Settle();
    ASSERT_TRUE(WaitItems(id, 1003));
    EXPECT_EQ(first, ItemsByName(id));
}

TEST_F(DaxContactListTest, FailedOrTruncatedListLeavesTheListIntact)
{
    unsigned id = CreateAccount();
    Bytes good = ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1}, {"ann@example.org", L"Ann", 0, 0}});
    server->afterLogin = {Packet(Mrim::CmdContactList, 0, good)};
    ASSERT_TRUE(GoOnline(id));
    WaitForList(id, 3, {L"bob@example.org", L"ann@example.org"});
    std::map<std::wstring, int> before = ItemsByName(id);

    server->SendPacket(Mrim::CmdContactList, 0, Wire().U32(2));
    Bytes truncated(good.begin(), good.end() - 7);
    server->SendPacket(Mrim::CmdContactList, 0, truncated);
    server->SendPacket(Mrim::CmdContactList, 0, Wire().U32(0).U32(1).Lps("us").Lps("us").U32(2).U32(0x7FFFFFFF));
    // Something the account answers shows the three were handled.
    ASSERT_TRUE(Answered(before[L"ann@example.org"], "ann@example.org"));
    Settle();
    EXPECT_EQ(before, ItemsByName(id));
}

// A list that repeats an address (in any case, in any group, or empty) gives each address one
// contact, and gives it no more when it comes again: thousands of repeats once froze the session.
TEST_F(DaxContactListTest, AnAddressListedAgainIsMirroredOnce)
{
    unsigned id = CreateAccount();
    const std::vector<ListContact> contacts = {
        {"bob@example.org", L"Bob", 0, 1}, {"ann@example.org", L"Ann", 0, 0}, {"BOB@Example.org", L"Bob 2", 1, 0},
        {"bob@example.org", L"Bob 3", 0, 0}, {"", L"", 0, 0}, {"", L"", 1, 0}, {"", L"", 0, 0},
    };
    server->afterLogin = {Packet(Mrim::CmdContactList, 0, ContactListBody({L"Work", L"Home"}, contacts))};
    ASSERT_TRUE(GoOnline(id));
    WaitForList(id, 5, {L"bob@example.org", L"ann@example.org"});
    std::map<std::wstring, int> first = ItemsByName(id);
    EXPECT_EQ(5u, first.size());
    EXPECT_EQ(L"Bob", Property(first[L"bob@example.org"], L"CL Alias"));
    EXPECT_EQ(first[L"Work"], contactList->GetContactGroup(first[L"bob@example.org"]));

    // The first record's contact shows the address's status.
    ASSERT_TRUE(Answered(first[L"bob@example.org"], "bob@example.org"));

    // The list comes again after a reconnection: the contact without an address was once added
    // again at each.
    server->Drop();
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Online));
    ASSERT_TRUE(Answered(first[L"bob@example.org"], "bob@example.org"));
    Settle();
    EXPECT_EQ(5u, Items(id).size());
    EXPECT_EQ(first, ItemsByName(id));
}

// The server's list, at once a changed one, and at once the first again: the change may still wait
// on the list's queue when the last list is merged. Bob ends where the last list has him, and his
// next message shows.
TEST_F(DaxContactListTest, AListRightAfterAChangeEndsWhereItSays)
{
    unsigned id = CreateAccount();
    const auto list = [](std::vector<ListContact> contacts) {
        return ContactListBody({L"Work", L"Home"}, contacts);
    };
    const ListContact ann{"ann@example.org", L"Ann", 0, 0}, bob{"bob@example.org", L"Bob", 0, 0};
    const ListContact bobAtHome{"bob@example.org", L"Bob", 1, 0};
    server->afterLogin = {Packet(Mrim::CmdContactList, 0, list({ann, bob}))};
    ASSERT_TRUE(GoOnline(id));
    const int annId = WaitForList(id, 4, {L"ann@example.org", L"bob@example.org"})[0];
    ASSERT_NE(0, annId);
    const struct {
        const char* name;
        std::vector<ListContact> between;
    } cases[] = {{"Bob removed", {ann}}, {"Bob moved", {ann, bobAtHome}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RemovalGate gate(bus);
            server->SendPacket(Mrim::CmdContactList, 0, list(c.between));
            ASSERT_TRUE(gate.Holding());
            server->SendPacket(Mrim::CmdContactList, 0, list({ann, bob}));
            // Ann's status after the lists: the account has merged the last when the list hears it.
            ASSERT_TRUE(Answered(annId, "ann@example.org"));
        }
        Settle();
        const int bobNow = ContactByEmail(id, L"bob@example.org");
        ASSERT_NE(0, bobNow);
        EXPECT_EQ(L"Work", Property(contactList->GetContactGroup(bobNow), L"Account name"));
        listEvents->Clear();
        const unsigned messageId = unsigned(7 + (&c - cases));
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(messageId).U32(0x00100000).Lps("bob@example.org").Lps16(L"back again").U32(0));
        ASSERT_TRUE(listEvents->WaitFor(CLE_INCOMING_MESSAGE, bobNow));
        EXPECT_EQ(L"back again", Text(listEvents->Events(CLE_INCOMING_MESSAGE).back().message.text));
    }
}

TEST_F(DaxContactListTest, StatusPacketsShowOnTheirContacts)
{
    unsigned id = 0;
    const int bob = OnLineWithBob(id);
    ASSERT_NE(0, bob);
    listEvents->Clear();
    server->SendPacket(Mrim::CmdUserStatus, 0,
                       Wire().U32(4).Lps("status_chat").Lps16(L"T").Lps16(L"X").Lps("BOB@example.org").U32(0x3FF).Lps("a"));
    ASSERT_TRUE(listEvents->WaitFor(CLE_CONTACT_STATUS, bob));
    ContactListEvents::Event event = listEvents->Events(CLE_CONTACT_STATUS).back();
    EXPECT_EQ(5, event.status.status);
    EXPECT_EQ(2, event.status.kinds.GetCount());
    // Going offline shows every contact offline, in one batch: the list reads them again at its end.
    listEvents->Clear();
    manager->SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(listEvents->WaitFor(CLE_UPDATE_END));
    StatusInfo info;
    info.status = -1;
    ASSERT_TRUE(manager->GetContactIcons(id, bob, &info));
    EXPECT_EQ(0, info.status);
}

// The server may tell a contact's status again, and a peer's client may make it tell it a hundred
// thousand times in one read: the list hears of each change once, so the window does not handle
// every repeat (a message behind such a flood once came a minute late). A change of any field, a
// text's letter case too, is news.
TEST_F(DaxContactListTest, StatusPacketsThatChangeNothingAreNotPassedOn)
{
    unsigned id = 0;
    const int bob = OnLineWithBob(id);
    ASSERT_NE(0, bob);
    listEvents->Clear();
    auto status = [](unsigned wire, const wchar_t* title) {
        return Packet(Mrim::CmdUserStatus, 0,
                      Wire().U32(wire).Lps("status_chat").Lps16(title).Lps16(L"X").Lps("bob@example.org").U32(0x3FF).Lps("a"));
    };
    Mrim::Bytes flood;
    auto add = [&](const Mrim::Bytes& packet, int times) {
        for (int i = 0; i < times; ++i) flood.insert(flood.end(), packet.begin(), packet.end());
    };
    add(status(4, L"T"), 1000);
    add(status(4, L"t"), 1000);
    add(status(2, L"t"), 1000);
    // At last he goes offline: once that shows, everything before it was read.
    add(Packet(Mrim::CmdUserStatus, 0, Wire().U32(0).Lps("").Lps16(L"").Lps16(L"").Lps("bob@example.org").U32(0x3FF).Lps("a")), 1);
    ASSERT_TRUE(server->Send(flood));
    ASSERT_TRUE(BusTest::WaitUntil([&]() {
        const std::vector<ContactListEvents::Event> events = listEvents->Events(CLE_CONTACT_STATUS);
        return !events.empty() && events.back().status.status == 0;
    }, 30000));
    Settle();
    EXPECT_EQ(4u, listEvents->Events(CLE_CONTACT_STATUS).size());
    for (const ContactListEvents::Event& event : listEvents->Events(CLE_CONTACT_STATUS)) EXPECT_EQ(bob, int(event.id));
}

TEST_F(DaxContactListTest, FailedFirstListKeepsWhatTheListHeldFromBefore)
{
    unsigned id = CreateAccount();
    // What a previous run left in the contact list for this account.
    int group = contactList->AddGroup(id);
    contactList->SetPropertyString(group, CZELString(L"Account name"), CZELString(L"Work"));
    int saved = contactList->AddContact(id, group);
    contactList->SetPropertyString(saved, CZELString(L"Account name"), CZELString(L"saved@example.org"));
    ASSERT_EQ(2u, Items(id).size());

    server->afterLogin = {Packet(Mrim::CmdContactList, 0, Wire().U32(2)),
                          Packet(Mrim::CmdContactList, 0, Wire().U32(0).U32(1).Lps("us").Lps("us").U32(2).U32(99)),
                          Packet(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.UNREAD").Lps16(L"1"))};
    ASSERT_TRUE(GoOnline(id));
    // The account answers the last packet, so it has handled the lists before it.
    ReceivedPacket request;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request));
    BusTest::Flush(bus, contactList->GetQueueHandle());
    EXPECT_EQ(2u, Items(id).size());
    EXPECT_EQ(group, contactList->GetContactGroup(saved));
}

// The server's list may spend megabytes on a group's name or a contact's nickname: each is kept to a
// bound before it names an item of the list and its file, never parting an emoji, and the same list
// again changes nothing.
TEST_F(DaxContactListTest, OversizedNamesAreCut)
{
    unsigned id = CreateAccount();
    const std::wstring big(100000, L'n');
    const std::wstring straddling = std::wstring(1023, L'n') + L"\xD83D\xDE00" + L"n";
    const Bytes list = ContactListBody({big, straddling}, {{"bob@example.org", big, 0, 0},
                                                           {"eve@example.org", straddling, 1, 0},
                                                           {"ann@example.org", std::wstring(1024, L'a'), 1, 0}});
    server->afterLogin = {Packet(Mrim::CmdContactList, 0, list)};
    ASSERT_TRUE(GoOnline(id));
    const std::vector<int> contacts = WaitForList(id, 5, {L"bob@example.org", L"eve@example.org", L"ann@example.org"});
    const int bob = contacts[0], eve = contacts[1], ann = contacts[2];
    ContactListTest::ExpectPropertyLengths(*contactList, {
        {"a contact's nickname", bob, L"CL Alias", 1024},
        {"a nickname with an emoji across the bound", eve, L"CL Alias", 1023},
        {"a nickname at the bound, kept whole", ann, L"CL Alias", 1024},
        {"the first group's name", contactList->GetContactGroup(bob), L"Account name", 1024},
        {"the first group's alias", contactList->GetContactGroup(bob), L"CL Alias", 1024},
        {"a group's name with an emoji across the bound", contactList->GetContactGroup(eve), L"Account name", 1023},
    });
    EXPECT_NE(contactList->GetContactGroup(bob), contactList->GetContactGroup(eve));
    const std::map<std::wstring, int> first = ItemsByName(id);
    server->Drop();
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Online));
    ASSERT_TRUE(Answered(bob, "bob@example.org"));
    Settle();
    ASSERT_TRUE(WaitItems(id, 5));
    EXPECT_EQ(first, ItemsByName(id));
    EXPECT_EQ(Property(bob, L"CL Alias").size(), 1024u);
}

// Names in the list need not be unique: two groups may share a name (in any case), and a previous
// run may have left two contacts of one address. Each item of the list is reused once and what is
// left over goes, so the list is the same after every login; one group more was once added at each.
TEST_F(DaxContactListTest, NamesListedTwiceAreMatchedOnceEach)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> groups;
        std::vector<ListContact> contacts;
        std::vector<std::wstring> saved;  // contacts of a group "Work" from before
        size_t items;
    };
    const std::vector<Case> cases = {
        {"two groups of one name", {L"Work", L"Work"}, {{"bob@example.org", L"Bob", 0, 0}, {"ann@example.org", L"Ann", 1, 0}}, {}, 4},
        {"two groups whose names differ in case", {L"Work", L"work"},
         {{"bob@example.org", L"Bob", 0, 0}, {"ann@example.org", L"Ann", 1, 0}}, {}, 4},
        {"three groups of one name, one empty", {L"Home", L"HOME", L"home"}, {{"bob@example.org", L"Bob", 2, 0}}, {}, 4},
        {"an address saved twice", {L"Work"}, {{"bob@example.org", L"Bob", 0, 0}},
         {L"bob@example.org", L"BOB@example.org"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned id = CreateAccount();
        ASSERT_NE(0u, id);
        if (!c.saved.empty()) {
            int group = contactList->AddGroup(id);
            contactList->SetPropertyString(group, CZELString(L"Account name"), CZELString(L"Work"));
            for (const std::wstring& address : c.saved) {
                int saved = contactList->AddContact(id, group);
                contactList->SetPropertyString(saved, CZELString(L"Account name"), FromWide(address));
            }
        }
        // The receipt of the message after the list shows the list was handled.
        server->afterLogin = {Packet(Mrim::CmdContactList, 0, ContactListBody(c.groups, c.contacts)),
                              Packet(Mrim::CmdMessageIncoming, 0, Wire().U32(1).U32(0).Lps("bob@example.org").Lps("hi").U32(0))};
        server->Clear();
        ReceivedPacket receipt;
        ASSERT_TRUE(GoOnline(id));
        ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt));
        BusTest::Flush(bus, contactList->GetQueueHandle());
        std::vector<ContactListItemPair> first = Items(id);
        ASSERT_EQ(c.items, first.size());
        for (int round = 0; round < 2; ++round) {
            server->Clear();
            server->Drop();
            ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
            ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt));
            BusTest::Flush(bus, contactList->GetQueueHandle());
            std::vector<ContactListItemPair> again = Items(id);
            ASSERT_EQ(c.items, again.size()) << "login " << round + 2;
            for (size_t i = 0; i < again.size(); ++i) {
                EXPECT_EQ(first[i].groupId, again[i].groupId);
                EXPECT_EQ(first[i].contactId, again[i].contactId);
            }
        }
        manager->SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    }
}

// A peer's status title and text, his x-status id and his client's name come in the server's list and
// in every change of his status, at any length a packet allows, and every contact keeps his: each is
// kept to a bound, never parting an emoji. Nothing shows these fields yet, so the account's contact
// model is read as the list and the status notices leave it.
TEST(DaxContactModelTest, StatusFieldsAreCut)
{
    const size_t limit = Mrim::MaxStatusTextUnits;
    const struct {
        const char* name;
        std::wstring sent;
        size_t kept;
    } cases[] = {
        {"short", L"\u0414\u043E\u043C\u0430", 4},
        {"at the bound, kept whole", std::wstring(limit, L't'), limit},
        {"an emoji across the bound", std::wstring(limit - 1, L't') + L"\xD83D\xDE00", limit - 1},
        {"far past the bound", std::wstring(400000, L't'), limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes utf8 = Mrim::Encode(FromWide(c.sent), Mrim::Encoding::Utf8);
        const std::string text(utf8.begin(), utf8.end());
        auto expectKept = [&](const MrimContact& contact) {
            EXPECT_EQ(c.kept, size_t(contact.xstatusId.GetLength()));
            EXPECT_EQ(c.kept, size_t(contact.xstatusTitle.GetLength()));
            EXPECT_EQ(c.kept, size_t(contact.xstatusText.GetLength()));
            EXPECT_EQ(c.kept, size_t(contact.userAgent.GetLength()));
            EXPECT_EQ(c.sent.substr(0, c.kept), Text(contact.xstatusText));
        };
        auto listWith = [](const std::string& field) -> Bytes {
            return Wire().U32(0).U32(1).Lps("us").Lps("uussuussssus").U32(0x202).Lps16(L"Work")
                .U32(0x200).U32(0).Lps("bob@example.org").Lps16(L"Bob").U32(0).U32(1).Lps("")
                .Lps(field).Lps(field).Lps(field).U32(0x3FF).Lps(field);
        };
        {
            SCOPED_TRACE("in the list");
            MrimContactList model(nullptr, 1);
            const Bytes list = listWith(text);
            ASSERT_EQ(Mrim::ListParsed, model.ParseContactList(list.data(), list.size()));
            ASSERT_EQ(1u, model.Contacts().size());
            expectKept(model.Contacts()[0]);
        }
        {
            MrimContactList model(nullptr, 1);
            const Bytes list = listWith("");
            ASSERT_EQ(Mrim::ListParsed, model.ParseContactList(list.data(), list.size()));
            const Bytes notice =
                Wire().U32(1).Lps(text).Lps16(c.sent).Lps16(c.sent).Lps("bob@example.org").U32(0x3FF).Lps(text);
            model.OnUserStatus(notice.data(), notice.size());
            ASSERT_EQ(1u, model.Contacts().size());
            SCOPED_TRACE("in a status notice");
            expectKept(model.Contacts()[0]);
        }
    }
}
