// Counts the heap allocations of this process (every thread), for a benchmark to print how many a
// step costs: the C runtime's malloc, calloc and realloc are counted wherever they are called from
// this program, the C++ runtime (operator new) and ZELCommon. Installed once, never removed; not for
// the shipped program.
#pragma once

namespace AllocationCounter {

// Redirects those modules' imports of the three functions through counting ones; false when one
// could not be redirected (the counts then miss its allocations). Counting starts off.
bool Install();
// Turns counting on or off: a counted allocation costs an interlocked add that threads contend for,
// so timed runs leave it off.
void Enable(bool on);
// Allocations counted while on.
long long Count();

}  // namespace AllocationCounter
