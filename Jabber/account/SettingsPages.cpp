/*
 * Fills the pages of an account's settings dialog from its stored settings and stores them again.
 * The pages share a base whose DoDataExchange is called with 0 to load the controls and with
 * another value to save them, a result of 0 meaning the save was refused. The account page has to
 * save before the expert page, which may copy the server and port just stored. Pages keep the
 * account's queue number, not a pointer, and whatever goes beyond plain settings is run on that
 * queue. The JabberAccount methods at the end do that work and notify the program.
 */
#include "Jabber/account/SettingsPages.h"

#include "Handheld/FittedMessageBox.h"
#include "Jabber/JabberResources.h"
#include "Jabber/account/AccountAddress.h"
#include "Jabber/account/AccountKinds.h"
#include "Jabber/account/AccountSettings.h"
#include "Jabber/account/BuiltinTexts.h"
#include "Jabber/account/JabberAccount.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/PluginModule.h"
#include "Jabber/account/PluginShared.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/plugin/SettingsPageList.h"
#include "Zel/core/skin/SkinnedWindow.h"
#include "ZELCommon/MaskedPasswordField.h"
#include "ZELCommon/StdText.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"
#include "ZELCommon/ZELWMUI_DlgItems.h"

#include <cwctype>
#include <new>
#include <string>

namespace {

// Numbers of the plug-in's texts, counted on from 15 (TextPassword is 16, TextHideEmail 30), so
// one inserted in the middle shifts all that follow.
enum : int {
    TextAccount = 15, TextPassword, TextShowPassword, TextSavePassword, TextResource, TextServer, TextPort,
    TextUseSsl, TextExpert, TextManual, TextManualServer, TextManualPort, TextCompression, TextAdvanced,
    TextEmailNotify, TextHideEmail,
};
enum : int { ConnectImage = 16, AdvancedImage = 17 };
const int kFieldLength = 256;  // with the terminator
// A part of the account's JID as XMPP allows it (RFC 7622: 1023 bytes, never fewer units): cut, it
// would name another account.
const int kJidPartLength = 1023;
// 3 * 1023 + 2 = 3071 characters.
const int kJidLength = 3 * kJidPartLength + 2;  // a whole one, with its "@" and "/"
const int kSslPort = 5223, kPlainPort = 5222;

// One flag for all accounts, as it belongs to no page: Save writes it and the next Load reads it.
// It lasts only while the module stays loaded.
bool ShowPasswordFlag = false;  // the plug-in's, kept between openings

// The limit leaves out the terminator, hence 255 by default. Fields that hold part of a JID pass
// their own, longer limit.
CZELString ItemText(HWND page, int id, int limit = kFieldLength - 1)
{
    return UI::GetDlgItemString(page, id, limit);
}

// A port typed into a field: false when it is no number or no port at all.
bool ReadPort(HWND page, int id, int& port)
{
    // Read as unsigned, so "-1" does not convert, while 0 and 70000 convert and fail the range
    // check. The caller's port is written only on success, which lets callers keep the stored one.
    BOOL converted = FALSE;
    const UINT value = GetDlgItemInt(page, id, &converted, FALSE);
    if (!converted || value < 1 || value > 65535) return false;
    port = int(value);
    return true;
}

bool SameNoCase(const CZELString& a, const CZELString& b)
{
    if (a.GetLength() != b.GetLength()) return false;
    for (int i = 0; i < a.GetLength(); ++i)
        if (std::towlower(a.GetBuffer()[i]) != std::towlower(b.GetBuffer()[i])) return false;
    return true;
}

// What the pages have in common: title, icon, template and skin, and the way to the account's
// settings and queue.
class JabberPage : public SkinnedWindow<UI::CZELWMUI_SettingsPan> {
public:
    // Everything needed from the account is taken here, since the page keeps no reference to it.
    // The status is read once: a connection made or lost while the dialog is open does not change
    // offline.
    JabberPage(JabberAccount& account, int templateId, int title, int image)
        : handle(unsigned(account.OwnQueue())), settings(account.Settings()), offline(account.GetStatus() == 0),
          bus(account.Bus()), templateId(templateId), title(title), image(image)
    {
    }
    CZELString GetTitle() override { return PluginShared::Instance().Text(title); }
    CZELArray<int> GetIcons() override
    {
        CZELArray<int> icons;
        icons.Add(PluginShared::Instance().Image(image));
        return icons;
    }
    ZELTabDlg::PanResource GetResource() override { return {PluginModule(), templateId}; }

protected:
    ISkinImages* Skin() override { return SkinService(bus); }
    void Label(int id, int text) { UI::SetDlgItemString(hwnd, id, PluginShared::Instance().Text(text)); }
    void EnableItems(std::initializer_list<int> ids, bool enabled)
    {
        for (int id : ids) EnableWindow(GetDlgItem(id), enabled);
    }
    // Runs work on the account's queue, while the account exists.
    template <typename Work>
    void OnAccountQueue(Work work)
    {
        // The outer lambda refers to this frame's variables, so it relies on With calling it
        // before returning. The inner one copies work, as the queue may run it after this frame is
        // gone; for the same reason work should capture values, not the page or its controls.
        PluginAccounts().With(handle, [&](JabberAccount* account) { account->RunOnQueue([account, work] { work(*account); }); });
    }

