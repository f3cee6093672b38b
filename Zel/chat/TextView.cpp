/*
 * Shows a document of paragraphs in a scrolling window and handles its caret, selection, links,
 * pen and keys. One document has up to two layouts, each with its own view state, so that going
 * back and forth between two widths does not lay out all the text each time. Changes go to the
 * active layout at once and widen a dirty range, which SwitchLayout applies to the other layout
 * when that one is shown. After AddParagraph the caller must call ParagraphsAdded, and after
 * ReplaceElement ParagraphChanged, before the layout follows the text. Changed pictures wait in a
 * queue that PaintX draws one by one, while a whole Paint empties it.
 */
#include "Zel/chat/TextView.h"

#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "ZELCommon/ZELWMUI_Gdi.h"
#include "Handheld/ShellUi.h"

#include <algorithm>
#include <vector>
#include <commctrl.h>
#include <windowsx.h>

namespace {

// One pixel per 96 dpi, rounded: 96 dpi gives 144 / 96 = 1 and 144 dpi gives 192 / 96 = 2.
int Margin() { return (g_HIDPI_LogPixelsX + 48) / 96; }
int Gap() { return (g_HIDPI_LogPixelsY + 48) / 96; }

bool ShiftHeld()
{
    return (GetKeyState(VK_SHIFT) | GetKeyState(VK_LSHIFT) | GetKeyState(VK_RSHIFT)) & 0x8000;
}

// A modal dialog's own keyboard handling (the message history's) would take the arrows to move
// between its controls and Enter for its default button, which ends it: the view reads with the
// arrows and opens links with Enter. Tab and Escape stay the dialog's.
LRESULT CALLBACK ViewKeysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, ViewKeysProc, id);
    LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message != WM_GETDLGCODE) return result;
    // Added to what the window answers itself. The wish for characters is what lets the carriage
    // return reach OnChar.
    result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
    const MSG* key = reinterpret_cast<const MSG*>(lParam);
    // A dialog that asks about a certain key passes its message in lParam, which is null for a
    // general question. Only Enter is claimed this way, so Tab and Escape keep their meaning.
    if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) result |= DLGC_WANTMESSAGE;
    return result;
}

}  // namespace

// The step given to the base grows with the density: 99 * 16 / 96 = 16 at 96 dpi and 147 * 16 / 96
// = 24 at 144. active stays -1 until Create has made the first layout.
CTextView::CTextView(ITextViewHost* host)
    : UI::CZELWMUI_ScrollWnd((g_HIDPI_LogPixelsY + 3) * 16 / 96), host(host), active(-1), penState(0),
      anchor{0, 0}, pressed{0, 0, 0}, dirtyFirst(-1), dirtyLast(-1), measureDc(CreateCompatibleDC(nullptr))
{
}

CTextView::~CTextView()
{
    // A state was given a pointer to its layout, so each state goes before its layout.
    stateB.reset();
    layoutB.reset();
    stateA.reset();
    layoutA.reset();
    if (measureDc) DeleteDC(measureDc);
}

// Measures with the font the host gives for the style and returns the text's height. An empty text
// is measured as one space, so that a line without characters still has a height; widths is not
// touched then.
int CTextView::Measure(int style, const wchar_t* text, int count, int* widths)
{
    ITextViewHost::Style look = {nullptr, 0};
    if (host) host->GetStyle(&look, style);
    HGDIOBJ old = look.font ? SelectObject(measureDc, look.font) : nullptr;
    SIZE size = {0, 0};
    if (count > 0) {
        measuredUnits += unsigned(count);
        int fit = 0;
        GetTextExtentExPointW(measureDc, text, count, 0, &fit, widths, &size);
    } else {
        GetTextExtentPoint32W(measureDc, L" ", 1, &size);
    }
    if (old) SelectObject(measureDc, old);
    return size.cy;
}

int CTextView::Create(HINSTANCE instance, HWND parent, DWORD style, const RECT& rect)
{
    if (!UI::CZELWMUI_ScrollWnd::Create(instance, parent, style, rect)) return 0;
    SetWindowSubclass(hwnd, ViewKeysProc, 1, 0);
    RECT client;
    GetClientRect(hwnd, &client);
    layoutA.reset(new CTextLayout(&document, this, client.right, Margin(), Gap()));
    stateA.reset(new TextViewState(&document, layoutA.get(), this, client));
    // Size changes that came before this were ignored by OnWindowPosChanged, as there was no
    // layout to switch.
    active = 0;
    return 1;
}

