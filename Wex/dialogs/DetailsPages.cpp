#include "Wex/dialogs/DetailsPages.h"

#include "Wex/dialogs/WexAccountPan.h"
#include "Wex/dialogs/DetailsFields.h"
#include "Wex/dialogs/DetailsResources.h"
#include "Wex/dialogs/LookupLists.h"
#include "Wex/proto/account/BuiltInTexts.h"
#include "Wex/proto/account/PluginState.h"
#include "Wex/proto/account/WexAccount.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/plugin/SettingsPageList.h"
#include "Zel/core/skin/ISkinImages.h"
#include "ZELCommon/DatePickerKeys.h"
#include "ZELCommon/ShownName.h"
#include "ZELCommon/ZELPath.h"
#include "ZELCommon/ZELWMUI_DlgItems.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace WexPages {
namespace {

using namespace WexDetails;

// Letter case counts: correcting a name's capitals is a change to send.
bool SameText(const CZELString& a, const CZELString& b)
{
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || wmemcmp(a.GetBuffer(), b.GetBuffer(), size_t(a.GetLength())) == 0);
}

// Where a page set's values live: the account's own values, or a contact's properties.
class StoredValues {
public:
    virtual ~StoredValues() = default;
    virtual bool GetString(const wchar_t* key, CZELString& out) = 0;
    virtual bool GetShort(const wchar_t* key, short& out) = 0;
    virtual bool GetByte(const wchar_t* key, char& out) = 0;
    virtual void SetString(const wchar_t* key, const CZELString& value) = 0;
    virtual void SetShort(const wchar_t* key, short value) = 0;
    virtual void SetByte(const wchar_t* key, char value) = 0;
    // False when the service holding them is missing: the pages stay empty and store nothing.
    virtual bool Available() = 0;
};

class AccountValuesStore : public StoredValues {
public:
    AccountValuesStore(Services::CServicesManager* bus, unsigned accountId) : bus(bus), accountId(accountId) {}
    bool GetString(const wchar_t* key, CZELString& out) override
    {
        IProtocolsManager* m = Manager();
        return m && m->GetAccountString(accountId, CZELString(key), out, 0);
    }
    bool GetShort(const wchar_t* key, short& out) override
    {
        IProtocolsManager* m = Manager();
        return m && m->GetAccountShort(accountId, CZELString(key), &out);
    }
    bool GetByte(const wchar_t* key, char& out) override
    {
        IProtocolsManager* m = Manager();
        return m && m->GetAccountByte(accountId, CZELString(key), &out);
    }
    void SetString(const wchar_t* key, const CZELString& value) override
    {
        if (IProtocolsManager* m = Manager()) m->SetAccountString(accountId, CZELString(key), value, 0);
    }
    void SetShort(const wchar_t* key, short value) override
    {
        if (IProtocolsManager* m = Manager()) m->SetAccountShort(accountId, CZELString(key), &value);
    }
    void SetByte(const wchar_t* key, char value) override
    {
        if (IProtocolsManager* m = Manager()) m->SetAccountByte(accountId, CZELString(key), &value);
    }
    bool Available() override { return Manager() != nullptr; }

private:
    IProtocolsManager* Manager() const
    {
        return bus ? static_cast<IProtocolsManager*>(bus->GetService(GUID_PROTOCOLS_MANAGER)) : nullptr;
    }
    Services::CServicesManager* const bus;
    const unsigned accountId;
};

class ContactValuesStore : public StoredValues {
public:
    ContactValuesStore(Services::CServicesManager* bus, int contact) : bus(bus), contact(contact) {}
    bool GetString(const wchar_t* key, CZELString& out) override
    {
        IContactListData* list = List();
        return list && list->GetPropertyString(contact, CZELString(key), out);
    }
    bool GetShort(const wchar_t* key, short& out) override
    {
        IContactListData* list = List();
        return list && list->GetPropertyShort(contact, CZELString(key), &out);
    }
    bool GetByte(const wchar_t* key, char& out) override
    {
        IContactListData* list = List();
        return list && list->GetPropertyByte(contact, CZELString(key), &out);
    }
    void SetString(const wchar_t* key, const CZELString& value) override
    {
        if (IContactListData* list = List()) list->SetPropertyString(contact, CZELString(key), value);
    }
    void SetShort(const wchar_t* key, short value) override
    {
        if (IContactListData* list = List()) list->SetPropertyShort(contact, CZELString(key), &value);
    }
    void SetByte(const wchar_t* key, char value) override
    {
        if (IContactListData* list = List()) list->SetPropertyByte(contact, CZELString(key), &value);
    }
    bool Available() override { return List() != nullptr; }

private:
    IContactListData* List() const
    {
        return bus ? static_cast<IContactListData*>(bus->GetService(GUID_CONTACT_LIST_DATA)) : nullptr;
    }
    Services::CServicesManager* const bus;
    const int contact;
};

