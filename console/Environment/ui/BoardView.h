#pragma once
// Drawing of the network map board: the lines from each visible node to its visible parent in
// the child's line style, the node symbols with their status colours, the labels in the
// "config" font, and printing of the board fitted to the page. It shows what BoardModel holds;
// the mouse and keyboard actions of the board are not handled here yet.

#include <QWidget>

class BoardModel;
class QPainter;
class QPagedPaintDevice;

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

private:
    BoardModel& m_model;
};
