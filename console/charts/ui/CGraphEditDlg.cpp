/*
 * Runs one form for three cases: declaring a new graph, editing a declared one, and editing a
 * graph copied into a chart. The constructor fills the fields from the Graph_List entry or the
 * copy's .ini file and may lock the form; accept() checks them and takes one of two paths. A new
 * or changed name goes through DeclareGraph(), while an unchanged one updates the entry in place
 * and then writes the definition file. Both changes of the tree run through
 * conf_WriteEntryChange(), and the history gets its success entry just before the dialog closes.
 */
#include "console/charts/ui/CGraphEditDlg.h"
#include "common/config/WrittenChange.h"
#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "common/platform/AsciiLowered.h"
#include "console/charts/ChartRights.h"
#include "console/charts/GraphDefinition.h"
#include "console/charts/GraphListModel.h"
#include "console/charts/GraphSideFiles.h"
#include "console/charts/ui/ChartsRefusal.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/HelpTopic.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/ReadOnlyForm.h"
#include "console/frame/ui/NameText.h"
#include "common/config/GodValues.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A function-local static is built at its first use, so the source can be set or read whatever the
// initialisation order of other files.
std::function<std::filesystem::path()>& TreeFileSource()
{
    static std::function<std::filesystem::path()> source;
    return source;
}

} // namespace

// Holds for every dialog of the process; passing an empty function brings back the default path.
void CGraphEditDlg::SetGraphTreeFile(std::function<std::filesystem::path()> source)
{
    TreeFileSource() = std::move(source);
}

// A source that is set wins even when it returns an empty path. With an empty path, accept()
// changes the tree in memory and skips the save.
std::filesystem::path CGraphEditDlg::GraphTreeFile()
{
    if (TreeFileSource())
        return TreeFileSource()();
    return HasApp() ? std::filesystem::path(theApp().m_tempFiles.graph) : std::filesystem::path();
}

CGraphEditDlg::CGraphEditDlg(Mode mode, const GraphListRow* row, GodNode* graphTree, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_tree(graphTree)
{
    // The row is copied, so the dialog does not depend on the caller's list staying as it is. In
    // New mode the row may be null and m_row keeps its defaults.
    if (row)
        m_row = *row;
    setWindowTitle(QStringLiteral("Graph New"));
    m_name = new QLineEdit(this);
    m_name->setMaxLength(127);
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("Browse"), this);
    m_comment = new QLineEdit(this);
    m_comment->setMaxLength(255);
    m_type = new QComboBox(this);
    // The order of these items is a contract: the index computed at the end of this constructor
    // and the type computed in accept() both rely on it.
    m_type->addItems({QStringLiteral("Decimal Value graph"), QStringLiteral("Event graph"),
                      QStringLiteral("IP Address graph"), QStringLiteral("String graph")});
    m_graphs = new QListWidget(this);
    m_graphs->setSortingEnabled(true);
    // Stays null without a tree or a Graph_List; the form then opens with an empty list of graphs.
    const GodNode* list = m_tree ? m_tree->find_child("Graph_List") : nullptr;
    // The graphs the profile may view, as the graph list shows them.
    if (list && list->is_smp())
        for (const std::string& key : conf_VisibleKeys(*list, confCurrentProfile()))
            m_graphs->addItem(BytesToQString(key));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name :"), m_name);
    form->addRow(QStringLiteral("File :"), fileRow);
    form->addRow(QStringLiteral("Comment :"), m_comment);
    form->addRow(QStringLiteral("Type :"), m_type);
    form->addRow(QStringLiteral("Graph List :"), m_graphs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        OpenHelpTopic(m_mode == Mode::Edit ? QStringLiteral("Graphedit")
                                           : QStringLiteral("Graphnew"));
    });
    connect(m_browse, &QPushButton::clicked, this, &CGraphEditDlg::Browse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_type->setCurrentIndex(0);
    // A new graph has nothing to load, so all that follows is for Edit alone.
    if (m_mode != Mode::Edit)
        return;
    setWindowTitle(QStringLiteral("Graph Edit"));
    m_name->setText(BytesToQString(m_row.name));
    int type = 0;
    if (m_row.IsChartCopy()) {
        // A copy keeps its data file and its type, so both controls are locked. Its values come
        // from the files in the chart's folder: for a graph named cpu, cpu.ini gives the type and
        // the comment, and cpu.grf is shown as the file.
        m_browse->setEnabled(false);
        m_type->setEnabled(false);
        const GraphDefinition def = GraphDefinition::Read(m_row.folder / (m_row.name + ".ini"));
        type = def.type;
        m_comment->setText(BytesToQString(def.comment.substr(0, 255)));
        m_file->setText(BytesToQString((m_row.folder / (m_row.name + ".grf")).string()));
    } else {
        const GodNode* entry = list && list->is_smp() ? list->find_child(m_row.name) : nullptr;
        m_file->setText(BytesToQString(StrOf(entry, "File")));
        m_comment->setText(BytesToQString(StrOf(entry, "Comment").substr(0, 255)));
        const GodNode* t = entry ? entry->find_child("Type") : nullptr;
        // The type may be stored as an integer or as text, so "5" and 5 read the same. A missing
        // entry, or a value of another kind, counts as 0.
        type = t && t->is_int() ? t->int_value() : t && t->is_str() ? std::atoi(t->c_str()) : 0;
    }
    // Maps the stored type to the list position: 0 to 1, 2 to 2, 5 to 3, and everything else to 0.
    // accept() does the reverse, so a change here needs the matching change there.
    m_type->setCurrentIndex(type == 0 ? 1 : type == 2 ? 2 : type == 5 ? 3 : 0);
    // Shown, not changed, to a profile that may not change the graph (a copy: its chart).
    ShowReadOnlyUnless(*this, GraphRowChangeRefusal(m_tree, m_row).empty(), ChartsActingProfile(m_tree),
                       m_row.IsChartCopy() ? conf_EntryText("Chart_List", m_row.chart)
                                           : conf_EntryText("Graph_List", m_row.name));
}

