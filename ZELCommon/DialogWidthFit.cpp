#include "ZELCommon/DialogWidthFit.h"

#include "ZELCommon/PaneLayout.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace UI {

int FitToWidth(int x, int designed, int width)
{
    if (designed <= 0 || width >= designed) return x;
    return MulDiv(x, std::max(width, 0), designed);
}

namespace {

RECT ChildRect(HWND window, HWND child)
{
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A combo box's window height includes its drop-down list: sizing it by its closed height would
// leave the list no room.
int FullHeight(HWND child, const RECT& rect)
{
    wchar_t kind[16] = L"";
    GetClassNameW(child, kind, 16);
    if (lstrcmpiW(kind, L"ComboBox") == 0) {
        RECT dropped = {};
        if (SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped)))
            return std::max<LONG>(dropped.bottom - dropped.top, rect.bottom - rect.top);
    }
    return rect.bottom - rect.top;
}

// How a static control lays out its text, as DrawText flags; false for one that shows no text or
// cuts it short by design (an ellipsis).
bool StaticTextFormat(LONG style, UINT& format)
{
    if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS | SS_WORDELLIPSIS)) return false;
    switch (style & SS_TYPEMASK) {
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT: format = (style & SS_CENTERIMAGE) ? DT_SINGLELINE : DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format = DT_SINGLELINE; break;
    default: return false;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    return true;
}

// The size the control's text takes in its own font, at most width wide when it wraps.
SIZE TextSize(HWND control, const std::wstring& text, UINT format, int width)
{
    RECT needed = {0, 0, width, 0};
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, HGDIOBJ(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), int(text.size()), &needed, format | DT_EXPANDTABS | DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return SIZE{needed.right, needed.bottom};
}

std::wstring WindowText(HWND control)
{
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) return std::wstring();
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, &text[0], length + 1)));
    return text;
}

bool IsPushButton(HWND child)
{
    wchar_t kind[16] = L"";
    GetClassNameW(child, kind, 16);
    const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
    return lstrcmpiW(kind, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// What a date picker needs to show its date whole beside its check box and drop button, its frame
// included; 0 for any other control.
int ContentWidth(HWND child)
{
    wchar_t kind[32] = L"";
    GetClassNameW(child, kind, 32);
    SIZE ideal = {};
    if (lstrcmpiW(kind, DATETIMEPICK_CLASSW) != 0 || !SendMessageW(child, DTM_GETIDEALSIZE, 0, LPARAM(&ideal)))
        return 0;
    RECT window = {}, client = {};
    GetWindowRect(child, &window);
    GetClientRect(child, &client);
    return int(ideal.cx) + (window.right - window.left) - client.right;
}

// A label's text and format; false for any other control.
bool LabelText(HWND child, std::wstring& text, UINT& format)
{
    wchar_t kind[16] = L"";
    GetClassNameW(child, kind, 16);
    if (lstrcmpiW(kind, L"Static") != 0 || !StaticTextFormat(GetWindowLongW(child, GWL_STYLE), format)) return false;
    text = WindowText(child);
    return !text.empty();
}

}  // namespace

void FitChildrenToWidth(HWND window, int designed, int width)
{
    int reach = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        reach = std::max<int>(reach, ChildRect(window, child).right);
    if (width <= 0 || reach <= width) return;
    // The template's own right margin is squeezed with the controls, so the last one keeps some.
    designed = std::max(designed, reach);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT rect = ChildRect(window, child);
        const int left = FitToWidth(rect.left, designed, width);
        const int right = FitToWidth(rect.right, designed, width);
        SetWindowPos(child, nullptr, left, rect.top, right - left, FullHeight(child, rect),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void WidenSpan(int& left, int& right, int designed, int width)
{
    if (designed <= 0 || width <= designed) return;
    if (designed - right > designed / 16) return;
    const int extra = width - designed;
    if (2 * left >= designed) left += extra;
    right += extra;
}

void WidenChildrenToWidth(HWND window, int designed, int width)
{
    // A control reaching past the template (or squeezed to the window already) sets the margin.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        designed = std::max<int>(designed, ChildRect(window, child).right);
    if (designed <= 0 || width <= designed) return;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT rect = ChildRect(window, child);
        int left = rect.left, right = rect.right;
        WidenSpan(left, right, designed, width);
        if (left == rect.left && right == rect.right) continue;
        SetWindowPos(child, nullptr, left, rect.top, right - left, FullHeight(child, rect),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void FitPaneToWidth(HWND window, int designed, int width)
{
    FitChildrenToWidth(window, designed, width);
    std::vector<HWND> children;
    std::vector<PaneLayout::Item> items;
    std::vector<std::wstring> texts;
    std::vector<UINT> formats;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        PaneLayout::Item item = {ChildRect(window, child), PaneLayout::Field, 0};
        std::wstring text;
        UINT format = 0;
        if (LabelText(child, text, format)) {
            item.kind = PaneLayout::Label;
            item.textWidth = TextSize(child, text, DT_SINGLELINE | (format & DT_NOPREFIX), 0).cx;
        } else if (IsPushButton(child)) {
            item.kind = PaneLayout::PushButton;
        } else {
            item.minWidth = ContentWidth(child);
        }
        children.push_back(child);
        items.push_back(item);
        texts.push_back(text);
        formats.push_back(format);
    }
    const std::vector<PaneLayout::Item> before = items;
    PaneLayout::Stretch(items, designed, width);
    PaneLayout::WidenLabelColumns(items);
    // A label still narrower than its text takes the lines it wraps to, where its row has room.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != PaneLayout::Label) continue;
        const RECT& rect = items[i].rect;
        const SIZE needed = TextSize(children[i], texts[i], formats[i], rect.right - rect.left);
        if (needed.cy > rect.bottom - rect.top) PaneLayout::GrowLabel(items, i, needed.cy);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const RECT& rect = items[i].rect;
        if (EqualRect(&rect, &before[i].rect)) continue;
        const int height = rect.bottom - rect.top == before[i].rect.bottom - before[i].rect.top
                               ? FullHeight(children[i], rect)
                               : rect.bottom - rect.top;
        SetWindowPos(children[i], nullptr, rect.left, rect.top, rect.right - rect.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace UI
