// Secure connections: the server certificate checks on their own, and whole connections to real
// TLS echo servers on 127.0.0.1 (openssl, through socat), directly and through a real SOCKS5 proxy.

#include "Zel/net/tests/NetTestSupport.h"
#include "Zel/net/tests/PeerSupport.h"

#include "Zel/net/SecureChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace NetTest;

namespace {

using PeerTest::LoadCertificate;

// The real peers the secure tests share; started once for the suite.
struct SecurePeers : PeerTest::PeerSet {
    PeerTest::LinuxPeer good;       // the test CA's certificate for localhost and 127.0.0.1
    PeerTest::LinuxPeer wrongName;  // the test CA's certificate for another name
    PeerTest::LinuxPeer untrusted;  // a certificate for localhost from a CA nobody trusts
    PeerTest::LinuxPeer socks5;
    PeerTest::LinuxPeer oneName;    // the good certificate, refusing any server name but localhost
    PeerTest::LinuxPeer closeWatch;  // tells how each connection ended

    SecurePeers()
    {
        if (!PeerTest::IsTestCATrusted()) failures += PeerTest::TestCAFailure() + "\n";
        Start(good, "tls-echo", {PeerTest::TestCertDir(), "localhost"});
        Start(oneName, "tls-front", {PeerTest::TestCertDir() + "/localhost", "localhost"});
        Start(closeWatch, "tls-close-watch", {PeerTest::TestCertDir(), "localhost"});
        Start(wrongName, "tls-echo", {PeerTest::TestCertDir(), "wrongname"});
        Start(untrusted, "tls-echo", {PeerTest::TestCertDir(), "untrusted"});
        Start(socks5, "dante-socks5");
    }
};

class Secure : public PeerTest::SharedPeers<SecurePeers, ConnectionFixture> {};

// Sends data in pieces and waits until it has all come back.
bool EchoesBack(IConnectionManager& manager, OwnerQueue& owner, CConnection* connection, const std::string& data)
{
    size_t before = owner.Received().size();
    for (size_t offset = 0, piece = 1; offset < data.size(); offset += piece, piece = piece * 3 + 1) {
        piece = std::min(piece, data.size() - offset);
        if (manager.Send(connection, data.data() + offset, int(piece), 0) != int(piece)) return false;
    }
    if (!owner.WaitForReceived(before + data.size(), 60000)) return false;
    return owner.Received().substr(before) == data;
}

}  // namespace

TEST(SecureChannel, EachSecureModeHasItsProtocolId)
{
    EXPECT_EQ(CSecureChannel::ProtocolIdForMode(SECURE_SSL), 3);
    EXPECT_EQ(CSecureChannel::ProtocolIdForMode(SECURE_TLS), 4);
    // Modes the preferences never offer take the newer protocol.
    EXPECT_EQ(CSecureChannel::ProtocolIdForMode(7), 4);
}

TEST(SecureChannel, TheServerCertificateMustChainToATrustedRootAndNameTheHost)
{
    ASSERT_TRUE(PeerTest::IsTestCATrusted()) << PeerTest::TestCAFailure();
    const struct {
        const char* certificate;
        std::wstring host;
        int verdict;
    } cases[] = {
        {"localhost", L"localhost", 0},
        {"localhost", L"LocalHost", 0},
        {"localhost", L"127.0.0.1", 0},
        {"localhost", L"127.0.0.2", int(CERT_E_CN_NO_MATCH)},
        {"localhost", L"::1", int(CERT_E_CN_NO_MATCH)},
        {"wrongname", L"127.0.0.1", int(CERT_E_CN_NO_MATCH)},
        {"localhost", L"other.example", int(CERT_E_CN_NO_MATCH)},
        {"localhost", L"", int(CERT_E_CN_NO_MATCH)},
        {"wrongname", L"wrong.zel.invalid", 0},
        {"wrongname", L"localhost", int(CERT_E_CN_NO_MATCH)},
        {"untrusted", L"localhost", int(CERT_E_UNTRUSTEDROOT)},
        // A zero unit would end the name where the platform reads it: the name before it is not
        // the one asked for.
        {"localhost", std::wstring(L"localhost\0.evil.example", 23), int(CERT_E_CN_NO_MATCH)},
        {"localhost", std::wstring(L"127.0.0.1\0", 10), int(CERT_E_CN_NO_MATCH)},
        {"wrongname", std::wstring(L"wrong.zel.invalid\0x", 19), int(CERT_E_CN_NO_MATCH)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " for " + testing::PrintToString(c.host));
        PCCERT_CONTEXT certificate = LoadCertificate(c.certificate);
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(CSecureChannel::VerifyServerCertificate(certificate, CZELString(c.host.c_str(), int(c.host.size()))),
                  c.verdict);
        CertFreeCertificateContext(certificate);
    }
    EXPECT_NE(CSecureChannel::VerifyServerCertificate(nullptr, L"localhost"), 0);
}

