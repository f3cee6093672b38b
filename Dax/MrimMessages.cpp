// Messages: the user's texts, typing notices, wake-up calls and authorisation requests out; live
// messages, receipts, authorisation grants and offline messages in.
#include "Dax/MrimAccount.h"

#include "Dax/DaxGuids.h"
#include "Dax/DaxShared.h"
#include "Dax/proto/BuiltinTexts.h"
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/MrimReplies.h"
#include "Dax/proto/OfflineMessage.h"
#include "Dax/proto/Smileys.h"
#include "Zel/core/contactlist/AccountContactLookup.h"
#include "Zel/core/plugin/TypingNotices.h"
#include "ZELCommon/SenderName.h"
#include "ZELCommon/TextCut.h"
#include "ZELCommon/ZELRand.h"

#include <ctime>

namespace {

enum : int { RecordNormal = 0, RecordOffline = 1, RecordService = 2 };
enum : int { KindNone = -1, KindAuthRequest = 20, KindAuthAccept = 24, KindWakeUp = 26 };

} // namespace

int MrimAccount::SendInstantMessage(MessageRecord* message)
{
    if (message && message->flags == 0) {
        // A stranger who wrote is answered too: the anti-spam question goes to him this way.
        const CZELString address = contactList.AddressOf(message->contactId);
        if (!address.IsEmpty()) {
            // Numbered as every packet of the account, its own messages (typing notices, the
            // anti-spam question) among them: the program's message number could be one of theirs,
            // and the server's answer to that one would acknowledge the user's message.
            const unsigned sequence = NextSequence();
            SendPacket(Mrim::CmdMessage, Mrim::TextMessageBody(address, message->text), sequence);
            if (status >= 2 && message->messageNumber)
                sentMessages.Add(SentMessage{sequence, message->contactId, message->messageNumber});
        }
    }
    delete message;
    return 0;
}

int MrimAccount::SetTyping(int contactId, bool stopped)
{
    // The network has no notice of an end: an end only lets the next "typing" go at once. The chat
    // window reports every key press; the contact's client shows typing for some seconds after each
    // notice, so one in a few seconds keeps it shown.
    const unsigned now = unsigned(time(nullptr));
    auto last = typingBegun.find(contactId);
    const unsigned lastBegun = last == typingBegun.end() ? 0 : last->second;
    if (stopped) {
        typingBegun.erase(contactId);
        return 0;
    }
    if (status < 2 || !TypingNotices::Due(lastBegun, now, false)) return 0;
    MrimContact* contact = contactList.FindByContactId(contactId);
    if (!contact) return 0;
    typingBegun[contactId] = now;
    SendPacket(Mrim::CmdMessage, Mrim::TypingNoticeBody(contact->email));
    return 0;
}

void MrimAccount::SendWakeUp(int contactId)
{
    MrimContact* contact = contactList.FindByContactId(contactId);
    if (contact && status >= 2) SendPacket(Mrim::CmdMessage, Mrim::WakeUpBody(contact->email));
}

void MrimAccount::SendAuthRequest(int contactId, const CZELString& reason)
{
    MrimContact* contact = contactList.FindByContactId(contactId);
    if (!contact || status < 2) return;
    SendPacket(Mrim::CmdMessage, Mrim::AuthRequestBody(contact->email, reason));
}

void MrimAccount::AnswerAuthorization(int contactId, int action)
{
    if (status < 2) return;
    MrimContact* contact = contactList.FindByContactId(contactId);
    CZELString address;
    bool asked = false;
    if (contact) {
        address = contact->email;
        asked = contact->authAsked;
        contact->authAsked = false;
    } else {
        // A sender the server's list does not hold, whose request reached the user all the same.
        address = contactList.AddressOf(contactId);
        if (address.IsEmpty()) return;
        asked = contactList.TakeStrangerAsked(address);
    }
    if (!asked) return;
    if (action == ActionAccept) SendPacket(Mrim::CmdAuthorize, Mrim::AuthorizeBody(address));
    else if (action == ActionDecline)
        SendPacket(Mrim::CmdMessage, Mrim::TextMessageBody(address, DaxShared::Text(Mrim::TextAuthorizationDenied)));
}

void MrimAccount::OnIncomingMessage(const Mrim::Packet& packet)
{
    Mrim::IncomingMessage message;
    if (!Mrim::ParseIncomingMessage(packet.body, packet.length, message)) return;
    bool text = FormatIncomingMessage(message.sender, message.flags, message.text, message.textLength, nullptr);
    if (text && !(message.flags & Mrim::MessageNoReceipt))
        SendPacket(Mrim::CmdMessageReceived, Mrim::MessageReceivedBody(message.sender, message.id));
}

