/*
 * Checks how a language controller finds its texts: in a loaded language module first, then
 * through a built-in callback, and otherwise leaving the caller's string as it was. The fixture
 * tests start in English, switch with ChangeLang, then compare the texts, the current language
 * name and the modules loaded in the process. Loaded modules are shared by the whole process, so
 * the fixture checks before and after each test that none is left behind. The last test sends the
 * same lookups to real windows.
 */
#include "ZELCommon/MUIController.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "modules/TestModules.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

using MUI::CZELWMMUI_Controller;

namespace {

// Ids 0..4. The table is longer than the modules' three texts, so ids 3 and 4 show the fallback at
// work.
const wchar_t* const kEnglish[] = {L"Offline", L"Online", L"Not at home", L"Occupied", L"Invisible"};

// The callback handed to the controller. For an id outside the table it returns false and leaves
// out untouched.
bool BuiltInText(int id, CZELString& out)
{
    // Both ends are tested as signed ints, so INT_MIN and INT_MAX are turned away before the array
    // is indexed.
    if (id < 0 || id >= int(sizeof(kEnglish) / sizeof(kEnglish[0]))) return false;
    out = kEnglish[id];
    return true;
}

// Texts 0..2 of the test language modules.
const wchar_t* const kModuleTexts[] = {
    L"\x0412\x044B\x043A\x043B\x044E\x0447\x0435\x043D",
    L"\x0412 \x0441\x0435\x0442\x0438",
    L"\x041D\x0435\x0442 \x0434\x043E\x043C\x0430",
};

// GetModuleHandleW takes no reference, so asking does not itself keep a module loaded.
bool IsLoaded(const wchar_t* module)
{
    return GetModuleHandleW(module) != nullptr;
}

// The string starts with a marker, so a lookup that finds nothing can be told from one that yields
// an empty text.
std::wstring Text(const CZELWMMUI_Controller& controller, int id)
{
    CZELString out(L"unchanged");
    controller.GetString(id, out);
    return WideText(out);
}

// Exact spelling: CZELString equality ignores letter case.
std::wstring CurLang(const CZELWMMUI_Controller& controller)
{
    return WideText(controller.GetCurLang());
}

// Gives each test a fresh controller whose default language, English, needs no module.
class MUIController : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A module left over from before would let the IsLoaded checks pass without any load by
        // this controller.
        ASSERT_FALSE(IsLoaded(L"TST_Russian.dll")) << "an earlier test left the module loaded";
        controller.reset(new CZELWMMUI_Controller(TestModulesFolder(), L"TST_", L"English", BuiltInText));
    }
    void TearDown() override
    {
        // The controller must go first: its destructor is what frees the module in force.
        // Resetting an already empty pointer does nothing.
        controller.reset();
        EXPECT_FALSE(IsLoaded(L"TST_Russian.dll"));
        EXPECT_FALSE(IsLoaded(L"TST_Belarusian.dll"));
        EXPECT_FALSE(IsLoaded(L"TST_Blank.dll"));
        EXPECT_FALSE(IsLoaded(L"TST_Undecorated.dll"));
    }
    // A failed ASSERT here ends this helper only, not the test that called it.
    void SwitchToRussian()
    {
        controller->ChangeLang(L"Russian");
        ASSERT_EQ(CurLang(*controller), L"Russian");
        ASSERT_TRUE(IsLoaded(L"TST_Russian.dll"));
    }
    std::unique_ptr<CZELWMMUI_Controller> controller;
};

}  // namespace

TEST_F(MUIController, StartsInTheDefaultLanguageWithoutModule)
{
    EXPECT_EQ(CurLang(*controller), L"English");
    EXPECT_EQ(WideText(controller->GetDefLang()), L"English");
    EXPECT_EQ(Text(*controller, 0), L"Offline");
    EXPECT_EQ(Text(*controller, 4), L"Invisible");
    // Id 5 is the first one past the five built-in texts.
    EXPECT_EQ(Text(*controller, 5), L"unchanged");
}

