// The Add Condition rules (argument types, operators, argument texts) and the
// Define page's filter lists and statement moves.

#include "common/config/GodNode.h"
#include "console/alerts/ConditionModel.h"

#include <gtest/gtest.h>

namespace {

// Checks two steps together: field format and function give the argument type, and that type
// decides which operators are offered.
TEST(ConditionModel, ArgumentTypesAndOperators)
{
    struct Case {
        int32_t field;
        bool predefined;
        const char* function;
        int32_t type;
        size_t operators;
        const char* last;
    };
    // COUNT, LENGTH and SUM give type 1 whatever the field, while VALUE, MIN and MAX keep the
    // field's own. Only predefined functions are treated so: COUNT as a user function on format 0
    // stays 0. Type 3 has one operator more than the eight ending in NOT BETWEEN, and type 0 has
    // twelve.
    const std::vector<Case> cases = {
        {0, true, "VALUE", 0, 12, "ENDS WITH"},
        {3, true, "VALUE", 3, 9, "IPMASK"},
        {3, true, "COUNT", 1, 8, "NOT BETWEEN"},
        {0, true, "LENGTH", 1, 8, "NOT BETWEEN"},
        {7, true, "VALUE", 7, 8, "NOT BETWEEN"},
        {0, false, "COUNT", 0, 12, "ENDS WITH"},  // a user function named like a predefined one
        {-1, true, "VALUE", -1, 8, "NOT BETWEEN"},
        // MIN and MAX keep a value of the field: a hexadecimal one is typed in hexadecimal.
        {2, true, "MAX", 2, 8, "NOT BETWEEN"},
        {2, true, "MIN", 2, 8, "NOT BETWEEN"},
        {2, true, "SUM", 1, 8, "NOT BETWEEN"},
        {1, true, "MAX", 1, 8, "NOT BETWEEN"},
    };
    for (const Case& c : cases) {
        const int32_t t = ConditionArgumentType(c.field, c.predefined, c.function);
        EXPECT_EQ(t, c.type) << c.function << " on " << c.field;
        const auto ops = ConditionOperators(t);
        EXPECT_EQ(ops.size(), c.operators);
        EXPECT_EQ(ops.back(), c.last);
        EXPECT_EQ(ops.front(), "=");
    }
    // Formats 0 and 20 share the text control. For 21 and -1 the answer is to leave the control as
    // it is, not to fall back to text.
    EXPECT_EQ(ArgumentControlFor(0), ArgumentControl::Text);
    EXPECT_EQ(ArgumentControlFor(20), ArgumentControl::Text);
    EXPECT_EQ(ArgumentControlFor(3), ArgumentControl::Address);
    EXPECT_EQ(ArgumentControlFor(12), ArgumentControl::Picker);
    EXPECT_EQ(ArgumentControlFor(21), ArgumentControl::Unchanged);
    EXPECT_EQ(ArgumentControlFor(-1), ArgumentControl::Unchanged);
}

TEST(ConditionModel, FunctionSuitsField)
{
    EXPECT_EQ(CheckConditionFunction("LENGTH", 1), "This function can't be applied on this type of field.");
    // SUM is refused on format 2 although the table above gives it an argument type there: the
    // type lookup does not judge whether a function suits, so this check is needed as well.
    EXPECT_EQ(CheckConditionFunction("SUM", 2), "This function can't be applied on this type of field.");
    EXPECT_EQ(CheckConditionFunction("LENGTH", 20), "");
    EXPECT_EQ(CheckConditionFunction("SUM", 1), "");
    EXPECT_EQ(CheckConditionFunction("COUNT", 21), "");
    EXPECT_EQ(CheckConditionFunction("VALUE", -1), "");
}

// The format names share the beginning "FW" on purpose: matching by prefix alone would list
// FWX->asa and FW2->x under Firewall.
TEST(ConditionModel, FilterTypeListsOnlyItsOwnFormats)
{
    GodTree root("superusers");
    for (const char* name : {"(NoType)->nginx", "FW->pf", "FWX->asa", "FW2->x"}) {
        GodNode& f = root["Logs"]["Filters"].push_back();
        f.set_right("superusers", 2);
        f["Name"].set_str(name);
    }
    // The type is chosen by its key, "Firewall", while format names carry its AliasName, "FW", so
    // the lookup has to go through the alias.
    GodNode& fw = root["environment"]["Admin_List"]["Firewall"];
    fw.set_right("superusers", 2);
    fw["AliasName"].set_str("FW");
    GodNode& fwx = root["environment"]["Admin_List"]["Firewall X"];
    fwx.set_right("superusers", 2);
    fwx["AliasName"].set_str("FWX");
    EXPECT_EQ(FiltersForType(root, "Firewall"), std::vector<std::string>{"FW->pf"});
    EXPECT_EQ(FiltersForType(root, "Firewall X"), std::vector<std::string>{"FWX->asa"});
    EXPECT_EQ(FiltersForType(root, "(NO TYPE)"), std::vector<std::string>{"(NoType)->nginx"});
    // All four are listed, even FW2->x, whose alias belongs to no declared type.
    EXPECT_EQ(FiltersForType(root, "(ALL TYPES)").size(), 4u);
    EXPECT_TRUE(FiltersForType(root, "Unknown").empty());
    // What the profile may not view is listed nowhere: a format, or a whole type.
    root["Logs"]["Filters"][1].set_right("superusers", 0);
    EXPECT_TRUE(FiltersForType(root, "Firewall").empty());
    EXPECT_EQ(FiltersForType(root, "(ALL TYPES)").size(), 3u);
    // The format FWX->asa still has right 2; hiding its type is enough to empty the list.
    fwx.set_right("superusers", 0);
    EXPECT_TRUE(FiltersForType(root, "Firewall X").empty());
}

TEST(ConditionModel, StatementMovesKeepIfFirst)
{
    auto row = [](const char* oper, const char* name) {
        StatementRow r;
        r.oper = oper;
        r.name = name;
        return r;
    };
    // Operators belong to the position at the top and names move: moving b up gives If b, Or a,
    // And c, and moving it down again restores a in front.
    std::vector<StatementRow> rows = {row("If", "a"), row("Or", "b"), row("And", "c")};
    EXPECT_FALSE(MoveStatementUp(rows, 0));
    ASSERT_TRUE(MoveStatementUp(rows, 1));
    EXPECT_EQ(rows[0].name, "b");
    EXPECT_EQ(rows[0].oper, "If");
    EXPECT_EQ(rows[1].oper, "Or");
    EXPECT_FALSE(MoveStatementDown(rows, 2));
    ASSERT_TRUE(MoveStatementDown(rows, 0));
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[0].oper, "If");
    // The next row, b, held Or and becomes If once it is first.
    RemoveStatement(rows, 0);
    EXPECT_EQ(rows[0].name, "b");
    EXPECT_EQ(rows[0].oper, "If");
    // The first column of the first row offers no choice, since that operator has to stay If.
    EXPECT_TRUE(StatementCellChoices(0, 0, 0).empty());
    EXPECT_EQ(StatementCellChoices(4, 1, 3).back(), "IPMASK");
    // With type -1 the condition column offers six choices, fewer than the eight
    // ConditionOperators gives for the same type.
    EXPECT_EQ(StatementCellChoices(4, 1, -1).size(), 6u);
}

} // namespace
