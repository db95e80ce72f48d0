// The whole console on an empty configuration: every toolbar command of the administration,
// collector, file tool, report and monitor views, on every page of its view, answers the user
// with a message, a dialog, a menu, another page or another window. None ends in silence.
#include "tests/console/frame/ui/ShellTestSupport.h"
#include "tests/console/WalkSupport.h"

#include "console/PilotdeskModules.h"
#include "console/frame/NavItems.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/CTabView.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobModule.h"
#include "console/jobs/JobScheduler.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <set>

using namespace shelltest;

namespace {

// The pages of a navigation view: the tabs of a CTabView, of a QTabWidget or of a bare QTabBar.
class Pages {
public:
    explicit Pages(CNavView* view)
    {
        if (!view)
            return;
        m_tabView = dynamic_cast<CTabView*>(view);
        if (!m_tabView)
            m_tabWidget = view->findChild<QTabWidget*>();
        if (!m_tabView && !m_tabWidget)
            m_tabBar = view->findChild<QTabBar*>();
    }
    int Count() const
    {
        return m_tabView ? m_tabView->GetPageCount() : m_tabWidget ? m_tabWidget->count() : m_tabBar ? m_tabBar->count() : 1;
    }
    int Current() const
    {
        return m_tabView ? m_tabView->GetCurPage() : m_tabWidget ? m_tabWidget->currentIndex() : m_tabBar ? m_tabBar->currentIndex() : 0;
    }
    void Select(int page) const
    {
        if (m_tabView)
            m_tabView->SelectPage(page);
        else if (m_tabWidget)
            m_tabWidget->setCurrentIndex(page);
        else if (m_tabBar)
            m_tabBar->setCurrentIndex(page);
    }

private:
    CTabView* m_tabView = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    QTabBar* m_tabBar = nullptr;
};

class CommandWalk : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        RegisterModuleViews();
        StartLoggedIn();
        frame = shell->MainFrame();
        tree = frame->LeftView();
        // Dialogs run through the console's modal runner are recorded and cancelled; windows
        // and menus opened with their own loop are closed by the timer.
        InstallModalHook([this](QDialog& d) {
            answers.push_back(std::string("dialog ") + d.metaObject()->className());
            return int(QDialog::Rejected);
        });
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [this] { walk::CloseStrayWindows(answers, "dialog"); });
        closer.start();
    }
    void TearDown() override
    {
        closer.stop();
        ShellFixture::TearDown();
    }

    void Show(int slot, int page)
    {
        tree->setCurrentItem(tree->ItemOfSlot(slot));
        Pages(tree->ViewOfSlot(slot)).Select(page);
    }

    std::vector<QString> ToolbarTexts() const
    {
        std::vector<QString> texts;
        if (QToolBar* bar = frame->ToolBarSlot(2))
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && a->isVisible() && a->isEnabled() && !a->text().isEmpty())
                    texts.push_back(a->text());
        return texts;
    }

    QAction* ToolbarAction(const QString& text) const
    {
        if (QToolBar* bar = frame->ToolBarSlot(2))
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && a->text() == text)
                    return a;
        return nullptr;
    }

    // Triggers the command on the page and tells how the console answered ("" for silence).
    std::string Answer(int slot, int page, const QString& text)
    {
        Show(slot, page);
        QAction* action = ToolbarAction(text);
        if (!action)
            return "no such button";
        const Pages pages(tree->ViewOfSlot(slot));
        const size_t asked = prompt.asked.size();
        answers.clear();
        std::set<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        action->trigger();
        QElapsedTimer waited;
        waited.start();
        std::string answer;
        while (true) {
            if (prompt.asked.size() > asked)
                answer = "message \"" + prompt.asked[asked].text + "\"";
            else if (!answers.empty())
                answer = answers.front();
            else if (tree->CurrentSlot() != slot)
                answer = "another item";
            else if (pages.Current() != page)
                answer = "page " + std::to_string(pages.Current());
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !before.count(w)) {
                    if (answer.empty())
                        answer = std::string("window ") + w->metaObject()->className();
                    w->close();
                }
            if (!answer.empty() || waited.elapsed() > 300)
                return answer;
            QTest::qWait(10);
        }
    }

    CMainFrame* frame = nullptr;
    CLeftView* tree = nullptr;
    std::vector<std::string> answers;
    QTimer closer;
};

} // namespace

