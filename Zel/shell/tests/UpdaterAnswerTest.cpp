// The update service's answers read by the pure parsers: status lines, header fields, the sizes and
// ranges of a package download, and the version answer with its digest, also fed one byte at a time.
#include "Zel/shell/updater/HttpAnswer.h"
#include "Zel/shell/updater/PackageDigest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace HttpAnswer;

namespace {

// The digits are lower case; the version answer test also makes an upper-case copy, so both
// spellings are covered.
const char kDigestHex[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256 of "abc"

// Hands over exactly the string's bytes, without the null that ends it, so a case lacking its line
// end is seen as cut off there.
int Status(const std::string& header)
{
    return StatusCode(header.data(), header.size());
}

}  // namespace

TEST(UpdaterAnswer, HeaderEndsAtTheFirstBlankLine)
{
    std::string answer = "HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody\r\n\r\n";
    EXPECT_EQ(HeaderEnd(answer.data(), answer.size()), answer.find("body"));
    // With 24 bytes the last line feed is still to come. 0 stands for "no end yet"; it cannot be a
    // real offset, because the blank line itself comes before the end.
    EXPECT_EQ(HeaderEnd(answer.data(), answer.find("body") - 1), 0u);
    EXPECT_EQ(HeaderEnd("", 0), 0u);
    // Bare line feeds do not make a blank line, even with a proper line end after them.
    EXPECT_EQ(HeaderEnd("\n\n\r\n", 4), 0u);
}

TEST(UpdaterAnswer, StatusCodeIsThreeDigitsAfterTheFirstBlank)
{
    // The code must be followed by a blank or a line end. "HTTP/1.0 200" is refused because the
    // next byte could still be a digit, as in the 2000 row. With two blanks the second one stands
    // where the first digit belongs, and a status on the next line does not count.
    struct Case {
        const char* line;
        int status;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n", 200},
        {"HTTP/1.1 206 Partial Content\r\n", 206},
        {"HTTP/1.0 404\r\n", 404},
        {"HTTP/1.0 20 OK\r\n", -1},
        {"HTTP/1.0 2000 OK\r\n", -1},
        {"HTTP/1.0 2x0 OK\r\n", -1},
        {"HTTP/1.0  200 OK\r\n", -1},
        {"HTTP/1.0\r\n200 OK\r\n", -1},
        {"HTTP/1.0 200", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Status(c.line), c.status) << c.line;
}

TEST(UpdaterAnswer, FieldsAreFoundInAnyLetterCaseWithoutTheirBlanks)
{
    // Four traps in one header: a field name inside the status line, a name in mixed case with a
    // tab and blanks around its value, a field without a value, and a repeated field.
    std::string header = "HTTP/1.0 200 Content-Length: 7\r\ncontent-LENGTH:\t 12 \r\nX-Empty:\r\nContent-Length: 99\r\n\r\n";
    std::string value;
    ASSERT_TRUE(FindField(header.data(), header.size(), "Content-Length", value));
    EXPECT_EQ(value, "12");  // the status line is no field, and the first field wins
    // value still holds "12" here, so a field that is present but empty has to return true and
    // clear it.
    ASSERT_TRUE(FindField(header.data(), header.size(), "x-empty", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(FindField(header.data(), header.size(), "Content-Range", value));
    // "Content" is the beginning of a name in the header, but a name has to match as a whole.
    EXPECT_FALSE(FindField(header.data(), header.size(), "Content", value));
}

TEST(UpdaterAnswer, ContentLengthTakesOnlyAPlainSizeUpToTheLimit)
{
    // 67108864 is the limit itself and is taken; one byte more is refused. 18446744073709551617 is
    // 2^64 + 1 and would pass as a size of 1 if the sum wrapped in 64 bits. Signs, inner blanks,
    // trailing letters, an empty value and zero are refused too.
    struct Case {
        const char* field;
        bool taken;
        // Compared for taken rows alone, so the 0 of a refused row says nothing about what the
        // parser leaves in its output.
        unsigned size;
    } cases[] = {
        {"Content-Length: 1234\r\n", true, 1234},
        {"content-length:67108864\r\n", true, MaxPackageBytes},
        {"Content-Length: 67108865\r\n", false, 0},
        {"Content-Length: 99999999999\r\n", false, 0},
        {"Content-Length: 18446744073709551617\r\n", false, 0},
        {"Content-Length: 0\r\n", false, 0},
        {"Content-Length: -5\r\n", false, 0},
        {"Content-Length: +5\r\n", false, 0},
        {"Content-Length: 12a\r\n", false, 0},
        {"Content-Length: 1 2\r\n", false, 0},
        {"Content-Length:\r\n", false, 0},
        {"Content-Type: 12\r\n", false, 0},
    };
    for (const Case& c : cases) {
        std::string header = std::string("HTTP/1.0 200 OK\r\n") + c.field + "\r\n";
        unsigned size = 0;
        EXPECT_EQ(ContentLength(header.data(), header.size(), MaxPackageBytes, size), c.taken) << c.field;
        if (c.taken) {
            EXPECT_EQ(size, c.size) << c.field;
        }
    }
}

TEST(UpdaterAnswer, ContentRangeGivesItsFirstByte)
{
    // The dash after the first number is required, while the end and the total may be missing.
    // 4294967295 is the largest 32-bit value; 4294967296 would wrap to 0 and look like a range
    // from the start.
    struct Case {
        const char* value;
        bool taken;
        unsigned first;
    } cases[] = {
        {"bytes 1000-1999/100000", true, 1000},
        {"BYTES 0-9/10", true, 0},
        {"bytes  4294967295-", true, 4294967295u},
        {"bytes 4294967296-4294967297/5000000000", false, 0},
        {"bytes */100000", false, 0},
        {"bytes 12", false, 0},
        {"items 1-2/3", false, 0},
        {"bytes=10-", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 7, so a parser that returns true without writing its output fails.
        // Starting from 0 would hide that in the "0-9/10" row.
        unsigned first = 7;
        EXPECT_EQ(ContentRangeStart(c.value, first), c.taken) << c.value;
        if (c.taken) {
            EXPECT_EQ(first, c.first) << c.value;
        }
    }
}

TEST(UpdaterAnswer, ContentRangeGivesThePackagesSize)
{
    struct Case {
        const char* value;
        bool taken;
        unsigned total;
    } cases[] = {
        {"bytes 1000-1999/100000", true, 100000},
        {"bytes 0-0/4294967295", true, 4294967295u},
        {"bytes 0-0/4294967296", false, 0},
        {"bytes 0-9/*", false, 0},
        {"bytes 0-9/", false, 0},
        {"bytes 0-9/10x", false, 0},
        {"bytes 0-9", false, 0},
        {"bytes */100000", false, 0},
        {"items 0-9/10", false, 0},
    };
    for (const Case& c : cases) {
        unsigned total = 7;
        EXPECT_EQ(ContentRangeTotal(c.value, total), c.taken) << c.value;
        if (c.taken) {
            EXPECT_EQ(total, c.total) << c.value;
        }
    }
}

TEST(UpdaterAnswer, VersionAnswerNeedsTheBuildABlankAndTheWholeDigest)
{
    PackageDigest abc;
    // The expected bytes are computed from the text, so the parsed hex digits are held against a
    // real digest and not against another parse.
    ASSERT_TRUE(Sha256("abc", 3, abc));
    std::string upper = kDigestHex;
    for (char& c : upper) c = char(toupper(c));
    // Incomplete means that more bytes could still make the answer good, as with 63 digits or a
    // build without its blank. Malformed means that none could: "xyz" after 40 digits is final
    // although the digest is short. 4294967297 is 2^32 + 1 and would wrap to build 1.
    struct Case {
        std::string body;
        VersionParse parse;
        unsigned build;
    } cases[] = {
        {std::string("2141 ") + kDigestHex, VersionComplete, 2141},
        {std::string("2141 ") + kDigestHex + "\r\n<html>", VersionComplete, 2141},
        {"7 " + upper, VersionComplete, 7},
        {std::string("999999999 ") + kDigestHex, VersionComplete, 999999999},
        {std::string("4294967297 ") + kDigestHex, VersionMalformed, 0},
        {std::string("2141  ") + kDigestHex, VersionMalformed, 0},
        {std::string("2141\n") + kDigestHex, VersionMalformed, 0},
        {std::string(" 2141 ") + kDigestHex, VersionMalformed, 0},
        {"2141 " + std::string(kDigestHex).substr(0, 40) + "xyz", VersionMalformed, 0},
        {"<html>2141", VersionMalformed, 0},
        {"2141 " + std::string(kDigestHex).substr(0, 63), VersionIncomplete, 0},
        {"2141 ", VersionIncomplete, 0},
        {"2141", VersionIncomplete, 0},
        {"", VersionIncomplete, 0},
    };
    for (const Case& c : cases) {
        VersionAnswer answer;
        EXPECT_EQ(ParseVersionAnswer(c.body.data(), c.body.size(), answer), c.parse) << c.body;
        // Build and digest are compared for a complete answer alone; the other rows set no
        // expectation on them.
        if (c.parse != VersionComplete) continue;
        EXPECT_EQ(answer.build, c.build) << c.body;
        EXPECT_EQ(memcmp(answer.digest, abc, sizeof(abc)), 0) << c.body;
    }
}

// What a reader that is handed the answer in pieces sees at each length: nothing until the last
// digit of the digest, then the same answer from there on.
TEST(UpdaterAnswer, VersionAnswerSplitAtEveryByte)
{
    // The 70 bytes of the body are 5 for "2141 ", 64 digits and the line feed.
    std::string answer = std::string("HTTP/1.1 200 OK\r\nServer: test\r\nContent-Length: 70\r\n\r\n2141 ") + kDigestHex + "\n";
    // The closing line feed is not needed, so the answer counts as complete one byte before its
    // end.
    size_t complete = answer.size() - 1;
    // Runs from no bytes up to and including the whole answer, so the last round has the line feed
    // too.
    for (size_t length = 0; length <= answer.size(); ++length) {
        size_t end = HeaderEnd(answer.data(), length);
        VersionParse parse = VersionIncomplete;
        VersionAnswer read;
        if (end) {
            ASSERT_EQ(StatusCode(answer.data(), end), 200);
            // When the header has just ended, length - end is 0 and the parser gets an empty body,
            // which must read as incomplete.
            parse = ParseVersionAnswer(answer.data() + end, length - end, read);
        }
        EXPECT_EQ(parse, length >= complete ? VersionComplete : VersionIncomplete) << length;
        if (parse == VersionComplete) {
            EXPECT_EQ(read.build, 2141u);
        }
    }
}

TEST(UpdaterAnswer, Sha256OfKnownTexts)
{
    // The million letters fill exactly 15625 blocks of 64 bytes, so the padding needs a block of
    // its own, while "abc" and its padding share one.
    struct Case {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", kDigestHex},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        PackageDigest digest;
        ASSERT_TRUE(Sha256(c.text.data(), c.text.size(), digest));
        char hex[65];
        // Every call writes two digits and a null that the next call overwrites. The last starts
        // at 62 and puts its null at 64, the end of the 65 bytes.
        for (int i = 0; i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        // Names the length on failure, since the text may be a million letters.
        EXPECT_STREQ(hex, c.hex) << c.text.size();
    }
}
