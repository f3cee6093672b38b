// CContactListCtrl: the window procedure: painting, keys and their moves through the grid,
// stylus, scrolling and timers.
#include "Zel/shell/contactlist/ContactListCtrl.h"

#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/menu/PopupMenuLayout.h"
#include "Handheld/ShellUi.h"
#include "ZELCommon/ZELWMUI_Gdi.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <cstdlib>
#include <vector>

namespace {

// The position in the result is the node's place in the grid, hidden nodes not counted. The
// pointers are good only while the caller holds the lock. A null parent gives an empty list.
std::vector<CCLNode*> VisibleChildren(CCLNode* parent)
{
    std::vector<CCLNode*> children;
    if (parent)
        for (CCLNode* child = parent->firstChild; child; child = child->next)
            if (child->visible) children.push_back(child);
    return children;
}

int IndexOf(const std::vector<CCLNode*>& nodes, CCLNode* node)
{
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == node) return int(i);
    // -1 happens when the node itself is hidden, as the lists searched hold only visible ones. The
    // moves test for it before using the index.
    return -1;
}

bool HasVisibleChildren(CCLNode* node)
{
    // A folded node gives false even if it has children, so the keyboard moves pass over what is
    // not on screen.
    return node->expanded && !VisibleChildren(node).empty();
}

// The scroll bar is the only keeper of the scroll position. Without a window the zeroed structure
// gives 0.
int ScrollPosition(HWND window)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    if (window) GetScrollInfo(window, SB_VERT, &info);
    return info.nPos;
}

// A client rectangle starts at 0, 0, so callers use right and bottom directly as width and height.
// Without a window both are 0.
RECT ClientRect(HWND window)
{
    RECT client = {};
    if (window) GetClientRect(window, &client);
    return client;
}

}  // namespace

LRESULT CALLBACK ContactListWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The control's pointer arrives as the creation parameter and is kept with the window.
        // Messages that come before this, or after OnWindowDestroyed has cleared it, find null and
        // get the default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* control = reinterpret_cast<CContactListCtrl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!control) return DefWindowProcW(window, message, wParam, lParam);
    // The halves are read as signed numbers, as positions can be negative. It matters for the menu
    // key too: its 0xFFFF must become -1, not 65535, for OnContextMenu to recognise it.
    const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        control->OnPaint(dc, ClientRect(window));
        EndPaint(window, &paint);
        return 0;
    }
    // Claims the background as erased. OnPaint covers the whole client area from a bitmap, so
    // erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_WINDOWPOSCHANGED:
        // A mere move or change of stacking order leaves the scroll range as it is, so only a
        // change of size updates it.
        if (!(reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_NOSIZE)) control->UpdateScrollBar();
        break;
    case WM_CONTEXTMENU: control->OnContextMenu(POINT{x, y}); return 0;
    case WM_KEYDOWN: control->OnKeyDown(int(wParam)); break;
    case WM_CHAR: control->OnChar(wchar_t(wParam)); break;
    case WM_TIMER: control->OnTimer(wParam); return 0;
    case WM_VSCROLL: control->OnVScroll(LOWORD(wParam)); return 0;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        control->OnPenDown(x, y);
        break;
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON) control->OnPenMove(y);
        break;
    case WM_LBUTTONUP: control->OnPenUp(x); break;
    case WM_RBUTTONDOWN:
        // A desktop's hold: the item under the button is the one its menu is for.
        SetFocus(window);
        control->SelectAt(x, y);
        break;
    case WM_DESTROY: control->OnWindowDestroyed(); break;
    case WM_LBUTTONDBLCLK: control->OnDoubleClick(x, y); break;
    // Inside a dialog the arrow keys would otherwise move the focus between controls, and the
    // digits would not reach OnChar.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // wParam is the contact's id. Sending the event through the window makes the sound and bubble
    // run on the window's own thread.
    case CContactListCtrl::WM_CONTACT_ONLINE: control->Host().ContactCameOnline(int(wParam)); return 0;
    case CContactListCtrl::WM_CONTACT_OFFLINE: control->Host().ContactWentOffline(int(wParam)); return 0;
    case CContactListCtrl::WM_LIST_REFRESH: control->OnRefresh(); return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CContactListCtrl::OnRefresh()
{
    // Cleared before the work, so that a change arriving during it can ask for another refresh.
    refreshPending = false;
    UpdateScrollBar();
    Invalidate();
}

