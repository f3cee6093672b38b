// DelayedPost through a real bus: what it posts and when, that stopping or destroying it before the
// delay posts nothing, and that no thread of it outlives its owner's stop.
#include "Zel/core/plugin/DelayedPost.h"

#include "Zel/core/tests/BusTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using BusTest::RecordingReceiver;
using BusTest::TestClass;

// Long enough that no loaded machine reaches it while a test stops the post first.
const unsigned kNeverMs = 60000;

class DelayedPostTest : public ::testing::Test {
protected:
    DelayedPostTest() : queue(bus.CreateQueue(&receiver, CZELString(L"delayed post test"))) {}
    ~DelayedPostTest() override { bus.DestroyQueue(queue); }

    bool Start(DelayedPost& post, intptr_t value, unsigned delayMs, bool repeat = false)
    {
        return post.Start(&bus, queue, TestClass, 42, value, delayMs, CZELString(L"delayed post"), repeat);
    }

    // What reached the queue, once everything posted so far has been handled.
    std::vector<BusTest::Delivery> Delivered()
    {
        BusTest::Flush(bus, queue);
        return receiver.Deliveries();
    }

    Services::CServicesManager bus;
    RecordingReceiver receiver;
    const int queue;
};

TEST_F(DelayedPostTest, PostsItsMessageOnceAfterTheDelay)
{
    ASSERT_GT(queue, 0);
    const unsigned delay = 300;
    DelayedPost post;
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(Start(post, 7, delay));
    EXPECT_TRUE(post.IsStarted());
    EXPECT_EQ(DelayedPost::LiveThreads(), 1);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return receiver.Count() == 1; }));
    // The tick count moves in steps of up to 16 ms.
    EXPECT_GE(GetTickCount64() - started, ULONGLONG(delay) - 20);
    const BusTest::Delivery got = receiver.Deliveries()[0];
    EXPECT_TRUE(got.msgClass == TestClass);
    EXPECT_EQ(got.code, 42);
    EXPECT_EQ(got.v1, 7);
    EXPECT_EQ(got.v2, -1);
    // Posted, the thread ends by itself; the post stays started until its owner stops it.
    EXPECT_TRUE(BusTest::WaitUntil([] { return DelayedPost::LiveThreads() == 0; }));
    EXPECT_TRUE(post.IsStarted());
    Sleep(2 * delay);
    EXPECT_EQ(Delivered().size(), 1u);
    post.Stop();
    EXPECT_FALSE(post.IsStarted());
}

TEST_F(DelayedPostTest, RepeatsAfterEveryDelayUntilStopped)
{
    ASSERT_GT(queue, 0);
    DelayedPost post;
    ASSERT_TRUE(Start(post, 3, 20, true));
    ASSERT_TRUE(BusTest::WaitUntil([&] { return receiver.Count() >= 3; }));
    post.Stop();
    EXPECT_EQ(DelayedPost::LiveThreads(), 0);
    const size_t posted = Delivered().size();
    Sleep(200);
    EXPECT_EQ(Delivered().size(), posted);
    for (const BusTest::Delivery& got : receiver.Deliveries()) EXPECT_EQ(got.v1, 3);
}

// However its owner ends it before the delay, nothing is posted, and its thread has ended by the
// time the owner goes on.
TEST_F(DelayedPostTest, EndedBeforeTheDelayPostsNothingAndLeavesNoThread)
{
    ASSERT_GT(queue, 0);
    const struct {
        const char* name;
        bool repeat;
        std::function<void(std::unique_ptr<DelayedPost>&)> end;
    } cases[] = {
        {"stopped", false, [](std::unique_ptr<DelayedPost>& post) { post->Stop(); }},
        {"stopped twice", false, [](std::unique_ptr<DelayedPost>& post) { post->Stop(); post->Stop(); }},
        {"destroyed", false, [](std::unique_ptr<DelayedPost>& post) { post.reset(); }},
        {"repeating, destroyed", true, [](std::unique_ptr<DelayedPost>& post) { post.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DelayedPost> post(new DelayedPost);
        ASSERT_TRUE(Start(*post, 1, kNeverMs, c.repeat));
        EXPECT_EQ(DelayedPost::LiveThreads(), 1);
        const ULONGLONG started = GetTickCount64();
        c.end(post);
        EXPECT_EQ(DelayedPost::LiveThreads(), 0);
        // Signalled, the thread ends at once.
        EXPECT_LT(GetTickCount64() - started, ULONGLONG(5000));
        if (post) {
            EXPECT_FALSE(post->IsStarted());
        }
    }
    EXPECT_TRUE(Delivered().empty());
}

// Started again, the earlier run ends unposted: only the last one's message arrives.
TEST_F(DelayedPostTest, StartedAgainReplacesTheEarlierRun)
{
    ASSERT_GT(queue, 0);
    DelayedPost post;
    ASSERT_TRUE(Start(post, 1, kNeverMs));
    ASSERT_TRUE(Start(post, 2, 20));
    EXPECT_LE(DelayedPost::LiveThreads(), 1);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return receiver.Count() == 1; }));
    EXPECT_TRUE(BusTest::WaitUntil([] { return DelayedPost::LiveThreads() == 0; }));
    ASSERT_EQ(Delivered().size(), 1u);
    EXPECT_EQ(receiver.Deliveries()[0].v1, 2);
}

// A queue that has gone by the time the delay passes takes nothing; the thread still ends.
TEST_F(DelayedPostTest, AQueueGoneBeforeTheDelayIsPostedNothing)
{
    RecordingReceiver other;
    const int gone = bus.CreateQueue(&other, CZELString(L"gone"));
    ASSERT_GT(gone, 0);
    DelayedPost post;
    ASSERT_TRUE(post.Start(&bus, gone, TestClass, 42, 5, 50, CZELString(L"delayed post")));
    bus.DestroyQueue(gone);
    EXPECT_TRUE(BusTest::WaitUntil([] { return DelayedPost::LiveThreads() == 0; }));
    EXPECT_EQ(other.Count(), 0u);
}

// Without a bus there is nowhere to post: nothing starts.
TEST_F(DelayedPostTest, WithoutABusNothingStarts)
{
    DelayedPost post;
    EXPECT_FALSE(post.Start(nullptr, queue, TestClass, 42, 5, 20, CZELString(L"delayed post")));
    EXPECT_FALSE(post.IsStarted());
    EXPECT_EQ(DelayedPost::LiveThreads(), 0);
}

}  // namespace
