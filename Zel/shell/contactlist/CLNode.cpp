/*
 * Holds the contact list as a tree of nodes and works out heights, positions, drawing and taps
 * from it on demand. Siblings form a doubly linked list which the parent owns; InsertChild finds a
 * node's place, through a sorted index for contacts and by Compare for other kinds. Painting
 * starts from a node's rectangle and passes each child its own box, while hit testing goes down
 * the same way with coordinates relative to the node. These walks and the height sums skip hidden
 * children and must agree on row heights and columns, or taps land on the wrong row. The nodes
 * share one context for the font height, column count, pictures, clock, unread state and menus,
 * and report expansion to its host so it can be kept.
 */
#include "Zel/shell/contactlist/CLNode.h"

#include "Zel/shell/contactlist/ContactListCtrl.h"
#include "Zel/shell/contactlist/ContactListHost.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Zel/shell/skin/VerticalGradient.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <algorithm>

namespace {

// Column counts end up as divisors, so zero or a negative setting counts as one column.
int Columns(int n)
{
    return n < 1 ? 1 : n;
}

}  // namespace

// The base.

CCLNode::~CCLNode()
{
    // A node owns its children, so deleting one deletes its whole subtree. The node does not
    // unlink itself from its own parent here: to delete one node alone, call RemoveChild on the
    // parent first, or the parent keeps a dangling pointer.
    CCLNode* child = firstChild;
    while (child) {
        // The link has to be read before the delete, since it lies in the child being freed.
        CCLNode* following = child->next;
        delete child;
        child = following;
    }
}

// The font height is taken unscaled and scaled once at the end, so the minimum holds at 96 dpi: a
// font height of 14 gives 18, and 24 gives 22.
int CCLNode::HeaderHeight() const
{
    return UI::HIDPI_ScaleY(std::max(context->fontHeight - 2, 18));
}

// The node's row plus, when open, the full height of each visible child. The node's own visible
// flag is not looked at: callers skip hidden nodes before they ask.
int CCLNode::GetHeight()
{
    int height = GetOwnHeight();
    if (expanded)
        for (CCLNode* child = firstChild; child; child = child->next)
            if (child->visible) height += child->GetHeight();
    return height;
}

// Positions are not stored: the top is found by climbing to the root, which lies at 0, and adding
// at each level the parent's row and the visible siblings before this node. Each call therefore
// walks all those siblings and their subtrees. Whether the parent is open is not checked, so under
// a closed one the result is where the node would lie.
void CCLNode::GetRect(int* top, int* bottom)
{
    int y = 0;
    if (parent) {
        int parentBottom = 0;
        parent->GetRect(&y, &parentBottom);
        y += parent->GetOwnHeight();
        for (CCLNode* sibling = parent->firstChild; sibling && sibling != this; sibling = sibling->next)
            if (sibling->visible) y += sibling->GetHeight();
    }
    *top = y;
    *bottom = y + GetHeight();
}

int CCLNode::GetChildCount()
{
    int count = 0;
    for (CCLNode* child = firstChild; child; child = child->next) ++count;
    return count;
}

// The visible flag adds 1 or 0, so hidden children stay out of the count; GetChildCount includes
// them.
int CCLNode::GetVisibleChildCount()
{
    int count = 0;
    for (CCLNode* child = firstChild; child; child = child->next) count += child->visible;
    return count;
}

