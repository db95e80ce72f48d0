/*
 * Shows the summaries of the console in one view with a tab bar: a list of definitions and saved
 * results, a page for composing a definition, and one tab per open result. RefreshSummaryList
 * fills the list from the configuration tree and the result folder, and the commands then open,
 * save or delete what is selected. The result tabs share a single grid, so a tab, its record in
 * m_resultTabs and the grid's result must keep the same order. A change of tab runs through
 * OnTabChange, which switches the page, and ActivateTab, which loads the toolbar and reloads the
 * grid. OnInitialUpdate has to add the two fixed tabs before a result tab is added.
 */
#include "console/results/ui/CSummary.h"
#include "common/config/ConfCascade.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "console/frame/ui/ReadOnlyForm.h"

#include "common/config/ConfigMainFile.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/config/WrittenChange.h"
#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"
#include "console/results/SummaryUsers.h"
#include "console/results/TupleList.h"
#include "console/results/ui/CSummarySaveAsDlg.h"
#include "console/results/ui/ResultGridCtrl.h"
#include "console/results/ui/ResultGridModel.h"
#include "common/config/ConfRights.h"
#include "console/frame/ui/NameText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QLineEdit>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaption = "Tessaron";
constexpr const char* kModule = "summary";

// The values are column indexes of the list, in the order of the header labels and widths set in
// the constructor. A new column has to be added in all three places.
enum ListColumn { kName, kType, kComment, kSource, kSize, kFilter, kItems };
enum RowKind { kUnknown = 0, kDefinition = 1, kResult = 2 };

void Message(const std::string& text, PromptIcon icon = PromptIcon::None)
{
    promptMessage(kCaption, text, icon);
}

// The view built last. The destructor clears the pointer only if it still names the view being
// destroyed, so a newer view stays reachable.
CSummary* g_summaryView = nullptr;

// With `create` a missing Summary_List is made and turned into a map if it is not one. The
// "process" node itself is not made, so the result can be null in both modes and callers test it.
GodNode* SummaryListNode(bool create)
{
    GodNode* process = g_god.find_child("process");
    if (process == nullptr)
        return nullptr;
    if (!create)
        return process->find_child("Summary_List");
    GodNode& list = conf_MakeChild(*process, "Summary_List");
    if (!list.is_smp())
        list.make_smp();
    return &list;
}

}  // namespace

