// The bodies of the packets a server sends, changed where their numbers and lengths lie: every
// 32-bit field set to 0, 1, its largest value, itself plus or minus one and the bytes left after it;
// every cut; and a fixed number of seeded mutations, as bodies and as packets of a stream read in
// pieces. Every body lies in a buffer that ends at an inaccessible page, and the whole run stays
// within its time and memory.
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/PacketReader.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include "ZELCommon/Packer.h"
#include "ZELCommon/tests/BoundedRun.h"
#include "ZELCommon/tests/GuardedBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace MrimTest;

namespace {

const int kMutations = 4000;
const DWORD kTimeLimit = 60000;

void Read(const Bytes& body)
{
    static TestSupport::GuardedBytes guarded;
    guarded.Assign(body);
    ReadEveryWay(guarded.data(), guarded.size());
}

// The bounded run of a test's body: no hang, and the memory it commits stays below the limit.
void Bounded(size_t memoryLimit, const std::function<void()>& body)
{
    TestSupport::RunBounded(kTimeLimit, memoryLimit, body);
}

} // namespace

TEST(MrimPacketFuzz, NumbersSetToTheirEdgesEverywhere)
{
    Bounded(size_t(32) << 20, [] {
        for (const auto& packet : ServerBodies()) {
            const Bytes& body = packet.second;
            for (size_t at = 0; at + 4 <= body.size(); ++at) {
                const unsigned value = CPacker::Unpack32LE(&body[at]);
                const unsigned rest = unsigned(body.size() - at - 4);
                std::vector<unsigned> edges = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, value - 1, value + 1,
                                               rest, rest + 1, rest - 1, rest / 2, rest / 2 + 1};
                std::sort(edges.begin(), edges.end());
                edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
                for (unsigned edge : edges) {
                    if (edge == value) continue;
                    Bytes changed = body;
                    CPacker::Pack32LE(&changed[at], edge);
                    Read(changed);
                }
            }
        }
    });
}

TEST(MrimPacketFuzz, EveryCutOfEveryBody)
{
    Bounded(size_t(32) << 20, [] {
        for (const auto& packet : ServerBodies())
            for (size_t length = 0; length < packet.second.size(); ++length)
                Read(Bytes(packet.second.begin(), packet.second.begin() + long(length)));
    });
}

TEST(MrimPacketFuzz, SeededMutationsOfBodies)
{
    Bounded(size_t(64) << 20, [] {
        const std::vector<std::pair<unsigned, Bytes>> bodies = ServerBodies();
        std::mt19937 random(20261216);
        for (int round = 0; round < kMutations; ++round) {
            Bytes body = bodies[random() % bodies.size()].second;
            MutateBody(body, random);
            Read(body);
        }
    });
}

TEST(MrimPacketFuzz, SeededMutationsOfAStreamReadInPieces)
{
    // Packets of changed bodies, their headers' lengths true or not, fed in pieces of any size:
    // every packet the reader hands out is read every way, and its body lies within what was fed.
    Bounded(size_t(64) << 20, [] {
        const std::vector<std::pair<unsigned, Bytes>> bodies = ServerBodies();
        std::mt19937 random(20261217);
        for (int round = 0; round < kMutations / 4; ++round) {
            Bytes stream;
            for (int n = 1 + int(random() % 4); n > 0; --n) {
                const auto& chosen = bodies[random() % bodies.size()];
                Bytes body = chosen.second;
                MutateBody(body, random);
                Bytes packet = Packet(chosen.first, unsigned(random()), body);
                if (random() % 8 == 0) CPacker::Pack32LE(&packet[16], unsigned(body.size()) + random() % 9 - 4);
                stream.insert(stream.end(), packet.begin(), packet.end());
            }
            Mrim::PacketReader reader;
            const TestSupport::GuardedBytes guarded(stream);
            size_t at = 0;
            bool done = false;
            while (at < guarded.size() && !done) {
                const size_t piece = std::min<size_t>(guarded.size() - at, 1 + random() % 200);
                reader.Feed(guarded.data() + at, piece);
                at += piece;
                Mrim::Packet packet;
                for (Mrim::PacketReader::Result result = reader.Next(packet); !done; result = reader.Next(packet)) {
                    if (result == Mrim::PacketReader::Oversized) done = true;
                    if (result != Mrim::PacketReader::GotPacket) break;
                    ASSERT_LE(packet.length, size_t(Mrim::MaxBodyLength));
                    Read(Bytes(packet.body, packet.body + packet.length));
                }
            }
        }
    });
}
