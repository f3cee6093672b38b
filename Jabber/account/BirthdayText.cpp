/*
 * Turns a birthday into text in the user's own short date form. BirthdayText refuses impossible
 * dates, fetches the locale's pattern through BirthdayPattern, which widens its year field, and
 * lets Windows format the date with the result.
 */
#include "Jabber/account/BirthdayText.h"

#include <windows.h>

namespace {

bool IsDate(int year, int month, int day)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gains its 29th day here: 2024 and 2000 pass, 1900 and 2023 do not.
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

std::wstring FourDigitYearPattern(const std::wstring& pattern)
{
    std::wstring out;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size();) {
        const wchar_t c = pattern[i];
        // A doubled quote inside quoted text flips the flag twice, so the text after it still
        // counts as quoted.
        if (c == L'\'') quoted = !quoted;
        if (quoted || c != L'y') {
            out += c;
            ++i;
            continue;
        }
        size_t run = 0;
        while (i + run < pattern.size() && pattern[i + run] == L'y') ++run;
        // "dd.MM.yy" has a run of 2 and becomes "dd.MM.yyyy"; runs of four or more keep their
        // length.
        out.append(run < 4 ? 4 : run, L'y');
        i += run;
    }
    return out;
}

std::wstring BirthdayPattern()
{
    wchar_t pattern[80] = L"";
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, pattern, 80) || !pattern[0])
        return L"yyyy-MM-dd";
    return FourDigitYearPattern(pattern);
}

std::wstring BirthdayText(int year, int month, int day)
{
    if (!IsDate(year, month, day)) return std::wstring();
    SYSTEMTIME date = {};
    date.wYear = WORD(year);
    date.wMonth = WORD(month);
    date.wDay = WORD(day);
    const std::wstring pattern = BirthdayPattern();
    wchar_t text[128] = L"";
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, pattern.c_str(), text, 128)) return std::wstring();
    return text;
}