    const unsigned handle;
    // Const, yet the pages call its setters: these write to the account's stored settings, so a
    // value one page sets is what the next page reads.
    const AccountSettings settings;
    const bool offline;  // while connecting or connected, the connection's values stay as they are

private:
    Services::CServicesManager* const bus;
    int templateId, title, image;
};

// Declared ahead because the account page holds a pointer to it. AccountPage::OnCommand calls it
// and so is defined further down, after the whole class.
class ExpertPage;

class AccountPage : public JabberPage {
public:
    AccountPage(JabberAccount& account, ExpertPage* expert)
        : JabberPage(account, IDD_JABBER_ACCOUNT, TextAccount, account.FirstStatusImage() + 2), expert(expert)
    {
    }

protected:
    int DoDataExchange(int save) override { return save ? Save() : Load(); }
    void OnCommand(WORD notifyCode, WORD id, HWND control) override;

private:
    int Load()
    {
        const int labels[][2] = {{IDC_JB_ACCOUNT_LABEL, TextAccount},        {IDC_JB_PASSWORD_LABEL, TextPassword},
                                 {IDC_JB_SHOW_PASSWORD_LABEL, TextShowPassword}, {IDC_JB_SAVE_PASSWORD_LABEL, TextSavePassword},
                                 {IDC_JB_RESOURCE_LABEL, TextResource},      {IDC_JB_SERVER_LABEL, TextServer},
                                 {IDC_JB_PORT_LABEL, TextPort},              {IDC_JB_SSL_LABEL, TextUseSsl}};
        for (const auto& label : labels) Label(label[0], label[1]);
        UI::SetDlgItemString(hwnd, IDC_JB_ACCOUNT, settings.GetAccountName());
        // No setting records the "save password" box: it is ticked when a password is stored, so
        // an empty stored password shows as not saved.
        const bool stored = !settings.GetPassword().IsEmpty();
        UI::SetDlgItemChecked(hwnd, IDC_JB_SAVE_PASSWORD, stored);
        password.Fill(hwnd, IDC_JB_PASSWORD, stored);
        // A stored password cannot be unmasked from here. OnCommand enables the box again once the
        // field has been emptied, when whatever it holds next was typed by the user.
        EnableWindow(GetDlgItem(IDC_JB_SHOW_PASSWORD), !stored);
        UI::SetDlgItemChecked(hwnd, IDC_JB_SHOW_PASSWORD, !stored && ShowPasswordFlag);
        UI::SetDlgItemString(hwnd, IDC_JB_RESOURCE, settings.GetResource());
        UI::SetDlgItemString(hwnd, IDC_JB_SERVER, settings.GetServer());
        SetDlgItemInt(hwnd, IDC_JB_PORT, UINT(settings.GetPort()), FALSE);
        UI::SetDlgItemChecked(hwnd, IDC_JB_SSL, settings.GetUseSsl());
        // Done last, over the states set above. The disabled fields still hold their text, and
        // Save reads and stores them as usual.
        if (!offline)
            EnableItems({IDC_JB_ACCOUNT, IDC_JB_PASSWORD, IDC_JB_SHOW_PASSWORD, IDC_JB_SAVE_PASSWORD, IDC_JB_SHOW_PASSWORD_LABEL,
                         IDC_JB_SAVE_PASSWORD_LABEL, IDC_JB_RESOURCE, IDC_JB_SERVER, IDC_JB_PORT, IDC_JB_SSL},
                        false);
        return 1;
    }

