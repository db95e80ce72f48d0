// The main configuration file, its last whole copy (".pgcf") and the tree files written by every
// command that writes them, from a fresh installation, by clicks: File > Save, a list's save,
// File > Restore > Configuration and Import/Export's save over the main file, each over the files
// whole, damaged, changed on disk by somebody else and unwritable. After each, every file's bytes
// and the words shown are checked, and what was reported done is what a killed console finds at
// its next start.

#include "tests/console/EntryMakers.h"

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/platform/NamedSync.h"
#include "console/admin/ui/CImportExportDlg.h"
#include "console/frame/LastWholeCopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

using namespace fresh_install;

namespace {

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// `text` (a main configuration) with the equipment `name` added, as a colleague's editor adds it.
std::string WithEquipment(const std::string& text, const std::string& name)
{
    GodNode root;
    EXPECT_TRUE(god_load_text(text, root, "<main>").clean());
    root["environment"]["Equip_List"][name]["IPAddr"].set_str("10.9.9.9");
    root["environment"]["Equip_List"][name]["Comment"].set_str("added by a colleague");
    std::ostringstream out;
    root.write(out);
    root.clear();
    return out.str();
}

// Sets or clears the immutable flag of `file` (as "chattr +i" does); false when the file system
// or the user cannot.
bool SetImmutable(const fs::path& file, bool on)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// The main file made immutable for a scope (it reads, it cannot be replaced), released at its end
// so that the test's folder can go.
class Immutable {
public:
    explicit Immutable(fs::path file) : m_file(std::move(file)) { set(true); }
    ~Immutable() { set(false); }
    bool set(bool on)
    {
        m_on = SetImmutable(m_file, on) ? on : m_on;
        return m_on == on;
    }
    bool on() const { return m_on; }

private:
    fs::path m_file;
    bool m_on = false;
};

// `text` (a main configuration) with the levels of a profile a colleague's console made: on the
// root of the configuration and on the tree "process", as its profile dialog writes them.
std::string WithProfileLevels(const std::string& text, const std::string& profile)
{
    GodNode root;
    EXPECT_TRUE(god_load_text(text, root, "<main>").clean());
    root.rights()[profile] = 1;
    root["process"].rights()[profile] = 1;
    std::ostringstream out;
    root.write(out);
    root.clear();
    return out.str();
}

bool HoldsLevelsOf(const std::string& text, const std::string& profile)
{
    GodNode root;
    const bool read = god_load_text(text, root, "<file>").clean();
    const GodNode* process = read ? root.find_child("process") : nullptr;
    const bool holds = read && root.rights().count(profile) && process && process->rights().count(profile);
    root.clear();
    return holds;
}

bool HoldsEquipment(const std::string& text, const std::string& name)
{
    GodNode root;
    const bool read = god_load_text(text, root, "<file>").clean();
    const bool holds = read && Path(root, {"environment", "Equip_List", name.c_str()}) != nullptr;
    root.clear();
    return holds;
}

// The same in the environment's own file, which holds the tree's lists at its root.
bool EquipFileHolds(const std::string& text, const std::string& name)
{
    GodNode root;
    const bool read = god_load_text(text, root, "<file>").clean();
    const bool holds = read && Path(root, {"Equip_List", name.c_str()}) != nullptr;
    root.clear();
    return holds;
}

// Answers the questions whose text holds one of its keys as told; any other goes to the fixture's
// prompt (Yes, OK, the default choice). Every text is recorded there.
class Answers : public Prompt {
public:
    explicit Answers(AnsweringPrompt& base) : m_base(base) {}
    std::vector<std::pair<std::string, int>> rules;
    // Asked first: an answer, or none to go on to the rules.
    std::function<std::optional<int>(const std::string&)> hook;
    int ask(const PromptRequest& request) override
    {
        if (hook)
            if (const std::optional<int> answer = hook(request.text)) {
                m_base.texts.push_back(request.text);
                m_base.questions.push_back(request.text);
                return *answer;
            }
        for (const auto& [key, answer] : rules)
            if (request.text.find(key) != std::string::npos) {
                m_base.texts.push_back(request.text);
                m_base.questions.push_back(request.text);
                return answer;
            }
        return m_base.ask(request);
    }
    void notice(const PromptRequest& request) override { m_base.notice(request); }
    std::optional<std::string> chooseFile(const std::string& a, const std::string& b, const std::string& c) override
    {
        return m_base.chooseFile(a, b, c);
    }
    std::optional<std::string> chooseFolder(const std::string& a, const std::string& b) override
    {
        return m_base.chooseFolder(a, b);
    }
    std::optional<std::string> chooseSaveFile(const std::string& a, const std::string& b, const std::string& c,
                                              const std::string& d) override
    {
        return m_base.chooseSaveFile(a, b, c, d);
    }
    std::vector<std::string> chooseFiles(const std::string& a, const std::string& b, const std::string& c) override
    {
        return m_base.chooseFiles(a, b, c);
    }

private:
    AnsweringPrompt& m_base;
};

class MainFileWrites : public EntryMakers {
protected:
    void SetUp() override
    {
        EntryMakers::SetUp();
        m_previous = installPrompt(&m_answers);
    }
    void TearDown() override
    {
        installPrompt(m_previous);
        EntryMakers::TearDown();
    }