void CContactListCtrl::OnPaint(HDC target, const RECT& client)
{
    const int width = client.right - client.left, height = client.bottom - client.top;
    // The list is drawn into a bitmap and copied at the end, so half-drawn states are never seen.
    // If the bitmap cannot be made, this paint is skipped.
    UI::MemoryBitmapDC memory(target, width, height);
    if (!memory.IsValid()) return;
    HDC dc = memory.Get();
    HBRUSH background = GuiBackgroundBrush();
    FillRect(dc, &client, background ? background : HBRUSH(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    const int position = ScrollPosition(window);
    {
        // The lock covers just the drawing of the tree; the copy to the screen does not need it.
        CZELLock hold(lock);
        UI::GdiSelection fontSelection(dc, font);
        CCLRootNode* root = CurrentRoot();
        // The tree is laid out from the top of the list and shifted up by the scroll position.
        // Scrolled by 120 with a height of 500, it runs from -120 to 380 in client coordinates.
        RECT area = {0, -position, width, -position + root->GetHeight()};
        root->Paint(dc, area, client, true);
    }
    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
}

void CContactListCtrl::OnKeyDown(int key)
{
    switch (key) {
    case VK_RETURN: {
        CLNodeKind kind = CLRoot;
        int contact = 0;
        bool resized = false;
        {
            CZELLock hold(lock);
            if (!selected) return;
            kind = selected->Kind();
            // A contact opens its chat, which asks the services: after the lock.
            if (kind == CLContact) contact = int(selected->ItemId());
            else resized = selected->OnEnterKey();
        }
        // A header answers Enter under the lock, and the scroll bar is updated only if its size
        // changed. For a contact, only the copied id is used here.
        if (kind == CLContact && owner) owner->OpenChat(contact);
        if (resized) {
            UpdateScrollBar();
            Invalidate();
        }
        return;
    }
    case VK_LEFT: MoveLeft(); break;
    case VK_UP: MoveUp(); break;
    case VK_RIGHT: MoveRight(); break;
    case VK_DOWN: MoveDown(); break;
    default: return;
    }
    // Reached by the arrow keys alone: Enter repaints for itself when needed, and other keys
    // return without a repaint.
    Invalidate();
}

void CContactListCtrl::OnChar(wchar_t character)
{
    // The digit's value is passed as a number, so '7' gives 7. Other characters are ignored here.
    if (character >= L'0' && character <= L'9' && owner) owner->UpdateTopPanel(character - L'0');
}

void CContactListCtrl::OnTimer(UINT_PTR id)
{
    if (id == BlinkTimer) {
        bool anyUnread;
        {
            CZELLock hold(lock);
            blinkPhase = !blinkPhase;
            anyUnread = !unread.empty();
        }
        // The phase flips with each tick, so the idle countdown is restarted on every second one.
        // The host is asked after the lock is left.
        if (blinkPhase && host->DontSleep()) host->ResetIdleTimer();
        // Only unread messages need the new phase drawn; without them the tick costs no repaint.
        if (anyUnread) Invalidate();
    } else if (id == SelectionTimer) {
        // Windows timers repeat until killed, so this one is stopped at its first tick to fire
        // only once.
        if (window) KillTimer(window, SelectionTimer);
        selectionTimer = 0;
        if (owner) owner->PostWake();
    }
}

void CContactListCtrl::OnVScroll(int request)
{
    if (!window) return;
    int position = ScrollPosition(window);
    RECT client = ClientRect(window);
    switch (request) {
    // A line is 20 units scaled to the display, and a page is the height of the window.
    case SB_LINEUP: position -= UI::HIDPI_ScaleY(20); break;
    case SB_LINEDOWN: position += UI::HIDPI_ScaleY(20); break;
    case SB_PAGEUP: position -= client.bottom; break;
    case SB_PAGEDOWN: position += client.bottom; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The message carries only 16 bits of the thumb's place: a list of thousands of contacts
        // is taller than that.
        SCROLLINFO track = {};
        track.cbSize = sizeof track;
        track.fMask = SIF_TRACKPOS;
        GetScrollInfo(window, SB_VERT, &track);
        position = track.nTrackPos;
        break;
    }
    // Other requests, such as the end of a scroll, leave the list where it is and need no repaint.
    default: return;
    }
    SetScrollPos(window, SB_VERT, position, TRUE);
    Invalidate();
}

bool CContactListCtrl::SelectAt(int x, int y)
{
    const int position = ScrollPosition(window);
    RECT client = ClientRect(window);
    CZELLock hold(lock);
    // The tree is tested in list coordinates. A press at y 30 with the list scrolled by 200 looks
    // for the node at 230.
    CCLNode* hit = CurrentRoot()->HitTest(x, y + position, client.right);
    // Hitting the root means empty space, which keeps the selection as it was.
    if (!hit || hit == CurrentRoot()) return false;
    SelectByTap(hit);
    return true;
}

void CContactListCtrl::OnWindowDestroyed()
{
    if (!window) return;
    // The timers are stopped while the handle is still valid, and the stored pointer is cleared so
    // that the window's last messages do not reach the control. The null handle then tells other
    // methods that there is no window.
    KillTimer(window, BlinkTimer);
    KillTimer(window, SelectionTimer);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    window = nullptr;
}

void CContactListCtrl::OnPenDown(int x, int y)
{
    penDown = true;
    penX = x;
    penY = lastPenY = y;
    // Each press starts afresh, so a fold from an earlier tap does not affect a later double tap.
    tapFolded = false;
    if (!SelectAt(x, y)) return;
    Invalidate();
    CLNodeKind kind;
    intptr_t item;
    // The kind and item id are kept instead of the node, because the lock is free while the
    // gesture is watched and the node could be deleted.
    if (!SelectedItem(kind, item)) return;
    // A hold reaches the window as WM_CONTEXTMENU. Only a press that was no hold is a tap, which
    // folds a header on its arrow: a hold there opens the header's menu alone.
    SHRGINFO gesture = {sizeof gesture, window, {x, y}, SHRG_RETURNCMD | SHRG_LONGDELAY};
    if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) return;
    bool folded = false;
    {
        CZELLock hold(lock);
        // The list may have changed while the press was watched: only the node pressed folds.
        if (selected && selected->Kind() == kind && selected->ItemId() == item) folded = selected->OnTap(x);
    }
    // Kept for OnDoubleClick, which may follow as the second press of the same double tap.
    tapFolded = folded;
    if (!folded) return;
    UpdateScrollBar();
    Invalidate();
}

