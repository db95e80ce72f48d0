/*
 * Shows the services catalogue as a sortable table and edits it through a dialog. Routed commands,
 * the context menu, a double click and the Delete key all end in DoCommand. It asks whether the
 * change is refused, runs CServiceDlg or a confirmation, writes m_catalog through SaveCatalog and
 * refills the table. CServiceDlg gathers its input in a ServiceEdit, whose Apply decides at OK
 * whether the dialog may close. The table is a copy rebuilt from m_catalog, so a change belongs in
 * the catalogue first and is then shown by FillList.
 */
#include "console/admin/ui/CServices.h"

#include "common/platform/Prompt.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/HistoryVisibility.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/SortListCtrl.h"
#include "console/frame/ui/NameText.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QLineEdit* LineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

// An empty name opens the dialog for a new service, another name for an edit. m_edit is
// constructed before the body runs, and the widgets are filled from it at the end.
CServiceDlg::CServiceDlg(ServicesCatalog& catalog, const std::string& name, QWidget* parent)
    : QDialog(parent)
    , m_edit(catalog, name)
{
    setObjectName(QStringLiteral("CServiceDlg"));
    setWindowTitle(name.empty() ? QStringLiteral("Service New") : QStringLiteral("Service Edit"));
    m_name = LineEdit(this, "name", 513);
    m_port = LineEdit(this, "port", 513);
    m_description = LineEdit(this, "description", 513);
    m_otherPort = LineEdit(this, "otherPort", 512);
    m_otherName = LineEdit(this, "otherName", 513);
    m_otherPorts = new QListWidget(this);
    m_otherPorts->setObjectName(QStringLiteral("otherPorts"));
    m_otherNames = new QListWidget(this);
    m_otherNames->setObjectName(QStringLiteral("otherNames"));

    auto* ports = new QGroupBox(QStringLiteral("Other ports of the service"), this);
    auto* portGrid = new QGridLayout(ports);
    auto* addPort = new QPushButton(QStringLiteral("Add"), ports);
    addPort->setObjectName(QStringLiteral("addPort"));
    auto* deletePort = new QPushButton(QStringLiteral("Delete"), ports);
    deletePort->setObjectName(QStringLiteral("deletePort"));
    portGrid->addWidget(m_otherPort, 0, 0);
    portGrid->addWidget(addPort, 0, 1);
    portGrid->addWidget(m_otherPorts, 1, 0);
    portGrid->addWidget(deletePort, 1, 1, Qt::AlignTop);
    auto* names = new QGroupBox(QStringLiteral("Other name of the service"), this);
    auto* nameGrid = new QGridLayout(names);
    auto* addName = new QPushButton(QStringLiteral("Add"), names);
    addName->setObjectName(QStringLiteral("addName"));
    auto* deleteName = new QPushButton(QStringLiteral("Delete"), names);
    deleteName->setObjectName(QStringLiteral("deleteName"));
    nameGrid->addWidget(m_otherName, 0, 0);
    nameGrid->addWidget(addName, 0, 1);
    nameGrid->addWidget(m_otherNames, 1, 0);
    nameGrid->addWidget(deleteName, 1, 1, Qt::AlignTop);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Service name :"), this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default port :"), this), 1, 0);
    grid->addWidget(m_port, 1, 1);
    grid->addWidget(ports, 2, 0, 1, 2);
    grid->addWidget(names, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Service description :"), this), 4, 0);
    grid->addWidget(m_description, 4, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 5, 0, 1, 2);
    connect(addPort, &QPushButton::clicked, this, &CServiceDlg::OnAddPort);
    connect(deletePort, &QPushButton::clicked, this, &CServiceDlg::OnDeletePort);
    connect(addName, &QPushButton::clicked, this, &CServiceDlg::OnAddName);
    connect(deleteName, &QPushButton::clicked, this, &CServiceDlg::OnDeleteName);
    // OK goes to OnOK instead of straight to accept, so a rejected field can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CServiceDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_name->setText(BytesToQString(m_edit.name));
    m_port->setText(BytesToQString(m_edit.port));
    m_description->setText(BytesToQString(m_edit.description));
    ShowLists();
}

// Redraws both lists from m_edit, which holds the real names and ports. The widgets are only a
// view of it and lose their current item at each call, so a handler must finish with that item
// first.
void CServiceDlg::ShowLists()
{
    m_otherNames->clear();
    for (const std::string& n : m_edit.otherNames)
        m_otherNames->addItem(BytesToQString(n));
    m_otherPorts->clear();
    for (const std::string& p : m_edit.otherPorts)
        m_otherPorts->addItem(BytesToQString(p));
}

void CServiceDlg::OnAddName()
{
    // No result is looked at here, unlike for a port: the lists are redrawn whatever AddName did
    // with the text.
    m_edit.AddName(QStringToBytes(m_otherName->text()));
    ShowLists();
}

void CServiceDlg::OnAddPort()
{
    // On false the lists and the typed text stay as they are and the field gets the focus, ready
    // for a correction.
    if (!m_edit.AddPort(QStringToBytes(m_otherPort->text()))) {
        m_otherPort->setFocus();
        return;
    }
    ShowLists();
}

