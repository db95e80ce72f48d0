// A seeded property test: the engine against a literal model of the alert
// rules (every rule looked at in order, texts built as it goes, no plans, no
// gates, no look-ups), compared by the bytes of the alert log.

#include "AlertTestSupport.h"

#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertLog.h"
#include "console/frame/SharedHelpers.h"
#include "console/queries/values/OperandText.h"
#include "console/results/SummaryFunction.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <random>

using namespace alerts_test;

namespace {

// The field and format are kept apart from the joined name in spec, so the model never has to
// split it. fn carries the rule's running result from line to line. lastSerial starts at -1, which
// no unsigned serial can equal, so the first value is always added.
struct ModelRule {
    RuleSpec spec;
    std::string field, formatPart;
    SummaryFunction fn;
    int64_t lastSerial = -1;
};

// The rules keep state, so one ModelAlert must be used by reference for all lines of a seed.
struct ModelAlert {
    std::string name;
    std::vector<ModelRule> rules;
};

// Only A to Z are changed; other bytes stay as they are, whatever the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Types outside 1 to 16, such as 0, 20, 21 and -1 used below, are treated as text.
bool Numeric(int type)
{
    return type >= 1 && type <= 16;
}

// The order operators on numbers or texts; false for the others.
template <class T>
bool Order(int cond, const T& x, const T& a, const T& b)
{
    // Both bounds belong to BETWEEN, and NOT BETWEEN is its opposite. With the bounds reversed, as
    // in 3 and 1, BETWEEN never holds and NOT BETWEEN always does. The second bound is unused by
    // the other operators.
    switch (cond) {
    case RC_EQUAL: return x == a;
    case RC_DIFFERENT: return x != a;
    case RC_GREATER: return x > a;
    case RC_GREATER_EQ: return x >= a;
    case RC_LESS: return x < a;
    case RC_LESS_EQ: return x <= a;
    case RC_BETWEEN: return a <= x && x <= b;
    case RC_NOT_BETWEEN: return x < a || x > b;
    default: return false;
    }
}

// Addresses and hexadecimal values are unsigned, every other number signed.
int64_t Number(int type, int32_t word)
{
    return type == 2 || type == 3 ? static_cast<int64_t>(static_cast<uint32_t>(word)) : word;
}

std::string FloatText(float f)
{
    char buf[48];
    // to_chars writes the shortest text that reads back as the same float, 2.5 for example, and
    // adds no terminator, so the end pointer gives the length.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
}

double Real(const std::string& s)
{
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::fixed);
    return d;
}

int32_t ByType(int type, const std::string& s)
{
    if (type == 3)
        return static_cast<int32_t>(ParseIpHostOrder(s));
    return DecimalAt(s, 0);
}

// The results of these functions arrive as the bits of a float in an integer, and need converting
// before they are compared or written.
bool Float(const std::string& fun)
{
    return fun == "AVERAGE" || fun == "SUM" || fun == "SQUARE" || fun == "ROOT";
}

// Every byte of the pattern 255 or equal.
bool Mask(uint32_t pattern, uint32_t x)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (((pattern >> shift) & 255) != 255 && ((pattern >> shift) & 255) != ((x >> shift) & 255))
            return false;
    return true;
}

