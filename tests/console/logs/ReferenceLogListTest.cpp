// The reference log list: names, resolution, saves with and without the dialog's questions,
// deletes, and two writers at once.
#include "console/logs/ReferenceLogList.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"
#include "support/ScratchResultFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The tests work on real files below one scratch folder, and the prompt is scripted: it answers
// from prompt.answers and keeps each question in prompt.asked. No list file exists until a test
// saves or writes one.
class ReferenceLogListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        places.install = (scratch.path() / "install").string();
        places.config = (scratch.path() / "cfg").string();
        places.result = (scratch.path() / "res").string();
        fs::create_directories(places.install);
        fs::create_directories(places.config);
        fs::create_directories(places.LogFilesFolder());
        // The previous prompt is kept and put back in TearDown, because the installed one is a
        // member and does not outlive the test.
        previous = installPrompt(&prompt);
    }
    void TearDown() override { installPrompt(previous); }

    void Touch(const std::string& name, const std::string& text = "line\n")
    {
        std::ofstream(places.LogFilesFolder() + "/" + name) << text;
    }
    // Replaces the whole file with raw text, past the module's own save, so that a test can plant
    // a damaged list.
    void WriteList(const std::string& text) { std::ofstream(places.ListFile()) << text; }
    // The text of List/<key>/<field> of the list file; "<none>" when absent.
    std::string Stored(const char* list, const std::string& key, const char* field)
    {
        GodNode root;
        if (!god_load(places.ListFile(), root))
            return "<unreadable>";
        const GodNode* map = root.find_child(list);
        const GodNode* entry = map ? map->find_child(key) : nullptr;
        const GodNode* value = entry ? entry->find_child(field) : nullptr;
        return value ? value->str_value() : "<none>";
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : prompt.asked)
            texts.push_back(r.text);
        return texts;
    }

    tess_test::ScratchResultFolder scratch{"reflogs"};
    ReferenceLogPlaces places;
    ScriptedPrompt prompt;
    Prompt* previous = nullptr;
};

TEST(ReferenceLogNames, DerivedNames)
{
    // The two names cut differently. The listed name loses everything from its last dot, so
    // "archive.tar.gz" gives "archive.tar" and ".log" gives "". In these cases the view name loses
    // only ".log" or ".txt", and a file called just ".log" keeps its name.
    struct Case {
        const char* file;
        const char* listed;  // ListReferenceLogs
        const char* view;    // the Files view
    } cases[] = {
        {"trace.log", "trace", "trace"},
        {"archive.tar.gz", "archive.tar", "archive.tar.gz"},
        {"syslog.1", "syslog", "syslog.1"},
        {"x.gz", "x", "x.gz"},
        {"noext", "noext", "noext"},
        {".log", "", ".log"},
        {"a.txt", "a", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListedLogName(c.file), c.listed) << c.file;
        EXPECT_EQ(ViewLogName(c.file), c.view) << c.file;
    }
}

