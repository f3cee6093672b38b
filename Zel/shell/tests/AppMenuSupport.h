// The program's popup menus as a test sees them on the screen: the menu windows shown, keys pressed
// in them from a driving thread, and whether an item's text comes near the menu's right frame.
#pragma once

#include "ZELCommon/tests/WindowScreenshot.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace AppTest {

const wchar_t kMenuClass[] = L"ZELMENUWNDCLASS";

// The menu windows shown now, the newest (top) first.
inline std::vector<HWND> MenuWindows()
{
    std::vector<HWND> found;
    for (HWND window = FindWindowExW(nullptr, nullptr, kMenuClass, nullptr); window;
         window = FindWindowExW(nullptr, window, kMenuClass, nullptr))
        if (IsWindowVisible(window)) found.push_back(window);
    return found;
}

// The first menu window shown within the time, or null.
inline HWND WaitForMenu(DWORD milliseconds = 5000)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 10) {
        std::vector<HWND> shown = MenuWindows();
        if (!shown.empty()) return shown[0];
        Sleep(10);
    }
    return nullptr;
}

inline void Press(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 0);
    PostMessageW(window, WM_KEYUP, key, 0);
}

// True when inner lies wholly within outer.
inline bool Within(const RECT& inner, const RECT& outer)
{
    RECT both = {};
    IntersectRect(&both, &inner, &outer);
    return EqualRect(&both, &inner) != FALSE;
}

// Pixels of the text's colour within clear of the menu's right frame. The selected row is filled in
// the text's colour (its text drawn in another), its rounded corners too: its lines, and a few
// around them (band), are not read.
inline int TextNearTheRightFrame(const TestSupport::Image& menu, uint32_t text, int frame, int clear, int band)
{
    std::vector<bool> filled(size_t(menu.height), false);
    for (int y = 0; y < menu.height; ++y)
        if (menu.At(frame + band / 3, y) == text)
            for (int around = std::max(0, y - band); around <= std::min(menu.height - 1, y + band); ++around)
                filled[size_t(around)] = true;
    int touching = 0;
    for (int y = 0; y < menu.height; ++y) {
        if (filled[size_t(y)]) continue;
        for (int x = menu.width - frame - clear; x < menu.width - frame; ++x) touching += menu.At(x, y) == text;
    }
    return touching;
}

}  // namespace AppTest
