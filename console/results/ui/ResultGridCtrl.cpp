/*
 * Shows one summary result at a time as a table over a ResultGrid, and drives searching, sorting
 * and text export. Reload resets the model, restores the tuple's stored column layout and sets the
 * sort arrow, while header signals write later changes back through StoreLayout. A search copies
 * its settings and start row, runs behind a progress dialog and reports through m_progress, which
 * RepaintAfterSearch reads. A sort runs in a dialog of its own, after which the arrow and the rows
 * are refreshed.
 */
#include "console/results/ui/ResultGridCtrl.h"
#include "console/results/ui/FieldResultListCtrl.h"

#include "common/platform/Prompt.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/WaitProgressDlg.h"
#include "console/results/SummaryFolder.h"
#include "console/results/ui/ResultFindDlg.h"
#include "console/results/ui/ResultGridModel.h"
#include "console/results/ui/SortProgressDlg.h"
#include "console/frame/ui/NameText.h"

#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {
constexpr const char* kCaption = "Tessaron";
}

ResultGridCtrl::ResultGridCtrl(const std::filesystem::path& resultFolder, QWidget* parent)
    : QTableView(parent), m_grid(resultFolder)
{
    m_model = new ResultGridModel(m_grid, this);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    setFont(font);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ResultGridCtrl::OnColumnClick);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { StoreLayout(); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { StoreLayout(); });
}

ResultGridCtrl::~ResultGridCtrl()
{
    // Sets the same stop mark as CancelSearch.
    m_progress.finished = 1;
}

int ResultGridCtrl::RunModal(QDialog& dialog)
{
    // A runner set in runModal takes the place of the global function, which needs the :: because
    // this method hides its name.
    return runModal ? runModal(dialog) : ::RunModal(dialog);
}

void ResultGridCtrl::AddResult(const CaptureStream& stream, const std::string& sourceName, const TupleList& tuples,
                               const ResultGrid::FieldMappedTest& isFieldMapped)
{
    m_grid.AddResult(stream, sourceName, tuples, isFieldMapped);
}

bool ResultGridCtrl::OpenSavedSummary(const std::string& name)
{
    auto source = ::OpenSavedSummary(m_grid.ResultFolder(), name);
    if (!source)
        return false;
    // Which of its fields the mapping rules rewrite, as they stand now.
    ResultGrid::NoteRewrittenFields(*source, Modules().isFieldMapped);
    // The grid takes the source over here, so anything that still needs it must come before this
    // line.
    m_grid.AddSource(std::move(source));
    return true;
}

void ResultGridCtrl::SelectResult(int index)
{
    // Only the grid's choice changes; the model and the columns follow when Reload runs.
    m_grid.SelectResult(index);
}

void ResultGridCtrl::RemoveResult(int index)
{
    m_grid.RemoveResult(index);
    m_model->ResetAll();
    ShowSortIndicator();
}

void ResultGridCtrl::Reload()
{
    // The order counts: the reset gives the header the new columns, BuildColumns then sizes and
    // places them, and the arrow comes last because it may widen the sorted column beyond its
    // restored width.
    m_grid.Reload();
    m_model->ResetAll();
    BuildColumns();
    ShowSortIndicator();
    if (m_grid.RowCount() > 0) {
        setFocus();
        // Starts at the end of the result: with 500 rows, row 499 is selected.
        ShowRow(m_grid.RowCount() - 1);
    }
}

