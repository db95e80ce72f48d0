/*
 * Runs filters over logs and manages the result tabs of a log view, from the apply dialogs to the
 * commands on a finished result. Each result pairs a run of the shared hit-line list with a
 * CaptureSet kept in m_sets under the run's number, while its tab carries the current view and the
 * objectives as flags. An apply or select prepares the run and the set, lets a modal dialog do the
 * work, then either discards both or passes them to AddTab. Changing tabs selects the run in the
 * list and restores the view from the flags, so both must be in place before a tab becomes
 * current.
 */
#include "console/logs/ui/LogResultTabs.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/frame/CommandIds.h"
#include "console/results/ui/SummaryCommands.h"

#include "console/frame/ModuleServices.h"

#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/FilterConditions.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/logs/ui/FieldResultRows.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/MainStatus.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultStreams.h"
#include "console/results/ui/FieldResultListCtrl.h"

#include <QAction>
#include <QApplication>
#include <QResizeEvent>
#include <QPushButton>
#include <QTabBar>

namespace {

constexpr const char* kCaption = "Tessaron";
constexpr int32_t kObjectiveBits = 0xF00;

void Message(const std::string& text, PromptIcon icon = PromptIcon::None)
{
    promptMessage(kCaption, text, icon);
}

// The format a select works on: a copy of the capture's first stream.
LogFormat* CopyStreamFormat(const CaptureSet* set)
{
    const CaptureStream* stream = set ? set->Stream(0) : nullptr;
    return stream && stream->FieldList() ? copyFilter(stream->FieldList()) : nullptr;
}

// Frees the format on every way out of a scope, early returns included. It must not be copied,
// since both copies would free the same format.
struct FormatGuard {
    LogFormat* format;
    ~FormatGuard() { freeFilter(format); }
};

} // namespace

// ---- installation --------------------------------------------------------------------------

void LogResultTabs::Install()
{
    // The view reaches this class only through these hooks, which take the view as an argument;
    // one installation therefore serves every log view. Apply, tab changes and commands go through
    // Of, which makes the controller on first use.
    CLogView::ResultHooks hooks;
    hooks.apply = [](CLogView& view, const std::string& name) { Of(view).ApplyFilter(name); };
    hooks.tabSelected = [](CLogView& view, int tab) { Of(view).OnSelchangeTab(tab); };
    hooks.resultCommand = [](CLogView& view, int command) { return Of(view).ResultCommand(command); };
    // This looks the controller up itself instead of calling Of, which would create a new one for
    // a view that is going away and has none.
    hooks.destroyed = [](CLogView& view) {
        if (auto* tabs = view.findChild<LogResultTabs*>(QString(), Qt::FindDirectChildrenOnly))
            tabs->ReleaseAll();
    };
    CLogView::SetResultHooks(std::move(hooks));
}

LogResultTabs& LogResultTabs::Of(CLogView& view)
{
    if (auto* tabs = view.findChild<LogResultTabs*>(QString(), Qt::FindDirectChildrenOnly))
        return *tabs;
    // The view becomes the QObject parent in the constructor, so it deletes the controller, and
    // the next call finds it among the view's children.
    return *new LogResultTabs(view);
}

LogResultTabs::LogResultTabs(CLogView& view)
    : QObject(&view), m_view(view), m_fieldList(new FieldResultListCtrl(&view)), m_tools(*this, CFindDlg::OwnerLog)
{
    m_fieldList->setObjectName(QStringLiteral("list1633"));
    m_fieldList->hide();
    view.SetFieldResultList(m_fieldList);
    // "Save log file to" starts in the folder of the reference logs, not in the program's own.
    m_tools.SetSaveFolder([] { return CurrentReferenceLogPlaces().LogFilesFolder(); });
}

QWidget* LogResultTabs::ToolsParent()
{
    return &m_view;
}

HitLineListCtrl* LogResultTabs::ToolsHitLines()
{
    return m_view.HitLines();
}

LogResultTabs::~LogResultTabs()
{
    ReleaseAll();
}

void LogResultTabs::ReleaseAll()
{
    // The sets are cleared before they are dropped, then the map is emptied. That makes a second
    // call harmless, which matters because both the destroyed hook and the destructor come here.
    for (auto& [run, set] : m_sets)
        set->Clear();
    m_sets.clear();
}