// A server name of thousands of units (a damaged settings file, a server's redirect) is quoted cut
// to a line, as peers' texts are cut, in the texts that tell why a handshake failed.
TEST(SecureChannel, FailureTextsQuoteAVeryLongNameCut)
{
    const std::wstring cut = std::wstring(200, L'n') + L"\x2026";
    const struct {
        const char* name;
        std::wstring host;
        std::wstring quoted;
    } names[] = {
        {"just short enough", std::wstring(200, L'n'), std::wstring(200, L'n')},
        {"one unit over", std::wstring(201, L'n'), cut},
        {"thousands of units", std::wstring(5000, L'n'), cut},
        {"past what a text can hold", std::wstring(65000, L'n'), cut},
        {"an emoji across the cut", std::wstring(199, L'n') + L"\xD83D\xDE00" + std::wstring(50, L'n'),
         std::wstring(199, L'n') + L"\x2026"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        const CZELString host(n.host.c_str(), int(n.host.size()));
        EXPECT_EQ(Text(CSecureChannel::FailureText(int(CERT_E_CN_NO_MATCH), host)),
                  L"the server's certificate is not for \"" + n.quoted + L"\"");
        EXPECT_EQ(Text(CSecureChannel::FailureText(int(SEC_E_ILLEGAL_MESSAGE), host)),
                  L"the server refused the handshake for \"" + n.quoted + L"\" (code 0x80090326)");
    }
}

TEST(SecureChannel, NothingIsSentOrReceivedBeforeTheHandshake)
{
    CSecureChannel channel(4);
    EXPECT_NE(channel.Send(INVALID_SOCKET, "x", 1), 0);
    char buffer[16];
    EXPECT_EQ(channel.Receive(INVALID_SOCKET, buffer, sizeof buffer, true), SOCKET_ERROR);
    // No credentials yet: no handshake either.
    EXPECT_NE(channel.Handshake(INVALID_SOCKET, L"localhost", nullptr, 0), 0);
}

TEST_F(Secure, ATrustedServerForTheHostWorksInBothModes)
{
    for (int mode : {SECURE_TLS, SECURE_SSL}) {
        SCOPED_TRACE(mode);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ASSERT_EQ(manager.Connect(connection, To(L"localhost", peers->good.Port(), mode)), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
        ASSERT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, 0) << Describe(queue.Messages());
        EXPECT_TRUE(EchoesBack(manager, queue, connection, PatternBytes(1 << 20, unsigned(mode))));
        ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanEnd(
            queue, connection,
            {L"Connect to network", L"Address translation", L"Connect to localhost", L"Init secure connection"}));
        for (const CmMessage& m : queue.OfCode(CM_DATA_RECEIVED)) {
            EXPECT_GE(m.value, 1);
            EXPECT_LE(m.value, CConnection::MaxChunk);
        }
        manager.DestroyConnection(connection);
    }
}