    fs::path Main() const { return ConfigFolder() / "TessaronConfiguration.gcf"; }
    fs::path Last() const { return ConfigFolder() / "TessaronConfiguration.pgcf"; }
    fs::path Equip() const { return ConfigFolder() / "tsr_equip.gcf"; }

    // The console ends (killed: nothing more written), `change` is done to the files, and the
    // console starts again, its questions answered by the rules.
    void Restart(const std::function<void()>& change)
    {
        m_watchdog.stop();
        const auto atTheEnd = InstallBytes(m_install);
        m_shell->ExitInstance(0);
        m_shell.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PutBack(m_install, atTheEnd);
        if (change)
            change();
        m_app = std::make_unique<CPilotdeskGUIApp>();
        PilotdeskShell::Options options;
        options.installGuiPrompt = false;
        options.showWindow = true;
        options.quit = [](int) {};
        m_shell = std::make_unique<PilotdeskShell>(*m_app, options);
        m_login = {"admin", kPassword};
        m_loginAttempts = 0;
        ASSERT_EQ(m_shell->InitInstance(), PilotdeskShell::Start::Run) << Texts();
        m_frame = m_shell->MainFrame();
        m_frame->resize(1280, 900);
        m_watchdog.start();
        Settle();
    }

    // File > Restore > Configuration of `file`, the offer to save the current configuration
    // answered No.
    void Restore(const fs::path& file)
    {
        m_answers.rules = {{"Save the current configuration?", PROMPT_NO}};
        m_nextFile = file.string();
        FrameCommand(cmd::ID_RESTORE_CONFIGURATION);
        m_answers.rules.clear();
    }

    // File > Import/Export: From `from`, To the main file, the equipment `name` added with Add >,
    // then (after `meanwhile`, when given) Save over the main file.
    void ImportIntoTheMainFile(const fs::path& from, const QString& name, const std::function<void()>& meanwhile = {})
    {
        Then<CImportExportDlg>([this, from, name, meanwhile](CImportExportDlg& d) {
            m_nextFile = from.string();
            Click(d.findChild<QPushButton*>(QStringLiteral("browseSource")));
            ASSERT_EQ(d.SourceFileBox()->currentText().toStdString(), from.filename().string()) << Texts();
            m_nextFile = Main().string();
            Click(d.findChild<QPushButton*>(QStringLiteral("browseDestination")));
            ASSERT_EQ(d.DestinationFileBox()->currentText(), QStringLiteral("TessaronConfiguration.gcf")) << Texts();
            Choose(d.SourceListBox(), QStringLiteral("Equip_List"));
            ASSERT_EQ(d.DestinationListBox()->currentText(), QStringLiteral("Equip_List"));
            ClickItem(d.SourceItems(), name);
            Click(d.AddButton());
            ASSERT_FALSE(d.DestinationItems()->findItems(name, Qt::MatchExactly).isEmpty()) << Texts();
            if (meanwhile)
                meanwhile();
            m_nextFile = Main().string();
            Click(d.findChild<QPushButton*>(QStringLiteral("save")));
            d.reject();
        });
        FrameCommand(cmd::ID_IMPORT_EXPORT);
        ASSERT_TRUE(m_script.empty()) << Texts();
    }

    // pilotdesk-setup run again over the installation, as the start script does at every start;
    // what it printed.
    std::string RunSetup()
    {
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARON_ADMIN_PASSWORD"), QString::fromLatin1(kPassword));
        setup.setProcessEnvironment(env);
        setup.start(QString::fromUtf8(TESS_BINARY_DIR) + QStringLiteral("/console/pilotdesk-setup"),
                    {QString::fromStdString(m_install)});
        EXPECT_TRUE(setup.waitForFinished(60000));
        EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
        return setup.readAllStandardOutput().toStdString();
    }

