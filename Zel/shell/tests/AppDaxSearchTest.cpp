// Searches in the whole program, with the real Dax plug-in against its fake MRIM servers, as a user
// meets them: a search by e-mail whose directory answers with a full page of people, closed and run
// again several times in one run, lists them every time, and strangers who write afterwards still
// meet the anti-spam question; a stranger who wrote before he showed among the results is still the
// filter's, and his right answer is thanked and lets his next message through; "Send message" on a
// row opens the chat on the list contact it makes, and the row leaves nothing behind.
#include "Zel/shell/tests/AppDaxSupport.h"

#include "Dax/DaxResources.h"
#include "Dax/proto/MrimRequests.h"
#include "Zel/chat/ChatDlg.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/prefs/SearchDialog.h"
#include "Zel/prefs/tests/DialogScript.h"

#include <string>
#include <vector>

using namespace AppTest;
using MrimTest::Wire;

namespace {

const int kResultsList = 1022;

class AppDaxSearch : public AppWithDaxAccount {
protected:
    AppDaxSearch() : AppWithDaxAccount(L"AppDaxSearchTest") {}

    // The open search dialog's window once it stands, else null.
    static HWND SearchWindow()
    {
        CSearchDialog* dialog = CurrentSearchDialog();
        HWND window = dialog ? HWND(*dialog) : nullptr;
        return window && IsWindowVisible(window) && IsWindowEnabled(window) ? window : nullptr;
    }

    // A script's step: types an address in the open dialog's e-mail page and presses Search.
    static bool SearchByEmail()
    {
        HWND dialog = SearchWindow();
        TabPage* page = dialog ? CurrentSearchDialog()->FindPage(0) : nullptr;
        HWND field = page && page->window ? GetDlgItem(HWND(*page->window), IDC_SEARCH_EMAIL) : nullptr;
        if (!field) return false;
        PrefsTest::Type(field, L"someone@example.org");
        PrefsTest::LeftSoftKey(dialog);
        return true;
    }

    // A script's step: once the directory has been asked more than asked times, answers the request
    // after those with a page holding these people (addresses), and counts it.
    bool AnswerSearch(int& asked, const std::vector<std::string>& people)
    {
        MrimTest::ReceivedPacket request;
        if (!server->WaitFor(Mrim::CmdDirectoryRequest, request, asked + 1, 0)) return false;
        ++asked;
        Wire page;
        page.U32(1).U32(2).U32(unsigned(people.size())).U32(0).Lps("Username").Lps("Domain");
        for (const std::string& address : people) {
            const size_t at = address.find('@');
            page.Lps(address.substr(0, at)).Lps(address.substr(at + 1));
        }
        server->SendPacket(Mrim::CmdAnketaInfo, request.header.sequence, page);
        return true;
    }

    struct Outcome {
        size_t rows = 0;
        int rowContact = 0;   // the first row's contact as the search gave it
        int chatContact = 0;  // the one its "Send message" opened the chat on
        std::vector<int> shown;  // every row's contact as the search gave it
        std::vector<int> after;  // and as the rows held them when the dialog closed
    };

    static std::vector<int> RowContacts(CSearchDialog& dialog)
    {
        std::vector<int> ids;
        for (const SearchResultEntry& entry : dialog.Results()) ids.push_back(entry.contactId);
        return ids;
    }

    // Opens "Add/find users", searches by e-mail and answers with a page of the directory holding
    // these people (addresses); then, when asked, "Send message" on the first row, and the dialog
    // closes.
    Outcome SearchAndClose(const std::vector<std::string>& people, bool sendToFirst = false)
    {
        using namespace PrefsTest;
        DialogScript script;
        Outcome outcome;
        int asked = server->Count(Mrim::CmdDirectoryRequest);
        script.Then(&SearchByEmail);
        script.Then([&] { return AnswerSearch(asked, people); });
        script.Then([&] {
            CSearchDialog* dialog = CurrentSearchDialog();
            if (!dialog || dialog->IsBusy()) return false;
            outcome.rows = dialog->Results().size();
            outcome.shown = RowContacts(*dialog);
            if (sendToFirst && outcome.rows) {
                outcome.rowContact = dialog->Results()[0].contactId;
                TabPage* results = dialog->FindPage(dialog->ResultsPageId());
                TestSupport::OpenFirstRowMenu(GetDlgItem(HWND(*results->window), kResultsList));
                outcome.chatContact = dialog->Results()[0].contactId;
            }
            outcome.after = RowContacts(*dialog);
            RightSoftKey(HWND(*dialog));
            return true;
        });
        if (sendToFirst) script.Choose(L"Send message");
        // A full page takes seconds to list on an idle machine, and several times that on a loaded one.
        script.Start(120000);
        ShowSearchDialog(run->Window(), account);
        EXPECT_TRUE(script.Finished()) << "steps left";
        return outcome;
    }

