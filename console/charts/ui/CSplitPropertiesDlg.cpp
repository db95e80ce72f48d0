/*
 * Edits the time shift and the value range of a chart's splits, one split at a time. Selecting a
 * row runs OnSplitSelect, which has FillSplit load the split into the fields and then locks them
 * if the profile may not change the chart. The radio button handlers touch only the fields;
 * nothing reaches the chart until Apply has checked every input and written the split back.
 * Borders are shown as numbers but kept in the split as 32-bit keys, converted by the split's word
 * order.
 */
#include "console/charts/ui/CSplitPropertiesDlg.h"

#include "common/config/ConfRights.h"
#include "common/platform/Prompt.h"
#include "console/charts/ChartModel.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartTable.h"
#include "console/charts/ChartWindowModel.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>

CSplitPropertiesDlg::CSplitPropertiesDlg(CViewChartDrv& chart, QWidget* parent) : QDialog(parent), m_chart(chart)
{
    setWindowTitle(QStringLiteral("Split Properties"));
    m_splits = new QListWidget(this);
    m_graphs = new QListWidget(this);
    m_graphs->setSortingEnabled(true);
    auto* shiftGroup = new QGroupBox(QStringLiteral("Shift Time Relative to Split # 1"), this);
    m_shift = new QCheckBox(QStringLiteral("Shift"), shiftGroup);
    m_value = new QLineEdit(shiftGroup);
    m_unit = new QComboBox(shiftGroup);
    for (const char* name : kShiftUnitNames)
        m_unit->addItem(QString::fromLatin1(name));
    auto* shiftForm = new QFormLayout(shiftGroup);
    shiftForm->addRow(m_shift);
    shiftForm->addRow(QStringLiteral("Value :"), m_value);
    shiftForm->addRow(QStringLiteral("Unit :"), m_unit);
    auto* rangeGroup = new QGroupBox(QStringLiteral("Decimal Display"), this);
    m_autoFit = new QRadioButton(QStringLiteral("Auto-Fit"), rangeGroup);
    m_range = new QRadioButton(QStringLiteral("Range"), rangeGroup);
    // Qt refuses to uncheck the checked button of an exclusive group, which FillSplit and the two
    // handlers need to do. With exclusion off, they must keep exactly one of the two checked
    // themselves.
    m_autoFit->setAutoExclusive(false);
    m_range->setAutoExclusive(false);
    m_min = new QLineEdit(rangeGroup);
    m_max = new QLineEdit(rangeGroup);
    auto* rangeForm = new QFormLayout(rangeGroup);
    rangeForm->addRow(m_autoFit);
    rangeForm->addRow(m_range);
    rangeForm->addRow(QStringLiteral("Min :"), m_min);
    rangeForm->addRow(QStringLiteral("Max :"), m_max);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(QStringLiteral("Apply to Split"), QDialogButtonBox::ApplyRole);
    buttons->addButton(QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenHelpTopic(QStringLiteral("chartlist5.htm")); });
    auto* outer = new QVBoxLayout(this);  // a line saying why the splits cannot be changed goes on top
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Split #"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Graph List :"), this), 0, 1);
    grid->addWidget(m_splits, 1, 0);
    grid->addWidget(m_graphs, 1, 1);
    grid->addWidget(shiftGroup, 2, 0, 1, 2);
    grid->addWidget(rangeGroup, 3, 0, 1, 2);
    grid->addWidget(buttons, 4, 0, 1, 2);

    // Unlike clicked, toggled also fires when code changes the box, so FillSplit blocks this
    // signal while it loads a split.
    connect(m_shift, &QCheckBox::toggled, this, [this](bool on) {
        m_value->setEnabled(on);
        m_unit->setEnabled(on);
    });
    connect(m_autoFit, &QRadioButton::clicked, this, &CSplitPropertiesDlg::OnAutoFit);
    connect(m_range, &QRadioButton::clicked, this, &CSplitPropertiesDlg::OnRange);
    for (int i = 1; i <= m_chart.splitCount; ++i)
        m_splits->addItem(QString::number(i));
    m_chart.ComputeSplitRange(1);
    m_unit->setCurrentIndex(0);
    m_shift->setChecked(true);
    m_value->setEnabled(false);
    m_unit->setEnabled(false);
    // The splits are part of the chart: shown, not changed, to a profile that may not change it.
    const GodNode* graphTree = m_chart.Environment().graphTree;
    // An empty refusal text means the change is allowed. This must be settled before the first row
    // is selected below, because that selection runs OnSplitSelect, which reads the flag.
    m_mayChange = ChartChangeRefusal(graphTree, m_chart.name).empty();
    connect(m_splits, &QListWidget::currentRowChanged, this, [this] { OnSplitSelect(); });
    if (m_splits->count() > 0)
        m_splits->setCurrentRow(0);
    ShowReadOnlyUnless(*this, m_mayChange, ChartsActingProfile(graphTree), conf_EntryText("Chart_List", m_chart.name));
}

