/*
 * Moves the alert entries between pack text, settings records and the array the program uses.
 * LoadPack builds a path for AlertPack::Load, which reads the file and passes its bytes to
 * ParseIni; a failure at either step ends in SetDefaults. The settings side nests its lists, each
 * entry being a serialised inner list within one outer record. It has no such fallback:
 * AlertListSetting::Load only reports false.
 */
#include "Zel/shell/alerts/AlertPack.h"

#include "Zel/core/history/SafeFileName.h"
#include "Zel/core/settings/RecordListSetting.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/core/settings/ValueRecordList.h"
#include "Zel/shell/helpers/FileHelpers.h"
#include "Zel/shell/helpers/ResourcePaths.h"
#include "ZELCommon/ZELPath.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

namespace {

const char kPackHeader[] = "[ZELAlerts]\r\n";
// sizeof counts the terminating zero, which the file's text does not have: 14 - 1 = 13 bytes to
// compare.
const size_t kPackHeaderLength = sizeof(kPackHeader) - 1;

// Compares directly because isspace depends on the locale and must not be given a negative char.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A sound's name is put after the pack's folder: it must be one file name there (or none, which
// leaves the folder itself), never a way out of the folder (a separator, a drive, "..") nor a device
// the file system opens in every folder. A name MakeSafeFileName would change is none of these only
// when it holds a '%' before two hexadecimal digits, which no pack needs.
bool IsPlainFileName(const CZELString& name)
{
    // Only the lengths are compared, so this relies on every change MakeSafeFileName makes also
    // altering the length.
    return MakeSafeFileName(name).GetLength() == name.GetLength();
}

// Narrow bytes, each one UTF-16 unit.
CZELString Widen(const char* text, size_t length)
{
    std::vector<wchar_t> units(length + 1, 0);
    // Without the unsigned cast a byte such as 0xE9 could be sign-extended to 0xFFE9 instead of
    // giving 0x00E9.
    for (size_t i = 0; i < length; ++i) units[i] = wchar_t(static_cast<unsigned char>(text[i]));
    return CZELString(units.data(), int(length));
}

}  // namespace

namespace AlertPack {

void SetDefaults(AlertEntryArray& entries)
{
    // Indexed by AlertEvent, so the order must follow the enum. In the text form of BitsToString,
    // 0xF is "1111" and 0x3 is "11".
    static const unsigned kVibra[AlertEventCount] = {0xF, 0, 0, 0, 0x3};
    entries = AlertEntryArray();
    for (unsigned vibra : kVibra) {
        AlertEntry entry;
        entry.on = true;
        entry.vibra = vibra;
        entries.Add(entry);
    }
}

bool ParseIni(const char* text, size_t length, const CZELString& folder, AlertEntryArray& entries)
{
    entries = AlertEntryArray();
    if (!text || length < kPackHeaderLength || memcmp(text, kPackHeader, kPackHeaderLength) != 0) return false;
    size_t at = kPackHeaderLength;
    // Entries are matched by position alone: whatever stands before each '=' is skipped unread.
    // From "x=in.wav 101" the name is "in.wav", and the code "101" sets bits 0 and 2, giving vibra
    // 5.
    for (int n = 0; n < AlertEventCount; ++n) {
        const void* equals = memchr(text + at, '=', length - at);
        if (!equals) return false;
        at = size_t(static_cast<const char*>(equals) - text) + 1;
        size_t nameStart = at;
        while (at < length && !IsSpace(text[at])) ++at;
        // A name ends at the first white space, so it cannot contain a space, and a code must
        // still follow it.
        if (at == length) return false;
        CZELString name = Widen(text + nameStart, at - nameStart);
        if (!IsPlainFileName(name)) return false;
        while (at < length && IsSpace(text[at])) ++at;
        if (at == length) return false;
        size_t codeStart = at;
        while (at < length && !IsSpace(text[at])) ++at;
        // Only the fifth code may end the text.
        if (at == length && n + 1 < AlertEventCount) return false;
        AlertEntry entry;
        entry.on = entry.soundOn = true;
        entry.sound = folder + name;
        entry.vibra = BitsFromString(Widen(text + codeStart, at - codeStart));
        entries.Add(entry);
    }
    return true;
}

void Load(const CZELString& path, AlertEntryArray& entries)
{
    // The pack's folder: the path without "_alerts.ini".
    int fileLength = int(wcslen(GetAlertsFileName()));
    // The separator stays at the end of the folder, since ParseIni joins folder and name directly.
    CZELString folder = path.GetLength() > fileLength ? path.Substring(0, path.GetLength() - fileLength) : CZELString();
    unsigned size = 0;
    std::unique_ptr<unsigned char[]> text(ReadWholeFile(path.GetBuffer(), &size, kMaxPackTextBytes));
    // ParseIni may fail after adding some entries; SetDefaults starts from a fresh array, so none
    // of them remain.
    if (!text || !ParseIni(reinterpret_cast<const char*>(text.get()), size, folder, entries)) SetDefaults(entries);
}

void LoadPack(const CZELString& name, AlertEntryArray& entries, const CZELString& root)
{
    CZELString base = root.IsEmpty() ? CZELPath::AppDir() : root;
    Load(base + GetAlertsFolderName() + name + GetPathSeparator() + GetAlertsFileName(), entries);
}

}  // namespace AlertPack

