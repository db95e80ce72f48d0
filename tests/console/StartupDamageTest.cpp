// A fresh installation (as pilotdesk-setup writes it) whose main configuration file lost its
// last brace: the start-up dialogs say why the file does not load, and whichever way the
// administrator goes on (the previous copy, Blank then Save, Browse then Save), the damaged
// file is kept as "TessaronConfiguration.gcf.damaged" before anything replaces it.
#include "console/PilotdeskModules.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/admin/ui/CServices.h"
#include "console/frame/ui/CLeftView.h"
#include "console/frame/ui/CLoginDlg.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kPassword = "fresh-pw";

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void Settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCoreApplication::processEvents();
}

void Type(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

class StartupDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterModuleViews();
            return true;
        }();
        (void)registered;
        char tmpl[] = "/tmp/tess-startup-XXXXXX";
        m_root = mkdtemp(tmpl);
        m_install = m_root + "/install";
        fs::create_directories(m_root + "/run");
        fs::permissions(m_root + "/run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (m_root + "/machine.ini").c_str(), 1);
        ::setenv("HOME", m_root.c_str(), 1);
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARON_ADMIN_PASSWORD"), QString::fromLatin1(kPassword));
        setup.setProcessEnvironment(env);
        setup.start(QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk-setup"),
                    {QString::fromStdString(m_install)});
        ASSERT_TRUE(setup.waitForFinished(60000));
        ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
        m_previousModal = InstallModalHook([this](QDialog& d) { return Answer(d); });
        m_previousPrompt = installPrompt(&m_prompt);
    }

    void TearDown() override
    {
        if (m_shell)
            m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        InstallModalHook(m_previousModal);
        installPrompt(m_previousPrompt);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // The login dialog is answered as the administrator types; a save-mode login (at exit)
    // saves nothing more.
    int Answer(QDialog& d)
    {
        auto* login = dynamic_cast<CLoginDlg*>(&d);
        if (!login) {
            ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
            d.reject();
            return d.result();
        }
        login->show();
        if (login->Mode() == CLoginDlg::LoginMode)
            m_statuses.push_back(login->StatusLabel()->text().toStdString());
        if (login->Mode() == CLoginDlg::SaveMode) {
            login->done(CLoginDlg::ResultCancel);
        } else if (++m_loginAttempts > 1) {
            Click(login->CancelButton());
        } else {
            Type(login->LoginEdit(), QStringLiteral("admin"));
            Type(login->PasswordEdit(), QString::fromLatin1(kPassword));
            Click(login->FirstButton());
        }
        Settle();
        const int result = login->result();
        login->hide();
        return result;
    }
    static void Click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }

    PilotdeskShell::Start Start()
    {
        m_app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        m_shell = std::make_unique<PilotdeskShell>(*m_app, options);
        return m_shell->InitInstance();
    }

    // The frame's Save, by its toolbar button or its menu entry.
    void Save()
    {
        CMainFrame* frame = m_shell->MainFrame();
        ASSERT_NE(frame, nullptr);
        for (int slot : {0, 1}) {
            QToolBar* bar = frame->ToolBarSlot(slot);
            for (QAction* a : bar ? bar->actions() : QList<QAction*>())
                if (a->property("tessCommand").toInt() == cmd::ID_CONF_SAVE) {
                    QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
                    Settle();
                    return;
                }
        }
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            emit menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->property("tessCommand").toInt() == cmd::ID_CONF_SAVE)
                    return a;
                if (a->menu())
                    if (QAction* inner = find(a->menu()))
                        return inner;
            }
            return nullptr;
        };
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu())
                if (QAction* a = find(top->menu())) {
                    a->trigger();
                    Settle();
                    return;
                }
        FAIL() << "no Save command";
    }

    fs::path Cfg(const std::string& name) const { return fs::path(m_install) / "cfg" / name; }

    std::string m_root, m_install;
    ScriptedPrompt m_prompt;
    Prompt* m_previousPrompt = nullptr;
    ModalHook m_previousModal;
    int m_loginAttempts = 0;
    std::vector<std::string> m_statuses;  // the login dialog's status at each opening
    std::unique_ptr<CPilotdeskGUIApp> m_app;
    std::unique_ptr<PilotdeskShell> m_shell;
};

} // namespace

