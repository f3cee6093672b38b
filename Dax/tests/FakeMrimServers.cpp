/*
 * Plays the network's side over real loopback sockets, each server on its own thread. The accept
 * loop hands one client at a time to Serve and closes it afterwards, so a second client waits in
 * the backlog. The session server records each packet before answering it, while test threads send
 * and inspect the record under the same mutex. Derived classes start the thread in their own
 * constructor and stop it in their own destructor, because it calls their override of Serve.
 */
#include "Dax/tests/FakeMrimServers.h"

#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/PacketReader.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include <ws2tcpip.h>

#include <chrono>

namespace MrimTest {

FakeListener::FakeListener(unsigned short wantedPort)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(wantedPort);
    // On failure port stays 0 and the listener invalid, which makes Start do nothing.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        closesocket(listener);
        listener = INVALID_SOCKET;
        return;
    }
    int length = sizeof address;
    // With wantedPort 0 the system picks the port during bind, so the real number has to be read
    // back.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
}

FakeListener::~FakeListener()
{
    // After a derived destructor's Stop this finds no socket and no thread to join; it matters
    // when Start was never called.
    Stop();
    WSACleanup();
}

void FakeListener::Start()
{
    if (listener == INVALID_SOCKET) return;
    thread = std::thread([this] { Run(); });
}

void FakeListener::Stop()
{
    stopping = true;
    // Closing the listener makes a blocked accept fail, which ends Run. A Serve still running is
    // not interrupted: the join waits until its client is gone.
    if (listener != INVALID_SOCKET) closesocket(listener);
    listener = INVALID_SOCKET;
    if (thread.joinable()) thread.join();
}

void FakeListener::Run()
{
    while (!stopping) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        Serve(client);
        closesocket(client);
    }
}

FakeRedirector::FakeRedirector(unsigned short sessionPort, Mode mode, unsigned short listenPort)
    : FakeListener(listenPort), mode(mode), sessionPort(sessionPort)
{
    // The base class and both fields are initialised by now, so the new thread can call Serve.
    Start();
}

FakeRedirector::~FakeRedirector()
{
    Stop();
}

void FakeRedirector::Serve(SOCKET client)
{
    ++served;
    const std::string line = "127.0.0.1:" + std::to_string(sessionPort) + "\r\n";
    switch (mode.load()) {
    case Whole: send(client, line.data(), int(line.size()), 0); break;
    case Split:
        // For port 50123 the first write carries "127.0." and the second "0.1:50123" with the line
        // end. The pause keeps TCP from readily merging them into one read.
        send(client, line.data(), 6, 0);
        Sleep(150);
        send(client, line.data() + 6, int(line.size() - 6), 0);
        break;
    case Garbage: send(client, "no port here\r\n", 14, 0); break;
    // Leaves off the two bytes of CR LF.
    case NoLineEnd: send(client, line.data(), int(line.size() - 2), 0); break;
    default: break;
    }
    // Ends only the sending side: the client reads the line and then the end of the stream. In
    // Silent mode it sees neither.
    if (mode.load() != Silent) shutdown(client, SD_SEND);
    char drain[64];
    // Waits for the client to close. Closing first with its data unread could reset the connection
    // and lose the line.
    while (recv(client, drain, sizeof drain, 0) > 0) {
    }
}

FakeSessionServer::FakeSessionServer()
{
    Start();
}

FakeSessionServer::~FakeSessionServer()
{
    // Ends the current client's recv, so that Serve returns and the join in Stop can finish.
    Drop();
    Stop();
}

bool FakeSessionServer::Send(const Mrim::Bytes& bytes)
{
    // Held during the whole write, so that a test's bytes and the server's own answers do not mix,
    // and Serve cannot give up the socket midway.
    std::lock_guard<std::mutex> hold(mutex);
    if (current == INVALID_SOCKET) return false;
    return send(current, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0) == int(bytes.size());
}

bool FakeSessionServer::SendPacket(unsigned command, unsigned sequence, const Mrim::Bytes& body)
{
    return Send(Packet(command, sequence, body));
}

void FakeSessionServer::Drop()
{
    std::lock_guard<std::mutex> hold(mutex);
    // Shut down but not closed: the server's thread owns the handle, and Run closes it once Serve
    // returns.
    if (current != INVALID_SOCKET) shutdown(current, SD_BOTH);
}

void FakeSessionServer::Serve(SOCKET client)
{
    {
        std::lock_guard<std::mutex> hold(mutex);
        current = client;
    }
    // Raised after current is set, so a test that sees the count grow can already send to that
    // client.
    ++connections;
    Mrim::PacketReader reader;
    char chunk[4096];
    for (;;) {
        int got = recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        reader.Feed(reinterpret_cast<unsigned char*>(chunk), size_t(got));
        Mrim::Packet packet;
        // One read may bring several packets or part of one; complete ones are taken here and the
        // rest stays in the reader for the next Feed.
        while (reader.Next(packet) == Mrim::PacketReader::GotPacket) {
            ReceivedPacket copy{packet.header, Mrim::Bytes(packet.body, packet.body + packet.length)};
            {
                std::lock_guard<std::mutex> hold(mutex);
                received.push_back(copy);
            }
            arrived.notify_all();
            // Called with the mutex released, since Send locks it again. The packet is already
            // recorded, so a client that has its answer is sure to be in the record.
            Answer(copy);
        }
    }
    // Clears current before Run closes the socket, so Send and Drop never use a closed handle.
    std::lock_guard<std::mutex> hold(mutex);
    current = INVALID_SOCKET;
}

// Only the hello and the login are answered; a test replies to other commands itself. Answers
// repeat the request's sequence, by which the client can match them.
void FakeSessionServer::Answer(const ReceivedPacket& packet)
{
    if (silent) return;
    if (packet.header.command == Mrim::CmdHello) {
        if (!helloAnswer.empty()) {
            for (const Mrim::Bytes& answer : helloAnswer) Send(answer);
            return;
        }
        SendPacket(Mrim::CmdHelloAck, packet.header.sequence, Wire().U32(pingInterval));
    } else if (packet.header.command == Mrim::CmdLogin) {
        if (holdLogin) return;
        if (!acceptLogin) {
            SendPacket(Mrim::CmdLoginRejected, packet.header.sequence, Wire().Lps(rejectReason));
            return;
        }
        SendPacket(Mrim::CmdLoginAck, packet.header.sequence, Mrim::Bytes());
        // Follows the acceptance on the same connection, so the client reads these packets after
        // it, in the order listed.
        for (const Mrim::Bytes& more : afterLogin) Send(more);
    }
}

bool FakeSessionServer::WaitFor(unsigned command, ReceivedPacket& out, int n, unsigned milliseconds)
{
    std::unique_lock<std::mutex> hold(mutex);
    auto found = [&]() {
        int seen = 0;
        for (const ReceivedPacket& packet : received)
            if (packet.header.command == command && ++seen == n) {
                out = packet;
                return true;
            }
        return false;
    };
    return arrived.wait_for(hold, std::chrono::milliseconds(milliseconds), found);
}

int FakeSessionServer::Count(unsigned command)
{
    std::lock_guard<std::mutex> hold(mutex);
    int count = 0;
    for (const ReceivedPacket& packet : received) count += packet.header.command == command;
    return count;
}

std::vector<ReceivedPacket> FakeSessionServer::Received()
{
    std::lock_guard<std::mutex> hold(mutex);
    // Returns a copy, so the caller can loop over it while more packets arrive.
    return received;
}

void FakeSessionServer::Clear()
{
    std::lock_guard<std::mutex> hold(mutex);
    received.clear();
}

} // namespace MrimTest
