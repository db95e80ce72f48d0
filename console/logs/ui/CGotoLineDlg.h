#pragma once
// "Goto Line": asks for a line number (edit 1424, read as a signed integer;
// text that is no number reads as 0). GUI thread only.

#include <QDialog>

class QLineEdit;

class CGotoLineDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGotoLineDlg(QWidget* parent = nullptr);
    int LineNumber() const;
    QLineEdit* Edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};