// Closing an open connection ends it in order: the peer gets TLS's close_notify before the stream
// ends, so it can tell the end from a connection cut short, and what was sent just before arrives.
TEST_F(Secure, ClosingEndsTheChannelWithCloseNotify)
{
    OwnerQueue queue(bus, manager);
    CConnection* connection = manager.CreateConnection(queue.Handle());
    ASSERT_EQ(manager.Connect(connection, To(L"localhost", peers->closeWatch.Port(), SECURE_TLS)), 0);
    ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
    ASSERT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, 0) << Describe(queue.Messages());
    EXPECT_TRUE(EchoesBack(manager, queue, connection, "the last words"));
    const std::string last = "sent right before the close";
    ASSERT_EQ(manager.Send(connection, last.data(), int(last.size()), 0), int(last.size()));
    const ULONGLONG closed = GetTickCount64();
    manager.Close(connection);
    ASSERT_TRUE(queue.WaitFor(CM_DISCONNECTED, 1, 10000));
    EXPECT_LT(GetTickCount64() - closed, 2000u) << "the peer's own end came at once";
    std::string ends;
    for (int i = 0; i < 250 && ends.empty(); ++i, Sleep(20))
        ends = PeerTest::ReadTextFile(peers->closeWatch.RunDir() + "/closes.log");
    EXPECT_EQ(ends, "close_notify\n");
    manager.DestroyConnection(connection);
}

// A TLS 1.2 server that asks to renegotiate (its HelloRequest) mid-connection: a second handshake,
// which could bring another certificate, is not taken part in. Unanswered, the server waits for the
// client's hello and the client for the server's data; so the channel ends at once instead, with
// SEC_I_RENEGOTIATE as the reason, after what came before the request.
TEST_F(Secure, AServerThatAsksToRenegotiateEndsTheChannelAtOnce)
{
    PeerTest::LinuxPeer peer;
    ASSERT_TRUE(peer.Start("tls-renegotiate", {PeerTest::TestCertDir(), "localhost", "tls1_2"})) << peer.Failure();
    OwnerQueue queue(bus, manager);
    CConnection* connection = manager.CreateConnection(queue.Handle());
    ASSERT_EQ(manager.Connect(connection, To(L"localhost", peer.Port(), SECURE_TLS)), 0);
    ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
    ASSERT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, 0) << Describe(queue.Messages());
    for (const std::string line : {"ping\n", "please renegotiate\n"}) {
        ASSERT_EQ(manager.Send(connection, line.data(), int(line.size()), 0), int(line.size()));
        if (line == "ping\n") {
            ASSERT_TRUE(queue.WaitForReceived(5, 15000)) << "got " << queue.Received();
        }
    }
    const bool ended = queue.WaitFor(CM_DISCONNECTED, 1, 15000);
    if (!ended) manager.Close(connection);
    queue.Flush();
    EXPECT_TRUE(ended) << "the channel stalled";
    EXPECT_EQ(queue.Received(), "pong\n");
    ASSERT_EQ(queue.Count(CM_DISCONNECTED), 1) << Describe(queue.Messages());
    EXPECT_EQ(queue.OfCode(CM_DISCONNECTED)[0].value, intptr_t(SEC_I_RENEGOTIATE));
    EXPECT_EQ(queue.Count(CM_ERROR_TEXT), 0);
    // The server's side: no hello ever answered its request.
    const std::string log = PeerTest::ReadTextFile(peer.RunDir() + "/server.log");
    EXPECT_NE(log.find("SSL_do_handshake -> 1"), std::string::npos) << log;
    manager.DestroyConnection(connection);
}

namespace {

// front: the TLS end for localhost, relaying to the peer that reads nothing.
bool StartFrontOf(const DeafPeer& deaf, PeerTest::LinuxPeer& front)
{
    return front.Start("tls-front", {PeerTest::TestCertDir() + "/localhost", "localhost", std::to_string(deaf.Port())});
}

}  // namespace

// A server that stops reading fills the socket's buffers, and a large Send then waits in the socket,
// inside the secure channel: Close must end it, as it does a plain one.
TEST_F(Secure, CloseEndsASecureSendThatAPeerReadingNothingHolds)
{
    DeafPeer deaf;
    PeerTest::LinuxPeer front;
    ASSERT_TRUE(StartFrontOf(deaf, front)) << front.Failure();
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"localhost", front.Port(), SECURE_TLS)), 0)
        << Describe(owner.Messages());
    ExpectCloseEndsAHeldSend(connection, deaf, 64u << 20, 3000);
    manager.DestroyConnection(connection);
}

