// New-mail notices: the alert of each described message, the link's encoding and signature.
#include "Jabber/account/MailNotice.h"

#include "Jabber/tests/StanzaText.h"
#include "ZELCommon/MD5.h"

#include <gtest/gtest.h>

namespace {

// The line break inside the second label belongs to the label. The breaks before it and before the
// subject label are in neither text, so MailNoticeAlerts has to add them itself.
const MailNoticeLabels kLabels{L"Acc.: ", L"E-mail received\r\nFrom: ", L"Subject: "};

// Wraps inner in a presence with one mail notice and returns its alerts in order. inner goes in as
// raw XML, so a caller escapes text itself, as in "Hi &amp; bye".
std::vector<std::wstring> Alerts(const std::string& inner, const std::wstring& account = L"alice")
{
    std::unique_ptr<XmlElement> presence =
        JabberTest::ParseStanza("<presence><x xmlns='zel:mail:notify'>" + inner + "</x></presence>");
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // here and the next line leaves before the null tree is read.
    EXPECT_TRUE(presence);
    if (!presence) return {};
    // FindChild gives a pointer into the tree that presence owns, so the tree has to live until
    // the alerts are built.
    return MailNoticeAlerts(*FindChild(presence.get(), "x"), kLabels, account);
}

// Spells the labels out again instead of reading kLabels, so the order of the pieces and the
// breaks between them are checked as one whole text.
std::wstring Alert(const std::wstring& account, const std::wstring& from, const std::wstring& subject)
{
    return L"Acc.: " + account + L"\r\nE-mail received\r\nFrom: " + from + L"\r\nSubject: " + subject;
}

// The sender is the last child of senders: with 'one' and 'two' the alert names 'two', and with a
// sender followed by another element there is no alert at all. A message that fails this is
// skipped alone; the next one still gives its alert.
TEST(MailNotice, OneAlertPerDescribedMessage)
{
    const std::string message = "<message><senders><sender address='bob@mail.example'/></senders>"
                                "<subject>Hi &amp; bye</subject></message>";
    struct Case {
        const char* name;
        std::string inner;
        std::wstring account;
        std::vector<std::wstring> alerts;
    } cases[] = {
        {"one message", message, L"alice", {Alert(L"alice", L"bob@mail.example", L"Hi & bye")}},
        {"three messages, each its own", message + message + message, L"alice",
         std::vector<std::wstring>(3, Alert(L"alice", L"bob@mail.example", L"Hi & bye"))},
        {"unread suppresses all", "<unread/>" + message + message, L"alice", {}},
        {"no subject: the label ends the text",
         "<message><senders><sender address='c@d'/></senders></message>", L"alice", {Alert(L"alice", L"c@d", L"")}},
        {"the sender is the k-th of k children", "<message><senders><sender address='one'/><sender address='two'/>"
                                                 "</senders><subject>s</subject></message>",
         L"alice", {Alert(L"alice", L"two", L"s")}},
        {"k-th child is not a sender", "<message><senders><sender address='a'/><other/></senders></message>", L"alice",
         {}},
        {"no senders", "<message><subject>s</subject></message>" + message, L"alice",
         {Alert(L"alice", L"bob@mail.example", L"Hi & bye")}},
        // Every piece is joined: a missing one is empty and does not cut the text short.
        {"empty account name", message, L"", {Alert(L"", L"bob@mail.example", L"Hi & bye")}},
        {"sender without address", "<message><senders><sender/></senders><subject>s</subject></message>", L"alice",
         {Alert(L"alice", L"", L"s")}},
        {"non-ASCII subject", "<message><senders><sender address='a'/></senders><subject>\xd0\x9f\xd1\x80\xd0\xb8</subject></message>",
         L"alice", {Alert(L"alice", L"a", L"\x041f\x0440\x0438")}},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT_EQ, so the row's name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Alerts(c.inner, c.account), c.alerts);
    }
}

// A notice is the server's to write, shown as bubbles one after another: one describing thousands
// of messages gives the first MaxAlerts, and an address or a subject longer than a bubble holds is
// cut to MaxAlertFieldUnits and an ellipsis, never inside an emoji.
TEST(MailNotice, AFloodOfMessagesOrWordsIsBounded)
{
    const std::string message = "<message><senders><sender address='bob@mail.example'/></senders>"
                                "<subject>Hi</subject></message>";
    std::string many;
    for (int i = 0; i < 20000; ++i) many += message;
    // The limit counts wchar_t units of the text alone. The ellipsis comes on top, so a field that
    // was cut is limit + 1 units long, while one of exactly limit units stays whole and gets no
    // ellipsis.
    const size_t limit = MaxAlertFieldUnits;
    // Four bytes in UTF-8 but two units in UTF-16. After limit - 1 letters its first half would be
    // the last unit that fits and its second half would be lost, so the cut moves back one unit
    // and the text ends after limit - 1 letters and the ellipsis.
    const std::string emoji = "\xf0\x9f\x98\x80";
    struct Case {
        const char* name;
        std::string inner;
        std::vector<std::wstring> alerts;
    } cases[] = {
        {"twenty thousand messages", many,
         std::vector<std::wstring>(MaxAlerts, Alert(L"alice", L"bob@mail.example", L"Hi"))},
        {"a subject of a megabyte",
         "<message><senders><sender address='a'/></senders><subject>" + std::string(1 << 20, 's') + "</subject></message>",
         {Alert(L"alice", L"a", std::wstring(limit, L's') + L"\x2026")}},
        {"a subject just at the limit",
         "<message><senders><sender address='a'/></senders><subject>" + std::string(limit, 's') + "</subject></message>",
         {Alert(L"alice", L"a", std::wstring(limit, L's'))}},
        {"an address as long as an attribute may be",
         "<message><senders><sender address='" + std::string(1000, 'b') + "'/></senders></message>",
         {Alert(L"alice", std::wstring(limit, L'b') + L"\x2026", L"")}},
        {"an emoji across the cut",
         "<message><senders><sender address='a'/></senders><subject>" + std::string(limit - 1, 's') + emoji +
             "</subject></message>",
         {Alert(L"alice", L"a", std::wstring(limit - 1, L's') + L"\x2026")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Alerts(c.inner), c.alerts);
    }
}

// The text is turned into UTF-8 and each byte other than a letter, a digit, '-' or '.' becomes '%'
// and two lowercase hex digits. U+00E9 is the bytes C3 A9, hence "%c3%a9"; a tab is 9, written
// "%09" and not "%9". Half of a surrogate pair has no UTF-8 form and becomes U+FFFD, the bytes EF
// BF BD.
TEST(MailNotice, UrlEncodeWritesTwoDigitsAndRealUtf8)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"azAZ09-.", L"azAZ09-."},
        {L"a b", L"a%20b"},
        {L"a@b", L"a%40b"},
        {L"\t", L"%09"},
        {L"\x01", L"%01"},
        {L"/_~", L"%2f%5f%7e"},
        {L"\x00e9", L"%c3%a9"},
        {L"\x4e2d", L"%e4%b8%ad"},
        {L"\xd83d\xde00", L"%f0%9f%98%80"},  // one character beyond 16 bits
        {L"\xd83d", L"%ef%bf%bd"},           // a half alone
        {L"\xde00x", L"%ef%bf%bdx"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out);
}

