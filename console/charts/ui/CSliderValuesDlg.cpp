/*
 * Shows what one graph of a chart holds in the column under the cursor. FillGraphs loads the graph
 * box and picks the graph the window was opened for, then ShowValues reads the chart's cursor
 * state and rewrites the fields and the list; picking another graph runs ShowValues again. Values
 * are stored as 32-bit numbers and turned into addresses, strings or plain numbers according to
 * the graph's type. However the window goes away, Unregister runs the owner's callback at most
 * once.
 */
#include "console/charts/ui/CSliderValuesDlg.h"

#include "console/charts/ChartModel.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/NameText.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

} // namespace

// The constructor builds the widgets but reads nothing from the chart, so the window stays empty
// until FillGraphs is called. It deletes itself on close: create it with new and do not use the
// pointer after closing.
CSliderValuesDlg::CSliderValuesDlg(CViewChartDrv& chart, ChartGraph* graph, QWidget* parent)
    : QDialog(parent, Qt::Window), m_chart(chart), m_graph(graph)
{
    setWindowTitle(QStringLiteral("Slider Values"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_graphBox = new QComboBox(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Graph :"), m_graphBox);
    const char* labels[5] = {"Min :", "Max :", "From :", "To :", "Count :"};
    for (int i = 0; i < 5; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setReadOnly(true);
        form->addRow(QString::fromLatin1(labels[i]), m_fields[i]);
    }
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    form->addRow(copy);
    auto* top = new QWidget(this);
    top->setLayout(form);
    top->setGeometry(2, 0, 300, 128);
    m_values = new QListWidget(this);
    // Sorting compares the texts, not the numbers, so 100 is listed before 20.
    m_values->setSortingEnabled(true);
    m_values->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
    // The activated signal comes only from the user's choice, so setCurrentIndex in FillGraphs
    // does not fill the list a second time.
    connect(m_graphBox, QOverload<int>::of(&QComboBox::activated), this, [this] { ShowValues(); });
    resize(320, 400);
}

CSliderValuesDlg::~CSliderValuesDlg()
{
    Unregister();
}

// Closing passes here several times: closeEvent, then done through QDialog's own close handling,
// then the destructor. The callback is moved out and the member cleared before the call, so later
// or nested calls find nothing to run.
void CSliderValuesDlg::Unregister()
{
    if (auto unregister = std::move(m_unregister)) {
        m_unregister = nullptr;
        unregister();
    }
}

void CSliderValuesDlg::closeEvent(QCloseEvent* e)
{
    Unregister();
    QDialog::closeEvent(e);
}

void CSliderValuesDlg::done(int result)
{
    Unregister();
    QDialog::done(result);
}

void CSliderValuesDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    m_values->setGeometry(2, 130, width() - 4, height() - 132);
}

// Graphs are added without skipping, so a box index is also an index into the chart's graphs,
// which ShowValues relies on. The remembered graph is only compared by address here; if it is no
// longer in the chart, the first one is selected.
void CSliderValuesDlg::FillGraphs()
{
    m_graphBox->clear();
    int select = 0;
    for (int i = 0; i < m_chart.graphCount; ++i) {
        const ChartGraph& g = *m_chart.graphs[size_t(i)];
        m_graphBox->addItem(QStringLiteral("%1:%2").arg(BytesToQString(g.name)).arg(g.occurrence));
        if (&g == m_graph)
            select = i;
    }
    m_graphBox->setCurrentIndex(m_graphBox->count() > 0 ? select : -1);
    ShowValues();
}

void CSliderValuesDlg::ShowValues()
{
    m_values->clear();
    m_fields[2]->setText(BytesToQString(m_chart.TimeText(m_chart.cursorTime, "%x - %Hh%M:%S", nullptr, kNoEventTimeText)));
    m_fields[3]->setText(BytesToQString(m_chart.TimeText(m_chart.cursorTime + m_chart.step, "%x - %Hh%M:%S", nullptr, kNoEventTimeText)));
    const int index = m_graphBox->currentIndex();
    if (index < 0 || index >= m_chart.graphCount)
        return;
    ChartGraph& g = *m_chart.graphs[size_t(index)];
    m_graph = &g;
    const int c = std::clamp(m_chart.cursorColumn, 0, kMaxChartColumns - 1);
    const GraphColumn column = g.columns[size_t(c)];
    m_fields[4]->setText(QString::number(column.count));
    // Smallest and largest are looked up by position, listed values by value. When the lookup
    // yields no address or string, the index itself is shown as a signed number, so 4294967295
    // reads as -1.
    auto text = [&](uint32_t value, bool position) -> QString {
        std::string s;
        if (g.type == 2) {
            const uint32_t ip = position ? m_chart.IPAtPosition(g, value) : m_chart.IPOfValue(g, value);
            return ip ? BytesToQString(FormatIPv4(ip)) : QStringLiteral("IP index : %1").arg(static_cast<int32_t>(value));
        }
        if (g.type == 5) {
            const int n = position ? m_chart.StringAtPosition(g, value, s) : m_chart.StringOfValue(g, value, s);
            return n > 0 ? BytesToQString(s) : QStringLiteral("String index : %1").arg(static_cast<int32_t>(value));
        }
        return QString::number(ChartNumberOfKey(g.order, value));
    };
    m_fields[0]->setText(text(g.smallest, true));
    m_fields[1]->setText(text(g.largest, true));
    // The list stops at 1024 entries while the Count field gives the full number: a column of 5000
    // values shows 5000 and lists 1024.
    const int count = std::min(column.count, 1024);
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t(column.first + i);
        if (at < g.values.size())
            m_values->addItem(text(g.values[at], false));
    }
}

// Lines come in the sorted order of the list, not in the order of selection. With nothing selected
// the clipboard keeps its content and an empty string is returned.
QString CSliderValuesDlg::Copy()
{
    QStringList lines;
    for (int i = 0; i < m_values->count(); ++i)
        if (m_values->item(i)->isSelected())
            lines << m_values->item(i)->text();
    if (lines.isEmpty())
        return QString();
    const QString text = lines.join(QStringLiteral("\r\n"));
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(text);
    return text;
}
