// The main configuration file, its last whole copy (".pgcf") and the tree files written by every
// command that writes them, from a fresh installation, by clicks: File > Save, a list's save,
// File > Restore > Configuration and Import/Export's save over the main file, each over the files
// whole, damaged, changed on disk by somebody else and unwritable. After each, every file's bytes
// and the words shown are checked, and what was reported done is what a killed console finds at
// its next start.

#include "tests/console/EntryMakers.h"

#include "common/config/ConfigMainFile.h"
#include "console/admin/ui/CImportExportDlg.h"
#include "console/frame/LastWholeCopy.h"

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
    int ask(const PromptRequest& request) override
    {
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

    // File > Save: the file Import/Export wrote is not the console's: kept beside it and said;
    // the last whole copy asked for again, No keeps it.
    const size_t beforeSave = m_prompt.texts.size();
    m_answers.rules = {{"Replace the last whole copy", PROMPT_NO}};
    FrameCommand(cmd::ID_CONF_SAVE);
    m_answers.rules.clear();
    const std::string saved = SaidSince(beforeSave);
    EXPECT_NE(saved.find("Replace the last whole copy"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Configuration has been saved"), std::string::npos) << saved;
    EXPECT_NE(saved.find("was changed on disk since the console read or wrote it: what it held is kept as \"" +
                         Main().string() + ".changed\""),
              std::string::npos)
        << saved;
    EXPECT_EQ(ReadAll(fs::path(Main().string() + ".changed")), imported);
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
    enum class State { Whole, Damaged, Changed, TreeChanged, TreeUnwritable, MainUnwritable };
    struct Case {
        Command command;
        State state;
    };
    const char* const commandNames[] = {"File > Save", "a list's save", "File > Restore", "Import/Export"};
    const char* const stateNames[] = {"whole", "damaged", "changed on disk", "a tree file changed on disk",
                                      "a tree file unwritable", "the main file unwritable"};
    std::vector<Case> cases;
    for (Command command : {Command::Save, Command::ListSave, Command::Restore})
        for (State state : {State::Whole, State::Damaged, State::Changed, State::TreeChanged, State::TreeUnwritable,
                            State::MainUnwritable})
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
            }
        };
        const std::string last = ReadAll(Last());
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
        const bool refused = c.state == State::TreeUnwritable || c.state == State::MainUnwritable;
        if (refused) {
            // Nothing said done; the file named; the main file and the last whole copy as they were.
            const fs::path named = c.state == State::TreeUnwritable ? Equip() : Main();
            EXPECT_NE(said.find("The configuration file could not be written: " + named.string()), std::string::npos)
                << said;
            EXPECT_EQ(said.find("has been saved"), std::string::npos) << said;
            if (c.command == Command::Restore)
                EXPECT_NE(said.find("Nothing was restored"), std::string::npos) << said;
            EXPECT_EQ(ReadAll(Last()), last);
            if (c.state == State::TreeUnwritable)
                EXPECT_EQ(ReadAll(Main()), start);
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
        if (c.state == State::Changed) {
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
            // The main file on disk, read whole, became the last whole copy.
            if (c.state != State::Damaged)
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
        // What was written over the colleague's file is never it: it is in its copy.
        if (c.state == State::Changed)
            EXPECT_FALSE(HoldsEquipment(main, colleague));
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
