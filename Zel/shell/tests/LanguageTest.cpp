// The program's texts: the built-in English table, and language modules switched at run time through
// the GUI resources, each text falling back to English where the module has none.
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/prefs/GlobalSettings.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/lang/EnglishTexts.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A refusal is recorded as a failure without ending the test, and the marker then comes back as
// the result, so the caller's comparison shows that nothing was written.
std::wstring English(int number)
{
    CZELString text(L"untouched");
    EXPECT_TRUE(EnglishText(number, text));
    return Wide(text);
}

// The test module's texts 0 to 2 (in code page 1251 inside the module).
const std::wstring kTranslated0 = L"\x0412\x044b\x043a\x043b\x044e\x0447\x0435\x043d";

}  // namespace

TEST(EnglishTexts, TheTableByNumber)
{
    // Texts are addressed by number alone and may repeat: 29 and 34 are both "Open groups", so a
    // text cannot be traced back to one number.
    struct {
        int number;
        const wchar_t* text;
    } cases[] = {
        {0, L"Offline"},
        {14, L"Do not Disturb"},
        {15, L"Global status"},
        {16, L"Menu"},
        {29, L"Open groups"},
        {34, L"Open groups"},
        {87, L"Save message history for \"Not in list\""},
        {123, L" <empty>"},
        {158, L"Show \"Send message\" button"},
        {159, L"Show \"Select smilies\" button"},
        {217, L"Total: "},
        {224, L"New version of ZEL PDA (%d) loaded! Install now?"},
        {243, L"OK"},
        {280, L"Vibra code:"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.number);
        EXPECT_EQ(English(test.number), test.text);
    }
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the text has this prefix.
    EXPECT_EQ(English(222).rfind(L"New version of ZEL PDA (%d) is available on ", 0), 0u);
    EXPECT_EQ(English(222).back(), L'!');
    EXPECT_EQ(English(223), English(222) + L"\nDownload now?");
    EXPECT_FALSE(English(229).empty());
    // The numbers run from 0 to EnglishTextCount - 1 without gaps or empty entries.
    for (int number = 0; number < EnglishTextCount; ++number) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(English(number).empty());
    }
}

TEST(EnglishTexts, ANumberOutsideTheTableIsRefused)
{
    // EnglishTextCount is the first number past the end; -1 and 0x80000000, the lowest int, would
    // slip through a check of the upper bound alone.
    for (int number : {-1, int(EnglishTextCount), 100000, int(0x80000000)}) {
        SCOPED_TRACE(number);
        CZELString text(L"untouched");
        EXPECT_FALSE(EnglishText(number, text));
        EXPECT_TRUE(text == L"untouched");
    }
}

TEST(GuiResourcesLanguage, SwitchesAtRunTimeAndBack)
{
    GlobalSettings settings;
    settings.language = L"English";
    CSkinImageSet images;
    CGuiResources resources(settings, images, nullptr);
    EXPECT_EQ(Wide(resources.Text(0)), L"Offline");
    EXPECT_EQ(Wide(GuiText(0)), L"Offline");

    settings.language = L"Test";
    // The call carries only the option's id, so the new name has to be in the settings beforehand.
    resources.OnOptionChanged(OPT_LANGUAGE);
    EXPECT_EQ(Wide(resources.CurrentLanguage()), L"Test");
    EXPECT_EQ(Wide(resources.Text(0)), kTranslated0);
    EXPECT_EQ(Wide(GuiText(0)), kTranslated0);
    // What the module lacks is English.
    EXPECT_EQ(Wide(resources.Text(16)), L"Menu");
    // The English fallback ends with the table: a number past it gives an empty text.
    EXPECT_TRUE(resources.Text(EnglishTextCount).IsEmpty());

    // A missing module or one without the export keeps the language in force.
    for (const wchar_t* broken : {L"Missing", L"NoExport", L"..\\Langs\\ZEL_Test"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(broken)));
        settings.language = broken;
        resources.OnOptionChanged(OPT_LANGUAGE);
        EXPECT_EQ(Wide(resources.CurrentLanguage()), L"Test");
        EXPECT_EQ(Wide(resources.Text(0)), kTranslated0);
    }

    // The name of the built-in language is matched without regard to case.
    settings.language = L"english";
    resources.OnOptionChanged(OPT_LANGUAGE);
    EXPECT_EQ(Wide(resources.Text(0)), L"Offline");
    EXPECT_EQ(GetModuleHandleW(L"ZEL_Test.dll"), nullptr);  // unloaded
}

