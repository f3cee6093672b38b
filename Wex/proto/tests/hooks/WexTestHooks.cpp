// The hook of the plug-in's test build (TestProtos\Wex\Wex.dll), which exports it besides what every
// plug-in exports; the shipped Wex.dll has none.
#include "Wex/proto/account/WexAccount.h"

// A test shortens the sign-on's time limit (milliseconds) of the sign-ons that start after the call.
extern "C" void WexTestSignOnLimit(unsigned milliseconds)
{
    WexAccount::SignOnLimit = milliseconds;
}
