// The filter-definition view offscreen, given logs that are not what they
// seem, driven as a person would: Open of a named pipe or a folder is refused
// at once with what it is and the log shown stays; an Apply whose Log File is
// a named pipe or a folder ends with that message and no result tab; a
// stopped Apply's tab and list header say after which line it stopped; a
// completed Apply over records that end in a lone CR says so under "Apply
// Completed". Dialogs are answered by a modal hook (the progress dialog runs
// for real), messages by a scripted prompt.
#include "support/TestPaths.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/filters/ui/ApplyUiTestSupport.h"

#include "common/config/GodGlobals.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/filters/ui/CApplyFilterOptionsDlg.h"
#include "console/frame/CommandIds.h"
#include "console/frame/SharedHelpers.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CPilotdeskGUIDoc.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/logs/HitLineList.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ui/CLogView.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogBlockModel.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/results/CaptureSet.h"

#include "../GodTestRights.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

using namespace apply_test;

namespace {

using Answer = std::function<int(QDialog&)>;

// Should an open of `fifo` block after all, a writer opens it after a while so
// that the test fails instead of hanging; nothing is timed otherwise.
class FifoRescue {
public:
    explicit FifoRescue(std::filesystem::path fifo)
        : m_thread([this, fifo = std::move(fifo)] {
              std::unique_lock lock(m_lock);
              if (m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_finished; }))
                  return;
              rescued = true;
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    ~FifoRescue()
    {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    std::atomic<bool> rescued{false};

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Holds the run before a given line until the test opens it.
class Gate {
public:
    explicit Gate(int64_t line) : m_line(line) {}
    void operator()(int64_t line)
    {
        if (line != m_line)
            return;
        std::unique_lock lock(m_lock);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool Reached()
    {
        std::lock_guard lock(m_lock);
        return m_reached;
    }
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    int64_t m_line;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_reached = false, m_open = false;
};

const char* const kSshdLine = "Dec  1 00:00:01 web01 sshd[42]: Accepted password for alice from 10.0.0.1 port 22 ssh2";

class OddLogFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (scratch.path() / "machine.ini").c_str(), 1);
        std::ofstream(scratch.path() / "machine.ini") << "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n";
        setCompileDate(2025, 12);
        installPrompt(&prompt);
        previous = InstallModalHook([this](QDialog& d) {
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
                return 0;
            }
            Answer a = std::move(answers.front());
            answers.pop_front();
            return a(d);
        });
        logsconf::SetLogsTreeFile((scratch.path() / "tsr_logs.gcf").string());
        g_god.clear();
        g_god.set_user("superusers");
        g_god["Logs"]["Filters"].make_vec();
        logtest::GrantAll(g_god, "superusers");
        SshdFormat(sshd);
        saveFilter(&sshd.format);
        CaptureSet::SetDefaultResultFolder(scratch.path());
        LogResultTabs::Install();
        fifo = scratch.path() / "fifo.log";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody ever writes to it
        folder = scratch.path() / "logs";
        std::filesystem::create_directory(folder);
    }
    void TearDown() override
    {
        CLogView::SetResultHooks({});
        InstallModalHook(previous);
        installPrompt(nullptr);
        logsconf::SetLogsTreeFile({});
        g_god.clear();
    }

    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const auto path = scratch.path() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // A filter view in `frame`, as the console shows it, on its Define tab.
    static CLogView* DefineTabInFrame(CMainFrame& frame)
    {
        auto* view = new CLogView(frame.RightPane());
        view->OnInitialUpdate();
        frame.Document().SwapView(view);
        frame.resize(1280, 900);
        frame.show();
        QTabBar* tabs = view->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        return view;
    }

