// A fresh installation (as pilotdesk-setup writes it) whose main configuration file lost its
// last brace: the start-up dialogs say why the file does not load, and whichever way the
// administrator goes on (the previous copy, Blank then Save, Browse then Save), the damaged
// file is kept as "TessaronConfiguration.gcf.damaged" before anything replaces it.
#include "console/PilotdeskModules.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/PasswordHash.h"
#include "console/frame/SaveLeftovers.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CChoiceMsgBox.h"
#include "console/frame/ui/QtPrompt.h"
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
#include <QMessageBox>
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
        } else if (!m_logins.empty()) {
            // The accounts a test types, in order; once they are used up the dialog is cancelled.
            const auto [name, password] = m_logins.front();
            m_logins.erase(m_logins.begin());
            Type(login->LoginEdit(), QString::fromStdString(name));
            Type(login->PasswordEdit(), QString::fromStdString(password));
            QTest::keyClick(login->PasswordEdit(), Qt::Key_Return);
            m_loginAttempts = 2;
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
    std::vector<std::pair<std::string, std::string>> m_logins;  // typed before the administrator's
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

namespace {

// The users file as an administrator leaves it after making the profile "analysts" and its
// accounts: "ana1" (password "ana-pw"), "new1" made after the last save, "dis1" disabled since.
// The backup users file is the file before those two changes. Returns the users file's text.
std::string WriteAnalystsUsersFile(const fs::path& users)
{
    GodNode tree;
    EXPECT_TRUE(god_load_report(users.string(), tree).clean());
    tree["groups"]["analysts"]["fullname"].set_str("Analysts");
    auto account = [&](const char* name, const char* password, int enabled) {
        GodNode& a = tree["users"][name];
        a["password"].set_str(MakePasswordHash(password, 1000));
        a["group"].set_str("analysts");
        a["enabled"].set_int(enabled);
    };
    account("ana1", "ana-pw", 1);
    account("dis1", "dis-pw", 1);
    std::ostringstream before;
    tree.write_plain(before, "\"__root__\"", -1);
    WriteAll(fs::path(users).replace_extension(".pgcf"), before.str());
    account("new1", "new-pw", 1);
    tree["users"]["dis1"]["enabled"].set_int(0);
    std::ostringstream now;
    tree.write_plain(now, "\"__root__\"", -1);
    tree.clear();
    WriteAll(users, now.str());
    return now.str();
}

// The text without its line (from 1) `number`.
std::string WithoutLine(const std::string& text, int number)
{
    std::istringstream in(text);
    std::string out, line;
    for (int n = 1; std::getline(in, line); ++n)
        if (n != number)
            out += line + "\n";
    return out;
}

// The number (from 1) of the first line holding `what` at or after line `from`; 0 when none.
int LineOf(const std::string& text, const std::string& what, int from = 1)
{
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (n >= from && line.find(what) != std::string::npos)
            return n;
    return 0;
}

// The section named `name` (its lines, from its head to the closing brace at its indent).
std::string SectionOf(const std::string& text, const std::string& name)
{
    const size_t head = text.find("smp( \"" + name + "\"");
    const size_t start = text.rfind('\n', head) + 1;
    const std::string indent = text.substr(start, head - start);
    for (size_t at = text.find('\n', head); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (text.compare(at + 1, indent.size() + 1, indent + "}") == 0) {
            const size_t end = text.find('\n', at + 1);
            return text.substr(start, (end == std::string::npos ? text.size() : end + 1) - start);
        }
    }
    return {};
}

} // namespace

// The users file read in part or holding a section that grants nothing: the account of that
// section is refused at the login dialog (typed as a person does), in words that name the file,
// its line and the way back; nothing writes over the file; once it is repaired the same console
// reads it again at the next login and the account logs in.
TEST_F(StartupDamage, AUsersFileReadInPartGrantsNothingAndIsReadAgainOnceRepaired)
{
    const fs::path users = Cfg("tsr_users.gcf");
    const std::string whole = WriteAnalystsUsersFile(users);
    const int anaLine = LineOf(whole, "smp( \"ana1\"");
    const int groupLine = LineOf(whole, "str( \"group\", 0 ) = \"analysts\"", anaLine);
    ASSERT_GT(anaLine, 0);
    ASSERT_GT(groupLine, anaLine);
    const std::string section = SectionOf(whole, "ana1");
    std::string copied = section;
    const size_t hash = copied.find("\"password\"");
    ASSERT_NE(hash, std::string::npos);
    {
        // The copy holds another password.
        const size_t value = copied.find("= \"", hash) + 3;
        const size_t valueEnd = copied.find('"', value);
        copied.replace(value, valueEnd - value, MakePasswordHash("copy-pw", 1000));
    }
    std::string repeated = whole;
    repeated.insert(repeated.find(section) + section.size(), copied);
    std::string unknown = whole;
    unknown.replace(whole.find("\"analysts\"", whole.find(section)), 10, "\"nobody\"");
    const int usersLine = LineOf(whole, "smp( \"users\"");
    ASSERT_GT(usersLine, 0);

    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, std::string>> logins;
        std::string words;   // in the refusal of ana1's section, or of the file
        bool damaged;        // the file is not read whole: kept as ".damaged"
        std::string status;  // the login dialog's status after the last attempt
    };
    const std::string noRight = "This account holds no right in the users file: it cannot log in.";
    const std::string notRead = "The users file could not be read whole: this login could not be checked.";
    const Case cases[] = {
        {"its profile line removed", WithoutLine(whole, groupLine), {{"ana1", "ana-pw"}},
         "The account \"ana1\" of the users file \"" + users.string() + "\" (line " + std::to_string(anaLine) +
             ") has no profile",
         false, noRight},
        {"an unknown profile", unknown, {{"ana1", "ana-pw"}},
         "(line " + std::to_string(anaLine) + ") has the profile \"nobody\", which the users file does not define",
         false, noRight},
        // Neither copy's password lets it in.
        {"its section given twice", repeated, {{"ana1", "copy-pw"}, {"ana1", "ana-pw"}},
         "(line " + std::to_string(LineOf(repeated, "smp( \"ana1\"", anaLine + 1)) + ") is given a second time there",
         true, noRight},
        {"the line opening the accounts removed", WithoutLine(whole, usersLine), {{"ana1", "ana-pw"}},
         "could not be read:\n" + users.string() + ":", true, notRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(users.string() + ".damaged");
        WriteAll(users, c.text);
        m_prompt.asked.clear();
        m_statuses.clear();
        m_logins = c.logins;
        m_loginAttempts = 0;
        EXPECT_EQ(Start(), PilotdeskShell::Start::Exit) << AllTexts(m_prompt.asked);
        // Every opening after the first says why the login was refused; none lets ana1 in.
        ASSERT_EQ(m_statuses.size(), c.logins.size() + 1) << AllTexts(m_prompt.asked);
        EXPECT_TRUE(Holds(m_prompt.asked, c.words)) << AllTexts(m_prompt.asked);
        EXPECT_EQ(m_statuses.back(), c.status);
        if (!c.damaged) {
            EXPECT_TRUE(Holds(m_prompt.asked, "it holds no right and cannot log in.\nTo repair it, a superuser gives it "
                                              "a profile in Admin > Administrators"))
                << AllTexts(m_prompt.asked);
            // The way back: the backup's date, what it lacks and what it would let in again.
            EXPECT_TRUE(Holds(m_prompt.asked, "the backup users file \"" + Cfg("tsr_users.pgcf").string() +
                                                  "\" (written by a save, on "))
                << AllTexts(m_prompt.asked);
            EXPECT_TRUE(Holds(m_prompt.asked, "it does not hold the account \"new1\", made since: copied back, it is lost; "
                                              "it holds \"dis1\" enabled, disabled since: copied back, it logs in again) "
                                              "gives \"ana1\" the profile \"analysts\""))
                << AllTexts(m_prompt.asked);
        } else {
            EXPECT_EQ(ReadAll(users.string() + ".damaged"), c.text);
            EXPECT_TRUE(Holds(m_prompt.asked, "copy the backup users file \"" + Cfg("tsr_users.pgcf").string() +
                                                  "\" (written by a save, on "))
                << AllTexts(m_prompt.asked);
        }
        EXPECT_EQ(ReadAll(users), c.text);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_god.clear();
    }

    // Refused once, repaired while the console waits at its login dialog, then typed again: the
    // file is read again and ana1 logs in with its profile.
    WriteAll(users, WithoutLine(whole, groupLine));
    m_prompt.asked.clear();
    m_statuses.clear();
    m_logins = {{"ana1", "ana-pw"}, {"ana1", "ana-pw"}};
    m_loginAttempts = 0;
    ModalHook fixture = InstallModalHook(nullptr);
    InstallModalHook([&](QDialog& d) {
        if (m_logins.size() == 1)
            WriteAll(users, whole);  // the administrator repairs the file meanwhile
        return fixture(d);
    });
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run) << AllTexts(m_prompt.asked);
    InstallModalHook(fixture);
    EXPECT_EQ(m_app->m_login, "ana1");
    EXPECT_EQ(m_app->m_profile, "analysts");
}

