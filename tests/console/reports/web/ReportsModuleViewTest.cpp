// The Reports view offscreen: the list of definitions and results, the list
// commands with their checks, the definition form (compose, save, generate)
// and the report viewer in its tab (frames, area alerts through the prompt,
// window.close(), a missing first page, printing with head and foot).
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportTestSupport.h"
#include "console/reports/PdfPageCheck.h"
#include "console/frame/ModuleServices.h"
#include "console/reports/ui/CTableItemDlg.h"
#include "console/reports/ui/CMainReportView.h"
#include "console/reports/ui/CDiagramItemDlg.h"
#include "console/reports/ui/CNoteItemDlg.h"
#include "console/reports/ui/CReportDefineView.h"
#include "console/reports/ui/CReportView.h"
#include "console/reports/ui/CReportsList.h"
#include "console/reports/ui/ReportRenderers.h"
#include "support/TestPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <map>
#include <thread>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <sys/stat.h>

using namespace report_test;
namespace fs = std::filesystem;

namespace {

// Runs during static initialisation, before main() can create the application object. Qt wants the
// shared GL contexts attribute set by then, and the web engine takes its flags from the
// environment when it starts.
const bool g_webInit = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

// Replaces the file's content and creates missing folders. Binary mode keeps the CR LF pairs of
// report.ini as given, and the stream is closed before the function returns, so the file can be
// read at once.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Polls every 20 ms while qWait keeps the event loop running. A plain sleep would hold back the
// posted calls, page signals and script answers that the conditions wait for. The condition is
// tested once more after the last wait, so one that turns true at the very end still counts.
template <class Pred>
bool WaitFor(Pred pred, int ms = 30000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (pred())
            return true;
        QTest::qWait(20);
    }
    return pred();
}

// Has to be called before the event loop runs again after a load was started, since it sees only
// the signals sent after it connects. The return value says that the load ended; whether it
// succeeded is in ok. A missing page gives true with ok false.
bool WaitLoaded(CReportView* view, bool* ok = nullptr)
{
    bool finished = false;
    bool result = false;
    auto c = QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&](bool r) {
        finished = true;
        result = r;
    });
    const bool done = WaitFor([&] { return finished; });
    // The connected lambda writes to locals of this function, so the connection must not outlive
    // the call.
    QObject::disconnect(c);
    if (ok)
        *ok = result;
    return done;
}

// Waits for the answer with the event loop running, so prompts raised by the script are handled
// meanwhile. After 30 seconds the result is an invalid QVariant, which reads as 0, false or an
// empty string.
QVariant RunScript(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

// Puts a definition straight into the tree, without the form. The types become items with the keys
// 0, 1, 2 and so on, and the item count is stored as text, in the same way as the form's own save
// stores it.
void AddDefinition(GodNode& list, const std::string& name, const std::string& date,
                   const std::vector<std::string>& types)
{
    GodNode& def = list[name];
    def["name"].set_str(name);
    def["last_modif"].set_str(date);
    def["nb_item"].set_str(std::to_string(types.size()));
    def["comment"].set_str("comment of " + name);
    def["report_item"].make_imp();
    int32_t key = 0;
    for (const std::string& t : types) {
        GodNode& item = def["report_item"][key++];
        item["type"].set_str(t);
        item["source"].set_str("User input");
        item["notes"].set_str("note text");
    }
}

// A saved summary "nginx" of the client addresses of a small nginx access log: COUNT(srcip).
void SaveNginxSummary(const fs::path& res)
{
    const char* const log[] = {
        "10.0.0.1 - - [13/Dec/2026:10:00:01 +0000] \"GET / HTTP/1.1\" 200 612 \"-\" \"curl/7.88\"",
        "10.0.0.2 - - [13/Dec/2026:10:00:02 +0000] \"GET /a HTTP/1.1\" 404 153 \"-\" \"curl/7.88\"",
        "10.0.0.1 - - [13/Dec/2026:10:00:03 +0000] \"GET /b HTTP/1.1\" 200 99 \"-\" \"Mozilla/5.0\"",
        "192.168.1.7 - - [13/Dec/2026:10:00:04 +0000] \"POST /login HTTP/1.1\" 302 0 \"-\" \"Mozilla/5.0\"",
        "10.0.0.1 - - [13/Dec/2026:10:00:05 +0000] \"GET /c HTTP/1.1\" 200 10 \"-\" \"Mozilla/5.0\"",
    };
    std::map<std::string, uint32_t> counts;
    for (const char* line : log)
        ++counts[std::string(line).substr(0, std::string(line).find(' '))];
    const fs::path folder = res / "Summaries" / "nginx";
    fs::create_directories(folder);
    GodNode files;
    // Writes the data files and notes their description in files. The field entry and the path are
    // then copied from there into the summary, so sum.gcf points at what was really written.
    WriteTextSummary(folder, "srcip", {counts.begin(), counts.end()}, files, "srcip");
    GodNode sum;
    sum["field_param"].make_imp();
    sum["field_param"][0].assign(files["content"][0]);
    sum["is_mapped"].set_int(0);
    GodNode& tuple = sum["tuple_list"][0];
    tuple["function_name"].set_str("COUNT");
    tuple["fields_idx"].push_back().set_int(0);
    tuple["tuple_path"].set_str(files["path"].str_value());
    tuple["nb_line"].set_int(static_cast<int32_t>(counts.size()));   // as a save notes it: bytes / 16
    std::ofstream out(folder / "sum.gcf", std::ios::binary);
    ASSERT_TRUE(sum.write(out));
}

// Makes a result as the list sees it: a folder with a report.ini. The date is the row's sort key.
// An empty page leaves out index_1.html, which gives a result that is listed but has nothing to
// show.
void AddResult(const fs::path& res, const std::string& name, const std::string& date, const std::string& page)
{
    Write(res / "Reports" / name / "report.ini",
          "[Profile]\r\nlast_gen=" + date + "\r\nnb_Item=1\r\nContent=1 Note\r\nComment=generated\r\n");
    if (!page.empty())
        Write(res / "Reports" / name / "index_1.html", page);
}

// Runs the Reports view over a temporary result folder and a fresh tree. Messages go to the
// scripted prompt, and modal dialogs go to the functions queued in dialogs, so a test has to queue
// its answers before it calls the command that opens the dialog.
class ReportsView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_webInit);
        dir = MakeTempDir();
        res = dir / "res";
        fs::create_directories(res / "Reports");
        app.ResultPath = res.string();
        app.InstallPath = dir.string();
        // The job file goes into the test's own folder, where tests read it back to see what the
        // view has written.
        app.m_tempFiles.job = (dir / "tsr_job.gcf").string();
        // The tree is cleared before g_processTree is pointed into it: a pointer taken earlier
        // could refer to a node that the clearing removes. TearDown keeps the reverse order and
        // drops the pointer first.
        g_god.clear();
        g_god.set_user("superusers");
        g_processTree = &g_god["process"];
        // Stands in for running a dialog modally. One that nobody queued an answer for fails the
        // test and is rejected, instead of waiting for a user who isn't there.
        previousModal = InstallModalHook([this](QDialog& d) {
            if (dialogs.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return int(QDialog::Rejected);
            }
            // Taken off the queue before it runs, so a dialog opened from within this answer gets
            // the next entry and not the same one again.
            auto answer = std::move(dialogs.front());
            dialogs.pop_front();
            return answer(d);
        });
    }
    void TearDown() override
    {
        // The view goes first, while the tree, the dialog hook and the folder it works with still
        // exist.
        view.reset();
        // An answer left over means that a dialog the test counted on did not open.
        EXPECT_TRUE(dialogs.empty()) << dialogs.size() << " dialog answers left";
        InstallModalHook(previousModal);
        g_processTree = nullptr;
        g_god.clear();
        fs::remove_all(dir);
    }

    GodNode& ReportList() { return (*g_processTree)["Report_List"]; }

    // Builds and shows the view, which fills its list at that moment. Definitions and results are
    // therefore added before this call; what comes later shows up after a refill, as
    // OnShowWindow(true) or RefillReportsList() cause.
    void Open()
    {
        view = std::make_unique<CMainReportView>();
        view->resize(1000, 700);
        view->OnInitialUpdate();
        view->show();
        QTest::qWait(10);
    }
    QTableWidget* List() { return view->List()->List(); }
    // The row of `name` (of that type when one is given: a definition and its
    // result share the name, and the list is ordered by date to the second).
    int RowOf(const std::string& name, const std::string& type = {})
    {
        for (int r = 0; r < List()->rowCount(); ++r)
            if (view->List()->RowText(r, 0) == name && (type.empty() || view->List()->RowText(r, 1) == type))
                return r;
        return -1;
    }
    // Selects the first row with that name and gives the list the focus. Without a type the newer
    // of a definition and its result is taken under the default order, so pass the type where both
    // exist. A missing row fails the test but ends only this helper.
    void Select(const std::string& name, const std::string& type = {})
    {
        const int row = RowOf(name, type);
        ASSERT_GE(row, 0) << name;
        List()->selectRow(row);
        List()->setFocus();
    }
    std::string LastText() const { return prompt.asked.empty() ? std::string() : prompt.asked.back().text; }

    fs::path dir, res;
    CPilotdeskGUIApp app;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    // Answers in the order in which the dialogs will open. Each one works the dialog it is given
    // and returns the dialog's result code.
    std::deque<std::function<int(QDialog&)>> dialogs;
    ModalHook previousModal;
    std::unique_ptr<CMainReportView> view;
};

} // namespace

