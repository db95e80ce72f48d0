// File > Restore > Configuration chosen by clicks on the menu bar of a fresh installation while a
// format's results are open: a cancelled dialog, a damaged file and every other file of the
// installation (the users file, each tree's own file) leave the Filter Result tab, its lines,
// Current Filter, the view shown and the files of cfg/ as they were.

#include "tests/console/FreshInstallFixture.h"

#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "tests/console/tools/ToolTestSupport.h"

#include <algorithm>
#include <map>
#include <sstream>

using namespace fresh_install;

namespace {

class RestoreByClicks : public FreshInstall {
protected:
    // The entries of the menu bar's `path` clicked one after the other: the top menu, each
    // submenu, the last entry chosen.
    void ClickMenu(const QStringList& path)
    {
        m_watchdog.stop();
        QMenuBar* bar = m_frame->menuBar();
        auto find = [](const QList<QAction*>& actions, const QString& text) -> QAction* {
            for (QAction* a : actions)
                if (QString(a->text()).remove('&').trimmed() == text)
                    return a;
            return nullptr;
        };
        QAction* top = find(bar->actions(), path.front());
        ASSERT_NE(top, nullptr) << path.front().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        QMenu* menu = top->menu();
        ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 5000)) << path.front().toStdString();
        for (int i = 1; i < path.size(); ++i) {
            QAction* a = find(menu->actions(), path[i]);
            ASSERT_NE(a, nullptr) << path[i].toStdString();
            ASSERT_TRUE(a->isEnabled()) << path[i].toStdString();
            const QPoint at = menu->actionGeometry(a).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            if (a->menu()) {
                menu = a->menu();
                ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 5000)) << path[i].toStdString();
            }
        }
        Settle();
        m_watchdog.start();
    }

    // The format "ssh" made from auth.log and applied to it from the Define tab, the results
    // displayed: the Filter Result tab is shown.
    CLogView* ApplyTheFormatToItsLog()
    {
        NewLogFormat(QStringLiteral("ssh"));
        auto* logView = qobject_cast<CLogView*>(Select(kFilters));
        EXPECT_NE(logView, nullptr);
        if (!logView)
            return nullptr;
        const QString log = QString::fromStdString(m_root + "/auth.log");
        ApplyFromDefineTab(*logView, [log](CApplyFilterOptionsDlg& o) {
            Type(o.LogFileEdit(), log);
            if (!o.DisplayBox()->isChecked())
                Click(o.DisplayBox());
        });
        return logView;
    }

    // What the person sees of the log view: its tabs, the tab shown, the first result line and
    // Current Filter.
    static std::vector<std::string> Seen(CLogView& view)
    {
        std::vector<std::string> seen;
        for (int i = 0; i < view.TabBar()->count(); ++i)
            seen.push_back(view.TabBar()->tabText(i).toStdString());
        seen.push_back("shown: " + view.TabBar()->tabText(view.TabBar()->currentIndex()).toStdString());
        seen.push_back("line: " + view.HitLines()->model()->index(0, 1).data().toString().toStdString());
        seen.push_back("filter: " + view.FilterCombo()->currentText().toStdString());
        return seen;
    }
};

} // namespace

TEST_F(RestoreByClicks, ACancelOrADamagedFileLeavesTheOpenResultsAsTheyWere)
{
    CLogView* logView = ApplyTheFormatToItsLog();
    ASSERT_NE(logView, nullptr);
    ASSERT_TRUE(ShowFilterResultTab(*logView));
    const std::vector<std::string> before = Seen(*logView);
    ASSERT_NE(before[before.size() - 2], "line: ");
    const std::string mainBefore = tooltest::ReadAll(ConfigFolder() / "TessaronConfiguration.gcf");

    const fs::path damaged = fs::path(m_root) / "damaged.gcf";
    {
        std::ofstream out(damaged, std::ios::binary);
        out << "smp( \"process\", 1 ) {\r\n\tint( \"answer\", 42 )\r\n";   // cut before its end
    }
    struct Case {
        const char* what;
        std::string chosen;   // empty: the dialog is cancelled
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"cancelled", {}, {}},
        {"a damaged file", damaged.string(), {"Error loading configuration."}},
    };
    std::vector<FileDialogRequest> dialogs;
    std::string chosen;
    InstallFileDialogHook([&](const FileDialogRequest& r) -> std::optional<QString> {
        dialogs.push_back(r);
        if (chosen.empty())
            return std::nullopt;
        return QString::fromStdString(chosen);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompt.texts.clear();
        dialogs.clear();
        chosen = c.chosen;
        ClickMenu({QStringLiteral("File"), QStringLiteral("Restore"), QStringLiteral("Configuration")});
        ASSERT_EQ(dialogs.size(), 1u) << "the Open dialog was not shown";
        EXPECT_EQ(dialogs[0].caption, QStringLiteral("Open"));
        ASSERT_EQ(m_prompt.texts.size(), c.said.size()) << Texts();
        for (size_t i = 0; i < c.said.size(); ++i) {
            EXPECT_EQ(m_prompt.texts[i].rfind(c.said[i], 0), 0u) << m_prompt.texts[i];
            EXPECT_NE(m_prompt.texts[i].find("Nothing was restored"), std::string::npos) << m_prompt.texts[i];
        }
        EXPECT_EQ(m_frame->RightView(), logView);
        EXPECT_EQ(Seen(*logView), before);
        EXPECT_EQ(tooltest::ReadAll(ConfigFolder() / "TessaronConfiguration.gcf"), mainBefore);
    }
}

