/*
 * Shows a contact's stored messages in a log view that holds only a window of the history, with
 * search, saving and deletion on top. shown keeps the file position of each record in the log, in
 * paragraph order, and olderLeft and newerLeft tell whether records lie outside it. ShowFrom is
 * where the log is refilled and these three are brought into line. Scrolling to an edge, a find
 * that leaves the log and the end of a save all come back to it, while paging holds off edge
 * reports during a refill.
 */
#include "Zel/chat/MessageHistoryDialog.h"

#include "Zel/chat/KeyboardScrollHook.h"
#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/prefs/FileBrowserDialog.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "ZELCommon/StdText.h"

#include <algorithm>

namespace {

// Made hidden in OnInitDialog, then shown and hidden together by ToggleFindBar.
const int kFindBar[] = {MessageHistoryDialog::IdFindLabel, MessageHistoryDialog::IdFindText,
                        MessageHistoryDialog::IdFindGo, MessageHistoryDialog::IdWholeWord,
                        MessageHistoryDialog::IdWholeWordLabel, MessageHistoryDialog::IdMatchCase,
                        MessageHistoryDialog::IdMatchCaseLabel};

// Posted by the log's edge, so the log is refilled once it is done moving.
const UINT kShowPageMessage = WM_APP + 1;

const unsigned long long kStart = CHistoryPages::Start;
// Names no record, so it also serves as "not found" and as "no record to focus".
const unsigned long long kEnd = CHistoryPages::End;

// Converts in two passes, the first only to learn the size. Empty text is a success of its own,
// since WideCharToMultiByte fails on a length of 0. A short write counts as a failure.
bool WriteUtf8(HANDLE file, const std::wstring& text)
{
    if (text.empty()) return true;
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &utf8[0], size, nullptr, nullptr);
    DWORD written = 0;
    return WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr) && written == utf8.size();
}

}  // namespace

MessageHistoryDialog::MessageHistoryDialog(int contact, IChatLogHost* chatHost, IHistoryDialogServices* services,
                                           const HistoryPlace& place)
    : contact(contact), chatHost(chatHost), services(services), place(place), pages(place), log(nullptr),
      findBarShown(false),
      tookScrollKeys(false), previousScrollTarget(nullptr)
{
}

MessageHistoryDialog::~MessageHistoryDialog()
{
    // The keys go back to whoever had them, none included: a hook left aimed at this dialog would
    // outlive it.
    if (tookScrollKeys) KeyboardScrollHook::SetTarget(previousScrollTarget);
    delete log;
}

void MessageHistoryDialog::OnInitDialog()
{
    SkinnedDialog::OnInitDialog();
    SetWindowTextW(hwnd, GuiText(54).GetBuffer() ? GuiText(54).GetBuffer() : L"History");
    HINSTANCE instance = GetModuleHandleW(nullptr);
    struct Control {
        int id;
        const wchar_t* cls;
        DWORD style;
        RECT units;
        CZELString text;
    } controls[] = {
        {IdFindLabel, L"STATIC", SS_LEFT, {2, 0, 156, 8}, GuiText(212)},
        // Long search texts scroll sideways instead of wrapping.
        {IdFindText, L"EDIT", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, {4, 9, 141, 21}, CZELString()},
        {IdFindGo, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, {141, 9, 155, 21}, CZELString(L"->")},
        {IdWholeWord, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, {4, 22, 14, 32}, CZELString()},
        {IdWholeWordLabel, L"STATIC", SS_LEFT, {16, 22, 72, 30}, GuiText(213)},
        {IdMatchCase, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, {74, 22, 84, 32}, CZELString()},
        {IdMatchCaseLabel, L"STATIC", SS_LEFT, {86, 22, 156, 30}, GuiText(214)},
    };
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    // The bar is laid out for a 158-unit screen; a wider font squeezes it sideways to the client's width.
    RECT barUnits = {0, 0, 158, 0};
    MapDialogRect(hwnd, &barUnits);
    RECT client = {};
    GetClientRect(hwnd, &client);
    // Where 158 units map to 316 pixels on a client 240 wide, barWidth is 240, and a right edge at
    // 141 units, 282 pixels, moves to 214. Heights are not squeezed.
    const int barWidth = barUnits.right > client.right && client.right > 0 ? client.right : barUnits.right;
    for (Control& c : controls) {
        RECT r = c.units;
        MapDialogRect(hwnd, &r);
        r.left = MulDiv(r.left, barWidth, barUnits.right);
        r.right = MulDiv(r.right, barWidth, barUnits.right);
        // Made without WS_VISIBLE, so the bar stays hidden until ToggleFindBar. For a child window
        // the menu argument carries the control's id.
        HWND control = CreateWindowExW(0, c.cls, c.text.GetBuffer() ? c.text.GetBuffer() : L"", WS_CHILD | c.style,
                                       r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd,
                                       reinterpret_cast<HMENU>(INT_PTR(c.id)), instance, nullptr);
        if (font) SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
    }
    SetSoftKeys();
    client = ClientAboveBar();
    log = CChatLogView::Create(hwnd, client, this);
    MessageWindowSettings* settings = chatHost ? chatHost->GetSettings() : nullptr;
    if (settings && settings->volumeForScroll) {
        // The hook sends WM_VSCROLL to the dialog, and OnMessage hands it to the log. The window
        // that had the keys before is kept for the destructor.
        previousScrollTarget = KeyboardScrollHook::SetTarget(hwnd);
        tookScrollKeys = true;
    }
    OnScreenSizeChanged();
    Reload();
}

