// The directory: a contact's details and searches both ask with 0x1029 and both are answered with
// 0x1028; the answer's sequence tells them apart (both high bits of the details mark set).
#include "Dax/MrimAccount.h"

#include "Dax/DaxGuids.h"
#include "Dax/DaxPanes.h"
#include "Dax/DaxShared.h"
#include "Dax/proto/Anketa.h"
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/MrimReplies.h"
#include "Dax/proto/MrimStatus.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/SenderName.h"
#include "ZELCommon/ZELTime.h"

#include <new>

namespace {

// Null means the row has no such column, while an empty value still gives a pointer, so callers
// can tell the two apart. The pointer leads into the row and must not outlive it.
const CZELString* Column(const Mrim::AnketaRow& row, const wchar_t* name)
{
    auto found = row.find(name);
    return found != row.end() ? &found->second : nullptr;
}

void SetInt(IContactListData* data, int item, const wchar_t* name, int value)
{
    data->SetPropertyInt(item, CZELString(name), &value);
}

// The properties a row gives a contact: names, ids and the birthday's parts (0 when it does not
// split).
void WriteDetails(IContactListData* data, int item, const Mrim::AnketaRow& row)
{
    // A column missing from the row leaves its property as it was, so a sparse answer does not
    // wipe details stored earlier.
    if (const CZELString* v = Column(row, L"nickname")) data->SetPropertyString(item, CZELString(L"DAX: nick name"), *v);
    if (const CZELString* v = Column(row, L"firstname")) data->SetPropertyString(item, CZELString(L"DAX: first name"), *v);
    if (const CZELString* v = Column(row, L"lastname")) data->SetPropertyString(item, CZELString(L"DAX: last name"), *v);
    if (const CZELString* v = Column(row, L"city_id")) SetInt(data, item, L"DAX: region id", int(v->Uint(false)));
    if (const CZELString* v = Column(row, L"country_id")) SetInt(data, item, L"DAX: country id", int(v->Uint(false)));
    if (const CZELString* v = Column(row, L"sex")) SetInt(data, item, L"DAX: gender id", int(v->Uint(false)));
    if (const CZELString* v = Column(row, L"zodiac")) SetInt(data, item, L"DAX: zodiac id", int(v->Uint(false)));
    if (const CZELString* v = Column(row, L"birthday")) {
        int year = 0, month = 0, day = 0;
        // All three parts are reset together, so a date that fails to split cannot be stored in
        // part.
        if (!Mrim::SplitBirthday(*v, year, month, day)) year = month = day = 0;
        SetInt(data, item, L"DAX: birth year", year);
        SetInt(data, item, L"DAX: birth month", month);
        SetInt(data, item, L"DAX: birth day", day);
    }
}

} // namespace

int MrimAccount::GetOwnDetailsPages(void* pages)
{
    RequestWebSession(0, CZELString());
    AppendPane(pages, NewOwnDetailsPane(unsigned(OwnQueue())));
    return 0;
}

int MrimAccount::GetContactDetailsPages(int contactId, void* pages)
{
    // The answer arrives later, through OnAnketa, which writes the properties and notifies that
    // the details changed. The panes are added without waiting for it, and also for an id that is
    // not in the model, for which nothing is asked.
    if (MrimContact* contact = contactList.FindByContactId(contactId)) RequestContactDetails(contact->email);
    AppendPane(pages, NewGeneralPane(Data(), contactId));
    AppendPane(pages, NewHomePane(Data(), contactId));
    AppendPane(pages, NewPersonalPane(Data(), contactId));
    return 0;
}

int MrimAccount::GetSearchPages(void* pages)
{
    // Starts each opening of the search pages with an empty query, so terms of an earlier search
    // are not sent again.
    searchQuery = SearchQuery();
    AppendPane(pages, NewEmailSearchPane(unsigned(OwnQueue())));
    AppendPane(pages, NewGlobalSearchPane(unsigned(OwnQueue())));
    return 0;
}

int MrimAccount::Search(intptr_t kind)
{
    // Another kind leaves the stored one in force. If that is neither 0 nor 1, the body stays
    // empty and the search ends below without a request.
    if (kind == 0 || kind == 1) searchQuery.kind = int(kind);
    Mrim::Bytes body;
    if (searchQuery.kind == 0) {
        body = Mrim::AddressSearchBody(searchQuery.email);
    } else if (searchQuery.kind == 1) {
        Mrim::NormaliseAges(searchQuery.fields);
        body = Mrim::FieldSearchBody(searchQuery.fields);
    }
    // A new search replaces the one before: the old one's late rows would mix with its own.
    searchSequence = 0;
    // Nothing to send, or no session to send it on: the search is over at once, so the search
    // dialog does not wait for rows that never come.
    if (body.empty() || status < 2) {
        // ACC_SEARCH_RESULT without a payload means the end of the search; with a
        // CSearchResultPayload it brings one row.
        Notify(GUID_DAX_PROTOCOL, ACC_SEARCH_RESULT);
        return 0;
    }
    // Stored before the packet is sent, because OnAnketa accepts a search answer only if its
    // sequence equals this value.
    searchSequence = Mrim::SearchSequenceMark | NextSequence();
    SendPacket(Mrim::CmdDirectoryRequest, body, searchSequence);
    return 0;
}

