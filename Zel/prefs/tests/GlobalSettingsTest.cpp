// The global settings record over the real settings store and contact-list data: a first run's
// defaults (the anti-spam texts reaching the contact list's section), a round trip through
// "settings.zel", values of the wrong size replaced from the packs, and the pack lists.
#include "Zel/prefs/GlobalSettings.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/AntiSpam.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/tests/TempFolder.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the list into a vector, so one EXPECT_EQ compares both length and order and prints the
// names when they differ.
std::vector<std::wstring> Names(const CZELArray<CZELString>& list)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(Wide(list[i]));
    return names;
}

// Gives each test a temporary folder laid out like the program's, with its pack folders still
// empty. Start creates the core services over it and Stop destroys them; a Stop followed by a
// Start is a restart on the same "settings.zel". A test that never calls Start runs the record
// without services.
class GlobalSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const wchar_t* name : {L"Skins", L"Alerts", L"Smilies", L"Langs", L"Protos"}) folder.Folder(name);
    }
    // The services go before the fixture's members do, because the bus and the image set they were
    // given by pointer are among those members.
    void TearDown() override { Stop(); }

    void Start()
    {
        place.bus = &bus;
        place.images = &images;
        place.settingsFile = (root + L"settings.zel").c_str();
        place.protosFolder = (root + L"Protos\\").c_str();
        CreateCoreServices(place);
        running = true;
    }
    // Destroying the services writes "settings.zel".
    void Stop()
    {
        // The flag lets a test call Stop itself and TearDown call it again: the services are
        // destroyed once for each Start.
        if (running) DestroyCoreServices();
        running = false;
    }
    // Builds a new record on every call, so what it returns comes from the store and the pack
    // folders and not from values an earlier record still held. SetPlace has to come before Load,
    // which needs the bus and the root folder.
    GlobalSettings Loaded()
    {
        GlobalSettings settings;
        settings.SetPlace(&bus, root.c_str());
        settings.Load();
        return settings;
    }
    // For use between Start and Stop, while the settings service exists.
    CSettingsStore& Store() { return *SettingsStoreService; }

    void Write(const std::wstring& name, const std::string& bytes) { folder.Write(name, bytes); }
    // Writes the default palette with its first colour replaced, so colors[0] alone tells which
    // skin's file a record was filled from. Called for a folder that already exists, it still
    // writes the file, since the failure of CreateDirectoryW is ignored.
    void WriteSkin(const wchar_t* name, COLORREF first)
    {
        std::vector<COLORREF> colours(ColorScheme::Defaults, ColorScheme::Defaults + ColorScheme::Count);
        colours[0] = first;
        CreateDirectoryW((root + L"Skins\\" + name).c_str(), nullptr);
        ColorScheme::Save((root + L"Skins\\" + name + L"\\_colors.ini").c_str(), colours.data());
    }

    TestSupport::TempFolder folder{L"GlobalSettingsTest"};
    // Bound to a member of "folder", so it must stay declared after it.
    const std::wstring& root = folder.path;
    Services::CServicesManager bus;
    CSkinImageSet images;
    CoreServicesPlace place;
    bool running = false;
};

}  // namespace

