/*
 * Plays both hosts of a sign-on: the login host checks the password digest and hands out the main
 * host's address with a cookie, and the main host takes the cookie and answers requests. Each
 * connection has a Session that cuts the input into frames, records them, passes them to the
 * host's handler and flushes what the handler queued. Tests steer it through the setters and read
 * back frames, counters and faults. Settings and records are shared under one lock that is not
 * recursive, so Record, Fault and Push must be called without holding it.
 */
#include "FakeWexServer.h"

#include "Wex/proto/FlapFramer.h"
#include "Wex/proto/FlapSequence.h"
#include "Wex/proto/Tlv.h"
#include "Wex/proto/UserInfo.h"

#include "ZELCommon/MD5.h"

#include <chrono>
#include <cstring>

namespace WexTest {

namespace {

// Sent to the client and hashed into the expected digest, so both sides work from the same key.
const char kAuthKey[] = "5720943166";
const char kSalt[] = "Generic Messenger Salt 01x";

// An item that is absent or empty gives an empty text, so the result of Find can be passed in
// directly.
std::string TextOf(const Wex::Tlv* item)
{
    return item && item->GetLength() ? std::string(reinterpret_cast<const char*>(item->GetValue()), item->GetLength())
                                     : std::string();
}

// The digest the login must carry, computed here from its definition: MD5 of the key, the stored
// password digest and the salt.
Bytes ExpectedDigest(const Wex::Md5Digest& passwordDigest)
{
    // strlen leaves the closing zeros out of the hash. The order of the three parts matters, since
    // any other gives a different digest.
    Bytes input(kAuthKey, kAuthKey + strlen(kAuthKey));
    input.insert(input.end(), passwordDigest.begin(), passwordDigest.end());
    input.insert(input.end(), kSalt, kSalt + strlen(kSalt));
    Bytes digest(16);
    CMD5::Hash(input.data(), unsigned(input.size()), digest.data());
    return digest;
}

Bytes RateInfoBody()
{
    Wire body;
    // The count must match the classes that follow. Each takes 35 bytes: its id, eight u32 values
    // and one byte.
    body.U16(2);
    for (unsigned id = 1; id <= 2; ++id)
        body.U16(id).U32(80).U32(2500).U32(2000).U32(1500).U32(800).U32(6000).U32(6000).U32(0).U8(0);
    // The groups: class id, number of entries, then each family and subtype packed in a u32, so
    // 0x00130004 is 13/04.
    body.U16(1).U16(1).U32(0x00010002);
    body.U16(2).U16(2).U32(0x00130004).U32(0x00040006);
    return body;
}

// A negative statusWord means no status is known, and TLV 6 is left out. The count before the TLVs
// follows suit: 1 without the status, 2 with it.
Bytes SelfInfoBody(const std::string& uin, int statusWord)
{
    Wire body;
    body.Str8(uin).U16(0).U16(statusWord < 0 ? 1 : 2).Tlv(0x0001, Wire().U16(0x0050));
    // The status half is written as the client wrote it: low byte first.
    if (statusWord >= 0) body.Tlv(0x0006, Wire().U16(0x1000).U16LE(unsigned(statusWord)));
    return body;
}

// The attributes are preceded by their size in bytes, not by a count of TLVs.
Bytes RosterItem(const std::string& name, unsigned group, unsigned item, unsigned type, const Bytes& attributes)
{
    return Wire().Str16(name).U16(group).U16(item).U16(type).U16(unsigned(attributes.size())).Raw(attributes);
}

}  // namespace

// One connection of either host: cuts what the client sends into frames, checks them, and writes
// the answers as the delivery says.
class FakeWexServer::Session {
public:
    Session(FakeWexServer& server, SOCKET s, bool mainHost) : server(server), s(s), mainHost(mainHost)
    {
        std::lock_guard<std::mutex> hold(server.lock);
        number = server.nextConnection++;
        // Starting from the present ends of both lists keeps a new connection from replaying drops
        // and pushes meant for earlier ones.
        dropGeneration = server.closeFramesToSend.size();
        pushed = server.pushes.size();
        if (mainHost) server.openMain.push_back(s);
    }

