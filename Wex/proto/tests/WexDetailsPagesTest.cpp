// The details pages of Wex.dll in the program's own details dialogs, through the real protocols
// manager, against the fake server's directory: the user's own details changed on every page go out
// as one save request per page and come back at the next opening; offline nothing goes out; what
// the user left as shown (a stored text longer than typing allows, a code the shipped lists lack)
// is no change; a contact's pages refill when its details arrive.
#include "WexContactsFixture.h"

#include "Wex/dialogs/DetailsFields.h"
#include "Wex/dialogs/DetailsResources.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/tests/BusTestSupport.h"
#include "Zel/shell/dialogs/DetailsDialogs.h"
#include "ZELCommon/ZELCommonResources.h"
#include "ZELCommon/ZELTabDlg_IPan.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/tests/UiTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace WexTest;

namespace {

// A details dialog that runs the test's steps once it stands.
template <typename Details> class Scripted : public TestSupport::Scripted<Details> {
public:
    using TestSupport::Scripted<Details>::Scripted;
    void OnInitDialog() override
    {
        Details::OnInitDialog();
        this->StartScript();
    }
};

const unsigned kOwnNumber = 100200300;

std::wstring ItemText(HWND page, int id)
{
    wchar_t text[1100] = L"";
    GetDlgItemTextW(page, id, text, 1100);
    return text;
}

void Type(HWND control, const std::wstring& text)
{
    SendMessageW(control, WM_SETTEXT, 0, LPARAM(L""));
    for (wchar_t c : text) SendMessageW(control, WM_CHAR, WPARAM(c), 0);
}

std::wstring Selected(HWND page, int id)
{
    HWND combo = GetDlgItem(page, id);
    const LRESULT row = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (row == CB_ERR) return L"(none)";
    wchar_t text[256] = L"";
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(row), LPARAM(text));
    return text;
}

void Choose(HWND page, int id, const wchar_t* text)
{
    ASSERT_NE(SendDlgItemMessageW(page, id, CB_SELECTSTRING, WPARAM(-1), LPARAM(text)), CB_ERR) << text;
}

// "none", or the picker's date as y-m-d.
std::string PickerDate(HWND page)
{
    SYSTEMTIME date{};
    if (SendDlgItemMessageW(page, IDC_WEX_D_BIRTHDAY, DTM_GETSYSTEMTIME, 0, LPARAM(&date)) != GDT_VALID) return "none";
    return std::to_string(date.wYear) + "-" + std::to_string(date.wMonth) + "-" + std::to_string(date.wDay);
}

void Pick(HWND page, int year, int month, int day)
{
    SYSTEMTIME date{};
    date.wYear = WORD(year);
    date.wMonth = WORD(month);
    date.wDay = WORD(day);
    SendDlgItemMessageW(page, IDC_WEX_D_BIRTHDAY, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&date));
}

// The user's record in the directory before the test changes it.
DirectoryRecord OwnRecord()
{
    DirectoryRecord r;
    r.nick = "Annie";
    r.firstName = "Ann";
    r.lastName = "Lee";
    r.email = "ann@x.y";
    r.homeCity = "Town";
    r.homeState = "ST";
    r.homeZip = "10001";
    r.homeAddress = "Street 1";
    r.homeCountry = 7;
    r.homePhone = "111-22";
    r.cellPhone = "+7 900";
    r.workCity = "Berlin";
    r.workCountry = 49;
    r.workZip = "10115";
    r.company = "Co";
    r.department = "Dept";
    r.position = "Boss";
    r.occupation = 5;
    r.workPage = "http://w";
    r.age = 35;
    r.gender = 1;
    r.homepage = "home.page";
    r.birthYear = 1990;
    r.birthMonth = 4;
    r.birthDay = 5;
    r.languages[0] = 12;
    r.languages[1] = 40;
    r.marital = 10;
    r.city = "Lyon";
    r.state = "RA";
    r.country = 33;
    r.about = "Hi";
    r.interests[0] = 100;
    r.interestKeys[0] = "books";
    r.interests[1] = 113;
    r.interestKeys[1] = "jazz";
    return r;
}

// A save request as it must leave the client: its variable numbers (FLAP sequence, request id, meta
// sequence) taken from the frame sent, the rest written from the command's layout around items.
Bytes ExpectedSave(const Bytes& sent, const std::string& itemsHex)
{
    const Bytes items = Hex(itemsHex);
    Wire record;
    record.U16LE(unsigned(items.size() + 10)).U32LE(kOwnNumber).U16LE(2000);
    record.U16LE(sent.size() > 29 ? unsigned(sent[28] | sent[29] << 8) : 0).U16LE(0x0C3A).Raw(items);
    Wire snac;
    snac.U16(0x15).U16(0x02).U16(0);
    snac.Raw(Bytes(sent.begin() + 12, sent.begin() + 16)).Tlv(0x0001, record);
    Bytes frame = Wire().U8(0x2A).U8(2).Raw(Bytes(sent.begin() + 2, sent.begin() + 4)).U16(unsigned(snac.Get().size()));
    frame.insert(frame.end(), snac.Get().begin(), snac.Get().end());
    return frame;
}

// A text item of a save request: type, length, the text's length with its zero, the text, a zero.
std::string TextItem(unsigned type, const std::string& text)
{
    const unsigned n = unsigned(text.size());
    return ToHex(Wire().U16LE(type).U16LE(n + 3).U16LE(n + 1).Text(text).U8(0).Get());
}

// One interest row of a save request: its code, then its keywords as a text.
std::string InterestItem(unsigned code, const std::string& keywords)
{
    const unsigned n = unsigned(keywords.size());
    return ToHex(Wire().U16LE(0x01EA).U16LE(n + 5).U16LE(code).U16LE(n + 1).Text(keywords).U8(0).Get());
}

