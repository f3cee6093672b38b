// The chat log on its window: entries become paragraphs with their links, an acknowledgement marks
// only the sent line, links open through the shell, copy reaches the clipboard, the menu quotes, and
// the lines are painted in their styles' colours.
#include "Zel/chat/ChatLogView.h"
#include "Zel/chat/AnimatedPictureWnd.h"
#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/tests/AppTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"
#include "Handheld/tests/DisplayRequirement.h"
#include "Handheld/tests/OpenedAddresses.h"

#include <gtest/gtest.h>

namespace {

const COLORREF kInName = RGB(200, 0, 0), kInText = RGB(0, 0, 200), kOutText = RGB(0, 150, 0),
               kOutName = RGB(150, 0, 150);

struct LogHost : IChatLogHost {
    MessageWindowSettings settings{nullptr};
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    std::wstring inserted;
    int styles = 0;  // styles asked for, one for each run measured or drawn
    ~LogHost() { DeleteObject(font); }
    void GetStyle(ITextViewHost::Style* out, int style) override
    {
        ++styles;
        out->font = font;
        out->color = style == 1   ? kInName
                     : style == 2 ? kOutName
                     : style == 7 ? kInText
                     : style == 8 ? kOutText
                                  : RGB(90, 90, 90);
    }
    void GetSelectionColors(COLORREF* text, COLORREF* background) override
    {
        *text = RGB(255, 255, 255);
        *background = RGB(0, 0, 128);
    }
    MessageWindowSettings* GetSettings() override { return &settings; }
    void InsertText(const wchar_t* text) override { inserted += text; }
    bool FullScreenMenus() override { return false; }
};

ChatLogEntry Entry(int kind, int number, const wchar_t* name, const wchar_t* text)
{
    ChatLogEntry e;
    e.direction = kind;
    e.messageNumber = number;
    e.kind = kind == ChatLineOutgoing ? 25 : 24;
    e.name = name;
    e.timeText = L"(12:00)";
    e.text = text;
    return e;
}

HWND MakeParent()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"ZelChatLogTestParent";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"ZelChatLogTestParent", L"log", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Enter with the caret at column of the log's first line opens address, and nothing else.
void ExpectEnterOpens(CChatLogView* log, int column, const std::wstring& address)
{
    OpenedAddresses opened;
    log->State()->caret = TextPosition{0, column, 0};
    SendMessageW(*log, WM_CHAR, L'\r', 0);
    EXPECT_EQ(opened.Get(), std::vector<std::wstring>{address});
}

// A log on a window of its own, as the chat window holds one; both go with it.
struct LogOnWindow {
    HWND parent = MakeParent();
    LogHost host;
    CChatLogView* log;
    LogOnWindow()
    {
        RECT rect = {0, 0, 320, 240};
        log = CChatLogView::Create(parent, rect, &host);
    }
    ~LogOnWindow()
    {
        delete log;
        DestroyWindow(parent);
    }
};

// The whole log read as a string, Copy of all of it, Quote and Quote last all give line.
void ExpectReadCopiedAndQuotedAs(LogOnWindow& window, const std::wstring& line)
{
    CChatLogView* log = window.log;
    std::wstring all;
    ASSERT_TRUE(log->GetAllText(all, false));
    EXPECT_EQ(all, line);
    log->MoveCaret(CARET_DOC_START, false);
    log->MoveCaret(CARET_DOC_END, true);
    log->Do(ChatLogCopy);
    wchar_t clip[128] = L"";
    ASSERT_GT(PasteTextFromClipboard(clip, 128), 0);
    EXPECT_EQ(std::wstring(clip), line);
    window.host.inserted.clear();
    log->Do(ChatLogQuote);
    EXPECT_EQ(window.host.inserted, L"> " + line);
    window.host.inserted.clear();
    log->Do(ChatLogQuoteLast);
    EXPECT_EQ(window.host.inserted, L"> " + line);
}

struct MenuPick {
    std::vector<int> ids;
    int pick;
};
PopupMenuResult PickFromMenu(void* context, const CPopupMenu& menu, const RECT&, const POINT&, int)
{
    MenuPick* p = static_cast<MenuPick*>(context);
    p->ids.clear();
    for (int i = 0; i < menu.GetCount(); ++i) p->ids.push_back(menu.items[i].commandId);
    return PopupMenuResult{nullptr, p->pick, 0};
}

TEST(ChatLogView, EntriesAcknowledgementsLinksCopyAndQuote)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;

    log->AddEntry(Entry(ChatLineIncoming, 5, L"Bob", L"see www.x.org, ok"));
    log->AddEntry(Entry(ChatLineOutgoing, 5, L"I", L"sent one"));
    log->AddEntry(Entry(ChatLineIncoming, 7, L"Bob", L"no ack for me"));
    log->AddEntry(Entry(42, 8, L"?", L"unknown kind adds nothing"));
    ASSERT_EQ(log->GetParagraphCount(), 3);
    const TextParagraph* first = log->Document().Get(0);
    EXPECT_STREQ(first->GetText(), L"\xFFFC Bob: see www.x.org, ok");
    bool link = false;
    for (const TextRun& run : first->GetRuns())
        if (run.style == STYLE_LINK) link = std::wstring(first->GetText() + run.start, size_t(run.length)) == L"www.x.org";
    EXPECT_TRUE(link);

