// The contact list apart from the program: a host that answers from tables and records the
// commands, an owner that records its calls, and a fixture that feeds the control's handler the
// bus events directly, on the test's thread.
#pragma once

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "Zel/shell/contactlist/ContactListCtrl.h"
#include "Zel/shell/contactlist/ContactListHost.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ContactListTesting {

// Stands in for the program behind the list. Tests fill the public tables and the list reads them
// through the overrides. The plain getters use operator[], so an unknown id gets an empty name, 0
// or false and leaves that default entry in the table. The getters that return bool look the key
// up without inserting and report its absence. The commands that add, rename, move or delete only
// write a log line: a test that wants their effect must change the tables and send the event
// itself.
class FakeHost : public IContactListHost {
public:
    CZELString GetAlias(int item) override { return CZELString(aliases[item].c_str()); }
    CZELString GetAccountName(int item) override { return CZELString(accountNames[item].c_str()); }
    int GetContactGroup(int contact) override { return contactGroups[contact]; }
    // True unless the test has put the contact into moving, so a removal counts as a real
    // departure by default.
    bool IsContactLeaving(int contact) override { return !moving.count(contact); }
    unsigned GetItemAccount(int item) override { return itemAccounts[item]; }
    // On false, out keeps the caller's value; a stored index of 0 still returns true.
    bool GetGroupIndex(int group, int* out) override
    {
        auto found = groupIndex.find(group);
        if (found == groupIndex.end()) return false;
        *out = found->second;
        return true;
    }
    void SetGroupIndex(int group, int index) override
    {
        // Stored as well as logged, so a later GetGroupIndex gives back what the list wrote, and a
        // test can check the write by its log line.
        groupIndex[group] = index;
        Log(L"SetGroupIndex " + std::to_wstring(group) + L" " + std::to_wstring(index));
    }
    bool GetGroupOpen(int group, bool* open) override { return Find(groupOpen, group, open); }
    void SetGroupOpen(int group, bool open) override { groupOpen[group] = open; }
    bool GetAccountItems(unsigned account, std::vector<std::pair<int, int>>& out) override
    {
        // An account with an empty vector in the table returns true with no items; an account that
        // has no entry returns false and leaves out as it was.
        auto found = items.find(account);
        if (found == items.end()) return false;
        out = found->second;
        return true;
    }
    bool IsAccountOnline(unsigned account) override { return online[account]; }
    // The answer depends on the contact alone. out is reset first so that nothing from the caller
    // survives, and kinds then holds just the one status, which is 0 for a contact without an
    // entry in statuses.
    bool GetContactIcons(unsigned, int contact, StatusInfo& out) override
    {
        Log(L"Icons " + std::to_wstring(contact));
        out = StatusInfo();
        out.status = statuses[contact];
        out.kinds.Add(out.status);
        return true;
    }
    // The key is turned into a wstring so that it is compared by its characters, and so that both
    // arguments of Find give the template the same Key type.
    bool GetSettingOpen(const wchar_t* key, bool* open) override { return Find(settingOpen, std::wstring(key), open); }
    void SetSettingOpen(const wchar_t* key, bool open) override { settingOpen[key] = open; }
    CZELString GetAccountDisplayName(unsigned account) override { return CZELString(displayNames[account].c_str()); }
    int GetProtocolPicture(unsigned) override { return 40; }
    std::vector<unsigned> GetAccountOrder() override { return accountOrder; }
    bool GetAccountOpen(unsigned account, bool* open) override { return Find(accountOpen, account, open); }
    void SetAccountOpen(unsigned account, bool open) override { accountOpen[account] = open; }
    bool GetLogonDate(unsigned account, unsigned* unixTime) override
    {
        auto found = logon.find(account);
        if (found == logon.end()) return false;
        *unixTime = found->second;
        return true;
    }
    unsigned Now() override { return now; }
    void FillAccountMenu(unsigned account, CPopupMenu* menu) override
    {
        Log(L"FillAccountMenu " + std::to_wstring(account));
        // The hook is optional, and calling an empty std::function would throw, hence the test.
        // The log line is written before the hook runs.
        if (fillAccount) fillAccount(menu);
    }
    void FillGroupMenu(unsigned account, int group, CPopupMenu* menu) override
    {
        Log(L"FillGroupMenu " + std::to_wstring(account) + L" " + std::to_wstring(group));
        if (fillGroup) fillGroup(menu);
    }
    // Unlike the account and group menus this one has no hook, so the menu gets no entries here.
    void FillContactMenu(unsigned account, int contact, CPopupMenu*) override
    {
        Log(L"FillContactMenu " + std::to_wstring(account) + L" " + std::to_wstring(contact));
    }
    void AddGroup(unsigned account, const CZELString& name) override
    {
        Log(L"AddGroup " + std::to_wstring(account) + L" " + Wide(name));
    }
    void RenameGroup(unsigned account, int group, const CZELString& name) override
    {
        Log(L"RenameGroup " + std::to_wstring(account) + L" " + std::to_wstring(group) + L" " + Wide(name));
    }
    void DeleteGroup(unsigned account, int group) override
    {
        Log(L"DeleteGroup " + std::to_wstring(account) + L" " + std::to_wstring(group));
    }
    void RenameContact(unsigned account, int contact, const CZELString& name) override
    {
        Log(L"RenameContact " + std::to_wstring(account) + L" " + std::to_wstring(contact) + L" " + Wide(name));
    }
    void MoveContact(unsigned account, int contact, int group) override
    {
        Log(L"MoveContact " + std::to_wstring(account) + L" " + std::to_wstring(contact) + L" " +
            std::to_wstring(group));
    }
    void DeleteContact(unsigned account, int contact) override
    {
        Log(L"DeleteContact " + std::to_wstring(account) + L" " + std::to_wstring(contact));
    }
    bool AskText(HWND, int kind, CZELString& text) override
    {
        // Logged before text is overwritten, so the line shows the text the list offered as the
        // starting value.
        Log(L"AskText " + std::to_wstring(kind) + L" " + Wide(text));
        // Runs while the list is still waiting for its answer, so a test can send events or change
        // tables in the middle of the question. As answer and answerText are read afterwards, the
        // hook can also set those.
        if (beforeAnswer) beforeAnswer();
        // A refusal leaves text as the caller passed it.
        if (!answer) return false;
        text = CZELString(answerText.c_str());
        return true;
    }
    void ShowAccountSettings(unsigned account, HWND) override { Log(L"AccountSettings " + std::to_wstring(account)); }
    void ShowContactDetails(HWND, int contact) override { Log(L"ContactDetails " + std::to_wstring(contact)); }
    void ShowHistory(HWND, int contact) override { Log(L"History " + std::to_wstring(contact)); }
    void CopyText(const CZELString& text) override { Log(L"Copy " + Wide(text)); }
    void ContactCameOnline(int contact) override { Log(L"Online " + std::to_wstring(contact)); }
    void ContactWentOffline(int contact) override { Log(L"Offline " + std::to_wstring(contact)); }
    bool DontSleep() override { return dontSleep; }
    void ResetIdleTimer() override { Log(L"IdleReset"); }
    bool FullScreenMenus() override { return false; }
    HWND MainWindow() override { return mainWindow; }

