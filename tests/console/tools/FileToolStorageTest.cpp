// Stored tools under process/Tools: round trips, the stored form, refused
// entries, names, replacement, reference-log registration and the registry of
// running tools.

#include "ToolTestSupport.h"

#include "console/frame/ModuleServices.h"
#include "console/tools/FileTool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace tooltest;

namespace {

// Stores merge, split and unzip tools in the node tree under process/Tools, one group per kind,
// then checks what was written and what loads back. The usual path is a Set call with parameters,
// Save into the tree, then Load and Get into fresh variables, with the stored nodes inspected or
// damaged in between. The later tests run tools directly or asynchronously and watch the running
// state, the callbacks and the effect of the acting profile's rights. The tree, the program folder
// source and the module hooks are shared by the whole process, so the fixture resets them around
// each test and the tests cannot run in parallel within one process.
class ToolStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTools();
        // Paths below this folder are stored relative to it, so the expected texts in the tests
        // depend on this exact value.
        SetToolsProgramFolderSource([] { return std::string("/opt/tess"); });
    }
    void TearDown() override
    {
        ResetTools();
        SetToolsProgramFolderSource({});
        // Tests install lambdas here that capture their local variables by reference. The hook
        // must go before another test can call it, because those locals no longer exist.
        Modules().saveReferenceLogs = nullptr;
    }
    // The result is a live reference into the tree, so edits through it change the stored tool.
    // Indexing is also used to add keys that are not there yet, so the tests ask has_key, not
    // operator[], whether a key is absent.
    GodNode& Group(const char* key) { return g_god["process"]["Tools"][key]; }
};

// One input lies below the program folder and one outside it, so a single sample covers both the
// relative and the absolute stored path. allFiles stays unset, which makes the input list the part
// that counts.
MergeToolParams SampleMerge()
{
    MergeToolParams p;
    p.deleteSource = true;
    p.addToFiles = true;
    p.addToFilesEquipment = "fw1";
    p.sourceDirectory = "/opt/tess/in/";
    p.inputFiles = {"/opt/tess/in/a.log", "/var/log/b.log"};
    p.outputFile = "/opt/tess/out/all.log";
    return p;
}

// Type, subtype and argument are 1, 2 and 7, all different, so a mix-up between the keys shows in
// the round trip.
SplitToolParams SampleSplit()
{
    SplitToolParams p;
    p.inputFile = "/opt/tess/in/big.log";
    p.outputDirectory = "/opt/tess/parts/";
    p.outputNamePrefix = "big";
    p.splitType = 1;
    p.splitSubtype = 2;
    p.argument = 7;
    return p;
}

// With allFiles set there is no input list. The output directory lies outside the program folder
// and so must come back unchanged.
UnzipToolParams SampleUnzip()
{
    UnzipToolParams p;
    p.sourceDirectory = "/opt/tess/zips/";
    p.allFiles = true;
    p.outputDirectory = "/tmp/out/";
    return p;
}

