// "CL data" damaged as a power loss or a bad sector leaves it: every truncation of a stored list, and
// a fixed number of seeded mutations of one account's record (bytes changed, bits flipped, lengths
// set to 0, 1, the largest, one off, or to reach past the records after them). Nothing may crash or
// take long, and the other accounts' lists load, and come back from the save, whole.
#include "ContactListTestSupport.h"
#include "RecordBytes.h"

#include "Zel/core/contactlist/ContactListFile.h"
#include "ZELCommon/tests/ProcessMemory.h"

#include <algorithm>
#include <cstdio>
#include <random>

using namespace ContactListTest;
using namespace RecordBytes;

namespace {

// Account A: two groups with contacts, then two top-level contacts; every kind of record once.
Bytes AccountARecord()
{
    return Form(Utf8(KeyA),
                Concat({Form("Group", Concat({Form("Group settings", Prop("CL Alias", "Friends")),
                                              Form("Contact", Prop("Account name", "111")),
                                              Form("Contact", Concat({Prop("Account name", "222"),
                                                                      Prop("CL Alias", "Two")}))})),
                        Form("Group", Concat({Form("Group settings", Prop("CL Alias", "Work")),
                                              Form("Contact", Prop("Account name", "444"))})),
                        Form("Contact", Prop("Account name", "333")),
                        Form("Contact", Concat({Prop("Account name", "555"), Prop("CL Alias", "Five")}))}));
}

Bytes AccountBRecord()
{
    return Form(Utf8(KeyB), Concat({Form("Group", Concat({Form("Group settings", Prop("CL Alias", "Mates")),
                                                          Form("Contact", Prop("Account name", "bob-friend"))})),
                                    Form("Contact", Prop("Account name", "bob-top"))}));
}

const std::wstring kGhostKey = L"{11111111-2222-3333-4444-555555555555}ghost";

Bytes GhostRecord()
{
    return Form(Utf8(kGhostKey), Form("Group", Form("Group settings", Prop("CL Alias", "Haunted"))));
}

const std::vector<std::wstring> kAccountBList = {L"g:Mates", L"  bob-friend", L"bob-top"};

bool Holds(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Where the 32-bit length of every record nested in the record at bytes[from, to) lies: the record's
// own, and those of the records its data holds when it reads as records whole to its end.
void LengthFields(const Bytes& bytes, size_t from, size_t to, std::vector<size_t>& out)
{
    while (from < to) {
        const unsigned size = ValueRecord::RecordSize(bytes.data() + from, unsigned(to - from));
        if (size == 0) return;
        const size_t lengthAt = from + 1 + bytes[from];
        out.push_back(lengthAt);
        const size_t data = lengthAt + 4, end = from + size;
        if (ValueRecord::RecordNamesWriteBack(bytes.data() + data, unsigned(end - data)) && end > data)
            LengthFields(bytes, data, end, out);
        from = end;
    }
}

unsigned LengthAt(const Bytes& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | unsigned(bytes[at + 3]) << 24;
}

void SetLength(Bytes& bytes, size_t at, unsigned length)
{
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = (unsigned char)(length >> (8 * i));
}

// edits edits of the bytes [from, to) of a stored list, of its lengths alone or of any bytes. With
// more than one, no length ends its record where whole records begin again.
void Mutate(Bytes& bytes, size_t from, size_t to, int edits, std::mt19937& random, bool lengthsOnly = false)
{
    const Bytes good = bytes;
    std::vector<size_t> lengths;
    LengthFields(bytes, from, to, lengths);
    for (int e = 0; e < edits; ++e) {
        const size_t at = from + random() % (to - from);
        switch (lengthsOnly ? 3 : random() % 6) {
        case 0: bytes[at] = (unsigned char)random(); break;
        case 1: bytes[at] ^= (unsigned char)(1u << (random() % 8)); break;
        case 2: bytes[at] = (random() & 1) ? 0xFF : 0x00; break;
        default: {
            // A length field: 0, 1, the largest, one off, or reaching to some byte after it.
            const size_t field = lengths[random() % lengths.size()];
            const unsigned length = LengthAt(bytes, field);
            const unsigned toEnd = unsigned(bytes.size() - field - 4);
            const unsigned choices[] = {0u,         1u,        0xFFFFFFFFu,    length - 1,
                                        length + 1, toEnd,     toEnd + 1,      unsigned(random() % (toEnd + 8))};
            const unsigned set = choices[random() % (sizeof choices / sizeof choices[0])];
            SetLength(bytes, field, edits > 1 ? OffEveryBoundary(good, field, set) : set);
        }
        }
    }
}

}  // namespace

class ContactListFileFuzzTest : public ContactListFixture {
protected:
    // Loads the stored list for A and B, saves it, and loads it again: B's list each time, and the
    // records of the others in the saved bytes.
    void ExpectOthersKept(const Bytes& stored, const std::vector<Bytes>& keptRecords)
    {
        Restart();
        recorder->probeRemovals = false;
        StoreList(stored);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "as stored" : "after the save");
            CreateAccount(AccountA);
            CreateAccount(AccountB);
            Describe(*list, AccountA);
            ASSERT_EQ(Describe(*list, AccountB), kAccountBList);
            Restart();
            recorder->probeRemovals = false;
            const Bytes saved = StoredList();
            for (const Bytes& record : keptRecords) ASSERT_TRUE(Holds(saved, record)) << "a record was lost";
        }
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Announce(PMEV_ACCOUNT_REMOVING, AccountB);
    }
};