TEST_F(GlobalSettingsTest, FirstRunGivesEveryDefaultAndStoresTheAntispamTexts)
{
    Start();
    GlobalSettings settings = Loaded();
    EXPECT_TRUE(settings.autoConnect && settings.trayIcon && settings.wideMenu);
    EXPECT_FALSE(settings.fullScreen || settings.clOnlyOnline || settings.clDontShowIcon);
    EXPECT_EQ(settings.clMode, 1);
    EXPECT_EQ(settings.clColumns, 2);
    EXPECT_EQ(settings.clFont.lfHeight, 14);
    EXPECT_EQ(settings.clFont.lfWeight, 400);
    EXPECT_EQ(settings.clFont.lfCharSet, 1);
    EXPECT_STREQ(settings.clFont.lfFaceName, L"Tahoma");
    EXPECT_FALSE(settings.turnOffEvents || settings.notifySignOn || settings.notifySignOff || settings.dontBlink);
    EXPECT_TRUE(settings.showMessages && settings.dontShowIfActive && settings.useBlinking);
    EXPECT_FALSE(settings.dontShowIfOccupied || settings.wakeUp);
    EXPECT_TRUE(settings.alertSoundOn && settings.alertVibraOn && settings.alertSoftMode);
    EXPECT_FALSE(settings.alertAdvancedSound);
    EXPECT_EQ(settings.alertVolume, 10);
    EXPECT_TRUE(settings.useSmile && settings.scaleSmile);
    EXPECT_EQ(Wide(settings.language), L"English");
    EXPECT_TRUE(settings.histSaveHistory && settings.histSaveNotInList && settings.histShowInChat);
    EXPECT_EQ(settings.histMessagesToShow, 4);
    EXPECT_FALSE(settings.dontSleep);
    EXPECT_EQ(settings.blinkLed, 255);
    EXPECT_EQ(settings.vibraLed, 255);
    // No packs at all: the preferred names, the built-in colours and alert entries.
    EXPECT_EQ(Wide(settings.skinName), L"ZEL PDA skin");
    EXPECT_EQ(Wide(settings.alertPackName), L"ZEL PDA alerts");
    EXPECT_EQ(Wide(settings.smilePack), L"ZEL PDA smilies");
    // Compares the whole palette, not just the first colour.
    EXPECT_EQ(memcmp(settings.colors, ColorScheme::Defaults, sizeof settings.colors), 0);
    ASSERT_EQ(settings.alerts.GetCount(), 5);
    EXPECT_EQ(settings.alerts[0].vibra, 0xFu);
    EXPECT_EQ(settings.alerts[4].vibra, 0x3u);

    EXPECT_TRUE(settings.antispamEnable);
    EXPECT_EQ(Wide(settings.antispamQuestion), DefaultAntispamQuestion);
    EXPECT_EQ(Wide(settings.antispamAnswer), L"Amber");
    EXPECT_EQ(Wide(settings.antispamConfirm), DefaultAntispamConfirm);
    // Save has not been called: starting the services and loading the record are enough to put the
    // three texts into the contact list's section.
    for (const wchar_t* key : {L"AntispamQuestion", L"AntispamAnswer", L"AntispamConfirm"}) {
        CZELString stored;
        EXPECT_TRUE(Store().GetString(GUID_CONTACT_LIST_DATA, key, stored));
        EXPECT_FALSE(stored.IsEmpty());
    }
}

