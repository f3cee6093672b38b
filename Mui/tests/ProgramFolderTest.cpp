// The build's program folder (ZEL_PROGRAM_DIR), as a user starts the program from it or copies it to
// a device: the program offers there only its own languages and packs (no test language module such
// as "Test" or "NoExport"), and the folder holds no test program, benchmark or test module.
#include "Zel/prefs/GlobalSettings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#ifndef ZEL_PROGRAM_DIR
#error "ZEL_PROGRAM_DIR: the program folder's Windows path"
#endif

namespace {

// The L"" in front turns the macro's narrow literal into a wide one, and the closing backslash
// lets names and patterns be appended directly.
const std::wstring kProgramFolder = std::wstring(L"" ZEL_PROGRAM_DIR) + L"\\";

std::vector<std::wstring> Names(const CZELArray<CZELString>& list)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < list.GetCount(); ++i) names.emplace_back(list[i].GetBuffer(), size_t(list[i].GetLength()));
    return names;
}

// The names in folder matching pattern: files, or sub-folders.
std::set<std::wstring> Entries(const std::wstring& folder, const wchar_t* pattern, bool folders)
{
    // A sorted set makes the comparisons independent of the order in which the file system hands
    // out names.
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE walk = FindFirstFileW((folder + pattern).c_str(), &found);
    // A missing folder and a pattern without matches both end here as an empty set, so a caller
    // that expects names fails on either.
    if (walk == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The pattern "*" also matches the entries "." and "..", which would otherwise count as
        // sub-folders.
        if (name != L"." && name != L".." && isFolder == folders) names.insert(name);
    } while (FindNextFileW(walk, &found));
    FindClose(walk);
    return names;
}

TEST(ProgramFolderTest, OffersOnlyTheProgramsOwnLanguagesAndPacks)
{
    // Stops the test at once: with a wrong folder the lists below would fail as well and bury the
    // cause.
    ASSERT_NE(GetFileAttributesW((kProgramFolder + L"Zel.exe").c_str()), INVALID_FILE_ATTRIBUTES)
        << "no Zel.exe in the program folder";
    const CZELString root(kProgramFolder.c_str());
    CZELArray<CZELString> list;
    ListLanguages(list, root);
    // Order and repeats count in a vector comparison. English is expected although Langs holds
    // only ZEL_Russian.dll, so it needs no module there.
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"English", L"Russian"}));
    // One list serves all four calls, so the expectations also require each call to drop the names
    // of the call before.
    ListSkins(list, root);
    EXPECT_EQ(Names(list), std::vector<std::wstring>{L"ZEL PDA skin"});
    ListSmileyPacks(list, root);
    EXPECT_EQ(Names(list), std::vector<std::wstring>{L"ZEL PDA smilies"});
    ListAlertPacks(list, root);
    EXPECT_EQ(Names(list), std::vector<std::wstring>{L"ZEL PDA alerts"});
}

TEST(ProgramFolderTest, HoldsOnlyTheProgramAndItsModules)
{
    EXPECT_EQ(Entries(kProgramFolder, L"*.exe", false), std::set<std::wstring>{L"Zel.exe"});
    EXPECT_EQ(Entries(kProgramFolder, L"*.dll", false),
              (std::set<std::wstring>{L"Handheld.dll", L"ZELCommon.dll", L"libgcc_s_seh-1.dll", L"libstdc++-6.dll",
                                      L"libwinpthread-1.dll"}));
    EXPECT_EQ(Entries(kProgramFolder, L"*", true),
              (std::set<std::wstring>{L"Alerts", L"Langs", L"Protos", L"Skins", L"Smilies"}));
    // The pattern takes files of every kind, so a stray text or import library fails here too, not
    // only a DLL.
    EXPECT_EQ(Entries(kProgramFolder + L"Langs\\", L"*", false), std::set<std::wstring>{L"ZEL_Russian.dll"});
    EXPECT_EQ(Entries(kProgramFolder + L"Protos\\", L"*", true), (std::set<std::wstring>{L"Dax", L"Jabber", L"Wex"}));
    const struct {
        const wchar_t* plugin;
        std::set<std::wstring> modules;
    } plugins[] = {
        {L"Wex", {L"Wex.dll", L"WEX_Russian.dll"}},
        {L"Jabber", {L"Jabber.dll", L"Gox_Russian.dll"}},
        {L"Dax", {L"Dax.dll", L"DAX_Russian.dll"}},
    };
    for (const auto& entry : plugins) {
        SCOPED_TRACE(std::string(entry.plugin, entry.plugin + wcslen(entry.plugin)));
        const std::wstring folder = kProgramFolder + L"Protos\\" + entry.plugin + L"\\";
        EXPECT_EQ(Entries(folder, L"*.dll", false), entry.modules);
        // Entries is empty for a missing folder as well, but then the module comparison above has
        // already failed.
        EXPECT_TRUE(Entries(folder, L"*", true).empty());
    }
}

}  // namespace
