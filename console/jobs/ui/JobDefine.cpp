/*
 * Shows and edits one job: its name and comment, its ordered steps and what happens on failure.
 * The steps live in m_job, and the list is only a picture of them, rebuilt by FillItems after a
 * change so that a row number is also a step index. ResetForm starts an empty job and LoadJob
 * brings in a stored one; both finish by making the form read-only if the profile may not change
 * the job. Adding, editing, moving and removing touch only m_job, until SaveDefinition hands it to
 * the engine. OnInitialUpdate creates the list columns, so it has to run before the list is
 * filled.
 */
#include "console/jobs/ui/JobDefine.h"

#include "common/config/ConfRights.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobModule.h"
#include "console/jobs/ui/CJobItemDlg.h"
#include "console/frame/ui/NameText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

} // namespace

// m_engine holds the function, not an engine, so the engine is looked up at each use and may be
// null. LoadJob and SaveDefinition then return false, and FollowStoredSteps does nothing.
JobDefine::JobDefine(QWidget* parent) : CXFormView(parent), m_engine(CurrentJobEngine)
{
    auto* definition = new QGroupBox("Job Definition", this);
    auto* form = new QFormLayout(definition);
    m_name = new QComboBox(definition);
    m_name->setEditable(true);
    m_name->setObjectName("jobName");
    m_comment = new QLineEdit(definition);
    m_comment->setObjectName("jobComment");
    form->addRow(" Name", m_name);
    form->addRow(" Comment", m_comment);

    struct AddGroup {
        const char* title;
        int first, last;
    };
    // The position of a text is the step kind, from 0 for Filter to 10 for Chart, and it also
    // indexes m_add. The order must therefore match the SUBJOB_ constants, and the ranges below
    // must cover every kind, since each button is created there.
    static const char* const kAddTexts[11] = {"Filter", "Signature", "Query",   "Collect", "Data Mapping", "Rule",
                                              "Tool",   "Action",    "Summary", "Report",  "Chart"};
    auto* addRow = new QHBoxLayout;
    for (const AddGroup& g : {AddGroup{"Apply", 0, 3}, AddGroup{"Run", 4, 7}, AddGroup{"Generate", 8, 10}}) {
        auto* box = new QGroupBox(g.title, this);
        auto* boxLayout = new QHBoxLayout(box);
        for (int kind = g.first; kind <= g.last; ++kind) {
            m_add[kind] = new QPushButton(kAddTexts[kind], box);
            // The object name is 2000 plus the kind: Rule, kind 5, becomes "add2005".
            m_add[kind]->setObjectName(QString("add%1").arg(2000 + kind));
            boxLayout->addWidget(m_add[kind]);
            connect(m_add[kind], &QPushButton::clicked, this, [this, kind] { OnAddItem(kind); });
        }
        addRow->addWidget(box);
    }
    // Signature and Chart steps are not added here; such steps of a stored job stay editable.
    m_add[SUBJOB_APPLY_SIGNATURE]->setVisible(false);
    m_add[SUBJOB_GENERATE_CHART]->setVisible(false);

    auto* content = new QGroupBox("Job Content", this);
    auto* contentLayout = new QHBoxLayout(content);
    auto* mover = new QVBoxLayout;
    auto* up = new QToolButton(content);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName("moveUp");
    auto* down = new QToolButton(content);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName("moveDown");
    mover->addWidget(up);
    mover->addWidget(down);
    mover->addStretch();
    m_items = new XListView(content);
    m_items->setObjectName("jobItems");
    m_items->SetFullRowSelect(true);
    m_items->setShowGrid(true);
    m_items->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* buttons = new QVBoxLayout;
    auto* edit = new QPushButton("Edit", content);
    edit->setObjectName("editItem");
    buttons->addWidget(edit);
    auto* remove = new QPushButton("Remove", content);
    auto* removeAll = new QPushButton("Remove All", content);
    buttons->addWidget(remove);
    buttons->addWidget(removeAll);
    buttons->addStretch();
    contentLayout->addLayout(mover);
    contentLayout->addWidget(m_items, 1);
    contentLayout->addLayout(buttons);

    auto* failure = new QGroupBox("In Case of Failure", this);
    auto* failureLayout = new QHBoxLayout(failure);
    m_stop = new QRadioButton("Stop", failure);
    m_follow = new QRadioButton("Follow up", failure);
    m_deleteResults = new QRadioButton("Delete Results", failure);
    m_keepResults = new QRadioButton("Keep Results", failure);
    // Radio buttons with the same parent exclude each other by default. Without these two groups
    // the four would form one set, and choosing Keep Results would clear Stop.
    auto* stopGroup = new QButtonGroup(this);
    stopGroup->addButton(m_stop);
    stopGroup->addButton(m_follow);
    auto* resultGroup = new QButtonGroup(this);
    resultGroup->addButton(m_deleteResults);
    resultGroup->addButton(m_keepResults);
    for (QRadioButton* b : {m_stop, m_follow, m_deleteResults, m_keepResults})
        failureLayout->addWidget(b);
    failureLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(definition);
    layout->addLayout(addRow);
    layout->addWidget(content, 1);
    layout->addWidget(failure);

    connect(up, &QToolButton::clicked, this, [this] { OnMoveItem(-1); });
    connect(down, &QToolButton::clicked, this, [this] { OnMoveItem(+1); });
    connect(edit, &QPushButton::clicked, this, [this] { OnEditItem(); });
    connect(m_items, &QAbstractItemView::doubleClicked, this, [this] { OnEditItem(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemoveItem(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { OnRemoveAllItems(); });
}

JobDefine::~JobDefine() = default;

void JobDefine::OnInitialUpdate()
{
    if (m_initialised)
        return;
    // Makes later calls return early; a second pass would insert the columns again and reset the
    // failure options.
    m_initialised = true;
    m_items->InsertColumn(0, "Type", Qt::AlignLeft, 100);
    m_items->InsertColumn(1, "Name", Qt::AlignLeft, 200);
    m_items->InsertColumn(2, "Parameters", Qt::AlignLeft, 230);
    SetOptions(true, true);
}

// Checks the wanted button of each pair, and the exclusive group clears its partner. Unchecking
// the other one would not work, as an exclusive group keeps its checked button.
void JobDefine::SetOptions(bool stopOnFailure, bool deleteResultsOnFailure)
{
    (stopOnFailure ? m_stop : m_follow)->setChecked(true);
    (deleteResultsOnFailure ? m_deleteResults : m_keepResults)->setChecked(true);
}

void JobDefine::SelectItem(int row)
{
    // Cleared before the range check, so a row such as -1 or one past the end leaves nothing
    // selected.
    m_items->clearSelection();
    if (row < 0 || row >= m_items->GetItemCount())
        return;
    const QModelIndex index = m_items->model()->index(row, 0);
    m_items->setCurrentIndex(index);
    m_items->selectRow(row);
    m_items->scrollTo(index);
}

// Rebuilding drops the selection, so callers pass the row to select afterwards, or -1 for none.
// The row texts are derived from the step and the install path, which is why an edited step needs
// a refill too.
void JobDefine::FillItems(int select)
{
    m_items->DeleteAllItems();
    const std::string install = HasApp() ? theApp().InstallPath : std::string();
    for (const SubJob& step : m_job.steps) {
        const auto texts = JobDefinition::RowTexts(step, install);
        const int row = m_items->InsertItem(m_items->GetItemCount(), BytesToQString(texts[0]));
        m_items->SetItemText(row, 1, BytesToQString(texts[1]));
        m_items->SetItemText(row, 2, BytesToQString(texts[2]));
    }
    SelectItem(select);
}

void JobDefine::ResetForm()
{
    m_job.Reset();
    // Lifts the read-only state a job viewed before may have left; the final call sets it again if
    // the profile requires it.
    SetFormReadOnly(*this, false);
    m_name->setEditText(QString());
    m_comment->clear();
    // These belong to the two fields just emptied and are cleared with them, as SaveDefinition
    // passes them along with the field texts.
    m_shownName.clear();
    m_shownComment.clear();
    SetOptions(true, true);
    FillItems(-1);
    // A new job's form is read-only for a profile that may not add jobs.
    ShowReadOnlyUnless(*this, JobChangeRefusal(std::string()).empty(), g_god.user(), conf_ListText("Job_List"));
}

namespace {

// A step the engine cannot return is skipped, so the result can be shorter than the count. The two
// counters are read only because the call requires them.
std::vector<SubJob> StepsOf(const JobEngine& engine, const std::string& name)
{
    std::vector<SubJob> steps;
    const int count = engine.GetSubJobCount(name);
    for (int i = 0; i < count; ++i) {
        SubJob step;
        int64_t total = 0, current = 0;
        if (engine.GetSubJob(name, i, step.type, step.name, step.params, total, current))
            steps.push_back(std::move(step));
    }
    return steps;
}

// Order counts: Filter then Report differs from Report then Filter, even with equal names and
// parameters.
bool SameSteps(const std::vector<SubJob>& a, const std::vector<SubJob>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].name != b[i].name || a[i].params != b[i].params)
            return false;
    return true;
}

}  // namespace

// Brings the shown steps up to date with the stored job without losing unsaved edits. The stored
// steps are first compared with the form; only if they match is the engine asked to update them,
// and they are then read again. If a stored step's parameters changed in that call, the new ones
// replace those in the form. A form without steps or a job that is not stored is left alone.
void JobDefine::FollowStoredSteps()
{
    JobEngine* engine = m_engine ? m_engine() : nullptr;
    const std::string name = QStringToBytes(m_name->currentText(), m_shownName);
    if (!engine || name.empty() || m_job.steps.empty() || !engine->JobExists(name))
        return;
    if (!SameSteps(StepsOf(*engine, name), m_job.steps))
        return;  // changed since: what the person wrote stays
    engine->FollowStoredSteps(name);
    std::vector<SubJob> now = StepsOf(*engine, name);
    if (SameSteps(now, m_job.steps))
        return;
    m_job.steps = std::move(now);
    // The selected row is read before the list is emptied. If the job has become shorter and the
    // row is gone, SelectItem selects nothing.
    FillItems(m_items->GetCurSel());
}

// Loads into local values first and fills the fields only after the load succeeded, so a failed
// load leaves the shown name, comment and options as they were.
bool JobDefine::LoadJob(const std::string& name)
{
    JobEngine* engine = m_engine ? m_engine() : nullptr;
    std::string comment;
    bool stop = true, deleteResults = true;
    if (!engine || !m_job.Load(*engine, name, comment, stop, deleteResults))
        return false;
    // Filled as an editable page, so that the page's own states hold; made read-only after.
    SetFormReadOnly(*this, false);
    m_name->setEditText(BytesToQString(name));
    m_comment->setText(BytesToQString(comment));
    // The stored bytes are kept beside the displayed text, because the conversions back from the
    // fields take both.
    m_shownName = name;
    m_shownComment = comment;
    SetOptions(stop, deleteResults);
    FillItems(-1);
    // A profile that may only view the job sees its definition and changes nothing in it.
    ShowReadOnlyUnless(*this, JobChangeRefusal(name).empty(), g_god.user(), conf_EntryText("Job_List", name));
    return true;
}

// Saves under the name now in the field, which may differ from the one loaded. Follow up and Keep
// Results are passed as false values of the two options.
bool JobDefine::SaveDefinition()
{
    JobEngine* engine = m_engine ? m_engine() : nullptr;
    if (!engine)
        return false;
    return m_job.Save(*engine, QStringToBytes(m_name->currentText(), m_shownName),
                      QStringToBytes(m_comment->text(), m_shownComment), m_stop->isChecked(), m_deleteResults->isChecked());
}

bool JobDefine::EditItemDialog(int kind, std::string& name, std::vector<std::string>& params)
{
    // A kind outside 0 to 10 has no dialog here and is answered like a Cancel.
    if (kind < 0 || kind > 10)
        return false;
    const std::string install = HasApp() ? theApp().InstallPath : std::string();
    CJobItemDlg dlg(kind, name, params, install, this);
    return RunModal(dlg) == QDialog::Accepted;
}

// The step is built aside and appended only after OK, so Cancel leaves the job unchanged. With
// three steps present, the new one gets index 3 and is selected.
void JobDefine::OnAddItem(int kind)
{
    SubJob step;
    step.type = kind;
    if (!EditItemDialog(kind, step.name, step.params))
        return;
    m_job.steps.push_back(std::move(step));
    FillItems(static_cast<int>(m_job.steps.size()) - 1);
}

void JobDefine::OnEditItem()
{
    const int row = m_items->GetCurSel();
    if (row < 0 || row >= static_cast<int>(m_job.steps.size())) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    // The dialog edits through this reference into the vector, so m_job.steps must not be resized
    // or replaced while it is open. The step's kind is fixed; only name and parameters are handed
    // over.
    SubJob& step = m_job.steps[static_cast<size_t>(row)];
    if (EditItemDialog(step.type, step.name, step.params))
        FillItems(row);
}

void JobDefine::OnRemoveItem()
{
    const int row = m_items->GetCurSel();
    if (row < 0) {
        promptMessage("Tessaron", "No selected item", PromptIcon::Warning);
        return;
    }
    // Remove gives back the row to select next, which goes straight into the refill.
    FillItems(m_job.Remove(row));
}

void JobDefine::OnRemoveAllItems()
{
    if (m_items->GetItemCount() == 0)
        return;
    // The default answer is No, and an empty list never gets as far as the question.
    if (promptQuestion("Tessaron", "Are you sure you want to delete all items ?", PromptButtons::YesNo, PROMPT_NO) !=
        PROMPT_YES)
        return;
    m_job.steps.clear();
    FillItems(-1);
}

void JobDefine::OnMoveItem(int delta)
{
    const int row = m_items->GetCurSel();
    if (row < 0)
        return;
    // Delta is -1 for up and +1 for down. A negative result means there is nothing to show, so the
    // list is not rebuilt; otherwise the returned row is selected, and repeated clicks keep moving
    // the same step.
    const int to = m_job.Move(row, delta);
    if (to >= 0)
        FillItems(to);
}