void ResultGridCtrl::BuildColumns()
{
    ResultSource* source = m_grid.CurrentSource();
    const int tuple = m_grid.GetCurrentTuple();
    if (source == nullptr || tuple < 0 || tuple >= static_cast<int>(source->tuples.size()))
        return;
    auto& layout = source->tuples[static_cast<size_t>(tuple)]->layout;
    const int columns = m_grid.ColumnCount();
    // Resizing and moving sections fires the signals that lead to StoreLayout. The flag keeps it
    // from overwriting the layout while this method is still reading it.
    m_building = true;
    QHeaderView* header = horizontalHeader();
    // The First and Last Event columns show a whole date and time in the grid's font.
    const int keys = m_grid.KeyCount();
    const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("8888/88/88 88:88:88")) +
                          2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (int c = 0; c < columns; ++c) {
        // A stored width is used unchanged; a missing or negative one is worked out below. With
        // two keys, columns 1 to 3 then get at least the number width, and columns 5 and 6 at
        // least the time width.
        int width = c < static_cast<int>(layout.size()) ? layout[static_cast<size_t>(c)].first : -1;
        if (width < 0) {
            width = ResultGrid::DefaultWidth(c, keys);
            // Key and result columns fit every number and "(out of range)".
            if (c >= 1 && c <= keys + 1)
                width = std::max(width, NumberColumnWidth(fontMetrics()));
            if (c == keys + 3 || c == keys + 4)
                width = std::max(width, timeWidth);
            // And their header whole ("# code Values (47 left out)", "TOPMAX(3) Results").
            width = std::max(width, header->sectionSizeHint(c));
        }
        header->resizeSection(c, width);
    }
    // Places are filled from the left, so a later move takes its section from further right and
    // leaves the settled places alone. If column 2 belongs at place 0, the order 0, 1, 2 becomes
    // 2, 0, 1.
    for (int visual = 0; visual < columns; ++visual) {
        // The logical column that the layout puts at this place.
        for (int c = 0; c < columns && c < static_cast<int>(layout.size()); ++c)
            if (layout[static_cast<size_t>(c)].second == visual && header->visualIndex(c) != visual)
                header->moveSection(header->visualIndex(c), visual);
    }
    m_building = false;
}

void ResultGridCtrl::StoreLayout()
{
    if (m_building)
        return;
    ResultSource* source = m_grid.CurrentSource();
    const int tuple = m_grid.GetCurrentTuple();
    if (source == nullptr || tuple < 0 || tuple >= static_cast<int>(source->tuples.size()))
        return;
    auto& layout = source->tuples[static_cast<size_t>(tuple)]->layout;
    const int columns = m_grid.ColumnCount();
    layout.resize(static_cast<size_t>(columns));
    // Width first, visual place second, indexed by logical column: the form BuildColumns reads.
    // The layout is held by the tuple, so switching tuples does not mix their columns.
    for (int c = 0; c < columns; ++c)
        layout[static_cast<size_t>(c)] = {horizontalHeader()->sectionSize(c), horizontalHeader()->visualIndex(c)};
}

void ResultGridCtrl::ShowRow(int64_t row)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    // Clamped as a 64-bit value before the cast, so an oversized row ends at the last one instead
    // of wrapping: row 700 of 500 gives 499.
    const int r = static_cast<int>(std::clamp<int64_t>(row, 0, rows - 1));
    const QModelIndex index = m_model->index(r, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::PositionAtTop);
}

