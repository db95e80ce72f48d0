#pragma once
// "Tessaron - Collector Configuration": the choice, at the first start, of the local address
// under which the collector is known.

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

class CInterfaceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInterfaceDlg(QWidget* parent = nullptr, std::vector<std::string> entries = {});
    // The chosen address; empty until OK.
    const std::string& chosenAddress() const { return m_chosen; }
    QComboBox* combo() const { return m_combo; }
    QLabel* addressLabel() const { return m_address; }

public slots:
    void accept() override;

private:
    void ShowSelection();
    QComboBox* m_combo;
    QLabel* m_address;
    std::string m_chosen;
};
