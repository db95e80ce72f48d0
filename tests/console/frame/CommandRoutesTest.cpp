/*
 * Sends command numbers through the route table to a fake view, with a scripted prompt answering
 * the questions. A route can require a view kind, a selection, a rights level or a Yes before it
 * calls OnRoutedCommand, and the operation it passes on may differ from the command's number. The
 * tests judge the outcome by what reached the view's calls, the prompt's asked list and the
 * environment's callbacks.
 */
#include "console/frame/CommandRoutes.h"

#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Stands in for a window: it claims the kinds it was built with and records each forwarded
// operation with its argument, so an empty calls list means the route stopped before the view.
class FakeView : public RoutedView {
public:
    explicit FakeView(std::vector<std::string> kinds) : m_kinds(std::move(kinds)) {}
    std::string selected;
    // -1 means no row is selected; 0 is already a valid row.
    int row = -1;
    std::vector<std::pair<int, std::string>> calls;

    bool IsKindOf(std::string_view name) const override
    {
        for (const auto& k : m_kinds)
            if (k == name)
                return true;
        return false;
    }
    std::string SelectedName() const override { return selected; }
    int SelectedRow() const override { return row; }
    bool OnRoutedCommand(int op, const std::string& arg) override
    {
        calls.emplace_back(op, arg);
        return true;
    }

private:
    std::vector<std::string> m_kinds;
};

// False for a command without a route; otherwise the route's own result. The default environment
// leaves its callbacks unset, so tests that need a rights level or a hook pass their own.
bool Route(int command, RoutedView* view, const RouteEnvironment& env = {})
{
    const CommandRoute* r = FindCommandRoute(command);
    if (!r)
        return false;
    return ExecuteCommandRoute(*r, view, env);
}

} // namespace

TEST(CommandRoutes, ForwardsWithTheViewsOperationAfterAKindTest)
{
    struct Case {
        int command;
        const char* kind;
        int op;
    } cases[] = {
        {10271, "CLogView", 32796},     {10276, "CFilterGroup", 32931}, {10298, "CLogCollect", 10244},
        {10500, "CLogCollect", 10234},  {10420, "CSummary", 120},       {10165, "CRules", 10165},
        {32851, "CFilterGroup", 32851}, {32940, "CQueryView", 32940},   {10371, "Anything", 32875},
    };
    // Each command is tried on a view of the right kind and on one of a foreign kind. For example,
    // 10298 must arrive at a CLogCollect view as operation 10244, while 10165 keeps its number.
    for (const auto& c : cases) {
        FakeView right({c.kind});
        EXPECT_TRUE(Route(c.command, &right));
        ASSERT_EQ(right.calls.size(), 1u) << c.command;
        EXPECT_EQ(right.calls[0].first, c.op) << c.command;
        FakeView wrong({"CIntroView"});
        Route(c.command, &wrong);
        // A route without viewKinds accepts any view, as the row with the kind "Anything" shows,
        // so only routes that name kinds must leave the foreign view untouched.
        if (FindCommandRoute(c.command)->viewKinds) {
            EXPECT_TRUE(wrong.calls.empty()) << c.command;
        }
    }
    FakeView signatures({"CFilterGroup"});
    Route(32940, &signatures);  // "Select" is not a command of the signatures view
    EXPECT_TRUE(signatures.calls.empty());
}

TEST(CommandRoutes, CollectorDeleteAsksWithTheNameAndStopsOnNo)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    FakeView view({"CCollectorView"});
    view.selected = "col-1";
    prompt.answers = {PROMPT_NO};
    Route(10228, &view);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].caption, "Confirm Collector Delete");
    EXPECT_EQ(prompt.asked[0].text, "Are you sure you want to delete the collector \"col-1\" ?");
    EXPECT_TRUE(view.calls.empty());

    // The same command is sent again with the other answer, so the single recorded call can only
    // come from the Yes.
    prompt.answers = {PROMPT_YES};
    Route(10228, &view);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0], std::make_pair(10228, std::string("col-1")));
}

TEST(CommandRoutes, MissingSelectionWarnsWithoutAsking)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    FakeView view({"CCollectorView"});
    for (int command : {10228, 10227, 10233, 10232}) {
        // Emptied on each round, because the count of one is meant per command.
        prompt.asked.clear();
        Route(command, &view);
        ASSERT_EQ(prompt.asked.size(), 1u) << command;
        EXPECT_EQ(prompt.asked[0].text, "No selected item");
        EXPECT_EQ(prompt.asked[0].caption, "Tessaron");
        EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Warning);
    }
    FakeView scheduler({"SchedulerView"});
    prompt.asked.clear();
    // This command depends on the selected row, not on a name: it warns while row is -1 and goes
    // through at row 0, although selected stays empty throughout.
    Route(32782, &scheduler);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(scheduler.calls.empty());
    scheduler.row = 0;
    Route(32782, &scheduler);
    EXPECT_EQ(scheduler.calls.size(), 1u);
    EXPECT_TRUE(view.calls.empty());
}

