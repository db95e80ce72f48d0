// The alert engine: rule evaluation, sources, parentheses, functions, actions
// and the alert log entries of firing alerts.

#include "AlertTestSupport.h"

#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertLog.h"
#include "common/logformat/LineSplitter.h"
#include "console/results/TextCut.h"

#include <gtest/gtest.h>

#include <tuple>

// Rule tables leave the operands they do not use out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace alerts_test;

namespace {

// Checks the alert engine from end to end. A test fills an in-memory tree with alerts, rules and
// actions, hands a snapshot of it to a real engine, feeds it prepared lines, and compares what
// lands in the alert log file or in the recording alerter. The engine lives in an inner scope or
// in a helper function, so it is gone before the log is read back. Two table-driven suites cover
// single rules and rules joined by parentheses. The fixture tests that follow cover counting, cut
// values, sources, actions and merging.
const std::string kField = "(NoType)->fmt->f";

struct EngineFixture : ::testing::Test {
    std::filesystem::path folder = TempFolder("engine");
    std::shared_ptr<GodTree> tree = std::make_shared<GodTree>("superusers");
    // A fixture member, so it outlives the engines, which the tests build as locals, and can still
    // be read after they are gone.
    RecordingAlerter alerter;

    // The snapshot shares the tree instead of copying it. The tests finish adding alerts, rules
    // and actions before they build an engine from it; keep that order.
    AlertSnapshot Snapshot()
    {
        AlertSnapshot s;
        s.alerts = tree;
        // Entries() and the tests that look at the file directly spell out this same path, so the
        // places must change together.
        s.logPath = folder / "Alerts" / "Alerts.log";
        // SourcesStatusAndTheLineEvent relies on this folder: its source ".\logs\b.log" has to
        // match "/opt/tess/logs/b.log".
        s.installPath = "/opt/tess";
        return s;
    }
    // Reads the log back from disk in the order written. Call it after the engine's scope has
    // closed, as the tests here do.
    std::vector<AlertLogEntry> Entries()
    {
        std::vector<AlertLogEntry> out;
        auto log = AlertLog::Open(folder / "Alerts" / "Alerts.log");
        for (int64_t i = 0; i < log->GetCount(); ++i) {
            AlertLogEntry e;
            // A failed read is reported but does not stop the loop, and the entry is still pushed,
            // so the size of the result stays equal to GetCount().
            EXPECT_TRUE(log->Read(i, e));
            out.push_back(e);
        }
        return out;
    }
    // Runs after the test body, when the engines and log readers, all locals, no longer exist.
    ~EngineFixture() override { std::filesystem::remove_all(folder); }
};

// One alert with one rule and one No Action; whether it holds for one line.
struct OneRuleCase {
    // Printed when a check fails, because the test's own name carries only the row's index.
    const char* what;
    // Filled by position: joining operator, opening parentheses, function, field name, type,
    // condition, two operands, closing parentheses. The rows leave the field name empty and the
    // test sets it.
    RuleSpec rule;
    // The format of the field in the line. It is separate from the type in the rule: the "no type"
    // row pairs type -1 with format 0.
    int format;
    std::string text;
    // The 32-bit word that goes with the text. Where the text does not fit, the word sits at a
    // limit, such as INT32_MAX for 3000000000, so those rows show that the engine goes by the
    // text.
    int32_t value;
    bool holds;
    std::string value_text;   // "" : not checked
};

class OneRule : public EngineFixture, public ::testing::WithParamInterface<OneRuleCase> {};

TEST_P(OneRule, HoldsAsTheTableSays)
{
    const OneRuleCase& c = GetParam();
    GodNode& a = AddAlert(*tree, "A");
    RuleSpec r = c.rule;
    // The row is const, so a copy gets the field name. It must name the format and the field "f"
    // that the line below carries.
    r.name = kField;
    AddRule(a, r);
    // Needed even though it does nothing: an alert without actions writes no log entry, and the
    // entry is how this test sees that the rule held.
    AddAction(a, "log", AT_NO_ACTION);
    {
        AlertEngine engine(Snapshot());
        TestLine line;
        line.Add("f", c.format, c.text, c.value);
        line.Check(engine);
    }
    const auto entries = Entries();
    // Fatal on purpose, since entries[0] is read next and must exist.
    ASSERT_EQ(entries.size(), c.holds ? 1u : 0u) << c.what;
    if (c.holds && !c.value_text.empty()) {
        EXPECT_EQ(entries[0].value, c.value_text) << c.what;
    }
}

const uint32_t kIp192 = (192u << 24) | (168u << 16) | (1u << 8) | 1u;

// Some rules the rows fix: text comparisons ignore case, BETWEEN includes its limits (20 lies in
// 10 to 20), and an octet of 255 in an IPMASK operand accepts the 1 in 192.168.1.1. A function
// name the engine does not know, "myfun", gives 0, and an empty field makes even VALUE = "" false.
// 3000000000 does not fire MAX < 0 because it is taken as a positive number, while -2147483648
// does, although its word is also a limit.
INSTANTIATE_TEST_SUITE_P(
    Table, OneRule,
    ::testing::Values(
        OneRuleCase{"VALUE = ignores case", {0, 0, "VALUE", "", 0, RC_EQUAL, "ROOT"}, 0, "root", 0, true,
                    "VALUE(f) = root"},
        OneRuleCase{"VALUE # same text", {0, 0, "VALUE", "", 0, RC_DIFFERENT, "root"}, 0, "Root", 0, false, ""},
        OneRuleCase{"CONTAINS", {0, 0, "VALUE", "", 0, RC_CONTAINS, "fail"}, 0, "Auth FAILED now", 0, true, ""},
        OneRuleCase{"MISSES", {0, 0, "VALUE", "", 0, RC_MISSES, "fail"}, 0, "Auth FAILED now", 0, false, ""},
        OneRuleCase{"STARTS WITH", {0, 0, "VALUE", "", 0, RC_STARTS_WITH, "auth"}, 0, "Auth x", 0, true, ""},
        OneRuleCase{"STARTS WITH elsewhere", {0, 0, "VALUE", "", 0, RC_STARTS_WITH, "x"}, 0, "Auth x", 0, false, ""},
        OneRuleCase{"ENDS WITH", {0, 0, "VALUE", "", 0, RC_ENDS_WITH, "d"}, 0, "word", 0, true, ""},
        OneRuleCase{"ENDS WITH at the end, though it occurs earlier", {0, 0, "VALUE", "", 0, RC_ENDS_WITH, "ab"}, 0,
                    "abab", 0, true, ""},
        OneRuleCase{"ENDS WITH elsewhere", {0, 0, "VALUE", "", 0, RC_ENDS_WITH, "ba"}, 0, "abab", 0, false, ""},
        OneRuleCase{"fixed string compares texts", {0, 0, "VALUE", "", 20, RC_EQUAL, "abc"}, 20, "ABC", 0, true,
                    "VALUE(f) = ABC"},
        OneRuleCase{"event compares texts", {0, 0, "VALUE", "", 21, RC_GREATER, "b"}, 21, "c", 0, true, ""},
        OneRuleCase{"no type compares texts", {0, 0, "VALUE", "", -1, RC_EQUAL, "x1"}, 0, "X1", 7, true, ""},
        OneRuleCase{"decimal >", {0, 0, "VALUE", "", 1, RC_GREATER, "10"}, 1, "11", 11, true, "VALUE(f) = 11"},
        OneRuleCase{"decimal BETWEEN", {0, 0, "VALUE", "", 1, RC_BETWEEN, "10", "20"}, 1, "20", 20, true, ""},
        OneRuleCase{"decimal NOT BETWEEN", {0, 0, "VALUE", "", 1, RC_NOT_BETWEEN, "10", "20"}, 1, "15", 15, false,
                    ""},
        OneRuleCase{"IP > in address order", {0, 0, "VALUE", "", 3, RC_GREATER, "10.0.0.1"}, 3, "192.168.1.1",
                    static_cast<int32_t>(kIp192), true, ""},
        OneRuleCase{"decimal below 0", {0, 0, "VALUE", "", 1, RC_LESS, "0"}, 1, "-5", -5, true, ""},
        OneRuleCase{"IPMASK", {0, 0, "VALUE", "", 3, RC_IPMASK, "192.168.255.255"}, 3, "192.168.1.1",
                    static_cast<int32_t>(kIp192), true, "VALUE(f) = 192.168.1.1"},
        OneRuleCase{"IPMASK other net", {0, 0, "VALUE", "", 3, RC_IPMASK, "10.255.255.255"}, 3, "192.168.1.1",
                    static_cast<int32_t>(kIp192), false, ""},
        OneRuleCase{"user function compares 0", {0, 0, "myfun", "", 1, RC_EQUAL, "0"}, 1, "5", 5, true,
                    "myfun(f) = 0"},
        OneRuleCase{"LENGTH reads a decimal argument", {0, 0, "LENGTH", "", 0, RC_EQUAL, "5"}, 0, "hello", 0, true,
                    "LENGTH(f) = 5"},
        OneRuleCase{"SUM compares as a number", {0, 0, "SUM", "", 1, RC_GREATER, "2.25"}, 1, "3", 3, true,
                    "SUM(f) = 3"},
        OneRuleCase{"AVERAGE below", {0, 0, "AVERAGE", "", 1, RC_LESS, "2.5"}, 1, "2", 2, true,
                    "AVERAGE(f) = 2"},
        OneRuleCase{"ROOT prints a real", {0, 0, "ROOT", "", 1, RC_GREATER, "1"}, 1, "2", 2, true,
                    "ROOT(f) = 1.4142135623731"},
        OneRuleCase{"absent field gives false", {0, 0, "VALUE", "", 0, RC_EQUAL, ""}, 0, "", 0, false, ""},
        // The words of the marks are values the log holds.
        OneRuleCase{"MAX of decimal -2147483648", {0, 0, "MAX", "", 1, RC_LESS, "0"}, 1, "-2147483648", INT32_MIN,
                    true, "MAX(f) = -2147483648"},
        OneRuleCase{"MAX of decimal 3000000000, out of range", {0, 0, "MAX", "", 1, RC_LESS, "0"}, 1, "3000000000",
                    INT32_MAX, false, ""},
        OneRuleCase{"MAX of hexadecimal ffffffff", {0, 0, "MAX", "", 2, RC_GREATER, "7fffffff"}, 2, "ffffffff",
                    -1, true, ""},
        // A value past 32 bits is taken as the log holds it, and shown so.
        OneRuleCase{"MAX of hexadecimal 1ffffffff", {0, 0, "MAX", "", 2, RC_GREATER, "7fffffff"}, 2,
                    "1ffffffff", -1, true, "MAX(f) = 1ffffffff"},
        OneRuleCase{"SUM of decimal -2147483648", {0, 0, "SUM", "", 1, RC_LESS, "0"}, 1, "-2147483648", INT32_MIN,
                    true, ""}));

TEST_F(EngineFixture, CountHoldsFromTheFourthLineOfTheSameValueAndBetweenCountsOnce)
{
    GodNode& a = AddAlert(*tree, "count");
    AddRule(a, {0, 0, "COUNT", kField, 0, RC_GREATER, "3"});
    AddAction(a, "log", AT_NO_ACTION);
    GodNode& b = AddAlert(*tree, "between");
    // Equal limits make BETWEEN mean exactly 2, so the alert fires once and stays quiet as the
    // tally grows.
    AddRule(b, {0, 0, "COUNT", kField, 0, RC_BETWEEN, "2", "2"});
    AddAction(b, "log", AT_NO_ACTION);
    {
        AlertEngine engine(Snapshot());
        for (int i = 1; i <= 6; ++i) {
            TestLine line;
            line.lineNumber = i;
            line.Add("f", 0, i == 3 ? "other" : "same");
            line.Check(engine);
        }
    }
    std::vector<std::pair<std::string, int>> fired;
    for (const auto& e : Entries())
        fired.push_back({e.alert, e.lineNumber});
    // "same" on lines 1, 2, 4, 5, 6: its second line (2) is COUNT 2, its fourth (5) COUNT 4.
    const std::vector<std::pair<std::string, int>> expected = {{"between", 2}, {"count", 5}, {"count", 6}};
    // The order counts too: entries are expected in the order of the lines that fired them.
    EXPECT_EQ(fired, expected);
}

// Rules over three fields a, b, c (text fields; "1" true, "0" false with
// VALUE = "1"), with parentheses; COUNT rules tell whether they were evaluated.
struct GroupCase {
    const char* what;
    std::vector<RuleSpec> rules;
    // The texts of the three fields on the single line that is checked.
    std::string a, b, c;
    bool holds;
};

class Groups : public EngineFixture, public ::testing::WithParamInterface<GroupCase> {};

// Builds the rule VALUE(field) = "1". The operator joins it to what came before: 0 for the first
// rule, then 1 AND, 2 OR, 3 XOR. opc counts the parentheses opened before the rule and cpc those
// closed after it, so Is1(1, "b", 1) followed by Is1(2, "c", 0, 1) reads AND (b OR c).
RuleSpec Is1(int oper, const char* field, int opc = 0, int cpc = 0)
{
    return {oper, opc, "VALUE", std::string("(NoType)->fmt->") + field, 0, RC_EQUAL, "1", "", cpc};
}

TEST_P(Groups, CombineAsSpecified)
{
    const GroupCase& c = GetParam();
    GodNode& a = AddAlert(*tree, "G");
    for (const RuleSpec& r : c.rules)
        AddRule(a, r);
    AddAction(a, "log", AT_NO_ACTION);
    {
        AlertEngine engine(Snapshot());
        TestLine line;
        // The line carries a, b and c and nothing else, which is what makes "zz" in the table an
        // absent field.
        line.Add("a", 0, c.a).Add("b", 0, c.b).Add("c", 0, c.c);
        line.Check(engine);
    }
    EXPECT_EQ(Entries().size(), c.holds ? 1u : 0u) << c.what;
}

// Some results differ from plain logic. With a and b both 1, A XOR B is false, but A XOR (B) fires
// because the group's own value stands. A rule on an absent field leaves the result so far
// unchanged, so A AND zz is true when A is. A rule for another format counts as false, yet its
// parenthesis still opens: 1 AND (false OR 1) fires.
INSTANTIATE_TEST_SUITE_P(
    Table, Groups,
    ::testing::Values(
        GroupCase{"IF A AND B", {Is1(0, "a"), Is1(1, "b")}, "1", "0", "0", false},
        GroupCase{"IF A OR B", {Is1(0, "a"), Is1(2, "b")}, "0", "1", "0", true},
        GroupCase{"IF A XOR B", {Is1(0, "a"), Is1(3, "b")}, "1", "1", "0", false},
        GroupCase{"A AND (B OR C)", {Is1(0, "a"), Is1(1, "b", 1), Is1(2, "c", 0, 1)}, "1", "0", "1", true},
        GroupCase{"A AND (B OR C), A false", {Is1(0, "a"), Is1(1, "b", 1), Is1(2, "c", 0, 1)}, "0", "1", "1", false},
        GroupCase{"A XOR (B) gives B alone", {Is1(0, "a"), Is1(3, "b", 1, 1)}, "1", "1", "0", true},
        GroupCase{"A AND (B), A false, skips B", {Is1(0, "a"), Is1(1, "b", 1, 1)}, "0", "1", "0", false},
        GroupCase{"(A OR B) AND C", {Is1(0, "a", 1), Is1(2, "b", 0, 1), Is1(1, "c")}, "0", "1", "1", true},
        GroupCase{"absent field takes the last value", {Is1(0, "a"), Is1(1, "zz")}, "1", "0", "0", true},
        GroupCase{"a ')' at depth 0 is ignored", {Is1(0, "a", 0, 2), Is1(1, "b")}, "1", "1", "0", true},
        GroupCase{"seven levels deep", {Is1(0, "a", 7), Is1(1, "b", 0, 7), Is1(1, "c")}, "1", "1", "1", true},
        GroupCase{"seven levels deep, false inside", {Is1(0, "a", 7), Is1(1, "b", 0, 7), Is1(1, "c")}, "1", "0",
                  "1", false},
        GroupCase{"another format is false and keeps the depth",
                  {Is1(0, "a"), {1, 1, "VALUE", "(NoType)->other->b", 0, RC_EQUAL, "1"}, Is1(2, "c", 0, 1)}, "1",
                  "1", "1", true}));

// The format "(NoType)->fmt" whose one field "path" is the second word of lines split at blanks.
struct PathFormat {
    FieldDef path;
    LogFormat format;
    PathFormat()
    {
        std::strcpy(path.Name, "path");
        // Words are split at blanks, so "GET /pesc HTTP" gives "/pesc".
        path.WordNumber = 2;
        path.BaseWordNum = 'b';
        path.WordCount = 1;
        // The format points to the field and does not hold it, so both must live equally long;
        // keeping them in one struct ensures that.
        format.head = &path;
        std::strcpy(format.Name, "(NoType)->fmt");
        std::strcpy(format.WordSeparators, " ");
    }
    // A copy's format.head would still point to the path member of the original, and would dangle
    // once the original is gone.
    PathFormat(const PathFormat&) = delete;
    PathFormat& operator=(const PathFormat&) = delete;
};

// The lines "GET <value> HTTP" of /logs/a.log, numbered from 1, each split by `format` and
// checked by one engine, which ends before the call returns.
void CheckPathLines(const AlertSnapshot& snapshot, LogFormat& format, const std::vector<std::string>& values)
{
    AlertEngine engine(snapshot);
    int number = 0;
    for (const std::string& value : values) {
        std::string line = "GET " + value + " HTTP";
        // A new result for each line, so nothing from an earlier split carries over.
        auto parsed = std::make_unique<ParsedLine>();
        parsed->event.moduleName = "Filters";
        // Has to agree with the format part of the rules' field names, "(NoType)->fmt". A line
        // without an item name is not looked at by the engine.
        parsed->event.itemName = format.Name;
        parsed->event.sourceText = "[FLE] /logs/a.log";
        parsed->event.lineNumber = ++number;
        const int result = applyFilter(&format, line.data(), static_cast<int>(line.size()), parsed.get());
        // A fatal failure leaves only this helper, not the test that called it. That is why the
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(result, 1);
        engine.CheckEvent(&format, line.data(), static_cast<int>(line.size()), result, parsed.get());
    }
}

// A text value the split cut at a control byte is written in the value text
// as a capture keeps it: its start, the mark "…" and the digest of what a
// person reads there, so that two values that differ after the cut read
// apart, and COUNT counts them apart (from each other and from the whole
// value before the byte), as a summary does; the rule still compares the
// value as split, and a value that ends where a blank follows has no mark.
TEST_F(EngineFixture, ValuesCutAtAControlByteAreWrittenAndCountedApart)
{
    GodNode& a = AddAlert(*tree, "path");
    // Equality with the short text fires for all four lines, since the split ends the field at the
    // escape byte.
    AddRule(a, {0, 0, "VALUE", "(NoType)->fmt->path", FF_VARIABLE_STRING, RC_EQUAL, "/pesc"});
    AddAction(a, "log", AT_NO_ACTION);
    GodNode& twice = AddAlert(*tree, "twice");
    AddRule(twice, {0, 0, "COUNT", "(NoType)->fmt->path", FF_VARIABLE_STRING, RC_GREATER, "1"});
    AddAction(twice, "log", AT_NO_ACTION);
    PathFormat f;
    // The literal is broken after \x07 because "b" and "e" are hexadecimal digits and would be
    // read as part of the escape. \x1b needs no break, as "[" ends it.
    const std::string red = "/pesc\x1b[31mred\x07" "bel", green = "/pesc\x1b[32mred";
    ASSERT_NO_FATAL_FAILURE(CheckPathLines(Snapshot(), f.format, {red, green, "/pesc", red}));
    // The three bytes are "…" in UTF-8. The digest is taken from the whole value, not from the
    // part before the cut, which is the same for red and green.
    const std::string redKept = "/pesc\xE2\x80\xA6" + CutDigestText(red);
    const std::string greenKept = "/pesc\xE2\x80\xA6" + CutDigestText(green);
    // Guards the comparison below: with equal digests the two values could not be told apart in
    // the log.
    ASSERT_NE(redKept, greenKept);
    std::vector<std::tuple<std::string, int, std::string>> fired;
    for (const auto& e : Entries())
        fired.emplace_back(e.alert, e.lineNumber, e.value);
    // Only the red value comes twice: COUNT holds on its second line alone.
    const std::vector<std::tuple<std::string, int, std::string>> expected = {
        {"path", 1, "VALUE(path) = " + redKept},
        {"path", 2, "VALUE(path) = " + greenKept},
        {"path", 3, "VALUE(path) = /pesc"},
        {"path", 4, "VALUE(path) = " + redKept},
        {"twice", 4, "COUNT(path) = 2"},
    };
    EXPECT_EQ(fired, expected);
}

// The alert log holds whole values: a 310-byte path as it is, and a path an escape byte cuts
// after 300 bytes as those 300 bytes followed by the mark and digest it is counted by (not the
// start a result's dictionary keeps of it).
TEST_F(EngineFixture, TheLogHoldsWholeValues)
{
    GodNode& a = AddAlert(*tree, "path");
    // STARTS WITH lets one rule fire for both long values.
    AddRule(a, {0, 0, "VALUE", "(NoType)->fmt->path", FF_VARIABLE_STRING, RC_STARTS_WITH, "/app"});
    AddAction(a, "log", AT_NO_ACTION);
    PathFormat f;
    const std::string plain = "/app/" + std::string(305, 'y');
    // "/app/" is 5 bytes and the filler 295, so the escape byte sits at offset 300, and substr(0,
    // 300) below is exactly the part before it.
    const std::string escaped = "/app/" + std::string(295, 'e') + "\x1b[0mtail";
    ASSERT_NO_FATAL_FAILURE(CheckPathLines(Snapshot(), f.format, {plain, escaped}));
    std::vector<std::string> values;
    for (const auto& e : Entries())
        values.push_back(e.value);
    const std::vector<std::string> expected = {
        "VALUE(path) = " + plain,
        "VALUE(path) = " + escaped.substr(0, 300) + "\xE2\x80\xA6" + CutDigestText(escaped)};
    EXPECT_EQ(values, expected);
}

TEST_F(EngineFixture, SkippedGroupDoesNotFeedItsFunctions)
{
    // A false: neither B nor C is evaluated, so their COUNTs do not see the line.
    GodNode& a = AddAlert(*tree, "skip");
    AddRule(a, Is1(0, "a"));
    // Together with the next rule this reads A AND (COUNT(b) > 0 OR COUNT(c) > 0). Any counted
    // line satisfies the conditions, so only the number in the value text can show whether the
    // first line was counted; it would then be 2.
    AddRule(a, {1, 1, "COUNT", "(NoType)->fmt->b", 0, RC_GREATER, "0"});
    AddRule(a, {2, 0, "COUNT", "(NoType)->fmt->c", 0, RC_GREATER, "0", "", 1});
    AddAction(a, "log", AT_NO_ACTION);
    {
        AlertEngine engine(Snapshot());
        TestLine first;
        first.Add("a", 0, "0").Add("b", 0, "x").Add("c", 0, "y");
        first.Check(engine);
        TestLine second;
        second.lineNumber = 2;
        second.Add("a", 0, "1").Add("b", 0, "x").Add("c", 0, "y");
        second.Check(engine);
    }
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lineNumber, 2);
    // The first line was not counted: COUNT(b) is 1 on the second.
    EXPECT_EQ(entries[0].value, "VALUE(a) = 1 ; COUNT(b) = 1");
    // The trigger spells out all the rules, while the value text lists only those evaluated.
    // COUNT(c) is missing there because COUNT(b) > 0 had already decided the OR.
    EXPECT_EQ(entries[0].trigger, "IF VALUE(a) = 1 AND (COUNT(b) > 0 OR COUNT(c) > 0)");
}

