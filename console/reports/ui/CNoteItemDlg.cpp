/*
 * Edits the title and text of a notes item: the constructor fills the fields from the item passed
 * in, and OK builds a separate node in m_item, leaving the original unchanged.
 */
#include "console/reports/ui/CNoteItemDlg.h"

#include "console/reports/ReportItems.h"
#include "console/reports/ui/ItemDlgParts.h"
#include "console/frame/ui/NameText.h"
#include "common/config/GodValues.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace ItemDlgParts;

CNoteItemDlg::CNoteItemDlg(const GodNode* item, QWidget* parent)
    : QDialog(parent), m_titleEdit(new QLineEdit(this)), m_noteEdit(new QPlainTextEdit(this))
{
    setWindowTitle(item ? QStringLiteral("Edit Note Report") : QStringLiteral("Add Note to Report"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Title :"), m_titleEdit);
    form->addRow(QStringLiteral("Note :"), m_noteEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    // Without an item both fields start empty.
    if (item) {
        m_titleEdit->setText(BytesToQString(StrOf(item, "name")));
        m_noteEdit->setPlainText(BytesToQString(StrOf(item, "notes")));
    }
}

void CNoteItemDlg::accept()
{
    const std::string title = Trimmed(m_titleEdit->text());
    m_titleEdit->setText(BytesToQString(title));
    // Only m_title is shortened: for a title of 200 bytes it keeps 127, while MakeNotesItem is
    // handed the whole trimmed text.
    m_title = Cut127(title);
    m_item = MakeNotesItem(title, m_noteEdit->toPlainText().toStdString());
    QDialog::accept();
}
