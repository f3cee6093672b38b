/*
 * Runs the built program as a separate process in a temporary folder of its own and drives it from
 * outside through window messages, screenshots and the files it writes. A test copies the program
 * in, stores its settings, starts it, acts on its windows and then ends it, in that order, because
 * the copying step wipes the folder first. The process handles, the main window's handle and the
 * folder are the shared state: starting fills the first two, ending clears them, and window
 * searches compare against them. Steps that prepare or start the program leave a readable reason
 * in the failure text when they return false. History and settings are read straight from the
 * folder, not asked of the running program.
 */
#include "EndToEnd/tests/ZelProcess.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountsData.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/settings/SettingsStore.h"
#include "ZELCommon/tests/RemoveTree.h"
#include "ZELCommon/tests/StartProcess.h"
#include "ZELCommon/tests/UnixHost.h"

#include <fstream>
#include <iterator>

#ifndef ZEL_PROGRAM_DIR
#error "ZEL_PROGRAM_DIR: the folder of the built program"
#endif

namespace EndToEnd {

namespace {

// The main window is looked up by this class and the title below together, so a window that has
// only one of the two is not taken for it.
const wchar_t kMainClass[] = L"ZELWM_APPLICATION_CLASS";
const wchar_t kMainTitle[] = L"ZEL PDA";
const wchar_t kBubbleClass[] = L"HandheldNotificationBubble";
const wchar_t kMenuClass[] = L"ZELMENUWNDCLASS";

// Gives 0 for a window that no longer exists, since the call then leaves the variable as it was
// set.
DWORD ProcessOf(HWND window)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner;
}

// Copies a folder (both paths end with "\") with everything in it; false when a file would not copy.
bool CopyTree(const std::wstring& from, const std::wstring& to)
{
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((from + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool copied = true;
    do {
        // The continue below jumps to the loop's condition, so skipping "." and ".." still moves
        // on to the next entry. Without the skip, "." would make the function copy the folder into
        // itself without end. In the two copies the call stands before "&& copied", so one failure
        // is remembered but the remaining entries are still tried.
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            copied = CopyTree(from + name + L"\\", to + name + L"\\") && copied;
        else
            copied = CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE) && copied;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return copied;
}

// An empty result means an empty file as well as one that could not be opened.
std::string ReadFileBytes(const std::wstring& path)
{
    // All three share flags are needed because the running program may hold the file open for
    // writing, or replace it, while it is read here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

}  // namespace

// The result uses backslashes and ends with one, so callers append file names directly. For
// example "/home/me/out" becomes "\home\me\out", then "Z:\home\me\out\".
std::wstring ProgramDir()
{
    // The build writes the path in UTF-8: a clone may lie in a folder named in any language.
    std::wstring dir = TestSupport::FromUtf8(ZEL_PROGRAM_DIR);
    for (wchar_t& c : dir)
        if (c == L'/') c = L'\\';
    // A Unix path reaches the program's files through Wine's drive of the Unix root.
    if (!dir.empty() && dir[0] == L'\\') dir = L"Z:" + dir;
    if (dir.empty() || dir.back() != L'\\') dir += L'\\';
    return dir;
}

// The check runs before the clock is looked at, so it is made at least once even with 0
// milliseconds, and once more after the last sleep. The wait can therefore overrun by a sleep of
// 50 ms plus the time the check itself takes.
bool WaitUntil(const std::function<bool()>& check, DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        if (check()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
}

std::string Utf8(const std::wstring& text)
{
    // The conversion calls treat a length of 0 as an error, so empty text must leave here. With an
    // explicit length the size counts no terminating zero, and the string gets exactly the bytes
    // of the text.
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// Gets the record of a key, adding it first when it is missing, so a repeated key yields the
// existing record and not a duplicate.
ValueRecord& Put(ValueRecordList& values, const wchar_t* key)
{
    if (!values.Find(CZELString(key))) values.Add(ValueRecord(CZELString(key)));
    return *values.Find(CZELString(key));
}

ZelProcess::ZelProcess(const std::wstring& name) : name(name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs going on at the same time apart, and the name keeps apart the
    // instances within one run; two live instances with the same name would share a folder.
    // Nothing is created on disk yet.
    folder = std::wstring(temp) + L"ZelEndToEnd-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name + L"\\";
}

ZelProcess::~ZelProcess()
{
    // The process must end before the folder is removed, because Windows refuses to delete an
    // executable or a DLL that is in use.
    Kill();
    TestSupport::RemoveTree(folder);
}

// Deletes whatever the folder held, settings and history included, so it must come before
// StoreSettings and while the program is not running.
bool ZelProcess::LayOut()
{
    const std::wstring bin = ProgramDir();
    TestSupport::RemoveTree(folder);
    // The folder itself has to exist before the first copy, as CopyFileW creates no directories.
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* file : {L"Zel.exe", L"ZELCommon.dll", L"Handheld.dll", L"libstdc++-6.dll", L"libgcc_s_seh-1.dll",
                                L"libwinpthread-1.dll"}) {
        if (!CopyFileW((bin + file).c_str(), (folder + file).c_str(), FALSE)) {
            failure = "cannot copy " + Utf8(bin + file);
            return false;
        }
    }
    // The program's own plug-ins and packs, as the build lays them out beside it.
    for (const wchar_t* tree : {L"Protos", L"Skins", L"Langs", L"Alerts", L"Smilies"}) {
        if (!CopyTree(bin + tree + L"\\", folder + tree + L"\\")) {
            failure = "cannot copy " + Utf8(bin + tree);
            return false;
        }
    }
    // CopyTree succeeds on a tree that merely lacks a plug-in, so the ones the tests need are
    // looked for by name.
    for (const wchar_t* plugin : {L"Protos\\Wex\\Wex.dll", L"Protos\\Jabber\\Jabber.dll", L"Protos\\Dax\\Dax.dll"}) {
        if (GetFileAttributesW((folder + plugin).c_str()) == INVALID_FILE_ATTRIBUTES) {
            failure = "no " + Utf8(plugin) + " in the program's folder";
            return false;
        }
    }
    return true;
}

// Writes the accounts under the same key that StoredAccountByte reads back. Call it after LayOut
// and before Start, so the program finds them when it opens its settings.
bool ZelProcess::StoreSettings(const std::vector<StoredAccount>& accounts)
{
    std::vector<AccountsData::LiveAccount> live;
    // The list keeps pointers to the callers' values, which is why the loop variable is a
    // reference: a copy would be gone before Build reads it.
    for (const StoredAccount& account : accounts) live.push_back({account.protocol, &account.values});
    std::vector<unsigned char> blob;
    if (!AccountsData::Build(live, {}, {}, blob)) {
        failure = "cannot build the accounts' record";
        return false;
    }
    Services::CServicesManager bus;
    // The store is given a pointer to the bus, so the bus is declared first and destroyed last.
    CSettingsStore store(&bus, CZELString((folder + L"settings.zel").c_str()));
    int length = int(blob.size());
    store.SetBlob(GUID_PROTOCOLS_MANAGER, CZELString(L"Accounts data"), blob.data(), &length);
    // The bubble of a message shows while the program is in front too, as on a device that shows it.
    const char off = 0;
    store.SetByte(GUID_GUI, CZELString(L"Dont show if active"), &off);
    return true;
}

bool ZelProcess::Start()
{
    if (HWND other = FindWindowW(kMainClass, kMainTitle)) {
        failure = "another copy of the program runs on this display (process " + std::to_string(ProcessOf(other)) +
                  "): this one would hand over to it and end";
        return false;
    }
    // The quotes keep the path in one piece when the temporary folder's name has spaces.
    std::wstring commandLine = L"\"" + folder + L"Zel.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!TestSupport::StartProcess(nullptr, commandLine, FALSE, 0, folder.c_str(), &startup, &process)) {
        failure = "cannot start Zel.exe (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    mainWindow = nullptr;
    WaitUntil(
        [&] {
            // The wait also stops when the process has ended, so a crash at startup is reported at
            // once and not after 30 seconds. That is why the result of WaitUntil is ignored and
            // the window handle decides.
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) return true;
            HWND window = FindWindowW(kMainClass, kMainTitle);
            // The owner is compared because another copy may have opened a window with the same
            // class and title since the check above.
            if (window && ProcessOf(window) == process.dwProcessId && IsWindowVisible(window)) mainWindow = window;
            return mainWindow != nullptr;
        },
        30000);
    if (!mainWindow) {
        failure = Running() ? "the main window never showed" : "the program ended before its main window showed";
        return false;
    }
    return true;
}

bool ZelProcess::Running() const
{
    // A wait of 0 only looks at the state: a process handle is signalled once the process has
    // ended, so a timeout means it still runs. Before Start and after Quit or Kill the handle is
    // null and the answer is false.
    return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
}

// Asks the program to close and gives it the stated time before it is killed. True means it ended
// by itself or was not running; false means it had to be killed.
bool ZelProcess::Quit(DWORD milliseconds)
{
    if (!process.hProcess) return true;
    if (mainWindow) PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    bool ended = WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
    if (!ended) Kill();
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    process = PROCESS_INFORMATION();
    mainWindow = nullptr;
    return ended;
}

void ZelProcess::Kill()
{
    if (!process.hProcess) return;
    TerminateProcess(process.hProcess, 99);
    // Termination is only requested by the call above; waiting lets the system release the
    // program's files before the folder is deleted or reused.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Clearing the handles makes a second call do nothing, so the destructor can follow an earlier
    // Kill or Quit.
    process = PROCESS_INFORMATION();
    mainWindow = nullptr;
}

// Finds the frontmost visible top-level window of the process, apart from the main one. A null
// class matches every class, and an empty accept function takes the first window that fits.
HWND ZelProcess::FindWindowOfProgram(const wchar_t* windowClass, const std::function<bool(HWND)>& accept) const
{
    // The callback has to be a plain function pointer and so can capture nothing; what it needs
    // travels in this struct through the LPARAM.
    struct Search {
        const ZelProcess* self;
        const wchar_t* windowClass;
        const std::function<bool(HWND)>* accept;
        HWND found;
    } search{this, windowClass, &accept, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(context);
            if (window == s.self->mainWindow || ProcessOf(window) != s.self->process.dwProcessId ||
                !IsWindowVisible(window))
                return TRUE;
            wchar_t name[128] = L"";
            GetClassNameW(window, name, 128);
            if (s.windowClass && _wcsicmp(name, s.windowClass) != 0) return TRUE;
            if (*s.accept && !(*s.accept)(window)) return TRUE;
            s.found = window;
            return FALSE;
        },
        LPARAM(&search));
    return search.found;
}

namespace {

// Gives the first visible edit control among all descendants of the window, not just its direct
// children, or null.
HWND FindEdit(HWND parent)
{
    HWND found = nullptr;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM context) -> BOOL {
            wchar_t name[32] = L"";
            GetClassNameW(child, name, 32);
            if (_wcsicmp(name, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
            *reinterpret_cast<HWND*>(context) = child;
            return FALSE;
        },
        LPARAM(&found));
    return found;
}

}  // namespace

// The chat is recognised by holding a visible edit control and not by its class, so another dialog
// of the program with such a control would match too.
HWND ZelProcess::ChatWindow() const
{
    return FindWindowOfProgram(nullptr, [](HWND window) { return FindEdit(window) != nullptr; });
}

HWND ZelProcess::Bubble() const
{
    return FindWindowOfProgram(kBubbleClass);
}

// Lists the windows of other processes that cover part of this one, a line for each with class,
// title and rectangle. Empty text means nothing covers it, or that the window is null or has no
// rectangle.
std::wstring ZelProcess::OtherProgramsWindowsOver(HWND window) const
{
    struct Search {
        DWORD program;
        HWND window;
        RECT area;
        std::wstring found;
    } search{process.dwProcessId, window, {}, {}};
    if (!window || !GetWindowRect(window, &search.area)) return L"";
    // Top-level windows come front to back: those before the window are in front of it.
    EnumWindows(
        [](HWND other, LPARAM context) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(context);
            if (other == s.window) return FALSE;
            RECT rect = {}, overlap = {};
            // IntersectRect fails when the shared area is empty, so windows that only touch do not
            // count: (0,0)-(100,100) and (100,0)-(200,100) share an edge but no pixel.
            if (!IsWindowVisible(other) || ProcessOf(other) == s.program || !GetWindowRect(other, &rect) ||
                !IntersectRect(&overlap, &rect, &s.area))
                return TRUE;
            wchar_t windowClass[128] = L"", title[128] = L"";
            GetClassNameW(other, windowClass, 128);
            // An icon Wine handed to the display's tray shows inside that tray, not where Win32 has it.
            if (wcscmp(windowClass, L"__winex11_tray_icon") == 0) return TRUE;
            GetWindowTextW(other, title, 128);
            s.found += std::wstring(windowClass) + L" \"" + title + L"\" (" + std::to_wstring(rect.left) + L"," +
                       std::to_wstring(rect.top) + L")-(" + std::to_wstring(rect.right) + L"," +
                       std::to_wstring(rect.bottom) + L")\n";
            return TRUE;
        },
        LPARAM(&search));
    return search.found;
}

// Saves the picture under the instance's name and the label, and hands it back too when the caller
// passes an image.
bool ZelProcess::Screenshot(HWND window, const wchar_t* label, TestSupport::Image* image)
{
    TestSupport::Image captured;
    if (!window || !TestSupport::CaptureAsShown(window, &captured)) return false;
    std::wstring file = name + L"-" + label + L".png";
    TestSupport::WriteFileBytes(TestSupport::ScreenshotPath(file.c_str()), TestSupport::EncodePng(captured));
    if (image) *image = captured;
    return true;
}

// Gives -1 when the window could not be captured, which keeps that apart from a count of 0. The
// top byte of each pixel is masked off, so the colour passed in must have it zero.
int ZelProcess::CountMainPixels(uint32_t rgb)
{
    TestSupport::Image image;
    if (!mainWindow || !TestSupport::CaptureWindow(mainWindow, false, &image)) return -1;
    int count = 0;
    for (uint32_t pixel : image.pixels)
        if ((pixel & 0xFFFFFF) == rgb) ++count;
    return count;
}

// Keys are numbered from 0, left to right. True means the click was posted, not that the bubble
// has acted on it.
bool ZelProcess::PressBubbleKey(int index)
{
    HWND bubble = Bubble();
    TestSupport::Image image;
    if (!bubble || !Screenshot(bubble, L"bubble", &image)) return false;
    // The keys are the bubble's button-face boxes along its bottom: the lowest row that has them.
    const uint32_t face = TestSupport::Rgb(GetSysColor(COLOR_BTNFACE));
    for (int y = image.height - 1; y >= 0; --y) {
        int key = -1;
        for (int x = 0; x < image.width;) {
            if ((image.At(x, y) & 0xFFFFFF) != face) {
                ++x;
                continue;
            }
            int end = x;
            while (end < image.width && (image.At(end, y) & 0xFFFFFF) == face) ++end;
            // Runs narrower than 8 pixels are passed over without being counted, because the key
            // number only grows when the width test holds. With runs at 10 to 49 and 60 to 99,
            // index 1 skips the first and clicks at x = (60 + 100) / 2 = 80.
            if (end - x >= 8 && ++key == index) {
                // A key below the screen's edge is out of the pen's reach.
                POINT onScreen = {(x + end) / 2, y};
                ClientToScreen(bubble, &onScreen);
                if (onScreen.y >= GetSystemMetrics(SM_CYSCREEN)) return false;
                const LPARAM point = MAKELPARAM((x + end) / 2, y);
                PostMessageW(bubble, WM_LBUTTONDOWN, MK_LBUTTON, point);
                PostMessageW(bubble, WM_LBUTTONUP, 0, point);
                return true;
            }
            x = end;
        }
        // Once a row has shown a key, higher rows are not searched, so an index beyond that row's
        // keys fails here.
        if (key >= 0) return false;
    }
    return false;
}

bool ZelProcess::SendFromChat(const std::wstring& text)
{
    HWND chat = ChatWindow();
    HWND composer = chat ? FindEdit(chat) : nullptr;
    if (!composer) return false;
    // The text is sent, not posted: the system carries it into the other process, and the call
    // returns after the box has taken it. The Return posted next therefore finds the text in
    // place.
    SendMessageW(composer, WM_SETTEXT, 0, LPARAM(text.c_str()));
    PostMessageW(composer, WM_CHAR, L'\r', 0);
    return true;
}

HWND ZelProcess::ChatFocus() const
{
    HWND chat = ChatWindow();
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    // GetFocus would only see the calling thread's own windows, so the focus is asked of the
    // thread that owns the chat.
    if (!chat || !GetGUIThreadInfo(GetWindowThreadProcessId(chat, nullptr), &thread)) return nullptr;
    return thread.hwndFocus;
}

void ZelProcess::PressKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    // The low 1 is the repeat count; the two top bits say that the key was down before and is now
    // being released, as in a real key-up.
    PostMessageW(window, WM_KEYUP, key, 1 | 0xC0000000);
}