class WexDetailsPagesTest : public WexAccountFixture {
protected:
    WexDetailsPagesTest() : WexAccountFixture(L"wex_details_pages")
    {
        Wire roster;
        roster.U8(0).U16(2).Raw(ListItemBytes("Friends", 1, 0, 1)).Raw(ListItemBytes("555", 1, 5, 0)).U32(1700000000);
        FakeWexServer::Answer answer;
        answer.family = 0x13;
        answer.subtype = 0x06;
        answer.body = roster;
        server.SetRoster({answer});
        server.SetDetails(kOwnNumber, OwnRecord());
    }
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        host = TestSupport::CreateHostWindow(240, 320, L"Details host");
    }
    void TearDown() override
    {
        if (host) DestroyWindow(host);
    }

    std::wstring AccountString(unsigned id, const wchar_t* key)
    {
        CZELString value;
        if (!Manager().GetAccountString(id, CZELString(key), value, 0)) return L"(absent)";
        return Text(value);
    }

    size_t Events(int code) { return recorder->Events(code).size(); }

    // The save requests the server has had, in order.
    std::vector<Bytes> Saves()
    {
        std::vector<Bytes> saves;
        for (const Bytes& frame : server.ClientSnacs(0x15, 0x02)) {
            MetaRequestRecord record;
            if (ReadMetaRequestRecord(frame, record) && record.subtype == 0x0C3A) saves.push_back(frame);
        }
        return saves;
    }

    HWND host = nullptr;
    TestSupport::DpiScope dpi{96};
};

template <typename Dialog> HWND PageWindow(Dialog& dialog, int page)
{
    TabPage* tab = dialog.FindPage(page);
    return tab ? HWND(*tab->window) : nullptr;
}

template <typename Dialog> void SoftKey(Dialog& dialog, int key)
{
    SendMessageW(dialog, WM_COMMAND, key, 0);
}

// Shows the dialog at a page and saves its picture.
template <typename Dialog> void SavePage(Dialog& dialog, int page, const wchar_t* name)
{
    dialog.SelectPage(page);
    ShowWindow(dialog, SW_SHOW);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    for (int i = 0; i < 10; ++i) {
        TestSupport::PumpMessages();
        Sleep(10);
    }
    TestSupport::SaveScreenshot(dialog, false, name);
}

}  // namespace

