// The message history dialog over a real history file: the total, find (whole word, case, wrap; a
// miss is told), "Save as..." as UTF-8 after a byte-order mark under a name chosen in the program's
// file browser, "Delete" removing the file or telling why it stays, the volume keys taken over and
// handed back, and the log's menu.
#include "Zel/chat/KeyboardScrollHook.h"
#include "Zel/chat/MessageHistoryDialog.h"
#include "Zel/core/history/HistoryFileFormat.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/notify/Notifier.h"
#include "Zel/shell/tests/AppMenuSupport.h"
#include "Zel/shell/tests/AppTestSupport.h"
#include "Zel/prefs/FileBrowserDialog.h"
#include "Zel/prefs/tests/DialogScript.h"
#include "Handheld/FileSystemRoot.h"
#include "Handheld/ShellUi.h"
#include "ZELCommon/tests/TempFolder.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <ctime>
#include <functional>
#include <memory>
#include <thread>

using namespace AppTest;
using namespace PrefsTest;

namespace {

struct RecordingServices : IHistoryDialogServices {
    std::vector<std::wstring> infos;
    std::wstring savePath;
    std::function<void()> whileChoosing;  // what happens while the user chooses a name
    void ShowInfo(const CZELString& text) override { infos.push_back(text.GetBuffer()); }
    bool ChooseSaveFile(HWND, const wchar_t*, std::wstring& path) override
    {
        if (whileChoosing) whileChoosing();
        path = savePath;
        return !savePath.empty();
    }
};

struct MenuScript {
    int pick = -1;
    std::wstring first;
};
PopupMenuResult RunMenu(void* context, const CPopupMenu& menu, const RECT&, const POINT&, int)
{
    MenuScript* script = static_cast<MenuScript*>(context);
    script->first = menu.items[0].text.GetBuffer();
    return PopupMenuResult{nullptr, script->pick, 0};
}

std::wstring FloodText(int i)
{
    return L"note " + std::to_wstring(i) + L" of the flood";
}

// The contact's history holding records 1 to n as Append writes them, made in one go (an append costs
// two flushes), with where each record starts. The header is the one the contact's first append wrote.
std::vector<unsigned char> FloodedHistory(const std::wstring& path, int n, std::vector<size_t>* starts = nullptr)
{
    std::vector<unsigned char> bytes;
    HistoryHeader header;
    if (!TestSupport::ReadWholeFile(path, bytes) ||
        HistoryFormat::DecodeHeader(bytes.data(), bytes.size(), header).result != HistoryOk)
        return {};
    std::vector<unsigned char> records;
    for (int i = 1; i <= n; ++i) {
        HistoryRecord record;
        record.number = unsigned(i);
        record.time = 1700000000u + unsigned(i);
        record.direction = (unsigned char)(i % 2);
        record.text = CZELString(FloodText(i).c_str());
        std::vector<unsigned char> one = HistoryFormat::EncodeRecord(record);
        if (starts) starts->push_back(header.GetSize() + records.size());
        records.insert(records.end(), one.begin(), one.end());
    }
    header.recordCount = unsigned(n);
    header.lastNumber = unsigned(n);
    header.totalSize = unsigned(records.size());
    bytes = HistoryFormat::EncodeHeader(header);
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

void WriteHistory(const std::wstring& path, int n)
{
    std::vector<unsigned char> bytes = FloodedHistory(path, n);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(TestSupport::WriteWholeFile(path, bytes));
}

std::wstring ParagraphText(CChatLogView* log, int paragraph)
{
    const TextParagraph* p = log->Document().Get(paragraph);
    return std::wstring(p->GetText(), size_t(p->GetLength()));
}

bool Holds(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// An account with one contact who has written to the user, and a history dialog's place.
struct HistoryRun {
    AppFolder folder{L"ChatHistoryDialogTest"};
    AccountTest::FakePlugin fake{L"Accounts", L"FakeA"};
    AppRun run{folder};
    int contact = 0;
    std::wstring path;
    HistoryPlace place;

    HistoryRun()
    {
        if (!run.started) return;
        unsigned account = run.NewAccount(L"alice");
        contact = run.NewContact(account, L"bob", L"Bob");
        run.History().Append(contact, 1, 0, 0, unsigned(time(nullptr)), L"first");
        path = run.History().GetPath(contact).GetBuffer();
        place.folder = CZELString((folder.path + L"History\\").c_str());
        place.bus = &run.bus;
    }
};

}  // namespace

TEST(ChatHistoryDialog, AFloodedHistoryOpensAtTheSameCostWhateverItsSize)
{
    // A contact who floods messages makes his history file grow without bound: opening the dialog
    // reads and lays out as much for a history ten times as long.
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    CChatDlg* chat = h.run.App().ChatWindow();
    RecordingServices services;
    struct Opened {
        int paragraphs;
        unsigned long long units;
        std::wstring last;
    };
    auto open = [&](int n) {
        WriteHistory(h.path, n);
        MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
        HWND window = CreateModelessDialog(&dialog, h.run.Window());
        Opened opened = {-1, 0, L""};
        if (!window) return opened;
        opened.paragraphs = dialog.Log()->GetParagraphCount();
        opened.units = dialog.Log()->MeasuredUnits();
        if (opened.paragraphs > 0) opened.last = ParagraphText(dialog.Log(), opened.paragraphs - 1);
        DestroyWindow(window);
        return opened;
    };
    const int sizes[] = {1500, 15000};
    const Opened small = open(sizes[0]), large = open(sizes[1]);
    EXPECT_GT(small.paragraphs, 0);
    EXPECT_LT(large.paragraphs, sizes[0]);
    EXPECT_EQ(small.paragraphs, large.paragraphs);
    EXPECT_LE(large.units, small.units + 1000);
    // The newest message is shown.
    EXPECT_TRUE(Holds(small.last, FloodText(sizes[0])));
    EXPECT_TRUE(Holds(large.last, FloodText(sizes[1])));
}

namespace {

// Scrolls the log to its top until its first record holds text, or to its bottom until its last
// does; the pages it took, or -1 when it never got there within limit pages. The log never holds
// more than its window, and the record the user read stays in it.
int ScrollUntil(MessageHistoryDialog& dialog, bool top, const std::wstring& text, int limit)
{
    CChatLogView* log = dialog.Log();
    for (int pages = 0; pages <= limit; ++pages) {
        const int count = log->GetParagraphCount();
        if (count == 0) return -1;
        const std::wstring edge = ParagraphText(log, top ? 0 : count - 1);
        if (Holds(edge, text)) return pages;
        log->SetScrollPos(top ? log->GetScrollMinRange() : log->GetScrollMaxRange());
        if (!PumpUntil([&] { return ParagraphText(log, top ? 0 : log->GetParagraphCount() - 1) != edge; })) return -1;
        EXPECT_LE(log->GetParagraphCount(), int(MessageHistoryDialog::ShownRecords));
        bool kept = false;
        for (int i = 0; i < log->GetParagraphCount(); ++i) kept = kept || ParagraphText(log, i) == edge;
        EXPECT_TRUE(kept);
        // Not at the edge again until the user scrolls on.
        EXPECT_NE(log->GetScrollPos(), top ? log->GetScrollMinRange() : log->GetScrollMaxRange());
    }
    return -1;
}

std::wstring SelectedParagraph(MessageHistoryDialog& dialog)
{
    TextViewState* state = dialog.Log()->State();
    return state->HasSelection() ? ParagraphText(dialog.Log(), state->selStart.paragraph) : std::wstring();
}

}  // namespace

TEST(ChatHistoryDialog, EveryRecordOfAFloodedHistoryIsReachable)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    const int n = 1000;
    WriteHistory(h.path, n);
    CChatDlg* chat = h.run.App().ChatWindow();
    RecordingServices services;
    MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
    HWND window = CreateModelessDialog(&dialog, h.run.Window());
    ASSERT_NE(window, nullptr);
    const int pages = n / int(MessageHistoryDialog::PageRecords) + 1;

    // Scrolling reaches the oldest message a page at a time, and back to the newest.
    EXPECT_GT(ScrollUntil(dialog, true, FloodText(1), pages), 0);
    EXPECT_GT(ScrollUntil(dialog, false, FloodText(n), pages), 0);

    // The total counts the whole history.
    MenuScript script;
    SetPopupMenuRunner(RunMenu, &script);
    dialog.ShowMenu();
    EXPECT_EQ(script.first, std::wstring(GuiText(217).GetBuffer()) + std::to_wstring(n));

    // Find goes on past the log: wrapping to the oldest records, then to the newer ones, then a miss.
    dialog.ToggleFindBar();
    CheckDlgButton(window, MessageHistoryDialog::IdWholeWord, BST_CHECKED);
    SetDlgItemTextW(window, MessageHistoryDialog::IdFindText, L"note 7");
    dialog.FindNext();
    EXPECT_TRUE(Holds(SelectedParagraph(dialog), FloodText(7)));
    SetDlgItemTextW(window, MessageHistoryDialog::IdFindText, L"note 990");
    dialog.FindNext();
    EXPECT_TRUE(Holds(SelectedParagraph(dialog), FloodText(990)));
    EXPECT_LE(dialog.Log()->GetParagraphCount(), int(MessageHistoryDialog::ShownRecords));
    EXPECT_TRUE(services.infos.empty());
    SetDlgItemTextW(window, MessageHistoryDialog::IdFindText, L"zeta");
    dialog.FindNext();
    EXPECT_EQ(services.infos, (std::vector<std::wstring>{GuiText(221).GetBuffer()}));

    // "Save as..." writes every record, each as the log shows it, and the log stays where it was.
    const std::vector<unsigned long long> shown = dialog.Shown();
    TestSupport::TempFolder temp(L"ZelHistorySave");
    services.savePath = std::wstring(temp.Path().GetBuffer()) + L"\\saved.txt";
    script.pick = MessageHistoryDialog::MenuSaveAs;
    dialog.ShowMenu();
    SetPopupMenuRunner(nullptr, nullptr);
    EXPECT_EQ(shown, dialog.Shown());
    std::string bytes;
    ASSERT_TRUE(TestSupport::ReadWholeFile(services.savePath, bytes));
    ASSERT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
    std::wstring all;
    ASSERT_TRUE(dialog.Log()->GetAllText(all, false));
    char* utf8 = CZELString::Convert(all.c_str(), int(all.size()), 65001);
    const std::string window100(utf8);
    delete[] utf8;
    size_t paragraphs = 1, at = 0;
    while ((at = bytes.find("\r\n\r\n", at)) != std::string::npos) ++paragraphs, at += 4;
    EXPECT_EQ(size_t(n), paragraphs);
    // What the log holds now is saved exactly as it shows it.
    EXPECT_NE(bytes.find(window100), std::string::npos);
    EXPECT_NE(bytes.find("note 1 of the flood"), std::string::npos);
    DestroyWindow(window);
}

namespace {

// Words of Cyrillic and Chinese between "<name> begins" and "<name> ends", some 130,000 bytes of
// UTF-8: a message the history keeps in three records.
std::wstring LongMessage(const std::wstring& name)
{
    std::wstring text = name + L" begins";
    while (text.size() + 16 < size_t(CZELString::MaxLength)) text += L" \x0416\x0416\x0416 \x4e2d\x4e2d\x4e2d";
    return text + L" " + name + L" ends";
}

// Every paragraph the log holds shows a long message whole or not at all.
void ExpectLongMessagesWhole(CChatLogView* log)
{
    for (int i = 0; i < log->GetParagraphCount(); ++i) {
        const std::wstring text = ParagraphText(log, i);
        EXPECT_EQ(Holds(text, L" begins"), Holds(text, L" ends")) << "paragraph " << i << " of " << text.size() << " units";
    }
}

// The paragraphs of a saved history, after its byte-order mark.
std::vector<std::string> SavedParagraphs(const std::wstring& path)
{
    std::string bytes;
    std::vector<std::string> out;
    if (!TestSupport::ReadWholeFile(path, bytes) || bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) return out;
    for (size_t at = 3;;) {
        const size_t next = bytes.find("\r\n\r\n", at);
        out.push_back(bytes.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return out;
        at = next + 4;
    }
}

}  // namespace

// A message longer than one history record holds is kept in several records: the history shows it as
// one message, whole, in the log however its pages fall, in the total, to Find and in what "Save
// as..." writes.
TEST(ChatHistoryDialog, AMessageKeptInSeveralRecordsShowsAsOne)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    CChatDlg* chat = h.run.App().ChatWindow();
    RecordingServices services;
    MenuScript script;
    SetPopupMenuRunner(RunMenu, &script);
    TestSupport::TempFolder temp(L"ZelHistorySave");
    services.savePath = std::wstring(temp.Path().GetBuffer()) + L"\\saved.txt";
    const unsigned now = unsigned(time(nullptr));
    const struct Case {
        const char* name;
        int flood;  // messages before the long ones, or 0 for the one "first"
        int between;
    } cases[] = {
        {"a short history: the log holds it all", 0, 1},
        {"a long history: the log holds a window of it", 150, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.run.History().Delete(h.contact);
        h.run.History().Append(h.contact, 1, 0, 0, now, L"first");
        if (c.flood) WriteHistory(h.path, c.flood);
        h.run.History().Append(h.contact, 1, 0, 0, now, LongMessage(L"A").c_str());
        for (int i = 1; i <= c.between; ++i)
            h.run.History().Append(h.contact, 1, 1, 0, now, (L"between " + std::to_wstring(i)).c_str());
        h.run.History().Append(h.contact, 1, 0, 0, now, LongMessage(L"B").c_str());
        h.run.History().Append(h.contact, 1, 1, 0, now, L"last");
        const int messages = (c.flood ? c.flood : 1) + 1 + c.between + 2;

        MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
        HWND window = CreateModelessDialog(&dialog, h.run.Window());
        ASSERT_NE(window, nullptr);
        CChatLogView* log = dialog.Log();
        ASSERT_GT(log->GetParagraphCount(), 2);
        EXPECT_TRUE(Holds(ParagraphText(log, log->GetParagraphCount() - 1), L"last"));
        EXPECT_TRUE(Holds(ParagraphText(log, log->GetParagraphCount() - 2), L"B begins"));
        if (!c.flood) {
            EXPECT_EQ(log->GetParagraphCount(), messages);
            // On the handheld's screen: the end of the newest long message, then its start.
            SetWindowPos(window, HWND_TOP, 0, 0, 240, 320, SWP_SHOWWINDOW);
            dialog.OnScreenSizeChanged();
            log->SetScrollPos(log->GetScrollMaxRange());
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            PumpFor(150);
            TestSupport::SaveScreenshot(window, false, L"HistoryLongMessageEnd.png");
            log->State()->caret = TextPosition{messages - 2, 0, 0};
            log->EnsureCaretVisible();
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            PumpFor(150);
            TestSupport::SaveScreenshot(window, false, L"HistoryLongMessageStart.png");
        }

        // Scrolled to the oldest and back, a page at a time: each long message whole wherever it falls.
        const std::wstring oldest = c.flood ? FloodText(1) : L"first";
        for (bool top : {true, false}) {
            for (int pages = 0; pages <= messages; ++pages) {
                ExpectLongMessagesWhole(log);
                const int edge = top ? 0 : log->GetParagraphCount() - 1;
                const std::wstring text = ParagraphText(log, edge);
                if (Holds(text, top ? oldest : L"last")) break;
                log->SetScrollPos(top ? log->GetScrollMinRange() : log->GetScrollMaxRange());
                ASSERT_TRUE(PumpUntil([&] { return ParagraphText(log, top ? 0 : log->GetParagraphCount() - 1) != text; }));
            }
        }

        // The total counts each message once.
        script.pick = -1;
        dialog.ShowMenu();
        EXPECT_EQ(script.first, std::wstring(GuiText(217).GetBuffer()) + std::to_wstring(messages));

        // Find a word at a long message's end: the match is in the paragraph that begins it.
        dialog.ToggleFindBar();
        SetDlgItemTextW(window, MessageHistoryDialog::IdFindText, L"A ends");
        dialog.FindNext();
        EXPECT_TRUE(Holds(SelectedParagraph(dialog), L"A begins"));
        EXPECT_TRUE(services.infos.empty());

        // "Save as..." writes one paragraph a message, each long one whole.
        script.pick = MessageHistoryDialog::MenuSaveAs;
        dialog.ShowMenu();
        const std::vector<std::string> saved = SavedParagraphs(services.savePath);
        EXPECT_EQ(size_t(messages), saved.size());
        int whole = 0;
        for (const std::string& paragraph : saved) {
            const bool begins = paragraph.find(" begins") != std::string::npos;
            EXPECT_EQ(begins, paragraph.find(" ends") != std::string::npos);
            whole += begins ? 1 : 0;
        }
        EXPECT_EQ(2, whole);
        DestroyWindow(window);
    }
    SetPopupMenuRunner(nullptr, nullptr);
}

TEST(ChatHistoryDialog, ADamagedHistoryShowsWhatIsReadable)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    const int n = 300;
    std::vector<size_t> starts;
    const std::vector<unsigned char> good = FloodedHistory(h.path, n, &starts);
    ASSERT_EQ(size_t(n), starts.size());
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        int oldest, newest;  // 0: the log is empty
        int missing;         // a record not shown, or 0
    } cases[] = {
        {"whole", [](std::vector<unsigned char>&) {}, 1, n, 0},
        {"the last record cut short", [](std::vector<unsigned char>& b) { b.resize(b.size() - 5); }, 1, n - 1, 0},
        {"garbage after the records", [](std::vector<unsigned char>& b) { b.insert(b.end(), 100, 0xEE); }, 1, n, 0},
        {"a middle record's length damaged",
         [&](std::vector<unsigned char>& b) {
             for (int k = 0; k < 4; ++k) b[starts[149] + 2 + size_t(k)] = 0x7F;
         },
         1, n, 150},
        {"a middle record's text item damaged", [&](std::vector<unsigned char>& b) { b[starts[199] + 6 + 8 + 8 + 7 + 1] = 5; },
         1, n, 200},
        {"the header cut short", [](std::vector<unsigned char>& b) { b.resize(20); }, 0, 0, 0},
        {"nothing but the header", [&](std::vector<unsigned char>& b) { b.resize(starts[0]); }, 0, 0, 0},
    };
    CChatDlg* chat = h.run.App().ChatWindow();
    RecordingServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        ASSERT_TRUE(TestSupport::WriteWholeFile(h.path, bytes));
        MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
        HWND window = CreateModelessDialog(&dialog, h.run.Window());
        ASSERT_NE(window, nullptr);
        CChatLogView* log = dialog.Log();
        if (c.newest == 0) {
            EXPECT_EQ(log->GetParagraphCount(), 0);
        } else {
            ASSERT_GT(log->GetParagraphCount(), 0);
            EXPECT_TRUE(Holds(ParagraphText(log, log->GetParagraphCount() - 1), FloodText(c.newest)));
            // Every readable record on the way to the oldest, in order.
            std::vector<int> seen;
            for (int pages = 0; pages <= n; ++pages) {
                for (int i = log->GetParagraphCount() - 1; i >= 0; --i) {
                    const std::wstring text = ParagraphText(log, i);
                    for (int r = seen.empty() ? c.newest : seen.back() - 1; r >= 1; --r)
                        if (Holds(text, FloodText(r))) {
                            seen.push_back(r);
                            break;
                        }
                }
                const std::wstring first = ParagraphText(log, 0);
                if (Holds(first, FloodText(c.oldest))) break;
                log->SetScrollPos(0);
                if (!PumpUntil([&] { return ParagraphText(log, 0) != first; })) break;
            }
            std::vector<int> expected;
            for (int r = c.newest; r >= c.oldest; --r)
                if (r != c.missing) expected.push_back(r);
            EXPECT_EQ(expected, seen);
        }
        DestroyWindow(window);
    }
}

