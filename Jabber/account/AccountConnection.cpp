// JabberAccount: going on line and off line through the connection service, sending, receiving and
// reconnecting.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/account/BuiltinTexts.h"
#include "Jabber/account/PluginShared.h"
#include "Jabber/account/Timings.h"
#include "Jabber/xml/XmlSerializer.h"
#include "Jabber/xml/XmlStreamParser.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/net/ConnectionManagerApi.h"

#include <windows.h>

#include <cwctype>
#include <new>

namespace {

// The class of what the account's threads post to its queue; private to the account.
const ZEL_GUID ThreadRequestClass = {0x3C9E5A17, 0x72B4, 0x4E0D, {0xA6, 0x18, 0x5F, 0x0B, 0xD2, 0x94, 0x6E, 0xC1}};

// The connection service hands data over in chunks of at most this.
const int ChunkBytes = 1024;
// The chunks one turn of the account's queue reads: twice the largest stanza the parser takes, so
// that what the server sent at once is read at once, while a server that never stops sending lets
// the account's other work through every 8 MB.
const int BurstChunks = 2 * int(XmlStreamParser::MaxStanzaBytes) / ChunkBytes;

bool IsBlank(const CZELString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (!iswspace(text.GetBuffer()[i])) return false;
    return true;
}

}  // namespace

IConnectionManager* JabberAccount::ConnectionService() const
{
    return services ? static_cast<IConnectionManager*>(services->GetService(GUID_CONNECTION_MANAGER)) : nullptr;
}

int JabberAccount::Connect(int requested)
{
    if (requested == AccountStatus::Offline) return -2;
    if (status == AccountStatus::Connecting) {
        reconnectStatus = targetStatus = requested;
        return 0;
    }
    if (status != AccountStatus::Offline) {
        // What a lost connection comes back in: the status chosen last, not the one signed in with.
        reconnectStatus = targetStatus = requested;
        status = requested;
        Announce(targetStatus);
        ApplyStatus(requested);
        return 0;
    }

    // Without a name the account would sign in as "@server", without a password it could only be
    // refused: it is not tried at all, and the user is told what to fill in.
    if (IsBlank(settings.GetAccountName())) {
        Warn(PluginShared::Instance().Text(TextAccountNameMissing));
        return -5;
    }
    if (settings.GetPassword().IsEmpty()) {
        Warn(PluginShared::Instance().Text(TextPasswordMissing));
        return -5;
    }
    IConnectionManager* service = ConnectionService();
    if (!service) return -3;
    DropConnection();
    ++generation;
    ResetStream();
    pending.Clear();
    ForgetDiscoQueries();
    connection = service->CreateConnection(OwnQueue());
    if (!connection) return -4;

    ConnectionSettings target = service->GetSettings();
    // The connection host set by hand, with its port; without one (the preset services name none)
    // the JID's own domain on the account's port, as XMPP clients do.
    const CZELString manualHost = settings.GetManualServer();
    target.host = manualHost.IsEmpty() ? settings.GetServer() : manualHost;
    target.port = manualHost.IsEmpty() ? settings.GetPort() : settings.GetManualPort();
    target.secureMode = settings.GetUseSsl() ? SECURE_SSL : SECURE_NONE;
    // The server is the account's domain wherever it is reached: that is the name the secure
    // connection asks for and the certificate must carry (RFC 6120 13.7.2.1).
    target.serverName = settings.GetServer();
    connectedHost = target.host;
    const int started = StartConnect(service, connection, target);
    // The connection object stays until the next attempt or Disconnect destroys it.
    if (started != 0) return started;
    service->CheckConnection(connection, 1);

    // Clears out requests nobody answers; stopped with the connection.
    iqWorker.Start(services, OwnQueue(), ThreadRequestClass, RequestSweep, 0, Timings().iqSweepMs, CZELString(), true);
    status = AccountStatus::Connecting;
    reconnectStatus = targetStatus = requested;
    Announce(AccountStatus::Connecting);
    return 0;
}

