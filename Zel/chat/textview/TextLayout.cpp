/*
 * Wraps each paragraph's runs into pieces and lines for one text width, stacks the paragraphs
 * downwards, and translates between points and text positions. Pieces and lines are placed
 * relative to their paragraph, so a paragraph can move without being wrapped again. Entry i of
 * laid belongs to document paragraph i and takes its y from the entry above, so layout must go
 * from top to bottom without holes; LayOutTail and ApplyDirtyRange start over with LayOutAll where
 * there would be one.
 */
#include "Zel/chat/textview/TextLayout.h"

#include <algorithm>
#include <cwctype>

namespace {

// After a space or a punctuation mark. Not after a digit: that would cut a number or a word
// ending in one ("word19") in two where a space before it would do.
bool IsBreakOpportunity(wchar_t c)
{
    return std::iswspace(c) || std::iswpunct(c);
}

}  // namespace

void LaidOutParagraph::CloseLine(int& top, size_t& lineFirst)
{
    // A line with no piece yet stays open: an over-wide first character simply stays on it.
    if (pieces.size() == lineFirst) return;
    int tall = 0;
    for (size_t i = lineFirst; i < pieces.size(); ++i) tall = std::max(tall, pieces[i].height);
    // Centred on the line by integer halves; a piece as tall as an odd line would come out one pixel
    // low, over the next line, so no piece starts lower than its height allows.
    for (size_t i = lineFirst; i < pieces.size(); ++i)
        pieces[i].y = top + std::min(tall - tall / 2 - pieces[i].height / 2, tall - pieces[i].height);
    TextLine line = {int(lineFirst), int(pieces.size()) - 1, top, top + tall, pieces[lineFirst].start, 0};
    lines.push_back(line);
    top += tall;
    lineFirst = pieces.size();
}

void LaidOutParagraph::Layout(const TextParagraph& source, int width, ITextMetrics* metrics)
{
    pieces.clear();
    lines.clear();
    const wchar_t* text = source.GetText();
    int x = 0, top = 0;
    size_t lineFirst = 0;
    std::vector<int> e;
    for (const TextRun& run : source.GetRuns()) {
        if (run.style == STYLE_ELEMENT) {
            SIZE size = {0, 0};
            if (run.element) run.element->Measure(&size);
            if (x + size.cx > width && pieces.size() != lineFirst) {
                CloseLine(top, lineFirst);
                x = 0;
            }
            LinePiece piece = {run.start, 1, run.element, STYLE_ELEMENT, x, 0, int(size.cx), int(size.cy)};
            pieces.push_back(piece);
            x += size.cx;
            continue;
        }
        int s = run.start, n = run.length;
        if (n <= 0) continue;
        e.assign(size_t(n), 0);
        // e[i] is the width of the run's first i + 1 characters, so the part from g to i is e[i]
        // less e[g - 1]; one call serves all the lines the run takes.
        int h = metrics->Measure(run.style, text + s, n, e.data());
        // g is the first character not yet in a piece, b the last one a line may end with, both
        // counted from the run's start. b counts only while it is not below g; a break in an
        // earlier run is not looked for, so a line may also end between two runs.
        int g = 0, b = -1;
        for (int i = 0; i < n; ++i) {
            wchar_t c = text[s + i];
            int before = g > 0 ? e[size_t(g - 1)] : 0;
            bool separator = c == kLineSeparator;
            // "hello world" at 80 pixels and 10 a character: the r at 8 reaches 90, b is the space
            // at 5, so characters 0 to 5 become a piece and g is 6.
            if (separator || x + e[size_t(i)] - before > width) {
                int end;
                bool chosen = true;
                if (separator) end = i - 1;
                else if (b >= g) end = b;
                else if (x != 0) chosen = false;  // the whole segment moves to the next line
                else end = i - 1;                 // a word wider than the line is cut here
                // An emoji or other character beyond the first 65,536 is never cut in two: it moves
                // to the next line whole, or stays whole on a line it alone overfills.
                if (chosen && !separator && end >= g && IsSurrogatePairAt(text, s + end)) end = end > g ? end - 1 : end + 1;
                // With end below g there is no text to cut off. A separator still makes a piece of
                // length 0, which gives an empty line its height and a place for the caret; a
                // first character wider than the line makes none, and CloseLine leaves the line
                // open.
                if (chosen && (end >= g || separator)) {
                    int pieceWidth = end >= g ? e[size_t(end)] - before : 0;
                    LinePiece piece = {s + g, end >= g ? end - g + 1 : 0, nullptr, run.style, x, 0, pieceWidth, h};
                    pieces.push_back(piece);
                    g = end + (separator ? 2 : 1);
                }
                CloseLine(top, lineFirst);
                x = 0;
            }
            // A link offers no break, so it moves to the next line whole and is cut for width only
            // where it is wider than a line by itself.
            if (run.style != STYLE_LINK && !separator && IsBreakOpportunity(c)) b = i;
        }
        if (g < n) {
            int before = g > 0 ? e[size_t(g - 1)] : 0;
            LinePiece piece = {s + g, n - g, nullptr, run.style, x, 0, e[size_t(n - 1)] - before, h};
            pieces.push_back(piece);
            x += piece.width;
        }
    }
    CloseLine(top, lineFirst);
    height = top;
    // lastChar had to wait for the next line's start. It counts a separator in the line it ends:
    // with the break at 1 and b at 2, the first line is 0 to 1.
    int end = source.GetEnd();
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].lastChar = (i + 1 < lines.size() ? lines[i + 1].firstChar : end) - 1;
}