TEST(ReferenceLogNames, PresetNames)
{
    // The preset name is the part after the last "/" or "\\", cut at its first dot:
    // "C:\\logs\\fw.2004.log" gives "fw". A dot in a folder, as in "/a.b/plain", does not count,
    // and both separators may occur in one path.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\logs\\fw.2004.log", "fw"},
        {"/var/log/trace.log", "trace"},
        {"/data/archive.tar.gz", "archive"},
        {"/a.b/plain", "plain"},
        {"syslog.1", "syslog"},
        {"/x/y\\z.log", "z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetLogName(c.path), c.name) << c.path;
}

TEST(ReferenceLogNames, LogFilesIniInAnyCase)
{
    // The whole name is compared, so a longer name that only begins with it is an ordinary file.
    for (const char* name : {"LogFiles.ini", "logfiles.INI", "LOGFILES.ini"})
        EXPECT_TRUE(IsLogFilesIni(name)) << name;
    EXPECT_FALSE(IsLogFilesIni("LogFiles.ini.bak"));
}

TEST_F(ReferenceLogListTest, ListsFolderLogsThenLogListKeysAndSkipsTheIniFile)
{
    Touch("trace.log");
    Touch("archive.tar.gz");
    Touch("named.log");
    // This file and the folder "sub" below must not appear in the list; the count of five names
    // checks both.
    Touch("LOGFILES.INI");
    fs::create_directories(places.LogFilesFolder() + "/sub");
    // A path inside the LogFiles folder goes to File_list under its file name, so the listing
    // shows "My Named" in place of "named". The two paths elsewhere go to Log_list under the log's
    // name.
    ASSERT_TRUE(SaveReferenceLogs(places, "My Named", places.LogFilesFolder() + "/named.log", "(UNDEFINED)", ""));
    ASSERT_TRUE(SaveReferenceLogs(places, "trace", "/elsewhere/trace.log", "fw1", "outside"));
    ASSERT_TRUE(SaveReferenceLogs(places, "b-other", "/elsewhere/b.log", "fw1", ""));

    std::vector<std::string> names = ListReferenceLogs(places);
    // An ASSERT, since the ranges and indexes below rely on three folder logs and two Log_list
    // keys.
    ASSERT_EQ(names.size(), 5u);
    // Folder logs (listing order) first, then the Log_list keys in key order.
    std::vector<std::string> folder(names.begin(), names.begin() + 3);
    // The order in which a folder is listed is not fixed, so only this part is sorted before it is
    // compared. "My Named" comes first because capitals sort before small letters.
    std::sort(folder.begin(), folder.end());
    EXPECT_EQ(folder, (std::vector<std::string>{"My Named", "archive.tar", "trace"}));
    EXPECT_EQ(names[3], "b-other");
    EXPECT_EQ(names[4], "trace");   // a name in both lists stays twice
    // Resolution prefers the Log_list entry.
    EXPECT_EQ(ResolveReferenceLog(places, "trace"), "/elsewhere/trace.log");
}

TEST_F(ReferenceLogListTest, ResolvesFolderFilesByNameEntryOrDerivedName)
{
    Touch("trace.log");
    Touch("fw.log");
    EXPECT_EQ(ResolveReferenceLog(places, "trace"), places.LogFilesFolder() + "/trace.log");
    EXPECT_EQ(ResolveReferenceLog(places, "trace.log"), places.LogFilesFolder() + "/trace.log");
    // Log names are matched with their letter case, unlike the name of the ini file and that of
    // the LogFiles folder.
    EXPECT_EQ(ResolveReferenceLog(places, "Trace"), "");
    EXPECT_EQ(ResolveReferenceLog(places, "missing"), "");
    ASSERT_TRUE(SaveReferenceLogs(places, "trace", places.LogFilesFolder() + "/fw.log", "", ""));
    // A File_list Name wins over a folder file of that derived name while the list loads.
    EXPECT_EQ(ResolveReferenceLog(places, "trace"), places.LogFilesFolder() + "/fw.log");
    // With a list that does not load, the entry that pointed "trace" at fw.log is gone from view,
    // and the name derived from trace.log counts again.
    WriteList("this is { not a list");
    EXPECT_EQ(ResolveReferenceLog(places, "trace"), places.LogFilesFolder() + "/trace.log");
}

TEST_F(ReferenceLogListTest, SaveReferenceLogsStoresTheDotFormUnderInstallAndChecksItsArguments)
{
    // An empty name or path is refused before anything is written, so not even an empty list file
    // appears.
    EXPECT_FALSE(SaveReferenceLogs(places, "", "/x/a.log", "", ""));
    EXPECT_FALSE(SaveReferenceLogs(places, "a", "", "", ""));
    EXPECT_FALSE(fs::exists(places.ListFile()));

    ASSERT_TRUE(SaveReferenceLogs(places, "inst", places.install + "/logs/a.log", "eq", "c"));
    // The install folder is replaced by "." and the slashes turn into backslashes: install +
    // "/logs/a.log" is stored as ".\\logs\\a.log". Resolving returns this stored form as it is,
    // without expanding it.
    EXPECT_EQ(Stored("Log_list", "inst", "File"), ".\\logs\\a.log");
    EXPECT_EQ(ResolveReferenceLog(places, "inst"), ".\\logs\\a.log");
    ASSERT_TRUE(SaveReferenceLogs(places, "abs", "/var/log/b.log", "eq", "c"));
    EXPECT_EQ(Stored("Log_list", "abs", "File"), "/var/log/b.log");

    // The LogFiles folder in another letter case still counts as the folder.
    std::string upper = places.LogFilesFolder();
    // Replaces the last eight characters, the length of "LogFiles", and leaves the rest of the
    // path alone.
    upper.replace(upper.size() - 8, 8, "LOGFILES");
    ASSERT_TRUE(SaveReferenceLogs(places, "Folder Log", upper + "/f.log", "eq", "cm"));
    EXPECT_EQ(Stored("File_list", "f.log", "Name"), "Folder Log");
    EXPECT_EQ(Stored("File_list", "f.log", "Equipment"), "eq");
    EXPECT_EQ(Stored("File_list", "f.log", "Comment"), "cm");
    // Replacing an entry keeps one.
    ASSERT_TRUE(SaveReferenceLogs(places, "Renamed", places.LogFilesFolder() + "/f.log", "eq2", ""));
    EXPECT_EQ(Stored("File_list", "f.log", "Name"), "Renamed");
    // The second save replaces all the fields: the empty comment overwrites "cm" instead of
    // leaving it.
    EXPECT_EQ(Stored("File_list", "f.log", "Comment"), "");
}

// A list file that was not read whole keeps its bytes beside the new list that the next change
// writes; the entries read before the damage stay in the new list.
TEST_F(ReferenceLogListTest, AListReadInPartIsKeptAsideBeforeItIsWrittenOver)
{
    ASSERT_TRUE(SaveReferenceLogs(places, "first", "/var/log/a.log", "eq", ""));
    ASSERT_TRUE(SaveReferenceLogs(places, "second", "/var/log/b.log", "eq", ""));
    std::ifstream in(places.ListFile(), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    // The damage is put right before the second entry, so "first" is read before it and "second"
    // stands behind it.
    const size_t second = good.find("smp( \"second\"");
    ASSERT_NE(second, std::string::npos);
    struct Case {
        const char* what;
        std::string text;
    };
    // Two kinds of damage, a stray character and a misplaced entry, each with intact text on both
    // sides.
    const Case cases[] = {
        {"stray #", good.substr(0, second) + "# " + good.substr(second)},
        {"syntax error", good.substr(0, second) + "int( \"x\", 0 ) = \"y\" " + good.substr(second)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left, so that the file compared below can only come from
        // this one.
        fs::remove(places.ListFile() + ".damaged");
        WriteList(c.text);
        prompt.asked.clear();
        ASSERT_TRUE(SaveReferenceLogs(places, "third", "/var/log/c.log", "eq", ""));
        std::ifstream kept(places.ListFile() + ".damaged", std::ios::binary);
        // The copy is byte for byte the damaged text, so what the new list lacks can still be
        // taken from it.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), c.text);
        EXPECT_EQ(Stored("Log_list", "first", "File"), "/var/log/a.log");
        EXPECT_EQ(Stored("Log_list", "third", "File"), "/var/log/c.log");
        GodNode root;
        // The list written over the damaged one loads without a complaint, which the second save
        // below depends on.
        EXPECT_TRUE(god_load_report(places.ListFile(), root).clean());
        // The user is told once, and the words name the kept file.
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(prompt.asked[0].text.find(".damaged"), std::string::npos);
        // The list written is whole: the next change keeps nothing aside.
        fs::remove(places.ListFile() + ".damaged");
        ASSERT_TRUE(SaveReferenceLogs(places, "fourth", "/var/log/d.log", "eq", ""));
        EXPECT_FALSE(fs::exists(places.ListFile() + ".damaged"));
    }
}

TEST_F(ReferenceLogListTest, SaveReportsAListThatCannotBeWritten)
{
    // The list file lies below the config folder, so without that folder it cannot be written.
    fs::remove_all(places.config);
    EXPECT_FALSE(SaveReferenceLogs(places, "a", "/x/a.log", "", ""));
    LogDefinition d{"a", "/x/a.log", "", ""};
    EXPECT_EQ(SaveLogDefinition(places, d, nullptr), LogDefinitionResult::WriteFailed);
    // Two saves failed but only one message was shown: SaveReferenceLogs just returns false, while
    // SaveLogDefinition, the dialog's save, also tells the user.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Unable to write the reference log list " + places.ListFile());
}

TEST_F(ReferenceLogListTest, LogDefinitionChecksAndQuestions)
{
    // A null last argument means a new log; the edit test passes the entry being edited instead. A
    // missing name is reported before a missing file.
    EXPECT_EQ(SaveLogDefinition(places, {"", "/x/a.log", "", ""}, nullptr), LogDefinitionResult::NoName);
    EXPECT_EQ(SaveLogDefinition(places, {"a", "", "", ""}, nullptr), LogDefinitionResult::NoFile);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Please enter a Log name", "Please enter a Log file"}));
    prompt.asked.clear();

    // 80 characters are stored as 63: both texts are cut, and the save still succeeds without a
    // question.
    const std::string longText(80, 'c');
    ASSERT_EQ(SaveLogDefinition(places, {"a", "/x/a.log", longText, longText}, nullptr), LogDefinitionResult::Saved);
    EXPECT_EQ(Stored("Log_list", "a", "Comment"), std::string(63, 'c'));
    EXPECT_EQ(Stored("Log_list", "a", "Equipment"), std::string(63, 'c'));
    // The dialog stores the path as entered, also under InstallPath.
    ASSERT_EQ(SaveLogDefinition(places, {"inst", places.install + "/i.log", "", ""}, nullptr),
              LogDefinitionResult::Saved);
    // SaveReferenceLogs would have stored ".\\i.log" for the same path.
    EXPECT_EQ(Stored("Log_list", "inst", "File"), places.install + "/i.log");
    EXPECT_TRUE(prompt.asked.empty());

    // Log New asks before replacing; No leaves the file as it was.
    prompt.answers = {PROMPT_NO};
    EXPECT_EQ(SaveLogDefinition(places, {"a", "/y/other.log", "", ""}, nullptr), LogDefinitionResult::Declined);
    EXPECT_EQ(Stored("Log_list", "a", "File"), "/x/a.log");
    prompt.answers = {PROMPT_YES};
    EXPECT_EQ(SaveLogDefinition(places, {"a", "/y/other.log", "", ""}, nullptr), LogDefinitionResult::Saved);
    EXPECT_EQ(Stored("Log_list", "a", "File"), "/y/other.log");

    Touch("f.log");
    const std::string f = places.LogFilesFolder() + "/f.log";
    ASSERT_EQ(SaveLogDefinition(places, {"F", f, "", ""}, nullptr), LogDefinitionResult::Saved);
    prompt.answers = {PROMPT_NO};
    // For a log in the folder the key is its file name, so the new name "G" does not avoid the
    // question: f.log already has a definition.
    EXPECT_EQ(SaveLogDefinition(places, {"G", f, "", ""}, nullptr), LogDefinitionResult::Declined);
    EXPECT_EQ(Stored("File_list", "f.log", "Name"), "F");
    // The first question appears twice, once for the No and once for the Yes. The texts are
    // compared to the letter, including the missing space after "exists.".
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Log name \"a\" already exists.Do you want to replace it",
                           "Log name \"a\" already exists.Do you want to replace it",
                           "Log file \"f.log\" already defined. Do you want to change definition",
                       }));
}

