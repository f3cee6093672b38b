// The name look-up of the connect steps, in getaddrinfo's form (results freed with
// FreeLookedUpName). Tests put their own in its place, to hold a look-up for as long as they need, as
// a slow resolver does, or to answer with addresses no resolver of theirs would give.
#pragma once

// Winsock's header must come before anything that brings in windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "ZELCommon/ZELString.h"

typedef int (*NameLookup)(const char* name, const char* service, const addrinfo* hints, addrinfo** result);
typedef void (*NameLookupRelease)(addrinfo* result);

// Looks name up through the look-up in place: getaddrinfo, unless a test put another.
int LookUpName(const char* name, const char* service, const addrinfo* hints, addrinfo** result);
// Frees what LookUpName gave: freeaddrinfo, unless a test put another beside its look-up.
void FreeLookedUpName(addrinfo* result);

// Whether a name holds a zero unit: the system's functions read a name up to it, so what they would
// use is not the name given.
bool HoldsZeroUnit(const CZELString& name);

// The host's name as the resolver takes it, in the system code page (freed with free); null when it
// names no host: empty, or holding a zero unit. The resolver takes an empty name for this machine.
char* ResolverName(const CZELString& host);

// A port a connection can name; any other would go out as its low 16 bits, reaching a port nobody
// named.
inline bool IsPortNumber(int port)
{
    return port >= 0 && port <= 0xFFFF;
}

// Puts lookup in place of getaddrinfo, and release (when not null) in place of freeaddrinfo for what
// lookup gives, which a list of the test's own making needs; null puts getaddrinfo back. Only while
// no look-up is under way.
void SetNameLookup(NameLookup lookup, NameLookupRelease release = nullptr);
