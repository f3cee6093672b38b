#include "Zel/core/history/SafeFileName.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <random>
#include <string>

namespace {

std::wstring Safe(const std::wstring& name)
{
    CZELString safe = MakeSafeFileName(CZELString(name.c_str(), int(name.size())));
    return safe.GetBuffer() ? std::wstring(safe.GetBuffer(), size_t(safe.GetLength())) : std::wstring();
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// The way back: '%' and two hexadecimal digits is the unit of that code, every other unit itself.
std::wstring Original(const std::wstring& safe)
{
    std::wstring out;
    for (size_t i = 0; i < safe.size(); ++i) {
        if (safe[i] == L'%' && i + 2 < safe.size() && HexValue(safe[i + 1]) >= 0 && HexValue(safe[i + 2]) >= 0) {
            out += wchar_t(HexValue(safe[i + 1]) * 16 + HexValue(safe[i + 2]));
            i += 2;
        } else {
            out += safe[i];
        }
    }
    return out;
}

std::wstring Folded(std::wstring text)
{
    for (wchar_t& c : text) c = wchar_t(std::towupper(c));
    return text;
}

// What every safe name must be: one bare name that stays in its folder.
void ExpectBareName(const std::wstring& safe)
{
    EXPECT_EQ(safe.find_first_of(L"\\/:*?\"<>|"), std::wstring::npos);
    for (wchar_t c : safe) EXPECT_GE(c, 0x20);
    EXPECT_EQ(safe.find(L".."), std::wstring::npos);
    if (!safe.empty()) {
        EXPECT_NE(safe.back(), L'.');
        EXPECT_NE(safe.back(), L' ');
    }
}

}  // namespace

TEST(SafeFileName, NamesFromThePeerStayOneFileInTheFolder)
{
    struct Case {
        const char* name;
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {"an ordinary name", L"photo 01.jpg", L"photo 01.jpg"},
        {"an address", L"john_doe@example.org", L"john_doe@example.org"},
        {"letters beyond ASCII", L"\u0444\u043e\u0442\u043e.png", L"\u0444\u043e\u0442\u043e.png"},
        {"a percent sign alone stays", L"user%gateway.example", L"user%gateway.example"},
        {"a percent sign at the end stays", L"100%", L"100%"},
        {"a percent sign that reads as a code", L"a%2Ab", L"a%252Ab"},
        {"a percent sign before a code", L"%*", L"%%2A"},
        {"a percent sign before lower-case digits", L"%ff", L"%25ff"},
        {"parent folder with backslashes", L"..\\..\\evil.exe", L"%2E.%5C%2E.%5Cevil.exe"},
        {"parent folder with slashes", L"../../evil.exe", L"%2E.%2F%2E.%2Fevil.exe"},
        {"a folder inside", L"sub\\file.txt", L"sub%5Cfile.txt"},
        {"an absolute path", L"C:\\Windows\\win.ini", L"C%3A%5CWindows%5Cwin.ini"},
        {"a UNC path", L"\\\\server\\share\\x", L"%5C%5Cserver%5Cshare%5Cx"},
        {"an alternate stream", L"file.txt:stream", L"file.txt%3Astream"},
        {"two dots alone", L"..", L"%2E%2E"},
        {"one dot alone", L".", L"%2E"},
        {"dots inside the name", L"a..b", L"a%2E.b"},
        {"three dots", L"...", L"%2E%2E%2E"},
        {"a trailing dot the file system would drop", L"name.", L"name%2E"},
        {"trailing spaces and dots", L"name. .", L"name%2E%20%2E"},
        {"characters the file system refuses", L"a<b>c\"d|e?f*g", L"a%3Cb%3Ec%22d%7Ce%3Ff%2Ag"},
        {"control characters", std::wstring(L"a\x01" L"b\x1F" L"c\tz"), L"a%01b%1Fc%09z"},
        {"an embedded zero", std::wstring(L"a\0b", 3), L"a%00b"},
        {"empty", L"", L""},
        {"a device name", L"CON", L"%43ON"},
        {"a device name with an extension", L"nul.txt", L"%6Eul.txt"},
        {"a device name in lower case with spaces", L"com1 .log", L"%63om1 .log"},
        {"a device name whose dots are written as codes is none", L"aux..", L"aux%2E%2E"},
        {"a device name with a superscript digit", L"LPT\x00B3.log", L"%4CPT\x00B3.log"},
        {"a superscript digit past three is no device", L"com\x2074", L"com\x2074"},
        {"a name that only starts like a device", L"CONSOLE.txt", L"CONSOLE.txt"},
        {"a leading dot is a name", L".hidden", L".hidden"},
        {"what used to stand for refused characters", L"a_b", L"a_b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring safe = Safe(c.input);
        EXPECT_EQ(safe, c.expected);
        ExpectBareName(safe);
        EXPECT_EQ(Original(safe), c.input);
    }
}

TEST(SafeFileName, DifferentNamesNeverShareAFile)
{
    // Names that differ by more than letter case give file names that differ by more than letter
    // case, and each comes back from its file name. Random names over the units that matter.
    const wchar_t units[] = L"aA.%  _*?:\\/\x01" L"0Fe2CON";
    std::mt19937 random(20240607);
    std::map<std::wstring, std::wstring> owners;  // folded file name -> folded name
    for (int i = 0; i < 20000; ++i) {
        std::wstring name;
        for (size_t n = random() % 7; n > 0; --n) name += units[random() % (sizeof units / sizeof units[0] - 1)];
        std::wstring safe = Safe(name);
        SCOPED_TRACE(testing::Message() << "name of " << name.size() << " units, safe: " << std::string(safe.begin(), safe.end()));
        ExpectBareName(safe);
        ASSERT_EQ(Original(safe), name);
        auto placed = owners.emplace(Folded(safe), Folded(name));
        ASSERT_EQ(placed.first->second, Folded(name));
    }
}

// Parts made with MakeSafeFilePart and joined with "_" split back into the same parts, so two lists
// of names never give one file name; a part without "_" is what MakeSafeFileName gives.
TEST(SafeFileName, JoinedPartsNeverShareAName)
{
    auto part = [](const std::wstring& name) {
        CZELString safe = MakeSafeFilePart(CZELString(name.c_str(), int(name.size())));
        return safe.GetBuffer() ? std::wstring(safe.GetBuffer(), size_t(safe.GetLength())) : std::wstring();
    };
    EXPECT_EQ(part(L"me_x"), L"me%5Fx");
    EXPECT_EQ(part(L"%_"), L"%%5F");
    EXPECT_EQ(part(L"%5F"), L"%255F");
    EXPECT_EQ(part(L"bob@example.org"), Safe(L"bob@example.org"));

    const wchar_t units[] = L"a_%5F.";
    std::mt19937 random(20261211);
    std::map<std::wstring, std::wstring> owners;  // folded joined name -> folded parts
    for (int i = 0; i < 20000; ++i) {
        std::wstring account, contact;
        for (size_t n = random() % 5; n > 0; --n) account += units[random() % (sizeof units / sizeof units[0] - 1)];
        for (size_t n = random() % 5; n > 0; --n) contact += units[random() % (sizeof units / sizeof units[0] - 1)];
        const std::wstring joined = part(account) + L"_" + part(contact);
        const size_t cut = joined.find(L'_');
        ASSERT_NE(cut, std::wstring::npos);
        ASSERT_EQ(joined.find(L'_', cut + 1), std::wstring::npos) << std::string(joined.begin(), joined.end());
        EXPECT_EQ(Original(joined.substr(0, cut)), account);
        EXPECT_EQ(Original(joined.substr(cut + 1)), contact);
        auto placed = owners.emplace(Folded(joined), Folded(account + L"\n" + contact));
        ASSERT_EQ(placed.first->second, Folded(account + L"\n" + contact));
    }
}

// Received files keep their safe names, but never the history's own endings.
TEST(SafeFileName, TransferNamesNeverEndLikeAHistoryFile)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"photo.jpg", L"photo.jpg"},
        {L"WEX_1_2.zhf", L"WEX_1_2.zhf.bin"},
        {L"a.ZHF", L"a.ZHF.bin"},
        {L"a.zhf.damaged", L"a.zhf.damaged.bin"},
        {L"zhf", L"zhf"},
        {L"a.zhfx", L"a.zhfx"},
        {L"..\\x.zhf", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        CZELString transfer = MakeTransferFileName(c.name);
        std::wstring got = transfer.GetBuffer() ? std::wstring(transfer.GetBuffer()) : std::wstring();
        if (c.expected) {
            EXPECT_EQ(got, c.expected);
        }
        std::wstring tail = got.size() >= 4 ? got.substr(got.size() - 4) : got;
        EXPECT_NE(_wcsicmp(tail.c_str(), L".zhf"), 0);
        EXPECT_EQ(got.find(L'\\'), std::wstring::npos);
    }
}