// The history file shrinks or goes while the dialog shows a page of it and the user chooses where
// to save it: "Save as..." writes the records left, whole and in order, and the log shows them; a
// second save writes the same.
TEST(ChatHistoryDialog, AHistoryThatShrinksUnderTheDialogSavesWhatIsLeft)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    const int n = 1000;
    std::vector<size_t> starts;
    const std::vector<unsigned char> good = FloodedHistory(h.path, n, &starts);
    ASSERT_EQ(size_t(n), starts.size());
    struct Case {
        const char* name;
        int left;     // the records left
        int cut;      // bytes of the next record left after them
        bool gone;    // the file deleted
    } cases[] = {
        {"the oldest records left", 10, 0, false},
        {"cut inside a record", 3, 7, false},
        {"one record left", 1, 0, false},
        {"nothing but the header", 0, 0, false},
        {"the header cut short", 0, -10, false},
        {"the file deleted", 0, 0, true},
    };
    CChatDlg* chat = h.run.App().ChatWindow();
    TestSupport::TempFolder temp(L"ZelHistoryShrinks");
    MenuScript script;
    SetPopupMenuRunner(RunMenu, &script);
    script.pick = MessageHistoryDialog::MenuSaveAs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestSupport::WriteWholeFile(h.path, good));
        RecordingServices services;
        MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
        HWND window = CreateModelessDialog(&dialog, h.run.Window());
        ASSERT_NE(window, nullptr);
        ASSERT_GT(dialog.Log()->GetParagraphCount(), 0);
        ASSERT_LT(dialog.Log()->GetParagraphCount(), n);
        services.whileChoosing = [&] {
            if (c.gone) {
                ASSERT_TRUE(DeleteFileW(h.path.c_str()));
                return;
            }
            std::vector<unsigned char> left = good;
            left.resize(size_t(int(c.left < n ? starts[size_t(c.left)] : good.size()) + c.cut));
            ASSERT_TRUE(TestSupport::WriteWholeFile(h.path, left));
        };
        std::vector<int> expected;
        for (int i = 1; i <= c.left; ++i) expected.push_back(i);
        for (int save = 0; save < 2; ++save) {
            SCOPED_TRACE(save == 0 ? "first save" : "second save");
            services.savePath = std::wstring(temp.Path().GetBuffer()) + L"\\saved" + std::to_wstring(save) + L".txt";
            dialog.ShowMenu();
            services.whileChoosing = nullptr;
            std::string bytes;
            ASSERT_TRUE(TestSupport::ReadWholeFile(services.savePath, bytes));
            ASSERT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
            // One paragraph a record, joined by blank lines: the number of each (-1 for another text).
            std::vector<int> saved;
            for (size_t at = 3; at < bytes.size();) {
                size_t end = bytes.find("\r\n\r\n", at);
                if (end == std::string::npos) end = bytes.size();
                const std::string paragraph = bytes.substr(at, end - at);
                const size_t note = paragraph.find("note "), flood = paragraph.find(" of the flood");
                saved.push_back(note == std::string::npos || flood == std::string::npos
                                    ? -1
                                    : std::atoi(paragraph.substr(note + 5, flood - note - 5).c_str()));
                at = end + 4;
            }
            EXPECT_EQ(saved, expected);
            // The log shows the records left.
            EXPECT_EQ(dialog.Log()->GetParagraphCount(), c.left);
            EXPECT_EQ(dialog.Shown().size(), size_t(c.left));
            if (c.left > 0) {
                EXPECT_TRUE(Holds(ParagraphText(dialog.Log(), 0), FloodText(1)));
                EXPECT_TRUE(Holds(ParagraphText(dialog.Log(), c.left - 1), FloodText(c.left)));
            }
        }
        DestroyWindow(window);
    }
    SetPopupMenuRunner(nullptr, nullptr);
}

