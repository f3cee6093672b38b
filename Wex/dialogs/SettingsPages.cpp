/*
 * Builds an account's three settings pages: login, connection and additional options. The login
 * and options pages each work on their own copy of the account's settings, taken when the page is
 * made; storing updates that copy and posts the new values to the account's queue. The connection
 * page instead reads and writes its values through AccountValues at the time of the exchange. A
 * store that returns 0 has refused the input before changing any stored value.
 */
#include "Wex/dialogs/SettingsPages.h"

#include "Wex/dialogs/WexAccountPan.h"
#include "Wex/dialogs/LoginFields.h"
#include "Wex/dialogs/WexResources.h"
#include "Wex/proto/account/PictureNames.h"
#include "Wex/proto/account/PluginState.h"
#include "Wex/proto/account/WexAccount.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/plugin/SettingsPageList.h"
#include "Zel/core/skin/ISkinImages.h"
#include "ZELCommon/MaskedPasswordField.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/ZELWMUI_DlgItems.h"

#include <initializer_list>

namespace WexPages {
namespace {

// Text numbers counting up from 50. The options page relies on TextStandardIcon, 62, being the
// last: it labels its six rows with 62 to 67, so those numbers are taken although they have no
// names here.
enum : int {
    TextAccount = 50, TextPassword, TextShowPassword, TextSavePassword, TextConnection, TextHost, TextPort,
    TextMoveServers, TextKeepAlive, TextLoadList, TextAutoPrivacy, TextAdditional, TextStandardIcon,
};
const int kPasswordLength = 14;  // what is read of the field: the digest takes its first 8
const int kFieldLength = 255;
// The first picture is WexPictures::Protocol and the other two are the numbers right after it, so
// the order in PictureNames.h matters to these pages.
enum : int { ImageLogin = WexPictures::Protocol, ImageConnection, ImageAdditional };

bool ShowPasswordFlag = false;  // the plug-in's, kept between openings, never stored


// An all-zero digest stands for "no password saved": the login page stores it when the save box is
// clear or the field is empty, and reads it back that way in Fill.
bool AllZero(const Wex::Md5Digest& digest)
{
    for (unsigned char byte : digest)
        if (byte) return false;
    return true;
}

// The common part of the settings pages: title, icon, template and the way back to the account. It
// finds the account by id at each store instead of keeping a pointer to it.
class WexSettingsPage : public WexAccountPan {
public:
    WexSettingsPage(WexAccount& account, int templateId, int title, int image)
        : WexAccountPan(account), settings(account.CurrentSettings()),
          templateId(templateId), title(title), image(image)
    {
    }
    CZELString GetTitle() override { return WexPlugin::Shared().Text(title); }
    CZELArray<int> GetIcons() override { return CZELArray<int>(1, WexPlugin::Shared().Image(image)); }
    ZELTabDlg::PanResource GetResource() override { return {WexPlugin::Module(), templateId}; }

protected:
    void Label(int id, int text) { UI::SetDlgItemString(hwnd, id, WexPlugin::Shared().Text(text)); }
    void EnableItems(std::initializer_list<int> ids, bool enabled)
    {
        for (int id : ids) EnableWindow(GetDlgItem(id), enabled);
    }
    // Runs work on the account's queue while the account exists; the registry's lock is held only
    // to post.
    template <typename Work>
    void OnAccountQueue(Work work)
    {
        WexPlugin::Accounts().WithAccountId(accountId, [&](WexAccount* account) {
            // work is copied into the posted call and may run after the page has gone on, so it
            // must hold values and not refer to the page or its controls.
            account->RunOnQueue([account, work] { work(*account); });
        });
    }