// Takes ownership of the node and links it in its sorted place. The node must not be linked under
// a parent already, since its old links are overwritten without being undone.
void CCLNode::InsertChild(CCLNode* node)
{
    node->parent = this;
    CCLNode* before = nullptr;
    CCLNode* last = nullptr;
    // This branch relies on the parent's children all being contacts that came in through the
    // index. With an empty index it finds no neighbours and makes the node the first child,
    // whatever was linked there.
    if (node->Kind() == CLContact) {
        // Contacts go through the index: before the first that sorts after them.
        if (!contactIndex) contactIndex.reset(new ContactIndex);
        // The key is copied into the index, so a later change to what SortKey reads does not move
        // the contact. To sort it again, take it out with RemoveChild and insert it anew.
        ContactSortKey key = static_cast<CCLContactNode*>(node)->SortKey();
        // upper_bound finds the first key strictly greater, so a contact whose key equals others
        // goes after them. With keys 1, 2, 2, 3 a new 2 lands just before the 3.
        auto after = contactIndex->upper_bound(key);
        before = after == contactIndex->end() ? nullptr : after->second;
        // With nothing sorting after it the node goes to the end, and the index's last entry gives
        // the tail without walking the list.
        last = before ? before->prev : (contactIndex->empty() ? nullptr : contactIndex->rbegin()->second);
        // The iterator is kept in the node so that RemoveChild can erase exactly this entry, even
        // among equal keys.
        node->indexEntry = contactIndex->insert(after, {key, node});
        node->indexed = true;
    } else {
        before = firstChild;
        // Compare gets the existing node first and returns 1 when that one belongs after the new
        // node. Anything lower moves on, so ties keep the order of arrival.
        while (before && before->Compare(before, node) < 1) {
            last = before;
            before = before->next;
        }
    }
    node->prev = last;
    node->next = before;
    if (before) before->prev = node;
    if (last) last->next = node;
    else firstChild = node;
}

// Places a node by position instead of by sorting: 0 or less puts it first, 2 puts it after the
// second child, and a position past the end appends it. The contact index is not touched, so
// InsertChild's search for contacts does not see nodes placed here.
void CCLNode::InsertChildAt(int position, CCLNode* node)
{
    node->parent = this;
    if (position <= 0 || !firstChild) {
        node->prev = nullptr;
        node->next = firstChild;
        if (firstChild) firstChild->prev = node;
        firstChild = node;
        return;
    }
    CCLNode* after = firstChild;
    for (int i = 1; i < position && after->next; ++i) after = after->next;
    node->prev = after;
    node->next = after->next;
    if (after->next) after->next->prev = node;
    after->next = node;
}

// Unlinks the node without deleting it, so ownership passes back to the caller. Null or another
// parent's child is refused with false and nothing changes.
bool CCLNode::RemoveChild(CCLNode* node)
{
    if (!node || node->parent != this) return false;
    // The index entry must go together with the links, or a later insertion could take a removed
    // node as its neighbour.
    if (node->indexed && contactIndex) contactIndex->erase(node->indexEntry);
    node->indexed = false;
    if (node->prev) node->prev->next = node->next;
    else firstChild = node->next;
    if (node->next) node->next->prev = node->prev;
    // Clearing the links leaves the node ready to be inserted again; its own children stay
    // attached.
    node->parent = node->next = node->prev = nullptr;
    return true;
}

void CCLNode::PaintSelection(HDC dc, const RECT& row)
{
    FillVerticalGradient(dc, row, GetSchemeColor(9), GetSchemeColor(10));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSchemeColor(11));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Rectangle also fills with the current brush; the null brush leaves the gradient just drawn
    // visible inside the outline.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, row.left, row.top, row.right, row.bottom);
    // The pen has to be out of the device context before it is deleted, as GDI does not free a
    // selected object properly.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Draws only the selection and, if asked, the children one below the other. Subclasses with
// contents of their own pass false for children, draw over the selection and then lay out their
// children themselves.
void CCLNode::Paint(HDC dc, const RECT& rect, const RECT& clip, bool children)
{
    const int own = GetOwnHeight();
    if (selected && own > 0) PaintSelection(dc, RECT{rect.left, rect.top, rect.right, rect.top + own});
    if (!expanded || !children) return;
    PaintStacked(dc, rect.top + own, rect, clip);
}

// Stacks the visible children from top downwards; of rect only the left and right edges are used.
// A child outside the clip is not painted but still moves y, and the walk ends once y is past the
// clip's bottom, so a long list costs little below the visible part.
void CCLNode::PaintStacked(HDC dc, int top, const RECT& rect, const RECT& clip)
{
    int y = top;
    for (CCLNode* child = firstChild; child; child = child->next) {
        if (!child->visible) continue;
        int height = child->GetHeight();
        RECT box = {rect.left, y, rect.right, y + height};
        RECT common;
        if (IntersectRect(&common, &box, &clip)) child->Paint(dc, box, clip, true);
        y += height;
        if (y > clip.bottom) break;
    }
}

