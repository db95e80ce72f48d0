// The job step dialogs, offscreen: the item lists from the configuration,
// the preselection, the params each kind writes, the warnings in test
// order, a FILE path kept relative to the install folder, and the add and
// Edit buttons of the definition form.

#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/XListView.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobItemRules.h"
#include "console/jobs/ui/CJobItemDlg.h"
#include "console/jobs/ui/JobDefine.h"
#include "tests/console/jobs/JobTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

namespace {

// Opens the job step dialog for different step kinds on a small configuration and checks what it
// offers, what it refuses and what it writes back. The caller's name and params go in by
// reference: they choose the first selection, and they change when accept passes its checks, while
// a refusal leaves them as they were and puts a message in the scripted prompt. The configuration
// has to be filled before a dialog is made, since the lists come from it. Later tests reach the
// same dialogs through the buttons of JobDefine, and the last one compares the help page with that
// form's labels.
class JobItemDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        job_test::ResetConfig();
        for (const char* name : {"web", "Mail", "dns"})
            g_god["process"]["Collect_List"][name]["Comment"].set_str("c");
        for (const char* name : {"r2", "r1"})
            g_god["alert"]["alerts"][name]["status"].set_str("On");
    }
    void TearDown() override { job_test::ResetConfig(); }

    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
};

// The duration is hours * 3600 + minutes * 60 + seconds, with the fields read leniently. "1",
// "30", "15" gives 3600 + 1800 + 15 = 5415, and a negative hour counts against the minutes: -3600
// + 5400 = 1800. Text without a leading number reads as 0, while " +2" reads as 2 and "5s" as 5,
// giving 7205.
TEST(JobItemRules, CollectDurationFields)
{
    struct Case {
        const char *h, *m, *s;
        int64_t seconds;
    } cases[] = {{"1", "30", "15", 5415}, {"-1", "90", "0", 1800}, {"ab", "x1", "", 0},
                 {" +2", "0", "5s", 7205}, {"0", "0", "0", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CollectDurationSeconds(c.h, c.m, c.s), c.seconds) << c.h << "/" << c.m << "/" << c.s;
    std::string h, m, s;
    CollectDurationFields({"5415"}, h, m, s);
    EXPECT_EQ(h + "/" + m + "/" + s, "1/30/15");
    // Without stored params the fields start at one hour, the default a new collect step shows.
    CollectDurationFields({}, h, m, s);
    EXPECT_EQ(h + "/" + m + "/" + s, "1/0/0");
    // Disable needs exactly one param spelled exactly so; a second param or another case falls
    // back to Enable.
    EXPECT_TRUE(ParamsSelectDisable({"Disable"}));
    EXPECT_FALSE(ParamsSelectDisable({"Disable", "x"}));
    EXPECT_FALSE(ParamsSelectDisable({"disable"}));
}

TEST_F(JobItemDialog, CollectWritesTheDurationAndWarnsOnZero)
{
    struct Case {
        const char *h, *m, *s;
        const char* stored;   // nullptr: refused
    } cases[] = {{"1", "30", "15", "5415"}, {"-1", "90", "0", "1800"}, {"0", "0", "0", nullptr},
                 {"ab", "cd", "ef", nullptr}};
    // Fresh strings for each case, so that a refused dialog can be seen to leave both of them
    // empty.
    for (const Case& c : cases) {
        std::string name;
        std::vector<std::string> params;
        CJobItemDlg dlg(SUBJOB_APPLY_COLLECT, name, params, "/inst");
        // "Mail" comes before "dns" because the order is by character code, where capitals precede
        // small letters.
        EXPECT_EQ(dlg.ItemList()->currentText(), "Mail");   // sorted, first selected
        EXPECT_EQ(dlg.HoursField()->text(), "1");
        dlg.HoursField()->setText(c.h);
        dlg.MinutesField()->setText(c.m);
        dlg.SecondsField()->setText(c.s);
        prompt.asked.clear();
        dlg.accept();
        if (c.stored) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(name, "Mail");
            EXPECT_EQ(params, std::vector<std::string>{c.stored});
        } else {
            // Zero is refused whether it was typed or came from unreadable text: "ab", "cd" and
            // "ef" all read as 0.
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, "Invalid collect duration");
            EXPECT_TRUE(name.empty());
            EXPECT_TRUE(params.empty());
        }
    }
    std::string name = "WEB";
    std::vector<std::string> params{"5415"};
    CJobItemDlg dlg(SUBJOB_APPLY_COLLECT, name, params, "/inst");
    EXPECT_EQ(dlg.ItemList()->currentText(), "web");   // prefix, case ignored
    // The three fields joined without separators: 5415 seconds are shown as 1, 30 and 15.
    EXPECT_EQ(dlg.HoursField()->text() + dlg.MinutesField()->text() + dlg.SecondsField()->text(), "13015");
}

