/*
 * Lets the user pick graph fields from capture runs, from declared graphs or from stored chart
 * folders, and turns the picked rows into a chart in the chart window. The mode handlers fill the
 * field list, and AddRow copies its rows as plain text into the selection list. BuildChart later
 * resolves those texts back to graph files, with an empty filter column marking a row that does
 * not come from a run. Save and View share BuildChart: Save needs an unused chart name and writes
 * the chart, while View builds it under the new-chart name and can follow a run.
 */
#include "console/results/ui/CViewGraphDlg.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "common/platform/ProfileIni.h"
#include "console/charts/ChartModel.h"
#include "console/charts/ChartRights.h"
#include "console/charts/ChartTable.h"
#include "console/charts/ui/CDefaultProfileDlg.h"
#include "console/charts/ui/CViewChart.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/results/CaptureFieldSlot.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureSetRegistry.h"
#include "console/results/CaptureStream.h"
#include "common/platform/PathName.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/DialogParts.h"
#include "console/results/ui/ResultGridModel.h"
#include "console/frame/ui/NameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace {

using namespace dialog_parts;

constexpr const char* kCaption = "Tessaron";

std::function<CViewChart*()>& ChartWindowProvider()
{
    // One provider for the whole process, created on first use. It is empty until
    // SetChartWindowProvider fills it, and ChartWindow then goes through the main frame.
    static std::function<CViewChart*()> provider;
    return provider;
}

CViewChart* ChartWindow()
{
    // A provider that is set takes precedence, and its result is returned as it is, null included.
    if (ChartWindowProvider())
        return ChartWindowProvider()();
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr || frame->LeftView() == nullptr || frame->LeftView()->ChartItem() == nullptr)
        return nullptr;
    // The chart item is selected before the right view is read, because the cast gives null unless
    // the view there is a CViewChart. Callers therefore have to test the result even when a main
    // frame exists.
    frame->LeftView()->SelectItem(frame->LeftView()->ChartItem());
    return qobject_cast<CViewChart*>(frame->RightView());
}

// Calls `use` with the registered run of `serial`; false when it is gone.
bool WithRun(int32_t serial, const std::function<void(CaptureSet&)>& use)
{
    // The run list and m_preselected hold serials rather than pointers, so a run that has left the
    // registry is just not found. In the walk, returning true passes on to the next set and
    // returning false ends it.
    bool found = false;
    CaptureSetRegistry::ForEach([&](CaptureSet& set) {
        if (set.RunSerial() != serial)
            return true;
        found = true;
        use(set);
        return false;
    });
    return found;
}

// Each stored chart is a subfolder here, named after the chart; its graphs are the .grf files
// inside, with .ini, .idx and .str files of the same base name beside them.
fs::path ChartsFolder()
{
    return CSummary::ResultFolder() / "Charts";
}

// Null when the configuration has no graph node, so the lookups below it test the result before
// they descend.
const GodNode* GraphTree()
{
    return g_god.find_child("graph");
}

// Split kind, profile width key and graph type of a format text.
struct GraphKind {
    int32_t splitFlags;
    const char* widthKey;
    int type;
};

// Maps the format text of a selection row to what BuildChart needs for its split and graph. "IP
// Addr", for example, gives split flags 0x22, the profile key IpWidth and graph type 2. A text
// that matches none of the named formats is treated like "Event", type 0.
GraphKind KindOf(const std::string& format)
{
    if (format == "Decimal" || format == "Hexadecimal")  // a hexadecimal field's graph is a number graph
        return {0x12, "DecimalWidth", 1};
    if (format == "IP Addr")
        return {0x22, "IpWidth", 2};
    if (format == "String")
        return {0x40, "StringWidth", 5};
    return {0x80, "EventWidth", 0};
}

// Does nothing when there is no application object or no history manager, so the dialog also works
// without them.
void AddHistory(int action, const std::string& name)
{
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(action, "Chart_List", name.c_str());
}

}  // namespace

// Passing an empty function brings back the lookup through the main frame.
void CViewGraphDlg::SetChartWindowProvider(std::function<CViewChart*()> provider)
{
    ChartWindowProvider() = std::move(provider);
}

