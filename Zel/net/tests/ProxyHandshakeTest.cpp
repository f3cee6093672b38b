/*
 * Tests the proxy handshake over a stream held in memory and over real loopback sockets. The
 * in-memory tests run tables of cases at every chunk size from one byte up, so a reply may break
 * at any point, and compare the result's code and text and the bytes sent. Bytes behind a reply
 * are followed until the caller has them, handed back in tunnelData or still in the stream. The
 * socket tests run the scripted proxy on a thread of its own, which must be joined before its
 * record of received bytes is read.
 */
#include "Zel/net/ProxyHandshake.h"

#include "PeerSupport.h"
#include "ProxyTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using Proxy::Bytes;
using namespace ProxyTest;

namespace {

// A proxy that says what it was scripted to: every byte it will send, handed out in pieces of at
// most chunk bytes (and never more than asked), then an end of stream, or a failed receive when
// endError is set. Records what was sent; the send call numbered failSendAt fails with sendError.
class ScriptedStream : public Proxy::ByteStream {
public:
    // The chunk must be at least 1: with 0, Receive would return 0 while bytes remain, which reads
    // as the end of the stream.
    ScriptedStream(const Bytes& incoming, size_t chunk) : incoming(incoming), chunk(chunk) {}

    int Send(const unsigned char* data, int length) override
    {
        // Calls are counted from 0 and the failing one counts too, so the default of -1 never
        // matches. A failed call returns before the insert below, which keeps sent to what really
        // reached the proxy.
        if (sends++ == failSendAt) {
            lastError = sendError;
            return -1;
        }
        sent.insert(sent.end(), data, data + length);
        return length;
    }

    int Receive(unsigned char* buffer, int size) override
    {
        // Asking for 0 bytes would return 0, which the handshake could not tell from a proxy that
        // closed.
        EXPECT_GT(size, 0);
        // The end is reached only when the script is used up, and it repeats: a further call gets
        // the same 0 or the same error.
        if (offset == incoming.size()) {
            if (endError == 0) return 0;
            lastError = endError;
            return -1;
        }
        // The smallest of three limits wins. With 22 bytes left, a chunk of 5 and room for 2, the
        // call gives 2 bytes and the next one goes on from there.
        size_t n = incoming.size() - offset;
        if (n > chunk) n = chunk;
        if (n > size_t(size)) n = size_t(size);
        memcpy(buffer, incoming.data() + offset, n);
        offset += n;
        return int(n);
    }

    // A later success does not clear the value, so it means something only right after a call that
    // returned -1.
    int LastError() const override { return lastError; }

    // What the proxy sent that the handshake left in the stream.
    Bytes Unread() const { return Bytes(incoming.begin() + long(offset), incoming.end()); }

