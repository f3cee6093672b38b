// Contacts' presence through the real services: arrivals and departures become the icons the
// contact list shows (status, x-status, client picture from a small clients file, list marks), a
// status check is answered, and x-statuses travel both ways.
#include "WexContactsFixture.h"

#include "Wex/proto/CapabilityTable.h"
#include "Wex/proto/IncomingMessage.h"
#include "Wex/proto/MessageCommands.h"
#include "Wex/proto/XStatusTable.h"
#include "Wex/dialogs/WexResources.h"
#include "Handheld/tests/DisplayRequirement.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "ZELCommon/ZELTabDlg_IPan.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/ProcessMemory.h"
#include "ZELCommon/tests/TempFolder.h"

#include <gtest/gtest.h>

using namespace WexTest;

namespace {

Bytes XStatusGuid(int index)
{
    return Bytes(Wex::XStatusRows[index - 1].guid.begin(), Wex::XStatusRows[index - 1].guid.end());
}

// The identifier of a capability by its name in the table.
Bytes Named(const wchar_t* name)
{
    static const Wex::CapabilityTable table;
    const Wex::CapabilityEntry* entry = table.FindByName(CZELString(name));
    return entry ? Bytes(entry->guid.begin(), entry->guid.end()) : Bytes();
}

// A clients file in the plug-in's own folder for one test, gone after it.
class ClientsFile {
public:
    explicit ClientsFile(const std::wstring& text) : path(PluginTree::ProgramFolder() + L"Protos\\Wex\\Clients.cfg")
    {
        std::string bytes = "\xFF\xFE";
        for (wchar_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
        written = TestSupport::WriteWholeFile(path, bytes);
    }
    ~ClientsFile() { DeleteFileW(path.c_str()); }

    const std::wstring path;
    bool written = false;
};

class WexPresenceTest : public WexContactsTest {
protected:
    StatusInfo LastStatus(const std::string& uin)
    {
        std::vector<ListEventRecorder::Event> seen = events->Events(CLE_CONTACT_STATUS, ContactOf(uin));
        return seen.empty() ? StatusInfo() : seen.back().status;
    }

    // Waits for the count-th status notice of uin.
    bool WaitStatus(const std::string& uin, size_t count = 1)
    {
        return events->WaitFor(CLE_CONTACT_STATUS, ContactOf(uin), count);
    }

    // Whether the contact's chat menu offers answers to an authorisation request.
    bool OffersAnswers(unsigned id, int contact)
    {
        CPopupMenu chat;
        EXPECT_TRUE(Manager().FillChatMenu(id, contact, &chat));
        for (int i = 0; i < chat.GetCount(); ++i)
            if (chat.items[i].subMenu && Text(chat.items[i].text) == L"Authorization") return true;
        return false;
    }

    static Bytes Says(const char* sender, const std::string& text)
    {
        return IncomingMessageFrame(1, sender, PlainMessageTlv(0, Bytes(text.begin(), text.end())));
    }
};

} // namespace

TEST_F(WexPresenceTest, ArrivalsAndDeparturesBecomeTheContactsIcons)
{
    ClientsFile clients(L"[nine]\r\nname=Nine\r\nprotover=9\r\npic=nine.png\r\n");
    ASSERT_TRUE(clients.written);
    const int x = WexPictures::XStatusFirst;
    struct Case {
        const char* name;
        std::string uin;
        Presence presence;
        int status;
        std::vector<int> main;
        std::vector<std::wstring> extra;  // picture names
    };
    const Bytes statuses = Wire().Raw(Named(L"caStatusHome")).Raw(Named(L"caStatusWork"));
    const Case cases[] = {
        {"online", "71", {0, Bytes(), Bytes()}, 2, {3}, {}},
        {"away", "72", {0x0001, Bytes(), Bytes()}, 11, {14}, {}},
        {"invisible", "73", {0x0100, Bytes(), Bytes()}, 3, {6}, {}},
        {"at home, then at work: the last counts", "74", {0, statuses, Bytes()}, 9, {12}, {}},
        {"x-status 3", "75", {0, Wire().Raw(Caps({Wex::caXtraz})).Raw(XStatusGuid(3)), Bytes()}, 2, {3, x + 3}, {}},
        {"a client of this family", "76", {0, Caps({Wex::caZELPDA}), Bytes()}, 2, {4}, {}},
        {"a client the clients file knows", "77", {0, Bytes(), DcBlock(9)}, 2, {3}, {L"Clients\\nine.png"}},
        {"a screen name", "zed", {0, Bytes(), Bytes()}, 2, {5}, {}},
    };
    std::vector<std::string> uins;
    for (const Case& c : cases) uins.push_back(c.uin);
    unsigned id = OnlineWith(uins);
    ASSERT_NE(0u, id);
    for (const Case& c : cases) Push(ArrivalFrame(c.uin, c.presence));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitStatus(c.uin));
        StatusInfo icons = LastStatus(c.uin);
        EXPECT_EQ(c.status, icons.status);
        EXPECT_EQ(c.main, Entries(icons.kinds));
        std::vector<std::wstring> extra;
        for (int i = 0; i < icons.images.GetCount(); ++i) extra.push_back(Text(images->GetName(icons.images[i])));
        EXPECT_EQ(c.extra, extra);
        // The same icons when the contact list asks.
        StatusInfo asked;
        ASSERT_TRUE(Manager().GetContactIcons(id, ContactOf(c.uin), &asked));
        EXPECT_EQ(Entries(icons.kinds), Entries(asked.kinds));
    }

    // Departures: offline pictures, a screen name its own.
    Push(DepartureFrame("71"));
    Push(DepartureFrame("zed"));
    ASSERT_TRUE(WaitStatus("zed", 2));
    ASSERT_TRUE(WaitStatus("71", 2));
    EXPECT_EQ(0, LastStatus("71").status);
    EXPECT_EQ(std::vector<int>{0}, Entries(LastStatus("71").kinds));
    EXPECT_EQ(std::vector<int>{1}, Entries(LastStatus("zed").kinds));
    ExpectNoFaults();
}

