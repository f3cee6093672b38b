// The hook of the plug-in's test build (TestProtos\Dax\Dax.dll), which exports it besides what
// every plug-in exports; the shipped Dax.dll has none.
#include "Dax/DaxShared.h"

// A test shortens the reconnection's wait (milliseconds) with this.
extern "C" void DaxSetReconnectDelay(unsigned milliseconds)
{
    DaxShared::ReconnectDelayMs = milliseconds;
}
