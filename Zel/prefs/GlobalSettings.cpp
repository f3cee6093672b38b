/*
 * Fills the record of global options from the settings store and writes it back. Tables tie a
 * stored key to a field and its default, and ApplyDefaults, Load and Save walk the same tables.
 * Load works in layers: anti-spam values from the contact-list data, then defaults, then stored
 * values that pass their checks, and last the alert entries and colours from their packs when the
 * store gave no usable ones. The pack functions at the end look for folders on disk; Load uses
 * them to choose usable names. SetPlace must precede Load if another bus or folder is wanted.
 */
#include "Zel/prefs/GlobalSettings.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/AntiSpam.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/core/settings/StoredFont.h"
#include "Zel/shell/helpers/FileHelpers.h"
#include "Zel/shell/helpers/ResourcePaths.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELPath.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace {

// Preferred names only: ChoosePack replaces a pack or skin name below when its folder fails the
// check. The language is not checked that way, because "English" is offered without needing a
// module.
const wchar_t kDefaultAlertPack[] = L"ZEL PDA alerts";
const wchar_t kDefaultSkin[] = L"ZEL PDA skin";
const wchar_t kDefaultSmileyPack[] = L"ZEL PDA smilies";
const wchar_t kDefaultLanguage[] = L"English";

// The one-byte settings, with their defaults, in table order.
struct BoolKey {
    const wchar_t* key;
    bool GlobalSettings::*field;
    bool byDefault;
};
// A row is enough for a bool to get its default, be loaded and be saved. The key text is the
// storage format: rename one and the value stored under the old name is no longer found, so the
// default returns.
const BoolKey kBoolKeys[] = {
    {L"GlobAutoConnect", &GlobalSettings::autoConnect, true},
    {L"GlobTrayIcon", &GlobalSettings::trayIcon, true},
    {L"GlobFullScreen", &GlobalSettings::fullScreen, false},
    {L"GlobWideMenu", &GlobalSettings::wideMenu, true},
    {L"CLOnlyOnline", &GlobalSettings::clOnlyOnline, false},
    {L"CLDontShowIcon", &GlobalSettings::clDontShowIcon, false},
    {L"Turn off", &GlobalSettings::turnOffEvents, false},
    {L"Sign on", &GlobalSettings::notifySignOn, false},
    {L"Sign off", &GlobalSettings::notifySignOff, false},
    {L"Dont blinking", &GlobalSettings::dontBlink, false},
    {L"Show msg", &GlobalSettings::showMessages, true},
    {L"Dont show if occupied", &GlobalSettings::dontShowIfOccupied, false},
    {L"Dont show if active", &GlobalSettings::dontShowIfActive, true},
    {L"Wake up", &GlobalSettings::wakeUp, false},
    {L"Use blinking", &GlobalSettings::useBlinking, true},
    {L"AlertSoundOn", &GlobalSettings::alertSoundOn, true},
    {L"AlertAdvancedSound", &GlobalSettings::alertAdvancedSound, false},
    {L"AlertVibraOn", &GlobalSettings::alertVibraOn, true},
    {L"AlertSoftMode", &GlobalSettings::alertSoftMode, true},
    {L"UseSmile", &GlobalSettings::useSmile, true},
    {L"ScaleSmile", &GlobalSettings::scaleSmile, true},
    {L"HistSaveHist", &GlobalSettings::histSaveHistory, true},
    {L"HistSaveNotInList", &GlobalSettings::histSaveNotInList, true},
    {L"HistShowInMW", &GlobalSettings::histShowInChat, true},
    {L"GlobDontSleep", &GlobalSettings::dontSleep, false},
};

// Settings held as numbers: one-byte values taken unchanged, and 32-bit integers.
struct NumberKey {
    const wchar_t* key;
    int GlobalSettings::*field;
    int byDefault;
};
// These are ints in the record but one byte in the store, so a value must stay within 0 to 255 to
// survive a save and a load.
const NumberKey kByteKeys[] = {
    {L"CLMode", &GlobalSettings::clMode, 1},
    {L"CLColumns", &GlobalSettings::clColumns, 2},
};