// The server tells an arrival again, and a peer's client can make it tell it without end: the list
// hears of each change once, so the window does not handle every repeat. An arrival whose details
// differ in anything the account keeps is news; a departure of a contact already offline is not.
TEST_F(WexPresenceTest, ArrivalsAndDeparturesThatChangeNothingAreNotPassedOn)
{
    unsigned id = OnlineWith({"51"});
    ASSERT_NE(0u, id);
    const Presence online{0, Bytes(), Bytes()}, away{0x0001, Bytes(), Bytes()};
    const Presence typist{0x0001, Caps({Wex::caTyping}), Bytes()};
    std::vector<Bytes> flood;
    auto add = [&](const Bytes& frame, int times) {
        for (int i = 0; i < times; ++i) flood.push_back(frame);
    };
    add(DepartureFrame("51"), 300);
    add(ArrivalFrame("51", online), 300);
    add(ArrivalFrame("51", away), 300);
    add(ArrivalFrame("51", typist), 300);
    add(DepartureFrame("51"), 300);
    add(ArrivalFrame("51", online), 1);
    PushTogether(flood);
    ASSERT_TRUE(WaitStatus("51", 4));
    // The last arrival shows him online: everything before it was read.
    ASSERT_TRUE(BusTest::WaitUntil([&] { return LastStatus("51").status == 2; }, 30000));
    Sleep(300);
    // Online, away, away with other capabilities, offline, online again.
    EXPECT_EQ(5u, events->Events(CLE_CONTACT_STATUS, ContactOf("51")).size());
    ExpectNoFaults();
}

// "Show clients icons" ticked on the options page shows the clients' pictures at once, also when the
// account started with it off and so had no rules of the clients file to tell them by.
TEST_F(WexPresenceTest, ClientIconsTurnedOnInTheOptionsShowAtOnce)
{
    ZEL_REQUIRE_DISPLAY();
    ClientsFile clients(L"[nine]\r\nname=Nine\r\nprotover=9\r\npic=nine.png\r\n");
    ASSERT_TRUE(clients.written);
    unsigned id = OnlineWith({"77"}, [](ValueRecordList& values) { Put(values, WexKeys::ShowClientsIcons).WriteByte(0); });
    ASSERT_NE(0u, id);
    Push(ArrivalFrame("77", {0, Bytes(), DcBlock(9)}));
    ASSERT_TRUE(WaitStatus("77"));
    EXPECT_EQ(0, LastStatus("77").images.GetCount());

    HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ZELTabDlg::PanList pages;
    Manager().GetSettingsPages(id, &pages);
    ASSERT_EQ(3, pages.GetCount());
    auto* options = dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[2]);
    ASSERT_NE(nullptr, options);
    HWND window = options->Create(parent);
    SendDlgItemMessageW(window, IDC_WEX_CLIENT_ICONS, BM_CLICK, 0, 0);
    EXPECT_EQ(1, options->DoDataExchange(1));
    EXPECT_TRUE(WaitStatus("77", 2));
    std::vector<std::wstring> extra;
    const StatusInfo icons = LastStatus("77");
    for (int i = 0; i < icons.images.GetCount(); ++i) extra.push_back(Text(images->GetName(icons.images[i])));
    EXPECT_EQ(std::vector<std::wstring>{L"Clients\\nine.png"}, extra);
    for (int i = 0; i < pages.GetCount(); ++i) delete dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[i]);
    DestroyWindow(parent);
    ExpectNoFaults();
}

// What a contact's item keeps of the user information in his arrivals is what the account reads of
// it again, and no more: a server that filled every arrival of a list with thousands of empty items,
// or with thousands of capabilities, made the account keep each arrival whole, the empty items as
// eight times their bytes. The fixture and the connection hold a few copies of what is sent.
TEST_F(WexPresenceTest, ArrivalsKeepOnlyWhatTheAccountReadsOfThem)
{
    const unsigned kContacts = 400;
    std::vector<std::string> uins;
    for (unsigned i = 0; i < kContacts; ++i) uins.push_back(std::to_string(600000 + i));
    unsigned id = OnlineWith(uins);
    ASSERT_NE(0u, id);
    // Half pad their arrivals with empty items, half with unknown capabilities; each frame nearly
    // as long as a frame can be.
    Bytes capabilities;
    for (unsigned i = 0; i < 4000; ++i) capabilities.insert(capabilities.end(), 16, (unsigned char)(i % 251 + 1));
    std::vector<Bytes> arrivals;
    size_t sent = 0;
    for (unsigned i = 0; i < kContacts; ++i) {
        Wire tlvs;
        tlvs.Tlv(0x0006, Wire().U16(0).U16(0));
        unsigned count = 1;
        if (i % 2) {
            tlvs.Tlv(0x000D, capabilities);
            ++count;
        } else {
            for (; count < 15900; ++count) tlvs.Tlv(0x00FF, Bytes());
        }
        arrivals.push_back(Snac(0x03, 0x0B, Wire().Str8(uins[i]).U16(0).U16(count).Raw(tlvs)));
        sent += arrivals.back().size();
    }
    const std::string& last = uins.back();
    const size_t before = events->Events(CLE_CONTACT_STATUS, ContactOf(last)).size();
    const size_t committed = TestSupport::CommittedBytes();
    for (const Bytes& arrival : arrivals) Push(arrival);
    arrivals.clear();
    ASSERT_TRUE(events->WaitFor(CLE_CONTACT_STATUS, ContactOf(last), before + 1, 60000));
    const size_t grown = TestSupport::CommittedBytes() - std::min(committed, TestSupport::CommittedBytes());
    EXPECT_LT(grown, sent * 5) << sent << " bytes sent";
    EXPECT_EQ(2, LastStatus(last).status);
    ExpectNoFaults();
}

