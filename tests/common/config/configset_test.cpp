#include "common/config/ConfigHooks.h"
// Configuration files: paths, saves of the per-tree files, "godlock", and the
// load of a file with its recovery dialogue.

#include "common/config/ConfigFileKind.h"
#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"

#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"
#include "conf_test_util.h"
#include "god_test_util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

using namespace conftest;
namespace fs = std::filesystem;

namespace {

class ConfigFiles : public DbTest {};

const std::string kError = "Error loading configuration.\n";
// A main file missing is said ("{missing}": the line naming it), as a damaged one is.
const std::string kMissing = kError + "{missing}";
const std::string kBackupQuestion = "Error loading configuration.\n{missing}\n{backup}Load backup configuration?";
// After No to the backup: the file and the reason are still said above the choice.
const std::string kOther = kError + "{why}{kept}\nLoad other configuration.";
// When the previous copies of the table were saved: 4 March 2026, 05:06:07 UTC.
const fs::file_time_type kBackupTime = std::chrono::file_clock::from_sys(
    std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours{5} + std::chrono::minutes{6} +
    std::chrono::seconds{7});
// A file that was there but did not load: the reader's reason follows ("{why}"), and for the
// main file where its bytes are kept ("{kept}").
const std::string kErrorWhy = kError + "{why}";
const std::string kErrorKept = kError + "{why}{kept}";
const std::string kBackupKept = kError + "{why}{kept}\n{backup}Load backup configuration?";

// Whether `text` is `expected` with "{kept}" standing for the line naming `kept` and "{why}"
// for one or more lines of the reader naming a file under `folder` with a line and column.
bool TextMatches(std::string expected, const std::string& text, const fs::path& folder, const fs::path& kept,
                 const std::string& backupLine = {})
{
    const std::string keptLine = "The file is kept as \"" + kept.string() + "\".\n";
    if (const size_t m = expected.find("{missing}"); m != std::string::npos)
        expected.replace(m, 9, "The configuration file \"" + (folder / "TessaronConfiguration.gcf").string() +
                                   "\" is missing.\n");
    if (const size_t k = expected.find("{kept}"); k != std::string::npos)
        expected.replace(k, 6, keptLine);
    if (const size_t b = expected.find("{backup}"); b != std::string::npos)
        expected.replace(b, 8, backupLine);
    const size_t w = expected.find("{why}");
    if (w == std::string::npos)
        return expected == text;
    const std::string prefix = expected.substr(0, w);
    const std::string suffix = expected.substr(w + 5);
    if (text.size() < prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string why = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return why.rfind(folder.string() + "/", 0) == 0 && why.back() == '\n' &&
           why.find("gcf:") != std::string::npos;
}

std::string good_file(const std::string& mark)
{
    return "smp( \"__root__\", 0, superusers:2 ) {\r\n\tstr( \"Mark\", 0, superusers:2 ) = \"" + mark + "\"\r\n}\r\n";
}

// Read without a lexer error, but cut short: the reader skips the fault and counts it.
const std::string kTruncated = "smp( \"__root__\", 0, superusers:2 ) {\r\n\tstr( \"Mark\", 0, superusers:2 ) = \"damaged\"\r\n";

}  // namespace

TEST(ConfigPaths, PreviousAndDamagedCopies)
{
    struct Case {
        const char* file;
        const char* previous;
    };
    const std::vector<Case> cases = {
        {"/cfg/TessaronConfiguration.gcf", "/cfg/TessaronConfiguration.pgcf"},
        {"/data.gcf/cfg/Fields.gcf", "/data.gcf/cfg/Fields.pgcf"},  // folders keep their names
        {"/cfg/x.gcf.gcf", "/cfg/x.gcf.pgcf"},
        {"/cfg/noext", "/cfg/noext.pgcf"},                          // never the file itself
        {"/cfg/upper.GCF", "/cfg/upper.GCF.pgcf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(PreviousCopyPath(c.file), fs::path(c.previous));
    }
    EXPECT_EQ(DamagedCopyPath("/cfg/TessaronConfiguration.gcf"), fs::path("/cfg/TessaronConfiguration.gcf.damaged"));
}

TEST(ConfigPaths, StoredPathsMatchAtFolderBoundaries)
{
    struct Case {
        const char* path;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"/opt/tess/cfg/a.gcf", ".\\cfg\\a.gcf"},
        {"/opt/tess", ".\\"},
        {"/opt/tessX/a.gcf", "/opt/tessX/a.gcf"},
        {"/opt/other/a.gcf", "/opt/other/a.gcf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MakeRelativePath(c.path, "/opt/tess"), c.stored);
    }
    EXPECT_EQ(MakeAbsolutePath(".\\cfg\\a.gcf", "/opt/tess"), "/opt/tess/cfg/a.gcf");
}

TEST(ConfigPaths, FilesOfAConfigSet)
{
    ConfigSet set("/conf");
    EXPECT_EQ(set.folder(), fs::path("/conf"));
    EXPECT_EQ(set.mainFilePath(), fs::path("/conf/TessaronConfiguration.gcf"));
    EXPECT_EQ(set.fieldsFilePath(), fs::path("/conf/Fields.gcf"));

    std::vector<std::pair<std::string, std::string>> order;
    for (const ConfigTreeFile& f : set.saveOrder())
        order.emplace_back(f.tree, f.path.string());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"process", "/conf/tsr_job.gcf"},         {"environment", "/conf/tsr_equip.gcf"},
        {"graph", "/conf/tsr_graph.gcf"},         {"requester", "/conf/tsr_requester.gcf"},
        {"alert", "/conf/tsr_alert.gcf"},         {"admin", "/conf/tsr_admin.gcf"},
        {"Logs", "/conf/tsr_logs.gcf"},
    };
    EXPECT_EQ(order, expected);
    for (const auto& [tree, path] : expected)
        EXPECT_EQ(*set.treeFiles().forTree(tree), fs::path(path));
    EXPECT_EQ(set.treeFiles().forTree("refilter"), nullptr);

