// "Add contact", "Authorization request" and the x-status dialog, opened from the account's menus
// through the real protocols manager and driven from another thread by window messages; what they
// confirm reaches the fake server, Cancel sends nothing.
#include "WexContactsFixture.h"

#include "Wex/dialogs/WexResources.h"

#include "Handheld/tests/DisplayRequirement.h"
#include "Zel/core/tests/ModalDialogDriver.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "Zel/core/tests/BusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

using DialogTest::FindDialog;
using DialogTest::Type;
using DialogTest::WithDialog;

using namespace WexTest;
using Answer = FakeWexServer::Answer;

// Reads a control's text from the driving thread, so the dialog's thread must be handling
// messages. The buffer holds 1099 characters and a terminator, and longer text comes back cut; the
// 300-character nick typed below fits whole.
std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[1100] = L"";
    GetDlgItemTextW(dialog, id, text, 1100);
    return text;
}

// The control with the keyboard focus in the dialog's thread, asked from another thread.
HWND FocusOf(HWND dialog)
{
    // GetFocus would answer for the calling thread alone, so the dialog's thread is asked through
    // GetGUIThreadInfo. That call needs cbSize set beforehand; if it fails, the zeroed structure
    // gives a null handle, which matches no control the tests compare with.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndFocus;
}

// The 16-byte capabilities a location update announces (its TLV 0x0005).
std::multiset<Bytes> Capabilities(const Bytes& frame)
{
    // A multiset, so that a capability announced twice counts as two and a test expecting exactly
    // one notices it.
    std::multiset<Bytes> out;
    // Sizes are unsigned: without this check a frame shorter than the body offset would make the
    // subtraction below wrap to a huge length.
    if (frame.size() < Wex::SnacBodyOffset) return out;
    Wex::TlvChain tlvs;
    tlvs.Parse(frame.data() + Wex::SnacBodyOffset, frame.size() - Wex::SnacBodyOffset);
    const Wex::Tlv* list = tlvs.Find(0x0005);
    if (!list) return out;
    // The list has to be whole 16-byte entries. With 40 bytes the loop would take those at 0 and
    // 16 and stop, since 32 + 16 is past the end, so the odd 8 bytes show up only through this
    // check.
    EXPECT_EQ(list->GetLength() % 16, 0u);
    for (size_t at = 0; at + 16 <= size_t(list->GetLength()); at += 16)
        out.insert(Bytes(list->GetValue() + at, list->GetValue() + at + 16));
    return out;
}

