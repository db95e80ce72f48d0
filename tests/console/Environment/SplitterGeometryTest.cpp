/*
 * Checks how an 800 by 600 client area is divided into two panes and a bar, with plain numbers and
 * no window. MapSplitter builds the usual subject with a bar 10 wide. SetSplitterPos then fixes a
 * split for a client rectangle, and Recalc lays out again after a resize or a changed field. The
 * results are read back as rectangles and hit-test codes. Rectangles are left, top, right, bottom,
 * so a bar from 200 to 210 is 10 wide.
 */
#include "console/Environment/SplitterGeometry.h"

#include <gtest/gtest.h>

namespace {

constexpr SplitRect kClient{0, 0, 800, 600};

SplitterGeometry MapSplitter(std::uint32_t style = 0x25)
{
    SplitterGeometry g(style);
    g.Pane(0).style = 0x119;
    g.Pane(1).style = 0x119;
    g.SetBarWidth(10);
    return g;
}

TEST(SplitterGeometry, KeepRulesOnResize)
{
    struct Case {
        std::uint32_t keep;
        int width;
        int expected;
    };
    const Case cases[] = {
        {SPS_KEEP_FIRST, 1000, 200}, {SPS_KEEP_SECOND, 850, 250}, {SPS_KEEP_RATIO, 1000, 250},
        {SPS_KEEP_RATIO, 400, 100},  {0x1C, 1000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        SplitterGeometry g = MapSplitter(SPS_SIDE_BY_SIDE | c.keep | SPS_3D);
        // The split of 200 in 800 is the base for the resize. Keeping the second pane keeps the
        // 600 right of the split, so 850 gives 250; the ratio of a quarter gives 250 of 1000 and
        // 100 of 400.
        g.SetSplitterPos(200, kClient);
        g.Recalc({0, 0, c.width, 600});
        EXPECT_EQ(g.SplitPosition(), c.expected);
        EXPECT_EQ(g.Bar().left, c.expected);
        EXPECT_EQ(g.Pane(1).pane.left, c.expected + 10);
    }
}

TEST(SplitterGeometry, ClampsKeepSplitInside)
{
    SplitterGeometry g = MapSplitter();
    g.SetSplitterPos(-50, kClient);
    EXPECT_EQ(g.SplitPosition(), 2);  // 2 B0
    g.SetSplitterPos(5000, kClient);
    // The position is the bar's left edge, so the upper limit leaves room for the bar and the
    // border: 788.
    EXPECT_EQ(g.SplitPosition(), 800 - 2 - 10);
}

TEST(SplitterGeometry, PaneLayoutWithSmallCaption)
{
    SplitterGeometry g = MapSplitter();
    g.SetSplitterPos(200, kClient);
    const SplitterPaneGeometry& p0 = g.Pane(0);
    // B 1, C 2, D 4 with 3D, H 17.
    EXPECT_EQ(p0.pane, (SplitRect{0, 0, 200, 600}));
    EXPECT_EQ(p0.caption, (SplitRect{1, 1, 199, 1 + 4 + 17}));
    EXPECT_EQ(p0.client, (SplitRect{1, 22, 199, 599}));
    EXPECT_TRUE(p0.close.Empty());
    EXPECT_EQ(g.Bar(), (SplitRect{200, 0, 210, 600}));
    EXPECT_EQ(g.HitTest(205, 300), kHitBar);
    EXPECT_EQ(g.HitTest(100, 300), kHitNothing);
}

TEST(SplitterGeometry, CloseButtonNeedsRoom)
{
    SplitterGeometry g(SPS_SIDE_BY_SIDE | SPS_3D);
    g.Pane(0).style = PNS_SMALL_CAPTION | PNS_CAPTION_EDGE | PNS_CLOSE_BUTTON | 1;
    g.Pane(1).style = PNS_SMALL_CAPTION | PNS_CAPTION_EDGE | PNS_CLOSE_BUTTON | 1;
    g.SetSplitterPos(18, kClient);  // caption 16 wide: 16 - 2 < 17
    EXPECT_TRUE(g.Pane(0).close.Empty());
    EXPECT_FALSE(g.Pane(1).close.Empty());
    const SplitRect& close = g.Pane(1).close;
    EXPECT_EQ(close.right, 800 - 1 - 1);
    EXPECT_EQ(close.Width(), 17);
    EXPECT_EQ(close.top, 1 + 1);
    EXPECT_EQ(g.HitTest(close.left + 1, close.top + 1), kHitClose1);
}

TEST(SplitterGeometry, CollapseAndRestore)
{
    SplitterGeometry g = MapSplitter();
    g.Pane(1).style |= PNS_BAR_BUTTON;
    g.SetSplitterPos(200, kClient);
    // Collapsing pane 1 pushes the bar against the right edge, 790 to 800, and its button goes
    // with it. The split of 200 is remembered for the second toggle.
    g.ToggleCollapse(1, kClient);
    EXPECT_EQ(g.Bar(), (SplitRect{790, 0, 800, 600}));
    EXPECT_EQ(g.Pane(0).pane, (SplitRect{0, 0, 790, 600}));
    EXPECT_TRUE(g.BarShown());
    EXPECT_EQ(g.BarButton(1).left, 790);
    g.ToggleCollapse(1, kClient);
    EXPECT_EQ(g.SplitPosition(), 200);
    EXPECT_EQ(g.Bar().left, 200);
}

TEST(SplitterGeometry, HiddenPaneFillsAndHidesBar)
{
    SplitterGeometry g = MapSplitter();
    g.SetSplitterPos(200, kClient);
    g.Pane(0).visible = false;
    // A change of visible takes effect at the next Recalc.
    g.Recalc(kClient);
    EXPECT_FALSE(g.BarShown());
    EXPECT_EQ(g.Pane(1).pane, kClient);
    EXPECT_EQ(g.HitTest(205, 300), kHitNothing);
    g.Pane(0).visible = true;
    g.Recalc(kClient);
    EXPECT_EQ(g.Bar().left, 200);  // the previous split comes back
}

TEST(SplitterGeometry, TrackerStaysInRange)
{
    SplitterGeometry g = MapSplitter();
    g.SetSplitterPos(200, kClient);
    const SplitRect bar = g.Bar();
    // Only the coordinate along the split counts: x here, y when stacked. The bar is held between
    // 1 and 799 side by side, but between 0 and 599 stacked.
    EXPECT_EQ(g.TrackTo(bar, 300, 10, kClient).left, 300);
    EXPECT_EQ(g.TrackTo(bar, -40, 10, kClient).left, 1);
    EXPECT_EQ(g.TrackTo(bar, 900, 10, kClient).right, 799);
    SplitterGeometry s = MapSplitter(SPS_STACKED | SPS_3D);
    s.SetSplitterPos(200, kClient);
    const SplitRect hbar = s.Bar();
    EXPECT_EQ(hbar, (SplitRect{0, 200, 800, 210}));
    EXPECT_EQ(s.TrackTo(hbar, 10, 900, kClient).top, 599 - 10);
    EXPECT_EQ(s.TrackTo(hbar, 10, -5, kClient).top, 0);
}

TEST(SplitterGeometry, BarButtonsSideBySideAndStacked)
{
    SplitterGeometry g = MapSplitter();
    g.Pane(0).style |= PNS_BAR_BUTTON;
    g.Pane(1).style |= PNS_BAR_BUTTON_SMALL;
    g.SetSplitterPos(200, kClient);
    // The buttons are placed round the bar's middle at 300: the first spans 264 to 282, the second
    // starts at 318. The hit at 270 therefore falls in the first.
    EXPECT_EQ(g.BarButton(0), (SplitRect{200, 300 - 36, 210, 300 - 36 + 18}));
    EXPECT_EQ(g.BarButton(1).top, 300 + 54 - 36);
    EXPECT_EQ(g.HitTest(205, 300 - 30), kHitBarButton0);
    SplitterGeometry s = MapSplitter(SPS_STACKED | SPS_3D);
    s.Pane(0).style |= PNS_BAR_BUTTON;
    s.SetSplitterPos(200, kClient);
    EXPECT_EQ(s.BarButton(0), (SplitRect{400 - 36, 200, 400 - 18, 210}));
    EXPECT_TRUE(s.BarButton(1).Empty());
}

} // namespace
