// The element tree's builders and readers, the iq helpers and the JID helpers.
#include "Jabber/xml/Iq.h"
#include "Jabber/xml/Jid.h"
#include "Jabber/xml/XmlElement.h"
#include "Jabber/xml/XmlSerializer.h"
#include "Jabber/xml/XmlText.h"

#include "Jabber/tests/XmlTestSupport.h"

#include <gtest/gtest.h>

namespace {

using XmlTest::Dump;

// Dump puts "|" before each child and writes attributes in double quotes, so one string shows the
// order of both. SetAttribute appends and does not replace: the second jid stands at the end,
// after priority, and the first keeps its value.
TEST(XmlElement, BuildersAppendInOrder)
{
    XmlElement item("item");
    SetAttribute(&item, "jid", "bob@localhost");
    SetAttribute(&item, "name", L"\x0411\x043e\x0431");  // UTF-16 in, UTF-8 stored
    SetAttributeInt(&item, "priority", -5);
    SetAttribute(&item, "jid", "twice@localhost");
    AddTextChild(&item, "group", "Friends");
    // The hex escape ends at the l, which is no hex digit. U+0301 stays a separate combining mark,
    // CC 81 in UTF-8; the conversion does not compose it with the o before it.
    AddTextChild(&item, "group", L"Co\x0301llegues");
    AddChild(&item, "empty");
    EXPECT_EQ(Dump(item),
              "<item jid=\"bob@localhost\" name=\"\xd0\x91\xd0\xbe\xd0\xb1\" priority=\"-5\" jid=\"twice@localhost\">"
              "|<group>Friends</group>|<group>Co\xcc\x81llegues</group>|<empty></empty></item>");
}

// A null parent gives a null result from the builders called here, so a chain of them can run
// through a failed step and be checked once at its end.
TEST(XmlElement, NullElementsAddNothing)
{
    EXPECT_EQ(AddChild(nullptr, "a"), nullptr);
    EXPECT_EQ(AddTextChild(nullptr, "a", "t"), nullptr);
    // The temporary unique_ptr owns the element, so it is freed although there is no parent to
    // take it.
    EXPECT_EQ(AppendChild(nullptr, std::unique_ptr<XmlElement>(new XmlElement("a"))), nullptr);
    EXPECT_EQ(SetAttribute(nullptr, "a", "v"), nullptr);
    EXPECT_EQ(SetAttributeInt(nullptr, "a", 1), nullptr);
    EXPECT_EQ(SetIqId(nullptr, 1), nullptr);
    EXPECT_EQ(AddQuery(nullptr, "ns"), nullptr);
    XmlElement e("e");
    // An empty name is refused on a real element too. The null result has to go with an unchanged
    // attribute list, or the serialiser would later write a value without a name.
    EXPECT_EQ(SetAttribute(&e, "", "v"), nullptr);
    EXPECT_TRUE(e.attributes.empty());
}

// The readers return pointers into the tree, not copies, which is why they can be compared with
// what AddChild gave back.
TEST(XmlElement, ReadersFindWhatTheySay)
{
    XmlElement query("query");
    SetAttribute(&query, "xmlns", "jabber:iq:roster");
    XmlElement* first = AddChild(&query, "item");
    SetAttribute(first, "jid", "a@x");
    AddChild(&query, "other");
    // The "other" child stands between the two items, so a position counted over all children
    // would differ from one counted over items. The two jid values on this item show which one a
    // reader takes.
    XmlElement* second = AddChild(&query, "item");
    SetAttribute(second, "jid", "b@x");
    SetAttribute(second, "jid", "c@x");

    EXPECT_EQ(*GetAttribute(&query, "xmlns"), "jabber:iq:roster");
    EXPECT_EQ(GetAttribute(&query, "missing"), nullptr);
    EXPECT_EQ(GetAttribute(&query, ""), nullptr);
    EXPECT_EQ(GetAttribute(nullptr, "xmlns"), nullptr);
    EXPECT_EQ(*GetAttribute(second, "jid"), "b@x");  // the first of two

    EXPECT_EQ(FirstChild(&query), first);
    EXPECT_EQ(FirstChild(first), nullptr);
    EXPECT_EQ(FindChild(&query, "item"), first);
    // The position starts at 1 and counts children of that name alone: "other" is passed over, so
    // 2 is the second item although it is the third child. Positions 0 and 3 both give null.
    EXPECT_EQ(FindChild(&query, "item", 2), second);
    EXPECT_EQ(FindChild(&query, "item", 3), nullptr);
    EXPECT_EQ(FindChild(&query, "item", 0), nullptr);
    EXPECT_EQ(FindChild(&query, "Item"), nullptr);
    // The inner call finds nothing and returns null, which the outer call accepts. A path of
    // several names can therefore be followed without a check at each step.
    EXPECT_EQ(FindChild(FindChild(&query, "nothing"), "item"), nullptr);

    EXPECT_EQ(FindChildWithAttribute(&query, "item", "jid", "b@x"), second);
    EXPECT_EQ(FindChildWithAttribute(&query, "item", "jid", "c@x"), nullptr);  // only the first value counts
    // Values are compared exactly, letter case included, so a caller that looks up a JID must
    // bring it to the stored form first.
    EXPECT_EQ(FindChildWithAttribute(&query, "item", "jid", "A@X"), nullptr);
    // An empty value or an empty attribute name matches neither item and gives null.
    EXPECT_EQ(FindChildWithAttribute(&query, "item", "jid", ""), nullptr);
    EXPECT_EQ(FindChildWithAttribute(&query, "item", "", "a@x"), nullptr);
}

// The child is found by its address and not by its name: the stranger is also called "b", yet it
// is not in the list and nothing is removed for it.
TEST(XmlElement, RemoveChildMovesTheLaterOnesUp)
{
    XmlElement parent("p");
    XmlElement* a = AddChild(&parent, "a");
    XmlElement* b = AddChild(&parent, "b");
    AddChild(&parent, "c");
    XmlElement stranger("b");
    EXPECT_FALSE(RemoveChild(&parent, &stranger));
    EXPECT_FALSE(RemoveChild(nullptr, a));
    // The result is a plain bool and the element is not handed back, so b must not be used after
    // this. The pointer a stays good, because the list holds owning pointers and moving those does
    // not move the elements.
    EXPECT_TRUE(RemoveChild(&parent, b));
    EXPECT_EQ(Dump(parent), "<p>|<a></a>|<c></c></p>");
    EXPECT_TRUE(RemoveChild(&parent, a));
    EXPECT_EQ(Dump(parent), "<p>|<c></c></p>");
}

TEST(XmlElement, DeepTreesAreDestroyedWithoutRecursion)
{
    // Far deeper than any stack could take one frame per level.
    std::unique_ptr<XmlElement> root(new XmlElement("root"));
    // AddChild returns the new child, so each turn hangs the next element below the last one and
    // makes a single chain a million levels deep.
    XmlElement* last = root.get();
    for (int i = 0; i < 1000000; ++i) last = AddChild(last, "d");
    // A second child of the root makes the tree branch, so the teardown has to deal with siblings
    // as well as with one long chain.
    AddChild(root.get(), "wide");
    // The test is this call. A destructor that let each unique_ptr destroy its child in turn would
    // nest one call per level and overflow the stack here; reaching the next line is the whole
    // result.
    root.reset();
    SUCCEED();
}

TEST(Iq, BuildsRequestsAndReplies)
{
    // The element starts without a name; MakeIq sets the name and the attributes, with type first,
    // then to, then id.
    XmlElement get;
    MakeIq(&get, "get", 27);
    AddQuery(&get, "jabber:iq:roster");
    EXPECT_EQ(Serialize(get), "<iq type='get' id='zel_27'><query xmlns='jabber:iq:roster'/></iq>");

    XmlElement set;
    std::string to = "bob@localhost/home";
    // An id of -1 means that no id attribute is written at all, as the expected text shows.
    MakeIq(&set, "set", -1, &to);
    EXPECT_EQ(Serialize(set), "<iq type='set' to='bob@localhost/home'/>");

    XmlElement ready;
    // An id given as a string is written as it stands, without the "zel_" prefix that a number
    // gets.
    MakeIq(&ready, "result", std::string("abc"));
    EXPECT_EQ(Serialize(ready), "<iq type='result' id='abc'/>");

    XmlElement first;
    // Zero is a valid id and must not be taken for "no id"; -1 has that part.
    MakeIq(&first, "get", 0);
    EXPECT_EQ(Serialize(first), "<iq type='get' id='zel_0'/>");

    XmlElement request("iq");
    SetAttribute(&request, "from", "peer@x/r");
    SetAttribute(&request, "id", "q'1");
    XmlElement reply;
    // The reply takes its to from the request's from and copies the id. The id is stored raw and
    // escaped when written, so q'1 becomes q&apos;1 and reads back as the peer sent it.
    MakeIqReply(&reply, "result", &request);
    EXPECT_EQ(Serialize(reply), "<iq type='result' to='peer@x/r' id='q&apos;1'/>");

    XmlElement anonymous("iq");
    XmlElement bare;
    // A request with neither from nor id gives a reply with neither, not one with empty
    // attributes.
    MakeIqReply(&bare, "error", &anonymous);
    EXPECT_EQ(Serialize(bare), "<iq type='error'/>");
}

// The result is a long long so that it can hold the whole unsigned 32-bit range and still have -1
// for "not ours". 4294967295 is the last value accepted and one more gives -1. "zel_000000000001"
// is refused for its twelve digits although its value is 1.
TEST(Iq, ParseIqIdReadsOnlyOurIds)
{
    struct Case {
        const char* name;
        const char* id;  // null: no id
        long long expected;
    } cases[] = {
        {"ours", "zel_42", 42},
        {"prefix in capitals", "ZEL_42", 42},
        {"zero", "zel_0", 0},
        {"largest", "zel_4294967295", 4294967295LL},
        {"past 32 bits", "zel_4294967296", -1},
        {"too many digits", "zel_000000000001", -1},
        {"prefix alone", "zel_", -1},
        {"trailing text", "zel_12abc", -1},
        {"sign", "zel_-3", -1},
        {"another form", "purple1a2b", -1},
        {"no id", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlElement iq("iq");
        if (c.id) SetAttribute(&iq, "id", c.id);
        EXPECT_EQ(ParseIqId(&iq), c.expected);
    }
    EXPECT_EQ(ParseIqId(nullptr), -1);
    XmlElement round("iq");
    // This id is above 2147483647, so it would come out negative if it passed through a signed
    // 32-bit int on the way out or back.
    SetIqId(&round, 4000000000u);
    EXPECT_EQ(ParseIqId(&round), 4000000000LL);
}

// The node ends at the first "@" or "/", whichever comes first. In "localhost/res@x" the "@"
// belongs to the resource, so the node is "localhost". An address with neither sign is returned
// whole by both helpers.
TEST(Jid, CutsNodeAndResource)
{
    struct Case {
        const char* jid;
        const char* node;
        const char* bare;
    } cases[] = {
        {"alice@localhost/home", "alice", "alice@localhost"},
        {"alice@localhost", "alice", "alice@localhost"},
        {"localhost/res@x", "localhost", "localhost"},
        {"localhost", "localhost", "localhost"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jid);
        EXPECT_EQ(JidNodePart(std::string(c.jid)), c.node);
        EXPECT_EQ(StripResource(std::string(c.jid)), c.bare);
        std::string jid(c.jid), node(c.node), bare(c.bare);
        // Copying byte by byte into wide characters is right just because these cases are plain
        // ASCII; a case beyond it would need a real conversion.
        EXPECT_EQ(JidNodePart(std::wstring(jid.begin(), jid.end())), std::wstring(node.begin(), node.end()));
        EXPECT_EQ(StripResource(std::wstring(jid.begin(), jid.end())), std::wstring(bare.begin(), bare.end()));
    }
}

TEST(Jid, AResourceFitsWhenItHoldsAtMost1023BytesOfUtf8)
{
    // UTF-16 units, each written as one (a), two (\u044f), three (\u20ac) or, in pairs, four bytes.
    const std::wstring emoji = L"\xD83D\xDE00";
    std::wstring emojis;
    for (int i = 0; i < 255; ++i) emojis += emoji;  // 1020 bytes
    // The limit is on UTF-8 bytes, not on units: 341 three-byte letters make 1023 and fit, 342
    // make 1026 and do not. The resource starts at the first slash, and a later one is part of it:
    // 1000 + 1 + 23 is 1024, one too many.
    struct Case {
        const char* name;
        std::wstring resource;
        bool fits;
    } cases[] = {
        {"1023 bytes", std::wstring(1023, L'a'), true},
        {"1024 bytes", std::wstring(1024, L'a'), false},
        {"two-byte letters, 1022 bytes", std::wstring(511, L'\u044f'), true},
        {"two-byte letters, 1024 bytes", std::wstring(512, L'\u044f'), false},
        {"three-byte letters, 1023 bytes", std::wstring(341, L'\u20ac'), true},
        {"three-byte letters, 1026 bytes in 342 units", std::wstring(342, L'\u20ac'), false},
        {"surrogate pairs and three bytes, 1023", emojis + L"abc", true},
        {"surrogate pairs, 1024 bytes in 512 units", emojis + emoji, false},
        {"a slash inside counts", std::wstring(1000, L'a') + L"/" + std::wstring(23, L'b'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring jid = L"bob@localhost/" + c.resource;
        // The wide overload has to count the bytes its text would take, while the narrow one has
        // them already. Both must give the same verdict on the same address.
        EXPECT_EQ(ResourceFits(jid), c.fits);
        const std::string utf8 = Utf8FromWide(jid.c_str(), int(jid.size()));
        EXPECT_EQ(ResourceFits(utf8), c.fits);
    }
    // No resource: nothing to refuse, however long the rest.
    EXPECT_TRUE(ResourceFits(std::wstring(3000, L'a') + L"@localhost"));
    EXPECT_TRUE(ResourceFits(std::string(3000, 'a') + "@localhost"));
    EXPECT_TRUE(ResourceFits(std::string("bob@localhost/")));
}

TEST(Jid, ReadsAContactAddressAsTypedOrRefusesIt)
{
    const std::wstring node1023(1023, L'n'), node1024(1024, L'n');
    // 511 two-byte letters and one byte make 1023 bytes; another two-byte letter in its place is over.
    const std::wstring wideNode(511, L'\u044f');
    // No accepted address in the table looks like this, so it can serve as the mark for a refusal.
    const std::wstring refused = L"(refused)";
    // An accepted address comes out trimmed, in lower case, without its resource and without a
    // final dot. The control character and the surrogate are joined from two literals because the
    // b after them is a hex digit: in one piece "\x01b" would be a single character.
    struct Case {
        const char* name;
        std::wstring typed;
        std::wstring bare;
    } cases[] = {
        {"plain", L"bob@localhost", L"bob@localhost"},
        {"blanks around", L"  bob@localhost\t", L"bob@localhost"},
        {"upper case", L"Bob@LocalHost", L"bob@localhost"},
        {"resource dropped", L"bob@localhost/phone", L"bob@localhost"},
        {"dotted domain", L"bob@chat.a-b.test", L"bob@chat.a-b.test"},
        {"final dot", L"bob@chat.test.", L"bob@chat.test"},
        {"letters beyond ASCII", L"\u044f@\u0441\u0430\u0439\u0442.test", L"\u044f@\u0441\u0430\u0439\u0442.test"},
        {"IPv6 literal", L"bob@[::1]", L"bob@[::1]"},
        {"longest node", node1023 + L"@localhost", node1023 + L"@localhost"},
        {"longest node beyond ASCII", wideNode + L"n@localhost", wideNode + L"n@localhost"},
        {"node over 1023 bytes", node1024 + L"@localhost", refused},
        {"node beyond ASCII over 1023 bytes", wideNode + L"\u044f@localhost", refused},
        {"empty", L"", refused},
        {"blanks only", L"   ", refused},
        {"no node", L"localhost", refused},
        {"empty node", L"@localhost", refused},
        {"empty domain", L"bob@", refused},
        {"two at signs", L"bob@alice@localhost", refused},
        {"blank inside", L"bo b@localhost", refused},
        {"quote in node", L"bo\"b@localhost", refused},
        {"colon in node", L"bob:x@localhost", refused},
        {"angle brackets in node", L"<bob>@localhost", refused},
        {"empty label", L"bob@chat..test", refused},
        {"leading dot", L"bob@.test", refused},
        {"hyphen ending a label", L"bob@chat-.test", refused},
        {"underscore in domain", L"bob@chat_x.test", refused},
        {"port in domain", L"bob@localhost:5222", refused},
        {"label of 64", L"bob@" + std::wstring(64, L'a') + L".test", refused},
        {"bracket not closed", L"bob@[::1", refused},
        {"control character", std::wstring(L"bo\x01") + L"b@localhost", refused},
        {"lone surrogate", std::wstring(L"b\xD800") + L"b@localhost", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts out holding the mark, so a refused case also checks that
        // ReadContactJid left it untouched, and an accepted one that it was really written.
        std::wstring bare = refused;
        EXPECT_EQ(ReadContactJid(c.typed, bare), c.bare != refused);
        EXPECT_TRUE(bare == c.bare);
    }
}

}  // namespace
