/*
 * Translates between a vCard's XML elements and a store of named values, in both directions.
 * Reading goes through the card's children in document order and picks the key by element name;
 * the addresses get one look beforehand, because where an unmarked one belongs depends on the
 * others. Writing asks the store for each key in a fixed order and adds the matching elements. No
 * state is kept between calls: the two directions meet only in the keys and the store handed in,
 * so a key read here but not written there would be lost when the user publishes. A separate check
 * compares a sender's JID with the account's own.
 */
#include "Jabber/account/VCardFields.h"

#include "Jabber/xml/XmlText.h"

#include <cctype>
#include <string>

namespace VCardKeys {
// A const array at namespace scope is private to its source file by default; the extern
// declarations in the header are what let other files link to these keys.
const wchar_t DisplayName[] = L"Jabber: display name";
const wchar_t PrefixName[] = L"Jabber: prefix name";
const wchar_t FirstName[] = L"Jabber: first name";
const wchar_t LastName[] = L"Jabber: last name";
// Spelled so: the stored values of every earlier version use this key.
const wchar_t MiddleName[] = L"Jabber: midle name";
const wchar_t SuffixName[] = L"Jabber: suffix name";
const wchar_t NickName[] = L"Jabber: nick name";
const wchar_t Gender[] = L"Jabber: gender";
const wchar_t HomePage[] = L"Jabber: home page";
const wchar_t BirthYear[] = L"Jabber: birth year";
const wchar_t BirthMonth[] = L"Jabber: birth month";
const wchar_t BirthDay[] = L"Jabber: birth day";
const wchar_t Age[] = L"Jabber: age";
const wchar_t HomeCountry[] = L"Jabber: home country";
const wchar_t HomeState[] = L"Jabber: home state";
const wchar_t HomeCity[] = L"Jabber: home city";
const wchar_t HomeAddress[] = L"Jabber: home address";
const wchar_t HomeZip[] = L"Jabber: home zip";
const wchar_t HomeEmail[] = L"Jabber: home e-mail";
const wchar_t WorkCountry[] = L"Jabber: work country";
const wchar_t WorkState[] = L"Jabber: work state";
const wchar_t WorkCity[] = L"Jabber: work city";
const wchar_t WorkAddress[] = L"Jabber: work address";
const wchar_t WorkZip[] = L"Jabber: work zip";
const wchar_t WorkEmail[] = L"Jabber: work e-mail";
const wchar_t WorkCompany[] = L"Jabber: work company";
const wchar_t WorkDepartment[] = L"Jabber: work department";
const wchar_t WorkPosition[] = L"Jabber: work position";
const wchar_t WorkRole[] = L"Jabber: work role";
const wchar_t HomePhone[] = L"Jabber: home phone";
const wchar_t HomeFax[] = L"Jabber: home fax";
const wchar_t CellPhone[] = L"Jabber: cell phone";
const wchar_t WorkPhone[] = L"Jabber: work phone";
const wchar_t WorkFax[] = L"Jabber: work fax";
const wchar_t About[] = L"Jabber: about";
}  // namespace VCardKeys

using namespace VCardKeys;

namespace {

// The keys that ResetVCardValues empties. A new text key has to be listed here as well, or its old
// value survives a reset. The birth date parts and the age are missing because they are stored as
// numbers.
const wchar_t* const TextKeys[] = {DisplayName, PrefixName, FirstName,   LastName,    MiddleName,   SuffixName,
                                   NickName,    Gender,     HomePage,    HomeCountry, HomeState,    HomeCity,
                                   HomeAddress, HomeZip,    HomeEmail,   WorkCountry, WorkState,    WorkCity,
                                   WorkAddress, WorkZip,    WorkEmail,   WorkCompany, WorkDepartment, WorkPosition,
                                   WorkRole,    HomePhone,  HomeFax,     CellPhone,   WorkPhone,    WorkFax,
                                   About};

// Bounds the street and its extra line together, counted in wide units with the line break between
// them.
const size_t MaxStreetLength = 127;

// At most MaxVCardFieldUnits of utf8, only as much of it converted.
CZELString Kept(const std::string& utf8)
{
    std::wstring wide = WideFromUtf8Cut(utf8, MaxVCardFieldUnits);
    return CZELString(wide.c_str(), int(wide.size()));
}

// The text of child name of element, when the child is there and has text.
const std::string* ChildText(const XmlElement* element, const char* name)
{
    const XmlElement* child = FindChild(element, name);
    // An empty child counts as absent. That lets callers fall back to a second element name, and
    // it keeps an empty element from wiping a stored value. The pointer leads into the element
    // tree, so it must not outlive it.
    return child && !child->text.empty() ? &child->text : nullptr;
}

void StoreChildText(const XmlElement* element, const char* name, const wchar_t* key, VCardValues& values)
{
    if (const std::string* text = ChildText(element, name)) values.SetString(key, Kept(*text));
}

// A leading run of decimal digits that fits limit; false without a digit or past limit.
bool ReadNumber(const std::string& text, unsigned long limit, unsigned long& out)
{
    out = 0;
    size_t i = 0;
    // The cast matters: isdigit is undefined for negative values, which bytes of non-ASCII UTF-8
    // text become where char is signed.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        out = out * 10 + unsigned(text[i] - '0');
        // Testing after every digit keeps out from ever wrapping, however long the run is. With
        // limit 255, "300" goes 3, 30, 300 and fails at the third digit.
        if (out > limit) return false;
    }
    return i > 0;
}

