#include "Zel/core/accounts/AccountsData.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/tests/NamesThatAreNoUtf8.h"
#include "Zel/core/tests/RecordBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Record(const std::string& name, const Bytes& data)
{
    Bytes out;
    out.push_back(static_cast<unsigned char>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    unsigned n = unsigned(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const std::string kWex = "{BB11FAAD-81A3-4CD4-913B-39DDA89CF340}";
const std::string kOther = "{00000001-0000-0000-0000-0000000000A1}";
const ZEL_GUID kOtherGuid = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xA1}};

// One value "Port" = 5190 as an int.
const Bytes kPortValue = Record("Port", {0x46, 0x14, 0, 0});

// Three accounts, the second of another protocol, for the tests that damage the first of them.
std::vector<Bytes> ThreeAccounts()
{
    return {Record(kWex, Join({Record("Account name", {'1', '1', '1'}), kPortValue})),
            Record(kOther, Join({Record("Account name", {'b', 'o', 'b'}), Record("SSL", {1})})),
            Record(kWex, Join({Record("Account name", {'2', '2', '2'}), Record("Account password", {9, 8, 7, 6})}))};
}

// The accounts read from a blob, in order: "protocol/Account name".
std::vector<std::wstring> AccountsRead(const Bytes& blob)
{
    std::vector<std::wstring> out;
    AccountsData::Parsed parsed = AccountsData::Parse(blob.data(), unsigned(blob.size()));
    for (const AccountsData::StoredRecord& record : parsed.records) {
        ValueRecordList values;
        if (record.protocol == ZEL_GUID_NULL || !AccountsData::ReadValues(record, values)) continue;
        const ValueRecord* name = values.Find(CZELString(L"Account name"));
        CZELString protocol = record.protocol.GetString();
        out.push_back(std::wstring(protocol.GetBuffer(), size_t(protocol.GetLength())) + L"/" +
                      (name ? std::wstring(name->ReadString(false).GetBuffer(), size_t(name->GetLength())) : L""));
    }
    return out;
}

// The blob a run writes back: what was read made live again, the rest carried to its place.
Bytes BuiltAgain(const Bytes& blob)
{
    AccountsData::Parsed parsed = AccountsData::Parse(blob.data(), unsigned(blob.size()));
    std::vector<ValueRecordList> lists(parsed.records.size());
    std::vector<AccountsData::LiveAccount> live;
    std::vector<AccountsData::CarriedRecord> carried;
    for (size_t i = 0; i < parsed.records.size(); ++i) {
        const AccountsData::StoredRecord& record = parsed.records[i];
        if (record.protocol != ZEL_GUID_NULL && AccountsData::ReadValues(record, lists[i]))
            live.push_back({record.protocol, &lists[i]});
        else
            carried.push_back({unsigned(i), record.raw});
    }
    Bytes out;
    EXPECT_TRUE(AccountsData::Build(live, carried, parsed.tail, out));
    return out;
}

}  // namespace

// The stored form, byte for byte: 38-byte GUID names, little-endian lengths, the values inside.
TEST(AccountsData, BuildWritesTheStoredForm)
{
    ValueRecordList values;
    ValueRecord port(CZELString(L"Port"));
    port.WriteInt(5190);
    values.Add(port);
    ValueRecordList empty;

    Bytes blob;
    ASSERT_TRUE(AccountsData::Build({{GUID_WEX_PROTOCOL, &values}, {GUID_WEX_PROTOCOL, &empty}}, {}, {}, blob));
    EXPECT_EQ(blob, Join({Record(kWex, kPortValue), Record(kWex, {})}));
    EXPECT_EQ(blob[0], 38);
    EXPECT_EQ(blob.size(), size_t(43 + kPortValue.size() + 43));
}

