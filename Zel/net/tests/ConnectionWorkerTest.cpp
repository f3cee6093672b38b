// The worker of a plain connection, end to end: an owner queue on a real bus, the connection service,
// and loopback servers written here.

#include "Zel/net/tests/NetTestSupport.h"
#include "Zel/net/NameLookup.h"
#include "ZELCommon/tests/ProcessMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace NetTest;

namespace {

class Worker : public ConnectionFixture {};

// Sends data in pieces of changing sizes; false when a Send did not take a whole piece.
bool SendInPieces(IConnectionManager& manager, CConnection* connection, const std::string& data, int& pieces)
{
    static const size_t sizes[] = {1, 7, 1000, 1024, 1025, 4096, 65536, 3, 300000};
    size_t offset = 0;
    pieces = 0;
    for (size_t i = 0; offset < data.size(); ++i) {
        size_t size = std::min(sizes[i % (sizeof sizes / sizeof sizes[0])], data.size() - offset);
        if (manager.Send(connection, data.data() + offset, int(size), 0) != int(size)) return false;
        offset += size;
        ++pieces;
    }
    return true;
}

}  // namespace

TEST_F(Worker, OneMegabyteEchoesBackIntactAndTheMessagesComeInOrder)
{
    ScriptedServer echo(Echo);
    ASSERT_NE(echo.Port(), 0);
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_NE(connection, nullptr);

    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", echo.Port())), 0) << Describe(owner.Messages());
    std::string data = PatternBytes(1 << 20);
    int pieces = 0;
    ASSERT_TRUE(SendInPieces(manager, connection, data, pieces));
    ASSERT_TRUE(owner.WaitForReceived(data.size())) << owner.Received().size() << " bytes came back";
    manager.Close(connection);
    ASSERT_TRUE(owner.WaitFor(CM_DISCONNECTED));
    owner.Flush();

    EXPECT_TRUE(owner.Received() == data) << "the echo differs from what was sent";
    std::vector<CmMessage> messages = owner.ConnectionMessages();
    ASSERT_GE(messages.size(), 5u);
    const struct {
        int code;
        const wchar_t* text;
    } opening[] = {
        {CM_STATUS_TEXT, L"Connect to network"},
        {CM_STATUS_TEXT, L"Address translation"},
        {CM_STATUS_TEXT, L"Connect to 127.0.0.1"},
        {CM_CONNECT_RESULT, nullptr},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].code, opening[i].code) << Describe(messages);
        if (opening[i].text) {
            EXPECT_EQ(messages[i].text, opening[i].text);
        }
    }
    EXPECT_EQ(messages.back().code, CM_DISCONNECTED);
    EXPECT_EQ(messages.back().value, 0);
    intptr_t receivedTotal = 0;
    int sentMessages = 0;
    for (size_t i = 4; i + 1 < messages.size(); ++i) {
        const CmMessage& m = messages[i];
        ASSERT_TRUE(m.code == CM_DATA_SENT || m.code == CM_DATA_RECEIVED) << Describe(messages);
        if (m.code == CM_DATA_SENT) {
            EXPECT_EQ(m.value, 0);
            ++sentMessages;
        } else {
            EXPECT_GE(m.value, 1);
            EXPECT_LE(m.value, CConnection::MaxChunk);
            receivedTotal += m.value;
        }
    }
    for (const CmMessage& m : messages) EXPECT_EQ(m.connection, connection);
    EXPECT_EQ(sentMessages, pieces);
    EXPECT_EQ(receivedTotal, intptr_t(data.size()));
    EXPECT_EQ(manager.GetBytesSent(), int(data.size()));
    EXPECT_EQ(manager.GetBytesReceived(), int(data.size()));
    EXPECT_EQ(manager.DestroyConnection(connection), 0);
}

