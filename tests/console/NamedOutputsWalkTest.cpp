// Every command that writes a file a person names, by the clicks a person makes on a fresh
// installation, given as its output each file the console shows, reads or keeps: the log of the
// Filter Result tab shown, an input of the command's own run, the installation's users file, and
// a hard link and a symbolic link to each. Every one is refused with the path and why, and the
// file keeps every byte; the same command given a free name writes it.
// (A job's source, written by a Tool step of the same job: tests/console/jobs.)

#include "tests/console/FreshInstallFixture.h"

#include "console/admin/ui/CImportExportDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/frame/ui/ProgressDlgBase.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/tools/ui/CMergeToolsView.h"
#include "tests/console/tools/ToolTestSupport.h"

#include <QPushButton>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using namespace fresh_install;

namespace {

enum MoreSlots : int { kTools = 19 };

class NamedOutputsWalk : public FreshInstall {
protected:
    // The format "ssh" made from auth.log, applied to work.log with the lines shown and the
    // field values kept: the Filter Result tab of work.log.
    void ShowTheResultOfWorkLog()
    {
        m_work = fs::path(m_root) / "work.log";
        {
            std::ofstream out(m_work, std::ios::binary);
            for (int i = 0; i < 300; ++i)
                out << "Dec 13 10:" << (10 + i / 60) << ":" << (10 + i % 50) << " gate sshd[" << (400 + i)
                    << "]: Failed password for root from 10.0.0." << (i % 7 + 1) << " port " << (50000 + i)
                    << " ssh2\n";
        }
        NewLogFormat(QStringLiteral("ssh"));
        m_view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(m_view, nullptr);
        const QString log = QString::fromStdString(m_work.string());
        ApplyFromDefineTab(*m_view, [log](CApplyFilterOptionsDlg& o) {
            Type(o.LogFileEdit(), log);
            if (!o.DisplayBox()->isChecked())
                Click(o.DisplayBox());
            if (!o.GraphBox()->isChecked())   // the field values kept, for Save Fields
                Click(o.GraphBox());
        });
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // The result tab of work.log shown, with its lines or its field values.
    void BackToTheResult(bool fields)
    {
        m_view = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(ShowFilterResultTab(*m_view));
        auto* button = m_view->Button(fields ? CLogView::IDC_DATA_MAPPING : CLogView::IDC_ALL_LINES);
        ASSERT_NE(button, nullptr);
        if (button->isEnabled())   // not the view shown already
            Click(button);
    }

    // Progress dialogs run to their end; an offer to add the file written as a reference log is
    // counted and declined; any other dialog is closed.
    void AnswerTheRest()
    {
        m_unscripted = [this](QDialog& d) {
            if (auto* analysis = dynamic_cast<AnalysisProgressDlg*>(&d)) {
                Show(*analysis);
                PumpUntil([&] { return !analysis->isVisible(); }, 60000);
                return analysis->result();
            }
            if (auto* progress = dynamic_cast<ProgressDlgBase*>(&d)) {
                Show(*progress);
                PumpUntil([&] { return !progress->isVisible() || progress->result() != QDialog::Rejected ||
                                       progress->CancelButton()->text() == QStringLiteral("OK"); },
                          20000);
                if (progress->isVisible())
                    Click(progress->CancelButton());
                return progress->result();
            }
            if (dynamic_cast<CLogNewDlg*>(&d))
                ++m_offers;
            d.reject();
            return d.result();
        };
    }

    // The Tools view's Merge page.
    CMergeToolsView* MergePage()
    {
        auto* tools = qobject_cast<CMainToolsView*>(Select(kTools));
        EXPECT_NE(tools, nullptr);
        if (!tools)
            return nullptr;
        QTabBar* tabs = tools->TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainToolsView::PageMerge).center());
        Settle();
        return tools->MergeView();
    }

    fs::path m_work;
    CLogView* m_view = nullptr;
    int m_offers = 0;
};

struct Command {
    const char* name;
    std::function<fs::path()> input;   // a file the command's own run reads
    std::function<void(const fs::path&)> write;
};

// The bytes and the inode of a file (not followed when it is a link).
struct Snapshot {
    std::string bytes;
    bool link = false;
    ino_t inode = 0;
};
Snapshot Take(const fs::path& path)
{
    Snapshot s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        s.link = S_ISLNK(st.st_mode);
        s.inode = st.st_ino;
    }
    s.bytes = tooltest::ReadAll(path);
    return s;
}