TEST(AccountsData, ParseKeepsEveryWholeRecordAndTheDamagedEnd)
{
    Bytes good = Record(kWex, kPortValue);
    Bytes unknown = Record("not a guid", {1, 2, 3});
    Bytes second = Record(kOther, {});
    Bytes tail = {38, 'x', 'y'};  // a name that runs past the end
    struct Case {
        const char* name;
        Bytes blob;
        size_t records;
        Bytes tail;
    } cases[] = {
        {"empty", {}, 0, {}},
        {"whole records", Join({good, unknown, second}), 3, {}},
        {"a damaged end", Join({good, unknown, tail}), 2, tail},
        {"damage first, a whole record after it", Join({tail, good}), 2, {}},
        {"damage between, whole records after it", Join({good, tail, unknown, second}), 3, {}},
        {"a data length one past the end", Join({good, Bytes(good.begin(), good.end() - 1)}), 1,
         Bytes(good.begin(), good.end() - 1)},
        {"a header cut short", Join({good, Bytes{38, 0}}), 1, Bytes{38, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountsData::Parsed parsed = AccountsData::Parse(c.blob.data(), unsigned(c.blob.size()));
        EXPECT_EQ(parsed.records.size(), c.records);
        EXPECT_EQ(parsed.tail, c.tail);
        // Nothing is lost: records and tail give back the input.
        Bytes again;
        for (const AccountsData::StoredRecord& record : parsed.records)
            again.insert(again.end(), record.raw.begin(), record.raw.end());
        again.insert(again.end(), parsed.tail.begin(), parsed.tail.end());
        EXPECT_EQ(again, c.blob);
    }

    // Every truncation of a good blob parses without reading past its end.
    Bytes blob = Join({good, unknown, second});
    for (size_t cut = 0; cut <= blob.size(); ++cut) {
        AccountsData::Parsed parsed = AccountsData::Parse(blob.data(), unsigned(cut));
        size_t total = parsed.tail.size();
        for (const AccountsData::StoredRecord& record : parsed.records) total += record.raw.size();
        ASSERT_EQ(total, cut);
    }
}

TEST(AccountsData, RecordNamesAndValues)
{
    Bytes blob = Join({Record(kWex, kPortValue), Record("garbage", {}), Record(kOther, {1, 2, 3}), Record(kOther, {})});
    AccountsData::Parsed parsed = AccountsData::Parse(blob.data(), unsigned(blob.size()));
    ASSERT_EQ(parsed.records.size(), 4u);
    EXPECT_EQ(parsed.records[0].protocol, GUID_WEX_PROTOCOL);
    EXPECT_EQ(parsed.records[1].protocol, ZEL_GUID_NULL);
    EXPECT_EQ(parsed.records[2].protocol, kOtherGuid);

    ValueRecordList values;
    EXPECT_TRUE(AccountsData::ReadValues(parsed.records[0], values));
    ASSERT_EQ(values.GetCount(), 1);
    EXPECT_EQ(values.Find(CZELString(L"port"))->ReadInt(), 5190);

    // Values that do not read back whole are refused, not cut.
    EXPECT_FALSE(AccountsData::ReadValues(parsed.records[2], values));
    EXPECT_EQ(values.GetCount(), 0);

    EXPECT_TRUE(AccountsData::ReadValues(parsed.records[3], values));
    EXPECT_EQ(values.GetCount(), 0);
}

// A value name that is no UTF-8 reads as replacement characters, which the account would save in its
// place: of another byte count, or (a lead byte taking the bytes after it) of the same. Such values
// are refused, so the record goes back as stored.
TEST(AccountsData, ValuesNamedByBytesThatAreNoUtf8AreRefused)
{
    for (const StoreTest::NameThatIsNoUtf8& c : StoreTest::NamesThatAreNoUtf8()) {
        SCOPED_TRACE(c.name);
        Bytes blob = Record(kWex, Join({kPortValue, Record(c.bytes, {1})}));
        AccountsData::Parsed parsed = AccountsData::Parse(blob.data(), unsigned(blob.size()));
        ASSERT_EQ(parsed.records.size(), 1u);
        ValueRecordList values;
        EXPECT_FALSE(AccountsData::ReadValues(parsed.records[0], values));
        EXPECT_EQ(values.GetCount(), 0);
    }
}

// Records that were not accounts in this run go back to their places, and the damaged end last.
TEST(AccountsData, CarriedRecordsGoBackToTheirPlaces)
{
    ValueRecordList none;
    Bytes a = Record(kWex, {});
    Bytes carriedOne = Record(kOther, {9});
    Bytes carriedTwo = Record("junk name", {8, 8});
    Bytes tail = {200, 1};
    struct Case {
        const char* name;
        int live;
        std::vector<unsigned> positions;
        Bytes expected;
    } cases[] = {
        {"between two accounts", 2, {1}, Join({a, carriedOne, a})},
        {"first", 2, {0}, Join({carriedOne, a, a})},
        {"past the accounts left", 1, {3}, Join({a, carriedOne})},
        {"two, given out of order", 2, {3, 0}, Join({carriedTwo, a, a, carriedOne})},
        {"no accounts", 0, {1, 0}, Join({carriedTwo, carriedOne})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AccountsData::LiveAccount> live(size_t(c.live),
                                                    AccountsData::LiveAccount{GUID_WEX_PROTOCOL, &none});
        std::vector<AccountsData::CarriedRecord> carried;
        const Bytes* raws[] = {&carriedOne, &carriedTwo};
        for (size_t i = 0; i < c.positions.size(); ++i) carried.push_back({c.positions[i], *raws[i]});
        Bytes blob;
        ASSERT_TRUE(AccountsData::Build(live, carried, {}, blob));
        EXPECT_EQ(blob, c.expected);
        ASSERT_TRUE(AccountsData::Build(live, carried, tail, blob));
        EXPECT_EQ(blob, Join({c.expected, tail}));
    }
}

// A damaged length of the first account's record, shorter or longer than what it holds, or its name's
// length byte: the accounts after it are still read, and a length that only reached too far costs
// nothing.
TEST(AccountsData, ADamagedLengthCostsNoAccountAfterIt)
{
    const Bytes first = Record(kWex, Join({Record("Account name", {'1', '1', '1'}), kPortValue}));
    const Bytes second = Record(kOther, Record("Account name", {'b', 'o', 'b'}));
    const Bytes third = Record(kWex, Record("Account name", {'2', '2', '2'}));
    const auto withLength = [&](unsigned length) {
        Bytes bytes = first;
        for (size_t i = 0; i < 4; ++i) bytes[39 + i] = (unsigned char)(length >> (8 * i));
        return Join({bytes, second, third});
    };
    const unsigned own = unsigned(first.size() - 43);
    Bytes nameLength = Join({first, second, third});
    nameLength[0] = 0x15;
    const struct {
        const char* name;
        Bytes blob;
        size_t firstRead;  // 1 when the first account still reads
    } cases[] = {
        {"shorter", withLength(own - 7), 0},
        {"reaching into the next record's name", withLength(own + 1), 1},
        {"reaching into the next record's values", withLength(own + 50), 1},
        {"running past the end", withLength(own + 1000), 0},
        {"the largest", withLength(0xFFFFFFFFu), 0},
        {"the name's length byte", nameLength, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountsData::Parsed parsed = AccountsData::Parse(c.blob.data(), unsigned(c.blob.size()));
        std::vector<std::string> names;
        for (const AccountsData::StoredRecord& record : parsed.records) {
            ValueRecordList values;
            if (!AccountsData::ReadValues(record, values)) continue;
            CZELString name = values.Find(CZELString(L"Account name"))->ReadString(false);
            names.push_back(std::string(name.GetBuffer(), name.GetBuffer() + name.GetLength()));
        }
        std::vector<std::string> expected = {"bob", "222"};
        if (c.firstRead) expected.insert(expected.begin(), "111");
        EXPECT_EQ(names, expected);
        // Nothing is lost: a record that only reached too far goes back with the length of what it
        // holds, every other byte as it was.
        Bytes again;
        for (const AccountsData::StoredRecord& record : parsed.records)
            again.insert(again.end(), record.raw.begin(), record.raw.end());
        again.insert(again.end(), parsed.tail.begin(), parsed.tail.end());
        EXPECT_EQ(again, c.firstRead ? Join({first, second, third}) : c.blob);
    }
}

// The first account's length grown and its port value's set to 0, as seeded rounds met: the walk
// through its values reads the port's four bytes as the start of a record that passes over the second
// account's start and ends where the third one begins. The accounts after it are read, and again once
// the blob is built again.
TEST(AccountsData, AWalkPassingOverAnAccountsStartCostsNoAccount)
{
    const std::vector<Bytes> accounts = ThreeAccounts();
    const Bytes good = Join({accounts[0], accounts[1], accounts[2]});
    const std::vector<std::wstring> all = AccountsRead(good);
    ASSERT_EQ(all.size(), 3u);
    const struct {
        const char* name;
        std::vector<RecordBytes::ByteChange> changes;
    } cases[] = {
        {"its length 149", {{39, 33, 149}, {68, 4, 0}}},
        {"its length 169", {{39, 33, 169}, {68, 4, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes blob = good;
        ASSERT_TRUE(RecordBytes::Damage(blob, c.changes));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "as stored" : "built again");
            const std::vector<std::wstring> found = AccountsRead(blob);
            for (size_t i = 1; i < 3; ++i)
                EXPECT_NE(std::find(found.begin(), found.end(), all[i]), found.end())
                    << "lost " << std::string(all[i].begin(), all[i].end());
            blob = BuiltAgain(blob);
        }
    }
}

// Seeded damage of one account's record (a byte changed, a bit flipped, its length or one of its
// values' set to 0, 1, the largest, one off or to reach some byte after it), and truncations of the
// last one: the other accounts read as they were, and are still there after the blob is built again as a
// run builds it (the accounts read made live, the rest carried).
TEST(AccountsData, DamageToOneAccountCostsNoOtherAccount)
{
    const std::vector<Bytes> accounts = ThreeAccounts();
    const Bytes good = Join({accounts[0], accounts[1], accounts[2]});
    const std::vector<std::wstring> all = AccountsRead(good);
    ASSERT_EQ(all.size(), 3u);
    std::mt19937 random(1234);
    for (int round = 0; round < 18000; ++round) {
        const RecordBytes::DamageMode& mode = RecordBytes::kDamageModes[size_t(round / 3) % 4];
        SCOPED_TRACE("mutation round " + std::to_string(round) + ", " + mode.name);
        const size_t damagedAccount = size_t(round) % 3;
        size_t start = 0;
        for (size_t i = 0; i < damagedAccount; ++i) start += accounts[i].size();
        const size_t end = start + accounts[damagedAccount].size();
        // The 32-bit lengths: the record's and its values'.
        std::vector<size_t> fields{start + 39};
        for (size_t at = start + 43; at < end; at += 1 + good[at] + 4 + good[at + 1 + good[at]])
            fields.push_back(at + 1 + good[at]);
        Bytes blob = good;
        const int edits = mode.edits ? mode.edits : 2 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = start + random() % (end - start);
            switch (mode.lengthsOnly ? 3 : random() % 5) {
            case 0: blob[at] = (unsigned char)random(); break;
            case 1: blob[at] ^= (unsigned char)(1u << (random() % 8)); break;
            case 2: blob[at] = (random() & 1) ? 0xFF : 0x00; break;
            default: {
                const size_t field = fields[random() % fields.size()];
                const unsigned length = blob[field] | blob[field + 1] << 8 | blob[field + 2] << 16 |
                                        unsigned(blob[field + 3]) << 24;
                const unsigned toEnd = unsigned(blob.size() - field - 4);
                const unsigned choices[] = {0u,         1u,    0xFFFFFFFFu, length - 1,
                                            length + 1, toEnd, toEnd + 1,   unsigned(random() % (toEnd + 8))};
                const unsigned chosen = choices[random() % 8];
                const unsigned set = mode.edits == 2 ? RecordBytes::OffEveryBoundary(good, field, chosen) : chosen;
                for (size_t i = 0; i < 4; ++i) blob[field + i] = (unsigned char)(set >> (8 * i));
            }
            }
        }
        if (damagedAccount == 2 && round % 4 == 2) blob.resize(start + random() % (end - start));
        std::string changes = "size " + std::to_string(blob.size());
        for (size_t i = 0; i < blob.size(); ++i)
            if (blob[i] != good[i]) changes += " " + std::to_string(i) + ":" + std::to_string(good[i]) + ">" + std::to_string(blob[i]);
        SCOPED_TRACE(changes);
        std::vector<std::wstring> others;
        for (size_t i = 0; i < 3; ++i)
            if (i != damagedAccount) others.push_back(all[i]);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "as stored" : "built again");
            const std::vector<std::wstring> found = AccountsRead(blob);
            if (mode.othersRead) {
                for (const std::wstring& account : others)
                    ASSERT_NE(std::find(found.begin(), found.end(), account), found.end())
                        << "lost " << std::string(account.begin(), account.end());
            }
            blob = BuiltAgain(blob);
        }
    }
}
