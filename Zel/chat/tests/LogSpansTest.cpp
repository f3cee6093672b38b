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
        {L"http://x/:-)", &pack, 10, "L@0+12 "},                          // links win over smilies
        {L":):):):)", &pack, 2, "S0.1@0+2 S0.1@2+2 "},                   // the budget stops the search
        {L":-)", &pack, 0, ""},
        {L"a 8)", &pack, 10, "S3.0@2+2 "},
        {L";-)", &pack, 10, ""},
        {L"8)http://x", &pack, 10, "S3.0@0+2 L@2+8 "},                    // a code up to a link
        {L"http://x :-) www.y;) ", &pack, 10, "L@0+8 S0.0@9+3 L@13+7 "},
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
        {"www. after www. inside an http link", L"http://" + Repeat(L"www.", 16382), 1, 0, 7 + 4 * 16382},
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
