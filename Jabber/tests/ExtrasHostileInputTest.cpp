// Stanzas a hostile peer may send, through every reader of vCards, mail notices and file offers:
// none crashes, and each takes only what it may.
#include "Jabber/account/FileTransfers.h"
#include "Jabber/account/MailNotice.h"
#include "Jabber/account/VCardFields.h"

#include "Jabber/tests/StanzaText.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Feeds hostile XML directly to FillVCardValues, MailNoticeAlerts and ReadFileOffer, with no
// account or connection involved. Each text is wrapped in an iq and parsed; the iq's first child
// goes to the vCard and mail readers, while the offer reader gets the whole iq. This class takes
// the place of the vCard storage: it has no values to give, and records how much was written and
// how long the longest text was. The second test measures no time itself, so a reader that walks
// its children repeatedly shows only as a very long run.
class CountingValues : public VCardValues {
public:
    bool GetString(const wchar_t*, CZELString&) override { return false; }
    void SetString(const wchar_t* key, const CZELString& value) override
    {
        ++writes;
        longest = std::max(longest, value.GetLength());
        keys[key] = true;
    }
    bool GetNumber(const wchar_t*, int, int&) override { return false; }
    void SetNumber(const wchar_t* key, int bits, int value) override
    {
        ++writes;
        // A 16-bit number may be 0 to 65535, and any other width is held to a byte, 0 to 255. A
        // birthday year of 99999999999999999999 must therefore be dropped or brought into range
        // before it gets here.
        EXPECT_TRUE(bits == 16 ? value >= 0 && value <= 0xFFFF : value >= 0 && value <= 0xFF);
        keys[key] = true;
    }
    int writes = 0;
    int longest = 0;
    std::map<std::wstring, bool> keys;
};

TEST(ExtrasHostileInput, ReadersTakeOnlyWhatTheyMay)
{
    // Thirty addresses, one inside the other, with the only street in the innermost. The outermost
    // has a HOME mark but no street of its own.
    const std::string deep = [] {
        std::string open, close;
        for (int i = 0; i < 30; ++i) {
            open += "<ADR><HOME/>";
            close = "</ADR>" + close;
        }
        return open + "<STREET>x</STREET>" + close;
    }();
    const std::string hostile[] = {
        "<x/>",
        "<x><message/><message><senders/></message><message><senders><sender/></senders></message></x>",
        "<x><message><senders><sender address=''/></senders><subject/></message></x>",
        "<x><BDAY>99999999999999999999-1-1</BDAY><BDAY>1-99999999999-1</BDAY><BDAY>--</BDAY><BDAY>1--1</BDAY>"
        "<BDAY>1-1-</BDAY><BDAY>a-b-c</BDAY><GENDER/><TEL/><TEL><NUMBER/></TEL><EMAIL><USERID/><WORK/></EMAIL>"
        "<ADR/><ADR><HOME/></ADR><ORG/><N/><DESC>\n\n\n</DESC></x>",
        "<x><ADR><HOME/><STREET>" + std::string(5000, 'a') + "</STREET><EXTADD>" + std::string(5000, 'b') +
            "</EXTADD></ADR></x>",
        "<x>" + deep + "</x>",
        "<x><si xmlns='http://jabber.org/protocol/si'/></x>",
    };
    for (const std::string& inner : hostile) {
        // Cut to 80 characters because some of these texts run past 10000.
        SCOPED_TRACE(inner.substr(0, 80));
        std::unique_ptr<XmlElement> stanza = JabberTest::ParseStanza("<iq type='set' from='a@b/c' id='1'>" + inner + "</iq>");
        ASSERT_TRUE(stanza);
        const XmlElement& x = *FirstChild(stanza.get());
        CountingValues values;
        FillVCardValues(x, values);
        // A loose bound for all inputs: street and extra address joined uncut would pass 10000.
        // The exact cut is checked after the loop.
        EXPECT_LE(values.longest, 5000);
        MailNoticeAlerts(x, MailNoticeLabels{L"a", L"b", L"c"}, L"n");
        FileOffer offer;
        EXPECT_NE(ReadFileOffer(*stanza, offer), OfferVerdict::Good);
    }

    // A street is kept to 127 characters however long it comes.
    std::unique_ptr<XmlElement> stanza = JabberTest::ParseStanza(
        "<vCard><ADR><HOME/><STREET>" + std::string(5000, 'a') + "</STREET><EXTADD>b</EXTADD></ADR></vCard>");
    ASSERT_TRUE(stanza);
    CountingValues values;
    FillVCardValues(*stanza, values);
    // The extra address is a single letter, so only the cut street can give 127.
    EXPECT_EQ(values.longest, 127);
    // Nothing nested deeper than the vCard's own fields is read.
    std::unique_ptr<XmlElement> nested = JabberTest::ParseStanza("<vCard>" + deep + "</vCard>");
    ASSERT_TRUE(nested);
    CountingValues none;
    FillVCardValues(*nested, none);
    // Not even the HOME marks may cause a write.
    EXPECT_EQ(none.writes, 0);
}

// A stanza of as many children as the parser lets through: each reader walks them once (asking for the
// n-th child, n = 1, 2, ..., walked them again for every n and took minutes).
TEST(ExtrasHostileInput, ManyChildrenAreWalkedOnce)
{
    // Asking for the n-th child each time would take about 11 billion steps here (150000 * 150001
    // / 2).
    const int n = 150000;
    auto many = [n](const std::string& child) {
        std::string out;
        out.reserve(child.size() * size_t(n));
        for (int i = 0; i < n; ++i) out += child;
        return out;
    };
    // Left open, as is the form below; each case adds the closing tags.
    const std::string si = "<si xmlns='http://jabber.org/protocol/si' id='s'>";
    const std::string file = "<file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='a' size='1'/>";
    const std::string form = "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data'>"
                             "<field var='stream-method'>";
    const std::string ibb = "<option><value>http://jabber.org/protocol/ibb</value></option>";
    struct Case {
        const char* name;
        std::string inner;
        int alerts;
        OfferVerdict verdict;
    } cases[] = {
        {"mail messages without senders", "<x>" + many("<message/>") + "</x>", 0, OfferVerdict::Ignored},
        {"files in another namespace", si + many("<file/>") + "</si>", 0, OfferVerdict::Malformed},
        {"options, the usable one last", si + file + form + many("<option/>") + ibb + "</field></x></feature></si>",
         0, OfferVerdict::Good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XmlElement> stanza =
            JabberTest::ParseStanza("<iq type='set' from='a@b/c' id='1'>" + c.inner + "</iq>");
        ASSERT_TRUE(stanza);
        // The offers go through the mail reader too, and must raise no alert.
        EXPECT_EQ(int(MailNoticeAlerts(*FirstChild(stanza.get()), MailNoticeLabels{L"a", L"b", L"c"}, L"n").size()),
                  c.alerts);
        FileOffer offer;
        EXPECT_EQ(ReadFileOffer(*stanza, offer), c.verdict);
    }
}

}  // namespace
