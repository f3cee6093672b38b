// JabberAccount: the system's statuses as XMPP presence and back: the account's own presence, each
// contact resource's presence into the store and the contact's one status into the contact list,
// the account's icons and its status menu.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/account/AccountKinds.h"
#include "Jabber/account/ClientFeatures.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/PluginShared.h"
#include "Jabber/account/PresenceMapping.h"
#include "Jabber/xml/Jid.h"
#include "Jabber/xml/XmlText.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/contactlist/ContactListData.h"

#include <algorithm>
#include <new>

namespace {

const char CapsNs[] = "http://jabber.org/protocol/caps";
const char XStatusNs[] = "zel:x:status";
const char MailNoticeNs[] = "zel:mail:notify";
const int NotAuthorisedImage = 39;
// A capabilities announcement names its node, version and extensions in a few dozen characters.
// Longer, it is taken as none: kept for each of a contact's resources it would hold megabytes, and
// cut it would name another client's entry of the cache.
const size_t MaxCapsUnits = 1024;

std::wstring TextOf(const XmlElement* element)
{
    return element ? WideFromUtf8(element->text) : std::wstring();
}

const std::wstring* Attribute(const XmlElement* element, const char* name, std::wstring& holder)
{
    const std::string* value = GetAttribute(element, name);
    if (!value) return nullptr;
    holder = WideFromUtf8(*value);
    return &holder;
}

// What a presence sets of the record it reaches: one that leaves all of it as it was is no news.
struct PresenceKept {
    int status = 0;
    signed char priority = 0;
    std::wstring statusText, capsNode, capsVersion, capsExtensions;

    PresenceKept() = default;
    explicit PresenceKept(const ResourceRecord& record)
        : status(record.status),
          priority(record.priority),
          statusText(record.statusText),
          capsNode(record.capsNode),
          capsVersion(record.capsVersion),
          capsExtensions(record.capsExtensions)
    {
    }
    bool operator==(const PresenceKept& other) const
    {
        return status == other.status && priority == other.priority && statusText == other.statusText &&
               capsNode == other.capsNode && capsVersion == other.capsVersion && capsExtensions == other.capsExtensions;
    }
};

}  // namespace

void JabberAccount::ApplyStatus(int chosen)
{
    xStatus = OutgoingPresenceFor(chosen).xStatus;
    SendPresence(chosen, nullptr, nullptr);
}

void JabberAccount::SendPresence(int chosen, const std::string* to, XmlElement* extra)
{
    if (!Online() || !rosterMerged) return;
    XmlElement presence("presence");
    // The setting holds 0 to 255; XMPP's priority is a signed byte.
    int priority = settings.GetPriority();
    if (priority > 127) priority = 127;
    AddTextChild(&presence, "priority", std::to_string(priority));
    if (to) SetAttribute(&presence, "to", *to);
    if (extra) {
        std::unique_ptr<XmlElement> copy(new XmlElement(extra->name, extra->text));
        copy->attributes = extra->attributes;
        AppendChild(&presence, std::move(copy));
    }
    XmlElement* caps = AddChild(&presence, "c");
    SetAttribute(caps, "xmlns", CapsNs);
    SetAttribute(caps, "node", OwnCapsNode);
    SetAttribute(caps, "ver", OwnCapsVersion);
    const OutgoingPresence out = OutgoingPresenceFor(chosen);
    if (out.invisible) SetAttribute(&presence, "type", "invisible");
    if (out.show) AddTextChild(&presence, "show", std::string(out.show));
    if (xStatus) SetAttributeInt(SetAttribute(AddChild(&presence, "x"), "xmlns", XStatusNs), "value", xStatus);
    if (!to) {
        invisibleSent = out.invisible;
        if (!out.invisible) visibleStatus = chosen;
    }
    SendElement(presence);
}

void JabberAccount::OnPresenceError(const std::string* from)
{
    // A server without invisibility refuses the presence (ejabberd with bad-request), addressed from
    // itself or from the account, and keeps the one sent before: the user is told, and shown what the
    // contacts still see. Before anything visible went out they see the account off line, as asked.
    if (!invisibleSent || !Online()) return;
    if (from && !IsOwnServer(*from) && !IsOwnBareJid(StripResource(*from))) return;
    invisibleSent = false;
    Warn(PluginShared::Instance().Text(TextInvisibleRefused));
    if (visibleStatus < AccountStatus::Online) return;
    const int shown = visibleStatus;
    RememberChosenStatus(shown);
    Connect(shown);
}

