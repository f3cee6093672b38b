// DelayedPost: a thread that waits, then posts one message to a queue (class msgClass, code, p1 a
// CRefValue of value): once, or with repeat again after every delay, until its owner stops it. It
// touches nothing of its owner: the message is handled on the queue's thread, which tells a stale
// one by its value, since one posted just before a stop may still arrive. Stop signals the thread
// and waits for it to end, which it does at once: it only ever waits on its own signal, and posting
// to a queue does not wait for the queue.
#pragma once

#include "ZELCommon/ZELGuid.h"
#include "ZELCommon/ZELString.h"

#include <cstdint>
#include <memory>

namespace Services {
class CServicesManager;
}

class DelayedPost {
public:
    DelayedPost();
    ~DelayedPost();
    DelayedPost(const DelayedPost&) = delete;
    DelayedPost& operator=(const DelayedPost&) = delete;

    // Stops an earlier run, then starts the thread. False when none could be started.
    bool Start(Services::CServicesManager* bus, int queue, const ZEL_GUID& msgClass, int code, intptr_t value,
               unsigned delayMs, const CZELString& name, bool repeat = false);
    // Idempotent.
    void Stop();
    // Started and not stopped since, whether it has posted yet or not.
    bool IsStarted() const { return run != nullptr; }

    // Threads of this kind alive in the module, for the tests.
    static int LiveThreads();

private:
    struct Run;
    static unsigned long ThreadProc(void* run);

    std::unique_ptr<Run> run;
};
