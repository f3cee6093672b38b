/*
 * Moves a caret through laid-out text, keeps the selection beside it, and turns ranges of the
 * document into plain text or search matches. A key command runs as a caret step that remembers
 * the old caret, moves it by document and layout, reports a document edge to the host, and then
 * grows, shrinks or drops the selection. The caret is a gap beside a character, while the
 * selection is an inclusive range of whole characters, and Normalise is the bridge between the
 * two. The mouse path hit-tests two points and goes through the same bridge. The document and
 * layout pointers are used without null checks, whereas the host may be null.
 */
#include "Zel/chat/textview/TextViewState.h"

#include <algorithm>
#include <cwctype>

namespace {

// Compares characters only and ignores trailing, unlike TextPosition's own operator<, because
// selection ends name whole characters.
bool CharLess(const TextPosition& a, const TextPosition& b)
{
    return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.character < b.character;
}

bool SameChar(const TextPosition& a, const TextPosition& b)
{
    return a.paragraph == b.paragraph && a.character == b.character;
}

// Find's whole-word test: white space and punctuation end a word, so an underscore does too, while
// digits do not.
bool IsWordEdge(wchar_t c) { return std::iswspace(c) || std::iswpunct(c); }

// Whether the character at index is an element's, not the same character in the text.
bool IsElementAt(const TextParagraph* paragraph, int index)
{
    const int run = paragraph->RunAt(index);
    return run >= 0 && paragraph->GetRuns()[size_t(run)].style == STYLE_ELEMENT &&
           paragraph->GetRuns()[size_t(run)].element;
}

TextPosition Pos(int p, int c, int t)
{
    TextPosition r = {p, c, t};
    return r;
}

}  // namespace

TextViewState::TextViewState(const CTextDocument* document, CTextLayout* layout, ITextViewStateHost* host,
                             const RECT& viewport)
    : viewport(viewport), document(document), layout(layout), host(host)
{
    Reset();
}

// Goes back to the document's top and keeps the viewport's height: a view of 300..500 becomes
// 0..200.
void TextViewState::Reset()
{
    viewport.bottom -= viewport.top;
    viewport.top = 0;
    caret = Pos(0, 0, 0);
    selStart = Pos(-1, 0, 0);
    selEnd = Pos(-1, 0, 1);
}

// With n = 2, a caret in paragraph 5 moves to paragraph 3 and one in paragraph 1 goes to the
// document's start. The view keeps its height and stops at the top: 300..500 with a shift of 120
// becomes 180..380, with a shift of 400 it becomes 0..200.
void TextViewState::ParagraphsRemoved(int n, int shift)
{
    if (n <= 0) return;
    const int height = viewport.bottom - viewport.top;
    viewport.top = std::max(0, int(viewport.top) - shift);
    viewport.bottom = viewport.top + height;
    caret = caret.paragraph < n ? Pos(0, 0, 0) : Pos(caret.paragraph - n, caret.character, caret.trailing);
    if (!HasSelection()) return;
    // The selection's end decides whether anything is left: if it lay in the removed paragraphs,
    // all the selected text is gone.
    if (selEnd.paragraph < n) {
        ClearSelection();
        return;
    }
    selStart = selStart.paragraph < n ? Pos(0, 0, 0) : Pos(selStart.paragraph - n, selStart.character, selStart.trailing);
    selEnd.paragraph -= n;
}

void TextViewState::ClearSelection()
{
    selStart = Pos(-1, 0, 0);
    selEnd = Pos(-1, 0, 1);
}

// Gives -1 for a paragraph without runs as well as for one the document does not have, so callers
// clamp it before using it as a caret position.
int TextViewState::LastChar(int paragraph) const
{
    const TextParagraph* p = document->Get(paragraph);
    return p ? p->GetEnd() - 1 : -1;
}

// Gives 0 outside the text, which never equals the line separator, so callers can compare the
// result without checking the range first.
wchar_t TextViewState::CharAt(int paragraph, int character) const
{
    const TextParagraph* p = document->Get(paragraph);
    if (!p || character < 0 || character >= p->GetLength()) return 0;
    return p->GetText()[character];
}

