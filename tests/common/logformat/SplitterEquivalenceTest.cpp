// The engine's splitter against the literal one, on a varied generated corpus
// of lines and formats (random ones and ones proposed from sample lines).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "FormatHelpers.h"
#include "ReferenceSplitter.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/SplitPlan.h"
#include "common/logformat/PredefinedFields.h"

using namespace lftest;

namespace {

// Draws numbers, tokens, lines, fields and whole formats from one seeded mt19937, whose output the
// C++ standard fixes. The seed and the sequence of calls together decide the corpus, so one more
// draw anywhere changes what is drawn after it, and with it the matched counts that the tests hold
// against their lower bounds. Larger pieces are built of smaller ones: line() joins results of
// token(), and randomFormat() has fillField() fill what it adds.
class Corpus {
public:
    explicit Corpus(uint32_t seed) : m_rng(seed) {}

    // The result runs from 0 to n - 1. n must be at least 1, since 0 would divide by zero, so a
    // caller that picks a position in a string must know that the string is not empty.
    int pick(int n) { return static_cast<int>(m_rng() % static_cast<uint32_t>(n)); }
    // True for the draws 0 to percent - 1 out of 100: chance(30) holds for 0 to 29, chance(0)
    // never and chance(100) always.
    bool chance(int percent) { return pick(100) < percent; }
    // Takes named arrays and braced lists alike. A braced list is a temporary array that dies with
    // the full expression, so its element must be copied there, as the callers do; a copied
    // pointer to a string literal stays good. An entry written twice in a list is drawn twice as
    // often.
    template <typename T, size_t N>
    const T& from(const T (&list)[N]) { return list[pick(static_cast<int>(N))]; }

    // Gives 1 to maxDigits digits, not a value in a range: leading zeros such as "007" are as
    // likely as other digits, and 12 digits go far beyond 32 bits.
    std::string number(int maxDigits)
    {
        std::string s;
        const int n = 1 + pick(maxDigits);
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    }
    // Two digits from 00 to 99, whatever they stand for, so the dates and times built of it are
    // often out of range, such as hour 47 or month 83.
    std::string two() { const int v = pick(100); return std::string(1, '0' + v / 10) + static_cast<char>('0' + v % 10); }

    std::string token()
    {
        // Some of these are near misses on purpose of the typed values: "march" and "decided"
        // begin like month names, "ff3a" is a run of hexadecimal digits, and "am" and "pm" can
        // land after a time by way of a blank join.
        static const char* words[] = {"alice", "bob", "sshd", "Accepted", "password", "for", "from", "port", "user",
                                      "GET", "HTTP/1.1", "error", "Error", "camera", "example", "am", "pm", "x",
                                      "id", "msg", "Dec", "Mar", "march", "decided", "ff3a", "0x1F", "(root)",
                                      "\"quoted text\"", "<38>", "sshd[4242]:", "[", "]", "-", "ms", "ssh2"};
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                                       "Dec", "mar", "DEC"};
        static const char* separators[] = {"/", "-", "_", " ", ".", ":"};
        switch (pick(23)) {
        case 22: {
            // A long digit run, zeros or not, that ends in an address or a number.
            std::string run(static_cast<size_t>(pick(40)), chance(50) ? '0' : static_cast<char>('0' + pick(10)));
            if (chance(30)) run += number(20);
            return run + (chance(70) ? std::to_string(pick(300)) + "." + two() + "." + two() + "." + std::to_string(pick(300)) : number(3));
        }
        case 0: case 1: case 2: case 3: return from(words);
        // Up to 12 digits one time in ten, so values such as 999999999999, above the 4294967295 of
        // 32 bits, come up; the minus sign stands either alone or behind "x=".
        case 4: return (chance(30) ? (chance(50) ? "-" : "x=-") : "") + number(chance(10) ? 12 : 6);
        case 5: return number(3) + "." + number(2);
        case 6: return number(16);
        // The first two groups go up to 299, so that an address with a group above 255 is drawn
        // now and then, while the last two stay in range.
        case 7: return std::to_string(pick(300)) + "." + std::to_string(pick(300)) + "." + std::to_string(pick(256)) +
                       "." + std::to_string(pick(256));
        case 8: {
            // Drawn once and used in both places, unlike the next case, where each place draws its
            // own, so that mixed forms such as 2007/03-12 occur as well.
            const std::string sep = from(separators);
            return two() + sep + two() + sep + (chance(50) ? "20" + two() : two());
        }
        case 9: return "20" + two() + from(separators) + two() + from(separators) + two();
        case 10: return two() + " " + from(months) + " 20" + two();
        case 11: return std::string(from(months)) + (chance(50) ? "  " : " ") + std::to_string(1 + pick(35)) +
                        (chance(50) ? " 20" + two() : "");
        case 12: return "20" + two() + two() + two() + two() + two() + two();
        case 13: return "20" + two() + "-" + two() + "-" + two() + (chance(50) ? "T" : " ") + two() + ":" + two() +
                        ":" + two() + (chance(30) ? ".458389+00:00" : "");
        case 14: return two() + ":" + two() + (chance(60) ? ":" + two() : "");
        case 15: return two() + ":" + two() + (chance(50) ? ":" + two() : "") + (chance(50) ? " " : "") +
                        (chance(50) ? "pm" : "am");
        case 16: return std::to_string(1 + pick(9)) + "h" + two() + two();
        case 17: return "1" + number(9);
        // Calls itself for the value, so chains such as user=port=12 are possible. One draw in 23
        // comes here, so the recursion ends quickly.
        case 18: return std::string(from(words)) + "=" + token();
        case 19: return chance(50) ? "\xC3\xA9t\xC3\xA9" : "\x01\x7f";
        case 20: return std::string(from(months)) + " " + two();
        default: return std::to_string(pick(32)) + " " + from(months);
        }
    }

    // Joins 1 to 18 tokens, or in one line of twenty 200 to 999 of them, which usually goes past
    // the 4,096 bytes that are split. The empty join glues two tokens together, so values also
    // meet without anything between them.
    std::string line()
    {
        static const char* joins[] = {" ", " ", " ", "  ", ";", ",", "\t", "=", ":", "", " ; "};
        std::string s;
        const int n = chance(5) ? 200 + pick(800) : 1 + pick(18);
        for (int i = 0; i < n; ++i) {
            if (i) s += from(joins);
            s += token();
        }
        if (chance(5)) s += "   ";
        // The NUL is added as a string of length 1, because a literal "\0after nul" would be taken
        // as a C string and end before its first byte. The text behind it must have no effect on
        // either splitter.
        if (chance(3)) s = s + std::string(1, '\0') + "after nul";
        return s;
    }

    // Sets up a field already added to a format; k is its position there. In separator mode the
    // column number locates the field and the prefix, suffix and word members stay as add() left
    // them; in word mode it is the other way round.
    void fillField(FieldDef& f, int k, bool separatorMode)
    {
        static const int formats[] = {0, 0, 0, 0, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15, 15, 16,
                                      20, 21, 17, 99};
        static const char* prefixes[] = {"", "", "", "", "user=", "=", "[", "port ", "for ", " ", "<", ": ", "ip=", "x",
                                         "from ", "1", "2.", ":0", "ssh"};
        static const char* suffixes[] = {"", "", "", "", "]", ">", " ", "[", ";", " ms", ",", ":", "=", "5", "0", "1 ", ".", "2:"};
        static const int wordNumbers[] = {-1, 0, 0, 1, 2, 3, 5, 9};
        static const char bases[] = {0, 'b', 'l'};
        static const int counts[] = {0, 0, 1, 1, 2, 3, -1, -1};
        static const char* operands[] = {"bob", "10", "100", "3232301055", "Mar", "x", " ; alice ", "43200", "0"};
        static const int ops[] = {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 0, 8};
        f.Format = from(formats);
        f.Mandatory = chance(50) ? 1 : 0;
        if (separatorMode) {
            static const int sepNums[] = {-1, -1, 255, 0, 1, 2, 3, 5, 8};
            // In nearly a third of the draws the column is the field's own position, so that plain
            // column formats are common; otherwise columns repeat, run backwards or lie past the
            // end of a short line.
            f.SepNum = chance(30) ? k : from(sepNums);
        } else {
            std::strcpy(f.Prefix, from(prefixes));
            std::strcpy(f.Suffix, from(suffixes));
            f.WordNumber = from(wordNumbers);
            f.BaseWordNum = from(bases);
            f.WordCount = f.Format == 0 ? from(counts) : 0;
        }
        // A fixed string keeps the text it looks for in the operand of its first rule, so this
        // field gets exactly that one rule, and random rules go to the other formats only.
        if (f.Format == FF_FIXED_STRING) {
            static const char* fixed[] = {"sshd", "Accepted", "=", "port", "Dec", " ", "zz", ""};
            f.cRules = 1;
            f.rules[0].Operator1 = RO_EQUAL;
            std::strcpy(f.rules[0].Operand1, from(fixed));
        } else if (chance(20)) {
            // One to three rules, each with a second condition in three draws of ten; an Operator2
            // of 0 stands for none. The operands mix numbers and text whatever the field's format,
            // so a rule may well not suit its value.
            f.cRules = 1 + pick(3);
            for (int r = 0; r < f.cRules; ++r)
                setRule(f, r, from(ops), from(operands), chance(30) ? from(ops) : 0, from(operands));
        }
    }