    ~Session()
    {
        // Taking the socket off the list here means no entry outlives its session, whichever way
        // the handler ended.
        std::lock_guard<std::mutex> hold(server.lock);
        for (size_t i = 0; i < server.openMain.size(); ++i)
            if (server.openMain[i] == s) server.openMain.erase(server.openMain.begin() + long(i));
    }

    // Frames to write at the next Flush.
    void Queue(const Bytes& frame)
    {
        // Recorded when queued, not when written, so Frames can show a frame whose write then
        // fails. Record takes the lock, so Queue must be called without it.
        server.Record(number, mainHost, false, frame);
        pending.push_back(frame);
    }
    void QueueSnac(unsigned family, unsigned subtype, const Bytes& body, unsigned flags = 0, unsigned requestId = 0)
    {
        // The number is drawn as the frame is queued, so frames leave in the order of their
        // numbers.
        Queue(Snac(family, subtype, body, flags, requestId, NextSequence()));
    }
    void QueueAnswer(const Answer& answer)
    {
        // Only channel 2 has a SNAC header; for other channels the family, subtype, flags and
        // request id are not used.
        if (answer.channel != 2) Queue(Flap(answer.channel, answer.body, NextSequence()));
        else QueueSnac(answer.family, answer.subtype, answer.body, answer.flags, answer.requestId);
    }
    // sequence holds the last number used, so the first frame carries the one after 0x1200.
    unsigned NextSequence() { return sequence = Wex::NextFlapSequence((unsigned short)sequence); }

    // Writes out the queue in the way the test chose. False when a write failed, which ends the
    // connection in Run.
    bool Flush()
    {
        Delivery delivery;
        size_t pieceSize;
        {
            // The settings are copied so that slow writes, pauses included, do not hold up the
            // other users of the lock.
            std::lock_guard<std::mutex> hold(server.lock);
            delivery = server.delivery;
            // A size of 0 would keep the piece loop from ever advancing, so it counts as 1.
            pieceSize = server.pieceSize ? server.pieceSize : 1;
        }
        Bytes all;
        for (const Bytes& frame : pending) all.insert(all.end(), frame.begin(), frame.end());
        bool ok = true;
        if (delivery == Delivery::EachFrame) {
            // After a failed write, ok stops the frames that follow from being sent.
            for (const Bytes& frame : pending) ok = ok && Write(frame.data(), frame.size());
        } else if (delivery == Delivery::Merged) {
            ok = Write(all.data(), all.size());
        } else {
            // Pieces ignore frame borders: 10 bytes in pieces of 4 go out as 4, 4 and 2, and one
            // piece may end one frame and begin the next.
            for (size_t at = 0; ok && at < all.size(); at += pieceSize) {
                ok = Write(all.data() + at, std::min(pieceSize, all.size() - at));
                // A pause, so each piece arrives as a read of its own.
                Sleep(2);
            }
        }
        // Emptied after a failure too, so no frame is sent twice.
        pending.clear();
        return ok;
    }

    // Runs handle(frame) on each client frame until the client closes, the servers stop, or the
    // test drops the connection; false when the handler asked to end.
    template <typename Handle> void Run(Handle handle)
    {
        unsigned char buffer[4096];
        for (;;) {
            // Looked at on each turn, so a quiet connection notices a stop or a drop within about
            // 20 ms.
            if (server.stopping || DropRequested()) return;
            if (!SendPushes()) return;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            // 20,000 microseconds. The short wait lets pushes go out while the client is silent.
            timeval wait = {0, 20000};
            // Windows ignores the first argument of select.
            int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0) return;
            if (ready == 0) continue;
            int n = recv(s, reinterpret_cast<char*>(buffer), sizeof buffer, 0);
            // 0 means the client closed its side, and a negative value is an error; both end the
            // session.
            if (n <= 0) return;
            size_t offset = 0;
            // One read can bring several frames or part of one. The framer belongs to the session,
            // so a frame cut between two reads is completed by the next.
            while (offset < size_t(n)) {
                offset += framer.Feed(buffer + offset, size_t(n) - offset);
                if (framer.IsBroken()) {
                    server.Fault("a client frame without the marker");
                    return;
                }
                if (!framer.HasFrame()) continue;
                Bytes frame(framer.Frame(), framer.Frame() + framer.FrameSize());
                // The frame is checked and recorded before the handler sees it, so it is on record
                // even if the handler ends the connection.
                Check(frame);
                server.Record(number, mainHost, true, frame);
                // Answers go out before the next client frame is handled. When the handler returns
                // false, what it queued is not flushed.
                if (!handle(frame) || !Flush()) return;
            }
        }
    }

private:
    // Writes what the test pushed since the last call (main connections only).
    bool SendPushes()
    {
        std::vector<Answer> fresh;
        {
            std::lock_guard<std::mutex> hold(server.lock);
            // pushed counts the entries this connection has dealt with. The entries stay in the
            // list, as other main connections keep their own count.
            if (!mainHost || pushed >= server.pushes.size()) return true;
            fresh.assign(server.pushes.begin() + long(pushed), server.pushes.end());
            pushed = server.pushes.size();
        }
        // Done after the lock is released, because QueueAnswer ends in Record, which takes it.
        for (const Answer& answer : fresh) QueueAnswer(answer);
        return Flush();
    }

