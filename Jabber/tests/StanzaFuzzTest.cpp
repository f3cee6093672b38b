// What a server, or another user through it, can send, changed at a fixed seed. The recorded
// sessions' bytes, cut everywhere and mutated, through the receive path; stanzas of every kind the
// account reads, their trees mutated (attributes and texts set to edge values, children repeated,
// dropped or renamed) and sent well formed, through the readers of the codec and to a signed-in
// account of the plug-in, which must stay on line, answering and reading its contacts' messages.
// Nothing may crash or hang, and the memory taken stays bounded.
#include "Jabber/tests/RosterSession.h"

#include "Jabber/tests/StanzaText.h"
#include "Jabber/tests/XmppReceivePath.h"

#include "Jabber/account/ClientFeatures.h"
#include "Jabber/account/FileTransfers.h"
#include "Jabber/account/MailNotice.h"
#include "Jabber/account/StreamErrorText.h"
#include "Jabber/account/VCardFields.h"
#include "Jabber/sasl/Base64.h"
#include "Jabber/sasl/DigestMd5.h"
#include "Jabber/xml/Iq.h"
#include "Jabber/xml/Jid.h"
#include "Jabber/xml/XmlSerializer.h"
#include "Zel/net/tests/PeerSupport.h"
#include "ZELCommon/tests/BoundedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <random>

#ifndef JABBER_TEST_DATA_DIR
#error "JABBER_TEST_DATA_DIR: the Unix path of Jabber/tests/data"
#endif