// However the session ends, what the server said of the contacts ends with it: each is shown offline
// (a screen name with its own picture) and none typing, as the contact list asks and as it is told,
// after the account has told its own status, so whoever hears of the contacts knows it is offline.
TEST_F(WexPresenceTest, ContactsGoOfflineWithTheAccount)
{
    struct Case {
        const char* name;
        std::function<void(unsigned)> end;
    };
    const Case cases[] = {
        {"the user picks Offline", [&](unsigned id) { Manager().SetStatus(id, AccountStatus::Offline); }},
        {"the server drops the connection", [&](unsigned) { server.DropMainConnections(); }},
        {"the server ends the session", [&](unsigned) { server.SendCloseFrame(0, 1); }},
    };
    unsigned id = OnlineWith({"131", "132", "zed"});
    ASSERT_NE(0u, id);
    bool online = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!online) SignOn(id);
        const size_t typingBefore = events->Events(CLE_TYPING, ContactOf("131")).size();
        for (const char* uin : {"131", "132", "zed"}) Push(ArrivalFrame(uin, {0, Caps({Wex::caTyping}), Bytes()}));
        Push(TypingFrame("131", 2));
        ASSERT_TRUE(events->WaitFor(CLE_TYPING, ContactOf("131"), typingBefore + 1));
        for (const char* uin : {"131", "132", "zed"}) {
            StatusInfo icons;
            ASSERT_TRUE(BusTest::WaitUntil([&] {
                return Manager().GetContactIcons(id, ContactOf(uin), &icons) && icons.status == AccountStatus::Online;
            })) << uin;
        }
        bus->Record(true);
        c.end(id);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        online = false;
        const struct {
            const char* uin;
            int picture;
        } shown[] = {{"131", 0}, {"132", 0}, {"zed", 1}};
        for (const auto& contact : shown) {
            StatusInfo icons;
            ASSERT_TRUE(Manager().GetContactIcons(id, ContactOf(contact.uin), &icons));
            EXPECT_EQ(AccountStatus::Offline, icons.status) << contact.uin;
            EXPECT_EQ(std::vector<int>{contact.picture}, Entries(icons.kinds)) << contact.uin;
        }
        ASSERT_TRUE(events->WaitFor(CLE_TYPING, ContactOf("131"), typingBefore + 2));
        EXPECT_EQ(1, events->Events(CLE_TYPING, ContactOf("131")).back().value) << "typing ends";
        const int told = bus->IndexOf(BusTest::NoticeOrderBus::Status(AccountStatus::Offline));
        const int batch = bus->IndexOf(BusTest::NoticeOrderBus::ListEvent(CLE_UPDATE_BEGIN));
        ASSERT_NE(told, -1);
        ASSERT_NE(batch, -1);
        EXPECT_LT(told, batch) << ::testing::PrintToString(bus->Notices());
        bus->Record(false);
    }
}

