// Contacts' presence: arrivals and departures, the icons the contact list shows for a contact
// (status, x-status, client, list marks), the answer to a status check; and x-statuses both ways:
// the own one announced and told to those who ask, those of contacts asked for and shown.
#include "Wex/proto/account/WexAccount.h"

#include "Wex/proto/CapabilityTable.h"
#include "Wex/proto/ContactRules.h"
#include "Wex/proto/IncomingMessage.h"
#include "Wex/proto/LocationCommands.h"
#include "Wex/proto/MessageCommands.h"
#include "Wex/proto/UserInfo.h"
#include "Wex/proto/WireText.h"
#include "Wex/proto/XStatusTable.h"
#include "Wex/proto/account/PictureNames.h"
#include "Wex/proto/account/PluginState.h"
#include "Wex/proto/account/StatusMapping.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/ZELRand.h"

#include <new>
#include <string>
#include <vector>

namespace {

enum {
    QueryRequestId = 6,
    AnswerRequestId = 11,
    LocationInfoRequestId = 4,
    CapabilitiesTlv = 0x000D,
};

// The picture entries of a contact's icons.
enum {
    PictureOffline = 0,
    PictureScreenNameOffline = 1,
    PictureOnline = 3,
    PictureOwnClient = 4,
    PictureScreenNameOnline = 5,
    PictureInvisible = 6,
    PictureNotInList = 18,
    PictureInVisibleList = 62,
    PictureInInvisibleList = 63,
    PictureInIgnoreList = 64,
    PictureAwaitingAuthorization = 65,
};

// The statuses announced as capabilities, by status 5 to 10.
const wchar_t* const kStatusCapabilities[] = {L"caStatusFFC",  L"caStatusEvil",  L"caStatusDepression",
                                              L"caStatusHome", L"caStatusWork", L"caStatusLunch"};

SharedTables& Shared()
{
    return WexPlugin::Shared();
}

// The image handles this gives fill both lists of a contact's StatusInfo: the status picture and
// x-status go into kinds, the client and list marks into images.
int Picture(int entry)
{
    return Shared().Image(entry);
}

// The status a capability stands for, or 0.
int StatusOfCapability(const CZELString& name)
{
    // The table's order has to follow the status values, since the position is added to
    // FreeForChat: caStatusHome stands at 3 and gives 5 + 3 = 8. The results run from 5 to 10, so
    // 0 is free to mean no match.
    for (int i = 0; i < 6; ++i)
        if (name == kStatusCapabilities[i]) return AccountStatus::FreeForChat + i;
    return 0;
}

// A property that cannot be read counts as not set, and so does a value other than exactly 1.
bool PropertyByteIsOne(IContactListData& data, int contactId, const wchar_t* name)
{
    char value = 0;
    return data.GetPropertyByte(contactId, CZELString(name), &value) && value == 1;
}

} // namespace

void WexAccount::HandleBuddyFamily(unsigned short subtype, const unsigned char* frame, size_t size)
{
    if (subtype == 0x0B)
        HandleArrival(frame, size);
    else if (subtype == 0x0C)
        HandleDeparture(frame, size);
}

// A frame that does not unpack, or that names someone outside the server list, changes nothing.
// Otherwise the item is overwritten first and compared afterwards with the copies taken at the
// top, which decides whether the contact list hears of it.
void WexAccount::HandleArrival(const unsigned char* frame, size_t size)
{
    Wex::UserOnlineInfo info;
    if (!info.Unpack(frame, size)) return;
    Wex::ServerListItem* item = ServerList.FindBuddy(info.name);
    if (!item) return;
    const int oldStatus = item->Status;
    const unsigned char oldXStatus = item->HasXStatus;
    // Serialised to bytes before UserInfo is replaced below, so that the old content is still
    // there for the comparison at the end.
    const std::vector<unsigned char> oldInfo = item->UserInfo.Serialize();
    item->Status = WexStatus::FlagsToStatus(info.GetStatus());
    // The x-status and capabilities below are looked up in this kept copy, not in the frame's own
    // items: what KeptUserInfo leaves out has no effect on the contact.
    item->UserInfo = Wex::KeptUserInfo(info.items);
    if (const Wex::Tlv* capabilities = item->UserInfo.Find(CapabilitiesTlv)) {
        // Set here but not cleared when an arrival brings no x-status; AskForXStatus clears it.
        // After such a question, the next arrival with an x-status sets it again and so counts as
        // a change.
        if (Wex::FindXStatus(item->UserInfo) != 0) item->HasXStatus = 1;
        // The statuses this network has no word for travel as capabilities; the last one counts.
        const Wex::CapabilityTable& table = Shared().Capabilities();
        // Capabilities are 16 bytes each and a shorter tail is ignored: a length of 40 reads those
        // at 0 and 16, then stops because 32 + 16 exceeds 40. Adding to the offset, instead of
        // subtracting from the length, keeps a length below 16 from wrapping round.
        for (size_t at = 0; at + 16 <= capabilities->GetLength(); at += 16) {
            const Wex::CapabilityEntry* entry = table.FindByGuid(capabilities->GetValue() + at);
            const int status = entry ? StatusOfCapability(entry->name) : 0;
            if (status) item->Status = status;
        }
    }
    // The server tells an arrival again, and a peer's client can make it tell it without end: only a
    // change of what the account keeps of him is news to the list, whose window would handle each.
    if (item->Status == oldStatus && item->HasXStatus == oldXStatus && item->UserInfo.Serialize() == oldInfo) return;
    if (item->ContactId) NotifyIcons(item->ContactId);
}