    // Deleting the installed set uninstalls it.
    auto owned = std::make_unique<ConfigSet>("/other");
    ConfigSet* previous = installConfigSet(owned.get());
    owned.reset();
    EXPECT_EQ(installedConfigSet(), nullptr);
    installConfigSet(previous);
}

TEST_F(ConfigFiles, SaveAllConfigTreesWritesEveryTreeToItsFile)
{
    ASSERT_TRUE(configSet.SaveAllConfigTrees(false));
    for (const ConfigTreeFile& f : configSet.saveOrder()) {
        SCOPED_TRACE(f.tree);
        EXPECT_EQ(read_file(f.path), godtest::text_of(g_god[f.tree]));
    }
    // Held by the caller: no second wait (this would block for ever).
    SyncHold hold(GodLock());
    ASSERT_TRUE(hold.owns());
    EXPECT_TRUE(configSet.SaveAllConfigTrees(true));
}

TEST_F(ConfigFiles, SaveAllConfigTreesPutsTheFilesInPlaceInTheirOrder)
{
    // Each file takes its place by a rename into the folder: the order of those renames is the
    // order of the saves.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO), 0);
    ASSERT_TRUE(configSet.SaveAllConfigTrees(false));

    std::vector<std::string> placed;
    alignas(inotify_event) char events[8192];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (char* p = events; p < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0)
                placed.emplace_back(event->name);
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    const std::vector<std::string> expected = {"tsr_job.gcf",   "tsr_equip.gcf", "tsr_graph.gcf", "tsr_requester.gcf",
                                               "tsr_alert.gcf", "tsr_admin.gcf", "tsr_logs.gcf"};
    EXPECT_EQ(placed, expected);
}

TEST_F(ConfigFiles, AFileThatCannotBeWrittenIsReportedAndTheOthersAreWritten)
{
    fs::create_directories(configSet.treeFiles().graph);  // a folder where the file should be
    EXPECT_FALSE(configSet.SaveAllConfigTrees(false));
    for (const ConfigTreeFile& f : configSet.saveOrder()) {
        if (f.path != configSet.treeFiles().graph) {
            EXPECT_TRUE(fs::is_regular_file(f.path)) << f.tree;
        }
    }
    EXPECT_TRUE(fs::is_directory(configSet.treeFiles().graph));
}

TEST_F(ConfigFiles, ASaveReplacesTheWholeFile)
{
    // A longer old file leaves nothing behind the new text.
    write_file(configSet.treeFiles().graph, std::string(100000, 'x'));
    ASSERT_TRUE(conf_SaveTreeFile(configSet.treeFiles().graph, "graph"));
    EXPECT_EQ(read_file(configSet.treeFiles().graph), godtest::text_of(g_god["graph"]));
}