TEST_F(WexDetailsPagesTest, AChangeOnEveryPageSendsOneSaveRequestEachAndComesBack)
{
    const unsigned id = CreateAccount();
    SignOn(id);
    using WexDetails::Page;

    std::vector<Bytes> saves;
    {
        Scripted<COwnDetailsDialog> dialog(id);
        dialog.steps.push_back([&] {
            ASSERT_EQ(dialog.GetPageCount(), 9);
            const wchar_t* titles[] = {L"General", L"Home", L"Work", L"Company", L"Phones", L"Personal",
                                       L"Originally from", L"Interests", L"About"};
            for (int i = 0; i < 9; ++i) EXPECT_TRUE(dialog.FindPage(i)->caption == titles[i]) << i;
            // The pages asked for the details; the host reloads them when they are in.
            ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
            RefreshOwnDetailsDialog(id);
            HWND general = PageWindow(dialog, WexDetails::General);
            EXPECT_EQ(ItemText(general, IDC_WEX_D_ACCOUNT), L"100200300");
            EXPECT_EQ(ItemText(general, IDC_WEX_D_NICK_LABEL), L"Display name");
            EXPECT_EQ(ItemText(general, IDC_WEX_D_NICK), L"Annie");
            EXPECT_EQ(Selected(PageWindow(dialog, WexDetails::Home), IDC_WEX_D_HOME_COUNTRY), L"Russia");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Home), IDC_WEX_D_HOME_ZIP), L"10001");
            EXPECT_EQ(Selected(PageWindow(dialog, WexDetails::Work), IDC_WEX_D_WORK_COUNTRY), L"Germany");
            EXPECT_EQ(Selected(PageWindow(dialog, WexDetails::Company), IDC_WEX_D_OCCUPATION), L"Computers");
            HWND personal = PageWindow(dialog, WexDetails::Personal);
            EXPECT_EQ(Selected(personal, IDC_WEX_D_GENDER), L"Female");
            EXPECT_EQ(Selected(personal, IDC_WEX_D_MARITAL), L"Single");
            EXPECT_EQ(PickerDate(personal), "1990-4-5");
            EXPECT_EQ(Selected(personal, IDC_WEX_D_LANGUAGE1), L"English");
            EXPECT_EQ(Selected(personal, IDC_WEX_D_LANGUAGE2), L"Russian");
            EXPECT_EQ(Selected(personal, IDC_WEX_D_LANGUAGE3), L"");
            EXPECT_EQ(Selected(PageWindow(dialog, WexDetails::Origin), IDC_WEX_D_ORIGIN_COUNTRY), L"France");
            EXPECT_EQ(Selected(PageWindow(dialog, WexDetails::Interests), IDC_WEX_D_INTEREST2), L"Music");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::About), IDC_WEX_D_ABOUT), L"Hi");

            // One change on each page; the display name's only in letter case.
            Type(GetDlgItem(general, IDC_WEX_D_NICK), L"annie");
            Type(GetDlgItem(PageWindow(dialog, WexDetails::Home), IDC_WEX_D_HOME_ZIP), L"20002");
            Choose(PageWindow(dialog, WexDetails::Work), IDC_WEX_D_WORK_COUNTRY, L"France");
            // The empty first row of a list is code 0.
            SendDlgItemMessageW(PageWindow(dialog, WexDetails::Company), IDC_WEX_D_OCCUPATION, CB_SETCURSEL, 0, 0);
            Type(GetDlgItem(PageWindow(dialog, WexDetails::Company), IDC_WEX_D_POSITION), L"Chief");
            Type(GetDlgItem(PageWindow(dialog, WexDetails::Phones), IDC_WEX_D_CELL_PHONE), L"+7 901");
            Pick(personal, 1965, 3, 10);
            Type(GetDlgItem(PageWindow(dialog, WexDetails::Origin), IDC_WEX_D_ORIGIN_CITY), L"Paris");
            Type(GetDlgItem(PageWindow(dialog, WexDetails::Interests), IDC_WEX_D_INTEREST_KEYS2), L"blues");
            HWND about = PageWindow(dialog, WexDetails::About);
            Type(GetDlgItem(about, IDC_WEX_D_ABOUT), L"Hello there");
            Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"my note");
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
            ASSERT_TRUE(server.WaitUntil([&] { return server.SavesApplied() == 9; })) << server.SavesApplied();
            for (const Bytes& frame : server.ClientSnacs(0x15, 0x02)) {
                MetaRequestRecord record;
                if (ReadMetaRequestRecord(frame, record) && record.subtype == 0x0C3A) saves.push_back(frame);
            }
            EXPECT_TRUE(IsWindow(dialog));
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
        });
        EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);
    }

    const char* const items[] = {
        "54 01 08 00 06 00 61 6e 6e 69 65 00",                              // display name
        "6c 02 04 00 22 4e 00 00",                                          // home zip 20002
        "b2 02 02 00 21 00",                                                // work country 33
        "cc 01 02 00 00 00 c2 01 08 00 06 00 43 68 69 65 66 00",            // occupation none, position
        "8a 02 09 00 07 00 2b 37 20 39 30 31 00",                           // cell phone
        "3a 02 06 00 ad 07 03 00 0a 00",                                    // birthday 1965-03-10
        "20 03 08 00 06 00 50 61 72 69 73 00",                              // city of origin
        "ea 01 0a 00 64 00 06 00 62 6f 6f 6b 73 00 ea 01 0a 00 71 00 06 00 62 6c 75 65 73 00"
        " ea 01 05 00 00 00 01 00 00 ea 01 05 00 00 00 01 00 00",           // the four interest rows
        "58 02 0e 00 0c 00 48 65 6c 6c 6f 20 74 68 65 72 65 00",            // about
    };
    ASSERT_EQ(saves.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(ToHex(saves[i]), ToHex(ExpectedSave(saves[i], items[i]))) << "page " << i;
    EXPECT_EQ(AccountString(id, L"WEX: notes"), L"my note");
    EXPECT_EQ(AccountString(id, L"WEX: nick name"), L"annie");
    EXPECT_EQ(AccountString(id, L"WEX: home zip"), L"20002");

    // Reopened: the pages show what the directory sends back.
    recorder->Clear();
    {
        Scripted<COwnDetailsDialog> dialog(id);
        dialog.steps.push_back([&] {
            ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
            RefreshOwnDetailsDialog(id);
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::General), IDC_WEX_D_NICK), L"annie");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Home), IDC_WEX_D_HOME_ZIP), L"20002");
            EXPECT_EQ(Selected(PageWindow(dialog, WexDetails::Work), IDC_WEX_D_WORK_COUNTRY), L"France");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Company), IDC_WEX_D_POSITION), L"Chief");
            EXPECT_EQ(Selected(PageWindow(dialog, WexDetails::Company), IDC_WEX_D_OCCUPATION), L"");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Phones), IDC_WEX_D_CELL_PHONE), L"+7 901");
            EXPECT_EQ(PickerDate(PageWindow(dialog, WexDetails::Personal)), "1965-3-10");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Origin), IDC_WEX_D_ORIGIN_CITY), L"Paris");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Interests), IDC_WEX_D_INTEREST_KEYS2), L"blues");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::About), IDC_WEX_D_ABOUT), L"Hello there");
            EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::About), IDC_WEX_D_NOTE), L"my note");
            // Nothing changed: confirming sends nothing more.
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
            Sleep(300);
            EXPECT_EQ(server.SavesApplied(), 9);
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
        });
        EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);
    }
    ExpectNoFaults();
}

TEST_F(WexDetailsPagesTest, OfflineNothingIsSentAndOnlyTheNoteIsStored)
{
    const unsigned id = CreateAccount();
    Scripted<COwnDetailsDialog> dialog(id);
    dialog.steps.push_back([&] {
        ASSERT_EQ(dialog.GetPageCount(), 9);
        HWND general = PageWindow(dialog, WexDetails::General);
        HWND about = PageWindow(dialog, WexDetails::About);
        // Without a stored date the picker starts at "none".
        EXPECT_EQ(PickerDate(PageWindow(dialog, WexDetails::Personal)), "none");
        // The note alone is the device's: it is kept, and nothing is said.
        Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"first note");
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        EXPECT_EQ(AccountString(id, L"WEX: notes"), L"first note");
        Sleep(200);
        EXPECT_EQ(Events(PMEV_SHOW_TEXT), 0u);

        // A change for the network refuses at its page, says why, keeps the edit on the page; the
        // note is stored all the same.
        Type(GetDlgItem(general, IDC_WEX_D_NICK), L"Offline name");
        Type(GetDlgItem(PageWindow(dialog, WexDetails::Phones), IDC_WEX_D_HOME_FAX), L"555");
        Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"second note");
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        EXPECT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
        EXPECT_EQ(AccountString(id, L"WEX: nick name"), L"(absent)");
        EXPECT_EQ(AccountString(id, L"WEX: home fax"), L"(absent)");
        EXPECT_EQ(AccountString(id, L"WEX: notes"), L"second note");
        EXPECT_EQ(ItemText(general, IDC_WEX_D_NICK), L"Offline name");
        EXPECT_TRUE(IsWindow(dialog));
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);
    std::vector<std::wstring> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], L"Your details can be saved only while you are online");
    EXPECT_TRUE(server.ClientSnacs(0x15, 0x02).empty());
}

