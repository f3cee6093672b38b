/*
 * Turns each account option into one named value in the protocols manager's store and supplies a
 * default where the store gives none. The public getters and setters are thin: each names its key
 * and goes through the private string, int or byte helpers, which ask Manager for the store.
 * Defaults that differ between services follow the account's kind, either through its KindOf row
 * or by a direct test. The object's own fields are not changed here, so a value set reaches a
 * getter only by way of the store.
 */
#include "Jabber/account/AccountSettings.h"

#include "Jabber/account/AccountKinds.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/bus/ServicesManager.h"

// Looked up anew for each call and not kept, so every caller has to test the result for null.
IProtocolsManager* AccountSettings::Manager() const
{
    return bus ? static_cast<IProtocolsManager*>(bus->GetService(GUID_PROTOCOLS_MANAGER)) : nullptr;
}

// The manager's return value, not the text it fills in, decides between value and fallback. A key
// has to be read with the same scrambled flag it is written with, as the password pair does.
CZELString AccountSettings::GetString(const wchar_t* key, bool scrambled, const CZELString& fallback) const
{
    IProtocolsManager* manager = Manager();
    CZELString value;
    if (manager && manager->GetAccountString(accountId, CZELString(key), value, scrambled ? 1 : 0)) return value;
    return fallback;
}

void AccountSettings::SetString(const wchar_t* key, bool scrambled, const CZELString& value) const
{
    if (IProtocolsManager* manager = Manager()) manager->SetAccountString(accountId, CZELString(key), value, scrambled ? 1 : 0);
}

int AccountSettings::GetInt(const wchar_t* key, int fallback) const
{
    IProtocolsManager* manager = Manager();
    int value = 0;
    if (manager && manager->GetAccountInt(accountId, CZELString(key), &value)) return value;
    return fallback;
}

void AccountSettings::SetInt(const wchar_t* key, int value) const
{
    if (IProtocolsManager* manager = Manager()) manager->SetAccountInt(accountId, CZELString(key), &value);
}

// Where char is signed, a stored 200 arrives as -56; the cast through unsigned char makes it 200
// again.
int AccountSettings::GetByte(const wchar_t* key, int fallback) const
{
    IProtocolsManager* manager = Manager();
    char value = 0;
    if (manager && manager->GetAccountByte(accountId, CZELString(key), &value)) return static_cast<unsigned char>(value);
    return fallback;
}

// Keeps the low eight bits only: 255 survives the way back through GetByte, while 256 reads as 0
// and -1 as 255.
void AccountSettings::SetByte(const wchar_t* key, int value) const
{
    const char byte = static_cast<char>(value & 0xFF);
    if (IProtocolsManager* manager = Manager()) manager->SetAccountByte(accountId, CZELString(key), &byte);
}

// Serves both GetPort and GetManualPort. 5222 is XMPP's usual client port and 5223 the customary
// one for connections encrypted from the first byte, so Google Talk's value belongs with its
// default in GetUseSsl: change the two together.
int AccountSettings::DefaultPort() const
{
    return kind == KindGoogleTalk ? 5223 : 5222;
}

CZELString AccountSettings::GetAccountName() const { return GetString(L"Account name", false, CZELString()); }
void AccountSettings::SetAccountName(const CZELString& value) const { SetString(L"Account name", false, value); }
CZELString AccountSettings::GetPassword() const { return GetString(L"Account password", true, CZELString()); }
void AccountSettings::SetPassword(const CZELString& value) const { SetString(L"Account password", true, value); }

CZELString AccountSettings::GetServer() const
{
    return GetString(L"Account server", false, CZELString(KindOf(kind).presetDomain));
}

void AccountSettings::SetServer(const CZELString& value) const { SetString(L"Account server", false, value); }
int AccountSettings::GetPort() const { return GetInt(L"Account port", DefaultPort()); }
void AccountSettings::SetPort(int value) const { SetInt(L"Account port", value); }
CZELString AccountSettings::GetResource() const { return GetString(L"Account resource", false, CZELString(L"ZEL PDA")); }
void AccountSettings::SetResource(const CZELString& value) const { SetString(L"Account resource", false, value); }
int AccountSettings::GetPriority() const { return GetByte(L"Account priority", 0); }
bool AccountSettings::GetUseSsl() const { return GetByte(L"SSL", kind == KindGoogleTalk ? 1 : 0) != 0; }
void AccountSettings::SetUseSsl(bool value) const { SetByte(L"SSL", value ? 1 : 0); }
bool AccountSettings::GetCompression() const { return GetByte(L"Compression", 0) != 0; }
void AccountSettings::SetCompression(bool value) const { SetByte(L"Compression", value ? 1 : 0); }
// StartReconnect reads this: when it is off, a lost connection is not tried again.
bool AccountSettings::GetKeepAlive() const { return GetByte(L"KeepAlive", 1) != 0; }
bool AccountSettings::GetEmailNotify() const { return GetByte(L"EmailNotify", 1) != 0; }
void AccountSettings::SetEmailNotify(bool value) const { SetByte(L"EmailNotify", value ? 1 : 0); }
bool AccountSettings::GetHideEmailButton() const { return GetByte(L"HideEmailBtn", 0) != 0; }
void AccountSettings::SetHideEmailButton(bool value) const { SetByte(L"HideEmailBtn", value ? 1 : 0); }

bool AccountSettings::GetManualConnection() const
{
    const bool preset = kind == KindOwnServer || kind == KindYandex || kind == KindGoogleTalk;
    return GetByte(L"Manual connection settings", preset ? 1 : 0) != 0;
}

void AccountSettings::SetManualConnection(bool value) const { SetByte(L"Manual connection settings", value ? 1 : 0); }

// Connect takes an empty result to mean GetServer and GetPort; with any other text it dials this
// host on GetManualPort. The name the certificate must carry stays GetServer either way.
CZELString AccountSettings::GetManualServer() const
{
    return GetString(L"Manual connection server", false, CZELString(KindOf(kind).presetHost));
}

void AccountSettings::SetManualServer(const CZELString& value) const { SetString(L"Manual connection server", false, value); }
int AccountSettings::GetManualPort() const { return GetInt(L"Manual connection port", DefaultPort()); }
void AccountSettings::SetManualPort(int value) const { SetInt(L"Manual connection port", value); }

CZELString AccountSettings::OwnJid() const
{
    const CZELString name = GetAccountName();
    if (name.IsEmpty()) return CZELString();
    return name + L"@" + GetServer();
}
