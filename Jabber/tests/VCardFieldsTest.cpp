// The vCard as named values: what each element fills, what a reset clears, what a publication
// holds, and that a published vCard reads back into the same values.
#include "Jabber/account/VCardFields.h"
#include "Jabber/account/BirthdayText.h"

#include "Jabber/tests/StanzaText.h"
#include "Jabber/xml/XmlSerializer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace VCardKeys;

// Values in memory: texts and numbers apart, as the stores keep them.
class MemoryValues : public VCardValues {
public:
    // Returns false and leaves out untouched when the key was never stored; a key stored with an
    // empty text returns true. That difference lets the tests tell "nothing stored" from "stored
    // as empty".
    bool GetString(const wchar_t* key, CZELString& out) override
    {
        // The map is keyed by std::wstring, so the key pointer is matched by its characters and
        // not by its address.
        auto it = texts.find(key);
        if (it == texts.end()) return false;
        out = CZELString(it->second.c_str(), int(it->second.size()));
        return true;
    }
    void SetString(const wchar_t* key, const CZELString& value) override
    {
        // A CZELString without a buffer becomes an empty text, since std::wstring must not be
        // built from a null pointer. The length is passed along, so the copy does not depend on a
        // terminator.
        texts[key] = value.GetBuffer() ? std::wstring(value.GetBuffer(), size_t(value.GetLength())) : L"";
    }
    bool GetNumber(const wchar_t* key, int bits, int& out) override
    {
        auto it = numbers.find(key);
        // The width is part of the match: a value stored with 8 bits and asked for with 16 counts
        // as absent, and out keeps what it had.
        if (it == numbers.end() || it->second.first != bits) return false;
        out = it->second.second;
        return true;
    }
    void SetNumber(const wchar_t* key, int bits, int value) override { numbers[key] = {bits, value}; }

    std::map<std::wstring, std::wstring> texts;
    // Each number is kept as {bits, value}, so a year of 1980 is {16, 1980} and tests can check
    // the width as well as the value.
    std::map<std::wstring, std::pair<int, int>> numbers;
};

// Runs inner through the real stanza parser and FillVCardValues, and returns what was stored. If
// the stanza does not parse, the failure is recorded and the values come back empty.
MemoryValues Filled(const std::string& inner)
{
    std::unique_ptr<XmlElement> iq =
        JabberTest::ParseStanza("<iq type='result'><vCard xmlns='vcard-temp'>" + inner + "</vCard></iq>");
    MemoryValues values;
    // EXPECT and not ASSERT: ASSERT_TRUE leaves by a plain return, which a function that returns a
    // value cannot have. The test goes on after a failure, so the next line checks iq again.
    EXPECT_TRUE(iq);
    if (iq) FillVCardValues(*FindChild(iq.get(), "vCard"), values);
    return values;
}