TEST_F(JobItemDialog, RuleEnableDisable)
{
    std::string name = "r2";
    std::vector<std::string> params{"Disable", "second"};
    CJobItemDlg opened(SUBJOB_RUN_RULE, name, params, "/inst");
    EXPECT_TRUE(opened.EnableButton()->isChecked());
    EXPECT_EQ(opened.ItemList()->currentText(), "r2");

    // The same rule has opened the dialog on Enable above, where a second param stood beside
    // "Disable".
    params = {"Disable"};
    CJobItemDlg dlg(SUBJOB_RUN_RULE, name, params, "/inst");
    EXPECT_TRUE(dlg.DisableButton()->isChecked());
    // Index 0 is r1, although the fixture stores r2 first: the list is sorted.
    dlg.ItemList()->setCurrentIndex(0);
    dlg.EnableButton()->setChecked(true);
    dlg.accept();
    EXPECT_EQ(name, "r1");
    EXPECT_EQ(params, std::vector<std::string>{"Enable"});
}

TEST_F(JobItemDialog, EmptyListsWarnWithTheirKind)
{
    // The fixture stores collects and alerts alone, so the lists of these kinds are empty and OK
    // has nothing to take. The name "keep" and the param "p" must come through the refusal
    // unchanged.
    struct Case {
        int kind;
        const char* warning;
    } cases[] = {{SUBJOB_APPLY_QUERY, "No query selected"},     {SUBJOB_RUN_ACTION, "No action selected"},
                 {SUBJOB_GENERATE_SUMMARY, "No summary selected"}, {SUBJOB_GENERATE_REPORT, "No report selected"},
                 {SUBJOB_GENERATE_CHART, "No chart selected"},   {SUBJOB_RUN_DATAMAPPING, "No data mapping selected"},
                 {SUBJOB_APPLY_SIGNATURE, "No signature selected"}};
    for (const Case& c : cases) {
        std::string name = "keep";
        std::vector<std::string> params{"p"};
        CJobItemDlg dlg(c.kind, name, params, "/inst");
        EXPECT_EQ(dlg.ItemList()->count(), 0) << c.kind;
        prompt.asked.clear();
        dlg.accept();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, c.warning);
        EXPECT_EQ(name, "keep");
        EXPECT_EQ(params, std::vector<std::string>{"p"});
    }
}

