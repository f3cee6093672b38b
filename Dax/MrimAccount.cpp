/*
 * Connects an account's queue with the program's services and its server: it loads and saves
 * settings, posts notices, and sends and receives packets. Received bytes go one of two ways by
 * redirectorPhase: to the redirector's handler, or through the packet reader to Dispatch, which
 * picks a handler by command. Outgoing packets pass SendPacket, which drops them while CanSend is
 * false. Ping ticks and menu choices are posted to the account's own queue and carried out in
 * OnOtherMessage, so they use the connection and sequence counter on its thread.
 */
#include "Dax/MrimAccount.h"

#include "Dax/DaxGuids.h"
#include "Dax/DaxShared.h"
#include "Dax/proto/MrimCommands.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/net/ConnectionManagerApi.h"

#include <new>

MrimAccount::MrimAccount(Services::CServicesManager* services, unsigned accountId, unsigned ownerQueue)
    : ServiceEventListener(services, accountId, ownerQueue), contactList(services, accountId)
{
}

MrimAccount::~MrimAccount()
{
    // No message may run while the members go.
    StopQueue();
    StopReconnectThread();
    StopSignOnLimit();
    DropConnection();
}

CZELString MrimAccount::GetListenerName()
{
    return CZELString(L"DAX");
}

// This and the two lookups below ask the bus on each call and give null without one, so callers
// test the result before using it.
IConnectionManager* MrimAccount::Connections() const
{
    return services ? static_cast<IConnectionManager*>(services->GetService(GUID_CONNECTION_MANAGER)) : nullptr;
}

IProtocolsManager* MrimAccount::Manager() const
{
    return services ? static_cast<IProtocolsManager*>(services->GetService(GUID_PROTOCOLS_MANAGER)) : nullptr;
}

IContactListData* MrimAccount::Data() const
{
    return services ? static_cast<IContactListData*>(services->GetService(GUID_CONTACT_LIST_DATA)) : nullptr;
}

int MrimAccount::Load()
{
    // The flag counts this account once among the users of the shared resources: a second Load
    // just reads the settings again, and Unload gives back one use.
    if (!loaded) DaxShared::AddLoadedAccount(services);
    loaded = true;
    LoadSettings();
    return 0;
}

int MrimAccount::Unload()
{
    GoOffline();
    // Stopped after the session has ended, so that a wait still running does not ask for the last
    // status again on an unloaded account.
    StopReconnectThread();
    StopSignOnLimit();
    SaveSettings();
    if (loaded) DaxShared::RemoveLoadedAccount(services);
    loaded = false;
    return 0;
}

void MrimAccount::LoadSettings()
{
    IProtocolsManager* manager = Manager();
    if (!manager) return;
    // Held over the whole load, so a window's View copies the settings from before or after it and
    // not a half-read set.
    CZELLock hold(viewLock);
    manager->GetAccountString(accountId, CZELString(L"Account name"), settings.accountName, 0);
    manager->GetAccountString(accountId, CZELString(L"Account password"), settings.password, 1);
    // The redirector and the web pages are the service's own addresses, kept with the account.
    settings.serverHost = CZELString();
    manager->GetAccountString(accountId, CZELString(L"Server host"), settings.serverHost, 0);
    int port = 2042;
    manager->GetAccountInt(accountId, CZELString(L"Server port"), &port);
    // Stored ports outside 1 to 65535 fall back to 2042: 0, -5 and 70000 all give 2042, while 443
    // stays 443. The test is made on the signed value, before the conversion.
    settings.port = port > 0 && port < 65536 ? unsigned(port) : 2042;
    manager->GetAccountString(accountId, CZELString(L"Web auth address"), settings.webAuthAddress, 0);
    manager->GetAccountString(accountId, CZELString(L"Mail page address"), settings.mailPageAddress, 0);
    manager->GetAccountString(accountId, CZELString(L"User info address"), settings.userInfoAddress, 0);
    char value = 1;
    // When the manager has no byte to give, the default holds: mail notices on here, and the
    // hidden button off below.
    settings.emailNotify = manager->GetAccountByte(accountId, CZELString(L"EmailNotify"), &value) ? value != 0 : true;
    value = 0;
    settings.hideEmailBtn = manager->GetAccountByte(accountId, CZELString(L"HideEmailBtn"), &value) ? value != 0 : false;
}