// Looks for the part as a run of raw bytes at any offset, without parsing the frame. A test
// therefore searches for neighbouring fields together, such as a number followed by its group id,
// so that a match means more than a lone short value would.
bool Contains(const Bytes& bytes, const Bytes& part)
{
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Builds the fake server's roster answer. The item count is written ahead of the items and taken
// from the vector, so the two agree: two groups and one buddy give a count of 3. The closing
// 32-bit number follows the last item.
Answer RosterWith(const std::vector<Bytes>& items)
{
    Wire body;
    body.U8(0).U16(unsigned(items.size()));
    for (const Bytes& item : items) body.Raw(item);
    body.U32(1700000000);
    Answer answer;
    answer.family = 0x13;
    answer.subtype = 0x06;
    answer.body = body;
    return answer;
}

// Shared ground for the dialog tests: it signs an account on with a known roster, finds groups by
// name and builds the menus from which the dialogs are opened. Tests take a menu item, call its
// callback as the program would and compare what the fake server received with a count taken
// beforehand.
class WexSmallDialogsTest : public WexTest::WexAccountFixture {
protected:
    WexSmallDialogsTest() : WexAccountFixture(L"wex_small_dialogs") {}

    // Signed on with the groups "Friends" and "Old" and "222", who has not yet authorised the user.
    unsigned Online()
    {
        // The arguments after the name are the group id, the item id and the type. Groups have
        // item 0 and type 1; "222" is item 12 of type 0 in group 1. Its empty TLV 0x0066 marks it
        // as awaiting authorisation. The roster is set before signing on because that is when it
        // is asked for.
        server.SetRoster({RosterWith({WexTest::ListItemBytes("Friends", 1, 0, 1), WexTest::ListItemBytes("Old", 2, 0, 1),
                                      WexTest::ListItemBytes("222", 1, 12, 0, Wire().Tlv(0x0066, Bytes()))})});
        const unsigned account = CreateAccount();
        SignOn(account);
        // The roster reaches the contact list after the sign-on, so tests may look up groups and
        // contacts only once "222" is there. This is an EXPECT because a fatal gtest assertion
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(BusTest::WaitUntil([&] { return FindContact(account, "222") != 0; }));
        return account;
    }

    // The account's group of that name in the contact list, or 0.
    int GroupNamed(unsigned account, const wchar_t* name)
    {
        // A group's name is kept in its "Account name" property, so the groups are walked and
        // compared one by one. The first match wins, and 0 means that no group has the name, which
        // lets callers poll until one appears.
        CZELArray<int> groups;
        ContactListDataService->GetAccountGroups(account, groups);
        for (int i = 0; i < groups.GetCount(); ++i) {
            CZELString text;
            ContactListDataService->GetPropertyString(groups[i], CZELString(L"Account name"), text);
            if (text == name) return groups[i];
        }
        return 0;
    }

    // The menu of one search result as the search dialog builds it: its own rows, then the
    // account's, the result named by its contact id.
    CPopupMenu SearchResultMenu(unsigned account, int contact)
    {
        // The three rows and the separator take indexes 0 to 3, so an item the account adds is at
        // index 4 and the count becomes 5. The tests rely on these positions.
        CPopupMenu menu;
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Copy"), 1, nullptr, 0, false));
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Send message"), 2, nullptr, 0, false));
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Details"), 3, nullptr, 0, false));
        menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
        // The contact id travels as a number inside the pointer argument; going through intptr_t
        // first gives it the pointer's width.
        EXPECT_TRUE(Manager().FillSearchResultMenu(account, reinterpret_cast<void*>(intptr_t(contact)), &menu));
        return menu;
    }

    // A menu of the program's plain items with these command ids.
    static CPopupMenu ProgramMenu(const std::vector<int>& ids)
    {
        CPopupMenu menu;
        // These items get a null callback, which is how Describe tells them from the ones the
        // account adds.
        for (int id : ids) menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(std::to_wstring(id).c_str()), id, nullptr, 0, false));
        return menu;
    }

    // A menu in one line: the program's items by command id, "-" for a separator, the account's
    // own items by their text.
    std::wstring Describe(const CPopupMenu& menu)
    {
        // Gives the tests one string that checks content and order together. For example, item
        // 2005, a separator and an item with a callback and the text "Add contact" become "2005 -
        // [Add contact]".
        std::wstring line;
        for (int i = 0; i < menu.GetCount(); ++i) {
            const CMenuItem& item = menu.items[i];
            if (!line.empty()) line += L" ";
            // The kind is tested first, so a separator is written as "-" whatever its other fields
            // hold.
            if (item.kind == MENU_ITEM_SEPARATOR)
                line += L"-";
            else if (item.callback)
                line += L"[" + Text(item.text) + L"]";
            else
                line += std::to_wstring(item.commandId);
        }
        return line;
    }

    // Fetches the account's own item from the program's main menu. The menu starts empty and one
    // account exists, so exactly one item is expected; if none came, a separator is returned
    // rather than reading index -1.
    CMenuItem MainMenuAdd()
    {
        CPopupMenu menu;
        Manager().FillMainMenu(&menu);
        EXPECT_EQ(menu.GetCount(), 1);
        return menu.GetCount() ? menu.items[menu.GetCount() - 1] : CMenuItem(MENU_ITEM_SEPARATOR);
    }
};

}  // namespace

