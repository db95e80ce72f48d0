#pragma once
// CChoiceMsgBox: a modal warning box with a message of any number of lines
// and three buttons whose texts the caller chooses. DoModal returns 1 for the
// first button (and Enter, unless another is the default button), 2 for the second (and Escape or the close box),
// 3 for the third; Dismissed() tells Escape and the close box from the second
// button. UI thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class QCheckBox;

class CChoiceMsgBox : public QDialog {
    Q_OBJECT
public:
    CChoiceMsgBox(const QString& message, const QString& caption, const QString& first, const QString& second,
                  const QString& third, QWidget* parent = nullptr);

    int DoModal();
    QPushButton* Button(int index) const;  // 0, 1, 2
    // The button (0, 1, 2) that has the focus and that Enter presses; the first one unless set.
    void SetDefaultButton(int index);
    QLabel* MessageLabel() const { return m_message; }
    // True when the box was ended by Escape or its close box, not by a button.
    bool Dismissed() const { return m_dismissed; }

protected:
    void reject() override;

private:
    void Arrange();

    QLabel* m_icon;
    QLabel* m_message;
    QPushButton* m_buttons[3];
    QCheckBox* m_sameAnswer;
    bool m_dismissed = false;
};
