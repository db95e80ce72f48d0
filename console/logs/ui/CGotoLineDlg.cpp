/*
 * Shows a one-field dialog and leaves the parsing to LineNumber, which the caller can ask after
 * the dialog is accepted.
 */
#include "console/logs/ui/CGotoLineDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <charconv>

CGotoLineDlg::CGotoLineDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Goto Line"));
    auto* layout = new QFormLayout(this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit1424"));
    layout->addRow(QStringLiteral("Line :"), m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

int CGotoLineDlg::LineNumber() const
{
    const QByteArray text = m_edit->text().trimmed().toLatin1();
    int n = 0;
    // Reads leading digits with an optional minus: " 42 " gives 42, "12abc" 12 and "-3" -3. A
    // leading plus or a value too large for int leaves n at 0.
    std::from_chars(text.constData(), text.constData() + text.size(), n);
    return n;
}
