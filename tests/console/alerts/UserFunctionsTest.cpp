// User functions: the formula rules, the name check, and the store's save,
// delete and rights with "godlock" and the alert file.

#include "AlertTestSupport.h"

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/alerts/UserFunctions.h"
#include "console/frame/HistoryManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace alerts_test;

namespace {

// ---------------------------------------------------------------- formula rules

TEST(FunctionFormula, EmptyFormulaRefusesOperatorAndClosingButTakesOpening)
{
    FunctionFormula f;
    // The start of a formula is treated like the place after an operator, so an operator here gets
    // that message although none precedes it.
    EXPECT_EQ(f.AddOperator(FTK_PLUS), "Invalid entry, <operator> followed by <operator>");
    EXPECT_EQ(f.Close(), "Invalid entry");
    EXPECT_EQ(f.Open(), "");
    EXPECT_EQ(f.OpenCount(), 1);
    EXPECT_EQ(f.Text(), "(");
}

TEST(FunctionFormula, SquareOfArgumentBuildsFourTokens)
{
    FunctionFormula f;
    ASSERT_EQ(f.AddFunction("Square"), "");
    ASSERT_EQ(f.Open(), "");
    ASSERT_EQ(f.AddOperand(FTK_ARGUMENT, "Bytes", "Integer"), "");
    ASSERT_EQ(f.Close(), "");
    ASSERT_EQ(f.Tokens().size(), 4u);
    EXPECT_EQ(f.Text(), "Square(Bytes)");
    EXPECT_EQ(f.Tokens()[2].extra, "Integer");
    // The empty formula above has no open parenthesis either, yet it answers "Invalid entry": what
    // precedes the parenthesis decides before the count of open ones does.
    EXPECT_EQ(f.Close(), "Enough closing parenthesis");

    f.Remove();  // drops ")": one parenthesis open again
    EXPECT_EQ(f.Text(), "Square(Bytes");
    EXPECT_EQ(f.OpenCount(), 1);
    EXPECT_EQ(f.LastKind(), FTK_ARGUMENT);
    EXPECT_EQ(f.Close(), "");
    EXPECT_EQ(f.Text(), "Square(Bytes)");
}

// One row of the refusal table: setup builds the formula, entry tries the one addition that must
// be refused and returns its message. setup drops the messages of its own calls, so its steps must
// be valid entries.
struct RefusalCase {
    const char* name;
    std::function<void(FunctionFormula&)> setup;
    std::function<std::string(FunctionFormula&)> entry;
    const char* message;
};

TEST(FunctionFormula, RefusalsLeaveTheFormulaUnchanged)
{
    const std::vector<RefusalCase> cases = {
        {"operand after operand", [](FunctionFormula& f) { f.AddOperand(FTK_VALUE, "3", "Integer"); },
         [](FunctionFormula& f) { return f.AddOperand(FTK_ARGUMENT, "x", ""); },
         "Invalid entry, <argument/value> followed by <argument/value>"},
        {"function after operand", [](FunctionFormula& f) { f.AddOperand(FTK_VALUE, "3", "Integer"); },
         [](FunctionFormula& f) { return f.AddFunction("Min"); },
         "Invalid entry, <argument/value> followed by <argument/value>"},
        {"function after closing",
         [](FunctionFormula& f) { f.Open(); f.AddOperand(FTK_VALUE, "3", ""); f.Close(); },
         [](FunctionFormula& f) { return f.AddFunction("Min"); },
         "Invalid entry, <argument/value> followed by <argument/value>"},
        {"operator after operator",
         [](FunctionFormula& f) { f.AddOperand(FTK_VALUE, "3", ""); f.AddOperator(FTK_MINUS); },
         [](FunctionFormula& f) { return f.AddOperator(FTK_MULTIPLY); },
         "Invalid entry, <operator> followed by <operator>"},
        {"operator after opening", [](FunctionFormula& f) { f.Open(); },
         [](FunctionFormula& f) { return f.AddOperator(FTK_DIVIDE); },
         "Invalid entry, <operator> followed by <operator>"},
        {"opening after operand", [](FunctionFormula& f) { f.AddOperand(FTK_ARGUMENT, "a", ""); },
         [](FunctionFormula& f) { return f.Open(); }, "Invalid entry"},
        {"closing after operator",
         [](FunctionFormula& f) { f.Open(); f.AddOperand(FTK_VALUE, "1", ""); f.AddOperator(FTK_PLUS); },
         [](FunctionFormula& f) { return f.Close(); }, "Invalid entry"},
    };
    for (const RefusalCase& c : cases) {
        FunctionFormula f;
        c.setup(f);
        const std::string before = f.Text();
        // Equal text can't prove that nothing was added, since an operand with empty text doesn't
        // show in it; the token count is compared as well.
        const size_t tokens = f.Tokens().size();
        const int open = f.OpenCount();
        EXPECT_EQ(c.entry(f), c.message) << c.name;
        EXPECT_EQ(f.Text(), before) << c.name;
        EXPECT_EQ(f.Tokens().size(), tokens) << c.name;
        EXPECT_EQ(f.OpenCount(), open) << c.name;
    }
}

TEST(FunctionFormula, OpeningRightAfterFunctionAndOperatorsBetweenOperands)
{
    FunctionFormula f;
    ASSERT_EQ(f.AddFunction("Max"), "");
    ASSERT_EQ(f.Open(), "");
    ASSERT_EQ(f.AddOperand(FTK_ARGUMENT, "a", "Integer"), "");
    ASSERT_EQ(f.AddOperator(FTK_MULTIPLY), "");
    ASSERT_EQ(f.AddOperand(FTK_VALUE, "", "String"), "");  // empty text taken as it stands
    ASSERT_EQ(f.Close(), "");
    ASSERT_EQ(f.AddOperator(FTK_DIVIDE), "");
    ASSERT_EQ(f.AddOperand(FTK_VALUE, "2", "Integer"), "");
    // The operand with empty text leaves no trace between "*" and ")", but it counts as a token:
    // Max, (, a, *, the empty value, ), / and 2 make eight.
    EXPECT_EQ(f.Text(), "Max(a*)/2");
    EXPECT_EQ(f.Tokens().size(), 8u);
    f.Clear();
    EXPECT_EQ(f.Text(), "");
    EXPECT_EQ(f.LastKind(), 0);
    EXPECT_EQ(f.OpenCount(), 0);
    f.Remove();  // nothing to remove
    EXPECT_TRUE(f.Tokens().empty());
}

// ---------------------------------------------------------------- names

TEST(FunctionNames, CheckTable)
{
    struct Case {
        std::string name;
        const char* message;
    };
    // Blanks around a name are ignored, so three blanks are refused as empty while "  Load  "
    // passes. The accented letters tried pass in lower case and fail as a capital, in both
    // encodings. A lone C3 byte starts a two-byte UTF-8 sequence whose second byte is missing.
    const std::vector<Case> cases = {
        {"", "Please enter a name"},
        {"   ", "Please enter a name"},
        {"  Load  ", ""},
        {"Bytes_per-hit = x", ""},
        {"d\xC3\xA9j\xC3\xA0 vu", ""},             // UTF-8 é and à, typed
        {"d\xE9j\xE0 vu \xE7\xE8", ""},            // Latin-1 bytes, older files
        {"\xC3\x89t\xC3\xA9", "Invalid character in Function name"},  // É in UTF-8
        {"\xC9t\xE9", "Invalid character in Function name"},          // É in Latin-1
        {"a.b", "Invalid character in Function name"},
        {"a/b", "Invalid character in Function name"},
        {"a,b", "Invalid character in Function name"},
        {"\xC3", "Invalid character in Function name"},               // cut UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFunctionNameMessage(c.name), c.message) << c.name;
}

// ---------------------------------------------------------------- store

struct History {
    std::vector<std::pair<int, std::string>> entries;
};

// Gives a test its own folder, alert file, lock, tree and history. Members are initialised in the
// order declared, so folder must stay ahead of file, whose path is built from it.
struct StoreFixture : ::testing::Test {
    std::filesystem::path folder = TempFolder("functions");
    std::filesystem::path file = folder / "tsr_alert.gcf";
    // The process id keeps two test runs at the same time from blocking each other on one shared
    // name.
    std::shared_ptr<NamedSemaphore> lock =
        NamedSemaphore::create("uf-godlock-" + std::to_string(::getpid()) + "-" + std::to_string(rand()), 1, 1);
    GodTree root{"superusers"};
    History history;

    void TearDown() override
    {
        ::chmod(folder.c_str(), 0755);
        // Needs the write permission given back just before: entries can't be removed from a
        // folder left at 0555, except by root.
        std::filesystem::remove_all(folder);
    }

    // Each call builds a new context, but on the same tree, file and lock, so a change made
    // through one is seen through the next. The history callback captures this, so a context must
    // not outlive the fixture.
    UserFunctionContext Context()
    {
        UserFunctionContext c;
        c.root = &root;
        c.file = file;
        c.lock = lock;
        c.wait = std::chrono::milliseconds(200);
        c.history = [this](int action, const std::string& name) { history.entries.emplace_back(action, name); };
        return c;
    }

    // Builds Square(Bytes+3), six tokens. The order of the calls matters: a refused entry would
    // leave the formula as it was, and its message is dropped here.
    FunctionFormula Sample()
    {
        FunctionFormula f;
        f.AddFunction("Square");
        f.Open();
        f.AddOperand(FTK_ARGUMENT, "Bytes", "Integer");
        f.AddOperator(FTK_PLUS);
        f.AddOperand(FTK_VALUE, "3", "Integer");
        f.Close();
        return f;
    }

    // Reads in binary so that comparisons see the exact bytes. A file that can't be opened gives
    // an empty string, not an error.
    std::string FileText()
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(StoreFixture, SaveReloadsTheSameFormulaFromTheFile)
{
    root.get("alert");
    // The empty second argument means that no existing function is being edited, so the history
    // gets a create. The name is recorded without its surrounding blanks.
    const FunctionChangeResult r = SaveUserFunction(Context(), "", "  Load ", "bytes squared", Sample());
    ASSERT_EQ(r.outcome, FunctionChange::Done) << r.message;
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(history.entries[0], std::make_pair(int(HIST_CREATE), std::string("Load")));

    // Reload the alert tree from the written file.
    GodTree reloaded{"superusers"};
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(god_load(file.string(), reloaded["alert"]));
    UserFunctionContext c = Context();
    // Points the context at the tree read from the file; with the fixture's own tree the checks
    // would pass on what is still in memory.
    c.root = &reloaded;
    const auto rows = ListUserFunctions(c);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Load");
    EXPECT_EQ(rows[0].comment, "bytes squared");
    std::string comment;
    FunctionFormula loaded;
    ASSERT_TRUE(LoadUserFunction(c, "Load", comment, loaded));
    EXPECT_EQ(loaded.Text(), "Square(Bytes+3)");
    ASSERT_EQ(loaded.Tokens().size(), Sample().Tokens().size());
    // Equal text is not enough, because it doesn't show a token's type or extra: a value 3 and an
    // argument named 3 would read the same.
    for (size_t i = 0; i < loaded.Tokens().size(); ++i) {
        EXPECT_EQ(loaded.Tokens()[i].type, Sample().Tokens()[i].type);
        EXPECT_EQ(loaded.Tokens()[i].value, Sample().Tokens()[i].value);
        EXPECT_EQ(loaded.Tokens()[i].extra, Sample().Tokens()[i].extra);
    }
    EXPECT_EQ(loaded.LastKind(), FTK_CLOSE);
    EXPECT_EQ(loaded.OpenCount(), 0);
}

TEST_F(StoreFixture, DuplicateIgnoringCaseRefusedButOwnNameReplaced)
{
    root.get("alert");
    ASSERT_EQ(SaveUserFunction(Context(), "", "LOAD", "first", Sample()).outcome, FunctionChange::Done);
    // Differs from the stored "LOAD" only in case. The message quotes the name as typed now, not
    // the stored one.
    const FunctionChangeResult dup = SaveUserFunction(Context(), "", "Load", "second", FunctionFormula());
    EXPECT_EQ(dup.outcome, FunctionChange::Duplicate);
    EXPECT_EQ(dup.message, "Function \"Load\" already exists, please choose another name");

    FunctionFormula other;
    other.AddOperand(FTK_VALUE, "7", "Integer");
    // With the old name equal to the new one, the function's own entry is no duplicate, and the
    // save replaces its comment and formula without adding a row.
    ASSERT_EQ(SaveUserFunction(Context(), "LOAD", "LOAD", "again", other).outcome, FunctionChange::Done);
    const auto rows = ListUserFunctions(Context());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].comment, "again");
    std::string comment;
    FunctionFormula loaded;
    ASSERT_TRUE(LoadUserFunction(Context(), "LOAD", comment, loaded));
    EXPECT_EQ(loaded.Text(), "7");
    EXPECT_EQ(history.entries.back().first, HIST_MODIFY);

    // A new name keeps the old function beside it.
    ASSERT_EQ(SaveUserFunction(Context(), "LOAD", "Load2", "", other).outcome, FunctionChange::Done);
    EXPECT_EQ(ListUserFunctions(Context()).size(), 2u);
    // The store answers a blank name with its own message, not with the "Please enter a name" of
    // CheckFunctionNameMessage.
    EXPECT_EQ(SaveUserFunction(Context(), "", " ", "", other).message, "Syntax Error in function");
}

TEST_F(StoreFixture, SecondProfileOfLevelOneIsRefusedEverything)
{
    root.get("alert");
    ASSERT_EQ(SaveUserFunction(Context(), "", "Load", "mine", Sample()).outcome, FunctionChange::Done);
    ASSERT_EQ(SaveUserFunction(Context(), "", "Peak", "mine", Sample()).outcome, FunctionChange::Done);
    // The pointers are used without a null test, so both saves must have succeeded first. Level 1
    // is too low for a change; the delete-all test below shows that level 2 is enough.
    GodNode& functions = *root.find_child("alert")->find_child("functions");
    functions.set_right("ops", 1);
    functions.find_child("Load")->set_right("ops", 1);
    functions.find_child("Peak")->set_right("ops", 1);
    const std::string before = FileText();
    history.entries.clear();

    root.set_user("ops");
    EXPECT_EQ(SaveUserFunction(Context(), "Load", "Load", "theirs", FunctionFormula()).message,
              "Your profile \"ops\" does not allow changes to the function \"Load\".");
    EXPECT_EQ(SaveUserFunction(Context(), "", "New one", "theirs", FunctionFormula()).message,
              "Your profile \"ops\" does not allow changes to the function \"New one\".");
    EXPECT_EQ(DeleteUserFunction(Context(), "Load").message, "Your profile \"ops\" does not allow changes to the function \"Load\".");
    std::vector<std::string> removed;
    // Delete All names the list the profile may not change, and is refused before the question.
    EXPECT_EQ(DeleteAllUserFunctions(Context(), &removed, true).message,
              "Your profile \"ops\" does not allow changes to the functions.");
    EXPECT_EQ(DeleteAllUserFunctions(Context(), &removed).message, "Your profile \"ops\" does not allow changes to the functions.");
    EXPECT_TRUE(removed.empty());
    root.set_user("superusers");

    // Each refusal is recorded once, as an attempt.
    ASSERT_EQ(history.entries.size(), 5u);
    // The five entries are two saves, one delete and two calls of delete-all. A refused delete-all
    // is recorded under "(all)" because it stops at the list, before single names.
    EXPECT_EQ(history.entries.back(), std::make_pair(int(HIST_DELETE_ATTEMPT), std::string("(all)")));
    EXPECT_EQ(FileText(), before);
    const auto rows = ListUserFunctions(Context());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].comment, "mine");
}

