/*
 * Checks how queries are validated, named, saved, listed and deleted in the configuration tree,
 * and who may change them. The fixture fills the global g_god with one filter and installs a
 * ConfigSet on a scratch folder, so saves and deletes write real files. Most tests start from
 * Valid(), change one thing and compare the exact message or result code. The rights tests switch
 * the current user of g_god between a limited profile and superusers, so each must switch back
 * before it inspects the tree as a whole. The last test makes a write fail and checks that the
 * tree and both files agree.
 */
#include "common/config/ConfCascade.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodLoad.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "console/queries/QueryStore.h"
#include "tests/console/queries/QueryTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace query_test;

namespace {

class QueryStoreTest : public ::testing::Test {
protected:
    // The filter describes what Valid() refers to: the format kv with the fields A and Msg.
    // ValidateQuery looks these names up, so a test that changes a field or a filter name fails
    // the lookup on purpose.
    void SetUp() override
    {
        apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path());
        m_configSet = std::make_unique<ConfigSet>(m_folder.path());
        m_previousSet = installConfigSet(m_configSet.get());
        GodNode& filter = g_god["Logs"]["Filters"].push_back();
        filter["Name"].set_str("(NoType)->kv");
        filter["Data"].push_back()["Name"].set_str("A");
        filter["Data"].push_back()["Name"].set_str("Msg");
        m_log = (m_folder.path() / "a.log").string();
        std::ofstream(m_log) << "x a=1\n";
    }
    // The previous set goes back before m_configSet is destroyed, so the global does not point at
    // a dead object. g_god outlives the test, and clearing it keeps queries, rights and filters
    // out of the next one.
    void TearDown() override
    {
        installConfigSet(m_previousSet);
        installPrompt(nullptr);
        g_god.clear();
    }
    // Passes every check: the log exists, the first statement is WHERE and the second is AND with
    // one parenthesis opened and closed.
    QueryDefinition Valid()
    {
        QueryDefinition q;
        q.source = "[FLE] " + m_log;
        q.statements = {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "Msg", 0, QOP_CONTAINS, "x", "", 1, 1)};
        return q;
    }
    // Holds a pointer into g_god, so it is built anew for each check rather than kept while the
    // tree changes.
    QueryCheckContext Context() const
    {
        QueryCheckContext c;
        c.logs = g_god.find_child("Logs");
        c.programFolder = m_folder.path().string();
        return c;
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    std::string m_log;
    std::unique_ptr<ConfigSet> m_configSet;
    ConfigSet* m_previousSet = nullptr;
};