void CTextView::OnCreate()
{
    UI::CZELWMUI_ScrollWnd::OnCreate();
    RECT client;
    GetClientRect(hwnd, &client);
    // The range equals the page, so nothing scrolls until UpdateScrollInfo gives the text's real
    // height.
    SetScrollInfo(0, client.bottom, client.bottom, 0);
}

// The range is one inclusive span, -1 to -1 when empty. Widening 3..5 by 9 gives 3..9, so the
// unchanged paragraphs between are covered too.
void CTextView::WidenDirty(int first, int last)
{
    if (dirtyFirst < 0 || first < dirtyFirst) dirtyFirst = first;
    if (last > dirtyLast) dirtyLast = last;
}

// Only the document changes here, so that several paragraphs can be added and then laid out
// together by one ParagraphsAdded.
void CTextView::AddParagraph(TextParagraph* paragraph)
{
    if (paragraph) document.Add(paragraph);
}

// n counts the paragraphs just added at the end. With 2 added to make 12, the active layout lays
// out those two, and 10..11 is marked for the other layout.
void CTextView::ParagraphsAdded(int n)
{
    if (!layout() || n <= 0) return;
    if (n == 1) layout()->LayOutLast();
    else layout()->LayOutTail(n);
    int count = document.GetCount();
    WidenDirty(std::max(0, count - n), count - 1);
    UpdateScrollInfo();
}

void CTextView::ParagraphChanged(int index)
{
    if (!layout() || index < 0 || index >= document.GetCount()) return;
    // One not laid out yet is laid out with the others added.
    if (index < layout()->GetCount()) layout()->ApplyDirtyRange(index, index);
    // The active layout has the change already; the mark is for the other one.
    WidenDirty(index, index);
    UpdateScrollInfo();
}

// Line breaks and heights come from the host's fonts through Measure, so a change of font needs
// this: the active layout is done at once and the other is marked whole.
void CTextView::Relayout()
{
    if (!layout()) return;
    layout()->LayOutAll();
    WidenDirty(0, document.GetCount() - 1);
    UpdateScrollInfo();
    EnsureCaretVisible();
    Redraw();
}

void CTextView::Clear()
{
    // The queue names paragraphs and elements of the text that is about to go, so it is emptied
    // first.
    repaints.clear();
    document.Clear();
    for (CTextLayout* l : {layoutA.get(), layoutB.get()})
        if (l) l->Clear();
    for (TextViewState* s : {stateA.get(), stateB.get()})
        if (s) s->Reset();
    dirtyFirst = dirtyLast = -1;
    UpdateScrollInfo();
    UpdateCaret();
    Redraw();
}

void CTextView::RemoveFirstParagraphs(int n)
{
    n = std::min(n, document.GetCount());
    if (n <= 0) return;
    // The paragraphs are numbered again: a whole paint follows.
    repaints.clear();
    document.RemoveFirst(n);
    // The text under a pen that is down moved with the view: so does what it pressed (none when gone).
    pressed.paragraph = pressed.paragraph >= n ? pressed.paragraph - n : -1;
    // The range is numbered anew with the paragraphs. With 4 removed, 2..6 becomes 0..2, while
    // 1..2 ends before 0 and is emptied.
    if (dirtyFirst >= 0) {
        dirtyFirst = std::max(0, dirtyFirst - n);
        dirtyLast -= n;
        if (dirtyLast < dirtyFirst) dirtyFirst = dirtyLast = -1;
    }
    for (int k = 0; k < 2; ++k) {
        CTextLayout* l = (k == 0 ? layoutA : layoutB).get();
        TextViewState* s = (k == 0 ? stateA : stateB).get();
        // Both layouts number the same paragraphs, so both are shortened now. Each returns its own
        // shift for its own state, since the same text can take different heights at different
        // widths.
        const int shift = l ? l->RemoveFirst(n) : 0;
        if (s) s->ParagraphsRemoved(n, shift);
        // The other layout, when it lagged behind all that went, is laid out again when next shown.
        if (l && l->GetCount() == 0 && document.GetCount() > 0) WidenDirty(0, document.GetCount() - 1);
    }
    UpdateScrollInfo();
    UpdateCaret();
    Redraw();
}

