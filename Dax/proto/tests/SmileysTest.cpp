// Smiley tags and cartoon titles in incoming texts.
#include "Dax/proto/Smileys.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include <gtest/gtest.h>

using namespace MrimTest;

// Compares what the smiley functions return with exact strings: tags inside a text, the two
// lookups by number, the cartoon message, and texts of the greatest length. ReplaceSmileyTags is
// given a whole text and must change nothing in it but the tags that yield a smiley or an alt.
// ConvertSmileyTags is given just what stands inside a tag, and ImgCodeToSmiley a plain number.
TEST(MrimSmileys, TagsBecomeTextSmileys)
{
    // A tag's contents are lower-cased before the alt is taken, so ':-D' comes out as :-d, while
    // the text around a tag keeps its case. Number 421 has no smiley: with an alt the alt is used,
    // without one the tag stays whole.
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {"id in capitals", L"a<SMILE>ID=426 ALT=':)'</SMILE>b", L"a:-)b"},
        {"alt only, lower-cased", L"<smile>alt=':-D'</smile>", L":-d"},
        {"id without a smiley falls back to alt", L"<smile>id=421 alt='x'</smile>", L"x"},
        {"nothing usable stays", L"<smile>id=421</smile>", L"<smile>id=421</smile>"},
        {"image code", L"x<###20###img13>y", L"x:-py"},
        {"image range", L"<###20###img21>", L":'("},
        {"unknown image code stays", L"<###20###img99>", L"<###20###img99>"},
        {"unterminated smile stays", L"<smile>id=426", L"<smile>id=426"},
        {"two tags, shifting offsets", L"<smile>id=413</smile> and <###20###img10>!", L"*THUMBS UP* and :)!"},
        {"text keeps its case", L"ABC<smile>id=402</smile>Def", L"ABC:-DDef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Text(Mrim::ReplaceSmileyTags(FromWide(c.text))));
    }
}

TEST(MrimSmileys, IdTableAndImageTable)
{
    EXPECT_EQ(L"O:-)", Text(Mrim::ConvertSmileyTags(L"id=400")));
    EXPECT_EQ(L"*YAHOO*", Text(Mrim::ConvertSmileyTags(L"id=430")));
    // Empty means no smiley, whether the number has none or there is no id at all; 425 is a gap
    // between 400 and 430.
    EXPECT_TRUE(Mrim::ConvertSmileyTags(L"id=425").IsEmpty());
    EXPECT_TRUE(Mrim::ConvertSmileyTags(L"nothing").IsEmpty());
    EXPECT_EQ(L"\\m/", Text(Mrim::ImgCodeToSmiley(4)));
    EXPECT_EQ(L">:o", Text(Mrim::ImgCodeToSmiley(29)));
    EXPECT_EQ(L":-*", Text(Mrim::ImgCodeToSmiley(40)));
    EXPECT_TRUE(Mrim::ImgCodeToSmiley(41).IsEmpty());
}

TEST(MrimSmileys, CartoonNamesTheFirstTitleFound)
{
    // The title between the flash tags ends the expected message, after fixed words.
    EXPECT_EQ(L"\u0421\u043E\u0431\u0435\u0441\u0435\u0434\u043D\u0438\u043A \u043F\u0440\u0438\u0441\u043B\u0430\u043B "
              L"\u043C\u0443\u043B\u044C\u0442: \u0421\u0435\u0440\u0434\u0446\u0435",
              Text(Mrim::ExpandCartoonMessage(L"<flash>\u0421\u0435\u0440\u0434\u0446\u0435</flash>")));
    EXPECT_TRUE(Mrim::ExpandCartoonMessage(L"no title").IsEmpty());
}

// Texts a stranger can send, as long as a text may be (65,535 units): each comes back with every tag that has a
// smiley replaced, in one pass over the text (a search from the start for every tag, or the rest of
// the text copied for every replacement, took seconds per 64K characters here).
TEST(MrimSmileys, HostileTexts)
{
    const size_t most = 0xFFFF;
    // As many whole pieces as a text holds.
    auto repeat = [most](const std::wstring& piece) {
        std::wstring out;
        while (out.size() + piece.size() <= most) out += piece;
        return out;
    };
    // Divides where repeat loops, and both reach the same count: a 21-unit tag fits 3120 times
    // into 65,535 units, so the expected text holds its smiley 3120 times.
    auto replaced = [most](const std::wstring& piece, const std::wstring& by) {
        std::wstring out;
        for (size_t i = 0; i < most / piece.size(); ++i) out += by;
        return out;
    };
    // This is 32,751 units, which leaves room for a tag around or after the long run within the
    // limit.
    const size_t half = most / 2 - 16;
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {"smile tags only", repeat(L"<smile>id=426</smile>"), replaced(L"<smile>id=426</smile>", L":-)")},
        {"image tags only", repeat(L"<###20###img10>"), replaced(L"<###20###img10>", L":)")},
        {"both kinds in turn", repeat(L"<smile>id=426</smile>x<###20###img10>"),
         replaced(L"<smile>id=426</smile>x<###20###img10>", L":-)x:)")},
        {"unclosed smile tags", repeat(L"<smile>"), repeat(L"<smile>")},
        {"unclosed image tags", repeat(L"<###20###img"), repeat(L"<###20###img")},
        {"tags without a smiley", repeat(L"<smile>id=1</smile>"), repeat(L"<smile>id=1</smile>")},
        {"one long tag", L"<smile>" + std::wstring(half, L'a') + L"</smile>",
         L"<smile>" + std::wstring(half, L'a') + L"</smile>"},
        {"closings only", repeat(L"</smile>>"), repeat(L"</smile>>")},
        {"one tag after a long text", std::wstring(half, L'<') + L"<smile>id=426</smile>",
         std::wstring(half, L'<') + L":-)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of up to 65,535
        // units.
        EXPECT_TRUE(c.expected == Text(Mrim::ReplaceSmileyTags(FromWide(c.text))));
    }
}