// The same server, with nobody to Close: the secure channel's send gives up by itself once it makes
// no progress for the limit, and the connection ends as lost.
TEST_F(Secure, ASecureSendThatMakesNoProgressForTheLimitEndsTheConnectionAsLost)
{
    SetSendWaitLimit(1000);
    DeafPeer deaf;
    PeerTest::LinuxPeer front;
    ASSERT_TRUE(StartFrontOf(deaf, front)) << front.Failure();
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"localhost", front.Port(), SECURE_TLS)), 0)
        << Describe(owner.Messages());
    ASSERT_NO_FATAL_FAILURE(ExpectAStalledSendEndsTheConnectionAsLost(connection, deaf, 64u << 20));
    manager.DestroyConnection(connection);
}

// Close ends an open channel in order, on the owner's thread: its close_notify must not wait for
// room in a socket that a peer reading nothing has filled, or Close itself would wait for the peer.
TEST_F(Secure, TheCloseNotifyNeverWaitsForRoomInAFullSocket)
{
    DeafPeer deaf;
    PeerTest::LinuxPeer front;
    ASSERT_TRUE(StartFrontOf(deaf, front)) << front.Failure();
    SOCKET s = PeerTest::ConnectLoopback(front.Port());
    ASSERT_NE(s, INVALID_SOCKET);
    CSecureChannel channel(CSecureChannel::ProtocolIdForMode(SECURE_TLS));
    ASSERT_EQ(channel.Prepare(), 0);
    ASSERT_EQ(channel.Handshake(s, L"localhost", nullptr, 0), 0);

    // Filled until the socket takes no more at all.
    u_long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &nonBlocking), 0);
    const std::string piece = PatternBytes(16 * 1024, 4);
    int error = 0;
    for (int i = 0; i < 100000 && error == 0; ++i) {
        error = channel.Send(s, piece.data(), int(piece.size()));
        if (error == WSAEWOULDBLOCK) Sleep(i % 50 == 0 ? 20 : 0);  // let the peer's side fill too
        if (error == WSAEWOULDBLOCK && i < 200) error = 0;
    }
    ASSERT_EQ(error, WSAEWOULDBLOCK);
    u_long blocking = 0;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &blocking), 0);

    std::atomic<bool> returned{false};
    std::thread closer([&] {
        channel.Shutdown(s);
        returned = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, 3000)) << "the close_notify waits for the peer";
    deaf.Release();  // one still waiting ends with the peer
    closer.join();
    closesocket(s);
}

TEST_F(Secure, AnUntrustedCertificateOrAnotherNameEndsTheConnection)
{
    const struct {
        const char* name;
        PeerTest::LinuxPeer* server;
        const wchar_t* host;
        const wchar_t* serverName;
        const wchar_t* error;
    } cases[] = {
        {"certificate from an unknown CA", &peers->untrusted, L"localhost", L"",
         L"Secure connection error: the server's certificate is not from a trusted authority"},
        {"certificate for another name", &peers->wrongName, L"localhost", L"",
         L"Secure connection error: the server's certificate is not for \"localhost\""},
        {"certificate for another name, server given by address", &peers->wrongName, L"127.0.0.1", L"",
         L"Secure connection error: the server's certificate is not for \"127.0.0.1\""},
        {"certificate for another name than the server's, reached by address", &peers->wrongName, L"127.0.0.1",
         L"localhost", L"Secure connection error: the server's certificate is not for \"localhost\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ConnectionSettings settings = To(c.host, c.server->Port(), SECURE_TLS);
        settings.serverName = c.serverName;
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
        queue.Flush();
        std::vector<CmMessage> messages = queue.ConnectionMessages();
        ASSERT_EQ(queue.Count(CM_CONNECT_RESULT), 1);
        EXPECT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, -1);
        ASSERT_EQ(queue.Count(CM_ERROR_TEXT), 1) << Describe(messages);
        EXPECT_EQ(queue.OfCode(CM_ERROR_TEXT)[0].text, c.error);
        EXPECT_EQ(messages[messages.size() - 2].code, CM_ERROR_TEXT);
        EXPECT_EQ(queue.Count(CM_DISCONNECTED), 0);
        EXPECT_EQ(manager.Send(connection, "secret", 6, 0), -1) << "nothing goes out over a rejected channel";
        // The worker gives the network back as it ends, right after its connect result.
        ASSERT_TRUE(WaitForConnectionWorkers(15000));
        ConnMgrLog log;
        ConnMgrGetLog(&log);
        EXPECT_EQ(log.openConnections, 0);
        manager.DestroyConnection(connection);
    }
}