TEST_F(ReportsView, FirstDisplayMakesReportListAndWritesTheTree)
{
    Open();
    // Looked up with find_child because ReportList() goes through operator[], which would itself
    // create the entry the test asks about.
    ASSERT_TRUE(g_processTree->find_child("Report_List"));
    EXPECT_TRUE(g_processTree->find_child("Report_List")->is_smp());
    // Nothing was saved by the user: the first display alone has written the tree.
    EXPECT_NE(ReadAll(dir / "tsr_job.gcf").find("Report_List"), std::string::npos);
    QString title;
    ASSERT_TRUE(view->GetPageTitle(0, title));
    // The titles end in a blank, and it belongs to the comparison.
    EXPECT_EQ(title, "List ");
    ASSERT_TRUE(view->GetPageTitle(1, title));
    EXPECT_EQ(title, "Define ");
}

TEST_F(ReportsView, ListShowsRowsNewestFirstAndSortsByHeaderClicks)
{
    AddDefinition(ReportList(), "Weekly", "2026/01/05 10:00:00", {"Diagram - Pie", "Notes", "Table", "Diagram - Bar", "Notes", "Notes"});
    ReportList()["Bare"]["last_modif"].set_str("2025/12/31 09:00:00");
    AddResult(res, "Sales", "2026/02/01 08:00:00", "");
    // There is no last_gen line, so the row becomes "Unknown" with an empty date. An empty date
    // sorts below the others and lands at the end of the descending order.
    Write(res / "Reports" / "Broken" / "report.ini", "[Profile]\r\nnb_Item=4\r\n");
    Open();
    ASSERT_EQ(List()->rowCount(), 4);
    // Descending Date/Time; the folder without a date ("Unknown", empty date) last.
    EXPECT_EQ(view->List()->RowText(0, 0), "Sales");
    EXPECT_EQ(view->List()->RowText(1, 0), "Weekly");
    EXPECT_EQ(view->List()->RowText(2, 0), "Bare");
    EXPECT_EQ(view->List()->RowText(3, 0), "Broken");
    // The two diagrams are of different kinds but count together; the text groups items by
    // diagram, note and table.
    EXPECT_EQ(view->List()->RowText(1, 4), "2 Diagrams, 3 Notes, 1 Table");
    EXPECT_EQ(view->List()->RowText(2, 3), "???");
    EXPECT_EQ(view->List()->RowText(3, 1), "Unknown");
    EXPECT_EQ(view->List()->RowText(3, 3), "");
    EXPECT_EQ(view->List()->RowText(0, 1), "Result");
    EXPECT_EQ(view->List()->RowText(0, 5), "generated");

    // Name header: ascending, descending, ascending again.
    const std::vector<std::vector<std::string>> orders = {
        {"Bare", "Broken", "Sales", "Weekly"}, {"Weekly", "Sales", "Broken", "Bare"}, {"Bare", "Broken", "Sales", "Weekly"}};
    for (const auto& order : orders) {
        view->List()->OnColumnClick(0);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(view->List()->RowText(r, 0), order[static_cast<size_t>(r)]);
    }

    // The remembered row beyond the last row selects the last one.
    view->List()->m_selectedRow = 7;
    view->List()->OnShowWindow(true);
    EXPECT_EQ(view->List()->SelectedRow(), 3);
}

TEST_F(ReportsView, RefillAskedFromAnotherThreadRunsOnTheGuiThread)
{
    Open();
    ASSERT_EQ(List()->rowCount(), 0);
    AddResult(res, "FromJob", "2026/01/02 00:00:00", "");
    std::thread job([] { RefillReportsList(); });
    // Joined before the check: the job is over and the event loop hasn't run since, so a list that
    // is still empty shows that the refill was posted. It then runs inside WaitFor, on this
    // thread.
    job.join();
    EXPECT_EQ(List()->rowCount(), 0);   // posted, not run on the job thread
    EXPECT_TRUE(WaitFor([&] { return List()->rowCount() == 1; }, 5000));
    EXPECT_EQ(view->List()->RowText(0, 0), "FromJob");
}

TEST_F(ReportsView, ListCommandsWithoutARowSayNoSelectedItem)
{
    // An empty list, and a list whose row is selected while the keyboard focus is elsewhere (a
    // toolbar button takes no focus): every list command answers, none stays silent.
    Open();
    ASSERT_EQ(List()->rowCount(), 0);
    using Command = void (CMainReportView::*)();
    const std::vector<Command> commands = {&CMainReportView::OnEdit, &CMainReportView::OnOpen,
                                           &CMainReportView::OnDelete, &CMainReportView::OnArchive,
                                           &CMainReportView::OnGenerate};
    // The messages are cleared for each command, so the count of 1 shows that this command
    // answered, and did so once.
    for (Command command : commands) {
        prompt.asked.clear();
        (view.get()->*command)();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "No selected item");
        EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
    }

    AddDefinition(ReportList(), "Def", "2026/01/01 00:00:00", {"Notes"});
    // The definition was added to the tree behind the view's back; showing the list again reads it
    // in.
    view->List()->OnShowWindow(true);
    ASSERT_EQ(List()->rowCount(), 1);
    List()->selectRow(0);
    List()->clearFocus();
    prompt.asked.clear();
    view->OnOpen();
    ASSERT_EQ(prompt.asked.size(), 1u);
    // This answer depends on the kind of row, so the selected row was found without the focus.
    // Otherwise the text would be "No selected item".
    EXPECT_EQ(prompt.asked[0].text, "Open is only used for results");
}

// Edit, Delete and Generate act on a non-empty list only: offered with rows.
TEST_F(ReportsView, EditDeleteAndGenerateAreOfferedWithRowsOnly)
{
    Open();
    ASSERT_EQ(List()->rowCount(), 0);
    const int needRows[] = {CMainReportView::ID_REPORT_EDIT, CMainReportView::ID_REPORT_DELETE,
                            CMainReportView::ID_REPORT_GENERATE};
    for (int id : needRows)
        EXPECT_FALSE(view->IsCommandEnabled(id)) << id;
    // These three stay available on an empty list. Open and Archive then answer with "No selected
    // item" when they are used.
    for (int id : {CMainReportView::ID_REPORT_NEW, CMainReportView::ID_REPORT_OPEN, CMainReportView::ID_REPORT_ARCHIVE})
        EXPECT_TRUE(view->IsCommandEnabled(id)) << id;
    AddResult(res, "Sales", "2026/02/01 08:00:00", "");
    view->List()->OnShowWindow(true);
    ASSERT_EQ(List()->rowCount(), 1);
    for (int id : needRows)
        EXPECT_TRUE(view->IsCommandEnabled(id)) << id;
}

