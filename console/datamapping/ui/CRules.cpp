/*
 * Shows the mapping rules as a list and hosts the page that edits one of them, with a tab bar
 * choosing between the two. A tab change goes through Layout, which swaps the page, loads the
 * matching toolbar and refreshes what is shown. Toolbar commands come in through OnRoutedCommand,
 * mouse clicks through the list's signals and the Delete key through eventFilter. The commands
 * find their rule from the selected row, take rights and storage from m_define->Context(), and
 * report refusals by message. OnInitialUpdate has to run before the list is filled, since it
 * creates the columns.
 */
#include "console/datamapping/ui/CRules.h"
#include "common/config/ConfCascade.h"

#include "console/frame/ui/ReadOnlyForm.h"

#include "common/config/ConfRights.h"
#include "common/platform/Prompt.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/frame/CommandGate.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/NameText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

constexpr const char* kCaption = "Tessaron";

// Shared reply of Edit, Delete and Toggle when no row is selected; the caller returns right after
// it.
void NoSelection()
{
    promptMessage(kCaption, "No selected item", PromptIcon::Warning);
}

} // namespace

CRules::CRules(QWidget* parent) : CXFormView(parent)
{
    m_tabs = new QTabBar(this);
    m_tabs->addTab("List ");
    m_tabs->addTab("Define ");
    m_pages = new QStackedWidget(this);
    m_list = new CXListCtrl(m_pages);
    m_list->setObjectName("ruleList");
    m_list->SetFullRowSelect(true);
    m_list->setShowGrid(true);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->installEventFilter(this);
    // Created without a parent: setWidget on the scroll area below takes ownership. Being
    // resizable there, the page fills the area and scrolls once the area is smaller than the
    // page's minimum size.
    m_define = new CRulesDefine;
    m_defineArea = new QScrollArea(m_pages);
    m_defineArea->setWidget(m_define);
    m_defineArea->setWidgetResizable(true);
    // The order of these two calls matters: the page index has to equal the tab index, 0 for the
    // list and 1 for the definition, because Layout picks the page by the tab.
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_defineArea);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    // Connected after the tabs and pages exist: adding the first tab already makes QTabBar emit
    // currentChanged, and Layout uses both m_pages and m_define.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { Layout(); });
    connect(m_list, &QAbstractItemView::clicked, this, [this] { OnListClick(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnEditRule(); });
}

CRules::~CRules() = default;

// Creates the columns once; m_initialised turns a second call into a no-op, which would otherwise
// insert them again. Tab 0 is already current at this point, so setCurrentIndex emits nothing and
// Layout is called by hand for the first fill.
void CRules::OnInitialUpdate()
{
    if (m_initialised)
        return;
    m_initialised = true;
    const char* titles[kColumns] = {"On/Off", "Name", "Source", "Filter", "Field", "Params Type", "Condition"};
    const int widths[7] = {50, 200, 200, 200, 100, 100, 100};
    for (int c = 0; c < kColumns; ++c) {
        // Seven titled columns are followed by the levels: c = 7 gives "Level 1" and c = 16 gives
        // "Level 10", which makes up kColumns = 17.
        const QString title = c < 7 ? QString(titles[c]) : QString("Level %1").arg(c - 6);
        m_list->InsertColumn(c, title, Qt::AlignLeft, c < 7 ? widths[c] : 100);
    }
    m_define->OnInitialUpdate();
    m_tabs->setCurrentIndex(0);
    Layout();
}

// Reloads just the tab in view; the other one is reloaded by Layout when it is selected.
void CRules::OnUpdate()
{
    LoadTabToolBar();
    if (m_tabs->currentIndex() == 0)
        LoadRuleList();
    else
        m_define->Refresh();
}

// An index outside the tab bar is ignored. A real change reaches Layout through currentChanged.
void CRules::SelectTab(int index)
{
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

int CRules::CurrentTab() const
{
    return m_tabs->currentIndex();
}

void CRules::LoadTabToolBar()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame)
        return;
    // The captions are packed into one literal and divided by NUL characters, so code that reads
    // it as an ordinary C string sees just the first.
    if (m_tabs->currentIndex() == 1)
        frame->LoadToolBar(IDR_DEFINE_TOOLBAR, "Reset\0Save\0", 2);
    else
        frame->LoadToolBar(IDR_LIST_TOOLBAR, "New\0Edit\0Delete\0Toggle\0", 2);
}

// Brings page, toolbar and content in line with the current tab. It runs from the tab signal and
// is also called directly where the index may not change and the signal would stay silent.
void CRules::Layout()
{
    const int tab = m_tabs->currentIndex();
    m_pages->setCurrentIndex(tab == 1 ? 1 : 0);
    LoadTabToolBar();
    if (tab == 1) {
        m_define->m_resetConfirmed = false;
        m_define->Refresh();
    } else {
        LoadRuleList();
    }
}