    Bytes sent;
    int endError = 0;
    // In a SOCKS5 handshake with authentication, 0 is the greeting, 1 the user name and password,
    // and 2 the CONNECT request.
    int failSendAt = -1;
    int sendError = 0;

private:
    Bytes incoming;
    size_t chunk;
    // Never passes incoming.size(), since Receive advances it by no more than what is left; Unread
    // relies on that.
    size_t offset = 0;
    int sends = 0;
    int lastError = 0;
};

// "dest.example" is 10.0.0.7; "unresolvable" fails with WSAHOST_NOT_FOUND; anything else goes to
// the real resolver.
int FakeResolve(const CZELString& host, int port, unsigned long* address)
{
    if (host == L"unresolvable") return WSAHOST_NOT_FOUND;
    // The port is not looked at here. The rows with dest.example and a port outside 0 to 65535
    // therefore get their WSATYPE_NOT_FOUND from the handshake, not from this resolver.
    if (host == L"dest.example") {
        unsigned char bytes[4] = {10, 0, 0, 7};
        // The address is in network order: its bytes lie in memory as they are written in dotted
        // form, so copying them needs no swap.
        memcpy(address, bytes, 4);
        return 0;
    }
    return Proxy::ResolveHostIPv4(host, port, address);
}

// Compared byte for byte, down to header order and letter case. The authorization header is
// expected only where auth is on; HTTP sends the destination by name and leaves the lookup to the
// proxy.
const char kHttpRequestAuth[] =
    "CONNECT dest.example:5190 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n"
    "Proxy-Authorization: basic dXNlcjpwdw==\r\n\r\n";
const char kHttpRequestPlain[] =
    "CONNECT 10.1.2.3:443 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n\r\n";

// Version 4, command 1 (connect), the port, the address, then the user id ended by a zero. The
// port goes high byte first: 0x14 * 256 + 0x46 = 5190. It stands before the address here, but
// behind it in SOCKS5.
const Bytes kSocks4Request{0x04, 0x01, 0x14, 0x46, 10, 0, 0, 7, 0x00};
const Bytes kSocks4RequestUser{0x04, 0x01, 0x14, 0x46, 10, 0, 0, 7, 'b', 'o', 'b', 0x00};
// Version 5, a count of one method, and the method: 2 for user name and password, 0 for none. Even
// with auth on only one method is offered.
const Bytes kGreetingAuth{0x05, 0x01, 0x02};
const Bytes kGreetingPlain{0x05, 0x01, 0x00};
// The version here is that of the authentication exchange, 1 and not 5. Each string follows a
// one-byte length, which is what limits both to 255 bytes.
const Bytes kAuthRequest{0x01, 4, 'u', 's', 'e', 'r', 2, 'p', 'w'};
// Version, connect, a reserved zero, address type 1 for IPv4, then 4 bytes of address and 2 of
// port: 10 bytes, the count the scripted servers below wait for.
const Bytes kConnectRequest{0x05, 0x01, 0x00, 0x01, 10, 0, 0, 7, 0x14, 0x46};
const Bytes kGrantedIPv4{0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0x30, 0x39};

// Address type 4 has 16 address bytes and no length byte, so the whole reply is 4 + 16 + 2 = 22
// bytes.
Bytes GrantedIPv6()
{
    Bytes reply{0x05, 0x00, 0x00, 0x04};
    for (int i = 0; i < 16; ++i) reply.push_back((unsigned char)(0xF0 + i % 16));
    reply.push_back(0x30);
    reply.push_back(0x39);
    return reply;
}

// Address type 3 puts a length byte before the name, so the size is known only after a fifth byte:
// 4 + 1 + 9 + 2 = 16 bytes here.
Bytes GrantedDomain()
{
    Bytes reply{0x05, 0x00, 0x00, 0x03, 9, 'l', 'o', 'c', 'a', 'l', 'h', 'o', 's', 't', 0x30, 0x39};
    return reply;
}

// The destination's first bytes, which arrive right behind the proxy's reply.
const Bytes kTunnel{'W', 'E', 'L', 'C', 'O', 'M', 'E', 0x2A, 0x01, 0x00, '\r', '\n', '\r', '\n'};

struct SuccessCase {
    const char* name;
    Proxy::HandshakeParams params;
    Bytes incoming;  // the proxy's replies, then kTunnel
    // The sends joined in order; how the bytes were divided among Send calls is not compared.
    Bytes sent;
};

// Some rows pass values that must not show up in what is sent: the login "bob" while auth is off,
// and a password for SOCKS4, whose request has no place for one.
std::vector<SuccessCase> SuccessCases()
{
    return {
        {"HTTP with auth", Params(PROXY_HTTP, L"dest.example", 5190, true, L"user", L"pw"),
         Ascii("HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n"), Ascii(kHttpRequestAuth)},
        {"HTTP without auth, bare line feeds", Params(PROXY_HTTP, L"10.1.2.3", 443),
         Ascii("HTTP/1.1 200 OK\n\n"), Ascii(kHttpRequestPlain)},
        {"SOCKS4 without auth", Params(PROXY_SOCKS4, L"dest.example", 5190, false, L"bob"),
         {0x00, 0x5A, 0, 0, 0, 0, 0, 0}, kSocks4Request},
        {"SOCKS4 with a user id", Params(PROXY_SOCKS4, L"dest.example", 5190, true, L"bob", L"unused"),
         {0x00, 0x5A, 0x14, 0x46, 10, 0, 0, 7}, kSocks4RequestUser},
        {"SOCKS5 with auth, IPv4 bound", Params(PROXY_SOCKS5, L"dest.example", 5190, true, L"user", L"pw"),
         Concat({{0x05, 0x02}, {0x01, 0x00}, kGrantedIPv4}), Concat({kGreetingAuth, kAuthRequest, kConnectRequest})},
        {"SOCKS5 with auth, domain bound", Params(PROXY_SOCKS5, L"dest.example", 5190, true, L"user", L"pw"),
         Concat({{0x05, 0x02}, {0x01, 0x00}, GrantedDomain()}), Concat({kGreetingAuth, kAuthRequest, kConnectRequest})},
        {"SOCKS5 with auth, IPv6 bound", Params(PROXY_SOCKS5, L"dest.example", 5190, true, L"user", L"pw"),
         Concat({{0x05, 0x02}, {0x01, 0x00}, GrantedIPv6()}), Concat({kGreetingAuth, kAuthRequest, kConnectRequest})},
        {"SOCKS5 without auth", Params(PROXY_SOCKS5, L"dest.example", 5190),
         Concat({{0x05, 0x00}, kGrantedIPv4}), Concat({kGreetingPlain, kConnectRequest})},
        // The credentials go only when the proxy chose to check them: after no authentication the
        // request follows at once...
        {"SOCKS5 with auth, proxy chose none", Params(PROXY_SOCKS5, L"dest.example", 5190, true, L"user", L"pw"),
         Concat({{0x05, 0x00}, kGrantedIPv4}), Concat({kGreetingAuth, kConnectRequest})},
        // ...and never when auth is off, whatever the proxy chose.
        {"SOCKS5 without auth, proxy chose user name", Params(PROXY_SOCKS5, L"dest.example", 5190),
         Concat({{0x05, 0x02}, kGrantedIPv4}), Concat({kGreetingPlain, kConnectRequest})},
        {"SOCKS5, version byte of the method reply not examined", Params(PROXY_SOCKS5, L"dest.example", 5190),
         Concat({{0x04, 0x00}, kGrantedIPv4}), Concat({kGreetingPlain, kConnectRequest})},
    };
}

} // namespace

