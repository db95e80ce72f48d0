// AlertEngine: the checking of a snapshot's alerts against a run's lines,
// kept whole. Compiling the rules, the per-format plans, the per-line test,
// firing an alert and its action thread form one engine: the value functions
// and the tests are called for every line and stay in this translation unit
// so that they are inlined into CheckEvent.

#include "console/alerts/AlertEngine.h"

#include "common/config/GodNode.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/alerts/ActionTaker.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/AlertLog.h"
#include "console/alerts/AlerterRows.h"
#include "console/alerts/PopupQueue.h"
#include "console/results/StringDictionary.h"
#include "console/frame/SharedHelpers.h"
#include "console/queries/values/OperandText.h"
#include "console/results/SummaryFunction.h"
#include "common/logformat/FieldFormats.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

std::atomic<uint32_t> g_alertLineSerial{0};

namespace {

bool IsNumericType(int32_t type)
{
    return type >= 1 && type <= 16;
}

// The argument of a VALUE rule by the field's type.
int32_t ArgumentByType(int32_t type, const std::string& text)
{
    switch (type) {
    case 1:
    case 2: return NumberOperand(text, type);
    case 3: return static_cast<int32_t>(ParseIpHostOrder(text));
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15:
        return DateWord(text);
    case 7:
    case 12: return DateTimeWord(text);
    case 8: case 13: case 16: return ParseTimeOfDay(text);
    default: return 0;
    }
}

double DecimalFloat(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double d = 0;
    std::from_chars(text.data() + i, text.data() + text.size(), d, std::chars_format::fixed);
    return d;
}

void AppendInt(std::string& out, int64_t n)
{
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void AppendFloat(std::string& out, float f)
{
    char buf[48];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
}

void AppendDotted(std::string& out, uint32_t ip)
{
    out += FormatIPv4(ip);
}

bool Combine(int32_t op, bool a, bool b)
{
    switch (op) {
    case ARO_AND: return a && b;
    case ARO_OR: return a || b;
    case ARO_XOR: return a != b;
    default: return b;
    }
}

const GodNode* Child(const GodNode& node, std::string_view key)
{
    return node.find_child(key);
}

int32_t IntKey(const GodNode& node, std::string_view key)
{
    const GodNode* c = node.find_child(key);
    return c && c->is_int() ? c->int_value() : 0;
}

std::string TextKey(const GodNode& node, std::string_view key)
{
    const GodNode* c = node.find_child(key);
    return c && c->is_str() ? c->str_value() : std::string();
}

} // namespace

std::string AlertDate(time_t t)
{
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%s/%04d %02d:%02d:%02d", tm.tm_mday,
                  tm.tm_mon >= 0 && tm.tm_mon < 12 ? months[tm.tm_mon] : "", tm.tm_year + 1900, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

// ---- compiled form ------------------------------------------------------------------

struct AlertEngine::Rule {
    int32_t opc = 0, cpc = 0, type = 0, cond = 0, oper = 0;
    std::string field;        // after the last "->"
    std::string formatPart;   // before it
    std::string fun;
    SummaryFunctionKind kind = SF_OTHER;
    bool textValue = false;   // VALUE compares texts
    bool floatResult = false; // AVERAGE, SUM, SQUARE, ROOT
    std::string arg[2];       // texts as stored
    std::string lowerArg[2];  // VALUE on texts
    int32_t number[2] = {0, 0};   // VALUE on numbers: by type; other functions: decimal
    bool pastWord = false;        // VALUE: an operand past its word (a date past 2038) ...
    int64_t wide[2] = {0, 0};     // ... and the numbers both operands stand for
    double real[2] = {0, 0};      // float functions
    int64_t whole[2] = {0, 0};    // the other functions: the operands read whole, in 64 bits
    std::string trigger;      // this rule's part of the trigger text (without the leading blank)
    SummaryFunction function;
    int64_t lastSerial = -1;
    int32_t last = 0;         // result word of the line counted last
    bool lastLeftOut = false; // the value of the line counted last was left out (out of range)
    bool takesValues = false; // the function object took the rule's type (Setup)
    // MIN, MAX, AVERAGE, SUM, SQUARE and ROOT of a Decimal or Hexadecimal
    // Value take the values as the log holds them, in 128 bits (every
    // 64-bit value, and sums of them), not as the 32-bit words a capture keeps.
    bool wideFunction = false;
    struct WideFunction {
        int64_t taken = 0;
        __int128 sum = 0;
        __int128 smallest = 0, largest = 0;
        __int128 last = 0;            // the value of the line counted last
        bool sumPast = false;         // SUM passed what 128 bits hold: no result from then on
        bool lastPast = false;        // the value of the line counted last is past 128 bits
        std::string lastPastText;     // its digits, for the words that say so
        std::string pastText;         // the first value past 128 bits taken, for MIN and MAX
    } accumulated;
};

struct AlertEngine::Alert {
    std::string name;
    const GodNode* actions = nullptr;
    std::string source;       // tag + name, a "[FLE] " path made absolute
    bool any = false;         // "[ANY] " alone: every line
    std::vector<Rule> rules;
    std::vector<uint8_t> results;   // one per depth
    std::vector<int32_t> pending;   // pending operator per depth
    size_t actionBase = 0;          // first (alert, action) slot
    size_t actionCount = 0;
    // The alert holds only if its first rule does: a stateless first rule
    // (VALUE or a user function) without parentheses, every later rule an
    // AND without opening ones. That rule is then tested first, alone.
    bool gated = false;
};

// One alert's view of one log format.
struct AlertPlan {
    bool live = false;                      // some rule of the format sees a field of the line
    std::vector<uint8_t> formatOk;          // per rule
    std::vector<uint32_t> slotStart;        // per rule + 1: range in slots
    std::vector<int32_t> slots;
    std::string trigger;
};

// Alerts gated by "IF VALUE(field) = text" on the same value slot: found by
// one look-up of the line's lowered text instead of one test each.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct GateGroup {
    int32_t slot = 0;
    size_t longest = 0;
    std::unordered_map<std::string, std::vector<uint32_t>, TextHash, std::equal_to<>> alerts;
};

struct AlertEngine::FormatPlan {
    const LogFormat* format = nullptr;
    ReadOnStops readOn;   // where the text of a value cut at a control byte ends (CapturedValueText)
    std::string name;
    int count = 0;
    std::vector<AlertPlan> alerts;
    std::vector<uint32_t> general;      // live alerts not in a gate group, in name order
    std::vector<GateGroup> groups;
};

namespace {

// One evaluated value of a holding alert's value text.
struct ValueEntry {
    uint32_t rule = 0;
    uint8_t kind = 0;    // 0 text, 1 integer, 2 dotted, 3 float, 4 "0", 5 no value taken, 6 the text `kept`
    const char* text = nullptr;   // a text as split
    int32_t length = 0;
    std::string kept;    // a text the split cut at a control byte, as a capture keeps it