TEST_F(EngineFixture, SourcesStatusAndTheLineEvent)
{
    AddRule(AddAlert(*tree, "any"), Is1(0, "a"));
    AddRule(AddAlert(*tree, "anyNamed", "[ANY] /logs/a.log"), Is1(0, "a"));
    // A relative path with backslashes, matched against the absolute path with slashes once the
    // install folder is put in front.
    AddRule(AddAlert(*tree, "file", "[FLE] .\\logs\\b.log"), Is1(0, "a"));
    AddRule(AddAlert(*tree, "fileOther", "[FLE] /logs/c.log"), Is1(0, "a"));
    // Status text is taken strictly: neither "on" nor an empty status gets an alert compiled,
    // although sources match regardless of case.
    AddRule(AddAlert(*tree, "lowerOn", "[ANY] ", "on"), Is1(0, "a"));
    AddRule(AddAlert(*tree, "noStatus", "[ANY] ", ""), Is1(0, "a"));
    AddRule(AddAlert(*tree, "noSource", ""), Is1(0, "a"));
    // The two alerts that are not compiled get an action as well, so a missing action cannot be
    // the reason they stay silent.
    for (const char* name : {"any", "anyNamed", "file", "fileOther", "lowerOn", "noStatus", "noSource"})
        AddAction((*tree)[name], "log", AT_NO_ACTION);
    {
        AlertEngine engine(Snapshot());
        EXPECT_EQ(engine.CompiledAlerts(),
                  (std::vector<std::string>{"any", "anyNamed", "file", "fileOther", "noSource"}));
        TestLine a;
        // Upper case here matches the lower-case source of "anyNamed", and the log keeps the
        // spelling of the line's own source.
        a.source = "[ANY] /LOGS/A.LOG";
        a.Add("a", 0, "1");
        a.Check(engine);
        TestLine b;
        b.source = "[fle] /opt/tess/logs/b.log";
        b.Add("a", 0, "1");
        b.Check(engine);
        // No item name: not looked at, the serial does not move.
        TestLine none;
        none.Add("a", 0, "1");
        // Built by hand so that the item name can be cleared before the engine sees the line.
        none.Build();
        none.parsed->event.itemName = nullptr;
        // The counter is global and earlier lines have moved it, so it is compared with its own
        // value just before the call, not with a fixed number.
        const uint32_t serial = g_alertLineSerial.load();
        engine.CheckEvent(&none.logFormat, none.text.c_str(), 5, 1, none.parsed.get());
        EXPECT_EQ(g_alertLineSerial.load(), serial);
    }
    std::vector<std::string> fired;
    for (const auto& e : Entries())
        fired.push_back(e.alert + ":" + e.source);
    EXPECT_EQ(fired, (std::vector<std::string>{"any:[ANY] /LOGS/A.LOG", "anyNamed:[ANY] /LOGS/A.LOG",
                                               "noSource:[ANY] /LOGS/A.LOG", "any:[fle] /opt/tess/logs/b.log",
                                               "file:[fle] /opt/tess/logs/b.log",
                                               "noSource:[fle] /opt/tess/logs/b.log"}));
}

