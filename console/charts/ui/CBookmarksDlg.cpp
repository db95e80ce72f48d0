/*
 * Shows the bookmark classes of one graph of a chart and the items of the selected class, and lets
 * the user edit, visit, export and save them. Edits go straight into the graph's BookmarkStore;
 * bookmarksSaved tells whether they have reached the file, which Write does for Save and for the
 * question at closing. After an edit the lists are rebuilt from the store: FillClassList drops the
 * selection, SelectClassByName restores it, ShowClassItems follows it. The item model points into
 * a collection of the store, so it is set again after changes there. m_lastList says whether
 * Remove and Rename mean a class or an item.
 */
#include "console/charts/ui/CBookmarksDlg.h"

#include "common/config/DamagedCopies.h"

#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "console/charts/BookmarkText.h"
#include "console/charts/ChartModel.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartTable.h"
#include "console/charts/ui/BookmarkItemModel.h"
#include "console/charts/ui/CBookmarkItemDlg.h"
#include "console/charts/ui/CBookmarkRenameDlg.h"
#include "console/charts/ui/ChartsRefusal.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/NameText.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

} // namespace

CBookmarksDlg::CBookmarksDlg(CViewChartDrv& chart, ChartGraph& graph, QWidget* parent)
    : QDialog(parent), m_chart(chart), m_graph(&graph)
{
    setWindowTitle(QStringLiteral("Bookmarks"));
    m_graphBox = new QComboBox(this);
    m_classes = new QListWidget(this);
    m_model = new BookmarkItemModel(this);
    m_items = new QTableView(this);
    m_items->setModel(m_model);
    m_items->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_items->setSelectionMode(QAbstractItemView::SingleSelection);
    m_items->setShowGrid(true);
    m_items->verticalHeader()->hide();
    m_items->horizontalHeader()->setSectionsMovable(true);
    const int widths[6] = {0, 80, 120, 80, 140, 140};
    for (int i = 0; i < 6; ++i)
        m_items->setColumnWidth(i, widths[i]);
    m_items->setColumnHidden(0, true);
    // Both lists report their focus to eventFilter, which is how Remove and Rename know what they
    // act on.
    m_classes->installEventFilter(this);
    m_items->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);  // a line saying why the bookmarks cannot be changed goes on top
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Select Graph :"), this), 0, 0);
    grid->addWidget(m_graphBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Bookmark Class :"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Bookmark Items :"), this), 1, 1);
    grid->addWidget(m_classes, 2, 0);
    grid->addWidget(m_items, 2, 1);
    auto* row = new QHBoxLayout;
    auto button = [&](const char* text, void (CBookmarksDlg::*slot)()) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        // Otherwise Enter pressed in a list could trigger one of these buttons, Remove among them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    button("Add", &CBookmarksDlg::OnAdd);
    button("Remove", &CBookmarksDlg::OnRemove);
    button("Rename", &CBookmarksDlg::OnRename);
    // Moving the chart to a bookmark and exporting a class to a file of one's own change no bookmark.
    button("Goto", &CBookmarksDlg::OnGoto)->setProperty("tessReadOnlyKeep", true);
    button("Prev", &CBookmarksDlg::OnPrev)->setProperty("tessReadOnlyKeep", true);
    button("Next", &CBookmarksDlg::OnNext)->setProperty("tessReadOnlyKeep", true);
    button("Export", &CBookmarksDlg::OnExport)->setProperty("tessReadOnlyKeep", true);
    button("Save", &CBookmarksDlg::OnSave);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &CBookmarksDlg::reject);
    row->addWidget(close);
    grid->addLayout(row, 3, 0, 1, 2);
    resize(760, 420);

    QStringList names;
    for (int i = 0; i < m_chart.graphCount; ++i)
        names << BytesToQString(m_chart.graphs[size_t(i)]->name);
    names.removeDuplicates();
    names.sort();
    m_graphBox->addItems(names);
    // Marked like Goto, since looking at another graph changes no bookmark either.
    m_graphBox->setProperty("tessReadOnlyKeep", true);
    m_graphBox->setCurrentText(BytesToQString(m_graph->name));
    // `activated` fires on a user's choice and not on the setCurrentText above, so opening the
    // dialog does not run OnSelectGraph.
    connect(m_graphBox, QOverload<int>::of(&QComboBox::activated), this,
            [this] { OnSelectGraph(m_graphBox->currentText().toStdString()); });
    connect(m_classes, &QListWidget::itemClicked, this, [this] { OnClassClick(); });

    BookmarkStore& store = m_graph->bookmarks;
    store.viewIndex = -1;
    // A store whose file is already open is shown as it stands, with its own saved flag; a fresh
    // read is what sets the flag to saved.
    if (!store.HasOpenFile()) {
        ReadBookmarks();
        m_graph->bookmarksSaved = true;
    }
    FillClassList();
    // No class is chosen yet, so there are no items to show.
    m_model->SetCollection(nullptr);
    ShowRights();
}