int LaidOutParagraph::LineOf(int character) const
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (character <= lines[i].lastChar) return int(i);
    return int(lines.size()) - 1;
}

void LaidOutParagraph::LinesBetween(int top, int bottom, int& first, int& last) const
{
    // Lines follow each other downwards without gaps: the first ending below top, the last
    // starting above bottom.
    auto from = std::upper_bound(lines.begin(), lines.end(), top,
                                 [](int y, const TextLine& line) { return y < line.bottom; });
    auto to = std::lower_bound(lines.begin(), lines.end(), bottom,
                               [](const TextLine& line, int y) { return line.top < y; });
    first = int(from - lines.begin());
    last = int(to - lines.begin()) - 1;
}

CTextLayout::CTextLayout(const CTextDocument* document, ITextMetrics* metrics, int width, int margin, int gap)
    : document(document), metrics(metrics), width(width), margin(margin), gap(gap)
{
}

void CTextLayout::Clear()
{
    for (LaidOutParagraph* p : laid) delete p;
    laid.clear();
}

// Needs the final y and height of the paragraph at index: one at 1, 20 high, with a gap of 1 puts
// the next at 22.
int CTextLayout::Below(int index) const
{
    if (index < 0) return margin;
    const LaidOutParagraph* p = laid[size_t(index)];
    return p->y + p->height + gap;
}

// An existing entry is filled again in place. A new one goes to the end of laid whatever index
// says, so index must not exceed GetCount().
LaidOutParagraph* CTextLayout::LayOutOne(int index, int y)
{
    LaidOutParagraph* p = size_t(index) < laid.size() ? laid[size_t(index)] : new LaidOutParagraph;
    p->paragraph = index;
    p->x = margin;
    p->y = y;
    p->Layout(*document->Get(index), GetTextWidth(), metrics);
    if (size_t(index) >= laid.size()) laid.push_back(p);
    return p;
}

void CTextLayout::LayOutAll()
{
    Clear();
    for (int i = 0; i < document->GetCount(); ++i) LayOutOne(i, Below(i - 1));
}

void CTextLayout::LayOutLast()
{
    int count = document->GetCount();
    if (count == 0) return;
    int index = GetCount() >= count ? count - 1 : GetCount();
    LayOutOne(index, Below(index - 1));
}

void CTextLayout::LayOutTail(int n)
{
    int count = document->GetCount();
    int first = count - n;
    // Starting beyond the paragraphs laid out would leave a hole: with 10 in the document, 6 laid
    // out and n 3, first is 7 and everything is done anew.
    if (first <= 0 || first > GetCount()) {
        LayOutAll();
        return;
    }
    for (int i = first; i < count; ++i) LayOutOne(i, Below(i - 1));
}

void CTextLayout::ApplyDirtyRange(int first, int last)
{
    int count = document->GetCount();
    last = std::min(last, count - 1);
    if (first < 0 || first > GetCount()) {
        LayOutAll();
        return;
    }
    for (int i = first; i <= last; ++i) LayOutOne(i, Below(i - 1));
    // The paragraphs below keep their width: they only move.
    for (int i = last + 1; i < GetCount(); ++i) laid[size_t(i)]->y = Below(i - 1);
}

int CTextLayout::RemoveFirst(int n)
{
    if (n <= 0 || laid.empty()) return 0;
    if (size_t(n) >= laid.size()) {
        // A layout behind the document catches up whole (ApplyDirtyRange).
        const int height = GetHeight();
        Clear();
        return height;
    }
    for (int i = 0; i < n; ++i) delete laid[size_t(i)];
    laid.erase(laid.begin(), laid.begin() + n);
    // The old y of the first one left covers removed heights and gaps alike: with paragraphs at 1,
    // 12 and 23 and one removed, the shift is 11.
    const int shift = laid.front()->y - margin;
    for (LaidOutParagraph* p : laid) {
        p->paragraph -= n;
        p->y -= shift;
    }
    return shift;
}

int CTextLayout::GetHeight() const
{
    if (laid.empty()) return 0;
    const LaidOutParagraph* p = laid.back();
    return p->y + p->height + margin;
}