TEST_F(QueryStoreTest, ValidateMessages)
{
    // failures counts the checks that failed, while message holds just one text, that of the
    // latest. With an unknown filter and an empty operand there are two failures and the operand's
    // message is shown. The source is checked after the statements, so its message wins over a
    // statement's. A [COL] source counts twice on its own.
    struct Case {
        const char* name;
        std::function<void(QueryDefinition&)> change;
        int failures;
        const char* message;
    } cases[] = {
        {"valid", [](QueryDefinition&) {}, 0, ""},
        {"no statements", [](QueryDefinition& q) { q.statements.clear(); }, 1, "A query must have at least one statement"},
        {"unknown filter", [](QueryDefinition& q) { q.statements[1].logs = "gone"; }, 1,
         "Statement 2: This filter does not exist in current configuration"},
        {"unknown field", [](QueryDefinition& q) { q.statements[0].field = "Z"; }, 1,
         "Statement 1: This field does not exist in current configuration"},
        {"filter and operand: the later message wins",
         [](QueryDefinition& q) { q.statements[0].logs = "gone"; q.statements[0].operand1.clear(); }, 2,
         "Statement 1 : Operand 1 must be set"},
        {"between", [](QueryDefinition& q) { q.statements[0].op = QOP_BETWEEN; }, 1,
         "Statement 1 : Operand 2 must be set with BETWEEN like operators"},
        {"first not WHERE", [](QueryDefinition& q) { q.statements[0].relationship = QREL_OR; }, 1,
         "Statement 0 : Relationship must be WHERE"},
        {"second WHERE", [](QueryDefinition& q) { q.statements[1].relationship = QREL_WHERE; }, 1,
         "Statement 2 : Relationship must be set"},
        {"closing first", [](QueryDefinition& q) { q.statements[0].cpCount = 1; }, 1,
         "Statement 1 : Too many closing parenthesis"},
        {"open left", [](QueryDefinition& q) { q.statements[0].opCount = 2; q.statements[1].cpCount = 1; }, 1,
         "Invalid parenthesis count"},
        {"value file with >",
         [](QueryDefinition& q) { q.statements[0].op = QOP_GREATER; q.statements[0].operand1 = kDataFromFile; }, 1,
         "Statement 1 : A value file cannot be used with >"},
        {"missing file", [](QueryDefinition& q) { q.source = "[FLE] /no/such.log"; }, 1,
         "The source does not exist in current configuration\nThe file \"/no/such.log\" is not found on disk"},
        {"failed statement then missing file",
         [](QueryDefinition& q) { q.statements[0].operand1.clear(); q.source = "[FLE] /no/such.log"; }, 2,
         "The source does not exist in current configuration\nThe file \"/no/such.log\" is not found on disk"},
        {"collect", [](QueryDefinition& q) { q.source = "[COL] live"; }, 2, "Collect based queries aren't currently supported"},
        {"reference log unknown", [](QueryDefinition& q) { q.source = "[LOG] web"; }, 1,
         "The source file does not exist\nThe reference log \"web\" names no file in the current configuration"},
        {"any", [](QueryDefinition& q) { q.source = "[ANY] "; }, 0, ""},
        {"other tag", [](QueryDefinition& q) { q.source = "/var/log/x"; }, 1,
         "The source does not exist in current configuration"},
    };
    // Each change is applied to a fresh valid query, so a failure comes from that change alone.
    // [ANY] passes here and can be saved, although QueryRunner refuses to open it.
    for (const Case& c : cases) {
        QueryDefinition q = Valid();
        c.change(q);
        const QueryCheck check = ValidateQuery(q, Context());
        EXPECT_EQ(check.failures, c.failures) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
}

TEST_F(QueryStoreTest, QueryNames)
{
    // The bytes are UTF-8. The accented letters é, è, à and ç are accepted, ü is not, and a
    // sequence cut after its first byte is refused. A dot or a slash is refused as well.
    struct Case { std::string typed; std::string kept; const char* message; } cases[] = {
        {"   ", "", "Please enter a Query name"},
        {"  ssh fails  ", "ssh fails", ""},
        {"a.b", "a.b", "Invalid character in Query name"},
        {"a/b", "a/b", "Invalid character in Query name"},
        {"r\xc3\xa9seau \xc3\xa8 \xc3\xa0 \xc3\xa7=_-9", "r\xc3\xa9seau \xc3\xa8 \xc3\xa0 \xc3\xa7=_-9", ""},
        {"\xc3\xa9\xc3", "\xc3\xa9\xc3", "Invalid character in Query name"},
        {"caf\xc3\xbc", "caf\xc3\xbc", "Invalid character in Query name"},
    };
    for (Case c : cases) {
        // CheckQueryName trims the name in place, so it needs a copy it can change. A refused name
        // comes back unaltered apart from the trimming, and one made of blanks alone comes back
        // empty.
        std::string name = c.typed;
        EXPECT_EQ(CheckQueryName(name), c.message) << c.typed;
        EXPECT_EQ(name, c.kept);
    }
}

TEST_F(QueryStoreTest, SaveReplaceAndRefusals)
{
    // The node is held by reference, so what SaveQuery stores shows up in the tree straight away.
    GodNode& requester = g_god.get("requester");
    QueryDefinition q = Valid();
    // The third argument names the query being edited and is empty for a new one. It is what tells
    // a permitted overwrite from a clash of names.
    QuerySaveResult r = SaveQuery(requester, "Logins", "", q);
    ASSERT_TRUE(r.saved) << r.message;
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ(ReadQueryDefinition(requester["Logins"]), q);

    // Names clash without regard to case, so "LOGINS" is refused while "Logins" exists.
    r = SaveQuery(requester, "LOGINS", "", q);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.message, "Query \"LOGINS\" already exists, please choose another name");

    q.rcount = 7;
    // Saving under the name being edited replaces the entry instead of adding a second one, hence
    // the size of 1 below.
    r = SaveQuery(requester, "Logins", "Logins", q);
    ASSERT_TRUE(r.saved);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(requester["Logins"]["rcount"].int_value(), 7);
    EXPECT_EQ(requester.size(), 1u);

    QueryDefinition empty = q;
    empty.statements.clear();
    EXPECT_EQ(SaveQuery(requester, "New", "", empty).message, "Warning : A query must have at least one statement");
    QueryDefinition nosource = q;
    // A tag with no path after it counts as no source, while "[ANY] " is complete without one.
    nosource.source = "[FLE] ";
    EXPECT_EQ(SaveQuery(requester, "New", "", nosource).message, "Please select a source");
    nosource.source = "[ANY] ";
    EXPECT_TRUE(SaveQuery(requester, "New", "", nosource).saved);

    // A user who may only read: nothing written, nothing deleted.
    g_god.set_right("readers", 1);
    g_god.set_user("readers");
    q.rcount = 9;
    r = SaveQuery(g_god.get("requester"), "Logins", "Logins", q);
    EXPECT_FALSE(r.saved);
    // Back to the full-rights user before reading, so that the check of the old rcount does not
    // depend on what readers may see.
    g_god.set_user("superusers");
    EXPECT_EQ(g_god["requester"]["Logins"]["rcount"].int_value(), 7);
}

