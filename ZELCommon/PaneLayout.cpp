#include "ZELCommon/PaneLayout.h"

#include <algorithm>
#include <cstdlib>

namespace UI {
namespace PaneLayout {
namespace {

int Width(const RECT& rect)
{
    return rect.right - rect.left;
}

bool SameRow(const RECT& a, const RECT& b)
{
    return a.top < b.bottom && b.top < a.bottom;
}

bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Edges a pixel apart come from the same dialog unit rounded differently.
bool Near(int a, int b)
{
    return std::abs(a - b) <= 1;
}

}  // namespace

void Stretch(std::vector<Item>& items, int designed, int width)
{
    if (designed <= 0 || width <= designed) return;
    const int margin = designed / 16;
    const int grow = width - designed;
    auto atRightMargin = [&](const RECT& rect) { return rect.right >= designed - margin && rect.right <= designed; };
    std::vector<bool> done(items.size(), false);
    auto shift = [&](size_t k) {
        items[k].rect.left += grow;
        items[k].rect.right += grow;
        done[k] = true;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (done[i] || items[i].kind == Label || !atRightMargin(items[i].rect)) continue;
        // Its row, when the template lays it from margin to margin with controls of its kind alone.
        std::vector<size_t> row;
        bool alone = true;
        for (size_t k = 0; k < items.size(); ++k) {
            if (!SameRow(items[k].rect, items[i].rect)) continue;
            alone = alone && items[k].kind == items[i].kind;
            row.push_back(k);
        }
        std::sort(row.begin(), row.end(), [&](size_t a, size_t b) { return items[a].rect.left < items[b].rect.left; });
        if (!alone || items[row.front()].rect.left > margin) continue;
        const int count = int(row.size());
        if (items[i].kind == PushButton) {
            // Push buttons share the growth out in their order, each keeping its gaps: rows of
            // buttons stay a grid.
            for (int n = 0; n < count; ++n) {
                RECT& rect = items[row[size_t(n)]].rect;
                rect.left += MulDiv(grow, n, count);
                rect.right += MulDiv(grow, n + 1, count);
                done[row[size_t(n)]] = true;
            }
            continue;
        }
        if (count < 2) continue;
        // Fields: the widest takes the growth (a server's name beside its port), those after it
        // move, and so does a label standing over one that moves.
        size_t widest = 0;
        for (size_t n = 1; n < row.size(); ++n)
            if (Width(items[row[n]].rect) > Width(items[row[widest]].rect)) widest = n;
        for (size_t n = 0; n < row.size(); ++n) done[row[n]] = true;
        items[row[widest]].rect.right += grow;
        for (size_t n = widest + 1; n < row.size(); ++n) {
            const RECT field = items[row[n]].rect;
            shift(row[n]);
            for (size_t k = 0; k < items.size(); ++k) {
                const RECT& label = items[k].rect;
                if (done[k] || items[k].kind != Label || !Near(label.left, field.left)) continue;
                if (label.bottom <= field.top && field.top - label.bottom <= field.bottom - field.top) shift(k);
            }
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        if (done[i] || !atRightMargin(item.rect)) continue;
        if (item.kind == PushButton) item.rect.left += grow;
        item.rect.right += grow;
    }
}

void WidenLabelColumns(std::vector<Item>& items)
{
    std::vector<bool> done(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        const RECT label = items[i].rect;
        if (done[i] || items[i].kind != Label || items[i].textWidth <= Width(label)) continue;
        // The field this label names: the nearest control to its right on its row.
        int fieldLeft = -1;
        for (const Item& other : items) {
            if (other.kind == Label || !SameRow(other.rect, label) || other.rect.left < label.right - 1) continue;
            if (fieldLeft < 0 || other.rect.left < fieldLeft) fieldLeft = other.rect.left;
        }
        if (fieldLeft < 0) continue;
        const int gap = std::max(0, int(fieldLeft - label.right));
        int needed = 0;
        std::vector<size_t> column;
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& other = items[k];
            if (other.kind != Label || !Near(other.rect.left, label.left) || !Near(other.rect.right, label.right)) continue;
            column.push_back(k);
            needed = std::max(needed, other.textWidth);
            done[k] = true;
        }
        // Every control that starts where the fields start moves with them, a field without a label
        // of its own (a second line of a list) included, keeping its right edge and half its width.
        int limit = label.left + needed + gap;
        std::vector<size_t> movers;
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& other = items[k];
            if (other.kind == Label || !Near(other.rect.left, fieldLeft) || other.rect.right <= fieldLeft) continue;
            movers.push_back(k);
            limit = std::min<int>(limit, other.rect.left + Width(other.rect) / 2);
            limit = std::min<int>(limit, other.rect.right - other.minWidth);
        }
        if (limit <= fieldLeft) continue;
        for (size_t k : movers) items[k].rect.left = limit;
        for (size_t k : column) items[k].rect.right = limit - gap;
    }
}

bool GrowLabel(std::vector<Item>& items, size_t index, int height)
{
    if (index >= items.size() || height <= 0) return false;
    const RECT old = items[index].rect;
    const int middle = int(old.top + old.bottom) / 2;
    const int centred = std::max(0, middle - height / 2);
    // Centred on its row first, then hanging from its top, then standing on its bottom.
    for (int top : {centred, int(old.top), std::max(0, int(old.bottom) - height)}) {
        RECT grown = old;
        grown.top = top;
        grown.bottom = top + height;
        bool free = true;
        for (size_t k = 0; k < items.size() && free; ++k)
            if (k != index && Meets(grown, items[k].rect)) free = false;
        if (free) {
            items[index].rect = grown;
            return true;
        }
    }
    return false;
}

}  // namespace PaneLayout
}  // namespace UI