TEST(ProxyHandshakeScripted, OpensTheTunnelHoweverTheRepliesAreSplit)
{
    for (const SuccessCase& c : SuccessCases()) {
        // kTunnel ends with an empty line of its own, so an HTTP reader that took the last empty
        // line for the end of the head, not the first, would lose tunnel bytes.
        Bytes incoming = Concat({c.incoming, kTunnel});
        // The largest chunk lets the whole stream come at once. A SOCKS4 reply of 8 bytes and the
        // 14 of kTunnel make 22 runs, from single bytes to everything in one piece.
        for (size_t chunk = 1; chunk <= incoming.size(); ++chunk) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            ScriptedStream stream(incoming, chunk);
            Proxy::HandshakeResult result;
            EXPECT_EQ(0, Proxy::RunHandshake(stream, c.params, result, FakeResolve));
            EXPECT_EQ(0, result.code);
            EXPECT_EQ(L"", Text(result.errorText));
            EXPECT_EQ(c.sent, stream.sent);
            // Every byte behind the reply reaches the caller, in order: handed back, or still unread.
            EXPECT_EQ(kTunnel, Concat({result.tunnelData, stream.Unread()}));
            // Fixed-size replies are read exactly, so nothing of the tunnel leaves the stream early.
            if (c.params.proxyType != PROXY_HTTP) {
                EXPECT_TRUE(result.tunnelData.empty());
            }
        }
    }
}

// An HTTP head does not state its length beforehand, so a receive may run past it. The chunk of
// 1024 exceeds the 39 bytes of head and 14 of tunnel, and the stream ends up empty only if the
// handshake asks for that much; the surplus must then be in tunnelData.
TEST(ProxyHandshakeScripted, HttpHandsBackTheTunnelBytesThatCameWithTheReply)
{
    ScriptedStream stream(Concat({Ascii("HTTP/1.0 200 Connection established\r\n\r\n"), kTunnel}), 1024);
    Proxy::HandshakeResult result;
    ASSERT_EQ(0, Proxy::RunHandshake(stream, Params(PROXY_HTTP, L"10.1.2.3", 443), result));
    EXPECT_EQ(kTunnel, result.tunnelData);
    EXPECT_TRUE(stream.Unread().empty());
}

