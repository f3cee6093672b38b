/*
 * Builds the tab panes for account settings, contact details and contact search. A pane's
 * DoDataExchange fills the controls when save is 0 and reads them when it is set; a result of 0
 * refuses the save. Panes that work on an account hold its handle, look it up for each access, and
 * send changes as posted tasks that carry copies of the values. Contact panes only display
 * properties from the contact list data. The New functions create the panes, and AppendPane hands
 * one to a page list or deletes it.
 */
#include "Dax/DaxPanes.h"

#include "Dax/DaxDomains.h"
#include "Dax/DaxIdTables.h"
#include "Dax/DaxResources.h"
#include "Dax/DaxShared.h"
#include "Dax/DaxWindowText.h"
#include "Dax/proto/BuiltinTexts.h"
#include "Dax/MrimAccount.h"
#include "Handheld/Shell.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/MaskedPasswordField.h"
#include "ZELCommon/ZELWMUI_DlgItems.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"

#include <cwchar>

namespace {

enum : int {
    TextAccount = 45, TextDomain = 46, TextPassword = 47, TextShowPassword = 48, TextAdvanced = 49,
    TextEmailNotify = 50, TextHideEmail = 51, TextGeneral = 52, TextHome = 53, TextPersonal = 54,
    TextEditInBrowser = 55, TextOpen = 56, TextAccountName = 57, TextNickname = 58, TextFirstName = 59,
    TextLastName = 60, TextGender = 61, TextCountry = 62, TextRegion = 63, TextGenderLabel = 64,
    TextBirthday = 65, TextZodiac = 66, TextByEmail = 67, TextGlobal = 68, TextSearchByEmail = 69,
    TextAge = 70, TextOnlineOnly = 71,
};

using DaxWindowText::ItemText;

// Digits only, spaces around them allowed; anything else ("2x", "-5", a pasted word, a number too
// large) is not a number and makes no condition. GetDlgItemInt would read "2x" as 2.
int ItemNumber(HWND pane, int id)
{
    wchar_t text[16] = L"";
    // The buffer holds 15 characters and the terminator, so a result of 15 may be a cut-off text.
    // It is refused rather than read as a shorter number.
    if (GetDlgItemTextW(pane, id, text, 16) >= 15) return 0;
    const wchar_t* at = text;
    while (*at == L' ') ++at;
    int value = 0, digits = 0;
    for (; *at >= L'0' && *at <= L'9'; ++at, ++digits) {
        // Checked before the multiplication, so value stays at 999999 or below and cannot
        // overflow. With "1234567", value is 123456 when the 7 is reached, and the result is 0.
        if (value > 99999) return 0;
        value = value * 10 + (*at - L'0');
    }
    while (*at == L' ') ++at;
    // Something must have been read and nothing may follow it: " 25 " gives 25, while "2x" stops
    // at the x and gives 0. An empty field gives 0 as well, so callers cannot tell it from a typed
    // 0.
    return digits > 0 && *at == 0 ? value : 0;
}

// The text without the blanks around it.
CZELString Trimmed(const CZELString& text)
{
    // Only spaces and tabs count as blanks. For an empty text end is 0, so neither loop reads
    // chars; a text of blanks alone moves first up to end and gives an empty result.
    int first = 0, end = text.GetLength();
    const wchar_t* chars = text.GetBuffer();
    while (first < end && (chars[first] == L' ' || chars[first] == L'\t')) ++first;
    while (end > first && (chars[end - 1] == L' ' || chars[end - 1] == L'\t')) --end;
    return text.Substring(first, end - first);
}

// Runs on the account while it exists; false when it is gone.
template <typename F>
bool WithAccount(unsigned handle, F f)
{
    // Callers pass lambdas that capture their locals by reference and use those locals right after
    // the call, so this relies on With running the callback before it returns.
    return DaxShared::Registry().With(handle, [&](MrimAccount* account) { f(*account); });
}

// Common base of the panes: the title, icon and template come from the constructor's numbers, and
// the colours from the skin. An icon below 0 means none, and GetIcons then returns an empty array.
class DaxPane : public UI::CZELWMUI_SettingsPan {
public:
    DaxPane(int templateId, int title, int icon) : templateId(templateId), title(title), icon(icon) {}
    CZELString GetTitle() override { return DaxShared::Text(title); }
    CZELArray<int> GetIcons() override
    {
        CZELArray<int> icons;
        if (icon >= 0) icons.Add(DaxShared::Image(icon));
        return icons;
    }
    ZELTabDlg::PanResource GetResource() override { return {DaxShared::Module(), templateId}; }
    // The skin's background and text colour, so the panes look like the program around them.
    HBRUSH GetBkBrush() override
    {
        // Without a brush from the skin, the base class's own is used.
        HBRUSH brush = DaxShared::BackgroundBrush();
        return brush ? brush : UI::CZELWMUI_SettingsPan::GetBkBrush();
    }
    COLORREF GetTextColor() override { return DaxShared::TextColor(); }

protected:
    void Label(int id, int text) { UI::SetDlgItemString(hwnd, id, DaxShared::Text(text)); }

private:
    int templateId, title, icon;
};

// Edits the account name and password. A stored password is never put into the field in plain: the
// field gets a mask, and the password member keeps track of whether the user has replaced it.
class AccountPane : public DaxPane {
public:
    explicit AccountPane(unsigned handle) : DaxPane(IDD_DAX_ACCOUNT, TextAccount, 27), handle(handle) {}

protected:
    int DoDataExchange(int save) override { return save ? Store() : Load(); }

