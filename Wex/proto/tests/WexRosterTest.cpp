// The server-side list through the real services: the roster the fake server sends becomes the
// contact list, survives a restart, and the user's edits go out as commands that change the list
// only when the server acknowledges them.
#include "WexAccountFixture.h"

#include "Wex/proto/ServerList.h"
#include "Wex/proto/account/WexAccount.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/plugin/PopupMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

using namespace WexTest;

namespace {

using Answer = FakeWexServer::Answer;

Bytes Item(const std::string& name, unsigned group, unsigned item, unsigned type, const Bytes& tlvs = Bytes())
{
    return Wire().Str16(name).U16(group).U16(item).U16(type).U16(unsigned(tlvs.size())).Raw(tlvs);
}

// One roster frame of items; the last carries the time of the last change.
Answer RosterFrame(const std::vector<Bytes>& items, bool last)
{
    Wire body;
    body.U8(0).U16(unsigned(items.size()));
    for (const Bytes& item : items) body.Raw(item);
    if (last) body.U32(1700000000);
    Answer answer;
    answer.family = 0x13;
    answer.subtype = 0x06;
    answer.body = body;
    answer.flags = last ? 0 : Wex::SnacFlagMoreFollow;
    return answer;
}

// A contact's authorisation request (13/19): the account shows it as a message, which tells a test
// when the account has read every frame pushed before it.
Answer AuthorisationRequest(const char* uin, const char* text)
{
    Answer request;
    request.family = 0x13;
    request.subtype = 0x19;
    request.body = Wire().Str8(uin).Str16(text).U16(0);
    return request;
}

const Bytes kAnnAlias = Wire().Tlv(0x0131, Wire().Text("\xD0\x90\xD0\xBD\xD1\x8F"));  // "Аня"

// Groups after the contacts that name them, privacy entries, a contact awaiting authorisation, cut
// over three frames.
std::vector<Answer> MixedRoster()
{
    return {
        RosterFrame({Item("111", 2, 11, 0, kAnnAlias), Item("222", 2, 12, 0, Wire().Tlv(0x0066, Bytes())),
                     Item("111", 0, 13, 2)},
                    false),
        RosterFrame({Item("Work", 2, 0, 1), Item("Friends", 1, 0, 1), Item("333", 1, 14, 0), Item("333", 0, 15, 14),
                     Item("111", 0, 16, 3)},
                    false),
        RosterFrame({Item("", 0, 17, 4, Wire().Tlv(0x00CA, Wire().U8(3)).Tlv(0x00CB, Wire().U32(0xFFFFFFFF)))}, true),
    };
}

// The body of a client's SNAC frame (after its 16 header bytes) and its request id.
std::string BodyOf(const Bytes& frame)
{
    return ToHex(Bytes(frame.begin() + Wex::SnacBodyOffset, frame.end()));
}

// The id an add (13/08) hands out: a group's group id, any other item's item id.
unsigned AddedIdOf(const Bytes& frame)
{
    size_t at = Wex::SnacBodyOffset;
    if (frame.size() < at + 2) return 0;
    at += 2 + (size_t(frame[at]) << 8 | frame[at + 1]);
    if (frame.size() < at + 6) return 0;
    const unsigned group = unsigned(frame[at]) << 8 | frame[at + 1];
    const unsigned item = unsigned(frame[at + 2]) << 8 | frame[at + 3];
    const unsigned type = unsigned(frame[at + 4]) << 8 | frame[at + 5];
    return type == Wex::ItemGroup ? group : item;
}

unsigned RequestIdOf(const Bytes& frame)
{
    Wex::SnacPacket snac;
    Wex::UnpackSnac(frame.data(), frame.size(), snac);
    return snac.requestId;
}

// The incoming messages the contact list relays, and the batches of changes it began before each.
class MessageRecorder : public QueueReceiver {
public:
    explicit MessageRecorder(Services::CServicesManager& bus) : bus(bus)
    {
        queue = bus.CreateQueue(this, CZELString(L"Message recorder"));
        bus.Subscribe(GUID_CONTACT_LIST_DATA, CLE_INCOMING_MESSAGE, queue);
        bus.Subscribe(GUID_CONTACT_LIST_DATA, CLE_UPDATE_BEGIN, queue);
    }
    ~MessageRecorder() override { bus.DestroyQueue(queue); }

    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override
    {
        if (msgClass == GUID_CONTACT_LIST_DATA && code == CLE_UPDATE_BEGIN) ++batches;
        CMessagePayload* message = dynamic_cast<CMessagePayload*>(p2);
        if (msgClass != GUID_CONTACT_LIST_DATA || code != CLE_INCOMING_MESSAGE || !message) return 0;
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(message->message);
        (void)p1;
        return 0;
    }

    std::vector<MessageRecord> Seen()
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }

    std::atomic<int> batches{0};

private:
    Services::CServicesManager& bus;
    int queue;
    std::mutex lock;
    std::vector<MessageRecord> seen;
};

class WexRosterTest : public WexAccountFixture {
protected:
    WexRosterTest() : WexAccountFixture(L"wex_roster") {}

    IContactListData& List() { return *ContactListDataService; }

    std::wstring Property(int item, const wchar_t* name)
    {
        CZELString value;
        List().GetPropertyString(item, CZELString(name), value);
        return Text(value);
    }

    int Flag(int item, const wchar_t* name)
    {
        char value = 0;
        List().GetPropertyByte(item, CZELString(name), &value);
        return value;
    }

