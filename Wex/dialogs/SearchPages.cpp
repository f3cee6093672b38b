/*
 * Builds the four pages of the search dialog and turns what is typed or chosen on them into the
 * account's one search request. Filling a page sets its labels and drop-down lists; storing it
 * reads the controls into plain values first and then posts a change that writes them on the
 * account's queue. Each page writes only its own fields, so the pages' changes add up in the
 * shared request. The four pages also share one PageSet, which must exist before a page fills its
 * lists from LookupLists.
 */
#include "Wex/dialogs/SearchPages.h"

#include "Wex/dialogs/WexAccountPan.h"
#include "Wex/dialogs/LookupLists.h"
#include "Wex/dialogs/WexResources.h"
#include "Wex/proto/account/PluginState.h"
#include "Wex/proto/account/WexAccount.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/plugin/SettingsPageList.h"
#include "Zel/core/skin/ISkinImages.h"
#include "ZELCommon/ZELWMUI_DlgItems.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"

#include <memory>

namespace WexSearch {

// The order is part of the contract: Global1Page adds the texts in this order and AgeRangeOfRow
// takes the row number as the index, so row 2 has to stay 18 to 22. The bounds are bytes and
// cannot pass 255.
const AgeRange kAgeRanges[AgeRangeCount] = {
    {L"", 0, 0},         {L"13-17", 13, 17}, {L"18-22", 18, 22}, {L"23-29", 23, 29},
    {L"30-39", 30, 39},  {L"40-49", 40, 49}, {L"50-59", 50, 59}, {L"60 ...", 60, 231},
};

// Row 3 gives 23 to 29; the -1 that CB_GETCURSEL returns without a choice gives 0 to 0. The
// reference points into the constant table, so it stays valid after the call.
const AgeRange& AgeRangeOfRow(intptr_t row)
{
    return row >= 0 && row < AgeRangeCount ? kAgeRanges[row] : kAgeRanges[0];
}

// Unlike the login field, which drops other characters, one space or dash here makes the whole
// text 0.
unsigned ParseSearchUin(const CZELString& text)
{
    const wchar_t* digits = text.GetBuffer();
    if (!digits || text.GetLength() == 0) return 0;
    unsigned long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (digits[i] < L'0' || digits[i] > L'9') return 0;
        value = value * 10 + unsigned(digits[i] - L'0');
        // Tested after each digit, so value is at most 4294967295 before the next step and the
        // 64-bit product cannot wrap, however long the text is. "4294967295" is accepted,
        // "4294967296" gives 0.
        if (value > 0xFFFFFFFFull) return 0;
    }
    return unsigned(value);
}

}  // namespace WexSearch

namespace WexPages {
namespace {

// Text numbers for the plug-in's shared text table. From TextByUin on they count up by themselves,
// 105 to 115, so a name inserted in that run shifts the ones after it onto other texts.
enum : int {
    TextInterests = 75, TextFirstName = 79, TextLastName = 80, TextCountry = 82, TextCity = 83, TextOccupation = 89,
    TextGender = 97, TextAge = 98, TextMarital = 99, TextByUin = 105, TextByEmail, TextGlobal1, TextGlobal2,
    TextSearchByUin, TextSearchByEmail, TextGlobalSearch, TextNickname, TextLanguage, TextKeywords, TextOnlineOnly,
};
const int kFieldLength = 255;

// One opening of the search dialog: the lookup lists stay loaded until its last page goes, in
// whatever order the host deletes them, and whatever other page sets open or close meanwhile.
class PageSet {
public:
    PageSet() { LookupLists::Open(PluginFolder()); }
    ~PageSet() { LookupLists::Close(); }
    // Not copyable, because a copy would call Close without an Open of its own, and the lists
    // could be emptied while pages still use them. Pages share the set through a shared_ptr
    // instead.
    PageSet(const PageSet&) = delete;
    PageSet& operator=(const PageSet&) = delete;

private:
    // The folder of Wex.dll, where the lists lie, with its final '\'.
    static CZELString PluginFolder()
    {
        wchar_t path[MAX_PATH] = L"";
        const DWORD length = GetModuleFileNameW(WexPlugin::Module(), path, MAX_PATH);
        // GetModuleFileNameW returns 0 on failure and the buffer's size when the path was cut;
        // neither result gives a usable folder.
        if (length == 0 || length >= MAX_PATH) return CZELString();
        // Steps back to just after the last separator: for "C:\Zel\Wex.dll" end goes from 14 to 7,
        // which leaves "C:\Zel\". The separator has to stay, as the list's file name is appended
        // directly.
        DWORD end = length;
        while (end > 0 && path[end - 1] != L'\\' && path[end - 1] != L'/') --end;
        path[end] = 0;
        return CZELString(path);
    }
};

// The item data of a drop-down list's chosen row. A list left without a choice reads as its empty
// first row: 0, any.
unsigned SelectedCode(HWND page, int id)
{
    const LRESULT row = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
    if (row < 0) return 0;
    const LRESULT data = SendDlgItemMessageW(page, id, CB_GETITEMDATA, WPARAM(row), 0);
    // A row whose data cannot be read counts as any too; without the test CB_ERR would turn into a
    // huge code.
    return data == CB_ERR ? 0 : unsigned(data);
}

// The common part of the search pages. It holds a share of the PageSet for as long as it lives,
// and reaches the account by its id when storing, so it keeps no account pointer of its own.
class WexSearchPage : public WexAccountPan {
public:
    WexSearchPage(WexAccount& account, std::shared_ptr<PageSet> set, int templateId, int title)
        : WexAccountPan(account), set(std::move(set)), templateId(templateId),
          title(title)
    {
    }
    CZELString GetTitle() override { return WexPlugin::Shared().Text(title); }
    CZELArray<int> GetIcons() override { return CZELArray<int>(); }
    ZELTabDlg::PanResource GetResource() override { return {WexPlugin::Module(), templateId}; }

protected:
    int DoDataExchange(int save) override
    {
        if (save)
            Store();
        else
            Fill();
        // No input is refused here: an id that cannot be read is stored as 0 instead of keeping
        // the dialog from going on.
        return 1;
    }
    virtual void Fill() = 0;
    virtual void Store() = 0;

