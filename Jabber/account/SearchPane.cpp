// JabberAccount: the search pane and the search it starts. A search by JID asks no server: the
// address is the result, shown as a row the user can add to the contact list from.
#include "Jabber/account/SearchPane.h"

#include "Handheld/FittedMessageBox.h"
#include "Jabber/JabberResources.h"
#include "Jabber/account/BuiltinTexts.h"
#include "Jabber/account/JabberAccount.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/PluginModule.h"
#include "Jabber/account/PluginShared.h"
#include "Jabber/xml/Jid.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/skin/SkinnedWindow.h"
#include "ZELCommon/ZELWMUI_DlgItems.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"

#include <new>

namespace {

// Room for the longest bare JID (two parts of 1023 characters and the "@") and a resource after it.
const int kFieldLength = 3071;

class JidSearchPane : public SkinnedWindow<UI::CZELWMUI_SettingsPan> {
public:
    explicit JidSearchPane(JabberAccount& account) : handle(unsigned(account.OwnQueue())), bus(account.Bus()) {}

    CZELString GetTitle() override { return PluginShared::Instance().Text(TextSearchByJid); }
    CZELArray<int> GetIcons() override { return CZELArray<int>(); }
    ZELTabDlg::PanResource GetResource() override { return {PluginModule(), IDD_JABBER_SEARCH_JID}; }

protected:
    ISkinImages* Skin() override { return SkinService(bus); }

    int DoDataExchange(int save) override
    {
        if (!save) {
            UI::SetDlgItemString(hwnd, IDC_JB_SEARCH_JID_LABEL, PluginShared::Instance().Text(TextSearchJidLabel));
            return 1;
        }
        const CZELString typed = UI::GetDlgItemString(hwnd, IDC_JB_SEARCH_JID, kFieldLength);
        std::wstring jid;
        if (!ReadContactJid(typed.GetBuffer() ? std::wstring(typed.GetBuffer(), size_t(typed.GetLength())) : std::wstring(),
                            jid)) {
            // Refused: the search does not start, and the field waits for a better address.
            PluginShared& shared = PluginShared::Instance();
            FittedMessageBox(GetAncestor(hwnd, GA_ROOT), shared.Text(TextJidMalformed).GetBuffer(),
                             shared.Text(TextSearchByJid).GetBuffer(), MB_OK | MB_ICONWARNING);
            HWND field = GetDlgItem(IDC_JB_SEARCH_JID);
            SetFocus(field);
            SendMessageW(field, EM_SETSEL, 0, -1);
            return 0;
        }
        PluginAccounts().With(handle, [&](JabberAccount* account) {
            account->RunOnQueue([account, jid] { account->SetSearchJid(jid); });
        });
        return 1;
    }

private:
    const unsigned handle;
    Services::CServicesManager* const bus;
};

}  // namespace

void AppendSearchPages(JabberAccount& account, void* pages)
{
    if (!pages) return;
    if (JidSearchPane* pane = new (std::nothrow) JidSearchPane(account))
        static_cast<ZELTabDlg::PanList*>(pages)->Add(pane);
}

int JabberAccount::GetSearchPages(void* pages)
{
    AppendSearchPages(*this, pages);
    return 0;
}

int JabberAccount::Search(intptr_t)
{
    IContactListData* list = ContactList();
    // Only a connected account can add what it finds: offline the search ends at once, empty.
    if (list && Online() && !searchJid.empty()) {
        const CZELString address(searchJid.c_str(), int(searchJid.size()));
        const std::wstring nodePart = JidNodePart(searchJid);
        const CZELString node(nodePart.c_str(), int(nodePart.size()));
        int contactId = ContactIdByJid(searchJid);
        if (!contactId) {
            // Not in the roster: a temporary contact stands for the row, as it would for a message.
            contactId = list->FindOrAddContact(accountId, address);
            if (contactId && list->IsTempContact(contactId)) {
                list->SetPropertyString(contactId, CZELString(L"Account name"), address);
                list->SetPropertyString(contactId, CZELString(L"CL Alias"), node);
            }
        }
        if (contactId) {
            SearchResultRow row;
            row.contactId = contactId;
            StatusInfo icons;
            BuildContactStatus(contactId, icons);
            row.images = icons.kinds;
            row.account = address;
            row.nickname = node;
            Notify(ProtocolGuid(), ACC_SEARCH_RESULT, new (std::nothrow) CSearchResultPayload(row));
        }
    }
    Notify(ProtocolGuid(), ACC_SEARCH_RESULT);
    return 0;
}
