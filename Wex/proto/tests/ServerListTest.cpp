// The account's copy of the server-side list: look-ups, id allocation, privacy membership and its
// cache, written and read back.
#include "Wex/proto/ServerList.h"
#include "Wex/proto/WireText.h"

#include "WexTestSupport.h"

#include "ZELCommon/tests/GuardedBytes.h"

#include "ZELCommon/tests/BenchClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>

using namespace WexTest;
using namespace Wex;

namespace {

ServerListItem Item(const wchar_t* name, unsigned short group, unsigned short id, unsigned short type)
{
    ServerListItem item;
    item.Name = CZELString(name);
    item.GroupId = group;
    item.ItemId = id;
    item.ItemType = type;
    return item;
}

ServerListItem Item(const wchar_t* name, unsigned short group, unsigned short id, unsigned short type, int contact)
{
    ServerListItem item = Item(name, group, id, type);
    item.ContactId = contact;
    return item;
}

// The items a walk of the list finds first, as the look-ups must find them.
const ServerListItem* WalkNamed(const ServerList& list, unsigned short type, const CZELString& name)
{
    for (const ServerListItem& item : list.Items)
        if (item.ItemType == type && item.Name == name) return &item;
    return nullptr;
}

const ServerListItem* WalkGroup(const ServerList& list, unsigned short groupId)
{
    for (const ServerListItem& item : list.Items)
        if (item.ItemType == ItemGroup && item.GroupId == groupId) return &item;
    return nullptr;
}

const ServerListItem* WalkItemId(const ServerList& list, unsigned short itemId, unsigned short type)
{
    for (const ServerListItem& item : list.Items)
        if (item.ItemType == type && item.ItemId == itemId) return &item;
    return nullptr;
}

const ServerListItem* WalkContact(const ServerList& list, int contactId)
{
    if (contactId == 0) return nullptr;
    for (const ServerListItem& item : list.Items)
        if (item.ContactId == contactId) return &item;
    return nullptr;
}

// Every look-up of every key of the list's items (and of keys none has) finds what a walk finds.
void ExpectLookUpsMatchAWalk(ServerList& list)
{
    std::vector<CZELString> names = {CZELString(L"nobody"), CZELString()};
    std::vector<unsigned short> ids = {0, 1, 999};
    std::vector<int> contacts = {0, -1, 12345};
    for (const ServerListItem& item : list.Items) {
        names.push_back(item.Name);
        ids.push_back(item.GroupId);
        ids.push_back(item.ItemId);
        contacts.push_back(item.ContactId);
    }
    const unsigned short types[] = {ItemBuddy, ItemGroup, ItemVisible, ItemInvisible, ItemPrivacySettings, ItemIgnore, 0x19};
    for (const CZELString& name : names) {
        for (unsigned short type : types)
            EXPECT_EQ(list.FindItem(type, name), WalkNamed(list, type, name)) << Text(name) << " type " << type;
        EXPECT_EQ(list.FindBuddy(name), WalkNamed(list, ItemBuddy, name)) << Text(name);
        const PrivacyMembership member = list.GetPrivacyMembership(name);
        EXPECT_EQ(member.visible, WalkNamed(list, ItemVisible, name) != nullptr) << Text(name);
        EXPECT_EQ(member.invisible, WalkNamed(list, ItemInvisible, name) != nullptr) << Text(name);
        EXPECT_EQ(member.ignore, WalkNamed(list, ItemIgnore, name) != nullptr) << Text(name);
    }
    for (unsigned short id : ids) {
        EXPECT_EQ(list.FindGroup(id), WalkGroup(list, id)) << id;
        for (unsigned short type : types) EXPECT_EQ(list.FindByItemId(id, type), WalkItemId(list, id, type)) << id;
    }
    for (int contact : contacts) EXPECT_EQ(list.FindItemByContact(contact), WalkContact(list, contact)) << contact;
}

}  // namespace

