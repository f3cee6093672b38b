// The colours a window gives its controls when it has none of its own choosing: fields that take
// text stand out from the page in the system's field colours, and whatever is disabled (a control,
// or the label that names a disabled control) is written in the system's grey on the page.
//
// A label names the control beside it as dialogs lay them out: a check box or radio button
// without a caption is named by the label right after it, any other control but a push button
// (which carries its own caption) by the label right before it. Such a box has nothing to draw its
// focus round: while it has the keyboard's focus, its label is written in the selection's colours.
#pragma once

#include "ZELCommon/ZELCommonApi.h"

#include <windows.h>

namespace UI {

// The control a text label names, null when label is no text label or names none.
ZELCOMMON_API HWND LabelledControl(HWND label);

// True when control, or the control it labels, is disabled.
ZELCOMMON_API bool LooksDisabled(HWND control);

// The answer to a WM_CTLCOLOR* message (edit, list box, dialog, scroll bar, static) of control
// for a window whose page is painted with pageBrush and written in textColour. The brush's origin
// lines up with the screen so that a patterned page joins the window's own.
ZELCOMMON_API HBRUSH DefaultControlColours(UINT message, HDC dc, HWND control, HBRUSH pageBrush,
                                           COLORREF textColour);

}  // namespace UI
