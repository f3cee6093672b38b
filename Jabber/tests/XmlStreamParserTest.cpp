// The stream parser on well-formed input: what each construct gives, whole and split anywhere.
#include "Jabber/xml/XmlStreamParser.h"

#include "Jabber/tests/XmlTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace XmlTest;

// Children of the stream element come out one by one as whole stanzas. The header comes out before
// them with its attributes but no children, since the stream is still open then, and the stream's
// end tag gives "close".
TEST(XmlStreamParser, GivesHeaderStanzasAndEnd)
{
    std::string input = std::string(kStreamHeader) +
                        "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                        "<mechanism>DIGEST-MD5</mechanism><mechanism>PLAIN</mechanism></mechanisms></stream:features>"
                        "<presence from='bob@localhost/r'/></stream:stream>";
    EXPECT_EQ(ParseWhole(input),
              (std::vector<std::string>{
                  kOpenEvent,
                  "<stream:features>|<mechanisms xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\">|"
                  "<mechanism>DIGEST-MD5</mechanism>|<mechanism>PLAIN</mechanism></mechanisms></stream:features>",
                  "<presence from=\"bob@localhost/r\"></presence>",
                  "close",
              }));
}

TEST(XmlStreamParser, ReadsEachConstructOfAStanza)
{
    // Entities are decoded once: "&amp;lt;" gives "&lt;" and not "<", while "&#169;" and "&nbsp;"
    // stay as they were. An element keeps its last run of text, so in "x<d/> " the blank replaces
    // the x. An attribute without a value gets an empty one.
    struct Case {
        const char* name;
        std::string input;  // after the stream header
        std::vector<std::string> expected;
    } cases[] = {
        {"'>' inside a quoted value", "<a x='1>2' y=\"3>4\"/>", {"<a x=\"1>2\" y=\"3>4\"></a>"}},
        {"quotes of the other kind inside a value", "<a x=\"it's\" y='say \"hi\"'/>",
         {"<a x=\"it's\" y=\"say \"hi\"\"></a>"}},
        {"attributes without quotes or values, blanks around =", "<a x = 1 flag y\n=\t'2'/>",
         {"<a x=\"1\" flag=\"\" y=\"2\"></a>"}},
        {"tags across lines", "<message\n to='x'\r\n type='chat'\n>\n<body>b</body\n>\n</message\t>",
         {"<message to=\"x\" type=\"chat\">\n|<body>b</body></message>"}},
        {"comments between and inside stanzas", "<!-- a > b --><a><!--c--><b/><!----></a><!-- - -->",
         {"<a>|<b></b></a>"}},
        {"processing instructions skipped", "<?xml version='1.0'?><a><?pi x='>'?>t</a>", {"<a>t</a>"}},
        {"empty-element stanza", "<presence/><presence type='unavailable' />",
         {"<presence></presence>", "<presence type=\"unavailable\"></presence>"}},
        {"entities in text and values", "<a v='&lt;&amp;&gt;&quot;&apos;'>&amp;&#169;&amp;lt;&nbsp;</a>",
         {"<a v=\"<&>\"'\">&&#169;&lt;&nbsp;</a>"}},
        {"text keeps its blanks", "<body>  two  words \n</body><body> </body>",
         {"<body>  two  words \n</body>", "<body> </body>"}},
        {"mixed content keeps the last run", "<a>first<b/>second</a><c>x<d/> </c>",
         {"<a>second|<b></b></a>", "<c> |<d></d></c>"}},
        {"text between stanzas dropped", " \r\n\t<a/>  stray text  <b/>\n", {"<a></a>", "<b></b>"}},
        {"end tag with blanks", "<a><b></b  ></a >", {"<a>|<b></b></a>"}},
        {"non-ASCII names and text", "<\xd0\xb8\xd0\xbc\xd1\x8f a='\xe2\x82\xac'>\xf0\x9f\x98\x80</\xd0\xb8\xd0\xbc\xd1\x8f>",
         {"<\xd0\xb8\xd0\xbc\xd1\x8f a=\"\xe2\x82\xac\">\xf0\x9f\x98\x80</\xd0\xb8\xd0\xbc\xd1\x8f>"}},
        {"the stream's end", "<a/></stream:stream>", {"<a></a>", "close"}},
    };
    // Dump does not escape, so an ampersand or a quote in the expected text is the decoded
    // character itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEventsAfterHeader(c.input, c.expected, 16);
    }
}

