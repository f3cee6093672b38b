#include "Zel/chat/log/LogSpans.h"

#include <algorithm>
#include <cwctype>

namespace {

// Inserts the span in start order unless it overlaps one already there.
bool Insert(std::vector<LogSpan>& spans, const LogSpan& span)
{
    auto at = std::lower_bound(spans.begin(), spans.end(), span.start,
                               [](const LogSpan& s, int start) { return s.start < start; });
    if (at != spans.end() && at->start < span.start + span.length) return false;
    if (at != spans.begin()) {
        const LogSpan& before = *(at - 1);
        if (before.start + before.length > span.start) return false;
    }
    spans.insert(at, span);
    return true;
}

int LinkEnd(const std::wstring& text, size_t from)
{
    size_t end = from;
    while (end < text.size() && !std::iswspace(text[end]) && text[end] != L',') ++end;
    return int(end);
}

}  // namespace

std::vector<LogSpan> FindSpans(const std::wstring& text, const ISmileyCodes* smilies, int budget)
{
    // Each "http://" link runs to its word's end, where the search goes on.
    std::vector<LogSpan> spans;
    for (size_t found = text.find(L"http://"); found != std::wstring::npos;) {
        int end = LinkEnd(text, found);
        spans.push_back(LogSpan{LogSpanLink, int(found), end - int(found), -1, -1});
        found = text.find(L"http://", size_t(end));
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
            int end = LinkEnd(text, found);
            if (http && http->start < end) {
                resume = size_t(http->start + http->length);
            } else {
                www.push_back(LogSpan{LogSpanLink, int(found), end - int(found), -1, -1});
                resume = size_t(end);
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
    for (int smiley = 0; smiley < smilies->GetSmileyCount(); ++smiley) {
        for (int code = 0; code < smilies->GetCodeCount(smiley); ++code) {
            std::wstring codeText = smilies->GetCode(smiley, code);
            if (codeText.empty()) continue;
            size_t from = 0;
            for (;;) {
                size_t found = text.find(codeText, from);
                if (found == std::wstring::npos) break;
                LogSpan span = {LogSpanSmiley, int(found), int(codeText.size()), smiley, code};
                if (Insert(spans, span)) {
                    if (--budget == 0) return spans;
                    from = found + codeText.size();
                } else {
                    from = found + 1;
                }
            }
        }
    }
    return spans;
}
