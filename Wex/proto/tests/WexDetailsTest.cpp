// Details, search and the offline messages of the meta service through the real services: the fake
// server answers the account's meta requests with records written by hand.
#include "WexAccountFixture.h"

#include "Wex/proto/account/WexAccount.h"

#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/tests/PropertyLengths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

using namespace WexTest;

namespace {

using Answer = FakeWexServer::Answer;

Bytes Item(const std::string& name, unsigned group, unsigned item, unsigned type, const Bytes& tlvs = Bytes())
{
    return Wire().Str16(name).U16(group).U16(item).U16(type).U16(unsigned(tlvs.size())).Raw(tlvs);
}

Wire& MetaString(Wire& wire, const std::string& text)
{
    return wire.U16LE(unsigned(text.size() + 1)).Text(text).U8(0);
}

// A 15/03 answer holding a meta record for the account's own number.
Answer MetaAnswer(unsigned replyType, unsigned sequence, const Bytes& rest, bool more = false)
{
    Wire record;
    record.U16LE(unsigned(rest.size() + 8)).U32LE(100200300).U16LE(replyType).U16LE(sequence).Raw(rest);
    Answer answer;
    answer.family = 0x15;
    answer.subtype = 0x03;
    answer.body = Wire().Tlv(0x0001, record);
    answer.flags = more ? Wex::SnacFlagMoreFollow : 0;
    return answer;
}

Bytes BasicRecord(const std::string& nick, unsigned char result = 0x0A)
{
    Wire w;
    w.U16LE(0x00C8).U8(result);
    if (result != 0x0A) return w;
    for (const std::string& text : {nick, std::string("Ann"), std::string("Lee"), std::string("ann@x.y"),
                                    std::string("Town"), std::string("ST"), std::string("111-22"), std::string(""),
                                    std::string("Street 1"), std::string("+7 900"), std::string("10001")})
        MetaString(w, text);
    return w.U16LE(7).U8(3).U8(1).U8(0).U8(2).U8(1);
}

Bytes SearchHit(unsigned uin, const std::string& nick, unsigned status, const std::string& first = "First",
                const std::string& last = "Last", const std::string& email = "mail@x.y")
{
    Wire fields;
    fields.U32LE(uin);
    MetaString(fields, nick);
    MetaString(fields, first);
    MetaString(fields, last);
    MetaString(fields, email);
    fields.U8(0).U16LE(status).U8(1).U16LE(25);
    return Wire().U8(10).U16LE(unsigned(fields.Get().size())).Raw(fields);
}

Bytes Cut(const Bytes& bytes, size_t keep)
{
    return Bytes(bytes.begin(), bytes.begin() + long(std::min(keep, bytes.size())));
}

// The meta request in a client frame: the own number, command, sequence, subtype and the data after it.
struct MetaRequestSeen {
    unsigned ownUin = 0, command = 0, sequence = 0, subtype = 0;
    Bytes data;
};

MetaRequestSeen ReadMetaRequest(const Bytes& frame)
{
    MetaRequestSeen seen;
    ByteReader reader(frame.data(), frame.size());
    reader.Skip(Wex::SnacBodyOffset + 4 + 2);
    seen.ownUin = reader.U32LE();
    seen.command = reader.U16LE();
    seen.sequence = reader.U16LE();
    if (seen.command == 2000) seen.subtype = reader.U16LE();
    const size_t rest = reader.Remaining();
    const unsigned char* bytes = reader.Bytes(rest);
    if (bytes) seen.data.assign(bytes, bytes + rest);
    return seen;
}

// Search rows and the end of a search, as the protocols manager relays them.
class SearchRecorder : public QueueReceiver {
public:
    explicit SearchRecorder(Services::CServicesManager& bus) : bus(bus)
    {
        queue = bus.CreateQueue(this, CZELString(L"Search recorder"));
        bus.Subscribe(GUID_PROTOCOLS_MANAGER, PMEV_SEARCH_RESULT, queue);
        bus.Subscribe(GUID_CONTACT_LIST_DATA, CLE_INCOMING_MESSAGE, queue);
    }
    ~SearchRecorder() override { bus.DestroyQueue(queue); }

    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject*, CRefObject* p2) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (msgClass == GUID_CONTACT_LIST_DATA && code == CLE_INCOMING_MESSAGE) {
            if (CMessagePayload* message = dynamic_cast<CMessagePayload*>(p2)) messages.push_back(message->message);
            return 0;
        }
        if (msgClass != GUID_PROTOCOLS_MANAGER || code != PMEV_SEARCH_RESULT) return 0;
        CSearchResultPayload* row = dynamic_cast<CSearchResultPayload*>(p2);
        rows.push_back(row ? row->row : SearchResultRow());
        ended.push_back(row == nullptr);
        return 0;
    }

    std::vector<SearchResultRow> rows;
    std::vector<bool> ended;  // per entry: the end of a search rather than a row
    std::vector<MessageRecord> messages;
    std::mutex lock;

private:
    Services::CServicesManager& bus;
    int queue;
};

