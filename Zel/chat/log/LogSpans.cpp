#include "Zel/chat/log/LogSpans.h"

#include "Zel/chat/log/LinkExtent.h"

#include <algorithm>

std::vector<LogSpan> FindSpans(const std::wstring& text, const SmileyCodeIndex* smilies, int budget)
{
    // Each "http://" link runs over its word up to the sentence's marks; the search goes on at the
    // word's end (what was cut from it are marks, which start no link).
    static const size_t kHttp = 7, kWww = 4;
    std::vector<LogSpan> spans;
    for (size_t found = text.find(L"http://"); found != std::wstring::npos;) {
        const size_t word = LinkWordEnd(text, found);
        const size_t end = LinkEnd(text, found, kHttp, word);
        spans.push_back(LogSpan{LogSpanLink, int(found), int(end - found), -1, -1});
        found = text.find(L"http://", word);
    }
    // A "www." inside an http link, or whose word runs into one, is no link; nor is any other
    // "www." before that link's end (they share its word's end), so the search resumes there. Each
    // character is looked at a bounded number of times, however many "www." a word holds.
    std::vector<LogSpan> www;
    size_t next = 0;  // the first http link not wholly before the search point
    for (size_t found = text.find(L"www."); found != std::wstring::npos;) {
        while (next < spans.size() && size_t(spans[next].start + spans[next].length) <= found) ++next;
        const LogSpan* http = next < spans.size() ? &spans[next] : nullptr;
        size_t resume;
        if (http && size_t(http->start) <= found) {
            resume = size_t(http->start + http->length);
        } else {
            const size_t word = LinkWordEnd(text, found);
            if (http && size_t(http->start) < word) {
                resume = size_t(http->start + http->length);
            } else {
                const size_t end = LinkEnd(text, found, kWww, word);
                www.push_back(LogSpan{LogSpanLink, int(found), int(end - found), -1, -1});
                resume = word;
            }
        }
        found = text.find(L"www.", resume);
    }
    // Both lists are sorted and never overlap: merged in one pass, not inserted one by one.
    std::vector<LogSpan> links(spans.size() + www.size());
    std::merge(spans.begin(), spans.end(), www.begin(), www.end(), links.begin(),
               [](const LogSpan& a, const LogSpan& b) { return a.start < b.start; });
    spans.swap(links);
    if (!smilies || budget <= 0) return spans;
    // Links win over smilies: no code is looked for inside one.
    std::vector<std::pair<size_t, size_t>> taken;
    taken.reserve(spans.size());
    for (const LogSpan& link : spans) taken.emplace_back(size_t(link.start), size_t(link.length));
    std::vector<LogSpan> found;
    for (const SmileyCodeSpan& s : smilies->Find(text, budget, taken))
        found.push_back(LogSpan{LogSpanSmiley, int(s.start), int(s.length), s.smiley, s.code});
    std::vector<LogSpan> all(spans.size() + found.size());
    std::merge(spans.begin(), spans.end(), found.begin(), found.end(), all.begin(),
               [](const LogSpan& a, const LogSpan& b) { return a.start < b.start; });
    return all;
}