// What the nine pages of one dialog share: the lookup lists, held while any of them lives, and the
// note, which is kept whatever happens to the changes that go to the network.
class PageSet {
public:
    PageSet() { LookupLists::Open(CZELPath::GetProtoDir(L"WEX")); }
    ~PageSet() { LookupLists::Close(); }
    PageSet(const PageSet&) = delete;
    PageSet& operator=(const PageSet&) = delete;

    std::function<void()> storeNote;  // set by the About page while its window stands
};

// Work for the account's queue, while the account exists; false when it is gone.
template <typename Work>
bool OnAccountQueue(unsigned accountId, Work work)
{
    return WexPlugin::Accounts().WithAccountId(accountId, [&](WexAccount* account) {
        account->RunOnQueue([account, work] { work(*account); });
    });
}

bool SignedOn(unsigned accountId)
{
    bool online = false;
    WexPlugin::Accounts().WithAccountId(accountId, [&](WexAccount* account) {
        online = account->CurrentStatus() >= AccountStatus::Online;
    });
    return online;
}

class DetailsPageBase : public WexAccountPan {
public:
    DetailsPageBase(WexAccount& account, Page page, int templateId, std::shared_ptr<PageSet> set,
                    std::unique_ptr<StoredValues> values)
        : WexAccountPan(account), page(page), templateId(templateId),
          set(std::move(set)), values(std::move(values))
    {
    }
    CZELString GetTitle() override { return WexPlugin::Shared().Text(PageTitle(page)); }
    CZELArray<int> GetIcons() override { return CZELArray<int>(); }
    ZELTabDlg::PanResource GetResource() override { return {WexPlugin::Module(), templateId}; }

protected:
    void SetLabels(const std::vector<Label>& labels)
    {
        for (const Label& label : labels)
            if (label.page == page) UI::SetDlgItemString(hwnd, label.control, WexPlugin::Shared().Text(label.text));
    }
    void Limit(int control, int characters)
    {
        SendDlgItemMessageW(hwnd, control, EM_LIMITTEXT, WPARAM(characters), 0);
    }

    // The control's whole text: a stored text may be longer than what typing allows.
    CZELString ControlText(int control)
    {
        const int length = GetWindowTextLengthW(GetDlgItem(control));
        return UI::GetDlgItemString(hwnd, control, length > 0 ? length : 0);
    }

    // What a control shows, as far as telling a change goes: an edit's text, a list's row, a date. A
    // reload (details that came while the page is open) refills only the controls not changed since.
    enum ControlKind { Edit, List, Date };
    std::wstring ControlState(int control, ControlKind kind)
    {
        if (kind == List) return std::to_wstring(SendDlgItemMessageW(hwnd, control, CB_GETCURSEL, 0, 0));
        if (kind == Date) {
            SYSTEMTIME date{};
            if (SendDlgItemMessageW(hwnd, control, DTM_GETSYSTEMTIME, 0, LPARAM(&date)) != GDT_VALID) return L"none";
            return std::to_wstring(date.wYear) + L"-" + std::to_wstring(date.wMonth) + L"-" + std::to_wstring(date.wDay);
        }
        const CZELString text = ControlText(control);
        return text.GetLength() > 0 ? std::wstring(text.GetBuffer(), size_t(text.GetLength())) : std::wstring();
    }
    void Remember(int control, ControlKind kind) { shown[control] = ControlState(control, kind); }
    // A stored text as its field shows it. A field of one line would show a control character the
    // network sent (a line break, an escape) as an odd glyph: there it is a blank, as in a name.
    // What is stored stays as it came.
    CZELString AsShown(int control, const CZELString& text)
    {
        if (GetWindowLongW(GetDlgItem(control), GWL_STYLE) & ES_MULTILINE) return text;
        return ShownName(text, size_t(text.GetLength()));
    }
    // Whether the control no longer shows what the page last put there or stored from it.
    bool Edited(int control, ControlKind kind)
    {
        const auto it = shown.find(control);
        return it != shown.end() && it->second != ControlState(control, kind);
    }

