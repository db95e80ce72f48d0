#pragma once
// "Delete Split": the number of the split to delete (1..maximum with the spin
// arrows; a typed number is taken as typed and checked by the caller). UI thread only.

#include <QDialog>

class QLineEdit;

class CDeleteSplitDlg : public QDialog {
    Q_OBJECT
public:
    CDeleteSplitDlg(int maximum, QWidget* parent = nullptr);
    int Number() const { return m_number; }
    void StepUp();
    void StepDown();
    QLineEdit* Edit() const { return m_edit; }
    void accept() override;

private:
    QLineEdit* m_edit;
    int m_maximum;
    int m_number = 1;
};