void CGraphEditDlg::Browse()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("Graph File");
    request.filter = QStringLiteral("Graph File (*.grf)");
    request.fileName = QStringLiteral("*.grf");
    // Without a running application there is no install path, and the request keeps its default
    // folder.
    if (HasApp())
        request.folder = QString::fromStdString(theApp().InstallPath + "/templates");
    // A cancelled choice returns no value and leaves the field as it was.
    if (std::optional<QString> chosen = ChooseFile(this, request))
        m_file->setText(chosen->left(255));
}

void CGraphEditDlg::accept()
{
    // Nothing is taken from a read-only form, so a locked Edit cannot reach the write paths below.
    if (IsFormReadOnly(*this))
        return;
    // The cut counts UTF-16 units but the result is UTF-8, so 127 letters "é" give 254 bytes. The
    // limit is thus one of characters, not of bytes.
    const std::string name = m_name->text().left(127).toStdString();
    const std::string file = m_file->text().left(1023).toStdString();
    if (name.empty()) {
        promptMessage("Tessaron", "Please enter a Graph name", PromptIcon::Warning);
        return;
    }
    // A name the person gives (a new graph, or an edit under another name, its letter case
    // included) follows the rules of every name; a graph edited under its own name keeps it.
    const bool named = m_mode == Mode::New || name != m_row.name;
    if (named && !CheckNameField(name, "Graph name")) {
        m_name->setFocus();
        return;
    }
    if (file.empty()) {
        promptMessage("Tessaron", "Please enter a Graph file", PromptIcon::Warning);
        return;
    }
    const int index = m_type->currentIndex();
    // The reverse of the constructor's mapping: positions 1, 2 and 3 give types 0, 2 and 5, and
    // position 0 gives 1.
    const int32_t type = index == 1 ? 0 : index == 2 ? 2 : index == 3 ? 5 : 1;
    const std::string comment = m_comment->text().left(255).toStdString();
    const std::filesystem::path charts = HasApp() ? std::filesystem::path(theApp().ChartsPath) : std::filesystem::path();
    // Shared by both paths: shows why a file is refused and records the failed attempt, as a
    // creation for New and as a modification for Edit. The callers return right after it, which
    // keeps the dialog open for another file.
    const auto refuseFile = [&](const std::string& refusal) {
        promptMessage("Tessaron", GraphSideFileRefusalText(name, refusal), PromptIcon::Error);
        if (HasApp() && theApp().m_history)
            theApp().m_history->AddEntry(m_mode == Mode::New ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT,
                                         "Graph_List", name.c_str());
    };
    if (named) {
        if (!m_tree)
            return;
        // The graph's definition and bookmarks are later written beside its file: a file there that
        // is not that graph's own is refused before the graph is declared.
        if (std::string refusal = GraphFileRefusal(file, charts, name, m_mode == Mode::New ? std::string() : m_row.name);
            !refusal.empty()) {
            refuseFile(refusal);
            return;
        }
        // Declared once written where the next start reads it: a file that cannot be written
        // leaves the graph list as it was.
        const std::filesystem::path treeFile = GraphTreeFile();
        // Starting from Refused means that a declaration that never ran is reported as a failure
        // further down, not taken as done.
        std::string refusal;
        DeclareResult declared = DeclareResult::Refused;
        EntryChange change;
        change.parent = m_tree;   // the whole list is kept: a first graph makes it
        change.key = "Graph_List";
        change.change = [&] {
            declared = DeclareGraph(*m_tree, name, type, comment, file, &refusal);
            // Exists and Refused both report that no change was made, so nothing is written for
            // them. The two are told apart later through the captured result, each with its own
            // message.
            return declared == DeclareResult::Declared;
        };
        change.write = [&](std::filesystem::path& failed) {
            failed = treeFile;
            // An empty path counts as a successful write; otherwise a tree used without files
            // could never take a new graph.
            return treeFile.empty() || SaveGraphTree(*m_tree, treeFile);
        };
        change.what = conf_EntryText("Graph_List", name);
        change.attempt = m_mode == Mode::New ? HIST_CREATE_ATTEMPT : HIST_MODIFY_ATTEMPT;
        change.module = "Graph_List";
        change.item = name;
        change.record = [](int action, const std::string& module, const std::string& item) {
            if (HasApp() && theApp().m_history)
                theApp().m_history->AddEntry(action, module.c_str(), item.c_str());
        };
        // The dialog stays open with its fields as typed, so OK can be tried again. This return
        // must come before the tests of the declared result, which may say Declared although the
        // file was not written.
        if (conf_WriteEntryChange(change) == EntryWrite::NotWritten)
            return;
        if (declared == DeclareResult::Exists) {
            promptMessage("Tessaron", "Graph \"" + name + "\" already exists, please choose an other name",
                          PromptIcon::Error);
            m_name->setFocus();
            return;
        }
        if (declared == DeclareResult::Refused) {
            // RefuseInDialog() returns false for an empty refusal; the general message then covers
            // a failure that gave no reason.
            if (!RefuseInDialog(refusal, HIST_CREATE_ATTEMPT, name))
                promptMessage("Tessaron", "Cannot write in graph/Graph_List", PromptIcon::Error);
            return;
        }
    } else {
        // Edit under the same name: a declared graph's entry takes the comment, the type and the
        // data file first, written where the next start reads it (the graph then reads that
        // file); its definition file beside the data file follows. What is not written is said.
        std::string refusal, fileRefusal;
        // A copy has no entry of its own in Graph_List, so it goes straight to its definition file
        // below.
        if (!m_row.IsChartCopy() && m_tree) {
            // Rights come first, before the files are looked at, so a profile without them gets
            // that answer and not one about a file.
            if (refusal = GraphRowChangeRefusal(m_tree, m_row); !refusal.empty()) {
                RefuseInDialog(refusal, HIST_MODIFY_ATTEMPT, name);
                return;
            }
            const GodNode* list = m_tree->find_child("Graph_List");
            const GodNode* entry = list && list->is_smp() ? list->find_child(m_row.name) : nullptr;
            const std::string oldFile = StrOf(entry, "File");
            // The definition file the edit writes beside the data file must be the graph's own (a
            // new data file: both its side files) before anything changes.
            std::string fileRefused =
                file != oldFile ? GraphFileRefusal(file, charts)
                                : GraphSideFileRefusal(DeclaredDefinitionPath(file), GraphSideFile::Definition, file,
                                                       charts, file);
            if (!fileRefused.empty()) {
                refuseFile(fileRefused);
                return;
            }
            const std::filesystem::path treeFile = GraphTreeFile();
            EntryChange change;
            // The entry exists already, so the change is limited to its own key, unlike a
            // declaration, which may have to create the list itself.
            change.parent = m_tree->find_child("Graph_List");
            change.key = m_row.name;
            change.change = [&] {
                GodNode* stored = change.parent && change.parent->is_smp() ? change.parent->find_child(m_row.name)
                                                                            : nullptr;
                // A missing list or entry makes the change fail as not made, which is reported
                // below.
                if (!stored)
                    return false;
                // rfind() at position 0 is a "starts with" test: each put must answer with text
                // beginning with #Ok. The && stops at the first one refused, so the fields after
                // it are not put.
                return stored->get("Type").put(type).rfind("#Ok", 0) == 0 &&
                       stored->get("Comment").put(comment).rfind("#Ok", 0) == 0 &&
                       stored->get("File").put(file).rfind("#Ok", 0) == 0;
            };
            change.write = [&](std::filesystem::path& failed) {
                failed = treeFile;
                return treeFile.empty() || SaveGraphTree(*m_tree, treeFile);
            };
            change.what = conf_EntryText("Graph_List", name);
            change.attempt = HIST_MODIFY_ATTEMPT;
            change.module = "Graph_List";
            change.item = name;
            change.record = [](int action, const std::string& module, const std::string& item) {
                if (HasApp() && theApp().m_history)
                    theApp().m_history->AddEntry(action, module.c_str(), item.c_str());
            };
            // NotMade means that the tree did not take the values, and it is recorded and told
            // here. NotWritten just keeps the dialog open, and only Written goes on to the
            // definition file.
            switch (conf_WriteEntryChange(change)) {
            case EntryWrite::NotWritten: return;
            case EntryWrite::NotMade:
                if (HasApp() && theApp().m_history)
                    theApp().m_history->AddEntry(HIST_MODIFY_ATTEMPT, "Graph_List", name.c_str());
                promptMessage("Tessaron", "Cannot write in graph/Graph_List", PromptIcon::Error);
                return;
            case EntryWrite::Written: break;
            }
        }
        // Comes last on purpose: the entry already names the data file when the definition is
        // written beside it. The two output strings tell a refused file from a refused right; if
        // both are empty, the write itself failed.
        if (!WriteRowDefinition(m_tree, m_row, comment, file, type, &refusal, charts, &fileRefusal)) {
            // For a declared graph the list is already saved at this point, so the message says so
            // before giving the reason. A copy has no such first half.
            const std::string what = m_row.IsChartCopy() ? std::string() :
                "The graph \"" + name + "\" is saved in the Graph list, but its definition file is not written.\n";
            if (!fileRefusal.empty()) {
                promptMessage("Tessaron", what + GraphSideFileRefusalText(name, fileRefusal), PromptIcon::Error);
            } else if (!refusal.empty() && RefuseInDialog(refusal, HIST_MODIFY_ATTEMPT, name)) {
                return;
            } else {
                promptMessage("Tessaron", what + "Cannot write the file " + RowDefinitionPath(m_tree, m_row).string(),
                              PromptIcon::Error);
            }
            // For a copy the definition file is the whole edit, so its failure is recorded as a
            // failed attempt and the dialog stays open.
            if (m_row.IsChartCopy()) {
                if (HasApp() && theApp().m_history)
                    theApp().m_history->AddEntry(HIST_MODIFY_ATTEMPT, "Graph_List", name.c_str());
                return;
            }
            // The list's entry is written: recorded as the change it is, and the dialog closes.
        }
    }
    // Reached by both paths, also when only the definition file of a declared graph could not be
    // written.
    if (HasApp() && theApp().m_history)
        theApp().m_history->AddEntry(m_mode == Mode::New ? 0 : 2, "Graph_List", name.c_str());
    QDialog::accept();
}

// Builds an environment that carries just the history, which is what recording the attempt needs;
// without an application it keeps its default. The item is filed under Graph_List, for copies too.
bool CGraphEditDlg::RefuseInDialog(const std::string& refusal, int attempt, const std::string& name)
{
    ChartEnvironment env;
    if (HasApp())
        env.history = theApp().m_history.get();
    return RefuseChartsChange(env, refusal, attempt, "Graph_List", name);
}
