// Messages both ways: the user's texts leave in the form the contact's client reads best, cut into
// chunks that each fit a packet; contacts' texts, live and kept offline, reach the contact list,
// through the anti-spam filter for senders who are not in the list; delivery acknowledgements and
// typing notices both ways.
#include "Wex/proto/account/WexAccount.h"

#include "Wex/proto/CapabilityTable.h"
#include "Wex/proto/ContactRules.h"
#include "Wex/proto/IncomingMessage.h"
#include "Wex/proto/MessageCommands.h"
#include "Wex/proto/MessageChunks.h"
#include "Wex/proto/MessageText.h"
#include "Wex/proto/MetaReplies.h"
#include "Wex/proto/OfflineText.h"
#include "Wex/proto/WireText.h"
#include "Wex/proto/XStatusReply.h"
#include "Wex/proto/account/ContactPropertyNames.h"
#include "Wex/proto/account/PluginState.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/AccountContactLookup.h"
#include "ZELCommon/SenderName.h"
#include "ZELCommon/ZELRand.h"

#include <ctime>
#include <memory>

namespace {

enum {
    MessageRequestId = 6,
    AnswerRequestId = 11,
    OfflineMessageTextId = 49,
    RelayProtocolVersion = 8,  // the first protocol version whose clients read channel-2 texts
};

// How a text leaves for one contact.
struct MessageForm {
    bool rendezvous = false;  // channel 2; else channel 1
    bool unicode = true;      // channel 1: UTF-16; channel 2: UTF-8. Else code page 1251.

    Wex::TextForm TextForm() const
    {
        return unicode ? (rendezvous ? Wex::TextForm::Utf8 : Wex::TextForm::Utf16) : Wex::TextForm::CodePage1251;
    }
};

MessageForm FormFor(const Wex::ServerListItem& item)
{
    MessageForm form;
    if (item.Status == 0 || Wex::IsScreenName(item)) return form;
    const Wex::CapabilityTable& table = WexPlugin::Shared().Capabilities();
    const Wex::CapabilityList capabilities = Wex::ParseCapabilities(table, item.UserInfo);
    const unsigned short version = Wex::GetDcProtocolVersion(item);
    const bool relay = Wex::HasCapability(table, capabilities, CZELString(L"caWEXRelay"), 16) &&
                       version >= RelayProtocolVersion;
    if (Wex::HasCapability(table, capabilities, CZELString(L"caUTF8support"), 16)) {
        form.rendezvous = relay;
        return form;
    }
    form.rendezvous = relay;
    form.unicode = !relay && version == 0;
    return form;
}

} // namespace

int WexAccount::SendInstantMessage(MessageRecord* message)
{
    std::unique_ptr<MessageRecord> owned(message);
    if (!message || message->flags != 0) return 0;
    const Wex::ServerListItem* item = ServerList.FindItemByContact(message->contactId);
    // The anti-spam filter's thanks may name the temporary contact of a sender who has joined the
    // list since: his item now names the contact he became.
    IContactListData* list = item ? nullptr : ContactList();
    Wex::ServerListItem unlisted(message->contactId);
    if (list && list->IsTempContact(message->contactId) && list->GetItemAccount(message->contactId) == AccountId()) {
        unlisted.Name = ContactProperty(message->contactId, WexProperties::AccountName);
        item = ServerList.FindBuddy(unlisted.Name);
        // A contact the server's list does not hold (a search result's) is written to at its number.
        if (!item && CouldNameSender(unlisted.Name.GetBuffer(), size_t(unlisted.Name.GetLength()), Wex::MaxNameUnits))
            item = &unlisted;
    }
    if (item) SendMessageChunks(*item, *message);
    return 0;
}

void WexAccount::SendMessageChunks(const Wex::ServerListItem& item, const MessageRecord& message)
{
    const int contactId = item.ContactId ? item.ContactId : message.contactId;
    const MessageForm form = FormFor(item);
    for (const CZELString& chunk : Wex::CutMessageText(message.text, form.TextForm())) {
        // Every chunk names the message, so an acknowledgement of any of them reaches it.
        Wex::MessageCookie cookie;
        cookie.first = unsigned(message.messageNumber);
        cookie.second = CZELRand::Rand();
        AwaitedAcks.Add(AwaitedAck{contactId, cookie.first, cookie.second});
        const unsigned short sequence = NextFlapSequence();
        SendPacket(form.rendezvous
                       ? Wex::SendRendezvousMessage(sequence, MessageRequestId, cookie, item.Name, chunk, form.unicode)
                       : Wex::SendPlainMessage(sequence, MessageRequestId, cookie, item.Name, chunk, form.unicode));
    }
}