HWND ZelProcess::Menu() const
{
    return FindWindowOfProgram(kMenuClass);
}

// The point is in the main window's client coordinates. WindowFromPoint takes whatever window lies
// on top there, so nothing else may cover the spot.
bool ZelProcess::OpenMenuAt(POINT point)
{
    ClientToScreen(mainWindow, &point);
    HWND list = WindowFromPoint(point);
    if (!list) return false;
    POINT inList = point;
    ScreenToClient(list, &inList);
    // The button's press picks the row; a hold reaches the list as WM_CONTEXTMENU. No release: on
    // a desktop that makes a second WM_CONTEXTMENU, and a second menu over the first.
    PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(inList.x, inList.y));
    // This message carries screen coordinates, while the button press above carries those of the
    // list's client area; hence the two points.
    PostMessageW(list, WM_CONTEXTMENU, WPARAM(list), MAKELPARAM(point.x, point.y));
    return WaitUntil([&] { return Menu() != nullptr; }, 5000);
}

// Presses Down the given number of times, then Return: 3 gives three Downs and a Return, and 0
// only the Return. Success means that the menu has closed, not that a particular command has run.
bool ZelProcess::ChooseMenuItem(int below)
{
    HWND menu = Menu();
    if (!menu) return false;
    auto press = [menu](WPARAM key) {
        PostMessageW(menu, WM_KEYDOWN, key, 0);
        // The menu acts on the release.
        PostMessageW(menu, WM_KEYUP, key, 0);
    };
    for (int i = 0; i < below; ++i) press(VK_DOWN);
    press(VK_RETURN);
    return WaitUntil([&] { return Menu() == nullptr; }, 5000);
}

