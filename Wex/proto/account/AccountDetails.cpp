// Details and search through the meta service (family 0x15): the details of a contact stored as its
// contact-list properties and the user's own as account values, searches sent, and their hits
// posted as result rows. Offline messages that arrive the same way are handed to the message code.
#include "Wex/proto/account/WexAccount.h"

#include "Wex/dialogs/DetailsFields.h"
#include "Wex/proto/MetaReplies.h"
#include "Wex/proto/WireText.h"
#include "Wex/proto/account/BuiltInTexts.h"
#include "Wex/proto/account/PluginState.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/TextCut.h"
#include "ZELCommon/ZELRand.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

const wchar_t kAccountName[] = L"Account name";
const wchar_t kAlias[] = L"CL Alias";

// One stored detail: a string, a 16-bit or an 8-bit value under its key.
struct Detail {
    enum Type { String, Word, Byte };
    const wchar_t* key;
    Type type;
    CZELString text;
    unsigned number;
};

Detail S(const wchar_t* key, const CZELString& text, size_t maxUnits = WexDetails::MaxDetailUnits)
{
    return {key, Detail::String, CutToUnits(text, maxUnits), 0};
}
Detail W(const wchar_t* key, unsigned value) { return {key, Detail::Word, CZELString(), value}; }
Detail B(const wchar_t* key, unsigned value) { return {key, Detail::Byte, CZELString(), value}; }

// The reply of a details subtype read into its keys, in order. False when the frame does not parse
// or the reply reports a failure: nothing is then to be stored. Another known subtype gives no keys.
bool ReadDetails(unsigned short subtype, const unsigned char* frame, size_t size, Wex::MetaInfoReply& header,
                 std::vector<Detail>& out, CZELString& nick)
{
    switch (subtype) {
    case Wex::MetaInfoBasic: {
        Wex::MetaBasicInfoReply r;
        if (!r.Unpack(frame, size) || !r.IsSuccess()) return false;
        header = r;
        nick = ShownName(r.nick, WexDetails::MaxDetailUnits);
        out = {S(L"WEX: nick name", r.nick), S(L"WEX: first name", r.firstName), S(L"WEX: last name", r.lastName),
               S(L"WEX: e-mail", r.email), S(L"WEX: home city", r.homeCity), S(L"WEX: home state", r.homeState),
               S(L"WEX: home phone", r.homePhone), S(L"WEX: home fax", r.homeFax),
               S(L"WEX: home address", r.homeAddress), S(L"WEX: cell phone", r.cellPhone),
               S(L"WEX: home zip", r.homeZip), W(L"WEX: home country code", r.homeCountry),
               B(L"WEX: GMT offset", r.gmtOffset), B(L"WEX: authorization flag", r.authorization),
               B(L"WEX: webaware flag", r.webAware), B(L"WEX: direct connection", r.directConnection),
               B(L"WEX: pyblish e-mail flag", r.publishEmail)};
        return true;
    }
    case Wex::MetaInfoWork: {
        Wex::MetaWorkInfoReply r;
        if (!r.Unpack(frame, size) || !r.IsSuccess()) return false;
        header = r;
        out = {S(L"WEX: work city", r.city), S(L"WEX: work state", r.state), S(L"WEX: work phone", r.phone),
               S(L"WEX: work fax", r.fax), S(L"WEX: work address", r.address), S(L"WEX: work zip", r.zip),
               W(L"WEX: work country code", r.country), S(L"WEX: work company", r.company),
               S(L"WEX: work department", r.department), S(L"WEX: work position", r.position),
               W(L"WEX: work ocupation code", r.occupation), S(L"WEX: work webpage", r.webpage)};
        return true;
    }
    case Wex::MetaInfoMore: {
        Wex::MetaMoreInfoReply r;
        if (!r.Unpack(frame, size) || !r.IsSuccess()) return false;
        header = r;
        out = {W(L"WEX: age", r.age), B(L"WEX: gender", r.gender), S(L"WEX: homepage", r.homepage),
               W(L"WEX: birth year", r.birthYear), B(L"WEX: birth month", r.birthMonth),
               B(L"WEX: birth day", r.birthDay), B(L"WEX: spoken language1", r.languages[0]),
               B(L"WEX: spoken language2", r.languages[1]), B(L"WEX: spoken language3", r.languages[2]),
               S(L"WEX: city", r.city), S(L"WEX: state", r.state), W(L"WEX: country code", r.country),
               B(L"WEX: marital status code", r.marital), S(L"WEX: localization ID", r.localizationId),
               S(L"WEX: localization e-mail", r.localizationEmail)};
        return true;
    }
    case Wex::MetaInfoAbout: {
        Wex::MetaAboutReply r;
        if (!r.Unpack(frame, size) || !r.IsSuccess()) return false;
        header = r;
        out = {S(L"WEX: about", r.about, WexDetails::MaxAboutUnits)};
        return true;
    }
    case Wex::MetaInfoInterests: {
        Wex::MetaInterestsReply r;
        if (!r.Unpack(frame, size) || !r.IsSuccess()) return false;
        header = r;
        static const wchar_t* const kCodes[] = {L"WEX: interest1", L"WEX: interest2", L"WEX: interest3",
                                                L"WEX: interest4"};
        static const wchar_t* const kKeys[] = {L"WEX: interest keys1", L"WEX: interest keys2",
                                               L"WEX: interest keys3", L"WEX: interest keys4"};
        for (int i = 0; i < Wex::MetaInterestsReply::MaxInterests; ++i) {
            out.push_back(W(kCodes[i], r.categories[i]));
            out.push_back(S(kKeys[i], r.keywords[i]));
        }
        return true;
    }
    default: return header.Unpack(frame, size) != 0;
    }
}