    void randomFormat(TestFormat& f, bool separatorMode)
    {
        const int n = 1 + pick(12);
        for (int k = 0; k < n; ++k) fillField(f.add("f"), k, separatorMode);
        // Distinct names, given once the fields are there, so that a name written to the wrong
        // slot shows up in the comparison of names.
        for (size_t k = 0; k < f.size(); ++k) std::snprintf(f.field(k).Name, 64, "field%zu", k);
    }

private:
    std::mt19937 m_rng;
};

// One call of compare() adds one split, at most one match and at most one mismatch, however many
// builds or slots differ in it. Most loops stop at five mismatches, since each prints a whole line
// and format.
struct Counters {
    int splits = 0, matched = 0, mismatches = 0;
};

// The fields of a format, every member the split reads, for a failure message.
std::string describeFormat(const LogFormat* format)
{
    std::string fields;
    for (const FieldDef* f = format->head; f; f = f->next) {
        fields += " {fmt " + std::to_string(f->Format) + " pre '" + f->Prefix + "' suf '" + f->Suffix + "' wn " +
                  std::to_string(f->WordNumber) + (f->BaseWordNum ? std::string(1, f->BaseWordNum) : "") + " wc " +
                  std::to_string(f->WordCount) + " sep# " + std::to_string(f->SepNum) + " mand " +
                  std::to_string(f->Mandatory) + " rules " + std::to_string(f->cRules);
        // Printed apart from the rules, because a fixed string has its text in the first operand
        // even when cRules is 0 and the loop below prints nothing.
        if (f->Format == FF_FIXED_STRING) fields += std::string(" fixed '") + f->rules[0].Operand1 + "'";
        for (int r = 0; r < f->cRules && r < kRuleSlots; ++r)
            fields += " [" + std::to_string(f->rules[r].Operator1) + " '" + f->rules[r].Operand1 + "' " +
                      std::to_string(f->rules[r].Operator2) + " '" + f->rules[r].Operand2 + "']";
        fields += "}";
    }
    return (format->separator ? "separator '" + std::string(1, format->separator) + "'" : std::string("word mode")) +
           " words '" + format->WordSeparators + "'\n" + fields;
}

// Whether two slots hold the same: every byte of the name, and the other members.
bool sameSlot(const FieldValue& x, const FieldValue& y)
{
    // The text members are compared as pointers, so both splits must have run on the same buffer.
    // memcmp covers the whole name array: a name left at its filler bytes has no terminator for
    // strcmp to stop at, and bytes changed behind a terminator count as a difference too.
    return std::memcmp(x.Name, y.Name, sizeof x.Name) == 0 && x.format == y.format && x.text == y.text &&
           x.offset == y.offset && x.length == y.length && x.value == y.value;
}

// The split without the names (applySplitPlanValues, through `build` as
// compare counts them) against `planned`, the split with them: into a line
// named first by presetSplitNames, every slot the same; into a line of
// other names, those names kept. A difference, for compare's message.
std::string valuesOnlyDiff(int build, const SplitPlan* plan, const char* line, int n, const ParsedLine& planned,
                           int result)
{
    // Collects differences as text instead of failing at once, so that compare() can report them
    // together with the line and the format; an empty string means that nothing differs.
    std::string diff;
    const std::string where = build < 0 ? std::string() : " (build " + std::to_string(build) + ")";
    for (const bool preset : {true, false}) {
        ParsedLine valued;
        // The same filler byte that compare() puts into `planned`. The loop below goes over
        // kMaxFields slots, past the fields of the format, and slots that neither split writes are
        // equal only because both started from the same bytes.
        std::memset(static_cast<void*>(&valued), 0x3C, sizeof valued);
        valued.event = planned.event;
        // Replaces the time taken over from `planned` by a marker, so that a split which should
        // set the event time and does not is noticed. Where no split sets it, `planned` still has
        // the same marker from compare().
        valued.event.eventTime = static_cast<time_t>(-12345);
        if (preset) presetSplitNames(plan, &valued);
        const int r = build < 0 ? applySplitPlanValues(plan, line, n, &valued)
                                : applySplitPlanValuesWithBuild(build, plan, line, n, &valued);
        const std::string kind = preset ? " values only" : " values only, names not preset";
        if (r != result) diff += kind + where + " result " + std::to_string(result) + "/" + std::to_string(r) + ";";
        if (valued.count != planned.count) diff += kind + where + " count;";
        if (std::llabs(static_cast<long long>(valued.event.eventTime - planned.event.eventTime)) > 1)
            diff += kind + where + " event time;";
        for (int k = 0; k < kMaxFields; ++k) {
            FieldValue expected = planned.values[k];
            // Without preset names the split must leave them alone, so the expected name is the
            // filler itself, all its bytes, while the other members must still equal those of the
            // full split.
            if (!preset) std::memset(expected.Name, 0x3C, sizeof expected.Name);
            if (!sameSlot(expected, valued.values[k])) diff += kind + where + " slot " + std::to_string(k) + ";";
        }
    }
    return diff;
}

