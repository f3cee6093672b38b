/*
 * Runs a chat pane's input side: creating the pane, sizing the composer to its text and passing
 * keys, edit commands and typing state on. CreateEmpty makes the bare window, and OnInitDialog
 * then fills it with the log, the edit control and the send button. A text change comes back
 * through OnCommand, which reports typing and, when the line count differs, lets FitComposer
 * choose a height and Layout place the children. ComposerProc sees the composer's messages before
 * the edit class does and finds the pane through the window's user data, so that pointer has to be
 * cleared before the pane goes away. Sending is left to the host, which is asked through
 * OnSendRequest.
 */
#include "Zel/chat/ChatTabPan.h"

#include "Zel/chat/ChatLogView.h"
#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/log/ComposerText.h"
#include "Zel/chat/log/ConversationLimit.h"
#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/helpers/ImageButton.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"
#include "Handheld/ShellUi.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>
#include <windowsx.h>

namespace {

// The edit class's own procedure, shared by every composer.
WNDPROC g_editProcedure = nullptr;

const int kSendImage = 28;
// The composer's text colour.
const int kComposerTextColour = 21;

}  // namespace

// The height of 1 is a placeholder below what FitComposer works out from a real font, so its first
// run sees a change and calls Layout.
CChatTabPan::CChatTabPan(MessageWindowSettings* settings, IChatTabHost* host)
    : log(nullptr),
      composer(nullptr),
      sendButton(nullptr),
      composerHeight(1),
      lineHeight(1),
      lineCount(1),
      lineLimit(settings ? settings->maxLines : 3),
      scrolls(false),
      typing(false),
      settings(settings),
      host(host)
{
}

// Settings are required because the other methods read them without a test; the host may be null
// and is tested before each use.
CChatTabPan* CChatTabPan::CreateEmpty(HWND parent, MessageWindowSettings* settings, IChatTabHost* host)
{
    if (!settings) return nullptr;
    CChatTabPan* pane = new (std::nothrow) CChatTabPan(settings, host);
    if (!pane) return nullptr;
    // The qualified call reaches the base class's CreateEmpty, which this static one hides. On
    // failure the pane is deleted here, which works because the destructor accepts null children
    // and a null window.
    if (!pane->UI::CZELWMUI_TabPan::CreateEmpty(parent)) {
        delete pane;
        return nullptr;
    }
    return pane;
}

CChatTabPan::~CChatTabPan()
{
    // A timer belongs to the window, so there is one to stop only if the window was made.
    if (hwnd) KillTimer(hwnd, TIMER_TYPING);
    delete log;
    log = nullptr;
    delete sendButton;
    sendButton = nullptr;
    // The composer is a child window and may already have been destroyed with its parent, hence
    // the IsWindow test.
    if (composer && IsWindow(composer)) {
        // With the user data at zero ComposerProc treats the control as a plain edit. Otherwise
        // the WM_KILLFOCUS that destroying a focused composer brings would call TypingStopped, and
        // through it the host, on a pane half torn down.
        SetWindowLongPtrW(composer, GWLP_USERDATA, 0);
        DestroyWindow(composer);
    }
    composer = nullptr;
}

// The composer and the button start with no height at the bottom edge. ApplyEditFont at the end
// measures the font and, through FitComposer and Layout, gives them their real places.
void CChatTabPan::OnInitDialog()
{
    RECT client = {};
    GetClientRect(hwnd, &client);
    log = CChatLogView::Create(hwnd, client, this);
    // The limits go in before the first entry is added, so the log is bounded from the start.
    if (log) log->SetLimit(MaxShownEntries, MaxShownUnits);
    const int button = UI::HIDPI_ScaleX(SendButtonDip);
    // ES_AUTOVSCROLL: the control takes lines beyond the height it has until FitComposer grows it.
    composer = CreateWindowExW(0, L"EDIT", L"",
                               WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN |
                                   ES_NOHIDESEL | ES_MULTILINE | ES_AUTOVSCROLL,
                               0, client.bottom, std::max(0, int(client.right) - button), 0, hwnd, nullptr,
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)), nullptr);
    if (composer) {
        // Longer messages than the control's default limit may be written.
        SendMessageW(composer, EM_SETLIMITTEXT, 0xFFFF, 0);
        // The pane pointer is stored before the procedure is replaced, so ComposerProc finds its
        // pane from the first message it gets.
        SetWindowLongPtrW(composer, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        WNDPROC previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(composer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComposerProc)));
        // Composers share one window class and so one original procedure; the first one created
        // supplies it and later ones leave it alone.
        if (!g_editProcedure) g_editProcedure = previous;
    }
    RECT strip = {client.right - button, client.bottom, client.right, client.bottom};
    sendButton = CreateImageButton(hwnd, strip, kSendImage);
    ApplyEditFont();
}