// A peer's escapes, bells and C1 controls stay in the history file as they came; the history's log
// shows each as a blank, as the chat's does, and "Save as..." writes what it shows.
TEST(ChatHistoryDialog, APeersControlCharactersShowAsBlanksAndStayStored)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    const std::wstring received = L"\x1B[31mred\x07 a\x85" L"b\x9B" L"c\tend\r\nnext";
    ASSERT_EQ(h.run.History().Append(h.contact, 1, 0, 0, unsigned(time(nullptr)), CZELString(received.c_str())), HistoryOk);
    CZELArray<ChatLogEntry> stored;
    h.run.History().LoadAll(h.contact, stored);
    ASSERT_EQ(stored.GetCount(), 2);
    EXPECT_EQ(std::wstring(stored[1].text.GetBuffer()), received);

    CChatDlg* chat = h.run.App().ChatWindow();
    RecordingServices services;
    MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
    HWND window = CreateModelessDialog(&dialog, h.run.Window());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(dialog.Log()->GetParagraphCount(), 2);
    const std::wstring shown = L" [31mred  a b c end\x2028next";
    EXPECT_TRUE(Holds(ParagraphText(dialog.Log(), 1), shown)) << std::string(shown.begin(), shown.end());

    TestSupport::TempFolder temp(L"ZelHistoryControls");
    services.savePath = std::wstring(temp.Path().GetBuffer()) + L"\\saved.txt";
    MenuScript script;
    script.pick = MessageHistoryDialog::MenuSaveAs;
    SetPopupMenuRunner(RunMenu, &script);
    dialog.ShowMenu();
    SetPopupMenuRunner(nullptr, nullptr);
    std::string bytes;
    ASSERT_TRUE(TestSupport::ReadWholeFile(services.savePath, bytes));
    EXPECT_NE(bytes.find(" [31mred  a b c end\r\nnext"), std::string::npos);
    EXPECT_EQ(bytes.find_first_of(std::string("\x1B\x07\t", 3)), std::string::npos);
    EXPECT_EQ(bytes.find("\xC2\x85"), std::string::npos);
    EXPECT_EQ(bytes.find("\xC2\x9B"), std::string::npos);

    // The history file still holds the text as it came.
    CZELArray<ChatLogEntry> after;
    h.run.History().LoadAll(h.contact, after);
    ASSERT_EQ(after.GetCount(), 2);
    EXPECT_EQ(std::wstring(after[1].text.GetBuffer()), received);
    DestroyWindow(window);
}

