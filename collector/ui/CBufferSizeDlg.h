#pragma once
// "Configuration": the number of lines the collector's log keeps (1 to 1,000,000).

#include <QDialog>

class QLineEdit;

class CBufferSizeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMin = 1;
    static constexpr int kMax = 1000000;
    CBufferSizeDlg(int bufferSize, QWidget* parent = nullptr);
    int bufferSize() const { return m_bufferSize; }
    QLineEdit* edit() const { return m_edit; }
    // The value of `text` when it is an integer in range; -1 otherwise.
    static int Parse(const QString& text);

public slots:
    void accept() override;

private:
    QLineEdit* m_edit;
    int m_bufferSize;
};