// Follows one contact from the dialog to the server and back into the contact list. It covers the
// refusals for missing fields, a group whose name differs in letter case, and a nick longer than
// what is sent.
TEST_F(WexSmallDialogsTest, AddContactSendsTheListAddIntoTheChosenGroup)
{
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    CMenuItem add = MainMenuAdd();
    ASSERT_NE(add.callback, nullptr);
    // The baseline for all later checks: a new add shows as growth over this count, and Cancel as
    // no further growth.
    const size_t adds = server.ClientSnacs(0x13, 0x08).size();
    // The contact list names the server's "Friends" in other letter case.
    const int friends = GroupNamed(id, L"Friends");
    // The id is taken before the rename, so it still identifies the group once its name reads
    // "FRIENDS".
    ASSERT_NE(friends, 0);
    ContactListDataService->SetPropertyString(friends, CZELString(L"Account name"), CZELString(L"FRIENDS"));

    // The first function opens the dialog and the second drives it from another thread. The checks
    // after this call need the dialog closed, so the driver ends by confirming or cancelling it.
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) {
                   wchar_t caption[64] = L"";
                   GetWindowTextW(dialog, caption, 64);
                   EXPECT_EQ(std::wstring(caption), L"Add contact");
                   HWND number = GetDlgItem(dialog, IDC_WEX_ADD_NUMBER);
                   HWND nick = GetDlgItem(dialog, IDC_WEX_ADD_NICK);
                   HWND combo = GetDlgItem(dialog, IDC_WEX_ADD_GROUP);
                   EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
                   // The first group is selected from the start, so a user who types only a number
                   // has already chosen a group.
                   EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
                   // An empty required field keeps the dialog open and takes the focus, wherever it was.
                   struct Empty {
                       const char* name;
                       const wchar_t* number;
                       int group;  // the combo's selection, -1 for none
                       HWND focus;
                   };
                   // The order matters. The last case leaves "444555" in the number field, and
                   // that is the number confirmed further down without being typed again.
                   const Empty empties[] = {
                       {"no number", L"", 0, number},
                       {"no group", L"444555", -1, combo},
                   };
                   for (const Empty& e : empties) {
                       SCOPED_TRACE(e.name);
                       Type(number, e.number);
                       SendMessageW(combo, CB_SETCURSEL, WPARAM(e.group), 0);
                       // The focus is put on the nick, which neither case expects to end up with
                       // it, so finding it on the number or the group proves that the refusal
                       // moved it. The message is handled in the dialog's own thread, whereas
                       // SetFocus from this one would not reach its controls.
                       SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(nick), TRUE);
                       EXPECT_EQ(FocusOf(dialog), nick);
                       // Sent, not posted: the call returns after the dialog has dealt with OK, so
                       // the visibility and focus read next are the result of the refusal.
                       SendMessageW(dialog, WM_COMMAND, IDOK, 0);
                       EXPECT_TRUE(IsWindowVisible(dialog));
                       EXPECT_EQ(FocusOf(dialog), e.focus);
                   }
                   // The last case cleared the selection, so a group has to be chosen again.
                   // CB_SELECTSTRING ignores letter case and matches beginnings, and -1 makes it
                   // search from the top, so "friends" finds "FRIENDS".
                   ASSERT_NE(SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(L"friends")), CB_ERR);
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_ADD_GROUP), L"FRIENDS");
                   Type(nick, std::wstring(300, L'n'));
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_ADD_NICK).size(), 300u);
                   // Posted, so the driving thread does not wait inside the message while the
                   // dialog closes.
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x13, 0x08).size() > adds; }));
    const Bytes sent = server.ClientSnacs(0x13, 0x08).back();
    // Into the server's group 1, "Friends".
    EXPECT_TRUE(Contains(sent, Wire().Str16("444555").U16(1).Get()));
    // The nick goes out cut to 255 characters.
    EXPECT_TRUE(Contains(sent, Wire().Tlv(0x0131, Wire().Text(std::string(255, 'n'))).Get()));
    // Acknowledged, the contact sits in the existing group; no group was made for the other spelling.
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        // FindContact gives 0 until the contact is there, so both conditions are polled together.
        // Comparing with the id saved before the rename shows that it joined the same group and
        // not a new one of similar name.
        const int added = FindContact(id, "444555");
        return added != 0 && ContactListDataService->GetContactGroup(added) == friends;
    }));
    CZELArray<int> groups;
    ContactListDataService->GetAccountGroups(id, groups);
    EXPECT_EQ(groups.GetCount(), 2);

    // Cancel sends nothing.
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    // That nothing is sent cannot be waited for as an event, so a short pause gives a stray add
    // time to arrive before the count is compared.
    Sleep(200);
    EXPECT_EQ(server.ClientSnacs(0x13, 0x08).size(), adds + 1);
    ExpectNoFaults();
}

