/*
 * Runs the updater's transfers one step at a time: a check, an offer noted by its build number, a
 * download of that build, then a digest comparison before installing. Builds without a noted offer
 * can be neither downloaded nor verified, so NoteOffer must come first. The checks and the
 * download are owned here through raw pointers, and each is closed before it is deleted. Digests
 * stay in memory only, so a new run needs a new offer.
 */
#include "Zel/shell/updater/VersionUpdater.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/shell/updater/UpdateCheck.h"
#include "Zel/shell/updater/UpdateDownload.h"
#include "Zel/shell/updater/UpdateReports.h"
#include "ZELCommon/ZELPath.h"
#include "ZELCommon/ZELSystemInfo.h"

#include <algorithm>
#include <cstring>

CVersionUpdater::CVersionUpdater(Services::CServicesManager* bus, const CZELString& appFolder)
    : bus(bus), appFolder(appFolder), checkGiveUp(CUpdateCheck::GiveUpMilliseconds),
      downloadGiveUp(CUpdateDownload::GiveUpMilliseconds)
{
}

CVersionUpdater::~CVersionUpdater()
{
    CancelAll();
}

CZELString CVersionUpdater::GetCabPath() const
{
    // The name is appended directly, so a given folder must end in its separator: "C:\Zel\" gives
    // "C:\Zel\zelpda.cab".
    return (appFolder.IsEmpty() ? CZELPath::AppDir() : appFolder) + L"zelpda.cab";
}

UpdaterContext CVersionUpdater::Context(int guiQueue) const
{
    UpdaterContext context;
    context.bus = bus ? bus : &TheBus();
    context.guiQueue = guiQueue;
    context.cabPath = GetCabPath();
    return context;
}

CUpdateRecords CVersionUpdater::Records() const
{
    Services::CServicesManager* services = bus ? bus : &TheBus();
    return CUpdateRecords(static_cast<CSettingsStore*>(services->GetService(GUID_SETTINGS_STORE)), GetCabPath());
}

void CVersionUpdater::StartUpdateCheck(int guiQueue)
{
    // Every account that comes online triggers a check; two at once could both offer.
    if (!checks.empty()) {
        if (!checks.front()->IsStale(GetTickCount64(), checkGiveUp)) return;
        CloseUpdateChecks(nullptr);
    }
    if (!checkedOnce) {
        checkedOnce = true;
        CUpdateRecords records = Records();
        unsigned recorded = records.RecordedBuild();
        // With build 120 recorded, a program at 120 or later clears the records, while one at 119
        // keeps them so the download can resume. Zero means nothing is recorded.
        if (recorded != 0 && CZELSystemInfo::ZELVersion() >= recorded) records.Clear();
    }
    CUpdateCheck* check = new CUpdateCheck(Context(guiQueue), ++checksBegun);
    checks.push_back(check);
    // A failed Start sends no message, so no end report would ever close this check.
    if (!check->Start(GetUpdateEndpoints().version)) CloseUpdateChecks(check);
}

void CVersionUpdater::StartUpdateDownload(int guiQueue, unsigned build)
{
    auto offer = offers.find(build);
    if (offer == offers.end()) return;
    if (download) {
        if (!download->IsStale(GetTickCount64())) return;
        // Its server has stalled: the bytes it kept stay for this one to resume from.
        CloseUpdateDownload();
    }
    UpdaterContext context = Context(guiQueue);
    download = new CUpdateDownload(context, build, offer->second.bytes, downloadGiveUp);
    // A negative offset means the file is already whole, so there is nothing to request and only
    // its digest is left to compare.
    if (download->ResumeOffset() < 0) {
        CloseUpdateDownload();
        if (FileMatchesDigest(context.cabPath, offer->second.bytes)) {
            context.bus->SendMessage(guiQueue, GUID_GUI, GUIMSG_UPDATE_READY, new CUpdateOffer(build, offer->second.bytes),
                                     nullptr, false);
            return;
        }
        // A whole file that is not the offered package: fetched again from the start.
        Records().Clear();
        download = new CUpdateDownload(context, build, offer->second.bytes, downloadGiveUp);
    }
    if (!download->Start(GetUpdateEndpoints().download)) CloseUpdateDownload();
}

void CVersionUpdater::CloseUpdateChecks(void* check)
{
    for (auto it = checks.begin(); it != checks.end();) {
        // The pointer is only compared, so one that is no longer in the list closes nothing.
        if (check && *it != check) {
            ++it;
            continue;
        }
        CUpdateCheck* closing = *it;
        it = checks.erase(it);
        closing->Close();
        delete closing;
    }
    if (checks.empty()) checks.shrink_to_fit();
}

void CVersionUpdater::CheckEnded(uintptr_t serial)
{
    for (CUpdateCheck* check : checks)
        if (check->Serial() == serial) {
            // Closing erases from the list being walked, so the loop must not go on afterwards.
            CloseUpdateChecks(check);
            return;
        }
}

void CVersionUpdater::CloseUpdateDownload()
{
    CUpdateDownload* closing = download;
    download = nullptr;
    if (!closing) return;
    closing->Close();
    delete closing;
}

void CVersionUpdater::DownloadEnded()
{
    if (download && download->HasEnded()) CloseUpdateDownload();
}

void CVersionUpdater::CancelAll()
{
    CloseUpdateChecks(nullptr);
    CloseUpdateDownload();
}

void CVersionUpdater::NoteOffer(unsigned build, const PackageDigest digest)
{
    // A repeated offer of a build overwrites its digest. The size is taken from the type because
    // the array parameter is really a pointer.
    memcpy(offers[build].bytes, digest, sizeof(PackageDigest));
}

bool CVersionUpdater::VerifyPackage(unsigned build, bool* deleted)
{
    if (deleted) *deleted = false;
    auto offer = offers.find(build);
    if (offer == offers.end() || download) return false;
    DigestCheck check = CheckFileDigest(GetCabPath(), offer->second.bytes);
    // Only a proven difference deletes the package; any other result but a match returns false and
    // keeps the file.
    if (check == DigestDiffers) {
        Records().Clear();
        if (deleted) *deleted = true;
    }
    return check == DigestMatches;
}
