// What a snapshot of the alerts tells a run before its first line: whether
// an alert is switched on, and whether one of those has a rule (an alert
// without rules never holds, so a run without such an alert checks no line).

#include "AlertTestSupport.h"

#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertSnapshot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

// Rule tables leave the operands they do not use out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace alerts_test;

namespace {

RuleSpec Is1(int oper, const char* field)
{
    return {oper, 0, "VALUE", std::string("(NoType)->fmt->") + field, 0, RC_EQUAL, "1", "", 0};
}

struct SnapshotCase {
    const char* what;
    std::function<void(GodNode& alerts)> fill;
    bool active;
    bool mayHold;
};

class SnapshotTable : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotTable, ActiveAndMayHold)
{
    const SnapshotCase& c = GetParam();
    AlertSnapshot s;
    auto tree = std::make_shared<GodTree>("superusers");
    c.fill(*tree);
    s.alerts = tree;
    EXPECT_EQ(s.HasActiveAlerts(), c.active);
    EXPECT_EQ(s.MayHold(), c.mayHold);
}

INSTANTIATE_TEST_SUITE_P(
    Alerts, SnapshotTable,
    ::testing::Values(
        SnapshotCase{"none", [](GodNode&) {}, false, false},
        SnapshotCase{"on, no rules", [](GodNode& t) { AddAlert(t, "a"); }, true, false},
        SnapshotCase{"on, empty rule list",
                     [](GodNode& t) { AddAlert(t, "a")["rules"].make_vec(); }, true, false},
        SnapshotCase{"off, with a rule", [](GodNode& t) { AddRule(AddAlert(t, "a", "[ANY] ", "Off"), Is1(0, "x")); },
                     false, false},
        SnapshotCase{"on in another case, with a rule",
                     [](GodNode& t) { AddRule(AddAlert(t, "a", "[ANY] ", "on"), Is1(0, "x")); }, false, false},
        SnapshotCase{"on with a rule beside one without",
                     [](GodNode& t) {
                         AddAlert(t, "a");
                         AddRule(AddAlert(t, "b"), Is1(0, "x"));
                     },
                     true, true}),
    [](const ::testing::TestParamInfo<SnapshotCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