// x and y are relative to this node's top left corner, and y is made relative to each child on the
// way down. With an 18 pixel row and two closed children of 20, y = 45 becomes 27, then 7 in the
// second child. Null means above the node or below its last child.
CCLNode* CCLNode::HitTest(int x, int y, int width)
{
    const int own = GetOwnHeight();
    if (y < own) return y >= 0 ? this : nullptr;
    if (!expanded) return nullptr;
    y -= own;
    for (CCLNode* child = firstChild; child; child = child->next) {
        if (!child->visible) continue;
        int height = child->GetHeight();
        if (y < height) return child->HitTest(x, y, width);
        y -= height;
    }
    return nullptr;
}

bool CCLNode::Activate()
{
    return false;
}

bool CCLNode::OnDoubleTap(int, int, int)
{
    return Activate();
}

bool CCLNode::OnEnterKey()
{
    return Activate();
}

bool CCLNode::OnTap(int)
{
    return false;
}

// SetExpanded is called, not the field set, so that a subclass's version also tells the host.
// Among the tap and key handlers here, true comes back after a toggle, while opening a chat
// returns false.
bool CCLNode::ToggleExpanded()
{
    SetExpanded(!expanded);
    return true;
}

bool CCLNode::TapOnArrow(int x)
{
    // The arrow and the account's folder are painted from 3 to 19 pixels at 96 dpi: the strip up
    // to the text takes the tap, so a finger need not hit the picture itself.
    if (x < 0 || x >= UI::HIDPI_ScaleX(20)) return false;
    return ToggleExpanded();
}

void CCLNode::ShowMenu(HWND, const RECT&, const POINT&, int) {}

CZELString CCLNode::GetKindName()
{
    return CZELString();
}

void CCLNode::FillMenu(CPopupMenu&) {}

// Follows the last visible child down through open nodes to the bottom row of this subtree. A
// closed node, or one whose children are all hidden, is its own last row.
CCLNode* CCLNode::GetLastVisible()
{
    if (!expanded) return this;
    CCLNode* last = nullptr;
    for (CCLNode* child = firstChild; child; child = child->next)
        if (child->visible) last = child;
    return last ? last->GetLastVisible() : this;
}

// Never 1, so in InsertChild nodes that do not override this are appended in order of arrival.
int CCLNode::Compare(CCLNode*, CCLNode*)
{
    return -1;
}

void CCLNode::SetExpanded(bool expanded)
{
    this->expanded = expanded;
}

bool CCLNode::HasUnread()
{
    return false;
}

int CCLNode::GetColumnCount()
{
    return 1;
}

// The count includes this node, hence the 1 taken off: with three visible siblings before it and 3
// columns, (4 - 1) % 3 puts it in column 0 of the next row. The column count comes from this
// node's own GetColumnCount.
int CCLNode::GetColumnIndex()
{
    if (!parent) return 0;
    int count = 0;
    for (CCLNode* sibling = parent->firstChild; sibling; sibling = sibling->next) {
        count += sibling->visible;
        if (sibling == this) break;
    }
    return count > 0 ? (count - 1) % Columns(GetColumnCount()) : 0;
}

// The grid of contacts in a group or status group.

int CCLNode::GridHeight(bool allChildren)
{
    int height = GetOwnHeight();
    if (!expanded || !firstChild) return height;
    int count = allChildren ? GetChildCount() : GetVisibleChildCount();
    int n = Columns(context->columns);
    // Rounds up to whole rows: 7 contacts in 3 columns give (7 + 2) / 3 = 3 rows, and none give 0.
    int rows = (count + n - 1) / n;
    // Every row is taken to be as high as the first child, hidden or not, so the children of a
    // grid must share one height.
    return height + rows * firstChild->GetOwnHeight();
}