// Whether the rule holds for the value, and the value function's text.
bool Function(ModelRule& r, const FieldValue& v, const std::string& arg1, const std::string& arg2, uint32_t serial,
              std::string& text)
{
    const RuleSpec& s = r.spec;
    if (s.fun == "VALUE") {
        if (!Numeric(s.type)) {
            // The length given with the value sets its end. Comparison ignores case, so "Beta"
            // equals "BETA", but the text handed back keeps its own case. An empty argument is
            // found in any text, so CONTAINS holds and MISSES does not.
            text.assign(v.text, static_cast<size_t>(v.length));
            const std::string t = Lower(text), a = Lower(arg1), b = Lower(arg2);
            switch (s.cond) {
            case RC_CONTAINS: return t.find(a) != std::string::npos;
            case RC_MISSES: return t.find(a) == std::string::npos;
            case RC_STARTS_WITH: return t.size() >= a.size() && t.compare(0, a.size(), a) == 0;
            case RC_ENDS_WITH: return t.size() >= a.size() && t.compare(t.size() - a.size(), a.size(), a) == 0;
            // The IP mask operator also ends up here for texts, and Order answers false for it.
            default: return Order(s.cond, t, a, b);
            }
        }
        text = s.type == 3 ? FormatIPv4(static_cast<uint32_t>(v.value)) : std::to_string(v.value);
        if (s.cond == RC_IPMASK)
            return Mask(static_cast<uint32_t>(ByType(s.type, arg1)), static_cast<uint32_t>(v.value));
        return Order(s.cond, Number(s.type, v.value), Number(s.type, ByType(s.type, arg1)),
                     Number(s.type, ByType(s.type, arg2)));
    }
    if (s.fun == "COUNT" || s.fun == "LENGTH" || s.fun == "MAX" || s.fun == "MIN" || Float(s.fun)) {
        int32_t n;
        // LENGTH is worked out anew for each value. The others take in at most one value per rule
        // and line: if the field occurs again under the same serial, the result so far is returned
        // and nothing is added.
        if (s.fun == "LENGTH") {
            n = r.fn.AddValue(v.text, v.length, 0);
        } else if (r.lastSerial == serial) {
            n = r.fn.GetResult();
        } else {
            r.lastSerial = serial;
            // COUNT is fed the text for types 0 and 20 and the number for the rest.
            n = s.fun == "COUNT" && (s.type == 0 || s.type == 20) ? r.fn.AddValue(v.text, v.length, 0)
                                                                   : r.fn.AddValue(v.value, 0);
        }
        if (Float(s.fun)) {
            // The float is widened to double for the comparison, and the arguments are read as
            // double without being rounded to float first.
            const float f = std::bit_cast<float>(n);
            text = FloatText(f);
            return Order<double>(s.cond, f, Real(arg1), Real(arg2));
        }
        text = std::to_string(n);
        // The pattern is read as a decimal number here, not as an address as VALUE does for type
        // 3.
        if (s.cond == RC_IPMASK)
            return Mask(static_cast<uint32_t>(DecimalAt(arg1, 0)), static_cast<uint32_t>(n));
        // COUNT and LENGTH give plain signed numbers. MAX and MIN keep the field's type, so that
        // the largest address is compared as unsigned.
        const int type = s.fun == "MAX" || s.fun == "MIN" ? s.type : 1;
        return Order(s.cond, Number(type, n), Number(type, DecimalAt(arg1, 0)), Number(type, DecimalAt(arg2, 0)));
    }
    // A user function: 0, equal to every argument.
    text = "0";
    // The arguments are not looked at: the operators listed hold, and the rest, such as greater,
    // different or CONTAINS, do not.
    return s.cond == RC_EQUAL || s.cond == RC_GREATER_EQ || s.cond == RC_LESS_EQ || s.cond == RC_BETWEEN ||
           (s.cond >= RC_MISSES && s.cond <= RC_IPMASK);
}

bool Combine(int op, bool a, bool b)
{
    // Operator 0, which the first rule has, takes the new result alone.
    return op == 1 ? a && b : op == 2 ? a || b : op == 3 ? a != b : b;
}

// The trigger shows text arguments as given, but numbers and addresses as they were understood:
// "alpha" given to SUM appears as 0.
std::string ArgText(const RuleSpec& s, const std::string& arg)
{
    if (s.fun == "VALUE" && !Numeric(s.type))
        return arg;
    if (s.fun == "VALUE" && s.type == 3)
        return FormatIPv4(static_cast<uint32_t>(ByType(3, arg)));
    if (Float(s.fun))
        return FloatText(static_cast<float>(Real(arg)));
    return std::to_string(s.fun == "VALUE" ? ByType(s.type, arg) : DecimalAt(arg, 0));
}

