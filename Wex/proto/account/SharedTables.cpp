/*
 * Holds one set of texts, pictures, status rows and client rules for several accounts, counted by
 * users in the PluginResources member. Acquire and Release move that count, and the release that
 * ends the last use also empties the tables. ChangeLanguage fills the status table, and
 * LoadClientRules fills the rules, which ClientPicture then matches against.
 */
#include "Wex/proto/account/SharedTables.h"

#include "Wex/proto/account/BuiltInTexts.h"
#include "Wex/proto/account/PictureNames.h"
#include "Wex/proto/account/StatusMapping.h"

#include "Zel/core/skin/ISkinImages.h"
#include "ZELCommon/ZELFile.h"

SharedTables::SharedTables()
    : resources(L"WEX_", &WexTexts::BuiltInText, WexPictures::Names, WexPictures::Count)
{
}

SharedTables::~SharedTables() {}

void SharedTables::Acquire(Services::CServicesManager* bus, const CZELString& folder)
{
    // The registry is looked up before the lock is taken, so the lock is not held during that bus
    // call.
    ISkinImages* images = PluginResources::SkinImagesOn(bus);
    CZELLock hold(lock);
    resources.AddUser(folder, images);
}

void SharedTables::Release(Services::CServicesManager* bus)
{
    ISkinImages* images = PluginResources::SkinImagesOn(bus);
    CZELLock hold(lock);
    if (!resources.RemoveUser(images)) return;
    statusTable.clear();
    // Gives back the picture ids LoadClientRules acquired; this must come before the clear, which
    // forgets them.
    for (Wex::ClientIdEntry& rule : clientRules)
        if (images && rule.pictureIndex >= 0) images->ReleaseImage(rule.pictureIndex);
    clientRules.clear();
}

void SharedTables::LoadClientRules(Services::CServicesManager* bus, const CZELString& folder)
{
    ISkinImages* images = PluginResources::SkinImagesOn(bus);
    // A first check that spares reading the file; it proves nothing later, as ClientRuleCount
    // drops the lock on return.
    if (!images || ClientRuleCount() > 0) return;
    // The file is a short list of rules: anything larger is not one.
    const unsigned kMostBytes = 1u << 20;
    CZELFile file(folder + L"Clients.cfg", CZELFile::ModeRead);
    unsigned size = file.Open() ? file.Size() : 0;
    // Size 0 stands for a file that did not open as well as an empty one. The upper bound also
    // keeps the int casts below in range.
    if (size == 0 || size > kMostBytes) return;
    std::vector<unsigned char> bytes(size);
    if (file.Read(bytes.data(), int(size)) != int(size)) return;
    Wex::ClientIdTable rules = Wex::ParseClientRules(bytes.data(), bytes.size());

    CZELLock hold(lock);
    // The file was read without the lock, so another account may have stored its rules meanwhile,
    // and replacing them would lose their picture ids. With no users left, no later Release would
    // give the new pictures back.
    if (!clientRules.empty() || resources.Users() == 0) return;
    for (Wex::ClientIdEntry& rule : rules)
        if (!rule.picture.IsEmpty()) rule.pictureIndex = images->AcquireImage(CZELString(L"Clients\\") + rule.picture);
    clientRules.swap(rules);
}

int SharedTables::ClientRuleCount()
{
    CZELLock hold(lock);
    return int(clientRules.size());
}

int SharedTables::ClientPicture(const Wex::TlvChain& userInfo)
{
    CZELLock hold(lock);
    // The returned index is used under the same lock, so the rules cannot be swapped or cleared in
    // between.
    int rule = Wex::IdentifyClient(clientRules, capabilities, userInfo);
    return rule < 0 ? -1 : clientRules[size_t(rule)].pictureIndex;
}

int SharedTables::Users()
{
    CZELLock hold(lock);
    return resources.Users();
}

void SharedTables::ChangeLanguage(const CZELString& language)
{
    CZELLock hold(lock);
    // Texts and status rows change under one hold of the lock, so no reader gets a new text beside
    // an old status name.
    resources.ChangeLanguage(language);
    BuildStatusTableLocked();
}

// The caller must hold the lock. The rows are built aside and swapped in; status 3, for example,
// takes text 10 and pictures 3 and 6.
void SharedTables::BuildStatusTableLocked()
{
    std::vector<StatusEntry> table;
    for (const WexStatus::StatusRow& row : WexStatus::StatusRows) {
        StatusEntry entry;
        entry.status = row.status;
        entry.name = resources.Text(row.textId);
        for (int i = 0; i < row.imageCount; ++i) {
            int image = resources.Image(row.imageEntries[i]);
            // A picture without an id is left out, so a row may hold fewer images than imageCount.
            if (image >= 0) entry.images.Add(image);
        }
        table.push_back(entry);
    }
    statusTable.swap(table);
}

CZELString SharedTables::Text(int id)
{
    CZELLock hold(lock);
    return resources.Text(id);
}

int SharedTables::Image(int entry)
{
    CZELLock hold(lock);
    return resources.Image(entry);
}

bool SharedTables::StatusRow(int status, StatusEntry& out)
{
    CZELLock hold(lock);
    for (const StatusEntry& entry : statusTable) {
        if (entry.status != status) continue;
        out = entry;
        return true;
    }
    return false;
}

int SharedTables::StatusRowCount()
{
    CZELLock hold(lock);
    return int(statusTable.size());
}

std::vector<int> SharedTables::ImageIds()
{
    CZELLock hold(lock);
    return resources.ImageIds();
}