// Splits are numbered from 1 and rows from 0. With no row selected the row is -1 and the result 0,
// so callers check the pointer they get from Split before using it.
int CSplitPropertiesDlg::Selected() const
{
    return m_splits->currentRow() + 1;
}

void CSplitPropertiesDlg::SelectSplit(int split)
{
    m_splits->setCurrentRow(split - 1);
}

// FillSplit enables fields to suit the split, so the lock for a read-only profile has to come
// after it.
void CSplitPropertiesDlg::OnSplitSelect()
{
    FillSplit();
    // Shown read-only, no field of a split is offered, whatever kind of split it is.
    if (!m_mayChange)
        for (QWidget* w : std::initializer_list<QWidget*>{m_shift, m_value, m_unit, m_autoFit, m_range, m_min, m_max})
            w->setEnabled(false);
}

// Loads the selected split into every field, first setting defaults and then overriding them for
// shifted or Decimal splits. The range is computed before it is read, so that the borders shown
// are current.
void CSplitPropertiesDlg::FillSplit()
{
    m_graphs->clear();
    ChartSplit* s = m_chart.Split(Selected());
    if (!s)
        return;
    const int n = Selected();
    m_chart.ComputeSplitRange(n);
    m_max->setText(QStringLiteral("0"));
    m_min->setText(QStringLiteral("0"));
    for (int i = 0; i < m_chart.graphCount; ++i) {
        const ChartGraph& g = *m_chart.graphs[size_t(i)];
        if (g.split != n)
            continue;
        // The first occurrence of a graph, number 0, appears under its bare name; a later one
        // carries its number, as in load:2.
        m_graphs->addItem(g.occurrence ? QStringLiteral("%1:%2").arg(BytesToQString(g.name)).arg(g.occurrence)
                                       : QString::fromStdString(g.name));
    }
    QSignalBlocker block(m_shift);
    // Split 1 is the reference the other splits are shifted against, so its shift is unchecked and
    // cannot be switched on.
    if (n == 1) {
        m_value->setText(QStringLiteral("0"));
        m_shift->setChecked(false);
        m_shift->setEnabled(false);
        m_value->setEnabled(false);
        m_unit->setEnabled(false);
    } else {
        m_shift->setEnabled(true);
        // A count of 0 is how a split stores that it has no shift. The fields then offer 1 as a
        // starting value, disabled until the box is checked.
        const bool shifted = s->shiftCount != 0;
        m_shift->setChecked(shifted);
        m_value->setEnabled(shifted);
        m_unit->setEnabled(shifted);
        if (shifted) {
            m_value->setText(QString::number(s->shiftCount));
            m_unit->setCurrentIndex(std::clamp(s->shiftUnit, 0, kShiftUnitCount - 1));
        } else {
            m_value->setText(QStringLiteral("1"));
        }
    }
    // A split that is not Decimal keeps this state: Auto-Fit checked and all four range controls
    // disabled. Apply then takes its auto-fit branch and never reads the zeros in the border
    // fields.
    m_range->setChecked(false);
    m_autoFit->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(m_min), static_cast<QWidget*>(m_max),
                       static_cast<QWidget*>(m_autoFit), static_cast<QWidget*>(m_range)})
        w->setEnabled(false);
    if (s->flags & SPLIT_DECIMAL) {
        m_autoFit->setEnabled(true);
        m_range->setEnabled(true);
        m_range->setChecked(s->fixedRange);
        m_autoFit->setChecked(!s->fixedRange);
        m_min->setEnabled(s->fixedRange);
        m_max->setEnabled(s->fixedRange);
        const WordOrder order = m_chart.SplitOrder(n);
        m_max->setText(QString::number(ChartNumberOfKey(order, s->maximum)));
        m_min->setText(QString::number(ChartNumberOfKey(order, s->minimum)));
    }
}

