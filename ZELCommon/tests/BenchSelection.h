// Which parts a benchmark program runs: all of them, or those named on its command line.
#pragma once

#include <cstring>

inline bool BenchmarkWanted(int argc, char** argv, const char* name)
{
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}
