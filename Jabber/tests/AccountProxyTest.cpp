// An account behind a proxy that answers in ways no server should, through Jabber.dll and the
// program's connection service: the user is told which account failed and why, the account stays
// off line when asked to while the proxy holds it, and the account's password never reaches the
// proxy, nor the proxy's own password a proxy that did not ask for it.
#include "Jabber/tests/FakeServerTransports.h"
#include "Jabber/tests/JabberTestHost.h"

#include "Zel/net/ConnectionWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using JabberTest::Host;
using JabberTest::PluginLibrary;

const int kReconnectMs = 300;
const wchar_t kPassword[] = L"alicepw";

// A proxy on a loopback port that takes the client's first request (up to its end), then runs its
// script; everything clients sent it is kept.
class ScriptedProxy {
public:
    // answer: what to do once the request is in; it may read and send more.
    typedef std::function<void(ScriptedProxy& proxy, SOCKET s)> Answer;

    ScriptedProxy(int requestEnd, Answer answer)
        : requestEnd(requestEnd), answer(std::move(answer)), server([this](SOCKET s) { Serve(s); })
    {
    }

    int Port() const { return server.Port(); }
    bool IsStopping() const { return server.IsStopping(); }
    std::string Received()
    {
        std::lock_guard<std::mutex> hold(lock);
        return received;
    }
    // Reads what comes next, waiting no longer than the server runs; "" when the client went.
    std::string ReadSome(SOCKET s)
    {
        char buffer[4096];
        while (!server.IsStopping()) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval wait = {0, 50000};
            int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0) return std::string();
            if (ready == 0) continue;
            int n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0) return std::string();
            std::string bytes(buffer, size_t(n));
            std::lock_guard<std::mutex> hold(lock);
            received += bytes;
            return bytes;
        }
        return std::string();
    }
    // Holds the connection until the client closes it.
    void Hold(SOCKET s)
    {
        while (!ReadSome(s).empty()) {
        }
    }
    // Passes bytes both ways between the client and the destination until either side goes.
    void Relay(SOCKET client, SOCKET destination)
    {
        char buffer[4096];
        while (!server.IsStopping()) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            FD_SET(destination, &readable);
            timeval wait = {0, 50000};
            int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0) return;
            if (FD_ISSET(client, &readable)) {
                int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0 || !PeerTest::SendAllBytes(destination, std::string(buffer, size_t(n)))) return;
                std::lock_guard<std::mutex> hold(lock);
                received.append(buffer, size_t(n));
            }
            if (FD_ISSET(destination, &readable)) {
                int n = recv(destination, buffer, sizeof buffer, 0);
                if (n <= 0 || !PeerTest::SendAllBytes(client, std::string(buffer, size_t(n)))) return;
            }
        }
    }

private:
    void Serve(SOCKET s)
    {
        // requestEnd > 0: a request of that many bytes; 0: an HTTP request up to its blank line.
        std::string request;
        while (requestEnd > 0 ? request.size() < size_t(requestEnd) : request.find("\r\n\r\n") == std::string::npos) {
            std::string more = ReadSome(s);
            if (more.empty()) return;
            request += more;
        }
        answer(*this, s);
    }

    int requestEnd;
    Answer answer;
    std::mutex lock;
    std::string received;
    PeerTest::ScriptedServer server;  // last: its destructor waits for the handlers
};

ScriptedProxy::Answer SendThenHold(const std::string& bytes)
{
    return [bytes](ScriptedProxy& proxy, SOCKET s) {
        PeerTest::SendAllBytes(s, bytes);
        proxy.Hold(s);
    };
}

ScriptedProxy::Answer SendThenClose(const std::string& bytes)
{
    return [bytes](ScriptedProxy&, SOCKET s) { PeerTest::SendAllBytes(s, bytes); };
}

class AccountProxyTest : public ::testing::Test {
protected:
    AccountProxyTest() : host(bus) { plugin.SetTimings(kReconnectMs, 0); }
    ~AccountProxyTest() override
    {
        plugin.SetTimings(15000, 60000);
        SetAnswerWaitLimit(DefaultAnswerWaitMilliseconds);
    }

    // An account of the XMPP kind whose connections go through the proxy at proxyPort.
    // With proxyLogin given, the proxy authentication of the settings is on with it and proxyPassword.
    unsigned Account(int proxyType, int proxyPort, int serverPort = 5222, const wchar_t* proxyLogin = nullptr,
                     const wchar_t* proxyPassword = nullptr)
    {
        ConnectionSettings settings = host.connections->GetSettings();
        settings.proxyType = proxyType;
        settings.proxyHost = CZELString(L"127.0.0.1");
        settings.proxyPort = proxyPort;
        settings.proxyAuth = proxyLogin != nullptr;
        settings.proxyLogin = CZELString(proxyLogin ? proxyLogin : L"");
        settings.proxyPassword = CZELString(proxyPassword ? proxyPassword : L"");
        host.connections->SetSettings(settings);
        unsigned id = host.CreateAccount(GUID_XMPP_PROTOCOL);
        EXPECT_NE(id, 0u);
        host.Configure(id, L"alice", kPassword, serverPort);
        return id;
    }

