#pragma once
// Drawing of the network map board: the lines from each visible node to its visible parent in
// the child's line style, the node symbols with their status colours, the labels in the
// "config" font, and printing of the board fitted to the page. The mouse drives BoardModel's
// actions: dragging a node or its label, a rubber band on the empty board and dragging the
// selection; Delete removes the selected nodes and Escape clears the selection; a double click
// on a line asks to customise it. Plain-text tooltips name a node and its attributes. The
// context menus offer Remove, Auto Placement, Remove link, Customize, Unselect, Remove selected
// and Print. Auto Placement takes two clicks: the first fixes the start angle (a line shows
// it), the second the end angle and the radius (a pie wedge shows the choice meanwhile);
// Escape gives the choice up. The tooltip of a node appears 100 ms after the pointer entered
// it and fades in.

#include "console/Environment/BoardModel.h"

#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QMouseEvent;
class QKeyEvent;
class QContextMenuEvent;
class QGraphicsOpacityEffect;
class QLabel;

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

    // The automatic placement being chosen: the node, and whether the start angle is fixed.
    std::optional<int> AutoPlacementNode() const { return m_autoId; }
    bool AutoPlacementStarted() const { return m_autoStarted; }
    // Starts the choice for a node (as its "Auto Placement" item does); false when the node
    // may not be placed so.
    bool StartAutoPlacement(int id);

    // The node tooltip: its label (hidden when no tip shows) and its present opacity, 0 to 1.
    QLabel* Tip() const { return m_tip; }
    double TipOpacity() const;
    static constexpr int kTipDelayMs = 100;
    static constexpr int kTipFadeStepMs = 50;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    const BoardModel::Node* NodeAt(const QPointF& boardPoint) const;
    const BoardModel::Node* LineAt(const QPointF& boardPoint) const; // the child of the line

    void HideTip();
    void PointerOver(const QPointF& boardPoint);
    void ShowTip();
    void AutoPlacementClick(const QPointF& boardPoint);
    double AngleTo(const BoardModel::Node& node, const QPointF& boardPoint) const; // degrees

    std::function<void()> m_printHook;
    std::optional<int> m_autoId;
    bool m_autoStarted = false;
    double m_autoStart = 0; // degrees, counter-clockwise on screen
    QLabel* m_tip = nullptr;
    QGraphicsOpacityEffect* m_tipOpacity = nullptr;
    QTimer m_tipDelay;
    QTimer m_tipFade;
    std::optional<int> m_tipNode; // the node under the pointer
    enum class Drag { None, Node, Label, Band, Selection };
    QPointF BoardPoint(const QPointF& widgetPoint) const;

    BoardModel& m_model;
    Drag m_drag = Drag::None;
    int m_dragId = -1;
    QPointF m_start;  // board point of the press
    QPointF m_grab;   // offset of the press from the node or label
    QPointF m_now;    // board point of the pointer
};