bool MrimAccount::FormatIncomingMessage(const CZELString& sender, unsigned flags, const unsigned char* bytes,
                                        size_t length, const CZELString* date)
{
    CZELString text;
    int kind = KindNone;
    bool textMessage = false, typingNotice = false;
    if (flags & Mrim::MessageRtf) {
        text = Mrim::Decode(bytes, length, Mrim::TextEncoding(flags));
        textMessage = true;
        contactList.OnTypingStopped(sender);
    } else if (flags & Mrim::MessageAuthorize) {
        Mrim::Bytes block = Mrim::FromBase64(bytes, length);
        if (!block.empty()) Mrim::ParseAuthBlock(block, flags, text);
        kind = KindAuthRequest;
        // A contact of the list is shown it at once. Anyone else's (one the server's list holds
        // removed, too) goes through the anti-spam filter, and is marked only once it reaches the user.
        MrimContact* contact = contactList.FindByEmail(sender);
        if (contact && contact->clContactId) contact->authAsked = true;
    } else if ((flags & Mrim::MessageTyping) && !(flags & Mrim::MessageText)) {
        // A typing notice has a zero low byte too: it is told apart first, or every notice would
        // show as a message of one space. One kept offline is stale: it shows no typing.
        typingNotice = true;
        if (!date) contactList.OnTypingNotice(sender);
    } else if ((flags & 0xFF) == 0 || (flags & Mrim::MessageText)) {
        text = Mrim::Decode(bytes, length, Mrim::TextEncoding(flags));
        textMessage = true;
        contactList.OnTypingStopped(sender);
    }
    int recordFlags = RecordNormal;
    if (flags & Mrim::MessageService) recordFlags = RecordService;
    if (flags & Mrim::MessageWakeUp) {
        kind = KindWakeUp;
        text = DaxShared::Text(Mrim::TextWakeYou);
        recordFlags = RecordService;
    }
    if (flags & Mrim::MessageCartoon) text = Mrim::ExpandCartoonMessage(text);
    // A stranger's message that the anti-spam setting drops is not read for smilies first.
    if (!text.IsEmpty() && TakesMessagesFrom(sender)) text = Mrim::ReplaceSmileyTags(text);
    if (date) {
        // A typing notice is no message: kept offline, it shows nothing (a wake-up call it came with does).
        if (typingNotice && text.IsEmpty()) return false;
        text = CZELString(L"Offline message (") + *date + L")\r\n" + text;
        recordFlags = RecordOffline;
    }
    DeliverIncomingMessage(sender, recordFlags, kind, text);
    return textMessage;
}

bool MrimAccount::TakesMessagesFrom(const CZELString& sender)
{
    MrimContact* contact = contactList.FindByEmail(sender);
    if (contact && contact->clContactId) return true;
    IContactListData* data = Data();
    return data && (data->GetAntispamMsgsFromNIL() || ListContactOutsideServerList(sender));
}

int MrimAccount::ListContactOutsideServerList(const CZELString& sender)
{
    IContactListData* data = Data();
    IProtocolsManager* manager = Manager();
    return data && manager ? ListContactOfAccount(*manager, *data, accountId, sender) : 0;
}

void MrimAccount::DeliverIncomingMessage(const CZELString& sender, int flags, int kind, const CZELString& text)
{
    IContactListData* data = Data();
    if (text.IsEmpty() || !data) return;
    MessageRecord record;
    record.messageNumber = int(CZELRand::Rand());
    record.flags = flags;
    record.kind = kind < 0 ? -1 : DaxShared::Image(kind);
    record.text = text;
    MrimContact* contact = contactList.FindByEmail(sender);
    if (contact && contact->clContactId) {
        data->PostIncomingMessage(contact->clContactId, record);
        return;
    }
    if (!CouldNameSender(sender.GetBuffer(), size_t(sender.GetLength()), Mrim::MaxAddressLength)) return;
    // No stranger, whether or not strangers' messages are taken.
    int found = ListContactOutsideServerList(sender);
    // A sender who is not in the list: asked by the anti-spam filter, when such messages are taken.
    if (!found && data->GetAntispamMsgsFromNIL()) found = data->FindOrAddContact(accountId, sender);
    if (!found) return;
    if (!data->IsTempContact(found)) {
        if (kind == KindAuthRequest) contactList.MarkStrangerAsked(sender);
        data->PostIncomingMessage(found, record);
        return;
    }
    if (kind == KindAuthRequest) {
        char one = 1;
        data->SetPropertyByte(found, CZELString(MrimContactList::HeldAuthRequestMark), &one);
    }
    if (!data->FilterIncomingMessage(found, record)) {
        contactList.NoteWaitingStranger(sender, found);
        return;
    }
    contactList.TakeWaitingStranger(sender);
    // Let through: the sender joins the list at the top level, so his next messages are not asked
    // again, until the server's list, which does not hold him, comes again.
    const int contactId = contactList.AddStrangerToList(sender);
    if (!contactId) return;
    char held = 0;
    const CZELString heldMark(MrimContactList::HeldAuthRequestMark);
    if (kind == KindAuthRequest || (data->GetPropertyByte(found, heldMark, &held) && held))
        contactList.MarkStrangerAsked(sender);
    RemoveTempContactLater(found);
    data->PostIncomingMessage(contactId, record);
}