    void Label(int id, int text) { UI::SetDlgItemString(hwnd, id, WexPlugin::Shared().Text(text)); }
    CZELString Field(int id) const { return UI::GetDlgItemString(hwnd, id, kFieldLength); }
    // Changes the account's search request on its queue, where the search that follows reads it.
    template <typename Change>
    void Update(Change change)
    {
        WexPlugin::Accounts().WithAccountId(accountId, [&](WexAccount* account) {
            // The change is copied into the posted work, which may run after Store has returned.
            // It must therefore capture values, never the page, its window or references to
            // locals, and controls have to be read before Update is called.
            account->RunOnQueue([account, change] { change(account->GetSearchRequest()); });
        });
    }

private:
    const std::shared_ptr<PageSet> set;
    const int templateId, title;
};

typedef WexAccount::SearchRequest Request;

// Searches by number. The field is not filled from the last request.
class UinPage : public WexSearchPage {
public:
    UinPage(WexAccount& account, std::shared_ptr<PageSet> set)
        : WexSearchPage(account, std::move(set), IDD_WEX_SEARCH_UIN, TextByUin)
    {
    }

protected:
    void Fill() override { Label(IDC_WEX_SEARCH_UIN_LABEL, TextSearchByUin); }
    void Store() override
    {
        // A 0 is stored as well, so that an id from an earlier search does not stay in the request
        // once the field is emptied or mistyped.
        const unsigned uin = WexSearch::ParseSearchUin(Field(IDC_WEX_SEARCH_UIN));
        Update([uin](Request& request) { request.uin = uin; });
    }
};

class EmailPage : public WexSearchPage {
public:
    EmailPage(WexAccount& account, std::shared_ptr<PageSet> set)
        : WexSearchPage(account, std::move(set), IDD_WEX_SEARCH_EMAIL, TextByEmail)
    {
    }

protected:
    void Fill() override { Label(IDC_WEX_SEARCH_EMAIL_LABEL, TextSearchByEmail); }
    // The address is this page's search alone: the global pages, which show no address, never
    // search by one the user typed on another tab.
    void Store() override
    {
        // Taken as typed, without a check of its form; an empty field clears the address stored
        // before.
        const CZELString email = Field(IDC_WEX_SEARCH_EMAIL);
        Update([email](Request& request) { request.email = email; });
    }
};

// The personal half of the white pages form: names, gender, age and marital status.
class Global1Page : public WexSearchPage {
public:
    Global1Page(WexAccount& account, std::shared_ptr<PageSet> set)
        : WexSearchPage(account, std::move(set), IDD_WEX_SEARCH_GLOBAL1, TextGlobal1)
    {
    }

protected:
    void Fill() override
    {
        const int labels[][2] = {{IDC_WEX_SEARCH_GLOBAL_LABEL, TextGlobalSearch}, {IDC_WEX_SEARCH_NICK_LABEL, TextNickname},
                                 {IDC_WEX_SEARCH_FIRST_LABEL, TextFirstName},    {IDC_WEX_SEARCH_LAST_LABEL, TextLastName},
                                 {IDC_WEX_SEARCH_GENDER_LABEL, TextGender},      {IDC_WEX_SEARCH_AGE_LABEL, TextAge},
                                 {IDC_WEX_SEARCH_MARITAL_LABEL, TextMarital}};
        for (const auto& label : labels) Label(label[0], label[1]);
        // FillLookupCombo leaves a list that has rows alone, so filling the page again neither
        // doubles the rows nor loses the choice.
        FillLookupCombo(hwnd, IDC_WEX_SEARCH_GENDER, LookupLists::Get(LookupLists::Gender));
        FillLookupCombo(hwnd, IDC_WEX_SEARCH_MARITAL, LookupLists::Get(LookupLists::MaritalStatus));
        HWND ages = GetDlgItem(IDC_WEX_SEARCH_AGE);
        // The same guard for the ages. Added twice, the second copy would take rows 8 to 15, which
        // AgeRangeOfRow reads as any age.
        if (SendMessageW(ages, CB_GETCOUNT, 0, 0) == 0)
            for (const WexSearch::AgeRange& range : WexSearch::kAgeRanges)
                SendMessageW(ages, CB_ADDSTRING, 0, LPARAM(range.text));
    }
    void Store() override
    {
        const CZELString nick = Field(IDC_WEX_SEARCH_NICK), first = Field(IDC_WEX_SEARCH_FIRST),
                         last = Field(IDC_WEX_SEARCH_LAST);
        // Gender and marital codes travel as one byte: a code of 256 in the list files would
        // arrive as 0, any.
        const unsigned char gender = (unsigned char)SelectedCode(hwnd, IDC_WEX_SEARCH_GENDER);
        const unsigned char marital = (unsigned char)SelectedCode(hwnd, IDC_WEX_SEARCH_MARITAL);
        const WexSearch::AgeRange& age =
            WexSearch::AgeRangeOfRow(SendDlgItemMessageW(hwnd, IDC_WEX_SEARCH_AGE, CB_GETCURSEL, 0, 0));
        const unsigned char ageMin = age.min, ageMax = age.max;
        // Only this page's fields are set. Global2Page posts the others, so the two changes can
        // run in either order without undoing each other.
        Update([=](Request& request) {
            request.form.nickname = nick;
            request.form.firstName = first;
            request.form.lastName = last;
            request.form.gender = gender;
            request.form.ageFrom = ageMin;
            request.form.ageTo = ageMax;
            request.form.marital = marital;
        });
    }
};

// The other half of the same form: place, language, occupation, interest, keywords and the online
// filter.
class Global2Page : public WexSearchPage {
public:
    Global2Page(WexAccount& account, std::shared_ptr<PageSet> set)
        : WexSearchPage(account, std::move(set), IDD_WEX_SEARCH_GLOBAL2, TextGlobal2)
    {
    }

protected:
    void Fill() override
    {
        const int labels[][2] = {{IDC_WEX_SEARCH_COUNTRY_LABEL, TextCountry},   {IDC_WEX_SEARCH_CITY_LABEL, TextCity},
                                 {IDC_WEX_SEARCH_LANGUAGE_LABEL, TextLanguage}, {IDC_WEX_SEARCH_OCCUPATION_LABEL, TextOccupation},
                                 {IDC_WEX_SEARCH_INTEREST_LABEL, TextInterests}, {IDC_WEX_SEARCH_KEYWORDS_LABEL, TextKeywords},
                                 {IDC_WEX_SEARCH_ONLINE_LABEL, TextOnlineOnly}};
        for (const auto& label : labels) Label(label[0], label[1]);
        FillLookupCombo(hwnd, IDC_WEX_SEARCH_COUNTRY, LookupLists::Get(LookupLists::Countries));
        FillLookupCombo(hwnd, IDC_WEX_SEARCH_LANGUAGE, LookupLists::Get(LookupLists::Languages));
        FillLookupCombo(hwnd, IDC_WEX_SEARCH_OCCUPATION, LookupLists::Get(LookupLists::Occupations));
        FillLookupCombo(hwnd, IDC_WEX_SEARCH_INTEREST, LookupLists::Get(LookupLists::Interests));
    }
    void Store() override
    {
        // Country, occupation and interest codes keep 16 bits, the language code only 8, so a
        // language code in its list file has to stay below 256.
        const unsigned short country = (unsigned short)SelectedCode(hwnd, IDC_WEX_SEARCH_COUNTRY);
        const unsigned char language = (unsigned char)SelectedCode(hwnd, IDC_WEX_SEARCH_LANGUAGE);
        const unsigned short occupation = (unsigned short)SelectedCode(hwnd, IDC_WEX_SEARCH_OCCUPATION);
        const unsigned short interest = (unsigned short)SelectedCode(hwnd, IDC_WEX_SEARCH_INTEREST);
        const CZELString city = Field(IDC_WEX_SEARCH_CITY), keywords = Field(IDC_WEX_SEARCH_KEYWORDS);
        const unsigned char online = IsDlgButtonChecked(hwnd, IDC_WEX_SEARCH_ONLINE) == BST_CHECKED ? 1 : 0;
        // Captured by value, like every change given to Update.
        Update([=](Request& request) {
            request.form.country = country;
            request.form.city = city;
            request.form.language = language;
            request.form.occupation = occupation;
            // The page's one interest is the form's first category, searched with the keywords.
            request.form.categories[0] = interest;
            request.form.keywords = keywords;
            request.form.onlineOnly = online;
        });
    }
};

}  // namespace

void AppendSearchPages(WexAccount& account, void* pages)
{
    // This local share goes when the function returns; from then on the pages alone keep the lists
    // loaded, and deleting the last one closes the set.
    const std::shared_ptr<PageSet> set = std::make_shared<PageSet>();
    AppendSettingsPage(pages, new UinPage(account, set));
    AppendSettingsPage(pages, new EmailPage(account, set));
    AppendSettingsPage(pages, new Global1Page(account, set));
    AppendSettingsPage(pages, new Global2Page(account, set));
}

}  // namespace WexPages
