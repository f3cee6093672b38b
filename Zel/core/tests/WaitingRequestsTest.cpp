// The plug-ins' table of requests that wait for an answer: the newest up to its bound, found and
// taken by the caller's test.
#include "Zel/core/plugin/WaitingRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two requests may share a sequence, so the tests tell them apart by what, and compare lists of
// what to check the order too.
struct Request {
    unsigned sequence;
    std::string what;
};

std::vector<std::string> Whats(const std::vector<Request>& requests)
{
    std::vector<std::string> out;
    for (const Request& r : requests) out.push_back(r.what);
    return out;
}

// Walks the table from the oldest request to the newest without taking any, so it can be called
// between two steps of a test.
template <typename Table> std::vector<std::string> Left(const Table& table)
{
    std::vector<std::string> out;
    for (const Request& r : table) out.push_back(r.what);
    return out;
}

// The sequence is captured by value, so the test handed to the table does not depend on the
// argument's lifetime.
auto Sequence(unsigned sequence)
{
    return [sequence](const Request& r) { return r.sequence == sequence; };
}

}  // namespace

TEST(WaitingRequests, OnlyTheNewestUpToTheBoundWait)
{
    const struct {
        const char* name;
        size_t bound;
        size_t added;
        std::vector<std::string> left;
    } cases[] = {
        {"fewer than the bound", 3, 2, {"0", "1"}},
        {"as many as the bound", 3, 3, {"0", "1", "2"}},
        {"one more: the oldest gives way", 3, 4, {"1", "2", "3"}},
        {"many more", 3, 10, {"7", "8", "9"}},
        {"a bound of one", 1, 5, {"4"}},
        {"a bound of none keeps nothing", 0, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingRequests<Request> table(c.bound);
        // Each request is named by its index: with a bound of 3 and 10 added, 0 to 6 have given
        // way and 7, 8, 9 are left.
        for (size_t i = 0; i < c.added; ++i) table.Add({unsigned(i), std::to_string(i)});
        EXPECT_EQ(Left(table), c.left);
        EXPECT_EQ(table.Size(), c.left.size());
    }
}

TEST(WaitingRequests, AnAnswerTakesItsOwnRequestsAndLeavesTheRestInOrder)
{
    WaitingRequests<Request> table(10);
    for (const Request& r : std::vector<Request>{{1, "a"}, {2, "b"}, {1, "c"}, {3, "d"}, {1, "e"}}) table.Add(r);
    EXPECT_TRUE(table.Any(Sequence(3)));
    EXPECT_FALSE(table.Any(Sequence(4)));
    // ASSERT rather than EXPECT, because the next line reads through the pointer.
    ASSERT_NE(table.Find(Sequence(1)), nullptr);
    EXPECT_EQ(table.Find(Sequence(1))->what, "a");
    EXPECT_EQ(table.Find(Sequence(4)), nullptr);
    EXPECT_EQ(table.Size(), 5u) << "found, not taken";

    // Neither 0 nor the empty text belongs to a request in the table, so "a" below can only have
    // been written by TakeFirst.
    Request first{0, ""};
    ASSERT_TRUE(table.TakeFirst(Sequence(1), first));
    EXPECT_EQ(first.what, "a");
    EXPECT_EQ(Left(table), (std::vector<std::string>{"b", "c", "d", "e"}));

    // Dropped without being read: the oldest of that sequence only.
    table.Add({1, "f"});
    // Of sequence 1 the table now holds "c", "e" and "f"; only "c" may go.
    ASSERT_TRUE(table.RemoveFirst(Sequence(1)));
    EXPECT_EQ(Left(table), (std::vector<std::string>{"b", "d", "e", "f"}));
    EXPECT_FALSE(table.RemoveFirst(Sequence(4)));

    EXPECT_EQ(Whats(table.TakeAll(Sequence(1))), (std::vector<std::string>{"e", "f"}));
    EXPECT_EQ(Left(table), (std::vector<std::string>{"b", "d"}));

    // A sequence nobody waits for takes nothing and leaves the rest.
    Request none{9, "kept"};
    // The caller's object must stay as it was when nothing matches, hence the text "kept".
    EXPECT_FALSE(table.TakeFirst(Sequence(1), none));
    EXPECT_EQ(none.what, "kept");
    EXPECT_TRUE(table.TakeAll(Sequence(1)).empty());
    EXPECT_EQ(Left(table), (std::vector<std::string>{"b", "d"}));

    // Taken requests free their places: the bound counts those that wait.
    WaitingRequests<Request> small(2);
    small.Add({1, "x"});
    small.Add({2, "y"});
    // Only "y" waits after this, so "z" fits within the bound of 2 and pushes nothing out.
    small.TakeAll(Sequence(1));
    small.Add({3, "z"});
    EXPECT_EQ(Left(small), (std::vector<std::string>{"y", "z"}));
    small.Clear();
    EXPECT_EQ(small.Size(), 0u);
}
