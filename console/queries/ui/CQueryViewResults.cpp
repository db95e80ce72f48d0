// The Requester view's result tabs: running a query (with the source
// chooser for queries of any source), one tab per finished run with its
// capture set, the matched, unmatched or all lines of a result, and the
// result buttons.

#include "console/queries/ui/CQueryView.h"

#include "common/platform/Prompt.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/queries/ui/CApplyQueryDlg.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/ui/CQueryViewShared.h"
#include "console/results/CaptureSet.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/frame/ui/NameText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace query_view;

namespace {

int g_resultTabs = 0;   // numbers of result tabs, from program start

CQueryView::SourceChooser& TheSourceChooser()
{
    // A function static is built on first use, so the chooser can be set before any view exists,
    // and all views share it.
    static CQueryView::SourceChooser chooser;
    return chooser;
}

} // namespace

void CQueryView::BuildResultPage(QWidget* page)
{
    m_matched = new QPushButton("Matched Lines", page);
    m_unmatched = new QPushButton("Unmatched Lines", page);
    m_all = new QPushButton("All Lines", page);
    m_dataMapping = new QPushButton("Data Mapping", page);
    m_viewGraph = new QPushButton("View Graph", page);
    m_summary = new QPushButton("Summary", page);
    m_hitLines = new HitLineListCtrl(page);
    m_fieldList = new FieldResultListCtrl(page);
    m_fieldList->setObjectName(QStringLiteral("list1633"));
    // The field list starts hidden because it shares the space below the buttons with the hit
    // lines; ShowLineSet and ShowFieldValues each show one and hide the other.
    m_fieldList->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_matched, m_unmatched, m_all, m_dataMapping, m_viewGraph, m_summary})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(m_hitLines, 1);
    layout->addWidget(m_fieldList, 1);
    connect(m_dataMapping, &QPushButton::clicked, this, [this] { OnDataMapping(); });
    connect(m_viewGraph, &QPushButton::clicked, this, [this] { OnViewGraph(); });
    connect(m_summary, &QPushButton::clicked, this, [this] { OnSummary(); });
    // The numbers name the line sets: 1 matched, 2 unmatched, 3 all. SetShownKind takes them as
    // kinds too, with 4 for the field values.
    connect(m_matched, &QPushButton::clicked, this, [this] { ShowLineSet(1); });
    connect(m_unmatched, &QPushButton::clicked, this, [this] { ShowLineSet(2); });
    connect(m_all, &QPushButton::clicked, this, [this] { ShowLineSet(3); });
}

// ---- runs and results -------------------------------------------------------------------