// Without a stored birthday the keys alone give one: Space on the picker gives it today's date, to
// be changed with the arrows, and Space again takes it.
TEST_F(WexDetailsPagesTest, OfflineSpaceGivesAndTakesTheBirthday)
{
    const unsigned id = CreateAccount();
    SYSTEMTIME today{};
    GetLocalTime(&today);
    Scripted<COwnDetailsDialog> dialog(id);
    HWND personal = nullptr, picker = nullptr;
    std::string given, taken;
    // Through the dialog's own loop, as a key press comes.
    const auto space = [&] {
        PostMessageW(picker, WM_KEYDOWN, VK_SPACE, 0x00390001);
        PostMessageW(picker, WM_KEYUP, VK_SPACE, 0xC0390001);
    };
    dialog.steps.push_back([&] {
        personal = PageWindow(dialog, WexDetails::Personal);
        picker = GetDlgItem(personal, IDC_WEX_D_BIRTHDAY);
        SendMessageW(personal, WM_NEXTDLGCTL, WPARAM(picker), TRUE);
        EXPECT_EQ(PickerDate(personal), "none");
        space();
    });
    dialog.steps.push_back([&] {
        given = PickerDate(personal);
        space();
    });
    dialog.steps.push_back([&] {
        taken = PickerDate(personal);
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);
    EXPECT_EQ(given, std::to_string(today.wYear) + "-" + std::to_string(today.wMonth) + "-" + std::to_string(today.wDay));
    EXPECT_EQ(taken, "none");
}

// The directory's answer comes while the user edits, as a slow one does: the reload it brings
// refills what the user left alone and keeps what he changed, which goes out at "Update". Once
// stored, a field is his no more: the next answer shows it as the directory has it.
TEST_F(WexDetailsPagesTest, DetailsArrivingWhileTheUserEditsKeepHisChanges)
{
    const unsigned id = CreateAccount();
    SignOn(id);
    // A full-info request is answered only once the test lets it go (at the latest after ten seconds).
    auto held = std::make_shared<std::atomic<bool>>(true);
    server.SetResponder([held](const Wex::SnacPacket& snac, const Bytes& frame, std::vector<FakeWexServer::Answer>&) {
        MetaRequestRecord record;
        if (snac.family == 0x15 && snac.subtype == 0x02 && ReadMetaRequestRecord(frame, record) &&
            record.subtype == 0x04D0)
            for (int i = 0; i < 1000 && *held; ++i) Sleep(10);
        return false;
    });
    struct Release {
        std::shared_ptr<std::atomic<bool>> held;
        ~Release() { *held = false; }
    } release{held};
    Manager().SetAccountString(id, CZELString(L"WEX: notes"), CZELString(L"the note kept"), 0);

    Scripted<COwnDetailsDialog> dialog(id);
    dialog.steps.push_back([&] {
        HWND general = PageWindow(dialog, WexDetails::General);
        HWND home = PageWindow(dialog, WexDetails::Home);
        HWND work = PageWindow(dialog, WexDetails::Work);
        HWND personal = PageWindow(dialog, WexDetails::Personal);
        HWND interests = PageWindow(dialog, WexDetails::Interests);
        HWND about = PageWindow(dialog, WexDetails::About);
        Type(GetDlgItem(general, IDC_WEX_D_NICK), L"Nan");
        Choose(work, IDC_WEX_D_WORK_COUNTRY, L"France");
        Pick(personal, 1965, 3, 10);
        Type(GetDlgItem(interests, IDC_WEX_D_INTEREST_KEYS2), L"blues");
        Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"a note not kept yet");
        *held = false;
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
        RefreshOwnDetailsDialog(id);

        const std::string date = PickerDate(personal);
        const struct {
            const char* name;
            std::wstring shown, expected;
        } cases[] = {
            {"the nick typed", ItemText(general, IDC_WEX_D_NICK), L"Nan"},
            {"the work country chosen", Selected(work, IDC_WEX_D_WORK_COUNTRY), L"France"},
            {"the date picked", std::wstring(date.begin(), date.end()), L"1965-3-10"},
            {"the keywords typed", ItemText(interests, IDC_WEX_D_INTEREST_KEYS2), L"blues"},
            {"the note typed", ItemText(about, IDC_WEX_D_NOTE), L"a note not kept yet"},
            {"the first name left alone", ItemText(general, IDC_WEX_D_FIRST_NAME), L"Ann"},
            {"the home country left alone", Selected(home, IDC_WEX_D_HOME_COUNTRY), L"Russia"},
            {"a language left alone", Selected(personal, IDC_WEX_D_LANGUAGE1), L"English"},
            {"the other row's keywords", ItemText(interests, IDC_WEX_D_INTEREST_KEYS1), L"books"},
            {"the about text left alone", ItemText(about, IDC_WEX_D_ABOUT), L"Hi"},
        };
        for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.name;

        // Only the changes go out, one request for each page that has one.
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        ASSERT_TRUE(server.WaitUntil([&] { return server.SavesApplied() == 4; })) << server.SavesApplied();
        EXPECT_EQ(AccountString(id, L"WEX: notes"), L"a note not kept yet");
        EXPECT_EQ(server.Details(kOwnNumber).nick, "Nan");
        EXPECT_EQ(server.Details(kOwnNumber).interestKeys[1], "blues");

        // Changed elsewhere since: the next answer shows it, the fields just stored among them.
        DirectoryRecord changed = server.Details(kOwnNumber);
        changed.nick = "Nanny";
        changed.interestKeys[1] = "soul";
        server.SetDetails(kOwnNumber, changed);
        recorder->Clear();
        Manager().GetOwnDetailsPages(id, nullptr);
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
        RefreshOwnDetailsDialog(id);
        EXPECT_EQ(ItemText(general, IDC_WEX_D_NICK), L"Nanny");
        EXPECT_EQ(ItemText(interests, IDC_WEX_D_INTEREST_KEYS2), L"soul");
        EXPECT_EQ(Selected(work, IDC_WEX_D_WORK_COUNTRY), L"France");
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);

    const DirectoryRecord saved = server.Details(kOwnNumber);
    EXPECT_EQ(saved.firstName, "Ann");
    EXPECT_EQ(saved.homeCountry, 7u);
    EXPECT_EQ(saved.workCountry, 33u);
    EXPECT_EQ(saved.birthYear, 1965u);
    EXPECT_EQ(saved.birthMonth, 3);
    EXPECT_EQ(saved.birthDay, 10);
    EXPECT_EQ(saved.interests[0], 100u);
    EXPECT_EQ(saved.interestKeys[0], "books");
    EXPECT_EQ(saved.interests[1], 113u);
    EXPECT_EQ(Saves().size(), 4u);
    ExpectNoFaults();
}

TEST_F(WexDetailsPagesTest, AContactsPagesRefillFromTheReply)
{
    DirectoryRecord contact;
    contact.nick = "Five";
    contact.homeCountry = 7;
    contact.occupation = 5;
    contact.gender = 2;
    contact.marital = 20;
    contact.age = 0;
    contact.languages[0] = 5;
    contact.languages[1] = 0;
    contact.languages[2] = 7;
    contact.birthYear = 1965;
    contact.birthMonth = 3;
    contact.birthDay = 10;
    contact.interests[0] = 113;
    contact.interestKeys[0] = "jazz";
    contact.about = "About five";
    server.SetDetails(555, contact);
    const unsigned id = CreateAccount();
    SignOn(id);
    const int five = FindContact(id, "555");
    ASSERT_NE(five, 0);

    Scripted<CContactDetailsDialog> dialog(five);
    dialog.steps.push_back([&] {
        ASSERT_EQ(dialog.GetPageCount(), 9);
        EXPECT_TRUE(dialog.FindPage(6)->caption == L"Originally from");
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_NOTIFY));
        RefreshContactDetailsDialog(five);
        HWND general = PageWindow(dialog, WexDetails::General);
        EXPECT_EQ(ItemText(general, IDC_WEX_D_ACCOUNT), L"555");
        EXPECT_EQ(ItemText(general, IDC_WEX_D_NICK), L"Five");
        EXPECT_EQ(ItemText(general, IDC_WEX_D_ACCOUNT_LABEL), L"Account name");
        EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Home), IDC_WEX_D_HOME_COUNTRY), L"Russia");
        EXPECT_EQ(ItemText(PageWindow(dialog, WexDetails::Company), IDC_WEX_D_OCCUPATION), L"Computers");
        HWND personal = PageWindow(dialog, WexDetails::Personal);
        EXPECT_EQ(ItemText(personal, IDC_WEX_D_GENDER), L"Male");
        EXPECT_EQ(ItemText(personal, IDC_WEX_D_MARITAL), L"Married");
        EXPECT_EQ(ItemText(personal, IDC_WEX_D_AGE), L"");  // the directory's 0: not known
        EXPECT_EQ(ItemText(personal, IDC_WEX_D_AGE_LABEL), L"Age");
        EXPECT_EQ(ItemText(personal, IDC_WEX_D_LANGUAGES), L"Chinese;Czech");
        EXPECT_EQ(ItemText(personal, IDC_WEX_D_BIRTHDAY), Text(WexDetails::FormatBirthday(1965, 3, 10)));
        EXPECT_NE(ItemText(personal, IDC_WEX_D_BIRTHDAY).find(L"65"), std::wstring::npos);
        HWND interests = PageWindow(dialog, WexDetails::Interests);
        EXPECT_EQ(ItemText(interests, IDC_WEX_D_INTEREST1), L"Music");
        EXPECT_EQ(ItemText(interests, IDC_WEX_D_INTEREST_KEYS1), L"jazz");
        HWND about = PageWindow(dialog, WexDetails::About);
        EXPECT_EQ(ItemText(about, IDC_WEX_D_ABOUT), L"About five");
        // Only the note can be typed in.
        EXPECT_TRUE(GetWindowLongW(GetDlgItem(about, IDC_WEX_D_ABOUT), GWL_STYLE) & ES_READONLY);
        EXPECT_FALSE(GetWindowLongW(GetDlgItem(about, IDC_WEX_D_NOTE), GWL_STYLE) & ES_READONLY);
        Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"met at work");
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        CZELString note;
        EXPECT_TRUE(ContactListDataService->GetPropertyString(five, CZELString(L"WEX: notes"), note));
        EXPECT_EQ(Text(note), L"met at work");
        // The contact's details coming again while the note is being changed leave it as typed.
        Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"met at work, tw");
        recorder->Clear();
        Manager().GetContactDetailsPages(id, five, nullptr);
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_NOTIFY));
        RefreshContactDetailsDialog(five);
        EXPECT_EQ(ItemText(about, IDC_WEX_D_NOTE), L"met at work, tw");
        EXPECT_EQ(ItemText(about, IDC_WEX_D_ABOUT), L"About five");
        // Emptied, the note is stored empty, which the contact list reads as no note.
        Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"");
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        EXPECT_FALSE(ContactListDataService->GetPropertyString(five, CZELString(L"WEX: notes"), note));
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunContactDetailsDialog(&dialog, host), IDCANCEL);
    // The note never travels.
    for (const Bytes& frame : server.ClientSnacs(0x15, 0x02)) {
        MetaRequestRecord record;
        ASSERT_TRUE(ReadMetaRequestRecord(frame, record));
        EXPECT_EQ(record.subtype, 0x04D0u);
    }
    ExpectNoFaults();
}

