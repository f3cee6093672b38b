// The contact store as pure code: how JIDs are keyed, which resource a message goes to, how
// resources come and go, and which status a contact shows.
#include "Jabber/account/ContactStore.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

TEST(ContactStore, KeysAreBareJidsIgnoringCaseExceptForGateways)
{
    ContactStore store;
    ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org/Home");
    EXPECT_EQ(bob->jid, L"bob@example.org");
    EXPECT_EQ(bob->lastWriter, -1);
    EXPECT_EQ(bob->flags, ContactChatStates);
    // A gateway's JID keeps its "/" part, but is found by what comes before it.
    ContactRecord* gateway = store.FindOrAdd(0, L"icq.example.org/registered");
    EXPECT_EQ(gateway->jid, L"icq.example.org/registered");

    struct Case {
        const wchar_t* probe;
        int kind;
        const ContactRecord* expected;
    } cases[] = {
        {L"bob@example.org", 0, bob},
        {L"BOB@Example.ORG", 0, bob},
        {L"bob@example.org/other", 0, bob},
        {L"bob@example.org", 2, nullptr},
        {L"bob@example.com", 0, nullptr},
        {L"icq.example.org", 0, gateway},
        {L"ICQ.example.org/x", 0, gateway},
        {L"", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.probe)));
        EXPECT_EQ(store.Find(c.kind, c.probe), c.expected);
    }
    EXPECT_EQ(store.FindOrAdd(0, L"Bob@EXAMPLE.org"), bob);
    EXPECT_EQ(store.Count(), 2);

    // The longest JID held, and one unit more: that is none, not the one it begins with.
    const std::wstring longest = std::wstring(ContactStore::MaxJidUnits - 2, L'a') + L"@x";
    ContactRecord* held = store.FindOrAdd(0, longest + L"/resource");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(store.Find(0, longest), held);
    EXPECT_EQ(store.FindOrAdd(0, longest + L"y"), nullptr);
    EXPECT_EQ(store.Find(0, longest + L"y/resource"), nullptr);
    store.Remove(0, longest + L"y");
    EXPECT_EQ(store.Find(0, longest), held);
    store.Remove(0, longest);
    EXPECT_EQ(store.Find(0, longest), nullptr);

    store.Remove(0, L"BOB@example.org");
    EXPECT_EQ(store.Find(0, L"bob@example.org"), nullptr);
    EXPECT_EQ(store.At(0), gateway);
    EXPECT_EQ(store.NextOfKind(0, -5), 0);
    EXPECT_EQ(store.NextOfKind(2, 0), -1);
    EXPECT_EQ(store.At(7), nullptr);
    store.Remove(0, L"nobody@example.org");
    EXPECT_EQ(store.Count(), 1);
}

// JIDs that begin the same, a gateway's among them, found by their bare part under any spelling
// and kept apart, at lengths up to the longest held and on either side of the record's own copy.
TEST(ContactStore, JidsThatBeginTheSameAreKeptApart)
{
    const size_t head = ContactRecord::JidHeadUnits;  // compared inside the record up to here
    for (size_t units : {size_t(13), head, head + 1, size_t(40), size_t(ContactStore::MaxJidUnits - 1)}) {
        SCOPED_TRACE(units);
        ContactStore store;
        const std::wstring jid = std::wstring(units - 12, L'n') + L"@example.org";
        std::wstring upper = jid;
        for (wchar_t& unit : upper) unit = wchar_t(towupper(unit));
        ContactRecord* shorter = store.FindOrAdd(0, jid.substr(1) + L"/r");
        ContactRecord* record = store.FindOrAdd(0, jid + L"/r");
        ContactRecord* longer = store.FindOrAdd(0, L"n" + jid);
        const std::wstring gatewayJid = std::wstring(units - 4, L'g') + L".org";  // no "@": keeps its "/" part
        ContactRecord* gateway = store.FindOrAdd(0, gatewayJid + L"/registered");
        ASSERT_TRUE(shorter && record && longer && gateway);
        EXPECT_EQ(store.Count(), 4);
        EXPECT_EQ(store.Find(0, upper), record);
        EXPECT_EQ(store.Find(0, upper + L"/Other"), record);
        EXPECT_EQ(store.Find(0, upper.substr(1)), shorter);
        EXPECT_EQ(store.Find(0, L"N" + upper), longer);
        EXPECT_EQ(store.Find(0, L"GGG" + gatewayJid.substr(3) + L"/x"), gateway);
        EXPECT_EQ(store.Find(0, gatewayJid.substr(1)), nullptr);
        EXPECT_EQ(store.Find(0, jid.substr(0, units - 1) + L"x"), nullptr);
        store.Remove(0, upper);
        EXPECT_EQ(store.Find(0, jid), nullptr);
        EXPECT_EQ(store.Find(0, jid.substr(1)), shorter);
        EXPECT_EQ(store.Find(0, L"n" + jid), longer);
    }
}