void CQueryView::ApplyQuery(QueryDefinition query, const std::string& name)
{
    // The query is a copy, so filling in the chosen source changes this run only. With no chooser
    // installed, type stays empty and the command ends with the unknown source message.
    if (SourceSpec::Parse(query.source).kind == SourceKind::Any) {
        std::string type;
        std::string source;
        if (TheSourceChooser() && !TheSourceChooser()(this, type, source))
            return;   // cancelled
        const char* tag = type == "LOG" ? kSourceLogTag
                          : type == "FILE" ? kSourceFileTag
                          : type == "COLLECT" ? kSourceCollectTag : nullptr;
        if (tag == nullptr) {
            promptMessage(kCaption, "Unknown source type", PromptIcon::Error);
            return;
        }
        query.source = tag + source;
    }
    bool display = true;
    bool graph = true;
    std::string runName = name;
    // When applyAnswer is set it stands in for the dialog and settles display and graph, and an
    // empty name becomes Temporary Query. Otherwise the dialog decides the name as well.
    if (applyAnswer) {
        if (!applyAnswer(display, graph))
            return;
        if (runName.empty())
            runName = "Temporary Query";
    } else {
        CApplyQueryDlg dlg(query, name, ProgramFolderText(), Modules().resolveReferenceLog, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        display = dlg.DisplayResult();
        graph = dlg.ViewGraph();
        runName = dlg.QueryName();
    }
    QueryRunSetup setup;
    setup.query = std::move(query);
    setup.name = runName;
    setup.display = display;
    setup.graph = graph;
    setup.resultFolder = ResultFolderText();
    setup.hitLines = &m_hitLines->List();
    setup.options.programFolder = ProgramFolderText();
    setup.options.loadFormat = loadFormat;
    setup.options.resolveReferenceLog = Modules().resolveReferenceLog;
    if (Modules().alertChecks)  // the alert rules, copied now on the GUI thread
        setup.options.makeAlerts = Modules().alertChecks();
    setup.history = [this](int action, const std::string& item, const std::string& detail) {
        History(action, item, detail);
    };
    PruneRuns(true);
    auto dlg = std::make_unique<CQueryRunDlg>(std::move(setup), this);
    dlg->setWindowFlag(Qt::Window);
    // The hook is set and the window handed to m_runs before Start, so that a result finds its
    // receiver in place and the window already has its owner.
    dlg->SetResultHook([this](QueryRunResult r) { AddResultTab(std::move(r)); });
    CQueryRunDlg* run = m_runs.Add(std::move(dlg));
    run->show();
    run->Start();
}

void CQueryView::AddResultTab(QueryRunResult result)
{
    // The number is not given out again after a tab is closed, which keeps titles distinct as the
    // keys of m_savedTabs.
    const int number = g_resultTabs++;
    const int tab = m_tabs->addTab(QString("%1 - %2").arg(BytesToQString(result.title)).arg(number));
    m_tabs->setTabData(tab, result.flags);
    // A run without hit lines has the run id -1: its capture set is kept by its
    // tab, never by the run id, which several tabs may share.
    m_resultRuns.push_back(result.runId);
    // Tabs are added at the end, so pushing here keeps entry tab - 2 of both lists matched to its
    // tab. It must come before the selection below, which leads to lookups by tab.
    m_resultSets.push_back(std::move(result.capture));
    if (!isVisible())
        return;   // the tab waits, unselected
    // The tab bar signals no change when the tab is already current, so UpdateTabs is called
    // directly in that case.
    if (m_tabs->currentIndex() == tab)
        UpdateTabs();
    else
        m_tabs->setCurrentIndex(tab);
    // A query's tab opens on the lines it matched.
    if (result.flags & QUERY_RESULT_LINES)
        ShowLineSet(1);
    else if (result.flags & QUERY_RESULT_CAPTURE)
        ShowFieldValues(true);
    // A new tab opens at its first line and column, wherever the list stood before.
    m_hitLines->ShowFromStart();
}

int32_t CQueryView::TabFlags() const
{
    const int tab = m_tabs->currentIndex();
    return tab >= 2 ? m_tabs->tabData(tab).toInt() : 0;
}

int32_t CQueryView::CurrentRun() const
{
    const int tab = m_tabs->currentIndex();
    // The size test covers the moments when tabs and lists differ in length, as in
    // OnCloseResultTab between the erasing and removeTab.
    if (tab < 2 || static_cast<size_t>(tab - 2) >= m_resultRuns.size())
        return -1;
    return m_resultRuns[static_cast<size_t>(tab - 2)];
}

CaptureSet* CQueryView::SetOfRun(int32_t run) const
{
    // The first match wins. For -1 that is merely the first tab without hit lines, so the current
    // tab's set is looked up by index in CurrentSet instead.
    for (size_t i = 0; i < m_resultRuns.size(); ++i)
        if (m_resultRuns[i] == run)
            return m_resultSets[i].get();
    return nullptr;
}

CaptureSet* CQueryView::SetOfTab(int tab) const
{
    if (tab < 2 || static_cast<size_t>(tab - 2) >= m_resultSets.size())
        return nullptr;
    return m_resultSets[static_cast<size_t>(tab - 2)].get();
}

CaptureSet* CQueryView::CurrentSet() const
{
    return SetOfTab(m_tabs->currentIndex());
}

void CQueryView::ShowLineSet(int set)
{
    // Asking for the set already shown does nothing. A tab without the lines flag, such as a
    // Select Data Mapping result, has no line sets to show.
    if (CurrentTab() < 2 || (TabFlags() & QUERY_RESULT_LINES) == 0 || set == m_shownKind)
        return;
    m_fieldList->hide();
    // The run is selected first, so that the set shown next is one of this tab's run and not of
    // the run shown before.
    m_hitLines->SelectRun(CurrentRun());
    m_hitLines->ShowLineSet(set);
    m_hitLines->UpdateStatus(true);
    m_hitLines->show();
    m_hitLines->setFocus();
    SetShownKind(set);
}

void CQueryView::EnableResultButtons()
{
    const int32_t flags = TabFlags();
    const bool lines = (flags & QUERY_RESULT_LINES) != 0;
    m_matched->setEnabled(lines);
    m_unmatched->setEnabled(lines);
    m_all->setEnabled(lines);
    // The flag alone is not enough: the three capture tools work on the set itself, so it must
    // exist too.
    const bool capture = (flags & QUERY_RESULT_CAPTURE) != 0 && CurrentSet() != nullptr;
    m_dataMapping->setEnabled(capture);
    m_viewGraph->setEnabled(capture);
    m_summary->setEnabled(capture);
}

void CQueryView::SetShownKind(int kind)
{
    m_shownKind = kind;
    // Only the low byte of the tab data is replaced, so the bits above it survive: 0x201 with kind
    // 4 becomes 0x204. A kind of 0 or less clears the byte.
    if (CurrentTab() >= 2)
        m_tabs->setTabData(CurrentTab(), (TabFlags() & ~0xFF) | (kind > 0 ? kind & 0xFF : 0));
    // This enables buttons by the result's flags alone, so the button of the shown kind is
    // disabled afterwards; in the other order it would be turned on again.
    EnableResultButtons();
    QPushButton* const buttons[4] = {m_matched, m_unmatched, m_all, m_dataMapping};
    if (kind >= 1 && kind <= 4)
        buttons[kind - 1]->setEnabled(false);   // the kind shown
    // Text searches do not reach the field values.
    if (CMainFrame* frame = CMainFrame::Instance())
        if (QAction* find = frame->ToolbarAction(2, ID_RESULT_FIND))
            find->setVisible(kind != 4);
}

void CQueryView::SetSourceChooser(SourceChooser chooser)
{
    TheSourceChooser() = std::move(chooser);
}