// Same coordinates as HitTest, but the answer is the cell's child itself, without going further
// down. The cells must be divided as in PaintGrid.
CCLNode* CCLNode::GridHitTest(int x, int y, int width)
{
    const int own = GetOwnHeight();
    if (y < own) return y >= 0 ? this : nullptr;
    if (!expanded) return nullptr;
    y -= own;
    const int n = Columns(context->columns);
    // Whole division leaves a strip at the right that belongs to no cell: a width of 320 in 3
    // columns gives cells of 106, and x = 318 or 319 hits nothing.
    const int cell = width / n;
    // k counts visible children only, so hidden ones leave no gap in the grid.
    int k = 0;
    for (CCLNode* child = firstChild; child; child = child->next) {
        if (!child->visible) continue;
        int column = k % n;
        int height = child->GetHeight();
        if (y >= 0 && y < height && x >= cell * column && x < cell * (column + 1)) return child;
        ++k;
        // After a full row y becomes relative to the next one. For a point in an earlier row it
        // turns negative, which the y >= 0 test rules out from then on.
        if (k % n == 0) y -= height;
    }
    return nullptr;
}

// Fills the cells from left to right, then down, starting at rowTop. The clip is tested for
// leaving the loop only at the end of a row, since the cells of one row share the same top.
void CCLNode::PaintGrid(HDC dc, int rowTop, const RECT& rect, const RECT& clip)
{
    const int n = Columns(context->columns);
    const int cell = (rect.right - rect.left) / n;
    int k = 0;
    for (CCLNode* child = firstChild; child; child = child->next) {
        if (!child->visible) continue;
        int column = k % n;
        int height = child->GetOwnHeight();
        RECT box = {rect.left + cell * column, rowTop, rect.left + cell * (column + 1), rowTop + height};
        RECT common;
        if (IntersectRect(&common, &box, &clip)) child->Paint(dc, box, clip, true);
        ++k;
        if (k % n == 0) {
            rowTop += child->GetHeight();
            if (rowTop > clip.bottom) break;
        }
    }
}