// Damage of the users file said as damage, typed at the login dialog as a person does: an
// account's password line taken away is named with its line, never answered "Invalid login or
// password."; a file not read whole names the first line that differs from a whole file's shape
// (not the line where the reader gave up); and the backup's words hold for the file as found (a
// file of NUL bytes: nothing was read, so nothing is said to be held "as it is").
TEST_F(StartupDamage, UsersFileDamageIsNamedAtItsLineWithAWayBackTrueForTheFileAsFound)
{
    const fs::path users = Cfg("tsr_users.gcf");
    const std::string whole = WriteAnalystsUsersFile(users);
    const int anaLine = LineOf(whole, "smp( \"ana1\"");
    const int passwordLine = LineOf(whole, "str( \"password\"", anaLine);
    const std::string section = SectionOf(whole, "ana1");
    const int closeLine = anaLine + static_cast<int>(std::count(section.begin(), section.end(), '\n')) - 1;
    ASSERT_GT(anaLine, 1);
    ASSERT_GT(passwordLine, anaLine);
    ASSERT_GT(closeLine, passwordLine);
    const std::string path = users.string();
    const std::string notRead = "The users file could not be read whole: this login could not be checked.";
    const std::string shapeWords = ": the first line that differs from the shape of a whole file";
    struct Case {
        const char* what;
        std::string text;
        std::pair<std::string, std::string> login;
        std::vector<std::string> words;  // each in some box
        std::vector<std::string> never;  // in no box
        std::string status;
    };
    const Case cases[] = {
        {"ana1's password line removed", WithoutLine(whole, passwordLine), {"ana1", "ana-pw"},
         {"The account \"ana1\" of the users file \"" + path + "\" (line " + std::to_string(anaLine) +
              ") has no password (its line str( \"password\", 0 ) is missing or empty): the file is damaged there",
          "the backup users file \"" + Cfg("tsr_users.pgcf").string() + "\" (written by a save, on ",
          ") holds a password for \"ana1\""},
         {"Invalid login"},
         "This account holds no right in the users file: it cannot log in."},
        {"the first line removed", WithoutLine(whole, 1), {"nobody", "x"},
         {"could not be read:\n" + path + ":1" + shapeWords, "The file is kept as \"" + path + ".damaged\"."},
         {},
         notRead},
        {"the line closing ana1's section removed", WithoutLine(whole, closeLine), {"nobody", "x"},
         {"could not be read:\n" + path + ":" + std::to_string(closeLine) + shapeWords,
          "the accounts after the damage could not be read"},
         {},
         notRead},
        {"every byte NUL", std::string(whole.size(), '\0'), {"nobody", "x"},
         {"could not be read:\n" + path + ":1" + shapeWords,
          "it holds the accounts \"admin\", \"ana1\" and \"dis1\"; nothing of the users file could be read, so an "
          "account made or changed since that save cannot be told"},
         {"holds every account read here"},
         notRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(users.string() + ".damaged");
        WriteAll(users, c.text);
        m_prompt.asked.clear();
        m_statuses.clear();
        m_logins = {c.login};
        m_loginAttempts = 0;
        EXPECT_EQ(Start(), PilotdeskShell::Start::Exit) << AllTexts(m_prompt.asked);
        ASSERT_EQ(m_statuses.size(), 2u) << AllTexts(m_prompt.asked);
        EXPECT_EQ(m_statuses.back(), c.status);
        for (const std::string& words : c.words)
            EXPECT_TRUE(Holds(m_prompt.asked, words)) << words << "\n" << AllTexts(m_prompt.asked);
        for (const std::string& words : c.never)
            EXPECT_FALSE(Holds(m_prompt.asked, words)) << words << "\n" << AllTexts(m_prompt.asked);
        for (const std::string& status : m_statuses)
            EXPECT_EQ(status.find("Invalid login"), std::string::npos) << status;
        EXPECT_EQ(ReadAll(users), c.text);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_god.clear();
    }
}

// As a person met it at the login dialog: ana1's password line taken away, ana1 is refused (the
// backup holds its password); admin logs in and its stamp is written, but the backup is not
// replaced by the damaged file, so the next console still tells ana1 the backup holds its
// password. With a profile's opening line taken away (line 3), the file is read in part before
// any account: nobody logs in, as its words say, and no account is told its profile is undefined.
TEST_F(StartupDamage, ALoginOverADamagedUsersFileKeepsTheBackupAndAFileReadInPartAdmitsWhatItSays)
{
    const fs::path users = Cfg("tsr_users.gcf");
    const fs::path backup = Cfg("tsr_users.pgcf");
    const std::string whole = WriteAnalystsUsersFile(users);
    const std::string backupBytes = ReadAll(backup);
    const int anaLine = LineOf(whole, "smp( \"ana1\"");
    const int passwordLine = LineOf(whole, "str( \"password\"", anaLine);
    ASSERT_GT(passwordLine, anaLine);
    WriteAll(users, WithoutLine(whole, passwordLine));
    const auto restart = [this] {
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_god.clear();
        m_prompt.asked.clear();
        m_statuses.clear();
        m_loginAttempts = 0;
    };
    restart();
    m_logins = {{"ana1", "ana-pw"}, {"admin", kPassword}};
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run) << AllTexts(m_prompt.asked);
    EXPECT_TRUE(Holds(m_prompt.asked, ") holds a password for \"ana1\"")) << AllTexts(m_prompt.asked);
    GodNode stamped;
    ASSERT_TRUE(god_load(users.string(), stamped));
    EXPECT_TRUE(stamped["users"]["admin"].has_key("login"));
    stamped.clear();
    EXPECT_EQ(ReadAll(backup), backupBytes);

    restart();
    m_logins = {{"ana1", "ana-pw"}};
    EXPECT_EQ(Start(), PilotdeskShell::Start::Exit) << AllTexts(m_prompt.asked);
    EXPECT_TRUE(Holds(m_prompt.asked, ") holds a password for \"ana1\"")) << AllTexts(m_prompt.asked);
    EXPECT_FALSE(Holds(m_prompt.asked, "holds no password")) << AllTexts(m_prompt.asked);

    ASSERT_NE(whole.find("smp( \"analysts\""), std::string::npos);
    ASSERT_EQ(LineOf(whole, "smp( \"analysts\""), 3);
    WriteAll(users, WithoutLine(whole, 3));
    for (const auto& login : std::vector<std::pair<std::string, std::string>>{
             {"ana1", "ana-pw"}, {"admin", kPassword}, {"new1", "new-pw"}}) {
        SCOPED_TRACE(login.first);
        restart();
        fs::remove(users.string() + ".damaged");
        m_logins = {login};
        EXPECT_EQ(Start(), PilotdeskShell::Start::Exit) << AllTexts(m_prompt.asked);
        ASSERT_EQ(m_statuses.size(), 2u);
        EXPECT_EQ(m_statuses.back(), "The users file could not be read whole: this login could not be checked.");
        EXPECT_TRUE(Holds(m_prompt.asked, "No account can log in and no change of the accounts is saved until the "
                                          "file is repaired (none read before the damage can log in)"))
            << AllTexts(m_prompt.asked);
        EXPECT_FALSE(Holds(m_prompt.asked, "does not define")) << AllTexts(m_prompt.asked);
        EXPECT_EQ(ReadAll(backup), backupBytes);
    }
}

