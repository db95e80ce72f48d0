/*
 * Computes rectangles for two panes and the bar between them from style bits and a client
 * rectangle. Recalc picks a case from the visible and collapsed flags: LayoutSplit places both
 * panes, or one pane takes the room. SetSplitterPos and ToggleCollapse change the split state and
 * run Recalc themselves; other changes to panes, style or bar width reach the rectangles only at
 * the next layout. HitTest and TrackTo read the stored rectangles, so a layout has to come first.
 */
#include "console/Environment/SplitterGeometry.h"

#include <cmath>

SplitterGeometry::SplitterGeometry(std::uint32_t style, SplitterMetrics metrics) : m_style(style), m_metrics(metrics) {}

int SplitterGeometry::BorderWidth(int pane) const
{
    // The two low style bits are the width itself, 0 to 3.
    return static_cast<int>(Pane(pane).style & PNS_BORDER_MASK);
}

int SplitterGeometry::EdgeWidth(int pane) const
{
    switch (Pane(pane).style & PNS_EDGE_MASK) {
    case PNS_CAPTION_EDGE: return 1;
    case PNS_CAPTION_EDGE2: return 2;
    // Neither edge bit, or both at once, gives no edge.
    default: return 0;
    }
}

bool SplitterGeometry::HasCaption(int pane) const
{
    const std::uint32_t s = Pane(pane).style;
    const std::uint32_t caption = s & PNS_CAPTION_MASK;
    // Setting both edge bits switches the caption off, and so does setting both caption bits.
    return (s & PNS_EDGE_MASK) != PNS_EDGE_MASK && (caption == PNS_SMALL_CAPTION || caption == PNS_CAPTION);
}

int SplitterGeometry::CaptionBarHeight(int pane) const
{
    if (!HasCaption(pane))
        return 0;
    return (Pane(pane).style & PNS_CAPTION_MASK) == PNS_CAPTION ? m_metrics.captionHeight : m_metrics.smallCaptionHeight;
}

void SplitterGeometry::LayoutPane(int index, int l, int t, int r, int b)
{
    // For a pane 0,0,100,50 with border 2, edge 1 and caption height 17, not 3D, the caption is
    // 2,2,98,20, the close button 80,2,97,19 and the client 2,20,98,48. With SPS_3D the edge
    // counts twice, so the caption ends at 21 and the button starts at 3.
    SplitterPaneGeometry& p = Pane(index);
    const int B = BorderWidth(index), C = EdgeWidth(index), H = CaptionBarHeight(index);
    const int D = (m_style & SPS_3D) ? 2 * C : C;
    p.pane = {l, t, r, b};
    if (HasCaption(index)) {
        p.caption = {l + B, t + B, r - B, t + B + D + H};
        // The button is a square of the caption height and is dropped when the caption is too
        // narrow for it.
        if ((p.style & PNS_CLOSE_BUTTON) && p.caption.Width() - 2 * C >= H) {
            const int right = p.caption.right - C;
            const int top = p.caption.top + ((m_style & SPS_3D) ? C : 0);
            p.close = {right - H, top, right, top + H};
        } else {
            p.close = {};
        }
    } else {
        p.caption = {};
        p.close = {};
    }
    // The caption was set or emptied above, so its height is 0 here for a pane without one.
    p.client = {l + B, t + B + p.caption.Height(), r - B, b - B};
}

void SplitterGeometry::LayoutBar(int l, int t, int r, int b)
{
    m_bar = {l, t, r, b};
    for (int i = 0; i < 2; ++i) {
        if (!(Pane(i).style & PNS_BAR_BUTTON_MASK)) {
            // An empty rectangle contains no point and is skipped by MoveBarTo, so an absent
            // button stays absent.
            m_barButtons[i] = {};
            continue;
        }
        if (!Stacked()) {
            // With a bar 200 high and button sizes of 18, the buttons span 64 to 82 and 118 to
            // 136, evenly about the middle at 100.
            const int top = t + m_bar.Height() / 2 + 3 * i * m_metrics.buttonHeight - 2 * m_metrics.buttonWidth;
            m_barButtons[i] = {l, top, r, top + m_metrics.buttonHeight};
        } else {
            const int k = i == 0 ? -2 : 1;
            const int left = l + m_bar.Width() / 2 + k * m_metrics.buttonWidth;
            m_barButtons[i] = {left, t, left + m_metrics.buttonWidth, b};
        }
    }
}

void SplitterGeometry::MoveBarTo(int l, int t)
{
    // The offsets are taken before the first shift, because that shift changes m_bar itself.
    const int dx = l - m_bar.left, dy = t - m_bar.top;
    auto shift = [&](SplitRect& r) {
        if (r.Empty())
            return;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    };
    shift(m_bar);
    shift(m_barButtons[0]);
    shift(m_barButtons[1]);
}

