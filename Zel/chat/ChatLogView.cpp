/*
 * Draws a conversation as paragraphs of styled text with embedded elements: message pictures,
 * smileys and separator lines. An entry becomes a paragraph, its text split into plain runs, links
 * and smiley pictures; then surplus smileys turn back into text, the new paragraphs are laid out
 * and the oldest ones over the limit are dropped. The paragraphs only refer to their elements,
 * which the view owns through three lists, so a paragraph must go, or give up its element, before
 * that element is deleted. Smiley records also hold paragraph indexes, which have to follow each
 * removal at the top. Fonts, colours, settings and the target for quotes come from the log's host,
 * which may be null.
 */
#include "Zel/chat/ChatLogView.h"

#include "Zel/chat/AnimatedPictureWnd.h"
#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/log/ConversationLimit.h"
#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/helpers/ClipboardHelpers.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ControlCharacters.h"
#include "ZELCommon/DirectionControls.h"
#include "ZELCommon/StdText.h"
#include "Handheld/Shell.h"

#include <algorithm>
#include <set>

namespace {

// These numbers travel in the paragraphs' runs and come back through GetStyle, which hands them to
// the log's host unchanged, so the host has to know the same numbering.
enum {
    StyleInName = 1, StyleOutName, StyleInTime, StyleOutTime, StyleEventName, StyleEventTime,
    StyleInText, StyleOutText
};

// A sender's name as one line: it comes from the network, and a break in it would start what looks
// like another line of the log. Control characters and line or paragraph separators become blanks;
// direction controls, which would show it in another order, go.
std::wstring OneLine(const std::wstring& raw)
{
    std::wstring name = WithoutDirectionControls(raw.c_str(), raw.size());
    for (wchar_t& c : name)
        if (IsControlCharacter(c) || c == 0x2028 || c == 0x2029) c = L' ';
    return name;
}

}  // namespace

// An unloaded pack or an index outside it leaves cell null: the element then measures 0 by 0 and
// paints nothing. codeText is kept because the picture may later have to become the typed text
// again.
CSmileyElement::CSmileyElement(int smiley, int code, const std::wstring& codeText, IAnimatedElementOwner* owner)
    : smiley(smiley), code(code), codeText(codeText)
{
    const CSmileyPack& pack = SmileyPackInUse();
    if (pack.IsLoaded() && smiley >= 0 && smiley < pack.GetCount())
        cell.reset(new CSmileyCellElement(pack, smiley, owner));
}

CSmileyElement::~CSmileyElement() = default;

void CSmileyElement::Measure(SIZE* size)
{
    *size = cell ? cell->Size() : SIZE{0, 0};
}

void CSmileyElement::Paint(HDC dc, POINT at)
{
    if (cell) cell->Paint(dc, at.x, at.y);
}

// The cell is cast to its AnimatedElement base so that both pointers compare as the same type.
// Without a cell the answer is false, even for a null argument.
bool CSmileyElement::Shows(const AnimatedElement* animated) const
{
    return cell && static_cast<const AnimatedElement*>(cell.get()) == animated;
}

// The animation reports the inner cell, while the paragraph holds the CSmileyElement around it, so
// the records are searched for the element that wraps this cell. Each cell has one wrapper, so the
// first match ends the search.
void CChatLogView::OnFrameChanged(AnimatedElement* element, int)
{
    for (const SmileyRecord& r : smilies)
        if (r.element->Shows(element)) {
            RedrawElement(r.paragraph, r.element);
            return;
        }
}

void CMessageIconElement::Measure(SIZE* size)
{
    // 16 pixels at 96 dpi, scaled in whole numbers; the added 3 lifts densities just short of a
    // full pixel. At 131 dpi, 134 * 16 / 96 gives 22, where 131 * 16 / 96 would give 21.
    size->cx = (g_HIDPI_LogPixelsX + 3) * 16 / 96;
    size->cy = (g_HIDPI_LogPixelsY + 3) * 16 / 96;
}

void CMessageIconElement::Paint(HDC dc, POINT at)
{
    if (CSkinImageSet* images = GuiImages()) images->Draw(image, dc, at, 255);
}

void CSeparatorElement::Measure(SIZE* size)
{
    size->cx = UI::HIDPI_ScaleX(100);
    size->cy = 1;
}

