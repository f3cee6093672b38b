#include "Zel/net/ProxyCodec.h"

#include "ProxyTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <random>
#include <string>

using Proxy::Bytes;
using namespace ProxyTest;

namespace {

// 127.0.0.1 as it lies in memory in network order.
unsigned long Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    unsigned long address = 0;
    unsigned char bytes[4] = {a, b, c, d};
    memcpy(&address, bytes, 4);
    return address;
}

// Feeds input to reader in pieces of at most chunk bytes (and never more than it wants when
// respectWanted), as a socket would hand them over; returns how many bytes the reader took. Stops
// at the first piece of which it takes less than all, as a caller does.
int FeedInChunks(Proxy::ReplyReader& reader, const Bytes& input, size_t chunk, bool respectWanted)
{
    size_t offset = 0;
    int taken = 0;
    while (offset < input.size() && !reader.IsComplete()) {
        size_t piece = chunk < input.size() - offset ? chunk : input.size() - offset;
        if (respectWanted && size_t(reader.Wanted()) < piece) piece = size_t(reader.Wanted());
        int used = reader.Feed(input.data() + offset, int(piece));
        EXPECT_GE(used, 0);
        EXPECT_LE(used, int(piece));
        taken += used;
        offset += size_t(used);
        if (size_t(used) < piece) break;
    }
    return taken;
}

} // namespace

TEST(ProxyCodecTexts, AreTheConnectionsOwnTexts)
{
    EXPECT_EQ(std::wstring(L"Init proxy server"), Proxy::TextInitProxy);
    EXPECT_EQ(std::wstring(L"Can't init proxy server"), Proxy::TextCantInitProxy);
    EXPECT_EQ(std::wstring(L"Can't resolve destination server name for proxy server"), Proxy::TextCantResolve);
    EXPECT_EQ(std::wstring(L"SOCKS4 proxy server error"), Proxy::TextSocks4Error);
    EXPECT_EQ(std::wstring(L"SOCKS5 proxy server error: auth type not supported"), Proxy::TextSocks5AuthType);
    EXPECT_EQ(std::wstring(L"SOCKS5 proxy server error: auth error"), Proxy::TextSocks5AuthError);
    EXPECT_EQ(std::wstring(L"SOCKS5 proxy server error: can't connect to destination host"),
              Proxy::TextSocks5ConnectError);
    EXPECT_EQ(L"HTTP proxy server error 407", Text(Proxy::HttpErrorText(407)));
    EXPECT_EQ(L"HTTP proxy server error 0", Text(Proxy::HttpErrorText(0)));
}

// HTTP CONNECT request

TEST(ProxyCodecHttpRequest, BuildsTheRequestWithAndWithoutAuthorisation)
{
    struct Case {
        const char* name;
        std::wstring host;
        int port;
        bool auth;
        std::wstring login, password;
        std::string expected;
    } cases[] = {
        {"no auth", L"login.example.net", 5190, false, L"user", L"secret",
         "CONNECT login.example.net:5190 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n\r\n"},
        {"auth", L"127.0.0.1", 443, true, L"Aladdin", L"open sesame",
         "CONNECT 127.0.0.1:443 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n"
         "Proxy-Authorization: basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
        {"auth, empty login and password", L"h", 1, true, L"", L"",
         "CONNECT h:1 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\nProxy-Authorization: basic Og==\r\n\r\n"},
        // Base64 of the low 8 bits of each unit: U+0439 gives 0x39, '9'.
        {"credentials taken one byte per unit", L"h", 2042, true, L"\x0439", L"",
         "CONNECT h:2042 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n"
         "Proxy-Authorization: basic OTo=\r\n\r\n"},
        {"port 65535", L"h", 65535, false, L"", L"",
         "CONNECT h:65535 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        ASSERT_TRUE(Proxy::BuildHttpConnect(FromWide(c.host), c.port, c.auth, FromWide(c.login), FromWide(c.password), out));
        EXPECT_EQ(Ascii(c.expected), out);
    }
}

TEST(ProxyCodecHttpRequest, HostGoesOutInCodePage1251)
{
    Bytes out;
    // "пример.рф"
    ASSERT_TRUE(Proxy::BuildHttpConnect(FromWide(L"\x043F\x0440\x0438\x043C\x0435\x0440.\x0440\x0444"), 80, false,
                                        CZELString(), CZELString(), out));
    Bytes expected = Concat({Ascii("CONNECT "), Bytes{0xEF, 0xF0, 0xE8, 0xEC, 0xE5, 0xF0, '.', 0xF0, 0xF4},
                             Ascii(":80 HTTP/1.0\r\nConnection: Keep-Alive\r\nUser-agent: Mozilla/4.0\r\n\r\n")});
    EXPECT_EQ(expected, out);
}

TEST(ProxyCodecHttpRequest, RefusesHostsThatWouldBreakTheRequestLine)
{
    const wchar_t* hosts[] = {L"", L"evil\r\nX-Injected: 1", L"a b", L"tab\there", L"nul\x0001", L"del\x007F"};
    for (const wchar_t* host : hosts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(host)));
        Bytes out{1, 2, 3};
        EXPECT_FALSE(Proxy::BuildHttpConnect(FromWide(host), 80, true, FromWide(L"u"), FromWide(L"p"), out));
        EXPECT_TRUE(out.empty());
    }
}