// Only creates and wires the controls; the lists are filled on the first show, after SetOptions
// has had its chance to run. Of the given set just the serial is kept, with 0 standing for no
// preselected run.
CViewGraphDlg::CViewGraphDlg(CaptureSet* set, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("View Graph"));
    m_preselected = set != nullptr ? set->RunSerial() : 0;
    m_results = new QRadioButton(QStringLiteral("Results"), this);
    m_results->setObjectName(QStringLiteral("radio2057"));
    m_charts = new QRadioButton(QStringLiteral("Charts"), this);
    m_charts->setObjectName(QStringLiteral("radio2058"));
    m_runs = Combo(this, 1603, false);
    m_formats = Combo(this, 1457, false);
    m_sources = Combo(this, 2060, false);
    m_name = Combo(this, 1620, true);
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QStringLiteral("edit1633"));
    // The same limit of 127 characters is applied again when OnSave copies the comment into the
    // chart.
    m_comment->setMaxLength(127);
    m_fields = List(this, 1466, {"Field Name", "Format"}, {150, 100});
    m_selected = List(this, 1465, {"Source", "Filter", "Field", "Format"}, {90, 90, 90, 70});
    m_showEmpty = new QCheckBox(QStringLiteral("Show Empty Fields"), this);
    m_showEmpty->setObjectName(QStringLiteral("check2084"));
    QPushButton* add = Button(this, "Add >>", 1288);
    QPushButton* addAll = Button(this, "Add All >>>", 1289);
    QPushButton* remove = Button(this, "<< Remove", 1287);
    QPushButton* removeAll = Button(this, "<<< Remove All", 1085);
    QPushButton* save = Button(this, "Save", 1);
    save->setDefault(true);
    QPushButton* view = Button(this, "View", 1502);
    QPushButton* cancel = Button(this, "Cancel", 2);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_results, 0, 0);
    grid->addWidget(m_runs, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Applied Filter :"), this), 0, 2);
    grid->addWidget(m_formats, 0, 3);
    grid->addWidget(m_charts, 1, 0);
    grid->addWidget(m_sources, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Name :"), this), 2, 0);
    grid->addWidget(m_name, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Comment :"), this), 2, 2);
    grid->addWidget(m_comment, 2, 3);
    grid->addWidget(m_fields, 3, 0, 1, 2);
    auto* middle = new QVBoxLayout;
    for (QPushButton* b : {add, addAll, remove, removeAll})
        middle->addWidget(b);
    middle->addWidget(m_showEmpty);
    middle->addStretch();
    grid->addLayout(middle, 3, 2);
    grid->addWidget(m_selected, 3, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {save, view, cancel})
        buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 4);

    connect(m_results, &QRadioButton::clicked, this, &CViewGraphDlg::OnResultsMode);
    connect(m_charts, &QRadioButton::clicked, this, &CViewGraphDlg::OnChartsMode);
    // QComboBox::activated and QRadioButton::clicked come from user action, not from
    // setCurrentIndex or setChecked. Code that changes a choice itself must therefore call the
    // matching fill method, as showEvent and OnRunChosen do.
    connect(m_runs, &QComboBox::activated, this, [this] { OnRunChosen(); });
    connect(m_formats, &QComboBox::activated, this, [this] { FillFieldsFromFormat(); });
    connect(m_sources, &QComboBox::activated, this, [this] { FillFieldsFromSource(); });
    connect(m_name, &QComboBox::activated, this, [this] { OnChartNameChosen(); });
    connect(add, &QPushButton::clicked, this, &CViewGraphDlg::OnAdd);
    connect(addAll, &QPushButton::clicked, this, &CViewGraphDlg::OnAddAll);
    connect(remove, &QPushButton::clicked, this, &CViewGraphDlg::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CViewGraphDlg::OnRemoveAll);
    connect(save, &QPushButton::clicked, this, &CViewGraphDlg::OnSave);
    connect(view, &QPushButton::clicked, this, &CViewGraphDlg::OnView);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    connect(m_selected, &QTreeWidget::itemDoubleClicked, this, [this] { OnRemove(); });
    // Empty fields are filtered only when the list comes from a run, so in charts mode the box
    // changes nothing and no refill is needed.
    connect(m_showEmpty, &QCheckBox::clicked, this, [this] {
        if (m_results->isChecked())
            FillFieldsFromFormat();
    });
}

// Call it before the first show: listAll decides which runs are offered, and that list is filled
// only once. A runMode of 1 makes View start a followed run.
void CViewGraphDlg::SetOptions(int runMode, bool listAll)
{
    m_runMode = runMode;
    m_listAll = listAll;
}

void CViewGraphDlg::showEvent(QShowEvent* event)
{
    // The lists are filled on the first show only, so hiding and showing the dialog again keeps
    // the user's choices and the rows already selected.
    if (!m_opened) {
        m_opened = true;
        m_runs->clear();
        CaptureSetRegistry::ForEach([&](CaptureSet& set) {
            // A run without graphs is offered only with m_listAll. The serial is stored as the
            // item's data because later lookups go by serial, not by the shown name.
            if (set.HasGraphs() || m_listAll)
                m_runs->addItem(BytesToQString(set.DisplayName()), set.RunSerial());
            return true;
        });
        m_sources->clear();
        // The declared graphs must stay at index 0, because FillFieldsFromSource takes index 0 to
        // mean them and looks up a later entry as a chart folder.
        m_sources->addItem(QString::fromLatin1(kDeclaredGraphs));
        m_name->clear();
        m_name->addItem(QString::fromLatin1(kNewChart));
        // The charts the profile may view, as the chart list shows them: one whose entry of
        // Chart_List it may not view is not offered.
        const GodNode* graphTree = GraphTree();
        // A chart folder without an entry in Chart_List is still offered; only an entry that
        // exists and is not visible to the profile hides its folder.
        const GodNode* chartList = graphTree != nullptr ? graphTree->find_child("Chart_List") : nullptr;
        const std::string profile = confCurrentProfile();
        for (const std::string& chart : ListSubfolderNames(ChartsFolder())) {
            if (chartList != nullptr && chartList->find_child(chart) && !conf_IsVisibleEntry(*chartList, chart, profile))
                continue;
            m_sources->addItem(BytesToQString(chart));
            m_name->addItem(BytesToQString(chart));
        }
        // Starts on the first stored chart when there is one, otherwise on the declared graphs.
        // With two charts the box has three entries and index 1 is chosen.
        m_sources->setCurrentIndex(m_sources->count() > 1 ? 1 : 0);
        m_name->setCurrentIndex(0);
        m_runs->setCurrentIndex(m_runs->count() > 0 ? 0 : -1);
        if (m_preselected != 0) {
            // The preselected run may be absent from the box, for instance when it has no graphs
            // and m_listAll is off. findData then gives -1 and the first run stays current.
            const int at = m_runs->findData(m_preselected);
            if (at >= 0)
                m_runs->setCurrentIndex(at);
            m_results->setChecked(true);
            OnResultsMode();
        } else {
            m_charts->setChecked(true);
            OnChartsMode();
        }
    }
    QDialog::showEvent(event);
}

void CViewGraphDlg::OnResultsMode()
{
    // Set here as well as by the click, since showEvent and OnRemoveAll call this method directly.
    // Enabling the run boxes and disabling the source box keeps the controls in step with the mode
    // that AddRow reads from the radio button.
    m_results->setChecked(true);
    m_sources->setEnabled(false);
    m_runs->setEnabled(true);
    m_formats->setEnabled(true);
    OnRunChosen();
}

void CViewGraphDlg::OnChartsMode()
{
    // The counterpart of OnResultsMode: the source box becomes active, the run and filter boxes
    // are disabled, and the field list is refilled from the chosen source.
    m_charts->setChecked(true);
    m_sources->setEnabled(true);
    m_runs->setEnabled(false);
    m_formats->setEnabled(false);
    FillFieldsFromSource();
}

void CViewGraphDlg::OnRunChosen()
{
    // Both lists are emptied before the run is looked up, so a run that is gone leaves them empty
    // rather than showing the previous run's entries.
    m_formats->clear();
    m_fields->clear();
    if (m_runs->currentIndex() < 0)
        return;
    WithRun(m_runs->currentData().toInt(), [&](CaptureSet& set) {
        for (int32_t i = 0; i < set.StreamCount(); ++i) {
            const CaptureStream* stream = set.Stream(i);
            if (stream == nullptr || stream->FieldList() == nullptr)
                continue;
            const QString name = BytesToQString(stream->FieldList()->Name);
            // Streams that share a format name are listed once, with the index of the first as
            // data. Streams named A, B, A give A with 0 and B with 1. BuildChart also takes the
            // first stream of a name, so list and chart agree.
            if (m_formats->findText(name, Qt::MatchExactly) < 0)
                m_formats->addItem(name, i);
        }
    });
    if (m_formats->count() > 0) {
        m_formats->setCurrentIndex(0);
        FillFieldsFromFormat();
    }
}

void CViewGraphDlg::FillFieldsFromFormat()
{
    // The stream is looked up afresh from the run's serial and the stream index held by the two
    // boxes, and nothing is listed when either box has no choice.
    m_fields->clear();
    if (m_runs->currentIndex() < 0 || m_formats->currentIndex() < 0)
        return;
    const int streamIndex = m_formats->currentData().toInt();
    WithRun(m_runs->currentData().toInt(), [&](CaptureSet& set) {
        const CaptureStream* stream = set.Stream(streamIndex);
        if (stream == nullptr || stream->FieldList() == nullptr || stream->FieldList()->head == nullptr)
            return;
        auto addRow = [&](const std::string& name, const char* format) {
            auto* item = new QTreeWidgetItem(m_fields);
            item->setText(0, BytesToQString(name));
            item->setText(1, QString::fromLatin1(format));
        };
        // The event row is added whenever the stream has fields, even if it holds no values.
        // BuildChart recognises its "Event" format and maps it to slot 0.
        addRow("[Filter Event]", "Event");
        int32_t k = 0;
        for (const FieldDef* f = stream->FieldList()->head; f != nullptr && k < CaptureStream::kMaxFields;
             f = f->next) {
            // Counted before the skips below, so that k stays in step with the field definitions.
            // Slots for fields start at 1, as slot 0 belongs to the events: the first definition
            // goes with slot 1.
            ++k;
            const CaptureFieldSlot* slot = stream->Slot(k);
            if (!m_showEmpty->isChecked() && (slot == nullptr || slot->ValueCount() == 0))
                continue;
            const char* format = nullptr;
            switch (f->Format) {
            case FF_VARIABLE_STRING: format = "String"; break;
            case FF_DECIMAL: format = "Decimal"; break;
            case FF_HEXADECIMAL: format = "Hexadecimal"; break;
            case FF_IPV4: format = "IP Addr"; break;
            // This continue applies to the for loop, not to the switch: a field of another format
            // has no graph kind here and is left out of the list.
            default: continue;
            }
            // With m_listAll, a field the module hook reports as mapped is listed as String
            // whatever its own format, which KindOf later turns into a graph of type 5. The hook
            // may be unset, hence the test before the call.
            if (m_listAll && Modules().isFieldMapped &&
                Modules().isFieldMapped(stream->FieldList()->Name, f->Name, set.SourceText()))
                format = "String";
            addRow(f->Name, format);
        }
    });
}

void CViewGraphDlg::FillFieldsFromSource()
{
    m_fields->clear();
    auto addRow = [&](const QString& name, const QString& format) {
        auto* item = new QTreeWidgetItem(m_fields);
        item->setText(0, name);
        item->setText(1, format);
    };
    // Index 0, or no choice, means the declared graphs, which are read from the configuration; a
    // later index names a chart folder whose files are read from disk.
    if (m_sources->currentIndex() <= 0) {
        const GodNode* tree = GraphTree();
        const GodNode* list = tree != nullptr ? tree->find_child("Graph_List") : nullptr;
        if (list == nullptr || !list->is_smp())
            return;
        // The graphs the profile may view (the one level-filtered reading of Graph_List).
        for (const std::string& name : conf_VisibleKeys(*list, confCurrentProfile())) {
            const GodNode* node = list->find_child(name);
            if (node == nullptr)
                continue;
            const GodNode* type = node->find_child("Type");
            // A missing or non-integer Type becomes -1. Such a graph is still listed, with a blank
            // format, as is one whose type number has no text here.
            const int t = type != nullptr && type->is_int() ? type->int_value() : -1;
            const char* format = t == 0 ? "Event" : t == 1 || t == 3 ? "Decimal" : t == 2 ? "IP Addr" : t == 5 ? "String" : "";
            addRow(BytesToQString(name), QString::fromLatin1(format));
        }
        return;
    }
    const auto folder = ChildPathInFolder(ChartsFolder(), m_sources->currentText().toStdString());
    if (!folder)
        return;
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends
    // and the files found so far are listed.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test keeps out a file called just ".grf", whose base name would be empty.
        if (!it->is_directory(ec) && name.size() > 4 && name.compare(name.size() - 4, 4, ".grf") == 0)
            files.push_back(name);
    }
    // Directory iteration has no defined order, so the names are sorted to list the graphs the
    // same way each time.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const std::string base = file.substr(0, file.size() - 4);
        // The default of -1 stands for a missing .ini file or Type key, and a graph without a type
        // is not listed.
        const int type = GetPrivateProfileInt("Profile", "Type", -1, *folder / (base + ".ini"));
        if (type < 0)
            continue;
        // Some types need companion files: type 2 needs the .idx file, type 5 both .idx and .str.
        // A type 5 graph with only its .idx file is listed as "Error", so the user sees that it
        // exists but is incomplete.
        const bool idx = fs::exists(*folder / (base + ".idx"), ec);
        const bool str = fs::exists(*folder / (base + ".str"), ec);
        const char* format = type == 0   ? "Event"
                             : type == 1 ? "Decimal"
                             : type == 2 ? (idx ? "IP Addr" : "Error")
                             : type == 5 ? (idx && str ? "String" : "Error")
                                         : "Unknown";
        addRow(BytesToQString(base), QString::fromLatin1(format));
    }
}