TEST_F(Worker, APeerThatClosesEndsTheConnectionWithReasonZero)
{
    ScriptedServer server([](SOCKET s) { SendAllBytes(s, "bye"); });
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", server.Port())), 0);
    ASSERT_TRUE(owner.WaitFor(CM_DISCONNECTED));
    owner.Flush();
    EXPECT_EQ(owner.OfCode(CM_DISCONNECTED)[0].value, 0);
    EXPECT_EQ(owner.Received(), "bye");
    // Exactly one end, and no error text for it.
    EXPECT_EQ(owner.Count(CM_DISCONNECTED), 1);
    EXPECT_EQ(owner.Count(CM_ERROR_TEXT), 0);
    // The worker gives the network back as it ends, right after its last message.
    ConnMgrLog log;
    EXPECT_TRUE(WaitUntil([&] {
        ConnMgrGetLog(&log);
        return log.releases == 1;
    }));
    EXPECT_EQ(log.lastCache, 1);
    manager.Close(connection);
    ConnMgrGetLog(&log);
    EXPECT_EQ(log.releases, 1) << "Close released the network a second time";
    EXPECT_EQ(log.openConnections, 0);
    manager.DestroyConnection(connection);
}

TEST_F(Worker, FailedConnectStepsReportTheirTextAndANonZeroResult)
{
    int closed = ClosedPort();
    // A name with a zero unit in it is not cut short there and looked up as what comes before.
    ScriptedServer echo(Echo);
    const struct {
        const char* name;
        std::wstring host;
        int port;
        const wchar_t* text;
    } cases[] = {
        {"nobody listens", L"127.0.0.1", closed, L"Can't connect to 127.0.0.1"},
        {"unknown name", L"no-such-host.zel.invalid", 80, L"Address translation error: "},
        {"empty name", L"", 80, L"Address translation error: "},
        {"zero first", std::wstring(L"\0" L"127.0.0.1", 10), echo.Port(), L"Address translation error: "},
        {"zero inside", std::wstring(L"127.0.0.1\0.evil", 15), echo.Port(), L"Address translation error: "},
        // Nor is a port outside 0 to 65535 taken as its low 16 bits.
        {"port past 65535", L"127.0.0.1", echo.Port() + 65536, L"Address translation error: "},
        {"port below 0", L"127.0.0.1", echo.Port() - 65536, L"Address translation error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ConnectionSettings settings = To(L"", c.port);
        settings.host = CZELString(c.host.c_str(), int(c.host.size()));
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT));
        manager.Close(connection);
        queue.Flush();
        std::vector<CmMessage> messages = queue.ConnectionMessages();
        std::vector<CmMessage> results = queue.OfCode(CM_CONNECT_RESULT);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NE(results[0].value, 0) << "a failure must never read as connected";
        std::vector<CmMessage> errors = queue.OfCode(CM_ERROR_TEXT);
        ASSERT_EQ(errors.size(), 1u) << Describe(messages);
        EXPECT_EQ(errors[0].text.substr(0, wcslen(c.text)), c.text);
        if (c.text[wcslen(c.text) - 1] == L' ') {  // the look-up's own code follows
            EXPECT_EQ(errors[0].text, c.text + std::to_wstring(results[0].value));
        }
        // The error text comes right before the result, and nothing after it.
        EXPECT_EQ(messages.back().code, CM_CONNECT_RESULT) << Describe(messages);
        EXPECT_EQ(messages[messages.size() - 2].code, CM_ERROR_TEXT) << Describe(messages);
        EXPECT_EQ(queue.Count(CM_DISCONNECTED), 0);
        manager.DestroyConnection(connection);
    }
    EXPECT_EQ(echo.Accepted(), 0);
}

// A host name of thousands of units (a damaged settings file, a server's redirect) that still
// resolves: the texts that quote it, the step's status and the failure the user is shown, quote it
// cut to a line, as peers' texts are cut, and never whole.
TEST_F(Worker, AVeryLongHostIsQuotedCutInTheConnectTexts)
{
    struct AnyNameIsLoopback {
        AnyNameIsLoopback()
        {
            SetNameLookup([](const char*, const char* service, const addrinfo* hints, addrinfo** result) {
                return getaddrinfo("127.0.0.1", service, hints, result);
            });
        }
        ~AnyNameIsLoopback() { SetNameLookup(nullptr); }
    } lookUp;
    const std::wstring cut = std::wstring(200, L'h') + L"\x2026";
    const struct {
        const char* name;
        std::wstring host;
        std::wstring quoted;
    } cases[] = {
        {"just short enough", std::wstring(200, L'h'), std::wstring(200, L'h')},
        {"one unit over", std::wstring(201, L'h'), cut},
        {"thousands of units", std::wstring(5000, L'h'), cut},
        {"past what a text can hold", std::wstring(65000, L'h'), cut},
        // Never half of a character beyond the first 65,536.
        {"an emoji across the cut", std::wstring(199, L'h') + L"\xD83D\xDE00" + std::wstring(50, L'h'),
         std::wstring(199, L'h') + L"\x2026"},
    };
    const int closed = ClosedPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ConnectionSettings settings = To(L"", closed);
        settings.host = CZELString(c.host.c_str(), int(c.host.size()));
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT));
        manager.Close(connection);
        queue.Flush();
        EXPECT_NE(queue.OfCode(CM_CONNECT_RESULT)[0].value, 0);
        EXPECT_EQ(queue.Texts(CM_ERROR_TEXT), std::vector<std::wstring>{L"Can't connect to " + c.quoted});
        const std::vector<std::wstring> statuses = queue.Texts(CM_STATUS_TEXT);
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), L"Connect to " + c.quoted), statuses.end());
        manager.DestroyConnection(connection);
    }
}

