// FindSpans: the links and smiley codes of a message text, as sorted spans that never overlap.
// Links win over smilies, and earlier smilies of the pack over later ones whose codes overlap them.
// A link starts at "http://" or "www." and ends where its address visibly ends (LinkExtent.h).
#pragma once

#include "Zel/chat/smiley/SmileyCodeSearch.h"

#include <string>
#include <vector>

enum LogSpanKind { LogSpanSmiley = 0, LogSpanLink = 1 };

struct LogSpan {
    int kind;
    int start;
    int length;
    int smiley;  // smiley number in the pack (smilies only)
    int code;    // which of the smiley's text codes matched
};

// smilies: the codes of the smiley pack in use; null (or an index without codes) finds links only.
// budget: at most this many smiley spans ("MWSmiliesNum").
std::vector<LogSpan> FindSpans(const std::wstring& text, const SmileyCodeIndex* smilies, int budget);
