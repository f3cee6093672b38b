// A 32 MB package fetched from nginx on 127.0.0.1 by the updater's download (connection service,
// its queue, the package file, the digest computed on a second thread as it is written) beside a
// plain Winsock read of the same file from the same server to disk and the SHA-256 of the package
// alone (and the system's primitive's, which the digest falls back on), in one run; each the best of three, taken in turn so that a machine whose speed drifts
// moves all three alike. Then what one thread's start costs, which the download pays and the two
// references do not.
#include <winsock2.h>

#include "Zel/shell/bench/ShellBenchmarks.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/net/ConnectionManager.h"
#include "Zel/shell/tests/UpdaterTestSupport.h"
#include "Zel/shell/updater/UpdateEndpoints.h"
#include "Zel/shell/updater/ProcessorSha256.h"
#include "Zel/shell/updater/UpdateReports.h"
#include "Zel/shell/updater/VersionUpdater.h"
#include "ZELCommon/ZELSystemInfo.h"
#include "ZELCommon/tests/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const size_t kPackageBytes = 32u * 1024 * 1024;

// The queue "GUI": notes when the download has ended, and wakes the timing thread at once (a
// polling sleep would add up to its period to the figure).
class DoneWatcher : public QueueReceiver {
public:
    DoneWatcher() : doneEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~DoneWatcher() override { CloseHandle(doneEvent); }
    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject*, CRefObject*) override
    {
        if (msgClass == GUID_GUI && code == GUIMSG_UPDATE_READY) ready = true;
        if (msgClass == GUID_GUI && code == GUIMSG_UPDATE_DOWNLOAD_DONE) SetEvent(doneEvent);
        return 0;
    }
    std::atomic<bool> ready{false};
    HANDLE doneEvent;
};

// The plain read: one request, the answer's body written to path as it comes.
bool PlainDownload(int port, const std::string& request, const std::wstring& path, size_t& body)
{
    SOCKET s = PeerTest::ConnectLoopback(port);
    if (s == INVALID_SOCKET) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    PeerTest::SendAllBytes(s, request);
    std::string header;
    bool inBody = false;
    body = 0;
    static char buffer[65536];
    for (;;) {
        int got = recv(s, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        const char* at = buffer;
        size_t count = size_t(got);
        if (!inBody) {
            header.append(buffer, count);
            size_t end = header.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            inBody = true;
            at = header.data() + end + 4;
            count = header.size() - end - 4;
        }
        DWORD written = 0;
        WriteFile(file, at, DWORD(count), &written, nullptr);
        body += count;
    }
    CloseHandle(file);
    closesocket(s);
    return true;
}

// The reference for the download's start, which makes threads (its queue's, its connection's and
// the hashing one): from CreateThread until the new thread runs, the median of 15.
DWORD WINAPI NoteThreadRuns(void* ranAt)
{
    *static_cast<double*>(ranAt) = BenchSeconds();
    return 0;
}

double ThreadStartMilliseconds()
{
    std::vector<double> starts;
    for (int i = 0; i < 15; ++i) {
        double ranAt = 0;
        const double start = BenchSeconds();
        HANDLE thread = CreateThread(nullptr, 0, NoteThreadRuns, &ranAt, 0, nullptr);
        if (!thread) return -1;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        starts.push_back((ranAt - start) * 1000);
    }
    std::sort(starts.begin(), starts.end());
    return starts[starts.size() / 2];
}

}  // namespace

