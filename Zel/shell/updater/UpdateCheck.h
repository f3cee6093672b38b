// CUpdateCheck: asks the version server for the newest build, over TLS: the answer names the digest
// every package is checked against, so it is taken only from a server whose certificate chains to
// a trusted root and names the version endpoint's host. An answer is taken when its status is 200
// and its body holds the build and the package's digest; a newer build is then offered, or reported
// ready when its package is already downloaded and matches the digest.
#pragma once

#include "Zel/shell/updater/HttpAnswer.h"
#include "Zel/shell/updater/UpdateTransaction.h"

#include <windows.h>

#include <cstdint>
#include <string>

class CUpdateCheck : public CUpdateTransaction {
public:
    // The answer's text (header and body) is kept up to this size; a longer one is not read.
    static const size_t MaxAnswerBytes = 4096;

    // A check still open after this long is given up, so that a server that never answers does
    // not hold back every later check.
    static const unsigned long long GiveUpMilliseconds = 120000;

    // serial: what its report of its end names it by.
    CUpdateCheck(const UpdaterContext& context, uintptr_t serial)
        : CUpdateTransaction(context), serial(serial), started(GetTickCount64())
    {
    }

    uintptr_t Serial() const { return serial; }

    bool IsStale(unsigned long long now, unsigned long long limit = GiveUpMilliseconds) const
    {
        return now - started >= limit;
    }

    // The request line and fields for this device and its online accounts.
    static std::string BuildRequest(Services::CServicesManager* bus, const CZELString& host);

protected:
    int SecureMode() const override;
    void OnConnectResult(int result) override;
    void OnData(const char* bytes, int count) override;
    void OnDisconnected() override;

private:
    void Read(const char* bytes, int count);
    void Take(const HttpAnswer::VersionAnswer& answer);
    // Reports the check done, once.
    void Finish();

    const uintptr_t serial;
    unsigned long long started;
    std::string text;
    bool settled = false;  // taken or refused: the rest is not read
    bool reported = false;
    // Why the check ended without an answer to read, carried by its report: the connection
    // service's text (a server that could not be verified gives "Secure connection error"); empty
    // when the server was reached.
    CZELString failure;
};