// Checks when the search row's menu offers the add, from all four combinations of connection and
// membership, and then uses the offered item to add the contact.
TEST_F(WexSmallDialogsTest, ASearchResultOutsideTheListOffersToAddIt)
{
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    // A result row's contact, made as a search reply makes it: temporary, with the hit's nick.
    const int found = ContactListDataService->FindOrAddContact(id, CZELString(L"555666"));
    ASSERT_NE(found, 0);
    ASSERT_TRUE(ContactListDataService->IsTempContact(found));
    ContactListDataService->SetPropertyString(found, CZELString(L"CL Alias"), CZELString(L"Finn"));
    const int listed = FindContact(id, "222");

    struct Case {
        const char* name;
        int contact;
        bool online;
        bool offersAdd;
    };
    // The online cases come first because the loop signs the account off but not on again. Only
    // the first combination offers the add: the account must be online and the contact not yet in
    // a group.
    const Case cases[] = {
        {"online, not in the list", found, true, true},
        {"online, already in a group", listed, true, false},
        {"offline, not in the list", found, false, false},
        {"offline, already in a group", listed, false, false},
    };
    CMenuItem add;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs for the first offline case only; the second finds the account already offline.
        if (!c.online && Status(id) != AccountStatus::Offline) {
            Manager().SetStatus(id, AccountStatus::Offline);
            ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        }
        CPopupMenu menu = SearchResultMenu(id, c.contact);
        // The dialog's own rows stay as they were.
        ASSERT_GE(menu.GetCount(), 4);
        EXPECT_EQ(menu.items[0].commandId, 1);
        EXPECT_EQ(menu.items[3].kind, MENU_ITEM_SEPARATOR);
        // Four rows are the dialog's own, so 5 means one offered item and 4 means none. The check
        // is fatal because index 4 is read next.
        ASSERT_EQ(menu.GetCount(), c.offersAdd ? 5 : 4);
        if (!c.offersAdd) continue;
        const CMenuItem& item = menu.items[4];
        EXPECT_EQ(Text(item.text), L"Add to contact list");
        EXPECT_EQ(item.kind, MENU_ITEM_PLAIN);
        ASSERT_EQ(item.images.GetCount(), 1);
        EXPECT_EQ(Text(images->GetName(item.images[0])), L"proto_addcontact.png");
        EXPECT_NE(item.callback, nullptr);
        // The item is copied, since the menu it belongs to ends with this pass of the loop.
        if (c.contact == found) add = item;
    }
    ASSERT_NE(add.callback, nullptr);

    // Chosen (the dialog calls it with the result's contact id), it opens "Add contact" filled with
    // the result; confirmed, the contact goes to the server and into the chosen group.
    SignOn(id);
    // The cases left the account offline, so the count is taken after signing on again and just
    // before the dialog opens.
    const size_t adds = server.ClientSnacs(0x13, 0x08).size();
    WithDialog([&] { add.callback(intptr_t(found), add.argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_ADD_NUMBER), L"555666");
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_ADD_NICK), L"Finn");
                   HWND combo = GetDlgItem(dialog, IDC_WEX_ADD_GROUP);
                   EXPECT_NE(SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(L"Old")), CB_ERR);
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x13, 0x08).size() > adds; }));
    const Bytes sent = server.ClientSnacs(0x13, 0x08).back();
    // "Old" is group 2 in the roster, so the number must be followed by 2 here; the preselected
    // "Friends" would have given 1.
    EXPECT_TRUE(Contains(sent, Wire().Str16("555666").U16(2).Get()));
    EXPECT_TRUE(Contains(sent, Wire().Tlv(0x0131, Wire().Text("Finn")).Get()));
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        const int added = FindContact(id, "555666");
        return added != 0 && ContactListDataService->GetContactGroup(added) == GroupNamed(id, L"Old");
    }));
    // Now in a group, the result offers nothing more.
    EXPECT_EQ(SearchResultMenu(id, FindContact(id, "555666")).GetCount(), 4);
    ExpectNoFaults();
}

// A contact that wants to be asked first is added once more, marked as awaiting authorisation;
// a server that refuses that add the same way gets no third one, nor a warning per refusal.
TEST_F(WexSmallDialogsTest, AContactRefusedAsAwaitingAuthorisationIsAddedAgainOnce)
{
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    CMenuItem add = MainMenuAdd();
    ASSERT_NE(add.callback, nullptr);
    // Every add is now refused with code 14, the repeated one included. That is what would lead to
    // an endless series of adds if the repeat were not limited to one.
    server.SetListAcks(true, 14);
    // Drops what was recorded during the sign-on, so the warnings compared at the end come from
    // this add.
    recorder->Clear();
    const size_t adds = server.ClientSnacs(0x13, 0x08).size();
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) {
                   // Only the number is typed, as the dialog opens with the first group selected.
                   Type(GetDlgItem(dialog, IDC_WEX_ADD_NUMBER), L"444555");
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x13, 0x08).size() >= adds + 2; }));
    // Two adds have been seen by now; the pause leaves time for a third, which the exact count
    // below would catch.
    Sleep(500);
    const std::vector<Bytes> sent = server.ClientSnacs(0x13, 0x08);
    ASSERT_EQ(sent.size(), adds + 2);
    const Bytes awaiting = Wire().Tlv(0x0066, Bytes());
    // The earlier count is also the index of the first new frame. With 0 adds before, sent[0] is
    // the plain add and sent[1] the repeated one that carries the empty TLV 0x0066.
    EXPECT_FALSE(Contains(sent[adds], awaiting));
    EXPECT_TRUE(Contains(sent[adds + 1], awaiting));
    EXPECT_EQ(Warnings(), std::vector<std::wstring>{L"Contact is authorization required"});
    EXPECT_EQ(FindContact(id, "444555"), 0);
    ExpectNoFaults();
}

