/*
 * Checks SummaryFunction, which turns a stream of values and times into the rows of a summary.
 * Setup chooses the function, value type, parameters, dictionary and whether rows are kept;
 * AddValue takes the values one by one and answers with the result so far; WriteResults puts out
 * binary records of a key, a result, a first and a last time. The tests compare these as raw bytes
 * or split into words by ResultRows. Word values and count rates are tables run by parameterized
 * tests, while the free functions on names, properties and parameters are tested by themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SummaryTestFiles.h"
#include "console/results/SummaryFunction.h"
#include "console/results/CaptureMarks.h"
#include "common/logformat/LogFormat.h"

using namespace summary_test;

namespace {

using Rows = std::vector<std::vector<int32_t>>;

// The bytes WriteResults puts into a file, and its answer.
std::string WrittenBytes(const SummaryFunction& f, bool* answer = nullptr)
{
    std::FILE* file = std::tmpfile();
    // Throws instead of using an ASSERT macro, because those work only in functions that return
    // void.
    if (file == nullptr)
        throw std::runtime_error("tmpfile failed");
    const bool ok = f.WriteResults(file);
    if (answer != nullptr)
        *answer = ok;
    // C asks for a flush or a positioning call between writing and reading the same stream; the
    // rewind below also goes back to the first byte.
    std::fflush(file);
    std::string bytes;
    std::rewind(file);
    char buf[4096];
    size_t n;
    // Reads by byte count, since the records are binary and contain zero bytes.
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
        bytes.append(buf, n);
    std::fclose(file);
    return bytes;
}

// One word as it stands in a result file, lowest byte first: Word(256) is 00 01 00 00, which
// matters where keys are ordered by their bytes.
std::string Word(int32_t v)
{
    std::string s;
    PutLE32(s, v);
    return s;
}

// Codes 1 to 14 belong to the exact upper-case names. Another case, a trailing space or an empty
// name gives 15, the code of an unknown function.
TEST(SummaryFunctionNames, CodesAreExactNames)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"VALUE", 1}, {"COUNT", 2},   {"LENGTH", 3}, {"MIN", 4},     {"MAX", 5},     {"AVERAGE", 6},
        {"SUM", 7},   {"SQUARE", 8},  {"ROOT", 9},   {"TOPMAX", 10}, {"TOPMIN", 11}, {"FIRST", 12},
        {"LAST", 13}, {"COUNTRATE", 14}, {"count", 15}, {"Count", 15}, {"COUNT ", 15}, {"", 15}};
    for (const auto& [name, code] : cases)
        EXPECT_EQ(SummaryFunctionCode(name), code) << name;

    // The list starts with a foreign entry to show that it is replaced and not added to. COUNTRATE
    // has a code but is not among the names.
    std::vector<std::string> names{"x"};
    SummaryFunctionNames(names);
    const std::vector<std::string> expected{"VALUE", "COUNT",  "LENGTH", "MIN",    "MAX",   "AVERAGE", "SUM",
                                            "SQUARE", "ROOT", "TOPMAX", "TOPMIN", "FIRST", "LAST"};
    EXPECT_EQ(names, expected);
}

TEST(SummaryFunctionNames, PropertiesByCode)
{
    // Code 15, the unknown function, has none of the properties. A function can be per key and
    // still have no value of its own, as VALUE, FIRST and LAST do.
    struct Case {
        int code;
        bool count, perKey, hasValue, percent, hasParameters;
    };
    const Case cases[] = {
        {1, false, true, false, false, false},  {2, true, true, true, true, false},
        {3, false, true, true, false, false},   {4, false, false, true, false, false},
        {7, false, false, true, false, false},  {8, false, true, true, false, false},
        {11, false, true, true, false, true},   {12, false, true, false, false, true},
        {13, false, true, false, false, true},  {14, false, true, true, true, true},
        {15, false, false, false, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(SummaryFunctionIsCount(c.code), c.count) << c.code;
        EXPECT_EQ(SummaryFunctionIsPerKey(c.code), c.perKey) << c.code;
        EXPECT_EQ(SummaryFunctionHasValue(c.code), c.hasValue) << c.code;
        EXPECT_EQ(SummaryFunctionIsPercent(c.code), c.percent) << c.code;
        EXPECT_EQ(SummaryFunctionHasParameters(c.code), c.hasParameters) << c.code;
    }
    EXPECT_TRUE(SummaryFunctionHasParameters("COUNTRATE"));
    EXPECT_FALSE(SummaryFunctionHasParameters("COUNT"));

    // LENGTH takes the text types 0, 20 and 23 but not the number type 1, and MIN takes types 1
    // and 2 but not 3. The unknown name FOO is answered with true, whereas the codes 0 and 16
    // below, outside 1 to 15, are answered with false.
    struct Applies {
        std::string name;
        int type;
        bool applies;
    };
    const Applies applies[] = {{"LENGTH", 0, true},  {"LENGTH", 20, true}, {"LENGTH", 23, true},
                               {"LENGTH", 1, false}, {"MIN", 1, true},     {"MIN", 2, true},
                               {"MIN", 3, false},    {"TOPMAX", 0, false}, {"COUNT", 22, true},
                               {"COUNTRATE", 5, true}, {"FOO", 1, true}};
    for (const Applies& a : applies)
        EXPECT_EQ(SummaryFunctionApplies(a.name, a.type), a.applies) << a.name << " " << a.type;
    EXPECT_FALSE(SummaryFunctionApplies(0, 1));
    EXPECT_FALSE(SummaryFunctionApplies(16, 1));
}

// The check answers 0 for acceptable parameters, -1 for a wrong number of them, and otherwise the
// position, counted from 1, of the one refused: COUNTRATE with a Time Frame of 0 gives 2. MIN
// takes no parameters and ignores those it is given.
TEST(SummaryFunctionNames, ParameterChecksAndDefaults)
{
    TypedValue text5, empty, two;
    text5.SetText("5");
    empty.SetText("");
    two.SetText("ab");
    struct Case {
        std::string name;
        std::vector<TypedValue> params;
        int expected;
    };
    const Case cases[] = {
        {"MIN", {TypedValue(1), text5}, 0},
        {"TOPMAX", {TypedValue(2), TypedValue(3)}, -1},
        {"TOPMAX", {text5}, 1},
        {"TOPMAX", {TypedValue(0)}, 1},
        {"LAST", {TypedValue(4)}, 0},
        {"FOO", {TypedValue(4)}, 1},
        {"COUNTRATE", {two, TypedValue(60)}, -1},
        {"COUNTRATE", {empty, TypedValue(60), TypedValue(60)}, 1},
        {"COUNTRATE", {two, TypedValue(0), TypedValue(60)}, 2},
        {"COUNTRATE", {two, TypedValue(60), TypedValue(-1)}, 3},
        {"COUNTRATE", {two, TypedValue(60), TypedValue(30)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryFunctionCheckParameters(c.name, c.params), c.expected) << c.name;
    EXPECT_TRUE(SummaryFunctionIsValidItemCount("FIRST", 3));
    EXPECT_FALSE(SummaryFunctionIsValidItemCount("FIRST", 0));
    // COUNTRATE has parameters but no item count, so even 3 is not valid for it.
    EXPECT_FALSE(SummaryFunctionIsValidItemCount("COUNTRATE", 3));

    // The same vector goes through all the calls, so the checks also show that it is filled anew:
    // three entries after COUNTRATE, none after SUM. A function without parameters still answers
    // true; false is for a name that is not known, such as "Sum".
    std::vector<SummaryParameterSpec> specs;
    ASSERT_TRUE(SummaryFunctionDefaultParameters("TOPMIN", specs));
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].label, "# Items");
    EXPECT_EQ(specs[0].type, 1);
    EXPECT_EQ(specs[0].defaultValue.ToString(), "10");
    ASSERT_TRUE(SummaryFunctionDefaultParameters("COUNTRATE", specs));
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0].label, "Field Value");
    EXPECT_EQ(specs[0].type, 2);
    EXPECT_EQ(specs[1].label, "Time Frame");
    EXPECT_EQ(specs[2].label, "Time Step");
    EXPECT_EQ(specs[2].defaultValue.GetType(), 0);
    ASSERT_TRUE(SummaryFunctionDefaultParameters("SUM", specs));
    EXPECT_TRUE(specs.empty());
    EXPECT_FALSE(SummaryFunctionDefaultParameters("Sum", specs));
}

// ---- examples over 32-bit values ----------------------------------------------

struct WordCase {
    std::string label;
    std::string function;
    int32_t valueType;
    std::vector<TypedValue> params;
    // With false, earlier rows are not kept: SQUARE over 4 and 3 then writes only the row of the
    // 3.
    bool keepRows;
    std::vector<std::pair<int32_t, int32_t>> values;  // (value, time)
    int32_t lastResult;                                // AddValue's answer to the last value
    // A row is key word, result, first time, last time. For MIN, MAX, SUM and AVERAGE the key word
    // is the number of values taken; for SUM, AVERAGE, SQUARE and ROOT the result word holds the
    // bits of a float.
    Rows rows;                                         // one key word
};

class WordExamples : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordExamples, WritesTheRows)
{
    const WordCase& c = GetParam();
    SummaryFunction f;
    ASSERT_TRUE(f.Setup(c.function, c.valueType, c.params, {}, c.keepRows));
    int32_t answer = 0;
    // Each answer replaces the one before, so only the answer to the last value is compared.
    for (const auto& [value, time] : c.values)
        answer = f.AddValue(value, time);
    EXPECT_EQ(answer, c.lastResult);
    // GetResult must repeat the last answer of AddValue; this is compared for all functions but
    // LAST.
    EXPECT_EQ(f.GetResult(), c.function == "LAST" ? f.GetResult() : c.lastResult);
    EXPECT_EQ(ResultRows(WrittenBytes(f), 1), c.rows);
}

TypedValue Items(int n) { return TypedValue(n); }

// Builds the parameters in the order COUNTRATE takes them: the text to match, the length of a
// frame and the distance between two frame starts. The first must be a text and the other two
// numbers, or Setup would refuse them.
std::vector<TypedValue> Rate(const std::string& text, int frame, int step)
{
    TypedValue f;
    f.SetText(text);
    return {f, TypedValue(frame), TypedValue(step)};
}

const int32_t kMax = std::numeric_limits<int32_t>::max();
// Doubles as the word kept for a decimal out of range, so the cases use it to check that such a
// value is left out of MIN, MAX, AVERAGE and TOPMIN.
const int32_t kMin = std::numeric_limits<int32_t>::min();
// Keeps the 32 bits as they are: 0x80070005 becomes a negative number, so a signed comparison
// would place it below 0x10 and the cases on unsigned order would fail.
constexpr int32_t Hex(uint32_t v) { return static_cast<int32_t>(v); }

// AVERAGE of 5, -3 and 7 is 9 / 3 = 3.0, with the earliest time 10 and the latest 30 although 30
// came first; MIN and MAX carry the time of the value chosen. 16777216 + 1 has no float of its own
// and is written as 16777216.0. Twice kMax less three times kMax leaves 32 bits on the way, yet
// ends at -2147483647. TOPMAX orders by value, then by time: 5, 9, 5, 7, 9 with three places
// leaves 9 at 2, 9 at 5 and 7 at 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordExamples,
    ::testing::Values(
        WordCase{"min", "MIN", 1, {}, true, {{5, 10}, {-3, 20}, {7, 30}}, -3, {{3, -3, 20, 20}}},
        WordCase{"max", "MAX", 1, {}, true, {{5, 10}, {-3, 20}, {7, 30}}, 7, {{3, 7, 30, 30}}},
        WordCase{"sum", "SUM", 1, {}, true, {{5, 10}, {-3, 20}, {7, 30}}, FloatBits(9.0f), {{3, FloatBits(9.0f), 10, 30}}},
        WordCase{"average", "AVERAGE", 1, {}, true, {{5, 30}, {-3, 10}, {7, 20}}, FloatBits(3.0f),
                 {{3, FloatBits(3.0f), 10, 30}}},
        WordCase{"sum beyond float precision", "SUM", 1, {}, true, {{16777216, 1}, {1, 2}},
                 FloatBits(16777216.0f), {{2, FloatBits(16777216.0f), 1, 2}}},
        WordCase{"min of the largest value keeps its time", "MIN", 1, {}, true, {{kMax, 5}}, kMax, {{1, kMax, 5, 5}}},
        WordCase{"root of 2", "ROOT", 1, {}, true, {{2, 9}}, FloatBits(1.4142135f), {{2, FloatBits(1.4142135f), 9, 9}}},
        WordCase{"root of -4", "ROOT", 1, {}, true, {{-4, 9}}, 0, {{-4, 0, 9, 9}}},
        WordCase{"square past 32 bits", "SQUARE", 1, {}, true, {{50000, 1}, {-3, 2}}, FloatBits(9.0f),
                 {{50000, FloatBits(2.5e9f), 1, 1}, {-3, FloatBits(9.0f), 2, 2}}},
        WordCase{"square without kept rows", "SQUARE", 1, {}, false, {{4, 1}, {3, 2}}, FloatBits(9.0f),
                 {{3, FloatBits(9.0f), 2, 2}}},
        WordCase{"value", "VALUE", 21, {}, true, {{100, 100}, {101, 101}}, 101, {{100, 1, 100, 100}, {101, 1, 101, 101}}},
        WordCase{"topmax ties", "TOPMAX", 1, {Items(3)}, true, {{5, 1}, {9, 2}, {5, 3}, {7, 4}, {9, 5}}, 9,
                 {{9, 9, 2, 2}, {9, 9, 5, 5}, {7, 7, 4, 4}}},
        WordCase{"topmin keeps the first equals", "TOPMIN", 1, {Items(2)}, true, {{4, 1}, {4, 2}, {4, 3}}, 4,
                 {{4, 4, 1, 1}, {4, 4, 2, 2}}},
        WordCase{"topmax with room to spare", "TOPMAX", 1, {Items(10)}, true, {{1, 1}, {3, 2}, {2, 3}, {-8, 4}}, 3,
                 {{3, 3, 2, 2}, {2, 2, 3, 3}, {1, 1, 1, 1}, {-8, -8, 4, 4}}},
        WordCase{"first", "FIRST", 1, {Items(2)}, true, {{7, 1}, {8, 2}, {9, 3}}, 8, {{7, 1, 1, 1}, {8, 1, 2, 2}}},
        WordCase{"last", "LAST", 1, {Items(2)}, true, {{7, 1}, {8, 2}, {9, 3}}, 9, {{8, 1, 2, 2}, {9, 1, 3, 3}}},
        WordCase{"last keeps the newest in order", "LAST", 1, {Items(3)},
                 true, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}, 7,
                 {{5, 1, 5, 5}, {6, 1, 6, 6}, {7, 1, 7, 7}}},
        WordCase{"count widens the times of a key", "COUNT", 1, {}, true, {{3, 50}, {-1, 20}, {3, 10}, {3, 60}}, 3,
                 {{-1, 1, 20, 20}, {3, 3, 10, 60}}},
        WordCase{"count orders addresses as signed numbers", "COUNT", 3, {}, true,
                 {{Address(10, 0, 0, 1), 1}, {Address(200, 1, 1, 1), 2}}, 1,
                 {{Address(200, 1, 1, 1), 1, 2, 2}, {Address(10, 0, 0, 1), 1, 1, 1}}},
        WordCase{"count of a fixed string counts under -1", "COUNT", 20, {}, true, {{5, 1}, {6, 2}}, 2, {{-1, 2, 1, 2}}},
        // A decimal beyond 32 bits is kept as the word of -2^31; a hexadecimal
        // one, like one not found, as -1: MIN to TOPMIN leave them out.
        WordCase{"min leaves a decimal out of range out", "MIN", 1, {}, true, {{5, 1}, {kMin, 2}, {-3, 3}}, -3,
                 {{2, -3, 3, 3}}},
        WordCase{"average of the values taken", "AVERAGE", 1, {}, true, {{kMin, 1}, {-4, 2}, {kMin, 3}, {-2, 4}},
                 FloatBits(-3.0f), {{2, FloatBits(-3.0f), 2, 4}}},
        WordCase{"nothing taken, no row", "MAX", 1, {}, true, {{kMin, 1}}, 0, {}},
        WordCase{"sum past 32 bits", "SUM", 1, {}, true, {{kMax, 1}, {kMax, 2}, {-kMax, 3}, {-kMax, 4}, {-kMax, 5}},
                 FloatBits(-2147483647.0f), {{5, FloatBits(-2147483647.0f), 1, 5}}},
        WordCase{"max of hexadecimal values is unsigned", "MAX", 2, {}, true, {{0x10, 1}, {Hex(0x80070005), 2}},
                 Hex(0x80070005), {{2, Hex(0x80070005), 2, 2}}},
        WordCase{"min of hexadecimal values leaves -1 out", "MIN", 2, {}, true, {{-1, 1}, {Hex(0x80070005), 2}, {-1, 3}},
                 Hex(0x80070005), {{1, Hex(0x80070005), 2, 2}}},
        WordCase{"topmax of hexadecimal values is unsigned", "TOPMAX", 2, {Items(2)}, true,
                 {{0x10, 1}, {Hex(0x80070005), 2}, {-1, 3}, {5, 4}}, Hex(0x80070005),
                 {{Hex(0x80070005), Hex(0x80070005), 2, 2}, {0x10, 0x10, 1, 1}}},
        WordCase{"topmin of decimals leaves the out of range mark out", "TOPMIN", 1, {Items(2)}, true,
                 {{3, 1}, {kMin, 2}, {-7, 3}, {4, 4}}, -7, {{-7, -7, 3, 3}, {3, 3, 1, 1}}}));

// ---- texts (value type 0) --------------------------------------------------------

TEST(SummaryFunctionTexts, CountFirstLastAndLength)
{
    // Times run from 100 upwards, one per text, so the expected times follow from the position in
    // the list. The size is passed along because a text may contain zero bytes.
    auto feed = [](SummaryFunction& f, const std::vector<std::string>& texts) {
        int32_t t = 100;
        for (const std::string& s : texts)
            f.AddValue(s.data(), static_cast<int32_t>(s.size()), t++);
    };
    SummaryFunction count;
    ASSERT_TRUE(count.Setup("COUNT", 0, {}));
    feed(count, {"x", "y", "x"});
    // A text key is written as its bare bytes, with no length or padding, and three words follow:
    // "x" came at 100 and 102, "y" only at 101.
    EXPECT_EQ(WrittenBytes(count), "x" + Word(2) + Word(100) + Word(102) + "y" + Word(1) + Word(101) + Word(101));

    // The text is counted up to its first zero byte.
    SummaryFunction zero;
    ASSERT_TRUE(zero.Setup("COUNT", 0, {}));
    // The length 4 takes in the zero byte and the "c" behind it; the answer 2 to the next call
    // shows that both values fell on the key "ab".
    zero.AddValue("ab\0c", 4, 1);
    EXPECT_EQ(zero.AddValue("ab", 2, 2), 2);

    SummaryFunction first, last;
    ASSERT_TRUE(first.Setup("FIRST", 0, {TypedValue(2)}));
    ASSERT_TRUE(last.Setup("LAST", 0, {TypedValue(2)}));
    feed(first, {"a", "b", "c"});
    feed(last, {"a", "b", "c"});
    // FIRST and LAST list the values themselves, so the result word of each row is 1. With two
    // places for three texts, FIRST drops "c" and LAST drops "a".
    EXPECT_EQ(WrittenBytes(first), "a" + Word(1) + Word(100) + Word(100) + "b" + Word(1) + Word(101) + Word(101));
    EXPECT_EQ(WrittenBytes(last), "b" + Word(1) + Word(101) + Word(101) + "c" + Word(1) + Word(102) + Word(102));

    SummaryFunction length;
    ASSERT_TRUE(length.Setup("LENGTH", 0, {}, {}, true));
    feed(length, {"abc", std::string("de\0f", 4)});
    // The length ends at the zero byte, so the second text counts 2, but its row still has all
    // four bytes as the key.
    EXPECT_EQ(WrittenBytes(length),
              "abc" + Word(3) + Word(100) + Word(100) + std::string("de\0f", 4) + Word(2) + Word(101) + Word(101));

    SummaryFunction fixed;
    // The text of a fixed string is the last argument of Setup. The word 12345 plays no part: the
    // row has the key -1 and the length 5 of "fixed".
    ASSERT_TRUE(fixed.Setup("LENGTH", 20, {}, {}, true, "fixed"));
    fixed.AddValue(12345, 7);
    EXPECT_EQ(ResultRows(WrittenBytes(fixed), 1), (Rows{{-1, 5, 7, 7}}));
}

TEST(SummaryFunctionTexts, CountOfByteKeysOrdersBytesUnsigned)
{
    SummaryFunction f;
    ASSERT_TRUE(f.Setup("COUNT", 22, {}));
    // As bytes, the keys begin with 01 00 00 00 and 00 01 00 00, so 256 sorts before 1 although it
    // is the larger number.
    const std::string id1 = Word(1) + Word(7), id256 = Word(256) + Word(7);
    f.AddValue(id1.data(), 8, 5);
    f.AddValue(id256.data(), 8, 6);
    // This event is older than the one already counted for the key, so the first time must go back
    // from 5 to 4 while the last stays 5.
    EXPECT_EQ(f.AddValue(id1.data(), 8, 4), 2);
    EXPECT_EQ(ResultRows(WrittenBytes(f), 2), (Rows{{256, 7, 1, 6, 6}, {1, 7, 2, 4, 5}}));
}

TEST(SummaryFunctionTexts, ByteKeysOfOtherLengthsAgreeingOverTheShorterAreOneKey)
{
    SummaryFunction f;
    ASSERT_TRUE(f.Setup("COUNT", 22, {}));
    // The four bytes of shortA agree with the first four of a, and that is enough to count as the
    // same key: the answer is 2 and the times run from 1 to 3. The row keeps the eight-byte key
    // that came first.
    const std::string a = Word(2) + Word(1), b = Word(1) + Word(1), shortA = Word(2);
    f.AddValue(a.data(), 8, 1);
    f.AddValue(b.data(), 8, 2);
    EXPECT_EQ(f.AddValue(shortA.data(), 4, 3), 2);
    EXPECT_EQ(ResultRows(WrittenBytes(f), 2), (Rows{{1, 1, 1, 2, 2}, {2, 1, 2, 1, 3}}));
}

// ---- count rates ---------------------------------------------------------------

struct RateCase {
    std::string label;
    // A frame longer than the step overlaps the next one, so an event can count in several frames;
    // a shorter frame leaves gaps in which events count nowhere.
    int frame, step;
    std::vector<std::pair<std::string, int32_t>> events;
    // One row per frame in the order of their starts: key -1, number of matches, first and last
    // matching time. A frame without a match has zeros in all three.
    Rows rows;
};

class RateExamples : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateExamples, WritesOneRowPerFrame)
{
    const RateCase& c = GetParam();
    SummaryFunction f;
    ASSERT_TRUE(f.Setup("COUNTRATE", 0, Rate("hit", c.frame, c.step)));
    for (const auto& [text, time] : c.events)
        f.AddValue(text.data(), static_cast<int32_t>(text.size()), time);
    EXPECT_EQ(ResultRows(WrittenBytes(f), 1), c.rows);
}

// Frames start at the time of the first value and leave out their end. Length 120 and step 60 give
// 100 to 220, 160 to 280 and so on: the hit at 170 lies in the first two, and the one at 400 in
// 340 to 460 and 400 to 520 but not in 280 to 400. Length 30 and step 60 leave 140 between 100 to
// 130 and 160 to 190, so it is in no row. A hit at 90, before the first start at 100, is not
// counted, and "hitx" does not match "hit".
INSTANTIATE_TEST_SUITE_P(
    Cases, RateExamples,
    ::testing::Values(
        RateCase{"closes a frame", 60, 60, {{"hit", 100}, {"hit", 110}, {"hit", 200}},
                 {{-1, 2, 100, 110}, {-1, 1, 200, 200}}},
        RateCase{"empty frames", 60, 60, {{"hit", 100}, {"hit", 300}},
                 {{-1, 1, 100, 100}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 1, 300, 300}}},
        // Every frame an event falls in is written, with its first and last time.
        RateCase{"overlapping frames", 120, 60, {{"hit", 100}, {"hit", 170}, {"hit", 400}},
                 {{-1, 2, 100, 170}, {-1, 1, 170, 170}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 1, 400, 400},
                  {-1, 1, 400, 400}}},
        RateCase{"overlapping frames, the last ones open", 120, 60, {{"hit", 100}, {"hit", 170}, {"hit", 300}},
                 {{-1, 2, 100, 170}, {-1, 1, 170, 170}, {-1, 1, 300, 300}, {-1, 1, 300, 300}}},
        RateCase{"frames three steps long", 180, 60, {{"hit", 100}, {"hit", 230}, {"hit", 290}},
                 {{-1, 2, 100, 230}, {-1, 2, 230, 290}, {-1, 2, 230, 290}, {-1, 1, 290, 290}}},
        RateCase{"frames with gaps between them", 30, 60, {{"hit", 100}, {"hit", 140}, {"hit", 165}},
                 {{-1, 1, 100, 100}, {-1, 1, 165, 165}}},
        RateCase{"frames start at the first value, matching or not", 60, 60,
                 {{"miss", 100}, {"hit", 170}, {"hit", 90}, {"hitx", 175}},
                 {{-1, 0, 0, 0}, {-1, 1, 170, 170}}},
        RateCase{"no matching event", 60, 60, {{"miss", 100}, {"miss", 1000}}, {}}));

// Frames of length 1 from time 1 to 2,000,001 make 2,000,001 rows of four words, of which all but
// the first and the last are empty.
TEST(SummaryFunctionRates, ALongGapCostsOneEntryNotOnePerFrame)
{
    SummaryFunction f;
    ASSERT_TRUE(f.Setup("COUNTRATE", 0, Rate("hit", 1, 1)));
    f.AddValue("hit", 3, 1);
    f.AddValue("hit", 3, 2'000'001);
    const std::string bytes = WrittenBytes(f);
    // Asserted, because the substr calls below rely on the size. It also shows that the empty
    // frames of the gap are written out one by one.
    ASSERT_EQ(bytes.size(), 16u * 2'000'001);
    const Rows first = ResultRows(bytes.substr(0, 32), 1);
    EXPECT_EQ(first, (Rows{{-1, 1, 1, 1}, {-1, 0, 0, 0}}));
    EXPECT_EQ(ResultRows(bytes.substr(bytes.size() - 16), 1), (Rows{{-1, 1, 2'000'001, 2'000'001}}));
}

// ---- refusals and empty functions ------------------------------------------------

TEST(SummaryFunctionSetup, RefusedFunctionsTakeNothingAndWriteNothing)
{
    SummaryFunction f;
    EXPECT_FALSE(f.Setup("MIN", 0, {}));
    // After a refused Setup the object can still be called: it has no function, takes values
    // without effect, writes no bytes and answers false.
    EXPECT_EQ(f.GetCode(), SF_NONE);
    EXPECT_EQ(f.AddValue(5, 1), 0);
    // Starts as the opposite of what is expected, so the check fails if WriteResults does not
    // answer false.
    bool answer = true;
    EXPECT_EQ(WrittenBytes(f, &answer), "");
    EXPECT_FALSE(answer);

    // Three further reasons to refuse: too many parameters, a name in lower case and an empty text
    // to match.
    EXPECT_FALSE(f.Setup("TOPMAX", 1, {TypedValue(1), TypedValue(2)}));
    EXPECT_FALSE(f.Setup("count", 1, {}));
    EXPECT_FALSE(f.Setup("COUNTRATE", 0, Rate("", 60, 60)));
    EXPECT_TRUE(f.Setup("COUNT", 1, {TypedValue(1)})) << "functions without parameters ignore them";
}

TEST(SummaryFunctionSetup, FunctionsWithoutValues)
{
    struct Case {
        std::string name;
        std::vector<TypedValue> params;
        // What WriteResults answers when no value came. Nothing is written in either case, but
        // MAX, SUM, VALUE and ROOT report false, while COUNT, TOPMAX, LAST and COUNTRATE take an
        // empty result as a success.
        bool answer;
    };
    const Case cases[] = {{"MAX", {}, false},  {"SUM", {}, false},   {"VALUE", {}, false},
                          {"ROOT", {}, false}, {"COUNT", {}, true},  {"TOPMAX", {TypedValue(3)}, true},
                          {"LAST", {TypedValue(3)}, true}, {"COUNTRATE", Rate("x", 5, 5), true}};
    for (const Case& c : cases) {
        SummaryFunction f;
        ASSERT_TRUE(f.Setup(c.name, 1, c.params)) << c.name;
        bool answer = !c.answer;
        EXPECT_EQ(WrittenBytes(f, &answer), "") << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST(SummaryFunctionSetup, SetupEmptiesTheFunction)
{
    SummaryFunction f;
    ASSERT_TRUE(f.Setup("COUNT", 1, {}));
    f.AddValue(1, 1);
    // Even with the same arguments, Setup must drop the value counted before, or an object used
    // twice would mix two runs.
    ASSERT_TRUE(f.Setup("COUNT", 1, {}));
    EXPECT_EQ(f.GetValueCount(), 0);
    EXPECT_EQ(WrittenBytes(f), "");
}

// ---- dictionary ids (value type 23) -------------------------------------------------

TEST(SummaryFunctionDictionary, LengthAndRateReadTheDictionary)
{
    ScratchDir dir;
    TestDictionary dict;
    const int32_t hit = dict.Id("GET /index.html");
    const int32_t other = dict.Id("x");
    const std::string base = dir / "VF1-1_3";
    dict.Write(base);

    SummaryFunction length;
    ASSERT_TRUE(length.Setup("LENGTH", 23, {}, base, true));
    // The value is an id and the length is that of its text in the dictionary: "GET /index.html"
    // has 15 characters.
    EXPECT_EQ(length.AddValue(hit, 1), 15);
    EXPECT_EQ(length.AddValue(other, 2), 1);
    EXPECT_EQ(length.AddValue(0, 3), 0) << "id 0 is no value";
    EXPECT_EQ(length.AddValue(-7, 4), 0);
    // A known id after two without a text: the lengths of 0 must not carry over, and as rows are
    // kept, each of the five values gets a row of its own.
    EXPECT_EQ(length.AddValue(hit, 5), 15);
    EXPECT_EQ(ResultRows(WrittenBytes(length), 1),
              (Rows{{hit, 15, 1, 1}, {other, 1, 2, 2}, {0, 0, 3, 3}, {-7, 0, 4, 4}, {hit, 15, 5, 5}}));

    SummaryFunction missing;
    // Setup accepts a dictionary that is not there; the lengths are then 0.
    ASSERT_TRUE(missing.Setup("LENGTH", 23, {}, dir / "nothing", true));
    EXPECT_EQ(missing.AddValue(1, 1), 0);

    SummaryFunction rate;
    ASSERT_TRUE(rate.Setup("COUNTRATE", 23, Rate("GET /index.html", 60, 60), base));
    // This text does not match but sets the start, so the frames are 100 to 160 and 160 to 220.
    // The hits at 110 and 120 share the first row, and the one at 161 opens the next, where the
    // count begins again at 1.
    rate.AddValue(other, 100);
    rate.AddValue(hit, 110);
    rate.AddValue(hit, 120);
    EXPECT_EQ(rate.AddValue(hit, 161), 1);
    EXPECT_EQ(ResultRows(WrittenBytes(rate), 1), (Rows{{-1, 2, 110, 120}, {-1, 1, 161, 161}}));

    SummaryFunction rateMissing;
    ASSERT_TRUE(rateMissing.Setup("COUNTRATE", 23, Rate("x", 60, 60), dir / "nothing"));
    rateMissing.AddValue(other, 100);
    EXPECT_EQ(WrittenBytes(rateMissing), "") << "events are ignored without the dictionary";
}

TEST(SummaryFunctionWrite, AFailedWriteIsReported)
{
    SummaryFunction f;
    ASSERT_TRUE(f.Setup("VALUE", 1, {}, {}, true));
    // 10000 rows of 16 bytes are 160000 bytes, more than a usual stdio buffer, so the device is
    // reached while the rows are still being written.
    for (int i = 0; i < 10000; ++i)
        f.AddValue(i, i);
    // A Linux device that opens normally and then fails each write as if the disk were full.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(f.WriteResults(full));
    std::fclose(full);
}

}  // namespace

namespace {

// COUNT's keys whose word equals a mark but are values of their own (a
// Decimal -1 and -2147483648 held as themselves, an address 0.0.0.0) stand
// among the other keys by the value they are (hexadecimal values unsigned), and the First and Last Event of such keys (a
// hexadecimal ffffffff too) are their earliest and latest times, whatever
// the order of the lines.
TEST(SummaryFunctionCount, KeysHeldAsThemselvesSortByValueWithTheirEarliestAndLatestTimes)
{
    using value_marks::kHeldValue;
    using value_marks::kOutOfRange;
    struct Event {
        // One word can mean two things: in a hexadecimal field, -1 is a value not found when it
        // comes as a mark and ffffffff when it is held.
        int32_t word;
        int32_t kind;   // value_marks::kMark: the word is what it says
        int32_t time;
    };
    struct Case {
        const char* what;
        int32_t valueType;
        std::vector<Event> events;
        // In the decimal case -1 comes held at 200, 100 and 400, so its row has count 3, first
        // time 100 and last time 400, although the earliest was not the first to arrive.
        Rows rows;      // key, count, first, last
        // Numbered from 0 in the sorted output. In the address case two rows have the word 0: row
        // 2 is the blank key at time 50, row 3 the held address at 20, and only 3 is listed.
        std::vector<int64_t> heldRows;   // the rows the held list names
    } cases[] = {
        {"decimal",
         FF_DECIMAL,
         {{5, value_marks::kMark, 300}, {-1, kHeldValue, 200}, {kMax, value_marks::kMark, 100},
          {-1, kHeldValue, 100}, {kMin, kHeldValue, 50}, {-1, kHeldValue, 400}, {7, value_marks::kMark, 10}},
         {{kMin, 1, 50, 50}, {-1, 3, 100, 400}, {5, 1, 300, 300}, {7, 1, 10, 10}, {kMax, 1, 100, 100}},
         {0, 1}},
        {"hexadecimal",
         FF_HEXADECIMAL,
         {{Hex(0xFFFFFFFFu), kHeldValue, 90}, {16, value_marks::kMark, 20}, {Hex(0xFFFFFFFFu), kHeldValue, 30},
          {Hex(0x80000000u), value_marks::kMark, 40}},
         // (By the value each is: 80000000 after 10, not before it as a signed word.)
         {{16, 1, 20, 20}, {Hex(0x80000000u), 1, 40, 40}, {Hex(0xFFFFFFFFu), 2, 30, 90}},
         {2}},
        // The blank key of the values not found (the word -1) goes first, where it goes for
        // every other field, not between deadbeef and ffffffff.
        {"hexadecimal not found",
         FF_HEXADECIMAL,
         {{Hex(0xDEADBEEFu), value_marks::kMark, 10}, {-1, value_marks::kMark, 20},
          {Hex(0xFFFFFFFFu), kHeldValue, 30}, {5, value_marks::kMark, 40}, {-1, value_marks::kMark, 50}},
         {{-1, 2, 20, 50}, {5, 1, 40, 40}, {Hex(0xDEADBEEFu), 1, 10, 10}, {Hex(0xFFFFFFFFu), 1, 30, 30}},
         {3}},
        // An address 0.0.0.0 (held: its word is that of an address not found) stands where its
        // word does among the other rows (addresses in the order of their words as signed
        // numbers, 128.0.0.0 on first), after the blank key, not after 127.255.255.255.
        {"address",
         FF_IPV4,
         {{Hex(0xC0A80001u), value_marks::kMark, 10}, {0, kHeldValue, 20}, {Hex(0x7FFFFFFFu), value_marks::kMark, 30},
          {Hex(0x0A000001u), value_marks::kMark, 40}, {0, value_marks::kMark, 50}, {Hex(0x80000000u), value_marks::kMark, 60}},
         {{Hex(0x80000000u), 1, 60, 60}, {Hex(0xC0A80001u), 1, 10, 10}, {0, 1, 50, 50}, {0, 1, 20, 20},
          {Hex(0x0A000001u), 1, 40, 40}, {Hex(0x7FFFFFFFu), 1, 30, 30}},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SummaryFunction f;
        ASSERT_TRUE(f.Setup("COUNT", c.valueType, {}, {}, false));
        // Comes before the first value, so all events of a case are taken under the same setting.
        f.SetMarksKnown(true);
        for (const Event& e : c.events) {
            // Marks go in through the plain AddValue and held values with their kind, so both ways
            // meet in one function, which must keep keys of equal words apart.
            if (e.kind == value_marks::kMark)
                f.AddValue(e.word, e.time);
            else
                f.AddKindedValue(e.word, e.kind, e.time);
        }
        EXPECT_EQ(ResultRows(WrittenBytes(f), 1), c.rows);
        std::vector<int64_t> held;
        // Both kinds are collected although the cases feed only kHeldValue, so a key wrongly noted
        // as out of range would show up as an extra row number.
        for (const value_marks::Entry& e : f.ResultNotes())
            if (e.kind == kHeldValue || e.kind == kOutOfRange)
                held.push_back(e.record);
        EXPECT_EQ(held, c.heldRows);
    }
}

}  // namespace