TEST(ServerList, NewItemIdTakesTheSmallestFreeIdFrom1024)
{
    ServerList list;
    EXPECT_EQ(list.NewItemId(), 1024);
    list.Append(Item(L"1", 1, 1024, ItemBuddy));
    list.Append(Item(L"2", 1, 1025, ItemBuddy));
    EXPECT_EQ(list.NewItemId(), 1026);
    // A group's own id counts as taken; a buddy's group id does not.
    list.Append(Item(L"G", 1026, 0, ItemGroup));
    list.Append(Item(L"3", 1027, 5, ItemBuddy));
    EXPECT_EQ(list.NewItemId(), 1027);
    EXPECT_TRUE(list.IsItemIdUsed(1026));
    EXPECT_FALSE(list.IsItemIdUsed(1027));
    // Ids taken outside the list (handed to the server, not yet in it) are skipped too.
    ServerList::ItemIdSet outside;
    outside.set(1027);
    outside.set(1028);
    outside.set(1030);
    EXPECT_EQ(list.NewItemId(outside), 1029);

    // Every id taken: no id rather than a wrap.
    ServerList full;
    for (unsigned id = 1024; id <= 0xFFFF; ++id) full.Append(Item(L"x", 1, (unsigned short)id, ItemBuddy));
    EXPECT_EQ(full.NewItemId(), 0);
}

TEST(ServerList, LooksItemsUpByContactNameAndType)
{
    ServerList list;
    list.Append(Item(L"Friends", 1, 0, ItemGroup)).ContactId = 3;
    list.Append(Item(L"555", 1, 7, ItemBuddy)).ContactId = int(0x80000001u);
    list.Append(Item(L"555", 0, 8, ItemVisible));
    list.Append(Item(L"555", 0, 9, ItemInvisible));
    list.Append(Item(L"777", 0, 10, ItemIgnore));
    list.Append(Item(L"", 0, 11, ItemPrivacySettings));
    list.Append(Item(L"alice", 1, 12, ItemBuddy));

    EXPECT_EQ(list.FindItemByContact(3)->Name, CZELString(L"Friends"));
    EXPECT_EQ(list.FindItemByContact(0), nullptr);
    EXPECT_EQ(list.FindBuddy(CZELString(L"555"))->ItemId, 7);
    EXPECT_EQ(list.FindBuddy(CZELString(L"ALICE"))->ItemId, 12);
    EXPECT_EQ(list.FindBuddy(CZELString(L"777")), nullptr);
    EXPECT_EQ(list.FindPrivacySettingsItem()->ItemId, 11);
    EXPECT_EQ(list.FindGroup(1)->ContactId, 3);

    PrivacyMembership both = list.GetPrivacyMembership(CZELString(L"555"));
    EXPECT_TRUE(both.visible);
    EXPECT_TRUE(both.invisible);
    EXPECT_FALSE(both.ignore);
    PrivacyMembership ignored = list.GetPrivacyMembership(CZELString(L"777"));
    EXPECT_FALSE(ignored.visible);
    EXPECT_TRUE(ignored.ignore);

    EXPECT_FALSE(IsScreenName(Item(L"555", 0, 0, 0)));
    EXPECT_TRUE(IsScreenName(Item(L"alice", 0, 0, 0)));

    // A person's name kept spelled out is found by the name the network gives, and the reverse; a
    // group's name is its own.
    list.Append(Item(L"Bob Jones", 1, 13, ItemBuddy));
    list.Append(Item(L"bob jones", 0, 14, ItemIgnore));
    list.Append(Item(L"carol", 1, 15, ItemBuddy));
    list.Append(Item(L"My Friends", 2, 0, ItemGroup));
    EXPECT_EQ(list.FindBuddy(CZELString(L"bobjones"))->ItemId, 13);
    EXPECT_EQ(list.FindBuddy(CZELString(L"Bob Jones"))->ItemId, 13);
    EXPECT_EQ(list.FindBuddy(CZELString(L"C a r o l"))->ItemId, 15);
    EXPECT_TRUE(list.GetPrivacyMembership(CZELString(L"BOBJONES")).ignore);
    EXPECT_EQ(list.FindItem(ItemGroup, CZELString(L"my friends"))->GroupId, 2);
    EXPECT_EQ(list.FindItem(ItemGroup, CZELString(L"MyFriends")), nullptr);
}

