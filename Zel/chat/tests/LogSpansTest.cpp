#include "Zel/chat/log/ComposerText.h"
#include "Zel/chat/log/LogSpans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

std::string Describe(const std::vector<LogSpan>& spans)
{
    std::string out;
    for (const LogSpan& s : spans) {
        out += s.kind == LogSpanLink ? "L" : "S" + std::to_string(s.smiley) + "." + std::to_string(s.code);
        out += "@" + std::to_string(s.start) + "+" + std::to_string(s.length) + " ";
    }
    return out;
}

TEST(FindSpansTest, LinksAndSmilies)
{
    const SmileyCodeIndex pack({{L":-)", L":)"}, {L":-("}, {L";)"}, {L"8)"}, {L"p:/"}});
    struct Case {
        const wchar_t* text;
        const SmileyCodeIndex* smilies;
        int budget;
        const char* expected;
    } cases[] = {
        {L"see http://a.b/c, ok", nullptr, 10, "L@4+12 "},                // a comma ends a link
        {L"go www.x.org now", nullptr, 10, "L@3+9 "},
        {L"http://www.x.org", nullptr, 10, "L@0+16 "},                    // no second link inside
        {L"http://a www.b", nullptr, 10, "L@0+8 L@9+5 "},
        {L"www.wwww.xhttp://y z www.q", nullptr, 10, "L@10+8 L@21+5 "},  // a word running into an http link
        {L"a www.b,www.c", nullptr, 10, "L@2+5 L@8+5 "},
        {L"hi :-) :) :-(", nullptr, 10, ""},                              // no pack: links only
        {L"hi :-) :) :-(", &pack, 10, "S0.0@3+3 S0.1@7+2 S1.0@10+3 "},
        {L"http://x/:-)y", &pack, 10, "L@0+13 "},                         // links win over smilies
        {L"http://x/:-)", &pack, 10, "L@0+11 "},                          // an unopened bracket is not the link's
        {L":):):):)", &pack, 2, "S0.1@0+2 S0.1@2+2 "},                   // the budget stops the search
        {L":-)", &pack, 0, ""},
        {L"a 8)", &pack, 10, "S3.0@2+2 "},
        {L";-)", &pack, 10, ""},
        {L"8)http://x", &pack, 10, "S3.0@0+2 L@2+8 "},                    // a code up to a link
        {L"http://x :-) www.y;) ", &pack, 10, "L@0+8 S0.0@9+3 L@13+5 S2.0@18+2 "},  // marks after a link
        {L"htt:/p:/http://a", &pack, 10, "S4.0@5+3 L@8+8 "},               // a code running into a link
        // A control character, shown as a blank, ends a link as a blank does; codes are found as before.
        {L"http://a.b\x1B[1m", nullptr, 10, "L@0+10 "},
        {L"www.a.b\x07" L"c http://d\x85" L"e", nullptr, 10, "L@0+7 L@10+8 "},
        {L"www.x\x9Bhttp://y", nullptr, 10, "L@0+5 L@6+8 "},
        {L":-)\x1B:)\x7F:\x1B-)", &pack, 10, "S0.0@0+3 S0.1@4+2 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Describe(FindSpans(c.text, c.smilies, c.budget))) << std::string(c.text, c.text + wcslen(c.text));
}

// The links FindSpans finds in text, each as its characters.
std::vector<std::wstring> LinksIn(const std::wstring& text)
{
    std::vector<std::wstring> links;
    for (const LogSpan& s : FindSpans(text, nullptr, 10))
        if (s.kind == LogSpanLink) links.push_back(text.substr(size_t(s.start), size_t(s.length)));
    return links;
}

// A link ends where its address visibly ends: at a character that shows nothing or breaks the line,
// and before the sentence's own marks after it. Brackets that open inside the address stay in it.
TEST(FindSpansTest, ALinkEndsWhereItsAddressVisiblyEnds)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> links;
    } cases[] = {
        {"a full stop ends the sentence", L"see http://example.org.", {L"http://example.org"}},
        {"full stops after a www link", L"go to www.example.org...", {L"www.example.org"}},
        {"a colon, a semicolon, marks", L"http://a.org: http://b.org; http://c.org! http://d.org? ok",
         {L"http://a.org", L"http://b.org", L"http://c.org", L"http://d.org"}},
        {"a comma still ends it", L"http://a.org/x,y", {L"http://a.org/x"}},
        {"a full stop inside stays", L"http://a.org/b.html?c=d.e", {L"http://a.org/b.html?c=d.e"}},
        {"a path ending in a slash", L"(http://a.org/).", {L"http://a.org/"}},
        {"in brackets", L"(see http://a.org/x)", {L"http://a.org/x"}},
        {"a bracket pair in the address stays", L"http://x.org/wiki/A_(b)", {L"http://x.org/wiki/A_(b)"}},
        {"a pair in the address, inside brackets", L"(http://x.org/wiki/A_(b)).", {L"http://x.org/wiki/A_(b)"}},
        {"square and curly brackets", L"[http://a.org/[1]] {www.b.org}", {L"http://a.org/[1]", L"www.b.org"}},
        {"angle brackets", L"<http://a.org/x>", {L"http://a.org/x"}},
        {"an opening bracket at the end stays", L"http://a.org/(", {L"http://a.org/("}},
        {"straight quotes", L"\"http://a.org\" and 'www.b.org'", {L"http://a.org", L"www.b.org"}},
        {"typographic quotes", L"\x201Chttp://a.org\x201D \x00ABwww.b.org\x00BB \x2018http://c.org\x2019",
         {L"http://a.org", L"www.b.org", L"http://c.org"}},
        {"an apostrophe inside stays", L"http://a.org/don't", {L"http://a.org/don't"}},
        {"an ellipsis", L"http://a.org\x2026", {L"http://a.org"}},
        {"a quote and a full stop", L"\"http://a.org/x\".", {L"http://a.org/x"}},
        {"a bracket closed, then a mark", L"(http://a.org/x.)", {L"http://a.org/x"}},
        {"marks only after the scheme", L"http://.)", {L"http://"}},
        {"the prefix is never cut", L"www...", {L"www."}},
        {"ideographic marks", L"\x89C1http://a.org\x3002 http://b.org\xFF0C", {L"http://a.org", L"http://b.org"}},
        // Characters that show nothing, or break the line, end the address there.
        {"zero-width space", L"http://a.org\x200B" L"next", {L"http://a.org"}},
        {"line separator", L"http://a.org/x\x2028" L"second line", {L"http://a.org/x"}},
        {"paragraph separator", L"www.a.org\x2029" L"next", {L"www.a.org"}},
        {"no-break space", L"http://a.org\x00A0" L"next", {L"http://a.org"}},
        {"ideographic space", L"http://a.org\x3000" L"next", {L"http://a.org"}},
        {"thin and narrow spaces", L"http://a.org\x2009" L"x http://b.org\x202F" L"y", {L"http://a.org", L"http://b.org"}},
        {"word joiner", L"http://a.org\x2060" L"next", {L"http://a.org"}},
        {"byte-order mark", L"http://a.org\xFEFF" L"next", {L"http://a.org"}},
        {"left-to-right mark", L"http://a.org\x200E" L"next", {L"http://a.org"}},
        {"object replacement", L"http://a.org\xFFFC" L"next", {L"http://a.org"}},
        {"a mark before a zero-width space", L"http://a.org.\x200B" L"next", {L"http://a.org"}},
        {"a www link after an invisible break", L"http://a.org\x200B" L"www.b.org", {L"http://a.org", L"www.b.org"}},
        {"a file or ftp address is no link", L"ftp://a.org file://c/x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinksIn(c.text), c.links);
    }
}

std::wstring Repeat(const std::wstring& part, size_t times)
{
    std::wstring out;
    out.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

// A message's text comes from the network and is searched on the window thread: however many
// "www." a word holds, the search takes time in proportion to the text's length. A text of the
// longest string (65,535 units) of "www." in an http link took about a second there, growing with
// the square of its length.
TEST(FindSpansTest, HostileTextsAreSearchedInLinearTime)
{
    struct Case {
        const char* name;
        std::wstring text;
        size_t links;
        int firstStart, firstLength;  // of the first link
    } cases[] = {
        // (The last full stop is taken for the sentence's.)
        {"www. after www. inside an http link", L"http://" + Repeat(L"www.", 16382), 1, 0, 7 + 4 * 16382 - 1},
        {"www. after www. running into an http link", Repeat(L"www.", 16381) + L"http://x", 1, 4 * 16381, 8},
        {"http and www links in turn", Repeat(L"http://a www.b ", 4369), 2 * 4369, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fastest of three, so that a busy machine's pause is not read as the search's time.
        std::vector<LogSpan> spans;
        long long fastest = LLONG_MAX;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            spans = FindSpans(c.text, nullptr, 10);
            fastest = std::min<long long>(fastest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - start).count());
        }
        EXPECT_LT(fastest, 100);
        ASSERT_EQ(spans.size(), c.links);
        EXPECT_EQ(spans[0].start, c.firstStart);
        EXPECT_EQ(spans[0].length, c.firstLength);
        for (size_t i = 1; i < spans.size(); ++i)
            ASSERT_LE(spans[i - 1].start + spans[i - 1].length, spans[i].start) << i;
    }
}

TEST(ComposerTextTest, OneFinalLineBreakIsDropped)
{
    struct Case {
        const wchar_t* text;
        bool sends;
        const wchar_t* sent;
    } cases[] = {
        {L"hi", true, L"hi"},          {L"hi\r\n", true, L"hi"},   {L"hi\n", true, L"hi"},
        {L"hi\r\n\r\n", true, L"hi\r\n"}, {L"a\r\nb", true, L"a\r\nb"}, {L"", false, L""},
        {L"\r\n", false, L""},        {L"\n", false, L""},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_EQ(c.sends, ComposerTextToSend(c.text, out)) << c.text;
        if (c.sends) {
            EXPECT_EQ(c.sent, out);
        }
    }
}

}  // namespace
