// The system's message box kept inside the screen's work area. The system lays a box out for a
// desktop's wide screen: on a handheld's narrow one its text runs past both edges and its buttons
// past the right one. The box stays the system's own (its answers, keys, owner and modality); once
// it has laid itself out, and before it shows, a box that reaches past the work area, or a button
// narrower than its caption, is laid out again: the buttons in a row across the bottom (in more rows
// when one cannot hold them), the text wrapped to the width left beside the icon (a word longer than a
// line broken inside it; the icon gives way on a screen too narrow for both), the box as tall as
// that takes and centred in the work area. A text too tall for the work area scrolls in a
// read-only text box in its place. User-interface thread.
#pragma once

#include "Handheld/HandheldApi.h"

#include <windows.h>

extern "C" {
// MessageBoxW(owner, text, caption, type), the box fitted to the work area.
HANDHELD_API int FittedMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
}
