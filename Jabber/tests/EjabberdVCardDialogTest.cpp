// The details dialogs against a real ejabberd (mod_vcard, mod_admin_extra) and the second party
// (peers/xmpp_party.py): the own details typed on every pane reach the server once, read back there,
// by the party and by a fresh program folder; a contact's details show the party's vCard, and the
// note on it never leaves this device. A relay in front of the server sees what the program sends.
#include "Zel/net/tests/PeerSupport.h"

#include "Jabber/tests/DetailsDialogDriver.h"
#include "Jabber/tests/ExtrasTestSupport.h"
#include "Jabber/tests/StanzaText.h"
#include "Jabber/tests/XmppRelay.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "ZELCommon/ZELTime.h"

#include <gtest/gtest.h>

#ifndef JABBER_TEST_PEERS_DIR
#error "JABBER_TEST_PEERS_DIR: the Unix folder of the second party's script"
#endif

namespace {

using namespace VCardDialogTest;
using DialogTest::WithDialog;
using JabberTest::Host;
using JabberTest::PluginLibrary;

// A field of the own details: the pane (by a control only it has), the control, the key behind it
// and what the test types (a carriage return types a line break).
struct PaneField {
    // pane is not an index but the id of a control: Page(dialog, pane) finds the page that holds
    // it. One control may serve as both pane and id, as IDC_JB_VC_COMPANY does.
    int pane, id;
    const wchar_t* key;
    std::wstring typed;
};

// What a typed text is stored as.
std::wstring StoredAs(const std::wstring& typed)
{
    // A line feed is added after each carriage return, so the 20 characters of the typed home
    // street become 21. Typed texts hold no line feed of their own; one after a carriage return
    // would come out twice.
    std::wstring out;
    for (wchar_t c : typed) {
        out += c;
        if (c == L'\r') out += L'\n';
    }
    return out;
}

// One table drives the typing, the check of the party's card and the check of the fresh program's
// dialog, so a new row is covered by all three. Gender, birthday and note are handled apart from
// it. The display name must stay first, because the test compares the server's FN with
// OwnFields()[0].
const std::vector<PaneField>& OwnFields()
{
    static const std::vector<PaneField> fields = {
        {IDC_JB_VC_JID_LABEL, IDC_JB_VC_DISPLAY_NAME, DisplayName, L"\x0410\x043b\x0438\x0441\x0430 & Co"},
        {IDC_JB_VC_JID_LABEL, IDC_JB_VC_FIRST_NAME, FirstName, L"\x0410\x043b\x0438\x0441\x0430"},
        {IDC_JB_VC_JID_LABEL, IDC_JB_VC_MIDDLE_NAME, MiddleName, L"\"M\""},
        {IDC_JB_VC_JID_LABEL, IDC_JB_VC_LAST_NAME, LastName, L"Smith & <Sons>"},
        {IDC_JB_VC_HOME_EMAIL, IDC_JB_VC_HOME_COUNTRY, HomeCountry, L"\x0420\x043e\x0441\x0441\x0438\x044f"},
        {IDC_JB_VC_HOME_EMAIL, IDC_JB_VC_HOME_STATE, HomeState, L"Home state"},
        {IDC_JB_VC_HOME_EMAIL, IDC_JB_VC_HOME_CITY, HomeCity, L"Town & Co"},
        {IDC_JB_VC_HOME_EMAIL, IDC_JB_VC_HOME_ZIP, HomeZip, L"101000"},
        {IDC_JB_VC_HOME_EMAIL, IDC_JB_VC_HOME_STREET, HomeAddress, L"Main street 1\rflat 2"},
        {IDC_JB_VC_HOME_EMAIL, IDC_JB_VC_HOME_EMAIL, HomeEmail, L"alice@home.example"},
        {IDC_JB_VC_WORK_EMAIL, IDC_JB_VC_WORK_COUNTRY, WorkCountry, L"Work land"},
        {IDC_JB_VC_WORK_EMAIL, IDC_JB_VC_WORK_STATE, WorkState, L"Work state"},
        {IDC_JB_VC_WORK_EMAIL, IDC_JB_VC_WORK_CITY, WorkCity, L"Work city"},
        {IDC_JB_VC_WORK_EMAIL, IDC_JB_VC_WORK_ZIP, WorkZip, L"20500"},
        {IDC_JB_VC_WORK_EMAIL, IDC_JB_VC_WORK_STREET, WorkAddress, L"Office 5"},
        {IDC_JB_VC_WORK_EMAIL, IDC_JB_VC_WORK_EMAIL, WorkEmail, L"alice@work.example"},
        {IDC_JB_VC_COMPANY, IDC_JB_VC_COMPANY, WorkCompany, L"Acme & Co"},
        {IDC_JB_VC_COMPANY, IDC_JB_VC_DEPARTMENT, WorkDepartment, L"R&D"},
        {IDC_JB_VC_COMPANY, IDC_JB_VC_POSITION, WorkPosition, L"Lead"},
        {IDC_JB_VC_HOME_PHONE, IDC_JB_VC_HOME_PHONE, HomePhone, L"+7 495 1"},
        {IDC_JB_VC_HOME_PHONE, IDC_JB_VC_HOME_FAX, HomeFax, L"+7 495 2"},
        {IDC_JB_VC_HOME_PHONE, IDC_JB_VC_CELL_PHONE, CellPhone, L"+7 900 3"},
        {IDC_JB_VC_HOME_PHONE, IDC_JB_VC_WORK_PHONE, WorkPhone, L"+1 555 4"},
        {IDC_JB_VC_HOME_PHONE, IDC_JB_VC_WORK_FAX, WorkFax, L"+1 555 5"},
        {IDC_JB_VC_BIRTHDAY, IDC_JB_VC_HOME_PAGE, HomePage, L"http://alice.example/?a=1&b=2"},
        {IDC_JB_VC_ABOUT, IDC_JB_VC_ABOUT, About, L"first line & more\rsecond \x0441\x0442\x0440\x043e\x043a\x0430"},
    };
    return fields;
}

// The note is plain ASCII without characters that XML escapes, so in a stanza it would appear byte
// for byte as written here, and a plain search finds it.
const wchar_t kNote[] = L"private note, never sent";

// One program: its own folder, bus and core, its dialogs bound to them while it is the current one.
struct Program {
    Services::CServicesManager bus;
    Host host{bus};
    unsigned id = 0;