// Splits `text` with the engine (the format, and a plan of it: `plan` when
// given, else one compiled here, through every build of the split that this
// processor runs) and with the literal splitter, and counts a mismatch when
// any of them differ.
void compare(LogFormat* format, const std::string& text, Counters& c, const SplitPlan* plan = nullptr)
{
    // The engine gets a buffer of exactly the line's length; the literal one
    // a copy with room for its terminator.
    std::vector<char> exact(text.begin(), text.end());
    std::vector<char> roomy(text.begin(), text.end());
    roomy.push_back('#');
    // Owns a plan compiled here until the function returns; `plan` then points into it. Callers
    // that pass their own plan compile it after the last change to the format.
    SplitPlanPtr own;
    if (plan == nullptr) {
        own = compileSplitPlan(format);
        plan = own.get();
    }
    ParsedLine fast, slow, planned;
    // Different filler bytes for the two results: a slot that one splitter writes and the other
    // leaves alone then differs, instead of agreeing by chance on zeros or on old contents.
    std::memset(static_cast<void*>(&fast), 0xA5, sizeof fast);
    std::memset(static_cast<void*>(&slow), 0x5A, sizeof slow);
    // What the caller fills in (the LineEvent): the same for all engine splits, so that
    // the event time compares whatever the result.
    fast.event = LineEvent{};
    fast.event.eventTime = static_cast<time_t>(-12345);
    const int n = static_cast<int>(text.size());
    // The buffer has no terminator and no spare byte, so the engine has to go by the length alone.
    // For an empty line, which LaneCorpus::lineFor can return, data() may be null while n is 0.
    const int a = applyFilter(format, exact.data(), n, &fast);
    const int b = reference::applyFilter(format, roomy.data(), n, &slow);
    ++c.splits;
    if (a > 0) ++c.matched;
    // Slots past the format's fields are left out here, because the results compared below started
    // from different filler bytes and would differ in slots nobody writes.
    const int fields = std::min(formatFieldCount(format), kMaxFields);

    // The plan, through each build of the split, against applyFilter: everything identical.
    std::string planDiff;
    if (splitPlanFormat(plan) != format) planDiff += " the plan's format differs;";
    // Starts at -1 for the entry points that choose a build themselves and goes on with the
    // numbered ones, so a processor with two builds runs three rounds, each with names and twice
    // more without them.
    for (int build = -1; build < splitBuildCount(); ++build) {
        std::memset(static_cast<void*>(&planned), 0x3C, sizeof planned);
        planned.event = fast.event;
        // Build -1: applySplitPlan, which picks the build itself.
        const int p = build < 0 ? applySplitPlan(plan, exact.data(), n, &planned)
                                : applySplitPlanWithBuild(build, plan, exact.data(), n, &planned);
        const std::string where = build < 0 ? std::string() : " (build " + std::to_string(build) + ")";
        planDiff += valuesOnlyDiff(build, plan, exact.data(), n, planned, p);
        if (a != p) planDiff += where + " result " + std::to_string(a) + "/" + std::to_string(p) + ";";
        if (fast.count != planned.count)
            planDiff += where + " count " + std::to_string(fast.count) + "/" + std::to_string(planned.count) + ";";
        // The field that failed the line, and where: the same in every build.
        if (fast.failedField != planned.failedField ||
            (fast.failedField >= 0 &&
             (fast.failedStart != planned.failedStart || fast.failedLength != planned.failedLength)))
            planDiff += where + " failed field " + std::to_string(fast.failedField) + "/" +
                        std::to_string(planned.failedField) + ";";
        // The two sides differ only when a field is named as failed and the result is not 0: with
        // failedField 2 and a result of 1 it is true against false. A result of 0 without a failed
        // field passes.
        if ((fast.failedField >= 0) != (a == 0 && fast.failedField >= 0))
            planDiff += where + " a matched line with a failed field;";
        // A line without date or time gets the clock's time: a second may pass between the splits.
        if (std::llabs(static_cast<long long>(fast.event.eventTime - planned.event.eventTime)) > 1)
            planDiff += where + " event time " + std::to_string(static_cast<long long>(fast.event.eventTime)) + "/" +
                        std::to_string(static_cast<long long>(planned.event.eventTime)) + ";";
        for (int k = 0; k < fields; ++k) {
            const FieldValue& x = fast.values[k];
            const FieldValue& y = planned.values[k];
            // Positions are turned into offsets, with -1 for null, so that the message can be
            // read; both results point into the same buffer here.
            const long tx = x.text ? static_cast<long>(x.text - exact.data()) : -1;
            const long ty = y.text ? static_cast<long>(y.text - exact.data()) : -1;
            // The names go into the message through strnlen, limited to 64 bytes, since a name
            // that was never written may have no terminator.
            if (std::strcmp(x.Name, y.Name) != 0 || x.format != y.format || tx != ty || x.offset != y.offset ||
                x.length != y.length || x.value != y.value)
                planDiff += " slot " + std::to_string(k) + ": name '" + std::string(x.Name, strnlen(x.Name, 64)) + "'/'" +
                            std::string(y.Name, strnlen(y.Name, 64)) + "' format " + std::to_string(x.format) + "/" +
                            std::to_string(y.format) + " text " + std::to_string(tx) + "/" + std::to_string(ty) +
                            " offset " + std::to_string(x.offset) + "/" + std::to_string(y.offset) + " length " +
                            std::to_string(x.length) + "/" + std::to_string(y.length) + " value " +
                            std::to_string(x.value) + "/" + std::to_string(y.value) + ";" + where;
        }
    }

    // applyFilter against the literal splitter.
    bool same = a == b && fast.count == slow.count;
    for (int k = 0; same && k < fields; ++k) {
        const FieldValue& x = fast.values[k];
        const FieldValue& y = slow.values[k];
        const long tx = x.text ? static_cast<long>(x.text - exact.data()) : -1;
        // Taken from the literal splitter's own buffer: the two splits ran on different copies of
        // the line, so only offsets can be compared, never the pointers.
        const long ty = y.text ? static_cast<long>(y.text - roomy.data()) : -1;
        same = std::strcmp(x.Name, y.Name) == 0 && x.format == y.format && tx == ty && x.offset == y.offset &&
               x.length == y.length && x.value == y.value;
        if (!same) {
            ADD_FAILURE() << "slot " << k << ": offset " << x.offset << "/" << y.offset << " length " << x.length << "/"
                          << y.length << " value " << x.value << "/" << y.value << " text " << tx << "/" << ty;
        }
    }
    // Only for matched lines, because the literal result's event was filled with 0x5A and not with
    // the engine's marker, so a time that was not written has nothing to agree with.
    if (same && a > 0) same = std::llabs(static_cast<long long>(fast.event.eventTime - slow.event.eventTime)) <= 1;
    // The engine must leave the line as it was. Checked after the last split, so a write by
    // applyFilter, by the plan or by the split without names counts alike.
    if (same && std::string(exact.begin(), exact.end()) != text) same = false;
    if (!same || !planDiff.empty()) {
        ++c.mismatches;
        ADD_FAILURE() << (same ? "" : "engine/literal results " + std::to_string(a) + "/" + std::to_string(b) +
                                          " counts " + std::to_string(fast.count) + "/" + std::to_string(slow.count) + "\n")
                      << (planDiff.empty() ? "" : "applyFilter/applySplitPlan:" + planDiff + "\n") << "line: '" << text
                      << "'\n" << describeFormat(format);
    }
}

// The window-by-window search, as plain as it can be written: a value found
// at a digit inside a number of the text (after a digit; for decimals and
// addresses after a dot that follows a digit) is none.
const char* naiveWindowedSearch(const char* text, int length, int format, int* outLength)
{
    // A format without a scanner takes the whole text as its value, and an empty text is no value.
    const ValueScanner scanner = valueScanner(format);
    if (!scanner) {
        *outLength = length;
        return length > 0 ? text : nullptr;
    }
    // The search knows nothing before this point: a value at the very first byte is accepted even
    // when the caller's line has a digit right before it, as happens when the test starts in the
    // middle of a number.
    const char* const origin = text;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // For "1.25" as a decimal, a value at the 2 is refused because of the dot and the 1 before it,
    // and one at the 5 because of the 2. In ".25" the 2 is accepted: the dot is the first byte,
    // and testing s - 1 > origin keeps s[-2] inside the text.
    auto insideNumber = [&](const char* s) {
        if (s == origin || !digit(*s)) return false;
        if (digit(s[-1])) return true;
        return (format == FF_DECIMAL || format == FF_IPV4) && s[-1] == '.' && s - 1 > origin && digit(s[-2]);
    };
    for (; length > 0; ++text, --length) {
        const char* s = nullptr;
        // The scanner sees at most 16 bytes from the current start, which moves on by one byte per
        // round. A value refused as the inside of a number does not end the search; the next start
        // is tried.
        const int n = scanner(text, length < 16 ? length : 16, &s);
        if (n > 0 && !insideNumber(s)) {
            *outLength = n;
            // A date and time at the end of a window its 16 bytes cut is read whole.
            if (format == FF_DATETIME_COMPACT && length > 16 && s + n == text + 16) {
                // Scans again from the value's start with up to 255 bytes, and takes the longer
                // length only if the value still begins there. A value that starts at byte 4 of
                // the window, for example, shows only its first 12 bytes in it.
                const char* w = nullptr;
                const int whole = scanner(s, static_cast<int>(std::min<long>(text + length - s, 255)), &w);
                if (whole > n && w == s) *outLength = whole;
            }
            return s;
        }
    }
    // outLength is not written in this case, so the caller compares lengths only after a value was
    // found.
    return nullptr;
}

TEST(SplitterEquivalence, ScannersMatchTheLiteralOnes)
{
    Corpus corpus(31337);
    int found = 0;
    for (int i = 0; i < 6000; ++i) {
        const std::string line = corpus.line();
        const int from = line.empty() ? 0 : corpus.pick(static_cast<int>(line.size()));
        // Four windows in five have 1 to 24 bytes, about the size the search uses; the rest take
        // up to 300 bytes and so go past the 255 at which scanValue cuts. Neither goes past the
        // end of the line.
        const int length = std::min(static_cast<int>(line.size()) - from, corpus.chance(80) ? 1 + corpus.pick(24) : 300);
        for (int format = 1; format <= 16; ++format) {
            const ValueScanner scanner = valueScanner(format);
            const char* x = nullptr;
            const char* y = nullptr;
            // -1 is also what scanValue returns for a format without a scanner, so the two sides
            // must agree on which formats have none.
            const int a = scanner ? scanner(line.data() + from, length, &x) : -1;
            const int b = reference::scanValue(format, line.data() + from, length, &y);
            ASSERT_EQ(a, b) << "format " << format << " on '" << line.substr(static_cast<size_t>(from), static_cast<size_t>(length)) << "'";
            if (a > 0) {
                // On two const char* ASSERT_EQ compares the addresses, not the text, which works
                // because both scanners were given the same line.
                ASSERT_EQ(x, y) << "format " << format << " on '" << line.substr(static_cast<size_t>(from), static_cast<size_t>(length)) << "'";
                ++found;
            }
        }
    }
    // Guards against an empty test: if the corpus stopped producing values, both sides would agree
    // on finding nothing.
    EXPECT_GT(found, 5000);
}

TEST(SplitterEquivalence, WindowedSearchMatchesTheWindowByWindowLoop)
{
    Corpus corpus(99);
    int found = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text = corpus.line();
        // Cut at the first NUL, because the naive loop would slide past it and take values from
        // behind it. Without a NUL find returns npos and the whole text stays.
        text = text.substr(0, text.find('\0'));
        const int from = text.empty() ? 0 : corpus.pick(static_cast<int>(text.size()));
        const int length = static_cast<int>(text.size()) - from;
        for (int format = 0; format <= 21; ++format) {
            int a = -1, b = -1;
            const char* x = scanFieldValue(text.data() + from, length, format, &a);
            const char* y = naiveWindowedSearch(text.data() + from, length, format, &b);
            ASSERT_EQ(x, y) << "format " << format << " on '" << text.substr(static_cast<size_t>(from)) << "'";
            if (x) {
                ASSERT_EQ(a, b) << "format " << format << " on '" << text.substr(static_cast<size_t>(from)) << "'";
                ++found;
            }
        }
    }
    EXPECT_GT(found, 10000);
}