TEST_F(NamedOutputsWalk, NoOutputCommandReplacesAFileTheConsoleShowsReadsOrKeeps)
{
    ASSERT_NO_FATAL_FAILURE(ShowTheResultOfWorkLog());
    AnswerTheRest();
    const fs::path root = m_root;
    const fs::path users = ConfigFolder() / "tsr_users.gcf";
    const fs::path main = ConfigFolder() / "TessaronConfiguration.gcf";
    // Import/Export's From and To: copies of the main configuration.
    fs::copy_file(main, root / "from.gcf");
    fs::copy_file(main, root / "to.gcf");
    // The Merge page's folder of parts.
    fs::create_directories(root / "parts");
    tooltest::WriteAll(root / "parts" / "p1.log", "part 1\n");
    tooltest::WriteAll(root / "parts" / "p2.log", "part 2\n");

    const Command commands[] = {
        {"Filter Result > Save (matched results)", [this]() { return m_work; },
         [this](const fs::path& target) {
             ASSERT_NO_FATAL_FAILURE(BackToTheResult(false));
             m_nextFile = target.string();
             ToolbarCommand(32851);
         }},
        {"Data Mapping > Save > Save Fields to File", [this]() { return m_work; },
         [this](const fs::path& target) {
             ASSERT_NO_FATAL_FAILURE(BackToTheResult(true));
             Then<CSaveFieldsDlg>([this, target](CSaveFieldsDlg& d) {
                 Press(d, QStringLiteral("Add All >>>"));
                 ASSERT_GT(d.SelectedList()->topLevelItemCount(), 0);
                 m_nextFile = target.string();
                 Press(d, QStringLiteral("Save"));
                 if (d.isVisible())
                     Press(d, QStringLiteral("Cancel"));   // refused: the fields stay picked
             });
             ToolbarCommand(32851);
         }},
        {"File > Import/Export > Save As", [this]() { return fs::path(m_root) / "from.gcf"; },
         [this](const fs::path& target) {
             Then<CImportExportDlg>([this, target](CImportExportDlg& d) {
                 m_nextFile = (fs::path(m_root) / "from.gcf").string();
                 Click(d.findChild<QPushButton*>(QStringLiteral("browseSource")));
                 ASSERT_EQ(d.SourceFileBox()->currentText(), QStringLiteral("from.gcf")) << Texts();
                 m_nextFile = (fs::path(m_root) / "to.gcf").string();
                 Click(d.findChild<QPushButton*>(QStringLiteral("browseDestination")));
                 ASSERT_EQ(d.DestinationFileBox()->currentText(), QStringLiteral("to.gcf")) << Texts();
                 m_nextFile = target.string();
                 Click(d.findChild<QPushButton*>(QStringLiteral("save")));
                 d.reject();
             });
             FrameCommand(cmd::ID_IMPORT_EXPORT);
         }},
        {"File > Archive > Configuration",
         [this]() { return ConfigFolder() / "TessaronConfiguration.gcf"; },
         [this](const fs::path& target) {
             m_nextFile = target.string();
             FrameCommand(cmd::ID_ARCHIVE_CONFIGURATION);
         }},
        {"File > Archive > History", [this]() { return fs::path(m_install) / "res" / "history.log"; },
         [this](const fs::path& target) {
             m_nextFile = target.string();
             FrameCommand(cmd::ID_ARCHIVE_HISTORY);
         }},
        {"Tools > Merge (ANY of a folder)", [this]() { return fs::path(m_root) / "parts" / "p1.log"; },
         [this](const fs::path& target) {
             CMergeToolsView* merge = MergePage();
             ASSERT_NE(merge, nullptr);
             Type(merge->NameField(), QStringLiteral("joined"));
             Type(merge->OutputField(), QString::fromStdString(target.string()));
             QCheckBox* any = merge->AnyBox();
             if (!any->isChecked())
                 QTest::mouseClick(any, Qt::LeftButton, {}, QPoint(any->height() / 2, any->height() / 2));
             ASSERT_TRUE(any->isChecked());
             Type(merge->SourceField(), QString::fromStdString((fs::path(m_root) / "parts").string()));
             QSignalSpy ended(merge, &ToolView::RunEnded);
             ToolbarCommand(30039);   // Run
             if (merge->IsToolRunning())
                 ASSERT_TRUE(ended.wait(20000));
             Settle();
         }},
    };

    int made = 0;
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const fs::path input = command.input();
        ASSERT_TRUE(fs::is_regular_file(input)) << input;
        // The targets: each protected file, a hard link and a symbolic link to it.
        std::vector<fs::path> targets;
        for (const fs::path& file : {m_work, input, users}) {
            const std::string n = std::to_string(made++);
            const fs::path hard = root / ("hard-" + n + file.extension().string());
            const fs::path soft = root / ("soft-" + n + file.extension().string());
            ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0) << file;
            fs::create_symlink(file, soft);
            for (const fs::path& t : {file, hard, soft})
                if (std::find(targets.begin(), targets.end(), t) == targets.end())
                    targets.push_back(t);
        }
        for (const fs::path& target : targets) {
            SCOPED_TRACE(target.string());
            std::map<fs::path, Snapshot> before;
            for (const fs::path& kept : {m_work, input, users, main, target})
                before[kept] = Take(kept);
            m_prompt.texts.clear();
            m_offers = 0;
            ASSERT_NO_FATAL_FAILURE(command.write(target));
            EXPECT_TRUE(m_script.empty()) << Texts();
            m_script.clear();
            for (const auto& [kept, snapshot] : before) {
                const Snapshot now = Take(kept);
                EXPECT_EQ(now.bytes, snapshot.bytes) << kept << " changed";
                EXPECT_EQ(now.link, snapshot.link) << kept;
                EXPECT_EQ(now.inode, snapshot.inode) << kept << " was replaced";
            }
            // The words name the target and why (Import/Export names the accounts file in its own words).
            bool said = false;
            for (const std::string& text : m_prompt.texts)
                said = said || (text.find(target.string() + " (") != std::string::npos ||
                                text.find(target.string() + "\": ") != std::string::npos ||
                                text.find(target.string() + ": ") != std::string::npos ||
                                text.find("would overwrite the input file " + target.string()) != std::string::npos ||
                                text == AccountsFileRefusal(target));
            EXPECT_TRUE(said) << "no word naming the target and why: " << Texts();
            EXPECT_EQ(m_offers, 0) << "a refused file is offered as a reference log";
        }
        // The same command writes a file at a free name.
        const fs::path free = root / ("free-" + std::to_string(made++) + ".out");
        m_prompt.texts.clear();
        ASSERT_NO_FATAL_FAILURE(command.write(free));
        m_script.clear();
        // A save's worker may end after the command returns: its file is put in place whole.
        for (int wait = 0; wait < 400 && !fs::is_regular_file(free); ++wait)
            QTest::qWait(50);
        EXPECT_TRUE(fs::is_regular_file(free)) << Texts();
        EXPECT_GT(tooltest::ReadAll(free).size(), 0u) << Texts();
    }
}

}  // namespace