std::string CBookmarksDlg::WriteRefusal() const
{
    return m_graph->bookmarks.WriteRefusal();
}

// Puts the form in the state the store's WriteRefusal() calls for: an empty refusal means the
// bookmarks may be changed. It has to run again whenever m_graph changes, as the owner depends on
// the graph's data path.
void CBookmarksDlg::ShowRights()
{
    const ChartEnvironment& env = m_chart.Environment();
    const BookmarkOwner owner = BookmarkOwnerOf(env.ChartsFolder(), env.graphTree, m_chart.name, m_graph->dataPath);
    const bool mayChange = WriteRefusal().empty();
    const QString reason = BytesToQString(ReadOnlyReason(ChartsActingProfile(env.graphTree), BookmarkOwnerText(owner)));
    // Another graph of the same owner keeps the state as it is (and the focus where it is).
    if (!mayChange && IsFormReadOnly(*this) && ReadOnlyLine(*this)->text() == reason)
        return;
    // Lifted first in either case: a form locked for another owner needs the new reason, and one
    // that may be changed has to become editable again.
    SetFormReadOnly(*this, false);
    if (!mayChange)
        SetFormReadOnly(*this, true, reason);
}

// False covers two cases. A refusal leaves its text in Refusal() and is reported here; for a
// failed write that text is empty, and OnSave tells the user itself. The saved flag is left to the
// callers.
bool CBookmarksDlg::Write()
{
    if (m_graph->bookmarks.Write(BookmarkPath(), m_graph->name))
        return true;
    const std::string& refusal = m_graph->bookmarks.Refusal();
    if (!refusal.empty()) {
        const ChartEnvironment& env = m_chart.Environment();
        const BookmarkOwner owner = BookmarkOwnerOf(env.ChartsFolder(), env.graphTree, m_chart.name, m_graph->dataPath);
        RefuseChartsChange(env, refusal, HIST_MODIFY_ATTEMPT, owner.list.c_str(), owner.name);
    }
    return false;
}

std::string CBookmarksDlg::BookmarkPath() const
{
    return BookmarkFilePath(*m_graph);
}

void CBookmarksDlg::ReadBookmarks()
{
    const std::string path = BookmarkPath();
    m_graph->bookmarks.Read(path);
    // What a damaged file shows is not all it held: said before it is shown.
    // Its bytes are kept at once, whatever is done next.
    if (m_graph->bookmarks.Damaged()) {
        std::error_code ec;
        std::filesystem::path kept;
        // The copy is named when the call both succeeded and gave a path. Otherwise the message
        // says where a copy was meant to go and why that failed, from the `ec` the call has just
        // filled.
        const std::string where = KeepDamagedCopy(path, ec, &kept) && !kept.empty()
                                      ? "It is kept as \"" + kept.string() + "\"."
                                      : "It could not be kept as \"" + DamagedCopyPath(path, 1).string() + "\" (" +
                                            ec.message() + "); it is kept as it is until it is saved again.";
        promptMessage("Tessaron",
                      "The bookmark file \"" + path + "\" was not read whole: the bookmarks shown may be incomplete. " +
                          where,
                      PromptIcon::Warning);
    }
}

