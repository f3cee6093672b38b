/*
 * Subclasses a window to give it a title strip with an optional button, cut from the top of its
 * client area, and to keep a soft-key bar at its bottom. Attach stores a State in a window
 * property and installs FrameProc, which finds that State at each message and passes most messages
 * on to the previous procedure. WM_NCCALCSIZE sets the strip's height, on which painting and hit
 * testing then rely. The State is freed at WM_NCDESTROY.
 */
#include "Handheld/ShellFrame.h"

#include "Handheld/ShellDrawing.h"
#include "Handheld/ShellUiLayout.h"
#include "Handheld/TitleButtonTexts.h"

#include <windowsx.h>

namespace ShellFrame {

namespace {

const wchar_t kProperty[] = L"ZelShellFrame";

// The strip in window coordinates (GetWindowDC), above the client area.
RECT StripInWindow(HWND window, const State& state)
{
    // The strip is found from the client area's place in the window. With the window at (100,
    // 100), the client origin at (103, 129) on the screen, a client width of 200 and a strip
    // height of 26, it runs from (3, 3) to (203, 29).
    RECT windowRect = {}, client = {};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT strip;
    strip.left = origin.x - windowRect.left;
    strip.right = strip.left + client.right;
    strip.bottom = origin.y - windowRect.top;
    strip.top = strip.bottom - state.stripHeight;
    return strip;
}

RECT StripOnScreen(HWND window, const State& state)
{
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    RECT strip = StripInWindow(window, state);
    OffsetRect(&strip, windowRect.left, windowRect.top);
    return strip;
}

RECT ButtonOnScreen(HWND window, const State& state)
{
    RECT strip = StripOnScreen(window, state);
    // The layout gives the button relative to the strip's corner, so it is moved by the strip's
    // screen position.
    RECT button = ShellLayout::TitleButtonRect(strip.right - strip.left, strip.bottom - strip.top,
                                               ShellDrawing::ScreenDpi());
    OffsetRect(&button, strip.left, strip.top);
    return button;
}

void PaintStrip(HWND window, const State& state)
{
    if (!state.titleStrip || state.stripHeight <= 0) return;
    HDC windowDC = GetWindowDC(window);
    if (!windowDC) return;
    RECT strip = StripInWindow(window, state);
    {
        // The inner block ends the buffer's life, and so copies it to the window, before the
        // window DC is released.
        ShellDrawing::BufferedPaint buffer(windowDC, strip);
        HDC dc = buffer.Get();
        ShellDrawing::Fill(dc, strip, COLOR_ACTIVECAPTION);
        int dpi = ShellDrawing::ScreenDpi();
        RECT button = {0, 0, 0, 0};
        if (state.button) {
            button = ShellLayout::TitleButtonRect(strip.right - strip.left, strip.bottom - strip.top, dpi);
            OffsetRect(&button, strip.left, strip.top);
        }
        RECT title = strip;
        title.left += ShellLayout::Scale(6, dpi);
        // Without a button its rectangle stays empty and the title keeps the strip's full width.
        if (button.right > button.left) title.right = button.left - ShellLayout::Scale(4, dpi);
        wchar_t text[256] = L"";
        InternalGetWindowText(window, text, 256);  // no message: the window may refuse WM_GETTEXT
        ShellDrawing::Text(dc, title, text, COLOR_CAPTIONTEXT, DT_LEFT);
        if (button.right > button.left) {
            if (state.buttonPressed) ShellDrawing::Fill(dc, button, COLOR_HIGHLIGHT);
            ShellDrawing::Frame(dc, button, COLOR_CAPTIONTEXT);
            wchar_t caption[64] = L"";
            HandheldGetTitleButtonText(state.button, caption, 64);
            ShellDrawing::Text(dc, button, caption, state.buttonPressed ? COLOR_HIGHLIGHTTEXT : COLOR_CAPTIONTEXT,
                               DT_CENTER);
        }
    }
    ReleaseDC(window, windowDC);
}

// Takes the strip from the client rectangle that the previous procedure has just calculated. When
// the WPARAM is nonzero, that is the first rectangle of NCCALCSIZE_PARAMS; otherwise lParam points
// to the rectangle itself.
void ReserveStrip(HWND window, State& state, WPARAM calculateValid, LPARAM lParam)
{
    RECT* client = calculateValid ? &((NCCALCSIZE_PARAMS*)lParam)->rgrc[0] : (RECT*)lParam;
    if (!client) return;
    int wanted = ShellLayout::TitleStripHeight(ShellDrawing::ScreenDpi());
    int room = client->bottom - client->top;
    // Clamped so that the client area can't turn negative: a wanted height of 26 gives 26 in a
    // room of 300, 10 in a room of 10, and 0 when there is no room.
    state.stripHeight = wanted < room ? wanted : (room > 0 ? room : 0);
    client->top += state.stripHeight;
}

bool BarShown(const State& state)
{
    return state.bar && IsWindow(state.bar) && IsWindowVisible(state.bar);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    State* state = Find(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    // Copied because WM_NCDESTROY deletes the state before its last call to the previous
    // procedure.
    WNDPROC previous = state->previous;

    switch (message) {
    case WM_NCCALCSIZE: {
        LRESULT result = CallWindowProcW(previous, window, message, wParam, lParam);
        if (state->titleStrip) ReserveStrip(window, *state, wParam, lParam);
        return result;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE:
    case WM_SETTEXT: {
        // The previous procedure goes first: it may draw its own frame, and for WM_SETTEXT it
        // stores the text that the strip then shows.
        LRESULT result = CallWindowProcW(previous, window, message, wParam, lParam);
        PaintStrip(window, *state);
        return result;
    }
    case WM_NCHITTEST: {
        if (!state->titleStrip) break;
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT strip = StripOnScreen(window, *state);
        if (!PtInRect(&strip, point)) break;
        RECT button = ButtonOnScreen(window, *state);
        // HTOBJECT brings a press on the button back as WM_NCLBUTTONDOWN with that code; HTBORDER
        // makes the rest of the strip inert, so it doesn't drag the window.
        return state->button && PtInRect(&button, point) ? HTOBJECT : HTBORDER;
    }
    case WM_NCLBUTTONDOWN:
        if (state->titleStrip && state->button && wParam == HTOBJECT) {
            state->buttonPressed = true;
            // Capture brings the release here as WM_LBUTTONUP, in client coordinates, even when
            // the pen has left the button.
            SetCapture(window);
            PaintStrip(window, *state);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (state->buttonPressed) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case
            // would otherwise treat the release as a lost capture.
            state->buttonPressed = false;
            ReleaseCapture();
            PaintStrip(window, *state);
            POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(window, &point);
            RECT button = ButtonOnScreen(window, *state);
            // The handler may destroy the window and this state with it: nothing is touched after.
            if (PtInRect(&button, point)) SendMessageW(window, WM_COMMAND, MAKEWPARAM(state->button, BN_CLICKED), 0);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // Capture lost to another window cancels the press without sending a command.
        if (state->buttonPressed && (HWND)lParam != window) {
            state->buttonPressed = false;
            PaintStrip(window, *state);
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        LRESULT result = CallWindowProcW(previous, window, message, wParam, lParam);
        // Runs after the previous procedure, so the bar is set to the new client size and raised
        // above children placed there.
        PlaceBar(window, *state);
        return result;
    }
    case WM_PAINT:
        // Without WS_CLIPCHILDREN the window's own painting would cover the bar.
        if (BarShown(*state)) {
            RECT bar = {};
            GetWindowRect(state->bar, &bar);
            // RedrawWindow takes client coordinates, while GetWindowRect gives screen ones.
            MapWindowPoints(nullptr, window, (POINT*)&bar, 2);
            // Only the window's own update region: the bar still paints itself.
            RedrawWindow(window, &bar, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
        }
        break;
    case WM_NCDESTROY: {
        RemovePropW(window, kProperty);
        // The old procedure goes back before the state is freed, so FrameProc is no longer the
        // window's procedure without its state.
        SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)previous);
        delete state;
        return CallWindowProcW(previous, window, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace

State* Find(HWND window)
{
    return window ? (State*)GetPropW(window, kProperty) : nullptr;
}

State* Attach(HWND window)
{
    // A second subclassing would record FrameProc as its own previous procedure, and messages
    // would then recurse without end.
    if (State* existing = Find(window)) return existing;
    State* state = new State();
    // Set before the procedure is replaced, because FrameProc finds its state through this
    // property and falls back to DefWindowProcW without it.
    if (!SetPropW(window, kProperty, state)) {
        delete state;
        return nullptr;
    }
    state->previous = (WNDPROC)SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)FrameProc);
    if (!state->previous) {
        RemovePropW(window, kProperty);
        delete state;
        return nullptr;
    }
    return state;
}

// Gives the window its parent's or owner's client area, or the work area when it has neither.
// SWP_FRAMECHANGED forces a new WM_NCCALCSIZE, so a strip is reserved even if the size stays the
// same.
void FitToOwner(HWND window)
{
    RECT area = {};
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    HWND owner = (style & WS_CHILD) ? GetParent(window) : GetWindow(window, GW_OWNER);
    const State* ownerState = owner ? Find(owner) : nullptr;
    if (owner && !(style & WS_CHILD) && ownerState && ownerState->fullScreen) {
        // Over a full-screen window, title strip and all: it covers the same place exactly.
        GetWindowRect(owner, &area);
    } else if (owner) {
        GetClientRect(owner, &area);
        // A child is placed in its parent's client coordinates, a popup on the screen.
        if (!(style & WS_CHILD)) MapWindowPoints(owner, nullptr, (POINT*)&area, 2);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void PlaceBar(HWND window, const State& state)
{
    if (!state.bar || !IsWindow(state.bar)) return;
    RECT client = {};
    GetClientRect(window, &client);
    int height = ShellLayout::SoftKeyBarHeight(ShellDrawing::ScreenDpi());
    // In a client area of 240 by 320, a bar of 26 is placed at y 294; one only 20 high gives the
    // bar all 20, at y 0.
    if (height > client.bottom) height = client.bottom;
    SetWindowPos(state.bar, HWND_TOP, 0, client.bottom - height, client.right, height, SWP_NOACTIVATE);
}

}  // namespace ShellFrame