// The default volume 10 is the top of the slider on the alerts page, and the default count 4 lies
// inside the history page's range of 1 to 20.
const NumberKey kIntKeys[] = {
    {L"AlertVol", &GlobalSettings::alertVolume, 10},
    {L"HistMsgCountForShow", &GlobalSettings::histMessagesToShow, 4},
};

const wchar_t kFont[] = L"CLFont";
const wchar_t kAlertPackName[] = L"AlertPackName";
const wchar_t kAlerts[] = L"Alerts";
const wchar_t kSkinName[] = L"SkinName";
const wchar_t kColors[] = L"Colors";
const wchar_t kSmilePack[] = L"SmilePack";
const wchar_t kLang[] = L"Lang";
const wchar_t kBlinkLed[] = L"HardBlinkLed";
const wchar_t kVibraLed[] = L"HardVibraLed";
// Save writes these four keys but Load does not read them back; it takes the values from the
// contact-list data instead.
const wchar_t kAntispamEnable[] = L"AntispamEnable";
const wchar_t kAntispamQuestion[] = L"AntispamQuestion";
const wchar_t kAntispamAnswer[] = L"AntispamAnswer";
const wchar_t kAntispamConfirm[] = L"AntispamConfirm";

// The preferred pack when it exists, else the first listed, else the preferred all the same.
template <typename Exists, typename List>
CZELString ChoosePack(const wchar_t* preferred, const CZELString& root, Exists exists, List list)
{
    CZELString name(preferred);
    // The folder is listed only when this test fails. With the preferred pack missing and "Blue"
    // and "Red" listed in that order, the result is "Blue"; with nothing listed the preferred name
    // is returned, so the setting is not left empty.
    if (exists(name, root)) return name;
    CZELArray<CZELString> names;
    list(names, root);
    return names.GetCount() ? names[0] : name;
}

// Nothing is inserted between the parts, so both root and folderName must bring their own trailing
// separator.
CZELString Folder(const CZELString& root, const wchar_t* folderName)
{
    return (root.IsEmpty() ? CZELPath::AppDir() : root) + folderName;
}

// The sub-folders of a pack folder that hold a given file.
void ListPacksHolding(const CZELString& root, const wchar_t* folderName, const wchar_t* file, CZELArray<CZELString>& out)
{
    CZELArray<CZELString> all;
    ListSubdirectories(Folder(root, folderName), all);
    // Emptied first because callers reuse one array for several lists; without this the names of
    // the previous list would stay in front.
    out = CZELArray<CZELString>();
    for (int i = 0; i < all.GetCount(); ++i)
        if (FileExists((Folder(root, folderName) + all[i] + GetPathSeparator() + file).GetBuffer())) out.Add(all[i]);
}

bool PackHolds(const CZELString& root, const wchar_t* folderName, const CZELString& name, const wchar_t* file)
{
    // An empty name would turn the path into the pack folder itself plus the file. Refusing it
    // also makes Load keep the default when an empty name is stored.
    if (name.IsEmpty()) return false;
    return FileExists((Folder(root, folderName) + name + GetPathSeparator() + file).GetBuffer());
}

}  // namespace

// Zeroes rather than defaults: those come with Load. Until then blinkLed and vibraLed are 0, which
// stands for the first LED and not for the automatic choice, 255.
GlobalSettings::GlobalSettings()
    : autoConnect(false), trayIcon(false), fullScreen(false), wideMenu(false), clMode(0), clOnlyOnline(false),
      clColumns(0), clDontShowIcon(false), clFont(), turnOffEvents(false), notifySignOn(false), notifySignOff(false),
      dontBlink(false), showMessages(false), dontShowIfOccupied(false), dontShowIfActive(false), wakeUp(false),
      useBlinking(false), alertSoundOn(false), alertAdvancedSound(false), alertVolume(0), alertVibraOn(false),
      alertSoftMode(false), colors(), useSmile(false), scaleSmile(false), histSaveHistory(false),
      histSaveNotInList(false), histShowInChat(false), histMessagesToShow(0), antispamEnable(false), dontSleep(false),
      blinkLed(0), vibraLed(0), bus(nullptr)
{
}

