// A settings value that holds value records back to back, read and written whole (the alert entries,
// the quick replies).
#pragma once

#include "ZELCommon/ZELGuid.h"
#include "ZELCommon/ZELString.h"

class CSettingsStore;
class ValueRecordList;

namespace RecordListSetting {

// Appends the value's records to list; false when the value is missing, empty, unreadable or not
// whole records.
bool Load(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, ValueRecordList& list);
// Stores the list's byte form; when memory runs out nothing is stored and the old value stays.
void Save(CSettingsStore& store, const ZEL_GUID& section, const CZELString& key, const ValueRecordList& list);

}  // namespace RecordListSetting