void CContactListCtrl::OnPenMove(int y)
{
    // While a menu is open the pen belongs to it, so the list underneath stays still.
    if (!penDown || menuShown || !window) return;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    // The list moves two pixels for each pixel of the pen, against its direction: from y 100 to 90
    // the position grows by 20. SetScrollInfo keeps the result within the range.
    info.nPos = ScrollPosition(window) + (lastPenY - y) * 2;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    Invalidate();
    lastPenY = y;
}

void CContactListCtrl::OnPenUp(int x)
{
    if (penDown) {
        // In a list 240 wide, a stroke from x 200 to 70 covers 130, and twice that exceeds 240, so
        // the chats open. A distance of exactly 120 does not suffice. Direction does not matter.
        int distance = std::abs(penX - x);
        // A sideways swipe over more than half the list opens the chats.
        if (2 * distance > ClientRect(window).right && !menuShown && owner) owner->ShowChatWindow();
    }
    penDown = false;
    menuShown = false;
}

void CContactListCtrl::OnDoubleClick(int x, int y)
{
    const int position = ScrollPosition(window);
    RECT client = ClientRect(window);
    int contact = 0;
    bool resized = false;
    // The double tap's first press folded or unfolded the header on its arrow: a second fold would
    // undo it.
    const bool folded = tapFolded;
    // The flag is used up here, so that it holds back one double tap only.
    tapFolded = false;
    {
        CZELLock hold(lock);
        if (!selected) return;
        if (selected->Kind() == CLContact) contact = int(selected->ItemId());
        else if (!folded) resized = selected->OnDoubleTap(x, y + position, client.right);
    }
    // 0 means no contact was selected. The chat is opened from the copied id once the lock is
    // left.
    if (contact && owner) owner->OpenChat(contact);
    if (resized) {
        UpdateScrollBar();
        Invalidate();
    }
}

