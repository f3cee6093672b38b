// What the shipped modules export, read from their files' export tables: a network plug-in exports
// the three functions the program binds it by and nothing else (anything loaded into the program
// could call a further export), a language module its one text function at ordinal 1. The tests'
// hooks live in the plug-ins' test builds only.
#include "Zel/core/accounts/PluginExports.h"
#include "Zel/core/tests/PluginTreeSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Export {
    std::string name;  // empty for an export by ordinal only
    unsigned ordinal;
    bool operator==(const Export& other) const { return name == other.name && ordinal == other.ordinal; }
};

std::ostream& operator<<(std::ostream& out, const Export& e)
{
    return out << "{" << e.name << " @" << e.ordinal << "}";
}

// The exports of a PE image's bytes, sorted by name then ordinal; false when the bytes are no PE image
// or a table runs outside them.
bool ReadExports(const std::string& image, std::vector<Export>& out)
{
    out.clear();
    bool ok = true;
    auto u16 = [&](size_t at) -> unsigned {
        if (at + 2 > image.size()) return ok = false, 0u;
        return unsigned((unsigned char)image[at]) | unsigned((unsigned char)image[at + 1]) << 8;
    };
    auto u32 = [&](size_t at) -> unsigned { return u16(at) | u16(at + 2) << 16; };
    const size_t pe = u32(0x3C);
    if (!ok || u32(pe) != 0x4550) return false;
    const size_t fileHeader = pe + 4, optional = fileHeader + 20;
    const unsigned sections = u16(fileHeader + 2), optionalSize = u16(fileHeader + 16);
    const unsigned magic = u16(optional);
    const size_t directories = optional + (magic == 0x20B ? 112 : 96);
    const unsigned exportRva = u32(directories);
    if (!ok) return false;
    if (exportRva == 0) return true;
    // An address of the image as an offset into the file, through the section that holds it.
    auto offset = [&](unsigned rva) -> size_t {
        for (unsigned i = 0; i < sections; ++i) {
            size_t header = optional + optionalSize + size_t(i) * 40;
            unsigned size = std::max(u32(header + 8), u32(header + 16)), address = u32(header + 12);
            if (rva >= address && rva - address < size) return u32(header + 20) + (rva - address);
        }
        ok = false;
        return 0;
    };
    const size_t table = offset(exportRva);
    const unsigned base = u32(table + 16), functions = u32(table + 20), names = u32(table + 24);
    const size_t functionAt = offset(u32(table + 28));
    const size_t nameAt = names ? offset(u32(table + 32)) : 0, ordinalAt = names ? offset(u32(table + 36)) : 0;
    if (!ok || functions > 65536 || names > functions) return false;
    std::vector<bool> named(functions, false);
    for (unsigned i = 0; i < names && ok; ++i) {
        size_t text = offset(u32(nameAt + 4 * i));
        unsigned index = u16(ordinalAt + 2 * i);
        if (!ok || index >= functions) return false;
        size_t end = image.find('\0', text);
        if (end == std::string::npos) return false;
        out.push_back(Export{image.substr(text, end - text), base + index});
        named[index] = true;
    }
    for (unsigned i = 0; i < functions && ok; ++i)
        if (!named[i] && u32(functionAt + 4 * i) != 0) out.push_back(Export{std::string(), base + i});
    std::sort(out.begin(), out.end(),
              [](const Export& a, const Export& b) { return a.name != b.name ? a.name < b.name : a.ordinal < b.ordinal; });
    return ok;
}

std::string Narrow(const wchar_t* text)
{
    return std::string(text, text + wcslen(text));
}

std::string ReadFileBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

}  // namespace

TEST(ShippedExports, PluginsAndLanguageModulesExportOnlyWhatTheProgramBinds)
{
    std::vector<Export> plugin;
    for (int i = 0; i < PluginExportCount; ++i) plugin.push_back(Export{Narrow(PluginExportNames[i]), 0});
    const std::vector<Export> language = {Export{"?MUI_GetString@@YA_NHAAVCZELString@@@Z", 1}};
    const struct {
        const wchar_t* path;
        const std::vector<Export>* expected;
        bool anyOrdinal;
    } modules[] = {
        {L"Protos\\Wex\\Wex.dll", &plugin, true},
        {L"Protos\\Jabber\\Jabber.dll", &plugin, true},
        {L"Protos\\Dax\\Dax.dll", &plugin, true},
        {L"Langs\\ZEL_Russian.dll", &language, false},
        {L"Protos\\Wex\\WEX_Russian.dll", &language, false},
        {L"Protos\\Jabber\\Gox_Russian.dll", &language, false},
        {L"Protos\\Dax\\DAX_Russian.dll", &language, false},
    };
    for (const auto& module : modules) {
        SCOPED_TRACE(Narrow(module.path));
        std::string image = ReadFileBytes(PluginTree::ProgramFolder() + module.path);
        ASSERT_FALSE(image.empty());
        std::vector<Export> exports;
        ASSERT_TRUE(ReadExports(image, exports));
        std::vector<Export> expected = *module.expected;
        if (module.anyOrdinal) {
            for (Export& e : exports) e.ordinal = 0;
            for (Export& e : expected) e.ordinal = 0;
        }
        std::sort(expected.begin(), expected.end(),
                  [](const Export& a, const Export& b) { return a.name < b.name; });
        EXPECT_EQ(exports, expected);
    }
}

// The reader itself, on the tests' own builds of the plug-ins, which export the hooks as well, and on
// bytes that are no image.
TEST(ShippedExports, TheTestBuildsExportTheirHooksBeside)
{
    const struct {
        const wchar_t* path;
        std::vector<std::string> hooks;
    } builds[] = {
        {L"TestProtos\\Dax\\Dax.dll", {"DaxSetReconnectDelay", "DaxSetSignOnLimit", "DaxSetSearchEmail"}},
        {L"TestProtos\\Wex\\Wex.dll", {"WexTestSignOnLimit"}},
        {L"TestProtos\\Jabber\\Jabber.dll",
         {"JabberTestTimings", "JabberTestDetails", "JabberTestContactAction", "JabberTestTransferIdle"}},
    };
    for (const auto& build : builds) {
        SCOPED_TRACE(Narrow(build.path));
        std::vector<Export> exports;
        ASSERT_TRUE(ReadExports(ReadFileBytes(PluginTree::ProgramFolder() + build.path), exports));
        EXPECT_EQ(exports.size(), size_t(PluginExportCount) + build.hooks.size());
        for (const std::string& hook : build.hooks)
            EXPECT_TRUE(std::any_of(exports.begin(), exports.end(), [&](const Export& e) { return e.name == hook; }))
                << hook;
    }
    std::vector<Export> none;
    EXPECT_FALSE(ReadExports(std::string(), none));
    EXPECT_FALSE(ReadExports(std::string(4096, 'M'), none));
    std::string cut = ReadFileBytes(PluginTree::ProgramFolder() + L"Protos\\Dax\\Dax.dll").substr(0, 1024);
    EXPECT_FALSE(ReadExports(cut, none));
}