TEST_F(StartupDamage, TheDamagedMainFileIsKeptByEveryPathAndTheReasonIsShown)
{
    enum class Way { Backup, BlankThenSave, BrowseThenSave };
    for (const Way way : {Way::Backup, Way::BlankThenSave, Way::BrowseThenSave}) {
        SCOPED_TRACE(static_cast<int>(way));
        const fs::path main = Cfg("TessaronConfiguration.gcf");
        const std::string good = ReadAll(main);
        ASSERT_FALSE(good.empty());
        // An earlier save left its previous copy; then the main file lost its last brace.
        WriteAll(Cfg("TessaronConfiguration.pgcf"), good);
        const size_t brace = good.rfind('}');
        ASSERT_NE(brace, std::string::npos);
        const std::string damaged = good.substr(0, brace) + good.substr(brace + 1);
        WriteAll(main, damaged);
        fs::remove(Cfg("TessaronConfiguration.gcf.damaged"));
        m_prompt.asked.clear();
        m_prompt.files.clear();
        m_loginAttempts = 0;
        switch (way) {
        case Way::Backup: m_prompt.answers = {PROMPT_YES}; break;
        case Way::BlankThenSave: m_prompt.answers = {PROMPT_NO, 0}; break;
        case Way::BrowseThenSave:
            m_prompt.answers = {PROMPT_NO, 1};
            m_prompt.files = {Cfg("TessaronConfiguration.pgcf").string()};
            break;
        }
        ASSERT_EQ(Start(), PilotdeskShell::Start::Run);
        ASSERT_FALSE(m_prompt.asked.empty());
        const std::string& first = m_prompt.asked[0].text;
        // The question names the file, the line and what the reader expected, and where the
        // damaged file is kept.
        EXPECT_EQ(first.rfind("Error loading configuration.\n" + main.string() + ":", 0), 0u) << first;
        EXPECT_NE(first.find("expecting"), std::string::npos) << first;
        EXPECT_NE(first.find("The file is kept as \"" + main.string() + ".damaged\"."), std::string::npos) << first;
        EXPECT_NE(first.find("\n\nThe backup configuration \"" + Cfg("TessaronConfiguration.pgcf").string() +
                             "\" was saved on "),
                  std::string::npos)
            << first;
        EXPECT_TRUE(first.ends_with(".\nLoad backup configuration?")) << first;
        EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf.damaged")), damaged);

        if (way != Way::Backup) {
            m_prompt.answers = {PROMPT_YES};
            Save();
            EXPECT_EQ(m_prompt.asked.back().text, "Configuration has been saved") << m_prompt.asked.back().text;
        }
        // The main file is whole again, and the damaged one is still there, byte for byte.
        GodNode loaded;
        EXPECT_TRUE(god_load_report(main.string(), loaded).clean());
        EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf.damaged")), damaged);
        m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_god.clear();
        WriteAll(main, good);
    }
}

// The main configuration holding containers nested 600 deep (one a line, as an editor may
// leave them): the start-up question names the file, the line and the column of the container
// that went too deep, and the administrator loads the previous copy.
TEST_F(StartupDamage, TooDeepANestingIsShownWithItsFileAndLine)
{
    const fs::path main = Cfg("TessaronConfiguration.gcf");
    const std::string good = ReadAll(main);
    WriteAll(Cfg("TessaronConfiguration.pgcf"), good);
    const size_t brace = good.rfind('}');
    ASSERT_NE(brace, std::string::npos);
    const size_t firstLines = static_cast<size_t>(std::count(good.begin(), good.begin() + std::ptrdiff_t(brace), '\n'));
    std::string nested = "\n";
    for (int i = 0; i < 600; ++i)
        nested += "\tsmp( \"n\", 0 ) {\n";
    for (int i = 0; i < 600; ++i)
        nested += "}\n";
    const std::string damaged = good.substr(0, brace) + nested + good.substr(brace);
    WriteAll(main, damaged);
    fs::remove(Cfg("TessaronConfiguration.gcf.damaged"));
    m_prompt.asked.clear();
    m_prompt.answers = {PROMPT_YES};
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run);
    ASSERT_FALSE(m_prompt.asked.empty());
    const std::string& first = m_prompt.asked[0].text;
    // The root is level 1 and the text's first nested container is on the line after the
    // brace's: level 513 is the 512th of them, after a tab (columns count to the next tab stop).
    const std::string where = main.string() + ":" + std::to_string(firstLines + 1 + 1 + 511) + ":9: ";
    EXPECT_EQ(first.rfind("Error loading configuration.\n" + where +
                              "god_load: containers nested deeper than 512 levels",
                          0),
              0u)
        << first;
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf.damaged")), damaged);
    m_shell->ExitInstance(0);
    m_shell.reset();
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_god.clear();
    WriteAll(main, good);
}

