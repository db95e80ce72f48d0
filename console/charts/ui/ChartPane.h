#pragma once
// The picture of the current chart in the chart window: shows the window
// image that the chart draws on and hands the mouse to the window. UI thread only.

#include <QWidget>

class CViewChart;

class ChartPane : public QWidget {
    Q_OBJECT
public:
    ChartPane(CViewChart& view, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    CViewChart& m_view;
};
