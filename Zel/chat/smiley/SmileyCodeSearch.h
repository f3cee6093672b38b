// Where a text holds smiley codes. Smilies are taken in pack order and, for each, its codes in
// order; every case-sensitive occurrence that overlaps nothing found before (nor a range the caller
// has taken, such as a link) is one span, until the budget is used. Earlier smilies therefore win
// over later ones whose codes overlap them.
//
// The text may be a peer's message of a megabyte and the pack may hold thousands of codes: the
// codes are indexed once, as a tree of their units, and a search walks that tree from each place in
// the text, so its work grows with the text times the longest code, never with the pack's size.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct SmileyCodeSpan {
    size_t start = 0;
    size_t length = 0;
    int smiley = 0;
    int code = 0;
};

// A pack's codes, made once when the pack loads and searched for every message shown.
class SmileyCodeIndex {
public:
    SmileyCodeIndex() = default;  // no code: finds nothing
    // packCodes: each smiley's codes in pack order.
    explicit SmileyCodeIndex(const std::vector<std::vector<std::wstring>>& packCodes);

    // taken: ranges {start, length} no span may overlap. Returns the spans sorted by start. work,
    // when given, is told how many steps the search took (text units and candidates looked at).
    std::vector<SmileyCodeSpan> Find(const std::wstring& text, int budget,
                                     const std::vector<std::pair<size_t, size_t>>& taken = {},
                                     size_t* work = nullptr) const;

private:
    int Child(int node, wchar_t unit) const;
    // The first code in pack order that occurs at start and covers no unit marked in blocked;
    // -1 when none does.
    int FirstCodeAt(const std::wstring& text, size_t start, const std::vector<unsigned char>& blocked,
                    size_t& length, size_t& steps) const;

    // Node 0 is the root; node n's children are edges [firstEdge[n], firstEdge[n + 1]), by unit.
    std::vector<size_t> firstEdge;
    std::vector<wchar_t> edgeUnit;
    std::vector<int> edgeNode;
    // Per node, the code that ends there as its rank in pack order, or -1. A code that repeats an
    // earlier one keeps the earlier's rank: it could only ever find what that one already took.
    std::vector<int> rankAt;
    std::vector<std::pair<int, int>> codeOfRank;  // {smiley, code}
};