void CViewGraphDlg::OnChartNameChosen()
{
    // The earlier selection goes first, so choosing the new-chart entry, or a chart without a Data
    // node, leaves an empty list.
    m_selected->clear();
    const GodNode* tree = GraphTree();
    const GodNode* charts = tree != nullptr ? tree->find_child("Chart_List") : nullptr;
    const GodNode* chart = charts != nullptr ? charts->find_child(m_name->currentText().toStdString()) : nullptr;
    const GodNode* data = chart != nullptr ? chart->find_child("Data") : nullptr;
    if (data == nullptr)
        return;
    if (const GodNode* comment = chart->find_child("Comment"); comment != nullptr && comment->is_str())
        m_comment->setText(BytesToQString(comment->str_value()));
    for (int32_t i = 0; i < static_cast<int32_t>(data->size()); ++i) {
        // Data may be a map with integer keys or a vector. For a map the key is tested before
        // at(), which would throw for a missing one; a gap gives null and is skipped below.
        const GodNode* split = data->is_imp() ? data->imp_map()->count(i) ? data->imp_map()->at(i).get() : nullptr
                               : data->is_vec() ? (*data->vec_list())[static_cast<size_t>(i)].get()
                                                : nullptr;
        const GodNode* graphs = split != nullptr ? split->find_child("Graph") : nullptr;
        if (graphs == nullptr)
            continue;
        auto visit = [&](const GodNode& graph) {
            const GodNode* name = graph.find_child("Name");
            auto* item = new QTreeWidgetItem;
            item->setText(0, QString::fromLatin1(kDeclaredGraphs));
            item->setText(1, name != nullptr && name->is_str() ? BytesToQString(name->str_value()) : QString());
            // Each row goes in at the top, so the list ends up in the reverse of the order in
            // which the graphs are visited.
            m_selected->insertTopLevelItem(0, item);
        };
        // The graphs of a split may be held as a vector, an integer-keyed map or a string-keyed
        // map; the keys are not used, only the nodes.
        if (graphs->is_vec())
            for (const auto& g : *graphs->vec_list())
                visit(*g);
        else if (graphs->is_imp())
            for (const auto& [key, g] : *graphs->imp_map())
                visit(*g);
        else if (graphs->is_smp())
            for (const auto& [key, g] : *graphs->smp_map())
                visit(*g);
    }
}