// Ends a search whose answer has not come. Both this and OnAnketa clear searchSequence before they
// report the end, so one search is not ended twice, and an answer that comes afterwards is
// dropped.
void MrimAccount::EndWaitingSearch()
{
    if (!searchSequence) return;
    searchSequence = 0;
    Notify(GUID_DAX_PROTOCOL, ACC_SEARCH_RESULT);
}

void MrimAccount::RequestContactDetails(const CZELString& email)
{
    Mrim::Bytes body = Mrim::AddressSearchBody(email);
    if (body.empty()) return;
    // The body is the same as for a search by address; the mark in the sequence is what sends the
    // answer down the details path. Several details requests may wait at once, unlike searches, so
    // their sequences are kept in a table.
    const unsigned sequence = Mrim::DetailsSequenceMark | NextSequence();
    pendingDetails.Add(sequence);
    SendPacket(Mrim::CmdDirectoryRequest, body, sequence);
}

void MrimAccount::OnAnketa(const Mrim::Packet& packet)
{
    IContactListData* data = Data();
    if (!data) return;
    // Compared with the whole mark rather than tested for non-zero: a sequence with only one of
    // the mark's two bits must count as a search.
    const bool details = (packet.header.sequence & Mrim::DetailsSequenceMark) == Mrim::DetailsSequenceMark;
    // One answer ends a request.
    if (details) {
        const unsigned sequence = packet.header.sequence;
        if (!pendingDetails.RemoveFirst([sequence](unsigned s) { return s == sequence; })) return;
    } else {
        if (!searchSequence || packet.header.sequence != searchSequence) return;
        searchSequence = 0;
    }
    Mrim::Anketa anketa;
    // An answer that cannot be parsed is treated as a failed one, so a waiting search is still
    // told that it is over. A failed details request ends without a notice.
    if (!Mrim::ParseAnketa(packet.body, packet.length, anketa)) anketa.status = 0;
    if (anketa.status != 1) {
        if (!details) Notify(GUID_DAX_PROTOCOL, ACC_SEARCH_RESULT);
        return;
    }
    // Read once, so the ages in one answer are all reckoned for the same day.
    const CZELTime today;
    for (const Mrim::AnketaRow& row : anketa.rows) {
        const CZELString* user = Column(row, L"username");
        const CZELString* domain = Column(row, L"domain");
        if (!user || !domain) continue;
        const CZELString email = *user + L"@" + *domain;
        if (details) {
            // Matched by the address in the row, not by the request. The contact may have left the
            // list since it was asked about, and then the row is skipped.
            MrimContact* contact = contactList.FindByEmail(email);
            if (!contact || !contact->clContactId) continue;
            WriteDetails(data, contact->clContactId, row);
            Notify(GUID_DAX_PROTOCOL, ACC_CONTACT_DETAILS_CHANGED, NewValue(contact->clContactId));
            continue;
        }
        // A row is a contact to add: under an address that could be no address it is none.
        if (!CouldNameSender(email.GetBuffer(), size_t(email.GetLength()), Mrim::MaxAddressLength)) continue;
        SearchResultRow result;
        // The row needs a contact id, because its details are stored under it and the result's
        // menu works by it. With 0 the row is still shown, but nothing is stored.
        result.contactId = data->FindOrAddContact(accountId, email);
        const CZELString* wireStatus = Column(row, L"mrim_status");
        const CZELString* uri = Column(row, L"status_uri");
        if (wireStatus && uri)
            result.images = DaxShared::StatusRecord(Mrim::StatusFromWire(wireStatus->Uint(false), *uri)).images;
        result.account = result.email = email;
        if (const CZELString* v = Column(row, L"nickname")) result.nickname = *v;
        if (const CZELString* v = Column(row, L"firstname")) result.firstName = *v;
        if (const CZELString* v = Column(row, L"lastname")) result.lastName = *v;
        if (const CZELString* v = Column(row, L"sex")) {
            unsigned sex = v->Uint(false);
            // The directory's codes 1 and 2 change places for the result row, and any other value
            // becomes 0. WriteDetails stores the directory's own code unchanged, so the two
            // numbers must not be compared directly.
            result.gender = sex == 1 ? 2 : sex == 2 ? 1 : 0;
        }
        if (const CZELString* v = Column(row, L"birthday")) {
            int year = 0, month = 0, day = 0;
            if (Mrim::SplitBirthday(*v, year, month, day))
                result.age = Mrim::AgeOn(year, month, day, today.Year(), today.Month(), today.Day());
        }
        if (result.contactId) {
            WriteDetails(data, result.contactId, row);
            // A contact of the list keeps the name the user gave it.
            if (Column(row, L"nickname") && data->IsTempContact(result.contactId))
                data->SetPropertyString(result.contactId, CZELString(L"CL Alias"), result.nickname);
        }
        Notify(GUID_DAX_PROTOCOL, ACC_SEARCH_RESULT, new (std::nothrow) CSearchResultPayload(result));
    }
    // Sent after the last row, and also when the answer had no usable row, so the search dialog
    // gets its end either way.
    if (!details) Notify(GUID_DAX_PROTOCOL, ACC_SEARCH_RESULT);
}