TEST_F(ReferenceLogListTest, LogEditAsksOnlyWhenItWouldReplaceAnotherEntry)
{
    Touch("f.log");
    const std::string f = places.LogFilesFolder() + "/f.log";
    ASSERT_TRUE(SaveReferenceLogs(places, "F", f, "", ""));
    ASSERT_TRUE(SaveReferenceLogs(places, "a", "/x/a.log", "", ""));
    ASSERT_TRUE(SaveReferenceLogs(places, "b", "/x/b.log", "", ""));

    // A folder log keeps its key: a changed name replaces the Name in place, unasked.
    LogDefinition edited{"F", f, "", ""};
    EXPECT_EQ(SaveLogDefinition(places, {"F2", f, "", ""}, &edited), LogDefinitionResult::Saved);
    EXPECT_EQ(Stored("File_list", "f.log", "Name"), "F2");
    // The same Log_list entry, changed, unasked.
    LogDefinition editedA{"a", "/x/a.log", "", ""};
    // editedA describes the entry as it was opened. The name is unchanged, so the entry being
    // replaced is the edited one and no question is due.
    EXPECT_EQ(SaveLogDefinition(places, {"a", "/x/a2.log", "", "new"}, &editedA), LogDefinitionResult::Saved);
    EXPECT_EQ(Stored("Log_list", "a", "File"), "/x/a2.log");
    // A new name adds an entry and leaves the old one.
    EXPECT_EQ(SaveLogDefinition(places, {"c", "/x/a2.log", "", ""}, &editedA), LogDefinitionResult::Saved);
    EXPECT_EQ(Stored("Log_list", "a", "File"), "/x/a2.log");
    // Both entries now point to the same file, which is allowed: Log_list is keyed by name and not
    // by path.
    EXPECT_EQ(Stored("Log_list", "c", "File"), "/x/a2.log");
    EXPECT_TRUE(prompt.asked.empty());
    // Renaming into another entry's name asks; No keeps b.
    prompt.answers = {PROMPT_NO};
    // "b" exists and is not the entry being edited, so saving under that name would overwrite
    // another log.
    EXPECT_EQ(SaveLogDefinition(places, {"b", "/x/a2.log", "", ""}, &editedA), LogDefinitionResult::Declined);
    EXPECT_EQ(Stored("Log_list", "b", "File"), "/x/b.log");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Log name \"b\" already exists.Do you want to replace it");
}

