// The real program as a user runs it, for the whole-program tests: a private copy of the program's
// folder (Zel.exe, its libraries, the real Wex, Jabber and Dax plug-ins, skins, packs and language
// modules) with stored settings prepared before the start, the program started as its own process,
// and what it honestly shows from outside: its windows, their pixels (written as screenshots too),
// the bubble's keys, the chat's composer, and the files it leaves (history, settings).
//
// The program is single-instance by its main window's class and title on the display: a test that
// starts it fails at once when another program's window of that class stands, rather than talk to
// that one. Window tests take the display in turn (RESOURCE_LOCK display), and the networks run one
// after another in this one test program, so no two copies meet.
#pragma once

#include "Zel/core/history/HistoryFileFormat.h"
#include "Zel/core/settings/ValueRecordList.h"
#include "ZELCommon/ZELGuid.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace EndToEnd {

// The folder of the built program (ZEL_PROGRAM_DIR) as a Windows path ending with "\".
std::wstring ProgramDir();

// Waits until check holds, checking every 50 ms; false when it did not within milliseconds.
bool WaitUntil(const std::function<bool()>& check, DWORD milliseconds = 15000);

// UTF-8 bytes of a wide text.
std::string Utf8(const std::wstring& text);

// One account of the stored "Accounts data": its protocol and values.
struct StoredAccount {
    ZEL_GUID protocol;
    ValueRecordList values;
};
ValueRecord& Put(ValueRecordList& values, const wchar_t* key);

class ZelProcess {
public:
    // name: the copy's folder under the temporary folder, and the screenshots' prefix.
    explicit ZelProcess(const std::wstring& name);
    ~ZelProcess();

    // The copy of the program folder; false (with Failure()) when a part is missing.
    bool LayOut();
    // Stores the accounts and the interface settings the tests need, as an earlier run would have.
    bool StoreSettings(const std::vector<StoredAccount>& accounts);

    // Starts Zel.exe and waits for its main window; false with Failure() telling why.
    bool Start();
    // Asks the program to quit as the user does (its window closed) and waits for it to end.
    bool Quit(DWORD milliseconds = 20000);
    bool Running() const;
    // Ends the program if it still runs (a failed test).
    void Kill();

    HWND MainWindow() const { return mainWindow; }
    // A visible top-level window of the program with that class (null: any), other than the main one.
    HWND FindWindowOfProgram(const wchar_t* windowClass, const std::function<bool(HWND)>& accept = nullptr) const;
    // The chat window: the program's visible window holding an edit control.
    HWND ChatWindow() const;
    // The notification bubble, while one shows.
    HWND Bubble() const;
    // The visible windows of other programs in front of window and over part of it, one line each
    // (class, title and rectangle); empty when the user sees all of it.
    std::wstring OtherProgramsWindowsOver(HWND window) const;

    // The client area of window, saved as <name>-<label>.png among the screenshots.
    bool Screenshot(HWND window, const wchar_t* label, TestSupport::Image* image = nullptr);
    // Pixels of the main window's client area exactly of colour (0x00RRGGBB).
    int CountMainPixels(uint32_t rgb);

    // Presses the bubble's key of that index as the pen does; false when no bubble or key shows on
    // the screen.
    bool PressBubbleKey(int index);
    // Types text into the chat's composer and sends it with Enter.
    bool SendFromChat(const std::wstring& text);
    // The control of the chat that has the keyboard, null for none.
    HWND ChatFocus() const;
    // A key pressed and released on window, as the keyboard hands it to the control in focus.
    static void PressKey(HWND window, WPARAM key);

    // The program's popup menu, while one shows.
    HWND Menu() const;
    // Holds the pen on the list at a point of the main window's client area, as for a row's menu,
    // and waits for the menu.
    bool OpenMenuAt(POINT point);
    // Chooses the item that many rows below the first of the showing menu, by keys.
    bool ChooseMenuItem(int below);
    // A visible control of window reads text, word for word.
    static bool ShowsText(HWND window, const std::wstring& text);

    // Whether a history file of the copy holds the UTF-8 bytes of text.
    bool HistoryHolds(const std::wstring& text) const;
    // The records of the history files whose names hold contactName, in file order; empty when
    // there is none or one cannot be read whole. The program opens a history file unshared to
    // append to it: an append that meets this reading fails, and its message is not kept.
    std::vector<HistoryRecord> HistoryRecords(const std::wstring& contactName) const;
    // The size of those files together, from the folder's listing, without opening them.
    unsigned long long HistoryBytes(const std::wstring& contactName) const;
    // The one-byte account value key of the first stored account of protocol, read back from the
    // settings file; -1 when absent.
    int StoredAccountByte(const ZEL_GUID& protocol, const wchar_t* key) const;

    const std::wstring& Folder() const { return folder; }
    const std::string& Failure() const { return failure; }

private:
    std::wstring name;
    std::wstring folder;
    std::string failure;
    PROCESS_INFORMATION process = {};
    HWND mainWindow = nullptr;
};

}  // namespace EndToEnd