std::function<std::unique_ptr<AlertCheck>()> LogResultTabs::AlertChecks()
{
    const auto& hook = Modules().alertChecks;
    return hook ? hook() : nullptr;
}

std::string LogResultTabs::ResultFolder()
{
    // The folder set in the application wins; without an application object, or with an empty path
    // there, the default folder of the capture sets is used.
    if (HasApp() && !theApp().ResultPath.empty())
        return theApp().ResultPath;
    return CaptureSet::DefaultResultFolder().string();
}

CaptureSet* LogResultTabs::SetOfRun(int32_t run) const
{
    // The pointer is borrowed from m_sets: it stays valid while other runs are added, but not
    // after its own tab is closed. Run -1, which CurrentRun gives off a result tab, normally has
    // no entry.
    const auto it = m_sets.find(run);
    return it == m_sets.end() ? nullptr : it->second.get();
}

// ---- the current tab ------------------------------------------------------------------------

bool LogResultTabs::OnResultTab() const
{
    const int tab = m_view.TabBar()->currentIndex();
    // The first two tabs are not results, so tab n belongs to entry n - 2 of RunIds: tab 2 shows
    // RunIds()[0]. The upper check covers a tab that has no run in the list.
    return tab >= 2 && tab - 2 < static_cast<int>(m_view.RunIds().size());
}

int32_t LogResultTabs::CurrentRun() const
{
    return OnResultTab() ? m_view.RunIds()[static_cast<size_t>(m_view.TabBar()->currentIndex() - 2)] : -1;
}

int32_t LogResultTabs::Flags() const
{
    // The flags live in the tab's own data, so they move and disappear with the tab. Bits 0 to 7
    // hold the view mode and bits 8 to 15 the objectives: 0xF02 is view 2 with objectives 0xF00.
    return OnResultTab() ? m_view.TabBar()->tabData(m_view.TabBar()->currentIndex()).toInt() : 0;
}

void LogResultTabs::SetFlags(int32_t flags)
{
    if (OnResultTab())
        m_view.TabBar()->setTabData(m_view.TabBar()->currentIndex(), flags);
}

int LogResultTabs::GetResultView() const
{
    return Flags() & 0xFF;
}

int LogResultTabs::GetResultObjectives() const
{
    return Flags() & 0xFF00;
}

bool LogResultTabs::FieldListShown() const
{
    return m_fieldList->isVisible();
}

void LogResultTabs::EnableResultButtons()
{
    // The objectives keep their place in the flags and are not shifted down, so they can be tested
    // directly against the OBJ_ bits. Off a result tab they are 0, which disables all these
    // buttons.
    const int32_t objectives = GetResultObjectives();
    for (int id : {CLogView::IDC_MATCHED, CLogView::IDC_UNMATCHED, CLogView::IDC_ALL_LINES})
        m_view.Button(id)->setEnabled((objectives & OBJ_DISPLAY) != 0);
    m_view.Button(CLogView::IDC_VIEW_GRAPH)->setEnabled((objectives & OBJ_GRAPH) != 0);
    m_view.Button(CLogView::IDC_SUMMARY)->setEnabled((objectives & OBJ_SUMMARY) != 0);
    m_view.Button(CLogView::IDC_DATA_MAPPING)->setEnabled((objectives & OBJ_DATA_MAPPING) != 0);
}

void LogResultTabs::SetResultView(int mode)
{
    // Only the low byte changes, so the objectives survive a change of view: 0xF01 with mode 4
    // becomes 0xF04.
    SetFlags((Flags() & ~0xFF) | (mode & 0xFF));
    const int buttons[4] = {CLogView::IDC_MATCHED, CLogView::IDC_UNMATCHED, CLogView::IDC_ALL_LINES,
                            CLogView::IDC_DATA_MAPPING};
    for (int id : buttons)
        m_view.Button(id)->setEnabled(true);
    // This has to come before the button of the shown view is disabled below, since it would
    // enable that button again.
    EnableResultButtons();
    for (int id : buttons) {
        QPushButton* b = m_view.Button(id);
        b->setCheckable(true);
        b->setChecked(false);
    }
    // The order of the buttons array follows the modes, so mode - 1 is the index. The shown view's
    // button is checked and disabled, so that a second click cannot uncheck it. RESULT_VIEW_NONE
    // falls outside the range and leaves all four unchecked and the Find action as it was.
    if (mode >= RESULT_VIEW_MATCHED && mode <= RESULT_VIEW_MAPPED) {
        QPushButton* b = m_view.Button(buttons[mode - 1]);
        b->setChecked(true);
        b->setEnabled(false);
        // Text searches do not reach the field values.
        if (CMainFrame* frame = CMainFrame::Instance())
            if (QAction* find = frame->ToolbarAction(2, ID_FIND))
                find->setVisible(mode != RESULT_VIEW_MAPPED);
    }
}