TEST(XmlStreamParser, ReportsEveryHeaderWithItsAttributes)
{
    // A header with a version after one without: each stream is judged by its own header.
    XmlStreamParser parser;
    // The first header is 31 bytes long; the last part of the test feeds just that much of this
    // string.
    std::string old = "<stream:stream id='1' from='x'><a/></stream:stream>";
    std::string modern = "<?xml version='1.0'?><stream:stream id='2' version='1.0'>";
    parser.Feed(old.data(), old.size());
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"open <stream:stream id=\"1\" from=\"x\"></stream:stream>",
                                                        "<a></a>", "close"}));
    // After "close" the same parser takes a new stream without a Reset, XML declaration included.
    // The attributes of the earlier header must not show up in this event.
    parser.Feed(modern.data(), modern.size());
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"open <stream:stream id=\"2\" version=\"1.0\"></stream:stream>"}));
    // The second stream is still open here. Without the Reset the next header would be read as an
    // element inside it.
    parser.Reset();
    parser.Feed(old.data(), 31);
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"open <stream:stream id=\"1\" from=\"x\"></stream:stream>"}));
}

TEST(XmlStreamParser, EmptyStreamHeaderOpensAndCloses)
{
    // One tag has to give both events, so a caller that waits for the close is not left waiting.
    EXPECT_EQ(ParseWhole("<stream:stream version='1.0'/>"),
              (std::vector<std::string>{"open <stream:stream version=\"1.0\"></stream:stream>", "close"}));
}

TEST(XmlStreamParser, TakeUnparsedHandsOverWhatFollowsTheLastEvent)
{
    // After "<compressed/>" the server's bytes are compressed: they must not reach the parser.
    XmlStreamParser parser;
    std::string input = std::string(kStreamHeader) + "<compressed xmlns='http://jabber.org/protocol/compress'/>";
    // The length is given because the bytes hold a NUL, where a plain constructor would stop. The
    // "<" among them would look like the start of a tag.
    const std::string binary("x\x9c\x00\x01<\xff", 6);
    // The joined string is gone when this statement ends, so what TakeUnparsed returns later has
    // to come from the parser's own copy.
    parser.Feed((input + binary).data(), input.size() + binary.size());
    ASSERT_EQ(parser.Next().kind, XmlEvent::StreamOpened);
    // Next is called once here and Drain is not used: asking for one more event would make the
    // parser read the compressed bytes and fail at the NUL. TakeUnparsed has to come directly
    // after the event that ends the XML.
    XmlEvent compressed = parser.Next();
    ASSERT_EQ(compressed.kind, XmlEvent::Stanza);
    EXPECT_EQ(compressed.element->name, "compressed");
    EXPECT_EQ(parser.TakeUnparsed(), binary);
    EXPECT_EQ(parser.HeldBytes(), 0u);
    // The parser can be used again for the stream that follows, from its header on.
    parser.Reset();
    parser.Feed(kStreamHeader, sizeof kStreamHeader - 1);
    EXPECT_EQ(Drain(parser), std::vector<std::string>{kOpenEvent});
}