// The stored maps are compared whole, so a key that should not have been filled fails a case just
// as a missing one does.
TEST(VCardFields, EachElementFillsItsKeys)
{
    const std::wstring longStreet(200, L's');
    struct Case {
        const char* name;
        // The address cases fix a rule that spans the whole vCard: an ADR of no kind takes the
        // home keys unless another ADR claims them, then the work keys, and is dropped when both
        // are claimed. Order does not matter: with y of no kind before a home h, HomeCity is still
        // h and WorkCity is y, so a home address further on has to be known before y is placed.
        std::string vcard;
        // All the texts expected, not a selection. An empty map means nothing may be stored, while
        // {Gender, L""} asks for the key to be there with an empty text.
        std::map<std::wstring, std::wstring> texts;
        // A birth date is stored whole or not at all: month 00 or year 70000, too large for 16
        // bits, leaves even the valid parts out.
        std::map<std::wstring, int> numbers;
    } cases[] = {
        {"plain fields", "<FN>Ann Lee</FN><NICKNAME>ann</NICKNAME><URL>http://a.example/</URL><TITLE>boss</TITLE><ROLE>r</ROLE>",
         {{DisplayName, L"Ann Lee"}, {NickName, L"ann"}, {HomePage, L"http://a.example/"}, {WorkPosition, L"boss"},
          {WorkRole, L"r"}},
         {}},
        {"empty elements store nothing", "<FN/><NICKNAME></NICKNAME><N><GIVEN/></N><DESC/><EMAIL/>", {}, {}},
        {"name parts", "<N><FAMILY>Lee</FAMILY><GIVEN>Ann</GIVEN><MIDDLE>Q</MIDDLE></N>",
         {{FirstName, L"Ann"}, {LastName, L"Lee"}, {MiddleName, L"Q"}},
         {}},
        {"text kept as it is", "<FN>  Ann &amp; &lt;Co&gt; \xd0\x90  </FN>", {{DisplayName, L"  Ann & <Co> \x0410  "}}, {}},
        {"e-mails", "<EMAIL><HOME/><USERID>a@h</USERID></EMAIL><EMAIL><WORK/><USERID>a@w</USERID></EMAIL>",
         {{HomeEmail, L"a@h"}, {WorkEmail, L"a@w"}},
         {}},
        {"e-mail as its own text", "<EMAIL>old@h</EMAIL>", {{HomeEmail, L"old@h"}}, {}},
        {"birth date", "<BDAY>1980-01-05</BDAY>", {}, {{BirthYear, 1980}, {BirthMonth, 1}, {BirthDay, 5}}},
        {"birth month 00", "<BDAY>1980-00-05</BDAY>", {}, {}},
        {"birth date starting with a dash", "<BDAY>-1980-01-05</BDAY>", {}, {}},
        {"birth date without dashes", "<BDAY>19800105</BDAY>", {}, {}},
        {"birth year past 16 bits", "<BDAY>70000-01-05</BDAY>", {}, {}},
        {"gender lower-case f", "<GENDER>female</GENDER>", {{Gender, L"Female"}}, {}},
        {"gender M", "<GENDER>Man</GENDER>", {{Gender, L"Male"}}, {}},
        {"gender other", "<GENDER>x</GENDER>", {{Gender, L""}}, {}},
        {"home address", "<ADR><HOME/><STREET>Main 1</STREET><EXTADD>flat 2</EXTADD><LOCALITY>Town</LOCALITY>"
                         "<REGION>R</REGION><PCODE>123</PCODE><COUNTRY>C2</COUNTRY></ADR>",
         {{HomeAddress, L"Main 1\r\nflat 2"}, {HomeCity, L"Town"}, {HomeState, L"R"}, {HomeZip, L"123"},
          {HomeCountry, L"C2"}},
         {}},
        {"work address, CTRY before COUNTRY", "<ADR><WORK/><LOCALITY>W</LOCALITY><CTRY>C1</CTRY><COUNTRY>C2</COUNTRY></ADR>",
         {{WorkCity, L"W"}, {WorkCountry, L"C1"}},
         {}},
        {"street of two lines", "<ADR><WORK/><STREET>Office 5\nfloor 2</STREET><EXTADR>wing\nB</EXTADR></ADR>",
         {{WorkAddress, L"Office 5\r\nfloor 2\r\nwing\r\nB"}},
         {}},
        {"address of no kind: the home one", "<ADR><STREET>x</STREET><LOCALITY>y</LOCALITY><CTRY>z</CTRY></ADR>",
         {{HomeAddress, L"x"}, {HomeCity, L"y"}, {HomeCountry, L"z"}},
         {}},
        {"address of no kind after a home one: the work one",
         "<ADR><HOME/><LOCALITY>h</LOCALITY></ADR><ADR><LOCALITY>y</LOCALITY></ADR>",
         {{HomeCity, L"h"}, {WorkCity, L"y"}},
         {}},
        {"address of no kind before a home one: the work one",
         "<ADR><LOCALITY>y</LOCALITY></ADR><ADR><HOME/><LOCALITY>h</LOCALITY></ADR>",
         {{HomeCity, L"h"}, {WorkCity, L"y"}},
         {}},
        {"address of no kind beside both kinds: neither is overwritten",
         "<ADR><WORK/><LOCALITY>w</LOCALITY></ADR><ADR><LOCALITY>y</LOCALITY></ADR><ADR><HOME/><LOCALITY>h</LOCALITY></ADR>",
         {{HomeCity, L"h"}, {WorkCity, L"w"}},
         {}},
        {"address of both kinds counts as home", "<ADR><WORK/><HOME/><LOCALITY>y</LOCALITY></ADR>", {{HomeCity, L"y"}}, {}},
        {"long street cut", "<ADR><HOME/><STREET>" + std::string(200, 's') + "</STREET><EXTADR>e</EXTADR></ADR>",
         {{HomeAddress, longStreet.substr(0, 127)}},
         {}},
        {"cell wins over work", "<TEL><WORK/><CELL/><NUMBER>1</NUMBER></TEL>", {{CellPhone, L"1"}}, {}},
        {"phones", "<TEL><NUMBER>2</NUMBER></TEL><TEL><FAX/><NUMBER>3</NUMBER></TEL><TEL><WORK/><NUMBER>4</NUMBER></TEL>"
                   "<TEL><WORK/><FAX/><NUMBER>5</NUMBER></TEL><TEL><HOME/></TEL>",
         {{HomePhone, L"2"}, {HomeFax, L"3"}, {WorkPhone, L"4"}, {WorkFax, L"5"}},
         {}},
        {"organisation", "<ORG><ORGNAME>Acme</ORGNAME><ORGUNIT>Dev</ORGUNIT></ORG>",
         {{WorkCompany, L"Acme"}, {WorkDepartment, L"Dev"}},
         {}},
        {"about with bare line feeds", "<DESC>one\ntwo\r\nthree</DESC>", {{About, L"one\r\ntwo\r\nthree"}}, {}},
        {"names compared exactly", "<fn>x</fn><Nickname>y</Nickname><PHOTO><BINVAL>AAAA</BINVAL></PHOTO>", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryValues values = Filled(c.vcard);
        EXPECT_EQ(values.texts, c.texts);
        std::map<std::wstring, int> numbers;
        // Drops the width, as n.second is {bits, value}: {16, 1980} becomes 1980. The widths
        // themselves are checked by the read-back test below.
        for (const auto& n : values.numbers) numbers[n.first] = n.second.second;
        EXPECT_EQ(numbers, c.numbers);
    }
}

// A peer's vCard may carry megabytes in any field: each is kept to a bound of its own before it
// reaches the contact's properties and the list file, never parting an emoji.
TEST(VCardFields, OversizedFieldsAreCut)
{
    const std::string huge(100000, 'a');
    const std::string emoji = "\xF0\x9F\x98\x80";  // two units
    // 1023 letters put the emoji's two units at positions 1023 and 1024, counted from 0. A plain
    // cut at 1024 would keep its first half alone, so the whole emoji has to go and 1023 units
    // remain.
    const std::string straddling = std::string(1023, 'a') + emoji + "b";
    struct Case {
        const char* name;
        std::string vcard;
        const wchar_t* key;
        // Counted in wchar_t units after any conversion. For the line feed case, 5000 of them grow
        // to 10000 units as CR LF and are then cut to 4096; cutting first would leave 4096 line
        // feeds that grow to 8192.
        size_t length;
    } cases[] = {
        {"display name", "<FN>" + huge + "</FN>", DisplayName, 1024},
        {"nick name", "<NICKNAME>" + huge + "</NICKNAME>", NickName, 1024},
        {"home page", "<URL>" + huge + "</URL>", HomePage, 1024},
        {"position", "<TITLE>" + huge + "</TITLE>", WorkPosition, 1024},
        {"role", "<ROLE>" + huge + "</ROLE>", WorkRole, 1024},
        {"first name", "<N><GIVEN>" + huge + "</GIVEN></N>", FirstName, 1024},
        {"last name", "<N><FAMILY>" + huge + "</FAMILY></N>", LastName, 1024},
        {"middle name", "<N><MIDDLE>" + huge + "</MIDDLE></N>", MiddleName, 1024},
        {"e-mail", "<EMAIL><USERID>" + huge + "</USERID></EMAIL>", HomeEmail, 1024},
        {"e-mail as its own text", "<EMAIL><WORK/>" + huge + "</EMAIL>", WorkEmail, 1024},
        {"city", "<ADR><HOME/><LOCALITY>" + huge + "</LOCALITY></ADR>", HomeCity, 1024},
        {"state", "<ADR><WORK/><REGION>" + huge + "</REGION></ADR>", WorkState, 1024},
        {"zip", "<ADR><HOME/><PCODE>" + huge + "</PCODE></ADR>", HomeZip, 1024},
        {"country", "<ADR><WORK/><CTRY>" + huge + "</CTRY></ADR>", WorkCountry, 1024},
        {"street and its extra line", "<ADR><HOME/><STREET>" + huge + "</STREET><EXTADD>" + huge + "</EXTADD></ADR>",
         HomeAddress, 127},
        {"phone", "<TEL><CELL/><NUMBER>" + huge + "</NUMBER></TEL>", CellPhone, 1024},
        {"company", "<ORG><ORGNAME>" + huge + "</ORGNAME></ORG>", WorkCompany, 1024},
        {"department", "<ORG><ORGUNIT>" + huge + "</ORGUNIT></ORG>", WorkDepartment, 1024},
        {"about", "<DESC>" + huge + "</DESC>", About, 4096},
        {"about of bare line feeds, cut after they are expanded", "<DESC>" + std::string(5000, '\n') + "</DESC>",
         About, 4096},
        {"an emoji across the bound", "<FN>" + straddling + "</FN>", DisplayName, 1023},
        {"a field at the bound kept whole", "<FN>" + std::string(1024, 'a') + "</FN>", DisplayName, 1024},
        {"about at the bound kept whole", "<DESC>" + std::string(4096, 'a') + "</DESC>", About, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryValues values = Filled(c.vcard);
        // Must come before the lookup below, where operator[] would quietly add an empty text for
        // a missing key.
        ASSERT_EQ(values.texts.count(c.key), 1u);
        const std::wstring& kept = values.texts[c.key];
        EXPECT_EQ(kept.size(), c.length);
        // 0xD800 to 0xDBFF is the first half of a surrogate pair; as the last unit it would mean
        // that the cut parted a character. The empty check guards back(), which needs at least one
        // unit.
        EXPECT_FALSE(!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF);
    }
}
// A locale's short date may write the year in two digits: a birthday always shows all four.
TEST(VCardFields, BirthdaysShowTheYearInFull)
{
    // A run of one or two y grows to four, a longer run stays, and quoted text is skipped: in "d
    // 'yy' yy" only the second yy changes.
    const struct {
        const char* name;
        const wchar_t* pattern;
        const wchar_t* expected;
    } cases[] = {
        {"two-digit year", L"M/d/yy", L"M/d/yyyy"},
        {"one-digit year first", L"y-MM-dd", L"yyyy-MM-dd"},
        {"four digits already", L"dd.MM.yyyy", L"dd.MM.yyyy"},
        {"five digits kept", L"yyyyy MM dd", L"yyyyy MM dd"},
        {"quoted letters are text", L"d 'yy' yy", L"d 'yy' yyyy"},
        {"no year at all", L"dd/MM", L"dd/MM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FourDigitYearPattern(c.pattern), c.expected);
    }
    // 1601 is the earliest year expected to give a text; 1600 below gives none. In a two-digit
    // form 1895 and 1990 would show only 95 and 90.
    for (int year : {1601, 1895, 1990, 2026}) {
        SCOPED_TRACE(year);
        const std::wstring text = BirthdayText(year, 7, 4);
        // Looks for the year inside the text and does not compare it whole, because the order and
        // separators depend on the locale.
        EXPECT_NE(text.find(std::to_wstring(year)), std::wstring::npos);
        // A colon would mean that a time of day had slipped in beside the date.
        EXPECT_EQ(text.find(L':'), std::wstring::npos);
    }
    // A date that does not exist gives an empty text and is not moved on to the next valid day.
    EXPECT_EQ(BirthdayText(1990, 2, 30), L"");
    EXPECT_EQ(BirthdayText(1600, 1, 1), L"");
    // 2000 is a leap year because 400 divides it; 1900 is not, as 100 divides it but 400 does not.
    // So 29 February gives a text in the first and none in the second.
    EXPECT_NE(BirthdayText(2000, 2, 29), L"");
    EXPECT_EQ(BirthdayText(1900, 2, 29), L"");
}

// A reset writes empty texts and zeros and does not remove keys, so keys that the vCard never
// filled are present afterwards too.
TEST(VCardFields, ResetClearsEveryKeyTheWorkRoleToo)
{
    MemoryValues values = Filled("<ROLE>r</ROLE><FN>f</FN><BDAY>1999-2-3</BDAY>");
    // A key that is not one of the vCard's, to show that the reset neither removes it nor blanks
    // it along with the rest.
    values.texts[L"Other key"] = L"kept";
    ResetVCardValues(values);
    // Counted before the lookups by operator[] below, which would add any missing key and change
    // the size.
    EXPECT_EQ(values.texts.size(), 32u);  // the 31 text keys and the other one
    for (const auto& t : values.texts) {
        if (t.first != L"Other key") {
            // The key is narrowed unit by unit for the failure message, which is enough for ASCII
            // names.
            EXPECT_EQ(t.second, L"") << std::string(t.first.begin(), t.first.end());
        }
    }
    EXPECT_EQ(values.texts[WorkRole], L"");
    EXPECT_EQ(values.texts[PrefixName], L"");
    EXPECT_EQ(values.texts[SuffixName], L"");
    // The width makes these checks strict: a number that was never written would be read by
    // operator[] as {0, 0}, which equals neither pair.
    const std::pair<int, int> year{16, 0}, byte{8, 0};
    EXPECT_EQ(values.numbers[BirthYear], year);
    EXPECT_EQ(values.numbers[BirthMonth], byte);
    EXPECT_EQ(values.numbers[BirthDay], byte);
    EXPECT_EQ(values.numbers[Age], byte);
}

// With every lookup failing, these elements are still written, empty, while BDAY, EMAIL and TEL
// are left out. The comparison is on the serialized text, so the order of the elements counts too.
TEST(VCardFields, PublishingNothingStoredWritesTheFixedElementsOnly)
{
    MemoryValues values;
    XmlElement vcard("vCard");
    BuildVCard(values, &vcard);
    EXPECT_EQ(Serialize(vcard),
              "<vCard><FN/><N><GIVEN/><MIDDLE/><FAMILY/></N><NICKNAME/><GENDER/>"
              "<ADR><HOME/><STREET/><LOCALITY/><REGION/><PCODE/><CTRY/><COUNTRY/></ADR>"
              "<ADR><WORK/><STREET/><LOCALITY/><REGION/><PCODE/><CTRY/><COUNTRY/></ADR>"
              "<ORG><ORGNAME/><ORGUNIT/></ORG><TITLE/><ROLE/><URL/><DESC/></vCard>");
}

TEST(VCardFields, BirthDateIsPublishedOnlyWhole)
{
    MemoryValues values;
    values.SetNumber(BirthYear, 16, 1980);
    values.SetNumber(BirthMonth, 8, 1);
    XmlElement partial("vCard");
    BuildVCard(values, &partial);
    // Year and month are stored but no day, and no BDAY may appear.
    EXPECT_FALSE(FindChild(&partial, "BDAY"));
    values.SetNumber(BirthDay, 8, 5);
    // A new element, so that a BDAY found in it can only come from this second call.
    XmlElement whole("vCard");
    BuildVCard(values, &whole);
    ASSERT_TRUE(FindChild(&whole, "BDAY"));
    // Month and day are written without a leading zero: 1 and 5, not 01 and 05.
    EXPECT_EQ(FindChild(&whole, "BDAY")->text, "1980-1-5");
}

// Every key that a publication carries comes back from the published vCard as it was stored.
TEST(VCardFields, APublishedVCardReadsBackEqual)
{
    MemoryValues stored;
    // These 27 keys, with About and Gender set below, are the texts expected to survive the trip.
    // PrefixName and SuffixName, which a reset also clears, are not among them: the N element
    // published above has only GIVEN, MIDDLE and FAMILY.
    const wchar_t* const keys[] = {DisplayName, FirstName,   LastName,   MiddleName,  NickName,  HomePage,
                                   HomeCountry, HomeState,   HomeCity,   HomeAddress, HomeZip,   HomeEmail,
                                   WorkCountry, WorkState,   WorkCity,   WorkAddress, WorkZip,   WorkEmail,
                                   WorkCompany, WorkDepartment, WorkPosition, WorkRole, HomePhone, HomeFax,
                                   CellPhone,   WorkPhone,   WorkFax};
    int n = 0;
    // The running number makes each value unique, so two keys swapped on the way would show:
    // DisplayName starts with v1, FirstName with v2. The markup characters, quotes and non-ASCII
    // letters test the escaping and the encoding.
    for (const wchar_t* key : keys)
        stored.texts[key] = std::wstring(L"v") + std::to_wstring(++n) + L" <&> \"q\" '\x00e9\x4e2d'";
    stored.texts[HomeAddress] = L"Main 1, flat 2";
    // Already with CR LF, because reading turns a bare line feed into CR LF and a text stored with
    // "\n" alone would not come back equal.
    stored.texts[About] = L"line one\r\nline two";
    // One of the words that reading itself stores; other wording would come back as Female, Male
    // or an empty text.
    stored.texts[Gender] = L"Female";
    // The widths must be those that FillVCardValues uses, 16 for the year and 8 for month and day,
    // since the maps compared at the end hold them too.
    stored.SetNumber(BirthYear, 16, 1975);
    stored.SetNumber(BirthMonth, 8, 12);
    stored.SetNumber(BirthDay, 8, 31);

    XmlElement vcard("vCard");
    // Set here by the caller: BuildVCard adds only the children, as the bare <vCard> of the empty
    // publication above shows.
    SetAttribute(&vcard, "xmlns", "vcard-temp");
    BuildVCard(stored, &vcard);
    // Through the wire form, as the server stores and returns it.
    std::unique_ptr<XmlElement> back = JabberTest::ParseStanza(Serialize(vcard));
    ASSERT_TRUE(back);
    MemoryValues read;
    // The parsed root is the vCard itself, so it is passed directly, whereas Filled has to find it
    // inside an iq.
    FillVCardValues(*back, read);
    EXPECT_EQ(read.texts, stored.texts);
    EXPECT_EQ(read.numbers, stored.numbers);
}

// The bare JID has to match whole and without regard to case, and only the end of the text or a
// slash may follow it. "alice@localhostx" shares all 15 characters of the own JID but goes on with
// an x, so it is not own; "alice@localhost/" is, even with an empty resource.
TEST(VCardFields, OwnJidWithOrWithoutResource)
{
    struct Case {
        const char* from;
        bool own;
    } cases[] = {
        {"alice@localhost", true},  {"Alice@LocalHost", true},      {"alice@localhost/pc", true},
        {"alice@localhost/", true}, {"alice@localhostx", false},    {"alice@localhost.evil", false},
        {"alice@local", false},     {"bob@localhost/alice", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOwnJidOrResource(c.from, "alice@localhost"), c.own) << c.from;
    // An empty own JID must not be taken as a prefix of every sender.
    EXPECT_FALSE(IsOwnJidOrResource("alice@localhost", ""));
}

}  // namespace
