/*
 * Joins the tabbed conversation window to the program behind it: messages, captions and icons come
 * in by contact number and go to that contact's tab, while sent text, typing and seen notices go
 * out through the callback. Tabs are looked up again after a callback or a menu, since either may
 * close them. One settings record holds the fonts and options that the panes and the message bar
 * share, so it must outlive both. Showing and hiding the window also starts and stops the smiley
 * timer.
 */
#include "Zel/chat/ChatDlg.h"

#include "Zel/chat/AnimatedPictureWnd.h"
#include "Zel/chat/ChatLogView.h"
#include "Zel/chat/KeyboardScrollHook.h"
#include "Zel/chat/MessageHistoryDialog.h"
#include "Zel/chat/SmileyDialog.h"
#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/log/ConversationLimit.h"
#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/DirectionControls.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"
#include "Handheld/ShellUi.h"

#include <new>

namespace {

// The captions of the soft-key actions, by SoftKeyAction.
const int kSoftKeyTexts[] = {127, 128, 246, 251, 137, 248};
const int kWindowCaption = 126;

// The tab holds what its log shows: the newest entries within the limit.
void KeepNewestEntries(CZELArray<ChatLogEntry>& entries)
{
    // NewestKept tells how many entries at the end of the list fit both limits, and the rest go
    // from the front. With 12 entries of which 10 may stay, drop is 2 and the copy starts at index
    // 2, keeping the order.
    const int count = entries.GetCount();
    const int drop =
        count - NewestKept(count, MaxShownEntries, size_t(MaxShownUnits), [&](int i) { return entries[i].Units(); });
    if (drop <= 0) return;
    CZELArray<ChatLogEntry> kept;
    for (int i = drop; i < count; ++i) kept.Add(entries[i]);
    entries = kept;
}

// Reads the setting anew at each call, so a change takes effect at the next layout, activation or
// menu; without an application object the answer is false.
bool FullScreenMode()
{
    return TheApplication && TheApplication->Settings().fullScreen;
}

}  // namespace

CChatDlg::CChatDlg(IChatWindowCallback* callback)
    : callback(callback),
      settings(new MessageWindowSettings(SettingsStoreService, [](int number) { return GuiText(number); }))
{
}

// The panes and the bar were given the bare settings pointer, so the order matters: the window is
// hidden, then the pages and the bar go, and the settings are released last.
CChatDlg::~CChatDlg()
{
    // The window may already be gone with its owner: the hook is released by the handle it was given.
    if (hookTarget && KeyboardScrollHook::GetTarget() == hookTarget) KeyboardScrollHook::SetTarget(nullptr);
    Show(false);
    RemoveAllPages();
    delete bar;
    bar = nullptr;
    // The record stores its values as it goes.
    settings.reset();
}

bool CChatDlg::Create(HWND owner)
{
    return CreateModelessDialog(this, owner) != nullptr;
}

// Null means only that the object could not be allocated. When the dialog itself could not be
// made, the object is still returned; it has no window, and OpenTab and Show then do nothing.
CChatDlg* CreateChatWindow(IChatWindowCallback* callback, HWND owner)
{
    CChatDlg* chat = new (std::nothrow) CChatDlg(callback);
    if (chat) chat->Create(owner);
    return chat;
}

void CChatDlg::OnInitDialog()
{
    CTabbedDialog::OnInitDialog();
    // The fonts come before the bar and the panes, which are handed the settings record that holds
    // them.
    CreateFonts();
    SetWindowTextW(hwnd, GuiText(kWindowCaption).GetBuffer());
    ShowWindow(hwnd, SW_HIDE);
    if (settings->showBar) {
        RECT place = BarRect();
        bar = CreateMessageBar(hwnd, place, settings.get(), this);
    }
    OnScreenSizeChanged();
    if (settings->volumeForScroll) {
        // The handle is kept apart from hwnd so that the destructor can tell whether the hook
        // still points here or another window has taken it since.
        hookTarget = hwnd;
        KeyboardScrollHook::SetTarget(hwnd);
    }
}

