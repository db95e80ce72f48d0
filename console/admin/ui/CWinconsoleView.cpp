/*
 * Shows administrators and profiles in two tables, one visible at a time according to the tab, and
 * runs the create, edit and delete flows for both. Toolbar commands choose the flow by the current
 * tab, while context menus, double clicks and the Delete key choose it by the table they came
 * from. Each flow takes a current admin session, checks access, records and shows a refusal, and
 * otherwise runs a dialog or a confirmation and refills its table. The text in column 0, the login
 * or profile name, is the key passed to those operations.
 */
#include "console/admin/ui/CWinconsoleView.h"

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/admin/AdminUsers.h"
#include "console/admin/ui/AdminUi.h"
#include "console/admin/ui/CAdminDlg.h"
#include "console/admin/ui/CProfileDlg.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/HistoryVisibility.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/NameText.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "Tessaron";

// A refused change of an administrator or a profile is recorded as an attempt.
// The text of the first selected row of `list` (its login or profile name), "" when none: the
// entry a refusal names, as the list names it.
std::string SelectedText(QTableWidget* list)
{
    // selectedItems() promises no order, so the smallest row number is searched for. Unlike
    // GetSelectedItem this shows no message when nothing is selected, because the caller is about
    // to show the refusal itself.
    int row = -1;
    for (QTableWidgetItem* item : list->selectedItems())
        if (row < 0 || item->row() < row)
            row = item->row();
    QTableWidgetItem* first = row >= 0 ? list->item(row, 0) : nullptr;
    return first ? QStringToBytes(first->text()) : std::string();
}

void RecordRefusal(int attempt, const std::string& item)
{
    // Without an application object or a history manager nothing is recorded, and the caller still
    // goes on to show its warning.
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(attempt, "Configuration", item.c_str());
}

QTableWidget* MakeList(QWidget* parent, const char* name, const QStringList& columns)
{
    auto* list = new QTableWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHorizontalHeaderLabels(columns);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setSectionsMovable(true);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setSectionsClickable(true);
    list->setContextMenuPolicy(Qt::DefaultContextMenu);
    return list;
}

void AppendRow(QTableWidget* list, const std::vector<std::string>& cells)
{
    const int row = list->rowCount();
    list->insertRow(row);
    // Cells are placed by position, so the order given by the caller must match the headings
    // passed to MakeList.
    for (size_t c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(BytesToQString(cells[c]));
        if (c == 0)
            item->setData(Qt::UserRole, row);  // item data: the row number at insertion
        list->setItem(row, static_cast<int>(c), item);
    }
}

void Warn(const std::string& text)
{
    promptMessage(kCaption, text, PromptIcon::Warning);
}

} // namespace

CWinconsoleView::CWinconsoleView(QWidget* parent)
    : CNavView(parent)
{
    setObjectName(QStringLiteral("CWinconsoleView"));
    m_tab = new QTabBar(this);
    m_tab->setObjectName(QStringLiteral("adminTabs"));
    m_tab->setExpanding(false);
    m_administratorsList = MakeList(this, "administratorsList",
                                    {QStringLiteral("Name"), QStringLiteral("Fullname"), QStringLiteral("Profile"),
                                     QStringLiteral("Enabled"), QStringLiteral("Creation Date"),
                                     QStringLiteral("Modification Date"), QStringLiteral("Last Login Date")});
    m_profilesList = MakeList(this, "profilesList", {QStringLiteral("Name"), QStringLiteral("Description")});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tab);
    layout->addWidget(m_administratorsList, 1);
    layout->addWidget(m_profilesList, 1);

    // Key presses arrive at the table, mouse and context menu events at its viewport, so the
    // filter goes on both. It is installed only after both tables exist, because eventFilter
    // dereferences both pointers for every event.
    for (QTableWidget* list : {m_administratorsList, m_profilesList}) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { OnColumnClick(list, column); });
    }
    connect(m_tab, &QTabBar::currentChanged, this, &CWinconsoleView::OnSelchangeTab);
}