// SOCKS requests

TEST(ProxyCodecSocks4Request, BuildsTheRequest)
{
    Bytes out;
    ASSERT_TRUE(Proxy::BuildSocks4Connect(Address(127, 0, 0, 1), 5190, false, FromWide(L"ignored"), out));
    EXPECT_EQ((Bytes{0x04, 0x01, 0x14, 0x46, 127, 0, 0, 1, 0x00}), out) << "auth off: exactly 9 bytes";

    ASSERT_TRUE(Proxy::BuildSocks4Connect(Address(10, 1, 2, 3), 0xABCD, true, FromWide(L"bob"), out));
    EXPECT_EQ((Bytes{0x04, 0x01, 0xAB, 0xCD, 10, 1, 2, 3, 'b', 'o', 'b', 0x00}), out);

    ASSERT_TRUE(Proxy::BuildSocks4Connect(Address(10, 1, 2, 3), 80, true, CZELString(), out));
    EXPECT_EQ((Bytes{0x04, 0x01, 0x00, 0x50, 10, 1, 2, 3, 0x00}), out) << "auth on, empty user id";
}

TEST(ProxyCodecSocks4Request, RefusesAUserIdHoldingAZeroByte)
{
    Bytes out;
    CZELString withZero(L"ab\0cd", 5);
    EXPECT_FALSE(Proxy::BuildSocks4Connect(Address(1, 2, 3, 4), 80, true, withZero, out));
    EXPECT_TRUE(out.empty());
    // Not sent at all with auth off, so no harm.
    EXPECT_TRUE(Proxy::BuildSocks4Connect(Address(1, 2, 3, 4), 80, false, withZero, out));
}

TEST(ProxyCodecSocks5Request, BuildsGreetingAndConnect)
{
    EXPECT_EQ((Bytes{0x05, 0x01, 0x00}), Proxy::BuildSocks5Greeting(false));
    EXPECT_EQ((Bytes{0x05, 0x01, 0x02}), Proxy::BuildSocks5Greeting(true));
    EXPECT_EQ((Bytes{0x05, 0x01, 0x00, 0x01, 192, 168, 0, 10, 0x14, 0x46}),
              Proxy::BuildSocks5Connect(Address(192, 168, 0, 10), 5190));
}

TEST(ProxyCodecSocks5Request, BuildsTheUserNameAndPasswordRequest)
{
    Bytes out;
    ASSERT_TRUE(Proxy::BuildSocks5Auth(FromWide(L"user"), FromWide(L"pw"), out));
    EXPECT_EQ((Bytes{0x01, 4, 'u', 's', 'e', 'r', 2, 'p', 'w'}), out);
    ASSERT_TRUE(Proxy::BuildSocks5Auth(CZELString(), CZELString(), out));
    EXPECT_EQ((Bytes{0x01, 0, 0}), out);
    // Code page 1251: one byte per Cyrillic letter.
    ASSERT_TRUE(Proxy::BuildSocks5Auth(FromWide(L"\x0430\x0431"), FromWide(L"\x0451"), out));
    EXPECT_EQ((Bytes{0x01, 2, 0xE0, 0xE1, 1, 0xB8}), out);
}

