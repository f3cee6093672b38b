// The connection service's error texts (CM_ERROR_TEXT), in English as the service sends them. A
// text is one of these beginnings followed by its detail (a host, a resolver code, a reason); the
// program finds them by these beginnings to show them in the user's language.
#pragma once

#include "ZELCommon/TextCut.h"

namespace ConnectionErrorTexts {

const wchar_t kCantConnect[] = L"Can't connect to ";
const wchar_t kAddressTranslation[] = L"Address translation error: ";
const wchar_t kNetwork[] = L"Network error";
const wchar_t kSecureConnection[] = L"Secure connection error";
const wchar_t kSecureSocket[] = L"Can't init secure socket";

// A host or server name as a text quotes it: cut to MaxNoticeFieldUnits (then an ellipsis), as
// peers' texts are, since a name from a damaged settings file or a server's redirect may run to
// thousands of units, more than a notice's line, or a text, holds.
inline CZELString QuotedHost(const CZELString& host)
{
    return CutMarked(host, MaxNoticeFieldUnits);
}

// The text of a connect to host that failed: the service's, and the clients' when a sign-on runs out
// of time.
inline CZELString CantConnectTo(const CZELString& host)
{
    return CZELString(kCantConnect) + QuotedHost(host);
}

}  // namespace ConnectionErrorTexts