// An element stands in the text as a single character, so a range of length 1 is replaced. False
// when the element is no longer in that paragraph. paragraph must not be negative.
bool CTextView::ReplaceElement(int paragraph, ITextElement* element, const wchar_t* text, int length, int style)
{
    TextParagraph* p = paragraph < document.GetCount() ? document.Get(paragraph) : nullptr;
    int run = p ? p->FindElement(element) : -1;
    if (run < 0) return false;
    p->ReplaceRange(p->GetRuns()[size_t(run)].start, 1, text, length, style);
    return true;
}

// Gives the element's rectangle in client coordinates: a caret point at y 530 with the viewport's
// top at 500 gives 30. True only when some part of it is in view; place and selected may have been
// written even when it is false. The layout's count is tested too, as paragraphs may be in the
// document before they are laid out.
bool CTextView::ElementPlace(int paragraph, ITextElement* element, RECT& place, bool& selected) const
{
    if (!element || !state() || paragraph < 0 || paragraph >= document.GetCount() || paragraph >= layout()->GetCount())
        return false;
    const TextParagraph* p = document.Get(paragraph);
    const int run = p->FindElement(element);
    if (run < 0) return false;
    const TextPosition at = {paragraph, p->GetRuns()[size_t(run)].start, 0};
    const CaretPoint point = layout()->GetCaretPoint(at);
    SIZE size = {0, 0};
    element->Measure(&size);
    const RECT& v = state()->viewport;
    place = RECT{point.x - v.left, point.y - v.top, point.x - v.left + size.cx, point.y - v.top + size.cy};
    // Both ends count as selected, as in PaintParagraph, so a partial paint gives the same
    // background as a whole one.
    selected = HasSelection() && state()->selStart <= at && at <= state()->selEnd;
    return size.cx > 0 && size.cy > 0 && place.right > 0 && place.left < v.right - v.left && place.bottom > 0 &&
           place.top < v.bottom - v.top;
}

void CTextView::RedrawElement(int paragraph, ITextElement* element)
{
    RECT place;
    bool selected = false;
    // A picture out of view costs no paint.
    if (!hwnd || !ElementPlace(paragraph, element, place, selected)) return;
    bool queued = false;
    // A picture that changes several times before the next paint is queued, and drawn, once.
    for (const PictureRepaint& r : repaints) queued = queued || (r.paragraph == paragraph && r.element == element);
    if (!queued) repaints.push_back(PictureRepaint{paragraph, element});
    UI::CZELWMUI_WndBase::Redraw(UI::PaintPartial);
}

void CTextView::SwitchLayout(int width, int height)
{
    TextViewState* previous = state();
    // A change of height alone leaves the line breaks as they are, so no layout is needed.
    if (width == layout()->GetWidth()) {
        previous->Resize(height, layout()->GetHeight());
        return;
    }
    // The slot not in use takes the new width. If Create laid out for 240 and the first turn for
    // 320, turning back to 240 finds its layout ready and only applies the dirty range. A third
    // width replaces whichever layout is not shown.
    int other = active == 1 ? 0 : 1;
    std::unique_ptr<CTextLayout>& otherLayout = other == 1 ? layoutB : layoutA;
    std::unique_ptr<TextViewState>& otherState = other == 1 ? stateB : stateA;
    RECT viewport = {0, 0, width, height};
    if (!otherLayout) {
        otherLayout.reset(new CTextLayout(&document, this, width, Margin(), Gap()));
        otherState.reset(new TextViewState(&document, otherLayout.get(), this, viewport));
        otherLayout->LayOutAll();
        // A whole layout takes in the pending changes, and the layout being left got them when
        // they were made, so nothing is left to apply.
        dirtyFirst = dirtyLast = -1;
    } else if (otherLayout->GetWidth() != width) {
        otherLayout->SetWidth(width);
        otherLayout->LayOutAll();
        otherState->viewport = viewport;
        dirtyFirst = dirtyLast = -1;
    } else {
        otherState->viewport = viewport;
    }
    // Switched before the range is applied, since layout() and state() give the active pair.
    active = other;
    if (dirtyFirst >= 0) {
        layout()->ApplyDirtyRange(dirtyFirst, dirtyLast);
        dirtyFirst = dirtyLast = -1;
    }
    // Caret and selection are places in the text, not on the screen, so they hold at any width.
    // The scroll position does not carry over: a viewport set above starts at 0, and the caller
    // scrolls to the caret.
    state()->caret = previous->caret;
    state()->selStart = previous->selStart;
    state()->selEnd = previous->selEnd;
}