void LogResultTabs::OnSelchangeTab(int tab)
{
    (void)tab;
    m_tools.ClearLastSearch();
    if (!OnResultTab())
        return;
    for (int id : {CLogView::IDC_MATCHED, CLogView::IDC_UNMATCHED, CLogView::IDC_ALL_LINES,
                   CLogView::IDC_DATA_MAPPING, CLogView::IDC_SUMMARY, CLogView::IDC_VIEW_GRAPH})
        m_view.Button(id)->show();
    // The view lays out the lists and buttons of a result tab when it is resized.
    QResizeEvent resize(m_view.size(), m_view.size());
    // sendEvent delivers the resize at once, so the layout is finished before the lists below are
    // shown or hidden. Old and new size are equal because only the layout pass is wanted.
    QCoreApplication::sendEvent(&m_view, &resize);
    HitLineListCtrl* lines = m_view.HitLines();
    // The one hit-line list serves every result tab, so it has to be switched to this tab's run
    // before anything of it is shown.
    lines->SelectRun(CurrentRun());
    EnableResultButtons();
    const int mode = GetResultView();
    if (mode >= RESULT_VIEW_MATCHED && mode <= RESULT_VIEW_ALL) {
        m_fieldList->hide();
        lines->UpdateStatus(false);
        lines->show();
        SetResultView(mode);
    } else if (mode == RESULT_VIEW_MAPPED) {
        ShowMappedFields(true);
    } else {
        // No view has been chosen for this tab yet, as for one whose flags hold only objectives.
        // Both lists are hidden so that nothing of the previous tab stays on screen.
        lines->hide();
        m_fieldList->hide();
        SetResultView(RESULT_VIEW_NONE);
        m_view.update();
    }
}

void LogResultTabs::ShowLineSet(int set, int mode)
{
    if (!OnResultTab())
        return;
    // The mode is written to the tab's flags first, so that coming back to this tab later restores
    // the same line set.
    SetResultView(mode);
    m_fieldList->hide();
    HitLineListCtrl* lines = m_view.HitLines();
    lines->ShowLineSet(set);
    lines->UpdateStatus(false);
    lines->show();
    lines->setFocus();
}

void LogResultTabs::OnMatchedLines()
{
    ShowLineSet(kMatchedSet, RESULT_VIEW_MATCHED);
}

void LogResultTabs::OnUnmatchedLines()
{
    ShowLineSet(kUnmatchedSet, RESULT_VIEW_UNMATCHED);
}

void LogResultTabs::OnAllLines()
{
    ShowLineSet(kAllSet, RESULT_VIEW_ALL);
}

