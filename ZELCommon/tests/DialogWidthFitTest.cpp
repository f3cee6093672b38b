/*
 * Checks how a dialog's horizontal layout adapts to a window narrower or wider than its design,
 * first as plain numbers and then on real Win32 controls. Squeezing scales positions in
 * proportion, while widening stretches or moves what reaches the right margin. Each window test
 * measures a combo's dropped list before and after the change, then calls the function again to
 * show that controls already adapted stay put.
 */
#include "ZELCommon/DialogWidthFit.h"

#include "ZELCommon/tests/UiTestSupport.h"

#include <gtest/gtest.h>

TEST(DialogWidthFit, CoordinatesScaleDownOnlyWhenTheLayoutIsWider)
{
    // The scale is width / designed, applied only when designed is positive and exceeds width.
    // With 273 squeezed into 234, 7 becomes 6; with 300 into 200, 100 gives 66.67 and rounds to
    // 67. A designed width of zero or less leaves x as it is, so nothing is divided by zero.
    struct Case {
        const char* name;
        int x, designed, width, expected;
    } cases[] = {
        {"a layout that fits stays", 150, 200, 240, 150},
        {"as wide as the window stays", 240, 240, 240, 240},
        {"the right edge comes to the window's", 273, 273, 234, 234},
        {"a margin shrinks in proportion", 7, 273, 234, 6},
        {"the left edge stays", 0, 273, 234, 0},
        {"rounded to the nearest", 100, 300, 200, 67},
        {"no designed width", 80, 0, 40, 80},
        {"a negative designed width", 80, -5, 40, 80},
        {"no room at all", 80, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UI::FitToWidth(c.x, c.designed, c.width), c.expected);
    }
}

TEST(DialogWidthFit, ChildrenComeWithinTheWidthAndAComboKeepsItsList)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(200, 200);
    ASSERT_NE(host, nullptr);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND button = CreateWindowExW(0, L"BUTTON", L"B", WS_CHILD | WS_VISIBLE, 20, 10, 280, 20, host, nullptr,
                                  instance, nullptr);
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 40, 400, 150,
                                 host, nullptr, instance, nullptr);
    RECT dropped = {};
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped));
    // A combo's window height sets the room for its list, yet its closed window rectangle covers
    // just the field. Resizing it with that closed height would cut the list off, so the dropped
    // height is taken before the fit for comparison.
    const LONG listHeight = dropped.bottom - dropped.top;

    // Laid out for 300 pixels, but the combo reaches to 400: that is the width squeezed into 200.
    UI::FitChildrenToWidth(host, 300, 200);
    const RECT buttonRect = TestSupport::RectIn(button, host), comboRect = TestSupport::RectIn(combo, host);
    // With 400 as the real extent the scale is one half, so the button's 20..300 becomes 10..150.
    // Scaling from the template's 300 would leave the combo's right edge at 267, outside the
    // window.
    EXPECT_EQ(buttonRect.left, 10);
    EXPECT_EQ(buttonRect.right, 150);
    EXPECT_EQ(buttonRect.bottom - buttonRect.top, 20);
    EXPECT_EQ(comboRect.left, 0);
    EXPECT_EQ(comboRect.right, 200);
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, listHeight);

    // Controls that fit stay, even under a template wider than the window.
    UI::FitChildrenToWidth(host, 300, 200);
    EXPECT_EQ(TestSupport::RectIn(button, host).left, 10);
    EXPECT_EQ(TestSupport::RectIn(button, host).right, 150);
    EXPECT_EQ(TestSupport::RectIn(combo, host).right, 200);
    DestroyWindow(host);
}

TEST(DialogWidthFit, OnAWiderWindowTheControlsAtTheRightMarginKeepIt)
{
    // Going from 300 to 600 adds 300 pixels. A span of 3..296 keeps its left edge and its margin
    // of 4, ending at 596, whereas 260..296 keeps its width of 36 and shifts to 560..596. A span
    // ending at 140 is too far from the margin to take part.
    struct Case {
        const char* name;
        int left, right, designed, width, expectedLeft, expectedRight;
    } cases[] = {
        {"a field under its label grows", 3, 296, 300, 600, 3, 596},
        {"a field beside its label grows", 142, 300, 300, 600, 142, 600},
        {"a button at the row's end moves", 260, 296, 300, 600, 560, 596},
        {"a label short of the margin stays", 10, 140, 300, 600, 10, 140},
        {"a window no wider changes nothing", 3, 296, 300, 300, 3, 296},
        {"a narrower window is the squeeze's", 3, 296, 300, 200, 3, 296},
        {"no designed width", 3, 296, 0, 600, 3, 296},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WidenSpan changes both edges in place, so it works on copies of the case's values.
        int left = c.left, right = c.right;
        UI::WidenSpan(left, right, c.designed, c.width);
        EXPECT_EQ(left, c.expectedLeft);
        EXPECT_EQ(right, c.expectedRight);
    }
}

TEST(DialogWidthFit, AFieldAtTheMarginTakesTheWiderWindowAndAComboKeepsItsList)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(600, 200);
    ASSERT_NE(host, nullptr);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND label = CreateWindowExW(0, L"STATIC", L"L", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, host, nullptr,
                                 instance, nullptr);
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 120, 10, 176, 150,
                                 host, nullptr, instance, nullptr);
    RECT dropped = {};
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped));
    const LONG listHeight = dropped.bottom - dropped.top;

    UI::WidenChildrenToWidth(host, 300, 600);
    EXPECT_EQ(TestSupport::RectIn(label, host).right, 110);
    const RECT comboRect = TestSupport::RectIn(combo, host);
    EXPECT_EQ(comboRect.left, 120);
    EXPECT_EQ(comboRect.right, 596);
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, listHeight);

    // A control already past the template (squeezed to a narrower window) sets the margin instead.
    UI::WidenChildrenToWidth(host, 300, 400);
    // The combo already ends at 596, beyond both 300 and 400, so there is no extra width to hand
    // out.
    EXPECT_EQ(TestSupport::RectIn(combo, host).right, 596);
    DestroyWindow(host);
}
