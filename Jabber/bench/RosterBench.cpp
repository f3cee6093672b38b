// An account's roster and its contacts' presence against the contact-list data, the way a sign-in
// brings them: a parsed roster result of 1,000, 10,000 and 20,000 items in 50 groups merged into an
// empty list (the first sign-in) and into a list that already holds it (every later one, by a new
// account object as after a restart); then every contact's two resources arrive, and then 100,000
// presence stanzas change their statuses, every one going from the stanza to the contact list's
// status notice. Arrivals are timed apart from changes: a resource's first presence makes its record,
// and mixed in with the changes, the larger roster's run would hold twenty times as many. Each figure
// counts until the contact list's own queue has done the work the account left it. The account is
// the plug-in's own object, driven on this thread; the list is the program's. Beside each figure,
// the heap allocations it made (every thread), per item and per presence: under Wine an allocation
// costs more the more blocks are live, so a count that grows, or a high one, shows there. The
// reference, last: a random read in a block of contacts x 2 KB (about what the account and the list
// hold of a contact), what reaching a contact's records costs when none of them is in the caches;
// and the least any layout reaches for a presence, timed over the same senders in the same order,
// alone and with a presence's work between two presences.
#include "Jabber/bench/AllocationCounter.h"
#include "Jabber/bench/Bench.h"

#include "Jabber/account/AccountKinds.h"
#include "Jabber/account/JabberAccount.h"
#include "Jabber/xml/XmlStreamParser.h"
#include "Jabber/xml/XmlText.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/ZELString.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

// The account's stanza handlers, for the benchmark alone.
struct JabberAccountProbe {
    static void RosterResult(JabberAccount& account, const XmlElement& iq) { account.OnRosterResult(iq); }
    static void Presence(JabberAccount& account, const XmlElement& presence) { account.OnPresence(presence); }
};

