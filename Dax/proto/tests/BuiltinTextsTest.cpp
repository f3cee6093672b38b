// The built-in English texts.
#include "Dax/proto/BuiltinTexts.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include <gtest/gtest.h>

using namespace MrimTest;

// The numbers pin positions as well as texts: if one entry between 72 and 125 were lost, 125 would
// give "Adygea" instead of "Uzbekistan". 32 and 34 share a text, as do 61 and 64, so a text does
// not identify its number.
TEST(DaxBuiltinTexts, SpotChecksAndBreaks)
{
    struct Case {
        int number;
        std::wstring text;
    } cases[] = {
        {0, L"@ Home"},          {13, L"Online"},    {23, L"Please authorize my request."},
        {26, L"Authorization request: "}, {32, L"Add contact"}, {34, L"Add contact"},
        {40, L"Acc.: "},         {41, L"E-mail received\r\nFrom: "}, {44, L" unread messages"},
        {55, L"User details can be edited only in browser.\nFor opening it, push button below:"},
        {61, L"Gender"},         {64, L"Gender"},    {72, L"Armenia"}, {125, L"Uzbekistan"}, {126, L"Adygea"},
        {215, L"Yaroslavl Region"}, {216, L"Aries"}, {227, L"Pisces"}, {229, L"Female"},
        {230, L" unreaded msgs"}, {232, L"Account being used on another computer"}, {234, L"Cancel"},
        {235, L"Server host"}, {236, L"Server port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        CZELString out;
        ASSERT_TRUE(Mrim::BuiltinTexts(c.number, out));
        EXPECT_EQ(c.text, Text(out));
    }
    // Catches gaps the spot checks skip. The string is new on each turn, so a text left from the
    // previous number cannot hide an empty one.
    for (int n = 0; n < Mrim::TextCount; ++n) {
        CZELString out;
        EXPECT_TRUE(Mrim::BuiltinTexts(n, out));
        EXPECT_FALSE(out.IsEmpty()) << n;
    }
}

TEST(DaxBuiltinTexts, NumbersOutsideTheTableLeaveTheTextAlone)
{
    for (int n : {-1, 240, 100000}) {
        // Starts filled, so a refused number that still cleared or overwrote the output would
        // show.
        CZELString out(L"kept");
        EXPECT_FALSE(Mrim::BuiltinTexts(n, out));
        EXPECT_EQ(L"kept", Text(out));
    }
}