    WexAccountSettings settings;  // the account's values when the pages were made

private:
    int templateId, title, image;
};

// The login id and password. Only a digest of the password is kept, so a saved one can be replaced
// or dropped here but not shown.
class WexLoginPage : public WexSettingsPage {
public:
    explicit WexLoginPage(WexAccount& account) : WexSettingsPage(account, IDD_WEX_LOGIN, TextAccount, ImageLogin) {}

protected:
    int DoDataExchange(int save) override { return save ? Store() : Fill(); }

    void OnCommand(WORD notifyCode, WORD id, HWND control) override
    {
        if (id == IDC_WEX_SHOW_PASSWORD && notifyCode == BN_CLICKED) {
            HWND edit = GetDlgItem(IDC_WEX_PASSWORD);
            // A password character of 0 shows the text as typed; an asterisk masks it again.
            SendMessageW(edit, EM_SETPASSWORDCHAR, UI::IsDlgItemChecked(hwnd, IDC_WEX_SHOW_PASSWORD) ? 0 : L'*', 0);
            // Through the field and back, so it redraws with its new mask.
            SetFocus(edit);
            SetFocus(GetDlgItem(IDC_WEX_SHOW_PASSWORD));
            InvalidateRect(edit, nullptr, TRUE);
        } else if (id == IDC_WEX_PASSWORD && notifyCode == EN_CHANGE) {
            // Notes that the user changed the field. Fill disables the show box while a saved
            // password is represented there, since there is no text to reveal; once the field is
            // empty, whatever follows is newly typed and the box may be used.
            password.Edited();
            if (UI::GetDlgItemString(hwnd, IDC_WEX_PASSWORD, kPasswordLength).IsEmpty())
                EnableWindow(GetDlgItem(IDC_WEX_SHOW_PASSWORD), TRUE);
        } else {
            WexSettingsPage::OnCommand(notifyCode, id, control);
        }
    }

private:
    int Fill()
    {
        Label(IDC_WEX_PASSWORD_LABEL, TextPassword);
        Label(IDC_WEX_SHOW_PASSWORD_LABEL, TextShowPassword);
        Label(IDC_WEX_SAVE_PASSWORD_LABEL, TextSavePassword);
        UI::SetDlgItemString(hwnd, IDC_WEX_LOGIN, settings.Uin);
        const bool stored = !AllZero(settings.PasswordDigest);
        UI::SetDlgItemChecked(hwnd, IDC_WEX_SAVE_PASSWORD, stored);
        password.Fill(hwnd, IDC_WEX_PASSWORD, stored);
        // The show box is usable only without a saved password, and for the same reason the
        // remembered choice is applied only then.
        EnableWindow(GetDlgItem(IDC_WEX_SHOW_PASSWORD), !stored);
        UI::SetDlgItemChecked(hwnd, IDC_WEX_SHOW_PASSWORD, !stored && ShowPasswordFlag);
        // Checking a box from code sends no BN_CLICKED, so OnCommand does not run and the mask has
        // to be taken off here to agree with the box.
        if (!stored && ShowPasswordFlag) SendDlgItemMessageW(hwnd, IDC_WEX_PASSWORD, EM_SETPASSWORDCHAR, 0, 0);
        return 1;
    }

    int Store()
    {
        CZELString uin;
        // Tested first, so a refused id leaves the flag, the page's copy and the account as they
        // were.
        if (!WexLogin::NormalizeLoginId(UI::GetDlgItemString(hwnd, IDC_WEX_LOGIN, kFieldLength), uin)) return 0;
        // Shows the user the id that is really stored: "12-34-56" becomes "123456" in the field.
        UI::SetDlgItemString(hwnd, IDC_WEX_LOGIN, uin);
        ShowPasswordFlag = UI::IsDlgItemChecked(hwnd, IDC_WEX_SHOW_PASSWORD);
        // Stays all zero, meaning no password, unless the save box is checked and there is a
        // stored or typed password to keep.
        Wex::Md5Digest digest{};
        if (UI::IsDlgItemChecked(hwnd, IDC_WEX_SAVE_PASSWORD)) {
            // KeepsStored is asked before the text is used: while the saved password is kept, the
            // field's text is not that password, and digesting it would replace the good digest.
            const CZELString typed = UI::GetDlgItemString(hwnd, IDC_WEX_PASSWORD, kPasswordLength);
            // An empty field stores no password, which the account then asks for.
            if (password.KeepsStored()) digest = settings.PasswordDigest;
            else if (!typed.IsEmpty()) digest = WexLogin::PasswordDigest(typed);
        }
        // The page's copy follows the store, because a later exchange fills the field from it and,
        // when the password is kept, takes the digest from it.
        settings.Uin = uin;
        settings.PasswordDigest = digest;
        OnAccountQueue([uin, digest](WexAccount& account) { account.StoreLogin(uin, digest); });
        return 1;
    }

