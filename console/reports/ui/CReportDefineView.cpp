/*
 * Runs the form on which a report definition is composed, saved and generated. The item dialogs
 * hand back nodes that are stored in m_model.items, and table row N shows item N, so every add,
 * removal or move is made on both sides. Name, comment and PDF choice stay in the widgets until
 * TakeForm copies them into the model, which saving and generating do before they use it.
 * m_composing marks unsaved work; filling the widgets raises it through their signals, so clearing
 * and loading reset it as one of their last steps. Reads and changes of the report list run inside
 * GodLock scopes.
 */
#include "console/reports/ui/CReportDefineView.h"

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/ConfVisible.h"
#include "common/config/GodGlobals.h"
#include "common/config/WrittenChange.h"
#include "common/platform/NamedSync.h"
#include "common/platform/PathName.h"
#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/CommandGate.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "common/config/ConfRights.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ui/CAppearanceSettingsDlg.h"
#include "console/reports/ui/CDiagramItemDlg.h"
#include "console/reports/ui/CTableItemDlg.h"
#include "console/reports/ui/CMainReportView.h"
#include "console/reports/ui/CNoteItemDlg.h"
#include "console/reports/ui/CPictureItemDlg.h"
#include "console/reports/ui/CReportGenerationDlg.h"
#include "console/reports/ui/CReportsList.h"
#include "common/config/ConfRights.h"
#include "console/frame/ui/NameText.h"
#include "common/config/GodValues.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <ctime>

namespace {

// Gives the fallback in three cases: the node is not a map, the key is missing, or its value is
// not an integer.
int IntOf(const GodNode& node, std::string_view key, int fallback)
{
    const GodNode* c = node.is_smp() ? node.find_child(key) : nullptr;
    return c && c->is_int() ? c->int_value() : fallback;
}

// Does nothing when there is no application object or no history, so the handlers can call it
// without checking first.
void AddHistory(int action, const std::string& name)
{
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(action, "reports", name.c_str());
}

// The pointer leads into the live tree, so callers take GodLock before the call and keep it while
// they use the result. It is null when there is no process tree or no list yet; the list is not
// created here.
GodNode* ReportList()
{
    return g_processTree && g_processTree->is_smp() ? g_processTree->find_child("Report_List") : nullptr;
}

// An item without an image number reaches this as 0, the fallback ShowRow passes, and gets the
// default icon.
QIcon RowIcon(int image)
{
    QStyle* style = QApplication::style();
    switch (image) {
    case 2: return style->standardIcon(QStyle::SP_FileDialogContentsView);   // note
    case 4: return style->standardIcon(QStyle::SP_DesktopIcon);              // picture
    default: return style->standardIcon(QStyle::SP_FileDialogDetailedView);  // diagram, table
    }
}

// Points to the view built last and does not own it. The constructor sets it and the destructor
// clears it.
CReportDefineView* g_liveDefineView = nullptr;

} // namespace

CReportDefineView::~CReportDefineView()
{
    // A view built later may have taken the pointer over already. Clearing it without this test
    // would hide that view's unsaved work from UnsavedWork.
    if (g_liveDefineView == this)
        g_liveDefineView = nullptr;
}

std::vector<std::string> CReportDefineView::UnsavedWork()
{
    if (!g_liveDefineView || !g_liveDefineView->IsComposing())
        return {};
    return {"the report \"" + g_liveDefineView->ComposedName() + "\" being defined (Reports, Define)"};
}