// A proxy, or a secure server, that takes the connection and never answers: the clients' own time
// limits start with the connect result, so the step itself must give up.
TEST_F(Worker, AProxyOrSecureServerThatNeverAnswersFailsTheConnectStep)
{
    SetAnswerWaitLimit(500);
    const struct {
        const char* name;
        int proxyType;
        int secureMode;
        ScriptedServer::Handler peer;  // reads what it is sent until the worker hangs up
        const wchar_t* text;
        intptr_t code;
    } cases[] = {
        {"HTTP proxy", PROXY_HTTP, SECURE_NONE, ReceiveAll, L"Can't init proxy server", WSAETIMEDOUT},
        {"SOCKS4 proxy", PROXY_SOCKS4, SECURE_NONE, ReceiveAll, L"Can't init proxy server", WSAETIMEDOUT},
        {"SOCKS5 proxy", PROXY_SOCKS5, SECURE_NONE, ReceiveAll, L"Can't init proxy server", WSAETIMEDOUT},
        {"SOCKS5 proxy silent after its method", PROXY_SOCKS5, SECURE_NONE,
         [](SOCKET s) {
             ReceiveExactly(s, 3);
             SendAllBytes(s, "\x05");
             SendAllBytes(s, std::string(1, '\0'));
             ReceiveAll(s);
         },
         L"SOCKS5 proxy server error: can't connect to destination host", WSAETIMEDOUT},
        {"secure server", PROXY_NONE, SECURE_TLS, ReceiveAll,
         L"Secure connection error: network error 10060 during the handshake", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer(c.peer);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        const ConnectionSettings settings = ToPeer(peer.Port(), c.proxyType, c.secureMode);
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        const bool answered = queue.WaitFor(CM_CONNECT_RESULT, 1, 10000);
        manager.Close(connection);  // ends a step still waiting, so the peers can end
        ASSERT_TRUE(answered) << "no connect result while the peer is silent";
        queue.Flush();
        EXPECT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, c.code);
        ASSERT_EQ(queue.Count(CM_ERROR_TEXT), 1) << Describe(queue.Messages());
        EXPECT_EQ(queue.OfCode(CM_ERROR_TEXT)[0].text, c.text);
        manager.DestroyConnection(connection);
    }
}

