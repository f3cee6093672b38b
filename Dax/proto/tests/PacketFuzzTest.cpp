// The bodies of the packets a server sends, changed where their numbers and lengths lie: every
// 32-bit field set to 0, 1, its largest value, itself plus or minus one and the bytes left after it;
// every cut; and a fixed number of seeded mutations, as bodies and as packets of a stream read in
// pieces. Every body lies in a buffer that ends at an inaccessible page, and the whole run stays
// within its time and memory.
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/PacketReader.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include "ZELCommon/tests/GuardedBytes.h"
#include "ZELCommon/tests/BoundedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace MrimTest;

namespace {

const int kMutations = 4000;
const DWORD kTimeLimit = 60000;

// One body of each packet a server sends, with its command.
std::vector<std::pair<unsigned, Bytes>> ServerBodies()
{
    const Bytes authBlock = Mrim::ToBase64(Wire().U32(2).Lps16(L"bob").Lps16(L"Please let me in"));
    const std::string multipart =
        "From: ann@example.org\nDate: D\nX-MRIM-Flags: 00000000\nContent-Type: multipart/alternative; boundary=XYZ\n\n"
        "--XYZ\nContent-Type: text/html\n\nPGI+\n--XYZ\nContent-Type: text/plain; charset=CP-1251\n"
        "Content-Transfer-Encoding: base64\n\nz/Do4uXy\n--XYZ--\n";
    const std::string plain = "From: bob@example.org\r\nDate: Tue, 2 Feb 2010 10:00:00\r\nContent-Type: text/plain; "
                              "charset=UTF-16LE\r\nX-MRIM-Flags: 00100000\r\n\r\nSABlAGwAbABvAA==\r\n";
    return {
        {Mrim::CmdHelloAck, Wire().U32(30)},
        {Mrim::CmdLoginRejected, Wire().Lps("Invalid login")},
        {Mrim::CmdMessageIncoming, Wire().U32(77).U32(0x00100000).Lps("bob@example.org").Lps16(L"Hello <###20###img>").U32(0)},
        {Mrim::CmdMessageIncoming, Wire().U32(78).U32(0x00000008).Lps("bob@example.org").Lps(authBlock).U32(0)},
        {Mrim::CmdMessageIncoming, Wire().U32(79).U32(0x00208001).Lps("bob@example.org").Lps("<SMILE>id=flas alt=':-)'</SMILE> <smile>id=5</smile>")},
        {Mrim::CmdUserStatus, Wire().U32(4).Lps("status_chat").Lps16(L"Title").Lps16(L"Text").Lps("bob@example.org").U32(0x3FF)
                                  .Lps("client=x")},
        {Mrim::CmdMessageStatus, Wire().U32(0)},
        {Mrim::CmdLogout, Wire().U32(0x10)},
        {Mrim::CmdConnectionParams, Wire().U32(30)},
        {Mrim::CmdUserInfo, Wire().Lps("MESSAGES.TOTAL").Lps16(L"12").Lps("MESSAGES.UNREAD").Lps16(L"3").Lps("MRIM.NICKNAME")
                                .Lps16(L"Me")},
        {Mrim::CmdAddContactAck, Wire().U32(0).U32(5)},
        {Mrim::CmdModifyContactAck, Wire().U32(0)},
        {Mrim::CmdOfflineMessage, Wire().Raw(Hex("0102030405060708")).U32(0).Text(multipart)},
        {Mrim::CmdOfflineMessage, Wire().Raw(Hex("0102030405060708")).U32(0).Text(plain)},
        {Mrim::CmdAuthorizeAck, Wire().Lps("bob@example.org")},
        {Mrim::CmdWebSessionKey, Wire().U32(1).Lps("0123abcd")},
        {Mrim::CmdAnketaInfo, Wire().U32(1).U32(6).U32(2).U32(0).Lps("Username").Lps("Domain").Lps("Nickname").Lps("Birthday")
                                  .Lps("mrim_status").Lps("status_uri")
                                  .Lps("bob").Lps("example.org").Lps16(L"Bob").Lps("1990-05-17").Lps("4").Lps("status_chat")
                                  .Lps("ann").Lps("example.org").Lps16(L"Ann").Lps("2000-1-1").Lps("1").Lps("")},
        {Mrim::CmdMailboxStatus, Wire().U32(3)},
        {Mrim::CmdContactList, ContactListBody({L"Work", L"Home"}, {{"bob@example.org", L"Bob", 0, 1},
                                                                   {"ann@example.org", L"Ann", 1, 4, 0, 1}})},
        {Mrim::CmdNewMail, Wire().U32(5).Lps("\xC8\xE2\xE0\xED <i@example.org>").Lps("Re: \xEF\xF0\xE8\xE2\xE5\xF2")},
    };
}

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
unsigned GetU32(const Bytes& bytes, size_t at)
{
    return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8 | unsigned(bytes[at + 2]) << 16 | unsigned(bytes[at + 3]) << 24;
}

void PutU32(Bytes& bytes, size_t at, unsigned value)
{
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = (unsigned char)(value >> (8 * i));
}

// A body changed in a few places: bytes set, flipped, put in, taken out, runs repeated, a cut.
void Mutate(Bytes& body, std::mt19937& random)
{
    for (int e = 1 + int(random() % 8); e > 0 && !body.empty(); --e) {
        const size_t at = random() % body.size();
        switch (random() % 8) {
        case 0: body[at] = (unsigned char)random(); break;
        case 1: body[at] ^= (unsigned char)(1u << (random() % 8)); break;
        case 2: body[at] = (random() & 1) ? 0xFF : 0x00; break;
        case 3: body.insert(body.begin() + long(at), (unsigned char)random()); break;
        case 4: body.erase(body.begin() + long(at), body.begin() + long(std::min(body.size(), at + 1 + random() % 16))); break;
        case 5: body.resize(at); break;
        case 6:
            if (at + 4 <= body.size()) PutU32(body, at, unsigned(body.size() - at - 4 + random() % 3 - 1));
            break;
        default: {
            // A run of bytes repeated: records and lengths over and over.
            const size_t n = std::min<size_t>(body.size() - at, 1 + random() % 48);
            const Bytes run(body.begin() + long(at), body.begin() + long(at + n));
            for (int times = 1 + int(random() % 8); times > 0; --times) body.insert(body.begin() + long(at), run.begin(), run.end());
        }
        }
    }
}

} // namespace

TEST(MrimPacketFuzz, NumbersSetToTheirEdgesEverywhere)
{
    Bounded(size_t(32) << 20, [] {
        for (const auto& packet : ServerBodies()) {
            const Bytes& body = packet.second;
            for (size_t at = 0; at + 4 <= body.size(); ++at) {
                const unsigned value = GetU32(body, at);
                const unsigned rest = unsigned(body.size() - at - 4);
                std::vector<unsigned> edges = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, value - 1, value + 1,
                                               rest, rest + 1, rest - 1, rest / 2, rest / 2 + 1};
                std::sort(edges.begin(), edges.end());
                edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
                for (unsigned edge : edges) {
                    if (edge == value) continue;
                    Bytes changed = body;
                    PutU32(changed, at, edge);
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
            Mutate(body, random);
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
                Mutate(body, random);
                Bytes packet = Packet(chosen.first, unsigned(random()), body);
                if (random() % 8 == 0) PutU32(packet, 16, unsigned(body.size()) + random() % 9 - 4);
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
