// What the console reports done is kept whatever ends the session: changes made with the mouse
// in several stores from a fresh installation are in the main configuration as soon as they are
// reported, so that a console that ends without logging off (killed) finds them all at its next
// start, and a log off asks nothing about them (answered No, nothing is lost either).

#include "tests/console/EntryMakers.h"

#include "console/datamapping/ui/CDataMapConditionDlg.h"
#include "console/datamapping/ui/CRules.h"
#include "console/datamapping/ui/CRulesDefine.h"
#include "console/jobs/SchedulerStore.h"
#include "console/logs/LogsConfig.h"
#include "console/frame/NavItems.h"
#include "console/queries/ui/CQueryView.h"

#include <memory>

using namespace fresh_install;

namespace {

// The tree files of the configuration, which each start writes again from the main file.
const char* const kTreeFiles[] = {"cfg/tsr_logs.gcf", "cfg/tsr_job.gcf", "cfg/tsr_equip.gcf", "cfg/tsr_alert.gcf",
                                  "cfg/tsr_requester.gcf", "cfg/tsr_graph.gcf"};

bool HasTask(const std::string& name)
{
    std::vector<SchedulerTask> tasks;
    LoadSchedulerTasks(tasks);
    return std::any_of(tasks.begin(), tasks.end(), [&](const SchedulerTask& t) { return t.name == name; });
}

}  // namespace

class KeptChanges : public EntryMakers {
protected:
    fs::path History() const { return fs::path(m_app->ResultPath) / "history.log"; }

    void LogInAs(const std::string& login, const char* password = kOperatorPassword)
    {
        m_login = {login, password};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
        m_frame = m_shell->MainFrame();
    }

    // The save question at a log off answered No (counted in m_saveQuestions).
    void AnswerTheSaveQuestionNo()
    {
        InstallModalHook([this](QDialog& d) {
            if (auto* login = dynamic_cast<CLoginDlg*>(&d); login && login->Mode() == CLoginDlg::SaveMode) {
                ++m_saveQuestions;
                Show(*login);
                Click(login->NoButton());
                Settle();
                const int result = login->result();
                login->hide();
                return result;
            }
            return Answer(d);
        });
    }
};

