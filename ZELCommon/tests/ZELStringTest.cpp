/*
 * Checks the string class CZELString and the helpers that cut text for showing, with GoogleTest on
 * Windows. Small helpers turn results into std::wstring or std::string, so expectations compare
 * contents, while the tests on record sharing compare GetBuffer pointers instead. Many tests walk
 * a table of cases, where SCOPED_TRACE names the row that fails. The narrow conversions and the
 * Base64 calls return malloc buffers, which a test must free, either through Bytes or by hand.
 */
#include "ZELCommon/ShownName.h"
#include "ZELCommon/TextCut.h"
#include "ZELCommon/ZELString.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// An empty string has a null buffer, and building a std::wstring from a null pointer is undefined,
// so null is mapped to empty text here. The length comes from GetLength rather than from a
// terminator, so a wrong length shows up as a mismatch.
std::wstring Text(const CZELString& s)
{
    return s.GetBuffer() ? std::wstring(s.GetBuffer(), size_t(s.GetLength())) : std::wstring();
}

// Takes ownership of a malloc buffer returned by the static utilities.
std::string Bytes(char* buffer, int length)
{
    // The bytes are copied before the buffer is freed. Null and zero-length results both come out
    // as an empty string, so a test that cares about null has to compare the pointer itself.
    std::string out = buffer ? std::string(buffer, size_t(length)) : std::string();
    free(buffer);
    return out;
}

// The length goes in as the number of input units and comes back as the length of the text. The
// call stands in its own statement because the order in which arguments are evaluated is not
// fixed: in one expression, Bytes could receive the old length.
template <typename Unit> std::string Encode(const Unit* data, int length)
{
    char* text = CZELString::Base64Encode(data, length);
    return Bytes(text, length);
}

// Takes the length in and out as Encode does; -1 on the way in means the text ends at its
// terminator.
template <typename Unit> std::string Decode(const Unit* text, int length)
{
    char* bytes = CZELString::Base64Decode(text, length);
    // The decoder puts a zero after the last byte without counting it in the length. This has to
    // be looked at before Bytes frees the buffer.
    if (bytes) {
        EXPECT_EQ(bytes[length], 0);
    }
    return Bytes(bytes, length);
}

}  // namespace

// Whichever constructor makes it, an empty value has a null buffer, not a pointer to an empty
// text. The row with a null pointer and length 5 shows that the pointer is checked before the
// length is believed.
TEST(ZELString, EmptyFormsAreTheNullRecord)
{
    const struct {
        const char* name;
        CZELString value;
    } cases[] = {
        {"default", CZELString()},
        {"empty wide text", CZELString(L"", -1)},
        {"null wide text with a length", CZELString(static_cast<const wchar_t*>(nullptr), 5)},
        {"zero units", CZELString(L"abc", 0)},
        {"empty UTF-8 text", CZELString("", -1, 65001)},
        {"null narrow text", CZELString(static_cast<const char*>(nullptr), -1, 1251)},
        {"narrow text of length 0", CZELString("abc", 0, 1251)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.GetBuffer(), nullptr);
        EXPECT_EQ(c.value.GetLength(), 0);
        EXPECT_TRUE(c.value == CZELString());
        // A null raw pointer compares as empty text, so it equals the empty string instead of
        // being read.
        EXPECT_TRUE(c.value == static_cast<const wchar_t*>(nullptr));
    }
}

TEST(ZELString, CopiesShareOneRecordAndChangesInstallNewOnes)
{
    CZELString a(L"hello");
    CZELString b(a);
    // Equal pointers prove that copying shares the record. The += below must then give b a new
    // record, or a would change with it.
    EXPECT_EQ(a.GetBuffer(), b.GetBuffer());
    b += L" world";
    EXPECT_EQ(Text(a), L"hello");
    EXPECT_EQ(Text(b), L"hello world");
    // Here c starts out on the record of a, is lowered, gets a new text and is lowered again. The
    // text of a must survive all of these steps.
    CZELString c = a;
    c.ToLower();
    c = L"HELLO";
    c.ToLower();
    EXPECT_EQ(Text(c), L"hello");
    EXPECT_EQ(Text(a), L"hello");
    a = a;  // self-assignment keeps the text
    EXPECT_EQ(Text(a), L"hello");
}