    void Current()
    {
        ProtocolsManagerService = host.manager.get();
        ContactListDataService = host.contactList.get();
    }
    // A global is cleared while it still points to this program, so a program that ends late does
    // not cut off another made current after it. The body runs before host is destroyed, so its
    // pointers can still be compared.
    ~Program()
    {
        if (ProtocolsManagerService == host.manager.get()) ProtocolsManagerService = nullptr;
        if (ContactListDataService == host.contactList.get()) ContactListDataService = nullptr;
    }
};

struct VCardPeers {
    PeerTest::LinuxPeer server;
    std::string failures;

    VCardPeers()
    {
        if (!server.Start("ejabberd", {"admin-extra", "user=alice:alicepw", "user=bob:bobpw",
                                       "ctl=set_vcard alice localhost FN Before",
                                       "ctl=add_rosteritem alice localhost bob localhost Bob Friends both"}))
            failures = server.Failure();
    }
};

// The published vCards among what the client sent (a request carries more attributes).
size_t Publications(XmppTest::XmppRelay& relay)
{
    // ClientBytes holds what has gone through this relay so far, so the count adds up over the
    // programs that share it: 1 after the first save, 2 after the fresh program's.
    const std::string bytes = relay.ClientBytes();
    const std::string mark = "<vCard xmlns='vcard-temp'>";
    size_t count = 0;
    for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) ++count;
    return count;
}

class EjabberdVCardDialogTest : public PeerTest::SharedPeers<VCardPeers> {
protected:
    EjabberdVCardDialogTest() { plugin.SetTimings(300, 0); }
    ~EjabberdVCardDialogTest() override { plugin.SetTimings(15000, 60000); }