TEST(ChatHistoryDialog, FindSaveDeleteOverARealHistoryFile)
{
    ZEL_REQUIRE_DISPLAY();
    AppFolder folder(L"ChatHistoryDialogTest");
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    AppRun run(folder);
    ASSERT_TRUE(run.started);
    unsigned account = run.NewAccount(L"alice");
    ASSERT_NE(account, 0u);
    int contact = run.NewContact(account, L"bob", L"Bob");
    for (const wchar_t* text : {L"alpha beta", L"Gamma ray", L"betas and gamma"})
        run.History().Append(contact, 1, 0, 0, unsigned(time(nullptr)), text);
    std::wstring historyPath = run.History().GetPath(contact).GetBuffer();
    ASSERT_TRUE(TestSupport::FileExists(historyPath));

    CChatDlg* chat = run.App().ChatWindow();
    EXPECT_EQ(KeyboardScrollHook::GetTarget(), chat->GetWindow());
    RecordingServices services;
    HistoryPlace place;
    place.folder = CZELString((folder.path + L"History\\").c_str());
    place.bus = &run.bus;
    auto* dialog = new MessageHistoryDialog(contact, chat->LogHost(), &services, place);
    HWND window = CreateModelessDialog(dialog, run.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(KeyboardScrollHook::GetTarget(), window);
    ASSERT_EQ(dialog->Log()->GetParagraphCount(), 3);
    // The log ends where the soft-key bar, which stands inside the dialog, begins.
    ASSERT_NE(dialog->Menu(), nullptr);
    const int barTop = TestSupport::RectIn(dialog->Menu(), window).top;
    EXPECT_EQ(TestSupport::RectIn(*dialog->Log(), window).bottom, barTop);

    MenuScript script;
    SetPopupMenuRunner(RunMenu, &script);
    dialog->ShowMenu();
    EXPECT_EQ(script.first, std::wstring(GuiText(217).GetBuffer()) + L"3");

    // The find bar: whole word skips "betas", case tells "Gamma" from "gamma", the search wraps.
    dialog->ToggleFindBar();
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(window, MessageHistoryDialog::IdFindText), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(TestSupport::RectIn(*dialog->Log(), window).bottom, barTop);
    SetDlgItemTextW(window, MessageHistoryDialog::IdFindText, L"beta");
    CheckDlgButton(window, MessageHistoryDialog::IdWholeWord, BST_CHECKED);
    dialog->Log()->MoveCaret(CARET_DOC_START, false);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(MessageHistoryDialog::IdFindGo, BN_CLICKED),
                 LPARAM(GetDlgItem(window, MessageHistoryDialog::IdFindGo)));
    ASSERT_TRUE(dialog->Log()->State()->HasSelection());
    EXPECT_EQ(dialog->Log()->State()->selStart.paragraph, 0);
    dialog->FindNext();  // the only whole "beta" again, after wrapping
    EXPECT_EQ(dialog->Log()->State()->selStart.paragraph, 0);
    SetDlgItemTextW(window, MessageHistoryDialog::IdFindText, L"gamma");
    CheckDlgButton(window, MessageHistoryDialog::IdMatchCase, BST_CHECKED);
    dialog->FindNext();
    EXPECT_EQ(dialog->Log()->State()->selStart.paragraph, 2);
    EXPECT_TRUE(services.infos.empty());
    SetDlgItemTextW(window, MessageHistoryDialog::IdFindText, L"zeta");
    dialog->FindNext();
    EXPECT_EQ(services.infos, (std::vector<std::wstring>{GuiText(221).GetBuffer()}));

    // Save as: the byte-order mark, then the log's text in UTF-8.
    TestSupport::TempFolder temp(L"ZelHistorySave");
    services.savePath = std::wstring(temp.Path().GetBuffer()) + L"\\saved.txt";
    script.pick = MessageHistoryDialog::MenuSaveAs;
    dialog->ShowMenu();
    std::string bytes;
    ASSERT_TRUE(TestSupport::ReadWholeFile(services.savePath, bytes));
    std::wstring all;
    ASSERT_TRUE(dialog->Log()->GetAllText(all, false));
    char* utf8 = CZELString::Convert(all.c_str(), int(all.size()), 65001);
    EXPECT_EQ(bytes, std::string("\xEF\xBB\xBF") + utf8);
    delete[] utf8;
    EXPECT_NE(bytes.find("Gamma ray"), std::string::npos);

    // Delete empties the log and removes the file; Refresh then shows nothing.
    script.pick = MessageHistoryDialog::MenuDelete;
    dialog->ShowMenu();
    EXPECT_EQ(dialog->Log()->GetParagraphCount(), 0);
    EXPECT_FALSE(TestSupport::FileExists(historyPath));
    script.pick = MessageHistoryDialog::MenuRefresh;
    dialog->ShowMenu();
    EXPECT_EQ(dialog->Log()->GetParagraphCount(), 0);
    SetPopupMenuRunner(nullptr, nullptr);

    // Closing hands the volume keys back to the chat window.
    DestroyWindow(window);
    delete dialog;
    EXPECT_EQ(KeyboardScrollHook::GetTarget(), chat->GetWindow());

    // Opened while nothing had the keys, it hands back none: the hook goes with it.
    const HWND chatTarget = KeyboardScrollHook::SetTarget(nullptr);
    EXPECT_FALSE(KeyboardScrollHook::IsInstalled());
    dialog = new MessageHistoryDialog(contact, chat->LogHost(), &services, place);
    window = CreateModelessDialog(dialog, run.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(KeyboardScrollHook::GetTarget(), window);
    EXPECT_TRUE(KeyboardScrollHook::IsInstalled());
    DestroyWindow(window);
    delete dialog;
    EXPECT_EQ(KeyboardScrollHook::GetTarget(), nullptr);
    EXPECT_FALSE(KeyboardScrollHook::IsInstalled());
    KeyboardScrollHook::SetTarget(chatTarget);

    // The program's services tell a miss through the notifier.
    int before = run.App().Resources()->Notifier().Entries().GetCount();
    ProgramHistoryServices()->ShowInfo(GuiText(221));
    EXPECT_EQ(run.App().Resources()->Notifier().Entries().GetCount(), before + 1);
}

namespace {

DialogScript::Step Pause(DWORD milliseconds)
{
    auto until = std::make_shared<ULONGLONG>(0);
    return [until, milliseconds] {
        if (*until == 0) *until = GetTickCount64() + milliseconds;
        return GetTickCount64() >= *until;
    };
}

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[MAX_PATH] = L"";
    GetDlgItemTextW(dialog, id, text, MAX_PATH);
    return text;
}

}  // namespace

