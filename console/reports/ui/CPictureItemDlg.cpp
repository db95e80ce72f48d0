/*
 * Edits a picture item: title, file, alignment and whether it is a logo. The constructor fills the
 * fields from an existing item, and accept builds a new node in m_item once ValidatePicture
 * agrees, leaving the original unchanged. The install path serves in both directions, to resolve
 * the stored source for display and again when the new item is made.
 */
#include "console/reports/ui/CPictureItemDlg.h"

#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"

#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/reports/ReportItems.h"
#include "console/reports/ui/ItemDlgParts.h"
#include "console/frame/ui/NameText.h"
#include "common/config/GodValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ItemDlgParts;

CPictureItemDlg::CPictureItemDlg(const GodNode* item, std::string installPath, QWidget* parent)
    : QDialog(parent),
      m_installPath(std::move(installPath)),
      m_titleEdit(new QLineEdit(this)),
      m_fileEdit(new QLineEdit(this)),
      m_align(new QComboBox(this)),
      m_logo(new QCheckBox(QStringLiteral("As a Logo"), this))
{
    setWindowTitle(item ? QStringLiteral("Edit Picture Report") : QStringLiteral("Add Picture to Report"));
    auto* group = new QGroupBox(QStringLiteral("Picture Properties"), this);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Title :"), m_titleEdit);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileEdit);
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("Picture File :"), fileRow);
    m_align->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    form->addRow(QStringLiteral("Alignement :"), m_align);
    form->addRow(QString(), m_logo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(OkCancel(this));
    connect(browse, &QPushButton::clicked, this, &CPictureItemDlg::OnBrowse);
    if (item) {
        m_titleEdit->setText(BytesToQString(StrOf(item, "name")));
        m_fileEdit->setText(BytesToQString(MakeAbsolutePath(StrOf(item, "source"), m_installPath)));
        const QString align = BytesToQString(StrOf(item, "align"));
        // The stored value is matched as a case-insensitive prefix: "center" selects "Center" at
        // index 1. An empty value is skipped because every text starts with it. Without a match
        // the first entry, Left, stays selected.
        for (int i = 0; i < m_align->count(); ++i)
            if (!align.isEmpty() && m_align->itemText(i).startsWith(align, Qt::CaseInsensitive)) {
                m_align->setCurrentIndex(i);
                break;
            }
        // Any type other than "Picture" ticks the logo box.
        m_logo->setChecked(StrOf(item, "type") != "Picture");
    }
}

void CPictureItemDlg::OnBrowse()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Choose picture");
    request.filter = QStringLiteral("Picture Files (*.jpg;*.gif;*.bmp;*.png) (*.jpg *.gif *.bmp *.png)");
    request.fileName = m_fileEdit->text();   // a picture chosen before: its folder
    // A cancelled dialog returns no value and keeps the path already in the field.
    if (const auto chosen = ChooseFile(this, request))
        m_fileEdit->setText(*chosen);
}

bool CPictureItemDlg::ValidatePicture()
{
    // The trimmed title is written back to the field, where accept reads it; an empty title is not
    // refused.
    m_titleEdit->setText(BytesToQString(Trimmed(m_titleEdit->text())));
    if (!m_fileEdit->text().isEmpty()) {
        // A typed path is checked as a chosen one is: only a regular file is a picture.
        if (!promptInputRefusal(InputFileRefusal(m_fileEdit->text().toStdString())))
            return true;
        m_fileEdit->setFocus();
        return false;
    }
    // With no file the user is warned and the file dialog opens, but the result is false even if a
    // picture is then chosen, so OK has to be pressed again with the path in view.
    m_fileEdit->setFocus();
    promptMessage("Tessaron", "Please select a picture", PromptIcon::Warning);
    OnBrowse();
    return false;
}

void CPictureItemDlg::accept()
{
    // A refusal keeps the dialog open with m_item and m_title unset. The check must also come
    // first because it trims the title read below.
    if (!ValidatePicture())
        return;
    const std::string title = m_titleEdit->text().toStdString();
    m_title = Cut127(title);
    // The alignment is handed over in lower case, "Right" as "right", which the prefix match in
    // the constructor accepts when the item is edited again.
    m_item = MakePictureItem(title, m_fileEdit->text().toStdString(), m_align->currentText().toLower().toStdString(),
                             m_logo->isChecked(), m_installPath);
    QDialog::accept();
}