// Measures the edit font for lineHeight, hands the font to the composer and fits the height again.
// It also rereads the line limit, which FitComposer may have lowered for want of room.
void CChatTabPan::ApplyEditFont()
{
    if (!composer) return;
    HFONT font = settings->editFont;
    HDC dc = GetDC(composer);
    // Without a chosen font the system font is measured, the same one an edit control uses when
    // WM_SETFONT carries null.
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    // The DC's former font has to be selected back before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(composer, dc);
    lineHeight = std::max(1, int(metrics.tmHeight + metrics.tmExternalLeading));
    SendMessageW(composer, WM_SETFONT, WPARAM(font), FALSE);
    lineLimit = settings->maxLines;
    FitComposer();
}

// Derives the composer's height from lineCount, lineHeight and lineLimit, which callers must bring
// up to date first. It sets the scroll range to match and lays the pane out only when the height
// changed.
void CChatTabPan::FitComposer()
{
    if (!composer) return;
    HDC dc = GetDC(composer);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRICW system = {};
    GetTextMetricsW(dc, &system);
    SelectObject(dc, old);
    ReleaseDC(composer, dc);
    const int s = system.tmHeight + system.tmExternalLeading;
    // The margin is both borders plus half a line of the smaller font. With a 1 pixel border and
    // 16 pixel lines in both fonts it is 2 + 8 = 10, so three lines need 10 + 48 = 58 pixels.
    const int margin = 2 * GetSystemMetrics(SM_CYBORDER) + std::min(lineHeight, s) / 2;
    const int lines = std::max(lineCount, 1);
    const int full = margin + lines * lineHeight;
    int height;
    // With a limit of 3, five lines of 16 pixels have a full height of 90, but the composer stays
    // at 58 and scrolls.
    if (lines > lineLimit) {
        height = margin + lineLimit * lineHeight;
        scrolls = true;
    } else {
        height = full;
        scrolls = false;
    }
    // The log keeps some room; the composer never shrinks below one line.
    const int room = GetClientHeight() - UI::HIDPI_ScaleY(LogRoomDip);
    if (height > room) {
        int shown = lines;
        // Takes lines away until the height fits. With 45 pixels of room and five lines the
        // heights tried are 74, 58 and 42, which leaves two lines shown. At one line the loop ends
        // even if that is still too tall, so a tiny or negative room cannot keep it running.
        while (height > room) {
            if (shown <= 1) {
                height = margin + lineHeight;
                shown = 1;
                break;
            }
            --shown;
            height = margin + shown * lineHeight;
        }
        // The lowered limit stays in force for later typing until a resize or ApplyEditFont takes
        // the settings' value again.
        lineLimit = shown;
        scrolls = true;
    }
    // When nothing scrolls the range and page stay zero, which hides the scroll bar. Otherwise the
    // page is the visible part of the range, for example 58 of 90.
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE;
    if (scrolls) {
        info.nMax = full;
        info.nPage = UINT(height);
    }
    SetScrollInfo(composer, SB_VERT, &info, TRUE);
    if (height != composerHeight) {
        composerHeight = height;
        Layout();
    }
}

