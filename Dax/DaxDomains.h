// The account name of a Dax account is a mail address: a user part and a domain. The service's
// own domains are offered as choices, and any other well-formed domain is taken as typed.
#pragma once

#include "ZELCommon/ZELString.h"

namespace DaxDomains {

enum : int { Count = 5 };

// Domain i (0 to 4), with its leading "@".
CZELString Domain(int index);

// The index of the offered domain that domain names (with or without its "@", any letter case),
// -1 when it names none.
int Find(const CZELString& domain);

// Splits a stored account name at its first "@": the user part and the rest with its "@". A name
// without "@" gives an empty user part and an empty domain.
void Split(const CZELString& accountName, CZELString& user, CZELString& domain);

// What the account pane's two fields make of the name.
enum class Verdict { Name, KeepStored, FixUser, FixDomain };
// A user part and a well-formed domain (labels of letters, digits and hyphens, at least two of
// them, with or without the leading "@") make a name; a whole address typed as the user part with
// the domain left empty, or naming the address's own domain, is taken too; both left empty keep the stored one; anything else names the
// field to fix.
Verdict Compose(const CZELString& user, const CZELString& domain, CZELString& accountName);

}  // namespace DaxDomains