void LogResultTabs::ShowMappedFields(bool quiet)
{
    if (!OnResultTab())
        return;
    CaptureSet* set = SetOfRun(CurrentRun());
    CaptureStream* stream = set ? set->Stream(0) : nullptr;
    if (!stream)
        return;
    {
        // The reader lives only in this block, so it is gone before the field list opens the same
        // file below. In quiet mode an empty capture is not reported and the empty table is still
        // shown, as a tab change should not raise a message.
        CaptureFileReader reader(stream->CapturePath().string());
        if (reader.GetRowCount() == 0 && !quiet) {
            Message("There is nothing to map.", PromptIcon::Warning);
            return;
        }
    }
    SetResultView(RESULT_VIEW_MAPPED);
    if (stream->CapturePath().empty())
        return;
    m_fieldList->ClearColumns();
    // The hit-line list is hidden at the end but still moved to the matched set, the lines that
    // the field values come from.
    m_view.HitLines()->ShowLineSet(kMatchedSet);
    m_fieldList->DeleteAllColumns();
    m_fieldList->InsertColumn(0, QStringLiteral("Line #"), 68, Qt::AlignRight);
    m_fieldList->SetSourcePath(stream->SourceName());
    // The format is borrowed from the stream and may be null; the table then has only its "Line #"
    // column.
    const LogFormat* format = stream->FieldList();
    m_fieldList->SetResultName(format ? format->Name : "");
    m_fieldList->SetLogFormat(format, !set->SourceText().empty() ? set->SourceText() : stream->SourceName());
    // Column 0 is "Line #", so the first field goes into column 1 and the count follows the linked
    // list of fields.
    int column = 1;
    for (const FieldDef* f = format ? format->head : nullptr; f; f = f->next, ++column) {
        // The mapping is looked up by format name, field name and source text, so the same field
        // can be mapped for one log and not for another.
        const bool mapped = IsFieldMapped(format->Name, f->Name, set->SourceText());
        int width = 100;
        Qt::Alignment align = Qt::AlignLeft;
        switch (f->Format) {
        case FF_VARIABLE_STRING:
        case FF_DATETIME_COMPACT: width = 160; break;
        case FF_DECIMAL:
            // A value that a mapping rule rewrites is a text.
            if (mapped)
                width = 100;
            else
                width = 70, align = Qt::AlignRight;
            break;
        case FF_IPV4: width = 130; break;
        default: break;
        }
        m_fieldList->InsertFieldColumn(column, f->Name, mapped, width, align);
        m_fieldList->AddColumn({f->num_id, f->Format, f->Name});
    }
    m_fieldList->OpenResult(stream->CapturePath().string());
    // The count is read after the capture has been opened, as it comes from that file's rows.
    m_fieldList->SetItemCount(m_fieldList->GetRowCount());
    m_fieldList->show();
    m_view.HitLines()->hide();
    m_fieldList->setFocus();
    m_view.RedrawPickedLine();
}

void LogResultTabs::AddTab(const QString& title, int32_t run, std::unique_ptr<CaptureSet> set, int32_t flags,
                           const ApplyEndNotes& notes, const std::string& source)
{
    // The set is stored before the tab is made, because the tab change looks it up by run when the
    // flags ask for the mapped view.
    m_sets[run] = std::move(set);
    const std::string brief = notes.Brief();
    // A brief note on how the run ended goes both into the run's source text and into the tab
    // title; the full text becomes the tooltip. A run below 0 has no lines in the list to label.
    if (!brief.empty() && run >= 0)
        m_view.HitLines()->SetRunSource(run, source + " (" + brief + ")");
    const int index =
        m_view.AddResultTab(brief.empty() ? title : title + QStringLiteral(" (%1)").arg(QString::fromStdString(brief)),
                            run);
    m_view.TabBar()->setTabToolTip(index, QString::fromStdString(notes.Text()));
    // The flags must be set before the explicit tab change below, which reads the view mode and
    // the enabled buttons from them.
    m_view.TabBar()->setTabData(index, flags);
    m_view.HitLines()->SelectRun(run);
    // QTabBar sends no change signal when the index is already current, as can happen if the bar
    // selected the new tab itself, so the view's handler is then called directly.
    if (m_view.TabBar()->currentIndex() == index)
        m_view.OnSelchangeTab();
    else
        m_view.TabBar()->setCurrentIndex(index);   // the view then runs its tab change
    // A new tab opens at its first line and column, wherever the list stood before.
    m_view.HitLines()->ShowFromStart();
}

void LogResultTabs::OnCloseResultTab()
{
    if (!OnResultTab())
        return;
    const int tab = m_view.TabBar()->currentIndex();
    // Tab and run are read before anything is removed, because CurrentRun derives the run from the
    // current tab and would name a neighbour afterwards.
    const int32_t run = CurrentRun();
    m_view.HitLines()->DeleteRun(run);
    if (auto it = m_sets.find(run); it != m_sets.end()) {
        it->second->Clear();
        m_sets.erase(it);
    }
    m_view.RemoveResultTab(tab);   // the tab bar makes its neighbour current
    // The change is run explicitly so that buttons and lists follow the tab that is current now,
    // whether or not the removal sent a signal.
    m_view.OnSelchangeTab();
}

// ---- Apply -------------------------------------------------------------------------------------