    bool DropRequested()
    {
        Bytes close;
        {
            std::lock_guard<std::mutex> hold(server.lock);
            // A list longer than at the start of this connection means a drop was asked for since.
            if (!mainHost || server.closeFramesToSend.size() == dropGeneration) return false;
            close = server.closeFramesToSend.back();
        }
        // An empty entry asks for a plain drop with no close frame (DropMainConnections).
        if (!close.empty()) {
            // The close frame carries this connection's next sequence number.
            close[2] = (unsigned char)(NextSequence() >> 8);
            // Must come after the line above, where NextSequence changed sequence; this is the low
            // byte of the same number.
            close[3] = (unsigned char)sequence;
            Queue(close);
            Flush();
        }
        return true;
    }

    // Every client frame carries the number after the one before (the first after a hello is free).
    void Check(const Bytes& frame)
    {
        unsigned got = unsigned(frame[2] << 8 | frame[3]);
        // The first frame has no predecessor to compare with. A wrong number is noted as a fault,
        // but the connection goes on.
        if (clientFrames++ > 0 && got != Wex::NextFlapSequence((unsigned short)lastClientSequence))
            server.Fault("sequence " + std::to_string(got) + " after " + std::to_string(lastClientSequence));
        // Kept even when it was wrong, so the next frame is measured against what really arrived
        // and one jump gives one fault.
        lastClientSequence = got;
    }

    bool Write(const unsigned char* data, size_t size)
    {
        return PeerTest::SendAllBytes(s, std::string(reinterpret_cast<const char*>(data), size));
    }

    FakeWexServer& server;
    SOCKET s;
    bool mainHost;
    int number = 0;
    // The length of closeFramesToSend when the session began; DropRequested compares against it.
    size_t dropGeneration = 0;
    size_t pushed = 0;
    // The server's own count, apart from the client's numbers that Check follows.
    unsigned sequence = 0x1200;
    unsigned lastClientSequence = 0;
    int clientFrames = 0;
    Wex::FlapFramer framer;
    std::vector<Bytes> pending;
};

// The cookie is fixed here and compared byte for byte by ServeMain, so one from any login on this
// server opens a main connection.
FakeWexServer::FakeWexServer(const std::string& uin, const Wex::Md5Digest& passwordDigest)
    : uin(uin), passwordDigest(passwordDigest), cookie(Wire().Text("cookie-").U32(0xC0FFEE01).Zeros(9).Get())
{
    // The list in two frames, the first saying another follows.
    Answer groups;
    groups.family = 0x13;
    groups.subtype = 0x06;
    groups.body = Wire().U8(0).U16(1).Raw(RosterItem("Friends", 1, 0, 1, Bytes()));
    groups.flags = Wex::SnacFlagMoreFollow;
    // Copied for its family and subtype; the body and flags are replaced below.
    Answer settings = groups;
    // The last frame ends with a u32 time after its items. The first has none, as its flag says
    // more is to come.
    settings.body = Wire().U8(0).U16(1).Raw(RosterItem("", 0, 0x21, 4, Wire().Tlv(0x00CA, Wire().U8(1)))).U32(1700000000);
    settings.flags = 0;
    roster = {groups, settings};
    // The listeners start last because their handlers read the roster and settings as soon as a
    // client connects.
    login.reset(new PeerTest::ScriptedServer([this](SOCKET s) { ServeLogin(s); }));
    main.reset(new PeerTest::ScriptedServer([this](SOCKET s) { ServeMain(s); }));
}

