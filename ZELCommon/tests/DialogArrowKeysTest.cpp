// The rule that gives a modal dialog's direction keys to moving between its controls.
#include "ZELCommon/DialogArrowKeys.h"

#include <gtest/gtest.h>

using UI::DialogArrowKeyMove;
using UI::DialogArrowMove;

TEST(DialogArrowKeys, MoveWhereTheControlLeavesTheKeys)
{
    const UINT button = DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, check = DLGC_BUTTON;
    const UINT field = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    struct Case {
        const char* name;
        WPARAM key;
        UINT code;
        bool idleUpDown;
        DialogArrowMove move;
    } cases[] = {
        {"Down on a button", VK_DOWN, button, false, DialogArrowMove::Next},
        {"Right on a check box", VK_RIGHT, check, false, DialogArrowMove::Next},
        {"Up on a check box", VK_UP, check, false, DialogArrowMove::Previous},
        {"Left on a button", VK_LEFT, button, false, DialogArrowMove::Previous},
        {"Down in a one-line field", VK_DOWN, field, true, DialogArrowMove::Next},
        {"Up in a one-line field", VK_UP, field, true, DialogArrowMove::Previous},
        {"Left in a one-line field moves its caret", VK_LEFT, field, true, DialogArrowMove::None},
        {"Right in a one-line field moves its caret", VK_RIGHT, field, true, DialogArrowMove::None},
        {"Down in a text of many lines", VK_DOWN, field, false, DialogArrowMove::None},
        {"Down in a list", VK_DOWN, DLGC_WANTARROWS | DLGC_WANTCHARS, false, DialogArrowMove::None},
        {"Down past a list's last row", VK_DOWN, DLGC_WANTARROWS | DLGC_WANTCHARS, true, DialogArrowMove::Next},
        {"Right in a list at its end", VK_RIGHT, DLGC_WANTARROWS | DLGC_WANTCHARS, true, DialogArrowMove::None},
        {"Down on the tab strip", VK_DOWN, DLGC_WANTALLKEYS, false, DialogArrowMove::None},
        {"Down in a group of option buttons", VK_DOWN, DLGC_BUTTON | DLGC_RADIOBUTTON, false, DialogArrowMove::None},
        {"another key", VK_RETURN, button, false, DialogArrowMove::None},
        {"Tab", VK_TAB, field, true, DialogArrowMove::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogArrowKeyMove(c.key, c.code, c.idleUpDown), c.move);
    }
}