TEST_F(WexPresenceTest, ListMarksAndContactsOutsideTheList)
{
    // 81 waits for authorisation and is on the visible and ignore lists.
    unsigned id = OnlineWith({"81", "82"}, nullptr,
                             {ListItemBytes("81", 0, 0x30, 2), ListItemBytes("81", 0, 0x31, 14)});
    ASSERT_NE(0u, id);
    IContactListData& list = *ContactListDataService;
    auto contact = [&](int group, const wchar_t* uin) {
        const int contactId = list.AddContact(id, group);
        list.SetPropertyString(contactId, CZELString(L"Account name"), CZELString(uin));
        return contactId;
    };
    const int group = list.GetContactGroup(ContactOf("82"));
    ASSERT_NE(0, group);
    const int outsideGroups = contact(0, L"82");
    const int unknown = contact(group, L"83");
    const int unknownTop = contact(0, L"84");
    struct Case {
        const char* name;
        int contactId;
        std::vector<int> main;
        std::vector<int> extra;
    };
    const Case cases[] = {
        {"on two lists", ContactOf("81"), {0}, {62, 64}},
        {"in the server list, in no group", outsideGroups, {18}, {}},
        {"in a group, not in the server list", unknown, {0}, {}},
        {"in neither", unknownTop, {18}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusInfo icons;
        ASSERT_TRUE(Manager().GetContactIcons(id, c.contactId, &icons));
        EXPECT_EQ(0, icons.status);
        EXPECT_EQ(c.main, Entries(icons.kinds));
        EXPECT_EQ(c.extra, Entries(icons.images));
    }
}

TEST_F(WexPresenceTest, AContactAwaitingAuthorisationIsMarked)
{
    unsigned id = CreateAccount();
    ASSERT_NE(0u, id);
    events.reset(new ListEventRecorder(*bus));
    Wire body;
    body.U8(0).U16(3).Raw(ListItemBytes("Friends", 1, 0, 1)).Raw(ListItemBytes("85", 1, 0x10, 0, Wire().Tlv(0x0066, Bytes())));
    body.Raw(ListItemBytes("", 0, 0x21, 4, Wire().Tlv(0x00CA, Wire().U8(1)))).U32(1700000000);
    FakeWexServer::Answer answer;
    answer.family = 0x13;
    answer.subtype = 0x06;
    answer.body = body;
    server.SetRoster({answer});
    SignOn(id);
    int contactId = 0;
    ASSERT_TRUE(BusTest::WaitUntil([&] { return (contactId = FindContact(id, "85")) != 0; }));
    StatusInfo icons;
    ASSERT_TRUE(Manager().GetContactIcons(id, contactId, &icons));
    EXPECT_EQ(std::vector<int>{65}, Entries(icons.images));
}

TEST_F(WexPresenceTest, AStatusCheckIsAnsweredWithTheContactsStatus)
{
    unsigned id = OnlineWith({"91"});
    ASSERT_NE(0u, id);
    recorder->Clear();
    Push(Snac(0x02, 0x06, UserInfoBlock("91", {0x0001, Bytes(), Bytes()})));
    ASSERT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
    EXPECT_EQ(L"91 \nAway", Warnings().back());
    // The location rights reply is answered with the capabilities announced at sign-on.
    const size_t before = server.ClientSnacs(2, 4).size();
    Push(Snac(0x02, 0x03, Bytes()));
    ASSERT_TRUE(WaitClientSnacs(2, 4, before + 1));
    EXPECT_EQ(16u + 4 + 192, server.ClientSnacs(2, 4)[before].size());
}

TEST_F(WexPresenceTest, OwnXStatusIsAnnouncedAndToldToThoseWhoAsk)
{
    unsigned id = OnlineWith({"101"}, [](ValueRecordList& values) {
        Put(values, WexKeys::XStatus).WriteByte(4);
        Put(values, WexKeys::XStatusTitle(3).GetBuffer()).WriteString(CZELString(L"Party <time>"), false);
        Put(values, WexKeys::XStatusDescription(3).GetBuffer()).WriteString(CZELString(L"at Bob's & Ann's"), false);
    });
    ASSERT_NE(0u, id);
    // Announced at sign-on with the rest of the status capabilities.
    ASSERT_TRUE(WaitClientSnacs(2, 4, 1));
    const Bytes announced = server.ClientSnacs(2, 4).front();
    const Bytes party = XStatusGuid(4);
    EXPECT_NE(announced.end(), std::search(announced.begin(), announced.end(), party.begin(), party.end()));

    // A contact asks: the answer carries the query's cookie and sequence (its bytes as they came),
    // and the own texts escaped.
    const Bytes query = Wex::SendXStatusQuery(1, 6, {0x51, 0x52}, CZELString(L"100200300"), 9, CZELString(L"101"));
    Push(IncomingMessageFrame(2, "101", MessageTlvsOf(query)));
    ASSERT_TRUE(WaitClientSnacs(4, 0x0B, 1));
    const Bytes answer = server.ClientSnacs(4, 0x0B)[0];
    // The message as relayed carries the server's cookie.
    EXPECT_EQ(0x11111111u, Cookie1Of(answer));
    const Bytes expected = Wex::XStatusResponse(0, 11, {0x11111111, 0x22222222}, CZELString(L"100200300"), CZELString(L"101"), 4,
                                                CZELString(L"Party <time>"), CZELString(L"at Bob's & Ann's"), 0x5200);
    EXPECT_EQ(ToHex(Bytes(expected.begin() + 6, expected.end())), ToHex(Bytes(answer.begin() + 6, answer.end())));
    const std::string body(answer.begin(), answer.end());
    EXPECT_NE(std::string::npos, body.find("&lt;title&gt;Party &amp;lt;time&amp;gt;&lt;/title&gt;"));
    ExpectNoFaults();
}

TEST_F(WexPresenceTest, ContactsXStatusIsAskedForAndShown)
{
    unsigned id = OnlineWith({"111"}, [](ValueRecordList& values) { Put(values, WexKeys::XStatusAutoRequest).WriteByte(1); });
    ASSERT_NE(0u, id);
    const int contact = ContactOf("111");
    Push(ArrivalFrame("111", {0, XStatusGuid(7), Bytes()}));
    ASSERT_TRUE(events->WaitFor(CLE_CONTACT_STATUS, contact));
    // Asked once: the mark goes with the question.
    Manager().RequestAuthorization(id, contact);
    Manager().RequestAuthorization(id, contact);
    ASSERT_TRUE(WaitClientSnacs(4, 6, 1));
    Sleep(300);
    ASSERT_EQ(1u, server.ClientSnacs(4, 6).size());
    const Bytes query = server.ClientSnacs(4, 6)[0];
    Wex::IncomingMessage asked;
    const Bytes relayed = IncomingMessageFrame(2, "100200300", MessageTlvsOf(query));
    ASSERT_GT(asked.Unpack(relayed.data(), relayed.size()), 0);
    EXPECT_TRUE(asked.IsXStatusQuery());
    const std::string body(query.begin(), query.end());
    EXPECT_NE(std::string::npos, body.find("&lt;trans&gt;7&lt;/trans&gt;&lt;senderId&gt;100200300&lt;"));

    // Asked again from the contact's menus, whatever the mark says.
    CPopupMenu contactMenu;
    contactMenu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Send message"), 4001, nullptr, 0, false));
    contactMenu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Contact details"), 4004, nullptr, 0, false));
    ASSERT_TRUE(Manager().FillContactMenu(id, contact, &contactMenu));
    ASSERT_GE(contactMenu.GetCount(), 3);
    const CMenuItem& fromList = contactMenu.items[1];
    EXPECT_EQ(L"Request x-status", Text(fromList.text));
    EXPECT_EQ(std::vector<int>{WexPictures::XStatusNone}, Entries(fromList.images));
    CPopupMenu chatMenu;
    ASSERT_TRUE(Manager().FillChatMenu(id, contact, &chatMenu));
    ASSERT_EQ(1, chatMenu.GetCount());
    EXPECT_EQ(L"Request x-status", Text(chatMenu.items[0].text));
    ASSERT_NE(nullptr, chatMenu.items[0].callback);
    chatMenu.items[0].callback(0, chatMenu.items[0].argument);
    ASSERT_TRUE(WaitClientSnacs(4, 6, 2));

    // The answer is shown as a message with the x-status's picture, its texts as the contact wrote
    // them.
    Push(XStatusReplyFrame("111", "&lt;title&gt;Eating &amp;amp; more&lt;/title&gt;&lt;desc&gt;soup&lt;/desc&gt;"));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    MessageRecord shown = events->Events(CLE_INCOMING_MESSAGE, contact)[0].message;
    EXPECT_EQ(2, shown.flags);
    EXPECT_EQ(L"Eating & more", Text(shown.text));
    EXPECT_EQ(L"soup", Text(shown.secondText));
    CZELArray<int> kind(1, shown.kind);
    EXPECT_EQ(std::vector<int>{WexPictures::XStatusFirst + 7}, Entries(kind));
    ExpectNoFaults();
}

// An x-status answer is shown only as the answer to the account's own question to that contact, in
// the session that asked, and once, whether it comes as an answer or as a message: any other would
// stand in the chat for something the contact never said.
TEST_F(WexPresenceTest, OnlyTheAnswerToTheAccountsOwnXStatusQuestionIsShown)
{
    unsigned id = OnlineWith({"121", "122"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("121");
    Push(ArrivalFrame("121", {0, XStatusGuid(5), Bytes()}));
    ASSERT_TRUE(events->WaitFor(CLE_CONTACT_STATUS, contact));
    const std::string notice = "&lt;title&gt;Busy&lt;/title&gt;&lt;desc&gt;later&lt;/desc&gt;";
    const struct {
        const char* name;
        bool ask;
        bool newSession;  // after the question, before the answer
        bool asMessage;   // the answer as a channel-2 message (04/07) rather than an answer (04/0B)
        bool shown;
    } steps[] = {
        {"an answer nobody asked for", false, false, false, false},
        {"one as a message", false, false, true, false},
        {"the answer to a question", true, false, false, true},
        {"a second answer to it", false, false, false, false},
        {"the answer to a question as a message", true, false, true, true},
        {"an answer to a question of the session before", true, true, false, false},
    };
    size_t asked = 0, shown = 0, marks = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.ask) {
            CPopupMenu chatMenu;
            ASSERT_TRUE(Manager().FillChatMenu(id, contact, &chatMenu));
            ASSERT_EQ(1, chatMenu.GetCount());
            chatMenu.items[0].callback(0, chatMenu.items[0].argument);
            ASSERT_TRUE(WaitClientSnacs(4, 6, ++asked));
        }
        if (step.newSession) {
            Manager().SetStatus(id, AccountStatus::Offline);
            ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
            SignOn(id);
            Push(ArrivalFrame("121", {0, XStatusGuid(5), Bytes()}));
        }
        Push(step.asMessage ? IncomingMessageFrame(2, "121", RendezvousTlv(RendezvousXStatus(notice)))
                            : XStatusReplyFrame("121", notice));
        // A contact's message after it: once it is shown, the answer was handled.
        Push(IncomingMessageFrame(1, "122", PlainMessageTlv(0, Bytes{'m'})));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, ContactOf("122"), ++marks));
        if (step.shown) ++shown;
        const std::vector<ListEventRecorder::Event> seen = events->Events(CLE_INCOMING_MESSAGE, contact);
        ASSERT_EQ(shown, seen.size());
        if (step.shown) {
            EXPECT_EQ(2, seen.back().message.flags);
            EXPECT_EQ(L"Busy", Text(seen.back().message.text));
            EXPECT_EQ(L"later", Text(seen.back().message.secondText));
        }
    }
    ExpectNoFaults();
}