// Rebuilds the list from storage. m_ruleNames is cleared and refilled in the same pass, one entry
// per rule, so that it matches the names on screen.
void CRules::LoadRuleList()
{
    m_list->DeleteAllItems();
    m_ruleNames.clear();
    const std::vector<MappingRuleRow> rows = LoadRuleRows(m_define->Context());
    for (const MappingRuleRow& r : rows) {
        const int row = m_list->InsertItem(m_list->GetItemCount(), QString());
        // Later rows of a rule keep the name cell empty and get no box. SelectedRule and
        // OnListClick rely on that empty cell to tell them from a first row.
        if (r.firstOfRule) {
            m_ruleNames.push_back(r.rule);
            m_list->SetCheckbox(row, 0, r.on ? 1 : 0);
            m_list->SetItemText(row, 1, BytesToQString(r.rule));
        }
        m_list->SetItemText(row, 2, BytesToQString(r.source));
        m_list->SetItemText(row, 3, BytesToQString(r.filter));
        m_list->SetItemText(row, 4, BytesToQString(r.field));
        m_list->SetItemText(row, 5, BytesToQString(MappingTypeName(r.type)));
        m_list->SetItemText(row, 6, BytesToQString(r.condition));
        for (size_t n = 0; n < r.outputs.size() && n < 10; ++n)
            m_list->SetItemText(row, 7 + static_cast<int>(n), BytesToQString(r.outputs[n]));
    }
    // Columns 0 to 7 are fitted to their content, up to "Level 1"; the further levels keep the
    // width given in OnInitialUpdate.
    for (int c = 0; c <= 7; ++c)
        m_list->resizeColumnToContents(c);
    m_list->viewport()->update();
}

// With no selection it returns "" and leaves *firstRow untouched, so callers check the selection
// first.
std::string CRules::SelectedRule(int* firstRow) const
{
    int row = m_list->GetCurSel();
    if (row < 0)
        return std::string();
    // Climbs to the row that carries the name: for a rule on rows 4 to 6, a selection on row 6
    // ends at row 4, where the On/Off box is too.
    while (row > 0 && m_list->GetItemText(row, 1).isEmpty())
        --row;
    if (firstRow)
        *firstRow = row;
    return PickedName(m_list->GetItemText(row, 1), m_ruleNames);
}

