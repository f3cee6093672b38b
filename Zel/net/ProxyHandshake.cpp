/*
 * Carries one proxy handshake from the first request to an open tunnel or a single failure.
 * RunHandshake resets the result and picks the routine for the proxy type, which alternates
 * SendAll with ReadReply and finishes through Succeed or Fail. The SOCKS routines resolve the
 * destination before they send anything, while the HTTP one passes the host on for the proxy to
 * resolve. SocketStream puts the same steps on a real socket and keeps the last error, which
 * becomes the failure code.
 */
#include "Zel/net/ProxyHandshake.h"

#include "Zel/net/NameLookup.h"
#include "Zel/net/StepDeadline.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>

namespace Proxy {

namespace {

// How a reply read ended.
enum ReadOutcome { ReadComplete, ReadFailed, ReadEnded };

// Receives until reader has its whole reply, never asking for more than it wants, so fixed replies
// take nothing of the tunnel out of the stream. Bytes received beyond the reply go to extra.
ReadOutcome ReadReply(ByteStream& stream, ReplyReader& reader, Bytes& extra)
{
    unsigned char buffer[1024];
    while (!reader.IsComplete()) {
        int wanted = reader.Wanted();
        // The HTTP reader wants up to 16384 bytes, so it is served 1024 at a time; the SOCKS
        // replies always fit the buffer.
        int ask = wanted < int(sizeof buffer) ? wanted : int(sizeof buffer);
        int got = stream.Receive(buffer, ask);
        if (got < 0) return ReadFailed;
        if (got == 0) return ReadEnded;
        if (got > ask) got = ask;  // a stream that overfills is cut back, not trusted
        int used = reader.Feed(buffer, got);
        // Only the read that completes the reply can leave a remainder, as the readers take
        // everything until then. If an HTTP head ends at byte 300 of a 1024-byte read, 724 bytes
        // go to extra.
        extra.insert(extra.end(), buffer + used, buffer + got);
    }
    return ReadComplete;
}

// A stream's error as a failure code: never 0, which would mean success.
int StreamError(const ByteStream& stream)
{
    int error = stream.LastError();
    return error != 0 ? error : -1;
}

int Fail(HandshakeResult& result, const CZELString& text, int code)
{
    result.errorText = text;
    // A zero code is turned into -1 here, so a caller that returns Fail's value can never report
    // success by accident.
    result.code = code != 0 ? code : -1;
    result.tunnelData.clear();
    return result.code;
}

int Succeed(HandshakeResult& result, Bytes& extra)
{
    result.errorText = CZELString();
    result.code = 0;
    // The swap hands the bytes over without copying; extra is left with the old contents, which
    // RunHandshake has emptied.
    result.tunnelData.swap(extra);
    return 0;
}

bool SendAll(ByteStream& stream, const Bytes& bytes)
{
    // Relies on Send giving either the full length or -1; a short count would be treated as a
    // failure.
    return stream.Send(bytes.data(), int(bytes.size())) == int(bytes.size());
}

int RunHttp(ByteStream& stream, const HandshakeParams& params, HandshakeResult& result)
{
    Bytes request;
    if (!BuildHttpConnect(params.host, params.port, params.auth, params.login, params.password, request))
        return Fail(result, TextCantInitProxy, -1);
    if (!SendAll(stream, request)) return Fail(result, TextCantInitProxy, StreamError(stream));

    HttpConnectReply reply;
    Bytes extra;
    // An early end of stream is not returned as an error at once: a proxy may refuse and close
    // without finishing its head. A completed line "HTTP/1.0 407 Denied" followed by a close still
    // gives code 407.
    ReadOutcome outcome = ReadReply(stream, reply, extra);
    if (outcome == ReadFailed) return Fail(result, TextCantInitProxy, StreamError(stream));

    int status = reply.Status();
    // A head that never ended is no answer, whatever its status line began to say.
    if (!reply.IsEnded() && status == 200) status = 0;
    if (reply.IsEnded() && status == 200) return Succeed(result, extra);
    // Without a readable status the text ends in 0, but the code becomes -1, because 0 would mean
    // an open tunnel.
    return Fail(result, HttpErrorText(status), status != 0 ? status : -1);
}

int ResolveDestination(const HandshakeParams& params, Resolver resolve, unsigned long* address)
{
    // Tested before the look-up because AppendPort later keeps only 16 bits of the port.
    if (!IsPortNumber(params.port)) return WSATYPE_NOT_FOUND;
    int error = (resolve ? resolve : ResolveHostIPv4)(params.host, params.port, address);
    return error;
}

int RunSocks4(ByteStream& stream, const HandshakeParams& params, HandshakeResult& result, Resolver resolve)
{
    unsigned long address = 0;
    // The SOCKS4 request carries an address and not a name, so the look-up has to succeed before
    // the proxy hears anything.
    int error = ResolveDestination(params, resolve, &address);
    if (error != 0) return Fail(result, TextCantResolve, error);

    Bytes request;
    if (!BuildSocks4Connect(address, params.port, params.auth, params.login, request))
        return Fail(result, TextCantInitProxy, -1);
    if (!SendAll(stream, request)) return Fail(result, TextCantInitProxy, StreamError(stream));

    FixedReply reply(Socks4ReplySize);
    Bytes extra;
    ReadOutcome outcome = ReadReply(stream, reply, extra);
    if (outcome == ReadFailed) return Fail(result, TextCantInitProxy, StreamError(stream));
    if (outcome == ReadEnded) return Fail(result, TextCantInitProxy, -1);
    // The second byte alone decides. Whatever the refusal value, the code is -1 and the value
    // itself is not passed on.
    if (reply.At(1) != Socks4Granted) return Fail(result, TextSocks4Error, -1);
    return Succeed(result, extra);
}

// Reads one fixed-size SOCKS5 reply; 0 when it is in, else the failure code with text posted.
int ReadSocks5Fixed(ByteStream& stream, FixedReply& reply, const wchar_t* text, HandshakeResult& result)
{
    // Dropping this local loses nothing: ReadReply asks for no more than the fixed size and cuts
    // back a longer count, so it stays empty.
    Bytes extra;
    ReadOutcome outcome = ReadReply(stream, reply, extra);
    if (outcome == ReadFailed) return Fail(result, text, StreamError(stream));
    if (outcome == ReadEnded) return Fail(result, text, -1);
    return 0;
}

int RunSocks5(ByteStream& stream, const HandshakeParams& params, HandshakeResult& result, Resolver resolve)
{
    unsigned long address = 0;
    int error = ResolveDestination(params, resolve, &address);
    if (error != 0) return Fail(result, TextCantResolve, error);

    if (!SendAll(stream, BuildSocks5Greeting(params.auth)))
        return Fail(result, TextCantInitProxy, StreamError(stream));
    FixedReply method(Socks5MethodReplySize);
    // A non-zero code means that Fail has already filled the result, so it only needs passing up.
    if (int code = ReadSocks5Fixed(stream, method, TextCantInitProxy, result)) return code;
    // A proxy that accepts none of the offered methods answers FF and ends here, with a text of
    // its own.
    if (method.At(1) != Socks5NoAuth && method.At(1) != Socks5UserPassword)
        return Fail(result, TextSocks5AuthType, -1);

    // The credentials go only to a proxy that chose to check them: after "no authentication" the
    // request follows at once (RFC 1928), and a proxy that did not ask gets no password. With auth
    // off they never go.
    if (params.auth && method.At(1) == Socks5UserPassword) {
        Bytes request;
        // Credentials over 255 converted bytes are found out only here, after the method exchange,
        // and are reported as an authentication error.
        if (!BuildSocks5Auth(params.login, params.password, request)) return Fail(result, TextSocks5AuthError, -1);
        if (!SendAll(stream, request)) return Fail(result, TextSocks5AuthError, StreamError(stream));
        FixedReply status(Socks5AuthReplySize);
        if (int code = ReadSocks5Fixed(stream, status, TextSocks5AuthError, result)) return code;
        if (status.At(0) != 0x01 || status.At(1) != 0x00) return Fail(result, TextSocks5AuthError, -1);
    }

    if (!SendAll(stream, BuildSocks5Connect(address, params.port)))
        return Fail(result, TextSocks5ConnectError, StreamError(stream));
    Socks5ConnectReply reply;
    Bytes extra;
    ReadOutcome outcome = ReadReply(stream, reply, extra);
    if (outcome == ReadFailed) return Fail(result, TextSocks5ConnectError, StreamError(stream));
    // IsGranted is needed even after a complete read, since the reader also completes on a
    // refusing head.
    if (outcome == ReadEnded || !reply.IsGranted()) return Fail(result, TextSocks5ConnectError, -1);
    return Succeed(result, extra);
}

} // namespace

int SocketStream::Send(const unsigned char* data, int length)
{
    int sent = 0;
    while (sent < length) {
        int n = send(s, reinterpret_cast<const char*>(data) + sent, length - sent, 0);
        // A count of 0 is treated as a failure too, or the loop could spin without progress.
        // Winsock has set no error in that case, so -1 stands for it.
        if (n == SOCKET_ERROR || n <= 0) {
            lastError = n == SOCKET_ERROR ? WSAGetLastError() : -1;
            return -1;
        }
        sent += n;
    }
    return length;
}

int SocketStream::Receive(unsigned char* buffer, int size)
{
    // A count of 0 is passed through as the end of the stream and leaves lastError unchanged.
    int n = ReceiveBefore(s, reinterpret_cast<char*>(buffer), size, deadline);
    if (n == SOCKET_ERROR) {
        lastError = WSAGetLastError();
        return -1;
    }
    return n;
}

HandshakeParams HandshakeParams::From(const ConnectionSettings& settings)
{
    // The proxy's own address is not taken over: the stream is already connected to it, and host
    // and port name the destination.
    HandshakeParams params;
    params.proxyType = settings.proxyType;
    params.host = settings.host;
    params.port = settings.port;
    params.auth = settings.proxyAuth;
    params.login = settings.proxyLogin;
    params.password = settings.proxyPassword;
    return params;
}

int ResolveHostIPv4(const CZELString& host, int port, unsigned long* address)
{
    // Cleared first, so a failed look-up leaves 0 behind. A null address is allowed and only the
    // return code is then of use.
    if (address) *address = 0;
    char* name = ResolverName(host);
    if (!name) return WSAHOST_NOT_FOUND;

    int error = 0;
    IN_ADDR dotted;
    if (inet_pton(AF_INET, name, &dotted) == 1) {
        if (address) *address = dotted.S_un.S_addr;
    } else {
        char service[16];
        int length = 0;
        // The mask keeps the text within 0 to 65535 when called directly with another port: 70000
        // becomes "4464". The terminator is added by hand because the service is passed as a C
        // string.
        CZELString::Toa(service, length, unsigned(port & 0xFFFF), false, 0);
        service[length] = 0;
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        error = LookUpName(name, service, &hints, &found);
        if (error == 0) {
            // Assumes failure until an entry fits, so a list without a usable IPv4 address is
            // reported as host not found and not as success.
            error = WSAHOST_NOT_FOUND;
            for (addrinfo* a = found; a; a = a->ai_next) {
                if (a->ai_family != AF_INET || !a->ai_addr || a->ai_addrlen < sizeof(sockaddr_in)) continue;
                if (address) *address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.S_un.S_addr;
                error = 0;
                break;
            }
            FreeLookedUpName(found);
        } else if (error < 0) {
            // Negative look-up codes are replaced by a Winsock one; positive codes go to the
            // caller unchanged.
            error = WSAHOST_NOT_FOUND;
        }
    }
    // Reached on every path once name exists, both for a dotted address and after a look-up, so no
    // branch above may return early.
    free(name);
    return error;
}

int RunHandshake(ByteStream& stream, const HandshakeParams& params, HandshakeResult& result, Resolver resolve)
{
    // Clears the text and tunnel data of an earlier run, so a result object can be used again.
    result = HandshakeResult();
    switch (params.proxyType) {
    case PROXY_HTTP:
        return RunHttp(stream, params, result);
    case PROXY_SOCKS4:
        return RunSocks4(stream, params, result, resolve);
    case PROXY_SOCKS5:
        return RunSocks5(stream, params, result, resolve);
    default:
        // Nothing has been sent at this point, and errorText stays empty, so the caller has only
        // the code to go by.
        result.code = -1;
        return -1;
    }
}

} // namespace Proxy
