// "_colors.ini" read and written: values in file order, every default for anything short of a whole
// scheme, and never a byte read past the file's text.
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELPath.h"
#include "ZELCommon/tests/LongFile.h"
#include "ZELCommon/tests/ProcessMemory.h"
#include "ZELCommon/tests/RemoveTree.h"
#include "ZELCommon/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds the header and count lines whose values are 0x010203 times 1, 2, 3 and so on, so value 33
// is 214263 and no byte carries into the next. Each line break comes before its line, not after
// it, so the text ends right on the last digit; the cases that cut or extend the last value rely
// on that. firstNumber changes only the number before the equals sign.
std::string Lines(int count, int firstNumber = 1, const char* format = "\r\n%d=%06X")
{
    std::string text = "[ZELColors]";
    for (int n = 0; n < count; ++n) {
        char line[32];
        snprintf(line, sizeof line, format, firstNumber + n, unsigned(0x010203 * (n + 1)));
        text += line;
    }
    return text;
}

// Lines(33) with the value of line index (from 0) written as value.
std::string WithValue(int index, const std::string& value)
{
    std::string text = "[ZELColors]";
    for (int n = 0; n < 33; ++n) {
        char line[32];
        snprintf(line, sizeof line, "\r\n%d=%06X", n + 1, unsigned(0x010203 * (n + 1)));
        // The value is joined on as a string and not formatted into line, so it may be empty or of
        // any length without regard to the 32-byte buffer.
        text += n == index ? "\r\n" + std::to_string(n + 1) + "=" + value : std::string(line);
    }
    return text;
}

// The table that Lines(count) must parse to. Both use the same formula and have to change
// together. The file's six digits are the COLORREF as a number, so 0000FF is pure red, with no
// swap of red and blue.
std::vector<COLORREF> Numbered(int count)
{
    std::vector<COLORREF> colours;
    for (int n = 0; n < count; ++n) colours.push_back(COLORREF(0x010203 * (n + 1)));
    return colours;
}

std::vector<COLORREF> Defaults()
{
    return std::vector<COLORREF>(ColorScheme::Defaults, ColorScheme::Defaults + ColorScheme::Count);
}

// The table starts filled with 0x123456, which is no multiple of 0x010203, so an entry that Parse
// leaves untouched can't pass for one of the Numbered colours.
std::vector<COLORREF> Parsed(const std::string& text, bool* accepted = nullptr)
{
    std::vector<COLORREF> table(ColorScheme::Count, 0x123456);
    bool result = ColorScheme::Parse(text.data(), text.size(), table.data());
    if (accepted) *accepted = result;
    return table;
}

}  // namespace

TEST(ColorScheme, DefaultsAreTheBuiltInTable)
{
    std::vector<COLORREF> defaults = Defaults();
    EXPECT_EQ(defaults[0], COLORREF(0x008000));
    EXPECT_EQ(defaults[11], COLORREF(0x357EC9));
    EXPECT_EQ(defaults[22], COLORREF(0x000000));
    // Entries 11 and 24 hold the same three bytes in opposite order, so a table with red and blue
    // swapped fails on both.
    EXPECT_EQ(defaults[24], COLORREF(0xC97E35));
    EXPECT_EQ(defaults[32], COLORREF(0xA0A0A0));
}