    // The go-to bar's "Open " button clicked.
    static void ClickOpen(CMainFrame& frame)
    {
        QAction* open = frame.ToolbarAction(2, cmd::ID_LOG_OPEN);
        ASSERT_NE(open, nullptr);
        QToolButton* button = nullptr;
        for (QObject* o : open->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(o))
                button = b;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Each log of `logs` ({name, bytes}) written and opened in turn as a person
    // does (Open, the file dialog answered with it) in the Define page's
    // viewer; `check` is then given the view and the log's index.
    void OpenEachInTheViewer(const std::vector<std::pair<std::string, std::string>>& logs,
                             const std::function<void(CLogView&, size_t)>& check)
    {
        CMainFrame frame;
        CLogView* view = DefineTabInFrame(frame);
        std::optional<QString> choice;
        const FileDialogHook previousFiles = InstallFileDialogHook([&](const FileDialogRequest&) { return choice; });
        for (size_t i = 0; i < logs.size(); ++i) {
            SCOPED_TRACE(logs[i].first);
            choice = QString::fromStdString(Write(logs[i].first, logs[i].second).string());
            ClickOpen(frame);
            check(*view, i);
        }
        InstallFileDialogHook(previousFiles);
    }

    // The filter list's "(NoType)->sshd" clicked, then its Apply.
    void ApplyStoredFilter(CLogView& view)
    {
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.SelectTab(0);
        view.FillFilterList(0);
        QTreeWidget* list = view.FilterListCtrl();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        const QRect row = list->visualItemRect(list->topLevelItem(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(list->hasFocus());
        view.OnFilterCommand(CLogView::ID_FILTER_APPLY);
    }

    // The stored filter applied to `log` (typed as the Log File), the log cut
    // to 100 KB before the run reads its line `atLine`, and the end box's OK.
    void ApplyWhileTheLogShrinks(CLogView& view, const std::filesystem::path& log, int64_t atLine)
    {
        answers = {TypeLogFile(log), [log, atLine](QDialog& d) {
                       auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
                       EXPECT_NE(p, nullptr);
                       if (!p)
                           return 0;
                       p->Request().beforeLine = [log, atLine](int64_t line) {
                           if (line == atLine)
                               std::filesystem::resize_file(log, 100000);
                       };
                       p->show();
                       EXPECT_TRUE(WaitFor([p] { return p->Completed(); }));
                       QTest::mouseClick(p->OkButton(), Qt::LeftButton);
                       return p->result();
                   }};
        ApplyStoredFilter(view);
    }

    // The options dialog: `log` typed as the Log File, Display ticked, OK clicked.
    static Answer TypeLogFile(const std::filesystem::path& log)
    {
        return [log](QDialog& d) {
            auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
            EXPECT_NE(o, nullptr);
            if (!o)
                return 0;
            o->show();
            QLineEdit* edit = o->LogFileEdit();
            QTest::mouseClick(edit, Qt::LeftButton);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::fromStdString(log.string()));
            if (!o->DisplayBox()->isChecked())
                QTest::mouseClick(o->DisplayBox(), Qt::LeftButton);
            for (QPushButton* b : o->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("OK"))
                    QTest::mouseClick(b, Qt::LeftButton);
            return o->result();
        };
    }

    Scratch scratch;
    ScriptedPrompt prompt;
    ModalHook previous;
    std::deque<Answer> answers;
    OwnedFormat sshd;
    std::filesystem::path fifo, folder;
};

// Open (the go-to bar's button) of a named pipe or a folder: refused at once
// with what it is; the log shown stays and is still the one remembered.
TEST_F(OddLogFiles, OpenOfAPipeOrAFolderIsRefusedAndTheLogShownStays)
{
    const auto log = Write("app.log", std::string(kSshdLine) + "\n" + kSshdLine + "\n");
    ASSERT_TRUE(WriteProgramRegString("FileOpen", log.string()));
    CMainFrame frame;
    CLogView* view = DefineTabInFrame(frame);
    ASSERT_EQ(view->Reader().Path(), log.string());
    ASSERT_EQ(view->LogModel()->rowCount(), 2);

    std::optional<QString> choice;
    const FileDialogHook previousFiles = InstallFileDialogHook([&](const FileDialogRequest&) { return choice; });
    FifoRescue rescue(fifo);
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {fifo, "a named pipe, not a regular file"},
        {folder, "a folder, not a regular file"},
    };
    for (const auto& [path, what] : cases) {
        SCOPED_TRACE(path.string());
        choice = QString::fromStdString(path.string());
        prompt.asked.clear();
        ClickOpen(frame);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "Cannot open the file : " + path.string() + " (" + what + ")");
        EXPECT_EQ(view->Reader().Path(), log.string());
        EXPECT_EQ(view->LogModel()->rowCount(), 2);
        EXPECT_EQ(ReadProgramRegString("FileOpen"), log.string());
    }
    InstallFileDialogHook(previousFiles);

    // A reference log opened in the view (its "View" command) that is a folder: the same.
    prompt.asked.clear();
    EXPECT_FALSE(view->OpenLogFile(folder.string()));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot open the file : " + folder.string() + " (a folder, not a regular file)");
    EXPECT_EQ(view->Reader().Path(), log.string());

