// The frames a server sends, changed where their numbers and lengths lie, and the frame's own length
// kept true so that every change reaches the parsers behind the frame header: every 16- and 32-bit
// field (either byte order) set to 0, 1, its largest value, itself plus or minus one and the bytes
// left after it; every cut of a frame's data; an item repeated; and a fixed number of seeded
// mutations. Every input lies in a buffer that ends at an inaccessible page, no parser may say it
// read past the frame, and the whole run stays within its time and memory.
#include "FakeDirectory.h"
#include "WexTestSupport.h"

#include "Wex/proto/FlapFramer.h"
#include "Wex/proto/Tlv.h"
#include "ZELCommon/tests/BoundedRun.h"
#include "ZELCommon/tests/GuardedBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace WexTest;

namespace {

const unsigned kOwn = 100200300;
const int kMutations = 4000;
const DWORD kTimeLimit = 60000;

// What a server sends after the sign-on, beside the sign-on's own frames: a contact's details, an
// offline message and the end of them, search hits, typing, rate and error replies.
std::vector<Bytes> ServerFrames()
{
    SignOnFrames signOn = ServerSignOn();
    std::vector<Bytes> frames = signOn.login;
    frames.insert(frames.end(), signOn.main.begin(), signOn.main.end());

    DirectoryRecord record;
    record.nick = "Annie";
    record.firstName = "Ann";
    record.email = "ann@example.org";
    record.homeZip = "10001";
    record.company = "Acme";
    record.birthYear = 1990;
    record.about = "About me";
    record.interests[0] = 100;
    record.interestKeys[0] = "chess";
    for (const Bytes& reply : DetailsRecords(record)) frames.push_back(Snac(0x15, 0x03, MetaReplyBody(kOwn, 0x07DA, 2, reply), 1));
    frames.push_back(Snac(0x15, 0x03,
                          MetaReplyBody(kOwn, 0x0041, 1,
                                        Wire().U32LE(555).U16LE(2026).U8(1).U8(2).U8(3).U8(4).U8(1).U8(0).U16LE(6)
                                            .Text("hello").U8(0))));
    frames.push_back(Snac(0x15, 0x03, MetaReplyBody(kOwn, 0x0042, 1, Wire().U8(0))));
    const Bytes hit = Wire().U32LE(777).U16LE(5).Text("Nick").U8(0).U16LE(4).Text("Ann").U8(0).U16LE(4).Text("Lee").U8(0)
                          .U16LE(8).Text("a@b.cd").U8(0).U8(1).U16LE(1).U8(2).U16LE(33);
    for (unsigned kind : {0x01A4u, 0x01AEu})
        frames.push_back(Snac(0x15, 0x03,
                              MetaReplyBody(kOwn, 0x07DA, 3, Wire().U16LE(kind).U8(0x0A).U16LE(unsigned(hit.size())).Raw(hit)
                                                                 .U32LE(kind == 0x01AE ? 12 : 0))));
    frames.push_back(Snac(0x04, 0x14, Wire().U32(1).U32(2).U16(1).Str8("200300400").U16(2)));
    frames.push_back(Snac(0x01, 0x0A, Wire().U16(2).U16(1).U32(80).U32(2500).U32(2000).U32(1500).U32(800).U32(6000)
                                          .U32(6000).U32(0).U8(0)));
    frames.push_back(Snac(0x01, 0x0B, Bytes()));
    for (unsigned family : {0x01u, 0x04u, 0x13u, 0x15u})
        frames.push_back(Snac(family, 0x01, Wire().U16(4).Tlv(0x0008, Wire().U16(2))));
    frames.push_back(Snac(0x13, 0x0E, Wire().U16(0).U16(0x0E).U16(3)));
    return frames;
}

// The frame's length field made to say what the frame holds (as much of it as it can say).
void KeepFrameLength(Bytes& frame)
{
    if (frame.size() < Wex::FlapHeaderSize) return;
    const size_t data = std::min<size_t>(frame.size() - Wex::FlapHeaderSize, Wex::MaxFlapData);
    frame[4] = (unsigned char)(data >> 8);
    frame[5] = (unsigned char)data;
}

// Parses a copy that ends at an inaccessible page; false when a parser read past the frame.
bool Parse(const Bytes& bytes)
{
    static GuardedBytes guarded;
    guarded.Assign(bytes);
    return ParseEveryWay(guarded.data(), guarded.size());
}

void Put(Bytes& bytes, size_t at, unsigned value, int width, bool littleEndian)
{
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (littleEndian ? i : width - 1 - i);
        bytes[at + size_t(i)] = (unsigned char)(value >> shift);
    }
}

unsigned Get(const Bytes& bytes, size_t at, int width, bool littleEndian)
{
    unsigned value = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (littleEndian ? i : width - 1 - i);
        value |= unsigned(bytes[at + size_t(i)]) << shift;
    }
    return value;
}

// The bounded run of a test's body: no hang, and the memory it commits stays below the limit.
void Bounded(size_t memoryLimit, const std::function<void()>& body)
{
    TestSupport::RunBounded(kTimeLimit, memoryLimit, body);
}
} // namespace

