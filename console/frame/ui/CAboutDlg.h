#pragma once
// CAboutDlg: "About Tessaron": the product name, the version text made from
// the build date, the program icon and OK.

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr, const char* buildDate = __DATE__);
    QLabel* VersionLabel() const { return m_version; }

private:
    QLabel* m_version;
};