void CContactListCtrl::OnContextMenu(const POINT& point)
{
    CLNodeKind kind;
    intptr_t item;
    if (!SelectedItem(kind, item)) return;
    HWND main = host->MainWindow();
    RECT area = {};
    if (main) GetWindowRect(main, &area);
    POINT anchor = point;
    int alignment = MenuAlignTopCentre;
    RECT row;
    // From the keys the message has no point: the menu opens beside the selected row, below it,
    // or above it when the row lies low, so that the row stays in sight.
    if (point.x == -1 && point.y == -1 && SelectedRowOnScreen(row)) {
        // The larger space wins. With an area from 0 to 320, a row at 40 to 60 has 260 below and
        // 40 above, so the menu goes below; a row at 280 to 300 has 20 against 280, and it goes
        // above.
        const bool below = area.bottom - row.bottom >= row.top - area.top;
        anchor = POINT{(row.left + row.right) / 2, below ? row.bottom : row.top};
        alignment = below ? MenuAlignTopCentre : MenuAlignAboveCentre;
    }
    menuShown = true;
    ShowNodeMenu(kind, item, main, area, anchor, alignment);
}

bool CContactListCtrl::SelectedRowOnScreen(RECT& row)
{
    if (!window) return false;
    const RECT client = ClientRect(window);
    const int before = ScrollPosition(window);
    int position = before, top = 0, bottom = 0, left = 0, right = client.right;
    {
        CZELLock hold(lock);
        // A selected node that is not in the tree shown now has no row to stand beside, and the
        // caller falls back to the message's point.
        if (!selected || !IsInTree(selected)) return false;
        // A selection the pen scrolled away comes back into view first.
        ScrollIntoView(selected, &position, client.bottom);
        selected->GetRect(&top, &bottom);
        // GetRect's bottom is replaced by the node's own height, so that an open header counts as
        // its single row without its children.
        bottom = top + selected->GetOwnHeight();
        if (selected->Kind() == CLContact) {
            // Its cell of the grid its group paints.
            const int cell = client.right / selected->GetColumnCount();
            left = cell * selected->GetColumnIndex();
            right = left + cell;
        }
    }
    if (position != before) {
        SetScrollPos(window, SB_VERT, position, TRUE);
        Invalidate();
        // Read back because the scroll bar may have limited the position asked for, and the row
        // must match what is really shown.
        position = ScrollPosition(window);
    }
    row = RECT{left, top - position, right, bottom - position};
    // A null target window means screen coordinates, which the menu's anchor and area use. The
    // rectangle is converted as its two corner points.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&row), 2);
    return true;
}

// Keyboard moves through the trees; R (columnIndex) is the column a vertical move aims at.

void CContactListCtrl::MoveLeft()
{
    CZELLock hold(lock);
    if (!selected || !selected->parent) return;
    std::vector<CCLNode*> siblings = VisibleChildren(selected->parent);
    int index = IndexOf(siblings, selected);
    CCLNode* target = nullptr;
    // From any column but the first, the move goes to the neighbour on the left. In the first it
    // goes up to the parent, unless that is the root, which has no parent and cannot be selected
    // this way.
    if (selected->GetColumnIndex() > 0 && index > 0) target = siblings[size_t(index - 1)];
    else if (selected->parent->parent) target = selected->parent;
    if (!target) return;
    SelectNode(target);
    columnIndex = target->GetColumnIndex();
}

void CContactListCtrl::MoveRight()
{
    CZELLock hold(lock);
    if (!selected || !selected->parent) return;
    std::vector<CCLNode*> siblings = VisibleChildren(selected->parent);
    int index = IndexOf(siblings, selected);
    // The move stops at the end of a row and at the last node, without going on to the next row.
    if (selected->GetColumnIndex() >= selected->GetColumnCount() - 1 || index < 0 ||
        index + 1 >= int(siblings.size()))
        return;
    CCLNode* target = siblings[size_t(index + 1)];
    SelectNode(target);
    columnIndex = target->GetColumnIndex();
}