    // The program signed in as user through the relay; false when it did not get on line.
    bool SignIn(Program& program, const wchar_t* user, const wchar_t* password)
    {
        program.id = program.host.CreateAccount(GUID_XMPP_PROTOCOL);
        // The account gets the relay's port and not the server's, which is what lets the tests see
        // its traffic. Current() comes last, so after a failed login the dialog globals stay as
        // they were.
        program.host.Configure(program.id, user, password, relay->Port());
        program.host.SetStatus(program.id, AccountStatus::Online);
        if (!program.host.WaitForStatuses(program.id, {AccountStatus::Connecting, AccountStatus::Online}, 30000))
            return false;
        program.host.Settle(program.id);
        program.Current();
        return true;
    }

    // Events are counted from the start of the program, so n is a total and not a number since the
    // last call: the second opening of a contact's dialog waits for 2.
    bool WaitEvents(Program& program, int code, size_t n)
    {
        return TestSupport::WaitUntil([&] { return program.host.EventsOf(program.id, code).size() >= n; }, 20000);
    }

    // A failed command returns its output inside "(failed: ...)" and asserts nothing. The check
    // for the missing birthday needs that text: it looks for error_no_value_found in it, whether
    // or not the command counted as failed. Trailing line ends are cut so that values compare
    // exactly.
    std::string Ctl(const std::string& arguments)
    {
        std::string output;
        if (!peers->server.Control(arguments, &output)) return "(failed: " + output + ")";
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        return output;
    }

    // The party connects to the server's own port, past the relay, so a card it publishes is not
    // counted as the program's.
    std::string Party(const std::vector<std::string>& arguments)
    {
        return JabberTest::RunParty(peers->server.Port(), arguments);
    }

    void SetUp() override
    {
        PeerTest::SharedPeers<VCardPeers>::SetUp();
        // The base SetUp runs first, since the relay needs the server's port from peers. Each test
        // gets a new relay, so its count starts at 0.
        if (peers) relay.reset(new XmppTest::XmppRelay(peers->server.Port()));
    }

    PluginLibrary plugin;
    std::unique_ptr<XmppTest::XmppRelay> relay;
    ReloadWindow reload;
};

