#pragma once
// CBiSplitterWnd: a window that divides its area between two panes, side by
// side or one above the other, with a bar the user drags, optional caption
// bars with a title and a close button per pane, and optional collapse
// buttons on the bar. The geometry is SplitterGeometry's; this window draws
// it (arrows and cross with QPainter, caption sizes from the Qt style) and
// drives it with the mouse. A pane's window may be another CBiSplitterWnd:
// hiding its last pane hides it in its parent splitter. GUI thread only.

#include "console/Environment/SplitterGeometry.h"

#include <QPointer>
#include <QWidget>

class CBiSplitterWnd : public QWidget {
    Q_OBJECT
public:
    // `style`: SPS_* bits. The window starts hidden; SetPane shows it.
    explicit CBiSplitterWnd(QWidget* parent = nullptr, std::uint32_t style = SPS_SIDE_BY_SIDE | SPS_KEEP_FIRST);
    ~CBiSplitterWnd() override;

    // Style, title and window of a pane; the window becomes a child placed over the pane's
    // client area. Shows the splitter when the pane is visible. Always true.
    bool SetPane(int pane, std::uint32_t paneStyle, const QString& title, QWidget* window);
    QWidget* GetPane(int pane) const;
    std::uint32_t GetSplitterStyle() const { return m_geometry.Style(); }
    void ModifySplitterStyle(std::uint32_t remove, std::uint32_t add);
    std::uint32_t GetPaneStyle(int pane) const { return m_geometry.Pane(pane).style; }
    void ModifyPaneStyle(int pane, std::uint32_t remove, std::uint32_t add);

    void SetBarWidth(int width);
    void SetSplitterPos(int coordinate);
    void RecalcLayout();

    void HidePane(int pane);
    void ShowPane(int pane);
    void HidePaneOfWindow(QWidget* window);
    void ShowPaneOfWindow(QWidget* window);
    void ToggleCollapse(int pane);
    bool IsPaneVisible(int pane) const;
    bool IsPaneCollapsed(int pane) const { return m_geometry.Pane(pane).collapsed; }
    bool IsSplitterVisible() const { return !isHidden(); }
    void SetActivePane(int pane);
    int GetActivePane() const { return m_activePane; }

    const SplitterGeometry& Geometry() const { return m_geometry; }
    int TrackMode() const { return m_trackMode; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum ButtonState { kHot = 0, kPressed = 1, kNormal = 2 };
    SplitRect Client() const;
    void LoadMetrics();
    void PlaceWindows();
    void DrawCaption(class QPainter& p, int pane);
    void DrawButton(class QPainter& p, const SplitRect& r, int state, std::uint32_t paneStyle, int glyph);
    void UpdateCursor(int hit);
    CBiSplitterWnd* ParentSplitter() const;

    SplitterGeometry m_geometry;
    QPointer<QWidget> m_windows[2];
    QString m_titles[2];
    int m_activePane = -1;
    int m_trackMode = 0;
    SplitRect m_tracker;
    int m_states[4] = {kNormal, kNormal, kNormal, kNormal};  // close 0, close 1, bar button 0, bar button 1
};
