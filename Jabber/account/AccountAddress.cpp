/*
 * Splits an account typed as user@host/resource into its parts, and writes address only when the
 * verdict is Taken.
 */
#include "Jabber/account/AccountAddress.h"

#include "ZELCommon/StdText.h"

AccountAddressVerdict ReadAccountAddress(const std::wstring& account, const std::wstring& server,
                                         const std::wstring& resource, AccountAddress& address)
{
    std::wstring name = Trimmed(account), typedServer = Trimmed(server), typedResource = resource;
    // The resource comes off first, so an @ after the slash belongs to it: "a@b/c@d" gives
    // resource "c@d", which replaces the resource argument.
    const size_t slash = name.find(L'/');
    if (slash != std::wstring::npos) {
        typedResource = name.substr(slash + 1);
        name.resize(slash);
        if (typedResource.empty()) return AccountAddressVerdict::Malformed;
    }
    const size_t at = name.find(L'@');
    if (at != std::wstring::npos) {
        const std::wstring host = name.substr(at + 1);
        name.resize(at);
        // "@host", "user@" and "a@b@c" name no account.
        if (name.empty() || host.empty() || host.find(L'@') != std::wstring::npos) return AccountAddressVerdict::Malformed;
        if (typedServer.empty()) typedServer = host;
        else if (!SameIgnoringCase(typedServer, host)) return AccountAddressVerdict::ServerDiffers;
    }
    // Catches "/home", which has no @ and so skips the check above; a wholly empty account is
    // still Taken.
    if (slash != std::wstring::npos && name.empty()) return AccountAddressVerdict::Malformed;
    address = {name, typedServer, typedResource};
    return AccountAddressVerdict::Taken;
}