int WexAccount::SetTyping(int contactId, bool stopped)
{
    if (CurrentStatus() <= AccountStatus::Connecting) return 0;
    Wex::ServerListItem* item = ServerList.FindItemByContact(contactId);
    if (!item || item->Status <= AccountStatus::Connecting) return 0;
    const unsigned now = unsigned(time(nullptr));
    if (!Wex::TypingNoticeDue(*item, now, stopped)) return 0;
    item->LastTypingSent = stopped ? 0 : now;
    const Wex::CapabilityTable& table = WexPlugin::Shared().Capabilities();
    if (!Wex::HasCapability(table, Wex::ParseCapabilities(table, item->UserInfo), CZELString(L"caTyping"), 16)) return 0;
    SendPacket(Wex::TypingNotification(NextFlapSequence(), CZELRand::Rand(), item->Name,
                                       stopped ? Wex::TypingFinished : Wex::TypingBegun));
    return 0;
}

void WexAccount::HandleMessageFamily(unsigned short subtype, const unsigned char* frame, size_t size)
{
    switch (subtype) {
    case 0x07: HandleIncomingMessage(frame, size); break;
    case 0x0B: HandleClientAnswer(frame, size); break;
    case 0x14: HandleTypingNotice(frame, size); break;
    default: break;
    }
}

void WexAccount::HandleIncomingMessage(const unsigned char* frame, size_t size)
{
    Wex::IncomingMessage message;
    if (!message.Unpack(frame, size)) return;
    // An x-status notification that comes as a message is an answer too, never a text of the
    // contact's: shown as one when the account asked, dropped when it did not.
    CZELString title, description;
    if (Wex::DecodeXStatusNotice(message.channel, message.messageTlvs, title, description)) {
        if (XStatusAsked.erase(message.sender)) DeliverXStatusReply(message.sender, title, description);
        return;
    }
    CZELString text = message.GetText();
    if (text.IsEmpty()) {
        AnswerXStatusQuery(frame, size);
        return;
    }
    // His message ends his typing: his client need not say so first.
    Wex::ServerListItem* item = ServerList.FindBuddy(message.sender);
    IContactListData* data = ContactList();
    if (item && item->IsTyping && item->ContactId && data) {
        item->IsTyping = 0;
        data->PostTypingNotify(item->ContactId, 1);
    }
    int flags = 0;
    if (message.HasTlv6()) {
        text = Wex::OfflineMessageText(WexPlugin::Shared().Text(OfflineMessageTextId), time_t(message.GetTime()), text);
        flags = 1;
    }
    // The acknowledgement tells the sender the message was delivered: a message the anti-spam filter
    // holds, or drops, is not.
    if (!DeliverIncomingMessage(message.sender, flags, -1, text, CZELString())) return;
    // Found again: delivering may have added the sender to the list.
    if (Wex::IsVisibleTo(ServerList, ServerList.FindBuddy(message.sender), PrivacyMode)) {
        Wex::MessageCookie cookie;
        cookie.first = message.cookie1;
        cookie.second = message.cookie2;
        SendPacket(Wex::RendezvousMessageAck(NextFlapSequence(), AnswerRequestId, cookie, message.sender, 0));
    }
}

void WexAccount::HandleClientAnswer(const unsigned char* frame, size_t size)
{
    Wex::XStatusReply answer;
    if (!answer.Unpack(frame, size)) return;
    if (answer.kind == Wex::XStatusReply::KindPlugin4) {
        const Wex::ServerListItem* item = ServerList.FindBuddy(answer.sender);
        IContactListData* data = ContactList();
        if (!item || !item->ContactId || !data) return;
        const int contactId = item->ContactId;
        const unsigned number = answer.cookie1, piece = answer.cookie2;
        if (!AwaitedAcks.Any([&](const AwaitedAck& awaited) {
                return awaited.contactId == contactId && awaited.cookie1 == number && awaited.cookie2 == piece;
            }))
            return;
        // Any piece's answer marks the whole message; the other pieces' then find nothing.
        AwaitedAcks.TakeAll(
            [&](const AwaitedAck& awaited) { return awaited.contactId == contactId && awaited.cookie1 == number; });
        data->PostMessageAck(contactId, int(number));
    } else if (answer.kind == Wex::XStatusReply::KindNotice) {
        // Only the answer to the account's own question: any other would stand in the chat for
        // something the contact never said.
        if (XStatusAsked.erase(answer.sender)) DeliverXStatusReply(answer.sender, answer.title, answer.description);
    }
}