    // Checks the address before the first setter runs, so a refusal leaves all settings as they
    // were. Returns 1 when stored and 0 when refused.
    int Save()
    {
        AccountAddress address;
        // The Account field may hold the whole address, resource and all.
        const std::wstring typedAccount = Wide(ItemText(hwnd, IDC_JB_ACCOUNT, kJidLength)),
                           typedServer = Wide(ItemText(hwnd, IDC_JB_SERVER, kJidPartLength)),
                           typedResource = Wide(ItemText(hwnd, IDC_JB_RESOURCE, kJidPartLength));
        const AccountAddressVerdict verdict = ReadAccountAddress(typedAccount, typedServer, typedResource, address);
        if (verdict != AccountAddressVerdict::Taken) {
            // While connected the fields cannot be changed: what they hold is kept as it is.
            if (offline) return Refuse(verdict);
            address = {typedAccount, typedServer, typedResource};
        }
        // The fields show what is stored: the address cut into its parts.
        const CZELString name(address.name.c_str()), server(address.server.c_str()), resource(address.resource.c_str());
        UI::SetDlgItemString(hwnd, IDC_JB_ACCOUNT, name);
        UI::SetDlgItemString(hwnd, IDC_JB_SERVER, server);
        UI::SetDlgItemString(hwnd, IDC_JB_RESOURCE, resource);

        // The old name, like the old server below, has to be read before its setter runs, or the
        // comparison at the end would find no change.
        const CZELString oldName = settings.GetAccountName();
        settings.SetAccountName(name);
        ShowPasswordFlag = UI::IsDlgItemChecked(hwnd, IDC_JB_SHOW_PASSWORD);
        // An unticked box erases the stored password. With the box ticked, an untouched field
        // leaves the stored password alone and is not read; an edited one replaces it, even with
        // an empty text.
        if (!UI::IsDlgItemChecked(hwnd, IDC_JB_SAVE_PASSWORD)) {
            settings.SetPassword(CZELString());
        } else if (!password.KeepsStored()) {
            settings.SetPassword(ItemText(hwnd, IDC_JB_PASSWORD));
        }
        settings.SetResource(resource);
        const CZELString oldServer = settings.GetServer();
        settings.SetServer(server);
        int port = 0;
        // A port that cannot be used does not stop the save: with 5222 stored and 70000 typed,
        // 5222 stays and the other values are stored.
        if (ReadPort(hwnd, IDC_JB_PORT, port)) settings.SetPort(port);
        settings.SetUseSsl(UI::IsDlgItemChecked(hwnd, IDC_JB_SSL));
        // The caption is the bare JID: it is read again when name or server changed, letter case aside.
        if (!SameNoCase(oldName, name) || !SameNoCase(oldServer, server))
            OnAccountQueue([](JabberAccount& account) { account.AnnounceNameChanged(); });
        return 1;
    }

    // Nothing is stored: the user is told why, and the Account field waits for a better address.
    int Refuse(AccountAddressVerdict verdict)
    {
        PluginShared& shared = PluginShared::Instance();
        const int text = verdict == AccountAddressVerdict::ServerDiffers ? TextAccountServerDiffers : TextAccountMalformed;
        // Owned by the top-level window, not the page, so the whole dialog is blocked while the
        // message is open.
        FittedMessageBox(GetAncestor(hwnd, GA_ROOT), shared.Text(text).GetBuffer(), shared.Text(TextAccount).GetBuffer(),
                         MB_OK | MB_ICONWARNING);
        HWND field = GetDlgItem(IDC_JB_ACCOUNT);
        SetFocus(field);
        // Selects the whole text, so that typing replaces it.
        SendMessageW(field, EM_SETSEL, 0, -1);
        return 0;
    }