TEST_F(WexPresenceTest, StatusesWithoutANetworkWordAreAnnouncedAsCapabilities)
{
    unsigned id = CreateAccount();
    ASSERT_NE(0u, id);
    SignOn(id, AccountStatus::FreeForChat);
    auto announces = [&](const Bytes& frame, const wchar_t* name) {
        const Bytes guid = Named(name);
        return std::search(frame.begin(), frame.end(), guid.begin(), guid.end()) != frame.end();
    };
    ASSERT_TRUE(WaitClientSnacs(2, 4, 1));
    EXPECT_TRUE(announces(server.ClientSnacs(2, 4).back(), L"caStatusFFC"));
    // A change to another such status announces the new one at once, not the one it leaves.
    const size_t before = server.ClientSnacs(2, 4).size();
    Manager().SetStatus(id, AccountStatus::AtHome);
    ASSERT_TRUE(WaitClientSnacs(2, 4, before + 1));
    const Bytes home = server.ClientSnacs(2, 4).back();
    EXPECT_TRUE(announces(home, L"caStatusHome"));
    EXPECT_FALSE(announces(home, L"caStatusFFC"));
    // Leaving them announces none.
    Manager().SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(WaitClientSnacs(2, 4, before + 2));
    EXPECT_FALSE(announces(server.ClientSnacs(2, 4).back(), L"caStatusHome"));
    ExpectNoFaults();
}

