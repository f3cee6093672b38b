/*
 * Keeps one process-wide State behind one lock: the text and image resources, the skin, and a
 * status table derived from those resources. AddLoadedAccount fills it and builds the table when
 * there is none; RemoveLoadedAccount clears skin and table once RemoveUser returns true. A
 * language change rebuilds the table, because its entries hold texts already looked up.
 * StatusRecord takes the lock just long enough to share ownership of the table and searches it
 * unlocked, so a published table must be replaced, not altered.
 */
#include "Dax/DaxShared.h"

#include "Dax/MrimAccount.h"
#include "Dax/proto/BuiltinTexts.h"
#include "Dax/proto/MrimStatus.h"
#include "Zel/core/plugin/PluginResources.h"
#include "Zel/core/skin/ISkinImages.h"
#include "ZELCommon/ZELPath.h"

#include <iterator>
#include <memory>
#include <vector>

namespace DaxShared {

std::atomic<unsigned> ReconnectDelayMs{15000};
std::atomic<unsigned> SignOnLimitMs{60000};

namespace {

// In the order other code refers to them by position.
const wchar_t* const ImageFiles[31] = {
    L"dax_stoffline.png",     L"dax_stconnect.png",    L"dax_stonline.png",       L"zel_stinvis.png",
    L"zel_stfreeforchat.png", L"zel_stevil.png",       L"zel_stdepression.png",   L"zel_stathome.png",
    L"zel_statwork.png",      L"zel_stlunch.png",      L"zel_staway.png",         L"zel_stna.png",
    L"zel_stoccupied.png",    L"zel_stdnd.png",        L"dax_stnotinlist.png",    L"proto_invislist.png",
    L"proto_ininvislist.png", L"proto_inignorelist.png", L"proto_authrequired.png", L"proto_addcontact.png",
    L"proto_authrequest.png", L"proto_addtovis.png",   L"proto_addtoinvis.png",   L"proto_addtoignore.png",
    L"proto_authaccept.png",  L"proto_authdecline.png", L"dax_wakeup.png",        L"dax_proto.png",
    L"proto_optadvanced.png", L"proto_mailboxempty.png", L"proto_mailboxfull.png",
};

struct State {
    CZELCriticalSection lock;
    PluginResources resources{L"Dax_", Mrim::BuiltinTexts, ImageFiles, int(std::size(ImageFiles))};
    std::shared_ptr<const std::vector<StatusEntry>> statusTable;
    ISkinImages* skin = nullptr;  // while an account is loaded
};

// The state is built on the first call, and C++ makes that initialisation thread-safe, so it does
// not depend on the order in which globals are constructed.
State& Shared()
{
    static State state;
    return state;
}

// The caller holds state.lock. The table is published after it is filled, so a reader still
// holding the old pointer keeps a complete old table until it lets go.
void RebuildStatusTableLocked(State& state)
{
    auto table = std::make_shared<std::vector<StatusEntry>>();
    for (const Mrim::StatusRow& row : Mrim::StatusRows) {
        StatusEntry entry;
        entry.status = row.status;
        entry.name = state.resources.Text(row.textNumber);
        // A negative position adds no image. With an empty image list nothing is added either, so
        // Image's -1 does not end up in the record.
        for (int position : row.images)
            if (position >= 0 && state.resources.ImageCount() > 0) entry.images.Add(state.resources.Image(position));
        table->push_back(entry);
    }
    state.statusTable = table;
}

} // namespace

HMODULE& Module()
{
    static HMODULE module = nullptr;
    return module;
}

AccountRegistry<MrimAccount>& Registry()
{
    static AccountRegistry<MrimAccount> registry;
    return registry;
}

void AddLoadedAccount(Services::CServicesManager* bus)
{
    State& state = Shared();
    CZELLock hold(state.lock);
    ISkinImages* skin = PluginResources::SkinImagesOn(bus);
    state.resources.AddUser(CZELPath::GetProtoDir(L"DAX"), skin);
    state.skin = skin;
    // This comes after AddUser because the entries copy texts and image indexes out of the
    // resources. A later account finds the table and leaves it.
    if (!state.statusTable) RebuildStatusTableLocked(state);
}

void RemoveLoadedAccount(Services::CServicesManager* bus)
{
    State& state = Shared();
    CZELLock hold(state.lock);
    if (!state.resources.RemoveUser(PluginResources::SkinImagesOn(bus))) return;
    state.skin = nullptr;
    state.statusTable.reset();
}

HBRUSH BackgroundBrush()
{
    State& state = Shared();
    CZELLock hold(state.lock);
    return state.skin ? state.skin->GetBkBrush() : nullptr;
}

COLORREF TextColor()
{
    State& state = Shared();
    CZELLock hold(state.lock);
    return state.skin ? state.skin->GetTextColor() : GetSysColor(COLOR_WINDOWTEXT);
}

bool& ShowPasswordFlag()
{
    static bool shown = false;
    return shown;
}

int LoadedAccounts()
{
    State& state = Shared();
    CZELLock hold(state.lock);
    return state.resources.Users();
}

void ChangeLanguage(const CZELString& language)
{
    State& state = Shared();
    CZELLock hold(state.lock);
    // The language goes first: the rebuild reads its names from the resources and would otherwise
    // store the old texts again.
    state.resources.ChangeLanguage(language);
    RebuildStatusTableLocked(state);
}

CZELString Text(int number)
{
    State& state = Shared();
    CZELLock hold(state.lock);
    return state.resources.Text(number);
}

int Image(int position)
{
    State& state = Shared();
    CZELLock hold(state.lock);
    return state.resources.Image(position);
}

int ImageCount()
{
    State& state = Shared();
    CZELLock hold(state.lock);
    return state.resources.ImageCount();
}

StatusEntry StatusRecord(int status)
{
    std::shared_ptr<const std::vector<StatusEntry>> table;
    {
        State& state = Shared();
        CZELLock hold(state.lock);
        table = state.statusTable;
    }
    if (status == 4) status = 3;
    // The match is returned by value, so the caller's record does not depend on the table staying
    // alive.
    if (table)
        for (const StatusEntry& entry : *table)
            if (entry.status == status) return entry;
    return StatusEntry();
}

} // namespace DaxShared
