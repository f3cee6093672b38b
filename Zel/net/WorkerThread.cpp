// The steps of a connection's worker, on its thread: attach, connect (directly or through a proxy),
// secure, report, receive.

#include "Zel/net/ConnectionWorker.h"

#include "Handheld/ConnMgr.h"
#include "Zel/net/ConnectionErrorTexts.h"
#include "Zel/net/ConnectionManagerApi.h"
#include "Zel/net/ProxyHandshake.h"
#include "Zel/net/SecureChannel.h"
#include "Zel/net/StepDeadline.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// The idle select time-out grows from one unit of 60 ms by doubling while nothing happens, up to
// 512 units (30.72 s), and drops back to one unit on any activity.
const int kUnitMicroseconds = 60000;
const int kMaxUnitToDouble = 500;
// While data flows, the abort and network events are looked at once per unit rather than before
// every receive: under Wine each look is a trip to the wine server. Abort also shuts the socket
// down, which ends a receive at once.
const ULONGLONG kPollMilliseconds = kUnitMicroseconds / 1000;
// Up to this much waiting is received into a buffer of the worker's own and copied out; more goes
// straight into a room of the chunk queue. A closing connection's receives use the buffer too.
const int kSmallReceiveBytes = 16 * 1024;

std::atomic<DWORD> g_answerWait(DefaultAnswerWaitMilliseconds);

// Receives on the worker's socket wait without limit again: the steps' receives set one.
void ClearAnswerWait(CConnectionWorker* worker)
{
    const DWORD none = 0;
    setsockopt(worker->Socket(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&none), sizeof none);
}

// Connects to the proxy server and has it open the tunnel to the destination. tunnelData gets the
// destination's first bytes when they came with the proxy's reply.
int ConnectThroughProxy(CConnectionWorker* worker, Proxy::Bytes& tunnelData)
{
    const ConnectionSettings& settings = worker->settings;
    int code = ConnectToHost(worker, settings.proxyHost, settings.proxyPort);
    if (code != 0) return code;
    worker->PostText(CM_STATUS_TEXT, Proxy::TextInitProxy);
    // A proxy that accepts and never answers, or answers a byte at a time, must not hold the
    // connect step for ever.
    Proxy::SocketStream stream(worker->Socket(), StepDeadline(g_answerWait));
    Proxy::HandshakeResult result;
    code = Proxy::RunHandshake(stream, Proxy::HandshakeParams::From(settings), result);
    if (code != 0) {
        if (!result.errorText.IsEmpty()) worker->PostText(CM_ERROR_TEXT, result.errorText);
        return code;
    }
    tunnelData.swap(result.tunnelData);
    return 0;
}

// Once the connection is closing, whatever the worker's calls report is the close itself.
int DisconnectReason(CConnectionWorker* worker, int reason)
{
    return worker->IsClosing() ? 0 : reason;
}

// Queues every plaintext byte the secure channel holds, reading the socket at most once (only when
// mayRead). True when it ran dry; false when the connection ended, with the reason.
bool DrainSecureChannel(CConnectionWorker* worker, CSecureChannel* secure, bool mayRead, int& reason)
{
    char buffer[CChunkQueue::MaxChunk];
    for (;;) {
        int count = secure->Receive(worker->Socket(), buffer, CChunkQueue::MaxChunk, mayRead);
        mayRead = false;
        if (count == CSecureChannel::NeedMore) return true;
        if (count == 0) {
            reason = 0;
            return false;
        }
        if (count < 0) {
            reason = DisconnectReason(worker, secure->LastError());
            return false;
        }
        if (!worker->QueueChunk(buffer, count)) {
            reason = WSAENOBUFS;  // a chunk that cannot be kept would be lost data
            return false;
        }
    }
}