TEST_F(JobItemDialog, SignatureSourcesAndAFilePathRelativeToTheInstallFolder)
{
    // One signature is enough for the item check to pass, so that the first accept below gets as
    // far as the missing source.
    g_god["Logs"]["Signatures"]["sig"]["x"].set_str("1");
    std::string name;
    std::vector<std::string> params;
    auto logs = [] { return std::vector<std::string>{"zeta", "alpha"}; };
    {
        CJobItemDlg dlg(SUBJOB_APPLY_SIGNATURE, name, params, "/inst", nullptr, logs);
        EXPECT_EQ(dlg.TypeList()->currentText(), "FILE");
        EXPECT_TRUE(dlg.BrowseButton()->isEnabled());
        EXPECT_TRUE(dlg.SourceList()->currentText().isEmpty());
        dlg.accept();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "No source selected");
        // The prompt hands out these answers in order, one for each OnBrowse; nullopt stands for a
        // cancelled file dialog.
        prompt.files = {std::nullopt, std::string("/inst/logs/a.log")};
        dlg.OnBrowse();   // cancelled: nothing changes
        EXPECT_TRUE(dlg.SourceList()->currentText().isEmpty());
        dlg.OnBrowse();
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(name, "sig");
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0], "FILE");
    // A path under the install folder "/inst" is stored relative to it, with a leading dot.
    EXPECT_EQ(params[1].front(), '.');
    const std::vector<std::string> stored = params;
    {
        CJobItemDlg dlg(SUBJOB_APPLY_SIGNATURE, name, params, "/inst", nullptr, logs);
        // Opening the step again turns the stored relative path back into the full one. Accepting
        // it unchanged must give the same stored text, or a step would alter with each edit.
        EXPECT_EQ(dlg.SourceList()->currentText(), "/inst/logs/a.log");
        dlg.accept();
    }
    EXPECT_EQ(params, stored);
    {
        CJobItemDlg dlg(SUBJOB_APPLY_SIGNATURE, name, params, "/inst", nullptr, logs);
        // The type list of a signature is LOG, FILE, COLLECT, ANY. A filter has no COLLECT, so
        // there index 2 means ANY, and an index must not be carried over from one kind to the
        // other.
        dlg.TypeList()->setCurrentIndex(0);   // LOG: the sorted names, the first selected
        EXPECT_EQ(dlg.SourceList()->currentText(), "alpha");
        EXPECT_FALSE(dlg.BrowseButton()->isEnabled());
        dlg.TypeList()->setCurrentIndex(2);   // COLLECT
        EXPECT_EQ(dlg.SourceList()->currentText(), "Mail");
        dlg.accept();
    }
    EXPECT_EQ(params, (std::vector<std::string>{"COLLECT", "Mail"}));
    {
        CJobItemDlg dlg(SUBJOB_APPLY_SIGNATURE, name, params, "/inst", nullptr, logs);
        EXPECT_EQ(dlg.TypeList()->currentText(), "COLLECT");
        dlg.TypeList()->setCurrentIndex(3);   // ANY
        // ANY needs no source, so the source list is disabled and the params shrink to the single
        // word.
        EXPECT_FALSE(dlg.SourceList()->isEnabled());
        dlg.accept();
    }
    EXPECT_EQ(params, std::vector<std::string>{"ANY"});
}

// Records where each file dialog starts.
class StartRecordingPrompt : public ScriptedPrompt {
public:
    std::vector<std::string> starts;
    // Notes the start folder and then leaves the answer to the base class, so the scripted `files`
    // still decide what is chosen or cancelled.
    std::optional<std::string> chooseFile(const std::string& caption, const std::string& filter,
                                          const std::string& startFolder) override
    {
        starts.push_back(startFolder);
        return ScriptedPrompt::chooseFile(caption, filter, startFolder);
    }
};

// The queries offered to an "Apply Query" step are those the profile may view: one the
// configuration gives it level 0 on is not offered.
TEST_F(JobItemDialog, TheQueryListHoldsTheQueriesTheProfileMayView)
{
    for (const char* query : {"q1", "q2", "q3"})
        g_god["requester"][query]["source"].set_str("[ANY] ");
    // Level 0 is set on q2 alone; q1 and q3 have no such entry and stay in the list.
    g_god["requester"]["q2"].set_right("superusers", 0);
    std::string name;
    std::vector<std::string> params;
    CJobItemDlg dlg(SUBJOB_APPLY_QUERY, name, params, "/inst");
    std::vector<std::string> offered;
    for (int i = 0; i < dlg.ItemList()->count(); ++i)
        offered.push_back(dlg.ItemList()->itemText(i).toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{"q1", "q3"}));
}

