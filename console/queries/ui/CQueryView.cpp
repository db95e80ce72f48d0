// The Requester view itself: its tab bar and pages, the folders it names,
// its history entries and warnings, the tabs' toolbars and the commands it
// routes to its pages.

#include "console/queries/ui/CQueryView.h"

#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/queries/ui/CQueryViewShared.h"
#include "console/results/CaptureSet.h"
#include "console/results/ui/FieldResultListCtrl.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace query_view;

namespace {
// The view constructed last; it is not owned here.
CQueryView* g_queryView = nullptr;
} // namespace

// Builds the tab bar and three pages: the list, the form, and one result page shared by every
// result tab. The tab signal is connected only after the pages exist, because adding the first tab
// already changes the current index and UpdateTabs() needs the pages and m_tools.
CQueryView::CQueryView(QWidget* parent) : CXFormView(parent)
{
    g_queryView = this;
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->addTab("List ");
    m_tabs->addTab("Define ");
    m_pages = new QStackedWidget(this);
    auto* list = new QWidget(m_pages);
    auto* define = new QWidget(m_pages);
    auto* results = new QWidget(m_pages);
    BuildListPage(list);
    m_definePage = define;
    BuildDefinePage(define);
    BuildResultPage(results);
    m_pages->addWidget(list);
    m_pages->addWidget(define);
    m_pages->addWidget(results);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) { UpdateTabs(); });
    m_tools = std::make_unique<ResultTools>(static_cast<ResultToolsHost&>(*this), CFindDlg::OwnerQuery);
}

CQueryView::~CQueryView()
{
    // A newer view may have taken the pointer over, and destroying an older one must not clear it.
    if (g_queryView == this)
        g_queryView = nullptr;
}

CQueryView* CQueryView::Instance()
{
    return g_queryView;
}

void CQueryView::OnInitialUpdate()
{
    ResetForm();
    FillQueryList();
    m_initialised = true;
    // Called directly because the first tab is already current, so no change signal would bring
    // its page and toolbar up.
    UpdateTabs();
}

// Updates that arrive before OnInitialUpdate() are ignored. Unlike that method, this one does not
// reset the form, which would empty a query being entered.
void CQueryView::OnUpdate()
{
    if (!m_initialised)
        return;
    FillQueryList();
    FillFilters();
    LoadTabToolBar();
}

void CQueryView::SelectTab(int index)
{
    // An index outside the tab bar is ignored. Selecting the tab that is already current emits no
    // signal, so UpdateTabs() does not run then.
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

int CQueryView::CurrentTab() const
{
    return m_tabs->currentIndex();
}

int CQueryView::TabCount() const
{
    return m_tabs->count();
}

QString CQueryView::TabText(int index) const
{
    return m_tabs->tabText(index);
}

std::string CQueryView::ProgramFolderText() const
{
    // The application's folder wins when it is set; without an application, or with an empty path,
    // the platform's program folder is used.
    if (HasApp() && !theApp().InstallPath.empty())
        return theApp().InstallPath;
    return ProgramFolder().string();
}

std::string CQueryView::ResultFolderText() const
{
    if (HasApp() && !theApp().ResultPath.empty())
        return theApp().ResultPath;
    return CaptureSet::DefaultResultFolder().string();
}

void CQueryView::History(int action, const std::string& item, const std::string& detail) const
{
    // Without an application or a history manager the entry is dropped. An empty detail is passed
    // as null, not as an empty string.
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(action, kModule, item.c_str(), detail.empty() ? nullptr : detail.c_str());
}

void CQueryView::Warn(const std::string& text) const
{
    promptMessage(kCaption, text, PromptIcon::Warning);
}

void CQueryView::UpdateTabs()
{
    const int tab = m_tabs->currentIndex();
    // Tabs 0 and 1 have pages of their own, and all later tabs share page 2: tab 5 shows page 2,
    // filled below with that tab's run.
    m_pages->setCurrentIndex(tab <= 1 ? tab : 2);
    m_shownKind = -1;
    m_tools->ClearLastSearch();
    if (tab >= 2) {
        const int32_t flags = TabFlags();
        const bool lines = (flags & QUERY_RESULT_LINES) != 0;
        // The hit-line list is shared by all result tabs, so it must be switched to this tab's run
        // before a line set is shown.
        m_hitLines->SelectRun(CurrentRun());
        EnableResultButtons();
        // The low byte of the flags holds the kind to show: 1 to 3 are line sets and 4 is field
        // values. The separate QUERY_RESULT_LINES bit tells whether the result has hit lines.
        const int kind = flags & 0xFF;
        if (kind == 4) {
            m_hitLines->hide();
            OnDataMapping();
        } else {
            // A result without hit lines keeps its line buttons disabled.
            m_fieldList->hide();
            // A tab not shown yet shows the lines its query matched.
            m_hitLines->ShowLineSet(kind >= 1 && kind <= 3 ? kind : 1);
            m_hitLines->UpdateStatus(true);
            m_hitLines->setVisible(lines);
            // Comes after EnableResultButtons(), so that this setting stands: the matched lines
            // are already the set chosen for a tab not shown before.
            if (kind == 0)
                m_matched->setEnabled(false);
        }
    }
    LoadTabToolBar();
}

void CQueryView::LoadTabToolBar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    const int tab = m_tabs->currentIndex();
    if (tab == 1)
        frame->LoadToolBar(276, "Reset\0Save\0Apply\0", 2);
    else if (tab >= 2)
        frame->LoadToolBar(279, "Save\0Close\0Find\0Copy\0Select\0", 2);
    else
        frame->LoadToolBar(278, "New\0Edit\0Delete\0Apply\0", 2);
}

bool CQueryView::IsCommandEnabled(int commandId) const
{
    // Adds only the read-only case for Save; every other decision is left to the base class.
    if (commandId == ID_FORM_SAVE && DefineReadOnly())
        return false;
    return CXFormView::IsCommandEnabled(commandId);
}

// Returns true for each command listed here even when it does nothing: Save, Copy, Find and Select
// for results are consumed on tabs 0 and 1 and do not reach the base class.
bool CQueryView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_QUERY_NEW:
        SelectTab(1);
        ResetForm();
        return true;
    case ID_QUERY_EDIT: LoadQuery(); return true;
    case ID_QUERY_DELETE: OnDeleteQuery(); return true;
    case ID_QUERY_APPLY: OnApplySelectedQuery(); return true;
    case ID_FORM_RESET: ResetForm(); return true;
    case ID_FORM_SAVE: OnSaveQuery(); return true;
    // False means not only checking: the form's query is checked and then run.
    case ID_FORM_APPLY: CheckOrRun(false); return true;
    case ID_RESULT_CLOSE: OnCloseResultTab(); return true;
    case ID_RESULT_SAVE:
        if (CurrentTab() >= 2)
            OnSaveMatchedLines();
        return true;
    case ID_RESULT_COPY:
        if (CurrentTab() >= 2)
            OnCopyToClipboard();
        return true;
    case ID_RESULT_FIND:
        if (CurrentTab() >= 2)
            m_tools->OnFind();
        return true;
    case ID_RESULT_FIND_NEXT:
        if (CurrentTab() >= 2)
            m_tools->FindNext();
        return true;
    case ID_RESULT_FIND_PREVIOUS:
        if (CurrentTab() >= 2)
            m_tools->FindPrevious();
        return true;
    case ID_RESULT_SELECT:
        if (CurrentTab() >= 2)
            OnSelectResult();
        return true;
    default:
        return CXFormView::OnRoutedCommand(op, arg);
    }
}
