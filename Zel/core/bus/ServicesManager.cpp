/*
 * Routes calls between modules through three maps: services by id, queues by handle and events by
 * id, each guarded by its own lock. A send looks up its queue under the lock, takes a reference on
 * it, adds references on the payloads and then hands the message over with no lock held. Firing an
 * event copies the list of subscribed queue handles first and then does the same for each of them.
 * Payload references are counted before the first hand-over, because a queue may deliver and
 * release a message before the call returns.
 */
#include "Zel/core/bus/ServicesManager.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/MessageQueue.h"

#include <new>
#include <vector>

namespace Services {

namespace {

// Adds n references on each payload. With n = 0 this frees a payload nobody holds; the same object
// passed twice must then be freed once only.
void AddRefPayloads(CRefObject* p1, CRefObject* p2, int n)
{
    // For a payload with no holder, n = 0 ends the count at 0 and deletes the object, so p1 may
    // dangle after this line; the next one compares only the addresses.
    if (p1) p1->AddRef(n);
    if (p2 && !(n == 0 && p2 == p1)) p2->AddRef(n);
}

// Gives back the references taken for n deliveries that will not happen.
void DropPayloads(CRefObject* p1, CRefObject* p2, int n)
{
    // Must return before touching the payloads: once the last delivery is over they may already be
    // freed, and AddRef(0) on an unheld one would free it.
    if (n <= 0) return;
    if (p1) p1->AddRef(-n);
    if (p2) p2->AddRef(-n);
}

}  // namespace

CServicesManager::CServicesManager()
    : ownServiceHandle(0),
      ownEventId(0),
      nextServiceHandle(0x10000001),
      nextQueueHandle(0x20000001),
      nextEventId(0x30000001),
      nextSubscriptionId(0x40000001)
{
    // The body runs after the counters are set, so these two calls get the first handle of each
    // range; the next service registered gets 0x10000002. The bus is stored under ZEL_GUID_NULL,
    // so GetService with that id returns the bus itself.
    ownServiceHandle = RegisterService(ZEL_GUID_NULL, this);
    ownEventId = RegisterEvent(ZEL_GUID_NULL, SMEV_STARTUP);
}

CServicesManager::~CServicesManager()
{
    // The map holds plain queue pointers, so destroying it alone would neither stop nor release a
    // queue.
    ClearAll();
}

// The pointer is stored as given and never deleted here; whoever registers a service keeps it
// alive until it is unregistered.
int CServicesManager::RegisterService(const ZEL_GUID& id, void* service)
{
    try {
        CZELLock hold(servicesLock);
        int handle = nextServiceHandle;
        if (!services.emplace(id, ServiceEntry{handle, id, service}).second) return 0;
        ++nextServiceHandle;
        return handle;
    } catch (...) {
        return 0;
    }
}

int CServicesManager::UnregisterService(int handle)
{
    try {
        CZELLock hold(servicesLock);
        // The map is keyed by id, so finding a handle takes a walk over the entries.
        for (auto it = services.begin(); it != services.end(); ++it) {
            if (it->second.handle == handle) {
                services.erase(it);
                return SM_OK;
            }
        }
        return SM_NOT_FOUND;
    } catch (...) {
        return SM_FAILED;
    }
}

bool CServicesManager::HasService(const ZEL_GUID& id)
{
    try {
        CZELLock hold(servicesLock);
        return services.find(id) != services.end();
    } catch (...) {
        return false;
    }
}

void* CServicesManager::GetService(const ZEL_GUID& id)
{
    try {
        CZELLock hold(servicesLock);
        auto it = services.find(id);
        // Null means an unknown id or a service registered with a null pointer; HasService tells
        // them apart. The lock ends with the call, so nothing here keeps the service alive while
        // the caller uses it.
        return it == services.end() ? nullptr : it->second.service;
    } catch (...) {
        return nullptr;
    }
}

int CServicesManager::CreateQueue(QueueReceiver* receiver, const CZELString& name)
{
    CMessageQueue* queue = new (std::nothrow) CMessageQueue(name);
    if (!queue) return 0;
    if (queue->IsUsable()) {
        try {
            CZELLock hold(queuesLock);
            int handle = nextQueueHandle;
            if (queues.emplace(handle, QueueEntry{handle, receiver, queue, name}).second) {
                // Started only once the entry is stored, so a failed insertion leaves no running
                // thread behind.
                queue->Start();
                ++nextQueueHandle;
                return handle;
            }
        } catch (...) {
        }
    }
    // Reached when the queue is not usable or could not be stored. The map then does not own it,
    // so the creator's reference is given back here.
    queue->Stop();
    queue->Release();
    return 0;
}

int CServicesManager::DestroyQueue(int handle)
{
    CMessageQueue* queue = nullptr;
    try {
        {
            // This lock is released before the queues lock is taken. The two are never nested, so
            // no lock order has to be kept between them.
            CZELLock hold(eventsLock);
            for (auto& event : events) {
                auto& subscribers = event.second.subscribers;
                for (auto it = subscribers.begin(); it != subscribers.end(); ++it) {
                    if (it->second == handle) {
                        subscribers.erase(it);
                        break;
                    }
                }
            }
        }
        CZELLock hold(queuesLock);
        auto it = queues.find(handle);
        if (it == queues.end()) return SM_NOT_FOUND;
        queue = it->second.queue;
        queues.erase(it);
    } catch (...) {
        return SM_FAILED;
    }
    // Outside the lock: stopping waits for the running handler, which may well use the bus.
    queue->Stop();
    queue->Release();
    return SM_OK;
}

bool CServicesManager::AcquireQueue(int handle, QueueReceiver*& receiver, CMessageQueue*& queue)
{
    CZELLock hold(queuesLock);
    auto it = queues.find(handle);
    if (it == queues.end()) return false;
    receiver = it->second.receiver;
    queue = it->second.queue;
    // Taken while the lock is still held: DestroyQueue must erase the entry under the same lock
    // before it releases the queue, so the object cannot vanish in between. Every successful call
    // needs a matching Release. The receiver is a plain pointer and gets no such protection.
    queue->AddRef();
    return true;
}

int CServicesManager::SendMessage(int queueHandle, const ZEL_GUID& msgClass, int code, CRefObject* p1,
                                  CRefObject* p2, bool wait)
{
    QueueReceiver* receiver = nullptr;
    CMessageQueue* queue = nullptr;
    if (!AcquireQueue(queueHandle, receiver, queue)) {
        // Frees payloads created just for this message, whose count is still 0; one that somebody
        // else holds keeps its count.
        AddRefPayloads(p1, p2, 0);
        return SM_NOT_FOUND;
    }
    AddRefPayloads(p1, p2, 1);
    int result = wait ? queue->SendSync(receiver, msgClass, code, p1, p2)
                      : queue->PostAsync(receiver, msgClass, code, p1, p2);
    queue->Release();
    return result;
}

int CServicesManager::PostMessages(int queueHandle, const ZEL_GUID& msgClass, const PostedMessage* posts, int count)
{
    QueueReceiver* receiver = nullptr;
    CMessageQueue* queue = nullptr;
    if (!AcquireQueue(queueHandle, receiver, queue)) {
        // A payload may ride in several posts: each takes its share before any is dropped, so it
        // is freed once, by the last.
        for (int i = 0; i < count; ++i) AddRefPayloads(posts[i].p1, posts[i].p2, 1);
        for (int i = 0; i < count; ++i) DropPayloads(posts[i].p1, posts[i].p2, 1);
        return SM_NOT_FOUND;
    }
    // All shares are taken before the burst is handed over. A payload riding in three posts starts
    // at three, so the first delivery cannot free it under the other two.
    for (int i = 0; i < count; ++i) AddRefPayloads(posts[i].p1, posts[i].p2, 1);
    int result = queue->PostAsyncBurst(receiver, msgClass, posts, count);
    queue->Release();
    return result;
}

int CServicesManager::RegisterEvent(const ZEL_GUID& eventClass, int code)
{
    try {
        CZELLock hold(eventsLock);
        int id = nextEventId;
        // The same class and code may be registered twice; each call makes a separate event with
        // its own id and subscribers.
        if (!events.emplace(id, EventEntry{id, eventClass, code, {}}).second) return 0;
        ++nextEventId;
        return id;
    } catch (...) {
        return 0;
    }
}

int CServicesManager::UnregisterEvent(int eventId)
{
    try {
        CZELLock hold(eventsLock);
        // The subscriptions go with the event, so a later Unsubscribe with one of their ids
        // returns SM_NOT_FOUND.
        return events.erase(eventId) ? SM_OK : SM_NOT_FOUND;
    } catch (...) {
        return SM_FAILED;
    }
}

int CServicesManager::FireEvent(int eventId, CRefObject* p1, CRefObject* p2, bool wait)
{
    // The subscribers are copied so that no lock is held while delivering: a handler may subscribe,
    // unsubscribe or fire events itself.
    std::vector<int> targets;
    ZEL_GUID eventClass = ZEL_GUID_NULL;
    int code = 0;
    try {
        CZELLock hold(eventsLock);
        auto it = events.find(eventId);
        if (it == events.end()) return SM_NOT_FOUND;
        eventClass = it->second.eventClass;
        code = it->second.code;
        targets.reserve(it->second.subscribers.size());
        for (const auto& subscriber : it->second.subscribers) targets.push_back(subscriber.second);
    } catch (...) {
        return SM_FAILED;
    }

    int count = int(targets.size());
    // One share per subscriber, taken up front so that an early delivery cannot free a payload
    // later ones need. With no subscribers the count is 0, and this call frees payloads nobody
    // holds.
    AddRefPayloads(p1, p2, count);
    for (int i = 0; i < count; ++i) {
        QueueReceiver* receiver = nullptr;
        CMessageQueue* queue = nullptr;
        if (!AcquireQueue(targets[i], receiver, queue)) {
            DropPayloads(p1, p2, 1);  // the queue is gone: its share is released like any dropped one
            continue;
        }
        // PostAsync answers non-zero for success and SendSync passes on the handler's result, so
        // only the former is mapped. SM_NOT_DELIVERED from a stopping queue is non-zero too and
        // ends the walk.
        int result = wait ? queue->SendSync(receiver, eventClass, code, p1, p2)
                          : (queue->PostAsync(receiver, eventClass, code, p1, p2) ? SM_OK : SM_POST_FAILED);
        queue->Release();
        if (result != SM_OK) {
            // Returns only the shares of subscribers not yet tried; the queues already called
            // account for their own. With four subscribers and a failure at i = 1, 4 - 1 - 1 = 2
            // are given back.
            DropPayloads(p1, p2, count - 1 - i);
            return result;
        }
    }
    return SM_OK;
}

int CServicesManager::Subscribe(const ZEL_GUID& eventClass, int code, int queue)
{
    try {
        CZELLock hold(eventsLock);
        for (auto& event : events) {
            // The map is ordered by id, so among events of equal class and code the earliest
            // registered one wins. The queue handle is not checked here; one that no longer exists
            // is passed over when the event fires.
            if (event.second.eventClass == eventClass && event.second.code == code) {
                int id = nextSubscriptionId;
                if (!event.second.subscribers.emplace(id, queue).second) return 0;
                ++nextSubscriptionId;
                return id;
            }
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

int CServicesManager::Unsubscribe(int subscriptionId)
{
    try {
        CZELLock hold(eventsLock);
        bool removed = false;
        // Subscription ids come from one counter shared by all events, so the id alone is enough
        // to find the entry.
        for (auto& event : events) removed = event.second.subscribers.erase(subscriptionId) || removed;
        return removed ? SM_OK : SM_NOT_FOUND;
    } catch (...) {
        return SM_FAILED;
    }
}

void CServicesManager::FireStartupEvent()
{
    std::vector<int> targets;
    ZEL_GUID eventClass = ZEL_GUID_NULL;
    int code = 0;
    try {
        CZELLock hold(eventsLock);
        auto it = events.find(ownEventId);
        if (it == events.end()) return;
        eventClass = it->second.eventClass;
        code = it->second.code;
        for (const auto& subscriber : it->second.subscribers) targets.push_back(subscriber.second);
    } catch (...) {
        return;
    }
    for (int handle : targets) {
        QueueReceiver* receiver = nullptr;
        CMessageQueue* queue = nullptr;
        // An earlier subscriber's handler may have destroyed this queue since the handles were
        // copied; the rest still get the event.
        if (!AcquireQueue(handle, receiver, queue)) continue;
        queue->SendSync(receiver, eventClass, code, nullptr, nullptr);
        queue->Release();
    }
}

void CServicesManager::ClearAll()
{
    // One queue at a time, so that nothing here needs memory; each is stopped with no lock held.
    for (;;) {
        CMessageQueue* queue = nullptr;
        {
            CZELLock hold(queuesLock);
            if (queues.empty()) break;
            queue = queues.begin()->second.queue;
            // Removed before it is stopped, so new sends no longer find it, while senders already
            // holding a reference keep the object alive. The map is read afresh on each pass, so a
            // queue created by a handler meanwhile is stopped as well.
            queues.erase(queues.begin());
        }
        queue->Stop();
        queue->Release();
    }
    {
        // Cleared only after the queues have stopped, so handlers still finishing can look up
        // services.
        CZELLock hold(servicesLock);
        services.clear();
    }
    {
        CZELLock hold(eventsLock);
        events.clear();
    }
}

}  // namespace Services
