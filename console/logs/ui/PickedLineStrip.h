#pragma once
// The picked-line strip of the filter-definition view: a band in
// RGB(0,32,96) holding a white strip 20 pixels high in which the picked line
// is drawn one byte every 8 pixels from x = 4, the defined fields' spans in
// their field colours and the selection in RGB(160,160,255). The mouse selects
// spans (press, drag, release, double click) by the rules of SpanSelection on
// the editor's selection. GUI thread only.

#include <QWidget>

class FilterEditor;

class PickedLineStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 26;
    static constexpr int kStripTop = 3;

    PickedLineStrip(FilterEditor& editor, QWidget* parent = nullptr);
    void SetFirstVisible(int index);
    int FirstVisible() const { return m_first; }
    // Characters visible at the current width.
    int VisibleCount() const;
    // x of the character with that index (counted from the first visible one).
    static int CharX(int k) { return 4 + 8 * k; }
    bool Selecting() const { return m_selecting; }

signals:
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool InStrip(const QPoint& p) const;
    int IndexAt(int x, bool clamp) const;

    FilterEditor& m_editor;
    int m_first = 0;
    bool m_selecting = false;
};
