// The contact list with many contacts: 10,000 in 50 groups, and 10,000 in one group, fed to the
// control's handler as the bus would; the cost per contact is printed for slices up to 20,000, so a
// cost that grows with the count shows. Then one full repaint of a 240 x 320 screen (the drawing
// into the memory bitmap timed apart from the whole paint with its copy to the window), and 1,000
// status changes that each refile a contact.
#include "Zel/shell/bench/ShellBenchmarks.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/shell/contactlist/ContactListCtrl.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The one account of the run: RunList announces it before any group or contact, and GetItemAccount
// names it for every item.
const unsigned kAccount = 7;

// Answers from tables filled before the timing, found by hash: a tree's lookups and inserts, which
// grow with the count, would show in the figures as the list's own cost. Commands and dialogs do
// nothing.
class BenchHost : public IContactListHost {
public:
    // An id missing from the table would get an empty name inserted by operator[], so RunList
    // fills both tables before its clock starts; an insert would otherwise land in the figures.
    CZELString GetAlias(int item) override { return aliases[item]; }
    CZELString GetAccountName(int item) override { return aliases[item]; }
    int GetContactGroup(int contact) override { return groups[contact]; }
    bool IsContactLeaving(int) override { return true; }
    unsigned GetItemAccount(int) override { return kAccount; }
    // False leaves the out parameter untouched and tells the list that nothing was stored for this
    // group.
    bool GetGroupIndex(int, int*) override { return false; }
    void SetGroupIndex(int, int) override {}
    bool GetGroupOpen(int, bool*) override { return false; }
    void SetGroupOpen(int, bool) override {}
    bool GetAccountItems(unsigned, std::vector<std::pair<int, int>>&) override { return false; }
    bool GetSettingOpen(const wchar_t*, bool*) override { return false; }
    void SetSettingOpen(const wchar_t*, bool) override {}
    CZELString GetAccountDisplayName(unsigned) override { return CZELString(L"bench"); }
    int GetProtocolPicture(unsigned) override { return -1; }
    std::vector<unsigned> GetAccountOrder() override { return {}; }
    bool GetAccountOpen(unsigned, bool*) override { return false; }
    void SetAccountOpen(unsigned, bool) override {}
    // This time and Now are both 0, so the span between them is 0 in every run and no answer
    // depends on the real clock.
    bool GetLogonDate(unsigned, unsigned* time) override
    {
        *time = 0;
        return true;
    }
    unsigned Now() override { return 0; }
    bool IsAccountOnline(unsigned) override { return false; }
    bool GetContactIcons(unsigned, int, StatusInfo&) override { return false; }
    void FillAccountMenu(unsigned, CPopupMenu*) override {}
    void FillGroupMenu(unsigned, int, CPopupMenu*) override {}
    void FillContactMenu(unsigned, int, CPopupMenu*) override {}
    void AddGroup(unsigned, const CZELString&) override {}
    void RenameGroup(unsigned, int, const CZELString&) override {}
    void DeleteGroup(unsigned, int) override {}
    void RenameContact(unsigned, int, const CZELString&) override {}
    void MoveContact(unsigned, int, int) override {}
    void DeleteContact(unsigned, int) override {}
    bool AskText(HWND, int, CZELString&) override { return false; }
    void ShowAccountSettings(unsigned, HWND) override {}
    void ShowContactDetails(HWND, int) override {}
    void ShowHistory(HWND, int) override {}
    void CopyText(const CZELString&) override {}
    void ContactCameOnline(int) override {}
    void ContactWentOffline(int) override {}
    bool DontSleep() override { return false; }
    void ResetIdleTimer() override {}
    bool FullScreenMenus() override { return false; }
    HWND MainWindow() override { return nullptr; }

    std::unordered_map<int, CZELString> aliases;
    std::unordered_map<int, int> groups;
};

class BenchOwner : public IContactListCallbacks {
public:
    void PostWake() override {}
    void OpenChat(int) override {}
    void ShowChatWindow() override {}
    void UpdateTopPanel(int) override {}
};

// Groups take the ids 1 to groupCount and contacts those from FirstContactId up. Both are keys of
// the one aliases table, so the two ranges must not meet.
int Contact(int n)
{
    return int(FirstContactId + unsigned(n));
}

// A name that sorts nowhere in particular.
CZELString NameOf(int n)
{
    // The multiplier is odd, so modulo 2^32 different numbers give different names: 0 gives
    // "00000000 contact", 1 gives "9E3779B1 contact", 2 gives "3C6EF362 contact". Contacts added
    // in turn thus do not arrive in name order.
    unsigned mixed = unsigned(n) * 2654435761u;
    wchar_t text[32];
    wsprintfW(text, L"%08X contact", mixed);
    return CZELString(text);
}