// Clicking a button that is already checked would uncheck it now that exclusion is off, so the
// state is set again here. The zeros are only a display value, since Apply ignores the borders
// under Auto-Fit.
void CSplitPropertiesDlg::OnAutoFit()
{
    m_autoFit->setChecked(true);
    m_range->setChecked(false);
    m_min->setEnabled(false);
    m_max->setEnabled(false);
    m_min->setText(QStringLiteral("0"));
    m_max->setText(QStringLiteral("0"));
}

// Offers the split's current range as the starting borders, so the user adjusts real values rather
// than typing both from nothing.
void CSplitPropertiesDlg::OnRange()
{
    m_range->setChecked(true);
    m_autoFit->setChecked(false);
    m_min->setEnabled(true);
    m_max->setEnabled(true);
    const int n = Selected();
    if (ChartSplit* s = m_chart.Split(n)) {
        m_chart.ComputeSplitRange(n);
        const WordOrder order = m_chart.SplitOrder(n);
        m_min->setText(QString::number(ChartNumberOfKey(order, s->minimum)));
        m_max->setText(QString::number(ChartNumberOfKey(order, s->maximum)));
    }
}

bool CSplitPropertiesDlg::Apply()
{
    if (IsFormReadOnly(*this))
        return false;
    ChartSplit* s = m_chart.Split(Selected());
    if (!s)
        return false;
    // All edits go into a copy that replaces the split only after every check has passed. A
    // refused shift therefore also discards a range that was accepted just before it.
    ChartSplit changed = *s;
    // The borders are numbers of the split's values (signed for decimal values),
    // held as the keys its values are.
    const WordOrder order = m_chart.SplitOrder(Selected());
    bool minRead = false, maxRead = false;
    // The borders are read as 64-bit numbers so that both the signed and the unsigned 32-bit range
    // fit; 4294967296 still parses and is left to the key conversion to refuse. Empty text or 1.5
    // fails already here.
    const qint64 low = m_min->text().trimmed().toLongLong(&minRead);
    const qint64 high = m_max->text().trimmed().toLongLong(&maxRead);
    uint32_t lowKey = 0, highKey = 0;
    if (m_autoFit->isChecked()) {
        ApplySplitAutoFit(changed);
    } else if (!minRead || !maxRead || !ChartKeyOfNumber(order, low, lowKey) || !ChartKeyOfNumber(order, high, highKey)) {
        promptMessage("Tessaron",
                      order == WordOrder::Signed ? "The borders must be whole numbers from -2147483648 to 2147483647"
                                                 : "The borders must be whole numbers from 0 to 4294967295",
                      PromptIcon::Error);
        return false;
    } else if (!ApplySplitRange(changed, lowKey, highKey)) {
        promptMessage("Tessaron", "Max border should be more than the Min border", PromptIcon::Error);
        return false;
    }
    if (m_shift->isChecked()) {
        if (ApplySplitShift(changed, m_value->text().toUInt(), m_unit->currentIndex()) == ShiftResult::TooLarge) {
            promptMessage("Tessaron", "Shift value too large", PromptIcon::Error);
            return false;
        }
    } else {
        // Count and derived time offset are cleared together, so the split does not keep an offset
        // without a count. Split 1 ends here because its box is kept unchecked.
        changed.shiftCount = 0;
        changed.timeShift = 0;
    }
    *s = changed;
    // The chart is sent to the time it already has, so the view does not move, and is then redrawn
    // with the changed split.
    m_chart.GotoTime(m_chart.T);
    m_chart.Paint();
    return true;
}
