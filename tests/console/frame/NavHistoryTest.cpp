/*
 * Tests a list of visited slots with a current position: Visit appends after the position, while
 * Back and Forward move it and return the slot to select, if there is one.
 */
#include "console/frame/NavHistory.h"

#include <gtest/gtest.h>

TEST(NavHistory, BackTwiceThenNewItemDropsTheForwardEntries)
{
    NavHistory h;
    h.Visit(1);  // A
    h.Visit(2);  // B
    h.Visit(3);  // C
    EXPECT_EQ(h.Back().slot, 2);
    auto s = h.Back();
    EXPECT_EQ(s.slot, 1);
    EXPECT_TRUE(s.disableButton);
    // The position is 0 here, so slots 2 and 3 are cut before 4 goes in.
    h.Visit(4);  // D
    EXPECT_EQ(h.entries(), (std::vector<int>{1, 4}));
    EXPECT_EQ(h.position(), 1);
}

TEST(NavHistory, EdgesStayPutAndAskToDisableTheirButton)
{
    NavHistory h;
    h.Visit(5);
    h.Visit(6);
    auto back = h.Back();
    EXPECT_EQ(back.slot, 5);
    back = h.Back();
    EXPECT_EQ(back.slot, 5);
    EXPECT_TRUE(back.disableButton);
    auto fwd = h.Forward();
    EXPECT_EQ(fwd.slot, 6);
    // Arriving at the last entry does not ask for this yet, only a Forward that cannot move does;
    // Back already asks on arriving at the first.
    EXPECT_FALSE(fwd.disableButton);
    fwd = h.Forward();
    EXPECT_EQ(fwd.slot, 6);
    EXPECT_TRUE(fwd.disableButton);
    EXPECT_EQ(h.position(), 1);
}

TEST(NavHistory, EmptyHistorySelectsNothing)
{
    NavHistory h;
    EXPECT_FALSE(h.Back().slot.has_value());
    EXPECT_FALSE(h.Forward().slot.has_value());
    h.Visit(7);
    EXPECT_EQ(h.entries(), (std::vector<int>{7}));
    EXPECT_EQ(h.position(), 0);
}

TEST(NavHistory, GoingForwardAfterBackReturnsToTheLaterEntry)
{
    NavHistory h;
    for (int s : {1, 2, 3, 4})
        h.Visit(s);
    h.Back();
    h.Back();
    EXPECT_EQ(h.Forward().slot, 3);
    EXPECT_EQ(h.Forward().slot, 4);
}
