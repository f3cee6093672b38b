// Incoming files without sockets: reading offers, the answers, the offered name made bare, and the
// checks each in-band block passes before its bytes go on.
#include "Jabber/account/FileTransfers.h"

#include "Jabber/tests/StanzaText.h"
#include "Jabber/xml/XmlSerializer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The stream-method values the offers are built from. The expected acceptance spells the in-band
// one out in full, so a changed constant here shows up there.
const std::string kIbb = "http://jabber.org/protocol/ibb";
const std::string kS5b = "http://jabber.org/protocol/bytestreams";

// Options are joined with +, so the order of the calls is the order in the stanza. An empty string
// instead gives a field with no option at all.
std::string Option(const std::string& ns)
{
    return "<option><value>" + ns + "</value></option>";
}

// Joins the text as it is, without escaping, so arguments must already be valid XML. The defaults
// are the values checked after a Good verdict, and a Good case that overrides them must repeat
// them, as the one in capitals does. sid is a whole attribute with its leading space: passing ""
// drops the attribute instead of leaving it empty.
std::string Offer(const std::string& options, const std::string& file = "<file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='a.txt' size='100000'/>",
                  const std::string& iqAttributes = "type='set' from='bob@localhost/pc' id='o1'",
                  const std::string& sid = " id='s1'")
{
    return "<iq " + iqAttributes + "><si xmlns='http://jabber.org/protocol/si'" + sid +
           " profile='http://jabber.org/protocol/si/profile/file-transfer'>" + file +
           "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' type='form'>"
           "<field var='stream-method' type='list-single'>" + options + "</field></x></feature></si></iq>";
}

OfferVerdict Read(const std::string& text, FileOffer& offer)
{
    std::unique_ptr<XmlElement> iq = JabberTest::ParseStanza(text);
    // An EXPECT, because gtest's ASSERT macros need a function returning void. Without it, a
    // stanza that failed to parse would pass unseen in the cases that expect Ignored.
    EXPECT_TRUE(iq) << text;
    return iq ? ReadFileOffer(*iq, offer) : OfferVerdict::Ignored;
}

