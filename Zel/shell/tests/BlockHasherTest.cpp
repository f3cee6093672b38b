// The download's hashing thread: blocks handed over in turn give the digest of their bytes in
// order, whether the hash or the filling side is the slower, and whether the thread started before
// the first block or only after blocks were handed over.

// Winsock's header, which the test peers' headers bring, must come before windows.h.
#include <winsock2.h>

#include "Zel/shell/updater/BlockHasher.h"

#include "Zel/shell/tests/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Hands bytes over in pieces of at most piece bytes (a block is never filled past its size),
// sleeping between pieces when slowFiller is set; the digest, or "" when a step failed.
std::string HashInBlocks(CBlockHasher& hasher, const std::string& bytes, size_t piece, bool slowFiller)
{
    for (size_t at = 0; at < bytes.size(); at += piece) {
        char* block = hasher.FreeBlock();
        if (!block) return "";
        const size_t count = std::min(piece, bytes.size() - at);
        memcpy(block, bytes.data() + at, count);
        hasher.Submit(block, count);
        if (slowFiller) Sleep(1);
    }
    PackageDigest digest;
    return hasher.Finish(digest) ? UpdaterTest::Hex(digest) : "";
}

}  // namespace

TEST(BlockHasher, BlocksHandedOverInTurnGiveTheDigestOfTheirBytes)
{
    const size_t block = CBlockHasher::BlockBytes;
    const struct {
        const char* name;
        size_t size;
        size_t piece;
        bool slowFiller;
    } cases[] = {
        {"nothing", 0, block, false},
        {"one byte", 1, block, false},
        {"one block less a byte", block - 1, block, false},
        {"whole blocks, more than the hasher holds", block * CBlockHasher::BlockCount * 3, block, false},
        {"a short last block", block * 5 + 17, block, false},
        {"short pieces, each in a block of its own", 10000, 333, false},
        {"the filling side the slower", block * 6 + 5, block, true},
        {"short pieces, then whole blocks", block * 2 + 5, 16 * 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = UpdaterTest::MakePackage(c.size);
        PackageDigest expected;
        ASSERT_TRUE(Sha256(bytes.data(), bytes.size(), expected));
        CBlockHasher hasher;
        ASSERT_TRUE(hasher.Start());
        EXPECT_EQ(HashInBlocks(hasher, bytes, c.piece, c.slowFiller), UpdaterTest::Hex(expected));
    }
}

// The download starts the thread from the user-interface thread while the connection's thread may
// already fill blocks: every block free at first is taken and handed over, and the filler then
// waits for the late thread rather than failing or losing a block.
TEST(BlockHasher, BlocksHandedOverBeforeTheThreadStartsAreHashedOnceItRuns)
{
    const std::string bytes = UpdaterTest::MakePackage(CBlockHasher::BlockBytes * (CBlockHasher::BlockCount + 2) + 9);
    PackageDigest expected;
    ASSERT_TRUE(Sha256(bytes.data(), bytes.size(), expected));
    CBlockHasher hasher;
    bool started = false;
    std::thread starter([&] {
        Sleep(50);
        started = hasher.Start();
    });
    const std::string digest = HashInBlocks(hasher, bytes, CBlockHasher::BlockBytes, false);
    starter.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(digest, UpdaterTest::Hex(expected));
}

// A download closed mid-way drops the hasher with blocks still queued: it neither waits for them
// nor leaves the thread reading freed blocks.
TEST(BlockHasher, DroppedWhileItsThreadHashes)
{
    for (int round = 0; round < 20; ++round) {
        CBlockHasher hasher;
        ASSERT_TRUE(hasher.Start());
        for (int i = 0; i < CBlockHasher::BlockCount; ++i) {
            char* block = hasher.FreeBlock();
            ASSERT_NE(block, nullptr);
            memset(block, 'x', CBlockHasher::BlockBytes);
            hasher.Submit(block, CBlockHasher::BlockBytes);
        }
    }
}