    void Log(const std::wstring& line) { log.push_back(line); }
    // Matches by prefix, so an id at the end of it can match longer ones: "Icons 1" also counts
    // "Icons 12". An empty prefix counts every line.
    int Count(const std::wstring& prefix) const
    {
        int count = 0;
        for (const std::wstring& line : log) count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

    // Groups and contacts share these tables, as they do itemAccounts, so a test must give them
    // different ids.
    std::map<int, std::wstring> aliases, accountNames;
    std::map<int, int> contactGroups;
    // Contacts whose removal the list tells as part of a move.
    std::set<int> moving;
    std::map<int, unsigned> itemAccounts;
    std::map<int, int> groupIndex;
    std::map<int, bool> groupOpen;
    std::map<std::wstring, bool> settingOpen;
    std::map<unsigned, std::wstring> displayNames;
    std::vector<unsigned> accountOrder;  // the manager's
    std::map<unsigned, bool> accountOpen;
    std::map<unsigned, unsigned> logon;
    std::map<unsigned, std::vector<std::pair<int, int>>> items;
    std::map<unsigned, bool> online;
    std::map<int, int> statuses;
    // Stands still until a test changes it, so repeated reads within one step give the same time.
    unsigned now = 1000000;
    bool answer = true;
    std::wstring answerText = L"typed";
    std::function<void()> beforeAnswer;
    std::function<void(CPopupMenu*)> fillAccount, fillGroup;
    bool dontSleep = false;
    HWND mainWindow = nullptr;
    std::vector<std::wstring> log;

private:
    // Keeps "nothing stored" apart from a stored false: the first returns false and leaves open
    // alone, the second returns true and sets it to false.
    template <typename Key> static bool Find(const std::map<Key, bool>& table, const Key& key, bool* open)
    {
        auto found = table.find(key);
        if (found == table.end()) return false;
        *open = found->second;
        return true;
    }
};

class FakeOwner : public IContactListCallbacks {
public:
    // Only counted: no wake is delivered from here.
    void PostWake() override { ++wakes; }
    void OpenChat(int contact) override { chats.push_back(contact); }
    void ShowChatWindow() override { ++chatWindowShown; }
    void UpdateTopPanel(int value) override { panelValues.push_back(value); }

