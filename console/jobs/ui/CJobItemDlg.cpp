/*
 * Edits one item of a job: the thing it applies or runs, and the text parameters that go with it.
 * The constructor builds the fields the kind needs and fills them from the given name and
 * parameters; OnTypeChanged refills the sources when the type changes, and OnBrowse adds a chosen
 * file. accept checks the fields and writes m_name and m_params only when all is in order, so a
 * refused OK or a cancel leaves both as they were.
 */
#include "console/jobs/ui/CJobItemDlg.h"

#include "common/platform/InputFiles.h"

#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobItemRules.h"
#include "console/jobs/JobSourceNames.h"
#include "console/logs/ReferenceLogList.h"
#include "console/logs/ui/CLogNewDlg.h"
#include "console/frame/ui/NameText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

struct ItemKind {
    const char* title;
    const char* label;
    const char* noneSelected;
};

// Indexed by m_kind, so the order has to follow the numbers of the job item kinds, and the clamp
// to 0 to 10 in the constructor has to follow the number of rows.
constexpr ItemKind kKinds[] = {
    {"Apply Filter", "Filter :", "No filter selected"},
    {"Apply Signature", "Signature :", "No signature selected"},
    {"Apply Query", "Query :", "No query selected"},
    {"Apply Collect", "Collect :", "No collect selected"},
    {"Run Data Mapping", "Data Mapping :", "No data mapping selected"},
    {"Run Rule", "Rule :", "No rule selected"},
    {"Run Tool", "Tool :", "No tool selected"},
    {"Run Action", "Action :", "No action selected"},
    {"Generate Summary", "Summary :", "No summary selected"},
    {"Generate Report", "Report :", "No report selected"},
    {"Generate Chart", "Chart :", "No chart selected"},
};

// The first entry beginning with `prefix` (case ignored); -1 when none.
int FindPrefix(const QComboBox* box, const std::string& prefix)
{
    const QString p = BytesToQString(prefix);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(p, Qt::CaseInsensitive))
            return i;
    return -1;
}

void Warn(const char* text)
{
    promptMessage("Tessaron", text, PromptIcon::Warning);
}

} // namespace