// A proxy, or a secure server, that answers one byte at a time, each well within the limit: the
// limit is the whole step's, so the step still fails once it has passed.
TEST_F(Worker, AProxyOrSecureServerThatDripsItsAnswerFailsTheConnectStepInTime)
{
    const DWORD limit = 600;
    SetAnswerWaitLimit(limit);
    std::atomic<bool> caseOver{false};
    // Takes the client's first request (requestSize bytes), then sends answer a byte each interval
    // until the client goes or the case is over.
    auto drip = [&caseOver](size_t requestSize, std::string answer, DWORD interval) -> ScriptedServer::Handler {
        return [&caseOver, requestSize, answer, interval](SOCKET s) {
            if (ReceiveExactly(s, requestSize).size() != requestSize) return;
            for (char byte : answer) {
                if (caseOver || !SendAllBytes(s, std::string(1, byte))) return;
                Sleep(interval);
            }
            ReceiveAll(s);
        };
    };
    const std::string socks4Reply("\x00\x5A\x00\x00\x00\x00\x00\x00", 8);
    const std::string socks5Method("\x05\x00", 2);
    const std::string socks5Domain = std::string("\x05\x00\x00\x03\xFF", 5) + std::string(255, 'a') + "\x00\x50";
    const struct {
        const char* name;
        int proxyType;
        int secureMode;
        ScriptedServer::Handler peer;
        const wchar_t* text;
        intptr_t code;
    } cases[] = {
        {"HTTP proxy's endless head", PROXY_HTTP, SECURE_NONE,
         drip(1, "HTTP/1.0 200 Connection established\r\nX-Pad: " + std::string(300, 'a'), 100),
         L"Can't init proxy server", WSAETIMEDOUT},
        // The reply is only 8 bytes: dripped slower, it would still come whole after the limit.
        {"SOCKS4 proxy's reply", PROXY_SOCKS4, SECURE_NONE, drip(9, socks4Reply, 250), L"Can't init proxy server",
         WSAETIMEDOUT},
        {"SOCKS5 proxy's method and a domain reply", PROXY_SOCKS5, SECURE_NONE,
         [&caseOver, socks5Method, socks5Domain](SOCKET s) {
             if (ReceiveExactly(s, 3).size() != 3 || !SendAllBytes(s, socks5Method)) return;
             if (ReceiveExactly(s, 10).size() != 10) return;
             for (char byte : socks5Domain) {
                 if (caseOver || !SendAllBytes(s, std::string(1, byte))) return;
                 Sleep(100);
             }
             ReceiveAll(s);
         },
         L"SOCKS5 proxy server error: can't connect to destination host", WSAETIMEDOUT},
        // A handshake record's header announcing 16 KB, then its body a byte at a time.
        {"secure server's first record", PROXY_NONE, SECURE_TLS,
         drip(1, std::string("\x16\x03\x03\x40\x00", 5) + std::string(300, 'a'), 100),
         L"Secure connection error: network error 10060 during the handshake", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        caseOver = false;
        ScriptedServer peer(c.peer);
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        const ConnectionSettings settings = ToPeer(peer.Port(), c.proxyType, c.secureMode);
        const ULONGLONG started = GetTickCount64();
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        const bool answered = queue.WaitFor(CM_CONNECT_RESULT, 1, 10000);
        const ULONGLONG took = GetTickCount64() - started;
        caseOver = true;
        manager.Close(connection);
        queue.Flush();
        if (!answered) {
            ADD_FAILURE() << "no connect result while the peer drips";
            manager.DestroyConnection(connection);
            continue;
        }
        EXPECT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, c.code) << Describe(queue.Messages());
        EXPECT_EQ(queue.Texts(CM_ERROR_TEXT), std::vector<std::wstring>{c.text}) << Describe(queue.Messages());
        EXPECT_GE(took, ULONGLONG(limit) - 50);
        manager.DestroyConnection(connection);
    }
}

TEST_F(Worker, AProxyTypeOutsideTheKnownOnesFailsWithoutAnErrorText)
{
    ScriptedServer echo(Echo);
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ConnectionSettings settings = To(L"127.0.0.1", echo.Port());
    settings.proxyType = 4;
    EXPECT_EQ(ConnectAndWait(connection, settings), -1);
    owner.Flush();
    EXPECT_EQ(owner.Count(CM_ERROR_TEXT), 0);
    EXPECT_EQ(owner.Count(CM_DISCONNECTED), 0);
    EXPECT_EQ(echo.Accepted(), 0);
    manager.DestroyConnection(connection);
}

TEST_F(Worker, CloseWhileIdleEndsAtOnceEvenAfterTheTimeOutHasGrown)
{
    ScriptedServer silent([](SOCKET s) { ReceiveAll(s); });
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", silent.Port())), 0);
    // 60 + 120 + ... ms: by now the worker waits in select for seconds at a time.
    Sleep(4000);
    auto start = std::chrono::steady_clock::now();
    manager.Close(connection);
    ASSERT_TRUE(owner.WaitFor(CM_DISCONNECTED));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 1500) << "the worker ended only when its select timed out";
    owner.Flush();
    EXPECT_EQ(owner.OfCode(CM_DISCONNECTED)[0].value, 0) << "a Close is reported as reason 0";
    EXPECT_EQ(owner.Count(CM_DISCONNECTED), 1);
    manager.DestroyConnection(connection);
}