// The records of the other accounts among those ReadAccountList finds whole, byte for byte.
void ExpectRecordsRead(const Bytes& stored, const std::vector<Bytes>& records)
{
    ContactListFile::RecordList accounts;
    ContactListFile::ReadAccountList(stored.data(), unsigned(stored.size()), accounts);
    for (const Bytes& record : records) {
        bool found = false;
        for (const ContactListFile::RecordView& view : accounts.whole)
            found = found || Bytes(view.bytes, view.bytes + view.size) == record;
        ASSERT_TRUE(found) << "a record was not read";
    }
}

TEST_F(ContactListFileFuzzTest, EveryTruncationKeepsTheListsBeforeTheCut)
{
    accounts.SetNotCreated({ProtocolOf(kGhostKey)});
    const Bytes b = AccountBRecord(), ghost = GhostRecord(), a = AccountARecord();
    const Bytes stored = Concat({b, ghost, a});
    for (size_t cut = b.size() + ghost.size(); cut < stored.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes part(stored.begin(), stored.begin() + long(cut));
        ExpectRecordsRead(part, {b, ghost});
        // Through the service and its save, at a stride: each load and save takes a while.
        if (cut % 29 == 0) ExpectOthersKept(part, {b, ghost});
        if (HasFatalFailure()) return;
    }
    Restart();
}

// A's record damaged once or twice (a byte changed, a bit flipped, a length set), with A first, between
// and last: the other records are read whole, and through the service load and come back from the save.
TEST_F(ContactListFileFuzzTest, DamageToOneAccountsRecordCostsNoOtherAccountsList)
{
    accounts.SetNotCreated({ProtocolOf(kGhostKey)});
    const Bytes a = AccountARecord(), b = AccountBRecord(), ghost = GhostRecord();
    const struct {
        Bytes stored;
        size_t aAt;
    } layouts[] = {
        {Concat({a, ghost, b}), 0},
        {Concat({b, a, ghost}), b.size()},
        {Concat({ghost, b, a}), ghost.size() + b.size()},
    };
    const size_t before = TestSupport::CommittedBytes();
    // Two damages in one record cost no more than one.
    const struct {
        const char* name;
        int edits;
        bool lengthsOnly;
    } modes[] = {{"one edit", 1, false}, {"two lengths", 2, true}, {"two edits", 2, false}};
    std::mt19937 random(20250117);
    for (int round = 0; round < 9000; ++round) {
        const auto& layout = layouts[size_t(round) % 3];
        const auto& mode = modes[size_t(round / 3) % 3];
        Bytes damaged = layout.stored;
        Mutate(damaged, layout.aAt, layout.aAt + a.size(), mode.edits, random, mode.lengthsOnly);
        SCOPED_TRACE("mutation round " + std::to_string(round) + ", " + mode.name + ", " +
                     Changes(layout.stored, damaged));
        ExpectRecordsRead(damaged, {b, ghost});
        if (round % 40 == 0) ExpectOthersKept(damaged, {b, ghost});
        if (HasFatalFailure()) return;
    }
    Restart();
    const size_t peak = TestSupport::PeakCommittedBytes();
    EXPECT_LT(peak > before ? peak - before : 0, size_t(64) << 20);
}

