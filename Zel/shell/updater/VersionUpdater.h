// CVersionUpdater: looks for a newer build once an account is online, downloads the package the
// user accepts (resuming a partial one) and checks it before the installer gets it. It lives on the
// user-interface thread: transactions are created and deleted here, and report through the queue
// "GUI" (GUIMSG_UPDATE_*), whose reports the main window hands back to CheckEnded, DownloadEnded
// and NoteOffer.
#pragma once

#include "Zel/shell/updater/PackageDigest.h"
#include "Zel/shell/updater/UpdateTransaction.h"
#include "ZELCommon/ZELString.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Services {
class CServicesManager;
}
class CUpdateCheck;
class CUpdateDownload;

class CVersionUpdater {
public:
    // bus null: the process's bus; appFolder empty: the application's folder.
    explicit CVersionUpdater(Services::CServicesManager* bus = nullptr, const CZELString& appFolder = CZELString());
    ~CVersionUpdater();

    CVersionUpdater(const CVersionUpdater&) = delete;
    CVersionUpdater& operator=(const CVersionUpdater&) = delete;

    // Asks the version server, unless a check is still open. The first call of a run clears the
    // records and the package of a build this program has reached.
    void StartUpdateCheck(int guiQueue);
    // Downloads the package of an offered build, unless a download is current and has heard from
    // its server lately; a package already whole is checked and reported ready at once.
    void StartUpdateDownload(int guiQueue, unsigned build);
    // Closes and deletes one check, or every check for null.
    void CloseUpdateChecks(void* check);
    // A check's report that it has ended: the open check of that serial is closed, never one begun
    // since it was given up, whose report may come after.
    void CheckEnded(uintptr_t serial);
    void CloseUpdateDownload();
    // A download's report that it has ended: the current download is closed once it has ended,
    // never one started since a stalled one was given up, whose report may still be on its way.
    void DownloadEnded();
    // At exit: every transfer closed and freed.
    void CancelAll();

    // An offer (or a ready report) reached the user: its digest is what the package must match.
    void NoteOffer(unsigned build, const PackageDigest digest);
    // Right before the installer starts: whether the package file is the offered build's package
    // (never while a download may be writing it). A package that does not match is deleted with the
    // records, and *deleted (when given) set.
    bool VerifyPackage(unsigned build, bool* deleted = nullptr);

    // The downloaded package: the application folder's "zelpda.cab".
    CZELString GetCabPath() const;

    // How long a check may stay open before the next one asked for gives it up; tests set it small.
    void SetCheckGiveUpLimit(unsigned long long milliseconds) { checkGiveUp = milliseconds; }
    // How long a download may hear nothing from its server before it ends as failed; tests set it small.
    void SetDownloadGiveUpLimit(unsigned long long milliseconds) { downloadGiveUp = milliseconds; }

    size_t OpenChecks() const { return checks.size(); }
    bool HasDownload() const { return download != nullptr; }

private:
    UpdaterContext Context(int guiQueue) const;
    CUpdateRecords Records() const;

    Services::CServicesManager* bus;
    CZELString appFolder;
    std::vector<CUpdateCheck*> checks;
    CUpdateDownload* download = nullptr;
    bool checkedOnce = false;
    unsigned long long checkGiveUp;
    unsigned long long downloadGiveUp;
    uintptr_t checksBegun = 0;  // the last check's serial
    struct Digest {
        PackageDigest bytes;
    };
    std::map<unsigned, Digest> offers;
};
