/*
 * Checks how log filters named "alias->name" are listed, named, offered as choices and saved, and
 * how signatures built from them are validated and stored. The first three tests pass plain values
 * to free functions and compare the results, with TypeOf supplying alias types where a function
 * asks for them. The last test works on the global g_god tree, so its fixture fills that tree
 * before the test and clears it afterwards. Its saves go through a scripted prompt and a history
 * hook, which let the test read the questions asked and the actions recorded.
 */
#include "console/logs/FilterList.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/SignatureDefinition.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include "GodTestRights.h"
#include "LogTestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// An alias outside the table gets an empty type, which the row builder shows as "(NO TYPE)", as
// for "router" below.
std::string TypeOf(const std::string& alias)
{
    static const std::map<std::string, std::string> types = {{"fw1", "Firewall"}, {"fw2", "Firewall"}};
    const auto it = types.find(alias);
    return it == types.end() ? std::string() : it->second;
}

TEST(FilterListRows, GroupedByTypeThenName)
{
    // Four names go in and three rows come out, because "nodelimiter" has no "->" to split at.
    // "(NO TYPE)" comes before "Firewall", and within Firewall "accept" comes before "drop"
    // although it was given second.
    const auto rows = BuildFilterListRows({"fw1->drop", "fw1->accept", "router->syslog", "nodelimiter"}, TypeOf);
    // Must stop the test on a mismatch, since the loop below indexes expected by the row count.
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {"syslog", "(NO TYPE)", "router"}, {"accept", "Firewall", "fw1"}, {"drop", "Firewall", "fw1"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i][0]);
        EXPECT_EQ(rows[i].type, expected[i][1]);
        EXPECT_EQ(rows[i].alias, expected[i][2]);
    }
    EXPECT_EQ(rows[1].FullName(), "fw1->accept");
    EXPECT_EQ(FilterFullName("fw1", "drop"), "fw1->drop");
    // A full name needs both halves; with either one empty the result is empty, not a lone "->".
    EXPECT_EQ(FilterFullName("", "drop"), "");
    EXPECT_EQ(FilterFullName("fw1", ""), "");
    EXPECT_EQ(ClampFilterRow(5, 3), 2);  // deleting the last row selects the new last one
    EXPECT_EQ(ClampFilterRow(1, 3), 1);
    // An empty list has no row to select, so the result is -1 and not 0.
    EXPECT_EQ(ClampFilterRow(0, 0), -1);
    EXPECT_EQ(FilterHistoryItem("fw1->drop"), "drop");
    EXPECT_EQ(FilterOwnName("fw1->drop"), "drop");
}

TEST(FilterSaveRules, OverwriteQuestionAndHistoryAction)
{
    const std::vector<std::string> names = {"fw1->drop", "fw2->reject"};
    struct Case {
        const char* given;
        const char* typed;
        bool ask;
        bool modify;
    };
    const Case cases[] = {
        {"", "drop", true, true},          // a new filter under a name in use: asked, Modify on Yes
        {"", "accept", false, false},      // new name: Create
        {"fw1->drop", "Drop", false, true},  // the edited one again, other case: Modify without asking
        {"fw1->drop", "drop", false, true},
        {"fw1->drop", "reject", true, true},  // the name of another alias asks too
        {"fw1->drop", "other", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " / " + c.typed);
        const FilterSaveCheck check = CheckFilterSave(c.given, names, c.typed);
        EXPECT_EQ(check.askOverwrite, c.ask);
        EXPECT_EQ(check.modify, c.modify);
    }
    // Only the same own name under another alias counts as an alias change; a different own name,
    // an identical full name or an empty second argument does not.
    EXPECT_TRUE(IsFilterAliasChange("fw2->drop", "fw1->drop"));
    EXPECT_FALSE(IsFilterAliasChange("fw1->drop2", "fw1->drop"));
    EXPECT_FALSE(IsFilterAliasChange("fw1->drop", "fw1->drop"));
    EXPECT_FALSE(IsFilterAliasChange("fw2->drop", ""));
}

