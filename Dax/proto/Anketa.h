// The directory's answer (0x1028): status, column count N, row limit R, server time, N column names
// (code page 1251), then rows of N values, each UTF-16LE in the name columns and code page 1251
// elsewhere. At most R rows (and at most MaxAnketaRows) are read, and only whole rows; each value is
// cut to 1,024 UTF-16 units, and the name columns' are kept as names to show (ZELCommon/ShownName.h).
#pragma once

#include "Dax/proto/MrimPacket.h"

#include <map>
#include <string>
#include <vector>

namespace Mrim {

typedef std::map<std::wstring, CZELString> AnketaRow;  // column (lower case) -> value

// A row costs a map entry and a name's copy for each column, and each row becomes a search result:
// the directory has a few dozen columns and answers with a few dozen rows, so an answer beyond
// these is no directory's and would cost a hundred times its bytes. More columns give no rows; more
// rows end at the limit.
enum : unsigned { MaxAnketaColumns = 64, MaxAnketaRows = 500 };

struct Anketa {
    unsigned status = 0;  // 1 = rows follow
    std::vector<AnketaRow> rows;
};

// False when the body does not hold its status; a reply whose status is not 1 has no rows.
bool ParseAnketa(const unsigned char* body, size_t length, Anketa& out);

// "year-month-day": false unless both dashes stand at index 1 or later.
bool SplitBirthday(const CZELString& text, int& year, int& month, int& day);
// Whole years from the birthday to the day given.
int AgeOn(int birthYear, int birthMonth, int birthDay, int year, int month, int day);

} // namespace Mrim
