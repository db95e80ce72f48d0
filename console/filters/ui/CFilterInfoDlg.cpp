/*
 * Shows the fields and rules of one stored log format in two tables that share a place under a tab
 * bar. The constructor does all the loading, once, from the "Logs" branch of the shared g_god
 * tree; after that, changing the tab only swaps which table is visible. Without a root map or that
 * branch the dialog opens with its tables empty.
 */
#include "console/filters/ui/CFilterInfoDlg.h"

#include "common/config/GodGlobals.h"
#include "console/filters/FilterInfoModel.h"
#include "console/frame/ui/NameText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

CFilterInfoDlg::CFilterInfoDlg(std::string name, QWidget* parent) : QDialog(parent), m_name(std::move(name))
{
    setWindowTitle(QStringLiteral("Filter Info"));
    auto* top = new QVBoxLayout(this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setEnabled(false);
    m_nameEdit->setText(QStringLiteral("Filter Name : ") + BytesToQString(m_name));
    top->addWidget(m_nameEdit);
    m_tabs = new QTabBar(this);
    top->addWidget(m_tabs);
    m_fields = new QTableWidget(this);
    m_rules = new QTableWidget(this);
    for (QTableWidget* t : {m_fields, m_rules}) {
        t->verticalHeader()->hide();
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        top->addWidget(t);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(900, 420);
    // The columns must exist before the cells are filled, since QTableWidget drops an item set
    // outside its column count.
    SetupLists();

    const GodNode::SmpMap* root = g_god.smp_map();
    // The empty iterator only gives both branches one type; it is never compared, because the test
    // below checks root first.
    const auto logs = root != nullptr ? root->find(std::string_view("Logs")) : decltype(root->end()){};
    if (root != nullptr && logs != root->end()) {
        const FilterInfo info = LoadFilterInfo(*logs->second, m_name, g_god.user());
        m_fields->setRowCount(static_cast<int>(info.fields.size()));
        // Each field row must have at least five entries, one for each column that SetupLists
        // makes.
        for (size_t r = 0; r < info.fields.size(); ++r)
            for (int c = 0; c < 5; ++c)
                m_fields->setItem(static_cast<int>(r), c, new QTableWidgetItem(BytesToQString(info.fields[r][static_cast<size_t>(c)])));
        m_rules->setColumnCount(static_cast<int>(info.ruleColumns.size()));
        for (size_t c = 0; c < info.ruleColumns.size(); ++c) {
            m_rules->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(BytesToQString(info.ruleColumns[c])));
            m_rules->setColumnWidth(static_cast<int>(c), 150);
        }
        m_rules->setRowCount(static_cast<int>(info.ruleRows.size()));
        // Each row is walked by its own length, so a short one leaves blank cells at its end.
        for (size_t r = 0; r < info.ruleRows.size(); ++r)
            for (size_t c = 0; c < info.ruleRows[r].size(); ++c)
                m_rules->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(BytesToQString(info.ruleRows[r][c])));
    }
    // Connected last, so the first addTab, which makes tab 0 current and emits this signal, does
    // not call OnTabChange during set-up.
    connect(m_tabs, &QTabBar::currentChanged, this, &CFilterInfoDlg::OnTabChange);
}

void CFilterInfoDlg::SetupLists()
{
    const QStringList headers = {"Field", "Format", "Mapped to", "Description", "Comment"};
    const int widths[] = {150, 150, 150, 250, 250};
    m_fields->setColumnCount(5);
    m_fields->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < 5; ++c) m_fields->setColumnWidth(c, widths[c]);
    m_tabs->addTab(QStringLiteral("Fields"));
    m_tabs->addTab(QStringLiteral("Rules"));
    m_rules->hide();
}

// Index 0 means fields and any other index means rules, so "Fields" must remain the first tab
// added.
void CFilterInfoDlg::OnTabChange()
{
    const bool fields = m_tabs->currentIndex() == 0;
    m_fields->setVisible(fields);
    m_rules->setVisible(!fields);
}