    int64_t n = 0;
    float f = 0;
};

thread_local std::vector<ValueEntry> t_values;

// The text of text value `v` that the alert counts and writes: the value as
// split, or, where the split cut it at a control byte, the text a capture keeps
// for it (its start, the mark "…" and the digest of what a person reads
// there), so that values that differ after the cut are counted and shown
// apart, as summaries count and show them. `buffer` holds a cut text.
std::string_view CountedText(const ParsedLine& line, const FieldValue& v, const ReadOnStops& readOn,
                             std::array<char, StringDictionary::kMaxTextLength>& buffer)
{
    if (!valueCutAtControl(line, v)) [[likely]]
        return {v.text, static_cast<size_t>(v.length)};
    return CapturedValueText(line, v, readOn, buffer);
}

// A number of 128 bits as the comparisons take it.
WideNumber WideOf(__int128 v)
{
    WideNumber w;
    w.negative = v < 0;
    w.magnitude = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    return w;
}

// Whether an operand is written as a whole number (no fraction, no exponent).
bool WholeNumberText(std::string_view text)
{
    return text.find_first_of(".eE") == std::string_view::npos;
}

// MIN, MAX, AVERAGE, SUM, SQUARE and ROOT of a Decimal or Hexadecimal Value:
// each value as the log holds it (foundValueWide, the reading comparisons
// use), kept in 128 bits; whole results compare exactly with the operands,
// AVERAGE and ROOT as the real numbers they are. A value past 128 bits, or a
// SUM or SQUARE past them, cannot be held: the rule holds for no condition
// then, and the alert's value says so.
bool WideFunctionHolds(AlertEngine::Rule& rule, const FieldValue& v, uint32_t serial, ValueEntry& out)
{
    AlertEngine::Rule::WideFunction& w = rule.accumulated;
    if (rule.lastSerial != static_cast<int64_t>(serial)) {
        rule.lastSerial = serial;
        const WideNumber n = foundValueWide(v, rule.type);
        w.lastPast = n.past || n.magnitude > (static_cast<unsigned __int128>(1) << 127) - 1;
        if (w.lastPast) {
            // Past what the function holds: said by SQUARE and ROOT for its line, and by
            // MIN, MAX, SUM and AVERAGE from then on.
            w.lastPastText = wideNumberText(n);
            if (w.pastText.empty())
                w.pastText = w.lastPastText;
            w.sumPast = true;
        } else {
            const __int128 value = n.negative ? -static_cast<__int128>(n.magnitude) : static_cast<__int128>(n.magnitude);
            w.last = value;
            w.smallest = w.taken == 0 ? value : std::min(w.smallest, value);
            w.largest = w.taken == 0 ? value : std::max(w.largest, value);
            if (!w.sumPast && __builtin_add_overflow(w.sum, value, &w.sum))
                w.sumPast = true;
            ++w.taken;
        }
    }
    const CompareOp op = compareOpOfCode(rule.cond);
    const auto cannotHold = [&](const std::string& words) {
        out.kind = 6;
        out.kept = words;
        return false;
    };
    const auto wholeResult = [&](__int128 result, int32_t operandFormat) {
        out.kind = 6;
        WideNumber shown = WideOf(result);
        if (operandFormat == FF_HEXADECIMAL)
            shown.base = 16;   // MIN and MAX of a Hexadecimal Value, as the field shows its values
        out.kept = wideNumberText(shown);
        if (!WholeNumberText(rule.arg[0]) || !WholeNumberText(rule.arg[1]))
            return compareOrder<double>(op, static_cast<double>(result), rule.real[0], rule.real[1]);
        return compareWide(op, WideOf(result), conditionOperandWide(rule.arg[0], operandFormat),
                           conditionOperandWide(rule.arg[1], operandFormat));
    };
    const auto realResult = [&](double result) {
        out.kind = 6;
        out.kept = value_marks::ExactNumberText(result);
        return compareOrder<double>(op, result, rule.real[0], rule.real[1]);
    };
    const bool ofLine = rule.kind == SF_SQUARE || rule.kind == SF_ROOT;
    if (w.lastPast && ofLine)
        return cannotHold("(" + w.lastPastText + ": past what the function holds)");
    if (!w.pastText.empty() && !ofLine)
        return cannotHold("(" + w.pastText + ": past what the function holds)");
    switch (rule.kind) {
    case SF_MIN: return wholeResult(w.smallest, rule.type);
    case SF_MAX: return wholeResult(w.largest, rule.type);
    case SF_SUM:
        if (w.sumPast)
            return cannotHold("(the sum is past what the function holds)");
        return wholeResult(w.sum, FF_DECIMAL);
    case SF_AVERAGE:
        if (w.sumPast)
            return cannotHold("(the sum is past what the function holds)");
        return realResult(static_cast<double>(static_cast<long double>(w.sum) / static_cast<long double>(w.taken)));
    case SF_SQUARE: {
        __int128 square = 0;
        if (__builtin_mul_overflow(w.last, w.last, &square))
            return cannotHold("(the square is past what the function holds)");
        return wholeResult(square, FF_DECIMAL);
    }
    case SF_ROOT: return realResult(std::sqrt(static_cast<double>(w.last)));
    default: return false;
    }
}

// Whether the rule's condition holds for the value function of one field
// value, whose counted text is `counted` (CountedText); `out` says how to
// write the function's value.
bool RuleHolds(AlertEngine::Rule& rule, const FieldValue& v, std::string_view counted, uint32_t serial,
               ValueEntry& out)
{
    const CompareOp op = compareOpOfCode(rule.cond);
    switch (rule.kind) {
    case SF_VALUE: {
        if (rule.textValue) {
            out.kind = 0;
            out.text = v.text;
            out.length = v.length;
            if (counted.data() != v.text)
                out.kept = counted;
            // "=" and "#" only ask whether the texts are equal.
            if ((op == CompareOp::Equal || op == CompareOp::Different) &&
                static_cast<size_t>(v.length) != rule.lowerArg[0].size())
                return op == CompareOp::Different;
            char lowered[kMaxValueLength + 1];
            const int32_t n = std::min<int32_t>(v.length, kMaxValueLength);
            CopyAsciiLowered(lowered, v.text, static_cast<size_t>(n));
            return compareText(op, std::string_view(lowered, static_cast<size_t>(n)), rule.lowerArg[0],
                               rule.lowerArg[1]);
        }
        out.kind = rule.type == 3 ? 2 : 1;
        out.n = rule.type == 3 ? static_cast<uint32_t>(v.value) : v.value;
        if (rule.type == FF_DECIMAL || rule.type == FF_HEXADECIMAL) {
            // The number as the log holds it, past its word too, in the field's notation.
            const WideNumber n = foundValueWide(v, rule.type);
            out.kind = 6;
            out.kept = wideNumberText(n);
        }
        if (rule.pastWord) [[unlikely]] {
            // A number of any length compares as the number its digits write.
            if (rule.type == FF_DECIMAL || rule.type == FF_HEXADECIMAL)
                return compareFoundWide(op, rule.type, v, conditionOperandWide(rule.arg[0], rule.type),
                                        conditionOperandWide(rule.arg[1], rule.type));
            return compareFoundNumber(op, rule.type, v, rule.wide[0], rule.wide[1]);
        }
        return compareFoundValue(op, rule.type, v, rule.number[0], rule.number[1]);
    }
    case SF_LENGTH: {
        const int32_t n = rule.function.AddValue(v.text, v.length, 0);
        out.kind = 1;
        out.n = n;
        if (op == CompareOp::IpMask)
            return compareWords(op, WordOrder::Signed, n, rule.number[0], rule.number[1]);
        return compareOrder<int64_t>(op, n, rule.whole[0], rule.whole[1]);
    }
    case SF_COUNT:
    case SF_MAX:
    case SF_MIN:
    case SF_AVERAGE:
    case SF_SUM:
    case SF_SQUARE:
    case SF_ROOT: {
        if (rule.wideFunction)
            return WideFunctionHolds(rule, v, serial, out);
        int32_t word;
        if (rule.lastSerial == static_cast<int64_t>(serial)) {
            word = rule.function.GetResult();
        } else {
            rule.lastSerial = serial;
            const bool text = rule.kind == SF_COUNT && (rule.type == 0 || rule.type == 20);
            const int64_t leftBefore = rule.function.GetLeftOutCount();
            if (text) {
                word = rule.function.AddValue(counted.data(), static_cast<int32_t>(counted.size()), 0);
            } else {
                // A word equal to a mark goes with what the value is
                // (value_marks): hexadecimal ffffffff and decimal
                // -2,147,483,648 are values, never left out as marks.
                const int32_t number = keptNumberWord(v);
                const int32_t kind =
                    value_marks::IsMarkWord(number) ? value_marks::KindOfFound(v, number) : value_marks::kMark;
                word = kind != value_marks::kMark ? rule.function.AddKindedValue(number, kind, 0)
                                                  : rule.function.AddValue(number, 0);
            }
            rule.lastLeftOut = rule.function.GetLeftOutCount() != leftBefore;
        }
        // Only values taken are compared. A function that took none yet (every
        // value so far left out as out of range) has no result, and SQUARE and
        // ROOT none for a line whose value was left out: the rule holds for no
        // condition then. (A function refused for the field's type takes no
        // value and yields 0, as it always did.)
        const bool ofLine = rule.kind == SF_SQUARE || rule.kind == SF_ROOT;
        if (rule.kind != SF_COUNT && rule.takesValues &&
            (ofLine ? rule.lastLeftOut : rule.function.GetValueCount() == rule.function.GetLeftOutCount())) {
            out.kind = 5;
            return false;
        }
        if (rule.floatResult) {
            const float f = std::bit_cast<float>(word);
            out.kind = 3;
            out.f = f;
            // SUM and AVERAGE compare their exact result (the word's float
            // holds 7 digits); SQUARE and ROOT the word they give.
            const double result =
                rule.kind == SF_SUM || rule.kind == SF_AVERAGE ? rule.function.GetExactResult() : double{f};
            return compareOrder<double>(op, result, rule.real[0], rule.real[1]);
        }
        // MAX and MIN keep a value of the field; COUNT counts.
        const WordOrder order = rule.kind == SF_COUNT ? WordOrder::Signed : wordOrderOf(rule.type);
        out.kind = 1;
        out.n = wordNumber(order, word);
        // The operands as the numbers they are, never held at the word's limits.
        if (op == CompareOp::IpMask)
            return compareWords(op, order, word, rule.number[0], rule.number[1]);
        return compareOrder<int64_t>(op, out.n, rule.whole[0], rule.whole[1]);
    }
    default:
        // A user function's value is 0 and equals every argument.
        out.kind = 4;
        return isOrderOp(op) ? compareOrder<int32_t>(op, 0, 0, 0) : op != CompareOp::Contains && op != CompareOp::Unknown;
    }
}

} // namespace

// ---- construction -------------------------------------------------------------------

AlertEngine::AlertEngine(const AlertSnapshot& snapshot) : m_snapshot(snapshot)
{
    ClearDisabledPopupActions();
    Compile();
    if (!m_alerts.empty()) {
        m_taker = std::make_unique<ActionTaker>(false, m_snapshot.mail, m_snapshot.installPath);
        m_taker->KeepMailSession(true);
        m_thread = std::jthread([this](std::stop_token stop) { ActionThread(stop); });
    }
}

AlertEngine::~AlertEngine()
{
    Finish();
}

void AlertEngine::Finish()
{
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_stop = true;
        m_hold = false;
    }
    m_queueWake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void AlertEngine::Compile()
{
    const GodNode::SmpMap* map = m_snapshot.alerts ? m_snapshot.alerts->smp_map() : nullptr;
    if (!map)
        return;
    size_t actionSlots = 0;
    for (const auto& [name, node] : *map) {
        if (!node)
            continue;
        const GodNode* status = Child(*node, "status");
        if (!status || !(*status == "On"))
            continue;
        auto alert = std::make_unique<Alert>();
        alert->name = name;
        const GodNode* source = Child(*node, "source");
        std::string text = source && source->is_str() ? source->str_value() : std::string("[ANY] ");
        const std::string tag = text.substr(0, std::min<size_t>(6, text.size()));
        std::string rest = text.size() > 6 ? text.substr(6) : std::string();
        if (tag == "[FLE] ")
            rest = MakeAbsolutePath(rest, m_snapshot.installPath);
        alert->source = tag + rest;
        alert->any = EqualNoCase(alert->source, "[ANY] ");
        alert->actions = Child(*node, "actions");
        if (alert->actions && alert->actions->is_vec()) {
            alert->actionBase = actionSlots;
            alert->actionCount = alert->actions->size();
            actionSlots += alert->actionCount;
        }
        const GodNode* rules = Child(*node, "rules");
        int depth = 0, deepest = 0;
        if (rules && rules->is_vec()) {
            for (const auto& entry : *rules->vec_list()) {
                if (!entry)
                    continue;
                Rule r;
                r.opc = std::max(0, IntKey(*entry, "opc"));
                r.cpc = std::max(0, IntKey(*entry, "cpc"));
                r.type = entry->find_child("type") && entry->find_child("type")->is_int() ? IntKey(*entry, "type")
                                                                                           : -1;
                r.cond = IntKey(*entry, "cond");
                r.oper = IntKey(*entry, "oper");
                const std::string fullName = TextKey(*entry, "name");
                const size_t arrow = fullName.rfind("->");
                if (arrow == std::string::npos) {
                    r.field = r.formatPart = fullName;
                } else {
                    r.field = fullName.substr(arrow + 2);
                    r.formatPart = fullName.substr(0, arrow);
                }
                if (arrow == 0) {
                    r.field = fullName;
                    r.formatPart.clear();
                }
                const GodNode* fun = Child(*entry, "fun");
                r.fun = fun && fun->is_str() ? fun->str_value() : std::string("VALUE");
                r.kind = SummaryFunctionCode(r.fun);
                if (r.kind > SF_ROOT)
                    r.kind = SF_OTHER;
                r.textValue = r.kind == SF_VALUE && !IsNumericType(r.type);
                r.floatResult = r.kind == SF_AVERAGE || r.kind == SF_SUM || r.kind == SF_SQUARE || r.kind == SF_ROOT;
                const bool two = r.cond == RC_BETWEEN || r.cond == RC_NOT_BETWEEN;
                for (int k = 0; k < (two ? 2 : 1); ++k) {
                    r.arg[k] = TextKey(*entry, k == 0 ? "arg1" : "arg2");
                    r.lowerArg[k] = AsciiLowered(r.arg[k]);
                    // VALUE, MIN and MAX compare a value of the field: its operand is
                    // read in the field's range; the counts in the decimal one.
                    const bool ofField = r.kind == SF_VALUE ||
                                         ((r.kind == SF_MIN || r.kind == SF_MAX) && (r.type == 1 || r.type == 2));
                    r.number[k] = ofField ? ArgumentByType(r.type, r.arg[k]) : DecimalAt(r.arg[k], 0);
                    r.whole[k] = ofField && r.kind != SF_VALUE ? operandNumberOf(r.arg[k], r.type)
                                                               : operandNumber(r.arg[k]);
                    r.real[k] = DecimalFloat(r.arg[k]);
                    // A value's operand the word holds at its limit (a date past 2038, a
                    // hexadecimal value past ffffffff) compares as the number it is.
                    r.wide[k] = wordNumber(wordOrderOf(r.type), r.number[k]);
                    if (r.kind == SF_VALUE && !r.textValue && operandPastWord(r.arg[k].c_str(), r.type, r.wide[k]))
                        r.pastWord = true;
                }
                // Texts of COUNT and LENGTH on fixed strings are counted as texts.
                const int32_t valueType = (r.kind == SF_COUNT || r.kind == SF_LENGTH) && r.type == 20 ? 0 : r.type;
                if (r.kind != SF_VALUE && r.kind != SF_OTHER)
                    r.takesValues = r.function.Setup(r.fun, valueType, {});
                r.wideFunction = r.takesValues && (r.type == FF_DECIMAL || r.type == FF_HEXADECIMAL) &&
                                 (r.kind == SF_MIN || r.kind == SF_MAX || r.kind == SF_AVERAGE || r.kind == SF_SUM ||
                                  r.kind == SF_SQUARE || r.kind == SF_ROOT);
                // The trigger part of the rule.
                std::string& t = r.trigger;
                t += RuleOperatorWord(r.oper);
                t.append(static_cast<size_t>(r.opc), '(');
                t += r.fun + "(" + r.field + ")";
                t += TriggerConditionWord(r.cond);
                const auto argText = [&](int k) {
                    if (r.kind == SF_VALUE && r.textValue)
                        t += r.arg[k];
                    else if (r.kind == SF_VALUE && r.type == 3)
                        AppendDotted(t, static_cast<uint32_t>(r.number[k]));
                    else if (r.floatResult)
                        AppendFloat(t, static_cast<float>(r.real[k]));
                    else if (r.kind == SF_VALUE)
                        AppendInt(t, r.number[k]);
                    else
                        AppendInt(t, r.whole[k]);
                };
                argText(0);
                if (two) {
                    t += ",";
                    argText(1);
                    t += ")";
                }
                t.append(static_cast<size_t>(r.cpc), ')');
                depth += r.opc;
                deepest = std::max(deepest, depth);
                depth -= std::min(depth, r.cpc);
                alert->rules.push_back(std::move(r));
            }
        }
        const auto& rs = alert->rules;
        alert->gated = !rs.empty() && rs[0].opc == 0 && (rs[0].kind == SF_VALUE || rs[0].kind == SF_OTHER);
        for (size_t k = 1; k < rs.size() && alert->gated; ++k)
            alert->gated = rs[k].oper == ARO_AND && rs[k].opc == 0;
        alert->results.assign(static_cast<size_t>(deepest) + 1, 0);
        alert->pending.assign(static_cast<size_t>(deepest) + 1, 0);
        m_alerts.push_back(std::move(alert));
    }
    m_waiting.assign(actionSlots, nullptr);
    m_applies.assign(m_alerts.size(), 0);
    m_candidates.reserve(m_alerts.size());
}

std::vector<std::string> AlertEngine::CompiledAlerts() const
{
    std::vector<std::string> names;
    for (const auto& a : m_alerts)
        names.push_back(a->name);
    return names;
}

// ---- per line ---------------------------------------------------------------------

AlertEngine::FormatPlan& AlertEngine::PlanFor(const LogFormat* format, int count, const ParsedLine& parsed)
{
    if (m_lastPlan && m_lastPlan->format == format && m_lastPlan->count == count &&
        std::strcmp(m_lastPlan->name.c_str(), format->Name) == 0)
        return *m_lastPlan;
    // A plan depends on the format's name and fields: another copy of the
    // same format (a query's, a signature's) shares it.
    for (auto& p : m_plans) {
        if (p->count == count && p->name == format->Name) {
            p->format = format;
            p->readOn = ReadOnStopsOf(format);
            m_lastPlan = p.get();
            return *p;
        }
    }
    auto plan = std::make_unique<FormatPlan>();
    plan->format = format;
    plan->readOn = ReadOnStopsOf(format);
    plan->name = format->Name;
    plan->count = count;
    size_t entries = 0;
    for (const auto& alert : m_alerts) {
        AlertPlan ap;
        for (const Rule& r : alert->rules) {
            const bool ok = r.formatPart == plan->name;
            ap.formatOk.push_back(ok ? 1 : 0);
            ap.slotStart.push_back(static_cast<uint32_t>(ap.slots.size()));
            if (ok) {
                for (int i = 0; i < count; ++i)
                    if (std::strncmp(parsed.values[i].Name, r.field.c_str(), sizeof parsed.values[i].Name) == 0)
                        ap.slots.push_back(i);
                // Without any field of its rules on the format's lines an alert
                // can neither hold nor feed a function: it is not looked at.
                ap.live = ap.live || ap.slots.size() > ap.slotStart.back();
                if (!ap.trigger.empty())
                    ap.trigger += " ";
                ap.trigger += r.trigger;
            }
        }
        ap.slotStart.push_back(static_cast<uint32_t>(ap.slots.size()));
        entries = std::max(entries, ap.slots.size() * 2);
        plan->alerts.push_back(std::move(ap));
    }
    if (t_values.capacity() < entries)
        t_values.reserve(entries);
    for (uint32_t k = 0; k < m_alerts.size(); ++k) {
        const AlertPlan& ap = plan->alerts[k];
        if (!ap.live)
            continue;
        const Alert& alert = *m_alerts[k];
        const Rule* first = alert.rules.empty() ? nullptr : &alert.rules[0];
        const bool grouped = alert.gated && first->kind == SF_VALUE && first->textValue && first->cond == RC_EQUAL &&
                             ap.formatOk[0] && ap.slotStart[1] - ap.slotStart[0] == 1;
        if (!grouped) {
            plan->general.push_back(k);
            continue;
        }
        const int32_t slot = ap.slots[ap.slotStart[0]];
        auto g = std::find_if(plan->groups.begin(), plan->groups.end(),
                              [slot](const GateGroup& x) { return x.slot == slot; });
        if (g == plan->groups.end()) {
            plan->groups.push_back({});
            g = plan->groups.end() - 1;
            g->slot = slot;
        }
        g->alerts[first->lowerArg[0]].push_back(k);
        g->longest = std::max(g->longest, first->lowerArg[0].size());
    }
    m_plans.push_back(std::move(plan));
    m_lastPlan = m_plans.back().get();
    return *m_lastPlan;
}

void AlertEngine::RefreshSources(const char* sourceText)
{
    if (sourceText == m_sourcePointer && m_source == sourceText)
        return;
    m_sourcePointer = sourceText;
    m_source = sourceText;
    for (size_t k = 0; k < m_alerts.size(); ++k)
        m_applies[k] = m_alerts[k]->any || EqualNoCase(m_alerts[k]->source, m_source) ? 1 : 0;
}

bool AlertEngine::Evaluate(Alert& alert, const FormatPlan& plan, size_t index, const ParsedLine& parsed, int count,
                           uint32_t serial)
{
    (void)count;
    const AlertPlan& ap = plan.alerts[index];
    std::vector<uint8_t>& res = alert.results;
    std::fill(res.begin(), res.end(), 0);
    int depth = 0;
    bool skip = false, skipOne = false;
    int skipLevel = 0;
    bool lastTest = false;
    t_values.clear();
    if (t_values.capacity() < ap.slots.size() * 2)
        t_values.reserve(ap.slots.size() * 2);   // once per thread and size
    for (size_t k = 0; k < alert.rules.size(); ++k) {
        Rule& r = alert.rules[k];
        if (!skip && ((r.oper == ARO_AND && !res[depth]) || (r.oper == ARO_OR && res[depth]))) {
            skip = true;
            skipOne = r.opc == 0;
            skipLevel = r.opc > 0 ? depth + 1 : depth;
        }
        for (int i = 0; i < r.opc; ++i) {
            alert.pending[depth] = r.oper;
            ++depth;
        }
        if (!skip) {
            bool value = false;
            if (ap.formatOk[k]) {
                value = lastTest;
                for (uint32_t s = ap.slotStart[k]; s < ap.slotStart[k + 1]; ++s) {
                    const FieldValue& v = parsed.values[ap.slots[s]];
                    if (v.length == 0)
                        continue;
                    ValueEntry e;
                    e.rule = static_cast<uint32_t>(k);
                    std::array<char, StringDictionary::kMaxTextLength> buffer;
                    value = lastTest = RuleHolds(r, v, CountedText(parsed, v, plan.readOn, buffer), serial, e);
                    if (t_values.size() < t_values.capacity())
                        t_values.push_back(std::move(e));
                }
            }
            res[depth] = r.opc > 0 ? value : Combine(r.oper, res[depth], value);
        }
        for (int i = 0; i < r.cpc; ++i) {
            if (depth == 0)
                break;   // a ")" without its "(" is ignored
            --depth;
            if (skip && depth >= skipLevel)
                continue;
            res[depth] = r.opc > 0 ? res[depth + 1] : Combine(alert.pending[depth], res[depth], res[depth + 1]);
        }
        if (skip && (skipOne || depth < skipLevel))
            skip = false;
    }
    return !alert.rules.empty() && res[depth];
}

bool AlertEngine::Gate(Alert& alert, const AlertPlan& ap, const ParsedLine& parsed, uint32_t serial)
{
    if (!ap.formatOk[0])
        return false;
    Rule& r = alert.rules[0];
    bool value = false;
    for (uint32_t s = ap.slotStart[0]; s < ap.slotStart[1]; ++s) {
        const FieldValue& v = parsed.values[ap.slots[s]];
        if (v.length == 0)
            continue;
        ValueEntry ignored;
        // A gate is a VALUE or a user function: it counts nothing.
        value = RuleHolds(r, v, {v.text, static_cast<size_t>(v.length)}, serial, ignored);
    }
    return value;
}

void AlertEngine::CheckEvent(const LogFormat* format, const char* line, int length, int result,
                             const ParsedLine* parsed)
{
    if (!parsed || !parsed->event.sourceText || !parsed->event.itemName)
        return;
    const uint32_t serial = g_alertLineSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    // Without values no rule can hold (and none counts the line).
    if (result <= 0 || !format || m_alerts.empty())
        return;
    const int count = std::min(result, kMaxFields);
    try {
        FormatPlan& plan = PlanFor(format, count, *parsed);
        RefreshSources(parsed->event.sourceText);
        // The alerts whose gate text equals the line's value, then every
        // other live alert, each evaluated in name order.
        m_candidates.clear();
        for (const GateGroup& g : plan.groups) {
            const FieldValue& v = parsed->values[g.slot];
            if (v.length == 0 || static_cast<size_t>(v.length) > g.longest)
                continue;
            char lowered[kMaxValueLength + 1];
            CopyAsciiLowered(lowered, v.text, static_cast<size_t>(v.length));
            const auto it = g.alerts.find(std::string_view(lowered, static_cast<size_t>(v.length)));
            if (it != g.alerts.end())
                m_candidates.insert(m_candidates.end(), it->second.begin(), it->second.end());
        }
        if (m_candidates.size() > 1)
            std::sort(m_candidates.begin(), m_candidates.end());
        size_t c = 0;
        const auto evaluate = [&](uint32_t k) {
            if (!m_applies[k])
                return;
            Alert& alert = *m_alerts[k];
            if (alert.gated && !Gate(alert, plan.alerts[k], *parsed, serial))
                return;
            if (Evaluate(alert, plan, k, *parsed, count, serial))
                Fire(alert, plan, k, line, length, *parsed);
        };
        for (const uint32_t k : plan.general) {
            while (c < m_candidates.size() && m_candidates[c] < k)
                evaluate(m_candidates[c++]);
            evaluate(k);
        }
        while (c < m_candidates.size())
            evaluate(m_candidates[c++]);
    } catch (...) {
        // The line is dropped; the engine goes on with the next one.
    }
}

void AlertEngine::Fire(Alert& alert, const FormatPlan& plan, size_t index, const char* line, int length,
                       const ParsedLine& parsed)
{
    // The value text of the rules evaluated on this line.
    m_valueText.clear();
    for (const ValueEntry& e : t_values) {
        const Rule& r = alert.rules[e.rule];
        if (!m_valueText.empty())
            m_valueText += " ; ";
        m_valueText += r.fun + "(" + r.field + ") = ";
        switch (e.kind) {
        case 0:
            // The whole value; one cut at a control byte with the mark and digest it is counted by.
            if (!e.kept.empty())
                m_valueText += FileTextOfValue(e.kept, {e.text ? e.text : "", static_cast<size_t>(e.text ? e.length : 0)});
            else
                m_valueText.append(e.text ? e.text : "", static_cast<size_t>(e.text ? e.length : 0));
            break;
        case 1: AppendInt(m_valueText, e.n); break;
        case 2: AppendDotted(m_valueText, static_cast<uint32_t>(e.n)); break;
        case 3: AppendFloat(m_valueText, e.f); break;
        case 5: m_valueText += value_marks::kOutOfRangeText; break;
        case 6: m_valueText += e.kept; break;
        default: m_valueText += "0"; break;
        }
    }
    const LineEvent& ev = parsed.event;
    std::string_view text(line ? line : "", line ? strnlen(line, static_cast<size_t>(std::max(length, 0))) : 0);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    // One date for the firing, the same in the Alerter and in the log: when the alert fired. (A
    // line's event time is completed with the clock's where the line holds no time, a moment
    // neither the line nor the firing has; the line itself is kept in the entry.)
    const std::string fired = AlertDate(std::time(nullptr));
    AlertLogEntry entry;
    entry.alert = alert.name;
    entry.category = "User";
    entry.severity = 0;
    entry.date = fired;
    entry.generator = std::string(ev.moduleName ? ev.moduleName : "") + "/" + ev.itemName;
    entry.source = ev.sourceText;
    entry.lineNumber = ev.lineNumber;
    entry.line = text;
    entry.trigger = plan.alerts[index].trigger;
    entry.value = m_valueText;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        ++m_stats.fired;
    }
    AlerterRow row;
    row.alert = alert.name;
    row.date = fired;
    row.module = entry.generator;
    row.source = entry.source;
    row.lineNumber = std::to_string(ev.lineNumber);
    row.line = entry.line;
    currentAlerter().AddRow(std::move(row));