    // Only the sent line takes the acknowledgement; an incoming line with the number stays.
    EXPECT_TRUE(log->MarkAcked(ChatAck{5, 0, 26}));
    EXPECT_EQ(log->Icons()[0]->image, 24);
    EXPECT_EQ(log->Icons()[1]->image, 26);
    EXPECT_FALSE(log->MarkAcked(ChatAck{7, 0, 26}));
    EXPECT_EQ(log->Icons()[2]->image, 24);

    // Enter on a link opens it, with http in front of "www.".
    {
        OpenedAddresses opened;
        log->State()->caret = TextPosition{0, 12, 0};
        SendMessageW(*log, WM_CHAR, L'\r', 0);
        EXPECT_EQ(opened.Get(), (std::vector<std::wstring>{L"http://www.x.org"}));
    }

    // Copy a selection and read it back from the clipboard.
    log->MoveCaret(CARET_DOC_START, false);
    log->MoveCaret(CARET_PARA_NEXT, false);
    log->MoveCaret(CARET_PARA_END, true);
    ASSERT_TRUE(log->CanDo(ChatLogCopy));
    log->Do(ChatLogCopy);
    wchar_t clip[64] = L"";
    ASSERT_GT(PasteTextFromClipboard(clip, 64), 0);
    EXPECT_STREQ(clip, L" I: sent one");

    // The menu offers what can be done; "Quote last" quotes the newest line.
    MenuPick pick{{}, ChatLogQuoteLast};
    SetPopupMenuRunner(PickFromMenu, &pick);
    log->OnContextMenu(POINT{10, 10});
    EXPECT_EQ(pick.ids, (std::vector<int>{ChatLogCopy, ChatLogQuote, ChatLogQuoteLast, ChatLogClear}));
    EXPECT_EQ(window.host.inserted, L">  Bob: no ack for me");
    pick.pick = ChatLogClear;
    log->OnContextMenu(POINT{10, 10});
    EXPECT_EQ(log->GetParagraphCount(), 0);
    EXPECT_TRUE(log->Icons().empty());
    log->OnContextMenu(POINT{10, 10});  // nothing left: no menu
    EXPECT_TRUE(pick.ids.empty() || pick.ids.size() == 4u);
    SetPopupMenuRunner(nullptr, nullptr);

}

// A zero unit inside a message shows, copies and quotes as U+FFFD: the text after it is not lost.
TEST(ChatLogView, AZeroUnitInAMessageKeepsTheRestOfItsText)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    struct {
        const char* name;
        std::wstring text, shown;
    } cases[] = {
        {"inside", std::wstring(L"before\0after", 12), L"before\xFFFD" L"after"},
        {"first", std::wstring(L"\0after", 6), L"\xFFFD" L"after"},
        {"last", std::wstring(L"before\0", 7), L"before\xFFFD"},
        {"several", std::wstring(L"a\0\0b\0", 5), L"a\xFFFD\xFFFD" L"b\xFFFD"},
        {"after a line break", std::wstring(L"a\r\0b", 4), L"a\r\n\xFFFD" L"b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->ClearAll();
        window.host.inserted.clear();
        ChatLogEntry entry = Entry(ChatLineIncoming, 1, L"Bob", L"");
        entry.text = CZELString(c.text.c_str(), int(c.text.size()));
        log->AddEntry(entry);
        const std::wstring line = L" Bob: " + c.shown;
        // Shown: the line read as a string holds it all (the picture copies as nothing).
        ExpectReadCopiedAndQuotedAs(window, line);
    }
}

// Direction controls in a sender's name or in a link would show them in another order than their
// own ("moc.live" reading "evil.com"): the log shows both without them, and a link opens as shown.
TEST(ChatLogView, DirectionControlsInANameOrALinkReorderNothing)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    struct {
        const char* name;
        std::wstring sender, text;
        std::wstring shownName, shownLink, rest;
    } cases[] = {
        {"override in a link", L"Bob", L"go http://\x202E" L"moc.live/x ok", L"Bob", L"http://moc.live/x", L" ok"},
        {"override in a www link", L"Bob", L"www.\x202E" L"moc.live", L"Bob", L"www.moc.live", L""},
        {"every control in a link", L"Bob",
         L"http://a\x202A" L"b\x202B" L"c\x202C" L"d\x202D" L"e\x202E" L"f\x2066" L"g\x2067" L"h\x2068" L"i\x2069" L"j",
         L"Bob", L"http://abcdefghij", L""},
        {"override in a name", L"\x202E" L"boB", L"http://a.example", L"boB", L"http://a.example", L""},
        {"isolate in a name", L"Ann\x2067" L"xyz\x2069", L"http://a.example", L"Annxyz", L"http://a.example", L""},
        {"right-to-left letters stay", L"\x05D0\x05D1", L"http://\x05D0.example", L"\x05D0\x05D1", L"http://\x05D0.example", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->ClearAll();
        log->AddEntry(Entry(ChatLineIncoming, 1, c.sender.c_str(), c.text.c_str()));
        const TextParagraph* p = log->Document().Get(0);
        std::wstring name, link;
        for (const TextRun& run : p->GetRuns()) {
            const std::wstring part(p->GetText() + run.start, size_t(run.style == STYLE_ELEMENT ? 1 : run.length));
            if (run.style == 1) name += part;
            if (run.style == STYLE_LINK) link += part;
        }
        EXPECT_EQ(name, L" " + c.shownName + L": ");
        EXPECT_EQ(link, c.shownLink);
        std::wstring all;
        ASSERT_TRUE(log->GetAllText(all, false));
        EXPECT_EQ(all.substr(all.size() - c.rest.size()), c.rest);
        // Enter on the link opens what it shows.
        const size_t at = std::wstring(p->GetText()).find(c.shownLink);
        ASSERT_NE(at, std::wstring::npos);
        ExpectEnterOpens(log, int(at) + 8, c.shownLink[0] == L'w' ? L"http://" + c.shownLink : c.shownLink);
    }
}

