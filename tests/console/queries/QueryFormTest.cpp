/*
 * Exercises the query form without any window: rows are added, moved and removed, and the form is
 * turned into a QueryDefinition and loaded back. ToDefinition and Load both take the installation
 * root, because file sources below it are stored as relative paths. Load also takes the
 * configuration tree, which it needs to look up collectors. FilterTypeOfLoaded is asked after
 * Load, since its answer depends on the source and statements just loaded.
 */
#include "common/config/GodNode.h"
#include "console/queries/QueryForm.h"
#include "tests/console/queries/QueryTestSupport.h"

#include <gtest/gtest.h>

using namespace query_test;

namespace {

QueryStatement Field(const char* field)
{
    return Stmt(0, field, 1, QOP_EQUAL, "1");
}

// Joins each relationship to its field, so one comparison shows both the row order and which row
// carries WHERE.
std::vector<std::string> Fields(const QueryForm& f)
{
    std::vector<std::string> out;
    for (const QueryStatement& s : f.Rows())
        out.push_back(std::string(QueryRelationshipName(s.relationship)) + " " + s.field);
    return out;
}

TEST(QueryForm, RowsMoveAndRemoveKeepingWhereFirst)
{
    QueryForm f;
    EXPECT_EQ(f.AddStatement("(NoType)->kv", Field("A")), "");
    EXPECT_EQ(f.AddStatement("(NoType)->kv2", Field("B")), "");
    EXPECT_EQ(f.AddStatement("(NoType)->kv", Field("C")), "");
    // AddStatement returns an empty string on success and the message on refusal, in which case no
    // row is added. "kv" and "kv2" may mix because both have the alias "(NoType)"; "web" does not
    // match it.
    EXPECT_EQ(f.AddStatement("web->access", Field("D")),
              "The signature for this filter differ from the one used with the statement(s)");
    EXPECT_EQ(Fields(f), (std::vector<std::string>{"WHERE A", "AND B", "AND C"}));
    EXPECT_EQ(QueryForm::Parameter(f.Rows()[1]), "(NoType)->kv2->B");
    f.SetRelationship(2, QREL_XOR);
    f.SetRelationship(0, QREL_OR);   // the first row stays WHERE
    EXPECT_TRUE(f.MoveDown(0));
    // Moving across the top swaps the relationships too: B takes WHERE and A takes AND, while the
    // XOR on C stays.
    EXPECT_EQ(Fields(f), (std::vector<std::string>{"WHERE B", "AND A", "XOR C"}));
    EXPECT_TRUE(f.MoveUp(1));
    EXPECT_EQ(Fields(f), (std::vector<std::string>{"WHERE A", "AND B", "XOR C"}));
    EXPECT_FALSE(f.MoveUp(0));
    EXPECT_FALSE(f.MoveDown(2));
    // B was "AND" and becomes "WHERE" once it is the first row.
    f.RemoveRow(0);
    EXPECT_EQ(Fields(f), (std::vector<std::string>{"WHERE B", "XOR C"}));
}

TEST(QueryForm, WriteAndLoadRoundTrip)
{
    QueryForm f;
    f.name = "Logins";
    f.method = QMETHOD_FIRST;
    f.occurrences = "12";
    f.sourceType = QSRC_FILE;
    EXPECT_FALSE(f.ToDefinition("/opt/t").has_value());   // no source selected
    f.sourceName = "/opt/t/logs/auth.log";
    f.AddStatement("(NoType)->kv", Field("A"));
    f.AddStatement("(NoType)->kv", Stmt(0, "Msg", 0, QOP_CONTAINS, "x"));
    f.SetOpening(1, 2);
    f.SetClosing(1, 2);
    const auto q = f.ToDefinition("/opt/t");
    ASSERT_TRUE(q.has_value());
    // The root "/opt/t" is replaced by "." and the slashes become backslashes, whatever the
    // platform; Load reverses both.
    EXPECT_EQ(q->source, "[FLE] .\\logs\\auth.log");
    EXPECT_EQ(q->rcount, 12);
    EXPECT_EQ(q->statements[1].opCount, 2);
    QueryForm g;
    // The tree is left empty: a file source loads without being listed in the configuration.
    GodNode root;
    root.make_smp();
    EXPECT_TRUE(g.Load("Logins", *q, "/opt/t", root));
    EXPECT_EQ(g.sourceName, "/opt/t/logs/auth.log");
    EXPECT_EQ(g.occurrences, "12");
    // Compares the complete definitions, so the parentheses and both statements must survive the
    // trip as well.
    EXPECT_EQ(g.ToDefinition("/opt/t"), q);

    // The file name is still set in the form, but an "any" source is written without it.
    f.sourceType = QSRC_ANY;
    EXPECT_EQ(f.ToDefinition("/opt/t")->source, "[ANY] ");
    f.occurrences = "";
    EXPECT_EQ(f.ToDefinition("/opt/t")->rcount, 0);
}

// A stored query names its source by a tag: the sources that the
// configuration does not hold are refused, and the filter type the form
// shows follows the source or, for a file, the first statement's alias.
TEST(QueryForm, LoadFindsTheSourceAndTheFilterTypeInTheConfiguration)
{
    GodNode root;
    root.make_smp();
    root["process"]["Collect_List"]["fw"]["Equipment"].set_str("gw1");
    root["process"]["Collect_List"]["plain"]["Equipment"].set_str("(UNDEFINED)");
    root["process"]["LogFile_List"]["auth"]["Equipment"].set_str("(UNDEFINED)");
    root["process"]["LogFile_List"]["web"]["Equipment"].set_str("gw1");
    root["environment"]["Admin_List"]["Firewall"]["AliasName"].set_str("fw");
    // The type of a source is found in steps: collector "fw" names equipment "gw1", whose
    // EquipType links to the node "Firewall". The alias entry below links to that same node, for
    // files that have no equipment.
    root["environment"]["Equip_List"]["gw1"]["EquipType"].set_link(root["environment"]["Admin_List"]["Firewall"]);
    root["environment"]["Alias_List"]["fw"].set_link(root["environment"]["Admin_List"]["Firewall"]);

    struct Case {
        const char* source;
        const char* alias;   // of the first statement
        bool known;
        int type;
        const char* name;
        const char* filterType;
    };
    // An unknown collector or tag makes Load return false and leaves a file source with no name,
    // but the log "gone" still loads, with an empty filter type. "(UNDEFINED)" equipment gives
    // "(NO TYPE)" for a log and nothing for a collector. For files the alias decides, and one that
    // is not found gives "(ALL TYPES)".
    const Case cases[] = {
        {"[COL] fw", "fw", true, QSRC_COLLECT, "fw", "Firewall"},
        {"[COL] plain", "fw", true, QSRC_COLLECT, "plain", ""},
        {"[COL] no_such_collect", "fw", false, QSRC_FILE, "", ""},
        {"[XYZ] something", "(NoType)", false, QSRC_FILE, "", ""},
        {"[LOG] auth", "fw", true, QSRC_LOG, "auth", "(NO TYPE)"},
        {"[LOG] web", "(NoType)", true, QSRC_LOG, "web", "Firewall"},
        {"[LOG] gone", "fw", true, QSRC_LOG, "gone", ""},
        {"[FLE] .\\a.log", "(NoType)", true, QSRC_FILE, "/opt/t/a.log", "(NO TYPE)"},
        {"[FLE] .\\a.log", "fw", true, QSRC_FILE, "/opt/t/a.log", "Firewall"},
        {"[FLE] .\\a.log", "unknown", true, QSRC_FILE, "/opt/t/a.log", "(ALL TYPES)"},
        {"[ANY] ", "fw", true, QSRC_ANY, "", ""},
    };
    for (const Case& c : cases) {
        QueryDefinition q;
        q.method = QMETHOD_LAST;
        q.rcount = 3;
        q.source = c.source;
        QueryStatement s = Field("A");
        s.equiptype = c.alias;
        s.logs = "kv";
        q.statements = {s};
        QueryForm f;
        EXPECT_EQ(f.Load("q", q, "/opt/t", root), c.known) << c.source;
        EXPECT_EQ(f.sourceType, c.type) << c.source;
        EXPECT_EQ(f.sourceName, c.name) << c.source;
        EXPECT_EQ(f.FilterTypeOfLoaded(root), c.filterType) << c.source << " " << c.alias;
        // Checked for the refused sources too: the method and the statement are loaded even when
        // Load returns false.
        EXPECT_EQ(f.method, QMETHOD_LAST);
        EXPECT_EQ(f.Count(), 1);
    }
}

} // namespace
