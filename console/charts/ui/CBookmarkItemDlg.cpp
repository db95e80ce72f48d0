/*
 * Collects a graph, a class and an item name, and on OK adds either one bookmark at the chart's
 * cursor or, once the nested rule dialog holds a defined rule, whatever that rule finds. The graph
 * is tracked by its name in the box: OnGraphChange, DefineRule and accept look its index up anew
 * through FindGraphIndex and stop with an error at -1. m_className holds the caller's class until
 * accept takes the one in the class box, which the caller reads back through ChosenClass().
 */
#include "console/charts/ui/CBookmarkItemDlg.h"

#include "common/platform/Prompt.h"
#include "console/charts/ChartModel.h"
#include "console/charts/ui/CBookmarkRuleDlg.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CBookmarkItemDlg::CBookmarkItemDlg(CViewChartDrv& chart, const std::string& graphName, const std::string& className,
                                   QWidget* parent)
    : QDialog(parent), m_chart(chart), m_graphName(graphName), m_className(className)
{
    setWindowTitle(QStringLiteral("Bookmark Item"));
    auto* classGroup = new QGroupBox(QStringLiteral("Add Bookmark Class"), this);
    m_graphBox = new QComboBox(classGroup);
    m_classBox = new QComboBox(classGroup);
    // Editable so that a class the graph does not have yet can be typed. NoInsert keeps Enter from
    // adding the typed text to the list.
    m_classBox->setEditable(true);
    m_classBox->setInsertPolicy(QComboBox::NoInsert);
    auto* classForm = new QFormLayout(classGroup);
    classForm->addRow(QStringLiteral("Graph :"), m_graphBox);
    classForm->addRow(QStringLiteral("Class :"), m_classBox);
    auto* itemGroup = new QGroupBox(QStringLiteral("Add Bookmark Items"), this);
    m_item = new QLineEdit(itemGroup);
    auto* ruleButton = new QPushButton(QStringLiteral("Define Rule Items"), itemGroup);
    auto* itemForm = new QFormLayout(itemGroup);
    itemForm->addRow(QStringLiteral("Item :"), m_item);
    itemForm->addRow(ruleButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(classGroup);
    layout->addWidget(itemGroup);
    layout->addWidget(buttons);
    // Made once and kept as long as this dialog, so a rule defined by the button is still there
    // when accept asks Defined().
    m_rule = new CBookmarkRuleDlg(this);

    QStringList names;
    for (int i = 0; i < m_chart.graphCount; ++i)
        names << BytesToQString(m_chart.graphs[size_t(i)]->name);
    // Graphs of one chart may share a name. The box shows it once, and FindGraphIndex takes the
    // first graph that bears it.
    names.removeDuplicates();
    names.sort();
    m_graphBox->addItems(names);
    m_graphBox->setCurrentText(BytesToQString(m_graphName));
    // Called by hand, since `activated` reports a user's choice and not setCurrentText. The class
    // list would stay empty without it.
    OnGraphChange();
    m_item->setEnabled(true);
    // Proposes the class name as the item name. With no class from the caller the field starts
    // empty, and accept asks for a name.
    m_item->setText(BytesToQString(m_className));
    connect(m_graphBox, QOverload<int>::of(&QComboBox::activated), this, [this] { OnGraphChange(); });
    connect(ruleButton, &QPushButton::clicked, this, [this] { DefineRule(); });
}

int CBookmarkItemDlg::FindGraphIndex() const
{
    const std::string name = m_graphBox->currentText().toStdString();
    for (int i = 0; i < m_chart.graphCount; ++i)
        if (m_chart.graphs[size_t(i)]->name == name)
            return i;
    return -1;
}

void CBookmarkItemDlg::OnGraphChange()
{
    // Cleared before any check, so that a refused graph does not leave the classes of the former
    // one on offer.
    m_classBox->clear();
    if (m_graphBox->currentText().isEmpty())
        return;
    m_graphName = m_graphBox->currentText().toStdString();
    const int index = FindGraphIndex();
    if (index < 0) {
        promptMessage("Tessaron", "Please enter a Graphic", PromptIcon::Error);
        return;
    }
    BookmarkStore& store = m_chart.graphs[size_t(index)]->bookmarks;
    QStringList classes;
    for (const std::string& c : store.ClassNames())
        classes << BytesToQString(c);
    // Puts "default" in the box alone; the store gets no class here.
    if (classes.isEmpty())
        classes << QStringLiteral("default");
    classes.sort();
    m_classBox->addItems(classes);
    // An editable box takes a text that is not in its list: with m_className "alarms" and a graph
    // that has just "default", it shows "alarms".
    m_classBox->setCurrentText(BytesToQString(m_className.empty() ? std::string("default") : m_className));
}

void CBookmarkItemDlg::DefineRule()
{
    const int index = FindGraphIndex();
    if (index < 0) {
        promptMessage("Tessaron", "Please enter a Graphic", PromptIcon::Error);
        return;
    }
    // Handed over at each run, as the graph box may have changed since the last. The rule keeps
    // this graph until the button is used again.
    m_rule->SetGraph(m_chart, *m_chart.graphs[size_t(index)]);
    RunModal(*m_rule);
}

void CBookmarkItemDlg::accept()
{
    const int index = FindGraphIndex();
    if (index < 0) {
        promptMessage("Tessaron", "Please enter a Graphic", PromptIcon::Error);
        return;
    }
    ChartGraph& g = *m_chart.graphs[size_t(index)];
    // The cursor's time as the graph file's word holds it (GraphTimeWord.h).
    const int32_t time = GraphTimeWord(m_chart.cursorTime);
    // The value as the graph file stores it (as a rule's bookmarks hold it), not the chart's key.
    int32_t value = -1;
    // With no cursor column, or no value in it, the bookmark keeps -1.
    uint32_t first = 0;
    if (m_chart.cursorColumn >= 0 && g.FirstValue(m_chart.cursorColumn, first))
        value = ChartWordOfKey(g.order, first);
    const std::string className = m_classBox->currentText().toStdString();
    if (className.empty()) {
        promptMessage("Tessaron", "Please enter a Bookmark Destination", PromptIcon::Error);
        return;
    }
    // Taken before the item name is checked, so the class is remembered even if OK is refused for
    // want of a name.
    m_className = className;
    const std::string itemName = m_item->text().toStdString();
    if (itemName.empty()) {
        promptMessage("Tessaron", "Please enter a name", PromptIcon::Error);
        return;
    }
    // A defined rule runs over the graph given in DefineRule and needs its class name first. The
    // cursor's time and value serve the single bookmark alone, which is why the time range is
    // checked in the other branch.
    if (m_rule->Defined()) {
        m_rule->SetClassName(className);
        m_rule->ApplyRule(itemName);
    } else {
        if (!GraphTimeHeld(m_chart.cursorTime)) {
            promptMessage("Tessaron",
                          "The cursor's time is out of range: a bookmark holds a time from 01/01/1970 to "
                          "02/07/2106 06:28:14 UTC",
                          PromptIcon::Error);
            return;
        }
        // The rule here is still the default one, because it is filled in the same step that makes
        // Defined() true.
        g.bookmarks.AddItem(className, itemName, time, value, m_rule->Rule());
    }
    QDialog::accept();
}