// Copies one field row into the selection list and returns false when FieldToAdd yields no field,
// which is what stops OnAddAll. The new row keeps texts only, so BuildChart has to find the run,
// stream and field again by name.
bool CViewGraphDlg::AddRow(int row)
{
    QTreeWidgetItem* field = FieldToAdd(m_fields, row, m_selected, kMaxFields);
    if (field == nullptr)
        return false;
    auto* item = new QTreeWidgetItem(m_selected);
    const bool results = m_results->isChecked();
    item->setText(0, results ? m_runs->currentText() : m_sources->currentText());
    // The filter column tells BuildChart where a row comes from: the stream's format name for a
    // capture run, empty for a declared graph or a stored chart.
    item->setText(1, results ? m_formats->currentText() : QString());
    item->setText(2, field->text(0).left(63));
    item->setText(3, field->text(1).left(63));
    return true;
}

void CViewGraphDlg::OnAdd()
{
    AddSelected(m_fields, [this](int row) { return AddRow(row); });
}

void CViewGraphDlg::OnAddAll()
{
    // With no run chosen there is nothing to add in results mode. Otherwise rows are added from
    // the top until AddRow refuses one, and the rows after it are not tried.
    if (m_results->isChecked() && m_runs->currentIndex() < 0)
        return;
    for (int r = 0; r < m_fields->topLevelItemCount(); ++r)
        if (!AddRow(r))
            break;
}