class WexDetailsTest : public WexAccountFixture {
protected:
    WexDetailsTest() : WexAccountFixture(L"wex_details")
    {
        Answer roster;
        roster.family = 0x13;
        roster.subtype = 0x06;
        roster.body = Wire().U8(0).U16(3).Raw(Item("Friends", 1, 0, 1)).Raw(Item("555", 1, 5, 0))
                          .Raw(Item("100200300", 1, 6, 0, Wire().Tlv(0x0131, Wire().Text("Me"))))
                          .U32(1700000000);
        server.SetRoster({roster});
        server.SetResponder([this](const Wex::SnacPacket& snac, const Bytes& frame, std::vector<Answer>& out) {
            if (snac.family != 0x15 || snac.subtype != 0x02) return false;
            MetaRequestSeen request = ReadMetaRequest(frame);
            std::lock_guard<std::mutex> hold(answersLock);
            if (answers) answers(request, out);
            return true;
        });
    }

    void Answering(const std::function<void(const MetaRequestSeen&, std::vector<Answer>&)>& f)
    {
        std::lock_guard<std::mutex> hold(answersLock);
        answers = f;
    }

    int ContactNamed(unsigned id, const wchar_t* uin)
    {
        CZELArray<ContactListItemPair> pairs;
        ContactListDataService->GetAccountItems(id, pairs);
        for (int i = 0; i < pairs.GetCount(); ++i)
            if (pairs[i].contactId && Property(pairs[i].contactId, L"Account name") == uin) return pairs[i].contactId;
        return 0;
    }

    std::wstring Property(int item, const wchar_t* name)
    {
        CZELString value;
        ContactListDataService->GetPropertyString(item, CZELString(name), value);
        return Text(value);
    }

    int Short(int item, const wchar_t* name)
    {
        short value = -1;
        ContactListDataService->GetPropertyShort(item, CZELString(name), &value);
        return value;
    }

    int Byte(int item, const wchar_t* name)
    {
        char value = -1;
        ContactListDataService->GetPropertyByte(item, CZELString(name), &value);
        return value;
    }

    size_t EventCount(int code) { return recorder->Events(code).size(); }

    // Asks count times for the details of contact, which the server leaves unanswered; the
    // requests' sequences, in order.
    std::vector<unsigned> AskUnanswered(unsigned id, int contact, size_t count)
    {
        Answering(nullptr);
        const size_t before = server.ClientSnacs(0x15, 0x02).size();
        for (size_t i = 0; i < count; ++i) Manager().GetContactDetailsPages(id, contact, nullptr);
        EXPECT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x15, 0x02).size() >= before + count; }));
        std::vector<unsigned> sequences;
        const std::vector<Bytes> requests = server.ClientSnacs(0x15, 0x02);
        for (size_t i = before; i < requests.size(); ++i) sequences.push_back(ReadMetaRequest(requests[i]).sequence);
        return sequences;
    }

    // The server's basic details with sequence, then the end of the offline messages: once the
    // account asks to delete them, it has handled the details.
    void AnswerLate(unsigned sequence, const std::string& nick)
    {
        auto deletes = [&] {
            size_t count = 0;
            for (const Bytes& request : server.ClientSnacs(0x15, 0x02))
                if (ReadMetaRequest(request).command == 0x003E) ++count;
            return count;
        };
        const size_t before = deletes();
        server.Push({MetaAnswer(0x07DA, sequence, BasicRecord(nick)), MetaAnswer(0x0042, 1, Wire().U8(0))});
        EXPECT_TRUE(server.WaitUntil([&] { return deletes() > before; }));
    }

    std::mutex answersLock;
    std::function<void(const MetaRequestSeen&, std::vector<Answer>&)> answers;
};

// Every details kind, in one reply of five frames.
void AnswerAllKinds(const MetaRequestSeen& request, std::vector<Answer>& out)
{
    if (request.subtype != 0x04D0) return;
    const unsigned s = request.sequence;
    Wire work;
    work.U16LE(0x00D2).U8(0x0A);
    for (const char* text : {"WCity", "WState", "WPhone", "WFax", "WAddr", "WZip"}) MetaString(work, text);
    MetaString(MetaString(MetaString(work.U16LE(44), "Co"), "Dept"), "Boss").U16LE(12);
    MetaString(work, "http://w");
    Wire more;
    more.U16LE(0x00DC).U8(0x0A).U16LE(30).U8(2);
    MetaString(more, "home.page").U16LE(1990).U8(4).U8(5).U8(10).U8(11).U8(12).Zeros(2);
    MetaString(MetaString(more, "Town"), "Land").U16LE(49).U8(3).Zeros(4);
    MetaString(more, "loc").Zeros(8);
    MetaString(more, "loc@mail");
    Wire about;
    about.U16LE(0x00E6).U8(0x0A).U16LE(7).Raw(Hex("CF F0 E8 E2 E5 F2 00"));  // code page 1251
    Wire interests;
    interests.U16LE(0x00F0).U8(0x0A).U8(2);
    MetaString(interests.U16LE(100), "books");
    MetaString(interests.U16LE(101), "music");
    out = {MetaAnswer(0x07DA, s, BasicRecord("Annie"), true), MetaAnswer(0x07DA, s, work, true),
           MetaAnswer(0x07DA, s, more, true), MetaAnswer(0x07DA, s, about, true), MetaAnswer(0x07DA, s, interests)};
}

}  // namespace

