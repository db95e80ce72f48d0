#pragma once
// The drop-down list of a combo cell: a bordered pop-up under the cell with
// the cell's choices. The choice follows the keyboard and the mouse; it tells
// its list what happened through signals and never writes the cell itself.
// GUI thread only.

#include <QFrame>

class QListWidget;

class CXComboList : public QFrame {
    Q_OBJECT
public:
    explicit CXComboList(QWidget* parent = nullptr);

    // Fills the list with the non-empty choices, in order.
    void SetItems(const QStringList& items);
    int Count() const;
    // Index of the selected choice, -1 when none.
    int CurrentIndex() const;
    void SetCurrentIndex(int index);
    QString CurrentText() const;
    QListWidget* ListBox() const { return m_listBox; }

    // Places the pop-up at the given screen rectangle, then cuts its height
    // to whole lines of the list (plus the border) and shows it.
    void Place(const QRect& screenRect);
    // Number of lines the list shows at once.
    int VisibleLines() const;

    // Marks the pop-up as ended: hiding it no longer counts as a cancel.
    void MarkFinished() { m_finished = true; }
    bool IsFinished() const { return m_finished; }

signals:
    void returnPressed();    // Enter: commit the choice
    void escapePressed();    // Escape, or the pop-up closed by a click elsewhere: cancel
    void keyDown();          // a key moved the choice: preview it
    void lButtonUp();        // a click on a choice: commit it

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool HandleKey(int key, const QString& text);

    QListWidget* m_listBox;
    bool m_finished = false;
};