    const Page page;
    const int templateId;
    std::shared_ptr<PageSet> set;
    std::unique_ptr<StoredValues> values;

private:
    std::map<int, std::wstring> shown;  // by control: its state when last filled or stored
};

// One value to keep once the page's changes may go out.
struct PendingValue {
    enum Type { String, Short, Byte } type;
    const wchar_t* key;
    CZELString text;
    int number;
    int control = 0;  // a text's control, shown what is kept when the edit went out cut
};

class OwnDetailsPage : public DetailsPageBase {
public:
    OwnDetailsPage(WexAccount& account, Page page, std::shared_ptr<PageSet> set)
        : DetailsPageBase(account, page, EditorTemplate(page), std::move(set),
                          std::unique_ptr<StoredValues>(new AccountValuesStore(account.Bus(), account.AccountId()))),
          ownUin(account.CurrentSettings().Uin)
    {
    }
    ~OwnDetailsPage() override
    {
        if (page == About && set) set->storeNote = nullptr;
    }

protected:
    int DoDataExchange(int save) override { return save ? Store() : Fill(); }

private:
    int Fill()
    {
        SetLabels(EditorLabels());
        if (page == About) {
            // The note is kept even when the other pages refuse to store while offline.
            set->storeNote = [this] { StoreNote(); };
        }
        const bool first = !filled;
        filled = true;
        if (!values->Available()) return 1;
        // A reload (details that came while the page is open) refills only what the user has not
        // changed: an edit not yet stored stays, and goes out at the next "Update".
        for (const EditorField& field : EditorFields()) {
            if (field.page != page) continue;
            switch (field.rule) {
            case Shown: UI::SetDlgItemString(hwnd, field.control, ownUin); break;
            case Text:
            case Email:
            case Note:
            case Zip: {
                // Nine digits always fit the zip item's 32 bits.
                if (first) Limit(field.control, field.rule == Note ? MaxNote : field.rule == Zip ? 9 : MaxWireText);
                if (Edited(field.control, Edit)) break;
                CZELString text;
                if (values->GetString(field.key, text))
                    UI::SetDlgItemString(hwnd, field.control, AsShown(field.control, text));
                Remember(field.control, Edit);
                break;
            }
            case ShortCode:
            case ByteCode:
            case Interest: {
                if (!Edited(field.control, List)) {
                    FillLookupCombo(hwnd, field.control, LookupLists::Get(field.list));
                    int code = 0;
                    if (StoredCode(field, code)) SelectCode(field.control, field.list, code);
                    Remember(field.control, List);
                }
                if (field.rule == Interest) {
                    if (first) Limit(field.control2, MaxKeywords);
                    if (Edited(field.control2, Edit)) break;
                    CZELString keywords;
                    if (values->GetString(field.key2, keywords))
                        UI::SetDlgItemString(hwnd, field.control2, AsShown(field.control2, keywords));
                    Remember(field.control2, Edit);
                }
                break;
            }
            case Birthday:
                if (Edited(field.control, Date)) break;
                FillBirthday(field, first);
                Remember(field.control, Date);
                break;
            }
        }
        return 1;
    }

    // After a store every control shows what is kept: none holds an edit any more.
    void RememberAll()
    {
        for (const EditorField& field : EditorFields()) {
            if (field.page != page || field.rule == Shown) continue;
            const ControlKind kind = field.rule == Birthday ? Date
                                     : field.rule == ShortCode || field.rule == ByteCode || field.rule == Interest
                                         ? List
                                         : Edit;
            Remember(field.control, kind);
            if (field.rule == Interest) Remember(field.control2, Edit);
        }
    }

    bool StoredCode(const EditorField& field, int& code)
    {
        if (field.rule == ByteCode) {
            char value = 0;
            if (!values->GetByte(field.key, value)) return false;
            code = (unsigned char)value;
            return true;
        }
        short value = 0;
        if (!values->GetShort(field.key, value)) return false;
        code = (unsigned short)value;
        return true;
    }