void StoreOnContact(IContactListData& list, int contact, const std::vector<Detail>& details)
{
    for (const Detail& d : details) {
        const CZELString key(d.key);
        if (d.type == Detail::String) {
            list.SetPropertyString(contact, key, d.text);
        } else if (d.type == Detail::Word) {
            const short value = short(d.number);
            list.SetPropertyShort(contact, key, &value);
        } else {
            const char value = char(d.number);
            list.SetPropertyByte(contact, key, &value);
        }
    }
}

void StoreOnAccount(IProtocolsManager& manager, unsigned account, const std::vector<Detail>& details)
{
    for (const Detail& d : details) {
        const CZELString key(d.key);
        if (d.type == Detail::String) {
            manager.SetAccountString(account, key, d.text, 0);
        } else if (d.type == Detail::Word) {
            const short value = short(d.number);
            manager.SetAccountShort(account, key, &value);
        } else {
            const char value = char(d.number);
            manager.SetAccountByte(account, key, &value);
        }
    }
}

CZELString Decimal(unsigned value)
{
    return CZELString(std::to_wstring(value).c_str());
}

// A UIN as the meta requests carry it: decimal digits only, and no more than 32 bits hold; 0 for
// any other text. Cut to 32 bits, a longer number would stand for another user.
unsigned UinNumber(const CZELString& uin)
{
    const wchar_t* text = uin.GetBuffer();
    unsigned long long value = 0;
    for (int i = 0; text && i < uin.GetLength(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        value = value * 10 + unsigned(text[i] - L'0');
        if (value > 0xFFFFFFFFull) return 0;
    }
    return unsigned(value);
}

}  // namespace

unsigned WexAccount::OwnUinNumber() const
{
    // An account that signs on by its e-mail address goes by the number its login reply named.
    const unsigned typed = UinNumber(Settings.Uin);
    return typed ? typed : UinNumber(LoginReply.uin);
}

CZELString WexAccount::OwnUinText() const
{
    const unsigned number = UinNumber(Settings.Uin) ? 0 : OwnUinNumber();
    return number ? Decimal(number) : Settings.Uin;
}

void WexAccount::HandleMetaFamily(unsigned short subtype, const unsigned char* frame, size_t size)
{
    if (subtype != 0x03) return;
    Wex::MetaReply header;
    if (!header.Unpack(frame, size)) return;
    switch (header.replyType) {
    case Wex::MetaReplyOfflineMessage: {
        Wex::OfflineMessage message;
        if (message.Unpack(frame, size)) DeliverOfflineMessage(message);
        break;
    }
    case Wex::MetaReplyOfflineDone:
        SendPacket(Wex::MetaDeleteOfflineRequest(NextFlapSequence(), OwnUinNumber(),
                                                 (unsigned short)CZELRand::Rand()));
        break;
    case Wex::MetaReplyInfo: HandleInfoReply(frame, size); break;
    default: break;
    }
}

