/*
 * Checks the page on which a summary definition is put together from a stored filter, saved into a
 * list of definitions and read back. LoadFields has to come first, since Add takes rows of the
 * field list it fills. Add and AddAll then collect tuples, Save writes them under a name, and
 * ReadHeader and LoadTuples restore them, the header giving the filter name for the new page's
 * LoadFields. The last test covers who may change a definition and which rights a saved one
 * carries.
 */
#include <gtest/gtest.h>

#include "common/config/GodNode.h"
#include "console/results/SummaryDefinition.h"

namespace {

// Logs/Filters with one filter "(NoType)->fw": Src (IP), a date, a field
// without format, Dst (IP), Bytes (Decimal), User (String).
void MakeFilters(GodNode& filters)
{
    filters.make_vec();
    GodNode& f = filters.push_back();
    f["Name"].set_str("(NoType)->fw");
    GodNode& data = f["Data"];
    data.make_vec();
    auto field = [&](const char* name, int format) {
        GodNode& e = data.push_back();
        e["Name"].set_str(name);
        // -2 leaves the Format entry out altogether, while -1 is stored as a value; the page has
        // to skip both kinds of field.
        if (format != -2)
            e["Format"].set_int(format);
    };
    field("Src", 3);
    field("Day", 4);
    field("Note", -2);
    field("Gone", -1);
    field("Dst", 3);
    field("Bytes", 1);
    field("User", 0);
}

// Row and field id differ: Day is not offered but still uses up id 2, so Dst is row 2 with id 3.
// Note and Gone use up no id, which lets Bytes follow with 4.
TEST(SummaryDefinitionPage, FieldIdsCountEveryFormattedField)
{
    GodNode filters;
    MakeFilters(filters);
    SummaryDefinitionPage page;
    page.LoadFields(&filters, "(NoType)->fw");
    std::vector<std::pair<std::string, int>> got;
    for (const auto& f : page.Fields())
        got.emplace_back(f.name, f.fieldId);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"[Filter Event]", 0}, {"Src", 1}, {"Dst", 3}, {"Bytes", 4}, {"User", 5}}));
}

TEST(SummaryDefinitionPage, AddMessagesAndTupleTexts)
{
    GodNode filters;
    MakeFilters(filters);
    SummaryDefinitionPage page;
    page.LoadFields(&filters, "(NoType)->fw");
    std::vector<int> cleared;
    // `rows` are positions in Fields(), not field ids: 1 is Src, 2 Dst, 3 Bytes and 4 User. The
    // cases run in order on one page, so the repeated COUNT meets the tuple added just before it.
    struct Case {
        std::string function, parameter;
        std::vector<int> rows;
        std::string message;
    } cases[] = {
        {"", "10", {1}, "Please select a Function"},
        {"TOPMAX", "", {3}, "Invalid function parameter"},
        {"MIN", "10", {0}, "This function can't handle this field format"},
        {"SUM", "10", {3, 4}, "This function can't handle this field format"},
        {"COUNT", "10", {}, "No field selected"},
        {"COUNT", "10", {1, 2}, ""},
        {"COUNT", "10", {1, 2}, ""},
        {"TOPMAX", "5", {3}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.Add(c.function, c.parameter, c.rows, cleared), c.message) << c.function;
    ASSERT_EQ(page.Tuples().size(), 2u) << "the same tuple is added once";
    EXPECT_EQ(page.Tuples()[0].name, "COUNT(Src, Dst)");
    EXPECT_EQ(page.Tuples()[0].formats, "(IP Addr, IP Addr)");
    EXPECT_EQ(page.Tuples()[1].name, "TOPMAX(5)(Bytes)");
    // Move returns the tuple's new row, or -1 when it cannot move: row 1 moved up gives 0.
    EXPECT_EQ(page.Move(0, 1), -1) << "the first tuple does not move up";
    EXPECT_EQ(page.Move(1, 1), 0);
    EXPECT_EQ(page.Tuples()[0].name, "TOPMAX(5)(Bytes)");
    EXPECT_EQ(page.Remove(7), "No selected item");

    page.RemoveAll();
    // Of the five rows only Bytes is a number, so AddAll skips the others without a message.
    EXPECT_EQ(page.AddAll("MIN", "10"), "");
    ASSERT_EQ(page.Tuples().size(), 1u);
    EXPECT_EQ(page.Tuples()[0].name, "MIN(Bytes)");
}

TEST(SummaryDefinitionPage, SaveAndLoadAgain)
{
    GodNode filters;
    MakeFilters(filters);
    SummaryDefinitionPage page;
    page.LoadFields(&filters, "(NoType)->fw");
    std::vector<int> cleared;
    page.Add("COUNT", "10", {1, 4}, cleared);
    page.Add("FIRST", "3", {0}, cleared);
    GodNode list;
    page.Save(list, "daily", {"per source", "(NoType)->fw", ".\\logs\\fw.log", 1});
    const GodNode* d = list.find_child("daily");
    ASSERT_NE(d, nullptr);
    // Counts the page's rows, [Filter Event] included, not the seven fields of the filter.
    EXPECT_EQ(d->find_child("nb_field")->int_value(), 5);
    EXPECT_EQ(d->find_child("filter_index")->int_value(), 1);

    SummaryDefinitionHeader header;
    ASSERT_TRUE(SummaryDefinitionPage::ReadHeader(&list, "daily", header));
    EXPECT_EQ(header.comment, "per source");
    EXPECT_EQ(header.srcType, 1);
    SummaryDefinitionPage again;
    again.LoadFields(&filters, header.filterName);
    // Starts as the opposite of the expected value, so the check fails if LoadTuples leaves it
    // untouched.
    bool broken = true;
    ASSERT_TRUE(again.LoadTuples(&list, "daily", broken));
    EXPECT_FALSE(broken);
    ASSERT_EQ(again.Tuples().size(), 2u);
    EXPECT_EQ(again.Tuples()[0].name, "COUNT(Src, User)");
    EXPECT_EQ(again.Tuples()[1].name, "FIRST(3)([Filter Event])");

    // The filter lost fields: the tuple over a missing row is left out.
    GodNode fewer;
    // This filter keeps Src alone. COUNT(Src, User) lacks User and is dropped whole, while FIRST
    // stays because [Filter Event] does not come from the filter's fields. LoadTuples still
    // returns true and reports the loss through `broken`.
    fewer.make_vec();
    GodNode& f = fewer.push_back();
    f["Name"].set_str("(NoType)->fw");
    f["Data"].make_vec();
    GodNode& src = f["Data"].push_back();
    src["Name"].set_str("Src");
    src["Format"].set_int(3);
    SummaryDefinitionPage partial;
    partial.LoadFields(&fewer, "(NoType)->fw");
    ASSERT_TRUE(partial.LoadTuples(&list, "daily", broken));
    EXPECT_TRUE(broken);
    EXPECT_EQ(partial.Tuples().size(), 1u);

    EXPECT_FALSE(SummaryDefinitionPage::ReadHeader(&list, "missing", header));
    // An entry that exists but holds a number where the comment text belongs is refused like a
    // missing one.
    list["bad"]["comment"].set_int(3);
    EXPECT_FALSE(SummaryDefinitionPage::ReadHeader(&list, "bad", header));
}

}  // namespace

