/*
 * Edits a caller's list of actions through one form and one table. Table row i shows entry i, so
 * adding, replacing and deleting change the vector and the table together. The action types share
 * three text inputs, which OnTypeChanged relabels and empties; code that loads an action therefore
 * calls it first and sets the texts afterwards. m_editIndex decides what OnOK does with the form:
 * LoadEntry points it at an entry to overwrite, and BackToAdding sets it to -1 so that the next
 * one is appended.
 */
#include "console/alerts/ui/CAddActionDlg.h"

#include "common/platform/InputFiles.h"

#include "common/platform/NameCheck.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {


} // namespace

// The vector is held by reference and must outlive the dialog. Close only rejects the dialog; it
// does not undo entries already added, changed or deleted. The signals are connected before the
// lists are filled, so the filling code below has to block them where a slot would run too early.
CAddActionDlg::CAddActionDlg(std::vector<ActionForm>& entries, int editIndex, AlertActionContext saved,
                             QWidget* parent)
    : QDialog(parent), m_entries(entries), m_context(std::move(saved))
{
    setWindowTitle("Add Action");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_saved = new QComboBox(this);
    m_name = new QLineEdit(this);
    m_desc = new QLineEdit(this);
    m_type = new QComboBox(this);
    // The item order must follow the AT_ values: the combo index is stored as the action's type in
    // OnOK and indexes the label table in OnTypeChanged.
    m_type->addItems({"Email", "Net Send", "Command", "PopUp", "No Action"});
    m_notify = new QCheckBox("Display Window", this);
    form->addRow(" Saved Actions", m_saved);
    form->addRow(" Name", m_name);
    form->addRow(" Description", m_desc);
    form->addRow(" Type", m_type);
    form->addRow(QString(), m_notify);
    layout->addLayout(form);
    m_group = new QGroupBox("Email", this);
    auto* fields = new QGridLayout(m_group);
    m_firstLabel = new QLabel("Address", m_group);
    m_first = new QLineEdit(m_group);
    m_browse = new QPushButton("Browse", m_group);
    m_secondLabel = new QLabel("Subject", m_group);
    m_second = new QLineEdit(m_group);
    m_thirdLabel = new QLabel("Body", m_group);
    m_third = new QPlainTextEdit(m_group);
    fields->addWidget(m_firstLabel, 0, 0);
    fields->addWidget(m_first, 0, 1);
    fields->addWidget(m_browse, 0, 2);
    fields->addWidget(m_secondLabel, 1, 0);
    fields->addWidget(m_second, 1, 1, 1, 2);
    fields->addWidget(m_thirdLabel, 2, 0);
    fields->addWidget(m_third, 2, 1, 1, 2);
    layout->addWidget(m_group);
    m_list = new QTableWidget(0, 3, this);
    m_list->setHorizontalHeaderLabels({"Name", "Type", "Comment"});
    m_list->setColumnWidth(0, 130);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 100);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter watches the table alone, so the Delete key removes an action only when the table
    // receives it and still edits text in the input fields.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton("Add", this);
    // As the default button it also answers Enter typed in a line edit, so Enter adds the action,
    // or stores it while one is being edited.
    m_add->setDefault(true);
    auto* close = new QPushButton("Close", this);
    auto* remove = new QPushButton("Delete", this);
    buttons->addWidget(m_add);
    buttons->addWidget(close);
    buttons->addWidget(remove);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int t) { OnTypeChanged(t); });
    connect(m_saved, &QComboBox::currentIndexChanged, this, [this] { OnSavedActionChanged(); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { LoadEntry(row); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const std::string start = HasApp() ? theApp().ResultPath : std::string();
        if (auto file = promptChooseInputFile("Open executable file from", "All Files(*.*)|*.*||", start))
            m_first->setText(BytesToQString(*file));
    });

    {
        // The blank first item means that no saved action is chosen, and ResetForm relies on it
        // being at index 0. Adding it to an empty combo selects it, which without the blocker
        // would run OnSavedActionChanged during construction.
        const QSignalBlocker block(m_saved);
        m_saved->addItem(QString());
        // Without a root there is no store to list, and the combo keeps just its blank item.
        if (m_context.root)
            for (const AlertActionRow& row : ListAlertActions(m_context))
                m_saved->addItem(BytesToQString(row.name));
    }
    m_list->setRowCount(static_cast<int>(m_entries.size()));
    // Rows filled here spell the popup type "Popup"; rows written later by OnOK pass false and
    // show the name that ActionTypeName gives.
    for (size_t i = 0; i < m_entries.size(); ++i)
        FillRow(static_cast<int>(i), m_entries[i], true);
    ResetForm();
    // An index outside the list leaves the dialog in adding mode. The test is made here because
    // LoadEntry would answer such an index with a warning box.
    if (editIndex >= 0 && static_cast<size_t>(editIndex) < m_entries.size())
        LoadEntry(editIndex);
}