    // A "FileOpen" left naming a named pipe: the view opens without it, and says why.
    ASSERT_TRUE(WriteProgramRegString("FileOpen", fifo.string()));
    prompt.asked.clear();
    CLogView fresh;
    fresh.OnInitialUpdate();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot open the file : " + fifo.string() + " (a named pipe, not a regular file)");
    EXPECT_FALSE(fresh.Reader().HasLog());
    EXPECT_EQ(fresh.LogModel()->rowCount(), 0);
    EXPECT_FALSE(rescue.rescued.load()) << "the view waited on the named pipe";
}

// Apply with a named pipe or a folder as its Log File: the progress dialog
// ends by itself after the message, and no result tab or run file is left.
TEST_F(OddLogFiles, ApplyToAPipeOrAFolderEndsWithItsMessageAndNoTab)
{
    CLogView view;
    view.resize(900, 520);
    view.OnInitialUpdate();
    view.show();
    FifoRescue rescue(fifo);
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {fifo, "a named pipe, not a regular file"},
        {folder, "a folder, not a regular file"},
    };
    for (const auto& [path, what] : cases) {
        SCOPED_TRACE(path.string());
        prompt.asked.clear();
        // The typed path is refused by the input check at the options' OK: no run starts.
        answers = {TypeLogFile(path)};
        ApplyStoredFilter(view);
        EXPECT_TRUE(answers.empty());
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, "Cannot open the file : " + path.string() + " (" + what + ")");
        EXPECT_EQ(view.TabCount(), 2);
    }
    EXPECT_FALSE(rescue.rescued.load()) << "the apply waited on the named pipe";
    size_t runFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(scratch.path() / "tmp"))
        runFiles += e.path().filename().string().rfind("filter", 0) == 0;
    EXPECT_EQ(runFiles, 0u);
}

// Stop clicked while the run is held before line 1201: the tab and the list's
// header say it stopped after line 1200; the tab's tooltip says it whole.
TEST_F(OddLogFiles, StoppedApplySaysAfterWhichLineItStopped)
{
    const auto log = scratch.path() / "auth.log";
    WriteSyslog(log, 5000);
    CLogView view;
    view.resize(900, 520);
    view.OnInitialUpdate();
    view.show();
    auto gate = std::make_shared<Gate>(1201);
    answers = {TypeLogFile(log), [gate](QDialog& d) {
                   auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
                   EXPECT_NE(p, nullptr);
                   if (!p)
                       return 0;
                   p->Request().beforeLine = [gate](int64_t line) { (*gate)(line); };
                   p->show();
                   EXPECT_TRUE(WaitFor([&] { return gate->Reached(); }));
                   QTest::mouseClick(p->StopButton(), Qt::LeftButton);
                   gate->Open();
                   EXPECT_TRUE(WaitFor([p] { return !p->isVisible(); }));
                   return p->result();
               }};
    ApplyStoredFilter(view);
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view.TabCount(), 3);
    const std::string label = view.TabBar()->tabText(2).toStdString();
    EXPECT_TRUE(std::regex_match(label, std::regex("Filter Result - [0-9]+ \\(stopped after line 1200\\)"))) << label;
    EXPECT_EQ(view.TabBar()->tabToolTip(2).toStdString(), "Stopped after line 1200: the lines after it were not read.");
    EXPECT_EQ(view.HitLines()->List().HeaderText(), "1200 item(s) from " + log.string() + " (stopped after line 1200)");
}