    int wakes = 0;
    std::vector<int> chats;
    int chatWindowShown = 0;
    std::vector<int> panelValues;
};

// Item ids as the contact-list data hands them out.
inline int ContactId(int n)
{
    // Counts up from the first contact id, so ContactId(0) is FirstContactId itself.
    return int(FirstContactId + unsigned(n));
}

// Holds one list wired to the fake host and owner. The helpers fill the host's tables first and
// send the event second, because the list may ask the host while it handles the event.
class ContactListFixture : public ::testing::Test {
protected:
    void Make(const ContactListOptions& options = ContactListOptions())
    {
        // A test may call Make again for other options. The new list is built before the old one
        // is destroyed, and the host's tables and log carry over.
        control.reset(new CContactListCtrl(&owner, bus, options, &host));
    }
    void SetUp() override { Make(); }
    void TearDown() override { control.reset(); }

    CContactListCtrl& List() { return *control; }

    void Manager(int code, intptr_t p1, CRefObject* p2 = nullptr)
    {
        // Lives on the stack, so the value is gone once OnEvent returns; p2 stays the caller's and
        // may be null.
        CRefValue value(p1);
        control->OnEvent(GUID_PROTOCOLS_MANAGER, code, &value, p2);
    }
    void Data(int code, intptr_t p1, CRefObject* p2 = nullptr)
    {
        CRefValue value(p1);
        control->OnEvent(GUID_CONTACT_LIST_DATA, code, &value, p2);
    }

    void AddAccount(unsigned account, const wchar_t* name)
    {
        host.displayNames[account] = name;
        Manager(PMEV_ACCOUNT_CREATED, intptr_t(account));
    }
    // index -1: none stored.
    void AddGroup(int group, unsigned account, const wchar_t* name, int index = -1)
    {
        host.itemAccounts[group] = account;
        host.aliases[group] = name;
        // With -1 an index already in the table for this group stays there; 0 and above replace
        // it.
        if (index >= 0) host.groupIndex[group] = index;
        Data(CLE_GROUP_ADDED, group);
    }
    void AddContact(int contact, unsigned account, int group, const wchar_t* alias, int status)
    {
        host.itemAccounts[contact] = account;
        host.contactGroups[contact] = group;
        host.aliases[contact] = alias;
        // Kept different from the alias so that a test can tell which name was used: alias "Ann"
        // gives account name "id-Ann".
        host.accountNames[contact] = std::wstring(L"id-") + alias;
        StatusInfo info;
        // The status travels in the payload only. host.statuses is not touched, so GetContactIcons
        // keeps answering from what the test put there.
        info.status = status;
        info.kinds.Add(status);
        CContactAddedPayload added(group, info);
        Data(CLE_CONTACT_ADDED, contact, &added);
    }
    void SetStatus(int contact, int status)
    {
        StatusInfo info;
        info.status = status;
        info.kinds.Add(status);
        CStatusInfoPayload payload(info);
        Data(CLE_CONTACT_STATUS, contact, &payload);
    }

    // The names of a node's children in order, "-" before hidden ones.
    std::vector<std::wstring> Children(CCLNode* node)
    {
        std::vector<std::wstring> names;
        // Goes one level deep and follows the sibling links; a null node gives an empty list. Kind
        // decides the cast, and a node of another kind is named by its item id.
        for (CCLNode* child = node ? node->firstChild : nullptr; child; child = child->next) {
            std::wstring name;
            if (child->Kind() == CLContact) name = Wide(static_cast<CCLContactNode*>(child)->name);
            else if (child->Kind() == CLGroup) name = Wide(static_cast<CCLGroupNode*>(child)->name);
            else if (child->Kind() == CLAccount) name = Wide(static_cast<CCLAccountNode*>(child)->name);
            else name = std::to_wstring(child->ItemId());
            names.push_back((child->visible ? L"" : L"-") + name);
        }
        return names;
    }

    Services::CServicesManager bus;
    FakeHost host;
    FakeOwner owner;
    // Declared last so that it is destroyed before the bus, host and owner it was given; TearDown
    // already drops it earlier.
    std::unique_ptr<CContactListCtrl> control;
};

}  // namespace ContactListTesting