// A paragraph that ends in a line separator has its end before that separator; any other has it
// after the last character.
TextPosition TextViewState::ParaEnd(int paragraph) const
{
    int last = std::max(0, LastChar(paragraph));
    return Pos(paragraph, last, CharAt(paragraph, last) == kLineSeparator ? 0 : 1);
}

// The caret's paragraph is clamped to the last one laid out. paragraphY is written only when a
// line is returned.
const TextLine* TextViewState::CaretLine(int* paragraphY) const
{
    if (layout->GetCount() == 0) return nullptr;
    const LaidOutParagraph* p = layout->Get(std::min(caret.paragraph, layout->GetCount() - 1));
    if (p->lines.empty()) return nullptr;
    if (paragraphY) *paragraphY = p->y;
    return &p->lines[size_t(p->LineOf(caret.character))];
}

bool TextViewState::NextChar(TextPosition& p) const
{
    if (p.character < LastChar(p.paragraph)) ++p.character;
    else if (p.paragraph < LastParagraph()) p = Pos(p.paragraph + 1, 0, 0);
    else return false;
    p.trailing = 0;
    return true;
}

// Within a paragraph trailing is left as it was, unlike in NextChar, so callers set the side they
// need themselves.
bool TextViewState::PrevChar(TextPosition& p) const
{
    if (p.character > 0) --p.character;
    else if (p.paragraph > 0) p = Pos(p.paragraph - 1, std::max(0, LastChar(p.paragraph - 1)), 0);
    else return false;
    return true;
}

// A gap after a character starts the range at the next one, and a gap before a character ends it
// at the previous one: after 3 and before 7 gives 4..6. After 3 and before 4 are the same gap, so
// that range is empty; this must be tested before b steps back.
bool TextViewState::Normalise(TextPosition a, TextPosition b, TextPosition& first, TextPosition& last) const
{
    if (b < a) std::swap(a, b);
    if (a.trailing == 1 && !NextChar(a)) return false;
    if (SameChar(a, b) && b.trailing == 0) return false;
    if (b.trailing == 0 && !PrevChar(b)) return false;
    if (CharLess(b, a)) return false;
    first = Pos(a.paragraph, a.character, 0);
    last = Pos(b.paragraph, b.character, 1);
    return true;
}

void TextViewState::RunCaretCommand(int command, bool extend)
{
    RunCaretStep(command, extend);
    // The keys step by text unit: a step that stops inside an emoji takes the next one too, so the
    // caret, and a selection made with Shift, never part its two halves.
    if ((command == CARET_LEFT || command == CARET_RIGHT) && CaretInsidePair()) RunCaretStep(command, extend);
}

bool TextViewState::CaretInsidePair() const
{
    if (caret.paragraph < 0 || caret.paragraph >= document->GetCount()) return false;
    const TextParagraph* p = document->Get(caret.paragraph);
    // The index of the unit left of the caret. After unit 4 and before unit 5 are the same gap,
    // and both give 4.
    const int at = caret.trailing ? caret.character : caret.character - 1;
    return at >= 0 && at + 1 < p->GetLength() && IsSurrogatePairAt(p->GetText(), at);
}