int CTextLayout::ParagraphAbove(int y, bool inclusive) const
{
    // Origins grow with the index: binary search for the last one above (or at) y.
    auto it = inclusive ? std::upper_bound(laid.begin(), laid.end(), y,
                                           [](int v, const LaidOutParagraph* p) { return v < p->y; })
                        : std::lower_bound(laid.begin(), laid.end(), y,
                                           [](const LaidOutParagraph* p, int v) { return p->y < v; });
    // With origins 1, 12 and 23, y 12 gives 1 when inclusive and 0 when not. An empty layout gives
    // 0 too, so callers test for that first.
    int index = int(it - laid.begin()) - 1;
    return std::max(0, index);
}

void CTextLayout::VisibleRange(int top, int bottom, int& first, int& last) const
{
    if (laid.empty()) {
        first = 0;
        last = -1;
        return;
    }
    last = ParagraphAbove(bottom, false);
    // A paragraph starting at top is in, one starting at bottom is out; with top and bottom both
    // on one origin, first would pass last without the min.
    first = std::min(last, ParagraphAbove(top, true));
}

TextPosition CTextLayout::HitTest(int px, int py) const
{
    TextPosition result = {0, 0, 0};
    if (laid.empty()) return result;
    int index = ParagraphAbove(py, false);
    const LaidOutParagraph* p = laid[size_t(index)];
    const TextParagraph* source = document->Get(index);
    result.paragraph = index;
    int dy = py - p->y;
    if (dy <= 0 || p->lines.empty()) return result;
    if (dy > p->lines.back().bottom) {
        result.character = std::max(0, source->GetEnd() - 1);
        result.trailing = 1;
        return result;
    }
    size_t line = 0;
    for (size_t i = 0; i < p->lines.size(); ++i)
        if (p->lines[i].top < dy) line = i;
    const TextLine& l = p->lines[line];
    int dx = px - p->x;
    const LinePiece& first = p->pieces[size_t(l.firstPiece)];
    const LinePiece& lastPiece = p->pieces[size_t(l.lastPiece)];
    if (dx < first.x) {
        result.character = first.start;
        return result;
    }
    // Right of the text the position is behind the last character, which keeps it on this line. An
    // empty line's piece has no such character, so its start is taken.
    if (dx >= lastPiece.x + lastPiece.width) {
        if (lastPiece.style != STYLE_ELEMENT && lastPiece.length == 0) {
            result.character = lastPiece.start;
        } else {
            result.character = lastPiece.End() - 1;
            result.trailing = 1;
        }
        return result;
    }
    int hit = l.firstPiece;
    for (int i = l.firstPiece; i <= l.lastPiece; ++i)
        if (p->pieces[size_t(i)].x <= dx) hit = i;
    const LinePiece& piece = p->pieces[size_t(hit)];
    result.character = piece.start;
    if (piece.style != STYLE_ELEMENT && piece.length > 1) {
        std::vector<int> e(size_t(piece.length), 0);
        metrics->Measure(piece.style, source->GetText() + piece.start, piece.length, e.data());
        // Counts the characters that end at or left of the point: 44 pixels in, at 10 each, gives
        // 4.
        int count = 0;
        while (count < piece.length && e[size_t(count)] <= dx - piece.x) ++count;
        // A piece measured alone can come out narrower than it was inside its run, hence the limit
        // to its last character.
        result.character = std::min(piece.start + count, piece.End() - 1);
        // The second half of an emoji names the emoji, so a selection never starts inside one.
        if (result.character > piece.start && IsSurrogatePairAt(source->GetText(), result.character - 1)) --result.character;
    }
    return result;
}

CaretPoint CTextLayout::GetCaretPoint(const TextPosition& position) const
{
    CaretPoint point = {margin, margin, 0};
    if (laid.empty()) return point;
    int index = std::min(std::max(position.paragraph, 0), GetCount() - 1);
    const LaidOutParagraph* p = laid[size_t(index)];
    point.x = p->x;
    point.y = p->y;
    if (p->pieces.empty()) return point;
    const LinePiece* found = &p->pieces.back();
    for (const LinePiece& piece : p->pieces) {
        bool empty = piece.style != STYLE_ELEMENT && piece.length == 0;
        // An empty piece ends where it starts, so the first test alone would pass over it even for
        // its own position.
        if (piece.End() > position.character || (empty && piece.start == position.character)) {
            found = &piece;
            break;
        }
    }
    point.x += found->x;
    point.y += found->y;
    point.height = found->height;
    bool single = found->style == STYLE_ELEMENT || found->length == 1;
    if (!single || position.trailing == 0) {
        // The number of characters between the piece's start and the caret: character 8 in a piece
        // starting at 6 gives 2, and their width is added to x.
        int count = std::min(position.character + position.trailing - found->start, found->length);
        if (count > 0 && found->style != STYLE_ELEMENT) {
            std::vector<int> e(size_t(count), 0);
            metrics->Measure(found->style, document->Get(index)->GetText() + found->start, count, e.data());
            point.x += e[size_t(count - 1)];
        }
    } else {
        point.x += found->width;
    }
    return point;
}