// A number the account knows without a contact of the list for it, added from its search row,
// becomes a contact of the chosen group: a stranger who wrote first, held by the anti-spam filter
// as a temporary contact that no group takes (which then goes), and a buddy the server places in a
// group it does not list.
TEST_F(WexSmallDialogsTest, ANumberWithoutAListContactJoinsTheChosenGroupWhenAdded)
{
    ZEL_REQUIRE_DISPLAY();
    // "777888" is placed in group 9, while only groups 1 and 2 are listed. The account thus knows
    // the buddy, yet no contact stands for it in the contact list.
    server.SetRoster({RosterWith({WexTest::ListItemBytes("Friends", 1, 0, 1), WexTest::ListItemBytes("Old", 2, 0, 1),
                                  WexTest::ListItemBytes("777888", 9, 13, 0)})});
    const unsigned id = CreateAccount();
    SignOn(id);
    // Online() is not used here because this roster has no "222" to wait for. The group "Old"
    // appearing tells that the roster has arrived.
    ASSERT_TRUE(BusTest::WaitUntil([&] { return GroupNamed(id, L"Old") != 0; }));
    AskStrangers();
    const struct {
        const char* name;
        const char* number;
        bool wroteFirst;
    } cases[] = {
        {"a stranger who wrote first", "555666", true},
        {"a buddy in a group the server does not list", "777888", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring number(c.number, c.number + strlen(c.number));
        // Neither number may have a list contact at the start, otherwise the add would prove
        // nothing.
        ASSERT_EQ(FindContact(id, c.number), 0);
        if (c.wroteFirst) {
            // Counted before the message is pushed, since the answer may come back at once and
            // would then be missing from the growth waited for.
            const size_t sent = server.ClientSnacs(0x04, 0x06).size();
            server.Push(IncomingMessageFrame(1, c.number, PlainMessageTlv(0, Bytes{'h', 'i'})));
            // The filter's question goes out to him.
            ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x04, 0x06).size() > sent; }));
        }
        // The search row's contact: the temporary one his message made, or a new one.
        const int found = ContactListDataService->FindOrAddContact(id, CZELString(number.c_str()));
        ASSERT_NE(found, 0);
        ASSERT_TRUE(ContactListDataService->IsTempContact(found));
        CPopupMenu menu = SearchResultMenu(id, found);
        ASSERT_EQ(menu.GetCount(), 5);
        const CMenuItem add = menu.items[4];
        ASSERT_NE(add.callback, nullptr);
        const size_t adds = server.ClientSnacs(0x13, 0x08).size();
        WithDialog([&] { add.callback(intptr_t(found), add.argument); },
                   [&](HWND dialog) {
                       EXPECT_EQ(ItemText(dialog, IDC_WEX_ADD_NUMBER), number);
                       HWND combo = GetDlgItem(dialog, IDC_WEX_ADD_GROUP);
                       EXPECT_NE(SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(L"Old")), CB_ERR);
                       PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                   });
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x13, 0x08).size() > adds; }));
        EXPECT_TRUE(BusTest::WaitUntil([&] {
            const int added = FindContact(id, c.number);
            return added != 0 && ContactListDataService->GetContactGroup(added) == GroupNamed(id, L"Old");
        }));
        const int added = FindContact(id, c.number);
        // The list's contact is a new one with its own id; the temporary contact is not turned
        // into it.
        EXPECT_NE(added, found);
        if (c.wroteFirst) {
            // The temporary contact goes once the list's contact stands, on the list's own queue.
            EXPECT_TRUE(BusTest::WaitUntil([&] { return !ContactListDataService->IsTempContact(found); }));
        }
        EXPECT_EQ(SearchResultMenu(id, added).GetCount(), 4);
    }
    ExpectNoFaults();
}