void WexAccount::HandleTypingNotice(const unsigned char* frame, size_t size)
{
    Wex::TypingNotice notice;
    // A state the network does not define says nothing of the contact: it is let go.
    if (!notice.Unpack(frame, size) || !notice.known) return;
    Wex::ServerListItem* item = ServerList.FindBuddy(notice.uin);
    IContactListData* data = ContactList();
    if (!item || !item->ContactId || !data || !Settings.SendTypingNotification) return;
    const unsigned char typing = notice.state == Wex::TypingFinished ? 0 : 1;
    // A client may repeat its notice with every key: only a change is news to the list.
    if (item->IsTyping == typing) return;
    item->IsTyping = typing;
    data->PostTypingNotify(item->ContactId, typing ? 0 : 1);
}

void WexAccount::DeliverOfflineMessage(const Wex::OfflineMessage& message)
{
    if (message.text.IsEmpty()) return;
    const time_t sent = Wex::UniversalTimeOf(message.year, message.month, message.day, message.hour, message.minute);
    const CZELString shown =
        Wex::OfflineMessageText(WexPlugin::Shared().Text(OfflineMessageTextId), sent, message.text);
    DeliverIncomingMessage(message.SenderText(), 1, -1, shown, CZELString());
}

bool WexAccount::DeliverIncomingMessage(const CZELString& uin, int flags, int kind, const CZELString& text,
                                        const CZELString& secondText, int* keptFor)
{
    if (keptFor) *keptFor = 0;
    if (text.IsEmpty() && secondText.IsEmpty()) return false;
    IContactListData* data = ContactList();
    if (!data) return false;
    MessageRecord record;
    record.messageNumber = int(CZELRand::Rand());
    record.flags = flags;
    record.kind = kind;
    record.text = text;
    record.secondText = secondText;

    Wex::ServerListItem* item = ServerList.FindBuddy(uin);
    if (item && item->ContactId && !data->IsTempContact(item->ContactId))
        return data->PostIncomingMessage(item->ContactId, record);
    if (!CouldNameSender(uin.GetBuffer(), size_t(uin.GetLength()), Wex::MaxNameUnits)) return false;
    // A contact of the list whose item has not come yet (the server's list is still coming): the
    // merge links it to that item. One made here would stand for it outside every group. He is no
    // stranger, whether or not strangers' messages are taken.
    IProtocolsManager* manager = ProtocolsManager();
    if (!item && manager)
        if (const int listed = ListContactOfAccount(*manager, *data, AccountId(), uin))
            return data->PostIncomingMessage(listed, record);
    // A sender who is not in the list: asked by the anti-spam filter, when such messages are taken.
    if (!data->GetAntispamMsgsFromNIL()) return false;
    if (!item || !item->ContactId) {
        const int found = data->FindOrAddContact(AccountId(), uin);
        if (!found) return false;
        if (!item) {
            // Kept before the filter runs: its question goes out to this contact through the item.
            Wex::ServerListItem local(found);
            local.Name = uin;
            item = &ServerList.Append(local);
        }
        item->ContactId = found;
        ServerList.Reindex(*item);
        // Already a contact of the list (one the server's item places in no group of it, kept at the
        // top level): the message is its own. Made again, the sender would gain a contact of the
        // same name at every sign-on.
        if (!data->IsTempContact(found)) return data->PostIncomingMessage(found, record);
    }
    if (!data->FilterIncomingMessage(item->ContactId, record)) {
        if (keptFor) *keptFor = item->ContactId;
        return false;
    }
    // Let through: the sender joins the list at the top level. What the filter held of his reaches
    // the user with this message, a request for authorisation too: his to answer from now on.
    const int temporary = item->ContactId;
    const bool requestHeld = AuthRequestHeldFor(temporary);
    const int contactId = CreateListContact(0, uin, uin);
    if (!contactId) return false;
    // Found again: the list may change while the contact is created.
    item = ServerList.FindItemByContact(temporary);
    if (item) {
        item->ContactId = contactId;
        if (requestHeld) item->AuthRequestPending = 1;
        ServerList.Reindex(*item);
    }
    RemoveTempContactLater(temporary);
    return data->PostIncomingMessage(contactId, record);
}
