/*
 * Shows stored actions in a table and edits one at a time on a second tab. Build makes the widgets
 * during construction, OnInitialUpdate adds tabs and columns once, and OnUpdate refills the table.
 * Editing carries an action through LoadAlertAction into an ActionForm and on to the controls;
 * saving goes back through FormFromControls to SaveAlertAction. m_editedName and m_shown remember
 * which action the form came from and the values it was filled with, so they must change together
 * with the controls.
 */
#include "console/alerts/ui/CAlertAction.h"
#include "common/config/ConfCascade.h"

#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"
#include "console/alerts/ui/ListDefineParts.h"

#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CXListCtrl.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/NameText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <filesystem>

namespace {


constexpr const char* kCaption = "Tessaron";

// Without a running application the context still works on g_god, but programFolder keeps its
// default value.
AlertActionContext ConsoleContext()
{
    AlertActionContext c;
    c.root = &g_god;
    if (HasApp())
        c.programFolder = theApp().InstallPath;
    // The application is looked up at each call instead of being captured, so an entry made
    // without an application or a history manager is dropped quietly.
    c.history = [](int action, const std::string& name) {
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(action, "actions", name.c_str());
    };
    return c;
}

// Gives an empty string when there is no application; the browse handlers then start from an empty
// or a relative folder.
std::string ResultFolder()
{
    return HasApp() ? theApp().ResultPath : std::string();
}

// In this view a refused name shows as a plain notice.
void Show(const FunctionChangeResult& r)
{
    list_define::ShowChangeResult(r, true);
}

} // namespace

CAlertAction::CAlertAction(QWidget* parent) : CAlertAction(ConsoleContext(), parent) {}

// Takes over the context and builds the widgets only. Tabs, columns and rows come later, through
// OnInitialUpdate and OnUpdate.
CAlertAction::CAlertAction(AlertActionContext context, QWidget* parent)
    : CXFormView(parent), m_context(std::move(context))
{
    Build();
}

// The widgets are children of the view or of its pages, so Qt deletes them and nothing has to be
// freed here.
CAlertAction::~CAlertAction() = default;

