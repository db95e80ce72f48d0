/*
 * Asks for a whole number from kMin to kMax and closes with OK only when the typed text passes
 * Parse; after Cancel, bufferSize() still gives the value the dialog was opened with.
 */
#include "collector/ui/CBufferSizeDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/platform/Prompt.h"

CBufferSizeDlg::CBufferSizeDlg(int bufferSize, QWidget* parent) : QDialog(parent), m_bufferSize(bufferSize)
{
    setWindowTitle("Configuration");
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Buffer Size:"));
    m_edit = new QLineEdit(QString::number(bufferSize));
    m_edit->setObjectName("edit1005");
    row->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBufferSizeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBufferSizeDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

// -1 can mean refusal because kMin is 1. Surrounding blanks are ignored, so " 500 " gives 500,
// while "0", "12a" and an empty text give -1. The range is checked before the value is narrowed to
// int.
int CBufferSizeDlg::Parse(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok && value >= kMin && value <= kMax ? static_cast<int>(value) : -1;
}

void CBufferSizeDlg::accept()
{
    const int value = Parse(m_edit->text());
    // The dialog stays open with the text selected, ready to be typed over.
    if (value < 0) {
        promptMessage("Gatherlyn", "Please enter an integer between 1 and 1000000.", PromptIcon::Warning);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_bufferSize = value;
    QDialog::accept();
}
