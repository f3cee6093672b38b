// The directory's code-to-text lists: reading their files, ordering, lookups and the combo rows.
#include "Wex/dialogs/LookupLists.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "Zel/core/tests/PluginTreeSupport.h"
#include "ZELCommon/tests/BenchClock.h"
#include "ZELCommon/tests/TempFolder.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns short texts into UTF-16 bytes, has a LookupList parse them, and compares the entries as
// "code:text" rows in list order. Later tests go through LookupLists, whose lists are shared and
// counted by open sets: each Open needs its Close, or the check that no set is left open fails.
// The rest covers the time reading takes, the rows of a combo box, and the shipped files, first as
// they are and then damaged at random.
std::vector<unsigned char> Utf16(const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    for (wchar_t c : text) {
        bytes.push_back((unsigned char)(c & 0xFF));
        bytes.push_back((unsigned char)(c >> 8));
    }
    return bytes;
}

// "code:text" of every entry, in the list's order.
std::vector<std::wstring> Rows(const LookupList& list)
{
    std::vector<std::wstring> rows;
    for (const LookupEntry& entry : list.Entries()) rows.push_back(std::to_wstring(entry.code) + L":" + Wide(entry.text));
    return rows;
}

std::vector<std::wstring> Parsed(const std::vector<unsigned char>& bytes)
{
    LookupList list;
    list.Parse(bytes.data(), bytes.size());
    return Rows(list);
}

}  // namespace

