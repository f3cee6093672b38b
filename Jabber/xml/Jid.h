// Cutting JIDs (node@domain/resource) apart, in UTF-8 or UTF-16, and checking one a user typed.
#pragma once

#include <string>

// The JID up to its first "@" before any "/"; with none, up to its first "/"; with neither, the
// whole JID.
std::string JidNodePart(const std::string& jid);
std::wstring JidNodePart(const std::wstring& jid);
// The JID without its resource: cut at its first "/".
std::string StripResource(const std::string& jid);
std::wstring StripResource(const std::wstring& jid);

// Whether jid's resource (after its first "/") is no longer than XMPP allows (RFC 7622: 1023 bytes
// in UTF-8); true without one. A JID from the network with a longer one is refused, never cut: cut, it
// could name another resource of the same contact.
bool ResourceFits(const std::string& jid);
bool ResourceFits(const std::wstring& jid);

// A contact's address as a user typed it (blanks around it, a resource after it, any letter case)
// read as the bare JID node@domain in lower case: false for anything else. The node may hold none
// of the characters RFC 7622 excludes from a localpart (" & ' / : < > @), no blank and no control
// character; the domain is dot-separated labels of letters, digits and hyphens (letters beyond
// ASCII allowed), or an IP literal in brackets; each part at most 1023 bytes in UTF-8.
bool ReadContactJid(const std::wstring& typed, std::wstring& bare);
