/*
 * Asks for a new name in one line and leaves its use to the caller, who reads NewName() after OK;
 * the text is not checked, so it may be empty.
 */
#include "console/charts/ui/CBookmarkRenameDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CBookmarkRenameDlg::CBookmarkRenameDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bookmark Rename"));
    m_edit = new QLineEdit(this);
    // Counts UTF-16 units: the UTF-8 string from NewName() can exceed 255 bytes.
    m_edit->setMaxLength(255);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("New Name :"), m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::string CBookmarkRenameDlg::NewName() const
{
    return m_edit->text().toStdString();
}
