// The memory the test process has committed, for tests that check an input cannot make the program
// allocate without bound. Header only, for any test program.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstddef>

namespace TestSupport {

inline PROCESS_MEMORY_COUNTERS MemoryCounters()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

// The private bytes committed now.
inline size_t CommittedBytes()
{
    return MemoryCounters().PagefileUsage;
}

// The most private bytes ever committed.
inline size_t PeakCommittedBytes()
{
    return MemoryCounters().PeakPagefileUsage;
}

}  // namespace TestSupport
