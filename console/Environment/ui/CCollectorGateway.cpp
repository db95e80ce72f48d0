/*
 * Lists the gateways in a five-column table and edits one gateway at a time in a modal dialog. The
 * view keeps no gateway objects: it reads the rows afresh on each fill and identifies the chosen
 * gateway by the text in column 0. Toolbar commands, the popup, a double click and the Delete key
 * lead to RunGatewayDialog or to an env delete function. FillGatewayList then rebuilds the table,
 * applies the last sort again and selects a row by its position. The dialog only moves text
 * between its edits and its model, whose outcome decides whether OK closes it.
 */
#include "console/Environment/ui/CCollectorGateway.h"

#include "common/config/ConfRights.h"
#include "console/frame/ui/ReadOnlyForm.h"

#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/frame/CommandGate.h"
#include "console/frame/ui/DialogHelpers.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/SortListCtrl.h"

#include "common/platform/Prompt.h"
#include "console/frame/ui/HelpTopic.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

void NoSelection()
{
    promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
}

} // namespace

// ---- dialog ---------------------------------------------------------------------------------

CGatewayDlg::CGatewayDlg(const EnvironmentContext& context, const QString& caption, const std::string& name,
                         QWidget* parent)
    : QDialog(parent)
    , m_model(name.empty() ? std::make_unique<env::GatewayDialogModel>(context)
                           : std::make_unique<env::GatewayDialogModel>(context, name))
    , m_name(new QLineEdit(this))
    , m_address(new QLineEdit(this))
    , m_port(new QLineEdit(this))
    , m_comment(new QLineEdit(this))
    , m_location(new QLineEdit(this))
{
    setWindowTitle(caption);
    m_name->setMaxLength(127);
    m_address->setMaxLength(127);
    SetAddressValidator(m_address);
    m_port->setMaxLength(127);
    // The pattern lets through digits only, but also an empty field, and it sets no upper limit on
    // the number: "99999" can be typed. Anything stricter has to come from the model when OK is
    // pressed.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    m_comment->setMaxLength(255);
    m_location->setMaxLength(255);
    auto* form = new QFormLayout;
    form->addRow(tr("Gateway Name :"), m_name);
    form->addRow(tr("IP Address :"), m_address);
    form->addRow(tr("Syslog Destination Port :"), m_port);
    form->addRow(tr("Comment :"), m_comment);
    form->addRow(tr("Location :"), m_location);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // OK goes to OnOK and not straight to accept(), because the model may turn the form down and
    // the dialog must then stay open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CGatewayDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(QDialog::Rejected); });
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CGatewayDlg::OnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The edits are listed as name, address, port, comment, location, the same order OnOK uses;
    // both places must agree or values land in the wrong field.
    HostFormFields{m_name, m_address, m_port, m_comment, m_location}.Show(m_model->Initial());
    // A profile that may only view the gateway sees it and can only close the dialog.
    if (!name.empty())
        ShowReadOnlyUnless(*this, env::EntryLevel(context, env::kGatewayList, name) >= 2, context.profile,
                           conf_EntryText(env::kGatewayList, name));
    if (parent)
        CenterWindowOnParent(this, false);
}

CGatewayDlg::~CGatewayDlg() = default;

// Reads the edits into a form and hands it to the model. If the outcome does not ask to close, the
// dialog stays open with the typed text intact and the focus moves to the field the outcome names.
void CGatewayDlg::OnOK()
{
    const HostFormFields fields{m_name, m_address, m_port, m_comment, m_location};
    env::GatewayForm form;
    fields.Read(form);
    const env::DialogOutcome outcome = m_model->Ok(form);
    if (outcome.close)
        done(QDialog::Accepted);
    else
        fields.Focus(outcome.focus);
}

void CGatewayDlg::OnHelp()
{
    OpenHelpTopic(m_model->IsEdit() ? QStringLiteral("gateways2.htm") : QStringLiteral("gateways1.htm"));
}