// Two orders made here are relied on elsewhere: the list is page 0 and Define page 1 in m_pages,
// and the pages in m_typePages follow the type numbers.
void CAlertAction::Build()
{
    setMinimumSize(640, 480);
    m_tabs = new QTabBar(this);
    m_pages = new QStackedWidget(this);
    m_list = new CXListCtrl(m_pages);
    m_list->setObjectName("actionList");
    m_list->SetFullRowSelect(true);
    m_list->setShowGrid(true);
    // Lets eventFilter see the Delete key before the list handles it.
    m_list->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowListMenu(p); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnEdit(); });

    auto* define = new QWidget(m_pages);
    m_define = define;
    auto* outer = new QHBoxLayout(define);
    auto* left = new QVBoxLayout;
    outer->addLayout(left, 1);
    outer->addStretch(1);  // the Define controls keep the left half
    auto* head = new QFormLayout;
    m_name = new QLineEdit(define);
    m_name->setObjectName("actionName");
    m_comment = new QLineEdit(define);
    m_comment->setObjectName("actionComment");
    m_notify = new QCheckBox("Display Window", define);
    head->addRow(" Name", m_name);
    head->addRow(" Comment", m_comment);
    head->addRow(QString(), m_notify);
    left->addLayout(head);
    auto* radios = new QHBoxLayout;
    auto* group = new QButtonGroup(define);
    // Indexed directly by type number, so the texts must stay in the order of the AT_ constants,
    // which have to run from 0 to 4 to fit this array and m_types.
    const char* typeTexts[] = {"Email", "Net Send", "Command", "PopUp", "No Action"};
    for (int32_t t = AT_EMAIL; t <= AT_NO_ACTION; ++t) {
        m_types[static_cast<size_t>(t)] = new QRadioButton(typeTexts[t], define);
        group->addButton(m_types[static_cast<size_t>(t)], t);
        radios->addWidget(m_types[static_cast<size_t>(t)], 1);
    }
    // idClicked comes from a user's click and not from setChecked, so ShowTypeFields can check a
    // radio button without being called again.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { ShowTypeFields(id); });
    left->addLayout(radios);

    m_typePages = new QStackedWidget(define);
    // Email
    auto* mailBox = new QGroupBox("Email", m_typePages);
    auto* mail = new QFormLayout(mailBox);
    m_email = new QLineEdit(mailBox);
    m_subject = new QLineEdit(mailBox);
    m_body = new QPlainTextEdit(mailBox);
    m_attachEdit = new QLineEdit(mailBox);
    m_attachEdit->setObjectName("attachEdit");
    auto* browse = new QPushButton("Browse", mailBox);
    auto* attachRow = new QHBoxLayout;
    attachRow->addWidget(m_attachEdit, 1);
    attachRow->addWidget(browse);
    auto* add = new QPushButton("Add", mailBox);
    add->setObjectName("attachAdd");
    auto* remove = new QPushButton("Remove", mailBox);
    remove->setObjectName("attachRemove");
    auto* attachButtons = new QHBoxLayout;
    attachButtons->addWidget(add);
    attachButtons->addWidget(remove);
    attachButtons->addStretch(1);
    m_attach = new QListWidget(mailBox);
    m_attachReports = new QCheckBox("Include ANY PDF Report", mailBox);
    mail->addRow(" Address", m_email);
    mail->addRow(" Subject", m_subject);
    mail->addRow(" Body", m_body);
    mail->addRow(" Attach", attachRow);
    mail->addRow(QString(), attachButtons);
    mail->addRow(" List", m_attach);
    mail->addRow("Job Option", m_attachReports);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseAttach(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAddAttach(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemoveAttach(); });
    // Net Send
    auto* netBox = new QGroupBox("Net Send", m_typePages);
    auto* net = new QFormLayout(netBox);
    m_host = new QLineEdit(netBox);
    m_host->setObjectName("hostEdit");
    m_netMessage = new QPlainTextEdit(netBox);
    net->addRow(" Host", m_host);
    net->addRow(" Message", m_netMessage);
    // Command
    auto* cmdBox = new QGroupBox("Command", m_typePages);
    auto* cmd = new QFormLayout(cmdBox);
    m_path = new QLineEdit(cmdBox);
    auto* browseCmd = new QPushButton("Browse", cmdBox);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browseCmd);
    m_params = new QLineEdit(cmdBox);
    m_wait = new QCheckBox("Wait for the Command to Finish", cmdBox);
    cmd->addRow(" Execute", pathRow);
    cmd->addRow(" Parameters", m_params);
    cmd->addRow(QString(), m_wait);
    connect(browseCmd, &QPushButton::clicked, this, [this] { OnBrowseCommand(); });
    // PopUp
    auto* popBox = new QGroupBox("PopUp", m_typePages);
    auto* pop = new QFormLayout(popBox);
    m_title = new QLineEdit(popBox);
    m_popupMessage = new QPlainTextEdit(popBox);
    pop->addRow(" Title", m_title);
    pop->addRow(" Message", m_popupMessage);
    // ShowTypeFields uses the type as the page index, so these five calls must keep the order of
    // the radio buttons. Command, for example, is the third text and the third page, index 2.
    m_typePages->addWidget(mailBox);
    m_typePages->addWidget(netBox);
    m_typePages->addWidget(cmdBox);
    m_typePages->addWidget(popBox);
    // The empty page keeps the index valid for No Action; without it setCurrentIndex would have no
    // page for that type and the previous fields would stay visible.
    m_typePages->addWidget(new QWidget(m_typePages));  // No Action: nothing
    left->addWidget(m_typePages, 1);

    m_pages->addWidget(m_list);
    m_pages->addWidget(define);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
}

// A second call returns at once, so tabs and columns are not added twice. The rows are left to
// OnUpdate.
void CAlertAction::OnInitialUpdate()
{
    if (m_initialised)
        return;
    {
        // The first tab added to an empty bar becomes current and emits currentChanged, which
        // would run ShowPage before the columns exist.
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab("List ");
        m_tabs->addTab("Define ");
    }
    m_list->InsertColumn(0, "Name", Qt::AlignLeft, 150);
    m_list->InsertColumn(1, "Type", Qt::AlignLeft, 100);
    m_list->InsertColumn(2, "Comment", Qt::AlignLeft, 250);
    ClearForm();
    // ClearForm leaves the type radio buttons alone, so the starting type has to be chosen
    // separately.
    ShowTypeFields(AT_NO_ACTION);
    ShowPage(0);
    m_initialised = true;
}

// The table is filled only once its columns exist, while the toolbar is loaded either way.
void CAlertAction::OnUpdate()
{
    if (m_initialised)
        FillList();
    LoadTabToolBar();
}