TEST_F(CommandWalk, EveryToolbarCommandAnswers)
{
    // System, Admin, Config, Services; Collectors, Collect, Tools; DashBoard, Reports; the six
    // monitors.
    const std::vector<int> items = {1, 9, 10, 36, 13, 18, 19, 6, 33, 25, 26, 27, 28, 29, 30};
    // "Refresh" of the collector list wakes the poller; its answer is the list redrawn once the
    // scan ends, which an empty configuration leaves unchanged.
    const std::set<std::pair<int, QString>> quiet = {{13, QStringLiteral("Refresh")}};
    int commands = 0;
    std::vector<std::string> silent;
    for (int slot : items) {
        Show(slot, 0);
        const int pageCount = Pages(tree->ViewOfSlot(slot)).Count();
        for (int page = 0; page < pageCount; ++page) {
            Show(slot, page);
            for (const QString& text : ToolbarTexts()) {
                if (quiet.count({slot, text}))
                    continue;
                ++commands;
                const std::string answer = Answer(slot, page, text);
                if (answer.empty())
                    silent.push_back(std::string(NavItemAt(slot)->text) + " page " + std::to_string(page) + " " +
                                     text.toStdString());
            }
        }
    }
    EXPECT_GE(commands, 40);
    EXPECT_TRUE(silent.empty()) << ::testing::PrintToString(silent);

    // The report list's commands on its empty list, one by one: those that need rows are not
    // offered, the others say what is missing.
    Show(33, 0);
    for (const char* text : {"Edit", "Delete", "Generate"}) {
        QAction* action = ToolbarAction(QString::fromLatin1(text));
        ASSERT_NE(action, nullptr) << text;
        EXPECT_FALSE(action->isEnabled()) << text;
    }
    for (const char* text : {"Open", "Archive"})
        EXPECT_EQ(Answer(33, 0, QString::fromLatin1(text)), "message \"No selected item\"") << text;
    EXPECT_EQ(Answer(33, 0, QStringLiteral("New")), "page 1");
}

namespace {

class ConsoleJobs : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        WriteAll(Cfg("TessaronConfiguration.gcf"),
                 "smp( \"__root__\", 0, superusers:2 ) {\r\n"
                 "\tsmp( \"process\", 0, superusers:2 ) {\r\n"
                 "\t\tsmp( \"Job_List\", 0, superusers:2 ) {\r\n"
                 "\t\t\tsmp( \"Nightly\", 0, superusers:2 ) {\r\n"
                 "\t\t\t\tstr( \"Comment\", 0, superusers:2 ) = \"every night\"\r\n"
                 "\t\t\t}\r\n"
                 "\t\t}\r\n"
                 "\t\tsmp( \"Scheduler\", 0, superusers:2 ) {\r\n"
                 "\t\t\timp( \"task\", 0, superusers:2 ) {\r\n"
                 "\t\t\t\tsmp( 0, 0, superusers:2 ) {\r\n"
                 "\t\t\t\t\tstr( \"name\", 0, superusers:2 ) = \"Later\"\r\n"
                 "\t\t\t\t\tstr( \"item\", 0, superusers:2 ) = \"Nightly\"\r\n"
                 "\t\t\t\t\tstr( \"priority\", 0, superusers:2 ) = \"Normal\"\r\n"
                 "\t\t\t\t\tstr( \"sdate\", 0, superusers:2 ) = \"300000000000000000\"\r\n"
                 "\t\t\t\t\tstr( \"edate\", 0, superusers:2 ) = \"0\"\r\n"
                 "\t\t\t\t\tint( \"Imed\", 0, superusers:2 ) = 0\r\n"
                 "\t\t\t\t\tint( \"NoEnd\", 0, superusers:2 ) = 1\r\n"
                 "\t\t\t\t}\r\n"
                 "\t\t\t}\r\n"
                 "\t\t}\r\n"
                 "\t}\r\n"
                 "}\r\n");
        RegisterModuleViews();
    }
};

} // namespace

TEST_F(ConsoleJobs, LoginAndReloadGiveTheJobEngineTheStoredJobs)
{
    // The engine is made at every load; it reads the jobs under "godlock", which the load holds
    // until it has ended.
    StartLoggedIn();
    ASSERT_NE(CurrentJobEngine(), nullptr);
    EXPECT_TRUE(CurrentJobEngine()->JobExists("Nightly"));
    EXPECT_EQ(CurrentJobEngine()->GetJobComment("Nightly"), "every night");
    ASSERT_NE(CurrentJobEngine()->Scheduler(), nullptr);
    ASSERT_EQ(CurrentJobEngine()->Scheduler()->Tasks().size(), 1u);
    EXPECT_EQ(CurrentJobEngine()->Scheduler()->Tasks()[0].name, "Later");
    EXPECT_TRUE(CurrentJobEngine()->Scheduler()->IsJobScheduled("Nightly"));

    prompt.answers = {PROMPT_YES, PROMPT_NO};   // reload; do not save first
    const JobEngine* before = CurrentJobEngine();
    shell->OnReload();
    ASSERT_NE(CurrentJobEngine(), nullptr);
    EXPECT_NE(CurrentJobEngine(), before);
    EXPECT_TRUE(CurrentJobEngine()->JobExists("Nightly"));
    EXPECT_TRUE(CurrentJobEngine()->Scheduler()->IsJobScheduled("Nightly"));
}