// Places the children from composerHeight without changing it. Neighbours overlap by one scaled
// pixel: in a pane 240 by 268, unscaled, with a composer 26 high, the log is 243 high while the
// composer starts at 242, and the composer is 201 wide while the button starts at 200.
void CChatTabPan::Layout()
{
    const int width = GetClientWidth();
    const int height = GetClientHeight();
    const int h = composerHeight;
    const bool button = settings->showSendButton != 0;
    if (log) MoveWindow(*log, 0, 0, width, std::max(0, height - h + UI::HIDPI_ScaleY(1)), TRUE);
    const int buttonWidth = UI::HIDPI_ScaleX(SendButtonDip);
    const int cut = button ? buttonWidth - UI::HIDPI_ScaleY(1) : 0;
    if (composer) MoveWindow(composer, 0, height - h, std::max(0, width - cut), h, TRUE);
    // The button object can exist without a window, so its handle is tested as well.
    if (sendButton && *sendButton) {
        MoveWindow(*sendButton, width - buttonWidth, height - h, buttonWidth, h, TRUE);
        ShowWindow(*sendButton, button ? SW_SHOW : SW_HIDE);
    }
}

// A new width can wrap the text differently, so the order matters: the composer gets its width,
// then its lines are counted, then the height is fitted. It can run before OnInitDialog, when the
// children are still null.
void CChatTabPan::OnWindowPosChanged(WINDOWPOS* position)
{
    if (!position || (position->flags & SWP_NOSIZE)) return;
    if (composer) {
        const int button = settings->showSendButton ? UI::HIDPI_ScaleX(SendButtonDip) : 0;
        RECT r = {};
        GetWindowRect(composer, &r);
        SetWindowPos(composer, nullptr, 0, 0, std::max(0, GetClientWidth() - button), r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        lineCount = int(SendMessageW(composer, EM_GETLINECOUNT, 0, 0));
    }
    // Starts again from the settings' limit, so a composer that was cut down in a small pane can
    // grow back in a larger one.
    lineLimit = settings->maxLines;
    FitComposer();
    // FitComposer skips the layout when the height stays the same, but the new pane size still has
    // to reach the children.
    Layout();
}

// Tells the host on every call, not just at the start of a spell. Setting a timer with the same id
// replaces the running one, so the 3 seconds count from the latest change.
void CChatTabPan::Typing()
{
    typing = true;
    if (host) host->OnTypingChanged(this, 0);
    SetTimer(hwnd, TIMER_TYPING, TypingIdleMs, nullptr);
}

// Reached from the quiet timer and from the composer's loss of focus. Killing the timer makes it
// fire once per spell, since a window timer otherwise repeats.
void CChatTabPan::TypingStopped()
{
    KillTimer(hwnd, TIMER_TYPING);
    // The composer loses the focus many times with no typing at all (a chat opening, a tab changing):
    // only a spell of typing has a stop to report.
    if (!typing) return;
    // Cleared before the host is called, so a focus change made during that call finds no second
    // stop to report.
    typing = false;
    if (host) host->OnTypingChanged(this, 1);
}

void CChatTabPan::OnCommand(WORD notifyCode, WORD id, HWND control)
{
    // The edit control sends EN_UPDATE before it redraws changed text, so the composer can take
    // its new height before the new line shows.
    if (control && control == composer && notifyCode == EN_UPDATE) {
        Typing();
        int lines = int(SendMessageW(composer, EM_GETLINECOUNT, 0, 0));
        // Most keystrokes leave the line count as it was and need no fitting.
        if (lines != lineCount) {
            lineCount = lines;
            FitComposer();
        }
        return;
    }
    if (sendButton && control == *sendButton && id == CImageButton::CommandId) {
        if (host) host->OnSendRequest(this);
        return;
    }
    UI::CZELWMUI_TabPan::OnCommand(notifyCode, id, control);
}

void CChatTabPan::OnTimer(UINT_PTR, TIMERPROC)
{
    TypingStopped();
}

// A character typed while the pane itself has the focus goes to the composer. It passes through
// ComposerProc there, so Enter and Tab follow the same rules as when typed in the composer.
void CChatTabPan::OnChar(wchar_t character, LPARAM keyData)
{
    if (!composer) return;
    SetFocus(composer);
    SendMessageW(composer, WM_CHAR, WPARAM(character), keyData);
}

void CChatTabPan::OnSetFocus(HWND)
{
    if (composer) SetFocus(composer);
}

// Lets the skin's background run through the composer. The brush origin is moved back by the
// composer's screen position, (-10, -200) for a composer at (10, 200), so the pattern lines up
// with the screen and not with the control's corner.
HBRUSH CChatTabPan::OnCtlColor(HDC dc, HWND control)
{
    if (control != composer) return nullptr;
    POINT origin = {0, 0};
    ClientToScreen(composer, &origin);
    SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
    // Text is drawn without a background of its own, which would cover the pattern.
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, GetSchemeColor(kComposerTextColour));
    return GetBkBrush();
}