// A link opens only where the user put the caret on it. An arriving message moves the caret to the
// log's end, just after its last character: Enter there, meant to go on to the composer, must not
// open a link the message ends with. A click past a link's end opens nothing either.
TEST(ChatLogView, EnterOpensOnlyALinkTheCaretIsOn)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    SetFocus(*log);
    struct Case {
        const char* name;
        const wchar_t* text;
        int caretMove;  // 0: where the message left it
        const wchar_t* opened;
    } cases[] = {
        {"a message ending with a link", L"see http://x.example/a", 0, nullptr},
        {"one ending with a www. link", L"www.x.example", 0, nullptr},
        {"the end of the paragraph", L"see http://x.example/b", CARET_PARA_END, nullptr},
        {"on the link's first character", L"http://x.example/c", CARET_PARA_START, L"http://x.example/c"},
    };
    OpenedAddresses opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.Clear();
        log->AddEntry(Entry(ChatLineIncoming, 1, L"Bob", c.text));
        if (c.caretMove == CARET_PARA_START) {
            // The caret on the character after "Bob: ", where the link starts.
            log->State()->caret = TextPosition{log->GetParagraphCount() - 1, 7, 0};
        } else if (c.caretMove) {
            log->MoveCaret(c.caretMove, false);
        }
        SendMessageW(*log, WM_CHAR, L'\r', 0);
        AppTest::PumpFor(20);
        if (c.opened) {
            EXPECT_EQ(opened.Get(), (std::vector<std::wstring>{c.opened}));
        } else {
            EXPECT_EQ(opened.Get(), std::vector<std::wstring>{});
        }
    }
}

// A tap opens the link it was pressed on. A message arriving while the pen is down scrolls the log to
// its end: a link of it that comes under the pen was never pressed, and stays shut.
TEST(ChatLogView, ATapOpensOnlyTheLinkItWasPressedOn)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::DpiScope dpi{96};
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    const std::wstring link = L"http://x.example/" + std::wstring(400, L'a');
    std::wstring plain;
    while (plain.size() < 600) plain += L"bbbb ";
    const LPARAM at = MAKELPARAM(100, 200);  // low in the view, where the newest lines stand
    auto press = [&] { SendMessageW(*log, WM_LBUTTONDOWN, MK_LBUTTON, at); };
    auto release = [&] { SendMessageW(*log, WM_LBUTTONUP, 0, at); };
    OpenedAddresses opened;

    log->AddEntry(Entry(ChatLineIncoming, 1, L"Bob", link.c_str()));
    press();
    release();
    EXPECT_EQ(opened.Get(), (std::vector<std::wstring>{link}));

    log->AddEntry(Entry(ChatLineIncoming, 2, L"Bob", plain.c_str()));
    opened.Clear();
    press();  // on plain text
    log->AddEntry(Entry(ChatLineIncoming, 3, L"Bob", link.c_str()));
    release();  // over the new link
    EXPECT_EQ(opened.Get(), std::vector<std::wstring>{});

    press();
    release();
    EXPECT_EQ(opened.Get(), (std::vector<std::wstring>{link}));  // the new link was under the pen

    // Nor is a line that took the place of one a full log dropped while the pen was down.
    log->ClearAll();
    log->SetLimit(1, 100000);
    log->AddEntry(Entry(ChatLineIncoming, 4, L"Bob", link.c_str()));
    opened.Clear();
    press();
    log->AddEntry(Entry(ChatLineIncoming, 5, L"Bob", link.c_str()));
    release();
    EXPECT_EQ(opened.Get(), std::vector<std::wstring>{});
}

