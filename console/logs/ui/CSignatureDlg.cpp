/*
 * Lets the user put together a signature from filters, with two lists that trade entries: the
 * filters on offer for the selected equipment type and the chosen ones, whose order from top to
 * bottom is their priority. The offered list is worked out anew from the filter names, the type
 * and the chosen entries, so the chosen list must be filled first. Offered entries may be worded
 * differently from the chosen full names, and a conversion takes place on each move between the
 * lists. Nothing is stored until OK, which gathers the controls into one definition and closes the
 * dialog if the save succeeds.
 */
#include "console/logs/ui/CSignatureDlg.h"

#include "console/frame/ui/HelpTopic.h"
#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/LogText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
void sortNoCase(QStringList& list)
{
    // A stable sort keeps entries that differ just in case, such as "abc" and "ABC", in the order
    // they came in.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}
}  // namespace

// The name is copied into m_editedName and not moved, because the body still needs it to load the
// signature and to check the rights.
CSignatureDlg::CSignatureDlg(bool isNew, std::string name, std::vector<std::string> filterNames, QWidget* parent)
    : QDialog(parent), m_isNew(isNew), m_editedName(isNew ? std::string() : name), m_filterNames(std::move(filterNames))
{
    setWindowTitle(isNew ? QStringLiteral("Signature New") : QStringLiteral("Signature Edit"));
    auto* grid = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(127);
    m_type = new QComboBox(this);
    m_available = new QListWidget(this);
    m_chosen = new QListWidget(this);
    m_comment = new QLineEdit(this);
    m_comment->setMaxLength(255);
    m_timeFilter = new QLineEdit(this);
    m_timeFilter->setMaxLength(127);
    // Though never shown, this field carries the loaded time filter through an edit, so OnOK can
    // hand it to SaveSignature with the rest.
    m_timeFilter->hide();
    m_timeFilter->setEnabled(false);
    auto* add = new QPushButton(QStringLiteral("Add  >>"), this);
    auto* remove = new QPushButton(QStringLiteral("<<  Remove"), this);
    auto* up = new QPushButton(QStringLiteral("Move Up"), this);
    auto* down = new QPushButton(QStringLiteral("Move Down"), this);
    // Buttons in a QDialog are auto-default unless told otherwise, so without this the Enter key
    // could press Add or a move button in place of OK.
    for (QPushButton* b : {add, remove, up, down}) b->setAutoDefault(false);
    grid->addWidget(new QLabel(QStringLiteral("Signature Name :"), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Equipment Type :"), this), 1, 0);
    grid->addWidget(m_type, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Filters :"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Signature Filters Applied by Priority :"), this), 2, 2, 1, 2);
    grid->addWidget(m_available, 3, 0, 4, 2);
    auto* middle = new QVBoxLayout;
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch();
    grid->addLayout(middle, 3, 2, 4, 1);
    // Three rows high against four for the offered list: the fourth, grid row 6, holds the two
    // move buttons.
    grid->addWidget(m_chosen, 3, 3, 3, 1);
    auto* order = new QHBoxLayout;
    order->addWidget(up);
    order->addWidget(down);
    grid->addLayout(order, 6, 3);
    grid->addWidget(new QLabel(QStringLiteral("Comment :"), this), 7, 0);
    grid->addWidget(m_comment, 7, 1, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    grid->addWidget(buttons, 8, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSignatureDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        OpenHelpTopic(m_isNew ? QStringLiteral("signatureslist1.htm") : QStringLiteral("signatureslist2.htm"));
    });
    connect(add, &QPushButton::clicked, this, &CSignatureDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CSignatureDlg::OnRemove);
    connect(up, &QPushButton::clicked, this, &CSignatureDlg::OnMoveUp);
    connect(down, &QPushButton::clicked, this, &CSignatureDlg::OnMoveDown);

    QStringList types;
    for (const auto& t : logsconf::EquipTypes()) types << BytesToQString(t);
    types << QString::fromLatin1(kAllTypes) << QString::fromLatin1(kNoType);
    // The two special entries are sorted in among the equipment types, so the type preselected by
    // index 0 is whichever comes first in the alphabet.
    sortNoCase(types);
    m_type->addItems(types);
    m_type->setCurrentIndex(0);
    if (!isNew) {
        const SignatureDefinition def = LoadSignature(name);
        m_name->setText(BytesToQString(name));
        // Stored order is kept, as it is the priority. This has to come before FillFilterChoices,
        // which passes the chosen names on when it works out what to offer.
        for (const auto& f : def.filters) m_chosen->addItem(BytesToQString(f));
        m_comment->setText(BytesToQString(def.comment));
        m_timeFilter->setText(BytesToQString(def.timeFilter));
    }
    FillFilterChoices();
    // Connected after the combo box is filled and set, so building the dialog does not set off
    // OnTypeChange; the one fill above is enough.
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CSignatureDlg::OnTypeChange);
    m_name->setFocus();
    // A profile that may only view the signature sees it and can only close.
    if (!isNew)
        ShowReadOnlyUnless(*this, logsconf::SignatureChangeRefusal(name).empty(), g_god.user(),
                           conf_EntryText("Signatures", name));
}

