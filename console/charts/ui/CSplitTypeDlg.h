#pragma once
// "Split Type": the kind of a new split. UI thread only.

#include <QDialog>

class QRadioButton;

class CSplitTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplitTypeDlg(QWidget* parent = nullptr);
    // The split flag of the chosen kind (16, 32, 128, 64); -1 when none was clicked.
    int ChosenType() const { return m_type; }
    QRadioButton* Button(int index) const { return m_buttons[index]; }

private:
    QRadioButton* m_buttons[4];
    int m_type = -1;
};
