/*
 * These exported calls stand in for the handheld shell by acting on the caller's own window. The
 * dialog and menu-bar calls check their record, attach a ShellFrame state to the window and then
 * change that state, which the setting-change call looks up again later. The full-screen calls
 * only write and read a log kept under a lock, and the gesture call answers from a one-shot flag.
 * Failures are reported as FALSE, with the last error set where a call itself refuses its
 * arguments.
 */
#include "Handheld/ShellUi.h"

#include "Handheld/ShellFrame.h"
#include "Handheld/SoftKeyBar.h"

#include <atomic>

BOOL WINAPI SHInitDialog(SHINITDLGINFO* info)
{
    if (!info || !IsWindow(info->dialog)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HWND dialog = info->dialog;
    // The flags field counts only when the mask vouches for it; otherwise the dialog gets a plain
    // strip with no button.
    DWORD flags = (info->mask & SHIDIM_FLAGS) ? info->flags : 0;
    ShellFrame::State* state = ShellFrame::Attach(dialog);
    if (!state) return FALSE;
    state->titleStrip = true;
    // With both button flags set, the done button wins, as the strip has one button.
    state->button = (flags & SHIDIF_DONEBUTTON) ? IDOK : (flags & SHIDIF_CANCELBUTTON) ? IDCANCEL : 0;
    if (flags & SHIDIF_SIZEDLGFULLSCREEN) {
        state->fullScreen = true;
        // The title strip takes the place of the dialog's own caption and frame.
        LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
        // The mask is widened before it is inverted, so that style bits above the low 32 are kept.
        SetWindowLongPtrW(dialog, GWL_STYLE, style & ~(LONG_PTR)(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
        LONG_PTR extended = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
        SetWindowLongPtrW(dialog, GWL_EXSTYLE, extended & ~(LONG_PTR)(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE));
        ShellFrame::FitToOwner(dialog);
    } else {
        // Nothing moves here: SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, which is
        // when the strip's height is reserved.
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* info)
{
    if (!info || info->size != sizeof(SHMENUBARINFO) || !IsWindow(info->parent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(info->flags & SHCMBF_HMENU)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    HMENU menu = LoadMenuW(info->resourceModule, MAKEINTRESOURCEW(info->menuId));
    if (!menu) return FALSE;
    ShellFrame::State* state = ShellFrame::Attach(info->parent);
    if (!state) {
        DestroyMenu(menu);
        return FALSE;
    }
    // Create takes the menu over, on failure too, so it must not be destroyed here afterwards.
    HWND bar = SoftKeyBar::Create(info->parent, menu);
    if (!bar) return FALSE;
    state->bar = bar;
    ShellFrame::PlaceBar(info->parent, *state);
    info->bar = bar;
    return TRUE;
}

BOOL WINAPI SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD)
{
    if (!info || info->size != sizeof(SHACTIVATEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (LOWORD(wParam) == WA_INACTIVE) {
        info->active = 0;
        HWND focus = GetFocus();
        // A focus outside the window leaves the earlier lastFocus in place.
        if (focus && (focus == window || IsChild(window, focus))) info->lastFocus = focus;
    } else {
        info->active = 1;
    }
    return TRUE;
}

BOOL WINAPI SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info)
{
    if (!info || info->size != sizeof(SHACTIVATEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (wParam == SPI_SETSIPINFO || wParam == SETTINGCHANGE_RESET) {
        // Find, not Attach: a window the layer does not hold stays unsubclassed and the call still
        // succeeds.
        ShellFrame::State* state = ShellFrame::Find(window);
        if (state && state->fullScreen) ShellFrame::FitToOwner(window);
    }
    return TRUE;
}

BOOL WINAPI SHInitExtraControls(void)
{
    return TRUE;
}

namespace {

SRWLOCK g_fullScreenLock = SRWLOCK_INIT;
ShellFullScreenLog g_fullScreen = {};
std::atomic<bool> g_holdNextPress{false};

}  // namespace

DWORD WINAPI SHRecognizeGesture(SHRGINFO* info)
{
    // The exchange comes last, so a bad record leaves the hold armed, and testing and clearing it
    // are one step.
    if (!info || info->size != sizeof(SHRGINFO) || !g_holdNextPress.exchange(false)) return 0;
    POINT point = info->point;
    if (IsWindow(info->window)) {
        ClientToScreen(info->window, &point);
        SendMessageW(info->window, WM_CONTEXTMENU, WPARAM(info->window), MAKELPARAM(point.x, point.y));
    }
    return (info->flags & SHRG_RETURNCMD) ? GN_CONTEXTMENU : 0;
}

void HandheldHoldNextPress(void)
{
    g_holdNextPress = true;
}

BOOL WINAPI SHFullScreen(HWND window, DWORD flags)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    AcquireSRWLockExclusive(&g_fullScreenLock);
    ++g_fullScreen.calls;
    g_fullScreen.lastWindow = window;
    g_fullScreen.lastFlags = flags;
    if (flags & SHFS_HIDETASKBAR) g_fullScreen.taskBarHidden = TRUE;
    // Showing is tested last and so wins: flags 0x0003 leave taskBarHidden FALSE. The other flags
    // reach only lastFlags.
    if (flags & SHFS_SHOWTASKBAR) g_fullScreen.taskBarHidden = FALSE;
    ReleaseSRWLockExclusive(&g_fullScreenLock);
    return TRUE;
}

void ShellGetFullScreenLog(ShellFullScreenLog* log)
{
    if (!log) return;
    AcquireSRWLockShared(&g_fullScreenLock);
    *log = g_fullScreen;
    ReleaseSRWLockShared(&g_fullScreenLock);
}

void ShellResetFullScreenLog(void)
{
    AcquireSRWLockExclusive(&g_fullScreenLock);
    g_fullScreen = ShellFullScreenLog();
    ReleaseSRWLockExclusive(&g_fullScreenLock);
}
