/*
 * Checks CZELPath, which builds folders and file paths from the folder of the running executable.
 * AppDir is compared with what the platform reports, called from several threads, and run from a
 * very deep folder; the later tests then use AppDir as the base of their expected paths. The deep
 * case needs a second process: the parent copies this program, starts the copy on one disabled
 * test, and reads the answer from a file whose name travels in an environment variable. The rest
 * covers joining pieces, the limit of the output buffer and the fixed names.
 */
#include "ZELCommon/ZELFile.h"
#include "ZELCommon/ZELPath.h"
#include "ZELCommon/ZELThread.h"

#include "ZELCommon/tests/StartProcess.h"
#include "ZELCommon/tests/TempFolder.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring ModulePath()
{
    // 32768 units hold the longest path the platform gives, so a module path beyond MAX_PATH is
    // not cut. The returned length bounds the text.
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    return std::wstring(buffer.data(), length);
}

std::wstring EnvironmentValue(const wchar_t* name)
{
    // With no buffer the call returns the room needed, including the closing zero, and 0 for a
    // variable that does not exist. Missing and empty variables therefore both come back as empty
    // text.
    DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return std::wstring();
    std::vector<wchar_t> value(length);
    GetEnvironmentVariableW(name, value.data(), length);
    return value.data();
}

}  // namespace

TEST(ZELPath, AppDirIsTheFolderOfTheExecutable)
{
    std::wstring dir = Wide(CZELPath::AppDir());
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(L'\\', dir.back());
    std::wstring module = ModulePath();
    size_t slash = module.rfind(L'\\');
    ASSERT_NE(std::wstring::npos, slash);
    EXPECT_TRUE(CZELString(dir.c_str()) == module.substr(0, slash + 1).c_str());
    // Folder and program name are put together again and must name an existing file, which checks
    // the folder against the disk as well as against the text.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir + module.substr(slash + 1)).c_str()));
    // The library lives beside the program here, but AppDir names the program's folder, not its own.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir + L"ZELCommon.dll").c_str()));
}

TEST(ZELPath, AppDirIsTheSameOnEveryThread)
{
    const CZELString expected = CZELPath::AppDir();
    const int threads = 8;
    // All workers share this one object on the stack, so it must outlive them. Several may count
    // at once, hence the interlocked increment; the total is read only after the waits below.
    struct Slot {
        const CZELString* expected;
        volatile long mismatches;
    } slot{&expected, 0};
    std::vector<std::unique_ptr<CZELThread>> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(new CZELThread(L"appdir", [](void* s) -> unsigned long {
            Slot* slot = static_cast<Slot*>(s);
            for (int n = 0; n < 500; ++n)
                if (CZELPath::AppDir() != *slot->expected) InterlockedIncrement(&slot->mismatches);
            return 0;
        }, &slot));
    // The threads are all built before the first is resumed, which lets their calls overlap: 8 *
    // 500 = 4000 comparisons in all.
    for (auto& worker : workers) worker->Resume();
    for (auto& worker : workers) ASSERT_TRUE(worker->WaitTermination(30000));
    EXPECT_EQ(0, slot.mismatches);
}

// Only run as the child of AppDirOfADeepFolderIsWhole: writes AppDir, in UTF-16, to the file
// named by ZEL_APPDIR_OUT.
TEST(ZELPath, DISABLED_WriteAppDirForParent)
{
    std::wstring out = EnvironmentValue(L"ZEL_APPDIR_OUT");
    if (out.empty()) GTEST_SKIP() << "run by AppDirOfADeepFolderIsWhole";
    CZELString dir = CZELPath::AppDir();
    CZELFile file(CZELString(out.c_str()), CZELFile::ModeWrite);
    ASSERT_TRUE(file.Replace());
    // Two bytes per UTF-16 unit and no closing zero; the parent divides the byte count by 2 again.
    ASSERT_TRUE(file.Write(reinterpret_cast<const unsigned char*>(dir.GetBuffer()), dir.GetLength() * 2));
}