namespace {

// Every file under `folder` with its bytes, by its path under it.
std::map<std::string, std::string> FilesUnder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = tooltest::ReadAll(entry.path());
    return files;
}

} // namespace

// File > Restore > Configuration given each of the installation's other files, copied out of cfg/
// as a person would pick them from an archive folder (the users file, each tree's own file, the
// fields list), and the main file cut short: each is refused before anything is asked, naming the
// file and what it holds, its error line said once; every file of cfg/ keeps its bytes, and the
// Filter Result tab, its lines and Current Filter are as they were.
TEST_F(RestoreByClicks, EveryOtherFileOfTheInstallationIsRefusedAndChangesNothing)
{
    CLogView* logView = ApplyTheFormatToItsLog();
    ASSERT_NE(logView, nullptr);
    ASSERT_TRUE(ShowFilterResultTab(*logView));
    const std::vector<std::string> before = Seen(*logView);
    const fs::path picked = fs::path(m_root) / "picked";
    fs::create_directories(picked);

    struct Case {
        std::string file;   // under cfg/
        std::string said;   // what the refusal says the file holds
    };
    // A tree's own file holds the tree's lists at its root; the requester's is empty on a fresh
    // installation.
    std::vector<Case> cases = {
        {"tsr_users.gcf", "it holds user accounts (a users file such as tsr_users.gcf), not a configuration"},
        {"Fields.gcf", "it holds none of the trees of a configuration"},
        {"tsr_requester.gcf", "it holds none of the trees of a configuration"}};
    const std::pair<const char*, const char*> trees[] = {
        {"tsr_job.gcf", "process"}, {"tsr_equip.gcf", "environment"}, {"tsr_graph.gcf", "graph"},
        {"tsr_alert.gcf", "alert"}, {"tsr_admin.gcf", "admin"},       {"tsr_logs.gcf", "Logs"}};
    for (const auto& [file, tree] : trees)
        cases.push_back({file, std::string("it holds the lists of the tree \"") + tree +
                                   "\" alone (the file of one tree, such as " + file + "), not a whole configuration"});
    for (const Case& c : cases) {
        ASSERT_TRUE(fs::is_regular_file(ConfigFolder() / c.file)) << c.file;
        fs::copy_file(ConfigFolder() / c.file, picked / c.file);
    }
    const std::string main = tooltest::ReadAll(ConfigFolder() / "TessaronConfiguration.gcf");
    {
        std::ofstream out(picked / "cut.gcf", std::ios::binary);
        out << main.substr(0, main.size() / 2);
    }
    cases.push_back({"cut.gcf", ""});

    const std::map<std::string, std::string> cfgBefore = FilesUnder(ConfigFolder());
    std::string chosen;
    InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
        return QString::fromStdString(chosen);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_prompt.texts.clear();
        m_prompt.questions.clear();
        chosen = (picked / c.file).string();
        ClickMenu({QStringLiteral("File"), QStringLiteral("Restore"), QStringLiteral("Configuration")});
        ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
        EXPECT_TRUE(m_prompt.questions.empty()) << Texts();
        const std::string& text = m_prompt.texts[0];
        EXPECT_EQ(text.rfind("Error loading configuration.\n", 0), 0u) << text;
        if (!c.said.empty())
            EXPECT_NE(text.find("\"" + chosen + "\" is not a configuration to restore: " + c.said),
                      std::string::npos)
                << text;
        else
            EXPECT_NE(text.find(chosen), std::string::npos) << text;
        EXPECT_NE(text.find("Nothing was restored: the configuration in use is kept as it is."), std::string::npos)
            << text;
        // No line of the message is said twice.
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
        std::vector<std::string> sorted = lines;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << text;
        EXPECT_EQ(m_frame->RightView(), logView);
        EXPECT_EQ(Seen(*logView), before);
        EXPECT_EQ(FilesUnder(ConfigFolder()), cfgBefore);
    }
}

// One tree's file whose links name entries of the whole configuration (an equipment assigned to a
// collector) does not read on its own: File > Restore > Configuration given it names the file and
// its kind before what the reader said, and changes nothing.
TEST_F(RestoreByClicks, ATreeFileWhoseLinksDoNotReadAloneIsNamedWithItsKind)
{
    NewEquipment(QStringLiteral("fw1"));
    NewCollector(QStringLiteral("col1"), QStringLiteral("127.0.0.1"));
    Assign("col1", "fw1");
    const fs::path picked = fs::path(m_root) / "tsr_equip.gcf";
    fs::copy_file(ConfigFolder() / "tsr_equip.gcf", picked);
    {
        GodNode alone;
        const GodLoadResult read = god_load_report(picked.string(), alone);
        alone.clear();
        ASSERT_FALSE(read.clean()) << "the equipment file reads alone: no link to name another tree";
    }
    const std::map<std::string, std::string> cfgBefore = FilesUnder(ConfigFolder());
    m_prompt.texts.clear();
    InstallFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
        return QString::fromStdString(picked.string());
    });
    ClickMenu({QStringLiteral("File"), QStringLiteral("Restore"), QStringLiteral("Configuration")});
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    const std::string& text = m_prompt.texts[0];
    EXPECT_EQ(text.rfind("Error loading configuration.\n\"" + picked.string() +
                             "\" is not a configuration to restore: it holds the lists of the tree \"environment\" "
                             "alone (the file of one tree, such as tsr_equip.gcf), not a whole configuration.\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Nothing was restored: the configuration in use is kept as it is."), std::string::npos) << text;
    EXPECT_EQ(FilesUnder(ConfigFolder()), cfgBefore);
    EXPECT_NE(Path(g_god, {"environment", "Equip_List", "fw1"}), nullptr);
}