TEST(CommandRoutes, GatewayDeleteNeedsYes)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    FakeView view({"CCollectorGateway"});
    view.selected = "gw";
    Route(10233, &view);  // no answer: the default is No
    EXPECT_EQ(prompt.asked.back().caption, "Confirm Gateway Delete");
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to delete the gateway \"gw\" ?");
    EXPECT_TRUE(view.calls.empty());
    prompt.answers = {PROMPT_YES};
    Route(10233, &view);
    EXPECT_EQ(view.calls.size(), 1u);
}

// Level 0 is refused with a message and a history entry, 1 and 2 open the gateway, and a value
// outside the known levels, such as 3, is refused as well instead of counting as more than 2.
TEST(CommandRoutes, GatewayEditChecksTheProfilesLevel)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    FakeView view({"CCollectorGateway"});
    view.selected = "gw2";
    std::vector<std::string> history;
    RouteEnvironment env;
    int level = 0;
    // Captures level by reference, so changing the variable between calls changes the rights
    // without rebuilding the environment.
    env.gatewayLevel = [&](const std::string& name) {
        EXPECT_EQ(name, "gw2");
        return level;
    };
    env.addHistory = [&](int action, const char* module, const std::string& item) {
        history.push_back(std::to_string(action) + module + item);
    };
    Route(10232, &view, env);
    EXPECT_TRUE(view.calls.empty());
    // The callback joins action, module and item without separators: 3, "Gateway_List" and "gw2".
    EXPECT_EQ(history, std::vector<std::string>{"3Gateway_Listgw2"});
    // The environment built here sets no profile name, and the message then speaks of
    // "superusers".
    EXPECT_EQ(prompt.asked.back().text, "Your profile \"superusers\" does not allow changes to the gateway \"gw2\".");
    level = 3;  // no level of the rights
    Route(10232, &view, env);
    EXPECT_TRUE(view.calls.empty());
    // View: the gateway is opened (read-only, by its dialog), nothing recorded here.
    history.clear();
    level = 1;
    Route(10232, &view, env);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].second, "gw2");
    EXPECT_TRUE(history.empty());
    level = 2;
    Route(10232, &view, env);
    ASSERT_EQ(view.calls.size(), 2u);
    EXPECT_EQ(view.calls[1].second, "gw2");
}

TEST(CommandRoutes, ClearAllQuestions)
{
    ScriptedPrompt prompt;
    PromptGuard guard(prompt);
    FakeView jobs({"CJobLog"});
    prompt.answers = {PROMPT_NO};
    Route(10384, &jobs);
    EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to clear all ?");
    EXPECT_EQ(prompt.asked.back().caption, "Tessaron");
    EXPECT_TRUE(jobs.calls.empty());
    prompt.answers = {PROMPT_YES};
    Route(10384, &jobs);
    ASSERT_EQ(jobs.calls.size(), 1u);
    // The command is translated on the way: 10384 asks its question, and after a Yes the view
    // receives 10266.
    EXPECT_EQ(jobs.calls[0].first, 10266);  // OnNewJob

    FakeView query({"CQueryView"});
    prompt.asked.clear();
    Route(32870, &query);  // "New" of the query list clears without asking
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(query.calls.size(), 1u);
}

TEST(CommandRoutes, CommandsThatDoNothing)
{
    FakeView view({"CJobLog"});
    // True although nothing is forwarded: the command has a route and so counts as handled.
    EXPECT_TRUE(Route(10382, &view));
    EXPECT_TRUE(Route(32874, &view));
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(FindCommandRoute(10191), nullptr);  // the frame's own command
    // The result is still true, because the route exists and a null view is tolerated.
    EXPECT_TRUE(Route(10271, nullptr));             // no view: nothing happens
}

TEST(CommandRoutes, GraphBoxTextAndFrameHooks)
{
    FakeView chart({"CViewChart"});
    RouteEnvironment env;
    env.graphBoxText = [] { return std::string("cpu"); };
    int hooked = 0;
    env.frameHook = [&](int id) {
        hooked = id;
        return true;
    };
    Route(10419, &chart, env);
    ASSERT_EQ(chart.calls.size(), 1u);
    // The argument comes from the graphBoxText callback; the view's own selection is empty here.
    EXPECT_EQ(chart.calls[0].second, "cpu");
    // Passed without a view on purpose: the hook belongs to the frame and must run even when no
    // view is there.
    Route(10344, nullptr, env);
    EXPECT_EQ(hooked, 10344);
}