void LogResultTabs::ApplyFilter(const std::string& fullName)
{
    if (fullName.empty() && m_view.Editor().FieldCount() == 0) {
        Message("Please define or select a filter before applying", PromptIcon::Error);
        return;
    }
    CApplyFilterOptionsDlg options(QApplication::activeWindow() ? QApplication::activeWindow() : &m_view);
    options.m_mode = APPLY_FILTER;
    options.m_name = fullName;
    options.m_viewLogPath = m_view.Reader().Path();
    if (fullName.empty())
        options.m_logFile = m_view.Reader().Path();
    // The guard owns the format until the end of the function. The options dialog and the run get
    // only plain pointers to it or to things built with it, so it has to stay alive through both.
    FormatGuard format{readFilter(fullName.c_str())};
    if (!format.format) {
        Message("No Filter defined", PromptIcon::Warning);
        return;
    }
    options.m_format = format.format;
    if (options.DoModal() != QDialog::Accepted)
        return;
    // The request below takes a plain pointer to the conditions; this shared pointer keeps them
    // alive until the apply dialog has returned.
    std::shared_ptr<FilterConditions> conditions = options.TakeConditions();

    HitLineListCtrl* lines = m_view.HitLines();
    CApplyFilterDlg dlg(&m_view);
    ApplyRequest& r = dlg.Request();
    r.mode = APPLY_FILTER;
    r.display = options.m_display;
    r.summary = options.m_summary;
    r.dataMapping = options.m_dataMapping;
    r.graph = options.m_graph;
    r.itemName = fullName;
    // The editor's definition is recorded under the format it holds, or the list of formats for
    // one not named yet.
    if (fullName.empty()) {
        r.historyName = !m_view.Editor().Name().empty() ? m_view.Editor().Name() : std::string("Filters");
        // The editor's definition of a stored format runs as that format, edited or not: its alert
        // rules fire, and summaries, graphs and mapping rules of the result name it.
        r.editorFormatName = m_view.Editor().Name();
    }
    r.sourcePath = options.m_logFile;
    r.hitLines = &lines->List();
    r.conditions = conditions.get();
    r.resultFolder = ResultFolder();
    r.makeAlerts = AlertChecks();

    std::unique_ptr<CaptureSet> set;
    int32_t run = -1;
    // With no objective chosen there is no set, no run and no new tab: the filter still runs, with
    // run number -1.
    if (options.m_objectives != 0) {
        set = std::make_unique<CaptureSet>();
        set->SetResultFolder(ResultFolder());
        set->SetSourceText(options.m_logFile);
        r.capture = set.get();
        run = lines->CreateRun(MakeHitLineRunBase(ResultFolder(), "filter", nullptr));
        if (run < 0) {
            Message("Unable to display results");
            r.display = false;
        } else {
            lines->SetRunSource(run, options.m_logFile);
        }
    }
    r.runId = run;
    // DoModal returns once the worker has ended: the run's files are complete.
    const int code = dlg.DoModal();
    // Both a dialog that did not end with OK and a run with a non-zero result discard everything:
    // the set is cleared, the run is deleted if one was made, and no tab appears.
    if (code != CApplyFilterDlg::IDOK || dlg.RunResult() != 0) {
        if (set)
            set->Clear();
        if (run >= 0)
            lines->DeleteRun(run);
        m_view.RedrawPickedLine();
        return;
    }
    if (set) {
        // The log stays one of the protected files while its result is shown: no output replaces it.
        set->KeepSourceFile(options.m_logFile);
        // Ownership of the set moves into m_sets here. The request still holds a plain pointer to
        // it, which stays good because the object itself does not move.
        AddTab(QStringLiteral("Filter Result - %1").arg(run), run, std::move(set), options.m_objectives,
               dlg.EndNotes(), options.m_logFile);
        // AddTab opens the tab with the view found in its flags; this then picks the first view.
        // All lines take precedence over the field table when both were asked for.
        if (options.m_display)
            OnAllLines();
        else if (options.m_dataMapping)
            OnDataMapping();
    }
    m_view.RedrawPickedLine();
}

// ---- Select Result and Select Mapping ---------------------------------------------------------

