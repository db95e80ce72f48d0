// A fresh installation as a new administrator finds it: the folder that
// pilotdesk-setup prepares, every module registered as the program does, a
// login as "admin". Everything is made through the views as a user makes it
// (navigation items and toolbar buttons clicked, dialogs typed into and closed
// with their buttons): an equipment, a collector and its assignment, a live
// collect, an action, a log format, an alert, a job, a task, a report and the
// options monitor_port, files_transfert_port and smtp_host. Each is saved and
// found again after the configuration is reloaded. Then a profile that may only
// view, made in the administration view, is refused each of these changes in
// words, and no configuration file changes by a byte.

#include "tests/console/FreshInstallFixture.h"

#include "common/config/ConfRights.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"

using namespace fresh_install;

TEST_F(FreshInstall, TheAdministratorMakesEverythingThroughTheViews)
{
    MakeTheBasics();
    NewCollect(QStringLiteral("live1"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    NewReport(QStringLiteral("report1"));
    SetOption(QStringLiteral("monitor_port"), QStringLiteral("27401"));
    SetOption(QStringLiteral("files_transfert_port"), QStringLiteral("27402"));
    SetOption(QStringLiteral("smtp_host"), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(m_script.empty()) << m_script.size() << " dialogs did not show";
    for (const std::string& text : m_prompt.texts) {
        EXPECT_EQ(text.find("does not allow"), std::string::npos) << text;
        EXPECT_EQ(text.find("ccess denied"), std::string::npos) << text;
        EXPECT_EQ(text.find("#"), std::string::npos) << text;
    }

    // Saved, then reloaded from the main file.
    FrameCommand(10192);
    EXPECT_EQ(LastText(), "Configuration has been saved") << Texts();
    FrameCommand(10191);
    EXPECT_EQ(LastText(), "Configuration has been reloaded ") << Texts();

    GodTree file("superusers");
    ASSERT_TRUE(god_load((ConfigFolder() / "TessaronConfiguration.gcf").string(), file));
    for (const GodNode* god : {static_cast<const GodNode*>(&g_god), static_cast<const GodNode*>(&file)}) {
        SCOPED_TRACE(god == &file ? "the main file" : "the reloaded configuration");
        const GodNode& g = *god;
        EXPECT_EQ(TextAt(g, {"environment", "Equip_List", "fw1", "IPAddr"}), "127.0.0.1");
        EXPECT_EQ(TextAt(g, {"environment", "Collector_List", "col1", "IPAddr"}), "127.0.0.1");
        EXPECT_NE(Path(g, {"environment", "Equip_List", "fw1", "Collector"}), nullptr);
        EXPECT_EQ(TextAt(g, {"process", "Collect_List", "live1", "Equipment"}), "fw1");
        EXPECT_EQ(TextAt(g, {"process", "Collect_List", "live1", "SaveOriginal"}), "true");
        EXPECT_EQ(TextAt(g, {"alert", "actions", "mail", "email"}), "ops@example.org");
        EXPECT_NE(Path(g, {"alert", "alerts", "alert1", "rules"}), nullptr);
        EXPECT_NE(Path(g, {"process", "Job_List", "job1", "Jobs"}), nullptr);
        const GodNode* tasks = Path(g, {"process", "Scheduler", "task"});
        ASSERT_NE(tasks, nullptr);
        ASSERT_TRUE(tasks->is_imp());
        ASSERT_EQ(tasks->size(), 1u);
        EXPECT_EQ(TextAt(*tasks->imp_map()->begin()->second, {"name"}), "task1");
        EXPECT_EQ(TextAt(*tasks->imp_map()->begin()->second, {"item"}), "job1");
        EXPECT_NE(Path(g, {"process", "Report_List", "report1"}), nullptr);
        EXPECT_EQ(IntAt(g, {"admin", "monitor_port"}), 27401);
        EXPECT_EQ(IntAt(g, {"admin", "files_transfert_port"}), 27402);
        EXPECT_EQ(TextAt(g, {"admin", "smtp_host"}), "127.0.0.1");
    }
    // Nothing the administrator made refuses them afterwards.
    std::vector<const GodNode*> work{&g_god};
    while (!work.empty()) {
        const GodNode* n = work.back();
        work.pop_back();
        EXPECT_EQ(conf_LevelOf(*n, "superusers"), 2) << n->key_text();
        if (n->is_link())
            continue;
        if (auto* m = n->smp_map())
            for (auto& [k, c] : *m)
                work.push_back(c.get());
        if (auto* i = n->imp_map())
            for (auto& [k, c] : *i)
                work.push_back(c.get());
        if (auto* v = n->vec_list())
            for (auto& c : *v)
                work.push_back(c.get());
    }
}

TEST_F(FreshInstall, AProfileThatMayOnlyViewIsRefusedEveryChange)
{
    MakeTheBasics();
    std::printf("basics made\n");
    std::fflush(stdout);

    // The profile "operators", View on every list, and its member "oper1".
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("operators"));
        Type(d.DescriptionEdit(), QStringLiteral("View only"));
        // View on every list and every entry shown, box by box.
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            if (list->GetItemText(r, 0).trimmed() == QStringLiteral("(all)") || list->GetCheckbox(r, 1) == 1)
                continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
            EXPECT_EQ(list->GetCheckbox(r, 1), 1) << list->GetItemText(r, 0).toStdString();
        }
        for (int r = 0; r < list->GetItemCount(); ++r)
            EXPECT_EQ(list->GetCheckbox(r, 2), 0) << list->GetItemText(r, 0).toStdString();
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.FullnameEdit(), QStringLiteral("Operator"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("operators"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper1")) << Texts();
    std::printf("profile and administrator made\n");
    std::fflush(stdout);
    ASSERT_TRUE(m_script.empty());

    // Log off (the configuration saved), log in as oper1.
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "operators") << Texts();

    struct Attempt {
        const char* what;
        std::function<void()> act;
        std::string refusal;
    };
    const auto words = [](const std::string& what) {
        return "Your profile \"operators\" does not allow changes to " + what + ".";
    };
    // A new entry of a list the profile may not change is refused before its dialog or its page
    // opens, in words that name the list.
    const auto pressNew = [&](int slot) {
        return [this, slot] {
            Select(slot);
            Toolbar(QStringLiteral("New"));
        };
    };
    const std::vector<Attempt> attempts = {
        {"equipment", pressNew(kEquipment), words("the equipment")},
        {"collector", pressNew(kCollectors), words("the collectors")},
        {"live collect", pressNew(kCollects), words("the collects")},
        {"command action", pressNew(kActions), words("the actions")},
        {"alert", pressNew(kAlerts), words("the alerts")},
        {"function", pressNew(kFunctions), words("the functions")},
        {"job", pressNew(kJobs), words("the jobs")},
        {"task", [&] { Select(kScheduler); Toolbar(QStringLiteral("New")); }, words("the tasks of the scheduler")},
        {"report", pressNew(kReports), words("the reports")},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        std::printf("attempt: %s\n", a.what);
        std::fflush(stdout);
        const auto filesBefore = FolderBytes(ConfigFolder());
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        const size_t dialogs = m_seen.size();
        a.act();
        EXPECT_EQ(m_seen.size(), dialogs) << "a dialog opened";
        m_script.clear();
        EXPECT_NE(std::find(m_prompt.texts.begin(), m_prompt.texts.end(), a.refusal), m_prompt.texts.end())
            << "shown: " << Texts();
        for (const std::string& text : m_prompt.texts)
            EXPECT_EQ(text.find('#'), std::string::npos) << text;
        const auto filesAfter = FolderBytes(ConfigFolder());
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : filesAfter)
            if (!filesBefore.count(name) || filesBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : filesBefore)
            if (!filesAfter.count(name))
                changed.push_back(name + " (removed)");
        EXPECT_TRUE(changed.empty()) << "files changed: " << ::testing::PrintToString(changed);
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
    }

    // The options open read-only: nothing can be typed, OK is not offered, a line says why.
    for (const char* option : {"monitor_port", "files_transfert_port", "smtp_host"}) {
        SCOPED_TRACE(option);
        const auto filesBefore = FolderBytes(ConfigFolder());
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        bool shown = false;
        Then<COptionValueDlg>([&](COptionValueDlg& d) {
            shown = true;
            const QString before = d.ValueEdit()->text();
            EXPECT_FALSE(d.ValueEdit()->isEnabled());
            QTest::keyClicks(d.ValueEdit(), QStringLiteral("10.9.9.9"));
            EXPECT_EQ(d.ValueEdit()->text(), before);
            ASSERT_NE(ButtonOf(d, QStringLiteral("OK")), nullptr);
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            ASSERT_NE(ReadOnlyLine(d), nullptr);
            EXPECT_TRUE(ReadOnlyLine(d)->isVisible());
            EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                      "Your profile \"operators\" does not allow changing the option \"" + std::string(option) + "\".");
            Press(d, QStringLiteral("Cancel"));
        });
        auto* view = qobject_cast<CSysConfigView*>(Select(kConfig));
        ASSERT_NE(view, nullptr);
        QTableWidget* list = view->List();
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == QString::fromLatin1(option))
                row = r;
        ASSERT_GE(row, 0);
        list->scrollToItem(list->item(row, 0));
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
        m_script.clear();
        EXPECT_TRUE(shown) << "the option dialog did not show";
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
        EXPECT_TRUE(FolderBytes(ConfigFolder()) == filesBefore) << "a configuration file changed";
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
    }
}