    // The account's list as lines "group/alias (uin) v i g", sorted; a group alone as "group/".
    std::vector<std::wstring> Snapshot(unsigned id)
    {
        std::vector<std::wstring> lines;
        CZELArray<ContactListItemPair> pairs;
        List().GetAccountItems(id, pairs);
        for (int i = 0; i < pairs.GetCount(); ++i) {
            const ContactListItemPair& pair = pairs[i];
            std::wstring group = pair.groupId ? Property(pair.groupId, L"Account name") + L"/" : L"/";
            if (!pair.contactId) {
                lines.push_back(group);
                continue;
            }
            lines.push_back(group + Property(pair.contactId, L"CL Alias") + L" (" +
                            Property(pair.contactId, L"Account name") + L") " +
                            std::to_wstring(Flag(pair.contactId, L"In visible list")) + L" " +
                            std::to_wstring(Flag(pair.contactId, L"In invisible list")) + L" " +
                            std::to_wstring(Flag(pair.contactId, L"In ignore list")));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    bool WaitForSnapshot(unsigned id, const std::vector<std::wstring>& expected)
    {
        return BusTest::WaitUntil([&] { return Snapshot(id) == expected; });
    }

    // Signs on signOns times, each time waiting for the list to be expected, then off again.
    void ExpectTheListAtEachSignOn(unsigned id, const std::vector<std::wstring>& expected, int signOns)
    {
        for (int signOn = 0; signOn < signOns; ++signOn) {
            SCOPED_TRACE(signOn);
            SignOn(id);
            EXPECT_TRUE(WaitForSnapshot(id, expected)) << testing::PrintToString(Snapshot(id));
            Manager().SetStatus(id, AccountStatus::Offline);
            ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        }
    }

    int ItemNamed(unsigned id, const wchar_t* name, bool group)
    {
        CZELArray<ContactListItemPair> pairs;
        List().GetAccountItems(id, pairs);
        for (int i = 0; i < pairs.GetCount(); ++i) {
            const int item = group ? pairs[i].groupId : pairs[i].contactId;
            if (item && (group ? !pairs[i].contactId : true) && Property(item, L"Account name") == name) return item;
        }
        return 0;
    }

    // Waits for the count-th client frame of the family and subtype (1-based) and gives it.
    Bytes ClientFrame(unsigned family, unsigned subtype, size_t count)
    {
        server.WaitUntil([&] { return server.ClientSnacs(family, subtype).size() >= count; });
        std::vector<Bytes> frames = server.ClientSnacs(family, subtype);
        return frames.size() >= count ? frames[count - 1] : Bytes();
    }

    void Acknowledge(const Bytes& frame, unsigned short result = 0)
    {
        Answer ack;
        ack.family = 0x13;
        ack.subtype = 0x0E;
        ack.body = Wire().U16(result);
        ack.requestId = RequestIdOf(frame);
        server.Push(ack);
    }

    // The list commands the client sent after the sign-on (adds, updates, deletes and the
    // transaction markers), by subtype; the privacy-settings updates left out.
    std::vector<unsigned> ListCommandsSent()
    {
        std::vector<unsigned> subtypes;
        for (const FakeWexServer::Frame& frame : server.Frames()) {
            Wex::SnacPacket snac;
            if (!frame.main || !frame.fromClient || frame.bytes[1] != 2 ||
                !Wex::UnpackSnac(frame.bytes.data(), frame.bytes.size(), snac) || snac.family != 0x13)
                continue;
            const bool privacyItem = frame.bytes.size() > 23 && frame.bytes[16] == 0 && frame.bytes[17] == 0 &&
                                     frame.bytes[22] == 0 && frame.bytes[23] == 4;
            if (snac.subtype >= 0x08 && snac.subtype <= 0x12 && !privacyItem) subtypes.push_back(snac.subtype);
        }
        return subtypes;
    }

    // The item commands (adds, updates and deletes) the client has sent so far, in order.
    std::vector<Bytes> ItemCommandsSent()
    {
        std::vector<Bytes> sent;
        for (const FakeWexServer::Frame& frame : server.Frames()) {
            Wex::SnacPacket snac;
            if (frame.main && frame.fromClient && frame.bytes[1] == 2 &&
                Wex::UnpackSnac(frame.bytes.data(), frame.bytes.size(), snac) && snac.family == 0x13 &&
                snac.subtype >= 0x08 && snac.subtype <= 0x0A)
                sent.push_back(frame.bytes);
        }
        return sent;
    }
    // The updates (13/09) the client has sent so far.
    size_t Updates() { return server.ClientSnacs(0x13, 0x09).size(); }
    // Whether the contact's menu offers to ask for his authorisation.
    bool OffersToAskForAuthorisation(unsigned id, int contact)
    {
        CPopupMenu menu;
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Send message"), 4001, nullptr, 0, false));
        Manager().FillContactMenu(id, contact, &menu);
        for (int i = 0; i < menu.GetCount(); ++i)
            if (Text(menu.items[i].text) == L"Authorization request") return true;
        return false;
    }
    // The count of the contact's icons beside his status (list marks, awaiting authorisation).
    int ExtraIcons(unsigned id, int contact)
    {
        StatusInfo icons;
        EXPECT_TRUE(Manager().GetContactIcons(id, contact, &icons));
        return icons.images.GetCount();
    }
    // The contact uin granting the user's request for authorisation (13/1B).
    void PushGrant(const char* uin)
    {
        Answer granted;
        granted.family = 0x13;
        granted.subtype = 0x1B;
        granted.body = Wire().Str8(uin).U8(1).Str16("").U16(0);
        server.Push(granted);
    }

    // A new account signed on with the mixed roster, its list mirrored whole.
    void SignOnWithTheMixedList(unsigned& id)
    {
        server.SetRoster(MixedRoster());
        id = CreateAccount();
        SignOn(id);
        ASSERT_TRUE(WaitForSnapshot(id, kMixed)) << testing::PrintToString(Snapshot(id));
    }

    // A move the server has not answered: the contact, the group he goes to, and the move's frames.
    struct WaitingMove {
        int contact = 0;
        int work = 0;
        Bytes remove, add;
    };
    // A new account on the mixed list, the server holding its acknowledgements, moves "333" to "Work".
    void MoveWithTheAcknowledgementsHeld(unsigned& id, WaitingMove& move)
    {
        ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
        server.SetListAcks(false);
        recorder->Clear();
        move.contact = ItemNamed(id, L"333", false);
        move.work = ItemNamed(id, L"Work", true);
        Manager().MoveContact(id, move.contact, move.work);
        move.remove = ClientFrame(0x13, 0x0A, 1);
        move.add = ClientFrame(0x13, 0x08, 1);
        ASSERT_FALSE(move.add.empty());
    }

    // An account signed on once with the mixed roster, signed off, and the program quit: its list
    // and the list's cache are stored.
    void StoreMixedListAndQuit()
    {
        unsigned id = 0;
        ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        StopProgram();
    }

    const std::vector<std::wstring> kMixed = {
        L"Friends/",
        L"Friends/333 (333) 0 0 1",
        L"Work/",
        L"Work/222 (222) 0 0 0",
        L"Work/\x0410\x043D\x044F (111) 1 1 0",
    };
};

}  // namespace

TEST_F(WexRosterTest, ARosterInPiecesAndOutOfOrderBecomesTheContactList)
{
    server.SetRoster(MixedRoster());
    unsigned id = CreateAccount();
    for (auto delivery : {FakeWexServer::Delivery::EachFrame, FakeWexServer::Delivery::Pieces}) {
        server.SetDelivery(delivery, 5);
        SignOn(id);
        // Merged once, and again at the next sign-on without doubling anything.
        EXPECT_TRUE(WaitForSnapshot(id, kMixed)) << testing::PrintToString(Snapshot(id));
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    }
    ExpectNoFaults();
}

// A roster that repeats a name (in another group, or empty names) gives each name one contact, and
// no more at the next sign-on: thousands of repeats once froze the account.
TEST_F(WexRosterTest, ANameListedAgainIsMirroredOnce)
{
    // A name spelled out is the same person as its normalised form.
    server.SetRoster({RosterFrame({Item("Friends", 1, 0, 1), Item("Work", 2, 0, 1), Item("333", 1, 14, 0),
                                   Item("333", 2, 15, 0), Item("", 1, 16, 0), Item("", 2, 17, 0), Item("", 1, 18, 0),
                                   Item("222", 2, 19, 0), Item("Alice Smith", 1, 20, 0), Item("alicesmith", 2, 21, 0)},
                                  true)});
    unsigned id = CreateAccount();
    const std::vector<std::wstring> once = {L"Friends/", L"Friends/ () 0 0 0", L"Friends/333 (333) 0 0 0",
                                            L"Friends/Alice Smith (Alice Smith) 0 0 0", L"Work/",
                                            L"Work/222 (222) 0 0 0"};
    ExpectTheListAtEachSignOn(id, once, 2);
    ExpectNoFaults();
}

// A server's list may give names that no user types: a group's or an alias with line breaks and
// other control characters, a group's name of a frame's length, a person's name no message could
// carry. Groups and aliases are shown with spaces in place of the control characters and cut to
// the list's bound; a person's name that names nobody makes no contact. So over sign-ons.
TEST_F(WexRosterTest, NamesFromTheServerAreKeptAsNamesToShow)
{
    const std::string frameLong(60000, 'g');
    const std::string emojiAcross = std::string(Wex::ServerListItem::MaxAliasUnits - 1, 'e') + "\xF0\x9F\x98\x80";
    server.SetRoster({RosterFrame(
        {Item("Fri\r\nends", 1, 0, 1), Item(frameLong, 2, 0, 1), Item(emojiAcross, 3, 0, 1),
         Item("111", 1, 11, 0, Wire().Tlv(0x0131, Wire().Text("Ann\tLee\x1B\xC2\x85\x7F"))),
         Item("222\n", 1, 12, 0), Item("\x01" "333", 1, 13, 0), Item(std::string(300, '4'), 2, 14, 0),
         Item("555", 2, 15, 0), Item("666", 3, 16, 0, Wire().Tlv(0x0131, Wire().Text("\xD0\x90\xD0\xBD\xD1\x8F")))},
        true)});
    unsigned id = CreateAccount();
    const std::wstring cutGroup(Wex::ServerListItem::MaxAliasUnits, L'g');
    const std::wstring emojiGroup(Wex::ServerListItem::MaxAliasUnits - 1, L'e');  // the emoji whole or not at all
    const std::vector<std::wstring> shown = {
        L"Fri  ends/",
        L"Fri  ends/Ann Lee    (111) 0 0 0",
        emojiGroup + L"/",
        emojiGroup + L"/\x0410\x043D\x044F (666) 0 0 0",
        cutGroup + L"/",
        cutGroup + L"/555 (555) 0 0 0",
    };
    ExpectTheListAtEachSignOn(id, shown, 2);
    ExpectNoFaults();
}

// Groups of one name (letter case aside) each keep their own group of the contact list over
// sign-ons: matched by name, only the first of them was found again, and every sign-on made a new
// group for each of the others, leaving the old ones behind empty.
TEST_F(WexRosterTest, GroupsOfOneNameAreMirroredOnceEach)
{
    server.SetRoster({RosterFrame({Item("Friends", 1, 0, 1), Item("Friends", 2, 0, 1), Item("FRIENDS", 3, 0, 1),
                                   Item("111", 1, 11, 0), Item("222", 2, 12, 0)},
                                  true)});
    unsigned id = CreateAccount();
    const std::vector<std::wstring> once = {L"FRIENDS/", L"Friends/", L"Friends/", L"Friends/111 (111) 0 0 0",
                                            L"Friends/222 (222) 0 0 0"};
    ExpectTheListAtEachSignOn(id, once, 3);
    ExpectNoFaults();
}

// A server that sends roster frames without end, at the sign-on or later, keeps at most as many
// items as the list's cache can hold: each frame's items were appended to the account's copy, which
// grew for as long as frames came.
TEST_F(WexRosterTest, RosterFramesWithoutEndFillTheListOnlyToWhatItsCacheHolds)
{
    const unsigned kPerFrame = 1000;
    auto Frames = [&](unsigned first, unsigned count, bool endsWithLast) {
        std::vector<Answer> frames;
        for (unsigned f = 0; f < count; ++f) {
            std::vector<Bytes> items;
            for (unsigned i = 0; i < kPerFrame; ++i) {
                const unsigned n = (first + f) * kPerFrame + i;
                items.push_back(Item(std::to_string(100000 + n), 1, (n % 60000) + 1, 0));
            }
            frames.push_back(RosterFrame(items, endsWithLast && f + 1 == count));
        }
        return frames;
    };
    std::vector<Answer> roster = {RosterFrame({Item("Friends", 1, 0, 1)}, false)};
    for (const Answer& frame : Frames(0, 70, true)) roster.push_back(frame);
    server.SetRoster(roster);
    unsigned id = CreateAccount();
    SignOn(id);
    auto Contacts = [&] {
        CZELArray<ContactListItemPair> pairs;
        List().GetAccountItems(id, pairs);
        int contacts = 0;
        for (int i = 0; i < pairs.GetCount(); ++i) contacts += pairs[i].contactId != 0;
        return contacts;
    };
    const int bound = int(Wex::ServerList::MaxItems) - 1;  // the group is one of the items
    EXPECT_TRUE(BusTest::WaitUntil([&] { return Contacts() == bound; }, 60000)) << Contacts();

    // Later frames, unasked, add nothing past the bound. An authorisation request after them tells
    // when the account has read them.
    MessageRecorder messages(*bus);
    for (const Answer& frame : Frames(70, 10, true)) server.Push(frame);
    server.Push(AuthorisationRequest("100000", "after the frames"));
    ASSERT_TRUE(BusTest::WaitUntil([&] { return messages.Seen().size() == 1; }, 30000));
    EXPECT_FALSE(BusTest::WaitUntil([&] { return Contacts() > bound; }, 3000)) << Contacts();
    ExpectNoFaults();
}

// Items that each spend a frame's worth of bytes on their attributes are kept only up to the list's
// bound of bytes: the count of items alone let a server's list, and the cache stored of it in the
// settings file, grow by 60 KB a frame for as long as frames came.
TEST_F(WexRosterTest, BulkyRosterItemsFillTheListOnlyToItsBoundOfBytes)
{
    const Bytes bulky = Wire().Tlv(0x0137, Bytes(60000, 'x'));
    const unsigned kFrames = 60;  // over 3.5 MB
    std::vector<Answer> roster = {RosterFrame({Item("Friends", 1, 0, 1), Item("100", 1, 1, 0)}, false)};
    for (unsigned n = 0; n < kFrames; ++n)
        roster.push_back(RosterFrame({Item(std::to_string(1000 + n), 1, n + 2, 0, bulky)}, n + 1 == kFrames));
    server.SetRoster(roster);
    unsigned id = CreateAccount();
    SignOn(id);
    EXPECT_NE(ItemNamed(id, L"100", false), 0) << "the items before the bound are kept";
    StopProgram();

    StartProgram();
    ASSERT_EQ(Manager().GetAccountCount(), 1);
    id = Manager().GetAccountId(0);
    int size = 0;
    ASSERT_TRUE(Manager().GetAccountValueSize(id, CZELString(L"CL data"), &size));
    EXPECT_GT(size, 1 << 20);
    EXPECT_LE(size_t(size), size_t(Wex::ServerList::MaxBytes));
    ExpectNoFaults();
}

// A roster the account did not ask for (the list's last frame sent again, or the whole list once
// more) is not merged again: every merge reads the account's whole contact list and walks the
// server's, and a server could repeat it at will.
TEST_F(WexRosterTest, ARosterNotAskedForIsNotMergedAgain)
{
    server.SetRoster(MixedRoster());
    unsigned id = CreateAccount();
    MessageRecorder messages(*bus);
    SignOn(id);
    ASSERT_TRUE(WaitForSnapshot(id, kMixed)) << testing::PrintToString(Snapshot(id));
    const size_t updates = Updates();
    const int batches = messages.batches;
    const std::vector<Answer> roster = MixedRoster();
    for (int repeat = 0; repeat < 5; ++repeat) {
        server.Push(roster.back());
        for (const Answer& frame : roster) server.Push(frame);
    }
    // Handled after the frames before it: its message tells the account has read them all.
    server.Push(AuthorisationRequest("111", "after the repeats"));
    ASSERT_TRUE(BusTest::WaitUntil([&] { return messages.Seen().size() == 1; }));
    EXPECT_EQ(messages.batches, batches);
    EXPECT_EQ(Updates(), updates);
    EXPECT_EQ(Snapshot(id), kMixed);
    ExpectNoFaults();
}

// The rates (and the families and versions that lead to them) belong to the sign-on. Sent again,
// they once ran the set-up again: the list was emptied and asked for anew, and the next roster frame
// to come, whatever it held, became the whole list.
TEST_F(WexRosterTest, TheSignOnsSetUpFramesSentAgainLeaveTheListAlone)
{
    server.SetRoster(MixedRoster());
    unsigned id = CreateAccount();
    MessageRecorder messages(*bus);
    SignOn(id);
    ASSERT_TRUE(WaitForSnapshot(id, kMixed)) << testing::PrintToString(Snapshot(id));
    const int work = ItemNamed(id, L"111", false);
    const size_t listRequests = server.ClientSnacs(0x13, 0x04).size();
    const size_t rateRequests = server.ClientSnacs(0x01, 0x06).size();
    for (unsigned subtype : {0x03u, 0x18u, 0x07u}) {
        Answer setUp;
        setUp.family = 0x01;
        setUp.subtype = subtype;
        setUp.body = Wire().U16(0);
        server.Push(setUp);
    }
    server.Push(RosterFrame({Item("Friends", 1, 0, 1)}, true));
    server.Push(AuthorisationRequest("111", "after the set-up frames"));
    ASSERT_TRUE(BusTest::WaitUntil([&] { return messages.Seen().size() == 1; }));
    // Time for any request the frames set off to reach the server.
    Sleep(300);
    EXPECT_EQ(server.ClientSnacs(0x13, 0x04).size(), listRequests);
    EXPECT_EQ(server.ClientSnacs(0x01, 0x06).size(), rateRequests);
    EXPECT_EQ(Snapshot(id), kMixed);
    EXPECT_EQ(ItemNamed(id, L"111", false), work);
    ExpectNoFaults();
}

TEST_F(WexRosterTest, TheListSurvivesARestartFromItsCache)
{
    ASSERT_NO_FATAL_FAILURE(StoreMixedListAndQuit());

    StartProgram();
    ASSERT_EQ(Manager().GetAccountCount(), 1);
    unsigned id = Manager().GetAccountId(0);
    // Before any sign-on: the contact list kept its items, the account its copy of the server's.
    EXPECT_TRUE(WaitForSnapshot(id, kMixed)) << testing::PrintToString(Snapshot(id));
    int size = 0;
    ASSERT_TRUE(Manager().GetAccountValueSize(id, CZELString(L"CL data"), &size));
    std::vector<unsigned char> cache(static_cast<size_t>(size));
    unsigned length = unsigned(size);
    ASSERT_TRUE(Manager().GetAccountBlob(id, CZELString(L"CL data"), cache.data(), &length));
    ASSERT_GE(cache.size(), 3u);
    EXPECT_EQ(cache[1] << 8 | cache[2], 9);  // every item, the privacy entries too
    // The privacy status came back from the cache: the menu marks 3.
    CPopupMenu privacy;
    Manager().GetStatusMenu(id, 2, &privacy);
    ASSERT_EQ(privacy.GetCount(), 5);
    for (int i = 0; i < privacy.GetCount(); ++i)
        EXPECT_EQ(privacy.items[i].checked, privacy.items[i].argument == 3 ? 1 : 0);

    // A sign-on with a changed roster: what went is removed, what stayed keeps its item.
    const int kept = ItemNamed(id, L"333", false);
    server.SetRoster({RosterFrame({Item("Friends", 1, 0, 1), Item("333", 1, 14, 0)}, true)});
    SignOn(id);
    EXPECT_TRUE(WaitForSnapshot(id, {L"Friends/", L"Friends/333 (333) 0 0 0"}))
        << testing::PrintToString(Snapshot(id));
    EXPECT_EQ(ItemNamed(id, L"333", false), kept);
    ExpectNoFaults();
}

// The program quits while the server's list is still coming: the cache of the last whole list
// stays. The account empties its copy when it asks for the list, and what had come of it by then
// (nothing, or a first frame) was stored over the whole one, privacy status and all.
TEST_F(WexRosterTest, AListStillComingAtQuitLeavesTheCacheAsItWas)
{
    auto CachedItems = [&](unsigned id) {
        int size = 0;
        if (!Manager().GetAccountValueSize(id, CZELString(L"CL data"), &size) || size < 3) return -1;
        std::vector<unsigned char> cache(static_cast<size_t>(size));
        unsigned length = unsigned(size);
        if (!Manager().GetAccountBlob(id, CZELString(L"CL data"), cache.data(), &length)) return -1;
        return cache[1] << 8 | cache[2];
    };
    auto MarkedPrivacy = [&](unsigned id) {
        CPopupMenu privacy;
        Manager().GetStatusMenu(id, 2, &privacy);
        intptr_t marked = 0;
        for (int i = 0; i < privacy.GetCount(); ++i)
            if (privacy.items[i].checked) marked = privacy.items[i].argument;
        return marked;
    };
    const struct {
        const char* name;
        std::vector<Answer> roster;
    } cases[] = {
        {"no list at all", {}},
        {"the first of its three frames", {MixedRoster()[0]}},
    };
    ASSERT_NO_FATAL_FAILURE(StoreMixedListAndQuit());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartProgram();
        ASSERT_EQ(Manager().GetAccountCount(), 1);
        unsigned id = Manager().GetAccountId(0);
        server.SetRoster(c.roster);
        const size_t asked = server.ClientSnacs(0x13, 0x04).size();
        Manager().SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x13, 0x04).size() > asked; }));
        // Time for what the server sent to reach the account.
        Sleep(300);
        StopProgram();

        StartProgram();
        ASSERT_EQ(Manager().GetAccountCount(), 1);
        id = Manager().GetAccountId(0);
        EXPECT_EQ(CachedItems(id), 9);
        EXPECT_EQ(MarkedPrivacy(id), 3);
        StopProgram();
    }
    ExpectNoFaults();
}

