// The file browser: its texts and paths as tables, the listing of a temporary tree that stands in
// for the device's root, and the dialog driven by messages from a script in its modal loop.
#include "Zel/prefs/FileBrowserDialog.h"

#include "Handheld/FileSystemRoot.h"
#include "Zel/prefs/FileBrowserModel.h"
#include "Zel/prefs/PreferencesPage.h"
#include "ZELCommon/tests/TempFolder.h"
#include "ZELCommon/tests/UiTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using TestSupport::Scripted;

namespace {

// Makes a file of exactly `size` bytes, replacing one already there. The folder must exist first,
// as CreateFileW creates none, so the tests make their folders before calling this.
void MakeFile(const std::wstring& path, size_t size, bool hidden = false)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string bytes(size, 'x');
    DWORD written = 0;
    // A zero size needs no write, since CREATE_ALWAYS has already left the file empty.
    if (size) WriteFile(file, bytes.data(), DWORD(size), &written, nullptr);
    CloseHandle(file);
    if (hidden) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

// Keeps the order of the entries, so a comparison with its result checks the sorting as well as
// the contents.
std::vector<std::wstring> Names(const std::vector<FileBrowser::Entry>& entries)
{
    std::vector<std::wstring> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

// Points the device root at a folder for the life of the scope. Declared after the TempFolder it
// uses, it is destroyed first, so the root is released before the folder's own destructor runs. It
// ends by passing null, not the earlier root, so scopes must not be nested.
class RootScope {
public:
    explicit RootScope(const std::wstring& folder) { SetDeviceRootFolder(folder.c_str()); }
    ~RootScope() { SetDeviceRootFolder(nullptr); }
};

// The browser with a script and with readers for its controls: 1022 is the list and 1032 the box
// of path entries. The steps must be set before DoModal, because the script starts during the
// dialog's initialisation.
class ScriptedBrowser : public Scripted<FileBrowserDialog> {
public:
    using Scripted<FileBrowserDialog>::Scripted;
    void OnInitDialog() override
    {
        // The base class finishes its own initialisation before the script is started, so the
        // steps act on a dialog that is set up.
        Scripted<FileBrowserDialog>::OnInitDialog();
        StartScript();
    }
    HWND Item(int id) const { return GetDlgItem(id); }
    // Reads the first column of each row from top to bottom; iSubItem stays 0 from the zeroed
    // item.
    std::vector<std::wstring> RowTexts()
    {
        std::vector<std::wstring> rows;
        HWND list = Item(1022);
        for (int i = 0; i < int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); ++i) {
            wchar_t text[MAX_PATH] = L"";
            LVITEMW item = {};
            item.pszText = text;
            item.cchTextMax = MAX_PATH;
            SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
            rows.push_back(text);
        }
        return rows;
    }
    // Reads one cell of the list. In this browser column 0 is the name, 1 the size text and 2 the
    // date.
    std::wstring Cell(int row, int column)
    {
        wchar_t text[MAX_PATH] = L"";
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(Item(1022), LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
        return text;
    }
    // Sets both states on this row and clears none elsewhere. A caller that needs a real change of
    // selection clears the old one first, as the Enter test does.
    void SelectRow(int row)
    {
        LVITEMW state = {};
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(Item(1022), LVM_SETITEMSTATE, WPARAM(row), LPARAM(&state));
    }
    // Gives the path entries from the root down, with the leading spaces that show their depth.
    std::vector<std::wstring> PathTexts()
    {
        std::vector<std::wstring> texts;
        HWND paths = Item(1032);
        for (int i = 0; i < int(SendMessageW(paths, CB_GETCOUNT, 0, 0)); ++i) {
            wchar_t text[MAX_PATH] = L"";
            SendMessageW(paths, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            texts.push_back(text);
        }
        return texts;
    }
};

}  // namespace

TEST(FileBrowserModel, TextsAndPaths)
{
    // The unit changes only above its limit: 1024 is still written as a plain number, and 1025
    // becomes 1.00K. Likewise 1048577 is one more than 1024 * 1024. These values do not tell
    // rounding from cutting off, as 1025 / 1024 is about 1.001 either way.
    EXPECT_EQ(FileBrowser::SizeText(1024), L"1024");
    EXPECT_EQ(FileBrowser::SizeText(1025), L"1.00K");
    EXPECT_EQ(FileBrowser::SizeText(1048577), L"1.00M");
    EXPECT_EQ(FileBrowser::SizeText(0), L"0");

    std::vector<FileBrowser::Entry> entries = {{L"b", 0, {}}, {L"A", 0, {}}, {L"a", 0, {}}};
    FileBrowser::SortByName(entries);
    // This result alone would also fit a stable sort that ignores case, because "A" precedes "a"
    // in the input. The tree test settles it: there "Zeta" comes before "alpha", so capitals sort
    // ahead of small letters.
    EXPECT_EQ(Names(entries), (std::vector<std::wstring>{L"A", L"a", L"b"}));

    EXPECT_EQ(FileBrowser::PathEntries(L"\\"), std::vector<std::wstring>{L"\\"});
    // Each level is indented by two more spaces, 0, 2 and 4 here, and the closing backslash adds
    // no empty entry.
    EXPECT_EQ(FileBrowser::PathEntries(L"\\My Documents\\Sounds\\"),
              (std::vector<std::wstring>{L"\\", L"  My Documents", L"    Sounds"}));
    // The index counts as the rows of PathEntries do: 0 is the root, and 2 keeps two folders below
    // it. The result ends in a backslash, so a name can be joined to it directly.
    EXPECT_EQ(FileBrowser::CutAt(L"\\A\\B\\C\\", 0), L"\\");
    EXPECT_EQ(FileBrowser::CutAt(L"\\A\\B\\C\\", 2), L"\\A\\B\\");
    EXPECT_EQ(FileBrowser::Parent(L"\\A\\B\\"), L"\\A\\");
    // The root is its own parent, so going up from it stays there.
    EXPECT_EQ(FileBrowser::Parent(L"\\"), L"\\");
    // The semicolon after the last type adds no empty type, and an empty text gives an empty list,
    // which List is given as "" to mean every file.
    EXPECT_EQ(FileBrowser::Types(L"*.wav;*.ini;"), (std::vector<std::wstring>{L"*.wav", L"*.ini"}));
    EXPECT_TRUE(FileBrowser::Types(L"").empty());

    // The type's ending is added unless the name already has it in the same case, so "NOTES.TXT"
    // gains a second ending. An empty type adds nothing. Two dots inside a name, as in "a..b", are
    // allowed, since only a name that is itself a dot entry leads to another folder.
    const struct {
        const wchar_t* name;
        const wchar_t* type;
        const wchar_t* path;  // null: refused
    } saves[] = {{L"notes", L"*.txt", L"\\D\\notes.txt"},     {L"notes.txt", L"*.txt", L"\\D\\notes.txt"},
                 {L"NOTES.TXT", L"*.txt", L"\\D\\NOTES.TXT.txt"}, {L"", L"*.txt", nullptr},
                 {L"log", L"", L"\\D\\log"},
                 // A name is one file of the folder shown: nothing that leads elsewhere or to a device.
                 {L"..\\up", L"*.txt", nullptr}, {L"..", L"", nullptr}, {L".", L"", nullptr},
                 {L"sub\\name", L"*.txt", nullptr}, {L"\\top", L"*.txt", nullptr}, {L"a/b", L"*.txt", nullptr},
                 {L"C:name", L"*.txt", nullptr}, {L"name:stream", L"*.txt", nullptr}, {L"NUL", L"*.txt", nullptr},
                 {L"com1.txt", L"*.txt", nullptr}, {L"*.txt", L"*.txt", nullptr}, {L"a?", L"*.txt", nullptr},
                 {L"a..b", L"*.txt", L"\\D\\a..b.txt"},
                 {L"100%", L"*.txt", L"\\D\\100%.txt"}};
    for (const auto& save : saves) {
        std::wstring path;
        // The path is new for each row, so a result left over from the row before cannot pass the
        // check.
        const bool made = FileBrowser::SavePath(L"\\D\\", save.name, save.type, path);
        EXPECT_EQ(made, save.path != nullptr) << save.name;
        if (save.path) {
            EXPECT_EQ(path, save.path);
        }
    }
    // Nothing past MAX_PATH: a long name or folder does nothing.
    std::wstring out = L"unchanged";
    // With MAX_PATH at 260, the folder and name already make 3 + 260 = 263 characters before any
    // ending is added.
    EXPECT_FALSE(FileBrowser::SavePath(L"\\D\\", std::wstring(MAX_PATH, L'n'), L"*.txt", out));
    EXPECT_FALSE(FileBrowser::Child(L"\\D\\", std::wstring(MAX_PATH, L'f'), out));
    // One string serves both refused calls, so this shows that neither of them writes to its
    // output when it fails.
    EXPECT_EQ(out, L"unchanged");
}

TEST(FileBrowserModel, ListsATreeUnderTheDeviceRoot)
{
    TestSupport::TempFolder tree{L"FileBrowserTree"};
    // The names below are joined to tree.path without a separator, so it has to end in a
    // backslash.
    RootScope root(tree.path);
    CreateDirectoryW((tree.path + L"Zeta").c_str(), nullptr);
    CreateDirectoryW((tree.path + L"alpha").c_str(), nullptr);
    CreateDirectoryW((tree.path + L"secret").c_str(), nullptr);
    SetFileAttributesW((tree.path + L"secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(tree.path + L"b.txt", 1024);
    MakeFile(tree.path + L"C.txt", 1025);
    MakeFile(tree.path + L"x.wav", 10);
    // Matches "*.txt", so only its hidden attribute can keep it out of the first listing. x.wav,
    // which is not hidden, tests the type filter in the same way.
    MakeFile(tree.path + L"h.txt", 1, true);
    // RealPath puts the root's folder in place of the leading backslash, and DevicePath turns a
    // real path back.
    EXPECT_EQ(FileBrowser::RealPath(L"\\alpha\\"), tree.path + L"alpha\\");
    EXPECT_EQ(FileBrowser::DevicePath(tree.path + L"alpha\\x"), L"\\alpha\\x");
    // A path that only begins with the root's folder but climbs out of it lies elsewhere.
    EXPECT_EQ(FileBrowser::DevicePath(tree.path + L"alpha\\..\\x"), L"\\x");
    EXPECT_EQ(FileBrowser::DevicePath(tree.path + L"..\\x"), L"");
    // The first ".." cancels "alpha" and the second leaves the root, so the result is empty. The
    // dots have to be resolved before the path is compared with the root's folder.
    EXPECT_EQ(FileBrowser::DevicePath(tree.path + L"alpha\\..\\..\\x"), L"");

    std::vector<FileBrowser::Entry> folders, files;
    // The type filters files only: both visible folders are listed although neither ends in
    // ".txt".
    ASSERT_TRUE(FileBrowser::List(L"\\", L"*.txt", false, folders, files));
    EXPECT_EQ(Names(folders), (std::vector<std::wstring>{L"Zeta", L"alpha"}));
    EXPECT_EQ(Names(files), (std::vector<std::wstring>{L"C.txt", L"b.txt"}));
    // The vectors still hold the first listing, so the exact comparisons below also show that List
    // replaces their contents and does not append.
    ASSERT_TRUE(FileBrowser::List(L"\\", L"", true, folders, files));
    EXPECT_EQ(Names(folders), (std::vector<std::wstring>{L"Zeta", L"alpha", L"secret"}));
    EXPECT_EQ(Names(files), (std::vector<std::wstring>{L"C.txt", L"b.txt", L"h.txt", L"x.wav"}));
    // A folder that does not exist is reported as a failure, not as an empty listing.
    EXPECT_FALSE(FileBrowser::List(L"\\gone\\", L"", false, folders, files));
}

TEST(FileBrowserDialogTest, OpensSavesAndRemembersTheFolder)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::TempFolder tree{L"FileBrowserDialog"};
    RootScope root(tree.path);
    // The chosen path and the view outlast a dialog, so the test starts from a reset, and the
    // first run then opens at the root.
    FileBrowserReset();
    CreateDirectoryW((tree.path + L"Sounds").c_str(), nullptr);
    MakeFile(tree.path + L"Sounds\\ring.wav", 1048577);
    MakeFile(tree.path + L"Sounds\\hidden.wav", 5, true);
    MakeFile(tree.path + L"top.wav", 3);
    HWND host = TestSupport::CreateHostWindow(240, 320);
    TestSupport::WindowScope scope(host);

    {
        ScriptedBrowser dialog(L"*.wav;", FileBrowserDialog::ModeOpen);
        dialog.steps = {[&] {
            EXPECT_EQ(dialog.RowTexts(), (std::vector<std::wstring>{L"Sounds", L"top.wav"}));
            EXPECT_EQ(dialog.PathTexts(), std::vector<std::wstring>{L"\\"});
            // 1019 is the button that goes up one folder. It is disabled at the root, which has
            // nothing above it, and enabled inside "Sounds".
            EXPECT_FALSE(IsWindowEnabled(dialog.Item(1019)));
            dialog.Activate();  // the first row, a folder, opens
            EXPECT_EQ(dialog.Folder(), L"\\Sounds\\");
            EXPECT_EQ(dialog.PathTexts(), (std::vector<std::wstring>{L"\\", L"  Sounds"}));
            EXPECT_TRUE(IsWindowEnabled(dialog.Item(1019)));
            EXPECT_EQ(dialog.RowTexts(), std::vector<std::wstring>{L"ring.wav"});
            dialog.RunMenuCommand(FileBrowserDialog::MenuShowAll);
            EXPECT_EQ(dialog.RowTexts(), (std::vector<std::wstring>{L"hidden.wav", L"ring.wav"}));
            // The command is a switch, so a second run hides hidden.wav again. That puts ring.wav
            // back in row 0, whose size is read below; with hidden.wav in front, the cell would
            // show its 5 bytes.
            dialog.RunMenuCommand(FileBrowserDialog::MenuShowAll);
            dialog.RunMenuCommand(FileBrowserDialog::MenuDetailsView);
            EXPECT_EQ(GetWindowLongW(dialog.Item(1022), GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
            EXPECT_EQ(dialog.Cell(0, 1), L"1.00M");
            SendMessageW(dialog.Item(1019), BM_CLICK, 0, 0);
            EXPECT_EQ(dialog.Folder(), L"\\");
            // Folders are listed before files, so row 0 at the root is "Sounds". Opening it makes
            // ring.wav row 0, and activating that ends the dialog with IDOK, so the script needs
            // no EndDialog.
            dialog.SelectRow(0);
            dialog.Activate();
            dialog.SelectRow(0);
            dialog.Activate();
        }};
        EXPECT_EQ(dialog.DoModal(FileBrowserDialog::TemplateId, PreferencesModule(), host), IDOK);
        EXPECT_EQ(FileBrowserLastPath(), L"\\Sounds\\ring.wav");
        EXPECT_EQ(FileBrowserLastRealPath(), tree.path + L"Sounds\\ring.wav");
        // The details view chosen in the script is still in force after the dialog has closed.
        EXPECT_EQ(FileBrowserViewMode(), 1);
    }
    {
        // The next run opens in the last chosen file's folder; a save name gets the type's ending.
        ScriptedBrowser dialog(L"*.txt;", FileBrowserDialog::ModeSave);
        dialog.steps = {[&] {
            EXPECT_EQ(dialog.Folder(), L"\\Sounds\\");
            wchar_t typed[32] = L"";
            GetWindowTextW(dialog.Item(1056), typed, 32);
            // The name field starts with the type itself, without the semicolon of the list passed
            // in.
            EXPECT_STREQ(typed, L"*.txt");
            // The capital ending differs from "*.txt" in case, so ".txt" is added as in the
            // SavePath table.
            SetWindowTextW(dialog.Item(1056), L"NOTES.TXT");
            dialog.Activate();
        }};
        EXPECT_EQ(dialog.DoModal(FileBrowserDialog::TemplateId, PreferencesModule(), host), IDOK);
        EXPECT_EQ(FileBrowserLastPath(), L"\\Sounds\\NOTES.TXT.txt");
    }
    FileBrowserReset();
}

// Opened for a file the caller holds, the browser starts in that file's folder; details view shows
// its first row below the header at once, and the date column holds a whole date. At 96 and 192 dpi;
// the screenshots are saved under bin\screenshots.
TEST(FileBrowserDialogTest, StartsInTheHeldFilesFolderAndShowsDetailsWhole)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::TempFolder tree{L"FileBrowserStart"};
    RootScope root(tree.path);
    CreateDirectoryW((tree.path + L"Sounds").c_str(), nullptr);
    MakeFile(tree.path + L"Sounds\\ring.wav", 1048577);
    MakeFile(tree.path + L"Sounds\\chime.wav", 10);
    MakeFile(tree.path + L"top.wav", 3);
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        // Declared before the host window, so the window is created while this density is in
        // force.
        TestSupport::DpiScope density(dpi);
        // With nothing remembered, the starting folder can come only from the path passed to the
        // constructor.
        FileBrowserReset();
        // 240 by 320 at 96 dpi and 480 by 640 at 192. The multiplication must come first, as 10 /
        // 3 alone would be cut to 3.
        HWND host = TestSupport::CreateHostWindow(dpi * 5 / 2, dpi * 10 / 3);
        TestSupport::WindowScope scope(host);
        // The held file is given by its real path, while Folder() answers with a device path.
        ScriptedBrowser dialog(L"*.wav;", FileBrowserDialog::ModeOpen, tree.path + L"Sounds\\ring.wav");
        dialog.steps = {[&] {
                            EXPECT_EQ(dialog.Folder(), L"\\Sounds\\");
                            EXPECT_EQ(dialog.RowTexts(), (std::vector<std::wstring>{L"chime.wav", L"ring.wav"}));
                            dialog.RunMenuCommand(FileBrowserDialog::MenuDetailsView);
                        },
                        [&] {
                            // Shown (a modal dialog shows itself only once its queue is idle), and
                            // what was drawn reaches the screen before it is read.
                            ShowWindow(dialog, SW_SHOW);
                            // Sleeping alone would leave the paint messages waiting, so this step
                            // pumps them itself for 300 ms, with a short sleep whenever the queue
                            // is empty.
                            const ULONGLONG end = GetTickCount64() + 300;
                            while (GetTickCount64() < end) {
                                MSG message;
                                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                                    TranslateMessage(&message);
                                    DispatchMessageW(&message);
                                }
                                Sleep(5);
                            }
                        },
                        [&] {
            HWND list = dialog.Item(1022);
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            HWND header = HWND(SendMessageW(list, LVM_GETHEADER, 0, 0));
            ASSERT_NE(header, nullptr);
            RECT headerRect = {}, row = {};
            GetWindowRect(header, &headerRect);
            // The header's rectangle is in screen coordinates and the row's in those of the list's
            // client area, so the header is converted before the two are compared. The count of 2
            // covers the rectangle's two corners.
            MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&headerRect), 2);
            // LVM_GETITEMRECT reads from `left` which part of the row to measure, here all of it,
            // and then overwrites the rectangle.
            row.left = LVIR_BOUNDS;
            ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, LPARAM(&row)));
            EXPECT_TRUE(GetWindowLongW(header, GWL_STYLE) & WS_VISIBLE);
            // A row that began above the header's lower edge would be partly covered by it.
            EXPECT_GE(row.top, headerRect.bottom);
            // The date column is wider than the date it shows.
            const std::wstring date = dialog.Cell(0, 2);
            // The measured width is that of the text alone, without the cell's margins, so the
            // column has to be strictly wider.
            const int width = int(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, LPARAM(date.c_str())));
            EXPECT_GT(int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 2, 0)), width);
            std::wstring name = L"zel_file_browser_details_" + std::to_wstring(dpi) + L".png";
            TestSupport::SaveScreenshot(dialog, false, name.c_str());
            ::EndDialog(dialog, IDCANCEL);
        }};
        EXPECT_EQ(dialog.DoModal(FileBrowserDialog::TemplateId, PreferencesModule(), host), IDCANCEL);
    }
    FileBrowserReset();
}