void WexAccount::HandleInfoReply(const unsigned char* frame, size_t size)
{
    Wex::SearchReply search;
    if (search.Unpack(frame, size)) {
        HandleSearchReply(search);
        return;
    }
    Wex::MetaInfoReply info;
    if (info.Unpack(frame, size)) {
        ParseUserDetails(info.subtype, frame, size);
        return;
    }
    HandleUnreadableReply(frame, size);
}

void WexAccount::HandleUnreadableReply(const unsigned char* frame, size_t size)
{
    Wex::MetaReply header;
    if (!SearchWaiting || !header.Unpack(frame, size) || header.metaSequence != SearchSequence) return;
    // A cut hit that says more follow leaves the search to them. Any other frame of the search may
    // have been its last: the search ends with the rows it has, or it would wait for good.
    Wex::MetaInfoKind kind;
    if (kind.Unpack(frame, size) && kind.subtype == Wex::MetaSearchHit) return;
    EndWaitingSearch();
}

void WexAccount::HandleSearchReply(const Wex::SearchReply& reply)
{
    IContactListData* list = ContactList();
    if (!list || !SearchWaiting || reply.metaSequence != SearchSequence) return;
    if (reply.lastResult) SearchWaiting = false;
    // A hit's texts are shown on one line each and its nick names a contact: kept as names are.
    Wex::SearchResultRecord hit = reply.record;
    for (CZELString* text : {&hit.nick, &hit.firstName, &hit.lastName, &hit.email})
        *text = ShownName(*text, WexDetails::MaxDetailUnits);
    // A record without a hit (result 20 or 50) has no row to show.
    if (hit.HasHit() && hit.uin != 0) {
        SearchResultRow row;
        row.account = Decimal(hit.uin);
        row.contactId = list->FindOrAddContact(AccountId(), row.account);
        // The nick is the hit's own choice: it names a stranger's temporary contact, never one of
        // the list, whose alias is the user's.
        if (row.contactId && list->IsTempContact(row.contactId))
            list->SetPropertyString(row.contactId, CZELString(kAlias), hit.nick);
        const int entry = hit.status == 0 ? 0 : hit.status == 1 ? 3 : 18;
        row.images.Add(WexPlugin::Shared().Image(entry));
        row.nickname = hit.nick;
        row.firstName = hit.firstName;
        row.lastName = hit.lastName;
        row.email = hit.email;
        row.gender = hit.gender;
        row.age = hit.age;
        Notify(GUID_WEX_PROTOCOL, ACC_SEARCH_RESULT, new (std::nothrow) CSearchResultPayload(row));
    }
    if (reply.lastResult) Notify(GUID_WEX_PROTOCOL, ACC_SEARCH_RESULT);
}

void WexAccount::ParseUserDetails(unsigned short subtype, const unsigned char* frame, size_t size)
{
    IContactListData* list = ContactList();
    if (!list) return;
    Wex::MetaInfoReply header;
    std::vector<Detail> details;
    CZELString nick;
    const bool stored = ReadDetails(subtype, frame, size, header, details, nick);
    if (!stored && !header.Unpack(frame, size)) return;
    auto asked = [&](const PendingDetail& p) { return p.sequence == header.metaSequence; };
    const PendingDetail* pending = PendingDetails.Find(asked);
    if (!pending) return;
    const int target = pending->contactId;
    const bool last = header.IsLastPacket();
    if (last) PendingDetails.RemoveFirst(asked);
    // A failed reply leaves what was stored as it was.
    if (!stored) return;

    bool own = target == 0;
    if (target != 0) {
        StoreOnContact(*list, target, details);
        CZELString accountName, alias;
        list->GetPropertyString(target, CZELString(kAccountName), accountName);
        list->GetPropertyString(target, CZELString(kAlias), alias);
        if (subtype == Wex::MetaInfoBasic && !nick.IsEmpty() && accountName == alias) {
            if (list->GetContactGroup(target) != 0) {
                RenameContact(target, nick);
            } else {
                list->SetPropertyString(target, CZELString(kAlias), nick);
                list->NotifyContactChanged(target);
            }
        }
        if (last) Notify(GUID_WEX_PROTOCOL, ACC_CONTACT_DETAILS_CHANGED, NewValue(target));
        own = !accountName.IsEmpty() && (accountName == Settings.Uin || accountName == OwnUinText());
    }
    IProtocolsManager* manager = ProtocolsManager();
    if (own && manager) {
        StoreOnAccount(*manager, AccountId(), details);
        if (last) Notify(GUID_WEX_PROTOCOL, ACC_OWN_DETAILS_CHANGED);
    }
}

