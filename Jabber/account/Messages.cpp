// JabberAccount: chat messages both ways. An incoming "message" is reduced to one text, handed to
// the contact list (senders outside the roster meet the anti-spam rules there) and, once there,
// answered with the notices its sender asked for; typing notices go to the contact list as typing.
// Outgoing messages go out as "chat" asking for "jabber:x:event" notices, whose "delivered" or
// "offline" answer marks the message delivered.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/account/AccountKinds.h"
#include "Jabber/xml/Iq.h"
#include "Jabber/xml/Jid.h"
#include "Jabber/xml/XmlText.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "ZELCommon/SenderName.h"
#include "ZELCommon/ZELRand.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char GotAccountNs[] = "zel:x:gotaccount";
const char IbbNs[] = "http://jabber.org/protocol/ibb";
const char PubsubEventNs[] = "http://jabber.org/protocol/pubsub#event";
const char AddressingNs[] = "http://jabber.org/protocol/address";
const char ChatStatesNs[] = "http://jabber.org/protocol/chatstates";
const char ReceiptsNs[] = "urn:xmpp:receipts";
const char EventNs[] = "jabber:x:event";
const size_t MaxAwaitedAcks = 1000;

bool HasNs(const XmlElement* element, const char* ns)
{
    const std::string* value = GetAttribute(element, "xmlns");
    return value && *value == ns;
}

const XmlElement* ChildWithNs(const XmlElement& parent, const char* name, const char* ns)
{
    for (const std::unique_ptr<XmlElement>& child : parent.children)
        if (child->name == name && HasNs(child.get(), ns)) return child.get();
    return nullptr;
}

