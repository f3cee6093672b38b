/*
 * Strips menu items by command id according to the online state and the group. Both filters walk
 * from the last item to the first, so a removal shifts only items already looked at and the next
 * index stays right.
 */
#include "Zel/core/plugin/AccountMenuFilter.h"

#include "Zel/core/plugin/PopupMenu.h"

bool FilterAccountMenu(CPopupMenu& menu, bool online)
{
    if (online) return menu.FindItem(AccountMenuAddHere) >= 0;
    for (int index = menu.GetCount() - 1; index >= 0; --index) {
        const int id = menu.items[index].commandId;
        if (id == AccountMenuConnect || id == AccountMenuDisconnect) menu.RemoveItem(index);
    }
    return false;
}

bool FilterGroupMenu(CPopupMenu& menu, int groupId, bool online)
{
    bool addHere = false;
    for (int index = menu.GetCount() - 1; index >= 0; --index) {
        bool keep = false;
        switch (menu.items[index].commandId) {
        case GroupMenuFirstKept:
        case GroupMenuSecondKept: keep = true; break;
        case GroupMenuOnlineOrTop: keep = online || groupId == 0; break;
        case GroupMenuAddHere:
            keep = online || groupId == 0;
            addHere = keep;
            break;
        case GroupMenuOnline: keep = online; break;
        case GroupMenuOnlineInGroup: keep = online && groupId != 0; break;
        // An id not listed above leaves keep false, so its item is removed.
        default: break;
        }
        if (!keep) menu.RemoveItem(index);
    }
    // Offline in group 0 the "add here" item stays on the menu, yet the result is false.
    return addHere && groupId != 0;
}