TEST_F(ToolStorage, EachKindRoundTripsThroughItsStoredForm)
{
    FileTool merge, split, unzip;
    ASSERT_TRUE(merge.SetMergeParams("m", SampleMerge()));
    ASSERT_TRUE(split.SetSplitParams("s", SampleSplit()));
    ASSERT_TRUE(unzip.SetUnzipParams("u", SampleUnzip()));
    ASSERT_TRUE(merge.Save());
    ASSERT_TRUE(split.Save());
    ASSERT_TRUE(unzip.Save());

    // Stored form: relative paths, booleans as ints, only the keys of each kind.
    GodNode& m = Group("Merge tool")["m"];
    // The program folder becomes a dot and the separators become backslashes:
    // /opt/tess/out/all.log is stored as .\out\all.log. The second input, /var/log/b.log, is
    // outside the folder and keeps its form.
    EXPECT_EQ(m["Output file"].str_value(), ".\\out\\all.log");
    EXPECT_EQ((*m["Input files"].vec_list())[0]->str_value(), ".\\in\\a.log");
    EXPECT_EQ((*m["Input files"].vec_list())[1]->str_value(), "/var/log/b.log");
    EXPECT_EQ(m["Delete source"].int_value(), 1);
    EXPECT_EQ(m["Add to files equipment"].str_value(), "fw1");
    // A false allFiles is stored by leaving the key out, not as 0. The unzip below, where it is
    // true, has the key with 1.
    EXPECT_FALSE(m.has_key("Any"));
    EXPECT_FALSE(m.has_key("With extension"));
    GodNode& u = Group("Unzip tool")["u"];
    EXPECT_EQ(u["Any"].int_value(), 1);
    EXPECT_FALSE(u.has_key("Input files"));
    EXPECT_FALSE(u.has_key("Add to files equipment"));
    EXPECT_EQ(Group("Split tool")["s"]["Argument"].int_value(), 7);

    // The same object is loaded three times with different kinds, so each Load must fully replace
    // what the one before left.
    FileTool loaded;
    std::string name, date;
    ASSERT_TRUE(loaded.Load("m"));
    MergeToolParams mp;
    ASSERT_TRUE(loaded.GetMergeParams(name, date, mp));
    EXPECT_EQ(name, "m");
    EXPECT_EQ(date, merge.Date());
    EXPECT_EQ(mp.inputFiles, SampleMerge().inputFiles);
    EXPECT_EQ(mp.outputFile, SampleMerge().outputFile);
    EXPECT_EQ(mp.sourceDirectory, "/opt/tess/in/");
    // These flags were stored as the int 1 and must come back as true.
    EXPECT_TRUE(mp.deleteSource && mp.addToFiles);

    ASSERT_TRUE(loaded.Load("s"));
    SplitToolParams sp;
    ASSERT_TRUE(loaded.GetSplitParams(name, date, sp));
    // The object held a merge a moment ago. Asking for merge parameters now must fail, which shows
    // that the split has taken its place.
    EXPECT_FALSE(loaded.GetMergeParams(name, date, mp));
    EXPECT_EQ(sp.inputFile, "/opt/tess/in/big.log");
    EXPECT_EQ(sp.outputDirectory, "/opt/tess/parts/");
    EXPECT_EQ(sp.outputNamePrefix, "big");
    EXPECT_EQ(sp.splitType, 1);
    EXPECT_EQ(sp.splitSubtype, 2);
    EXPECT_EQ(sp.argument, 7);

    ASSERT_TRUE(loaded.Load("u"));
    UnzipToolParams up;
    ASSERT_TRUE(loaded.GetUnzipParams(name, date, up));
    EXPECT_TRUE(up.allFiles);
    EXPECT_TRUE(up.inputFiles.empty());
    EXPECT_EQ(up.outputDirectory, "/tmp/out/");
}

// The sample's two input files are still set when allFiles is switched on. The list is dropped on
// saving, so a tool holds either a list or the rule for all files, never both.
TEST_F(ToolStorage, MergeOverAllFilesKeepsExtensionAndNoList)
{
    MergeToolParams p = SampleMerge();
    p.allFiles = true;
    p.withExtension = true;
    p.inputFilesExtension = ".log";
    FileTool tool;
    ASSERT_TRUE(tool.SetMergeParams("all", p));
    ASSERT_TRUE(tool.Save());
    GodNode& m = Group("Merge tool")["all"];
    EXPECT_EQ(m["Any"].int_value(), 1);
    EXPECT_EQ(m["With extension"].int_value(), 1);
    EXPECT_FALSE(m.has_key("Input files"));

    FileTool loaded;
    ASSERT_TRUE(loaded.Load("all"));
    std::string name, date;
    MergeToolParams got;
    loaded.GetMergeParams(name, date, got);
    EXPECT_TRUE(got.allFiles && got.withExtension);
    EXPECT_EQ(got.inputFilesExtension, ".log");
    EXPECT_TRUE(got.inputFiles.empty());
}

