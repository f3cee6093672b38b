#include "ContactListTestSupport.h"
#include "RecordBytes.h"

#include "Zel/core/contactlist/ContactListFile.h"
#include "Zel/core/tests/NamesThatAreNoUtf8.h"

#include <algorithm>
#include <cstring>
#include <random>

using namespace ContactListTest;
using namespace RecordBytes;

namespace {

// Account A: group "Friends" holding 111 and 222 (with an alias), then the top-level contact 333.
Bytes AccountARecord()
{
    return Form(Utf8(KeyA),
                Concat({Form("Group", Concat({Form("Group settings", Prop("CL Alias", "Friends")),
                                              Form("Contact", Prop("Account name", "111")),
                                              Form("Contact", Concat({Prop("Account name", "222"), Prop("CL Alias", "Two")}))})),
                        Form("Contact", Prop("Account name", "333"))}));
}

// Account B: one top-level contact.
Bytes AccountBRecord()
{
    return Form(Utf8(KeyB), Form("Contact", Prop("Account name", "bob-friend")));
}

const std::wstring kGhostKey = L"{11111111-2222-3333-4444-555555555555}ghost";

Bytes GhostRecord()
{
    return Form(Utf8(kGhostKey), Form("Group", Form("Group settings", Prop("CL Alias", "Haunted"))));
}

const std::vector<std::wstring> kAccountAList = {L"g:Friends", L"  111", L"  222", L"333"};

}  // namespace

class ContactListFileTest : public ContactListFixture {
protected:
    // Fills account A as AccountARecord describes it.
    void FillAccountA()
    {
        CreateAccount(AccountA);
        int group = list->AddGroup(AccountA);
        list->SetPropertyString(group, CZELString(L"CL Alias"), CZELString(L"Friends"));
        int top = list->AddContact(AccountA, 0);
        SetName(top, L"333");
        int first = list->AddContact(AccountA, group);
        SetName(first, L"111");
        int second = list->AddContact(AccountA, group);
        SetName(second, L"222");
        list->SetPropertyString(second, CZELString(L"CL Alias"), CZELString(L"Two"));
    }
};

TEST_F(ContactListFileTest, AnAccountIsStoredAsGroupsWithTheirContactsThenTopLevelContacts)
{
    FillAccountA();
    list->FindOrAddContact(AccountA, CZELString(L"stranger"));  // never stored
    Restart();
    EXPECT_EQ(StoredList(), AccountARecord());
}

// A stored list comes back as one batch: one CLE_UPDATE_BEGIN and one CLE_UPDATE_END, no event per
// item (the subscribers read the whole list at the end), and no account asked for statuses.
TEST_F(ContactListFileTest, AStoredListComesBackInOneBatch)
{
    StoreList(Concat({AccountARecord(), AccountBRecord()}));
    CreateAccount(AccountA);
    Settle();
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{CLE_UPDATE_BEGIN, CLE_UPDATE_END}));
    EXPECT_EQ(Describe(*list, AccountA), kAccountAList);
    CZELArray<ContactListItemPair> items;
    ASSERT_TRUE(list->GetAccountItems(AccountA, items));
    ASSERT_EQ(items.GetCount(), 4);
    EXPECT_EQ(list->GetContactGroup(items[1].contactId), items[0].groupId);
    EXPECT_EQ(list->GetContactGroup(items[3].contactId), 0);
    EXPECT_EQ(Property(items[2].contactId, L"CL Alias"), L"Two");
    EXPECT_EQ(accounts.iconRequests, 0);
    EXPECT_EQ(list->LoadAccountContactList(AccountC), 0);

    // The other account's record waits for that account.
    EXPECT_TRUE(Describe(*list, AccountB).empty());
    CreateAccount(AccountB);
    EXPECT_EQ(Describe(*list, AccountB), (std::vector<std::wstring>{L"bob-friend"}));
}

// A property whose name is no UTF-8 reads as replacement characters, which a save would write in its
// place as other bytes, or past its length byte. No plug-in can ask for it by that name: it is left
// out, and the rest of the list is stored again byte for byte.
TEST_F(ContactListFileTest, APropertyNamedByBytesThatAreNoUtf8IsLeftOut)
{
    std::vector<StoreTest::NameThatIsNoUtf8> cases = StoreTest::NamesThatAreNoUtf8();
    cases.push_back({"bytes that grow past the length byte", std::string(255, '\xFF')});
    for (const StoreTest::NameThatIsNoUtf8& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StoreList(Form(Utf8(KeyA),
                       Concat({Form("Group", Concat({Form("Group settings", Prop("CL Alias", "Friends")),
                                                     Form("Contact", Concat({Prop("Account name", "111"),
                                                                             Prop(c.bytes, "x")})),
                                                     Form("Contact", Concat({Prop("Account name", "222"),
                                                                             Prop("CL Alias", "Two")}))})),
                               Form("Contact", Prop("Account name", "333"))})));
        CreateAccount(AccountA);
        EXPECT_EQ(Describe(*list, AccountA), kAccountAList);
        Restart();
        EXPECT_EQ(StoredList(), AccountARecord());
    }
}