void CSeparatorElement::Paint(HDC dc, POINT at)
{
    HPEN pen = CreatePen(PS_DASH, 1, GetSchemeColor(20));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, at.x + UI::HIDPI_ScaleX(5), at.y, nullptr);
    LineTo(dc, at.x + UI::HIDPI_ScaleX(100), at.y);
    // The old pen goes back first, since GDI does not delete a pen that is still selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(pen);
}

CChatLogView::CChatLogView(IChatLogHost* host) : CTextView(nullptr), logHost(host)
{
    // The view is its own text view host. The base is constructed with null because this class's
    // host part does not exist yet at that point; the parameter hides the member, hence the
    // explicit this.
    this->host = this;
}

CChatLogView* CChatLogView::Create(HWND parent, const RECT& rect, IChatLogHost* host)
{
    CChatLogView* view = new CChatLogView(host);
    if (!view->CTextView::Create(GetModuleHandleW(nullptr), parent, WS_VISIBLE, rect)) {
        delete view;
        return nullptr;
    }
    return view;
}

CChatLogView::~CChatLogView()
{
    // The paragraphs refer to the elements: they go first.
    Clear();
    ClearAll();
}

void CChatLogView::GetStyle(Style* out, int style)
{
    // Defaults are written first, so the caller gets defined values even without a log host.
    out->font = nullptr;
    out->color = 0;
    if (logHost) logHost->GetStyle(out, style);
}

void CChatLogView::GetSelectionColors(COLORREF* text, COLORREF* background)
{
    if (logHost) logHost->GetSelectionColors(text, background);
}

int CChatLogView::GetCaretHeight()
{
    MessageWindowSettings* settings = logHost ? logHost->GetSettings() : nullptr;
    return settings ? settings->textLogFont.lfHeight : 14;
}

int CChatLogView::OnLinkActivated(const wchar_t* link, int length, const wchar_t*)
{
    OpenLink(link, length);
    return 1;
}

// 0 asks about the left and right keys, any other value about up and down. Without settings the
// keys are enabled.
int CChatLogView::IsCaretKeyEnabled(int which)
{
    MessageWindowSettings* settings = logHost ? logHost->GetSettings() : nullptr;
    if (!settings) return 1;
    return which == 0 ? settings->caretLeftRight : settings->caretUpDown;
}

bool CChatLogView::OpenLink(const wchar_t* link, int length)
{
    if (!link || length <= 0) return false;
    std::wstring address(link, size_t(length));
    // A link starting with a small w carries no scheme yet, so one is put in front. The length
    // check above guarantees that there is a first character to look at.
    if (address[0] == L'w') address = L"http://" + address;
    // The address comes from the network: the handheld layer takes http(s) addresses only.
    return ShellOpenAddress(address.c_str()) != FALSE;
}

// Walks the spans from left to right, with at marking the end of what is already appended. In "hi
// :) ok" a smiley span with start 3 and length 2 appends "hi ", then the picture, sets at to 5,
// and the last call appends " ok". This relies on spans that are in order and do not overlap. With
// plain set there are no spans, and the last call appends the whole text.
void CChatLogView::AppendWithSpans(TextParagraph& paragraph, const std::wstring& text, bool plain, int style)
{
    std::vector<LogSpan> spans;
    if (!plain) {
        MessageWindowSettings* settings = logHost ? logHost->GetSettings() : nullptr;
        spans = FindSpans(text, &SmileyPackInUse().CodeIndex(), settings ? settings->smiliesPerMessage : 10);
    }
    int at = 0;
    for (const LogSpan& span : spans) {
        paragraph.AppendText(text.c_str() + at, span.start - at, style);
        if (span.kind == LogSpanLink) {
            // Shown as it reads, and opened as shown.
            const std::wstring link = WithoutDirectionControls(text.c_str() + span.start, size_t(span.length));
            paragraph.AppendText(link.c_str(), int(link.size()), STYLE_LINK);
        } else {
            // The paragraph is not in the document yet, so the current paragraph count recorded
            // below is the index it will get. That holds only if the caller adds this paragraph
            // next, with no other added or removed in between.
            CSmileyElement* element = new CSmileyElement(span.smiley, span.code, text.substr(size_t(span.start), size_t(span.length)), this);
            const int length = paragraph.GetLength();
            paragraph.AppendElement(element);
            // A code past the end of a full line shows nowhere: its picture would count against the
            // log's and animate unseen.
            if (paragraph.GetLength() == length) delete element;
            else smilies.push_back(SmileyRecord{element, GetParagraphCount(), style});
        }
        at = span.start + span.length;
    }
    paragraph.AppendText(text.c_str() + at, int(text.size()) - at, style);
}