    void OnCommand(WORD notifyCode, WORD id, HWND control) override
    {
        if (id == IDC_SHOW_PASSWORD && notifyCode == BN_CLICKED) {
            // The check box takes the focus when clicked, so it is given back to the password
            // field for typing to go on.
            ShowPassword(UI::IsDlgItemChecked(hwnd, IDC_SHOW_PASSWORD));
            SetFocus(GetDlgItem(IDC_ACCOUNT_PASSWORD));
        } else if (id == IDC_ACCOUNT_PASSWORD && notifyCode == EN_CHANGE) {
            // Reports the change to the masked field, whose KeepsStored answer decides in Store
            // whether a new password is sent. Once the field is empty there is no mask left in it,
            // so what is typed next may be shown and the check box is enabled.
            password.Edited();
            if (GetWindowTextLengthW(GetDlgItem(IDC_ACCOUNT_PASSWORD)) == 0)
                EnableWindow(GetDlgItem(IDC_SHOW_PASSWORD), TRUE);
        } else {
            DaxPane::OnCommand(notifyCode, id, control);
        }
    }

private:
    void ShowPassword(bool shown)
    {
        HWND edit = GetDlgItem(IDC_ACCOUNT_PASSWORD);
        // A password character of 0 makes the edit control show its text as it is; the
        // invalidation repaints what is already in the field.
        SendMessageW(edit, EM_SETPASSWORDCHAR, shown ? 0 : L'*', 0);
        InvalidateRect(edit, nullptr, TRUE);
    }

    int Load()
    {
        Label(IDC_ACCOUNT_LABEL, TextAccount);
        Label(IDC_DOMAIN_LABEL, TextDomain);
        Label(IDC_PASSWORD_LABEL, TextPassword);
        Label(IDC_SHOW_PASSWORD_LABEL, TextShowPassword);
        MrimAccount::WindowView view;
        // The view is filled during the lookup and the controls are set from it afterwards. If the
        // account is gone, the pane keeps its labels and the rest stays as it is.
        if (!WithAccount(handle, [&](MrimAccount& account) { view = account.View(); })) return 1;

        // The service's domains are offered; any other is typed into the same box.
        HWND combo = GetDlgItem(IDC_ACCOUNT_DOMAIN);
        // Emptied first, so that loading again does not list the domains twice.
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < DaxDomains::Count; ++i)
            SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(DaxDomains::Domain(i).GetBuffer()));
        CZELString user, domain;
        DaxDomains::Split(view.accountName, user, domain);
        UI::SetDlgItemString(hwnd, IDC_ACCOUNT_USER, user);
        const int offered = DaxDomains::Find(domain);
        // An index of -1 removes the selection and clears the box's edit field, so a domain
        // outside the list has to be written after this message. The indexes match only while the
        // box keeps the order in which the domains were added.
        SendMessageW(combo, CB_SETCURSEL, WPARAM(offered), 0);
        if (offered < 0) UI::SetDlgItemString(hwnd, IDC_ACCOUNT_DOMAIN, domain);

