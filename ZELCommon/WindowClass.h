// Whether a window is of a class, by the class's name, letter case ignored (as the system names
// them). Header only.
#pragma once

#include <windows.h>

inline bool IsWindowOfClass(HWND window, const wchar_t* name)
{
    // The longest name asked for, "msctls_trackbar32", needs more than 16 units.
    wchar_t cls[32] = L"";
    return window && GetClassNameW(window, cls, 32) > 0 && lstrcmpiW(cls, name) == 0;
}