// Control characters a peer or the directory put in a text (a line break, an escape, a tab) show as
// blanks in the fields of one line, on a contact's pages and on the user's own, and are kept as they
// came; the "about" text of several lines keeps its line breaks. Left as shown, such a text is no
// change: "Update" sends nothing for it.
TEST_F(WexDetailsPagesTest, ControlCharactersShowAsBlanksInFieldsOfOneLine)
{
    DirectoryRecord record = OwnRecord();
    record.nick = "An\x1B[1mnie";
    record.firstName = "A\tnn";
    record.homeCity = "Old\r\nTown";
    record.homeZip = "10\x07" "001";
    record.interestKeys[0] = "bo\nok\rs";
    record.about = "line one\r\nline two";
    server.SetDetails(kOwnNumber, record);
    server.SetDetails(555, record);
    const unsigned id = CreateAccount();
    SignOn(id);
    const int five = FindContact(id, "555");
    ASSERT_NE(five, 0);
    struct Shown {
        const char* name;
        WexDetails::Page page;
        int control;
        const wchar_t* text;
    } shown[] = {
        {"nick", WexDetails::General, IDC_WEX_D_NICK, L"An [1mnie"},
        {"first name", WexDetails::General, IDC_WEX_D_FIRST_NAME, L"A nn"},
        {"city", WexDetails::Home, IDC_WEX_D_HOME_CITY, L"Old  Town"},
        {"zip", WexDetails::Home, IDC_WEX_D_HOME_ZIP, L"10 001"},
        {"keywords", WexDetails::Interests, IDC_WEX_D_INTEREST_KEYS1, L"bo ok s"},
        {"about, of several lines", WexDetails::About, IDC_WEX_D_ABOUT, L"line one\r\nline two"},
    };
    auto check = [&](std::function<HWND(WexDetails::Page)> page) {
        for (const Shown& c : shown) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(ItemText(page(c.page), c.control), c.text);
        }
    };

    Scripted<CContactDetailsDialog> theirs(five);
    theirs.steps.push_back([&] {
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_NOTIFY));
        RefreshContactDetailsDialog(five);
        check([&](WexDetails::Page page) { return PageWindow(theirs, page); });
        SavePage(theirs, WexDetails::Home, L"wex_contact_details_controls_home.png");
        SoftKey(theirs, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunContactDetailsDialog(&theirs, host), IDCANCEL);
    CZELString nick;
    EXPECT_TRUE(ContactListDataService->GetPropertyString(five, CZELString(L"WEX: nick name"), nick));
    EXPECT_EQ(Text(nick), L"An\x1B[1mnie");

    recorder->Clear();
    Scripted<COwnDetailsDialog> own(id);
    own.steps.push_back([&] {
        Manager().GetOwnDetailsPages(id, nullptr);
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
        RefreshOwnDetailsDialog(id);
        check([&](WexDetails::Page page) { return PageWindow(own, page); });
        SavePage(own, WexDetails::General, L"wex_own_details_controls_general.png");
        // Untouched: nothing goes out.
        SoftKey(own, ID_ZELCOMMON_SOFTKEY_LEFT);
        Sleep(300);
        EXPECT_EQ(Saves().size(), 0u);
        // Another field edited: only its page's change goes out.
        Type(GetDlgItem(PageWindow(own, WexDetails::General), IDC_WEX_D_LAST_NAME), L"Li");
        SoftKey(own, ID_ZELCOMMON_SOFTKEY_LEFT);
        ASSERT_TRUE(server.WaitUntil([&] { return server.SavesApplied() == 1; }));
        SoftKey(own, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunOwnDetailsDialog(&own, host), IDCANCEL);
    const std::vector<Bytes> saves = Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(ToHex(saves[0]), ToHex(ExpectedSave(saves[0], TextItem(330, "Li"))));
    EXPECT_EQ(AccountString(id, L"WEX: home city"), L"Old\r\nTown");
    EXPECT_EQ(server.Details(kOwnNumber).nick, record.nick);
    ExpectNoFaults();
}

// Before the directory answers there is no age, and the directory says 0 for one it does not know:
// either way the page shows none, not an age of 0.
TEST_F(WexDetailsPagesTest, AnUnknownAgeShowsAsNone)
{
    const unsigned id = CreateAccount();
    const struct {
        const char* name;
        int age;  // -1: none stored
        const wchar_t* shown;
    } cases[] = {
        {"before an answer", -1, L""},
        {"the directory's 0", 0, L""},
        {"an age", 35, L"35"},
        {"past the signed half", 40000, L"40000"},
    };
    unsigned uin = 701;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int contact = ContactListDataService->FindOrAddContact(id, CZELString(std::to_wstring(uin++).c_str()));
        ASSERT_NE(contact, 0);
        if (c.age >= 0) {
            const short age = short(c.age);
            ContactListDataService->SetPropertyShort(contact, CZELString(L"WEX: age"), &age);
        }
        Scripted<CContactDetailsDialog> dialog(contact);
        dialog.steps.push_back([&] {
            ASSERT_EQ(dialog.GetPageCount(), 9);
            dialog.SelectPage(WexDetails::Personal);
            HWND personal = PageWindow(dialog, WexDetails::Personal);
            EXPECT_EQ(ItemText(personal, IDC_WEX_D_AGE), c.shown);
            EXPECT_EQ(ItemText(personal, IDC_WEX_D_AGE_LABEL), L"Age");
            if (c.age < 0) {
                ShowWindow(dialog, SW_SHOW);
                RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                for (int i = 0; i < 10; ++i) {
                    TestSupport::PumpMessages();
                    Sleep(10);
                }
                TestSupport::SaveScreenshot(dialog, false, L"wex_contact_details_age_unknown.png");
            }
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
        });
        EXPECT_EQ(RunContactDetailsDialog(&dialog, host), IDCANCEL);
    }
}

