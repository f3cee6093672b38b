/*
 * Checks the account and group menu filters against tables of cases. Each case builds a menu from
 * command ids, filters it in place, then compares both the returned flag and the ids left, in
 * order.
 */
#include "Zel/core/plugin/AccountMenuFilter.h"
#include "Zel/core/plugin/PopupMenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CPopupMenu MenuOf(const std::vector<int>& ids)
{
    CPopupMenu menu;
    // The items differ in nothing but their command id, so that alone can decide which ones stay.
    for (int id : ids) menu.AddItem(CMenuItem(MENU_ITEM_PLAIN, CZELString(L"x"), id, nullptr, 0, false));
    return menu;
}

std::vector<int> Commands(const CPopupMenu& menu)
{
    std::vector<int> ids;
    for (int i = 0; i < menu.GetCount(); ++i) ids.push_back(menu.items[i].commandId);
    return ids;
}

const std::vector<int> kAccountItems = {1000, 1001, 1002, 1003, 1004, 1005};
const std::vector<int> kGroupItems = {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007};

TEST(AccountMenuFilter, AccountMenuKeepsConnectItemsOnlyOnline)
{
    // Offline drops 1002 and 1003. The third case loses nothing online yet expects false, so the
    // flag does not simply repeat the online state.
    struct Case {
        const char* name;
        std::vector<int> items;
        bool online;
        std::vector<int> kept;
        bool addItem;
    } const cases[] = {
        {"offline", kAccountItems, false, {1000, 1001, 1004, 1005}, false},
        {"online", kAccountItems, true, kAccountItems, true},
        {"online without the add-here item", {1000, 1002, 1003}, true, {1000, 1002, 1003}, false},
        {"offline, empty", {}, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPopupMenu menu = MenuOf(c.items);
        EXPECT_EQ(FilterAccountMenu(menu, c.online), c.addItem);
        EXPECT_EQ(Commands(menu), c.kept);
    }
}

TEST(AccountMenuFilter, GroupMenuKeepsItemsByStateAndGroup)
{
    // 2003 needs online, 2004 needs online and a nonzero group, 2002 and 2005 need online or group
    // 0, and 2006 and 2007 go in all four cases. The flag is true just where 2004 stays.
    struct Case {
        const char* name;
        int groupId;
        bool online;
        std::vector<int> kept;
        bool addItem;
    } const cases[] = {
        {"offline, a group", 7, false, {2000, 2001}, false},
        {"offline, the top level", 0, false, {2000, 2001, 2002, 2005}, false},
        {"online, a group", 7, true, {2000, 2001, 2002, 2003, 2004, 2005}, true},
        {"online, the top level", 0, true, {2000, 2001, 2002, 2003, 2005}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPopupMenu menu = MenuOf(kGroupItems);
        EXPECT_EQ(FilterGroupMenu(menu, c.groupId, c.online), c.addItem);
        EXPECT_EQ(Commands(menu), c.kept);
    }
}

}  // namespace