// Small drawing helpers.
namespace {

void DrawPicture(CLNodeContext* context, int picture, HDC dc, int left, int top, int right, int bottom)
{
    // A negative number means no picture; callers use it for the dark half of a blink.
    if (picture < 0 || !context->images) return;
    context->images->DrawStretched(picture, dc, left, top, right, bottom, SkinDrawScaled, 255);
}

// Measures with the font now selected in dc, so it must be the one the text is then drawn with.
int TextWidth(HDC dc, const CZELString& text)
{
    SIZE size = {};
    if (!text.IsEmpty()) GetTextExtentPoint32W(dc, text.GetBuffer(), text.GetLength(), &size);
    return size.cx;
}

// LineTo leaves out the end point, so the pixel at x2 stays unpainted. x1 may be greater than x2,
// in which case the line runs leftwards.
void DrawLine(HDC dc, int x1, int x2, int y, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y, nullptr);
    LineTo(dc, x2, y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawTextIn(HDC dc, const CZELString& text, RECT box, COLORREF colour, UINT format)
{
    SetTextColor(dc, colour);
    // An empty string may have no buffer, so a literal stands in for it. DT_VCENTER works only
    // together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in a name from becoming an
    // underline.
    DrawTextW(dc, text.GetBuffer() ? text.GetBuffer() : L"", text.GetLength(), &box,
              format | DT_SINGLELINE | DT_NOPREFIX);
}

CZELString Number(int value)
{
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    wchar_t text[16];
    wsprintfW(text, L"%d", value);
    return CZELString(text);
}

}  // namespace

// The root.

bool CCLRootNode::OnDoubleTap(int, int, int)
{
    return ToggleExpanded();
}

bool CCLRootNode::OnEnterKey()
{
    return ToggleExpanded();
}

// Status groups.

CCLStatusGroupNode::CCLStatusGroupNode(CLNodeContext* context, int id) : CCLNode(context), id(id)
{
    bool open = true;
    // The field is set directly, so reading the saved state does not write it back. If the host is
    // missing or has no answer, the base's default stays.
    if (context->host && context->host->GetSettingOpen(ExpandKey(id), &open)) expanded = open;
}

// These names are the keys under which the state is saved, so changing one loses the state users
// have stored. Ids other than 0 and 1 share the last key.
const wchar_t* CCLStatusGroupNode::ExpandKey(int id)
{
    return id == 0 ? L"CLCtrl online open" : id == 1 ? L"CLCtrl offline open" : L"CLCtrl not in cl open";
}

void CCLStatusGroupNode::SetExpanded(bool expanded)
{
    this->expanded = expanded;
    if (context->host) context->host->SetSettingOpen(ExpandKey(id), expanded);
}

void CCLStatusGroupNode::Paint(HDC dc, const RECT& rect, const RECT& clip, bool)
{
    // Children are held back here: the base would stack them one per row, while PaintGrid below
    // places them in columns.
    CCLNode::Paint(dc, rect, clip, false);
    const int own = GetOwnHeight();
    const int mid = (rect.top + rect.top + own) / 2;
    using UI::HIDPI_ScaleX;
    using UI::HIDPI_ScaleY;
    DrawPicture(context, expanded ? 20 : 19, dc, rect.left + HIDPI_ScaleX(3), mid - HIDPI_ScaleY(8),
                rect.left + HIDPI_ScaleX(19), mid + HIDPI_ScaleY(8));
    CZELString text = GuiText(180 + (id < 0 ? 0 : id > 2 ? 2 : id));
    int w = TextWidth(dc, text);
    int left = rect.left + HIDPI_ScaleX(22);
    DrawTextIn(dc, text, RECT{left, rect.top, rect.right, rect.top + own}, GetSchemeColor(6 + id),
               DT_CENTER | DT_VCENTER | DT_NOCLIP | DT_END_ELLIPSIS);
    // A line runs on either side of the centred title, 6 pixels clear of it. At 96 dpi with left
    // 22, right 240 and a title 58 wide, the title spans 102 to 160, the first line ends at 96 and
    // the second runs from 234 back to 166.
    DrawLine(dc, left, left + (rect.right - w - left) / 2 - HIDPI_ScaleX(6), mid, GetSchemeColor(3));
    DrawLine(dc, rect.right - HIDPI_ScaleX(6), left + (rect.right + w - left) / 2 + HIDPI_ScaleX(6), mid,
             GetSchemeColor(3));
    if (expanded) PaintGrid(dc, rect.top + own, rect, clip);
}

// Groups.

CCLGroupNode::CCLGroupNode(CLNodeContext* context, unsigned account, int groupId, const CZELString& name, int index)
    : CCLNode(context), account(account), groupId(groupId), name(name), index(index)
{
}

void CCLGroupNode::SetExpanded(bool expanded)
{
    this->expanded = expanded;
    // Group 0 is not reported to the host, so its state is not kept there.
    if (groupId && context->host) context->host->SetGroupOpen(groupId, expanded);
}

CZELString CCLGroupNode::GetKindName()
{
    return GuiText(33);
}

int CCLGroupNode::Compare(CCLNode* existing, CCLNode* node)
{
    auto* e = static_cast<CCLGroupNode*>(existing);
    auto* n = static_cast<CCLGroupNode*>(node);
    // Group 0 stays last: a new group always stops before it, and a new group 0 passes every other
    // one. Between the rest the lower index comes first, so index 2 goes between 1 and 3.
    if (e->groupId == 0) return 1;
    if (n->groupId != 0 && e->index > n->index) return 1;
    return -1;
}

// Hidden contacts count too, as they do in GetChildCount, so the pair shown in the heading does
// not depend on what is filtered out. The children are cast unchecked and must all be contacts.
int CCLGroupNode::OnlineCount()
{
    // Counted by status alone: an offline contact with unread messages sorts among the online ones
    // but is not online.
    int count = 0;
    for (CCLNode* child = firstChild; child; child = child->next)
        count += static_cast<CCLContactNode*>(child)->statusType >= 2;
    return count;
}

void CCLGroupNode::Paint(HDC dc, const RECT& rect, const RECT& clip, bool)
{
    CCLNode::Paint(dc, rect, clip, false);
    const int own = GetOwnHeight();
    const int mid = (rect.top + rect.top + own) / 2;
    using UI::HIDPI_ScaleX;
    using UI::HIDPI_ScaleY;
    int picture = expanded ? 20 : 19;
    // A closed group holding an unread contact blinks its picture.
    if (!expanded && context->GroupHasUnread(groupId) && (context->Tick() / 500) % 2 == 0) picture = -1;
    DrawPicture(context, picture, dc, rect.left + HIDPI_ScaleX(3), mid - HIDPI_ScaleY(8), rect.left + HIDPI_ScaleX(19),
                mid + HIDPI_ScaleY(8));
    int x = rect.left + HIDPI_ScaleX(22);
    const CZELString lead = groupId != 0 ? Number(OnlineCount()) : CZELString();
    const CZELString total = groupId != 0 ? CZELString(L"/") + Number(GetChildCount()) : Number(GetChildCount());
    // A name longer than the row (a server names groups as it likes) ends in an ellipsis before the
    // counts, which stay on the row, clear of its edge.
    const int counts = TextWidth(dc, lead) + TextWidth(dc, total);
    // Leaves room for the counts, a gap of 4 before them and 3 at the edge: with right 240 and
    // counts 30 wide, the name must end by 203. The lower bound x keeps the box from turning
    // inside out on a narrow row.
    const int nameRight = std::max(x, int(rect.right) - HIDPI_ScaleX(3) - counts - HIDPI_ScaleX(4));
    RECT row = {x, rect.top, nameRight, rect.top + own};
    DrawTextIn(dc, name, row, GetSchemeColor(4), DT_VCENTER | DT_NOCLIP | DT_END_ELLIPSIS);
    // The counts follow the name as drawn, not its full width. A name 300 wide starting at 22 is
    // cut at 203, so the counts start at 207 and end at 237.
    x += std::min(TextWidth(dc, name), nameRight - x) + HIDPI_ScaleX(4);
    if (groupId != 0) {
        DrawTextIn(dc, lead, RECT{x, rect.top, rect.right, rect.top + own}, GetSchemeColor(5), DT_VCENTER | DT_NOCLIP);
        x += TextWidth(dc, lead);
        DrawTextIn(dc, total, RECT{x, rect.top, rect.right, rect.top + own}, GetSchemeColor(4),
                   DT_VCENTER | DT_NOCLIP);
    } else {
        DrawTextIn(dc, total, RECT{x, rect.top, rect.right, rect.top + own}, GetSchemeColor(8),
                   DT_VCENTER | DT_NOCLIP);
    }
    if (expanded) PaintGrid(dc, rect.top + own, rect, clip);
}

void CCLGroupNode::ShowMenu(HWND owner, const RECT& area, const POINT& point, int alignment)
{
    context->ShowNodeMenu(CLGroup, ItemId(), owner, area, point, alignment);
}

void CCLGroupNode::FillMenu(CPopupMenu& menu)
{
    context->BuildNodeMenu(CLGroup, ItemId(), menu);
}

// Contacts.

CCLContactNode::CCLContactNode(CLNodeContext* context, int contact, unsigned account, int groupId, const int* columns,
                               const CZELString& name, int statusType, const CZELArray<int>& leftIcons,
                               const CZELArray<int>& rightIcons)
    : CCLNode(context),
      contact(contact),
      account(account),
      groupId(groupId),
      columns(columns),
      name(name),
      statusType(statusType),
      leftIcons(leftIcons),
      rightIcons(rightIcons)
{
}

// Makes a second node for the same contact, for a place with its own column count. It has no
// parent, so the caller owns it until it is inserted; the unread flag is no constructor argument
// and is copied by hand. Later changes to one do not reach the other.
CCLContactNode* CCLContactNode::Twin(const int* twinColumns) const
{
    auto* twin = new CCLContactNode(context, contact, account, groupId, twinColumns, name, statusType, leftIcons,
                                    rightIcons);
    twin->unread = unread;
    return twin;
}

// Only stores the values: the node keeps its place among its siblings and nothing is repainted.
void CCLContactNode::SetStatus(int type, const CZELArray<int>& left, const CZELArray<int>& right)
{
    statusType = type;
    leftIcons = left;
    rightIcons = right;
}

int CCLContactNode::GetOwnHeight()
{
    return UI::HIDPI_ScaleY(std::max(context->fontHeight, 20));
}

int CCLContactNode::GetColumnCount()
{
    // The node keeps a pointer, not a copy, so a changed count takes effect at once and the int
    // must outlive the node. Null means the context's count.
    return Columns(columns ? *columns : context->columns);
}

void CCLContactNode::GetRect(int* top, int* bottom)
{
    int y = 0;
    if (parent) {
        int parentBottom = 0;
        parent->GetRect(&y, &parentBottom);
        y += parent->GetOwnHeight();
        int before = 0;
        for (CCLNode* sibling = parent->firstChild; sibling && sibling != this; sibling = sibling->next)
            before += sibling->visible;
        // Whole division turns the number of visible siblings before this one into its row: with 3
        // columns and 7 before it, row 2. The count must match the one the parent's grid is
        // painted with.
        y += GetOwnHeight() * (before / GetColumnCount());
    }
    *top = y;
    *bottom = y + GetHeight();
}

bool CCLContactNode::OnDoubleTap(int, int, int)
{
    if (context->owner) context->owner->OpenChat(contact);
    return false;
}

bool CCLContactNode::OnEnterKey()
{
    if (context->owner) context->owner->OpenChat(contact);
    return false;
}

CZELString CCLContactNode::GetKindName()
{
    return GuiText(41);
}

uint64_t ContactSortKey::HeadOf(const CZELString& name)
{
    // Four units, each in 16 bits, the first highest; a shorter name's missing units count as 0,
    // below any unit, as a shorter name sorts before a longer one that begins with it.
    wchar_t folded[4] = {};
    const int units = std::min(name.GetLength(), 4);
    if (units > 0) CZELString::FoldInto(name.GetBuffer(), units, folded);
    // Names can then mostly be ordered by one integer comparison. Folded units 0x41 and 0x42 give
    // 0x0041004200000000; names alike in their first four units get the same head, so it cannot
    // tell them apart.
    uint64_t head = 0;
    for (wchar_t unit : folded) head = (head << 16) | uint16_t(unit);
    return head;
}

int CompareContacts(const CCLContactNode& e, const CCLContactNode& n)
{
    // 1 when the existing one sorts after the new one; equal keys keep arrival order.
    return n.SortKey() < e.SortKey() ? 1 : -1;
}

// Uses the same SortKey as the index in InsertChild, so both ways give one order.
int CCLContactNode::Compare(CCLNode* existing, CCLNode* node)
{
    return CompareContacts(*static_cast<CCLContactNode*>(existing), *static_cast<CCLContactNode*>(node));
}

void CCLContactNode::Paint(HDC dc, const RECT& rect, const RECT& clip, bool)
{
    CCLNode::Paint(dc, rect, clip, false);
    const int own = GetOwnHeight();
    const int mid = (rect.top + rect.top + own) / 2;
    using UI::HIDPI_ScaleX;
    using UI::HIDPI_ScaleY;
    const int top = mid - HIDPI_ScaleY(8), bottom = mid + HIDPI_ScaleY(8);
    int x = rect.left;
    // The left column: the status picture with what lies over it, or the oldest unread message's
    // picture, shown on the odd half-seconds.
    int unreadPicture = unread ? context->OldestUnreadPicture(contact) : -1;
    if (unreadPicture >= 0) {
        if ((context->Tick() / 500) % 2 == 1)
            DrawPicture(context, unreadPicture, dc, x + HIDPI_ScaleX(3), top, x + HIDPI_ScaleX(19), bottom);
    } else {
        // All these pictures go into the same square, so a later one covers an earlier one and the
        // array's order matters.
        for (int k = 0; k < leftIcons.GetCount(); ++k)
            DrawPicture(context, leftIcons[k], dc, x + HIDPI_ScaleX(3), top, x + HIDPI_ScaleX(19), bottom);
    }
    x += HIDPI_ScaleX(19);
    int right = rect.right;
    if (!context->dontShowIcon) {
        for (int k = 0; k < rightIcons.GetCount(); ++k) {
            DrawPicture(context, rightIcons[k], dc, right - HIDPI_ScaleX(19), top, right - HIDPI_ScaleX(3), bottom);
            // Right pictures are set from the edge inwards, and each takes 16 pixels from the
            // name's box: two of them in a row 240 wide bring its right end to 208.
            right -= HIDPI_ScaleX(16);
        }
    }
    COLORREF colour = statusType >= 2 ? GetSchemeColor(6) : groupId != 0 ? GetSchemeColor(7) : GetSchemeColor(3);
    // Unlike the headings this text is clipped to its box, so a name cannot run into the next
    // column.
    DrawTextIn(dc, name, RECT{x + HIDPI_ScaleX(3), rect.top, right, rect.top + own}, colour,
               DT_VCENTER | DT_END_ELLIPSIS);
}

void CCLContactNode::ShowMenu(HWND owner, const RECT& area, const POINT& point, int alignment)
{
    context->ShowNodeMenu(CLContact, contact, owner, area, point, alignment);
}

void CCLContactNode::FillMenu(CPopupMenu& menu)
{
    context->BuildNodeMenu(CLContact, contact, menu);
}

// Accounts.

CCLAccountNode::CCLAccountNode(CLNodeContext* context, unsigned account, const CZELString& name, int picture,
                               int columns)
    : CCLNode(context), account(account), name(name), picture(picture), columns(columns)
{
}

void CCLAccountNode::SetExpanded(bool expanded)
{
    this->expanded = expanded;
    if (context->host) context->host->SetAccountOpen(account, expanded);
}

CZELString CCLAccountNode::GetKindName()
{
    return GuiText(28);
}

void CCLAccountNode::Paint(HDC dc, const RECT& rect, const RECT& clip, bool children)
{
    const int own = GetOwnHeight();
    RECT row = {rect.left, rect.top, rect.right, rect.top + own};
    // The selection is part of this gradient, so the base's Paint is not called; it would draw its
    // own selection over the row.
    FillVerticalGradient(dc, row, GetSchemeColor(selected ? 2 : 1), GetSchemeColor(selected ? 9 : 2));
    DrawEdge(dc, &row, EDGE_RAISED, BF_RECT);
    const int mid = (rect.top + rect.top + own) / 2;
    using UI::HIDPI_ScaleX;
    using UI::HIDPI_ScaleY;
    int folder = expanded ? 33 : 32;
    // The dark half is the same even half-second as for groups and unread contacts, so they blink
    // in step. Nothing here asks for the next repaint.
    if (!expanded && context->AccountHasUnread(account) && (context->Tick() / 500) % 2 == 0) folder = -1;
    DrawPicture(context, folder, dc, rect.left + HIDPI_ScaleX(3), mid - HIDPI_ScaleY(7), rect.left + HIDPI_ScaleX(17),
                mid + HIDPI_ScaleY(7));
    DrawPicture(context, picture, dc, rect.left + HIDPI_ScaleX(20), mid - HIDPI_ScaleY(8),
                rect.left + HIDPI_ScaleX(36), mid + HIDPI_ScaleY(8));
    DrawTextIn(dc, name, RECT{rect.left + HIDPI_ScaleX(37), rect.top, rect.right, row.bottom - 1}, GetSchemeColor(0),
               DT_VCENTER | DT_NOCLIP | DT_END_ELLIPSIS);
    // The groups below, as the base stacks them (the selection was drawn as the row above).
    if (!expanded || !children) return;
    // DrawEdge without BF_ADJUST leaves row unchanged, so row.bottom is still where the first
    // group starts.
    PaintStacked(dc, row.bottom, rect, clip);
}

void CCLAccountNode::ShowMenu(HWND owner, const RECT& area, const POINT& point, int alignment)
{
    context->ShowNodeMenu(CLAccount, intptr_t(account), owner, area, point, alignment);
}

void CCLAccountNode::FillMenu(CPopupMenu& menu)
{
    context->BuildNodeMenu(CLAccount, intptr_t(account), menu);
}
