/*
 * Lets the user move graphs between a list of offered ones and the contents of a chart. Add,
 * Remove and Apply change the chart at once, so closing the dialog undoes nothing. The contents
 * table holds only text, and GraphOfRow turns a row's label back into the chart's graph whenever
 * one is needed. SelectGraph and SelectRow switch between the two sides: they set the buttons, the
 * group box and the colour and width fields that Add and Apply read later.
 */
#include "console/charts/ui/CChartEditDlg.h"
#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/charts/ChartRights.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/CColourPickerXP.h"
#include "console/frame/ui/ColourPalettePopup.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// SelectGraph indexes this with the list position mod 15, so position 16 gets entry 1, 0x800000. A
// COLORREF is laid out as 0x00BBGGRR: the first entry is red, not blue. The size here, in the
// header and in that mod must change together.
const COLORREF ChartGraphPalette[15] = {0x0000FF, 0x800000, 0x000000, 0x000040, 0x400000, 0x004000, 0x000080, 0xFF0000,
                                        0x00FF00, 0x800080, 0x008080, 0x808000, 0x00FFFF, 0xFF00FF, 0x000000};

namespace {

// Gives a row its label: the bare name for occurrence 0, otherwise name:occurrence, such as
// Flow:2. GraphOfRow parses this text back, so the two must agree on the format.
QString Label(const ChartGraph& g)
{
    return g.occurrence ? QStringLiteral("%1:%2").arg(BytesToQString(g.name)).arg(g.occurrence) : BytesToQString(g.name);
}

} // namespace

