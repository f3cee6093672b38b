#include "Handheld/FittedMessageBox.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The system's message box numbers its text control so.
const int kTextId = 0xFFFF;
// How the text control draws once laid out again: a word wider than a line broken as an edit
// control breaks it, rather than cut at the control's edge.
const UINT kTextFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
const UINT kPlace = SWP_NOZORDER | SWP_NOACTIVATE;

// The hook of the call on this thread whose box is still to come.
thread_local HHOOK t_waiting = nullptr;

std::wstring TextOf(HWND window)
{
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, &text[0], int(text.size()))));
    return text;
}

RECT RectIn(HWND box, HWND control)
{
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The size text takes in control's font: on one line, or wrapped to width by format.
SIZE Measure(HWND control, const std::wstring& text, int width, UINT format)
{
    HDC dc = GetDC(control);
    HFONT font = HFONT(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT rect = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), int(text.size()), &rect, format | DT_CALCRECT);
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// The parts the system shows (the box itself is not visible yet), the buttons left to right.
struct Parts {
    HWND text = nullptr;
    HWND icon = nullptr;
    std::vector<HWND> buttons;
};

Parts FindParts(HWND box)
{
    Parts parts;
    parts.text = GetDlgItem(box, kTextId);
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (!(style & WS_VISIBLE) || child == parts.text) continue;
        wchar_t kind[16] = L"";
        GetClassNameW(child, kind, 16);
        if (_wcsicmp(kind, L"Button") == 0)
            parts.buttons.push_back(child);
        else if (_wcsicmp(kind, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && SendMessageW(child, STM_GETICON, 0, 0))
            parts.icon = child;
    }
    std::sort(parts.buttons.begin(), parts.buttons.end(),
              [box](HWND a, HWND b) { return RectIn(box, a).left < RectIn(box, b).left; });
    return parts;
}

// A text taller than the work area leaves room for: a read-only text box stands in its place and
// scrolls it.
void ShowScrollingText(HWND box, HWND text, const std::wstring& content, const RECT& place)
{
    SetWindowPos(text, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top, kPlace);
    std::wstring lines;  // a text box breaks lines at CR LF alone
    for (wchar_t c : content) {
        if (c == L'\n' && (lines.empty() || lines.back() != L'\r')) lines += L'\r';
        lines += c;
    }
    HWND edit = CreateWindowExW(0, L"EDIT", lines.c_str(), WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                                place.left, place.top, place.right - place.left, place.bottom - place.top, box, nullptr,
                                HINSTANCE(GetWindowLongPtrW(box, GWLP_HINSTANCE)), nullptr);
    if (!edit) return;
    SendMessageW(edit, WM_SETFONT, WPARAM(SendMessageW(text, WM_GETFONT, 0, 0)), FALSE);
    ShowWindow(text, SW_HIDE);
}

// The buttons in rows of perRow from top down, each row centred across width.
void PlaceButtons(const std::vector<HWND>& buttons, int width, int top, SIZE size, int perRow, int gap)
{
    const int count = int(buttons.size());
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow, inRow = std::min(perRow, count - row * perRow);
        const int left = (width - (inRow * size.cx + (inRow - 1) * gap)) / 2 + (i % perRow) * (size.cx + gap);
        SetWindowPos(buttons[size_t(i)], nullptr, left, top + row * (size.cy + gap), size.cx, size.cy, kPlace);
    }
}