TEST(XmlStreamParser, HoldsOnlyTheTokenInProgress)
{
    XmlStreamParser parser;
    std::string input = std::string(kStreamHeader) + "<message><body>part";
    parser.Feed(input.data(), input.size());
    Drain(parser);
    // The header and both start tags are already consumed. The four bytes are "part", held because
    // more of the same text may follow.
    EXPECT_EQ(parser.HeldBytes(), 4u);
    // A long text fed in small pieces is scanned once, and all of it kept.
    std::string text(1 << 20, 'a');
    // The text is 1048576 bytes, 1024 pieces of 1024, so no piece is short and the fixed length
    // never reads past the end.
    for (size_t at = 0; at < text.size(); at += 1024) {
        parser.Feed(text.data() + at, 1024);
        EXPECT_TRUE(Drain(parser).empty());
    }
    std::string end = "</body></message>";
    parser.Feed(end.data(), end.size());
    std::vector<std::string> events = Drain(parser);
    ASSERT_EQ(events.size(), 1u);
    // The start fed earlier and all the pieces come out joined as one text, and with the stanza
    // complete nothing is held any more.
    EXPECT_EQ(events[0], "<message>|<body>part" + text + "</body></message>");
    EXPECT_EQ(parser.HeldBytes(), 0u);
}

// A stanza between two of the longest JIDs XMPP allows (RFC 7622: 1023 bytes to each part), every
// character of their resources written as an entity, with an id of nearly 4 KB, is read whole.
TEST(XmlStreamParser, ReadsAStanzaBetweenTheLongestJids)
{
    // The domain starts with a label of 63 and grows by a dot and 63 letters: 63 + 15 * 64 = 1023,
    // so the loop ends on the limit exactly.
    std::string domain = std::string(63, 'd');
    while (domain.size() < 1023) domain += "." + std::string(63, 'd');
    const std::string jid = std::string(1023, 'l') + "@" + domain + "/" + std::string(1023, '\'');
    std::string escaped = std::string(1023, 'l') + "@" + domain + "/";
    // Each quote becomes six bytes, so the resource grows from 1023 to 6138 and the address from
    // 3071 to 8186.
    for (int i = 0; i < 1023; ++i) escaped += "&apos;";
    ASSERT_EQ(jid.size(), 3071u);
    ASSERT_EQ(escaped.size(), 8186u);
    const std::string id(3800, 'i');
    // Two addresses and the id make 20172 bytes of values in one tag, before names and the other
    // attributes. MaxAttributeBytes cannot go below what this tag needs.
    const std::string stanza = "<message from='" + escaped + "' to='" + escaped + "' id='" + id +
                               "' type='chat' xml:lang='en' xmlns='jabber:client'><body>hi</body></message>";
    ExpectEventsAfterHeader(stanza, {"<message from=\"" + jid + "\" to=\"" + jid + "\" id=\"" + id +
                                     "\" type=\"chat\" xml:lang=\"en\" xmlns=\"jabber:client\">|<body>hi</body></message>"},
                            4);
}

// A token may be cut at any byte: inside the byte order mark, an entity, a comment or a quoted
// value. The parser must wait for the rest and then give what it would have given for the whole
// input.
TEST(XmlStreamParser, AnyStreamSplitAnywhereGivesTheSameEvents)
{
    // The byte order mark before the header must be skipped and give no event, also when its three
    // bytes arrive apart.
    std::string input = std::string("\xef\xbb\xbf") + kStreamHeader +
                        "<!-- hello --> <stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"
                        "\n<message from='bob@localhost/r' to='alice@localhost' type='chat' id='a&apos;b'>"
                        "<body>  Hello &amp; welcome,\n  &lt;friend&gt;  </body><x xmlns='jabber:x:event'><composing/></x>"
                        "</message> <presence/> <iq type=\"result\" id=\"zel_3\"><query xmlns='jabber:iq:roster'>"
                        "<item jid='a@x' name='A &quot;Q&quot;'><group>G</group></item></query></iq></stream:stream>";
    ExpectSameEventsAtEverySplit<ParserReceiver>(input);
}

}  // namespace