CReportDefineView::CReportDefineView(QWidget* parent)
    : QWidget(parent),
      m_name(new QComboBox(this)),
      m_comment(new QPlainTextEdit(this)),
      m_items(new QTableWidget(0, 3, this)),
      m_pdf(new QCheckBox(QStringLiteral("Save as PDF"), this))
{
    m_name->setEditable(true);
    // Pressing Enter on a new name must not add it to the drop-down, which lists only the stored
    // definitions put there by FillNames.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_comment->setMaximumHeight(80);

    auto* definition = new QGroupBox(QStringLiteral("Report Definition"), this);
    auto* defLayout = new QVBoxLayout(definition);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral(" Name"), definition));
    nameRow->addWidget(m_name, 1);
    defLayout->addLayout(nameRow);
    auto* commentRow = new QHBoxLayout;
    commentRow->addWidget(new QLabel(QStringLiteral(" Comment"), definition));
    commentRow->addWidget(m_comment, 1);
    defLayout->addLayout(commentRow);

    auto* content = new QGroupBox(QStringLiteral("Report Content"), this);
    auto* contentLayout = new QHBoxLayout(content);
    auto* moves = new QVBoxLayout;
    auto* up = new QToolButton(content);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(QStringLiteral("moveUp"));
    auto* down = new QToolButton(content);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(QStringLiteral("moveDown"));
    moves->addStretch();
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch();
    contentLayout->addLayout(moves);
    m_items->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Title"), QStringLiteral("Source")});
    m_items->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_items->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_items->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are only a picture of the item nodes. Typing into a cell would change the text
    // shown and leave the node as it was, so changes go through the item dialogs.
    m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_items->setShowGrid(true);
    m_items->verticalHeader()->hide();
    m_items->setIconSize(QSize(16, 16));
    contentLayout->addWidget(m_items, 1);
    auto* buttons = new QVBoxLayout;
    // Captures the constructor's locals by reference, so it can only be used within the
    // constructor. The button is returned for callers that still have to set something on it, as
    // Edit does.
    auto addButton = [&](const char* text, const char* id, auto slot) {
        auto* b = new QPushButton(QString::fromLatin1(text), content);
        b->setObjectName(QString::fromLatin1(id));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    addButton("Add Diagram", "addDiagram", &CReportDefineView::OnAddDiagram);
    addButton("Add Table", "addTable", &CReportDefineView::OnAddTable);
    addButton("Add Note", "addNote", &CReportDefineView::OnAddNote);
    addButton("Add Picture", "addPicture", &CReportDefineView::OnAddPicture);
    buttons->addSpacing(12);
    // Edit opens the selected item; for a report the profile may only view, read-only.
    addButton("Edit", "edit", &CReportDefineView::OnEditItem)->setProperty("tessReadOnlyKeep", true);
    addButton("Remove", "remove", &CReportDefineView::OnRemoveItem);
    buttons->addStretch();
    addButton("Appearance Settings...", "appearance", &CReportDefineView::OnAppearance);
    buttons->addWidget(m_pdf);
    contentLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(definition);
    layout->addWidget(content, 1);

    connect(up, &QToolButton::clicked, this, [this] { MoveItem(-1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveItem(1); });
    // The clicked row and column are dropped, because OnEditItem works on the selected row.
    connect(m_items, &QTableWidget::cellDoubleClicked, this, [this] { OnEditItem(); });
    // A stored name chosen in the box (or typed and Enter, any case) shows that definition, but
    // never in place of a composed one unasked: No keeps the form and the typed name.
    // The box shows the listed name before it says which was chosen: what the person typed is
    // kept aside as they type it.
    connect(m_name->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { m_typedName = text; });
    // The stored name is read from the item's data, where FillNames put its exact bytes, and not
    // from the text displayed. When nothing was typed, the name to go back to is the model's: with
    // "Weekly" loaded, picking "Monthly" and answering No puts "Weekly" back in the box.
    connect(m_name, &QComboBox::activated, this, [this](int index) {
        const std::string chosen = m_name->itemData(index).toByteArray().toStdString();
        const QString typed = m_typedName.isEmpty() ? BytesToQString(m_model.name) : m_typedName;
        // One Enter is one choice: the box says it once as Return is pressed and again as the
        // editing ends, once the kept text differs from the listed one.
        if (m_keptFromChoice) {
            m_name->setEditText(typed);
            return;
        }
        // The composed name is passed in because the box already shows the chosen one at this
        // point. The overload without it would read the box and name the wrong report in the
        // question.
        if (!MayReplaceComposed("the stored report \"" + chosen + "\"", typed.toStdString())) {
            m_keptFromChoice = true;
            m_name->setEditText(typed);
            // The zero timer fires once control is back in the event loop. A second signal from
            // the same Enter is therefore swallowed without a question, while a later choice asks
            // again.
            QTimer::singleShot(0, this, [this] { m_keptFromChoice = false; });
            return;
        }
        LoadDefinition(chosen);
    });
    // This also fires when the code itself fills the comment, not only when a person types.
    // ClearDefinition and LoadDefinition therefore reset the flag after they have set the widgets.
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] { m_composing = true; });
    connect(m_pdf, &QCheckBox::toggled, this, [this] { m_composing = true; });
    m_items->installEventFilter(this);
    // Comes after all widgets and connections are made, because it writes to them and then resets
    // m_composing. It already uses m_clock, so a clock set after construction counts only from the
    // next name proposed.
    ClearDefinition();
    g_liveDefineView = this;
}