    void GoOffline(unsigned id)
    {
        host.SetStatus(id, AccountStatus::Offline);
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return host.AskStatus(id) == AccountStatus::Offline; }, 5000));
    }

    PluginLibrary plugin;
    Services::CServicesManager bus;
    Host host;
};

TEST_F(AccountProxyTest, AProxysOddAnswerIsToldAsTheAccountsWarning)
{
    ASSERT_TRUE(plugin.Loaded());
    std::string manyHeaders = "HTTP/1.0 407 Proxy Authentication Required\r\n";
    for (int i = 0; i < 3000; ++i) manyHeaders += "X-Header-" + std::to_string(i) + ": a\r\n";
    manyHeaders += "\r\n";
    const size_t socks4Request = 9, socks5Greeting = 3;
    const struct {
        const char* name;
        int proxyType;
        int requestEnd;
        ScriptedProxy::Answer answer;
        std::wstring warning;
    } cases[] = {
        {"HTTP 407 with thousands of header lines", PROXY_HTTP, 0, SendThenHold(manyHeaders),
         L"HTTP proxy server error 407"},
        {"HTTP status without its reason, bare line feeds", PROXY_HTTP, 0, SendThenHold("HTTP/1.0 403\n\n"),
         L"HTTP proxy server error 403"},
        {"HTTP status line that is not one", PROXY_HTTP, 0, SendThenHold("SSH-2.0-OpenSSH\r\n\r\n"),
         L"HTTP proxy server error 0"},
        {"HTTP closed without a word", PROXY_HTTP, 0, SendThenClose(""), L"HTTP proxy server error 0"},
        {"SOCKS4 refusal", PROXY_SOCKS4, int(socks4Request), SendThenHold(std::string("\x00\x5B\0\0\0\0\0\0", 8)),
         L"SOCKS4 proxy server error"},
        {"SOCKS4 closed mid-answer", PROXY_SOCKS4, int(socks4Request), SendThenClose(std::string("\x00\x5A", 2)),
         L"Can't init proxy server"},
        {"SOCKS5 method not offered", PROXY_SOCKS5, int(socks5Greeting), SendThenHold("\x05\x01"),
         L"SOCKS5 proxy server error: auth type not supported"},
        {"SOCKS5 no acceptable method", PROXY_SOCKS5, int(socks5Greeting), SendThenHold("\x05\xFF"),
         L"SOCKS5 proxy server error: auth type not supported"},
        {"SOCKS5 unknown bound address type", PROXY_SOCKS5, int(socks5Greeting),
         [](ScriptedProxy& proxy, SOCKET s) {
             PeerTest::SendAllBytes(s, std::string("\x05\x00", 2));
             if (proxy.ReadSome(s).empty()) return;
             PeerTest::SendAllBytes(s, std::string("\x05\x00\x00\x09", 4) + std::string(300, 'x'));
             proxy.Hold(s);
         },
         L"SOCKS5 proxy server error: can't connect to destination host"},
        {"SOCKS5 closed after the method", PROXY_SOCKS5, int(socks5Greeting), SendThenClose(std::string("\x05\x00", 2)),
         L"SOCKS5 proxy server error: can't connect to destination host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.requestEnd, c.answer);
        unsigned id = Account(c.proxyType, proxy.Port());
        host.SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return !host.Warnings(id).empty(); }, 10000));
        EXPECT_EQ(host.Warnings(id).front(), c.warning);
        GoOffline(id);
        EXPECT_EQ(proxy.Received().find("alicepw"), std::string::npos);
    }
}