void LogResultTabs::SelectResult()
{
    // Off a result tab the run is -1 and no set is found; the copied format is then null and the
    // function returns before source is used.
    CaptureSet* source = SetOfRun(CurrentRun());
    FormatGuard format{CopyStreamFormat(source)};
    if (!format.format)
        return;
    HitLineListCtrl* lines = m_view.HitLines();
    // A select works on the matched lines, so the list is put on that set before the conditions
    // are asked for.
    OnMatchedLines();
    for (int id : {CLogView::IDC_MATCHED, CLogView::IDC_UNMATCHED, CLogView::IDC_ALL_LINES,
                   CLogView::IDC_DATA_MAPPING, CLogView::IDC_SUMMARY, CLogView::IDC_VIEW_GRAPH})
        m_view.Button(id)->setEnabled(false);

    std::shared_ptr<FilterConditions> conditions;
    // Cancelling leaves the source tab in place. The buttons disabled above have to be enabled
    // again by its objectives, or the tab could not change its view.
    if (!m_tools.AskSelectConditions(*source, format.format, APPLY_SELECT_RESULT, conditions)) {
        EnableResultButtons();
        return;
    }

    // The source run is remembered because the list must be pointed at it before the new run reads
    // its lines, and again if that run fails.
    const int32_t sourceRun = CurrentRun();
    CApplyFilterDlg dlg(&m_view);
    ApplyRequest& r = dlg.Request();
    r.mode = APPLY_SELECT_RESULT;
    r.display = r.summary = r.dataMapping = r.graph = true;
    r.itemName = "[Select Result]";
    std::unique_ptr<CaptureSet> set;
    // This fills the request and the set and gives the number of the new run. A negative number is
    // only acted on after the dialog, where it counts as a failure.
    const int32_t run = m_tools.PrepareSelectRun(r, *source, format.format, conditions.get(), ResultFolder(), set);
    r.makeAlerts = AlertChecks();
    m_view.TabBar()->setFocus();
    // The run reads the lines the list shows: those of the source tab.
    lines->SelectRun(sourceRun);
    lines->ShowLineSet(kMatchedSet);
    const int code = dlg.DoModal();
    if (code != CApplyFilterDlg::IDOK || dlg.RunResult() != 0 || run < 0) {
        if (run >= 0)
            lines->DeleteRun(run);
        // The new set is cleared and the list goes back to the source run, so a failed select
        // leaves the user on the tab it started from.
        set->Clear();
        lines->SelectRun(sourceRun);
        EnableResultButtons();
        return;
    }
    // source is still valid here: adding the new set to m_sets does not move the one it points to.
    AddTab(QStringLiteral("Select Result - %1").arg(run), run, std::move(set), kObjectiveBits, dlg.EndNotes(),
           source->DisplayName());
    OnMatchedLines();
    lines->UpdateStatus(false);
    lines->ShowFromStart();
}

void LogResultTabs::SelectMapping()
{
    CaptureSet* source = SetOfRun(CurrentRun());
    FormatGuard format{CopyStreamFormat(source)};
    if (!format.format)
        return;
    // Mapped values are texts: their fields are selected as Variable Strings.
    MapFieldsAsText(*format.format, source->SourceText());
    std::shared_ptr<FilterConditions> conditions;
    const bool ok = m_tools.AskSelectConditions(*source, format.format, APPLY_SELECT_MAPPING, conditions);
    EnableResultButtons();
    if (!ok)
        return;

    HitLineListCtrl* lines = m_view.HitLines();
    // The run reads its rows from the cache of the field list on screen, so that list must keep
    // its current capture until the dialog has returned. Only then does ShowMappedFields load the
    // new result into it.
    FieldResultRows rows(m_fieldList->Cache());
    CApplyFilterDlg dlg(&m_view);
    ApplyRequest& r = dlg.Request();
    r.mode = APPLY_SELECT_MAPPING;
    r.display = false;
    r.summary = r.dataMapping = r.graph = true;
    r.itemName = "[Select Mapping]";
    r.rows = &rows;
    std::unique_ptr<CaptureSet> set;
    const int32_t run = m_tools.PrepareSelectRun(r, *source, format.format, conditions.get(), ResultFolder(), set);
    const int code = dlg.DoModal();
    if (code != CApplyFilterDlg::IDOK || dlg.RunResult() != 0 || run < 0) {
        if (run >= 0)
            lines->DeleteRun(run);
        // The source tab was never left and its field list was not reloaded, so apart from
        // removing the new run and set there is nothing to restore.
        set->Clear();
        return;
    }
    // Compared with kObjectiveBits these flags lack bit 0x100, matching a run made with display
    // off. Their low byte is 0, so the tab opens without a view and one is chosen just below.
    AddTab(QStringLiteral("Select Data Mapping - %1").arg(run), run, std::move(set), 0xE00, dlg.EndNotes(),
           source->DisplayName());
    ShowMappedFields(true);
    m_fieldList->show();
}