// Only the pointer is kept, so the bus must outlive every later Load and Save. Both go through it,
// so changing it between them would save to a different store.
void GlobalSettings::SetPlace(Services::CServicesManager* placeBus, const CZELString& folder)
{
    bus = placeBus;
    appFolder = folder;
}

Services::CServicesManager& GlobalSettings::Bus() const
{
    return bus ? *bus : TheBus();
}

// May be empty; Folder is where the application folder is put in its place.
CZELString GlobalSettings::Root() const
{
    return appFolder;
}

LOGFONTW GlobalSettings::DefaultFont()
{
    // Zeroing matters: the fields not set below then mean "default" to the font mapper. The
    // positive height asks for a cell height of 14, not a character height.
    LOGFONTW font = {};
    font.lfHeight = 14;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    wcscpy(font.lfFaceName, L"Tahoma");
    return font;
}

// Without the contact-list service the four fields keep what they had, which after construction is
// false and three empty strings.
void GlobalSettings::LoadAntispam()
{
    CContactListData* list = static_cast<CContactListData*>(Bus().GetService(GUID_CONTACT_LIST_DATA));
    if (!list) return;
    antispamEnable = list->GetAntispamEnable();
    // The defaults reach the contact-list data's section on the first run.
    ApplyAntispamDefaults(*list);
    antispamQuestion = list->GetAntispamQuestion();
    antispamAnswer = list->GetAntispamAnswer();
    antispamConfirm = list->GetAntispamConfirm();
}

// Sets the fields that have a fixed or folder-based default. Alert entries and colours are left
// out because they depend on the final pack and skin names, which Load knows only after reading
// the store.
void GlobalSettings::ApplyDefaults()
{
    for (const BoolKey& key : kBoolKeys) this->*key.field = key.byDefault;
    for (const NumberKey& key : kByteKeys) this->*key.field = key.byDefault;
    for (const NumberKey& key : kIntKeys) this->*key.field = key.byDefault;
    clFont = DefaultFont();
    blinkLed = vibraLed = 255;
    language = kDefaultLanguage;
    alertPackName = ChoosePack(kDefaultAlertPack, Root(), AlertPackExists, ListAlertPacks);
    skinName = ChoosePack(kDefaultSkin, Root(), SkinExists, ListSkins);
    smilePack = ChoosePack(kDefaultSmileyPack, Root(), SmileyPackExists, ListSmileyPacks);
}