TEST_F(EjabberdVCardDialogTest, OwnDetailsTypedOnEveryPaneArePublishedOnceAndReadBackEverywhere)
{
    ZEL_REQUIRE_DISPLAY();
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_TRUE(peers->failures.empty()) << peers->failures;
    {
        // This program ends with the block, before the fresh one is made, so what the fresh one
        // shows later has come from the server and not from this one's memory.
        Program program;
        ASSERT_TRUE(SignIn(program, L"alice", L"alicepw")) << ::testing::PrintToString(program.host.Statuses(program.id));
        WithDialog([&] { ShowOwnDetailsDialog(nullptr, program.id); },
                   [&](HWND dialog) {
                       // Opened on line: asked once, and reloaded with the server's vCard.
                       ASSERT_TRUE(WaitEvents(program, PMEV_DETAILS_RECEIVED, 1));
                       // The reload puts the server's values into the fields, so it has to come
                       // before the typing; after it, the typed text would be overwritten.
                       reload.Own(program.id);
                       EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_JID_LABEL), IDC_JB_VC_DISPLAY_NAME), L"Before");
                       for (const PaneField& field : OwnFields()) {
                           HWND pane = Page(dialog, field.pane);
                           ASSERT_NE(pane, nullptr) << field.pane;
                           Type(GetDlgItem(pane, field.id), field.typed);
                       }
                       HWND personal = Page(dialog, IDC_JB_VC_BIRTHDAY);
                       PickGender(personal, L"Female");
                       // 29 February exists in leap years alone, 1980 being one, so a date checked
                       // against the wrong year or moved by a day would show.
                       PickDate(personal, 1980, 2, 29);
                       Type(GetDlgItem(Page(dialog, IDC_JB_VC_ABOUT), IDC_JB_VC_NOTE), kNote);
                       // SendMessage returns once the dialog has handled the save, but the stanza
                       // may leave later, so the publication is waited for. The right key is
                       // posted: that call returns without waiting for the dialog to act on it.
                       SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
                       EXPECT_TRUE(TestSupport::WaitUntil([&] { return Publications(*relay) == 1; }, 10000));
                       PostMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
                   });
        program.host.Settle(program.id);
        // The wait in the dialog ends at the first publication. This pause gives an unwanted
        // second one time to pass the relay before the count is taken again.
        Sleep(500);
        EXPECT_EQ(Publications(*relay), 1u);
    }

    // The server has it.
    EXPECT_EQ(Ctl("get_vcard alice localhost FN"), Utf8(StoredAs(OwnFields()[0].typed)));
    EXPECT_EQ(Ctl("get_vcard2 alice localhost ORG ORGNAME"), "Acme & Co");
    EXPECT_EQ(Ctl("get_vcard alice localhost BDAY"), "1980-2-29");
    EXPECT_EQ(Ctl("get_vcard alice localhost GENDER"), "Female");
    EXPECT_EQ(Ctl("get_vcard alice localhost URL"), "http://alice.example/?a=1&b=2");

    // So does the second party, field by field.
    const std::string output = Party({"--fetch-vcard", "alice@localhost"});
    // The card comes in Base64, so its own line breaks cannot end the output line early. What
    // stands between the 12 characters of the mark and the next newline is decoded; without a
    // newline end is npos, and substr takes the rest.
    const std::string mark = "EVENT vcard ";
    const size_t at = output.find(mark);
    ASSERT_NE(at, std::string::npos) << output;
    const size_t end = output.find('\n', at);
    std::unique_ptr<XmlElement> vcard =
        JabberTest::ParseStanza(Sasl::Base64Decode(output.substr(at + mark.size(), end - at - mark.size())));
    ASSERT_TRUE(vcard) << output;
    Memory there;
    FillVCardValues(*vcard, there);
    for (const PaneField& field : OwnFields())
        EXPECT_EQ(there.texts[field.key], StoredAs(field.typed)) << Utf8(field.key);
    EXPECT_EQ(there.texts[Gender], L"Female");
    EXPECT_EQ(there.numbers[BirthYear], 1980);
    EXPECT_EQ(there.numbers[BirthMonth], 2);
    EXPECT_EQ(there.numbers[BirthDay], 29);
    // The note stays here.
    EXPECT_EQ(relay->ClientBytes().find(Utf8(kNote)), std::string::npos);
    EXPECT_EQ(output.find(Utf8(kNote)), std::string::npos);

    // A fresh program folder signed in as the same user shows them all once the answer came, and
    // without the note; there "no date" is saved and published.
    Program fresh;
    ASSERT_TRUE(SignIn(fresh, L"alice", L"alicepw"));
    WithDialog([&] { ShowOwnDetailsDialog(nullptr, fresh.id); },
               [&](HWND dialog) {
                   ASSERT_TRUE(WaitEvents(fresh, PMEV_DETAILS_RECEIVED, 1));
                   reload.Own(fresh.id);
                   for (const PaneField& field : OwnFields())
                       EXPECT_EQ(Text(Page(dialog, field.pane), field.id), StoredAs(field.typed)) << Utf8(field.key);
                   HWND personal = Page(dialog, IDC_JB_VC_BIRTHDAY);
                   EXPECT_EQ(PickedGender(personal), L"Female");
                   EXPECT_EQ(PickedDate(personal), "1980-2-29");
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_ABOUT), IDC_JB_VC_NOTE), L"");

                   // Three zeros pick "no date". Saving sends the card again, which makes it the
                   // second publication through this relay.
                   PickDate(personal, 0, 0, 0);
                   SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
                   EXPECT_TRUE(TestSupport::WaitUntil([&] { return Publications(*relay) == 2; }, 10000));
                   PostMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
               });
    fresh.host.Settle(fresh.id);
    // No date: the vCard has no birthday.
    EXPECT_NE(Ctl("get_vcard alice localhost BDAY").find("error_no_value_found"), std::string::npos);
    // The name is still there, so the second save published a card with its other values and
    // dropped the date alone.
    EXPECT_EQ(Ctl("get_vcard alice localhost FN"), Utf8(StoredAs(OwnFields()[0].typed)));
}