HBRUSH CChatTabPan::GetBkBrush()
{
    HBRUSH brush = GuiBackgroundBrush();
    return brush ? brush : GetSysColorBrush(COLOR_WINDOW);
}

LRESULT CChatTabPan::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL) {
        // The volume keys scroll the log.
        if (log) SendMessageW(*log, WM_VSCROLL, wParam, lParam);
        return 0;
    }
    // A zero low word in lParam means wParam is a direction, nonzero for the previous control;
    // ComposerKey posts this form. The other form, where wParam is a window handle, goes on to the
    // base class.
    if (message == WM_NEXTDLGCTL && !LOWORD(lParam)) {
        HWND focus = GetFocus();
        const bool previous = wParam != 0;
        const bool buttonShown = sendButton && IsWindowVisible(*sendButton);
        // The focus leaves the pane backwards from the log, and forwards from the send button or,
        // while that is hidden, from the composer.
        const bool leave = (previous && log && focus == *log) ||
                           (!previous && sendButton && focus == *sendButton) ||
                           (!previous && focus == composer && !buttonShown);
        if (leave) {
            // Out of the pane, to the window's neighbouring control (the tab strip's key button).
            HWND window = GetParent(hwnd);
            HWND next = window ? GetNextDlgTabItem(window, hwnd, previous ? TRUE : FALSE) : nullptr;
            // The search can come back to the pane itself when the window has no other control to
            // offer; the focus then stays.
            if (next && next != hwnd) SetFocus(next);
            return 0;
        }
        HWND next = GetNextDlgTabItem(hwnd, focus, previous ? TRUE : FALSE);
        if (next) SetFocus(next);
        return 0;
    }
    return UI::CZELWMUI_TabPan::OnMessage(message, wParam, lParam);
}

// ComposerTextToSend decides what is fit to send and may refuse; on every false return out is left
// as it was.
bool CChatTabPan::GetComposerText(CZELString& out) const
{
    if (!composer) return false;
    int length = GetWindowTextLengthW(composer);
    if (length <= 0) return false;
    // One unit more than the length for the terminating null: a text of 2 characters needs 3.
    std::vector<wchar_t> buffer(size_t(length) + 1);
    GetWindowTextW(composer, buffer.data(), length + 1);
    std::wstring text;
    if (!ComposerTextToSend(std::wstring(buffer.data()), text)) return false;
    out = CZELString(text.c_str());
    return true;
}

// The line count is set here directly instead of waiting for a notification from the control, so
// the composer shrinks to one line at once. Clearing does not go through Typing.
void CChatTabPan::ClearComposer()
{
    if (!composer) return;
    SetWindowTextW(composer, L"");
    lineCount = 1;
    FitComposer();
}