TEST(ZELPath, AppDirOfADeepFolderIsWhole)
{
    // A copy of this program in a folder longer than 256 units, which the platform still starts: a
    // one-letter name without extension keeps the whole path inside its limit for starting programs.
    const size_t pathLength = MAX_PATH - 1;
    const std::wstring exeName = L"z";
    std::wstring module = ModulePath();
    TestSupport::TempFolder folder(L"ZELPathTest-");
    const std::wstring& base = folder.path;
    ASSERT_LT(base.size() + exeName.size() + 2, pathLength);
    // Folders of at most 100 letters, each with its separator, fill the path up to the program's name.
    std::vector<std::wstring> folders{base};
    // The units that the folder names and their separators have to fill exactly.
    size_t left = pathLength - base.size() - exeName.size();
    while (left > 1) {
        // A folder needs at least two units, a letter and its separator. With 102 left, 100
        // letters and a separator would leave 1, which nothing can fill; 99 letters leave 2 for a
        // last folder of one letter. With 101 or fewer left, one folder takes them all.
        size_t letters = left <= 101 ? left - 1 : left == 102 ? 99 : 100;  // never leave a single unit
        folders.push_back(folders.back() + std::wstring(letters, L'd') + L"\\");
        left -= letters + 1;
    }
    const std::wstring deep = folders.back();
    ASSERT_GT(deep.size(), 256u);
    // Runs from the outermost folder inwards, since CreateDirectoryW makes one level at a time.
    // The first entry is the temporary folder, which already exists, so results are not checked
    // here.
    for (const std::wstring& folder : folders) CreateDirectoryW(folder.c_str(), nullptr);

    std::wstring copy = deep + exeName;
    ASSERT_EQ(pathLength, copy.size());
    std::wstring result = base + L"appdir.bin";
    ASSERT_TRUE(CopyFileW(module.c_str(), copy.c_str(), FALSE));

    // The copy finds its libraries here through PATH.
    std::wstring oldPath = EnvironmentValue(L"PATH");
    // Changed in this process so that the child inherits it, and put back right after the start,
    // as the tests that follow run in the same process.
    SetEnvironmentVariableW(L"PATH", (Wide(CZELPath::AppDir()) + L";" + oldPath).c_str());
    SetEnvironmentVariableW(L"ZEL_APPDIR_OUT", result.c_str());
    std::wstring command = L"\"" + copy + L"\" --gtest_filter=ZELPath.DISABLED_WriteAppDirForParent"
                                          L" --gtest_also_run_disabled_tests";
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // A handle reaches the child only if it is marked inheritable. The child's test output goes to
    // NUL and does not mix with this run's.
    SetHandleInformation(nul, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = nul;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child{};
    BOOL started = TestSupport::StartProcess(copy.c_str(), command, TRUE, 0, nullptr, &startup, &child);
    // Read before the calls below, which could replace the thread's last error.
    DWORD startError = started ? 0 : GetLastError();
    SetEnvironmentVariableW(L"PATH", oldPath.c_str());
    SetEnvironmentVariableW(L"ZEL_APPDIR_OUT", nullptr);
    CloseHandle(nul);

    // Starts as a failure, so a child that never ran can't pass for one that succeeded.
    DWORD exitCode = 1;
    if (started) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.hProcess, 60000));
        // If the wait timed out, the code is that of a running process, 259, and the check for 0
        // below fails too.
        GetExitCodeProcess(child.hProcess, &exitCode);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    std::wstring written;
    CZELFile file(CZELString(result.c_str()), CZELFile::ModeRead);
    // A missing result leaves the text empty, and the comparison at the end reports it after the
    // folders are removed.
    if (file.Open()) {
        std::vector<unsigned char> bytes(file.Size());
        int got = bytes.empty() ? 0 : file.Read(bytes.data(), int(bytes.size()));
        written.assign(reinterpret_cast<const wchar_t*>(bytes.data()), size_t(got) / 2);
        file.Close();
    }
    DeleteFileW(result.c_str());
    DeleteFileW(copy.c_str());
    // From the innermost folder outwards, because RemoveDirectoryW removes only empty folders; the
    // files were deleted just before for the same reason.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) RemoveDirectoryW(folder->c_str());

    // Checked only now, so that a child that could not be started still leaves the deep folders
    // cleaned up.
    ASSERT_TRUE(started) << "CreateProcessW failed: " << startError;
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(CZELString(written.c_str()) == deep.c_str()) << "child reported a folder of " << written.size()
                                                             << " units, expected " << deep.size();
}

