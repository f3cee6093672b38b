// The connection service's own operations: the live set, the chunk queue, the counters and the
// traffic event, and its settings in the settings store.

#include "Zel/net/tests/NetTestSupport.h"

#include "Zel/core/settings/SettingsStore.h"
#include "Zel/net/ChunkQueue.h"
#include "ZELCommon/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace NetTest;

namespace {

// Exercises the connection service at three levels. Tests on this fixture use its ready-made bus,
// service and owner queue; the chunk queue tests work on a bare queue with no service; the
// settings and life tests build their own bus and service, because what they check happens while
// the service is constructed or destroyed. Events and notices travel through bus queues, so a test
// flushes the queue or sends an empty message behind them before it counts. Many tests never
// connect: a Send on an unconnected connection fails, yet is still counted and announced, which is
// enough for them.
class Service : public ConnectionFixture {};

// A queue that counts the traffic events it is sent.
class TrafficCounter : public QueueReceiver {
public:
    // The class and code are both checked because other messages reach this queue too: the empty
    // ones the tests send to flush it and, where the queue also owns a connection, that
    // connection's notices. Those are answered with 0 and left uncounted.
    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject*, CRefObject*) override
    {
        if (msgClass == GUID_CONNECTION_MANAGER && code == CM_TRAFFIC_EVENT) ++events;
        return 0;
    }
    // Atomic, so the test can read the count whichever thread delivers the events.
    std::atomic<int> events{0};
};

}  // namespace