void RunUpdateDownloadBenchmark()
{
    UpdaterTest::WebSite site;
    if (!site.Start()) {
        BenchFailed("update download: nginx did not start: %s\n", site.nginx.Failure().c_str());
        return;
    }
    const unsigned build = CZELSystemInfo::ZELVersion() + 1;
    std::string package = UpdaterTest::MakePackage(kPackageBytes);
    site.Offer(build, package);
    PackageDigest digest;
    Sha256(package.data(), package.size(), digest);

    TestSupport::TempFolder folder(L"ZelUpdateBench");
    Services::CServicesManager bus;
    CSettingsStore store(&bus, folder.File(L"settings.zel"));
    CConnectionManager connections(bus);
    DoneWatcher watcher;
    int gui = bus.CreateQueue(&watcher, CZELString(L"GUI"));
    CVersionUpdater updater(&bus, folder.Path());
    updater.NoteOffer(build, digest);
    UpdateEndpoints endpoints;
    endpoints.version.host = endpoints.download.host = CZELString(L"127.0.0.1");
    endpoints.version.port = endpoints.download.port = site.Port();
    SetUpdateEndpoints(endpoints);

    std::string request = "GET /pda/zelpda" + std::to_string(build) + ".cab HTTP/1.0\r\nAccept: */*\r\nHost: 127.0.0.1\r\n\r\n";
    double plainBest = 1e9, oursBest = 1e9, hashBest = 1e9, systemHashBest = 1e9;
    bool allReady = true;
    for (int round = 0; round < 3; ++round) {
        size_t body = 0;
        double start = BenchSeconds();
        if (!PlainDownload(site.Port(), request, folder.path + L"plain.cab", body) || body != kPackageBytes) {
            printf("update download: the plain read got %zu bytes\n", body);
            return;
        }
        double plain = BenchSeconds() - start;
        if (plain < plainBest) plainBest = plain;

        int zero = 0;
        store.SetInt(ZEL_GUID_NULL, CZELString(L"NewVersionNumber"), &zero);
        DeleteFileW((folder.path + L"zelpda.cab").c_str());
        watcher.ready = false;
        start = BenchSeconds();
        updater.StartUpdateDownload(gui, build);
        WaitForSingleObject(watcher.doneEvent, INFINITE);
        double ours = BenchSeconds() - start;
        updater.CloseUpdateDownload();
        allReady = allReady && watcher.ready;
        if (ours < oursBest) oursBest = ours;

        // The download hashes on a thread of its own while it receives: the longer of the two bounds it.
        start = BenchSeconds();
        Sha256(package.data(), package.size(), digest);
        hashBest = std::min(hashBest, BenchSeconds() - start);

        // The system's primitive, which the digest falls back on where the processor lacks SHA instructions.
        start = BenchSeconds();
        CPackageHasher system(CPackageHasher::SystemPrimitives);
        system.Add(package.data(), package.size());
        system.Finish(digest);
        systemHashBest = std::min(systemHashBest, BenchSeconds() - start);
    }
    ResetUpdateEndpoints();
    bus.DestroyQueue(gui);

    double mb = double(kPackageBytes) / (1024 * 1024);
    printf("update download, 32 MB from nginx on 127.0.0.1 (best of 3):\n");
    printf("  plain Winsock read to disk:        %7.1f ms, %6.1f MB/s\n", plainBest * 1000, mb / plainBest);
    printf("  the updater's download, verified:  %7.1f ms, %6.1f MB/s%s\n", oursBest * 1000, mb / oursBest,
           allReady ? "" : " (NOT reported ready)");
    printf("  speed of the updater / plain read: %.2fx\n", plainBest / oursBest);
    printf("  the SHA-256 alone, 32 MB in memory: %7.1f ms, %6.1f MB/s\n", hashBest * 1000, mb / hashBest);
    printf("  the system's SHA-256 primitive alone, for comparison: %7.1f ms, %6.1f MB/s%s\n", systemHashBest * 1000,
           mb / systemHashBest, CProcessorSha256::Available() ? "" : " (the digest's engine here: no SHA instructions)");
    printf("  the updater's download / the longer of the plain read and the SHA-256 alone: %.2fx (aim: 1.1 at most)\n",
           oursBest / std::max(plainBest, hashBest));
    printf("  a thread's start, CreateThread until it runs (median of 15): %.1f ms\n", ThreadStartMilliseconds());
}