// The counter of one of our message ids: "zel_" (in that case) and a decimal number that fits 32
// bits; false for anything else.
bool OwnMessageCounter(const std::string& id, unsigned& counter)
{
    if (id.compare(0, 4, "zel_") != 0 || id.size() == 4 || id.size() > 14) return false;
    unsigned long long value = 0;
    for (size_t i = 4; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return false;
        value = value * 10 + unsigned(id[i] - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    counter = unsigned(value);
    return true;
}

}  // namespace

void JabberAccount::ShowTyping(ContactRecord* record, bool typing)
{
    // A client may send its state with every key: only a change is news to the list.
    IContactListData* list = ContactList();
    if (!record || !record->contactId || !list || record->typing == typing) return;
    record->typing = typing;
    list->PostTypingNotify(record->contactId, typing ? 0 : 1);
}

void JabberAccount::OnMessage(const XmlElement& message)
{
    const std::string* fromText = GetAttribute(&message, "from");
    if (message.name != "message" || !fromText || fromText->empty()) return;
    const std::string* type = GetAttribute(&message, "type");

    if (ChildWithNs(message, "x", GotAccountNs) && kind == KindOwnServer && IsOwnServer(*fromText)) {
        // Our own service tells us an account of ours was made: it may see our presence.
        XmlElement presence("presence");
        SetAttribute(&presence, "to", *fromText);
        SetAttribute(&presence, "type", "subscribed");
        SendElement(presence);
        return;
    }
    if (FindChild(&message, "error") || (type && *type == "error")) return;
    if (ChildWithNs(message, "data", IbbNs)) {
        IbbFromMessage(message);
        return;
    }
    if (ChildWithNs(message, "event", PubsubEventNs)) return;

    const XmlElement* bodyElement = FindChild(&message, "body");
    const XmlElement* subjectElement = FindChild(&message, "subject");
    bool hasText = bodyElement != nullptr;
    std::wstring text = bodyElement ? WideFromUtf8(bodyElement->text) : std::wstring();
    if (subjectElement && !subjectElement->text.empty()) {
        const std::wstring subject = WideFromUtf8(subjectElement->text);
        text = bodyElement ? L"Subject: " + subject + L"\r\n" + text : subject;
        hasText = true;
    }

    std::wstring sender = WideFromUtf8(*fromText);
    // Only our own server may say a message was redirected: anyone else would file theirs under
    // another contact's name.
    if (hasText && IsOwnServer(*fromText)) {
        const XmlElement* addresses = ChildWithNs(message, "addresses", AddressingNs);
        const XmlElement* ofrom = FindChildWithAttribute(addresses, "address", "type", "ofrom");
        const std::string* jid = GetAttribute(ofrom, "jid");
        if (jid && !jid->empty()) {
            text = L"Message redirected from: " + sender + L"\r\n" + text;
            sender = WideFromUtf8(*jid);
        }
    }

    ContactRecord* record = contacts.Find(0, sender);
    ResourceRecord* statusRecord = contacts.FindStatusRecord(sender);
    IContactListData* list = ContactList();
    const int contactId = record ? record->contactId : 0;

    if (record && bodyElement) {
        if (ChildWithNs(message, "active", ChatStatesNs)) {
            if (statusRecord) statusRecord->features |= FeatureChatStates;
            record->flags |= ContactChatStates;
        } else {
            record->flags &= uint16_t(~ContactChatStates);
        }
    }
    // Chat states without a body tell the contact is typing, or no longer is.
    if (!bodyElement && list && contactId) {
        if (ChildWithNs(message, "composing", ChatStatesNs))
            ShowTyping(record, true);
        else if (ChildWithNs(message, "paused", ChatStatesNs) || ChildWithNs(message, "active", ChatStatesNs) ||
                 ChildWithNs(message, "inactive", ChatStatesNs) || ChildWithNs(message, "gone", ChatStatesNs))
            ShowTyping(record, false);
    }
    // His message ends his typing, whatever state it carries: <active/> says so, and a
    // "jabber:x:event" notice is ended by the message itself.
    if (bodyElement && list && contactId && record->typing) ShowTyping(record, false);

    const std::string* id = GetAttribute(&message, "id");
    const bool receiptAsked = ChildWithNs(message, "request", ReceiptsNs) != nullptr;
    if (receiptAsked && statusRecord) statusRecord->features |= FeatureReceipts;

    bool conference = false, deliveredAsked = false;
    // Out-of-band links since the text was last set, in document order: each goes before the text,
    // so they are joined once at the end, the last first (putting each before the whole text so far
    // copied it again for every link).
    std::vector<std::wstring> links;
    bool textBeforeLinks = hasText;
    for (const std::unique_ptr<XmlElement>& child : message.children) {
        if (child->name != "x") continue;
        const std::string* ns = GetAttribute(child.get(), "xmlns");
        if (!ns) continue;
        if (*ns == "zel:x:specmsg") {
            if (child->text.empty()) return;
            text = WideFromUtf8(child->text);
            hasText = textBeforeLinks = true;
            links.clear();
        } else if (*ns == "jabber:x:encrypted") {
            if (child->text.empty()) return;
            text = L"-----BEGIN PGP MESSAGE-----\r\n\r\n" + WideFromUtf8(child->text) +
                   L"\r\n-----END PGP MESSAGE-----\r\n";
            hasText = textBeforeLinks = true;
            links.clear();
        } else if (*ns == EventNs && !bodyElement) {
            const XmlElement* eventId = FindChild(child.get(), "id");
            unsigned counter = 0;
            if ((FindChild(child.get(), "delivered") || FindChild(child.get(), "offline")) && eventId &&
                OwnMessageCounter(eventId->text, counter))
                AcknowledgeMessage(contactId, counter);
            if (list && contactId) {
                if (FindChild(child.get(), "composing"))
                    ShowTyping(record, true);
                else if (!FindChild(child.get(), "delivered") && !FindChild(child.get(), "offline") &&
                         !FindChild(child.get(), "displayed"))
                    ShowTyping(record, false);
            }
        } else if (*ns == EventNs) {
            if (FindChild(child.get(), "delivered")) deliveredAsked = true;
            if (record && FindChild(child.get(), "composing")) {
                record->hasComposingId = id != nullptr;
                record->composingId = id ? WideFromUtf8(*id) : std::wstring();
            }
        } else if (*ns == "jabber:x:oob") {
            const XmlElement* url = FindChild(child.get(), "url");
            if (url && !url->text.empty()) {
                links.push_back(WideFromUtf8(url->text));
                hasText = true;
            }
        } else if (*ns == "jabber:x:conference") {
            conference = true;
        }
    }
    if (conference || !hasText) return;
    if (!links.empty()) {
        size_t units = textBeforeLinks ? text.size() : 0;
        for (const std::wstring& link : links) units += link.size() + 2;
        std::wstring joined;
        joined.reserve(units);
        for (size_t i = links.size(); i-- > 0;) {
            joined += links[i];
            if (i > 0 || textBeforeLinks) joined += L"\r\n";
        }
        if (textBeforeLinks) joined += text;
        text.swap(joined);
    }

    text = ExpandNewlines(text);
    if (text.empty()) text = L" ";
    if (record) {
        if (statusRecord) statusRecord->conversation = true;
        bool has = false;
        const std::wstring resource = ResourcePart(sender, &has);
        if (!resource.empty()) {
            for (size_t i = 0; i < record->resources.size(); ++i)
                if (record->resources[i].resource == resource) record->lastWriter = int(i);
        }
    }
    // Both answers tell the sender the user has the message: none goes for one the anti-spam filter
    // holds or drops.
    if (!DeliverIncoming(sender, 0, -1, text)) return;
    const std::string senderUtf8 = Utf8FromWide(sender.c_str(), int(sender.size()));
    if (receiptAsked) {
        XmlElement receipt("message");
        SetAttribute(&receipt, "to", senderUtf8);
        XmlElement* received = AddChild(&receipt, "received");
        SetAttribute(received, "xmlns", ReceiptsNs);
        if (id) SetAttribute(received, "id", *id);
        SendElement(receipt);
    }
    if (deliveredAsked) {
        XmlElement notice("message");
        SetAttribute(&notice, "to", senderUtf8);
        XmlElement* x = AddChild(&notice, "x");
        SetAttribute(x, "xmlns", EventNs);
        AddChild(x, "delivered");
        AddTextChild(x, "id", id ? *id : std::string());
        SendElement(notice);
    }
}

bool JabberAccount::KeepUntilRoster(std::unique_ptr<XmlElement>& message)
{
    if (rosterMerged || !Online()) return false;
    const std::string* from = GetAttribute(message.get(), "from");
    if (!from || from->empty() || IsOwnServer(*from)) return false;
    const std::wstring bare = StripResource(WideFromUtf8(*from));
    if (contacts.Find(0, bare) || ContactIdForJid(bare)) return false;
    // A stanza may hold megabytes, and the server decides how long the roster keeps us waiting: what
    // waits is bounded in bytes too. One that alone outweighs the bound is taken as it stands, as
    // when no roster comes.
    const size_t bytes = ElementBytes(message.get());
    if (bytes > size_t(MaxEarlyBytes)) return false;
    earlyMessages.push_back(EarlyMessage{std::move(message), bytes});
    earlyBytes += bytes;
    while (earlyMessages.size() > size_t(MaxEarlyMessages) || earlyBytes > size_t(MaxEarlyBytes)) {
        earlyBytes -= earlyMessages.front().bytes;
        earlyMessages.pop_front();
    }
    return true;
}

void JabberAccount::TakeEarlyMessages()
{
    std::deque<EarlyMessage> kept;
    kept.swap(earlyMessages);
    earlyBytes = 0;
    for (const EarlyMessage& message : kept) OnMessage(*message.stanza);
}

bool JabberAccount::DeliverIncoming(const std::wstring& jid, int flags, int kind, const std::wstring& text,
                                   bool* keptBack)
{
    IContactListData* list = ContactList();
    if (!list || text.empty()) return false;
    MessageRecord message;
    message.messageNumber = int(CZELRand::Rand());
    message.flags = flags;
    message.kind = kind;
    message.text = CZELString(text.c_str(), int(text.size()));

    ContactRecord* record = contacts.Find(0, jid);
    if (record && record->contactId) {
        const int id = record->contactId;
        if (list->IsTempContact(id)) {
            if (!list->GetAntispamMsgsFromNIL()) return false;
            if (!list->FilterIncomingMessage(id, message)) {
                if (keptBack) *keptBack = true;
                return false;
            }
            RemoveTempContactLater(id);
            record->contactId = 0;
            AddToContactList(record, record->name, 0, 0);
            // The filter lets what it kept back of his through with him: the request reaches the user now.
            if (record->authHeld && record->contactId) record->authPending = true;
            record->authHeld = false;
        }
        return record->contactId && list->PostIncomingMessage(record->contactId, message);
    }

    const std::wstring bare = StripResource(jid);
    // The store holds no longer JID.
    if (!CouldNameSender(bare.c_str(), bare.size(), ContactStore::MaxJidUnits)) return false;
    // A contact the list holds, only not in the roster (added from outside it, or any contact before
    // the first roster of the program's run has come), is no stranger.
    const auto deliverToListed = [&](int contactId) {
        record = contacts.FindOrAdd(0, bare);
        if (!record) return false;
        record->contactId = contactId;
        return list->PostIncomingMessage(contactId, message);
    };
    const int listed = ContactIdForJid(bare);
    if (listed && !list->IsTempContact(listed)) return deliverToListed(listed);
    if (!list->GetAntispamMsgsFromNIL()) return false;
    const CZELString address(bare.c_str(), int(bare.size()));
    const int found = list->FindOrAddContact(accountId, address);
    if (!found) return false;
    if (!list->IsTempContact(found)) return deliverToListed(found);
    record = contacts.FindOrAdd(0, bare);
    if (!record) return false;
    record->name = JidNodePart(record->jid);
    record->contactId = found;
    list->SetPropertyString(found, CZELString(L"Account name"), CZELString(record->jid.c_str(), int(record->jid.size())));
    list->SetPropertyString(found, CZELString(L"CL Alias"), CZELString(record->name.c_str(), int(record->name.size())));
    if (!list->FilterIncomingMessage(found, message)) {
        if (keptBack) *keptBack = true;
        return false;
    }
    RemoveTempContactLater(found);
    record->contactId = 0;
    AddToContactList(record, record->name, 0, 0);
    return record->contactId && list->PostIncomingMessage(record->contactId, message);
}

int JabberAccount::SendInstantMessage(MessageRecord* message)
{
    if (message && message->flags == 0) {
        const std::wstring jid = ContactJid(message->contactId);
        const ContactRecord* record = jid.empty() ? nullptr : contacts.Find(0, jid);
        if (record && Online()) {
            const std::wstring text =
                message->text.GetLength() ? std::wstring(message->text.GetBuffer(), size_t(message->text.GetLength()))
                                          : std::wstring();
            SendChatMessage(message->contactId, record->jid, text, message->messageNumber);
        }
    }
    delete message;
    return 0;
}

void JabberAccount::SendChatMessage(int contactId, const std::wstring& jid, const std::wstring& text,
                                   int messageNumber)
{
    if (text.empty()) return;
    XmlElement message("message");
    SetAttribute(&message, "type", "chat");
    AddTextChild(&message, "body", text.c_str());
    const std::wstring address = contacts.AddressFor(jid);
    if (ResourceRecord* resource = contacts.FindStatusRecord(address)) resource->conversation = true;
    const uint64_t features = ClientFeatures(address, false);
    if (!(features >> 63) && (features & FeatureChatStates))
        SetAttribute(AddChild(&message, "active"), "xmlns", ChatStatesNs);
    const unsigned counter = ++iqCounter;
    sentMessages[counter] = AwaitedAck{contactId, messageNumber};
    while (sentMessages.size() > MaxAwaitedAcks) sentMessages.erase(sentMessages.begin());
    SetAttribute(&message, "to", address.c_str());
    SetIqId(&message, counter);
    XmlElement* event = AddChild(&message, "x");
    SetAttribute(event, "xmlns", EventNs);
    AddChild(event, "composing");
    AddChild(event, "delivered");
    AddChild(event, "offline");
    SendElement(message);
}

void JabberAccount::AcknowledgeMessage(int contactId, unsigned counter)
{
    IContactListData* list = ContactList();
    auto found = sentMessages.find(counter);
    if (!list || !contactId || found == sentMessages.end() || found->second.contactId != contactId) return;
    list->PostMessageAck(contactId, found->second.messageNumber);
    sentMessages.erase(found);
}

uint64_t JabberAccount::ClientFeatures(const std::wstring& jid, bool complete)
{
    const std::wstring address = complete ? contacts.AddressFor(jid) : jid;
    return ComputeClientFeatures(contacts.FindStatusRecord(address), caps, GetTickCount64());
}
