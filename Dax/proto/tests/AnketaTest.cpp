// Directory answers, birthdays and ages.
#include "Dax/proto/Anketa.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MrimTest;

namespace {

// The rows of an answer that parses with status 1, as every answer of the tables below does.
std::vector<Mrim::AnketaRow> RowsOf(const Bytes& body)
{
    Mrim::Anketa anketa;
    EXPECT_TRUE(Mrim::ParseAnketa(body.data(), body.size(), anketa));
    EXPECT_EQ(1u, anketa.status);
    return anketa.rows;
}

}  // namespace

TEST(MrimAnketa, RowsUpToTheLimit)
{
    Bytes body = Wire().U32(1).U32(3).U32(2).U32(0).Lps("Username").Lps("Domain").Lps("Nickname")
                     .Lps("bob").Lps("example.org").Lps16(L"\u0411\u043E\u0431")
                     .Lps("ann").Lps("example.org").Lps16(L"Ann")
                     .Lps("eve").Lps("example.org").Lps16(L"Eve");
    Mrim::Anketa anketa;
    ASSERT_TRUE(Mrim::ParseAnketa(body.data(), body.size(), anketa));
    ASSERT_EQ(2u, anketa.rows.size());
    EXPECT_EQ(L"bob", Text(anketa.rows[0][L"username"]));
    EXPECT_EQ(L"\u0411\u043E\u0431", Text(anketa.rows[0][L"nickname"]));
    EXPECT_EQ(L"Ann", Text(anketa.rows[1][L"nickname"]));
    // A cut row is dropped whole.
    Mrim::Anketa cut;
    ASSERT_TRUE(Mrim::ParseAnketa(body.data(), body.size() - 32 - 5, cut));
    EXPECT_EQ(1u, cut.rows.size());
}

// A row's names are shown on one line (a search row, a details field) and may name a contact: each
// control character of theirs is kept as a space. The other columns are read as they came.
TEST(MrimAnketa, NamesAreKeptAsNamesToShow)
{
    const Bytes body = Wire().U32(1).U32(5).U32(1).U32(0)
                           .Lps("Username").Lps("Nickname").Lps("FirstName").Lps("LastName").Lps("Location")
                           .Lps("bob").Lps16(L"Bo\r\nb").Lps16(L"\x1B[1mBob").Lps16(std::wstring(L"Sm\0ith\x9F", 7))
                           .Lps("Mos\tcow");
    const std::vector<Mrim::AnketaRow> rows = RowsOf(body);
    ASSERT_EQ(1u, rows.size());
    const Mrim::AnketaRow& row = rows[0];
    const struct {
        const wchar_t* column;
        std::wstring value;
    } cases[] = {
        {L"username", L"bob"},
        {L"nickname", L"Bo  b"},
        {L"firstname", L" [1mBob"},
        {L"lastname", L"Sm ith "},
        {L"location", L"Mos\tcow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.column));
        auto found = row.find(c.column);
        ASSERT_NE(found, row.end());
        EXPECT_EQ(c.value, Text(found->second));
    }
}

// Each row keeps its own copy of every column name: a name longer than any column has is no
// column, and the answer gives no rows rather than a copy of it per row.
TEST(MrimAnketa, ColumnNamesLongerThanAnyColumnGiveNoRows)
{
    const std::string longest(64, 'c'), tooLong(65, 'c');
    const struct {
        const char* name;
        Bytes body;
        size_t rows;
    } cases[] = {
        {"names of up to 64 bytes", Wire().U32(1).U32(2).U32(9).U32(0).Lps("username").Lps(longest).Lps("bob").Lps("x"), 1},
        {"a name of 65 bytes", Wire().U32(1).U32(2).U32(9).U32(0).Lps("username").Lps(tooLong).Lps("bob").Lps("x"), 0},
        {"a name as long as the body", Wire().U32(1).U32(1).U32(0xFFFFFFFF).U32(0).Lps(std::string(30000, '\0')).Raw(Bytes(60000, 0)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows, RowsOf(c.body).size());
    }
}

// An answer of megabytes: every column a row holds costs a map entry and a copy of its name, and
// every row becomes a search result, so rows and columns are bounded (four megabytes of rows once
// cost half a gigabyte and a hundred thousand results).
TEST(MrimAnketa, RowsAndColumnsAreBounded)
{
    auto answer = [](unsigned columns, unsigned rows) {
        Wire wire;
        wire.U32(1).U32(columns).U32(0xFFFFFFFF).U32(0).Lps("username").Lps("domain");
        for (unsigned i = 2; i < columns; ++i) wire.Lps("column" + std::to_string(i));
        for (unsigned row = 0; row < rows; ++row) {
            wire.Lps("u" + std::to_string(row)).Lps("example.org");
            for (unsigned i = 2; i < columns; ++i) wire.Lps("");
        }
        return wire.Get();
    };
    const struct {
        const char* name;
        Bytes body;
        size_t rows;
    } cases[] = {
        {"as many rows as may be", answer(2, Mrim::MaxAnketaRows), Mrim::MaxAnketaRows},
        {"a hundred thousand rows", answer(2, 100000), Mrim::MaxAnketaRows},
        {"as many columns as may be", answer(Mrim::MaxAnketaColumns, 3), 3},
        {"one column more", answer(Mrim::MaxAnketaColumns + 1, 3), 0},
        {"a column count of the body's size", answer(60000, 10), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Mrim::AnketaRow> rows = RowsOf(c.body);
        EXPECT_EQ(c.rows, rows.size());
        if (c.rows && rows.size() >= c.rows) {
            EXPECT_EQ(L"u0", Text(rows[0][L"username"]));
            EXPECT_EQ(L"example.org", Text(rows[c.rows - 1][L"domain"]));
        }
    }
}

TEST(MrimAnketa, StatusOtherThanOneHasNoRows)
{
    Bytes body = Wire().U32(0).U32(1).U32(1).U32(0).Lps("username").Lps("bob");
    Mrim::Anketa anketa;
    ASSERT_TRUE(Mrim::ParseAnketa(body.data(), body.size(), anketa));
    EXPECT_EQ(0u, anketa.status);
    EXPECT_TRUE(anketa.rows.empty());
    EXPECT_FALSE(Mrim::ParseAnketa(body.data(), 3, anketa));
}

TEST(MrimAnketa, BirthdayAndAge)
{
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(Mrim::SplitBirthday(L"1980-12-31", y, m, d));
    EXPECT_EQ(1980, y);
    EXPECT_EQ(12, m);
    EXPECT_EQ(31, d);
    EXPECT_FALSE(Mrim::SplitBirthday(L"-12-31", y, m, d));
    EXPECT_FALSE(Mrim::SplitBirthday(L"1980", y, m, d));
    EXPECT_FALSE(Mrim::SplitBirthday(L"1980-12", y, m, d));
    EXPECT_EQ(28, Mrim::AgeOn(1980, 12, 31, 2009, 12, 30));
    EXPECT_EQ(29, Mrim::AgeOn(1980, 12, 31, 2009, 12, 31));
    EXPECT_EQ(28, Mrim::AgeOn(1980, 12, 31, 2009, 11, 31));
}