void CTextView::OnWindowPosChanged(WINDOWPOS* position)
{
    if (!position || (position->flags & SWP_NOSIZE) || active < 0) return;
    RECT client;
    GetClientRect(hwnd, &client);
    SwitchLayout(client.right, client.bottom);
    // The new range has to stand before EnsureCaretVisible scrolls within it.
    UpdateScrollInfo();
    EnsureCaretVisible();
}

void CTextView::UpdateScrollInfo()
{
    if (!hwnd || !state()) return;
    RECT& v = state()->viewport;
    int height = v.bottom - v.top;
    // The range is at least one page: text 120 high in a view of 300 gives 300, which leaves
    // nothing to scroll.
    SetScrollInfo(0, std::max(layout()->GetHeight(), height), height, v.top);
}

void CTextView::OnScroll()
{
    if (!state()) return;
    RECT& v = state()->viewport;
    int height = v.bottom - v.top;
    // Painting and hit tests read the viewport, so it has to follow the scroll position; its
    // height stays.
    v.top = GetScrollPos();
    v.bottom = v.top + height;
    UpdateCaret();
}

void CTextView::UpdateCaret()
{
    // A thread has one system caret, which belongs to the window with the focus, so without the
    // focus it is left alone.
    if (!hwnd || GetFocus() != hwnd || !state()) return;
    const RECT& v = state()->viewport;
    if (layout()->GetCount() == 0) {
        SetCaretPos(Margin(), Margin());
        return;
    }
    CaretPoint at = layout()->GetCaretPoint(state()->caret);
    int h = host ? host->GetCaretHeight() : 16;
    int caretHeight = h < 0 ? -UI::HIDPI_ScaleY(-h) : UI::HIDPI_ScaleY(h);
    // Centred on its line: a caret of 16 on a line of 20 starts 2 below the line's top.
    SetCaretPos(at.x - v.left, at.y - v.top + (at.height - caretHeight) / 2);
}

void CTextView::EnsureCaretVisible()
{
    if (!state() || layout()->GetCount() == 0) {
        UpdateCaret();
        return;
    }
    const RECT& v = state()->viewport;
    CaretPoint at = layout()->GetCaretPoint(state()->caret);
    // Scrolls no further than needed. With the view at 100, a page of 200 and the caret's line at
    // 310 to 326, bottom is 226 and the view goes to 126, so the line ends at the lower edge. A
    // line above the view is brought to the upper edge.
    int top = at.y - v.top, bottom = at.y + at.height - v.top;
    int page = v.bottom - v.top;
    if (top < 0) SetScrollPos(v.top + top);
    else if (bottom <= page) UpdateCaret();
    else SetScrollPos(v.top + bottom - page);
}

void CTextView::MoveCaret(int command, bool extend)
{
    if (!state()) return;
    state()->RunCaretCommand(command, extend);
    EnsureCaretVisible();
}

bool CTextView::Find(const wchar_t* text, const FindOptions& options)
{
    if (!state() || !state()->Find(text, options)) return false;
    EnsureCaretVisible();
    return true;
}

void CTextView::CopySelection()
{
    std::wstring text;
    if (GetSelectedText(text, false) && !text.empty()) CopyTextToClipboard(text.c_str());
}

void CTextView::EdgeReached(int direction)
{
    // With lParam 0, a nonzero wParam means the previous control and 0 the next. It is posted, so
    // the focus moves after the current key has been dealt with.
    PostMessageW(Parent(), WM_NEXTDLGCTL, direction == 1 ? 1 : 0, 0);
}

