#include "console/reports/ui/CNoteItemDlg.h"

#include "console/reports/ReportItems.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

std::string TextOf(const GodNode* node, std::string_view key)
{
    const GodNode* c = node && node->is_smp() ? node->find_child(key) : nullptr;
    return c && c->is_str() ? c->str_value() : std::string();
}

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string Trimmed(const QString& s)
{
    std::string t = s.toStdString();
    const size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// The first 127 bytes, not cutting a UTF-8 sequence.
std::string Cut127(const std::string& s)
{
    if (s.size() <= 127)
        return s;
    size_t n = 127;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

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
    if (item) {
        m_titleEdit->setText(Q(TextOf(item, "name")));
        m_noteEdit->setPlainText(Q(TextOf(item, "notes")));
    }
}

void CNoteItemDlg::accept()
{
    const std::string title = Trimmed(m_titleEdit->text());
    m_titleEdit->setText(Q(title));
    m_title = Cut127(title);
    m_item = MakeNotesItem(title, m_noteEdit->toPlainText().toStdString());
    QDialog::accept();
}