void CWinconsoleView::OnInitialUpdate()
{
    // The tabs are added once however often this is called. The first addTab already emits
    // currentChanged and so runs OnSelchangeTab(0).
    if (m_tab->count() == 0) {
        m_tab->addTab(QStringLiteral("Administrators"));
        m_tab->addTab(QStringLiteral("Profiles"));
    }
    SizeColumns(m_administratorsList);
    SizeColumns(m_profilesList);
    m_administratorsList->show();
    m_profilesList->hide();
    m_initialized = true;
}

void CWinconsoleView::OnUpdate()
{
    // The frame may call this before OnInitialUpdate; the tables are then left unfilled.
    if (!m_initialized)
        return;
    FillAdministrators();
    FillProfiles();
}

void CWinconsoleView::SelectTab(int index)
{
    m_tab->setCurrentIndex(index);
    // setCurrentIndex emits nothing when the index does not change, so the tables are switched
    // explicitly. The index is read back from the tab bar, which ignores one out of range:
    // SelectTab(5) with two tabs keeps the current tab and its table.
    OnSelchangeTab(m_tab->currentIndex());
}

bool CWinconsoleView::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case 32815: OnNew(); return true;
    case 32816: OnEdit(); return true;
    case 32817: OnDelete(); return true;
    default: return CNavView::OnRoutedCommand(op, arg);
    }
}

void CWinconsoleView::SizeColumns(QTableWidget* list)
{
    list->resizeColumnsToContents();
}

void CWinconsoleView::FillAdministrators()
{
    m_administratorsList->setRowCount(0);
    // The session is taken anew for each fill, so the rows reflect the users tree as it is now and
    // not as it was when the view opened.
    AdminSession session = CurrentAdminSession();
    for (const AdministratorRow& r : AdministratorRows(session.usersTree))
        AppendRow(m_administratorsList,
                  {r.login, r.fullname, r.profile, r.enabled, r.created, r.modified, r.lastLogin});
    SizeColumns(m_administratorsList);
}

void CWinconsoleView::FillProfiles()
{
    m_profilesList->setRowCount(0);
    AdminSession session = CurrentAdminSession();
    for (const ProfileRow& r : ProfileRows(session.usersTree))
        AppendRow(m_profilesList, {r.name, r.description});
    SizeColumns(m_profilesList);
}

void CWinconsoleView::OnSelchangeTab(int index)
{
    // Exactly one table is visible for any index; everything other than 0, including the -1 of an
    // empty tab bar, shows the profiles.
    m_administratorsList->setVisible(index == 0);
    m_profilesList->setVisible(index != 0);
}

void CWinconsoleView::OnColumnClick(QTableWidget* list, int column)
{
    const bool admins = list == m_administratorsList;
    // References select the sort state of the clicked table, so each table keeps its own column
    // and direction. With administrators sorted ascending by column 0, another click there makes
    // them descending, while the profiles keep their state.
    int& sortColumn = admins ? m_administratorsSortColumn : m_profilesSortColumn;
    bool& ascending = admins ? m_administratorsSortAscending : m_profilesSortAscending;
    ascending = !(column == sortColumn && ascending);
    sortColumn = column;
    SortListCtrl(column, ascending ? 1 : 0, list, false);
}

int CWinconsoleView::GetSelectedItem(QTableWidget* list, std::string& text)
{
    const QList<QTableWidgetItem*> selected = list->selectedItems();
    int row = -1;
    for (QTableWidgetItem* item : selected)
        if (row < 0 || item->row() < row)
            row = item->row();
    // On failure the message is already shown and the output text is left untouched, so callers
    // just return.
    if (row < 0) {
        Warn("No selected item");
        return -1;
    }
    QTableWidgetItem* first = list->item(row, 0);
    text = first ? QStringToBytes(first->text()) : std::string();
    return row;
}

void CWinconsoleView::OnNew()
{
    if (m_tab->currentIndex() == 0)
        NewAdministrator();
    else
        NewProfile();
}

void CWinconsoleView::OnEdit()
{
    if (m_tab->currentIndex() == 0)
        EditAdministrator();
    else
        EditProfile();
}

