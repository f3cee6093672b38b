// JabberAccount: from the TCP connection to online: the stream header, the features, compression,
// SASL or legacy authentication, resource binding and the session; stream errors on the way.
#include "Jabber/account/JabberAccount.h"

#include "Jabber/account/BuiltinTexts.h"
#include "Jabber/account/PluginShared.h"
#include "Jabber/account/StreamErrorText.h"
#include "Jabber/account/Timings.h"
#include "Jabber/sasl/LegacyAuth.h"
#include "Jabber/xml/Iq.h"
#include "Jabber/xml/XmlSerializer.h"
#include "Jabber/xml/XmlText.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/net/ConnectionErrorTexts.h"

#include <new>

namespace {

const char StreamsNs[] = "http://etherx.jabber.org/streams";
const char SaslNs[] = "urn:ietf:params:xml:ns:xmpp-sasl";
const char CompressNs[] = "http://jabber.org/protocol/compress";
const char BindNs[] = "urn:ietf:params:xml:ns:xmpp-bind";
const char SessionNs[] = "urn:ietf:params:xml:ns:xmpp-session";
const char LegacyAuthNs[] = "jabber:iq:auth";
const char RosterNs[] = "jabber:iq:roster";
const char StreamEnd[] = "</stream:stream>";
// The longest JID XMPP allows: three parts of at most 1023 bytes, with "@" and "/".
const size_t MaxJidBytes = 3 * 1023 + 2;

std::string Utf8(const CZELString& text)
{
    return Utf8FromWide(text.GetBuffer(), text.GetLength());
}

bool HasNamespace(const XmlElement& element, const char* ns)
{
    const std::string* xmlns = GetAttribute(&element, "xmlns");
    return xmlns && *xmlns == ns;
}

bool IsType(const XmlElement& iq, const char* type)
{
    const std::string* value = GetAttribute(&iq, "type");
    return value && *value == type;
}

// The account's own address, whole: cut, it would match no reply that comes from it. Longer than
// any JID may be, it is none.
std::string OwnJidOf(const std::string& jid)
{
    if (jid.size() > MaxJidBytes) return std::string();
    const std::wstring wide = WideFromUtf8(jid);
    return Utf8FromWide(wide.c_str(), int(wide.size()));
}

}  // namespace

void JabberAccount::OpenStream()
{
    XmlElement header("stream:stream");
    header.prologue = "<?xml version='1.0' encoding='UTF-8'?>";
    header.leaveOpen = true;
    SetAttribute(&header, "to", Utf8(settings.GetServer()));
    SetAttribute(&header, "xmlns", "jabber:client");
    SetAttribute(&header, "xmlns:stream", StreamsNs);
    SetAttribute(&header, "xml:lang", "en");
    SetAttribute(&header, "version", "1.0");
    SendElement(header);
}

void JabberAccount::OnStreamHeader(const XmlElement& header)
{
    if (header.name != "stream:stream") return;
    const std::string* id = GetAttribute(&header, "id");
    if (id && !id->empty()) streamId = *id;
    // A server before XMPP 1.0 sends no features: it is judged by each header anew, and only before
    // anything was authenticated on this connection.
    const bool preOneZero = GetAttribute(&header, "version") == nullptr;
    if (preOneZero && !sasl && !legacyAuthStarted) StartLegacyAuth();
}

void JabberAccount::DispatchTopLevel(std::unique_ptr<XmlElement> stanza)
{
    const std::string& name = stanza->name;
    if (name == "stream:features") {
        // Kept: a refused compression goes back to the features it passed over.
        lastFeatures = std::move(stanza);
        OnFeatures(*lastFeatures);
    } else if (name == "compressed") {
        OnCompressed(*stanza);
    } else if (name == "success") {
        OnSaslSuccess(*stanza);
    } else if (name == "failure") {
        OnFailure(*stanza);
    } else if (name == "stream:error") {
        OnStreamError(*stanza);
    } else if (name == "challenge") {
        OnChallenge(*stanza);
    } else if (name == "iq") {
        HandleIq(*stanza);
    } else if (name == "message") {
        if (!KeepUntilRoster(stanza)) OnMessage(*stanza);
    } else if (name == "presence") {
        OnPresence(*stanza);
    }
    // "proceed" and anything else: nothing.
}