// Enter, the device's action key, does what the left soft key does: it opens the folder or chooses
// the file of the selected row, and in save mode takes the typed name. A run that ended on Enter
// without choosing would hand the caller the path an earlier run chose, and a save would then
// write over that file.
TEST(FileBrowserDialogTest, EnterActsAsTheLeftSoftKey)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::TempFolder tree{L"FileBrowserEnter"};
    RootScope root(tree.path);
    CreateDirectoryW((tree.path + L"Sounds").c_str(), nullptr);
    MakeFile(tree.path + L"Sounds\\ring.wav", 10);
    MakeFile(tree.path + L"top.wav", 3);
    HWND host = TestSupport::CreateHostWindow(240, 320);
    TestSupport::WindowScope scope(host);
    // The keys are posted, not sent, so they pass through the modal loop, where a dialog's
    // handling of Enter takes place. They are handled only after the step returns, so the outcome
    // is read in a later step.
    auto pressEnter = [](HWND control) {
        SetFocus(control);
        PostMessageW(control, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageW(control, WM_KEYUP, VK_RETURN, 0xC01C0001);
    };
    // The earlier path differs from the one each run should choose, so a path left over from the
    // earlier run cannot pass for a new choice.
    const struct {
        const char* what;
        int mode;
        const wchar_t* earlier;  // the path a run before this one chose
        int row;                 // the row selected before Enter on the list; -1: Enter in the name field
        const wchar_t* typed;
        const wchar_t* folderAfter;  // the folder the browser shows after Enter, when it stays open
        const wchar_t* chosen;       // the path the run chooses, when Enter ends it
    } cases[] = {
        {"open: a folder row opens", FileBrowserDialog::ModeOpen, L"\\top.wav", 0, nullptr, L"\\Sounds\\", nullptr},
        {"open: a file row is chosen", FileBrowserDialog::ModeOpen, L"\\Sounds\\ring.wav", 1, nullptr, nullptr,
         L"\\top.wav"},
        {"save: the typed name is taken", FileBrowserDialog::ModeSave, L"\\top.wav", -1, L"scheme", nullptr,
         L"\\scheme.ini"},
        {"save: a folder row opens", FileBrowserDialog::ModeSave, L"\\top.wav", 0, nullptr, L"\\Sounds\\", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileBrowserReset();
        // The earlier run leaves its path behind, as it does between callers.
        {
            ScriptedBrowser earlier(L"*.wav;", FileBrowserDialog::ModeOpen);
            earlier.steps = {[&] {
                const std::wstring path = c.earlier;
                // Cuts after the last backslash: "\Sounds\ring.wav" gives the folder "\Sounds\"
                // and the name "ring.wav", and "\top.wav" gives the root.
                earlier.GoTo(path.substr(0, path.rfind(L'\\') + 1));
                const std::vector<std::wstring> rows = earlier.RowTexts();
                for (size_t i = 0; i < rows.size(); ++i)
                    if (rows[i] == path.substr(path.rfind(L'\\') + 1)) earlier.SelectRow(int(i));
                earlier.Activate();
            }};
            ASSERT_EQ(earlier.DoModal(FileBrowserDialog::TemplateId, PreferencesModule(), host), IDOK);
            ASSERT_EQ(FileBrowserLastPath(), c.earlier);
        }
        // Holding top.wav makes the run start at the root even when the earlier one ended in
        // "Sounds". Row 0 is then the folder and, in open mode, row 1 is top.wav.
        ScriptedBrowser dialog(c.mode == FileBrowserDialog::ModeSave ? L"*.ini;" : L"*.wav;", c.mode,
                               tree.path + L"top.wav");
        std::wstring folderAfter;
        dialog.steps = {[&] {
                            if (c.row >= 0) {
                                // Chosen afresh, as the arrow keys would: the first row starts selected.
                                LVITEMW none = {};
                                none.stateMask = LVIS_SELECTED;
                                // An index of -1 applies the change to every row, and the mask
                                // limits it to the selection, so the focus is left alone.
                                SendMessageW(dialog.Item(1022), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
                                dialog.SelectRow(c.row);
                                pressEnter(dialog.Item(1022));
                            } else {
                                SetWindowTextW(dialog.Item(1056), c.typed);
                                pressEnter(dialog.Item(1056));
                            }
                        },
                        [&] {
                            // Matters only when Enter left the browser open. When Enter chose a
                            // file, the dialog has ended with IDOK and folderAfter is not checked.
                            folderAfter = dialog.Folder();
                            ::EndDialog(dialog, IDCANCEL);
                        }};
        const int result = dialog.DoModal(FileBrowserDialog::TemplateId, PreferencesModule(), host);
        if (c.chosen) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(FileBrowserLastPath(), c.chosen);
        } else {
            // IDCANCEL comes from the script's second step, so it shows that the browser was still
            // open after Enter. Opening a folder chooses nothing, so the earlier path must still
            // be the last one.
            EXPECT_EQ(result, IDCANCEL) << "Enter ended the browser";
            EXPECT_EQ(folderAfter, c.folderAfter);
            EXPECT_EQ(FileBrowserLastPath(), c.earlier);
        }
    }
    FileBrowserReset();
}
