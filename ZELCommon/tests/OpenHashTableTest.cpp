#include "ZELCommon/OpenHashTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

struct Entry {
    int key = 0;
    std::unique_ptr<int> value;  // an entry that can only move
};

// Tables whose keys share few hashes, so runs of slots form, wrap past the array's end and are
// broken up by removals, checked step by step against a map.
void RunAgainstAMap(int distinctHashes, int keys, int steps, unsigned seed)
{
    OpenHashTable<Entry> table;
    std::map<int, int> model;
    std::mt19937 random(seed);
    // High hashes: their home slots lie near the array's end, so runs wrap past it.
    auto hashOf = [distinctHashes](int key) { return ~uint64_t(0) - uint64_t(key % distinctHashes); };
    for (int step = 0; step < steps; ++step) {
        const int key = int(random() % unsigned(keys));
        auto match = [key](const Entry& entry) { return entry.key == key; };
        if (model.count(key) && random() % 2) {
            ASSERT_TRUE(table.Remove(hashOf(key), match)) << "step " << step;
            model.erase(key);
        } else if (!model.count(key)) {
            table.Add(hashOf(key), Entry{key, std::unique_ptr<int>(new int(step))});
            model[key] = step;
        }
        ASSERT_EQ(model.size(), table.Count());
        for (int other = 0; other < keys; ++other) {
            const Entry* found = table.Find(hashOf(other), [other](const Entry& entry) { return entry.key == other; });
            auto kept = model.find(other);
            ASSERT_EQ(kept != model.end(), found != nullptr) << "key " << other << " at step " << step;
            if (found) {
                EXPECT_EQ(kept->second, *found->value);
            }
        }
    }
}

}  // namespace

TEST(OpenHashTable, EveryEntryStaysFoundAsOthersComeAndGo)
{
    struct Case {
        int distinctHashes, keys, steps;
    };
    const Case cases[] = {
        {1, 40, 600},      // every key in one run
        {3, 60, 800},      // a few runs that run into each other
        {7, 200, 2000},    // growth while runs wrap
        {1000, 300, 1500}, // hashes of their own
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distinctHashes);
        RunAgainstAMap(c.distinctHashes, c.keys, c.steps, seed++);
    }
}

TEST(OpenHashTable, EmptyTableAndMissingEntries)
{
    OpenHashTable<Entry> table;
    auto any = [](const Entry&) { return true; };
    EXPECT_EQ(nullptr, table.Find(5, any));
    EXPECT_FALSE(table.Remove(5, any));
    table.Add(0, Entry{7, nullptr});  // a zero hash is a hash like any other
    EXPECT_NE(nullptr, table.Find(0, any));
    EXPECT_EQ(nullptr, table.Find(0, [](const Entry& entry) { return entry.key == 8; }));
    EXPECT_TRUE(table.Remove(0, any));
    EXPECT_EQ(0u, table.Count());
    table.Add(9, Entry{1, nullptr});
    table.Clear();
    EXPECT_EQ(nullptr, table.Find(9, any));
    EXPECT_EQ(0u, table.Count());
}