void JabberAccount::OnPresence(const XmlElement& presence)
{
    // The sender's block is kept from one presence to the next, up to the room of any JID XMPP
    // allows: a longer sender, never a contact, is not held past the next presence.
    if (presenceFrom.capacity() > 3 * 1024) std::wstring().swap(presenceFrom);
    std::wstring toHolder;
    const std::string* fromText = GetAttribute(&presence, "from");
    if (fromText) WideFromUtf8Into(*fromText, presenceFrom);
    const std::wstring* from = fromText ? &presenceFrom : nullptr;
    const std::wstring* to = Attribute(&presence, "to", toHolder);
    if (presence.name != "presence") return;
    // New-mail notices are not presence: they come from the server, often without "from".
    if (FindChildWithAttribute(&presence, "x", "xmlns", MailNoticeNs)) {
        MailNoticeFromPresence(presence);
        return;
    }
    const std::string* type = GetAttribute(&presence, "type");
    if (type && *type == "error") {
        OnPresenceError(GetAttribute(&presence, "from"));
        return;
    }
    if (!from || from->empty()) return;
    // No client has a resource longer than XMPP allows: neither its arrival nor its leaving is taken.
    if (!ResourceFits(*from)) return;
    if (to && *to == *from) return;
    IContactListData* list = ContactList();
    if (!list) return;

    if (type && *type != "available") {
        if (*type == "unavailable") {
            EndTransfersOf(*GetAttribute(&presence, "from"));
            ContactRecord* record = contacts.Find(0, *from);
            if (!record) return;
            const size_t resources = record->resources.size();
            const PresenceKept bare(record->bare);
            contacts.RemoveResource(0, *from);
            if (record->resources.empty()) {
                contacts.SetBareStatus(record, 0, TextOf(FindChild(&presence, "status")));
                // Gone, he types no more: no state will come to say so.
                ShowTyping(record, false);
            }
            // A client can send its leaving without end, or that of a resource never seen.
            if (record->resources.size() == resources && PresenceKept(record->bare) == bare) return;
            UpdateContactStatus(*from);
        } else if (*type == "subscribe" || *type == "subscribed") {
            OnSubscriptionPresence(presence, *from, *type);
        }
        return;
    }

    if (!contacts.Find(0, *from)) return;
    const ResourceRecord* known = contacts.FindStatusRecord(*from);
    const PresenceKept before = known ? PresenceKept(*known) : PresenceKept();
    const XmlElement* show = FindChild(&presence, "show");
    int status = IncomingStatusFor(show ? show->text.c_str() : nullptr);
    const XmlElement* priorityElement = FindChild(&presence, "priority");
    const signed char priority = priorityElement ? PriorityFromText(priorityElement->text) : 0;
    contacts.SetResourceStatus(0, *from, status, TextOf(FindChild(&presence, "status")), priority);
    ResourceRecord* resource = contacts.FindStatusRecord(*from);
    for (const std::unique_ptr<XmlElement>& child : presence.children) {
        const std::string* ns = GetAttribute(child.get(), "xmlns");
        if (!ns || !resource) continue;
        if (child->name == "x" && *ns == XStatusNs) {
            const std::string* value = GetAttribute(child.get(), "value");
            if (value) resource->status = StatusWithXStatus(resource->status, *value);
        } else if (child->name == "c" && *ns == CapsNs) {
            std::wstring node, version, extensions;
            Attribute(child.get(), "node", node);
            Attribute(child.get(), "ver", version);
            Attribute(child.get(), "ext", extensions);
            const bool kept = std::max({node.size(), version.size(), extensions.size()}) <= MaxCapsUnits;
            resource->capsNode = kept ? node : std::wstring();
            resource->capsVersion = kept ? version : std::wstring();
            resource->capsExtensions = kept ? extensions : std::wstring();
        }
    }
    AskWhatResourceSupports(*from);
    // A client can send the same presence without end: the list, whose window would handle each,
    // hears only of a change.
    if (known && resource && PresenceKept(*resource) == before) return;
    UpdateContactStatus(*from);
}

void JabberAccount::UpdateContactStatus(const std::wstring& jid)
{
    if (contacts.UpdateVisibleStatus(jid) < 0) return;
    IContactListData* list = ContactList();
    const ContactRecord* record = contacts.Find(0, jid);
    if (!list || !record || !record->contactId) return;
    StatusInfo& icons = presenceIcons;
    icons.kinds.RemoveAll();
    icons.images.RemoveAll();
    BuildContactIcons(list, record, record->contactId, icons);
    list->NotifyContactStatus(record->contactId, icons);
}