// Only the status and the typing mark are reset. UserInfo and HasXStatus stay as the last arrival
// left them, so readers have to check the status before they rely on them, as BuildContactIcons
// and AskForXStatus do.
void WexAccount::HandleDeparture(const unsigned char* frame, size_t size)
{
    Wex::UserOnlineInfo info;
    if (!info.Unpack(frame, size)) return;
    Wex::ServerListItem* item = ServerList.FindBuddy(info.name);
    if (!item) return;
    // Read before the status is overwritten, so that a departure told twice redraws the contact
    // once.
    const bool wasOnline = item->Status != AccountStatus::Offline;
    item->Status = AccountStatus::Offline;
    if (wasOnline && item->ContactId) NotifyIcons(item->ContactId);
    if (!item->IsTyping) return;
    item->IsTyping = 0;
    IContactListData* data = ContactList();
    if (data && item->ContactId) data->PostTypingNotify(item->ContactId, 1);
}

void WexAccount::MarkContactsOffline()
{
    IContactListData* data = ContactList();
    if (!data) return;
    // What the server said of the contacts held only while the session did.
    data->BeginUpdate();
    for (Wex::ServerListItem& item : ServerList.Items) {
        if (item.Status == AccountStatus::Offline && !item.IsTyping) continue;
        const bool wasTyping = item.IsTyping != 0;
        // Written before NotifyIcons, which builds the icons from the item's status and would
        // otherwise show the contact as still online.
        item.Status = AccountStatus::Offline;
        item.IsTyping = 0;
        item.LastTypingSent = 0;
        if (!item.ContactId) continue;
        NotifyIcons(item.ContactId);
        if (wasTyping) data->PostTypingNotify(item.ContactId, 1);
    }
    // Nothing between BeginUpdate and here returns: the loop skips items with continue, which
    // keeps the pair balanced.
    data->EndUpdate();
}

int WexAccount::GetContactIcons(int contactId, StatusInfo* out)
{
    if (out) *out = BuildContactIcons(contactId);
    return 0;
}