TEST_F(WexRosterTest, EditsGoOutByteForByteAndApplyOnlyOnAcknowledgement)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);

    // A group: its id is the first free one from 1024.
    Manager().AddGroup(id, CZELString(L"New"));
    Bytes add = ClientFrame(0x13, 0x08, 1);
    ASSERT_FALSE(add.empty());
    EXPECT_EQ(BodyOf(add), ToHex(Hex("00 03 4E 65 77  04 00  00 00  00 01  00 00")));
    Sleep(200);
    EXPECT_EQ(ItemNamed(id, L"New", true), 0);
    Acknowledge(add);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"New", true) != 0; }));
    const int newGroup = ItemNamed(id, L"New", true);

    // A move: start, delete, add under the next free id, end; the contact moves on the add's
    // acknowledgement only.
    const int contact = ItemNamed(id, L"333", false);
    Manager().MoveContact(id, contact, newGroup);
    Bytes begin = ClientFrame(0x13, 0x11, 1);
    Bytes remove = ClientFrame(0x13, 0x0A, 1);
    Bytes readd = ClientFrame(0x13, 0x08, 2);
    Bytes end = ClientFrame(0x13, 0x12, 1);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(BodyOf(remove), ToHex(Hex("00 03 33 33 33  00 01  00 0E  00 00  00 00")));
    EXPECT_EQ(BodyOf(readd), ToHex(Hex("00 03 33 33 33  04 00  04 01  00 00  00 00")));
    EXPECT_EQ(ListCommandsSent(), (std::vector<unsigned>{0x08, 0x11, 0x0A, 0x08, 0x12}));
    Acknowledge(remove);
    Sleep(200);
    EXPECT_EQ(List().GetContactGroup(contact), ItemNamed(id, L"Friends", true));
    Acknowledge(readd);
    EXPECT_TRUE(BusTest::WaitUntil([&] { return List().GetContactGroup(contact) == newGroup; }));

    // A rename carries the alias in UTF-8 and shows only when acknowledged.
    const int ann = ItemNamed(id, L"111", false);
    const size_t updates = Updates();
    Manager().RenameContact(id, ann, CZELString(L"\x0410\x043D\x043D\x0430"));
    Bytes rename = ClientFrame(0x13, 0x09, updates + 1);
    ASSERT_FALSE(rename.empty());
    EXPECT_EQ(BodyOf(rename), ToHex(Hex("00 03 31 31 31  00 02  00 0B  00 00  00 0C  01 31 00 08 D0 90 D0 BD D0 BD D0 B0")));
    Sleep(200);
    EXPECT_EQ(Property(ann, L"CL Alias"), L"\x0410\x043D\x044F");
    Acknowledge(rename);
    EXPECT_TRUE(BusTest::WaitUntil([&] { return Property(ann, L"CL Alias") == L"\x0410\x043D\x043D\x0430"; }));
    ExpectNoFaults();
}