// An administrator makes the entries first, then two profiles: "viewers" with View on every
// list, "envops" with Modify on the equipment list and on the equipment already made. Each
// profile then gets exactly what was ticked: envops edits the existing equipment and is refused
// the collector and the job; viewers sees every list and is refused every write, the save, the
// restore and the run of a job, and its session leaves every file of the installation as it
// was but the history, which holds one attempt for each refusal and no change.
TEST_F(FreshInstall, RestrictedProfilesGetWhatTheAdministratorTicked)
{
    NewEquipment(QStringLiteral("eqhost"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");  // a collect needs an assigned equipment
    NewMailAction(QStringLiteral("mail"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    ASSERT_TRUE(m_script.empty());

    // The two profiles, box by box in the rights list, and one member each.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    const auto profile = [&](const QString& name, const std::set<QString>& modify) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        Settle();
        Then<CProfileDlg>([name, modify](CProfileDlg& d) {
            Type(d.NameEdit(), name);
            CXXListCtrl* list = d.RightsList();
            QString group;
            for (int r = 0; r < list->GetItemCount(); ++r) {
                const QString object = list->GetItemText(r, 0).trimmed();
                if (list->GetItemText(r, 0) == object)
                    group = object;  // a title row is not indented
                if (object == QStringLiteral("(all)") && !modify.count(group + QStringLiteral(" (all)")))
                    continue;
                const bool write = modify.count(object) || (object == QStringLiteral("(all)"));
                const int column = write ? 2 : 1;
                if (list->GetCheckbox(r, column) != 1)
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, column).center());
                EXPECT_EQ(list->GetCheckbox(r, column), 1) << object.toStdString();
            }
            Click(d.OkButton());
        });
        Toolbar(QStringLiteral("New"));
    };
    profile(QStringLiteral("viewers"), {});
    profile(QStringLiteral("envops"),
            {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)"), QStringLiteral("eqhost")});
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty());
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper2")) << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";

    // ---- oper2 (envops) -------------------------------------------------------------------
    m_login = {"oper2", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    m_prompt.texts.clear();
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("eqhost"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("eqhost"));
            Type(d.CommentEdit(), QStringLiteral("rack 4"));
            Type(d.AddressEdit(), QStringLiteral("127.0.0.9"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
        EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqhost", "Comment"}), "rack 4") << Texts();
        EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqhost", "IPAddr"}), "127.0.0.9") << Texts();
        // Both written to the environment's file at once (its links name other trees, so it is
        // read as text).
        std::ifstream in(ConfigFolder() / "tsr_equip.gcf", std::ios::binary);
        std::ostringstream saved;
        saved << in.rdbuf();
        EXPECT_NE(saved.str().find("str( \"Comment\", 0, superusers:2 ) = \"rack 4\""), std::string::npos);
        EXPECT_NE(saved.str().find("str( \"IPAddr\", 0, superusers:2 ) = \"127.0.0.9\""), std::string::npos);
    }
    {
        auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("lab"));
        // A collector the profile may only view opens read-only, a line saying why.
        bool shown = false;
        Then<QDialog>([&shown](QDialog& d) {
            shown = true;
            EXPECT_TRUE(IsFormReadOnly(d)) << d.metaObject()->className();
            QLabel* line = ReadOnlyLine(d);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text().toStdString(), "Your profile \"envops\" does not allow changing the collector \"lab\".");
        });
        m_prompt.texts.clear();
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    }
    {
        // The job opens on its Define page read-only: nothing to type, no Save, a line says why.
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("job1"));
        m_prompt.texts.clear();
        Toolbar(QStringLiteral("Edit"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        EXPECT_EQ(define->NameField()->currentText(), QStringLiteral("job1"));
        EXPECT_FALSE(define->NameField()->isEnabled());
        EXPECT_FALSE(define->CommentField()->isEnabled());
        ASSERT_NE(ReadOnlyLine(*define), nullptr);
        EXPECT_EQ(ReadOnlyLine(*define)->text().toStdString(),
                  "Your profile \"envops\" does not allow changing the job \"job1\".");
        bool saveOffered = true;
        for (QAction* a : m_frame->ToolBarSlot(2)->actions())
            if (a->text().remove('&').trimmed() == QStringLiteral("Save"))
                saveOffered = a->isEnabled();
        EXPECT_FALSE(saveOffered);
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    }

    // ---- oper1 (viewers) ------------------------------------------------------------------
    // The installation as it is when oper1 types the login: every file but the history must
    // stay so through the whole session.
    std::map<std::string, std::string> installBefore;
    size_t historyBefore = 0;
    m_beforeLogin = [&] {
        installBefore = InstallBytes(m_install);
        historyBefore = Lines(history).size();
    };
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);  // oper2's log off saves: its profile may change the equipment
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    ASSERT_FALSE(installBefore.empty());
    TakeTheLoginStamp(installBefore);
    m_prompt.texts.clear();

    // Every list is shown.
    const auto listed = [&](int slot, auto view, const QString& name) {
        ASSERT_NE(view, nullptr) << slot;
        EXPECT_GE(RowOf(view, name), 0) << name.toStdString() << " is not listed in slot " << slot;
    };
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    listed(kEquipment, equipment ? equipment->EquipmentList() : nullptr, QStringLiteral("eqhost"));
    auto* collectors = qobject_cast<CCollectorView*>(Select(kCollectors));
    listed(kCollectors, collectors ? collectors->List() : nullptr, QStringLiteral("lab"));
    auto* collects = qobject_cast<CLogCollect*>(Select(kCollects));
    listed(kCollects, collects ? collects->CollectList() : nullptr, QStringLiteral("live1"));
    auto* jobs = qobject_cast<CJobLog*>(Select(kJobs));
    listed(kJobs, jobs ? static_cast<QAbstractItemView*>(jobs->List()) : nullptr, QStringLiteral("job1"));
    auto* actions = qobject_cast<CAlertAction*>(Select(kActions));
    listed(kActions, actions ? static_cast<QAbstractItemView*>(actions->List()) : nullptr, QStringLiteral("mail"));
    auto* rules = qobject_cast<CAlertRule*>(Select(kAlerts));
    listed(kAlerts, rules ? static_cast<QAbstractItemView*>(rules->AlertList()) : nullptr, QStringLiteral("alert1"));

    // Each write is refused, in words, before anything is touched.
    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    struct Attempt {
        const char* what;
        std::function<void()> act;
        std::string refusal;
    };
    // The equipment opens read-only: nothing is typed only to be refused.
    {
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("eqhost"));
        Then<CEquipmentDlg>([](CEquipmentDlg& d) {
            EXPECT_EQ(d.CommentEdit()->text(), QStringLiteral("rack 4"));
            for (QLineEdit* e : {d.NameEdit(), d.AddressEdit(), d.PortEdit(), d.CommentEdit(), d.LocationEdit()})
                EXPECT_FALSE(e->isEnabled());
            EXPECT_FALSE(d.TypeCombo()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            ASSERT_NE(ReadOnlyLine(d), nullptr);
            EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                      "Your profile \"viewers\" does not allow changing the equipment \"eqhost\".");
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
        m_script.clear();
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
    }

    const std::vector<Attempt> attempts = {
        {"equipment new", [&] { NewEquipment(QStringLiteral("eq2")); }, words("the equipment")},
        {"collector delete", [&] {
             auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("lab"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the collector \"lab\"")},
        {"collect", [&] { NewCollect(QStringLiteral("live2")); }, words("the collects")},
        {"command action", [&] {
             Select(kActions);
             Toolbar(QStringLiteral("New"));
         },
         words("the actions")},
        {"alert rule", [&] {
             auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
             ASSERT_NE(view, nullptr);
             Toolbar(QStringLiteral("New"));
             // The log formats of the alert's Define page are listed all the same.
             EXPECT_FALSE(view->Filters()->findItems(QStringLiteral("(NoType)->ssh"), Qt::MatchExactly).isEmpty());
         },
         words("the alerts")},
        {"job run", [&] {
             auto* view = qobject_cast<CJobLog*>(Select(kJobs));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("job1"));
             Toolbar(QStringLiteral("Run"));
         },
         "Your profile \"viewers\" does not allow running the job \"job1\"."},
        {"save", [&] { FrameCommand(10192); }, words("the configuration")},
        {"restore", [&] { FrameCommand(32830); }, words("the configuration")},
    };
    size_t refusals = 0;
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        const std::string valuesBefore = ValuesOf(g_god);
        m_prompt.texts.clear();
        a.act();
        m_script.clear();
        ASSERT_FALSE(m_prompt.texts.empty()) << "nothing was said";
        // The refusal is the first thing said: nothing was asked or confirmed before it.
        EXPECT_EQ(m_prompt.texts.front(), a.refusal) << "shown: " << Texts();
        EXPECT_EQ(std::count(m_prompt.texts.begin(), m_prompt.texts.end(), a.refusal), 1) << Texts();
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
        ++refusals;
    }

    // The log off asks no save question (the profile may change nothing), and the next login
    // is the administrator's.
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
        // The history (its log and its tree) is the only trace of the session.
        const std::vector<std::string> expected = {"res/history.gcf", "res/history.log"};
        EXPECT_EQ(changed, expected);
    };
    m_prompt.texts.clear();
    m_saveQuestions = 0;
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
    EXPECT_EQ(m_app->m_profile, "superusers");

    // One attempt line per refusal, and no line of a change, in the history of oper1.
    ASSERT_GE(Lines(history).size(), historyBefore);
    ExpectOnlyAttempts(HistoryLinesOf(history, "viewers:oper1", historyBefore), refusals);
}


