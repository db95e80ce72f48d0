// The Requester view's List page: the stored queries in their sortable list
// with its menu, and loading, deleting and applying the selected query.

#include "console/queries/ui/CQueryView.h"
#include "common/config/ConfCascade.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/queries/ui/CQueryViewShared.h"
#include "console/frame/ui/NameText.h"

#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace query_view;

// Shows the stored queries in a sortable table and loads, deletes or applies the selected one. The
// query's name in column 0 is the link between a row and its node under the requester: commands
// get it from SelectedQueryName and look the node up afresh. FillQueryList rebuilds the table
// after deletions, keeping sort order and selection. Loading passes the stored definition through
// m_form to the Define page, while applying uses the stored definition directly. Deletion checks
// refusals before it asks, and records attempts as well as successes in the history.
void CQueryView::BuildListPage(QWidget* page)
{
    m_queryList = MakeTable(page, {"Name", "Method", "Count", "Source", "# Statements"});
    m_queryList->horizontalHeader()->setSectionsMovable(true);
    m_queryList->horizontalHeader()->setSectionsClickable(true);
    // A click on another column sorts ascending by it, a second click on the same one reverses.
    connect(m_queryList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Direction 1 is ascending and 0 descending. From column 0 ascending, a click on column 0
        // gives 1 - 1 = 0, and a click on column 2 then gives 1 again. The comparison needs the
        // former column, so m_sortColumn is updated afterwards.
        m_sortDirection = column == m_sortColumn ? 1 - m_sortDirection : 1;
        m_sortColumn = column;
        SortQueryList();
    });
    const int widths[5] = {220, 100, 80, 220, 100};
    for (int c = 0; c < 5; ++c)
        m_queryList->setColumnWidth(c, widths[c]);
    m_queryList->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_queryList);
    connect(m_queryList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { LoadQuery(); });
    // The entries act on the selected query, not on the mouse position; the commands that need a
    // selection test for it themselves. A dismissed menu returns null and runs nothing.
    connect(m_queryList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* create = menu.addAction("New");
        QAction* edit = menu.addAction("Edit...");
        QAction* remove = menu.addAction("Delete");
        QAction* removeAll = menu.addAction("Delete All");
        QAction* apply = menu.addAction("Apply");
        QAction* chosen = menu.exec(m_queryList->viewport()->mapToGlobal(at));
        if (chosen == create) OnRoutedCommand(ID_QUERY_NEW, {});
        else if (chosen == edit) LoadQuery();
        else if (chosen == remove) OnDeleteQuery();
        else if (chosen == removeAll) OnDeleteAllQueries();
        else if (chosen == apply) OnApplySelectedQuery();
    });
}

// ---- List page --------------------------------------------------------------------------

void CQueryView::FillQueryList()
{
    // The selection is read before the rows are removed, as it cannot be recovered from the table
    // afterwards.
    const std::string selected = SelectedQueryName();
    m_queryList->setRowCount(0);
    GodNode* requester = Requester();
    if (requester && requester->smp_map()) {
        const std::string folder = ProgramFolderText();
        // Only the queries the profile may view, through the reading every list takes.
        for (const std::string& name : conf_VisibleKeys(*requester, g_god.user())) {
            const GodNode* node = requester->find_child(name);
            if (!node)
                continue;
            const QueryRowTexts row = MakeQueryRow(name, *node, folder);
            const int r = m_queryList->rowCount();
            m_queryList->insertRow(r);
            // The table takes ownership of the items. The column order here must match the headers
            // in BuildListPage and the numeric columns in SortQueryList.
            for (int c = 0; c < 5; ++c)
                m_queryList->setItem(r, c, new QTableWidgetItem(BytesToQString(row[static_cast<size_t>(c)])));
        }
    }
    SortQueryList();
    // Rows have moved in the sort, so the former selection is found by name. If that query is
    // gone, no row is selected.
    for (int r = 0; r < m_queryList->rowCount(); ++r)
        if (m_queryList->item(r, 0) && QStringToBytes(m_queryList->item(r, 0)->text()) == selected)
            m_queryList->selectRow(r);
}