TEST(ColorScheme, ReadsThirtyThreeValuesInFileOrderOrGivesEveryDefault)
{
    std::string outOfOrder = "[ZELColors]\r\n7=0000FF";
    for (int n = 1; n < 33; ++n) {
        char line[32];
        // Number 7 has already been used by the first line, so the seventh line of the loop writes
        // 1 a second time and 33 never appears. The colours still run 0000FF, 000100 up to 00011F
        // by position, which shows that the numbers don't place the values.
        snprintf(line, sizeof line, "\r\n%d=%06X", n == 7 ? 1 : n, unsigned(0x0000FF + n));
        outOfOrder += line;
    }
    std::vector<COLORREF> outOfOrderColours = {0x0000FF};
    for (int n = 1; n < 33; ++n) outOfOrderColours.push_back(COLORREF(0x0000FF + n));
    std::string lowerCase = Lines(33, 1, "\r\n%d=%06x");
    std::string nonHex = Lines(33);
    nonHex[nonHex.find('=', 100) + 1] = 'G';
    std::string extra = Lines(40);  // the first 33 count
    std::string unnumbered = Lines(33);
    // Overwrites the first digit of each number, so 1 becomes x and 10 becomes x0. Searching on
    // from at + 1 keeps the loop from finding the same line break again.
    for (size_t at = unnumbered.find("\r\n"); at != std::string::npos; at = unnumbered.find("\r\n", at + 1))
        unnumbered[at + 2] = 'x';

    struct {
        const char* name;
        std::string text;
        bool accepted;
        std::vector<COLORREF> colours;
    } cases[] = {
        {"the format Save writes", Lines(33), true, Numbered(33)},
        {"numbers in any order", outOfOrder, true, outOfOrderColours},
        {"lower-case digits", lowerCase, true, Numbered(33)},
        {"more than 33 values", extra, true, Numbered(33)},
        {"numbers before = not read", unnumbered, true, Numbered(33)},
        {"32 values", Lines(32), false, Defaults()},
        {"no header", Lines(33).substr(11), false, Defaults()},
        {"a byte-order mark first", "\xEF\xBB\xBF" + Lines(33), false, Defaults()},
        {"a blank line first", "\r\n" + Lines(33), false, Defaults()},
        {"header in another letter case", "[zelcolors]" + Lines(33).substr(11), false, Defaults()},
        {"six characters that are not hexadecimal", nonHex, false, Defaults()},
        {"the last value cut to five digits", Lines(33).substr(0, Lines(33).size() - 1), false, Defaults()},
        {"empty", "", false, Defaults()},
        {"header only", "[ZELColors]", false, Defaults()},
        // A value is six hexadecimal digits and nothing more: what scanf would read of another
        // form is a colour no one wrote.
        {"a minus sign", WithValue(4, "-FFFFF"), false, Defaults()},
        {"a plus sign", WithValue(4, "+FFFFF"), false, Defaults()},
        {"a hexadecimal prefix", WithValue(4, "0x1234"), false, Defaults()},
        {"a space first", WithValue(4, " FFFFF"), false, Defaults()},
        {"a tab first", WithValue(4, "\tFFFFF"), false, Defaults()},
        {"a space inside", WithValue(4, "FFF FF"), false, Defaults()},
        {"five digits", WithValue(4, "FFFFF"), false, Defaults()},
        {"seven digits", WithValue(4, "1234567"), false, Defaults()},
        {"more than a word's digits", WithValue(4, "123456789AB"), false, Defaults()},
        {"seven digits last", WithValue(32, "1234567"), false, Defaults()},
        {"an empty value", WithValue(4, ""), false, Defaults()},
        {"an empty value last", WithValue(32, ""), false, Defaults()},
        {"a minus sign last", WithValue(32, "-00001"), false, Defaults()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts as the opposite of what is expected, so the check below passes only if Parsed
        // really stored a result.
        bool accepted = !test.accepted;
        EXPECT_EQ(Parsed(test.text, &accepted), test.colours);
        EXPECT_EQ(accepted, test.accepted);
    }
}

// A truncated file whose text ends right after a value's six digits: the next value is looked for
// past that end. The text is placed against a page that may not be read, so any look beyond it
// faults.
TEST(ColorScheme, ATruncatedFileGivesTheDefaultsWithoutReadingPastItsText)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    size_t page = system.dwPageSize;
    // Both pages come from one allocation, so the second lies directly after the first and can be
    // made unreadable as a guard.
    char* pages = static_cast<char*>(VirtualAlloc(nullptr, page * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    for (const std::string& text : {std::string("[ZELColors]\r\n1=008000"), Lines(5), Lines(32)}) {
        SCOPED_TRACE(text.size());
        // The last character lands on the last byte of the readable page. With a 4096-byte page
        // the 21-byte first text starts at offset 4075. No terminating null is copied, so Parse
        // has only the size to tell it where to stop.
        char* placed = pages + page - text.size();
        memcpy(placed, text.data(), text.size());
        std::vector<COLORREF> table(ColorScheme::Count, 0);
        EXPECT_FALSE(ColorScheme::Parse(placed, text.size(), table.data()));
        EXPECT_EQ(table, Defaults());
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

// The shipped skin's scheme cut at every byte and damaged at random, each copy placed against a page
// that cannot be read: the text is read whole or every default given, never a byte past its end.
TEST(ColorScheme, EveryTruncationAndSeededDamageReadNothingPastTheText)
{
    std::vector<unsigned char> shipped;
    ASSERT_TRUE(TestSupport::ReadWholeFile(std::wstring(CZELPath::AppDir().GetBuffer()) + L"Skins\\ZEL PDA skin\\_colors.ini", shipped));
    const std::string good(shipped.begin(), shipped.end());
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // Keeps the undamaged text inside the one readable page, since parse counts back from that
    // page's end.
    ASSERT_LT(good.size() + 64, page);
    char* pages = static_cast<char*>(VirtualAlloc(nullptr, page * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    // Bytes left over from an earlier, longer text lie before the new one, never after it. For an
    // empty text placed is the first unreadable byte, so Parse may not look at even one character.
    const auto parse = [&](const std::string& text, bool& whole) {
        char* placed = pages + page - text.size();
        memcpy(placed, text.data(), text.size());
        std::vector<COLORREF> table(ColorScheme::Count, 0x123456);
        whole = ColorScheme::Parse(placed, text.size(), table.data());
        return table;
    };
    bool whole = false;
    const std::vector<COLORREF> colours = parse(good, whole);
    // The undamaged file has to parse whole first, because its colours are the yardstick for the
    // cuts below.
    ASSERT_TRUE(whole);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<COLORREF> table = parse(good.substr(0, cut), whole);
        // A cut that loses only bytes after the last value can still leave a whole scheme, and
        // then the colours must match the full file's. A table mixing file colours with defaults
        // fails either way.
        ASSERT_TRUE(whole ? table == colours : table == Defaults()) << "cut at " << cut;
    }
    // The fixed seed repeats the same draws on each run, so the round number in a failure message
    // is enough to find the damaged text again.
    std::mt19937 random(3141);
    for (int round = 0; round < 4000; ++round) {
        std::string text = good;
        const int edits = 1 + int(random() % 4);
        // An erase can leave the text empty, and the remainder by text.size() would then divide by
        // zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = char(random()); break;
            // Puts in one of six characters the format itself uses, so the damage often stays
            // close to a valid scheme. The remainder by 6 leaves out the literal's terminating
            // null.
            case 1: text[at] = "=0Ff\r\n"[random() % 6]; break;
            case 2: text.insert(at, size_t(1 + random() % 8), char(random())); break;
            // erase stops at the end of the text when fewer characters are left than asked for.
            default: text.erase(at, 1 + random() % 8);
            }
        }
        // Four edits add at most 8 bytes each, 32 in all. A text that has grown too near the page
        // size is skipped, as placing it must not reach back before the allocation.
        if (text.size() + 64 > page) continue;
        const std::vector<COLORREF> table = parse(text, whole);
        // Damage may just turn one digit into another, which is still a whole scheme with a
        // different colour. So only a refused text has a known table, and the others are checked
        // for staying within six digits.
        if (!whole) ASSERT_EQ(table, Defaults()) << "round " << round;
        for (COLORREF colour : table) ASSERT_LE(colour, 0xFFFFFFu) << "round " << round;
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(ColorScheme, SavedFileLoadsBackAndBeginsWithTheHeader)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs going on at the same time from using each other's file.
    std::wstring path = std::wstring(temp) + L"ColorSchemeTest" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    std::vector<COLORREF> saved = Numbered(33);
    ASSERT_TRUE(ColorScheme::Save(path.c_str(), saved.data()));
    std::vector<COLORREF> loaded(ColorScheme::Count, 0);
    ColorScheme::Load(path.c_str(), loaded.data());
    EXPECT_EQ(loaded, saved);

    ASSERT_TRUE(ColorScheme::Save(path.c_str(), ColorScheme::Defaults));
    // Sharing is 0, so the open fails if another handle to the file is still open; read then stays
    // 0 and the comparison below fails.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    char head[64] = {};
    DWORD read = 0;
    // 41 bytes are the 11 of the header and three lines of 10.
    ReadFile(file, head, 41, &read, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(head, read), std::string("[ZELColors]\r\n1=008000\r\n2=FFFFFF\r\n3=C8D0D4"));
    DeleteFileW(path.c_str());

    // Missing file: every default.
    ColorScheme::Load(path.c_str(), loaded.data());
    // loaded still held the Numbered colours from the first Load, so this also shows that a failed
    // Load overwrites the whole table.
    EXPECT_EQ(loaded, Defaults());
    // A file that cannot be created is not written.
    EXPECT_FALSE(ColorScheme::Save((std::wstring(temp) + L"NoSuchFolder\\x\\_colors.ini").c_str(), saved.data()));
}

TEST(ColorScheme, AFileFarLargerThanASchemeIsNotRead)
{
    // A scheme is a few hundred bytes: a file of hundreds of megabytes that came with a skin is not
    // taken into memory to be looked at, and the defaults stand.
    TestSupport::TempFolder folder(L"ColorSchemeTest");
    const std::wstring path = folder.path + L"_colors.ini";
    ASSERT_TRUE(TestSupport::WriteWholeFile(path, Lines(33)));
    ASSERT_TRUE(TestSupport::LengthenFile(path, 512ull << 20));
    // The peak never falls, so the difference below can't wrap under zero. It counts growth above
    // the highest point the process had reached before Load, and has to be taken first.
    const size_t peak = TestSupport::MemoryCounters().PeakWorkingSetSize;
    std::vector<COLORREF> loaded(ColorScheme::Count, 0);
    ColorScheme::Load(path.c_str(), loaded.data());
    EXPECT_LT(TestSupport::MemoryCounters().PeakWorkingSetSize - peak, size_t(16) << 20);
    EXPECT_EQ(loaded, Defaults());
}

TEST(ColorScheme, SchemeColoursComeFromTheCurrentTable)
{
    std::vector<COLORREF> table = Numbered(33);
    // Expects the built-in table to be current at the start, whose entry 22 is black; with the new
    // table it becomes 0x172E45.
    EXPECT_EQ(GetSchemeColor(22), COLORREF(0));
    ColorScheme::SetCurrent(table.data());
    EXPECT_EQ(GetSchemeColor(22), table[22]);
    // An index outside 0 to 32 is moved to the nearest end: -5 gives entry 0, 0x010203, and 99
    // gives entry 32, 0x214263.
    EXPECT_EQ(GetSchemeColor(-5), table[0]);
    EXPECT_EQ(GetSchemeColor(99), table[32]);
    // Null brings the built-in table back, which also keeps this test's colours from reaching
    // tests that run later in the process.
    ColorScheme::SetCurrent(nullptr);
    EXPECT_EQ(GetSchemeColor(0), COLORREF(0x008000));
}