// The values differ from the defaults of a first run, so a field that was not stored or not read
// back shows up as its default.
TEST_F(GlobalSettingsTest, EveryValueComesBackAfterARestart)
{
    WriteSkin(L"Blue", 0x112233);
    // The pack must really exist: a stored smiley pack that is missing is replaced by the default
    // one on loading.
    Write(L"Smilies\\Faces\\_define.ini", ":)");
    Start();
    GlobalSettings settings = Loaded();
    settings.autoConnect = false;
    settings.fullScreen = true;
    settings.clMode = 0;
    settings.clColumns = 4;
    wcscpy(settings.clFont.lfFaceName, L"Courier");
    settings.clFont.lfHeight = 20;
    settings.wakeUp = true;
    settings.alertVolume = 3;
    settings.alertPackName = L"Gone";
    settings.alerts[2].sound = L"C:\\x\\online.wav";
    settings.alerts[2].soundOn = true;
    // Uses the highest and the lowest bit, so a mask cut short or changed in storing would not
    // compare equal.
    settings.alerts[2].vibra = 0x80000001u;
    settings.skinName = L"Blue";
    // Differs from the 0x112233 in the skin's own file, which shows later where the colour was
    // taken from.
    settings.colors[0] = 0x0000000A;
    settings.colors[5] = 0x00ABCDEF;
    settings.smilePack = L"Faces";
    // "Langs" is empty in this test, yet the name comes back: a stored language is not checked
    // against the files there.
    settings.language = L"Russian";
    settings.histShowInChat = false;
    settings.histMessagesToShow = 17;
    settings.dontSleep = true;
    settings.blinkLed = 0;
    settings.vibraLed = 3;
    // Save hands the values to the store; the file itself is written when Stop destroys the
    // services, so both steps are needed before the second Start.
    settings.Save();
    Stop();

    Start();
    GlobalSettings loaded = Loaded();
    EXPECT_FALSE(loaded.autoConnect);
    EXPECT_TRUE(loaded.fullScreen);
    EXPECT_EQ(loaded.clMode, 0);
    EXPECT_EQ(loaded.clColumns, 4);
    EXPECT_STREQ(loaded.clFont.lfFaceName, L"Courier");
    EXPECT_EQ(loaded.clFont.lfHeight, 20);
    EXPECT_TRUE(loaded.wakeUp);
    EXPECT_EQ(loaded.alertVolume, 3);
    // The stored pack name stays although its folder is missing; its entries come from "Alerts".
    EXPECT_EQ(Wide(loaded.alertPackName), L"Gone");
    ASSERT_EQ(loaded.alerts.GetCount(), 5);
    EXPECT_EQ(Wide(loaded.alerts[2].sound), L"C:\\x\\online.wav");
    EXPECT_TRUE(loaded.alerts[2].soundOn);
    EXPECT_EQ(loaded.alerts[2].vibra, 0x80000001u);
    EXPECT_EQ(Wide(loaded.skinName), L"Blue");
    EXPECT_EQ(loaded.colors[5], COLORREF(0x00ABCDEF));
    EXPECT_EQ(loaded.colors[0], COLORREF(0x0000000A));  // the stored colours, not the skin's file
    EXPECT_EQ(Wide(loaded.smilePack), L"Faces");
    EXPECT_EQ(Wide(loaded.language), L"Russian");
    EXPECT_FALSE(loaded.histShowInChat);
    EXPECT_EQ(loaded.histMessagesToShow, 17);
    EXPECT_TRUE(loaded.dontSleep);
    // Zero is a real value here and must not be taken for a missing one, which would give 255.
    EXPECT_EQ(loaded.blinkLed, 0);
    EXPECT_EQ(loaded.vibraLed, 3);
    // The anti-spam copy in the GUI section is written but never read back.
    CZELString copy;
    EXPECT_TRUE(Store().GetString(GUID_GUI, L"AntispamAnswer", copy));
}