// Reference logs, file tools, services and the archive of the configuration as a profile that
// may only view finds them. The administrator makes a split tool that adds its parts to the
// reference logs and runs it, and makes a service; then "viewers" (View on every list) and its
// member oper1, box by box. Every change oper1 tries with the mouse (a tool's run, save, new and
// delete, a reference log's new and delete, a service's new and delete, the archive of the
// configuration) is refused in words before any menu, dialog or question, an entry's Edit opens
// read-only, the installation stays as it was but the history, which holds one attempt per
// refusal and nothing else of oper1. The administrator then does each of these changes.
TEST_F(FreshInstall, AViewerChangesNoReferenceLogToolOrServiceAndArchivesNothing)
{
    enum : int { kFilesSlot = 17, kToolsSlot = 19, kServicesSlot = 36 };
    const std::string big = m_root + "/big.log";
    {
        std::ofstream out(big, std::ios::binary);
        for (int i = 0; i < 40; ++i)
            out << "Dec 13 10:00:" << (10 + i) << " gate sshd[" << (400 + i) << "]: session opened for root\n";
    }
    const fs::path logFiles = fs::path(m_app->ResultPath) / "LogFiles";
    const fs::path archiveFolder = ConfigFolder() / "arc";
    const auto page = [&](CMainToolsView* tools, int index) {
        QTabBar* bar = tools->TabControl()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        Settle();
        EXPECT_EQ(tools->GetCurPage(), index);
    };
    const auto said = [&](const std::string& text) {
        return std::find(m_prompt.texts.begin(), m_prompt.texts.end(), text) != m_prompt.texts.end();
    };
    const auto runSplitFromTheList = [&] {
        auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
        ASSERT_NE(tools, nullptr);
        page(tools, CMainToolsView::PageList);
        ClickRow(tools->ListView()->List(), QStringLiteral("splitop"));
        Toolbar(QStringLiteral("Run"));
    };

    // ---- the administrator ------------------------------------------------------------------
    {
        auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
        ASSERT_NE(tools, nullptr);
        page(tools, CMainToolsView::PageSplit);
        CSplitToolsView* split = tools->SplitView();
        Type(split->NameField(), QStringLiteral("splitop"));
        Type(split->SourceField(), QString::fromStdString(big));
        Type(split->OutputDirectoryField(), QString::fromStdString(logFiles.string()));
        Type(split->OutputNameField(), QStringLiteral("partop"));
        ASSERT_TRUE(split->NumberOfButton()->isChecked());
        Type(split->NumberField(), QStringLiteral("2"));
        // On its box (the row is as wide as the form; only the box and its text take a click).
        QCheckBox* add = split->Equipment()->AddBox();
        QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(add->height() / 2, add->height() / 2));
        ASSERT_TRUE(add->isChecked());
        Toolbar(QStringLiteral("Save"));
        ASSERT_EQ(GetToolType("splitop"), TOOL_SPLIT) << Texts();
        FileTool stored;
        ASSERT_TRUE(stored.Load("splitop"));
        std::string name, date;
        SplitToolParams params;
        ASSERT_TRUE(stored.GetSplitParams(name, date, params));
        ASSERT_TRUE(params.addToFiles);
        ASSERT_EQ(params.argument, 2);
    }
    m_prompt.texts.clear();
    runSplitFromTheList();
    ASSERT_TRUE(PumpUntil([&] { return said("Split completed successfully"); })) << Texts();
    ASSERT_TRUE(fs::exists(logFiles / "partop_000.log"));
    ASSERT_TRUE(fs::exists(logFiles / "partop_001.log"));
    {
        GodNode list;
        ASSERT_TRUE(god_load((ConfigFolder() / "tsr_LogFiles.gcf").string(), list));
        EXPECT_EQ(TextAt(list, {"File_list", "partop_000.log", "Name"}), "partop_000");
        EXPECT_EQ(TextAt(list, {"File_list", "partop_001.log", "Name"}), "partop_001");
    }
    auto* services = qobject_cast<CServices*>(Select(kServicesSlot));
    ASSERT_NE(services, nullptr);
    Then<CServiceDlg>([](CServiceDlg& d) {
        Type(d.NameEdit(), QStringLiteral("svcadm"));
        Type(d.PortEdit(), QStringLiteral("22700"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_GE(RowOf(services->List(), QStringLiteral("svcadm")), 0) << Texts();

    // "viewers": View on each list's title row and on its "(all)" row; oper1 its member.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("viewers"));
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            const QString text = list->GetItemText(r, 0);
            if (text != text.trimmed() && text.trimmed() != QStringLiteral("(all)"))
                continue;
            if (list->GetCheckbox(r, 1) != 1)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
        }
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("viewers"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty());
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper1")) << Texts();

    // ---- oper1 (viewers) --------------------------------------------------------------------
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const size_t historyBefore = Lines(history).size();
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);
    ASSERT_FALSE(fs::exists(archiveFolder));

    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    const auto readOnly = [](QWidget& form, const std::string& what) {
        ASSERT_NE(ReadOnlyLine(form), nullptr) << what;
        EXPECT_TRUE(ReadOnlyLine(form)->isVisibleTo(&form)) << what;
        EXPECT_EQ(ReadOnlyLine(form)->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing " + what + ".");
    };
    struct Attempt {
        const char* what;
        std::function<void()> act;
        std::string refusal;
    };
    const std::vector<Attempt> attempts = {
        {"tool run from the list", runSplitFromTheList, "Your profile \"viewers\" does not allow running the tool \"splitop\"."},
        {"tool delete", [&] {
             auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
             ASSERT_NE(tools, nullptr);
             page(tools, CMainToolsView::PageList);
             ClickRow(tools->ListView()->List(), QStringLiteral("splitop"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the tool \"splitop\"")},
        {"tool new", [&] {
             Select(kToolsSlot);
             Toolbar(QStringLiteral("New"));
         },
         words("the tools")},
        {"tool save", [&] {
             auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
             ASSERT_NE(tools, nullptr);
             page(tools, CMainToolsView::PageList);
             ClickRow(tools->ListView()->List(), QStringLiteral("splitop"));
             Toolbar(QStringLiteral("Edit"));
             ASSERT_EQ(tools->GetCurPage(), CMainToolsView::PageSplit);
             CSplitToolsView* split = tools->SplitView();
             readOnly(*split, "the tool \"splitop\"");
             EXPECT_EQ(split->NameField()->text(), QStringLiteral("splitop"));
             EXPECT_FALSE(split->NameField()->isEnabled());
             EXPECT_FALSE(split->Equipment()->AddBox()->isEnabled());
             Toolbar(QStringLiteral("Save"));
         },
         words("the tool \"splitop\"")},
        {"tool run from the editor", [&] {
             auto* tools = qobject_cast<CMainToolsView*>(Select(kToolsSlot));
             ASSERT_NE(tools, nullptr);
             ASSERT_EQ(tools->GetCurPage(), CMainToolsView::PageSplit);
             Toolbar(QStringLiteral("Run"));
         },
         "Your profile \"viewers\" does not allow running the tool \"splitop\"."},
        {"reference log delete", [&] {
             auto* files = qobject_cast<CLogFiles*>(Select(kFilesSlot));
             ASSERT_NE(files, nullptr);
             ClickRow(files->List(), QStringLiteral("partop_000"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the reference log \"partop_000\"")},
        {"reference log new", [&] {
             Select(kFilesSlot);
             Toolbar(QStringLiteral("New"));
         },
         words("the reference logs")},
        {"service new", [&] {
             Select(kServicesSlot);
             Toolbar(QStringLiteral("New"));
         },
         words("the services")},
        {"service delete", [&] {
             auto* view = qobject_cast<CServices*>(Select(kServicesSlot));
             ASSERT_NE(view, nullptr);
             ClickRow(view->List(), QStringLiteral("svcadm"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the service \"svcadm\"")},
        {"archive", [&] { FrameCommand(cmd::ID_ARCHIVE_CONFIGURATION); },
         "Your profile \"viewers\" does not allow archiving the configuration."},
    };
    size_t refusals = 0;
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        std::printf("attempt: %s\n", a.what);
        std::fflush(stdout);
        const std::string valuesBefore = ValuesOf(g_god);
        const size_t dialogsBefore = m_seen.size();
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        a.act();
        m_script.clear();
        // The refusal is the first thing said, once: nothing was asked, opened or run before it.
        EXPECT_EQ(m_prompt.texts.empty() ? std::string("<nothing>") : m_prompt.texts.front(), a.refusal)
            << "shown: " << Texts();
        EXPECT_EQ(std::count(m_prompt.texts.begin(), m_prompt.texts.end(), a.refusal), 1) << Texts();
        EXPECT_TRUE(m_prompt.questions.empty()) << Texts();
        EXPECT_EQ(m_seen.size(), dialogsBefore) << "a dialog opened: " << m_seen.back();
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
        ++refusals;
    }

    // Edit opens the reference log and the service read-only; nothing is said or recorded.
    m_prompt.texts.clear();
    {
        auto* files = qobject_cast<CLogFiles*>(Select(kFilesSlot));
        ASSERT_NE(files, nullptr);
        ClickRow(files->List(), QStringLiteral("partop_000"));
        bool shown = false;
        Then<CLogNewDlg>([&](CLogNewDlg& d) {
            shown = true;
            readOnly(d, "the reference log \"partop_000\"");
            EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("partop_000"));
            EXPECT_FALSE(d.CommentEdit()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the reference log dialog did not show";
    }
    {
        auto* view = qobject_cast<CServices*>(Select(kServicesSlot));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("svcadm"));
        bool shown = false;
        Then<CServiceDlg>([&](CServiceDlg& d) {
            shown = true;
            readOnly(d, "the service \"svcadm\"");
            EXPECT_EQ(d.PortEdit()->text(), QStringLiteral("22700"));
            EXPECT_FALSE(d.PortEdit()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the service dialog did not show";
    }
    EXPECT_TRUE(m_script.empty());
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();

    // Every file of the installation as it was but the history; no archive folder.
    std::vector<std::string> changed;
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
    };
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
    EXPECT_EQ(changed, (std::vector<std::string>{"res/history.gcf", "res/history.log"}));
    EXPECT_FALSE(fs::exists(archiveFolder));
    ASSERT_GE(Lines(history).size(), historyBefore);
    ExpectOnlyAttempts(HistoryLinesOf(history, "viewers:oper1", historyBefore), refusals);

    // ---- the administrator again: each change goes through ------------------------------------
    m_prompt.texts.clear();
    {
        auto* files = qobject_cast<CLogFiles*>(Select(kFilesSlot));
        ASSERT_NE(files, nullptr);
        ClickRow(files->List(), QStringLiteral("partop_000"));
        Then<CLogNewDlg>([](CLogNewDlg& d) {
            Type(d.CommentEdit(), QStringLiteral("first part"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("Edit"));
        ClickRow(files->List(), QStringLiteral("partop_001"));
        Toolbar(QStringLiteral("Delete"));
        EXPECT_FALSE(fs::exists(logFiles / "partop_001.log")) << Texts();
        GodNode list;
        ASSERT_TRUE(god_load((ConfigFolder() / "tsr_LogFiles.gcf").string(), list));
        EXPECT_EQ(TextAt(list, {"File_list", "partop_000.log", "Comment"}), "first part") << Texts();
        EXPECT_EQ(TextAt(list, {"File_list", "partop_001.log", "Name"}), "<none>");
    }
    {
        auto* view = qobject_cast<CServices*>(Select(kServicesSlot));
        ASSERT_NE(view, nullptr);
        Then<CServiceDlg>([](CServiceDlg& d) {
            Type(d.NameEdit(), QStringLiteral("svcop1"));
            Type(d.PortEdit(), QStringLiteral("22777"));
            Press(d, QStringLiteral("OK"));
        });
        Toolbar(QStringLiteral("New"));
        EXPECT_GE(RowOf(view->List(), QStringLiteral("svcop1")), 0) << Texts();
        std::ifstream in(ConfigFolder() / "services.gcf", std::ios::binary);
        std::ostringstream saved;
        saved << in.rdbuf();
        EXPECT_NE(saved.str().find("svcop1"), std::string::npos);
    }
    runSplitFromTheList();
    ASSERT_TRUE(PumpUntil([&] { return said("Split completed successfully"); })) << Texts();
    EXPECT_TRUE(fs::exists(logFiles / "partop_001.log"));
    m_nextFile = (archiveFolder / "all.gcf").string();
    FrameCommand(cmd::ID_ARCHIVE_CONFIGURATION);
    EXPECT_TRUE(fs::exists(archiveFolder / "all.gcf")) << Texts();
    EXPECT_TRUE(m_script.empty());
}

// A fresh installation with a real collector on a loopback port: the administrator makes the
// entries, runs the collector and a live collect, then makes the profiles box by box ("viewers":
// View on the title rows; "envops": Modify on the equipment list's title and its "(all)" row).
// As oper1 (viewers) every command that changes what runs, or deletes, is given once from the
// toolbars, the lists' menus and the keyboard: each is refused in words before any question,
// recorded once as its attempt, and the collector receives no command, keeps collecting (every
// numbered datagram arrives once) and the installation's files stay as they were but the
// history. As oper2 (envops) the equipment is edited and saved.
TEST_F(FreshInstall, AViewerIsRefusedEveryRunTimeCommandAndTheCollectorKeepsCollecting)
{
    const int commandPort = collector_test::FreePort();
    const int transferPort = collector_test::FreePort();
    const int syslogPort = collector_test::FreePort(SOCK_DGRAM);
    // A collector that served the equipment before: its configuration is an older one.
    collectors_test::HeadlessCollector collector(
        "127.0.0.1", commandPort,
        collector_test::ConfigText("127.0.0.1", {{"eqhost", "127.0.0.1", std::to_string(syslogPort)}}, {}));
    ASSERT_TRUE(collector.ready()) << collector.Log();
    const fs::path logs = collector.dir().path() / "Logs";

    SetOption(QStringLiteral("monitor_port"), QString::number(commandPort));
    SetOption(QStringLiteral("files_transfert_port"), QString::number(transferPort));
    NewEquipment(QStringLiteral("eqhost"), QString::number(syslogPort));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");
    NewMailAction(QStringLiteral("mail"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mail"));
    NewTask(QStringLiteral("task1"), QStringLiteral("job1"));
    NewReport(QStringLiteral("report1"));
    ASSERT_TRUE(m_script.empty());
    // The ports are taken at the next login, as an administrator finds after changing them.
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "superusers") << Texts();

    // The collector is up: run it, then the collect (its configuration uploaded when asked).
    RunCollectorAndCollect(collector, QStringLiteral("lab"), QStringLiteral("live1"));
    if (HasFatalFailure())
        return;
    SendNumbered(syslogPort, 1, 10);
    ASSERT_TRUE(PumpUntil([&] { return NumbersIn(logs, "live1") == Range(1, 10); })) << collector.Log();

    // The profiles, box by box, and their members: both view the entries (an entry held at
    // level 0 is not shown at all).
    MakeProfile(QStringLiteral("viewers"), {}, true);
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")}, true);
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty());
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";

    // ---- oper1 (viewers) ----------------------------------------------------------------
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    // The installation as oper1 finds it once logged in (the login writes the working copies
    // of the trees): every file but the history must stay so through the session.
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);
    const std::string runState = collector_test::ReadFile(collector.dir().path() / "Cfg" / "RunningCollects.txt");
    const size_t collectorLogBefore = collector.Log().size();

    const auto collectorList = [&] {
        auto* view = qobject_cast<CCollectorView*>(Select(kCollectors));
        return view ? view->List() : nullptr;
    };
    const auto collectList = [&] {
        auto* view = qobject_cast<CLogCollect*>(Select(kCollects));
        return view ? view->CollectList() : nullptr;
    };
    // Selects the row by a click on the cell that reads `row` (a check box column is left
    // alone), then clicks the toolbar button.
    const auto onToolbar = [&](QAbstractItemView* list, const QString& row, const QString& button) {
        ASSERT_NE(list, nullptr);
        QModelIndex at;
        for (int r = 0; r < list->model()->rowCount() && !at.isValid(); ++r)
            for (int c = 0; c < list->model()->columnCount() && !at.isValid(); ++c)
                if (list->model()->data(list->model()->index(r, c)).toString().trimmed() == row)
                    at = list->model()->index(r, c);
        ASSERT_TRUE(at.isValid()) << row.toStdString() << " is not listed";
        list->scrollTo(at);
        list->setFocus();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
        Settle();
        Toolbar(button);
    };
    const auto words = [](const std::string& rest) { return "Your profile \"viewers\" does not allow " + rest + "."; };
    struct Command {
        const char* what;
        std::function<void()> give;
        std::string refusal;
        const char* attempt;
        const char* item;
    };
    const std::vector<Command> commands = {
        {"collector Run (toolbar)", [&] { onToolbar(collectorList(), "lab", "Run"); },
         words("running the collector \"lab\""), "Run Attempt", "lab"},
        {"collector Stop (toolbar)", [&] { onToolbar(collectorList(), "lab", "Stop"); },
         words("stopping the collector \"lab\""), "Stop Attempt", "lab"},
        {"collector Control (toolbar)", [&] { onToolbar(collectorList(), "lab", "Control"); },
         words("controlling the collector \"lab\""), "Control Attempt", "lab"},
        {"collector Delete (toolbar)", [&] { onToolbar(collectorList(), "lab", "Delete"); },
         words("changes to the collector \"lab\""), "Delete Attempt", "lab"},
        {"collector Run (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Run"); },
         words("running the collector \"lab\""), "Run Attempt", "lab"},
        {"collector Stop (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Stop"); },
         words("stopping the collector \"lab\""), "Stop Attempt", "lab"},
        {"collector Control (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Control"); },
         words("controlling the collector \"lab\""), "Control Attempt", "lab"},
        {"collector Delete (menu)", [&] { ChooseFromMenu(collectorList(), "lab", "Delete"); },
         words("changes to the collector \"lab\""), "Delete Attempt", "lab"},
        {"collect Stop (toolbar)", [&] { onToolbar(collectList(), "live1", "Stop"); },
         words("stopping the collect \"live1\""), "Stop Attempt", "live1"},
        {"collect Run (toolbar)", [&] { onToolbar(collectList(), "live1", "Run"); },
         words("running the collect \"live1\""), "Run Attempt", "live1"},
        {"collect Delete (toolbar)", [&] { onToolbar(collectList(), "live1", "Delete"); },
         words("changes to the collect \"live1\""), "Delete Attempt", "live1"},
        {"collect Stop (menu)", [&] { ChooseFromMenu(collectList(), "live1", "Stop..."); },
         words("stopping the collect \"live1\""), "Stop Attempt", "live1"},
        {"collect Run (menu)", [&] { ChooseFromMenu(collectList(), "live1", "Run..."); },
         words("running the collect \"live1\""), "Run Attempt", "live1"},
        {"collect Delete (menu)", [&] { ChooseFromMenu(collectList(), "live1", "Delete"); },
         words("changes to the collect \"live1\""), "Delete Attempt", "live1"},
        {"collect Delete (key)", [&] {
             QAbstractItemView* list = collectList();
             ClickRow(list, "live1");
             QTest::keyClick(list, Qt::Key_Delete);
             Settle();
         },
         words("changes to the collect \"live1\""), "Delete Attempt", "live1"},
        {"job Run", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Run"); },
         words("running the job \"job1\""), "Run Attempt", "job1"},
        {"job Stop", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Stop"); },
         words("stopping the job \"job1\""), "Stop Attempt", "job1"},
        {"job Pause", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Pause"); },
         words("pausing the job \"job1\""), "Pause Attempt", "job1"},
        {"equipment Delete (toolbar)",
         [&] { onToolbar(qobject_cast<CEquipListView*>(Select(kEquipment))->EquipmentList(), "eqhost", "Delete"); },
         words("changes to the equipment \"eqhost\""), "Delete Attempt", "eqhost"},
        {"job Delete", [&] { onToolbar(qobject_cast<CJobLog*>(Select(kJobs))->List(), "job1", "Delete"); },
         words("changes to the job \"job1\""), "Delete Attempt", "job1"},
        {"task Delete", [&] { onToolbar(qobject_cast<SchedulerView*>(Select(kScheduler))->List(), "task1", "Delete"); },
         words("changes to the task \"task1\""), "Delete Attempt", "task1"},
        {"action Delete", [&] { onToolbar(qobject_cast<CAlertAction*>(Select(kActions))->List(), "mail", "Delete"); },
         words("changes to the action \"mail\""), "Delete Attempt", "mail"},
        {"alert Delete", [&] { onToolbar(qobject_cast<CAlertRule*>(Select(kAlerts))->AlertList(), "alert1", "Delete"); },
         words("changes to the alert \"alert1\""), "Delete Attempt", "alert1"},
        {"report Generate", [&] { onToolbar(qobject_cast<CMainReportView*>(Select(kReports))->List()->List(), "report1", "Generate"); },
         words("generating the report \"report1\""), "Run Attempt", "report1"},
        {"report Delete", [&] { onToolbar(qobject_cast<CMainReportView*>(Select(kReports))->List()->List(), "report1", "Delete"); },
         words("changes to the report \"report1\""), "Delete Attempt", "report1"},
        {"alert on/off (toolbar)",
         [&] { onToolbar(qobject_cast<CAlertRule*>(Select(kAlerts))->AlertList(), "alert1", "Toggle"); },
         words("changes to the alert \"alert1\""), "Modify Attempt", "alert1"},
        {"alert on/off (check box)", [&] {
             CXListCtrl* list = qobject_cast<CAlertRule*>(Select(kAlerts))->AlertList();
             const int row = RowOf(list, QStringLiteral("alert1"));
             ASSERT_GE(row, 0);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(row, 0).center());
             Settle();
         },
         words("changes to the alert \"alert1\""), "Modify Attempt", "alert1"},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const size_t historyBefore = Lines(history).size();
        c.give();
        m_script.clear();
        EXPECT_TRUE(m_prompt.questions.empty()) << "asked: " << ::testing::PrintToString(m_prompt.questions);
        ASSERT_FALSE(m_prompt.texts.empty()) << "nothing was said";
        EXPECT_EQ(m_prompt.texts.front(), c.refusal) << "shown: " << Texts();
        EXPECT_EQ(m_prompt.texts.size(), 1u) << "shown: " << Texts();
        const std::vector<std::string> lines = Lines(history);
        std::vector<std::string> added;
        for (size_t i = historyBefore; i < lines.size(); ++i)
            if (lines[i].find("\tviewers:oper1\t") != std::string::npos)
                added.push_back(lines[i]);
        ASSERT_EQ(added.size(), 1u) << ::testing::PrintToString(added);
        EXPECT_NE(added[0].find(std::string("\t") + c.attempt + "\t" + c.item + "\t"), std::string::npos) << added[0];
        EXPECT_TRUE(ChangingCommands(collector.Log().substr(collectorLogBefore)).empty()) << collector.Log();
    }

    // The collect still runs: what the equipment sends now arrives, each line once.
    SendNumbered(syslogPort, 11, 20);
    EXPECT_TRUE(PumpUntil([&] { return NumbersIn(logs, "live1") == Range(1, 20); }))
        << ::testing::PrintToString(NumbersIn(logs, "live1"));
    EXPECT_EQ(collector_test::ReadFile(collector.dir().path() / "Cfg" / "RunningCollects.txt"), runState);
    EXPECT_TRUE(ChangingCommands(collector.Log().substr(collectorLogBefore)).empty()) << collector.Log();
    std::vector<std::string> changed;
    const auto installAfter = InstallBytes(m_install);
    for (const auto& [name, bytes] : installAfter)
        if (!installBefore.count(name) || installBefore.at(name) != bytes)
            changed.push_back(name);
    for (const auto& [name, bytes] : installBefore)
        if (!installAfter.count(name))
            changed.push_back(name + " (removed)");
    const std::vector<std::string> onlyHistory = {"res/history.gcf", "res/history.log"};
    EXPECT_EQ(changed, onlyHistory);

    // ---- oper2 (envops) -----------------------------------------------------------------
    m_login = {"oper2", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    m_prompt.texts.clear();
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(equipment, nullptr);
    ClickRow(equipment->EquipmentList(), QStringLiteral("eqhost"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        Type(d.CommentEdit(), QStringLiteral("rack 4"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
    std::ifstream in(ConfigFolder() / "tsr_equip.gcf", std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("str( \"Comment\", 0, superusers:2 ) = \"rack 4\""), std::string::npos) << Texts();
}

// A new administrator's order: the entries first (an equipment on a collector, a mail and a
// command action, a log format, a collect, a job, an alert on the format), then the profile
// "viewers" with View ticked on every list, box by box, and its member, then one more log
// format. The member finds both formats in the Filters list and in the Current Filter choice,
// opens the option, the equipment, the collect, the job, the command action and the alert each
// read-only (nothing can be typed, OK or Save is not offered, a line says why, nothing is said),
// and logs off without being asked to save: the history is all the session changed.
TEST_F(FreshInstall, AViewerOpensEveryEntryReadOnlyAndSeesEveryLogFormat)
{
    NewEquipment(QStringLiteral("eqhost"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");
    NewMailAction(QStringLiteral("mail"));
    NewCommandAction(QStringLiteral("shact"));
    NewLogFormat(QStringLiteral("sshdlogin"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mail"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->sshdlogin"), QStringLiteral("mail"));
    NewReport(QStringLiteral("report1"));
    ASSERT_TRUE(m_script.empty());

    // "viewers": View on each list's title row and on its "(all)" row, as a person ticks them.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("viewers"));
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            const QString text = list->GetItemText(r, 0);
            const bool title = text == text.trimmed();
            if (!title && text.trimmed() != QStringLiteral("(all)"))
                continue;
            if (list->GetCheckbox(r, 1) != 1)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
        }
        // Every list and entry has View (an "(all)" row of a list without entries stays clear).
        for (int r = 0; r < list->GetItemCount(); ++r) {
            if (list->GetItemText(r, 0).trimmed() != QStringLiteral("(all)")) {
                EXPECT_EQ(list->GetCheckbox(r, 1), 1) << list->GetItemText(r, 0).toStdString();
            }
            EXPECT_EQ(list->GetCheckbox(r, 2), 0) << list->GetItemText(r, 0).toStdString();
        }
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("viewers"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty());
    ASSERT_TRUE(m_app->m_usersTree["users"].has_key("oper1")) << Texts();
    // A log format made after the profile.
    NewLogFormat(QStringLiteral("sshdlater"));

    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    ASSERT_EQ(TextAt(g_god, {"process", "Collect_List", "live1", "Filter"}), "(NoType)->sshdlogin");
    m_prompt.texts.clear();
    // The installation as the login left it: the session must leave it so, but for the history.
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);

    const std::string valuesBefore = ValuesOf(g_god);
    const auto readOnly = [](QWidget& form, const std::string& what) {
        ASSERT_NE(ReadOnlyLine(form), nullptr) << what;
        EXPECT_TRUE(ReadOnlyLine(form)->isVisibleTo(&form)) << what;
        EXPECT_EQ(ReadOnlyLine(form)->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing " + what + ".");
    };
    const auto offered = [&](const QString& text) {
        for (QAction* a : m_frame->ToolBarSlot(2)->actions())
            if (a->text().remove('&').trimmed() == text)
                return a->isEnabled();
        ADD_FAILURE() << "no toolbar button " << text.toStdString();
        return false;
    };

    // The log formats, made before and after the profile, in the list and the Current Filter choice.
    {
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        QStringList listed;
        for (int i = 0; i < view->FilterListCtrl()->topLevelItemCount(); ++i)
            listed << view->FilterListCtrl()->topLevelItem(i)->text(0);
        EXPECT_TRUE(listed.contains(QStringLiteral("sshdlogin"))) << listed.join(", ").toStdString();
        EXPECT_TRUE(listed.contains(QStringLiteral("sshdlater"))) << listed.join(", ").toStdString();
        for (const QString& name : {QStringLiteral("(NoType)->sshdlogin"), QStringLiteral("(NoType)->sshdlater")})
            EXPECT_GE(view->FilterCombo()->findText(name), 0) << name.toStdString();

        // Seen, but neither deleted (before any question, so the collect keeps its format) nor
        // saved again.
        auto* tabs = view->findChild<QTabBar*>(QStringLiteral("tab1098"));
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
        ClickRow(view->FilterListCtrl(), QStringLiteral("sshdlogin"));
        Toolbar(QStringLiteral("Delete"));
        EXPECT_EQ(Texts(), "[Your profile \"viewers\" does not allow changes to the log format "
                           "\"(NoType)->sshdlogin\".] ");
        EXPECT_EQ(TextAt(g_god, {"process", "Collect_List", "live1", "Filter"}), "(NoType)->sshdlogin");
        EXPECT_EQ(view->FilterListCtrl()->topLevelItemCount(), 2);
        m_prompt.texts.clear();
        ClickRow(view->FilterListCtrl(), QStringLiteral("sshdlogin"));
        Toolbar(QStringLiteral("Edit"));
        ASSERT_GT(view->Editor().FieldCount(), 0);
        // Its Define page is read-only: Save Filter is not offered, a line says why.
        EXPECT_FALSE(view->Button(CLogView::IDC_SAVE_FILTER)->isEnabled());
        auto* line = view->findChild<QLabel*>(QStringLiteral("readOnlyReason"));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing the log format \"(NoType)->sshdlogin\".");
        EXPECT_TRUE(m_script.empty());
        EXPECT_EQ(Texts(), "");
        m_prompt.texts.clear();
    }

    // The option.
    {
        bool shown = false;
        Then<COptionValueDlg>([&](COptionValueDlg& d) {
            shown = true;
            readOnly(d, "the option \"smtp_host\"");
            const QString before = d.ValueEdit()->text();
            EXPECT_FALSE(d.ValueEdit()->isEnabled());
            d.ValueEdit()->setFocus();
            QTest::keyClicks(d.ValueEdit(), QStringLiteral("10.9.9.9"));
            EXPECT_EQ(d.ValueEdit()->text(), before);
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        auto* view = qobject_cast<CSysConfigView*>(Select(kConfig));
        ASSERT_NE(view, nullptr);
        QTableWidget* list = view->List();
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == QStringLiteral("smtp_host"))
                row = r;
        ASSERT_GE(row, 0);
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
        EXPECT_TRUE(shown) << "the option dialog did not show";
    }

    // The equipment.
    {
        auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
        ASSERT_NE(view, nullptr);
        ClickRow(view->EquipmentList(), QStringLiteral("eqhost"));
        bool shown = false;
        Then<CEquipmentDlg>([&](CEquipmentDlg& d) {
            shown = true;
            readOnly(d, "the equipment \"eqhost\"");
            EXPECT_EQ(d.AddressEdit()->text(), QStringLiteral("127.0.0.1"));
            for (QLineEdit* e : {d.NameEdit(), d.AddressEdit(), d.PortEdit(), d.CommentEdit(), d.LocationEdit()})
                EXPECT_FALSE(e->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            // Enter does not accept it either: it closes it as Cancel does.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(d.result(), QDialog::Rejected);
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the equipment dialog did not show";
    }

    // The collect.
    {
        auto* view = qobject_cast<CLogCollect*>(Select(kCollects));
        ASSERT_NE(view, nullptr);
        ClickRow(view->CollectList(), QStringLiteral("live1"));
        bool shown = false;
        Then<CLogCollectDlg>([&](CLogCollectDlg& d) {
            shown = true;
            readOnly(d, "the collect \"live1\"");
            EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("live1"));
            EXPECT_FALSE(d.NameEdit()->isEnabled());
            EXPECT_FALSE(d.SaveOriginal()->isEnabled());
            EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
            Press(d, QStringLiteral("Cancel"));
        });
        Toolbar(QStringLiteral("Edit"));
        EXPECT_TRUE(shown) << "the collect dialog did not show";
    }

    // The job's Define page.
    {
        auto* view = qobject_cast<CJobLog*>(Select(kJobs));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("job1"));
        Toolbar(QStringLiteral("Edit"));
        JobDefine* define = view->findChild<JobDefine*>();
        ASSERT_NE(define, nullptr);
        ASSERT_TRUE(define->isVisible());
        readOnly(*define, "the job \"job1\"");
        EXPECT_FALSE(define->NameField()->isEnabled());
        EXPECT_FALSE(define->AddButton(7)->isEnabled());
        EXPECT_EQ(define->Definition().steps.size(), 1u);
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }

    // The command action.
    {
        auto* view = qobject_cast<CAlertAction*>(Select(kActions));
        ASSERT_NE(view, nullptr);
        ClickRow(view->List(), QStringLiteral("shact"));
        Toolbar(QStringLiteral("Edit"));
        ASSERT_TRUE(view->DefinePage()->isVisible());
        readOnly(*view->DefinePage(), "the action \"shact\"");
        QLineEdit* path = nullptr;
        for (QGroupBox* box : view->findChildren<QGroupBox*>())
            if (box->title() == QStringLiteral("Command") && !box->findChildren<QLineEdit*>().isEmpty())
                path = box->findChildren<QLineEdit*>().front();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->text(), QStringLiteral("/bin/sh"));
        EXPECT_FALSE(path->isEnabled());
        EXPECT_FALSE(view->NameEdit()->isEnabled());
        EXPECT_FALSE(view->TypeRadio(AT_EMAIL)->isEnabled());
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }

    // The alert, whose log format is listed on its Define page.
    {
        auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
        ASSERT_NE(view, nullptr);
        // On the alert's name: the first column holds its on/off box.
        CXListCtrl* alerts = view->AlertList();
        const int row = RowOf(alerts, QStringLiteral("alert1"));
        ASSERT_GE(row, 0);
        alerts->setFocus();
        QTest::mouseClick(alerts->viewport(), Qt::LeftButton, {},
                          alerts->visualRect(alerts->model()->index(row, 1)).center());
        Settle();
        Toolbar(QStringLiteral("Edit"));
        ASSERT_TRUE(view->DefinePage()->isVisible());
        readOnly(*view->DefinePage(), "the alert \"alert1\"");
        EXPECT_EQ(view->NameEdit()->text(), QStringLiteral("alert1"));
        EXPECT_FALSE(view->NameEdit()->isEnabled());
        EXPECT_FALSE(view->Fields()->isEnabled());
        EXPECT_FALSE(view->Filters()->findItems(QStringLiteral("(NoType)->sshdlogin"), Qt::MatchExactly).isEmpty());
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }
    // The report's Define page.
    {
        auto* view = qobject_cast<CMainReportView*>(Select(kReports));
        ASSERT_NE(view, nullptr);
        QAbstractItemView* list = nullptr;
        for (QAbstractItemView* v : view->findChildren<QAbstractItemView*>())
            if (v->isVisible() && RowOf(v, QStringLiteral("report1")) >= 0)
                list = v;
        ASSERT_NE(list, nullptr) << "report1 is not listed";
        ClickRow(list, QStringLiteral("report1"));
        Toolbar(QStringLiteral("Edit"));
        CReportDefineView* define = view->findChild<CReportDefineView*>();
        ASSERT_NE(define, nullptr);
        ASSERT_TRUE(define->isVisible());
        readOnly(*define, "the report \"report1\"");
        EXPECT_EQ(define->NameBox()->currentText(), QStringLiteral("report1"));
        EXPECT_FALSE(define->NameBox()->isEnabled());
        EXPECT_EQ(define->ItemList()->rowCount(), 1);
        EXPECT_FALSE(ButtonOf(*define, QStringLiteral("Add Note"))->isEnabled());
        EXPECT_FALSE(offered(QStringLiteral("Save")));
    }
    EXPECT_TRUE(m_script.empty()) << m_script.size() << " dialogs did not show";
    EXPECT_TRUE(m_prompt.texts.empty()) << "said: " << Texts();
    EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";

    // The log off asks nothing; every file but the history is as it was.
    m_saveQuestions = 0;
    std::vector<std::string> changed;
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
    };
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    EXPECT_TRUE(m_prompt.texts.empty()) << "said: " << Texts();
    for (const std::string& name : changed)
        EXPECT_TRUE(name.rfind("res/history.", 0) == 0) << name << " changed";
    EXPECT_EQ(m_app->m_profile, "superusers");
}

// The person of the report on charts: the administrator applies a log format with its graphs,
// saves the chart "fwchart" from the View Graph dialog, declares the graph "fwgraph" on a copy of
// one of its files, adds it to the chart in Chart Edit, saves the chart and a bookmark of its first
// graph; then the profile "viewers" (View on every list, box by box) and its member oper1. As
// oper1: View > Chart > fwchart > Edit shows the chart read-only ("<< Remove" on
// "[Filter Event]:1" and the Delete key do nothing), Close, then the chart menu's Save, Split >
// Add and Chart > Delete, the bookmarks, the default profile, the list's New and Delete, the
// graph list's New, Edit and Delete. Each change is refused before any dialog or question and
// recorded once as its attempt; the chart file, the graph files and the bookmark file stay as
// they were, and the history holds nothing else of oper1.
TEST_F(FreshInstall, AViewerChangesNoChartGraphOrBookmark)
{
    constexpr int kGraphs = 23;
    constexpr int kCharts = 24;
    NewLogFormat(QStringLiteral("ssh"));
    auto* logView = qobject_cast<CLogView*>(m_frame->RightView());
    ASSERT_NE(logView, nullptr);
    const QString log = QString::fromStdString(m_root + "/auth.log");
    Then<CApplyFilterOptionsDlg>([log](CApplyFilterOptionsDlg& o) {
        Type(o.LogFileEdit(), log);
        for (QCheckBox* box : {o.DisplayBox(), o.GraphBox()})
            if (!box->isChecked())
                Click(box);
        Press(o, QStringLiteral("OK"));
    });
    Then<CApplyFilterDlg>([](CApplyFilterDlg& p) {
        for (int i = 0; i < 600 && !p.Completed(); ++i)
            QTest::qWait(50);
        ASSERT_TRUE(p.Completed());
        Click(p.OkButton());
    });
    Click(logView->Button(CLogView::IDC_APPLY));
    ASSERT_TRUE(m_script.empty()) << Texts();
    Then<CViewGraphDlg>([](CViewGraphDlg& d) {
        Click(d.findChild<QPushButton*>(QStringLiteral("button1289")));  // Add All >>>
        Type(d.NameBox(), QStringLiteral("fwchart"));
        Press(d, QStringLiteral("Save"));
    });
    Click(logView->Button(CLogView::IDC_VIEW_GRAPH));
    ASSERT_TRUE(m_script.empty()) << Texts();
    const fs::path charts = fs::path(m_app->ResultPath) / "Charts";
    const fs::path chartFile = charts / "fwchart" / "Chart.gcf";
    ASSERT_TRUE(fs::exists(chartFile)) << Texts();
    ASSERT_TRUE(fs::exists(charts / "fwchart" / "[Filter Event].grf")) << Texts();

    // The declared graph, on a file of its own holding the chart's copy of the events: the copy's
    // side files in the chart's folder name the chart's graph, so they are not another graph's.
    const fs::path fwgraphFile = fs::path(m_root) / "fwgraph.grf";
    fs::copy_file(charts / "fwchart" / "[Filter Event].grf", fwgraphFile);
    ASSERT_NE(qobject_cast<CGraphLV*>(Select(kGraphs)), nullptr);
    m_nextFile = fwgraphFile.string();
    Then<CGraphEditDlg>([](CGraphEditDlg& d) {
        Type(d.NameEdit(), QStringLiteral("fwgraph"));
        Press(d, QStringLiteral("Browse"));
        Choose(d.TypeBox(), QStringLiteral("Event graph"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    const auto choose = [&](const std::function<void()>& open, const QString& item) { ChooseInMenu(open, item); };
    const auto chartWindow = [&] { return qobject_cast<CViewChart*>(Select(kCharts)); };
    // The chart window with its list shown (tab 0 clicked).
    const auto chartList = [&]() -> CViewChart* {
        CViewChart* w = chartWindow();
        QTabBar* chartTabs = w ? w->findChild<QTabBar*>() : nullptr;
        if (!chartTabs)
            return nullptr;
        QTest::mouseClick(chartTabs, Qt::LeftButton, {}, chartTabs->tabRect(0).center());
        Settle();
        return w;
    };

    // Chart > fwchart > Edit: the declared graph added, the chart saved; a bookmark saved.
    CViewChart* window = chartList();
    ASSERT_NE(window, nullptr);
    ClickRow(window->ChartList(), QStringLiteral("fwchart"));
    Then<CChartEditDlg>([](CChartEditDlg& d) {
        EXPECT_FALSE(IsFormReadOnly(d));
        ClickItem(d.GraphList(), QStringLiteral("fwgraph"));
        Press(d, QStringLiteral("Add >>"));
        Press(d, QStringLiteral("Close"));
    });
    Toolbar(QStringLiteral("Edit"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Save"));
    {
        GodNode saved;
        ASSERT_TRUE(god_load(chartFile.string(), saved));
        EXPECT_GE(IntAt(saved, {"G_Count"}), 2) << Texts();
        saved.clear();
    }
    Then<CBookmarksDlg>([](CBookmarksDlg& d) {
        EXPECT_FALSE(IsFormReadOnly(d));
        Press(d, QStringLiteral("Add"));
        Press(d, QStringLiteral("Save"));
        Press(d, QStringLiteral("Close"));
    });
    Then<CBookmarkItemDlg>([](CBookmarkItemDlg& d) {
        Type(d.ItemEdit(), QStringLiteral("mark1"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Bookmarks"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    std::vector<fs::path> bookmarks;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(m_app->ResultPath)))
        if (e.path().extension() == ".bkm")
            bookmarks.push_back(e.path());
    ASSERT_EQ(bookmarks.size(), 1u) << Texts();
    for (const std::string& text : m_prompt.texts)
        EXPECT_EQ(text.find("does not allow"), std::string::npos) << text;

    // The profile "viewers", View on every list, box by box, and its member oper1.
    auto* admins = qobject_cast<CWinconsoleView*>(Select(kAdministrators));
    ASSERT_NE(admins, nullptr);
    QTabBar* tabs = admins->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Settle();
    Then<CProfileDlg>([](CProfileDlg& d) {
        Type(d.NameEdit(), QStringLiteral("viewers"));
        CXXListCtrl* list = d.RightsList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            if (list->GetItemText(r, 0).trimmed() == QStringLiteral("(all)") || list->GetCheckbox(r, 1) == 1)
                continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(r, 1).center());
            EXPECT_EQ(list->GetCheckbox(r, 1), 1) << list->GetItemText(r, 0).toStdString();
        }
        Click(d.OkButton());
    });
    Toolbar(QStringLiteral("New"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    Then<CAdminDlg>([](CAdminDlg& d) {
        Type(d.NameEdit(), QStringLiteral("oper1"));
        Type(d.NewPasswordEdit(), QString::fromLatin1(kOperatorPassword));
        Type(d.ConfirmationEdit(), QString::fromLatin1(kOperatorPassword));
        Choose(d.ProfileBox(), QStringLiteral("viewers"));
        if (!d.EnabledBox()->isChecked())
            Click(d.EnabledBox());
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("New"));
    ASSERT_TRUE(m_script.empty()) << Texts();

    // ---- oper1 ------------------------------------------------------------------------------
    // The installation as oper1 finds it once logged in (the login writes the working copies of
    // the trees): every file but the history must stay so through the session.
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    size_t historyBefore = 0;
    m_beforeLogin = [&] { historyBefore = Lines(history).size(); };
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);
    ASSERT_TRUE(installBefore.count("res/Charts/fwchart/Chart.gcf"));
    ASSERT_TRUE(installBefore.count("res/Charts/fwchart/[Filter Event].grf"));
    ASSERT_TRUE(installBefore.count(fs::relative(bookmarks.front(), m_install).string()));

    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    // The history lines of oper1 from `from` on.
    const auto oper1Lines = [&](size_t from) { return HistoryLinesOf(history, "viewers:oper1", from); };
    struct Command {
        const char* what;
        std::function<void()> give;
        std::string refusal;  // empty: opens read-only, says nothing
        const char* attempt;
        const char* item;
    };
    const std::string chartWords = words("the chart \"fwchart\"");
    const std::vector<Command> commands = {
        {"Chart Edit, << Remove and the Delete key on [Filter Event]:1, Close",
         [&] {
             CViewChart* w = chartList();
             ASSERT_NE(w, nullptr);
             ClickRow(w->ChartList(), QStringLiteral("fwchart"));
             bool shown = false;
             Then<CChartEditDlg>([&shown](CChartEditDlg& d) {
                 shown = true;
                 ASSERT_NE(ReadOnlyLine(d), nullptr) << "Chart Edit opens editable";
                 EXPECT_TRUE(ReadOnlyLine(d)->isVisible());
                 EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                           "Your profile \"viewers\" does not allow changing the chart \"fwchart\".");
                 QTableWidget* contents = d.Contents();
                 const int row = RowOf(contents, QStringLiteral("[Filter Event]:1"));
                 ASSERT_GE(row, 0);
                 const QPoint at = contents->visualRect(contents->model()->index(row, 0)).center();
                 QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, at);
                 QAbstractButton* remove = ButtonOf(d, QStringLiteral("<< Remove"));
                 ASSERT_NE(remove, nullptr);
                 EXPECT_FALSE(remove->isEnabled());
                 if (remove->isEnabled())
                     Click(remove);  // what the person did
                 contents->setFocus();
                 QTest::keyClick(contents, Qt::Key_Delete);
                 EXPECT_GE(RowOf(contents, QStringLiteral("[Filter Event]:1")), 0);
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Add >>"))->isEnabled());
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Apply"))->isEnabled());
                 Press(d, QStringLiteral("Close"));
             });
             Toolbar(QStringLiteral("Edit"));
             EXPECT_TRUE(shown) << "Chart Edit did not show";
         },
         "", "", ""},
        {"chart menu Save", [&] { choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Save")); },
         chartWords, "Modify Attempt", "fwchart"},
        {"Split > Add", [&] { choose([&] { Toolbar(QStringLiteral("Split")); }, QStringLiteral("Add")); },
         chartWords, "Modify Attempt", "fwchart"},
        {"Split > Delete", [&] { choose([&] { Toolbar(QStringLiteral("Split")); }, QStringLiteral("Delete")); },
         chartWords, "Modify Attempt", "fwchart"},
        {"Split > Properties",
         [&] {
             bool shown = false;
             Then<QDialog>([&shown](QDialog& d) {
                 shown = true;
                 EXPECT_TRUE(IsFormReadOnly(d)) << d.metaObject()->className();
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Apply to Split"))->isEnabled());
                 Press(d, QStringLiteral("Close"));
             });
             choose([&] { Toolbar(QStringLiteral("Split")); }, QStringLiteral("Properties"));
             EXPECT_TRUE(shown);
         },
         "", "", ""},
        {"Bookmarks",
         [&] {
             bool shown = false;
             Then<CBookmarksDlg>([&shown](CBookmarksDlg& d) {
                 shown = true;
                 ASSERT_NE(ReadOnlyLine(d), nullptr) << "the bookmarks open editable";
                 EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                           "Your profile \"viewers\" does not allow changing the bookmarks of the chart \"fwchart\".");
                 for (const char* button : {"Add", "Remove", "Rename", "Save"})
                     EXPECT_FALSE(ButtonOf(d, QString::fromLatin1(button))->isEnabled()) << button;
                 for (const char* button : {"Goto", "Prev", "Next", "Export"})
                     EXPECT_TRUE(ButtonOf(d, QString::fromLatin1(button))->isEnabled()) << button;
                 Press(d, QStringLiteral("Close"));
             });
             Toolbar(QStringLiteral("Bookmarks"));
             EXPECT_TRUE(shown) << "the bookmarks did not show";
         },
         "", "", ""},
        {"chart menu Profile...",
         [&] {
             bool shown = false;
             Then<CDefaultProfileDlg>([&shown](CDefaultProfileDlg& d) {
                 shown = true;
                 EXPECT_TRUE(IsFormReadOnly(d));
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("Set Default"))->isEnabled());
                 Press(d, QStringLiteral("Cancel"));
             });
             choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Profile..."));
             EXPECT_TRUE(shown);
         },
         "", "", ""},
        {"chart menu Delete", [&] { choose([&] { Toolbar(QStringLiteral("Chart")); }, QStringLiteral("Delete")); },
         chartWords, "Delete Attempt", "fwchart"},
        {"chart list New",
         [&] {
             ASSERT_NE(chartList(), nullptr);
             Toolbar(QStringLiteral("New"));
         },
         words("the charts"), "Create Attempt", "Chart"},
        {"chart list Delete",
         [&] {
             CViewChart* w = chartList();
             ASSERT_NE(w, nullptr);
             ClickRow(w->ChartList(), QStringLiteral("fwchart"));
             Toolbar(QStringLiteral("Delete"));
         },
         chartWords, "Delete Attempt", "fwchart"},
        {"graph list New", [&] { Select(kGraphs); Toolbar(QStringLiteral("New")); }, words("the graphs"),
         "Create Attempt", "Graph"},
        {"graph list Edit",
         [&] {
             auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
             ASSERT_NE(graphs, nullptr);
             ClickRow(graphs->List(), QStringLiteral("fwgraph"));
             bool shown = false;
             Then<CGraphEditDlg>([&shown](CGraphEditDlg& d) {
                 shown = true;
                 ASSERT_NE(ReadOnlyLine(d), nullptr) << "the graph opens editable";
                 EXPECT_EQ(ReadOnlyLine(d)->text().toStdString(),
                           "Your profile \"viewers\" does not allow changing the graph \"fwgraph\".");
                 EXPECT_FALSE(d.CommentEdit()->isEnabled());
                 EXPECT_FALSE(ButtonOf(d, QStringLiteral("OK"))->isEnabled());
                 Press(d, QStringLiteral("Cancel"));
             });
             Toolbar(QStringLiteral("Edit"));
             EXPECT_TRUE(shown);
         },
         "", "", ""},
        {"graph list Delete of fwgraph",
         [&] {
             auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
             ASSERT_NE(graphs, nullptr);
             ClickRow(graphs->List(), QStringLiteral("fwgraph"));
             Toolbar(QStringLiteral("Delete"));
         },
         words("the graph \"fwgraph\""), "Delete Attempt", "fwgraph"},
        {"graph list Delete of a copy in fwchart",
         [&] {
             auto* graphs = qobject_cast<CGraphLV*>(Select(kGraphs));
             ASSERT_NE(graphs, nullptr);
             ClickRow(graphs->List(), QStringLiteral("[Filter Event]"));
             Toolbar(QStringLiteral("Delete"));
         },
         chartWords, "Delete Attempt", "fwchart"},
    };
    size_t refusals = 0;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        std::printf("oper1: %s\n", c.what);
        std::fflush(stdout);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        m_seen.clear();
        const size_t linesBefore = Lines(history).size();
        c.give();
        EXPECT_TRUE(m_script.empty()) << "a dialog did not show";
        m_script.clear();
        EXPECT_TRUE(m_prompt.questions.empty()) << "asked: " << ::testing::PrintToString(m_prompt.questions);
        EXPECT_TRUE(std::find(m_seen.begin(), m_seen.end(), "CSplitTypeDlg") == m_seen.end()) << "Split Type shown";
        const std::vector<std::string> added = oper1Lines(linesBefore);
        if (c.refusal.empty()) {
            EXPECT_TRUE(m_prompt.texts.empty()) << "said: " << Texts();
            EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
            continue;
        }
        ++refusals;
        EXPECT_EQ(m_prompt.texts, std::vector<std::string>{c.refusal}) << "said: " << Texts();
        ASSERT_EQ(added.size(), 1u) << ::testing::PrintToString(added);
        EXPECT_NE(added[0].find(std::string("\t") + c.attempt + "\t" + c.item + "\t"), std::string::npos) << added[0];
    }

    // The log off asks nothing; every file but the history is as it was, the chart file, the
    // graph files and the bookmark file among them.
    m_saveQuestions = 0;
    std::vector<std::string> changed;
    m_beforeLogin = [&] {
        const auto installAfter = InstallBytes(m_install);
        for (const auto& [name, bytes] : installAfter)
            if (!installBefore.count(name) || installBefore.at(name) != bytes)
                changed.push_back(name);
        for (const auto& [name, bytes] : installBefore)
            if (!installAfter.count(name))
                changed.push_back(name + " (removed)");
    };
    m_login = {"admin", kPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    const std::vector<std::string> onlyHistory = {"res/history.gcf", "res/history.log"};
    EXPECT_EQ(changed, onlyHistory);
    ExpectOnlyAttempts(oper1Lines(historyBefore), refusals);
}

// "What was seen" 4, by the person's own clicks: an administrator makes the entries (an equipment
// on a collector, two actions, a log format, a collect, a job, an alert), then the profiles box
// by box ("viewers": View on the title rows; "envops": Modify on the equipment list's title and
// its "(all)" row). As oper1 (viewers) New on the equipment, the equipment types, the gateways,
// the collectors, the collects, the jobs and the summaries, and Delete All on the alerts and the
// actions, are each refused before any dialog, page or question, in words that name the list,
// and recorded once as their attempt; the log format opens on a Define page that is read-only
// (Remove Field, Clear All, Pick Line and Save Filter offered to nobody, the line says why) while
// the log is still browsed. Every file of the installation stays as it was but the history.
// oper2 (envops) still edits and saves the existing equipment.
TEST_F(FreshInstall, AViewerIsRefusedNewAndDeleteAllBeforeAnyDialogAndSeesTheFilterReadOnly)
{
    NewEquipment(QStringLiteral("eqhost"));
    NewCollector(QStringLiteral("lab"), QStringLiteral("127.0.0.1"));
    Assign("lab", "eqhost");
    NewMailAction(QStringLiteral("mailact"));
    NewCommandAction(QStringLiteral("cmdact"));
    NewLogFormat(QStringLiteral("ssh"));
    NewCollect(QStringLiteral("live1"));
    NewJob(QStringLiteral("job1"), QStringLiteral("mailact"));
    NewAlert(QStringLiteral("alert1"), QStringLiteral("(NoType)->ssh"), QStringLiteral("mailact"));
    ASSERT_TRUE(m_script.empty());

    // The profiles, box by box, and their members.
    MakeProfile(QStringLiteral("viewers"), {});
    MakeProfile(QStringLiteral("envops"), {QStringLiteral("Equipment List"), QStringLiteral("Equipment List (all)")});
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    MakeMember(QStringLiteral("oper2"), QStringLiteral("envops"));
    ASSERT_TRUE(m_script.empty());
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";

    // ---- oper1 (viewers) ----------------------------------------------------------------
    m_login = {"oper1", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    ASSERT_EQ(m_app->m_profile, "viewers") << Texts();
    // The installation as oper1 finds it once logged in (the login writes the working copies of
    // the trees as the configuration loads them): every file but the history must stay so
    // through the session.
    const std::map<std::string, std::string> installBefore = InstallBytes(m_install);

    const auto words = [](const std::string& what) {
        return "Your profile \"viewers\" does not allow changes to " + what + ".";
    };
    struct Command {
        const char* what;
        std::function<void()> give;
        std::string refusal;
        const char* attempt;
        const char* item;
    };
    const std::vector<Command> commands = {
        {"equipment New", [&] { Select(kEquipment); Toolbar(QStringLiteral("New")); }, words("the equipment"),
         "Create Attempt", "Equipments"},
        {"equipment type New", [&] {
             auto* view = qobject_cast<CEquipListView*>(Select(kEquipment));
             ASSERT_NE(view, nullptr);
             QTest::mouseClick(view->Tabs(), Qt::LeftButton, {}, view->Tabs()->tabRect(1).center());
             Settle();
             Toolbar(QStringLiteral("New"));
         },
         words("the equipment types"), "Create Attempt", "Equipments > Type"},
        {"gateway New", [&] { Select(12); Toolbar(QStringLiteral("New")); }, words("the gateways"), "Create Attempt", "Gateways"},
        {"collector New", [&] { Select(kCollectors); Toolbar(QStringLiteral("New")); }, words("the collectors"),
         "Create Attempt", "Collectors"},
        {"collect New", [&] { Select(kCollects); Toolbar(QStringLiteral("New")); }, words("the collects"),
         "Create Attempt", "Collect"},
        {"job New", [&] {
             auto* view = qobject_cast<CJobLog*>(Select(kJobs));
             ASSERT_NE(view, nullptr);
             Toolbar(QStringLiteral("New"));
             EXPECT_FALSE(view->findChild<JobDefine*>()->isVisible()) << "the job's form is shown";
         },
         words("the jobs"), "Create Attempt", "Jobs"},
        {"summary New", [&] { Select(32); Toolbar(QStringLiteral("New")); }, words("the summaries"), "Create Attempt",
         "Summary"},
        {"alerts Delete All", [&] {
             auto* view = qobject_cast<CAlertRule*>(Select(kAlerts));
             ASSERT_NE(view, nullptr);
             ChooseFromMenu(view->AlertList(), QStringLiteral("alert1"), QStringLiteral("Delete All"));
         },
         words("the alerts"), "Delete Attempt", "(all)"},
        {"actions Delete All", [&] {
             auto* view = qobject_cast<CAlertAction*>(Select(kActions));
             ASSERT_NE(view, nullptr);
             ChooseFromMenu(view->List(), QStringLiteral("mailact"), QStringLiteral("Delete All"));
         },
         words("the actions"), "Delete Attempt", "(all)"},
    };
    size_t refusals = 0;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const size_t dialogsBefore = m_seen.size();
        const size_t historyBefore = Lines(history).size();
        const std::string valuesBefore = ValuesOf(g_god);
        c.give();
        m_script.clear();
        EXPECT_EQ(m_seen.size(), dialogsBefore) << "a dialog opened: " << m_seen.back();
        EXPECT_TRUE(m_prompt.questions.empty()) << "asked: " << ::testing::PrintToString(m_prompt.questions);
        // The refusal is the first and only thing said.
        EXPECT_EQ(Texts(), "[" + c.refusal + "] ");
        const std::vector<std::string> lines = Lines(history);
        std::vector<std::string> added;
        for (size_t i = historyBefore; i < lines.size(); ++i)
            if (lines[i].find("\tviewers:oper1\t") != std::string::npos)
                added.push_back(lines[i]);
        EXPECT_EQ(added.size(), 1u) << ::testing::PrintToString(added);
        if (!added.empty()) {
            EXPECT_NE(added[0].find(std::string("\t") + c.attempt + "\t"), std::string::npos) << added[0];
            EXPECT_NE(added[0].find(std::string("\t") + c.item + "\t"), std::string::npos) << added[0];
        }
        EXPECT_TRUE(ValuesOf(g_god) == valuesBefore) << "the configuration in memory changed";
        ++refusals;
    }

    // The log format: its Define page is read-only, the log still browsed.
    {
        SCOPED_TRACE("log format Define page");
        const std::string log = m_root + "/auth.log";  // the log the administrator picked a line of
        auto* view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(view, nullptr);
        auto* listTabs = view->findChild<QTabBar*>(QStringLiteral("tab1098"));
        ASSERT_NE(listTabs, nullptr);
        QTest::mouseClick(listTabs, Qt::LeftButton, {}, listTabs->tabRect(0).center());
        Settle();
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        const size_t historyBefore = Lines(history).size();
        ClickRow(view->FilterListCtrl(), QStringLiteral("ssh"));
        Toolbar(QStringLiteral("Edit"));
        const int fields = view->Editor().FieldCount();
        ASSERT_GT(fields, 0);
        auto* line = view->findChild<QLabel*>(QStringLiteral("readOnlyReason"));
        ASSERT_NE(line, nullptr) << "no line says why the page is read-only";
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(),
                  "Your profile \"viewers\" does not allow changing the log format \"(NoType)->ssh\".");
        for (int id : {CLogView::IDC_REMOVE_FIELD, CLogView::IDC_CLEAR_ALL, CLogView::IDC_PICK_LINE,
                       CLogView::IDC_PREDEF, CLogView::IDC_ADD_FIELD, CLogView::IDC_MODIFY_FIELD,
                       CLogView::IDC_SAVE_FILTER}) {
            QPushButton* button = view->Button(id);
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString() << " is offered";
            QTest::mouseClick(button, Qt::LeftButton);
            Settle();
        }
        // The field list's Delete key and a double click on a field change nothing either.
        view->FieldList()->selectRow(0);
        view->FieldList()->setFocus();
        QTest::keyClick(view->FieldList(), Qt::Key_Delete);
        Settle();
        EXPECT_EQ(view->Editor().FieldCount(), fields);
        // The log is opened and browsed: its lines are listed (the format's picked line cleared
        // when the question is answered Yes), the page stays read-only, and a double click on a
        // line picks nothing.
        m_nextFile = log;
        Toolbar(QStringLiteral("Open"));
        ASSERT_GT(view->LogModel()->rowCount(), 0) << Texts();
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(), "Your profile \"viewers\" does not allow changing the log formats.");
        const int picked = view->Editor().IsPicked();
        const int kept = view->Editor().FieldCount();
        const QModelIndex first = view->LogModel()->index(1, 1);
        view->LogList()->scrollTo(first);
        QTest::mouseDClick(view->LogList()->viewport(), Qt::LeftButton, {},
                           view->LogList()->visualRect(first).center());
        Settle();
        EXPECT_EQ(view->Editor().IsPicked(), picked);
        EXPECT_EQ(view->Editor().FieldCount(), kept);
        EXPECT_FALSE(view->Button(CLogView::IDC_PICK_LINE)->isEnabled());
        EXPECT_TRUE(m_prompt.questions.empty() ||
                    m_prompt.questions == std::vector<std::string>{"Do you want to clear the selected line ?"})
            << ::testing::PrintToString(m_prompt.questions);
        std::vector<std::string> added;
        const std::vector<std::string> lines = Lines(history);
        for (size_t i = historyBefore; i < lines.size(); ++i)
            if (lines[i].find("\tviewers:oper1\t") != std::string::npos && lines[i].find(" Attempt\t") == std::string::npos)
                added.push_back(lines[i]);
        EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
        EXPECT_EQ(m_prompt.texts, m_prompt.questions) << "said: " << Texts();
    }

    // The log off asks nothing; every file but the history is as it was, and the history holds one
    // attempt for each refusal and no change of oper1.
    std::vector<std::string> changed;
    m_beforeLogin = [&] { changed = ChangedFiles(installBefore, InstallBytes(m_install)); };
    m_saveQuestions = 0;
    m_login = {"oper2", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(10193);
    m_beforeLogin = nullptr;
    EXPECT_EQ(m_saveQuestions, 0);
    const std::vector<std::string> onlyHistory = {"res/history.gcf", "res/history.log"};
    EXPECT_EQ(changed, onlyHistory);
    ExpectOnlyAttempts(HistoryLinesOf(history, "viewers:oper1"), refusals, true);

    // ---- oper2 (envops) -----------------------------------------------------------------
    ASSERT_EQ(m_app->m_profile, "envops") << Texts();
    auto* equipment = qobject_cast<CEquipListView*>(Select(kEquipment));
    ASSERT_NE(equipment, nullptr);
    ClickRow(equipment->EquipmentList(), QStringLiteral("eqhost"));
    Then<CEquipmentDlg>([](CEquipmentDlg& d) {
        EXPECT_TRUE(d.CommentEdit()->isEnabled());
        Type(d.CommentEdit(), QStringLiteral("rack 4"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Edit"));
    EXPECT_TRUE(m_script.empty()) << "the equipment dialog did not show";
    EXPECT_EQ(TextAt(g_god, {"environment", "Equip_List", "eqhost", "Comment"}), "rack 4") << Texts();
    std::ifstream in(ConfigFolder() / "tsr_equip.gcf", std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("str( \"Comment\", 0, superusers:2 ) = \"rack 4\""), std::string::npos) << Texts();
}

// Queries as a profile made after the administrator's: one it holds level 0 on is not listed;
// one it holds View on opens read-only on the Define page, where it is checked and run
// but not changed, and its Delete is refused before the question, once; New gives an editable
// page, and the profile's own query opens editable again.
TEST_F(FreshInstall, AQueryTheProfileMayOnlyViewOpensReadOnlyAndNewIsEditable)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewQuery(QStringLiteral("adminq"));
    NewQuery(QStringLiteral("hiddenq"));
    MakeProfile(QStringLiteral("qops"), {}, true);
    MakeMember(QStringLiteral("oper3"), QStringLiteral("qops"));
    ASSERT_TRUE(m_script.empty());
    // The rights list has no box for queries: View on one and level 0 on another come with a
    // configuration that holds them (written here as the administrator's session saves it at log
    // off).
    GodNode* requester = g_god.find_child("requester");
    ASSERT_NE(requester, nullptr);
    ASSERT_NE(requester->find_child("adminq"), nullptr);
    ASSERT_NE(requester->find_child("hiddenq"), nullptr);
    requester->find_child("adminq")->set_right("qops", 1);
    requester->find_child("hiddenq")->set_right("qops", 0);

    m_login = {"oper3", kOperatorPassword};
    m_loginAttempts = 0;
    FrameCommand(cmd::ID_CONF_LOGOFF);
    ASSERT_EQ(m_app->m_profile, "qops") << Texts();
    const GodNode* adminq = Path(g_god, {"requester", "adminq"});
    ASSERT_NE(adminq, nullptr);
    ASSERT_EQ(conf_LevelOf(*adminq, "qops"), 1);
    const std::string adminqBefore = ValuesOf(*adminq);
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const size_t historyBefore = Lines(history).size();
    m_prompt.texts.clear();
    m_prompt.questions.clear();

    auto* view = qobject_cast<CQueryView*>(Select(kRequester));
    ASSERT_NE(view, nullptr);
    EXPECT_GE(RowOf(view->QueryList(), QStringLiteral("adminq")), 0);
    EXPECT_LT(RowOf(view->QueryList(), QStringLiteral("hiddenq")), 0) << "a query the profile holds no right on is listed";

    // Edit: the Define page read-only, with the line that says why.
    ClickRow(view->QueryList(), QStringLiteral("adminq"));
    Toolbar(QStringLiteral("Edit"));
    ASSERT_EQ(view->CurrentTab(), 1);
    QWidget* define = view->DefinePage();
    ASSERT_NE(define, nullptr);
    EXPECT_TRUE(IsFormReadOnly(*define));
    ASSERT_NE(ReadOnlyLine(*define), nullptr);
    EXPECT_TRUE(ReadOnlyLine(*define)->isVisible());
    EXPECT_EQ(ReadOnlyLine(*define)->text().toStdString(),
              "Your profile \"qops\" does not allow changing the query \"adminq\".");
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();

    // Typing, the statement buttons, a field of the format and the statements' cells change nothing.
    EXPECT_EQ(view->NameEdit()->text(), QStringLiteral("adminq"));
    view->NameEdit()->setFocus();
    QTest::keyClicks(view->NameEdit(), QStringLiteral("x"));
    EXPECT_EQ(view->NameEdit()->text(), QStringLiteral("adminq"));
    for (const char* button : {"Move Up", "Move Down", "Remove Selected", "Remove All"}) {
        auto* b = define->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        EXPECT_FALSE(b->isEnabled()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QTableWidget* statements = view->StatementList();
    ASSERT_EQ(statements->rowCount(), 1);
    const size_t dialogsBefore = m_seen.size();
    for (int column : {0, 1, 6}) {
        const QRect cell = statements->visualRect(statements->model()->index(0, column));
        QTest::mouseClick(statements->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(statements->viewport(), Qt::LeftButton, {}, cell.center());
        Settle();
    }
    for (QListWidget* list : define->findChildren<QListWidget*>())
        if (list != view->FilterList() && list->count() > 0)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    Settle();
    EXPECT_EQ(statements->rowCount(), 1);
    EXPECT_EQ(m_seen.size(), dialogsBefore) << "a statement dialog opened";
    EXPECT_TRUE(m_stray.empty()) << ::testing::PrintToString(m_stray);
    EXPECT_TRUE(m_prompt.texts.empty()) << Texts();

    // Save is not offered; Check and Apply are, and change nothing.
    bool saveOffered = true;
    for (QAction* a : m_frame->ToolBarSlot(2)->actions())
        if (a->text().remove('&').trimmed() == QStringLiteral("Save"))
            saveOffered = a->isEnabled();
    EXPECT_FALSE(saveOffered);
    Press(*define, QStringLiteral("Check"));
    EXPECT_EQ(LastText(), "Query syntax is valid");
    // (The run's first dialog, which names the source of a query on any source, is cancelled.)
    const size_t seenBefore = m_seen.size();
    Toolbar(QStringLiteral("Apply"));
    EXPECT_TRUE(PumpUntil([&] { return m_seen.size() > seenBefore || !m_stray.empty(); })) << Texts();
    m_stray.clear();

    // Delete from the list: refused before its question.
    QTabBar* tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    Settle();
    ClickRow(view->QueryList(), QStringLiteral("adminq"));
    m_prompt.texts.clear();
    Toolbar(QStringLiteral("Delete"));
    EXPECT_EQ(Texts(), "[Your profile \"qops\" does not allow changes to the query \"adminq\".] ");
    EXPECT_TRUE(m_prompt.questions.empty()) << ::testing::PrintToString(m_prompt.questions);
    adminq = Path(g_god, {"requester", "adminq"});
    ASSERT_NE(adminq, nullptr);
    EXPECT_EQ(ValuesOf(*adminq), adminqBefore);

    // New: an editable page again, and the profile's own query is saved and opens editable.
    Toolbar(QStringLiteral("New"));
    EXPECT_EQ(view->CurrentTab(), 1);
    EXPECT_FALSE(IsFormReadOnly(*define));
    EXPECT_FALSE(ReadOnlyLine(*define)->isVisible());
    EXPECT_TRUE(view->NameEdit()->isEnabled());
    NewQuery(QStringLiteral("mine"));
    ClickRow(view->QueryList(), QStringLiteral("mine"));
    Toolbar(QStringLiteral("Edit"));
    EXPECT_EQ(view->NameEdit()->text(), QStringLiteral("mine"));
    EXPECT_FALSE(IsFormReadOnly(*define));
    EXPECT_TRUE(define->findChild<QPushButton*>(QStringLiteral("Remove All"))->isEnabled());

    // The history of oper3: the refused Delete once, as its attempt, and the own query made.
    std::vector<std::string> oper3;
    const std::vector<std::string> lines = Lines(history);
    for (size_t i = historyBefore; i < lines.size(); ++i)
        if (lines[i].find("\tqops:oper3\t") != std::string::npos)
            oper3.push_back(lines[i]);
    ASSERT_EQ(oper3.size(), 2u) << ::testing::PrintToString(oper3);
    EXPECT_NE(oper3[0].find(" Attempt\t"), std::string::npos) << oper3[0];
    EXPECT_NE(oper3[0].find("adminq"), std::string::npos) << oper3[0];
    EXPECT_EQ(oper3[1].find(" Attempt\t"), std::string::npos) << oper3[1];
    EXPECT_NE(oper3[1].find("mine"), std::string::npos) << oper3[1];
}

namespace {

// The text of a file, empty when there is none.
std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of `lines` whose action (the third cell) is `action` and whose item names `item`.
std::vector<std::string> WithAction(const std::vector<std::string>& lines, const std::string& action,
                                    const std::string& item)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find("\t" + action + "\t" + item + "\t") != std::string::npos)
            found.push_back(line);
    return found;
}

}  // namespace

// A stored query saved by a profile other than "superusers" (one made before the query list was
// filled, one made after the entries) is written to tsr_requester.gcf with the levels its making
// gives, recorded as created once written, and still listed after logging off and in again.
TEST_F(FreshInstall, AQueryAnyProfileSavesIsWrittenAndKeptAfterLoggingInAgain)
{
    NewLogFormat(QStringLiteral("ssh"));
    NewQuery(QStringLiteral("adminq"));
    MakeProfile(QStringLiteral("viewers"), {}, true);
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    ASSERT_TRUE(m_script.empty());
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const fs::path queries = ConfigFolder() / "tsr_requester.gcf";

    struct Maker {
        const char* login;
        const char* profile;
        const char* query;
    };
    for (const Maker& maker : {Maker{"oper1", "viewers", "q2viewer"}, Maker{"ana1", "analysts", "q3analyst"}}) {
        SCOPED_TRACE(maker.login);
        if (std::string(maker.login) == "ana1") {
            // A profile made after the entries, by the administrator.
            m_login = {"admin", kPassword};
            m_loginAttempts = 0;
            FrameCommand(cmd::ID_CONF_LOGOFF);
            ASSERT_EQ(m_app->m_profile, "superusers") << Texts();
            MakeProfile(QStringLiteral("analysts"), {});
            MakeMember(QStringLiteral("ana1"), QStringLiteral("analysts"));
            ASSERT_TRUE(m_script.empty());
        }
        m_login = {maker.login, kOperatorPassword};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
        ASSERT_EQ(m_app->m_profile, maker.profile) << Texts();
        const size_t historyBefore = Lines(history).size();
        m_prompt.texts.clear();

        // Requester > New, a name, the source, one statement, Save.
        NewQuery(QString::fromLatin1(maker.query));
        for (const std::string& text : m_prompt.texts)
            EXPECT_EQ(text.find("does not allow"), std::string::npos) << text;
        const std::string who = std::string(maker.profile) + ":" + maker.login;
        const std::vector<std::string> made = HistoryLinesOf(history, who, historyBefore);
        EXPECT_EQ(WithAction(made, "Create", maker.query).size(), 1u) << ::testing::PrintToString(made);
        // Written with the maker's level and the administrators'.
        GodNode stored;
        ASSERT_TRUE(god_load(queries.string(), stored)) << FileText(queries);
        const GodNode* query = Path(stored, {maker.query});
        ASSERT_NE(query, nullptr) << FileText(queries);
        EXPECT_EQ(query->rights().count(maker.profile) ? query->rights().at(maker.profile) : -1, 2);
        EXPECT_EQ(query->rights().count("superusers") ? query->rights().at("superusers") : -1, 2);
        EXPECT_EQ(TextAt(stored, {maker.query, "source"}), "[ANY] ") << FileText(queries);
        stored.clear();

        // Log off, log in: the query is still there, ready to be changed by its maker.
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
        ASSERT_EQ(m_app->m_profile, maker.profile) << Texts();
        auto* view = qobject_cast<CQueryView*>(Select(kRequester));
        ASSERT_NE(view, nullptr);
        EXPECT_GE(RowOf(view->QueryList(), QString::fromLatin1(maker.query)), 0) << Texts();
        ASSERT_NE(Path(g_god, {"requester", maker.query}), nullptr);
        EXPECT_EQ(conf_LevelOf(*Path(g_god, {"requester", maker.query}), maker.profile), 2);
    }
}

// Results saved as summaries or charts from a result tab pass the check of their lists' New: a
// profile that may only view them is refused at Save before its name is looked at, in the
// gate's words, recorded once as the attempt, and nothing is written, listed or recorded as made;
// the administrator's summary and chart are written, listed and recorded as made.
TEST_F(FreshInstall, AResultIsSavedAsASummaryOrAChartOnlyByAProfileThatMayAddToTheList)
{
    NewLogFormat(QStringLiteral("ssh"));
    MakeProfile(QStringLiteral("viewers"), {}, true);
    MakeMember(QStringLiteral("oper1"), QStringLiteral("viewers"));
    ASSERT_TRUE(m_script.empty());
    const fs::path history = fs::path(m_app->ResultPath) / "history.log";
    const fs::path summaries = fs::path(m_app->ResultPath) / "Summaries";
    const fs::path charts = fs::path(m_app->ResultPath) / "Charts";
    const QString log = QString::fromStdString(m_root + "/auth.log");

    struct Person {
        const char* login;
        const char* password;
        const char* profile;
        bool may;
    };
    for (const Person& person : {Person{"oper1", kOperatorPassword, "viewers", false},
                                 Person{"admin", kPassword, "superusers", true}}) {
        SCOPED_TRACE(person.login);
        m_login = {person.login, person.password};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
        ASSERT_EQ(m_app->m_profile, person.profile) << Texts();
        const std::string summary = std::string("s_") + person.login;
        const std::string chart = std::string("c_") + person.login;
        const std::string who = std::string(person.profile) + ":" + person.login;
        const std::string refusal = "Your profile \"" + std::string(person.profile) + "\" does not allow changes to ";

        // The stored format applied to the log: a read.
        auto* logView = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(logView, nullptr);
        Choose(logView->FilterCombo(), QStringLiteral("(NoType)->ssh"));
        Then<CApplyFilterOptionsDlg>([log](CApplyFilterOptionsDlg& o) {
            Type(o.LogFileEdit(), log);
            for (QCheckBox* box : {o.DisplayBox(), o.GraphBox()})
                if (!box->isChecked())
                    Click(box);
            Press(o, QStringLiteral("OK"));
        });
        Then<CApplyFilterDlg>([](CApplyFilterDlg& p) {
            ASSERT_TRUE(PumpUntil([&] { return p.Completed(); }, 60000));
            Click(p.OkButton());
        });
        Click(logView->Button(CLogView::IDC_APPLY));
        ASSERT_TRUE(m_script.empty()) << Texts();
        const size_t historyBefore = Lines(history).size();
        m_prompt.texts.clear();
        m_prompt.questions.clear();

        // The result tab's Summary: a name, the fields, Add, Save.
        size_t said = m_prompt.texts.size();
        Then<CSummaryDlg>([summary](CSummaryDlg& d) {
            Type(d.NameBox(), QString::fromStdString(summary));
            Press(d, QStringLiteral("Add All"));
            ASSERT_GT(d.TupleListCtrl()->topLevelItemCount(), 0);
            Press(d, QStringLiteral("Save"));
            if (d.isVisible())
                d.reject();
        });
        if (person.may)
            Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) {
                EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000));
            });
        Click(logView->Button(CLogView::IDC_SUMMARY));
        EXPECT_TRUE(m_script.empty()) << Texts();
        if (person.may) {
            EXPECT_TRUE(fs::exists(summaries / summary / "sum.gcf")) << Texts();
            auto* view = qobject_cast<CSummary*>(Select(kSummary));
            ASSERT_NE(view, nullptr);
            EXPECT_GE(RowOf(view->SummaryList(), QString::fromStdString(summary)), 0);
        } else {
            ASSERT_GT(m_prompt.texts.size(), said);
            EXPECT_EQ(m_prompt.texts[said], refusal + "the summary \"" + summary + "\".") << Texts();
            EXPECT_FALSE(fs::exists(summaries / summary)) << Texts();
        }
        std::vector<std::string> lines = HistoryLinesOf(history, who, historyBefore);
        EXPECT_EQ(WithAction(lines, person.may ? "Create" : "Create Attempt", summary).size(), 1u)
            << ::testing::PrintToString(lines);
        EXPECT_TRUE(WithAction(lines, "Create", summary).size() == (person.may ? 1u : 0u))
            << ::testing::PrintToString(lines);

        // The result tab's View Graph: a name, a field, Add, Save.
        Select(kFilters);
        said = m_prompt.texts.size();
        const size_t chartHistory = Lines(history).size();
        Then<CViewGraphDlg>([chart](CViewGraphDlg& d) {
            QTreeWidget* fields = d.FieldList();
            ASSERT_GT(fields->topLevelItemCount(), 0);
            QTreeWidgetItem* first = fields->topLevelItem(0);
            QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(first).center());
            Press(d, QStringLiteral("Add >>"));
            Type(d.NameBox(), QString::fromStdString(chart));
            Press(d, QStringLiteral("Save"));
            if (d.isVisible())
                d.reject();
        });
        Click(logView->Button(CLogView::IDC_VIEW_GRAPH));
        EXPECT_TRUE(m_script.empty()) << Texts();
        lines = HistoryLinesOf(history, who, chartHistory);
        auto* window = qobject_cast<CViewChart*>(Select(kChart));
        ASSERT_NE(window, nullptr);
        if (person.may) {
            EXPECT_TRUE(fs::exists(charts / chart / "Chart.gcf")) << Texts();
            EXPECT_GE(RowOf(window->ChartList(), QString::fromStdString(chart)), 0);
            EXPECT_EQ(WithAction(lines, "Create", chart).size(), 1u) << ::testing::PrintToString(lines);
        } else {
            ASSERT_GT(m_prompt.texts.size(), said);
            EXPECT_EQ(m_prompt.texts[said], refusal + "the charts.") << Texts();
            EXPECT_FALSE(fs::exists(charts / chart)) << Texts();
            EXPECT_LT(RowOf(window->ChartList(), QString::fromStdString(chart)), 0);
            EXPECT_EQ(window->Charts().FindChart(chart), -1) << "a chart that was not written is shown";
            EXPECT_TRUE(WithAction(lines, "Create", chart).empty()) << ::testing::PrintToString(lines);
            EXPECT_EQ(WithAction(lines, "Create Attempt", chart).size(), 1u) << ::testing::PrintToString(lines);
        }
        // Every refusal came before any question.
        if (!person.may) {
            EXPECT_TRUE(m_prompt.questions.empty()) << ::testing::PrintToString(m_prompt.questions);
        }
    }
}