// One stanza asks for its contact several times over: the answers follow the contact as it goes
// and comes back, and as the store is emptied.
TEST(ContactStore, RepeatedLookupsFollowRemovalAndReturn)
{
    ContactStore store;
    ContactRecord* carol = store.FindOrAdd(0, L"carol@example.org");
    EXPECT_EQ(store.Find(0, L"carol@example.org/a"), carol);
    EXPECT_EQ(store.Find(0, L"carol@example.org/b"), carol);
    EXPECT_EQ(store.Find(1, L"carol@example.org/b"), nullptr);
    store.Remove(0, L"CAROL@example.org");
    EXPECT_EQ(store.Find(0, L"carol@example.org/a"), nullptr);
    ContactRecord* again = store.FindOrAdd(0, L"carol@example.org/c");
    EXPECT_EQ(store.Find(0, L"carol@example.org"), again);
    EXPECT_EQ(again->jid, L"carol@example.org");
    store.Clear();
    EXPECT_EQ(store.Find(0, L"carol@example.org"), nullptr);
    EXPECT_EQ(store.FindStatusRecord(L"carol@example.org"), nullptr);
}

// A roster of thousands, thinned out: whoever is left is found under any spelling of his JID and
// kind, whoever went is not, and a JID of the same letters in another kind stays apart.
TEST(ContactStore, ALargeRosterThinnedOutKeepsEveryoneLeft)
{
    ContactStore store;
    const int contacts = 3000;
    auto jid = [](int n, bool upper) {
        return std::wstring(upper ? L"User" : L"user") + std::to_wstring(n) +
               (upper ? L"@EXAMPLE.org" : L"@example.org");
    };
    std::vector<ContactRecord*> made;
    for (int n = 0; n < contacts; ++n) made.push_back(store.FindOrAdd(n % 2, jid(n, false)));
    for (int n = 0; n < contacts; n += 3) store.Remove(n % 2, jid(n, true));
    for (int n = 0; n < contacts; ++n) {
        SCOPED_TRACE(n);
        const ContactRecord* expected = n % 3 ? made[size_t(n)] : nullptr;
        ASSERT_EQ(store.Find(n % 2, jid(n, true) + L"/r"), expected);
        ASSERT_EQ(store.Find(1 - n % 2, jid(n, false)), nullptr);
    }
    EXPECT_EQ(store.Count(), contacts - contacts / 3);
}