    // The first row whose text begins with the code's text; the empty first row for code 0. A code
    // the shipped list lacks selects no row, so that it is kept until the user picks one.
    void SelectCode(int control, LookupLists::Kind list, int code)
    {
        const CZELString text = LookupLists::Get(list).Text(code);
        LRESULT row = CB_ERR;
        if (!text.IsEmpty()) row = SendDlgItemMessageW(hwnd, control, CB_SELECTSTRING, WPARAM(-1), LPARAM(text.GetBuffer()));
        if (row == CB_ERR) SendDlgItemMessageW(hwnd, control, CB_SETCURSEL, WPARAM(code == 0 ? 0 : -1), 0);
    }

    // The picked row's code; with no row picked, the stored code stays.
    int SelectedCode(int control, int stored)
    {
        const LRESULT row = SendDlgItemMessageW(hwnd, control, CB_GETCURSEL, 0, 0);
        if (row == CB_ERR) return stored;
        return int(SendDlgItemMessageW(hwnd, control, CB_GETITEMDATA, WPARAM(row), 0));
    }

    void FillBirthday(const EditorField& field, bool first)
    {
        HWND picker = GetDlgItem(field.control);
        UI::TakeSpaceOnDatePicker(picker);
        short year = 0;
        char month = 0, day = 0;
        const bool stored = values->GetShort(field.key, year) && values->GetByte(field.key2, month) &&
                            values->GetByte(field.key3, day);
        if (!stored) {
            // Without a stored date the picker starts at "none", so a first confirmation sends no date.
            if (first) SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0);
            return;
        }
        const int y = (unsigned short)year, m = (unsigned char)month, d = (unsigned char)day;
        SYSTEMTIME date{};
        date.wYear = WORD(y);
        date.wMonth = WORD(m);
        date.wDay = WORD(d);
        if (DateInRange(y, m, d) && DateExists(y, m, d) && SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&date)))
            return;
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0);
    }

    CZELString StoredString(const wchar_t* key)
    {
        CZELString text;
        values->GetString(key, text);
        return text;
    }

    int StoredShort(const wchar_t* key)
    {
        short value = 0;
        values->GetShort(key, value);
        return (unsigned short)value;
    }

    int StoredByte(const wchar_t* key)
    {
        char value = 0;
        values->GetByte(key, value);
        return (unsigned char)value;
    }

    // Reads the page against what is stored: the values to keep and the items to send.
    void Compare(std::vector<PendingValue>& keep, Wex::TlvChain& chain)
    {
        auto add = [&](unsigned short type, const Wex::Bytes& body) {
            chain.Add(Wex::Tlv(type, (unsigned short)body.size(), body.data()));
        };
        const std::vector<EditorField>& fields = EditorFields();
        for (size_t i = 0; i < fields.size(); ++i) {
            const EditorField& field = fields[i];
            if (field.page != page) continue;
            switch (field.rule) {
            case Shown:
            case Note: break;
            case Text:
            case Email: {
                // A text left as it was shown is no change, however long the stored one; an edited
                // one goes out cut to what the item carries.
                const CZELString shown = ControlText(field.control);
                if (SameText(shown, AsShown(field.control, StoredString(field.key)))) break;
                const CZELString text = CutForWire(shown);
                keep.push_back({PendingValue::String, field.key, text, 0, field.control});
                add(field.type, field.rule == Email ? EmailBody(text) : TextBody(text));
                break;
            }
            case ShortCode: {
                const int stored = StoredShort(field.key);
                const int code = SelectedCode(field.control, stored) & 0xFFFF;
                if (code == stored) break;
                keep.push_back({PendingValue::Short, field.key, CZELString(), code});
                add(field.type, CodeBody((unsigned short)code));
                break;
            }
            case ByteCode: {
                // The languages travel together, in order: the network reads their items by position.
                if (field.control == IDC_WEX_D_LANGUAGE2 || field.control == IDC_WEX_D_LANGUAGE3) break;
                const int count = field.control == IDC_WEX_D_LANGUAGE1 ? 3 : 1;
                bool changed = false;
                int codes[3] = {0, 0, 0};
                for (int k = 0; k < count; ++k) {
                    const int stored = StoredByte(fields[i + size_t(k)].key);
                    codes[k] = SelectedCode(fields[i + size_t(k)].control, stored) & 0xFF;
                    changed = changed || codes[k] != stored;
                }
                if (!changed) break;
                for (int k = 0; k < count; ++k) {
                    keep.push_back({PendingValue::Byte, fields[i + size_t(k)].key, CZELString(), codes[k]});
                    add(field.type, CodeBody((unsigned short)codes[k]));
                }
                break;
            }
            case Zip: {
                const unsigned typed = ZipNumber(UI::GetDlgItemString(hwnd, field.control, 16));
                if (typed == ZipNumber(StoredString(field.key))) break;
                keep.push_back({PendingValue::String, field.key, ZipText(typed), 0});
                add(field.type, ZipBody(typed));
                break;
            }
            case Birthday: {
                // A date left as shown is no change: one the picker cannot show (a year past its
                // range, a day the month lacks) shows as "none" and stays as the directory has it.
                if (!Edited(field.control, Date)) break;
                SYSTEMTIME date{};
                int y = 0, m = 0, d = 0;
                if (SendDlgItemMessageW(hwnd, field.control, DTM_GETSYSTEMTIME, 0, LPARAM(&date)) == GDT_VALID) {
                    y = date.wYear;
                    m = date.wMonth;
                    d = date.wDay;
                }
                // The stored date changes with the next details reply, not here.
                if (y != StoredShort(field.key) || m != StoredByte(field.key2) || d != StoredByte(field.key3))
                    add(field.type, BirthdayBody((unsigned short)y, (unsigned short)m, (unsigned short)d));
                break;
            }
            case Interest: {
                if (field.control != IDC_WEX_D_INTEREST1) break;
                // The four rows go together, in order.
                bool changed = false;
                int codes[4];
                CZELString keywords[4];
                for (int k = 0; k < 4; ++k) {
                    const EditorField& row = fields[i + size_t(k)];
                    const int stored = StoredShort(row.key);
                    codes[k] = SelectedCode(row.control, stored) & 0xFFFF;
                    const CZELString shown = ControlText(row.control2);
                    changed = changed || codes[k] != stored ||
                              !SameText(shown, AsShown(row.control2, StoredString(row.key2)));
                    keywords[k] = CutForWire(CZELString(shown.GetBuffer(), std::min(shown.GetLength(), int(MaxKeywords))));
                }
                if (!changed) break;
                for (int k = 0; k < 4; ++k) {
                    const EditorField& row = fields[i + size_t(k)];
                    keep.push_back({PendingValue::Short, row.key, CZELString(), codes[k]});
                    keep.push_back({PendingValue::String, row.key2, keywords[k], 0, row.control2});
                    add(field.type, InterestBody((unsigned short)codes[k], keywords[k]));
                }
                break;
            }
            }
        }
    }

    void StoreNote()
    {
        if (!hwnd || !values->Available()) return;
        values->SetString(NotesKey, UI::GetDlgItemString(hwnd, IDC_WEX_D_NOTE, MaxNote));
        Remember(IDC_WEX_D_NOTE, Edit);
    }

    int Store()
    {
        if (!values->Available()) return 1;
        if (page == About) StoreNote();
        std::vector<PendingValue> keep;
        Wex::TlvChain chain;
        Compare(keep, chain);
        if (chain.GetCount() == 0) {
            RememberAll();
            return 1;
        }
        // Changes kept while not signed on would never reach the network and be overwritten by the
        // next details reply: the page refuses and says why; the user's edits stay on the page.
        if (!SignedOn(accountId)) {
            if (set->storeNote) set->storeNote();
            OnAccountQueue(accountId, [](WexAccount& account) {
                account.ReportWarning(WexPlugin::Shared().Text(WexTexts::SaveNeedsConnection));
            });
            return 0;
        }
        for (const PendingValue& value : keep) {
            if (value.type == PendingValue::String) {
                values->SetString(value.key, value.text);
                if (value.control && !SameText(value.text, ControlText(value.control)))
                    UI::SetDlgItemString(hwnd, value.control, value.text);
            } else if (value.type == PendingValue::Short) {
                values->SetShort(value.key, short(value.number));
            } else {
                values->SetByte(value.key, char(value.number));
            }
        }
        RememberAll();
        OnAccountQueue(accountId, [chain](WexAccount& account) { account.SaveOwnDetails(chain); });
        return 1;
    }

    const CZELString ownUin;
    bool filled = false;
};

