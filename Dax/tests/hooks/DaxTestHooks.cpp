// The hooks of the plug-in's test build (TestProtos\Dax\Dax.dll), which exports them besides what
// every plug-in exports; the shipped Dax.dll has none.
#include "Dax/DaxShared.h"
#include "Dax/MrimAccount.h"

// A test shortens the reconnection's wait (milliseconds) with this.
extern "C" void DaxSetReconnectDelay(unsigned milliseconds)
{
    DaxShared::ReconnectDelayMs = milliseconds;
}

// A test shortens the sign-on's time limit (milliseconds) of the sign-ons that start after the call.
extern "C" void DaxSetSignOnLimit(unsigned milliseconds)
{
    DaxShared::SignOnLimitMs = milliseconds;
}

// A test fills the search by address without the search pane's window: the pane hands the account
// the address it holds this way. False when no account has that id.
extern "C" bool DaxSetSearchEmail(unsigned accountId, const wchar_t* email)
{
    const CZELString address(email);
    return DaxShared::Registry().WithAccountId(accountId, [&](MrimAccount* account) {
        account->PostTask([address](MrimAccount& self) { self.SetSearchEmail(address); });
    });
}
