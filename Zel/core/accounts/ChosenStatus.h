// The status the user chose for an account, kept in its one-byte value "Status" and asked of it again
// at the next start. It is written when a status is chosen: by the protocols manager for every status
// asked of it (the global status, a restore, a fake or simple plug-in's menu), and by a plug-in for a
// choice from its own status menu. A status the network forced (dropped, reconnecting) is never
// written, so an account offline only because the network was down comes back as the user left it.
#pragma once

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/IProtocolsManager.h"

inline const wchar_t* ChosenStatusValueName()
{
    return L"Status";
}

inline void RememberChosenStatus(IProtocolsManager* manager, unsigned account, int status)
{
    if (!manager || !account || status == AccountStatus::Connecting) return;
    const char low = char(status & 0xFF);
    manager->SetAccountByte(account, CZELString(ChosenStatusValueName()), &low);
}