// Contacts of two groups under one item id (a server may number the items of each group apart): a
// rename changes the contact renamed. Its acknowledgement went to the first item of that id, whose
// contact took the other's name and alias.
TEST_F(WexRosterTest, ARenameWhereGroupsShareAnItemIdChangesItsOwnContact)
{
    server.SetRoster({RosterFrame(
        {Item("Friends", 1, 0, 1), Item("Work", 2, 0, 1), Item("111", 1, 10, 0), Item("222", 2, 10, 0)}, true)});
    unsigned id = CreateAccount();
    SignOn(id);
    ASSERT_TRUE(WaitForSnapshot(id, {L"Friends/", L"Friends/111 (111) 0 0 0", L"Work/", L"Work/222 (222) 0 0 0"}))
        << testing::PrintToString(Snapshot(id));
    const struct {
        const wchar_t* uin;
        const wchar_t* alias;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"222", L"Bob", {L"Friends/", L"Friends/111 (111) 0 0 0", L"Work/", L"Work/Bob (222) 0 0 0"}},
        {L"111", L"Ann", {L"Friends/", L"Friends/Ann (111) 0 0 0", L"Work/", L"Work/Bob (222) 0 0 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.uin)));
        const int contact = ItemNamed(id, c.uin, false);
        ASSERT_NE(contact, 0);
        Manager().RenameContact(id, contact, CZELString(c.alias));
        EXPECT_TRUE(WaitForSnapshot(id, c.expected)) << testing::PrintToString(Snapshot(id));
    }
    ExpectNoFaults();
}

// A group's name the user types is kept and sent as the list keeps a server's names: control
// characters made spaces, cut to the list's bound. Sent whole, the name came back cut at the next
// sign-on, where the group was not found by it and was made again. Added, then renamed.
TEST_F(WexRosterTest, AGroupsNameTheUserTypesIsKeptAsTheListKeepsNames)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    const size_t bound = Wex::ServerListItem::MaxAliasUnits;
    const struct {
        std::wstring typed;
        std::wstring kept;
    } cases[] = {
        {std::wstring(bound, L'n') + L"typed on", std::wstring(bound, L'n')},
        {L"Re\tnamed\r\n" + std::wstring(2 * bound, L'r'), L"Re named  " + std::wstring(bound - 10, L'r')},
    };
    // The name an add (13/08) or update (13/09) carries, as the server keeps it.
    auto NameOf = [](const Bytes& frame) {
        const size_t at = Wex::SnacBodyOffset;
        if (frame.size() < at + 2) return std::string();
        const size_t length = size_t(frame[at]) << 8 | frame[at + 1];
        return std::string(frame.begin() + at + 2, frame.begin() + std::min(frame.size(), at + 2 + length));
    };
    int group = 0;
    unsigned groupId = 0;
    std::string sent;
    for (size_t step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        const size_t updates = Updates();
        if (step == 0)
            Manager().AddGroup(id, CZELString(cases[step].typed.c_str()));
        else
            Manager().RenameGroup(id, group, CZELString(cases[step].typed.c_str()));
        const Bytes edit = step == 0 ? ClientFrame(0x13, 0x08, 1) : ClientFrame(0x13, 0x09, updates + 1);
        ASSERT_FALSE(edit.empty());
        sent = NameOf(edit);
        EXPECT_TRUE(sent == std::string(cases[step].kept.begin(), cases[step].kept.end())) << sent.size();  // ASCII
        if (step == 0) groupId = AddedIdOf(edit);
        EXPECT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, cases[step].kept.c_str(), true) != 0; }));
        if (step == 0) group = ItemNamed(id, cases[step].kept.c_str(), true);
        ASSERT_NE(group, 0);
        EXPECT_EQ(Property(group, L"Account name"), cases[step].kept);
    }
    // The next sign-on's list holds the group under the name it was sent with: the same group.
    std::vector<Answer> roster = MixedRoster();
    roster.insert(roster.begin(), RosterFrame({Item(sent, groupId, 0, 1)}, false));
    server.SetRoster(roster);
    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    std::vector<std::wstring> expected = kMixed;
    expected.push_back(cases[1].kept + L"/");
    std::sort(expected.begin(), expected.end());
    SignOn(id);
    EXPECT_TRUE(WaitForSnapshot(id, expected)) << testing::PrintToString(Snapshot(id));
    EXPECT_EQ(ItemNamed(id, cases[1].kept.c_str(), true), group);
    ExpectNoFaults();
}

