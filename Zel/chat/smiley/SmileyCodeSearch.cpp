#include "Zel/chat/smiley/SmileyCodeSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace {

// What blocked holds for each unit of the text.
const unsigned char Covered = 1;  // taken or found: no span covers it
const unsigned char Cut = 2;      // a taken range of no length lies before it: no span runs across

}  // namespace

SmileyCodeIndex::SmileyCodeIndex(const std::vector<std::vector<std::wstring>>& packCodes)
{
    struct Node {
        std::vector<std::pair<wchar_t, int>> children;  // sorted by unit
        int rank = -1;
    };
    std::vector<Node> tree(1);
    for (size_t smiley = 0; smiley < packCodes.size(); ++smiley) {
        for (size_t code = 0; code < packCodes[smiley].size(); ++code) {
            const std::wstring& what = packCodes[smiley][code];
            if (what.empty()) continue;
            int node = 0;
            for (wchar_t unit : what) {
                std::vector<std::pair<wchar_t, int>>& children = tree[size_t(node)].children;
                auto at = std::lower_bound(children.begin(), children.end(), std::make_pair(unit, -1));
                if (at == children.end() || at->first != unit) {
                    at = children.insert(at, std::make_pair(unit, int(tree.size())));
                    node = at->second;
                    tree.emplace_back();
                } else {
                    node = at->second;
                }
            }
            if (tree[size_t(node)].rank < 0) {
                tree[size_t(node)].rank = int(codeOfRank.size());
                codeOfRank.emplace_back(int(smiley), int(code));
            }
        }
    }
    if (codeOfRank.empty()) return;
    firstEdge.reserve(tree.size() + 1);
    rankAt.reserve(tree.size());
    for (const Node& node : tree) {
        firstEdge.push_back(edgeUnit.size());
        rankAt.push_back(node.rank);
        for (const auto& child : node.children) {
            edgeUnit.push_back(child.first);
            edgeNode.push_back(child.second);
        }
    }
    firstEdge.push_back(edgeUnit.size());
}

int SmileyCodeIndex::Child(int node, wchar_t unit) const
{
    auto first = edgeUnit.begin() + std::ptrdiff_t(firstEdge[size_t(node)]);
    auto last = edgeUnit.begin() + std::ptrdiff_t(firstEdge[size_t(node) + 1]);
    auto at = std::lower_bound(first, last, unit);
    return at != last && *at == unit ? edgeNode[size_t(at - edgeUnit.begin())] : -1;
}

int SmileyCodeIndex::FirstCodeAt(const std::wstring& text, size_t start, const std::vector<unsigned char>& blocked,
                                 size_t& length, size_t& steps) const
{
    int node = 0, best = -1;
    for (size_t at = start; at < blocked.size(); ++at) {
        ++steps;
        if ((blocked[at] & Covered) || (at > start && (blocked[at] & Cut))) break;
        node = Child(node, text[at]);
        if (node < 0) break;
        int rank = rankAt[size_t(node)];
        if (rank >= 0 && (best < 0 || rank < best)) {
            best = rank;
            length = at - start + 1;
        }
    }
    return best;
}

std::vector<SmileyCodeSpan> SmileyCodeIndex::Find(const std::wstring& text, int budget,
                                                  const std::vector<std::pair<size_t, size_t>>& taken, size_t* work) const
{
    std::vector<SmileyCodeSpan> spans;
    size_t steps = 0;
    // Places are kept in 32 bits beside their code's rank; a text longer than that is searched no
    // further (a handheld's strings never are).
    const size_t units = std::min<size_t>(text.size(), UINT32_MAX);
    if (budget > 0 && units > 0 && !codeOfRank.empty()) {
        // The taken ranges' units, each marked once however the ranges overlap.
        std::vector<unsigned char> blocked(units, 0);
        std::vector<std::pair<size_t, size_t>> ranges;  // {start, end}
        for (const auto& range : taken) {
            if (range.first >= units) continue;
            if (range.second == 0) blocked[range.first] |= Cut;
            else ranges.emplace_back(range.first, range.first + std::min(range.second, units - range.first));
        }
        std::sort(ranges.begin(), ranges.end());
        size_t marked = 0;
        for (const auto& range : ranges) {
            for (size_t at = std::max(range.first, marked); at < range.second; ++at) blocked[at] |= Covered;
            marked = std::max(marked, range.second);
        }
        // Each place's first code, by (rank, place): the first of all is the search's first span.
        // A span found later may spoil a place's code; that place is then weighed again with what
        // is left to it, whose rank can only be later.
        std::vector<uint64_t> queue;
        size_t length = 0;
        for (size_t at = 0; at < units; ++at) {
            int rank = FirstCodeAt(text, at, blocked, length, steps);
            if (rank >= 0) queue.push_back(uint64_t(rank) << 32 | at);
        }
        const std::greater<uint64_t> later;
        std::make_heap(queue.begin(), queue.end(), later);
        while (budget > 0 && !queue.empty()) {
            std::pop_heap(queue.begin(), queue.end(), later);
            const uint64_t next = queue.back();
            queue.pop_back();
            ++steps;
            const size_t at = size_t(next & UINT32_MAX);
            const int rank = FirstCodeAt(text, at, blocked, length, steps);
            if (rank < 0) continue;
            if (uint64_t(rank) != next >> 32) {
                queue.push_back(uint64_t(rank) << 32 | at);
                std::push_heap(queue.begin(), queue.end(), later);
                continue;
            }
            const std::pair<int, int>& code = codeOfRank[size_t(rank)];
            spans.push_back(SmileyCodeSpan{at, length, code.first, code.second});
            for (size_t unit = at; unit < at + length; ++unit) blocked[unit] |= Covered;
            --budget;
        }
        std::sort(spans.begin(), spans.end(),
                  [](const SmileyCodeSpan& a, const SmileyCodeSpan& b) { return a.start < b.start; });
    }
    if (work) *work = steps;
    return spans;
}
