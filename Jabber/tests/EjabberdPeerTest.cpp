// Sessions with a real ejabberd, started by the tests on 127.0.0.1 (peer kind "ejabberd" of
// Zel/net/tests/peers/peer.sh): a raw client over a Winsock socket, driven by our serialiser,
// parser, compression and SASL computations, signs in each way the server offers, binds, and reads
// its roster. Each session's server bytes are written to the build folder's JabberRecordings, from
// which tests/data took its recordings.
#include "Zel/net/tests/PeerSupport.h"

#include "Jabber/tests/XmppTestSession.h"

#include "Jabber/sasl/LegacyAuth.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef JABBER_RECORDING_DIR
#error "JABBER_RECORDING_DIR: the Unix path where the sessions' server bytes are written"
#endif

namespace {

using namespace XmppTest;

// A body with blanks at both ends, markup, quotes and a line break: what the server echoes must
// come back byte for byte.
const char kBody[] = "  Tom & Jerry: <hello> 'x' \"y\"\n  \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82  ";

// The servers, started side by side before the first test.
struct EjabberdPeers {
    // Each peer leaves a different way in: zlib offers DIGEST-MD5 and compression, plain is
    // without DIGEST-MD5, legacy also without PLAIN so that only jabber:iq:auth remains, and tls
    // speaks TLS from the first byte.
    PeerTest::LinuxPeer zlib, plain, legacy, tls;
    // Empty when all four started; otherwise the failure text of each one that did not, each
    // ending in a line break, in the order the threads reported.
    std::string failures;

    EjabberdPeers()
    {
        // The roster entry made here is what the compression test later expects to read back as
        // "Bob" in the group "Friends".
        std::vector<std::string> zlibOptions = {"zlib", "admin-extra", "user=alice:alicepw", "user=bob:bobpw",
                                                "ctl=add_rosteritem alice localhost bob localhost Bob Friends both"};
        std::vector<std::string> plainOptions = {"no-digest-md5", "user=alice:alicepw"};
        std::vector<std::string> legacyOptions = {"no-digest-md5", "no-plain", "user=alice:alicepw"};
        std::vector<std::string> tlsOptions = {"tls=" + PeerTest::TestCertDir() + "/localhost", "user=alice:alicepw"};
        // Guards failures, the one thing the four threads share; each works on a peer of its own.
        std::mutex lock;
        auto start = [&](PeerTest::LinuxPeer& peer, const std::vector<std::string>& options) {
            if (peer.Start("ejabberd", options)) return;
            std::lock_guard<std::mutex> hold(lock);
            failures += peer.Failure() + "\n";
        };
        // std::thread copies its arguments, so std::ref is what makes each thread start the member
        // itself. The options are copied, but start holds references to lock and this object,
        // which must outlive the threads.
        std::thread a(start, std::ref(zlib), zlibOptions), b(start, std::ref(plain), plainOptions),
            c(start, std::ref(legacy), legacyOptions), d(start, std::ref(tls), tlsOptions);
        // All four are joined before lock goes out of scope; destroying a std::thread that is
        // still joinable would end the program.
        a.join();
        b.join();
        c.join();
        d.join();
    }

