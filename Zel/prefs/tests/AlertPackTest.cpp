// Alert packs ("_alerts.ini"), the vibration codes and the stored "Alerts" list.
#include "Zel/shell/alerts/AlertPack.h"

#include "Zel/core/settings/SettingsStore.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const ZEL_GUID kSection = {0x5CA0CBC1, 0x999A, 0x4EA2, {0x8B, 0x44, 0xF8, 0xF6, 0x7D, 0x7F, 0x8E, 0xBE}};

}  // namespace

TEST(AlertPack, ParsesFiveEntriesOrFails)
{
    const std::string head = "[ZELAlerts]\r\n";
    // The first line is 12 characters long with its line break; the substr(12) further down relies
    // on that to swap in another first line.
    const std::string four = "a=in.wav 1\r\nb=out.wav 0\r\nc=on.wav 0101\r\nd=info.wav 1\r\n";
    // The fifth code may end at the end of the text, but a missing code, a missing entry or a
    // header without its carriage return fails the whole pack.
    struct {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"a whole pack", head + four + "e=mail.wav 11\r\n", true},
        {"the last code ends the file", head + four + "e=mail.wav 11", true},
        {"the last file name ends the file", head + four + "e=mail.wav", false},
        {"four entries", head + four, false},
        {"header with a bare line feed", "[ZELAlerts]\n" + four + "e=m.wav 1", false},
        {"no header", four + "e=m.wav 1", false},
        {"an earlier code ends the file", head + "a=in.wav 1", false},
        {"empty", "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        AlertEntryArray entries;
        EXPECT_EQ(AlertPack::ParseIni(test.text.data(), test.text.size(), L"C:\\Pack\\", entries), test.parses);
        if (!test.parses) continue;
        ASSERT_EQ(entries.GetCount(), 5);
        EXPECT_EQ(Wide(entries[0].sound), L"C:\\Pack\\in.wav");
        EXPECT_TRUE(entries[0].on && entries[0].soundOn);
        // The leftmost character is bit 0, so "0101" sets bits 1 and 3: 2 + 8 = 0xA.
        EXPECT_EQ(entries[2].vibra, 0xAu);
        EXPECT_EQ(entries[4].vibra, 0x3u);
    }
    // A space right after "=": an empty file name, the sound is the folder itself.
    std::string spaced = head + "a= 1\r\n" + four.substr(12) + "e=m.wav 1";
    AlertEntryArray entries;
    ASSERT_TRUE(AlertPack::ParseIni(spaced.data(), spaced.size(), L"C:\\Pack\\", entries));
    EXPECT_EQ(Wide(entries[0].sound), L"C:\\Pack\\");
}

TEST(AlertPack, VibrationCodes)
{
    EXPECT_EQ(BitsFromString(L"0101"), 0xAu);
    EXPECT_EQ(BitsFromString(CZELString()), 0u);
    // Forty ones fill the 32 bits, and the surplus characters change nothing.
    EXPECT_EQ(BitsFromString(std::wstring(40, L'1').c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(Wide(BitsToString(0x3)), L"11");
    // The text stops at the highest set bit, but zero still gives one digit. The top bit alone
    // needs all 32 characters, 31 zeros and then the one.
    EXPECT_EQ(Wide(BitsToString(0)), L"0");
    EXPECT_EQ(Wide(BitsToString(0x80000000u)), std::wstring(31, L'0') + L"1");
}

TEST(AlertPack, StoredListRoundTrip)
{
    // The path lies in a folder that is not expected to exist, so the values loaded below are
    // those just saved to this store.
    CSettingsStore store(nullptr, L"C:\\nonexistent-folder-for-test\\settings.zel");
    AlertEntryArray entries;
    AlertPack::SetDefaults(entries);
    // The hex escape ends at the full stop, giving one letter outside Latin-1; a store that kept
    // only Latin-1 characters would lose it.
    entries[1].sound = L"\x0416.wav";
    entries[1].soundOn = true;
    AlertListSetting::Save(store, kSection, L"Alerts", entries);
    AlertEntryArray loaded;
    ASSERT_TRUE(AlertListSetting::Load(store, kSection, L"Alerts", loaded));
    ASSERT_EQ(loaded.GetCount(), 5);
    EXPECT_EQ(Wide(loaded[1].sound), L"\x0416.wav");
    EXPECT_TRUE(loaded[1].soundOn);
    // Entry 0 was not edited, so this is the default mask, with its four lowest bits set.
    EXPECT_EQ(loaded[0].vibra, 0xFu);
    AlertEntryArray none;
    // A name that was never saved is reported as a failure, which tells it apart from a list that
    // was loaded.
    EXPECT_FALSE(AlertListSetting::Load(store, kSection, L"Missing", none));
}
