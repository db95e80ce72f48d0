/*
 * Builds a two-field form whose OK and Cancel buttons run the overridden accept and reject, so the
 * typed texts reach the getters only once the dialog has been accepted.
 */
#include "console/results/ui/CSummarySaveAsDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

CSummarySaveAsDlg::CSummarySaveAsDlg(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("edit1871"));
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("edit1656"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral(" Name"), m_nameEdit);
    form->addRow(QStringLiteral(" Comment"), m_commentEdit);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSummarySaveAsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSummarySaveAsDlg::reject);
}

void CSummarySaveAsDlg::accept()
{
    // Both texts are copied before the base class closes the dialog, so they are set by the time
    // accepted is signalled.
    m_name = m_nameEdit->text();
    m_comment = m_commentEdit->text();
    QDialog::accept();
}

void CSummarySaveAsDlg::reject()
{
    // Only the name is emptied; the comment stays as it was.
    m_name.clear();
    QDialog::reject();
}