// Gives the band's place in client coordinates. With a client area 294 high, a visible soft-key
// bar of 26 and a band of 25, the bottom moves up to 268 and the top is 243. With the band
// switched off its height is 0 and the rectangle is empty.
RECT CChatDlg::BarRect()
{
    RECT client = {};
    GetClientRect(hwnd, &client);
    // The soft-key bar stands inside the client area here: the band goes above it, as the strip does.
    HWND keys = Menu();
    // The style bit is tested rather than IsWindowVisible, which answers false for any child of a
    // hidden window; this also runs during initialisation, while the dialog is still hidden.
    if (keys && (GetWindowLongPtrW(keys, GWL_STYLE) & WS_VISIBLE)) {
        RECT r = {};
        GetWindowRect(keys, &r);
        client.bottom -= r.bottom - r.top;
    }
    client.top = client.bottom - GetBottomBarHeight();
    return client;
}

// Deletes the old fonts before making new ones, so every handle taken from the settings earlier is
// dead after this call. Whoever calls it while logs are open must have them laid out again.
void CChatDlg::CreateFonts()
{
    settings->DeleteFonts();
    const int dpi = g_HIDPI_LogPixelsY;
    auto make = [dpi](LOGFONTW font) {
        // The sign is set aside while scaling, because adding 48 rounds to nearest only for
        // positive numbers, and put back because a negative height means character height and a
        // positive one cell height. At 144 dpi, -11 becomes (11 * 144 + 48) / 96 = 17, stored as
        // -17.
        int h = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
        h = (h * dpi + 48) / 96;
        font.lfHeight = font.lfHeight < 0 ? -h : h;
        return CreateFontIndirectW(&font);
    };
    settings->headFont = make(settings->headLogFont);
    settings->subheadFont = make(settings->subheadLogFont);
    settings->textFont = make(settings->textLogFont);
    LOGFONTW link = settings->textLogFont;
    link.lfUnderline = 1;
    settings->linkFont = make(link);
    settings->editFont = make(settings->editLogFont);
}

// Null both for a contact without a tab and for a page whose window is not a chat pane, so callers
// need one test. The pointer is good only until the tab is removed; don't keep it across a
// callback, a dialog or a menu.
CChatTabPan* CChatDlg::Pane(int contact) const
{
    CTabbedDialog* self = const_cast<CChatDlg*>(this);
    TabPage* page = self->FindPage(contact);
    return page ? dynamic_cast<CChatTabPan*>(page->window) : nullptr;
}

const CChatDlg::Tab* CChatDlg::FindTab(int contact) const
{
    return Pane(contact);
}

void CChatDlg::GetStyle(ITextViewHost::Style* out, int style)
{
    MessageWindowSettings* s = settings.get();
    // The font handles are lent by the settings and last until the next CreateFonts. Style 7 has
    // no case of its own and, like an unknown number, gets the plain text font with colour 14.
    switch (style) {
    case 1: *out = {s->headFont, GetSchemeColor(12)}; break;
    case 2: *out = {s->headFont, GetSchemeColor(13)}; break;
    case 3: *out = {s->subheadFont, GetSchemeColor(12)}; break;
    case 4: *out = {s->subheadFont, GetSchemeColor(13)}; break;
    case 5: *out = {s->headFont, GetSchemeColor(16)}; break;
    case 6: *out = {s->subheadFont, GetSchemeColor(16)}; break;
    case 8: *out = {s->textFont, GetSchemeColor(15)}; break;
    case 9: *out = {s->linkFont, GetSchemeColor(19)}; break;
    default: *out = {s->textFont, GetSchemeColor(14)}; break;
    }
}

void CChatDlg::GetSelectionColors(COLORREF* text, COLORREF* background)
{
    *text = GetSchemeColor(18);
    *background = GetSchemeColor(17);
}

int CChatDlg::GetBottomBarHeight()
{
    // 25 units at 96 dpi, scaled and rounded: 25 at 96 dpi, 50 at 192. The 0 for a band switched
    // off is what makes OnScreenSizeChanged leave the bar alone.
    return settings && settings->showBar ? (g_HIDPI_LogPixelsY * 25 + 48) / 96 : 0;
}