TEST(LookupListsTest, FilesReadAsTheirLinesSay)
{
    // The two characters "1;" and 251 letters make a line of 253, and the others follow at 254 and
    // 255. The table below expects 254 to load and 255 to be dropped whole, with the line after it
    // still read.
    const std::wstring line253 = L"1;" + std::wstring(251, L'x');
    const std::wstring line254 = L"2;" + std::wstring(252, L'y');
    const std::wstring line255 = L"3;" + std::wstring(253, L'z');
    // Rows come out in text order, whatever the order of the lines. Texts that differ only in case
    // count as one and the first line wins, while one code may belong to several texts. A line
    // with no digits before its semicolon gets code 0.
    const struct {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> rows;
    } cases[] = {
        {"final CR LF", L"2;Bravo\r\n1;Alpha\r\n", {L"1:Alpha", L"2:Bravo"}},
        {"no final CR LF", L"2;Bravo\r\n1;Alpha", {L"1:Alpha", L"2:Bravo"}},
        {"case-equal texts keep the first", L"10;Germany\r\n11;GERMANY\r\n", {L"10:Germany"}},
        {"shared codes", L"5;One\r\n5;Two\r\n", {L"5:One", L"5:Two"}},
        {"leading semicolon", L";Nobody\r\n", {L"0:Nobody"}},
        {"further semicolons dropped", L"7;a;b\r\n", {L"7:ab"}},
        {"no semicolon", L"42\r\n", {L"42:"}},
        {"code stops at a non-digit", L"12x;Text\r\n", {L"12:Text"}},
        {"byte-order mark", std::wstring(1, wchar_t(0xFEFF)) + L"3;Mark\r\n", {L"3:Mark"}},
        {"empty lines carry nothing", L"\r\n1;A\r\n\r\n", {L"1:A"}},
        {"253 and 254 characters", line253 + L"\r\n" + line254, {L"1:" + std::wstring(251, L'x'), L"2:" + std::wstring(252, L'y')}},
        {"255 skipped, later lines still load", line255 + L"\r\n4;After\r\n", {L"4:After"}},
        {"empty file", L"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsed(Utf16(c.text)), c.rows) << c.name;

    // An odd last byte is no character.
    std::vector<unsigned char> odd = Utf16(L"1;A\r\n2;B");
    // Taken as a character, the lone 0x41 would turn the last text into "BA".
    odd.push_back(0x41);
    EXPECT_EQ(Parsed(odd), (std::vector<std::wstring>{L"1:A", L"2:B"}));
}

// A file of up to a megabyte is read (tens of thousands of lines): in whatever order its lines
// come, reading it takes time in proportion to its lines, not to their square.
TEST(LookupListsTest, ReadingTakesTimeInProportionToTheLines)
{
    struct Case {
        const char* name;
        int lines;
        double took;
    } cases[] = {
        {"small", 4000, 0},
        {"eight times larger", 32000, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts in descending order: each line sorts before every line read so far.
        std::wstring text;
        for (int i = c.lines; i-- > 0;) {
            std::wstring name(5, L'a');
            // Writes i as five base-26 digits with a for 0, highest digit first: 0 is aaaaa and 27
            // is aaabb. Text order is therefore number order, and no two lines share a text that
            // would be dropped as a duplicate.
            for (int k = 4, v = i; k >= 0; --k, v /= 26) name[size_t(k)] = wchar_t(L'a' + v % 26);
            text += std::to_wstring(i) + L";" + name + L"\r\n";
        }
        const std::vector<unsigned char> bytes = Utf16(text);
        c.took = 1e30;
        // The fastest of three runs counts, so that a pause of the machine in one of them does not
        // decide the test.
        for (int run = 0; run < 3; ++run) {
            LookupList list;
            const double start = BenchSeconds();
            list.Parse(bytes.data(), bytes.size());
            c.took = std::min(c.took, BenchSeconds() - start);
            ASSERT_EQ(list.Count(), c.lines);
            EXPECT_EQ(Wide(list.Entries().front().text), L"aaaaa");
            EXPECT_EQ(list.Entries().front().code, 0);
        }
    }
    // Eight times the lines should take about 8 times as long, or some 10 times with a sort, while
    // quadratic reading would take 64 times. The bound of 32 lies between, with room for noise.
    EXPECT_LT(cases[1].took, 32 * cases[0].took) << cases[0].took * 1e3 << " ms for the small list, "
                                                 << cases[1].took * 1e3 << " ms for the larger";
}

TEST(LookupListsTest, TextsByCode)
{
    LookupList list;
    const std::vector<unsigned char> bytes = Utf16(L"5;Zulu\r\n5;alpha\r\n9;Mike\r\n");
    list.Parse(bytes.data(), bytes.size());
    EXPECT_EQ(Wide(list.Text(5)), L"alpha");  // the first in text order
    EXPECT_EQ(Wide(list.Text(9)), L"Mike");
    // An unknown code gives an empty text, which is no different from an entry whose text is
    // empty.
    EXPECT_EQ(Wide(list.Text(77)), L"");
    // The text is already there in another case, so the insert is refused and the count stays at
    // three, although code 1 is new.
    EXPECT_FALSE(list.Insert(1, CZELString(L"MIKE")));
    EXPECT_EQ(list.Count(), 3);
}

TEST(LookupListsTest, OpenSetsShareTheListsAndTheLastEmptiesThem)
{
    TestSupport::TempFolder folder(L"wex_lookup");
    {
        const std::vector<unsigned char> bytes = Utf16(L"49;Germany\r\n7;Russia\r\n");
        HANDLE file = CreateFileW(folder.File(L"countries.txt").GetBuffer(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        // The file was opened without sharing, so it must be closed before the lists can read it.
        CloseHandle(file);
    }
    const CZELString path = folder.Path();
    LookupLists::Open(path);
    EXPECT_EQ(LookupLists::Get(LookupLists::Countries).Count(), 2);
    EXPECT_EQ(LookupLists::Get(LookupLists::Gender).Count(), 0);  // no file: empty
    // A second set (details opened from the search dialog) and its closing leave the first's lists.
    LookupLists::Open(path);
    // The open sets go 1, 2, 1, 0 through this test, and the lists are emptied only on the step to
    // 0.
    LookupLists::Close();
    EXPECT_EQ(LookupLists::Get(LookupLists::Countries).Count(), 2);
    LookupLists::Close();
    EXPECT_EQ(LookupLists::Get(LookupLists::Countries).Count(), 0);
    EXPECT_EQ(LookupLists::OpenSets(), 0);
    LookupLists::Close();  // one close too many does not go below none
    EXPECT_EQ(LookupLists::OpenSets(), 0);
}

TEST(LookupListsTest, ComboRowsCarryTheCodes)
{
    ZEL_REQUIRE_DISPLAY();
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // For a child window the menu argument is its control id. FillLookupCombo gets just the parent
    // and this 77, so the two must agree.
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, parent, HMENU(77),
                                 GetModuleHandleW(nullptr), nullptr);
    LookupList list;
    const std::vector<unsigned char> bytes = Utf16(L"2;Bravo\r\n;Nobody\r\n1;Alpha\r\n");
    list.Parse(bytes.data(), bytes.size());
    FillLookupCombo(parent, 77, list);
    // Three entries and a blank row placed before them.
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    // The blank row and "Nobody" both carry 0, so code 0 alone does not tell which of them is
    // selected.
    const int codes[] = {0, 1, 2, 0};
    const wchar_t* texts[] = {L"", L"Alpha", L"Bravo", L"Nobody"};
    for (int i = 0; i < 4; ++i) {
        // CB_GETLBTEXT takes no buffer size, so the buffer has to be larger than the longest text
        // in the list.
        wchar_t text[32] = L"";
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        EXPECT_EQ(std::wstring(text), texts[i]);
        EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0), codes[i]);
    }
    // Filled once: a second call adds nothing.
    FillLookupCombo(parent, 77, list);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    // Destroys the combo as well, since it is a child of this window.
    DestroyWindow(parent);
}

TEST(LookupListsTest, TheShippedFilesAllLoad)
{
    LookupLists::Open(CZELString((PluginTree::ProgramFolder() + L"Protos\\Wex\\").c_str()));
    // Count stands after the last kind and serves as the loop's end, so a new kind placed before
    // it is checked here too.
    for (int kind = 0; kind < LookupLists::Count; ++kind)
        EXPECT_GT(LookupLists::Get(LookupLists::Kind(kind)).Count(), 0) << Wide(CZELString(LookupLists::FileName(LookupLists::Kind(kind))));
    EXPECT_EQ(Wide(LookupLists::Get(LookupLists::Gender).Text(2)), L"Male");
    LookupLists::Close();
}

// Every shipped list damaged at random (bytes changed, bits flipped, bytes put in or taken out, an
// odd length): the entries stay sorted, one per text, each from a line no longer than the limit.
TEST(LookupListsTest, SeededDamageOfTheShippedFilesGivesSortedEntries)
{
    std::vector<std::vector<unsigned char>> files;
    for (int kind = 0; kind < LookupLists::Count; ++kind) {
        std::vector<unsigned char> bytes;
        const std::wstring path = PluginTree::ProgramFolder() + L"Protos\\Wex\\" +
                                  Wide(CZELString(LookupLists::FileName(LookupLists::Kind(kind))));
        // Stops the test when a file cannot be read, so every round below has real lists to
        // damage.
        ASSERT_TRUE(TestSupport::ReadWholeFile(path, bytes)) << std::string(path.begin(), path.end());
        files.push_back(bytes);
    }
    // The fixed seed gives the same damage on every run, so the round number in a failure message
    // is enough to find the input again.
    std::mt19937 random(1979);
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> bytes = files[random() % files.size()];
        const int edits = 1 + int(random() % 6);
        // Erasing can leave nothing, and the remainder by a size of zero below would be undefined,
        // so the edits end there.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = (unsigned char)random(); break;
            case 1: bytes[at] ^= (unsigned char)(1u << (random() % 8)); break;
            // Puts in 1 to 600 copies of one byte. A long run is up to 300 characters, enough to
            // push a line over the limit, and an odd count shifts every later character by a byte.
            case 2: bytes.insert(bytes.begin() + long(at), size_t(1 + random() % 600), (unsigned char)random()); break;
            // Takes out 1 to 16 bytes, with the end held to the size so that an edit near the end
            // of the file stays inside it.
            default: bytes.erase(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 1 + random() % 16)));
            }
        }
        LookupList list;
        list.Parse(bytes.data(), bytes.size());
        const std::vector<LookupEntry>& entries = list.Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            ASSERT_LE(entries[i].text.GetLength(), int(LookupList::LongestLine)) << "round " << round;
            // Strictly less covers two rules at once: the entries are in order, and no text
            // appears twice.
            if (i) { ASSERT_LT(entries[i - 1].text.Compare(entries[i].text), 0) << "round " << round; }
        }
    }
}
