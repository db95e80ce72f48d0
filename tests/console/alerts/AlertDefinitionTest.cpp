// The stored form of alerts and actions: defaults of readers, the keys an
// action copy keeps by its type, rule names and action names.

#include "common/config/GodNode.h"
#include "common/platform/NameCheck.h"
#include "console/alerts/AlertDefinition.h"

#include <gtest/gtest.h>

namespace {

// Checks the stored form of alerts and actions by building nodes in memory and passing them
// through the writer, the readers and the validity checks. A definition is written and read back,
// then a sparse node is read to show which values the reader supplies itself. The remaining tests
// cover splitting rule names, the characters allowed in action names and the keys a stored action
// needs for its type.
TEST(AlertDefinitionForm, WrittenAlertReadsBackAndReadersFillDefaults)
{
    AlertDefinition d;
    d.source = "[FLE] .\\logs\\auth.log";
    d.status = "On";
    d.comment = "root logins";
    AlertRuleEntry r;
    r.name = "(NoType)->sshd->User";
    r.type = 0;
    r.arg1 = "root";
    d.rules.push_back(r);
    // The same entry is reused, so the second rule keeps the name, type and first argument of the
    // first one.
    r.oper = ARO_AND;
    r.opc = 1;
    r.cpc = 1;
    r.fun = "COUNT";
    r.cond = RC_BETWEEN;
    r.arg2 = "9";
    d.rules.push_back(r);
    AlertActionCopy cmd;
    cmd.name = "page";
    cmd.type = AT_COMMAND;
    cmd.path = "/usr/bin/logger";
    cmd.params = "-t tess";
    // Set on purpose for a command: the copy is written with the keys of its type, so this one
    // must not appear.
    cmd.email = "ignored@example.org";
    d.actions.push_back(cmd);
    GodTree tree("superusers");
    WriteAlertDefinition(tree["a"], d);
    const GodNode& copy = tree["a"]["actions"][0];
    EXPECT_TRUE(copy.has_key("path"));
    EXPECT_TRUE(copy.has_key("params"));
    EXPECT_FALSE(copy.has_key("wait"));
    EXPECT_FALSE(copy.has_key("email"));
    const AlertDefinition back = ReadAlertDefinition(tree["a"]);
    EXPECT_EQ(back.source, d.source);
    EXPECT_EQ(back.status, "On");
    ASSERT_EQ(back.rules.size(), 2u);
    EXPECT_EQ(back.rules[1].fun, "COUNT");
    EXPECT_EQ(back.rules[1].arg2, "9");
    EXPECT_EQ(back.rules[1].opc, 1);
    ASSERT_EQ(back.actions.size(), 1u);
    EXPECT_EQ(back.actions[0].params, "-t tess");

    GodTree bare("superusers");
    // A rule with nothing but a name, in an alert without status or source, leaves the rest to the
    // reader's defaults.
    bare["b"]["rules"].push_back()["name"].set_str("x");
    const AlertDefinition old = ReadAlertDefinition(bare["b"]);
    EXPECT_EQ(old.status, "Off");
    // The default source keeps the blank after the bracket.
    EXPECT_EQ(old.source, "[ANY] ");
    EXPECT_EQ(old.rules[0].fun, "VALUE");
    EXPECT_EQ(old.rules[0].type, -1);
}

TEST(AlertDefinitionForm, RuleNamesSplitAtTheFirstTwoArrows)
{
    std::string type, format, field;
    ASSERT_TRUE(SplitRuleName("Firewall->Firewall->cisco->src", type, format, field));
    EXPECT_EQ(type, "Firewall");
    // The format part keeps the type in front of it, and arrows after the second belong to the
    // field. A name with a single arrow has no field part and is refused.
    EXPECT_EQ(format, "Firewall->Firewall");
    EXPECT_EQ(field, "cisco->src");
    EXPECT_FALSE(SplitRuleName("(NoType)->field", type, format, field));
}

TEST(AlertDefinitionForm, ActionNamesAndValidity)
{
    // The action name rule: the entry names of NameCheck, é as a Latin-1 byte or in UTF-8.
    EXPECT_TRUE(IsNameText("Mail ops-team_1=", NameKind::Entry));
    // The single byte E9 and the two-byte form below are both accepted as the same letter.
    EXPECT_TRUE(IsNameText("caf\xE9", NameKind::Entry));
    EXPECT_FALSE(IsNameText("", NameKind::Entry));
    EXPECT_FALSE(IsNameText("a/b", NameKind::Entry));
    EXPECT_TRUE(IsNameText("caf\xC3\xA9", NameKind::Entry));
    GodTree a("superusers");
    a["type"].set_int(AT_NET_SEND);
    // The type alone is not enough: a net send becomes valid once it has a host, and a popup with
    // a title still needs its message.
    EXPECT_FALSE(IsValidStoredAction(a));
    a["host"].set_str("pc1");
    EXPECT_TRUE(IsValidStoredAction(a));
    GodTree p("superusers");
    p["type"].set_int(AT_POPUP);
    p["title"].set_str("t");
    EXPECT_FALSE(IsValidStoredAction(p));
    p["message"].set_str("m");
    EXPECT_TRUE(IsValidStoredAction(p));
    EXPECT_EQ(ActionTypeName(AT_POPUP), "PopUp");
    EXPECT_EQ(RuleConditionWord(RC_NOT_BETWEEN), "NOT BETWEEN");
}

} // namespace