// The server may answer the location rights request after the list that ends the sign-on: its
// answer then still leaves the own x-status and status announced, not the sign-on's capabilities
// without them.
TEST_F(WexPresenceTest, ALateLocationRightsReplyLeavesTheOwnStatusAnnounced)
{
    unsigned id = CreateAccount([](ValueRecordList& values) { Put(values, WexKeys::XStatus).WriteByte(4); });
    ASSERT_NE(0u, id);
    SignOn(id);
    const struct {
        const char* name;
        int status;
        std::vector<Bytes> announced;
    } cases[] = {
        {"online with an x-status", AccountStatus::Online, {XStatusGuid(4)}},
        {"free for chat with an x-status", AccountStatus::FreeForChat, {XStatusGuid(4), Named(L"caStatusFFC")}},
    };
    // Whether the capabilities the account announced last hold all of guids.
    auto lastAnnounces = [&](const std::vector<Bytes>& guids) {
        const std::vector<Bytes> frames = server.ClientSnacs(2, 4);
        if (frames.empty()) return false;
        for (const Bytes& guid : guids)
            if (std::search(frames.back().begin(), frames.back().end(), guid.begin(), guid.end()) == frames.back().end())
                return false;
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager().SetStatus(id, c.status);
        ASSERT_TRUE(WaitForStatus(id, c.status));
        ASSERT_TRUE(server.WaitUntil([&] { return lastAnnounces(c.announced); }));
        const size_t before = server.ClientSnacs(2, 4).size();
        Push(Snac(0x02, 0x03, Bytes()));
        ASSERT_TRUE(WaitClientSnacs(2, 4, before + 1));
        // The capabilities of the sign-on are told as the answer, the status's own after them.
        EXPECT_EQ(16u + 4 + 192, server.ClientSnacs(2, 4)[before].size());
        EXPECT_TRUE(server.WaitUntil([&] { return lastAnnounces(c.announced); }, 3000));
    }
    ExpectNoFaults();
}

// A screen name is sent as its owner spells it, capitals and spaces and all: the request and the
// answer still reach the contact of the list, not a stranger of that spelling.
TEST_F(WexPresenceTest, AuthorisationNoticesFromANameSpelledOutReachTheListedContact)
{
    unsigned id = OnlineWith({"alicesmith"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("alicesmith");
    Push(Snac(0x13, 0x19, Wire().Str8("Alice Smith").Str16("let me in").U16(0)));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    CPopupMenu chat;
    ASSERT_TRUE(Manager().FillChatMenu(id, contact, &chat));
    EXPECT_EQ(1, chat.GetCount()) << "the request is the listed contact's to answer";
    Push(Snac(0x13, 0x1B, Wire().Str8("Alice Smith").U8(1).Str16("")));
    EXPECT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact, 2));
    EXPECT_EQ(0, FindContact(id, "Alice Smith"));
    ExpectNoFaults();
}