// One way to damage a valid stored entry. The group must be spelled exactly as in the tree: it
// chooses which sample is saved and where the entry to spoil is found, and a text that is neither
// the merge nor the split group is taken as unzip.
struct BadEntry {
    const char* what;
    const char* group;
    std::function<void(GodNode&)> spoil;
};

TEST_F(ToolStorage, EntriesWithMissingOrIllTypedKeysDoNotLoad)
{
    // Some keys are needed only because of others. Subtype 2 is valid with the sample's Type 1 but
    // not with Type 0. An Any that is missing or is text counts as false, so the input list
    // becomes required, and With extension requires the extension itself. Equipment is required
    // here because the sample adds its output to the files.
    const BadEntry cases[] = {
        {"split Type 1 Subtype 4", "Split tool", [](GodNode& e) { e["Subtype"].set_int(4); }},
        {"split Type 2", "Split tool", [](GodNode& e) { e["Type"].set_int(2); }},
        {"split Type 0 Subtype 2", "Split tool", [](GodNode& e) { e["Type"].set_int(0); e["Subtype"].set_int(2); }},
        {"split without Argument", "Split tool", [](GodNode& e) { e.erase("Argument"); }},
        {"split Argument as text", "Split tool", [](GodNode& e) { e["Argument"].set_str("3"); }},
        {"split without prefix", "Split tool", [](GodNode& e) { e.erase("Output name prefix"); }},
        {"merge without Date", "Merge tool", [](GodNode& e) { e.erase("Date"); }},
        {"merge Delete source as text", "Merge tool", [](GodNode& e) { e["Delete source"].set_str("1"); }},
        {"merge equipment missing", "Merge tool", [](GodNode& e) { e.erase("Add to files equipment"); }},
        {"merge list missing", "Merge tool", [](GodNode& e) { e.erase("Input files"); }},
        {"merge list element int", "Merge tool", [](GodNode& e) { e["Input files"].push_back().set_int(3); }},
        {"merge list as text", "Merge tool", [](GodNode& e) { e["Input files"].set_str("a.log"); }},
        {"merge Any as text needs the list", "Merge tool",
         [](GodNode& e) { e.erase("Input files"); e["Any"].set_str("1"); }},
        {"merge extension missing", "Merge tool",
         [](GodNode& e) { e["Any"].set_int(1); e["With extension"].set_int(1); }},
        {"merge without output", "Merge tool", [](GodNode& e) { e.erase("Output file"); }},
        {"unzip without output", "Unzip tool", [](GodNode& e) { e.erase("Output directory"); }},
        {"unzip list missing", "Unzip tool", [](GodNode& e) { e.erase("Any"); }},
        {"entry not a map", "Unzip tool", [](GodNode& e) { e.set_str("x"); }},
    };
    for (const BadEntry& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case saves under the name "t", and a Set call refuses a name that is already
        // stored, so the tool of the previous case must go first.
        ResetTools();
        FileTool made;
        if (std::string(c.group) == "Merge tool")
            made.SetMergeParams("t", SampleMerge());
        else if (std::string(c.group) == "Split tool")
            made.SetSplitParams("t", SampleSplit());
        else
            made.SetUnzipParams("t", SampleUnzip());
        // The entry must be complete before it is spoiled. Otherwise a failed Load would prove
        // nothing about the damaged key.
        ASSERT_TRUE(made.Save());
        c.spoil(Group(c.group)["t"]);
        FileTool tool;
        EXPECT_FALSE(tool.Load("t"));
        // A failed Load leaves the tool empty, not half filled with the keys that were read before
        // the bad one.
        EXPECT_EQ(tool.Type(), TOOL_NONE);
    }
}