TEST(ZELString, AssignmentFromItsOwnBuffer)
{
    CZELString s(L"abcdef");
    // The source points into the record that s itself holds, two units in. The new text has to be
    // copied before the old record is let go, otherwise the copy would read freed memory.
    s = s.GetBuffer() + 2;
    EXPECT_EQ(Text(s), L"cdef");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(ZELString, ComparisonIgnoresCaseAndNeverChangesEitherSide)
{
    CZELString left(L"Abc"), right(L"aBC");
    // The pointer is kept to show that comparing did not swap in a record with folded text; equal
    // contents alone would not reveal a swap.
    const wchar_t* leftBuffer = left.GetBuffer();
    EXPECT_TRUE(left == right);
    EXPECT_EQ(left.Compare(right), 0);
    EXPECT_TRUE(left <= right && left >= right);
    EXPECT_EQ(Text(left), L"Abc");
    EXPECT_EQ(Text(right), L"aBC");
    EXPECT_EQ(left.GetBuffer(), leftBuffer);
}

TEST(ZELString, CyrillicFoldsToo)
{
    // "Привет" against "пРИВЕТ", as a contact name typed in another case.
    CZELString upper(L"\x041F\x0440\x0438\x0432\x0435\x0442"), lower(L"\x043F\x0420\x0418\x0412\x0415\x0422");
    EXPECT_TRUE(upper == lower);
    // Of the six units just the first is a capital, so U+041F becomes U+043F and the other five
    // stay as they are.
    upper.ToLower();
    EXPECT_EQ(Text(upper), L"\x043F\x0440\x0438\x0432\x0435\x0442");
}

TEST(ZELString, Ordering)
{
    // Compare gives exactly -1, 0 or 1, and the six operators must agree with its sign. A prefix
    // sorts before the longer text. The row "a" against "B" shows that case is folded before
    // ordering: by raw unit values 0x61 would come after 0x42, yet the result is -1.
    const struct {
        const wchar_t* left;
        const wchar_t* right;
        int expected;
    } cases[] = {
        {L"ab", L"abc", -1}, {L"abc", L"ab", 1}, {L"", L"x", -1}, {L"x", L"", 1}, {L"", L"", 0},
        {L"abd", L"ABC", 1}, {L"ABC", L"abd", -1}, {L"a", L"B", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.left) + L" vs " + c.right);
        CZELString left(c.left), right(c.right);
        EXPECT_EQ(left.Compare(right), c.expected);
        EXPECT_EQ(left < right, c.expected < 0);
        EXPECT_EQ(left <= right, c.expected <= 0);
        EXPECT_EQ(left > right, c.expected > 0);
        EXPECT_EQ(left >= right, c.expected >= 0);
        EXPECT_EQ(left == right, c.expected == 0);
        EXPECT_EQ(left != right, c.expected != 0);
    }
}

TEST(ZELString, EqualityWithRawText)
{
    CZELString s(L"Name");
    EXPECT_TRUE(s == L"nAME");
    EXPECT_TRUE(s != L"Names");
    // A matching prefix is not enough: "Nam" agrees with the first three units of "Name" but the
    // lengths differ.
    EXPECT_TRUE(s != L"Nam");
    // The left side has a null buffer and the right side points to a terminator, and both count as
    // empty.
    EXPECT_TRUE(CZELString() == L"");
}

TEST(ZELString, FindSubstringRemove)
{
    CZELString s(L"abcb");
    EXPECT_EQ(s.Find(0, L"b"), 1);
    // The search starts at index 2, but the result is counted from the start of the text, hence 3
    // and not 1.
    EXPECT_EQ(s.Find(2, L"b"), 3);
    EXPECT_EQ(s.Find(0, L"B"), -1);  // search is case-sensitive
    // An empty search text is reported as not found, rather than as a match at index 0.
    EXPECT_EQ(s.Find(0, CZELString()), -1);
    EXPECT_EQ(CZELString().Find(0, L"a"), -1);
    // A start equal to the length, or far beyond it, gives -1 without reading past the text.
    EXPECT_EQ(s.Find(4, L"b"), -1);
    EXPECT_EQ(s.Find(99, L"b"), -1);

    // The arguments are a start and a count, not a start and an end: two units from index 1 of
    // "abcb" are "bc".
    EXPECT_EQ(Text(s.Substring(1, 2)), L"bc");
    EXPECT_EQ(s.Substring(1, 0).GetBuffer(), nullptr);
    // Out-of-range requests are clipped rather than read past the text.
    EXPECT_EQ(Text(s.Substring(2, 99)), L"cb");
    // Starting at the end leaves nothing, so the result is the null record.
    EXPECT_EQ(s.Substring(4, 1).GetBuffer(), nullptr);
    // A negative start gives an empty result. It is not moved up to 0, which would have given text
    // here.
    EXPECT_EQ(s.Substring(-1, 2).GetBuffer(), nullptr);

    // Both occurrences go, and a text that loses its last unit this way ends up equal to the
    // default string.
    CZELString r(L"abab");
    r.Remove(L"ab");
    EXPECT_EQ(r.GetLength(), 0);
    EXPECT_TRUE(r == CZELString());
    CZELString t(L"aaa");
    t.Remove(L"aa");  // left to right, without overlap
    EXPECT_EQ(Text(t), L"a");
    // Removal matches case as Find does, unlike the comparison operators, so "Ab" stays.
    CZELString u(L"xAbx");
    u.Remove(L"ab");
    EXPECT_EQ(Text(u), L"xAbx");
}