TEST_F(WexDetailsTest, AContactsDetailsAreStoredAndItsNickBecomesItsAlias)
{
    unsigned id = CreateAccount();
    SignOn(id);
    const int contact = ContactNamed(id, L"555");
    ASSERT_NE(contact, 0);
    Answering(AnswerAllKinds);
    const size_t renames = server.ClientSnacs(0x13, 0x09).size();
    Manager().GetContactDetailsPages(id, contact, nullptr);
    ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_NOTIFY));
    std::vector<Bytes> requests = server.ClientSnacs(0x15, 0x02);
    ASSERT_EQ(requests.size(), 1u);
    MetaRequestSeen request = ReadMetaRequest(requests[0]);
    EXPECT_EQ(request.subtype, 0x04D0u);
    EXPECT_EQ(ToHex(request.data), "2b 02 00 00");  // 555
    EXPECT_EQ(Property(contact, L"WEX: nick name"), L"Annie");
    EXPECT_EQ(Property(contact, L"WEX: home address"), L"Street 1");
    EXPECT_EQ(Short(contact, L"WEX: home country code"), 7);
    EXPECT_EQ(Byte(contact, L"WEX: pyblish e-mail flag"), 1);
    EXPECT_EQ(Property(contact, L"WEX: work position"), L"Boss");
    EXPECT_EQ(Short(contact, L"WEX: work ocupation code"), 12);
    EXPECT_EQ(Short(contact, L"WEX: birth year"), 1990);
    EXPECT_EQ(Byte(contact, L"WEX: spoken language3"), 12);
    EXPECT_EQ(Property(contact, L"WEX: localization e-mail"), L"loc@mail");
    EXPECT_EQ(Property(contact, L"WEX: about"), L"\x041F\x0440\x0438\x0432\x0435\x0442");
    EXPECT_EQ(Short(contact, L"WEX: interest2"), 101);
    EXPECT_EQ(Property(contact, L"WEX: interest keys2"), L"music");
    EXPECT_EQ(Short(contact, L"WEX: interest3"), 0);
    // One notice, after the last frame.
    Sleep(200);
    EXPECT_EQ(EventCount(PMEV_DETAILS_NOTIFY), 1u);
    EXPECT_EQ(EventCount(PMEV_DETAILS_RECEIVED), 0u);
    // The contact still showed its number: the nick becomes its alias on the server.
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x13, 0x09).size() > renames; }));
    EXPECT_TRUE(BusTest::WaitUntil([&] { return Property(contact, L"CL Alias") == L"Annie"; }));
    ExpectNoFaults();
}

// A contact's name is a number only while it fits the request's 32 bits: a longer one asked as what
// is left of it would bring another user's details, and his nick as its alias.
TEST_F(WexDetailsTest, DetailsAreAskedOnlyForANumberThatFits)
{
    unsigned id = CreateAccount();
    SignOn(id);
    Answering(AnswerAllKinds);
    const struct {
        const char* name;
        const wchar_t* account;
        const char* asked;  // the request's target, empty: none goes out
    } cases[] = {
        {"the largest number", L"4294967295", "ff ff ff ff"},
        {"one past it", L"4294967296", ""},
        {"a listed number past 32 bits", L"4294967851", ""},
        {"twenty digits", L"18446744073709552171", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int contact = ContactListDataService->AddContact(id, 0);
        ASSERT_NE(contact, 0);
        ContactListDataService->SetPropertyString(contact, CZELString(L"Account name"), CZELString(c.account));
        ContactListDataService->SetPropertyString(contact, CZELString(L"CL Alias"), CZELString(c.account));
        const size_t before = server.ClientSnacs(0x15, 0x02).size();
        Manager().GetContactDetailsPages(id, contact, nullptr);
        // A request for a listed contact behind it shows when the account has handled the first.
        Manager().GetContactDetailsPages(id, ContactNamed(id, L"555"), nullptr);
        ASSERT_TRUE(server.WaitUntil([&] {
            const std::vector<Bytes> requests = server.ClientSnacs(0x15, 0x02);
            return requests.size() > before && ToHex(ReadMetaRequest(requests.back()).data) == "2b 02 00 00";
        }));
        const std::vector<Bytes> requests = server.ClientSnacs(0x15, 0x02);
        std::vector<std::string> asked;
        for (size_t i = before; i + 1 < requests.size(); ++i) asked.push_back(ToHex(ReadMetaRequest(requests[i]).data));
        EXPECT_EQ(asked, *c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>());
        if (*c.asked) {
            EXPECT_TRUE(BusTest::WaitUntil([&] { return Property(contact, L"CL Alias") == L"Annie"; }));
        } else {
            Sleep(200);
            EXPECT_EQ(Property(contact, L"WEX: nick name"), L"");
            EXPECT_EQ(Property(contact, L"CL Alias"), c.account);
        }
    }
    ExpectNoFaults();
}

TEST_F(WexDetailsTest, AFailedOrCutReplyChangesNothingStored)
{
    unsigned id = CreateAccount();
    SignOn(id);
    const int contact = ContactNamed(id, L"555");
    Answering(AnswerAllKinds);
    Manager().GetContactDetailsPages(id, contact, nullptr);
    ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_NOTIFY));
    const Bytes whole = BasicRecord("Other");
    const struct {
        const char* name;
        Bytes record;
    } cases[] = {
        {"failed", BasicRecord("", 0x14)},
        {"cut in a text", Bytes(whole.begin(), whole.begin() + 20)},
        {"cut before the flags", Bytes(whole.begin(), whole.end() - 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        const size_t before = server.ClientSnacs(0x15, 0x02).size();
        Answering([&](const MetaRequestSeen& request, std::vector<Answer>& out) {
            out = {MetaAnswer(0x07DA, request.sequence, c.record)};
        });
        Manager().GetContactDetailsPages(id, contact, nullptr);
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x15, 0x02).size() > before; }));
        Sleep(300);
        EXPECT_EQ(Property(contact, L"WEX: nick name"), L"Annie");
        EXPECT_EQ(Property(contact, L"WEX: e-mail"), L"ann@x.y");
        EXPECT_EQ(EventCount(PMEV_DETAILS_NOTIFY), 0u);
    }
    ExpectNoFaults();
}