// Looks for a visible descendant whose whole text equals the given one; the window's own title is
// not considered. The buffer holds 255 characters and a zero, so a longer text cannot match.
bool ZelProcess::ShowsText(HWND window, const std::wstring& text)
{
    struct Search {
        const std::wstring* text;
        bool found;
    } search{&text, false};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM context) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(context);
            if (!IsWindowVisible(child)) return TRUE;
            wchar_t shown[256] = L"";
            DWORD_PTR copied = 0;
            // GetWindowTextW does not fetch a control's text from another process, so the message
            // is sent directly. The timeout keeps a hung program from blocking the test.
            if (SendMessageTimeoutW(child, WM_GETTEXT, 256, LPARAM(shown), SMTO_ABORTIFHUNG, 2000, &copied) &&
                *s.text == shown)
                s.found = true;
            return !s.found;
        },
        LPARAM(&search));
    return search.found;
}

// Searches the raw bytes for the text in UTF-8, so a part of a longer message matches as well, and
// an empty text matches as soon as there is any history file.
bool ZelProcess::HistoryHolds(const std::wstring& text) const
{
    const std::string wanted = Utf8(text);
    const std::wstring history = folder + L"History\\";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((history + L"*.zhf").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        found = ReadFileBytes(history + entry.cFileName).find(wanted) != std::string::npos;
    } while (!found && FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// Reads all history files whose name contains the contact's name, so "Ann" also takes in the files
// of "Anna". The result is all or nothing: one header or record that does not decode empties the
// list, which then looks the same as no history.
std::vector<HistoryRecord> ZelProcess::HistoryRecords(const std::wstring& contactName) const
{
    std::vector<HistoryRecord> records;
    const std::wstring history = folder + L"History\\";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((history + L"*" + contactName + L"*.zhf").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return records;
    bool whole = true;
    do {
        const std::string bytes = ReadFileBytes(history + entry.cFileName);
        const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
        HistoryHeader header;
        if (HistoryFormat::DecodeHeader(data, bytes.size(), header).result != HistoryOk) {
            whole = false;
            break;
        }
        for (size_t at = header.GetSize(); at < bytes.size();) {
            const size_t left = bytes.size() - at;
            HistoryRecord record;
            // The order of these tests matters. The length is read only once a full head is known
            // to be there, and the subtraction then cannot wrap below zero. With 20 bytes left and
            // a head of, say, 8, a body of up to 12 is accepted.
            if (left < HistoryFormat::RecordHeadBytes ||
                HistoryFormat::RecordBodyLength(data + at) > left - HistoryFormat::RecordHeadBytes ||
                !HistoryFormat::DecodeRecordBody(data + at + HistoryFormat::RecordHeadBytes,
                                                 HistoryFormat::RecordBodyLength(data + at), record)) {
                whole = false;
                break;
            }
            records.push_back(record);
            at += HistoryFormat::RecordHeadBytes + HistoryFormat::RecordBodyLength(data + at);
        }
    } while (whole && FindNextFileW(search, &entry));
    FindClose(search);
    if (!whole) records.clear();
    return records;
}

// Adds up the sizes given by the directory search without opening the files; 0 also stands for no
// matching file.
unsigned long long ZelProcess::HistoryBytes(const std::wstring& contactName) const
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"History\\*" + contactName + L"*.zhf").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    unsigned long long bytes = 0;
    do {
        // The size comes in two 32-bit halves, and the cast must precede the shift to keep the
        // high one: high 1 and low 5 make 4294967301.
        bytes += (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return bytes;
}

// Gives -1 when the settings, the account or the key is missing, or when the value is not exactly
// one byte long.
int ZelProcess::StoredAccountByte(const ZEL_GUID& protocol, const wchar_t* key) const
{
    Services::CServicesManager bus;
    CSettingsStore store(&bus, CZELString((folder + L"settings.zel").c_str()));
    int size = 0;
    if (!store.GetValueSize(GUID_PROTOCOLS_MANAGER, CZELString(L"Accounts data"), &size) || size <= 0) return -1;
    std::vector<unsigned char> blob(static_cast<size_t>(size));
    unsigned length = unsigned(size);
    store.GetBlob(GUID_PROTOCOLS_MANAGER, CZELString(L"Accounts data"), blob.data(), &length);
    AccountsData::Parsed parsed = AccountsData::Parse(blob.data(), length);
    for (const AccountsData::StoredRecord& record : parsed.records) {
        // The first record of the protocol decides the answer; a second account of the same
        // protocol is not looked at.
        if (!(record.protocol == protocol)) continue;
        ValueRecordList values;
        if (!AccountsData::ReadValues(record, values)) return -1;
        const ValueRecord* value = values.Find(CZELString(key));
        return value && value->GetLength() == 1 ? int(value->ReadByte()) : -1;
    }
    return -1;
}

}  // namespace EndToEnd
