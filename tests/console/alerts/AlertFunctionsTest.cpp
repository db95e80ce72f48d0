// Alert functions over a field whose values pass its word (decimal values past
// 32 bits, hexadecimal values past ffffffff; MIN, MAX, SUM and AVERAGE take
// numbers only):
// each line of a small log is split by the format as an apply splits it and
// checked by the engine, and the lines on which the alert fires are counted
// against awk over the same log. MIN, MAX, SUM and AVERAGE compare only over
// the values they took (a value out of the field's range is left out, as
// summaries leave it out; a function that took none holds for no
// condition), and their operands are read whole, never held at the limits of
// the field's word.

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
    lo = fmt == "hex" ? 0 : -2147483648; hi = fmt == "hex" ? 4294967295 : 2147483647
    A = (fun == "MIN" || fun == "MAX") && fmt == "hex" ? hexnum(a1) : a1 + 0
    B = (fun == "MIN" || fun == "MAX") && fmt == "hex" ? hexnum(a2) : a2 + 0
}
{
    s = $0; sub(/^x v=/, "", s); x = number(s)
    if (x >= lo && x <= hi) {
        taken++; sum += x
        if (taken == 1 || x > max) max = x
        if (taken == 1 || x < min) min = x
    }
    if (!taken) next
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
        // One line whose value lies past the word: the function took nothing and holds for nothing.
        {"MIN <= 1 over 2147483648", FF_DECIMAL, {"2147483648"}, "MIN", "<=", "1", "", 0},
        {"MAX < 1 over 3000000000", FF_DECIMAL, {"3000000000"}, "MAX", "<", "1", "", 0},
        {"SUM < 1 over -5000000000", FF_DECIMAL, {"-5000000000"}, "SUM", "<", "1", "", 0},
        {"AVERAGE = 0 over 3000000000", FF_DECIMAL, {"3000000000"}, "AVERAGE", "=", "0", "", 0},
        {"MIN # 0 over -5000000000", FF_DECIMAL, {"-5000000000"}, "MIN", "#", "0", "", 0},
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
        {"SUM > 4294967295 over 4294967296", FF_DECIMAL, {"4294967296"}, "SUM", ">", "4294967295", "", 0},
        {"hexadecimal MAX # 100000000 over 0", FF_HEXADECIMAL, {"0"}, "MAX", "#", "100000000", "", 1},
        // A few lines: the function over the values taken so far.
        {"MAX > 5 over 3000000000, 7, 2", FF_DECIMAL, {"3000000000", "7", "2"}, "MAX", ">", "5", "", 2},
        {"SUM = 10 over 4, -5000000000, 6", FF_DECIMAL, {"4", "-5000000000", "6"}, "SUM", "=", "10", "", 1},
        {"MIN <= 1 over 5000000000, -5000000000, 1, 9", FF_DECIMAL, {"5000000000", "-5000000000", "1", "9"}, "MIN",
         "<=", "1", "", 2},
        {"AVERAGE >= 2 over 1, 3000000000, 3", FF_DECIMAL, {"1", "3000000000", "3"}, "AVERAGE", ">=", "2", "", 1},
        {"hexadecimal MIN BETWEEN 1 and ffffffff over 100000000, ffffffff, 10", FF_HEXADECIMAL,
         {"100000000", "ffffffff", "10"}, "MIN", "BETWEEN", "1", "ffffffff", 2},
        {"hexadecimal MAX >= 100000000 over ffffffff, 123456789", FF_HEXADECIMAL, {"ffffffff", "123456789"}, "MAX",
         ">=", "100000000", "", 0},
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

// What a firing says of a function that took no value: its value is out of
// range, never a 0 the function did not compute.
TEST_F(AlertFunctions, AFunctionWithoutValuesSaysItsValueIsOutOfRange)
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
        line.Add("w", FF_DECIMAL, "1", 1).Add("v", FF_DECIMAL, "3000000000", INT32_MAX);
        line.Check(engine);
    }
    auto log = AlertLog::Open(snapshot.logPath);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->GetCount(), 1);
    AlertLogEntry e;
    ASSERT_TRUE(log->Read(0, e));
    EXPECT_EQ(e.trigger, "IF VALUE(w) = 1 XOR MAX(v) < 1");
    EXPECT_EQ(e.value, "VALUE(w) = 1 ; MAX(v) = (out of range)");
}

} // namespace