TEST_F(JobItemDialog, FilterListComesFromTheElementsOfLogsFilters)
{
    // A missing list gives no entry and is not created.
    {
        std::string name;
        std::vector<std::string> params;
        // Gives "Logs" a child other than "Filters", so that the check below can tell whether
        // building the dialog added the missing list. Plain indexing would create it, which would
        // change the configuration just by opening a step.
        g_god["Logs"]["Signatures"]["s"]["x"].set_str("1");
        CJobItemDlg dlg(SUBJOB_APPLY_FILTER, name, params, "/inst");
        EXPECT_EQ(dlg.ItemList()->count(), 0);
        EXPECT_FALSE(g_god["Logs"].has_key("Filters"));
        dlg.accept();
        EXPECT_EQ(prompt.asked.back().text, "No filter selected");
    }
    // A keyed list is not the filter list.
    g_god["Logs"]["Filters"]["apache"]["Name"].set_str("apache");
    {
        std::string name;
        std::vector<std::string> params;
        CJobItemDlg dlg(SUBJOB_APPLY_FILTER, name, params, "/inst");
        EXPECT_EQ(dlg.ItemList()->count(), 0);
    }
    // The node was filled by key above; it is removed so that the pushes below start a new list of
    // elements.
    g_god["Logs"].erase("Filters");
    GodNode& filters = g_god["Logs"]["Filters"];
    for (const char* n : {"syslog", "Apache", "iis"})
        filters.push_back()["Name"].set_str(n);
    // An element without "Name" is passed over: four elements are stored and three are offered.
    filters.push_back()["Other"].set_str("no name");
    std::string name = "IIS";
    std::vector<std::string> params{"LOG", "web"};
    auto logs = [] { return std::vector<std::string>{"mail", "web"}; };
    CJobItemDlg dlg(SUBJOB_APPLY_FILTER, name, params, "/inst", nullptr, logs);
    ASSERT_EQ(dlg.ItemList()->count(), 3);
    EXPECT_EQ(dlg.ItemList()->itemText(0), "Apache");
    EXPECT_EQ(dlg.ItemList()->itemText(2), "syslog");
    EXPECT_EQ(dlg.ItemList()->currentText(), "iis");   // the stored name, case ignored
    EXPECT_EQ(dlg.TypeList()->currentText(), "LOG");
    EXPECT_EQ(dlg.SourceList()->currentText(), "web");
    EXPECT_FALSE(dlg.BrowseButton()->isEnabled());
    ASSERT_EQ(dlg.TypeList()->count(), 3);   // LOG, FILE, ANY: no COLLECT for a filter
    EXPECT_EQ(dlg.TypeList()->itemText(2), "ANY");
    dlg.accept();
    EXPECT_EQ(name, "iis");
    EXPECT_EQ(params, (std::vector<std::string>{"LOG", "web"}));
}

