// The stream parser on hostile input: every case ends in a defined outcome, with memory bounded by
// the parser's limits.
#include "Jabber/xml/XmlStreamParser.h"

#include "Jabber/tests/XmlTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace XmlTest;

// sizeof counts the terminating NUL, hence the minus one. Offsets in failures count from the first
// byte of the stream, so a case that fails at byte n of its own input expects kHeader + n.
const size_t kHeader = sizeof kStreamHeader - 1;

// Builds the same text that the event list holds for a failure. The offset is where the offending
// token starts: in "<a><b></a></b>" that is 6, the first byte of "</a>".
std::string Failed(XmlStreamParser::Error error, size_t offset)
{
    return "failed " + std::to_string(int(error)) + " at " + std::to_string(offset);
}

TEST(XmlHostileInput, EachCaseHasItsOutcome)
{
    const std::string longName(XmlStreamParser::MaxNameBytes + 1, 'n');
    // A name of exactly MaxNameBytes is accepted, so this one and longName stand on the two sides
    // of the limit.
    const std::string longestName(XmlStreamParser::MaxNameBytes, 'n');
    const std::string longValue(XmlStreamParser::MaxAttributeBytes, 'v');  // with "x=''" over the limit
    // The name, the equals sign and the two quotes take four bytes, so this value brings the
    // attribute to the limit exactly.
    const std::string longestValue(XmlStreamParser::MaxAttributeBytes - 4, 'v');
    // If a dropped element's children moved up to its place, these would arrive as a stream error
    // and a roster change. The expected lists hold neither.
    const std::string injected = "<stream:error><conflict/></stream:error><iq type='set'><query xmlns='jabber:iq:roster'/></iq>";
    typedef XmlStreamParser P;
    // A dropped element is still followed to its own end tag; the nested message inside the
    // dropped message must not close it early. Strings with a NUL give their length, since the
    // plain constructor would stop there. A lone "<!" is no failure because it may yet become a
    // comment.
    struct Case {
        const char* name;
        std::string input;  // after the stream header
        std::vector<std::string> expected;
    } cases[] = {
        {"over-long name: the child goes whole, the stanza stays",
         "<message><body>x</body><" + longName + ">" + injected + "</" + longName + "><b/></message><presence/>",
         {"<message>|<body>x</body>|<b></b></message>", "<presence></presence>"}},
        {"over-long name on a stanza: dropped whole, its children never move up",
         "<" + longName + " to='me'>" + injected + "</" + longName + "><presence/>", {"<presence></presence>"}},
        {"over-long attributes on a stanza: dropped whole",
         "<message x='" + longValue + "'>" + injected + "<message/></message><presence/>", {"<presence></presence>"}},
        {"over-long empty-element child: dropped", "<a><b x='" + longValue + "'/><c/></a>", {"<a>|<c></c></a>"}},
        {"the limits themselves are allowed", "<" + longestName + " x='" + longestValue + "'/>",
         {"<" + longestName + " x=\"" + longestValue + "\"></" + longestName + ">"}},
        {"DOCTYPE", "<!DOCTYPE stream [<!ENTITY a 'b'>]><a/>", {Failed(P::ForbiddenMarkup, kHeader)}},
        {"ENTITY inside a stanza", "<a/><a><!ENTITY x 'y'></a>", {"<a></a>", Failed(P::ForbiddenMarkup, kHeader + 7)}},
        {"CDATA", "<a><![CDATA[<b/>]]></a>", {Failed(P::ForbiddenMarkup, kHeader + 3)}},
        {"a lone <! at the end waits", "<a/><!", {"<a></a>"}},
        {"NUL after a stanza", std::string("<a/>\0<b/>", 9), {"<a></a>", Failed(P::ForbiddenMarkup, kHeader + 4)}},
        {"NUL inside a text", std::string("<a>x\0y</a>", 10), {Failed(P::ForbiddenMarkup, kHeader + 4)}},
        {"NUL between stanzas after blanks", std::string("  \0", 3), {Failed(P::ForbiddenMarkup, kHeader + 2)}},
        {"mismatched end tag", "<a><b></a></b>", {Failed(P::NotWellFormed, kHeader + 6)}},
        {"the stream's end inside a stanza", "<message><body>hi</stream:stream>", {Failed(P::NotWellFormed, kHeader + 17)}},
        {"an end tag with nothing open", "<a/></b>", {"<a></a>", Failed(P::NotWellFormed, kHeader + 4)}},
        {"an empty tag", "<a><></a>", {Failed(P::NotWellFormed, kHeader + 3)}},
        {"a tag without a name", "<a>< b/></a>", {Failed(P::NotWellFormed, kHeader + 3)}},
        {"an end tag without a name", "<a></></a>", {Failed(P::NotWellFormed, kHeader + 3)}},
        // XML 1.0 well-formedness, unique attribute names: neither value may win.
        {"an attribute twice on a stanza", "<a/><message to='x' to='y'><body>hi</body></message>",
         {"<a></a>", Failed(P::NotWellFormed, kHeader + 4)}},
        {"an attribute twice on a child", "<message><body xml:lang='en' xml:lang='de'>hi</body></message>",
         {Failed(P::NotWellFormed, kHeader + 9)}},
        {"an attribute twice on an empty element", "<a><b x='1' x='1'/></a>", {Failed(P::NotWellFormed, kHeader + 3)}},
        {"an attribute twice among many", "<a a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a5=''/>",
         {Failed(P::NotWellFormed, kHeader)}},
        {"names differing in letter case or prefix are different names",
         "<a x='1' X='2' p:x='3' b1='' b2='' b3='' b4='' b5='' b6=''/>",
         {"<a x=\"1\" X=\"2\" p:x=\"3\" b1=\"\" b2=\"\" b3=\"\" b4=\"\" b5=\"\" b6=\"\"></a>"}},
    };
    // A repeated attribute fails at the start of its tag, and the stanza it is in is not
    // delivered, even when the repeat is on a child. Stanzas completed before it still come out
    // first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEventsAfterHeader(c.input, c.expected, 8);
    }
}