FakeWexServer::~FakeWexServer()
{
    // Set before the listeners go, so that sessions leave Run by themselves instead of waiting for
    // their clients to close.
    stopping = true;
    login.reset();
    main.reset();
}

// Takes effect at each connection's next Flush. The size matters only when the output is cut into
// pieces.
void FakeWexServer::SetDelivery(Delivery how, size_t size)
{
    std::lock_guard<std::mutex> hold(lock);
    delivery = how;
    pieceSize = size;
}

// The frames are sent as given in answer to a 13/04 request, so the caller sets the flag that says
// more follow.
void FakeWexServer::SetRoster(const std::vector<Answer>& frames)
{
    std::lock_guard<std::mutex> hold(lock);
    roster = frames;
}

std::vector<FakeWexServer::Answer> FakeWexServer::Roster()
{
    std::lock_guard<std::mutex> hold(lock);
    return roster;
}

void FakeWexServer::SetListAcks(bool automatic, unsigned short result)
{
    // With automatic off, list edits get no answer, and a test can push its own acknowledgement
    // when it likes.
    std::lock_guard<std::mutex> hold(lock);
    autoListAcks = automatic;
    listAckResult = result;
}

void FakeWexServer::SetResponder(const Responder& answer)
{
    // The responder sees a request before the built-in answers do; returning true means it has
    // dealt with it.
    std::lock_guard<std::mutex> hold(lock);
    responder = answer;
}

// Takes a SNAC frame apart so that it can be pushed or put in a roster again. The frame must hold
// the full 16 bytes of headers. Its sequence number is dropped, since the sending session gives a
// new one.
FakeWexServer::Answer FakeWexServer::AnswerOf(const Bytes& frame)
{
    Answer answer;
    answer.family = unsigned(frame[6] << 8 | frame[7]);
    answer.subtype = unsigned(frame[8] << 8 | frame[9]);
    answer.flags = unsigned(frame[10] << 8 | frame[11]);
    answer.requestId = unsigned(frame[12]) << 24 | unsigned(frame[13]) << 16 | unsigned(frame[14]) << 8 | frame[15];
    answer.body.assign(frame.begin() + Wex::SnacBodyOffset, frame.end());
    return answer;
}

void FakeWexServer::Push(const Answer& frame)
{
    Push(std::vector<Answer>{frame});
}

void FakeWexServer::Push(const std::vector<Answer>& frames)
{
    {
        // Frames added under one hold of the lock are picked up together, so nothing the session
        // sends comes between them.
        std::lock_guard<std::mutex> hold(lock);
        pushes.insert(pushes.end(), frames.begin(), frames.end());
    }
    changed.notify_all();
}

std::vector<Bytes> FakeWexServer::ClientSnacs(unsigned family, unsigned subtype)
{
    std::vector<Bytes> out;
    // Frames returns a copy, so the loop runs without the lock.
    for (const Frame& frame : Frames()) {
        Wex::SnacPacket snac;
        // The size is tested before byte 1 is read. Login traffic, server frames and other
        // channels are passed over.
        if (!frame.main || !frame.fromClient || frame.bytes.size() < 2 || frame.bytes[1] != 2 ||
            !Wex::UnpackSnac(frame.bytes.data(), frame.bytes.size(), snac))
            continue;
        if (snac.family == family && snac.subtype == subtype) out.push_back(frame.bytes);
    }
    return out;
}

// 0 lets a good login through. A wrong digest is answered with 5 whatever is set here.
void FakeWexServer::SetLoginError(unsigned short code)
{
    std::lock_guard<std::mutex> hold(lock);
    loginError = code;
}

// An empty text makes the login reply name the server's own uin.
void FakeWexServer::SetAssignedUin(const std::string& number)
{
    std::lock_guard<std::mutex> hold(lock);
    assignedUin = number;
}

