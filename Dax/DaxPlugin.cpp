// The plug-in's exports: its one protocol, and the accounts the program creates and destroys.
#include "Dax/DaxGuids.h"
#include "Dax/DaxShared.h"
#include "Dax/MrimAccount.h"
#include "Zel/core/accounts/PluginExports.h"

#include <windows.h>

#include <new>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // Only process attach stores the handle; the thread and detach notices return TRUE without
    // touching it.
    if (reason == DLL_PROCESS_ATTACH) DaxShared::Module() = instance;
    return TRUE;
}

void GetProtocolInfoFunc(Services::CServicesManager*, CZELArray<Protocols::ProtocolInfo>& protocols)
{
    Protocols::ProtocolInfo info;
    info.guid = GUID_DAX_PROTOCOL;
    info.iconFile = L"dax_proto.png";
    info.name = L"DAX";
    info.displayName = L"Dax";
    info.credits = L"MRIM protocol plug-in";
    protocols.Add(info);
}

// Returns the handle the shared account table gives the new account, or 0 for a protocol GUID that
// is not this plug-in's.
unsigned CreateAccountFunc(const ZEL_GUID& protocol, Services::CServicesManager* bus, unsigned accountId,
                           unsigned ownerQueue)
{
    if (!(protocol == GUID_DAX_PROTOCOL)) return 0;
    // With nothrow, lacking memory for the object gives null rather than an exception, and that
    // null goes on to Add.
    MrimAccount* account = new (std::nothrow) MrimAccount(bus, accountId, ownerQueue);
    return DaxShared::Registry().Add(account);
}

void DestroyAccountFunc(unsigned handle)
{
    DaxShared::Registry().Destroy(handle);
}
