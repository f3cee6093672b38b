/*
 * Turns an array of strings into a list of unnamed value records and back, while RecordListSetting
 * moves the whole list to and from the store.
 */
#include "Zel/core/settings/StringListSetting.h"

#include "Zel/core/settings/RecordListSetting.h"
#include "Zel/core/settings/ValueRecordList.h"

namespace StringListSetting {

bool Load(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, CZELArray<CZELString>& strings)
{
    strings = CZELArray<CZELString>();
    ValueRecordList list;
    if (!RecordListSetting::Load(store, section, key, list)) return false;
    // List order is array order, and an empty record comes back as an empty string.
    for (int i = 0; i < list.GetCount(); ++i) strings.Add(list.Get(i)->ReadString(false));
    return true;
}

void Save(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, const CZELArray<CZELString>& strings)
{
    ValueRecordList list;
    for (int i = 0; i < strings.GetCount(); ++i) {
        ValueRecord record{CZELString()};
        // Unscrambled, as Load reads it.
        record.WriteString(strings[i], false);
        if (!list.Append(record)) return;  // nothing stored: the old value stays
    }
    RecordListSetting::Save(store, section, key, list);
}

}  // namespace StringListSetting