// The row must already exist, so callers raise the row count first. The table owns the items it is
// given and deletes those they replace, so refilling a row after an edit needs no cleanup.
void CAddActionDlg::FillRow(int row, const ActionForm& e, bool popupSpelling)
{
    std::string type(ActionTypeName(e.type));
    if (popupSpelling && e.type == AT_POPUP)
        type = "Popup";
    m_list->setItem(row, 0, new QTableWidgetItem(BytesToQString(e.name)));
    m_list->setItem(row, 1, new QTableWidgetItem(BytesToQString(type)));
    m_list->setItem(row, 2, new QTableWidgetItem(BytesToQString(e.comment)));
}

// Returns the form to a blank Email action without touching m_editIndex or the table. Both combos
// are blocked: the saved one so that OnSavedActionChanged is not entered again, the type one so
// that OnTypeChanged runs exactly once, through the direct call. That call is needed because a
// combo already on Email would send no signal and the old texts would stay.
void CAddActionDlg::ResetForm()
{
    {
        const QSignalBlocker block(m_saved);
        m_saved->setCurrentIndex(0);
    }
    {
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(AT_EMAIL);
    }
    OnTypeChanged(AT_EMAIL);
    m_notify->setChecked(true);
    m_name->clear();
    m_desc->clear();
}

void CAddActionDlg::OnTypeChanged(int type)
{
    // A direct call from a loader finds the combo still on the old type. It is moved with signals
    // blocked, as its signal would run this method a second time.
    if (m_type->currentIndex() != type) {
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(type);
    }
    // The texts are dropped on every call, even if the type stays the same, so anything set before
    // this call is lost.
    m_first->clear();
    m_second->clear();
    m_third->clear();
    struct Labels {
        const char* first;
        const char* second;
        const char* third;
    };
    // Indexed by type. A null label hides both the label and its input: Command shows "Execute"
    // and "Parameters" and no third field, while No Action hides all three.
    static const Labels labels[] = {{"Address", "Subject", "Body"},
                                    {"Host", nullptr, "Message"},
                                    {"Execute", "Parameters", nullptr},
                                    {"Title", nullptr, "Message"},
                                    {nullptr, nullptr, nullptr}};
    // A type outside the known range uses the No Action row, which keeps the index inside the
    // table and hides the inputs.
    const Labels& l = labels[type >= AT_EMAIL && type <= AT_NO_ACTION ? type : AT_NO_ACTION];
    m_group->setTitle(m_type->itemText(type));
    m_firstLabel->setVisible(l.first);
    m_first->setVisible(l.first);
    m_secondLabel->setVisible(l.second);
    m_second->setVisible(l.second);
    m_thirdLabel->setVisible(l.third);
    m_third->setVisible(l.third);
    m_firstLabel->setText(l.first ? l.first : "");
    m_secondLabel->setText(l.second ? l.second : "");
    m_thirdLabel->setText(l.third ? l.third : "");
    m_browse->setVisible(type == AT_COMMAND);
    // Only a proposal: the loaders set the stored host after this call and so replace it.
    if (type == AT_NET_SEND)
        m_first->setText(BytesToQString(FirstLocalIpv4Address()));
}

// Fills the form from a stored action, or just clears it when the blank item is chosen.
// m_editIndex stays as it is, so during an edit the loaded values overwrite the edited entry at
// the next OK.
void CAddActionDlg::OnSavedActionChanged()
{
    const QString chosen = m_saved->currentText();
    {
        // ResetForm also sets this combo back to blank, so the choice is kept in a local and
        // restored. The blocker inside ResetForm puts back the state it found, which leaves this
        // outer block in force for setCurrentText.
        const QSignalBlocker block(m_saved);
        ResetForm();
        m_saved->setCurrentText(chosen);
    }
    if (chosen.isEmpty() || !m_context.root)
        return;
    std::string name = QStringToBytes(chosen);
    // The combo holds converted text. Comparing converted names finds the row's original bytes,
    // which matters if converting back would not reproduce them; the converted name serves when no
    // row matches.
    for (const AlertActionRow& row : ListAlertActions(m_context))
        if (BytesToQString(row.name) == chosen)
            name = row.name;
    ActionForm a;
    // When loading fails, the form stays blank while the combo still shows the chosen name.
    if (!LoadAlertAction(m_context, name, a))
        return;
    OnTypeChanged(a.type);
    m_name->setText(BytesToQString(a.name));
    m_notify->setChecked(a.notify);
    m_desc->setText(BytesToQString(a.comment));
    switch (a.type) {
    case AT_EMAIL:
        m_first->setText(BytesToQString(a.email));
        m_second->setText(BytesToQString(a.subject));
        m_third->setPlainText(BytesToQString(a.body));
        break;
    case AT_NET_SEND:
        m_first->setText(BytesToQString(a.host));
        m_third->setPlainText(BytesToQString(a.netMessage));
        break;
    case AT_COMMAND:
        m_first->setText(BytesToQString(a.path));
        m_second->setText(BytesToQString(a.params));
        break;
    case AT_POPUP:
        m_first->setText(BytesToQString(a.title));
        m_third->setPlainText(BytesToQString(a.popupMessage));
        break;
    default: break;
    }
}