TEST_F(ReferenceLogListTest, DeleteOfAFolderLogRemovesItsFileAndEntry)
{
    Touch("f.log");
    ASSERT_TRUE(SaveReferenceLogs(places, "F", places.LogFilesFolder() + "/f.log", "", ""));
    // The last field tells the two kinds apart: true for a log in the folder, whose file is
    // deleted with it, false for a Log_list entry, whose file stays.
    ReferenceLogRow row{"F", "f.log", places.LogFilesFolder(), true};
    prompt.answers = {PROMPT_NO};
    // No returns false and touches neither the file nor the entry; the same row can then be
    // deleted with Yes.
    EXPECT_FALSE(DeleteReferenceLog(places, row));
    EXPECT_TRUE(fs::exists(places.LogFilesFolder() + "/f.log"));
    prompt.answers = {PROMPT_YES};
    EXPECT_TRUE(DeleteReferenceLog(places, row));
    EXPECT_FALSE(fs::exists(places.LogFilesFolder() + "/f.log"));
    EXPECT_EQ(Stored("File_list", "f.log", "Name"), "<none>");
    EXPECT_EQ(prompt.asked[0].text,
              "Are you sure you want to delete the reference log named \"F\" with the associated source file ?");
    EXPECT_EQ(prompt.asked.size(), 2u);
}