void CWinconsoleView::OnDelete()
{
    if (m_tab->currentIndex() == 0)
        DeleteAdministrator();
    else
        DeleteProfile();
}

void CWinconsoleView::NewAdministrator()
{
    AdminSession session = CurrentAdminSession();
    // Access is checked before the dialog opens, so a profile without the right does not get to
    // fill in a form. No login exists yet, so the history entry names the list instead.
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::CreateAdministrator)) {
        RecordRefusal(HIST_CREATE_ATTEMPT, HistoryListCaption("users"));
        Warn(refusal.text);
        return;
    }
    // The first argument is 0 for a new entry and 1 for an existing one; the login is empty
    // because it is still to be typed.
    CAdminDlg dialog(0, true, std::string());
    RunModal(dialog);
    FillAdministrators();
}

void CWinconsoleView::EditAdministrator()
{
    std::string login;
    // The selection comes first here because the access check below depends on which login is to
    // be edited.
    if (GetSelectedItem(m_administratorsList, login) < 0)
        return;
    AdminSession session = CurrentAdminSession();
    GodNode* users = session.usersTree.find_child("users");
    // The table may be older than the tree: a login that has been removed since the last fill ends
    // the edit without a message.
    if (!users || !users->find_child(login))
        return;
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::EditAdministrator, login)) {
        RecordRefusal(HIST_MODIFY_ATTEMPT, login);
        Warn(refusal.text);
        return;
    }
    // The second argument carries whether the current session is a superuser; a session that is
    // not one can still get here if the check above allows it this login.
    CAdminDlg dialog(1, IsSuperuser(session), login);
    RunModal(dialog);
    FillAdministrators();
}

// Deletion is checked twice. A session that is not a superuser is refused before any selection is
// asked for; a superuser is then checked again for the chosen login, which can be refused on its
// own account. Only after that comes the confirmation.
void CWinconsoleView::DeleteAdministrator()
{
    AdminSession session = CurrentAdminSession();
    if (!IsSuperuser(session)) {
        // SelectedText may be empty here, since the refusal does not depend on a selection. Using
        // GetSelectedItem instead would put a "No selected item" message in front of the refusal.
        RecordRefusal(HIST_DELETE_ATTEMPT, SelectedText(m_administratorsList));
        Warn(CheckAdminAccess(session, AdminOperation::DeleteAdministrator).text);
        return;
    }
    std::string login;
    const int row = GetSelectedItem(m_administratorsList, login);
    if (row < 0)
        return;
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::DeleteAdministrator, login)) {
        RecordRefusal(HIST_DELETE_ATTEMPT, login);
        Warn(refusal.text);
        return;
    }
    // No is the preset answer, and any result other than Yes leaves the administrator in place.
    if (promptQuestion("Confirm Administrator Delete",
                       "Are you sure you want to delete the administrator \"" + login + "\" ?", PromptButtons::YesNo,
                       PROMPT_NO) != PROMPT_YES)
        return;
    // The leading :: is needed: inside this class the plain name finds the member function, not
    // the engine's free function. If the deletion fails, the table and its selection stay as they
    // are.
    if (!::DeleteAdministrator(session, login))
        return;
    FillAdministrators();
    const int count = m_administratorsList->rowCount();
    if (count > 0) {
        // Selects the row now at the deleted position, or the last one. With five rows, deleting
        // row 1 selects row 1 again, while deleting row 4 leaves four rows and selects row 3. This
        // keeps the keyboard usable for the next action.
        const int next = row < count ? row : count - 1;
        m_administratorsList->selectRow(next);
        m_administratorsList->setFocus();
    }
}

void CWinconsoleView::NewProfile()
{
    AdminSession session = CurrentAdminSession();
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::CreateProfile)) {
        RecordRefusal(HIST_CREATE_ATTEMPT, HistoryListCaption("groups"));
        Warn(refusal.text);
        return;
    }
    // As with administrators, 0 means a new entry, so the name passed last is empty.
    CProfileDlg dialog(this, 0, std::string(kSuperusersProfile), std::string());
    RunModal(dialog);
    FillProfiles();
}