// "Save as..." asks for the name in the program's own file browser, for text files and in save mode,
// where the last browser of any caller ended; the history is written under the name chosen there.
TEST(ChatHistoryDialog, SaveAsChoosesTheNameInTheProgramsFileBrowser)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::TempFolder tree(L"ZelHistoryBrowser");
    SetDeviceRootFolder(tree.path.c_str());
    FileBrowserReset();
    CreateDirectoryW((tree.path + L"Logs").c_str(), nullptr);
    for (const wchar_t* name : {L"notes.txt", L"ring.wav"})
        ASSERT_TRUE(TestSupport::WriteWholeFile(tree.path + name, std::string("x")));
    {
        HistoryRun h;
        ASSERT_TRUE(h.run.started);
        SetWindowPos(h.run.Window(), HWND_TOP, 0, 0, 240, 336, SWP_SHOWWINDOW);
        CChatDlg* chat = h.run.App().ChatWindow();
        MessageHistoryDialog dialog(h.contact, chat->LogHost(), ProgramHistoryServices(), h.place);
        HWND window = CreateModelessDialog(&dialog, h.run.Window());
        ASSERT_NE(window, nullptr);
        enum { Rows = 1022, NameField = 1056, TypeList = 1063 };

        {
            DialogScript script;
            script.Choose(GuiText(220).GetBuffer());
            script.Then(Pause(300));
            script.In(TypeList, [&](HWND browser) {
                EXPECT_NE(browser, window);
                RedrawWindow(browser, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                TestSupport::SaveScreenshot(browser, false, L"zel_history_save_browser.png");
                // Text files only, and a name to type, the type's pattern in it.
                EXPECT_EQ(ItemText(browser, TypeList), L"*.txt");
                EXPECT_EQ(ItemText(browser, NameField), L"*.txt");
                HWND rows = GetDlgItem(browser, Rows);
                ASSERT_EQ(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0), 2);
                EXPECT_EQ(ListRowText(rows, 0), L"Logs");
                EXPECT_EQ(ListRowText(rows, 1), L"notes.txt");
                SelectListRow(rows, 0);
                LeftSoftKey(browser);  // into "Logs"
                Type(GetDlgItem(browser, NameField), L"chat");
                LeftSoftKey(browser);
            });
            script.Start();
            dialog.ShowMenu();
            EXPECT_TRUE(script.Finished());
        }
        std::string bytes;
        ASSERT_TRUE(TestSupport::ReadWholeFile(tree.path + L"Logs\\chat.txt", bytes));
        std::wstring all;
        ASSERT_TRUE(dialog.Log()->GetAllText(all, false));
        char* utf8 = CZELString::Convert(all.c_str(), int(all.size()), 65001);
        EXPECT_EQ(bytes, std::string("\xEF\xBB\xBF") + utf8);
        delete[] utf8;
        EXPECT_NE(bytes.find("first"), std::string::npos);
        EXPECT_EQ(FileBrowserLastPath(), L"\\Logs\\chat.txt");

        // The next browser opens where this one ended; cancelled, it saves nothing.
        {
            DialogScript again;
            again.Choose(GuiText(220).GetBuffer());
            again.In(TypeList, [&](HWND browser) {
                HWND rows = GetDlgItem(browser, Rows);
                EXPECT_EQ(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0), 1);
                EXPECT_EQ(ListRowText(rows, 0), L"chat.txt");
                Type(GetDlgItem(browser, NameField), L"other");
                RightSoftKey(browser);
            });
            again.Choose(GuiText(244).GetBuffer());
            again.Start();
            dialog.ShowMenu();
            EXPECT_TRUE(again.Finished());
        }
        EXPECT_FALSE(TestSupport::FileExists(tree.path + L"Logs\\other.txt"));
        EXPECT_EQ(FileBrowserLastPath(), L"\\Logs\\chat.txt");
        DestroyWindow(window);
    }
    FileBrowserReset();
    SetDeviceRootFolder(nullptr);
}