TEST(SplitterEquivalence, RandomFormatsOnRandomLines)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2006, 3);
    Corpus corpus(20061213);
    // One pool of lines serves all the formats, so a format meets lines of many kinds and the cost
    // of generating them is paid once.
    std::vector<std::string> lines;
    for (int i = 0; i < 1500; ++i) lines.push_back(corpus.line());
    static const char* wordSeparators[] = {" ;", " ;", " ", " ;:,", ";", "", " ;.", " 0", "\t ;=[]<>()/-_:,.!", " ;\xC3\xA9"};
    static const char separators[] = {';', ',', ' ', ':', '\t', '='};
    Counters c;
    for (int i = 0; i < 500 && c.mismatches < 5; ++i) {
        const bool separatorMode = corpus.chance(35);
        // A separator of 0 makes a word-mode format. The word separators are drawn in either mode,
        // with the empty set, a digit and bytes above 0x7F among them.
        TestFormat f(separatorMode ? corpus.from(separators) : 0, corpus.from(wordSeparators));
        corpus.randomFormat(f, separatorMode);
        // One plan for all the lines of a format, as an analysis loop keeps it.
        const SplitPlanPtr plan = compileSplitPlan(f);
        for (int j = 0; j < 120 && c.mismatches < 5; ++j)
            compare(f, lines[static_cast<size_t>(corpus.pick(1500))], c, plan.get());
    }
    // Called after the last split, never between two of them: the splits of a test must run under
    // the date set at its start.
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    // Two splits in a hundred must match, 1,200 of the 60,000 of a full run; with fewer, the test
    // would mostly compare failures.
    EXPECT_GT(c.matched, c.splits / 50) << "the corpus should match now and then";
    std::printf("random formats: %d splits, %d matched\n", c.splits, c.matched);
}

TEST(SplitterEquivalence, ProposedFormatsOnTheirOwnKindOfLines)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2006, 3);
    Corpus corpus(4242);
    std::vector<std::string> lines;
    for (const char* file : {"syslog_rfc3164.log", "syslog_rfc5424.log", "access_combined.log"})
        for (const std::string& l : readLines(dataPath(file))) lines.push_back(l);
    for (int i = 0; i < 300; ++i) lines.push_back(corpus.line());
    Counters c;
    for (size_t s = 0; s < lines.size() && c.mismatches < 5; ++s) {
        for (int mode : {PREDEF_TYPE, PREDEF_SEPARATOR, PREDEF_DELIMITER}) {
            PredefinedRequest request;
            request.mode = mode;
            // In half of the separator-mode requests the blank is forced, so that lines are also
            // cut at a separator that was not proposed for them.
            request.fieldSeparator = mode == PREDEF_SEPARATOR && corpus.chance(50) ? ' ' : proposeFieldSeparator(lines[s]);
            request.defaults.mandatory = corpus.chance(50);
            const PredefinedResult r = predefineFields(lines[s], request);
            if (r.fields.empty()) continue;
            TestFormat f(r.separator, r.wordSeparators);
            for (const FieldDef& def : r.fields) {
                FieldDef& copy = f.add("x");
                // The fields form a linked list that the splitters walk through `next`. Copying
                // the proposed definition overwrites that link with one from another list, so it
                // is saved before and put back after; otherwise the format would lose its fields
                // from here on or run into foreign ones.
                FieldDef* next = copy.next;
                copy = def;
                copy.next = next;
                // Locate typed fields by word too, as the user often does.
                if (mode == PREDEF_TYPE && corpus.chance(30)) {
                    copy.WordNumber = 1 + corpus.pick(6);
                    copy.BaseWordNum = corpus.chance(50) ? 'b' : 'l';
                }
            }
            // No plan is passed, so compare() compiles a new one for every line. The limit of five
            // mismatches is tested once per sample line: its three modes with 21 splits each can
            // still report up to 63.
            compare(f, lines[s], c);
            for (int j = 0; j < 20; ++j) compare(f, lines[static_cast<size_t>(corpus.pick(static_cast<int>(lines.size())))], c);
        }
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    std::printf("proposed formats: %d splits, %d matched\n", c.splits, c.matched);
}

// Syslog lines of the kinds a busy server writes, bent the ways real files
// bend them: tabs and doubled blanks, bytes above 0x7F, lines cut anywhere,
// lines far beyond the 4,096 bytes that are split, numbers too long or too large.
std::string syslogLine(Corpus& c)
{
    static const char* hosts[] = {"vm", "web01", "db-02", "gateway", "backup-node-7", "h\xC3\xB4te", "10.0.0.9"};
    static const char* users[] = {"alice", "bob", "root", "www-data", "git", "\xFF\xFEuser", "a;b", "x.y"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Dec", "dec", "Sep"};
    auto ip = [&] {
        // One time in twenty the first group may go up to 399, and likewise the last up to 1999,
        // so that groups out of range and groups of four digits both occur.
        return std::to_string(c.pick(c.chance(5) ? 400 : 256)) + "." + std::to_string(c.pick(256)) + "." +
               std::to_string(c.pick(256)) + "." + std::to_string(c.pick(c.chance(5) ? 2000 : 256));
    };
    auto number = [&] { return c.chance(5) ? c.number(18) : std::to_string(c.pick(65536)); };
    std::string time = c.two() + ":" + c.two() + ":" + c.two();
    if (c.chance(5)) time = c.two() + ":" + c.two();
    if (c.chance(3)) time = std::to_string(c.pick(10)) + "h" + c.two() + c.two();
    const int day = 1 + c.pick(31);
    // A day below 10 gets two blanks, as syslog writes it ("Jan  5"), so the day takes the same
    // two columns in either case.
    std::string date = std::string(c.from(months)) + (day < 10 ? "  " : " ") + std::to_string(day);
    if (c.chance(5)) date = std::to_string(day) + " " + c.from(months);
    std::string line = (c.chance(95) ? "<" + std::to_string(c.pick(192)) + ">" : std::string()) + date + " " + time + " " +
                       c.from(hosts) + " ";
    const std::string pid = "[" + number() + "]";
    switch (c.pick(6)) {
    case 0: case 1:
        line += "sshd" + pid + ": Accepted password for " + c.from(users) + " from " + ip() + " port " + number() + " ssh2";
        break;
    case 2:
        line += "sshd" + pid + ": Failed password for invalid user " + c.from(users) + " from " + ip() + " port " +
                number() + " ssh2";
        break;
    case 3: line += "CRON" + pid + ": (" + std::string(c.from(users)) + ") CMD (run-parts /etc/cron.hourly)"; break;
    case 4:
        line += "kernel: [UFW BLOCK] IN=eth0 OUT= SRC=" + ip() + " DST=" + ip() + " LEN=" + number() + " PROTO=TCP SPT=" +
                number() + " DPT=22";
        break;
    default: line += "postfix/smtpd" + pid + ": connect from unknown[" + ip() + "]"; break;
    }
    if (c.chance(40)) return line;
    // Bend it.
    for (char& ch : line)
        if (ch == ' ' && c.chance(4)) ch = c.chance(50) ? '\t' : ';';
    if (c.chance(10)) line.insert(static_cast<size_t>(c.pick(static_cast<int>(line.size()))), c.chance(50) ? "  " : " ; ");
    if (c.chance(5)) line.insert(static_cast<size_t>(c.pick(static_cast<int>(line.size()))), "\xC3\xA9\x80");
    // Keeps at least one byte: the steps below pick a position in the line, which an empty one
    // would not allow.
    if (c.chance(10)) line.resize(static_cast<size_t>(1 + c.pick(static_cast<int>(line.size()))));
    if (c.chance(4)) {
        // Long: the split sees only the first 4,096 bytes, cut anywhere in a field.
        const int at = c.chance(50) ? 0 : c.pick(static_cast<int>(line.size()));
        // Brings the line to 4,076 to 4,115 bytes, around the limit. A line of 150 bytes with a
        // draw of 20 gets 3,946 bytes of filler. Inserted at the front, the filler pushes the
        // line's last values onto the cut; inserted elsewhere, it moves those behind that point.
        const int fill = 4096 - static_cast<int>(line.size()) + c.pick(40) - 20;
        std::string pad;
        while (static_cast<int>(pad.size()) < fill) pad += c.chance(80) ? std::string(c.from({"word ", "x", " 12", ".", ";"})) : c.token();
        line.insert(static_cast<size_t>(at), pad.substr(0, static_cast<size_t>(std::max(fill, 0))));
        if (c.chance(30)) line += " " + std::string(5000, c.chance(50) ? 'y' : '7');
    }
    return line;
}

// The benchmark's word-mode format and variants of it.
void syslogFormat(Corpus& c, TestFormat& f)
{
    // Half of them as the benchmark has it, the other half bent.
    const int bent = c.chance(50) ? 0 : 100;
    auto optional = [&](FieldDef& d) -> FieldDef& {
        // Drawn from the corpus itself, not from the local chance(), so the unbent half has
        // optional fields too.
        if (c.chance(30)) d.Mandatory = 0;
        return d;
    };
    auto chance = [&](int percent) { return bent == 0 ? percent >= 50 : c.chance(percent); };
    FieldDef& pri = optional(f.add("Priority", FF_DECIMAL));
    std::strcpy(pri.Prefix, "<");
    std::strcpy(pri.Suffix, ">");
    optional(f.add("Date", chance(80) ? FF_DATE_MOND : FF_DATE_DMON));
    optional(f.add("Time", chance(80) ? FF_TIME_HMS : FF_TIME_HM));
    FieldDef& host = optional(f.add("Host", chance(80) ? FF_VARIABLE_STRING : FF_IPV4));
    host.WordNumber = chance(80) ? 4 : 1 + c.pick(3);
    host.BaseWordNum = chance(80) ? 'b' : 'l';
    // A word count goes with text only; an address has an extent of its own.
    host.WordCount = host.Format == 0 ? 1 : 0;
    FieldDef& prog = optional(f.add("Program"));
    prog.WordCount = chance(80) ? 1 : c.from({-1, 2, 0});
    std::strcpy(prog.Suffix, "[");
    FieldDef& pid = optional(f.add("Pid", chance(80) ? FF_DECIMAL : FF_TIMESTAMP));
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& action = optional(f.add("Action"));
    std::strcpy(action.Prefix, chance(80) ? ": " : ":");
    action.WordCount = chance(80) ? 1 : -1;
    FieldDef& user = optional(f.add("User"));
    std::strcpy(user.Prefix, "for ");
    user.WordCount = chance(80) ? 1 : 2;
    FieldDef& source = optional(f.add("Source", FF_IPV4));
    if (chance(20)) std::strcpy(source.Prefix, c.from({"from ", "SRC=", "["}));
    if (chance(10)) std::strcpy(source.Suffix, c.from({" port", "]", " "}));
    FieldDef& port = optional(f.add("Port", FF_DECIMAL));
    std::strcpy(port.Prefix, chance(80) ? "port " : "PT=");
    // The comma keeps the count and the rule under one condition, so that cRules never announces a
    // rule that was not filled in.
    if (chance(10)) port.cRules = 1, setRule(port, 0, RO_GREATER, "1024", 0, "");
}

TEST(SplitterEquivalence, SyslogFormatsOnBentSyslogLines)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    Corpus corpus(31121);
    std::vector<std::string> lines;
    for (int i = 0; i < 2500; ++i) lines.push_back(syslogLine(corpus));
    static const char* wordSeparators[] = {" ;", " ;", " ;", " ", " ;:,", " ;.", " 0", "\t ;=[]<>()/-_:,.!", ";", "", " ;\xE9"};
    Counters c;
    for (int i = 0; i < 200 && c.mismatches < 5; ++i) {
        TestFormat f(0, corpus.chance(50) ? " ;" : corpus.from(wordSeparators));
        syslogFormat(corpus, f);
        const SplitPlanPtr plan = compileSplitPlan(f);
        for (int j = 0; j < 60 && c.mismatches < 5; ++j)
            compare(f, lines[static_cast<size_t>(corpus.pick(2500))], c, plan.get());
    }
    // The same lines cut into columns.
    for (char separator : {' ', '\t', ';'}) {
        TestFormat f(separator, corpus.from(wordSeparators));
        for (int k = 0; k < 10; ++k) {
            // The first of the ten columns is a number and the first two are mandatory, so a line
            // that does not begin with a number in its first column tends to fail early, while
            // missing later columns do no harm.
            FieldDef& d = f.add("c", k == 0 ? FF_DECIMAL : FF_VARIABLE_STRING);
            d.SepNum = -1;
            d.Mandatory = k < 2;
        }
        const SplitPlanPtr plan = compileSplitPlan(f);
        for (const std::string& l : lines) compare(f, l, c, plan.get());
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.matched, c.splits / 6);
    std::printf("syslog formats: %d splits, %d matched\n", c.splits, c.matched);
}

