// A rectangle filled from one colour at its top edge to another at its bottom edge: the look of the
// skin's menus, selections and account rows.
#pragma once

#include <windows.h>

void FillVerticalGradient(HDC dc, const RECT& box, COLORREF top, COLORREF bottom);
