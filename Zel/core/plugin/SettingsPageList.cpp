/*
 * Takes the page off the caller's hands either way: it is listed or deleted.
 */
#include "Zel/core/plugin/SettingsPageList.h"

#include "ZELCommon/ZELTabDlg_IPan.h"
#include "ZELCommon/ZELWMUI_SettingsPan.h"

void AppendSettingsPage(void* pages, UI::CZELWMUI_SettingsPan* page)
{
    if (pages)
        static_cast<ZELTabDlg::PanList*>(pages)->Add(page);
    else
        delete page;
}
