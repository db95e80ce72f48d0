// The job held by the definition page: save (new, overwrite Yes and No, an
// unchanged edit, the refusals) with its history, load, the mover and
// removal edges, and the row texts of stored paths.

#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"
#include "console/jobs/JobDefinition.h"
#include "console/jobs/JobItemRules.h"
#include "tests/console/jobs/JobTestSupport.h"
#include "tests/console/jobs/NginxJobData.h"

#include <gtest/gtest.h>

namespace {

class JobDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override { job_test::ResetConfig(); }
    void TearDown() override { job_test::ResetConfig(); }

    // Builds a definition as the page would hold it, with one Run Rule step for each name. It was
    // not loaded from an engine, so saving it counts as a new job.
    static JobDefinition WithSteps(std::initializer_list<const char*> names)
    {
        JobDefinition d;
        for (const char* n : names)
            d.steps.push_back({SUBJOB_RUN_RULE, n, {"Enable"}});
        return d;
    }
    // The recorded actions in order, so a test can check what was recorded and also that nothing
    // else was.
    std::vector<int> Actions() const
    {
        std::vector<int> actions;
        for (const auto& e : history.Entries())
            actions.push_back(e.action);
        return actions;
    }

    // Declared before the guard that refers to it, so it is built first and destroyed last. Tests
    // put the replies in answers and read the questions from asked.
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    job_test::RecordedHistory history;
};

} // namespace

// The flags passed to Save are stop on failure and then delete results on failure.
TEST_F(JobDefinitionTest, SaveNewThenOverwriteAnswers)
{
    JobEngine engine;
    JobDefinition first = WithSteps({"a", "b"});
    ASSERT_TRUE(first.Save(engine, "J", "one", false, true));
    EXPECT_EQ(Actions(), (std::vector<int>{HIST_CREATE}));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(engine.GetSubJobCount("J"), 2);

    // Not loaded from the engine, so a save under the name of an existing job has to ask first.
    JobDefinition other = WithSteps({"c"});
    prompt.answers = {PROMPT_NO};
    EXPECT_FALSE(other.Save(engine, "J", "two", true, true));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Job \"J\" already exists, do you want to overwrite it ?");
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Error);
    // The answer No leaves the stored job as it was, its comment included.
    EXPECT_EQ(engine.GetJobComment("J"), "one");

    prompt.answers = {PROMPT_YES};
    // Yes replaces the whole job: a delete and a create are recorded, not a modify, and the one
    // step of the new definition takes the place of the two old ones.
    ASSERT_TRUE(other.Save(engine, "J", "two", true, false));
    EXPECT_EQ(Actions(), (std::vector<int>{HIST_CREATE, HIST_DELETE, HIST_CREATE}));
    EXPECT_EQ(engine.GetJobComment("J"), "two");
    EXPECT_EQ(engine.GetSubJobCount("J"), 1);
    // Both start at the opposite of the expected value, so a GetJobOptions that left them alone
    // would fail the checks.
    bool stop = false, del = true;
    ASSERT_TRUE(engine.GetJobOptions("J", stop, del));
    EXPECT_TRUE(stop);
    EXPECT_FALSE(del);
}

TEST_F(JobDefinitionTest, UnchangedEditAsksNothingAndRecordsModify)
{
    JobEngine engine;
    ASSERT_TRUE(WithSteps({"a", "b"}).Save(engine, "J", "c", true, true));
    JobDefinition d;
    std::string comment;
    bool stop = false, del = false;
    // Load marks the definition as editing and keeps the name it was loaded under. Saving under
    // that same name is then a change to the job, so it asks nothing and is recorded as a modify.
    ASSERT_TRUE(d.Load(engine, "J", comment, stop, del));
    EXPECT_TRUE(d.editing);
    EXPECT_EQ(comment, "c");
    ASSERT_EQ(d.steps.size(), 2u);
    EXPECT_EQ(d.steps[1].name, "b");
    for (int pass = 0; pass < 2; ++pass)   // a second save without reload behaves the same
        ASSERT_TRUE(d.Save(engine, "J", comment, stop, del));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(Actions(), (std::vector<int>{HIST_CREATE, HIST_MODIFY, HIST_MODIFY}));
    // A failed load keeps what was there: the definition still belongs to J.
    EXPECT_FALSE(d.Load(engine, "missing", comment, stop, del));
    EXPECT_EQ(d.loadedName, "J");
}

// Three refusals: no steps, no name, and a name that starts with a blank. Each gives one message,
// and none writes a job or a history entry.
TEST_F(JobDefinitionTest, RefusedSavesChangeNothing)
{
    JobEngine engine;
    JobDefinition empty;
    // The name is valid here, so it is the empty step list that is refused.
    EXPECT_FALSE(empty.Save(engine, "J", "", true, true));
    JobDefinition d = WithSteps({"a"});
    EXPECT_FALSE(d.Save(engine, "", "", true, true));
    EXPECT_FALSE(d.Save(engine, " J", "", true, true));
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].text, "A job must have at least one sub job");
    EXPECT_EQ(prompt.asked[1].text, "Please enter a Job name");
    EXPECT_EQ(prompt.asked[2].text, "First character in Job name should not be a blank");
    EXPECT_FALSE(engine.JobExists("J"));
    EXPECT_TRUE(history.Entries().empty());
}