namespace {

struct FailureCase {
    const char* name;
    Proxy::HandshakeParams params;
    Bytes incoming;
    int endError;     // after incoming: 0 the proxy closes, else a receive fails with this
    int failSendAt;   // the send call that fails with WSAECONNRESET, -1 none
    // Both the return value and result.code. It is the HTTP status if the proxy gave one, the
    // system's error if a lookup, send or receive failed, and -1 for a refusal or a close without
    // such a number.
    int code;
    std::wstring text;
    Bytes sent;       // what reached the proxy
};

// The text follows the stage. A broken SOCKS5 connection gives the general text up to the method
// reply, then the authentication text, then the connect text. For HTTP a refusing status line is
// enough, while a 200 counts only once the empty line has come: closed before it, the result is -1
// with "error 0".
std::vector<FailureCase> FailureCases()
{
    const int reset = WSAECONNRESET;
    const std::wstring cantInit = Proxy::TextCantInitProxy;
    const std::wstring socks4 = Proxy::TextSocks4Error;
    const std::wstring authType = Proxy::TextSocks5AuthType;
    const std::wstring authError = Proxy::TextSocks5AuthError;
    const std::wstring cantConnect = Proxy::TextSocks5ConnectError;
    const std::wstring cantResolve = Proxy::TextCantResolve;
    Proxy::HandshakeParams http = Params(PROXY_HTTP, L"dest.example", 5190, true, L"user", L"pw");
    Proxy::HandshakeParams socks4Params = Params(PROXY_SOCKS4, L"dest.example", 5190);
    Proxy::HandshakeParams socks5 = Params(PROXY_SOCKS5, L"dest.example", 5190, true, L"user", L"pw");
    Proxy::HandshakeParams socks5Plain = Params(PROXY_SOCKS5, L"dest.example", 5190);
    Bytes request = Ascii(kHttpRequestAuth);
    Bytes socks5Sent = Concat({kGreetingAuth, kAuthRequest, kConnectRequest});
    // Two replies in a row: method 2 chosen, then authentication version 1 with status 0. Rows
    // about the CONNECT step put this first to get that far.
    Bytes methodAndAuth{0x05, 0x02, 0x01, 0x00};
    Bytes ipv6 = GrantedIPv6();
    // 12 of the 22 bytes are the 4 of the head and half of the 16 address bytes, so the stream
    // ends inside the address.
    ipv6.resize(12);
    // The sent column also fixes the order of the checks. A SOCKS destination is resolved before
    // the greeting, so a failed lookup sends nothing, while a user name or password that is too
    // long stops the handshake only after the method reply, with the greeting already sent.
    return {
        // HTTP
        {"HTTP 407", http,
         Ascii("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n<html>"), 0,
         -1, 407, L"HTTP proxy server error 407", request},
        {"HTTP 503 and the proxy closes", http, Ascii("HTTP/1.1 503 Service Unavailable\r\n\r\n"), 0, -1, 503,
         L"HTTP proxy server error 503", request},
        {"HTTP closed without an answer", http, {}, 0, -1, -1, L"HTTP proxy server error 0", request},
        {"HTTP closed after the status line", http, Ascii("HTTP/1.0 403 Forbidden\r\n"), 0, -1, 403,
         L"HTTP proxy server error 403", request},
        {"HTTP 200 but closed before the empty line", http, Ascii("HTTP/1.0 200 Connection established\r\n"), 0, -1,
         -1, L"HTTP proxy server error 0", request},
        {"HTTP status not a number", http, Ascii("HTTP/1.0 OK\r\n\r\n"), 0, -1, -1, L"HTTP proxy server error 0",
         request},
        {"HTTP receive fails", http, Ascii("HTTP/1.0 200 Conn"), reset, -1, reset, cantInit, request},
        {"HTTP send fails", http, Ascii("HTTP/1.0 200 OK\r\n\r\n"), 0, 0, reset, cantInit, {}},
        {"HTTP host that would inject a header", Params(PROXY_HTTP, L"dest.example\r\nX-Evil: 1", 80),
         Ascii("HTTP/1.0 200 OK\r\n\r\n"), 0, -1, -1, cantInit, {}},
        // SOCKS4
        {"SOCKS4 refused", socks4Params, {0x00, 0x5B, 0, 0, 0, 0, 0, 0}, 0, -1, -1, socks4, kSocks4Request},
        {"SOCKS4 identd refused", socks4Params, {0x00, 0x5C, 0, 0, 0, 0, 0, 0}, 0, -1, -1, socks4, kSocks4Request},
        {"SOCKS4 short reply", socks4Params, {0x00, 0x5A, 0, 0, 0}, 0, -1, -1, cantInit, kSocks4Request},
        {"SOCKS4 closed at once", socks4Params, {}, 0, -1, -1, cantInit, kSocks4Request},
        {"SOCKS4 receive fails", socks4Params, {0x00}, reset, -1, reset, cantInit, kSocks4Request},
        {"SOCKS4 send fails", socks4Params, {}, 0, 0, reset, cantInit, {}},
        {"SOCKS4 destination not found", Params(PROXY_SOCKS4, L"unresolvable", 80), {}, 0, -1, WSAHOST_NOT_FOUND,
         cantResolve, {}},
        {"SOCKS4 port past 65535", Params(PROXY_SOCKS4, L"dest.example", 5190 + 65536), {}, 0, -1, WSATYPE_NOT_FOUND,
         cantResolve, {}},
        {"SOCKS4 port below 0", Params(PROXY_SOCKS4, L"dest.example", 5190 - 65536), {}, 0, -1, WSATYPE_NOT_FOUND,
         cantResolve, {}},
        {"SOCKS4 user id with a zero byte", Params(PROXY_SOCKS4, L"dest.example", 5190, true, std::wstring(L"a\0b", 3)),
         {0x00, 0x5A, 0, 0, 0, 0, 0, 0}, 0, -1, -1, cantInit, {}},
        // SOCKS5 method
        {"SOCKS5 no acceptable method", socks5Plain, {0x05, 0xFF}, 0, -1, -1, authType, kGreetingPlain},
        {"SOCKS5 method GSSAPI", socks5, {0x05, 0x01}, 0, -1, -1, authType, kGreetingAuth},
        {"SOCKS5 closed after one byte of the method reply", socks5, {0x05}, 0, -1, -1, cantInit, kGreetingAuth},
        {"SOCKS5 method reply fails", socks5, {}, reset, -1, reset, cantInit, kGreetingAuth},
        {"SOCKS5 greeting send fails", socks5, {}, 0, 0, reset, cantInit, {}},
        {"SOCKS5 destination not found", Params(PROXY_SOCKS5, L"unresolvable", 80, true, L"user", L"pw"), {}, 0, -1,
         WSAHOST_NOT_FOUND, cantResolve, {}},
        {"SOCKS5 port past 65535", Params(PROXY_SOCKS5, L"dest.example", 5190 + 65536, true, L"user", L"pw"), {}, 0,
         -1, WSATYPE_NOT_FOUND, cantResolve, {}},
        // SOCKS5 authentication
        {"SOCKS5 wrong password", socks5, {0x05, 0x02, 0x01, 0x01}, 0, -1, -1, authError,
         Concat({kGreetingAuth, kAuthRequest})},
        {"SOCKS5 auth reply of the wrong version", socks5, {0x05, 0x02, 0x05, 0x00}, 0, -1, -1, authError,
         Concat({kGreetingAuth, kAuthRequest})},
        {"SOCKS5 closed after one byte of the auth reply", socks5, {0x05, 0x02, 0x01}, 0, -1, -1, authError,
         Concat({kGreetingAuth, kAuthRequest})},
        {"SOCKS5 auth reply fails", socks5, {0x05, 0x02}, reset, -1, reset, authError,
         Concat({kGreetingAuth, kAuthRequest})},
        {"SOCKS5 auth send fails", socks5, {0x05, 0x02}, 0, 1, reset, authError, kGreetingAuth},
        {"SOCKS5 user name over 255 bytes",
         Params(PROXY_SOCKS5, L"dest.example", 5190, true, std::wstring(256, L'u'), L"pw"), {0x05, 0x02}, 0, -1, -1,
         authError, kGreetingAuth},
        {"SOCKS5 password over 255 bytes",
         Params(PROXY_SOCKS5, L"dest.example", 5190, true, L"user", std::wstring(300, L'p')), {0x05, 0x02}, 0, -1, -1,
         authError, kGreetingAuth},
        // SOCKS5 CONNECT
        {"SOCKS5 connection refused, head only", socks5, Concat({methodAndAuth, {0x05, 0x05, 0x00, 0x01}}), 0, -1, -1,
         cantConnect, socks5Sent},
        {"SOCKS5 general failure, whole reply", socks5,
         Concat({methodAndAuth, {0x05, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0}}), 0, -1, -1, cantConnect, socks5Sent},
        {"SOCKS5 connect reply of the wrong version", socks5, Concat({methodAndAuth, {0x04, 0x00, 0x00, 0x01}}), 0,
         -1, -1, cantConnect, socks5Sent},
        {"SOCKS5 unknown address type", socks5, Concat({methodAndAuth, {0x05, 0x00, 0x00, 0x07, 1, 2, 3, 4}}), 0, -1,
         -1, cantConnect, socks5Sent},
        {"SOCKS5 closed inside the IPv6 address", socks5, Concat({methodAndAuth, ipv6}), 0, -1, -1, cantConnect,
         socks5Sent},
        {"SOCKS5 closed before the domain length", socks5, Concat({methodAndAuth, {0x05, 0x00, 0x00, 0x03}}), 0, -1,
         -1, cantConnect, socks5Sent},
        {"SOCKS5 closed before the connect reply", socks5, methodAndAuth, 0, -1, -1, cantConnect, socks5Sent},
        {"SOCKS5 connect reply fails", socks5, Concat({methodAndAuth, {0x05, 0x00}}), reset, -1, reset, cantConnect,
         socks5Sent},
        {"SOCKS5 connect send fails", socks5, methodAndAuth, 0, 2, reset, cantConnect,
         Concat({kGreetingAuth, kAuthRequest})},
        {"SOCKS5 that chose no authentication refuses", socks5, {0x05, 0x00, 0x05, 0x05, 0x00, 0x01}, 0, -1, -1,
         cantConnect, Concat({kGreetingAuth, kConnectRequest})},
        // Not a proxy
        {"proxy type none", Params(PROXY_NONE, L"dest.example", 80), {}, 0, -1, -1, L"", {}},
        {"proxy type 4", Params(4, L"dest.example", 80), {}, 0, -1, -1, L"", {}},
    };
}

} // namespace