void FitToWorkArea(HWND box)
{
    const Parts parts = FindParts(box);
    if (!parts.text || parts.buttons.empty()) return;
    RECT work = {}, frame = {}, client = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(box, &frame);
    GetClientRect(box, &client);
    // Every gap is half a line of the box's font, so that it follows the density.
    const int pad = std::max(2, int(Measure(parts.text, L"0", 0, DT_SINGLELINE).cy) / 2);
    const RECT button = RectIn(box, parts.buttons[0]);
    const int buttonHeight = button.bottom - button.top;
    int caption = 0;
    for (HWND b : parts.buttons) caption = std::max(caption, int(Measure(b, TextOf(b), 0, DT_SINGLELINE).cx) + 2 * pad);
    if (frame.left >= work.left && frame.top >= work.top && frame.right <= work.right && frame.bottom <= work.bottom &&
        caption <= button.right - button.left)
        return;

    // As wide as the system made it, or as the buttons' captions need, within the work area. When
    // the buttons do not fit in a row as the system sized them, each is as wide as the widest caption
    // needs, in as many rows as that takes.
    const int edgeX = frame.right - frame.left - client.right, edgeY = frame.bottom - frame.top - client.bottom;
    const int count = int(parts.buttons.size());
    int buttonWidth = std::max(caption, int(button.right - button.left));
    const int width = std::min(int(work.right - work.left - edgeX),
                               std::max(int(client.right), count * buttonWidth + (count + 1) * pad));
    if (count * buttonWidth + (count + 1) * pad > width)
        buttonWidth = std::min(std::max(caption, (width - (count + 1) * pad) / count), std::max(1, width - 2 * pad));
    const int perRow = std::max(1, std::min(count, (width - pad) / (buttonWidth + pad)));
    const int rows = (count + perRow - 1) / perRow;
    const int buttonsHeight = rows * buttonHeight + (rows - 1) * pad;

    // The icon and the text side by side, a gap above them, one above the buttons and one below.
    // The icon gives way where beside it the text would have less than two thirds of the width.
    const RECT icon = parts.icon ? RectIn(box, parts.icon) : RECT{};
    const int iconWidth = icon.right - icon.left;
    const bool iconShows = parts.icon && 3 * (width - iconWidth - 3 * pad) >= 2 * width;
    if (parts.icon && !iconShows) ShowWindow(parts.icon, SW_HIDE);
    const int iconHeight = iconShows ? int(icon.bottom - icon.top) : 0;
    const int textLeft = pad + (iconShows ? iconWidth + pad : 0);
    const int textWidth = std::max(1, width - textLeft - pad);
    const std::wstring text = TextOf(parts.text);
    SetWindowLongW(parts.text, GWL_STYLE, GetWindowLongW(parts.text, GWL_STYLE) | SS_EDITCONTROL);
    const int textHeight = Measure(parts.text, text, textWidth, kTextFormat).cy;
    const int room = int(work.bottom - work.top) - edgeY - 3 * pad - buttonsHeight;
    const bool scrolls = std::max(iconHeight, textHeight) > room;
    const int block = scrolls ? std::max(1, room) : std::max(iconHeight, textHeight);
    if (iconShows)
        SetWindowPos(parts.icon, nullptr, pad, pad + std::max(0, (block - iconHeight) / 2), 0, 0, kPlace | SWP_NOSIZE);
    if (scrolls)
        ShowScrollingText(box, parts.text, text, RECT{textLeft, pad, textLeft + textWidth, pad + block});
    else
        SetWindowPos(parts.text, nullptr, textLeft, pad + (block - textHeight) / 2, textWidth, textHeight, kPlace);
    PlaceButtons(parts.buttons, width, 2 * pad + block, SIZE{buttonWidth, buttonHeight}, perRow, pad);
    const int boxWidth = width + edgeX, boxHeight = 3 * pad + block + buttonsHeight + edgeY;
    SetWindowPos(box, nullptr, work.left + std::max(0, int(work.right - work.left - boxWidth) / 2),
                 work.top + std::max(0, int(work.bottom - work.top - boxHeight) / 2), boxWidth, boxHeight, kPlace);
}

bool IsMessageBox(HWND window)
{
    wchar_t kind[16] = L"";
    GetClassNameW(window, kind, 16);
    return wcscmp(kind, L"#32770") == 0 && GetDlgItem(window, kTextId);
}

// After each message a window of this thread handled: once the box's WM_INITDIALOG has returned,
// the system has laid it out, and it shows only after that.
LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam)
{
    const HHOOK hook = t_waiting;
    const LRESULT next = CallNextHookEx(hook, code, wParam, lParam);
    const CWPRETSTRUCT* handled = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && hook && handled->message == WM_INITDIALOG && IsMessageBox(handled->hwnd)) {
        // One box per call: the hook goes before the layout's own messages.
        UnhookWindowsHookEx(hook);
        t_waiting = nullptr;
        FitToWorkArea(handled->hwnd);
    }
    return next;
}

}  // namespace

int FittedMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    const HHOOK outer = t_waiting;
    t_waiting = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, text, caption, type);
    if (t_waiting) UnhookWindowsHookEx(t_waiting);
    t_waiting = outer;
    return answer;
}