// New and Reset both end in OnClearAll. Returning true marks the command as handled; other numbers
// go to the base class.
bool CAlertAction::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case ID_ACTION_NEW:
    case ID_ACTION_RESET: OnClearAll(); return true;
    case ID_ACTION_EDIT: OnEdit(); return true;
    case ID_ACTION_DELETE: OnDelete(); return true;
    case ID_ACTION_SAVE: OnSave(); return true;
    default: return CXFormView::OnRoutedCommand(op, arg);
    }
}

bool CAlertAction::IsCommandEnabled(int commandId) const
{
    if (commandId == ID_ACTION_SAVE && IsFormReadOnly(*m_define))
        return false;
    return CXFormView::IsCommandEnabled(commandId);
}

void CAlertAction::LoadTabToolBar()
{
    // The button texts are separated by NUL characters and the literal ends in two of them, its
    // own terminator included. Turning it into a std::string from the pointer would keep just
    // "New".
    list_define::LoadTabToolBar(this, m_tabs, IDR_LIST_TOOLBAR, "New\0Edit\0Delete\0", IDR_DEFINE_TOOLBAR);
}

void CAlertAction::ShowPage(int page)
{
    list_define::SelectTabQuietly(m_tabs, page);
    // An index other than 1 shows the list, including the -1 that a tab bar reports when it has no
    // current tab.
    m_pages->setCurrentIndex(page == 1 ? 1 : 0);
    LoadTabToolBar();
}

void CAlertAction::ShowTypeFields(int32_t type)
{
    // A type outside the range, such as 9 or -1, falls back to No Action, which keeps the m_types
    // index valid.
    if (type < AT_EMAIL || type > AT_NO_ACTION)
        type = AT_NO_ACTION;
    m_types[static_cast<size_t>(type)]->setChecked(true);
    m_typePages->setCurrentIndex(type);
    // Replaces whatever the host field holds, so a caller that has a stored host must set it after
    // this call, as ControlsFromForm does.
    if (type == AT_NET_SEND)
        m_host->setText(BytesToQString(FirstLocalIpv4Address()));
}

// Rebuilds the table from the stored actions, so it has to run after a change for the rows to
// match.
void CAlertAction::FillList()
{
    m_list->DeleteAllItems();
    for (const AlertActionRow& row : ListAlertActions(m_context)) {
        const int r = m_list->InsertItem(m_list->GetItemCount(), BytesToQString(row.name));
        m_list->SetItemText(r, 1, BytesToQString(row.type));
        m_list->SetItemText(r, 2, BytesToQString(row.comment));
    }
    // Fits the columns to the new texts, replacing the starting widths given in OnInitialUpdate.
    for (int c = 0; c < 3; ++c)
        m_list->resizeColumnToContents(c);
}

// Empties the fields and forgets the action being edited, but leaves the type as it was. Callers
// that want a fresh type follow it with ShowTypeFields or ControlsFromForm.
void CAlertAction::ClearForm()
{
    m_editedName.clear();
    // Dropped together with the texts, so a later FormFromControls does not compare new input with
    // the values of the previous action.
    m_shown = ActionForm();
    // The empty name stands for no stored entry, which takes back the read-only state of an action
    // shown before.
    list_define::ShowEntryReadOnly(*m_define, m_context.root, "actions", {});
    m_notify->setChecked(true);
    for (QLineEdit* e : {m_name, m_comment, m_email, m_subject, m_host, m_title, m_path, m_params, m_attachEdit})
        e->clear();
    for (QPlainTextEdit* e : {m_body, m_netMessage, m_popupMessage})
        e->clear();
    m_wait->setChecked(false);
    m_attachReports->setChecked(false);
    m_attach->clear();
}

// Collects the fields of all types, not just those of the checked one, so text entered on a hidden
// type page is part of the form too. Each text is converted with its counterpart in m_shown, which
// lets an unchanged field keep its stored bytes.
ActionForm CAlertAction::FormFromControls() const
{
    ActionForm f;
    f.name = QStringToBytes(m_name->text(), m_shown.name);
    f.comment = QStringToBytes(m_comment->text(), m_shown.comment);
    f.notify = m_notify->isChecked();
    // The button group is exclusive, so at most one button matches; if none did, the type would
    // keep the default of ActionForm.
    for (int32_t t = AT_EMAIL; t <= AT_NO_ACTION; ++t)
        if (m_types[static_cast<size_t>(t)]->isChecked())
            f.type = t;
    f.email = QStringToBytes(m_email->text(), m_shown.email);
    f.subject = QStringToBytes(m_subject->text(), m_shown.subject);
    f.body = QStringToBytes(m_body->toPlainText(), m_shown.body);
    // The whole stored list is passed, not entry i, because rows can be added and removed. With a
    // and b stored and a removed, b sits in row 0 but was entry 1.
    for (int i = 0; i < m_attach->count(); ++i)
        f.attach.push_back(PickedName(m_attach->item(i)->text(), m_shown.attach));
    f.attachReports = m_attachReports->isChecked();
    f.host = QStringToBytes(m_host->text(), m_shown.host);
    f.netMessage = QStringToBytes(m_netMessage->toPlainText(), m_shown.netMessage);
    f.path = QStringToBytes(m_path->text(), m_shown.path);
    f.params = QStringToBytes(m_params->text(), m_shown.params);
    f.wait = m_wait->isChecked();
    f.title = QStringToBytes(m_title->text(), m_shown.title);
    f.popupMessage = QStringToBytes(m_popupMessage->toPlainText(), m_shown.popupMessage);
    return f;
}