// Builds the three pages into one layout, where ShowPage later leaves one of them visible. The
// tabs come later, in OnInitialUpdate.
CSummary::CSummary(QWidget* parent) : CXFormView(parent)
{
    setObjectName(QStringLiteral("CSummary"));
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tab1975"));
    m_tabs->setExpanding(false);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1520"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({"Name", "Type", "Comment", "Source", "Size", "Filter", "# Items"});
    const int widths[] = {200, 60, 150, 150, 90, 150, 60};
    for (int c = 0; c < 7; ++c)
        m_list->header()->resizeSection(c, widths[c]);
    m_list->headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    // Routes the list's key presses through eventFilter, which turns the Delete key into
    // OnDeleteSummary.
    m_list->installEventFilter(this);
    m_grid = new ResultGridCtrl(ResultFolder(), this);
    m_grid->setObjectName(QStringLiteral("grid1634"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_list, 1);
    // Has to run before the next line, which puts m_define into the layout.
    BuildDefinePage();
    layout->addWidget(m_define, 1);
    layout->addWidget(m_grid, 1);

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { OnTabChange(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnShowResult(); });
    g_summaryView = this;
}

CSummary::~CSummary()
{
    if (g_summaryView == this)
        g_summaryView = nullptr;
}

CSummary* CSummary::Instance()
{
    return g_summaryView;
}

// A result without a summary name gets the title for new summaries. The mark follows in brackets:
// a summary "daily" with the mark "x" gives "daily (x)".
QString CSummary::TabTitle(const ResultTabRecord& record)
{
    const std::string title = record.summary.empty() ? std::string(kNewSummaryTab) : record.summary;
    return BytesToQString(record.mark.empty() ? title : title + " (" + record.mark + ")");
}

std::vector<std::string> CSummary::UnsavedResultTitles() const
{
    // Each named so that two can be told apart: its tab's title, the result's source and the
    // tab's place in the tab bar.
    std::vector<std::string> titles;
    for (size_t i = 0; i < m_resultTabs.size(); ++i) {
        const ResultTabRecord& r = m_resultTabs[i];
        if (!r.summary.empty())
            continue;
        std::string title = TabTitle(r).toStdString();
        if (!r.name.empty())
            title += " of " + StripSourceTag(r.name);
        // Records start at zero behind the fixed tabs, and the added one makes the place count
        // from one. With List and Define in front, record 0 reads "(tab 3)".
        titles.push_back(title + " (tab " + std::to_string(i + kFirstResultTab + 1) + ")");
    }
    return titles;
}

// Finds the tab by its capture path, passing over results that already have a summary name. An
// empty string means that there is no such tab.
std::string CSummary::UnsavedTabOf(const std::string& key) const
{
    for (const ResultTabRecord& r : m_resultTabs)
        if (r.summary.empty() && r.key == key)
            return TabTitle(r).toStdString();
    return {};
}

// Asks only if a view exists and shows an unsaved result of this capture; otherwise the answer is
// yes at once. No is the preset answer, so a hasty Enter keeps the result.
bool CSummary::MayReplaceUnsavedResult(const std::string& key)
{
    const CSummary* view = Instance();
    const std::string title = view != nullptr ? view->UnsavedTabOf(key) : std::string();
    if (title.empty())
        return true;
    return promptQuestion(kCaption,
                          "The summary tab \"" + title +
                              "\" shows a result of this capture that is not saved: this summary replaces it.\n"
                              "Replace it ?",
                          PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES;
}

// Returns right after closing, since the erase in CloseResultTab shifts the records the loop is
// walking. One match is enough: ShowTemporaryResult closes the capture's earlier tab before it
// adds another.
void CSummary::CloseUnsavedTabOf(const std::string& key)
{
    for (size_t i = 0; i < m_resultTabs.size(); ++i)
        if (m_resultTabs[i].summary.empty() && m_resultTabs[i].key == key) {
            CloseResultTab(static_cast<int>(i) + kFirstResultTab);
            return;
        }
}

// The application's configured path comes first. Without an application, or with the path left
// empty, the default folder of the captures is used.
fs::path CSummary::ResultFolder()
{
    if (HasApp() && !theApp().ResultPath.empty())
        return theApp().ResultPath;
    return CaptureSet::DefaultResultFolder();
}

std::string CSummary::InstallPath()
{
    return HasApp() ? theApp().InstallPath : std::string();
}

// Does nothing without an application or its history, so callers need no check of their own.
void CSummary::AddHistory(int action, const std::string& name)
{
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(action, kModule, name.c_str());
}

void CSummary::OnInitialUpdate()
{
    // A second call finds the tabs in place and adds none. Signals are blocked because a tab bar
    // makes its first tab current and reports it, which would run OnTabChange before both tabs
    // exist.
    if (m_tabs->count() == 0) {
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab(QStringLiteral("List "));
        m_tabs->addTab(QStringLiteral("Define "));
        m_tabs->setCurrentIndex(kListTab);
    }
    // Marks the List tab as handled, as ShowPage is called directly here instead of through
    // OnTabChange.
    m_lastTab = 0;
    ShowPage(0);
}

void CSummary::OnUpdate()
{
    RefreshSummaryList();
    RefillFilters();
    ActivateTab();
}

// An index out of range is ignored. Choosing the tab that is already current emits no signal, so a
// caller that needs a reload then has to call ActivateTab itself.
void CSummary::SelectTab(int index)
{
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

// ---------------------------------------------------------------- summary list

void CSummary::RefreshSummaryList()
{
    // Without a Summary_List node the rows already shown stay. If the node exists but is not a
    // map, the list is emptied and left so.
    const GodNode* process = g_god.find_child("process");
    const GodNode* definitions = process != nullptr ? process->find_child("Summary_List") : nullptr;
    if (definitions == nullptr)
        return;
    m_list->clear();
    if (!definitions->is_smp())
        return;
    // The definitions the profile may view (the one level-filtered reading of Summary_List), and
    // the saved results but those of a definition it may not view.
    const std::string profile = confCurrentProfile();
    // Definitions come first and saved results after them. A name that has both gets two rows,
    // told apart by their Type.
    for (const std::string& name : conf_VisibleKeys(*definitions, profile))
        AddSummaryRow(name, definitions->find_child(name), kDefinition);
    const fs::path folder = ResultFolder() / "Summaries";
    for (const std::string& name : ListSubfolderNames(folder)) {
        // A saved result is hidden only if a definition of the same name exists and the profile
        // may not view it. A result with no definition is listed.
        if (definitions->find_child(name) != nullptr && !conf_IsVisibleEntry(*definitions, name, profile))
            continue;
        // A fresh tree for each folder. AddSummaryRow copies what it needs into the row's texts,
        // so the tree may go at the end of the pass.
        GodNode root;
        std::string problems;
        const bool loaded = LoadSummaryDescription(folder / name / "sum.gcf", root, problems);
        // Three outcomes: not loaded gives an Unknown row, loaded gives a Result row, and loaded
        // with problems gives a Result row that is relabelled below.
        AddSummaryRow(name, loaded ? &root : nullptr, loaded ? kResult : kUnknown);
        if (!loaded && !problems.empty()) {
            // A description that does not read: its tip says why.
            QTreeWidgetItem* item = m_list->topLevelItem(m_list->topLevelItemCount() - 1);
            for (int c = 0; c < m_list->columnCount(); ++c)
                item->setToolTip(c, BytesToQString(problems));
        }
        if (loaded && !problems.empty()) {
            // Read in part: the row says so, and its tip what is wrong.
            QTreeWidgetItem* item = m_list->topLevelItem(m_list->topLevelItemCount() - 1);
            item->setText(kType, QString::fromLatin1(kDamagedResult));
            item->setIcon(kName, style()->standardIcon(QStyle::SP_MessageBoxWarning));
            for (int c = 0; c < m_list->columnCount(); ++c)
                item->setToolTip(c, BytesToQString(problems));
        }
    }
    const int rows = m_list->topLevelItemCount();
    if (rows > 0) {
        // Keeps the cursor near where it was: a remembered row 5 in a list that now has 3 rows
        // becomes row 2. An empty list is skipped, because std::clamp needs an upper bound that is
        // not below the lower one.
        m_listRow = std::clamp(m_listRow, 0, rows - 1);
        QTreeWidgetItem* item = m_list->topLevelItem(m_listRow);
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
}

// `data` must point to a GodNode or be null. With null, or for an unknown kind, the row gets its
// name and type and the other columns stay blank.
void CSummary::AddSummaryRow(const std::string& name, const void* data, int kind)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(kName, BytesToQString(name));
    // OnShowResult and OnDeleteSummary tell rows apart by the first letter of this text, D for a
    // definition and U for an unreadable one. Changing or translating the words changes what those
    // commands do.
    item->setText(kType, kind == kDefinition ? "Definition" : kind == kResult ? "Result" : "Unknown");
    item->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    const auto* node = static_cast<const GodNode*>(data);
    if (kind == kUnknown || node == nullptr)
        return;
    // A key that is absent or does not hold a string reads as empty, so an incomplete description
    // still gives a row.
    auto str = [&](const char* key) {
        const GodNode* child = node->find_child(key);
        return child != nullptr && child->is_str() ? child->str_value() : std::string();
    };
    if (node->find_child("comment") != nullptr)
        item->setText(kComment, BytesToQString(str("comment")));
    // A src_type of 3 shows the source as ANY, with no path and no size. Otherwise src_name is
    // made absolute against the install path.
    const GodNode* type = node->find_child("src_type");
    std::string source;
    if (type != nullptr && type->is_int() && type->int_value() == 3)
        source = "ANY";
    else
        source = MakeAbsolutePath(str("src_name"), InstallPath());
    item->setText(kSource, BytesToQString(source));
    item->setText(kFilter, BytesToQString(str("filter_name")));
    const GodNode* tuples = node->find_child("tuple_list");
    item->setText(kItems, QString::number(tuples != nullptr ? tuples->size() : 0));
    // The size is filled in only for a source that is a regular file at this moment. The error
    // code keeps an unreachable path from throwing while the list is being filled.
    std::error_code ec;
    if (source != "ANY" && !source.empty() && fs::is_regular_file(source, ec))
        item->setText(kSize, BytesToQString(FormatSizeAuto(static_cast<int64_t>(fs::file_size(source, ec)), 0)));
}

int CSummary::SelectedListRow() const
{
    const auto selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

// ---------------------------------------------------------------- tabs

void CSummary::OnTabChange()
{
    // Acts only when the tab differs from the one handled last. Code that replaces what a tab
    // index shows sets m_lastTab to -1 first, so that the same index is handled again.
    const int tab = m_tabs->currentIndex();
    if (tab < 0 || tab == m_lastTab)
        return;
    ShowPage(tab);
    m_lastTab = tab;
    ActivateTab();
}

// The page tests exclude one another, so one page at most is visible. The grid serves every index
// from kFirstResultTab on.
void CSummary::ShowPage(int tab)
{
    m_list->setVisible(tab == kListTab);
    m_define->setVisible(tab == kDefineTab);
    m_grid->setVisible(tab >= kFirstResultTab);
    OnFunctionChange();
}

void CSummary::ActivateTab()
{
    const int tab = m_tabs->currentIndex();
    CMainFrame* frame = CMainFrame::Instance();
    // The toolbar belongs to the frame and is changed only while this view is its right view. The
    // labels are separated by \0, and the literal's own terminator adds an empty one at the end. A
    // label that began with a digit from 0 to 7 would merge with the \0 before it into another
    // character.
    if (frame != nullptr && frame->RightView() == this) {
        if (tab == kListTab) {
            frame->LoadToolBar(10155, "New\0Edit\0Delete\0", 2);
        } else if (tab == kDefineTab) {
            frame->LoadToolBar(107, "Reset\0Save\0", 2);
        } else {
            frame->LoadToolBar(108, "Save As\0Keep Sort\0Close\0Copy\0Find\0Prev\0Next\0", 2);
        }
    }
    if (tab >= kFirstResultTab) {
        const size_t record = static_cast<size_t>(tab - kFirstResultTab);
        if (record < m_resultTabs.size()) {
            // Each record remembers its own tuple, so a tab comes back at the tuple it showed last
            // although the grid is shared.
            m_grid->SetCurrentTuple(m_resultTabs[record].tuple);
            m_grid->SelectResult(static_cast<int>(record));
            m_grid->Reload();
            // What the function left out, where the person looks.
            SayLeftOut(m_grid->Grid().LeftOutNote());
            return;
        }
    }
    SayLeftOut({});
}

// Puts a note in the status bar and, when called with empty words, takes it back. With "Ready"
// showing, note A and then note B leave "Ready" as the saved text, and the empty call restores it.
void CSummary::SayLeftOut(const std::string& words)
{
    const CMainFrame* frame = CMainFrame::Instance();
    const std::string shown = frame != nullptr ? frame->StatusText(0).toStdString() : std::string();
    if (!words.empty()) {
        // The text is saved only if it is not our own note; otherwise a second note would make the
        // first one the text to return to.
        if (m_saidLeftOut.empty() || shown != m_saidLeftOut)
            m_statusBefore = shown;
        SetMainStatusText(words, 0);
        m_saidLeftOut = words;
    } else if (!m_saidLeftOut.empty()) {
        // If something else has written to the status bar since, its text stays and the note is
        // merely forgotten.
        if (frame != nullptr && shown == m_saidLeftOut)
            SetMainStatusText(m_statusBefore, 0);
        m_saidLeftOut.clear();
    }
}

// Spontaneous events come from the window system, such as a restored window, and leave the status
// bar alone. When the program shows the view again, the note of the current result tab is put
// back.
void CSummary::showEvent(QShowEvent* event)
{
    CXFormView::showEvent(event);
    const int record = m_tabs->currentIndex() - kFirstResultTab;
    if (!event->spontaneous() && record >= 0 && record < static_cast<int>(m_resultTabs.size()))
        SayLeftOut(m_grid->Grid().LeftOutNote());
}

// Takes the note back once the program hides the view, so that it does not stay in the status bar
// beside another view.
void CSummary::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        SayLeftOut({});
    CXFormView::hideEvent(event);
}

void CSummary::resizeEvent(QResizeEvent* event)
{
    // The layout places the controls; the grid only repaints (a reload would drop a sort).
    CXFormView::resizeEvent(event);
}

// Returning true consumes the key press, so the widget does not handle Delete as well. Other keys
// and other widgets go on to the base class.
bool CSummary::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (watched == m_list) {
            OnDeleteSummary();
            return true;
        }
        if (watched == m_tupleList) {
            OnRemoveTuple();
            return true;
        }
    }
    return CXFormView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- result tabs

void CSummary::ShowTemporaryResult(const CaptureStream& stream, const TupleList& tuples)
{
    // The capture path is the tab's identity: a new result of the same capture replaces the
    // earlier tab, even if that one has been given a summary name since.
    const std::string key = stream.CapturePath().string();
    for (size_t i = 0; i < m_resultTabs.size(); ++i)
        if (m_resultTabs[i].key == key) {
            CloseResultTab(static_cast<int>(i) + kFirstResultTab);
            break;
        }
    // The grid, m_resultTabs and the tab bar each get the new result at their end. Index i of the
    // first two belongs to tab kFirstResultTab + i, and this order must hold for SelectResult and
    // RemoveResult to reach the right result.
    m_grid->AddResult(stream, stream.SourceName(), tuples, Modules().isFieldMapped);
    // The summary name is left empty, which is what marks a result as unsaved in
    // UnsavedResultTitles, UnsavedTabOf and CloseUnsavedTabOf.
    ResultTabRecord record{0, key, stream.SourceName(), {}, {}};
    if (const ResultSource* shown = m_grid->Grid().CurrentSource())
        record.mark = ResultGrid::ValuesMark(*shown);
    m_resultTabs.push_back(record);
    // Blocked so that selecting the new tab does not run OnTabChange halfway. It is called once
    // below, when title and tip are set, with m_lastTab at -1 so that it is sure to act.
    const QSignalBlocker block(m_tabs);
    const int tab = m_tabs->addTab(TabTitle(record));
    // Whether the counts are of mapped values, where a mapping rule makes a difference.
    const std::string note = SummaryCountedValuesNote(tuples, stream.SourceName(), Modules().isFieldMapped);
    m_tabs->setTabToolTip(tab, QString::fromStdString(note));
    m_tabs->setCurrentIndex(tab);
    m_lastTab = -1;
    OnTabChange();
    // The note and what the functions left out (OnTabChange showed the latter).
    const std::string leftOut = m_grid->Grid().LeftOutNote();
    // Both texts go through SayLeftOut as one note, so they are taken back together when the tab
    // is left. A note on its own is written directly and is not tracked.
    if (!note.empty() && !leftOut.empty())
        SayLeftOut(note + " " + leftOut);
    else if (!note.empty())
        SetMainStatusText(note, 0);
}

// Closes the given tab, or the current one for -1. The fixed tabs and indexes past the end are
// refused.
void CSummary::CloseResultTab(int tab)
{
    if (tab == -1)
        tab = m_tabs->currentIndex();
    if (tab < kFirstResultTab || tab >= m_tabs->count())
        return;
    const int record = tab - kFirstResultTab;
    if (record < static_cast<int>(m_resultTabs.size())) {
        // The grid's result and the record go together, which keeps the two lists in step for the
        // tabs further right.
        m_grid->RemoveResult(record);
        m_resultTabs.erase(m_resultTabs.begin() + record);
    }
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->removeTab(tab);
        // The right-hand neighbour moves into the freed index and is shown, or the last tab if
        // there is none. Of tabs 0 to 4, closing 3 shows the former 4 at index 3, and closing 4
        // shows 3.
        m_tabs->setCurrentIndex(std::min(tab, m_tabs->count() - 1));
    }
    // The index may be the same as before while another result now stands there, so the last tab
    // is forgotten to force a reload.
    m_lastTab = -1;
    OnTabChange();
}

// Closes the tabs that show the named summary and goes to the list if there was one. The result
// tells whether a tab was closed.
bool CSummary::CloseSummaryTabsNamed(const std::string& name)
{
    bool closed = false;
    for (size_t i = 0; i < m_resultTabs.size();) {
        if (m_resultTabs[i].summary == name) {
            CloseResultTab(static_cast<int>(i) + kFirstResultTab);
            closed = true;
        } else {
            // The index moves on only when nothing was closed, as the erase has already put the
            // next record at i.
            ++i;
        }
    }
    if (closed)
        SelectTab(kListTab);
    return closed;
}

void CSummary::ShowSavedSummary(const std::string& name)
{
    const auto folder = SummaryFolderPath(ResultFolder(), name);
    // One non-empty .bin file counts as data. A name that gives no folder leaves this false as
    // well, so the code below the check can dereference `folder`.
    bool hasData = false;
    std::error_code ec;
    if (folder)
        for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".bin" && it->is_regular_file(ec) && it->file_size(ec) > 0)
                hasData = true;
    if (!hasData) {
        Message("\n  No data       \n ", PromptIcon::Warning);
        return;
    }
    // A description with syntax errors would show a result that lacks what they hid.
    GodNode description;
    std::string problems;
    if (LoadSummaryDescription(*folder / "sum.gcf", description, problems) && !problems.empty()) {
        Message("The description of the summary \"" + name + "\" has errors, it cannot be opened:\n" + problems,
                PromptIcon::Warning);
        return;
    }
    // Files cut or damaged since the save would show a part as the whole result.
    if (const std::vector<std::string> damage = CheckSavedSummary(ResultFolder(), name); !damage.empty()) {
        std::string text = "The summary \"" + name + "\" is damaged, it cannot be opened:";
        for (const std::string& line : damage)
            text += "\n" + line;
        Message(text, PromptIcon::Warning);
        return;
    }
    for (size_t i = 0; i < m_resultTabs.size(); ++i)
        if (m_resultTabs[i].summary == name) {
            // An open summary is shown again rather than opened twice. ActivateTab is called in
            // addition because SelectTab emits nothing when that tab is already the current one.
            SelectTab(static_cast<int>(i) + kFirstResultTab);
            ActivateTab();
            return;
        }
    // No record or tab may be added if the grid did not take the result, or the indexes would no
    // longer match.
    if (!m_grid->OpenSavedSummary(name))
        return;
    // The key is the path of the summary's first result file, not that of a capture. With the
    // summary name set, the tab does not count as unsaved.
    ResultTabRecord record{0, (*folder / "1_1.bin").string(), name, name, {}};
    if (const ResultSource* shown = m_grid->Grid().CurrentSource())
        record.mark = ResultGrid::ValuesMark(*shown);
    m_resultTabs.push_back(record);
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(m_tabs->addTab(TabTitle(record)));
    m_lastTab = -1;
    OnTabChange();
}