    ~EjabberdPeers()
    {
        std::vector<std::thread> stopping;
        // The pointer is captured by value because the loop variable moves on while the earlier
        // threads still run. Stop is called on every peer, also on one whose start failed.
        for (PeerTest::LinuxPeer* peer : {&zlib, &plain, &legacy, &tls}) stopping.emplace_back([peer] { peer->Stop(); });
        for (std::thread& t : stopping) t.join();
    }
};

class EjabberdPeerTest : public PeerTest::SharedPeers<EjabberdPeers> {
protected:
    // The result of CreateDirectoryW is ignored because the folder usually exists from an earlier
    // recording; if it could not be made, the write fails and is reported. Only the last folder of
    // the path is created, so its parent must exist.
    static void Record(const std::string& name, const std::string& wire)
    {
        std::string dir = JABBER_RECORDING_DIR;
        CreateDirectoryW(PeerTest::DosPath(dir).c_str(), nullptr);
        EXPECT_TRUE(PeerTest::WriteTextFile(dir + "/" + name, wire)) << name;
    }
};

// The counter is raised before use and shared by reference with the session's other requests, so
// each iq on the stream has its own id. The result is null when no answer came, which callers
// check.
std::unique_ptr<XmlElement> RosterGet(Client& client, unsigned& counter)
{
    XmlElement get;
    MakeIq(&get, "get", ++counter);
    AddQuery(&get, "jabber:iq:roster");
    return Ask(client, get);
}

// Sends kBody to ourselves and reads it back: the body the server delivered.
std::string EchoBody(Client& client, const std::string& fullJid)
{
    // Addressed to the full JID, the message is routed back to this same session. Its id holds a
    // quote and an ampersand, so attribute escaping is tried in both directions as well. A step
    // that fails returns a text in brackets, which can't equal kBody and so shows in the caller's
    // comparison where it stopped.
    XmlElement message("message");
    SetAttribute(&message, "to", fullJid);
    SetAttribute(&message, "type", "chat");
    SetAttribute(&message, "id", "m'1&2");
    AddTextChild(&message, "body", kBody);
    if (!client.Send(message)) return "(not sent)";
    std::unique_ptr<XmlElement> echoed = client.NextStanza("message");
    if (!echoed) return "(none came)";
    EXPECT_EQ(*GetAttribute(echoed.get(), "id"), "m'1&2");
    const XmlElement* body = FindChild(echoed.get(), "body");
    return body ? body->text : "(no body)";
}

// Ends the stream; true when the server ended its own.
bool Close(Client& client)
{
    if (!client.SendText("</stream:stream>")) return false;
    // Stanzas still on their way when we end our side are skipped: two stanzas and then the
    // server's end tag give true. An event of another kind, such as a lost connection, gives
    // false.
    for (;;) {
        XmlEvent event = client.Next();
        if (event.kind == XmlEvent::StreamClosed) return true;
        if (event.kind != XmlEvent::Stanza) return false;
    }
}

// The order is fixed by the protocol: authentication, then compression, then binding, with a new
// stream opened after compression is agreed.
TEST_F(EjabberdPeerTest, DigestMd5ThenCompressionBindAndRoster)
{
    Client client(Connect(peers->zlib.Port()));
    std::string failure;
    std::unique_ptr<XmlElement> features = SignIn(client, "DIGEST-MD5", failure);
    ASSERT_TRUE(features) << failure;
    const XmlElement* zlib = FindChild(FindChild(features.get(), "compression"), "method");
    ASSERT_TRUE(zlib && zlib->text == "zlib") << Serialize(*features);
    // The request itself still goes out uncompressed. Our sending switches over only once
    // "compressed" has arrived, as the server reads plain bytes up to that point.
    ASSERT_TRUE(client.PrepareCompression());
    XmlElement compress("compress");
    SetAttribute(&compress, "xmlns", "http://jabber.org/protocol/compress");
    AddTextChild(&compress, "method", "zlib");
    ASSERT_TRUE(client.Send(compress));
    ASSERT_TRUE(client.NextStanza("compressed")) << client.Failure();
    client.StartSendingCompressed();

    // Compression starts the stream afresh, so the features are read again, and compression is no
    // longer among them.
    features = OpenStream(client);
    ASSERT_TRUE(features) << client.Failure();
    EXPECT_EQ(FindChild(features.get(), "compression"), nullptr);
    unsigned counter = 0;
    std::string jid = BindAndOpenSession(client, counter);
    ASSERT_EQ(jid, "alice@localhost/zel") << client.Failure();

    // Roster items whose names and groups need escaping on the way out and decoding on the way in.
    struct Item {
        const char* jid;
        const char* name;
        const char* group;
    } items[] = {
        {"carol@localhost", "Carol & \"Co\" <ltd>", "Work's"},
        {"dave@localhost", "\xd0\x94\xd0\xb5\xd0\xb9\xd0\xb2", "Friends"},
    };
    // Each set is answered before the next is sent, so the roster read afterwards must hold both
    // items beside bob.
    for (const Item& item : items) {
        XmlElement set;
        MakeIq(&set, "set", ++counter);
        XmlElement* entry = AddChild(AddQuery(&set, "jabber:iq:roster"), "item");
        SetAttribute(entry, "jid", item.jid);
        SetAttribute(entry, "name", item.name);
        AddTextChild(entry, "group", item.group);
        std::unique_ptr<XmlElement> done = Ask(client, set);
        ASSERT_TRUE(done) << client.Failure();
        EXPECT_EQ(*GetAttribute(done.get(), "type"), "result");
    }
    std::unique_ptr<XmlElement> roster = RosterGet(client, counter);
    ASSERT_TRUE(roster) << client.Failure();
    const XmlElement* query = FindChild(roster.get(), "query");
    const XmlElement* bob = FindChildWithAttribute(query, "item", "jid", "bob@localhost");
    ASSERT_TRUE(bob) << Serialize(*roster);
    EXPECT_EQ(*GetAttribute(bob, "name"), "Bob");
    EXPECT_EQ(FindChild(bob, "group")->text, "Friends");
    // The comparison is with the unescaped originals: Carol & "Co" <ltd> travels as entities and
    // must come back as the same characters.
    for (const Item& item : items) {
        const XmlElement* found = FindChildWithAttribute(query, "item", "jid", item.jid);
        ASSERT_TRUE(found) << item.jid;
        EXPECT_EQ(*GetAttribute(found, "name"), item.name);
        EXPECT_EQ(FindChild(found, "group")->text, item.group);
    }

    EXPECT_EQ(EchoBody(client, jid), kBody);
    EXPECT_TRUE(Close(client)) << client.Failure();
    // Recorded after Close, so the bytes include the server's own end of stream.
    Record("ejabberd-zlib-session.bin", client.Wire());
}

TEST_F(EjabberdPeerTest, PlainWhenDigestMd5IsOff)
{
    {
        // The wrong password gets a connection of its own, so the good sign-in starts on a fresh
        // stream and the recording holds that session alone.
        Client refused(Connect(peers->plain.Port()));
        std::unique_ptr<XmlElement> features = OpenStream(refused);
        ASSERT_TRUE(features) << refused.Failure();
        EXPECT_FALSE(Offers(features.get(), "DIGEST-MD5"));
        std::unique_ptr<XmlElement> verdict = SignInPlain(refused, "alice", "wrong");
        ASSERT_TRUE(verdict) << refused.Failure();
        EXPECT_EQ(verdict->name, "failure");
        EXPECT_TRUE(FindChild(verdict.get(), "not-authorized")) << Serialize(*verdict);
    }

    Client client(Connect(peers->plain.Port()));
    std::string failure;
    std::unique_ptr<XmlElement> features = SignIn(client, "PLAIN", failure);
    ASSERT_TRUE(features) << failure;
    // Only the zlib peer was started with the compression option.
    EXPECT_EQ(FindChild(features.get(), "compression"), nullptr);
    unsigned counter = 0;
    std::string jid = BindAndOpenSession(client, counter);
    ASSERT_EQ(jid, "alice@localhost/zel") << client.Failure();
    EXPECT_EQ(EchoBody(client, jid), kBody);
    std::unique_ptr<XmlElement> roster = RosterGet(client, counter);
    ASSERT_TRUE(roster) << client.Failure();
    EXPECT_EQ(*GetAttribute(FindChild(roster.get(), "query"), "xmlns"), "jabber:iq:roster");
    EXPECT_TRUE(Close(client)) << client.Failure();
    Record("ejabberd-plain-session.bin", client.Wire());
}

TEST_F(EjabberdPeerTest, LegacyDigestWhenSaslIsOff)
{
    Client client(Connect(peers->legacy.Port()));
    std::string streamId;
    // The stream id is kept because the digest below is computed from it and the password; an id
    // from another stream would not match.
    std::unique_ptr<XmlElement> features = OpenStream(client, &streamId);
    ASSERT_TRUE(features) << client.Failure();
    EXPECT_FALSE(Offers(features.get(), "DIGEST-MD5"));
    EXPECT_FALSE(Offers(features.get(), "PLAIN"));
    ASSERT_TRUE(FindChild(features.get(), "auth")) << Serialize(*features);
    ASSERT_FALSE(streamId.empty());

    unsigned counter = 0;
    XmlElement get;
    MakeIq(&get, "get", ++counter);
    // Asking with the username alone makes the server list the fields it wants, which must include
    // the digest and resource sent next.
    AddTextChild(AddQuery(&get, "jabber:iq:auth"), "username", "alice");
    std::unique_ptr<XmlElement> fields = Ask(client, get);
    ASSERT_TRUE(fields) << client.Failure();
    const XmlElement* offered = FindChild(fields.get(), "query");
    ASSERT_TRUE(FindChild(offered, "digest")) << Serialize(*fields);
    ASSERT_TRUE(FindChild(offered, "resource")) << Serialize(*fields);

    // Both attempts use one stream and one stream id, so a refusal must leave the session usable.
    // The right password comes last because the roster request needs a signed-in session.
    for (const char* password : {"wrong", "alicepw"}) {
        XmlElement set;
        MakeIq(&set, "set", ++counter);
        XmlElement* query = AddQuery(&set, "jabber:iq:auth");
        AddTextChild(query, "username", "alice");
        AddTextChild(query, "digest", Sasl::LegacyAuthDigest(streamId, password));
        // The resource is given with the sign-in here, so no separate binding follows.
        AddTextChild(query, "resource", "zel");
        std::unique_ptr<XmlElement> result = Ask(client, set);
        ASSERT_TRUE(result) << client.Failure();
        // "wrong" must give "error" and "alicepw" must give "result". The std::string makes this a
        // comparison of text; two const char pointers would be compared by address.
        EXPECT_EQ(*GetAttribute(result.get(), "type"), std::string(password) == "wrong" ? "error" : "result")
            << Serialize(*result);
    }
    std::unique_ptr<XmlElement> roster = RosterGet(client, counter);
    ASSERT_TRUE(roster) << client.Failure();
    EXPECT_EQ(*GetAttribute(roster.get(), "type"), "result");
    EXPECT_TRUE(Close(client)) << client.Failure();
}

TEST_F(EjabberdPeerTest, DirectTlsWithTheTestCertificate)
{
    // A test CA that is not trusted is reported here in its own words, before any connection is
    // made.
    ASSERT_TRUE(PeerTest::IsTestCATrusted()) << PeerTest::TestCAFailure();
    SOCKET s = Connect(peers->tls.Port());
    std::unique_ptr<CSecureChannel> secure(new CSecureChannel(CSecureChannel::ProtocolIdForMode(1)));
    // Prepare comes before Handshake, and both return 0 on success. The handshake finishes before
    // any XMPP is sent, under the name the peer's certificate files carry.
    ASSERT_EQ(secure->Prepare(), 0);
    ASSERT_EQ(secure->Handshake(s, CZELString(L"localhost"), nullptr, 0), 0);
    // The client takes over the finished channel; secure is empty from here on, and all later
    // traffic goes through client.
    Client client(s, std::move(secure));
    std::string failure;
    ASSERT_TRUE(SignIn(client, "DIGEST-MD5", failure)) << failure;
    unsigned counter = 0;
    EXPECT_EQ(BindAndOpenSession(client, counter), "alice@localhost/zel") << client.Failure();
    std::unique_ptr<XmlElement> roster = RosterGet(client, counter);
    ASSERT_TRUE(roster) << client.Failure();
    EXPECT_TRUE(Close(client)) << client.Failure();
}

// A control request that fails says how, then what the command printed: the fixtures that make
// their accounts this way show it when they cannot start.
TEST_F(EjabberdPeerTest, AFailedControlRequestSaysHowItFailed)
{
    std::string output;
    EXPECT_TRUE(peers->plain.Control("status", &output)) << output;
    // alice was already registered when the peer started, so a second registration must fail.
    EXPECT_FALSE(peers->plain.Control("register alice localhost again", &output));
    // With position 0, rfind can match only at the very start, so this is a prefix test. As output
    // still held the answer to "status", it also requires Control to replace the old text. The
    // status number itself is left open.
    EXPECT_EQ(output.rfind("ejabberdctl register alice localhost again: ended with status ", 0), 0u) << output;
    EXPECT_NE(output.find("alice"), std::string::npos) << "what the command printed follows: " << output;

    // A peer that was never started must refuse with this exact text, again replacing what output
    // held.
    PeerTest::LinuxPeer never;
    EXPECT_FALSE(never.Control("status", &output));
    EXPECT_EQ(output, "ejabberdctl status: the peer is not running\n");
}

}  // namespace