int64_t ResultGridCtrl::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool ResultGridCtrl::ExportText(const std::string& path, int flags)
{
    viewport()->update();
    std::string error;
    // By the time this returns false the user has seen the reason, so a caller needs no message of
    // its own.
    if (!m_grid.ExportText(path, flags, &error)) {
        promptMessage(kCaption, "Cannot write " + path + ": " + error, PromptIcon::Error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- find

void ResultGridCtrl::Find(int job)
{
    // Job 1 opens the dialog first; other jobs search at once with the settings kept from earlier.
    if (job != 1) {
        RunSearch(job);
        return;
    }
    ResultFindDlg dlg(this);
    dlg.SetSettings(BytesToQString(m_settings.text), m_settings.caseSensitive, m_settings.mode, m_settings.wordMode);
    dlg.SetHistory(m_history);
    // Used from the open dialog before a text search and again after OK. It holds dlg by
    // reference, so it must not be called once this method has returned.
    auto apply = [this, &dlg] {
        m_settings.text = dlg.GetSearchText().toStdString();
        // A line search stores false here, whatever the dialog remembers for text mode.
        m_settings.caseSensitive = dlg.GetSearchMode() == ResultFindDlg::kTextMode && dlg.GetCaseSensitive();
        m_settings.mode = dlg.GetSearchMode();
        m_settings.wordMode = dlg.GetWordMode();
        if (m_settings.mode == ResultFindDlg::kTextMode)
            m_history.append(dlg.GetSearchText());
    };
    dlg.SetApplyHandler(apply);
    dlg.SetSearchHandler([this](int searchJob) { RunSearch(searchJob); });
    // The dialog accepts only in line mode, so this branch goes to a line; text searches have
    // already run while it was open. After a cancel the modes are remembered, but the text stays
    // the one last applied.
    if (RunModal(dlg) == QDialog::Accepted) {
        apply();
        RunSearch(1);
    } else {
        m_settings.mode = dlg.GetSearchMode();
        m_settings.wordMode = dlg.GetWordMode();
    }
}

void ResultGridCtrl::RunSearch(int job)
{
    // Selection and settings are copied before the dialog starts, so SearchText reads no widget,
    // and later changes to m_settings do not reach a search under way. The start is -1 when no row
    // is selected.
    m_searchFrom = SelectedRow();
    m_running = m_settings;
    // Both marks may be left over from the previous search: an old found row would be shown again,
    // and finished at 1 would look like a cancel.
    m_progress.found = ResultGrid::kSearchCancelled;
    m_progress.finished = 0;
    WaitProgressDlg dlg(job, this, this);
    if (runModal)
        runModal(dlg);
    else
        dlg.DoModal();
}

bool ResultGridCtrl::GetSearchCounters(ProgressCounterRefs& out)
{
    // Hands out the addresses of the live counters, not copies, so they are valid only as long as
    // this widget.
    out = {&m_progress.finished, &m_progress.current, &m_progress.total};
    return true;
}

void ResultGridCtrl::SearchText(int direction, std::stop_token stop)
{
    // Turns a stop request into the finished mark that the grid is given. If the request came
    // before this line the callback runs at once; it is unregistered when the method returns.
    std::stop_callback onStop(stop, [this] { m_progress.finished = 1; });
    m_grid.SearchText(direction, m_running, m_searchFrom, &m_progress);
}

void ResultGridCtrl::CancelSearch()
{
    m_progress.finished = 1;
}

void ResultGridCtrl::RepaintAfterSearch()
{
    const int64_t found = m_progress.found.load();
    viewport()->update();
    // Row 0 is a hit and -1 means no match; another negative value leaves the selection alone and
    // shows no message.
    if (found >= 0) {
        ShowRow(found);
        setFocus();
    } else if (found == -1) {
        promptMessage(kCaption, "Not found");
    }
}

// ---------------------------------------------------------------- sort

void ResultGridCtrl::OnColumnClick(int column)
{
    int32_t sortColumn, kind;
    m_grid.SortColumnOf(column, sortColumn, kind);
    if (sortColumn < 1) {
        ShowSortIndicator();   // "Line #": the order stays
        return;
    }
    // A second click on the column sorted ascending sorts it descending.
    const bool descending = m_grid.NextSortDescending(column);
    SortProgressDlg dlg(this);
    dlg.SetGrid(&m_grid);
    dlg.SetColumn(sortColumn);
    dlg.SetSortKind(kind);
    dlg.SetDescending(descending);
    // The new order is noted only when the dialog was accepted. The steps below run either way, so
    // after a cancel the arrow, which the header has already flipped, returns to the noted order.
    if (RunModal(dlg) == QDialog::Accepted)
        m_grid.NoteSorted(column, descending);
    ShowSortIndicator();
    m_model->RowsReordered();
    viewport()->update();
}

void ResultGridCtrl::ShowSortIndicator()
{
    // The header's own flip on a click is replaced by the order the rows are in.
    QHeaderView* header = horizontalHeader();
    const int column = m_grid.SortedColumn();
    if (column < 0) {
        header->setSortIndicatorShown(false);
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(column, m_grid.SortedDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Must come before the size hint, which counts the arrow's room only while the indicator is
    // shown.
    header->setSortIndicatorShown(true);
    // The arrow takes room beside the title: a column too narrow for both widens, so that the
    // title (right-aligned in a result column) keeps its first letters.
    const int wanted = header->sectionSizeHint(column);
    // The column is widened, never narrowed. The resize signal reaches StoreLayout, so the new
    // width becomes part of the tuple's layout.
    if (wanted > header->sectionSize(column))
        header->resizeSection(column, wanted);
}

bool ResultGridCtrl::KeepSortOrder()
{
    // The file is rewritten on the sort dialog's worker; Cancel keeps it as it was.
    SortProgressDlg dlg(this);
    dlg.SetGrid(&m_grid);
    dlg.SetKeepSort(true);
    const bool ok = RunModal(dlg) == QDialog::Accepted;
    // An end without an error text passes silently and shows only in the false result.
    if (!ok && !dlg.ErrorText().empty())
        promptMessage(kCaption, dlg.ErrorText(), PromptIcon::Error);
    m_model->RowsReordered();
    viewport()->update();
    return ok;
}