std::string CSignatureDlg::Name() const { return QStringToBytes(m_name->text()); }
std::string CSignatureDlg::SelectedType() const { return QStringToBytes(m_type->currentText()); }

// Reads the list from top to bottom, so the result is in priority order, as OnOK needs it.
std::vector<std::string> CSignatureDlg::ChosenNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < m_chosen->count(); ++i) names.push_back(QStringToBytes(m_chosen->item(i)->text()));
    return names;
}

// Rebuilds the offered list from scratch for the selected type. It depends on the current type and
// the chosen list, so both must be up to date before the call.
void CSignatureDlg::FillFilterChoices()
{
    m_available->clear();
    const std::string type = SelectedType();
    const std::string alias = SignatureTypeAlias(type, logsconf::TypeAlias);
    QStringList entries;
    for (const auto& e : FilterChoices(m_filterNames, ChosenNames(), type, alias)) entries << BytesToQString(e);
    sortNoCase(entries);
    m_available->addItems(entries);
}

void CSignatureDlg::OnTypeChange() { FillFilterChoices(); }

void CSignatureDlg::OnAdd()
{
    const int row = m_available->currentRow();
    // A list can have a current item that is not selected, so both are tested; otherwise Add could
    // move an entry that is not highlighted.
    if (row < 0 || m_available->currentItem() == nullptr || !m_available->currentItem()->isSelected()) return;
    const std::string entry = QStringToBytes(m_available->item(row)->text());
    // takeItem hands ownership to the caller, so the item is deleted here. Its text was copied
    // first, since it is gone afterwards.
    delete m_available->takeItem(row);
    const std::string type = SelectedType();
    m_chosen->addItem(BytesToQString(ChosenFullName(entry, type, SignatureTypeAlias(type, logsconf::TypeAlias))));
    // Selects the entry that moved up into the gap, so Add can be pressed repeatedly. If the last
    // of three entries was taken, min(2, 1) picks row 1, the new last one.
    if (m_available->count() > 0) m_available->setCurrentRow(std::min(row, m_available->count() - 1));
}

void CSignatureDlg::OnRemove()
{
    const int row = m_chosen->currentRow();
    if (row < 0 || m_chosen->currentItem() == nullptr || !m_chosen->currentItem()->isSelected()) return;
    const std::string full = QStringToBytes(m_chosen->item(row)->text());
    delete m_chosen->takeItem(row);
    const std::string back = ReturnedChoice(full, SelectedType(), logsconf::AliasType);
    // An empty result means there is nothing to offer under the selected type: the filter leaves
    // the chosen list without appearing on the left.
    if (!back.empty()) {
        m_available->addItem(BytesToQString(back));
        m_available->sortItems();
    }
    if (m_chosen->count() > 0) m_chosen->setCurrentRow(std::min(row, m_chosen->count() - 1));
}

void CSignatureDlg::OnMoveUp()
{
    const int row = m_chosen->currentRow();
    // Covers both the top row and -1 for no current row.
    if (row <= 0) return;
    // takeItem passes the item to this method and insertItem gives it back to the list, so the
    // same item is kept and nothing is deleted. Row 2 goes back in at 1, and the current row
    // follows it so that further presses move the same filter.
    QListWidgetItem* item = m_chosen->takeItem(row);
    m_chosen->insertItem(row - 1, item);
    m_chosen->setCurrentRow(row - 1);
}

void CSignatureDlg::OnMoveDown()
{
    const int row = m_chosen->currentRow();
    if (row < 0 || row >= m_chosen->count() - 1) return;
    QListWidgetItem* item = m_chosen->takeItem(row);
    // The index counts after the removal: with three filters, taking row 1 leaves two, and
    // inserting at 2 puts it at the end.
    m_chosen->insertItem(row + 1, item);
    m_chosen->setCurrentRow(row + 1);
}

void CSignatureDlg::OnOK()
{
    SignatureDefinition def;
    def.name = Name();
    def.filters = ChosenNames();
    def.comment = QStringToBytes(m_comment->text());
    def.timeFilter = QStringToBytes(m_timeFilter->text());
    // If SaveSignature returns false the dialog stays open with the entries intact. The name being
    // edited goes along beside the one typed, as the two may differ; it is empty for a new
    // signature.
    if (SaveSignature(def, m_isNew, m_editedName)) accept();
}

int NewSignatureDialog(std::string& name, QWidget* parent)
{
    CSignatureDlg dialog(true, {}, logsconf::FilterNames(), parent);
    if (RunModal(dialog) != QDialog::Accepted) return 0;
    // Set just after an accepted dialog, which means the save succeeded; on cancel the caller's
    // name is left as it was.
    name = dialog.Name();
    return 1;
}

// The name is passed in as const, so a name changed in the dialog is not handed back to the
// caller.
int EditSignatureDialog(const std::string& name, QWidget* parent)
{
    CSignatureDlg dialog(false, name, logsconf::FilterNames(), parent);
    return RunModal(dialog) == QDialog::Accepted ? 1 : 0;
}