TEST_F(ConfigFiles, AWrittenTreeIsAnnouncedAndAFailedWriteIsNot)
{
    std::vector<std::string> changed;
    ConfigHooks hooks;
    hooks.treeChanged = [&](const std::string& tree) { changed.push_back(tree); };
    ConfigHooksGuard guard(hooks);
    ASSERT_TRUE(conf_SaveTreeFile(configSet.treeFiles().graph, "graph"));
    fs::create_directories(configSet.treeFiles().process);  // a folder where the file should be
    EXPECT_FALSE(conf_SaveTreeFile(configSet.treeFiles().process, "process"));
    EXPECT_EQ(changed, std::vector<std::string>{"graph"});
}

TEST_F(ConfigFiles, SaveAllConfigTreesWaitsWhileAnotherThreadHoldsGodlock)
{
    std::shared_ptr<NamedSemaphore> lock = GodLock();  // the application's handle
    SyncHold hold(lock);
    ASSERT_TRUE(hold.owns());

    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    bool saved = false;
    std::jthread saver([&] {
        started = true;
        started.notify_one();
        saved = configSet.SaveAllConfigTrees(false);
        finished = true;
    });
    started.wait(false);
    // Whether or not the saver already waits, it cannot pass the lock: nothing is written.
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_FALSE(fs::exists(f.path)) << f.tree;
    EXPECT_FALSE(finished);

    hold.release();
    saver.join();
    EXPECT_TRUE(saved);
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_EQ(read_file(f.path), godtest::text_of(g_god[f.tree])) << f.tree;
    EXPECT_EQ(lock->count(), 1);  // released by the saver
}

TEST_F(ConfigFiles, WriteAllTreesLeavesAdminOut)
{
    ASSERT_TRUE(conf_WriteAllTrees());
    for (const ConfigTreeFile& f : configSet.saveOrder())
        EXPECT_EQ(fs::exists(f.path), std::string(f.tree) != "admin") << f.tree;
}

TEST_F(ConfigFiles, DefaultFilesOfTrees)
{
    EXPECT_EQ(conf_DefaultTreeFile(g_god["environment"]), configSet.treeFiles().environment);
    EXPECT_EQ(conf_DefaultTreeFile(g_god["Logs"]), configSet.treeFiles().logs);
    EXPECT_EQ(conf_DefaultTreeFile(g_god["refilter"]), fs::path());
    GodTree other("superusers");
    EXPECT_EQ(conf_DefaultTreeFile(other), configSet.treeFiles().process);

    // A tree without a file: nothing to write, nothing failed.
    EXPECT_TRUE(conf_WriteTreeFile(g_god["refilter"]));
    EXPECT_TRUE(conf_WriteTreeFile(g_god["environment"]));
    EXPECT_EQ(read_file(configSet.treeFiles().environment), godtest::text_of(g_god["environment"]));
    EXPECT_FALSE(conf_WriteTreeFile(g_god["environment"], dir / "no" / "such" / "folder.gcf"));
}