void CQueryView::SortQueryList()
{
    // Counts and statement numbers sort as numbers, the others as texts.
    const bool numeric = m_sortColumn == 2 || m_sortColumn == 4;
    // In a numeric column 9 comes before 10; compared as texts, "10" would come first.
    SortListCtrl(m_sortColumn, m_sortDirection, m_queryList, numeric);
    m_queryList->horizontalHeader()->setSortIndicatorShown(true);
    // Sorting is done by SortListCtrl, so the header's arrow has to be set to match it.
    m_queryList->horizontalHeader()->setSortIndicator(m_sortColumn,
                                                      m_sortDirection ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Returns an empty string when no query is selected, which callers treat as "No selected item". A
// table can keep a current row after its selection was cleared, so the current row alone is not
// enough.
std::string CQueryView::SelectedQueryName() const
{
    const int row = m_queryList->currentRow();
    if (row < 0 || !m_queryList->item(row, 0) || m_queryList->selectedItems().isEmpty())
        return {};
    return QStringToBytes(m_queryList->item(row, 0)->text());
}

void CQueryView::LoadQuery()
{
    const std::string name = SelectedQueryName();
    if (name.empty()) {
        Warn("No selected item");
        return;
    }
    GodNode* requester = Requester();
    const GodNode* node = requester ? requester->find_child(name) : nullptr;
    if (!node)
        return;
    // The reset empties m_form and m_loadedName and fills the filter types, so it has to come
    // before the load. It may leave the page read-only for a profile that cannot make queries,
    // hence the next line lifts that again while the controls are filled.
    ResetForm();
    SetFormReadOnly(*m_definePage, false);
    const bool sourceKnown = m_form.Load(name, ReadQueryDefinition(*node), ProgramFolderText(), g_god);
    // From here on, saving under this name is a modification, and UnsavedQueryTitles compares the
    // form with this stored query.
    m_loadedName = name;
    ControlsFromForm();
    if (!sourceKnown)
        Warn("Source not found in current configuration");
    else if (std::string missing = MissingSourceFile(ReadQueryDefinition(*node), CheckContext(false)); !missing.empty())
        Warn("The source of the query \"" + name + "\" cannot be read:\n" + missing);
    // The filter type of the source (of the first statement for a file), then
    // the first statement's log format among the formats of that type.
    SelectFilterType(m_form.FilterTypeOfLoaded(g_god));
    // This must follow SelectFilterType, which fills m_filters with the formats of the type;
    // selecting a format then fills its fields.
    if (m_form.Count() > 0) {
        const QueryStatement& first = m_form.Rows().front();
        const QString format = BytesToQString(first.equiptype + "->" + first.logs);
        // An exact match goes first, so that of two formats such as "X->ab" and "X->abc" the
        // statement's own one is taken. The prefix search is the fallback.
        QList<QListWidgetItem*> found = m_filters->findItems(format, Qt::MatchExactly);
        if (found.isEmpty())
            found = m_filters->findItems(format, Qt::MatchStartsWith);
        if (!found.isEmpty())
            m_filters->setCurrentItem(found.front());
    }
    // A profile that may only view the query sees it and may run it, but changes nothing in it.
    ShowReadOnlyUnless(*m_definePage, QueryChangeRefusal(*requester, name).empty(), g_god.user(),
                       conf_EntryText("requester", name));
    SelectTab(1);
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->UpdateCommandUI();
}

void CQueryView::OnDeleteQuery()
{
    const std::string name = SelectedQueryName();
    if (name.empty()) {
        Warn("No selected item");
        return;
    }
    // Rights before the question.
    if (const GodNode* requester = Requester(); requester) {
        // A refusal is recorded as an attempt even though the user has not yet confirmed anything.
        if (const std::string refusal = QueryChangeRefusal(*requester, name); !refusal.empty()) {
            History(HIST_DELETE_ATTEMPT, name);
            Warn(refusal);
            return;
        }
    }
    // A query a job step runs stays, and the jobs are said.
    if (const std::string refusal = conf_DeleteUsersRefusal("requester", name); !refusal.empty()) {
        History(HIST_DELETE_ATTEMPT, name);
        Warn(refusal);
        return;
    }
    if (promptQuestion("Confirm Query Delete", "Are you sure you want to delete the query \"" + name + "\" ?",
                       PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return;
    // The node is fetched again after the question instead of being kept from before it.
    GodNode* requester = Requester();
    if (!requester)
        return;
    // RemoveQuery gives its own verdict, so a refusal or a failed write can still come after the
    // checks above and is recorded as an attempt. Missing is neither recorded nor reported; the
    // refill below simply drops the row.
    switch (RemoveQuery(*requester, name)) {
    case QueryRemoval::Removed:
        History(HIST_DELETE, name);
        break;
    case QueryRemoval::Refused:
        History(HIST_DELETE_ATTEMPT, name);
        Warn(QueryChangeRefusal(*requester, name));
        break;
    case QueryRemoval::Unwritten:
        History(HIST_DELETE_ATTEMPT, name);
        Warn(QueriesUnwrittenText(*requester));
        break;
    case QueryRemoval::Missing:
        break;
    }
    FillQueryList();
}

// Deletes what may be deleted after one confirmation, with No as the default answer. History
// entries that concern the whole command use "(all)" in place of a query name.
void CQueryView::OnDeleteAllQueries()
{
    // Rights before the question.
    if (const GodNode* requester = Requester(); requester) {
        if (const std::string refusal = QueryDeleteAllRefusal(*requester); !refusal.empty()) {
            History(HIST_DELETE_ATTEMPT, "(all)");
            Warn(refusal);
            return;
        }
    }
    // A query a job step runs keeps them all, and the jobs are said.
    if (const std::string refusal = conf_DeleteAllUsersRefusal("requester", Requester()); !refusal.empty()) {
        History(HIST_DELETE_ATTEMPT, "(all)");
        Warn(refusal);
        return;
    }
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all queries ?", PromptButtons::YesNo,
                       PROMPT_NO) != PROMPT_YES)
        return;
    GodNode* requester = Requester();
    if (!requester)
        return;
    std::vector<std::string> removed, refused;
    // False means the change could not be written: no single deletion is recorded, and the list is
    // filled again from the configuration.
    if (!DeleteAllQueries(*requester, removed, refused)) {
        History(HIST_DELETE_ATTEMPT, "(all)");
        Warn(QueriesUnwrittenText(*requester));
        FillQueryList();
        return;
    }
    // The outcome may be mixed. With three queries of which one is refused, this records two
    // deletions, then one attempt for "(all)", and the warning covers the refused one.
    for (const std::string& name : removed)
        History(HIST_DELETE, name);
    if (!refused.empty()) {
        History(HIST_DELETE_ATTEMPT, "(all)");
        Warn(QueriesRefusal(*requester, refused));
    }
    FillQueryList();
}

// Runs the stored query without opening it: neither m_form nor the Define page is touched, so
// unsaved edits there have no effect on this run.
void CQueryView::OnApplySelectedQuery()
{
    const std::string name = SelectedQueryName();
    if (name.empty()) {
        Warn("No selected item");
        return;
    }
    GodNode* requester = Requester();
    const GodNode* node = requester ? requester->find_child(name) : nullptr;
    if (!node) {
        promptMessage(kCaption, "Query data not found", PromptIcon::Error);
        return;
    }
    const QueryDefinition query = ReadQueryDefinition(*node);
    // The context is built for a stored query, so the source controls of the Define page do not
    // enter the check. A failure stops the run and is reported with the query's name.
    if (const QueryCheck check = ValidateQuery(query, CheckContext(false)); check.failures > 0) {
        promptMessage(kCaption, QueryRunRefusal(check, name), PromptIcon::Error);
        return;
    }
    ApplyQuery(query, name);
}