// The lookup lists are shared by every open set of pages: closing one set leaves them to the other.
TEST_F(WexDetailsPagesTest, ClosingOnePageSetLeavesTheListsToAnotherStillOpen)
{
    const unsigned id = CreateAccount();
    const int contact = ContactListDataService->FindOrAddContact(id, CZELString(L"777"));
    ASSERT_NE(contact, 0);
    const short russia = 7;
    ContactListDataService->SetPropertyShort(contact, CZELString(L"WEX: home country code"), &russia);
    auto drop = [](ZELTabDlg::PanList& pages) {
        for (int i = 0; i < pages.GetCount(); ++i) delete dynamic_cast<UI::CZELWMUI_SettingsPan*>(pages[i]);
        pages = ZELTabDlg::PanList();
    };
    ZELTabDlg::PanList own, theirs;
    Manager().GetOwnDetailsPages(id, &own);
    Manager().GetContactDetailsPages(id, contact, &theirs);
    ASSERT_EQ(own.GetCount(), 9);
    ASSERT_EQ(theirs.GetCount(), 9);
    drop(own);
    // The contact's pages fill after the other set has gone, and still find the countries.
    HWND home = dynamic_cast<UI::CZELWMUI_SettingsPan*>(theirs[WexDetails::Home])->Create(host);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(ItemText(home, IDC_WEX_D_HOME_COUNTRY), L"Russia");
    drop(theirs);
}