std::string CReportDefineView::InstallPath() const
{
    return HasApp() ? theApp().InstallPath : std::string();
}

void CReportDefineView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A new definition left untouched since the view proposed its name gets a name of now: the
    // proposal is made when the user comes to define a report, not when the view was built.
    if (m_model.items.empty() && !m_proposedName.empty() && m_name->currentText() == BytesToQString(m_proposedName) &&
        m_comment->toPlainText().isEmpty()) {
        // Both names are set together, so that the next showing compares the box with this newer
        // proposal. For example, a form proposed at 09:00 and first shown at 14:30 takes the 14:30
        // name, and can be renewed again later if it is still untouched.
        m_model.name = m_proposedName = ReportDefinitionModel::DefaultName(m_clock());
        m_name->setEditText(BytesToQString(m_model.name));
    }
    // Refilled at each showing, so definitions stored or removed in the meantime are reflected in
    // the box.
    FillNames();
    m_name->setFocus();
    // Puts the cursor behind the name without selecting it, so typing extends the name instead of
    // replacing it.
    if (QLineEdit* edit = m_name->lineEdit())
        edit->end(false);
}

bool CReportDefineView::eventFilter(QObject* watched, QEvent* event)
{
    // Lets the Delete key in the table act like the Remove button, question included. Returning
    // true keeps the table from handling the key as well; other events go on as usual.
    if (watched == m_items && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OnRemoveItem();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CReportDefineView::FillNames()
{
    // Clearing an editable combo box empties its text, and adding the first entry makes that entry
    // current. The text is therefore saved here and written back at the end, or showing the page
    // would rename the report being composed.
    const QString kept = m_name->currentText();
    m_name->clear();
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        // The definitions the profile may view, as the list shows them (the one level-filtered
        // reading): a hidden one is neither offered nor loaded by its typed name.
        if (const GodNode* list = ReportList(); list && list->smp_map())
            for (const std::string& key : conf_VisibleKeys(*list, confCurrentProfile()))
                m_name->addItem(BytesToQString(key), QByteArray::fromStdString(key));
    }
    m_name->setEditText(kept);
}

// The row must already exist in the table and in m_model.items. Setting a cell replaces and frees
// the one before it, so the same code fills a new row and refreshes an edited one.
void CReportDefineView::ShowRow(int row)
{
    const GodNode& item = *m_model.items[static_cast<size_t>(row)];
    const std::string type = StrOf(item, "type");
    std::string source = StrOf(item, "source");
    // Only the path shown is made absolute, from the installation folder. The node keeps its
    // source as it was stored.
    if (type == "Picture" || type == "Logo")
        source = MakeAbsolutePath(source, InstallPath());
    auto* first = new QTableWidgetItem(RowIcon(IntOf(item, "image", 0)), BytesToQString(type));
    m_items->setItem(row, 0, first);
    m_items->setItem(row, 1, new QTableWidgetItem(BytesToQString(StrOf(item, "name"))));
    m_items->setItem(row, 2, new QTableWidgetItem(BytesToQString(source)));
}

void CReportDefineView::AddItemRow(std::unique_ptr<GodNode> item)
{
    // A cancelled or read-only dialog returns null, and OnAddDiagram and OnAddTable pass that
    // straight on.
    if (!item)
        return;
    // The item goes into the model first, because ShowRow reads it from there. The row count taken
    // before the insertion is also the new item's index: with three rows present, the new item is
    // items[3] and gets row 3.
    m_model.items.push_back(std::move(item));
    m_composing = true;
    const int row = m_items->rowCount();
    m_items->insertRow(row);
    ShowRow(row);
    m_items->scrollToItem(m_items->item(row, 0));
}

void CReportDefineView::DeleteItemRow(int row)
{
    // Also catches the -1 that SelectedRow gives when nothing is selected.
    if (row < 0 || row >= m_items->rowCount())
        return;
    m_items->removeRow(row);
    m_model.items.erase(m_model.items.begin() + row);
    m_composing = true;
}

int CReportDefineView::SelectedRow() const
{
    // The table allows a single selected row, so the first entry is the whole selection.
    const auto rows = m_items->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CReportDefineView::SelectRow(int row)
{
    if (row < 0 || row >= m_items->rowCount())
        return;
    m_items->selectRow(row);
    // The current cell is set along with the selection, so that the arrow keys continue from this
    // row. With the focus on the table, the Delete key acts on it too.
    m_items->setCurrentCell(row, 0);
    m_items->setFocus();
}

void CReportDefineView::ClearDefinition()
{
    // Read-only state left by the previous definition is lifted before the form is refilled.
    // Whether it applies to a new report is decided again further down.
    SetFormReadOnly(*this, false);
    m_model.Clear(m_clock());
    // Remembers the default name that Clear gave the model. showEvent compares the box with it to
    // tell an untouched proposal from a name the person entered.
    m_proposedName = m_model.name;
    m_comment->clear();
    m_pdf->setChecked(false);
    m_items->setRowCount(0);
    m_name->setEditText(BytesToQString(m_model.name));
    m_name->setFocus();
    // A new report's form is read-only for a profile that may not add reports.
    std::string refusal;
    {
        // The empty name asks about adding a report rather than changing a given one. The answer
        // is copied out, so the form is updated after the lock is released.
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        refusal = ReportChangeRefusal(g_god, g_god.user(), std::string());
    }
    ShowReadOnlyUnless(*this, refusal.empty(), g_god.user(), conf_ListText("Report_List"));
    // Must follow the widget changes above, since emptying the comment or unticking the PDF box
    // sets the flag through their signals.
    m_composing = false;
    m_typedName.clear();
}

bool CReportDefineView::LoadDefinition(const std::string& name)
{
    // Filled as an editable page, so that the page's own states hold; made read-only after.
    SetFormReadOnly(*this, false);
    ReportDefinitionModel::Outcome outcome = ReportDefinitionModel::Outcome::NotFound;
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        // Stands in when there is no report list, so Load has a node to search either way.
        GodNode empty;
        const GodNode* list = ReportList();
        outcome = m_model.Load(list ? *list : empty, name, std::time(nullptr));
    }
    m_items->setRowCount(0);
    m_comment->clear();
    m_pdf->setChecked(false);
    if (outcome != ReportDefinitionModel::Outcome::Ok) {
        m_name->setEditText(BytesToQString(m_model.name));
        m_composing = false;
        promptMessage("Tessaron", "Error during loading of the report");
        return false;
    }
    // The row has to be inserted before ShowRow, because a cell can only be set in a row that
    // exists.
    for (int row = 0; row < static_cast<int>(m_model.items.size()); ++row) {
        m_items->insertRow(row);
        ShowRow(row);
    }
    m_pdf->setChecked(m_model.pdf);
    m_comment->setPlainText(BytesToQString(m_model.comment));
    m_name->setEditText(BytesToQString(name));
    m_name->setFocus();
    // A profile that may only view the report sees its definition and changes nothing in it.
    std::string refusal;
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        refusal = ReportChangeRefusal(g_god, g_god.user(), name);
    }
    ShowReadOnlyUnless(*this, refusal.empty(), g_god.user(), conf_EntryText("Report_List", name));
    // Setting the PDF box and the comment above raised the flag, though the form now matches the
    // stored definition. The typed name is forgotten as well, so a later refused choice falls back
    // to the name of the loaded model.
    m_composing = false;
    m_typedName.clear();
    return true;
}

