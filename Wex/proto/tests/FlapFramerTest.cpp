// The framer: a stream of frames fed whole, in pieces of every size, merged, and broken.
#include "Wex/proto/FlapFramer.h"

#include "WexTestSupport.h"

#include "ZELCommon/tests/GuardedBytes.h"

#include <gtest/gtest.h>

using namespace WexTest;
using Wex::FlapFramer;

namespace {

// What came out of feeding one stream: the whole frames in order, whether the framer broke, and
// how many bytes of an unfinished frame it still held at the end.
struct Cut {
    std::vector<Bytes> frames;
    bool broken = false;
    size_t pending = 0;
};

// Feeds stream in pieces of at most chunk bytes, each through its own guarded buffer (as a socket
// hands them over), and collects the frames handed out.
Cut FeedInChunks(const Bytes& stream, size_t chunk)
{
    Cut cut;
    FlapFramer framer;
    // A chunk of SIZE_MAX feeds the stream whole: min cuts the piece to the stream's size, and at
    // then jumps past the end after one round.
    for (size_t at = 0; at < stream.size() && !cut.broken; at += chunk) {
        GuardedBytes piece(stream.data() + at, std::min(chunk, stream.size() - at));
        const unsigned char* data = piece.data();
        size_t length = piece.size();
        // Feed stops at the end of a frame, so a piece holding several frames takes several calls,
        // each starting where the last one stopped.
        while (length > 0) {
            size_t used = framer.Feed(data, length);
            EXPECT_LE(used, length);
            data += used;
            length -= used;
            // Must end the loop here: a broken framer takes 0 bytes, so length would never reach
            // zero. The break leaves only this loop; cut.broken ends the outer one.
            if (framer.IsBroken()) {
                cut.broken = true;
                break;
            }
            if (framer.HasFrame()) {
                // Copied at once, because the frame may lie in piece itself, which dies with this
                // round, and it lasts only until the next Feed.
                cut.frames.emplace_back(framer.Frame(), framer.Frame() + framer.FrameSize());
                EXPECT_EQ(framer.Header().FrameSize(), framer.FrameSize());
            } else {
                EXPECT_EQ(length, 0u) << "a Feed that ends no frame takes everything";
            }
        }
    }
    cut.pending = framer.Pending();
    return cut;
}

std::vector<Bytes> ServerFrames()
{
    // The login connection's frames come before the main one's, the order in which the tests
    // expect them from SignOnServerStream.
    SignOnFrames signOn = ServerSignOn();
    std::vector<Bytes> frames = signOn.login;
    frames.insert(frames.end(), signOn.main.begin(), signOn.main.end());
    return frames;
}

} // namespace

TEST(FlapFramer, CutsARecordedSignOnFedWhole)
{
    Cut cut = FeedInChunks(SignOnServerStream(), SIZE_MAX);
    EXPECT_FALSE(cut.broken);
    EXPECT_EQ(ServerFrames(), cut.frames);
    EXPECT_EQ(0u, cut.pending);
}

TEST(FlapFramer, CutsTheSameFramesAtEveryChunkSize)
{
    Bytes stream = SignOnServerStream();
    std::vector<Bytes> expected = ServerFrames();
    // Running from single bytes up to the whole stream puts a cut at every offset, inside headers
    // as well as data.
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Cut cut = FeedInChunks(stream, chunk);
        ASSERT_FALSE(cut.broken);
        ASSERT_EQ(expected, cut.frames);
        ASSERT_EQ(0u, cut.pending);
    }
}

TEST(FlapFramer, HandsOutSeveralFramesOfOneRead)
{
    // With 6 header bytes each, the frames are 16, 6 and 10 bytes long, so three Feeds must use up
    // the 32 merged bytes in those steps.
    Bytes a = Flap(2, Hex("00 01 00 03 00 00 00 00 00 01")), b = Flap(5, Bytes()), c = Flap(1, Hex("00 00 00 01"));
    Bytes merged = a;
    merged.insert(merged.end(), b.begin(), b.end());
    merged.insert(merged.end(), c.begin(), c.end());

    FlapFramer framer;
    std::vector<size_t> used;
    const unsigned char* data = merged.data();
    size_t length = merged.size();
    while (length > 0) {
        used.push_back(framer.Feed(data, length));
        ASSERT_TRUE(framer.HasFrame());
        EXPECT_EQ(data, framer.Frame()) << "a whole frame in the read is handed out in place";
        data += used.back();
        length -= used.back();
    }
    EXPECT_EQ((std::vector<size_t>{a.size(), b.size(), c.size()}), used);
}