void CTextView::OnKeyDown(int key)
{
    bool extend = ShiftHeld();
    // The host can switch off Left and Right (0) or Up and Down (1): these then move the focus
    // between controls. With Shift they select all the same, and without a host they are enabled.
    auto enabled = [&](int which) { return !host || host->IsCaretKeyEnabled(which); };
    switch (key) {
    case VK_TAB: PostMessageW(Parent(), WM_NEXTDLGCTL, 0, 0); return;
    case VK_PRIOR: MoveCaret(CARET_PARA_START, extend); return;
    case VK_NEXT: MoveCaret(CARET_PARA_END, extend); return;
    case VK_HOME: MoveCaret(CARET_LINE_START, extend); return;
    case VK_END: MoveCaret(CARET_LINE_END, extend); return;
    case VK_LEFT:
        if (!extend && !enabled(0)) PostMessageW(Parent(), WM_NEXTDLGCTL, 1, 0);
        else MoveCaret(CARET_LEFT, extend);
        return;
    case VK_RIGHT:
        if (!extend && !enabled(0)) PostMessageW(Parent(), WM_NEXTDLGCTL, 0, 0);
        else MoveCaret(CARET_RIGHT, extend);
        return;
    // Plain Up and Down go by paragraph; with Shift they go by line, so that a selection can end
    // inside a paragraph.
    case VK_UP:
        if (extend) MoveCaret(CARET_LINE_UP, true);
        else if (!enabled(1)) PostMessageW(Parent(), WM_NEXTDLGCTL, 1, 0);
        else MoveCaret(CARET_PARA_PREV, false);
        return;
    case VK_DOWN:
        if (extend) MoveCaret(CARET_LINE_DOWN, true);
        else if (!enabled(1)) PostMessageW(Parent(), WM_NEXTDLGCTL, 0, 0);
        else MoveCaret(CARET_PARA_NEXT, false);
        return;
    case VK_INSERT: CopySelection(); return;
    }
    if (key == 'C' && (GetKeyState(VK_CONTROL) & 0x8000)) CopySelection();
}

// True only when a link lies there and the host took it. Otherwise the caller goes on as for plain
// text: a tap sets the caret, Enter moves to the next control.
bool CTextView::ActivateLinkAt(const TextPosition& position)
{
    const TextParagraph* p = position.paragraph < document.GetCount() ? document.Get(position.paragraph) : nullptr;
    int run = p ? p->RunAt(position.character) : -1;
    if (run < 0 || p->GetRuns()[size_t(run)].style != STYLE_LINK || !host) return false;
    const TextRun& r = p->GetRuns()[size_t(run)];
    return host->OnLinkActivated(p->GetText() + r.start, r.length, p->GetText()) != 0;
}

void CTextView::OnChar(wchar_t character, LPARAM)
{
    if (character != L'\r' || !layout() || layout()->GetCount() == 0) return;
    // As with a tap, a caret just after a link's last character is not on it: an arriving message
    // puts the caret there, after the link it may end with.
    const TextPosition& caret = state()->caret;
    if (caret.trailing != 0 || !ActivateLinkAt(caret)) PostMessageW(Parent(), WM_NEXTDLGCTL, 0, 0);
}

void CTextView::OnLButtonDown(int, const POINT& point)
{
    // The last press was never seen to end, so its scrolling and capture are ended before a new
    // one starts.
    if (penState) {
        StopAutoScroll();
        ReleaseCapture();
    }
    penState = 0;
    if (GetFocus() != hwnd) SetFocus(hwnd);
    // A hold is the menu's: the press itself does nothing more. The shell may bring the menu while
    // it watches the press (WM_CONTEXTMENU); otherwise it opens here.
    const unsigned menusBefore = contextMenus;
    SHRGINFO gesture = {sizeof gesture, hwnd, point, SHRG_RETURNCMD};
    if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) {
        if (contextMenus == menusBefore) OnContextMenu(point);
        return;
    }
    anchor = point;
    // 1 is a pen that is down and has not moved far. OnMouseMove turns it into 2 for selecting or
    // 3 for scrolling.
    penState = 1;
    // Kept so that OnLButtonUp can tell whether the pen is lifted from the same character.
    if (state()) pressed = layout()->HitTest(point.x + state()->viewport.left, point.y + state()->viewport.top);
    // Moves outside the window must come here too, as they start the scrolling past an edge.
    SetCapture(hwnd);
}

