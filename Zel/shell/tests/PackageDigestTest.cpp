// The package digest on either engine: the processor's instructions (where this machine has them)
// and the system's primitives give the published digests, and the same digest for any split of the
// bytes into pieces, across every padding case.

// Winsock's header, which the test peers' headers bring, must come before windows.h.
#include <winsock2.h>

#include "Zel/shell/updater/PackageDigest.h"

#include "Zel/shell/tests/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string DigestInPieces(CPackageHasher::Engine engine, const std::string& bytes, size_t piece)
{
    CPackageHasher hasher(engine);
    for (size_t at = 0; at < bytes.size(); at += piece) hasher.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    PackageDigest digest;
    return hasher.Finish(digest) ? UpdaterTest::Hex(digest) : "";
}

const CPackageHasher::Engine kEngines[] = {CPackageHasher::Fastest, CPackageHasher::SystemPrimitives};

}  // namespace

TEST(PackageDigest, EitherEngineGivesThePublishedDigests)
{
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (CPackageHasher::Engine engine : kEngines)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "engine " << engine << ", " << c.bytes.size() << " bytes");
            EXPECT_EQ(DigestInPieces(engine, c.bytes, c.bytes.size() + 1), c.digest);
            EXPECT_EQ(DigestInPieces(engine, c.bytes, 7), c.digest);
        }
}

TEST(PackageDigest, TheEnginesAgreeOnEveryLengthAndSplit)
{
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + 17);
    // Every length across the padding's cases (a block's last 9 bytes, whole blocks, two blocks),
    // each fed whole, a byte at a time, and in pieces that straddle block ends.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::string prefix = bytes.substr(0, length);
        const std::string expected = DigestInPieces(CPackageHasher::SystemPrimitives, prefix, prefix.size() + 1);
        ASSERT_EQ(expected.size(), 64u);
        for (size_t piece : {size_t(1), size_t(63), size_t(65), prefix.size() + 1})
            ASSERT_EQ(DigestInPieces(CPackageHasher::Fastest, prefix, piece), expected)
                << length << " bytes in pieces of " << piece;
    }
    std::string large(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = char((i * 2654435761u) >> 13);
    EXPECT_EQ(DigestInPieces(CPackageHasher::Fastest, large, 256 * 1024 + 3),
              DigestInPieces(CPackageHasher::SystemPrimitives, large, large.size()));
}
