// DatePickerKeys: Space on a date picker that may hold no date gives it today's date when it holds
// none (the arrows then change it) and takes the date it holds: what tapping the picker's box does.
// Not every picker takes the key itself, and without it the keys alone could never give a date not
// stored yet. The picker's own procedure is kept as a property of its window. Header only.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace UI {

inline constexpr wchar_t kDatePickerProcedure[] = L"ZelDatePickerProcedure";

inline LRESULT CALLBACK DatePickerKeysProc(HWND picker, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(picker, kDatePickerProcedure));
    if (message == WM_KEYDOWN && wParam == VK_SPACE) {
        SYSTEMTIME date = {};
        if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0, LPARAM(&date)) == GDT_VALID) {
            SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, LPARAM(&date));
        } else {
            GetLocalTime(&date);
            SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&date));
        }
        return 0;
    }
    if (message == WM_CHAR && wParam == L' ') return 0;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(picker, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(picker, kDatePickerProcedure);
    }
    return CallWindowProcW(previous, picker, message, wParam, lParam);
}

// Once per picker; a second call does nothing.
inline void TakeSpaceOnDatePicker(HWND picker)
{
    if (!picker || GetPropW(picker, kDatePickerProcedure)) return;
    // The property first: the new procedure may run as soon as it is set.
    SetPropW(picker, kDatePickerProcedure, reinterpret_cast<HANDLE>(GetWindowLongPtrW(picker, GWLP_WNDPROC)));
    SetWindowLongPtrW(picker, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DatePickerKeysProc));
}

}  // namespace UI