// Reads the contact's properties and his server-list item, and changes neither. NotifyIcons and
// the roster code call it whenever a contact has to be drawn, so a change to an item shows only if
// it is stored before the call.
StatusInfo WexAccount::BuildContactIcons(int contactId)
{
    StatusInfo out;
    IContactListData* data = ContactList();
    if (!data) return out;
    CZELString uin;
    data->GetPropertyString(contactId, CZELString(L"Account name"), uin);
    // Found by name, not by ContactId: while a contact is being created for a known item, that
    // item may not carry the new contact's id yet.
    const Wex::ServerListItem* item = ServerList.FindBuddy(uin);
    const bool inGroup = data->GetContactGroup(contactId) != 0;
    if (!item) {
        out.status = AccountStatus::Offline;
        out.kinds.Add(Picture(inGroup ? PictureOffline : PictureNotInList));
        return out;
    }
    // A contact outside every group gets this one picture whatever his status; the client,
    // x-status and list marks below are for grouped contacts.
    if (!inGroup) {
        out.kinds.Add(Picture(PictureNotInList));
        return out;
    }
    const int status = item->Status;
    out.status = status;
    // Stays in place for a status that lies between Offline and Online.
    int base = PictureOffline;
    if (status == AccountStatus::Offline) {
        base = Wex::IsScreenName(*item) ? PictureScreenNameOffline : PictureOffline;
    } else if (status >= AccountStatus::Online) {
        // The setting matters only for a client that DetectClient recognises, which is why
        // StoreOptions redraws just those contacts when it changes.
        if (Wex::DetectClient(Shared().Capabilities(), item->UserInfo) != 0)
            base = Settings.ShowStandardIcon ? PictureOnline : PictureOwnClient;
        else
            base = Wex::IsScreenName(*item) ? PictureScreenNameOnline : PictureOnline;
    }
    // The base picture is kept unless the status has a picture of its own. Those entries follow
    // the status values at a distance of 3: FreeForChat, 5, takes entry 8.
    int main = base;
    if (status == AccountStatus::Invisible)
        main = PictureInvisible;
    else if (status >= AccountStatus::FreeForChat && status <= AccountStatus::DoNotDisturb)
        main = status + 3;
    out.kinds.Add(Picture(main));
    if (status > AccountStatus::Connecting) {
        const int xStatus = Wex::FindXStatus(item->UserInfo);
        if (xStatus) out.kinds.Add(Picture(WexPictures::XStatusFirst + xStatus));
        if (Settings.ShowClientsIcons) {
            // -1 means no picture for this client. The rules for telling clients apart are loaded
            // only while this setting is on, by Load or StoreOptions.
            const int client = Shared().ClientPicture(item->UserInfo);
            if (client != -1) out.images.Add(client);
        }
    }
    if (PropertyByteIsOne(*data, contactId, L"In visible list")) out.images.Add(Picture(PictureInVisibleList));
    if (PropertyByteIsOne(*data, contactId, L"In invisible list")) out.images.Add(Picture(PictureInInvisibleList));
    if (PropertyByteIsOne(*data, contactId, L"In ignore list")) out.images.Add(Picture(PictureInIgnoreList));
    // HandleListAck puts this attribute on when the server wants the contact asked first, and
    // HandleAuthReplyNotice takes it off once he agrees.
    if (item->Attributes.Find(Wex::TlvAwaitingAuth)) out.images.Add(Picture(PictureAwaitingAuthorization));
    return out;
}

void WexAccount::HandleLocationFamily(unsigned short subtype, const unsigned char* frame, size_t size)
{
    if (subtype == 0x03) {
        SendPacket(Wex::SetLocationInfo(NextFlapSequence()));
        // The server may answer after the list that ended the sign-on, whose announcement of the
        // own x-status and status the answer has just replaced: they are told again.
        if (LoginCompleted) SetXStatus(XStatusIndex);
    } else if (subtype == 0x06)
        HandleStatusAnswer(frame, size);
}

// The answer is shown to the user as a warning and not stored: the item keeps the status of the
// last arrival or departure.
void WexAccount::HandleStatusAnswer(const unsigned char* frame, size_t size)
{
    Wex::UserOnlineInfo info;
    if (!info.Unpack(frame, size)) return;
    const Wex::ServerListItem* item = ServerList.FindBuddy(info.name);
    if (!item) return;
    unsigned short flags = 0;
    // An answer that carries no status is reported as Offline.
    const int status = info.TryGetStatus(flags) ? WexStatus::FlagsToStatus(flags) : AccountStatus::Offline;
    StatusEntry row;
    StatusRow(status, row);
    CZELString alias;
    if (IContactListData* data = ContactList()) data->GetPropertyString(item->ContactId, CZELString(L"CL Alias"), alias);
    ReportWarning(alias + L" \n" + row.name);
}