// Three starts in a row, each over another damage of the main configuration, each answered Yes
// to the backup: every damaged file is kept under a name of its own and none is written over;
// the question says when the backup was saved.
TEST_F(StartupDamage, EveryDamagedStartKeepsItsOwnCopyAndTheQuestionDatesTheBackup)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const fs::path main = Cfg("TessaronConfiguration.gcf");
    const fs::path previous = Cfg("TessaronConfiguration.pgcf");
    const std::string good = ReadAll(main);
    const size_t brace = good.rfind('}');
    ASSERT_NE(brace, std::string::npos);
    struct Case {
        std::string damaged, keptAs;
    };
    const Case cases[] = {
        {good.substr(0, brace), main.string() + ".damaged"},                  // the last brace lost
        {good.substr(0, good.size() / 2), main.string() + ".damaged.2"},      // cut in its middle
        {good.substr(0, brace) + "smp( \"x\" {\n", main.string() + ".damaged.3"},  // a container left open
    };
    std::vector<std::pair<fs::path, std::string>> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keptAs);
        WriteAll(previous, good);
        // The backup was saved on 4 March 2026 at 05:06:07 (UTC).
        fs::last_write_time(previous, std::chrono::file_clock::from_sys(std::chrono::sys_days{std::chrono::year{2026} /
                                                                                              3 / 4} +
                                                                        std::chrono::hours{5} +
                                                                        std::chrono::minutes{6} +
                                                                        std::chrono::seconds{7}));
        WriteAll(main, c.damaged);
        m_prompt.asked.clear();
        m_prompt.answers = {PROMPT_YES};
        m_loginAttempts = 0;
        ASSERT_EQ(Start(), PilotdeskShell::Start::Run);
        ASSERT_FALSE(m_prompt.asked.empty());
        const std::string& first = m_prompt.asked[0].text;
        EXPECT_NE(first.find("The file is kept as \"" + c.keptAs + "\"."), std::string::npos) << first;
        EXPECT_TRUE(first.ends_with("\n\nThe backup configuration \"" + previous.string() +
                                    "\" was saved on 2026/03/04 05:06:07.\nLoad backup configuration?"))
            << first;
        kept.emplace_back(c.keptAs, c.damaged);
        // Every copy kept so far still holds its own damage, byte for byte.
        for (const auto& [path, bytes] : kept)
            EXPECT_EQ(ReadAll(path), bytes) << path;
        GodNode loaded;
        EXPECT_TRUE(god_load_report(main.string(), loaded).clean());
        m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_god.clear();
    }
    EXPECT_FALSE(fs::exists(main.string() + ".damaged.4"));
    WriteAll(main, good);
}

namespace {

bool Holds(const std::vector<PromptRequest>& asked, const std::string& words)
{
    return std::any_of(asked.begin(), asked.end(),
                       [&](const PromptRequest& r) { return r.text.find(words) != std::string::npos; });
}

std::string AllTexts(const std::vector<PromptRequest>& asked)
{
    std::string all;
    for (const PromptRequest& r : asked)
        all += "[" + r.text + "]\n";
    return all;
}

} // namespace

// The users file cut to 300 bytes: at the start it is said with its file, line and reason,
// where its bytes are kept and the way back; the right password is not answered as a wrong one.
TEST_F(StartupDamage, ADamagedUsersFileIsSaidAndKeptAndNeverTakenForAWrongPassword)
{
    const fs::path users = Cfg("tsr_users.gcf");
    const std::string whole = ReadAll(users);
    ASSERT_GT(whole.size(), 300u);
    const std::string cut = whole.substr(0, 300);
    WriteAll(users, cut);
    m_prompt.asked.clear();
    m_statuses.clear();
    m_loginAttempts = 0;
    // The first login types the right password; the second opening is cancelled.
    EXPECT_EQ(Start(), PilotdeskShell::Start::Exit);
    ASSERT_FALSE(m_prompt.asked.empty());
    const std::string& first = m_prompt.asked[0].text;
    EXPECT_EQ(first.rfind("The users file \"" + users.string() + "\" could not be read:\n" + users.string() + ":", 0),
              0u)
        << first;
    EXPECT_NE(first.find("The file is kept as \"" + users.string() + ".damaged\"."), std::string::npos) << first;
    EXPECT_NE(first.find("pilotdesk-setup " + m_install), std::string::npos) << first;
    EXPECT_EQ(ReadAll(users.string() + ".damaged"), cut);
    EXPECT_EQ(ReadAll(users), cut);
    // The refused login says why, in its status and its message; never "Invalid login or password.".
    ASSERT_EQ(m_statuses.size(), 2u);
    EXPECT_EQ(m_statuses[1], "The users file could not be read whole: this login could not be checked.");
    for (const std::string& status : m_statuses)
        EXPECT_EQ(status.find("Invalid login"), std::string::npos) << status;
    EXPECT_GE(std::count_if(m_prompt.asked.begin(), m_prompt.asked.end(),
                            [&](const PromptRequest& r) { return r.text == first; }),
              2)
        << AllTexts(m_prompt.asked);

    // Once the file is whole again, the same password logs in; the login writes its stamp, and
    // each save leaves the file it replaced as the backup users file that the next damage offers
    // as the way back.
    m_shell.reset();
    m_app.reset();
    WriteAll(users, whole);
    m_loginAttempts = 0;
    m_prompt.asked.clear();
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run) << AllTexts(m_prompt.asked);
    EXPECT_EQ(ReadAll(Cfg("tsr_users.pgcf")), whole);
    const std::string stamped = ReadAll(users);
    EXPECT_TRUE(m_app->SaveUsersFile());
    EXPECT_EQ(ReadAll(Cfg("tsr_users.pgcf")), stamped);
    m_shell->ExitInstance(0);
    m_shell.reset();
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_god.clear();
    WriteAll(users, cut);
    m_loginAttempts = 0;
    m_prompt.asked.clear();
    EXPECT_EQ(Start(), PilotdeskShell::Start::Exit);
    ASSERT_FALSE(m_prompt.asked.empty());
    EXPECT_NE(m_prompt.asked[0].text.find("copy the backup users file \"" + Cfg("tsr_users.pgcf").string() + "\""),
              std::string::npos)
        << m_prompt.asked[0].text;
}