void CContactListCtrl::MoveDown()
{
    CZELLock hold(lock);
    if (!selected) return;
    CCLNode* target = nullptr;
    if (HasVisibleChildren(selected)) {
        std::vector<CCLNode*> children = VisibleChildren(selected);
        int n = children.front()->GetColumnCount();
        int firstRow = int(children.size()) < n ? int(children.size()) : n;
        // Enters an open node at the aimed column, limited to what its first row holds. With two
        // children in a grid of three and column 2 aimed at, the second child is taken.
        target = children[size_t(columnIndex < firstRow ? (columnIndex < 0 ? 0 : columnIndex) : firstRow - 1)];
    } else if (selected->parent) {
        std::vector<CCLNode*> siblings = VisibleChildren(selected->parent);
        int index = IndexOf(siblings, selected);
        int n = selected->GetColumnCount();
        int count = int(siblings.size());
        // One row down is n places on. With 5 nodes in 3 columns, index 1 goes to 4; index 2 would
        // go to 5, which does not exist, but a lower row does, so the last node is taken. From
        // index 3 there is no lower row and the search goes on above.
        if (index >= 0 && index + n < count) target = siblings[size_t(index + n)];
        else if (index >= 0 && index / n < (count - 1) / n) target = siblings.back();
        // Climbs until an ancestor has a visible node after it, the nearest first. The root is not
        // tried, as it has no siblings.
        for (CCLNode* ancestor = selected->parent; !target && ancestor && ancestor->parent;
             ancestor = ancestor->parent) {
            std::vector<CCLNode*> around = VisibleChildren(ancestor->parent);
            int at = IndexOf(around, ancestor);
            if (at >= 0 && at + 1 < int(around.size())) target = around[size_t(at + 1)];
        }
    }
    // Past the end of the list the selection wraps round to the first top node.
    if (!target) {
        std::vector<CCLNode*> top = VisibleChildren(CurrentRoot());
        if (top.empty()) return;
        target = top.front();
    }
    // columnIndex is left alone here, so several moves down through shorter rows still aim at the
    // column the user started from.
    SelectNode(target);
}

void CContactListCtrl::MoveUp()
{
    CZELLock hold(lock);
    if (!selected || !selected->parent) return;
    std::vector<CCLNode*> siblings = VisibleChildren(selected->parent);
    int index = IndexOf(siblings, selected);
    int n = selected->GetColumnCount();
    int column = selected->GetColumnIndex();
    // Usually one full row back. If a short row had forced the selection left of the aimed column,
    // the step is shorter to return there: with 3 columns, index 4 in column 1 and aim 2, it is 2,
    // which leads to index 2 in column 2.
    int back = columnIndex > column ? n + column - columnIndex : n;
    CCLNode* target = nullptr;
    if (index >= 0 && index - back >= 0) {
        target = siblings[size_t(index - back)];
        // Going up onto an open node means landing on the last thing shown inside it, since that
        // is what stands directly above on the screen.
        if (HasVisibleChildren(target)) {
            CCLNode* last = target->GetLastVisible();
            // On a shorter last row, step left to the aimed column.
            std::vector<CCLNode*> row = VisibleChildren(last->parent);
            int at = IndexOf(row, last);
            int lastColumn = last->GetColumnIndex();
            if (at >= 0 && lastColumn > columnIndex) at -= lastColumn - (columnIndex < 0 ? 0 : columnIndex);
            target = at >= 0 ? row[size_t(at)] : last;
        }
    } else if (selected->parent->parent) {
        target = selected->parent;
    } else {
        // From the first top node the move wraps to the last visible node. Getting the root back
        // means nothing is visible. Unlike other moves up, this one also resets the aimed column
        // to where it lands.
        target = CurrentRoot()->GetLastVisible();
        if (target == CurrentRoot()) return;
        SelectNode(target);
        columnIndex = target->GetColumnIndex();
        return;
    }
    SelectNode(target);
}