TEST(GuiResourcesLanguage, StartsInTheStoredLanguageOrInEnglishWhenItsModuleIsMissing)
{
    GlobalSettings settings;
    CSkinImageSet images;
    settings.language = L"Test";
    {
        // The inner scope destroys this object before the next one is built from the same
        // settings.
        CGuiResources resources(settings, images, nullptr);
        EXPECT_EQ(Wide(resources.Text(0)), kTranslated0);
    }
    settings.language = L"Missing";
    // At construction there is no earlier language to keep, so a failed load ends in English, and
    // CurrentLanguage reports that rather than the stored name.
    CGuiResources resources(settings, images, nullptr);
    EXPECT_EQ(Wide(resources.Text(0)), L"Offline");
    EXPECT_EQ(Wide(resources.CurrentLanguage()), L"English");
}

TEST(GuiResourcesLanguage, NotificationStateListsEmptyOnTheirCodes)
{
    GlobalSettings settings;
    settings.language = L"English";
    CSkinImageSet images;
    CGuiResources resources(settings, images, nullptr);
    // One entry in each list makes a cleared list tell itself from an untouched one.
    for (int i = 0; i < 3; ++i) resources.NotificationList(i).Add(i);
    resources.OnOptionChanged(OPT_NOTIFICATIONS_FIRST);
    EXPECT_EQ(resources.NotificationList(0).GetCount(), 0);
    EXPECT_EQ(resources.NotificationList(1).GetCount(), 1);
    resources.OnOptionChanged(OPT_NOTIFICATIONS_ALL);
    // Counts are not negative, so a sum of 0 means both lists are empty.
    EXPECT_EQ(resources.NotificationList(1).GetCount() + resources.NotificationList(2).GetCount(), 0);
}

// The "GUI" queue reads texts while the window thread switches languages: a reader must never meet a
// module that is being freed, and every text it reads is whole, in one language or the other.
TEST(GuiResourcesLanguage, ReadersOnOtherThreadsMeetOnlyWholeTexts)
{
    GlobalSettings settings;
    settings.language = L"English";
    CSkinImageSet images;
    CGuiResources resources(settings, images, nullptr);

    std::vector<std::wstring> english, russian;
    for (int number = 0; number < EnglishTextCount; ++number) english.push_back(Wide(resources.Text(number)));
    settings.language = L"Russian";
    resources.OnOptionChanged(OPT_LANGUAGE);
    // Stopping here is harmless because no reader thread has started yet; returning with a
    // joinable std::thread would terminate the process.
    ASSERT_EQ(Wide(resources.CurrentLanguage()), L"Russian") << "Langs\\ZEL_Russian.dll beside the tests";
    for (int number = 0; number < EnglishTextCount; ++number) russian.push_back(Wide(resources.Text(number)));
    EXPECT_NE(russian[0], english[0]);

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop goes on changing it; the two vectors are shared
        // without a lock, being only read from here on.
        readers.emplace_back([&, t] {
            for (int number = t; !stop; number = (number + 7) % EnglishTextCount) {
                std::wstring text = Wide(GuiText(number));
                // A switch may fall before or after the read, so either language is right, but
                // only with the text of this very number.
                if (text != english[number] && text != russian[number]) ++torn;
                ++reads;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // The last pass has i = 199, which is odd, so the run ends in Russian, as the final check
        // expects.
        settings.language = (i % 2) ? L"Russian" : L"English";
        resources.OnOptionChanged(OPT_LANGUAGE);
    }
    // The readers loop until this flag is set, so it must come before the joins.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn, 0);
    // Without a single read, the zero count of torn texts would prove nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(Wide(resources.Text(0)), russian[0]);
}