void CChatDlg::OnSendRequest(CChatTabPan*)
{
    SendCurrentMessage();
    FocusCurrentPage();
}

void CChatDlg::OnTypingChanged(CChatTabPan* pane, int stopped)
{
    // A pane that is not among the pages gives -1, and no notice is sent for it.
    const int contact = PageIdOfWindow(pane);
    if (contact != -1 && settings->typingNotify && callback) callback->SetTyping(this, contact, stopped);
}

// The composer is cleared only after the callback has accepted the text, so a refused message
// stays there to be sent again. Without a callback, a current pane or text to send, nothing
// changes.
void CChatDlg::SendCurrentMessage()
{
    const int contact = GetCurrentPageId();
    CChatTabPan* pane = Pane(contact);
    CZELString text;
    if (!pane || !pane->GetComposerText(text)) return;
    if (callback && callback->SendMessageToContact(this, contact, text)) {
        // The contact's tab may have gone meanwhile.
        if (CChatTabPan* still = Pane(contact)) still->ClearComposer();
    }
}

// Being visible is not enough here: another program's window may be in front. Arrived asks for
// less and counts a message as seen once its tab is current in a visible window.
bool CChatDlg::IsInFront(int contact) const
{
    return IsVisible() && GetCurrentPageId() == contact && GetForegroundWindow() == hwnd;
}

// A contact that already has a tab is left as it is, not brought forward; ShowTab does that. The
// dialog must exist first, as the pane is made inside it.
void CChatDlg::OpenTab(int contact, const CZELString& caption, const CZELArray<int>& icons)
{
    if (!hwnd || HasPage(contact)) return;
    CChatTabPan* pane = CChatTabPan::CreateEmpty(hwnd, settings.get(), this);
    if (!pane) return;
    AddPage(contact, pane, WithoutDirectionControls(caption), icons);
    SelectPage(contact);
    FocusCurrentPage();
}

void CChatDlg::ShowTab(int contact)
{
    if (!HasPage(contact)) return;
    SelectPage(contact);
    FocusCurrentPage();
}

void CChatDlg::CloseTab(int contact)
{
    if (HasPage(contact)) RemovePage(contact);
}

// What a tab already shows is not set again: each batch of list changes reads every open tab anew,
// and most of them show the same, which would redraw the strip for nothing.
void CChatDlg::SetTabCaption(int contact, const CZELString& caption)
{
    const TabPage* page = FindPage(contact);
    if (!page) return;
    // The page holds its caption without direction controls, so the new one is stripped before
    // comparing. Compared raw, a name with such marks would differ every time and redraw the
    // strip.
    CZELString shown = WithoutDirectionControls(caption);
    if (page->caption != shown) SetPageCaption(contact, shown);
}

void CChatDlg::SetTabIcons(int contact, const CZELArray<int>& icons)
{
    const TabPage* page = FindPage(contact);
    if (!page) return;
    // The counts are compared first, so the loop cannot read past the shorter list, and it stops
    // at the first difference: {3, 7} against {3, 8} ends at index 1.
    bool same = page->icons.GetCount() == icons.GetCount();
    for (int i = 0; same && i < icons.GetCount(); ++i) same = page->icons[i] == icons[i];
    if (!same) SetPageIcons(contact, icons);
}

// Decides between the two outcomes of an arrival: a seen notice to the callback, or an alert on
// the tab carrying the entry's image.
void CChatDlg::Arrived(int contact, int image)
{
    if (IsVisible() && GetCurrentPageId() == contact) {
        if (callback) callback->OnMessagesSeen(this, contact);
    } else {
        SetPageAlert(contact, image);
    }
}

void CChatDlg::AddMessage(int contact, const ChatLogEntry& entry)
{
    CChatTabPan* pane = Pane(contact);
    if (!pane) return;
    // The tab keeps its own list beside the log, which may not exist yet; the limit is applied to
    // that list here, and the log is handed just the new entry.
    pane->entries.Add(entry);
    KeepNewestEntries(pane->entries);
    if (pane->log) pane->log->AddEntry(entry);
    Arrived(contact, entry.kind);
}

