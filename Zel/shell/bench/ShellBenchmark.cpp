#include "Zel/shell/bench/ShellBenchmarks.h"
#include "ZELCommon/tests/BenchSelection.h"

#include <cstdio>

// Every benchmark, or those named on the command line: startup, skin, messages, update, list, chatlog.
int main(int argc, char** argv)
{
    auto wanted = [&](const char* name) { return BenchmarkWanted(argc, argv, name); };
    if (wanted("startup")) RunStartupBenchmark();
    if (wanted("skin")) RunSkinDecodeBenchmark();
    if (wanted("messages")) RunMessageBenchmark();
    if (wanted("update")) RunUpdateDownloadBenchmark();
    if (wanted("list")) RunContactListWindowBenchmark();
    if (wanted("chatlog")) RunChatLogBenchmark();
    return BenchExitCode();
}