// The same, whole, through the worker: the server's name of thousands of units is quoted cut.
TEST_F(Secure, AVeryLongServerNameIsQuotedCutInTheErrorText)
{
    OwnerQueue queue(bus, manager);
    CConnection* connection = manager.CreateConnection(queue.Handle());
    ConnectionSettings settings = To(L"127.0.0.1", peers->wrongName.Port(), SECURE_TLS);
    const std::wstring name(5000, L'n');
    settings.serverName = CZELString(name.c_str(), int(name.size()));
    ASSERT_EQ(manager.Connect(connection, settings), 0);
    ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
    queue.Flush();
    EXPECT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, -1);
    ASSERT_EQ(queue.Count(CM_ERROR_TEXT), 1) << Describe(queue.Messages());
    // Whichever way the handshake fails (the name may be refused before the certificate is
    // checked), the text quotes the name cut.
    const std::wstring text = queue.OfCode(CM_ERROR_TEXT)[0].text;
    EXPECT_NE(text.find(L"\"" + std::wstring(200, L'n') + L"\x2026\""), std::wstring::npos) << text.size();
    EXPECT_LT(text.size(), 400u);
    manager.DestroyConnection(connection);
}

TEST_F(Secure, AServerGivenByAddressWorksWhenItsCertificateListsTheAddress)
{
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", peers->good.Port(), SECURE_TLS)), 0)
        << Describe(owner.Messages());
    EXPECT_TRUE(EchoesBack(manager, owner, connection, "by address"));
    manager.Close(connection);
    manager.DestroyConnection(connection);
}

// A server that holds several names answers only the one asked for (RFC 6066 3): the name sent is
// the server's own name, whatever host or address the connection reaches it at, and never an
// address. What the server was asked for is in its log, a line per handshake ("-" for none).
TEST_F(Secure, TheServerNameIsAskedForAndCheckedApartFromTheHostReached)
{
    const struct {
        const char* name;
        const wchar_t* host;
        const wchar_t* serverName;
        const char* asked;
        const wchar_t* error;  // null: connected
    } cases[] = {
        {"the server's name, reached by address", L"127.0.0.1", L"localhost", "localhost", nullptr},
        {"the server's name as the host", L"localhost", L"", "localhost", nullptr},
        {"the server's name in other letter case", L"127.0.0.1", L"LocalHost", "LocalHost", nullptr},
        {"an address alone is never sent as the name", L"127.0.0.1", L"", "-",
         L"Secure connection error: the server refused the handshake for \"127.0.0.1\""},
        {"nor is an address given as the server's name", L"localhost", L"127.0.0.1", "-",
         L"Secure connection error: the server refused the handshake for \"127.0.0.1\""},
        {"a name the server does not hold", L"127.0.0.1", L"wrong.zel.invalid", "wrong.zel.invalid",
         L"Secure connection error: the server refused the handshake for \"wrong.zel.invalid\""},
    };
    const std::string log = peers->oneName.RunDir() + "/names.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = PeerTest::ReadTextFile(log).size();
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ConnectionSettings settings = To(c.host, peers->oneName.Port(), SECURE_TLS);
        settings.serverName = c.serverName;
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
        queue.Flush();
        EXPECT_EQ(PeerTest::ReadTextFile(log).substr(before), std::string(c.asked) + "\n");
        if (!c.error) {
            ASSERT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, 0) << Describe(queue.Messages());
            EXPECT_TRUE(EchoesBack(manager, queue, connection, "one name"));
            EXPECT_EQ(queue.Count(CM_ERROR_TEXT), 0);
        } else {
            EXPECT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, -1);
            ASSERT_EQ(queue.Count(CM_ERROR_TEXT), 1) << Describe(queue.Messages());
            // The platform's code for the refusal follows the reason.
            const std::wstring text = queue.OfCode(CM_ERROR_TEXT)[0].text;
            EXPECT_EQ(text.substr(0, wcslen(c.error)), c.error);
        }
        manager.Close(connection);
        manager.DestroyConnection(connection);
    }
}