void CTextView::OnMouseMove(int, const POINT& point)
{
    if (!penState || !state()) return;
    if (penState == 1) {
        // The first direction to reach its limit decides, and it holds until the pen is lifted.
        // Sideways is tested first, so a move of 12 both ways at 96 dpi selects.
        if (abs(point.x - anchor.x) >= UI::HIDPI_ScaleX(10)) penState = 2;
        else if (abs(point.y - anchor.y) >= UI::HIDPI_ScaleY(10)) penState = 3;
        else return;
    }
    if (penState == 2) {
        RECT client;
        GetClientRect(hwnd, &client);
        if (point.y < 0 || point.y > client.bottom) {
            // Past the top or bottom the view scrolls by itself, and the timer takes the selection on.
            autoScrollX = point.x;
            if (!autoScroll) {
                // 1 scrolls up, 2 down. OnTimer takes its direction from this.
                autoScroll = point.y < 0 ? 1 : 2;
                SetTimer(hwnd, TIMER_AUTOSCROLL, AutoScrollMs, nullptr);
            }
            return;
        }
        StopAutoScroll();
        state()->SelectBetween(anchor, point, true);
        UpdateCaret();
    } else {
        int dy = anchor.y - point.y;
        // The view follows in steps of at least twice the starting distance, and the anchor moves
        // to the pen each time. From y 200 to 175 at 96 dpi, dy is 25 and a view at 100 goes to
        // 125.
        if (abs(dy) < 2 * UI::HIDPI_ScaleY(10)) return;
        anchor = point;
        int top = state()->viewport.top + dy;
        SetScrollPos(top < 1 ? 0 : top);
    }
}

void CTextView::StopAutoScroll()
{
    if (!autoScroll) return;
    if (hwnd) KillTimer(hwnd, TIMER_AUTOSCROLL);
    autoScroll = 0;
    // The view may have scrolled away from the caret meanwhile; the early return above keeps this
    // from happening when no scrolling was going on.
    EnsureCaretVisible();
}

void CTextView::OnTimer(UINT_PTR id, TIMERPROC)
{
    if (id != TIMER_AUTOSCROLL) return;
    // A timer message can still arrive after the drag has ended: it stops the timer and changes
    // nothing else.
    if (!autoScroll || penState != 2 || !state()) {
        KillTimer(hwnd, TIMER_AUTOSCROLL);
        autoScroll = 0;
        return;
    }
    const RECT& v = state()->viewport;
    // Copied, because v refers to the viewport itself, which changes with the scrolling below.
    const int top = v.top, height = v.bottom - v.top;
    const int step = autoScroll == 1 ? -scrollTic : scrollTic;
    const int greatest = std::max(0, layout()->GetHeight() - height);
    const int to = top + step;
    // The anchor stays on the text it was put down on, which moves with the view.
    POINT target;
    if (to < 0) {
        // At the end already: the selection stays, and the timer runs on until the pen comes back
        // or is lifted.
        if (top < 1) return;
        // With the view at 10 and a step of 16, only 10 are left to scroll, so the text and the
        // anchor move down by 10. The target is then the view's corner, the start of the text.
        anchor.y += top;
        SetScrollPos(0);
        target = POINT{0, 0};
    } else if (to > greatest) {
        if (top >= greatest) return;
        anchor.y -= greatest - top;
        SetScrollPos(greatest);
        // Lower than the last line wherever the view stands, so the selection reaches the end of
        // the text.
        target = POINT{0, layout()->GetHeight() + 1};
    } else {
        SetScrollPos(to < 1 ? 0 : to);
        anchor.y -= step;
        target = POINT{autoScrollX, autoScroll == 2 ? height : 0};
    }
    state()->SelectBetween(anchor, target, true);
    UpdateCaret();
}

