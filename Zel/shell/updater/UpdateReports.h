// What the updater's transactions report to the queue "GUI" (message class GUID_GUI): p1 is a
// CRefValue, holding the build for an offer, the check's serial for a check's end and the finished
// download for a download's end (with its build and how it ended).
#pragma once

#include "Zel/core/bus/Payloads.h"
#include "Zel/shell/updater/PackageDigest.h"

#include <cstring>

enum {
    GUIMSG_UPDATE_AVAILABLE = 2,      // a newer build can be downloaded
    GUIMSG_UPDATE_READY = 3,          // a newer build's package is downloaded and verified
    GUIMSG_UPDATE_CHECK_DONE = 4,     // the check of the serial in p1 has ended
    GUIMSG_UPDATE_DOWNLOAD_DONE = 5,  // the download in p1 has ended
};

// p1 of the two offers: the build, and the package's digest that the install is checked against.
class CUpdateOffer : public CRefValue {
public:
    CUpdateOffer(unsigned build, const PackageDigest packageDigest) : CRefValue(intptr_t(build))
    {
        memcpy(digest, packageDigest, sizeof(digest));
    }

    unsigned Build() const { return unsigned(value); }

    PackageDigest digest;
};

// p1 of a check's end: the check's serial, never reused in a run (an address is, once the check is
// deleted), and why it ended without an answer to read.
class CUpdateCheckEnd : public CRefValue {
public:
    CUpdateCheckEnd(uintptr_t serial, const CZELString& failure) : CRefValue(intptr_t(serial)), failure(failure) {}

    uintptr_t Serial() const { return uintptr_t(value); }

    CZELString failure;
};

// How a download ended: the user asked for it, so one that brought no package is told to him.
enum UpdateDownloadOutcome {
    DownloadVerified,  // reported ready
    DownloadFailed,    // no whole package came (refused, cut, unreachable); a partial one stays to resume
    DownloadDamaged,   // a whole package came that is not the one offered: deleted
};

// p1 of a download's end.
class CUpdateDownloadEnd : public CRefValue {
public:
    CUpdateDownloadEnd(const void* download, unsigned build, UpdateDownloadOutcome outcome)
        : CRefValue(reinterpret_cast<intptr_t>(download)), build(build), outcome(outcome)
    {
    }

    unsigned build;
    UpdateDownloadOutcome outcome;
};