// An empty name means a new gateway, any other name an edit, and each has its own refusal before
// the dialog is built. A result of 0 means that the dialog never opened, so callers that test it
// leave their list and its selection alone.
int RunGatewayDialog(QWidget* owner, const QString& caption, const std::string& name)
{
    // A new gateway, from the toolbar or the list's menu: refused before the dialog opens to a
    // profile that may not add gateways.
    if (name.empty() && RefuseCommand(10231, {}))
        return 0;
    if (!name.empty() && env::RefuseHiddenEntry(AppEnvironmentContext(), env::kGatewayList, name))
        return 0;
    CGatewayDlg dialog(AppEnvironmentContext(), caption, name, owner);
    RunModal(dialog);
    return 1;  // OK and Cancel alike: the caller refills
}

// ---- view -----------------------------------------------------------------------------------

CCollectorGateway::CCollectorGateway(QWidget* parent) : CNavView(parent), m_list(new QTableWidget(0, 5, this))
{
    setObjectName(QStringLiteral("CCollectorGateway"));
    m_list->setHorizontalHeaderLabels({"Name", "IP Address", "Syslog Destination Port", "Location", "Comment"});
    // These widths show only until the first fill that finds rows, which fits the columns to their
    // contents.
    const int widths[] = {135, 120, 160, 120, 319};
    for (int c = 0; c < 5; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The table has the keyboard focus, so its key presses reach this view only through the
    // filter; eventFilter picks out the Delete key.
    m_list->installEventFilter(this);
    connect(m_list, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("New..."))->setData(32823);
        menu.addAction(QStringLiteral("Edit..."))->setData(32824);
        menu.addAction(QStringLiteral("Delete"))->setData(32825);
        // The signal gives the position in viewport coordinates, below the header, so it is the
        // viewport that maps it to the screen.
        QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
        OnPopupCommand(chosen ? chosen->data().toInt() : 0);
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnDoubleClick(); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CCollectorGateway::OnColumnClick);
}

CCollectorGateway::~CCollectorGateway() = default;

void CCollectorGateway::resizeEvent(QResizeEvent* event)
{
    CNavView::resizeEvent(event);
    m_list->setGeometry(rect().adjusted(0, 2, 0, 0));
}

void CCollectorGateway::OnInitialUpdate()
{
    FillGatewayList(0);
}

void CCollectorGateway::OnUpdate()
{
    FillGatewayList(m_row);
}

// The key of a row as bytes, cut to 127 characters, the same limit the dialog sets for the name.
// Returns an empty string for a negative row or a missing cell, which callers treat as no
// selection.
std::string CCollectorGateway::Name(int row) const
{
    const QTableWidgetItem* item = row >= 0 ? m_list->item(row, 0) : nullptr;
    return item ? QStringToBytes(item->text().left(127)) : std::string();
}

// Returns -1 without a selection. A selected row yields an item for each of its cells, and all of
// these carry the same row; if several rows are selected, only the row of the first item counts.
int CCollectorGateway::SelectedRow() const
{
    const QList<QTableWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : items.front()->row();
}

std::string CCollectorGateway::SelectedName() const
{
    return Name(SelectedRow());
}

// Rebuilds the table and selects `row`, a position in the displayed order and not a gateway, so
// another gateway may be selected if the order has changed. A negative row clears the selection
// and sets m_row to 0.
void CCollectorGateway::FillGatewayList(int row)
{
    const EnvironmentContext& context = AppEnvironmentContext();
    const std::vector<env::GatewayRow> rows = env::ReadGatewayRows(context);
    // The old rows go even when nothing was read. In that case the return below leaves m_row as it
    // was, so a later OnUpdate still asks for the earlier position.
    m_list->setRowCount(0);
    if (rows.empty())
        return;
    m_list->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const env::GatewayRow& r = rows[i];
        const bool viewOnly = env::IsViewOnly(context, env::kGatewayList, r.name);
        const std::string cells[] = {r.name, r.ip, r.port, r.location, r.comment};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(BytesToQString(cells[c]));
            if (viewOnly)
                item->setForeground(ViewOnlyColour());
            if (c == 0) {
                item->setIcon(ProgramIcon(10099));
                // Keeps the position in the order in which the rows were read, before the sort
                // below.
                item->setData(Qt::UserRole, static_cast<int>(i));
            }
            m_list->setItem(static_cast<int>(i), c, item);
        }
    }
    m_list->resizeColumnsToContents();
    // Must come before the selection, because `row` counts in sorted order. Until a header has
    // been clicked the rows stay in the order they were read.
    if (m_sorted)
        SortListCtrl(m_sortColumn, m_ascending ? 1 : 0, m_list, false);
    // Keeps the selection at the end when the last row has gone: with five rows and row 4 deleted,
    // four remain and row 3 is selected.
    if (row >= m_list->rowCount())
        row = m_list->rowCount() - 1;
    m_row = std::max(row, 0);
    if (row >= 0) {
        m_list->selectRow(row);
        m_list->scrollToItem(m_list->item(row, 0));
    } else {
        m_list->clearSelection();
    }
}