TEST(XmlHostileInput, StreamHeaderOverTheLimitsIsRefused)
{
    // A stanza over the limits is dropped and the stream goes on, but a header over them fails the
    // stream at offset 0.
    std::string header = "<stream:stream x='" + std::string(XmlStreamParser::MaxAttributeBytes, 'v') + "'>";
    EXPECT_EQ(ParseWhole(header), std::vector<std::string>{Failed(XmlStreamParser::NotWellFormed, 0)});
    EXPECT_EQ(ParseWhole("<" + std::string(XmlStreamParser::MaxNameBytes + 1, 's') + ">"),
              std::vector<std::string>{Failed(XmlStreamParser::NotWellFormed, 0)});
    // The rule on unique attribute names holds for the header too.
    EXPECT_EQ(ParseWhole("<stream:stream to='localhost' version='1.0' to='other'>"),
              std::vector<std::string>{Failed(XmlStreamParser::NotWellFormed, 0)});
}

TEST(XmlHostileInput, FailureStaysUntilReset)
{
    XmlStreamParser parser;
    std::string bad = std::string(kStreamHeader) + "<!DOCTYPE x>";
    parser.Feed(bad.data(), bad.size());
    // Takes the events up to the failure, so that the next call to Next shows what the parser says
    // once it has already reported it.
    Drain(parser);
    std::string good = "<a/>";
    parser.Feed(good.data(), good.size());
    // Well-formed input does not revive a failed parser: Next gives Failed again and LastError
    // keeps its reason until Reset.
    EXPECT_EQ(parser.Next().kind, XmlEvent::Failed);
    EXPECT_EQ(parser.LastError(), XmlStreamParser::ForbiddenMarkup);
    parser.Reset();
    EXPECT_EQ(parser.LastError(), XmlStreamParser::NoError);
    // Reset returns the parser to the state before any header, so a header has to be fed again
    // before stanzas.
    parser.Feed(kStreamHeader, kHeader);
    EXPECT_EQ(Drain(parser), std::vector<std::string>{kOpenEvent});
}

TEST(XmlHostileInput, DeepNestingIsCutAtTheDepthLimit)
{
    const int depth = 100000;
    std::string input = kStreamHeader;
    for (int i = 0; i < depth; ++i) input += "<a>";
    input += "deep";
    for (int i = 0; i < depth; ++i) input += "</a>";
    input += "<presence/>";
    // The same input goes in by 1 KB pieces and in one call, since the cut must not depend on how
    // the bytes arrive.
    for (size_t chunk : {size_t(1024), input.size()}) {
        SCOPED_TRACE(chunk);
        XmlStreamParser parser;
        std::vector<std::unique_ptr<XmlElement>> stanzas;
        for (size_t at = 0; at < input.size(); at += chunk) {
            parser.Feed(input.data() + at, std::min(chunk, input.size() - at));
            // Events are taken until NeedMore after every piece, as a reader of a socket would do.
            for (XmlEvent event = parser.Next(); event.kind != XmlEvent::NeedMore; event = parser.Next()) {
                ASSERT_NE(event.kind, XmlEvent::Failed) << parser.LastError();
                if (event.kind == XmlEvent::Stanza) stanzas.push_back(std::move(event.element));
            }
        }
        // The end tags below the limit have to be counted although their elements were cut.
        // Otherwise they would close the kept levels too early, and the presence would not come
        // out as a second stanza.
        ASSERT_EQ(stanzas.size(), 2u);
        // The count starts at 1 for the stanza itself. Each kept level has a single child, so
        // following the first one reaches the bottom.
        int levels = 1;
        const XmlElement* e = stanzas[0].get();
        for (; !e->children.empty(); e = e->children[0].get()) ++levels;
        EXPECT_EQ(levels, int(XmlStreamParser::MaxDepth));
        EXPECT_EQ(e->text, "");  // the text stood below the limit
        EXPECT_EQ(stanzas[1]->name, "presence");
    }
}

