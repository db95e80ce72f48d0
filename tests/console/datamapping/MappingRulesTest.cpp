// Mapping rules in the configuration: save, load, list rows, status changes,
// deletes, the per-tree file, and the rights of the acting profile.

#include "console/datamapping/MappingRules.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "console/frame/HistoryManager.h"
#include "console/results/SummaryTestFiles.h"

#include <gtest/gtest.h>

#include <utility>

using namespace summary_test;

namespace {

// Saves, loads, lists, switches and deletes mapping rules in an in-memory configuration tree and
// checks three things after each step: the tree, the file written from it, and the history
// entries. The context ties these together: it points to the tree, names the program folder and
// the file, and its callback appends each action with its rule name to a list the tests compare or
// clear. A change counts only once the file is written, so the tests also look at what remains
// after a failed write. What a call may do depends on the user set on the tree and the rights of
// the nodes it touches.
class MappingRulesTest : public ::testing::Test {
protected:
    // The acting user needs level 2 to change anything, as the table of rights at the end shows.
    // The callback captures the fixture, so the context must not be used after it.
    void SetUp() override
    {
        root.set_right("superusers", 2);
        context.root = &root;
        context.programFolder = "/opt/tess";
        context.treeFile = dir.path() / "tsr_job.gcf";
        context.history = [this](int action, const std::string& rule) { history.emplace_back(action, rule); };
    }

    // Gives a valid rule with awkward parts: an output with quotes and a line break, to be kept
    // through saving and loading, and a list with an empty output in the middle, which is cut
    // there.
    static MappingRuleDefinition Rule(const std::string& name)
    {
        MappingRuleDefinition r;
        r.name = name;
        r.header = "FILE";
        r.source = "/opt/tess/logs/x.log";
        r.filter = "Syslog";
        r.field = "host";
        r.type = 0;
        r.comment = "hosts";
        r.conditions = {{"=", "web01", "", {"say \"web\"\r\nnow", "second"}},
                        {"BETWEEN", "a", "m", {"a", "", "c"}}};
        return r;
    }

    // Looks a rule up in the tree directly, so checks do not depend on the loading code under
    // test. It returns null if any step of the path is missing. The pointer belongs to the tree,
    // so the tests ask again after a change and do not keep it.
    GodNode* Stored(const std::string& name)
    {
        GodNode* process = root.find_child("process");
        GodNode* list = process ? process->find_child("Rule_List") : nullptr;
        return list ? list->find_child(name) : nullptr;
    }

    ScratchDir dir;
    GodTree root{"superusers"};
    MappingRuleContext context;
    std::vector<std::pair<int, std::string>> history;
};

} // namespace

TEST_F(MappingRulesTest, SaveLoadAndListRows)
{
    std::string loaded;
    ASSERT_TRUE(SaveMappingRule(context, Rule("hosts"), false, loaded).saved);
    GodNode* rule = Stored("hosts");
    ASSERT_NE(rule, nullptr);
    // A path below the program folder is stored relative to it, with backslashes:
    // /opt/tess/logs/x.log becomes .\logs\x.log. Loading turns it back into the full path.
    EXPECT_EQ(rule->find_child("source")->str_value(), ".\\logs\\x.log");
    EXPECT_EQ(rule->find_child("status")->int_value(), 1);
    GodNode* second = (*rule->find_child("conds")->vec_list())[1].get();
    EXPECT_EQ(second->size(), 4u);   // op, val1, val2 and only "level 0": the empty output ends them
    EXPECT_EQ(history, (std::vector<std::pair<int, std::string>>{{0, "hosts"}}));

    MappingRuleDefinition back;
    ASSERT_TRUE(LoadMappingRule(context, "hosts", back));
    EXPECT_EQ(back.source, "/opt/tess/logs/x.log");
    EXPECT_EQ(back.conditions[0].outputs, (std::vector<std::string>{"say \"web\"\r\nnow", "second"}));
    // Of "a", "" and "c" only "a" returns: outputs are levels counted from 0, and the first empty
    // one ends them, so what follows it is lost.
    EXPECT_EQ(back.conditions[1].outputs, (std::vector<std::string>{"a"}));

    // The definition still carries a file path here, but an ANY rule has no source, so saving
    // stores an empty one.
    MappingRuleDefinition any = Rule("any");
    any.header = "ANY";
    any.conditions.resize(1);
    ASSERT_TRUE(SaveMappingRule(context, any, false, loaded).saved);
    EXPECT_EQ(Stored("any")->find_child("source")->str_value(), "");

    // One row per condition: 1 for "any" and 2 for "hosts". They come in the order of the names,
    // although "hosts" was saved first.
    const std::vector<MappingRuleRow> rows = LoadRuleRows(context);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rule, "any");
    EXPECT_EQ(rows[0].source, "ANY");
    EXPECT_TRUE(rows[1].firstOfRule);
    // Only the first condition of a rule carries this mark, so a list can show where the next rule
    // begins.
    EXPECT_FALSE(rows[2].firstOfRule);
    EXPECT_EQ(rows[1].source, "/opt/tess/logs/x.log");
    EXPECT_EQ(rows[1].condition, "= web01");
    EXPECT_EQ(rows[2].condition, "BETWEEN a and m");
    EXPECT_EQ(MappingTypeName(rows[2].type), "String Value");
}