TEST(ZELPath, FoldersUnderTheApplicationFolder)
{
    const std::wstring app = Wide(CZELPath::AppDir());
    // GetProtoDir takes a name and a length: 3 turns "Wexyz" into "Wex", and a negative length
    // means up to the closing zero. The spelling of the name is kept, as "Wex" and "WEX" show.
    struct Case {
        const char* name;
        CZELString actual;
        std::wstring expected;
    } cases[] = {
        {"protocols", CZELPath::GetProtosDir(), app + L"Protos\\"},
        {"history", CZELPath::GetHistDir(), app + L"History\\"},
        {"one plug-in", CZELPath::GetProtoDir(L"Wex", -1), app + L"Protos\\Wex\\"},
        {"default length", CZELPath::GetProtoDir(L"WEX"), app + L"Protos\\WEX\\"},
        {"counted name", CZELPath::GetProtoDir(L"Wexyz", 3), app + L"Protos\\Wex\\"},
        {"any negative length measures", CZELPath::GetProtoDir(L"Dax", -7), app + L"Protos\\Dax\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Wide(c.actual));
    }
    // A missing name gives the protocols folder itself, then the separator; it never crashes.
    EXPECT_EQ(app + L"Protos\\\\", Wide(CZELPath::GetProtoDir(nullptr, -1)));
}

TEST(ZELPath, PathJoinsTheApplicationFolderAndThePieces)
{
    const std::wstring app = Wide(CZELPath::AppDir());
    wchar_t out[CZELPath::MaxPath];
    // The lambdas capture nothing and so convert to plain function pointers. The pieces form a
    // variable argument list that ends at the nullptr, which a caller must not leave out.
    struct Call {
        const char* name;
        int (*call)(wchar_t*);
        std::wstring expected;
    } calls[] = {
        {"two pieces", [](wchar_t* o) { return CZELPath::Path(o, CZELPath::HistDir(), L"WEX_1234_5678.zhf", nullptr); },
         app + L"History\\WEX_1234_5678.zhf"},
        {"skin file",
         [](wchar_t* o) {
             return CZELPath::Path(o, CZELPath::SkinsDir(), L"Default", CZELPath::Sep(), L"zel_stonline.png", nullptr);
         },
         app + L"Skins\\Default\\zel_stonline.png"},
        {"alert pack", [](wchar_t* o) { return CZELPath::Path(o, CZELPath::AlertsDir(), L"Classic\\", CZELPath::AlertDefFile(), nullptr); },
         app + L"Alerts\\Classic\\_alerts.ini"},
        {"settings", [](wchar_t* o) { return CZELPath::Path(o, L"settings.zel", nullptr); }, app + L"settings.zel"},
        {"no pieces", [](wchar_t* o) { return CZELPath::Path(o, nullptr); }, app},
        {"empty pieces", [](wchar_t* o) { return CZELPath::Path(o, L"", L"", nullptr); }, app},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // Filling the buffer first makes a missing closing zero show up as trailing # units in the
        // comparison.
        wmemset(out, L'#', CZELPath::MaxPath);
        int length = c.call(out);
        EXPECT_EQ(c.expected, std::wstring(out));
        // The returned length leaves out the closing zero.
        EXPECT_EQ(int(c.expected.size()), length);
    }
}

TEST(ZELPath, PathNeverWritesBeyondItsRoom)
{
    const int app = CZELPath::AppDir().GetLength();
    const int room = CZELPath::MaxPath - 1 - app;  // units left for pieces before the zero
    // At least 4 units keep the first piece of the two-piece case, room - 3, from being empty.
    if (room < 4) GTEST_SKIP() << "the program's folder is too deep for this case";
    struct Case {
        const char* name;
        int first, second;  // piece lengths, 0 = no piece
        bool fits;
    } cases[] = {
        {"exactly full", room, 0, true},
        {"full in two pieces", room - 3, 3, true},
        {"one unit over", room + 1, 0, false},
        {"over in the second piece", room - 1, 2, false},
        {"far over", room, CZELPath::MaxPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring first(size_t(c.first), L'a'), second(size_t(c.second), L'b');
        // Path is given no size and counts on MaxPath units. The 64 extra ones are a fence that
        // shows any write beyond that.
        std::vector<wchar_t> out(CZELPath::MaxPath + 64, L'#');
        int length = c.second ? CZELPath::Path(out.data(), first.c_str(), second.c_str(), nullptr)
                              : CZELPath::Path(out.data(), first.c_str(), nullptr);
        if (c.fits) {
            // The fitting cases fill the room to the last unit, so this exact length holds for
            // them; a shorter case would need its own expectation.
            EXPECT_EQ(CZELPath::MaxPath - 1, length);
            EXPECT_EQ(size_t(length), wcslen(out.data()));
            EXPECT_EQ(first + second, std::wstring(out.data() + app));
        } else {
            // A path that does not fit is dropped whole: the result is 0 and the text is empty,
            // never a cut path that might name another file.
            EXPECT_EQ(0, length);
            EXPECT_EQ(0, out[0]);
        }
        for (size_t i = CZELPath::MaxPath; i < out.size(); ++i) ASSERT_EQ(L'#', out[i]) << "unit " << i;
    }
}

TEST(ZELPath, FixedNames)
{
    // The folder names bring their own separator, so Path can put a file name straight after them;
    // a plain name such as "Default" needs Sep in between.
    struct Case {
        const char* name;
        const wchar_t* actual;
        const wchar_t* expected;
    } cases[] = {
        {"ProtosDir", CZELPath::ProtosDir(), L"Protos\\"},
        {"HistDir", CZELPath::HistDir(), L"History\\"},
        {"SkinsDir", CZELPath::SkinsDir(), L"Skins\\"},
        {"SmiliesDir", CZELPath::SmiliesDir(), L"Smilies\\"},
        {"AlertsDir", CZELPath::AlertsDir(), L"Alerts\\"},
        {"Sep", CZELPath::Sep(), L"\\"},
        {"Ast", CZELPath::Ast(), L"*"},
        {"ColorFileExt", CZELPath::ColorFileExt(), L".zcl"},
        {"SmileDefFile", CZELPath::SmileDefFile(), L"_define.ini"},
        {"AlertDefFile", CZELPath::AlertDefFile(), L"_alerts.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to stop the test first, because building a std::wstring from a null pointer is
        // undefined.
        ASSERT_NE(nullptr, c.actual);
        EXPECT_EQ(std::wstring(c.expected), std::wstring(c.actual));
    }
}
