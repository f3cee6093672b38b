// Whether a benchmark program measured everything it is for. A part that could not (its program's
// files missing, a peer that did not start, a result that came out wrong, work that never ended)
// says why and makes the program end with a failure, so that the command running every benchmark,
// and a test that runs one, report it rather than a table with a figure left out. Header only.
#pragma once

#include <cstdarg>
#include <cstdio>

inline bool& BenchFailedFlag()
{
    static bool failed = false;
    return failed;
}

// Prints the reason, a line of its own, like printf.
inline void BenchFailed(const char* format, ...)
{
    BenchFailedFlag() = true;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

// What main returns.
inline int BenchExitCode()
{
    return BenchFailedFlag() ? 1 : 0;
}