// A completed Apply over records that end in a lone CR: one line, as lines end
// at a line feed, and the dialog says why under "Apply Completed"; the result's
// label and the list's header say it as well, where the result is looked at
// after the dialog, and its tooltip tells it whole.
TEST_F(OddLogFiles, CompletedApplyOverLoneCarriageReturnsSaysSo)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += std::string(kSshdLine) + "\r";
    const auto log = Write("mac.log", bytes);
    CLogView view;
    view.resize(900, 520);
    view.OnInitialUpdate();
    view.show();
    std::string processing, note;
    int64_t lines = -1;
    answers = {TypeLogFile(log), [&](QDialog& d) {
                   auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
                   EXPECT_NE(p, nullptr);
                   if (!p)
                       return 0;
                   p->show();
                   EXPECT_TRUE(WaitFor([p] { return p->Completed(); }));
                   processing = p->ProcessingText()->text().toStdString();
                   note = p->EndNoteText()->isVisible() ? p->EndNoteText()->text().toStdString() : std::string();
                   lines = p->Counters().lines.load();
                   QTest::mouseClick(p->OkButton(), Qt::LeftButton);
                   return p->result();
               }};
    ApplyStoredFilter(view);
    ASSERT_TRUE(answers.empty());
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(processing, "Apply Completed");
    EXPECT_NE(note.find("carriage returns (CR) without one"), std::string::npos) << note;
    ASSERT_EQ(view.TabCount(), 3);
    const std::string label = view.TabBar()->tabText(2).toStdString();
    EXPECT_TRUE(std::regex_match(label, std::regex("Filter Result - [0-9]+ \\(CRs without LF do not end lines\\)")))
        << label;
    EXPECT_EQ(view.HitLines()->List().HeaderText(),
              "1 item(s) from " + log.string() + " (CRs without LF do not end lines)");
    EXPECT_EQ(view.TabBar()->tabToolTip(2).toStdString(), note);
}

// The Define page's log viewer says what is odd in a log it shows: records
// that end in a lone CR (one line of the log, as lines end at a line feed) and
// a UTF-16 log (its text read as bytes), beside the lines it holds; its
// tooltip says it at length. A plain log gets no such words.
TEST_F(OddLogFiles, TheViewerSaysWhatIsOddInALogsLineEndsAndText)
{
    std::string mac, utf16, plain;
    for (int i = 0; i < 100; ++i) {
        mac += std::string(kSshdLine) + "\r";
        plain += std::string(kSshdLine) + "\n";
    }
    utf16 = "\xFF\xFE";
    for (char c : plain) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* label;
        const char* tooltip;   // a part of it
    } cases[] = {
        {"mac.log", mac, "lines 1\xE2\x80\x93" "1 of 1 (CRs without LF do not end lines)", "carriage returns (CR) without one"},
        // The NUL after the last LF ends that line feed's pair: no line (as the apply, wc -l and
        // iconv count them).
        {"utf16.log", utf16, "lines 1\xE2\x80\x93" "100 of 100 (UTF-16 log read as bytes)", "UTF-16 byte order mark"},
        {"plain.log", plain, "lines 1\xE2\x80\x93" "100 of 100", ""},
    };
    std::vector<std::pair<std::string, std::string>> logs;
    for (const Case& c : cases)
        logs.emplace_back(c.name, c.bytes);
    OpenEachInTheViewer(logs, [&cases](CLogView& view, size_t i) {
        const Case& c = cases[i];
        EXPECT_TRUE(view.LoadedLinesLabel()->isVisible());
        EXPECT_EQ(view.LoadedLinesLabel()->text().toStdString(), c.label);
        const std::string tip = view.LoadedLinesLabel()->toolTip().toStdString();
        if (*c.tooltip)
            EXPECT_NE(tip.find(c.tooltip), std::string::npos) << tip;
        else
            EXPECT_EQ(tip, "");
    });
}