// A stranger whose request for authorisation the anti-spam filter keeps (held at the question, or
// after a wrong answer, and still when the account has signed on again since), added by the user
// from his search row: once the list's contact stands, the request reaches the user on it, without a
// message of his to wait for, and is answered from its chat.
TEST_F(WexSmallDialogsTest, AStrangersKeptRequestReachesTheUserOnceTheUserAddsHim)
{
    // Each case uses its own number, so a contact added in one pass cannot satisfy the checks of
    // the next.
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    WexTest::ListEventRecorder events(*bus);
    AskStrangers();
    const struct {
        const char* name;
        const char* number;
        bool wrongAnswer;
        bool signOnAgain;
    } cases[] = {
        {"held at the question", "555666", false, false},
        {"after a wrong answer", "555667", true, false},
        {"held at the question, the account signed on again since", "555668", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring number(c.number, c.number + strlen(c.number));
        const size_t questions = server.ClientSnacs(0x04, 0x06).size();
        // The recorder keeps events across the cases, so each pass measures from its own starting
        // count: unchanged while the request is held, and exactly one more after the add.
        const size_t before = events.Events(CLE_INCOMING_MESSAGE).size();
        if (c.wrongAnswer) {
            server.Push(IncomingMessageFrame(1, c.number, PlainMessageTlv(0, Bytes{'h', 'i'})));
            ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x04, 0x06).size() > questions; }));
            server.Push(IncomingMessageFrame(1, c.number, PlainMessageTlv(0, Bytes{'r', 'e', 's', 'i', 'n'})));
        }
        // The request itself, with the words that must later reach the user. It is pushed from a
        // number that has no list contact yet.
        server.Push(Snac(0x13, 0x19, Wire().Str8(c.number).Str16("let me in").U16(0)));
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x04, 0x06).size() > questions; }));
        const int found = ContactListDataService->FindOrAddContact(id, CZELString(number.c_str()));
        ASSERT_TRUE(ContactListDataService->IsTempContact(found));
        // Time for a request that slipped past the filter to show up; the unchanged count then
        // proves that the user has seen nothing so far.
        Sleep(200);
        EXPECT_EQ(events.Events(CLE_INCOMING_MESSAGE).size(), before);
        // Going offline and on again must lose neither the temporary contact, checked here, nor
        // the kept request, which the checks after the add would miss.
        if (c.signOnAgain) {
            Manager().SetStatus(id, AccountStatus::Offline);
            ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
            SignOn(id);
            ASSERT_TRUE(ContactListDataService->IsTempContact(found));
        }

        const CMenuItem add = SearchResultMenu(id, found).items[4];
        ASSERT_NE(add.callback, nullptr);
        WithDialog([&] { add.callback(intptr_t(found), add.argument); },
                   [&](HWND dialog) {
                       HWND combo = GetDlgItem(dialog, IDC_WEX_ADD_GROUP);
                       EXPECT_NE(SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(L"Old")), CB_ERR);
                       PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                   });
        int added = 0;
        // The predicate also stores the id it finds, so the contact that ended the wait is the one
        // used below.
        ASSERT_TRUE(BusTest::WaitUntil([&] { return (added = FindContact(id, c.number)) != 0; }));
        ASSERT_TRUE(events.WaitFor(CLE_INCOMING_MESSAGE, added));
        // The event has arrived already; the pause is for a second delivery of the same request,
        // which would raise the count by 2.
        Sleep(200);
        EXPECT_EQ(events.Events(CLE_INCOMING_MESSAGE).size(), before + 1);
        const std::vector<WexTest::ListEventRecorder::Event> shown = events.Events(CLE_INCOMING_MESSAGE, added);
        ASSERT_EQ(shown.size(), 1u);
        // Searched for rather than compared, so the message may hold other text around the
        // request's words.
        EXPECT_NE(Text(shown[0].message.text).find(L"let me in"), std::wstring::npos) << Text(shown[0].message.text);
        EXPECT_EQ(shown[0].message.contactId, added);
        EXPECT_FALSE(ContactListDataService->IsTempContact(found));

        // A fatal failure inside a helper leaves only that helper; the macro makes it end this
        // test as well.
        ASSERT_NO_FATAL_FAILURE(GrantFromChat(id, added));
    }
    ExpectNoFaults();
}