// Reads the newest records only to learn where the first of them starts; ShowFrom then reads them
// again and fills the log. A history that cannot be opened or holds nothing leaves an empty log.
void MessageHistoryDialog::Reload()
{
    if (!log) return;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    shown.clear();
    olderLeft = newerLeft = false;
    CZELArray<ChatLogEntry> entries;
    std::vector<unsigned long long> at;
    if (pages.Open(contact) == HistoryOk) pages.Older(kEnd, ShownRecords, ShownUnits, entries, at);
    if (at.empty()) {
        log->ClearAll();
    } else {
        ShowFrom(at.front(), kEnd);
    }
    SetCursor(previous);
}

// Fills the log with up to ShownRecords records starting at first, and puts the caret on focus if
// that record is among them. Newer gives the records after a position, so the one before first is
// looked up and used as the starting point; with none before it, reading starts at kStart.
void MessageHistoryDialog::ShowFrom(unsigned long long first, unsigned long long focus)
{
    CZELArray<ChatLogEntry> entries, probe;
    std::vector<unsigned long long> at, before, after;
    pages.Older(first, 1, ShownUnits, probe, before);
    pages.Newer(before.empty() ? kStart : before.front(), ShownRecords, ShownUnits, entries, at);
    if (at.empty() && !before.empty()) {
        // Nothing from there on any more: the file shrank under the dialog. Its newest records show.
        before.clear();
        pages.Older(kEnd, ShownRecords, ShownUnits, entries, at);
        if (!at.empty()) pages.Older(at.front(), 1, ShownUnits, probe, before);
    }
    // Asks for a single record past the end, just to learn whether there is one.
    if (!at.empty()) pages.Newer(at.back(), 1, ShownUnits, probe, after);
    olderLeft = !before.empty();
    newerLeft = !after.empty();
    shown = at;
    // Clearing and filling move the log, which could report an edge and ask for yet another page.
    paging = true;
    log->ClearAll();
    log->AddEntries(entries, true);
    auto it = std::find(shown.begin(), shown.end(), focus);
    if (it != shown.end() && log->State()) {
        // At the top of the log, where the user was reading.
        log->State()->ClearSelection();
        // One paragraph stands for one record, so an index in shown is a paragraph number: with
        // shown 10, 20, 30 and focus 20, the caret goes to paragraph 1.
        log->State()->caret = TextPosition{int(it - shown.begin()), 0, 0};
        log->EnsureCaretVisible();
    }
    paging = false;
}

// Moves the start of the log back by up to one page. If ShownRecords were 100 and PageRecords 30,
// the log would start 30 records earlier and lose its 30 newest. The caret goes to the record that
// was first, so the user reads on from there.
void MessageHistoryDialog::ShowOlder()
{
    if (!log || !olderLeft || shown.empty()) return;
    CZELArray<ChatLogEntry> entries;
    std::vector<unsigned long long> at;
    // Half the units leave room in ShowFrom's full allowance for records that were already shown.
    pages.Older(shown.front(), PageRecords, ShownUnits / 2, entries, at);
    if (at.empty()) olderLeft = false;
    else ShowFrom(at.front(), shown.front());
}

