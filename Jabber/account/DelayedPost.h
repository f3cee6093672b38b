// The account's threads (the reconnection, the request sweep, the negotiation's time limit) are the
// delayed posts every protocol plug-in shares.
#pragma once

#include "Zel/core/plugin/DelayedPost.h"