unsigned BitsFromString(const CZELString& text)
{
    unsigned mask = 0;
    const wchar_t* units = text.GetBuffer();
    // Stops at 32 because shifting a 32-bit value any further is undefined. "0101" sets bits 1 and
    // 3, giving 10.
    for (int i = 0; i < text.GetLength() && i < 32; ++i)
        if (units[i] != L'0') mask |= 1u << i;
    return mask;
}

CZELString BitsToString(unsigned mask)
{
    wchar_t text[33] = {L'0', 0};
    // Starts at 1 so that a mask of 0 still yields "0". For 10 the length becomes 2 at bit 1 and 4
    // at bit 3, giving "0101".
    int length = 1;
    for (int i = 0; i < 32; ++i) {
        text[i] = (mask >> i) & 1 ? L'1' : L'0';
        if ((mask >> i) & 1) length = i + 1;
    }
    return CZELString(text, length);
}

namespace AlertListSetting {

namespace {
const wchar_t kOn[] = L"On";
const wchar_t kSoundOn[] = L"SoundOn";
const wchar_t kSound[] = L"Sound";
const wchar_t kVibra[] = L"Vibra";
}  // namespace

bool Load(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, AlertEntryArray& entries)
{
    ValueRecordList outer;
    if (!RecordListSetting::Load(store, section, key, outer)) return false;
    for (int i = 0; i < outer.GetCount(); ++i) {
        const ValueRecord* record = outer.Get(i);
        ValueRecordList inner;
        // Parsing must use up the whole record, or it counts as damaged. An empty record skips the
        // parse and fails below, where its values are not found.
        if (record->GetLength() && inner.Parse(record->GetData(), record->GetLength()) != record->GetLength())
            return false;
        const ValueRecord* on = inner.Find(CZELString(kOn));
        const ValueRecord* soundOn = inner.Find(CZELString(kSoundOn));
        const ValueRecord* sound = inner.Find(CZELString(kSound));
        const ValueRecord* vibra = inner.Find(CZELString(kVibra));
        // A value too short for its type is as good as missing: the entry would read as zero.
        if (!on || !soundOn || !sound || !vibra) return false;
        if (on->GetLength() < 1 || soundOn->GetLength() < 1 || vibra->GetLength() < 4) return false;
        AlertEntry entry;
        entry.on = on->ReadByte() != 0;
        entry.soundOn = soundOn->ReadByte() != 0;
        entry.sound = sound->ReadString(false);
        // The mask is stored as an int; casting back restores the same bits, bit 31 included.
        entry.vibra = unsigned(vibra->ReadInt());
        entries.Add(entry);
    }
    return true;
}

void Save(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, const AlertEntryArray& entries)
{
    // The complete list is built in memory before the store is touched, so running out of memory
    // midway cannot leave half a list stored.
    ValueRecordList outer;
    try {
        for (int i = 0; i < entries.GetCount(); ++i) {
            const AlertEntry& entry = entries[i];
            ValueRecordList inner;
            ValueRecord on{CZELString(kOn)}, soundOn{CZELString(kSoundOn)}, sound{CZELString(kSound)},
                vibra{CZELString(kVibra)};
            on.WriteByte(entry.on ? 1 : 0);
            soundOn.WriteByte(entry.soundOn ? 1 : 0);
            sound.WriteString(entry.sound, false);
            vibra.WriteInt(int(entry.vibra));
            inner.Add(on);
            inner.Add(soundOn);
            inner.Add(sound);
            inner.Add(vibra);
            std::vector<unsigned char> bytes(inner.GetSize());
            inner.Serialise(bytes.data(), unsigned(bytes.size()));
            // The outer name is empty because Load goes by position: record i is entry i.
            outer.Add(ValueRecord(CZELString(), bytes.data(), unsigned(bytes.size())));
        }
    } catch (const std::bad_alloc&) {
        return;  // nothing stored: the old value stays
    }
    RecordListSetting::Save(store, section, key, outer);
}

}  // namespace AlertListSetting