bool CBookmarksDlg::Saved() const
{
    return m_graph->bookmarksSaved;
}

bool CBookmarksDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking a button may take the focus from the lists, so the last one that had it is
    // remembered: 0 for classes, 1 for items. Other focus changes keep the value, and the event is
    // passed on, not consumed.
    if (event->type() == QEvent::FocusIn)
        m_lastList = watched == m_classes ? 0 : watched == m_items ? 1 : m_lastList;
    return QDialog::eventFilter(watched, event);
}

void CBookmarksDlg::FillClassList()
{
    // Clearing also drops the selection; a caller that wants one back has to select by name
    // afterwards.
    m_classes->clear();
    BookmarkStore& store = m_graph->bookmarks;
    // A store without classes gets "default" here, so the list has at least one row. This alone
    // does not mark the bookmarks as changed.
    if (store.ClassNames().empty())
        store.EnsureClass("default");
    for (const std::string& name : store.ClassNames())
        m_classes->addItem(BytesToQString(name));
}

std::string CBookmarksDlg::SelectedClass() const
{
    const QListWidgetItem* item = m_classes->currentItem();
    // A list can have a current row that is not selected, so both are asked. An empty string
    // stands for no selection, and callers test for it.
    return item && item->isSelected() ? item->text().left(255).toStdString() : std::string();
}

void CBookmarksDlg::SelectClassByName(const std::string& name)
{
    // Case is ignored: "Alarms" typed where the list has "alarms" selects "alarms", and
    // SelectedClass() then gives the list's spelling. The first match wins, and without one the
    // selection stays as it is.
    for (int i = 0; i < m_classes->count(); ++i)
        if (m_classes->item(i)->text().compare(BytesToQString(name), Qt::CaseInsensitive) == 0) {
            m_classes->setCurrentRow(i);
            // SelectedClass() needs the row to be selected as well as current.
            m_classes->item(i)->setSelected(true);
            return;
        }
}

void CBookmarksDlg::ShowClassItems(const std::string& className)
{
    BookmarkStore& store = m_graph->bookmarks;
    if (className.empty() || !store.HasClass(className)) {
        m_model->SetCollection(nullptr);
        return;
    }
    // Values and rule operands as the graph's field reads them: a hexadecimal field's graph
    // unsigned; counts and the ids of address and text graphs are small numbers either way.
    m_model->SetCollection(store.Items(className), m_graph->eventTimes,
                           m_graph->type == GRAPH_DECIMAL ? m_graph->order : WordOrder::Signed);
    // Comes after SetCollection, as the row count must be that of the new collection: 0 is the
    // first item, -1 means none.
    store.viewIndex = m_model->rowCount() > 0 ? 0 : -1;
}

void CBookmarksDlg::OnClassClick()
{
    const std::string name = SelectedClass();
    // A Ctrl+click can deselect the class clicked; the items then go away with it.
    if (name.empty() || !m_graph->bookmarks.HasClass(name)) {
        m_model->SetCollection(nullptr);
        return;
    }
    ShowClassItems(name);
}

