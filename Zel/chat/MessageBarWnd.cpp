/*
 * Hosts the smiley strip and two picture buttons, and acts as a small dialog for them. OnCreate
 * makes all three children and Layout alone sizes and shows them, so a change of size, settings or
 * pack has to end in Layout. Focus comes in through OnSetFocus, moves on WM_NEXTDLGCTL in
 * OnMessage, and leaves for the neighbouring control of the parent.
 */
#include "Zel/chat/MessageBarWnd.h"

#include "Zel/chat/settings/MessageWindowSettings.h"
#include "Zel/shell/app/GuiResources.h"

#include <new>
#include <vector>

namespace {
const int kImageSmilies = 43, kImageSend = 28;

HBRUSH SkinBrush()
{
    HBRUSH brush = GuiBackgroundBrush();
    return brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

}

// Adding 48, half of 96, rounds to the nearest pixel: at 131 dpi 5288 / 96 gives 55, where the
// exact width is 54.58.
int CMessageBarWnd::ButtonWidth() { return (g_HIDPI_LogPixelsX * 40 + 48) / 96; }

CMessageBarWnd::CMessageBarWnd(MessageWindowSettings* settings, IMessageBarObserver* observer)
    : settings(settings), observer(observer), picker(nullptr), smilies(nullptr), send(nullptr)
{
}

CMessageBarWnd::~CMessageBarWnd()
{
    delete picker;
    delete smilies;
    delete send;
}

void CMessageBarWnd::OnCreate()
{
    UI::CZELWMUI_Wnd::OnCreate();
    // A placeholder size; Layout gives the children their real places.
    RECT rect = {0, 0, 1, 1};
    picker = CreateGridPicker(hwnd, rect, this);
    smilies = CreateImageButton(hwnd, rect, kImageSmilies);
    send = CreateImageButton(hwnd, rect, kImageSend);
    Layout();
}

void CMessageBarWnd::Layout()
{
    // There is nothing to place until OnCreate has made the picker.
    if (!hwnd || !picker) return;
    RECT client;
    GetClientRect(hwnd, &client);
    int w = ButtonWidth();
    bool showSmilies = settings && settings->barSmileyButton, showSend = settings && settings->barSendButton;
    // Each button takes one pixel less than its width, so neighbours overlap by one pixel. With a
    // client 240 wide and buttons of 40, the picker ends at 162, smilies covers 161 to 201 and
    // send 200 to 240.
    int a = showSmilies ? w - 1 : 0, b = showSend ? w - 1 : 0;
    int h = client.bottom - client.top + 1;
    int pickerRight = client.right - a - b;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // With smilies off the strip would stand empty.
    const UINT shown = picker->HasPack() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    SetWindowPos(*picker, nullptr, client.left, client.top, pickerRight - client.left, h, flags | shown);
    int x = pickerRight - 1;
    if (smilies)
        SetWindowPos(*smilies, nullptr, x, client.top, w, h, flags | (showSmilies ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (showSmilies) x += w - 1;
    if (send) SetWindowPos(*send, nullptr, x, client.top, w, h, flags | (showSend ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// The shown children, left to right, form the focus order. A step that stays within them is made
// here; otherwise the focus goes to the parent's next or previous tab stop.
LRESULT CMessageBarWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NEXTDLGCTL) return UI::CZELWMUI_Wnd::OnMessage(message, wParam, lParam);
    std::vector<HWND> children;
    for (HWND child : {Picker(), SmiliesButton(), SendButton()})
        if (child && IsWindowVisible(child)) children.push_back(child);
    HWND focus = GetFocus();
    int at = -1;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == focus) at = int(i);
    if (at >= 0 && lParam) return 0;  // the focused child keeps the focus
    int next = at < 0 ? -1 : wParam == 0 ? at + 1 : at - 1;
    if (at >= 0 && next >= 0 && next < int(children.size())) {
        SetFocus(children[size_t(next)]);
        return 0;
    }
    // Past either end: the dialog's neighbouring control.
    HWND parent = Parent();
    // With no other tab stop this gives the bar itself, and the focus then stays where it is.
    HWND neighbour = GetNextDlgTabItem(parent, hwnd, wParam != 0 || lParam != 0);
    if (neighbour && neighbour != hwnd) SetFocus(neighbour);
    return 0;
}

// The direction is told from where the focus came: only the tab stop just before the bar counts as
// forwards. Anything else, a null previous included, enters at the last shown child.
void CMessageBarWnd::OnSetFocus(HWND previous)
{
    HWND before = GetNextDlgTabItem(Parent(), hwnd, TRUE);
    if (previous && previous == before) {
        // Entered forwards: the first shown child (the strip hides while smilies are off).
        for (HWND child : {Picker(), SmiliesButton(), SendButton()})
            if (child && IsWindowVisible(child)) {
                SetFocus(child);
                return;
            }
        return;
    }
    // Entered backwards: the last shown child.
    for (HWND child : {SendButton(), SmiliesButton(), Picker()})
        if (child && IsWindowVisible(child)) {
            SetFocus(child);
            return;
        }
}

// Tab and Enter stop here; other characters, those the strip sends up included, go on to the
// parent.
void CMessageBarWnd::OnChar(wchar_t character, LPARAM keyData)
{
    if (character == L'\t' || character == L'\r') return;
    SendMessageW(Parent(), WM_CHAR, character, keyData);
}

void CMessageBarWnd::OnCommand(WORD notifyCode, WORD, HWND control)
{
    // 0 is the click code of a button. The button is told by its window handle, not by its id.
    if (notifyCode != 0 || !observer || !control) return;
    if (control == SmiliesButton()) observer->OnSmiliesButton(this);
    else if (control == SendButton()) observer->OnSendButton(this);
}

void CMessageBarWnd::OnPickerItem(int item)
{
    if (observer) observer->OnPickerItem(this, item);
}

HBRUSH CMessageBarWnd::GetBkBrush() { return SkinBrush(); }

// Null when memory or the window could not be had; otherwise the caller owns the bar.
CMessageBarWnd* CreateMessageBar(HWND parent, const RECT& rect, MessageWindowSettings* settings,
                                 IMessageBarObserver* observer)
{
    CMessageBarWnd* bar = new (std::nothrow) CMessageBarWnd(settings, observer);
    if (!bar) return nullptr;
    if (!bar->Create(GetModuleHandleW(nullptr), parent, WS_VISIBLE | WS_TABSTOP, rect)) {
        delete bar;
        return nullptr;
    }
    return bar;
}
