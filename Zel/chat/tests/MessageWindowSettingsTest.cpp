/*
 * Exercises the loading, bounding and saving of the chat message window's settings through a
 * settings store. Tests either start from an empty store, change a loaded record and reload it
 * from disk, or plant raw integers and blobs under GUID_GUI and then construct a
 * MessageWindowSettings to see what it makes of them. The record works on a store it is given by
 * pointer, so the store is declared first and outlives it. A null store is also accepted and
 * yields defaults.
 */
#include "Zel/chat/settings/MessageWindowSettings.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/settings/SettingsStore.h"
#include "ZELCommon/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// GoogleTest builds a new fixture for each test, so no test sees another's stored values. Within
// one test Path() gives the same file each time, which lets a second store reopen what the first
// wrote.
struct MessageWindowSettingsTest : ::testing::Test {
    TestSupport::TempFolder temp{L"ZelMwSettings"};
    CZELString Path() const { return temp.Path() + L"\\settings.zel"; }
};

TEST_F(MessageWindowSettingsTest, FirstStartGivesTheDefaults)
{
    CSettingsStore store(nullptr, Path());
    MessageWindowSettings s(&store);
    EXPECT_EQ(1, s.showNames);
    EXPECT_EQ(0, s.showTime);
    EXPECT_EQ(3, s.maxLines);
    EXPECT_EQ(1, s.showBar);
    EXPECT_EQ(1, s.barSmileyButton);
    EXPECT_EQ(0, s.barSendButton);
    EXPECT_EQ(10, s.smiliesPerMessage);
    EXPECT_EQ(SoftKeyMinimize, s.leftSoftKey);
    EXPECT_EQ(SoftKeyMenu, s.rightSoftKey);
    EXPECT_TRUE(s.yourName == L"I");
    // ASSERT rather than EXPECT: a wrong count must end the test before replies[1] is indexed.
    ASSERT_EQ(3, s.replies.GetCount());
    EXPECT_TRUE(s.replies[1] == L"How are you?");
    EXPECT_EQ(700, s.headLogFont.lfWeight);
    EXPECT_EQ(14, s.textLogFont.lfHeight);
    EXPECT_STREQ(L"Tahoma", s.editLogFont.lfFaceName);

    MessageWindowSettings none(nullptr);  // no store: defaults, and nothing to write
    EXPECT_EQ(3, none.maxLines);
}

TEST_F(MessageWindowSettingsTest, ValuesSurviveASaveAndLoad)
{
    {
        // The order of these two matters: locals are destroyed in reverse, so the record saves
        // into a store that still exists, and the store then writes the file.
        CSettingsStore store(nullptr, Path());
        MessageWindowSettings s(&store);
        s.showTime = 1;
        s.yourName = L"Me myself";
        s.maxLines = 5;
        s.smiliesPerMessage = 42;
        s.rightSoftKey = SoftKeyClose;
        s.textLogFont.lfHeight = -20;
        wcscpy(s.textLogFont.lfFaceName, L"Courier");
        // The record starts with three default replies; assigning an empty array first leaves just
        // the two added below. The comma in the second also shows that a reply is not split at
        // one.
        s.replies = CZELArray<CZELString>();
        s.replies.Add(CZELString(L"OK"));
        s.replies.Add(CZELString(L"Later, friend"));
    }  // stored with the record, written with the store
    CSettingsStore store(nullptr, Path());
    MessageWindowSettings s(&store);
    EXPECT_EQ(1, s.showTime);
    EXPECT_TRUE(s.yourName == L"Me myself");
    EXPECT_EQ(5, s.maxLines);
    EXPECT_EQ(42, s.smiliesPerMessage);
    EXPECT_EQ(SoftKeyClose, s.rightSoftKey);
    EXPECT_EQ(-20, s.textLogFont.lfHeight);
    EXPECT_STREQ(L"Courier", s.textLogFont.lfFaceName);
    ASSERT_EQ(2, s.replies.GetCount());
    EXPECT_TRUE(s.replies[1] == L"Later, friend");
}

TEST_F(MessageWindowSettingsTest, StoredValuesAreBounded)
{
    CSettingsStore store(nullptr, Path());
    // One stored number feeds both settings, which have different bounds: lines stay within 1 to
    // 5, smilies within 0 to 99. So 6 becomes 5 lines but remains 6 smilies, and -7 becomes 1 and
    // 0.
    struct Case {
        int stored;
        int maxLines;
        int smilies;
    } cases[] = {{0, 1, 0}, {-7, 1, 0}, {6, 5, 6}, {1000, 5, 99}, {3, 3, 3}};
    for (const Case& c : cases) {
        store.SetInt(GUID_GUI, L"MWMaxLine", &c.stored);
        store.SetInt(GUID_GUI, L"MWSmiliesNum", &c.stored);
        MessageWindowSettings loaded(&store);
        EXPECT_EQ(c.maxLines, loaded.maxLines) << c.stored;
        EXPECT_EQ(c.smilies, loaded.smiliesPerMessage) << c.stored;
        loaded.DeleteFonts();
    }
}

