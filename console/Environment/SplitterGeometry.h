#pragma once
// SplitterGeometry: the geometry of a two-pane splitter window without any
// window system: where the panes, their caption bars and close buttons, the
// client areas of their child windows, the bar and its collapse buttons lie
// for a client rectangle, how the split follows a resize (keep the first
// pane, the second, or the ratio), the clamps of the split position, the
// collapsed and hidden panes, the hit test and the tracker of a bar drag.
// The Qt window CBiSplitterWnd draws and drives it. Not thread-safe.

#include <array>
#include <cstdint>

struct SplitRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const SplitRect&) const = default;
};

// Splitter style bits.
enum : std::uint32_t {
    SPS_SIDE_BY_SIDE = 0x01,
    SPS_STACKED = 0x02,
    SPS_KEEP_FIRST = 0x04,
    SPS_KEEP_SECOND = 0x08,
    SPS_KEEP_RATIO = 0x10,
    SPS_KEEP_MASK = 0x1C,
    SPS_3D = 0x20,
};

// Pane style bits.
enum : std::uint32_t {
    PNS_BORDER_MASK = 0x003,
    PNS_CAPTION_EDGE = 0x004,
    PNS_CAPTION_EDGE2 = 0x008,
    PNS_EDGE_MASK = 0x00C,
    PNS_SMALL_CAPTION = 0x010,
    PNS_CAPTION = 0x020,
    PNS_CAPTION_MASK = 0x030,
    PNS_BUTTON_3D = 0x040,
    PNS_BUTTON_3D_THICK = 0x080,
    PNS_BUTTON_FLAT = 0x100,
    PNS_BUTTON_MASK = 0x1C0,
    PNS_CLOSE_BUTTON = 0x200,
    PNS_BAR_BUTTON = 0x400,
    PNS_BAR_BUTTON_SMALL = 0x800,
    PNS_BAR_BUTTON_MASK = 0xC00,
};

// What lies under a point.
enum SplitterHit : int {
    kHitNothing = 0, kHitBar = 1, kHitClose0 = 2, kHitClose1 = 3, kHitBarButton0 = 4, kHitBarButton1 = 5,
};

// The sizes taken from the style of the window system.
struct SplitterMetrics {
    int smallCaptionHeight = 17;
    int captionHeight = 22;
    int buttonWidth = 18;   // caption button width
    int buttonHeight = 18;  // caption button height
};

struct SplitterPaneGeometry {
    std::uint32_t style = 0;
    bool collapsed = false;
    bool visible = true;
    SplitRect pane, caption, close, client;
};

class SplitterGeometry {
public:
    explicit SplitterGeometry(std::uint32_t style = SPS_SIDE_BY_SIDE, SplitterMetrics metrics = {});

    std::uint32_t Style() const { return m_style; }
    void SetStyle(std::uint32_t style) { m_style = style; }
    bool Stacked() const { return (m_style & SPS_STACKED) != 0; }
    void SetMetrics(const SplitterMetrics& metrics) { m_metrics = metrics; }
    const SplitterMetrics& Metrics() const { return m_metrics; }

    SplitterPaneGeometry& Pane(int i) { return m_panes[i & 1]; }
    const SplitterPaneGeometry& Pane(int i) const { return m_panes[i & 1]; }
    int BorderWidth(int pane) const;          // B
    int EdgeWidth(int pane) const;            // C
    int CaptionBarHeight(int pane) const;     // H; 0 without a caption
    bool HasCaption(int pane) const;

    int BarWidth() const { return m_barWidth; }
    void SetBarWidth(int width) { m_barWidth = width; }
    const SplitRect& Bar() const { return m_bar; }
    bool BarShown() const { return m_barShown; }
    const SplitRect& BarButton(int pane) const { return m_barButtons[pane & 1]; }
    int SplitPosition() const { return m_split; }
    int ReferencePosition() const { return m_refPos; }
    int ReferenceExtent() const { return m_refExtent; }

    // The split (and its reference) at `coordinate`; the reference extent is the client's width
    // (height when stacked). Then the layout.
    void SetSplitterPos(int coordinate, const SplitRect& client);
    // Lays out the panes and the bar in `client` (see the splitter's rules).
    void Recalc(const SplitRect& client);
    // Collapses the pane (and un-collapses the other), or restores the split it had.
    void ToggleCollapse(int pane, const SplitRect& client);

    int HitTest(int x, int y) const;
    // The tracker of a bar drag moved towards the point (kept inside the panes' range).
    SplitRect TrackTo(const SplitRect& tracker, int x, int y, const SplitRect& client) const;

private:
    void LayoutPane(int pane, int l, int t, int r, int b);
    void LayoutBar(int l, int t, int r, int b);
    void LayoutSplit(const SplitRect& client);
    void MoveBarTo(int l, int t);

    std::uint32_t m_style;
    SplitterMetrics m_metrics;
    std::array<SplitterPaneGeometry, 2> m_panes{};
    int m_barWidth = 3;
    SplitRect m_bar;
    bool m_barShown = true;
    std::array<SplitRect, 2> m_barButtons{};
    int m_split = 0, m_refPos = 0, m_refExtent = 0;
};
