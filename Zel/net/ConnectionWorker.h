// CConnectionWorker: one Connect of a connection, its worker thread and everything that thread works
// on: the copy of the settings, the network connection, the socket and its secure channel, the abort
// event and the received chunks. The connection and the thread share it, and whichever lets go
// last frees it, so the thread, which may outlive the connection and the service (stuck in a name
// look-up when Close comes), never touches anything freed. Its messages carry its Connect's serial
// and go through the service link, which the service cuts as it ends.
//
// The worker does all the slow work on its own thread: it attaches the device to a network,
// connects directly or through a proxy, runs the secure handshake when asked, reports the outcome as
// one CM_CONNECT_RESULT, and then receives until the connection ends. It never waits for anybody,
// and nobody waits for it: every message is posted without waiting, and Abort only asks it to end.
//
// Between the threads:
// - the worker writes settings (the network's proxy), networkConnection and the socket while it
//   connects, and appends received chunks; only the socket is touched by others: Abort takes it
//   away at once, so that the worker's blocking calls fail;
// - once Abort has come, no new socket is taken in, so a worker walking its addresses cannot slip a
//   fresh one past it;
// - Send goes through the transport the worker opens when the connection is made (plain, or the
//   secure channel after its handshake); before that, and after the end, Send fails.
#pragma once

// Winsock's header must come before anything that brings in windows.h.
#include <winsock2.h>

#include "Zel/net/ChunkQueue.h"
#include "Zel/net/ConnectionSettings.h"
#include "ZELCommon/ZELCriticalSection.h"
#include "ZELCommon/ZELString.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

class CConnection;
class CSecureChannel;
class CServiceLink;

class CConnectionWorker {
public:
    // about: the connection the messages name (never touched); serial: its Connect's.
    CConnectionWorker(std::shared_ptr<CServiceLink> link, int ownerQueue, CConnection* about, uint64_t serial,
                      const ConnectionSettings& settings);
    // Closes what the thread left open and frees the queued chunks.
    ~CConnectionWorker();

    CConnectionWorker(const CConnectionWorker&) = delete;
    CConnectionWorker& operator=(const CConnectionWorker&) = delete;

    // Starts worker's thread, which holds worker until it ends: false when it could not be started.
    static bool StartThread(const std::shared_ptr<CConnectionWorker>& worker);
    // Asks the worker to end: no new socket is taken, the abort event is set. A connection that is
    // open ends in order: the secure channel's close_notify and the end of our sending side go out
    // at once, and the worker reads (and drops) what the peer still sends until the peer closes too,
    // for CloseDrainMilliseconds at most, so what was sent before reaches the peer whole. Any other
    // (still connecting, or a send stuck in the socket) has its socket shut down, and the calls
    // waiting in it cancelled, at once. Either way the socket's own thread closes it. Returns at
    // once; the worker posts what it has to and ends alone.
    void Abort();
    // Abort has come.
    bool IsClosing() const { return closing.load(); }
    // Abort came to an open connection, whose end the worker waits for; then the milliseconds since.
    bool IsClosingInOrder() const { return orderlyClose.load(); }
    ULONGLONG MillisecondsSinceClose() const { return GetTickCount64() - closedAt.load(); }
    enum { CloseDrainMilliseconds = 1000 };

    uint64_t Serial() const { return serial; }
    // Messages to the owner queue: p1 names the connection and this Connect's serial, p2 holds
    // value or text.
    void PostValue(int code, intptr_t value);
    void PostText(int code, const CZELString& text);

    // The socket. AdoptSocket stores s; once Abort has come it closes s and answers false.
    bool AdoptSocket(SOCKET s);
    // Shuts down and closes the socket, if one is held. The worker's own thread only (and the
    // destructor), so that the handle is never freed while that thread uses it.
    void CloseSocket();
    SOCKET Socket() const { return socket.load(); }

    // The secure channel: prepared while connecting, opened by the handshake.
    void SetSecureChannel(std::unique_ptr<CSecureChannel> channel);
    CSecureChannel* SecureChannel() const { return secure.get(); }
    // Makes Send go through the connection (the secure channel, when there is one).
    void OpenTransport();
    // Ends Send's use of the connection and drops the secure channel.
    void CloseTransport();
    // Sends all of data through the open transport: 0, or the error that stopped it. A send that
    // made no progress within the send limit (WSAETIMEDOUT) leaves the socket in no known state: the
    // transport closes, and the connection ends as lost, with that error as its reason.
    int SendAll(const char* data, int length, int flags);
    // The error of the send that ended the connection; 0 when none did.
    int SendFailure() const { return sendFailure.load(); }