// Fields of the shapes that have searches of their own (a decimal right after
// its prefix, one word of text, text up to a suffix, a bare address, month and
// day, or time of day) and the shapes just beside them, and lines made for
// their edges.
class LaneCorpus {
public:
    explicit LaneCorpus(uint32_t seed) : c(seed) {}

    // Needles of 1, 2, 5, 16 and more than 16 bytes; some with digits, some
    // that occur all over a line.
    const char* prefix()
    {
        static const char* list[] = {"=", "[", "<", ":", "x", "1", "p=", ": ", "2.", "port ", "user=", "from ",
                                     "connection from ", "pid[0123456789]=", "Accepted password for ",
                                     "a-rather-long-needle:"};
        return c.from(list);
    }
    const char* suffix()
    {
        static const char* list[] = {"]", ">", ":", ",", "[", " ms", "  ", " bytes received.", "] from the gateway",
                                     ";;", "x"};
        return c.from(list);
    }
    const char* digitSuffix() { return c.from({"5", "1 ", "0]", "9"}); }

    void field(FieldDef& f, bool last)
    {
        // Each field is a little more often mandatory than not, so both ways on after a missing
        // field are taken: the line fails, or the next field is searched.
        f.Mandatory = c.chance(60);
        // Chosen for a quarter of the fields. It adds a property that takes the field out of its
        // special shape, such as a word number on a prefixed decimal, so the general search is
        // compared on nearly the same input.
        const bool near = c.chance(25);  // just beside the shape
        switch (c.pick(7)) {
        case 0:  // Decimal after a prefix
            f.Format = FF_DECIMAL;
            std::strcpy(f.Prefix, prefix());
            if (near && c.chance(50)) {
                f.WordNumber = 1 + c.pick(3);
                f.BaseWordNum = c.from({'b', 'l'});
                break;
            }
            f.WordNumber = c.from({0, -1});
            f.BaseWordNum = c.from({'\0', 'b', 'l'});
            // A suffix that begins with a digit runs into the number before it: lineFor writes 12
            // with the suffix "5" as "125", and the search has to tell where the value ends.
            if (near) std::strcpy(f.Suffix, digitSuffix());
            else if (c.chance(50)) std::strcpy(f.Suffix, suffix());
            break;
        case 1:  // one word of text
            f.Format = FF_VARIABLE_STRING;
            f.WordCount = near && last ? -1 : c.from({1, 1, -1});
            if (c.chance(50)) std::strcpy(f.Prefix, prefix());
            f.WordNumber = c.from({0, -1, 1, 2, 4});
            f.BaseWordNum = c.from({'\0', 'b', 'l'});
            if (near && c.chance(50)) std::strcpy(f.Suffix, suffix());
            break;
        case 2:  // text up to a suffix
            f.Format = FF_VARIABLE_STRING;
            std::strcpy(f.Suffix, suffix());
            f.WordCount = c.from({0, 0, 1, 2, 5, 9});
            f.WordNumber = c.from({0, 0, -1, 1, 3});
            f.BaseWordNum = c.from({'\0', 'b', 'l'});
            if (near) {
                if (c.chance(50)) std::strcpy(f.Prefix, prefix());
                else f.WordCount = -1;
            }
            break;
        case 3: case 4: case 5:  // bare address, month and day, time of day
            f.Format = c.from({FF_IPV4, FF_DATE_MOND, FF_TIME_HMS});
            f.WordNumber = c.from({0, 0, -1, 1, 3});
            f.BaseWordNum = c.from({'\0', 'b', 'l'});
            if (near) std::strcpy(c.chance(50) ? f.Prefix : f.Suffix, c.chance(50) ? prefix() : suffix());
            break;
        default:  // a neighbour of another kind
            f.Format = c.from({FF_FIXED_STRING, FF_DECIMAL, FF_TIME_HM, FF_DATE_DMON, FF_HEXADECIMAL, FF_TIMESTAMP});
            if (f.Format == FF_FIXED_STRING) {
                f.cRules = 1;
                f.WordNumber = -1;
                f.rules[0].Operator1 = RO_EQUAL;
                std::strcpy(f.rules[0].Operand1, c.from({"sshd", "=", "port", "Mar", "from "}));
                // Returns before the random rule below, which is written to rule 0 and would
                // overwrite the text this field looks for.
                return;
            }
            if (c.chance(40)) std::strcpy(f.Prefix, prefix());
            if (c.chance(30)) std::strcpy(f.Suffix, c.chance(50) ? suffix() : digitSuffix());
            break;
        }
        if (c.chance(8)) {
            f.cRules = 1;
            setRule(f, 0, c.from({RO_DIFFERENT, RO_GREATER, RO_CONTAINS, RO_MISSES}), c.from({"5", "x", "100", "Mar"}));
        }
    }

