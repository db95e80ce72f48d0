/*
 * Lets the user pick an equipment type and an own name for a filter and joins them as alias, "->"
 * and name. The constructor wires the widgets and then runs OnInitDialog, which splits a given
 * full name back into type and own name. A change of type goes through FillChoices, which keeps
 * the alias field and the list in step with the combo box. OnOK takes the alias from that field,
 * and m_fullName keeps the name the dialog was opened with until the checks have passed.
 * ShowFilterSaveDialog hands the result to the caller after an accepted run.
 */
#include "console/logs/ui/CFilterSaveDlg.h"

#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/FilterList.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/SignatureDefinition.h"
#include "console/logs/ui/LogText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {
void sortNoCase(QStringList& list)
{
    // Entries that differ only in case compare as equal; the stable sort leaves them in the order
    // they came in.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}
}  // namespace

CFilterSaveDlg::CFilterSaveDlg(std::string fullName, std::vector<std::string> filterNames, QWidget* parent)
    : QDialog(parent), m_fullName(std::move(fullName)), m_filterNames(std::move(filterNames))
{
    setWindowTitle(QStringLiteral("Filter Save"));
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edit1280"));
    m_name->setMaxLength(64);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("combo1307"));
    m_alias = new QLineEdit(this);
    m_alias->setObjectName(QStringLiteral("edit1393"));
    m_alias->setReadOnly(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list1384"));
    form->addRow(QStringLiteral("Filter Name :"), m_name);
    form->addRow(QStringLiteral("Equipment Type :"), m_type);
    form->addRow(QStringLiteral("Alias Name :"), m_alias);
    form->addRow(QStringLiteral("Filter List :"), m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFilterSaveDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenHelpTopic(QStringLiteral("filtersdefine5.htm")); });
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnTypeChange(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CFilterSaveDlg::OnListSelection);
    // Runs last because it fills the widgets made above. The signals are connected by now, so it
    // has to block those it does not want.
    OnInitDialog();
}

void CFilterSaveDlg::FillChoices()
{
    const std::string type = QStringToBytes(m_type->currentText());
    const std::string alias = SignatureTypeAlias(type, logsconf::TypeAlias);
    m_alias->setText(BytesToQString(alias));
    // Cleared before the test for an empty type, so that no choices of the previous type stay
    // behind.
    m_list->clear();
    if (type.empty()) return;
    QStringList entries;
    for (const auto& e : FilterChoices(m_filterNames, {}, type, alias)) entries << BytesToQString(e);
    sortNoCase(entries);
    // Filling the list must not reach OnListSelection, which would replace the name in the edit
    // field.
    const QSignalBlocker block(m_list);
    m_list->addItems(entries);
}

void CFilterSaveDlg::OnInitDialog()
{
    {
        // Adding entries to an empty combo box already makes the first one current. With the
        // signal blocked, OnTypeChange does not run here and the explicit FillChoices below does
        // the work once.
        const QSignalBlocker block(m_type);
        QStringList types;
        for (const auto& t : logsconf::EquipTypes()) types << BytesToQString(t);
        types << QString::fromLatin1(kNoType);
        sortNoCase(types);
        m_type->addItems(types);
        m_type->setCurrentIndex(0);
    }
    FillChoices();
    const size_t arrow = m_fullName.find("->");
    if (!m_fullName.empty() && arrow != std::string::npos) {
        // With "AB->disk" the arrow is found at 2: the alias is "AB" and the own name starts at 4,
        // "disk". Without an arrow the first type and an empty name stay.
        const std::string alias = m_fullName.substr(0, arrow);
        const std::string own = m_fullName.substr(arrow + 2);
        const std::string type = alias == kNoTypeAlias ? std::string(kNoType) : logsconf::AliasType(alias);
        const QString prefix = BytesToQString(type);
        // The first entry in sort order that begins with the type's name is taken.
        for (int i = 0; i < m_type->count(); ++i)
            if (m_type->itemText(i).startsWith(prefix)) {
                const QSignalBlocker block(m_type);
                m_type->setCurrentIndex(i);
                break;
            }
        FillChoices();
        m_name->setText(BytesToQString(own));
    }
    FillChoices();
    // The proposed name is selected: what is typed replaces it rather than being added to it.
    m_name->selectAll();
    m_name->setFocus();
}

void CFilterSaveDlg::OnTypeChange() { FillChoices(); }

void CFilterSaveDlg::OnListSelection()
{
    QListWidgetItem* item = m_list->currentItem();
    // The signal also comes when a selection is taken away, and the current item can then exist
    // without being selected.
    if (item == nullptr || !item->isSelected()) return;
    QString text = item->text();
    const int arrow = text.indexOf(QStringLiteral("->"));
    // Only the own name goes into the field, since OnOK puts the alias in front again: "AB->disk"
    // becomes "disk".
    if (arrow >= 0) text = text.mid(arrow + 2);
    m_name->setText(text);
    m_name->selectAll();
}

void CFilterSaveDlg::OnOK()
{
    std::string name = QStringToBytes(m_name->text());
    // The edit field limits characters, while this limits the bytes they were converted to, which
    // can be more.
    if (name.size() > 64) name.resize(64);
    if (!CheckNameField(name, "Filter name")) return;
    const std::string alias = QStringToBytes(m_alias->text());
    // The alias is the first half of the stored name, so a type without one can not be saved
    // under; the dialog stays open for another choice.
    if (alias.empty()) {
        promptMessage("Tessaron", "No Alias defined " + QStringToBytes(m_type->currentText()), PromptIcon::Warning);
        return;
    }
    // Needs the name the dialog was opened with, so m_fullName may only be replaced after this
    // call. An answer other than Yes returns with m_fullName and m_modify unchanged.
    const FilterSaveCheck check = CheckFilterSave(m_fullName, m_filterNames, name);
    if (check.askOverwrite &&
        promptQuestion("Tessaron", "\"" + name + "\" already exists. Do you want to overwrite it ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return;
    // The history entry (create or modify) is written by the caller once the
    // filter is really saved.
    m_modify = check.modify;
    m_fullName = alias + "->" + name;
    accept();
}

int ShowFilterSaveDialog(std::string& fullName, const std::vector<std::string>& filterNames, QWidget* parent,
                         bool* modify)
{
    CFilterSaveDlg dialog(fullName, filterNames, parent);
    if (RunModal(dialog) != QDialog::Accepted) return 0;
    // Reached only after OK: a cancelled dialog leaves the caller's fullName and *modify as they
    // were.
    fullName = dialog.FullName();
    if (modify != nullptr) *modify = dialog.IsModify();
    return 1;
}