TEST_F(ConfigFiles, LoadRecovery)
{
    ::setenv("TZ", "UTC", 1);   // the question gives the backup's date in local time
    ::tzset();
    enum class Which { Main, Fields };
    enum class Result { None, Target, Previous, Other };
    struct Case {
        const char* name;
        Which which;
        std::optional<std::string> target;    // content of the file loaded; none: missing
        std::optional<std::string> previous;  // content of its previous copy
        std::vector<int> answers;
        std::vector<std::optional<std::string>> browse;  // file names under the folder
        Result result;
        std::string mark;                     // "Mark" of the tree afterwards; "": empty tree
        std::vector<std::string> asked;
        std::optional<std::string> targetAfter;  // none: as before
        std::optional<std::string> damaged;      // content kept as "<target>.damaged"
    };
    const std::string main = good_file("main");
    const std::string backup = good_file("backup");
    const std::vector<Case> cases = {
        {"clean main", Which::Main, main, backup, {}, {}, Result::Target, "main", {}, {}, {}},
        {"damaged main, no previous copy, Cancel", Which::Main, kTruncated, {}, {2}, {}, Result::None, "", {kErrorKept}, {},
         kTruncated},
        {"missing main, no previous copy, Blank", Which::Main, {}, {}, {0}, {}, Result::Target, "", {kMissing}, {}, {}},
        {"damaged main, previous copy, Yes", Which::Main, kTruncated, backup, {PROMPT_YES}, {}, Result::Previous,
         "backup", {kBackupKept}, backup, kTruncated},
        {"missing main, previous copy, Yes", Which::Main, {}, backup, {PROMPT_YES}, {}, Result::Previous, "backup",
         {kBackupQuestion}, backup, {}},
        {"damaged main, previous copy, No, Cancel", Which::Main, kTruncated, backup, {PROMPT_NO, 2}, {}, Result::None, "",
         {kBackupKept, kOther}, {}, kTruncated},
        {"damaged main, damaged previous copy, Yes, Blank", Which::Main, kTruncated, kTruncated, {PROMPT_YES, 0}, {},
         Result::Previous, "", {kBackupKept, kErrorWhy}, {}, kTruncated},
        {"damaged main, Browse another file", Which::Main, kTruncated, {}, {1}, {"other.gcf"}, Result::Other, "other",
         {kErrorKept}, {}, kTruncated},
        {"damaged main, Browse cancelled", Which::Main, kTruncated, {}, {1}, {std::nullopt}, Result::None, "",
         {kErrorKept}, {}, kTruncated},
        {"damaged main, Browse a damaged file, Cancel", Which::Main, kTruncated, {}, {1, 2}, {"bad.gcf"}, Result::None, "",
         {kErrorKept, kErrorWhy}, {}, kTruncated},
        {"nobody to ask", Which::Main, kTruncated, backup, {}, {}, Result::None, "", {kBackupKept, kOther}, {},
         kTruncated},
        {"damaged fields file goes straight to the choice, kept and said, Blank", Which::Fields, kTruncated, backup,
         {0}, {}, Result::Target, "", {kErrorKept}, {}, kTruncated},
        {"clean fields file", Which::Fields, main, {}, {}, {}, Result::Target, "main", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        ConfigSet set(folder.path());
        ConfigSet* previousSet = installConfigSet(&set);
        const fs::path target = c.which == Which::Main ? set.mainFilePath() : set.fieldsFilePath();
        const fs::path previous = PreviousCopyPath(target);
        if (c.target)
            write_file(target, *c.target);
        if (c.previous) {
            write_file(previous, *c.previous);
            fs::last_write_time(previous, kBackupTime);
        }
        write_file(folder / "other.gcf", good_file("other"));
        write_file(folder / "bad.gcf", kTruncated);

        ScriptedPrompt script;
        script.answers = c.answers;
        for (const auto& name : c.browse)
            script.files.push_back(name ? std::optional<std::string>((folder / *name).string()) : std::nullopt);
        PromptGuard guard(script);

        GodTree tree("superusers");
        tree["Old"].set_str("left over");
        const fs::path result = conf_LoadConfigFile(target, tree);
        installConfigSet(previousSet);

        const fs::path expected = c.result == Result::None       ? fs::path()
                                  : c.result == Result::Target   ? target
                                  : c.result == Result::Previous ? previous
                                                                 : folder / "other.gcf";
        EXPECT_EQ(result, expected);
        EXPECT_FALSE(tree.has_key("Old"));
        if (c.mark.empty()) {
            EXPECT_EQ(tree.size(), 0u);
        } else {
            EXPECT_EQ(tree["Mark"].str_value(), c.mark);
        }
        ASSERT_EQ(script.asked.size(), c.asked.size());
        for (size_t i = 0; i < c.asked.size(); ++i)
            EXPECT_TRUE(TextMatches(c.asked[i], script.asked[i].text, folder.path(), DamagedCopyPath(target),
                                    "The backup configuration \"" + previous.string() +
                                        "\" was saved on 2026/03/04 05:06:07.\n"))
                << "expected " << c.asked[i] << "\ngot " << script.asked[i].text;
        for (const PromptRequest& r : script.asked) {
            EXPECT_EQ(r.caption, "Tessaron");
            if (r.text.ends_with("\nLoad backup configuration?")) {
                EXPECT_EQ(r.buttons, PromptButtons::YesNo);
            } else {
                EXPECT_EQ(r.buttons, PromptButtons::Custom);
                EXPECT_EQ(r.labels, (std::vector<std::string>{"Blank", "Browse", "Cancel"}));
                EXPECT_EQ(r.defaultAnswer, 2);
            }
        }
        const std::optional<std::string> after = c.targetAfter ? c.targetAfter : c.target;
        if (after) {
            EXPECT_EQ(read_file(target), *after);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        if (c.damaged) {
            EXPECT_EQ(read_file(DamagedCopyPath(target)), *c.damaged);
        } else {
            EXPECT_FALSE(fs::exists(DamagedCopyPath(target)));
        }
    }
}

// Damages of one file kept one after the other: each new damage takes a name of its own and no
// kept copy is ever written over; the same damage kept again is the copy already there; a link
// planted at the next name is left alone.
TEST(DamagedCopies, EveryNewDamageIsKeptUnderANameOfItsOwn)
{
    TempDir folder;
    const fs::path file = folder / "TessaronConfiguration.gcf";
    fs::create_symlink(folder / "victim", DamagedCopyPath(file, 4));
    struct Case {
        std::string content;
        fs::path keptAs;
    };
    const Case cases[] = {
        {"first damage", DamagedCopyPath(file)},
        {"second damage", folder / "TessaronConfiguration.gcf.damaged.2"},
        {"first damage", DamagedCopyPath(file)},                                // the same bytes again
        {"third damage", folder / "TessaronConfiguration.gcf.damaged.3"},
        {"fourth damage", folder / "TessaronConfiguration.gcf.damaged.5"},     // .4 is a link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        write_file(file, c.content);
        std::error_code ec;
        fs::path kept;
        ASSERT_TRUE(KeepDamagedCopy(file, ec, &kept)) << ec.message();
        EXPECT_EQ(kept, c.keptAs);
    }
    EXPECT_EQ(read_file(DamagedCopyPath(file)), "first damage");
    EXPECT_EQ(read_file(DamagedCopyPath(file, 2)), "second damage");
    EXPECT_EQ(read_file(DamagedCopyPath(file, 3)), "third damage");
    EXPECT_EQ(read_file(DamagedCopyPath(file, 5)), "fourth damage");
    EXPECT_TRUE(fs::is_symlink(DamagedCopyPath(file, 4)));
    EXPECT_FALSE(fs::exists(folder / "victim"));
    // The file, four copies and the link: no temporary file is left beside them.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TessaronConfiguration.gcf", "TessaronConfiguration.gcf.damaged",
                                               "TessaronConfiguration.gcf.damaged.2",
                                               "TessaronConfiguration.gcf.damaged.3",
                                               "TessaronConfiguration.gcf.damaged.4",
                                               "TessaronConfiguration.gcf.damaged.5"}));
}

