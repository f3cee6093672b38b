// DelayedRequest: a thread that waits, then posts one of the account's own requests to its queue
// (class AccountRequestClass, as PostRequest does), unless it is destroyed first. It touches nothing
// of the account. Destroying it sets the event and waits for the thread to end, which it does at
// once: it never blocks on anything else, and posting to a queue does not wait for the queue. A
// request posted just before the destruction may still arrive: the account tells it by its value.
#pragma once

#include "ZELCommon/ZELEvent.h"
#include "ZELCommon/ZELString.h"
#include "ZELCommon/ZELThread.h"

#include <cstdint>

namespace Services {
class CServicesManager;
}

class DelayedRequest {
public:
    // Starts the thread, which posts request with value to queue after delay milliseconds.
    DelayedRequest(Services::CServicesManager* bus, int queue, int request, intptr_t value, unsigned delay,
                   const CZELString& name);
    ~DelayedRequest();

    DelayedRequest(const DelayedRequest&) = delete;
    DelayedRequest& operator=(const DelayedRequest&) = delete;

private:
    static unsigned long Run(void* argument);

    Services::CServicesManager* const bus;
    const int queue;
    const int request;
    const intptr_t value;
    const unsigned delay;
    CZELEvent cancel;
    CZELThread thread;  // last: it starts once everything it reads is set
};