void FakeWexServer::SendCloseFrame(unsigned short errorCode, unsigned short reason)
{
    Wire data;
    // A code of 0 leaves its TLV out. With both at 0 the frame still has its header, so it differs
    // from the empty entry that means a plain drop.
    if (errorCode) data.Tlv(0x0008, Wire().U16(errorCode));
    if (reason) data.Tlv(0x0009, Wire().U16(reason));
    std::lock_guard<std::mutex> hold(lock);
    // Reaches the main connections open now; later ones start counting after it. Each session
    // writes its own sequence number into its copy.
    closeFramesToSend.push_back(Flap(4, data));
}

void FakeWexServer::DropMainConnections()
{
    std::lock_guard<std::mutex> hold(lock);
    closeFramesToSend.push_back(Bytes());
}

std::vector<std::string> FakeWexServer::Faults()
{
    std::lock_guard<std::mutex> hold(lock);
    return faults;
}

std::vector<FakeWexServer::Frame> FakeWexServer::Frames()
{
    std::lock_guard<std::mutex> hold(lock);
    return frames;
}

bool FakeWexServer::WaitUntil(const std::function<bool()>& condition, unsigned milliseconds)
{
    std::unique_lock<std::mutex> hold(lock);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // The condition runs unlocked because it may call Frames or Faults, which take the lock
        // themselves.
        hold.unlock();
        bool met = condition();
        hold.lock();
        if (met) return true;
        // Tested after the condition, so the condition runs at least once even with a limit of 0.
        if (std::chrono::steady_clock::now() >= end) return false;
        // A change can be announced between the check and this wait and be missed; the 50 ms limit
        // makes sure the condition is tried again.
        changed.wait_for(hold, std::chrono::milliseconds(50));
    }
}

void FakeWexServer::Record(int connection, bool mainHost, bool fromClient, const Bytes& bytes)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        frames.push_back({connection, mainHost, fromClient, bytes});
    }
    // Announced after the lock is released, so a woken waiter need not wait for it again.
    changed.notify_all();
}

void FakeWexServer::Fault(const std::string& text)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        faults.push_back(text);
    }
    changed.notify_all();
}

void FakeWexServer::Changed()
{
    // For changes made without the lock, such as the counters, which would otherwise wake nobody.
    changed.notify_all();
}

void FakeWexServer::SetLoginSilence(LoginSilence silence)
{
    std::lock_guard<std::mutex> hold(lock);
    loginSilence = silence;
}

void FakeWexServer::SetMainClosesAtOnce(bool closes)
{
    std::lock_guard<std::mutex> hold(lock);
    mainClosesAtOnce = closes;
}

void FakeWexServer::ServeLogin(SOCKET s)
{
    Session session(*this, s, false);
    LoginSilence silence;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Read once per connection, so a later change applies to the next one.
        silence = loginSilence;
    }
    // Entirely holds back even the hello; the other kind of silence sends it and then nothing
    // more.
    if (silence != LoginSilence::Entirely) session.Queue(Flap(1, Wire().U32(1), session.NextSequence()));
    if (!session.Flush()) return;
    if (silence != LoginSilence::None) {
        // Client frames are still checked and recorded, but none is answered until the client
        // closes or the server stops.
        session.Run([](const Bytes&) { return true; });
        return;
    }
    session.Run([&](const Bytes& frame) {
        Wex::SnacPacket snac;
        if (frame[1] != 2 || !Wex::UnpackSnac(frame.data(), frame.size(), snac)) return true;
        Wex::TlvChain items;
        items.Parse(frame.data() + Wex::SnacBodyOffset, frame.size() - Wex::SnacBodyOffset);
        if (snac.family == 0x17 && snac.subtype == 0x06) {
            // A wrong number is noted, yet the key is still sent, so the sign-on goes on to the
            // digest check.
            if (TextOf(items.Find(0x0001)) != uin) Fault("auth key asked for " + TextOf(items.Find(0x0001)));
            session.QueueSnac(0x17, 0x07, Wire().Str16(kAuthKey));
            return true;
        }
        if (snac.family != 0x17 || snac.subtype != 0x02) return true;
        const Wex::Tlv* digest = items.Find(0x0025);
        const Bytes expected = ExpectedDigest(passwordDigest);
        // The length is compared before the bytes, as std::equal reads as many bytes from the item
        // as the expected digest has.
        const bool good = TextOf(items.Find(0x0001)) == uin && digest && digest->GetLength() == expected.size() &&
                          std::equal(expected.begin(), expected.end(), digest->GetValue());
        unsigned short error;
        std::string named;
        {
            std::lock_guard<std::mutex> hold(lock);
            error = loginError;
            named = assignedUin.empty() ? uin : assignedUin;
        }
        if (!good) {
            ++badDigests;
            Fault("login of " + TextOf(items.Find(0x0001)) + " with digest " +
                  (digest ? ToHex(Bytes(digest->GetValue(), digest->GetValue() + digest->GetLength())) : "none") +
                  ", not " + ToHex(expected));
            // Replaces whatever SetLoginError chose.
            error = 5;  // mismatch UIN or password
        }
        Wire reply;
        reply.Tlv(0x0001, Wire().Text(named));
        // An error reply carries the code in place of the address and cookie, so the client has
        // nowhere to go on to.
        if (error) {
            reply.Tlv(0x0008, Wire().U16(error));
        } else {
            ++goodLogins;
            reply.Tlv(0x0005, Wire().Text("127.0.0.1:" + std::to_string(MainPort()))).Tlv(0x0006, cookie);
        }
        session.QueueSnac(0x17, 0x03, reply);
        Changed();
        return true;
    });
}

