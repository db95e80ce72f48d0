/*
 * Asks for one split number in a text field with two arrow buttons. The text is the working value:
 * each arrow reads it, moves it by one inside its bound and writes it back, and accept() reads it
 * a last time for Number(). Since the arrows also store into m_number, it is a confirmed choice
 * only once the dialog was accepted.
 */
#include "console/charts/ui/CDeleteSplitDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

CDeleteSplitDlg::CDeleteSplitDlg(int maximum, QWidget* parent) : QDialog(parent), m_maximum(maximum)
{
    setWindowTitle(QStringLiteral("Delete Split"));
    m_edit = new QLineEdit(QStringLiteral("1"), this);
    m_edit->setValidator(new QIntValidator(m_edit));
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, &CDeleteSplitDlg::StepUp);
    connect(down, &QToolButton::clicked, this, &CDeleteSplitDlg::StepDown);
    auto* row = new QHBoxLayout;
    row->addWidget(m_edit);
    row->addWidget(up);
    row->addWidget(down);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Split Number:"), row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CDeleteSplitDlg::StepUp()
{
    m_number = m_edit->text().toInt();
    // The bound is tested before the step: with a maximum of 4, 3 becomes 4 and 4 stays, while a
    // typed 9 stays 9.
    if (m_number < m_maximum)
        ++m_number;
    m_edit->setText(QString::number(m_number));
}

void CDeleteSplitDlg::StepDown()
{
    m_number = m_edit->text().toInt();
    if (m_number > 1)
        --m_number;
    m_edit->setText(QString::number(m_number));
}

void CDeleteSplitDlg::accept()
{
    bool ok = false;
    const int n = m_edit->text().toInt(&ok);
    // Text that is no integer, such as an empty field, keeps the dialog open and m_number as it
    // was.
    if (!ok)
        return;
    m_number = n;
    QDialog::accept();
}