TEST_F(MessageWindowSettingsTest, DamagedFontsGiveTheDefaultAndFaceNamesEnd)
{
    CSettingsStore store(nullptr, Path());
    // A LOGFONTW takes 92 bytes, so 40 is too short and the 100 below too long. The non-zero fill
    // would show up in the height or face name if either blob were copied.
    unsigned char shortBlob[40];
    memset(shortBlob, 0x41, sizeof shortBlob);
    int length = sizeof shortBlob;
    store.SetBlob(GUID_GUI, L"MWHeadFont", shortBlob, &length);
    unsigned char longBlob[100];
    memset(longBlob, 0x41, sizeof longBlob);
    length = sizeof longBlob;
    store.SetBlob(GUID_GUI, L"MWHead2Font", longBlob, &length);
    LOGFONTW unterminated;
    memset(&unterminated, 0, sizeof unterminated);
    unterminated.lfHeight = 9;
    // Fills the whole array, leaving no terminator. The blob has the right size, so its height of
    // 9 is kept, while the name must come back as 31 characters and an end.
    for (wchar_t& c : unterminated.lfFaceName) c = L'Z';
    length = sizeof unterminated;
    store.SetBlob(GUID_GUI, L"MWTextFont", &unterminated, &length);
    const wchar_t* garbage = L"\x01";
    // The assignment yields length itself, so its address can be passed; two bytes cover the
    // single character without its terminator.
    store.SetBlob(GUID_GUI, L"MWReplies", garbage, &(length = 2));

    MessageWindowSettings s(&store);
    EXPECT_EQ(12, s.headLogFont.lfHeight);
    EXPECT_EQ(700, s.headLogFont.lfWeight);
    EXPECT_STREQ(L"Tahoma", s.subheadLogFont.lfFaceName);
    EXPECT_EQ(9, s.textLogFont.lfHeight);
    EXPECT_EQ(size_t(LF_FACESIZE - 1), wcslen(s.textLogFont.lfFaceName));
    EXPECT_EQ(3, s.replies.GetCount());  // unreadable replies: the defaults
    s.DeleteFonts();
}

// A stored size no font dialog gives (a damaged file) would have the chat window draw glyphs of
// millions of pixels, or scale the most negative height past overflow.
TEST_F(MessageWindowSettingsTest, AFontOfASizeNoDialogGivesIsTheDefault)
{
    CSettingsStore store(nullptr, Path());
    // One bad field rejects the whole font: height 12 with width 70000 gives 14, the default, not
    // 12. Zero and negative heights are valid within bounds.
    struct Case {
        LONG height;
        LONG width;
        LONG weight;
        LONG expectedHeight;
    } cases[] = {
        {-20, 0, 400, -20},       {36, 0, 700, 36},         {0, 0, 0, 0},            {100000, 0, 400, 14},
        {-100000, 0, 400, 14},    {LONG(0x80000000), 0, 400, 14}, {12, 70000, 400, 14}, {12, 0, -1, 14},
        {12, 0, 0x7FFFFFFF, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.width << " " << c.weight);
        // Starting from a valid font leaves height, width and weight as the only possible grounds
        // for rejection.
        LOGFONTW stored = MessageWindowSettings::DefaultFont(14, 400);
        stored.lfHeight = c.height;
        stored.lfWidth = c.width;
        stored.lfWeight = c.weight;
        int length = sizeof stored;
        store.SetBlob(GUID_GUI, L"MWTextFont", &stored, &length);
        MessageWindowSettings loaded(&store);
        EXPECT_EQ(c.expectedHeight, loaded.textLogFont.lfHeight);
        // No case stores a height of 14, so that value marks the default here, and its width must
        // be 0 rather than the stored 70000.
        if (c.expectedHeight == 14) { EXPECT_EQ(0, loaded.textLogFont.lfWidth); }
        loaded.DeleteFonts();
    }
}

TEST_F(MessageWindowSettingsTest, RepliesFollowTheLanguage)
{
    // The lookup knows only text 163, which becomes the first reply, and returns an empty string
    // for other numbers.
    MessageWindowSettings s(nullptr, [](int number) { return CZELString(number == 163 ? L"Privet" : L""); });
    ASSERT_EQ(3, s.replies.GetCount());
    EXPECT_TRUE(s.replies[0] == L"Privet");
    EXPECT_TRUE(s.replies[2] == L"Bye");  // a text the language lacks stays English
}

}  // namespace
