// Alert functions over a field whose values pass its word (decimal values past
// 32 bits, hexadecimal values past ffffffff; MIN, MAX, SUM and AVERAGE take
// numbers only):
// each line of a small log is split by the format as an apply splits it and
// checked by the engine, and the lines on which the alert fires are counted
// against awk over the same log. MIN, MAX, SUM and AVERAGE take every value as
// the log holds it (past 32 bits too, as awk takes it), and their operands are
// read whole, never held at the limits of the field's word. A value the
// function cannot hold is said in the alert's value.

#include "AlertTestSupport.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/ValueCompare.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

using namespace alerts_test;

namespace {

// awk's count of the lines on which `fun`(v) `op` a1 [, a2] holds, the
// function taken over the values so far that lie in the field's range; the
// values are "x v=<value>" lines of `log`.
const char* const kAwkProgram = R"AWK(
function hexnum(s,   i, n) {
    n = 0; s = tolower(s); if (substr(s, 1, 2) == "0x") s = substr(s, 3)
    for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}
function number(s) {
    if (fmt == "hex") return hexnum(s)
    return s + 0
}
BEGIN {
    A = (fun == "MIN" || fun == "MAX") && fmt == "hex" ? hexnum(a1) : a1 + 0
    B = (fun == "MIN" || fun == "MAX") && fmt == "hex" ? hexnum(a2) : a2 + 0
}
{
    s = $0; sub(/^x v=/, "", s); x = number(s)
    taken++; sum += x
    if (taken == 1 || x > max) max = x
    if (taken == 1 || x < min) min = x
    r = fun == "MAX" ? max : fun == "MIN" ? min : fun == "SUM" ? sum : sum / taken
    if (op == "=") ok = r == A; else if (op == "#") ok = r != A
    else if (op == ">") ok = r > A; else if (op == ">=") ok = r >= A
    else if (op == "<") ok = r < A; else if (op == "<=") ok = r <= A
    else if (op == "BETWEEN") ok = r >= A && r <= B
    else ok = r < A || r > B
    if (ok) n++
}
END { print n + 0 }
)AWK";

int AwkCount(const std::filesystem::path& program, const std::filesystem::path& log, const char* fmt,
             const char* fun, const char* op, const char* a1, const char* a2)
{
    const std::string command = std::string("awk -v fmt=") + fmt + " -v fun=" + fun + " -v 'op=" + op +
                                "' -v a1=" + a1 + " -v a2=" + (a2[0] ? a2 : "0") + " -f '" + program.string() +
                                "' '" + log.string() + "'";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buf[64] = {};
    const bool read = std::fgets(buf, sizeof buf, p) != nullptr;
    const int status = ::pclose(p);
    return read && status == 0 ? std::atoi(buf) : -1;
}

struct Row {
    const char* what;
    int format;                        // of the field v
    std::vector<const char*> values;   // one line each, in turn
    const char* fun;
    const char* op;
    const char* arg1;
    const char* arg2;
    int fired;                         // the lines on which the alert fires (as awk counts them)
};

const char* AwkFormat(int format)
{
    return format == FF_HEXADECIMAL ? "hex" : "dec";
}

class AlertFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_zone = zone ? zone : "";
        m_hadZone = zone != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        std::ofstream(m_folder / "functions.awk", std::ios::binary) << kAwkProgram;
    }
    void TearDown() override
    {
        if (m_hadZone)
            ::setenv("TZ", m_zone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        std::filesystem::remove_all(m_folder);
    }

    // The alert of the row over the row's log: the lines it fired on, by the entries of its log.
    int EngineCount(const Row& r, const std::filesystem::path& log)
    {
        const std::filesystem::path folder = m_folder / "alerts";
        std::filesystem::remove_all(folder);
        auto tree = std::make_shared<GodTree>("superusers");
        GodNode& a = AddAlert(*tree, "A");
        RuleSpec spec;
        spec.name = "(NoType)->cmp->v";
        spec.fun = r.fun;
        spec.type = r.format;
        spec.cond = static_cast<int>(compareOpOfName(r.op));
        spec.arg1 = r.arg1;
        spec.arg2 = r.arg2;
        AddRule(a, spec);
        AddAction(a, "log", AT_NO_ACTION);
        AlertSnapshot snapshot;
        snapshot.alerts = tree;
        snapshot.logPath = folder / "Alerts.log";
        snapshot.installPath = m_folder.string();

        // The format "(NoType)->cmp": the value after " v=".
        LogFormat format;
        std::snprintf(format.Name, sizeof format.Name, "(NoType)->cmp");
        std::snprintf(format.WordSeparators, sizeof format.WordSeparators, " ");
        FieldDef field;
        std::snprintf(field.Name, sizeof field.Name, "v");
        field.Format = r.format;
        std::strcpy(field.Prefix, " v=");
        format.head = &field;
        const std::string source = "[FLE] " + log.string();
        {
            AlertEngine engine(snapshot);
            std::ifstream in(log, std::ios::binary);
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ParsedLine parsed;
                const int result = applyFilter(&format, line.data(), static_cast<int>(line.size()), &parsed);
                EXPECT_EQ(result, 1) << line;
                parsed.event.moduleName = "Filters";
                parsed.event.itemName = format.Name;
                parsed.event.sourceText = source.c_str();
                parsed.event.lineNumber = ++number;
                engine.CheckEvent(&format, line.c_str(), static_cast<int>(line.size()), result, &parsed);
            }
        }
        auto written = AlertLog::Open(snapshot.logPath);
        return written ? static_cast<int>(written->GetCount()) : -1;
    }

    std::filesystem::path m_folder = TempFolder("functions");
    std::string m_zone;
    bool m_hadZone = false;
};