    // Appends a copy of data (1 to MaxChunk bytes) as one chunk and posts CM_DATA_RECEIVED; false
    // when it could not be kept.
    bool QueueChunk(const char* data, int length);
    // Appends data (any length) as chunks of at most MaxChunk bytes and posts their CM_DATA_RECEIVED
    // notices in bursts, one per run of MaxBurst chunks; false when a run could not be kept (the
    // runs before it are posted).
    bool QueueChunks(const char* data, size_t length);
    // The same for length bytes received into a room of the chunk queue's TakeRoom, which the queue
    // takes whatever the answer.
    bool QueueRoom(char* room, size_t length);
    // Receives into a room of the chunk queue: its TakeRoom and KeepRoom.
    char* TakeRoom() { return chunks.TakeRoom(); }
    void KeepRoom(char* room) { chunks.KeepRoom(room); }
    // A quiet socket: the rooms kept for the next bulk receive go.
    void DropKeptRooms() { chunks.DropKeptRooms(); }
    // Copies up to size bytes of the first chunk, removing what was taken: the count, 0 when none.
    int TakeReceivedData(void* buffer, int size) { return chunks.Take(buffer, size); }
    // While more received bytes wait for the owner than the queue holds, waits up to milliseconds for
    // it to take them down, and answers true; false at once otherwise.
    bool WaitForOwnerToCatchUp(DWORD milliseconds);

    // Gives the network connection back (cache as the platform takes it) and forgets it.
    void ReleaseNetwork(long cache);

    ConnectionSettings settings;
    HANDLE networkConnection;  // 0 when none
    HANDLE abortEvent;         // auto-reset; set by Abort; null when it could not be made

private:
    // Posts CM_DATA_RECEIVED for each chunk of length bytes just queued, in bursts of MaxBurst.
    void PostReceivedNotices(size_t length);
    // Ends the connection after a send on s failed with error; sendLock held.
    void EndAfterFailedSend(SOCKET s, int error);
    const std::shared_ptr<CServiceLink> link;
    const int ownerQueue;
    CConnection* const about;
    const uint64_t serial;

    CZELCriticalSection socketLock;  // orders AdoptSocket and CloseSocket against Abort; after sendLock
    std::atomic<SOCKET> socket;
    std::atomic<bool> closing;
    std::atomic<bool> orderlyClose;
    std::atomic<ULONGLONG> closedAt;
    std::atomic<int> sendFailure;

    CZELCriticalSection sendLock;  // held by Send for its whole call; guards open and secure's life
    bool open;
    std::unique_ptr<CSecureChannel> secure;

    CChunkQueue chunks;
};

// Workers whose thread has started and not yet ended, in the whole process.
int RunningConnectionWorkers();
// Waits at most milliseconds until no worker runs in the process: true when none does.
bool WaitForConnectionWorkers(DWORD milliseconds);

// The thread procedure StartThread starts, given a heap copy of the worker's shared pointer, which
// it frees; -1 for none.
DWORD WINAPI ConnectionThreadProc(void* worker);

// The worker's steps, on its thread: attach, connect (directly or through a proxy), secure,
// report, receive; posts CM_CONNECT_RESULT once and, after a good one, CM_DISCONNECTED once.
void RunConnectionWorker(CConnectionWorker* worker);

// Asks the platform's Connection Manager for a network connection to the destination (or to the
// proxy) and waits for it; may take over the network's proxy into the settings. 0 attached; -1
// failed, after posting "Network error" and the detail; the wait's result when the Connection
// Manager did not become ready (nothing posted).
int AttachNetwork(CConnectionWorker* worker);

// Resolves host and connects the worker's socket to the first address that takes it, preparing the
// secure channel on it when the settings ask for one, within the ConnectWaitLimits. 0 connected;
// otherwise the look-up's error (WSATYPE_NOT_FOUND for a port outside 0 to 65535) or the last socket
// error (WSAETIMEDOUT once the limit of all the addresses has passed), never 0, after posting the
// error text.
int ConnectToHost(CConnectionWorker* worker, const CZELString& host, int port);

// How long ConnectToHost waits for one address to accept, and for all the host's addresses
// together (a name may give dozens that never answer), before it gives up with WSAETIMEDOUT: the
// clients' own time limits start only with the connect result. 0: no limit. Tests shorten them; the
// program keeps the defaults.
// sendMilliseconds: how long one send on the socket may go without progress (a peer that stops
// reading fills it) before it fails with WSAETIMEDOUT; a send blocked in the socket is freed by no
// call from another thread, so without it the sender's thread would wait for ever.
struct ConnectWaitLimits {
    DWORD addressMilliseconds = 30000;
    DWORD allMilliseconds = 60000;
    DWORD sendMilliseconds = 60000;
};
void SetConnectWaitLimits(const ConnectWaitLimits& limits);
ConnectWaitLimits GetConnectWaitLimits();

// The text of a Connection Manager status; empty for a status without one.
CZELString GetConnMgrStatusText(int status);

// How long AttachNetwork waits for the Connection Manager to become ready, and for each change of
// the network connection's state. Tests shorten them; the program keeps the defaults.
struct AttachWaitLimits {
    DWORD readyMilliseconds = 10000;
    DWORD statusMilliseconds = 60000;
};
void SetAttachWaitLimits(const AttachWaitLimits& limits);
AttachWaitLimits GetAttachWaitLimits();

// How long the proxy step, and the secure handshake, may each take in all (however the peer spreads
// its answers) before the step fails with WSAETIMEDOUT: the clients' own time limits start only with
// the connect result. 0: no limit. Tests shorten it; the program keeps the default.
enum { DefaultAnswerWaitMilliseconds = 30000 };
void SetAnswerWaitLimit(DWORD milliseconds);
DWORD GetAnswerWaitLimit();