    void format(TestFormat& f)
    {
        const int n = 1 + c.pick(8);
        for (int k = 0; k < n; ++k) field(f.add("f"), k + 1 == n);
        for (size_t k = 0; k < f.size(); ++k) std::snprintf(f.field(k).Name, 64, "lane%zu", k);
    }

    std::string number()
    {
        // Lengths and forms around the limits of reading digits in blocks: one digit, eight, nine,
        // a dot behind the number with or without more digits, and a leading zero.
        switch (c.pick(9)) {
        case 0: return std::to_string(c.pick(10));
        case 1: return "1" + std::string(7, static_cast<char>('0' + c.pick(10)));          // 8 digits
        case 2: return std::to_string(100000000 + c.pick(900000000));                       // 9 digits
        case 3: return std::to_string(c.pick(1000)) + ".";                                  // a dot right after
        case 4: return std::to_string(c.pick(1000)) + "." + std::to_string(c.pick(100));
        case 5: return "0" + std::to_string(c.pick(100));
        // 2 to the power of 32, one more than the largest unsigned 32-bit value.
        case 6: return "4294967296";
        default: return std::to_string(c.pick(70000));
        }
    }
    std::string address()
    {
        // Starts from four groups in range and then spoils at most one thing, so that a refused
        // address differs from a good one in a single point.
        std::string g[4];
        for (std::string& x : g) x = std::to_string(c.pick(256));
        switch (c.pick(7)) {
        case 0: g[c.pick(4)] = std::to_string(256 + c.pick(744)); break;  // a group above 255
        case 1: g[c.pick(4)] = std::to_string(1000 + c.pick(9000)); break;  // a group of 4 digits
        case 2: return g[0] + "." + g[1] + "." + g[2];
        // What follows is glued on: the "0" turns a last group of 25 into 250, still in range, and
        // one of 200 into 2000, which is not.
        case 3: return g[0] + "." + g[1] + "." + g[2] + "." + g[3] + c.from({".", ".5", "0", ":80"});
        default: break;
        }
        return g[0] + "." + g[1] + "." + g[2] + "." + g[3];
    }
    std::string time()
    {
        switch (c.pick(7)) {
        case 0: return c.two() + ":" + c.two() + ":60";
        case 1: return std::to_string(c.pick(10)) + ":" + std::to_string(c.pick(10)) + ":" + std::to_string(c.pick(10));
        case 2: return c.two() + ":" + std::to_string(c.pick(10)) + ":" + c.two();
        case 3: return c.two() + ":" + c.two() + ":" + c.two() + c.from({"0", ".5", ":", "1"});
        case 4: return c.two() + ":" + c.two();
        // Adding 100 and dropping the first character pads to two digits: 7 becomes 107 and then
        // "07". These are the draws meant to be proper times of day.
        default: return std::to_string(c.pick(24) + 100).substr(1) + ":" + std::to_string(c.pick(60) + 100).substr(1) +
                        ":" + std::to_string(c.pick(60) + 100).substr(1);
        }
    }
    std::string monthDay()
    {
        const std::string m = c.from({"Jan", "Mar", "Dec", "mar", "DEC", "Sep", "March"});
        switch (c.pick(7)) {
        case 0: return m + " 0";
        case 1: return m + " 32";
        case 2: return m + c.from({"", " ", " x", ";"});  // no day
        case 3: return m + "  " + std::to_string(1 + c.pick(9));
        case 4: return m + " 0" + std::to_string(1 + c.pick(9));
        default: return m + " " + std::to_string(1 + c.pick(31));
        }
    }
    std::string word()
    {
        static const char* list[] = {"sshd", "alice", ";x", ",y", "(root)", "a.b", "-", "x", "Mar", "12", "=",
                                     "user=bob", "\xC3\xA9t\xC3\xA9"};
        // Words of 20 to 79 equal letters, long enough to reach over a 64-byte mark from many
        // positions.
        if (c.chance(10)) return std::string(static_cast<size_t>(20 + c.pick(60)), static_cast<char>('a' + c.pick(26)));
        return c.from(list);
    }
    std::string join() { return c.from({" ", " ", " ", "  ", ";", ",", "\t", "", " ; "}); }

    // A word of filler that brings the next value, `ahead` bytes after it, to
    // just before a 64-byte mark, so that its word crosses the mark.
    void padToMark(std::string& s, size_t ahead)
    {
        // The value shall begin at byte 58 to 63 of a 64-byte block, 1 to 6 bytes before the mark.
        // With 10 bytes so far, a prefix of 5 and a target of 60, k is (60 + 256 - 16) % 64 = 44:
        // 10 + 44 letters + 1 blank + 5 gives 60.
        const size_t target = 64 - 1 - static_cast<size_t>(c.pick(6));
        size_t k = (target + 64 * 4 - (s.size() + 1 + ahead) % 64) % 64;
        // Without this a line already in place would get a bare blank instead of a word; a full
        // block of 64 leaves the position unchanged.
        if (k == 0) k = 64;
        s += std::string(k, 'z') + " ";
    }

    // A line meant for `format`: its needles and values of edge shapes, with
    // fields missing, needles repeated and filler between them.
    std::string lineFor(const LogFormat* format)
    {
        // Follows the format field by field: some words of filler, the value its type asks for,
        // its prefix before and usually its suffix behind. The order of the fields is kept, since
        // each field is searched after the one before it.
        std::string s;
        for (const FieldDef* f = format->head; f; f = f->next) {
            if (c.chance(12)) continue;
            for (int w = c.pick(3); w > 0; --w) s += word() + join();
            std::string value;
            switch (f->Format) {
            case FF_DECIMAL: case FF_TIMESTAMP: value = number(); break;
            case FF_IPV4: value = address(); break;
            case FF_TIME_HMS: case FF_TIME_HM: value = time(); break;
            case FF_DATE_MOND: case FF_DATE_DMON: value = monthDay(); break;
            case FF_HEXADECIMAL: value = c.from({"ff3a", "0x1F", "dead", "g"}); break;
            case FF_FIXED_STRING: value = f->rules[0].Operand1; break;
            default:
                // For a word count of 2 or more the text has one word fewer, as many, or one more:
                // a count of 5 gives 4 to 6. Otherwise it has one or two.
                for (int w = f->WordCount > 1 ? f->WordCount + c.pick(3) - 1 : 1 + c.pick(2); w > 0; --w)
                    value += (value.empty() ? "" : join()) + word();
                if (f->Suffix[0] && c.chance(30)) value += c.from({"  ", "\t", " ; ", ";"});  // blanks before the suffix
                break;
            }
            // A decoy with the same prefix before the real one, more often for fields with a word
            // number, where the place of the word and that of the prefix can disagree.
            if (f->Prefix[0] && c.chance(f->WordNumber > 0 ? 60 : 20))  // the prefix twice
                s += std::string(f->Prefix) + (c.chance(50) ? number() : word()) + join();
            if (c.chance(25)) padToMark(s, std::strlen(f->Prefix));
            s += f->Prefix + value + (f->Suffix[0] && c.chance(85) ? std::string(f->Suffix) : std::string()) + join();
        }
        if (c.chance(8)) {
            // Near the 4,096 bytes that are split, its last value on the cut.
            const int fill = 4096 + c.pick(24) - 12 - static_cast<int>(s.size());
            // The filler goes to the front and brings the line to 4,084 to 4,107 bytes, so its end
            // lies at the cut. Its tail is the part that is kept, which may cut its first word but
            // leaves the blank before the first real field. Lines already longer stay as they are.
            if (fill > 0) {
                std::string pad;
                while (static_cast<int>(pad.size()) < fill) pad += word() + " ";
                s.insert(0, pad.substr(pad.size() - static_cast<size_t>(fill)));
            }
            if (c.chance(30)) s += std::string(static_cast<size_t>(c.pick(200)), '7');
        }
        if (c.chance(10)) s += c.from({"   ", "\t", " ;"});
        return s;
    }

    // Public, because the test draws its separators and line numbers from it as well; formats,
    // lines and those picks share one sequence.
    Corpus c;
};