    if (!alert.actions || !alert.actions->is_vec())
        return;
    try {
        bool anyNotify = false;
        size_t k = 0;
        for (const auto& copy : *alert.actions->vec_list()) {
            const size_t slot = k++;
            if (!copy)
                continue;
            anyNotify = anyNotify || IntKey(*copy, "notify") != 0;
            if (m_snapshot.alerterNotify != 0 && anyNotify)
                currentAlerter().Popup();
            else
                currentAlerter().Hide();
            // Queued first: the entry says whether this firing was merged into a waiting request.
            const bool merged = Queue(alert, slot, *copy);
            entry.action = TextKey(*copy, "name");
            if (merged)
                entry.action += kMergedActionSuffix;
            if (!m_log)
                m_log = AlertLog::Open(m_snapshot.logPath);
            if (m_log->Append(entry)) {
                std::lock_guard<std::mutex> hold(m_queueLock);
                ++m_stats.logged;
            } else if (!m_logFailureShown) {
                m_logFailureShown = true;
                promptNotice("Tessaron", "Error writing alert to log file", PromptIcon::Error);
            }
        }
    } catch (...) {
        promptNotice("Tessaron", "Fatal error while taking actions...", PromptIcon::Error);
    }
}

bool AlertEngine::Queue(const Alert& alert, size_t k, const GodNode& copy)
{
    const size_t slot = alert.actionBase + k;
    std::lock_guard<std::mutex> hold(m_queueLock);
    if (slot < m_waiting.size() && m_waiting[slot]) {
        ++m_waiting[slot]->count;
        ++m_stats.merged;
        return true;
    }
    Request r;
    r.type = IntKey(copy, "type");
    r.name = TextKey(copy, "name");
    r.action = &copy;
    r.slot = slot;
    m_queue.push_back(std::move(r));
    // A deque keeps its elements in place when others are added or taken at its ends.
    if (slot < m_waiting.size())
        m_waiting[slot] = &m_queue.back();
    ++m_stats.queued;
    m_stats.maxQueue = std::max<int64_t>(m_stats.maxQueue, static_cast<int64_t>(m_queue.size()));
    currentAlerter().NotifyPending(static_cast<int64_t>(m_queue.size()));
    m_queueWake.notify_one();
    return false;
}