namespace {

// In milliseconds, so 120 seconds. It is one limit shared by the three tests, so adding rounds or
// longer recordings to any of them uses up the same allowance.
const DWORD kTimeLimit = 120000;
// 1048576 bytes, and the comparison is strict, so a stanza of exactly that size is left out too.
// Mutation gets there easily: a child whose text is the 70000-letter edge value, repeated 50
// times, already makes 3500000 bytes.
const size_t kMaxSentStanza = 1 << 20;

// Stanzas of every kind a server passes on after the sign-in, to the account of alice@localhost
// whose roster holds bob@localhost and ann@localhost.
const char* const kStanzas[] = {
    "<message from='bob@localhost/a' to='alice@localhost/zel' type='chat' id='m1'><body>hello</body>"
    "<active xmlns='http://jabber.org/protocol/chatstates'/><request xmlns='urn:xmpp:receipts'/>"
    "<x xmlns='jabber:x:event'><composing/><id>m0</id></x></message>",
    "<message from='bob@localhost/a'><x xmlns='jabber:x:event'><delivered/><id>zel_7</id></x></message>",
    "<message from='bob@localhost/a'><received xmlns='urn:xmpp:receipts' id='zel_8'/></message>",
    "<message from='eve@localhost/x' type='normal'><subject>s</subject><body>from a stranger</body>"
    "<delay xmlns='urn:xmpp:delay' stamp='2026-12-16T08:00:00Z'/></message>",
    "<message from='bob@localhost/a' type='error' id='zel_9'><error type='cancel'>"
    "<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>",
    "<message from='localhost' type='headline'><body>server news</body></message>",
    "<message from='bob@localhost/a'><data xmlns='http://jabber.org/protocol/ibb' sid='s1' seq='0'>aGVsbG8=</data></message>",
    "<message from='bob@localhost/a'><attention xmlns='urn:xmpp:attention:0'/></message>",
    "<presence from='bob@localhost/a'><priority>5</priority><show>away</show><status>out</status>"
    "<c xmlns='http://jabber.org/protocol/caps' node='http://client.example/caps' ver='1.0' ext='voice-v1 video-v1'/>"
    "<x xmlns='vcard-temp:x:update'><photo>0123456789abcdef</photo></x></presence>",
    "<presence from='ann@localhost/b'><c xmlns='http://jabber.org/protocol/caps' node='http://other.example'"
    " ver='QgayPKawpkPSDYmwT/WM94uAlu0=' hash='sha-1'/></presence>",
    "<presence from='bob@localhost/a' type='unavailable'><status>gone</status></presence>",
    "<presence from='eve@localhost/x' type='subscribe'><nick xmlns='http://jabber.org/protocol/nick'>Eve</nick></presence>",
    "<presence from='bob@localhost' type='unsubscribed'/>",
    "<presence from='bob@localhost/a' type='error'><error type='modify'><bad-request"
    " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>",
    "<presence from='localhost'><x xmlns='zel:mail:notify'><message><senders><sender address='bob@mail.example'/>"
    "</senders><subject>news</subject></message></x></presence>",
    "<iq type='set' id='push1'><query xmlns='jabber:iq:roster'><item jid='carol@localhost' name='Carol'"
    " subscription='to' ask='subscribe'><group>Work</group><group>Friends</group></item></query></iq>",
    "<iq type='set' id='push2' from='alice@localhost'><query xmlns='jabber:iq:roster'><item jid='bob@localhost'"
    " subscription='remove'/></query></iq>",
    "<iq type='set' id='push3' from='bob@localhost/a'><query xmlns='jabber:iq:roster'><item jid='mallory@localhost'"
    " subscription='both'/></query></iq>",
    "<iq type='get' from='bob@localhost/a' id='q1'><query xmlns='http://jabber.org/protocol/disco#info'"
    " node='http://zel.example/caps#1'/></iq>",
    "<iq type='get' from='bob@localhost/a' id='q2'><query xmlns='jabber:iq:version'/></iq>",
    "<iq type='get' from='localhost' id='q3'><ping xmlns='urn:xmpp:ping'/></iq>",
    "<iq type='get' from='bob@localhost/a' id='q4'><time xmlns='urn:xmpp:time'/></iq>",
    "<iq type='get' from='bob@localhost/a' id='q5'><unknown xmlns='urn:example:none'/></iq>",
    "<iq type='set' from='bob@localhost/a' id='o1'><si xmlns='http://jabber.org/protocol/si' id='s1'"
    " profile='http://jabber.org/protocol/si/profile/file-transfer'><file"
    " xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='a.txt' size='100000'><range offset='0'"
    " length='10'/></file><feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data'"
    " type='form'><field var='stream-method' type='list-single'><option><value>http://jabber.org/protocol/ibb"
    "</value></option><option><value>http://jabber.org/protocol/bytestreams</value></option></field></x>"
    "</feature></si></iq>",
    "<iq type='set' from='bob@localhost/a' id='i1'><open xmlns='http://jabber.org/protocol/ibb' sid='s1'"
    " block-size='4096' stanza='iq'/></iq>",
    "<iq type='set' from='bob@localhost/a' id='i2'><data xmlns='http://jabber.org/protocol/ibb' sid='s1'"
    " seq='0'>aGVsbG8gd29ybGQ=</data></iq>",
    "<iq type='set' from='bob@localhost/a' id='i3'><close xmlns='http://jabber.org/protocol/ibb' sid='s1'/></iq>",
    "<iq type='set' from='bob@localhost/a' id='b1'><query xmlns='http://jabber.org/protocol/bytestreams' sid='s1'"
    " mode='tcp'><streamhost jid='proxy.localhost' host='127.0.0.1' port='7777'/></query></iq>",
    "<iq type='result' from='alice@localhost' id='zel_5'><vCard xmlns='vcard-temp'><FN>Alice A</FN><NICKNAME>al"
    "</NICKNAME><BDAY>1990-05-17</BDAY><ADR><HOME/><LOCALITY>Town</LOCALITY><CTRY>NL</CTRY></ADR><TEL><WORK/>"
    "<VOICE/><NUMBER>123</NUMBER></TEL><EMAIL><INTERNET/><USERID>a@b.c</USERID></EMAIL><ORG><ORGNAME>Acme"
    "</ORGNAME><ORGUNIT>R&amp;D</ORGUNIT></ORG><DESC>about</DESC><PHOTO><TYPE>image/png</TYPE><BINVAL>iVBORw0KGgo="
    "</BINVAL></PHOTO></vCard></iq>",
    "<iq type='result' from='bob@localhost/a' id='zel_6'><query xmlns='http://jabber.org/protocol/disco#info'>"
    "<identity category='client' type='pc' name='Other'/><feature var='http://jabber.org/protocol/si'/>"
    "<feature var='http://jabber.org/protocol/ibb'/><feature var='jabber:iq:version'/>"
    "<x xmlns='jabber:x:data' type='result'><field var='FORM_TYPE'><value>urn:xmpp:dataforms:softwareinfo</value>"
    "</field></x></query></iq>",
    "<iq type='result' from='bob@localhost/a' id='zel_7'><query xmlns='jabber:iq:version'><name>Other</name>"
    "<version>1.0</version><os>Linux</os></query></iq>",
    "<iq type='error' from='bob@localhost/a' id='zel_8'><query xmlns='jabber:iq:version'/><error type='cancel'>"
    "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
};

// What the negotiation's readers take: features, SASL's answers, stream errors.
const char* const kNegotiation[] = {
    "<stream:features><compression xmlns='http://jabber.org/features/compress'><method>zlib</method></compression>"
    "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>DIGEST-MD5</mechanism><mechanism>PLAIN"
    "</mechanism></mechanisms><auth xmlns='http://jabber.org/features/iq-auth'/><session"
    " xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session></stream:features>",
    "<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>cmVhbG09ImxvY2FsaG9zdCIsbm9uY2U9Ik9BNk1HOXRFUUdtMmhoIixxb3A9"
    "ImF1dGgiLGNoYXJzZXQ9dXRmLTgsYWxnb3JpdGhtPW1kNS1zZXNz</challenge>",
    "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/><text xml:lang='en'>no</text></failure>",
    "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/><text"
    " xmlns='urn:ietf:params:xml:ns:xmpp-streams'>Replaced by new connection</text></stream:error>",
};

// Values that sit at an edge of what the readers take: empty, numbers at and past their limits,
// addresses without a part or of parts only, texts that are not Base64, long texts.
std::vector<std::string> EdgeValues()
{
    // Addresses, ids and namespaces used in kStanzas are repeated here on purpose: a mutated
    // stanza can then name a contact, transfer or question the account may know, and get past the
    // first lookup. zel_4294967296 is 2 to the power 32, which becomes 0 if an id is cut to 32
    // bits.
    std::vector<std::string> values = {
        "", " ", "0", "-1", "1", "65535", "65536", "2147483647", "2147483648", "4294967295", "4294967296",
        "-9223372036854775809", "99999999999999999999999", "1e9", "0x10", "@", "/", "@/", "a@", "@b", "a@b/", "/r",
        "bob@localhost", "bob@localhost/a", "BOB@LOCALHOST/A", "ann@localhost/b", "alice@localhost",
        "alice@localhost/zel", "localhost", "eve@localhost/x", "bob@localhost/a/b@c", "chat", "error", "result",
        "set", "get", "normal", "groupchat", "headline", "subscribe", "subscribed", "unsubscribe", "unavailable",
        "probe", "both", "none", "to", "from", "remove", "zel_1", "zel_5", "zel_6", "zel_7", "zel_8", "zel_4294967296",
        "s1", "aGVsbG8=", "====", "a===", "not base64!", "\xd0\xbf\xd1\x80\xd0\xb8", "\xf0\x9f\x98\x80",
        "..\\..\\evil.txt", "CON", "a/b:c*d?e", "1990-05-17", "0000-00-00", "9999-99-99",
        "http://jabber.org/protocol/ibb", "http://jabber.org/protocol/bytestreams", "urn:xmpp:receipts",
    };
    // The two long texts differ in kind: x repeated 5000 times, and 70000 letters A, which is past
    // 65535 and is also well-formed Base64 (70000 divides by 4), so it decodes to 52500 bytes
    // instead of being turned away at once.
    values.push_back(std::string(5000, 'x'));
    values.push_back(std::string(70000, 'A'));
    std::string many;
    // 1800 bytes holding 300 separators of each sort, for code that splits an address at the first
    // or last @ or slash.
    for (int i = 0; i < 300; ++i) many += "a@b/c ";
    values.push_back(many);
    return values;
}

// Entries are picked by a random number modulo the length of the list, so adding or removing one
// changes which mutations a given seed produces. A failure noted by its round number is then no
// longer found at that round.
const char* const kNames[] = {"body", "subject", "thread", "item", "group", "query", "si", "file", "feature", "x",
                              "field", "value", "option", "open", "data", "close", "c", "photo", "priority", "show",
                              "status", "delay", "error", "identity", "streamhost", "vCard", "BINVAL", "PHOTO", "FN",
                              "NICKNAME", "BDAY", "ADR", "TEL", "EMAIL", "sender", "senders", "message", "text",
                              "name", "version", "os", "jid", "mechanism", "range", "received", "request", "id"};
// xmlns counts as an ordinary attribute here, so a mutation can move an element into another
// namespace or take its namespace away.
const char* const kAttributes[] = {"from", "to", "id", "type", "xmlns", "jid", "name", "subscription", "ask", "sid",
                                   "seq", "block-size", "stanza", "size", "offset", "length", "node", "ver", "hash",
                                   "ext", "var", "category", "profile", "mode", "host", "port", "address", "stamp"};

// Copies the whole subtree, children included, so the copy shares nothing with its source. The
// tests rely on this to mutate a stanza while its seed stays intact for later rounds.
std::unique_ptr<XmlElement> Clone(const XmlElement& element)
{
    std::unique_ptr<XmlElement> copy(new XmlElement(element.name, element.text));
    copy->attributes = element.attributes;
    for (const std::unique_ptr<XmlElement>& child : element.children) copy->children.push_back(Clone(*child));
    return copy;
}

// Lists the element itself first, then its descendants in document order. The pointers own nothing
// and dangle as soon as an element they point to is erased from the tree.
void Collect(XmlElement& element, std::vector<XmlElement*>& out)
{
    out.push_back(&element);
    for (std::unique_ptr<XmlElement>& child : element.children) Collect(*child, out);
}

// A few changes anywhere in the tree; the root keeps its name.
void Mutate(XmlElement& root, std::mt19937& random)
{
    // Built at the first call and kept, since the long texts would be costly to make for every
    // stanza. Nothing changes the list afterwards, so a reference into it stays valid through an
    // edit.
    static const std::vector<std::string> values = EdgeValues();
    // One to six edits. The tree is collected anew for each, because the edit before may have
    // erased or added elements and left the old pointers stale.
    for (int edits = 1 + int(random() % 6); edits > 0; --edits) {
        std::vector<XmlElement*> all;
        Collect(root, all);
        XmlElement& e = *all[random() % all.size()];
        const std::string& value = values[random() % values.size()];
        // Eleven outcomes: 0 and 1 both set an attribute, which makes that twice as likely as any
        // other, and 10 falls to the default. A case that finds no attribute or child to work on
        // does nothing, so a stanza can come out unchanged.
        switch (random() % 11) {
        case 0:
        case 1:
            if (!e.attributes.empty()) e.attributes[random() % e.attributes.size()].value = value;
            break;
        case 2:
            if (!e.attributes.empty()) e.attributes.erase(e.attributes.begin() + long(random() % e.attributes.size()));
            break;
        case 3: {
            // Names are unique in a start tag: a repeated one would be refused with the whole stream.
            const std::string name = kAttributes[random() % (sizeof kAttributes / sizeof kAttributes[0])];
            // An attribute already there gets the new value in place; appending is left for names
            // the element does not have.
            bool found = false;
            for (XmlAttribute& attribute : e.attributes)
                if (attribute.name == name) attribute.value = value, found = true;
            if (!found) e.attributes.push_back({name, value});
            break;
        }
        case 4: e.text = value; break;
        // The new length is below the old one, possibly 0: hello becomes its first 0 to 4 letters.
        // Cutting Base64 this way leaves lengths that are not a multiple of four.
        case 5: e.text.resize(e.text.empty() ? 0 : random() % e.text.size()); break;
        case 6:
            if (!e.children.empty()) {
                // A child repeated: a few times, or many.
                const size_t from = random() % e.children.size();
                // Either 1 to 4 copies or 50 to 249. Copies are whole subtrees, so repeating a
                // child and later its parent multiplies: 100 groups in an item repeated 100 times
                // are over 10000 elements.
                const int times = (random() & 1) ? 1 + int(random() % 4) : 50 + int(random() % 200);
                // The child is reached by index each time and cloned before push_back runs, so the
                // vector may reallocate as it grows. A reference held across the loop would
                // dangle.
                for (int n = 0; n < times; ++n) e.children.push_back(Clone(*e.children[from]));
            }
            break;
        case 7:
            // The child goes with everything below it.
            if (!e.children.empty()) e.children.erase(e.children.begin() + long(random() % e.children.size()));
            break;
        case 8:
            // Elements are compared by address, not by name, so a descendant that happens to be
            // called like the root can still be renamed.
            if (&e != &root) e.name = kNames[random() % (sizeof kNames / sizeof kNames[0])];
            break;
        case 9: AddChild(&e, kNames[random() % (sizeof kNames / sizeof kNames[0])]); break;
        default:
            if (!e.children.empty()) {
                // A child moved under another: nested where nothing expects it.
                std::unique_ptr<XmlElement> moved = std::move(e.children.front());
                // The move leaves a null pointer at the front. It has to be erased before the tree
                // is walked again, as Collect and Clone dereference every child.
                e.children.erase(e.children.begin());
                // The target is chosen after the erase: children a, b, c become b, c with a inside
                // c. An only child has no sibling to go under and returns to its own parent.
                XmlElement* target = e.children.empty() ? &e : e.children.back().get();
                target->children.push_back(std::move(moved));
            }
            break;
        }
    }
}

// The bounded run of a test's body: no hang, and the memory it commits stays below the limit.
void Bounded(size_t memoryLimit, const std::function<void()>& body)
{
    TestSupport::RunBounded(kTimeLimit, memoryLimit, body);
}
// Keeps in memory what FillVCardValues stores, so the vCard reader runs without a contact list
// behind it.
class Values : public VCardValues {
public:
    // A missing key gives false and leaves out as the caller set it, so a default put there
    // beforehand survives.
    bool GetString(const wchar_t* key, CZELString& out) override
    {
        auto found = strings.find(key);
        if (found == strings.end()) return false;
        out = found->second;
        return true;
    }
    void SetString(const wchar_t* key, const CZELString& value) override { strings[key] = value; }
    // The unnamed number is ignored here and in SetNumber: values stored under one key with
    // different numbers overwrite each other.
    bool GetNumber(const wchar_t* key, int, int& out) override
    {
        auto found = numbers.find(key);
        if (found == numbers.end()) return false;
        out = found->second;
        return true;
    }
    void SetNumber(const wchar_t* key, int, int value) override { numbers[key] = value; }

private:
    // Keyed by wstring so that lookups compare the text. With the bare wchar_t pointer as key, two
    // equal literals at different addresses would be two entries.
    std::map<std::wstring, CZELString> strings;
    std::map<std::wstring, int> numbers;
};

// Being volatile, the write to it must take place, which keeps the optimizer from dropping reader
// calls whose results nobody else uses.
volatile size_t sink;

// Every reader of the codec that takes a stanza, or a part of one, from a peer.
void ReadEveryWay(const XmlElement& stanza)
{
    // The results are added up merely to be used. The sum may wrap, and a negative result turns
    // into a large number; both are well defined for size_t and nothing checks the total.
    size_t seen = size_t(ParseIqId(&stanza));
    for (const char* attribute : {"from", "to", "jid"}) {
        if (const std::string* jid = GetAttribute(&stanza, attribute)) {
            seen += JidNodePart(*jid).size() + StripResource(*jid).size() + ResourceFits(*jid);
            // Widened byte by byte, with no UTF-8 decoding: the three Cyrillic letters among the
            // edge values arrive as six wide characters.
            std::wstring bare;
            seen += ReadContactJid(std::wstring(jid->begin(), jid->end()), bare);
        }
    }
    // The offer reader and the stream error reader get every stanza, whatever its name, so they
    // also run on trees that are nothing of their kind.
    FileOffer offer;
    seen += size_t(ReadFileOffer(stanza, offer));
    seen += size_t(DescribeStreamError(stanza).sentence);
    std::vector<XmlElement*> all;
    // Collect takes a mutable element because Mutate edits through its result. Here the pointers
    // are read through const again, so casting the constness away changes nothing in the stanza.
    Collect(const_cast<XmlElement&>(stanza), all);
    // Elements are chosen by name alone, at any depth and in any namespace, because mutation
    // renames, nests and moves them. A query or vCard that ends up inside a message is read as
    // well.
    for (const XmlElement* element : all) {
        if (element->name == "query") seen += size_t(FeatureMaskOf(element));
        if (element->name == "x") seen += MailNoticeAlerts(*element, {L"Acc.: ", L"From: ", L"Subject: "}, L"alice").size();
        if (element->name == "vCard") {
            // A new store for each vCard, so that values from one do not mix with the next.
            Values values;
            FillVCardValues(*element, values);
        }
        // Any text in the tree is tried as a challenge, not just that of a challenge element:
        // decoded first for the directive parser, and as it stands for DigestMd5Response.
        if (!element->text.empty()) {
            const std::string decoded = Sasl::Base64Decode(element->text);
            seen += decoded.size() + Sasl::ParseDigestChallenge(decoded).directives.size();
            seen += Sasl::DigestMd5Response(element->text, "alice", "localhost", "pw", "cnonce").size();
        }
    }
    sink = seen;
}

std::string Recording(const char* name)
{
    std::string bytes = PeerTest::ReadTextFile(std::string(JABBER_TEST_DATA_DIR) + "/" + name);
    // An empty recording would make the loops over its bytes run zero times and the test pass
    // without testing anything, so it is reported as a failure here.
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// Plays one wire through a receive path of its own, so a stream broken by one input cannot affect
// the next. The pieces have random sizes, which puts the borders between reads inside tags,
// entities and compressed blocks.
void Receive(const std::string& wire, std::mt19937& random)
{
    XmppTest::ReceivePath path;
    std::vector<XmlEvent> events;
    for (size_t at = 0; at < wire.size();) {
        // From 1 to 300 bytes but no more than is left; at least 1, so the loop ends. The type of
        // min is spelled out because random() need not return size_t, and min cannot deduce one
        // type from two.
        const size_t piece = std::min<size_t>(wire.size() - at, 1 + random() % 300);
        path.Receive(wire.data() + at, piece, events);
        at += piece;
        // Stops at a failure, looking at the last event of the piece. Otherwise the events are
        // dropped, so the vector does not grow with the length of the wire and count against the
        // memory limit.
        if (!events.empty() && events.back().kind == XmlEvent::Failed) break;
        events.clear();
    }
}

} // namespace

TEST(StanzaFuzz, RecordedStreamsCutAndMutated)
{
    Bounded(size_t(64) << 20, [] {
        const std::string plain = Recording("ejabberd-plain-session.bin");
        const std::string compressed = Recording("ejabberd-zlib-session.bin");
        std::mt19937 random(20261216);
        // Every prefix, from no bytes to one short of the whole. The bytes processed grow with the
        // square of the length: a recording of 10000 bytes costs about 50 million, so a longer one
        // weighs heavily on the time limit.
        for (const std::string* wire : {&plain, &compressed})
            for (size_t length = 0; length < wire->size(); ++length) Receive(wire->substr(0, length), random);
        // Pieces that are legal in some places and forbidden in others, among them character
        // references to zero and to a surrogate, an overlong UTF-8 zero and a byte that never
        // occurs in UTF-8. They go in at any offset, also in the middle of a tag or a compressed
        // block.
        static const char* const kMarkup[] = {"<", ">", "/>", "</a>", "<a>", "&", "&amp;", "&#0;", "&#x10FFFF;",
                                              "&#xD800;", "&#99999999999;", "'", "\"", "=", "<![CDATA[", "<!--",
                                              "-->", "<?", "?>", "<!DOCTYPE", "\xC0\x80", "\xFF", "\x01", "xmlns:a=''",
                                              "<stream:stream>", "</stream:stream>"};
        for (int round = 0; round < 3000; ++round) {
            // Rounds 3, 7, 11 and so on take the compressed recording, 750 of the 3000.
            std::string wire = (round % 4 == 3) ? compressed : plain;
            // Erasing or cutting at offset 0 can empty the wire, and the modulo by its size below
            // would then divide by zero; hence the check before every edit.
            for (int edits = 1 + int(random() % 6); edits > 0 && !wire.empty(); --edits) {
                const size_t at = random() % wire.size();
                switch (random() % 6) {
                case 0: wire[at] = char(random()); break;
                case 1: wire[at] = char(wire[at] ^ (1 << (random() % 8))); break;
                case 2: wire.insert(at, kMarkup[random() % (sizeof kMarkup / sizeof kMarkup[0])]); break;
                case 3: wire.erase(at, 1 + random() % 16); break;
                case 4: wire.resize(at); break;
                default: {
                    const std::string run = wire.substr(at, 1 + random() % 64);
                    // The run is a copy, so inserting into the wire does not disturb it. The
                    // repeats land in front of the original: a start tag taken as the run and
                    // inserted twice stands three times in a row, nesting that deep. One edit adds
                    // at most 20 times 64, or 1280 bytes.
                    for (int times = 1 + int(random() % 20); times > 0; --times) wire.insert(at, run);
                }
                }
            }
            Receive(wire, random);
        }
    });
}

// Calls the readers directly, with no account, so thousands of trees pass quickly and a crash
// points at the reader itself.
TEST(StanzaFuzz, MutatedStanzasThroughEveryReader)
{
    Bounded(size_t(64) << 20, [] {
        std::vector<std::unique_ptr<XmlElement>> seeds;
        for (const char* text : kStanzas) seeds.push_back(JabberTest::ParseStanza(text));
        for (const char* text : kNegotiation) seeds.push_back(JabberTest::ParseStanza(text));
        // Checked up front because Clone dereferences the seed: a typo in the stanza texts fails
        // here instead of crashing in some later round.
        for (const std::unique_ptr<XmlElement>& seed : seeds) ASSERT_TRUE(seed);
        std::mt19937 random(20261218);
        for (int round = 0; round < 4000; ++round) {
            std::unique_ptr<XmlElement> stanza = Clone(*seeds[random() % seeds.size()]);
            Mutate(*stanza, random);
            // As it arrives: written out and read back by the stream parser, which drops a stanza
            // past its limits before any reader sees it.
            std::unique_ptr<XmlElement> received = JabberTest::ParseStanza(Serialize(*stanza));
            if (received) ReadEveryWay(*received);
        }
    });
}

// The account signed in through the program's services and an in-process connection service: each
// batch of mutated stanzas is sent, the account's questions to contacts are answered with mutated
// answers, and at the end it is on line, answers a ping and hands a contact's message to the list.
TEST(StanzaFuzz, MutatedStanzasReachASignedInAccount)
{
    // Declared outside the bounded body so that it outlives the session, which is destroyed when
    // the body ends.
    JabberTest::PluginLibrary plugin;
    ASSERT_TRUE(plugin.Loaded());
    // These timings hold for the plug-in until set again, which is why the last line of the test
    // puts other values back.
    plugin.SetTimings(300, 0);
    Bounded(size_t(256) << 20, [&] {
        JabberTest::RosterSession session;
        session.Create();
        ASSERT_TRUE(session.SignIn("<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"
                                   "<item jid='ann@localhost' subscription='to' ask='subscribe'/>"));
        session.host.contactList->SetAntispamMsgsFromNIL(true);
        std::vector<std::unique_ptr<XmlElement>> seeds;
        for (const char* text : kStanzas) seeds.push_back(JabberTest::ParseStanza(text));
        std::mt19937 random(20261219);
        // Index of the first sent stanza not yet looked at. It lives outside the batch loop so
        // that a question is considered once, which relies on Sent() returning the whole history
        // in order.
        size_t answered = 0;
        for (int batch = 0; batch < 120; ++batch) {
            std::string text;
            for (int n = 0; n < 25; ++n) {
                std::unique_ptr<XmlElement> stanza = Clone(*seeds[random() % seeds.size()]);
                Mutate(*stanza, random);
                // Within the parser's limits: past them the stream fails, and the connection with it.
                const std::string written = Serialize(*stanza);
                if (written.size() < kMaxSentStanza) text += written;
            }
            // The account's own questions since the last batch, answered by a mutated answer of
            // their kind from the one asked.
            const std::vector<std::string> sent = session.Server()->Sent();
            for (; answered < sent.size(); ++answered) {
                std::unique_ptr<XmlElement> question = JabberTest::ParseStanza(sent[answered]);
                const std::string* id = GetAttribute(question.get(), "id");
                const std::string* to = GetAttribute(question.get(), "to");
                // Passed over are results, presences, iq sets and questions without an addressee.
                // The continue still advances the index, so they do not come up again.
                if (!question || question->name != "iq" || !id || !to || !IqTypeIs(question.get(), "get")) continue;
                const XmlElement* query = FirstChild(question.get());
                const std::string* ns = GetAttribute(query, "xmlns");
                // The first result seed with the question's namespace is used. For
                // jabber:iq:version the seed q2 matches the namespace but is a get, so zel_7 is
                // taken. A namespace without a result among the seeds gets no answer.
                for (const std::unique_ptr<XmlElement>& seed : seeds) {
                    const std::string* seedNs = GetAttribute(FirstChild(seed.get()), "xmlns");
                    if (!ns || !seedNs || *ns != *seedNs || !IqTypeIs(seed.get(), "result")) continue;
                    std::unique_ptr<XmlElement> answer = Clone(*seed);
                    // Three answers in four are mutated; the rest go out intact so that the code
                    // behind a good answer runs too. The payload is passed as the root and so
                    // keeps its element name.
                    if (random() % 4) Mutate(*FirstChild(answer.get()), random);
                    // Set whole after the mutation, with the asker's id and addressee, so that the
                    // answer can be matched to its question and its damaged payload gets read.
                    answer->attributes = {{"type", "result"}, {"from", *to}, {"id", *id}};
                    const std::string written = Serialize(*answer);
                    if (written.size() < kMaxSentStanza) text += written;
                    break;
                }
            }
            session.ServerSends(text);
            // Asserted after every batch, so a lost connection is reported with the number of the
            // batch it followed, and the remaining batches are not sent into a dead session.
            ASSERT_EQ(session.host.AskStatus(session.id), AccountStatus::Online) << "batch " << batch;
        }
        session.ServerSends("<iq type='get' from='localhost' id='last-ping'><ping xmlns='urn:xmpp:ping'/></iq>");
        // The leading space makes sure an attribute called id is matched, not one whose name
        // merely ends in it, such as sid.
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return !session.SentWith(" id='last-ping'").empty(); }, 10000));
        EXPECT_EQ(session.host.AskStatus(session.id), AccountStatus::Online);
        // Still reading: Bob's message after them all reaches his contact in the list. He is pushed
        // again first: a mutated push may have removed him. A mutated one may also have spelled him
        // in capitals, which is still Bob.
        session.ServerSends("<iq type='set' id='last-push'><query xmlns='jabber:iq:roster'><item jid='bob@localhost'"
                            " name='Bob' subscription='both'><group>Friends</group></item></query></iq>"
                            "<message from='bob@localhost/a' type='chat' id='last'><body>still here</body></message>");
        EXPECT_TRUE(TestSupport::WaitUntil(
            [&] {
                for (const JabberTest::ContactListEvents::Event& event : session.events.Events(CLE_INCOMING_MESSAGE)) {
                    std::string jid = JabberTest::Property(session.List(), int(event.id), L"Account name");
                    std::transform(jid.begin(), jid.end(), jid.begin(), [](char c) { return char(std::tolower(c)); });
                    // The text has to match as well as the address, since mutated messages from
                    // Bob in the batches may have raised events of the same kind.
                    if (jid == "bob@localhost" && JabberTest::Narrow(event.message.text) == "still here") return true;
                }
                return false;
            },
            10000))
            << ::testing::PrintToString(session.Rows());
    });
    // Reached even when an assertion inside the body fails, because ASSERT returns from the lambda
    // and not from the test.
    plugin.SetTimings(15000, 60000);
}