    // Null when there is no page list. Used only to pass on a port.
    ExpertPage* expert;
    UI::MaskedPasswordField password;
};

class ExpertPage : public JabberPage {
public:
    explicit ExpertPage(JabberAccount& account) : JabberPage(account, IDD_JABBER_EXPERT, TextExpert, ConnectImage) {}

    // Before the page has a window there is no field to change, and the call does nothing. With a
    // window, the field is overwritten whether or not the manual box is ticked.
    void SetPort(int port)
    {
        if (hwnd) SetDlgItemInt(hwnd, IDC_JB_PORT, UINT(port), FALSE);
    }

protected:
    int DoDataExchange(int save) override
    {
        if (!save) {
            Label(IDC_JB_MANUAL_LABEL, TextManual);
            Label(IDC_JB_SERVER_LABEL, TextManualServer);
            Label(IDC_JB_PORT_LABEL, TextManualPort);
            Label(IDC_JB_COMPRESSION_LABEL, TextCompression);
            const bool manual = settings.GetManualConnection();
            UI::SetDlgItemChecked(hwnd, IDC_JB_MANUAL, manual);
            UI::SetDlgItemString(hwnd, IDC_JB_SERVER, settings.GetManualServer());
            SetDlgItemInt(hwnd, IDC_JB_PORT, UINT(settings.GetManualPort()), FALSE);
            EnableItems({IDC_JB_SERVER, IDC_JB_PORT}, manual);
            UI::SetDlgItemChecked(hwnd, IDC_JB_COMPRESSION, settings.GetCompression());
            // Has to follow the line that enables the fields by the manual box, or a ticked box
            // would open them again during a connection.
            if (!offline) EnableItems({IDC_JB_MANUAL, IDC_JB_SERVER, IDC_JB_PORT, IDC_JB_COMPRESSION}, false);
            return 1;
        }
        const bool manual = UI::IsDlgItemChecked(hwnd, IDC_JB_MANUAL);
        settings.SetManualConnection(manual);
        // With the box clear, the page's own server and port fields are ignored and the stored
        // manual pair is overwritten. Ticking it at a later opening therefore starts from the
        // account's server and port, not from an earlier manual entry.
        if (manual) {
            settings.SetManualServer(ItemText(hwnd, IDC_JB_SERVER));
            int port = 0;
            if (ReadPort(hwnd, IDC_JB_PORT, port)) settings.SetManualPort(port);
        } else {
            // The account page saved first: its server and port are the ones to connect to.
            settings.SetManualServer(settings.GetServer());
            settings.SetManualPort(settings.GetPort());
        }
        settings.SetCompression(UI::IsDlgItemChecked(hwnd, IDC_JB_COMPRESSION));
        return 1;
    }

