/*
 * Checks how a query definition is stored in a GodNode tree and read back, and the small text
 * helpers around it. One sample with three statements is written, read and compared as a whole,
 * then written again in a shorter form over the same node. The other tests cover absent keys, the
 * tag in front of a source name, and the lookups between operator codes, names and parentheses.
 */
#include "common/config/GodNode.h"
#include "console/queries/QueryDefinition.h"

#include <gtest/gtest.h>

namespace {

QueryDefinition Sample()
{
    QueryDefinition q;
    q.method = QMETHOD_FIRST;
    q.rcount = 3;
    q.source = "[FLE] .\\logs\\auth.log";
    QueryStatement a;
    a.equiptype = "(NoType)";
    a.logs = "sshd";
    a.field = "Host";
    a.fieldtype = 0;
    a.op = QOP_EQUAL;
    a.operand1 = kDataFromFile;
    a.operand2 = "/tmp/hosts.txt";
    // Each statement starts as a copy of the one before, so b keeps the alias and log of a, and c
    // also keeps the field "Program" from b.
    QueryStatement b = a;
    b.relationship = QREL_AND;
    b.opCount = 2;
    b.field = "Program";
    b.op = QOP_CONTAINS;
    b.operand1 = "sshd é";
    b.operand2.clear();
    QueryStatement c = b;
    c.relationship = QREL_OR;
    c.opCount = 0;
    c.cpCount = 2;
    c.fieldtype = 3;
    c.op = QOP_BETWEEN;
    c.operand1 = "10.0.0.1";
    c.operand2 = "10.0.0.9";
    q.statements = {a, b, c};
    return q;
}

TEST(QueryDefinition, NodeRoundTrip)
{
    const QueryDefinition q = Sample();
    GodNode node;
    // A key that is not part of the definition, set first to show that writing leaves it alone.
    node["name"].set_str("kept");
    WriteQueryDefinition(q, node);
    EXPECT_EQ(node["scount"].int_value(), 3);
    EXPECT_EQ(node["statements"][1]["Logs"].str_value(), "sshd");
    EXPECT_EQ(node["name"].str_value(), "kept");
    EXPECT_EQ(ReadQueryDefinition(node), q);
    // Writing again replaces the statements instead of adding to them.
    QueryDefinition shorter = q;
    // Going from three statements to two would expose a third one left over from the first write.
    shorter.statements.pop_back();
    WriteQueryDefinition(shorter, node);
    EXPECT_EQ(ReadQueryDefinition(node), shorter);
    EXPECT_EQ(node["scount"].int_value(), 2);
}

TEST(QueryDefinition, MissingKeysReadAsEmpty)
{
    GodNode node;
    node["source"].set_str("[ANY] ");
    const QueryDefinition q = ReadQueryDefinition(node);
    EXPECT_EQ(q.rcount, 0);
    EXPECT_TRUE(q.statements.empty());
    EXPECT_EQ(q.source, "[ANY] ");
}

TEST(QueryDefinition, SourceSpecs)
{
    // The tag takes six characters, the space included: "/var/log/x" loses "/var/l" and leaves
    // "og/x". "[FLE]" lacks the space, so its letters are read but its kind is Other.
    struct Case { const char* text; SourceKind kind; const char* name; const char* letters; } cases[] = {
        {"[ANY] ", SourceKind::Any, "", "ANY"},
        {"[LOG] web", SourceKind::Log, "web", "LOG"},
        {"[FLE] /var/log/syslog", SourceKind::File, "/var/log/syslog", "FLE"},
        {"[COL] live", SourceKind::Collect, "live", "COL"},
        {"[FLE]", SourceKind::Other, "", "FLE"},
        {"", SourceKind::Other, "", ""},
        {"/var/log/x", SourceKind::Other, "og/x", ""},
    };
    for (const Case& c : cases) {
        const SourceSpec s = SourceSpec::Parse(c.text);
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.name, c.name) << c.text;
        EXPECT_EQ(s.TypeLetters(), c.letters) << c.text;
        // Text() must give back the exact input, even for a source that was not recognised.
        EXPECT_EQ(s.Text(), c.text);
    }
    EXPECT_EQ(SourceSpec::TagOfType("FILE"), "[FLE] ");
    EXPECT_EQ(SourceSpec::TagOfType("COLLECT"), "[COL] ");
    EXPECT_EQ(SourceSpec::TagOfType("LOG"), "[LOG] ");
    EXPECT_EQ(SourceSpec::TagOfType("ANY"), "");
}

TEST(QueryDefinition, Tables)
{
    EXPECT_STREQ(QueryOperatorName(QOP_NOT_BETWEEN), "NOT BETWEEN");
    EXPECT_EQ(QueryOperatorCode("IPMASK"), QOP_IPMASK);
    EXPECT_EQ(QueryOperatorCode("like"), -1);
    // A code outside the table gives an empty string, not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(QueryOperatorName(13), "");
    EXPECT_STREQ(QueryRelationshipName(QREL_XOR), "XOR");
    EXPECT_EQ(OpeningParentheses(3), "(((");
    EXPECT_EQ(ClosingParentheses(0), "");
    EXPECT_EQ(ClosingParentheses(5), ")))))");
}

} // namespace