// A stored text longer than typing allows shows whole and, left as it is, is no change: "Update"
// sends nothing for it, on line or off. Edited, it goes out cut to what the item carries.
TEST_F(WexDetailsPagesTest, LongStoredTextsGoOutOnlyWhenEdited)
{
    const std::string about(600, 'a'), nick(300, 'n'), keywords(300, 'k');
    const unsigned id = CreateAccount();

    // Off line an untouched dialog is no change: nothing is refused, the note is kept.
    Manager().SetAccountString(id, CZELString(L"WEX: about"), CZELString(std::wstring(about.begin(), about.end()).c_str()), 0);
    {
        Scripted<COwnDetailsDialog> dialog(id);
        dialog.steps.push_back([&] {
            HWND about = PageWindow(dialog, WexDetails::About);
            EXPECT_EQ(ItemText(about, IDC_WEX_D_ABOUT).size(), 600u);
            Type(GetDlgItem(about, IDC_WEX_D_NOTE), L"offline note");
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
            EXPECT_EQ(AccountString(id, L"WEX: notes"), L"offline note");
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
        });
        EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);
    }
    Sleep(200);
    EXPECT_TRUE(Warnings().empty());

    DirectoryRecord record = OwnRecord();
    record.about = about;
    record.nick = nick;
    record.interestKeys[0] = keywords;
    server.SetDetails(kOwnNumber, record);
    SignOn(id);
    Scripted<COwnDetailsDialog> dialog(id);
    dialog.steps.push_back([&] {
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
        RefreshOwnDetailsDialog(id);
        HWND general = PageWindow(dialog, WexDetails::General);
        HWND interests = PageWindow(dialog, WexDetails::Interests);
        HWND about = PageWindow(dialog, WexDetails::About);
        EXPECT_EQ(ItemText(general, IDC_WEX_D_NICK).size(), 300u);
        EXPECT_EQ(ItemText(interests, IDC_WEX_D_INTEREST_KEYS1).size(), 300u);
        EXPECT_EQ(ItemText(about, IDC_WEX_D_ABOUT).size(), 600u);

        // Untouched: nothing goes out.
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        Sleep(300);
        EXPECT_EQ(Saves().size(), 0u);

        // Another interest row edited: the four rows go together, the long keywords cut as the
        // item allows; the long display name and "about" stay out.
        Type(GetDlgItem(interests, IDC_WEX_D_INTEREST_KEYS2), L"blues");
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        ASSERT_TRUE(server.WaitUntil([&] { return server.SavesApplied() == 1; }));
        // The row shows what was kept, so the next "Update" finds no change in it.
        EXPECT_EQ(ItemText(interests, IDC_WEX_D_INTEREST_KEYS1), std::wstring(254, L'k'));

        // "About" with its last letter taken away: sent cut.
        HWND text = GetDlgItem(about, IDC_WEX_D_ABOUT);
        SendMessageW(text, EM_SETSEL, 599, 600);
        SendMessageW(text, WM_CLEAR, 0, 0);
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        ASSERT_TRUE(server.WaitUntil([&] { return server.SavesApplied() == 2; }));
        EXPECT_EQ(ItemText(about, IDC_WEX_D_ABOUT), std::wstring(255, L'a'));
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        Sleep(300);
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);

    const std::vector<Bytes> saves = Saves();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(ToHex(saves[0]), ToHex(ExpectedSave(saves[0], InterestItem(100, keywords.substr(0, 254)) + " " +
                                                               InterestItem(113, "blues") + " " + InterestItem(0, "") +
                                                               " " + InterestItem(0, ""))));
    EXPECT_EQ(ToHex(saves[1]), ToHex(ExpectedSave(saves[1], TextItem(0x0258, about.substr(0, 255)))));
    const DirectoryRecord saved = server.Details(kOwnNumber);
    EXPECT_EQ(saved.nick, nick);
    EXPECT_EQ(saved.about, about.substr(0, 255));
    EXPECT_EQ(AccountString(id, L"WEX: nick name").size(), 300u);
    EXPECT_EQ(AccountString(id, L"WEX: about").size(), 255u);
    EXPECT_TRUE(Warnings().empty());
    ExpectNoFaults();
}