TEST_F(WexDetailsTest, OwnDetailsGoToTheAccountAlsoWhenAskedAsAContact)
{
    unsigned id = CreateAccount();
    SignOn(id);
    Answering(AnswerAllKinds);
    Manager().GetOwnDetailsPages(id, nullptr);
    ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
    EXPECT_EQ(ToHex(ReadMetaRequest(server.ClientSnacs(0x15, 0x02).back()).data), "6c ef f8 05");  // 100200300
    CZELString nick;
    ASSERT_TRUE(Manager().GetAccountString(id, CZELString(L"WEX: nick name"), nick, 0));
    EXPECT_EQ(Text(nick), L"Annie");
    short year = 0;
    ASSERT_TRUE(Manager().GetAccountShort(id, CZELString(L"WEX: birth year"), &year));
    EXPECT_EQ(year, 1990);

    // The own number as a contact of the list: both the contact and the account take the details.
    recorder->Clear();
    Answering([](const MetaRequestSeen& request, std::vector<Answer>& out) {
        out = {MetaAnswer(0x07DA, request.sequence, BasicRecord("Myself"))};
    });
    const int me = ContactNamed(id, L"100200300");
    ASSERT_NE(me, 0);
    Manager().GetContactDetailsPages(id, me, nullptr);
    ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
    EXPECT_EQ(EventCount(PMEV_DETAILS_NOTIFY), 1u);
    EXPECT_EQ(Property(me, L"WEX: nick name"), L"Myself");
    ASSERT_TRUE(Manager().GetAccountString(id, CZELString(L"WEX: nick name"), nick, 0));
    EXPECT_EQ(Text(nick), L"Myself");
    // Its alias was its own, not its number: it stays.
    EXPECT_EQ(Property(me, L"CL Alias"), L"Me");
    ExpectNoFaults();
}

TEST_F(WexDetailsTest, SearchesGoOutByPageAndHitsBecomeRows)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    SignOn(id);
    Answering([](const MetaRequestSeen& request, std::vector<Answer>& out) {
        if (request.subtype != 0x055F) return;
        const unsigned s = request.sequence;
        out = {MetaAnswer(0x07DA, s, Wire().U16LE(0x01A4).Raw(SearchHit(777, "Seven", 1)), true),
               MetaAnswer(0x07DA, s, Wire().U16LE(0x01A4).Raw(SearchHit(778, "Eight", 9)), true),
               // Cut: no row.
               MetaAnswer(0x07DA, s, Wire().U16LE(0x01A4).Raw(Cut(SearchHit(779, "Nine", 0), 12)), true),
               MetaAnswer(0x07DA, s, Wire().U16LE(0x01AE).U8(20))};
    });
    // The number page without a number sends nothing and ends at once; page 3 is the white pages.
    Manager().StartSearch(id, 0);
    Manager().StartSearch(id, 3);
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        std::lock_guard<std::mutex> hold(seen.lock);
        return seen.ended.size() == 4 && seen.ended.back();
    }));
    std::vector<Bytes> requests = server.ClientSnacs(0x15, 0x02);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ToHex(ReadMetaRequest(requests[0]).data), "30 02 01 00 00");
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        ASSERT_EQ(seen.rows.size(), 4u);
        EXPECT_EQ(seen.ended, (std::vector<bool>{true, false, false, true}));
        const SearchResultRow& first = seen.rows[1];
        EXPECT_EQ(Text(first.account), L"777");
        EXPECT_EQ(Text(first.nickname), L"Seven");
        EXPECT_EQ(Text(first.email), L"mail@x.y");
        EXPECT_EQ(first.gender, 1);
        EXPECT_EQ(first.age, 25);
        ASSERT_NE(first.contactId, 0);
        EXPECT_TRUE(ContactListDataService->IsTempContact(first.contactId));
        EXPECT_EQ(Property(first.contactId, L"CL Alias"), L"Seven");
        ASSERT_EQ(first.images.GetCount(), 1);
        ASSERT_EQ(seen.rows[2].images.GetCount(), 1);
        // Online and an unknown status show different pictures.
        EXPECT_NE(first.images[0], seen.rows[2].images[0]);
    }
    // Another page repeats the search of the last kind.
    Manager().StartSearch(id, 7);
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x15, 0x02).size() == 2; }));
    EXPECT_EQ(ReadMetaRequest(server.ClientSnacs(0x15, 0x02)[1]).subtype, 0x055Fu);
    ExpectNoFaults();
}

