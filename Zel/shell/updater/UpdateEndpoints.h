// Where the updater asks for a newer build and fetches the package: the one place that names the
// update service, so that a deployment (and the tests) set both servers here.
#pragma once

#include "ZELCommon/ZELString.h"

struct UpdateEndpoint {
    CZELString host;  // also the name the server's certificate must carry, over TLS
    int port = 80;
};

struct UpdateEndpoints {
    UpdateEndpoints() { version.port = 443; }

    UpdateEndpoint version;   // answers "/newpda_ppc.php", over TLS only
    UpdateEndpoint download;  // serves "/pda/zelpda<build>.cab", plain (the package must match the digest)
};

// A copy of the endpoints in use; any thread.
UpdateEndpoints GetUpdateEndpoints();
void SetUpdateEndpoints(const UpdateEndpoints& endpoints);
// Back to the program's own.
void ResetUpdateEndpoints();
