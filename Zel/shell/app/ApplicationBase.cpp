/*
 * Feeds the main window's messages to the application object's virtual operations. MainWindowProc
 * finds the object through the pointer kept in the window's user data, and Dispatch picks the
 * operation. The messages handled here mostly go on to DefWindowProcW afterwards; creation and
 * destruction end in Dispatch. WndProc receives WM_CLOSE and whatever the switch does not name.
 */
#include "Zel/shell/app/ApplicationBase.h"

#include "Zel/shell/ZelResources.h"

#include <commctrl.h>

CApplicationBase::CApplicationBase() : instance(nullptr), mainWindow(nullptr), menuBar(nullptr), start(nullptr), activation() {}

CApplicationBase::~CApplicationBase()
{
    // The start record is read here, so it must outlive the application object.
    if (instance && start) UnregisterClassW(start->windowClass, instance);
}

void CApplicationBase::OnCreate() {}
void CApplicationBase::FocusContactList() {}
void CApplicationBase::Layout(int, int, int) {}
void CApplicationBase::OnCommand(int, int, HWND) {}
void CApplicationBase::InitServices() {}
void CApplicationBase::OnActivate(WPARAM, LPARAM) {}
void CApplicationBase::OnSettingChange() {}
void CApplicationBase::RemoveTrayIcon() {}
void CApplicationBase::OnPowerState(const wchar_t*) {}

LRESULT CApplicationBase::WndProc(UINT, WPARAM, LPARAM)
{
    return 1;
}

LRESULT CALLBACK CApplicationBase::MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The pointer comes back from void* as a CApplicationBase*, so the creator of the window
        // must pass exactly that type, not a pointer to another base.
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    CApplicationBase* application = reinterpret_cast<CApplicationBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!application) return DefWindowProcW(window, message, wParam, lParam);
    return application->Dispatch(window, message, wParam, lParam);
}

void CApplicationBase::SetSoftKey(int index, int command, const wchar_t* text, bool enabled)
{
    // Without a bar, before its creation or after WM_DESTROY, the call does nothing.
    if (!menuBar) return;
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = const_cast<wchar_t*>(text ? text : L"");
    SendMessageW(menuBar, TB_SETBUTTONINFOW, WPARAM(command), LPARAM(&info));
    TBBUTTONINFOW state = {};
    state.cbSize = sizeof state;
    // With TBIF_BYINDEX wParam is a position; the text above went by command id, so index and
    // command must name the same key.
    state.dwMask = TBIF_STATE | TBIF_BYINDEX;
    state.fsState = enabled ? TBSTATE_ENABLED : 0;
    SendMessageW(menuBar, TB_SETBUTTONINFOW, WPARAM(index), LPARAM(&state));
}

void CApplicationBase::OnWindowCreate(HWND window)
{
    // Stored first because InitServices below runs before the window's creation call has returned.
    mainWindow = window;
    activation = SHACTIVATEINFO();
    activation.size = sizeof activation;
    // Loaded only to learn whether the resource exists; the bar gets the menu by its id.
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_SOFTKEYS));
    if (menu) {
        DestroyMenu(menu);
        SHMENUBARINFO bar = {};
        bar.size = sizeof bar;
        bar.parent = window;
        bar.flags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON;
        bar.menuId = IDR_SOFTKEYS;
        bar.resourceModule = instance;
        if (SHCreateMenuBar(&bar)) {
            menuBar = bar.bar;
            SetSoftKey(0, IDM_SOFTKEY_LEFT, L"", false);
            SetSoftKey(1, IDM_SOFTKEY_RIGHT, L"", false);
        }
    }
    InitServices();
}

LRESULT CApplicationBase::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnWindowCreate(window);
        return 0;
    case WM_DESTROY:
        if (menuBar) DestroyWindow(menuBar);
        menuBar = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // For example, lParam 0x014000F0 gives width 240 and height 320.
        Layout(int(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_ACTIVATE:
        SHHandleWMActivate(window, wParam, lParam, &activation, 0);
        OnActivate(wParam, lParam);
        break;
    case WM_SETFOCUS:
        FocusContactList();
        break;
    case WM_CLOSE:
        // WndProc's result is ignored, so it cannot stop the closing: DefWindowProcW then destroys
        // the window.
        RemoveTrayIcon();
        // The application's own part (signing off) runs while the window still stands.
        WndProc(message, wParam, lParam);
        break;
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(window, wParam, lParam, &activation);
        if (wParam == SETTINGCHANGE_RESET || wParam == SPI_SETSIPINFO) OnSettingChange();
        break;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        // A null hwndInsertAfter is HWND_TOP, and counts only when SWP_NOZORDER is absent.
        if (menuBar && !(position->flags & SWP_NOZORDER) && position->hwndInsertAfter == nullptr)
            ShowWindow(menuBar, SW_SHOW);
        break;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        break;
    default:
        // A non-zero result is dropped, and the sender gets DefWindowProcW's instead.
        if (WndProc(message, wParam, lParam) == 0) return 0;
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