// A hit's nick is whatever that user chose: it names the temporary contact of a stranger's row, and
// leaves the alias of a contact of the list as the user has it.
TEST_F(WexDetailsTest, ASearchHitNamesOnlyAStrangersContact)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    SignOn(id);
    const struct {
        const char* name;
        unsigned uin;
        const wchar_t* account;
        bool temporary;
        const wchar_t* alias;
    } cases[] = {
        {"a stranger", 777, L"777", true, L"Hit nick"},
        {"a contact showing its number", 555, L"555", false, L"555"},
        {"a contact with an alias", 100200300, L"100200300", false, L"Me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(seen.lock);
            seen.rows.clear();
            seen.ended.clear();
        }
        const unsigned uin = c.uin;
        Answering([uin](const MetaRequestSeen& request, std::vector<Answer>& out) {
            out = {MetaAnswer(0x07DA, request.sequence, Wire().U16LE(0x01AE).Raw(SearchHit(uin, "Hit nick", 1)))};
        });
        Manager().StartSearch(id, 3);
        ASSERT_TRUE(BusTest::WaitUntil([&] {
            std::lock_guard<std::mutex> hold(seen.lock);
            return seen.ended == std::vector<bool>{false, true};
        }));
        std::lock_guard<std::mutex> hold(seen.lock);
        const SearchResultRow& row = seen.rows[0];
        EXPECT_EQ(Text(row.account), c.account);
        EXPECT_EQ(Text(row.nickname), L"Hit nick");
        ASSERT_NE(row.contactId, 0);
        EXPECT_EQ(ContactListDataService->IsTempContact(row.contactId) != 0, c.temporary);
        if (!c.temporary) {
            EXPECT_EQ(row.contactId, ContactNamed(id, c.account));
        }
        EXPECT_EQ(Property(row.contactId, L"CL Alias"), c.alias);
    }
    ExpectNoFaults();
}

// Hits come only as the answer to the search that waits for them in this session. Any other (none
// asked, a search replaced since, one of an earlier session's) once made rows and temporary contacts
// all the same: a server could fill the list's temporary contacts.
TEST_F(WexDetailsTest, HitsAnswerOnlyTheSearchThatWaits)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    SignOn(id);
    // Starts a search the server leaves unanswered; its meta sequence.
    auto askUnanswered = [&] {
        Answering(nullptr);
        const size_t before = server.ClientSnacs(0x15, 0x02).size();
        Manager().StartSearch(id, 3);
        EXPECT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x15, 0x02).size() > before; }));
        return ReadMetaRequest(server.ClientSnacs(0x15, 0x02).back()).sequence;
    };
    const struct {
        const char* name;
        // Sets the case up; the sequence the stray hits then carry.
        std::function<unsigned()> stray;
        size_t endsBefore;  // searches the set-up ended without rows: the one a sign-off took
    } cases[] = {
        {"none asked", [&] { return 0x4321u; }, 0},
        {"a search replaced since",
         [&] {
             const unsigned replaced = askUnanswered();
             askUnanswered();
             return replaced;
         },
         0},
        {"an earlier session's",
         [&] {
             const unsigned earlier = askUnanswered();
             Manager().SetStatus(id, AccountStatus::Offline);
             EXPECT_TRUE(WaitForStatus(id, AccountStatus::Offline));
             SignOn(id);
             return earlier;
         },
         1},
    };
    unsigned uin = 901;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(seen.lock);
            seen.rows.clear();
            seen.ended.clear();
        }
        const unsigned stray = c.stray();
        const unsigned strayUin = uin++;
        auto serverFrames = [&] {
            size_t count = 0;
            for (const FakeWexServer::Frame& frame : server.Frames()) count += frame.main && !frame.fromClient;
            return count;
        };
        const size_t written = serverFrames();
        server.Push({MetaAnswer(0x07DA, stray, Wire().U16LE(0x01A4).Raw(SearchHit(strayUin, "Stray", 1)), true),
                     MetaAnswer(0x07DA, stray, Wire().U16LE(0x01AE).Raw(SearchHit(uin++, "Stray", 1)))});
        // Written before the search below is asked, so they reach the account before its answer.
        ASSERT_TRUE(server.WaitUntil([&] { return serverFrames() >= written + 2; }));
        // A search asked now is answered after them: its hit and its end, and nothing more.
        Answering([](const MetaRequestSeen& request, std::vector<Answer>& out) {
            out = {MetaAnswer(0x07DA, request.sequence, Wire().U16LE(0x01AE).Raw(SearchHit(777, "Seven", 1)))};
        });
        Manager().StartSearch(id, 3);
        ASSERT_TRUE(BusTest::WaitUntil([&] {
            std::lock_guard<std::mutex> hold(seen.lock);
            return seen.ended.size() >= c.endsBefore + 2;
        }));
        Sleep(300);
        std::lock_guard<std::mutex> hold(seen.lock);
        std::vector<bool> expected(c.endsBefore, true);
        expected.push_back(false);
        expected.push_back(true);
        EXPECT_EQ(seen.ended, expected);
        ASSERT_EQ(seen.rows.size(), expected.size());
        EXPECT_EQ(Text(seen.rows[c.endsBefore].account), L"777");
        const CZELString strayName(std::to_wstring(strayUin).c_str());
        const int stranger = ContactListDataService->FindOrAddContact(id, strayName);
        EXPECT_NE(Property(stranger, L"CL Alias"), L"Stray");
        ContactListDataService->RemoveTempContact(stranger);
    }
    ExpectNoFaults();
}