TEST(ServerList, PeoplesNamesAreKeyedWithoutSpacesAndNormalisedAlsoInLowerCase)
{
    const struct {
        const wchar_t* name;
        const wchar_t* withoutSpaces;
        const wchar_t* normalised;
    } cases[] = {
        {L"", L"", L""},
        {L"555", L"555", L"555"},
        {L"Alice Smith", L"AliceSmith", L"alicesmith"},
        {L"  b o b  ", L"bob", L"bob"},
        {L"   ", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(std::wstring(c.withoutSpaces), Text(WithoutSpaces(CZELString(c.name))));
        EXPECT_EQ(std::wstring(c.normalised), Text(NormaliseName(CZELString(c.name))));
    }
}

TEST(ServerList, DcProtocolVersionNeedsABlockLongEnoughToHoldIt)
{
    ServerListItem item;
    EXPECT_EQ(GetDcProtocolVersion(item), 0);
    Bytes shortBlock = Hex("00 00 00 00 00 00 00 00 00 00");
    item.UserInfo.Add(Tlv(TlvDirectConnection, (unsigned short)shortBlock.size(), shortBlock.data()));
    EXPECT_EQ(GetDcProtocolVersion(item), 0);
    ServerListItem full;
    Bytes block = Hex("00 00 00 00 00 00 00 00 00 00 09 00");
    full.UserInfo.Add(Tlv(TlvDirectConnection, (unsigned short)block.size(), block.data()));
    EXPECT_EQ(GetDcProtocolVersion(full), 9);
}

TEST(ServerList, CacheHoldsTheItemsAsTheServerSendsThem)
{
    ServerList one;
    one.Append(Item(L"12345", 1, 2, ItemBuddy)).ContactId = 99;
    EXPECT_EQ(ToHex(one.SaveCache()), ToHex(Hex("00 00 01 00 05 31 32 33 34 35 00 01 00 02 00 00 00 00")));

    ServerList empty;
    EXPECT_EQ(ToHex(empty.SaveCache()), "00 00 00");

    ServerList list;
    list.Append(Item(L"Друзья", 7, 0, ItemGroup));
    ServerListItem& bob = list.Append(Item(L"555", 7, 1030, ItemBuddy));
    bob.Attributes.Add(AliasTlv(CZELString(L"Боб")));
    bob.Attributes.Add(Tlv(TlvAwaitingAuth, (unsigned short)0, nullptr));
    bob.Status = 2;
    list.Append(Item(L"", 0, 40, ItemPrivacySettings)).Attributes.Add(Tlv(TlvPrivacyMode, (unsigned char)3));
    list.Append(Item(L"x", 0, 41, 0x0019));  // an unknown type is kept as it is
    Bytes cache = list.SaveCache();

    ServerList back;
    back.Append(Item(L"stale", 1, 1, ItemBuddy));
    back.LoadCache(cache.data(), cache.size());
    ASSERT_EQ(back.Count(), 4);
    EXPECT_EQ(back.Items[0].Name, CZELString(L"Друзья"));
    EXPECT_EQ(back.Items[1].ItemId, 1030);
    EXPECT_EQ(back.Items[1].Alias(), CZELString(L"Боб"));
    EXPECT_NE(back.Items[1].Attributes.Find(TlvAwaitingAuth), nullptr);
    EXPECT_EQ(back.Items[1].Status, 0);
    EXPECT_EQ(back.Items[1].ContactId, 0);
    EXPECT_EQ(back.Items[2].Attributes.Find(TlvPrivacyMode)->GetValue()[0], 3);
    EXPECT_EQ(back.Items[3].ItemType, 0x0019);
    EXPECT_EQ(ToHex(back.SaveCache()), ToHex(cache));

    // Cut anywhere: the whole items before the cut, nothing read past it.
    for (size_t keep = 0; keep < cache.size(); ++keep) {
        GuardedBytes cut(cache.data(), keep);
        ServerList partial;
        partial.LoadCache(cut.data(), cut.size());
        EXPECT_LT(partial.Count(), 4) << keep;
    }
}

// The cache damaged at random (bytes changed, bits flipped, the count and the lengths set to 0, 1,
// the largest or one off): never more items than its bytes can hold, nothing read past its end, and
// what is read saves and loads again as itself.
TEST(ServerList, SeededDamageOfTheCacheLoadsOnlyWhatItHolds)
{
    ServerList list;
    list.Append(Item(L"Friends", 7, 0, ItemGroup));
    for (int i = 0; i < 6; ++i) {
        ServerListItem& buddy = list.Append(Item((L"10" + std::to_wstring(i)).c_str(), 7, (unsigned short)(100 + i), ItemBuddy));
        buddy.Attributes.Add(AliasTlv(CZELString((L"Buddy " + std::to_wstring(i)).c_str())));
    }
    list.Append(Item(L"", 0, 40, ItemPrivacySettings)).Attributes.Add(Tlv(TlvPrivacyMode, (unsigned char)3));
    const Bytes good = list.SaveCache();
    // The count, then each item's name length and attributes length.
    std::vector<size_t> fields{1};
    for (size_t at = 3; at + 2 <= good.size();) {
        fields.push_back(at);
        at += 2 + (size_t(good[at]) << 8 | good[at + 1]) + 6;
        fields.push_back(at);
        at += 2 + (size_t(good[at]) << 8 | good[at + 1]);
    }
    std::mt19937 random(2718);
    for (int round = 0; round < 5000; ++round) {
        Bytes cache = good;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % cache.size();
            switch (random() % 5) {
            case 0: cache[at] = (unsigned char)random(); break;
            case 1: cache[at] ^= (unsigned char)(1u << (random() % 8)); break;
            case 2: cache[at] = (random() & 1) ? 0xFF : 0x00; break;
            default: {
                const size_t field = fields[random() % fields.size()];
                unsigned value = unsigned(cache[field]) << 8 | cache[field + 1];
                const unsigned choices[] = {0u, 1u, 0xFFFFu, value - 1, value + 1};
                value = choices[random() % 5];
                cache[field] = (unsigned char)(value >> 8);
                cache[field + 1] = (unsigned char)value;
            }
            }
        }
        if (round % 5 == 0) cache.resize(random() % cache.size());
        GuardedBytes damaged(cache.data(), cache.size());
        ServerList loaded;
        loaded.LoadCache(damaged.data(), damaged.size());
        // An item takes at least its 10 bytes of lengths and numbers.
        ASSERT_LE(size_t(loaded.Count()) * 10, cache.size()) << "round " << round;
        const Bytes again = loaded.SaveCache();
        ServerList reloaded;
        reloaded.LoadCache(again.data(), again.size());
        ASSERT_EQ(reloaded.Count(), loaded.Count()) << "round " << round;
        ASSERT_EQ(ToHex(reloaded.SaveCache()), ToHex(again)) << "round " << round;
        loaded.FindPrivacySettingsItem();
        loaded.FindBuddy(CZELString(L"101"));
    }
}