        const bool shown = DaxShared::ShowPasswordFlag();
        // The mask is set before the check box's state, so its change does not enable the box.
        password.Fill(hwnd, IDC_ACCOUNT_PASSWORD, view.passwordStored);
        // The shared show-password choice applies only when no password is stored; otherwise the
        // box is unchecked and disabled, because the field holds a mask and not the password.
        UI::SetDlgItemChecked(hwnd, IDC_SHOW_PASSWORD, !view.passwordStored && shown);
        EnableWindow(GetDlgItem(IDC_SHOW_PASSWORD), !view.passwordStored);
        ShowPassword(!view.passwordStored && shown);
        return 1;
    }

    int Store()
    {
        CZELString user = ItemText(hwnd, IDC_ACCOUNT_USER);
        CZELString domain = ItemText(hwnd, IDC_ACCOUNT_DOMAIN);
        CZELString name;
        switch (DaxDomains::Compose(user, domain, name)) {
        case DaxDomains::Verdict::FixUser: SetFocus(GetDlgItem(IDC_ACCOUNT_USER)); return 0;
        case DaxDomains::Verdict::FixDomain: SetFocus(GetDlgItem(IDC_ACCOUNT_DOMAIN)); return 0;
        // ApplyAccountPane gets an empty name when both fields were left empty.
        case DaxDomains::Verdict::KeepStored: name = CZELString(); break;
        case DaxDomains::Verdict::Name: break;
        }
        // The flag is shared by the account panes: Load reads it the next time one is filled.
        DaxShared::ShowPasswordFlag() = UI::IsDlgItemChecked(hwnd, IDC_SHOW_PASSWORD);
        const CZELString typed = ItemText(hwnd, IDC_ACCOUNT_PASSWORD);
        // While the stored password is kept, typed may be just the mask, so newPassword has to
        // travel with it.
        const bool newPassword = !password.KeepsStored();
        WithAccount(handle, [&](MrimAccount& account) {
            // The task captures by value, so it needs nothing from the pane, which may be closed
            // by the time it runs. If the account is gone, nothing is posted and the pane still
            // accepts the save.
            account.PostTask([name, newPassword, typed](MrimAccount& self) {
                self.ApplyAccountPane(name, newPassword, typed);
            });
        });
        return 1;
    }

    unsigned handle;
    UI::MaskedPasswordField password;
};

class AdvancedPane : public DaxPane {
public:
    explicit AdvancedPane(unsigned handle) : DaxPane(IDD_DAX_ADVANCED, TextAdvanced, 28), handle(handle) {}

protected:
    int DoDataExchange(int save) override
    {
        if (!save) {
            Label(IDC_EMAIL_NOTIFY_LABEL, TextEmailNotify);
            Label(IDC_HIDE_EMAIL_LABEL, TextHideEmail);
            Label(IDC_SERVER_HOST_LABEL, Mrim::TextServerHost);
            Label(IDC_SERVER_PORT_LABEL, Mrim::TextServerPort);
            MrimAccount::WindowView view;
            CZELString host;
            // Stays 2042 only if StoredServer does not set it.
            unsigned port = 2042;
            // The view and the server are read in one lookup, so there is no gap between them in
            // which the account could disappear.
            if (!WithAccount(handle, [&](MrimAccount& account) {
                    view = account.View();
                    account.StoredServer(host, port);
                }))
                return 1;
            UI::SetDlgItemChecked(hwnd, IDC_EMAIL_NOTIFY, view.emailNotify);
            UI::SetDlgItemChecked(hwnd, IDC_HIDE_EMAIL, view.hideEmailBtn);
            UI::SetDlgItemString(hwnd, IDC_SERVER_HOST, host);
            SetDlgItemInt(hwnd, IDC_SERVER_PORT, port, FALSE);
            return 1;
        }
        // A port that is no port keeps the pane open on it.
        const int port = ItemNumber(hwnd, IDC_SERVER_PORT);
        // ItemNumber gives 0 for an empty field or "80a", and 70000 for "70000"; both are refused
        // here. The check comes before the task is posted, so a bad port also holds back the check
        // boxes and the host.
        if (port <= 0 || port > 65535) {
            SetFocus(GetDlgItem(IDC_SERVER_PORT));
            return 0;
        }
        const bool notify = UI::IsDlgItemChecked(hwnd, IDC_EMAIL_NOTIFY);
        const bool hide = UI::IsDlgItemChecked(hwnd, IDC_HIDE_EMAIL);
        const CZELString host = Trimmed(ItemText(hwnd, IDC_SERVER_HOST));
        WithAccount(handle, [&](MrimAccount& account) {
            // The port is from 1 to 65535 at this point, so the conversion to unsigned keeps its
            // value.
            account.PostTask([notify, hide, host, port](MrimAccount& self) {
                self.ApplyAdvancedPane(notify, hide, host, unsigned(port));
            });
        });
        return 1;
    }

private:
    unsigned handle;
};