// A log whose lines hold NUL bytes, a UTF-16 one or one whose lines start with
// a NUL, shows every byte in the Define page's viewer: NUL and the other
// control bytes written "#000" and so on, never a line cut at its first NUL; the
// zero byte after a UTF-16 log's last line feed is no line of its own.
TEST_F(OddLogFiles, TheViewerShowsEveryByteOfLinesWithNulBytes)
{
    std::string utf16 = "\xFF\xFE", nulFirst;
    for (char c : std::string("Dec 1 ok\nDec 2 ok\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    for (int i = 0; i < 3; ++i)
        nulFirst += std::string("\0\x1b[1mline ", 10) + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> rows;   // as shown
    } cases[] = {
        {"utf16.log", utf16,
         {"\xC3\xBF\xC3\xBE" "D#000e#000c#000 #0001#000 #000o#000k#000",
          "#000D#000e#000c#000 #0002#000 #000o#000k#000"}},
        {"nul.log", nulFirst, {"#000#033[1mline 0", "#000#033[1mline 1", "#000#033[1mline 2"}},
    };
    std::vector<std::pair<std::string, std::string>> logs;
    for (const Case& c : cases)
        logs.emplace_back(c.name, c.bytes);
    OpenEachInTheViewer(logs, [&cases](CLogView& view, size_t i) {
        const Case& c = cases[i];
        QAbstractItemModel* model = view.LogModel();
        ASSERT_EQ(model->rowCount(), static_cast<int>(c.rows.size()));
        for (int r = 0; r < model->rowCount(); ++r)
            EXPECT_EQ(model->index(r, 1).data().toString().toStdString(), c.rows[static_cast<size_t>(r)]) << r;
    });
}

// A log cut short while it is applied (from about 5 MB to 100 KB once the run
// has read its first 2,000 lines, past the new end whatever the speed of the
// reading ahead): the lines the run read past the new end stay in the result, each
// with its number and a note that the log no longer holds it, never as a blank
// row; the lines before the new end show as they are.
TEST_F(OddLogFiles, LinesPastTheEndOfAShrunkLogAreNumberedAndSaid)
{
    const auto log = scratch.path() / "auth.log";
    WriteSyslog(log, 60000);
    CLogView view;
    view.resize(900, 520);
    view.OnInitialUpdate();
    view.show();
    ApplyWhileTheLogShrinks(view, log, 2000);
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view.TabCount(), 3);
    EXPECT_NE(view.TabBar()->tabText(2).toStdString().find("(log shrank during the apply)"), std::string::npos);
    HitLineListCtrl* lines = view.HitLines();
    QAbstractItemModel* model = lines->model();
    const int rows = model->rowCount();
    ASSERT_GE(rows, 2000) << "the run read past the new end before it was cut";
    int kept = 0, gone = 0;
    for (int row = 0; row < rows; row += 97) {
        lines->scrollTo(model->index(row, 0));
        const QString number = model->index(row, 0).data().toString();
        const QString text = model->index(row, 1).data().toString();
        EXPECT_EQ(number, QString::number(row + 1)) << row;
        EXPECT_FALSE(text.isEmpty()) << row;
        if (text.contains(QStringLiteral("no longer in the log")))
            ++gone;
        else
            ++kept;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(gone, 0);
    // The words, the header and the rows agree: every row is counted in the
    // header, and the end message says the lines past the new end are kept.
    const std::string header = model->headerData(1, Qt::Horizontal).toString().toStdString();
    EXPECT_EQ(header.rfind(std::to_string(rows) + " item(s) from ", 0), 0u) << header << " over " << rows << " rows";
    const std::string words = view.TabBar()->tabToolTip(2).toStdString();
    EXPECT_EQ(words.find("missing"), std::string::npos) << words;
    EXPECT_NE(words.find("kept in the result"), std::string::npos) << words;
}

// Select over the result of a log cut short while the apply read it (from
// about 5 MB to 100 KB, at its line 5000): the select reads the matched rows whose lines the
// log still holds and no further, and its end message, its tab and its
// header say how many of the result's rows it read and why no more, with the
// count its rows have.
TEST_F(OddLogFiles, ASelectOverAShrunkResultSaysHowManyRowsItRead)
{
    const auto log = scratch.path() / "auth.log";
    WriteSyslog(log, 60000);
    CLogView view;
    view.resize(900, 520);
    view.OnInitialUpdate();
    view.show();
    ApplyWhileTheLogShrinks(view, log, 5000);
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view.TabCount(), 3);
    QTest::mouseClick(view.Button(CLogView::IDC_MATCHED), Qt::LeftButton);
    HitLineListCtrl* lines = view.HitLines();
    QAbstractItemModel* model = lines->model();
    const int matched = model->rowCount();
    int held = 0;   // matched rows before the first the log no longer holds
    while (held < matched && !model->index(held, 1).data().toString().contains(QStringLiteral("no longer in the log")))
        ++held;
    ASSERT_GT(held, 0);
    ASSERT_LT(held, matched) << "the run read past the new end before it was cut";
    // The log was cut mid-line: the last row it still shows holds a torn line, which the select
    // leaves out as the apply leaves out a torn line.
    {
        std::ifstream in(log, std::ios::binary | std::ios::ate);
        ASSERT_TRUE(in);
        const std::streamoff size = in.tellg();
        char last = '\n';
        if (size > 0) {
            in.seekg(size - 1);
            in.get(last);
        }
        if (last != '\n')
            --held;
    }

    std::string said;
    answers = {[](QDialog& d) {
                   EXPECT_NE(dynamic_cast<CFilterConditionsDlg*>(&d), nullptr);
                   d.accept();   // no statement: every matched row
                   return d.result();
               },
               [&said](QDialog& d) {
                   auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
                   EXPECT_NE(p, nullptr);
                   if (!p)
                       return 0;
                   p->show();
                   EXPECT_TRUE(WaitFor([p] { return p->Completed(); }));
                   for (QLabel* l : p->findChildren<QLabel*>())
                       if (l->isVisible() && l->text().contains(QStringLiteral("select read")))
                           said = l->text().toStdString();
                   QTest::mouseClick(p->OkButton(), Qt::LeftButton);
                   return p->result();
               }};
    EXPECT_TRUE(LogResultTabs::Of(view).ResultCommand(LogResultTabs::ID_SELECT));
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view.TabCount(), 4);
    const std::string counts = std::to_string(held) + " of " + std::to_string(matched) + " rows";
    const std::string brief = counts + " read, the log no longer holds the rest";
    EXPECT_EQ(view.TabBar()->tabText(3).toStdString(), "Select Result - 1 (" + brief + ")");
    // Every row read is among the select's lines.
    EXPECT_LE(model->rowCount(), held);
    QTest::mouseClick(view.Button(CLogView::IDC_ALL_LINES), Qt::LeftButton);
    EXPECT_EQ(model->rowCount(), held);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toStdString(),
              std::to_string(held) + " item(s) from Filter Result - 0 (" + brief + ")");
    const std::string sentence = "the select read " + std::to_string(held) + " of its " + std::to_string(matched) +
                                 " rows; the " + std::to_string(matched - held) + " rows after them are not in this result";
    EXPECT_NE(said.find(sentence), std::string::npos) << said;
    EXPECT_NE(view.TabBar()->tabToolTip(3).toStdString().find(sentence), std::string::npos)
        << view.TabBar()->tabToolTip(3).toStdString();
    for (int row = 0; row < held; row += 97)
        EXPECT_FALSE(model->index(row, 1).data().toString().contains(QStringLiteral("no longer in the log"))) << row;
}