// Receives until the connection ends; the reason it ended (0 when closed or aborted).
int ReceiveLoop(CConnectionWorker* worker)
{
    CSecureChannel* secure = worker->SecureChannel();
    int reason = 0;
    // The handshake's last read may already have brought data.
    if (secure && !DrainSecureChannel(worker, secure, false, reason)) {
        return reason;
    }

    std::vector<char> small(kSmallReceiveBytes);
    int unit = 1;
    ULONGLONG lastPoll = 0;
    // Bytes the socket is known to hold beyond what was received since it said so: while there are
    // any, a receive cannot block and needs no question first (each is a trip to the wine server).
    // Only this thread reads the socket, so they stay until it takes them.
    u_long knownWaiting = 0;
    for (;;) {
        // Closed in order: the peer's own end is awaited, but only so long.
        long long closeLeft = -1;
        if (worker->IsClosing()) {
            if (!worker->IsClosingInOrder()) return 0;
            closeLeft = (long long)CConnectionWorker::CloseDrainMilliseconds - (long long)worker->MillisecondsSinceClose();
            if (closeLeft <= 0) return 0;
        }
        ULONGLONG now = GetTickCount64();
        HANDLE handles[2] = {worker->abortEvent, worker->networkConnection};
        DWORD poll = WAIT_TIMEOUT;
        if (now - lastPoll >= kPollMilliseconds) {
            lastPoll = now;
            poll = WaitForMultipleObjects(2, handles, FALSE, 0);
        }
        if (poll == WAIT_OBJECT_0) {
            ResetEvent(worker->abortEvent);
            if (!worker->IsClosingInOrder()) return 0;
            continue;
        }
        if (poll == WAIT_OBJECT_0 + 1) {
            DWORD status = 0;
            HRESULT read = ConnMgrConnectionStatus(worker->networkConnection, &status);
            if (FAILED(read)) {
                return DisconnectReason(worker, int(read));
            }
            if (status != ConnMgrStatusConnected && status != ConnMgrStatusSuspended) {
                return DisconnectReason(worker, int(status));
            }
        } else if (poll != WAIT_TIMEOUT) {
            DWORD error = GetLastError();
            return DisconnectReason(worker, error ? int(error) : -1);
        }

        // An owner that is behind gets the time to catch up before more is read: a peer that sends
        // without pause then fills its own side of the connection rather than our memory.
        if (!worker->IsClosing() && worker->WaitForOwnerToCatchUp(DWORD(kPollMilliseconds))) continue;

        SOCKET s = worker->Socket();
        // Bytes already waiting need no select, which under Wine is another trip to the server.
        const bool plainReceive = !secure && !worker->IsClosing();
        if (!plainReceive || knownWaiting == 0) {
            u_long waiting = 0;
            knownWaiting = ioctlsocket(s, FIONREAD, &waiting) == 0 ? waiting : 0;
        }
        int ready = knownWaiting > 0 ? 1 : 0;
        if (!ready) {
            long long wait = (long long)unit * kUnitMicroseconds;
            if (closeLeft >= 0) wait = std::min(wait, closeLeft * 1000);
            timeval timeout = {long(wait / 1000000), long(wait % 1000000)};
            // The socket goes in one set only: readability also tells of the peer's end and of a
            // reset. Given one socket twice, Wine 8's server can note an end it sees between its two
            // looks on the first entry without ending the wait, then stop on an assertion when the
            // wait times out, taking every program of the session with it.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            ready = select(0, &readable, nullptr, nullptr, &timeout);
        }
        if (ready == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error == WSAEINPROGRESS && !worker->IsClosing()) {
                Sleep(DWORD(unit));
                continue;
            }
            return DisconnectReason(worker, error ? error : -1);
        }
        if (ready == 0) {
            // Nothing came for a whole wait: no bulk receive is under way.
            worker->DropKeptRooms();
            if (unit < kMaxUnitToDouble) unit *= 2;
            continue;
        }

        // The only socket waited on is readable, or holds bytes already known.
        if (worker->IsClosing()) {
            // Closed by us: what the peer still sends is read only to see its end, and dropped.
            int count = recv(s, small.data(), int(small.size()), 0);
            if (count == 0 || count == SOCKET_ERROR) return 0;
        } else if (secure) {
            if (!DrainSecureChannel(worker, secure, true, reason)) {
                return reason;
            }
        } else {
            // One receive takes what the socket holds: under Wine each socket call is a trip to
            // the wine server, which a 1 KB read pays per KB.
            const bool bulk = knownWaiting > u_long(kSmallReceiveBytes);
            char* into = bulk ? worker->TakeRoom() : small.data();
            if (!into) {
                return WSAENOBUFS;
            }
            int count = recv(s, into, bulk ? int(CChunkQueue::RoomBytes) : int(small.size()), 0);
            if (count <= 0) {
                const int error = count == 0 ? 0 : WSAGetLastError();
                if (bulk) worker->KeepRoom(into);
                if (count == 0) {
                    return 0;
                }
                return DisconnectReason(worker, error ? error : -1);
            }
            knownWaiting = u_long(count) < knownWaiting ? knownWaiting - u_long(count) : 0;
            const bool queued =
                bulk ? worker->QueueRoom(into, size_t(count)) : worker->QueueChunks(into, size_t(count));
            if (!queued) {
                return WSAENOBUFS;
            }
        }
        unit = 1;
    }
}