TEST_F(ContactListFileTest, WhatLoadingFindsDecidesItsResult)
{
    struct Case {
        const char* name;
        Bytes stored;
        bool store;
        int result;
        std::vector<std::wstring> list;
        Bytes left;  // stored after the account was removed: other accounts' lists
    } cases[] = {
        {"no CL data", {}, false, 0, {}, {}},
        {"an empty CL data", {}, true, 0, {}, {}},
        {"no record of the account", AccountBRecord(), true, 0, {}, AccountBRecord()},
        {"a record without items", Form(Utf8(KeyA), {}), true, 1, {}, {}},
        {"the record's name in other letter case",
         Form(Utf8(L"{bb11faad-81a3-4cd4-913b-39dda89cf340}ALICE"), Form("Contact", Prop("Account name", "x"))), true,
         1, {L"x"}, {}},
        {"two records of one name: the first counts",
         Concat({Form(Utf8(KeyA), Form("Contact", Prop("Account name", "first"))),
                 Form(Utf8(KeyA), Form("Contact", Prop("Account name", "second")))}),
         true, 1, {L"first"}, {}},
        {"Group settings makes a group whatever the record's name",
         Form(Utf8(KeyA), Form("Anything", Concat({Form("Group settings", Prop("CL Alias", "G")),
                                                   Form("Contact", Prop("Account name", "in")),
                                                   Form("Ignored", Prop("Account name", "out"))}))),
         true, 1, {L"g:G", L"  in"}, {}},
        {"a group's second settings record is ignored",
         Form(Utf8(KeyA), Form("Group", Concat({Form("Group settings", Prop("CL Alias", "one")),
                                                Form("Group settings", Prop("CL Alias", "two"))}))),
         true, 1, {L"g:one"}, {}},
        {"the first of two equal property names counts",
         Form(Utf8(KeyA), Form("Contact", Concat({Prop("Account name", "a"), Prop("account NAME", "b")}))), true, 1,
         {L"a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.store) StoreList(c.stored);
        CreateAccount(AccountA);  // registers the account and loads its list
        EXPECT_EQ(Describe(*list, AccountA), c.list);
        // Renamed away and back: the list empties, the account stays and loads its record again.
        accounts.SetKey(AccountA, std::wstring(KeyA) + L"-renamed");
        Announce(PMEV_ACCOUNT_RENAMED, AccountA);
        EXPECT_TRUE(Describe(*list, AccountA).empty());
        accounts.SetKey(AccountA, KeyA);
        EXPECT_EQ(list->LoadAccountContactList(AccountA), c.result);
        EXPECT_EQ(Describe(*list, AccountA), c.list);
        // Forgotten, so that the next restart does not store it.
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Restart();
        EXPECT_EQ(StoredList(), c.left);
    }
}

// "CL data" cut at every byte: each account gets every whole group and contact before the cut (a
// group once its settings stand whole, with its whole contacts), and the bytes after them go back
// as they were, so nothing stored is lost and the next runs find the same.
TEST_F(ContactListFileTest, ACutListKeepsEveryWholeItemAndItsDamagedTail)
{
    Bytes settings = Form("Group settings", Prop("CL Alias", "Friends"));
    Bytes first = Form("Contact", Prop("Account name", "111"));
    Bytes second = Form("Contact", Concat({Prop("Account name", "222"), Prop("CL Alias", "Two")}));
    Bytes group = Form("Group", Concat({settings, first, second}));
    Bytes top = Form("Contact", Prop("Account name", "333"));
    Bytes bobs = Form("Contact", Prop("Account name", "bob-friend"));
    Bytes good = Concat({Form(Utf8(KeyA), Concat({group, top})), Form(Utf8(KeyB), bobs)});
    ASSERT_EQ(good, Concat({AccountARecord(), AccountBRecord()}));
    const size_t aHead = 1 + Utf8(KeyA).size() + 4, groupHead = 1 + 5 + 4, bHead = 1 + Utf8(KeyB).size() + 4;
    const size_t aSize = aHead + group.size() + top.size();
    // Where the record of each line of the loaded lists ends.
    struct Mark {
        size_t end;
        unsigned account;
        std::wstring line;
    } marks[] = {
        {aHead + groupHead + settings.size(), AccountA, L"g:Friends"},
        {aHead + groupHead + settings.size() + first.size(), AccountA, L"  111"},
        {aHead + group.size(), AccountA, L"  222"},
        {aSize, AccountA, L"333"},
        {aSize + bHead + bobs.size(), AccountB, L"bob-friend"},
    };
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::vector<std::wstring> expectedA, expectedB;
        for (const Mark& mark : marks)
            if (cut >= mark.end) (mark.account == AccountA ? expectedA : expectedB).push_back(mark.line);
        Restart();
        recorder->probeRemovals = false;
        StoreList(Bytes(good.begin(), good.begin() + cut));
        CreateAccount(AccountA);
        CreateAccount(AccountB);
        EXPECT_EQ(Describe(*list, AccountA), expectedA);
        EXPECT_EQ(Describe(*list, AccountB), expectedB);

        Restart();
        Bytes stored = StoredList();
        // Every byte is kept, only lengths are made whole; an account whose record did not begin
        // before the cut is stored with an empty list besides.
        EXPECT_EQ(stored.size(), cut + (cut < aHead ? aHead : 0) + (cut < aSize + bHead ? bHead : 0));
        recorder->probeRemovals = false;
        CreateAccount(AccountA);
        CreateAccount(AccountB);
        EXPECT_EQ(Describe(*list, AccountA), expectedA);
        EXPECT_EQ(Describe(*list, AccountB), expectedB);
        Restart();
        EXPECT_EQ(StoredList(), stored);
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Announce(PMEV_ACCOUNT_REMOVING, AccountB);
    }
}

TEST_F(ContactListFileTest, DamageInsideAnAccountCostsOnlyWhatItTouches)
{
    Bytes badProperty = Concat({Prop("Account name", "kept"), Bytes{12, 'C', 'L'}});  // cut short
    Bytes overrun = Concat({Bytes{7}, Ascii("Contact"), LE32(0xFFFFFFF0u), Ascii("xx")});
    Bytes overrunGroup = Form(
        "Group", Concat({Form("Group settings", Prop("CL Alias", "G")), Form("Contact", Prop("Account name", "in G"))}));
    overrunGroup[1 + 5 + 3] = 0x7F;  // its data length runs past the end of the account's
    struct Case {
        const char* name;
        Bytes items;
        std::vector<std::wstring> list;
        bool storedAgain;  // the account's record comes back byte for byte
    } cases[] = {
        {"a property list cut short keeps its whole properties",
         Concat({Form("Contact", badProperty), Form("Contact", Prop("Account name", "next"))}), {L"kept", L"next"},
         false},
        {"an item whose length runs past the end ends the list",
         Concat({Form("Contact", Prop("Account name", "before")), overrun}), {L"before"}, true},
        {"a contact of a group cut short keeps its whole properties",
         Form("Group", Concat({Form("Group settings", Prop("CL Alias", "G")), Form("Contact", badProperty)})),
         {L"g:G", L"  kept"}, false},
        {"a contact whose length runs past its group's end ends the group",
         Concat({Form("Group", Concat({Form("Group settings", Prop("CL Alias", "G")),
                                       Form("Contact", Prop("Account name", "in")), overrun})),
                 Form("Contact", Prop("Account name", "after"))}),
         {L"g:G", L"  in", L"after"}, true},
        {"a group whose settings are damaged is still a group",
         Form("Group", Concat({Form("Group settings", Bytes{3, 'a'}), Form("Contact", Prop("Account name", "in"))})),
         {L"g:", L"  in"}, false},
        {"a name byte of 0xFF and garbage after the list",
         Concat({Form("Contact", Prop("Account name", "ok")), Bytes{0xFF, 1, 2, 3}}), {L"ok"}, true},
        {"a group whose length runs past the end gives back the groups and contacts after it",
         Concat({overrunGroup, Form("Group", Concat({Form("Group settings", Prop("CL Alias", "H")),
                                                     Form("Contact", Prop("Account name", "in H"))})),
                 Form("Contact", Prop("Account name", "top"))}),
         {L"g:G", L"  in G", L"g:H", L"  in H", L"top"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Bytes stored = Form(Utf8(KeyA), c.items);
        StoreList(stored);
        CreateAccount(AccountA);
        EXPECT_EQ(Describe(*list, AccountA), c.list);
        Restart();
        if (c.storedAgain) {
            EXPECT_EQ(StoredList(), stored);
        }
        CreateAccount(AccountA);
        EXPECT_EQ(Describe(*list, AccountA), c.list);
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
    }
}

// A damaged length that runs past the end of the list swallows the account records after it: they
// stay their accounts' lists, never contacts of the damaged one, and come back after the save.
TEST_F(ContactListFileTest, ALengthRunningPastTheEndTakesNoOtherAccountsList)
{
    accounts.SetNotCreated({ProtocolOf(kGhostKey)});
    // The data length of an account record set past the end of "CL data".
    auto overrun = [](Bytes record, const std::wstring& key) {
        record[1 + Utf8(key).size() + 3] = 0x7F;
        return record;
    };
    const std::vector<std::wstring> kAccountBList = {L"bob-friend"};
    const struct {
        const char* name;
        Bytes stored;
        bool ghostStays;  // the account not created this run keeps its record
    } cases[] = {
        {"the first account's", Concat({overrun(AccountARecord(), KeyA), AccountBRecord()}), false},
        {"one between, of an account not created", Concat({AccountARecord(), overrun(GhostRecord(), kGhostKey),
                                                          AccountBRecord()}),
         true},
        {"the first of three", Concat({overrun(AccountARecord(), KeyA), GhostRecord(), AccountBRecord()}), true},
        {"the last account's", Concat({AccountARecord(), overrun(AccountBRecord(), KeyB)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        recorder->probeRemovals = false;
        StoreList(c.stored);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "as stored" : "after the save");
            CreateAccount(AccountA);
            CreateAccount(AccountB);
            EXPECT_EQ(Describe(*list, AccountA), kAccountAList);
            EXPECT_EQ(Describe(*list, AccountB), kAccountBList);
            Restart();
            recorder->probeRemovals = false;
            if (c.ghostStays) {
                const Bytes stored = StoredList();
                const Bytes haunted = Ascii("Haunted");
                EXPECT_NE(std::search(stored.begin(), stored.end(), haunted.begin(), haunted.end()), stored.end())
                    << "the list of the account not created was lost";
            }
        }
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Announce(PMEV_ACCOUNT_REMOVING, AccountB);
    }
    Restart();
}

// A damaged length that reaches into a later record costs no more than the damaged record: an account
// record ends where the next account's record begins, a group where the next group begins or where its
// length cuts a record that the items stand whole from, a top-level contact at the first item after
// its properties, and the records after them are read from where they truly begin.
TEST_F(ContactListFileTest, ALengthReachingIntoALaterRecordCostsOnlyItsOwnRecord)
{
    accounts.SetNotCreated({ProtocolOf(kGhostKey)});
    // The data length of the record at the start of bytes made longer by by.
    auto lengthen = [](Bytes bytes, size_t nameBytes, unsigned by) {
        unsigned length = bytes[1 + nameBytes] | bytes[2 + nameBytes] << 8 | bytes[3 + nameBytes] << 16 |
                          unsigned(bytes[4 + nameBytes]) << 24;
        length += by;
        for (size_t i = 0; i < 4; ++i) bytes[1 + nameBytes + i] = (unsigned char)(length >> (8 * i));
        return bytes;
    };
    const size_t aName = Utf8(KeyA).size(), ghostName = Utf8(kGhostKey).size();
    const size_t bHead = 1 + Utf8(KeyB).size() + 4;
    const Bytes a = AccountARecord(), b = AccountBRecord(), ghost = GhostRecord();

    // Account A's items with a second group between the first and the top-level contact.
    const Bytes friendsSettings = Form("Group settings", Prop("CL Alias", "Friends"));
    const Bytes one = Form("Contact", Prop("Account name", "111"));
    const Bytes two = Form("Contact", Concat({Prop("Account name", "222"), Prop("CL Alias", "Two")}));
    auto friendsOf = [&](const Bytes& settings, const Bytes& first) {
        return Form("Group", Concat({settings, first, two}));
    };
    const Bytes friends = friendsOf(friendsSettings, one);
    const Bytes hSettings = Form("Group settings", Prop("CL Alias", "H"));
    const Bytes h = Form("Group", Concat({hSettings, Form("Contact", Prop("Account name", "in H"))}));
    const Bytes top = Form("Contact", Prop("Account name", "333"));
    const size_t groupHead = 1 + 5 + 4;
    auto withGroups = [&](const Bytes& first) { return Concat({Form(Utf8(KeyA), Concat({first, h, top})), b}); };
    const std::vector<std::wstring> kTwoGroups = {L"g:Friends", L"  111", L"  222", L"g:H", L"  in H", L"333"};
    // And with three top-level contacts after the groups, any of them damaged, or the last group.
    const Bytes five = Form("Contact", Concat({Prop("Account name", "555"), Prop("CL Alias", "Five")}));
    const Bytes six = Form("Contact", Prop("Account name", "666"));
    auto withTop = [&](const Bytes& group, const Bytes& first, const Bytes& second) {
        return Concat({Form(Utf8(KeyA), Concat({friends, group, first, second, six})), b});
    };
    const std::vector<std::wstring> kThreeTop = {L"g:Friends", L"  111", L"  222", L"g:H",
                                                 L"  in H",    L"333",   L"555",   L"666"};
    const size_t contactName = 7;

    const Bytes healedAccounts = Concat({a, b}), healedWithGhost = Concat({a, b, ghost}),
                healedGroups = withGroups(friends), healedTop = withTop(h, top, five);
    const struct {
        const char* name;
        Bytes stored;
        std::vector<std::wstring> listA;
        const Bytes& saved;  // the lists created written first, every length whole again
    } cases[] = {
        {"an account's into the next one's name", Concat({lengthen(a, aName, 3), b}), kAccountAList, healedAccounts},
        {"an account's onto the next one's first item", Concat({lengthen(a, aName, unsigned(bHead)), b}),
         kAccountAList, healedAccounts},
        {"an account's into the next one's first item", Concat({lengthen(a, aName, unsigned(bHead) + 4), b}),
         kAccountAList, healedAccounts},
        {"an account's over one not created into the next",
         Concat({lengthen(a, aName, unsigned(ghost.size()) + 2), ghost, b}), kAccountAList, healedWithGhost},
        {"one not created into the next", Concat({a, lengthen(ghost, ghostName, unsigned(groupHead)), b}),
         kAccountAList, healedWithGhost},
        {"a group's into the next group's name", withGroups(lengthen(friends, 5, 2)), kTwoGroups, healedGroups},
        {"a group's into the next group's settings", withGroups(lengthen(friends, 5, unsigned(groupHead) + 6)),
         kTwoGroups, healedGroups},
        {"a group's onto the next group's contact",
         withGroups(lengthen(friends, 5, unsigned(groupHead + hSettings.size()))), kTwoGroups, healedGroups},
        {"a group's over the next group", withGroups(lengthen(friends, 5, unsigned(h.size()))), kTwoGroups,
         healedGroups},
        {"a group's over the next group into a contact", withGroups(lengthen(friends, 5, unsigned(h.size()) + 7)),
         kTwoGroups, healedGroups},
        {"a group's settings' into its first contact", withGroups(friendsOf(lengthen(friendsSettings, 14, 4), one)),
         kTwoGroups, healedGroups},
        {"a group's contact's into the next one's properties",
         withGroups(friendsOf(friendsSettings, lengthen(one, contactName, 20))), kTwoGroups, healedGroups},
        {"a group's contact's past the group's end",
         withGroups(friendsOf(friendsSettings, lengthen(one, contactName, unsigned(two.size()) + 1))), kTwoGroups,
         healedGroups},
        {"the last group's into the first top-level contact", withTop(lengthen(h, 5, 9), top, five), kThreeTop,
         healedTop},
        {"the last group's into a top-level contact's properties", withTop(lengthen(h, 5, 20), top, five),
         kThreeTop, healedTop},
        {"a top-level contact's into the next one's name", withTop(h, lengthen(top, contactName, 3), five),
         kThreeTop, healedTop},
        {"a top-level contact's into the next one's properties", withTop(h, lengthen(top, contactName, 17), five),
         kThreeTop, healedTop},
        {"a top-level contact's over the next into the one after",
         withTop(h, lengthen(top, contactName, unsigned(five.size()) + 4), five), kThreeTop, healedTop},
        {"a top-level contact's past the end of the list", withTop(h, lengthen(top, contactName, 0x7F000000u), five),
         kThreeTop, healedTop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        recorder->probeRemovals = false;
        StoreList(c.stored);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "as stored" : "after the save");
            CreateAccount(AccountA);
            CreateAccount(AccountB);
            EXPECT_EQ(Describe(*list, AccountA), c.listA);
            EXPECT_EQ(Describe(*list, AccountB), std::vector<std::wstring>{L"bob-friend"});
            Restart();
            recorder->probeRemovals = false;
            EXPECT_EQ(StoredList(), c.saved);
        }
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Announce(PMEV_ACCOUNT_REMOVING, AccountB);
    }
    Restart();
}

// Damage to an account record's header that no walk of its items passes (its name's length byte, a
// length shorter than what it holds) costs no list after it: the account records that stand whole
// after the damage up to the end are read, and come back from the save.
TEST_F(ContactListFileTest, ADamagedAccountHeaderCostsNoListAfterIt)
{
    accounts.SetNotCreated({ProtocolOf(kGhostKey)});
    const Bytes a = AccountARecord(), b = AccountBRecord(), ghost = GhostRecord();
    const size_t lengthAt = 1 + Utf8(KeyA).size();
    const unsigned length = a[lengthAt] | a[lengthAt + 1] << 8;
    auto damaged = [&](size_t at, unsigned char value) {
        Bytes bytes = a;
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* name;
        Bytes a;
    } cases[] = {
        {"its name's length byte", damaged(0, (unsigned char)(a[0] | 0x80))},
        {"a length of 1", damaged(lengthAt, 1)},
        {"a length short of its last contact", damaged(lengthAt, (unsigned char)(length - 9))},
        {"a length short of its last item", damaged(lengthAt, (unsigned char)(length - 15))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        recorder->probeRemovals = false;
        StoreList(Concat({c.a, b, ghost}));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "as stored" : "after the save");
            CreateAccount(AccountA);
            CreateAccount(AccountB);
            EXPECT_EQ(Describe(*list, AccountB), std::vector<std::wstring>{L"bob-friend"});
            Restart();
            recorder->probeRemovals = false;
            const Bytes stored = StoredList();
            EXPECT_NE(std::search(stored.begin(), stored.end(), ghost.begin(), ghost.end()), stored.end())
                << "the list of the account not created was lost";
        }
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Announce(PMEV_ACCOUNT_REMOVING, AccountB);
    }
    Restart();
}

TEST_F(ContactListFileTest, RandomDamageNeverCrashes)
{
    recorder->probeRemovals = false;
    Bytes good = Concat({AccountARecord(), GhostRecord(), AccountBRecord()});
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        Bytes damaged = good;
        int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = (unsigned char)random();
        Restart();
        recorder->probeRemovals = false;
        StoreList(damaged);
        CreateAccount(AccountA);
        CreateAccount(AccountB);
        Describe(*list, AccountA);
    }
    Restart();
}

// Nothing stored is lost because a plug-in is missing for one run: records of accounts not
// created in this run go back unchanged, after the lists of the accounts that were.
TEST_F(ContactListFileTest, RecordsOfAccountsNotCreatedAreCarriedThrough)
{
    accounts.SetNotCreated({ProtocolOf(kGhostKey), ProtocolOf(KeyB)});
    StoreList(Concat({GhostRecord(), AccountARecord(), AccountBRecord()}));
    CreateAccount(AccountA);
    int added = list->AddContact(AccountA, 0);
    SetName(added, L"444");
    Restart();
    Bytes expectedA = Form(Utf8(KeyA), Concat({Form("Group", Concat({Form("Group settings", Prop("CL Alias", "Friends")),
                                                                     Form("Contact", Prop("Account name", "111")),
                                                                     Form("Contact", Concat({Prop("Account name", "222"),
                                                                                             Prop("CL Alias", "Two")}))})),
                                               Form("Contact", Prop("Account name", "333")),
                                               Form("Contact", Prop("Account name", "444"))}));
    EXPECT_EQ(StoredList(), Concat({expectedA, GhostRecord(), AccountBRecord()}));

    // B's plug-in is back in the next run: its list is there.
    CreateAccount(AccountB);
    EXPECT_EQ(Describe(*list, AccountB), (std::vector<std::wstring>{L"bob-friend"}));
}

TEST_F(ContactListFileTest, EachAccountReplacesOneStoredRecordOfItsName)
{
    Bytes first = Form(Utf8(KeyA), Form("Contact", Prop("Account name", "first")));
    Bytes second = Form(Utf8(KeyA), Form("Contact", Prop("Account name", "second")));
    StoreList(Concat({first, second}));
    accounts.SetNotCreated({ProtocolOf(KeyA)});
    CreateAccount(AccountA);
    Restart();
    // The first record was loaded and written again; the second stays for whoever it belongs to,
    // another account of that protocol that is not created in this run.
    EXPECT_EQ(StoredList(), Concat({first, second}));
}

// Two accounts under one key (one protocol, one account name) each load a stored record of their
// own, as the save gives each one: loaded from the same record, the second account would show the
// first one's list, and the save would write that copy over the second record.
TEST_F(ContactListFileTest, AccountsSharingAKeyEachLoadARecordOfTheirOwn)
{
    const Bytes first = Form(Utf8(KeyA), Form("Contact", Prop("Account name", "first")));
    const Bytes secondItems = Form("Contact", Prop("Account name", "second"));
    const Bytes second = Form(Utf8(KeyA), secondItems);
    // Its last item runs two bytes past the end: kept as the second account's damaged tail.
    const Bytes cutItems(secondItems.begin(), secondItems.end() - 2);
    struct Case {
        const char* name;
        Bytes stored;
        std::vector<std::wstring> secondList;
        Bytes expected;
    } cases[] = {
        {"two whole records", Concat({first, second}), {L"second"}, Concat({first, second})},
        {"the second record cut short", Concat({first, Bytes(second.begin(), second.end() - 2)}), {},
         Concat({first, Form(Utf8(KeyA), cutItems)})},
    };
    accounts.SetKey(AccountC, KeyA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StoreList(c.stored);
        CreateAccount(AccountA);
        CreateAccount(AccountC);
        EXPECT_EQ(Describe(*list, AccountA), (std::vector<std::wstring>{L"first"}));
        EXPECT_EQ(Describe(*list, AccountC), c.secondList);
        Restart();
        EXPECT_EQ(StoredList(), c.expected);
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Announce(PMEV_ACCOUNT_REMOVING, AccountC);
    }
}

// Of two accounts under one key, the one removed takes its own stored list with it; the other
// keeps its own, stored once.
TEST_F(ContactListFileTest, AnAccountRemovedBesideAnotherOfItsKeyTakesItsOwnList)
{
    const Bytes first = Form(Utf8(KeyA), Form("Contact", Prop("Account name", "first")));
    const Bytes second = Form(Utf8(KeyA), Form("Contact", Prop("Account name", "second")));
    struct Case {
        const char* name;
        unsigned removed;
        Bytes expected;
    } cases[] = {
        {"the second account removed", AccountC, first},
        {"the first account removed", AccountA, second},
    };
    accounts.SetKey(AccountC, KeyA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StoreList(Concat({first, second}));
        CreateAccount(AccountA);
        CreateAccount(AccountC);
        Announce(PMEV_ACCOUNT_REMOVING, c.removed);
        Restart();
        EXPECT_EQ(StoredList(), c.expected);
        Announce(PMEV_ACCOUNT_REMOVING, c.removed == AccountA ? AccountC : AccountA);
    }
}

// A list goes with its account: the record of an account removed or renamed in this run is not
// stored again, so re-adding the account does not bring the old list back and renamed accounts
// leave no records behind. Every other record stays, also one no stored account claims.
TEST_F(ContactListFileTest, ForgottenAccountsLeaveNoListBehind)
{
    const std::wstring renamedKey = std::wstring(KeyA) + L"-renamed";
    Bytes renamed = Form(Utf8(renamedKey), Form("Contact", Prop("Account name", "new")));
    struct Case {
        const char* name;
        Bytes stored;
        std::vector<ZEL_GUID> notCreated;
        bool known;
        bool rename;  // else the account is removed
        Bytes expected;
    } cases[] = {
        {"a removed account", Concat({AccountARecord(), AccountBRecord(), GhostRecord()}), {ProtocolOf(KeyB)}, true,
         false, Concat({AccountBRecord(), GhostRecord()})},
        {"a removed account whose protocol has an account not created",
         Concat({AccountARecord(), AccountBRecord()}), {ProtocolOf(KeyA), ProtocolOf(KeyB)}, true, false,
         AccountBRecord()},
        {"a removed account when the stored accounts cannot be told apart",
         Concat({GhostRecord(), AccountARecord()}), {}, false, false, GhostRecord()},
        {"the only account removed", AccountARecord(), {}, true, false, {}},
        {"a renamed account", Concat({AccountARecord(), AccountBRecord()}), {ProtocolOf(KeyB)}, true, true,
         Concat({renamed, AccountBRecord()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StoreList(c.stored);
        accounts.SetNotCreated(c.notCreated, c.known);
        CreateAccount(AccountA);
        EXPECT_EQ(Describe(*list, AccountA), kAccountAList);
        if (c.rename) {
            accounts.SetKey(AccountA, renamedKey);
            Announce(PMEV_ACCOUNT_RENAMED, AccountA);
            SetName(list->AddContact(AccountA, 0), L"new");
        } else {
            Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        }
        Restart();
        EXPECT_EQ(StoredList(), c.expected);
        if (!c.rename) {
            // The account is added again: with an empty list.
            CreateAccount(AccountA);
            EXPECT_TRUE(Describe(*list, AccountA).empty());
        }
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        accounts.SetKey(AccountA, KeyA);
    }
}

// The manager has an account's new name before the rename's event reaches the list's queue, and the
// account may add to its list meanwhile. What it adds then is the new name's: the event takes only
// what the list held before, and a save meanwhile, or the program's end before the event, stores it
// under the new name alone, without the former name's list.
TEST_F(ContactListFileTest, WhatARenamedAccountAddsBeforeTheEventStaysWithTheNewName)
{
    const std::wstring renamedKey = std::wstring(KeyA) + L"-renamed";
    const Bytes renamed =
        Form(Utf8(renamedKey), Concat({Form("Group", Concat({Form("Group settings", Prop("CL Alias", "New")),
                                                             Form("Contact", Prop("Account name", "444"))})),
                                       Form("Contact", Prop("Account name", "555"))}));
    const std::vector<std::wstring> added = {L"g:New", L"  444", L"555"};
    struct Case {
        const char* name;
        bool saveBetween;
        bool eventHandled;
    } cases[] = {
        {"the event handled after the additions", false, true},
        {"a save between the rename and its event", true, true},
        {"the program ends before the event is handled", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StoreList(Concat({AccountARecord(), AccountBRecord()}));
        accounts.SetNotCreated({ProtocolOf(KeyB)});
        CreateAccount(AccountA);
        ASSERT_EQ(Describe(*list, AccountA), kAccountAList);
        accounts.SetKey(AccountA, renamedKey);  // its event still waits
        const int group = list->AddGroup(AccountA);
        list->SetPropertyString(group, CZELString(L"CL Alias"), CZELString(L"New"));
        SetName(list->AddContact(AccountA, group), L"444");
        SetName(list->AddContact(AccountA, 0), L"555");
        if (c.saveBetween) {
            list->SaveContactList();
            EXPECT_EQ(StoredList(), Concat({renamed, AccountBRecord()}));
        }
        if (c.eventHandled) {
            Announce(PMEV_ACCOUNT_RENAMED, AccountA);
            EXPECT_EQ(Describe(*list, AccountA), added);
        }
        Restart();
        EXPECT_EQ(StoredList(), Concat({renamed, AccountBRecord()}));
        CreateAccount(AccountA);
        EXPECT_EQ(Describe(*list, AccountA), added);
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        accounts.SetKey(AccountA, KeyA);
    }
}

// An account added under the key of one removed or renamed in this run starts from a list of its
// own: the old list was the first record of that key left, and the new account loaded it, or, still
// to be loaded when the program ended, kept it stored for the next run.
TEST_F(ContactListFileTest, AnAccountAddedUnderTheKeyOfAGoneOneStartsFromItsOwnList)
{
    const std::wstring renamedKey = std::wstring(KeyA) + L"-renamed";
    const Bytes renamed = Form(Utf8(renamedKey), Bytes());
    const Bytes added = Form(Utf8(KeyA), Bytes());
    struct Case {
        const char* name;
        bool rename;  // else the account is removed
        bool loaded;  // the new account's list before the save
        Bytes expected;
    } cases[] = {
        {"removed, the new list loaded before the save", false, true, Concat({added, AccountBRecord()})},
        {"removed, the new list still to be loaded at the save", false, false, AccountBRecord()},
        {"renamed, the new list loaded before the save", true, true, Concat({renamed, added, AccountBRecord()})},
        {"renamed, the new list still to be loaded at the save", true, false, Concat({renamed, AccountBRecord()})},
    };
    accounts.SetKey(AccountC, KeyA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StoreList(Concat({AccountARecord(), AccountBRecord()}));
        accounts.SetNotCreated({ProtocolOf(KeyB)});
        CreateAccount(AccountA);
        EXPECT_EQ(Describe(*list, AccountA), kAccountAList);
        if (c.rename) {
            accounts.SetKey(AccountA, renamedKey);
            Announce(PMEV_ACCOUNT_RENAMED, AccountA);
        } else {
            Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        }
        if (c.loaded) {
            CreateAccount(AccountC);
            EXPECT_TRUE(Describe(*list, AccountC).empty());
        } else {
            accounts.SetCreated(AccountC, true);  // the manager's, its creation not yet announced
        }
        Restart();
        EXPECT_EQ(StoredList(), c.expected);
        CreateAccount(AccountC);
        EXPECT_TRUE(Describe(*list, AccountC).empty());
        Announce(PMEV_ACCOUNT_REMOVING, AccountC);
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        accounts.SetKey(AccountA, KeyA);
    }
}

// Stored accounts that could not be read (or "Accounts data" found empty) never cost a list: every
// stored record no account of this run claims goes back as it was.
TEST_F(ContactListFileTest, ListsOfAccountsTheManagerCouldNotReadStay)
{
    struct Case {
        const char* name;
        std::vector<ZEL_GUID> notCreated;
        bool known;
    } cases[] = {
        {"accounts data empty: every stored account read, none left", {}, true},
        {"accounts data unreadable", {}, false},
        {"one other stored account read, of another protocol", {ProtocolOf(KeyB)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StoreList(Concat({GhostRecord(), AccountARecord(), AccountBRecord()}));
        accounts.SetNotCreated(c.notCreated, c.known);
        CreateAccount(AccountA);
        EXPECT_EQ(Describe(*list, AccountA), kAccountAList);
        Restart();
        EXPECT_EQ(StoredList(), Concat({AccountARecord(), GhostRecord(), AccountBRecord()}));
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Restart();
    }
}

TEST_F(ContactListFileTest, WithNothingToStoreTheOldValueStays)
{
    struct Case {
        const char* name;
        bool stored;
        bool manager;
        bool account;
    } cases[] = {
        {"no account and nothing stored", false, true, false},
        {"no account: the stored records go back as they were", true, true, false},
        {"no protocols manager: nothing is saved", true, false, true},
    };
    accounts.SetNotCreated({ProtocolOf(kGhostKey), ProtocolOf(KeyB)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Bytes before = c.stored ? Concat({GhostRecord(), AccountBRecord()}) : Bytes();
        int size = 0;
        if (c.stored) {
            StoreList(before);
        } else {
            // Nothing stored at all.
            ASSERT_FALSE(store->GetValueSize(GUID_CONTACT_LIST_DATA, CZELString(L"CL data"), &size));
        }
        accounts.available = c.manager;
        if (c.account) {
            CreateAccount(AccountA);
            list->AddGroup(AccountA);
        }
        Restart();
        accounts.available = true;
        EXPECT_EQ(StoredList(), before);
        EXPECT_EQ(store->GetValueSize(GUID_CONTACT_LIST_DATA, CZELString(L"CL data"), &size) != 0, c.stored);
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
    }
}

TEST_F(ContactListFileTest, WithoutASettingsStoreNothingIsLoadedOrSaved)
{
    Services::CServicesManager bare;
    FakeAccounts fake;
    CContactListData alone(bare, &fake);
    CRefValue account(AccountA);
    alone.HandleMessage(GUID_PROTOCOLS_MANAGER, PMEV_ACCOUNT_CREATED, &account, nullptr);
    int group = alone.AddGroup(AccountA);
    EXPECT_NE(group, 0);
    EXPECT_EQ(alone.LoadAccountContactList(AccountA), 0);
    EXPECT_TRUE(alone.GetAntispamEnable());
    EXPECT_TRUE(alone.GetAntispamMsgsFromNIL());
    EXPECT_EQ(Text(alone.GetAntispamAnswer()), L"");
}

// The accounts' names are asked of the accounts themselves: neither saving nor loading may hold
// the list's lock while it waits for one, since the account's thread may be waiting for that lock.
TEST_F(ContactListFileTest, NoAccountIsWaitedForWhileTheLockIsHeld)
{
    StoreList(AccountARecord());
    std::atomic<int> waits{0}, blocked{0};
    CContactListData* current = list.get();
    accounts.onWait = [&] {
        ++waits;
        auto done = std::make_shared<std::atomic<bool>>(false);
        CContactListData* probed = current;
        std::thread probe([probed, done] {
            probed->GetContactGroup(1);
            *done = true;
        });
        for (int i = 0; i < 2000 && !*done; ++i) Sleep(1);
        if (*done) {
            probe.join();
        } else {
            ++blocked;
            probe.detach();
        }
    };
    CreateAccount(AccountA);  // loads: names and statuses asked
    EXPECT_EQ(Describe(*list, AccountA), kAccountAList);
    list->GetContactKey(int(0x80000001));
    list->FindContactByKey(FromWide(std::wstring(KeyA) + L"|111"));
    Restart();  // saves: names asked
    accounts.onWait = nullptr;
    EXPECT_GE(waits, 4);
    EXPECT_EQ(blocked, 0);
    EXPECT_EQ(StoredList(), AccountARecord());
}

// A name the network chose may be too long for a record's length byte: the record is stored under
// the name cut at a character boundary, and found again under it.
TEST_F(ContactListFileTest, AnAccountNameTooLongForARecordIsCutAlikeOnSaveAndLoad)
{
    std::wstring longKey = L"{BB11FAAD-81A3-4CD4-913B-39DDA89CF340}" + std::wstring(300, L'\u00e9');
    accounts.SetKey(AccountA, longKey);
    CreateAccount(AccountA);
    SetName(list->AddContact(AccountA, 0), L"kept");
    Restart();
    Bytes stored = StoredList();
    ASSERT_FALSE(stored.empty());
    // 38 bytes of GUID and 108 two-byte characters; a 109th would pass 255.
    EXPECT_EQ(stored[0], 38 + 108 * 2);
    EXPECT_EQ(Bytes(stored.begin() + 1, stored.begin() + 1 + stored[0]), Utf8(longKey.substr(0, 38 + 108)));
    CreateAccount(AccountA);
    EXPECT_EQ(Describe(*list, AccountA), (std::vector<std::wstring>{L"kept"}));
}

TEST(ContactListFileFormatTest, RecordNamesAreCutAtCharacterBoundaries)
{
    struct Case {
        const char* name;
        std::wstring key;
        size_t units;
    } cases[] = {
        {"short", L"abc", 3},
        {"255 bytes", std::wstring(255, L'a'), 255},
        {"256 bytes", std::wstring(256, L'a'), 255},
        {"three-byte characters", std::wstring(100, L'\u4e2d'), 85},
        {"a pair not split", std::wstring(254, L'a') + L"\U0001F600", 254},
        {"a pair that fits", std::wstring(251, L'a') + L"\U0001F600" + L"b", 253},
        {"empty", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZELString cut = ContactListFile::AccountRecordName(FromWide(c.key));
        EXPECT_EQ(size_t(cut.GetLength()), c.units);
        EXPECT_LE(ValueRecord::Utf8Length(cut), 255u);
    }
}

TEST(ContactListFileFormatTest, ReadingStopsAtTheFirstRecordThatIsNotWhole)
{
    Bytes good = Concat({Prop("a", "1"), Prop("bb", "22"), Prop("", "")});
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<ContactListFile::RecordView> records;
        unsigned used = ContactListFile::ReadRecords(good.data(), unsigned(cut), records);
        size_t whole = cut >= 21 ? 3 : cut >= 16 ? 2 : cut >= 7 ? 1 : 0;
        EXPECT_EQ(records.size(), whole);
        EXPECT_EQ(used, whole == 3 ? 21u : whole == 2 ? 16u : whole == 1 ? 7u : 0u);
    }
    // Read as a list, the first record that is not whole begins the tail, and is read as a record
    // cut short once its header stands whole.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        SCOPED_TRACE(cut);
        ContactListFile::RecordList read;
        ContactListFile::ReadList(good.data(), unsigned(cut), read);
        size_t used = cut >= 21 ? 21 : cut >= 16 ? 16 : cut >= 7 ? 7 : 0;
        size_t next = used == 0 ? 6 : used == 7 ? 7 : used == 16 ? 5 : 0;  // the next record's header
        ASSERT_EQ(read.tailLength, cut - used);
        EXPECT_EQ(read.tail, good.data() + used);
        EXPECT_EQ(read.hasCut, next && cut - used >= next);
        if (read.hasCut) {
            EXPECT_EQ(read.cut.bytes, good.data() + used);
            EXPECT_EQ(read.cut.size, cut - used);
            EXPECT_EQ(read.cut.data, good.data() + used + next);
            EXPECT_EQ(read.cut.length, cut - used - next);
        }
    }
    // A data length near 4 GB must not wrap the bounds check.
    Bytes huge = Concat({Bytes{1, 'x'}, LE32(0xFFFFFFFEu), Bytes{1, 2, 3}});
    std::vector<ContactListFile::RecordView> records;
    EXPECT_EQ(ContactListFile::ReadRecords(huge.data(), unsigned(huge.size()), records), 0u);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(ContactListFile::ReadRecords(nullptr, 10, records), 0u);
}
