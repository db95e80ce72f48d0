#pragma once
// Drawing of the network map board: the lines from each visible node to its visible parent in
// the child's line style, the node symbols with their status colours, the labels in the
// "config" font, and printing of the board fitted to the page. The mouse drives BoardModel's
// actions: dragging a node or its label, a rubber band on the empty board and dragging the
// selection; Delete removes the selected nodes and Escape clears the selection. Context menus,
// tooltips and the automatic placement's pointer choice are not offered here.

#include <QPointF>
#include <QWidget>

class BoardModel;
class QPainter;
class QPagedPaintDevice;
class QMouseEvent;
class QKeyEvent;

class BoardView : public QWidget {
public:
    explicit BoardView(BoardModel& model, QWidget* parent = nullptr);

    // Draws the board at `scale` percent (the model's scale on screen).
    void Render(QPainter& painter, double scale) const;
    // Prints the nodes' bounding box (plus a margin) fitted to the device's page, colours as
    // drawn. False when the device could not be painted on.
    bool PrintTo(QPagedPaintDevice& device) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Node, Label, Band, Selection };
    QPointF BoardPoint(const QPointF& widgetPoint) const;

    BoardModel& m_model;
    Drag m_drag = Drag::None;
    int m_dragId = -1;
    QPointF m_start;  // board point of the press
    QPointF m_grab;   // offset of the press from the node or label
    QPointF m_now;    // board point of the pointer
};