// "Delete" removes whatever the contact's file holds, a new file cut before its header was written
// included; when the file stays (another program holds it) the user is told, and the log keeps it.
TEST(ChatHistoryDialog, DeleteRemovesTheFileOrTellsWhyItStays)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    std::vector<unsigned char> whole;
    ASSERT_TRUE(TestSupport::ReadWholeFile(h.path, whole));
    HistoryHeader header;
    ASSERT_EQ(HistoryFormat::DecodeHeader(whole.data(), whole.size(), header).result, HistoryOk);
    // The first record with zero bytes before it where the header was never written.
    std::vector<unsigned char> headerless(whole);
    std::fill(headerless.begin(), headerless.begin() + std::ptrdiff_t(header.GetSize()), 0);
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        bool held;
        int paragraphs;  // shown before Delete
    } cases[] = {
        {"a history", whole, false, 1},
        {"a new file cut before its header", headerless, false, 0},
        {"a history another program holds", whole, true, 1},
    };
    CChatDlg* chat = h.run.App().ChatWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestSupport::WriteWholeFile(h.path, c.file));
        RecordingServices services;
        MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
        HWND window = CreateModelessDialog(&dialog, h.run.Window());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(dialog.Log()->GetParagraphCount(), c.paragraphs);
        HANDLE held = c.held ? CreateFileW(h.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        MenuScript script;
        script.pick = MessageHistoryDialog::MenuDelete;
        SetPopupMenuRunner(RunMenu, &script);
        dialog.ShowMenu();
        SetPopupMenuRunner(nullptr, nullptr);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(TestSupport::FileExists(h.path), c.held);
        EXPECT_EQ(services.infos, c.held ? std::vector<std::wstring>{GuiText(298).GetBuffer()} : std::vector<std::wstring>{});
        EXPECT_EQ(dialog.Log()->GetParagraphCount(), c.held ? c.paragraphs : 0);
        DestroyWindow(window);
    }
}

