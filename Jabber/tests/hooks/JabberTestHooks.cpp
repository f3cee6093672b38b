// The hooks of the plug-in's test build (TestProtos\Jabber\Jabber.dll), which exports them besides
// what every plug-in exports; the shipped Jabber.dll has none of them.
#include "Jabber/account/JabberAccount.h"
#include "Jabber/account/PluginAccounts.h"
#include "Jabber/account/Timings.h"

// Lets the tests shorten the waits of the accounts created after the call; 0 keeps a wait as it is.
extern "C" void JabberTestTimings(unsigned reconnectDelayMs, unsigned negotiationLimitMs)
{
    if (reconnectDelayMs) Timings().reconnectDelayMs = reconnectDelayMs;
    if (negotiationLimitMs) Timings().negotiationLimitMs = negotiationLimitMs;
}

// Lets the tests shorten how long a file transfer may wait for its sender, and how often that is
// looked at (for the accounts connecting after the call); 0 keeps a wait as it is.
extern "C" void JabberTestTransferIdle(unsigned transferIdleMs, unsigned sweepMs)
{
    if (transferIdleMs) Timings().transferIdleMs = transferIdleMs;
    if (sweepMs) Timings().iqSweepMs = sweepMs;
}

// Lets the tests do what the details dialogs do: ask for the vCard of jid (publish 0) or publish the
// own one (publish 1), on the account's queue. False when the account is unknown or busy stopping.
extern "C" bool JabberTestDetails(unsigned accountId, int publish, const wchar_t* jid)
{
    bool queued = false;
    PluginAccounts().WithAccountId(accountId, [&](JabberAccount* account) {
        queued = publish ? account->QueueOwnVCardPublication() : account->QueueVCardRequest(CZELString(jid ? jid : L""));
    });
    return queued;
}

// The contact menus' authorisation actions, for the tests to run as a menu item would.
extern "C" MenuCallback JabberTestContactAction(int action)
{
    return JabberAccount::ContactActionCallback(action);
}