// The server forgets a session's edits with it: an acknowledgement in the next session under the
// request id of an earlier session's edit applies nothing.
TEST_F(WexRosterTest, AnEarlierSessionsEditIsNotAppliedByALaterAcknowledgement)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);
    Manager().AddGroup(id, CZELString(L"Stale"));
    const Bytes stale = ClientFrame(0x13, 0x08, 1);
    ASSERT_FALSE(stale.empty());
    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    SignOn(id);
    ASSERT_TRUE(WaitForSnapshot(id, kMixed));
    Acknowledge(stale);
    // This session's edit is acknowledged after it: once it applied, the earlier one was handled.
    Manager().AddGroup(id, CZELString(L"Fresh"));
    const Bytes fresh = ClientFrame(0x13, 0x08, 2);
    ASSERT_FALSE(fresh.empty());
    Acknowledge(fresh);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"Fresh", true) != 0; }));
    EXPECT_EQ(ItemNamed(id, L"Stale", true), 0);
    ExpectNoFaults();
}

// Edits the server leaves unacknowledged wait only up to a bound within a session, the oldest giving
// way to a new one: a server that acknowledges none cannot grow them without end. The one that gave
// way is not applied by a late acknowledgement; the newest still are.
TEST_F(WexRosterTest, OnlyTheLatestUnacknowledgedEditsWait)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);
    const size_t edits = size_t(WexAccount::MaxPendingEdits) + 1;
    for (size_t i = 0; i < edits; ++i) Manager().AddGroup(id, CZELString((L"Group " + std::to_wstring(i)).c_str()));
    const Bytes oldest = ClientFrame(0x13, 0x08, 1);
    const Bytes newest = ClientFrame(0x13, 0x08, edits);
    ASSERT_FALSE(newest.empty());
    Acknowledge(oldest);
    // Acknowledged after it: once the newest applied, the oldest was handled.
    Acknowledge(newest);
    const std::wstring last = L"Group " + std::to_wstring(edits - 1);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, last.c_str(), true) != 0; }));
    EXPECT_EQ(ItemNamed(id, L"Group 0", true), 0);
    // The second oldest still waits.
    Acknowledge(ClientFrame(0x13, 0x08, 2));
    EXPECT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"Group 1", true) != 0; }));
    ExpectNoFaults();
}