// Whether the alert holds on the line, with its trigger and value texts.
bool Evaluate(ModelAlert& alert, const TestLine& line, uint32_t serial, std::string& trigger, std::string& value)
{
    static const char* opWords[] = {"IF ", "AND ", "OR ", "XOR "};
    static const char* condWords[] = {" = ",  " # ",      " > ",          " >= ",     " < ",      " <= ",    " BETWEEN (",
                                      " NOT BETWEEN (", " CONTAINS ", " MISSES ", " STARTS WITH ", " ENDS WITH ",
                                      " IP MASK "};
    // res holds the result at each bracket depth, and pend the operator that will join a bracket's
    // result to the level outside it. Five rules with at most two opening brackets each reach
    // depth 10, well within 64.
    bool res[64] = {};
    int pend[64] = {};
    int depth = 0, skipLevel = 0;
    // lastTest is the outcome of the latest value tested on this line, by whichever rule, and is
    // passed on to rules that find no value.
    bool skip = false, skipOne = false, lastTest = false;
    const ParsedLine& pl = *line.parsed;
    for (ModelRule& r : alert.rules) {
        const RuleSpec& s = r.spec;
        // A rule for another format adds nothing to the trigger and counts as false, but its
        // operator and brackets still take part.
        const bool ok = r.formatPart == line.format;
        const bool two = s.cond == 6 || s.cond == 7;
        if (ok) {
            // The trigger is built before skipping is decided, so a skipped rule still appears in
            // it. The value text below lists tested values only.
            if (!trigger.empty())
                trigger += " ";
            trigger += opWords[s.oper];
            trigger += std::string(static_cast<size_t>(s.opc), '(') + s.fun + "(" + r.field + ")" + condWords[s.cond] +
                       ArgText(s, s.arg1);
            if (two)
                trigger += "," + ArgText(s, s.arg2) + ")";
            trigger += std::string(static_cast<size_t>(s.cpc), ')');
        }
        // AND after false and OR after true cannot change the result, so the rule is skipped.
        // Without an opening bracket that covers this rule alone. With one it lasts until the
        // depth falls below skipLevel: opened at depth 0, the level is 1, and skipping ends once
        // the depth is 0 again.
        if (!skip && ((s.oper == 1 && !res[depth]) || (s.oper == 2 && res[depth]))) {
            skip = true;
            skipOne = s.opc == 0;
            skipLevel = s.opc > 0 ? depth + 1 : depth;
        }
        for (int i = 0; i < s.opc; ++i) {
            pend[depth] = s.oper;
            ++depth;
        }
        if (!skip) {
            bool v = false;
            if (ok) {
                // If the field is absent or empty, the rule takes over the previous outcome
                // instead of being false.
                v = lastTest;
                for (int i = 0; i < pl.count; ++i) {
                    const FieldValue& fv = pl.values[i];
                    if (fv.length == 0 || r.field != fv.Name)
                        continue;
                    if (!value.empty())
                        value += " ; ";
                    value += s.fun + "(" + r.field + ") = ";
                    std::string text;
                    // If the field occurs several times, the last value decides, although all of
                    // them are written to the value text.
                    v = lastTest = Function(r, fv, s.arg1, two ? s.arg2 : std::string(), serial, text);
                    value += text;
                }
            }
            // A rule that opens brackets is the first at its new depth, so there is nothing yet to
            // combine it with.
            res[depth] = s.opc > 0 ? v : Combine(s.oper, res[depth], v);
        }
        for (int i = 0; i < s.cpc; ++i) {
            // Closing brackets beyond those opened are ignored; the random rules do contain such
            // cases.
            if (depth == 0)
                continue;
            --depth;
            // Brackets closed inside the skipped part leave the results alone; the one that leaves
            // it is handled below.
            if (skip && depth >= skipLevel)
                continue;
            // When the rule that closes a bracket also opened one, the inner result is taken over
            // as it is. Otherwise the operator stored for that depth joins it to the outer result.
            res[depth] = s.opc > 0 ? res[depth + 1] : Combine(pend[depth], res[depth], res[depth + 1]);
        }
        if (skip && (skipOne || depth < skipLevel))
            skip = false;
    }
    // Brackets left open are allowed: the answer is the result at the depth reached, not at depth
    // 0. An alert without rules never holds.
    return !alert.rules.empty() && res[depth];
}