void CChatDlg::AddMessages(int contact, const CZELArray<ChatLogEntry>& entries)
{
    CChatTabPan* pane = Pane(contact);
    if (!pane || entries.GetCount() == 0) return;
    for (int i = 0; i < entries.GetCount(); ++i) pane->entries.Add(entries[i]);
    KeepNewestEntries(pane->entries);
    if (pane->log) pane->log->AddEntries(entries, false);
    // A batch raises one notice or alert, not one for each entry, and the first entry's kind gives
    // the image. The early return for an empty batch is what makes index 0 valid here.
    Arrived(contact, entries[0].kind);
}

void CChatDlg::MarkMessageAcked(int contact, const ChatAck& ack)
{
    CChatTabPan* pane = Pane(contact);
    if (!pane) return;
    if (pane->log) pane->log->MarkAcked(ack);
    CZELArray<ChatLogEntry>& entries = pane->entries;
    // Searching from the end finds the newest match should a number occur twice. The direction is
    // checked as well, since an incoming entry may carry the same number. An entry already dropped
    // by the limit is not found, and the list stays as it is.
    for (int i = entries.GetCount() - 1; i >= 0; --i) {
        if (entries[i].messageNumber == ack.messageNumber && entries[i].direction == ChatLineOutgoing) {
            entries[i].kind = ack.image;
            return;
        }
    }
}

// Asking for the state the window already has does nothing, so the timer calls stay paired with
// real changes. A window without tabs is not shown at all.
void CChatDlg::Show(bool show)
{
    if (!hwnd || show == IsVisible()) return;
    if (show) {
        if (GetCurrentPageId() == -1) return;
        // Smilies animate only while someone can see them.
        AnimatedPictureWnd::StartAnimationTimer();
        // The base's method is named in full because a plain Show(1) would convert to bool and
        // call this one again without end.
        UI::CZELWMUI_WndBase::Show(1);
        SetForegroundWindow(hwnd);
        FocusCurrentPage();
    } else {
        UI::CZELWMUI_WndBase::Show(0);
        AnimatedPictureWnd::StopAnimationTimer();
    }
}

CZELString CChatDlg::GetYourName() const
{
    return settings ? settings->yourName : CZELString(L"I");
}

// Asks each log to turn its smilies into text, whereas RelayoutLogsKeepingSmilies only lays the
// logs out again. Tabs whose log has not been made are passed over in both.
void CChatDlg::RelayoutLogs()
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (CChatTabPan* pane = dynamic_cast<CChatTabPan*>(PageAt(i)->window))
            if (pane->log) pane->log->SmiliesToText();
}

void CChatDlg::RelayoutLogsKeepingSmilies()
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (CChatTabPan* pane = dynamic_cast<CChatTabPan*>(PageAt(i)->window))
            if (pane->log) pane->log->Relayout();
}

void CChatDlg::OnPickerItem(CMessageBarWnd*, int smiley)
{
    if (CChatTabPan* pane = CurrentPane()) pane->InsertSmiley(smiley);
    FocusCurrentPage();
}

void CChatDlg::OnSmiliesButton(CMessageBarWnd*)
{
    ChooseAndInsertSmiley();
    FocusCurrentPage();
}

void CChatDlg::OnSendButton(CMessageBarWnd*)
{
    SendCurrentMessage();
    FocusCurrentPage();
}

void CChatDlg::ChooseAndInsertSmiley()
{
    const int smiley = ChooseSmiley(hwnd, settings->compactSmileyDialog != 0);
    // A negative number means no smiley was chosen. The pane is fetched only after the dialog has
    // closed, because the current tab may have changed while it was open.
    if (smiley < 0) return;
    if (CChatTabPan* pane = CurrentPane()) pane->InsertSmiley(smiley);
    if (bar && bar->Strip()) bar->Strip()->PushSmiley(smiley);
}