TEST_F(QueryStoreTest, RowsAndDeletes)
{
    GodNode& requester = g_god.get("requester");
    QueryDefinition q = Valid();
    q.source = "[FLE] .\\logs\\a.log";
    ASSERT_TRUE(SaveQuery(requester, "b", "", q).saved);
    q.method = QMETHOD_FIRST;
    q.rcount = 5;
    q.source = "[ANY] ";
    ASSERT_TRUE(SaveQuery(requester, "a", "", q).saved);
    ASSERT_TRUE(SaveQuery(requester, "ab", "", q).saved);

    // The columns are name, method, count, source and number of statements. The count stays blank
    // for ALL because it limits nothing there. The [FLE] tag is dropped and ".\logs\a.log" becomes
    // a path under the given folder.
    EXPECT_EQ(MakeQueryRow("b", requester["b"], "/opt/t"),
              (QueryRowTexts{"b", "ALL", "", "/opt/t/logs/a.log", "2"}));
    EXPECT_EQ(MakeQueryRow("a", requester["a"], "/opt/t"), (QueryRowTexts{"a", "FIRST", "5", "ANY", "2"}));

    // Exact names: deleting "a" leaves "ab".
    EXPECT_EQ(RemoveQuery(requester, "a"), QueryRemoval::Removed);
    // A second removal reports Missing rather than Removed, so a caller can tell that nothing was
    // deleted.
    EXPECT_EQ(RemoveQuery(requester, "a"), QueryRemoval::Missing);
    EXPECT_TRUE(requester.find_child("ab"));
    std::vector<std::string> removed, refused;
    DeleteAllQueries(requester, removed, refused);
    // "b" was saved first, yet "ab" is listed first: the names come in name order, not in the
    // order of saving.
    EXPECT_EQ(removed, (std::vector<std::string>{"ab", "b"}));
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(requester.size(), 0u);
}