TEST(ZELString, Concatenation)
{
    CZELString a(L"ab"), b(L"cd");
    EXPECT_EQ(Text(a + b), L"abcd");
    EXPECT_EQ(Text(a + L"x"), L"abx");
    EXPECT_EQ(Text(L"x" + a), L"xab");
    // Joining two empty strings gives the null record, not a record of length 0.
    EXPECT_EQ((CZELString() + CZELString()).GetBuffer(), nullptr);
    EXPECT_EQ(Text(CZELString() + b), L"cd");
    // Both operands are the same record, so its text must be read in full before the record is
    // replaced: "ab" becomes "abab".
    a += a;
    EXPECT_EQ(Text(a), L"abab");
}

TEST(ZELString, ConstructJoinsCountedPieces)
{
    // Pieces come as pairs of pointer and count, and a null pointer ends the list. The cast gives
    // that end mark the same character type as the pieces.
    EXPECT_EQ(Text(CZELString::Construct(L"ab", 2, L"cd", 2, static_cast<const wchar_t*>(nullptr))), L"abcd");
    // The counts decide, not the terminators: one unit of "abc" and two of "xyz" make "axy".
    EXPECT_EQ(Text(CZELString::Construct(L"abc", 1, L"xyz", 2, static_cast<const wchar_t*>(nullptr))), L"axy");
    // A null first pointer ends the list at once, so the "cd" after it has no effect and the
    // result is empty.
    EXPECT_EQ(CZELString::Construct(static_cast<const wchar_t*>(nullptr), 2, L"cd", 2,
                                    static_cast<const wchar_t*>(nullptr)).GetBuffer(),
              nullptr);
    EXPECT_EQ(CZELString::Construct(L"ab", 0, static_cast<const wchar_t*>(nullptr)).GetBuffer(), nullptr);

    // The narrow form returns a bare buffer with no length, so the test supplies 4, the sum of the
    // two counts.
    EXPECT_EQ(Bytes(CZELString::Construct("ab", 2, "cd", 2, static_cast<const char*>(nullptr)), 4), "abcd");
    EXPECT_EQ(CZELString::Construct(static_cast<const char*>(nullptr), 2, "cd", 2, static_cast<const char*>(nullptr)),
              nullptr);
    EXPECT_EQ(CZELString::Construct("ab", 0, static_cast<const char*>(nullptr)), nullptr);
}