TEST_F(ReportsView, CommandsCheckTheRowKind)
{
    AddDefinition(ReportList(), "Def", "2026/01/01 00:00:00", {"Notes"});
    AddResult(res, "Res", "2026/01/02 00:00:00", "<html><body>r</body></html>");
    Open();
    struct Case {
        std::string row;
        void (CMainReportView::*command)();
        std::string message;
    };
    // The commands split by the kind of row: Edit and Generate need a definition, Open and Archive
    // a result. Each case uses the wrong kind and expects one warning that names the right one.
    const std::vector<Case> cases = {
        {"Res", &CMainReportView::OnEdit, "Edit is only used for definitions"},
        {"Res", &CMainReportView::OnGenerate, "Generate is only used for definitions"},
        {"Def", &CMainReportView::OnOpen, "Open is only used for results"},
        {"Def", &CMainReportView::OnArchive, "Archive is only used for results"},
    };
    for (const Case& c : cases) {
        Select(c.row);
        prompt.asked.clear();
        (view.get()->*c.command)();
        ASSERT_EQ(prompt.asked.size(), 1u) << c.message;
        EXPECT_EQ(prompt.asked[0].text, c.message);
        EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
        EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
    }
    List()->clearSelection();
    List()->setFocus();
    prompt.asked.clear();
    view->OnOpen();
    EXPECT_EQ(LastText(), "No selected item");

    // Off the list tab the list commands do nothing; Close does nothing on the fixed tabs.
    view->SelectPage(CMainReportView::PageDefine);
    prompt.asked.clear();
    view->OnOpen();
    view->OnClose();
    EXPECT_TRUE(prompt.asked.empty());
    // The two fixed tabs are List and Define, so the first report opened gets index 2. The other
    // tests count on that.
    EXPECT_EQ(view->GetPageCount(), 2);
}

TEST_F(ReportsView, DeleteDefinitionWritesTreeAndDeleteResultKeepsDefinition)
{
    AddDefinition(ReportList(), "Same", "2026/01/01 00:00:00", {"Notes"});
    AddResult(res, "Same", "2026/01/02 00:00:00", "<html><body>same</body></html>");
    Open();
    // Opened first so that deleting the result also has a tab to close: the count goes from 3 back
    // to 2.
    view->ShowResult("Same");
    ASSERT_EQ(view->GetPageCount(), 3);
    view->SelectPage(CMainReportView::PageList);

    // The result first: its tab closes, its folder goes, the definition stays.
    const int resultRow = [&] {
        // Found by its type, since the definition and the result are both named "Same".
        for (int r = 0; r < List()->rowCount(); ++r)
            if (view->List()->RowText(r, 1) == "Result")
                return r;
        return -1;
    }();
    ASSERT_GE(resultRow, 0);
    List()->selectRow(resultRow);
    List()->setFocus();
    prompt.answers = {PROMPT_YES};
    view->OnDelete();
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Report Delete");
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the report 'Same' ?");
    EXPECT_EQ(view->GetPageCount(), 2);
    EXPECT_FALSE(fs::exists(res / "Reports" / "Same"));
    EXPECT_TRUE(ReportList().has_key("Same"));
    ASSERT_EQ(List()->rowCount(), 1);

    // Then the definition: gone from the tree and from tsr_job.gcf at once.
    fs::remove(dir / "tsr_job.gcf");
    Select("Same");
    // The job file was removed above, and a No must leave the definition in the tree.
    prompt.answers = {PROMPT_NO};
    view->OnDelete();
    EXPECT_TRUE(ReportList().has_key("Same"));
    prompt.answers = {PROMPT_YES};
    view->OnDelete();
    EXPECT_FALSE(ReportList().has_key("Same"));
    EXPECT_EQ(List()->rowCount(), 0);
    // The file had been removed before the delete, so what is read here was written by the delete
    // itself and not by an earlier step.
    const std::string written = ReadAll(dir / "tsr_job.gcf");
    EXPECT_NE(written.find("Report_List"), std::string::npos);
    EXPECT_EQ(written.find("Same"), std::string::npos);
}

TEST_F(ReportsView, ArchiveCopiesEveryFileIntoChosenFolder)
{
    AddResult(res, "Sales", "2026/01/02 00:00:00", "<html>1</html>");
    Write(res / "Reports" / "Sales" / "chart_1.png", "PNG");
    Open();
    Select("Sales");
    const fs::path chosen = dir / "archive";
    fs::create_directories(chosen);
    // The scripted answer to the question for a target folder. The report goes into a subfolder of
    // it with the report's name.
    prompt.files = {chosen.string()};
    view->OnArchive();
    EXPECT_EQ(LastText(), "Report successfully copied");
    EXPECT_EQ(ReadAll(chosen / "Sales" / "index_1.html"), "<html>1</html>");
    EXPECT_EQ(ReadAll(chosen / "Sales" / "chart_1.png"), "PNG");
    EXPECT_TRUE(fs::exists(chosen / "Sales" / "report.ini"));

    // A file in the way of the target folder.
    Write(dir / "blocked" / "Sales", "x");
    prompt.files = {(dir / "blocked").string()};
    // The row is still selected from the first archive, so the command can be repeated without a
    // new Select.
    view->OnArchive();
    EXPECT_EQ(LastText(), "Cannot create the directory : " + (dir / "blocked" / "Sales").string() +
                              " (a file, not a folder)");
    EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Error);
}

namespace {

// Every file below `folder` (names relative to it, folders with a '/' after them), sorted; a link
// is listed, never followed.
std::vector<std::string> TreeNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error code overloads end the walk at the first error instead of throwing, so a missing
    // folder gives an empty list. The iterator doesn't enter linked folders by default.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        // is_directory() looks through a link at its target, so the link test is needed to list a
        // link to a folder without the slash.
        names.push_back(it->is_directory() && !it->is_symlink() ? name + "/" : name);
    }
    // The order of a directory walk is unspecified, and the lists are compared as a whole.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The Archive button of the Reports toolbar over a result whose output names hold what a hostile
