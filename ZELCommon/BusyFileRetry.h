// Another program with a file open (a backup, a viewer, a virus scanner) keeps others from it for a
// moment. An operation that meets such a file tries again for up to a second before it fails: given
// up at once, what it was to keep would be lost.
#pragma once

#include <windows.h>

const DWORD BusyFileWaitMs = 1000;
const DWORD BusyFileStepMs = 20;

// Whether a failure's code is what a file held open elsewhere gives: a sharing or lock violation,
// or a denied access (replacing a file that is open).
inline bool IsBusyFileError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Runs attempt (0 on success, else the failure's code) until it succeeds, fails otherwise than busy,
// or BusyFileWaitMs have passed; true on success.
template <typename Attempt> bool RetryWhileFileBusy(Attempt attempt)
{
    for (DWORD waited = 0;; waited += BusyFileStepMs) {
        const DWORD error = attempt();
        if (error == 0) return true;
        if (!IsBusyFileError(error) || waited >= BusyFileWaitMs) return false;
        Sleep(BusyFileStepMs);
    }
}
