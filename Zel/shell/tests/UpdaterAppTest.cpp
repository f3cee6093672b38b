// The updater's reports in the application: an offer reaches the notifier only with its package's
// digest, "OK" on a ready package hands its quoted path to the installer and closes the window,
// and a package that no longer matches is deleted instead.
// Winsock before windows.h, which the application brings; the web site needs it.
#include <winsock2.h>

#include "Zel/shell/tests/AppTestSupport.h"

#include "Zel/shell/tests/UpdaterTestSupport.h"
#include "Zel/net/tests/PeerSupport.h"
#include "Zel/shell/updater/PackageDigest.h"
#include "Zel/shell/updater/UpdateEndpoints.h"
#include "Zel/shell/updater/UpdateReports.h"
#include "Zel/shell/updater/VersionUpdater.h"
#include "Handheld/Notification.h"
#include "Handheld/Shell.h"
#include "ZELCommon/ZELSystemInfo.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <functional>
#include <string>
#include <vector>

using namespace AppTest;

namespace {

// Keeps the path of the running program up to and including its last backslash and appends name.
// Without a backslash, npos + 1 wraps to 0 and the name stands alone.
std::wstring BesideTheTests(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// Every test gets its own running application, with a package on disk that matches digest. The
// endpoints, the installer's path and the environment variable belong to the process, not to the
// fixture, so TearDown has to put them back for the next test.
class UpdaterApp : public ::testing::Test {
protected:
    UpdaterApp() : folder(L"UpdaterAppTest") {}
    void SetUp() override
    {
        // Comes before the application is started, since the tests work with its window.
        ZEL_REQUIRE_DISPLAY();
        run.reset(new AppRun(folder));
        ASSERT_TRUE(run->started);
        installerLog = folder.path + L"installer.log";
        // Set before any test starts the installer, because a child process receives its
        // environment at its start.
        SetEnvironmentVariableW(L"ZEL_TEST_INSTALLER_LOG", installerLog.c_str());
        SetCabInstaller(BesideTheTests(L"ZelTestInstaller.exe").c_str());
        // Clears the count of earlier tests, so that the 0 or 1 expected below belongs to the
        // current test.
        ResetCabInstallerLog();
        package = std::string(40000, 'z');
        package[123] = 'q';
        folder.Write(L"zelpda.cab", package);
        // Taken from the same bytes that were just written, so an offer with this digest fits the
        // file until a test changes one of them.
        ASSERT_TRUE(Sha256(package.data(), package.size(), digest));
    }
    // Also runs when SetUp stopped at a failed assertion, so it uses nothing that SetUp may not
    // have made, such as run.
    void TearDown() override
    {
        ResetUpdateEndpoints();
        SetCabInstaller(nullptr);
        SetEnvironmentVariableW(L"ZEL_TEST_INSTALLER_LOG", nullptr);
    }

    CApplication& App() { return run->App(); }
    // The update offers the notifier holds, oldest first.
    std::vector<NotificationEntry> Offers()
    {
        // Copies the entries, so a caller's result stays as it was while the notifier's own list
        // changes.
        std::vector<NotificationEntry> offers;
        const CZELArray<NotificationEntry>& entries = App().Resources()->Notifier().Entries();
        for (int i = 0; i < entries.GetCount(); ++i)
            if (entries[i].kind == NK_UPDATE_AVAILABLE || entries[i].kind == NK_UPDATE_READY) offers.push_back(entries[i]);
        return offers;
    }
    // Counts both kinds together: an offer to download that is still listed and the later offer to
    // install make 2.
    size_t UpdateRequests() { return Offers().size(); }
    // The bodies of the warnings the notifier holds, oldest first.
    std::vector<std::wstring> Warnings()
    {
        std::vector<std::wstring> bodies;
        const CZELArray<NotificationEntry>& entries = App().Resources()->Notifier().Entries();
        // A text without a buffer becomes an empty string, because a wstring must not be built
        // from a null pointer.
        for (int i = 0; i < entries.GetCount(); ++i)
            if (entries[i].kind == NK_WARNING)
                bodies.emplace_back(entries[i].body.GetBuffer() ? entries[i].body.GetBuffer() : L"",
                                    size_t(entries[i].body.GetLength()));
        return bodies;
    }
    // The command line the installer was started with, once it has written it.
    std::wstring InstallerLine()
    {
        std::string bytes;
        // The result of the wait is not looked at: if nothing is written in time, the line stays
        // empty and the caller's EndsWith check fails.
        PumpUntil([&] { return !(bytes = TestSupport::TempFolder::Read(installerLog)).empty(); });
        // The log holds wide characters, so the byte count is divided by their size.
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }
    // The quotes are part of what is expected: without them a folder with a blank in its name
    // would split the path into two arguments.
    std::wstring QuotedCab() { return L"\"" + folder.path + L"zelpda.cab\""; }
    static bool EndsWith(const std::wstring& text, const std::wstring& end)
    {
        // The sizes are compared first; with a shorter text the subtraction would wrap and compare
        // would throw.
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    // Puts a report into the application's queue as the updater would, without a server. The tests
    // then pump messages until the notifier shows the effect.
    void ReportToGui(int code, CRefObject* p1) { run->bus.SendMessage(App().GuiQueue(), GUID_GUI, code, p1, nullptr, false); }

    // Declared before run and therefore destroyed after it, so the application is gone before its
    // folder object is.
    AppFolder folder;
    std::unique_ptr<AppRun> run;
    std::wstring installerLog;
    std::string package;
    PackageDigest digest;
    // One above the running program's own version, so it counts as newer whatever version the
    // tests are built with.
    const unsigned build = CZELSystemInfo::ZELVersion() + 1;
};

}  // namespace

TEST_F(UpdaterApp, AReadyPackageThatMatchesGoesToTheInstallerAndTheWindowCloses)
{
    ReportToGui(GUIMSG_UPDATE_READY, new CUpdateOffer(build, digest));
    ASSERT_TRUE(PumpUntil([&] { return UpdateRequests() == 1; }));
    // A copy, because the vector that Offers returns is gone at the end of this statement.
    const NotificationEntry request = Offers().back();
    EXPECT_EQ(request.item, int(build));
    EXPECT_EQ(request.kind, int(NK_UPDATE_READY));

    // Fetched before the install closes the window, so that the wait below can ask about this very
    // handle.
    HWND window = run->Window();
    // false asks for the install of a package that is ready; true, as in the download test below,
    // accepts the offer to download.
    App().OnUpdateReady(int(build), false);
    EXPECT_EQ(GetCabInstallerLog(nullptr, 0), 1);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    std::wstring line = InstallerLine();
    EXPECT_TRUE(EndsWith(line, QuotedCab())) << line;
}

// An installer that does not start leaves the program running with the package kept, and says so.
TEST_F(UpdaterApp, AnInstallerThatDoesNotStartIsTold)
{
    // Replaces the installer chosen in SetUp with a path where no program lies; the package itself
    // still matches its digest.
    SetCabInstaller(BesideTheTests(L"NoSuchInstaller.exe").c_str());
    ReportToGui(GUIMSG_UPDATE_READY, new CUpdateOffer(build, digest));
    ASSERT_TRUE(PumpUntil([&] { return UpdateRequests() == 1; }));

    App().OnUpdateReady(int(build), false);
    // Gives a close request time to be handled. Without the pause the window could still exist
    // merely because its message was waiting.
    PumpFor(200);
    EXPECT_TRUE(IsWindow(run->Window()));
    EXPECT_EQ(TestSupport::TempFolder::Read(folder.path + L"zelpda.cab"), package);
    // Comparing the whole list also shows that there was exactly one warning.
    EXPECT_EQ(Warnings(), std::vector<std::wstring>{L"New version of ZEL PDA (" + std::to_wstring(build) +
                                                    L") could not be installed"});
}

TEST_F(UpdaterApp, APackageChangedSinceItWasReadyIsDeletedNotInstalled)
{
    ReportToGui(GUIMSG_UPDATE_READY, new CUpdateOffer(build, digest));
    ASSERT_TRUE(PumpUntil([&] { return UpdateRequests() == 1; }));
    package[20000] ^= 1;
    // One bit differs and the size is the same, so the digest is what gives the change away.
    folder.Write(L"zelpda.cab", package);

    App().OnUpdateReady(int(build), false);
    PumpFor(200);
    EXPECT_EQ(GetCabInstallerLog(nullptr, 0), 0);
    EXPECT_TRUE(IsWindow(run->Window()));
    EXPECT_FALSE(TestSupport::FileExists(folder.path + L"zelpda.cab"));
    // No log file means that the installer did not run, beside the count that says it was not
    // started.
    EXPECT_FALSE(TestSupport::FileExists(installerLog));
    // He pressed "install" and waits: he is told why nothing happens.
    EXPECT_EQ(Warnings(), std::vector<std::wstring>{L"New version of ZEL PDA (" + std::to_wstring(build) +
                                                    L") was loaded damaged and has been deleted"});
}

TEST_F(UpdaterApp, AnOfferWithoutItsDigestIsNotShown)
{
    // A bare number carries the build but no digest to hold a package against, so neither kind of
    // offer may appear.
    ReportToGui(GUIMSG_UPDATE_AVAILABLE, NewValue(intptr_t(build)));
    ReportToGui(GUIMSG_UPDATE_READY, NewValue(intptr_t(build)));
    // The good offer is sent last and for another build: its arrival shows that the queue is being
    // served, and its number tells it from the two that must stay out.
    ReportToGui(GUIMSG_UPDATE_AVAILABLE, new CUpdateOffer(build + 1, digest));
    ASSERT_TRUE(PumpUntil([&] { return UpdateRequests() == 1; }));
    PumpFor(100);
    EXPECT_EQ(UpdateRequests(), 1u);
    EXPECT_EQ(Offers().back().item, int(build + 1));
    // The install of a build never offered with a digest is refused, and the package it did not
    // look at is not called damaged.
    App().OnUpdateReady(int(build), false);
    // The file from SetUp is still in the folder, so the refusal comes from the missing digest and
    // not from a missing package.
    EXPECT_EQ(GetCabInstallerLog(nullptr, 0), 0);
    EXPECT_TRUE(IsWindow(run->Window()));
    EXPECT_TRUE(Warnings().empty());
}

// The whole road against nginx (the check over TLS): an account online asks, the offer is accepted, the package comes,
// is verified and offered for install, and "OK" hands it to the installer.
TEST_F(UpdaterApp, FromTheOfferThroughTheDownloadToTheInstaller)
{
    ASSERT_TRUE(PeerTest::IsTestCATrusted()) << PeerTest::TestCAFailure();
    UpdaterTest::WebSite site;
    ASSERT_TRUE(site.Start()) << site.nginx.Failure();
    ASSERT_TRUE(site.StartSecure(PeerTest::TestCertDir())) << site.secure.Failure();
    std::string served = UpdaterTest::MakePackage(150000);
    site.Offer(build, served);
    UpdateEndpoints endpoints;
    endpoints.version.host = endpoints.download.host = CZELString(L"127.0.0.1");
    // The check goes to the TLS port and the download to the plain one: the package is held
    // against the digest that came over the verified connection.
    endpoints.version.port = site.SecurePort();
    endpoints.download.port = site.Port();
    SetUpdateEndpoints(endpoints);
    // Removes the package that SetUp wrote, so the file compared below can have come from the
    // download alone.
    DeleteFileW((folder.path + L"zelpda.cab").c_str());

    // Starts the check by the window's own message and not by a call to the updater, so the
    // window's part is tested as well.
    PostMessageW(run->Window(), CApplicationBase::WM_APP_UPDATE_CHECK, 0, 0);
    // Waits for the check to be closed too, not just for its offer, so the download starts with no
    // check open.
    ASSERT_TRUE(PumpUntil([&] { return UpdateRequests() == 1 && App().Updater().OpenChecks() == 0; }));
    EXPECT_EQ(Offers().back().kind, int(NK_UPDATE_AVAILABLE));
    EXPECT_EQ(Offers().back().item, int(build));

    App().OnUpdateReady(int(build), true);
    // The count is 2 because OnUpdateReady was called directly and the first offer is still listed
    // beside the new one.
    ASSERT_TRUE(PumpUntil([&] { return UpdateRequests() == 2 && !App().Updater().HasDownload(); }));
    EXPECT_EQ(Offers().back().kind, int(NK_UPDATE_READY));
    EXPECT_EQ(TestSupport::TempFolder::Read(folder.path + L"zelpda.cab"), served);

    HWND window = run->Window();
    App().OnUpdateReady(int(build), false);
    EXPECT_EQ(GetCabInstallerLog(nullptr, 0), 1);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    std::wstring line = InstallerLine();
    EXPECT_TRUE(EndsWith(line, QuotedCab())) << line;
}

// A download the user asked for that brings no good package: he is told, and nothing is kept that a
// later start, or "OK", would take for the package.
TEST_F(UpdaterApp, ADownloadThatBringsNoGoodPackageTellsTheUser)
{
    UpdaterTest::WebSite site;
    // The plain site is enough here: the offer is posted by hand, so no check over TLS takes
    // place.
    ASSERT_TRUE(site.Start()) << site.nginx.Failure();
    const std::string offered = UpdaterTest::MakePackage(150000);
    PackageDigest offeredDigest;
    ASSERT_TRUE(Sha256(offered.data(), offered.size(), offeredDigest));
    const std::string number = std::to_string(build);
    const std::wstring wideNumber = std::to_wstring(build);
    std::string other = offered;
    // One changed bit at the same size, so the download runs to its end and fails at the digest.
    other[77777] ^= 1;
    // The order matters: the second case removes the file that the first one put on the server.
    const struct {
        const char* name;
        std::function<void()> serve;
        std::wstring text;
    } cases[] = {
        {"another package than the one offered", [&] { site.Put("pda/zelpda" + number + ".cab", other); },
         L"New version of ZEL PDA (" + wideNumber + L") was loaded damaged and has been deleted"},
        {"no package on the server", [&] { site.Remove("pda/zelpda" + number + ".cab"); },
         L"New version of ZEL PDA (" + wideNumber + L") could not be loaded"},
    };
    UpdateEndpoints endpoints;
    endpoints.download.host = CZELString(L"127.0.0.1");
    endpoints.download.port = site.Port();
    SetUpdateEndpoints(endpoints);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW((folder.path + L"zelpda.cab").c_str());
        c.serve();
        // The digest is that of the offered package, whatever the server hands out in this case.
        ReportToGui(GUIMSG_UPDATE_AVAILABLE, new CUpdateOffer(build, offeredDigest));
        HandheldNotificationLog shown;
        ASSERT_TRUE(PumpUntil([&] {
            HandheldGetNotificationLog(&shown);
            // Looks for the question in the text, since in the second round the bubble of the
            // first failure may still be showing.
            return shown.popup && std::wstring(shown.html).find(L"Download now?") != std::wstring::npos;
        }));

        // "OK" on the offer.
        SendMessageW(shown.sink, WM_COMMAND, CNotifier::CommandOpen, 0);
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<std::wstring> warnings = Warnings();
            // The notifier keeps the warnings of earlier rounds, so the newest one is compared.
            // The two texts differ, so an old warning cannot end the second wait too early.
            return !App().Updater().HasDownload() && !warnings.empty() && warnings.back() == c.text;
        })) << "the failed download was not told";
        EXPECT_TRUE(PumpUntil([&] {
            HandheldGetNotificationLog(&shown);
            return shown.popup && std::wstring(shown.html) == c.text;
        }));
        // Has the bubble painted now, before its picture is taken.
        UpdateWindow(shown.bubble);
        // The picture's number is the index of the case, 0 or 1, found from its address in the
        // array.
        TestSupport::SaveScreenshot(shown.bubble, false,
                                    (L"UpdaterAppFailed_" + std::to_wstring(&c - cases) + L".png").c_str());
        // Unlike a direct call of OnUpdateReady, "OK" in the bubble takes the offer off the list,
        // and the failed download adds no new one.
        EXPECT_EQ(UpdateRequests(), 0u);
        EXPECT_FALSE(TestSupport::FileExists(folder.path + L"zelpda.cab"));
        // Asks for the install although no package was kept: no installer may start, and the
        // window stays.
        App().OnUpdateReady(int(build), false);
        EXPECT_EQ(GetCabInstallerLog(nullptr, 0), 0);
        EXPECT_TRUE(IsWindow(run->Window()));
    }
}