void AlertEngine::ActionThread(std::stop_token)
{
    std::unique_lock<std::mutex> hold(m_queueLock);
    for (;;) {
        if (m_queue.empty() || m_hold) {
            if (m_stop && m_queue.empty())
                break;
            const bool idle = !m_queueWake.wait_for(hold, m_mailIdle, [this] {
                return (!m_queue.empty() && !m_hold) || (m_stop && m_queue.empty());
            });
            if (idle && m_taker->MailSessionOpen()) {
                hold.unlock();
                m_taker->EndMailSession();
                hold.lock();
            }
            continue;
        }
        // From here on no firing merges into it: its count is final.
        if (m_queue.front().slot < m_waiting.size())
            m_waiting[m_queue.front().slot] = nullptr;
        Request r = std::move(m_queue.front());
        m_queue.pop_front();
        currentAlerter().NotifyPending(static_cast<int64_t>(m_queue.size()));
        hold.unlock();
        m_taker->TakeAction(r.type, r.name, *r.action, r.count);
        hold.lock();
        ++m_stats.taken;
        m_stats.takenFirings += r.count;
        m_stats.mailsSent = m_taker->MailsSent();
        m_stats.smtpConnections = m_taker->MailConnections();
    }
    hold.unlock();
    m_taker->EndMailSession();
}

AlertEngine::Stats AlertEngine::GetStats() const
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    return m_stats;
}

void AlertEngine::HoldActions(bool holdActions)
{
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_hold = holdActions;
    }
    m_queueWake.notify_all();
}