// neighbour planted there: a link to a victim file, a hard link to it, the report's folder a link
// to another folder, a dangling link, a folder at index.html, a named pipe. Each is refused with
// the path and what was found; nothing is written (no report.pdf left behind), the victim and
// what it holds are as they were, and no history is written. A clean folder then gets every file.
TEST_F(ReportsView, ArchiveNeverWritesThroughWhatIsPlantedAtAnOutputName)
{
    AddResult(res, "rep1", "2026/01/02 00:00:00", "<html>page 1</html>");
    Write(res / "Reports" / "rep1" / "index.html", "<html>frames</html>");
    Write(res / "Reports" / "rep1" / "report.pdf", "%PDF-1.4 report");
    const std::string victimBytes = "victim: keep me byte for byte\n";
    const fs::path victim = dir / "victim.txt";
    const fs::path elsewhere = dir / "elsewhere";
    // This file must not come into being: opening the dangling link for writing would create it.
    const fs::path dangling = dir / "created-by-a-dangling-link.html";

    // The toolbar belongs to the main frame, so this test builds a whole frame with its own
    // Reports view and doesn't use the fixture's view.
    auto frame = std::make_unique<CMainFrame>();
    auto* reports = new CMainReportView(frame->RightPane());
    reports->OnInitialUpdate();
    frame->Document().SwapView(reports);
    frame->resize(1100, 800);
    frame->show();
    reports->OnUpdate();
    QTest::qWait(10);
    QTableWidget* list = reports->List()->List();
    ASSERT_EQ(list->rowCount(), 1);

    // Works as a user does: a click on the row selects it, then a click on the toolbar button
    // starts the command. A failed ASSERT ends only the lambda, but the count of prompts checked
    // after the call then fails as well.
    auto clickArchive = [&] {
        const QRect row = list->visualItemRect(list->item(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QAction* action = frame->ToolbarAction(2, CMainReportView::ID_REPORT_ARCHIVE);
        ASSERT_NE(action, nullptr);
        QWidget* button = frame->ToolBarSlot(2)->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };

    // One thing planted at an output name and the refusal expected for it. plant gets a fresh
    // folder and prepares it before the click.
    struct Case {
        const char* what;
        std::function<void(const fs::path& out)> plant;
        std::string found;     // the output name refused, below the chosen folder
        const char* refusal;
    };
    const Case cases[] = {
        {"a link to a victim at index.html",
         [&](const fs::path& out) {
             fs::create_directories(out / "rep1");
             fs::create_symlink(victim, out / "rep1" / "index.html");
         },
         "rep1/index.html", "a link, which is never followed"},
        {"a hard link to a victim at index.html",
         [&](const fs::path& out) {
             fs::create_directories(out / "rep1");
             fs::create_hard_link(victim, out / "rep1" / "index.html");
         },
         "rep1/index.html", "a file with other names (hard links), which is never written through"},
        {"the report's folder a link to another folder",
         [&](const fs::path& out) {
             fs::create_directories(elsewhere);
             fs::create_directory_symlink(elsewhere, out / "rep1");
         },
         "rep1", "a link, which is never followed"},
        {"a dangling link at report.pdf",
         [&](const fs::path& out) {
             fs::create_directories(out / "rep1");
             fs::create_symlink(dangling, out / "rep1" / "report.pdf");
         },
         "rep1/report.pdf", "a link, which is never followed"},
        {"a folder at index.html",
         [&](const fs::path& out) { fs::create_directories(out / "rep1" / "index.html"); },
         "rep1/index.html", "a folder, not a regular file"},
        {"a named pipe at report.ini",
         [&](const fs::path& out) {
             fs::create_directories(out / "rep1");
             // Opening a pipe for writing waits until someone reads it, so the check has to come
             // before the open; otherwise the command would hang here.
             ASSERT_EQ(::mkfifo((out / "rep1" / "report.ini").c_str(), 0600), 0);
         },
         "rep1/report.ini", "a named pipe, not a regular file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so that damage done in one round would not be taken for
        // damage in the next.
        Write(victim, victimBytes);
        const fs::path out = dir / ("out" + std::to_string(n++));
        fs::create_directories(out);
        c.plant(out);
        // The listing is taken after planting. If it is unchanged after the click, no file was
        // copied at all, not even those that meet nothing in their way.
        const std::vector<std::string> before = TreeNames(out);
        prompt.files = {out.string()};
        prompt.asked.clear();
        clickArchive();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "The report was not copied: nothing is ever written through what was found "
                                        "at an output name.\n" + (out / c.found).string() + " (" + c.refusal + ")");
        EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Error);
        EXPECT_EQ(TreeNames(out), before);
        EXPECT_EQ(ReadAll(victim), victimBytes);
        EXPECT_FALSE(fs::exists(dangling));
        // The folder exists from the third case on, where it is the target of the planted link.
        // Before that its absence is fine; afterwards it has to stay empty.
        EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere));
    }

    // A clean folder: every file, and the words of a success.
    const fs::path clean = dir / "clean";
    fs::create_directories(clean);
    prompt.files = {clean.string()};
    prompt.asked.clear();
    clickArchive();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Report successfully copied");
    // The four files of the result and nothing else. In the sorted order "index.html" precedes
    // "index_1.html" because the dot sorts before the underscore.
    EXPECT_EQ(TreeNames(clean), (std::vector<std::string>{"rep1/", "rep1/index.html", "rep1/index_1.html",
                                                           "rep1/report.ini", "rep1/report.pdf"}));
    EXPECT_EQ(ReadAll(clean / "rep1" / "report.pdf"), "%PDF-1.4 report");
}

// The proposed name of a new report is of the moment the user comes to define it, not of the
// moment the view was built; a name the user typed stays.
TEST_F(ReportsView, ProposedNameIsOfTheMomentTheUserDefinesAReport)
{
    // Gives 15 March 2026 at the hour asked for, in local time: tm_mon counts from 0, so 2 is
    // March, and tm_isdst of -1 lets mktime work out summer time. 14:05 becomes the name
    // "Report-260315-1405".
    const auto at = [](int hour, int minute) {
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 2;
        tm.tm_mday = 15;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    };
    Open();
    CReportDefineView* define = view->DefineView();
    std::time_t now = at(14, 5);
    // Captured by reference, so assigning to now later in the test moves the clock of the form.
    define->m_clock = [&now] { return now; };
    QTabBar* tabs = view->TabControl()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainReportView::PageDefine).center());
    ASSERT_EQ(view->GetCurPage(), CMainReportView::PageDefine);
    EXPECT_EQ(define->NameBox()->currentText().toStdString(), "Report-260315-1405");

    // New, later: the name of then.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainReportView::PageList).center());
    now = at(16, 40);
    // The New command both changes to the Define page and proposes a name, so no tab needs to be
    // clicked here.
    view->OnRoutedCommand(CMainReportView::ID_REPORT_NEW, {});
    EXPECT_EQ(define->NameBox()->currentText().toStdString(), "Report-260315-1640");

    // A typed name is the user's: coming back to the page keeps it.
    define->NameBox()->setEditText("Weekly");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainReportView::PageList).center());
    now = at(17, 0);
    // The clock has moved on to 17:00. A proposal made again would read "Report-260315-1700", so
    // "Weekly" shows that the typed name was left alone.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainReportView::PageDefine).center());
    EXPECT_EQ(define->NameBox()->currentText().toStdString(), "Weekly");
}

TEST_F(ReportsView, ComposeSaveGenerateAndOpenEndToEnd)
{
    InstallReportRenderers();
    Open();
    view->OnNew();
    ASSERT_EQ(view->GetCurPage(), CMainReportView::PageDefine);
    CReportDefineView* define = view->DefineView();
    define->NameBox()->setEditText("Monthly");
    define->CommentEdit()->setPlainText("for the team");
    for (const char* title : {"First", "Second"}) {
        // Queued before OnAddNote, which opens the dialog and returns after it has closed.
        dialogs.push_back([title](QDialog& d) {
            // The cast to a reference throws if another dialog turns up, so the test fails here
            // and doesn't work on the wrong one.
            auto& note = dynamic_cast<CNoteItemDlg&>(d);
            EXPECT_EQ(note.windowTitle(), "Add Note to Report");
            note.TitleEdit()->setText(QString::fromLatin1(title) + "  ");
            note.NoteEdit()->setPlainText("Body of the note");
            note.accept();
            return int(QDialog::Accepted);
        });
        define->OnAddNote();
    }
    ASSERT_EQ(define->ItemList()->rowCount(), 2);
    // The title was entered with two blanks after it, and they are gone in the list.
    EXPECT_EQ(define->ItemList()->item(1, 1)->text(), "Second");
    EXPECT_EQ(define->ItemList()->item(1, 0)->text(), "Note");

    // Moves: the second up, then nothing past the top.
    define->ItemList()->selectRow(1);
    define->MoveItem(-1);
    define->MoveItem(-1);
    EXPECT_EQ(define->ItemList()->item(0, 1)->text(), "Second");
    EXPECT_EQ(define->SelectedRow(), 0);
    QDir().mkpath(QString::fromStdString(TESS_BINARY_DIR));
    // The picture is there to be looked at; no check depends on it.
    define->grab().save(QString::fromStdString((fs::path(TESS_BINARY_DIR) / "report_define_view.png").string()));

    view->OnRoutedCommand(CMainReportView::ID_REPORT_SAVE, {});
    EXPECT_EQ(LastText(), "Report successfully saved.");
    ASSERT_TRUE(ReportList().has_key("Monthly"));
    // The count is stored as text, so it is compared with "2" and not with a number.
    EXPECT_EQ(ReportList()["Monthly"]["nb_item"].str_value(), "2");
    EXPECT_EQ(view->GetCurPage(), CMainReportView::PageList);
    // The saved definition is the selected row: its commands act on it at once.
    EXPECT_EQ(view->List()->SelectedRow(), RowOf("Monthly", "Definition"));

    Select("Monthly");
    view->OnGenerate();
    // The generation is finished when OnGenerate returns: the pages exist and the result is open
    // in a new tab.
    ASSERT_TRUE(fs::exists(res / "Reports" / "Monthly" / "index_1.html"));
    ASSERT_EQ(view->GetPageCount(), 3);
    EXPECT_EQ(view->GetCurPage(), 2);
    CReportView* report = view->ResultView(2);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->ReportName(), "Monthly");
    bool loaded = false;
    ASSERT_TRUE(WaitLoaded(report, &loaded));
    EXPECT_TRUE(loaded);
    // The page's text can hold non-breaking spaces, so they are turned into plain ones before the
    // search for the sentence.
    const QString shown = RunScript(report->page(), "document.body ? document.body.innerText : ''")
                              .toString()
                              .replace(QChar(0xA0), QChar(' '));
    EXPECT_TRUE(shown.contains("Body of the note")) << shown.toStdString() << "\n"
                                                     << ReadAll(res / "Reports" / "Monthly" / "index_1.html");

    // Generating again over the existing result asks first; No changes nothing.
    view->SelectPage(CMainReportView::PageList);
    // The type is needed now: the list holds a definition and a result with this name, and
    // Generate takes the definition.
    Select("Monthly", "Definition");
    prompt.answers = {PROMPT_NO};
    view->OnGenerate();
    EXPECT_EQ(LastText(), "There is already a report result with this name,\ndo you want to overwrite it ?");
    EXPECT_EQ(view->GetPageCount(), 3);

    // Open of a report whose tab is open selects that tab instead of adding one.
    view->SelectPage(CMainReportView::PageList);
    Select("Monthly");
    const int resultRow = [&] {
        for (int r = 0; r < List()->rowCount(); ++r)
            if (view->List()->RowText(r, 1) == "Result")
                return r;
        return -1;
    }();
    // Selecting by name alone may have hit the definition, which Open refuses, so the row is
    // picked by its type.
    List()->selectRow(resultRow);
    view->OnOpen();
    EXPECT_EQ(view->GetPageCount(), 3);
    EXPECT_EQ(view->GetCurPage(), 2);
}