LRESULT CTextView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU) {
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (point.x == -1 && point.y == -1) {
            // From the keyboard: at the caret, inside the view.
            RECT client;
            GetClientRect(hwnd, &client);
            point = POINT{Margin(), Margin()};
            if (state() && layout()->GetCount() > 0) {
                const CaretPoint at = layout()->GetCaretPoint(state()->caret);
                point = POINT{at.x - state()->viewport.left, at.y - state()->viewport.top + at.height / 2};
            }
            // The caret may be scrolled out of view; the menu still opens inside the window.
            point.x = std::max(0L, std::min(point.x, client.right - 1));
            point.y = std::max(0L, std::min(point.y, client.bottom - 1));
        } else {
            ScreenToClient(hwnd, &point);
        }
        // OnLButtonDown compares this count before and after watching the press, so that one hold
        // does not open two menus.
        ++contextMenus;
        OnContextMenu(point);
        return 0;
    }
    // The pen's moves no longer come here (a window that took the capture): no scrolling goes on.
    if (message == WM_CAPTURECHANGED && HWND(lParam) != hwnd && penState) {
        StopAutoScroll();
        penState = 0;
    }
    return UI::CZELWMUI_ScrollWnd::OnMessage(message, wParam, lParam);
}

void CTextView::OnLButtonUp(int, const POINT& point)
{
    // Still 1 means a tap without a drag. When it opens a link, caret and selection stay as they
    // were; otherwise the caret goes there and the selection is cleared.
    if (penState == 1 && state()) {
        const RECT& v = state()->viewport;
        TextPosition hit = layout()->HitTest(point.x + v.left, point.y + v.top);
        // A message that arrives while the pen is down scrolls the log: a link that came under the
        // pen meanwhile was not the one pressed, and is not opened.
        if (!(hit.trailing == 0 && hit == pressed && ActivateLinkAt(hit))) {
            state()->caret = hit;
            if (state()->HasSelection()) {
                state()->ClearSelection();
                Redraw();
            }
            UpdateCaret();
        }
    }
    if (penState == 2) StopAutoScroll();
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns, and OnMessage then clears
    // penState. Scrolling was stopped above, so nothing else happens there.
    if (penState) ReleaseCapture();
    penState = 0;
}

void CTextView::OnSetFocus(HWND)
{
    int h = host ? host->GetCaretHeight() : 16;
    // The height is worked out as in UpdateCaret, which centres the caret by it: the two must
    // agree. A new caret is hidden, so it is put in place before it is shown.
    CreateCaret(hwnd, nullptr, Margin(), h < 0 ? -UI::HIDPI_ScaleY(-h) : UI::HIDPI_ScaleY(h));
    UpdateCaret();
    ShowCaret(hwnd);
}

void CTextView::OnKillFocus(HWND) { DestroyCaret(); }

void CTextView::OnContextMenu(const POINT&) {}