// Copies an entry into the form and switches to editing. The entry itself stays unchanged until
// OnOK writes it back.
void CAddActionDlg::LoadEntry(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    const ActionForm& e = m_entries[static_cast<size_t>(index)];
    OnTypeChanged(e.type);
    m_name->setText(BytesToQString(e.name));
    m_notify->setChecked(e.notify);
    m_desc->setText(BytesToQString(e.comment));
    switch (e.type) {
    case AT_EMAIL:
        m_first->setText(BytesToQString(e.email));
        m_second->setText(BytesToQString(e.subject));
        m_third->setPlainText(BytesToQString(e.body));
        break;
    case AT_NET_SEND:
        m_first->setText(BytesToQString(e.host));
        m_third->setPlainText(BytesToQString(e.netMessage));
        break;
    case AT_COMMAND:
        m_first->setText(BytesToQString(e.path));
        m_second->setText(BytesToQString(e.params));
        break;
    case AT_POPUP:
        m_first->setText(BytesToQString(e.title));
        m_third->setPlainText(BytesToQString(e.popupMessage));
        break;
    default: break;
    }
    m_editIndex = index;
    m_add->setText("OK");
    setWindowTitle("Edit Action");
}

void CAddActionDlg::BackToAdding()
{
    m_editIndex = -1;
    m_add->setText("Add");
    setWindowTitle("Add Action");
}

// Stores the form as a new or a replaced entry and leaves the dialog open for the next one. All
// checks come before the first change, so a refused name leaves the list, the table and the form
// as they were.
void CAddActionDlg::OnOK()
{
    const std::string name = TrimBlanks(QStringToBytes(m_name->text()));
    if (name.empty()) {
        promptMessage("Tessaron", "Please enter a name");
        return;
    }
    if (!IsNameText(name, NameKind::Entry)) {
        promptMessage("Tessaron", "Invalid character in Alert name", PromptIcon::Error);
        return;
    }
    // Starts from a default ActionForm, and the switch copies just the fields of the chosen type.
    // An entry changed from Email to Command therefore does not keep its old address, subject or
    // body.
    ActionForm e;
    e.name = name;
    e.notify = m_notify->isChecked();
    e.comment = QStringToBytes(m_desc->text());
    e.type = m_type->currentIndex();
    switch (e.type) {
    case AT_EMAIL:
        e.email = QStringToBytes(m_first->text());
        e.subject = QStringToBytes(m_second->text());
        e.body = QStringToBytes(m_third->toPlainText());
        break;
    case AT_NET_SEND:
        e.host = QStringToBytes(m_first->text());
        e.netMessage = QStringToBytes(m_third->toPlainText());
        break;
    case AT_COMMAND:
        e.path = QStringToBytes(m_first->text());
        e.params = QStringToBytes(m_second->text());
        break;
    case AT_POPUP:
        e.title = QStringToBytes(m_first->text());
        e.popupMessage = QStringToBytes(m_third->toPlainText());
        break;
    default: break;
    }
    // With two entries, index 1 overwrites the second, while -1 appends a third: the row count
    // becomes 3 and row 2 is filled.
    if (m_editIndex < 0 || static_cast<size_t>(m_editIndex) >= m_entries.size()) {
        m_entries.push_back(e);
        m_list->setRowCount(static_cast<int>(m_entries.size()));
        FillRow(static_cast<int>(m_entries.size()) - 1, e, false);
    } else {
        m_entries[static_cast<size_t>(m_editIndex)] = e;
        FillRow(m_editIndex, e, false);
    }
    ResetForm();
    BackToAdding();
}

// Reached from the Delete button and from the Delete key in the table.
void CAddActionDlg::OnDelete()
{
    const int row = m_list->currentRow();
    // A table can have a current row with nothing selected, so both are tested before a row is
    // taken as the user's choice.
    if (row < 0 || m_list->selectedItems().isEmpty()) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    if (promptQuestion("Confirm Action Delete", "Are you sure you want to delete this action ?", PromptButtons::YesNo,
                       PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    if (static_cast<size_t>(row) < m_entries.size())
        m_entries.erase(m_entries.begin() + row);
    m_list->removeRow(row);
    // If the edited entry goes, its values stay in the form and the next Add appends them as a new
    // entry. If an earlier one goes, the index moves down: editing 3 and deleting 1 leaves 2.
    if (row == m_editIndex)
        BackToAdding();
    else if (m_editIndex > row)
        --m_editIndex;  // the edit stays on its entry
}

bool CAddActionDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Returning true consumes the key, so the table does not handle it as well; other events
        // go on to the base class.
        OnDelete();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
