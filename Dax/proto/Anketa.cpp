#include "Dax/proto/Anketa.h"

#include "ZELCommon/ShownName.h"
#include "ZELCommon/TextCut.h"

namespace Mrim {

namespace {

// The directory's columns are short words ("username", "mrim_status"). Every row keeps its own copy
// of each name, so a longer one is no column: rows of a name as long as the body would cost the
// body's length for every row.
const size_t MaxColumnName = 64;
// A value is a peer's own text (its names) that a row may spend the whole body on; a contact's go to
// its properties and the list file.
const size_t MaxValueUnits = 1024;

bool IsNameColumn(const std::wstring& column)
{
    return column == L"nickname" || column == L"firstname" || column == L"lastname";
}

} // namespace

bool ParseAnketa(const unsigned char* body, size_t length, Anketa& out)
{
    ByteReader reader(body, length);
    Anketa anketa;
    anketa.status = reader.U32LE();
    if (reader.Failed()) return false;
    if (anketa.status != 1) {
        out = anketa;
        return true;
    }
    unsigned columnCount = reader.U32LE();
    unsigned maxRows = reader.U32LE();
    reader.U32LE();
    if (columnCount > MaxAnketaColumns) {
        out = anketa;
        return true;
    }
    if (maxRows > MaxAnketaRows) maxRows = MaxAnketaRows;
    std::vector<std::wstring> columns;
    for (unsigned i = 0; i < columnCount && !reader.Failed(); ++i) {
        const unsigned char* name = nullptr;
        size_t nameLength = 0;
        if (!ReadLps(reader, name, nameLength) || nameLength > MaxColumnName) {
            columns.clear();
            break;
        }
        columns.push_back(LowerKey(Decode(name, nameLength, Encoding::Cp1251)));
    }
    if (columns.empty()) {
        out = anketa;
        return true;
    }
    while (!columns.empty() && anketa.rows.size() < maxRows && reader.Remaining() > 4) {
        AnketaRow row;
        for (const std::wstring& column : columns) {
            // A name is shown on one line (a search row's, a details field) and may name a contact:
            // kept as names to show.
            if (IsNameColumn(column)) row[column] = ShownName(ReadLps(reader, Encoding::Utf16LE), MaxValueUnits);
            else row[column] = CutToUnits(ReadLps(reader, Encoding::Cp1251), MaxValueUnits);
        }
        if (reader.Failed()) break;
        anketa.rows.push_back(row);
    }
    out = anketa;
    return true;
}

bool SplitBirthday(const CZELString& text, int& year, int& month, int& day)
{
    int a = text.Find(0, CZELString(L"-"));
    if (a < 1) return false;
    int b = text.Find(a + 1, CZELString(L"-"));
    if (b < 1) return false;
    const wchar_t* p = text.GetBuffer();
    year = int(CZELString::Toi(p, a, false));
    month = int(CZELString::Toi(p + a + 1, b - a - 1, false));
    day = int(CZELString::Toi(p + b + 1, text.GetLength() - b - 1, false));
    return true;
}

int AgeOn(int birthYear, int birthMonth, int birthDay, int year, int month, int day)
{
    int age = year - birthYear;
    if (month < birthMonth || (month == birthMonth && day < birthDay)) --age;
    return age;
}

} // namespace Mrim