TEST_F(ReferenceLogListTest, DeleteStaysInsideLogFilesAndReportsAFileItCannotDelete)
{
    // The folder above LogFiles is the result folder, so "../outside.log" in the row below leads
    // exactly to this file.
    std::ofstream(places.result + "/outside.log") << "keep\n";
    ReferenceLogRow row{"X", "../outside.log", places.LogFilesFolder(), true};
    prompt.answers = {PROMPT_YES};
    // True although the file stays: the result says that the delete was confirmed and carried out,
    // and a file that could not be removed is reported by the second prompt.
    EXPECT_TRUE(DeleteReferenceLog(places, row));
    EXPECT_TRUE(fs::exists(places.result + "/outside.log"));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Unable to delete the file " + places.LogFilesFolder() + "/../outside.log");
    EXPECT_EQ(prompt.asked[1].icon, PromptIcon::Error);
}

TEST_F(ReferenceLogListTest, DeleteOfALogListEntryLeavesItsFileAndMissingListStillDeletesAFolderFile)
{
    std::ofstream(places.install + "/a.log") << "x\n";
    ASSERT_TRUE(SaveReferenceLogs(places, "a", places.install + "/a.log", "", ""));
    prompt.answers = {PROMPT_YES};
    // The question for this kind leaves out "with the associated source file", in keeping with
    // a.log still being there afterwards.
    EXPECT_TRUE(DeleteReferenceLog(places, {"a", "a.log", places.install, false}));
    EXPECT_EQ(Stored("Log_list", "a", "File"), "<none>");
    EXPECT_TRUE(fs::exists(places.install + "/a.log"));
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to delete the reference log named \"a\" ?");

    fs::remove(places.ListFile());
    Touch("g.log");
    prompt.answers = {PROMPT_YES};
    // Without a list there is no entry to remove. The file is deleted all the same, and no new
    // list is created for it.
    EXPECT_TRUE(DeleteReferenceLog(places, {"g", "g.log", places.LogFilesFolder(), true}));
    EXPECT_FALSE(fs::exists(places.LogFilesFolder() + "/g.log"));
    EXPECT_FALSE(fs::exists(places.ListFile()));
}