TEST_F(Service, OperationsOnAPointerThatIsNotLiveTouchNothing)
{
    // Destroyed before any other connection is made, and none is made afterwards: a new one could
    // be given this same address and turn the stale pointer into a live one.
    CConnection* destroyed = manager.CreateConnection(owner.Handle());
    ASSERT_NE(destroyed, nullptr);
    ASSERT_EQ(manager.DestroyConnection(destroyed), 0);
    // No object lies at this address, so the service has to look the pointer up by value in its
    // live set. Following it first, even just to read a field, would crash the test.
    CConnection* neverCreated = reinterpret_cast<CConnection*>(intptr_t(0x1234));
    const struct {
        const char* name;
        CConnection* connection;
    } cases[] = {{"never created", neverCreated}, {"already destroyed", destroyed}, {"null", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[16];
        EXPECT_FALSE(manager.IsValidConnection(c.connection));
        EXPECT_EQ(manager.DestroyConnection(c.connection), CM_NOT_LIVE);
        EXPECT_EQ(manager.Connect(c.connection, manager.GetSettings()), CM_NOT_LIVE);
        EXPECT_EQ(manager.Send(c.connection, "x", 1, 0), CM_NOT_LIVE);
        EXPECT_EQ(manager.Receive(c.connection, buffer, sizeof buffer, 0), CM_NOT_LIVE);
        EXPECT_EQ(manager.CheckConnection(c.connection, 0), CM_NOT_LIVE);
        EXPECT_EQ(manager.CheckConnection(c.connection, 77), CM_NOT_LIVE);
        // Close gives nothing to compare; coming back from it with a dead pointer is the whole
        // check.
        manager.Close(c.connection);
        // A live connection is never offered 0 in the serial tests, so 0 can stand for "no such
        // connection" without being mistaken for a real Connect.
        EXPECT_EQ(manager.NextConnectSerial(c.connection), 0u);
        EXPECT_EQ(manager.ReservedSlot9(c.connection, 0), 0);
    }
    // Nothing was counted or sent for them.
    EXPECT_EQ(manager.GetBytesSent(), 0);
    // Notices arrive through the queue, so an empty list proves something only once the queue has
    // been worked off.
    owner.Flush();
    EXPECT_TRUE(owner.Messages().empty());
}

TEST_F(Service, ALiveConnectionIsCheckedWhateverTheSecondArgument)
{
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(manager.IsValidConnection(connection));
    // Zero, a small value, a negative one and the largest int all have to give the same answer:
    // only the connection decides the result.
    for (int argument : {0, 1, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(manager.CheckConnection(connection, argument), 0);
        EXPECT_EQ(manager.ReservedSlot9(connection, argument), 0);
    }
    // Closing keeps it live until it is destroyed.
    manager.Close(connection);
    EXPECT_TRUE(manager.IsValidConnection(connection));
    EXPECT_EQ(manager.DestroyConnection(connection), 0);
    EXPECT_FALSE(manager.IsValidConnection(connection));
}

TEST_F(Service, ManyConnectionsAreEachTheirOwn)
{
    std::vector<CConnection*> connections;
    for (int i = 0; i < 20; ++i) connections.push_back(manager.CreateConnection(owner.Handle()));
    for (CConnection* c : connections) EXPECT_TRUE(manager.IsValidConnection(c));
    // Destroys indexes 0, 2, up to 18, so each of the ten survivors has lost its neighbours in
    // creation order.
    for (size_t i = 0; i < connections.size(); i += 2) EXPECT_EQ(manager.DestroyConnection(connections[i]), 0);
    for (size_t i = 0; i < connections.size(); ++i) {
        bool destroyed = i % 2 == 0;
        // A destroyed address may be handed out again later; here nothing new was made.
        EXPECT_EQ(manager.IsValidConnection(connections[i]), !destroyed) << i;
    }
    // The odd ones are still live and have to go as well; a result of 0 here also shows that the
    // earlier removals did not take them out of the live set.
    for (size_t i = 1; i < connections.size(); i += 2) EXPECT_EQ(manager.DestroyConnection(connections[i]), 0);
}

TEST(ChunkQueue, AChunkIsTakenInPiecesOfTheCallersSize)
{
    CChunkQueue queue;
    // The chunk is three times the caller's buffer, so the queue has to remember how far into it
    // the last Take came: offsets 0, 100 and 200, then nothing.
    std::string chunk = PatternBytes(300);
    ASSERT_TRUE(queue.Append(chunk.data(), 300));
    std::string taken;
    char buffer[100];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(queue.Take(buffer, 100), 100);
        taken.append(buffer, 100);
    }
    // An empty queue answers 0, which here says only that nothing is waiting, not that a
    // connection has ended.
    EXPECT_EQ(queue.Take(buffer, 100), 0);
    EXPECT_EQ(taken, chunk);
}

TEST(ChunkQueue, OneCallTakesAtMostOneChunk)
{
    CChunkQueue queue;
    ASSERT_TRUE(queue.Append("abc", 3));
    ASSERT_TRUE(queue.Append("defg", 4));
    // Has room for both chunks, seven bytes in all, so the 3 returned by the first Take comes from
    // the chunk's end and not from the buffer's size.
    char buffer[2048];
    EXPECT_EQ(queue.Take(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // A buffer smaller than the chunk splits it: "de" now, and the remaining "fg" on the next
    // call, even though that call offers far more room.
    EXPECT_EQ(queue.Take(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(queue.Take(buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "fg");
    EXPECT_EQ(queue.Take(buffer, sizeof buffer), 0);
}

namespace {

// Queues run between two one-byte chunks, the run through append, and takes it all back: the first
// chunk in two pieces, the rest whole, each no longer than the limit.
void ExpectRunTakenAsChunks(CChunkQueue& queue, const std::string& run, const std::function<bool()>& append)
{
    const size_t length = run.size();
    ASSERT_TRUE(queue.Append("<", 1));
    ASSERT_TRUE(append());
    ASSERT_TRUE(queue.Append(">", 1));
    // Rounds up, so MaxChunk bytes make one chunk and MaxChunk + 1 make two.
    const size_t chunks = (length + CChunkQueue::MaxChunk - 1) / CChunkQueue::MaxChunk;
    // The two extra chunks are the one-byte markers around the run. They show that a run neither
    // merges with its neighbours nor overtakes them.
    EXPECT_EQ(queue.Count(), int(chunks + 2));
    char buffer[3000];
    ASSERT_EQ(queue.Take(buffer, sizeof buffer), 1);
    std::string taken;
    // Taking a single byte leaves the first chunk begun, so the next Take has to go on from inside
    // the run. This call is not counted in takes.
    ASSERT_EQ(queue.Take(buffer, 1), 1);
    taken.append(buffer, 1);
    size_t takes = 0;
    while (taken.size() < length) {
        int got = queue.Take(buffer, sizeof buffer);
        // Without this stop a queue that lost bytes would answer 0 for ever and the loop would
        // never end.
        ASSERT_GT(got, 0) << takes;
        ASSERT_LE(got, int(CChunkQueue::MaxChunk)) << takes;
        taken.append(buffer, size_t(got));
        ++takes;
    }
    // A run of one byte was used up by the single-byte Take above, so no takes remain. In longer
    // runs that Take only shortens the first chunk: MaxChunk + 1 bytes give one take of MaxChunk -
    // 1 and one of 1, still two for two chunks.
    EXPECT_EQ(takes, length == 1 ? 0 : chunks);
    EXPECT_EQ(taken, run);
    ASSERT_EQ(queue.Take(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], '>');
    EXPECT_EQ(queue.Count(), 0);
}

}  // namespace

TEST(ChunkQueue, ARunIsTakenAsChunksOfAtMostMaxBytes)
{
    // One byte, both sides of a chunk's edge and the edge itself, then long runs, one of them with
    // a few bytes over.
    const size_t lengths[] = {1, CChunkQueue::MaxChunk - 1, CChunkQueue::MaxChunk, CChunkQueue::MaxChunk + 1,
                              64 * 1024, 64 * 1024 + 7};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        CChunkQueue queue;
        const std::string run = PatternBytes(length);
        ExpectRunTakenAsChunks(queue, run, [&] { return queue.AppendRun(run.data(), run.size()); });
    }
    // A run left queued goes with the queue.
    CChunkQueue left;
    std::string run = PatternBytes(5000);
    ASSERT_TRUE(left.AppendRun(run.data(), run.size()));
    char buffer[100];
    ASSERT_EQ(left.Take(buffer, sizeof buffer), 100);
    // A run with no data or no length is refused with false and leaves the queue as it was, like a
    // single chunk.
    EXPECT_FALSE(left.AppendRun(nullptr, 4));
    EXPECT_FALSE(left.AppendRun(run.data(), 0));
}

TEST(ChunkQueue, AReceivedRoomIsTakenAsChunksAndReusedUntilDropped)
{
    const size_t lengths[] = {1, CChunkQueue::MaxChunk + 1, CChunkQueue::RoomBytes};
    CChunkQueue queue;
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        // A room belongs to the caller from TakeRoom until it goes back, either filled through
        // AppendRoom or unused through KeepRoom. The worker's receive loop follows the same order
        // around recv.
        char* room = queue.TakeRoom();
        ASSERT_NE(room, nullptr);
        const std::string bytes = PatternBytes(length);
        memcpy(room, bytes.data(), length);
        ExpectRunTakenAsChunks(queue, bytes, [&] { return queue.AppendRoom(room, length); });
    }

    // Spent while more waits behind it, a room is received into again.
    char* room = queue.TakeRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(queue.AppendRoom(room, CChunkQueue::MaxChunk * 2));
    ASSERT_TRUE(queue.Append("x", 1));
    char buffer[CChunkQueue::MaxChunk];
    for (int i = 0; i < 2; ++i) ASSERT_EQ(queue.Take(buffer, sizeof buffer), CChunkQueue::MaxChunk);
    // The "x" is still waiting, so the room comes back without the queue having to run empty
    // first.
    EXPECT_EQ(queue.TakeRoom(), room);

    // A room that received nothing usable queues nothing and is kept.
    for (size_t length : {size_t(0), size_t(CChunkQueue::RoomBytes) + 1}) {
        SCOPED_TRACE(length);
        // A refused AppendRoom still takes the room back, as the next TakeRoom shows by returning
        // the same one. A caller must therefore not pass it to KeepRoom after a failure, or it
        // would be handed in twice.
        EXPECT_FALSE(queue.AppendRoom(room, length));
        // The one chunk counted is the "x" from before; the refused room added nothing.
        EXPECT_EQ(queue.Count(), 1);
        EXPECT_EQ(queue.TakeRoom(), room);
    }
    queue.KeepRoom(room);
    EXPECT_EQ(queue.TakeRoom(), room);
    EXPECT_FALSE(queue.AppendRoom(nullptr, 1));
    queue.KeepRoom(room);
    ASSERT_EQ(queue.Take(buffer, sizeof buffer), 1);
    EXPECT_EQ(queue.Count(), 0);

    // An owner that keeps up takes everything after each receive: the spent rooms stay for the
    // next ones (each fresh room's first touches cost more than its receive), two at most, until
    // the worker drops them.
    char* first = queue.TakeRoom();
    char* second = queue.TakeRoom();
    char* third = queue.TakeRoom();
    ASSERT_TRUE(first && second && third);
    for (char* spent : {first, second, third}) {
        ASSERT_TRUE(queue.AppendRoom(spent, 10));
        ASSERT_EQ(queue.Take(buffer, sizeof buffer), 10);
        EXPECT_EQ(queue.Count(), 0);
    }
    char* again = queue.TakeRoom();
    // Which of the three rooms were kept is left open; it matters only that a used one comes back
    // rather than a fresh one.
    EXPECT_TRUE(again == first || again == second || again == third);
    // The room has to be handed back before the count below: while the test holds it, the queue
    // has one fewer to drop.
    queue.KeepRoom(again);
    EXPECT_EQ(queue.DropKeptRooms(), CChunkQueue::KeptRooms);
    EXPECT_EQ(queue.DropKeptRooms(), 0);

    // A room that received little is copied out and free again while its bytes wait, so waiting
    // bytes hold no more than their share of the rooms; a room received nearly full waits itself.
    const struct {
        size_t length;
        bool roomFreeAtOnce;
    } fills[] = {{1, true}, {CChunkQueue::FullRoomBytes - 1, true}, {CChunkQueue::FullRoomBytes, false},
                 {CChunkQueue::RoomBytes, false}};
    for (const auto& fill : fills) {
        SCOPED_TRACE(fill.length);
        // A queue of its own for each fill: a room kept from an earlier case could otherwise be
        // the one TakeRoom returns, and the comparison below would say nothing.
        CChunkQueue filled;
        char* received = filled.TakeRoom();
        ASSERT_NE(received, nullptr);
        const std::string bytes = PatternBytes(fill.length);
        memcpy(received, bytes.data(), fill.length);
        ASSERT_TRUE(filled.AppendRoom(received, fill.length));
        char* next = filled.TakeRoom();
        // Getting the same address back means AppendRoom copied the bytes out and freed the room.
        // A different address means the room itself is waiting in the queue. The change falls
        // exactly at FullRoomBytes.
        EXPECT_EQ(next == received, fill.roomFreeAtOnce);
        filled.KeepRoom(next);
        std::string taken;
        for (int count; (count = filled.Take(buffer, sizeof buffer)) > 0;) taken.append(buffer, size_t(count));
        // Compared as a plain condition, so a mismatch does not print both strings, which can be a
        // whole room long.
        EXPECT_TRUE(taken == bytes);
    }

    // A room left queued, and a kept one, go with the queue.
    room = queue.TakeRoom();
    ASSERT_TRUE(queue.AppendRoom(room, CChunkQueue::MaxChunk * 3));
    queue.KeepRoom(queue.TakeRoom());
}

TEST(ChunkQueue, ChunksOutsideOneToMaxBytesAreRefused)
{
    CChunkQueue queue;
    // One byte longer than a chunk may be, so the same data serves the case at the limit and the
    // one just past it.
    std::string big = PatternBytes(CChunkQueue::MaxChunk + 1);
    const struct {
        const char* name;
        const char* data;
        int length;
        bool stored;
    } cases[] = {
        {"empty", "x", 0, false},
        {"negative", "x", -5, false},
        {"null", nullptr, 4, false},
        {"one over the limit", big.data(), CChunkQueue::MaxChunk + 1, false},
        {"at the limit", big.data(), CChunkQueue::MaxChunk, true},
        {"one byte", "x", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queue.Append(c.data, c.length), c.stored);
    }
    // Only the last two cases were stored; the four refused ones left no empty entries behind.
    EXPECT_EQ(queue.Count(), 2);
    // Odd buffers take nothing and break nothing.
    char buffer[8];
    EXPECT_EQ(queue.Take(buffer, 0), 0);
    EXPECT_EQ(queue.Take(buffer, -3), 0);
    EXPECT_EQ(queue.Take(nullptr, 8), 0);
    EXPECT_EQ(queue.Count(), 2);
}

TEST(ChunkQueue, IsFullPastItsBoundAndSignalsOnceTakenDownToHalf)
{
    CChunkQueue queue;
    ASSERT_NE(queue.Drained(), nullptr);
    const std::string run = PatternBytes(CChunkQueue::MaxWaitingBytes);
    ASSERT_TRUE(queue.AppendRun(run.data(), run.size()));
    EXPECT_FALSE(queue.IsFull()) << "exactly the bound is not past it";
    // The bound is exclusive: MaxWaitingBytes may wait, and this single byte more makes the queue
    // full.
    ASSERT_TRUE(queue.Append("x", 1));
    EXPECT_TRUE(queue.IsFull());

    // Taken down to one kilobyte above half: still no signal; the next kilobyte signals, once.
    char buffer[CChunkQueue::MaxChunk];
    // MaxWaitingBytes + 1 bytes are waiting. When the difference is a whole number of chunks, this
    // many takes leave ResumeBytes + 1, just above the level that signals.
    const size_t chunksToHalf = (CChunkQueue::MaxWaitingBytes - CChunkQueue::ResumeBytes) / CChunkQueue::MaxChunk;
    for (size_t i = 0; i < chunksToHalf; ++i) ASSERT_EQ(queue.Take(buffer, sizeof buffer), CChunkQueue::MaxChunk);
    // A wait of 0 only looks at the event and returns at once.
    EXPECT_EQ(WaitForSingleObject(queue.Drained(), 0), DWORD(WAIT_TIMEOUT));
    // Full and drained are separate levels: the queue stops being full as soon as it is back
    // within its bound, but a waiting worker is woken only at the lower one, so the two do not
    // alternate with each chunk.
    EXPECT_FALSE(queue.IsFull());
    ASSERT_EQ(queue.Take(buffer, sizeof buffer), CChunkQueue::MaxChunk);
    // This wait also uses up the signal, as it does with an auto-reset event; with a manual-reset
    // one the last check below would still find it set.
    EXPECT_EQ(WaitForSingleObject(queue.Drained(), 0), DWORD(WAIT_OBJECT_0));
    ASSERT_EQ(queue.Take(buffer, sizeof buffer), CChunkQueue::MaxChunk);
    EXPECT_EQ(WaitForSingleObject(queue.Drained(), 0), DWORD(WAIT_TIMEOUT)) << "signalled again without a new full";
}

// A peer that sends a byte per segment makes a chunk, a heap block and a notice of each byte: the
// bound counts chunks too, or 4 MB of them would cost hundreds of megabytes.
TEST(ChunkQueue, IsFullPastItsChunkBoundHoweverSmallTheChunks)
{
    const int chunkBound = CChunkQueue::MaxWaitingChunks;
    const struct {
        const char* name;
        int length;  // of each chunk
    } cases[] = {{"one byte", 1}, {"seven bytes", 7}, {"a hundred bytes", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChunkQueue queue;
        const std::string chunk = PatternBytes(size_t(c.length));
        // Even at a hundred bytes a chunk, the total has to stay within the byte bound, or IsFull
        // would already be true here and the chunk bound would go untested.
        for (int i = 0; i < chunkBound; ++i) ASSERT_TRUE(queue.Append(chunk.data(), c.length));
        EXPECT_FALSE(queue.IsFull()) << "exactly the bound is not past it";
        ASSERT_TRUE(queue.Append(chunk.data(), c.length));
        EXPECT_TRUE(queue.IsFull());

        // Taken down to one chunk above half: still no signal; the next chunk signals.
        char buffer[CChunkQueue::MaxChunk];
        // The bound plus one chunks are waiting, and these takes leave ResumeChunks + 1. With a
        // bound of 8 and a resume level of 4, nine would wait, four takes would leave five, and
        // the next one, reaching four, would signal.
        for (int i = 0; i < chunkBound + 1 - CChunkQueue::ResumeChunks - 1; ++i)
            ASSERT_EQ(queue.Take(buffer, sizeof buffer), c.length);
        EXPECT_EQ(WaitForSingleObject(queue.Drained(), 0), DWORD(WAIT_TIMEOUT));
        EXPECT_FALSE(queue.IsFull());
        ASSERT_EQ(queue.Take(buffer, sizeof buffer), c.length);
        EXPECT_EQ(WaitForSingleObject(queue.Drained(), 0), DWORD(WAIT_OBJECT_0));
    }
}

TEST_F(Service, ReceiveCountsBytesAndFiresTheTrafficEvent)
{
    TrafficCounter traffic;
    int queue = bus.CreateQueue(&traffic, L"Traffic");
    ASSERT_NE(bus.Subscribe(GUID_CONNECTION_MANAGER, CM_TRAFFIC_EVENT, queue), 0);
    // After sending, the server goes on reading, which keeps its side open, so the connection does
    // not end while the test is still taking the data.
    ScriptedServer server([](SOCKET s) {
        SendAllBytes(s, PatternBytes(300));
        ReceiveAll(s);
    });
    // The test makes each Receive itself; an owner that took the data on its notices would leave
    // nothing to count here.
    owner.autoReceive = false;
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", server.Port())), 0);
    ASSERT_TRUE(owner.WaitFor(CM_DATA_RECEIVED));
    // Let everything in flight arrive; one 300-byte send on loopback comes as one chunk or a few.
    Sleep(200);
    std::string taken;
    char buffer[100];
    int calls = 0;
    // The call that returns 0 ends the loop before calls is raised, so only calls that took bytes
    // count. One chunk of 300 takes three calls, but two of 150 take four (100, 50, 100, 50),
    // which is why the events are compared with calls and not with 3.
    for (int n; (n = manager.Receive(connection, buffer, 100, 0)) > 0; ++calls) taken.append(buffer, size_t(n));
    EXPECT_EQ(taken, PatternBytes(300));
    EXPECT_EQ(manager.GetBytesReceived(), 300);
    EXPECT_EQ(manager.Receive(connection, buffer, 100, 0), 0);
    // Goes into the queue behind the traffic events, so they have been handled by the time the
    // count is read.
    bus.SendMessage(queue, ZEL_GUID_NULL, 0, nullptr, nullptr, true);
    EXPECT_EQ(traffic.events, calls) << "one event per Receive that took bytes, none for empty ones";
    manager.Close(connection);
    manager.DestroyConnection(connection);
    // The queue holds a pointer to traffic, a local object, so it has to go before the test
    // returns.
    bus.DestroyQueue(queue);
}

TEST_F(Service, SendCountsBytesAndFiresTheTrafficEventEvenWhenItFails)
{
    TrafficCounter traffic;
    int queue = bus.CreateQueue(&traffic, L"Traffic");
    ASSERT_NE(bus.Subscribe(GUID_CONNECTION_MANAGER, CM_TRAFFIC_EVENT, queue), 0);
    CConnection* connection = manager.CreateConnection(owner.Handle());
    // The connection was never connected, so Send fails, yet its 10 bytes are counted; with the 3
    // of the next call that makes 13.
    EXPECT_EQ(manager.Send(connection, "0123456789", 10, 0), -1);
    EXPECT_EQ(manager.Send(connection, "abc", 3, 0), -1);
    EXPECT_EQ(manager.GetBytesSent(), 13);
    bus.SendMessage(queue, ZEL_GUID_NULL, 0, nullptr, nullptr, true);
    EXPECT_EQ(traffic.events, 2);
    owner.Flush();
    std::vector<CmMessage> sent = owner.OfCode(CM_DATA_SENT);
    ASSERT_EQ(sent.size(), 2u);
    // The notice of a failed send carries a non-zero value, so the owner learns of the failure
    // from the message too.
    EXPECT_NE(sent[0].value, 0);
    // A negative length is refused before anything is counted.
    EXPECT_EQ(manager.Send(connection, "abc", -3, 0), -1);
    EXPECT_EQ(manager.GetBytesSent(), 13);
    manager.DestroyConnection(connection);
    bus.DestroyQueue(queue);
}

TEST_F(Service, CountersAddUpAcrossThreads)
{
    CConnection* connection = manager.CreateConnection(owner.Handle());
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t)
        senders.emplace_back([&] {
            // Each Send fails for want of a Connect but still counts its 5 bytes, so no server is
            // needed.
            for (int i = 0; i < 500; ++i) manager.Send(connection, "12345", 5, 0);
        });
    // All senders have to finish before the total is read, and before the connection they use is
    // destroyed.
    for (std::thread& t : senders) t.join();
    // 8 threads of 500 sends of 5 bytes make 20000; an addition lost between two threads would
    // leave less.
    EXPECT_EQ(manager.GetBytesSent(), 8 * 500 * 5);
    manager.DestroyConnection(connection);
}

TEST_F(Service, SettingsAreACopyReplacedOnlyBySetSettings)
{
    ConnectionSettings settings = manager.GetSettings();
    EXPECT_TRUE(settings.accessPoint.IsEmpty());
    EXPECT_EQ(settings.proxyType, PROXY_NONE);
    EXPECT_FALSE(settings.proxyAuth);
    settings.proxyType = PROXY_SOCKS5;
    settings.proxyHost = L"socks.example";
    // The change was made to the caller's copy only, so the service still answers with its old
    // value.
    EXPECT_EQ(manager.GetSettings().proxyType, PROXY_NONE);
    manager.SetSettings(settings);
    EXPECT_EQ(manager.GetSettings().proxyType, PROXY_SOCKS5);
    EXPECT_TRUE(manager.GetSettings().proxyHost == L"socks.example");
}

TEST(ServiceSettings, TheSevenKeysAreLoadedAtStartAndStoredAtTheEnd)
{
    SimulationScope simulation;
    Services::CServicesManager bus;
    TestSupport::TempFolder folder(L"zel-net-test-");
    std::wstring file = folder.path + L"settings-keys.zel";
    {
        // The store has to be on the bus before the service is made, because the service reads its
        // settings while it is constructed.
        CSettingsStore store(&bus, file.c_str());
        // An auth byte of 2 rather than 1 shows that loading tests for non-zero, and makes the 1
        // written back at the end visible as a change.
        char type = PROXY_HTTP, auth = 2;
        int port = 3128;
        store.SetString(GUID_CONNECTION_MANAGER, L"Access point", L"Work GPRS");
        store.SetByte(GUID_CONNECTION_MANAGER, L"Proxy type", &type);
        store.SetString(GUID_CONNECTION_MANAGER, L"Proxy hostname", L"proxy.example");
        store.SetInt(GUID_CONNECTION_MANAGER, L"Proxy port", &port);
        store.SetByte(GUID_CONNECTION_MANAGER, L"Proxy auth", &auth);
        store.SetString(GUID_CONNECTION_MANAGER, L"Proxy login", L"ann");
        store.SetString(GUID_CONNECTION_MANAGER, L"Proxy password", L"s3cret");

        // Made with new so that the test chooses the moment it ends: the settings are written in
        // its destructor, while the store is still there to be read.
        CConnectionManager* manager = new CConnectionManager(bus);
        ConnectionSettings loaded = manager->GetSettings();
        EXPECT_TRUE(loaded.accessPoint == L"Work GPRS");
        EXPECT_EQ(loaded.proxyType, PROXY_HTTP);
        EXPECT_TRUE(loaded.proxyHost == L"proxy.example");
        EXPECT_EQ(loaded.proxyPort, 3128);
        EXPECT_TRUE(loaded.proxyAuth) << "any non-zero byte means on";
        EXPECT_TRUE(loaded.proxyLogin == L"ann");
        EXPECT_TRUE(loaded.proxyPassword == L"s3cret");
        // host, port and secure mode belong to each connection: never loaded.
        EXPECT_TRUE(loaded.host.IsEmpty());
        EXPECT_EQ(loaded.port, 0);
        EXPECT_EQ(loaded.secureMode, SECURE_NONE);

        loaded.proxyType = PROXY_SOCKS4;
        loaded.proxyPort = 1080;
        // Set only to show that it is left out: the store is asked for a Host value at the end and
        // must have none.
        loaded.host = L"never.stored";
        manager->SetSettings(loaded);
        // Nothing reaches the store before the service ends.
        char stored = 0;
        store.GetByte(GUID_CONNECTION_MANAGER, L"Proxy type", &stored);
        EXPECT_EQ(stored, PROXY_HTTP);
        delete manager;

        store.GetByte(GUID_CONNECTION_MANAGER, L"Proxy type", &stored);
        EXPECT_EQ(stored, PROXY_SOCKS4);
        char storedAuth = 0;
        store.GetByte(GUID_CONNECTION_MANAGER, L"Proxy auth", &storedAuth);
        EXPECT_EQ(storedAuth, 1) << "stored back as 1";
        int storedPort = 0;
        store.GetInt(GUID_CONNECTION_MANAGER, L"Proxy port", &storedPort);
        EXPECT_EQ(storedPort, 1080);
        CZELString text;
        EXPECT_EQ(store.GetString(GUID_CONNECTION_MANAGER, L"Proxy password", text), 1);
        EXPECT_TRUE(text == L"s3cret");
        EXPECT_EQ(store.GetValueSize(GUID_CONNECTION_MANAGER, L"Host", nullptr), 0);
    }
}

TEST(ServiceSettings, MissingKeysGiveTheDefaultsAndNoStoreKeepsThem)
{
    SimulationScope simulation;
    Services::CServicesManager bus;
    TestSupport::TempFolder folder(L"zel-net-test-");
    std::wstring file = folder.path + L"settings-missing.zel";
    {
        CSettingsStore store(&bus, file.c_str());
        char type = PROXY_SOCKS5;
        store.SetByte(GUID_CONNECTION_MANAGER, L"Proxy type", &type);
        // Declared after the store and so destroyed before it, which lets the service write its
        // settings to a store that still exists.
        CConnectionManager manager(bus);
        ConnectionSettings loaded = manager.GetSettings();
        EXPECT_EQ(loaded.proxyType, PROXY_SOCKS5);
        EXPECT_TRUE(loaded.accessPoint.IsEmpty());
        EXPECT_TRUE(loaded.proxyHost.IsEmpty());
        EXPECT_EQ(loaded.proxyPort, 0);
        EXPECT_FALSE(loaded.proxyAuth);
        EXPECT_TRUE(loaded.proxyLogin.IsEmpty());
        EXPECT_TRUE(loaded.proxyPassword.IsEmpty());
    }
    // Without a settings store the service starts from the defaults and stores nothing.
    Services::CServicesManager bare;
    CConnectionManager* manager = new CConnectionManager(bare);
    EXPECT_EQ(manager->GetSettings().proxyType, PROXY_NONE);
    delete manager;
}

TEST(ServiceLife, TheServiceAndItsTrafficEventAreOnTheBusWhileItLives)
{
    SimulationScope simulation;
    Services::CServicesManager bus;
    // The second round uses the same bus, so it passes only if the first service took its
    // registration and its event away with it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CConnectionManager* manager = new CConnectionManager(bus);
        // Clients take what GetService gives them for the interface.
        IConnectionManager* service = manager;
        EXPECT_EQ(bus.GetService(GUID_CONNECTION_MANAGER), static_cast<void*>(service));
        TrafficCounter traffic;
        int queue = bus.CreateQueue(&traffic, L"Traffic");
        EXPECT_NE(bus.Subscribe(GUID_CONNECTION_MANAGER, CM_TRAFFIC_EVENT, queue), 0);
        // The counter's queue also owns this connection, so the notice of the failed send arrives
        // there as well; the counter passes over it by its code.
        CConnection* connection = manager->CreateConnection(queue);
        manager->Send(connection, "x", 1, 0);
        bus.SendMessage(queue, ZEL_GUID_NULL, 0, nullptr, nullptr, true);
        EXPECT_EQ(traffic.events, 1) << "the live service's event, not one left by an earlier service";
        delete manager;  // deletes the live connection too
        EXPECT_FALSE(bus.HasService(GUID_CONNECTION_MANAGER));
        // By now the service is gone and the queue can go too, before the counter it points to
        // leaves scope.
        bus.DestroyQueue(queue);
    }
}

TEST(ServiceLife, EndingTheServiceStopsLiveConnections)
{
    SimulationScope simulation;
    Services::CServicesManager bus;
    // Sends nothing and does not close first, so the end of the connection can only come from the
    // service.
    ScriptedServer silent([](SOCKET s) { ReceiveAll(s); });
    CConnectionManager* manager = new CConnectionManager(bus);
    // Outlives the service on purpose: the last notice is looked for after the service has been
    // deleted.
    OwnerQueue owner(bus, *manager);
    CConnection* connection = manager->CreateConnection(owner.Handle());
    ConnectionSettings settings = manager->GetSettings();
    settings.host = L"127.0.0.1";
    settings.port = silent.Port();
    ASSERT_EQ(manager->Connect(connection, settings), 0);
    ASSERT_TRUE(owner.WaitFor(CM_CONNECT_RESULT));
    // The worker is in its receive loop, or on its way there, at this point, so the destructor has
    // to stop a running thread and not just free an idle object.
    delete manager;
    ConnMgrLog log;
    ConnMgrGetLog(&log);
    // Read straight after the delete, without waiting, so the worker must have released its
    // network connection before the destructor returned.
    EXPECT_EQ(log.openConnections, 0);
    // The worker posts this last, after giving up its socket and network. A post made once the
    // service's link is cut is dropped, so the notice arrives only if the service let the worker
    // finish before cutting it.
    EXPECT_TRUE(owner.WaitFor(CM_DISCONNECTED));
}