// "year-month-day", each part at least 1.
void StoreBirthDate(const std::string& text, VCardValues& values)
{
    const size_t first = text.find('-');
    // A dash in front means there is no year, as in "--05-12", and the whole date is ignored.
    if (first == std::string::npos || first == 0) return;
    const size_t second = text.find('-', first + 1);
    if (second == std::string::npos) return;
    unsigned long year, month, day;
    // Nothing is stored until all three parts have been read, so a bad date never leaves a mix of
    // old and new parts. Digits end at the first other character: "1980-05-12T00:00:00Z" gives
    // 1980, 5 and 12. The limits are those of the 16 and 8 bit numbers stored, not of the
    // calendar; a month of 13 passes, and the panes check the range before they show a date.
    if (!ReadNumber(text.substr(0, first), 0xFFFF, year) ||
        !ReadNumber(text.substr(first + 1, second - first - 1), 0xFF, month) ||
        !ReadNumber(text.substr(second + 1), 0xFF, day))
        return;
    if (year < 1 || month < 1 || day < 1) return;
    values.SetNumber(BirthYear, 16, int(year));
    values.SetNumber(BirthMonth, 8, int(month));
    values.SetNumber(BirthDay, 8, int(day));
}

// Which of the two addresses an ADR fills: its own kind, or for one of no kind the first slot no
// address of the card claims by kind (home, then work).
enum class AddressSlot { None, Home, Work };

// HOME wins when an address carries both marks.
AddressSlot KindOf(const XmlElement& adr)
{
    return FindChild(&adr, "HOME") ? AddressSlot::Home : FindChild(&adr, "WORK") ? AddressSlot::Work : AddressSlot::None;
}

// Looks at all addresses before any is stored, so their order does not matter. With one marked
// HOME and one unmarked, the unmarked one becomes the work address. With both kinds taken the
// result is None, and StoreAddress drops the unmarked one.
AddressSlot SlotForUntyped(const XmlElement& vcard)
{
    bool home = false, work = false;
    for (const std::unique_ptr<XmlElement>& child : vcard.children) {
        if (child->name != "ADR") continue;
        const AddressSlot kind = KindOf(*child);
        home = home || kind == AddressSlot::Home;
        work = work || kind == AddressSlot::Work;
    }
    return !home ? AddressSlot::Home : !work ? AddressSlot::Work : AddressSlot::None;
}

void StoreAddress(const XmlElement& adr, AddressSlot untyped, VCardValues& values)
{
    AddressSlot slot = KindOf(adr);
    if (slot == AddressSlot::None) slot = untyped;
    if (slot == AddressSlot::None) return;
    const bool home = slot == AddressSlot::Home;
    if (const std::string* street = ChildText(&adr, "STREET")) {
        // The street is edited on several lines, as the about text is: XML brings its line ends as
        // bare line feeds.
        std::wstring address = ExpandNewlines(WideFromUtf8(*street));
        // The extra line is accepted under either name, EXTADR first, and only together with a
        // street.
        const std::string* extra = ChildText(&adr, "EXTADR");
        if (!extra) extra = ChildText(&adr, "EXTADD");
        if (extra) address += L"\r\n" + ExpandNewlines(WideFromUtf8(*extra));
        // The cut comes last because expanding line ends and joining the lines both add units. A
        // street of 120 units, the break of 2 and an extra line of 10 make 132, so the last 5
        // units of the extra line go.
        CutToUnits(address, MaxStreetLength);
        values.SetString(home ? HomeAddress : WorkAddress, CZELString(address.c_str(), int(address.size())));
    }
    StoreChildText(&adr, "LOCALITY", home ? HomeCity : WorkCity, values);
    StoreChildText(&adr, "REGION", home ? HomeState : WorkState, values);
    StoreChildText(&adr, "PCODE", home ? HomeZip : WorkZip, values);
    // CTRY is preferred and COUNTRY is the fallback; AddAddress writes both.
    const std::string* country = ChildText(&adr, "CTRY");
    if (!country) country = ChildText(&adr, "COUNTRY");
    if (country) values.SetString(home ? HomeCountry : WorkCountry, Kept(*country));
}