void SplitterGeometry::LayoutSplit(const SplitRect& R)
{
    if (R.Empty())
        return;
    const int extent = Stacked() ? R.Height() : R.Width();
    // A reference extent of 0 means there is no reference yet, so the first non-empty layout takes
    // the present split. This also keeps the ratio below from dividing by zero.
    if (m_refExtent == 0) {
        m_refExtent = extent;
        m_refPos = m_split;
    }
    switch (m_style & SPS_KEEP_MASK) {
    case SPS_KEEP_SECOND:
        // The second pane keeps its size: a split of 100 in 300 becomes 140 in 340. The reference
        // moves along before the clamps, so they do not alter it.
        m_split = m_refPos + extent - m_refExtent;
        m_refPos = m_split;
        m_refExtent = extent;
        break;
    case SPS_KEEP_RATIO:
        // The reference stays fixed, so rounding does not add up over many resizes: 100 in 300
        // gives 150 in 450.
        m_split = static_cast<int>(std::lround(static_cast<double>(m_refPos) * extent / m_refExtent));
        break;
    default:
        break;
    }
    if (m_split < 2 * BorderWidth(0))
        m_split = 2 * BorderWidth(0);
    // This limit is applied last and wins when the extent is too small for both. With borders of
    // 2, a bar of 3 and an extent of 300, the split stays within 4 to 293.
    if (m_split > extent - (2 * BorderWidth(1) + m_barWidth))
        m_split = extent - (2 * BorderWidth(1) + m_barWidth);
    const int pos = m_split;
    if (!Stacked()) {
        LayoutPane(0, R.left, R.top, pos, R.bottom);
        LayoutPane(1, pos + m_barWidth, R.top, R.right, R.bottom);
        LayoutBar(pos, 0, pos + m_barWidth, R.Height());
    } else {
        LayoutPane(0, R.left, R.top, R.right, pos);
        LayoutPane(1, R.left, pos + m_barWidth, R.right, R.bottom);
        LayoutBar(0, pos, R.right, pos + m_barWidth);
    }
    m_barShown = true;
}

void SplitterGeometry::Recalc(const SplitRect& R)
{
    const SplitterPaneGeometry& p0 = Pane(0);
    const SplitterPaneGeometry& p1 = Pane(1);
    if (p0.visible && p1.visible) {
        if (!p0.collapsed && !p1.collapsed) {
            LayoutSplit(R);
        } else if (p1.collapsed && !p0.collapsed) {
            if (!Stacked()) {
                // The bar is moved, not laid out again, and the collapsed pane keeps its old
                // rectangles, from which ToggleCollapse restores the split.
                MoveBarTo(R.right - m_barWidth, m_bar.top);
                LayoutPane(0, R.left, R.top, R.right - m_barWidth, R.bottom);
            } else {
                MoveBarTo(m_bar.left, R.bottom - m_barWidth);
                LayoutPane(0, R.left, R.top, R.right, R.bottom - m_barWidth);
            }
            m_barShown = true;
        } else if (p0.collapsed && !p1.collapsed) {
            if (!Stacked()) {
                MoveBarTo(R.left, m_bar.top);
                LayoutPane(1, R.left + m_barWidth, R.top, R.right, R.bottom);
            } else {
                MoveBarTo(m_bar.left, R.top);
                LayoutPane(1, R.left, R.top + m_barWidth, R.right, R.bottom);
            }
            m_barShown = true;
        }
        return;  // both collapsed: nothing is laid out
    }
    if (p0.visible) {
        LayoutPane(0, R.left, R.top, R.right, R.bottom);
        m_barShown = false;
    } else if (p1.visible) {
        LayoutPane(1, R.left, R.top, R.right, R.bottom);
        m_barShown = false;
    } else if (!(p0.collapsed && p1.collapsed)) {
        m_barShown = false;
    }
}

void SplitterGeometry::SetSplitterPos(int coordinate, const SplitRect& client)
{
    // Reference and split are set together, so the layout that follows starts from this coordinate
    // in each keep mode.
    m_split = m_refPos = coordinate;
    m_refExtent = Stacked() ? client.Height() : client.Width();
    Recalc(client);
}

void SplitterGeometry::ToggleCollapse(int pane, const SplitRect& client)
{
    SplitterPaneGeometry& p = Pane(pane);
    if (!p.collapsed) {
        p.collapsed = true;
        Pane(1 - pane).collapsed = false;
        Recalc(client);
        return;
    }
    Pane(0).collapsed = Pane(1).collapsed = false;
    if (pane == 0)
        SetSplitterPos(Stacked() ? p.pane.bottom : p.pane.right, client);
    else
        SetSplitterPos((Stacked() ? p.pane.top : p.pane.left) - m_barWidth, client);
}

int SplitterGeometry::HitTest(int x, int y) const
{
    for (int i = 0; i < 2; ++i) {
        const SplitterPaneGeometry& p = Pane(i);
        // Hidden and collapsed panes may still hold rectangles from an earlier layout, so the
        // flags are tested first.
        if (p.visible && !p.collapsed && p.close.Contains(x, y))
            return i == 0 ? kHitClose0 : kHitClose1;
    }
    if (!m_barShown)
        return kHitNothing;
    // The buttons lie on the bar and must be tested before it.
    if (m_barButtons[0].Contains(x, y))
        return kHitBarButton0;
    if (m_barButtons[1].Contains(x, y))
        return kHitBarButton1;
    if (m_bar.Contains(x, y))
        return kHitBar;
    return kHitNothing;
}

SplitRect SplitterGeometry::TrackTo(const SplitRect& tracker, int x, int y, const SplitRect& client) const
{
    SplitRect t = tracker;
    if (!Stacked()) {
        SplitRect range = client;
        range.left = Pane(0).client.left;
        range.right = Pane(1).client.right;
        const int w = t.Width();
        // The test includes y: a point within the horizontal range but above or below the client
        // leaves the tracker where it was.
        if (range.Contains(x, y)) {
            t.left = x;
        } else if (x < range.left) {
            t.left = range.left;
        } else if (x >= range.right) {
            t.left = range.right - w;
        }
        t.right = t.left + w;
    } else {
        const int top = 0;
        // Here x plays no part, and the limit already allows for the bar's thickness.
        const int bottom = Pane(1).client.bottom - m_barWidth;
        const int h = t.Height();
        if (y >= top && y < bottom)
            t.top = y;
        else if (y < top)
            t.top = top;
        else
            t.top = bottom;
        t.bottom = t.top + h;
    }
    return t;
}