TEST(ContactStore, ResourcesComeAndGoSpelledExactly)
{
    ContactStore store;
    ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org");
    EXPECT_EQ(store.SetResourceStatus(0, L"nobody@example.org/a", 2, L"", 0), 0);
    EXPECT_EQ(store.SetResourceStatus(0, L"bob@example.org/", 2, L"", 0), 0);
    EXPECT_TRUE(bob->resources.empty());
    EXPECT_EQ(store.SetResourceStatus(0, L"bob@example.org/Home", 11, L"out", 5), 1);
    EXPECT_EQ(store.SetResourceStatus(0, L"bob@example.org/home", 2, L"", -3), 1);
    EXPECT_EQ(store.SetResourceStatus(0, L"bob@example.org/Home", 14, L"busy", 7), 0);
    ASSERT_EQ(bob->resources.size(), 2u);
    EXPECT_EQ(bob->resources[0].status, 14);
    EXPECT_EQ(bob->resources[0].statusText, L"busy");
    EXPECT_EQ(bob->resources[0].priority, 7);

    // The one that left is the one that spelled its name so.
    store.RemoveResource(0, L"bob@example.org/home");
    ASSERT_EQ(bob->resources.size(), 1u);
    EXPECT_EQ(bob->resources[0].resource, L"Home");
    store.RemoveResource(0, L"bob@example.org/HOME");
    store.RemoveResource(0, L"bob@example.org/");
    store.RemoveResource(0, L"bob@example.org");
    EXPECT_EQ(bob->resources.size(), 1u);

    EXPECT_EQ(store.FindStatusRecord(L"bob@example.org/Home"), &bob->resources[0]);
    EXPECT_EQ(store.FindStatusRecord(L"bob@example.org"), &bob->bare);
    EXPECT_EQ(store.FindStatusRecord(L"bob@example.org/"), nullptr);
    EXPECT_EQ(store.FindStatusRecord(L"bob@example.org/home"), nullptr);
    EXPECT_EQ(store.FindStatusRecord(L"carol@example.org"), nullptr);
}

// A resource is everything after the first "/", an "@" or "/" in it included: each is stored, found
// and removed under that one name, a gateway's (no "@" before the "/") as a person's.
TEST(ContactStore, AResourceBeginsAtTheFirstSlash)
{
    ContactStore store;
    ContactRecord* gateway = store.FindOrAdd(0, L"icq.example.org");
    ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org");
    const wchar_t* const resources[] = {L"icq.example.org/a@x/1", L"icq.example.org/b@y/1", L"icq.example.org/a@x",
                                        L"bob@example.org/a@x/1", L"bob@example.org/b@y/1"};
    for (const wchar_t* jid : resources) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(jid)));
        EXPECT_EQ(store.SetResourceStatus(0, jid, 11, L"", 0), 1);
        ResourceRecord* record = store.FindStatusRecord(jid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->resource, std::wstring(jid).substr(std::wstring(jid).find(L'/') + 1));
        EXPECT_EQ(record->status, 11);
    }
    ASSERT_EQ(gateway->resources.size(), 3u);
    EXPECT_EQ(bob->resources.size(), 2u);
    // None of them was the contact's own status.
    EXPECT_EQ(gateway->bare.status, 0);

    // One leaves; the others, one of the same last part among them, stay.
    store.RemoveResource(0, L"icq.example.org/b@y/1");
    ASSERT_EQ(gateway->resources.size(), 2u);
    EXPECT_EQ(gateway->resources[0].resource, L"a@x/1");
    EXPECT_EQ(gateway->resources[1].resource, L"a@x");
    store.RemoveResource(0, L"icq.example.org/a@x");
    ASSERT_EQ(gateway->resources.size(), 1u);
    EXPECT_EQ(gateway->resources[0].resource, L"a@x/1");
}

// A peer announcing ever new resources: a contact keeps at most MaxResources, and the ones it has
// still follow their presence.
TEST(ContactStore, ResourcesOfAContactAreBounded)
{
    ContactStore store;
    ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org");
    for (int i = 0; i < 100000; ++i)
        store.SetResourceStatus(0, L"bob@example.org/r" + std::to_wstring(i), 2, L"", 0);
    ASSERT_EQ(bob->resources.size(), size_t(ContactStore::MaxResources));
    EXPECT_EQ(bob->resources.back().resource, L"r" + std::to_wstring(ContactStore::MaxResources - 1));
    EXPECT_EQ(store.SetResourceStatus(0, L"bob@example.org/r0", 14, L"busy", 0), 0);
    EXPECT_EQ(bob->resources[0].status, 14);
    store.RemoveResource(0, L"bob@example.org/r0");
    EXPECT_EQ(store.SetResourceStatus(0, L"bob@example.org/new", 2, L"", 0), 1);
    EXPECT_EQ(bob->resources.size(), size_t(ContactStore::MaxResources));
}