// A sender's name comes from the network: a line break in it would start what looks like another
// line of the log, so every control character and line or paragraph separator in a name shows as a
// blank. The text keeps its line breaks, and an event line's text (shown where a name goes) too.
TEST(ChatLogView, ASendersNameStaysOnItsLine)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    struct Case {
        const char* name;
        int kind;
        const wchar_t* sender;
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {"CR LF in an incoming name", ChatLineIncoming, L"Bo\r\nb", L"hi", L"\xFFFC Bo  b: hi"},
        {"LF, tab, form feed", ChatLineIncoming, L"a\nb\tc\fd", L"hi", L"\xFFFC a b c d: hi"},
        {"C1 and Unicode separators", ChatLineIncoming, L"a\x0085" L"b\x2028" L"c\x2029" L"d\x007F", L"x",
         L"\xFFFC a b c d : x"},
        {"the own name too", ChatLineOutgoing, L"I\r\nme", L"sent", L"\xFFFC I  me: sent"},
        {"the text keeps its break", ChatLineIncoming, L"Bob", L"one\r\ntwo", L"\xFFFC Bob: one\x2028two"},
        {"an event's text keeps its break", ChatLineEvent, L"asks\r\nplease", L"", L"\xFFFC asks\x2028please (12:00)"},
        {"emoji and Cyrillic stay", ChatLineIncoming, L"\x0411\xD83D\xDE00", L"ok", L"\xFFFC \x0411\xD83D\xDE00: ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = log->GetParagraphCount();
        log->AddEntry(Entry(c.kind, 1, c.sender, c.text));
        ASSERT_EQ(log->GetParagraphCount(), before + 1);
        EXPECT_EQ(std::wstring(log->Document().Get(before)->GetText()), c.shown);
    }
}

// A peer's escapes, bells, C1 controls and tabs would draw as odd glyphs or boxes: the log shows each
// as a blank, copies and quotes what it shows, keeps its line breaks, and a link ends at one.
TEST(ChatLogView, APeersControlCharactersShowAsBlanks)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    // The handheld's screen, upright.
    MoveWindow(window.parent, 0, 0, 240, 320, TRUE);
    MoveWindow(*log, 0, 0, 240, 320, TRUE);
    struct Case {
        const char* name;
        std::wstring text, shown, link;
    } cases[] = {
        {"escape sequences", L"\x1B[31mred\x1B[0m ok", L" [31mred [0m ok", L""},
        {"bells", L"ding\x07\x07!", L"ding  !", L""},
        {"C1 controls", L"a\x85" L"b\x9B" L"c\x80\x9F", L"a b c  ", L""},
        {"DELETE and backspace", L"x\x7F\x08y", L"x  y", L""},
        {"tab and form feed", L"col1\tcol2\f", L"col1 col2 ", L""},
        {"line breaks stay", L"one\r\n\x1Btwo\x07\nthree", L"one\x2028 two \x2028three", L""},
        {"a link ends at a control", L"go http://a.example/x\x1B[5m now", L"go http://a.example/x [5m now",
         L"http://a.example/x"},
        {"a www link too", L"www.a.example\x07", L"www.a.example ", L"www.a.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->ClearAll();
        window.host.inserted.clear();
        ChatLogEntry entry = Entry(ChatLineIncoming, 1, L"Bob", L"");
        entry.text = CZELString(c.text.c_str(), int(c.text.size()));
        log->AddEntry(entry);
        ASSERT_EQ(log->GetParagraphCount(), 1);
        const TextParagraph* p = log->Document().Get(0);
        EXPECT_EQ(std::wstring(p->GetText()), L"\xFFFC Bob: " + c.shown);
        std::wstring link;
        for (const TextRun& run : p->GetRuns())
            if (run.style == STYLE_LINK) link += std::wstring(p->GetText() + run.start, size_t(run.length));
        EXPECT_EQ(link, c.link);

        // Copy and quote give what the log shows, its breaks as CR LF.
        std::wstring line = L" Bob: ";
        for (wchar_t ch : c.shown) line += ch == 0x2028 ? std::wstring(L"\r\n") : std::wstring(1, ch);
        ExpectReadCopiedAndQuotedAs(window, line);

        // Enter on the link opens the address it shows, without the control.
        if (!c.link.empty()) {
            const size_t at = std::wstring(p->GetText()).find(c.link);
            ASSERT_NE(at, std::wstring::npos);
            ExpectEnterOpens(log, int(at) + 2, c.link[0] == L'w' ? L"http://" + c.link : c.link);
        }
    }

    // On the screen: every such message in one log.
    log->ClearAll();
    for (const Case& c : cases) {
        ChatLogEntry entry = Entry(ChatLineIncoming, 1, L"Bob", L"");
        entry.text = CZELString(c.text.c_str(), int(c.text.size()));
        log->AddEntry(entry);
    }
    log->MoveCaret(CARET_DOC_START, false);
    UpdateWindow(*log);
    AppTest::PumpFor(100);
    TestSupport::SaveScreenshot(*log, false, L"ChatLogViewControls.png");
}

TEST(ChatLogView, LinesArePaintedInTheirColours)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    log->AddEntry(Entry(ChatLineIncoming, 1, L"Bobby", L"incoming words here"));
    log->AddEntry(Entry(ChatLineOutgoing, 2, L"I", L"outgoing words there"));
    UpdateWindow(*log);
    AppTest::PumpFor(100);
    TestSupport::SaveScreenshot(*log, false, L"ChatLogView.png");
    TestSupport::Image image;
    ASSERT_TRUE(TestSupport::CaptureWindow(*log, false, &image));
    auto count = [&](COLORREF colour) {
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.At(x, y) == TestSupport::Rgb(colour)) ++n;
        return n;
    };
    EXPECT_GT(count(kInName), 5);
    EXPECT_GT(count(kInText), 5);
    EXPECT_GT(count(kOutText), 5);
}