int CBookmarksDlg::SelectedItemRow() const
{
    const QModelIndexList rows = m_items->selectionModel()->selectedRows();
    // The view allows one selected row, so the first is the only one. The -1 may go on to the
    // model, whose Item() gives null outside the rows.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CBookmarksDlg::OnAdd()
{
    // Each slot that changes the store or writes its file asks this first, whatever the state of
    // its button.
    if (IsFormReadOnly(*this))
        return;
    CBookmarkItemDlg dialog(m_chart, m_graph->name, SelectedClass(), this);
    if (RunModal(dialog) == QDialog::Accepted) {
        FillClassList();
        // Selection comes before the items are shown, because ShowClassItems below takes its class
        // from SelectedClass().
        SelectClassByName(dialog.ChosenClass());
        if (m_graph->bookmarks.Items(dialog.ChosenClass())) {
            ShowClassItems(SelectedClass());
            m_graph->bookmarksSaved = false;
        }
    }
    m_classes->setFocus();
}

void CBookmarksDlg::OnRemove()
{
    if (IsFormReadOnly(*this))
        return;
    if (m_lastList == 1) {
        const int row = SelectedItemRow();
        if (row >= 0) {
            // Position() gives end() for a row outside the collection, and end() must not be
            // erased.
            auto it = m_model->Position(row);
            BookmarkStore::Collection* items = m_model->Collection();
            if (items && it != items->end())
                items->erase(it);
            // The model's cursor may rest on the item just erased. Setting the collection again
            // puts it back on the first item before the view asks for another row.
            ShowClassItems(SelectedClass());
            m_items->setFocus();
        }
    } else if (m_lastList == 0) {
        const std::string name = SelectedClass();
        if (!name.empty()) {
            m_graph->bookmarks.RemoveClass(name);
            // Removing "default" empties it but leaves the class in place.
            if (name == "default")
                m_graph->bookmarks.EnsureClass("default");
            // The model still points to the collection of the class just removed and has to let go
            // of it.
            m_model->SetCollection(nullptr);
        }
        FillClassList();
        m_classes->setFocus();
    }
    m_graph->bookmarksSaved = false;
}

void CBookmarksDlg::OnRename()
{
    if (IsFormReadOnly(*this))
        return;
    CBookmarkRenameDlg dialog(this);
    if (RunModal(dialog) != QDialog::Accepted) {
        (m_lastList == 1 ? static_cast<QWidget*>(m_items) : m_classes)->setFocus();
        return;
    }
    const std::string newName = dialog.NewName();
    if (m_lastList == 0) {
        const std::string selected = SelectedClass();
        // "default" can neither be renamed nor serve as a new name, so such a request leaves the
        // classes alone.
        if (selected != "default" && newName != "default") {
            if (!selected.empty() && m_graph->bookmarks.HasClass(selected))
                m_graph->bookmarks.RenameClass(selected, newName);
            FillClassList();
            SelectClassByName(newName);
            ShowClassItems(SelectedClass());
            m_classes->setFocus();
        }
    } else if (m_lastList == 1) {
        // With no row selected Item(-1) is null, and no item is renamed.
        if (BookmarkItem* item = m_model->Item(SelectedItemRow())) {
            SetBookmarkName(item->name, newName);
            // The name was changed directly in the store, so the collection is set again for the
            // view to show it.
            ShowClassItems(SelectedClass());
            m_items->setFocus();
        }
    }
    m_graph->bookmarksSaved = false;
}

void CBookmarksDlg::MoveTo(int row)
{
    const BookmarkItem* item = m_model->Item(row);
    if (!item)
        return;
    // Goes past the item's time by one step for each column between cursorColumn and
    // g_chartColumns: with 100 columns, the cursor at 40 and a step of 60, that is 60 * 60 = 3600
    // later. The product is formed in 64 bits so that a large step does not overflow.
    m_chart.GotoTime(GraphWordTime(item->time) + int64_t(g_chartColumns - m_chart.cursorColumn) * m_chart.step);
    m_chart.Paint();
}

void CBookmarksDlg::OnGoto()
{
    MoveTo(SelectedItemRow());
    m_items->setFocus();
}

void CBookmarksDlg::OnPrev()
{
    const int selected = SelectedItemRow();
    // With nothing selected both Prev and Next start at the first row. From row 0 this gives -1,
    // which the test below turns into staying put.
    const int row = selected < 0 ? 0 : selected - 1;
    if (row >= 0 && row < m_model->rowCount()) {
        m_items->selectRow(row);
        MoveTo(row);
    }
    m_items->setFocus();
}

void CBookmarksDlg::OnNext()
{
    const int selected = SelectedItemRow();
    const int row = selected < 0 ? 0 : selected + 1;
    // At the last row the next index equals rowCount(), so the chart and the selection stay. An
    // empty list fails the same test with row 0.
    if (row < m_model->rowCount()) {
        m_items->selectRow(row);
        MoveTo(row);
    }
    m_items->setFocus();
}

void CBookmarksDlg::OnExport()
{
    const std::string name = SelectedClass();
    if (name.empty()) {
        promptMessage("Tessaron", "No Selected Bookmark Class", PromptIcon::Warning);
        return;
    }
    // Asks the store by class name and not the model, so the export does not depend on which items
    // are on display.
    BookmarkStore::Collection* items = m_graph->bookmarks.Items(name);
    if (!items || items->empty()) {
        promptMessage("Tessaron", "No Available Bookmark Item", PromptIcon::Warning);
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.caption = QStringLiteral("Export bookmarks file");
    request.filter = QStringLiteral("*.grf");
    request.fileName = QStringLiteral("*.grf");
    request.defaultSuffix = QStringLiteral("grf");
    request.folder = QString::fromStdString(m_exportFolder.string());
    // No value means the user cancelled, which ends the export without a message.
    const std::optional<QString> chosen = ChooseFile(this, request);
    if (!chosen)
        return;
    // The file as chosen, never cut: a link, a folder, a pipe or a device at the name, or a name the
    // system cannot take, is refused with why, never written through.
    const std::string file = chosen->toStdString();
    if (const std::string refusal = OutputNameRefusal(file, true); !refusal.empty()) {
        promptMessage("Tessaron", "Error: Tessaron cannot export bookmark ! " + file + " (" + refusal + ")",
                      PromptIcon::Error);
        return;
    }
    if (std::string error; !ExportBookmarks(*items, file, &error))
        promptMessage("Tessaron", "Error: Tessaron cannot export bookmark ! " + error, PromptIcon::Error);
}

void CBookmarksDlg::OnSave()
{
    if (IsFormReadOnly(*this))
        return;
    if (Write()) {
        promptMessage("Tessaron", "Bookmarks Saved", PromptIcon::Information);
        m_graph->bookmarksSaved = true;
    } else {
        // A refusal was already reported by Write, so just the other failure is told here.
        if (m_graph->bookmarks.Refusal().empty())
            promptMessage("Tessaron", "Error: can't open bookmark file", PromptIcon::Error);
        m_graph->bookmarksSaved = false;
    }
}

// The Close button, Escape and closing the window all end up here, so the question about unsaved
// changes is asked in one place. The dialog closes whatever the answer; the flag turns to saved
// just when Write succeeded.
void CBookmarksDlg::reject()
{
    // Shown read-only, nothing was changed here and nothing may be saved.
    if (!IsFormReadOnly(*this) && !m_graph->bookmarksSaved &&
        promptQuestion("Tessaron", "Bookmarks have been modified\nDo you want to save them ?", PromptButtons::YesNo,
                       PROMPT_NO) == PROMPT_YES &&
        Write())
        m_graph->bookmarksSaved = true;
    QDialog::reject();
}

void CBookmarksDlg::OnSelectGraph(const std::string& name)
{
    // Must come before m_graph moves on, since it is the graph being left whose file is closed.
    m_graph->bookmarks.CloseFile();
    for (int i = 0; i < m_chart.graphCount; ++i) {
        ChartGraph& g = *m_chart.graphs[size_t(i)];
        if (g.name != name)
            continue;
        // Set before ReadBookmarks, FillClassList and ShowRights, which all work on m_graph. Of
        // graphs with the same name the first is taken; an unknown name leaves m_graph as it was.
        m_graph = &g;
        g.bookmarks.viewIndex = 0;
        if (!g.bookmarks.HasOpenFile()) {
            ReadBookmarks();
            g.bookmarksSaved = true;
        }
        FillClassList();
        // Until here the model points into the store of the graph that was left.
        m_model->SetCollection(nullptr);
        // The new graph may have another owner, so the right to change its bookmarks is worked out
        // again.
        ShowRights();
        return;
    }
}