TEST_F(JobItemDialog, BrowseStartsInTheResultFolderAtTheSelectedFile)
{
    g_god["Logs"]["Filters"].push_back()["Name"].set_str("syslog");
    StartRecordingPrompt files;
    // Puts this prompt in place of the fixture's for the rest of the test, so the file dialogs are
    // answered and recorded here.
    PromptGuard filesGuard{files};
    std::string name;
    std::vector<std::string> params;
    CJobItemDlg dlg(SUBJOB_APPLY_FILTER, name, params, "/inst");
    dlg.SetResultFolder("/res");
    EXPECT_EQ(dlg.TypeList()->currentText(), "FILE");
    files.files = {std::string("/res/LogFiles/a.log"), std::nullopt, std::string("/var/log/b.log")};
    dlg.BrowseButton()->click();
    EXPECT_EQ(dlg.SourceList()->currentText(), "/res/LogFiles/a.log");
    dlg.BrowseButton()->click();   // cancelled: the list and its text stay
    EXPECT_EQ(dlg.SourceList()->currentText(), "/res/LogFiles/a.log");
    // The cancelled dialog added no entry; the list still holds the one file chosen before.
    EXPECT_EQ(dlg.SourceList()->count(), 1);
    // A typed name without a folder is taken as lying in the result folder, so the third dialog
    // starts at "/res/typed.log".
    dlg.SourceList()->setEditText("typed.log");
    dlg.BrowseButton()->click();
    ASSERT_EQ(files.starts.size(), 3u);
    // With no file selected yet, the dialog starts in the result folder itself.
    EXPECT_EQ(files.starts[0], "/res");
    EXPECT_EQ(files.starts[1], "/res/LogFiles/a.log");
    EXPECT_EQ(files.starts[2], "/res/typed.log");
    // The two chosen files are in the list; the typed name served as a starting point and was not
    // added.
    EXPECT_EQ(dlg.SourceList()->count(), 2);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(name, "syslog");
    EXPECT_EQ(params, (std::vector<std::string>{"FILE", "/var/log/b.log"}));   // outside the install folder: whole
}

// A FILE source typed, not browsed, is checked at OK as a chosen one is: a link to /dev/zero, a
// named pipe and a folder are refused with what they are, and the dialog stays open; a log is
// taken.
TEST_F(JobItemDialog, ATypedFileSourceIsCheckedAtOk)
{
    g_god["Logs"]["Filters"].push_back()["Name"].set_str("syslog");
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("job-typed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder.log");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.log");
    // Opening a named pipe for reading normally waits until someone opens it for writing. No one
    // does here, so a check that simply opened the source would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0600), 0);
    std::ofstream(dir / "good.log") << "a line\n";
    const std::pair<std::string, std::string> refused[] = {
        {"zero.log", "(a device, not a regular file)"},
        {"fifo.log", "(a named pipe, not a regular file)"},
        {"folder.log", "(a folder, not a regular file)"},
    };
    std::string name;
    std::vector<std::string> params;
    CJobItemDlg dlg(SUBJOB_APPLY_FILTER, name, params, "/inst");
    // The dialog is shown because the test works it with mouse and key events and later asks
    // whether it is still visible.
    dlg.show();
    ASSERT_EQ(dlg.TypeList()->currentText(), "FILE");
    QPushButton* ok = dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    // Enters the path as a person would: click into the field, clear what the previous round left
    // there, then type. Without the clearing, a path would be added to the refused one.
    auto typeSource = [&](const std::filesystem::path& path) {
        QLineEdit* edit = dlg.SourceList()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(path.string()));
    };
    // The same dialog serves all the refusals and then the good file, which shows that a refused
    // source does not stop a later OK.
    for (const auto& [file, words] : refused) {
        SCOPED_TRACE(file);
        prompt.asked.clear();
        typeSource(dir / file);
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "Cannot open the file : " + (dir / file).string() + " " + words);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(params.empty());
    }
    prompt.asked.clear();
    typeSource(dir / "good.log");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The folder lies outside "/inst", so the path is stored whole.
    EXPECT_EQ(params, (std::vector<std::string>{"FILE", (dir / "good.log").string()}));
    // Removes the link "zero.log" itself; remove_all does not follow symbolic links, so /dev/zero
    // is not touched.
    std::filesystem::remove_all(dir);
}