// Offers a button that opens the account's user-information page in the browser. It has no fields
// of its own, so saving just succeeds.
class OwnDetailsPane : public DaxPane {
public:
    explicit OwnDetailsPane(unsigned handle) : DaxPane(IDD_DAX_OWN_DETAILS, TextGeneral, -1), handle(handle) {}

protected:
    int DoDataExchange(int save) override
    {
        if (save) return 1;
        Label(IDC_OWN_DETAILS_TEXT, TextEditInBrowser);
        Label(IDC_OWN_DETAILS_OPEN, TextOpen);
        CZELString link;
        // The button's state is set when the pane loads and is not refreshed later.
        EnableWindow(GetDlgItem(IDC_OWN_DETAILS_OPEN), Link(link));
        return 1;
    }

    void OnCommand(WORD notifyCode, WORD id, HWND control) override
    {
        CZELString link;
        if (id == IDC_OWN_DETAILS_OPEN && notifyCode == BN_CLICKED) {
            // The link is built again at the click, because the session may have ended or its key
            // changed since the pane was loaded.
            if (Link(link)) ShellOpenAddress(link.GetBuffer());
            return;
        }
        DaxPane::OnCommand(notifyCode, id, control);
    }

private:
    // The user-information page through the session's key; false while there is no key or no session.
    bool Link(CZELString& link)
    {
        // Stays false when the account is gone, since the callback then does not run. link is
        // written only when ready is true.
        bool ready = false;
        WithAccount(handle, [&](MrimAccount& account) {
            MrimAccount::WindowView view = account.View();
            ready = !view.webSessionKey.IsEmpty() && view.status > 1;
            // The link is made from the same view that was just tested, so its key is the one
            // found present.
            if (ready) link = account.WebLinkFor(view, view.userInfoAddress);
        });
        return ready;
    }

    unsigned handle;
};

// Contact panes: a property missing leaves its control as the template has it.
class ContactPane : public DaxPane {
public:
    ContactPane(int templateId, int title, IContactListData* data, int contactId)
        : DaxPane(templateId, title, -1), data(data), contactId(contactId) {}

protected:
    void ShowString(int id, const wchar_t* property)
    {
        CZELString value;
        if (data && data->GetPropertyString(contactId, CZELString(property), value)) UI::SetDlgItemString(hwnd, id, value);
    }
    bool Number(const wchar_t* property, int& value)
    {
        return data && data->GetPropertyInt(contactId, CZELString(property), &value);
    }
    // Turns a stored id into a name in two steps, id to text number to text: country id 37 finds
    // the row {37, 87} and shows text 87. An id that is not in the table, such as 36, gives -1 and
    // leaves the control alone.
    void ShowId(int id, const wchar_t* property, const DaxIds::IdTable& table)
    {
        int value = 0;
        if (!Number(property, value)) return;
        const int text = DaxIds::TextNumberOf(table, value);
        if (text >= 0) UI::SetDlgItemString(hwnd, id, DaxShared::Text(text));
    }

    // Not owned: the panes do not delete it, and it must stay valid while they are in use. It may
    // be null, in which case ShowString and Number find nothing.
    IContactListData* data;
    int contactId;
};