std::string CReportDefineView::ComposedName() const
{
    const std::string typed = m_name->currentText().toStdString();
    // With an empty box the work still needs a name for the questions, so the model's name is
    // used.
    return typed.empty() ? m_model.name : typed;
}

bool CReportDefineView::MayReplaceComposed(const std::string& replacement)
{
    return MayReplaceComposed(replacement, ComposedName());
}

bool CReportDefineView::MayReplaceComposed(const std::string& replacement, const std::string& composedName)
{
    // Without unsaved work there is nothing to lose, so no question appears. Otherwise only an
    // explicit Yes allows the replacement, and No is the preset answer.
    if (!m_composing)
        return true;
    return promptQuestion("Tessaron",
                          "The report \"" + composedName + "\" being defined is not saved.\nReplace it by " +
                              replacement + " ?",
                          PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES;
}

// Copies only what lives in the widgets. Items and appearance are missing here because their
// handlers change the model directly.
void CReportDefineView::TakeForm()
{
    m_model.name = m_name->currentText().toStdString();
    m_model.comment = m_comment->toPlainText().toStdString();
    m_model.pdf = m_pdf->isChecked();
}

bool CReportDefineView::CheckReportName()
{
    const QString text = m_name->currentText();
    // Runs before TakeForm, which reads the box as it stands, so the trimmed name has to be
    // written back. For example, " Weekly " has 8 characters against 6 after trimming, and the box
    // becomes "Weekly"; a name made only of spaces trims to nothing and is refused.
    const QString trimmed = text.trimmed();
    if (trimmed.size() != text.size())
        m_name->setEditText(trimmed);
    if (trimmed.isEmpty()) {
        promptMessage("Tessaron", "Report name can't be empty !");
        m_name->setFocus();
        return false;
    }
    return true;
}

void CReportDefineView::OnSave()
{
    if (!CheckReportName())
        return;
    TakeForm();
    if (!CheckNameField(m_model.name, "report name"))
        return;
    // Rights first: a profile that may not write the report is told so before anything else.
    std::string refusal;
    bool stored = false;
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        refusal = ReportChangeRefusal(g_god, g_god.user(), m_model.name);
        const GodNode* list = ReportList();
        // Read under the same lock as the refusal, so both describe one state of the list. It
        // decides whether a failed save is recorded as an attempt to modify or to create.
        stored = list && list->find_child(m_model.name);
    }
    if (!refusal.empty()) {
        AddHistory(stored ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, m_model.name);
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
        return;
    }
    if (m_model.items.empty()) {
        promptMessage("Tessaron", "This report is empty !");
        return;
    }
    // The tree is dereferenced just below, so without one the save ends here.
    if (!g_processTree)
        return;
    bool wasModify = false;
    std::string unwritten;
    // Starts as Refused, so that if the change callback is never run, the switch below returns
    // without announcing or recording a save.
    ReportDefinitionModel::Outcome outcome = ReportDefinitionModel::Outcome::Refused;
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        GodNode& list = conf_MakeChild(*g_processTree, "Report_List");
        // Saved once written where the next start reads it; a definition that cannot be written
        // leaves the stored one (or none) as it was.
        EntryChange change;
        change.parent = &list;
        change.key = m_model.name;
        // The callback works on this function's locals by reference, which is sound because
        // conf_WriteEntryChange is called while they still exist. It reports true only for Ok, and
        // the exact outcome is kept for the switch below.
        change.change = [&] {
            outcome = m_model.Save(
                list, std::time(nullptr),
                [&] {
                    return promptQuestion("Tessaron",
                                          "A report with the same name already exist !\nDo you want to overwrite it ?",
                                          PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES;
                },
                wasModify, g_god.user());
            return outcome == ReportDefinitionModel::Outcome::Ok;
        };
        // Stores the whole "process" tree, not just this entry. The path argument is not used.
        change.write = [](std::filesystem::path&) { return conf_StoreTree("process"); };
        change.what = conf_EntryText("Report_List", m_model.name);
        change.attempt = stored ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT;
        change.module = "reports";
        change.item = m_model.name;
        // The words are only kept here and shown after the block ends, so that this message box
        // does not hold GodLock.
        change.say = [&](const std::string& words) { unwritten = words; };
        conf_WriteEntryChange(change);
    }
    // Tested before the outcome, which may say Ok because the change to the tree succeeded
    // although writing it failed. The switch alone would then announce a successful save.
    if (!unwritten.empty()) {
        promptMessage("Tessaron", unwritten, PromptIcon::Error);
        return;
    }
    switch (outcome) {
    case ReportDefinitionModel::Outcome::Ok:
        break;
    case ReportDefinitionModel::Outcome::Denied: {
        // The store's own check: recorded once as an attempt, as the one above.
        {
            SyncHold hold(GodLock(), std::chrono::seconds(2));
            // The first check passed, so its text is empty. Rights may have changed between the
            // two lock scopes, and the reason is asked for again to have something to show.
            refusal = ReportChangeRefusal(g_god, g_god.user(), m_model.name);
        }
        AddHistory(stored ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, m_model.name);
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
        return;
    }
    case ReportDefinitionModel::Outcome::EmptyName: promptMessage("Tessaron", "Report name can't be empty !"); return;
    case ReportDefinitionModel::Outcome::EmptyList: promptMessage("Tessaron", "This report is empty !"); return;
    default: return;   // refused, or a name the check above reported
    }
    // Uses wasModify from the save itself rather than the earlier "stored", because the list may
    // have changed since that was read.
    AddHistory(wasModify ? HIST_MODIFY : HIST_CREATE, m_model.name);
    m_composing = false;
    promptMessage("Tessaron", "Report successfully saved.", PromptIcon::Information);
    FillNames();
    if (m_owner) {
        // The list shows the saved definition selected, ready for its commands.
        if (CReportsList* list = m_owner->List())
            list->m_selectDefinition = m_model.name;
        // The name to select is handed over before the page switch, so the list already has it
        // when it comes up.
        m_owner->SelectPage(CMainReportView::PageList);
    }
}