// Fills the controls from a stored action. The attachment path field is not part of the form, so
// OnEdit calls ClearForm first to empty it.
void CAlertAction::ControlsFromForm(const ActionForm& f)
{
    m_name->setText(BytesToQString(f.name));
    m_comment->setText(BytesToQString(f.comment));
    m_notify->setChecked(f.notify);
    // Has to come before the host is set: for Net Send this writes the local address, which the
    // stored host then replaces.
    ShowTypeFields(f.type);
    m_email->setText(BytesToQString(f.email));
    m_subject->setText(BytesToQString(f.subject));
    m_body->setPlainText(BytesToQString(f.body));
    m_attach->clear();
    for (const std::string& file : f.attach)
        m_attach->addItem(BytesToQString(file));
    m_attachReports->setChecked(f.attachReports);
    m_host->setText(BytesToQString(f.host));
    m_netMessage->setPlainText(BytesToQString(f.netMessage));
    m_path->setText(BytesToQString(f.path));
    m_params->setText(BytesToQString(f.params));
    m_wait->setChecked(f.wait);
    m_title->setText(BytesToQString(f.title));
    m_popupMessage->setPlainText(BytesToQString(f.popupMessage));
    // From here on a save passes this name as the old one, even if the user types another into the
    // name field.
    m_editedName = f.name;
    m_shown = f;
}

void CAlertAction::OnClearAll()
{
    // The question comes only on the Define tab, where input would be lost from view; on the list
    // tab New goes straight to an empty form. No is the default answer.
    if (m_tabs->currentIndex() == 1 &&
        promptQuestion(kCaption, "Are you sure you want to clear all ?", PromptButtons::YesNo, PROMPT_NO,
                       PromptIcon::Question) != PROMPT_YES)
        return;
    ClearForm();
    ShowPage(1);
    ShowTypeFields(AT_NO_ACTION);
}

// Compares names in their displayed form and returns the stored bytes of the first match, since
// converting the shown text back need not give those bytes. Without a selection the result is
// empty.
std::string CAlertAction::SelectedName() const
{
    const int row = m_list->GetCurSel();
    if (row < 0)
        return {};
    const QString shown = m_list->GetItemText(row, 0);
    for (const AlertActionRow& r : ListAlertActions(m_context))
        if (BytesToQString(r.name) == shown)
            return r.name;
    return QStringToBytes(shown);
}

void CAlertAction::OnEdit()
{
    if (m_list->GetCurSel() < 0) {
        promptMessage(kCaption, "No selected item", PromptIcon::Warning);
        return;
    }
    ActionForm form;
    // Loads into a local form first, so the controls are touched only after the action has been
    // read. The Define page is shown in either case.
    if (LoadAlertAction(m_context, SelectedName(), form)) {
        ClearForm();
        ControlsFromForm(form);
        // Must follow ClearForm, which sets the read-only state for an empty name.
        list_define::ShowEntryReadOnly(*m_define, m_context.root, "actions", form.name);
    }
    ShowPage(1);
}

// Saves under the pair of old name and new form. A refusal or a save without change leaves the
// Define page open with the user's input intact.
void CAlertAction::OnSave()
{
    ActionForm form = FormFromControls();
    // A typed command is checked at OK as a chosen one is: a pipe, a device or a folder is refused.
    if (form.type == AT_COMMAND && !form.path.empty() && promptInputRefusal(InputFileRefusal(form.path))) {
        ShowTypeFields(AT_COMMAND);
        m_path->setFocus();
        return;
    }
    const FunctionChangeResult r = SaveAlertAction(m_context, m_editedName, form);
    Show(r);
    if (!r.Changed())
        return;
    m_name->setText(BytesToQString(form.name));
    // The saved form becomes the new reference. After renaming a to b, a second save passes b as
    // the old name and compares the texts with what was just saved.
    m_editedName = form.name;
    m_shown = form;
    FillList();
    ShowPage(0);
}