// Calls the handler directly, with no queue between, so the caller's clock covers the handling. p1
// lives on the stack for this call only, as do the payloads the callers pass as p2.
void Event(CContactListCtrl& list, const ZEL_GUID& eventClass, int code, intptr_t value, CRefObject* p2 = nullptr)
{
    CRefValue p1(value);
    list.OnEvent(eventClass, code, &p1, p2);
}

// The group has to be the one host.groups holds for this contact, since the list can learn it from
// the event and from GetContactGroup; RunList works out both as 1 + n % groupCount.
void AddContact(CContactListCtrl& list, int n, int group, int status)
{
    StatusInfo info;
    info.status = status;
    info.kinds.Add(status == 0 ? 0 : 3);
    CContactAddedPayload added(group, info);
    Event(list, GUID_CONTACT_LIST_DATA, CLE_CONTACT_ADDED, Contact(n), &added);
}

void RunList(const char* title, int groupCount)
{
    Services::CServicesManager bus;
    BenchHost host;
    BenchOwner owner;
    ContactListOptions options;
    options.font.lfHeight = -14;
    lstrcpyW(options.font.lfFaceName, L"Tahoma");
    // Declared after the bus, owner, host and options, so the list is destroyed before the objects
    // it was given.
    std::unique_ptr<CContactListCtrl> list(new CContactListCtrl(&owner, bus, options, &host));
    Event(*list, GUID_PROTOCOLS_MANAGER, PMEV_ACCOUNT_CREATED, kAccount);
    for (int g = 1; g <= groupCount; ++g) {
        // The name is in the table before the event that may make the list ask for it. Numbers
        // from 100001 up keep group names different from those of contacts 0 to 19999.
        host.aliases[g] = NameOf(100000 + g);
        Event(*list, GUID_CONTACT_LIST_DATA, CLE_GROUP_ADDED, g);
    }

    std::printf("%s\n", title);
    const int slices[] = {1000, 10000, 20000};
    // Room for every entry up front, so filling the tables causes no rehash.
    host.aliases.reserve(size_t(slices[2] + groupCount));
    host.groups.reserve(size_t(slices[2]));
    for (int n = 0; n < slices[2]; ++n) {
        host.aliases[Contact(n)] = NameOf(n);
        host.groups[Contact(n)] = 1 + n % groupCount;
    }
    int made = 0;
    // made carries on from slice to slice, so each figure covers only the contacts added in it:
    // 1,000, then 9,000, then 10,000. With 9,000 added in 0.045 s the line shows 5 us.
    for (int slice : slices) {
        int from = made;
        double start = BenchSeconds();
        for (; made < slice; ++made) AddContact(*list, made, 1 + made % groupCount, made % 3 == 0 ? 2 : 0);
        double took = BenchSeconds() - start;
        std::printf("  contacts %6d..%6d: %8.2f us per contact added\n", from + 1, slice,
                    took * 1e6 / (slice - from));
    }

    // One screen of the list, drawn into a memory bitmap as the window does.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the window's DC, not the memory DC: a new memory DC holds a 1 x 1 monochrome
    // bitmap, and a bitmap compatible with it would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 320);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    RECT client = {0, 0, 240, 320};
    double drawing = BestOf(20, [&] {
        // The lock is held from fetching the root until the paint ends, so the tree cannot change
        // under the pointer. The area has the tree's full height, while client stays at the 320
        // rows of the bitmap.
        CZELLock hold(list->Lock());
        CCLRootNode* root = list->CurrentRoot();
        RECT area = {0, 0, 240, root->GetHeight()};
        root->Paint(memory, area, client, true);
    });
    double whole = BestOf(20, [&] { list->OnPaint(screen, client); });
    std::printf("  one screen: %8.3f ms drawing into the bitmap, %8.3f ms with the copy\n", drawing * 1e3,
                whole * 1e3);
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first; the
    // window's DC is released before the window is destroyed.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    DestroyWindow(window);

    double start = BenchSeconds();
    // 7919 shares no factor with the 20,000 contacts, so the 1,000 steps hit 1,000 different ones
    // spread over the list: 0, 7919, 15838, 3757 and so on. Even steps set status 0, odd ones 2.
    for (int i = 0; i < 1000; ++i) {
        StatusInfo info;
        info.status = i % 2 ? 2 : 0;
        CStatusInfoPayload status(info);
        Event(*list, GUID_CONTACT_LIST_DATA, CLE_CONTACT_STATUS, Contact((i * 7919) % made), &status);
    }
    // Seconds for 1,000 changes times 1e3 is microseconds for one: 0.02 s in all prints 20.
    std::printf("  1,000 status changes: %8.2f us each\n", (BenchSeconds() - start) * 1e3);
}

}  // namespace

void RunContactListWindowBenchmark()
{
    // Both runs add the same contacts with the same names and statuses to a fresh list; only the
    // spread differs, 400 to a group here against 20,000 in one group below.
    RunList("Contact list, 50 groups:", 50);
    RunList("Contact list, one group:", 1);
}