// Opens an empty form. On the Define tab it asks before clearing; from the list it asks only if a
// composed rule would be lost. Refresh comes before Reset, so Reset has the last word on the form.
void CRules::OnNewRule()
{
    // A profile that may not add rules is told so before the question and the empty form.
    if (RefuseCommand(ID_RULE_NEW, {}))
        return;
    if (m_tabs->currentIndex() == 1 &&
        promptQuestion(kCaption, "Are you sure you want to clear all ?", PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return;
    // New from the list: the rule being composed is not replaced unasked.
    if (m_tabs->currentIndex() != 1 && !m_define->MayReplaceComposed("a new rule"))
        return;
    {
        // Blocked so that Layout does not run from the tab signal; its page switch, toolbar and
        // refresh are done by hand below.
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(1);
    }
    m_pages->setCurrentIndex(1);
    LoadTabToolBar();
    m_define->Refresh();
    m_define->Reset();
}

void CRules::OnResetRule()
{
    // Reset clears the form the rule is edited in: refused, before its question, to a profile
    // that may not add rules, the attempt naming the rule the form shows (its Modify Attempt),
    // or a Create Attempt over a new rule's form.
    const MappingRuleContext context = m_define->Context();
    if (const std::string refusal = MappingRuleRefusal(context, std::string()); !refusal.empty()) {
        const std::string shown = m_define->EditMode() ? m_define->LoadedName() : std::string();
        // The name decides the kind of attempt: a loaded rule "A" is recorded as a modify attempt
        // on "A", a new form as a create attempt with an empty name.
        if (context.history)
            context.history(shown.empty() ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT, shown);
        // A new rule would join the list: the refusal names the list.
        promptMessage(kCaption, conf_RefusalText(context.root ? context.root->user() : std::string(),
                                                 conf_ListText("Rule_List")),
                      PromptIcon::Warning);
        return;
    }
    OnNewRule();
}

// Loads the selected rule into the form, after asking if unsaved work would be replaced. Refresh
// has to precede LoadRule: it renews the choices that LoadRule then selects from.
void CRules::OnEditRule()
{
    if (m_list->GetCurSel() < 0) {
        NoSelection();
        return;
    }
    const std::string name = SelectedRule();
    if (!m_define->MayReplaceComposed("the stored rule \"" + name + "\""))
        return;
    {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(1);
    }
    m_pages->setCurrentIndex(1);
    LoadTabToolBar();
    // Filled as an editable page, so that the page's own states hold; made read-only after.
    SetFormReadOnly(*m_define, false);
    m_define->Refresh();
    m_define->LoadRule(name);
    UpdateCommandUI();
}

bool CRules::IsCommandEnabled(int commandId) const
{
    if (commandId == ID_RULE_SAVE && m_define && IsFormReadOnly(*m_define))
        return false;
    return CXFormView::IsCommandEnabled(commandId);
}

// DeleteMappingRule is called twice: with true ahead of the question, where just a Refused result
// matters, and again after Yes. The second result is checked afresh, for refusal and for a failed
// write.
void CRules::OnDeleteRule()
{
    if (m_list->GetCurSel() < 0) {
        NoSelection();
        return;
    }
    const std::string name = SelectedRule();
    // Rights before the question.
    if (DeleteMappingRule(m_define->Context(), name, true) == RuleDeletion::Refused) {
        promptMessage(kCaption, MappingRuleRefusalText(m_define->Context(), name), PromptIcon::Warning);
        return;
    }
    // A rule a job step applies stays, and the jobs are said.
    if (const std::string refusal = conf_DeleteUsersRefusal("Rule_List", name); !refusal.empty()) {
        if (m_define->Context().history)
            m_define->Context().history(HIST_DELETE_ATTEMPT, name);
        promptMessage(kCaption, refusal, PromptIcon::Warning);
        return;
    }
    PromptRequest request;
    request.caption = "Confirm Data Mapping Delete";
    request.text = "Are you sure you want to delete the datamapping \"" + name + "\" ?";
    request.icon = PromptIcon::Question;
    request.buttons = PromptButtons::YesNo;
    request.defaultAnswer = PROMPT_NO;
    if (currentPrompt().ask(request) != PROMPT_YES)
        return;
    const RuleDeletion deletion = DeleteMappingRule(m_define->Context(), name);
    if (deletion == RuleDeletion::Refused)
        promptMessage(kCaption, MappingRuleRefusalText(m_define->Context(), name), PromptIcon::Warning);
    else if (deletion == RuleDeletion::Unwritten)
        promptMessage(kCaption, MappingRulesUnwrittenText(m_define->Context(), name, "deleted"), PromptIcon::Error);
    // Reloaded whatever the result, so the list shows what is stored and not what was asked for.
    LoadRuleList();
}

void CRules::OnToggleRule()
{
    if (m_list->GetCurSel() < 0) {
        NoSelection();
        return;
    }
    int first = 0;
    const std::string name = SelectedRule(&first);
    // Flips the box: 1 gives |1 - 1| = 0 and 0 gives |0 - 1| = 1. The box changes before the
    // write, and ShowStatusWrite puts it back if the write fails.
    const int state = std::abs(m_list->GetCheckbox(first, 0) - 1);
    m_list->SetCheckbox(first, 0, state);
    const bool on = m_list->GetCheckbox(first, 0) == 1;
    ShowStatusWrite(ToggleRuleStatus(m_define->Context(), name, on), first, name, on);
}

// Runs for a click in any column of a rule's first row and hands on the state the box shows;
// unlike Toggle it does not change the box itself.
void CRules::OnListClick()
{
    const int row = m_list->GetCurSel();
    if (row < 0 || m_list->GetItemText(row, 1).isEmpty())
        return;
    const std::string name = PickedName(m_list->GetItemText(row, 1), m_ruleNames);
    const bool on = m_list->GetCheckbox(row, 0) == 1;
    ShowStatusWrite(ClickRuleStatus(m_define->Context(), name, on), row, name, on);
}

// Expects `on` to be the state that was attempted: a refused switch to on sets the box to 0 again.
// Other results leave the box as it is.
void CRules::ShowStatusWrite(StatusWrite written, int row, const std::string& name, bool on)
{
    if (written != StatusWrite::Refused && written != StatusWrite::Unwritten)
        return;
    m_list->SetCheckbox(row, 0, on ? 0 : 1);   // the box returns
    if (written == StatusWrite::Refused)
        promptMessage(kCaption, MappingRuleRefusalText(m_define->Context(), name), PromptIcon::Warning);
    else
        promptMessage(kCaption, MappingRulesUnwrittenText(m_define->Context(), name, "changed"), PromptIcon::Error);
}

// A failed save leaves the user on the form with the entries intact.
void CRules::OnSaveDefinition()
{
    if (!m_define->SaveRule())
        return;
    m_tabs->setCurrentIndex(0);
    // Called directly as well, because setCurrentIndex emits nothing if the list tab is already
    // current.
    Layout();
}

bool CRules::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_RULE_NEW:
    // New and Reset share one path: the rights check with its history entry in OnResetRule, then
    // OnNewRule with its questions.
    case ID_RULE_RESET: OnResetRule(); return true;
    case ID_RULE_EDIT: OnEditRule(); return true;
    case ID_RULE_DELETE: OnDeleteRule(); return true;
    case ID_RULE_TOGGLE: OnToggleRule(); return true;
    case ID_RULE_SAVE: OnSaveDefinition(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

bool CRules::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnDeleteRule();
        // Consumes the key, so the list does not handle it as well.
        return true;
    }
    return CXFormView::eventFilter(watched, event);
}
