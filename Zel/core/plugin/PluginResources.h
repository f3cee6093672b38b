// PluginResources: what every account of a protocol plug-in shares: the language controller of the
// plug-in's texts and its pictures in the skin image registry. An account that loads counts itself
// in and brings whichever is missing to life; the last to unload gives the pictures back (last to
// first) and destroys the controller.
//
// Not synchronised: each plug-in keeps it under the lock that guards its other shared tables.
#pragma once

#include "ZELCommon/MUIController.h"
#include "ZELCommon/ZELString.h"

#include <memory>
#include <vector>

class ISkinImages;
namespace Services {
class CServicesManager;
}

class PluginResources {
public:
    // prefix: the name prefix of the plug-in's language modules; builtIn: its texts without one;
    // pictureNames: the count pictures acquired, by position.
    PluginResources(const wchar_t* prefix, MUI::TextFunction builtIn, const wchar_t* const* pictureNames, int count);
    ~PluginResources();
    PluginResources(const PluginResources&) = delete;
    PluginResources& operator=(const PluginResources&) = delete;

    // The skin image registry on the bus; null without one.
    static ISkinImages* SkinImagesOn(Services::CServicesManager* bus);

    // Counts an account in: makes the controller (modules looked for in folder) when there is none,
    // and acquires the pictures from skin when none are held.
    void AddUser(const CZELString& folder, ISkinImages* skin);
    // Counts an account out; true for the last, which gives the pictures back to skin (when there is
    // one), forgets them and destroys the controller.
    bool RemoveUser(ISkinImages* skin);
    int Users() const { return users; }

    // Switches the controller's language; nothing without a controller.
    void ChangeLanguage(const CZELString& language);
    // Text number in the current language; the built-in table's without a controller.
    CZELString Text(int number) const;
    // The registry's index of the picture at position: past the end the last one, -1 when none is held.
    int Image(int position) const;
    int ImageCount() const { return int(images.size()); }
    const std::vector<int>& ImageIds() const { return images; }

private:
    const CZELString prefix;
    const MUI::TextFunction builtIn;
    const wchar_t* const* const pictureNames;
    const int pictureCount;
    int users = 0;
    std::unique_ptr<MUI::CZELWMMUI_Controller> language;
    std::vector<int> images;
};