void CServiceDlg::OnDeleteName()
{
    // Without a current item the button does nothing. Removal goes by the shown text, not by
    // index, so that text has to convert back to the bytes held in m_edit.
    if (QListWidgetItem* item = m_otherNames->currentItem()) {
        m_edit.RemoveName(QStringToBytes(item->text()));
        ShowLists();
    }
}

void CServiceDlg::OnDeletePort()
{
    if (QListWidgetItem* item = m_otherPorts->currentItem()) {
        m_edit.RemovePort(QStringToBytes(item->text()));
        ShowLists();
    }
}

void CServiceDlg::OnOK()
{
    // The other names and ports are already in m_edit through the Add and Delete handlers, so just
    // the three plain fields are copied. Text still standing in the two add fields is not taken
    // over.
    m_edit.name = QStringToBytes(m_name->text());
    m_edit.port = QStringToBytes(m_port->text());
    m_edit.description = QStringToBytes(m_description->text());
    // Apply reports the field it rejects; that field gets the focus and the dialog stays open.
    // None closes it as accepted.
    switch (m_edit.Apply()) {
    case ServiceEdit::Field::Name: m_name->setFocus(); return;
    case ServiceEdit::Field::Port: m_port->setFocus(); return;
    case ServiceEdit::Field::None: accept(); return;
    }
}

CServices::CServices(QWidget* parent)
    : CNavView(parent)
{
    setObjectName(QStringLiteral("CServices"));
    const std::string folder = CurrentConfigFolder();
    m_catalog = std::make_unique<ServicesCatalog>(std::filesystem::path(folder) / "services.gcf");
    // Loaded here, before the first display; OnInitialUpdate and OnUpdate only test loaded() and
    // show what m_catalog holds.
    m_catalog->Load();
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("servicesList"));
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Port"), QStringLiteral("Description")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 100);
    m_list->setColumnWidth(2, 350);
    // A services file that could not be read is shown as such, never as an empty catalogue.
    m_damageNote = new QLabel(this);
    m_damageNote->setObjectName(QStringLiteral("servicesDamage"));
    m_damageNote->setWordWrap(true);
    // Plain text keeps markup characters in the damage message from being rendered as rich text.
    m_damageNote->setTextFormat(Qt::PlainText);
    m_damageNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(m_damageNote);
    layout->addWidget(m_list);
    ShowDamage();
    // Both objects need the filter: key presses reach the table itself, while mouse and context
    // menu events arrive at its viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CServices::OnColumnClick);
}

CServices::~CServices() = default;

void CServices::ShowDamage()
{
    const std::string& damage = m_catalog->damage();
    m_damageNote->setText(BytesToQString(damage));
    // A hidden label takes no room in the layout, so an undamaged catalogue leaves the full height
    // to the table.
    m_damageNote->setVisible(!damage.empty());
}

void CServices::OnInitialUpdate()
{
    if (m_catalog->loaded())
        FillList();
    ShowDamage();
    // Said once, when the view first reads the file.
    if (!m_catalog->damage().empty() && !m_damageSaid) {
        // Set before the prompt opens, so an update that runs while it is open, or later, does not
        // show the message again.
        m_damageSaid = true;
        promptMessage("Tessaron", m_catalog->damage(), PromptIcon::Error);
    }
}

void CServices::OnUpdate()
{
    // The literal ends in two zero bytes, the written one and the implicit one, so the three
    // labels form a list closed by an empty string.
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->LoadToolBar(10176, "New\0Edit\0Delete\0", 2);
    if (m_catalog->loaded())
        FillList();
}

bool CServices::OnRoutedCommand(int op, const std::string& arg)
{
    // The ids run in the order New, Edit, Delete; other commands go on to the base class.
    if (op >= 10177 && op <= 10179) {
        DoCommand(op);
        return true;
    }
    return CNavView::OnRoutedCommand(op, arg);
}

void CServices::FillList()
{
    m_list->setRowCount(0);
    for (const ServicesCatalog::Row& r : m_catalog->Rows()) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto* name = new QTableWidgetItem(BytesToQString(r.name));
        // Keeps the row's place in catalogue order, which its place in the table need not match
        // once Sort has run.
        name->setData(Qt::UserRole, row);
        m_list->setItem(row, 0, name);
        m_list->setItem(row, 1, new QTableWidgetItem(BytesToQString(r.port)));
        m_list->setItem(row, 2, new QTableWidgetItem(BytesToQString(r.description)));
    }
    m_list->resizeColumnsToContents();
    // Rows are inserted in catalogue order, so the column and direction last chosen are applied
    // again after each refill.
    Sort();
    ShowDamage();
}

void CServices::Sort()
{
    // The port column compares numbers.
    const bool numeric = m_sortColumn == 1;
    // Compared as text, port "1000" would come before "80"; compared as numbers, 80 comes first.
    SortListCtrl(m_sortColumn, m_ascending ? 1 : 0, m_list, numeric);
}