// The administrator, from a fresh installation: an equipment made and another edited, a
// collector, an assignment, an e-mail action, a log format, a job, a task, a report, a split
// tool and a query, each reported done; then the console is killed and started again: every one
// is there, and each tree file written again from the main file holds what it held at the kill.
TEST_F(KeptChanges, WhatWasReportedDoneSurvivesAKilledConsole)
{
    MakeTheBasics();  // fw1, col1, the assignment, "mail", "ssh", job1
    NewEquipment(QStringLiteral("fw2"), QStringLiteral("515"));
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("fw1"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            Type(d.CommentEdit(), QStringLiteral("rack 7"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
    }
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    NewReport(QStringLiteral("rep1"));
    NewSplitTool(QStringLiteral("splitop"));
    NewQuery(QStringLiteral("q1"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7") << Texts();
    ASSERT_EQ(GetToolType("splitop"), TOOL_SPLIT) << Texts();
    ASSERT_TRUE(HasTask("task1")) << Texts();
    // Everything was reported done: nothing is left for a log off to ask about.
    EXPECT_FALSE(m_app->HasUnsavedChanges());

    const auto atTheKill = KillAndStart("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw2", "PortNumber"}), "515");
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7");
    EXPECT_NE(Path(g_god, {"environment", "Collector_List", "col1"}), nullptr);
    EXPECT_NE(Path(g_god, {"alert", "actions", "mail"}), nullptr);
    const std::vector<std::string> formats = logsconf::FilterNames();
    EXPECT_TRUE(std::any_of(formats.begin(), formats.end(),
                            [](const std::string& f) { return f.find("ssh") != std::string::npos; }))
        << ::testing::PrintToString(formats);
    EXPECT_NE(Path(g_god, {"process", "Job_List", "job1"}), nullptr);
    EXPECT_TRUE(HasTask("task1"));
    EXPECT_NE(Path(g_god, {"process", "Report_List", "rep1"}), nullptr);
    EXPECT_EQ(GetToolType("splitop"), TOOL_SPLIT);
    EXPECT_NE(Path(g_god, {"requester", "q1"}), nullptr);
    const auto now = InstallBytes(m_install);
    for (const char* file : kTreeFiles) {
        ASSERT_TRUE(atTheKill.count(file)) << file;
        ASSERT_TRUE(now.count(file)) << file;
        EXPECT_EQ(now.at(file), atTheKill.at(file)) << file << " was written again with other bytes";
    }
    // The new session has nothing to save either.
    EXPECT_FALSE(m_app->HasUnsavedChanges());
}

// oper2 (Modify on the equipment) edits an equipment and adds one, as the status bar
// and the history report; at its log off nothing is left to save (no question; were it asked,
// No is the answer), and at the next login everything is there, the history lines with it.
TEST_F(KeptChanges, ALogOffAnsweredNoLosesNothingReportedDone)
{
    MakeTheBasics();
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)"),
                                           QStringLiteral("Collector List"), QStringLiteral("Collector List (all)")});
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    LogInAs("oper2");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    const size_t historyBefore = Lines(History()).size();
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("fw1"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            Type(d.CommentEdit(), QStringLiteral("rack 7"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
    }
    NewEquipment(QStringLiteral("eqC"), QStringLiteral("515"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const std::vector<std::string> reported = HistoryLinesOf(History(), "envops:oper2", historyBefore);
    ASSERT_EQ(reported.size(), 2u) << ::testing::PrintToString(reported);

    AnswerTheSaveQuestionNo();
    m_saveQuestions = 0;
    LogInAs("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "fw1", "Comment"}), "rack 7");
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqC", "PortNumber"}), "515");
    EXPECT_EQ(HistoryLinesOf(History(), "envops:oper2", historyBefore), reported);
}

namespace {

// Answers No to the question about unsaved work, and as the fixture's prompt does otherwise.
class NoToUnsavedWork : public Prompt {
public:
    explicit NoToUnsavedWork(Prompt& others) : m_others(others) {}
    int ask(const PromptRequest& request) override
    {
        if (request.text.find("will be lost") != std::string::npos) {
            asked.push_back(request.text);
            return answer;
        }
        return m_others.ask(request);
    }
    void notice(const PromptRequest& request) override { m_others.notice(request); }
    std::optional<std::string> chooseFile(const std::string& a, const std::string& b, const std::string& c) override
    {
        return m_others.chooseFile(a, b, c);
    }
    std::optional<std::string> chooseFolder(const std::string& a, const std::string& b) override
    {
        return m_others.chooseFolder(a, b);
    }
    std::optional<std::string> chooseSaveFile(const std::string& a, const std::string& b, const std::string& c,
                                              const std::string& d) override
    {
        return m_others.chooseSaveFile(a, b, c, d);
    }
    std::vector<std::string> chooseFiles(const std::string& a, const std::string& b, const std::string& c) override
    {
        return m_others.chooseFiles(a, b, c);
    }
    std::vector<std::string> asked;
    int answer = PROMPT_NO;

private:
    Prompt& m_others;
};

}  // namespace

// A query made on the Requester's Define page and never saved is work that a log off or the
// window's close would lose: both ask first, No keeps the session and the query as they are;
// once it is saved, nothing is asked about it.
TEST_F(KeptChanges, ALogOffOrACloseAsksBeforeAQueryNeverSavedIsLost)
{
    MakeTheBasics();  // the log format "ssh"
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_NO_FATAL_FAILURE(DefineQuery(QStringLiteral("q9")));
    auto* view = qobject_cast<CQueryView*>(Select(kRequester));
    ASSERT_NE(view, nullptr);

    NoToUnsavedWork prompt(m_prompt);
    Prompt* previous = installPrompt(&prompt);
    const std::string login = m_app->m_login;
    const std::string question =
        "The query of the Requester's Define page is not saved as it stands (Save keeps it) and will be lost:\n"
        "q9\nDiscard them ?";
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(prompt.asked, std::vector<std::string>{question});
    EXPECT_EQ(m_app->m_login, login);
    EXPECT_EQ(view->StatementList()->rowCount(), 1);
    prompt.asked.clear();
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(prompt.asked, std::vector<std::string>{question});

    // Saved: the same query is in the Requester; a log off asks nothing about it.
    Toolbar(QStringLiteral("Save"));
    EXPECT_GE(RowOf(view->QueryList(), QStringLiteral("q9")), 0) << Texts();
    prompt.asked.clear();
    prompt.answer = PROMPT_YES;
    LogInAs("admin", kPassword);
    installPrompt(previous);
    EXPECT_TRUE(prompt.asked.empty()) << ::testing::PrintToString(prompt.asked);
    EXPECT_EQ(m_app->m_profile, "superusers") << Texts();
}

namespace {

// The configuration file `file` as read by the configuration reader (empty when it does not read).
std::unique_ptr<GodTree> ReadConfigFile(const fs::path& file)
{
    auto tree = std::make_unique<GodTree>("superusers");
    if (!god_load_report(file.string(), *tree).clean())
        tree->clear();
    return tree;
}

// The action, item and module columns of a history line ("<date>\t<who>\t<action>\t<item>\t<module>\t<text>"),
// with the text when there is one.
std::string WhatALineSays(const std::string& line)
{
    size_t at = 0;
    for (int tab = 0; tab < 2 && at != std::string::npos; ++tab)
        at = line.find('\t', at + (tab ? 1 : 0));
    std::string said = at == std::string::npos ? line : line.substr(at + 1);
    if (!said.empty() && said.back() == '\t')
        said.pop_back();
    return said;
}

// The level `profile` holds on `node` itself (-1: none of its own).
int OwnLevel(const GodNode* node, const char* profile)
{
    if (!node)
        return -2;
    const auto it = node->rights().find(profile);
    return it == node->rights().end() ? -1 : it->second;
}

std::vector<std::string> WhatLinesSay(const std::vector<std::string>& lines)
{
    std::vector<std::string> said;
    for (const std::string& line : lines)
        said.push_back(WhatALineSays(line));
    return said;
}

}  // namespace

class WrittenWhenDone : public KeptChanges {
protected:
    fs::path MainFile() const { return ConfigFolder() / "TessaronConfiguration.gcf"; }

    // What the administrator's history says from line `from` on, as "action\titem\tmodule".
    std::vector<std::string> Said(size_t from) const
    {
        return WhatLinesSay(HistoryLinesOf(History(), "superusers:admin", from));
    }

    // The value the Config view lists for `option` ("<none>" when it is not listed).
    std::string Listed(const QString& option)
    {
        auto* view = qobject_cast<CSysConfigView*>(Select(kConfig));
        if (!view)
            return "<no view>";
        for (int r = 0; r < view->List()->rowCount(); ++r)
            if (view->List()->item(r, 0)->text() == option)
                return view->List()->item(r, 1)->text().toStdString();
        return "<none>";
    }

    // Runs `act` (dialogs left unanswered are dropped) and expects that it said once that a file
    // could not be written, that text in `failure`, and recorded one history line only, which
    // starts with `attempt`.
    void ExpectOneRefusal(const std::function<void()>& act, const std::string& attempt, std::string* failure)
    {
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        act();
        m_script.clear();
        std::vector<std::string> failures;
        for (size_t t = textsBefore; t < m_prompt.texts.size(); ++t)
            if (m_prompt.texts[t].find("could not be written") != std::string::npos)
                failures.push_back(m_prompt.texts[t]);
        ASSERT_EQ(failures.size(), 1u) << Texts();
        *failure = failures[0];
        const std::vector<std::string> said = Said(historyBefore);
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind(attempt + "\t", 0), 0u) << said[0];
    }

    // Replaces the configuration file `name` by a folder, so that it cannot be written.
    void BlockFile(const char* name)
    {
        const fs::path file = ConfigFolder() / name;
        fs::remove(file);
        fs::create_directories(file / "blocked");
    }
};

// System > Config, every option the view lists, each set by a double click and OK as the
// administrator does: the list shows the value, the options' file and the main file hold it, the
// history records it, nothing is left for a log off; killed and started again, the console has it.
TEST_F(WrittenWhenDone, EveryGlobalOptionSetIsWrittenAndRecordedBeforeTheListShowsIt)
{
    struct Case {
        const char* option;
        const char* typed;
    };
    const std::vector<Case> cases = {
        {"alerter_notify", "0"},          {"files_transfert_port", "22043"}, {"monitor_port", "22042"},
        {"smtp_host", "mail.example.org"}, {"smtp_port", "2525"},            {"smtp_sender", "tess@example.org"},
    };
    {
        // Every option of the view is walked: one added later needs its case here.
        auto* view = qobject_cast<CSysConfigView*>(Select(kConfig));
        ASSERT_NE(view, nullptr);
        std::vector<std::string> listed;
        for (int r = 0; r < view->List()->rowCount(); ++r)
            listed.push_back(view->List()->item(r, 0)->text().toStdString());
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> walked;
        for (const Case& c : cases)
            walked.push_back(c.option);
        ASSERT_EQ(listed, walked);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const size_t historyBefore = Lines(History()).size();
        SetOption(QString::fromLatin1(c.option), QString::fromLatin1(c.typed));
        ASSERT_TRUE(m_script.empty()) << Texts();
        EXPECT_EQ(Listed(QString::fromLatin1(c.option)), c.typed);
        EXPECT_EQ(Said(historyBefore), std::vector<std::string>{std::string("Modify\toption ") + c.option +
                                                                "\tConfiguration"});
        for (const fs::path& file : {ConfigFolder() / "tsr_admin.gcf", MainFile()}) {
            const auto read = ReadConfigFile(file);
            const GodNode* value = file == MainFile() ? Path(*read, {"admin", c.option}) : read->find_child(c.option);
            ASSERT_NE(value, nullptr) << file;
            EXPECT_EQ(value->is_int() ? std::to_string(value->int_value()) : value->str_value(), c.typed) << file;
        }
    
        KillAndStart("admin", kPassword);
        ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
        EXPECT_EQ(Listed(QString::fromLatin1(c.option)), c.typed);
        ASSERT_FALSE(Said(historyBefore).empty());
        EXPECT_EQ(Said(historyBefore).front(), std::string("Modify\toption ") + c.option + "\tConfiguration");
    }
    // The options the console reads: the collector link's ports, the mail server's.
    EXPECT_EQ(IntAt(g_god, {"admin", "monitor_port"}), 22042);
    EXPECT_EQ(IntAt(g_god, {"admin", "files_transfert_port"}), 22043);
    EXPECT_EQ(IntAt(g_god, {"admin", "smtp_port"}), 2525);
}

// OK in the option's dialog when its file cannot be written: the words name the file, one
// Modify Attempt is recorded, the list and the files keep the value they had.
TEST_F(WrittenWhenDone, AnOptionThatCannotBeWrittenIsSaidAndKeptAsItWas)
{
    const std::string mainBefore = InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf");
    const std::string portBefore = Listed(QStringLiteral("monitor_port"));
    BlockFile("tsr_admin.gcf");
    const size_t historyBefore = Lines(History()).size();
    SetOption(QStringLiteral("monitor_port"), QStringLiteral("22042"));
    EXPECT_EQ(LastText(), "The configuration file could not be written: " + (ConfigFolder() / "tsr_admin.gcf").string() +
                              "\nThe option \"monitor_port\" is not changed.");
    EXPECT_EQ(Said(historyBefore), std::vector<std::string>{"Modify Attempt\toption monitor_port\tConfiguration"});
    EXPECT_EQ(Listed(QStringLiteral("monitor_port")), portBefore);
    EXPECT_EQ(InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf"), mainBefore);
    fs::remove_all(ConfigFolder() / "tsr_admin.gcf");
}

// Rules > New, Save, for an alert rule and a data-mapping rule: each is in its file and in the
// main file when the list shows it and the history records it; killed and started again, the
// console lists both, and so it does after a log off answered No.
TEST_F(WrittenWhenDone, AlertAndMappingRulesSavedAreWrittenBeforeTheyAreListed)
{
    MakeTheBasics();
    const size_t historyBefore = Lines(History()).size();
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    NewMappingRule(QStringLiteral("map1"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    {
        auto* rules = qobject_cast<CRules*>(Select(kMapping));
        ASSERT_NE(rules, nullptr);
        EXPECT_GE(RowOf(rules->List(), QStringLiteral("map1")), 0) << Texts();
        auto* alerts = qobject_cast<CAlertRule*>(Select(kAlerts));
        ASSERT_NE(alerts, nullptr);
        EXPECT_GE(RowOf(alerts->AlertList(), QStringLiteral("alert1")), 0) << Texts();
    }
    const std::vector<std::string> said = Said(historyBefore);
    for (const char* line : {"Create\talert1\tRules", "Create\tmap1\tData Mapping"})
        EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << line << ::testing::PrintToString(said);
    {
        const auto alertFile = ReadConfigFile(ConfigFolder() / "tsr_alert.gcf");
        EXPECT_NE(Path(*alertFile, {"alerts", "alert1"}), nullptr);
        const auto jobFile = ReadConfigFile(ConfigFolder() / "tsr_job.gcf");
        EXPECT_NE(Path(*jobFile, {"Rule_List", "map1"}), nullptr);
        const auto main = ReadConfigFile(MainFile());
        EXPECT_EQ(TextAt(*main, {"alert", "alerts", "alert1", "status"}), "On");
        EXPECT_NE(Path(*main, {"process", "Rule_List", "map1", "conds"}), nullptr);
    }

    KillAndStart("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(TextAt(g_god, {"alert", "alerts", "alert1", "status"}), "On");
    EXPECT_NE(Path(g_god, {"process", "Rule_List", "map1", "conds"}), nullptr);
    {
        auto* rules = qobject_cast<CRules*>(Select(kMapping));
        ASSERT_NE(rules, nullptr);
        EXPECT_GE(RowOf(rules->List(), QStringLiteral("map1")), 0);
    }

    // A log off answered No loses neither.
    AnswerTheSaveQuestionNo();
    m_saveQuestions = 0;
    LogInAs("admin", kPassword);
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_NE(Path(g_god, {"alert", "alerts", "alert1"}), nullptr);
    EXPECT_NE(Path(g_god, {"process", "Rule_List", "map1"}), nullptr);
}

// A rule that cannot be written is said with its file, recorded once as the attempt it is, and
// neither listed nor kept.
TEST_F(WrittenWhenDone, RulesThatCannotBeWrittenAreSaidAndNotKept)
{
    MakeTheBasics();
    const std::string mainBefore = InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf");
    BlockFile("tsr_alert.gcf");
    BlockFile("tsr_job.gcf");
    const size_t historyBefore = Lines(History()).size();
    NewAlert(QStringLiteral("alert2"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    EXPECT_EQ(LastText(), "The configuration file could not be written: " + (ConfigFolder() / "tsr_alert.gcf").string() +
                              "\nThe alert \"alert2\" is not saved.");
    NewMappingRule(QStringLiteral("map2"));
    EXPECT_EQ(LastText(), "The configuration file could not be written: " + (ConfigFolder() / "tsr_job.gcf").string() +
                              "\nThe data mapping rule \"map2\" is not saved.");
    EXPECT_EQ(Said(historyBefore),
              (std::vector<std::string>{"Create Attempt\talert2\tRules", "Create Attempt\tmap2\tData Mapping"}));
    EXPECT_EQ(Path(g_god, {"alert", "alerts", "alert2"}), nullptr);
    EXPECT_EQ(Path(g_god, {"process", "Rule_List", "map2"}), nullptr);
    auto* rules = qobject_cast<CRules*>(Select(kMapping));
    ASSERT_NE(rules, nullptr);
    EXPECT_LT(RowOf(rules->List(), QStringLiteral("map2")), 0);
    auto* alerts = qobject_cast<CAlertRule*>(Select(kAlerts));
    ASSERT_NE(alerts, nullptr);
    EXPECT_LT(RowOf(alerts->AlertList(), QStringLiteral("alert2")), 0);
    EXPECT_EQ(InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf"), mainBefore);
    fs::remove_all(ConfigFolder() / "tsr_alert.gcf");
    fs::remove_all(ConfigFolder() / "tsr_job.gcf");
}

// A profile made in the administration view holds its levels in the files as soon as its dialog
// closes: on the root and on the options in the main file and in the options' file; killed and
// started again, its member logs in with them and nothing was left for a log off.
TEST_F(WrittenWhenDone, ANewProfilesLevelsAreWrittenWhenItsDialogCloses)
{
    MakeTheBasics();
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    ASSERT_TRUE(m_script.empty()) << Texts();
    const auto main = ReadConfigFile(MainFile());
    const auto admin = ReadConfigFile(ConfigFolder() / "tsr_admin.gcf");
    ASSERT_TRUE(main->rights().count("envops")) << "the root of the main file";
    EXPECT_EQ(main->rights().at("envops"), g_god.rights().at("envops"));
    for (const GodNode* options : {Path(*main, {"admin"}), static_cast<const GodNode*>(admin.get())}) {
        ASSERT_NE(options, nullptr);
        for (const char* option : {"monitor_port", "smtp_host"}) {
            const GodNode* node = options->find_child(option);
            ASSERT_NE(node, nullptr) << option;
            EXPECT_EQ(OwnLevel(node, "envops"), OwnLevel(Path(g_god, {"admin", option}), "envops")) << option;
            EXPECT_GE(OwnLevel(node, "envops"), 1) << option;
        }
    }
    const GodNode* equipment = Path(*main, {"environment", "Equip_List", "fw1"});
    ASSERT_NE(equipment, nullptr);
    EXPECT_EQ(OwnLevel(equipment, "envops"), 2);

    KillAndStart("admin", kPassword);
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    LogInAs("oper2");
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    EXPECT_EQ(OwnLevel(Path(g_god, {"environment", "Equip_List", "fw1"}), "envops"), 2);
    EXPECT_GE(OwnLevel(Path(g_god, {"admin", "monitor_port"}), "envops"), 1);
}

namespace {

// Where a saved entry is looked for on disk: the file (inside the installation), the node of the
// configuration tree inside it (none: the file's bytes themselves) and the text its name is
// written as there.
struct Stored {
    std::string file;
    std::vector<std::string> keys;
    std::string text;
};

// An entry of a tree that has a file of its own: in that file and in the main file.
std::vector<Stored> InTree(const char* file, const char* tree, std::vector<std::string> keys, const std::string& name)
{
    std::vector<std::string> inMain = keys;
    inMain.insert(inMain.begin(), tree);
    const std::string quoted = "\"" + name + "\"";
    // (A tree's own file is read as text: its links name other trees, which the main file holds.)
    return {{std::string("cfg/") + file, {}, quoted},
            {"cfg/TessaronConfiguration.gcf", std::move(inMain), quoted}};
}

// What of `places` the installation `root` does not hold, one line each (empty: all is there).
std::string Missing(const fs::path& root, const std::vector<Stored>& places)
{
    std::string missing;
    for (const Stored& s : places) {
        std::string text;
        if (s.keys.empty()) {
            if (!fs::is_regular_file(root / s.file)) {
                missing += s.file + " is not there\n";
                continue;
            }
            std::ifstream in(root / s.file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            text = bytes.str();
        } else {
            auto tree = std::make_unique<GodTree>("superusers");
            if (!god_load_report((root / s.file).string(), *tree).clean()) {
                missing += s.file + " does not read\n";
                continue;
            }
            const GodNode* node = tree.get();
            for (const std::string& k : s.keys)
                node = node ? node->find_child(k) : nullptr;
            if (node)
                text = ValuesOf(*node);
        }
        if (text.find(s.text) == std::string::npos) {
            missing += s.file;
            for (const std::string& k : s.keys)
                missing += "/" + k;
            missing += " lacks " + s.text + "\n";
        }
    }
    return missing;
}

}  // namespace

// Every list of the navigation tree, found from the table the program builds its tree from:
// one entry made (or changed) in each through its view by the administrator, from a fresh
// installation. As soon as the view reports it done (the history records it), it is in its file
// and in the main configuration; then the console is killed and a new one started, which shows
// it in its list, and still every entry made before it, each still in its files.
//
// Walked (slot: list): 9 Admin (a profile, an account), 10 Config (an option), 11 Equipments
// (an equipment, an equipment type), 12 Gateways, 13 Collectors, 14 Assignment (an equipment
// dragged onto a collector), 15 Filters (a log format), 16 Signatures, 17 Files (a reference
// log), 18 Collect, 19 Tools (a split tool), 20 Jobs, 21 Requester (a query), 22 Scheduler (a
// task), 23 Graph, 24 Chart, 31 Data Mapping (a rule), 32 Summary, 33 Reports, 34 Actions, 35
// Rules (an alert rule), 36 Services, 37 Functions. The other items hold no list of entries.
TEST_F(WrittenWhenDone, EachListsSaveSurvivesAKillRightAfterIt)
{
    // The items without a list of their own, and why.
    const std::map<int, const char*> withoutAList = {
        {0, "the introduction page"},
        {1, "System: the introduction of Admin, Config and Services"},
        {2, "Environment: the map of the equipment the lists hold (its layout is not a list)"},
        {3, "Logs: the introduction of its lists"},
        {4, "Process: the introduction of its lists"},
        {5, "Alerts: the alerts raised, no configuration entry"},
        {6, "DashBoard: the introduction of its lists"},
        {7, "View: the introduction of Graph and Chart"},
        {8, "Monitor: the map of the states the collectors report"},
        {25, "Monitor > Environment: states only"},
        {26, "Monitor > Logs: states only"},
        {27, "Monitor > Process: states only"},
        {28, "Monitor > Alerts: states only"},
        {29, "Monitor > Dashboard: states only"},
        {30, "Monitor > View: states only"},
    };

    struct Case {
        int slot;
        std::string list;
        std::function<void()> make;
        std::vector<Stored> stored;
        std::function<bool()> shown;  // the new console lists it
        bool recorded = true;         // the history records it (services record nothing)
    };
    // The view of `slot` lists `text` in one of its lists or drop-down lists.
    const auto lists = [this](int slot, const QString& text) {
        return [this, slot, text] {
            CNavView* view = Select(slot);
            if (!view)
                return false;
            for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>())
                if (RowOf(list, text) >= 0)
                    return true;
            for (QComboBox* box : view->findChildren<QComboBox*>())
                if (box->findText(text) >= 0)
                    return true;
            return false;
        };
    };
    const std::string ssh = "(NoType)->ssh";
    const fs::path charts = fs::path(m_app->ResultPath) / "Charts";
    const std::string chartsIn = fs::relative(charts, m_install).string();
    std::vector<Case> cases = {
        {kConfig, "Config (an option)", [this] { SetOption(QStringLiteral("smtp_port"), QStringLiteral("2525")); },
         {{"cfg/tsr_admin.gcf", {"smtp_port"}, "2525"}, {"cfg/TessaronConfiguration.gcf", {"admin", "smtp_port"}, "2525"}},
         lists(kConfig, QStringLiteral("2525"))},
        {kEquipment, "Equipments", [this] { NewEquipment(QStringLiteral("fw1")); },
         InTree("tsr_equip.gcf", "environment", {"Equip_List"}, "fw1"), lists(kEquipment, QStringLiteral("fw1"))},
        {kEquipment, "Equipments (types)", [this] { NewEquipmentType(QStringLiteral("Router")); },
         InTree("tsr_equip.gcf", "environment", {"Admin_List"}, "Router"), lists(kEquipment, QStringLiteral("Router"))},
        {kGateways, "Gateways", [this] { NewGateway(QStringLiteral("gw1")); },
         InTree("tsr_equip.gcf", "environment", {"Gateway_List"}, "gw1"), lists(kGateways, QStringLiteral("gw1"))},
        {kCollectors, "Collectors", [this] { NewCollector(QStringLiteral("col1"), QStringLiteral("127.0.0.1")); },
         InTree("tsr_equip.gcf", "environment", {"Collector_List"}, "col1"), lists(kCollectors, QStringLiteral("col1"))},
        {kAssignment, "Assignment", [this] { Assign("col1", "fw1"); },
         InTree("tsr_equip.gcf", "environment", {"Equip_List", "fw1", "Collector"}, "col1"),
         [this] {
             auto* view = qobject_cast<CCollcetorAssignment*>(Select(kAssignment));
             QTreeWidgetItem* item = view ? view->FindItem(kKindEquipment, "fw1") : nullptr;
             return item && item->parent() && item->parent()->text(0) == QStringLiteral("col1");
         }},
        {kFilters, "Filters (a log format)", [this] { NewLogFormat(QStringLiteral("ssh")); },
         InTree("tsr_logs.gcf", "Logs", {"Filters"}, ssh), lists(kFilters, QString::fromStdString(ssh))},
        {kSignatures, "Signatures", [this] { NewSignature(QStringLiteral("sig1")); },
         InTree("tsr_logs.gcf", "Logs", {"Signatures"}, "sig1"), lists(kSignatures, QStringLiteral("sig1"))},
        {kFiles, "Files (a reference log)", [this] { NewReferenceLog(QStringLiteral("reflog1")); },
         {{"cfg/tsr_LogFiles.gcf", {}, "reflog1"}}, lists(kFiles, QStringLiteral("reflog1"))},
        {kCollects, "Collect", [this] { NewCollect(QStringLiteral("live1")); },
         InTree("tsr_job.gcf", "process", {"Collect_List"}, "live1"), lists(kCollects, QStringLiteral("live1"))},
        {kTools, "Tools (a split tool)", [this] { NewSplitTool(QStringLiteral("split1")); },
         InTree("tsr_job.gcf", "process", {"Tools"}, "split1"), lists(kTools, QStringLiteral("split1"))},
        {kActions, "Actions", [this] { NewMailAction(QStringLiteral("mail")); },
         InTree("tsr_alert.gcf", "alert", {"actions"}, "mail"), lists(kActions, QStringLiteral("mail"))},
        {kJobs, "Jobs", [this] { NewJob(QStringLiteral("job1"), QStringLiteral("mail")); },
         InTree("tsr_job.gcf", "process", {"Job_List"}, "job1"), lists(kJobs, QStringLiteral("job1"))},
        {kRequester, "Requester (a query on the format)", [this] { NewQuery(QStringLiteral("q1")); },
         InTree("tsr_requester.gcf", "requester", {}, "q1"), lists(kRequester, QStringLiteral("q1"))},
        {kScheduler, "Scheduler (a task)", [this] { NewTask(QStringLiteral("task1"), QStringLiteral("job1")); },
         InTree("tsr_job.gcf", "process", {"Scheduler", "task"}, "task1"), lists(kScheduler, QStringLiteral("task1"))},
        {kChart, "Chart", [this] { ApplyTheFormat(); NewChart(QStringLiteral("fwchart")); },
         {{chartsIn + "/fwchart/Chart.gcf", {}, ""}}, lists(kChart, QStringLiteral("fwchart"))},
        {kGraphs, "Graph", [this, charts] {
             ASSERT_NE(qobject_cast<CGraphLV*>(Select(kGraphs)), nullptr);
             // A data file of its own: the chart copy's side files name the chart's graph.
             const fs::path own = fs::path(m_root) / "fwgraph.grf";
             fs::copy_file(charts / "fwchart" / "[Filter Event].grf", own, fs::copy_options::overwrite_existing);
             m_nextFile = own.string();
             Then<CGraphEditDlg>([](CGraphEditDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("fwgraph"));
                 Press(d, QStringLiteral("Browse"));
                 Choose(d.TypeBox(), QStringLiteral("Event graph"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("New"));
         },
         InTree("tsr_graph.gcf", "graph", {"Graph_List"}, "fwgraph"), lists(kGraphs, QStringLiteral("fwgraph"))},
        {kMapping, "Data Mapping (a rule)", [this] { NewMappingRule(QStringLiteral("map1")); },
         InTree("tsr_job.gcf", "process", {"Rule_List"}, "map1"), lists(kMapping, QStringLiteral("map1"))},
        {kSummary, "Summary", [this] { NewSummary(QStringLiteral("sum1")); },
         InTree("tsr_job.gcf", "process", {"Summary_List"}, "sum1"), lists(kSummary, QStringLiteral("sum1"))},
        {kReports, "Reports", [this] { NewReport(QStringLiteral("rep1")); },
         InTree("tsr_job.gcf", "process", {"Report_List"}, "rep1"), lists(kReports, QStringLiteral("rep1"))},
        {kAlerts, "Rules (an alert rule)",
         [this, ssh] { NewAlert(QStringLiteral("alert1"), QString::fromStdString(ssh), QStringLiteral("mail")); },
         InTree("tsr_alert.gcf", "alert", {"alerts"}, "alert1"), lists(kAlerts, QStringLiteral("alert1"))},
        {kFunctions, "Functions", [this] { NewFunction(QStringLiteral("fn1")); },
         InTree("tsr_alert.gcf", "alert", {"functions"}, "fn1"), lists(kFunctions, QStringLiteral("fn1"))},
        {kServices, "Services", [this] { NewService(QStringLiteral("svc1"), QStringLiteral("22777")); },
         {{"cfg/services.gcf", {}, "svc1"}}, lists(kServices, QStringLiteral("svc1")), false},
        {kAdministrators, "Admin (a profile)",
         [this] { MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List")}); },
         {{"cfg/tsr_users.gcf", {}, "envops"}, {"cfg/TessaronConfiguration.gcf", {}, "envops"}},
         lists(kAdministrators, QStringLiteral("envops"))},
        {kAdministrators, "Admin (an account)", [this] { MakeMember(QStringLiteral("oper2"), QStringLiteral("envops")); },
         {{"cfg/tsr_users.gcf", {}, "oper2"}}, lists(kAdministrators, QStringLiteral("oper2"))},
    };

    // Every item of the navigation tree is walked or said to hold no list.
    std::set<int> walked;
    for (const Case& c : cases)
        walked.insert(c.slot);
    for (const NavItem& item : NavItems()) {
        EXPECT_NE(walked.count(item.slot) + withoutAList.count(item.slot), 0u)
            << "the list of \"" << item.text << "\" (slot " << item.slot << ") is not walked";
        EXPECT_FALSE(walked.count(item.slot) && withoutAList.count(item.slot)) << item.slot;
    }

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.list);
        const size_t historyBefore = Lines(History()).size();
        const size_t textsBefore = m_prompt.texts.size();
        c.make();
        ASSERT_TRUE(m_script.empty()) << Texts();
        // What the console said is no failure ("Report successfully saved.", a task's warning).
        for (size_t t = textsBefore; t < m_prompt.texts.size(); ++t)
            for (const char* failure : {"not ", "rror"})
                EXPECT_EQ(m_prompt.texts[t].find(failure), std::string::npos) << m_prompt.texts[t];
        // Reported done: recorded, no attempt among the lines.
        const std::vector<std::string> said = Said(historyBefore);
        EXPECT_EQ(said.empty(), !c.recorded) << ::testing::PrintToString(said);
        for (const std::string& line : said)
            EXPECT_EQ(line.find(" Attempt\t"), std::string::npos) << line;
        EXPECT_EQ(Missing(m_install, c.stored), "") << "when reported done";

        KillAndStart("admin", kPassword);
        ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
        // This entry and every one before it.
        for (size_t j = 0; j <= i; ++j) {
            EXPECT_EQ(Missing(m_install, cases[j].stored), "") << cases[j].list << " after the kill that followed " << c.list;
            EXPECT_TRUE(cases[j].shown()) << cases[j].list << " is not listed after the kill that followed " << c.list;
        }
    }
}

// The environment's file cannot be written: an equipment, an equipment type and a gateway each
// edited (renamed, a value changed) and then deleted through their views. Each is said with the
// file and the entry, recorded once as its attempt, and leaves the entry as it was: its name,
// its values, the links to it and from it, in the lists, the tree and the files.
TEST_F(WrittenWhenDone, EnvironmentEditsAndDeletesThatCannotBeWrittenLeaveTheEntryAsItWas)
{
    NewEquipmentType(QStringLiteral("Router"));
    NewEquipment(QStringLiteral("fw1"));
    {
        // fw1 of the type Router: a link the rename and the delete must keep.
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("fw1"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            Choose(d.TypeCombo(), QStringLiteral("Router"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
    }
    NewGateway(QStringLiteral("gw1"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_NE(Path(g_god, {"environment", "Equip_List", "fw1", "EquipType"}), nullptr) << Texts();
    const std::string environmentBefore = ValuesOf(*Path(g_god, {"environment"}));
    const auto filesBefore = InstallBytes(m_install);
    BlockFile("tsr_equip.gcf");
    const std::string file = (ConfigFolder() / "tsr_equip.gcf").string();

    struct Case {
        const char* what;
        std::function<void()> act;
        const char* entry;        // its name in the words and the history
        const char* words;        // the end of the words
        const char* attempt;      // the history line
    };
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(equipment, nullptr);
    const auto typesTab = [&](int tab) {
        QTabBar* tabs = equipment->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        Settle();
    };
    const std::vector<Case> cases = {
        {"equipment edited",
         [&] {
             Select(kEquipment);
             ClickRow(equipment->EquipmentList(), QStringLiteral("fw1"));
             Then<CEquipmentDlg>([](CEquipmentDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("fw1b"));
                 Type(d.CommentEdit(), QStringLiteral("rack 9"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         "fw1", "is not saved.", "Modify Attempt\tfw1"},
        {"equipment deleted",
         [&] {
             Select(kEquipment);
             ClickRow(equipment->EquipmentList(), QStringLiteral("fw1"));
             Toolbar(QStringLiteral("Delete"));
         },
         "fw1", "is not deleted.", "Delete Attempt\tfw1"},
        {"type edited",
         [&] {
             Select(kEquipment);
             typesTab(1);
             ClickRow(equipment->TypeList(), QStringLiteral("Router"));
             Then<CEquipmentTypeDlg>([](CEquipmentTypeDlg& d) {
                 Type(d.NameEdit(), QStringLiteral("Router2"));
                 Type(d.AliasEdit(), QStringLiteral("rt2"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
             typesTab(0);
         },
         "Router", "is not saved.", "Modify Attempt\tRouter"},
        {"type deleted",
         [&] {
             Select(kEquipment);
             typesTab(1);
             ClickRow(equipment->TypeList(), QStringLiteral("Router"));
             Toolbar(QStringLiteral("Delete"));
             typesTab(0);
         },
         "Router", "is not deleted.", "Delete Attempt\tRouter"},
        {"gateway edited",
         [&] {
             auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
             ASSERT_NE(gateways, nullptr);
             ClickRow(gateways->List(), QStringLiteral("gw1"));
             Then<CGatewayDlg>([](CGatewayDlg& d) {
                 const QList<QLineEdit*> fields = d.findChildren<QLineEdit*>();
                 ASSERT_GE(fields.size(), 3);
                 Type(fields[0], QStringLiteral("gw2"));
                 Type(fields[2], QStringLiteral("1514"));
                 Press(d, QStringLiteral("OK"));
             });
             Toolbar(QStringLiteral("Edit"));
         },
         "gw1", "is not saved.", "Modify Attempt\tgw1"},
        {"gateway deleted",
         [&] {
             auto* gateways = qobject_cast<CCollectorGateway*>(Select(kGateways));
             ASSERT_NE(gateways, nullptr);
             ClickRow(gateways->List(), QStringLiteral("gw1"));
             Toolbar(QStringLiteral("Delete"));
         },
         "gw1", "is not deleted.", "Delete Attempt\tgw1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Said once, naming the file and the entry; recorded once as the attempt, nothing
        // reported done.
        std::string failure;
        ASSERT_NO_FATAL_FAILURE(ExpectOneRefusal(
            [&] {
                c.act();
                EXPECT_TRUE(m_script.empty()) << Texts();
            },
            c.attempt, &failure));
        EXPECT_EQ(failure.rfind("The configuration file could not be written: " + file + "\n", 0), 0u) << failure;
        EXPECT_NE(failure.find(std::string("\"") + c.entry + "\" " + c.words), std::string::npos) << failure;
        // The entry as it was, in the tree and the files, and listed.
        EXPECT_EQ(ValuesOf(*Path(g_god, {"environment"})), environmentBefore);
        auto now = InstallBytes(m_install);
        for (const auto& [name, bytes] : filesBefore) {
            if (name.rfind("res/", 0) != 0 && name != "cfg/tsr_equip.gcf") {
                EXPECT_EQ(now.count(name) ? now.at(name) : std::string("<removed>"), bytes) << name;
            }
        }
    }
    EXPECT_GE(RowOf(equipment->EquipmentList(), QStringLiteral("fw1")), 0);
    EXPECT_LT(RowOf(equipment->EquipmentList(), QStringLiteral("fw1b")), 0);
    fs::remove_all(ConfigFolder() / "tsr_equip.gcf");
}

// The Logs file cannot be written: a new log format saved from the filter view, and a stored one
// deleted from its list, are each said with the file, recorded once as the attempt, and leave the
// stored formats as they were (in the tree, the lists and the files).
TEST_F(WrittenWhenDone, ALogFormatSaveOrDeleteThatCannotBeWrittenChangesNothing)
{
    NewLogFormat(QStringLiteral("ssh"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const std::string mainBefore = InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf");
    const std::vector<std::string> formatsBefore = logsconf::FilterNames();
    ASSERT_EQ(formatsBefore, std::vector<std::string>{"(NoType)->ssh"});
    BlockFile("tsr_logs.gcf");
    const std::string file = (ConfigFolder() / "tsr_logs.gcf").string();
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* words;
        const char* attempt;
    };
    const std::vector<Case> cases = {
        {"a new format saved", [this] { NewLogFormat(QStringLiteral("sshd2"), false); },
         "The log format \"(NoType)->sshd2\" is not saved.", "Create Attempt"},
        {"the stored format deleted",
         [this] {
             auto* view = qobject_cast<CLogView*>(Select(kFilters));
             ASSERT_NE(view, nullptr);
             QTabBar* tabs = view->findChild<QTabBar*>();
             QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
             Settle();
             QTreeWidget* list = view->FilterListCtrl();
             ASSERT_GT(list->topLevelItemCount(), 0);
             QTreeWidgetItem* item = list->topLevelItem(0);
             list->setFocus();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
             Settle();
             Toolbar(QStringLiteral("Delete"));
         },
         "The log format \"(NoType)->ssh\" is not deleted.", "Delete Attempt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure;
        ASSERT_NO_FATAL_FAILURE(ExpectOneRefusal(c.act, c.attempt, &failure));
        EXPECT_EQ(failure, "The configuration file could not be written: " + file + "\n" + c.words);
        EXPECT_EQ(logsconf::FilterNames(), formatsBefore);
        EXPECT_EQ(InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf"), mainBefore);
    }
    fs::remove_all(ConfigFolder() / "tsr_logs.gcf");
}

// A declared graph deleted from the graph list is deleted in its file: the next console, started
// after a kill, does not list it. While the graph file cannot be written, a declare and a delete
// are each said with the file, recorded once as the attempt, and change nothing.
TEST_F(WrittenWhenDone, AGraphDeleteIsWrittenAndOneThatCannotBeChangesNothing)
{
    NewLogFormat(QStringLiteral("ssh"));
    ApplyTheFormat();
    NewChart(QStringLiteral("fwchart"));
    // The graphs read a file of their own: the chart copy's side files name the chart's graph.
    const fs::path grf = fs::path(m_root) / "declared.grf";
    fs::copy_file(fs::path(m_app->ResultPath) / "Charts" / "fwchart" / "[Filter Event].grf", grf);
    const auto declare = [this, grf](const QString& name) {
        ASSERT_NE(qobject_cast<CGraphLV*>(Select(kGraphs)), nullptr);
        m_nextFile = grf.string();
        Then<CGraphEditDlg>([name](CGraphEditDlg& d) {
            Type(d.NameEdit(), name);
            Press(d, QStringLiteral("Browse"));
            Choose(d.TypeBox(), QStringLiteral("Event graph"));
            Press(d, QStringLiteral("OK"));
            if (d.isVisible())
                Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("New"));
    };
    const auto remove = [this](const QString& name) {
        auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
        ASSERT_NE(graphs, nullptr);
        ClickRow(graphs->List(), name);
        Toolbar(QStringLiteral("Delete"));
    };
    declare(QStringLiteral("g1"));
    declare(QStringLiteral("g2"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    ASSERT_NE(Path(g_god, {"graph", "Graph_List", "g1"}), nullptr) << Texts();

    BlockFile("tsr_graph.gcf");
    const std::string file = (ConfigFolder() / "tsr_graph.gcf").string();
    const std::string graphBefore = ValuesOf(*Path(g_god, {"graph"}));
    const std::string mainBefore = InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf");
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string words;
        const char* attempt;
    };
    const std::vector<Case> cases = {
        {"g3 declared", [&] { declare(QStringLiteral("g3")); }, "The graph \"g3\" is not saved.", "Create Attempt"},
        {"g1 deleted", [&] { remove(QStringLiteral("g1")); }, "The graph \"g1\" is not deleted.", "Delete Attempt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure;
        ASSERT_NO_FATAL_FAILURE(ExpectOneRefusal(c.act, c.attempt, &failure));
        EXPECT_EQ(failure, "The configuration file could not be written: " + file + "\n" + c.words);
        EXPECT_EQ(ValuesOf(*Path(g_god, {"graph"})), graphBefore);
        EXPECT_EQ(InstallBytes(m_install).at("cfg/TessaronConfiguration.gcf"), mainBefore);
    }
    fs::remove_all(ConfigFolder() / "tsr_graph.gcf");

    // Written: recorded, and gone for the next console.
    const size_t historyBefore = Lines(History()).size();
    remove(QStringLiteral("g1"));
    EXPECT_EQ(Said(historyBefore), std::vector<std::string>{"Delete\tg1\tGraph"});
    KillAndStart("admin", kPassword);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(Path(g_god, {"graph", "Graph_List", "g1"}), nullptr);
    EXPECT_NE(Path(g_god, {"graph", "Graph_List", "g2"}), nullptr);
    auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
    ASSERT_NE(graphs, nullptr);
    EXPECT_LT(RowOf(graphs->List(), QStringLiteral("g1")), 0);
    EXPECT_GE(RowOf(graphs->List(), QStringLiteral("g2")), 0);
}