// A received file's name loses the marks that reorder how it is shown, and keeps every rule of a safe
// name: no separator, no "..", no device, no reserved character, no trailing dot or blank.
TEST(SafeFileName, TransferNamesLoseDirectionMarksAndStayPlainNames)
{
    struct Case {
        const char* name;
        std::wstring offered;
        std::wstring expected;
    } cases[] = {
        {"right-to-left override", L"photo\u202Egpj.exe", L"photogpj.exe"},
        {"each embedding and override", L"a\u202Ab\u202Bc\u202Cd\u202De\u202Ef.txt", L"abcdef.txt"},
        {"isolates", L"\u2066a\u2067b\u2068c\u2069.txt", L"abc.txt"},
        {"the two marks", L"\u200Ea\u200F.txt", L"a.txt"},
        {"nothing but marks", L"\u202E\u200F", L"file"},
        {"marks hiding a history ending", L"x.zh\u202Ef", L"x.zhf.bin"},
        {"letters of a right-to-left script stay", L"\u05E9\u05DC\u05D5\u05DD.txt", L"\u05E9\u05DC\u05D5\u05DD.txt"},
        {"a separator", L"..\\up.txt", L"%2E.%5Cup.txt"},
        {"a forward separator", L"a/b.txt", L"a%2Fb.txt"},
        {"dots alone", L"..", L"%2E%2E"},
        {"a device", L"NUL.txt", L"%4EUL.txt"},
        {"a device behind a mark", L"\u202ECON", L"%43ON"},
        {"reserved characters", L"a:b*c?d\"e<f>g|h", L"a%3Ab%2Ac%3Fd%22e%3Cf%3Eg%7Ch"},
        {"a trailing dot and blank", L"a. ", L"a%2E%20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZELString transfer = MakeTransferFileName(CZELString(c.offered.c_str(), int(c.offered.size())));
        std::wstring got = transfer.GetBuffer() ? std::wstring(transfer.GetBuffer(), size_t(transfer.GetLength())) : std::wstring();
        EXPECT_EQ(got, c.expected);
    }
}


// A name the file system would refuse is cut to fit, ends in a digest of the whole and keeps a short
// extension; one that fits stays as it is.
TEST(SafeFileName, LongNamesAreFittedToTheFileSystem)
{
    // A folder short enough that the name's own limit is the one that counts.
    const CZELString folder(L"C:\\");
    auto fit = [&](const std::wstring& name, int reserve = 0) {
        CZELString path = FitFileName(folder, CZELString(name.c_str(), int(name.size())), reserve);
        return path.GetBuffer() ? std::wstring(path.GetBuffer(), size_t(path.GetLength())) : std::wstring();
    };
    const std::wstring head = L"C:\\";
    const std::wstring fits(MaxFileNameUnits - 4, L'a');
    std::wstring emojis;
    for (int i = 0; i < 20; ++i) emojis += L"\xD83D\xDE00";
    EXPECT_EQ(fit(fits + L".zhf"), head + fits + L".zhf");

    const struct {
        const char* name;
        std::wstring input;
        int reserve;
        std::wstring ending;  // what the fitted name ends with
    } cases[] = {
        {"one unit too long", fits + L"a.zhf", 0, L".zhf"},
        {"fits only without the reserve", fits + L".zhf", 8, L".zhf"},
        {"an extension too long to be one", std::wstring(300, L'b') + L"." + std::wstring(40, L'c'), 0, L""},
        {"no extension", std::wstring(300, L'd'), 0, L""},
        {"an emoji at the cut", std::wstring(233, L'e') + emojis + L".txt", 0, L".txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = fit(c.input, c.reserve);
        ASSERT_EQ(path.compare(0, head.size(), head), 0);
        const std::wstring name = path.substr(head.size());
        EXPECT_LE(name.size() + size_t(c.reserve), size_t(MaxFileNameUnits));
        EXPECT_EQ(name.substr(name.size() - c.ending.size()), c.ending);
        const size_t tilde = name.size() - c.ending.size() - 9;
        ASSERT_EQ(name[tilde], L'~');
        EXPECT_EQ(name.compare(0, tilde, c.input, 0, tilde), 0);  // the name's own start
        EXPECT_FALSE(name[tilde - 1] >= 0xD800 && name[tilde - 1] <= 0xDBFF);
        EXPECT_EQ(fit(c.input, c.reserve), path);  // the same name, the same file
    }
    // Names that differ only past the cut keep files of their own.
    EXPECT_NE(fit(std::wstring(300, L'f') + L"1.zhf"), fit(std::wstring(300, L'f') + L"2.zhf"));

    // The path's limit counts the folder too; a folder that leaves no room gives no name.
    const CZELString deep((std::wstring(L"C:\\") + std::wstring(200, L'g') + L"\\").c_str());
    const CZELString deepPath = FitFileName(deep, CZELString(std::wstring(100, L'h').c_str()));
    EXPECT_EQ(deepPath.GetLength(), MaxPathUnits);
    EXPECT_TRUE(FitFileName(CZELString(std::wstring(MaxPathUnits - 5, L'i').c_str()), CZELString(L"a-name-too-long.txt")).IsEmpty());
}