TEST(FrameFuzz, NumbersSetToTheirEdgesEverywhere)
{
    Bounded(size_t(32) << 20, [] {
        for (const Bytes& frame : ServerFrames()) {
            for (int width : {2, 4}) {
                for (bool littleEndian : {false, true}) {
                    // The frame header stays: its length is the framer's, and the frame's extent.
                    for (size_t at = Wex::FlapHeaderSize; at + size_t(width) <= frame.size(); ++at) {
                        const unsigned max = width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
                        const unsigned value = Get(frame, at, width, littleEndian);
                        const unsigned rest = unsigned(frame.size() - at - size_t(width));
                        std::vector<unsigned> edges = {0, 1, max, max >> 1, (value - 1) & max, (value + 1) & max,
                                                       rest, rest + 1, rest - 1};
                        std::sort(edges.begin(), edges.end());
                        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
                        for (unsigned edge : edges) {
                            if (edge == value) continue;
                            Bytes changed = frame;
                            Put(changed, at, edge, width, littleEndian);
                            if (!Parse(changed)) {
                                ADD_FAILURE() << "read past the frame: " << ToHex(changed);
                                return;
                            }
                        }
                    }
                }
            }
        }
    });
}

TEST(FrameFuzz, EveryCutOfAFramesData)
{
    Bounded(size_t(32) << 20, [] {
        for (const Bytes& frame : ServerFrames()) {
            for (size_t length = Wex::FlapHeaderSize; length < frame.size(); ++length) {
                Bytes cut(frame.begin(), frame.begin() + long(length));
                KeepFrameLength(cut);
                if (!Parse(cut)) {
                    ADD_FAILURE() << "read past the frame: " << ToHex(cut);
                    return;
                }
            }
        }
    });
}

TEST(FrameFuzz, AnItemRepeated)
{
    // Wherever four bytes could start a TLV whose value lies in the frame, that item a few times
    // over; where whole items follow it to the frame's end (a chain), as often as the frame's length
    // allows too.
    Bounded(size_t(64) << 20, [] {
        for (const Bytes& frame : ServerFrames()) {
            for (size_t at = Wex::FlapHeaderSize; at + Wex::Tlv::HeaderSize <= frame.size(); ++at) {
                const size_t length = Wex::Tlv::HeaderSize + Get(frame, at + 2, 2, false);
                if (at + length > frame.size()) continue;
                size_t end = at;
                while (end + Wex::Tlv::HeaderSize <= frame.size() &&
                       end + Wex::Tlv::HeaderSize + Get(frame, end + 2, 2, false) <= frame.size())
                    end += Wex::Tlv::HeaderSize + Get(frame, end + 2, 2, false);
                std::vector<size_t> counts = {2, 7};
                if (end == frame.size()) counts.push_back(Wex::MaxFlapData / length);
                for (size_t times : counts) {
                    Bytes repeated(frame.begin(), frame.begin() + long(at));
                    for (size_t n = 0; n < times && repeated.size() + length <= Wex::MaxFrameSize; ++n)
                        repeated.insert(repeated.end(), frame.begin() + long(at), frame.begin() + long(at + length));
                    repeated.insert(repeated.end(), frame.begin() + long(at + length), frame.end());
                    if (repeated.size() > Wex::MaxFrameSize) repeated.resize(Wex::MaxFrameSize);
                    KeepFrameLength(repeated);
                    if (!Parse(repeated)) {
                        ADD_FAILURE() << "read past the frame at " << at << " times " << times;
                        return;
                    }
                }
            }
        }
    });
}

TEST(FrameFuzz, SeededMutationsOfFramesAndStreams)
{
    Bounded(size_t(64) << 20, [] {
        const std::vector<Bytes> frames = ServerFrames();
        std::mt19937 random(20261216);
        for (int round = 0; round < kMutations; ++round) {
            // One to three frames in a stream, each changed a few times, most keeping their length true.
            Bytes stream;
            for (int f = 1 + int(random() % 3); f > 0; --f) {
                Bytes frame = frames[random() % frames.size()];
                MutateBytes(frame, Wex::FlapHeaderSize, random);
                if (random() % 8) KeepFrameLength(frame);
                stream.insert(stream.end(), frame.begin(), frame.end());
            }
            if (!Parse(stream)) {
                ADD_FAILURE() << "mutation round " << round << ": " << ToHex(stream);
                return;
            }
            // The same stream as a connection hands it over, in pieces of any size: each frame the
            // framer gathers is whole, and read every way.
            Wex::FlapFramer framer;
            for (size_t at = 0; at < stream.size() && !framer.IsBroken();) {
                const size_t piece = std::min<size_t>(stream.size() - at, 1 + random() % 100);
                // The framer copies what it keeps of a piece before the next one comes.
                static GuardedBytes bytes;
                bytes.Assign(stream.data() + at, piece);
                for (size_t used = 0; used < piece && !framer.IsBroken();) {
                    const size_t took = framer.Feed(bytes.data() + used, piece - used);
                    ASSERT_LE(took, piece - used);
                    used += took;
                    if (!framer.HasFrame()) {
                        if (took == 0) break;
                        continue;
                    }
                    ASSERT_EQ(framer.FrameSize(), framer.Header().FrameSize());
                    ASSERT_TRUE(ParseEveryWay(framer.Frame(), framer.FrameSize())) << "mutation round " << round;
                }
                at += piece;
            }
        }
    });
}