namespace {

const unsigned kAccount = 0x10000001;
const int kGroups = 50;
const int kPresences = 100000;
// A large roster's figures spread more from run to run than a small one's (its reads wait for memory
// that other work on the machine also uses): its least comes near its own cost only over more runs.
const int kRuns = 6;
const ZEL_GUID kFlushClass = {0xBE4C0002, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// The contact list's view of the one account.
class OneAccount : public IContactListAccounts {
public:
    bool IsAvailable() override { return true; }
    int GetAccountCount() override { return 1; }
    unsigned GetAccountId(int index) override { return index == 0 ? kAccount : 0; }
    CZELString GetAccountKey(unsigned account) override
    {
        return account == kAccount ? CZELString(L"{AB4D1737-3B4D-4DA7-8B82-60C8DDF8D8EB}alice@example.org")
                                   : CZELString();
    }
    bool GetContactIcons(unsigned, int, StatusInfo&) override { return false; }
    bool SendInstantMessage(unsigned, const MessageRecord&, bool) override { return false; }
    bool GetAccountsNotCreated(std::vector<ZEL_GUID>&) override { return true; }
};

std::unique_ptr<XmlElement> ParseOne(const std::string& stanza)
{
    XmlStreamParser parser;
    const std::string header = "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";
    parser.Feed(header.data(), header.size());
    parser.Feed(stanza.data(), stanza.size());
    for (XmlEvent event = parser.Next(); event.kind != XmlEvent::NeedMore; event = parser.Next())
        if (event.kind == XmlEvent::Stanza) return std::move(event.element);
    return nullptr;
}

std::string Jid(int contact)
{
    return "contact" + std::to_string(contact) + "@example.org";
}

std::unique_ptr<XmlElement> RosterResult(int contacts)
{
    std::string text = "<iq type='result' id='zel_1'><query xmlns='jabber:iq:roster'>";
    for (int c = 0; c < contacts; ++c)
        text += "<item jid='" + Jid(c) + "' name='Contact " + std::to_string(c) +
                "' subscription='both'><group>Group " + std::to_string(c % kGroups) + "</group></item>";
    return ParseOne(text + "</query></iq>");
}

struct Services {
    ::Services::CServicesManager bus;
    OneAccount accounts;
    std::unique_ptr<CContactListData> list;

    Services() : list(new CContactListData(bus, &accounts))
    {
        bus.SendMessage(list->GetQueueHandle(), GUID_PROTOCOLS_MANAGER, PMEV_ACCOUNT_CREATED, new CRefValue(kAccount),
                        nullptr, true);
    }
    void Flush() { bus.SendMessage(list->GetQueueHandle(), kFlushClass, 0, nullptr, nullptr, true); }
    int Items()
    {
        CZELArray<ContactListItemPair> items;
        list->GetAccountItems(kAccount, items);
        return items.GetCount();
    }
};

struct Figures {
    double first, again, arrival, presence;
    long long againAllocations, presenceAllocations;
    bool ok;
};

using Stanzas = std::vector<std::unique_ptr<XmlElement>>;

Figures Measure(int contacts, const XmlElement& roster, const Stanzas& arrivals, const Stanzas& presences)
{
    Figures f = {0, 0, 0, 0, 0, 0, true};
    Services services;
    {
        JabberAccount account(KindPlainXmpp, &services.bus, kAccount, 0);
        const double start = BenchSeconds();
        JabberAccountProbe::RosterResult(account, roster);
        services.Flush();
        f.first = BenchSeconds() - start;
    }
    f.ok = services.Items() == kGroups + contacts;

    JabberAccount account(KindPlainXmpp, &services.bus, kAccount, 0);
    long long allocations = AllocationCounter::Count();
    double start = BenchSeconds();
    JabberAccountProbe::RosterResult(account, roster);
    services.Flush();
    f.again = BenchSeconds() - start;
    f.againAllocations = AllocationCounter::Count() - allocations;
    f.ok = f.ok && services.Items() == kGroups + contacts;

    start = BenchSeconds();
    for (const std::unique_ptr<XmlElement>& presence : arrivals) JabberAccountProbe::Presence(account, *presence);
    services.Flush();
    f.arrival = (BenchSeconds() - start) / double(arrivals.size());

    allocations = AllocationCounter::Count();
    start = BenchSeconds();
    for (const std::unique_ptr<XmlElement>& presence : presences) JabberAccountProbe::Presence(account, *presence);
    services.Flush();
    f.presence = (BenchSeconds() - start) / double(presences.size());
    f.presenceAllocations = AllocationCounter::Count() - allocations;
    StatusInfo info;
    account.BuildContactStatus(account.ContactIdByJid(L"contact0@example.org"), info);
    f.ok = f.ok && info.status != 0;
    return f;
}

// The reference for a presence's records: the time of one read of a cache line chosen at random
// among lines, which lie one in every spacing bytes of a block, each read's address taken from the
// one before (a pointer chase over one shuffled cycle of the lines), so no read starts before the
// last has ended.
double RandomReadNanoseconds(size_t lines, size_t spacing = 64)
{
    const size_t step = spacing / sizeof(size_t);
    std::vector<size_t> order(lines);
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin() + 1, order.end(), std::mt19937(7));
    std::vector<size_t> slots(lines * step);
    for (size_t i = 0; i < lines; ++i) slots[order[i] * step] = order[(i + 1) % lines] * step;
    const int reads = 2000000;
    size_t at = 0;
    for (size_t i = 0; i < lines; ++i) at = slots[at];  // one round to touch every page first
    const double start = BenchSeconds();
    for (int i = 0; i < reads; ++i) at = slots[at];
    const double seconds = BenchSeconds() - start;
    volatile size_t sink = at;
    (void)sink;
    return seconds * 1e9 / reads;
}

// Work that reaches no memory: steps of arithmetic, each waiting for the one before.
uint64_t Arithmetic(uint64_t value, int steps)
{
    for (int i = 0; i < steps; ++i) value = value * 6364136223846793005ull + 1442695040888963407ull;
    return value;
}

// Zero, known only once value is: what uses it cannot start before value has been computed.
size_t ZeroAfter(uint64_t value)
{
    asm("andq $0, %0" : "+r"(value));
    return size_t(value);
}

// Nanoseconds a step of Arithmetic takes.
double ArithmeticStepNanoseconds()
{
    const int steps = 20000000;
    volatile uint64_t seed = 1;
    const double start = BenchSeconds();
    volatile uint64_t sink = Arithmetic(seed, steps);
    (void)sink;
    return (BenchSeconds() - start) * 1e9 / steps;
}

// The reference for a presence as a whole: what it must reach in the least layout there could be.
// The account's contacts lie in one array of compact records (the bare JID inline, two resources'
// status), found through an open table of indexes by the folded JID's hash; the list's items lie in
// one array of compact items, found through an open table by id. A presence finds its record, sets
// its resource's status and the visible one, finds the item and sets its status: two lookups by key,
// one in each module, and nothing else. The senders are converted before the timing.
//
// Alone, one presence's reads overlap the next one's. With workSteps, each presence is followed by
// that much arithmetic, as a program's presence spends its time parsing and building between two
// contacts' lookups, and the next presence starts only after it: the figure is then each
// presence's time less the arithmetic's, what its reads cost when nothing else overlaps them.
double LeastReachNanoseconds(int contacts, const std::vector<std::wstring>& senders, int workSteps = 0,
                             double stepNanoseconds = 0)
{
    struct Record {
        uint16_t bareUnits;
        wchar_t jid[40];
        unsigned contactId;
        int visible;
        int status[2];
    };
    struct Item {
        unsigned id;
        int groupId;
        int status;
        char subscription;
    };
    // The benchmark's JIDs are short: each fits the record and one folding buffer.
    const auto hashOf = [](const wchar_t* units, size_t count) {
        uint64_t hash = 0xCBF29CE484222325ull;
        wchar_t folded[64];
        count = std::min(count, sizeof folded / sizeof folded[0]);
        CZELString::FoldInto(units, int(count), folded);
        for (size_t i = 0; i < count; ++i) hash = (hash ^ uint64_t(uint16_t(folded[i]))) * 0x100000001B3ull;
        return hash ^ (hash >> 29);
    };
    const auto idHash = [](unsigned id) { return (uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 24; };
    size_t mask = 1;
    while (mask < size_t(contacts) * 2) mask <<= 1;
    --mask;
    std::vector<Record> records(contacts);
    std::vector<Item> items(contacts);
    std::vector<int> recordSlots(mask + 1, -1), itemSlots(mask + 1, -1);
    for (int c = 0; c < contacts; ++c) {
        const std::wstring jid = WideFromUtf8(Jid(c));
        Record& record = records[c];
        record.bareUnits = uint16_t(std::min(jid.size(), sizeof record.jid / sizeof record.jid[0]));
        std::wmemcpy(record.jid, jid.data(), record.bareUnits);
        record.contactId = 0x80000001u + unsigned(c);
        size_t slot = hashOf(jid.data(), jid.size()) & mask;
        while (recordSlots[slot] >= 0) slot = (slot + 1) & mask;
        recordSlots[slot] = c;
        items[c] = Item{record.contactId, 1 + c % kGroups, 0, 3};
        slot = idHash(record.contactId) & mask;
        while (itemSlots[slot] >= 0) slot = (slot + 1) & mask;
        itemSlots[slot] = c;
    }
    long long found = 0;
    uint64_t work = 1;
    const double start = BenchSeconds();
    for (const std::wstring& sender : senders) {
        const size_t bare = sender.find(L'/');
        Record* record = nullptr;
        const size_t first = hashOf(sender.data(), bare) + (workSteps ? ZeroAfter(work) : 0);
        for (size_t slot = first & mask; recordSlots[slot] >= 0; slot = (slot + 1) & mask) {
            Record& candidate = records[recordSlots[slot]];
            if (candidate.bareUnits == bare &&
                CZELString::CompareIgnoringCase(candidate.jid, int(bare), sender.data(), int(bare)) == 0) {
                record = &candidate;
                break;
            }
        }
        if (!record) continue;
        record->status[sender.back() == L'1'] = int(sender.size());  // any value that changes
        record->visible = std::max(record->status[0], record->status[1]);
        for (size_t slot = idHash(record->contactId) & mask; itemSlots[slot] >= 0; slot = (slot + 1) & mask) {
            Item& item = items[itemSlots[slot]];
            if (item.id == record->contactId) {
                item.status = record->visible;
                found += item.subscription;
                break;
            }
        }
        if (workSteps) work = Arithmetic(work + uint64_t(found), workSteps);
    }
    const double seconds = BenchSeconds() - start;
    if (found != 3LL * (long long)senders.size()) BenchFailed("  (the least layout missed a sender)\n");
    volatile uint64_t sink = work;
    (void)sink;
    return seconds * 1e9 / double(senders.size()) - workSteps * stepNanoseconds;
}

// What a presence reaches of its contact, in the account and the list together, is about this
// much: the roster's records are spread over contacts times it.
const size_t kRecordBytesAContact = 2048;

// What one size's runs are given.
struct Inputs {
    int contacts;
    std::unique_ptr<XmlElement> roster;
    Stanzas arrivals, presences;
    std::vector<std::wstring> senders;
};

Inputs MakeInputs(int contacts)
{
    Inputs in;
    in.contacts = contacts;
    in.roster = RosterResult(contacts);
    static const char* const Shows[] = {"", "<show>away</show>", "<show>dnd</show>", "<show>xa</show>"};
    // Each contact's two resources arrive in the order the changes come in, in a show that none of
    // the changes has, so that every change is one.
    for (int i = 0; i < 2 * contacts; ++i) {
        const int contact = int((long long)i * 7919 % contacts);
        const std::string resource = std::to_string(i / contacts);
        in.arrivals.push_back(ParseOne("<presence from='" + Jid(contact) + "/r" + resource +
                                       "'><show>chat</show><priority>" + resource + "</priority></presence>"));
    }
    in.presences.reserve(kPresences);
    in.senders.reserve(kPresences);
    for (int i = 0; i < kPresences; ++i) {
        // Each pass over the contacts comes from the other resource: with an even count of
        // contacts, the parity of i alone would give every contact the same one each time.
        const int contact = int((long long)i * 7919 % contacts);
        const std::string resource = std::to_string((i / contacts) % 2);
        in.senders.push_back(WideFromUtf8(Jid(contact) + "/r" + resource));
        in.presences.push_back(ParseOne("<presence from='" + Jid(contact) + "/r" + resource + "'>" +
                                        Shows[(i / contacts) % 4] + "<priority>" + resource + "</priority></presence>"));
    }
    return in;
}

Figures MeasureInputs(const Inputs& in)
{
    return Measure(in.contacts, *in.roster, in.arrivals, in.presences);
}

}  // namespace

void RunRosterBenchmark()
{
    std::printf("\nRoster merged into the contact list (50 groups), then two resources a contact arrive and %d "
                "presence stanzas change their statuses; the least of %d runs, the sizes taking turns:\n",
                kPresences, kRuns);
    const bool counting = AllocationCounter::Install();
    std::printf("%9s %14s %14s %12s %14s %16s %18s %16s %22s\n", "contacts", "first merge", "merge again", "per item",
                "per arrival", "per presence", "allocations a", "a random read", "least reach of a");
    std::printf("%9s %14s %14s %12s %14s %16s %18s %16s %22s\n", "", "", "", "", "", "", "item / presence",
                "in contacts x 2 KB", "presence: alone / with");
    std::printf("%9s %14s %14s %12s %14s %16s %18s %16s %22s\n", "", "", "", "", "", "", "", "",
                "a presence's work");
    const int Sizes[] = {1000, 10000, 20000};
    // The least of a few runs, each run of every size in turn: what other work on the machine adds
    // to a run is never below it, and a busy minute then weighs on no one size alone. The inputs are
    // made again for each run, so that only one size's stanzas are in the heap at a time.
    Figures best[3];
    for (int run = 0; run < kRuns; ++run) {
        for (int size = 0; size < 3; ++size) {
            const Figures f = MeasureInputs(MakeInputs(Sizes[size]));
            Figures& b = best[size];
            if (run == 0) {
                b = f;
                continue;
            }
            b.first = std::min(b.first, f.first);
            b.again = std::min(b.again, f.again);
            b.arrival = std::min(b.arrival, f.arrival);
            b.presence = std::min(b.presence, f.presence);
            b.ok = b.ok && f.ok;
        }
    }
    // The work a presence of the program does at 1,000 contacts, where all it reaches is in the
    // caches, stands between the least layout's presences in its second figure.
    const double stepNanoseconds = ArithmeticStepNanoseconds();
    const int workSteps = int(best[0].presence * 1e9 / stepNanoseconds);
    for (int size = 0; size < 3; ++size) {
        const int contacts = Sizes[size];
        const Inputs in = MakeInputs(contacts);
        Figures& f = best[size];
        AllocationCounter::Enable(counting);
        const Figures counted = MeasureInputs(in);
        AllocationCounter::Enable(false);
        f.againAllocations = counted.againAllocations;
        f.presenceAllocations = counted.presenceAllocations;
        f.ok = f.ok && counted.ok;
        const double randomRead = RandomReadNanoseconds(size_t(contacts) * kRecordBytesAContact / 64);
        const double leastReach = LeastReachNanoseconds(contacts, in.senders);
        double leastReachWithWork = 0;
        for (int run = 0; run < kRuns; ++run) {
            const double figure = LeastReachNanoseconds(contacts, in.senders, workSteps, stepNanoseconds);
            leastReachWithWork = run == 0 ? figure : std::min(leastReachWithWork, figure);
        }
        std::printf("%9d %11.1f ms %11.1f ms %9.2f us %11.2f us %13.2f us %8.1f / %5.1f %13.0f ns %8.0f / %6.0f ns\n",
                    contacts, f.first * 1e3, f.again * 1e3, f.again * 1e6 / contacts, f.arrival * 1e6, f.presence * 1e6,
                    double(f.againAllocations) / contacts, double(f.presenceAllocations) / kPresences, randomRead,
                    leastReach, leastReachWithWork);
        if (!f.ok)
            BenchFailed("  (wrong result: the list or a contact's status is not what the roster and presences made)\n");
    }
    if (!counting) std::printf("(the allocation counts miss a module's allocations)\n");
    // How much the caches hold for reads spread like a presence's: what a contact may take up for
    // the time of a presence to stay the same from 1,000 to 20,000 contacts.
    std::printf("A random read in a block of");
    for (int megabytes : {1, 2, 4, 6, 8, 16})
        std::printf(" %d MB: %.0f ns%s", megabytes, RandomReadNanoseconds((size_t(megabytes) << 20) / 64),
                    megabytes == 16 ? "\n" : ",");
    // The same count of lines costs more the more pages it is spread over, though all of it fits
    // in the caches: past what the processor keeps of the address translation, a read first waits
    // for its page's entry. What presences reach of 20,000 contacts lies on thousands of pages. The
    // spacings are odd counts of lines, so that the lines fall into every set of the caches.
    std::printf("A random read of 1,000 / 20,000 lines, one in every");
    for (size_t spacing : {64, 576, 1088, 2112, 4160})
        std::printf(" %zu B: %.0f / %.0f ns%s", spacing, RandomReadNanoseconds(1000, spacing),
                    RandomReadNanoseconds(20000, spacing), spacing == 4160 ? "\n" : ",");
}