void CTextView::PaintParagraph(HDC dc, const LaidOutParagraph* laid)
{
    const TextViewState* s = state();
    const TextParagraph* source = document.Get(laid->paragraph);
    int ox = laid->x - s->viewport.left, oy = laid->y - s->viewport.top;
    int s1 = 1, e = 0;  // the selected characters of this paragraph, empty when s1 > e
    if (s->HasSelection() && laid->paragraph >= s->selStart.paragraph && laid->paragraph <= s->selEnd.paragraph) {
        // Paragraphs strictly inside the selection are selected whole; the first starts at the
        // selection's start and the last ends at its end, that character included.
        s1 = laid->paragraph == s->selStart.paragraph ? s->selStart.character : 0;
        e = laid->paragraph == s->selEnd.paragraph ? s->selEnd.character : source->GetEnd() - 1;
    }
    COLORREF selText = 0, selBack = RGB(0, 0, 128);
    if (host) host->GetSelectionColors(&selText, &selBack);
    // Only the lines in view: a paragraph may hold thousands, and every paint would draw them all.
    int firstLine = 0, lastLine = -1;
    laid->LinesBetween(s->viewport.top - laid->y, s->viewport.bottom - laid->y, firstLine, lastLine);
    if (lastLine < firstLine) return;
    for (int index = laid->lines[size_t(firstLine)].firstPiece; index <= laid->lines[size_t(lastLine)].lastPiece; ++index) {
        const LinePiece& piece = laid->pieces[size_t(index)];
        int x = ox + piece.x, y = oy + piece.y;
        if (piece.style == STYLE_ELEMENT) {
            if (piece.start >= s1 && piece.start <= e) {
                HBRUSH brush = CreateSolidBrush(selBack);
                RECT r = {x, y, x + piece.width, y + piece.height};
                FillRect(dc, &r, brush);
                DeleteObject(brush);
            }
            if (piece.element) piece.element->Paint(dc, POINT{x, y});
            continue;
        }
        if (piece.length <= 0) continue;
        ITextViewHost::Style look = {nullptr, 0};
        if (host) host->GetStyle(&look, piece.style);
        HGDIOBJ oldFont = look.font ? SelectObject(dc, look.font) : nullptr;
        COLORREF oldColor = ::SetTextColor(dc, look.color);
        const wchar_t* text = source->GetText() + piece.start;
        int end = piece.start + piece.length;
        // The part of the selection inside this piece, both ends included. For a piece of 10..19
        // and a selection of 5..12 this is 10..12: nothing is drawn before it, 10..12 as selected
        // and 13..19 plain.
        int from = std::max(s1, piece.start), to = std::min(e, end - 1);
        auto draw = [&](int a, int b, bool selected) {  // characters [a, b)
            if (b <= a) return;
            SIZE before = {0, 0}, part = {0, 0};
            // A part starts where the text before it in the piece ends, so that width is measured
            // with the same font.
            if (a > piece.start) GetTextExtentPoint32W(dc, text, a - piece.start, &before);
            GetTextExtentPoint32W(dc, text + (a - piece.start), b - a, &part);
            RECT r = {x + before.cx, y, x + before.cx + part.cx, y + piece.height};
            if (selected) {
                ::SetTextColor(dc, selText);
                SetBkColor(dc, selBack);
                SetBkMode(dc, OPAQUE);
                // The whole rectangle is filled, so the background has the piece's full height.
                // Transparent mode is then set back for the plain text that follows.
                ExtTextOutW(dc, r.left, r.top, ETO_OPAQUE, &r, text + (a - piece.start), UINT(b - a), nullptr);
                SetBkMode(dc, TRANSPARENT);
                ::SetTextColor(dc, look.color);
            } else {
                DrawTextW(dc, text + (a - piece.start), b - a, &r, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE);
            }
        };
        if (from > to) {
            draw(piece.start, end, false);
        } else {
            draw(piece.start, from, false);
            draw(from, to + 1, true);
            draw(to + 1, end, false);
        }
        ::SetTextColor(dc, oldColor);
        if (oldFont) SelectObject(dc, oldFont);
    }
}

void CTextView::Paint(HDC dc)
{
    // Everything is drawn: the pictures waiting for a partial paint too.
    repaints.clear();
    if (!layout() || layout()->GetCount() == 0) return;
    SetBkMode(dc, TRANSPARENT);
    int first = 0, last = -1;
    layout()->VisibleRange(state()->viewport.top, state()->viewport.bottom, first, last);
    for (int i = first; i <= last; ++i) PaintParagraph(dc, layout()->Get(i));
}

void CTextView::PaintX(HDC dc)
{
    std::vector<PictureRepaint> queued;
    // The queue is taken over first, so a picture that asks for a repaint during this loop waits
    // for the next partial paint.
    queued.swap(repaints);
    for (const PictureRepaint& r : queued) {
        RECT place;
        bool selected = false;
        // The place is looked up afresh, as the view may have scrolled or the element been
        // replaced since it was queued. The element is only compared until it is found in its
        // paragraph again, and is skipped when it is not.
        if (!ElementPlace(r.paragraph, r.element, place, selected)) continue;
        const int width = place.right - place.left, height = place.bottom - place.top;
        // Background and picture are put together in memory and reach the screen in one copy, so
        // an animated picture does not flicker.
        UI::MemoryBitmapDC memory(dc, width, height);
        if (!memory.IsValid()) continue;
        HDC picture = memory.Get();
        RECT area = {0, 0, width, height};
        if (selected) {
            COLORREF text = 0, background = RGB(0, 0, 128);
            if (host) host->GetSelectionColors(&text, &background);
            HBRUSH brush = CreateSolidBrush(background);
            FillRect(picture, &area, brush);
            DeleteObject(brush);
        } else {
            // The background's pattern lines up with the screen, as in a whole paint.
            POINT screen = {place.left, place.top};
            ClientToScreen(hwnd, &screen);
            SetBrushOrgEx(picture, -screen.x, -screen.y, nullptr);
            FillRect(picture, &area, GetBkBrush());
        }
        r.element->Paint(picture, POINT{0, 0});
        BitBlt(dc, place.left, place.top, width, height, picture, 0, 0, SRCCOPY);
    }
}