TEST_F(EngineFixture, TwoActionsWriteTwoEntriesAndQueueInOrder)
{
    GodNode& a = AddAlert(*tree, "two");
    AddRule(a, {0, 0, "VALUE", kField, 3, RC_BETWEEN, "10.0.0.1", "10.0.0.9"});
    AddAction(a, "first", AT_NO_ACTION, 0);
    AddAction(a, "second", AT_NO_ACTION, 1);
    const time_t before = std::time(nullptr);
    {
        AlertEngine engine(Snapshot());
        TestLine line;
        // The tab separates columns in the log, so it is written there as a blank, while the
        // alerter's row keeps it. Both drop the line end.
        line.text = "x\tline with a tab\r\n";
        line.Add("f", 3, "10.0.0.5", static_cast<int32_t>((10u << 24) | 5u));
        line.Check(engine);
    }
    const time_t after = std::time(nullptr);
    // Read as raw text so that the column separators, the entry numbers and the \r\n endings are
    // checked too.
    const std::string log = ReadAll(folder / "Alerts" / "Alerts.log");
    // Both entries and the Alerter's row say when the alert fired (not the line's event time).
    const std::vector<AlertLogEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::string date = entries[0].date;
    EXPECT_TRUE(FiredBetween(date, before, after)) << date;
    // The two entries share this middle part, including the date of the first, and differ only in
    // the leading number and the action name at the end.
    const std::string rest = "\ttwo\tUser\t0\t" + date +
                             "\tFilters/(NoType)->fmt\t[FLE] /logs/a.log\t1\tx line with a tab\t"
                             "IF VALUE(f) BETWEEN (10.0.0.1,10.0.0.9)\tVALUE(f) = 10.0.0.5\t";
    EXPECT_EQ(log, "1" + rest + "first\r\n" + "2" + rest + "second\r\n");
    std::lock_guard<std::mutex> hold(alerter.lock);
    // Two actions of one firing still give a single row, one hide and one popup.
    EXPECT_EQ(alerter.calls, (std::vector<std::string>{"row", "hide", "popup"}));
    ASSERT_EQ(alerter.rows.size(), 1u);
    EXPECT_EQ(alerter.rows[0].module, "Filters/(NoType)->fmt");
    EXPECT_EQ(alerter.rows[0].line, "x\tline with a tab");
    EXPECT_EQ(alerter.rows[0].date, date);
}