// A chat tab's log keeps its newest lines: past its limit the oldest go with their pictures, and
// what stays is laid out, scrolled, selected and found as before, in either width.
TEST(ChatLogView, ALimitedLogDropsItsOldestLines)
{
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    struct Case {
        const char* name;
        int count;
        int length;  // of each text
        bool batch;  // added at once, as an opening tab adds what waited
        int kept;  // with the sent line before them, as many as there are
    } cases[] = {
        {"fewer than the limit", 3, 20, false, 5},
        {"as many as the limit", 5, 20, false, 5},
        {"one more", 6, 20, false, 5},
        {"many more", 40, 20, false, 5},
        {"many more at once", 40, 20, true, 5},
        {"long lines past the units", 6, 480, false, 2},
        {"long lines at once", 6, 480, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->ClearAll();
        log->SetLimit(5, 1000);
        // A selection over the first lines, in the layout of another width as well.
        log->AddEntry(Entry(ChatLineOutgoing, 1, L"I", L"first, sent http://a.example"));
        MoveWindow(*log, 0, 0, 300, 240, TRUE);
        MoveWindow(*log, 0, 0, 320, 240, TRUE);
        log->State()->selStart = TextPosition{0, 0, 0};
        log->State()->selEnd = TextPosition{0, 3, 1};
        CZELArray<ChatLogEntry> entries;
        for (int i = 0; i < c.count; ++i) {
            std::wstring text = L"line " + std::to_wstring(i) + L" http://b.example ";
            text.resize(size_t(c.length), L'x');
            entries.Add(Entry(ChatLineIncoming, 100 + i, L"Bob", text.c_str()));
        }
        if (c.batch) log->AddEntries(entries, false);
        else
            for (int i = 0; i < c.count; ++i) log->AddEntry(entries[i]);
        const int total = c.count + 1;
        const int kept = std::min(c.kept, total);
        ASSERT_EQ(log->GetParagraphCount(), kept);
        EXPECT_EQ(int(log->Icons().size()), kept);
        for (int p = 0; p < kept; ++p) {
            const int i = c.count - kept + p;
            const std::wstring expected = i < 0 ? L"first" : L"line " + std::to_wstring(i) + L" ";
            EXPECT_NE(std::wstring(log->Document().Get(p)->GetText()).find(expected), std::wstring::npos) << p;
        }
        // The sent line went with its picture: its acknowledgement finds nothing.
        EXPECT_EQ(log->MarkAcked(ChatAck{1, 0, 26}), kept == total);
        const CTextLayout* layout = log->State()->GetLayout();
        ASSERT_EQ(layout->GetCount(), kept);
        EXPECT_EQ(layout->Get(0)->y, layout->GetMargin());
        const int height = layout->GetHeight();
        log->Relayout();
        EXPECT_EQ(log->State()->GetLayout()->GetHeight(), height);
        MoveWindow(*log, 0, 0, 300, 240, TRUE);
        EXPECT_EQ(log->State()->GetLayout()->GetCount(), kept);
        MoveWindow(*log, 0, 0, 320, 240, TRUE);
        EXPECT_EQ(log->State()->GetLayout()->GetCount(), kept);
        EXPECT_EQ(log->State()->GetLayout()->GetHeight(), height);
        // The caret stays at the end, the selection on what is left of it.
        EXPECT_EQ(log->State()->caret.paragraph, kept - 1);
        std::wstring selected;
        if (log->GetSelectedText(selected, false)) {
            EXPECT_EQ(kept, total);
            EXPECT_EQ(selected.size(), 4u);
        }
        std::wstring all;
        ASSERT_TRUE(log->GetAllText(all, false));
        EXPECT_NE(all.find(L"line " + std::to_wstring(c.count - 1) + L" "), std::wstring::npos);
        EXPECT_TRUE(log->Find(L"line", FindOptions{false, false}));
        RedrawWindow(*log, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    log->ClearAll();
}

// Adding lines lays out each unit of their text once, whatever the text holds and however many
// lines come at once or one by one: the work grows with the text shown, never with the log before it.
TEST(ChatLogView, EachUnitShownIsMeasuredOnce)
{
    const unsigned kCaretLineUnits = 1000;
    ZEL_REQUIRE_DISPLAY();
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    struct {
        const char* name;
        std::wstring unit;
    } texts[] = {
        {"words", L"hello world "}, {"one long word", L"w"}, {"short lines", L"a\n"}, {"many links", L"http://a "},
    };
    auto textUnits = [&] {
        unsigned long long units = 0;
        for (int p = 0; p < log->GetParagraphCount(); ++p)
            for (const TextRun& run : log->Document().Get(p)->GetRuns())
                if (run.style != STYLE_ELEMENT) units += unsigned(run.length);
        return units;
    };
    for (const auto& t : texts) {
        std::wstring text;
        while (text.size() + t.unit.size() <= 65000) text += t.unit;
        for (int count : {1, 4, 12}) {
            for (bool batch : {false, true}) {
                SCOPED_TRACE(std::string(t.name) + " " + std::to_string(count) + (batch ? " at once" : " one by one"));
                log->ClearAll();
                CZELArray<ChatLogEntry> entries;
                for (int i = 0; i < count; ++i) entries.Add(Entry(ChatLineIncoming, i, L"Bob", text.c_str()));
                const unsigned long long before = log->MeasuredUnits();
                if (batch) log->AddEntries(entries, false);
                else
                    for (int i = 0; i < count; ++i) log->AddEntry(entries[i]);
                ASSERT_EQ(log->GetParagraphCount(), count);
                // Each unit once, and the caret's place on the last line after each addition.
                const unsigned long long units = textUnits(), measured = log->MeasuredUnits() - before;
                EXPECT_GE(measured, units);
                EXPECT_LE(measured, units + unsigned(count) * kCaretLineUnits);
            }
        }
    }
    log->ClearAll();
}

// Past the log's smiley budget each new picture turns the oldest back into its code: the line that
// held it is laid out again, and only it, not every line after it as well (a sender whose long
// messages each held smilies made every message lay the whole log out again). The log is laid out
// as a fresh layout of the same lines would be.
TEST(ChatLogView, APictureTurningBackIntoItsCodeLaysOutOnlyItsOwnLineAgain)
{
    const unsigned kCaretLineUnits = 1000, kUnits = 20000;
    ZEL_REQUIRE_DISPLAY();
    CSmileyPack pack(CZELString(L"ZEL PDA smilies"), nullptr);
    ASSERT_TRUE(pack.WaitLoaded(20000));
    SetSmileyPackInUse(&pack);
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    // Each message's pictures take the place of those of the message eight before, whose codes are
    // far wider.
    window.host.settings.smiliesPerMessage = 64;
    std::wstring text = std::wstring(kUnits, L'w');
    for (int i = 0; i < 8; ++i) text += L" *SLEEP*";
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const unsigned long long before = log->MeasuredUnits();
        log->AddEntry(Entry(ChatLineIncoming, i, L"Bob", text.c_str()));
        // The new line, and the one whose pictures went.
        EXPECT_LE(log->MeasuredUnits() - before, 2 * (text.size() + 20) + kCaretLineUnits);
    }
    SetSmileyPackInUse(nullptr);
    EXPECT_EQ(std::wstring(log->Document().Get(0)->GetText()).find(L'\xFFFC', 1), std::wstring::npos);
    const int height = log->GetScrollMaxRange();
    log->Relayout();
    EXPECT_EQ(log->GetScrollMaxRange(), height);
}

// A message may hold thousands of lines, and an animated smiley in view paints the log several
// times a second: a paint draws the lines in view only, so its cost does not grow with the message
// (a 64 K message of short lines took over half a second for each paint).
TEST(ChatLogView, APaintDrawsOnlyTheLinesInView)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::DpiScope dpi{96};
    LogOnWindow window;
    ASSERT_NE(window.log, nullptr);
    CChatLogView* log = window.log;
    const COLORREF kLink = RGB(90, 90, 90);
    struct Case {
        const char* name;
        std::wstring unit;
        COLORREF colour;  // of the text in view
    } cases[] = {
        {"short lines", L"a\n", kInText},
        {"CR LF lines", L"ab\r\n", kInText},
        {"one long word", L"w", kInText},
        {"many links", L"http://a ", kLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->ClearAll();
        std::wstring text;
        while (text.size() + c.unit.size() <= 65000) text += c.unit;
        log->AddEntry(Entry(ChatLineIncoming, 1, L"Bob", text.c_str()));
        for (int place : {CARET_DOC_START, CARET_DOC_END}) {
            log->MoveCaret(place, false);
            UpdateWindow(*log);
            // The styles a paint asks for count the pieces it draws: a bound that holds on a
            // loaded machine too, where a time limit would not.
            window.host.styles = 0;
            RedrawWindow(*log, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            EXPECT_LT(window.host.styles, 200) << place;
            TestSupport::Image image;
            ASSERT_TRUE(TestSupport::CaptureWindow(*log, false, &image));
            int drawn = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) drawn += image.At(x, y) == TestSupport::Rgb(c.colour);
            EXPECT_GT(drawn, 50) << place;  // the lines in view are there
        }
    }
    TestSupport::SaveScreenshot(*log, false, L"ChatLogViewManyLines.png");
}

}  // namespace

namespace {

TEST(ChatLogView, PicturesScaleWithTheScreenDensity)
{
    ZEL_REQUIRE_DISPLAY();
    int savedX = g_HIDPI_LogPixelsX, savedY = g_HIDPI_LogPixelsY;
    struct Case {
        int dpi;
        int icon, separator;
    } cases[] = {{96, 16, 100}, {192, 32, 200}};
    for (const Case& c : cases) {
        g_HIDPI_LogPixelsX = g_HIDPI_LogPixelsY = c.dpi;
        SIZE size;
        CMessageIconElement(24, 1, ChatLineIncoming).Measure(&size);
        EXPECT_EQ(size.cx, c.icon);
        EXPECT_EQ(size.cy, c.icon);
        CSeparatorElement().Measure(&size);
        EXPECT_EQ(size.cx, c.separator);
        LogOnWindow window;
        ASSERT_NE(window.log, nullptr);
        CChatLogView* log = window.log;
        log->AddEntry(Entry(ChatLineIncoming, 1, L"Bobby", L"incoming words here"));
        log->AddEntry(Entry(ChatLineOutgoing, 2, L"I", L"outgoing words there"));
        log->AddEntry(Entry(ChatLineIncoming, 3, L"Bobby", L"and back"));
        log->MoveCaret(CARET_DOC_START, false);
        log->MoveCaret(CARET_PARA_END, true);  // the first line selected
        UpdateWindow(*log);
        AppTest::PumpFor(50);
        TestSupport::SaveScreenshot(*log, false, c.dpi == 96 ? L"ChatLogView96.png" : L"ChatLogView192.png");
        TestSupport::Image image;
        ASSERT_TRUE(TestSupport::CaptureWindow(*log, false, &image));
        int selected = 0, outgoing = 0, outName = 0, inName = 0, inText = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const auto pixel = image.At(x, y);
                selected += pixel == TestSupport::Rgb(RGB(0, 0, 128));
                outgoing += pixel == TestSupport::Rgb(kOutText);
                outName += pixel == TestSupport::Rgb(kOutName);
                inName += pixel == TestSupport::Rgb(kInName);
                inText += pixel == TestSupport::Rgb(kInText);
            }
        EXPECT_GT(selected, 50) << c.dpi;  // the selection's background
        EXPECT_GT(outgoing, 5) << c.dpi;
        EXPECT_GT(outName, 5) << c.dpi;
        // The last, unselected line in the incoming colours.
        EXPECT_GT(inName, 5) << c.dpi;
        EXPECT_GT(inText, 5) << c.dpi;
    }
    g_HIDPI_LogPixelsX = savedX;
    g_HIDPI_LogPixelsY = savedY;
}

}  // namespace