// Builds one line and adds it at the end of the document, without laying it out. The icon and
// separator are registered in their lists as they are made, since those lists delete them later.
// Without settings, names are shown and times are not.
void CChatLogView::BuildEntryParagraph(const ChatLogEntry& entry, bool plain)
{
    MessageWindowSettings* settings = logHost ? logHost->GetSettings() : nullptr;
    bool names = !settings || settings->showNames, times = settings && settings->showTime;
    bool newLine = settings && settings->messageFromNewLine;
    std::wstring name = Wide(entry.name), time = Wide(entry.timeText), text = Wide(entry.text);
    TextParagraph* paragraph = new TextParagraph(int(name.size() + time.size() + text.size()) + 10);
    int kind = entry.direction;
    if (kind == ChatLineIncoming || kind == ChatLineOutgoing || kind == ChatLineEvent) {
        CMessageIconElement* icon = new CMessageIconElement(entry.kind, entry.messageNumber, kind);
        icons.push_back(icon);
        paragraph->AppendElement(icon);
    }
    if (kind == ChatLineIncoming || kind == ChatLineOutgoing) {
        bool out = kind == ChatLineOutgoing;
        // h is the style of the last part written, so the colon or line break takes the look of
        // the time, or of the name when times are off, or of the text when both are off.
        int h = out ? StyleOutText : StyleInText;
        if (names) {
            h = out ? StyleOutName : StyleInName;
            const std::wstring shown = OneLine(name);
            paragraph->AppendText(L" ", 1, h);
            paragraph->AppendText(shown.c_str(), int(shown.size()), h);
        }
        if (times) {
            h = out ? StyleOutTime : StyleInTime;
            paragraph->AppendText(L" ", 1, h);
            paragraph->AppendText(time.c_str(), int(time.size()), h);
        }
        if (newLine) paragraph->AppendChar(kLineSeparator, h);
        else paragraph->AppendText(L": ", 2, h);
        AppendWithSpans(*paragraph, text, plain, out ? StyleOutText : StyleInText);
    } else if (kind == ChatLineEvent) {
        paragraph->AppendText(L" ", 1, StyleEventName);
        paragraph->AppendText(name.c_str(), int(name.size()), StyleEventName);
        paragraph->AppendText(L" ", 1, StyleEventTime);
        paragraph->AppendText(time.c_str(), int(time.size()), StyleEventTime);
    } else if (kind == ChatLineSeparator) {
        CSeparatorElement* separator = new CSeparatorElement;
        separators.push_back(separator);
        paragraph->AppendElement(separator);
    } else {
        // An unknown kind has registered no element by now, so deleting the paragraph leaves
        // nothing behind. AddEntry recognises this case by the unchanged paragraph count.
        delete paragraph;
        return;
    }
    AddParagraph(paragraph);
}

// Records are appended as lines are built, so the front of the list is the oldest and paragraph
// indexes never decrease. Comparing with the last index is therefore enough to avoid duplicates:
// records in paragraphs 2, 2 and 5 return 2 and 5.
std::vector<int> CChatLogView::OldestSmiliesToText(size_t count)
{
    count = std::min(count, smilies.size());
    std::vector<int> changed;
    for (size_t i = 0; i < count; ++i) {
        SmileyRecord& r = smilies[i];
        // The paragraph must let go of the element before it is deleted, and the replacement text
        // is read from that same element.
        ReplaceElement(r.paragraph, r.element, r.element->codeText.c_str(), int(r.element->codeText.size()), r.style);
        delete r.element;
        if (changed.empty() || changed.back() != r.paragraph) changed.push_back(r.paragraph);
    }
    smilies.erase(smilies.begin(), smilies.begin() + long(count));
    return changed;
}

// The setting is applied here to the pictures of the whole log: with a limit of 10 and 13
// pictures, the 3 oldest become text.
std::vector<int> CChatLogView::TrimSmilies()
{
    MessageWindowSettings* settings = logHost ? logHost->GetSettings() : nullptr;
    int limit = settings ? settings->smiliesPerMessage : 10;
    int excess = int(smilies.size()) - limit;
    return excess < 1 ? std::vector<int>() : OldestSmiliesToText(size_t(excess));
}