TEST_F(ConfigFiles, LoadWithoutAnInstalledSetOffersNoBackup)
{
    installConfigSet(nullptr);
    write_file(configSet.mainFilePath(), kTruncated);
    write_file(PreviousCopyPath(configSet.mainFilePath()), good_file("backup"));
    prompt.answers = {2};
    GodTree tree("superusers");
    EXPECT_EQ(conf_LoadConfigFile(configSet.mainFilePath(), tree), fs::path());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(TextMatches(kErrorWhy, prompt.asked[0].text, dir.path(), {})) << prompt.asked[0].text;
    // Without an installed set the file is nobody's main file: nothing is kept aside.
    EXPECT_FALSE(fs::exists(DamagedCopyPath(configSet.mainFilePath())));
}

namespace {

// Records where the open-file dialog would start and what it would offer.
struct BrowsingPrompt : ScriptedPrompt {
    struct Browse {
        std::string filter;
        std::string folder;
    };
    std::vector<Browse> browsed;

    std::optional<std::string> chooseFile(const std::string& caption, const std::string& filter,
                                          const std::string& startFolder) override
    {
        browsed.push_back({filter, startFolder});
        return ScriptedPrompt::chooseFile(caption, filter, startFolder);
    }
};

}  // namespace

TEST_F(ConfigFiles, BrowseOffersConfigurationFilesFromTheConfigurationFolder)
{
    // The fields file sits elsewhere: the dialog still starts in the configuration folder.
    TempDir elsewhere;
    const fs::path fields = elsewhere / "Fields.gcf";
    write_file(fields, kTruncated);
    write_file(dir / "chosen.gcf", good_file("chosen"));

    BrowsingPrompt browsing;
    browsing.answers = {1};
    browsing.files = {(dir / "chosen.gcf").string()};
    PromptGuard guard(browsing);
    GodTree tree("superusers");
    EXPECT_EQ(conf_LoadConfigFile(fields, tree), dir / "chosen.gcf");
    EXPECT_EQ(tree["Mark"].str_value(), "chosen");
    ASSERT_EQ(browsing.browsed.size(), 1u);
    EXPECT_EQ(browsing.browsed[0].folder, configSet.folder().string());
    EXPECT_EQ(browsing.browsed[0].filter,
              "God Configuration Files (*.gcf)|*.gcf|Previous God Configuration Files (*.pgcf)|*.pgcf|"
              "All Files (*.*)|*.*||");
}