// ---- commands ----------------------------------------------------------------------------------

bool LogResultTabs::ResultCommand(int command)
{
    // The view buttons come before the tab check and count as handled on any tab; ShowLineSet
    // itself does nothing when no result tab is current.
    switch (command) {
    case CLogView::IDC_MATCHED: OnMatchedLines(); return true;
    case CLogView::IDC_UNMATCHED: OnUnmatchedLines(); return true;
    case CLogView::IDC_ALL_LINES: OnAllLines(); return true;
    case CLogView::IDC_DATA_MAPPING: OnDataMapping(); return true;
    default: break;
    }
    // Returning false tells the caller that the command was not taken here, so on the first two
    // tabs the commands below are left to the view.
    if (!OnResultTab())
        return false;
    switch (command) {
    case ID_SAVE: OnSaveMatchedLines(); return true;
    case ID_CLOSE: OnCloseResultTab(); return true;
    case ID_FIND: OnFind(); return true;
    case cmd::ID_GOTO_LINE:
        // Ctrl+G: the Find dialog on its line number.
        m_tools.SetFindKind(1);
        OnFind();
        return true;
    case ID_FIND_NEXT: FindNext(); return true;
    case ID_FIND_PREVIOUS: FindPrevious(); return true;
    case ID_COPY: OnCopyToClipboard(); return true;
    case CLogView::IDC_VIEW_GRAPH:
        // A run without a capture set opens nothing, yet the command still counts as handled.
        if (CaptureSet* set = SetOfRun(CurrentRun())) {
            CViewGraphDlg dlg(set, &m_view);
            dlg.SetOptions(0, false);
            RunModal(dlg);
        }
        return true;
    case CLogView::IDC_SUMMARY:
        if (CaptureSet* set = SetOfRun(CurrentRun()))
            RunSummaryCommand(*set, GetResultView() == RESULT_VIEW_MAPPED, &m_view);
        return true;
    case ID_SELECT:
        // Views of lines, and a tab with no view chosen, select among the matched lines; the
        // mapped view selects among the field values. The count is checked first so that the user
        // is not asked for conditions on an empty set.
        if (GetResultView() < RESULT_VIEW_MAPPED) {
            if (m_view.HitLines()->GetLineCount(kMatchedSet, CurrentRun()) > 0)
                SelectResult();
            else
                Message("No matched results to select");
        } else {
            SelectMapping();
        }
        return true;
    default: return false;
    }
}

void LogResultTabs::OnSaveMatchedLines()
{
    // The run is read before the dialogs open, so that the saved mark goes to the tab the command
    // was given on.
    const int32_t run = CurrentRun();
    const std::string path = m_tools.SaveMatchedLines(
        GetResultView() == RESULT_VIEW_MAPPED,
        [this] { ShowSaveFieldsDlg(SetOfRun(CurrentRun()), m_fieldList ? &m_fieldList->Cache() : nullptr, &m_view); });
    // An empty path means no file to offer, so the run stays unmarked and UnsavedResultTitles
    // keeps listing it.
    if (path.empty())
        return;
    m_savedRuns.insert(run);
    ShowLogNewDialog(&m_view, &path);   // offer the written file as a reference log
}

std::vector<std::string> LogResultTabs::UnsavedResultTitles() const
{
    std::vector<std::string> titles;
    const std::vector<int32_t>& runs = m_view.RunIds();
    // Counting starts at 2 to pass over the tabs that hold no result, and tab - 2 finds the run as
    // in CurrentRun.
    for (int tab = 2; tab < m_view.TabBar()->count(); ++tab) {
        const size_t k = static_cast<size_t>(tab - 2);
        // Only a run marked as saved is passed over. A tab beyond the end of the run list is
        // reported as unsaved, the more careful answer when something may be lost.
        if (k < runs.size() && m_savedRuns.count(runs[k]) != 0)
            continue;
        titles.push_back("the result tab \"" + m_view.TabBar()->tabText(tab).trimmed().toStdString() + "\" (Filters)");
    }
    return titles;
}