    UI::MaskedPasswordField password;
};

// Server, port and connection habits. This page leaves the settings copy of its base unused.
class WexConnectionPage : public WexSettingsPage {
public:
    explicit WexConnectionPage(WexAccount& account)
        : WexSettingsPage(account, IDD_WEX_CONNECTION, TextConnection, ImageConnection)
    {
    }

protected:
    int DoDataExchange(int save) override { return save ? Store() : Fill(); }

    void OnCommand(WORD notifyCode, WORD id, HWND control) override
    {
        // Host and port can be edited only while the move box is clear.
        if (id == IDC_WEX_MOVE_SERVERS && notifyCode == BN_CLICKED)
            EnableItems({IDC_WEX_HOST, IDC_WEX_PORT}, !UI::IsDlgItemChecked(hwnd, IDC_WEX_MOVE_SERVERS));
        else
            WexSettingsPage::OnCommand(notifyCode, id, control);
    }

private:
    AccountValues Values() const { return AccountValues(bus, accountId); }

    int Fill()
    {
        const int labels[][2] = {{IDC_WEX_HOST_LABEL, TextHost},          {IDC_WEX_PORT_LABEL, TextPort},
                                 {IDC_WEX_MOVE_SERVERS_LABEL, TextMoveServers}, {IDC_WEX_KEEP_ALIVE_LABEL, TextKeepAlive},
                                 {IDC_WEX_LOAD_LIST_LABEL, TextLoadList}, {IDC_WEX_AUTO_PRIVACY_LABEL, TextAutoPrivacy}};
        for (const auto& label : labels) Label(label[0], label[1]);
        HWND hosts = GetDlgItem(IDC_WEX_HOST);
        // Emptying the list keeps a second Fill from doubling the hosts. It also clears the
        // combo's edit text, so the stored host has to be set after this.
        SendMessageW(hosts, CB_RESETCONTENT, 0, 0);
        for (const CZELString& host : PresetLoginHosts()) SendMessageW(hosts, CB_ADDSTRING, 0, LPARAM(host.GetBuffer()));
        AccountValues values = Values();
        UI::SetDlgItemString(hwnd, IDC_WEX_HOST, values.GetServerName());
        SetDlgItemInt(hwnd, IDC_WEX_PORT, UINT(values.GetServerPort()), FALSE);
        // The stored choice is never read back: the page opens with host and port editable.
        UI::SetDlgItemChecked(hwnd, IDC_WEX_MOVE_SERVERS, false);
        UI::SetDlgItemChecked(hwnd, IDC_WEX_KEEP_ALIVE, values.GetKeepAlive());
        UI::SetDlgItemChecked(hwnd, IDC_WEX_LOAD_LIST, values.GetLoadContactList());
        UI::SetDlgItemChecked(hwnd, IDC_WEX_AUTO_PRIVACY, values.GetAutoSwitchPrivacy());
        // Clearing the move box from code runs no OnCommand, so the two fields are enabled here to
        // match it.
        EnableItems({IDC_WEX_HOST, IDC_WEX_PORT}, true);
        return 1;
    }