void TextViewState::RunCaretStep(int command, bool extend)
{
    // Kept so that Extend can work out which characters this step passed over.
    TextPosition old = caret;
    int edge = -1;  // the direction of an edge report
    bool empty = IsEmpty();
    int paraY = 0;
    const TextLine* line = empty ? nullptr : CaretLine(&paraY);
    int p = caret.paragraph, c = caret.character;
    switch (command) {
    case CARET_LEFT:
        if (empty) edge = 1;
        else if (caret.trailing == 1) caret.trailing = 0;
        else if (c == 0) {
            if (p == 0) edge = 1;
            else {
                int last = LastChar(p - 1);
                caret = Pos(p - 1, std::max(0, last), last >= 0 ? 1 : 0);
            }
        } else if (line && c == line->firstChar) {
            // At a line's start the caret goes to the end of the line above. In "ab", separator,
            // "cd", the step from before c skips the separator and lands after b. If the line
            // above holds nothing but its separator, the caret stops before it.
            int prev = c - 1;
            if (CharAt(p, prev) == kLineSeparator) {
                bool emptyLine = line != &layout->Get(p)->lines[0] && (line - 1)->firstChar == prev;
                caret = emptyLine ? Pos(p, prev, 0) : Pos(p, prev - 1, 1);
            } else {
                // At a soft wrap this is the same gap in the text, shown at the end of the upper
                // line. Normalise finds no character between the two, so a selection does not
                // change on this step.
                caret = Pos(p, prev, 1);
            }
        } else {
            caret = Pos(p, c - 1, 0);
        }
        break;
    case CARET_RIGHT:
        if (empty) {
            edge = 0;
        } else if (c >= LastChar(p)) {
            if (caret.trailing == 0) caret.trailing = 1;
            else if (p == LastParagraph()) edge = 0;
            else caret = Pos(p + 1, 0, 0);
        } else if (line) {
            int le = line->lastChar;
            bool separatorEnd = CharAt(p, le) == kLineSeparator;
            // The last character the caret can stand after on this line: a closing separator does
            // not count unless it is the line's only character. With "ab" and a separator at 0..2
            // this is 1, and from after b the caret goes straight to 3, the next line's start.
            int visualLast = separatorEnd && le > line->firstChar ? le - 1 : le;
            if (separatorEnd && c >= le) caret = Pos(p, le + 1, 0);
            else if (c == visualLast) caret = caret.trailing == 0 ? Pos(p, c, 1) : Pos(p, le + 1, 0);
            else caret = Pos(p, c + 1, caret.trailing);
        }
        break;
    case CARET_LINE_START:
        if (line) caret = Pos(p, line->firstChar, 0);
        break;
    case CARET_LINE_END:
        // The gap after a separator belongs to the next line, so the caret stops before it.
        if (line) caret = Pos(p, line->lastChar, CharAt(p, line->lastChar) == kLineSeparator ? 0 : 1);
        break;
    case CARET_LINE_UP:
        if (empty || caret == Pos(0, 0, 0) || !line) edge = 1;
        else {
            // Moves by hit-testing a point at the caret's x, one layout gap above the line's top.
            // The x is read from the caret anew on each step.
            CaretPoint at = layout->GetCaretPoint(caret);
            caret = layout->HitTest(at.x, paraY + line->top - layout->GetGap());
        }
        break;
    case CARET_LINE_DOWN:
        if (empty || !line || (p == LastParagraph() && c >= LastChar(p) && caret.trailing == 1)) edge = 0;
        else {
            CaretPoint at = layout->GetCaretPoint(caret);
            caret = layout->HitTest(at.x, paraY + line->bottom + layout->GetGap() + 1);
        }
        break;
    case CARET_PARA_START:
        caret = Pos(p, 0, 0);
        break;
    case CARET_PARA_END:
        if (!empty) caret = ParaEnd(p);
        break;
    case CARET_PARA_PREV:
        // Inside a paragraph the first press goes to its own start; only from there does the next
        // one go to the paragraph before.
        if (c != 0 || caret.trailing != 0) caret = Pos(p, 0, 0);
        else if (p == 0) edge = 1;
        else caret = Pos(p - 1, 0, 0);
        break;
    case CARET_PARA_NEXT:
        if (empty) edge = 0;
        else if (p < LastParagraph()) caret = Pos(p + 1, 0, 0);
        else {
            int last = LastChar(p);
            // ParaEnd stops before a closing separator, so that position must count as the end
            // too, or the edge would not be reported from there.
            bool atEnd = c >= last && (caret.trailing == 1 || CharAt(p, last) == kLineSeparator);
            if (atEnd) edge = 0;
            else caret = ParaEnd(p);
        }
        break;
    case CARET_DOC_START:
        caret = Pos(0, 0, 0);
        break;
    case CARET_DOC_END:
        caret = empty ? Pos(0, 0, 0) : Pos(LastParagraph(), std::max(0, LastChar(LastParagraph())), 1);
        break;
    default:
        // An unknown command leaves the selection alone and asks for no redraw.
        return;
    }
    if (edge >= 0 && host) host->EdgeReached(edge);
    if (extend) {
        // A plain move drops the selection, and asks for a redraw only when there was one to drop.
        Extend(old);
    } else if (HasSelection()) {
        ClearSelection();
        if (host) host->Redraw();
    }
}