TEST(ZELString, CodePageRoundTrips)
{
    // The row outside the BMP turns four UTF-8 bytes into the two units D83D DE00, so the number
    // of bytes and the number of units differ. The 1251 row adds the bytes A8 and B8, which stand
    // for U+0401 and U+0451, apart from the block that holds the other letters.
    const struct {
        const char* name;
        unsigned codePage;
        const char* narrow;
        const wchar_t* wide;
    } cases[] = {
        {"UTF-8 Cyrillic", 65001, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", L"\x041F\x0440\x0438\x0432\x0435\x0442"},
        {"UTF-8 outside the BMP", 65001, "\xF0\x9F\x98\x80!", L"\xD83D\xDE00!"},
        {"1251 Cyrillic", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8", L"\x041F\x0440\x0438\x0432\x0435\x0442 \x0401\x0451"},
        {"ASCII", 65001, "plain text", L"plain text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZELString wide(c.narrow, -1, c.codePage);
        EXPECT_EQ(Text(wide), c.wide);
        // The same text is given once by its terminator and once by its byte count; both must give
        // the same units, with no terminator counted in.
        EXPECT_EQ(Text(CZELString(c.narrow, int(strlen(c.narrow)), c.codePage)), c.wide);
        char* back = CZELString::Convert(wide, c.codePage);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, c.narrow);
        free(back);
    }
    // Converting nothing gives null rather than an empty buffer, so callers have to be ready for
    // null.
    EXPECT_EQ(CZELString::Convert(CZELString(), 65001), nullptr);
    EXPECT_EQ(CZELString::Convert(L"abc", 0, 65001), nullptr);
    // The count of 3 bounds the input. The result carries its own terminator, which the comparison
    // relies on.
    char* part = CZELString::Convert(L"abcdef", 3, 65001);
    EXPECT_STREQ(part, "abc");
    free(part);
}

TEST(ZELString, Numbers)
{
    // The width is a minimum, filled with zeros on the left: 7 at width 3 is "007", while 42 at
    // width 1 keeps both digits. Hex digits come out in lower case.
    const struct {
        unsigned value;
        bool hex;
        int width;
        const wchar_t* text;
    } formats[] = {
        {255, true, 0, L"ff"}, {255, true, 6, L"0000ff"}, {0x1F, true, 4, L"001f"}, {0, false, 0, L"0"},
        {4294967295u, false, 0, L"4294967295"}, {42, false, 1, L"42"}, {7, false, 3, L"007"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.text);
        wchar_t wide[40];
        char narrow[40];
        int length = -1;
        CZELString::Tow(wide, length, f.value, f.hex, f.width);
        // The length is not used here, so this also needs Tow to write a terminator.
        EXPECT_EQ(std::wstring(wide), f.text);
        EXPECT_EQ(length, int(wcslen(f.text)));
        CZELString::Toa(narrow, length, f.value, f.hex, f.width);
        EXPECT_EQ(length, int(wcslen(f.text)));
        EXPECT_EQ(Text(CZELString(f.value, f.hex, (unsigned char)f.width)), f.text);
    }

    // The result is unsigned, so "-5" comes back as its two's complement, 0xFFFFFFFB. Parsing
    // skips leading spaces and stops at the first character that is no digit; without digits it
    // gives 0, which a caller cannot tell from a real zero. In hex, a "0x" prefix is accepted, and
    // of the nine digits "123456789" the first eight count.
    const struct {
        const char* text;
        bool hex;
        unsigned value;
    } parses[] = {
        {"1F", true, 31}, {"1f", true, 31}, {"-5", false, 0xFFFFFFFBu}, {"123abc", false, 123},
        {"  42", false, 42}, {"+7", false, 7}, {"zz", true, 0}, {"", false, 0}, {"123456789", true, 0x12345678},
        {"0x10", true, 16},
    };
    for (const auto& p : parses) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(CZELString::Toi(p.text, -1, p.hex), p.value);
        CZELString wide(p.text, -1, 65001);
        EXPECT_EQ(wide.Uint(p.hex), p.value);
    }
    EXPECT_EQ(CZELString::Toi(static_cast<const wchar_t*>(nullptr), -1, false), 0u);
    // A given length bounds the parse of a counted buffer.
    EXPECT_EQ(CZELString::Toi("12345", 3, false), 123u);
    EXPECT_TRUE(CZELString::IsDigit('7'));
    EXPECT_FALSE(CZELString::IsDigit(L'a'));
}

// A decimal number beyond the int range gives the nearest end of the range, never a wrapped value.
TEST(ZELString, DecimalParseSaturatesAtTheIntRange)
{
    // The limits are written as the bit patterns that the unsigned result carries; 0x80000000 is
    // the pattern of -2147483648.
    const unsigned intMax = 0x7FFFFFFFu, intMin = 0x80000000u;
    // The row 4294967301 is 2^32 + 5, so arithmetic that wraps at 32 bits would give 5. The row
    // with twenty leading zeros has a value that just fits, so the limit must go by value and not
    // by the number of digits.
    const struct {
        const char* text;
        unsigned value;
    } cases[] = {
        {"2147483647", intMax},
        {"2147483648", intMax},
        {"4000000000", intMax},
        {"4294967295", intMax},
        {"4294967296", intMax},
        {"4294967301", intMax},
        {"99999999999999999999999999", intMax},
        {"+2147483648", intMax},
        {"000000000000000000002147483647", intMax},
        {"-2147483647", 0x80000001u},
        {"-2147483648", intMin},
        {"-2147483649", intMin},
        {"-4294967295", intMin},
        {"-4294967301", intMin},
        {"-99999999999999999999999999", intMin},
        {"-0", 0},
        {"-1", 0xFFFFFFFFu},
        {"  -2147483649xyz", intMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CZELString::Toi(c.text, -1, false), c.value);
        CZELString wide(c.text, -1, 65001);
        EXPECT_EQ(CZELString::Toi(wide.GetBuffer(), -1, false), c.value);
        EXPECT_EQ(wide.Uint(false), c.value);
    }
    // A counted buffer is parsed only as far as its length.
    EXPECT_EQ(CZELString::Toi("21474836470", 10, false), intMax);
    // The sign counts towards the length: 11 characters are "-2147483649", one below the range,
    // while 10 characters are "-214748364", which fits and is returned exactly.
    EXPECT_EQ(CZELString::Toi("-21474836490", 11, false), intMin);
    EXPECT_EQ(CZELString::Toi("-21474836490", 10, false), 0u - 214748364u);
}

TEST(ZELString, Base64Encode)
{
    // A last group of one byte gets two pads and one of two bytes gets one. For the single byte FF
    // the bits split into 111111 and 110000, that is 63 and 48, which are "/" and "w".
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"abc", "YWJj"}, {std::string("\xFF", 1), "/w=="}, {"ab", "YWI="}, {"a", "YQ=="},
        {std::string("\0\0\0", 3), "AAAA"}, {"Hello, world", "SGVsbG8sIHdvcmxk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Encode(c.bytes.data(), int(c.bytes.size())), c.text);
        std::wstring wide(c.bytes.begin(), c.bytes.end());
        // Each unit gets 0x41 in its high byte, so "a" becomes 0x4161 and must still encode as
        // 0x61. The cast comes first because, where char is signed, the byte FF was widened to
        // 0xFFFF.
        for (auto& unit : wide) unit = wchar_t((unsigned char)unit | 0x4100);  // high bytes are ignored
        EXPECT_EQ(Encode(wide.data(), int(wide.size())), c.text);
    }
    // Starting from -1 shows that the length is set to 0 even when there is nothing to encode.
    int length = -1;
    EXPECT_EQ(CZELString::Base64Encode(static_cast<const char*>(nullptr), length), nullptr);
    EXPECT_EQ(length, 0);
    length = -1;
    EXPECT_EQ(CZELString::Base64Encode("", length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(ZELString, Base64DecodeTrimsPaddingAndSkipsLineBreaks)
{
    // Text is decoded in whole groups of four, so "YWJ" without its pad gives nothing, and
    // "YWJjZA" loses its last two characters. In "Y*Jj" the values are 24, 0 for the bad
    // character, 9 and 35, which pack into the bytes 60 02 63.
    const struct {
        const char* name;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"full group", "YWJj", "abc"},
        {"two pads", "YQ==", "a"},
        {"one pad", "YWI=", "ab"},
        {"incomplete group", "YWJ", ""},
        {"CR LF inside", "YW\r\nJj", "abc"},
        {"LF inside", "YW\nJj", "abc"},
        {"two groups", "YWJjZGVm", "abcdef"},
        {"bad characters decode as zero bits", "Y*Jj", std::string("\x60\x02\x63", 3)},
        {"trailing partial group dropped", "YWJjZA", "abc"},
        {"binary", "AP8A/w==", std::string("\x00\xFF\x00\xFF", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.text.data(), int(c.text.size())), c.bytes);
        std::wstring wide(c.text.begin(), c.text.end());
        EXPECT_EQ(Decode(wide.c_str(), -1), c.bytes);
    }
    int length = 0;
    EXPECT_EQ(CZELString::Base64Decode("", length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(ZELString, Base64RoundTripsEveryLength)
{
    std::string data;
    // The data grows by one byte after the checks, so in round n it holds exactly n bytes. Lengths
    // 0 to 63 pass through each remainder of a division by three, and so through no pad, one pad
    // and two pads.
    for (int n = 0; n < 64; ++n) {
        std::string text = Encode(data.data(), n);
        EXPECT_EQ(Decode(text.data(), int(text.size())), data) << "length " << n;
        // The values climb past 0x7F from n = 4 on (4 * 37 + 11 = 159), so bytes with the high bit
        // set are covered too.
        data.push_back(char(n * 37 + 11));
    }
}

TEST(ZELString, LongTextsAreClippedToTheRecordLimit)
{
    std::wstring longText(70000, L'x');
    CZELString s(longText.c_str(), int(longText.size()));
    EXPECT_EQ(s.GetLength(), CZELString::MaxLength);
    // The terminator sits at index MaxLength, so a full record has room for one unit more than its
    // longest text.
    EXPECT_EQ(s.GetBuffer()[CZELString::MaxLength], 0);
    // The text is already full, so the join drops the added "y" instead of growing or failing.
    CZELString joined = s + L"y";
    EXPECT_EQ(joined.GetLength(), CZELString::MaxLength);
}

// A text clipped at the record limit loses a character cut in half rather than keep half of it,
// whichever way the text arrives.
TEST(ZELString, ClippingNeverSplitsASurrogatePair)
{
    const int max = CZELString::MaxLength;
    const std::wstring pair = L"\xD83D\xDE00";  // U+1F600
    auto xs = [](int n) { return std::wstring(size_t(n), L'x'); };
    // The first call has no output buffer and just returns the size in bytes; the second fills a
    // string of that size. As the input length is explicit, no terminator is converted or counted.
    auto utf8 = [](const std::wstring& wide) {
        int bytes = WideCharToMultiByte(65001, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
        std::string out(size_t(bytes), '\0');
        WideCharToMultiByte(65001, 0, wide.data(), int(wide.size()), &out[0], bytes, nullptr, nullptr);
        return out;
    };
    // In the first row the high half would be the last unit that fits and the low half the first
    // that does not, so both go and max - 1 units stay. In the last row the text is exactly max
    // units long: nothing is clipped, so its lone half stays.
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring kept;
        bool wellFormed;  // converts to UTF-8 and back unchanged
    } cases[] = {
        {"pair across the limit", xs(max - 1) + pair + L"yz", xs(max - 1), true},
        {"pair across the limit, nothing after", xs(max - 1) + pair, xs(max - 1), true},
        {"pair ending at the limit", xs(max - 2) + pair + L"yz", xs(max - 2) + pair, true},
        {"pair just past the limit", xs(max) + pair, xs(max), true},
        {"second of two pairs across the limit", xs(max - 3) + pair + pair, xs(max - 3) + pair, true},
        {"pairs only", [&] { std::wstring t; while (t.size() < size_t(max) + 2) t += pair; return t; }(),
         [&] { std::wstring t; while (t.size() + 2 <= size_t(max)) t += pair; return t; }(), true},
        {"lone high half within the limit is kept as given", xs(max - 1) + L"\xD83D", xs(max - 1) + L"\xD83D", false},
    };
    // Texts this long are told by their length and their last units, not printed whole.
    auto same = [](const CZELString& actual, const std::wstring& expected) -> ::testing::AssertionResult {
        std::wstring text = Text(actual);
        if (text == expected) return ::testing::AssertionSuccess();
        auto describe = [](const std::wstring& t) {
            std::string out = std::to_string(t.size()) + " units, ending";
            // The test on the size keeps the subtraction from wrapping below zero for texts of
            // three units or fewer.
            for (size_t i = t.size() > 3 ? t.size() - 3 : 0; i < t.size(); ++i) out += " " + std::to_string(unsigned(t[i]));
            return out;
        };
        return ::testing::AssertionFailure() << describe(text) << "; expected " << describe(expected);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same(CZELString(c.text.c_str(), int(c.text.size())), c.kept));
        CZELString assigned;
        assigned = c.text.c_str();
        EXPECT_TRUE(same(assigned, c.kept));
        // Each half is shorter than the limit, so neither is clipped by itself and the cut happens
        // in the join. A pair may fall across the two halves, and joining must make it whole
        // again.
        size_t half = c.text.size() / 2;
        CZELString left(c.text.substr(0, half).c_str()), right(c.text.substr(half).c_str());
        EXPECT_TRUE(same(left + right, c.kept));
        // A lone half has no UTF-8 form and would come back as a replacement character, so that
        // row is left out here.
        if (c.wellFormed) {
            EXPECT_TRUE(same(CZELString(utf8(c.text).c_str(), -1, 65001), c.kept));
        }
    }
}

namespace {

// A text bounded to so many units, and what is left of it.
struct BoundedText {
    const char* name;
    std::wstring text;
    size_t units;
    std::wstring left;
};

const std::wstring SurrogatePair = L"\xD83D\xDE00";  // U+1F600

}  // namespace

// The one cut every module uses for a peer's text: at most so many units, never half of a pair, and
// the same record when nothing is cut.
TEST(ZELString, CutToUnitsNeverPartsAPair)
{
    const std::wstring& pair = SurrogatePair;
    // The bound counts UTF-16 units, so a pair takes two of them. With "abcd" and a pair at a
    // bound of 5, the high half would fit alone, so four units stay; a lone pair at a bound of 1
    // leaves nothing.
    const BoundedText cases[] = {
        {"shorter", L"abc", 5, L"abc"},
        {"at the bound", L"abcde", 5, L"abcde"},
        {"longer", L"abcdefg", 5, L"abcde"},
        {"pair across the bound", L"abcd" + pair, 5, L"abcd"},
        {"pair ending at the bound", L"abc" + pair + L"x", 5, L"abc" + pair},
        {"a lone pair and a bound of one", pair, 1, L""},
        {"a bound of none", L"abc", 0, L""},
        {"empty", L"", 3, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CZELString text(c.text.c_str(), int(c.text.size()));
        const CZELString kept = CutToUnits(text, c.units);
        EXPECT_EQ(Text(kept), c.left);
        // KeptUnits works out the same cut on a raw buffer and returns just the count, so the two
        // must agree.
        EXPECT_EQ(KeptUnits(c.text.data(), c.text.size(), c.units), c.left.size());
        // When nothing is cut the result must share the record, not copy it. Empty text is left
        // out, as it has no record to share.
        if (c.left.size() == c.text.size() && !c.text.empty()) {
            EXPECT_EQ(kept.GetBuffer(), text.GetBuffer());
        }
    }
}

// A name from a server, as it is kept and shown: cut first, then each control character a space;
// the wide string's form follows the same rule.
TEST(ZELString, ANameToShowIsCutAndKeptOnOneLine)
{
    // Each control character becomes one space, so CR LF turns into two and the length stays the
    // same. The cut comes first: in the third row the fifth unit is the control character, which
    // is kept and shown as a space.
    const BoundedText cases[] = {
        {"plain", L"Bob", 10, L"Bob"},
        {"line breaks and tabs", L"a\r\nb\tc", 10, L"a  b c"},
        {"a control character at the bound", L"abcd\x01xyz", 5, L"abcd "},
        {"a pair across the bound", L"abcd" + SurrogatePair + L"\n", 5, L"abcd"},
        {"empty", L"", 5, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(ShownName(CZELString(c.text.c_str(), int(c.text.size())), c.units)), c.left);
        std::wstring inPlace = c.text;
        MakeShownName(inPlace, c.units);
        EXPECT_EQ(inPlace, c.left);
    }
}

TEST(ZELString, HolderCountNeverOverflows)
{
    CZELString original(L"shared");
    // With the original there are 70001 holders of one text, more than a 16-bit count can hold.
    std::vector<CZELString> copies(70000, original);
    for (const auto& copy : copies) ASSERT_EQ(Text(copy), L"shared");
    // Had the count wrapped, these releases would bring it to zero too early and free the text
    // that the original still uses.
    copies.clear();
    EXPECT_EQ(Text(original), L"shared");
}

TEST(ZELString, SharedRecordsAcrossThreads)
{
    CZELString shared(L"shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The capture is by value, so every thread works from its own CZELString on the same
        // record. The threads thus compete for the holder count, not for one object.
        threads.emplace_back([shared] {
            for (int i = 0; i < 20000; ++i) {
                CZELString copy(shared);
                CZELString other = copy;
                if (!(other == L"SHARED TEXT")) abort();
                // Appending gives this string a record of its own, so its hold on the shared one
                // is dropped here, while other threads take and drop theirs.
                other += L"!";
            }
        });
    }
    // Joining is required before the vector goes: destroying a std::thread that is still joinable
    // ends the process.
    for (auto& thread : threads) thread.join();
    CZELString after(shared);
    EXPECT_EQ(after.GetBuffer(), shared.GetBuffer());
    EXPECT_EQ(Text(shared), L"shared text");
}