// A search ends with its last hit: when that one cannot be read (cut short, or no hit at all), the
// search still ends, with the rows it has, or the search window would wait until the connection
// ends. A cut hit that says more follow leaves the search to them; a frame of no waiting search
// ends nothing.
TEST_F(WexDetailsTest, AnAnswerASearchCannotReadStillEndsIt)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    SignOn(id);
    const Bytes hit = Wire().U16LE(0x01A4).Raw(SearchHit(777, "Seven", 1));
    const Bytes last = Wire().U16LE(0x01AE).Raw(SearchHit(778, "Eight", 1));
    const struct {
        const char* name;
        // The server's frames after the first hit, which every case starts with.
        std::function<std::vector<Answer>(unsigned sequence)> then;
        std::vector<std::wstring> rows;  // shown before the end
    } cases[] = {
        {"the last hit cut in its fields",
         [&](unsigned s) { return std::vector<Answer>{MetaAnswer(0x07DA, s, Cut(last, 12))}; }, {L"777"}},
        {"the last hit cut after its subtype",
         [&](unsigned s) { return std::vector<Answer>{MetaAnswer(0x07DA, s, Cut(last, 2))}; }, {L"777"}},
        {"the last hit with a result no search gives",
         [&](unsigned s) { return std::vector<Answer>{MetaAnswer(0x07DA, s, Wire().U16LE(0x01AE).U8(30))}; }, {L"777"}},
        {"a frame cut before its subtype",
         [&](unsigned s) { return std::vector<Answer>{MetaAnswer(0x07DA, s, Bytes())}; }, {L"777"}},
        {"a subtype no reply has",
         [&](unsigned s) { return std::vector<Answer>{MetaAnswer(0x07DA, s, Wire().U16LE(0x0123).U8(10))}; }, {L"777"}},
        {"a cut hit that says more follow, then the last",
         [&](unsigned s) {
             return std::vector<Answer>{MetaAnswer(0x07DA, s, Cut(hit, 12), true), MetaAnswer(0x07DA, s, last)};
         },
         {L"777", L"778"}},
        {"a cut last hit of another search, then the last",
         [&](unsigned s) {
             return std::vector<Answer>{MetaAnswer(0x07DA, s ^ 0x5555, Cut(last, 12)), MetaAnswer(0x07DA, s, last)};
         },
         {L"777", L"778"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(seen.lock);
            seen.rows.clear();
            seen.ended.clear();
        }
        Answering([&](const MetaRequestSeen& request, std::vector<Answer>& out) {
            out = {MetaAnswer(0x07DA, request.sequence, hit, true)};
            for (const Answer& answer : c.then(request.sequence)) out.push_back(answer);
        });
        Manager().StartSearch(id, 3);
        EXPECT_TRUE(BusTest::WaitUntil([&] {
            std::lock_guard<std::mutex> hold(seen.lock);
            return !seen.ended.empty() && seen.ended.back();
        }, 3000));
        Sleep(300);
        std::lock_guard<std::mutex> hold(seen.lock);
        std::vector<bool> expected(c.rows.size(), false);
        expected.push_back(true);
        EXPECT_EQ(seen.ended, expected);
        std::vector<std::wstring> rows;
        for (size_t i = 0; i < seen.rows.size() && !seen.ended[i]; ++i) rows.push_back(Text(seen.rows[i].account));
        EXPECT_EQ(rows, c.rows);
    }
    ExpectNoFaults();
}

// The server forgets a session's requests when it ends: an answer in a later session with the
// number of one of them answers nothing asked there.
TEST_F(WexDetailsTest, AnAnswerToAnEarlierSessionsRequestStoresNothing)
{
    unsigned id = CreateAccount();
    SignOn(id);
    const int contact = ContactNamed(id, L"555");
    ASSERT_NE(contact, 0);
    const std::vector<unsigned> asked = AskUnanswered(id, contact, 1);
    ASSERT_EQ(asked.size(), 1u);
    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    SignOn(id);
    recorder->Clear();
    AnswerLate(asked[0], "Stale");
    EXPECT_EQ(Property(contact, L"WEX: nick name"), L"");
    EXPECT_EQ(EventCount(PMEV_DETAILS_NOTIFY), 0u);
    ExpectNoFaults();
}

// Requests the server leaves unanswered wait only up to a bound, the oldest giving way to a new one:
// a server that never answers cannot fill every number, after which none would be left to ask with.
TEST_F(WexDetailsTest, OnlyTheLatestUnansweredDetailsRequestsWait)
{
    unsigned id = CreateAccount();
    SignOn(id);
    const int contact = ContactNamed(id, L"555");
    ASSERT_NE(contact, 0);
    const std::vector<unsigned> asked = AskUnanswered(id, contact, size_t(WexAccount::MaxPendingDetails) + 1);
    ASSERT_EQ(asked.size(), size_t(WexAccount::MaxPendingDetails) + 1);
    AnswerLate(asked[0], "Oldest");
    EXPECT_EQ(Property(contact, L"WEX: nick name"), L"");
    AnswerLate(asked[1], "Kept");
    EXPECT_EQ(Property(contact, L"WEX: nick name"), L"Kept");
    ExpectNoFaults();
}