// Passes the program's menus through the account and compares the whole result: which commands
// stay, in what order, and whether the account's own "Add contact" is put in.
TEST_F(WexSmallDialogsTest, AccountAndGroupMenusKeepWhatTheConnectionAllows)
{
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    const int old = GroupNamed(id, L"Old");
    ASSERT_NE(old, 0);
    // The two account lists differ only in 1004. With it, an online account gains "Add contact";
    // without it the menu is left without that item, as it is when the account is offline.
    const std::vector<int> accountItems = {1001, 1002, 1003, 1004, 1005};
    const std::vector<int> accountItemsWithoutAdd = {1001, 1002, 1003, 1005};
    const std::vector<int> groupItems = {1999, 2000, 2001, 2002, 2003, 2004, 2005, 2006};
    const std::vector<int> groupItemsWithoutAdd = {2000, 2001, 2002, 2003, 2004};
    enum Kind { AccountMenu, GroupMenu };
    struct Case {
        const char* name;
        bool online;
        Kind kind;
        const std::vector<int>* items;
        bool inGroup;
        const wchar_t* expected;
    };
    // As an example, the eight group commands online lose 1999 and 2006 and gain a separator and
    // "Add contact". Offline only 2000 and 2001 are left. At the top level, which is passed as
    // group 0, nothing is added. The online cases stand first because the loop signs the account
    // off once and does not sign it on again.
    const Case cases[] = {
        {"account, online", true, AccountMenu, &accountItems, false, L"1001 1002 1003 1004 1005 [Add contact]"},
        {"account without its add command, online", true, AccountMenu, &accountItemsWithoutAdd, false,
         L"1001 1002 1003 1005"},
        {"group, online", true, GroupMenu, &groupItems, true, L"2000 2001 2002 2003 2004 2005 - [Add contact]"},
        {"group without its add command, online", true, GroupMenu, &groupItemsWithoutAdd, true, L"2000 2001 2002 2003 2004"},
        {"top level, online", true, GroupMenu, &groupItems, false, L"2000 2001 2002 2003 2005"},
        {"account, offline", false, AccountMenu, &accountItems, false, L"1001 1004 1005"},
        {"group, offline", false, GroupMenu, &groupItems, true, L"2000 2001"},
        {"top level, offline", false, GroupMenu, &groupItems, false, L"2000 2001 2002 2005"},
    };
    CMenuItem addToOld;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.online && Status(id) != AccountStatus::Offline) {
            Manager().SetStatus(id, AccountStatus::Offline);
            ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        }
        // Filling changes the menu in place, so every case starts from a new one.
        CPopupMenu menu = ProgramMenu(*c.items);
        if (c.kind == AccountMenu)
            ASSERT_TRUE(Manager().FillAccountMenu(id, &menu));
        else
            ASSERT_TRUE(Manager().FillGroupMenu(id, c.inGroup ? old : 0, &menu));
        EXPECT_EQ(Describe(menu), c.expected);
        for (int i = 0; i < menu.GetCount(); ++i) {
            const CMenuItem& item = menu.items[i];
            if (!item.callback) continue;
            ASSERT_EQ(item.images.GetCount(), 1);
            EXPECT_EQ(Text(images->GetName(item.images[0])), L"proto_addcontact.png");
            // Kept as a copy beyond the menu's life. Of the group cases, the online one inside
            // "Old" is the one expected to have an item with a callback, so this is the item tied
            // to that group.
            if (c.kind == GroupMenu) addToOld = item;
        }
    }
    ASSERT_NE(addToOld.callback, nullptr);

    // A group's "Add contact" opens the dialog with that group chosen.
    SignOn(id);
    WithDialog([&] { addToOld.callback(0, addToOld.argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_ADD_GROUP), L"Old");
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_ADD_NUMBER), L"");
                   PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
               });
    ExpectNoFaults();
}