TEST_F(EjabberdVCardDialogTest, TheContactsDetailsShowThePartysVCardAndTheNoteStaysHere)
{
    ZEL_REQUIRE_DISPLAY();
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_TRUE(peers->failures.empty()) << peers->failures;
    // This card has forms the own details do not use: gender in lower case, a date padded with
    // zeros, a nickname beside FN and a bare line feed in DESC. The dialog must show them as Male,
    // a date in 1990, bobby, and a carriage return with a line feed.
    const std::string card =
        "<vCard xmlns='vcard-temp'><FN>Bob Party</FN><NICKNAME>bobby</NICKNAME><N><GIVEN>Bob</GIVEN><FAMILY>Party</FAMILY>"
        "</N><GENDER>male</GENDER><BDAY>1990-07-04</BDAY><TEL><CELL/><NUMBER>+7 900</NUMBER></TEL><ADR><HOME/>"
        "<LOCALITY>Town &amp; Co</LOCALITY><CTRY>XY</CTRY></ADR><ORG><ORGNAME>Party Ltd</ORGNAME></ORG>"
        "<DESC>one\ntwo</DESC></vCard>";
    const std::string published = Party({"--publish-vcard", card});
    // The party's event confirms that the server took the card before alice asks for it; otherwise
    // the dialog could be filled from an empty answer.
    ASSERT_NE(published.find("EVENT vcard_published result"), std::string::npos) << published;

    Program program;
    ASSERT_TRUE(SignIn(program, L"alice", L"alicepw"));
    const int bob = JabberTest::WaitForListedContact(program.host, program.id, L"bob@localhost");
    ASSERT_NE(bob, 0);
    WithDialog([&] { ShowContactDetailsDialog(nullptr, bob); },
               [&](HWND dialog) {
                   ASSERT_TRUE(WaitEvents(program, PMEV_DETAILS_NOTIFY, 1));
                   reload.Contact(bob);
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_JID_LABEL), IDC_JB_VC_JID), L"bob@localhost");
                   // NICKNAME wins over FN: the card has Bob Party as FN, and yet bobby is
                   // displayed.
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_JID_LABEL), IDC_JB_VC_DISPLAY_NAME), L"bobby");
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_JID_LABEL), IDC_JB_VC_FIRST_NAME), L"Bob");
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_HOME_EMAIL), IDC_JB_VC_HOME_CITY), L"Town & Co");
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_COMPANY), IDC_JB_VC_COMPANY), L"Party Ltd");
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_HOME_PHONE), IDC_JB_VC_CELL_PHONE), L"+7 900");
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_BIRTHDAY), IDC_JB_VC_GENDER), L"Male");
                   ExpectDateOnly(Text(Page(dialog, IDC_JB_VC_BIRTHDAY), IDC_JB_VC_BIRTHDAY), L"1990");
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_ABOUT), IDC_JB_VC_ABOUT), L"one\r\ntwo");
                   Type(GetDlgItem(Page(dialog, IDC_JB_VC_ABOUT), IDC_JB_VC_NOTE), kNote);
                   SendMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_LEFT, 0);
                   PostMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
               });
    WithDialog([&] { ShowContactDetailsDialog(nullptr, bob); },
               [&](HWND dialog) {
                   // The event of the first opening still counts, so the second answer makes 2.
                   // The reload then brings in the server's card, which has no note, and the note
                   // saved on this device must survive it.
                   ASSERT_TRUE(WaitEvents(program, PMEV_DETAILS_NOTIFY, 2));
                   reload.Contact(bob);
                   EXPECT_EQ(Text(Page(dialog, IDC_JB_VC_ABOUT), IDC_JB_VC_NOTE), kNote);
                   PostMessageW(dialog, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
               });
    program.host.Settle(program.id);
    EXPECT_EQ(relay->ClientBytes().find(Utf8(kNote)), std::string::npos);
    // Saving a contact's details publishes nothing, unlike saving one's own.
    EXPECT_EQ(Publications(*relay), 0u);
}

}  // namespace