void CViewGraphDlg::OnRemove()
{
    const int row = SelectedRow(m_selected);
    if (row < 0 || m_selected->topLevelItem(row)->text(0).isEmpty())
        return;
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here. The
    // selection then moves near the old position, which lets repeated removals work without
    // choosing a row again.
    delete m_selected->takeTopLevelItem(row);
    SelectNear(m_selected, row);
}

void CViewGraphDlg::OnRemoveAll()
{
    // Besides emptying the selection, this runs the current mode's handler again, which refills
    // the field list. In results mode that also puts the filter box back on its first entry.
    m_selected->clear();
    if (m_results->isChecked())
        OnResultsMode();
    else
        OnChartsMode();
}

void CViewGraphDlg::OnSave()
{
    // A saved chart joins the list of charts: refused, as the list's New is, before its fields
    // are looked at. The attempt names the chart typed, a save over a stored chart as a Modify.
    if (const std::string refusal = ChartChangeRefusal(GraphTree(), std::string()); !refusal.empty()) {
        const std::string typed = m_name->currentText().trimmed().toStdString();
        const GodNode* tree = GraphTree();
        const GodNode* charts = tree != nullptr ? tree->find_child("Chart_List") : nullptr;
        std::error_code ec;
        const auto folder = typed.empty() ? std::nullopt : ChildPathInFolder(ChartsFolder(), typed);
        // A chart counts as stored when it has either a Chart_List entry or a folder on disk. An
        // empty name is never looked up and is recorded as a create attempt.
        const bool stored = !typed.empty() && ((charts != nullptr && charts->find_child(typed) != nullptr) ||
                                               (folder && fs::is_directory(*folder, ec)));
        AddHistory(stored ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, typed);
        promptMessage(kCaption, refusal, PromptIcon::Warning);
        return;
    }
    if (m_selected->topLevelItemCount() == 0) {
        promptMessage(kCaption, "No fields defined");
        return;
    }
    // A null result means BuildChart has already told the user why, so the dialog just stays open
    // for another try.
    CViewChartDrv* chart = CreateChart(0);
    if (chart == nullptr)
        return;
    chart->comment = m_comment->text().left(127).toStdString();
    std::string refusal;
    if (!chart->SaveChart(&refusal)) {
        // Not written: the chart is not kept open as if it were, and only the attempt is recorded.
        const std::string name = chart->name;
        // BuildChart has already added the chart to the window, so a failed save must take it out
        // again. The name was copied beforehand because the chart is not to be used after
        // CloseChart.
        if (CViewChart* window = ChartWindow()) {
            const int open = window->Charts().FindChart(name);
            if (open >= 0)
                window->CloseChart(open);
            window->FillChartList(0);
        }
        AddHistory(HIST_CREATE_ATTEMPT, name);
        // A save that gives a reason shows it as a warning; one that fails without a reason gets
        // the general message with the error icon.
        promptMessage(kCaption, refusal.empty() ? "Cannot save the chart \"" + name + "\"" : refusal,
                      refusal.empty() ? PromptIcon::Error : PromptIcon::Warning);
        return;
    }
    chart->VisitGraphs();
    if (CViewChart* window = ChartWindow())
        window->FillChartList(0);
    // The creation is recorded only after SaveChart has succeeded, and only then does the dialog
    // close as accepted.
    AddHistory(HIST_CREATE, chart->name);
    accept();
}

