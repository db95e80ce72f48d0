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
#include "console/tools/ui/CSplitToolsView.h"
#include "console/tools/ui/UnzipToolsView.h"
#include "tests/console/tools/ToolTestSupport.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using namespace fresh_install;

namespace {

enum MoreSlots : int { kEnvironment = 2, kTools = 19 };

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

    // The Tools view's page `page`.
    ToolView* ToolPage(int page)
    {
        auto* tools = qobject_cast<CMainToolsView*>(Select(kTools));
        EXPECT_NE(tools, nullptr);
        if (!tools)
            return nullptr;
        QTabBar* tabs = tools->TabControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        Settle();
        return page == CMainToolsView::PageSplit   ? static_cast<ToolView*>(tools->SplitView())
               : page == CMainToolsView::PageMerge ? static_cast<ToolView*>(tools->MergeView())
                                                   : static_cast<ToolView*>(tools->UnzipView());
    }

    static void SetBox(QCheckBox* box, bool on)
    {
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        EXPECT_EQ(box->isChecked(), on);
    }

    // The inputs of a merge or unzip page, picked with its Add button one by one.
    template <class Page>
    void PickInputs(Page& page, const std::vector<fs::path>& inputs)
    {
        Click(page.Inputs()->RemoveAllButton());
        for (const fs::path& input : inputs) {
            m_prompt.files = {input.string()};
            Click(page.Inputs()->AddButton());
        }
    }

    void Merge(const std::vector<fs::path>& inputs, const fs::path& output, bool deleteSources)
    {
        auto* merge = static_cast<CMergeToolsView*>(ToolPage(CMainToolsView::PageMerge));
        ASSERT_NE(merge, nullptr);
        Type(merge->NameField(), QStringLiteral("joined"));
        SetBox(merge->AnyBox(), false);
        PickInputs(*merge, inputs);
        Type(merge->OutputField(), QString::fromStdString(output.string()));
        SetBox(merge->DeleteBox(), deleteSources);
        ToolbarCommand(30039);
        if (merge->IsToolRunning()) {
            QSignalSpy ended(merge, &ToolView::RunEnded);
            ASSERT_TRUE(ended.wait(30000));
        }
        Settle();
    }

    void Split(const fs::path& source, const fs::path& folder, bool deleteSource)
    {
        auto* split = static_cast<CSplitToolsView*>(ToolPage(CMainToolsView::PageSplit));
        ASSERT_NE(split, nullptr);
        Type(split->NameField(), QStringLiteral("cut"));
        Type(split->SourceField(), QString::fromStdString(source.string()));
        Type(split->OutputDirectoryField(), QString::fromStdString(folder.string()));
        Type(split->OutputNameField(), QStringLiteral("p"));
        Click(split->NumberOfButton());
        split->NumberKind()->setCurrentIndex(0);   // files
        Type(split->NumberField(), QStringLiteral("2"));
        SetBox(split->DeleteBox(), deleteSource);
        ToolbarCommand(30039);
        if (split->IsToolRunning()) {
            QSignalSpy ended(split, &ToolView::RunEnded);
            ASSERT_TRUE(ended.wait(30000));
        }
        Settle();
    }

    void Unzip(const fs::path& archive, const fs::path& folder, bool deleteSource)
    {
        auto* unzip = static_cast<UnzipToolsView*>(ToolPage(CMainToolsView::PageUnzip));
        ASSERT_NE(unzip, nullptr);
        Type(unzip->NameField(), QStringLiteral("open"));
        SetBox(unzip->AnyBox(), false);
        PickInputs(*unzip, {archive});
        Type(unzip->OutputField(), QString::fromStdString(folder.string()));
        SetBox(unzip->DeleteBox(), deleteSource);
        ToolbarCommand(30039);
        if (unzip->IsToolRunning()) {
            QSignalSpy ended(unzip, &ToolView::RunEnded);
            ASSERT_TRUE(ended.wait(30000));
        }
        Settle();
    }

    // Environment > Print, "Print to File (PDF)" named `target` in the print dialog.
    void PrintToFile(const fs::path& target)
    {
        ASSERT_NE(Select(kEnvironment), nullptr);
        Then<QPrintDialog>([target](QPrintDialog& d) {
            d.printer()->setOutputFormat(QPrinter::PdfFormat);
            d.printer()->setOutputFileName(QString::fromStdString(target.string()));
            d.setResult(QDialog::Accepted);
        });
        ToolbarCommand(18306);
        EXPECT_TRUE(m_script.empty()) << Texts();
        m_script.clear();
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
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))   // a pipe is never opened: it would wait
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

