// Jabber.dll's entry point.
#include "Jabber/account/PluginModule.h"

#include <windows.h>


// Stores the DLL's instance handle at process attach; other reasons change nothing.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) PluginModule() = instance;
    return TRUE;
}