TEST(ProxyCodecSocks5Request, RefusesCredentialsOverTheirLengthByte)
{
    struct Case {
        const char* name;
        std::wstring login, password;
        bool accepted;
    } cases[] = {
        {"login of 255", std::wstring(255, L'u'), L"pw", true},
        {"password of 255", L"u", std::wstring(255, L'p'), true},
        {"both of 255", std::wstring(255, L'u'), std::wstring(255, L'p'), true},
        {"Cyrillic login of 255", std::wstring(255, L'\x0436'), L"pw", true},
        {"login of 256", std::wstring(256, L'u'), L"pw", false},
        {"password of 256", L"u", std::wstring(256, L'p'), false},
        {"password of 1000", L"u", std::wstring(1000, L'p'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(c.accepted, Proxy::BuildSocks5Auth(FromWide(c.login), FromWide(c.password), out));
        if (c.accepted) {
            ASSERT_EQ(3 + c.login.size() + c.password.size(), out.size());
            EXPECT_EQ(c.login.size(), size_t(out[1]));
            EXPECT_EQ(c.password.size(), size_t(out[2 + c.login.size()]));
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

// Replies

TEST(ProxyCodecFixedReply, TakesExactlyItsSizeHoweverSplit)
{
    const Bytes input{0x00, 0x5A, 0x12, 0x34, 1, 2, 3, 4, 'T', 'U', 'N'};
    for (size_t chunk = 1; chunk <= input.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        Proxy::FixedReply reply(Proxy::Socks4ReplySize);
        EXPECT_EQ(8, reply.Wanted());
        EXPECT_EQ(8, FeedInChunks(reply, input, chunk, false));
        EXPECT_TRUE(reply.IsComplete());
        EXPECT_EQ(0, reply.Wanted());
        EXPECT_EQ(0x5A, reply.At(1));
        EXPECT_EQ(4, reply.At(7));
        EXPECT_EQ(0, reply.At(8));
        EXPECT_EQ(0, reply.Feed(input.data(), int(input.size()))) << "complete: takes no more";
    }
    Proxy::FixedReply partial(2);
    EXPECT_EQ(1, partial.Feed(input.data(), 1));
    EXPECT_FALSE(partial.IsComplete());
    EXPECT_EQ(1, partial.Wanted());
    EXPECT_EQ(0, partial.Feed(nullptr, 5));
    EXPECT_EQ(0, partial.Feed(input.data(), -1));
}

namespace {

struct Socks5ReplyCase {
    const char* name;
    Bytes reply;    // the reply as the reader should take it
    bool granted;
};

std::vector<Socks5ReplyCase> Socks5ReplyCases()
{
    Bytes domain{0x05, 0x00, 0x00, 0x03, 13};
    const char* name = "proxy.example";
    domain.insert(domain.end(), name, name + 13);
    domain.push_back(0x04);
    domain.push_back(0x38);
    Bytes ipv6{0x05, 0x00, 0x00, 0x04};
    for (int i = 0; i < 16; ++i) ipv6.push_back((unsigned char)(0x20 + i));
    ipv6.push_back(0x1F);
    ipv6.push_back(0x90);
    Bytes longDomain{0x05, 0x00, 0x00, 0x03, 255};
    longDomain.insert(longDomain.end(), 255, 'd');
    longDomain.push_back(0);
    longDomain.push_back(80);
    return {
        {"IPv4", {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0x04, 0x38}, true},
        {"domain", domain, true},
        {"domain of 255", longDomain, true},
        {"empty domain", {0x05, 0x00, 0x00, 0x03, 0, 0x00, 0x50}, true},
        {"IPv6", ipv6, true},
        // Refusals end with the head: the proxy may close there.
        {"refused, general failure", {0x05, 0x01, 0x00, 0x01}, false},
        {"refused, connection refused", {0x05, 0x05, 0x00, 0x01}, false},
        {"wrong version", {0x04, 0x00, 0x00, 0x01}, false},
        {"unknown address type", {0x05, 0x00, 0x00, 0x09}, false},
        {"address type 0", {0x05, 0x00, 0x00, 0x00}, false},
    };
}

} // namespace

TEST(ProxyCodecSocks5ConnectReply, ReadsTheBoundAddressByItsTypeHoweverSplit)
{
    const Bytes tunnel = Ascii("first bytes of the server");
    for (const Socks5ReplyCase& c : Socks5ReplyCases()) {
        Bytes input = Concat({c.reply, tunnel});
        for (size_t chunk = 1; chunk <= input.size(); ++chunk) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            // Fed as a socket would give it when asked for at most Wanted bytes: never past the reply.
            Proxy::Socks5ConnectReply asked;
            EXPECT_EQ(int(c.reply.size()), FeedInChunks(asked, input, chunk, true));
            EXPECT_TRUE(asked.IsComplete());
            EXPECT_EQ(c.granted, asked.IsGranted());
            EXPECT_EQ(int(c.reply.size()), asked.Size());
            // Fed with more than it wants: it still takes only its reply.
            Proxy::Socks5ConnectReply offered;
            EXPECT_EQ(int(c.reply.size()), FeedInChunks(offered, input, chunk, false));
            EXPECT_EQ(c.granted, offered.IsGranted());
        }
    }
}

TEST(ProxyCodecSocks5ConnectReply, WantsNoMoreThanTheReplyStillLacks)
{
    for (const Socks5ReplyCase& c : Socks5ReplyCases()) {
        SCOPED_TRACE(c.name);
        Proxy::Socks5ConnectReply reply;
        for (size_t i = 0; i < c.reply.size(); ++i) {
            ASSERT_FALSE(reply.IsComplete());
            int wanted = reply.Wanted();
            EXPECT_GE(wanted, 1);
            EXPECT_LE(size_t(wanted), c.reply.size() - i);
            EXPECT_EQ(1, reply.Feed(&c.reply[i], 1));
        }
        EXPECT_TRUE(reply.IsComplete());
        EXPECT_EQ(0, reply.Wanted());
    }
}

TEST(ProxyCodecSocks5ConnectReply, IsNotGrantedBeforeItIsComplete)
{
    const Bytes ipv6Head{0x05, 0x00, 0x00, 0x04, 1, 2, 3};
    Proxy::Socks5ConnectReply reply;
    EXPECT_EQ(7, reply.Feed(ipv6Head.data(), int(ipv6Head.size())));
    EXPECT_FALSE(reply.IsComplete());
    EXPECT_FALSE(reply.IsGranted());
    EXPECT_EQ(5, reply.Version());
    EXPECT_EQ(0, reply.Reply());
    EXPECT_EQ(4, reply.AddressType());
    EXPECT_EQ(22 - 7, reply.Wanted());
}

namespace {

struct HttpReplyCase {
    const char* name;
    std::string head;   // up to and including the empty line
    int status;
};

const HttpReplyCase kHttpReplies[] = {
    {"200", "HTTP/1.0 200 Connection established\r\n\r\n", 200},
    {"200 with a header", "HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy/1.11.1\r\n\r\n", 200},
    {"200 without a reason", "HTTP/1.1 200\r\n\r\n", 200},
    {"200 with bare line feeds", "HTTP/1.0 200 OK\n\n", 200},
    {"200, mixed line ends", "HTTP/1.0 200 OK\r\nVia: x\n\r\n", 200},
    {"407", "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
            "Content-Length: 5\r\n\r\n", 407},
    {"503", "HTTP/1.1 503 Service Unavailable\r\n\r\n", 503},
    {"status not a number", "HTTP/1.0 OK 200\r\n\r\n", 0},
    {"status with letters", "HTTP/1.0 2x0 OK\r\n\r\n", 0},
    {"status of ten digits", "HTTP/1.0 2000000000 OK\r\n\r\n", 0},
    {"no blank in the status line", "HTTP/1.0\r\n\r\n", 0},
    {"empty first line", "\r\n", 0},
    {"blank line alone", "\n", 0},
};

} // namespace

TEST(ProxyCodecHttpReply, ReadsUpToTheEmptyLineHoweverSplit)
{
    const char tunnelText[] = "\x2A\x01\x00\x01 server speaks first\r\n\r\nmore";
    const Bytes tunnel(tunnelText, tunnelText + sizeof tunnelText - 1);
    for (const HttpReplyCase& c : kHttpReplies) {
        Bytes head = Ascii(c.head);
        Bytes input = Concat({head, tunnel});
        for (size_t chunk = 1; chunk <= input.size(); ++chunk) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            Proxy::HttpConnectReply reply;
            EXPECT_EQ(int(head.size()), FeedInChunks(reply, input, chunk, false));
            EXPECT_TRUE(reply.IsComplete());
            EXPECT_TRUE(reply.IsEnded());
            EXPECT_FALSE(reply.IsOverLong());
            EXPECT_EQ(c.status, reply.Status());
            EXPECT_EQ(0, reply.Wanted());
        }
    }
}

TEST(ProxyCodecHttpReply, StatusOfAnUnfinishedHead)
{
    struct Case {
        const char* name;
        std::string received;
        int status;
    } cases[] = {
        {"nothing", "", 0},
        {"status field still growing", "HTTP/1.0 40", 0},
        {"status field ended by a blank", "HTTP/1.0 407 Pro", 407},
        {"status line ended", "HTTP/1.0 503\r\n", 503},
        {"headers under way", "HTTP/1.0 200 Connection established\r\nProxy-agent: x", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Proxy::HttpConnectReply reply;
        Bytes bytes = Ascii(c.received);
        EXPECT_EQ(int(bytes.size()), reply.Feed(bytes.data(), int(bytes.size())));
        EXPECT_FALSE(reply.IsComplete());
        EXPECT_GT(reply.Wanted(), 0);
        EXPECT_EQ(c.status, reply.Status());
    }
}

TEST(ProxyCodecHttpReply, AHeadThatNeverEndsStopsAtTheLimit)
{
    const int limit = Proxy::HttpConnectReply::MaxHeadSize;
    std::string head = "HTTP/1.0 200 OK\r\nX-Filler: ";
    head.append(size_t(limit) * 2, 'x');
    Bytes input = Ascii(head);
    for (size_t chunk : {size_t(1), size_t(7), size_t(1024), size_t(limit), input.size()}) {
        SCOPED_TRACE(chunk);
        Proxy::HttpConnectReply reply;
        EXPECT_EQ(limit, FeedInChunks(reply, input, chunk, false));
        EXPECT_TRUE(reply.IsComplete());
        EXPECT_TRUE(reply.IsOverLong());
        EXPECT_FALSE(reply.IsEnded());
        EXPECT_EQ(200, reply.Status());
    }

    // A head that ends exactly at the limit is a whole head.
    std::string exact = "HTTP/1.0 200 OK\r\nX-Filler: ";
    exact.append(size_t(limit) - exact.size() - 4, 'y');
    exact += "\r\n\r\n";
    ASSERT_EQ(size_t(limit), exact.size());
    Proxy::HttpConnectReply reply;
    Bytes bytes = Ascii(exact + "tunnel");
    EXPECT_EQ(limit, reply.Feed(bytes.data(), int(bytes.size())));
    EXPECT_TRUE(reply.IsEnded());
    EXPECT_FALSE(reply.IsOverLong());
}

TEST(ProxyCodecReplies, HostileBytesNeverCrashAnyReader)
{
    std::mt19937 random(20261210);
    for (int round = 0; round < 2000; ++round) {
        Bytes input(size_t(random() % 600));
        for (unsigned char& b : input) b = (unsigned char)random();
        // Bias towards the bytes the readers branch on.
        if (!input.empty() && round % 3 == 0) input[0] = 0x05;
        if (input.size() > 3 && round % 2 == 0) input[3] = (unsigned char)(round % 5);
        for (int i = 0; i < int(input.size()); i += 17)
            if (round % 4 == 1) input[size_t(i)] = '\n';
        size_t chunk = 1 + random() % 64;

        Proxy::Socks5ConnectReply socks5;
        int used = FeedInChunks(socks5, input, chunk, false);
        EXPECT_LE(used, Proxy::Socks5ConnectReply::MaxSize);
        EXPECT_EQ(used, socks5.Size());
        Proxy::HttpConnectReply http;
        EXPECT_LE(FeedInChunks(http, input, chunk, false), int(input.size()));
        EXPECT_GE(http.Status(), 0);
        Proxy::FixedReply fixed(8);
        EXPECT_LE(FeedInChunks(fixed, input, chunk, false), 8);
    }
}