// The server keeps a name as it was added, and another client of the user's may have added it
// spelled out; the network speaks of that person by the name normalised. The listed contact is the
// one it speaks of: arrivals, departures and messages reach it, and no stranger is made.
TEST_F(WexPresenceTest, AListedNameSpelledOutIsTheContactOfItsNormalisedName)
{
    unsigned id = OnlineWith({"Alice Smith"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("Alice Smith");
    Push(ArrivalFrame("alicesmith", {0, Bytes(), Bytes()}));
    ASSERT_TRUE(WaitStatus("Alice Smith"));
    EXPECT_EQ(AccountStatus::Online, LastStatus("Alice Smith").status);
    Push(IncomingMessageFrame(1, "Alice Smith", PlainMessageTlv(0, Bytes{'h', 'i'})));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    Push(DepartureFrame("ALICESMITH"));
    ASSERT_TRUE(WaitStatus("Alice Smith", 2));
    EXPECT_EQ(0, LastStatus("Alice Smith").status);
    EXPECT_EQ(0, FindContact(id, "alicesmith"));
    ExpectNoFaults();
}

// A request still unanswered when the account signs on again can still be answered: the account's
// copy of the server's list, which marked it, is made anew at every sign-on, and the answers were
// gone from the chat's menu while the contact went on waiting.
TEST_F(WexPresenceTest, AnAuthorisationRequestOutlivesASignOnAgain)
{
    unsigned id = OnlineWith({"121"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("121");
    Push(Snac(0x13, 0x19, Wire().Str8("121").Str16("let me in").U16(0)));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    SignOn(id);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Online));
    ASSERT_NO_FATAL_FAILURE(GrantFromChat(id, contact));
    ExpectNoFaults();
}

// A stranger whose request for authorisation the anti-spam filter keeps, and whom the user adds
// elsewhere while this account is off line: the list of the next sign-on holds him, and his request
// reaches the user on his contact there, to be answered from its chat.
TEST_F(WexPresenceTest, AStrangersKeptRequestReachesHisContactInTheListOfTheNextSignOn)
{
    unsigned id = OnlineWith({"121"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    AskStrangers();
    const size_t questions = server.ClientSnacs(4, 6).size();
    Push(Snac(0x13, 0x19, Wire().Str8("555").Str16("let me in").U16(0)));
    ASSERT_TRUE(WaitClientSnacs(4, 6, questions + 1));
    const int stranger = list.FindOrAddContact(id, CZELString(L"555"));
    ASSERT_TRUE(list.IsTempContact(stranger));

    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    EXPECT_TRUE(events->Events(CLE_INCOMING_MESSAGE).empty());
    ServeList({"121", "555"});
    SignOn(id);
    int added = 0;
    ASSERT_TRUE(BusTest::WaitUntil([&] { return (added = FindContact(id, "555")) != 0; }));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, added));
    const std::vector<ListEventRecorder::Event> shown = events->Events(CLE_INCOMING_MESSAGE);
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::wstring::npos, Text(shown[0].message.text).find(L"let me in")) << Text(shown[0].message.text);
    EXPECT_FALSE(list.IsTempContact(stranger));
    ASSERT_NO_FATAL_FAILURE(GrantFromChat(id, added));
    ExpectNoFaults();
}

// A stranger's request for authorisation that the anti-spam filter holds has not reached the user:
// the chat of his temporary contact offers no answer to it, as an answer there would be given
// blind. Let in by his right answer, he brings the request to the user, whose to answer it is then.
TEST_F(WexPresenceTest, AStrangersHeldRequestIsOfferedForAnAnswerOnlyOnceItReachesTheUser)
{
    unsigned id = OnlineWith({"121"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    const int listed = ContactOf("121");
    AskStrangers();
    const struct {
        const char* name;
        const char* number;
        bool wrongAnswer;
    } cases[] = {
        {"held at the question", "555", false},
        {"held after a wrong answer", "556", true},
    };
    size_t synced = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wrongAnswer) {
            const size_t questions = server.ClientSnacs(4, 6).size();
            Push(Says(c.number, "hi"));
            ASSERT_TRUE(WaitClientSnacs(4, 6, questions + 1));
            Push(Says(c.number, "resin"));
        }
        Push(Snac(0x13, 0x19, Wire().Str8(c.number).Str16("let me in").U16(0)));
        // The account takes its frames in order: once the contact's line has come, so has the request.
        Push(Says("121", "sync"));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, listed, ++synced));
        const std::string number = c.number;
        const int stranger = list.FindOrAddContact(id, CZELString(std::wstring(number.begin(), number.end()).c_str()));
        ASSERT_TRUE(list.IsTempContact(stranger));
        EXPECT_TRUE(events->Events(CLE_INCOMING_MESSAGE, stranger).empty());
        EXPECT_FALSE(OffersAnswers(id, stranger)) << "an answer is offered to a request the user was never shown";
    }
    EXPECT_EQ(events->Events(CLE_INCOMING_MESSAGE).size(), synced) << "a held request reached the user";

    // His right answer lets him in, and the request he sent reaches the user in its place.
    Push(Says("555", "amber"));
    int added = 0;
    ASSERT_TRUE(BusTest::WaitUntil([&] { return (added = FindContact(id, "555")) != 0; }));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, added));
    const std::vector<ListEventRecorder::Event> shown = events->Events(CLE_INCOMING_MESSAGE, added);
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::wstring::npos, Text(shown[0].message.text).find(L"let me in")) << Text(shown[0].message.text);
    ASSERT_NO_FATAL_FAILURE(GrantFromChat(id, added));
    EXPECT_EQ(1u, server.ClientSnacs(0x13, 0x1A).size());
    ExpectNoFaults();
}