void JabberAccount::OnFeatures(const XmlElement& features)
{
    // Features lead to one session a connection: offered again once it began, they would bind again
    // and start another keep-alive timer and roster request each time.
    if (status != AccountStatus::Connecting) return;
    bool mechanisms = false, digestMd5 = false, plain = false, legacy = false, session = false;
    bool sessionIsOptional = false;
    for (const std::unique_ptr<XmlElement>& child : features.children) {
        const std::string& name = child->name;
        if (name == "compression") {
            // Asked first and alone: the server answers "compressed" (or "failure") before the rest.
            if (AskForCompression(*child)) return;
        } else if (name == "mechanisms") {
            mechanisms = true;
            for (const XmlElement* mechanism : ChildrenNamed(child.get(), "mechanism")) {
                if (mechanism->text == "DIGEST-MD5") digestMd5 = true;
                if (mechanism->text == "PLAIN") plain = true;
            }
        } else if (name == "auth") {
            legacy = true;
        } else if (name == "session") {
            session = true;
            sessionIsOptional = FindChild(child.get(), "optional") != nullptr;
        }
        // "starttls" is never asked for: a secure socket is the connection's business. "register": no.
    }

    if (!mechanisms) {
        if (!sasl) {
            if (!legacyAuthStarted) StartLegacyAuth();
            return;
        }
        // The stream after SASL success.
        SendBind();
        if (session) {
            sessionRequired = true;
            sessionOptional = sessionIsOptional;
        }
        return;
    }
    if (sasl) return;
    const std::string user = Utf8(settings.GetAccountName());
    const std::string server = Utf8(settings.GetServer());
    const std::string password = Utf8(settings.GetPassword());
    if (digestMd5) {
        StartSasl(NewDigestMd5(user, server, password));
    } else if (plain) {
        StartSasl(NewPlain(user, server, password));
    } else if (legacy) {
        if (!legacyAuthStarted) StartLegacyAuth();
    } else {
        EndRefused(PluginShared::Instance().Text(TextNoKnownSignIn));
    }
}

bool JabberAccount::AskForCompression(const XmlElement& feature)
{
    if (compressionOn || compressionRefused || !settings.GetCompression()) return false;
    for (const XmlElement* method : ChildrenNamed(&feature, "method")) {
        if (method->text != "zlib" || !compression.Start()) continue;
        XmlElement compress("compress");
        SetAttribute(&compress, "xmlns", CompressNs);
        AddTextChild(&compress, "method", "zlib");
        compressionAsked = true;
        SendElement(compress);
        return true;
    }
    return false;
}

void JabberAccount::StartSasl(std::unique_ptr<SaslMechanism> mechanism)
{
    if (!mechanism) return;
    sasl = std::move(mechanism);
    XmlElement auth("auth", sasl->InitialResponse());
    SetAttribute(&auth, "xmlns", SaslNs);
    SetAttribute(&auth, "mechanism", sasl->Name());
    SendElement(auth);
}

void JabberAccount::OnCompressed(const XmlElement& element)
{
    // Once a connection: begun again, the stream would be read as a new one and fail.
    if (!compressionAsked || compressionOn || !HasNamespace(element, CompressNs)) return;
    compressionOn = true;
    // The new stream, and all that follows it either way, goes through zlib.
    streamRestart = restartCompressed = true;
}

void JabberAccount::OnFailure(const XmlElement& element)
{
    if (HasNamespace(element, CompressNs)) {
        if (!compressionAsked || compressionOn) return;
        // Compression refused: carry on without it, with the rest of the features it passed over.
        compressionAsked = false;
        compressionRefused = true;
        compression.Reset();
        if (lastFeatures) OnFeatures(*lastFeatures);
        return;
    }
    if (!HasNamespace(element, SaslNs)) return;
    EndRefused(PluginShared::Instance().Text(TextInvalidLogin));
}

void JabberAccount::OnSaslSuccess(const XmlElement& element)
{
    if (!sasl || saslSucceeded || !HasNamespace(element, SaslNs)) return;
    saslSucceeded = true;
    streamRestart = true;
}

void JabberAccount::OnChallenge(const XmlElement& element)
{
    if (!sasl || !HasNamespace(element, SaslNs)) return;
    // The server's second challenge (rspauth) is acknowledged with an empty response.
    XmlElement response("response", sasl->ChallengeResponse(element.text));
    SetAttribute(&response, "xmlns", SaslNs);
    SendElement(response);
}

void JabberAccount::OnStreamError(const XmlElement& error)
{
    const StreamErrorReport report = DescribeStreamError(error);
    SendText(StreamEnd);
    // The server ends the stream after an error. A conflict (another login took our resource) ends
    // the account's wish to be online: coming back would only throw the other out in turn.
    if (report.conflict)
        Disconnect();
    else
        LoseConnection();
    if (report.sentence < 0) return;
    const CZELString sentence = PluginShared::Instance().Text(report.sentence);
    const std::wstring text = StreamErrorMessage(
        sentence.GetBuffer() ? std::wstring(sentence.GetBuffer(), size_t(sentence.GetLength())) : std::wstring(),
        report.serverText);
    Warn(CZELString(text.c_str(), int(text.size())));
}

void JabberAccount::EndRefused(const CZELString& warning)
{
    SendText(StreamEnd);
    Disconnect();
    Warn(warning);
}

