/*
 * Serves texts, images and per-kind status tables to the plug-in's accounts from a single
 * instance. Load counts a user in and fills the kind's table by combining StatusRows with the
 * resources; the readers copy out of it, and the last Unload empties it. Public methods take the
 * lock themselves, while FillStatusTable relies on its caller's and so reads the resources
 * directly.
 */
#include "Jabber/account/PluginShared.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "ZELCommon/ZELPath.h"

// Order matters, since code elsewhere uses the positions as numbers. Each family of status images
// is a run of five: offline, connecting, online, invisible, not in list; the goxzel run, for one,
// takes 19 to 23.
const wchar_t* const PluginImageNames[PluginImageCount] = {
    L"goxxmpp_stoffline.png",   L"goxxmpp_stconnect.png",    L"goxxmpp_stonline.png",   L"goxxmpp_stifa.png",
    L"goxxmpp_stnotinlist.png", L"zel_stinvis.png",          L"zel_stfreeforchat.png",  L"zel_stevil.png",
    L"zel_stdepression.png",    L"zel_stathome.png",         L"zel_statwork.png",       L"zel_stlunch.png",
    L"zel_staway.png",          L"zel_stna.png",             L"zel_stoccupied.png",     L"zel_stdnd.png",
    L"zel_cmn_connect.png",     L"proto_optadvanced.png",    L"proto_mailboxfull.png",  L"goxzel_stoffline.png",
    L"goxzel_stconnect.png",    L"goxzel_stonline.png",      L"goxzel_stifa.png",       L"goxzel_stnotinlist.png",
    L"goxyandex_stoffline.png", L"goxyandex_stconnect.png",  L"goxyandex_stonline.png", L"goxyandex_stifa.png",
    L"goxyandex_stnotinlist.png", L"goxgoogle_stoffline.png", L"goxgoogle_stconnect.png", L"goxgoogle_stonline.png",
    L"goxgoogle_stifa.png",     L"goxgoogle_stnotinlist.png", L"goxlj_stoffline.png",   L"goxlj_stconnect.png",
    L"goxlj_stonline.png",      L"goxlj_stifa.png",          L"goxlj_stnotinlist.png",  L"proto_authrequired.png",
    L"proto_authrequest.png",   L"proto_authaccept.png",     L"proto_authdecline.png",  L"proto_addcontact.png",
};

namespace {

// A kind's status rows: the text of the name, the base icon as an offset from the kind's first
// status image, and the overlay (an index of PluginImages; -1 none).
struct StatusRow {
    int textNumber;
    int baseOffset;
    int overlay;
};

// A row's position is its status number, so rows can't be reordered. Lunch, at 10, takes text 10,
// the online image (offset 2) and overlay 11.
const StatusRow StatusRows[AccountStatus::Count] = {
    {13, 0, -1},  // Offline
    {3, 1, -1},   // Connecting
    {14, 2, -1},  // Online
    {9, 2, 5},    // Invisible
    {8, 3, 5},    // Invisible for all
    {7, 2, 6},    // Free for chat
    {6, 2, 7},    // Evil
    {4, 2, 8},    // Depression
    {0, 2, 9},    // @ Home
    {1, 2, 10},   // @ Work
    {10, 2, 11},  // Lunch
    {2, 2, 12},   // Away
    {11, 2, 13},  // Not available
    {12, 2, 14},  // Occupied
    {5, 2, 15},   // Do not disturb
};

}  // namespace

PluginShared& PluginShared::Instance()
{
    static PluginShared shared;
    return shared;
}

void PluginShared::Load(Services::CServicesManager* bus, int kind)
{
    CZELLock hold(lock);
    resources.AddUser(CZELPath::GetProtoDir(L"Jabber"), PluginResources::SkinImagesOn(bus));
    // A second account of the same kind finds the table filled and keeps it. An account with a
    // kind out of range is still counted in, so its Unload stays balanced.
    if (kind >= 0 && kind < KindCount && statusTables[kind].GetCount() == 0) FillStatusTable(kind);
}

void PluginShared::Unload(Services::CServicesManager* bus)
{
    CZELLock hold(lock);
    // While other accounts remain, the tables must stay filled for them.
    if (!resources.RemoveUser(PluginResources::SkinImagesOn(bus))) return;
    for (CZELArray<StatusEntry>& table : statusTables) table = CZELArray<StatusEntry>();
}

void PluginShared::ChangeLanguage(int kind, const CZELString& name)
{
    CZELLock hold(lock);
    resources.ChangeLanguage(name);
    // Unlike Load, this refills a table that has entries, because they hold the names as text in
    // the old language. Other kinds' tables stay as they are until called for.
    if (kind >= 0 && kind < KindCount) FillStatusTable(kind);
}

void PluginShared::FillStatusTable(int kind)
{
    CZELArray<StatusEntry>& table = statusTables[kind];
    table = CZELArray<StatusEntry>();
    const int first = KindOf(kind).firstStatusImage;
    for (int status = 0; status < AccountStatus::Count; ++status) {
        const StatusRow& row = StatusRows[status];
        StatusEntry entry;
        entry.status = status;
        entry.name = resources.Text(row.textNumber);
        // The base image goes in before the overlay. With a first image of 19, Away gets the
        // images held at 21 and 12.
        entry.images.Add(resources.Image(first + row.baseOffset));
        if (row.overlay >= 0) entry.images.Add(resources.Image(row.overlay));
        table.Add(entry);
    }
}

CZELString PluginShared::Text(int number)
{
    CZELLock hold(lock);
    return resources.Text(number);
}

int PluginShared::Image(int index)
{
    CZELLock hold(lock);
    return resources.Image(index);
}

int PluginShared::ImageCount()
{
    CZELLock hold(lock);
    return resources.ImageCount();
}

bool PluginShared::StatusEntryOf(int kind, int status, StatusEntry& out)
{
    CZELLock hold(lock);
    out = StatusEntry();
    out.status = status;
    // An unknown kind borrows the plain XMPP table here, whereas StatusTable returns an empty one.
    if (kind < 0 || kind >= KindCount) kind = KindPlainXmpp;
    const CZELArray<StatusEntry>& table = statusTables[kind];
    for (int i = 0; i < table.GetCount(); ++i) {
        if (table[i].status != status) continue;
        out = table[i];
        return true;
    }
    return false;
}

CZELArray<StatusEntry> PluginShared::StatusTable(int kind)
{
    CZELLock hold(lock);
    return kind >= 0 && kind < KindCount ? statusTables[kind] : CZELArray<StatusEntry>();
}

int PluginShared::LoadedAccounts()
{
    CZELLock hold(lock);
    return resources.Users();
}