    // A change of the session that no store wrote yet (what File > Save or the save at a log off
    // writes).
    void MakeUnsavedChange(const std::string& name)
    {
        SyncHold lock(GodLock());
        GodNode& entry = g_god["environment"]["Equip_List"][name];
        entry["IPAddr"].set_str("10.7.7.7");
        entry["Comment"].set_str("not saved yet");
    }
    // File > Log off; the login that follows as admin again.
    void LogOff()
    {
        m_login = {"admin", kPassword};
        m_loginAttempts = 0;
        FrameCommand(cmd::ID_CONF_LOGOFF);
    }
    bool Shows(const std::string& name) const
    {
        return Path(g_god, {"environment", "Equip_List", name.c_str()}) != nullptr;
    }

    // The texts said since `from`, joined.
    std::string SaidSince(size_t from) const
    {
        std::string all;
        for (size_t i = from; i < m_prompt.texts.size(); ++i)
            all += "[" + m_prompt.texts[i] + "] ";
        return all;
    }

    Answers m_answers{m_prompt};
    Prompt* m_previous = nullptr;
};

}  // namespace

// The main file cut in half, the console started, No to the backup, Blank; one change; then
// Import/Export writes the main file: the last whole copy is replaced only after the question
// naming it (No keeps it), by Import/Export as by File > Save, and every later start still says
// where the configuration from before is kept.
TEST_F(MainFileWrites, AfterBlankEveryWriterAsksBeforeReplacingTheLastWholeCopy)
{
    NewEquipment(QStringLiteral("fw1"));
    FrameCommand(cmd::ID_CONF_SAVE);
    ASSERT_TRUE(HoldsEquipment(ReadAll(Last()), "fw1")) << Texts();
    const std::string whole = ReadAll(Last());
    const fs::path from = fs::path(m_root) / "from.gcf";
    WriteAll(from, ReadAll(Main()));
    const std::string cut = ReadAll(Main()).substr(0, ReadAll(Main()).size() / 2);

    m_answers.rules = {{"Load backup configuration?", PROMPT_NO}, {"Load other configuration.", 0}};
    ASSERT_NO_FATAL_FAILURE(Restart([&] { WriteAll(Main(), cut); }));
    m_answers.rules.clear();
    ASSERT_NE(Texts().find("An empty configuration is in use"), std::string::npos) << Texts();
    ASSERT_TRUE(fs::exists(StartedEmptyNotePath(Main())));
    EXPECT_EQ(ReadAll(Last()), whole);

    NewEquipment(QStringLiteral("fw2"));  // one change: the store writes the main file
    ASSERT_TRUE(HoldsEquipment(ReadAll(Main()), "fw2")) << Texts();
    EXPECT_EQ(ReadAll(Last()), whole);

    // Import/Export over the main file: asked, No keeps the last whole copy.
    const size_t before = m_prompt.texts.size();
    m_answers.rules = {{"Replace the last whole copy", PROMPT_NO}};
    ASSERT_NO_FATAL_FAILURE(ImportIntoTheMainFile(from, QStringLiteral("fw1")));
    m_answers.rules.clear();
    const std::string said = SaidSince(before);
    EXPECT_NE(said.find("This save would replace the last whole copy \"" + Last().string() + "\""), std::string::npos)
        << said;
    EXPECT_NE(said.find("The console's configuration file was replaced."), std::string::npos) << said;
    EXPECT_EQ(ReadAll(Last()), whole);
    const std::string imported = ReadAll(Main());
    EXPECT_TRUE(HoldsEquipment(imported, "fw1"));
    EXPECT_TRUE(HoldsEquipment(imported, "fw2"));
    EXPECT_TRUE(fs::exists(StartedEmptyNotePath(Main())));

    // File > Save: what Import/Export wrote in a list this session did not change stays (below);
    // the last whole copy asked for again, No keeps it.
    const size_t beforeSave = m_prompt.texts.size();
    m_answers.rules = {{"Replace the last whole copy", PROMPT_NO}};
    FrameCommand(cmd::ID_CONF_SAVE);
    m_answers.rules.clear();
    const std::string saved = SaidSince(beforeSave);
    EXPECT_NE(saved.find("Replace the last whole copy"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Configuration has been saved"), std::string::npos) << saved;
    // What Import/Export changed in a list this session left as it saved it stays in the file,
    // said; nothing is written over it, so no copy is needed.
    EXPECT_NE(saved.find("holds changes made by somebody else to what this console left as it saved it "
                         "(\"environment\"): they are kept in it as it holds them."),
              std::string::npos)
        << saved;
    EXPECT_EQ(ReadAll(Main()), imported);
    EXPECT_FALSE(fs::exists(fs::path(Main().string() + ".changed")));
    EXPECT_EQ(ReadAll(Last()), whole);

    // Killed and started again: the start still says where the configuration from before is.
    const size_t beforeStart = m_prompt.texts.size();
    KillAndStart("admin", kPassword);
    const std::string started = SaidSince(beforeStart);
    EXPECT_NE(started.find("The configuration from before it is kept in the last whole copy \"" + Last().string() +
                           "\""),
              std::string::npos)
        << started;
    EXPECT_EQ(ReadAll(Last()), whole);
    EXPECT_NE(Path(g_god, {"environment", "Equip_List", "fw2"}), nullptr);
}

// Every command that writes the main file, over it and the tree files in each state: what it
// writes and keeps, and what it says; what it reported done is what the next start loads.
TEST_F(MainFileWrites, EveryCommandOverEveryStateOfTheFiles)
{
    NewEquipment(QStringLiteral("fw1"));
    const fs::path other = fs::path(m_root) / "other.gcf";  // another installation's main file
    WriteAll(other, WithEquipment(ReadAll(Main()), "restored1"));

    enum class Command { Save, ListSave, Restore, ImportExport };
    enum class State { Whole, Damaged, Changed, TreeChanged, TreeUnwritable, MainUnwritable, Missing, MainImmutable };
    struct Case {
        Command command;
        State state;
    };
    const char* const commandNames[] = {"File > Save", "a list's save", "File > Restore", "Import/Export"};
    const char* const stateNames[] = {"whole", "damaged", "changed on disk", "a tree file changed on disk",
                                      "a tree file unwritable", "the main file unwritable", "the main file missing",
                                      "the main file immutable"};
    std::vector<Case> cases;
    for (Command command : {Command::Save, Command::ListSave, Command::Restore})
        for (State state : {State::Whole, State::Damaged, State::Changed, State::TreeChanged, State::TreeUnwritable,
                            State::MainUnwritable, State::Missing, State::MainImmutable})
            cases.push_back({command, state});
    cases.push_back({Command::ImportExport, State::Changed});
    int made = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(commandNames[int(c.command)]) + " over " + stateNames[int(c.state)]);
        // Each case from a main file the console wrote, its copies gone.
        for (const auto& e : fs::directory_iterator(ConfigFolder()))
            if (e.path().string().find(".changed") != std::string::npos ||
                e.path().string().find(".damaged") != std::string::npos)
                fs::remove_all(e.path());
        const std::string colleague = "colleague" + std::to_string(made);
        const std::string entry = "fw" + std::to_string(++made);
        const std::string start = ReadAll(Main());
        // Import/Export reads the main file before it is changed on disk.
        std::optional<fs::path> from;
        if (c.command == Command::ImportExport) {
            from = fs::path(m_root) / "from.gcf";
            WriteAll(*from, WithEquipment(start, entry));
        }

        std::string onDisk = start;  // what the state leaves in the main file
        std::string treeOnDisk;      // what it leaves in the equipment's file
        const auto putTheState = [&] {
            switch (c.state) {
            case State::Whole: break;
            case State::Damaged: onDisk = start.substr(0, start.size() / 2); WriteAll(Main(), onDisk); break;
            case State::Changed: onDisk = WithEquipment(start, colleague); WriteAll(Main(), onDisk); break;
            case State::TreeChanged: {
                GodNode tree;
                EXPECT_TRUE(god_load_text(ReadAll(Equip()), tree, "<equip>").clean());
                tree["Equip_List"][colleague]["IPAddr"].set_str("10.9.9.8");
                std::ostringstream out;
                tree.write(out);
                tree.clear();
                treeOnDisk = out.str();
                WriteAll(Equip(), treeOnDisk);
                break;
            }
            case State::TreeUnwritable: fs::remove(Equip()); fs::create_directory(Equip()); break;
            case State::MainUnwritable: fs::remove(Main()); fs::create_directory(Main()); break;
            case State::Missing: onDisk.clear(); fs::remove(Main()); break;
            case State::MainImmutable: EXPECT_TRUE(SetImmutable(Main(), true)); break;
            }
        };
        const std::string last = ReadAll(Last());
        const std::string equipBefore = ReadAll(Equip());
        if (c.state == State::MainImmutable && !SetImmutable(Main(), false))
            continue;  // the immutable flag cannot be set here
        if (c.command != Command::ImportExport)
            putTheState();
        const size_t before = m_prompt.texts.size();
        switch (c.command) {
        case Command::Save: FrameCommand(cmd::ID_CONF_SAVE); break;
        case Command::ListSave: NewEquipment(QString::fromStdString(entry)); break;
        case Command::Restore: Restore(other); break;
        case Command::ImportExport:
            // Changed on disk after Import/Export read it.
            ASSERT_NO_FATAL_FAILURE(ImportIntoTheMainFile(*from, QString::fromStdString(entry), putTheState));
            break;
        }
        const std::string said = SaidSince(before);
        const bool refused = c.state == State::TreeUnwritable || c.state == State::MainUnwritable ||
                             c.state == State::MainImmutable;
        if (refused) {
            // Nothing said done; the file named; the main file and the last whole copy as they were.
            const fs::path named = c.state == State::TreeUnwritable ? Equip() : Main();
            EXPECT_NE(said.find("The configuration file could not be written: " + named.string()), std::string::npos)
                << said;
            EXPECT_EQ(said.find("has been saved"), std::string::npos) << said;
            if (c.command == Command::Restore)
                EXPECT_NE(said.find("Nothing was restored"), std::string::npos) << said;
            EXPECT_EQ(ReadAll(Last()), last);
            if (c.state == State::TreeUnwritable || c.state == State::MainImmutable)
                EXPECT_EQ(ReadAll(Main()), start);
            if (c.state == State::MainImmutable) {
                // The main file read, its replacement refused: said why, and every tree file as it was.
                EXPECT_NE(said.find("The configuration file could not be written: " + Main().string() +
                                    (c.command == Command::ListSave ? std::string() : " (Operation not permitted)")),
                          std::string::npos)
                    << said;
                EXPECT_EQ(ReadAll(Equip()), equipBefore);
                SetImmutable(Main(), false);
            }
            EXPECT_EQ(Path(g_god, {"environment", "Equip_List", "restored1"}), nullptr);
            fs::remove_all(c.state == State::TreeUnwritable ? Equip() : Main());
            WriteAll(Main(), start);
            continue;
        }
        // Done: what was there is kept and said.
        if (c.state == State::Damaged) {
            EXPECT_NE(said.find("It is kept as \"" + Main().string() + ".damaged\""), std::string::npos) << said;
            EXPECT_EQ(ReadAll(Main().string() + ".damaged"), onDisk);
            EXPECT_EQ(ReadAll(Last()), last) << "a damaged file never becomes the last whole copy";
        }
        if (c.state == State::Changed && c.command == Command::Save) {
            // Nothing of this session differs from what it saved: the colleague's file stays as it
            // is (nothing written over it, so no copy is needed), and what it kept is said.
            EXPECT_EQ(ReadAll(Main()), onDisk);
            EXPECT_FALSE(fs::exists(Main().string() + ".changed")) << said;
        } else if (c.state == State::Changed) {
            EXPECT_NE(said.find("\"" + Main().string() + "\" was changed on disk since the console read or wrote it: "
                                "what it held is kept as \"" + Main().string() + ".changed\""),
                      std::string::npos)
                << said;
            EXPECT_EQ(ReadAll(Main().string() + ".changed"), onDisk);
        }
        if (c.state == State::TreeChanged) {
            EXPECT_NE(said.find("\"" + Equip().string() + "\" was changed on disk since the console read or wrote "
                                "it: what it held is kept as \"" + Equip().string() + ".changed\""),
                      std::string::npos)
                << said;
            EXPECT_EQ(ReadAll(Equip().string() + ".changed"), treeOnDisk);
            EXPECT_FALSE(EquipFileHolds(ReadAll(Equip()), colleague));
        } else {
            EXPECT_FALSE(fs::exists(Equip().string() + ".changed")) << said;
        }
        if (c.state != State::Changed)
            EXPECT_FALSE(fs::exists(Main().string() + ".changed")) << said;
        if (c.state != State::Damaged)
            EXPECT_FALSE(fs::exists(Main().string() + ".damaged")) << said;
        if (c.command == Command::Save || c.command == Command::ImportExport || c.command == Command::Restore) {
            // The main file on disk, read whole, became the last whole copy; none when it was missing.
            if (c.state == State::Missing)
                EXPECT_EQ(ReadAll(Last()), last) << "a missing main file leaves the last whole copy";
            else if (c.state != State::Damaged)
                EXPECT_EQ(ReadAll(Last()), onDisk);
        } else {
            EXPECT_EQ(ReadAll(Last()), last) << "a list's save does not touch the last whole copy";
        }
        const std::string main = ReadAll(Main());
        switch (c.command) {
        case Command::Save:
            EXPECT_NE(said.find("Configuration has been saved"), std::string::npos) << said;
            break;
        case Command::ListSave:
            EXPECT_TRUE(HoldsEquipment(main, entry));
            EXPECT_TRUE(EquipFileHolds(ReadAll(Equip()), entry));
            break;
        case Command::Restore:
            EXPECT_TRUE(HoldsEquipment(main, "restored1"));
            EXPECT_TRUE(EquipFileHolds(ReadAll(Equip()), "restored1"));
            EXPECT_NE(Path(g_god, {"environment", "Equip_List", "restored1"}), nullptr);
            break;
        case Command::ImportExport:
            EXPECT_TRUE(HoldsEquipment(main, entry));
            break;
        }
        // A save of the whole keeps the colleague's change to a list this console left as it saved
        // it, and says so; a list's save, a restore and an import write their own list over it.
        // Either way the file as the colleague left it is in its copy.
        if (c.state == State::Changed && c.command == Command::Save) {
            EXPECT_TRUE(HoldsEquipment(main, colleague));
            EXPECT_NE(said.find("holds changes made by somebody else to what this console left as it saved it "
                                "(\"environment\")"),
                      std::string::npos)
                << said;
        } else if (c.state == State::Changed) {
            EXPECT_FALSE(HoldsEquipment(main, colleague));
        }
        // Killed and started again: what was reported done is loaded.
        const std::map<std::string, std::string> atTheKill = KillAndStart("admin", kPassword);
        EXPECT_EQ(ReadAll(Main()), main) << "the start wrote the main file again";
        switch (c.command) {
        case Command::Save: break;
        case Command::ListSave:
            EXPECT_NE(Path(g_god, {"environment", "Equip_List", entry.c_str()}), nullptr);
            break;
        case Command::Restore:
            EXPECT_NE(Path(g_god, {"environment", "Equip_List", "restored1"}), nullptr);
            // Back to the configuration of this installation for the next case.
            {
                GodNode root;
                god_load_text(main, root, "<main>");
                root["environment"]["Equip_List"].erase("restored1");
                std::ostringstream out;
                root.write(out);
                root.clear();
                WriteAll(fs::path(m_root) / "back.gcf", out.str());
            }
            Restore(fs::path(m_root) / "back.gcf");
            EXPECT_EQ(Path(g_god, {"environment", "Equip_List", "restored1"}), nullptr) << Texts();
            break;
        case Command::ImportExport:
            EXPECT_NE(Path(g_god, {"environment", "Equip_List", entry.c_str()}), nullptr);
            break;
        }
    }
}