void JabberAccount::StartLegacyAuth()
{
    legacyAuthStarted = true;
    XmlElement get;
    MakeIq(&get, "get", -1);
    AddTextChild(AddQuery(&get, LegacyAuthNs), "username", Utf8(settings.GetAccountName()));
    SendRequest(get, std::string(), [this](const XmlElement& reply) { OnLegacyAuthFields(reply); });
}

void JabberAccount::OnLegacyAuthFields(const XmlElement& reply)
{
    // An error need not repeat the fields: it is a refusal either way.
    if (IsType(reply, "error")) {
        EndRefused(PluginShared::Instance().Text(TextInvalidLogin));
        return;
    }
    const XmlElement* offered = FindChild(&reply, "query");
    if (!IsType(reply, "result") || !offered) return;
    XmlElement set;
    MakeIq(&set, "set", -1);
    XmlElement* query = AddQuery(&set, LegacyAuthNs);
    AddTextChild(query, "username", Utf8(settings.GetAccountName()));
    const std::string password = Utf8(settings.GetPassword());
    if (FindChild(offered, "digest") && !streamId.empty()) {
        AddTextChild(query, "digest", Sasl::LegacyAuthDigest(streamId, password));
    } else if (FindChild(offered, "password")) {
        AddTextChild(query, "password", password);
    } else {
        EndRefused(PluginShared::Instance().Text(TextNoKnownSignIn));
        return;
    }
    if (FindChild(offered, "resource")) AddTextChild(query, "resource", Utf8(settings.GetResource()));
    SendRequest(set, std::string(), [this](const XmlElement& result) { OnLegacyAuthResult(result); });
}

void JabberAccount::OnLegacyAuthResult(const XmlElement& reply)
{
    if (IsType(reply, "result"))
        OnSessionEstablished();
    else if (IsType(reply, "error"))
        EndRefused(PluginShared::Instance().Text(TextInvalidLogin));
}

void JabberAccount::SendBind()
{
    XmlElement set;
    MakeIq(&set, "set", -1);
    XmlElement* bind = AddChild(&set, "bind");
    SetAttribute(bind, "xmlns", BindNs);
    AddTextChild(bind, "resource", Utf8(settings.GetResource()));
    SendRequest(set, std::string(), [this](const XmlElement& reply) { OnBindResult(reply); });
}

void JabberAccount::OnBindResult(const XmlElement& reply)
{
    const XmlElement* bind = FindChild(&reply, "bind");
    if (!bind) {
        // Without a resource there is no session: said as a sign-in that failed, and tried again.
        // Ended quietly, the server closing the stream after ours, it would retry unseen for ever.
        if (FindChild(&reply, "error")) OnNegotiationStalled();
        return;
    }
    if (const XmlElement* jid = FindChild(bind, "jid")) {
        std::string bound = OwnJidOf(jid->text);
        if (bound != ownFullJid) ownFullJid = bound;
    }
    if (!sessionRequired) {
        OnSessionEstablished();
        return;
    }
    XmlElement set;
    MakeIq(&set, "set", -1);
    SetAttribute(AddChild(&set, "session"), "xmlns", SessionNs);
    SendRequest(set, std::string(), [this](const XmlElement& result) { OnSessionResult(result); });
}

void JabberAccount::OnSessionResult(const XmlElement& reply)
{
    // A refused session the server needs ends the sign-in now, as a refused binding does: left to
    // the negotiation's limit, the user would wait a minute for the same "Can't connect to".
    if (IsType(reply, "result") || (IsType(reply, "error") && sessionOptional))
        OnSessionEstablished();
    else if (IsType(reply, "error"))
        OnNegotiationStalled();
}

void JabberAccount::OnSessionEstablished()
{
    // Two binds answered (features offered twice while connecting) begin the session once.
    if (status != AccountStatus::Connecting) return;
    negotiationLimit.Stop();
    status = targetStatus;
    Announce(status);
    if (settings.GetKeepAlive()) {
        const unsigned interval = Timings().keepAliveMs;
        CZELTime due(unsigned(CZELTime().GetUnixTime() + interval / 1000));
        Notify(ProtocolGuid(), ACC_TIMER_START, new (std::nothrow) CTimerPayload(due, KeepAliveTick, OwnQueue()));
    }
    XmlElement get;
    MakeIq(&get, "get", -1);
    AddQuery(&get, RosterNs);
    SendRequest(get, std::string(), [this](const XmlElement& reply) { OnRosterResult(reply); });
    // No presence goes out before the roster: a server that falls silent without it would leave the
    // user on line unseen, as a refused roster would.
    LimitRosterWait(Timings().negotiationLimitMs);
}

void JabberAccount::OnNegotiationStalled()
{
    // Told as the connection service tells a connection that failed, and tried again like one lost:
    // the server may be back by the next attempt.
    const CZELString host = connectedHost;
    SendText(StreamEnd);
    Disconnect();
    Warn(ConnectionErrorTexts::CantConnectTo(host));
    StartReconnect();
}