// Every command that removes or replaces a file, by clicks on a fresh installation, over the log a
// result tab shows, an installation file, one of its HTML pages, a link to a file of the person's,
// a file of the person's and a named pipe: refused with the path and why, asked (No by default:
// No keeps the file, Yes lets the command go on), or done; every file keeps its bytes and inode
// unless the person said Yes. A split's part and an unzip's entry meet each at the name they
// write: the shown log, the installation file and the page by a hard link there.
TEST_F(NamedOutputsWalk, NoCommandRemovesOrReplacesAFileWithoutAskingNorOneTheConsoleKeeps)
{
    ASSERT_NO_FATAL_FAILURE(ShowTheResultOfWorkLog());
    AnswerTheRest();
    const fs::path root = m_root;
    const fs::path installed = ConfigFolder() / "Fields.gcf";
    const fs::path page = fs::path(m_install) / "html" / "logs.htm";
    ASSERT_TRUE(fs::is_regular_file(page));
    const fs::path victim = root / "victim.log";
    tooltest::WriteAll(victim, "the person's file a link leads to\n");
    tooltest::WriteAll(root / "a.log", "first a\n");
    tooltest::WriteAll(root / "b.log", "first b\n");
    tooltest::WriteAll(root / "source.log", "line 1\nline 2\nline 3\nline 4\n");
    fs::create_directories(root / "out");
    // An archive whose one entry is named as a split's first part.
    const fs::path archive = root / "parts.zip";
    ASSERT_TRUE(tooltest::WriteZip(archive, {{"p_000.log", "the entry\n"}}));

    enum class Kind { Shown, Installed, Page, Link, Mine, Pipe };
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::Shown, "the shown log"}, {Kind::Installed, "an installation file"}, {Kind::Page, "an HTML page"},
        {Kind::Link, "a link"},         {Kind::Mine, "a file of the person's"},   {Kind::Pipe, "a named pipe"},
    };
    int made = 0;
    // The file of `kind` at `name` (a new name; the protected files are met there by a hard link),
    // or the protected file itself when `name` is empty.
    auto place = [&](Kind kind, fs::path name) -> fs::path {
        const std::string n = std::to_string(made++);
        const fs::path original = kind == Kind::Shown ? m_work : kind == Kind::Installed ? installed : page;
        switch (kind) {
        case Kind::Shown:
        case Kind::Installed:
        case Kind::Page:
            if (name.empty())
                return original;
            EXPECT_EQ(::link(original.c_str(), name.c_str()), 0) << name;
            return name;
        case Kind::Link:
            if (name.empty())
                name = root / ("link-" + n + ".log");
            fs::create_symlink(victim, name);
            return name;
        case Kind::Mine:
            if (name.empty())
                name = root / ("mine-" + n + ".log");
            tooltest::WriteAll(name, "the person's own file " + n + "\n");
            return name;
        case Kind::Pipe:
            if (name.empty())
                name = root / ("pipe-" + n + ".log");
            EXPECT_EQ(::mkfifo(name.c_str(), 0600), 0);
            return name;
        }
        return name;
    };
    // A folder of its own whose "p_000.log" is the file of `kind`.
    auto partsFolder = [&](Kind kind) {
        const fs::path folder = root / ("parts-" + std::to_string(made++));
        fs::create_directories(folder);
        return place(kind, folder / "p_000.log");
    };

    struct Command {
        const char* name;
        std::function<fs::path(Kind)> target;   // the file the command is to remove or replace
        std::function<void(const fs::path&)> run;
        bool removes;
    };
    const Command commands[] = {
        {"Tools > Merge, Delete Source File(s) After Processing", [&](Kind k) { return place(k, {}); },
         [&](const fs::path& t) {
             tooltest::WriteAll(root / "b.log", "first b\n");
             Merge({t, root / "b.log"}, root / "out" / ("merged-" + std::to_string(made++) + ".log"), true);
         },
         true},
        {"Tools > Split, Delete Source File(s) After Processing", [&](Kind k) { return place(k, {}); },
         [&](const fs::path& t) {
             const fs::path folder = root / "out" / ("split-" + std::to_string(made++));
             fs::create_directories(folder);
             Split(t, folder, true);
         },
         true},
        {"Tools > Unzip, Delete Source File(s) After Processing",
         [&](Kind k) {
             // An archive in the place of each: in the installation's folders, a link to one, the person's.
             const fs::path zip = k == Kind::Installed ? ConfigFolder() / "kept.zip"
                                  : k == Kind::Page    ? fs::path(m_install) / "html" / "pages.zip"
                                                       : fs::path();
             if (!zip.empty()) {
                 fs::copy_file(archive, zip, fs::copy_options::overwrite_existing);
                 return zip;
             }
             if (k == Kind::Mine) {
                 const fs::path mine = root / ("mine-" + std::to_string(made++) + ".zip");
                 fs::copy_file(archive, mine);
                 return mine;
             }
             if (k == Kind::Link) {
                 const fs::path link = root / ("link-" + std::to_string(made++) + ".zip");
                 fs::create_symlink(archive, link);
                 return link;
             }
             return place(k, {});   // the shown log and a pipe are no archives: never deleted
         },
         [&](const fs::path& t) { Unzip(t, root / "out" / ("unzip-" + std::to_string(made++)), true); }, true},
        {"Tools > Merge's output", [&](Kind k) { return place(k, {}); },
         [&](const fs::path& t) { Merge({root / "a.log", root / "b.log"}, t, false); }, false},
        {"Tools > Split's parts", partsFolder,
         [&](const fs::path& t) { Split(root / "source.log", t.parent_path(), false); }, false},
        {"Tools > Unzip's entries", partsFolder,
         [&](const fs::path& t) { Unzip(archive, t.parent_path(), false); }, false},
        {"Environment > Print, Print to File (PDF)", [&](Kind k) { return place(k, {}); },
         [&](const fs::path& t) { PrintToFile(t); }, false},
    };

    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        for (const auto& [kind, what] : kinds) {
            SCOPED_TRACE(what);
            const fs::path target = command.target(kind);
            const bool mine = kind == Kind::Mine;
            // Every file that may not change: the target, what it leads to, and the kept files.
            std::map<fs::path, Snapshot> before;
            for (const fs::path& kept : {target, m_work, installed, page, victim, archive})
                before[kept] = Take(kept);
            m_prompt.texts.clear();
            m_prompt.questions.clear();
            m_prompt.answers = {PROMPT_NO, PROMPT_NO, PROMPT_NO};
            ASSERT_NO_FATAL_FAILURE(command.run(target));
            m_script.clear();
            m_prompt.answers.clear();
            for (const auto& [kept, snapshot] : before) {
                const Snapshot now = Take(kept);
                EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept << " was removed: " << Texts();
                EXPECT_EQ(now.bytes, snapshot.bytes) << kept << " changed: " << Texts();
                EXPECT_EQ(now.link, snapshot.link) << kept;
                EXPECT_EQ(now.inode, snapshot.inode) << kept << " was replaced: " << Texts();
            }
            // The words name the file: asked about when it is the person's, refused with why otherwise.
            bool asked = false, named = false;
            for (const std::string& q : m_prompt.questions)
                asked = asked || q.find(command.removes ? target.string() : target.filename().string()) !=
                                     std::string::npos;
            for (const std::string& text : m_prompt.texts)
                named = named || text.find(target.string()) != std::string::npos;
            if (mine) {
                EXPECT_TRUE(asked) << "the person's file is not asked about: " << Texts();
            } else {
                EXPECT_FALSE(asked) << "a refused file is asked about: " << Texts();
                EXPECT_TRUE(named) << "no word naming the file: " << Texts();
            }
            if (!mine)
                continue;
            // Yes: the command goes on and removes or replaces the person's file.
            m_prompt.texts.clear();
            m_prompt.questions.clear();
            ASSERT_NO_FATAL_FAILURE(command.run(target));
            m_script.clear();
            const Snapshot now = Take(target);
            if (command.removes) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << Texts();
            } else {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << Texts();
                EXPECT_NE(now.bytes, before[target].bytes) << Texts();
            }
            for (const fs::path& kept : {m_work, installed, page, victim, archive})
                EXPECT_EQ(Take(kept).bytes, before[kept].bytes) << kept;
        }
    }
}

}  // namespace