// Feeds input in 1 KB pieces, then filler until the parser fails or maxBytes have gone in; the
// events, with the most input the parser held at any time.
struct Flood {
    std::vector<std::string> events;
    // Measured after the events of a piece are taken, so it is what the parser keeps between two
    // feeds.
    size_t mostHeld = 0;
    size_t fed = 0;
};

Flood FeedFlood(const std::string& start, const std::string& filler, size_t maxBytes)
{
    Flood flood;
    XmlStreamParser parser;
    std::string input = start;
    // The bound is checked before a piece goes in, so fed can pass maxBytes by less than one
    // piece.
    while (flood.fed < maxBytes) {
        // The filler is added when the input has run out, so a short one is fed whole by itself:
        // "<b/>" goes in four bytes at a time, a 4096-byte filler in four pieces.
        if (input.empty()) input = filler;
        size_t piece = std::min<size_t>(1024, input.size());
        parser.Feed(input.data(), piece);
        input.erase(0, piece);
        flood.fed += piece;
        for (std::string& event : Drain(parser)) flood.events.push_back(event);
        flood.mostHeld = std::max(flood.mostHeld, parser.HeldBytes());
        // The text matches what Failed builds. Without this stop a failed parser would be fed up
        // to maxBytes, and fed would no longer show where the flood ended.
        if (!flood.events.empty() && flood.events.back().compare(0, 6, "failed") == 0) break;
    }
    return flood;
}

TEST(XmlHostileInput, FloodsEndAtTheStanzaLimit)
{
    const size_t limit = XmlStreamParser::MaxStanzaBytes;
    typedef XmlStreamParser P;
    // Each failure names the start of the stanza and not the place where the limit was reached:
    // after "<a/>" that is kHeader + 4. The fillers cannot end what start has opened: the first
    // has no single quote, and the comment's dashes are kept apart by blanks.
    struct Case {
        const char* name;
        std::string start, filler;
        std::string failure;  // the last event
    } cases[] = {
        {"unmatched quote", std::string(kStreamHeader) + "<a><b x='never closed>", "<c/>&amp;</b></a>",
         Failed(P::StanzaTooLarge, kHeader)},
        {"endless text", std::string(kStreamHeader) + "<a><b>", "text without end ", Failed(P::StanzaTooLarge, kHeader)},
        {"endless children", std::string(kStreamHeader) + "<a>", "<b>x</b>", Failed(P::StanzaTooLarge, kHeader)},
        {"endless comment", std::string(kStreamHeader) + "<a><!--", " - -", Failed(P::StanzaTooLarge, kHeader)},
        {"endless tag between stanzas", std::string(kStreamHeader) + "<a/><b ", "c='d' ",
         Failed(P::StanzaTooLarge, kHeader + 4)},
        {"many tiny elements", std::string(kStreamHeader) + "<a>", "<b/>", Failed(P::StanzaTooLarge, kHeader)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three times the limit leaves room for a parser that stops late to be caught by the bound
        // on fed.
        Flood flood = FeedFlood(c.start, c.filler, 3 * limit);
        // Calling back on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(flood.events.empty());
        EXPECT_EQ(flood.events.back(), c.failure);
        EXPECT_LE(flood.fed, limit + kHeader + 2048);
        // One piece of slack, because the limit can be noticed only after a piece has been taken
        // in.
        EXPECT_LE(flood.mostHeld, limit + 1024);
    }
}

TEST(XmlHostileInput, ManyNodesEndAtTheNodeLimit)
{
    std::string input = std::string(kStreamHeader) + "<a>";
    // Together with the outer element this makes one more element than MaxStanzaNodes.
    for (int i = 0; i < XmlStreamParser::MaxStanzaNodes; ++i) input += "<b/>";
    std::vector<std::string> events = ParseWhole(input);
    EXPECT_EQ(events.back(), Failed(XmlStreamParser::StanzaTooLarge, kHeader));
}

TEST(XmlHostileInput, BlanksBetweenStanzasAreNeverHeld)
{
    // Three stanza limits' worth of blanks pass without a failure, so blanks between stanzas must
    // not count towards any stanza's size. Nothing is held after any piece, the first included.
    Flood flood = FeedFlood(std::string(kStreamHeader) + "<a/>", std::string(4096, ' '), 3 * XmlStreamParser::MaxStanzaBytes);
    EXPECT_EQ(flood.events, (std::vector<std::string>{kOpenEvent, "<a></a>"}));
    EXPECT_EQ(flood.mostHeld, 0u);
}

}  // namespace
