/*
 * Lets the user pick one interface entry from a combo box, shows the address taken from it
 * underneath, and keeps that address for the caller only on OK.
 */
#include "collector/ui/CInterfaceDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "collector/InterfaceList.h"

CInterfaceDlg::CInterfaceDlg(QWidget* parent, std::vector<std::string> entries) : QDialog(parent)
{
    // An empty list counts as none given, so the default argument ends up here too.
    if (entries.empty())
        entries = InterfaceEntries();
    setWindowTitle("Tessaron - Collector Configuration");
    m_combo = new QComboBox;
    m_combo->setObjectName("combo1002");
    for (const auto& e : entries)
        m_combo->addItem(QString::fromStdString(e));
    m_address = new QLabel;
    m_address->setObjectName("static1003");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CInterfaceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CInterfaceDlg::reject);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { ShowSelection(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select Network Interface :"));
    layout->addWidget(m_combo);
    layout->addWidget(m_address);
    layout->addWidget(buttons);
    m_combo->setCurrentIndex(0);
    // Called directly because the first addItem already made index 0 current, before the
    // connection existed: setCurrentIndex(0) then emits nothing and the label would stay blank.
    ShowSelection();
}

void CInterfaceDlg::ShowSelection()
{
    const std::string address = AddressOfEntry(m_combo->currentText().toStdString());
    m_address->setText(QString("IP : %1").arg(QString::fromStdString(address)));
}

void CInterfaceDlg::accept()
{
    // The index is -1 when the combo is empty; OK then ends as Cancel does, with no address.
    if (m_combo->currentIndex() < 0) {
        reject();
        return;
    }
    m_chosen = AddressOfEntry(m_combo->currentText().toStdString());
    QDialog::accept();
}