// The defaults must be in place before the store is asked, since several values are read straight
// into their fields and a missing store skips the whole block. The two flags record whether alerts
// and colours came from the store; if not, they are taken from the packs at the end.
void GlobalSettings::Load()
{
    LoadAntispam();
    ApplyDefaults();
    CSettingsStore* store = static_cast<CSettingsStore*>(Bus().GetService(GUID_SETTINGS_STORE));
    bool alertsStored = false;
    bool colorsStored = false;
    if (store) {
        const ZEL_GUID& section = GUID_GUI;
        for (const BoolKey& key : kBoolKeys) {
            char value = key.byDefault ? 1 : 0;
            store->GetByte(section, CZELString(key.key), &value);
            this->*key.field = value != 0;
        }
        for (const NumberKey& key : kByteKeys) {
            char value = char(key.byDefault);
            store->GetByte(section, CZELString(key.key), &value);
            // Going through unsigned char keeps the upper half of the range positive: a stored 200
            // stays 200 instead of becoming -56 where char is signed.
            this->*key.field = static_cast<unsigned char>(value);
        }
        // The field itself is the target and already holds its default, so a key that GetInt does
        // not fill keeps that default.
        for (const NumberKey& key : kIntKeys) store->GetInt(section, CZELString(key.key), &(this->*key.field));
        // A grid of contacts has at least one column, whatever the file says.
        if (clColumns < 1) clColumns = 1;

        LOGFONTW font = {};
        unsigned fontLength = sizeof font;
        // The length goes in as the room available and is compared afterwards, so a blob of
        // another size is refused and the default font stays.
        if (store->GetBlob(section, CZELString(kFont), &font, &fontLength) && fontLength == sizeof font &&
            IsStoredFontUsable(font)) {
            // Ends the face name inside its array, so that code reading it as a string cannot run
            // past the end.
            font.lfFaceName[LF_FACESIZE - 1] = 0;
            clFont = font;
        }
        // A stored alert pack is kept even when its folder is gone: its entries come from "Alerts".
        store->GetString(section, CZELString(kAlertPackName), alertPackName);
        AlertEntryArray stored;
        // Read into a local array first. A list with any other number of entries than
        // AlertEventCount is dropped as a whole, and the pack supplies the entries.
        alertsStored = AlertListSetting::Load(*store, section, CZELString(kAlerts), stored) &&
                       stored.GetCount() == AlertEventCount;
        if (alertsStored) alerts = stored;

        CZELString storedSkin;
        // Unlike the alert pack, a stored skin counts only while it still exists; otherwise the
        // name chosen by ApplyDefaults stays.
        if (store->GetString(section, CZELString(kSkinName), storedSkin) && SkinExists(storedSkin, Root()))
            skinName = storedSkin;
        COLORREF storedColors[ColorCount];
        unsigned colorsLength = sizeof storedColors;
        int colorsSize = 0;
        // The stored size must be exactly 33 colours of 4 bytes, 132 in all, before anything is
        // read. The temporary array keeps a failed read from leaving the record's colours half
        // replaced.
        colorsStored = store->GetValueSize(section, CZELString(kColors), &colorsSize) &&
                       colorsSize == int(sizeof storedColors) &&
                       store->GetBlob(section, CZELString(kColors), storedColors, &colorsLength);
        if (colorsStored) memcpy(colors, storedColors, sizeof colors);

        CZELString storedPack;
        if (store->GetString(section, CZELString(kSmilePack), storedPack) && SmileyPackExists(storedPack, Root()))
            smilePack = storedPack;
        store->GetString(section, CZELString(kLang), language);
        // Starts at 255, the automatic choice, so that an absent key means automatic. It is set
        // again before the second read, or the blink value would become the default for vibration.
        char led = char(255);
        store->GetByte(section, CZELString(kBlinkLed), &led);
        blinkLed = static_cast<unsigned char>(led);
        led = char(255);
        store->GetByte(section, CZELString(kVibraLed), &led);
        vibraLed = static_cast<unsigned char>(led);
    }
    // Runs after the block above because the pack name may have come from the store; the same
    // holds for the skin name on the next line.
    if (!alertsStored) AlertPack::LoadPack(alertPackName, alerts, Root());
    if (!colorsStored) ColorScheme::LoadPack(skinName, colors, Root());
}

