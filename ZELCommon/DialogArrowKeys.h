// DialogArrowKeys: the handheld's direction keys move between a modal dialog's controls in the
// order Tab takes. The dialog manager moves them within a control's group instead, which reaches
// labels and the soft-key bar (the focus then shows nowhere) and skips the controls of other
// groups; and a one-line field, or a list at its end, takes Up and Down and does nothing with them,
// so a user without a Tab key could not leave it. A control that uses the keys itself (a list, a
// closed drop-down list, a slider, a number with arrows, a group of option buttons) keeps them
// while it has somewhere to go that way, and hands them on at its end, so the keys alone never
// trap the focus; an open drop-down list and the tab strip keep them all.
#pragma once

#include "ZELCommon/ZELCommonApi.h"

#include <windows.h>

namespace UI {

enum class DialogArrowMove { None, Next, Previous };

// What key does with the focus on a control that answers dlgCode to WM_GETDLGCODE; atEnd when the
// control has nothing more that way for the key: a single-line field of its own (not a combo box's,
// nor a number's with arrows) for Up and Down; a list, a closed drop-down list, a slider or a
// number with no row, item or value beyond the current one that way; an option button that is the
// last (first) of its group. Fields, lists, drop-down lists, sliders and numbers keep Left and Right.
ZELCOMMON_API DialogArrowMove DialogArrowKeyMove(WPARAM key, UINT dlgCode, bool atEnd);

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