// A user name that an escape sequence cuts, applied with Data Mapping ticked:
// the Data Mapping button's list shows it as cut ("ali…" and the digest of
// "ali<ESC>[31mce"), apart from a whole
// "alice" and from a name that a plain space ends.
TEST_F(OddLogFiles, DataMappingShowsAValueCutAtAControlByteAsCut)
{
    const std::string head = "Dec  1 00:00:01 web01 sshd[42]: Accepted password for ";
    const std::string tail = " from 10.0.0.1 port 22 ssh2\n";
    const auto log = Write("escapes.log", head + "ali\x1b[31mce" + tail + head + "alice" + tail + head + "bob" + tail);
    CLogView view;
    view.resize(900, 520);
    view.OnInitialUpdate();
    view.show();
    answers = {[typed = TypeLogFile(log)](QDialog& d) {
                   auto* o = dynamic_cast<CApplyFilterOptionsDlg*>(&d);
                   if (o && !o->MappingBox()->isChecked()) {
                       o->show();
                       QTest::mouseClick(o->MappingBox(), Qt::LeftButton);
                   }
                   return typed(d);
               },
               [&](QDialog& d) {
                   auto* p = dynamic_cast<CApplyFilterDlg*>(&d);
                   EXPECT_NE(p, nullptr);
                   if (!p)
                       return 0;
                   p->show();
                   EXPECT_TRUE(WaitFor([p] { return p->Completed(); }));
                   QTest::mouseClick(p->OkButton(), Qt::LeftButton);
                   return p->result();
               }};
    ApplyStoredFilter(view);
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(view.TabCount(), 3);
    QPushButton* mapping = view.Button(CLogView::IDC_DATA_MAPPING);
    ASSERT_TRUE(mapping->isVisible() && mapping->isEnabled());
    QTest::mouseClick(mapping, Qt::LeftButton);
    auto* list = dynamic_cast<QAbstractItemView*>(view.FieldResultList());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 3);
    int user = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("User"))
            user = c;
    ASSERT_GE(user, 0);
    std::vector<std::string> users;
    for (int r = 0; r < 3; ++r)
        users.push_back(model->index(r, user).data().toString().toStdString());
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].substr(0, 7), "ali\xE2\x80\xA6[") << users[0];
    EXPECT_EQ(users[0].size(), 3u + 3u + 14u) << users[0];
    EXPECT_EQ(std::vector<std::string>(users.begin() + 1, users.end()), (std::vector<std::string>{"alice", "bob"}));
}

} // namespace