// The main configuration read in part (a section's opening line removed, a section given twice,
// a closing line removed): each is refused at the start with its file and line and kept as it
// was, and nothing is loaded in its place unasked.
TEST_F(StartupDamage, AMainConfigurationReadInPartIsRefusedAndKept)
{
    const fs::path main = Cfg("TessaronConfiguration.gcf");
    const std::string good = ReadAll(main);
    const int reportLine = LineOf(good, "smp( \"Report_List\"");
    ASSERT_GT(reportLine, 0);
    std::string twice = good;
    {
        const std::string section = SectionOf(good, "Report_List");
        twice.insert(twice.find(section), section);
    }
    // A closing line in the middle of the file: the first one alone on its line after the reports.
    int closing = 0;
    {
        std::istringstream in(good);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (n > reportLine && line.find_first_not_of("\t\r") != std::string::npos &&
                line.substr(line.find_first_not_of("\t")).rfind("}", 0) == 0) {
                closing = n;
                break;
            }
    }
    ASSERT_GT(closing, reportLine);
    struct Case {
        const char* what;
        std::string text;
        int firstLineThatDiffers;  // said before the reader's words when the reader stops further down
    };
    const Case cases[] = {
        {"a section's opening line removed", WithoutLine(good, reportLine), 0},
        {"a section given twice", twice, 0},
        {"a closing line removed", WithoutLine(good, closing), closing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Cfg("TessaronConfiguration.gcf.damaged"));
        fs::remove(Cfg("TessaronConfiguration.pgcf"));
        WriteAll(main, c.text);
        m_prompt.asked.clear();
        m_prompt.answers = {2};  // Cancel among Blank, Browse, Cancel
        m_loginAttempts = 0;
        EXPECT_EQ(Start(), PilotdeskShell::Start::Exit);
        ASSERT_FALSE(m_prompt.asked.empty());
        EXPECT_EQ(m_prompt.asked[0].text.rfind("Error loading configuration.\n" + main.string() + ":", 0), 0u)
            << m_prompt.asked[0].text;
        if (c.firstLineThatDiffers > 0)
            EXPECT_EQ(m_prompt.asked[0].text.rfind("Error loading configuration.\n" + main.string() + ":" +
                                                       std::to_string(c.firstLineThatDiffers) +
                                                       ": the first line that differs from the shape of a whole file",
                                                   0),
                      0u)
                << m_prompt.asked[0].text;
        EXPECT_NE(m_prompt.asked[0].text.find("The file is kept as \"" + main.string() + ".damaged\"."),
                  std::string::npos)
            << m_prompt.asked[0].text;
        EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf.damaged")), c.text);
        EXPECT_EQ(ReadAll(main), c.text);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_god.clear();
    }
    WriteAll(main, good);
}