void JabberAccount::DropConnection()
{
    if (!connection) return;
    ForgetConnection(connection);
    IConnectionManager* service = ConnectionService();
    if (service && service->IsValidConnection(connection)) {
        service->Close(connection);
        service->DestroyConnection(connection);
    }
    connection = nullptr;
}

void JabberAccount::ResetStream()
{
    // Frees both zlib streams as well.
    input.Reset();
    compressionOn = compressionAsked = compressionRefused = false;
    streamRestart = restartCompressed = false;
    legacyAuthStarted = sessionRequired = sessionOptional = false;
    sasl.reset();
    saslSucceeded = false;
    lastFeatures.reset();
    ownFullJid.clear();
    rosterMerged = false;
    invisibleSent = false;
    visibleStatus = 0;
    // No roster comes on this stream any more: what waited for it is taken as it stands.
    TakeEarlyMessages();
}

void JabberAccount::SignOff()
{
    // A session that is up says goodbye before its connection closes: contacts see the account
    // leave at once, and the server ends the stream instead of finding the connection gone.
    if (connection && status != AccountStatus::Offline) {
        if (Online() && rosterMerged) {
            XmlElement presence("presence");
            SetAttribute(&presence, "type", "unavailable");
            SendElement(presence);
        }
        SendText("</stream:stream>");
    }
    Disconnect();
}

int JabberAccount::Disconnect()
{
    targetStatus = AccountStatus::Offline;
    ++generation;
    iqWorker.Stop();
    negotiationLimit.Stop();
    DropConnection();
    ResetStream();
    pending.Clear();
    ForgetDiscoQueries();
    // Offers and streams end with the connection; left, they would fill the table for good.
    transfers.Clear();
    if (status == AccountStatus::Offline) return 0;
    status = AccountStatus::Offline;
    Notify(ProtocolGuid(), ACC_TIMER_STOP, new (std::nothrow) CCallbackPayload(KeepAliveTick, OwnQueue()));
    Announce(AccountStatus::Offline);
    // After the account's own notice: whoever hears of its contacts going offline knows it is.
    MarkContactsOffline();
    return 0;
}

void JabberAccount::LoseConnection()
{
    const bool wanted = targetStatus != AccountStatus::Offline;
    Disconnect();
    if (wanted) StartReconnect();
}

void JabberAccount::StartReconnect()
{
    if (reconnectStatus < AccountStatus::Online || !settings.GetKeepAlive()) return;
    reconnectThread.Start(services, OwnQueue(), ThreadRequestClass, RequestReconnect, intptr_t(++reconnectToken),
                          Timings().reconnectDelayMs, CZELString());
}

void JabberAccount::LimitRosterWait(unsigned delayMs)
{
    negotiationLimit.Start(services, OwnQueue(), ThreadRequestClass, RequestRosterLimit, intptr_t(generation), delayMs,
                           CZELString());
}

void JabberAccount::StopReconnect()
{
    ++reconnectToken;
    reconnectThread.Stop();
}

int JabberAccount::OnConnectResult(CConnection* about, int result)
{
    if (!about || about != connection) return 0;
    if (result != 0) {
        Disconnect();
        if (result != -3) StartReconnect();
        return 0;
    }
    if (IConnectionManager* service = ConnectionService()) service->CheckConnection(connection, 1);
    negotiationLimit.Start(services, OwnQueue(), ThreadRequestClass, RequestNegotiationLimit, intptr_t(generation),
                           Timings().negotiationLimitMs, CZELString());
    OpenStream();
    return 0;
}

int JabberAccount::OnOtherMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject*)
{
    if (msgClass != ThreadRequestClass) return 0;
    const unsigned value = unsigned(ValueOf(p1));
    switch (code) {
    case RequestReconnect:
        // Only if nothing the user chose came first.
        if (value == reconnectToken) SetStatus(reconnectStatus);
        break;
    case RequestSweep:
        pending.Expire(GetTickCount64());
        EndIdleTransfers();
        break;
    case RequestNegotiationLimit:
        if (value == generation && status == AccountStatus::Connecting) OnNegotiationStalled();
        break;
    case RequestRosterLimit:
        if (value == generation && Online() && !rosterMerged) {
            const uint64_t quiet = GetTickCount64() - lastHeardMs, limit = Timings().negotiationLimitMs;
            if (quiet >= limit)
                OnNegotiationStalled();
            else
                LimitRosterWait(unsigned(limit - quiet));
        }
        break;
    default: break;
    }
    return 0;
}