TEST(ProxyHandshakeScripted, FailuresGiveTheirCodeAndOneText)
{
    for (const FailureCase& c : FailureCases()) {
        // The + 1 gives rows with an empty incoming one run, at chunk 1; without it the loop would
        // skip them unnoticed.
        for (size_t chunk = 1; chunk <= c.incoming.size() + 1; ++chunk) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            ScriptedStream stream(c.incoming, chunk);
            stream.endError = c.endError;
            stream.failSendAt = c.failSendAt;
            // Set for every row, but it takes effect only where failSendAt names a call that is
            // made.
            stream.sendError = WSAECONNRESET;
            Proxy::HandshakeResult result;
            EXPECT_EQ(c.code, Proxy::RunHandshake(stream, c.params, result, FakeResolve));
            // Guards the table as well: a row with code 0 by mistake would otherwise pass on the
            // equal comparisons.
            EXPECT_NE(0, result.code);
            EXPECT_EQ(c.code, result.code);
            EXPECT_EQ(c.text, Text(result.errorText));
            EXPECT_EQ(c.sent, stream.sent);
            // A failure hands nothing back, even in the 407 row, where the start of a page follows
            // the head.
            EXPECT_TRUE(result.tunnelData.empty());
        }
    }
}

TEST(ProxyHandshakeScripted, AStreamThatFailsWithoutAReasonStillFails)
{
    // A failed send or receive whose error reads 0 must not look like an open tunnel.
    ScriptedStream stream({}, 1);
    stream.failSendAt = 0;
    stream.sendError = 0;
    Proxy::HandshakeResult result;
    // With no error number to pass on, the result must fall back to -1, as 0 would mean success.
    EXPECT_EQ(-1, Proxy::RunHandshake(stream, Params(PROXY_SOCKS5, L"dest.example", 1), result, FakeResolve));
    EXPECT_EQ(std::wstring(Proxy::TextCantInitProxy), Text(result.errorText));

    // Here the send succeeds and the receive returns 0 at once: a close, which leaves no error
    // number either.
    ScriptedStream silent({}, 1);
    silent.endError = 0;
    Proxy::HandshakeResult second;
    EXPECT_NE(0, Proxy::RunHandshake(silent, Params(PROXY_SOCKS4, L"dest.example", 1), second, FakeResolve));
}