// A SOCKS5 proxy that needs no sign-in, while the user set a proxy user name and password for
// another: it chooses no authentication, so the request follows at once and the proxy's password is
// never sent. The account signs on through it. Read as a request, the credentials would be refused.
TEST_F(AccountProxyTest, ASocks5ProxyThatChoseNoAuthenticationGetsTheRequestAndNoPassword)
{
    ASSERT_TRUE(plugin.Loaded());
    JabberTest::TcpFakeServer xmpp({JabberTest::ServerScript()});
    const std::string connect = std::string("\x05\x01\x00\x01\x7F\x00\x00\x01", 8) +
                                char(xmpp.Port() >> 8) + char(xmpp.Port() & 0xFF);
    std::atomic<bool> relayed{false};
    ScriptedProxy proxy(3, [&](ScriptedProxy& p, SOCKET s) {
        PeerTest::SendAllBytes(s, std::string("\x05\x00", 2));
        std::string request;
        while (request.size() < connect.size()) {
            const std::string more = p.ReadSome(s);
            if (more.empty()) return;
            request += more;
        }
        if (request != connect) {
            // Not a request this proxy can read: general failure, as a strict one answers.
            PeerTest::SendAllBytes(s, std::string("\x05\x01\x00\x01\0\0\0\0\0\0", 10));
            p.Hold(s);
            return;
        }
        SOCKET destination = PeerTest::ConnectLoopback(xmpp.Port());
        if (destination == INVALID_SOCKET) return;
        PeerTest::SendAllBytes(s, std::string("\x05\x00\x00\x01\x7F\x00\x00\x01\x04\x00", 10));
        relayed = true;
        p.Relay(s, destination);
        closesocket(destination);
    });
    unsigned id = Account(PROXY_SOCKS5, proxy.Port(), xmpp.Port(), L"proxyuser", L"proxy-secret");
    host.SetStatus(id, AccountStatus::Online);
    const bool online = TestSupport::WaitUntil([&] { return host.AskStatus(id) == AccountStatus::Online; }, 20000);
    const std::vector<std::wstring> warnings = host.Warnings(id);
    EXPECT_TRUE(online) << (warnings.empty() ? std::string("no warning")
                                             : std::string(warnings.front().begin(), warnings.front().end()));
    EXPECT_TRUE(relayed);
    EXPECT_TRUE(warnings.empty());
    GoOffline(id);
    const std::string got = proxy.Received();
    EXPECT_EQ(got.find("proxy-secret"), std::string::npos);
    EXPECT_EQ(got.find("proxyuser"), std::string::npos);
    EXPECT_EQ(got.substr(0, 3 + connect.size()), std::string("\x05\x01\x02", 3) + connect);
}

// A proxy that opens the "tunnel" and then plays a server offering only a plain-text sign-in: an
// account that asked for a secure connection fails its handshake, says so, and sends the proxy
// nothing of its password.
TEST_F(AccountProxyTest, AProxyPlayingTheServerGetsNoPasswordFromASecureAccount)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::string playedServer =
        "HTTP/1.0 200 Connection established\r\n\r\n"
        "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'"
        " id='1' from='localhost' version='1.0'><stream:features><mechanisms"
        " xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism></mechanisms></stream:features>";
    // Read as a TLS record, the text announces one longer than it sends: the handshake waits its limit.
    SetAnswerWaitLimit(1500);
    ScriptedProxy proxy(0, SendThenHold(playedServer));
    unsigned id = Account(PROXY_HTTP, proxy.Port());
    host.SetByte(id, L"SSL", 1);
    host.SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !host.Warnings(id).empty(); }, 10000));
    EXPECT_EQ(host.Warnings(id).front().rfind(L"Secure connection error", 0), 0u) << std::string(
        host.Warnings(id).front().begin(), host.Warnings(id).front().end());
    GoOffline(id);
    const std::string got = proxy.Received();
    EXPECT_EQ(got.find("alicepw"), std::string::npos);
    // SASL PLAIN's "\0alice\0alicepw" in Base64.
    EXPECT_EQ(got.find("AGFsaWNlAGFsaWNlcHc="), std::string::npos);
    EXPECT_EQ(got.find("<auth"), std::string::npos);
}

// A proxy that answers a byte now and then and never finishes: the step gives up in its time and
// says so, and the user who asks for off line meanwhile gets it at once.
TEST_F(AccountProxyTest, AProxyThatNeverFinishesIsGivenUpAndTheAccountStillAnswers)
{
    ASSERT_TRUE(plugin.Loaded());
    auto drip = [](ScriptedProxy& proxy, SOCKET s) {
        const std::string head = "HTTP/1.0 200 Connection established\r\nX-Pad: ";
        for (size_t i = 0; !proxy.IsStopping(); ++i) {
            if (!PeerTest::SendAllBytes(s, std::string(1, i < head.size() ? head[i] : 'a'))) return;
            Sleep(20);
        }
    };
    SetAnswerWaitLimit(1500);
    {
        ScriptedProxy proxy(0, drip);
        unsigned id = Account(PROXY_HTTP, proxy.Port());
        const ULONGLONG begun = GetTickCount64();
        host.SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return !host.Warnings(id).empty(); }, 10000));
        EXPECT_GE(GetTickCount64() - begun, 1400u);
        EXPECT_EQ(host.Warnings(id).front(), L"Can't init proxy server");
        GoOffline(id);
    }
    SetAnswerWaitLimit(DefaultAnswerWaitMilliseconds);
    {
        ScriptedProxy proxy(0, drip);
        unsigned id = Account(PROXY_HTTP, proxy.Port());
        host.SetStatus(id, AccountStatus::Online);
        Sleep(500);
        const ULONGLONG asked = GetTickCount64();
        GoOffline(id);
        EXPECT_LT(GetTickCount64() - asked, 2000u);
        EXPECT_EQ(host.AskStatus(id), AccountStatus::Offline);
    }
}

}  // namespace