// A stranger's request for authorisation refused while the list's top level is full (held at the
// question and answered right then, or refused with the question off) reaches the user when there
// is room, before the message that lets him in; until it has, his chat offers no answer to it.
TEST_F(WexPresenceTest, AStrangersRequestRefusedWhileTheListIsFullReachesTheUserBeforeHisNextMessage)
{
    unsigned id = OnlineWith({"121"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    const int listed = ContactOf("121");
    AskStrangers();
    list.SetAntispamConfirm(CZELString(L"Thanks"));
    std::vector<int> top;
    while (top.size() < MaxTopLevelContacts) top.push_back(list.AddContact(id, 0));
    ASSERT_NE(0, top.back());
    const struct {
        const char* name;
        const char* number;
        bool asking;
    } cases[] = {
        {"held at the question, answered right while full", "555", true},
        {"refused with the question off", "556", false},
    };
    size_t synced = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.SetAntispamEnable(c.asking);
        const size_t sent = server.ClientSnacs(4, 6).size();
        Push(Snac(0x13, 0x19, Wire().Str8(c.number).Str16("let me in").U16(0)));
        if (c.asking) {
            ASSERT_TRUE(WaitClientSnacs(4, 6, sent + 1));
            Push(Says(c.number, "amber"));
            ASSERT_TRUE(WaitClientSnacs(4, 6, sent + 2)) << "the right answer was not thanked";
        }
        // The account takes its frames in order: once the contact's line has come, so has the request.
        Push(Says("121", "sync"));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, listed, ++synced));
        const std::string number = c.number;
        const int stranger = list.FindOrAddContact(id, CZELString(std::wstring(number.begin(), number.end()).c_str()));
        ASSERT_TRUE(list.IsTempContact(stranger));
        EXPECT_TRUE(events->Events(CLE_INCOMING_MESSAGE, stranger).empty());
        EXPECT_FALSE(OffersAnswers(id, stranger)) << "an answer is offered to a request the user was never shown";

        const int room = top.back();
        top.pop_back();
        list.RemoveContact(room);
        ASSERT_TRUE(events->WaitFor(CLE_CONTACT_REMOVED, room));
        Push(Says(c.number, "hello"));
        int added = 0;
        ASSERT_TRUE(BusTest::WaitUntil([&] { return (added = FindContact(id, c.number)) != 0; }));
        ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, added, 2));
        top.push_back(added);
        const std::vector<ListEventRecorder::Event> shown = events->Events(CLE_INCOMING_MESSAGE, added);
        ASSERT_EQ(2u, shown.size());
        EXPECT_NE(std::wstring::npos, Text(shown[0].message.text).find(L"let me in")) << Text(shown[0].message.text);
        EXPECT_EQ(L"hello", Text(shown[1].message.text));
        EXPECT_TRUE(OffersAnswers(id, added));
    }
    ExpectNoFaults();
}

// A stranger's request for authorisation that comes while strangers' messages are not taken is
// dropped, never shown: neither his temporary contact's chat nor, once he gets through, his list
// contact's offers an answer to it.
TEST_F(WexPresenceTest, AStrangersRequestDroppedUnshownIsNeverOfferedAnAnswer)
{
    unsigned id = OnlineWith({"121"});
    ASSERT_NE(0u, id);
    CContactListData& list = *ContactListDataService;
    const int listed = ContactOf("121");
    AskStrangers();
    list.SetAntispamConfirm(CZELString(L"Thanks"));
    Push(Says("555", "hi"));
    ASSERT_TRUE(WaitClientSnacs(4, 6, 1));
    list.SetAntispamMsgsFromNIL(false);
    Push(Snac(0x13, 0x19, Wire().Str8("555").Str16("let me in").U16(0)));
    // The account takes its frames in order: once the contact's line has come, so has the request.
    Push(Says("121", "sync"));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, listed));
    const int stranger = list.FindOrAddContact(id, CZELString(L"555"));
    ASSERT_TRUE(list.IsTempContact(stranger));
    EXPECT_FALSE(OffersAnswers(id, stranger)) << "an answer is offered to a request nobody was shown";

    list.SetAntispamMsgsFromNIL(true);
    Push(Says("555", "amber"));
    ASSERT_TRUE(WaitClientSnacs(4, 6, 2));
    Push(Says("555", "hello"));
    int added = 0;
    ASSERT_TRUE(BusTest::WaitUntil([&] { return (added = FindContact(id, "555")) != 0; }));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, added));
    const std::vector<ListEventRecorder::Event> shown = events->Events(CLE_INCOMING_MESSAGE, added);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(L"hello", Text(shown[0].message.text));
    EXPECT_FALSE(OffersAnswers(id, added)) << "an answer is offered to a request nobody was shown";
    EXPECT_TRUE(server.ClientSnacs(0x13, 0x1A).empty());
    ExpectNoFaults();
}

TEST_F(WexPresenceTest, AnAuthorisationRequestIsAnsweredFromTheChatMenu)
{
    unsigned id = OnlineWith({"121"});
    ASSERT_NE(0u, id);
    const int contact = ContactOf("121");
    CPopupMenu none;
    ASSERT_TRUE(Manager().FillChatMenu(id, contact, &none));
    EXPECT_EQ(0, none.GetCount());
    Push(Snac(0x13, 0x19, Wire().Str8("121").Str16("let me in").U16(0)));
    ASSERT_TRUE(events->WaitFor(CLE_INCOMING_MESSAGE, contact));
    CPopupMenu chat;
    ASSERT_TRUE(Manager().FillChatMenu(id, contact, &chat));
    ASSERT_EQ(1, chat.GetCount());
    ASSERT_EQ(MENU_ITEM_SUBMENU, chat.items[0].kind);
    EXPECT_EQ(L"Authorization", Text(chat.items[0].text));
    const CPopupMenu& answers = *chat.items[0].subMenu;
    ASSERT_EQ(3, answers.GetCount());
    EXPECT_EQ(L"Accept", Text(answers.items[0].text));
    EXPECT_EQ(L"Decline", Text(answers.items[1].text));
    EXPECT_EQ(L"Ignore", Text(answers.items[2].text));
    answers.items[0].callback(0, answers.items[0].argument);
    ASSERT_TRUE(WaitClientSnacs(0x13, 0x1A, 1));
    // Answered: the menu offers it no more.
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        CPopupMenu after;
        Manager().FillChatMenu(id, contact, &after);
        return after.GetCount() == 0;
    }));
    ExpectNoFaults();
}