// Works from the form as it stands and does not store the definition. m_composing is left alone,
// so unsaved work still counts as unsaved after a report has been generated.
void CReportDefineView::OnGenerate()
{
    if (!CheckReportName())
        return;
    TakeForm();
    // Generating writes the report's result: the profile must be allowed to change the report.
    if (!m_model.name.empty() && RefuseInHandler(17230, m_model.name))
        return;
    ReportDefinitionModel::Outcome outcome;
    // A null result means the definition could not be built, and outcome then selects between the
    // two messages below.
    std::unique_ptr<GodNode> definition = m_model.Build(std::time(nullptr), outcome);
    if (!definition) {
        promptMessage("Tessaron", outcome == ReportDefinitionModel::Outcome::EmptyList ? "This report is empty !"
                                                                                        : "Report name can't be empty !");
        return;
    }
    const std::string name = m_model.name;
    // Every summary item must name its result.
    if (const GodNode* items = definition->find_child("report_item"); items && items->is_imp())
        for (const auto& [key, item] : *items->imp_map()) {
            (void)key;
            // Items without a summary map pass this check. One that has it needs a "path" holding
            // a string; a missing path and one of another type are treated alike, and the run
            // stops before the old result is touched.
            const GodNode* summary = item->is_smp() ? item->find_child("summary") : nullptr;
            if (summary && summary->is_smp()) {
                const GodNode* path = summary->find_child("path");
                if (!path || !path->is_str()) {
                    promptMessage("Tessaron", "Can't generate a Report from a Summary without result",
                                  PromptIcon::Warning);
                    return;
                }
            }
        }
    const std::filesystem::path resultPath = CMainReportView::ResultPath();
    const auto folder = ReportResultFolder(resultPath, name);
    if (!folder) {
        // CheckNameField reports a name that breaks the naming rules. The general message follows
        // only when CheckPathComponent finds no problem, so that the person is not told twice
        // about the same name.
        CheckNameField(name, "report name");
        if (CheckPathComponent(name) == PathNameProblem::None)
            promptMessage("Tessaron", "The report '" + name + "' cannot be generated under this name.",
                          PromptIcon::Warning);
        return;
    }
    // With an error code, exists() returns false on a file system error instead of throwing, and
    // the overwrite question is then skipped.
    std::error_code ec;
    if (std::filesystem::exists(*folder, ec) &&
        promptQuestion("Tessaron", "There is already a report result with this name,\ndo you want to overwrite it ?",
                       PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return;
    // A tab still showing the old result under this name is closed before the generator replaces
    // that result.
    if (m_owner)
        m_owner->CloseResultTab(name);
    // The old result stays until the new one is whole: the generator replaces it then.
    ReportGenerator::Options options;
    options.resultPath = resultPath;
    options.installPath = InstallPath();
    options.login = HasApp() ? theApp().m_login : std::string();
    const InteractiveGeneration result = CReportGenerationDlg::Generate(this, *definition, options);
    for (const std::string& message : result.messages)
        promptMessage("Tessaron", message);
    // Only a run that really started enters the history. The messages above are shown in either
    // case, and the list is refilled whatever the outcome.
    if (result.started)
        AddHistory(HIST_GENERATE, name);
    RefillReportsList();
    if (result.started && result.outcome == ReportGenerator::Outcome::Shown && m_owner)
        m_owner->ShowResult(name);
}

void CReportDefineView::OnClear()
{
    if (promptQuestion("Tessaron", "Are you sure you want to clear all ?", PromptButtons::YesNo, PROMPT_NO,
                       PromptIcon::Question) == PROMPT_YES)
        ClearDefinition();
}

void CReportDefineView::OnCommand(int op)
{
    // Only this tab's own toolbar commands are handled; other ids are ignored.
    switch (op) {
    case CMainReportView::ID_REPORT_SAVE: OnSave(); break;
    case CMainReportView::ID_REPORT_RESET: OnClear(); break;
    case CMainReportView::ID_REPORT_DEFINE_GENERATE: OnGenerate(); break;
    default: break;
    }
}

namespace {

// Runs a diagram or table dialog under "godlock" held only while it reads the Summary_List
// (the dialog copies what it keeps).
template <class Dialog>
std::unique_ptr<GodNode> RunSummaryDialog(QWidget* parent, const GodNode* item, std::string& lastSummary,
                                          std::string& lastVariable, const QString& readOnly = QString())
{
    // Held by pointer so that the dialog can be built inside the lock scope and still live after
    // it. It then runs without the lock, which would otherwise stay taken for as long as the
    // person keeps the dialog open.
    std::unique_ptr<Dialog> dialog;
    {
        SyncHold hold(GodLock(), std::chrono::seconds(2));
        dialog = std::make_unique<Dialog>(item, SummaryItemContext::FromConsole(), lastSummary, lastVariable, parent);
    }
    // An item of a report the profile may only view is shown whole, read-only; nothing comes back.
    if (!readOnly.isEmpty()) {
        SetFormReadOnly(*dialog, true, readOnly);
        RunModal(*dialog);
        return nullptr;
    }
    if (RunModal(*dialog) != QDialog::Accepted || !dialog->m_item)
        return nullptr;
    // Updated only after an accepted dialog, so a cancelled one leaves the previous choice as the
    // starting point for the next diagram or table.
    lastSummary = dialog->m_summaryName;
    lastVariable = dialog->m_variableLabel;
    return std::move(dialog->m_item);
}

} // namespace

void CReportDefineView::OnAddDiagram()
{
    AddItemRow(RunSummaryDialog<CDiagramItemDlg>(this, nullptr, m_lastSummary, m_lastVariable));
}

void CReportDefineView::OnAddTable()
{
    AddItemRow(RunSummaryDialog<CTableItemDlg>(this, nullptr, m_lastSummary, m_lastVariable));
}

void CReportDefineView::OnAddNote()
{
    CNoteItemDlg dialog(nullptr, this);
    if (RunModal(dialog) != QDialog::Accepted || !dialog.m_item)
        return;
    AddItemRow(std::move(dialog.m_item));
    // AddItemRow wrote the node's own type into this cell. Only the text shown is changed, since
    // OnEditItem recognises a note by the type "Notes" in the node.
    m_items->item(m_items->rowCount() - 1, 0)->setText(QStringLiteral("Note"));   // a note added here
}

void CReportDefineView::OnAddPicture()
{
    CPictureItemDlg dialog(nullptr, InstallPath(), this);
    if (RunModal(dialog) != QDialog::Accepted || !dialog.m_item)
        return;
    AddItemRow(std::move(dialog.m_item));
}

void CReportDefineView::OnEditItem()
{
    const int row = SelectedRow();
    if (row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    const GodNode& item = *m_model.items[static_cast<size_t>(row)];
    // Copied as a string because it is needed again at the end, when the node that "item" refers
    // to has been replaced and freed.
    const std::string type = StrOf(item, "type");
    // A report the profile may only view: each item opens whole, read-only, with the same line.
    const QString readOnly = IsFormReadOnly(*this) && ReadOnlyLine(*this) ? ReadOnlyLine(*this)->text() : QString();
    // Runs a note or picture dialog. In read-only mode it answers Rejected however the dialog was
    // closed, so nothing is taken back from it.
    const auto run = [&readOnly](QDialog& dialog) {
        if (readOnly.isEmpty())
            return RunModal(dialog);
        SetFormReadOnly(dialog, true, readOnly);
        RunModal(dialog);
        return int(QDialog::Rejected);
    };
    std::unique_ptr<GodNode> replaced;
    // Searching backwards from position 0 tests only the start of the text, so "Diagram - "
    // followed by anything matches. Tables are matched by prefix in the same way, notes and
    // pictures by their exact type.
    if (type.rfind("Diagram - ", 0) == 0) {
        replaced = RunSummaryDialog<CDiagramItemDlg>(this, &item, m_lastSummary, m_lastVariable, readOnly);
    } else if (type.rfind("Table", 0) == 0) {
        replaced = RunSummaryDialog<CTableItemDlg>(this, &item, m_lastSummary, m_lastVariable, readOnly);
    } else if (type == "Notes") {
        CNoteItemDlg dialog(&item, this);
        if (run(dialog) == QDialog::Accepted)
            replaced = std::move(dialog.m_item);
    } else if (type == "Picture" || type == "Logo") {
        CPictureItemDlg dialog(&item, InstallPath(), this);
        if (run(dialog) == QDialog::Accepted)
            replaced = std::move(dialog.m_item);
    }
    // Covers a cancelled dialog, a read-only one and a type that none of the branches knows. The
    // item and m_composing then stay as they were.
    if (!replaced)
        return;
    m_model.items[static_cast<size_t>(row)] = std::move(replaced);
    ShowRow(row);
    m_composing = true;
    if (type == "Notes")
        m_items->item(row, 0)->setText(QStringLiteral("Note"));
}

void CReportDefineView::OnRemoveItem()
{
    const int row = SelectedRow();
    if (row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    // The question uses the texts in the row, so a note added here is called "Note" as the person
    // sees it.
    const std::string text = "Are you sure to remove " + m_items->item(row, 0)->text().toStdString() + " " +
                             m_items->item(row, 1)->text().toStdString() + " ?";
    if (promptQuestion("Tessaron", text, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question) != PROMPT_YES)
        return;
    DeleteItemRow(row);
    if (m_items->rowCount() == 0)
        g_reportType = 0;
}

void CReportDefineView::MoveItem(int delta)
{
    const int from = SelectedRow();
    if (from < 0)
        return;
    // Only the sign of delta counts, and the move is one row. From row 2, -1 gives row 1; from row
    // 0 it gives -1, and the next test ends the move.
    const int to = delta <= 0 ? from - 1 : from + 1;
    if (to < 0 || to >= m_items->rowCount())
        return;
    std::swap(m_model.items[static_cast<size_t>(from)], m_model.items[static_cast<size_t>(to)]);
    m_composing = true;
    for (int c = 0; c < m_items->columnCount(); ++c) {   // the rows keep their texts
        // Both cells are taken out before either is put back, because setting a cell frees the one
        // still in its place. Moving the cells instead of calling ShowRow again also keeps a text
        // such as "Note" that differs from the node's type.
        QTableWidgetItem* a = m_items->takeItem(from, c);
        QTableWidgetItem* b = m_items->takeItem(to, c);
        m_items->setItem(from, c, b);
        m_items->setItem(to, c, a);
    }
    // The selection follows the item, so pressing the arrow repeatedly carries the same item
    // further.
    SelectRow(to);
}

void CReportDefineView::OnAppearance()
{
    // The dialog's settings reach the model only on OK; after a cancel, neither the appearance nor
    // m_composing changes.
    CAppearanceSettingsDlg dialog(m_model.appearance, ListReportFonts(), this);
    if (RunModal(dialog) == QDialog::Accepted) {
        m_model.appearance = dialog.Settings();
        m_composing = true;
    }
}
