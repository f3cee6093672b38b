// Connecting the worker's socket to a host: the destination, or the proxy server before the proxy
// step.

#include "Zel/net/ConnectionWorker.h"

#include "Zel/net/ConnectionErrorTexts.h"
#include "Zel/net/ConnectionManagerApi.h"
#include "Zel/net/NameLookup.h"
#include "Zel/net/SecureChannel.h"
#include "Zel/net/StepDeadline.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// The last Winsock error, or fallback when the call left none.
int SocketError(int fallback)
{
    int error = WSAGetLastError();
    return error ? error : fallback;
}

// The step at which a connect looks at the worker's closing flag: a Close must not wait for the
// network's own time-out.
const int kConnectStepMs = 100;

std::atomic<DWORD> g_addressWait(ConnectWaitLimits().addressMilliseconds);
std::atomic<DWORD> g_allWait(ConnectWaitLimits().allMilliseconds);
std::atomic<DWORD> g_sendWait(ConnectWaitLimits().sendMilliseconds);

// The earlier of two deadlines, either 0 for none.
ULONGLONG EarlierDeadline(ULONGLONG a, ULONGLONG b)
{
    if (!a) return b;
    if (!b) return a;
    return a < b ? a : b;
}

// Connects the worker's socket to address before deadline (0: none): 0, or the Winsock error
// (WSAETIMEDOUT once the deadline has passed, WSAEINTR when the worker was told to end). The socket
// is back in blocking mode afterwards.
int ConnectSocket(CConnectionWorker* worker, const addrinfo* address, ULONGLONG deadline)
{
    SOCKET s = worker->Socket();
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return SocketError(WSAENOTSOCK);
    int error = 0;
    if (connect(s, address->ai_addr, int(address->ai_addrlen)) != 0) {
        error = SocketError(WSAECONNREFUSED);
        if (error == WSAEWOULDBLOCK) {
            error = WSAETIMEDOUT;
            while (!worker->IsClosing()) {
                ULONGLONG wait = kConnectStepMs;
                if (deadline) {
                    const ULONGLONG now = GetTickCount64();
                    if (now >= deadline) break;
                    if (deadline - now < wait) wait = deadline - now;
                }
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                timeval step = {0, long(wait) * 1000};
                int ready = select(0, nullptr, &writable, &failed, &step);
                if (ready == SOCKET_ERROR) {
                    error = SocketError(WSAENOTSOCK);
                    break;
                }
                if (ready == 0) continue;
                if (FD_ISSET(s, &writable)) {
                    error = 0;
                    break;
                }
                int refused = 0;
                int size = sizeof refused;
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&refused), &size);
                error = refused ? refused : WSAECONNREFUSED;
                break;
            }
            if (worker->IsClosing()) error = WSAEINTR;
        }
    }
    u_long blocking = 0;
    if (ioctlsocket(s, FIONBIO, &blocking) != 0 && error == 0) error = SocketError(WSAENOTSOCK);
    return error;
}

}  // namespace

void SetConnectWaitLimits(const ConnectWaitLimits& limits)
{
    g_addressWait = limits.addressMilliseconds;
    g_allWait = limits.allMilliseconds;
    g_sendWait = limits.sendMilliseconds;
}

ConnectWaitLimits GetConnectWaitLimits()
{
    ConnectWaitLimits limits;
    limits.addressMilliseconds = g_addressWait;
    limits.allMilliseconds = g_allWait;
    limits.sendMilliseconds = g_sendWait;
    return limits;
}

int ConnectToHost(CConnectionWorker* worker, const CZELString& host, int port)
{
    worker->PostText(CM_STATUS_TEXT, L"Address translation");

    char service[16];
    snprintf(service, sizeof service, "%d", port);
    char* narrowHost = ResolverName(host);
    addrinfo hints;
    ZeroMemory(&hints, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    int resolved = !IsPortNumber(port) ? WSATYPE_NOT_FOUND
                   : narrowHost        ? LookUpName(narrowHost, service, &hints, &addresses)
                                       : WSAHOST_NOT_FOUND;
    free(narrowHost);
    if (resolved != 0) {
        wchar_t code[16];
        swprintf(code, 16, L"%d", resolved);
        worker->PostText(CM_ERROR_TEXT, CZELString(ConnectionErrorTexts::kAddressTranslation) + code);
        return resolved;
    }

    worker->PostText(CM_STATUS_TEXT, CZELString(L"Connect to ") + ConnectionErrorTexts::QuotedHost(host));
    int secureMode = worker->settings.secureMode;
    CZELString errorText;
    int lastError = 0;
    bool connected = false;
    // One deadline for all the addresses: a name that gives dozens that never answer must not hold
    // the connect for each one's own limit in turn.
    const ConnectWaitLimits limits = GetConnectWaitLimits();
    const ULONGLONG allDeadline = StepDeadline(limits.allMilliseconds);
    for (addrinfo* address = addresses; address && !connected; address = address->ai_next) {
        if (address->ai_family != AF_INET && address->ai_family != AF_INET6) continue;
        if (allDeadline && GetTickCount64() >= allDeadline) {
            lastError = WSAETIMEDOUT;
            break;
        }
        SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == INVALID_SOCKET) {
            lastError = SocketError(WSAENOTSOCK);
            continue;
        }
        // Every send on the socket (the proxy step's, the handshake's, the connection's) gives up
        // once it makes no progress for the limit.
        const DWORD sendWait = limits.sendMilliseconds;
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendWait), sizeof sendWait);
        if (!worker->AdoptSocket(s)) {
            lastError = WSAEINTR;  // told to end: no more addresses
            break;
        }
        if (secureMode != SECURE_NONE) {
            errorText = ConnectionErrorTexts::kSecureSocket;
            std::unique_ptr<CSecureChannel> channel(
                new (std::nothrow) CSecureChannel(CSecureChannel::ProtocolIdForMode(secureMode)));
            int prepared = channel ? channel->Prepare() : WSAENOBUFS;
            if (prepared != 0) {
                lastError = prepared;
                worker->CloseSocket();
                continue;
            }
            // The handshake waits until any proxy step has opened the tunnel.
            worker->SetSecureChannel(std::move(channel));
            errorText = CZELString();
        }
        const ULONGLONG deadline = EarlierDeadline(StepDeadline(limits.addressMilliseconds), allDeadline);
        int failed = ConnectSocket(worker, address, deadline);
        if (failed == 0) {
            connected = true;
        } else {
            lastError = failed;
            worker->CloseSocket();
            if (failed == WSAEINTR) break;  // told to end: no more addresses
        }
    }
    FreeLookedUpName(addresses);
    if (connected) return 0;

    if (errorText.IsEmpty())
        errorText = ConnectionErrorTexts::CantConnectTo(host);
    worker->PostText(CM_ERROR_TEXT, errorText);
    // A failure must never read as "connected".
    return lastError ? lastError : -1;
}