// Cancel on the damaged main file's prompt: the login dialog says that loading the
// configuration was cancelled, not that the password was wrong.
TEST_F(StartupDamage, CancelOnTheDamagedConfigurationSaysTheLoadWasCancelled)
{
    const fs::path main = Cfg("TessaronConfiguration.gcf");
    const std::string good = ReadAll(main);
    const std::string damaged = good.substr(0, good.rfind('}'));
    WriteAll(main, damaged);
    m_prompt.asked.clear();
    m_prompt.answers = {2};   // Cancel among Blank, Browse, Cancel
    m_statuses.clear();
    m_loginAttempts = 0;
    EXPECT_EQ(Start(), PilotdeskShell::Start::Exit);
    ASSERT_FALSE(m_prompt.asked.empty());
    EXPECT_EQ(m_prompt.asked[0].text.rfind("Error loading configuration.\n", 0), 0u) << m_prompt.asked[0].text;
    ASSERT_EQ(m_statuses.size(), 2u);
    EXPECT_EQ(m_statuses[1], "Loading the configuration was cancelled: \"" + main.string() +
                                 "\" was not loaded. Log in again to load it.");
    EXPECT_EQ(ReadAll(main), damaged);
    WriteAll(main, good);
}

// A services catalogue cut short: said when System > Services reads it, kept, and shown as
// damaged above the list, not as an empty catalogue.
TEST_F(StartupDamage, ADamagedServicesCatalogueIsSaidKeptAndShownAsDamaged)
{
    GodNode root;
    GodNode& http = root["services"]["description"]["http"];
    http["name"].set_str("http");
    http["port"].set_str("80");
    http["desc"].set_str("web");
    std::ostringstream text;
    root.write_plain(text, "\"__root__\"", -1);
    const std::string whole = text.str();
    const std::string cut = whole.substr(0, whole.size() - 4);
    const fs::path services = Cfg("services.gcf");
    WriteAll(services, cut);
    m_prompt.asked.clear();
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run) << AllTexts(m_prompt.asked);
    CLeftView* tree = m_shell->MainFrame()->LeftView();
    QTreeWidgetItem* item = tree->ItemOfSlot(36);   // System > Services
    ASSERT_NE(item, nullptr);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    Settle();
    auto* view = qobject_cast<CServices*>(m_shell->MainFrame()->RightView());
    ASSERT_NE(view, nullptr);
    const std::string said = "The services file \"" + services.string() + "\" could not be read:\n" + services.string() + ":";
    EXPECT_TRUE(Holds(m_prompt.asked, said)) << AllTexts(m_prompt.asked);
    EXPECT_TRUE(Holds(m_prompt.asked, "The file is kept as \"" + services.string() + ".damaged\"."))
        << AllTexts(m_prompt.asked);
    EXPECT_EQ(ReadAll(services.string() + ".damaged"), cut);
    ASSERT_TRUE(view->DamageNote()->isVisible());
    EXPECT_EQ(view->DamageNote()->text().toStdString().rfind(said, 0), 0u) << view->DamageNote()->text().toStdString();
    EXPECT_EQ(view->List()->rowCount(), 0);
}