void MessageHistoryDialog::ShowNewer()
{
    if (!log || !newerLeft || shown.empty()) return;
    CZELArray<ChatLogEntry> entries, earlier;
    std::vector<unsigned long long> at, earlierAt;
    pages.Newer(shown.back(), PageRecords, ShownUnits / 2, entries, at);
    if (at.empty()) {
        // The record seen by the earlier probe is gone, so the log stops asking for more.
        newerLeft = false;
        return;
    }
    // The log then ends with the new page.
    pages.Older(at.back(), ShownRecords - 1, ShownUnits / 2, earlier, earlierAt);
    ShowFrom(earlierAt.empty() ? at.back() : earlierAt.front(), shown.back());
}

// Edge 0 is the older end, any other value the newer one. Several reports may be queued before the
// first is handled, so the message handler and ShowOlder or ShowNewer test again.
void MessageHistoryDialog::OnLogEdge(int edge)
{
    if (paging || !hwnd || !(edge == 0 ? olderLeft : newerLeft)) return;
    PostMessageW(hwnd, kShowPageMessage, WPARAM(edge), 0);
}

LRESULT MessageHistoryDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kShowPageMessage) {
        // Only while the log still stands at that edge: it may have moved on since.
        if (!log) return 0;
        const int position = log->GetScrollPos();
        if (wParam == 0 && position <= log->GetScrollMinRange()) ShowOlder();
        // The end is reached when the last page is in view: with a maximum of 500 and a page of
        // 100, from position 400 on.
        if (wParam == 1 && position + log->GetScrollPage() >= log->GetScrollMaxRange()) ShowNewer();
        return 0;
    }
    if (message == WM_VSCROLL && log) SendMessageW(*log, WM_VSCROLL, wParam, lParam);
    return SkinnedDialog::OnMessage(message, wParam, lParam);
}

// With the find bar shown the log starts just below the match-case box, which is in the bar's
// lowest row; otherwise it takes the whole area above the soft keys.
void MessageHistoryDialog::OnScreenSizeChanged()
{
    if (!log) return;
    RECT client = ClientAboveBar();
    if (findBarShown) {
        RECT box;
        GetWindowRect(GetDlgItem(IdMatchCase), &box);
        // From screen to client coordinates; a RECT is passed as its two corner points.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&box), 2);
        client.top = box.bottom + UI::HIDPI_ScaleY(1);
    }
    MoveWindow(*log, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
}

void MessageHistoryDialog::ToggleFindBar()
{
    findBarShown = !findBarShown;
    for (int id : kFindBar) ShowWindow(GetDlgItem(id), findBarShown ? SW_SHOW : SW_HIDE);
    // Enter in the bar, as one ends typing what to look for, looks for it instead of ending the dialog.
    SendMessageW(hwnd, DM_SETDEFID, findBarShown ? IdFindGo : IDOK, 0);
    // The log's place and the left soft key's caption both depend on findBarShown, so both are
    // renewed after it changes.
    OnScreenSizeChanged();
    SetSoftKeys();
}

int MessageHistoryDialog::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    caption = GuiText(key == SoftKeyLeft ? (findBarShown ? 216 : 215) : 246);
    return 1;
}

void MessageHistoryDialog::OnSoftKey(TSoftKey key)
{
    if (key == SoftKeyLeft) ToggleFindBar();
    else ShowMenu();
}

// Searches the log first, from its caret. If that finds nothing or wraps round while records lie
// outside the log, it searches the newer records, then the older ones. When those have no match
// either, a wrapped match in the log stands, as Find has already gone to it.
void MessageHistoryDialog::FindNext()
{
    HWND edit = GetDlgItem(IdFindText);
    int length = GetWindowTextLengthW(edit);
    if (!log || length <= 0) return;
    // One more character for the terminating null; the resize then cuts the text to what was
    // really copied.
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(edit, &text[0], length + 1)));
    FindOptions options = {IsDlgButtonChecked(hwnd, IdWholeWord) == BST_CHECKED,
                           IsDlgButtonChecked(hwnd, IdMatchCase) == BST_CHECKED};
    // Copied before Find, which may move the caret; the test for wrapping needs the old place.
    const TextPosition from = log->State() ? log->State()->caret : TextPosition{0, 0, 0};
    const bool inLog = log->Find(text.c_str(), options);
    const TextPosition* match = inLog && log->State() ? &log->State()->selStart : nullptr;
    // A match before the old caret means Find went round. From paragraph 5, character 10, a match
    // in paragraph 2 has wrapped. One at character 10 of paragraph 5 has not, unless trailing is
    // 1, as 10 is less than 11.
    const bool wrapped = match && (match->paragraph < from.paragraph ||
                                   (match->paragraph == from.paragraph && match->character < from.character + from.trailing));
    if (inLog && (!wrapped || (!olderLeft && !newerLeft))) return;
    // Past the end of the log the search goes on through the newer records, then wraps to the
    // oldest ones before it comes back to the log's.
    const std::wstring needle = FindFolded(text, options);
    unsigned long long found = kEnd;
    if (newerLeft && !shown.empty()) found = FindInHistory(needle, options, shown.back(), kEnd);
    if (found == kEnd && olderLeft && !shown.empty()) found = FindInHistory(needle, options, kStart, shown.front());
    if (found != kEnd) {
        CZELArray<ChatLogEntry> entries;
        std::vector<unsigned long long> at;
        // Some records before the match are shown with it. ShowFrom sets the caret on the found
        // record, so the Find below starts there.
        pages.Older(found, PageRecords, ShownUnits / 2, entries, at);
        ShowFrom(at.empty() ? found : at.front(), found);
        if (log->Find(text.c_str(), options)) return;
    }
    if (!inLog && services) services->ShowInfo(GuiText(221));
}