// Codes the shipped lists do not hold show no row and are kept: a change elsewhere on their page
// sends them as they are, or not at all; a row the user picks replaces them.
TEST_F(WexDetailsPagesTest, CodesTheListsLackAreKeptUnlessTheUserPicksARow)
{
    DirectoryRecord record = OwnRecord();
    record.homeCountry = 41;  // none of the shipped countries
    record.occupation = 30;
    record.languages[0] = 3;
    record.interests[0] = 160;
    record.country = 41;
    server.SetDetails(kOwnNumber, record);
    const unsigned id = CreateAccount();
    SignOn(id);
    Scripted<COwnDetailsDialog> dialog(id);
    dialog.steps.push_back([&] {
        ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
        RefreshOwnDetailsDialog(id);
        HWND home = PageWindow(dialog, WexDetails::Home);
        HWND company = PageWindow(dialog, WexDetails::Company);
        HWND personal = PageWindow(dialog, WexDetails::Personal);
        HWND origin = PageWindow(dialog, WexDetails::Origin);
        HWND interests = PageWindow(dialog, WexDetails::Interests);
        EXPECT_EQ(Selected(home, IDC_WEX_D_HOME_COUNTRY), L"(none)");
        EXPECT_EQ(Selected(company, IDC_WEX_D_OCCUPATION), L"(none)");
        EXPECT_EQ(Selected(personal, IDC_WEX_D_LANGUAGE1), L"(none)");
        EXPECT_EQ(Selected(personal, IDC_WEX_D_LANGUAGE2), L"Russian");
        EXPECT_EQ(Selected(interests, IDC_WEX_D_INTEREST1), L"(none)");
        dialog.SelectPage(WexDetails::Home);
        ShowWindow(dialog, SW_SHOW);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        TestSupport::PumpMessages();
        TestSupport::SaveScreenshot(dialog, false, L"wex_own_details_unknown_country.png");

        // Untouched: nothing goes out.
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        Sleep(300);
        EXPECT_EQ(Saves().size(), 0u);

        Type(GetDlgItem(home, IDC_WEX_D_HOME_CITY), L"Bern");                   // the country stays out
        Choose(personal, IDC_WEX_D_LANGUAGE3, L"German");                        // the first language goes as it is
        Type(GetDlgItem(interests, IDC_WEX_D_INTEREST_KEYS2), L"blues");         // so does the first interest
        SendDlgItemMessageW(company, IDC_WEX_D_OCCUPATION, CB_SETCURSEL, 0, 0);  // the user clears it
        Choose(origin, IDC_WEX_D_ORIGIN_COUNTRY, L"Finland");                    // the user picks another
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
        ASSERT_TRUE(server.WaitUntil([&] { return server.SavesApplied() == 5; })) << server.SavesApplied();
        Sleep(300);
        SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
    });
    EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);

    EXPECT_EQ(Saves().size(), 5u);
    const DirectoryRecord saved = server.Details(kOwnNumber);
    EXPECT_EQ(saved.homeCity, "Bern");
    EXPECT_EQ(saved.homeCountry, 41u);
    EXPECT_EQ(saved.occupation, 0u);
    EXPECT_EQ(saved.languages[0], 3);
    EXPECT_EQ(saved.languages[1], 40);
    EXPECT_EQ(saved.languages[2], 18);
    EXPECT_EQ(saved.interests[0], 160u);
    EXPECT_EQ(saved.interestKeys[0], "books");
    EXPECT_EQ(saved.interestKeys[1], "blues");
    EXPECT_EQ(saved.country, 358u);
    ExpectNoFaults();
}

// A birth date the picker cannot show (past its years, a day the month lacks) shows as "none" and,
// left so, is no change: neither an untouched "Update" nor a change elsewhere on its page clears
// it in the directory.
TEST_F(WexDetailsPagesTest, ABirthDateThePickerCannotShowIsKeptUnlessTheUserPicksOne)
{
    const unsigned id = CreateAccount();
    SignOn(id);
    const struct {
        const char* name;
        unsigned year;
        unsigned char month, day;
    } cases[] = {
        {"past the picker's years", 2100, 1, 1},
        {"a day the month lacks", 1900, 2, 30},
    };
    int saves = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectoryRecord record = OwnRecord();
        record.birthYear = c.year;
        record.birthMonth = c.month;
        record.birthDay = c.day;
        server.SetDetails(kOwnNumber, record);
        recorder->Clear();
        Scripted<COwnDetailsDialog> dialog(id);
        dialog.steps.push_back([&] {
            ASSERT_TRUE(recorder->WaitFor(PMEV_DETAILS_RECEIVED));
            RefreshOwnDetailsDialog(id);
            HWND personal = PageWindow(dialog, WexDetails::Personal);
            EXPECT_EQ(PickerDate(personal), "none");

            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
            Sleep(300);
            EXPECT_EQ(server.SavesApplied(), saves);

            Type(GetDlgItem(personal, IDC_WEX_D_HOMEPAGE), L"other.page");
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_LEFT);
            ++saves;
            ASSERT_TRUE(server.WaitUntil([&] { return server.SavesApplied() == saves; })) << server.SavesApplied();
            SoftKey(dialog, ID_ZELCOMMON_SOFTKEY_RIGHT);
        });
        EXPECT_EQ(RunOwnDetailsDialog(&dialog, host), IDCANCEL);
        const DirectoryRecord saved = server.Details(kOwnNumber);
        EXPECT_EQ(saved.homepage, "other.page");
        EXPECT_EQ(saved.birthYear, c.year);
        EXPECT_EQ(saved.birthMonth, c.month);
        EXPECT_EQ(saved.birthDay, c.day);
    }
    EXPECT_EQ(Saves().size(), size_t(saves));
    ExpectNoFaults();
}