// The redirector's host and port and the web addresses are loaded but not written here, so what is
// stored for them stays as it is.
void MrimAccount::SaveSettings()
{
    IProtocolsManager* manager = Manager();
    if (!manager) return;
    manager->SetAccountString(accountId, CZELString(L"Account name"), settings.accountName, 0);
    manager->SetAccountString(accountId, CZELString(L"Account password"), settings.password, 1);
    char notify = settings.emailNotify ? 1 : 0, hide = settings.hideEmailBtn ? 1 : 0;
    manager->SetAccountByte(accountId, CZELString(L"EmailNotify"), &notify);
    manager->SetAccountByte(accountId, CZELString(L"HideEmailBtn"), &hide);
}

int MrimAccount::PublishIcons()
{
    CArrayPayload* icon = new (std::nothrow) CArrayPayload();
    // Position 0 is the offline picture of the shared image list, so the account's icon starts out
    // as offline.
    if (icon) icon->images.Add(DaxShared::Image(0));
    Notify(GUID_DAX_PROTOCOL, ACC_ICON_ADD, icon);
    return 0;
}

int MrimAccount::GetDisplayName(CZELString* out)
{
    if (!out) return 0;
    // The stored name, which the next login reads: a name stored through the manager since the
    // account loaded is its name already.
    IProtocolsManager* manager = Manager();
    CZELString stored;
    if (manager && manager->GetAccountString(accountId, CZELString(L"Account name"), stored, 0)) {
        *out = stored;
        return 0;
    }
    // Without a manager or a stored name the account's own copy serves, read under the lock that
    // changes to the settings take.
    CZELLock hold(viewLock);
    *out = settings.accountName;
    return 0;
}

int MrimAccount::GetStatus()
{
    return status;
}

int MrimAccount::GetContactIcons(int contactId, StatusInfo* out)
{
    if (out) contactList.BuildContactIcons(contactId, *out);
    return 0;
}

int MrimAccount::ChangeLanguage(CZELString language)
{
    DaxShared::ChangeLanguage(language);
    return 0;
}

int MrimAccount::OnErrorText(CConnection*, const CZELString& text)
{
    PostWarning(text);
    return 0;
}

// Announces the status it is given and leaves the status member alone; a caller that changes the
// status sets that itself.
void MrimAccount::PostStatus(int shown)
{
    Notify(GUID_DAX_PROTOCOL, ACC_STATUS_CHANGED,
           new (std::nothrow) CAccountStatusPayload(DaxShared::StatusRecord(shown)));
}

void MrimAccount::PostWarning(const CZELString& text)
{
    Notify(GUID_DAX_PROTOCOL, ACC_WARNING, NewStringPayload(text));
}

// The image is a position in the shared list, turned into an index here. Only ACC_ICON_SET sends
// position along; for other codes it is ignored.
void MrimAccount::PostIcon(int code, int position, int image)
{
    CZELArray<int> images;
    images.Add(DaxShared::Image(image));
    if (code == ACC_ICON_SET) Notify(GUID_DAX_PROTOCOL, code, new (std::nothrow) CIconSetPayload(position, images));
    else Notify(GUID_DAX_PROTOCOL, code, new (std::nothrow) CArrayPayload(images));
}

bool MrimAccount::CanSend() const
{
    // Any status above 0 will do, so packets can go out before the account is on line. The
    // redirector's connection is excluded because what it carries is not in packet form.
    return status > 0 && connection && !redirectorPhase;
}

void MrimAccount::SendPacket(unsigned command, const Mrim::Bytes& body, unsigned sequence)
{
    // 0 asks for a fresh number; a caller that must match the answer later passes its own. The
    // number is drawn before the checks, so a dropped packet still uses one up.
    if (sequence == 0) sequence = NextSequence();
    IConnectionManager* service = Connections();
    if (!service || !CanSend()) return;
    Mrim::Bytes packet = Mrim::BuildPacket(command, sequence, body);
    service->Send(connection, packet.data(), int(packet.size()), 0);
}

int MrimAccount::OnDataReceived(CConnection* from, int length)
{
    IConnectionManager* service = Connections();
    if (!service) return -1;
    // A notice from a connection since replaced fails the last test; without it, its length would
    // be used to read from the current connection.
    if (status <= 0 || length <= 0 || from != connection) return 0;
    unsigned char chunk[1024];
    // One notice takes at most 1024 bytes: a length of 300 asks for 300, one of 5000 for 1024.
    // Packets may be split anywhere, since the loop below stops at NeedMore and goes on with the
    // next chunk.
    int got = service->Receive(connection, chunk, length < int(sizeof chunk) ? length : int(sizeof chunk), 0);
    if (got < 1) return -2;
    if (redirectorPhase) {
        OnRedirectorData(chunk, size_t(got));
        return 0;
    }
    reader.Feed(chunk, size_t(got));
    const unsigned current = generation;
    Mrim::Packet packet;
    for (;;) {
        Mrim::PacketReader::Result result = reader.Next(packet);
        if (result == Mrim::PacketReader::NeedMore) break;
        if (result == Mrim::PacketReader::Oversized) {
            // Not a packet this protocol sends: the stream cannot be trusted further.
            LoseSession();
            break;
        }
        Dispatch(packet);
        // A handler that ended the session dropped the reader's buffer with it.
        if (generation != current) break;
    }
    return 0;
}