void CWinconsoleView::EditProfile()
{
    AdminSession session = CurrentAdminSession();
    // This check takes no profile name, so it can run before the selection is read, the reverse of
    // EditAdministrator. The history entry names the selected row, if there is one.
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::EditProfile)) {
        RecordRefusal(HIST_MODIFY_ATTEMPT, SelectedText(m_profilesList));
        Warn(refusal.text);
        return;
    }
    std::string name;
    if (GetSelectedItem(m_profilesList, name) < 0)
        return;
    GodNode* groups = session.usersTree.find_child("groups");
    // A profile that has left the tree since the table was filled is not opened.
    if (!groups || !groups->find_child(name))
        return;
    CProfileDlg dialog(this, 1, std::string(kSuperusersProfile), name);
    RunModal(dialog);
    FillProfiles();
}

void CWinconsoleView::DeleteProfile()
{
    AdminSession session = CurrentAdminSession();
    // As for administrators, the superuser test comes before the selection and the check for the
    // named profile after it.
    if (!IsSuperuser(session)) {
        RecordRefusal(HIST_DELETE_ATTEMPT, SelectedText(m_profilesList));
        Warn(CheckAdminAccess(session, AdminOperation::DeleteProfile).text);
        return;
    }
    std::string name;
    if (GetSelectedItem(m_profilesList, name) < 0)
        return;
    if (AccessRefusal refusal = CheckAdminAccess(session, AdminOperation::DeleteProfile, name)) {
        RecordRefusal(HIST_DELETE_ATTEMPT, name);
        // The refusal itself decides whether the message carries a warning icon.
        promptMessage(kCaption, refusal.text, refusal.warning ? PromptIcon::Warning : PromptIcon::None);
        return;
    }
    if (promptQuestion(kCaption, "Are you sure you want to delete the profile \"" + name + "\" ?",
                       PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
        return;
    ::DeleteProfile(session, name);
    FillProfiles();
}

QMenu* CWinconsoleView::ContextMenu(int tab)
{
    auto* menu = new QMenu(this);
    // The ids follow the order of the texts, so for administrators i = 1 gives 10332 for Edit.
    // They are only stored as item data; the connected lambda runs the flow directly.
    const int base = tab == 0 ? 10331 : 10334;
    const QString texts[] = {QStringLiteral("New..."), QStringLiteral("Edit..."), QStringLiteral("Delete")};
    for (int i = 0; i < 3; ++i) {
        QAction* action = menu->addAction(texts[i]);
        action->setData(base + i);
        // The tab is captured by value, so the actions work on the table the menu was made for
        // whatever tab is current when they run.
        connect(action, &QAction::triggered, this, [this, tab, i] {
            if (tab == 0)
                (i == 0 ? NewAdministrator() : i == 1 ? EditAdministrator() : DeleteAdministrator());
            else
                (i == 0 ? NewProfile() : i == 1 ? EditProfile() : DeleteProfile());
        });
    }
    return menu;
}

bool CWinconsoleView::eventFilter(QObject* watched, QEvent* event)
{
    const bool admins = watched == m_administratorsList || watched == m_administratorsList->viewport();
    const bool profiles = watched == m_profilesList || watched == m_profilesList->viewport();
    if (admins || profiles) {
        // Double clicks count only on the viewport, where the rows are; one delivered to the table
        // itself passes on to the base class.
        if (event->type() == QEvent::MouseButtonDblClick && watched != m_administratorsList &&
            watched != m_profilesList) {
            admins ? EditAdministrator() : EditProfile();
            return true;
        }
        // Delete is accepted from the table or its viewport and consumed, so the table does not
        // process the key as well.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            admins ? DeleteAdministrator() : DeleteProfile();
            return true;
        }
        if (event->type() == QEvent::ContextMenu && watched != m_administratorsList && watched != m_profilesList) {
            QMenu* menu = ContextMenu(admins ? 0 : 1);
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            // The menu is a child of the view, so it is released after each use instead of piling
            // up until the view is destroyed.
            menu->deleteLater();
            return true;
        }
    }
    return CNavView::eventFilter(watched, event);
}