TEST_F(AlertFunctions, CompareOnlyOverValuesTakenAndWithWholeOperandsAsAwk)
{
    const Row rows[] = {
        // One line whose value lies past the word: the function takes it as the log holds it.
        {"MIN <= 1 over 2147483648", FF_DECIMAL, {"2147483648"}, "MIN", "<=", "1", "", 0},
        {"MAX < 1 over 3000000000", FF_DECIMAL, {"3000000000"}, "MAX", "<", "1", "", 0},
        {"SUM < 1 over -5000000000", FF_DECIMAL, {"-5000000000"}, "SUM", "<", "1", "", 1},
        {"AVERAGE = 0 over 3000000000", FF_DECIMAL, {"3000000000"}, "AVERAGE", "=", "0", "", 0},
        {"MIN # 0 over -5000000000", FF_DECIMAL, {"-5000000000"}, "MIN", "#", "0", "", 1},
        {"hexadecimal MAX < 1 over 100000000", FF_HEXADECIMAL, {"100000000"}, "MAX", "<", "1", "", 0},
        // Operands past the word are the numbers they are.
        {"MAX >= 2147483648 over 2147483647", FF_DECIMAL, {"2147483647"}, "MAX", ">=", "2147483648", "", 0},
        {"MAX < 2147483648 over 2147483647", FF_DECIMAL, {"2147483647"}, "MAX", "<", "2147483648", "", 1},
        {"hexadecimal MAX = 100000000 over ffffffff", FF_HEXADECIMAL, {"ffffffff"}, "MAX", "=", "100000000", "", 0},
        {"hexadecimal MAX < 100000000 over ffffffff", FF_HEXADECIMAL, {"ffffffff"}, "MAX", "<", "100000000", "", 1},
        {"MIN # -2147483649 over -2147483648", FF_DECIMAL, {"-2147483648"}, "MIN", "#", "-2147483649", "", 1},
        {"MIN > -2147483649 over -2147483648", FF_DECIMAL, {"-2147483648"}, "MIN", ">", "-2147483649", "", 1},
        {"MAX BETWEEN 2147483648 and 3000000000 over 2147483647", FF_DECIMAL, {"2147483647"}, "MAX", "BETWEEN",
         "2147483648", "3000000000", 0},
        {"MIN NOT BETWEEN -5000000000 and -2147483649 over -2147483648", FF_DECIMAL, {"-2147483648"}, "MIN",
         "NOT BETWEEN", "-5000000000", "-2147483649", 1},
        {"SUM > 4294967295 over 4294967296", FF_DECIMAL, {"4294967296"}, "SUM", ">", "4294967295", "", 1},
        {"hexadecimal MAX # 100000000 over 0", FF_HEXADECIMAL, {"0"}, "MAX", "#", "100000000", "", 1},
        // A few lines: the function over the values so far, past 32 bits among them.
        {"MAX > 5 over 3000000000, 7, 2", FF_DECIMAL, {"3000000000", "7", "2"}, "MAX", ">", "5", "", 3},
        {"SUM = 10 over 4, -5000000000, 6", FF_DECIMAL, {"4", "-5000000000", "6"}, "SUM", "=", "10", "", 0},
        {"MIN <= 1 over 5000000000, -5000000000, 1, 9", FF_DECIMAL, {"5000000000", "-5000000000", "1", "9"}, "MIN",
         "<=", "1", "", 3},
        {"AVERAGE >= 2 over 1, 3000000000, 3", FF_DECIMAL, {"1", "3000000000", "3"}, "AVERAGE", ">=", "2", "", 2},
        {"hexadecimal MIN BETWEEN 1 and ffffffff over 100000000, ffffffff, 10", FF_HEXADECIMAL,
         {"100000000", "ffffffff", "10"}, "MIN", "BETWEEN", "1", "ffffffff", 2},
        {"hexadecimal MAX >= 100000000 over ffffffff, 123456789", FF_HEXADECIMAL, {"ffffffff", "123456789"}, "MAX",
         ">=", "100000000", "", 1},
        // The firewall's byte counters past 4 GB: SUM fires from the line of the first one.
        {"SUM > 1000000 over 5, 4294967301, 7", FF_DECIMAL, {"5", "4294967301", "7"}, "SUM", ">", "1000000", "", 2},
        {"MAX = 4294967301 over 5, 4294967301, 7", FF_DECIMAL, {"5", "4294967301", "7"}, "MAX", "=", "4294967301", "",
         2},
        {"hexadecimal MAX > ffffffff over 10, 1ffffffff, 7", FF_HEXADECIMAL, {"10", "1ffffffff", "7"}, "MAX", ">",
         "ffffffff", "", 2},
        {"MIN < -4294967296 over 5, -5000000000, 7", FF_DECIMAL, {"5", "-5000000000", "7"}, "MIN", "<", "-4294967296",
         "", 2},
        {"AVERAGE > 1000000000 over 1, 4294967301, 2", FF_DECIMAL, {"1", "4294967301", "2"}, "AVERAGE", ">",
         "1000000000", "", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::filesystem::path log = m_folder / "values.log";
        {
            std::ofstream out(log, std::ios::binary);
            for (const char* v : r.values)
                out << "x v=" << v << "\n";
        }
        const int awk = AwkCount(m_folder / "functions.awk", log, AwkFormat(r.format), r.fun, r.op, r.arg1, r.arg2);
        EXPECT_EQ(awk, r.fired) << "awk";
        EXPECT_EQ(EngineCount(r, log), awk);
    }
}

// What the alert log says of VALUE and the functions over values past 32 and 64
// bits: each value and result whole, as the log holds it and as awk prints it
// with every digit; a value no function can hold (past 128 bits) is said, never
// a number the function did not compute.
TEST_F(AlertFunctions, TheAlertLogShowsValuesAndResultsWhole)
{
    struct Case {
        const char* fun;
        int format;
        std::vector<const char*> values;
        const char* shown;   // the value text of the last firing
    } cases[] = {
        {"VALUE", FF_DECIMAL, {"4294967301"}, "VALUE(v) = 4294967301"},
        {"VALUE", FF_DECIMAL, {"12345678901234567009"}, "VALUE(v) = 12345678901234567009"},
        {"VALUE", FF_DECIMAL, {"-99999999999999999999"}, "VALUE(v) = -99999999999999999999"},
        {"VALUE", FF_HEXADECIMAL, {"1ffffffff"}, "VALUE(v) = 1ffffffff"},
        {"SUM", FF_DECIMAL, {"12345678901234567009", "12345678901234567009"}, "SUM(v) = 24691357802469134018"},
        {"MAX", FF_DECIMAL, {"5", "12345678901234567009", "7"}, "MAX(v) = 12345678901234567009"},
        {"MIN", FF_DECIMAL, {"5", "-5000000000", "7"}, "MIN(v) = -5000000000"},
        {"MAX", FF_HEXADECIMAL, {"10", "1ffffffffff", "7"}, "MAX(v) = 1ffffffffff"},
        {"AVERAGE", FF_DECIMAL, {"1", "4294967301", "2"}, "AVERAGE(v) = 1431655768"},
        {"SQUARE", FF_DECIMAL, {"4294967301"}, "SQUARE(v) = 18446744116659224601"},
        {"SUM", FF_DECIMAL, {"1234567890123456789012345678901234567890"},
         "SUM(v) = (1234567890123456789012345678901234567890: past what the function holds)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fun) + " " + c.shown);
        const std::filesystem::path folder = m_folder / "shown";
        std::filesystem::remove_all(folder);
        auto tree = std::make_shared<GodTree>("superusers");
        GodNode& a = AddAlert(*tree, "A");
        RuleSpec rule;
        rule.name = "(NoType)->fmt->v";
        rule.fun = c.fun;
        rule.type = c.format;
        rule.cond = RC_DIFFERENT;   // every line whose function has a result
        rule.arg1 = "0";
        AddRule(a, rule);
        AddAction(a, "log", AT_NO_ACTION);
        AlertSnapshot snapshot;
        snapshot.alerts = tree;
        snapshot.logPath = folder / "Alerts.log";
        snapshot.installPath = m_folder.string();
        const bool held = std::string(c.shown).find("past what") == std::string::npos;
        {
            AlertEngine engine(snapshot);
            for (const char* v : c.values) {
                // As the split holds a value past its word: at the limit of the word.
                const std::string text = v;
                const bool hex = c.format == FF_HEXADECIMAL;
                int32_t word = 0;
                if (hex)
                    word = text.size() > 8 ? -1 : static_cast<int32_t>(std::stoul(text, nullptr, 16));
                else
                    word = text.size() > 9 ? (text[0] == '-' ? INT32_MIN : INT32_MAX) : std::stoi(text);
                TestLine line;
                line.Add("v", c.format, v, word);
                line.Check(engine);
            }
        }
        auto log = AlertLog::Open(snapshot.logPath);
        ASSERT_TRUE(log);
        if (!held) {
            EXPECT_EQ(log->GetCount(), 0) << "a rule holds for no condition on a value it cannot hold";
            continue;
        }
        ASSERT_GE(log->GetCount(), 1);
        AlertLogEntry e;
        ASSERT_TRUE(log->Read(log->GetCount() - 1, e));
        EXPECT_EQ(e.value, c.shown);
    }
}

// A value past what the function holds is said in the value of a firing that
// another rule makes: never a number the function did not compute.
TEST_F(AlertFunctions, AValueTheFunctionCannotHoldIsSaid)
{
    const std::filesystem::path folder = m_folder / "alerts";
    auto tree = std::make_shared<GodTree>("superusers");
    GodNode& a = AddAlert(*tree, "A");
    RuleSpec first;
    first.name = "(NoType)->fmt->w";
    first.type = FF_DECIMAL;
    first.cond = RC_EQUAL;
    first.arg1 = "1";
    AddRule(a, first);
    RuleSpec second;
    second.oper = ARO_XOR;   // evaluated after a rule that holds
    second.name = "(NoType)->fmt->v";
    second.fun = "MAX";
    second.type = FF_DECIMAL;
    second.cond = RC_LESS;
    second.arg1 = "1";
    AddRule(a, second);
    AddAction(a, "log", AT_NO_ACTION);
    AlertSnapshot snapshot;
    snapshot.alerts = tree;
    snapshot.logPath = folder / "Alerts.log";
    snapshot.installPath = m_folder.string();
    {
        AlertEngine engine(snapshot);
        TestLine line;
        line.Add("w", FF_DECIMAL, "1", 1).Add("v", FF_DECIMAL, "1234567890123456789012345678901234567890", INT32_MAX);
        line.Check(engine);
    }
    auto log = AlertLog::Open(snapshot.logPath);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->GetCount(), 1);
    AlertLogEntry e;
    ASSERT_TRUE(log->Read(0, e));
    EXPECT_EQ(e.trigger, "IF VALUE(w) = 1 XOR MAX(v) < 1");
    EXPECT_EQ(e.value,
              "VALUE(w) = 1 ; MAX(v) = (1234567890123456789012345678901234567890: past what the function holds)");
}

} // namespace