    void OnCommand(WORD notifyCode, WORD id, HWND control) override
    {
        if (id == IDC_JB_MANUAL && notifyCode == BN_CLICKED) {
            // Cannot reopen the fields during a connection, because the box itself is disabled
            // then and sends no clicks.
            EnableItems({IDC_JB_SERVER, IDC_JB_PORT}, UI::IsDlgItemChecked(hwnd, IDC_JB_MANUAL));
            return;
        }
        JabberPage::OnCommand(notifyCode, id, control);
    }
};

void AccountPage::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    if (id == IDC_JB_SHOW_PASSWORD && notifyCode == BN_CLICKED) {
        HWND edit = GetDlgItem(IDC_JB_PASSWORD);
        // A mask character of 0 makes the edit control show its text as it is.
        SendMessageW(edit, EM_SETPASSWORDCHAR, UI::IsDlgItemChecked(hwnd, IDC_JB_SHOW_PASSWORD) ? 0 : L'*', 0);
        // Through the field and back, so it redraws with its new mask.
        SetFocus(edit);
        SetFocus(GetDlgItem(IDC_JB_SHOW_PASSWORD));
        InvalidateRect(edit, nullptr, TRUE);
    } else if (id == IDC_JB_PASSWORD && notifyCode == EN_CHANGE) {
        // Records that the user changed the field; Save asks KeepsStored whether to read it.
        password.Edited();
        if (GetWindowTextLengthW(GetDlgItem(IDC_JB_PASSWORD)) == 0) EnableWindow(GetDlgItem(IDC_JB_SHOW_PASSWORD), TRUE);
    } else if (id == IDC_JB_SSL && notifyCode == BN_CLICKED) {
        // Each click replaces the port, even one typed by hand: 5223 when the box is now ticked,
        // 5222 when it is clear. The expert page's field gets the same number.
        const int port = UI::IsDlgItemChecked(hwnd, IDC_JB_SSL) ? kSslPort : kPlainPort;
        SetDlgItemInt(hwnd, IDC_JB_PORT, UINT(port), FALSE);
        if (expert) expert->SetPort(port);
    } else {
        JabberPage::OnCommand(notifyCode, id, control);
    }
}

class AdvancedPage : public JabberPage {
public:
    explicit AdvancedPage(JabberAccount& account) : JabberPage(account, IDD_JABBER_ADVANCED, TextAdvanced, AdvancedImage) {}

protected:
    int DoDataExchange(int save) override
    {
        if (!save) {
            Label(IDC_JB_EMAIL_NOTIFY_LABEL, TextEmailNotify);
            Label(IDC_JB_HIDE_EMAIL_LABEL, TextHideEmail);
            UI::SetDlgItemChecked(hwnd, IDC_JB_EMAIL_NOTIFY, settings.GetEmailNotify());
            UI::SetDlgItemChecked(hwnd, IDC_JB_HIDE_EMAIL, settings.GetHideEmailButton());
            return 1;
        }
        settings.SetEmailNotify(UI::IsDlgItemChecked(hwnd, IDC_JB_EMAIL_NOTIFY));
        const bool hide = UI::IsDlgItemChecked(hwnd, IDC_JB_HIDE_EMAIL);
        // Not stored here: SetHideEmailButton compares with the stored value, and finding it
        // already equal it would return without adding or removing the icon.
        OnAccountQueue([hide](JabberAccount& account) { account.SetHideEmailButton(hide); });
        return 1;
    }
};

}  // namespace

void AppendSettingsPages(JabberAccount& account, void* pages)
{
    // The expert page is made first: the account page keeps its port in step with it.
    ExpertPage* expert = new ExpertPage(account);
    // Appended before the expert page, though made after it, to keep the saving order the expert
    // page counts on. Without a list the account page gets no pointer to the other page.
    AppendSettingsPage(pages, new AccountPage(account, pages ? expert : nullptr));
    AppendSettingsPage(pages, expert);
    if (account.Kind() == KindOwnServer) AppendSettingsPage(pages, new AdvancedPage(account));
}

int JabberAccount::GetSettingsPages(void* pages)
{
    AppendSettingsPages(*this, pages);
    return 0;
}

void JabberAccount::AnnounceNameChanged()
{
    Notify(ProtocolGuid(), ACC_NAME_CHANGED);
}

void JabberAccount::SetHideEmailButton(bool hide)
{
    // An unchanged choice sends nothing, so saving the page twice does not add or remove the icon
    // twice.
    if (settings.GetHideEmailButton() == hide) return;
    // Stored before the notice goes out, so a listener that reads the setting sees the new value.
    settings.SetHideEmailButton(hide);
    if (hide) {
        Notify(ProtocolGuid(), ACC_ICON_REMOVE, NewValue(1));
    } else {
        CZELArray<int> mail;
        mail.Add(PluginShared::Instance().Image(MailButtonImage));
        Notify(ProtocolGuid(), ACC_ICON_ADD, new (std::nothrow) CArrayPayload(mail));
    }
}