TEST_F(ReferenceLogListTest, TwoWritersLoseNoEntry)
{
    // The two prefixes keep the names apart, "a0" to "a249" and "b0" to "b249", so no save
    // replaces another. ASSERT_TRUE leaves only the lambda, which must therefore return nothing.
    auto writer = [this](const std::string& prefix) {
        // Each save reads, changes and durably rewrites the list: a few hundred interleaved
        // saves are enough for an unlocked writer to lose entries.
        for (int i = 0; i < 250; ++i)
            ASSERT_TRUE(SaveReferenceLogs(places, prefix + std::to_string(i), "/x/" + prefix + std::to_string(i),
                                          "", ""));
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    // 2 x 250 saves give 500 names. The LogFiles folder is empty and the paths under "/x/" lie
    // outside it, so the count is that of the Log_list entries alone.
    EXPECT_EQ(ListReferenceLogs(places).size(), 500u);
}

// The rights an administrator's installation gives: "viewers" View (passage) on the process tree
// and the list of reference logs, "keepers" Modify on that list but View on one entry the
// configuration names ("held").
class ReferenceLogRights : public ReferenceLogListTest {
protected:
    void SetUp() override
    {
        // The base comes first because it creates the folders and installs the prompt; TearDown
        // undoes the two in reverse order.
        ReferenceLogListTest::SetUp();
        g_god.clear();
        GodNode& list = g_god["process"]["LogFile_List"];
        // Setting a field creates the entry, so that a right of its own can be put on it below.
        list["held"]["Equipment"].set_str("(UNDEFINED)");
        for (const char* profile : {"viewers", "keepers"}) {
            // The root gives both profiles Modify and "process" only View, so a check that stopped
            // at the root would let "viewers" write.
            g_god.set_right(profile, 2);
            g_god["process"].set_right(profile, 1);
        }
        list.set_right("viewers", 1);
        list.set_right("keepers", 2);
        // The entry's own right is lower than the list's, which separates a check of the entry
        // from a check of the list alone.
        list["held"].set_right("keepers", 1);
    }
    void TearDown() override
    {
        g_god.clear();
        // g_god is global, so the user is set back as well; otherwise the last profile would act
        // in the tests that follow.
        g_god.set_user("superusers");
        ReferenceLogListTest::TearDown();
    }
    // Comparing the raw bytes also catches a rewrite that leaves the same entries in another form.
    std::string ListBytes() const
    {
        std::ifstream in(places.ListFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Every writer of the list checks the acting profile first: refused, it writes, deletes and asks
// nothing and hands back the words; a job's step writes as jobs do, whoever is logged in.
TEST_F(ReferenceLogRights, EveryWriterChecksTheActingProfileBeforeItWritesOrAsks)
{
    // The file has to exist so that the refused deletes below have something they could have
    // removed.
    Touch("f.log");
    ASSERT_TRUE(SaveReferenceLogs(places, "F", places.LogFilesFolder() + "/f.log", "", "kept"));
    const std::string before = ListBytes();
    // "strangers" has no rights at all and is refused. "trace" has no entry, so the right on the
    // list decides: "keepers" may write it, but not "held". "superusers" is given no right in
    // SetUp and may still change "held".
    struct Case {
        const char* profile;
        const char* name;
        std::string refusal;  // empty: allowed
    } cases[] = {
        {"viewers", "trace", "Your profile \"viewers\" does not allow changes to the reference log \"trace\"."},
        {"viewers", "F", "Your profile \"viewers\" does not allow changes to the reference log \"F\"."},
        {"keepers", "held", "Your profile \"keepers\" does not allow changes to the reference log \"held\"."},
        {"strangers", "trace", "Your profile \"strangers\" does not allow changes to the reference log \"trace\"."},
        {"keepers", "trace", ""},
        {"superusers", "held", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.name);
        // Set before the calls, because all of them but ReferenceLogRefusal take the acting
        // profile from g_god.
        g_god.set_user(c.profile);
        EXPECT_EQ(ReferenceLogRefusal(g_god, c.profile, c.name), c.refusal);
        EXPECT_EQ(ReferenceLogChangeRefusal(c.name), c.refusal);
        // Allowed cases stop after the two questions about the right, so nothing is written in
        // this loop and the list can be compared with its first state each time.
        if (c.refusal.empty())
            continue;
        prompt.asked.clear();
        std::string refusal;
        EXPECT_FALSE(SaveReferenceLogs(places, c.name, "/var/log/x.log", "", "", ReferenceLogWriter::Console, &refusal));
        EXPECT_EQ(refusal, c.refusal);
        // Emptied before each call, so that each writer has to fill in the words itself.
        refusal.clear();
        EXPECT_EQ(SaveLogDefinition(places, {c.name, "/var/log/x.log", "", ""}, nullptr, &refusal),
                  LogDefinitionResult::Refused);
        EXPECT_EQ(refusal, c.refusal);
        refusal.clear();
        // A Yes lies ready, so a delete that asked before checking would go through and be caught
        // by the checks on the prompts and the file.
        prompt.answers = {PROMPT_YES};
        EXPECT_FALSE(DeleteReferenceLog(places, {c.name, "f.log", places.LogFilesFolder(), true}, &refusal));
        EXPECT_EQ(refusal, c.refusal);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
        EXPECT_TRUE(fs::exists(places.LogFilesFolder() + "/f.log"));
        EXPECT_EQ(ListBytes(), before);
    }

    // Log New with nothing typed: the list itself decides, before "Please enter a Log name".
    g_god.set_user("viewers");
    std::string refusal;
    // With no name there is no entry to look up, so the refusal speaks of "the reference logs" as
    // a whole instead of naming one.
    EXPECT_EQ(SaveLogDefinition(places, {"", "", "", ""}, nullptr, &refusal), LogDefinitionResult::Refused);
    EXPECT_EQ(refusal, "Your profile \"viewers\" does not allow changes to the reference logs.");
    // Log Edit of an entry the profile may not change, under a name it could write.
    g_god.set_user("keepers");
    const LogDefinition held{"held", "/var/log/h.log", "", ""};
    // Both names are checked. "keepers" could write "other", as with "trace" above, but the entry
    // being edited is "held", and that decides.
    EXPECT_EQ(SaveLogDefinition(places, {"other", "/var/log/h.log", "", ""}, &held, &refusal),
              LogDefinitionResult::Refused);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(ListBytes(), before);

    // The outputs of a tool a job runs are added whoever is logged in at the console.
    g_god.set_user("viewers");
    // The same profile was refused as a console writer above; the writer argument alone makes the
    // difference. The path lies in the folder, so the entry goes to File_list, although no such
    // file was created.
    EXPECT_TRUE(SaveReferenceLogs(places, "part", places.LogFilesFolder() + "/part.log", "", "",
                                  ReferenceLogWriter::Job));
    EXPECT_EQ(Stored("File_list", "part.log", "Name"), "part");
    // Modify on the list: the entry is written, then deleted with its file.
    g_god.set_user("keepers");
    // Called without the last two arguments, so a caller that needs neither the writer nor the
    // words can leave them out.
    EXPECT_TRUE(SaveReferenceLogs(places, "trace", "/var/log/trace.log", "", ""));
    EXPECT_EQ(Stored("Log_list", "trace", "File"), "/var/log/trace.log");
    prompt.answers = {PROMPT_YES};
    // The same file that survived each refused delete now goes, which shows that the right held it
    // back and not the row.
    EXPECT_TRUE(DeleteReferenceLog(places, {"F", "f.log", places.LogFilesFolder(), true}));
    EXPECT_FALSE(fs::exists(places.LogFilesFolder() + "/f.log"));
}

}  // namespace