// The ids sit on both sides of each table's end: the module answers 0..2, the built-in table 3 and
// 4, and nobody 5.
TEST_F(MUIController, ModuleAnswersFirstAndBuiltInTableFillsTheGaps)
{
    SwitchToRussian();
    EXPECT_EQ(WideText(controller->GetDefLang()), L"English");
    const struct {
        const char* name;
        int id;
        std::wstring expected;
    } cases[] = {
        {"first module text", 0, kModuleTexts[0]},
        {"last module text", 2, kModuleTexts[2]},
        {"past the module's table", 3, L"Occupied"},
        {"last built-in text", 4, L"Invisible"},
        {"known to neither", 5, L"unchanged"},
        {"negative", -1, L"unchanged"},
        {"most negative", INT_MIN, L"unchanged"},
        {"largest", INT_MAX, L"unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(*controller, c.id), c.expected);
    }
}

// A text the module answers with an empty one shows as the built-in text, never as a blank label
// or soft key; the module's other texts stay.
TEST_F(MUIController, EmptyModuleTextShowsTheBuiltInOne)
{
    controller->ChangeLang(L"Blank");
    ASSERT_EQ(CurLang(*controller), L"Blank");
    const struct {
        const char* name;
        int id;
        std::wstring expected;
    } cases[] = {
        {"module text", 0, kModuleTexts[0]},
        {"empty module text", 1, L"Online"},
        {"module text after it", 2, kModuleTexts[2]},
        {"past the module's table", 3, L"Occupied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(*controller, c.id), c.expected);
    }

    // With no built-in text either, the caller's text is left as it was.
    CZELWMMUI_Controller bare(TestModulesFolder(), L"TST_", L"English", nullptr);
    // This controller shares the module with the fixture's one. It is destroyed when the test body
    // ends, before TearDown checks that TST_Blank.dll is gone.
    bare.ChangeLang(L"Blank");
    EXPECT_EQ(Text(bare, 0), kModuleTexts[0]);
    EXPECT_EQ(Text(bare, 1), L"unchanged");
}

// Language names are matched without regard to case, and the name reported keeps its first
// spelling: after "ENGLISH" it is still "English".
TEST_F(MUIController, CurrentLanguageInAnotherCaseDoesNothing)
{
    controller->ChangeLang(L"ENGLISH");
    EXPECT_EQ(CurLang(*controller), L"English");
    EXPECT_EQ(Text(*controller, 0), L"Offline");

    SwitchToRussian();
    HMODULE module = GetModuleHandleW(L"TST_Russian.dll");
    controller->ChangeLang(L"rUSSIAN");
    EXPECT_EQ(CurLang(*controller), L"Russian");
    // An equal handle is not proof enough: loading a loaded module again returns the same handle
    // and only raises its reference count. The switch back to English settles it.
    EXPECT_EQ(GetModuleHandleW(L"TST_Russian.dll"), module);
    EXPECT_EQ(Text(*controller, 1), kModuleTexts[1]);
    // Had the module been loaded again, one free would leave it loaded.
    controller->ChangeLang(L"English");
    EXPECT_FALSE(IsLoaded(L"TST_Russian.dll"));
}

// A refused switch must change nothing: the name, the texts and the loaded module stay as they
// were, whether the default or a module was in force.
TEST_F(MUIController, UnusableModuleKeepsTheLanguageInForce)
{
    const struct {
        const char* name;
        const wchar_t* language;
        const wchar_t* library;  // must not stay loaded
    } refused[] = {
        {"module file missing", L"Klingon", L"TST_Klingon.dll"},
        {"module without the decorated export", L"Undecorated", L"TST_Undecorated.dll"},
        {"empty language", L"", L"TST_.dll"},
    };
    // The default has to come first, since the switch to Russian made in the second round is not
    // undone.
    for (bool fromModule : {false, true}) {
        if (fromModule) SwitchToRussian();
        const std::wstring language = fromModule ? L"Russian" : L"English";
        const std::wstring text0 = fromModule ? kModuleTexts[0] : L"Offline";
        for (const auto& c : refused) {
            SCOPED_TRACE(std::string(c.name) + (fromModule ? ", module in force" : ", default in force"));
            controller->ChangeLang(c.language);
            EXPECT_EQ(CurLang(*controller), language);
            EXPECT_EQ(Text(*controller, 0), text0);
            EXPECT_EQ(Text(*controller, 3), L"Occupied");
            // A module can load and still be refused for want of the export; it must then be freed
            // again.
            EXPECT_FALSE(IsLoaded(c.library));
            // The flag doubles as the expected answer: the Russian module is loaded throughout the
            // second round and not at all in the first.
            EXPECT_EQ(IsLoaded(L"TST_Russian.dll"), fromModule);
        }
    }
}

TEST_F(MUIController, BackToTheDefaultFreesTheModule)
{
    const wchar_t* spellings[] = {L"English", L"english"};
    for (const wchar_t* spelling : spellings) {
        // Copying the wide characters one by one into a narrow string works because both spellings
        // are plain ASCII.
        SCOPED_TRACE(testing::Message() << "back with " << std::string(spelling, spelling + wcslen(spelling)));
        SwitchToRussian();
        controller->ChangeLang(spelling);
        EXPECT_EQ(CurLang(*controller), L"English") << "the default keeps its own spelling";
        EXPECT_FALSE(IsLoaded(L"TST_Russian.dll"));
        // Ids 0..2 matter most here, as the module was answering them until the switch.
        for (int id = 0; id < 5; ++id) EXPECT_EQ(Text(*controller, id), kEnglish[id]);
    }
}

TEST_F(MUIController, NewModuleReplacesThePreviousOne)
{
    SwitchToRussian();
    controller->ChangeLang(L"Belarusian");
    EXPECT_EQ(CurLang(*controller), L"Belarusian");
    EXPECT_TRUE(IsLoaded(L"TST_Belarusian.dll"));
    EXPECT_FALSE(IsLoaded(L"TST_Russian.dll"));
    // The Belarusian module is expected to give the same text as the Russian one, so it is the
    // load checks above that tell the two apart.
    EXPECT_EQ(Text(*controller, 2), kModuleTexts[2]);
    EXPECT_EQ(Text(*controller, 4), L"Invisible");
}

TEST_F(MUIController, DestructionFreesTheModule)
{
    SwitchToRussian();
    // Destroys the controller inside the test, with the module still in force, so no ChangeLang
    // has a chance to free it.
    controller.reset();
    EXPECT_FALSE(IsLoaded(L"TST_Russian.dll"));
}

// Language names come from settings: one that walks out of the modules' folder is refused even
// where the path it makes would name a real module.
TEST_F(MUIController, LanguageWithPathPartsIsRefused)
{
    // From a folder ending in Sub, a name starting with two dots leads back to where the real
    // TST_Russian.dll stands, so a missing file cannot be the reason for the refusal.
    CZELWMMUI_Controller unprefixed(TestModulesFolder() + L"Sub\\", CZELString(), L"English", BuiltInText);
    // Windows accepts both slashes as separators, so both are tried.
    const wchar_t* languages[] = {
        L"..\\TST_Russian",
        L"../TST_Russian",
    };
    for (const wchar_t* language : languages) {
        unprefixed.ChangeLang(language);
        EXPECT_EQ(CurLang(unprefixed), L"English");
        EXPECT_FALSE(IsLoaded(L"TST_Russian.dll"));
    }
    // Here the language name carries the whole path itself and needs no folder to reach the
    // module.
    CZELString absolute = TestModulesFolder() + L"TST_Russian";
    CZELWMMUI_Controller noFolder(CZELString(), CZELString(), L"English", BuiltInText);
    noFolder.ChangeLang(absolute);
    EXPECT_EQ(CurLang(noFolder), L"English");
    EXPECT_FALSE(IsLoaded(L"TST_Russian.dll"));
}

// A null callback is allowed. Ids the module does not answer, such as 3, then leave the caller's
// text alone.
TEST(MUIControllerBuiltIn, MissingBuiltInTableKnowsNothing)
{
    CZELWMMUI_Controller controller(TestModulesFolder(), L"TST_", L"English", nullptr);
    EXPECT_EQ(Text(controller, 0), L"unchanged");
    controller.ChangeLang(L"Russian");
    EXPECT_EQ(Text(controller, 0), kModuleTexts[0]);
    EXPECT_EQ(Text(controller, 3), L"unchanged");
}

namespace {

// A top-level window with one child item (id 100), as a dialog holds its controls.
class MUIControllerWindow : public MUIController {
protected:
    void SetUp() override
    {
        MUIController::SetUp();
        // Without a display SetUp ends here with both handles still null. TearDown runs all the
        // same, hence its test of window.
        ZEL_REQUIRE_DISPLAY();
        window = CreateWindowExW(0, L"STATIC", L"old", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // For a child window the menu argument holds the item's id, the 100 that the test passes
        // to SetWinText.
        item = CreateWindowExW(0, L"STATIC", L"old", WS_CHILD, 0, 0, 100, 20, window, HMENU(100),
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(item, nullptr);
    }
    void TearDown() override
    {
        // Destroying the parent destroys the item with it, so the item needs no call of its own.
        if (window) DestroyWindow(window);
        MUIController::TearDown();
    }
    static std::wstring WindowText(HWND hwnd)
    {
        // Starts empty, so a failed read gives an empty string; longer titles are cut to 255
        // characters.
        wchar_t text[256] = L"";
        GetWindowTextW(hwnd, text, 256);
        return text;
    }
    HWND window = nullptr;
    HWND item = nullptr;
};

}  // namespace

// Unlike GetString, which leaves the caller's text alone for an unknown id, SetWinText then writes
// an empty text.
TEST_F(MUIControllerWindow, SetsWindowAndDialogItemTexts)
{
    SwitchToRussian();
    const struct {
        const char* name;
        int id;
        std::wstring expected;
    } cases[] = {
        {"module text", 1, kModuleTexts[1]},
        {"built-in text", 3, L"Occupied"},
        {"unknown id clears the text", 9, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts are put back before each case, so a call that sets nothing is caught, even
        // where the expected text is empty.
        SetWindowTextW(window, L"old");
        SetWindowTextW(item, L"old");
        CZELWMMUI_Controller::SetWinText(controller.get(), window, c.id);
        CZELWMMUI_Controller::SetWinText(controller.get(), window, 100, c.id);
        EXPECT_EQ(WindowText(window), c.expected);
        EXPECT_EQ(WindowText(item), c.expected);
    }
    // An item the dialog does not have is no window to set.
    CZELWMMUI_Controller::SetWinText(controller.get(), window, 101, 1);
    // The last case left the window's text empty, so a text for the missing item that landed on
    // the window itself would show here.
    EXPECT_EQ(WindowText(window), L"");
}