class GeneralPane : public ContactPane {
public:
    GeneralPane(IContactListData* data, int contactId) : ContactPane(IDD_DAX_GENERAL, TextGeneral, data, contactId) {}

protected:
    int DoDataExchange(int save) override
    {
        // Contact details are for display only, so there is nothing to write back.
        if (save) return 1;
        Label(IDC_GENERAL_ACCOUNT_LABEL, TextAccountName);
        Label(IDC_GENERAL_NICKNAME_LABEL, TextNickname);
        Label(IDC_GENERAL_FIRST_NAME_LABEL, TextFirstName);
        Label(IDC_GENERAL_LAST_NAME_LABEL, TextLastName);
        ShowString(IDC_GENERAL_ACCOUNT, L"Account name");
        ShowString(IDC_GENERAL_NICKNAME, L"DAX: nick name");
        ShowString(IDC_GENERAL_FIRST_NAME, L"DAX: first name");
        ShowString(IDC_GENERAL_LAST_NAME, L"DAX: last name");
        return 1;
    }
};

class HomePane : public ContactPane {
public:
    HomePane(IContactListData* data, int contactId) : ContactPane(IDD_DAX_HOME, TextHome, data, contactId) {}

protected:
    int DoDataExchange(int save) override
    {
        if (save) return 1;
        Label(IDC_HOME_COUNTRY_LABEL, TextCountry);
        Label(IDC_HOME_REGION_LABEL, TextRegion);
        ShowId(IDC_HOME_COUNTRY, L"DAX: country id", DaxIds::Countries());
        ShowId(IDC_HOME_REGION, L"DAX: region id", DaxIds::Regions());
        return 1;
    }
};

class PersonalPane : public ContactPane {
public:
    PersonalPane(IContactListData* data, int contactId)
        : ContactPane(IDD_DAX_PERSONAL, TextPersonal, data, contactId) {}

protected:
    int DoDataExchange(int save) override
    {
        if (save) return 1;
        Label(IDC_PERSONAL_GENDER_LABEL, TextGenderLabel);
        Label(IDC_PERSONAL_BIRTHDAY_LABEL, TextBirthday);
        Label(IDC_PERSONAL_ZODIAC_LABEL, TextZodiac);
        ShowId(IDC_PERSONAL_GENDER, L"DAX: gender id", DaxIds::Genders());
        ShowId(IDC_PERSONAL_ZODIAC, L"DAX: zodiac id", DaxIds::ZodiacSigns());
        int day = 0, month = 0, year = 0;
        // The single | is deliberate: all three calls must run to fill their variables. With || a
        // known day would end the expression, leaving month and year at 0. Day 5 and year 1980
        // without a month give "05//1980".
        const bool any = Number(L"DAX: birth day", day) | Number(L"DAX: birth month", month) |
                         Number(L"DAX: birth year", year);
        if (any) UI::SetDlgItemString(hwnd, IDC_PERSONAL_BIRTHDAY, DaxIds::BirthdayText(day, month, year));
        return 1;
    }
};

class EmailSearchPane : public DaxPane {
public:
    explicit EmailSearchPane(unsigned handle) : DaxPane(IDD_DAX_SEARCH_EMAIL, TextByEmail, -1), handle(handle) {}

protected:
    int DoDataExchange(int save) override
    {
        if (!save) {
            Label(IDC_SEARCH_EMAIL_LABEL, TextSearchByEmail);
            return 1;
        }
        // The address is passed on as typed, without trimming or checking; an empty one is posted
        // too.
        CZELString email = ItemText(hwnd, IDC_SEARCH_EMAIL);
        WithAccount(handle, [&](MrimAccount& account) {
            account.PostTask([email](MrimAccount& self) { self.SetSearchEmail(email); });
        });
        return 1;
    }

private:
    unsigned handle;
};