// Ends the worker's hold on the connection: socket, secure channel and network.
void EndWorker(CConnectionWorker* worker)
{
    worker->CloseSocket();
    worker->CloseTransport();
    worker->ReleaseNetwork(1);
}

}  // namespace

void SetAnswerWaitLimit(DWORD milliseconds)
{
    g_answerWait = milliseconds;
}

DWORD GetAnswerWaitLimit()
{
    return g_answerWait;
}

void RunConnectionWorker(CConnectionWorker* worker)
{
    ConnectionSettings& settings = worker->settings;

    // Without a network there is no connection to report: the attach's own code (-1, or the
    // wait's result) is the connect result.
    int code = AttachNetwork(worker);
    if (code != 0) {
        worker->PostValue(CM_CONNECT_RESULT, code);
        EndWorker(worker);
        return;
    }

    Proxy::Bytes tunnelData;
    switch (settings.proxyType) {
    case PROXY_NONE: code = ConnectToHost(worker, settings.host, settings.port); break;
    case PROXY_HTTP:
    case PROXY_SOCKS4:
    case PROXY_SOCKS5: code = ConnectThroughProxy(worker, tunnelData); break;
    default: code = -1; break;
    }
    if (code != 0) {
        worker->CloseSocket();
        worker->CloseTransport();
        worker->PostValue(CM_CONNECT_RESULT, code);
        worker->ReleaseNetwork(1);
        return;
    }

    if (settings.secureMode != SECURE_NONE) {
        worker->PostText(CM_STATUS_TEXT, L"Init secure connection");
        CSecureChannel* secure = worker->SecureChannel();
        int failed = secure ? secure->Handshake(worker->Socket(), settings.SecureName(),
                                                reinterpret_cast<const char*>(tunnelData.data()),
                                                int(tunnelData.size()), StepDeadline(g_answerWait))
                            : -1;
        tunnelData.clear();  // the handshake took it
        if (failed != 0) {
            // A closing connection ends its handshake too: that is no fault of the server's.
            const CZELString why = worker->IsClosing() ? CZELString()
                                                       : CSecureChannel::FailureText(failed, settings.SecureName());
            worker->PostText(CM_ERROR_TEXT, why.IsEmpty() ? CZELString(ConnectionErrorTexts::kSecureConnection)
                                                          : CZELString(ConnectionErrorTexts::kSecureConnection) + L": " + why);
            worker->PostValue(CM_CONNECT_RESULT, -1);
            EndWorker(worker);
            return;
        }
    }

    // Once open, the connection waits on the receive loop's own terms.
    ClearAnswerWait(worker);
    worker->OpenTransport();
    worker->PostValue(CM_CONNECT_RESULT, 0);
    int reason = worker->QueueChunks(reinterpret_cast<const char*>(tunnelData.data()), tunnelData.size())
                     ? ReceiveLoop(worker)
                     : WSAENOBUFS;
    // A send that made no progress ended it: the connection was lost, whatever the receive saw.
    if (int failed = worker->SendFailure()) reason = failed;
    // Ended before it is announced: a send made on the notice fails instead of reaching a socket
    // whose other side has gone.
    EndWorker(worker);
    worker->PostValue(CM_DISCONNECTED, reason);
}
