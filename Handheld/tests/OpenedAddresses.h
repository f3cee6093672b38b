// OpenedAddresses: while one lives, what the shell is asked to open is recorded instead of opened,
// so that no test starts a real browser or mail program. The shell may be asked on any thread.
#pragma once

#include "Handheld/Shell.h"

#include <mutex>
#include <string>
#include <vector>

class OpenedAddresses {
public:
    OpenedAddresses() { SetShellOpenInterceptor(&Record, this); }
    ~OpenedAddresses() { SetShellOpenInterceptor(nullptr, nullptr); }
    OpenedAddresses(const OpenedAddresses&) = delete;
    OpenedAddresses& operator=(const OpenedAddresses&) = delete;

    // What was asked for so far, in order.
    std::vector<std::wstring> Get() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return addresses;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        addresses.clear();
    }
    // What the shell reports to its caller for each address from now on (TRUE at first).
    void SetAnswer(BOOL value)
    {
        std::lock_guard<std::mutex> hold(lock);
        answer = value;
    }

private:
    static BOOL Record(LPCWSTR address, void* context)
    {
        OpenedAddresses* self = static_cast<OpenedAddresses*>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        self->addresses.push_back(address);
        return self->answer;
    }

    mutable std::mutex lock;
    std::vector<std::wstring> addresses;
    BOOL answer = TRUE;
};