void MrimAccount::Dispatch(const Mrim::Packet& packet)
{
    switch (packet.header.command) {
    case Mrim::CmdHelloAck: OnHelloAck(packet); break;
    case Mrim::CmdLoginAck: OnLoginAck(); break;
    case Mrim::CmdLoginRejected: OnLoginRejected(packet); break;
    case Mrim::CmdMessageIncoming: OnIncomingMessage(packet); break;
    case Mrim::CmdUserStatus: contactList.OnUserStatus(packet.body, packet.length); break;
    case Mrim::CmdMessageStatus: OnMessageStatus(packet); break;
    case Mrim::CmdLogout: OnLogout(packet); break;
    case Mrim::CmdConnectionParams: OnConnectionParams(packet); break;
    case Mrim::CmdUserInfo: OnUserInfo(packet); break;
    case Mrim::CmdAddContactAck:
    case Mrim::CmdModifyContactAck: OnContactAck(packet); break;
    case Mrim::CmdOfflineMessage: OnOfflineMessage(packet); break;
    case Mrim::CmdAuthorizeAck: OnAuthorizeAck(packet); break;
    case Mrim::CmdWebSessionKey: OnWebSessionKey(packet); break;
    case Mrim::CmdAnketaInfo: OnAnketa(packet); break;
    case Mrim::CmdMailboxStatus: OnMailboxStatus(packet); break;
    case Mrim::CmdContactList:
        // A list that cannot be read changes nothing: the contact list keeps what it holds.
        if (contactList.ParseContactList(packet.body, packet.length) == Mrim::ListParsed) contactList.ApplyContactList();
        break;
    case Mrim::CmdNewMail: OnNewMail(packet); break;
    // A command not named above is skipped and the session goes on.
    default: break;
    }
}

int MrimAccount::OnOtherMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    if (!(msgClass == GUID_DAX_PROTOCOL)) return 0;
    switch (code) {
    case ACC_REDIRECTED: ConnectToSession(); break;
    case DAX_SIGN_ON_LIMIT: OnSignOnLimit(unsigned(ValueOf(p1))); break;
    case DAX_PING_TICK:
        if (status >= 2) SendPacket(Mrim::CmdPing, Mrim::Bytes());
        break;
    case DAX_MENU_ACTION: {
        // Undoes the packing of PostMenuAction: value from the upper 32 bits, context from the
        // lower. The int32_t cast restores the sign, so a context of -1 comes back as -1 and not
        // as 4294967295.
        const intptr_t packed = ValueOf(p2);
        OnMenuAction(int(ValueOf(p1)), int(packed >> 32), intptr_t(int32_t(packed & 0xFFFFFFFF)));
        break;
    }
    default: break;
    }
    return 0;
}

unsigned MrimAccount::PingTick()
{
    // The timer starts with the hello's answer: while the login still waits for its own, a tick
    // keeps it (the queue sends no ping yet), or the session that login opens would have none.
    if (status < 1) return 0;
    PostToSelf(GUID_DAX_PROTOCOL, DAX_PING_TICK);
    // Read once, as the queue's thread may change it between the test and the product. 30 seconds
    // give 30000; the cap gives 4000000000, which still fits, while 5000000 seconds would wrap. An
    // interval of 0 returns 0, which stops the timer.
    const unsigned seconds = pingInterval;
    // The timer takes milliseconds in 32 bits.
    return (seconds > 4000000u ? 4000000u : seconds) * 1000u;
}

void MrimAccount::PostMenuAction(int action, int value, intptr_t context)
{
    // Value 5 and context -1 pack to 0x00000005FFFFFFFF. The uint32_t casts keep a negative
    // context's sign bits out of the value's half. Only 32 bits of context survive, so it can
    // carry an id but not a 64-bit pointer.
    const intptr_t packed = intptr_t((uint64_t(uint32_t(value)) << 32) | uint32_t(context));
    PostToSelf(GUID_DAX_PROTOCOL, DAX_MENU_ACTION, NewValue(action), NewValue(packed));
}