TEST_F(MappingRulesTest, SavesThatAreRefusedOrReplace)
{
    std::string loaded;
    ASSERT_TRUE(SaveMappingRule(context, Rule("a"), false, loaded).saved);
    ASSERT_TRUE(SaveMappingRule(context, Rule("b"), false, loaded).saved);
    // Without the edit flag an existing name is refused, even when the definition is identical.
    EXPECT_EQ(SaveMappingRule(context, Rule("a"), false, loaded).message, "Rule name a already exists");
    MappingRuleDefinition empty = Rule("c");
    empty.conditions.clear();
    EXPECT_EQ(SaveMappingRule(context, empty, false, loaded).message, "Rule not defined");

    // Rule a loaded for editing, switched Off, saved under its own name: Modify, On again.
    ToggleRuleStatus(context, "a", false);
    // Drops the entries of the preparation, so that the comparison at the end covers only the
    // saves of an edited rule.
    history.clear();
    loaded = "a";
    MappingRuleDefinition edited = Rule("a");
    edited.conditions.resize(1);
    ASSERT_TRUE(SaveMappingRule(context, edited, true, loaded).saved);
    // A successful save ends the editing, so the name of the loaded rule is cleared. The next edit
    // has to set it again.
    EXPECT_EQ(loaded, "");
    EXPECT_EQ(Stored("a")->find_child("status")->int_value(), 1);
    EXPECT_EQ(Stored("a")->find_child("conds")->size(), 1u);
    // Saved under another rule's name: refused, b keeps its two conditions.
    loaded = "a";
    edited.name = "b";
    EXPECT_EQ(SaveMappingRule(context, edited, true, loaded).message, "Rule name b already exists");
    EXPECT_EQ(Stored("b")->find_child("conds")->size(), 2u);
    // Under a new name: a second rule, Create.
    edited.name = "a2";
    ASSERT_TRUE(SaveMappingRule(context, edited, true, loaded).saved);
    // Saving under a new name is a copy, not a renaming: the rule that was loaded stays.
    EXPECT_NE(Stored("a"), nullptr);
    // Action 2 is the save over "a", 0 the creation of "a2". The refused save under the name "b"
    // between them leaves no entry.
    EXPECT_EQ(history, (std::vector<std::pair<int, std::string>>{{2, "a"}, {0, "a2"}}));
}

TEST_F(MappingRulesTest, StatusChangesAndDeletesRewriteTheTreeFile)
{
    std::string loaded;
    ASSERT_TRUE(SaveMappingRule(context, Rule("r"), false, loaded).saved);
    history.clear();
    // The rule is already on, so nothing is written or recorded. The file checked below comes from
    // the first save.
    EXPECT_EQ(ClickRuleStatus(context, "r", true), StatusWrite::Unchanged);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(fs::exists(context.treeFile));
    EXPECT_EQ(ClickRuleStatus(context, "r", false), StatusWrite::Written);
    EXPECT_EQ(ToggleRuleStatus(context, "r", true), StatusWrite::Written);
    Stored("r")->erase("status");
    EXPECT_EQ(ClickRuleStatus(context, "r", true), StatusWrite::Written);  // a missing status is a change
    // Three writes but two entries: 20 for switching off and 19 for switching on. One of the two
    // writes that switch the rule on is not recorded.
    EXPECT_EQ(history, (std::vector<std::pair<int, std::string>>{{20, "r"}, {19, "r"}}));

    // The file holds the tree "process" and reads back, outputs included.
    GodNode process;
    // The loaded node is "process" itself, so the rule list is its direct child, while in the full
    // tree it lies one level deeper.
    ASSERT_TRUE(god_load(context.treeFile.string(), process));
    GodNode* rule = process.find_child("Rule_List")->find_child("r");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->find_child("status")->int_value(), 1);
    EXPECT_EQ((*rule->find_child("conds")->vec_list())[0]->find_child("level 0")->str_value(), "say \"web\"\r\nnow");

    history.clear();
    EXPECT_EQ(DeleteMappingRule(context, "r"), RuleDeletion::Deleted);
    EXPECT_EQ(Stored("r"), nullptr);
    EXPECT_EQ(DeleteMappingRule(context, "r"), RuleDeletion::Missing);
    // The attempt to delete a rule that is gone is recorded with the same action as the real
    // delete, so this entry alone does not prove that a rule existed.
    EXPECT_EQ(history, (std::vector<std::pair<int, std::string>>{{4, "r"}, {4, "r"}}));
    GodNode after;
    ASSERT_TRUE(god_load(context.treeFile.string(), after));
    EXPECT_EQ(after.find_child("Rule_List")->find_child("r"), nullptr);
}