TEST_F(JobItemDialog, DefineAddsAndEditsStepsThroughTheDialogs)
{
    JobDefine define;
    define.OnInitialUpdate();
    // The form has buttons for these two kinds but keeps them hidden.
    EXPECT_TRUE(define.AddButton(SUBJOB_APPLY_SIGNATURE)->isHidden());
    EXPECT_TRUE(define.AddButton(SUBJOB_GENERATE_CHART)->isHidden());
    EXPECT_FALSE(define.AddButton(SUBJOB_APPLY_COLLECT)->isHidden());
    std::vector<QString> titles;
    bool ok = false;
    // Runs in place of the modal loop: it fills the dialog and gives back the result code the form
    // acts on. `ok` is captured by reference, so changing it below turns the hook from Cancel to
    // OK.
    ModalHook previous = InstallModalHook([&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        // The cast is unchecked and holds as long as the form opens no other dialog in this test.
        auto& item = static_cast<CJobItemDlg&>(dialog);
        // A Run Rule step has no duration fields, and its MinutesField is null.
        if (item.MinutesField())
            item.MinutesField()->setText("5");
        if (!ok)
            return int(QDialog::Rejected);
        item.accept();
        return dialog.result();
    });
    define.AddButton(SUBJOB_APPLY_COLLECT)->click();   // Cancel drops the step
    EXPECT_EQ(define.Items()->GetItemCount(), 0);
    ok = true;
    define.AddButton(SUBJOB_APPLY_COLLECT)->click();
    define.AddButton(SUBJOB_RUN_RULE)->click();
    ASSERT_EQ(define.Items()->GetItemCount(), 2);
    // The default hour plus the five minutes set by the hook: 3600 + 300 = 3900.
    EXPECT_EQ(define.Definition().steps[0].params, std::vector<std::string>{"3900"});
    EXPECT_EQ(define.Definition().steps[1].name, "r1");
    EXPECT_EQ(titles.back(), "Edit Job Item - Run Rule");

    // Both the selection and the current row are cleared, so that neither can tell OnEditItem
    // which step is meant.
    define.Items()->clearSelection();
    define.Items()->setCurrentIndex(QModelIndex());
    define.OnEditItem();
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "No selected item");
    define.Items()->selectRow(0);
    define.OnEditItem();
    EXPECT_EQ(titles.back(), "Edit Job Item - Apply Collect");
    // The stored 3900 opens as 1 hour and 5 minutes, and the hook writes the same "5" again, so
    // the edit leaves the value as it was.
    EXPECT_EQ(define.Definition().steps[0].params, std::vector<std::string>{"3900"});
    std::string name;
    std::vector<std::string> params;
    // A kind without a step dialog is answered with false.
    EXPECT_FALSE(define.EditItemDialog(11, name, params));
    // The hook holds references to locals of this test, so it has to be taken out before they go.
    InstallModalHook(previous);
}

} // namespace

// The summaries view keeps definitions without running them; its help says how one is
// generated, naming the buttons the job's Define page has.
TEST_F(JobItemDialog, SummaryHelpSaysHowADefinitionIsGeneratedWithTheButtonsOfTheJobView)
{
    // Read from the source tree; if the page cannot be opened, `html` stays empty and the search
    // for the anchor fails the test.
    std::ifstream in(std::string(TESS_SOURCE_DIR) + "/console/res/html/help/Tessaron.htm");
    std::stringstream page;
    page << in.rdbuf();
    const std::string html = page.str();
    const size_t start = html.find("id=\"summarygenerate\"");
    ASSERT_NE(start, std::string::npos);
    ASSERT_LT(html.find("id=\"Summary\""), start) << "in the Summary topic";
    // Takes the text from the anchor to the end of its paragraph, so a label named elsewhere on
    // the page does not count.
    const std::string topic = html.substr(start, html.find("</p>", start) - start);
    JobDefine define;
    define.OnInitialUpdate();
    QPushButton* add = define.AddButton(SUBJOB_GENERATE_SUMMARY);
    ASSERT_NE(add, nullptr);
    // The group title is reached through the button's parent, so the button has to stay a direct
    // child of its group box.
    auto* group = qobject_cast<QGroupBox*>(add->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(add->isHidden());
    // Labels are taken from the live form and looked for right before a closing bold tag. Renaming
    // the button or its group without changing the help page makes this fail.
    for (const QString& named : {add->text(), group->title(), QStringLiteral("Jobs"), QStringLiteral("Run")})
        EXPECT_NE(topic.find(named.toStdString() + "</b>"), std::string::npos) << named.toStdString();
}
