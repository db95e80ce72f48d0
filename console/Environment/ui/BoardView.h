#pragma once
// Drawing of the network map board: the lines from each visible node to its visible parent in
// the child's line style, the node symbols with their status colours, the labels in the
// "config" font, and printing of the board fitted to the page. The mouse drives BoardModel's
// actions: dragging a node or its label, a rubber band on the empty board and dragging the
// selection; Delete removes the selected nodes and Escape clears the selection; a double click
// on a line asks to customise it. Plain-text tooltips name a node and its attributes. The
// context menus offer Remove, Remove link, Customize, Unselect, Remove selected and Print; the
// automatic placement's pointer choice is not offered here.

#include "console/Environment/BoardModel.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QMouseEvent;
class QKeyEvent;
class QContextMenuEvent;

class BoardView : public QWidget {
public:
    explicit BoardView(BoardModel& model, QWidget* parent = nullptr);

    // Draws the board at `scale` percent (the model's scale on screen).
    void Render(QPainter& painter, double scale) const;
    // Prints the nodes' bounding box (plus a margin) fitted to the device's page, colours as
    // drawn. False when the device could not be painted on.
    bool PrintTo(QPagedPaintDevice& device) const;

    QSize sizeHint() const override;

    // The context menu's items at a widget point, in menu order, each with what it does.
    struct MenuItem {
        QString text;
        std::function<void()> run;
    };
    std::vector<MenuItem> ContextItems(const QPointF& widgetPoint);
    // Asked for on "Print" (the dialog); without it "Print" is not offered.
    void SetPrintHook(std::function<void()> print) { m_printHook = std::move(print); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    const BoardModel::Node* NodeAt(const QPointF& boardPoint) const;
    const BoardModel::Node* LineAt(const QPointF& boardPoint) const; // the child of the line

    std::function<void()> m_printHook;
    enum class Drag { None, Node, Label, Band, Selection };
    QPointF BoardPoint(const QPointF& widgetPoint) const;

    BoardModel& m_model;
    Drag m_drag = Drag::None;
    int m_dragId = -1;
    QPointF m_start;  // board point of the press
    QPointF m_grab;   // offset of the press from the node or label
    QPointF m_now;    // board point of the pointer
};
