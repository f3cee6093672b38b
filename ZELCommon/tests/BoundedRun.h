// A test body that must end in time and within memory, for the tests that feed hostile input to a
// codec. Header only, for any test program.
#pragma once

#include "ZELCommon/tests/ProcessMemory.h"
#include "ZELCommon/tests/Watchdog.h"

#include <gtest/gtest.h>

#include <functional>

namespace TestSupport {

// Runs body under the watchdog's time limit, and fails when the private bytes it committed at their
// peak exceed memoryLimit. The process's peak counts only when the body raised it: an earlier test's
// may stand higher.
inline void RunBounded(DWORD milliseconds, size_t memoryLimit, const std::function<void()>& body)
{
    const size_t before = CommittedBytes();
    const size_t peakBefore = PeakCommittedBytes();
    RunWithWatchdog(milliseconds, body);
    const size_t peak = PeakCommittedBytes();
    EXPECT_LT(peak > peakBefore ? peak - before : 0, memoryLimit);
}

}  // namespace TestSupport