// n paragraphs were added at the end; trimmed lists those whose smileys became text. With 20
// paragraphs, n = 2 and trimmed 3 and 19, only 3 is laid out again, because 19 is among the new
// ones and was just laid out with its text in place. Trimming must therefore happen before this
// call.
void CChatLogView::LayOutAddedAndTrimmed(int n, const std::vector<int>& trimmed)
{
    if (n > 0) ParagraphsAdded(n);
    // Of the older lines only those whose pictures went change: the others below them just move.
    const int older = GetParagraphCount() - std::max(n, 0);
    for (int paragraph : trimmed)
        if (paragraph < older) ParagraphChanged(paragraph);
}

void CChatLogView::AddEntry(const ChatLogEntry& entry)
{
    int before = GetParagraphCount();
    BuildEntryParagraph(entry, false);
    if (GetParagraphCount() == before) return;
    LayOutAddedAndTrimmed(GetParagraphCount() - before, TrimSmilies());
    KeepNewest();
    MoveCaret(CARET_DOC_END, false);
    UI::CZELWMUI_WndBase::Redraw(UI::PaintFull);
}

void CChatLogView::AddEntries(const CZELArray<ChatLogEntry>& entries, bool plain)
{
    int before = GetParagraphCount();
    // Entries the limit would drop at once are never built nor laid out.
    const int count = entries.GetCount();
    // Index of the first entry to build: with 500 entries of which NewestKept keeps 200, it is
    // 300. A limitEntries of 0 or less switches off the whole limit, limitUnits included.
    const int first = limitEntries <= 0 ? 0
                                        : count - NewestKept(count, limitEntries, limitUnits,
                                                             [&](int i) { return entries[i].Units(); });
    for (int i = first; i < count; ++i) BuildEntryParagraph(entries[i], plain);
    LayOutAddedAndTrimmed(GetParagraphCount() - before, plain ? std::vector<int>() : TrimSmilies());
    // The selection above counted only the new entries; together with the lines already there they
    // may exceed the limit again.
    KeepNewest();
    MoveCaret(CARET_DOC_END, false);
    UI::CZELWMUI_WndBase::Redraw(UI::PaintFull);
}

void CChatLogView::KeepNewest()
{
    if (limitEntries <= 0) return;
    const int count = GetParagraphCount();
    const int drop =
        count - NewestKept(count, limitEntries, limitUnits, [&](int i) { return Document().Get(i)->GetLength(); });
    if (drop <= 0) return;
    // The elements are collected before the paragraphs go, since afterwards no run is left to name
    // them, and they are deleted only once nothing refers to them.
    std::set<ITextElement*> gone;
    for (int i = 0; i < drop; ++i)
        for (const TextRun& run : Document().Get(i)->GetRuns())
            if (run.style == STYLE_ELEMENT && run.element) gone.insert(run.element);
    RemoveFirstParagraphs(drop);
    // The paragraphs that went held their elements alone.
    auto release = [&](auto& elements) {
        // The predicate deletes as it tests. That works because remove_if calls it exactly once
        // per element, and the leftover pointers at the tail are erased without being followed.
        auto kept = std::remove_if(elements.begin(), elements.end(), [&](ITextElement* e) {
            if (!gone.count(e)) return false;
            delete e;
            return true;
        });
        elements.erase(kept, elements.end());
    };
    release(icons);
    release(separators);
    std::vector<SmileyRecord> still;
    for (SmileyRecord& r : smilies) {
        if (r.paragraph < drop) {
            delete r.element;
            continue;
        }
        // The remaining lines moved up. With drop = 3, a record in paragraph 2 was deleted above
        // and one in paragraph 5 now belongs to 2; a stale index would make later redraws and
        // replacements hit the wrong line.
        r.paragraph -= drop;
        still.push_back(r);
    }
    smilies.swap(still);
}

bool CChatLogView::MarkAcked(const ChatAck& ack)
{
    // Only a line the user sent is acknowledged; an incoming one may carry the same number.
    for (auto it = icons.rbegin(); it != icons.rend(); ++it) {
        if ((*it)->lineKind == ChatLineOutgoing && (*it)->messageNumber == ack.messageNumber) {
            (*it)->image = ack.image;
            // A repaint is enough: the icon's measured size does not depend on its picture, so no
            // line needs a new layout.
            UI::CZELWMUI_WndBase::Redraw(UI::PaintFull);
            return true;
        }
    }
    return false;
}