// Also called with the unchanged index to send the announcement again, as HandleLocationFamily and
// StoreOptions do. The x-status, the status capability and the typing setting travel in one
// packet, so a change of one sends them all.
void WexAccount::SetXStatus(int index)
{
    // Stored first because XStatusImage below reads it for the icon.
    XStatusIndex = index;
    const Wex::CapabilityTable& table = Shared().Capabilities();
    std::vector<Wex::CapabilityGuid> announced;
    if (index > 0) {
        // Index 5 looks up capXS5pic. A name the table lacks is left out of the announcement
        // without an error.
        const std::wstring name = L"capXS" + std::to_wstring(index) + L"pic";
        if (const Wex::CapabilityEntry* entry = table.FindByName(CZELString(name.c_str()))) announced.push_back(entry->guid);
    }
    // The status being set, not the one the server last reported: a change announces its own.
    const int status = RequestedStatus;
    // The range keeps the table index between 0 and 5: status 6 reads entry 1, caStatusEvil. Other
    // statuses add no capability.
    if (status >= AccountStatus::FreeForChat && status <= AccountStatus::Lunch) {
        const wchar_t* name = kStatusCapabilities[status - AccountStatus::FreeForChat];
        if (const Wex::CapabilityEntry* entry = table.FindByName(CZELString(name))) announced.push_back(entry->guid);
    }
    if (Settings.ShowXStatusInStatusbar)
        Notify(GUID_WEX_PROTOCOL, ACC_ICON_SET, new (std::nothrow) CIconSetPayload(1, CZELArray<int>(1, XStatusImage())));
    // Offline, the index is only kept. Connected, the packet goes out even with nothing to
    // announce, so that an x-status just switched off does not stay announced.
    if (CurrentStatus() > AccountStatus::Offline)
        SendPacket(Wex::SetLocationInfo(NextFlapSequence(), Settings.SendTypingNotification, announced));
}

void WexAccount::AskForXStatus(Wex::ServerListItem& item)
{
    if (item.Status < AccountStatus::Online) return;
    // Cleared before the query goes out, so that RequestAuthorization asks once and not again
    // until an arrival sets the flag.
    item.HasXStatus = 0;
    const int query = Wex::FindXStatus(item.UserInfo);
    if (query == 0) return;
    Wex::MessageCookie cookie;
    cookie.first = CZELRand::Rand();
    cookie.second = CZELRand::Rand();
    SendPacket(Wex::SendXStatusQuery(NextFlapSequence(), QueryRequestId, cookie, item.Name, query, OwnUinText()));
    XStatusAsked.insert(Wex::NormaliseName(item.Name));
}

// Sends no authorisation request, which is SendAuthorizationRequest's work: it asks for the
// contact's x-status if the setting allows and one has been seen since the last question.
int WexAccount::RequestAuthorization(int contactId)
{
    Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
    if (Settings.XStatusAutoRequest && item && item->HasXStatus) AskForXStatus(*item);
    return 0;
}

void WexAccount::AnswerXStatusQuery(const unsigned char* frame, size_t size)
{
    Wex::IncomingMessage query;
    if (!query.Unpack(frame, size) || !query.IsXStatusQuery()) return;
    const int index = XStatusIndex;
    if (index < 1 || index > XStatusCount) return;
    // Someone the privacy mode or lists hide the account from gets no answer at all. The sender
    // may be unknown to the list, in which case a null item is passed.
    if (!Wex::IsVisibleTo(ServerList, ServerList.FindBuddy(query.sender), PrivacyMode)) return;
    // Indexes count from 1 and texts from 0: x-status 1 has text 0. The range check above has to
    // come first.
    const XStatusText text = GetXStatusText(index - 1);
    Wex::MessageCookie cookie;
    // The query's own cookie and sequence go back with the answer, unlike AskForXStatus, which
    // draws a new cookie.
    cookie.first = query.cookie1;
    cookie.second = query.cookie2;
    SendPacket(Wex::XStatusResponse(NextFlapSequence(), AnswerRequestId, cookie, OwnUinText(), query.sender, index,
                                    text.title, text.description, query.messageSequence));
}

void WexAccount::DeliverXStatusReply(const CZELString& uin, const CZELString& title, const CZELString& description)
{
    const Wex::ServerListItem* item = ServerList.FindBuddy(uin);
    if (!item) return;
    const int index = Wex::FindXStatus(item->UserInfo);
    // The picture is chosen by the x-status the contact has now, so a reply that comes after he
    // dropped it is not shown.
    if (index == 0) return;
    // Shown as the contact wrote them: the answer carries them escaped twice, as ours does.
    DeliverIncomingMessage(uin, 2, Picture(WexPictures::XStatusFirst + index), Wex::XStatusNoticeText(title),
                           Wex::XStatusNoticeText(description));
}

void WexAccount::RefreshOnlineContacts(bool recognisedOnly)
{
    for (const Wex::ServerListItem& item : ServerList.Items) {
        if (!item.ContactId || item.Status < AccountStatus::Online) continue;
        if (recognisedOnly && Wex::DetectClient(Shared().Capabilities(), item.UserInfo) == 0) continue;
        NotifyIcons(item.ContactId);
    }
}