TEST_F(StoreFixture, DeleteAllRemovesWhatTheProfileMayDelete)
{
    root.get("alert");
    for (const char* name : {"A", "B", "C"})
        ASSERT_EQ(SaveUserFunction(Context(), "", name, "", Sample()).outcome, FunctionChange::Done);
    // A profile that may change the list, but only one of its entries.
    GodNode& functions = *root.find_child("alert")->find_child("functions");
    root.set_right("ops", 2);
    // Level 1 on "alert", above the list, does not stop the deletion of B; the level 2 on the list
    // and on the entry lets it through.
    root.find_child("alert")->set_right("ops", 1);
    functions.set_right("ops", 2);
    for (const char* name : {"A", "B", "C"})
        functions.find_child(name)->set_right("ops", 1);
    functions.find_child("B")->set_right("ops", 2);
    history.entries.clear();
    root.set_user("ops");
    std::vector<std::string> removed;
    // The result is partial: B goes, A and C stay. The message names the ones kept and removed
    // names the ones deleted, so a caller needs both to know what happened.
    const FunctionChangeResult r = DeleteAllUserFunctions(Context(), &removed);
    root.set_user("superusers");
    EXPECT_EQ(r.message, "Your profile \"ops\" does not allow changes to the functions \"A\", \"C\".");
    EXPECT_EQ(removed, std::vector<std::string>{"B"});
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[0], std::make_pair(int(HIST_DELETE), std::string("B")));
    EXPECT_EQ(history.entries[1], std::make_pair(int(HIST_DELETE_ATTEMPT), std::string("A, C")));
    EXPECT_EQ(ListUserFunctions(Context()).size(), 2u);
    EXPECT_EQ(DeleteUserFunction(Context(), "A").outcome, FunctionChange::Done);
    EXPECT_EQ(DeleteUserFunction(Context(), "A").outcome, FunctionChange::Missing);
}