void FakeWexServer::ServeMain(SOCKET s)
{
    // Counted before the early return below, so a test also sees the connections that were closed
    // at once.
    ++mainConnections;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (mainClosesAtOnce) {
            changed.notify_all();
            return;
        }
    }
    Session session(*this, s, true);
    session.Queue(Flap(1, Wire().U32(1), session.NextSequence()));
    if (!session.Flush()) return;
    int lastStatus = -1;
    session.Run([&](const Bytes& frame) {
        // A keep-alive is counted and gets no answer.
        if (frame[1] == 5) {
            ++keepAlives;
            Changed();
            return true;
        }
        if (frame[1] == 1) {
            Wex::TlvChain items;
            // The TLVs begin after the 6-byte FLAP header and the 4-byte version.
            items.Parse(frame.data() + 10, frame.size() - 10);
            const Wex::Tlv* presented = items.Find(0x0006);
            // Presence is tested first; then the length and every byte must equal the cookie the
            // login reply gave out.
            if (!presented || Bytes(presented->GetValue(), presented->GetValue() + presented->GetLength()) != cookie) {
                Fault("a main connection without the cookie");
                return false;
            }
            ++cookiesAccepted;
            // Sent only once the cookie is accepted: the list of families this host serves.
            session.QueueSnac(0x01, 0x03, Wire().U16(0x01).U16(0x02).U16(0x03).U16(0x04).U16(0x13));
            return true;
        }
        Wex::SnacPacket snac;
        if (frame[1] != 2 || !Wex::UnpackSnac(frame.data(), frame.size(), snac)) return true;
        Responder answer;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Copied so that the responder runs without the lock and may itself call methods that
            // take it.
            answer = responder;
        }
        std::vector<Answer> answers;
        if (answer && answer(snac, frame, answers)) {
            for (const Answer& a : answers) session.QueueAnswer(a);
            Changed();
            return true;
        }
        // Comes before the switch because searches share 15/02 with the details requests, which
        // the switch handles.
        if (AnswerSearch(snac, frame, answers)) {
            for (const Answer& a : answers) session.QueueAnswer(a);
            Changed();
            return true;
        }
        // Family in the high half, subtype in the low: 13/04 becomes 0x00130004.
        const unsigned key = unsigned(snac.family) << 16 | snac.subtype;
        switch (key) {
        case 0x00010017: session.QueueSnac(0x01, 0x18, Wire().U16(0x01).U16(4).U16(0x13).U16(4)); break;
        case 0x00010006: session.QueueSnac(0x01, 0x07, RateInfoBody()); break;
        case 0x0001000E: session.QueueSnac(0x01, 0x0F, SelfInfoBody(uin, -1)); break;
        case 0x00130004: {
            std::vector<Answer> frames;
            {
                std::lock_guard<std::mutex> hold(lock);
                // Copied first, since queueing records each frame under the same lock.
                frames = roster;
            }
            for (const Answer& a : frames) session.QueueAnswer(a);
            break;
        }
        case 0x00130008:
        case 0x00130009:
        case 0x0013000A: {
            bool automatic;
            unsigned short result;
            {
                std::lock_guard<std::mutex> hold(lock);
                automatic = autoListAcks;
                result = listAckResult;
            }
            // Carries the request id of the edit, so the client can tell which one is
            // acknowledged.
            if (automatic) session.QueueSnac(0x13, 0x0E, Wire().U16(result), 0, snac.requestId);
            break;
        }
        case 0x0001001E: {
            Wex::TlvChain items;
            items.Parse(frame.data() + Wex::SnacBodyOffset, frame.size() - Wex::SnacBodyOffset);
            unsigned short word = 0;
            if (!Wex::StatusCodeOf(items, word)) {
                Fault("a status change without its status");
                break;
            }
            lastStatusWord = word;
            lastStatus = word;
            // The new status is sent back in a self-info frame, which now has TLV 6 because the
            // word is not negative.
            session.QueueSnac(0x01, 0x0F, SelfInfoBody(uin, lastStatus));
            break;
        }
        case 0x00010002: ++clientReadies; break;
        case 0x00150002: {
            std::vector<Answer> answers;
            // When the directory has no answer, the client simply gets none.
            if (AnswerFromDirectory(frame, answers))
                for (const Answer& a : answers) session.QueueAnswer(a);
            break;
        }
        // Other requests are left unanswered, but Run has already recorded them for the test.
        default: break;
        }
        Changed();
        return true;
    });
}

