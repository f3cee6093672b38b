#include "ZELCommon/ZELWMUI_ControlColours.h"

#include "ZELCommon/WindowClass.h"

#include <initializer_list>

namespace UI {

namespace {

// The label's look as last painted (greyed, marked as the focus): a label repaints when its control
// changes state.
const wchar_t kLabelGreyProperty[] = L"ZELLabelGrey";
const wchar_t kLabelFocusProperty[] = L"ZELLabelFocus";

bool IsTextLabel(HWND window)
{
    if (!IsWindowOfClass(window, L"Static")) return false;
    DWORD type = DWORD(GetWindowLongW(window, GWL_STYLE)) & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
}

bool IsUncaptionedBox(HWND window)
{
    if (!IsWindowOfClass(window, L"Button") || GetWindowTextLengthW(window) > 0) return false;
    DWORD type = DWORD(GetWindowLongW(window, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsPushButton(HWND window)
{
    if (!IsWindowOfClass(window, L"Button")) return false;
    DWORD type = DWORD(GetWindowLongW(window, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// A box without a caption draws its focus round the caption it lacks, that is round nothing: its
// label shows the focus instead, as far as the system shows focus at all.
bool ShowsFocusForBox(HWND box)
{
    return IsUncaptionedBox(box) && GetFocus() == box && !(SendMessageW(box, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
}

// The labels that may name control: the one before it and, for a box without a caption, the one after.
void RepaintLabelsOf(HWND control)
{
    for (HWND label : {GetWindow(control, GW_HWNDPREV), GetWindow(control, GW_HWNDNEXT)}) {
        if (!label || LabelledControl(label) != control) continue;
        bool grey = !IsWindowEnabled(control);
        bool painted = GetPropW(label, kLabelGreyProperty) != nullptr;
        bool focus = ShowsFocusForBox(control);
        bool paintedFocus = GetPropW(label, kLabelFocusProperty) != nullptr;
        if (grey != painted || focus != paintedFocus) InvalidateRect(label, nullptr, TRUE);
    }
}

}  // namespace

HWND LabelledControl(HWND label)
{
    if (!IsTextLabel(label)) return nullptr;
    HWND before = GetWindow(label, GW_HWNDPREV);
    if (IsUncaptionedBox(before)) return before;
    // A push button carries its own caption: a text before it is no label of it.
    HWND after = GetWindow(label, GW_HWNDNEXT);
    if (after && !IsWindowOfClass(after, L"Static") && !IsPushButton(after)) return after;
    return nullptr;
}

bool LooksDisabled(HWND control)
{
    if (!IsWindowEnabled(control)) return true;
    HWND named = LabelledControl(control);
    return named && !IsWindowEnabled(named);
}

HBRUSH DefaultControlColours(UINT message, HDC dc, HWND control, HBRUSH pageBrush, COLORREF textColour)
{
    RepaintLabelsOf(control);
    // A field the user types into or picks from: the system's field colours, apart from the page.
    if ((message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) && IsWindowEnabled(control)) {
        ::SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetBkMode(dc, OPAQUE);
        return GetSysColorBrush(COLOR_WINDOW);
    }
    bool grey = LooksDisabled(control);
    if (IsTextLabel(control)) {
        if (grey)
            SetPropW(control, kLabelGreyProperty, HANDLE(1));
        else
            RemovePropW(control, kLabelGreyProperty);
        HWND named = LabelledControl(control);
        if (named && ShowsFocusForBox(named)) {
            SetPropW(control, kLabelFocusProperty, HANDLE(1));
            ::SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
            SetBkMode(dc, OPAQUE);
            return GetSysColorBrush(COLOR_HIGHLIGHT);
        }
        RemovePropW(control, kLabelFocusProperty);
    }
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
    ::SetTextColor(dc, grey ? GetSysColor(COLOR_GRAYTEXT) : textColour);
    SetBkMode(dc, TRANSPARENT);
    return pageBrush;
}

}  // namespace UI