void CViewGraphDlg::OnView()
{
    if (m_selected->topLevelItemCount() == 0) {
        promptMessage(kCaption, "No fields defined");
        return;
    }
    // Mode 1 skips the name checks, so a chart can be viewed without typing a name. In run mode 1
    // the chart is also placed at its last data before StartRun is called.
    CViewChartDrv* chart = BuildChart(1, m_runMode == 1);
    if (chart == nullptr)
        return;
    if (m_runMode == 1) {
        if (CViewChart* window = ChartWindow())
            window->StartRun(*chart);
    }
    AddHistory(HIST_VIEW, chart->name);
    accept();
}

// Builds without moving to the last data, so the chart opens by the ChartPosition profile value
// even when the dialog is in run mode 1.
CViewChartDrv* CViewGraphDlg::CreateChart(int mode)
{
    return BuildChart(mode, false);
}

// Checks the name when saving, adds a chart to the window, gives each usable row its own split and
// graph, then sets scales, layout and position before painting. It returns null only while no
// chart exists yet, after a message to the user. Later trouble with a row skips it or ends the
// rows, and the chart is still returned with what it has.
CViewChartDrv* CViewGraphDlg::BuildChart(int mode, bool toLastData)
{
    const QString typed = m_name->currentText().trimmed();
    const std::string name = typed.toStdString();
    const auto background = static_cast<COLORREF>(CDefaultProfileDlg::ReadProfileValue("BkColor"));
    CViewChartDrv* chart = nullptr;
    CViewChart* window = nullptr;
    // Also sets window, which the paint and layout steps below use. A non-null chart therefore
    // implies a non-null window, and the code after the null check relies on that.
    auto fresh = [&](const std::string& chartName) -> CViewChartDrv* {
        window = ChartWindow();
        CViewChartDrv* made = window != nullptr ? window->AddChart(chartName) : nullptr;
        if (made == nullptr) {
            promptMessage(kCaption, "Chart creation abort", PromptIcon::Error);
            return nullptr;
        }
        made->InitChart(background, 0);
        return made;
    };
    if (mode == 1) {
        chart = fresh(kNewChart);
    } else {
        // The new-chart entry is a placeholder, not a name, so saving under it is refused just
        // like an empty box.
        if (typed.isEmpty() || typed == QString::fromLatin1(kNewChart)) {
            promptMessage(kCaption, "Please enter a Chart name", PromptIcon::Error);
            return nullptr;
        }
        const auto folder = ChildPathInFolder(ChartsFolder(), name);
        if (!folder) {
            promptMessage(kCaption, "Please enter a Chart name", PromptIcon::Error);
            return nullptr;
        }
        std::error_code ec;
        // A name whose folder already exists is refused, so a chart is not built over a stored
        // one. The focus goes back to the name box for another choice.
        if (fs::exists(*folder, ec)) {
            promptMessage(kCaption, "Chart \"" + name + "\" already exists, please choose another name",
                          PromptIcon::Error);
            m_name->setFocus();
            return nullptr;
        }
        chart = fresh(name);
    }
    if (chart == nullptr)
        return nullptr;
    // A shown chart window is painted once the chart is complete: until then
    // every paint (of each split added, of the rewind, of the window's layout,
    // of the split layout, of each move to the last data) only sets what a
    // paint sets, and computes and draws no marks. Hidden, the chart paints
    // as it is built and the window paints it again when it is shown.
    const bool paintAtEnd = window->PaintsOnLayout();
    // The answer is kept in a variable so that holding the paint here and releasing it at the end
    // depend on the same value, whatever the layout steps in between do.
    chart->holdPaint = paintAtEnd;
    // At least 1, because the split number is taken modulo this value to choose a colour. With 6
    // colours, split 5 uses entry 5, split 6 entry 0 and split 7 entry 1.
    const int palette = std::max(1, ChartColorCandidates(background));
    for (int r = 0; r < m_selected->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = m_selected->topLevelItem(r);
        const std::string source = row->text(0).left(63).toStdString();
        const std::string filter = row->text(1).left(127).toStdString();
        const std::string field = row->text(2).left(63).toStdString();
        const std::string format = row->text(3).left(63).toStdString();
        if (field.empty())
            break;
        const GraphKind kind = KindOf(format);
        // An empty filter marks a graph that does not come from a run. Its origin is 1 for a
        // declared graph, whose path is the entry's File value, and 2 for a graph of a stored
        // chart.
        if (filter.empty()) {
            int origin = 2;
            std::string path;
            if (source == kDeclaredGraphs) {
                origin = 1;
                const GodNode* tree = GraphTree();
                const GodNode* list = tree != nullptr ? tree->find_child("Graph_List") : nullptr;
                const GodNode* entry = list != nullptr ? list->find_child(field) : nullptr;
                const GodNode* file = entry != nullptr ? entry->find_child("File") : nullptr;
                path = file != nullptr && file->is_str() ? file->str_value() : std::string();
            } else {
                // The row's texts are enough to rebuild the path: source "Daily" and field "Speed"
                // give Daily/Speed.grf below the charts folder.
                path = (ChartsFolder() / source / (field + ".grf")).string();
            }
            // Split numbers start at 1, and zero or less means that none was added. The rows then
            // end, but the splits made so far are kept.
            const int split = chart->AddSplit();
            if (split <= 0)
                break;
            chart->Split(split)->flags = kind.splitFlags;
            ChartGraph* graph = chart->AddGraph(field, origin, path, kind.type);
            if (graph == nullptr)
                break;
            // Event graphs from these sources share the first colour, while the others cycle
            // through the palette by split number.
            const COLORREF colour = kind.type == 0 ? ChartColorTable[0] : ChartColorTable[split % palette];
            chart->SetGraphStyle(graph, split, colour,
                                 static_cast<int>(CDefaultProfileDlg::ReadProfileValue(kind.widthKey)));
            continue;
        }
        // A capture-run field: its slot's graph file and statistics.
        struct Found {
            // The path and statistics are copied out of the slot, so the code after the walk needs
            // no reference to the capture set.
            std::string path;
            CaptureSlotStatistics stats;
            EventTimeHolds eventTimes = EventTimeHolds::DateAndTime;
            // Stays decimal for the event slot, which has no field definition of its own.
            int32_t fieldFormat = FF_DECIMAL;
        };
        std::optional<Found> found;
        CaptureSetRegistry::ForEach([&](CaptureSet& set) {
            // Rows know a run only by its display name. If a set of that name has no stream with
            // the row's format, the walk goes on, so a later set of the same name can still supply
            // it.
            if (set.DisplayName() != source)
                return true;
            for (int32_t i = 0; i < set.StreamCount(); ++i) {
                const CaptureStream* stream = set.Stream(i);
                if (stream == nullptr || stream->FieldList() == nullptr || filter != stream->FieldList()->Name)
                    continue;
                // Events are slot 0; other fields are searched by name from slot 1. If slots 1 and
                // 2 are named Host and Port, the field Port gives 2, and a name not found leaves
                // -1, which yields no slot.
                int32_t slotNumber = format == "Event" ? 0 : -1;
                for (int32_t k = 1; slotNumber < 0 && k <= stream->FieldCount(); ++k)
                    if (stream->SlotName(k) == field)
                        slotNumber = k;
                const CaptureFieldSlot* slot = slotNumber >= 0 ? stream->Slot(slotNumber) : nullptr;
                const FieldDef* def = stream->FieldList()->head;
                // Steps to the definition that belongs to the slot. For slot 3 the loop runs with
                // k at 1 and 2, two steps from the head to the third field; for slot 0 it does not
                // run, and the head is not used.
                for (int32_t k = 1; def != nullptr && k < slotNumber; ++k)
                    def = def->next;
                // A slot without a graph file leaves found empty, and the row is then skipped.
                if (slot != nullptr && !slot->GraphPath().empty())
                    found = Found{slot->GraphPath().string(), slot->Statistics(), eventTimeHoldsOf(*stream->FieldList()),
                                  slotNumber > 0 && def != nullptr ? def->Format : FF_DECIMAL};
                return false;   // the first stream of that format is the one used
            }
            return true;
        });
        if (!found)
            continue;
        // The split is added only after the graph file has been found, so a skipped row leaves no
        // empty split behind.
        const int split = chart->AddSplit();
        if (split <= 0)
            break;
        chart->Split(split)->flags = kind.splitFlags;
        ChartGraph* graph = chart->AddGraph(field, 3, found->path, kind.type);
        if (graph == nullptr)
            break;
        graph->eventTimes = found->eventTimes;
        // A hexadecimal field's values are shown as a Decimal graph, read unsigned.
        if (kind.type == GRAPH_DECIMAL)
            chart->SetGraphOrder(*graph, wordOrderOf(found->fieldFormat));
        chart->SetGraphBounds(graph, found->stats.lowestTime, static_cast<int32_t>(found->stats.lowestValue),
                              found->stats.highestTime, static_cast<int32_t>(found->stats.highestValue));
        chart->SetGraphStyle(graph, split, ChartColorTable[split % palette],
                             static_cast<int>(CDefaultProfileDlg::ReadProfileValue(kind.widthKey)));
    }
    chart->FitScaleToEventTimes();
    chart->Rewind();
    // Gives each split one value range covering its graphs. The bounds start reversed, lo at the
    // largest and hi at the smallest unsigned value, so the first graph replaces both, and the
    // comparison is unsigned throughout.
    for (int h = 1; h <= chart->splitCount; ++h) {
        uint32_t lo = 0xFFFFFFFFu, hi = 0;
        for (const auto& graph : chart->graphs) {
            if (!graph || graph->split != h)
                continue;
            lo = std::min({lo, graph->smallest, graph->defMinValue});
            hi = std::max({hi, graph->largest, graph->defMaxValue});
        }
        // A flat range is widened by one so that the scale has a height: values that are all 0
        // give 0 to 1, and values that are all 5 give 4 to 5. Testing hi for 0 first keeps lo from
        // wrapping below zero.
        if (hi == lo) {
            if (hi == 0)
                hi = 1;
            else
                lo = hi - 1;
        }
        if (ChartSplit* split = chart->Split(h)) {
            split->minimum = lo;
            split->maximum = hi;
        }
    }
    if (window != nullptr)
        window->UpdateLayout();
    // The splits are laid out after the window's own layout and once their ranges are set; then
    // the first split is selected.
    chart->LayoutSplits();
    chart->SelectSplit(1);
    // A run followed as it comes shows its last data; else the chart opens on its data.
    if (toLastData)
        chart->GotoLast(-1);
    else
        chart->OpenOnData(CDefaultProfileDlg::ReadProfileValue("ChartPosition") != 0);
    if (paintAtEnd) {
        // The hold has to be released before this call, since a held paint computes and draws no
        // marks.
        chart->holdPaint = false;
        chart->Paint();
    }
    // The chart stays in the window that AddChart put it in; the caller gets a pointer to work
    // with, and OnSave removes a chart it cannot write through the window's CloseChart.
    return chart;
}