// The counterpart of the test above: here the missing or ill-typed keys fall back to a default and
// the tool still loads.
TEST_F(ToolStorage, OptionalKeysDefault)
{
    FileTool made;
    MergeToolParams p = SampleMerge();
    // With this flag off, the equipment "fw1" from the sample is not kept and comes back empty.
    p.addToFiles = false;
    made.SetMergeParams("t", p);
    ASSERT_TRUE(made.Save());
    GodNode& e = Group("Merge tool")["t"];
    e.erase("Source directory");
    e["Any"].set_str("1");  // not an int: false, so the list is read
    FileTool tool;
    ASSERT_TRUE(tool.Load("t"));
    std::string name, date;
    MergeToolParams got;
    tool.GetMergeParams(name, date, got);
    EXPECT_FALSE(got.allFiles);
    EXPECT_TRUE(got.sourceDirectory.empty());
    EXPECT_TRUE(got.addToFilesEquipment.empty());
    EXPECT_EQ(got.inputFiles.size(), 2u);
}

TEST_F(ToolStorage, NamesComeByGroupThenKeyOrder)
{
    for (const char* n : {"b", "a"}) {
        FileTool t;
        ASSERT_TRUE(t.SetMergeParams(n, SampleMerge()));
        ASSERT_TRUE(t.Save());
    }
    FileTool s;
    // "0" sorts before "a" as text, yet it must come last in the list, because the merge group is
    // walked before the split group.
    ASSERT_TRUE(s.SetSplitParams("0", SampleSplit()));
    ASSERT_TRUE(s.Save());
    // The old element shows that the list is replaced and not appended to.
    std::vector<std::string> names{"stale"};
    GetToolNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "0"}));
    EXPECT_EQ(GetToolType("0"), TOOL_SPLIT);
    EXPECT_EQ(GetToolType("a"), TOOL_MERGE);
    EXPECT_EQ(GetToolType("zz"), TOOL_NONE);
}

TEST_F(ToolStorage, NameOfAStoredToolIsRefusedUntilDeleted)
{
    FileTool s;
    ASSERT_TRUE(s.SetSplitParams("x", SampleSplit()));
    ASSERT_TRUE(s.Save());
    FileTool m;
    // Names are unique across all kinds: a stored split blocks a merge of the same name. The
    // refused call also leaves the tool without a type.
    EXPECT_FALSE(m.SetMergeParams("x", SampleMerge()));
    EXPECT_EQ(m.Type(), TOOL_NONE);
    EXPECT_TRUE(DeleteTool("x"));
    // Deleting reports whether there was something to delete, so the second call returns false.
    EXPECT_FALSE(DeleteTool("x"));
    EXPECT_TRUE(m.SetMergeParams("x", SampleMerge()));
}

TEST_F(ToolStorage, SaveReplacesTheOldToolOfThatNameInOneStep)
{
    FileTool old;
    MergeToolParams p = SampleMerge();
    p.allFiles = true;
    p.withExtension = true;
    p.inputFilesExtension = ".txt";
    old.SetMergeParams("x", p);
    ASSERT_TRUE(old.Save());

    // Same kind: earlier keys disappear.
    FileTool same;
    // The third argument permits the name of a stored tool. Without it this call would be refused.
    ASSERT_TRUE(same.SetMergeParams("x", SampleMerge(), true));
    ASSERT_TRUE(same.Save());
    // The new tool has an input list and no extension. Had the entry been merged key by key, the
    // extension from the old tool would still be there.
    EXPECT_FALSE(Group("Merge tool")["x"].has_key("Input files extension"));

    // Another kind: the old entry goes from its group.
    FileTool other;
    ASSERT_TRUE(other.SetSplitParams("x", SampleSplit(), true));
    ASSERT_TRUE(other.Save());
    EXPECT_EQ(GetToolType("x"), TOOL_SPLIT);
    // Left in the merge group, the old entry would give one name two tools, and the merge group is
    // the one listed first.
    EXPECT_FALSE(Group("Merge tool").has_key("x"));
}