TEST_F(ConfigFiles, AFailedBackupCopyIsReportedAndThePreviousCopyStillLoads)
{
    // A folder stands where the main file should be: it cannot be read, nor kept aside, nor replaced.
    fs::create_directories(configSet.mainFilePath());
    write_file(PreviousCopyPath(configSet.mainFilePath()), good_file("backup"));
    fs::last_write_time(PreviousCopyPath(configSet.mainFilePath()), kBackupTime);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    prompt.answers = {PROMPT_YES};

    GodTree tree("superusers");
    EXPECT_EQ(conf_LoadConfigFile(configSet.mainFilePath(), tree), PreviousCopyPath(configSet.mainFilePath()));
    EXPECT_EQ(tree["Mark"].str_value(), "backup");
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, kError + configSet.mainFilePath().string() +
                                        ": not a regular file\n\nThe backup configuration \"" +
                                        PreviousCopyPath(configSet.mainFilePath()).string() +
                                        "\" was saved on 2026/03/04 05:06:07.\nLoad backup configuration?");
    EXPECT_EQ(prompt.asked[1].caption, "Backup configuration file copy");
    EXPECT_EQ(prompt.asked[1].text.rfind("Error: ", 0), 0u) << prompt.asked[1].text;
    EXPECT_GT(prompt.asked[1].text.size(), std::string("Error: ").size());
    EXPECT_EQ(prompt.asked[1].icon, PromptIcon::Warning);
    EXPECT_TRUE(fs::is_directory(configSet.mainFilePath()));
    EXPECT_EQ(read_file(PreviousCopyPath(configSet.mainFilePath())), good_file("backup"));
}

// What a read that did not go through is said with: each message of the reader once, three at most.
TEST(ConfigPaths, LoadFailureReasonSaysEachMessageOnce)
{
    struct Case {
        std::vector<std::string> messages;
        std::string said;
    };
    const Case cases[] = {
        {{"f.gcf:3: unexpected end", "f.gcf:3: unexpected end"}, "f.gcf:3: unexpected end\n"},
        {{"a", "b", "a", "c", "d"}, "a\nb\nc\n(1 more errors)\n"},
        {{}, "f.gcf: not read whole\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadFailureReason("f.gcf", c.messages), c.said);
}

// A whole configuration holds every tree that has a file of its own; the users file, one tree's
// own file (its lists at the root), a file of one tree under its name and a file without any
// tree are each named for what they are.
TEST(ConfigPaths, OnlyAWholeConfigurationIsAMainConfiguration)
{
    const char* trees[] = {"process", "environment", "graph", "requester", "alert", "admin", "Logs"};
    GodTree whole("superusers");
    for (const char* tree : trees)
        whole[tree]["x"].set_int(1);
    EXPECT_EQ(NotMainConfigurationReason(whole), "");

    GodTree users("superusers");
    users["users"]["admin"]["group"].set_str("superusers");
    GodTree treeFile("superusers");
    treeFile["Equip_List"]["fw1"]["Address"].set_str("10.0.0.1");
    GodTree oneTree("superusers");
    oneTree["alert"]["alerts"].make_smp();
    GodTree fields("superusers");
    fields["Field_List"]["Date"]["ID"].set_int(1);
    GodTree lacking("superusers");
    for (const char* tree : trees)
        if (std::string(tree) != "graph" && std::string(tree) != "admin")
            lacking[tree].make_smp();
    const std::pair<const GodNode*, std::string> cases[] = {
        {&users, "it holds user accounts (a users file such as tsr_users.gcf), not a configuration"},
        {&treeFile, "it holds the lists of the tree \"environment\" alone (the file of one tree, such as "
                    "tsr_equip.gcf), not a whole configuration"},
        {&oneTree, "it holds only the tree \"alert\" (the file of one tree, such as tsr_alert.gcf), not a whole "
                   "configuration"},
        {&fields, "it holds none of the trees of a configuration (\"process\", \"environment\", \"graph\", "
                  "\"requester\", \"alert\", \"admin\" and \"Logs\")"},
        {&lacking, "it lacks the trees \"graph\" and \"admin\" of a whole configuration"},
    };
    for (const auto& [root, said] : cases)
        EXPECT_EQ(NotMainConfigurationReason(*root), said);
}