// An add that gave way to newer edits may still be applied by the server, late: its id is not
// handed out again in the session, or the server's list would hold two items of one id. Every add
// of the session, the ones after it included, goes out under an id of its own.
TEST_F(WexRosterTest, AnAddThatGaveWayKeepsItsIdFromLaterAdds)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);
    const size_t edits = size_t(WexAccount::MaxPendingEdits) + 1;
    for (size_t i = 0; i < edits; ++i) Manager().AddGroup(id, CZELString((L"Group " + std::to_wstring(i)).c_str()));
    ASSERT_FALSE(ClientFrame(0x13, 0x08, edits).empty());
    // The server applies the add that gave way only now; the client has forgotten it.
    Acknowledge(ClientFrame(0x13, 0x08, 1));
    Manager().AddGroup(id, CZELString(L"Later"));
    const Bytes later = ClientFrame(0x13, 0x08, edits + 1);
    ASSERT_FALSE(later.empty());
    Acknowledge(later);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"Later", true) != 0; }));
    std::map<unsigned, size_t> adds;  // id -> the add that took it first, 1-based
    const std::vector<Bytes> frames = server.ClientSnacs(0x13, 0x08);
    for (size_t i = 0; i < frames.size(); ++i) {
        const unsigned given = AddedIdOf(frames[i]);
        const auto first = adds.emplace(given, i + 1);
        EXPECT_TRUE(first.second) << "adds " << first.first->second << " and " << i + 1 << " both took id " << given;
    }
    EXPECT_EQ(adds.size(), edits + 1);
    ExpectNoFaults();
}

// Only the server frees an id, and an id it freed is handed out again: refused, an add's id goes to
// the next add; acknowledged, a group's delete frees the group's id.
TEST_F(WexRosterTest, AnIdTheServerFreedIsHandedOutAgain)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(true, 10);
    Manager().AddGroup(id, CZELString(L"Refused"));
    const Bytes refused = ClientFrame(0x13, 0x08, 1);
    ASSERT_FALSE(refused.empty());
    ASSERT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
    server.SetListAcks(true);
    Manager().AddGroup(id, CZELString(L"Taken"));
    const Bytes taken = ClientFrame(0x13, 0x08, 2);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(AddedIdOf(taken), AddedIdOf(refused));
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"Taken", true) != 0; }));
    Manager().DeleteGroup(id, ItemNamed(id, L"Taken", true));
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"Taken", true) == 0; }));
    Manager().AddGroup(id, CZELString(L"After"));
    const Bytes after = ClientFrame(0x13, 0x08, 3);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(AddedIdOf(after), AddedIdOf(taken));
    ExpectNoFaults();
}

// Two deletes sent before either is acknowledged: each acknowledgement applies its own, in whatever
// order they come.
TEST_F(WexRosterTest, TwoPendingDeletesEachApplyTheirOwn)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);
    const int ann = ItemNamed(id, L"111", false);
    const int bob = ItemNamed(id, L"222", false);
    Manager().DeleteContact(id, ann);
    Manager().DeleteContact(id, bob);
    Bytes first = ClientFrame(0x13, 0x0A, 1);
    Bytes second = ClientFrame(0x13, 0x0A, 2);
    ASSERT_FALSE(second.empty());
    // The end of the second edit follows its delete in a frame of its own.
    BusTest::WaitUntil([&] { return ListCommandsSent().size() >= 6; });
    EXPECT_EQ(ListCommandsSent(), (std::vector<unsigned>{0x11, 0x0A, 0x12, 0x11, 0x0A, 0x12}));
    EXPECT_NE(RequestIdOf(first), RequestIdOf(second));
    EXPECT_EQ(BodyOf(first), ToHex(Hex("00 03 31 31 31  00 02  00 0B  00 00  00 0A  01 31 00 06 D0 90 D0 BD D1 8F")));
    Acknowledge(second);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"222", false) == 0; }));
    EXPECT_EQ(ItemNamed(id, L"111", false), ann);
    Acknowledge(first);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemNamed(id, L"111", false) == 0; }));
    // An acknowledgement nobody waits for changes nothing.
    Acknowledge(first);
    Sleep(200);
    EXPECT_EQ(Snapshot(id), (std::vector<std::wstring>{L"Friends/", L"Friends/333 (333) 0 0 1", L"Work/"}));
    ExpectNoFaults();
}

TEST_F(WexRosterTest, RefusedEditsWarnAndChangeNothing)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    const struct {
        unsigned short code;
        const wchar_t* warning;
    } cases[] = {
        {2, L"Item not found"},
        {3, L"Item already exist"},
        {10, L"Error adding item"},
        {12, L"Can't add item (limit of this type of items exceeded)"},
        {13, L"Trying to add WEX contact to AIM list"},
        {14, nullptr},  // a group is no contact to ask first: neither added again nor warned about
        {7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        recorder->Clear();
        server.SetListAcks(true, c.code);
        const size_t adds = server.ClientSnacs(0x13, 0x08).size();
        Manager().AddGroup(id, CZELString(L"Other"));
        ASSERT_FALSE(ClientFrame(0x13, 0x08, adds + 1).empty());
        if (c.warning) {
            ASSERT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
            EXPECT_EQ(Warnings(), std::vector<std::wstring>{c.warning});
        } else {
            Sleep(300);
            EXPECT_TRUE(Warnings().empty());
        }
        EXPECT_EQ(server.ClientSnacs(0x13, 0x08).size(), adds + 1);
        EXPECT_EQ(Snapshot(id), kMixed);
    }
    ExpectNoFaults();
}

// A move whose add the server refuses as the contact's wanting to be asked first is sent again,
// marked as awaiting authorisation, as a new contact's add is. Its delete has gone through: dropped
// without a word, the move left the contact out of the server's list, and the next sign-on took him
// from the contact list too.
TEST_F(WexRosterTest, AMovesAddRefusedAsWantingAuthorisationIsSentAgainMarked)
{
    unsigned id = 0;
    WaitingMove move;
    ASSERT_NO_FATAL_FAILURE(MoveWithTheAcknowledgementsHeld(id, move));
    Acknowledge(move.remove);
    Acknowledge(move.add, 14);
    const Bytes again = ClientFrame(0x13, 0x08, 2);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(BodyOf(again), ToHex(Hex("00 03 33 33 33  00 02  04 00  00 00  00 04  00 66 00 00")));
    ASSERT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
    EXPECT_EQ(Warnings(), std::vector<std::wstring>{L"Contact is authorization required"});
    Acknowledge(again);
    EXPECT_TRUE(BusTest::WaitUntil([&] { return List().GetContactGroup(move.contact) == move.work; }));
    // Marked as awaiting authorisation in the list's copy too: its menu offers to ask for it.
    EXPECT_TRUE(BusTest::WaitUntil([&] { return OffersToAskForAuthorisation(id, move.contact); }));
    ExpectNoFaults();
}

// The user renames a contact while his move waits, and the server refuses the move's add as his
// wanting to be asked first: the rename, sent for the item the add would have made, is refused too.
// The add sent again, marked, carries the rename's alias, and the rename's refusal is no news: the
// rename was lost on the server, and the user was told "Item not found".
TEST_F(WexRosterTest, ARenameWhileAMovesAddIsRefusedGoesWithTheAddSentAgain)
{
    unsigned id = 0;
    WaitingMove move;
    ASSERT_NO_FATAL_FAILURE(MoveWithTheAcknowledgementsHeld(id, move));
    Manager().RenameContact(id, move.contact, CZELString(L"Bob"));
    const Bytes rename = ClientFrame(0x13, 0x09, 1);
    ASSERT_FALSE(rename.empty());
    Acknowledge(move.remove);
    Acknowledge(move.add, 14);
    const Bytes again = ClientFrame(0x13, 0x08, 2);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(BodyOf(again), ToHex(Hex("00 03 33 33 33  00 02  04 00  00 00  00 0B  01 31 00 03 42 6F 62  00 66 00 00")));
    Acknowledge(rename, 2);
    Acknowledge(again);
    EXPECT_TRUE(BusTest::WaitUntil([&] {
        CZELString alias;
        return List().GetContactGroup(move.contact) == move.work &&
               List().GetPropertyString(move.contact, CZELString(L"CL Alias"), alias) && alias == L"Bob";
    }));
    Sleep(300);
    EXPECT_EQ(Warnings(), std::vector<std::wstring>{L"Contact is authorization required"});
    ExpectNoFaults();
}