TEST_F(Worker, DataArrivingAfterALongIdleIsStillDelivered)
{
    HANDLE speak = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ScriptedServer server([speak](SOCKET s) {
        WaitForSingleObject(speak, 20000);
        SendAllBytes(s, "late news");
        ReceiveAll(s);
    });
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", server.Port())), 0);
    Sleep(3000);
    auto start = std::chrono::steady_clock::now();
    SetEvent(speak);
    ASSERT_TRUE(owner.WaitForReceived(9));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 1000) << "select wakes for data whatever its time-out";
    EXPECT_EQ(owner.Received(), "late news");
    manager.Close(connection);
    manager.DestroyConnection(connection);
    CloseHandle(speak);
}

TEST_F(Worker, TheNetworkGoingAwayEndsTheConnectionWithItsStatus)
{
    const struct {
        const char* name;
        DWORD status;
        HRESULT queryResult;
        intptr_t reason;
    } cases[] = {
        {"connection failed", ConnMgrStatusConnectionFailed, S_OK, 0x21},
        {"disconnected", ConnMgrStatusDisconnected, S_OK, 0x20},
        {"waiting for a path", ConnMgrStatusWaitingForPath, S_OK, 0x25},
        {"status unreadable", ConnMgrStatusConnected, E_UNEXPECTED, intptr_t(int(E_UNEXPECTED))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer silent([](SOCKET s) { ReceiveAll(s); });
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ASSERT_EQ(manager.Connect(connection, To(L"127.0.0.1", silent.Port())), 0);
        ASSERT_TRUE(queue.WaitFor(CM_CONNECT_RESULT));
        ConnMgrSetStatusResult(c.queryResult);
        ConnMgrChangeStatus(c.status);
        ASSERT_TRUE(queue.WaitFor(CM_DISCONNECTED));
        queue.Flush();
        EXPECT_EQ(queue.OfCode(CM_DISCONNECTED)[0].value, c.reason);
        EXPECT_EQ(queue.Count(CM_ERROR_TEXT), 0) << "a broken connection posts no text";
        ConnMgrSetStatusResult(S_OK);
        manager.DestroyConnection(connection);
    }
}

// The worker looks at its network and abort events less often while data flows: neither may be
// missed by a connection that never stops receiving.
TEST_F(Worker, AConnectionThatReceivesWithoutPauseStillEndsWhenTheNetworkGoesOrItIsClosed)
{
    const struct {
        const char* name;
        bool networkGoes;
        intptr_t reason;
    } cases[] = {
        {"the network goes", true, 0x20},
        {"the owner closes", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A kilobyte every millisecond for up to half a minute.
        ScriptedServer stream([](SOCKET s) {
            std::string piece(1024, 'x');
            for (int i = 0; i < 30000 && SendAllBytes(s, piece); ++i) Sleep(1);
        });
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        ASSERT_EQ(manager.Connect(connection, To(L"127.0.0.1", stream.Port())), 0);
        ASSERT_TRUE(queue.WaitForReceived(64 * 1024));
        auto start = std::chrono::steady_clock::now();
        if (c.networkGoes)
            ConnMgrChangeStatus(ConnMgrStatusDisconnected);
        else
            manager.Close(connection);
        ASSERT_TRUE(queue.WaitFor(CM_DISCONNECTED, 1, 5000));
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(took.count(), 1500);
        queue.Flush();
        EXPECT_EQ(queue.OfCode(CM_DISCONNECTED)[0].value, c.reason);
        manager.DestroyConnection(connection);
    }
}

TEST_F(Worker, ASuspendedNetworkKeepsTheConnection)
{
    ScriptedServer echo(Echo);
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", echo.Port())), 0);
    ConnMgrChangeStatus(ConnMgrStatusSuspended);
    Sleep(300);
    ASSERT_EQ(manager.Send(connection, "still here", 10, 0), 10);
    ASSERT_TRUE(owner.WaitForReceived(10));
    EXPECT_EQ(owner.Count(CM_DISCONNECTED), 0);
    manager.Close(connection);
    manager.DestroyConnection(connection);
}

TEST_F(Worker, ConnectingAgainEndsTheEarlierConnection)
{
    ScriptedServer echo(Echo);
    CConnection* connection = manager.CreateConnection(owner.Handle());
    uint64_t first = manager.NextConnectSerial(connection);
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", echo.Port())), 0);
    uint64_t second = manager.NextConnectSerial(connection);
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", echo.Port())), 0);
    ASSERT_EQ(manager.Send(connection, "again", 5, 0), 5);
    ASSERT_TRUE(owner.WaitForReceived(5));
    // The first worker ended alone (reason 0) and said nothing more after that.
    ASSERT_TRUE(owner.WaitFor(CM_DISCONNECTED));
    owner.Flush();
    std::vector<CmMessage> messages = owner.ConnectionMessages();
    std::vector<int> firstCodes, secondCodes;
    for (const CmMessage& m : messages) {
        ASSERT_TRUE(m.serial == first || m.serial == second) << Describe(messages);
        (m.serial == first ? firstCodes : secondCodes).push_back(m.code);
    }
    ASSERT_GE(firstCodes.size(), 2u);
    EXPECT_EQ(firstCodes[firstCodes.size() - 2], CM_CONNECT_RESULT) << Describe(messages);
    EXPECT_EQ(firstCodes.back(), CM_DISCONNECTED) << Describe(messages);
    EXPECT_EQ(owner.OfCode(CM_DISCONNECTED)[0].value, 0);
    EXPECT_EQ(std::count(secondCodes.begin(), secondCodes.end(), CM_DISCONNECTED), 0);
    EXPECT_EQ(echo.Accepted(), 2);
    manager.Close(connection);
    manager.DestroyConnection(connection);
    ASSERT_TRUE(WaitForConnectionWorkers(15000));
    ConnMgrLog log;
    ConnMgrGetLog(&log);
    EXPECT_EQ(log.openConnections, 0);
    EXPECT_EQ(log.releases, 2);
}

TEST_F(Worker, SendFailsBeforeTheConnectionIsMadeAndAfterItEnded)
{
    ScriptedServer server([](SOCKET s) {});
    CConnection* connection = manager.CreateConnection(owner.Handle());
    EXPECT_EQ(manager.Send(connection, "early", 5, 0), -1);
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", server.Port())), 0);
    ASSERT_TRUE(owner.WaitFor(CM_DISCONNECTED));
    EXPECT_EQ(manager.Send(connection, "late", 4, 0), -1);
    owner.Flush();
    std::vector<CmMessage> sent = owner.OfCode(CM_DATA_SENT);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].value, WSAENOTCONN);
    EXPECT_EQ(sent[1].value, WSAENOTCONN);
    manager.DestroyConnection(connection);
}