int JabberAccount::OnDisconnected(CConnection* about, int)
{
    if (!about || about != connection) return 0;
    if (targetStatus != AccountStatus::Offline) LoseConnection();
    return 0;
}

int JabberAccount::OnDataReceived(CConnection* about, int)
{
    if (!about || about != connection) return 0;
    ReadReceived();
    return 0;
}

void JabberAccount::ReadReceived()
{
    IConnectionManager* service = ConnectionService();
    if (!service || !connection) return;
    const unsigned current = generation;
    // Everything queued now, each chunk parsed (and inflated) to its last event before the next is
    // read, so nothing waits inside the inflater for a later notice. A server that never stops
    // sending would keep the account here, deaf to the user's commands: past a burst, the reading
    // goes on after what is queued for the account by then.
    char chunk[ChunkBytes];
    for (int read = 0;; ++read) {
        if (read == BurstChunks) {
            RunOnQueue([this, current] {
                if (current == generation) ReadReceived();
            });
            return;
        }
        const int got = service->Receive(connection, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        lastHeardMs = GetTickCount64();
        input.Put(chunk, size_t(got));
        if (!ProcessInput(current)) break;
    }
}

bool JabberAccount::ProcessInput(unsigned current)
{
    for (;;) {
        XmlEvent event = input.Next();
        switch (event.kind) {
        case XmlEvent::NeedMore: return true;
        case XmlEvent::StreamOpened: OnStreamHeader(*event.element); break;
        case XmlEvent::Stanza: DispatchTopLevel(std::move(event.element)); break;
        case XmlEvent::StreamClosed:
            // The server ended its stream: ours ends too.
            SendText("</stream:stream>");
            LoseConnection();
            return false;
        case XmlEvent::Failed: OnInputFailed(); return false;
        }
        if (current != generation) return false;
        if (streamRestart) {
            streamRestart = false;
            input.Restart(restartCompressed);
            restartCompressed = false;
            OpenStream();
            if (current != generation) return false;
        }
    }
}

void JabberAccount::OnInputFailed()
{
    int reason = TextServerMalformed;
    if (input.IsCorrupt()) {
        reason = TextServerStreamCorrupt;
    } else {
        switch (input.ParserError()) {
        case XmlStreamParser::StanzaTooLarge: reason = TextServerStanzaTooLarge; break;
        case XmlStreamParser::ForbiddenMarkup: reason = TextServerForbiddenMarkup; break;
        default: break;
        }
    }
    Warn(PluginShared::Instance().Text(reason));
    SendText("</stream:stream>");
    LoseConnection();
}

bool JabberAccount::SendElement(const XmlElement& element)
{
    return SendText(Serialize(element));
}

bool JabberAccount::SendText(const std::string& text)
{
    if (!connection || failedSendGeneration == generation) return false;
    IConnectionManager* service = ConnectionService();
    if (!service) return false;
    std::string packed;
    const std::string* bytes = &text;
    if (compressionOn) {
        if (!compression.Compress(text.data(), text.size(), packed)) {
            FailSend();
            return false;
        }
        bytes = &packed;
    }
    if (service->Send(connection, bytes->data(), int(bytes->size()), 0) != int(bytes->size())) {
        FailSend();
        return false;
    }
    return true;
}

void JabberAccount::FailSend()
{
    // What was sent is cut short: the server's inflater (or parser) is lost for the rest of this
    // stream. The connection ends once the handler that sent has returned.
    failedSendGeneration = generation;
    const unsigned failed = generation;
    RunOnQueue([this, failed] {
        if (failed == generation) LoseConnection();
    });
}