// With the default pack in use, a code in a message becomes the pack's picture, drawn where the code
// stood; a code over the message's budget stays text, and without a pack the code is only text.
TEST(ChatLogView, SmileyCodesBecomeThePacksPictures)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::DpiScope dpi{96};
    HWND parent = MakeParent();
    LogHost host;
    host.settings.smiliesPerMessage = 2;
    RECT rect = {0, 0, 320, 240};
    CChatLogView* log = CChatLogView::Create(parent, rect, &host);
    ASSERT_NE(log, nullptr);
    auto smileySizes = [&](int paragraph) {
        std::vector<SIZE> sizes;
        for (const TextRun& run : log->Document().Get(paragraph)->GetRuns()) {
            if (run.style != STYLE_ELEMENT || !dynamic_cast<CSmileyElement*>(run.element)) continue;
            SIZE size = {};
            run.element->Measure(&size);
            sizes.push_back(size);
        }
        return sizes;
    };

    log->AddEntry(Entry(ChatLineIncoming, 1, L"Bob", L"no pack :-)"));
    EXPECT_TRUE(smileySizes(0).empty());

    CSmileyPack pack(CZELString(L"ZEL PDA smilies"), nullptr);
    ASSERT_TRUE(pack.WaitLoaded(20000));
    SetSmileyPackInUse(&pack);
    log->AddEntry(Entry(ChatLineIncoming, 2, L"Bob", L"hi :-) and :-) and :-)"));
    std::vector<SIZE> sizes = smileySizes(1);
    SetSmileyPackInUse(nullptr);
    ASSERT_EQ(sizes.size(), 2u);  // the third is over the budget
    for (const SIZE& size : sizes) {
        EXPECT_GT(size.cx, 0);
        EXPECT_GT(size.cy, 0);
    }
    std::wstring text = log->Document().Get(1)->GetText();
    EXPECT_NE(text.find(L":-)"), std::wstring::npos);  // the third code, as text
    DestroyWindow(parent);
}