bool CCollectorGateway::DeleteGateway(const std::string& name)
{
    return env::DeleteGateway(AppEnvironmentContext(), name, false);
}

// Also reached with row -1, from a double click without a selection; Name then returns an empty
// string and the message is shown. The list is refilled after Cancel too, since RunGatewayDialog
// returns 1 for both buttons.
void CCollectorGateway::EditRow(int row)
{
    const std::string name = Name(row);
    if (name.empty()) {
        promptMessage("", "No selected item");
        return;
    }
    // A gateway the profile may only view opens read-only and records nothing (RunGatewayDialog).
    if (RunGatewayDialog(this, QStringLiteral("Gateway Edit"), name))
        FillGatewayList(row);
}

// Returns true for the three commands handled here, even if the dialog was refused or the deletion
// failed, and false for others. Edit and Delete act on the name in `arg`; the selected row serves
// only to restore the position afterwards.
bool CCollectorGateway::OnRoutedCommand(int op, const std::string& arg)
{
    switch (op) {
    case 10231:
        RunGatewayDialog(this, QStringLiteral("Gateway New"), {});
        FillGatewayList(m_row);
        return true;
    case 10232: {  // the frame checked the selection and the level
        // Taken before the refill, which removes all rows and with them the selection.
        const int row = SelectedRow();
        if (RunGatewayDialog(this, QStringLiteral("Gateway Edit"), arg))
            FillGatewayList(row);
        return true;
    }
    case 10233: {  // the frame asked for the confirmation
        const int row = SelectedRow();
        DeleteGateway(arg);
        FillGatewayList(row);
        return true;
    }
    default:
        return false;
    }
}

// Unlike OnRoutedCommand it gets no name, so it takes the gateway from the selection. New is the
// one command that may run without a selected row; the name is then empty and is not used.
void CCollectorGateway::OnPopupCommand(int command)
{
    const int row = SelectedRow();
    if (row < 0 && command != 32823) {
        NoSelection();
        return;
    }
    const std::string name = Name(row);
    switch (command) {
    case 32823:
        if (RunGatewayDialog(this, QStringLiteral("Gateway New"), {}))
            FillGatewayList(m_row);
        break;
    case 32824:
        EditRow(row);
        break;
    case 32825:
        if (name.empty()) {
            NoSelection();
            return;
        }
        // The profile's level is checked before the question.
        env::DeleteGatewayAskYesNo(AppEnvironmentContext(), name);
        break;
    default:  // closed without a choice
        break;
    }
    // Runs after New and Edit as well, which have already refilled the list, so this fill decides
    // the final selection: the row that was selected when the command began. After New without a
    // selection `row` is -1, and a list with rows ends up with none selected.
    FillGatewayList(row);
}

void CCollectorGateway::OnDoubleClick()
{
    EditRow(SelectedRow());
}

// Asks with OK and Cancel, and refills only when the delete function returns true, so otherwise
// the table and its selection stay untouched.
void CCollectorGateway::OnDeleteKey()
{
    const int row = SelectedRow();
    if (row < 0) {
        NoSelection();
        return;
    }
    if (env::DeleteGatewayAskOkCancel(AppEnvironmentContext(), Name(row)))
        FillGatewayList(row);
}

// A click on another column sorts ascending, a repeated click turns the order round: from column
// 0, a click on column 2 gives ascending and a second one descending. m_sorted stays set from then
// on, so each later fill repeats this sort.
void CCollectorGateway::OnColumnClick(int column)
{
    m_ascending = column != m_sortColumn || !m_ascending;
    m_sortColumn = column;
    m_sorted = true;
    SortListCtrl(column, m_ascending ? 1 : 0, m_list, false);
}

// Returning true consumes the Delete key so that the table does not handle it as well. Other
// events pass on unchanged.
bool CCollectorGateway::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnDeleteKey();
        return true;
    }
    return CNavView::eventFilter(watched, event);
}