// A profile made after the administrator's queries may see and run them but not change them;
// given View on one ("adminq") and level 0 on another ("adminr") by its configuration, it
// makes, changes and deletes its own queries but changes and deletes neither of those, Delete
// All is refused before its question while it may delete none of those it may view, and a
// query it may not view is never named.
TEST_F(QueryStoreTest, AProfileChangesOnlyTheQueriesItHoldsModifyOn)
{
    QueryDefinition q = Valid();
    q.source = "[ANY] ";
    ASSERT_TRUE(SaveQuery(g_god.get("requester"), "adminq", "", q).saved);
    ASSERT_TRUE(SaveQuery(g_god.get("requester"), "adminr", "", q).saved);
    // The grant gives the profile level 1 on the queries that exist at this moment. The two calls
    // after the checks then set one query to View and hide the other with level 0.
    conf_GrantRequesterAccess("viewers");
    EXPECT_EQ(conf_LevelOf(g_god["requester"]["adminq"], "viewers"), 1);
    EXPECT_EQ(conf_LevelOf(g_god["requester"]["adminr"], "viewers"), 1);
    g_god["requester"]["adminq"].set_right("viewers", 1);
    g_god["requester"]["adminr"].set_right("viewers", 0);
    // A later grant (the profile edited again) keeps the levels it holds.
    conf_GrantRequesterAccess("viewers");
    EXPECT_EQ(conf_LevelOf(g_god["requester"]["adminq"], "viewers"), 1);
    // A level of 0 counts as held, not as absent. If the second grant treated it as unset, it
    // would raise it to 1 and show the profile a query that was hidden from it.
    EXPECT_EQ(conf_LevelOf(g_god["requester"]["adminr"], "viewers"), 0);
    std::ostringstream before;
    g_god["requester"].write(before);

    g_god.set_user("viewers");
    const std::string refusal = "Your profile \"viewers\" does not allow changes to the query \"adminq\".";
    // Without a name the question is whether the profile may add a query at all, and it may. With
    // a name it concerns that one query.
    EXPECT_EQ(QueryChangeRefusal(g_god.get("requester")), "");
    EXPECT_EQ(QueryChangeRefusal(g_god.get("requester"), "adminq"), refusal);
    EXPECT_EQ(QueryDeleteAllRefusal(g_god.get("requester")),
              "Your profile \"viewers\" does not allow changes to the queries.");
    EXPECT_EQ(RemoveQuery(g_god.get("requester"), "adminq"), QueryRemoval::Refused);
    // The hidden query is refused like the visible one. Delete All below, though, lists just
    // "adminq" as refused, so the name "adminr" does not reach the user.
    EXPECT_EQ(RemoveQuery(g_god.get("requester"), "adminr"), QueryRemoval::Refused);
    q.rcount = 3;
    QuerySaveResult r = SaveQuery(g_god.get("requester"), "adminq", "adminq", q);
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.message, refusal);
    std::vector<std::string> removed, refused;
    DeleteAllQueries(g_god.get("requester"), removed, refused);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(refused, std::vector<std::string>{"adminq"});
    g_god.set_user("superusers");
    std::ostringstream after;
    g_god["requester"].write(after);
    // A refused save, two refused removals and a refused Delete All together must leave the
    // written form of the tree unchanged to the byte.
    EXPECT_EQ(after.str(), before.str()) << "a query the profile may not change changed";

    // Its own query: made, changed, deleted; Delete All then takes it alone.
    g_god.set_user("viewers");
    // The profile that makes a query gets level 2 on it, which is why the same user can then
    // change and delete it.
    ASSERT_TRUE(SaveQuery(g_god.get("requester"), "mine", "", q).saved);
    EXPECT_EQ(QueryChangeRefusal(g_god.get("requester"), "mine"), "");
    q.rcount = 4;
    r = SaveQuery(g_god.get("requester"), "mine", "mine", q);
    EXPECT_TRUE(r.saved) << r.message;
    // One deletable query is enough to lift the refusal, so the question may be asked; Delete All
    // then removes "mine" and reports "adminq" as refused.
    EXPECT_EQ(QueryDeleteAllRefusal(g_god.get("requester")), "");
    removed.clear();
    refused.clear();
    DeleteAllQueries(g_god.get("requester"), removed, refused);
    EXPECT_EQ(removed, std::vector<std::string>{"mine"});
    EXPECT_EQ(refused, std::vector<std::string>{"adminq"});
    g_god.set_user("superusers");
    EXPECT_TRUE(g_god["requester"].find_child("adminq"));
    EXPECT_TRUE(g_god["requester"].find_child("adminr"));
    EXPECT_FALSE(g_god["requester"].find_child("mine"));
    EXPECT_EQ(RemoveQuery(g_god.get("requester"), "adminq"), QueryRemoval::Removed);
}

// The name becomes part of a file name, so one that could lead out of the tmp folder, or an empty
// one, is replaced by "query". rfind with position 0 tests for a prefix, which leaves the rest of
// the file name open.
TEST_F(QueryStoreTest, RunBaseTakesOnlySafeNames)
{
    const auto tmp = m_folder.path() / "tmp";
    EXPECT_EQ(MakeQueryRunBase(m_folder.path(), "Logins").parent_path(), tmp);
    EXPECT_EQ(MakeQueryRunBase(m_folder.path(), "Logins").filename().string().rfind("Logins", 0), 0u);
    for (const char* bad : {"../x", "a/b", "..", ""}) {
        const auto base = MakeQueryRunBase(m_folder.path(), bad);
        EXPECT_EQ(base.parent_path(), tmp) << bad;
        EXPECT_EQ(base.filename().string().rfind("query", 0), 0u) << bad;
    }
}

} // namespace

