// Message boxes on a handheld's screen, for the window tests of the layer and of the modules that
// show boxes: the work area set to a handheld's, and what of a box would not be seen there. Header
// only, like the display check.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace MessageBoxFitTest {

// The work area of this process (under Wine it is the process's own) is a handheld's portrait screen,
// 240 x 320 at 96 dpi and in proportion at the system's density, for the life of the object.
class HandheldWorkArea {
public:
    HandheldWorkArea()
    {
        HDC screen = GetDC(nullptr);
        const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &old, 0);
        area = {0, 0, (240 * dpi + 48) / 96, (320 * dpi + 48) / 96};
        set = SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0) != FALSE;
    }
    ~HandheldWorkArea()
    {
        if (set) SystemParametersInfoW(SPI_SETWORKAREA, 0, &old, 0);
    }
    HandheldWorkArea(const HandheldWorkArea&) = delete;
    HandheldWorkArea& operator=(const HandheldWorkArea&) = delete;

    bool IsSet() const { return set; }
    RECT Area() const { return area; }

private:
    RECT old = {};
    RECT area = {};
    bool set = false;
};

inline std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + ".." + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

inline std::wstring TextOf(HWND window)
{
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, &text[0], int(text.size()))));
    return text;
}

// The size text needs in control's font, wrapped to width with format.
inline SIZE Needed(HWND control, const std::wstring& text, int width, UINT format)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, HFONT(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT rect = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), int(text.size()), &rect, format | DT_CALCRECT);
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// What of the message box would not be seen in work, one line each; empty when all of it shows:
// the box inside work, each visible control inside the box's client area, no two buttons over each
// other, each caption and the text within their controls. A text too tall for the screen may
// stand in a scrolling text box instead.
inline std::vector<std::string> Misfits(HWND box, const RECT& work)
{
    std::vector<std::string> misfits;
    RECT frame = {}, client = {};
    GetWindowRect(box, &frame);
    GetClientRect(box, &client);
    if (frame.left < work.left || frame.top < work.top || frame.right > work.right || frame.bottom > work.bottom)
        misfits.push_back("box " + Describe(frame) + " outside the work area " + Describe(work));
    std::vector<RECT> buttons;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT rect = {};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
        wchar_t kind[16] = L"";
        GetClassNameW(child, kind, 16);
        const std::string name = std::string(kind, kind + wcslen(kind)) + " " + std::to_string(GetDlgCtrlID(child));
        if (rect.left < 0 || rect.top < 0 || rect.right > client.right || rect.bottom > client.bottom)
            misfits.push_back(name + " " + Describe(rect) + " outside the client area " + Describe(client));
        const std::wstring text = TextOf(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (_wcsicmp(kind, L"Button") == 0) {
            for (const RECT& other : buttons) {
                RECT both = {};
                if (IntersectRect(&both, &rect, &other)) misfits.push_back(name + " over another button");
            }
            buttons.push_back(rect);
            if (Needed(child, text, 0, DT_SINGLELINE).cx > width) misfits.push_back(name + " narrower than its caption");
        } else if (_wcsicmp(kind, L"Static") == 0 && (style & SS_TYPEMASK) == SS_LEFT && !text.empty()) {
            UINT format = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS;
            if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
            if (style & SS_EDITCONTROL) format |= DT_EDITCONTROL;
            const SIZE needed = Needed(child, text, width, format);
            if (needed.cx > width || needed.cy > height)
                misfits.push_back(name + " text needs " + std::to_string(needed.cx) + " x " +
                                  std::to_string(needed.cy) + ", has " + std::to_string(width) + " x " +
                                  std::to_string(height));
        } else if (_wcsicmp(kind, L"Edit") == 0 && !(style & WS_VSCROLL)) {
            misfits.push_back(name + " holds the text without a scroll bar");
        }
    }
    return misfits;
}

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

}  // namespace MessageBoxFitTest