void StorePhone(const XmlElement& tel, VCardValues& values)
{
    const std::string* number = ChildText(&tel, "NUMBER");
    if (!number) return;
    const bool work = FindChild(&tel, "WORK") != nullptr, fax = FindChild(&tel, "FAX") != nullptr;
    // CELL outranks the other marks, so a number marked WORK and CELL is the cell phone. A number
    // without any of these marks is the home phone.
    const wchar_t* key = FindChild(&tel, "CELL") ? CellPhone
                         : work                  ? (fax ? WorkFax : WorkPhone)
                                                 : (fax ? HomeFax : HomePhone);
    values.SetString(key, Kept(*number));
}

// Elements with other names are ignored. When two elements lead to the same key, the later one
// that has a value overwrites the earlier.
void StoreField(const XmlElement& field, AddressSlot untypedAddress, VCardValues& values)
{
    const std::string& name = field.name;
    // Elements whose own text is the value, without children to look into.
    struct Plain {
        const char* name;
        const wchar_t* key;
    } static const plain[] = {
        {"FN", DisplayName}, {"NICKNAME", NickName}, {"URL", HomePage}, {"TITLE", WorkPosition}, {"ROLE", WorkRole},
    };
    for (const Plain& p : plain) {
        if (name != p.name) continue;
        if (!field.text.empty()) values.SetString(p.key, Kept(field.text));
        // The name has matched, so none of the branches below can apply, even when the text was
        // empty.
        return;
    }
    if (name == "N") {
        StoreChildText(&field, "GIVEN", FirstName, values);
        StoreChildText(&field, "FAMILY", LastName, values);
        StoreChildText(&field, "MIDDLE", MiddleName, values);
    } else if (name == "EMAIL") {
        const XmlElement* userId = FindChild(&field, "USERID");
        // The address sits in USERID or, without that child, directly in EMAIL. A USERID that is
        // there but empty rules out the second place, and nothing is stored.
        const std::string& address = userId ? userId->text : field.text;
        if (!address.empty()) values.SetString(FindChild(&field, "WORK") ? WorkEmail : HomeEmail, Kept(address));
    } else if (name == "BDAY") {
        StoreBirthDate(field.text, values);
    } else if (name == "GENDER") {
        const char first = field.text.empty() ? '\0' : field.text[0];
        // Only the first letter counts, so "m", "M" and "male" all store "Male", the word the
        // panes compare with. Unlike the other text fields, an empty or unknown gender is stored
        // as empty text and so replaces the old value.
        const wchar_t* gender = (first == 'm' || first == 'M') ? L"Male" : (first == 'f' || first == 'F') ? L"Female" : L"";
        values.SetString(Gender, CZELString(gender));
    } else if (name == "ADR") {
        StoreAddress(field, untypedAddress, values);
    } else if (name == "TEL") {
        StorePhone(field, values);
    } else if (name == "ORG") {
        StoreChildText(&field, "ORGNAME", WorkCompany, values);
        StoreChildText(&field, "ORGUNIT", WorkDepartment, values);
    } else if (name == "DESC") {
        if (!field.text.empty()) {
            // Cut again once the line ends are expanded: each may add a unit.
            std::wstring about = ExpandNewlines(WideFromUtf8Cut(field.text, MaxVCardAboutUnits));
            CutToUnits(about, MaxVCardAboutUnits);
            values.SetString(About, CZELString(about.c_str(), int(about.size())));
        }
    }
}

std::string Utf8(const CZELString& text)
{
    // GetBuffer may return null, which is turned into an empty string here.
    return text.GetBuffer() ? Utf8FromWide(text.GetBuffer(), text.GetLength()) : std::string();
}

// Adds element name holding the stored text of key, or empty when the key is not stored.
XmlElement* AddFromKey(XmlElement* parent, const char* name, const wchar_t* key, VCardValues& values)
{
    CZELString text;
    return values.GetString(key, text) ? AddTextChild(parent, name, Utf8(text)) : AddChild(parent, name);
}

void AddAddress(XmlElement* vcard, const char* where, const wchar_t* street, const wchar_t* city, const wchar_t* state,
                const wchar_t* zip, const wchar_t* country, VCardValues& values)
{
    XmlElement* adr = AddChild(vcard, "ADR");
    // The kind is an empty child element, the mark KindOf looks for when the card is read back.
    AddChild(adr, where);
    // Any extra line was joined to the street on reading and goes out as part of it; no separate
    // element is written.
    AddFromKey(adr, "STREET", street, values);
    AddFromKey(adr, "LOCALITY", city, values);
    AddFromKey(adr, "REGION", state, values);
    AddFromKey(adr, "PCODE", zip, values);
    AddFromKey(adr, "CTRY", country, values);
    AddFromKey(adr, "COUNTRY", country, values);
}

}  // namespace