class ContactDetailsPage : public DetailsPageBase {
public:
    ContactDetailsPage(WexAccount& account, int contact, Page page, std::shared_ptr<PageSet> set)
        : DetailsPageBase(account, page, ViewerTemplate(page), std::move(set),
                          std::unique_ptr<StoredValues>(new ContactValuesStore(account.Bus(), contact)))
    {
    }

protected:
    int DoDataExchange(int save) override { return save ? Store() : Fill(); }

private:
    int Fill()
    {
        SetLabels(ViewerLabels());
        if (!values->Available()) return 1;
        if (page == About) Limit(IDC_WEX_D_NOTE, MaxNote);
        for (const ViewerField& field : ViewerFields()) {
            if (field.page != page) continue;
            // A note typed and not kept yet stays through a reload.
            if (field.format == AsNote && Edited(field.control, Edit)) continue;
            CZELString shown;
            if (Format(field, shown)) UI::SetDlgItemString(hwnd, field.control, shown);
            if (field.format == AsNote) Remember(field.control, Edit);
        }
        return 1;
    }

    // The field's text; false when what it shows is absent, so the control stays as it was.
    bool Format(const ViewerField& field, CZELString& out)
    {
        switch (field.format) {
        case AsText:
        case AsNote:
            if (!values->GetString(field.key, out)) return false;
            out = AsShown(field.control, out);
            return true;
        case AsShortCode: {
            short code = 0;
            if (!values->GetShort(field.key, code)) return false;
            out = LookupLists::Get(field.list).Text((unsigned short)code);
            return true;
        }
        case AsByteCode: {
            char code = 0;
            if (!values->GetByte(field.key, code)) return false;
            out = LookupLists::Get(field.list).Text((unsigned char)code);
            return true;
        }
        case AsAge: {
            short age = 0;
            if (!values->GetShort(field.key, age)) return false;
            // The directory gives 0 for an age it does not know: shown as none, as a code 0 is.
            out = age == 0 ? CZELString() : CZELString(std::to_wstring((unsigned short)age).c_str());
            return true;
        }
        case AsBirthday: {
            short year = 0;
            char month = 0, day = 0;
            if (!values->GetShort(BirthYearKey, year) || !values->GetByte(BirthMonthKey, month) ||
                !values->GetByte(BirthDayKey, day))
                return false;
            out = FormatBirthday((unsigned short)year, (unsigned char)month, (unsigned char)day);
            return true;
        }
        case AsLanguages: {
            CZELString texts[3];
            bool any = false;
            for (int k = 0; k < 3; ++k) {
                char code = 0;
                values->GetByte(LanguageKeys[k], code);
                any = any || code != 0;
                texts[k] = LookupLists::Get(field.list).Text((unsigned char)code);
            }
            if (!any) return false;
            out = JoinLanguages(texts);
            return true;
        }
        }
        return false;
    }

    int Store()
    {
        // The note stays on the device; the rest is the network's.
        if (page == About && values->Available()) {
            values->SetString(NotesKey, UI::GetDlgItemString(hwnd, IDC_WEX_D_NOTE, MaxNote));
            Remember(IDC_WEX_D_NOTE, Edit);
        }
        return 1;
    }
};

void EnsureDatePicker()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
}

}  // namespace

void AppendOwnDetailsPages(WexAccount& account, void* pages)
{
    EnsureDatePicker();
    std::shared_ptr<PageSet> set = std::make_shared<PageSet>();
    for (int page = 0; page < PageCount; ++page)
        AppendSettingsPage(pages, new OwnDetailsPage(account, Page(page), set));
}

void AppendContactDetailsPages(WexAccount& account, int contactId, void* pages)
{
    std::shared_ptr<PageSet> set = std::make_shared<PageSet>();
    for (int page = 0; page < PageCount; ++page)
        AppendSettingsPage(pages, new ContactDetailsPage(account, contactId, Page(page), set));
}

}  // namespace WexPages