TEST_F(ReportsView, DiagramOverSavedSummaryGeneratedAndShown)
{
    InstallReportRenderers();
    SaveNginxSummary(res);
    (*g_processTree)["Summary_List"].make_smp();
    Open();
    view->OnNew();
    CReportDefineView* define = view->DefineView();
    define->NameBox()->setEditText("Clients");
    dialogs.push_back([](QDialog& d) {
        auto& diagram = dynamic_cast<CDiagramItemDlg&>(d);
        // nginx is the one saved summary and COUNT(srcip) its one variable, so the dialog starts
        // on them without a choice being made.
        EXPECT_EQ(diagram.SummaryBox()->currentText(), "nginx");
        EXPECT_EQ(diagram.VariableBox()->currentText(), "COUNT(srcip)");
        EXPECT_EQ(diagram.TypeBox()->currentText(), "2D Vertical Bar");
        diagram.TitleEdit()->setText("Clients by address");
        diagram.accept();
        // Hands back what accept() has set. If accept refused, the result would stay Rejected and
        // no row would be added, which a fixed Accepted would hide.
        return diagram.result();
    });
    define->OnAddDiagram();
    ASSERT_EQ(define->ItemList()->rowCount(), 1);
    EXPECT_EQ(define->ItemList()->item(0, 0)->text(), "Diagram - 2D Vertical Bar");
    EXPECT_EQ(define->ItemList()->item(0, 2)->text(), "COUNT(srcip) from nginx");
    // The form remembers the summary of the last item, so that the next dialog can start from it.
    EXPECT_EQ(define->m_lastSummary, "nginx");
    EXPECT_EQ(g_reportType, 1);

    view->OnRoutedCommand(CMainReportView::ID_REPORT_DEFINE_GENERATE, {});
    const std::string page = ReadAll(res / "Reports" / "Clients" / "index_1.html");
    EXPECT_NE(page.find("<area"), std::string::npos);
    ASSERT_EQ(view->GetPageCount(), 3);
    CReportView* report = view->ResultView(2);
    bool loaded = false;
    ASSERT_TRUE(WaitLoaded(report, &loaded));
    EXPECT_TRUE(loaded);
    // The chart is the image that uses a map; the page has others, so the check below filters for
    // it. A naturalWidth above 0 means that the picture was fetched and decoded.
    EXPECT_EQ(RunScript(report->page(), "document.images.length > 1 && document.querySelectorAll('area').length > 0")
                  .toBool(),
              true);
    // The picture of the chart was served from the report folder.
    EXPECT_GT(RunScript(report->page(),
                        "Array.from(document.images).filter(function(i){return i.useMap;})[0].naturalWidth")
                  .toInt(),
              0);
}

// A report over a saved summary is generated; then the summary's result file is cut (in the
// middle of a record, or at a whole record as a full disk or a copy may leave it), and Generate
// over the result (overwrite Yes) fails: one message names the report, the file and why, and
// says the previous result is kept; the result folder is as it was, byte for byte, its row
// still in the list, and opening it shows the last good report.
TEST_F(ReportsView, AFailedRegenerationKeepsTheLastGoodResult)
{
    InstallReportRenderers();
    SaveNginxSummary(res);
    (*g_processTree)["Summary_List"].make_smp();
    Open();
    view->OnNew();
    CReportDefineView* define = view->DefineView();
    define->NameBox()->setEditText("Clients");
    dialogs.push_back([](QDialog& d) {
        auto& diagram = dynamic_cast<CDiagramItemDlg&>(d);
        diagram.TitleEdit()->setText("Clients by address");
        diagram.accept();
        return diagram.result();
    });
    define->OnAddDiagram();
    ASSERT_EQ(define->ItemList()->rowCount(), 1);
    view->OnRoutedCommand(CMainReportView::ID_REPORT_DEFINE_GENERATE, {});
    const fs::path folder = res / "Reports" / "Clients";
    ASSERT_TRUE(fs::exists(folder / "index_1.html"));
    // The whole result folder by file name and content, so a file that was added, lost or changed
    // would show in the comparison after each failed run.
    std::map<std::string, std::string> good;
    for (const auto& e : fs::directory_iterator(folder))
        good[e.path().filename().string()] = ReadAll(e.path());
    ASSERT_EQ(view->GetPageCount(), 3);

    const fs::path bin = res / "Summaries" / "nginx" / "srcip_0.bin";
    ASSERT_TRUE(fs::exists(bin));
    const std::string whole = ReadAll(bin);
    ASSERT_EQ(whole.size(), 48u);   // three records of 16 bytes
    // Two kinds of damage that need different checks. 25 bytes are one record and 9 bytes over, so
    // the size alone gives them away. 32 bytes are two whole records, and only the row count saved
    // in sum.gcf shows the loss: it is the size divided by 16, rounded down, so 3 rows stand for
    // 48 to 63 bytes.
    struct Cut {
        const char* how;
        size_t size;
        const char* why;
    } cuts[] = {
        {"in a record", 25, "\" is damaged: its 25 bytes are no whole number of 16-byte records"},
        {"at a whole record", 32, "\" is cut or damaged: it holds 32 bytes (2 rows of 16 bytes), \"sum.gcf\" says it held 48 to 63 "
                                   "bytes when it was saved"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.how);
        // Cut from the full content and not from what the previous round left, so the rounds don't
        // depend on each other.
        Write(bin, whole.substr(0, cut.size));
        // The form still holds the definition from before, so it can be generated again without
        // being composed anew.
        view->SelectPage(CMainReportView::PageDefine);
        prompt.asked.clear();
        prompt.answers = {PROMPT_YES};   // overwrite the existing result
        view->OnRoutedCommand(CMainReportView::ID_REPORT_DEFINE_GENERATE, {});
        // One question and one failure message. More would mean that the same failure is reported
        // twice.
        ASSERT_EQ(prompt.asked.size(), 2u);
        EXPECT_EQ(prompt.asked[0].text,
                  "There is already a report result with this name,\ndo you want to overwrite it ?");
        EXPECT_EQ(prompt.asked[1].text, "The report \"Clients\" was not generated: Cannot load summary \"nginx\": \"" +
                                            bin.string() + cut.why + "\nIts previous result is kept as it was.");
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(folder))
            after[e.path().filename().string()] = ReadAll(e.path());
        EXPECT_EQ(after, good);
        // Nothing may stay behind beside the result either, such as a half-made folder of the
        // failed run.
        for (const auto& e : fs::directory_iterator(res / "Reports"))
            EXPECT_EQ(e.path().filename(), "Clients");
    }

    // The list shows the result that is there, and it opens whole.
    view->SelectPage(CMainReportView::PageList);
    Select("Clients", "Result");
    view->OnOpen();
    CReportView* report = view->ResultView(view->GetCurPage());
    ASSERT_TRUE(report);
    bool loaded = false;
    ASSERT_TRUE(WaitLoaded(report, &loaded));
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(RunScript(report->page(), "document.body ? document.body.innerText : ''")
                    .toString()
                    .contains("Clients"));
}