namespace {

// A refused change of the catalogue: recorded once as its attempt, then shown. True when refused.
bool RefuseServiceChange(int attempt, const std::string& name, const std::string& refusal)
{
    if (refusal.empty())
        return false;
    // Without an application object or a history nothing is recorded, but the refusal is still
    // shown.
    if (HasApp() && theApp().m_history)
        // The service as the list names it; the catalogue as a whole by its caption.
        theApp().m_history->AddEntry(attempt, "Configuration",
                                     (name.empty() ? HistoryListCaption("services") : name).c_str());
    promptMessage("Tessaron", refusal, PromptIcon::Warning);
    return true;
}

// Writes the catalogue; a refusal of the catalogue itself is said and recorded as `attempt`.
void SaveCatalog(ServicesCatalog& catalog, int attempt, const std::string& name)
{
    std::string refusal;
    if (!catalog.Save(&refusal))
        RefuseServiceChange(attempt, name, refusal);
}

}  // namespace

void CServices::DoCommand(int id)
{
    std::string name;
    // Selection is by whole single rows, so the first selected item is enough to find the row; its
    // column 0 holds the name used by the calls below.
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty())
        if (QTableWidgetItem* item = m_list->item(selected.front()->row(), 0))
            name = QStringToBytes(item->text().left(255));
    // A new service is refused before its dialog opens.
    if (id == 10177 && RefuseServiceChange(HIST_CREATE_ATTEMPT, std::string(), ServicesCatalog::ChangeRefusal()))
        return;
    // New needs no selection. Edit and Delete do, so a double click or the Delete key with nothing
    // selected ends in this message.
    if (id != 10177 && selected.isEmpty()) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    if (id == 10177 || id == 10178) {
        CServiceDlg dialog(*m_catalog, id == 10177 ? std::string() : name, this);
        // A service the profile may not change is shown read-only: nothing is typed only to be
        // refused at OK.
        if (id == 10178) {
            // Asked for this one service by name, where New asks without a name. An empty answer
            // leaves the dialog editable.
            const std::string refusal = ServicesCatalog::ChangeRefusal(name);
            ShowReadOnlyUnless(dialog, refusal.empty(), HasApp() ? theApp().m_profile : std::string(),
                               "the service \"" + name + "\"");
        }
        if (RunModal(dialog) == QDialog::Accepted) {
            // Accepted means Apply found no field to reject, so writing is what remains. The name
            // passed is the one in the dialog, which after a rename differs from the selected one.
            SaveCatalog(*m_catalog, id == 10177 ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT, dialog.Edit().name);
            // Runs whether or not the save succeeded, so the table follows the catalogue in
            // memory.
            FillList();
        }
        return;
    }
    if (id == 10179) {
        // Refused before the question.
        if (RefuseServiceChange(HIST_DELETE_ATTEMPT, name, ServicesCatalog::ChangeRefusal(name)))
            return;
        // Any answer other than PROMPT_YES leaves the catalogue unchanged.
        if (promptQuestion("Confirm Service Delete", "Are you sure you want to delete the service \"" + name + "\" ?",
                           PromptButtons::YesNo, PROMPT_NO) != PROMPT_YES)
            return;
        // Removed in memory before the save, so that the catalogue is written without the service.
        m_catalog->Remove(name);
        SaveCatalog(*m_catalog, HIST_DELETE_ATTEMPT, name);
        FillList();
    }
}

void CServices::OnColumnClick(int column)
{
    // Must be computed before m_sortColumn changes. With column 1 sorted ascending, a click on 1
    // gives descending and another click ascending again; a click on column 2 starts ascending
    // whatever the direction was.
    m_ascending = !(column == m_sortColumn && m_ascending);
    m_sortColumn = column;
    Sort();
}

// The menu is a child of the view, but the caller should release it after use, or one more menu
// would stay with the view at each right click.
QMenu* CServices::ContextMenu()
{
    auto* menu = new QMenu(this);
    const std::pair<const char*, int> entries[] = {{"New...", 10177}, {"Edit...", 10178}, {"Delete", 10179}};
    for (const auto& [text, id] : entries) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        // The data value is a second number beside the command id; triggering the action uses the
        // captured id and does not read it.
        action->setData(id == 10177 ? 32962 : id == 10178 ? 32961 : 32963);
        // The init capture copies id, as the lambda runs after the loop variable is gone and,
        // before C++20, a structured binding cannot be captured by its plain name.
        connect(action, &QAction::triggered, this, [this, id = id] { DoCommand(id); });
    }
    return menu;
}

bool CServices::eventFilter(QObject* watched, QEvent* event)
{
    // The first press of the double click has already selected the row under the cursor, so Edit
    // acts on that row. Returning true keeps the table from handling the event as well.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        DoCommand(10178);
        return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        QMenu* menu = ContextMenu();
        // Blocks until the menu closes, and a chosen command runs from within this call. The menu
        // is therefore released only afterwards, and through the event loop.
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        menu->deleteLater();
        return true;
    }
    // Only key presses sent to the table count, so Delete typed in another widget removes no
    // service.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DoCommand(10179);
        return true;
    }
    return CNavView::eventFilter(watched, event);
}
