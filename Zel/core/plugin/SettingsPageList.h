// The page list the program hands an account's page slots (settings, details, search) arrives as an
// untyped pointer; a call without one only asks, and the page made for it is not kept.
#pragma once

namespace UI {
class CZELWMUI_SettingsPan;
}

// Appends page to the list at pages, which owns it from then on; without a list, deletes it.
void AppendSettingsPage(void* pages, UI::CZELWMUI_SettingsPan* page);