void CChatLogView::SmiliesToText()
{
    if (smilies.empty()) return;
    LayOutAddedAndTrimmed(0, OldestSmiliesToText(smilies.size()));
    UI::CZELWMUI_WndBase::Redraw(UI::PaintFull);
}

// The base handles the scroll first, then the position is compared with the range. With a range of
// 0 to 100 and a page of 20, position 80 reports the bottom. Both edges are reported in one call
// when the page covers the whole range.
void CChatLogView::OnScroll()
{
    CTextView::OnScroll();
    if (!logHost || !hwnd) return;
    const int position = GetScrollPos();
    if (position <= GetScrollMinRange()) logHost->OnLogEdge(0);
    if (position + GetScrollPage() >= GetScrollMaxRange()) logHost->OnLogEdge(1);
}

// The paragraphs go before the elements they refer to. Emptying the lists keeps a second call,
// such as the destructor's, from deleting anything twice.
void CChatLogView::ClearAll()
{
    Clear();
    for (CMessageIconElement* e : icons) delete e;
    for (SmileyRecord& r : smilies) delete r.element;
    for (CSeparatorElement* e : separators) delete e;
    icons.clear();
    smilies.clear();
    separators.clear();
}

// Decides both which menu items appear and whether Do acts. A log without a host counts as a
// conversation; an unknown operation is refused.
bool CChatLogView::CanDo(int op) const
{
    switch (op) {
    case ChatLogCopy: return HasSelection();
    case ChatLogQuote: return HasSelection() && (!logHost || logHost->IsConversation());
    case ChatLogQuoteLast:
    case ChatLogClear: return GetParagraphCount() > 0 && (!logHost || logHost->IsConversation());
    }
    return false;
}

void CChatLogView::Do(int op)
{
    if (!CanDo(op)) return;
    std::wstring text;
    switch (op) {
    case ChatLogCopy:
        if (GetSelectedText(text, false)) CopyTextToClipboard(text.c_str());
        break;
    case ChatLogQuote:
        if (GetSelectedText(text, true) && logHost) logHost->InsertText(text.c_str());
        break;
    case ChatLogQuoteLast:
        if (GetLastParagraphText(text, true) && logHost) logHost->InsertText(text.c_str());
        break;
    case ChatLogClear:
        ClearAll();
        break;
    }
}

void CChatLogView::OnChar(wchar_t character, LPARAM keyData)
{
    // Tab is swallowed. Enter stays with the text view while the log has lines; in an empty log it
    // goes to the parent like other characters.
    if (character == L'\t') return;
    if (character == L'\r' && GetParagraphCount() > 0) {
        CTextView::OnChar(character, keyData);
        return;
    }
    // Typing while the log has the focus writes into the composer.
    SendMessageW(Parent(), WM_CHAR, character, keyData);
}

HBRUSH CChatLogView::GetBkBrush()
{
    HBRUSH brush = GuiBackgroundBrush();
    return brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// The item ids are the operations themselves, so the chosen id goes straight to Do, which tests
// CanDo again. If no operation is possible, as in a history log without a selection, no menu
// opens.
void CChatLogView::OnContextMenu(const POINT& point)
{
    CPopupMenu menu;
    auto add = [&](int image, int text, int id) {
        menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, image, GuiText(text), id, nullptr, 0, false));
    };
    if (CanDo(ChatLogCopy)) add(36, 131, ChatLogCopy);
    if (CanDo(ChatLogQuote)) add(39, 133, ChatLogQuote);
    if (CanDo(ChatLogQuoteLast)) add(39, 134, ChatLogQuoteLast);
    if (CanDo(ChatLogClear)) add(44, 136, ChatLogClear);
    if (menu.GetCount() == 0) return;
    POINT screen = point;
    ClientToScreen(hwnd, &screen);
    RECT area = {};
    GetWindowRect(Parent(), &area);
    const bool fullScreen = logHost && logHost->FullScreenMenus();
    PopupMenuResult chosen = ShowPopupMenu(menu, area, screen, 0, hwnd, fullScreen);
    if (!chosen.callback && chosen.commandId >= 0) Do(chosen.commandId);
}
