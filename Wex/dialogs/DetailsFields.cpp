/*
 * Describes the details pages as tables and turns edited values into item bodies and stored values
 * into display text. The tables tie a page, a control and a key to a rule or a format; the label
 * lists are derived from them in a chain, EditorFields to EditorLabels to ViewerLabels, so a
 * labelled editor row reaches both forms' lists. Text for a request passes through Narrow, Cp1251
 * and TextBody, and the e-mail and interest bodies extend the result. The tables are built on
 * first use and stay constant, and nothing else is kept between calls, so the functions can be
 * called in any order.
 */
#include "Wex/dialogs/DetailsFields.h"

#include "Wex/dialogs/DetailsResources.h"

#include <windows.h>

#include <string>

namespace WexDetails {

// A const at namespace scope is local to its source file by default; the extern declarations in
// the included header are what let other files link to these keys.
const wchar_t BirthYearKey[] = L"WEX: birth year";
const wchar_t BirthMonthKey[] = L"WEX: birth month";
const wchar_t BirthDayKey[] = L"WEX: birth day";
const wchar_t* const LanguageKeys[3] = {L"WEX: spoken language1", L"WEX: spoken language2",
                                        L"WEX: spoken language3"};
const wchar_t NotesKey[] = L"WEX: notes";

namespace {

using LookupLists::Countries;
using LookupLists::Gender;
using LookupLists::Languages;
using LookupLists::MaritalStatus;
using LookupLists::Occupations;

const LookupLists::Kind None = LookupLists::Groups;  // for fields without a list; never read

// Writes the low byte first whatever the processor's own order, so 300 (0x012C) becomes 2C 01.
// Bits above the sixteenth are dropped, which is why ZipBody splits its value into two calls.
void PutU16(Wex::Bytes& bytes, unsigned value)
{
    bytes.push_back((unsigned char)(value & 0xFF));
    bytes.push_back((unsigned char)((value >> 8) & 0xFF));
}

Wex::Bytes Narrow(const CZELString& text)
{
    const int length = text.GetLength();
    // WideCharToMultiByte treats a source length of 0 as an error, so the empty text is answered
    // before it.
    if (length == 0) return Wex::Bytes();
    // The first call only measures. Because the length is passed explicitly, no closing zero is
    // counted or written; TextBody adds its own. A failed conversion gives size 0 and so ends as
    // empty bytes.
    const int size = WideCharToMultiByte(1251, 0, text.GetBuffer(), length, nullptr, 0, nullptr, nullptr);
    Wex::Bytes bytes(size_t(size > 0 ? size : 0));
    if (size > 0) WideCharToMultiByte(1251, 0, text.GetBuffer(), length, reinterpret_cast<char*>(bytes.data()), size, nullptr, nullptr);
    return bytes;
}

}  // namespace

// The titles are consecutive texts in Page order: General (0) gives 68 and About (8) gives 76.
// Reordering the enum without the texts would put titles on the wrong pages.
int PageTitle(Page page)
{
    return 68 + int(page);
}

// Relies on the viewer's template ids being consecutive in Page order; EditorTemplate needs the
// same of the editor's.
int ViewerTemplate(Page page)
{
    return IDD_WEX_VIEW_GENERAL + int(page);
}

int EditorTemplate(Page page)
{
    return IDD_WEX_EDIT_GENERAL + int(page);
}

const std::vector<EditorField>& EditorFields()
{
    // The columns follow EditorField's member order, and trailing ones left out take its defaults.
    // Interest rows therefore pass nullptr for key3 just to reach control2. Type 0 marks the two
    // rows that are never sent, the account and the note. The three language rows share type 390
    // and the four interest rows type 490. Interests names both a page and a list, hence the
    // qualified names.
    static const std::vector<EditorField> fields = {
        {General, IDC_WEX_D_ACCOUNT, IDC_WEX_D_ACCOUNT_LABEL, 77, Shown, L"Account name", 0, None},
        {General, IDC_WEX_D_NICK, IDC_WEX_D_NICK_LABEL, 78, Text, L"WEX: nick name", 340, None},
        {General, IDC_WEX_D_FIRST_NAME, IDC_WEX_D_FIRST_NAME_LABEL, 79, Text, L"WEX: first name", 320, None},
        {General, IDC_WEX_D_LAST_NAME, IDC_WEX_D_LAST_NAME_LABEL, 80, Text, L"WEX: last name", 330, None},
        {General, IDC_WEX_D_EMAIL, IDC_WEX_D_EMAIL_LABEL, 81, Email, L"WEX: e-mail", 350, None},
        {Home, IDC_WEX_D_HOME_COUNTRY, IDC_WEX_D_HOME_COUNTRY_LABEL, 82, ShortCode, L"WEX: home country code", 420, Countries},
        {Home, IDC_WEX_D_HOME_CITY, IDC_WEX_D_HOME_CITY_LABEL, 83, Text, L"WEX: home city", 400, None},
        {Home, IDC_WEX_D_HOME_STATE, IDC_WEX_D_HOME_STATE_LABEL, 84, Text, L"WEX: home state", 410, None},
        {Home, IDC_WEX_D_HOME_ZIP, IDC_WEX_D_HOME_ZIP_LABEL, 85, Zip, L"WEX: home zip", 620, None},
        {Home, IDC_WEX_D_HOME_STREET, IDC_WEX_D_HOME_STREET_LABEL, 86, Text, L"WEX: home address", 610, None},
        {Work, IDC_WEX_D_WORK_COUNTRY, IDC_WEX_D_WORK_COUNTRY_LABEL, 82, ShortCode, L"WEX: work country code", 690, Countries},
        {Work, IDC_WEX_D_WORK_CITY, IDC_WEX_D_WORK_CITY_LABEL, 83, Text, L"WEX: work city", 670, None},
        {Work, IDC_WEX_D_WORK_STATE, IDC_WEX_D_WORK_STATE_LABEL, 84, Text, L"WEX: work state", 680, None},
        {Work, IDC_WEX_D_WORK_ZIP, IDC_WEX_D_WORK_ZIP_LABEL, 85, Zip, L"WEX: work zip", 700, None},
        {Work, IDC_WEX_D_WORK_STREET, IDC_WEX_D_WORK_STREET_LABEL, 86, Text, L"WEX: work address", 660, None},
        {Company, IDC_WEX_D_COMPANY, IDC_WEX_D_COMPANY_LABEL, 87, Text, L"WEX: work company", 430, None},
        {Company, IDC_WEX_D_DEPARTMENT, IDC_WEX_D_DEPARTMENT_LABEL, 88, Text, L"WEX: work department", 440, None},
        {Company, IDC_WEX_D_OCCUPATION, IDC_WEX_D_OCCUPATION_LABEL, 89, ShortCode, L"WEX: work ocupation code", 460, Occupations},
        {Company, IDC_WEX_D_POSITION, IDC_WEX_D_POSITION_LABEL, 90, Text, L"WEX: work position", 450, None},
        {Company, IDC_WEX_D_WEBSITE, IDC_WEX_D_WEBSITE_LABEL, 91, Text, L"WEX: work webpage", 730, None},
        {Phones, IDC_WEX_D_HOME_PHONE, IDC_WEX_D_HOME_PHONE_LABEL, 92, Text, L"WEX: home phone", 630, None},
        {Phones, IDC_WEX_D_HOME_FAX, IDC_WEX_D_HOME_FAX_LABEL, 93, Text, L"WEX: home fax", 640, None},
        {Phones, IDC_WEX_D_CELL_PHONE, IDC_WEX_D_CELL_PHONE_LABEL, 94, Text, L"WEX: cell phone", 650, None},
        {Phones, IDC_WEX_D_WORK_PHONE, IDC_WEX_D_WORK_PHONE_LABEL, 95, Text, L"WEX: work phone", 710, None},
        {Phones, IDC_WEX_D_WORK_FAX, IDC_WEX_D_WORK_FAX_LABEL, 96, Text, L"WEX: work fax", 720, None},
        {Personal, IDC_WEX_D_GENDER, IDC_WEX_D_GENDER_LABEL, 97, ByteCode, L"WEX: gender", 380, Gender},
        {Personal, IDC_WEX_D_MARITAL, IDC_WEX_D_MARITAL_LABEL, 99, ByteCode, L"WEX: marital status code", 830, MaritalStatus},
        {Personal, IDC_WEX_D_HOMEPAGE, IDC_WEX_D_HOMEPAGE_LABEL, 100, Text, L"WEX: homepage", 531, None},
        {Personal, IDC_WEX_D_BIRTHDAY, IDC_WEX_D_BIRTHDAY_LABEL, 101, Birthday, BirthYearKey, 570, None, BirthMonthKey, BirthDayKey},
        {Personal, IDC_WEX_D_LANGUAGE1, IDC_WEX_D_LANGUAGES_LABEL, 102, ByteCode, LanguageKeys[0], 390, Languages},
        {Personal, IDC_WEX_D_LANGUAGE2, 0, 0, ByteCode, LanguageKeys[1], 390, Languages},
        {Personal, IDC_WEX_D_LANGUAGE3, 0, 0, ByteCode, LanguageKeys[2], 390, Languages},
        {Origin, IDC_WEX_D_ORIGIN_COUNTRY, IDC_WEX_D_ORIGIN_COUNTRY_LABEL, 82, ShortCode, L"WEX: country code", 820, Countries},
        {Origin, IDC_WEX_D_ORIGIN_CITY, IDC_WEX_D_ORIGIN_CITY_LABEL, 83, Text, L"WEX: city", 800, None},
        {Origin, IDC_WEX_D_ORIGIN_STATE, IDC_WEX_D_ORIGIN_STATE_LABEL, 84, Text, L"WEX: state", 810, None},
        {WexDetails::Interests, IDC_WEX_D_INTEREST1, 0, 0, Interest, L"WEX: interest1", 490, LookupLists::Interests, L"WEX: interest keys1", nullptr, IDC_WEX_D_INTEREST_KEYS1},
        {WexDetails::Interests, IDC_WEX_D_INTEREST2, 0, 0, Interest, L"WEX: interest2", 490, LookupLists::Interests, L"WEX: interest keys2", nullptr, IDC_WEX_D_INTEREST_KEYS2},
        {WexDetails::Interests, IDC_WEX_D_INTEREST3, 0, 0, Interest, L"WEX: interest3", 490, LookupLists::Interests, L"WEX: interest keys3", nullptr, IDC_WEX_D_INTEREST_KEYS3},
        {WexDetails::Interests, IDC_WEX_D_INTEREST4, 0, 0, Interest, L"WEX: interest4", 490, LookupLists::Interests, L"WEX: interest keys4", nullptr, IDC_WEX_D_INTEREST_KEYS4},
        {About, IDC_WEX_D_ABOUT, IDC_WEX_D_ABOUT_LABEL, 103, Text, L"WEX: about", 600, None},
        {About, IDC_WEX_D_NOTE, IDC_WEX_D_NOTE_LABEL, 104, Note, NotesKey, 0, None},
    };
    return fields;
}

const std::vector<ViewerField>& ViewerFields()
{
    // Each key must match the spelling in EditorFields exactly, "ocupation" included, or the two
    // forms would name different values. The rows differ where the display does: a single row
    // stands for all three languages, each interest is split into a category row and a keywords
    // row, and age has no editor row. A row has room for one key, so the birthday and language
    // rows name only the first of their three.
    static const std::vector<ViewerField> fields = {
        {General, IDC_WEX_D_ACCOUNT, AsText, L"Account name", None},
        {General, IDC_WEX_D_NICK, AsText, L"WEX: nick name", None},
        {General, IDC_WEX_D_FIRST_NAME, AsText, L"WEX: first name", None},
        {General, IDC_WEX_D_LAST_NAME, AsText, L"WEX: last name", None},
        {General, IDC_WEX_D_EMAIL, AsText, L"WEX: e-mail", None},
        {Home, IDC_WEX_D_HOME_COUNTRY, AsShortCode, L"WEX: home country code", Countries},
        {Home, IDC_WEX_D_HOME_CITY, AsText, L"WEX: home city", None},
        {Home, IDC_WEX_D_HOME_STATE, AsText, L"WEX: home state", None},
        {Home, IDC_WEX_D_HOME_ZIP, AsText, L"WEX: home zip", None},
        {Home, IDC_WEX_D_HOME_STREET, AsText, L"WEX: home address", None},
        {Work, IDC_WEX_D_WORK_COUNTRY, AsShortCode, L"WEX: work country code", Countries},
        {Work, IDC_WEX_D_WORK_CITY, AsText, L"WEX: work city", None},
        {Work, IDC_WEX_D_WORK_STATE, AsText, L"WEX: work state", None},
        {Work, IDC_WEX_D_WORK_ZIP, AsText, L"WEX: work zip", None},
        {Work, IDC_WEX_D_WORK_STREET, AsText, L"WEX: work address", None},
        {Company, IDC_WEX_D_COMPANY, AsText, L"WEX: work company", None},
        {Company, IDC_WEX_D_DEPARTMENT, AsText, L"WEX: work department", None},
        {Company, IDC_WEX_D_OCCUPATION, AsShortCode, L"WEX: work ocupation code", Occupations},
        {Company, IDC_WEX_D_POSITION, AsText, L"WEX: work position", None},
        {Company, IDC_WEX_D_WEBSITE, AsText, L"WEX: work webpage", None},
        {Phones, IDC_WEX_D_HOME_PHONE, AsText, L"WEX: home phone", None},
        {Phones, IDC_WEX_D_HOME_FAX, AsText, L"WEX: home fax", None},
        {Phones, IDC_WEX_D_CELL_PHONE, AsText, L"WEX: cell phone", None},
        {Phones, IDC_WEX_D_WORK_PHONE, AsText, L"WEX: work phone", None},
        {Phones, IDC_WEX_D_WORK_FAX, AsText, L"WEX: work fax", None},
        {Personal, IDC_WEX_D_GENDER, AsByteCode, L"WEX: gender", Gender},
        {Personal, IDC_WEX_D_AGE, AsAge, L"WEX: age", None},
        {Personal, IDC_WEX_D_MARITAL, AsByteCode, L"WEX: marital status code", MaritalStatus},
        {Personal, IDC_WEX_D_HOMEPAGE, AsText, L"WEX: homepage", None},
        {Personal, IDC_WEX_D_BIRTHDAY, AsBirthday, BirthYearKey, None},
        {Personal, IDC_WEX_D_LANGUAGES, AsLanguages, LanguageKeys[0], Languages},
        {Origin, IDC_WEX_D_ORIGIN_COUNTRY, AsShortCode, L"WEX: country code", Countries},
        {Origin, IDC_WEX_D_ORIGIN_CITY, AsText, L"WEX: city", None},
        {Origin, IDC_WEX_D_ORIGIN_STATE, AsText, L"WEX: state", None},
        {WexDetails::Interests, IDC_WEX_D_INTEREST1, AsShortCode, L"WEX: interest1", LookupLists::Interests},
        {WexDetails::Interests, IDC_WEX_D_INTEREST_KEYS1, AsText, L"WEX: interest keys1", None},
        {WexDetails::Interests, IDC_WEX_D_INTEREST2, AsShortCode, L"WEX: interest2", LookupLists::Interests},
        {WexDetails::Interests, IDC_WEX_D_INTEREST_KEYS2, AsText, L"WEX: interest keys2", None},
        {WexDetails::Interests, IDC_WEX_D_INTEREST3, AsShortCode, L"WEX: interest3", LookupLists::Interests},
        {WexDetails::Interests, IDC_WEX_D_INTEREST_KEYS3, AsText, L"WEX: interest keys3", None},
        {WexDetails::Interests, IDC_WEX_D_INTEREST4, AsShortCode, L"WEX: interest4", LookupLists::Interests},
        {WexDetails::Interests, IDC_WEX_D_INTEREST_KEYS4, AsText, L"WEX: interest keys4", None},
        {About, IDC_WEX_D_ABOUT, AsText, L"WEX: about", None},
        {About, IDC_WEX_D_NOTE, AsNote, NotesKey, None},
    };
    return fields;
}

const std::vector<Label>& EditorLabels()
{
    static const std::vector<Label> labels = [] {
        std::vector<Label> out;
        // Label 0 means that the row has no heading of its own. This skips the second and third
        // language, which stand under the first one's label, and the four interest rows, whose
        // headings are added below.
        for (const EditorField& field : EditorFields())
            if (field.label) out.push_back({field.page, field.label, field.text});
        // The interest rows share a heading per column: the category and its keywords.
        out.push_back({Interests, IDC_WEX_D_INTEREST_LABEL, 75});
        // These two ids occur in no EditorFields row, so they have to be added by hand. Text 75 of
        // the category heading is also the page's title, PageTitle(Interests) = 68 + 7.
        out.push_back({Interests, IDC_WEX_D_INTEREST_KEYS_LABEL, 114});
        return out;
    }();
    return labels;
}

const std::vector<Label>& ViewerLabels()
{
    // The editor's, and the age that only the viewer shows.
    static const std::vector<Label> labels = [] {
        std::vector<Label> out;
        for (const Label& label : EditorLabels()) {
            // Placed before the marital status label to follow the order of ViewerFields: gender,
            // age, marital status. The age label hangs on that entry, so removing the marital row
            // from the editor's table would also remove the age label from the viewer.
            if (label.control == IDC_WEX_D_MARITAL_LABEL) out.push_back({Personal, IDC_WEX_D_AGE_LABEL, 98});
            out.push_back(label);
        }
        return out;
    }();
    return labels;
}

Wex::Bytes Cp1251(const CZELString& text)
{
    Wex::Bytes bytes = Narrow(text);
    // Code page 1251 uses single bytes, so cutting at any byte cannot split a character. The limit
    // also keeps the length that TextBody writes at 256 or less.
    if (bytes.size() > MaxWireText) bytes.resize(MaxWireText);
    return bytes;
}

CZELString CutForWire(const CZELString& text)
{
    int length = text.GetLength();
    // The converted size decides, not the number of units, and a text that fits is returned
    // unchanged.
    if (Narrow(text).size() <= MaxWireText) return text;
    // Code page 1251 writes at most one byte for each unit; a pair of surrogates stays whole.
    if (length > MaxWireText) length = MaxWireText;
    // Tries ever shorter starts, longest first. With 300 Cyrillic letters the length begins at
    // 255, whose 255 bytes fit, so the first try is returned.
    for (; length > 0; --length) {
        const wchar_t last = text.GetBuffer()[length - 1];
        // A start must not end in the first half of a surrogate pair. If unit 255 is such a half,
        // the start of 254 units is tried next.
        if (last >= 0xD800 && last <= 0xDBFF) continue;
        CZELString start(text.GetBuffer(), length);
        if (Narrow(start).size() <= MaxWireText) return start;
    }
    return CZELString();
}

// The length counts the closing zero: "abc" becomes 04 00 61 62 63 00, and the empty text becomes
// 01 00 00, never an empty body.
Wex::Bytes TextBody(const CZELString& text)
{
    const Wex::Bytes bytes = Cp1251(text);
    Wex::Bytes body;
    PutU16(body, unsigned(bytes.size() + 1));
    body.insert(body.end(), bytes.begin(), bytes.end());
    body.push_back(0);
    return body;
}

// The extra zero lies outside the counted length: "a" gives 02 00 61 00 00, where 2 covers only
// the letter and the first zero.
Wex::Bytes EmailBody(const CZELString& text)
{
    Wex::Bytes body = TextBody(text);
    body.push_back(0);
    return body;
}

Wex::Bytes CodeBody(unsigned short code)
{
    Wex::Bytes body;
    PutU16(body, code);
    return body;
}

// Low half first, which together with PutU16 gives a little-endian 32-bit number: 123456
// (0x0001E240) becomes 40 E2 01 00.
Wex::Bytes ZipBody(unsigned zip)
{
    Wex::Bytes body;
    PutU16(body, zip & 0xFFFF);
    PutU16(body, zip >> 16);
    return body;
}

// Always six bytes in the order year, month, day. The values are not checked here; DateExists and
// DateInRange are there for the caller.
Wex::Bytes BirthdayBody(unsigned short year, unsigned short month, unsigned short day)
{
    Wex::Bytes body;
    PutU16(body, year);
    PutU16(body, month);
    PutU16(body, day);
    return body;
}

// Code 258 (0x0102) with the keywords "ab" gives 02 01 03 00 61 62 00. Without keywords the text
// part is still there, as 01 00 00.
Wex::Bytes InterestBody(unsigned short code, const CZELString& keywords)
{
    Wex::Bytes body;
    PutU16(body, code);
    const Wex::Bytes text = TextBody(keywords);
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

unsigned ZipNumber(const CZELString& text)
{
    unsigned long long value = 0;
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const wchar_t c = text.GetBuffer()[i];
        if (c < L'0' || c > L'9') return 0;
        value = value * 10 + unsigned(c - L'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
        // "4294967295" is accepted and "4294967296" gives 0.
        if (value > 0xFFFFFFFFull) return 0;
    }
    return unsigned(value);
}

// Zero stands for no zip, matching ZipNumber, which returns 0 for an empty or unusable text.
CZELString ZipText(unsigned zip)
{
    return zip ? CZELString(std::to_wstring(zip).c_str()) : CZELString();
}

CZELString JoinLanguages(const CZELString texts[3])
{
    CZELString joined;
    for (int i = 0; i < 3; ++i) {
        // Looks at what is joined so far rather than at the previous text, so a gap leaves no
        // doubled separator: "English", "" and "German" give "English;German".
        if (!joined.IsEmpty() && !texts[i].IsEmpty()) joined = joined + CZELString(L";");
        joined = joined + texts[i];
    }
    return joined;
}

bool DateExists(int year, int month, int day)
{
    // The month has to be checked before it is used as an index into days.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when 400 divides them: 29 February exists in 2000 but not
    // in 1900.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Checks each number by itself, so 31 February passes here; FormatBirthday asks DateExists as
// well.
bool DateInRange(int year, int month, int day)
{
    return year > 0 && year < 2100 && month > 0 && month < 13 && day > 0 && day < 32;
}

CZELString FormatBirthday(int year, int month, int day)
{
    // From the date itself, not through seconds since 1970: a birthday before then shows as it is.
    if (!DateInRange(year, month, day) || !DateExists(year, month, day) || year < 1601) return CZELString();
    // The time members stay zero, which is why the time formatted below is midnight. Years before
    // 1601 were turned away above because GetDateFormatW does not support them.
    SYSTEMTIME date{};
    date.wYear = WORD(year);
    date.wMonth = WORD(month);
    date.wDay = WORD(day);
    wchar_t dateText[128] = L"", timeText[64] = L"";
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, dateText, 128)) return CZELString();
    // The date is still worth showing when only the time cannot be formatted, whereas a failed
    // date gives an empty text.
    if (!GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &date, nullptr, timeText, 64)) return CZELString(dateText);
    return CZELString((std::wstring(dateText) + L" " + timeText).c_str());
}

}  // namespace WexDetails