// The main file gone while the console is stopped, and the console started as the README says
// (pilotdesk-setup first): the setup leaves the main file missing beside its last whole copy, the
// start says it is missing and offers that copy. No, then Blank: the empty start keeps the last
// whole copy, every save asks before replacing it, and what a list saves reaches the main file.
// A true first installation says nothing of it.
TEST_F(MainFileWrites, AMissingMainFileIsSaidAndItsLastWholeCopyKept)
{
    EXPECT_FALSE(fs::exists(StartedEmptyNotePath(Main())));
    EXPECT_EQ(Texts().find("missing"), std::string::npos) << Texts();
    NewEquipment(QStringLiteral("fw1"));
    FrameCommand(cmd::ID_CONF_SAVE);
    const std::string whole = ReadAll(Last());
    ASSERT_TRUE(HoldsEquipment(whole, "fw1")) << Texts();

    std::string printed;
    m_answers.rules = {{"Load backup configuration?", PROMPT_NO}, {"Load other configuration.", 0}};
    size_t before = m_prompt.texts.size();
    ASSERT_NO_FATAL_FAILURE(Restart([&] {
        fs::remove(Main());
        printed = RunSetup();
    }));
    m_answers.rules.clear();
    std::string said = SaidSince(before);
    EXPECT_NE(printed.find("main configuration missing: " + Main().string()), std::string::npos) << printed;
    EXPECT_NE(said.find("The configuration file \"" + Main().string() + "\" is missing."), std::string::npos) << said;
    EXPECT_NE(said.find("Load backup configuration?"), std::string::npos) << said;
    EXPECT_NE(said.find("An empty configuration is in use: \"" + Main().string() + "\" is missing"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(StartedEmptyNotePath(Main())));
    EXPECT_EQ(ReadAll(Last()), whole);
    EXPECT_FALSE(Shows("fw1"));

    // A list's save writes the main file (it was missing): what it reports done is loaded next.
    NewEquipment(QStringLiteral("fw2"));
    EXPECT_TRUE(HoldsEquipment(ReadAll(Main()), "fw2")) << Texts();
    EXPECT_EQ(ReadAll(Last()), whole);

    // File > Save: the question naming the last whole copy; No keeps it.
    before = m_prompt.texts.size();
    m_answers.rules = {{"Replace the last whole copy", PROMPT_NO}};
    FrameCommand(cmd::ID_CONF_SAVE);
    m_answers.rules.clear();
    said = SaidSince(before);
    EXPECT_NE(said.find("This save would replace the last whole copy \"" + Last().string() + "\""),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Configuration has been saved"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(Last()), whole);

    // Gone again, and the last whole copy taken at the start: it is in use and in the main file.
    before = m_prompt.texts.size();
    m_answers.rules = {{"Load backup configuration?", PROMPT_YES}};
    ASSERT_NO_FATAL_FAILURE(Restart([&] {
        fs::remove(Main());
        RunSetup();
    }));
    m_answers.rules.clear();
    EXPECT_TRUE(Shows("fw1")) << SaidSince(before);
    EXPECT_EQ(ReadAll(Main()), whole);
    EXPECT_EQ(ReadAll(Last()), whole);
    EXPECT_FALSE(fs::exists(StartedEmptyNotePath(Main())));
}

// The main file that reads but cannot be replaced (immutable): File > Save and a list's save
// write nothing (the tree file put back, the last whole copy as it was); the save of a log off
// and of an Exit stop them: the session stays, said, with Retry (the log off then goes on,
// saved) and Leave without saving (it goes on, nothing written).
TEST_F(MainFileWrites, ASaveThatCannotReplaceTheMainFileStopsWhatFollowsAndKeepsTheLastWholeCopy)
{
    NewEquipment(QStringLiteral("fw1"));
    FrameCommand(cmd::ID_CONF_SAVE);
    const std::string main = ReadAll(Main());
    const std::string last = ReadAll(Last());
    const std::string equip = ReadAll(Equip());
    Immutable immutable(Main());
    if (!immutable.on())
        GTEST_SKIP() << "the immutable flag cannot be set here";
    const std::string unwritten =
        "The configuration file could not be written: " + Main().string() + " (Operation not permitted)";
    auto unchanged = [&](const char* after) {
        EXPECT_EQ(ReadAll(Main()), main) << after;
        EXPECT_EQ(ReadAll(Last()), last) << after;
        EXPECT_EQ(ReadAll(Equip()), equip) << after;
    };

    size_t before = m_prompt.texts.size();
    FrameCommand(cmd::ID_CONF_SAVE);
    std::string said = SaidSince(before);
    EXPECT_NE(said.find(unwritten), std::string::npos) << said;
    EXPECT_NE(said.find("The configuration is not saved."), std::string::npos) << said;
    EXPECT_EQ(said.find("has been saved"), std::string::npos) << said;
    unchanged("File > Save");

    before = m_prompt.texts.size();
    NewEquipment(QStringLiteral("fw2"));
    said = SaidSince(before);
    EXPECT_NE(said.find("The configuration file could not be written: " + Main().string()), std::string::npos)
        << said;
    unchanged("a list's save");
    EXPECT_FALSE(EquipFileHolds(ReadAll(Equip()), "fw2"));

    // Log off with a change not saved: Yes, the save fails: the session stays (Cancel).
    MakeUnsavedChange("unsaved1");
    int questions = m_saveQuestions;
    before = m_prompt.texts.size();
    LogOff();
    said = SaidSince(before);
    EXPECT_EQ(m_saveQuestions, questions + 1);
    EXPECT_NE(said.find(unwritten), std::string::npos) << said;
    EXPECT_NE(said.find("The configuration is not saved: the session stays open."), std::string::npos) << said;
    EXPECT_TRUE(Shows("unsaved1")) << "the log off went on";
    unchanged("a log off");

    // Exit: the same, and the window stays open.
    before = m_prompt.texts.size();
    EXPECT_FALSE(m_frame->close());
    said = SaidSince(before);
    EXPECT_NE(said.find("The configuration is not saved: the session stays open."), std::string::npos) << said;
    EXPECT_TRUE(Shows("unsaved1"));
    unchanged("an Exit");

    // Log off, Retry once the file can be written again: saved, and the log off goes on.
    m_answers.hook = [&](const std::string& text) -> std::optional<int> {
        if (text.find("the session stays open") == std::string::npos)
            return std::nullopt;
        immutable.set(false);
        return 0;
    };
    LogOff();
    m_answers.hook = {};
    EXPECT_TRUE(HoldsEquipment(ReadAll(Main()), "unsaved1")) << Texts();
    EXPECT_EQ(ReadAll(Last()), main);
    EXPECT_TRUE(Shows("unsaved1"));  // read again from the main file at the login

    // Leave without saving: the log off goes on, nothing written; the next login reads the file.
    const std::string saved = ReadAll(Main());
    const std::string savedLast = ReadAll(Last());
    ASSERT_TRUE(immutable.set(true));
    MakeUnsavedChange("unsaved2");
    m_answers.rules = {{"the session stays open", 1}};
    LogOff();
    m_answers.rules.clear();
    EXPECT_FALSE(Shows("unsaved2")) << Texts();
    EXPECT_EQ(ReadAll(Main()), saved);
    EXPECT_EQ(ReadAll(Last()), savedLast);
}

// A colleague's console makes a profile (its levels written to the main file); this console's
// list save keeps the changed file and merges; nothing of this session is then unsaved, so a log
// off asks nothing; a File > Save of a later change keeps the colleague's levels and says so.
TEST_F(MainFileWrites, AColleaguesChangeMergedByAListSaveIsNeverUndone)
{
    NewEquipment(QStringLiteral("fw1"));
    const std::string colleague = WithProfileLevels(ReadAll(Main()), "prof2");
    WriteAll(Main(), colleague);

    size_t before = m_prompt.texts.size();
    NewEquipment(QStringLiteral("fw2"));
    std::string said = SaidSince(before);
    EXPECT_NE(said.find("what it held is kept as \"" + Main().string() + ".changed\""), std::string::npos) << said;
    EXPECT_NE(said.find("the rest of what it holds is kept in it as it is"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(Main().string() + ".changed"), colleague);
    std::string main = ReadAll(Main());
    EXPECT_TRUE(HoldsLevelsOf(main, "prof2"));
    EXPECT_TRUE(HoldsEquipment(main, "fw2"));

    // A later change saved with File > Save: the colleague's levels stay, said.
    MakeUnsavedChange("unsaved1");
    before = m_prompt.texts.size();
    FrameCommand(cmd::ID_CONF_SAVE);
    said = SaidSince(before);
    main = ReadAll(Main());
    EXPECT_TRUE(HoldsLevelsOf(main, "prof2")) << said;
    EXPECT_TRUE(HoldsEquipment(main, "unsaved1"));
    EXPECT_TRUE(HoldsEquipment(main, "fw2"));
    EXPECT_NE(said.find("holds changes made by somebody else"), std::string::npos) << said;
    EXPECT_NE(said.find("\"process\""), std::string::npos) << said;
    EXPECT_NE(said.find("the levels of the whole configuration"), std::string::npos) << said;

    // Nothing unsaved: the log off asks nothing and writes nothing.
    const int questions = m_saveQuestions;
    LogOff();
    EXPECT_EQ(m_saveQuestions, questions);
    EXPECT_EQ(ReadAll(Main()), main);
    EXPECT_TRUE(HoldsLevelsOf(ReadAll(Main()), "prof2"));
    // After the login, a log off still asks nothing; a change asks.
    LogOff();
    EXPECT_EQ(m_saveQuestions, questions);
    MakeUnsavedChange("unsaved2");
    LogOff();
    EXPECT_EQ(m_saveQuestions, questions + 1);
    EXPECT_TRUE(HoldsEquipment(ReadAll(Main()), "unsaved2"));
    EXPECT_TRUE(HoldsLevelsOf(ReadAll(Main()), "prof2"));
}

// A named pipe at the main file's name: File > Save says what stands there, writes nothing.
TEST_F(MainFileWrites, APipeAtTheMainFilesNameIsSaidForWhatItIs)
{
    FrameCommand(cmd::ID_CONF_SAVE);
    const std::string last = ReadAll(Last());
    fs::remove(Main());
    ASSERT_EQ(::mkfifo(Main().c_str(), 0644), 0);
    const size_t before = m_prompt.texts.size();
    FrameCommand(cmd::ID_CONF_SAVE);
    const std::string said = SaidSince(before);
    EXPECT_NE(said.find("The configuration file could not be written: " + Main().string() +
                        " (a named pipe (FIFO) stands at the configuration file's name"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadAll(Last()), last);
    fs::remove(Main());
}