// A contact grants the authorisation while the user's rename of him waits for its acknowledgement:
// the rename went out still marked as awaiting it. The grant's update, which the server takes after
// it, keeps the new alias and drops the mark; so does the account on the rename's acknowledgement,
// whose copy brought the mark back (the menu offered to ask again, the icons showed it) while the
// update of the old alias undid the rename on the server.
TEST_F(WexRosterTest, AGrantWhileARenameWaitsKeepsTheRenameAndDropsTheMark)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);
    // "222" is offline and on no privacy list: his one extra icon is the mark.
    const int bob = ItemNamed(id, L"222", false);
    ASSERT_TRUE(OffersToAskForAuthorisation(id, bob));
    ASSERT_EQ(1, ExtraIcons(id, bob));

    const size_t updates = Updates();
    Manager().RenameContact(id, bob, CZELString(L"Bob"));
    const Bytes rename = ClientFrame(0x13, 0x09, updates + 1);
    ASSERT_FALSE(rename.empty());
    PushGrant("222");
    const Bytes unmarked = ClientFrame(0x13, 0x09, updates + 2);
    ASSERT_FALSE(unmarked.empty());
    EXPECT_EQ(BodyOf(unmarked), ToHex(Hex("00 03 32 32 32  00 02  00 0C  00 00  00 07  01 31 00 03 42 6F 62")));
    Acknowledge(rename);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return Property(bob, L"CL Alias") == L"Bob"; }));
    EXPECT_FALSE(OffersToAskForAuthorisation(id, bob));
    EXPECT_EQ(0, ExtraIcons(id, bob));
    ExpectNoFaults();
}

// The same while a move of him waits: the move's add went out marked, under a new id, and the server
// takes the commands in order. The grant's update names him where the move puts him, unmarked, and
// the move's acknowledgement leaves him unmarked; an update of where he was named an item the
// server had just deleted, and the server kept the mark.
TEST_F(WexRosterTest, AGrantWhileAMoveWaitsUnmarksHimWhereTheMovePutsHim)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);
    const int bob = ItemNamed(id, L"222", false);
    const int friends = ItemNamed(id, L"Friends", true);
    const size_t updates = Updates();
    Manager().MoveContact(id, bob, friends);
    const Bytes remove = ClientFrame(0x13, 0x0A, 1);
    const Bytes add = ClientFrame(0x13, 0x08, 1);
    ASSERT_FALSE(add.empty());
    EXPECT_EQ(BodyOf(add), ToHex(Hex("00 03 32 32 32  00 01  04 00  00 00  00 04  00 66 00 00")));
    PushGrant("222");
    const Bytes unmarked = ClientFrame(0x13, 0x09, updates + 1);
    ASSERT_FALSE(unmarked.empty());
    EXPECT_EQ(BodyOf(unmarked), ToHex(Hex("00 03 32 32 32  00 01  04 00  00 00  00 00")));
    Acknowledge(remove);
    Acknowledge(add);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return List().GetContactGroup(bob) == friends; }));
    Sleep(200);
    EXPECT_FALSE(OffersToAskForAuthorisation(id, bob));
    EXPECT_EQ(0, ExtraIcons(id, bob));
    ExpectNoFaults();
}

// The user edits a contact again before the server has answered his last edit: the server takes the
// commands in order, so the new one is built from the contact as the waiting edit leaves him. A move
// built from the list's copy put back the alias a waiting rename had changed; a rename or a delete
// named the item a waiting move had just deleted, and the server answered "not found".
TEST_F(WexRosterTest, AnEditAfterAWaitingOneBuildsOnIt)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    server.SetListAcks(false);
    const int friends = ItemNamed(id, L"Friends", true), work = ItemNamed(id, L"Work", true);
    const int ann = ItemNamed(id, L"111", false), bob = ItemNamed(id, L"222", false);
    const int cid = ItemNamed(id, L"333", false);
    const CZELString alias(L"Bob");
    struct Case {
        const char* name;
        std::function<void()> first, second;
        // The item commands (13/08, 13/09, 13/0A) of the second edit, as sent.
        std::vector<std::pair<unsigned, std::string>> sent;
    } cases[] = {
        {"a move after a waiting rename carries the new alias",
         [&] { Manager().RenameContact(id, cid, alias); }, [&] { Manager().MoveContact(id, cid, work); },
         {{0x0A, "00 03 33 33 33  00 01  00 0E  00 00  00 07  01 31 00 03 42 6F 62"},
          {0x08, "00 03 33 33 33  00 02  04 00  00 00  00 07  01 31 00 03 42 6F 62"}}},
        {"a rename after a waiting move names where the move puts him",
         [&] { Manager().MoveContact(id, ann, friends); }, [&] { Manager().RenameContact(id, ann, alias); },
         {{0x09, "00 03 31 31 31  00 01  04 01  00 00  00 07  01 31 00 03 42 6F 62"}}},
        {"a delete after a waiting move deletes where the move puts him",
         [&] { Manager().MoveContact(id, bob, friends); }, [&] { Manager().DeleteContact(id, bob); },
         {{0x0A, "00 03 32 32 32  00 01  04 02  00 00  00 04  00 66 00 00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = ItemCommandsSent().size();
        c.first();
        ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemCommandsSent().size() > before; }));
        Sleep(100);
        const size_t afterFirst = ItemCommandsSent().size();
        c.second();
        ASSERT_TRUE(BusTest::WaitUntil([&] { return ItemCommandsSent().size() >= afterFirst + c.sent.size(); }));
        Sleep(100);
        const std::vector<Bytes> all = ItemCommandsSent();
        std::vector<std::pair<unsigned, std::string>> expected, seen;
        for (const auto& command : c.sent) expected.push_back({command.first, ToHex(Hex(command.second))});
        for (size_t i = afterFirst; i < all.size(); ++i) seen.push_back({unsigned(all[i][Wex::SnacBodyOffset - 7]), BodyOf(all[i])});
        EXPECT_EQ(expected, seen);
        // Answered in the order sent, as the server answers: every edit applies.
        for (size_t i = before; i < all.size(); ++i) Acknowledge(all[i]);
    }
    EXPECT_TRUE(WaitForSnapshot(id, {L"Friends/", L"Friends/Bob (111) 1 1 0", L"Work/", L"Work/Bob (333) 0 0 1"}))
        << testing::PrintToString(Snapshot(id));
    ExpectNoFaults();
}