// The damaged main configuration's dialogs answered by keys and clicks on the real boxes: Enter
// on "Load other configuration." gives up (its focus is on Cancel, not Blank); Blank clicked says
// what is in use, and the second save does not replace the last whole copy without a question
// naming it (Enter answers No).
TEST_F(StartupDamage, BlankAfterDamageNeverReplacesTheLastWholeCopyUnasked)
{
    const fs::path main = Cfg("TessaronConfiguration.gcf");
    const fs::path previous = Cfg("TessaronConfiguration.pgcf");
    const std::string good = ReadAll(main);
    WriteAll(previous, good);
    const std::string damaged = WithoutLine(good, LineOf(good, "smp( \"Report_List\""));
    WriteAll(main, damaged);
    QtPrompt gui;
    installPrompt(&gui);
    // What each box is answered: a part of its text, and the key or the button.
    struct Step {
        std::string text;
        std::string how;  // "enter", or a button's text
    };
    std::vector<Step> steps;
    std::vector<std::string> seen;
    ModalHook fixture = InstallModalHook(nullptr);
    InstallModalHook([&](QDialog& d) -> int {
        if (dynamic_cast<CLoginDlg*>(&d))
            return fixture(d);
        d.show();
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            text = box->text();
        if (auto* choice = dynamic_cast<CChoiceMsgBox*>(&d)) {
            text = choice->MessageLabel()->text();
            // The focus and Enter never rest on the choice that loads nothing.
            EXPECT_EQ(d.focusWidget(), choice->Button(2)) << text.toStdString();
        }
        seen.push_back(text.toStdString());
        if (steps.empty() || text.toStdString().find(steps.front().text) == std::string::npos) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            d.reject();
            return d.result();
        }
        const Step step = steps.front();
        steps.erase(steps.begin());
        if (step.how == "enter") {
            QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Return);
        } else {
            for (QPushButton* b : d.findChildren<QPushButton*>())
                if (b->text().remove('&') == QString::fromStdString(step.how)) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    break;
                }
        }
        Settle();
        const int result = d.result();
        d.hide();
        return result;
    });
    // No to the backup, then Enter on the choice: nothing is loaded, nothing written.
    steps = {{"Load backup configuration?", "No"}, {"Load other configuration.", "enter"}};
    m_loginAttempts = 0;
    EXPECT_EQ(Start(), PilotdeskShell::Start::Exit);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(ReadAll(previous), good);
    m_shell.reset();
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_god.clear();

    // Blank clicked: said; the first save keeps the damaged file aside and writes the empty
    // configuration; the second would replace the last whole copy: asked, Enter keeps it.
    WriteAll(main, damaged);
    steps = {{"Load backup configuration?", "No"},
             {"Load other configuration.", "Blank"},
             {"An empty configuration is in use: \"" + main.string() + "\" did not load", "OK"}};
    m_loginAttempts = 0;
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run);
    EXPECT_TRUE(steps.empty());
    steps = {{"Are you sure you want to save the configuration?", "Yes"}, {"Configuration has been saved", "OK"}};
    Save();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(ReadAll(previous), good);
    steps = {{"Are you sure you want to save the configuration?", "Yes"},
             {"This save would replace the last whole copy \"" + previous.string() + "\" (saved on ", "enter"},
             {"Configuration has been saved", "OK"}};
    Save();
    EXPECT_TRUE(steps.empty()) << (steps.empty() ? "" : steps.front().text);
    EXPECT_EQ(ReadAll(previous), good);
    EXPECT_EQ(ReadAll(Cfg("TessaronConfiguration.gcf.damaged")), damaged);
    InstallModalHook(fixture);
    installPrompt(&m_prompt);
    WriteAll(main, good);
}