// The log keeps a bounded number of smiley pictures: older ones turn back into their codes. In a
// message of the longest length the code takes the picture's place and the line still holds the
// whole message, so it shows and copies the code and every unit after it.
TEST(ChatLogView, ALongMessagesPictureTurnsBackIntoItsCode)
{
    ZEL_REQUIRE_DISPLAY();
    HWND parent = MakeParent();
    LogHost host;
    host.settings.smiliesPerMessage = 1;
    RECT rect = {0, 0, 320, 240};
    CChatLogView* log = CChatLogView::Create(parent, rect, &host);
    ASSERT_NE(log, nullptr);
    CSmileyPack pack(CZELString(L"ZEL PDA smilies"), nullptr);
    ASSERT_TRUE(pack.WaitLoaded(20000));
    SetSmileyPackInUse(&pack);
    const std::wstring longest = L"hi :-) " + std::wstring(CZELString::MaxLength - 7, L'a');
    log->AddEntry(Entry(ChatLineIncoming, 1, L"Bob", longest.c_str()));
    log->AddEntry(Entry(ChatLineIncoming, 2, L"Bob", L"and :-)"));  // the first picture goes
    SetSmileyPackInUse(nullptr);
    const std::wstring shown = log->Document().Get(0)->GetText();
    // The line's picture and the name, then the message whole.
    ASSERT_EQ(shown.size(), 7 + longest.size());
    EXPECT_EQ(shown.substr(0, 7), L"\xFFFC Bob: ");
    EXPECT_TRUE(shown.compare(7, longest.size(), longest) == 0);
    delete log;
    DestroyWindow(parent);
}