// The contact menu's privacy items add and remove list entries; the contact's flags follow the
// acknowledgements.
TEST_F(WexRosterTest, PrivacyListsFromTheContactMenu)
{
    unsigned id = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithTheMixedList(id));
    const int bob = ItemNamed(id, L"222", false);
    auto choose = [&](const wchar_t* text) {
        CPopupMenu menu;
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Send message"), 4001, nullptr, 0, false));
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Unknown"), 4999, nullptr, 0, false));
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Rename contact"), 4009, nullptr, 0, false));
        Manager().FillContactMenu(id, bob, &menu);
        EXPECT_EQ(menu.FindItem(4999), -1);
        EXPECT_GE(menu.FindItem(4009), 0);
        for (int i = 0; i < menu.GetCount(); ++i) {
            if (Text(menu.items[i].text) != text) continue;
            menu.items[i].callback(0, menu.items[i].argument);
            return true;
        }
        return false;
    };
    ASSERT_TRUE(choose(L"Add to visible list"));
    Bytes add = ClientFrame(0x13, 0x08, 1);
    EXPECT_EQ(BodyOf(add), ToHex(Hex("00 03 32 32 32  00 00  04 00  00 02  00 00")));
    ASSERT_TRUE(WaitForSnapshot(id, {L"Friends/", L"Friends/333 (333) 0 0 1", L"Work/", L"Work/222 (222) 1 0 0",
                                     L"Work/\x0410\x043D\x044F (111) 1 1 0"}));
    ASSERT_TRUE(choose(L"Remove from vis. list"));
    Bytes remove = ClientFrame(0x13, 0x0A, 1);
    EXPECT_EQ(BodyOf(remove), BodyOf(add));
    ASSERT_TRUE(WaitForSnapshot(id, kMixed));
    ASSERT_TRUE(choose(L"Add to ignore list"));
    ASSERT_TRUE(WaitForSnapshot(id, {L"Friends/", L"Friends/333 (333) 0 0 1", L"Work/", L"Work/222 (222) 0 0 1",
                                     L"Work/\x0410\x043D\x044F (111) 1 1 0"}));
    ExpectNoFaults();
}

// Privacy 2 while Invisible is Invisible for all; another privacy status returns to Invisible. Each
// change updates the privacy-settings item on the server.
TEST_F(WexRosterTest, PrivacyStatusAndInvisibleForAll)
{
    server.SetRoster(MixedRoster());
    unsigned id = CreateAccount();
    SignOn(id, AccountStatus::Invisible);
    auto choosePrivacy = [&](int mode) {
        CPopupMenu privacy;
        Manager().GetStatusMenu(id, 2, &privacy);
        for (int i = 0; i < privacy.GetCount(); ++i)
            if (privacy.items[i].argument == mode) privacy.items[i].callback(intptr_t(id), privacy.items[i].argument);
    };
    const size_t updates = Updates();
    choosePrivacy(2);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::InvisibleForAll));
    Bytes update = ClientFrame(0x13, 0x09, updates + 1);
    EXPECT_EQ(BodyOf(update), ToHex(Hex("00 00  00 00  00 11  00 04  00 0D  00 CA 00 01 02  00 CB 00 04 FF FF FF FF")));
    choosePrivacy(1);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Invisible));
    EXPECT_FALSE(ClientFrame(0x13, 0x09, updates + 2).empty());
    ExpectNoFaults();
}

// A privacy status chosen while the list is still coming waits for the list, and its own privacy
// item (id 0x11, the last frame's) is updated to it. Added at once, as if the list held none, a
// second privacy item went to the server's list beside the one still to come.
TEST_F(WexRosterTest, APrivacyStatusChosenWhileTheListComesUpdatesTheListsOwnItem)
{
    const std::vector<Answer> roster = MixedRoster();
    const struct {
        const char* name;
        size_t framesFirst;  // the list's frames sent at once; the others after the choice
        int mode;
    } cases[] = {
        {"before the list's first frame", 0, 5},
        {"after two of its three frames", 2, 1},
    };
    unsigned id = CreateAccount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRoster(std::vector<Answer>(roster.begin(), roster.begin() + c.framesFirst));
        const size_t asked = server.ClientSnacs(0x13, 0x04).size();
        const size_t updates = Updates();
        const size_t adds = server.ClientSnacs(0x13, 0x08).size();
        const int readies = server.ClientReadies();
        Manager().SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x13, 0x04).size() > asked; }));
        CPopupMenu privacy;
        Manager().GetStatusMenu(id, 2, &privacy);
        for (int i = 0; i < privacy.GetCount(); ++i)
            if (privacy.items[i].argument == c.mode) privacy.items[i].callback(intptr_t(id), privacy.items[i].argument);
        // The menu marks the choice at once.
        CPopupMenu marked;
        Manager().GetStatusMenu(id, 2, &marked);
        for (int i = 0; i < marked.GetCount(); ++i)
            EXPECT_EQ(marked.items[i].checked, marked.items[i].argument == c.mode ? 1 : 0) << i;
        server.Push(std::vector<Answer>(roster.begin() + c.framesFirst, roster.end()));
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Online));
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientReadies() > readies; }));
        EXPECT_EQ(server.ClientSnacs(0x13, 0x08).size(), adds);
        Bytes update = ClientFrame(0x13, 0x09, updates + 1);
        const std::string mode = c.mode == 5 ? "05" : "01";
        EXPECT_EQ(BodyOf(update), ToHex(Hex("00 00  00 00  00 11  00 04  00 0D  00 CA 00 01 " + mode +
                                            "  00 CB 00 04 FF FF FF FF")));
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    }
    ExpectNoFaults();
}

// A contact's authorisation request reaches its chat; a reply that grants it drops the contact's
// awaiting mark on the server.
TEST_F(WexRosterTest, AuthorisationNoticesReachTheChats)
{
    server.SetRoster(MixedRoster());
    unsigned id = CreateAccount();
    MessageRecorder messages(*bus);
    SignOn(id);
    ASSERT_TRUE(WaitForSnapshot(id, kMixed));
    const size_t updates = Updates();
    server.Push(AuthorisationRequest("111", "let me in"));
    Answer reply;
    reply.family = 0x13;
    reply.subtype = 0x1B;
    reply.body = Wire().Str8("222").U8(1).Str16("").U16(0);
    server.Push(reply);
    Answer stranger = reply;
    stranger.body = Wire().Str8("999").U8(1).Str16("").U16(0);
    server.Push(stranger);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return messages.Seen().size() >= 2; }));
    std::vector<MessageRecord> seen = messages.Seen();
    EXPECT_EQ(seen[0].contactId, ItemNamed(id, L"111", false));
    EXPECT_EQ(Text(seen[0].text), L"Authorization request: let me in");
    EXPECT_EQ(seen[0].flags, 0);
    EXPECT_EQ(seen[1].contactId, ItemNamed(id, L"222", false));
    EXPECT_EQ(Text(seen[1].text), L"222\nAccepted your authorization");
    EXPECT_NE(seen[0].kind, seen[1].kind);
    Bytes update = ClientFrame(0x13, 0x09, updates + 1);
    EXPECT_EQ(BodyOf(update), ToHex(Hex("00 03 32 32 32  00 02  00 0C  00 00  00 00")));
    Sleep(200);
    EXPECT_EQ(messages.Seen().size(), 2u);

    // The chat with the contact who asked offers the answers; accepting sends the reply once.
    const int ann = ItemNamed(id, L"111", false);
    CPopupMenu none;
    Manager().FillChatMenu(id, ItemNamed(id, L"333", false), &none);
    EXPECT_EQ(none.GetCount(), 0);
    auto answer = [&](const wchar_t* text) {
        CPopupMenu chat;
        Manager().FillChatMenu(id, ann, &chat);
        if (chat.GetCount() != 1 || !chat.items[0].subMenu) return false;
        const CPopupMenu& answers = *chat.items[0].subMenu;
        EXPECT_EQ(Text(chat.items[0].text), L"Authorization");
        for (int i = 0; i < answers.GetCount(); ++i)
            if (Text(answers.items[i].text) == text) answers.items[i].callback(0, answers.items[i].argument);
        return true;
    };
    ASSERT_TRUE(answer(L"Accept"));
    Bytes granted = ClientFrame(0x13, 0x1A, 1);
    EXPECT_EQ(BodyOf(granted), ToHex(Hex("03 31 31 31  01  00 00")));
    // Answered: the menu has nothing more to offer.
    ASSERT_TRUE(BusTest::WaitUntil([&] { return !answer(L"Accept"); }));
    EXPECT_EQ(server.ClientSnacs(0x13, 0x1A).size(), 1u);
    ExpectNoFaults();
}
