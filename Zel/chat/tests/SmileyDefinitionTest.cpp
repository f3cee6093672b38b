// "_define.ini" parsed into the codes of each picture.
#include "Zel/chat/smiley/SmileyDefinition.h"
#include "Zel/chat/smiley/SmileyPackLoad.h"
#include "Zel/chat/tests/DefaultSmileyPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// One entry per line that names a picture, holding that line's codes. An empty entry is a line
// whose codes were all too long, which differs from a line that gives no entry at all.
typedef std::vector<std::vector<std::wstring>> Lines;

// The size is handed over with the bytes, so a zero byte inside the text reaches the parser
// instead of ending the string on the way in.
Lines Parse(const std::string& text, size_t pictures)
{
    Lines out;
    for (const auto& line : ParseSmileyDefinition(reinterpret_cast<const unsigned char*>(text.data()), text.size(), pictures)) {
        out.emplace_back();
        // Each code is rebuilt from its pointer and length. A std::wstring must not be built from
        // a null pointer, so a null buffer is replaced by an empty literal.
        for (const CZELString& code : line)
            out.back().push_back(std::wstring(code.GetBuffer() ? code.GetBuffer() : L"", size_t(code.GetLength())));
    }
    return out;
}

TEST(SmileyDefinition, LinesAndCodes)
{
    // The two strings stand on either side of the length limit: 19 bytes are kept, 20 are skipped.
    // They are written out, so a new kSmileyCodeMaxBytes needs new strings here.
    const std::string nineteen = "1234567890123456789";
    const std::string twenty = nineteen + "0";
    const std::wstring wideNineteen(nineteen.begin(), nineteen.end());
    struct Case {
        const char* name;
        std::string text;
        size_t pictures;
        Lines expected;
    };
    // A line of nothing but commas gives no entry and the next line takes its picture, while a
    // line of only long codes gives an empty entry and uses its picture up. The zero-byte case
    // passes its length, 7, to std::string, since a plain literal would stop at the zero and the
    // parser would not see what follows it.
    const Case cases[] = {
        {"two codes, an empty line, a code between commas", "x,y\n\n,z,\n", 2, {{L"x", L"y"}, {L"z"}}},
        {"more lines than pictures", "a\nb\nc\n", 2, {{L"a"}, {L"b"}}},
        {"more pictures than lines", "a\n", 2, {{L"a"}}},
        {"no final line end", "a,b", 5, {{L"a", L"b"}}},
        {"CR LF line ends", "a\r\nb\r\n", 5, {{L"a"}, {L"b"}}},
        {"CR alone ends no line and is dropped", "x,y\rz\r", 5, {{L"x", L"yz"}}},
        {"CR inside a code", "a\rb,c", 5, {{L"ab", L"c"}}},
        {"spaces belong to the code", " :-) , :)\n", 5, {{L" :-) ", L" :)"}}},
        {"empty codes dropped", ",,a,,b,,\n,\n,,,\nc", 5, {{L"a", L"b"}, {L"c"}}},
        {"19 bytes kept", nineteen + ",x\n", 5, {{wideNineteen, L"x"}}},
        {"20 bytes skipped, the others kept", "a," + twenty + ",b\n", 5, {{L"a", L"b"}}},
        {"a line of only long codes still names its picture", twenty + "\n" + twenty + "," + twenty + "\nz\n", 5,
         {{}, {}, {L"z"}}},
        {"long codes count against the pictures", twenty + "\nz\n", 1, {{}}},
        {"code page 1251", "\xcf\xf0\xe8\xe2\xe5\xf2,:-)\n", 5, {{L"\x041F\x0440\x0438\x0432\x0435\x0442", L":-)"}}},
        {"a zero byte ends the text", std::string("a\nb\0c\nd", 7), 5, {{L"a"}, {L"b"}}},
        {"empty text", "", 5, {}},
        {"no pictures", "a\nb\n", 0, {}},
        {"only line ends", "\n\r\n\n", 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.text, c.pictures), c.expected);
    }
}