    // A page of the directory: count people, the ones given first, then people of the round.
    static std::vector<std::string> Page(int round, size_t count, std::vector<std::string> people = {})
    {
        for (size_t i = people.size(); i < count; ++i)
            people.push_back("r" + std::to_string(round) + "p" + std::to_string(i) + "@example.org");
        return people;
    }

    void Says(const std::string& sender, const std::wstring& text)
    {
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(++messageId).U32(0x00100000).Lps(sender).Lps16(text).U32(0));
    }

    // Whether the account sent that text to the address since the server's last Clear.
    bool SentTo(const wchar_t* address, const wchar_t* text)
    {
        const std::string wanted = MrimTest::ToHex(Mrim::TextMessageBody(CZELString(address), CZELString(text)));
        return PumpUntil([&] {
            for (const MrimTest::ReceivedPacket& sent : server->Received())
                if (sent.header.command == Mrim::CmdMessage && MrimTest::ToHex(sent.body) == wanted) return true;
            return false;
        });
    }

    // The account's list contact of that address, 0 when none.
    int Listed(const wchar_t* address)
    {
        CZELArray<ContactListItemPair> items;
        ContactListDataService->GetAccountItems(account, items);
        for (int i = 0; i < items.GetCount(); ++i) {
            CZELString name;
            if (items[i].contactId &&
                ContactListDataService->GetPropertyString(items[i].contactId, CZELString(L"Account name"), name) &&
                Wide(name) == address)
                return items[i].contactId;
        }
        return 0;
    }

    unsigned messageId = 700;
};

}  // namespace

// Every row of a search holds a stranger's temporary contact while it is shown; the account has
// room for only so many. Rows that went with their dialog leave that room to the next search and to
// the next stranger who writes, while what the anti-spam filter keeps of a stranger stays his.
TEST_P(AppDaxSearch, ClosedSearchesLeaveRoomForTheNextAndForStrangers)
{
    ContactListDataService->SetAntispamMsgsFromNIL(true);
    ContactListDataService->SetAntispamEnable(true);
    ContactListDataService->SetAntispamQuestion(CZELString(L"2+2?"));
    ContactListDataService->SetAntispamAnswer(CZELString(L"4"));
    ContactListDataService->SetAntispamConfirm(CZELString(L"thanks"));

    // Eve writes first and is asked the question; then she is among the first search's people, with
    // Bob, whom the list holds.
    server->Clear();
    Says("eve@example.org", L"buy now");
    ASSERT_TRUE(SentTo(L"eve@example.org", L"2+2?"));
    // Full pages, as many as the account holds strangers, and then a search that finds a few more.
    // Carol, whom the directory lists first, is written to from her row: she joins the list and her
    // chat opens there.
    const int fullPages = int(MaxTempContacts / CSearchDialog::MaxRows);
    for (int round = 0; round <= fullPages; ++round) {
        SCOPED_TRACE(round);
        const size_t count = round < fullPages ? size_t(CSearchDialog::MaxRows) : 20;
        const std::vector<std::string> first = {"carol@example.org", "eve@example.org", "bob@example.org"};
        const Outcome outcome = round == 0 ? SearchAndClose(Page(round, count, first), true)
                                           : SearchAndClose(Page(round, count));
        EXPECT_EQ(outcome.rows, count);
        if (round == 0) {
            EXPECT_NE(outcome.chatContact, outcome.rowContact);
            EXPECT_EQ(Listed(L"carol@example.org"), outcome.chatContact);
            ASSERT_NE(run->App().ChatWindow(), nullptr);
            EXPECT_TRUE(run->App().ChatWindow()->HasTab(outcome.chatContact));
            EXPECT_EQ(ContactListDataService->IsTempContact(outcome.rowContact), 0) << "her row's contact went with it";
        }
    }
    EXPECT_EQ(Listed(L"bob@example.org"), bob);

    // A stranger who writes after the searches is asked as well.
    server->Clear();
    Says("mallory@example.org", L"buy now");
    EXPECT_TRUE(SentTo(L"mallory@example.org", L"2+2?"));

    // Eve's right answer is thanked, not asked again, and her next message reaches the user.
    server->Clear();
    Says("eve@example.org", L"4");
    EXPECT_TRUE(SentTo(L"eve@example.org", L"thanks"));
    Says("eve@example.org", L"hello");
    EXPECT_TRUE(PumpUntil([&] {
        const int eve = Listed(L"eve@example.org");
        CZELArray<ChatLogEntry> stored;
        if (eve) run->History().LoadAll(eve, stored);
        return stored.GetCount() == 1 && Wide(stored[0].text) == L"hello";
    })) << "her message in her history";
}

