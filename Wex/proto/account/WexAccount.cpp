/*
 * Sets up and tears down one account, answers the simple questions put to it, and takes in
 * requests from other threads. PostRequest wraps a request in a message to the account's own
 * queue, and OnOtherMessage unpacks it there and calls the method that does the work. The atomic
 * status and the x-status texts under their lock are read directly instead.
 */
#include "Wex/proto/account/WexAccount.h"

#include "Wex/proto/account/AccountDialogs.h"
#include "Wex/proto/account/PluginState.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "ZELCommon/ZELRand.h"

// Request codes mean something only together with this class: PostRequest sends with it and
// OnOtherMessage ignores messages of any other.
const ZEL_GUID AccountRequestClass = {0x5E6A7C01, 0x3B2D, 0x4F10, {0x9A, 0x41, 0x7E, 0x22, 0x0C, 0x5B, 0x91, 0x3D}};

// Nothing is connected or loaded here. FlapSequence starts at a random value from 0 to 32767, the
// mask clearing the top bit. ServerListWhole starts true, so roster frames are not taken before a
// list has been asked for. XStatusTexts gets its full size at once, making entries 0 to 34 valid
// from the start.
WexAccount::WexAccount(Services::CServicesManager* services, unsigned accountId, unsigned ownerQueue)
    : ServiceEventListener(services, accountId, ownerQueue),
      values(services, accountId),
      status(AccountStatus::Offline),
      RequestedStatus(AccountStatus::Offline),
      Connection(nullptr),
      FlapSequence((unsigned short)(CZELRand::Rand() & 0x7FFF)),
      CookieDue(false),
      PrivacyMode(0),
      PrivacyChoiceWaiting(false),
      ServerListWhole(true),
      ServerListBytes(0),
      SearchWaiting(false),
      SearchSequence(0),
      XStatusTexts(XStatusCount),
      XStatusIndex(0),
      SignedOn(false),
      LoginCompleted(false),
      SetUpAnswered(0),
      HelloAnswered(false),
      SignOnWaiting(WaitNothing),
      SignOnAttempt(0),
      RestoreStatus(AccountStatus::Offline),
      loaded(false)
{
}

WexAccount::~WexAccount()
{
    // No message may run while the members go: the queue is stopped (and what waits in it dropped)
    // first. Unload has closed the connection and ended the reconnect thread; this catches an
    // account destroyed without it.
    StopQueue();
    StopReconnect();
    StopSignOnLimit();
}

CZELString WexAccount::GetListenerName()
{
    return CZELString(L"WEX");
}

int WexAccount::GetDisplayName(CZELString* out)
{
    if (out) *out = Settings.Uin;
    return 0;
}

int WexAccount::GetStatus()
{
    return status.load();
}

// The parameter hides the member of the same name: the row is for the status asked about, not the
// account's current one. Without such a row, out stays untouched and the result is still 0.
int WexAccount::GetStatusInfo(int status, StatusEntry* out)
{
    StatusEntry row;
    if (out && StatusRow(status, row)) *out = row;
    return 0;
}

int WexAccount::GetSettingsPages(void* pages)
{
    return WexDialogs::AddSettingsPages(this, pages);
}

int WexAccount::GetOwnDetailsPages(void* pages)
{
    return WexDialogs::AddOwnDetailsPages(this, pages);
}

int WexAccount::GetContactDetailsPages(int contactId, void* pages)
{
    return WexDialogs::AddContactDetailsPages(this, contactId, pages);
}

int WexAccount::GetSearchPages(void* pages)
{
    return WexDialogs::AddSearchPages(this, pages);
}

int WexAccount::OnErrorText(CConnection*, const CZELString& text)
{
    ReportWarning(text);
    return 0;
}

void WexAccount::ReportWarning(const CZELString& text)
{
    Notify(GUID_WEX_PROTOCOL, ACC_WARNING, NewStringPayload(text));
}

void WexAccount::NotifyAccountNameChanged()
{
    Notify(GUID_WEX_PROTOCOL, ACC_NAME_CHANGED);
}

XStatusText WexAccount::GetXStatusText(int entry)
{
    CZELLock hold(xStatusLock);
    // The text is copied while the lock is held; an entry outside the table gives a default-made
    // text.
    return entry >= 0 && entry < int(XStatusTexts.size()) ? XStatusTexts[size_t(entry)] : XStatusText();
}

void WexAccount::SetXStatusText(int entry, const XStatusText& text)
{
    CZELLock hold(xStatusLock);
    // An entry outside the table is dropped silently, and the table never grows.
    if (entry >= 0 && entry < int(XStatusTexts.size())) XStatusTexts[size_t(entry)] = text;
}

bool WexAccount::PostRequest(int request, intptr_t value)
{
    return PostToSelf(AccountRequestClass, request, NewValue(value));
}

int WexAccount::OnOtherMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject*)
{
    if (msgClass != AccountRequestClass) return 0;
    // The payload is narrowed to int for all requests; the sign-on attempt is cast back to
    // unsigned below, which restores its 32 bits.
    const int value = int(ValueOf(p1));
    switch (code) {
    case RequestKeepAlive: SendKeepAlive(); break;
    case RequestMenuStatus: OnMenuStatus(value); break;
    case RequestXStatus: SetXStatus(value); break;
    // The mode is cut to its low byte, the width of PrivacyMode.
    case RequestPrivacy: SetPrivacyStatus(value & 0xFF, false); break;
    case RequestContactXStatus:
        // The item is looked up only now, since the contact may have left the list while the
        // request waited.
        if (Wex::ServerListItem* item = ServerList.FindItemByContact(int(value))) AskForXStatus(*item);
        break;
    case RequestSignOnLimit: OnSignOnLimit(unsigned(value)); break;
    default: break;
    }
    return 0;
}