// A definition is made only where the profile may write, keeps the rights of its entry when it
// is saved again, and gives a new one its maker's level and the administrators'.
TEST(SummaryDefinitionPage, RightsOfTheDefinitions)
{
    GodTree root("superusers");
    GodNode& list = root["process"]["Summary_List"];
    list.make_smp();
    // The cast gives the braced list a single element type, as &root is a GodTree pointer and the
    // others are GodNode pointers. Level 1 is too low for a change; level 2, set further down,
    // allows it.
    for (GodNode* n : {static_cast<GodNode*>(&root), &root["process"], &list})
        n->rights()["ops"] = 1;
    EXPECT_EQ(SummaryChangeRefusal(root, "ops", "daily"),
              "Your profile \"ops\" does not allow changes to the summary \"daily\".");
    EXPECT_EQ(SummaryChangeRefusal(root, "superusers", "daily"), "");
    // An unsaved result names no summary: the list of summaries is named.
    EXPECT_EQ(SummaryChangeRefusal(root, "ops", ""), "Your profile \"ops\" does not allow changes to the summaries.");
    // "daily" does not exist yet, so the right on the list decides for it as well.
    list.rights()["ops"] = 2;
    EXPECT_EQ(SummaryChangeRefusal(root, "ops", ""), "");
    EXPECT_EQ(SummaryChangeRefusal(root, "ops", "daily"), "");

    GodNode filters;
    MakeFilters(filters);
    SummaryDefinitionPage page;
    page.LoadFields(&filters, "(NoType)->fw");
    std::vector<int> cleared;
    page.Add("COUNT", "10", {1}, cleared);
    page.Save(list, "daily", {"c", "(NoType)->fw", "", 1}, "ops");
    EXPECT_EQ(list["daily"].rights(), (GodNode::Rights{{"ops", 2}, {"superusers", 2}}));
    // The rights reach the nested nodes too, not just the definition's top entry.
    EXPECT_EQ(list["daily"]["tuple_list"][0]["function_name"].rights(), list["daily"].rights());
    list["daily"].rights()["ops"] = 1;  // an administrator took the Modify away
    EXPECT_NE(SummaryChangeRefusal(root, "ops", "daily"), "");
    // Saving over an existing entry must not raise "ops" back to 2, although the list itself still
    // grants it that level.
    page.Save(list, "daily", {"again", "(NoType)->fw", "", 1}, "superusers");
    EXPECT_EQ(list["daily"].rights(), (GodNode::Rights{{"ops", 1}, {"superusers", 2}}));
}