TEST_F(StoreFixture, HeldLockReportsBusyAndChangesNothing)
{
    root.get("alert");
    ASSERT_EQ(SaveUserFunction(Context(), "", "Load", "", Sample()).outcome, FunctionChange::Done);
    history.entries.clear();
    std::atomic<bool> held{false}, done{false};
    // The lock is held on a second thread so that the calls below meet another holder. The hold
    // lasts until the lambda returns, which it does once done is set.
    std::thread worker([&] {
        SyncHold hold(lock);
        held = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Without this wait the save below could take the lock before the worker does, and succeed.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // These checks must not be ASSERT: returning before the join would destroy a running thread
    // object, which terminates the whole process.
    EXPECT_EQ(SaveUserFunction(Context(), "", "Other", "", Sample()).message, kConfigBusyMessage);
    EXPECT_EQ(DeleteUserFunction(Context(), "Load").message, kConfigBusyMessage);
    done = true;
    worker.join();
    // A busy lock leaves no history at all, unlike a refusal by rights or a failed write, which
    // are recorded as attempts.
    EXPECT_TRUE(history.entries.empty());
    EXPECT_EQ(ListUserFunctions(Context()).size(), 1u);
}

TEST_F(StoreFixture, UnwritableFolderReportsTheWriteAndKeepsTheOldFileAndFunction)
{
    root.get("alert");
    ASSERT_EQ(SaveUserFunction(Context(), "", "Load", "old", Sample()).outcome, FunctionChange::Done);
    const std::string before = FileText();
    // A separate context, so that the root branch can redirect its path while FileText() still
    // reads the good file.
    UserFunctionContext c = Context();
    if (::geteuid() == 0) {
        // root writes into read-only folders: a folder that is a file fails for everybody
        std::ofstream(folder / "blocker") << "x";
        c.file = folder / "blocker" / "tsr_alert.gcf";
    } else {
        ::chmod(folder.c_str(), 0555);
    }
    history.entries.clear();
    const FunctionChangeResult r = SaveUserFunction(c, "Load", "Load", "new", Sample());
    const FunctionChangeResult deleted = DeleteUserFunction(c, "Load");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(r.outcome, FunctionChange::WriteFailed);
    EXPECT_EQ(r.message, "The configuration file could not be written: " + c.file.string() +
                             "\nThe function \"Load\" is not saved.");
    EXPECT_EQ(deleted.outcome, FunctionChange::WriteFailed);
    EXPECT_EQ(FileText(), before);
    // Nothing is reported done: the function is as it was, each failure one attempt.
    ASSERT_EQ(ListUserFunctions(Context()).size(), 1u);
    // c and Context() share one tree, so "old" shows that the failed save did not leave its new
    // comment in memory, where it would no longer match the file.
    EXPECT_EQ(ListUserFunctions(Context())[0].comment, "old");
    const decltype(history.entries) attempts = {{HIST_MODIFY_ATTEMPT, "Load"}, {HIST_DELETE_ATTEMPT, "Load"}};
    EXPECT_EQ(history.entries, attempts);
}

} // namespace