// Writes the whole record, changed or not, under the keys Load reads. Without a store it returns
// silently and nothing is kept.
void GlobalSettings::Save()
{
    CSettingsStore* store = static_cast<CSettingsStore*>(Bus().GetService(GUID_SETTINGS_STORE));
    if (!store) return;
    const ZEL_GUID& section = GUID_GUI;
    // Only the low eight bits survive. 255 is stored as the byte 0xFF, which Load turns back into
    // 255 through unsigned char.
    auto setByte = [&](const wchar_t* key, int value) {
        char byte = char(value);
        store->SetByte(section, CZELString(key), &byte);
    };
    for (const BoolKey& key : kBoolKeys) setByte(key.key, this->*key.field ? 1 : 0);
    for (const NumberKey& key : kByteKeys) setByte(key.key, this->*key.field);
    for (const NumberKey& key : kIntKeys) store->SetInt(section, CZELString(key.key), &(this->*key.field));
    int length = sizeof clFont;
    store->SetBlob(section, CZELString(kFont), &clFont, &length);
    store->SetString(section, CZELString(kAlertPackName), alertPackName);
    AlertListSetting::Save(*store, section, CZELString(kAlerts), alerts);
    store->SetString(section, CZELString(kSkinName), skinName);
    // The variable is shared by both blobs, so it has to be set again here; the font's size would
    // be wrong for the colours.
    length = sizeof colors;
    store->SetBlob(section, CZELString(kColors), colors, &length);
    store->SetString(section, CZELString(kSmilePack), smilePack);
    store->SetString(section, CZELString(kLang), language);
    setByte(kBlinkLed, blinkLed);
    setByte(kVibraLed, vibraLed);
    // A copy for the record; the contact-list data's own section is the one that counts.
    setByte(kAntispamEnable, antispamEnable ? 1 : 0);
    store->SetString(section, CZELString(kAntispamQuestion), antispamQuestion);
    store->SetString(section, CZELString(kAntispamAnswer), antispamAnswer);
    store->SetString(section, CZELString(kAntispamConfirm), antispamConfirm);
}

void ListAlertPacks(CZELArray<CZELString>& out, const CZELString& root)
{
    ListPacksHolding(root, GetAlertsFolderName(), GetAlertsFileName(), out);
}

// Lists the sub-folders without looking inside them; whether a skin has its colours file is a
// question for SkinExists.
void ListSkins(CZELArray<CZELString>& out, const CZELString& root)
{
    ListSubdirectories(Folder(root, GetSkinsFolderName()), out);
}

void ListSmileyPacks(CZELArray<CZELString>& out, const CZELString& root)
{
    ListPacksHolding(root, GetSmiliesFolderName(), GetSmileyDefineFileName(), out);
}

void ListLanguages(CZELArray<CZELString>& out, const CZELString& root)
{
    out = CZELArray<CZELString>();
    out.Add(CZELString(kDefaultLanguage));
    CZELArray<CZELString> modules;
    ListFiles(Folder(root, GetLangsFolderName()), CZELString(L"*.dll"), modules);
    CZELString prefix(GetLangModulePrefix());
    const int suffix = 4;  // ".dll"
    for (int i = 0; i < modules.GetCount(); ++i) {
        const CZELString& file = modules[i];
        // Skips files without the prefix and names with nothing between prefix and extension. With
        // the prefix "ZEL_", "ZEL_.dll" has 8 characters, not more than 4 + 4, and is left out.
        // The length test comes first, so the comparison has enough characters to read.
        if (file.GetLength() <= prefix.GetLength() + suffix ||
            _wcsnicmp(file.GetBuffer(), prefix.GetBuffer(), size_t(prefix.GetLength())) != 0)
            continue;
        // For "ZEL_German.dll", 14 characters long, this takes 14 - 4 - 4 = 6 characters from
        // position 4: "German".
        out.Add(file.Substring(prefix.GetLength(), file.GetLength() - prefix.GetLength() - suffix));
    }
}

bool AlertPackExists(const CZELString& name, const CZELString& root)
{
    return PackHolds(root, GetAlertsFolderName(), name, GetAlertsFileName());
}

bool SkinExists(const CZELString& name, const CZELString& root)
{
    return PackHolds(root, GetSkinsFolderName(), name, GetColorsFileName());
}

bool SmileyPackExists(const CZELString& name, const CZELString& root)
{
    return PackHolds(root, GetSmiliesFolderName(), name, GetSmileyDefineFileName());
}