void ResetVCardValues(VCardValues& values)
{
    const CZELString empty(L"");
    // Empty texts are stored instead of removing the keys, because a pane leaves a field as it is
    // when its key is not stored. Only a stored empty text blanks what the field showed before.
    for (const wchar_t* key : TextKeys) values.SetString(key, empty);
    values.SetNumber(BirthYear, 16, 0);
    values.SetNumber(BirthMonth, 8, 0);
    values.SetNumber(BirthDay, 8, 0);
    // The age has no element in the vCard; the contact's pane works it out from the birthday.
    values.SetNumber(Age, 8, 0);
}

void FillVCardValues(const XmlElement& vcard, VCardValues& values)
{
    const AddressSlot untypedAddress = SlotForUntyped(vcard);
    for (const std::unique_ptr<XmlElement>& child : vcard.children) StoreField(*child, untypedAddress, values);
}

void BuildVCard(VCardValues& values, XmlElement* vcard)
{
    AddFromKey(vcard, "FN", DisplayName, values);
    XmlElement* n = AddChild(vcard, "N");
    AddFromKey(n, "GIVEN", FirstName, values);
    AddFromKey(n, "MIDDLE", MiddleName, values);
    AddFromKey(n, "FAMILY", LastName, values);
    AddFromKey(vcard, "NICKNAME", NickName, values);

    int year = 0, month = 0, day = 0;
    // A part that is 0 means no birthday, which is what a reset stores and what the own pane saves
    // when no date is picked. BDAY is then left out altogether.
    if (values.GetNumber(BirthYear, 16, year) && values.GetNumber(BirthMonth, 8, month) &&
        values.GetNumber(BirthDay, 8, day) && year && month && day)
        AddTextChild(vcard, "BDAY", std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));

    CZELString gender;
    if (values.GetString(Gender, gender) && !gender.IsEmpty())
        AddTextChild(vcard, "GENDER", Utf8(gender));
    else
        AddChild(vcard, "GENDER");

    struct Email {
        const wchar_t* key;
        const char* where;
    } const emails[] = {{HomeEmail, "HOME"}, {WorkEmail, "WORK"}};
    for (const Email& e : emails) {
        CZELString address;
        // Only a key that is not stored leaves the element out. A stored but empty address still
        // gives an EMAIL with an empty USERID; the phones below follow the same rule.
        if (!values.GetString(e.key, address)) continue;
        XmlElement* email = AddChild(vcard, "EMAIL");
        AddTextChild(email, "USERID", Utf8(address));
        AddChild(email, e.where);
    }

    AddAddress(vcard, "HOME", HomeAddress, HomeCity, HomeState, HomeZip, HomeCountry, values);
    AddAddress(vcard, "WORK", WorkAddress, WorkCity, WorkState, WorkZip, WorkCountry, values);
    XmlElement* org = AddChild(vcard, "ORG");
    AddFromKey(org, "ORGNAME", WorkCompany, values);
    AddFromKey(org, "ORGUNIT", WorkDepartment, values);
    AddFromKey(vcard, "TITLE", WorkPosition, values);
    AddFromKey(vcard, "ROLE", WorkRole, values);
    AddFromKey(vcard, "URL", HomePage, values);
    AddFromKey(vcard, "DESC", About, values);

    // The marks have to agree with the choice in StorePhone, so that each number returns to its
    // own key: WORK with FAX is read back as the work fax. A null second mark means there is only
    // one.
    struct Phone {
        const wchar_t* key;
        const char* first;
        const char* second;
    } const phones[] = {
        {HomePhone, "HOME", nullptr}, {HomeFax, "HOME", "FAX"}, {CellPhone, "CELL", nullptr},
        {WorkPhone, "WORK", nullptr}, {WorkFax, "WORK", "FAX"},
    };
    for (const Phone& p : phones) {
        CZELString number;
        if (!values.GetString(p.key, number)) continue;
        XmlElement* tel = AddChild(vcard, "TEL");
        AddTextChild(tel, "NUMBER", Utf8(number));
        AddChild(tel, p.first);
        if (p.second) AddChild(tel, p.second);
    }
}

bool IsOwnJidOrResource(const std::string& from, const std::string& ownBareJid)
{
    // Without the first test an empty own JID would match an empty sender or one that starts with
    // a slash. The length test keeps the index below within from.
    if (ownBareJid.empty() || from.size() < ownBareJid.size()) return false;
    for (size_t i = 0; i < ownBareJid.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(from[i])) != std::tolower(static_cast<unsigned char>(ownBareJid[i])))
            return false;
    // The own JID must be followed by the end or a slash. Otherwise a longer JID that merely
    // begins with the same characters, such as one whose domain goes on for a few more letters,
    // would pass as the account's own.
    return from.size() == ownBareJid.size() || from[ownBareJid.size()] == '/';
}