void MrimAccount::OnMessageStatus(const Mrim::Packet& packet)
{
    unsigned value = 1;
    if (!Mrim::ReadLeadingU32(packet.body, packet.length, value)) return;
    const unsigned sequence = packet.header.sequence;
    SentMessage sent{};
    if (!sentMessages.TakeFirst([sequence](const SentMessage& m) { return m.sequence == sequence; }, sent)) return;
    // A failure is answered too: the message stays without its delivered mark, and waits no longer.
    IContactListData* data = Data();
    if (data && value == 0) data->PostMessageAck(sent.contactId, sent.messageNumber);
}

void MrimAccount::OnAuthorizeAck(const Mrim::Packet& packet)
{
    CZELString address;
    if (!Mrim::ParseAddress(packet.body, packet.length, address)) return;
    MrimContact* contact = contactList.FindByEmail(address);
    // He may grant it before the server acknowledges the user's add of him: it is his once he is added.
    if ((!contact || !contact->clContactId) && contactList.AddWaits(address)) {
        grantsBeforeAdd.insert(AddressKey(address));
        return;
    }
    if (contact) ApplyGrant(*contact);
}

void MrimAccount::ApplyGrant(MrimContact& contact)
{
    if (!(contact.serverFlags & Mrim::ServerNotAuthorised)) return;
    contact.serverFlags &= ~unsigned(Mrim::ServerNotAuthorised);
    IContactListData* data = Data();
    if (data && contact.clContactId) {
        char zero = 0;
        data->SetPropertyByte(contact.clContactId, CZELString(L"Auth req"), &zero);
        contactList.NotifyStatus(contact.clContactId);
    }
    const CZELString address = contact.email;
    DeliverIncomingMessage(address, RecordNormal, KindAuthAccept,
                           contact.nickname + L"\n" + DaxShared::Text(Mrim::TextAcceptedAuthorization));
}

void MrimAccount::ApplyGrantsBeforeAdd()
{
    for (auto it = grantsBeforeAdd.begin(); it != grantsBeforeAdd.end();) {
        const CZELString address(it->c_str());
        // Still waiting for its own acknowledgement; a refused add takes its grant with it.
        if (contactList.AddWaits(address)) {
            ++it;
            continue;
        }
        it = grantsBeforeAdd.erase(it);
        if (MrimContact* contact = contactList.FindByEmail(address)) ApplyGrant(*contact);
    }
}

void MrimAccount::OnOfflineMessage(const Mrim::Packet& packet)
{
    Mrim::OfflineMessagePacket offline;
    if (!Mrim::ParseOfflineMessagePacket(packet.body, packet.length, offline)) return;
    Mrim::OfflineMessage message = Mrim::ParseOfflineMessage(offline.text);
    if (message.readable) {
        FormatIncomingMessage(message.from, message.flags, message.body.data(), message.body.size(), &message.date);
    } else if (!message.from.IsEmpty()) {
        // Deleted on the server below, so it is shown as it came rather than lost.
        DeliverIncomingMessage(message.from, RecordOffline, KindNone,
                               CZELString(L"Offline message (") + message.date + L")\r\n" + offline.text);
    } else if (!offline.text.IsEmpty()) {
        PostWarning(CZELString(L"Offline message\r\n") + CutMarked(offline.text, MaxNoticeFieldUnits));
    }
    SendPacket(Mrim::CmdDeleteOfflineMessage, Mrim::Bytes(offline.key, offline.key + 8));
}
