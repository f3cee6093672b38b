// The clock a pen landing on a notification bubble is timed by, for one test: it stands still, far
// on from any bubble an earlier test took down, until the test moves it on.
#pragma once

#include "Handheld/Notification.h"

#include <windows.h>

namespace TestSupport {

class StillNotificationClock {
public:
    StillNotificationClock()
    {
        now = GetTickCount64() + 3600000;
        HandheldSetNotificationClock(&Now);
    }
    ~StillNotificationClock() { HandheldSetNotificationClock(nullptr); }
    StillNotificationClock(const StillNotificationClock&) = delete;
    StillNotificationClock& operator=(const StillNotificationClock&) = delete;

    void Later(ULONGLONG ms) { now += ms; }
    // Long enough for a bubble that took another's place to take taps.
    void PastTheBlindTime() { Later(HandheldReplacedBubbleBlindMs); }

private:
    static ULONGLONG Now() { return now; }
    static inline ULONGLONG now = 0;
};

}  // namespace TestSupport
