/*
 * Moves a list of value records to and from a single blob setting.
 */
#include "Zel/core/settings/RecordListSetting.h"

#include "Zel/core/settings/SettingsStore.h"
#include "Zel/core/settings/ValueRecordList.h"

#include <memory>
#include <new>
#include <vector>

namespace RecordListSetting {

bool Load(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, ValueRecordList& list)
{
    int size = 0;
    if (!store.GetValueSize(section, key, &size) || size <= 0) return false;
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size_t(size)]);
    // Goes in as the room available and comes back as the stored length; a value that has grown
    // since its size was read is refused.
    unsigned length = unsigned(size);
    if (!bytes || !store.GetBlob(section, key, bytes.get(), &length)) return false;
    // If 12 bytes were read and parsing stops after 8, the load fails.
    return list.Parse(bytes.get(), length) == length;
}

void Save(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, const ValueRecordList& list)
{
    try {
        std::vector<unsigned char> bytes(list.GetSize());
        // An empty list gives length 0, which Load later reports as false.
        int length = int(list.Serialise(bytes.data(), unsigned(bytes.size())));
        store.SetBlob(section, key, bytes.data(), &length);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace RecordListSetting