// A tree file that cannot be written: nothing of a save, a status change or a delete is kept or
// recorded as done; each is recorded once as its attempt and its words name the file.
TEST_F(MappingRulesTest, ChangesThatCannotBeWrittenAreNotKept)
{
    std::string loaded;
    ASSERT_TRUE(SaveMappingRule(context, Rule("r"), false, loaded).saved);
    history.clear();
    fs::remove(context.treeFile);
    // A directory now stands where the file should be. The child inside keeps a plain remove from
    // clearing it away, so replacing the file fails as well as opening it.
    fs::create_directories(context.treeFile / "blocked");

    const MappingSaveResult created = SaveMappingRule(context, Rule("fresh"), false, loaded);
    EXPECT_FALSE(created.saved);
    EXPECT_EQ(created.message, "The configuration file could not be written: " + context.treeFile.string() +
                                   "\nThe data mapping rule \"fresh\" is not saved.");
    // The new rule must leave the tree again, or a later successful write of another change would
    // save it after all.
    EXPECT_EQ(Stored("fresh"), nullptr);

    MappingRuleDefinition edited = Rule("r");
    edited.comment = "edited";
    loaded = "r";
    EXPECT_FALSE(SaveMappingRule(context, edited, true, loaded).saved);
    ASSERT_NE(Stored("r"), nullptr);
    EXPECT_EQ(Stored("r")->find_child("desc")->str_value(), "hosts");
    // The loaded name survives a failed save, so a second try still counts as an edit of "r" and
    // is not refused as a duplicate.
    EXPECT_EQ(loaded, "r");

    EXPECT_EQ(ClickRuleStatus(context, "r", false), StatusWrite::Unwritten);
    EXPECT_EQ(Stored("r")->find_child("status")->int_value(), 1);
    EXPECT_EQ(ToggleRuleStatus(context, "r", false), StatusWrite::Unwritten);
    EXPECT_EQ(Stored("r")->find_child("status")->int_value(), 1);
    EXPECT_EQ(DeleteMappingRule(context, "r"), RuleDeletion::Unwritten);
    ASSERT_NE(Stored("r"), nullptr);
    EXPECT_EQ(Stored("r")->find_child("field")->str_value(), "host");
    // Five calls, five entries, each with the code of an attempt. Status changes share the modify
    // attempt with the edited save, whichever of the two functions was used.
    EXPECT_EQ(history, (std::vector<std::pair<int, std::string>>{{HIST_CREATE_ATTEMPT, "fresh"},
                                                                  {HIST_MODIFY_ATTEMPT, "r"},
                                                                  {HIST_MODIFY_ATTEMPT, "r"},
                                                                  {HIST_MODIFY_ATTEMPT, "r"},
                                                                  {HIST_DELETE_ATTEMPT, "r"}}));
}

TEST_F(MappingRulesTest, RightsOfTheActingProfile)
{
    struct Case {
        int32_t level;
        size_t rows;
        StatusWrite click;
        RuleDeletion deletion;
        bool saved;
    };
    // Level 0 hides the rule, level 1 shows its two conditions as rows but allows no change, and
    // level 2 allows switching, saving and deleting.
    const Case cases[] = {
        {0, 0, StatusWrite::Refused, RuleDeletion::Refused, false},
        {1, 2, StatusWrite::Refused, RuleDeletion::Refused, false},
        {2, 2, StatusWrite::Written, RuleDeletion::Deleted, true},
    };
    for (const Case& c : cases) {
        // Each round prepares the tree as the user with full rights, since the round before ended
        // as "ops".
        root.set_user("superusers");
        std::string loaded;
        // After a refused round the rule still exists and saving it as new fails on the name.
        // Finding it stored is then enough to go on.
        ASSERT_TRUE(SaveMappingRule(context, Rule("r"), false, loaded).saved || Stored("r"));
        root.find_child("process")->set_right("ops", 1);
        // The list itself stays at level 1 in each case, so the last case shows that level 2 on
        // the rule is enough to delete it.
        root.find_child("process")->find_child("Rule_List")->set_right("ops", 1);
        Stored("r")->set_right("ops", c.level);
        // The status node gets the level of its own as well, because it is the node a click
        // changes.
        Stored("r")->find_child("status")->set_right("ops", c.level);
        root.set_right("ops", 1);
        // The switch comes last: everything above is done with full rights, everything below is
        // judged by those of "ops".
        root.set_user("ops");
        history.clear();
        EXPECT_EQ(LoadRuleRows(context).size(), c.rows) << c.level;
        EXPECT_EQ(ClickRuleStatus(context, "r", false), c.click) << c.level;
        // A refused change is recorded once, as its attempt, and never as done.
        const std::vector<std::pair<int, std::string>> recorded = {
            {c.click == StatusWrite::Written ? HIST_DISABLE : HIST_MODIFY_ATTEMPT, "r"}};
        EXPECT_EQ(history, recorded) << c.level;
        loaded = "r";
        EXPECT_EQ(SaveMappingRule(context, Rule("r"), true, loaded).saved, c.saved) << c.level;
        EXPECT_EQ(DeleteMappingRule(context, "r"), c.deletion) << c.level;
        // Checked through the tree and not the return value alone: the rule must be there after a
        // refusal and gone after a delete.
        EXPECT_EQ(Stored("r") != nullptr, c.deletion == RuleDeletion::Refused) << c.level;
    }
}