// The dialog's choice can outlive the group it names. OK must then add nothing and give a warning
// that names the group.
TEST_F(WexSmallDialogsTest, AGroupGoneBeforeOkAddsNothingAndSaysSo)
{
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    CMenuItem add = MainMenuAdd();
    const size_t adds = server.ClientSnacs(0x13, 0x08).size();
    WithDialog([&] { add.callback(0, add.argument); },
               [&](HWND dialog) {
                   HWND combo = GetDlgItem(dialog, IDC_WEX_ADD_GROUP);
                   ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
                   ASSERT_NE(SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(L"Old")), CB_ERR);
                   // The number is filled in so that the missing group is the only thing that can
                   // stop the add.
                   Type(GetDlgItem(dialog, IDC_WEX_ADD_NUMBER), L"777");
                   // The group goes while the dialog is open.
                   CZELArray<int> groups;
                   ContactListDataService->GetAccountGroups(id, groups);
                   int old = 0;
                   for (int i = 0; i < groups.GetCount(); ++i) {
                       CZELString name;
                       ContactListDataService->GetPropertyString(groups[i], CZELString(L"Account name"), name);
                       if (name == L"Old") old = groups[i];
                   }
                   Manager().DeleteGroup(id, old);
                   // The deletion takes effect later than the call, so OK is held back until the
                   // contact list is down to one group; otherwise the add could still find "Old".
                   EXPECT_TRUE(BusTest::WaitUntil([&] {
                       CZELArray<int> left;
                       ContactListDataService->GetAccountGroups(id, left);
                       return left.GetCount() == 1;
                   }));
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    ASSERT_TRUE(BusTest::WaitUntil([&] {
        // Both pieces must be in the same warning: the error text and the name of the group that
        // went.
        for (const std::wstring& text : Warnings())
            if (text.find(L"Error adding item") != std::wstring::npos && text.find(L"Old") != std::wstring::npos) return true;
        return false;
    }));
    EXPECT_EQ(server.ClientSnacs(0x13, 0x08).size(), adds);
}

// Opens the request twice from the contact's menu: cancelled first, then confirmed with a changed
// text, so that a single frame at the server covers both outcomes.
TEST_F(WexSmallDialogsTest, TheAuthorisationRequestCarriesTheEditedReason)
{
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    // The roster marks "222" as not yet having authorised the user, which is the state in which
    // this request makes sense.
    const int contact = FindContact(id, "222");
    CPopupMenu menu;
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"Send message"), 4001, nullptr, 0, false));
    ASSERT_TRUE(Manager().FillContactMenu(id, contact, &menu));
    // Points into the menu's own items, so the menu must stay alive and unchanged until the last
    // callback. Asking for a callback as well as the text passes over the program's plain items.
    const CMenuItem* ask = nullptr;
    for (int i = 0; i < menu.GetCount(); ++i)
        if (menu.items[i].callback && menu.items[i].text == L"Authorization request") ask = &menu.items[i];
    ASSERT_NE(ask, nullptr);

    WithDialog([&] { ask->callback(0, ask->argument); },
               [&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    WithDialog([&] { ask->callback(0, ask->argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_AUTH_REASON), L"Please authorize my request.");
                   Type(GetDlgItem(dialog, IDC_WEX_AUTH_REASON), L"It's me, Ann");
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    ASSERT_TRUE(server.WaitUntil([&] { return !server.ClientSnacs(0x13, 0x18).empty(); }));
    // Exactly one, although the dialog was opened twice: the cancelled one sent nothing.
    EXPECT_EQ(server.ClientSnacs(0x13, 0x18).size(), 1u);
    EXPECT_TRUE(Contains(server.ClientSnacs(0x13, 0x18).back(), Wire().Text("It's me, Ann").Get()));
    ExpectNoFaults();
}

// Checks three things about an x-status: Cancel announces nothing, OK announces the chosen one,
// and the title and the two-line description come back when the dialog is opened again.
TEST_F(WexSmallDialogsTest, AnXStatusKeepsItsLinesAndIsAnnounced)
{
    ZEL_REQUIRE_DISPLAY();
    const unsigned id = Online();
    CPopupMenu xStatus;
    Manager().GetStatusMenu(id, 1, &xStatus);
    // Index 3 is read next, so the menu must hold at least four items.
    ASSERT_GT(xStatus.GetCount(), 3);
    const CMenuItem item = xStatus.items[3];
    // Used twice: as the count that has to grow, and later as the index of the first location
    // update sent after the choice.
    const size_t updates = server.ClientSnacs(0x02, 0x04).size();

    // The x-status callback takes the account's id as its first argument, where the "Add contact"
    // one takes a contact's id or 0.
    WithDialog([&] { item.callback(intptr_t(id), item.argument); },
               [&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    Sleep(200);
    EXPECT_EQ(server.ClientSnacs(0x02, 0x04).size(), updates);

    WithDialog([&] { item.callback(intptr_t(id), item.argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_XSTATUS_TITLE_LABEL), L"Name");
                   Type(GetDlgItem(dialog, IDC_WEX_XSTATUS_TITLE), L"At work");
                   // An edit control separates lines with CR LF, so the text is given in that form
                   // and must come back unchanged at the next opening.
                   SetDlgItemTextW(dialog, IDC_WEX_XSTATUS_DESC, L"first line\r\nsecond line");
                   PostMessageW(dialog, WM_COMMAND, IDOK, 0);
               });
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x02, 0x04).size() > updates; }));
    // The update announces x-status 3, "Tired", among its capabilities; the ones before it did not.
    const Bytes tired = {0x83, 0xC9, 0xB7, 0x8E, 0x77, 0xE7, 0x43, 0x78, 0xB2, 0xC5, 0xFB, 0x6C, 0xFC, 0xC3, 0x5B, 0xEC};
    const std::vector<Bytes> sent = server.ClientSnacs(0x02, 0x04);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("location update " + std::to_string(i));
        // With 2 updates before the choice, sent[0] and sent[1] must not have the capability, and
        // from sent[2] on it must appear exactly once. A count of 2 would mean it was announced
        // twice in the same update.
        EXPECT_EQ(Capabilities(sent[i]).count(tired), i >= updates ? 1u : 0u);
    }
    // Opened again, it shows what was stored.
    WithDialog([&] { item.callback(intptr_t(id), item.argument); },
               [&](HWND dialog) {
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_XSTATUS_TITLE), L"At work");
                   EXPECT_EQ(ItemText(dialog, IDC_WEX_XSTATUS_DESC), L"first line\r\nsecond line");
                   PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
               });
    ExpectNoFaults();
}