// A 62 MB configuration save and a chart save killed half-way: their hidden leftovers are gone
// once the console has started again, and the chart's name is free.
TEST_F(StartupDamage, LeftoversOfKilledSavesAreRemovedAtTheStart)
{
    const fs::path leftover = Cfg(".TessaronConfiguration.gcf.tmp-999999999-0-1");
    WriteAll(leftover, std::string(1 << 20, 'x'));
    const fs::path chart = fs::path(m_install) / "res" / "Charts" / "chart2";
    fs::create_directories(chart);
    WriteAll(chart / kChartSavingMarker, "");
    WriteAll(chart / "graph.grf", std::string(64, '\0'));
    m_prompt.asked.clear();
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run) << AllTexts(m_prompt.asked);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(chart));
    EXPECT_TRUE(fs::exists(Cfg("TessaronConfiguration.gcf")));
}

// A damaged fields list: the choice it offers at the start says where its bytes are kept, and
// they are kept before anything else happens, whatever is chosen.
TEST_F(StartupDamage, ADamagedFieldsListIsSaidKeptWhenItsChoiceIsOffered)
{
    const fs::path fields = Cfg("Fields.gcf");
    const std::string good = ReadAll(fields);
    ASSERT_FALSE(good.empty());
    const std::string damaged = good.substr(0, good.size() / 2);
    WriteAll(fields, damaged);
    m_prompt.asked.clear();
    m_prompt.answers.clear();  // the choice answered by its default: Cancel
    ASSERT_EQ(Start(), PilotdeskShell::Start::Run);
    const auto choice = std::find_if(m_prompt.asked.begin(), m_prompt.asked.end(), [](const PromptRequest& r) {
        return r.buttons == PromptButtons::Custom;
    });
    ASSERT_NE(choice, m_prompt.asked.end()) << AllTexts(m_prompt.asked);
    EXPECT_EQ(choice->text.rfind("Error loading configuration.\n" + fields.string() + ":", 0), 0u) << choice->text;
    EXPECT_NE(choice->text.find("The file is kept as \"" + fields.string() + ".damaged\"."), std::string::npos)
        << choice->text;
    EXPECT_EQ(ReadAll(Cfg("Fields.gcf.damaged")), damaged);
    EXPECT_EQ(ReadAll(fields), damaged);
}