// The history's log has the log's menu with what applies to a stored history: a selection can be
// copied; there is no composer to quote into and nothing to clear. Its menus go full screen with the
// program.
TEST(ChatHistoryDialog, TheLogsMenuOffersWhatAppliesToAHistory)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    h.run.History().Append(h.contact, 1, 0, 0, unsigned(time(nullptr)), L"second words");
    CChatDlg* chat = h.run.App().ChatWindow();
    RecordingServices services;
    MessageHistoryDialog dialog(h.contact, chat->LogHost(), &services, h.place);
    HWND window = CreateModelessDialog(&dialog, h.run.Window());
    ASSERT_NE(window, nullptr);
    CChatLogView* log = dialog.Log();
    ASSERT_EQ(log->GetParagraphCount(), 2);

    struct Script {
        std::vector<int> ids;
        int shown = 0;
        int pick = -1;
    } script;
    SetPopupMenuRunner(
        [](void* context, const CPopupMenu& menu, const RECT&, const POINT&, int) {
            Script* s = static_cast<Script*>(context);
            ++s->shown;
            s->ids.clear();
            for (int i = 0; i < menu.GetCount(); ++i) s->ids.push_back(menu.items[i].commandId);
            return PopupMenuResult{nullptr, s->pick, 0};
        },
        &script);
    auto rightClick = [&](POINT at) {
        SendMessageW(*log, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageW(*log, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    };
    // Nothing selected: nothing applies, no menu.
    const CaretPoint first = log->State()->GetLayout()->GetCaretPoint(TextPosition{0, 2, 0});
    const POINT at = {first.x, first.y + first.height / 2 - log->State()->viewport.top};
    rightClick(at);
    EXPECT_EQ(script.shown, 0);

    // A selection: "Copy" alone, and it copies.
    log->MoveCaret(CARET_DOC_START, false);
    log->MoveCaret(CARET_PARA_END, true);
    std::wstring selected;
    ASSERT_TRUE(log->GetSelectedText(selected, false));
    CopyTextToClipboard(L"-");
    script.pick = ChatLogCopy;
    rightClick(at);
    EXPECT_EQ(script.shown, 1);
    EXPECT_EQ(script.ids, std::vector<int>{ChatLogCopy});
    wchar_t clip[128] = L"";
    PasteTextFromClipboard(clip, 128);
    EXPECT_EQ(std::wstring(clip), selected);
    // Neither a quote nor a clear reaches the log by any road.
    for (int op : {ChatLogQuote, ChatLogQuoteLast, ChatLogClear}) {
        EXPECT_FALSE(log->CanDo(op)) << op;
        log->Do(op);
    }
    EXPECT_EQ(log->GetParagraphCount(), 2);
    SetPopupMenuRunner(nullptr, nullptr);

    // In full screen the log's menu and the dialog's own take the screen as the program's do.
    h.run.App().Settings().fullScreen = true;
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "the dialog's menu" : "the log's menu");
        ShellResetFullScreenLog();
        HWND shown = nullptr;
        ShellFullScreenLog whileShown = {};
        std::thread driver([&] {
            shown = WaitForMenu();
            if (!shown) return;
            Sleep(600);  // a key sooner is taken for the one that opened the menu
            ShellGetFullScreenLog(&whileShown);
            for (int i = 0; i < 50 && IsWindow(shown); ++i, Sleep(100)) Press(shown, VK_ESCAPE);
        });
        if (own) dialog.ShowMenu();
        else rightClick(at);
        driver.join();
        EXPECT_NE(shown, nullptr);
        if (!shown) continue;
        EXPECT_EQ(whileShown.lastWindow, shown);
        EXPECT_TRUE(whileShown.taskBarHidden);
    }
    h.run.App().Settings().fullScreen = false;
    DestroyWindow(window);
}

