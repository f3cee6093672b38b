/*
 * Runs a thread that sleeps on a stop event with the delay as its timeout, and posts a message
 * each time the timeout passes first. Start fills a Run completely before the thread is resumed,
 * so the two sides share no lock; afterwards only the event passes between them. Stop sets that
 * event, waits for the thread and then frees the Run.
 */
#include "Zel/core/plugin/DelayedPost.h"

#include "Zel/core/bus/Payloads.h"
#include "Zel/core/bus/ServicesManager.h"
#include "ZELCommon/ZELEvent.h"
#include "ZELCommon/ZELThread.h"

#include <atomic>
#include <new>

namespace {

// Raised in Start and lowered by the thread itself as it ends, so a one-shot that has posted no
// longer counts although IsStarted still says true.
std::atomic<int> Live{0};

}  // namespace

// What the thread reads: owned by the DelayedPost, which outlives the thread since Stop waits for it.
struct DelayedPost::Run {
    Services::CServicesManager* bus = nullptr;
    int queue = 0;
    ZEL_GUID msgClass = {};
    int code = 0;
    intptr_t value = 0;
    unsigned delayMs = 0;
    bool repeat = false;
    CZELEvent stop;
    std::unique_ptr<CZELThread> thread;
};

DelayedPost::DelayedPost() = default;

DelayedPost::~DelayedPost()
{
    Stop();
}

bool DelayedPost::Start(Services::CServicesManager* bus, int queue, const ZEL_GUID& msgClass, int code,
                        intptr_t value, unsigned delayMs, const CZELString& name, bool repeat)
{
    Stop();
    if (!bus) return false;
    std::unique_ptr<Run> fresh(new (std::nothrow) Run);
    if (!fresh) return false;
    fresh->bus = bus;
    fresh->queue = queue;
    fresh->msgClass = msgClass;
    fresh->code = code;
    fresh->value = value;
    fresh->delayMs = delayMs;
    fresh->repeat = repeat;
    fresh->thread.reset(new (std::nothrow) CZELThread(name, &ThreadProc, fresh.get()));
    if (!fresh->thread) return false;
    // The move leaves the Run at the same address, so the pointer already given to the thread
    // stays valid.
    run = std::move(fresh);
    // Counted before the thread resumes; otherwise a short delay could let it lower the count
    // first.
    ++Live;
    run->thread->Resume();
    return true;
}

void DelayedPost::Stop()
{
    if (!run) return;
    run->stop.Set();
    run->thread->WaitTermination(INFINITE);
    // Only after the wait, because the thread reads the Run and its event until it returns.
    run.reset();
}

unsigned long DelayedPost::ThreadProc(void* argument)
{
    Run& run = *static_cast<Run*>(argument);
    do {
        if (run.stop.Wait(run.delayMs)) break;
        run.bus->SendMessage(run.queue, run.msgClass, run.code, NewValue(run.value), nullptr, false);
    } while (run.repeat);
    --Live;
    return 0;
}

int DelayedPost::LiveThreads()
{
    return Live;
}