    int Store()
    {
        // Host and port are read and checked even when the move box has disabled them, so they
        // must be valid in any case.
        const CZELString host = UI::GetDlgItemString(hwnd, IDC_WEX_HOST, kFieldLength);
        if (host.IsEmpty()) return 0;
        int port = 0;
        // A port past 16 bits refuses like 0, rather than being stored cut.
        if (!WexLogin::ParsePort(UI::GetDlgItemString(hwnd, IDC_WEX_PORT, kFieldLength), port)) return 0;
        // Nothing is written until both checks have passed; a wrong port therefore does not leave
        // a new host stored beside the old port.
        AccountValues values = Values();
        values.SetServerName(host);
        values.SetServerPort(port);
        values.SetMoveServers(UI::IsDlgItemChecked(hwnd, IDC_WEX_MOVE_SERVERS));
        values.SetKeepAlive(UI::IsDlgItemChecked(hwnd, IDC_WEX_KEEP_ALIVE));
        values.SetLoadContactList(UI::IsDlgItemChecked(hwnd, IDC_WEX_LOAD_LIST));
        values.SetAutoSwitchPrivacy(UI::IsDlgItemChecked(hwnd, IDC_WEX_AUTO_PRIVACY));
        return 1;
    }
};

// A table of check boxes: each row ties a box and its label to one bool of the settings, and the
// same loop both fills and stores.
class WexOptionsPage : public WexSettingsPage {
public:
    explicit WexOptionsPage(WexAccount& account)
        : WexSettingsPage(account, IDD_WEX_OPTIONS, TextAdditional, ImageAdditional)
    {
    }

protected:
    int DoDataExchange(int save) override
    {
        struct Row {
            int box, label;
            bool WexAccountSettings::*field;
        };
        // The order here has to follow the texts: the first row gets text 62, the last 67. A row
        // put in between moves the labels of all rows below it.
        static const Row rows[] = {
            {IDC_WEX_STANDARD_ICON, IDC_WEX_STANDARD_ICON_LABEL, &WexAccountSettings::ShowStandardIcon},
            {IDC_WEX_XSTATUS_BAR, IDC_WEX_XSTATUS_BAR_LABEL, &WexAccountSettings::ShowXStatusInStatusbar},
            {IDC_WEX_PRIVACY_BAR, IDC_WEX_PRIVACY_BAR_LABEL, &WexAccountSettings::ShowPrivStatusInStatusbar},
            {IDC_WEX_CLIENT_ICONS, IDC_WEX_CLIENT_ICONS_LABEL, &WexAccountSettings::ShowClientsIcons},
            {IDC_WEX_TYPING, IDC_WEX_TYPING_LABEL, &WexAccountSettings::SendTypingNotification},
            {IDC_WEX_XSTATUS_REQUEST, IDC_WEX_XSTATUS_REQUEST_LABEL, &WexAccountSettings::XStatusAutoRequest},
        };
        int text = TextStandardIcon;
        for (const Row& row : rows) {
            if (save) {
                settings.*row.field = UI::IsDlgItemChecked(hwnd, row.box);
            } else {
                Label(row.label, text++);
                UI::SetDlgItemChecked(hwnd, row.box, settings.*row.field);
            }
        }
        if (save) {
            // A copy for the queue. Its Uin and PasswordDigest date from when this page was made,
            // since the login page updates only its own copy; just the six options are fresh.
            const WexAccountSettings options = settings;
            OnAccountQueue([options](WexAccount& account) { account.StoreOptions(options); });
        }
        return 1;
    }
};

}  // namespace

// Each page takes its own copy of the settings in its constructor, so a value stored on one page
// does not show in another page's copy.
void AppendSettingsPages(WexAccount& account, void* pages)
{
    AppendSettingsPage(pages, new WexLoginPage(account));
    AppendSettingsPage(pages, new WexConnectionPage(account));
    AppendSettingsPage(pages, new WexOptionsPage(account));
}

}  // namespace WexPages