// A save or a delete is done once the tree of the queries is written to its file: the file then
// holds what the list shows (the maker's level with it); a file that cannot be written leaves
// the tree as it was and says which file, for a save, a delete and a Delete All alike.
TEST_F(QueryStoreTest, ASaveOrADeleteIsDoneOnlyOnceTheFileIsWritten)
{
    const std::filesystem::path file = m_configSet->treeFiles().requester;
    // Reads the file back into a separate tree, so the answer comes from the disk and not from
    // g_god. The result is taken before the clear, because the found child belongs to the tree
    // being cleared.
    const auto stored = [&](const std::string& name) {
        GodNode read;
        // The file holds the tree of the queries itself.
        const bool found = god_load(file.string(), read) && read.find_child(name);
        read.clear();
        return found;
    };
    // The main file, which the next login loads, holds the queries too.
    const std::filesystem::path main = m_configSet->mainFilePath();
    // The main file holds the whole configuration, so the queries sit one level deeper here, under
    // "requester".
    const auto inMain = [&](const std::string& name) {
        GodNode read;
        const bool found = god_load(main.string(), read) && read.find_child("requester") &&
                           read.find_child("requester")->find_child(name);
        read.clear();
        return found;
    };
    // Called for its effect, since the result is dropped: the node of the queries has to be in the
    // tree before rights are granted on it and the main file is written.
    g_god.get("requester");
    conf_GrantRequesterAccess("viewers");
    ASSERT_TRUE(WriteConfigTreeFile(g_god, main));
    g_god.set_user("viewers");
    QueryDefinition q = Valid();
    q.source = "[ANY] ";
    QuerySaveResult r = SaveQuery(g_god.get("requester"), "mine", "", q);
    ASSERT_TRUE(r.saved) << r.message;
    EXPECT_TRUE(stored("mine"));
    EXPECT_TRUE(inMain("mine"));
    g_god.set_user("superusers");
    // The maker and superusers both get level 2, so the profile can go on editing its query and
    // the administrator keeps control of it.
    EXPECT_EQ(g_god["requester"]["mine"].rights().at("viewers"), 2);
    EXPECT_EQ(g_god["requester"]["mine"].rights().at("superusers"), 2);
    g_god.set_user("viewers");

    // The file cannot be written: a folder stands in its place.
    std::filesystem::remove(file);
    // A folder makes the write fail even for root, whom file permissions would not stop. The child
    // "x" keeps it from being removed as an empty folder could be.
    std::filesystem::create_directories(file / "x");
    std::ostringstream before;
    g_god["requester"].write(before);
    const std::string unwritten = "The configuration file could not be written: " + file.string();
    r = SaveQuery(g_god.get("requester"), "other", "", q);
    EXPECT_FALSE(r.saved);
    // unwritten and refused are separate answers: the profile has the right to save, and it is the
    // disk that failed.
    EXPECT_TRUE(r.unwritten);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.message, unwritten);
    q.rcount = 8;
    // Replacing has more to undo than adding: the stored query must get back its old rcount, not
    // the 8 tried here, for the two written trees to be equal.
    r = SaveQuery(g_god.get("requester"), "mine", "mine", q);
    EXPECT_TRUE(r.unwritten);
    EXPECT_EQ(RemoveQuery(g_god.get("requester"), "mine"), QueryRemoval::Unwritten);
    std::vector<std::string> removed, refused;
    EXPECT_FALSE(DeleteAllQueries(g_god.get("requester"), removed, refused));
    EXPECT_TRUE(removed.empty());
    g_god.set_user("superusers");
    std::ostringstream after;
    g_god["requester"].write(after);
    EXPECT_EQ(after.str(), before.str()) << "the tree changed although its file was not written";
    // The main file has to follow the same rule as the queries' own file: a failed save leaves no
    // new query in it, and a failed delete leaves "mine" there.
    EXPECT_FALSE(inMain("other")) << "the main file kept a query that was not saved";
    EXPECT_TRUE(inMain("mine"));

    // Written again: the delete is done and the file no longer holds the query.
    std::filesystem::remove_all(file);
    g_god.set_user("viewers");
    EXPECT_EQ(RemoveQuery(g_god.get("requester"), "mine"), QueryRemoval::Removed);
    g_god.set_user("superusers");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(stored("mine"));
    EXPECT_FALSE(inMain("mine"));
}