// Damage seeded rounds met, A first: A's own length changed, and a second change inside it. A walk
// through what A seems to hold passes over the ghost's start and lands on B's: through the bytes
// from A's shrunk end, read as a record cut short, or through a group whose length grew.
TEST_F(ContactListFileFuzzTest, AWalkPassingOverAnAccountsStartCostsNoList)
{
    accounts.SetNotCreated({ProtocolOf(kGhostKey)});
    const Bytes a = AccountARecord(), b = AccountBRecord(), ghost = GhostRecord();
    const Bytes stored = Concat({a, ghost, b});
    const struct {
        const char* name;
        std::vector<RecordBytes::ByteChange> changes;
    } cases[] = {
        {"A's length 0xEC, its second group's 0x1AB",
         {{44, 0x20, 0xEC}, {45, 0x01, 0x00}, {183, 0x44, 0xAB}, {184, 0x00, 0x01}}},
        {"A's length 0x80, its first group's settings' one more",
         {{44, 0x20, 0x80}, {45, 0x01, 0x00}, {73, 0x14, 0x15}}},
        {"A's length 0x80, a contact's property's 1", {{44, 0x20, 0x80}, {45, 0x01, 0x00}, {154, 0x03, 0x01}}},
        {"A's length 0xAD, a grouped contact's one more", {{44, 0x20, 0xAD}, {45, 0x01, 0x00}, {231, 0x14, 0x15}}},
        {"A's length 0x1BF, its first group's 0x177 (up to B)", {{44, 0x20, 0xBF}, {55, 0x00, 0x01}}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        Bytes damaged = stored;
        ASSERT_TRUE(RecordBytes::Damage(damaged, each.changes));
        ExpectRecordsRead(damaged, {b, ghost});
        ExpectOthersKept(damaged, {b, ghost});
        if (HasFatalFailure()) return;
    }
    Restart();
}

// The readers alone, over any bytes at all: what they hand out lies inside the input.
TEST(ContactListFileFuzz, TheReadersKeepInsideTheirInput)
{
    using namespace ContactListFile;
    const Bytes good = Concat({AccountARecord(), GhostRecord(), AccountBRecord()});
    std::mt19937 random(7);
    const auto inside = [](const Bytes& input, const unsigned char* at, size_t n) {
        return n == 0 || (at >= input.data() && at + n <= input.data() + input.size());
    };
    for (int round = 0; round < 5000; ++round) {
        Bytes damaged = good;
        Mutate(damaged, 0, damaged.size(), 1 + int(random() % 4), random);
        if (round % 4 == 0) damaged.resize(random() % damaged.size());
        RecordList accounts;
        ReadAccountList(damaged.data(), unsigned(damaged.size()), accounts);
        std::vector<RecordView> records = accounts.whole;
        if (accounts.hasCut) records.push_back(accounts.cut);
        for (const RecordView& account : records) {
            ASSERT_TRUE(inside(damaged, account.bytes, account.size)) << "round " << round;
            ASSERT_TRUE(inside(damaged, account.data, account.length)) << "round " << round;
            NameCache names;
            RecordList items;
            ReadItemList(account.data, account.length, items, &names);
            for (const RecordView& item : items.whole) {
                ASSERT_TRUE(inside(damaged, item.data, item.length)) << "round " << round;
                RecordList inner;
                ReadList(item.data, item.length, inner, &names);
                for (const RecordView& each : inner.whole) {
                    ASSERT_TRUE(inside(damaged, each.data, each.length)) << "round " << round;
                    ValueRecordList properties;
                    ReadProperties(each.data, each.length, properties, &names);
                }
            }
        }
    }
}
