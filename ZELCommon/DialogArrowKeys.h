// DialogArrowKeys: the handheld's direction keys move between a modal dialog's controls in the
// order Tab takes. The dialog manager moves them within a control's group instead, which reaches
// labels and the soft-key bar (the focus then shows nowhere) and skips the controls of other
// groups; and a one-line field, or a list at its end, takes Up and Down and does nothing with them,
// so a user without a Tab key could not leave it. A control that uses the keys itself (a list, a
// drop-down list, a slider, the tab strip) keeps them, and so does a group of option buttons.
#pragma once

#include "ZELCommon/ZELCommonApi.h"

#include <windows.h>

namespace UI {

enum class DialogArrowMove { None, Next, Previous };

// What key does with the focus on a control that answers dlgCode to WM_GETDLGCODE; idleUpDown
// when the control would do nothing with Up or Down: a single-line field of its own (not a combo
// box's, nor a number's with arrows), a list with no row beyond the focused one that way.
ZELCOMMON_API DialogArrowMove DialogArrowKeyMove(WPARAM key, UINT dlgCode, bool idleUpDown);

// Takes the direction keys of the dialogs run modally on this thread while it lives.
class ZELCOMMON_API DialogArrowKeys {
public:
    DialogArrowKeys();
    ~DialogArrowKeys();
    DialogArrowKeys(const DialogArrowKeys&) = delete;
    DialogArrowKeys& operator=(const DialogArrowKeys&) = delete;

private:
    HHOOK hook;
};

}  // namespace UI