TEST(SplitterEquivalence, LaneShapesOnTheirEdges)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    LaneCorpus corpus(64064);
    // Among them digits, and letters that months and words have.
    static const char* wordSeparators[] = {" ;", " ;", " ;", " ", " ;:,", " ;.", " 0", " 5;", " ;a", "e", "x", "",
                                           "\t ;=[]<>()/-_:,.!"};
    std::vector<std::string> pool;
    Counters c;
    for (int i = 0; i < 600 && c.mismatches < 5; ++i) {
        TestFormat f(0, corpus.c.chance(60) ? " ;" : corpus.c.from(wordSeparators));
        corpus.format(f);
        const SplitPlanPtr plan = compileSplitPlan(f);
        for (int j = 0; j < 8 && c.mismatches < 5; ++j) {
            // The line is kept for later formats too. At least one is added before the loop below
            // picks from the pool, so the pool is never empty there.
            pool.push_back(corpus.lineFor(f));
            compare(f, pool.back(), c, plan.get());
        }
        // Lines made for other formats.
        for (int j = 0; j < 6 && c.mismatches < 5; ++j)
            compare(f, pool[static_cast<size_t>(corpus.c.pick(static_cast<int>(pool.size())))], c, plan.get());
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.matched, c.splits / 8) << "the lines should match their formats often";
    std::printf("lane formats: %d splits, %d matched\n", c.splits, c.matched);
}

// Prefixes, suffixes and fixed texts of 1 to 40 bytes, with near misses of
// them (one byte changed, or cut short) before the real ones, at every
// distance from a line's start and end.
TEST(SplitterEquivalence, NeedlesAfterTheirNearMisses)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    Corpus c(4711);
    auto needle = [&] {
        // Few letters, so that near misses and repeats are common.
        std::string t;
        // Half of the needles have at most 16 bytes, the others up to 40, so both those that fit
        // one 16-byte block and those that need more are frequent.
        const int n = 1 + c.pick(c.chance(50) ? 16 : 40);
        for (int i = 0; i < n; ++i) t += c.from({'a', 'b', 'b', '=', ':', ' ', '[', 'x'});
        if (t.back() == ' ' && c.chance(50)) t.back() = '=';
        return t;
    };
    auto nearMiss = [&](const std::string& t) {
        std::string m = t;
        // A cut keeps at least one byte and drops at least one, which is why a needle of a single
        // byte is never cut.
        if (m.size() > 1 && c.chance(40)) return m.substr(0, static_cast<size_t>(1 + c.pick(static_cast<int>(m.size()) - 1)));
        // The new byte may equal the old one, a 'b' or a blank, so now and then a near miss is the
        // needle itself and the search has to stop at it.
        m[static_cast<size_t>(c.pick(static_cast<int>(m.size())))] = c.from({'c', 'b', '5', ' '});
        return m;
    };
    Counters counters;
    for (int i = 0; i < 300 && counters.mismatches < 5; ++i) {
        // "=" occurs in many needles, so with the second set a needle can contain, or begin with,
        // a word separator.
        TestFormat f(0, c.chance(70) ? " ;" : " ;=");
        std::vector<std::string> texts;
        const int n = 1 + c.pick(4);
        for (int k = 0; k < n; ++k) {
            const std::string t = needle();
            texts.push_back(t);
            switch (c.pick(5)) {
            case 0: {
                FieldDef& d = f.add("n", FF_DECIMAL);
                // Bounded by the member's size, so a needle longer than the member has room for
                // would be cut and not written past it.
                std::snprintf(d.Prefix, sizeof d.Prefix, "%s", t.c_str());
                break;
            }
            case 1: {
                FieldDef& d = f.add("w");
                d.WordCount = 1;
                std::snprintf(d.Prefix, sizeof d.Prefix, "%s", t.c_str());
                break;
            }
            case 2: {
                FieldDef& d = f.add("s");
                d.WordCount = c.from({0, 1, 2});
                std::snprintf(d.Suffix, sizeof d.Suffix, "%s", t.c_str());
                break;
            }
            case 3: {
                FieldDef& d = f.add("a", FF_IPV4);
                std::snprintf(d.Prefix, sizeof d.Prefix, "%s", t.c_str());
                break;
            }
            default:
                // Its text is its first rule's operand, tested or not.
                f.addFixed("x", t.c_str()).cRules = c.chance(30) ? 0 : 1;
                break;
            }
            // Set through the last field of the format, because the cases above hold their
            // reference in a scope of their own.
            f.field(f.size() - 1).Mandatory = c.chance(30);
        }
        const SplitPlanPtr plan = compileSplitPlan(f);
        for (int j = 0; j < 30 && counters.mismatches < 5; ++j) {
            // The 0 to 69 bytes in front shift the needles over the block boundaries, and the 0 to
            // 39 behind them do the same for their distance from the end.
            std::string line(static_cast<size_t>(c.pick(70)), 'y');
            for (const std::string& t : texts) {
                for (int m = c.pick(4); m > 0; --m) line += nearMiss(t) + (c.chance(50) ? " " : "");
                // Left out now and then, so that near misses alone must not be taken for the
                // needle.
                if (c.chance(85)) line += t;
                line += c.from({"12 ", "10.1.2.3 ", "word ", "7", ""});
            }
            line += std::string(static_cast<size_t>(c.pick(40)), c.chance(50) ? 'z' : ' ');
            compare(f, line, counters, plan.get());
        }
    }
    recordCompileDate();
    EXPECT_EQ(counters.mismatches, 0);
    EXPECT_GT(counters.matched, counters.splits / 10);
    std::printf("needle formats: %d splits, %d matched\n", counters.splits, counters.matched);
}

// Prefixed fields whose rest of the line after the field before is around
// 32 bytes long (the longest that is searched from the scan position at
// once), with their prefix absent, right at the scan position, at the line's
// end, or only before the scan position (which the search must not take).
TEST(SplitterEquivalence, PrefixesInAShortRestOfTheLine)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    // One format for the whole test. The fields after the action are optional, so a prefix that is
    // not found lets the search go on with the next field from the same place.
    TestFormat f(0, " ;");
    FieldDef& action = f.add("action");
    std::strcpy(action.Prefix, ": ");
    action.WordCount = 1;
    FieldDef& port = f.add("port", FF_DECIMAL);
    std::strcpy(port.Prefix, "port ");
    port.Mandatory = 0;
    FieldDef& source = f.add("source", FF_IPV4);
    std::strcpy(source.Prefix, "from ");
    source.Mandatory = 0;
    FieldDef& len = f.add("len", FF_DECIMAL);
    std::strcpy(len.Prefix, "LEN=");
    len.Mandatory = 0;
    FieldDef& user = f.add("user");
    std::strcpy(user.Prefix, "for ");
    user.WordCount = 1;
    user.Mandatory = 0;
    const SplitPlanPtr plan = compileSplitPlan(f);
    // What follows the action word: the prefixes in the rest of the line.
    const std::string tails[] = {"",
                                 "port 22",
                                 "port 22 from 10.1.2.3 LEN=60 for bob",
                                 "LEN=60 port 22",
                                 "from 10.1.2.3",
                                 "port x port 7 LEN= LEN=9",
                                 "for",
                                 "for alice",
                                 "LEN=1234567890123",
                                 "from 300.1.2.3 from 1.2.3.4",
                                 "60",
                                 "7 for bob"};
    const std::string before[] = {"", "port 1 LEN=2 from 9.9.9.9 for eve "};
    // The action word; one that ends in a prefix ("LEN=") puts that prefix
    // right where the next field's search starts.
    const std::string actions[] = {"Accepted", "LEN=", "xport"};
    Counters c;
    for (const std::string& head : before) {
        for (const std::string& action : actions) {
            for (const std::string& tail : tails) {
                // 41 fill lengths for each head, action and tail, with two lines each, make 5,904
                // splits; the lengths go step by step, so the rest of the line passes the 32 bytes
                // from both sides for the longer tails.
                for (int fill = 0; fill <= 40; ++fill) {
                    // The fill moves the tail's prefixes across the 32 bytes
                    // before the line's end, and the line's end across them.
                    const std::string line =
                        head + "sshd: " + action + std::string(static_cast<size_t>(fill), 'y') + " " + tail;
                    compare(f, line, c, plan.get());
                    // Blanks at the end, 0 to 6 of them, lengthen the rest of the line without
                    // adding a value to it.
                    compare(f, line + std::string(static_cast<size_t>(fill % 7), ' '), c, plan.get());
                }
            }
        }
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.matched, c.splits / 2);
}

// Addresses on the edges of their groups' values and lengths, bare and after
// a prefix, and what follows them.
TEST(SplitterEquivalence, AddressesOnTheirEdges)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    static const char* addresses[] = {"0.0.0.0", "255.255.255.255", "256.1.1.1", "1.256.1.1", "1.1.256.1", "1.1.1.256",
                                      "10.20.30.40", "1.2.3.4", "100.10.1.100", "010.001.000.099", "999.1.1.1",
                                      "1.2.3.1000", "1.2.3", "1..2.3", "1.2.3.4.5", "123.123.123.12", "12.123.1.123",
                                      "300.300.300.300", "0.0.0.0255", "25.5.255.55"};
    static const char* after[] = {"", " port 22", ".", ".5", "0", ":80", "x", "]", " ", ";1"};
    static const char* before[] = {"from ", "SRC=", "from  ", "from x", "x ", "", "from unknown[", "from 1"};
    Counters c;
    for (const char* prefix : {"", "from ", "SRC="}) {
        TestFormat f;
        FieldDef& d = f.add("a", FF_IPV4);
        std::snprintf(d.Prefix, sizeof d.Prefix, "%s", prefix);
        d.Mandatory = 0;
        // The word after the address shows where its search left off, so an address whose length
        // was read wrongly shows up in this slot as well.
        f.add("rest").WordCount = 1;
        f.field(1).Mandatory = 0;
        const SplitPlanPtr plan = compileSplitPlan(f);
        for (const char* a : addresses)
            for (const char* b : before)
                for (const char* e : after) compare(f, std::string(b) + a + e, c, plan.get());
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.matched, c.splits / 3);
}