void FakeWexServer::SetDetails(unsigned number, const DirectoryRecord& record)
{
    std::lock_guard<std::mutex> hold(lock);
    details[number] = record;
}

DirectoryRecord FakeWexServer::Details(unsigned number)
{
    std::lock_guard<std::mutex> hold(lock);
    // A number that was never set gets a blank record, so a full-info request for it is answered
    // with empty fields.
    return details[number];
}

bool FakeWexServer::AnswerFromDirectory(const Bytes& frame, std::vector<Answer>& out)
{
    MetaRequestRecord request;
    if (!ReadMetaRequestRecord(frame, request) || request.command != 2000) return false;
    Answer answer;
    answer.family = 0x15;
    answer.subtype = 0x03;
    if (request.subtype == 0x04D0) {
        // The target is a little-endian u32, so any other size is a fault and gets no reply.
        if (request.data.size() != 4) {
            Fault("a full-info request of " + std::to_string(request.data.size()) + " bytes");
            return false;
        }
        const unsigned target = unsigned(request.data[0]) | unsigned(request.data[1]) << 8 |
                                unsigned(request.data[2]) << 16 | unsigned(request.data[3]) << 24;
        // Details takes the lock itself, so it must not be held here.
        const std::vector<Bytes> records = DetailsRecords(Details(target));
        for (size_t i = 0; i < records.size(); ++i) {
            answer.body = MetaReplyBody(request.ownUin, 0x07DA, request.sequence, records[i]);
            // Five records go out as four frames flagged as having more to follow and a last one
            // without the flag.
            answer.flags = i + 1 < records.size() ? Wex::SnacFlagMoreFollow : 0;
            out.push_back(answer);
        }
        return true;
    }
    if (request.subtype == 0x0C3A) {
        {
            // Held while the items are applied, since the shared record is changed in place.
            std::lock_guard<std::mutex> hold(lock);
            if (!ApplySave(request.data, details[request.ownUin])) {
                // Added to the list directly because Fault would take the lock that is already
                // held.
                faults.push_back("a save request whose items do not read: " + ToHex(request.data));
                return false;
            }
        }
        ++savesApplied;
        // The acknowledgement is a subtype and a result byte: 3 bytes after the meta header.
        answer.body = MetaReplyBody(request.ownUin, 0x07DA, request.sequence, Wire().U16LE(0x0C3F).U8(0x0A));
        out.push_back(answer);
        return true;
    }
    return false;
}

}  // namespace WexTest
