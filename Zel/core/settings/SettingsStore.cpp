#include "Zel/core/settings/SettingsStore.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "ZELCommon/BusyFileRetry.h"
#include "ZELCommon/Packer.h"
#include "ZELCommon/ZELFile.h"
#include "ZELCommon/ZELPath.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Reads and writes go in pieces no larger than this: CZELFile counts bytes in a signed int.
const unsigned kChunk = 1u << 20;

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsReadOnlyFile(const CZELString& path)
{
    DWORD attributes = GetFileAttributesW(path.GetBuffer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The whole file into out; 0, or the platform's error code.
DWORD ReadWholeFile(const CZELString& path, std::vector<unsigned char>& out)
{
    out.clear();
    CZELFile file(path, CZELFile::ModeRead);
    unsigned long long size = 0;
    if (!file.Open() || !file.GetSize(size)) return file.LastError();
    if (size > 0x7FFFFFFFull) return ERROR_FILE_TOO_LARGE;
    try {
        out.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    size_t done = 0;
    while (done < out.size()) {
        int got = file.Read(out.data() + done, int(std::min<size_t>(out.size() - done, kChunk)));
        if (got <= 0) {
            if (file.LastError() != 0) return file.LastError();
            break;  // shorter than it said: what was there is all there is
        }
        done += size_t(got);
    }
    out.resize(done);
    return 0;
}

// Writes bytes to a temporary file beside path, flushes it and moves it over path in one step.
// On any failure path is left as it was and the temporary file is removed.
bool ReplaceFileContents(const CZELString& path, const unsigned char* bytes, size_t count)
{
    CZELString temp = CSettingsStore::TempPath(path);
    bool written;
    {
        CZELFile file(temp, CZELFile::ModeWrite);
        if (!file.Replace()) return false;  // not ours to remove
        written = true;
        for (size_t offset = 0; written && offset < count; offset += kChunk) {
            size_t piece = count - offset < kChunk ? count - offset : kChunk;
            written = file.Write(bytes + offset, int(piece));
        }
        written = written && file.Flush();
    }
    // A reader elsewhere holding the file would otherwise cost every setting of the run.
    written = written && RetryWhileFileBusy([&] {
        return MoveFileExW(temp.GetBuffer(), path.GetBuffer(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? DWORD(0)
                   : GetLastError();
    });
    if (!written) DeleteFileW(temp.GetBuffer());
    return written;
}

// A section's name is a GUID's text form and nothing more; no value is so named.
bool NamesSection(const unsigned char* record, unsigned available)
{
    return ValueRecord::NamedByGuidText(record, available);
}

// Where a section whose values do not stand whole ends, its data at dataAt and its length reaching
// to end: its damaged length (and a damaged value's, hiding where they begin) may have taken in the
// sections after it. It ends at the first section record inside it from which whole records run to
// the end of the file, unless they meet its own end at a boundary: its length may then be right, and
// they the bytes of a value that holds records so named ("Accounts data" does). Else at end.
unsigned DamagedSectionEnd(WholeRecordsSearch& sectionsAfter, const unsigned char* file, unsigned fileLength,
                           unsigned dataAt, unsigned end)
{
    for (unsigned at = sectionsAfter.Find(dataAt, end); at < end; at = sectionsAfter.Find(at + 1, end))
        if (at + ValueRecord::WalkTo(file + at, fileLength - at, end - at) != end) return at;
    return end;
}

// Where the first section begins that a walk of values from dataAt to `to` (one of its boundaries, where
// a section begins) passed over: inside a value, found there as DamagedSectionEnd finds one inside a
// section. A damaged value's length, or bytes that are no record read as one, hides it. `to` when none.
unsigned PassedOverSection(WholeRecordsSearch& sectionsAfter, const unsigned char* file, unsigned fileLength,
                           unsigned dataAt, unsigned to)
{
    for (unsigned p = dataAt; p < to;) {
        const unsigned size = ValueRecord::RecordSize(file + p, to - p);
        if (size == 0) break;
        const unsigned found = DamagedSectionEnd(sectionsAfter, file, fileLength, p + 1, p + size);
        if (found != p + size) return found;
        p += size;
    }
    return to;
}

// The size of the section record at offset whose data length runs past the end of the file (a damaged
// length): up to where, at one of its values' boundaries, whole section records begin and fill the
// rest of the file, or sooner where its walk passed over one; 0 when none do (a file cut short).
// Without it those sections would go with it.
unsigned DamagedSectionSize(WholeRecordsSearch& sectionsAfter, const unsigned char* file, unsigned fileLength,
                            unsigned offset)
{
    const unsigned char* at = file + offset;
    const unsigned available = fileLength - offset;
    if (available < ValueRecord::HeaderBytes || available - ValueRecord::HeaderBytes < at[0]) return 0;
    // Records from any boundary follow the one walk from the first, so one walk tells: every record
    // after the section's header whole up to the end, and the first named as a section ends it.
    const unsigned dataAt = ValueRecord::HeaderBytes + at[0];
    unsigned firstSection = 0;
    for (unsigned p = dataAt; p < available;) {
        const unsigned size = ValueRecord::RecordSize(at + p, available - p);
        if (size == 0) return 0;
        if (!firstSection && NamesSection(at + p, available - p)) firstSection = p;
        p += size;
    }
    if (!firstSection) return 0;
    return PassedOverSection(sectionsAfter, file, fileLength, offset + dataAt, offset + firstSection) - offset;
}

}  // namespace

CSettingsStore::CSettingsStore(Services::CServicesManager* bus, const CZELString& path)
    : bus(bus), serviceHandle(0), path(path.IsEmpty() ? CZELPath::AppDir() + L"settings.zel" : path), fileError(0)
{
    if (bus) serviceHandle = bus->RegisterService(GUID_SETTINGS_STORE, this);
    Load();
}

CSettingsStore::~CSettingsStore()
{
    Save();
    if (bus && serviceHandle) bus->UnregisterService(serviceHandle);
}

CZELString CSettingsStore::TempPath(const CZELString& path)
{
    return path + L".tmp";
}

// ---- lookups -----------------------------------------------------------------------------------

const ValueRecord* CSettingsStore::Find(const ZEL_GUID& section, const CZELString& key) const
{
    auto found = sections.find(section.GetString());
    return found == sections.end() ? nullptr : found->second.Find(key);
}

int CSettingsStore::GetValueSize(const ZEL_GUID& section, const CZELString& key, int* size)
{
    CZELLock guard(lock);
    const ValueRecord* record = Find(section, key);
    if (!record) return 0;
    if (size) *size = record->GetLength() > unsigned(INT_MAX) ? INT_MAX : int(record->GetLength());
    return 1;
}

int CSettingsStore::GetBlob(const ZEL_GUID& section, const CZELString& key, void* buffer, unsigned* length)
{
    if (!length) return 0;
    CZELLock guard(lock);
    const ValueRecord* record = Find(section, key);
    if (!record || *length < record->GetLength()) return 0;
    if (record->GetLength() != 0) {
        if (!buffer) return 0;
        std::memcpy(buffer, record->GetData(), record->GetLength());
    }
    *length = record->GetLength();
    return 1;
}

int CSettingsStore::GetString(const ZEL_GUID& section, const CZELString& key, CZELString& out)
{
    CZELLock guard(lock);
    const ValueRecord* record = Find(section, key);
    if (!record) return 0;
    out = record->ReadString(false);
    return 1;
}

int CSettingsStore::GetInt(const ZEL_GUID& section, const CZELString& key, int* out)
{
    CZELLock guard(lock);
    const ValueRecord* record = Find(section, key);
    if (!record) return 0;
    if (out) *out = record->ReadInt();
    return 1;
}

int CSettingsStore::GetShort(const ZEL_GUID& section, const CZELString& key, short* out)
{
    CZELLock guard(lock);
    const ValueRecord* record = Find(section, key);
    if (!record) return 0;
    if (out) *out = record->ReadShort();
    return 1;
}

int CSettingsStore::GetByte(const ZEL_GUID& section, const CZELString& key, char* out)
{
    CZELLock guard(lock);
    const ValueRecord* record = Find(section, key);
    if (!record) return 0;
    if (out) *out = char(record->ReadByte());
    return 1;
}

// ---- setters -----------------------------------------------------------------------------------

template <typename Write> void CSettingsStore::Set(const ZEL_GUID& section, const CZELString& key, Write write)
{
    // A longer key has no byte form in the file: storing it would wrap its length byte on save.
    if (ValueRecord::Utf8Length(key) > ValueRecord::MaxNameBytes) return;
    CZELString name = section.GetString();
    CZELLock guard(lock);
    try {
        auto found = sections.find(name);
        if (found != sections.end()) {
            if (ValueRecord* record = found->second.Find(key)) {
                write(*record);  // keeps the old value when it fails
                return;
            }
        }
        ValueRecord fresh(key);
        if (!write(fresh)) return;
        if (found == sections.end()) found = sections.emplace(name, ValueRecordMap()).first;
        found->second.Insert(std::move(fresh));
    } catch (const std::bad_alloc&) {
        // Nothing stored.
    }
}

void CSettingsStore::SetBlob(const ZEL_GUID& section, const CZELString& key, const void* bytes, const int* length)
{
    if (!length || *length < 0 || (*length > 0 && !bytes)) return;
    unsigned count = unsigned(*length);
    Set(section, key, [bytes, count](ValueRecord& record) { return record.WriteBlob(bytes, count); });
}

void CSettingsStore::SetString(const ZEL_GUID& section, const CZELString& key, const CZELString& text)
{
    Set(section, key, [&text](ValueRecord& record) { return record.WriteString(text, false); });
}

void CSettingsStore::SetInt(const ZEL_GUID& section, const CZELString& key, const int* value)
{
    if (!value) return;
    int v = *value;
    Set(section, key, [v](ValueRecord& record) { return record.WriteInt(v); });
}

void CSettingsStore::SetShort(const ZEL_GUID& section, const CZELString& key, const short* value)
{
    if (!value) return;
    short v = *value;
    Set(section, key, [v](ValueRecord& record) { return record.WriteShort(v); });
}

void CSettingsStore::SetByte(const ZEL_GUID& section, const CZELString& key, const char* value)
{
    if (!value) return;
    unsigned char v = (unsigned char)*value;
    Set(section, key, [v](ValueRecord& record) { return record.WriteByte(v); });
}

// ---- the file ----------------------------------------------------------------------------------

void CSettingsStore::Load()
{
    // Read without the lock: nobody else can reach the store before its constructor ends.
    std::vector<unsigned char> bytes;
    // A file another program holds at start-up is waited for.
    DWORD error = 0;
    RetryWhileFileBusy([&] { return error = ReadWholeFile(path, bytes); });
    if (IsMissing(error)) return;  // no file: an empty store, written at shutdown
    if (error == 0 && IsReadOnlyFile(path)) error = ERROR_FILE_READ_ONLY;
    fileError = error;
    if (error != 0 && error != ERROR_FILE_READ_ONLY) return;

    CZELLock guard(lock);
    const unsigned fileLength = unsigned(std::min<size_t>(bytes.size(), UINT_MAX));
    WholeRecordsSearch sectionsAfter(bytes.data(), fileLength, NamesSection);
    unsigned offset = 0;
    while (offset < fileLength) {
        // Every declared length is checked against what the file still holds. Damaged, or the last
        // record was cut short: the offset stays at the record's start, so a header that ends where
        // the file does still counts as bytes the load could not take.
        const unsigned available = fileLength - offset;
        unsigned size = ValueRecord::RecordSize(bytes.data() + offset, available);
        if (size == 0) {
            size = DamagedSectionSize(sectionsAfter, bytes.data(), fileLength, offset);
            if (size == 0) {
                // Damage that is no section: the sections that stand whole after it are still read.
                const unsigned next = sectionsAfter.Find(offset + 1, fileLength);
                if (next == fileLength) break;
                lostOnLoad = true;
                offset = next;
                continue;
            }
            lostOnLoad = true;
        }
        // A record of no section's name that sections begin inside of, standing whole from there up to
        // the end, is damage (a name's length byte, most likely) that took them in: they are read from
        // where they begin. Only a section's values hold records so named ("Accounts data" does).
        if (!NamesSection(bytes.data() + offset, available)) {
            const unsigned next = sectionsAfter.Find(offset + 1, offset + size);
            if (next != offset + size) {
                lostOnLoad = true;
                offset = next;
                continue;
            }
        }
        const unsigned nameLength = bytes[offset];
        const unsigned char* name = bytes.data() + offset + 1;
        const unsigned char* data = name + nameLength + 4;
        unsigned dataLength = size - nameLength - ValueRecord::HeaderBytes;
        // A section's values are never named as a section: one that is begins the next section,
        // where a damaged length that reaches into it would have the section take it in.
        const unsigned dataAt = unsigned(data - bytes.data());
        unsigned own = ValueRecord::OwnLength(data, dataLength, fileLength - dataAt, NamesSection);
        // Values that do not stand whole, or a damaged value's length that ends with the section's where
        // no section begins, may hide where the sections it took in begin.
        const unsigned end = dataAt + dataLength;
        if (own != dataLength)
            own = PassedOverSection(sectionsAfter, bytes.data(), fileLength, dataAt, dataAt + own) - dataAt;
        else if (sectionsAfter.MayHaveTakenIn(dataAt, end))
            own = DamagedSectionEnd(sectionsAfter, bytes.data(), fileLength, dataAt, end) - dataAt;
        if (own != dataLength) {
            size -= dataLength - own;
            dataLength = own;
            lostOnLoad = true;
        }
        offset += size;

        CZELString section(reinterpret_cast<const char*>(name), int(nameLength), CP_UTF8);
        // A damaged name that grows past the length byte in UTF-8 could not be written back.
        if (ValueRecord::Utf8Length(section) > ValueRecord::MaxNameBytes) {
            lostOnLoad = true;
            continue;
        }
        // Names that are no UTF-8 are written back as other bytes, the section's and its values'.
        if (!ValueRecord::NameWritesBack(name, nameLength) || !ValueRecord::RecordNamesWriteBack(data, dataLength))
            lostOnLoad = true;
        try {
            // A name met again reuses its section; its values already there keep their first value.
            // A malformed value record costs the values of its own copy of the section, which stays.
            ValueRecordMap& values = sections.emplace(section, ValueRecordMap()).first->second;
            // Records the map skips (a name with no byte form, a key met before) or whose name's
            // byte form changes are not written back as they were read.
            const unsigned before = values.GetSize();
            bool whole = true;
            if (before != 0 && dataLength != 0) {
                // Parsed into the values already there, a malformed copy would clear them too.
                ValueRecordMap alone;
                whole = alone.Parse(data, dataLength) == dataLength;
            }
            if (!whole || values.Parse(data, dataLength) != dataLength || values.GetSize() - before != dataLength)
                lostOnLoad = true;
        } catch (const std::bad_alloc&) {
            lostOnLoad = true;
            break;
        }
    }
    if (offset != fileLength) lostOnLoad = true;
}

bool CSettingsStore::Save()
{
    CZELLock guard(lock);
    // A file that could not be read holds settings this store never saw; a read-only one is the
    // user's word that it must not change. Either stays as it is.
    if (fileError != 0) return false;
    if (sections.empty()) return true;  // nothing set and nothing loaded: the file stays as it is
    if (IsReadOnlyFile(path)) {
        fileError = ERROR_FILE_READ_ONLY;  // made so while the program ran
        return false;
    }

    // Every section record is sized first, so the image is built whole or not at all: a section
    // that cannot be written fails the save instead of vanishing from the file.
    unsigned long long total = 0;
    for (const auto& section : sections) {
        unsigned long long values = section.second.GetSize();
        total += ValueRecord::Utf8Length(section.first) + ValueRecord::HeaderBytes + values;
        if (values >= 0xFFFFFFFFull || total > 0xFFFFFFFFull) return false;
    }
    std::vector<unsigned char> image;
    try {
        image.resize(size_t(total));
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned offset = 0;
    for (const auto& section : sections) {
        unsigned capacity = unsigned(total) - offset;
        // The header of the section record: its name and a data length patched in below.
        unsigned header = ValueRecord(section.first).Serialise(image.data() + offset, capacity);
        if (header == 0) return false;
        unsigned values = section.second.GetSize();
        if (values != 0 && section.second.Serialise(image.data() + offset + header, capacity - header) != values)
            return false;
        CPacker::Pack32LE(image.data() + offset + header - 4, values);
        offset += header + values;
    }
    // The bytes the load could not take would go with the old file: they are kept beside it first,
    // one damaged file after another, or the old file stays.
    if (lostOnLoad) {
        std::vector<unsigned char> original;
        const DWORD error = ReadWholeFile(path, original);
        if (!IsMissing(error) && (error != 0 || !CZELFile::AppendAll(path + L".damaged", original.data(), original.size())))
            return false;
        lostOnLoad = false;
    }
    return ReplaceFileContents(path, image.data(), image.size());
}