// Without a session no request can go: a search ends at once with no rows, before the first sign-on
// and after a sign-off alike.
TEST_F(WexDetailsTest, ASearchWhileOfflineEndsAtOnceWithNoRows)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    auto endsAtOnce = [&](size_t searches) {
        return BusTest::WaitUntil([&] {
            std::lock_guard<std::mutex> hold(seen.lock);
            return seen.ended == std::vector<bool>(searches, true);
        }, 3000);
    };
    Manager().StartSearch(id, 3);
    EXPECT_TRUE(endsAtOnce(1));
    SignOn(id);
    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    const size_t asked = server.ClientSnacs(0x15, 0x02).size();
    Manager().StartSearch(id, 3);
    EXPECT_TRUE(endsAtOnce(2));
    EXPECT_EQ(asked, server.ClientSnacs(0x15, 0x02).size());
}

// Offline messages come through the meta service: each is handed to the chats, and their end has
// the server delete them.
TEST_F(WexDetailsTest, OfflineMessagesAreHandedOnAndDeletedAtTheirEnd)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    SignOn(id);
    server.Push(MetaAnswer(0x0041, 1, Wire().U32LE(555).U16LE(2026).U8(1).U8(2).U8(3).U8(4).U8(1).U8(0).U16LE(6).Text("hello").U8(0)));
    server.Push(MetaAnswer(0x0042, 2, Wire().U8(0)));
    ASSERT_TRUE(server.WaitUntil([&] { return !server.ClientSnacs(0x15, 0x02).empty(); }));
    Bytes request = server.ClientSnacs(0x15, 0x02)[0];
    Wex::SnacPacket snac;
    ASSERT_TRUE(Wex::UnpackSnac(request.data(), request.size(), snac));
    EXPECT_EQ(snac.requestId, 0x20002u);
    MetaRequestSeen meta = ReadMetaRequest(request);
    EXPECT_EQ(meta.command, 0x003Eu);
    EXPECT_TRUE(meta.data.empty());
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        std::lock_guard<std::mutex> hold(seen.lock);
        return !seen.messages.empty();
    }));
    std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_EQ(seen.messages[0].contactId, ContactNamed(id, L"555"));
    EXPECT_EQ(seen.messages[0].flags, 1);
    EXPECT_NE(Text(seen.messages[0].text).find(L"hello"), std::wstring::npos);
    ExpectNoFaults();
}

// An account that signs on by its e-mail address has the number the login reply names it by: its
// requests to the directory and its x-status answers carry that number, or the server and the
// contacts would take them for nobody's.
namespace {

class WexEmailLoginTest : public WexAccountFixture {
protected:
    WexEmailLoginTest() : WexAccountFixture(L"wex_email_login", "alice@example.com")
    {
        server.SetAssignedUin("100200300");
        Answer roster;
        roster.family = 0x13;
        roster.subtype = 0x06;
        roster.body = Wire().U8(0).U16(2).Raw(Item("Friends", 1, 0, 1)).Raw(Item("555", 1, 5, 0)).U32(1700000000);
        server.SetRoster({roster});
    }
};

}  // namespace

TEST_F(WexEmailLoginTest, RequestsNameTheAccountByTheNumberTheLoginReplyGave)
{
    unsigned id = CreateAccount([](ValueRecordList& values) {
        Put(values, WexKeys::AccountName).WriteString(CZELString(L"alice@example.com"), false);
        Put(values, WexKeys::XStatus).WriteByte(4);
    });
    ASSERT_NE(0u, id);
    SignOn(id);
    const struct {
        const char* name;
        std::function<void()> ask;
        unsigned command;
    } cases[] = {
        {"the end of the offline messages", [&] { server.Push(MetaAnswer(0x0042, 1, Wire().U8(0))); }, 0x003E},
        {"a white-pages search", [&] { Manager().StartSearch(id, 3); }, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server.ClientSnacs(0x15, 0x02).size();
        c.ask();
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x15, 0x02).size() > before; }));
        const MetaRequestSeen meta = ReadMetaRequest(server.ClientSnacs(0x15, 0x02)[before]);
        EXPECT_EQ(c.command, meta.command);
        EXPECT_EQ(100200300u, meta.ownUin);
    }
    // A contact asks for the own x-status: the answer names the account by that number too.
    server.Push(FakeWexServer::AnswerOf(IncomingMessageFrame(
        2, "555", RendezvousTlv(RendezvousXStatus("<N><QUERY>&lt;Q&gt;&lt;PluginID&gt;srvMng&lt;/PluginID&gt;&lt;/Q&gt;</QUERY></N>\r\n")))));
    ASSERT_TRUE(server.WaitUntil([&] { return !server.ClientSnacs(4, 0x0B).empty(); }));
    const Bytes answer = server.ClientSnacs(4, 0x0B)[0];
    EXPECT_NE(std::string::npos, std::string(answer.begin(), answer.end()).find("&lt;uin&gt;100200300&lt;/uin&gt;"));
    ExpectNoFaults();
}

