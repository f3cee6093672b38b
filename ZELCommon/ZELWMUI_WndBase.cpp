/*
 * Turns window messages into virtual calls and paints through an off-screen bitmap. Dispatch
 * stores the handle when the window is created, clears it on WM_DESTROY and picks the method for a
 * message; WndProc adds the default processing for what Dispatch leaves. Redraw records a mode in
 * paintMode and invalidates the window, and at the next WM_PAINT PaintWnd reads that mode, draws
 * and sets it back to PaintNone.
 */
#include "ZELCommon/ZELWMUI_WndBase.h"

#include "ZELCommon/ZELWMUI_ControlColours.h"
#include "ZELCommon/ZELWMUI_Gdi.h"

#include <windowsx.h>

namespace UI {

// PaintFull followed by a request for PaintPartial stays PaintFull, since PaintX alone would not
// draw everything that was asked for; PaintNone followed by PaintPartial becomes PaintPartial.
int CombinePaintMode(int current, int requested)
{
    return current == PaintFull ? PaintFull : requested;
}

CZELWMUI_WndBase::CZELWMUI_WndBase() : hwnd(nullptr), paintMode(PaintNone) {}

CZELWMUI_WndBase::CZELWMUI_WndBase(const CZELWMUI_WndBase& other) : hwnd(other.hwnd), paintMode(other.paintMode) {}

CZELWMUI_WndBase& CZELWMUI_WndBase::operator=(const CZELWMUI_WndBase& other)
{
    hwnd = other.hwnd;
    paintMode = other.paintMode;
    return *this;
}

CZELWMUI_WndBase::~CZELWMUI_WndBase()
{
    // A window destroyed earlier has cleared hwnd through WM_DESTROY, so it is not destroyed
    // twice. The derived parts of the object are gone by now, so their overrides do not run for
    // the messages this call sends.
    if (hwnd) DestroyWindow(hwnd);
}

void CZELWMUI_WndBase::OnCreate() {}
void CZELWMUI_WndBase::OnWindowPosChanged(WINDOWPOS*) {}
LRESULT CZELWMUI_WndBase::OnMessage(UINT, WPARAM, LPARAM)
{
    return 1;
}
void CZELWMUI_WndBase::OnCommand(WORD, WORD, HWND) {}
void CZELWMUI_WndBase::OnNotify(HWND, UINT_PTR, UINT, NMHDR*) {}
void CZELWMUI_WndBase::OnDrawItem(UINT, DRAWITEMSTRUCT*) {}
void CZELWMUI_WndBase::OnMeasureItem(UINT, MEASUREITEMSTRUCT*) {}
void CZELWMUI_WndBase::OnTimer(UINT_PTR, TIMERPROC) {}
void CZELWMUI_WndBase::OnKeyDown(int) {}
void CZELWMUI_WndBase::OnKeyUp(int) {}
void CZELWMUI_WndBase::OnChar(wchar_t, LPARAM) {}
void CZELWMUI_WndBase::OnLButtonDown(int, const POINT&) {}
void CZELWMUI_WndBase::OnLButtonUp(int, const POINT&) {}
void CZELWMUI_WndBase::OnMouseMove(int, const POINT&) {}
void CZELWMUI_WndBase::OnSetFocus(HWND) {}
void CZELWMUI_WndBase::OnKillFocus(HWND) {}
int CZELWMUI_WndBase::OnGetDlgCode()
{
    return 0;
}
HBRUSH CZELWMUI_WndBase::OnCtlColor(HDC, HWND)
{
    return nullptr;
}
void CZELWMUI_WndBase::OnClose() {}
void CZELWMUI_WndBase::Paint(HDC) {}
void CZELWMUI_WndBase::PaintX(HDC) {}
HBRUSH CZELWMUI_WndBase::GetBkBrush()
{
    return GetSysColorBrush(COLOR_WINDOW);
}
COLORREF CZELWMUI_WndBase::GetTextColor()
{
    return RGB(0, 0, 0);
}

BOOL CZELWMUI_WndBase::IsVisible() const
{
    return IsWindowVisible(hwnd);
}

HWND CZELWMUI_WndBase::Parent() const
{
    return GetParent(hwnd);
}

void CZELWMUI_WndBase::Redraw(int mode)
{
    // The mode is stored before the window is invalidated. The invalidation does not ask for
    // erasing, because WM_ERASEBKGND would raise a partial request to a full one in Dispatch.
    paintMode = CombinePaintMode(paintMode, mode);
    // A null handle would invalidate the whole desktop.
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void CZELWMUI_WndBase::RedrawNow(int mode)
{
    Redraw(mode);
    // UpdateWindow sends WM_PAINT straight to the window procedure, so the drawing is done when
    // this returns.
    if (hwnd) UpdateWindow(hwnd);
}

void CZELWMUI_WndBase::Show(int show)
{
    if (show)
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    else
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_HIDEWINDOW);
}

void CZELWMUI_WndBase::Move(int x, int y)
{
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CZELWMUI_WndBase::Resize(int width, int height)
{
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void CZELWMUI_WndBase::MoveAndResize(int x, int y, int width, int height)
{
    SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

void CZELWMUI_WndBase::MoveAndResize(const RECT& rect)
{
    MoveAndResize(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void CZELWMUI_WndBase::UpInZOrder()
{
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

int CZELWMUI_WndBase::GetClientWidth() const
{
    RECT client = {};
    GetClientRect(hwnd, &client);
    return client.right - client.left;
}

int CZELWMUI_WndBase::GetClientHeight() const
{
    RECT client = {};
    GetClientRect(hwnd, &client);
    return client.bottom - client.top;
}

void CZELWMUI_WndBase::PaintWnd()
{
    PAINTSTRUCT ps;
    // BeginPaint also marks the window as up to date. Dispatch reports WM_PAINT as handled, so
    // without this call the system would go on asking for the same paint.
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        // PaintNone takes the full route as well: it is the mode found here when the system asks
        // for a paint that no Redraw announced.
        if (paintMode == PaintPartial) {
            PaintX(dc);
        } else {
            RECT client = {};
            GetClientRect(hwnd, &client);
            // A zero-sized client gets no bitmap (none can be made) and has nothing to show.
            MemoryBitmapDC memory(dc, client.right, client.bottom);
            if (memory.IsValid()) {
                HDC back = memory.Get();
                POINT origin = {0, 0};
                // For a client area at screen position (100, 50) the origin becomes (-100, -50),
                // so with an 8 by 8 pattern the top left pixel shows pattern pixel (4, 2), the one
                // the screen grid has there.
                ClientToScreen(hwnd, &origin);
                POINT previousOrigin;
                // The background brush lines up with the screen, so neighbouring windows that share
                // a patterned brush join seamlessly.
                SetBrushOrgEx(back, -origin.x, -origin.y, &previousOrigin);
                FillRect(back, &client, GetBkBrush());
                // The origin is put back before Paint runs, so brushes used there are not shifted
                // by the window's place on the screen.
                SetBrushOrgEx(back, previousOrigin.x, previousOrigin.y, nullptr);
                ::SetTextColor(back, GetTextColor());
                SetBkMode(back, TRANSPARENT);
                Paint(back);
                // The whole bitmap is offered, but the context from BeginPaint clips the copy to
                // the area that needs painting.
                BitBlt(dc, 0, 0, client.right, client.bottom, back, 0, 0, SRCCOPY);
            }
        }
        EndPaint(hwnd, &ps);
    }
    // Reset last, and also when no context was given. The mode of a Redraw made inside Paint or
    // PaintX is cleared here too, so the WM_PAINT it causes takes the full route.
    paintMode = PaintNone;
}

LRESULT CZELWMUI_WndBase::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (Dispatch(window, message, wParam, lParam, &result)) return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

bool CZELWMUI_WndBase::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
        // Stored before OnCreate, because overrides use the handle at once, as a scrolling window
        // does to set up its bar. The result stays 0, which for WM_CREATE lets the creation go on.
        hwnd = window;
        OnCreate();
        return true;
    case WM_DESTROY:
        // The handle is dropped while the window is still being torn down, so the destructor finds
        // nothing left to destroy. Returning false leaves the message to the default processing as
        // well.
        hwnd = nullptr;
        return false;
    case WM_PAINT:
        PaintWnd();
        return true;
    case WM_ERASEBKGND:
        // Erasing is asked for when old content can no longer be relied on, and PaintX would not
        // cover all of it, so the next paint must be full. The result 1 tells the system that the
        // background needs no more work.
        paintMode = PaintFull;
        *result = 1;
        return true;
    case WM_WINDOWPOSCHANGED:
        // Set directly, without invalidating: the mode only decides how the next paint is drawn.
        // As the message is reported handled, DefWindowProcW does not derive WM_SIZE and WM_MOVE
        // from it, so reactions to a new size belong in OnWindowPosChanged.
        paintMode = PaintFull;
        OnWindowPosChanged((WINDOWPOS*)lParam);
        return true;
    case WM_GETDLGCODE:
        *result = OnGetDlgCode();
        return true;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        HDC dc = (HDC)wParam;
        HWND control = (HWND)lParam;
        HBRUSH brush = OnCtlColor(dc, control);
        if (!brush) brush = DefaultControlColours(message, dc, control, GetBkBrush(), GetTextColor());
        *result = (LRESULT)brush;
        return true;
    }
    case WM_COMMAND:
        OnCommand(HIWORD(wParam), LOWORD(wParam), (HWND)lParam);
        return true;
    case WM_NOTIFY: {
        NMHDR* header = (NMHDR*)lParam;
        if (header) OnNotify(header->hwndFrom, header->idFrom, header->code, header);
        return true;
    }
    case WM_DRAWITEM:
        OnDrawItem((UINT)wParam, (DRAWITEMSTRUCT*)lParam);
        return true;
    case WM_MEASUREITEM:
        OnMeasureItem((UINT)wParam, (MEASUREITEMSTRUCT*)lParam);
        return true;
    case WM_TIMER:
        OnTimer(wParam, (TIMERPROC)lParam);
        return true;
    case WM_KEYDOWN:
        OnKeyDown((int)wParam);
        return true;
    case WM_KEYUP:
        OnKeyUp((int)wParam);
        return true;
    case WM_CHAR:
        OnChar((wchar_t)wParam, lParam);
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
        // These macros keep the sign: with the mouse captured and one pixel left of the window,
        // the low word 0xFFFF gives -1, where LOWORD would give 65535.
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The class asks for double clicks, which take the place of a quick second press: it is a
        // press like any other here, or a button tapped twice would count once.
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
            OnLButtonDown((int)wParam, point);
        else if (message == WM_LBUTTONUP)
            OnLButtonUp((int)wParam, point);
        else
            OnMouseMove((int)wParam, point);
        return true;
    }
    case WM_SETFOCUS:
        OnSetFocus((HWND)wParam);
        return true;
    case WM_KILLFOCUS:
        OnKillFocus((HWND)wParam);
        return true;
    case WM_CLOSE:
        // The default processing would destroy the window. Reported as handled, the message leaves
        // that decision to the OnClose override.
        OnClose();
        return true;
    default:
        // An override that returns 0 claims the message, and the window then answers 0. A non-zero
        // value only means unhandled and is not passed on as the answer.
        return OnMessage(message, wParam, lParam) == 0;
    }
}

}  // namespace UI
