// What waits for the chat tabs: the window is told once for whatever comes until it takes it, and
// takes only the newest of each contact, in the order the contacts first changed.
#include "Zel/shell/app/TabUpdates.h"

#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

namespace {

CZELArray<int> Icons(int icon)
{
    CZELArray<int> icons;
    icons.Add(icon);
    return icons;
}

}  // namespace

TEST(TabUpdates, TheWindowIsToldOnceAndTakesTheNewestOfEachContact)
{
    TabUpdates updates;
    EXPECT_TRUE(updates.PutIcons(7, Icons(1)));
    EXPECT_FALSE(updates.PutCaption(9, CZELString(L"Ann")));
    EXPECT_FALSE(updates.PutIcons(7, Icons(2)));
    EXPECT_FALSE(updates.PutIcons(9, Icons(3)));

    const std::vector<TabUpdate> taken = updates.Take();
    ASSERT_EQ(2u, taken.size());
    EXPECT_EQ(7, taken[0].contact);
    EXPECT_TRUE(taken[0].hasIcons);
    EXPECT_EQ(2, taken[0].icons[0]);
    EXPECT_FALSE(taken[0].hasCaption);
    EXPECT_EQ(9, taken[1].contact);
    EXPECT_EQ(L"Ann", Wide(taken[1].caption));
    EXPECT_EQ(3, taken[1].icons[0]);

    EXPECT_TRUE(updates.Take().empty());
    EXPECT_TRUE(updates.PutIcons(7, Icons(4))) << "taken: the next is told again";
}

TEST(TabUpdates, AFailedTellingIsTriedAgainAndAContactGoneShowsNothing)
{
    TabUpdates updates;
    EXPECT_TRUE(updates.PutIcons(7, Icons(1)));
    updates.NotTold();
    EXPECT_TRUE(updates.PutIcons(8, Icons(2)));

    updates.Forget(7);
    updates.Forget(5);
    const std::vector<TabUpdate> taken = updates.Take();
    std::vector<int> shown;
    for (const TabUpdate& update : taken)
        if (update.hasIcons || update.hasCaption) shown.push_back(update.contact);
    EXPECT_EQ(std::vector<int>{8}, shown);
    // Once forgotten, a later change of his waits again.
    updates.PutCaption(7, CZELString(L"Bob"));
    ASSERT_EQ(1u, updates.Take().size());
}
