// The captions of the title strip's done and cancel buttons. On the device the shell writes them in
// the system's language; here the program hands over its own language's texts, so the strip speaks
// the language the program shows. Until then, and for an empty text, "OK" and "Cancel".
#pragma once

#include "Handheld/HandheldApi.h"

// The captions of the done (IDOK) and cancel (IDCANCEL) buttons; null or empty keeps the default.
HANDHELD_API void HandheldSetTitleButtonTexts(const wchar_t* done, const wchar_t* cancel);
// The caption of the button (IDOK or IDCANCEL) as the strip writes it, cut to capacity.
HANDHELD_API void HandheldGetTitleButtonText(int button, wchar_t* out, int capacity);