CChartEditDlg::CChartEditDlg(CViewChartDrv& chart, ChartEnvironment environment, std::function<void()> reloadGotoBar,
                             QWidget* parent)
    : QDialog(parent), m_chart(chart), m_env(std::move(environment)), m_reloadGotoBar(std::move(reloadGotoBar)),
      m_openingCount(chart.graphCount)
{
    setWindowTitle(QStringLiteral("Chart Edit"));
    m_source = new QComboBox(this);
    m_graphs = new QListWidget(this);
    m_graphs->setSortingEnabled(true);
    m_contents = new QTableWidget(0, 2, this);
    m_contents->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("# Split")});
    m_contents->setColumnWidth(0, 165);
    m_contents->setColumnWidth(1, 60);
    m_contents->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_contents->setSelectionMode(QAbstractItemView::SingleSelection);
    // The name cells must not be edited: their text is the key by which GraphOfRow finds the
    // graph.
    m_contents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_contents->verticalHeader()->hide();
    m_colour = new CColourPickerXP(this);
    m_width = new QComboBox(this);
    m_width->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    m_add = new QPushButton(QStringLiteral("Add >>"), this);
    m_remove = new QPushButton(QStringLiteral("<< Remove"), this);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_background = new CColourPickerXP(this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    buttons->addButton(QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenHelpTopic(QStringLiteral("chartlist2.htm")); });

    // The graph's colour and width, framed by "Graph List Properties" while a graph of the list
    // is chosen and by "Chart Graph Properties" while a graph of the chart is: two group boxes
    // at the same place, one shown at a time, the fields moving into the one shown.
    m_listGroup = new QGroupBox(QStringLiteral("Graph List Properties"), this);
    m_listGroup->setObjectName(QStringLiteral("group1476"));
    m_chartGroup = new QGroupBox(QStringLiteral("Chart Graph Properties"), this);
    m_chartGroup->setObjectName(QStringLiteral("group1477"));
    new QVBoxLayout(m_listGroup);
    new QVBoxLayout(m_chartGroup);
    m_properties = new QWidget(this);
    auto* properties = new QFormLayout(m_properties);
    properties->setContentsMargins(0, 0, 0, 0);
    m_colour->setParent(m_properties);
    m_width->setParent(m_properties);
    properties->addRow(QStringLiteral("Color :"), m_colour);
    properties->addRow(QStringLiteral("Width :"), m_width);

    auto* outer = new QVBoxLayout(this);  // a line saying why the chart cannot be changed goes on top
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Chart source :"), this), 0, 0);
    grid->addWidget(m_source, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Graph List :"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Chart Contents :"), this), 1, 2);
    grid->addWidget(m_graphs, 2, 0, 1, 2);
    auto* middle = new QGridLayout;
    middle->addWidget(m_add, 0, 0);
    middle->addWidget(m_remove, 1, 0);
    grid->addLayout(middle, 2, 3);
    grid->addWidget(m_contents, 2, 2);
    grid->addWidget(m_listGroup, 3, 0, 1, 2);
    grid->addWidget(m_chartGroup, 3, 0, 1, 2);
    grid->addWidget(m_apply, 3, 2, Qt::AlignBottom | Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Background Color :"), this), 4, 0);
    grid->addWidget(m_background, 4, 1);
    grid->addWidget(buttons, 5, 0, 1, 4);

    m_colour->SetColour(ChartGraphPalette[0]);
    for (int i = 0; i < m_openingCount; ++i) {
        const ChartGraph& g = *m_chart.graphs[size_t(i)];
        const int row = m_contents->rowCount();
        m_contents->insertRow(row);
        m_contents->setItem(row, 0, new QTableWidgetItem(Label(g)));
        m_contents->setItem(row, 1, new QTableWidgetItem(QString::number(g.split)));
    }
    m_width->setCurrentIndex(0);
    ShowProperties(false);
    m_add->setEnabled(true);
    m_remove->setEnabled(false);
    m_background->SetColour(m_chart.background);
    // This entry has to come first: SelectSource and Add take index 0 as the declared graphs and
    // any other index as a folder's name.
    m_source->addItem(QStringLiteral("[Declared Graphs]"));
    for (const std::string& folder : ListSubfolderNames(m_env.ChartsFolder()))
        m_source->addItem(BytesToQString(folder));

    // The signals activated, itemClicked and cellClicked come only from the user, so the Select
    // methods can move the current entries themselves without being called again.
    connect(m_source, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { SelectSource(i); });
    connect(m_graphs, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { SelectGraph(m_graphs->row(item)); });
    connect(m_graphs, &QListWidget::itemDoubleClicked, this, [this] { Add(); });
    connect(m_add, &QPushButton::clicked, this, [this] { Add(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { Remove(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_contents, &QTableWidget::cellClicked, this, [this](int row) { SelectRow(row); });
    // A click on a header sorts the rows by that column's text, case ignored, always ascending.
    connect(m_contents->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { SortListCtrl(c, 1, m_contents, false); });
    // The focus on the contents offers Remove (the Delete key runs it).
    m_contents->installEventFilter(this);
    SelectSource(0);

    // A profile that may not change the chart sees it composed and changes nothing; which graphs
    // a source offers may still be looked at.
    m_source->setProperty("tessReadOnlyKeep", true);
    ShowReadOnlyUnless(*this, ChartChangeRefusal(m_env.graphTree, m_chart.name).empty(),
                       ChartsActingProfile(m_env.graphTree), conf_EntryText("Chart_List", m_chart.name));
}

// Focus arriving in the contents table, by Tab as well as by a click, offers Remove instead of
// Add. Delete runs Remove and goes no further; other events pass on to the table.
bool CChartEditDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contents) {
        if (event->type() == QEvent::FocusIn) {
            m_remove->setEnabled(!IsFormReadOnly(*this));
            m_add->setEnabled(false);
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            Remove();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CChartEditDlg::ShowProperties(bool chartGraph)
{
    QGroupBox* shown = chartGraph ? m_chartGroup : m_listGroup;
    QGroupBox* hidden = chartGraph ? m_listGroup : m_chartGroup;
    // Adding the fields to the other group's layout gives them a new parent, and Qt hides a widget
    // when its parent changes; hence the show() of m_properties below.
    if (m_properties->parentWidget() != shown)
        shown->layout()->addWidget(m_properties);
    hidden->hide();
    shown->show();
    m_properties->show();
}

// Refills the graph list and selects its first graph. Without a graph tree or its Graph_List node,
// index 0 gives an empty list.
void CChartEditDlg::SelectSource(int index)
{
    m_source->setCurrentIndex(index);
    m_graphs->clear();
    if (index == 0) {
        const GodNode* list = m_env.graphTree ? m_env.graphTree->find_child("Graph_List") : nullptr;
        // The graphs the profile may view, as the graph list shows them.
        if (list && list->is_smp())
            for (const std::string& key : conf_VisibleKeys(*list, confCurrentProfile()))
                m_graphs->addItem(BytesToQString(key));
    } else {
        // With the error code a missing or unreadable folder does not throw: the loop ends and the
        // list keeps what was read up to then.
        std::error_code ec;
        const auto folder = m_env.ChartsFolder() / m_source->currentText().toStdString();
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string file = it->path().filename().string();
            if (!it->is_directory(ec) && file.size() > 4 && file.compare(file.size() - 4, 4, ".grf") == 0)
                m_graphs->addItem(BytesToQString(file.substr(0, file.size() - 4)));
        }
    }
    if (m_graphs->count() > 0)
        SelectGraph(0);
}

// Makes the list the active side. An index outside the list keeps the current choice and fields
// but still switches the buttons and the group. Clearing the table's selection tells Remove and
// Apply that no chart graph is chosen, since the table keeps its current row.
void CChartEditDlg::SelectGraph(int index)
{
    if (index >= 0 && index < m_graphs->count()) {
        m_graphs->setCurrentRow(index);
        m_colour->SetColour(ChartGraphPalette[index % 15]);
        m_width->setCurrentIndex(0);
    }
    m_remove->setEnabled(false);
    m_add->setEnabled(true);
    ShowProperties(false);
    m_contents->clearSelection();
}

// Puts the list's current graph into a new split with the colour and width shown. The read-only
// check is made here too because a double click in the list arrives without passing through the
// button.
void CChartEditDlg::Add()
{
    if (IsFormReadOnly(*this))
        return;
    QListWidgetItem* item = m_graphs->currentItem();
    if (!item)
        return;
    if (m_contents->rowCount() >= kMaxSplits) {
        promptMessage("Tessaron", "You cannot have more than 30 splits in a chart", PromptIcon::Error);
        return;
    }
    // The split is made first; when there is none to make, no graph is added either.
    const int split = m_chart.AddSplit();
    if (split < 0) {
        if (m_chart.splitCount >= kMaxSplits)
            promptMessage("Tessaron", "You cannot have more than 30 splits in a chart", PromptIcon::Error);
        else
            promptMessage("Tessaron", "There is no room for another split in this chart", PromptIcon::Warning);
        return;
    }
    const std::string source = m_source->currentIndex() == 0 ? std::string() : m_source->currentText().toStdString();
    const int before = m_chart.graphCount;
    ChartGraph* g = m_chart.OpenGraph(source, item->text().toStdString(), nullptr);
    // A graph returned without the count having grown is not a new one, so it is refused like a
    // null and gets no row.
    if (!g || m_chart.graphCount == before) {
        promptMessage("Tessaron", "Error opening graph", PromptIcon::Error);
        return;
    }
    ChartSplit& s = *m_chart.splits[size_t(split)];
    s.flags = g->type == 2 ? 0x22 : g->type == 0 ? 0x82 : 0x12;
    // Box index 0 is width 1. The fields are read before SelectGraph below, which resets both for
    // the next graph.
    m_chart.SetGraphStyle(g, split, m_colour->GetColour(), m_width->currentIndex() + 1);
    m_chart.GotoTime(m_chart.T);
    m_chart.ComputeSplitRange(split);
    // Moving on to the next graph, with its own palette colour, lets repeated Adds walk through
    // the list and wrap round: of 4 graphs, row 3 is followed by (3 + 1) % 4 = 0.
    if (m_graphs->count() > 1)
        SelectGraph((m_graphs->currentRow() + 1) % m_graphs->count());
    const int row = m_contents->rowCount();
    m_contents->insertRow(row);
    m_contents->setItem(row, 0, new QTableWidgetItem(QStringLiteral("%1:%2").arg(BytesToQString(g->name)).arg(g->occurrence)));
    m_contents->setItem(row, 1, new QTableWidgetItem(QString::number(split)));
    if (m_reloadGotoBar)
        m_reloadGotoBar();
}

// Looks the graph up by the label because sorting by a header separates row numbers from graph
// indexes. Flow:2 splits at the first colon into Flow and 2; Flow and Flow:0 both mean occurrence
// 0, as the constructor and Add write it differently. Without a match the result is null and index
// is left untouched.
ChartGraph* CChartEditDlg::GraphOfRow(int row, int* index) const
{
    const QTableWidgetItem* item = m_contents->item(row, 0);
    if (!item)
        return nullptr;
    const QString label = item->text();
    const int colon = label.indexOf(QLatin1Char(':'));
    const std::string name = (colon < 0 ? label : label.left(colon)).toStdString();
    const int occurrence = colon < 0 ? 0 : label.mid(colon + 1).toInt();
    const int n = std::min(m_chart.graphCount, m_contents->rowCount());
    for (int i = 0; i < n; ++i) {
        ChartGraph& g = *m_chart.graphs[size_t(i)];
        if (g.name == name && g.occurrence == occurrence) {
            if (index)
                *index = i;
            return &g;
        }
    }
    return nullptr;
}

// A row counts only when it is selected, because SelectGraph clears the selection but not the
// current row. With none selected the chart is still painted and the goto bar reloaded.
void CChartEditDlg::Remove()
{
    if (IsFormReadOnly(*this))
        return;
    const int row = m_contents->currentRow();
    if (row >= 0 && m_contents->item(row, 0) && m_contents->item(row, 0)->isSelected()) {
        int index = -1;
        const QString label = m_contents->item(row, 0)->text();
        // The lookup and the copy of the label come before removeRow, which deletes the row's
        // items. RemoveGraph gets the graph's own index, which may differ from the row once the
        // table is sorted.
        if (GraphOfRow(row, &index)) {
            m_contents->removeRow(row);
            m_chart.RemoveGraph(index);
            // Selects the row that moved up, or the last one: removing row 2 of 3 leaves 2 rows
            // and gives min(2, 1) = 1.
            if (m_contents->rowCount() > 0)
                SelectRow(std::min(row, m_contents->rowCount() - 1));
            if (m_env.history)
                m_env.history->AddEntry(4, "Chart_List", label.toStdString().c_str());
        }
    }
    m_chart.Paint();
    if (m_reloadGotoBar)
        m_reloadGotoBar();
}

// Makes the chart contents the active side and loads the graph's style into the fields, ready for
// Apply. A row outside the table switches the buttons and the group but selects nothing.
void CChartEditDlg::SelectRow(int row)
{
    // (Shown read-only, nothing is offered: "<< Remove" was off before the dialog was.)
    m_apply->setEnabled(true);
    m_remove->setEnabled(!IsFormReadOnly(*this));
    m_add->setEnabled(false);
    ShowProperties(true);
    if (row < 0 || row >= m_contents->rowCount())
        return;
    m_contents->selectRow(row);
    m_contents->setCurrentCell(row, 0);
    m_graphs->clearSelection();
    // With no current item in the list, Add returns at once until a graph is chosen there again.
    m_graphs->setCurrentRow(-1);
    if (ChartGraph* g = GraphOfRow(row)) {
        // Widths 1 to 3 are box indexes 0 to 2; a width outside is shown as the nearest one, so 5
        // appears as 3.
        m_width->setCurrentIndex(std::clamp(g->width - 1, 0, 2));
        m_colour->SetColour(g->colour);
    }
}

// A selected row gets the colour and width, and the background is applied along with them. With no
// row selected only a changed background can be applied; an unchanged one brings the message
// instead.
void CChartEditDlg::Apply()
{
    if (IsFormReadOnly(*this))
        return;
    const int row = m_contents->currentRow();
    const bool selected = row >= 0 && m_contents->item(row, 0) && m_contents->item(row, 0)->isSelected();
    if (!selected) {
        if (m_background->GetColour() == m_chart.background) {
            promptMessage("Tessaron",
                          "Please select a chart graph first or change the background color for application.",
                          PromptIcon::Warning);
            return;
        }
        m_chart.background = m_background->GetColour();
        m_chart.Paint();
        return;
    }
    if (ChartGraph* g = GraphOfRow(row)) {
        g->colour = m_colour->GetColour();
        g->width = m_width->currentIndex() + 1;
    }
    m_chart.background = m_background->GetColour();
    m_chart.Paint();
}