// Rows that go while the dialog stays open (a new search, or the results menu's Clear) take their
// temporary contacts with them at once; a new search's rows get their own.
TEST_P(AppDaxSearch, RowsReplacedOrClearedTakeTheirContactsWithThem)
{
    using namespace PrefsTest;
    const std::vector<std::string> people = {"dave@example.org", "erin@example.org", "frank@example.org"};
    const struct {
        const char* name;
        bool again;  // a new search, else Clear
    } cases[] = {{"a new search", true}, {"Clear", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        std::vector<int> first, second;
        std::vector<int> leftOfFirst;  // the first rows' contacts still temporary once they went
        int asked = server->Count(Mrim::CmdDirectoryRequest);
        const auto answer = [&] { return AnswerSearch(asked, people); };
        const auto rows = [](std::vector<int>& ids) {
            CSearchDialog* dialog = CurrentSearchDialog();
            if (!dialog || dialog->IsBusy()) return false;
            for (const SearchResultEntry& entry : dialog->Results()) ids.push_back(entry.contactId);
            return true;
        };
        const auto stillTemporary = [&]() {
            for (int id : first)
                if (ContactListDataService->IsTempContact(id)) leftOfFirst.push_back(id);
        };
        script.Then(&SearchByEmail);
        script.Then(answer);
        script.Then([&] {
            if (!rows(first)) return false;
            CSearchDialog* dialog = CurrentSearchDialog();
            if (c.again) {
                LeftSoftKey(HWND(*dialog));
            } else {
                TabPage* results = dialog->FindPage(dialog->ResultsPageId());
                TestSupport::OpenFirstRowMenu(GetDlgItem(HWND(*results->window), kResultsList));
            }
            stillTemporary();
            return true;
        });
        if (c.again) {
            script.Then(answer);
            script.Then([&] { return rows(second); });
        } else {
            script.Choose(L"Clear");
        }
        script.Then([&] {
            RightSoftKey(SearchWindow());
            return true;
        });
        script.Start(30000);
        ShowSearchDialog(run->Window(), account);
        EXPECT_TRUE(script.Finished()) << "steps left";
        ASSERT_EQ(first.size(), people.size());
        for (int id : first) EXPECT_NE(id, 0);
        EXPECT_TRUE(leftOfFirst.empty()) << leftOfFirst.size() << " left";
        if (c.again) {
            ASSERT_EQ(second.size(), people.size());
            for (size_t i = 0; i < people.size(); ++i) EXPECT_NE(second[i], first[i]) << people[i];
        }
    }
}

// A person the directory lists twice in one answer is one person to his rows: they share his
// temporary contact, which goes with them, and "Send message" on one of them makes one list contact
// for him, which his other row then chats on too.
TEST_P(AppDaxSearch, APersonListedTwiceIsOnePersonToHisRows)
{
    const std::vector<std::string> people = {"gina@example.org", "harry@example.org", "gina@example.org"};
    const struct {
        const char* name;
        bool send;  // "Send message" on his first row, else the dialog only closes
    } cases[] = {{"closed", false}, {"Send message", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = SearchAndClose(people, c.send);
        ASSERT_EQ(outcome.shown.size(), people.size());
        ASSERT_EQ(outcome.after.size(), people.size());
        EXPECT_EQ(outcome.shown[2], outcome.shown[0]) << "his rows share his contact";
        for (size_t i = 0; i < people.size(); ++i)
            EXPECT_EQ(ContactListDataService->IsTempContact(outcome.shown[i]), 0) << people[i] << "'s row left it";
        if (c.send) {
            const int gina = Listed(L"gina@example.org");
            EXPECT_NE(gina, 0);
            EXPECT_EQ(outcome.chatContact, gina);
            EXPECT_EQ(outcome.after[2], gina) << "his other row chats on his list contact";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Densities, AppDaxSearch, ::testing::Values(96));