// a..b are the characters the caret just passed. Beyond either end of the selection they are
// added; at its first or last character they are taken off. With 4..6 selected and the caret after
// 6, a step left passes 6 and leaves 4..5.
void TextViewState::Extend(const TextPosition& oldCaret)
{
    TextPosition a, b;
    if (!Normalise(oldCaret, caret, a, b)) return;
    if (!HasSelection()) {
        selStart = a;
        selEnd = b;
    } else if (CharLess(a, selStart)) {
        selStart = a;
    } else if (CharLess(selEnd, b)) {
        selEnd = b;
    } else if (SameChar(a, selStart)) {
        TextPosition next = Pos(b.paragraph, b.character, 0);
        if (NextChar(next)) selStart = next;
        else ClearSelection();
    } else if (SameChar(b, selEnd)) {
        TextPosition prev = Pos(a.paragraph, a.character, 0);
        if (PrevChar(prev)) selEnd = Pos(prev.paragraph, prev.character, 1);
        else ClearSelection();
    } else {
        ClearSelection();
    }
    // Taking off the only selected character crosses the ends: with 4..4 the start moves to 5,
    // past the end, and the selection is dropped.
    if (HasSelection() && CharLess(selEnd, selStart)) ClearSelection();
    if (host) host->Redraw();
}

void TextViewState::SelectBetween(POINT from, POINT to, bool caretFollows)
{
    bool had = HasSelection();
    // The points are relative to the view; adding its corner turns them into the layout's
    // coordinates.
    TextPosition p = layout->HitTest(from.x + viewport.left, from.y + viewport.top);
    TextPosition q = layout->HitTest(to.x + viewport.left, to.y + viewport.top);
    TextPosition a, b;
    if (p == q || !Normalise(p, q, a, b)) {
        ClearSelection();
        if (had && host) host->Redraw();
        return;
    }
    selStart = a;
    selEnd = b;
    // The caret goes to the second point, even when that lies before the first. An empty range
    // returns earlier and leaves the caret where it was.
    if (caretFollows) caret = q;
    if (host) host->Redraw();
}

void TextViewState::Resize(int height, int documentHeight)
{
    // The newest lines stay in view when the window shrinks.
    if (documentHeight > viewport.bottom - viewport.top) {
        // The bottom edge is held: 300..500 resized to 150 becomes 350..500. A height of 600 would
        // put the top at -100, so the view becomes 0..600 instead.
        viewport.top = viewport.bottom - height;
        if (viewport.top < 0) {
            viewport.top = 0;
            viewport.bottom = height;
        }
    } else {
        viewport.bottom = viewport.top + height;
    }
}

std::wstring TextViewState::GetRangeText(const TextPosition& start, const TextPosition& end, bool quote) const
{
    std::wstring out;
    for (int p = std::max(0, start.paragraph); p <= end.paragraph && p < document->GetCount(); ++p) {
        const TextParagraph* para = document->Get(p);
        int from = p == start.paragraph ? start.character : 0;
        // Limited to the text itself, so a range end past the paragraph reads nothing beyond it.
        // For a paragraph without characters this is below zero and the loop adds nothing.
        int to = std::min(p == end.paragraph ? end.character : LastChar(p), para->GetLength() - 1);
        if (p > start.paragraph) out += L"\r\n\r\n";
        // The quote mark is put once per paragraph, not again after a line separator inside it.
        if (quote) out += L"> ";
        for (int c = std::max(0, from); c <= to; ++c) {
            wchar_t ch = para->GetText()[c];
            if (ch == kLineSeparator) {
                out += L"\r\n";
            } else if (ch == kObjectCharacter && IsElementAt(para, c)) {
                const wchar_t* text = para->GetRuns()[size_t(para->RunAt(c))].element->GetText();
                if (text) out += text;
            } else {
                // The same character in a peer's text is text, and copies as itself.
                out += ch;
            }
        }
    }
    return out;
}