TEST(FlapFramer, TakesAFrameOfEmptyDataAndTheLargestFrame)
{
    Bytes largest = Flap(2, Bytes(Wex::MaxFlapData, 0x55));
    ASSERT_EQ(size_t(Wex::MaxFrameSize), largest.size());
    // Neither size delivers the largest frame in one piece: the empty frame before it takes 6
    // bytes, so even the second size leaves the last 6 bytes for another read.
    for (size_t chunk : {size_t(1024), largest.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Bytes stream = Flap(2, Bytes());
        stream.insert(stream.end(), largest.begin(), largest.end());
        Cut cut = FeedInChunks(stream, chunk);
        ASSERT_EQ(2u, cut.frames.size());
        EXPECT_EQ(6u, cut.frames[0].size());
        EXPECT_EQ(largest, cut.frames[1]);
    }
}

TEST(FlapFramer, WaitsForTheRestOfAFrame)
{
    // 6 header bytes and 100 of data make 106, fed below as 50 and 56.
    Bytes frame = Flap(2, Bytes(100, 1));
    FlapFramer framer;
    EXPECT_EQ(50u, framer.Feed(frame.data(), 50));
    EXPECT_FALSE(framer.HasFrame());
    EXPECT_EQ(50u, framer.Pending());
    EXPECT_EQ(56u, framer.Feed(frame.data() + 50, 56));
    ASSERT_TRUE(framer.HasFrame());
    EXPECT_EQ(frame, Bytes(framer.Frame(), framer.Frame() + framer.FrameSize()));
    EXPECT_EQ(0u, framer.Feed(frame.data(), 0));
    EXPECT_FALSE(framer.HasFrame()) << "a frame lasts until the next Feed";
    EXPECT_EQ(0u, framer.Pending());
}

TEST(FlapFramer, BreaksForGoodOnAHeaderWithoutTheMarker)
{
    struct Case {
        const char* name;
        Bytes stream;
        // How many whole frames must come out before the break.
        size_t frames;
    };
    Bytes good = Flap(2, Hex("00 01 00 03 00 00 00 00 00 01"));
    const Case cases[] = {
        {"at the start", Hex("2B 02 00 01 00 00"), 0},
        {"a single bad byte", Hex("00"), 0},
        {"after a frame", Wire().Raw(good).Raw(Hex("2B 02 00 01 00 00")).Raw(good), 1},
        {"bytes between frames", Wire().Raw(Flap(2, Hex("00 01"))).Raw(Hex("FF FF")).Raw(good), 1},
    };
    for (const Case& c : cases) {
        // Chunks of 1 and 5 bytes are shorter than the 6-byte header, so the marker is also
        // checked on headers that arrive in parts.
        for (size_t chunk : {size_t(1), size_t(5), c.stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            Cut cut = FeedInChunks(c.stream, chunk);
            EXPECT_TRUE(cut.broken);
            EXPECT_EQ(c.frames, cut.frames.size());
        }
    }
    FlapFramer framer;
    Bytes wrong = Hex("2B 02 00 01 00 00");
    framer.Feed(wrong.data(), wrong.size());
    ASSERT_TRUE(framer.IsBroken());
    // Even a good frame is refused, with 0 bytes taken, until Reset.
    EXPECT_EQ(0u, framer.Feed(good.data(), good.size()));
    framer.Reset();
    EXPECT_EQ(good.size(), framer.Feed(good.data(), good.size())) << "a new connection starts afresh";
    EXPECT_TRUE(framer.HasFrame());
}