void CChatDlg::InsertText(const wchar_t* text)
{
    if (CChatTabPan* pane = CurrentPane()) pane->InsertText(text);
}

bool CChatDlg::FullScreenMenus()
{
    return FullScreenMode();
}

LRESULT CChatDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The keyboard hook was given this dialog as its target, so the scroll message arrives here
    // and is passed on to the pane. It ends here even without a visible pane, so the base class
    // does not act on it.
    if (message == WM_VSCROLL) {
        // The volume keys scroll the current conversation.
        CChatTabPan* pane = CurrentPane();
        if (pane && IsWindowVisible(*pane)) SendMessageW(*pane, WM_VSCROLL, wParam, lParam);
        return 0;
    }
    if (message == CGuiResources::WM_SMILEY_PACK_LOADED) {
        // The strip and an open smiley dialog fill from the pack now loaded.
        AnnounceSmileyPackInUseLoaded();
        return 0;
    }
    return CTabbedDialog::OnMessage(message, wParam, lParam);
}

void CChatDlg::OnChar(wchar_t character, LPARAM keyData)
{
    // Tab characters are swallowed; the rest are handed to the current pane, so typing reaches the
    // conversation even when the dialog itself has the focus.
    if (character == L'\t') return;
    if (CChatTabPan* pane = CurrentPane()) SendMessageW(*pane, WM_CHAR, WPARAM(character), keyData);
}

void CChatDlg::OnClose()
{
    // Closing only hides: the conversations stay for the next showing.
    Show(false);
}

void CChatDlg::OnCommandButton()
{
    UI::CZELWMUI_WndBase::Show(0);
}

