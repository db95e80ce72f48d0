#include "console/queries/QueryForm.h"
#include "tests/console/queries/QueryTestSupport.h"

#include <gtest/gtest.h>

using namespace query_test;

namespace {

QueryStatement Field(const char* field)
{
    return Stmt(0, field, 1, QOP_EQUAL, "1");
}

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
    EXPECT_EQ(f.AddStatement("web->access", Field("D")),
              "The signature for this filter differ from the one used with the statement(s)");
    EXPECT_EQ(Fields(f), (std::vector<std::string>{"WHERE A", "AND B", "AND C"}));
    EXPECT_EQ(QueryForm::Parameter(f.Rows()[1]), "(NoType)->kv2->B");
    f.SetRelationship(2, QREL_XOR);
    f.SetRelationship(0, QREL_OR);   // the first row stays WHERE
    EXPECT_TRUE(f.MoveDown(0));
    EXPECT_EQ(Fields(f), (std::vector<std::string>{"WHERE B", "AND A", "XOR C"}));
    EXPECT_TRUE(f.MoveUp(1));
    EXPECT_EQ(Fields(f), (std::vector<std::string>{"WHERE A", "AND B", "XOR C"}));
    EXPECT_FALSE(f.MoveUp(0));
    EXPECT_FALSE(f.MoveDown(2));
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
    EXPECT_EQ(q->source, "[FLE] .\\logs\\auth.log");
    EXPECT_EQ(q->rcount, 12);
    EXPECT_EQ(q->statements[1].opCount, 2);
    QueryForm g;
    g.Load("Logins", *q, "/opt/t");
    EXPECT_EQ(g.sourceName, "/opt/t/logs/auth.log");
    EXPECT_EQ(g.occurrences, "12");
    EXPECT_EQ(g.ToDefinition("/opt/t"), q);

    f.sourceType = QSRC_ANY;
    EXPECT_EQ(f.ToDefinition("/opt/t")->source, "[ANY] ");
    f.occurrences = "";
    EXPECT_EQ(f.ToDefinition("/opt/t")->rcount, 0);
}

} // namespace