TEST_F(ToolStorage, FailedSaveKeepsTheOldTool)
{
    FileTool old;
    old.SetMergeParams("x", SampleMerge());
    ASSERT_TRUE(old.Save());
    // The acting user may read Tools but not add the split group to it.
    GodNode& tools = g_god.get("process").get("Tools");
    // Right 1 is View and 2 is Modify. The split group does not exist yet, so saving the
    // replacement has to add a child to Tools, and that is what View does not allow.
    tools.set_right(g_god.user(), 1);

    FileTool replacement;
    ASSERT_TRUE(replacement.SetSplitParams("x", SampleSplit(), true));
    EXPECT_FALSE(replacement.Save());
    // The save fails while the old merge is still in its group. Removing the old entry before the
    // new one is written would lose the tool here.
    FileTool loaded;
    EXPECT_TRUE(loaded.Load("x"));
    EXPECT_TRUE(loaded.IsMerge());
}

TEST_F(ToolStorage, UnnamedOrEmptyToolsAreNotSaved)
{
    FileTool none;
    EXPECT_FALSE(none.Save());
    FileTool unnamed;
    // Setting parameters under an empty name is allowed, since a tool can be run without being
    // stored. Only Save insists on a name.
    unnamed.SetMergeParams("", SampleMerge());
    EXPECT_FALSE(unnamed.Save());
}

TEST_F(ToolStorage, ProducedFilesAreRegisteredUnderTheirNameWithoutExtension)
{
    // Called before the hook is installed, so this call must neither crash nor show up in the list
    // checked below.
    AddToFilesPanel("a.log", "/x/a.log", "e");  // no hook: nothing happens
    std::vector<std::string> seen;
    Modules().saveReferenceLogs = [&](const std::string& name, const std::string& file, const std::string& equip,
                                      const std::string& comment, bool) {
        seen.push_back(name + "|" + file + "|" + equip + "|" + comment);
        return true;
    };
    // Only the last extension is cut: app.2024.log becomes app.2024, and a name without a dot
    // stays as it is.
    AddToFilesPanel("app.2024.log", "/x/app.2024.log", "fw");
    AddToFilesPanel("messages", "/x/messages", "");
    EXPECT_EQ(seen, (std::vector<std::string>{"app.2024|/x/app.2024.log|fw|", "messages|/x/messages||"}));
}

// A run held in its pause checkpoint until released.
struct HeldRun {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Passed to Run as its checkpoint and called on the running thread. It reports the arrival,
    // blocks until Release, then returns true to let the run go on. The released flag stays set,
    // so later checkpoints of the same run pass without waiting.
    bool Check()
    {
        std::unique_lock hold(lock);
        entered = true;
        // Both directions share one condition variable, so everyone is woken and each waiter tests
        // its own flag.
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
        return true;
    }
    void WaitEntered()
    {
        std::unique_lock hold(lock);
        // The flag is tested before sleeping, so a run that reached its checkpoint earlier is not
        // missed.
        changed.wait(hold, [&] { return entered; });
    }
    void Release()
    {
        std::lock_guard hold(lock);
        released = true;
        changed.notify_all();
    }
};

