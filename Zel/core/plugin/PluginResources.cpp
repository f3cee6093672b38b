/*
 * Shares one language controller and one set of skin pictures among a counted number of users.
 * AddUser creates what is missing and the RemoveUser that brings the count to zero lets it all go.
 * In between, Text and Image answer from whatever is held, with fallbacks when nothing is.
 */
#include "Zel/core/plugin/PluginResources.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/skin/ISkinImages.h"

#include <new>

PluginResources::PluginResources(const wchar_t* prefix, MUI::TextFunction builtIn, const wchar_t* const* pictureNames,
                                 int count)
    : prefix(prefix), builtIn(builtIn), pictureNames(pictureNames), pictureCount(count)
{
}

PluginResources::~PluginResources() {}

ISkinImages* PluginResources::SkinImagesOn(Services::CServicesManager* bus)
{
    return bus ? static_cast<ISkinImages*>(bus->GetService(GUID_SKIN_IMAGES)) : nullptr;
}

void PluginResources::AddUser(const CZELString& folder, ISkinImages* skin)
{
    ++users;
    // Tested on each call, not just for the first user, so a controller that could not be
    // allocated is tried again by the next one.
    if (!language)
        language.reset(new (std::nothrow) MUI::CZELWMMUI_Controller(folder, prefix, CZELString(L"English"), builtIn));
    // Likewise, a first user without a skin leaves the pictures to a later user that has one.
    if (images.empty() && skin)
        for (int i = 0; i < pictureCount; ++i) images.push_back(skin->AcquireImage(CZELString(pictureNames[i])));
}

bool PluginResources::RemoveUser(ISkinImages* skin)
{
    if (users > 0) --users;
    if (users > 0) return false;
    if (skin)
        for (auto it = images.rbegin(); it != images.rend(); ++it) skin->ReleaseImage(*it);
    images.clear();
    language.reset();
    return true;
}

void PluginResources::ChangeLanguage(const CZELString& name)
{
    if (language) language->ChangeLang(name);
}

CZELString PluginResources::Text(int number) const
{
    CZELString text;
    if (language)
        language->GetString(number, text);
    else
        builtIn(number, text);
    return text;
}

int PluginResources::Image(int position) const
{
    if (images.empty() || position < 0) return -1;
    // With three pictures held, position 1 gives the second and position 7 is clamped to index 2,
    // the third.
    return images[size_t(position) < images.size() ? size_t(position) : images.size() - 1];
}