TEST_F(Secure, ThroughSocks5TheHandshakeRunsInsideTheTunnel)
{
    const struct {
        const char* name;
        PeerTest::LinuxPeer* server;
        intptr_t result;
    } cases[] = {
        {"trusted", &peers->good, 0},
        {"untrusted", &peers->untrusted, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ConnectionSettings settings = To(L"localhost", c.server->Port(), SECURE_TLS);
        settings.proxyType = PROXY_SOCKS5;
        settings.proxyHost = L"127.0.0.1";
        settings.proxyPort = peers->socks5.Port();
        settings.proxyAuth = true;
        settings.proxyLogin = PeerTest::SocksUser;
        settings.proxyPassword = PeerTest::SocksPassword;
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
        ASSERT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, c.result) << Describe(queue.Messages());
        std::vector<std::wstring> expected = {L"Connect to network", L"Address translation", L"Connect to 127.0.0.1",
                                              L"Init proxy server", L"Init secure connection"};
        EXPECT_EQ(queue.Texts(CM_STATUS_TEXT), expected);
        if (c.result == 0) {
            EXPECT_TRUE(EchoesBack(manager, queue, connection, PatternBytes(300000, 5)));
        } else {
            EXPECT_EQ(queue.OfCode(CM_ERROR_TEXT)[0].text,
                      L"Secure connection error: the server's certificate is not from a trusted authority");
        }
        manager.Close(connection);
        manager.DestroyConnection(connection);
    }
}

TEST_F(Secure, AServerThatDoesNotSpeakTlsFailsTheHandshake)
{
    const struct {
        const char* name;
        ScriptedServer::Handler handler;
        const wchar_t* error;  // its start
    } cases[] = {
        {"closes at once", [](SOCKET) {}, L"Secure connection error: the server ended the connection during the handshake"},
        {"answers in plain text", [](SOCKET s) {
             ReceiveExactly(s, 5);
             SendAllBytes(s, "HTTP/1.0 400 Bad Request\r\n\r\n");
         }, L"Secure connection error: "},
        {"answers with noise", [](SOCKET s) {
             ReceiveExactly(s, 5);
             SendAllBytes(s, PatternBytes(100000, 3));
         }, L"Secure connection error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.handler);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ASSERT_EQ(manager.Connect(connection, To(L"localhost", server.Port(), SECURE_TLS)), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT, 1, 30000));
        queue.Flush();
        EXPECT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, -1);
        ASSERT_EQ(queue.Count(CM_ERROR_TEXT), 1) << Describe(queue.Messages());
        EXPECT_EQ(queue.OfCode(CM_ERROR_TEXT)[0].text.substr(0, wcslen(c.error)), c.error);
        manager.DestroyConnection(connection);
    }
}

TEST_F(Secure, CloseDuringAStalledHandshakeEndsIt)
{
    ScriptedServer silent([](SOCKET s) { ReceiveAll(s); });
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(manager.Connect(connection, To(L"localhost", silent.Port(), SECURE_TLS)), 0);
    ASSERT_TRUE(WaitUntil([&] {
        for (const CmMessage& m : owner.OfCode(CM_STATUS_TEXT))
            if (m.text == L"Init secure connection") return true;
        return false;
    }));
    manager.Close(connection);
    ASSERT_TRUE(WaitForConnectionWorkers(15000));  // Close does not wait for the worker
    owner.Flush();
    ASSERT_EQ(owner.Count(CM_CONNECT_RESULT), 1);
    EXPECT_NE(owner.OfCode(CM_CONNECT_RESULT)[0].value, 0);
    manager.DestroyConnection(connection);
}