// Looks only at the parts the settings show; without settings, the name but not the time. Each
// part is searched alone, so a match cannot run from the name into the text. needle must already
// be folded with the same options, as only the entry's text is folded here.
bool MessageHistoryDialog::EntryMatches(const ChatLogEntry& entry, const std::wstring& needle,
                                        const FindOptions& options)
{
    // The parts of the entry's line in the log, each between word edges there.
    MessageWindowSettings* settings = GetSettings();
    const bool names = !settings || settings->showNames, times = settings && settings->showTime;
    auto in = [&](const CZELString& part) {
        const std::wstring hay = FindFolded(Wide(part), options);
        return FindInText(hay, needle, options, 0, int(hay.size()) + 1) >= 0;
    };
    return (names && in(entry.name)) || (times && in(entry.timeText)) || in(entry.text);
}

// Tests the records between after and before, both left out, oldest first, and gives the position
// of the first match or kEnd. before must be a record's position or kEnd, since the search stops
// on equality: with records 10, 20, 30, 40 and before 40, it tests 10, 20 and 30.
unsigned long long MessageHistoryDialog::FindInHistory(const std::wstring& needle, const FindOptions& options,
                                                       unsigned long long after, unsigned long long before)
{
    for (;;) {
        CZELArray<ChatLogEntry> entries;
        std::vector<unsigned long long> at;
        pages.Newer(after, PageRecords, ShownUnits, entries, at);
        if (at.empty()) return kEnd;
        for (size_t i = 0; i < at.size(); ++i) {
            if (at[i] == before) return kEnd;
            if (EntryMatches(entries[int(i)], needle, options)) return at[i];
        }
        // The next page starts after the last record read, so none is tested twice.
        after = at.back();
    }
}

void MessageHistoryDialog::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    // Enter comes here too while the find bar is shown, as ToggleFindBar makes this the default
    // button.
    if (id == IdFindGo && notifyCode == BN_CLICKED) FindNext();
    SkinnedDialog::OnCommand(notifyCode, id, control);
}

bool MessageHistoryDialog::SaveAs(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // The UTF-8 byte order mark, by which a reader can tell the encoding.
    bool ok = WriteFile(file, "\xEF\xBB\xBF", 3, &written, nullptr) && written == 3;
    std::wstring text;
    // Paged only while the log holds a page: with none (the history emptied under it) the log's
    // text is all there is.
    if (shown.empty() || (!olderLeft && !newerLeft)) {
        if (log) log->GetAllText(text, false);
        ok = ok && WriteUtf8(file, text);
    } else {
        // The whole history as the log shows it, a page at a time through the log; then the log
        // shows again where the user was.
        const int caret = log->State() ? log->State()->caret.paragraph : 0;
        const unsigned long long first = shown.front();
        // The record under the caret, to return to after the pages have gone through the log; kEnd
        // when the caret is on none.
        const unsigned long long focus = caret >= 0 && size_t(caret) < shown.size() ? shown[size_t(caret)] : kEnd;
        paging = true;
        // Each page is put in the log to get its text in the form the log gives it. The loop ends
        // when no record is left or a write fails.
        for (unsigned long long after = kStart; ok;) {
            CZELArray<ChatLogEntry> entries;
            std::vector<unsigned long long> at;
            pages.Newer(after, PageRecords, ShownUnits, entries, at);
            if (at.empty()) break;
            log->ClearAll();
            log->AddEntries(entries, true);
            // Paragraphs are joined by a blank line, across pages too.
            ok = ok && log->GetAllText(text, false) && WriteUtf8(file, (after == kStart ? L"" : L"\r\n\r\n") + text);
            after = at.back();
        }
        paging = false;
        // Done after a failed write too, since the log then holds some page of the export and
        // shown no longer matches it.
        ShowFrom(first, focus);
    }
    CloseHandle(file);
    return ok;
}