// A peer's resource longer than XMPP allows (1023 bytes of UTF-8) is not kept, cut or whole: a peer
// announcing many would make each contact hold megabytes, and cut it could be another of his. One
// as long as allowed is kept whole.
TEST(ContactStore, AResourceLongerThanXmppAllowsIsNotKept)
{
    const size_t limit = ContactStore::MaxResourceBytes;
    struct Case {
        const char* name;
        std::wstring resource;
        bool kept;
    } cases[] = {
        {"as long as allowed", std::wstring(limit, L'r'), true},
        {"three-byte letters as long as allowed", std::wstring(limit / 3, L'\u20ac'), true},
        {"one byte over", std::wstring(limit + 1, L'r'), false},
        {"three-byte letters over, in fewer units than allowed bytes", std::wstring(limit / 3 + 1, L'\u20ac'), false},
        {"a kept one's beginning and more", L"home" + std::wstring(limit, L'r'), false},
        {"megabytes", std::wstring(1 << 20, L'r'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactStore store;
        ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org");
        ASSERT_EQ(store.SetResourceStatus(0, L"bob@example.org/home", 11, L"out", 3), 1);
        const std::wstring jid = L"bob@example.org/" + c.resource;
        EXPECT_EQ(store.SetResourceStatus(0, jid, 14, L"busy", 9), c.kept ? 1 : 0);
        ASSERT_EQ(bob->resources.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(bob->resources[0].resource, L"home");
        EXPECT_EQ(bob->resources[0].status, 11);
        EXPECT_EQ(bob->bare.status, 0);
        EXPECT_EQ(store.FindStatusRecord(jid) != nullptr, c.kept);
        EXPECT_EQ(store.UpdateVisibleStatus(L"bob@example.org"), c.kept ? 14 : 11);
        EXPECT_EQ(store.AddressFor(L"bob@example.org"), c.kept ? jid : std::wstring(L"bob@example.org/home"));
    }
}

// A peer's status text as long as a stanza may carry (megabytes, for each of its resources): every
// resource and the bare record keep at most MaxStatusTextUnits of it, never half of an emoji.
TEST(ContactStore, StatusTextsAreBounded)
{
    const size_t limit = ContactStore::MaxStatusTextUnits;
    const std::wstring emoji = L"\xD83D\xDE00";
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {"short", L"out", L"out"},
        {"at the limit", std::wstring(limit, L'a'), std::wstring(limit, L'a')},
        {"far over it", std::wstring(size_t(4) << 20, L'b'), std::wstring(limit, L'b')},
        {"an emoji across the cut", std::wstring(limit - 1, L'c') + emoji, std::wstring(limit - 1, L'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto expectKept = [&](const std::wstring& kept) {
            EXPECT_EQ(kept.size(), c.expected.size());
            EXPECT_TRUE(kept == c.expected);
        };
        ContactStore store;
        ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org");
        store.SetResourceStatus(0, L"bob@example.org/Home", 11, c.text, 0);
        store.SetResourceStatus(0, L"bob@example.org/Work", 2, L"", 0);
        store.SetResourceStatus(0, L"bob@example.org/Work", 11, c.text, 0);
        store.SetResourceStatus(0, L"bob@example.org", 11, c.text, 0);
        ASSERT_EQ(bob->resources.size(), 2u);
        expectKept(bob->resources[0].statusText);
        expectKept(bob->resources[1].statusText);
        expectKept(bob->bare.statusText);
        // The last resource gone: the unavailable presence's text stays with the contact.
        store.ClearResources(bob);
        store.SetBareStatus(bob, 0, c.text);
        EXPECT_EQ(bob->bare.status, 0);
        expectKept(bob->bare.statusText);
    }
}

TEST(ContactStore, BestResourceFollowsTheLastWriterThenPriority)
{
    ContactStore store;
    ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org");
    EXPECT_EQ(store.BestResource(L"bob@example.org"), L"");
    EXPECT_EQ(store.AddressFor(L"bob@example.org"), L"bob@example.org");
    store.SetResourceStatus(0, L"bob@example.org/A", 2, L"", 5);
    EXPECT_EQ(store.BestResource(L"bob@example.org"), L"A");
    store.SetResourceStatus(0, L"bob@example.org/B", 2, L"", 5);
    EXPECT_EQ(store.BestResource(L"bob@example.org"), L"A");
    bob->lastWriter = 1;
    EXPECT_EQ(store.BestResource(L"bob@example.org"), L"B");
    EXPECT_EQ(store.AddressFor(L"bob@example.org"), L"bob@example.org/B");
    EXPECT_EQ(store.AddressFor(L"bob@example.org/A"), L"bob@example.org/A");
    // A resource as long as XMPP allows is addressed whole; a longer one is never kept, so never cut
    // to another one.
    const std::wstring longest(ContactStore::MaxResourceBytes, L'r');
    store.SetResourceStatus(0, L"bob@example.org/" + longest, 2, L"", 5);
    bob->lastWriter = 2;
    EXPECT_EQ(store.AddressFor(L"bob@example.org"), L"bob@example.org/" + longest);
    store.RemoveResource(0, L"bob@example.org/" + longest);
    EXPECT_EQ(store.SetResourceStatus(0, L"bob@example.org/" + longest + L"s", 2, L"", 5), 0);
    EXPECT_EQ(bob->resources.size(), 2u);
    bob->lastWriter = 1;
    EXPECT_EQ(store.AddressFor(L"bob@example.org"), L"bob@example.org/B");
    // B leaves: the last writer is forgotten and A is chosen again.
    store.RemoveResource(0, L"bob@example.org/B");
    EXPECT_EQ(bob->lastWriter, -1);
    EXPECT_EQ(store.BestResource(L"bob@example.org"), L"A");

    store.SetResourceStatus(0, L"bob@example.org/C", 2, L"", 9);
    store.SetResourceStatus(0, L"bob@example.org/D", 2, L"", -128);
    EXPECT_EQ(store.BestResource(L"bob@example.org"), L"C");
    // A writer behind a resource that leaves moves down with it.
    bob->lastWriter = 2;
    store.RemoveResource(0, L"bob@example.org/A");
    EXPECT_EQ(bob->lastWriter, 1);
    EXPECT_EQ(store.BestResource(L"bob@example.org"), L"D");
}

TEST(ContactStore, VisibleStatusFoldsResourcesByRank)
{
    struct Case {
        const char* name;
        int bare;
        std::vector<int> resources;
        int expected;
    } cases[] = {
        {"bare presence only", 11, {}, 11},
        {"resources outrank the bare status", 5, {11}, 11},
        {"away and online show online", 0, {11, 2}, 2},
        {"free for chat beats all", 0, {2, 14, 5}, 5},
        {"away and do not disturb show do not disturb", 0, {11, 14}, 14},
        {"not available below lunch", 0, {12, 10}, 10},
        {"invisible last", 0, {3, 12}, 12},
        {"a status outside the order counts as nothing", 0, {4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactStore store;
        ContactRecord* bob = store.FindOrAdd(0, L"bob@example.org");
        store.SetResourceStatus(0, L"bob@example.org", c.bare, L"", 0);
        for (size_t i = 0; i < c.resources.size(); ++i)
            store.SetResourceStatus(0, L"bob@example.org/r" + std::to_wstring(i), c.resources[i], L"", 0);
        EXPECT_EQ(store.UpdateVisibleStatus(L"bob@example.org"), c.expected);
        EXPECT_EQ(bob->bare.status, c.expected);
    }
    ContactStore store;
    EXPECT_EQ(store.UpdateVisibleStatus(L"nobody@example.org"), -1);
    EXPECT_EQ(RankStatus(0, 0), 0);
    EXPECT_EQ(RankStatus(4, 1), 4);
}

}  // namespace