void JabberAccount::MarkContactsOffline()
{
    IContactListData* list = ContactList();
    if (!list) return;
    list->BeginUpdate();
    for (int i = 0; ContactRecord* record = contacts.At(i); ++i) {
        ShowTyping(record, false);
        if (!record->contactId || (record->bare.status <= 0 && record->resources.empty())) continue;
        contacts.ClearResources(record);
        record->bare.status = 0;
        record->bare.statusText.clear();
        UpdateContactStatus(record->jid);
    }
    list->EndUpdate();
}

void JabberAccount::BuildContactStatus(int contactId, StatusInfo& out)
{
    IContactListData* list = ContactList();
    if (!list) return;
    static const CZELString accountName(L"Account name");
    CZELString jid;
    list->GetPropertyString(contactId, accountName, jid);
    const ContactRecord* record =
        jid.IsEmpty() ? nullptr : contacts.Find(0, std::wstring(jid.GetBuffer(), size_t(jid.GetLength())));
    BuildContactIcons(list, record, contactId, out);
}

void JabberAccount::BuildContactIcons(IContactListData* list, const ContactRecord* record, int contactId,
                                      StatusInfo& out)
{
    PluginShared& shared = PluginShared::Instance();
    const int first = FirstStatusImage();
    const bool inGroup = list->GetContactGroup(contactId) != 0;
    out.status = 0;
    if (record && inGroup) {
        out.status = record->bare.status;
        const int overlay = ContactOverlayImage(out.status);
        if (out.status == 0)
            out.kinds.Add(shared.Image(first));
        else if (out.status == 2 || overlay >= 0)
            out.kinds.Add(shared.Image(first + 2));
        if (overlay >= 0) out.kinds.Add(shared.Image(overlay));
    } else {
        out.kinds.Add(shared.Image(first + (inGroup ? 0 : 4)));
    }
    // What the account wrote to the list it knows without asking: in a long list the contact's
    // properties are no longer in the processor's caches when his presence changes.
    static const CZELString subscriptionKey(L"Subscription");
    char subscription = 0;
    bool listed = true;
    if (record && record->contactId == contactId && record->subscriptionListedFor == contactId)
        subscription = char(record->subscription);
    else
        listed = list->GetPropertyByte(contactId, subscriptionKey, &subscription);
    if (listed && subscription != 3 && subscription != 1) out.images.Add(shared.Image(NotAuthorisedImage));
}

int JabberAccount::GetContactIcons(int contactId, StatusInfo* out)
{
    if (out) BuildContactStatus(contactId, *out);
    return 0;
}

int JabberAccount::PublishIcons()
{
    PluginShared& shared = PluginShared::Instance();
    CZELArray<int> images;
    images.Add(shared.Image(FirstStatusImage()));
    Notify(ProtocolGuid(), ACC_ICON_ADD, new (std::nothrow) CArrayPayload(images));
    if (kind == KindOwnServer && !settings.GetHideEmailButton()) {
        CZELArray<int> mail;
        mail.Add(shared.Image(MailButtonImage));
        Notify(ProtocolGuid(), ACC_ICON_ADD, new (std::nothrow) CArrayPayload(mail));
    }
    return 0;
}

int JabberAccount::GetStatusMenu(intptr_t iconIndex, CPopupMenu* menu)
{
    if (menu && iconIndex == 0) FillStatusMenu(menu);
    if (menu && iconIndex == 1) FillMailMenu(menu);
    return 0;
}

void JabberAccount::FillStatusMenu(CPopupMenu* menu)
{
    if (!menu) return;
    const CZELString own = settings.OwnJid();
    menu->title = CZELString(KindOf(kind).displayName);
    if (!own.IsEmpty()) menu->title += CZELString(L" ") + own;
    static const int Order[] = {5, 6, 7, 8, 9, -1, 10, 11, 12, 13, 14, -1, 2, 3, 4, -1, 0};
    for (int status : Order) {
        if (status < 0) {
            menu->AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
            continue;
        }
        StatusEntry entry;
        PluginShared::Instance().StatusEntryOf(kind, status, entry);
        // The argument carries the account id beside the status: the item may outlive the account.
        const intptr_t argument = intptr_t((uint64_t(uint32_t(status)) << 32) | accountId);
        menu->AddItem(CMenuItem(MENU_ITEM_PLAIN, entry.images, entry.name, 0, &OnStatusMenuItem, argument,
                                status == targetStatus));
    }
}

void JabberAccount::OnStatusMenuItem(intptr_t, intptr_t argument)
{
    const unsigned accountId = unsigned(uint64_t(argument) & 0xFFFFFFFFu);
    const int status = int(uint64_t(argument) >> 32);
    PluginAccounts().WithAccountId(accountId, [status](JabberAccount* account) {
        account->RunOnQueue([account, status] {
            account->RememberChosenStatus(status);
            account->SetStatus(status);
        });
    });
}