TEST_F(ReportsView, BubbleReportWithFramesOpensInTheViewer)
{
    InstallReportRenderers();
    // A bubble diagram over a two-field numeric summary, with detail pages in frames.
    GodNode& def = ReportList()["Ports"];
    def["name"].set_str("Ports");
    def["last_modif"].set_str("2026/12/13 10:00:00");
    GodNode& item = AddItem(def, "Diagram - Bubble");
    std::string records;
    // Appends a 32-bit number with its lowest byte first, whatever the byte order of the machine.
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            records += static_cast<char>((v >> (8 * i)) & 255);
    };
    // Each row is five 32-bit words: port, size, a value and two zeros. The port takes 6 values
    // (80 to 580) and the size 5 (512 to 2560); as 6 and 5 share no factor, the 30 rows meet each
    // of the 30 pairs once. The value grows from 10 to 1083.
    for (uint32_t i = 0; i < 30; ++i)
        for (uint32_t v : {80u + (i % 6) * 100, 512u * (1 + i % 5), 10 + 37 * i, 0u, 0u})
            put(v);
    fs::create_directories(dir / "sum");
    std::ofstream(dir / "sum" / "pairs.bin", std::ios::binary) << records;
    item["summary"]["path"].set_str((dir / "sum" / "pairs.bin").string());
    item["summary"]["is_mapped"].set_int(0);
    for (int c = 0; c < 2; ++c) {
        item["summary"]["content"][c]["field_name"].set_str(c == 0 ? "port" : "size");
        item["summary"]["content"][c]["type"].set_int(1);
        item["summary"]["content"][c]["path"].set_str("");
    }
    item["name"].set_str("Ports by size");
    item["sel_type"].set_str("All");
    item["x_sort"].set_str("port");
    item["source"].set_str("COUNT(port | size) from Ports");
    item["Buble_Global"].set_int(1);
    item["Buble_Details"].set_int(1);
    item["Use Frame"].set_int(1);
    WriteSubdivIntervals(item, "Bubble Subdiv Infos", CDiagramItemDlg::DefaultBubbleIntervals());
    Open();
    Select("Ports");
    view->OnGenerate();
    ASSERT_EQ(view->GetPageCount(), 3);
    CReportView* report = view->ResultView(2);
    bool loaded = false;
    ASSERT_TRUE(WaitLoaded(report, &loaded));
    EXPECT_TRUE(loaded);
    // Follow the pages to the one with frames.
    bool framed = false;
    // The test doesn't assume which page holds the frames: it reads the files index_1 to index_4
    // and loads the first that has a frameset.
    for (int page = 1; page <= 4 && !framed; ++page) {
        const fs::path file = res / "Reports" / "Ports" / ("index_" + std::to_string(page) + ".html");
        if (ReadAll(file).find("<frameset") == std::string::npos)
            continue;
        report->load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        ASSERT_TRUE(WaitLoaded(report, &loaded));
        // The frames may not be there yet when the page reports its load, so they are waited for.
        framed = WaitFor([&] { return RunScript(report->page(), "window.frames.length").toInt() >= 2; }, 10000);
    }
    EXPECT_TRUE(framed);
    report->resize(1000, 700);
    // Leaves the engine time to paint before the picture is taken. The picture is for looking at
    // and is not checked.
    QTest::qWait(500);
    report->grab().save(QString::fromStdString((fs::path(TESS_BINARY_DIR) / "report_viewer_bubble.png").string()));
}

TEST_F(ReportsView, RemovingTheLastItemResetsTheReportType)
{
    Open();
    CReportDefineView* define = view->DefineView();
    dialogs.push_back([](QDialog& d) {
        auto& note = dynamic_cast<CNoteItemDlg&>(d);
        note.TitleEdit()->setText("Only");
        note.accept();
        return int(QDialog::Accepted);
    });
    define->OnAddNote();
    // A note leaves the type at 0, so it is set by hand; otherwise the reset below could not be
    // seen.
    g_reportType = 1;
    define->ItemList()->selectRow(0);
    // Used in order: the Delete key gets the No and keeps the item, then OnRemoveItem gets the
    // Yes.
    prompt.answers = {PROMPT_NO, PROMPT_YES};
    QTest::keyClick(define->ItemList(), Qt::Key_Delete);   // the same question as Remove
    // The question is put together from the item's kind, "Note", and its title, "Only".
    EXPECT_EQ(LastText(), "Are you sure to remove Note Only ?");
    EXPECT_EQ(define->ItemList()->rowCount(), 1);
    define->OnRemoveItem();
    EXPECT_EQ(define->ItemList()->rowCount(), 0);
    // With the last item gone the next one may again come from a result or a definition, so the
    // type returns to 0.
    EXPECT_EQ(g_reportType, 0);

    // Edit and Remove without an item say so.
    for (void (CReportDefineView::*command)() : {&CReportDefineView::OnEditItem, &CReportDefineView::OnRemoveItem}) {
        prompt.asked.clear();
        (define->*command)();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "No selected item");
        EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
    }
}

TEST_F(ReportsView, GenerateRefusesSummaryWithoutResult)
{
    Open();
    CReportDefineView* define = view->DefineView();
    define->NameBox()->setEditText("NoResult");
    // Its summary names a field but has no "path" to a result file, as with a summary that is only
    // defined. AddItemRow takes the item over, so it must not be used afterwards.
    auto item = std::make_unique<GodNode>();
    (*item)["type"].set_str("Table");
    (*item)["summary"]["field_name"].set_str("user");
    define->AddItemRow(std::move(item));
    define->OnGenerate();
    EXPECT_EQ(LastText(), "Can't generate a Report from a Summary without result");
    // The refusal comes before a folder is made, so no empty result appears in the list.
    EXPECT_FALSE(fs::exists(res / "Reports" / "NoResult"));
}

TEST_F(ReportsView, ViewerShowsFramesAlertsThroughPromptAndClosesOnWindowClose)
{
    AddResult(res, "Framed",  "2026/01/02 00:00:00",
              "<html><frameset cols='50%,50%'><frame name='a' src='left.html'><frame name='b' src='right.html'>"
              "</frameset></html>");
    // The link of the area goes nowhere, so a click has the alert as its sole effect.
    Write(res / "Reports" / "Framed" / "left.html",
          "<html><body><img src='x.png' width=100 height=100 usemap='#m'><map name='m'>"
          "<area shape='rect' coords='0,0,50,50' href='javascript:void(0)' onclick=\"alert('Area label')\">"
          "</map></body></html>");
    // A peer on loopback that the page tries to reach: it must see no connection.
    QTcpServer peer;
    // Port 0 lets the system pick a free one, which is then written into the page's addresses.
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    const std::string remote = "http://127.0.0.1:" + std::to_string(peer.serverPort());
    // An image and a script are tried, as the two could be blocked in different ways.
    Write(res / "Reports" / "Framed" / "right.html",
          "<html><body><img id='remote' src='" + remote + "/x.png'><script src='" + remote +
              "/x.js'></script><p>right</p></body></html>");
    Open();
    view->ShowResult("Framed");
    CReportView* report = view->ResultView(2);
    ASSERT_TRUE(report);
    bool ok = false;
    ASSERT_TRUE(WaitLoaded(report, &ok));
    EXPECT_TRUE(ok);
    prompt.asked.clear();
    // The click happens in the first frame, so the alert has to find its way from a frame to the
    // prompt.
    RunScript(report->page(), "window.frames[0].document.querySelector('area').click(); 'done'");
    ASSERT_TRUE(WaitFor([&] { return !prompt.asked.empty(); }));
    EXPECT_EQ(prompt.asked[0].text, "Area label");
    EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Information);

    // A confirmation answers with the prompt's choice.
    prompt.answers = {PROMPT_CANCEL};
    // A cancelled prompt becomes false in the page's script, which then answers 'no'.
    EXPECT_EQ(RunScript(report->page(), "confirm('Sure?') ? 'yes' : 'no'").toString(), "no");
    EXPECT_EQ(prompt.asked.back().icon, PromptIcon::Information);

    // Nothing remote is fetched, no navigation leaves the reports folder.
    EXPECT_FALSE(report->ReportPage()->IsAllowedUrl(QUrl("http://127.0.0.1/x")));
    EXPECT_FALSE(report->ReportPage()->IsAllowedUrl(QUrl::fromLocalFile(QString::fromStdString((dir / "x.html").string()))));
    // As text this path begins with the reports folder, but the ".." leads out of it to
    // res/x.html. A plain comparison of beginnings would let it through.
    EXPECT_FALSE(report->ReportPage()->IsAllowedUrl(
        QUrl::fromLocalFile(QString::fromStdString((res / "Reports" / ".." / "x.html").string()))));
    EXPECT_TRUE(report->ReportPage()->IsAllowedUrl(QUrl("about:blank")));
    // This report does not exist, yet its address is allowed: the check goes by the place of a
    // file and not by its presence.
    EXPECT_TRUE(report->ReportPage()->IsAllowedUrl(
        QUrl::fromLocalFile(QString::fromStdString((res / "Reports" / "Other" / "index_1.html").string()))));
    EXPECT_EQ(RunScript(report->page(), "window.frames[1].document.getElementById('remote').naturalWidth").toInt(), 0);
    // Gives a late connection time to arrive. hasPendingConnections() can turn true only after the
    // event loop has run.
    QTest::qWait(300);
    EXPECT_FALSE(peer.hasPendingConnections());

    // The page closes its window: the tab goes.
    RunScript(report->page(), "window.close(); 'closed'");
    // The tab is removed some time after the script has returned, so its going is waited for.
    EXPECT_TRUE(WaitFor([&] { return view->GetPageCount() == 2; }));
}

