#include "Zel/net/ConnectionWorker.h"

#include "Handheld/ConnMgr.h"
#include "Zel/core/bus/Payloads.h"
#include "Zel/net/ConnectionManagerApi.h"
#include "Zel/net/SecureChannel.h"
#include "Zel/net/ServiceLink.h"

#include <algorithm>

namespace {

// The most one send call is given: the socket's send limit then bounds a wait for room for at most
// this much, which any link that moves at all frees in time.
const int kSendPieceBytes = 16 * 1024;

// The workers running in the process. Never freed: a worker may end after the program's static
// objects are gone, while the process exits.
struct WorkerCount {
    CZELCriticalSection lock;
    HANDLE idle;  // manual reset: set while no worker runs
    int running;
};

WorkerCount& Workers()
{
    static WorkerCount* count = [] {
        WorkerCount* made = new WorkerCount;
        made->idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        made->running = 0;
        return made;
    }();
    return *count;
}

void WorkerStarted()
{
    WorkerCount& count = Workers();
    CZELLock hold(count.lock);
    if (count.running++ == 0) ResetEvent(count.idle);
}

void WorkerEnded()
{
    WorkerCount& count = Workers();
    CZELLock hold(count.lock);
    if (--count.running == 0) SetEvent(count.idle);
}

}  // namespace

int RunningConnectionWorkers()
{
    WorkerCount& count = Workers();
    CZELLock hold(count.lock);
    return count.running;
}

bool WaitForConnectionWorkers(DWORD milliseconds)
{
    return WaitForSingleObject(Workers().idle, milliseconds) == WAIT_OBJECT_0;
}

CConnectionWorker::CConnectionWorker(std::shared_ptr<CServiceLink> link, int ownerQueue, CConnection* about,
                                     uint64_t serial, const ConnectionSettings& settings)
    : settings(settings), networkConnection(nullptr), abortEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      link(std::move(link)), ownerQueue(ownerQueue), about(about), serial(serial), socket(INVALID_SOCKET),
      closing(false), orderlyClose(false), closedAt(0), sendFailure(0), open(false)
{
}

CConnectionWorker::~CConnectionWorker()
{
    // The thread has ended, or never ran: nothing of it is left but what it did not close.
    CloseSocket();
    CloseTransport();
    ReleaseNetwork(1);
    if (abortEvent) CloseHandle(abortEvent);
}

DWORD WINAPI ConnectionThreadProc(void* argument)
{
    typedef std::shared_ptr<CConnectionWorker> Held;
    std::unique_ptr<Held> held(static_cast<Held*>(argument));
    if (!held || !*held) return DWORD(-1);
    // The worker's own hold on Winsock: the service may stop its own while a look-up is stuck here.
    WSADATA data;
    bool winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    RunConnectionWorker(held->get());
    held.reset();  // the worker and all it owns go now, unless its connection still holds it
    if (winsock) WSACleanup();
    WorkerEnded();
    return 0;
}

bool CConnectionWorker::StartThread(const std::shared_ptr<CConnectionWorker>& worker)
{
    std::shared_ptr<CConnectionWorker>* held = new (std::nothrow) std::shared_ptr<CConnectionWorker>(worker);
    if (!held) return false;
    WorkerStarted();
    HANDLE thread = CreateThread(nullptr, 0, ConnectionThreadProc, held, 0, nullptr);
    if (!thread) {
        delete held;
        WorkerEnded();
        return false;
    }
    // Nobody waits for the thread: it ends on its own.
    CloseHandle(thread);
    return true;
}

void CConnectionWorker::Abort()
{
    // An open connection that no send holds ends in order, once. A send blocked in the socket keeps
    // the lock: then there is no order to keep, and the hard end below wakes it.
    bool orderly = false;
    if (!closing.load() && sendLock.TryEnter()) {
        SOCKET s = socket.load();
        if (open && s != INVALID_SOCKET) {
            closedAt = GetTickCount64();
            if (secure) secure->Shutdown(s);
            orderly = shutdown(s, SD_SEND) == 0;
            // Nothing more goes out: the channel is closed for sending.
            open = false;
        }
        sendLock.Leave();
    }
    {
        CZELLock hold(socketLock);
        if (orderly) orderlyClose = true;
        closing = true;
        // Only the worker's own thread closes its socket, so the handle is never freed (and given to
        // another socket) while that thread still uses it; shutting it down wakes whatever waits in
        // it, and a connect in progress sees the flag.
        SOCKET s = socket.load();
        if (s != INVALID_SOCKET && !orderlyClose) {
            shutdown(s, SD_BOTH);
            // Under Wine the shutdown does not wake a send blocked in the socket by a peer that reads
            // nothing; cancelling the socket's I/O does, whichever thread waits in it.
            CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
        }
    }
    if (abortEvent) SetEvent(abortEvent);
}

void CConnectionWorker::PostValue(int code, intptr_t value)
{
    link->Post(ownerQueue, about, serial, code, NewValue(value));
}

