/*
 * Sends the connect steps' name look-ups to getaddrinfo, or to a replacement kept with its release
 * function in two process-wide atomics, and turns a host name into the resolver's form beforehand.
 */
#include "Zel/net/NameLookup.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<NameLookup> g_lookup(nullptr);
std::atomic<NameLookupRelease> g_release(nullptr);

}  // namespace

int LookUpName(const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    NameLookup lookup = g_lookup.load();
    return lookup ? lookup(name, service, hints, result) : getaddrinfo(name, service, hints, result);
}

void FreeLookedUpName(addrinfo* result)
{
    NameLookupRelease release = g_release.load();
    if (release)
        release(result);
    else if (result)
        freeaddrinfo(result);
}

bool HoldsZeroUnit(const CZELString& name)
{
    const wchar_t* units = name.GetBuffer();
    for (int i = 0; units && i < name.GetLength(); ++i)
        if (units[i] == 0) return true;
    return false;
}

char* ResolverName(const CZELString& host)
{
    if (HoldsZeroUnit(host)) return nullptr;
    char* name = CZELString::Convert(host, CP_ACP);
    if (name && !name[0]) {
        free(name);
        return nullptr;
    }
    return name;
}

void SetNameLookup(NameLookup lookup, NameLookupRelease release)
{
    // A release given without a look-up is dropped, so getaddrinfo's lists go to freeaddrinfo; a
    // look-up without a release has its lists freed by freeaddrinfo too.
    g_release = lookup ? release : nullptr;
    g_lookup = lookup;
}