// "MMM dd" dates on the edges of their day: one, two and more digits
// (leading zeros among them), days out of range, letters or other bytes
// between the name and the day, the day at the end of the line or of the
// search's 16-byte window, and what follows it.
TEST(SplitterEquivalence, MonthDaysOnTheirEdges)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    static const char* days[] = {"1", "9", "01", "10", "31", "32", "0", "00", "001", "0031", "123", "7777777",
                                 "09", "3"};
    // The long runs of blanks push the day to the window's edge: three letters, 11 blanks and two
    // digits are exactly 16 bytes, and with one blank more only the first digit is left inside.
    // "uary " makes a whole "january " of one of the months.
    static const char* between[] = {" ", "  ", "-", ". ", "x", " x", "\xC3\xA9 ", ":", "           ", "            ",
                                    "             ", "", "em ", "x ", "uary "};
    static const char* after[] = {"", " 13:46:07 web01 sshd[1]: x", ",", "th", ":00", "x", ".5", "\xC3"};
    static const char* before[] = {"", " ", "<38>", "12 ", "x"};
    Counters c;
    // 2 sets of separators, 5 beginnings, 3 months, 15 gaps, 14 days and 8 endings give 50,400
    // lines. In the second set ":" and "," separate words, so the same text is cut differently
    // after the date.
    for (const char* separators : {" ;", " ;:,"}) {
        TestFormat f(0, separators);
        f.add("Date", FF_DATE_MOND);
        f.add("rest").WordCount = 1;
        f.field(1).Mandatory = 0;
        const SplitPlanPtr plan = compileSplitPlan(f);
        for (const char* b : before)
            for (const char* month : {"Dec", "jan", "SEP"})
                for (const char* w : between)
                    for (const char* d : days)
                        for (const char* e : after) compare(f, std::string(b) + month + w + d + e, c, plan.get());
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.matched, c.splits / 4);
}

// A Variable String that is the rest of the line after its prefix (the
// query's "Message" after ": "), alone or after a word, with what may
// follow the prefix: nothing, blanks, separators, bytes that text does not
// begin with, separators at the line's end, the prefix again, a value past
// the longest one kept.
TEST(SplitterEquivalence, RestOfTheLineAfterItsPrefix)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    const std::string longText(300, 'w');
    const std::string afters[] = {"", " ", "   ", "Accepted password for alice", " Accepted password",
                                  "x", ";", "; x", ",(root) CMD", "(x", "( ", " ;; x ;;", "x ;", "a b ; ;",
                                  ": again: x", ":x", "\xC3\xA9t\xC3\xA9", "\t x\t", longText, "x " + longText + " ;"};
    const char* befores[] = {"", "web01 sshd[1]", "a:", "word ", ": ", " "};
    Counters c;
    for (const char* separators : {" ", " ;", " ;,(", ";", " :"}) {
        for (const char* prefix : {": ", ":", "for ", ";"}) {
            // Puts the message at step 0, searched from the start of the line, or at step 1,
            // searched from where a word ended, which may lie behind an early occurrence of the
            // prefix.
            for (bool wordBefore : {false, true}) {
                TestFormat f(0, separators);
                if (wordBefore) {
                    f.add("Host").WordCount = 1;
                    f.field(0).Mandatory = 0;
                }
                FieldDef& message = f.add("Message");
                std::snprintf(message.Prefix, sizeof message.Prefix, "%s", prefix);
                message.Mandatory = 0;
                const SplitPlanPtr plan = compileSplitPlan(f);
                // The general search's shortcut for this shape is what is tested.
                ASSERT_TRUE(plan->steps[wordBefore ? 1 : 0].restOfLine);
                for (const char* b : befores)
                    for (const std::string& a : afters) compare(f, std::string(b) + prefix + a, c, plan.get());
            }
        }
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.matched, c.splits / 3);
}

// Lines of every length around the 32- and 64-byte steps of the copy, some
// cut by a NUL (at the start, inside, at the end), with the benchmark's kind
// of format.
TEST(SplitterEquivalence, LinesOfEveryLengthAndNulCuts)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    Corpus corpus(5150);
    Counters c;
    for (int i = 0; i < 40 && c.mismatches < 5; ++i) {
        TestFormat f(0, corpus.chance(70) ? " ;" : " ;:,");
        syslogFormat(corpus, f);
        const SplitPlanPtr plan = compileSplitPlan(f);
        // Grown to at least 200 bytes below, since substr would return a shorter line than asked
        // for without complaint, and the position picked for the NUL could then lie outside it.
        std::string base = syslogLine(corpus);
        while (base.size() < 200) base += " port " + std::to_string(corpus.pick(70000)) + " from 10.0.0." + std::to_string(corpus.pick(300));
        // Steps of 1 to 3 bytes, so a single format skips some lengths, and the 40 formats with
        // their different steps fill the gaps between them.
        for (size_t n = 2; n <= 200 && c.mismatches < 5; n += 1 + static_cast<size_t>(corpus.pick(3))) {
            std::string line = base.substr(0, n);
            compare(f, line, c, plan.get());
            // The first byte in a fifth of the draws, the last in a fifth of the others, and
            // otherwise anywhere. The length passed on still counts the bytes behind the NUL, so
            // finding it is left to the splitter.
            const size_t at = static_cast<size_t>(corpus.chance(20) ? 0 : corpus.chance(20) ? n - 1 : corpus.pick(static_cast<int>(n)));
            line[at] = '\0';
            compare(f, line, c, plan.get());
        }
    }
    recordCompileDate();
    EXPECT_EQ(c.mismatches, 0);
    EXPECT_GT(c.matched, c.splits / 40);
}

}  // namespace

namespace {

// Many threads split with one shared format at once and get what one thread gets.
TEST(SplitterConcurrency, SharedFormatOnManyThreads)
{
    ZoneGuard tz("Europe/Paris");
    setCompileDate(2026, 12);
    Corpus corpus(777);
    std::vector<std::string> lines;
    for (const char* file : {"syslog_rfc3164.log", "syslog_rfc5424.log", "access_combined.log"})
        for (const std::string& l : readLines(dataPath(file))) lines.push_back(l);
    for (int i = 0; i < 2000; ++i) lines.push_back(corpus.line());
    TestFormat f;
    for (int k = 0; k < 10; ++k) corpus.fillField(f.add("f"), k, false);
    // Optional fields let a split go on after a missing one, so the threads work through most of
    // the format instead of leaving it at the first field.
    for (size_t k = 0; k < f.size(); ++k) f.field(k).Mandatory = 0;

    // Keeps offsets and lengths instead of pointers, and the sum of the slots' values, so that
    // results of different threads can be compared after their ParsedLine is gone.
    struct Result {
        int result;
        std::vector<std::pair<int, int>> slots;
        long long value;
    };
    auto splitAll = [&] {
        std::vector<Result> results;
        // One per call and so one per thread; the format and the lines are shared, and no thread
        // changes them. It is reused from line to line, which relies on the format's slots being
        // written for failed lines too.
        ParsedLine out;
        for (const std::string& l : lines) {
            Result r{applyFilter(f, l.data(), static_cast<int>(l.size()), &out), {}, 0};
            for (size_t k = 0; k < f.size(); ++k) {
                r.slots.emplace_back(out.values[k].offset, out.values[k].length);
                r.value += out.values[k].value;
            }
            results.push_back(r);
        }
        return results;
    };
    const std::vector<Result> expected = splitAll();
    // Sized before the threads start and not changed while they run, as each thread has a
    // reference to its own element.
    std::vector<std::vector<Result>> got(8);
    {
        // The block ends the lifetime of the jthreads, whose destructors join, so the results
        // below are read only after the last thread is done.
        std::vector<std::jthread> threads;
        for (auto& g : got) threads.emplace_back([&g, &splitAll] { g = splitAll(); });
    }
    for (const auto& g : got) {
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(g.size(), expected.size());
        for (size_t i = 0; i < g.size(); ++i) {
            EXPECT_EQ(g[i].result, expected[i].result) << lines[i];
            EXPECT_EQ(g[i].slots, expected[i].slots) << lines[i];
            EXPECT_EQ(g[i].value, expected[i].value) << lines[i];
        }
    }
    recordCompileDate();
}

}  // namespace
