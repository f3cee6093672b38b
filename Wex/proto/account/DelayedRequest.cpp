/*
 * Posts one request to a queue after a delay, on a thread of its own that lives no longer than the
 * object.
 */
#include "Wex/proto/account/DelayedRequest.h"

#include "Wex/proto/account/WexAccount.h"

#include "Zel/core/bus/Payloads.h"
#include "Zel/core/bus/ServicesManager.h"

DelayedRequest::DelayedRequest(Services::CServicesManager* bus, int queue, int request, intptr_t value, unsigned delay,
                               const CZELString& name)
    : bus(bus), queue(queue), request(request), value(value), delay(delay), thread(name, &Run, this)
{
    thread.Resume();
}

DelayedRequest::~DelayedRequest()
{
    // Set before the wait below; otherwise destruction could last the whole remaining delay. Run
    // reads the members through self, so they must outlive it.
    cancel.Set();
    thread.WaitTermination(INFINITE);
}

unsigned long DelayedRequest::Run(void* argument)
{
    DelayedRequest* self = static_cast<DelayedRequest*>(argument);
    if (self->cancel.Wait(self->delay)) return 0;
    self->bus->SendMessage(self->queue, AccountRequestClass, self->request, NewValue(self->value), nullptr, false);
    return 0;
}