// A peer that reads nothing fills the socket's buffers, and a Send then waits in the socket: Close
// must end that wait (and with it the worker, which waits for the Send before it closes the socket),
// or the owner's thread stays in Send for as long as the peer likes.
TEST_F(Worker, CloseEndsASendThatAPeerReadingNothingHolds)
{
    DeafPeer deaf;
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", deaf.Port())), 0);
    ExpectCloseEndsAHeldSend(connection, deaf, 32u << 20, 2000);
    ASSERT_TRUE(owner.WaitFor(CM_DISCONNECTED));
    manager.DestroyConnection(connection);
}

// A server that accepts and then stops reading: the owner's thread, stuck in Send, could neither
// go offline nor reconnect, and the program's exit would wait for it for ever.
TEST_F(Worker, ASendThatMakesNoProgressForTheLimitEndsTheConnectionAsLost)
{
    SetSendWaitLimit(1000);
    DeafPeer deaf;
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", deaf.Port())), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectAStalledSendEndsTheConnectionAsLost(connection, deaf, 64u << 20));
    manager.DestroyConnection(connection);
}

// A slow link is no stalled one: a send whose bytes keep moving goes on, however long it takes in
// all, though the socket is full for most of it.
TEST_F(Worker, ASendThatKeepsMovingIsNotCutByTheSendLimit)
{
    const DWORD limit = 1000;
    SetSendWaitLimit(limit);
    const size_t total = 8u << 20;
    ScriptedServer slow([&](SOCKET s) {
        // Bursts apart by less than the limit, each taking less than the socket holds.
        size_t taken = 0;
        while (taken < total) {
            Sleep(limit / 3);
            const std::string part = ReceiveExactly(s, std::min<size_t>(512 * 1024, total - taken));
            if (part.empty()) return;
            taken += part.size();
        }
        SendAllBytes(s, std::to_string(taken));
        // Hung up only by the client: a close of our own could reach it before its check below.
        PeerTest::EchoUntil(s, [&] { return slow.IsStopping(); });
    });
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", slow.Port())), 0);
    const std::string data = PatternBytes(total, 9);
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(manager.Send(connection, data.data(), int(data.size()), 0), int(data.size()));
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_GT(took, ULONGLONG(3 * limit)) << "the link was not slow enough to show anything";
    ASSERT_TRUE(owner.WaitForReceived(std::to_string(total).size()));
    EXPECT_EQ(owner.Received(), std::to_string(total));
    EXPECT_EQ(owner.Count(CM_DISCONNECTED), 0);
    manager.Close(connection);
    manager.DestroyConnection(connection);
}