TEST_F(EngineFixture, FiringsOfAWaitingRequestAreMergedButStillLogged)
{
    GodNode& a = AddAlert(*tree, "m");
    AddRule(a, Is1(0, "a"));
    AddAction(a, "act", AT_NO_ACTION);
    AlertEngine::Stats stats;
    {
        AlertEngine engine(Snapshot());
        // Holding the actions keeps the first request waiting while the other lines are checked,
        // so the merge count does not depend on timing.
        engine.HoldActions(true);
        for (int i = 1; i <= 5; ++i) {
            TestLine line;
            line.lineNumber = i;
            line.Add("a", 0, "1");
            line.Check(engine);
        }
        // Taken while the request still waits. The first firing queues it and the other four merge
        // into it, so the queue never grows past 1, yet each firing writes its own log entry.
        stats = engine.GetStats();
        // Released before the engine goes out of scope so that the waiting request can finish; the
        // last pending count recorded is then 0.
        engine.HoldActions(false);
    }
    EXPECT_EQ(stats.fired, 5);
    EXPECT_EQ(stats.logged, 5);
    EXPECT_EQ(stats.queued, 1);
    EXPECT_EQ(stats.merged, 4);
    EXPECT_EQ(stats.maxQueue, 1);
    EXPECT_EQ(Entries().size(), 5u);
    std::lock_guard<std::mutex> hold(alerter.lock);
    EXPECT_EQ(alerter.pending.front(), 1);
    EXPECT_EQ(alerter.pending.back(), 0);
}

// The row belongs to the firing itself, while the log entry and the hide and popup calls come with
// actions. Without one, not even the log file is created.
TEST_F(EngineFixture, AlertWithoutActionsShowsARowAndWritesNothing)
{
    AddRule(AddAlert(*tree, "silent"), Is1(0, "a"));
    {
        AlertEngine engine(Snapshot());
        TestLine line;
        line.Add("a", 0, "1");
        line.Check(engine);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "Alerts" / "Alerts.log"));
    EXPECT_EQ(alerter.rows.size(), 1u);
    EXPECT_EQ(alerter.calls, (std::vector<std::string>{"row"}));
}

} // namespace
