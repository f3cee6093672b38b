// What the account page's Account, Server and Resource fields make of an account. New users type
// their whole address ("user@host", even "user@host/resource") into the Account field: it is cut
// into the account name, the server and the resource here, so the stored name never holds an "@".
#pragma once

#include <string>

struct AccountAddress {
    std::wstring name, server, resource;
};

enum class AccountAddressVerdict {
    Taken,          // address holds what to store
    Malformed,      // the Account field holds an "@" or "/" with nothing usable around it
    ServerDiffers,  // the Account field names one server and the Server field another
};

// Blanks around the Account and Server fields are dropped. An Account field without "@" or "/"
// leaves the three fields as typed. A host after "@" fills an empty Server field, and is taken
// when it names the typed server in any letter case; a resource after "/" replaces the Resource
// field's.
AccountAddressVerdict ReadAccountAddress(const std::wstring& account, const std::wstring& server,
                                         const std::wstring& resource, AccountAddress& address);