TEST_F(ToolStorage, OverlappingRunsOfOneNameCountUntilBothEnd)
{
    tess_test::ScratchResultFolder dir("tools-running");
    WriteAll(dir.path() / "in.log", "line\n");
    MergeToolParams p;
    p.inputFiles = {(dir.path() / "in.log").string()};
    FileTool first, second, observer;
    // The two runs write to different files, so neither can disturb the other's output and both
    // can succeed.
    p.outputFile = (dir.path() / "o1.log").string();
    first.SetMergeParams("T", p);
    p.outputFile = (dir.path() / "o2.log").string();
    second.SetMergeParams("T", p);
    // This tool is never run. It shares only the name "T" with the others, so what it reports
    // comes from the registry of running names and not from its own state.
    observer.SetMergeParams("T", p);
    EXPECT_FALSE(observer.IsRunning());

    // The held runs and the results are used by both threads and must outlive them. No ASSERT
    // stands between the start and the joins, because its early return would destroy a joinable
    // thread and end the process.
    HeldRun a, b;
    std::atomic<bool> resultA{false}, resultB{false};
    std::thread ta([&] { resultA = first.Run(nullptr, nullptr, [&] { return a.Check(); }); });
    std::thread tb([&] { resultB = second.Run(nullptr, nullptr, [&] { return b.Check(); }); });
    // Both runs must be inside before the check. With only one started, the step from two runs to
    // one would not be tested.
    a.WaitEntered();
    b.WaitEntered();
    EXPECT_TRUE(observer.IsRunning());
    a.Release();
    ta.join();
    // The count goes from 2 to 1 here and to 0 after the second join. A plain flag per name would
    // already have been cleared by the first run.
    EXPECT_TRUE(observer.IsRunning());
    b.Release();
    tb.join();
    EXPECT_FALSE(observer.IsRunning());
    EXPECT_TRUE(resultA && resultB);
}

// Handed to the callbacks as their untyped user pointer, so it must live until the end callback
// has returned. The lock covers ends and result, which the waiting test reads.
struct EndRecord {
    std::mutex lock;
    std::condition_variable done;
    int begins = 0;
    int ends = 0;
    bool result = false;
};

TEST_F(ToolStorage, AsyncRunNeedsItsCallbacksAndReportsItsEnd)
{
    tess_test::ScratchResultFolder dir("tools-async");
    WriteAll(dir.path() / "in.log", "abc\n");
    MergeToolParams p;
    p.inputFiles = {(dir.path() / "in.log").string()};
    p.outputFile = (dir.path() / "out.log").string();
    FileTool tool;
    tool.SetMergeParams("", p);
    EndRecord record;
    tool.SetBeginCallback([](void* u) { static_cast<EndRecord*>(u)->begins++; }, &record);
    // The begin callback alone is not enough: without an end callback nobody would learn the
    // outcome, so the run is not started.
    EXPECT_FALSE(tool.RunAsync());  // no end callback
    tool.SetEndCallback(
        [](void* u, bool result) {
            auto* r = static_cast<EndRecord*>(u);
            std::lock_guard hold(r->lock);
            r->ends++;
            r->result = result;
            // Notified with the lock held, so the waiting test cannot see the new count, return
            // and destroy the condition variable while it is still being signalled.
            r->done.notify_all();
        },
        &record);
    ASSERT_TRUE(tool.RunAsync());
    {
        std::unique_lock hold(record.lock);
        // Waiting on the count and not on the signal alone keeps the test from hanging when the
        // run ends before the wait begins.
        record.done.wait(hold, [&] { return record.ends == 1; });
    }
    EXPECT_EQ(record.begins, 1);
    EXPECT_TRUE(record.result);
    EXPECT_EQ(ReadAll(dir.path() / "out.log"), "abc\n");
}

TEST_F(ToolStorage, RunOfAnEmptyToolFails)
{
    FileTool tool;
    EXPECT_FALSE(tool.Run(nullptr, nullptr));
    // A run that fails at once must not leave its name marked as running.
    EXPECT_FALSE(tool.IsRunning());
}

