// What the tests read back from the contact list: every event it fired (messages, acknowledgements,
// typing, statuses), and an account's groups and contacts as plain rows.
#pragma once

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/tests/BusTestSupport.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace JabberTest {

// Records contact list events on a bus queue and reads the list's current state for comparison.
// The constructor subscribes one queue to the event codes, HandleMessage appends a copy of each
// delivered event, and tests look at the copies through Events or WaitFor. One mutex guards the
// recorded vector, since delivery and reading may happen on different threads. The free functions
// below don't use the recorder: they query IContactListData directly and turn its properties into
// narrow strings.
class ContactListEvents : public QueueReceiver {
public:
    explicit ContactListEvents(Services::CServicesManager& bus) : bus(bus)
    {
        queue = bus.CreateQueue(this, CZELString(L"Contact list events"));
        for (int code = 1; code <= CLE_EVENT_COUNT; ++code) bus.Subscribe(GUID_CONTACT_LIST_DATA, code, queue);
    }
    ~ContactListEvents() override
    {
        if (queue) bus.DestroyQueue(queue);
    }

    // message and status stay default-constructed unless the second parameter was a payload of
    // that type.
    struct Event {
        int code;
        intptr_t id;
        intptr_t value;
        MessageRecord message;
        StatusInfo status;
    };

    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override
    {
        if (!(msgClass == GUID_CONTACT_LIST_DATA)) return 0;
        Event event{code, ValueOf(p1, -1), ValueOf(p2, -1), MessageRecord(), StatusInfo()};
        // The cast gives null for another payload type or a null p2, so at most the matching field
        // is filled.
        if (CMessagePayload* message = dynamic_cast<CMessagePayload*>(p2)) event.message = message->message;
        if (CStatusInfoPayload* status = dynamic_cast<CStatusInfoPayload*>(p2)) event.status = status->info;
        std::lock_guard<std::mutex> hold(mutex);
        events.push_back(event);
        return 0;
    }

    // Returns once every event fired so far is recorded.
    void Flush() { BusTest::Flush(bus, queue); }

    // Returns copies in order of arrival, so the caller can examine them without holding the lock.
    std::vector<Event> Events(int code)
    {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<Event> out;
        for (const Event& event : events)
            if (event.code == code) out.push_back(event);
        return out;
    }

    // Waits until count events of code (about id, unless -1) have come.
    bool WaitFor(int code, intptr_t id = -1, size_t count = 1, unsigned milliseconds = 10000)
    {
        // Events already recorded count too, and more than count also passes: with id 7 and count
        // 2, recorded ids 7, 9, 7 succeed at once. Events locks only during each poll, so new
        // events can be added in between.
        return BusTest::WaitUntil(
            [&]() {
                size_t n = 0;
                for (const Event& event : Events(code))
                    if (id == -1 || event.id == id) ++n;
                return n >= count;
            },
            milliseconds);
    }

    // Drops only what is already recorded; an event still queued lands afterwards unless Flush ran
    // first.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(mutex);
        events.clear();
    }

private:
    Services::CServicesManager& bus;
    int queue = 0;
    std::mutex mutex;
    std::vector<Event> events;
};

// Each unit outside ASCII becomes one '?', so the length is kept but different non-ASCII texts can
// compare equal.
inline std::string Narrow(const CZELString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text.GetBuffer()[i];
        out += c < 128 ? char(c) : '?';
    }
    return out;
}

inline std::string Property(IContactListData& list, int item, const wchar_t* name)
{
    CZELString value;
    list.GetPropertyString(item, CZELString(name), value);
    return Narrow(value);
}

// The account's list as sorted rows: "group" for a group, "group|jid|alias|subscription" for a
// contact ("" as the group of a top-level contact).
inline std::vector<std::string> ListRows(IContactListData& list, unsigned account)
{
    CZELArray<ContactListItemPair> items;
    list.GetAccountItems(account, items);
    std::vector<std::string> rows;
    for (int i = 0; i < items.GetCount(); ++i) {
        const ContactListItemPair pair = items[i];
        const std::string group = pair.groupId ? Property(list, pair.groupId, L"Account name") : std::string();
        // A pair without a contact id stands for the group itself.
        if (!pair.contactId) {
            rows.push_back(group);
            continue;
        }
        // Shows as -1 in the row if the call below leaves it unset.
        char subscription = -1;
        list.GetPropertyByte(pair.contactId, CZELString(L"Subscription"), &subscription);
        rows.push_back(group + "|" + Property(list, pair.contactId, L"Account name") + "|" +
                       Property(list, pair.contactId, L"CL Alias") + "|" + std::to_string(int(subscription)));
    }
    // Makes rows independent of list order: "Friends", then "Friends|bob@x|Bob|3", then the
    // top-level "|amy@x|Amy|3", as '|' sorts after letters.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The account's contact with that "Account name", 0 when none.
inline int ContactByJid(IContactListData& list, unsigned account, const std::string& jid)
{
    CZELArray<ContactListItemPair> items;
    list.GetAccountItems(account, items);
    for (int i = 0; i < items.GetCount(); ++i)
        if (items[i].contactId && Property(list, items[i].contactId, L"Account name") == jid) return items[i].contactId;
    return 0;
}

// The match is exact, including case, and the first one wins; 0 means no such group.
inline int GroupByName(IContactListData& list, unsigned account, const std::string& name)
{
    CZELArray<int> groups;
    list.GetAccountGroups(account, groups);
    for (int i = 0; i < groups.GetCount(); ++i)
        if (Property(list, groups[i], L"Account name") == name) return groups[i];
    return 0;
}

}  // namespace JabberTest
