/*
 * Collects one set of style values for many lines. The constructor fills one row per LinkRow and
 * puts every field in its "not set" state; the user then ticks rows and sets values. OnOK turns
 * the ticks into child ids and the set values into a LinkChoice, which FillLinkElement writes into
 * the caller's link element. That element is held by reference, so it must outlive the dialog.
 */
#include "console/Environment/ui/DialogMultiLinkCfg.h"

#include "console/Environment/ui/EnvironmentUi.h"
#include "console/Environment/ui/MapStyleWidgets.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"

#include "common/platform/Prompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Maps a row's image number to a program icon: 1 gives the collector (185), 2 the gateway (10099),
// 3 the equipment (186). 0 and any number outside 0 to 3, such as -1 or 7, give the group icon
// (321).
QIcon RowIcon(int image)
{
    static const int icons[] = {321, 185, 10099, 186};
    return ProgramIcon(icons[image >= 0 && image <= 3 ? image : 0]);
}
} // namespace

CDialogMultiLinkCfg::CDialogMultiLinkCfg(std::vector<LinkRow> rows, TiXmlElement& link, QWidget* parent)
    : MapStyleDialog(QStringLiteral("Link configuration"), parent)
    , m_rows(std::move(rows))
    , m_link(link)
    , m_colour(MakeStyleColourButton(this))
    , m_thickness(new QSpinBox(this))
    , m_style(MakeLineStyleBox(this))
    , m_list(new QTreeWidget(this))
    , m_selectAll(new QPushButton(QStringLiteral("Select All"), this))
    , m_unselectAll(new QPushButton(QStringLiteral("Unselect All"), this))
    , m_reset(new QPushButton(QStringLiteral("Reset"), this))
{
    // 0 stands for the empty edit: the thickness is then left as it is.
    m_thickness->setRange(0, LinkStyleEdit::kMaxThickness);
    // Qt shows this text in place of the lowest value, here 0. It has to be a space, because an
    // empty string turns the special text off and the box would show "0".
    m_thickness->setSpecialValueText(QStringLiteral(" "));

    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QString(), QStringLiteral("Source"), QStringLiteral("Destination")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(16, 16));
    m_list->header()->resizeSection(0, 24);
    for (const LinkRow& row : m_rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setText(1, BytesToQString(row.parentName));
        item->setIcon(1, RowIcon(row.parentImage));
        item->setText(2, BytesToQString(row.childName));
        item->setIcon(2, RowIcon(row.childImage));
        // The child id identifies the line. OnOK reads it back from the same column and role, so
        // the two places must change together.
        item->setData(0, Qt::UserRole, row.childId);
    }
    m_list->resizeColumnToContents(1);
    m_list->resizeColumnToContents(2);
    connect(m_list, &QTreeWidget::itemClicked, this, &CDialogMultiLinkCfg::OnRowClicked);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CDialogMultiLinkCfg::OnRowClicked);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(m_unselectAll, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(m_reset, &QPushButton::clicked, this, &CDialogMultiLinkCfg::Reset);

    QHBoxLayout* styles = LinkStyleRow(m_colour, m_thickness, m_style);
    auto* side = new QVBoxLayout;
    side->addWidget(m_selectAll);
    side->addWidget(m_unselectAll);
    side->addWidget(m_reset);
    side->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_list, 1);
    middle->addLayout(side);
    QDialogButtonBox* buttons = OkCancelButtons([this] { OnOK(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(styles);
    layout->addWidget(buttons);
    // Runs last because it unticks the rows and clears the three style fields, which must all
    // exist by then.
    Reset();
    SetUpDone(parent);
}

// Lets a click on either name tick the row. Column 0 is left out because the tree toggles its
// check box itself, and a second toggle here would undo that. The highlight is removed afterwards,
// since only the ticks count in OnOK.
void CDialogMultiLinkCfg::OnRowClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    if (column == 1 || column == 2)
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    item->setSelected(false);
}

void CDialogMultiLinkCfg::SelectAll(bool tick)
{
    // Painting is held back during the loop so that a long list is redrawn once, not row by row.
    m_list->setUpdatesEnabled(false);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    m_list->setUpdatesEnabled(true);
}

// Gives each field the value that OnOK reads as "leave as it is": thickness 0, style index -1 and
// the automatic colour.
void CDialogMultiLinkCfg::Reset()
{
    SelectAll(false);
    m_thickness->setValue(0);
    m_style->setCurrentIndex(-1);
    m_colour->SetColour(kAutomaticColour);
}

// Checks the ticks first, then the values. Either refusal returns before accept(), so the dialog
// stays open with the user's input intact and m_chosen unchanged. Rows that share a child id count
// once, as the ids go into a set.
void CDialogMultiLinkCfg::OnOK()
{
    std::set<int> chosen;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            chosen.insert(item->data(0, Qt::UserRole).toInt());
    }
    if (chosen.empty()) {
        promptMessage("Tessaron", "No link selected !!!", PromptIcon::Warning);
        return;
    }
    // Only set fields enter the choice. With thickness 4, no style and the automatic colour, it
    // carries the thickness alone, and the ticked lines keep their own style and colour.
    LinkChoice choice;
    if (m_thickness->value() > 0)
        choice.thickness = m_thickness->value();
    if (m_style->currentIndex() >= 0)
        choice.styleIndex = m_style->currentIndex();
    if (m_colour->GetColour() != kAutomaticColour)
        choice.buttonColour = m_colour->GetColour();
    if (!FillLinkElement(choice, m_link)) {
        promptMessage("Tessaron", "Unknow style");
        return;
    }
    m_chosen = std::move(chosen);
    accept();
}
