#include "ZELCommon/DialogWidthFit.h"

#include "ZELCommon/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DialogWidthFit, CoordinatesScaleDownOnlyWhenTheLayoutIsWider)
{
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
    const LONG listHeight = dropped.bottom - dropped.top;

    // Laid out for 300 pixels, but the combo reaches to 400: that is the width squeezed into 200.
    UI::FitChildrenToWidth(host, 300, 200);
    const RECT buttonRect = TestSupport::RectIn(button, host), comboRect = TestSupport::RectIn(combo, host);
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

// A layout on a wider window (a full-screen dialog on a wide screen): what reaches the layout's right
// margin keeps it, a push button by moving and any other control by growing; the rest stays.
TEST(DialogWidthFit, ControlsAtTheRightMarginFollowAWiderWindow)
{
    ZEL_REQUIRE_DISPLAY();
    HWND host = TestSupport::CreateHostWindow(480, 300);
    ASSERT_NE(host, nullptr);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    struct Case {
        const char* name;
        const wchar_t* kind;
        DWORD style;
        RECT place;
        long expectedLeft, expectedRight;
    } cases[] = {
        {"an edit box to the margin", L"EDIT", WS_BORDER | ES_MULTILINE, {3, 20, 222, 120}, 3, 476},
        {"a label nearly to the margin", L"STATIC", 0, {8, 5, 212, 15}, 8, 466},
        {"a short label", L"STATIC", 0, {8, 130, 100, 140}, 8, 100},
        {"a push button at the margin", L"BUTTON", BS_PUSHBUTTON, {160, 150, 222, 170}, 414, 476},
        {"a check box to the margin", L"BUTTON", BS_AUTOCHECKBOX, {8, 180, 222, 190}, 8, 476},
    };
    std::vector<HWND> children;
    for (const Case& c : cases)
        children.push_back(CreateWindowExW(0, c.kind, L"x", WS_CHILD | WS_VISIBLE | c.style, c.place.left, c.place.top,
                                           c.place.right - c.place.left, c.place.bottom - c.place.top, host, nullptr,
                                           instance, nullptr));
    // Not wider: nothing moves.
    UI::StretchChildrenToWidth(host, 225, 225);
    UI::StretchChildrenToWidth(host, 225, 200);
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(TestSupport::RectIn(children[i], host).right, cases[i].place.right);
    }
    UI::StretchChildrenToWidth(host, 225, 479);
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const RECT rect = TestSupport::RectIn(children[i], host);
        EXPECT_EQ(rect.left, cases[i].expectedLeft);
        EXPECT_EQ(rect.right, cases[i].expectedRight);
        EXPECT_EQ(rect.bottom - rect.top, cases[i].place.bottom - cases[i].place.top);
    }
    DestroyWindow(host);
}