TEST(AlertModel, EngineWritesWhatTheLiteralModelWrites)
{
    const std::vector<std::string> texts = {"alpha", "Beta", "ALPHA", "gamma", "alp", "", "beta alpha"};
    const std::vector<std::string> ips = {"10.0.0.1", "192.168.1.1", "10.0.0.9", "172.16.5.4"};
    // Repeated names make a choice more likely: VALUE comes up in three of nine picks.
    const std::vector<std::string> funs = {"VALUE", "VALUE", "VALUE", "COUNT", "LENGTH", "MAX", "SUM", "AVERAGE", "mine"};
    const std::vector<std::string> args = {"alpha", "BETA", "al", "3", "2.5", "10.0.0.1", "10.255.255.255", "1", "0", ""};
    // No line carries the field zz, and no line uses the last format below, so rules for missing
    // fields and for other formats are covered too.
    const std::vector<std::string> fields = {"a", "b", "c", "d", "zz"};
    const std::vector<std::string> formats = {"(NoType)->fmt", "(NoType)->fmt", "(NoType)->oth", "(NoType)->zzz"};
    const std::vector<int> types = {0, 1, 3, 20, -1, 21};
    int64_t totalFired = 0;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        // The generator's sequence is fixed by the C++ standard while that of the library
        // distributions is not, so a plain remainder lets a failing seed be run again elsewhere.
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        const std::filesystem::path folder = TempFolder("model" + std::to_string(seed));
        auto tree = std::make_shared<GodTree>("superusers");
        std::vector<ModelAlert> model;
        const int alertCount = 3 + static_cast<int>(pick(8));
        for (int k = 0; k < alertCount; ++k) {
            ModelAlert m;
            m.name = "al" + std::to_string(k);
            GodNode& node = AddAlert(*tree, m.name);
            const int n = 1 + static_cast<int>(pick(5));
            for (int i = 0; i < n; ++i) {
                RuleSpec s;
                // The first rule has no operator before it; later ones get AND, OR or XOR.
                s.oper = i == 0 ? 0 : 1 + static_cast<int>(pick(3));
                // Nothing balances the brackets, so unclosed and surplus ones are compared as
                // well.
                s.opc = pick(3) == 0 ? static_cast<int>(pick(3)) : 0;
                s.cpc = pick(3) == 0 ? static_cast<int>(pick(3)) : 0;
                s.fun = funs[pick(funs.size())];
                const std::string field = fields[pick(fields.size())];
                const std::string format = formats[pick(formats.size())];
                s.name = format + "->" + field;
                s.type = types[pick(types.size())];
                s.cond = static_cast<int>(pick(13));
                s.arg1 = args[pick(args.size())];
                s.arg2 = args[pick(args.size())];
                AddRule(node, s);
                ModelRule r;
                r.spec = s;
                r.field = field;
                r.formatPart = format;
                // VALUE and the user function keep no running result, so they need no setup.
                if (s.fun != "VALUE" && s.fun != "mine")
                    r.fn.Setup(s.fun, (s.fun == "COUNT" || s.fun == "LENGTH") && s.type == 20 ? 0 : s.type, {});
                m.rules.push_back(std::move(r));
            }
            AddAction(node, "act", AT_NO_ACTION);
            model.push_back(std::move(m));
        }
        AlertSnapshot snapshot;
        snapshot.alerts = tree;
        snapshot.logPath = folder / "Alerts" / "Alerts.log";
        std::string expected;
        int64_t number = 0;
        // Taken before the engine exists, so that no firing can be dated earlier than this.
        const time_t started = std::time(nullptr);
        {
            // The engine is destroyed at the end of this block, before the log is read and
            // compared.
            AlertEngine engine(snapshot);
            for (int l = 1; l <= 300; ++l) {
                TestLine line;
                line.format = formats[pick(3)];
                line.lineNumber = l;
                // The line sent to the engine ends in CR LF, while the entry expected in the log
                // holds it without that ending.
                line.text = "line " + std::to_string(l) + "\r\n";
                const std::string& ip = ips[pick(ips.size())];
                line.Add("a", 0, texts[pick(texts.size())])
                    .Add("b", 1, std::to_string(pick(20)), 0)
                    .Add("c", 3, ip, static_cast<int32_t>(ParseIpHostOrder(ip)))
                    .Add("d", 20, texts[pick(texts.size())]);
                // The number is set from the text, so that both agree, and before Build makes the
                // parsed line.
                line.fields[1].value = std::atoi(line.fields[1].text.c_str());
                line.Build();
                // The model runs ahead of the engine on each line, so it uses the number after the
                // shared counter's present one. The serial has to differ from line to line, or
                // COUNT and SUM would stop adding.
                const uint32_t serial = g_alertLineSerial.load() + 1;
                // The model first: the engine's functions are its own.
                for (ModelAlert& m : model) {
                    // Evaluate appends to these texts, so they must start empty for each alert.
                    std::string trigger, value;
                    if (!Evaluate(m, line, serial, trigger, value))
                        continue;
                    AlertLogEntry e;
                    e.alert = m.name;
                    e.category = "User";
                    e.date = "<fired>";   // when the alert fired: checked below
                    e.generator = "Filters/" + line.format;
                    e.source = line.source;
                    e.lineNumber = l;
                    e.line = "line " + std::to_string(l);
                    e.trigger = trigger;
                    e.value = value;
                    e.action = "act";
                    // The number rises only when an alert fires, and runs on across all alerts and
                    // lines of the seed.
                    expected += AlertLog::FormatLine(++number, e);
                }
                engine.CheckEvent(&line.logFormat, line.text.c_str(), static_cast<int>(line.text.size()),
                                  line.parsed->count, line.parsed.get());
            }
        }
        totalFired += number;
        // Whether a firing merged into a waiting action depends on the action thread's timing;
        // the model writes the entries as taken.
        bool dated = true;
        // The real dates are replaced by a fixed mark so that the bytes can be compared, and each
        // is checked against the time span of this run.
        std::string written = FiredDatesMarked(ReadAll(folder / "Alerts" / "Alerts.log"), started, std::time(nullptr),
                                               dated);
        EXPECT_TRUE(dated) << "seed " << seed << ": a date is not when its alert fired";
        const std::string merged = std::string("\tact") + kMergedActionSuffix + "\r\n";
        // The suffix is cut only where it follows the action at the end of a line, so the entry
        // reads the same whether or not it was merged.
        for (size_t at = written.find(merged); at != std::string::npos; at = written.find(merged, at))
            written.replace(at, merged.size(), "\tact\r\n");
        // A difference ends the whole test at this seed and leaves its folder in place, as the
        // removal comes afterwards.
        ASSERT_EQ(written, expected) << "seed " << seed;
        std::filesystem::remove_all(folder);
    }
    // Without this, an engine and a model that both never fired would agree on empty logs and
    // pass.
    EXPECT_GT(totalFired, 200);   // the cases do fire
}

} // namespace