void CChatDlg::OnScreenSizeChanged()
{
    if (FullScreenMode()) {
        RECT r = {};
        GetWindowRect(hwnd, &r);
        // The right and bottom edges serve as width and height because the window moves to the
        // screen's corner. A window from (0, 26) to (240, 320) becomes 240 by 320 at (0, 0),
        // covering the strip above it; a second call gives the same result.
        MoveWindow(hwnd, 0, 0, r.right, r.bottom, TRUE);
    }
    if (bar && GetBottomBarHeight() > 0) {
        RECT place = BarRect();
        MoveWindow(*bar, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    }
    CTabbedDialog::OnScreenSizeChanged();
}

void CChatDlg::OnActivate(WORD state, int minimized, HWND other)
{
    CTabbedDialog::OnActivate(state, minimized, other);
    const int contact = GetCurrentPageId();
    if (state == WA_ACTIVE && contact != -1 && callback) callback->OnMessagesSeen(this, contact);
    // The task bar is hidden only while this window is active and is given back on deactivation,
    // so the program that comes forward has it.
    if (FullScreenMode())
        SHFullScreen(hwnd, state != WA_INACTIVE ? SHFS_HIDETASKBAR | SHFS_HIDESTARTICON
                                                : SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON);
}

int CChatDlg::SoftKeyAction(TSoftKey key) const
{
    return key == SoftKeyLeft ? settings->leftSoftKey : settings->rightSoftKey;
}

int CChatDlg::GetSoftKeyCap(TSoftKey key, CZELString& caption)
{
    const int action = SoftKeyAction(key);
    // The action comes from the settings and indexes the caption table, so a number outside the
    // range must stop here. The 0 returned then leaves the caption untouched.
    if (action < SoftKeySend || action > SoftKeyClose) return 0;
    caption = GuiText(kSoftKeyTexts[action]);
    return 1;
}

void CChatDlg::OnSoftKey(TSoftKey key)
{
    const int action = SoftKeyAction(key);
    // The menu is handled here and not in DoSoftKeyAction, which does not know the key and would
    // open it at the right even for the left one.
    if (action == SoftKeyMenu)
        ShowChatMenu(key == SoftKeyRight);
    else
        DoSoftKeyAction(action);
}

void CChatDlg::OnPageChanged()
{
    const int contact = GetCurrentPageId();
    // There is no current page once the last tab has gone, and then there is nobody to report on.
    if (contact == -1 || !callback) return;
    callback->OnMessagesSeen(this, contact);
    callback->RequestAuthorization(this, contact);
}

void CChatDlg::OnTabDoubleTap()
{
    const int contact = GetCurrentPageId();
    if (contact != -1) RemovePage(contact);
}

void CChatDlg::ShowSettingsDialog(HWND parent, int page)
{
    ShowMessageWindowSettingsDialog(parent ? parent : hwnd, *settings, this, page);
}

void CChatDlg::OnSettingsPageChanged(int page)
{
    switch (page) {
    case MWFormattingPageIndex:
    case MWEditorPageIndex:
        // The new fonts come first: the panes told next take them from the settings, and the logs
        // laid out after that measure with them.
        CreateFonts();
        for (int i = 0; i < GetPageCount(); ++i)
            if (CChatTabPan* pane = dynamic_cast<CChatTabPan*>(PageAt(i)->window)) pane->OnSettingsChanged(page);
        // The logs measured with the fonts just deleted: they draw with the new ones.
        if (page == MWEditorPageIndex) RelayoutLogsKeepingSmilies();
        break;
    case MWSmiliesPageIndex:
        // Three cases: a bar wanted but absent is made, one no longer wanted is deleted, and one
        // that stays is replaced. The pointer is cleared on deletion because other methods test it
        // to learn whether there is a bar.
        if (settings->showBar && !bar) {
            RECT place = BarRect();
            bar = CreateMessageBar(hwnd, place, settings.get(), this);
        } else if (!settings->showBar && bar) {
            delete bar;
            bar = nullptr;
        } else if (bar) {
            // The bar is made again with the buttons now chosen.
            delete bar;
            RECT place = BarRect();
            bar = CreateMessageBar(hwnd, place, settings.get(), this);
        }
        // The strip and the pages make room for the band, or take it back.
        Relayout();
        break;
    case MWControlsPageIndex: SetSoftKeys(); break;
    default: break;
    }
}

void CChatDlg::OnOptionChanged(int code)
{
    // Only a language change matters here: the soft-key captions and the replies are texts taken
    // in the old language.
    if (code != OPT_LANGUAGE) return;
    SetSoftKeys();
    settings->ResetReplies();
}

void CChatDlg::DoSoftKeyAction(int action)
{
    switch (action) {
    case SoftKeySend: SendCurrentMessage(); break;
    case SoftKeySmilies: ChooseAndInsertSmiley(); break;
    case SoftKeyMenu: ShowChatMenu(true); break;
    case SoftKeyMinimize: Show(false); break;
    case SoftKeyCloseTab:
        if (GetCurrentPageId() != -1) RemovePage(GetCurrentPageId());
        break;
    case SoftKeyClose:
        // The window is hidden before the tabs are removed, so they are not seen going one by one.
        // The dialog itself stays and can take new tabs later.
        Show(false);
        RemoveAllPages();
        Redraw(UI::PaintFull);
        break;
    default: break;
    }
}

void CChatDlg::ShowChatMenu(bool atRight)
{
    const int contact = GetCurrentPageId();
    if (!hwnd || contact == -1) return;
    // The numbers share one range and must not overlap. Settings pages use their own index from 0
    // and must stay below Send at 5; edit operations start at 7 and must end before Details at 13;
    // replies start at 19, so the third one is 21.
    enum { Send = 5, Smilies, FirstEdit, Details = 13, History, CloseTabId = 16, MinimizeId, CloseId, FirstReply };
    auto item = [](int image, int text, int id) {
        return CMenuItem(MENU_ITEM_PLAIN, image, GuiText(text), id, nullptr, 0, false);
    };
    CPopupMenu menu;
    if (callback) {
        // The callback's items come first, and the separator is added only if it put any in, so
        // the menu does not open with a bare line.
        callback->FillChatMenu(this, contact, &menu);
        if (menu.GetCount() > 0) menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    }
    menu.AddItem(item(28, 127, Send));
    menu.AddItem(item(43, 128, Smilies));
    const CZELArray<CZELString>& replies = settings->replies;
    if (replies.GetCount() > 0) {
        CPopupMenu replyMenu;
        for (int i = 0; i < replies.GetCount(); ++i)
            replyMenu.AddItem(CMenuItem(MENU_ITEM_PLAIN, -1, replies[i], FirstReply + i, nullptr, 0, false));
        menu.AddItem(CMenuItem(40, GuiText(129), -1, replyMenu));
    }
    CChatTabPan* pane = Pane(contact);
    CPopupMenu edit;
    struct EditItem {
        int op, image, text;
    } editItems[] = {{ChatEditCut, 41, 130},   {ChatEditCopy, 36, 131},      {ChatEditPaste, 42, 132},
                     {ChatEditQuote, 39, 133}, {ChatEditQuoteLast, 39, 134}, {ChatEditClear, 44, 136}};
    // Only operations the pane allows at this moment are listed; when none is, the whole edit
    // submenu is left out.
    for (const EditItem& e : editItems)
        if (pane && pane->CanEdit(e.op)) edit.AddItem(item(e.image, e.text, FirstEdit + e.op));
    if (edit.GetCount() > 0) menu.AddItem(CMenuItem(36, GuiText(135), -1, edit));
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    menu.AddItem(item(34, 43, Details));
    menu.AddItem(item(35, 44, History));
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    CPopupMenu settingsMenu;
    const int pageTexts[MWPageCount] = {54, 140, 128, 141, 142};
    for (int page = 0; page < MWPageCount; ++page) settingsMenu.AddItem(item(-1, pageTexts[page], page));
    menu.AddItem(CMenuItem(69, GuiText(138), -1, settingsMenu));
    menu.AddItem(CMenuItem(MENU_ITEM_SEPARATOR));
    menu.AddItem(item(45, 137, CloseTabId));
    menu.AddItem(item(20, 251, MinimizeId));
    menu.AddItem(item(46, 248, CloseId));

    PopupMenuResult chosen = atRight ? ShowPopupMenuAtWindow(menu, hwnd, FullScreenMode())
                                     : ShowPopupMenuBelowWindow(menu, hwnd, FullScreenMode());
    // An item that brings its own callback is finished here with the contact number, so its
    // command id is never compared with the ids of this menu.
    if (chosen.callback) {
        chosen.callback(intptr_t(contact), chosen.argument);
        return;
    }
    const int id = chosen.commandId;
    // A negative id means no command was chosen; the submenu headings carry -1 too.
    if (id < 0) return;
    // Settings pages are opened before the tab is looked up again, because they don't depend on it
    // and should open even if it has closed.
    if (id < MWPageCount) {
        ShowSettingsDialog(hwnd, id);
        return;
    }
    // The menu ran its own loop: the tab may have gone meanwhile.
    pane = Pane(contact);
    if (!pane) return;
    switch (id) {
    case Send: SendCurrentMessage(); break;
    case Smilies: ChooseAndInsertSmiley(); break;
    case Details:
        if (callback) callback->ShowContactDetails(this, contact);
        break;
    case History: RunChatSubDialog(this, hwnd, contact, ProgramHistoryServices(), historyPlace); break;
    case CloseTabId: RemovePage(contact); break;
    case MinimizeId: Show(false); break;
    case CloseId: DoSoftKeyAction(SoftKeyClose); break;
    default:
        // Subtracting the base gives the operation or reply back: 21 - 19 is replies[2]. The
        // reply's index is checked against the list as it is now, since replies is a reference and
        // the list may have been reset while the menu was open.
        if (id >= FirstEdit && id <= FirstEdit + ChatEditClear) {
            pane->DoEdit(id - FirstEdit);
        } else if (id >= FirstReply && id - FirstReply < replies.GetCount()) {
            pane->InsertText(replies[id - FirstReply].GetBuffer());
            // This sends the whole composer, so anything typed before the reply was chosen goes
            // with it.
            if (settings->sendRepliesAtOnce) SendCurrentMessage();
        }
    }
}