// Hands over two callbacks: the first deletes, the last checks whether deletion is allowed. The
// check looks at rights first and then at who still uses the action.
void CAlertAction::OnDelete()
{
    list_define::DeleteSelectedRow(m_list, "Confirm Action Delete", "Are you sure you want to delete this action ?",
                                   [this] { return DeleteAlertAction(m_context, SelectedName()); }, true,
                                   [this] {
                                       const std::string name = SelectedName();
                                       FunctionChangeResult checked = DeleteAlertAction(m_context, name, true);
                                       // A refusal over rights returns before the search for
                                       // users, so it is not recorded by the history call below.
                                       if (checked.outcome == FunctionChange::Denied)
                                           return checked;
                                       // An action an alert takes or a job step runs stays, and they are said.
                                       if (std::string refusal = conf_DeleteUsersRefusal("actions", name);
                                           !refusal.empty()) {
                                           if (m_context.history)
                                               m_context.history(HIST_DELETE_ATTEMPT, name);
                                           return FunctionChangeResult{FunctionChange::Denied, std::move(refusal)};
                                       }
                                       return checked;
                                   });
}

void CAlertAction::OnDeleteAll()
{
    // Rights before the question.
    if (const FunctionChangeResult refused = DeleteAllAlertActions(m_context, nullptr, true);
        refused.outcome == FunctionChange::Denied) {
        Show(refused);
        return;
    }
    // Anything but Yes leaves the actions alone, and No is the default.
    if (promptQuestion("Confirm Delete All", "Are you sure you want to delete all the actions ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    Show(DeleteAllAlertActions(m_context, nullptr));
    // Runs whatever the outcome was, so the table shows what is stored now.
    FillList();
}

void CAlertAction::OnAddAttach()
{
    const QString file = m_attachEdit->text();
    if (file.isEmpty())
        return;
    // The comparison is exact and case-sensitive: "/r/a.txt" and "/r/A.txt" count as two files,
    // while the same text twice is refused.
    if (!m_attach->findItems(file, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        promptMessage(kCaption, "This file is already attached", PromptIcon::Warning);
        return;
    }
    // A typed path is checked as a chosen one is: only a regular file is attached.
    if (promptInputRefusal(InputFileRefusal(QStringToBytes(file)))) {
        m_attachEdit->setFocus();
        return;
    }
    m_attach->addItem(file);
}

void CAlertAction::OnRemoveAttach()
{
    const int row = m_attach->currentRow();
    if (row < 0)
        return;
    // takeItem removes the row and hands its item to the caller, so it must be deleted here.
    delete m_attach->takeItem(row);
    // Keeps a row selected so that Remove can be pressed again. Removing row 2 of three leaves two
    // rows, and min(2, 1) selects row 1.
    if (m_attach->count() > 0)
        m_attach->setCurrentRow(std::min(row, m_attach->count() - 1));
}

// A choice only fills the path field; the file joins the list through Add, which checks for
// duplicates. If nothing is chosen the field keeps its text.
void CAlertAction::OnBrowseAttach()
{
    if (auto file = promptChooseInputFile("Select file to attach", "All Files(*.*)|*.*||", ResultFolder()))
        m_attachEdit->setText(BytesToQString(*file));
}

void CAlertAction::OnBrowseCommand()
{
    // With an empty result folder this becomes the relative path "LogFiles".
    const std::string start = (std::filesystem::path(ResultFolder()) / "LogFiles").string();
    if (auto file = promptChooseInputFile("Open executable file from", "All Files(*.*)|*.*||", start))
        m_path->setText(BytesToQString(*file));
}

// OnRoutedCommand has no case for Delete All, so this menu is how the user gets to it.
void CAlertAction::ShowListMenu(const QPoint& at)
{
    list_define::RunEditDeleteMenu(
        this, m_list, at, [this] { OnEdit(); }, [this] { OnDelete(); }, [this] { OnDeleteAll(); });
}

// Returning true stops the Delete key from going on to the list; other events pass to the base
// class.
bool CAlertAction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && list_define::IsDeleteKey(event)) {
        OnDelete();
        return true;
    }
    return CXFormView::eventFilter(watched, event);
}