TEST(ServerList, ReplaceTlvKeepsThePlaceAndTellsAChange)
{
    TlvChain chain;
    chain.Add(Tlv(0x0001, (unsigned char)1));
    chain.Add(Tlv(TlvPrivacyMode, (unsigned char)1));
    chain.Add(Tlv(0x0002, (unsigned char)2));
    EXPECT_FALSE(ReplaceTlv(chain, Tlv(TlvPrivacyMode, (unsigned char)1)));
    EXPECT_TRUE(ReplaceTlv(chain, Tlv(TlvPrivacyMode, (unsigned char)4)));
    ASSERT_EQ(chain.GetCount(), 3);
    EXPECT_EQ(chain[1].GetValue()[0], 4);
    EXPECT_TRUE(ReplaceTlv(chain, Tlv(TlvPrivacyMask, 0xFFFFFFFFu)));
    EXPECT_EQ(chain[3].GetType(), TlvPrivacyMask);
    chain.Remove(0);
    chain.Remove(7);
    EXPECT_EQ(chain.GetCount(), 3);
    EXPECT_EQ(chain[0].GetType(), TlvPrivacyMode);
}

// While a roster is applied the account looks up each contact's item by name, by contact and by
// group, and again for each contact's icons and presence. Those look-ups cost about the same however
// long the list: one for every item of a list eight times as long takes well under the sixty-four
// times as long a walk of the list per look-up took (42,000 names once took seconds at each
// sign-on).
TEST(ServerList, AnAliasIsKeptToWhatANameOfTheListCanBe)
{
    const std::string emoji = "\xF0\x9F\x98\x80";  // two units
    const struct {
        const char* name;
        std::string utf8;
        int units;
    } cases[] = {
        {"short", "Ann", 3},
        {"at the bound", std::string(ServerListItem::MaxAliasUnits, 'a'), int(ServerListItem::MaxAliasUnits)},
        {"a frame's worth", std::string(60000, 'a'), int(ServerListItem::MaxAliasUnits)},
        {"an emoji across the bound", std::string(ServerListItem::MaxAliasUnits - 1, 'a') + emoji,
         int(ServerListItem::MaxAliasUnits) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlvChain attributes;
        attributes.Add(Tlv(TlvAlias, (unsigned short)c.utf8.size(), reinterpret_cast<const unsigned char*>(c.utf8.data())));
        CZELString alias;
        ASSERT_TRUE(AliasOf(attributes, alias));
        EXPECT_EQ(alias.GetLength(), c.units);
        ServerListItem item = Item(L"111", 1, 2, ItemBuddy);
        item.Attributes = attributes;
        EXPECT_EQ(item.Alias().GetLength(), c.units);
    }
}

// A name a server gives is kept with a space for each control character and cut to the bound
// given, a character beyond the first 65,536 kept whole or not at all.
TEST(ServerList, NamesToShowHoldNoControlCharactersAndKeepToTheirBound)
{
    const struct {
        const char* name;
        std::wstring given;
        size_t bound;
        std::wstring kept;
    } cases[] = {
        {"plain", L"Friends", 10, L"Friends"},
        {"line breaks and a tab", L"A\r\nB\tC", 10, L"A  B C"},
        {"a zero, an escape and delete", std::wstring(L"a\0b\x1B" L"c\x7F", 6), 10, L"a b c "},
        {"the C1 controls", L"x\x0080y\x0085z\x009F", 10, L"x y z "},
        {"letters just past them kept", L"\x00A0\x00E9\x0410", 10, L"\x00A0\x00E9\x0410"},
        {"cut", L"abcdef", 4, L"abcd"},
        {"a control past the cut", L"abcd\n", 4, L"abcd"},
        {"an emoji across the cut", L"abc\xD83D\xDE00", 4, L"abc"},
        {"an emoji within it", L"ab\xD83D\xDE00", 4, L"ab\xD83D\xDE00"},
        {"empty", L"", 4, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CZELString kept = ShownName(CZELString(c.given.c_str(), int(c.given.size())), c.bound);
        EXPECT_EQ(std::wstring(kept.GetBuffer() ? kept.GetBuffer() : L"", size_t(kept.GetLength())), c.kept);
        EXPECT_FALSE(HoldsControlCharacter(kept));
    }
}

TEST(ServerList, LookingUpEveryItemTakesTimeInProportionToTheList)
{
    struct Case {
        const char* name;
        int buddies;
        double took;
    } cases[] = {
        {"small", 2000, 0},
        {"eight times larger", 16000, 0},
    };
    const int groups = 50;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerList list;
        for (int g = 1; g <= groups; ++g) list.Append(Item(L"Group", (unsigned short)g, 0, ItemGroup));
        std::vector<CZELString> names;
        for (int i = 0; i < c.buddies; ++i) {
            names.push_back(CZELString(std::to_wstring(300000000 + i).c_str()));
            list.Append(Item(names.back().GetBuffer(), (unsigned short)(1 + i % groups), (unsigned short)(2000 + i),
                             ItemBuddy, 100000 + i));
        }
        // The best of three runs, each on a copy not yet looked up.
        c.took = 1e30;
        for (int run = 0; run < 3; ++run) {
            ServerList copy = list;
            int found = 0;
            const double start = BenchSeconds();
            for (int i = 0; i < c.buddies; ++i) {
                const ServerListItem* buddy = copy.FindBuddy(names[size_t(i)]);
                const ServerListItem* byContact = copy.FindItemByContact(100000 + i);
                const ServerListItem* group = buddy ? copy.FindGroup(buddy->GroupId) : nullptr;
                if (buddy && buddy == byContact && group && copy.FindByItemId(buddy->ItemId, ItemBuddy) == buddy) ++found;
            }
            c.took = std::min(c.took, BenchSeconds() - start);
            EXPECT_EQ(found, c.buddies);
        }
    }
    EXPECT_LT(cases[1].took, 32 * cases[0].took) << cases[0].took * 1e3 << " ms for the small list, "
                                                 << cases[1].took * 1e3 << " ms for the larger";
}

// A server's list may give thousands of items one name and one item id, and the merge changes every
// item in place (no contact for a name already mirrored): that takes time in proportion to the list.
// A key many items share holds all their positions, and each change took the item's keys out and
// placed them back, shifting those positions every time.
TEST(ServerList, ChangingEveryItemInPlaceTakesTimeInProportionToTheList)
{
    struct Case {
        const char* name;
        int items;
        double took;
    } cases[] = {
        {"small", 4000, 0},
        {"sixteen times larger", 64000, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerList list;
        list.Append(Item(L"Group", 1, 0, ItemGroup));
        for (int i = 0; i < c.items; ++i) list.Append(Item(L"333", 1, 14, ItemBuddy, i == 0 ? 100000 : 0));
        c.took = 1e30;
        for (int run = 0; run < 3; ++run) {
            ServerList copy = list;
            ASSERT_NE(copy.FindBuddy(CZELString(L"333")), nullptr);  // indexed before the changes, as in a merge
            const double start = BenchSeconds();
            for (size_t i = 1; i < copy.Items.size(); ++i) {
                ServerListItem& item = copy.Items[i];
                item.ContactId = i == 1 ? 100000 : 0;
                copy.Reindex(item);
            }
            c.took = std::min(c.took, BenchSeconds() - start);
            // The last item now stands for the name's contact.
            copy.Items.back().ContactId = 100001;
            copy.Reindex(copy.Items.back());
            EXPECT_EQ(copy.FindBuddy(CZELString(L"333")), &copy.Items[1]);
            EXPECT_EQ(copy.FindByItemId(14, ItemBuddy), &copy.Items[1]);
            EXPECT_EQ(copy.FindItemByContact(100000), &copy.Items[1]);
            EXPECT_EQ(copy.FindItemByContact(100001), &copy.Items.back());
        }
    }
    EXPECT_LT(cases[1].took, 64 * cases[0].took) << cases[0].took * 1e3 << " ms for the small list, "
                                                 << cases[1].took * 1e3 << " ms for the larger";
}

// Names, ids and contacts that repeat, changed in place, removed, copied, read from the cache or
// assigned whole: each look-up finds the first item of the list that a walk of it finds, names
// compared without regard to case.
TEST(ServerList, LookUpsFindTheFirstItemAWalkFinds)
{
    const std::vector<ServerListItem> sample = {
        Item(L"Friends", 1, 0, ItemGroup, 3),
        Item(L"Work", 2, 0, ItemGroup, 4),
        Item(L"friends", 1, 0, ItemGroup, 5),  // a group id and a name seen before
        Item(L"555", 1, 7, ItemBuddy, 10),
        Item(L"Alice", 2, 8, ItemBuddy, 11),
        Item(L"ALICE", 1, 9, ItemBuddy, 12),
        Item(L"555", 0, 7, ItemVisible),        // an item id a buddy has, of another type
        Item(L"555", 0, 10, ItemInvisible),
        Item(L"alice", 0, 11, ItemIgnore),
        Item(L"", 0, 12, ItemPrivacySettings),
        Item(L"", 1, 13, ItemBuddy),
        Item(L"777", 0, 14, ItemBuddy, 10),     // a local-only item with a contact seen before
        Item(L"x", 0, 8, 0x19),
    };
    struct Case {
        const char* name;
        std::function<void(ServerList&)> change;
    } cases[] = {
        {"appended", [](ServerList&) {}},
        {"appended after a look-up",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             list.Append(Item(L"alice", 2, 15, ItemBuddy, 3));
             list.Append(Item(L"Work", 3, 0, ItemGroup, 16));
         }},
        {"renamed",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             list.Items[4].Name = CZELString(L"Bob");
             list.Reindex(list.Items[4]);
             list.Items[0].Name = CZELString(L"Work");
             list.Reindex(list.Items[0]);
         }},
        {"moved to another group under another id",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             list.Items[3].GroupId = 2;
             list.Items[3].ItemId = 1030;
             list.Reindex(list.Items[3]);
             list.Items[1].GroupId = 1;
             list.Reindex(list.Items[1]);
         }},
        {"given other contacts",
         [](ServerList& list) {
             list.FindItemByContact(10);
             list.Items[3].ContactId = 0;
             list.Reindex(list.Items[3]);
             list.Items[12].ContactId = 3;
             list.Reindex(list.Items[12]);
             list.Items[10].ContactId = 20;
             list.Reindex(list.Items[10]);
         }},
        {"of another type",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             list.Items[6].ItemType = ItemBuddy;
             list.Reindex(list.Items[6]);
         }},
        {"removed",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             list.RemoveAt(3);
             list.RemoveAt(0);
             list.Append(Item(L"555", 1, 17, ItemBuddy, 21));
         }},
        {"copied",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             ServerList copy = list;
             copy.RemoveAt(4);
             list = copy;
         }},
        {"moved from another list",
         [](ServerList& list) {
             ServerList other;
             other.Append(Item(L"555", 1, 7, ItemBuddy, 10));
             other.FindBuddy(CZELString(L"555"));
             list = std::move(other);
             other.Append(Item(L"777", 1, 7, ItemBuddy, 11));
             ExpectLookUpsMatchAWalk(other);
         }},
        {"read from the cache",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             const Bytes cache = list.SaveCache();
             list.LoadCache(cache.data(), cache.size());
         }},
        {"assigned whole",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             list.Items = {Item(L"555", 1, 7, ItemBuddy, 30), Item(L"Friends", 1, 0, ItemGroup, 31)};
         }},
        {"cleared and appended",
         [](ServerList& list) {
             list.FindBuddy(CZELString(L"555"));
             list.Clear();
             list.Append(Item(L"Bob", 1, 7, ItemBuddy, 10));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerList list;
        for (const ServerListItem& item : sample) list.Append(item);
        c.change(list);
        ExpectLookUpsMatchAWalk(list);
    }
}

