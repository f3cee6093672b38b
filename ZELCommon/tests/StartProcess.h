// Starting a process from a test. Under Wine, on a busy machine, a start now and then fails before
// the program runs (ERROR_INTERNAL_ERROR, seen with many test programs running at once); a moment
// later the same start succeeds. Header only, for any test program.
#pragma once

#include <windows.h>

#include <string>

namespace TestSupport {

// CreateProcessW without security attributes or environment of its own, tried three times a second
// apart. On failure the last error is the last try's.
inline BOOL StartProcess(const wchar_t* module, std::wstring commandLine, BOOL inheritHandles, DWORD flags,
                         const wchar_t* folder, STARTUPINFOW* startup, PROCESS_INFORMATION* process)
{
    for (int attempt = 1;; ++attempt) {
        // CreateProcessW may write into the command line, so each try gets a fresh copy.
        std::wstring line = commandLine;
        if (CreateProcessW(module, &line[0], nullptr, nullptr, inheritHandles, flags, nullptr, folder, startup,
                           process))
            return TRUE;
        const DWORD error = GetLastError();
        if (attempt == 3) {
            SetLastError(error);
            return FALSE;
        }
        Sleep(1000);
    }
}

}  // namespace TestSupport