TEST(SmileyDefinition, CodesPastThePacksLimitAreSkippedAndTheirLinesStillNameTheirPictures)
{
    // A megabyte of definition holds half a million codes, each looked for in every message shown.
    std::string text;
    // One line holds 1000 codes more than a pack may have. They are numbered from 0, so a last
    // kept code of kSmileyMaxPackCodes - 1 shows that the first ones were kept, in order.
    for (int i = 0; i < int(kSmileyMaxPackCodes) + 1000; ++i) text += (i ? "," : "") + std::to_string(i);
    text += "\nlast\n";
    Lines lines = Parse(text, 5);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), kSmileyMaxPackCodes);
    EXPECT_EQ(lines[0].back(), std::to_wstring(kSmileyMaxPackCodes - 1));
    // "last" is short enough, but the first line has used up the pack's codes, so its line stays
    // as an empty entry.
    EXPECT_TRUE(lines[1].empty());
}

TEST(SmileyDefinition, EveryCodeLengthUpToTheLimit)
{
    for (int length = 1; length <= kSmileyCodeMaxBytes + 3; ++length) {
        SCOPED_TRACE(length);
        std::string code(size_t(length), 'q');
        // The code stands once between commas and once at the end of the text without a line end,
        // so both ways of ending a code meet the limit.
        Lines lines = Parse("a," + code + ",b\n" + code, 5);
        ASSERT_EQ(lines.size(), 2u);
        if (length <= kSmileyCodeMaxBytes) {
            EXPECT_EQ(lines[0], (std::vector<std::wstring>{L"a", std::wstring(size_t(length), L'q'), L"b"}));
            EXPECT_EQ(lines[1], std::vector<std::wstring>{std::wstring(size_t(length), L'q')});
        } else {
            EXPECT_EQ(lines[0], (std::vector<std::wstring>{L"a", L"b"}));
            EXPECT_TRUE(lines[1].empty());
        }
    }
}


// The shipped pack's definition cut everywhere and damaged at random: never more lines than pictures,
// codes, or bytes to a code than allowed, and a cut keeps every line the cut does not reach.
TEST(SmileyDefinition, EveryTruncationAndSeededDamageOfTheShippedDefinition)
{
    std::vector<unsigned char> shipped;
    ASSERT_TRUE(ReadSmileyDefinition(TestSupport::DefaultSmileyPackFolder(), shipped));
    const std::string good(shipped.begin(), shipped.end());
    const size_t pictures = 20;
    const Lines whole = Parse(good, pictures);
    ASSERT_FALSE(whole.empty());
    // An ASSERT leaves only this lambda, so after a failure the calling loop goes on.
    const auto expectBounded = [&](const Lines& lines) {
        ASSERT_LE(lines.size(), pictures);
        size_t codes = 0;
        for (const auto& line : lines)
            for (const std::wstring& code : line) {
                ASSERT_FALSE(code.empty());
                ASSERT_LE(code.size(), size_t(kSmileyCodeMaxBytes));
                ++codes;
            }
        ASSERT_LE(codes, kSmileyMaxPackCodes);
    };
    // The cuts run from the empty text to the whole one, both included.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Lines lines = Parse(good.substr(0, cut), pictures);
        expectBounded(lines);
        // Each line feed before the cut is taken to close one entry. An empty line in the shipped
        // definition would be counted here without giving one. The line being cut is held only to
        // the bounds, as "x,yy" may shrink to "x,y".
        const size_t lineEnds = size_t(std::count(good.begin(), good.begin() + long(cut), '\n'));
        ASSERT_GE(lines.size(), std::min(lineEnds, whole.size()));
        for (size_t i = 0; i < std::min(lineEnds, whole.size()); ++i) ASSERT_EQ(lines[i], whole[i]);
    }
    std::mt19937 random(555);
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE("mutation round " + std::to_string(round));
        std::string text = good;
        const int edits = 1 + int(random() % 8);
        // Erasing can empty the text, and the position below is a remainder by its size, so the
        // loop must stop there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 5) {
            case 0: text[at] = char(random()); break;
            case 1: text[at] = char(text[at] ^ (1 << (random() % 8))); break;
            // The index runs from 0 to 4 and picks a zero byte, a line feed, a CR, a comma or a
            // byte above ASCII.
            case 2: text[at] = "\0\n\r,\xff"[random() % 5]; break;
            // Up to 39 copies of one byte can push a code past the length limit.
            case 3: text.insert(at, size_t(random() % 40), char(random())); break;
            default: text.erase(at, 1 + random() % 16);
            }
        }
        expectBounded(Parse(text, 1 + random() % pictures));
    }
}

}  // namespace