void CConnectionWorker::PostText(int code, const CZELString& text)
{
    link->Post(ownerQueue, about, serial, code, NewStringPayload(text));
}

bool CConnectionWorker::AdoptSocket(SOCKET s)
{
    socketLock.Enter();
    bool taken = !closing;
    SOCKET earlier = taken ? socket.exchange(s) : INVALID_SOCKET;
    socketLock.Leave();
    if (!taken) closesocket(s);
    if (earlier != INVALID_SOCKET) closesocket(earlier);
    return taken;
}

void CConnectionWorker::CloseSocket()
{
    // A Send uses the handle under sendLock: closing waits for it, so no send reaches a socket that
    // took this one's handle; Abort's shutdown has already woken a send blocked in it.
    CZELLock sending(sendLock);
    CZELLock hold(socketLock);
    SOCKET s = socket.exchange(INVALID_SOCKET);
    if (s == INVALID_SOCKET) return;
    shutdown(s, SD_BOTH);
    closesocket(s);
}

void CConnectionWorker::SetSecureChannel(std::unique_ptr<CSecureChannel> channel)
{
    CZELLock hold(sendLock);
    secure = std::move(channel);
}

void CConnectionWorker::OpenTransport()
{
    CZELLock hold(sendLock);
    open = true;
}

void CConnectionWorker::CloseTransport()
{
    // Taken after the socket is closed, so a Send blocked in it has already returned.
    CZELLock hold(sendLock);
    open = false;
    secure.reset();
}

int CConnectionWorker::SendAll(const char* data, int length, int flags)
{
    int error = 0;
    CZELLock hold(sendLock);
    SOCKET s = socket.load();
    if (!open || s == INVALID_SOCKET) {
        error = WSAENOTCONN;
    } else if (secure) {
        error = secure->Send(s, data, length);
    } else {
        // send may take less than it was given; the rest follows until all is gone or it fails.
        // Given in pieces, so that the socket's send limit cuts a send that makes no progress, not a
        // large one on a slow link.
        int sent = 0;
        while (sent < length) {
            int result = send(s, data + sent, std::min(length - sent, kSendPieceBytes), flags);
            if (result == SOCKET_ERROR) {
                error = WSAGetLastError();
                if (!error) error = WSAECONNABORTED;
                break;
            }
            sent += result;
        }
    }
    if (error == WSAETIMEDOUT) EndAfterFailedSend(s, error);
    return error;
}

void CConnectionWorker::EndAfterFailedSend(SOCKET s, int error)
{
    // A send cut by its time limit may have sent part of what it was given: nothing more may go on
    // the socket, and the peer, which stopped reading, sends no end of its own.
    open = false;
    CZELLock hold(socketLock);
    if (closing) return;
    int none = 0;
    sendFailure.compare_exchange_strong(none, error);
    // Wakes the receive loop, which ends the connection and closes the socket on its own thread:
    // under Wine the shutdown alone does not end a select already waiting in the socket, cancelling
    // the socket's I/O does (as in Abort).
    shutdown(s, SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
    if (abortEvent) SetEvent(abortEvent);
}

bool CConnectionWorker::QueueChunk(const char* data, int length)
{
    if (!chunks.Append(data, length)) return false;
    PostValue(CM_DATA_RECEIVED, length);
    return true;
}

bool CConnectionWorker::WaitForOwnerToCatchUp(DWORD milliseconds)
{
    if (!chunks.IsFull()) return false;
    if (HANDLE drained = chunks.Drained())
        WaitForSingleObject(drained, milliseconds);
    else
        Sleep(milliseconds);
    return true;
}

bool CConnectionWorker::QueueChunks(const char* data, size_t length)
{
    // Each burst of notices goes after its chunks are queued.
    const size_t burstBytes = size_t(CServiceLink::MaxBurst) * CChunkQueue::MaxChunk;
    while (length > 0) {
        const size_t run = std::min(length, burstBytes);
        if (!chunks.AppendRun(data, run)) return false;
        PostReceivedNotices(run);
        data += run;
        length -= run;
    }
    return true;
}

bool CConnectionWorker::QueueRoom(char* room, size_t length)
{
    if (!chunks.AppendRoom(room, length)) return false;
    PostReceivedNotices(length);
    return true;
}

void CConnectionWorker::PostReceivedNotices(size_t length)
{
    intptr_t lengths[CServiceLink::MaxBurst];
    int count = 0;
    for (size_t at = 0; at < length; at += CChunkQueue::MaxChunk) {
        lengths[count++] = intptr_t(std::min<size_t>(CChunkQueue::MaxChunk, length - at));
        if (count == CServiceLink::MaxBurst || at + CChunkQueue::MaxChunk >= length) {
            link->PostValues(ownerQueue, about, serial, CM_DATA_RECEIVED, lengths, count);
            count = 0;
        }
    }
}

void CConnectionWorker::ReleaseNetwork(long cache)
{
    if (!networkConnection) return;
    ConnMgrReleaseConnection(networkConnection, cache);
    networkConnection = nullptr;
}