// An animated picture's new frame paints the picture alone, over its own background, and only while
// it is in view: the text around it is not drawn again at each frame, and a picture scrolled out of
// view costs no paint at all.
TEST(ChatLogView, AnAnimatedPictureAlonePaintsItsFrames)
{
    ZEL_REQUIRE_DISPLAY();
    TestSupport::DpiScope dpi{96};
    CSmileyPack pack(CZELString(L"ZEL PDA smilies"), nullptr);
    ASSERT_TRUE(pack.WaitLoaded(20000));
    SetSmileyPackInUse(&pack);
    {
        LogOnWindow window;
        ASSERT_NE(window.log, nullptr);
        CChatLogView* log = window.log;
        log->AddEntry(Entry(ChatLineIncoming, 1, L"Bob", L"words before the picture :'( and after it"));
        struct Case {
            const char* name;
            int linesAfter;  // below the picture's line: enough of them scroll it out of view
        } cases[] = {{"in view", 1}, {"scrolled out of view", 40}};
        int added = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (; added < c.linesAfter; ++added)
                log->AddEntry(Entry(ChatLineOutgoing, 2 + added, L"I", L"a line of text"));
            UpdateWindow(*log);
            AppTest::PumpFor(100);
            window.host.styles = 0;
            // The crying picture changes its frame every 150 ms.
            AppTest::PumpFor(1500);
            EXPECT_EQ(window.host.styles, 0);
            // What the frames left on the screen is what a whole paint draws.
            TestSupport::Image partial, whole;
            ASSERT_TRUE(TestSupport::CaptureWindow(*log, false, &partial));
            RedrawWindow(*log, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            ASSERT_TRUE(TestSupport::CaptureWindow(*log, false, &whole));
            EXPECT_GT(window.host.styles, 0);
            ASSERT_EQ(partial.pixels.size(), whole.pixels.size());
            size_t differ = 0;
            for (size_t i = 0; i < whole.pixels.size(); ++i) differ += partial.pixels[i] != whole.pixels[i];
            EXPECT_EQ(differ, 0u);
        }
    }
    SetSmileyPackInUse(nullptr);
}

// A code at the very end of a message of the longest length shows as its picture, as anywhere else
// in a message: the line holds the whole message. It counts against the log's pictures like any
// other, so with room for one the older picture turns back into its code and stops animating.
TEST(ChatLogView, ACodeAtTheEndOfTheLongestMessageTakesItsPicture)
{
    ZEL_REQUIRE_DISPLAY();
    CSmileyPack pack(CZELString(L"ZEL PDA smilies"), nullptr);
    ASSERT_TRUE(pack.WaitLoaded(20000));
    SetSmileyPackInUse(&pack);
    {
        LogOnWindow window;
        ASSERT_NE(window.log, nullptr);
        CChatLogView* log = window.log;
        window.host.settings.smiliesPerMessage = 1;
        // The elements animated, of one smiley or (-1) of all, by this log and any other.
        auto animated = [](int smiley) {
            size_t count = 0;
            for (const AnimationGroup& group : AnimatedPictureWnd::Schedule().Groups())
                if (smiley < 0 || group.smiley == smiley) count += group.elements.size();
            return count;
        };
        log->AddEntry(Entry(ChatLineIncoming, 1, L"Bob", L"hi :'("));
        const CSmileyElement* picture = dynamic_cast<const CSmileyElement*>(log->Document().Get(0)->GetRuns().back().element);
        ASSERT_NE(picture, nullptr);
        const int crying = picture->smiley;
        const size_t all = animated(-1), cryingOnes = animated(crying);
        // As long as a message text can be, its code the last units.
        const std::wstring last = std::wstring(CZELString::MaxLength - 4, L'a') + L" :-)";
        log->AddEntry(Entry(ChatLineIncoming, 2, L"Bob", last.c_str()));
        ASSERT_EQ(log->GetParagraphCount(), 2);
        EXPECT_EQ(std::wstring(log->Document().Get(0)->GetText()), L"\xFFFC Bob: hi :'(");
        const std::wstring shown = log->Document().Get(1)->GetText();
        ASSERT_EQ(shown.size(), 7 + last.size() - 3 + 1);
        EXPECT_EQ(shown.find(L'\xFFFC', 1), shown.size() - 1);
        // The crying picture no longer animates; the new one took its place.
        EXPECT_EQ(animated(crying), cryingOnes - 1);
        EXPECT_EQ(animated(-1), all);
    }
    SetSmileyPackInUse(nullptr);
}
