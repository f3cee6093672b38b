// The download's hashing thread: blocks handed over in turn give the digest of their bytes in
// order, whether the hash or the filling side is the slower.

// Winsock's header, which the test peers' headers bring, must come before windows.h.
#include <winsock2.h>

#include "Zel/shell/updater/BlockHasher.h"

#include "Zel/shell/tests/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = UpdaterTest::MakePackage(c.size);
        PackageDigest expected;
        ASSERT_TRUE(Sha256(bytes.data(), bytes.size(), expected));
        CBlockHasher hasher;
        EXPECT_EQ(HashInBlocks(hasher, bytes, c.piece, c.slowFiller), UpdaterTest::Hex(expected));
    }
}