// A contact's details and a search hit are texts of the peer's own choosing, up to a frame's worth:
// each is kept to a bound before it becomes a property, an alias or a row, so a contact cannot fill
// the list and its file with them. The basic record holds eleven texts; the about has one of its own.
TEST_F(WexDetailsTest, OversizedDetailsAreCut)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    SignOn(id);
    const int contact = ContactNamed(id, L"555");
    ASSERT_NE(contact, 0);
    const std::string big(5000, 'n');
    Answering([&](const MetaRequestSeen& request, std::vector<Answer>& out) {
        const unsigned s = request.sequence;
        if (request.subtype == 0x04D0) {
            Wire basic;
            basic.U16LE(0x00C8).U8(0x0A);
            for (int i = 0; i < 11; ++i) MetaString(basic, big);
            basic.U16LE(7).U8(3).U8(1).U8(0).U8(2).U8(1);
            Wire about;
            MetaString(about.U16LE(0x00E6).U8(0x0A), std::string(60000, 'a'));
            out = {MetaAnswer(0x07DA, s, basic, true), MetaAnswer(0x07DA, s, about)};
        } else if (request.subtype == 0x055F) {
            out = {MetaAnswer(0x07DA, s, Wire().U16LE(0x01A4).Raw(SearchHit(777, big, 1)), true),
                   MetaAnswer(0x07DA, s, Wire().U16LE(0x01AE).U8(20))};
        }
    });
    Manager().GetContactDetailsPages(id, contact, nullptr);
    ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_NOTIFY));
    ASSERT_TRUE(BusTest::WaitUntil([&] { return Property(contact, L"CL Alias") != L"555"; }));
    Manager().StartSearch(id, 3);
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        std::lock_guard<std::mutex> hold(seen.lock);
        return !seen.ended.empty() && seen.ended.back();
    }));
    int hit = 0;
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        ASSERT_EQ(seen.rows.size(), 2u);
        const SearchResultRow& row = seen.rows[0];
        hit = row.contactId;
        EXPECT_EQ(row.nickname.GetLength(), 1024);
        EXPECT_EQ(row.firstName.GetLength(), 5);
    }
    ASSERT_NE(hit, 0);
    ContactListTest::ExpectPropertyLengths(*ContactListDataService, {
        {"nick", contact, L"WEX: nick name", 1024},
        {"first name", contact, L"WEX: first name", 1024},
        {"last name", contact, L"WEX: last name", 1024},
        {"e-mail", contact, L"WEX: e-mail", 1024},
        {"home city", contact, L"WEX: home city", 1024},
        {"home state", contact, L"WEX: home state", 1024},
        {"home phone", contact, L"WEX: home phone", 1024},
        {"home fax", contact, L"WEX: home fax", 1024},
        {"home address", contact, L"WEX: home address", 1024},
        {"cell phone", contact, L"WEX: cell phone", 1024},
        {"home zip", contact, L"WEX: home zip", 1024},
        {"about", contact, L"WEX: about", 4096},
        {"the nick as the contact's alias", contact, L"CL Alias", 1024},
        {"a search hit's nick as its alias", hit, L"CL Alias", 1024},
    });
    ExpectNoFaults();
}

// A nick is a contact's shown name and a hit's texts a row of one line each: line breaks, escapes
// and other control characters the directory sends in them are kept as spaces.
TEST_F(WexDetailsTest, NamesFromTheDirectoryHoldNoControlCharacters)
{
    unsigned id = CreateAccount();
    SearchRecorder seen(*bus);
    SignOn(id);
    const int contact = ContactNamed(id, L"555");
    ASSERT_NE(contact, 0);
    Answering([&](const MetaRequestSeen& request, std::vector<Answer>& out) {
        const unsigned s = request.sequence;
        if (request.subtype == 0x04D0)
            out = {MetaAnswer(0x07DA, s, BasicRecord("An\r\nnie\x1B"))};
        else if (request.subtype == 0x055F)
            out = {MetaAnswer(0x07DA, s, Wire().U16LE(0x01AE).Raw(SearchHit(777, "Bo\tb", 1, "Fi\nrst", "La\x7Fst", "m\x01@x.y")))};
    });
    Manager().GetContactDetailsPages(id, contact, nullptr);
    ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_NOTIFY));
    EXPECT_TRUE(BusTest::WaitUntil([&] { return Property(contact, L"CL Alias") != L"555"; }));
    EXPECT_EQ(Property(contact, L"CL Alias"), L"An  nie ");
    Manager().StartSearch(id, 3);
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        std::lock_guard<std::mutex> hold(seen.lock);
        return !seen.ended.empty() && seen.ended.back();
    }));
    std::lock_guard<std::mutex> hold(seen.lock);
    ASSERT_EQ(seen.rows.size(), 2u);
    const SearchResultRow& row = seen.rows[0];
    const struct {
        const char* name;
        std::wstring shown;
        const wchar_t* expected;
    } cases[] = {
        {"nick", Text(row.nickname), L"Bo b"},
        {"first name", Text(row.firstName), L"Fi rst"},
        {"last name", Text(row.lastName), L"La st"},
        {"e-mail", Text(row.email), L"m @x.y"},
        {"the hit's contact", Property(row.contactId, L"CL Alias"), L"Bo b"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.name;
    ExpectNoFaults();
}