CJobItemDlg::CJobItemDlg(int kind, std::string& name, std::vector<std::string>& params,
                         const std::string& installPath, QWidget* parent,
                         std::function<std::vector<std::string>()> referenceLogs)
    : QDialog(parent), m_kind(std::clamp(kind, 0, 10)), m_name(name), m_params(params), m_install(installPath),
      m_logs(std::move(referenceLogs))
{
    // Without a function from the caller, the reference logs are listed from the current places.
    // The function runs at each fill for LOG, not once, so the list is as of that moment.
    if (!m_logs)
        m_logs = [] { return ListReferenceLogs(CurrentReferenceLogPlaces()); };
    // theApp() is used only when there is an application; otherwise m_resultFolder keeps its
    // initial value and Browse starts from that.
    if (HasApp())
        m_resultFolder = theApp().ResultPath;
    const ItemKind& k = kKinds[m_kind];
    setWindowTitle(QString("Edit Job Item - ") + k.title);
    auto* form = new QFormLayout;
    m_items = new QComboBox(this);
    m_items->setObjectName("itemList");
    m_items->setMinimumWidth(260);
    form->addRow(k.label, m_items);

    // The common opening: the sorted list, the first entry, then the first matching the name.
    m_itemNames = JobItemNames(m_kind);
    // The names are kept beside the box because accept passes them to PickedName together with the
    // shown text.
    for (const std::string& item : m_itemNames)
        m_items->addItem(BytesToQString(item));
    if (m_items->count() > 0)
        m_items->setCurrentIndex(0);
    const int match = FindPrefix(m_items, m_name);
    if (match >= 0)
        m_items->setCurrentIndex(match);

    if (HasSource()) {
        m_typeList = new QComboBox(this);
        m_typeList->setObjectName("sourceType");
        // A filter is not offered a collect as its source. FILE has index 1 in both lists, which
        // the preset below relies on.
        if (m_kind == SUBJOB_APPLY_FILTER)
            m_typeList->addItems({"LOG", "FILE", "ANY"});
        else
            m_typeList->addItems({"LOG", "FILE", "COLLECT", "ANY"});
        m_sourceList = new QComboBox(this);
        m_sourceList->setObjectName("source");
        // Editable, so that a path can be typed; NoInsert keeps Enter from adding the typed text
        // as an entry, which would have no counterpart in m_sourceNames.
        m_sourceList->setEditable(true);
        m_sourceList->setInsertPolicy(QComboBox::NoInsert);
        m_browse = new QPushButton("Browse", this);
        auto* row = new QHBoxLayout;
        row->addWidget(m_sourceList, 1);
        row->addWidget(m_browse);
        form->addRow("Source :", m_typeList);
        form->addRow(QString(), row);
        connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });

        m_typeList->setCurrentIndex(1);   // "FILE"
        // Called by hand, because the signal is connected only at the end of this block.
        OnTypeChanged();
        if (!m_params.empty()) {
            const int type = FindPrefix(m_typeList, m_params[0]);
            if (type >= 0) {
                m_typeList->setCurrentIndex(type);
                // The sources must be those of the stored type before the stored source is looked
                // up in them below.
                OnTypeChanged();
            }
        }
        if (m_params.size() >= 2) {
            const int source = FindPrefix(m_sourceList, m_params[1]);
            if (source >= 0)
                m_sourceList->setCurrentIndex(source);
            if (m_typeList->currentText() == "FILE") {
                // For FILE the list is empty at this point, as OnTypeChanged has no names for that
                // type, so the stored path itself is added. accept stores it relative to the
                // install folder; here it is made absolute again.
                m_sourceNames.push_back(MakeAbsolutePath(m_params[1], m_install));
                m_sourceList->addItem(BytesToQString(m_sourceNames.back()));
                m_sourceList->setCurrentIndex(m_sourceList->count() - 1);
            }
        }
        connect(m_typeList, &QComboBox::currentIndexChanged, this, [this] { OnTypeChanged(); });
    } else if (m_kind == SUBJOB_APPLY_COLLECT) {
        std::string h, m, s;
        CollectDurationFields(m_params, h, m, s);
        m_hours = new QLineEdit(BytesToQString(h), this);
        m_minutes = new QLineEdit(BytesToQString(m), this);
        m_seconds = new QLineEdit(BytesToQString(s), this);
        m_hours->setObjectName("hours");
        m_minutes->setObjectName("minutes");
        m_seconds->setObjectName("seconds");
        auto* row = new QHBoxLayout;
        for (auto [edit, unit] : {std::pair{m_hours, "hours"}, {m_minutes, "minutes"}, {m_seconds, "seconds"}}) {
            row->addWidget(edit);
            row->addWidget(new QLabel(unit, this));
        }
        form->addRow("Apply for :", row);
    } else if (m_kind == SUBJOB_RUN_RULE || m_kind == SUBJOB_RUN_DATAMAPPING) {
        // accept recognises these two kinds by m_enable being set, so no other branch may create
        // it.
        m_enable = new QRadioButton("Enable", this);
        m_disable = new QRadioButton("Disable", this);
        auto* group = new QButtonGroup(this);
        group->addButton(m_enable);
        group->addButton(m_disable);
        (ParamsSelectDisable(m_params) ? m_disable : m_enable)->setChecked(true);
        auto* row = new QHBoxLayout;
        row->addWidget(m_enable);
        row->addWidget(m_disable);
        row->addStretch();
        form->addRow("Action :", row);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CJobItemDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The constructor and accept both go by this: the type list, source list and Browse button are
// made only for these kinds, and accept uses the lists without a null test.
bool CJobItemDlg::HasSource() const
{
    return m_kind == SUBJOB_APPLY_FILTER || m_kind == SUBJOB_APPLY_SIGNATURE;
}

void CJobItemDlg::OnTypeChanged()
{
    if (!m_typeList || m_typeList->currentIndex() < 0)
        return;
    m_sourceList->clear();
    m_sourceList->setEditText(QString());
    const QString type = m_typeList->currentText();
    m_browse->setEnabled(type == "FILE");
    m_sourceList->setEnabled(type != "ANY");
    std::vector<std::string> names;
    if (type == "LOG" && m_logs)
        names = m_logs();
    else if (type == "COLLECT")
        names = JobCollectNames();
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        m_sourceList->addItem(BytesToQString(n));
    // Replaced as a whole to match the box just refilled, which also drops paths browsed for
    // before the type changed. For FILE and ANY it ends up empty.
    m_sourceNames = std::move(names);
    if (m_sourceList->count() > 0)
        m_sourceList->setCurrentIndex(0);
}

void CJobItemDlg::OnBrowse()
{
    // The result folder, at the selected entry's file when there is one (a full path stays whole).
    const std::string selected = PickedName(m_sourceList->currentText(), m_sourceNames);
    const std::string start =
        selected.empty() ? m_resultFolder : (std::filesystem::path(m_resultFolder) / selected).string();
    const std::optional<std::string> path = promptChooseInputFile(
        "Open", "All Files(*.*)|*.*|Text File (*.txt)|*.txt|Log File (*.log)|*.log||", start);
    if (!path || path->empty())
        return;
    // Box and m_sourceNames grow together, so that accept has the new path among the names it
    // passes to PickedName.
    m_sourceNames.push_back(*path);
    m_sourceList->addItem(BytesToQString(*path));
    m_sourceList->setCurrentIndex(m_sourceList->count() - 1);
}

void CJobItemDlg::accept()
{
    if (m_items->currentIndex() < 0) {
        Warn(kKinds[m_kind].noneSelected);
        return;
    }
    // A copy, so that a warning further down leaves m_params untouched. Kinds without a branch
    // below, such as a query or a report, keep their parameters as they came.
    std::vector<std::string> params = m_params;
    if (HasSource()) {
        if (m_typeList->currentIndex() < 0) {
            Warn("No source type selected");
            return;
        }
        const std::string type = QStringToBytes(m_typeList->currentText());
        if (type == "ANY") {
            params = {"ANY"};
        } else {
            const std::string source = PickedName(m_sourceList->currentText(), m_sourceNames);
            if (source.empty()) {
                Warn("No source selected");
                return;
            }
            // A typed file is checked at OK as a chosen one is: a pipe, a device or a folder (also
            // behind a link) is refused here, not at the job's run.
            if (type == "FILE" && promptInputRefusal(InputFileRefusal(MakeAbsolutePath(source, m_install)))) {
                m_sourceList->setFocus();
                return;
            }
            // Two parameters result, type and source. A path is stored relative to the install
            // folder, the same base against which the check above and the constructor resolve it,
            // so these have to change together.
            params = {type, type == "FILE" ? MakeRelativePath(source, m_install) : source};
        }
    } else if (m_kind == SUBJOB_APPLY_COLLECT) {
        const int64_t duration =
            CollectDurationSeconds(QStringToBytes(m_hours->text()), QStringToBytes(m_minutes->text()), QStringToBytes(m_seconds->text()));
        // Zero is refused too. What is kept is one decimal number, which the constructor splits
        // into the three fields again.
        if (duration <= 0) {
            Warn("Invalid collect duration");
            return;
        }
        params = {std::to_string(duration)};
    } else if (m_enable) {
        params = {m_disable->isChecked() ? "Disable" : "Enable"};
    } else if (m_kind == SUBJOB_RUN_TOOL) {
        // Parameters left from before are dropped, as a tool item is stored without any.
        params.clear();
    }
    // No check follows from here on, so both results are written together just before the dialog
    // closes as accepted.
    m_name = PickedName(m_items->currentText(), m_itemNames);
    m_params = std::move(params);
    QDialog::accept();
}