// The verdicts fall into groups: Ignored when the request is a get or its sender is missing or too
// long, Malformed when the sid, file, name, size or feature is missing or unusable, NoValidStreams
// when the feature is there but does not list in-band. The case without a feature is written out
// by hand, since Offer puts one in.
TEST(FileTransfers, OffersAreReadAndInBandIsChosenWheneverOffered)
{
    // Left open so that each case can close it with its own attributes. The space at the end keeps
    // the namespace and the next attribute apart; without it the stanza would not parse.
    const std::string file = "<file xmlns='http://jabber.org/protocol/si/profile/file-transfer' ";
    // The size 4294967296 is 2 to the 32nd: cut to 32 bits it would read as 0 and pass for an
    // empty file, so it has to be refused before any narrowing.
    struct Case {
        const char* name;
        std::string offer;
        OfferVerdict verdict;
    } cases[] = {
        {"in-band alone", Offer(Option(kIbb)), OfferVerdict::Good},
        {"bytestreams first, in-band second", Offer(Option(kS5b) + Option(kIbb)), OfferVerdict::Good},
        {"in-band first, bytestreams second", Offer(Option(kIbb) + Option(kS5b)), OfferVerdict::Good},
        {"bytestreams only", Offer(Option(kS5b)), OfferVerdict::NoValidStreams},
        {"no option", Offer(""), OfferVerdict::NoValidStreams},
        {"a get", Offer(Option(kIbb), file + "name='a' size='1'/>", "type='get' from='b@l/p' id='o'"), OfferVerdict::Ignored},
        {"a set in capitals", Offer(Option(kIbb), file + "name='a.txt' size='100000'/>",
                                    "type='SET' from='bob@localhost/pc' id='o1'"),
         OfferVerdict::Good},
        {"no from", Offer(Option(kIbb), file + "name='a' size='1'/>", "type='set' id='o'"), OfferVerdict::Ignored},
        {"a sender's resource over 1023 bytes",
         Offer(Option(kIbb), file + "name='a' size='1'/>", "type='set' from='b@l/" + std::string(1024, 'r') + "' id='o'"),
         OfferVerdict::Ignored},
        {"no sid", Offer(Option(kIbb), file + "name='a' size='1'/>", "type='set' from='b@l/p' id='o'", ""), OfferVerdict::Malformed},
        {"no name", Offer(Option(kIbb), file + "size='1'/>"), OfferVerdict::Malformed},
        {"no size", Offer(Option(kIbb), file + "name='a'/>"), OfferVerdict::Malformed},
        {"size not a number", Offer(Option(kIbb), file + "name='a' size='12x'/>"), OfferVerdict::Malformed},
        {"size past 31 bits", Offer(Option(kIbb), file + "name='a' size='4294967296'/>"), OfferVerdict::Malformed},
        {"file in another namespace", Offer(Option(kIbb), "<file xmlns='other' name='a' size='1'/>"), OfferVerdict::Malformed},
        {"no feature", "<iq type='set' from='b@l/p' id='o'><si xmlns='http://jabber.org/protocol/si' id='s'>" + file +
                           "name='a' size='1'/></si></iq>",
         OfferVerdict::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new offer for each case, so that fields filled by an earlier Good one cannot satisfy
        // the checks below.
        FileOffer offer;
        EXPECT_EQ(Read(c.offer, offer), c.verdict);
        if (c.verdict != OfferVerdict::Good) continue;
        EXPECT_EQ(offer.method, MethodInBand);
        EXPECT_EQ(offer.from, "bob@localhost/pc");
        EXPECT_EQ(offer.iqId, "o1");
        EXPECT_EQ(offer.sid, "s1");
        EXPECT_EQ(offer.name, L"a.txt");
        EXPECT_EQ(offer.size, 100000);
    }
    // A resource as long as XMPP allows is kept whole.
    const std::string longest = "bob@localhost/" + std::string(1023, 'r');
    FileOffer offer;
    EXPECT_EQ(Read(Offer(Option(kIbb), file + "name='a' size='1'/>", "type='set' from='" + longest + "' id='o'"), offer),
              OfferVerdict::Good);
    // Together with the refused 1024-byte resource above, the 1023 bytes here pin the limit from
    // both sides. Comparing the whole address also catches a reader that accepts the offer but
    // shortens the sender.
    EXPECT_EQ(offer.from, longest);
}

// What is expected: everything up to the last slash, backslash or colon goes, then characters
// Windows forbids in names, then dots at either end, and a name with nothing left becomes "file".
// So "dir\.." comes down to ".." and from there to "file".
TEST(FileTransfers, OfferedNamesAreCutToBareNames)
{
    struct Case {
        std::wstring offered;
        // Device names get an underscore in front, in any letter case and with an extension too:
        // "nul.txt" becomes "_nul.txt". The whole part before the dot has to match, so
        // "console.log" stays, and a space before the dot does not hide the device.
        std::wstring bare;
    } cases[] = {
        {L"report.pdf", L"report.pdf"},
        {L"..\\..\\Windows\\evil.exe", L"evil.exe"},
        {L"../../etc/passwd", L"passwd"},
        {L"C:evil.txt", L"evil.txt"},
        {L"C:\\x\\y.txt", L"y.txt"},
        {L"\\\\server\\share\\z.bin", L"z.bin"},
        {L"..", L"file"},
        {L".", L"file"},
        {L"dir\\..", L"file"},
        {L"", L"file"},
        {L"...hidden...", L"hidden"},
        {L"CON", L"_CON"},
        {L"nul.txt", L"_nul.txt"},
        {L"com1", L"_com1"},
        {L"console.log", L"console.log"},
        // Windows reads the superscript digits one to three as digits in these device names.
        {L"COM\x00B9", L"_COM\x00B9"},
        {L"lpt\x00B2.txt", L"_lpt\x00B2.txt"},
        {L"Com\x00B3 .log", L"_Com\x00B3 .log"},
        {L"COM\x2074.txt", L"COM\x2074.txt"},
        {L"a*b?c\"d<e>f|g\x01h.txt", L"abcdefgh.txt"},
        {L"\x0444\x0430\x0439\x043b.doc", L"\x0444\x0430\x0439\x043b.doc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BareOfferedFileName(c.offered), c.bare) << std::string(c.offered.begin(), c.offered.end());
}

TEST(FileTransfers, ErrorAnswersAndAcceptance)
{
    // The id holds an escaped apostrophe. Parsing turns it into a plain one, and since attributes
    // are written in single quotes, the reply must escape it again or it would end the attribute
    // early.
    std::unique_ptr<XmlElement> request = JabberTest::ParseStanza("<iq type='set' from='bob@l/p' id='r&apos;1'><x/></iq>");
    ASSERT_TRUE(request);
    struct Case {
        TransferError error;
        // Compared as exact text, so the order of attributes and children counts as well.
        // OtherProfile and BadOffer differ only in the namespace on bad-profile.
        std::string expected;
    } cases[] = {
        {TransferError::OtherProfile,
         "<iq type='error' to='bob@l/p' id='r&apos;1'><error code='400' type='cancel'>"
         "<bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><bad-profile/></error></iq>"},
        {TransferError::BadOffer,
         "<iq type='error' to='bob@l/p' id='r&apos;1'><error code='400' type='cancel'>"
         "<bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<bad-profile xmlns='http://jabber.org/protocol/si'/></error></iq>"},
        {TransferError::NoValidStreams,
         "<iq type='error' to='bob@l/p' id='r&apos;1'><error code='400' type='cancel'>"
         "<bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<no-valid-streams xmlns='http://jabber.org/protocol/si'/></error></iq>"},
        {TransferError::NotFound,
         "<iq type='error' to='bob@l/p' id='r&apos;1'><error code='404' type='cancel'>"
         "<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"},
        {TransferError::NotAcceptable,
         "<iq type='error' to='bob@l/p' id='r&apos;1'><error code='406' type='cancel'>"
         "<not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"},
    };
    for (const Case& c : cases) {
        XmlElement reply;
        MakeTransferError(&reply, *request, c.error);
        EXPECT_EQ(Serialize(reply), c.expected);
    }

    // Acceptance and refusal are made from the stored transfer, not from the request stanza: from
    // becomes the to attribute, iqId the id, and method selects the value in the submitted form.
    FileTransfer transfer;
    transfer.from = "bob@l/p";
    transfer.iqId = "o1";
    transfer.method = MethodInBand;
    XmlElement accept;
    MakeOfferAcceptance(&accept, transfer);
    EXPECT_EQ(Serialize(accept),
              "<iq type='result' to='bob@l/p' id='o1'><si xmlns='http://jabber.org/protocol/si'>"
              "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' type='submit'>"
              "<field var='stream-method'><value>http://jabber.org/protocol/ibb</value></field></x></feature></si></iq>");

    XmlElement refuse;
    MakeOfferRefusal(&refuse, transfer);
    EXPECT_EQ(Serialize(refuse),
              "<iq type='error' to='bob@l/p' id='o1'><error code='403' type='cancel'>"
              "<forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
              "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Offer Declined</text></error></iq>");
}

// Each full group of four characters gives three bytes, and each padding sign takes one away:
// "aGVsbG8=" is two groups with one sign, so 3 + 2 = 5 bytes. Line breaks are skipped. "a===" is
// refused because one character carries six bits, too few for a byte.
TEST(FileTransfers, StrictBase64)
{
    struct Case {
        const char* text;
        bool good;
        std::string bytes;
    } cases[] = {
        {"aGVsbG8=", true, "hello"},
        {"aGVs\r\nbG8h", true, "hello!"},
        {"aGk=", true, "hi"},
        {"aA==", true, "h"},
        {"", true, ""},
        {"aGVsbG8", false, ""},     // a group cut short
        {"aGV*bG8=", false, ""},    // outside the alphabet
        {"aA==aGk=", false, ""},    // data after the padding
        {"a===", false, ""},
        {"aG=s", false, ""},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(DecodeBase64Strict(c.text, bytes), c.good) << c.text;
        // What a refused text leaves in bytes is not checked, so callers should not count on it.
        if (c.good) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

// Skips the stanza reader and leaves method unset. The size is far above the few bytes the
// sequence tests send, so they never meet the size limit. The shared name "f" means the table has
// to tell the names apart itself.
FileOffer OfferOf(const std::string& from, const std::string& sid)
{
    FileOffer offer;
    offer.from = from;
    offer.sid = sid;
    offer.iqId = "id-" + sid;
    offer.name = L"f";
    offer.size = 100000;
    return offer;
}

// A JID with a resource selects that resource alone, one without selects all of the contact's, in
// the order they were added. "bob@l/" has a slash but an empty resource, so it is not a bare JID
// and finds nothing.
TEST(FileTransfers, TheTransfersOfAResourceOrOfAllOfABareJid)
{
    FileTransferTable table;
    const int pc = table.Add(OfferOf("bob@l/pc", "s1"))->key;
    const int phone = table.Add(OfferOf("bob@l/phone", "s2"))->key;
    const int carol = table.Add(OfferOf("carol@l/pc", "s3"))->key;
    struct Case {
        const char* jid;
        std::vector<int> keys;
    } cases[] = {
        {"bob@l/pc", {pc}},       {"BOB@L/PC", {pc}},   {"bob@l", {pc, phone}}, {"Bob@l", {pc, phone}},
        {"bob@l/pc/x", {}},       {"bob@l/", {}},       {"carol@l/pc", {carol}}, {"dave@l", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jid);
        EXPECT_EQ(table.KeysOf(c.jid), c.keys);
    }
}

// With a limit of 3000, the transfer heard at 1000 is 2999 old at 3999 and idle at exactly 4000.
// The other was heard at 5000, later than three of the times asked about: a plain unsigned
// subtraction would wrap there to a huge age and report it as idle.
TEST(FileTransfers, TransfersIdleForTheLimitOrLonger)
{
    FileTransferTable table;
    ASSERT_TRUE(table.Add(OfferOf("bob@l/pc", "s1")));
    ASSERT_TRUE(table.Add(OfferOf("bob@l/pc", "s2")));
    const int offeredKey = table.Find("bob@l/pc", "s1")->key, heardKey = table.Find("bob@l/pc", "s2")->key;
    table.FindKey(offeredKey)->lastHeardMs = 1000;
    table.FindKey(heardKey)->lastHeardMs = 5000;
    struct Case {
        uint64_t now;
        std::vector<int> idle;
    } cases[] = {{1000, {}}, {3999, {}}, {4000, {offeredKey}}, {8000, {offeredKey, heardKey}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(table.IdleKeys(c.now, 3000), c.idle);
    }
}

TEST(FileTransfers, EachTransferHasItsOwnKey)
{
    FileTransferTable table;
    FileTransfer* a = table.Add(OfferOf("bob@l/p", "s1"));
    ASSERT_TRUE(a);
    // Keys are copied out before the next Add, so the test does not depend on pointers staying
    // valid while the table grows.
    const int keyA = a->key;
    FileTransfer* b = table.Add(OfferOf("bob@l/p", "s2"));
    ASSERT_TRUE(b);
    const int keyB = b->key;
    // Another sender may use the same stream id; the same sender may not.
    FileTransfer* c = table.Add(OfferOf("carol@l/p", "s1"));
    ASSERT_TRUE(c);
    const int keyC = c->key;
    // Senders are compared without regard to letter case, so this is the same sender and stream id
    // as the first transfer. The refused offer must leave no entry: the count below is three added
    // less one erased.
    EXPECT_FALSE(table.Add(OfferOf("BOB@l/p", "s1")));
    EXPECT_NE(keyA, keyB);
    EXPECT_NE(keyA, keyC);
    EXPECT_NE(keyB, keyC);
    // Other tests set their key to 0 before calling Receive, so a real key of 0 could not be told
    // from one never filled in.
    EXPECT_NE(keyA, 0);
    EXPECT_EQ(table.FindKey(keyB)->sid, "s2");
    EXPECT_EQ(table.Find("carol@l/p", "s1")->key, keyC);
    table.Erase(keyA);
    EXPECT_FALSE(table.FindKey(keyA));
    EXPECT_EQ(table.Count(), 2u);
    // A later transfer never takes a key still in use.
    FileTransfer* d = table.Add(OfferOf("bob@l/p", "s1"));
    ASSERT_TRUE(d);
    // Only keys still in use are ruled out. The erased transfer's key may come back, so a key kept
    // past Erase may name another transfer.
    EXPECT_NE(d->key, keyB);
    EXPECT_NE(d->key, keyC);
}

// The number goes before the extension, and names clash regardless of letter case while keeping
// the spelling offered. The third photo finds "photo.jpg" and "Photo (2).JPG" taken and so gets
// (3). A leading dot does not start an extension, hence ".profile (2)".
TEST(FileTransfers, RunningTransfersNeverShareAFileName)
{
    FileTransferTable table;
    // Returns the name the table gave, which may differ from the one offered. The text for a
    // refused offer makes a failed Add show as a mismatch instead of a null dereference.
    auto add = [&](const char* from, const char* sid, const wchar_t* name) {
        FileOffer offer = OfferOf(from, sid);
        offer.name = name;
        FileTransfer* transfer = table.Add(offer);
        return transfer ? transfer->name : std::wstring(L"(refused)");
    };
    EXPECT_EQ(add("bob@l/p", "s1", L"photo.jpg"), L"photo.jpg");
    EXPECT_EQ(add("carol@l/p", "s1", L"Photo.JPG"), L"Photo (2).JPG");
    EXPECT_EQ(add("bob@l/p", "s2", L"photo.jpg"), L"photo (3).jpg");
    EXPECT_EQ(add("bob@l/p", "s3", L"notes"), L"notes");
    EXPECT_EQ(add("bob@l/p", "s4", L"notes"), L"notes (2)");
    EXPECT_EQ(add("bob@l/p", "s5", L".profile"), L".profile");
    EXPECT_EQ(add("bob@l/p", "s6", L".profile"), L".profile (2)");
    // Once a transfer has ended its name is free again.
    table.Erase(table.Find("bob@l/p", "s1")->key);
    EXPECT_EQ(add("dave@l/p", "s1", L"photo.jpg"), L"photo.jpg");
}

TEST(FileTransfers, TheTableHoldsABoundedNumberOfTransfers)
{
    // Senders with as many transfers as one may hold fill it.
    FileTransferTable table;
    int last = 0;
    for (int i = 0; i < FileTransferTable::MaxRunning; ++i) {
        // Whole-number division moves on to a new sender once one has reached his limit: if the
        // limit were 4, transfers 0 to 3 would come from sender0 and 4 to 7 from sender1. With a
        // single sender the per-sender limit would refuse before the table was full.
        const std::string sender = "sender" + std::to_string(i / FileTransferTable::MaxPerSender) + "@l/p";
        FileTransfer* transfer = table.Add(OfferOf(sender, "s" + std::to_string(i)));
        ASSERT_TRUE(transfer) << i;
        last = transfer->key;
    }
    EXPECT_TRUE(table.Full());
    // Bob has no transfer here, so only the total can be the reason for the refusal.
    EXPECT_FALSE(table.HasRoomFor("bob@l/p"));
    EXPECT_FALSE(table.Add(OfferOf("bob@l/p", "one more")));
    table.Erase(last);
    EXPECT_TRUE(table.Add(OfferOf("bob@l/p", "one more")));
}

// One sender's offers that never end leave the rest of the table to the others: his bare JID holds
// a few places, whichever resource and letter case each offer came from.
TEST(FileTransfers, OneSenderHoldsOnlyAFewOfTheTransfers)
{
    FileTransferTable table;
    const char* senders[] = {"bob@l/p", "bob@l/q", "BOB@L/p", "Bob@l/other", "bob@l"};
    // The fourth key is erased further down, so this test needs MaxPerSender to be at least 4.
    std::vector<int> keys;
    for (int i = 0; i < FileTransferTable::MaxPerSender; ++i) {
        // Each offer has its own stream id, so a refusal can only come from the limit and not from
        // a duplicate. The address without a resource counts toward the same contact as well.
        FileTransfer* transfer = table.Add(OfferOf(senders[i % 5], "s" + std::to_string(i)));
        ASSERT_TRUE(transfer) << i;
        keys.push_back(transfer->key);
    }
    // Being under half means that two senders at their limit still cannot fill the table between
    // them.
    EXPECT_LT(FileTransferTable::MaxPerSender, FileTransferTable::MaxRunning / 2);
    for (const char* sender : senders) {
        SCOPED_TRACE(sender);
        EXPECT_FALSE(table.HasRoomFor(sender));
        EXPECT_FALSE(table.Add(OfferOf(sender, "one more")));
    }
    EXPECT_EQ(table.Count(), size_t(FileTransferTable::MaxPerSender));
    // Others still get theirs, a JID that only begins like his too.
    for (const char* other : {"carol@l/p", "bob@l.example/p", "bo@l/p"}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(table.HasRoomFor(other));
        EXPECT_TRUE(table.Add(OfferOf(other, "s0")));
    }
    // Once one of his has ended he may offer again.
    table.Erase(keys[3]);
    EXPECT_TRUE(table.Add(OfferOf("bob@l/p", "one more")));
    EXPECT_FALSE(table.Add(OfferOf("bob@l/q", "and another")));

    // Letters beyond ASCII in another case name the same contact too.
    const char* spellings[] = {"\xc3\xa4rger@l/p", "\xc3\x84rger@l/p", "\xc3\x84RGER@l/q", "\xc3\xa4Rger@L/r"};
    // The table already holds MaxPerSender transfers of bob's and three of the others. These bring
    // it to 2 * MaxPerSender + 3, and the last check needs one more place free, so MaxRunning must
    // be larger than that sum.
    for (int i = 0; i < FileTransferTable::MaxPerSender; ++i)
        ASSERT_TRUE(table.Add(OfferOf(spellings[i % 4], "s" + std::to_string(i)))) << i;
    // The first letter is spelled with two different byte sequences here. Folding only A to Z
    // would count them as two senders, each still below the limit, and these checks would find
    // room.
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(table.HasRoomFor(spelling));
    }
    EXPECT_FALSE(table.Add(OfferOf("\xc3\xa4RGER@l/s", "one more")));
    EXPECT_TRUE(table.HasRoomFor("\xc3\xb6rger@l/p"));
}

// The steps run in order on one transfer, and each starts from the number the one before left, so
// they cannot be moved or dropped singly. The wrong senders and the unknown stream use 3, the
// number due, with data that decodes, so that only the address or stream id can cause the refusal.
TEST(FileTransfers, BlocksAreTakenInOrderAndOnlyWhenTheyDecode)
{
    using Block = FileTransferTable::Block;
    FileTransferTable table;
    FileTransfer* transfer = table.Add(OfferOf("bob@l/p", "s1"));
    const int key = transfer->key;
    struct Step {
        const char* name;
        const char* from;
        const char* sid;
        const char* seq;
        const char* data;
        Block result;
        // The number due after the step. It moves on only when a block is taken: block 4 arriving
        // while 3 is due is refused and not kept, and the block with bad data leaves 3 due so that
        // the resent one fits.
        unsigned nextSeq;
        bool opened = true;  // by the sender, before the block
    } steps[] = {
        {"before the sender opened the stream", "bob@l/p", "s1", "0", "AAE=", Block::UnknownStream, 0, false},
        {"first", "bob@l/p", "s1", "0", "AAE=", Block::Taken, 1},
        {"second", "bob@l/p", "s1", "1", "AgM=", Block::Taken, 2},
        {"third", "bob@l/p", "s1", "2", "BA==", Block::Taken, 3},
        {"repeated", "bob@l/p", "s1", "1", "AgM=", Block::OutOfOrder, 3},
        {"ahead", "bob@l/p", "s1", "4", "AgM=", Block::OutOfOrder, 3},
        {"not a number", "bob@l/p", "s1", "3x", "AgM=", Block::OutOfOrder, 3},
        {"no number", "bob@l/p", "s1", "", "AgM=", Block::OutOfOrder, 3},
        {"another sender", "mallory@l/p", "s1", "3", "BQ==", Block::UnknownStream, 3},
        {"another resource", "bob@l/other", "s1", "3", "BQ==", Block::UnknownStream, 3},
        {"unknown stream", "bob@l/p", "s9", "3", "BQ==", Block::UnknownStream, 3},
        // A block that does not decode is refused and may come again.
        {"bad Base64", "bob@l/p", "s1", "3", "B*==", Block::BadData, 3},
        {"resent", "bob@l/p", "s1", "3", "BQ==", Block::Taken, 4},
        {"sender in other letter case", "BOB@L/p", "s1", "4", "Bg==", Block::Taken, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        transfer->opened = s.opened;
        // Reset for each step, so that a key left by an earlier block cannot pass the check below.
        int gotKey = 0;
        std::string bytes;
        EXPECT_EQ(table.Receive(s.from, s.sid, s.seq, s.data, gotKey, bytes), s.result);
        EXPECT_EQ(table.FindKey(key)->nextSeq, s.nextSeq);
        if (s.result == Block::Taken) {
            EXPECT_EQ(gotKey, key);
        }
    }
}

// The blocks of a stream add up to at most the size offered: the block that would pass it is told
// apart (its bytes still go to the program, which refuses the file).
TEST(FileTransfers, BlocksNeverAddUpToMoreThanTheSizeOffered)
{
    using Block = FileTransferTable::Block;
    struct Case {
        const char* name;
        // Counted in decoded bytes, not Base64 characters: the three blocks hold 2, 2 and 1 bytes,
        // adding up to 2, 4 and 5. Size 5 is just reached, while with size 4 the last block is too
        // long. The type is signed, and -1 turned into an unsigned limit would let nearly anything
        // through.
        int size;
        std::vector<std::string> blocks;  // Base64
        std::vector<Block> results;
    } cases[] = {
        {"exactly the size", 5, {"AAE=", "AgM=", "BA=="}, {Block::Taken, Block::Taken, Block::Taken}},
        {"one byte over in the last block", 4, {"AAE=", "AgM=", "BA=="}, {Block::Taken, Block::Taken, Block::TooLong}},
        {"over in the first block", 1, {"AAE="}, {Block::TooLong}},
        {"an empty file", 0, {"AA=="}, {Block::TooLong}},
        {"a negative size", -1, {"AA=="}, {Block::TooLong}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTransferTable table;
        FileOffer offer = OfferOf("bob@l/p", "s1");
        offer.size = c.size;
        FileTransfer* transfer = table.Add(offer);
        ASSERT_TRUE(transfer);
        // Set by hand in place of the sender's opening request; otherwise Receive would answer
        // UnknownStream, as the first step of the test before shows.
        transfer->opened = true;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            int key = 0;
            std::string bytes;
            EXPECT_EQ(table.Receive("bob@l/p", "s1", std::to_string(i), c.blocks[i], key, bytes), c.results[i]) << i;
            // Holds for TooLong as well as Taken: the decoded bytes are handed out even when the
            // block passes the size.
            EXPECT_FALSE(bytes.empty());
        }
    }
}

// Block numbers wrap after 65535. A new transfer expects 0, and 65536 modulo 65536 is 0, so the
// first block is taken although its text is not "0".
TEST(FileTransfers, SequenceCountsModulo65536)
{
    FileTransferTable table;
    FileTransfer* transfer = table.Add(OfferOf("bob@l/p", "s1"));
    transfer->opened = true;
    int key = 0;
    std::string bytes;
    // 65536 reads as 0.
    EXPECT_EQ(table.Receive("bob@l/p", "s1", "65536", "AA==", key, bytes), FileTransferTable::Block::Taken);
    EXPECT_EQ(transfer->nextSeq, 1u);
    // Set directly to reach the wrap without sending 65535 blocks. The number due must then go
    // from 65535 to 0 and not to 65536, which no reduced number could ever equal.
    transfer->nextSeq = 65535;
    EXPECT_EQ(table.Receive("bob@l/p", "s1", "65535", "AA==", key, bytes), FileTransferTable::Block::Taken);
    EXPECT_EQ(transfer->nextSeq, 0u);
    EXPECT_EQ(table.Receive("bob@l/p", "s1", "0", "AA==", key, bytes), FileTransferTable::Block::Taken);
    EXPECT_EQ(transfer->nextSeq, 1u);
    // More digits than 64 bits can hold, so reading it must not overflow into the number due,
    // which is 1. Both its true remainder and that of the largest 64-bit value are 65535, so
    // neither exact nor capped reading makes it fit.
    EXPECT_EQ(table.Receive("bob@l/p", "s1", "99999999999999999999999999999999999", "AA==", key, bytes),
              FileTransferTable::Block::OutOfOrder);
}

}  // namespace