// ---------------------------------------------------------------- commands

bool CSummary::IsCommandEnabled(int commandId) const
{
    // Command 121 saves the composed definition, so it is switched off while the form is
    // read-only.
    if (commandId == 121 && m_define && IsFormReadOnly(*m_define))
        return false;
    return CXFormView::IsCommandEnabled(commandId);
}

bool CSummary::OnRoutedCommand(int op, const std::string& arg)
{
    // Commands are sorted in two steps. The first group works on whatever tab is current; the
    // second needs a result tab, and on the other tabs its ids go to the base class. True means
    // the command was handled here.
    const bool onResult = m_tabs->currentIndex() >= kFirstResultTab;
    switch (op) {
    case 10157: OnShowResult(); return true;
    case 10158: OnDeleteSummary(); return true;
    case 10159: OnSummaryInfo(); return true;
    case 120: OnClearAll(true); return true;   // New (10420) and Reset; only Reset on this page asks
    case 121: OnSaveDefinition(); return true;
    default: break;
    }
    if (!onResult)
        return CXFormView::OnRoutedCommand(op, arg);
    switch (op) {
    case 112: OnSaveResultAs(); return true;
    case 117: OnSaveSortOrder(); return true;
    case 113: CloseResultTab(-1); return true;
    case 116: OnCopyToClipboard(); return true;
    case 109: OnFind(1); return true;
    case 110: OnFind(0); return true;
    case 111: OnFind(2); return true;
    case 114: OnPreviousTuple(); return true;
    case 115: OnNextTuple(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

void CSummary::OnShowResult()
{
    // The command can arrive while another tab is current, where a selection left in the list must
    // not count. Both cases give the same message.
    const int row = SelectedListRow();
    if (row < 0 || m_tabs->currentIndex() != kListTab) {
        Message("No selected item", PromptIcon::Warning);
        return;
    }
    m_listRow = row;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    const std::string name = item->text(kName).toStdString();
    const QString type = item->text(kType);
    if (type.startsWith('D')) {
        // Loading a definition overwrites what is on the Define page, so the user is asked before
        // it is replaced.
        if (!MayReplaceComposed("the stored summary \"" + name + "\""))
            return;
        LoadDefinition(name);
        return;
    }
    if (type.startsWith('U')) {
        // No description that reads: nothing to show, and the user is told why.
        GodNode description;
        std::string problems;
        const auto folder = SummaryFolderPath(ResultFolder(), name);
        // The description is read again just for the reason it fails. Without a folder or a reason
        // the message ends with a full stop.
        if (folder)
            LoadSummaryDescription(*folder / "sum.gcf", description, problems);
        Message("The description of the summary \"" + name + "\" cannot be read, it cannot be opened" +
                    (problems.empty() ? std::string(".") : ":\n" + problems),
                PromptIcon::Warning);
        return;
    }
    ShowSavedSummary(name);
}

// Goes through rights, users and the user's consent before it touches anything, and a refusal on
// the way is recorded as an attempt. A definition is then removed from the configuration tree, a
// saved summary from the result folder.
void CSummary::OnDeleteSummary()
{
    const int row = SelectedListRow();
    if (row < 0 || m_tabs->currentIndex() != kListTab) {
        Message("No selected item", PromptIcon::Warning);
        return;
    }
    // Remembered so that the refresh after the delete selects the row that took this place, or the
    // last one.
    m_listRow = row;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    const std::string name = item->text(kName).toStdString();
    const bool definition = item->text(kType).startsWith('D');
    // Rights before the question, for a definition and a saved summary alike.
    if (const std::string refusal = SummaryChangeRefusal(g_god, g_god.user(), name); !refusal.empty()) {
        AddHistory(HIST_DELETE_ATTEMPT, name);
        Message(refusal, PromptIcon::Warning);
        return;
    }
    // A summary definition a job step generates stays, and the jobs are said.
    if (const std::string refusal = definition ? conf_DeleteUsersRefusal("Summary_List", name) : std::string();
        !refusal.empty()) {
        AddHistory(HIST_DELETE_ATTEMPT, name);
        Message(refusal, PromptIcon::Warning);
        return;
    }
    // The question names the reports that would lose the summary's data.
    const GodNode* process = g_god.find_child("process");
    const std::vector<std::string> reports =
        ReportsUsingSummary(process ? process->find_child("Report_List") : nullptr, name, !definition);
    if (promptQuestion("Confirm Summary Delete", DeleteSummaryQuestion(name, reports), PromptButtons::YesNo,
                       PROMPT_NO) != PROMPT_YES)
        return;
    // The tabs are closed before the data goes, so that none is left showing a result whose folder
    // is removed.
    CloseSummaryTabsNamed(name);
    SelectTab(kListTab);
    if (definition) {
        if (GodNode* list = SummaryListNode(false); list != nullptr) {
            // Deleted once written where the next start reads it: a file that cannot be written
            // leaves the definition in memory and in the list, said and recorded once.
            std::string refusal;
            EntryChange change;
            change.parent = list;
            change.key = name;
            // Returns false when the delete is refused, which comes back as NotMade. The reason is
            // kept in `refusal`, outside the callback, to be shown in that case.
            change.change = [&] {
                refusal = DeleteSummaryDefinition(*list, name, g_god.user());
                return refusal.empty();
            };
            // Writes the whole "process" tree, of which Summary_List is a part. The path parameter
            // is not used.
            change.write = [](std::filesystem::path&) { return conf_StoreTree("process"); };
            change.what = conf_EntryText("Summary_List", name);
            change.done = "deleted";
            change.attempt = HIST_DELETE_ATTEMPT;
            change.module = "summary";
            change.item = name;
            change.say = [this](const std::string& words) { Message(words, PromptIcon::Error); };
            change.record = [this](int action, const std::string&, const std::string& item) { AddHistory(action, item); };
            switch (conf_WriteEntryChange(change)) {
            case EntryWrite::NotMade:
                AddHistory(HIST_DELETE_ATTEMPT, name);
                Message(refusal, PromptIcon::Warning);
                return;
            // The say and record callbacks report this case, so adding a message or a history
            // entry here would give it twice.
            case EntryWrite::NotWritten:
                RefreshSummaryList();
                return;
            case EntryWrite::Written: break;
            }
        }
    } else if (const auto folder = SummaryFolderPath(ResultFolder(), name);
               !DeleteSummaryResult(ResultFolder(), name) && folder && fs::exists(fs::symlink_status(*folder))) {
        // Deleted whole or not at all: the summary stays listed with its results.
        AddHistory(HIST_DELETE_ATTEMPT, name);
        // Reached only if the removal failed and something still stands at the path. The link's
        // own status is asked, so a link with a missing target counts as standing too. A folder
        // that is already gone passes as deleted.
        Message("Cannot delete the summary \"" + name + "\": its folder " + folder->string() +
                    " cannot be removed whole, nothing of it is deleted.",
                PromptIcon::Error);
        RefreshSummaryList();
        return;
    }
    AddHistory(HIST_DELETE, name);
    RefreshSummaryList();
}

void CSummary::OnSummaryInfo()
{
    const int row = SelectedListRow();
    if (row < 0) {
        Message("No selected item", PromptIcon::Warning);
        return;
    }
    // The dialog is on the stack and owns its widgets. The name is shown in a disabled field, so
    // it cannot be edited here.
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Summary Info"));
    auto* edit = new QLineEdit(m_list->topLevelItem(row)->text(kName), &dlg);
    edit->setObjectName(QStringLiteral("edit1871"));
    edit->setEnabled(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    auto* form = new QFormLayout(&dlg);
    form->addRow(QStringLiteral("Filter Name : "), edit);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    RunModal(dlg);
}

// Stores the shown result as a summary under a new name. The name is checked first, then compared
// with the definitions and then with the result folders, and nothing is written before these pass.
void CSummary::OnSaveResultAs()
{
    const int tab = m_tabs->currentIndex();
    if (tab < kFirstResultTab)
        return;
    CSummarySaveAsDlg dlg(QStringLiteral("Save As"), this);
    if (RunModal(dlg) != QDialog::Accepted)
        return;
    const std::string name = dlg.Name().toStdString();
    const std::string comment = dlg.Comment().toStdString();
    if (!CheckNameField(name, "Summary name"))
        return;
    // A name that a definition already has is refused outright, whereas an existing result may be
    // overwritten after a question.
    if (const GodNode* list = SummaryListNode(true); list != nullptr && list->is_smp()) {
        for (const auto& entry : *list->smp_map())
            if (entry.first == name) {
                Message("Summary " + name + " already exists");
                return;
            }
    }
    const ResultSource* shown = m_grid->Grid().CurrentSource();
    // Saving a summary under the name it already has skips the overwrite question, since the user
    // is looking at that very result.
    const bool ontoItself = shown != nullptr && shown->name == name;
    if (!ontoItself && SummaryFolderExists(ResultFolder(), name) &&
        promptQuestion(kCaption, "There is already a summary result with this name,\ndo you want to overwrite it ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return;
    std::string error;
    if (!SaveAsSummary(m_grid->Grid(), InstallPath(), name, comment, &error)) {
        AddHistory(HIST_CREATE_ATTEMPT, name);
        Message(error, PromptIcon::Error);
        return;
    }
    AddHistory(HIST_CREATE, name);
    // A result not saved before takes the name; a saved summary keeps its own.
    if (const size_t record = static_cast<size_t>(tab - kFirstResultTab);
        record < m_resultTabs.size() && m_resultTabs[record].summary.empty()) {
        // From here on the tab counts as saved: its title changes, and it is no longer named among
        // the unsaved results.
        m_resultTabs[record].summary = name;
        m_tabs->setTabText(tab, TabTitle(m_resultTabs[record]));
    }
    RefreshSummaryList();
    SelectTab(kListTab);
}

void CSummary::OnSaveSortOrder()
{
    // Say what the file now keeps: the order the rows were sorted in, or the order shown.
    const std::string order = m_grid->Grid().SortedOrderText();
    // The order's text above and the title here are read before the grid is told to keep the
    // order, so the message describes what the user had on screen.
    const int tab = m_tabs->currentIndex();
    const std::string title = tab >= 0 ? m_tabs->tabText(tab).toStdString() : std::string();
    // The summary the tab shows, as the list names it (the tab's title adds what its counts are
    // of); an unsaved result has none.
    const size_t record = static_cast<size_t>(tab - kFirstResultTab);
    // For a tab before the first result the subtraction wraps round to a huge size_t, so the tab
    // is compared first and the index is used only within the records.
    const std::string summary =
        tab >= kFirstResultTab && record < m_resultTabs.size() ? m_resultTabs[record].summary : std::string();
    // Keeping the order rewrites the summary's result: it needs the right to change the summary.
    if (const std::string refusal = SummaryChangeRefusal(g_god, g_god.user(), summary); !refusal.empty()) {
        // Recorded under the summary, or under the list of summaries for an unsaved result.
        AddHistory(HIST_MODIFY_ATTEMPT, summary.empty() ? std::string("Summary_List") : summary);
        Message(refusal, PromptIcon::Warning);
        return;
    }
    // A false result ends the command without the confirmation, so the message below appears only
    // for an order that was kept.
    if (!m_grid->KeepSortOrder())
        return;
    Message("The result \"" + title + "\" now keeps its rows " + (order.empty() ? "in the order shown" : order) + ".",
            PromptIcon::Information);
}

void CSummary::OnCopyToClipboard()
{
    // Copies the selected row alone, its cells joined by single spaces: "a", "b" and "c" become "a
    // b c". With no row selected the clipboard keeps its content.
    const int64_t row = m_grid->SelectedRow();
    if (row < 0)
        return;
    std::string text;
    for (int c = 0; c < m_grid->Grid().ColumnCount(); ++c)
        text += (c > 0 ? " " : "") + m_grid->GetCellText(row, c);
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(BytesToQString(text));
}

void CSummary::OnFind(int mode)
{
    m_grid->Find(mode);
}

// Steps the tuple in the tab's own record and lets ActivateTab carry it to the grid. At the first
// tuple nothing is reloaded.
void CSummary::OnPreviousTuple()
{
    const int record = m_tabs->currentIndex() - kFirstResultTab;
    if (record < 0 || record >= static_cast<int>(m_resultTabs.size()))
        return;
    ResultTabRecord& r = m_resultTabs[static_cast<size_t>(record)];
    if (r.tuple > 0) {
        --r.tuple;
        ActivateTab();
    } else {
        r.tuple = 0;
    }
}

void CSummary::OnNextTuple()
{
    const int record = m_tabs->currentIndex() - kFirstResultTab;
    if (record < 0 || record >= static_cast<int>(m_resultTabs.size()))
        return;
    ResultTabRecord& r = m_resultTabs[static_cast<size_t>(record)];
    if (r.tuple < m_grid->GetTupleCount() - 1) {
        ++r.tuple;
        ActivateTab();
    } else {
        // Holds the index at the last tuple: with 3 tuples it stays at 2. With none, the count
        // less one would be -1, and the maximum makes it 0.
        r.tuple = std::max(0, m_grid->GetTupleCount() - 1);
    }
}