TEST(ProxyHandshakeScripted, ADottedDestinationGoesAsItIs)
{
    // Both calls leave the resolver argument out, so this goes through the default one. The port
    // 0x1234 has two different bytes, which makes a swapped order visible.
    for (int type : {PROXY_SOCKS4, PROXY_SOCKS5}) {
        SCOPED_TRACE(type);
        ScriptedStream stream(type == PROXY_SOCKS4 ? Bytes{0x00, 0x5A, 0, 0, 0, 0, 0, 0}
                                                   : Concat({{0x05, 0x00}, kGrantedIPv4}),
                              64);
        Proxy::HandshakeResult result;
        ASSERT_EQ(0, Proxy::RunHandshake(stream, Params(type, L"192.0.2.33", 0x1234), result));
        const Bytes& sent = stream.sent;
        // SOCKS4: port at 2, address at 4; SOCKS5: the CONNECT request is the last 10 bytes.
        Bytes addressAndPort = type == PROXY_SOCKS4
                                   ? Bytes{sent[4], sent[5], sent[6], sent[7], sent[2], sent[3]}
                                   : Bytes(sent.end() - 6, sent.end());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Bytes{192, 0, 2, 33, 0x12, 0x34}), addressAndPort);
    }
}

TEST(ProxyHandshakeResolver, TakesDottedAddressesAsTheyAreAndLooksUpNames)
{
    unsigned long address = 0;
    ASSERT_EQ(0, Proxy::ResolveHostIPv4(FromWide(L"10.20.30.40"), 80, &address));
    unsigned char bytes[4];
    memcpy(bytes, &address, 4);
    EXPECT_EQ((Bytes{10, 20, 30, 40}), Bytes(bytes, bytes + 4));

    // Cleared first, so the result below must come from this lookup and not from the one before.
    address = 0;
    ASSERT_EQ(0, Proxy::ResolveHostIPv4(FromWide(L"localhost"), 5190, &address));
    memcpy(bytes, &address, 4);
    EXPECT_EQ((Bytes{127, 0, 0, 1}), Bytes(bytes, bytes + 4));

    EXPECT_NE(0, Proxy::ResolveHostIPv4(CZELString(), 80, &address));
}