// With nothing selected the text goes in at the caret. The FALSE means the insertion cannot be
// undone.
void CChatTabPan::InsertText(const wchar_t* text)
{
    if (!composer || !text) return;
    SendMessageW(composer, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    Typing();
}

void CChatTabPan::InsertSmiley(int n)
{
    CZELString code = SmileyPackInUse().GetCode(n);
    if (!code.IsEmpty()) InsertText(code.GetBuffer());
}

// Inserts through InsertText, so a paste reports typing. A length of zero, or one that reaches the
// buffer's 65536 units, inserts nothing.
void CChatTabPan::PasteText()
{
    if (!ClipboardHasText()) return;
    std::vector<wchar_t> buffer(65536);
    int length = PasteTextFromClipboard(buffer.data(), int(buffer.size()));
    if (length > 0 && length < int(buffer.size())) InsertText(buffer.data());
}

// Cut, copy and paste depend on which control has the focus, while the quote and clear operations
// ask the log wherever the focus is.
bool CChatTabPan::CanEdit(int op) const
{
    HWND focus = GetFocus();
    const bool composerFocused = composer && focus == composer;
    DWORD from = 0, to = 0;
    if (composer) SendMessageW(composer, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // Equal ends mean a bare caret. Both stay zero without a composer, which also counts as no
    // selection.
    const bool selection = to > from;
    switch (op) {
    case ChatEditCut: return composerFocused && selection;
    case ChatEditCopy:
        return (composerFocused && selection) || (log && focus == *log && log->CanDo(ChatLogCopy));
    case ChatEditPaste: return composerFocused && ClipboardHasText();
    case ChatEditQuote: return log && log->CanDo(ChatLogQuote);
    case ChatEditQuoteLast: return log && log->CanDo(ChatLogQuoteLast);
    case ChatEditClear: return log && log->CanDo(ChatLogClear);
    default: return false;
    }
}

// Does not ask CanEdit again, so callers check first. Copy goes to the composer if it has the
// focus and to the log in every other case.
void CChatTabPan::DoEdit(int op)
{
    switch (op) {
    case ChatEditCut:
        if (composer) SendMessageW(composer, WM_CUT, 0, 0);
        break;
    case ChatEditCopy:
        if (composer && GetFocus() == composer)
            SendMessageW(composer, WM_COPY, 0, 0);
        else if (log)
            log->Do(ChatLogCopy);
        break;
    case ChatEditPaste: PasteText(); break;
    case ChatEditQuote:
        if (log) log->Do(ChatLogQuote);
        break;
    case ChatEditQuoteLast:
        if (log) log->Do(ChatLogQuoteLast);
        break;
    case ChatEditClear:
        if (log) log->Do(ChatLogClear);
        break;
    default: break;
    }
}

void CChatTabPan::OnSettingsChanged(int page)
{
    if (page == 0 && log) log->Relayout();
    // This also picks up a changed line limit, which ApplyEditFont reads from the settings.
    if (page == 1) ApplyEditFont();
}

void CChatTabPan::GetStyle(ITextViewHost::Style* out, int style)
{
    if (host) host->GetStyle(out, style);
}

void CChatTabPan::GetSelectionColors(COLORREF* text, COLORREF* background)
{
    if (host) host->GetSelectionColors(text, background);
}

bool CChatTabPan::FullScreenMenus()
{
    return TheApplication && TheApplication->Settings().fullScreen;
}

// Gives a keyboard-opened menu its place. Without a caret in the composer the starting point is
// the top left corner.
POINT CChatTabPan::ComposerCaretOnScreen()
{
    RECT client = {};
    GetClientRect(composer, &client);
    POINT at = {client.left, client.top};
    int line = 0;
    if (HDC dc = GetDC(composer)) {
        HGDIOBJ previous = SelectObject(dc, HGDIOBJ(SendMessageW(composer, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics = {};
        if (GetTextMetricsW(dc, &metrics)) line = metrics.tmHeight;
        SelectObject(dc, previous);
        ReleaseDC(composer, dc);
    }
    // The caret is the focused window's: the key that asks for the menu went to the composer.
    POINT caret;
    if (GetFocus() == composer && GetCaretPos(&caret)) at = POINT{caret.x, caret.y + line / 2};
    // The caret can be scrolled out of view. In a client area 48 high, a caret at y 60 with a 16
    // pixel line gives 68, which is pulled back to 47.
    at.x = std::max(client.left, std::min(at.x, client.right - 1));
    at.y = std::max(client.top, std::min(at.y, client.bottom - 1));
    ClientToScreen(composer, &at);
    return at;
}

// Builds the menu from what can be done at the moment, shows it and carries out the choice. Fixed
// commands use ids below FirstReply, and the quick replies take the ids from there up, so one
// number tells both apart.
void CChatTabPan::ShowComposerMenu(int x, int y)
{
    enum { Quote = 0, QuoteLast, Clear, Cut, Copy, Paste = 6, FirstReply = 7 };
    auto item = [](int image, const CZELString& text, int id) {
        return CMenuItem(MENU_ITEM_PLAIN, image, text, id, nullptr, 0, false);
    };
    CPopupMenu menu;
    const CZELArray<CZELString>& replies = settings->replies;
    if (replies.GetCount() > 0) {
        CPopupMenu replyMenu;
        // The replies go straight into the menu or into a submenu, depending on the setting. The
        // submenu is filled before it is handed to its parent item, whose id of -1 is no command.
        CPopupMenu& target = settings->repliesInContextMenu ? menu : replyMenu;
        for (int i = 0; i < replies.GetCount(); ++i) target.AddItem(item(-1, replies[i], FirstReply + i));
        if (!settings->repliesInContextMenu) menu.AddItem(CMenuItem(40, GuiText(129), -1, replyMenu));
        menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    }
    bool logItems = false;
    if (log && log->CanDo(ChatLogQuote)) menu.AddItem(item(39, GuiText(133), Quote)), logItems = true;
    if (log && log->CanDo(ChatLogQuoteLast)) {
        menu.AddItem(item(39, GuiText(134), QuoteLast));
        menu.AddItem(item(44, GuiText(136), Clear));
        logItems = true;
    }
    if (logItems) menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    DWORD from = 0, to = 0;
    SendMessageW(composer, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    if (to > from) {
        menu.AddItem(item(41, GuiText(130), Cut));
        menu.AddItem(item(36, GuiText(131), Copy));
    }
    if (ClipboardHasText()) menu.AddItem(item(42, GuiText(132), Paste));
    if (menu.GetCount() == 0) return;
    RECT area;
    GetWindowRect(hwnd, &area);
    POINT at = {x, y};
    PopupMenuResult chosen = ShowPopupMenu(menu, area, at, 0, composer, FullScreenMenus());
    // A negative id means there is no command to carry out, and a result with a callback is not
    // one of this menu's items.
    if (chosen.callback || chosen.commandId < 0) return;
    switch (chosen.commandId) {
    case Quote: DoEdit(ChatEditQuote); break;
    case QuoteLast: DoEdit(ChatEditQuoteLast); break;
    case Clear: DoEdit(ChatEditClear); break;
    case Cut: SendMessageW(composer, WM_CUT, 0, 0); break;
    case Copy: SendMessageW(composer, WM_COPY, 0, 0); break;
    case Paste: PasteText(); break;
    default:
        // The index is checked against the replies as they are after the menu has closed. Id 9,
        // for example, is reply 9 - 7 = 2, the third.
        if (chosen.commandId >= FirstReply && chosen.commandId - FirstReply < replies.GetCount()) {
            InsertText(replies[chosen.commandId - FirstReply].GetBuffer());
            if (settings->sendRepliesAtOnce && host) host->OnSendRequest(this);
        }
    }
}

// Works out where the caret is and decides whether the key leaves the composer, jumps to the
// text's start or end, or is left to the edit control.
bool CChatTabPan::ComposerKey(int key)
{
    const int length = GetWindowTextLengthW(composer);
    DWORD from = 0, to = 0;
    SendMessageW(composer, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    POINT at = {};
    int caret = 0;
    // EM_GETSEL gives the ends in order but not which one holds the caret, so the caret's position
    // is turned into a character index, found in the low word. For a selection from 3 to 8 with
    // the caret at 3, the far end is 8.
    if (GetCaretPos(&at)) {
        LRESULT found = SendMessageW(composer, EM_CHARFROMPOS, 0, MAKELPARAM(at.x, at.y));
        caret = found == -1 ? 0 : LOWORD(found);
    }
    // With a selection, the end away from the caret stays where it is.
    const int farEnd = int(from) == caret ? int(to) : int(from);
    const bool selection = to > from;
    switch (key) {
    case VK_RIGHT:
    case VK_DOWN:
    case VK_TAB:
        if (caret >= length || key == VK_TAB) {
            // Posted, not sent, so the focus moves after the handling of this key is over.
            PostMessageW(hwnd, WM_NEXTDLGCTL, 0, 0);
            return true;
        }
        // Down on the last line goes to the end of the text. In a text of 20 characters with 3 to
        // 8 selected and the caret at 8, the selection becomes 3 to 20; without a selection just
        // the caret moves.
        if (key == VK_DOWN &&
            SendMessageW(composer, EM_LINEFROMCHAR, WPARAM(caret), 0) + 1 == SendMessageW(composer, EM_GETLINECOUNT, 0, 0)) {
            SendMessageW(composer, EM_SETSEL, WPARAM(selection ? farEnd : length), LPARAM(length));
            return true;
        }
        return false;
    case VK_LEFT:
    case VK_UP:
        if (caret == 0) {
            PostMessageW(hwnd, WM_NEXTDLGCTL, 1, 0);
            return true;
        }
        // The mirror case: Up on the first line goes to the start. With 3 to 8 selected and the
        // caret at 3, the selection runs from 8 back to 0, with the caret at 0.
        if (key == VK_UP && SendMessageW(composer, EM_LINEFROMCHAR, WPARAM(caret), 0) == 0) {
            SendMessageW(composer, EM_SETSEL, WPARAM(selection ? farEnd : 0), 0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Returning here swallows a message, while breaking out of the switch passes it on to the edit
// class. Without a pane in the user data everything is passed on.
LRESULT CALLBACK CChatTabPan::ComposerProc(HWND composer, UINT message, WPARAM wParam, LPARAM lParam)
{
    CChatTabPan* self = reinterpret_cast<CChatTabPan*>(GetWindowLongPtrW(composer, GWLP_USERDATA));
    if (self) {
        switch (message) {
        case WM_SETFOCUS: {
            // The edit class goes first because it creates the caret on gaining the focus; only
            // then can the caret be scrolled into view.
            LRESULT result = CallWindowProcW(g_editProcedure, composer, message, wParam, lParam);
            SendMessageW(composer, EM_SCROLLCARET, 0, 0);
            return result;
        }
        case WM_KILLFOCUS:
            // Leaving the composer ends typing at once; the quiet timer has nothing left to report.
            self->TypingStopped();
            break;
        case WM_CONTEXTMENU: {
            POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // From the keys the message has no point: the menu opens at the caret.
            if (at.x == -1 && at.y == -1) at = self->ComposerCaretOnScreen();
            self->ShowComposerMenu(at.x, at.y);
            return 0;
        }
        // Claims the keys from dialog navigation, which would otherwise take Tab and the arrows
        // before ComposerKey sees them.
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTARROWS;
        case WM_KEYDOWN:
            if (self->ComposerKey(int(wParam))) return 0;
            break;
        case WM_CHAR:
            // ComposerKey has already used the Tab key press, but its character still arrives and
            // would be written into the text.
            if (wParam == L'\t') return 0;
            // Without sendOnEnter the character goes on to the edit control and starts a new line.
            if (wParam == L'\r' && self->settings->sendOnEnter) {
                if (self->host) self->host->OnSendRequest(self);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN: {
            // A tap held down is the menu's: the press itself does nothing.
            SHRGINFO gesture = {};
            gesture.size = sizeof(gesture);
            gesture.window = composer;
            gesture.point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            gesture.flags = SHRG_RETURNCMD;
            // Returning here keeps the press from the edit control, so the caret and selection
            // stay as they were.
            if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) return 0;
            break;
        }
        default: break;
        }
    }
    return g_editProcedure ? CallWindowProcW(g_editProcedure, composer, message, wParam, lParam)
                           : DefWindowProcW(composer, message, wParam, lParam);
}