class GlobalSearchPane : public DaxPane {
public:
    explicit GlobalSearchPane(unsigned handle) : DaxPane(IDD_DAX_SEARCH_GLOBAL, TextGlobal, -1), handle(handle) {}

protected:
    int DoDataExchange(int save) override
    {
        if (!save) {
            Label(IDC_GLOBAL_NICKNAME_LABEL, TextNickname);
            Label(IDC_GLOBAL_FIRST_NAME_LABEL, TextFirstName);
            Label(IDC_GLOBAL_LAST_NAME_LABEL, TextLastName);
            Label(IDC_GLOBAL_GENDER_LABEL, TextGender);
            Label(IDC_GLOBAL_AGE_LABEL, TextAge);
            Label(IDC_GLOBAL_COUNTRY_LABEL, TextCountry);
            Label(IDC_GLOBAL_ONLINE_LABEL, TextOnlineOnly);
            // Both ages start at 0, the same value ItemNumber gives for a field it cannot read.
            SetDlgItemInt(hwnd, IDC_GLOBAL_AGE_FROM, 0, FALSE);
            SetDlgItemInt(hwnd, IDC_GLOBAL_AGE_TO, 0, FALSE);
            // FillIdCombo skips a box that already has entries, so loading the pane again does not
            // repeat them.
            DaxIds::FillIdCombo(GetDlgItem(IDC_GLOBAL_GENDER), DaxIds::Genders());
            DaxIds::FillIdCombo(GetDlgItem(IDC_GLOBAL_COUNTRY), DaxIds::Countries());
            return 1;
        }
        Mrim::SearchFields fields;
        fields.nickname = ItemText(hwnd, IDC_GLOBAL_NICKNAME);
        fields.firstName = ItemText(hwnd, IDC_GLOBAL_FIRST_NAME);
        fields.lastName = ItemText(hwnd, IDC_GLOBAL_LAST_NAME);
        fields.ageFrom = ItemNumber(hwnd, IDC_GLOBAL_AGE_FROM);
        fields.ageTo = ItemNumber(hwnd, IDC_GLOBAL_AGE_TO);
        fields.onlineOnly = UI::IsDlgItemChecked(hwnd, IDC_GLOBAL_ONLINE) ? 1 : 0;
        // Reads the id kept with the selected entry, not its position: France gives 37 wherever it
        // stands in the list. The blank first entry and no selection both give 0.
        fields.gender = DaxIds::SelectedId(GetDlgItem(IDC_GLOBAL_GENDER));
        fields.countryId = DaxIds::SelectedId(GetDlgItem(IDC_GLOBAL_COUNTRY));
        // fields is copied into the task, so the search criteria no longer depend on the pane or
        // its controls.
        WithAccount(handle, [&](MrimAccount& account) {
            account.PostTask([fields](MrimAccount& self) { self.SetSearchFields(fields); });
        });
        return 1;
    }

private:
    unsigned handle;
};

}  // namespace

// These functions return a new pane that the caller owns until it passes it to AppendPane.
ZELTabDlg::IPan* NewAccountPane(unsigned handle) { return new AccountPane(handle); }
ZELTabDlg::IPan* NewAdvancedPane(unsigned handle) { return new AdvancedPane(handle); }
ZELTabDlg::IPan* NewOwnDetailsPane(unsigned handle) { return new OwnDetailsPane(handle); }
ZELTabDlg::IPan* NewGeneralPane(IContactListData* data, int contactId) { return new GeneralPane(data, contactId); }
ZELTabDlg::IPan* NewHomePane(IContactListData* data, int contactId) { return new HomePane(data, contactId); }
ZELTabDlg::IPan* NewPersonalPane(IContactListData* data, int contactId) { return new PersonalPane(data, contactId); }
ZELTabDlg::IPan* NewEmailSearchPane(unsigned handle) { return new EmailSearchPane(handle); }
ZELTabDlg::IPan* NewGlobalSearchPane(unsigned handle) { return new GlobalSearchPane(handle); }

// Takes over the pane in either case, so the caller must not use or delete it as its own
// afterwards. pages has to point to a ZELTabDlg::PanList, since the cast from void* checks
// nothing; when it is null there is no list to hold the pane, and the pane is deleted through the
// settings base class that the panes above share.
void AppendPane(void* pages, ZELTabDlg::IPan* pane)
{
    if (!pane) return;
    if (pages) static_cast<ZELTabDlg::PanList*>(pages)->Add(pane);
    else delete dynamic_cast<UI::CZELWMUI_SettingsPan*>(pane);
}