// Move takes an index and a direction and returns where the step is now, or -1 when nothing moved.
// Remove returns the index to select next, or -1 when there is none.
TEST_F(JobDefinitionTest, MoverAndRemoveEdges)
{
    JobDefinition d = WithSteps({"a", "b", "c"});
    EXPECT_EQ(d.Move(0, -1), -1);   // the first step cannot go up
    EXPECT_EQ(d.Move(2, +1), -1);   // the last step cannot go down
    // Swaps a and b, so the list is now b, a, c and the selection follows a to index 1.
    EXPECT_EQ(d.Move(0, +1), 1);
    EXPECT_EQ(d.steps[0].name, "b");
    EXPECT_EQ(d.steps[1].name, "a");
    EXPECT_EQ(d.Move(-1, +1), -1);   // no selection
    EXPECT_EQ(d.Remove(2), 1);   // the last step: the new last is selected
    // Removes b. The step after it moves up into index 0, so the selection keeps its index.
    EXPECT_EQ(d.Remove(0), 0);
    EXPECT_EQ(d.steps[0].name, "a");
    EXPECT_EQ(d.Remove(0), -1);   // the only step: nothing is selected
    EXPECT_TRUE(d.steps.empty());
    // Removing from an empty list is allowed and again selects nothing.
    EXPECT_EQ(d.Remove(0), -1);
}

TEST_F(JobDefinitionTest, RowTextsShowStoredPathsInFull)
{
    // Stored paths can be relative and written with backslashes. For display the leading dot is
    // replaced by the given folder and the separators become slashes.
    const SubJob step{SUBJOB_APPLY_FILTER, "web", {"FILE", ".\\logs\\a.log"}};
    const auto texts = JobDefinition::RowTexts(step, "/opt/tess");
    EXPECT_EQ(texts[0], GetSubJobKindName(SUBJOB_APPLY_FILTER));
    EXPECT_EQ(texts[1], "web");
    EXPECT_EQ(texts[2], "FILE, /opt/tess/logs/a.log");
    // The full path exists in the row text alone; the step keeps the stored form.
    EXPECT_EQ(step.params[1], ".\\logs\\a.log");
}

// A profile without Modify on the job list makes no job and changes none made by the
// administrators: it is told so in words before anything else, and an attempt is recorded.
// A job it may make carries its level and the administrators'.
TEST_F(JobDefinitionTest, RightsDecideWhoSavesAJob)
{
    JobEngine engine;
    // Saved before the user changes, so this job is made with the administrators' rights.
    ASSERT_TRUE(WithSteps({"a"}).Save(engine, "admins", "", false, true));
    g_god["process"]["Job_List"].rights()["ops"] = 1;
    // Level 1 does not allow changes, level 2 does. The cast gives the list a single pointer type,
    // as g_god itself is not a plain GodNode.
    for (GodNode* n : {static_cast<GodNode*>(&g_god), &g_god["process"]})
        n->rights()["ops"] = 1;
    g_god.set_user("ops");
    // One name that is free and one that exists. For the second, the refusal has to come instead
    // of the overwrite question, hence exactly one message.
    for (const char* name : {"mine", "admins"}) {
        SCOPED_TRACE(name);
        prompt.asked.clear();
        const size_t recorded = history.Entries().size();
        JobDefinition d = WithSteps({"b"});
        EXPECT_FALSE(d.Save(engine, name, "", false, true));
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text,
                  std::string("Your profile \"ops\" does not allow changes to the job \"") + name + "\".");
        // A refused save still leaves one entry, recorded as an attempt and not as a create.
        ASSERT_EQ(history.Entries().size(), recorded + 1);
        EXPECT_EQ(history.Entries().back().action, HIST_CREATE_ATTEMPT);
    }
    EXPECT_FALSE(engine.JobExists("mine"));
    EXPECT_EQ(engine.GetSubJobCount("admins"), 1);
    EXPECT_EQ(JobChangeRefusal("admins"), "Your profile \"ops\" does not allow changes to the job \"admins\".");

    // Raising the level on the list alone is enough to create a job, although the levels on the
    // root and on process stay at 1.
    g_god["process"]["Job_List"].rights()["ops"] = 2;
    ASSERT_TRUE(WithSteps({"c"}).Save(engine, "mine", "", false, true));
    EXPECT_EQ(g_god["process"]["Job_List"]["mine"].rights(), (GodNode::Rights{{"ops", 2}, {"superusers", 2}}));
    // The rights are set all the way down the new job, here as far as the name of its first step.
    EXPECT_EQ(g_god["process"]["Job_List"]["mine"]["Jobs"][0]["Name"].rights(),
              (GodNode::Rights{{"ops", 2}, {"superusers", 2}}));
    // An empty text means the change is allowed.
    EXPECT_EQ(JobChangeRefusal("mine"), "");
    // The list's level reaches the jobs that hold none of their own; a job's own level decides.
    EXPECT_EQ(JobChangeRefusal("admins"), "");
    // A level on the job itself wins over the list's: with 1 here and 2 on the list, the change is
    // refused again.
    g_god["process"]["Job_List"]["admins"].rights()["ops"] = 1;
    EXPECT_NE(JobChangeRefusal("admins"), "");
    // The user is part of the global configuration, so it is set back for the code that runs after
    // this test.
    g_god.set_user("superusers");
}