TEST_F(GlobalSettingsTest, WrongSizedColoursAndAlertsComeFromTheirPacks)
{
    // No skin name is ever stored in this test, so the record takes the preferred one, which is
    // this folder.
    WriteSkin(L"ZEL PDA skin", 0x445566);
    // The digits after a sound give the vibration mask with the lowest bit first: "01" becomes 0x2
    // and "11" becomes 0x3.
    Write(L"Alerts\\Beeps\\_alerts.ini", "[ZELAlerts]\r\nin=a.wav 1\r\nout=b.wav 0\r\non=c.wav 01\r\ninfo=d.wav 0\r\nmail=e.wav 11");
    Start();
    // 128 bytes make 32 colours of four bytes, and the 136 used further down make 34. Neither is
    // the size of the record's palette.
    std::vector<unsigned char> shortColours(128, 0x7F);
    int length = int(shortColours.size());
    Store().SetBlob(GUID_GUI, L"Colors", shortColours.data(), &length);
    Store().SetString(GUID_GUI, L"AlertPackName", L"Beeps");
    GlobalSettings four;
    four.SetPlace(&bus, root.c_str());
    four.Load();
    // Load has just filled five entries from "Beeps"; dropping one and saving gives a well-formed
    // blob with the wrong count.
    four.alerts.RemoveAt(4);
    four.Save();  // "Alerts" now holds four entries
    std::vector<unsigned char> longColours(136, 0x7F);
    length = int(longColours.size());
    // Must follow the Save above, which writes a palette of the right size under the same key.
    Store().SetBlob(GUID_GUI, L"Colors", longColours.data(), &length);

    GlobalSettings settings = Loaded();
    EXPECT_EQ(settings.colors[0], COLORREF(0x445566));
    ASSERT_EQ(settings.alerts.GetCount(), 5);
    // The pack names just "a.wav"; the loaded entry holds the full path inside the pack's folder.
    EXPECT_EQ(Wide(settings.alerts[0].sound), root + L"Alerts\\Beeps\\a.wav");
    EXPECT_EQ(settings.alerts[2].vibra, 0x2u);
    EXPECT_EQ(settings.alerts[4].vibra, 0x3u);

    // A blob that lacks a value in one entry counts as unreadable too.
    std::string broken(1, '\0');
    // The explicit length keeps the three zero bytes, at which a plain literal would end. The blob
    // is 1 + 4 + 5 = 10 bytes long.
    broken += std::string("\x05\x00\x00\x00", 4) + std::string(5, 'x');
    length = int(broken.size());
    Store().SetBlob(GUID_GUI, L"Alerts", broken.data(), &length);
    EXPECT_EQ(Wide(Loaded().alerts[0].sound), root + L"Alerts\\Beeps\\a.wav");
}

// A stored skin is used if its folder has a colour file. Otherwise the preferred name is tried,
// and after it the first skin in the list.
TEST_F(GlobalSettingsTest, AStoredSkinWithoutItsColourFileGivesWayToTheDefaultSkin)
{
    CreateDirectoryW((root + L"Skins\\Broken").c_str(), nullptr);
    // Sorts before "Broken", which matters because ListSkins also lists folders without a colour
    // file.
    WriteSkin(L"Another", 0x010101);
    Start();
    Store().SetString(GUID_GUI, L"SkinName", L"Broken");
    Store().SetString(GUID_GUI, L"SmilePack", L"Missing");
    // Without "ZEL PDA skin": the first skin listed.
    EXPECT_EQ(Wide(Loaded().skinName), L"Another");
    // The store still says "Broken", as nothing was saved in between; the second load differs only
    // because the preferred skin now exists.
    WriteSkin(L"ZEL PDA skin", 0x020202);
    GlobalSettings settings = Loaded();
    EXPECT_EQ(Wide(settings.skinName), L"ZEL PDA skin");
    EXPECT_EQ(settings.colors[0], COLORREF(0x020202));
    // The default smiley pack's name is given although no folder of that name exists either.
    EXPECT_EQ(Wide(settings.smilePack), L"ZEL PDA smilies");
}

TEST_F(GlobalSettingsTest, WithoutServicesEverythingIsDefaultAndNothingIsSaved)
{
    WriteSkin(L"Only", 0x030303);
    // Start was not called, so the bus has no services on it. The skin is still found, because
    // packs are looked up in the folders.
    GlobalSettings settings = Loaded();
    EXPECT_TRUE(settings.autoConnect);
    EXPECT_EQ(Wide(settings.skinName), L"Only");
    EXPECT_EQ(settings.colors[0], COLORREF(0x030303));
    EXPECT_EQ(settings.alerts.GetCount(), 5);
    // Unlike the other fields, the anti-spam ones get no default texts here: the switch is off and
    // the question empty, where a first run with services gives true and a text.
    EXPECT_FALSE(settings.antispamEnable);
    EXPECT_TRUE(settings.antispamQuestion.IsEmpty());
    // Has no store to write to and simply has to return.
    settings.Save();
}