// The rights an administrator's installation gives: passage for every profile through the process
// tree, View on the list of tools for "viewers", Modify for "toolers" and "runners" (whose
// profile may not add reference logs). Saving over a tool, making one, deleting it and a run a
// person starts need Modify; refused, nothing is written, run or registered, and the words are
// handed back. A job's step runs the tool whoever is logged in at the console.
TEST_F(ToolStorage, SavesDeletesAndRunsOfAPersonNeedModifyOnTheTool)
{
    tess_test::ScratchResultFolder dir("tools-rights");
    WriteAll(dir.path() / "in.log", "a\nb\nc\nd\n");
    const fs::path parts = dir.path() / "parts";
    fs::create_directories(parts);
    SplitToolParams p;
    p.inputFile = (dir.path() / "in.log").string();
    p.outputDirectory = parts.string() + "/";
    p.outputNamePrefix = "q";
    // The input has four lines and the argument is 2, which gives the two parts q_000.log and
    // q_001.log expected below.
    p.argument = 2;
    p.addToFiles = true;
    p.addToFilesEquipment = "(UNDEFINED)";
    FileTool stored;
    // Stored before any restricted profile is made active, since the tool must exist for the
    // refusals to have a target.
    ASSERT_TRUE(stored.SetSplitParams("t1", p));
    ASSERT_TRUE(stored.Save());

    const std::vector<std::string> profiles = {"viewers", "toolers", "runners"};
    // Puts the profile and the rights back when the test body is left, including through a failed
    // ASSERT. It runs before TearDown, so the reset there does not act as a restricted profile.
    struct Restore {
        const std::vector<std::string>& profiles;
        ~Restore()
        {
            for (const std::string& profile : profiles)
                g_god.rights().erase(profile);
            g_god.set_user("superusers");
            Modules().referenceLogRefusal = nullptr;
        }
    } restore{profiles};
    for (const std::string& profile : profiles) {
        g_god.set_right(profile, 2);
        // The lower right on process narrows the one given at the root. Each profile then gets its
        // own right on Tools, which is what the checks below depend on.
        g_god["process"].set_right(profile, 1);
    }
    GodNode& tools = g_god["process"]["Tools"];
    tools.set_right("viewers", 1);
    tools.set_right("toolers", 2);
    tools.set_right("runners", 2);
    // Refuses by the profile active at the moment of the call, so switching the user is enough to
    // change the answer.
    Modules().referenceLogRefusal = [](const std::string&) {
        return g_god.user() == "runners" ? std::string("no reference logs for runners") : std::string();
    };
    std::mutex lock;
    std::vector<std::string> registered;
    // The last argument tells a job's registration from a person's, and the suffix makes that
    // visible in the list. The lock is there because an asynchronous run may call this from
    // another thread.
    Modules().saveReferenceLogs = [&](const std::string& name, const std::string&, const std::string&,
                                      const std::string&, bool jobStep) {
        std::lock_guard hold(lock);
        registered.push_back(name + (jobStep ? " job" : " console"));
        return true;
    };
    EndRecord record;
    // Both callbacks are set again for each tool, so a refused start below can only be due to the
    // rights and not to a missing callback.
    const auto runAsync = [&](FileTool& tool, std::string* refusal) {
        tool.SetBeginCallback([](void* u) { static_cast<EndRecord*>(u)->begins++; }, &record);
        tool.SetEndCallback(
            [](void* u, bool result) {
                auto* r = static_cast<EndRecord*>(u);
                std::lock_guard hold(r->lock);
                r->ends++;
                r->result = result;
                r->done.notify_all();
            },
            &record);
        return tool.RunAsync(refusal);
    };

    // View only: nothing.
    g_god.set_user("viewers");
    const std::string changes = "Your profile \"viewers\" does not allow changes to the tool \"t1\".";
    const std::string running = "Your profile \"viewers\" does not allow running the tool \"t1\".";
    // The wording follows the name: with one it names the tool, with an empty one it speaks of the
    // tools in general. A tool not stored yet, such as "t2", is refused in the same way.
    EXPECT_EQ(ToolChangeRefusal("t1"), changes);
    EXPECT_EQ(ToolChangeRefusal("t1", TOOL_MERGE), changes);
    EXPECT_EQ(ToolChangeRefusal(""), "Your profile \"viewers\" does not allow changes to the tools.");
    EXPECT_EQ(ToolChangeRefusal("t2", TOOL_SPLIT), "Your profile \"viewers\" does not allow changes to the tool \"t2\".");
    EXPECT_EQ(ToolRunRefusal("t1"), running);
    EXPECT_EQ(ToolRunRefusal(""), "Your profile \"viewers\" does not allow running the tools.");
    std::string refusal;
    FileTool edited;
    // Filling in parameters needs no right, not even over a stored name. The refusal comes from
    // Save, and the stored split stays.
    ASSERT_TRUE(edited.SetMergeParams("t1", SampleMerge(), true));
    EXPECT_FALSE(edited.Save(&refusal));
    EXPECT_EQ(refusal, changes);
    EXPECT_EQ(GetToolType("t1"), TOOL_SPLIT);
    FileTool fresh;
    ASSERT_TRUE(fresh.SetSplitParams("t2", p));
    EXPECT_FALSE(fresh.Save(&refusal));
    EXPECT_EQ(GetToolType("t2"), TOOL_NONE);
    // Cleared so that the text checked next must come from the delete and not from the save before
    // it.
    refusal.clear();
    EXPECT_FALSE(DeleteTool("t1", &refusal));
    EXPECT_EQ(refusal, changes);
    EXPECT_EQ(GetToolType("t1"), TOOL_SPLIT);
    FileTool run;
    // View is enough to load a tool, and what follows shows that it is not enough to run it.
    ASSERT_TRUE(run.Load("t1"));
    EXPECT_EQ(run.RunRefusal(), running);
    refusal.clear();
    EXPECT_FALSE(runAsync(run, &refusal));
    EXPECT_EQ(refusal, running);
    // The refusal comes before the begin callback, so a caller that shows progress from that
    // callback never starts to.
    EXPECT_EQ(record.begins, 0);
    EXPECT_TRUE(FolderNames(parts).empty());
    EXPECT_TRUE(registered.empty());

    // A job's step: run, and its parts added as a job's.
    EXPECT_TRUE(run.Run(nullptr, nullptr));
    EXPECT_EQ(FolderNames(parts), (std::vector<std::string>{"q_000.log", "q_001.log"}));
    EXPECT_EQ(registered, (std::vector<std::string>{"q_000 job", "q_001 job"}));

    // Modify on the tools, but no new reference log: the run that would add them is refused.
    g_god.set_user("runners");
    FileTool adds;
    ASSERT_TRUE(adds.Load("t1"));
    refusal.clear();
    // This profile may change the tool, so only the hook for reference logs stands in the way. It
    // matters because the stored tool adds its parts to the files.
    EXPECT_FALSE(runAsync(adds, &refusal));
    EXPECT_EQ(refusal, "no reference logs for runners");
    EXPECT_EQ(ToolChangeRefusal("t1"), "");

    // Modify: everything, the parts added as the person's.
    g_god.set_user("toolers");
    registered.clear();
    // The job's run left parts of the same names. Emptying the folder and the list means that this
    // run meets no existing files and that the registrations seen are its own.
    fs::remove_all(parts);
    fs::create_directories(parts);
    EXPECT_EQ(ToolChangeRefusal("t1"), "");
    EXPECT_EQ(ToolRunRefusal("t1", true), "");
    FileTool mine;
    ASSERT_TRUE(mine.Load("t1"));
    ASSERT_TRUE(runAsync(mine, nullptr));
    {
        std::unique_lock hold(record.lock);
        // This counts on ends still being 0 when the run starts, so neither the refused starts nor
        // the direct Run above may have called the end callback.
        record.done.wait(hold, [&] { return record.ends == 1; });
    }
    EXPECT_TRUE(record.result);
    // Read only after the end has been reported, when both parts are already registered.
    EXPECT_EQ(registered, (std::vector<std::string>{"q_000 console", "q_001 console"}));
    // The same object that was refused under "viewers" is saved now: a refused Save keeps its
    // parameters and can be repeated under another profile.
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(GetToolType("t2"), TOOL_SPLIT);
    EXPECT_TRUE(DeleteTool("t2"));
}

} // namespace