// A zero unit would end the name handed to the resolver: the rest would be looked up in its place,
// and an empty rest is this machine, where a SOCKS proxy would be sent.
TEST(ProxyHandshakeResolver, ANameHoldingAZeroUnitNamesNoHost)
{
    // The lengths are passed because a wide literal converted without one ends at its first zero.
    // They count the embedded zero: 9 + 1 + 13 = 23 for the name with a zero inside.
    const struct {
        const char* name;
        std::wstring host;
    } cases[] = {
        {"zero first", std::wstring(L"\0localhost", 10)},
        {"zero alone", std::wstring(L"\0", 1)},
        {"zero inside a name", std::wstring(L"localhost\0.evil.example", 23)},
        {"zero behind an address", std::wstring(L"127.0.0.1\0x", 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts nonzero, so the last check proves that the resolver clears the address on failure
        // and does not merely leave it alone.
        unsigned long address = 0x01020304;
        EXPECT_EQ(WSAHOST_NOT_FOUND, Proxy::ResolveHostIPv4(FromWide(c.host), 80, &address));
        EXPECT_EQ(0ul, address);
    }
}

TEST(ProxyHandshakeParams, TakesTheConnectionsProxyFields)
{
    // Destination and proxy get different hosts and ports, so taking 1080 for 5222, or one host
    // for the other, would show.
    ConnectionSettings settings;
    settings.host = L"dest.example";
    settings.port = 5222;
    settings.proxyType = PROXY_SOCKS5;
    settings.proxyHost = L"proxy.example";
    settings.proxyPort = 1080;
    settings.proxyAuth = true;
    settings.proxyLogin = L"user";
    settings.proxyPassword = L"pw";
    Proxy::HandshakeParams params = Proxy::HandshakeParams::From(settings);
    EXPECT_EQ(PROXY_SOCKS5, params.proxyType);
    EXPECT_EQ(L"dest.example", Text(params.host));
    EXPECT_EQ(5222, params.port);
    EXPECT_TRUE(params.auth);
    EXPECT_EQ(L"user", Text(params.login));
    EXPECT_EQ(L"pw", Text(params.password));
}

// Scripted proxies on real loopback sockets: the replies come in TCP segments of their own, merged
// with the destination's first bytes, or not at all.

namespace {

// A step reads first and then sends, as a proxy answers a request. The count is ignored for
// HttpHead, where the rows give 0.
struct ProxyStep {
    enum Read { Nothing, HttpHead, Count } read;
    int count;                 // bytes to read for Count
    std::vector<Bytes> send;   // each sent on its own, with a pause between
};

// Echo ends in the same orderly close as Close once the client has finished, while Reset breaks
// the connection off. A script that was cut short skips the echo.
enum class AfterScript { Echo, Close, Reset };

// Serves a single connection on its own thread. A client must connect, because accept waits
// without a limit and Join, and with it the destructor, waits for accept.
class FakeProxyServer {
public:
    FakeProxyServer(std::vector<ProxyStep> steps, AfterScript after) : steps(std::move(steps)), after(after)
    {
        listener = PeerTest::ListenLoopback(1, &port);
        // Started last, when the listener and port are set and the members Serve uses have been
        // constructed; the port can be read as soon as the constructor returns.
        worker = std::thread([this] { Serve(); });
    }

    ~FakeProxyServer()
    {
        // The thread must be over before its listener is closed and the members it uses go;
        // destroying a std::thread that is still joinable would end the program.
        Join();
        if (listener != INVALID_SOCKET) closesocket(listener);
    }

    // Waits until the script, and any echoing after it, is over.
    void Join()
    {
        // The check allows a test to call Join itself and the destructor to call it again.
        if (worker.joinable()) worker.join();
    }

    int port = 0;
    // The worker appends to it without a lock, so read it only after Join.
    Bytes received;

private:
    // Loops because recv may return less than asked. On a close or an error it gives false, and
    // what had come by then stays in received.
    bool ReadExactly(SOCKET s, int count)
    {
        while (count > 0) {
            char c[512];
            int n = recv(s, c, count < 512 ? count : 512, 0);
            if (n <= 0) return false;
            received.insert(received.end(), c, c + n);
            count -= n;
        }
        return true;
    }

    bool ReadHead(SOCKET s)
    {
        // Reads byte by byte, so nothing behind the empty line is taken from the socket. It looks
        // at the end of everything received so far, not just at this step's bytes.
        while (received.size() < 4 || memcmp(&received[received.size() - 4], "\r\n\r\n", 4) != 0)
            if (!ReadExactly(s, 1)) return false;
        return true;
    }

    void Serve()
    {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        bool ok = true;
        for (const ProxyStep& step : steps) {
            if (step.read == ProxyStep::HttpHead) ok = ReadHead(s);
            if (step.read == ProxyStep::Count) ok = ReadExactly(s, step.count);
            if (!ok) break;
            for (const Bytes& piece : step.send) {
                send(s, reinterpret_cast<const char*>(piece.data()), int(piece.size()), 0);
                // The pause gives the client time to receive one piece before the next is sent;
                // without it TCP could merge them and the split would go untested.
                Sleep(30);
            }
        }
        if (ok && after == AfterScript::Echo) PeerTest::Echo(s);
        if (after == AfterScript::Reset) {
            // Lingering switched on with a time of 0 makes closesocket drop the connection with a
            // reset in place of the normal end of stream.
            linger hard = {1, 0};
            setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
        } else {
            shutdown(s, SD_SEND);
            // Let the client see the end before the socket goes.
            char drain[256];
            timeval wait = {2, 0};
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            // Waits up to 2 seconds for the client's last bytes or its close, then takes them,
            // because closing a socket with unread data can turn the orderly end into a reset.
            // Winsock ignores the first argument.
            if (select(0, &readable, nullptr, nullptr, &wait) > 0) recv(s, drain, sizeof drain, 0);
        }
        closesocket(s);
    }

    std::vector<ProxyStep> steps;
    AfterScript after;
    SOCKET listener = INVALID_SOCKET;
    std::thread worker;
};

// Receives exactly count bytes from s; fewer when the stream ends first.
Bytes ReceiveExactly(SOCKET s, size_t count)
{
    return Ascii(PeerTest::ReceiveExactly(s, count));
}

// The last two fields stay empty when the handshake fails, since nothing is read after that.
struct SocketRun {
    int code;
    std::wstring text;
    Bytes tunnel;        // handed back by the handshake
    Bytes afterwards;    // the server's first bytes as then read from the socket
    Bytes echoed;
};

// Runs the handshake through server; on success reads serverFirst more bytes (the server's own
// first data, minus what the handshake handed back) and has one message echoed.
SocketRun RunThrough(FakeProxyServer& server, const Proxy::HandshakeParams& params, size_t serverFirst)
{
    SocketRun run;
    SOCKET s = PeerTest::ConnectLoopback(server.port);
    EXPECT_NE(INVALID_SOCKET, s);
    Proxy::SocketStream stream(s);
    Proxy::HandshakeResult result;
    run.code = Proxy::RunHandshake(stream, params, result);
    run.text = Text(result.errorText);
    run.tunnel = result.tunnelData;
    if (run.code == 0) {
        // If the 13 bytes of "SERVER-FIRST:" came back with the head, 29 - 13 = 16 are still to be
        // read. The comparison also keeps the unsigned subtraction from wrapping.
        if (serverFirst > run.tunnel.size()) run.afterwards = ReceiveExactly(s, serverFirst - run.tunnel.size());
        const char message[] = "echo me through the tunnel";
        send(s, message, sizeof message - 1, 0);
        // The echo must be the next bytes in the stream: a byte of the server's greeting left over
        // or read twice would shift it and show in the comparison.
        run.echoed = ReceiveExactly(s, sizeof message - 1);
    }
    // Tells the server that no more is coming; its echo or its final wait then ends, and Join can
    // return.
    shutdown(s, SD_SEND);
    closesocket(s);
    return run;
}

} // namespace

TEST(ProxyHandshakeSockets, HttpReplySplitAndMergedWithTheServersFirstBytes)
{
    // The third piece holds both the end of the head and the first 13 bytes of the destination, so
    // one segment crosses the border between reply and tunnel. The first cut falls inside the
    // status number.
    FakeProxyServer server({{ProxyStep::HttpHead, 0,
                             {Ascii("HTTP/1.0 2"), Ascii("00 Connection established\r\nProxy-agent: fa"),
                              Ascii("ke\r\n\r\nSERVER-FIRST:"), Ascii("rest of greeting")}}},
                           AfterScript::Echo);
    SocketRun run = RunThrough(server, Params(PROXY_HTTP, L"127.0.0.1", 5190, true, L"user", L"pw"),
                               strlen("SERVER-FIRST:rest of greeting"));
    ASSERT_EQ(0, run.code);
    EXPECT_EQ(L"", run.text);
    // Where the handshake stopped reading depends on timing, so only the joined bytes are
    // compared.
    EXPECT_EQ(Ascii("SERVER-FIRST:rest of greeting"), Concat({run.tunnel, run.afterwards}));
    EXPECT_FALSE(run.tunnel.empty()) << "the bytes that came with the head are handed back";
    EXPECT_EQ(Ascii("echo me through the tunnel"), run.echoed);
    server.Join();
    EXPECT_EQ(Ascii("CONNECT 127.0.0.1:5190 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n"
                    "Proxy-Authorization: basic dXNlcjpwdw==\r\n\r\n"),
              server.received);
}

TEST(ProxyHandshakeSockets, Socks5BoundAddressesOfEveryTypeLeaveTheServersBytesIntact)
{
    struct Case {
        const char* name;
        Bytes reply;
    } cases[] = {{"IPv4", kGrantedIPv4}, {"domain", GrantedDomain()}, {"IPv6", GrantedIPv6()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes merged = Concat({c.reply, Ascii("HELLO")});
        // The counts are the exact sizes of the client's messages: greeting 3, user name and
        // password 1 + 1 + 4 + 1 + 2 = 9, CONNECT 10. A larger count would leave both sides
        // waiting for each other.
        FakeProxyServer server({{ProxyStep::Count, 3, {{0x05, 0x02}}},
                                {ProxyStep::Count, 9, {{0x01, 0x00}}},
                                {ProxyStep::Count, 10, {Bytes(merged.begin(), merged.begin() + 3),
                                                        Bytes(merged.begin() + 3, merged.end())}}},
                               AfterScript::Echo);
        SocketRun run = RunThrough(server, Params(PROXY_SOCKS5, L"127.0.0.1", 5190, true, L"user", L"pw"), 5);
        ASSERT_EQ(0, run.code);
        // The SOCKS replies are read to their exact length, so HELLO stays in the socket although
        // it came with the reply.
        EXPECT_TRUE(run.tunnel.empty());
        EXPECT_EQ(Ascii("HELLO"), run.afterwards);
        EXPECT_EQ(Ascii("echo me through the tunnel"), run.echoed);
    }
}

TEST(ProxyHandshakeSockets, ProxiesThatCloseOrBreakEarly)
{
    // The code tells the two endings apart: an orderly close in mid-reply gives -1, a reset gives
    // the socket's own error. A complete 407 gives its status although the proxy closes behind it.
    struct Case {
        const char* name;
        Proxy::HandshakeParams params;
        std::vector<ProxyStep> steps;
        AfterScript after;
        int code;
        std::wstring text;
    } cases[] = {
        {"HTTP closes without answering", Params(PROXY_HTTP, L"127.0.0.1", 80), {{ProxyStep::HttpHead, 0, {}}},
         AfterScript::Close, -1, L"HTTP proxy server error 0"},
        {"HTTP 407 in pieces", Params(PROXY_HTTP, L"127.0.0.1", 80, true, L"u", L"wrong"),
         {{ProxyStep::HttpHead, 0, {Ascii("HTTP/1.1 40"), Ascii("7 Proxy Authentication Required\r\n\r\n")}}},
         AfterScript::Close, 407, L"HTTP proxy server error 407"},
        {"HTTP resets", Params(PROXY_HTTP, L"127.0.0.1", 80), {{ProxyStep::HttpHead, 0, {Ascii("HTTP/1.0 2")}}},
         AfterScript::Reset, WSAECONNRESET, Proxy::TextCantInitProxy},
        {"SOCKS4 short reply", Params(PROXY_SOCKS4, L"127.0.0.1", 80), {{ProxyStep::Count, 9, {{0x00, 0x5A, 0x00}}}},
         AfterScript::Close, -1, Proxy::TextCantInitProxy},
        {"SOCKS5 one byte of the method reply", Params(PROXY_SOCKS5, L"127.0.0.1", 80),
         {{ProxyStep::Count, 3, {{0x05}}}}, AfterScript::Close, -1, Proxy::TextCantInitProxy},
        {"SOCKS5 refused", Params(PROXY_SOCKS5, L"127.0.0.1", 80),
         {{ProxyStep::Count, 3, {{0x05, 0x00}}}, {ProxyStep::Count, 10, {{0x05, 0x05, 0x00, 0x01}}}},
         AfterScript::Close, -1, Proxy::TextSocks5ConnectError},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProxyServer server(c.steps, c.after);
        // No server data is expected, as each row fails before a tunnel opens. The server is
        // destroyed at the end of the turn, after the client has closed its socket, so its join
        // can finish.
        SocketRun run = RunThrough(server, c.params, 0);
        EXPECT_EQ(c.code, run.code);
        EXPECT_EQ(c.text, run.text);
    }
}
