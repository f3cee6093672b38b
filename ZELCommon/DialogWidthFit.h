// Templates are laid out in dialog units for the device's font. Under a wider font (a desktop's
// stand-in face) a dialog comes out wider than the screen it fills and its right-hand controls are
// cut off. The fit squeezes the controls sideways, positions and widths alike in proportion, so that
// none reaches past the width the window is given; a window whose controls all fit is left as it is,
// even where the template's right margin does not.
// The other way round, a full-screen dialog laid out for a narrow screen fills a wider one: the
// controls that reach the template's right margin keep that margin, so a field beside or under its
// label takes the width the window has instead of half of it.
#pragma once

#include "ZELCommon/ZELCommonApi.h"

#include <windows.h>

namespace UI {

// A horizontal coordinate of a layout designed wide, on a window width wide: scaled down when the
// layout is wider, as it is otherwise. A designed width of 0 or less leaves x as it is.
ZELCOMMON_API int FitToWidth(int x, int designed, int width);

// Fits the window's child controls, laid out for a window designed pixels wide (or wider where a
// control reaches further), into width pixels when any of them reaches past it.
ZELCOMMON_API void FitChildrenToWidth(HWND window, int designed, int width);

// A control's span [left, right) of a layout designed wide, on a window width wider: a control that
// reaches within a sixteenth of designed of its right edge keeps its right margin, growing when it
// starts in the left half and moving when it starts in the right half (a button at the end of a
// row); any other control, or any window not wider, keeps its span.
ZELCOMMON_API void WidenSpan(int& left, int& right, int designed, int width);

// WidenSpan for each of the window's child controls.
ZELCOMMON_API void WidenChildrenToWidth(HWND window, int designed, int width);

// A tabbed dialog's page, laid out for designed pixels, in a page area width wide once its texts are
// set: squeezed as above when narrower, stretched to the area when wider, and its labels given the
// room their texts take (see PaneLayout.h).
ZELCOMMON_API void FitPaneToWidth(HWND window, int designed, int width);

}  // namespace UI