TEST_F(Worker, DestroyingAConnectionStopsItsWorkerAndLaterMessagesNameADeadConnection)
{
    ScriptedServer echo(Echo);
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", echo.Port())), 0);
    EXPECT_EQ(manager.DestroyConnection(connection), 0);
    ASSERT_TRUE(owner.WaitFor(CM_DISCONNECTED));
    EXPECT_FALSE(manager.IsValidConnection(owner.OfCode(CM_DISCONNECTED)[0].connection));
    // The worker gives the network back as it ends, right after its last message.
    ASSERT_TRUE(WaitForConnectionWorkers(15000));
    ConnMgrLog log;
    ConnMgrGetLog(&log);
    EXPECT_EQ(log.openConnections, 0);
}

TEST_F(Worker, LargeSendsGoOutWhole)
{
    // The server reads everything before it answers with the count, so the whole send must have
    // gone out while nothing is read back.
    ScriptedServer counter([](SOCKET s) {
        std::string all = ReceiveExactly(s, 8u << 20);
        SendAllBytes(s, std::to_string(all.size()));
    });
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(ConnectAndWait(connection, To(L"127.0.0.1", counter.Port())), 0);
    std::string data = PatternBytes(8u << 20, 7);
    EXPECT_EQ(manager.Send(connection, data.data(), int(data.size()), 0), int(data.size()));
    ASSERT_TRUE(owner.WaitForReceived(7));
    EXPECT_EQ(owner.Received(), "8388608");
    manager.Close(connection);
    manager.DestroyConnection(connection);
}

TEST_F(Worker, APeerSendingFasterThanTheOwnerTakesIsReadOnlyAsFarAsTheQueueHolds)
{
    // The owner takes nothing until the peer has sent all it could: what the worker read meanwhile
    // waits in memory, and a peer that never stops must not fill it.
    const std::string data = PatternBytes(32u << 20, 11);
    std::atomic<size_t> sent{0};
    ScriptedServer flood([&](SOCKET s) {
        const size_t piece = 64 * 1024;
        for (size_t at = 0; at < data.size(); at += piece) {
            if (!SendAllBytes(s, data.substr(at, piece))) return;
            sent += piece;
        }
    });
    owner.Hold();
    const size_t before = TestSupport::CommittedBytes();
    CConnection* connection = manager.CreateConnection(owner.Handle());
    ASSERT_EQ(manager.Connect(connection, To(L"127.0.0.1", flood.Port())), 0);
    // Until the peer's sends stop moving: all of it went, or the socket's window is full.
    size_t seen = 0;
    do {
        seen = sent.load();
        Sleep(500);
    } while (sent.load() != seen && seen < data.size());
    const size_t grown = TestSupport::CommittedBytes() - before;
    EXPECT_LT(grown, size_t(CConnection::MaxWaitingBytes) + (8u << 20)) << seen << " bytes sent";
    EXPECT_LT(seen, data.size()) << "the worker read everything the peer sent";

    owner.Resume();
    ASSERT_TRUE(owner.WaitForReceived(data.size(), 120000)) << owner.Received().size() << " bytes taken";
    EXPECT_TRUE(owner.Received() == data) << "bytes were lost or moved on the way";
    manager.Close(connection);
    manager.DestroyConnection(connection);
}