bool TextViewState::GetSelectedText(std::wstring& out, bool quote) const
{
    if (!HasSelection()) return false;
    out = GetRangeText(selStart, selEnd, quote);
    return true;
}

bool TextViewState::GetLastParagraphText(std::wstring& out, bool quote) const
{
    if (document->GetCount() == 0) return false;
    int last = LastParagraph();
    out = GetRangeText(Pos(last, 0, 0), Pos(last, LastChar(last), 1), quote);
    return true;
}

bool TextViewState::GetAllText(std::wstring& out, bool quote) const
{
    if (document->GetCount() == 0) return false;
    int last = LastParagraph();
    out = GetRangeText(Pos(0, 0, 0), Pos(last, LastChar(last), 1), quote);
    return true;
}

// Works unit by unit and keeps the length, so an index found in the folded text is valid in the
// original.
std::wstring FindFolded(std::wstring text, const FindOptions& options)
{
    if (!options.matchCase)
        for (wchar_t& ch : text) ch = wchar_t(std::towlower(ch));
    return text;
}

// limit bounds where a match starts, not where it ends. With wholeWord, "cat" in "concat cat" is
// found at 3 first, refused because of the n before it, and then accepted at 7.
int FindInText(const std::wstring& hay, const std::wstring& needle, const FindOptions& options, int from, int limit)
{
    size_t at = size_t(std::max(0, from));
    while (at <= hay.size()) {
        size_t found = hay.find(needle, at);
        if (found == std::wstring::npos || int(found) >= limit) return -1;
        size_t after = found + needle.size();
        bool whole = (found == 0 || IsWordEdge(hay[found - 1])) && (after >= hay.size() || IsWordEdge(hay[after]));
        if (!options.wholeWord || whole) return int(found);
        at = found + 1;
    }
    return -1;
}

bool TextViewState::Find(const wchar_t* text, const FindOptions& options)
{
    if (IsEmpty() || !text || !*text) return false;
    const std::wstring needle = FindFolded(text, options);
    int count = document->GetCount();
    int caretPara = std::min(caret.paragraph, count - 1);
    // The caret's gap as an index: after character 4 is 5. A find leaves the caret behind its
    // match, so repeating it goes on to the next one.
    int searchStart = caret.character + caret.trailing;
    // Returns the match's start in paragraph p at or after from and before limit, or -1.
    auto search = [&](int p, int from, int limit) -> int {
        const TextParagraph* para = document->Get(p);
        return FindInText(FindFolded(std::wstring(para->GetText(), size_t(para->GetLength())), options), needle,
                          options, from, limit);
    };
    int matchPara = -1, matchStart = -1;
    const int noLimit = 0x7FFFFFFF;
    int s = search(caretPara, searchStart, noLimit);
    if (s >= 0) matchPara = caretPara, matchStart = s;
    for (int p = caretPara + 1; matchPara < 0 && p < count; ++p)
        if ((s = search(p, 0, noLimit)) >= 0) matchPara = p, matchStart = s;
    // The wrapped search ends in the caret's own paragraph, taking only matches that start before
    // the point where the first search began.
    for (int p = 0; matchPara < 0 && p <= caretPara; ++p)
        if ((s = search(p, 0, p == caretPara ? searchStart : noLimit)) >= 0) matchPara = p, matchStart = s;
    if (matchPara < 0) return false;
    int n = int(needle.size());
    // Cleared first so that the caret step below asks for no redraw of its own.
    ClearSelection();
    caret = Pos(matchPara, matchStart + n - 1, 0);
    // Steps from before the match's last character to behind it by the caret's own rules. The
    // selection is set afterwards, since a plain step would drop it.
    RunCaretCommand(CARET_RIGHT, false);
    selStart = Pos(matchPara, matchStart, 0);
    selEnd = Pos(matchPara, matchStart + n - 1, 1);
    if (host) host->Redraw();
    return true;
}