TEST_F(GlobalSettingsTest, PackLists)
{
    for (const wchar_t* name : {L"Zulu", L"Alpha", L"bravo"}) CreateDirectoryW((root + L"Skins\\" + name).c_str(), nullptr);
    Write(L"Alerts\\Loud\\_alerts.ini", "x");
    CreateDirectoryW((root + L"Alerts\\Empty").c_str(), nullptr);
    Write(L"Smilies\\Faces\\_define.ini", "x");
    Write(L"Smilies\\Faces\\x.gif", "x");
    CreateDirectoryW((root + L"Smilies\\NoDefine").c_str(), nullptr);
    // Two of the five names count: the others lack the "ZEL_" prefix, have nothing between prefix
    // and extension, or are not a DLL.
    for (const wchar_t* name : {L"ZEL_Russian.dll", L"ZEL_Belarusian.dll", L"Other.dll", L"ZEL_.dll", L"ZEL_x.txt"})
        Write(std::wstring(L"Langs\\") + name, "x");

    CZELArray<CZELString> list;
    ListSkins(list, root.c_str());
    // The order goes by character code, so capitals come first: 'Z' is 0x5A and 'b' is 0x62.
    // Ignoring case would put "bravo" before "Zulu".
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"Alpha", L"Zulu", L"bravo"}));
    ListAlertPacks(list, root.c_str());
    // The same list object is passed to each call, so a call must empty it first, or the skins
    // would still be in it.
    EXPECT_EQ(Names(list), std::vector<std::wstring>{L"Loud"});
    ListSmileyPacks(list, root.c_str());
    EXPECT_EQ(Names(list), std::vector<std::wstring>{L"Faces"});
    ListLanguages(list, root.c_str());
    // "English" has no DLL and comes first, outside the sorted order that would put "Belarusian"
    // ahead of it.
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"English", L"Belarusian", L"Russian"}));
    EXPECT_TRUE(AlertPackExists(L"Loud", root.c_str()));
    EXPECT_FALSE(AlertPackExists(L"Empty", root.c_str()));
    // Listed above, yet it does not count as existing without its "_colors.ini".
    EXPECT_FALSE(SkinExists(L"Alpha", root.c_str()));
    EXPECT_TRUE(SmileyPackExists(L"Faces", root.c_str()));
    EXPECT_FALSE(SmileyPackExists(CZELString(), root.c_str()));
}

TEST_F(GlobalSettingsTest, ColumnsBelowOneCountAsOne)
{
    Start();
    for (char stored : {0, 3}) {
        SCOPED_TRACE(int(stored));
        Store().SetByte(GUID_GUI, L"CLColumns", &stored);
        // A stored 0 is read as 1, while 3 comes back as it is.
        EXPECT_EQ(Loaded().clColumns, stored < 1 ? 1 : int(stored));
    }
}

// A damaged file's font of millions of pixels would have the contact list draw glyphs that size.
TEST_F(GlobalSettingsTest, AListFontOfASizeNoDialogGivesIsTheDefault)
{
    Start();
    // Both signs are tried because a LOGFONTW takes a positive height as the cell's and a negative
    // one as the character's. The last value is the smallest LONG, which has no positive
    // counterpart, so a limit check that merely negates it would overflow.
    for (LONG height : {LONG(20), LONG(-9), LONG(100000), LONG(-100000), LONG(0x80000000)}) {
        SCOPED_TRACE(height);
        // Starts from a font that loads properly and changes its height alone, so the height is
        // what decides whether the blob is accepted.
        LOGFONTW stored = Loaded().clFont;
        stored.lfHeight = height;
        int length = sizeof stored;
        Store().SetBlob(GUID_GUI, L"CLFont", &stored, &length);
        // 20 and -9 are kept; the other three heights give the default 14.
        EXPECT_EQ(Loaded().clFont.lfHeight, height == 20 || height == -9 ? height : 14);
    }
}