TEST(SignatureChoices, ByTypeAndAlias)
{
    const std::vector<std::string> all = {"fw1->drop", "fw1->accept", "(NoType)->syslog", "fw2->drop"};
    // The second argument lists filters already chosen, which are left out of the choices. With
    // all types shown the choices are full names in sorted order, while a given type and alias
    // reduce them to own names.
    EXPECT_EQ(FilterChoices(all, {"fw1->accept"}, kAllTypes, ""),
              (std::vector<std::string>{"(NoType)->syslog", "fw1->drop", "fw2->drop"}));
    EXPECT_EQ(FilterChoices(all, {}, "Firewall", "fw1"), (std::vector<std::string>{"accept", "drop"}));
    EXPECT_EQ(FilterChoices(all, {}, kNoType, kNoTypeAlias), (std::vector<std::string>{"syslog"}));
    EXPECT_EQ(ChosenFullName("drop", "Firewall", "fw1"), "fw1->drop");
    EXPECT_EQ(ChosenFullName("syslog", kNoType, ""), "(NoType)->syslog");
    EXPECT_EQ(ChosenFullName("fw1->drop", kAllTypes, ""), "fw1->drop");
    // A filter handed back takes the form the current list shows: its own name when its type is
    // the selected one, the full name under kAllTypes, and nothing when the type differs.
    EXPECT_EQ(ReturnedChoice("fw1->drop", "Firewall", TypeOf), "drop");
    EXPECT_EQ(ReturnedChoice("fw1->drop", "Router", TypeOf), "");
    EXPECT_EQ(ReturnedChoice("fw1->drop", kAllTypes, TypeOf), "fw1->drop");
    EXPECT_EQ(ReturnedChoice("(NoType)->syslog", kNoType, TypeOf), "syslog");
    EXPECT_EQ(BuildFilterListText({"fw1->drop", "fw1->accept", "(NoType)->syslog"}),
              "fw1->drop;fw1->accept;(NoType)->syslog;");
    // Each entry takes 12 bytes with its semicolon, so 300 of them make 3600. The text may pass
    // the limit by 1 to 12 bytes: the entry that crosses it is still written whole, and then the
    // building stops.
    std::vector<std::string> many(300, "alias->name");
    const std::string text = BuildFilterListText(many);
    EXPECT_GT(text.size(), kFilterListLimit);
    EXPECT_LT(text.size(), kFilterListLimit + 13);
    // The closing semicolon ends the last entry and does not start an empty third one.
    EXPECT_EQ(ParseFilterListText("fw1->drop;fw1->accept;"), (std::vector<std::string>{"fw1->drop", "fw1->accept"}));
}

class SignatureStoreTest : public ::testing::Test {
protected:
    logtest::ScratchDir dir;
    ScriptedPrompt prompt;
    // Declared after prompt, so it is destroyed before the prompt it was built on.
    std::unique_ptr<PromptGuard> guard;
    std::vector<std::string> history;
    void SetUp() override
    {
        g_god.clear();
        g_god.set_user("superusers");
        g_god["Logs"]["Signatures"]["Web"]["FilterList"].set_str("a->b;");
        g_god["Logs"]["Signatures"]["Web"]["Comment"].set_str("kept");
        // Has to follow the assignments above, because it walks only the nodes that exist when it
        // is called.
        logtest::GrantAll(g_god, "superusers");
        logsconf::SetLogsTreeFile(dir.File("tsr_logs.gcf"));
        guard = std::make_unique<PromptGuard>(prompt);
        // The hook captures this fixture, so TearDown has to replace it before the object goes
        // away.
        logsconf::SetHistoryHook([this](int action, const std::string& module, const std::string& item) {
            history.push_back(std::to_string(action) + " " + module + " " + item);
        });
    }
    void TearDown() override
    {
        logsconf::SetHistoryHook({});
        logsconf::SetLogsTreeFile({});
        g_god.clear();
    }
};

TEST_F(SignatureStoreTest, SaveValidatesAndWrites)
{
    SignatureDefinition d;
    d.name = "web";
    d.filters = {"fw1->drop"};
    EXPECT_FALSE(SaveSignature(d, true));  // same name in another case
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Signature \"web\" already exists. Please choose another name.");
    d.name = "Mail";
    d.filters.clear();
    EXPECT_FALSE(SaveSignature(d, true));
    EXPECT_EQ(prompt.asked.back().text, "Warning : A signature must have at least one filter");
    // A filter is supplied here so that the leading blank is the only thing left to refuse.
    d.name = " bad";
    d.filters = {"x->y"};
    EXPECT_FALSE(SaveSignature(d, true));
    EXPECT_EQ(prompt.asked.back().text, "First character in Signature name should not be a blank");

    d.name = "Mail";
    d.filters = {"fw1->drop", "(NoType)->syslog"};
    d.comment = "mail servers";
    EXPECT_TRUE(SaveSignature(d, true));
    const SignatureDefinition back = LoadSignature("Mail");
    EXPECT_EQ(back.filters, d.filters);
    EXPECT_EQ(back.comment, "mail servers");
    EXPECT_EQ(logsconf::SignatureValue("Mail", "FilterList"), "fw1->drop;(NoType)->syslog;");

    // Editing with an emptied comment saves it empty: a comment can be cleared.
    SignatureDefinition edit = LoadSignature("Web");
    edit.comment.clear();
    edit.filters.push_back("fw1->accept");
    // The third argument names the signature being edited, so keeping the name "Web" does not
    // count as a clash with itself.
    EXPECT_TRUE(SaveSignature(edit, false, "Web"));
    EXPECT_EQ(logsconf::SignatureValue("Web", "Comment"), "");
    EXPECT_EQ(logsconf::SignatureValue("Web", "FilterList"), "a->b;fw1->accept;");
    // The three refused saves leave no entry; the new signature is recorded with action 0 and the
    // edit with action 2.
    EXPECT_EQ(history, (std::vector<std::string>{"0 Signatures Mail", "2 Signatures Web"}));
    EXPECT_TRUE(std::filesystem::exists(dir.File("tsr_logs.gcf")));
}

}  // namespace