void WexAccount::RequestDetails(int contactId)
{
    unsigned target = OwnUinNumber();
    if (contactId != 0) {
        const Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
        CZELString uin;
        if (item) {
            uin = item->Name;
        } else if (IContactListData* list = ContactList()) {
            list->GetPropertyString(contactId, CZELString(kAccountName), uin);
        }
        target = UinNumber(uin);
    }
    if (target == 0 || CurrentStatus() < AccountStatus::Online) return;
    // A number no waiting request holds, the oldest's too: should it give way below, its late answer
    // reaches nothing rather than this request.
    unsigned short sequence;
    do {
        sequence = (unsigned short)CZELRand::Rand();
    } while (PendingDetails.Any([&](const PendingDetail& p) { return p.sequence == sequence; }));
    PendingDetails.Add({sequence, contactId});
    SendPacket(Wex::MetaFullInfoRequest(NextFlapSequence(), unsigned(CZELRand::Rand()), OwnUinNumber(), sequence,
                                        target));
}

void WexAccount::SaveOwnDetails(const Wex::TlvChain& details)
{
    if (details.GetCount() == 0) return;
    if (CurrentStatus() < AccountStatus::Online) {
        ReportWarning(WexPlugin::Shared().Text(WexTexts::SaveNeedsConnection));
        return;
    }
    SendPacket(Wex::MetaSaveInfoRequest(NextFlapSequence(), unsigned(CZELRand::Rand()), OwnUinNumber(),
                                        (unsigned short)CZELRand::Rand(), details));
}

int WexAccount::Search(intptr_t page)
{
    switch (page) {
    case 0: searchRequest.kind = 0; break;
    case 1: searchRequest.kind = 1; break;
    case 2:
    case 3: searchRequest.kind = 2; break;
    default: break;
    }
    RunSearchRequest();
    return 0;
}

void WexAccount::RunSearchRequest()
{
    // Without a session the request would go nowhere: the search is over at once, with no rows, so
    // the search dialog does not wait for an answer that never comes.
    if (CurrentStatus() < AccountStatus::Online || !Connection) {
        Notify(GUID_WEX_PROTOCOL, ACC_SEARCH_RESULT);
        return;
    }
    const unsigned requestId = unsigned(CZELRand::Rand());
    // A new search replaces the one before: the old one's late hits would mix with its rows.
    SearchWaiting = false;
    const unsigned short sequence = (unsigned short)CZELRand::Rand();
    Wex::Bytes request;
    switch (searchRequest.kind) {
    case 0:
        if (searchRequest.uin != 0)
            request = Wex::MetaSearchByUinRequest(NextFlapSequence(), requestId, OwnUinNumber(), sequence,
                                                  searchRequest.uin);
        break;
    case 1:
        if (!searchRequest.email.IsEmpty())
            request = Wex::MetaSearchByEmailRequest(NextFlapSequence(), requestId, OwnUinNumber(), sequence,
                                                    searchRequest.email);
        break;
    case 2:
        request = Wex::MetaWhitePagesSearchRequest(NextFlapSequence(), requestId, OwnUinNumber(), sequence,
                                                   searchRequest.form);
        break;
    default: return;
    }
    if (request.empty()) {
        Notify(GUID_WEX_PROTOCOL, ACC_SEARCH_RESULT);  // nothing to ask: the search ends at once
        return;
    }
    SearchWaiting = true;
    SearchSequence = sequence;
    SendPacket(request);
}

void WexAccount::EndWaitingSearch()
{
    if (!SearchWaiting) return;
    SearchWaiting = false;
    Notify(GUID_WEX_PROTOCOL, ACC_SEARCH_RESULT);
}