// Steps that cannot run together are refused at Save in words, and nothing is written or
// recorded; the same steps on a collect with a log format it can read are saved.
TEST_F(JobDefinitionTest, StepsThatCannotRunTogetherAreRefusedAtSave)
{
    using job_test::kNginx;
    using job_test::StoreNginxFormat;
    // Built once and assigned into the configuration for each case, because every case starts from
    // a reset configuration.
    GodNode collects;
    collects["fwcol"]["Equipment"].set_str("fw1");
    collects["fwcol"]["Filter"].set_str("(NO FILTER)");
    collects["webcol"]["Equipment"].set_str("fw1");
    collects["webcol"]["Filter"].set_str(kNginx);
    collects["oldcol"]["Equipment"].set_str("fw1");
    // Names a format that is not stored, which is treated like having no format, except that the
    // message shows this name.
    collects["oldcol"]["Filter"].set_str("(NoType)->gone");
    struct Case {
        const char* what;
        std::vector<SubJob> steps;
        std::string refusal;   // empty: saved
    };
    const std::string notSaved = "\nThe job \"J\" is not saved.";
    // The messages count steps from 1. In the second case the collect step comes after a Run Rule
    // step, so it is named as step 2.
    const std::vector<Case> cases = {
        {"a collect without a format",
         {{SUBJOB_APPLY_COLLECT, "fwcol", {"3"}}},
         "The step 1 (Apply Collect \"fwcol\") cannot run: the collect \"fwcol\" has no log format ((NO FILTER)), and "
         "the step analyses the collect's lines with its format. Choose a log format for the collect, or remove the "
         "step." + notSaved},
        {"a collect whose format is gone",
         {{SUBJOB_RUN_RULE, "a", {"Enable"}}, {SUBJOB_APPLY_COLLECT, "oldcol", {"3"}}},
         "The step 2 (Apply Collect \"oldcol\") cannot run: the collect \"oldcol\" has no log format "
         "((NoType)->gone), and the step analyses the collect's lines with its format. Choose a log format for the "
         "collect, or remove the step." + notSaved},
        {"a collect that does not exist",
         {{SUBJOB_APPLY_COLLECT, "nocol", {"3"}}},
         "The step 1 (Apply Collect \"nocol\") cannot run: there is no collect \"nocol\"." + notSaved},
        {"a filter step on a collect",
         {{SUBJOB_APPLY_COLLECT, "webcol", {"3"}}, {SUBJOB_APPLY_FILTER, kNginx, {"COLLECT", "webcol"}}},
         "The step 2 (Apply Filter \"" + std::string(kNginx) +
             "\") cannot run: a filter step cannot read a collect. Choose a log or a file as its source, or analyse "
             "the collect with an Apply Collect step." + notSaved},
        {"a query on a collect",
         {{SUBJOB_APPLY_QUERY, "q_col", {}}},
         "The step 1 (Apply Query \"q_col\") cannot run: a query cannot read a collect. Choose a log or a file as "
         "the query's source, or analyse the collect with an Apply Collect step." + notSaved},
        {"a collect with a format, then a filter step on a file",
         {{SUBJOB_APPLY_COLLECT, "webcol", {"3"}}, {SUBJOB_APPLY_FILTER, kNginx, {"FILE", "/tmp/x.log"}}},
         ""},
    };
    for (const Case& c : cases) {
        job_test::ResetConfig();
        // Has to come after the reset, which would otherwise remove the format again.
        StoreNginxFormat();
        g_god["process"]["Collect_List"].assign(collects);
        // The [COL] prefix marks the query's source as a collect.
        g_god["requester"]["q_col"]["source"].set_str("[COL] webcol");
        history.Clear();
        prompt.asked.clear();
        JobEngine engine;
        JobDefinition d;
        d.steps = c.steps;
        const bool saved = d.Save(engine, "J", "", true, true);
        // An empty refusal stands for a save that must succeed, so the two have to agree.
        EXPECT_EQ(saved, c.refusal.empty()) << c.what;
        if (c.refusal.empty()) {
            EXPECT_TRUE(prompt.asked.empty()) << c.what;
            // The checks below belong to refused saves.
            continue;
        }
        ASSERT_EQ(prompt.asked.size(), 1u) << c.what;
        EXPECT_EQ(prompt.asked[0].text, c.refusal) << c.what;
        EXPECT_FALSE(engine.JobExists("J")) << c.what;
        // Looked up with find_child because indexing creates a missing node, and then the check
        // could not tell whether Save had made the list.
        EXPECT_EQ(g_god["process"].find_child("Job_List"), nullptr) << c.what;
        EXPECT_TRUE(history.Entries().empty()) << c.what;
    }
}