TEST_F(ReportsView, MissingFirstPageShowsEmptyView)
{
    AddResult(res, "Empty", "2026/01/02 00:00:00", "");
    Open();
    view->ShowResult("Empty");
    CReportView* report = view->ResultView(2);
    ASSERT_TRUE(report);
    // Starts as true, so the false checked below must have come from the page's signal.
    bool ok = true;
    // The load does end, with a failure: the signal arrives, so this is true while ok becomes
    // false.
    ASSERT_TRUE(WaitLoaded(report, &ok));
    EXPECT_FALSE(ok);
    // The view turns to an empty page by itself. The outcome of this wait is not checked; the
    // empty text below is what counts, and a browser's own error page would not pass it.
    WaitFor([&] { return report->url().scheme() == "about" || report->url().isEmpty(); }, 5000);
    EXPECT_EQ(RunScript(report->page(), "document.body ? document.body.innerText : ''").toString(), "");
}

TEST_F(ReportsView, PrintWritesHeadAndFoot)
{
    AddResult(res, "Printed", "2026/03/04 05:06:07", "<html><body><h1>Printed page body</h1></body></html>");
    // The definition has another date than the result, so the check of the printed date shows
    // which of the two was taken.
    AddDefinition(ReportList(), "Printed", "2026/03/05 01:02:03", {"Notes"});
    Open();
    view->ShowResult("Printed");
    CReportView* report = view->ResultView(2);
    ASSERT_TRUE(WaitLoaded(report));
    const fs::path pdf = dir / "printed.pdf";
    // Sends the output to a PDF file, so the test needs no printer. The reference to pdf holds
    // because the command runs the dialog before it returns.
    dialogs.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<QPrintDialog&>(d);
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(QString::fromStdString(pdf.string()));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(view->OnRoutedCommand(CMainReportView::ID_REPORT_PRINT, {}));
    ASSERT_TRUE(fs::exists(pdf));
    QProcess text;
    // Needs the pdftotext tool; if it can't be started, the wait returns false and the test fails.
    // The "-" sends the text to standard output.
    text.start("pdftotext", {QString::fromStdString(pdf.string()), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Page 1/1")) << out.toStdString();
    EXPECT_TRUE(out.contains("Printed")) << out.toStdString();
    EXPECT_TRUE(out.contains("2026/03/05 01:02:03")) << out.toStdString();   // the definition's date
    EXPECT_TRUE(out.contains(CReportView::kPrintNotice)) << out.toStdString();
}

namespace {

// A saved summary "web" of the client addresses of a web log, COUNT(srcip): 318 addresses,
// four busy ones and 314 that came 7 times each (2,198 requests).
void SaveClientSummary(const fs::path& res)
{
    std::vector<std::pair<std::string, uint32_t>> counts;
    const uint32_t busiest[] = {1480, 1210, 960, 705};
    for (int i = 0; i < 318; ++i)
        counts.emplace_back("10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1),
                            i < 4 ? busiest[i] : 7u);
    const fs::path folder = res / "Summaries" / "web";
    fs::create_directories(folder);
    GodNode files;
    WriteTextSummary(folder, "srcip", counts, files, "srcip");
    GodNode sum;
    sum["field_param"].make_imp();
    sum["field_param"][0].assign(files["content"][0]);
    sum["is_mapped"].set_int(0);
    GodNode& tuple = sum["tuple_list"][0];
    tuple["function_name"].set_str("COUNT");
    tuple["fields_idx"].push_back().set_int(0);
    tuple["tuple_path"].set_str(files["path"].str_value());
    tuple["nb_line"].set_int(static_cast<int32_t>(counts.size()));
    std::ofstream out(folder / "sum.gcf", std::ios::binary);
    ASSERT_TRUE(sum.write(out));
}

// A saved summary "requests" of the request paths of the same log: 60 long paths, which wrap
// over several lines in a table's cells.
std::vector<std::string> SaveRequestSummary(const fs::path& res)
{
    // The paths get 2 to 5 sections by r % 4, so neighbouring rows differ in height, and the
    // counts fall from 300 to 241 without a tie. The full paths are returned so that the rows of
    // the PDF can be compared with them.
    std::vector<std::pair<std::string, uint32_t>> counts;
    std::vector<std::string> paths;
    for (int r = 0; r < 60; ++r) {
        std::string path = "/shop/catalogue/item-" + std::to_string(r);
        for (int part = 0; part < 2 + r % 4; ++part)
            path += "/section-" + std::to_string(part) + "/filter=colour-size-" + std::to_string(r * 7 + part);
        counts.emplace_back(path, uint32_t(300 - r));
        paths.push_back(path);
    }
    const fs::path folder = res / "Summaries" / "requests";
    fs::create_directories(folder);
    GodNode files;
    WriteTextSummary(folder, "path", counts, files, "path");
    GodNode sum;
    sum["field_param"].make_imp();
    sum["field_param"][0].assign(files["content"][0]);
    sum["is_mapped"].set_int(0);
    GodNode& tuple = sum["tuple_list"][0];
    tuple["function_name"].set_str("COUNT");
    tuple["fields_idx"].push_back().set_int(0);
    tuple["tuple_path"].set_str(files["path"].str_value());
    tuple["nb_line"].set_int(static_cast<int32_t>(counts.size()));
    std::ofstream out(folder / "sum.gcf", std::ios::binary);
    // EXPECT and not ASSERT: an ASSERT returns without a value, which a function that returns one
    // does not allow.
    EXPECT_TRUE(sum.write(out));
    return paths;
}

// Presses the first button below root with that text, ignoring the & that marks a shortcut key; it
// is removed from a copy, so the button keeps it. Without a match the test fails but goes on.
void ClickButton(QWidget& root, const QString& text)
{
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Presses the dialog's own OK button, so the dialog's checks run as for a user. Callers then
// return the dialog's result, which shows whether it accepted.
void ClickOk(QDialog& d)
{
    auto* box = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Ok), nullptr);
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

} // namespace

// The report of the sighting composed in the Reports view: New, a name typed, Add Note with a
// few lines of text (none, or enough to bring the pie near a page's foot), Add Diagram with the
// type Pie chosen by keys over the summary of 318 client addresses and its title typed, Add Table
// on the same summary and on the request paths (long values that wrap), "Save as PDF" ticked,
// saved, then Generate. Its PDF copy, read back page by page, shows the pie whole inside one page
// under its title with no blank between them, every row of both tables whole on one page (each
// address once), and the column names on every page of a table.
TEST_F(ReportsView, ThePdfCopyOfAPieAndTablesOfClientsHoldsEachWhole)
{
    // These are outside programs, so a machine without them skips the test instead of failing it.
    if (!pdf_check::ToolsPresent())
        GTEST_SKIP() << "pdftohtml and pdftoppm (poppler-utils) are needed to read the PDF";
    InstallReportRenderers();
    // Sets up the host for the PDF copy; it is given back after the last round.
    CallHook(Modules().createPdfHost);
    SaveClientSummary(res);
    const std::vector<std::string> paths = SaveRequestSummary(res);
    (*g_processTree)["Summary_List"].make_smp();
    Open();
    // Each round is a report of its own, named after the number of lines. More lines push the pie
    // further down its page; 0 means that no note is added.
    for (int noteLines : {0, 12, 16, 20}) {
        const std::string report = "Clients" + std::to_string(noteLines);
        const std::string where = std::to_string(noteLines) + " lines of note before";
        view->OnNew();
        CReportDefineView* define = view->DefineView();
        QLineEdit* name = define->NameBox()->lineEdit();
        ASSERT_NE(name, nullptr);
        name->setFocus();
        // Selects the proposed name, so that the typed one replaces it and isn't added to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QString::fromStdString(report));
        if (noteLines > 0) {
            dialogs.push_back([noteLines](QDialog& d) {
                auto& note = dynamic_cast<CNoteItemDlg&>(d);
                QTest::keyClicks(note.TitleEdit(), QStringLiteral("This week"));
                for (int l = 0; l < noteLines; ++l) {
                    QTest::keyClicks(note.NoteEdit(), QStringLiteral("Line %1 of the week's remarks").arg(l + 1));
                    QTest::keyClick(note.NoteEdit(), Qt::Key_Return);
                }
                ClickOk(note);
                return note.result();
            });
            ClickButton(*define, QStringLiteral("Add Note"));
        }
        dialogs.push_back([](QDialog& d) {
            auto& diagram = dynamic_cast<CDiagramItemDlg&>(d);
            diagram.SummaryBox()->setFocus();
            // Typing into a closed combo box jumps to the entry that begins with the typed
            // letters, so the choice is made by the keyboard as a user would make it.
            QTest::keyClicks(diagram.SummaryBox(), QStringLiteral("web"));
            EXPECT_EQ(diagram.SummaryBox()->currentText(), "web");
            EXPECT_EQ(diagram.VariableBox()->currentText(), "COUNT(srcip)");
            diagram.TypeBox()->setFocus();
            QTest::keyClicks(diagram.TypeBox(), QStringLiteral("Pie"));
            EXPECT_EQ(diagram.TypeBox()->currentText(), "Pie");
            QTest::keyClicks(diagram.TitleEdit(), QStringLiteral("Clients by address"));
            ClickOk(diagram);
            return diagram.result();
        });
        ClickButton(*define, QStringLiteral("Add Diagram"));
        for (const char* summary : {"web", "requests"}) {
            dialogs.push_back([summary](QDialog& d) {
                auto& table = dynamic_cast<CTableItemDlg&>(d);
                table.SummaryBox()->setFocus();
                QTest::keyClicks(table.SummaryBox(), QString::fromLatin1(summary));
                EXPECT_EQ(table.SummaryBox()->currentText(), summary);
                QTest::keyClicks(table.TitleEdit(), QStringLiteral("Listed from %1").arg(QLatin1String(summary)));
                ClickOk(table);
                return table.result();
            });
            ClickButton(*define, QStringLiteral("Add Table"));
        }
        // The pie and two tables make three items, and a note in front of them makes four.
        ASSERT_EQ(define->ItemList()->rowCount(), noteLines > 0 ? 4 : 3) << where;
        QTest::mouseClick(define->PdfCheck(), Qt::LeftButton);
        ASSERT_TRUE(define->PdfCheck()->isChecked());
        view->OnRoutedCommand(CMainReportView::ID_REPORT_SAVE, {});
        EXPECT_EQ(LastText(), "Report successfully saved.") << where;
        Select(report, "Definition");
        view->OnGenerate();
        const fs::path folder = res / "Reports" / report;
        ASSERT_TRUE(fs::exists(folder / (report + ".pdf"))) << where << ": " << LastText();
        // The number in the file name is the item's position in the report, so a note in front
        // turns chart1.png into chart2.png and moves the chart to index_2.html.
        const std::string chartFile = noteLines > 0 ? "chart2.png" : "chart1.png";
        EXPECT_NE(ReadAll(folder / (noteLines > 0 ? "index_2.html" : "index_1.html")).find("<img src='" + chartFile + "'"),
                  std::string::npos);
        const QImage chart(QString::fromStdString((folder / chartFile).string()));
        ASSERT_FALSE(chart.isNull()) << where;

        const std::vector<pdf_check::Page> pages = pdf_check::ReadPages(folder / (report + ".pdf"));
        ASSERT_FALSE(pages.empty()) << where;
        // Two centimetres in pixels of the rendered page, with 2.54 cm to the inch.
        const int footMargin = int(2 / 2.54 * pdf_check::kDpi);
        int charts = 0, addresses = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            const pdf_check::Page& page = pages[p];
            for (const pdf_check::Picture& picture : page.pictures) {
                // The chart is known by its shape: its ratio of width to height has to match the
                // chart file within 0.02. The max() keeps a picture of no height from dividing by
                // zero.
                const double ratio = double(picture.box.width) / std::max(picture.box.height, 1);
                if (picture.box.width < 200 || std::abs(ratio - double(chart.width()) / chart.height()) > 0.02)
                    continue;   // the logo
                if (picture.box.Bottom() <= 0 || picture.box.top >= page.height)
                    continue;   // drawn past the page's edge, clipped: a copy no one sees of a picture whose block runs on
                ++charts;
                EXPECT_GE(picture.box.top, footMargin / 2) << where;
                EXPECT_LE(picture.box.Bottom(), page.height - footMargin + 2) << where << ": the pie runs past page " << p + 1;
                // At 96 pixels to the inch the chart has a natural width, and the PDF may not go
                // below two thirds of it. A chart of 960 pixels is 10 inches wide and must keep at
                // least about 6.7.
                EXPECT_GE(picture.box.width, chart.width() * pdf_check::kDpi / 96 * 2 / 3) << where << ": squeezed";
                const auto titles = pdf_check::WordsOf(page, QStringLiteral("Clients by address"));
                ASSERT_EQ(titles.size(), 1u) << where << ": the title is not on the pie's page " << p + 1;
                const int gap = picture.box.top - titles[0].box.Bottom();
                EXPECT_GE(gap, 0) << where;
                // Up to five title heights count as normal spacing. More would mean that the title
                // and the pie were pushed apart.
                EXPECT_LE(gap, 5 * titles[0].box.height) << where << ": a blank between the title and the pie";
            }
            int lastRow = -1;
            for (size_t w = 0; w < page.words.size(); ++w)
                if (page.words[w].text.startsWith(QStringLiteral("10.1."))) {
                    ++addresses;
                    // Remembers the lowest address on the page, as its row is the one that the
                    // page's end could cut. Words needn't come in order from top to bottom, so
                    // their positions are compared.
                    if (lastRow < 0 || page.words[w].box.top >= page.words[size_t(lastRow)].box.top)
                        lastRow = int(w);
                }
            if (lastRow >= 0) {
                // A page with rows of the address table has to repeat the column name, also where
                // the table began on an earlier page.
                EXPECT_FALSE(pdf_check::WordsOf(page, QStringLiteral("srcip")).empty())
                    << where << ": no column names on page " << p + 1;
                std::string why;
                EXPECT_TRUE(pdf_check::RowClosedOnItsPage(page, page.words[size_t(lastRow)], why))
                    << where << ": the row of " << page.words[size_t(lastRow)].text.toStdString() << " on page "
                    << p + 1 << ": " << why;
            }
            // The long paths wrap inside their cells, so a page break could fall between two lines
            // of one row. The full paths tell whether the pieces on this page make up a whole
            // value.
            for (const std::string& parted :
                 pdf_check::PartedRows(page, QStringLiteral("/shop/catalogue/item-"), paths,
                                       {QStringLiteral("path"), QStringLiteral("10.1."), QStringLiteral("Report"),
                                        QStringLiteral("Generated"), QStringLiteral("srcip")}))
                ADD_FAILURE() << where << ": a row parted on page " << p + 1 << ": " << parted;
        }
        EXPECT_EQ(charts, 1) << where;
        // Counted over all pages: fewer than 318 means a lost row, more means one printed twice.
        EXPECT_EQ(addresses, 318) << where;
        // Generating has opened the result's tab. The next round starts from the list again, since
        // list commands do nothing on another tab.
        view->SelectPage(CMainReportView::PageList);
    }
    CallHook(Modules().destroyPdfHost);
}
