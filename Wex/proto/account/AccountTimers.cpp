// The account's timers: the keep-alive frame every 120 s while online, the reconnection 15 s
// after a connection was lost while it was wanted, and the sign-on's time limit.
#include "Wex/proto/account/WexAccount.h"

#include "Wex/proto/SignOnCommands.h"
#include "Wex/proto/account/PluginState.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/net/ConnectionErrorTexts.h"
#include "ZELCommon/ZELTime.h"

#include <new>

std::atomic<unsigned> WexAccount::SignOnLimit(WexAccount::DefaultSignOnLimit);

void WexAccount::StartReconnect()
{
    if (!values.GetKeepAlive()) return;
    if (!SignedOn) {
        // The server never let the account in: the index moves on to the other login host. The
        // connection still goes to "Server name", which the user chose.
        int index = (values.GetLastServerIndex() + 1) & 0xFF;
        if (index >= AccountLoginServers) index = 0;
        values.SetLastServerIndex(index);
    }
    StopReconnect();
    if (RestoreStatus < AccountStatus::Online) return;
    ReconnectThread.Start(services, OwnQueue(), GUID_PROTOCOLS_MANAGER, PM_SET_STATUS, RestoreStatus, ReconnectDelay,
                          L"WEX " + Settings.Uin + L" reconnection");
}

void WexAccount::StopReconnect()
{
    ReconnectThread.Stop();
}

void WexAccount::StartKeepAlive()
{
    const CZELTime due(CZELTime().GetUnixTime() + KeepAliveInterval / 1000);
    Notify(GUID_WEX_PROTOCOL, ACC_TIMER_START,
           new (std::nothrow) CTimerPayload(due, &WexAccount::KeepAliveTick, intptr_t(AccountId())));
}

void WexAccount::StopKeepAlive()
{
    Notify(GUID_WEX_PROTOCOL, ACC_TIMER_STOP,
           new (std::nothrow) CCallbackPayload(&WexAccount::KeepAliveTick, intptr_t(AccountId())));
}

unsigned WexAccount::KeepAliveTick(intptr_t context)
{
    unsigned next = 0;
    WexPlugin::Accounts().WithAccountId(unsigned(context), [&next](WexAccount* account) {
        if (account->CurrentStatus() >= AccountStatus::Online && account->PostRequest(RequestKeepAlive, 0))
            next = KeepAliveInterval;
    });
    return next;
}

void WexAccount::SendKeepAlive()
{
    if (CurrentStatus() >= AccountStatus::Online) SendPacket(Wex::KeepAliveFrame(NextFlapSequence()));
}

void WexAccount::StartSignOnLimit()
{
    // One limit for the whole sign-on, the redirect to the main server included: a server that
    // sent the account round again would otherwise start it afresh.
    if (SignOnTimer.IsStarted() || CurrentStatus() != AccountStatus::Connecting) return;
    SignOnTimer.Start(services, OwnQueue(), AccountRequestClass, RequestSignOnLimit, intptr_t(++SignOnAttempt),
                      SignOnLimit.load(), L"WEX " + Settings.Uin + L" sign-on limit");
}

void WexAccount::StopSignOnLimit()
{
    SignOnTimer.Stop();
}

void WexAccount::OnSignOnLimit(unsigned attempt)
{
    if (!SignOnTimer.IsStarted() || attempt != SignOnAttempt || CurrentStatus() != AccountStatus::Connecting) return;
    // Told as the connection service tells a connection that failed, and tried again like one lost.
    const CZELString host = ConnectedHost;
    Disconnect();
    ReportWarning(ConnectionErrorTexts::CantConnectTo(host));
    StartReconnect();
}