void MessageHistoryDialog::ShowMenu()
{
    CPopupMenu menu;
    // Every record of the history, not only those the log holds.
    const unsigned long long count = olderLeft || newerLeft ? pages.Count() : log ? log->GetParagraphCount() : 0;
    // The count is held at the largest 32-bit value before the cast, which would otherwise drop
    // its high bits.
    CZELString total = GuiText(217) + CZELString(unsigned(std::min<unsigned long long>(count, 0xFFFFFFFFu)), false, 0);
    menu.AddItem(CMenuItem(MENU_ITEM_INFO, 35, total, MenuTotal, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 61, GuiText(218), MenuRefresh, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 63, GuiText(219), MenuDelete, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 62, GuiText(220), MenuSaveAs, nullptr, 0, false));
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, 67, GuiText(248), MenuClose, nullptr, 0, false));
    RECT area;
    GetWindowRect(hwnd, &area);
    POINT corner = {area.right, area.bottom};
    PopupMenuResult chosen = ShowPopupMenu(menu, area, corner, MenuAlignAboveRight, hwnd, FullScreenMenus());
    if (chosen.callback) return;
    std::wstring path;
    switch (chosen.commandId) {
    case MenuRefresh: Reload(); break;
    case MenuDelete: {
        CHistoryFile history(place);
        // A Delete that fails still counts as done when the file's attributes cannot be read, as
        // when there was no file to begin with. Only then are the log and its positions emptied.
        const bool gone = history.Delete(contact) ||
                          GetFileAttributesW(history.GetPath(contact).GetBuffer()) == INVALID_FILE_ATTRIBUTES;
        if (gone) {
            shown.clear();
            olderLeft = newerLeft = false;
            if (log) log->ClearAll();
        } else if (services) {
            // Still there (another program holds it, say): the log keeps showing it.
            services->ShowInfo(GuiText(298));
        }
        break;
    }
    case MenuSaveAs:
        // A cancelled choice gives false, and nothing is written.
        if (services && services->ChooseSaveFile(hwnd, L"*.txt;", path)) SaveAs(path);
        break;
    case MenuClose: EndDialog(2); break;
    }
}

// The dialog lives on the stack for the modal run. On return its destructor deletes the log and
// gives the scroll keys back.
void RunChatSubDialog(IChatLogHost* chatHost, HWND parent, int contact, IHistoryDialogServices* services,
                      const HistoryPlace& place)
{
    MessageHistoryDialog dialog(contact, chatHost, services, place);
    DoModalDialog(&dialog, parent);
}

namespace {

class ProgramServices : public IHistoryDialogServices {
public:
    void ShowInfo(const CZELString& text) override
    {
        HWND main = TheApplication ? TheApplication->GetMainWindow() : nullptr;
        // Sent, not posted: the receiver gets the address of the caller's text, which is sure to
        // last only until this call returns.
        if (main) SendMessageW(main, CApplicationBase::WM_APP_SHOW_TEXT, reinterpret_cast<WPARAM>(&text), 0);
    }
    bool ChooseSaveFile(HWND owner, const wchar_t* filter, std::wstring& path) override
    {
        path.clear();
        return RunFileBrowser(owner, filter, FileBrowserDialog::ModeSave, path);
    }
};

}  // namespace

// One object shared by all callers, living until the program ends; a caller must not delete it.
IHistoryDialogServices* ProgramHistoryServices()
{
    static ProgramServices services;
    return &services;
}

// Takes the log host and the history's place from the chat window, so nothing opens without that
// window and its settings.
void ShowMessageHistory(HWND parent, int contact)
{
    CChatDlg* chat = TheApplication ? TheApplication->ChatWindow() : nullptr;
    if (!chat || !chat->GetSettings()) return;
    RunChatSubDialog(chat->LogHost(), parent, contact, ProgramHistoryServices(), chat->GetHistoryPlace());
}