// The history is read with the keys while it runs as the modal dialog it is: the arrows move
// through the log's messages there as in a chat, and Enter on a message that holds no link passes the
// focus on without ending the dialog.
TEST(ChatHistoryDialog, TheLogsKeysWorkInTheRunningDialog)
{
    ZEL_REQUIRE_DISPLAY();
    HistoryRun h;
    ASSERT_TRUE(h.run.started);
    for (const wchar_t* text : {L"second", L"third", L"fourth"})
        h.run.History().Append(h.contact, 1, 0, 0, unsigned(time(nullptr)), text);
    struct {
        WPARAM key;
        int paragraph;  // the caret's afterwards
    } keys[] = {{VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1}, {VK_DOWN, 2}, {VK_DOWN, 3}, {VK_UP, 2}};
    std::vector<int> carets;
    bool openAfterEnter = false;
    CChatLogView* log = nullptr;
    DialogScript script;
    script.In(MessageHistoryDialog::IdFindText, [&](HWND dialog) {
        auto* history =
            dynamic_cast<MessageHistoryDialog*>(reinterpret_cast<UI::CZELWMUI_Dlg*>(GetWindowLongPtrW(dialog, DWLP_USER)));
        log = history ? history->Log() : nullptr;
        if (!log) return;
        SetFocus(*log);
        log->MoveCaret(CARET_DOC_START, false);
    });
    for (const auto& k : keys) {
        script.In(MessageHistoryDialog::IdFindText, [&log, key = k.key](HWND) {
            if (log) {
                PostMessageW(*log, WM_KEYDOWN, key, 0);
                PostMessageW(*log, WM_KEYUP, key, 0);
            }
        });
        script.Then(Pause(100));
        script.In(MessageHistoryDialog::IdFindText, [&](HWND) {
            carets.push_back(log && log->State() ? log->State()->caret.paragraph : -1);
        });
    }
    script.In(MessageHistoryDialog::IdFindText, [&log](HWND) {
        if (!log) return;
        SetFocus(*log);
        PostMessageW(*log, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(*log, WM_KEYUP, VK_RETURN, 0);
    });
    script.Then(Pause(300));
    script.In(MessageHistoryDialog::IdFindText, [&](HWND dialog) {
        openAfterEnter = IsWindowVisible(dialog) != FALSE;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    script.Start();
    RecordingServices services;
    CChatDlg* chat = h.run.App().ChatWindow();
    RunChatSubDialog(chat->LogHost(), h.run.Window(), h.contact, &services, h.place);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.Stalled());
    std::vector<int> expected;
    for (const auto& k : keys) expected.push_back(k.paragraph);
    EXPECT_EQ(carets, expected);
    EXPECT_TRUE(openAfterEnter);
}