TEST(MailNotice, LinkIsSignedWithTheJidAndPassword)
{
    // The space and '@' must be encoded in the user parameter yet enter the hash as they are. The
    // accented letter shows that the password is hashed as UTF-8 bytes, not as wide characters.
    const std::wstring link = WebMailLinkFor(L"al ice@zel.example", L"p\x00e9");
    const size_t user = link.find(L"/reg/test?user=al%20ice%40zel.example&hash=");
    // The positions computed below mean nothing when this part is missing, so the test stops here.
    ASSERT_NE(user, std::wstring::npos) << std::string(link.begin(), link.end());
    // "&hash=" has 6 characters, so hashAt is the first digit of the hash.
    const size_t hashAt = link.find(L"&hash=") + 6;
    // An MD5 digest has 16 bytes, two hex digits each. Finding "&project=" right after the 32nd
    // digit shows that the hash is neither shorter nor longer.
    const std::wstring hash = link.substr(hashAt, 32);
    EXPECT_EQ(link.substr(hashAt + 32, 9), L"&project=");
    EXPECT_NE(link.find(L"&retpath="), std::wstring::npos);
    // MD5 of the service's key, the JID, "|" and the password in UTF-8.
    const std::string input = std::string("zel-mail-key-2009") + "al ice@zel.example|p\xc3\xa9";
    unsigned char digest[CMD5::DigestSize];
    CMD5::Hash(input.data(), unsigned(input.size()), digest);
    std::wstring expected;
    // The bytes must be unsigned for the shift to give an index from 0 to 15: 0xA7 gives 'a' from
    // the high half and '7' from the low one.
    for (unsigned char b : digest) {
        expected += L"0123456789abcdef"[b >> 4];
        expected += L"0123456789abcdef"[b & 15];
    }
    EXPECT_EQ(hash, expected);
    // Another password, another signature.
    EXPECT_NE(WebMailLinkFor(L"al ice@zel.example", L"other"), link);
}

}  // namespace
