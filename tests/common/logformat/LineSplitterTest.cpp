// Splitting lines in separator mode and in word mode.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "FormatHelpers.h"
#include "common/logformat/LineSplitter.h"

using namespace lftest;

namespace {

// Builds small formats field by field with TestFormat, splits literal lines with them, and
// compares the slots of a ParsedLine with the expected texts, offsets and numbers. The helper
// below hands a line to applyFilter: a matched line returns the number of fields in the format,
// missing optional ones included, a failed one returns 0, and out.count tells how many fields got
// a value. Table tests run one body over many rows, and several repeat the split with a compiled
// plan on each build, which must agree. Tests that read dates first fix the time zone with
// ZoneGuard and, for dates without a year, the reference date with setCompileDate, since both
// change the expected numbers.
int split(LogFormat* format, std::string& line, ParsedLine& out)
{
    return applyFilter(format, line.data(), static_cast<int>(line.size()), &out);
}

// ---- separator mode ----------------------------------------------------------

TEST(SeparatorMode, MissingOptionalLastColumnAndTheThirdOfTheFields)
{
    // With three fields the floor on separator searches is 3 / 3 = 1, so the two columns of "a;b"
    // are enough and the missing optional column does not fail the line.
    TestFormat f(';');
    f.add("a").SepNum = 0;
    f.add("b").SepNum = 1;
    FieldDef& c = f.add("c");
    c.SepNum = 2;
    c.Mandatory = 0;
    std::string line = "a;b";
    ParsedLine out;
    EXPECT_EQ(split(f, line, out), 3);
    // The result counts fields and this counts values: "c" has no column, so it adds to the 3
    // above but not here. Its slot still carries the field's name.
    EXPECT_EQ(out.count, 2);
    EXPECT_EQ(slotText(out, 0), "a");
    EXPECT_EQ(slotText(out, 1), "b");
    EXPECT_EQ(out.values[2].length, 0);
    EXPECT_STREQ(out.values[2].Name, "c");

    // Nine fields, none mandatory beyond the first two: two searches are below 9 / 3.
    TestFormat nine(';');
    nine.add("a").SepNum = 0;
    nine.add("b").SepNum = 1;
    for (int i = 2; i < 9; ++i) {
        FieldDef& x = nine.add("x");
        x.SepNum = i;
        x.Mandatory = 0;
    }
    EXPECT_EQ(split(nine, line, out), 0);
}

// SepNum counts columns from 0, so SepNum 1 reads "one" and not "zero". Both marks mean the column
// after the previous field's, here 1 + 1 = 2, which holds "two".
TEST(SeparatorMode, EditorMarkAndCompiledMarkTakeTheNextColumn)
{
    for (int mark : {255, -1}) {
        TestFormat f(',');
        f.add("first").SepNum = 1;
        f.add("second").SepNum = mark;
        std::string line = "zero,one,two,three";
        ParsedLine out;
        ASSERT_EQ(split(f, line, out), 2) << mark;
        EXPECT_EQ(slotText(out, 0), "one");
        EXPECT_EQ(slotText(out, 1), "two") << mark;
        EXPECT_EQ(f.field(1).SepNum, mark);  // the format is only read
    }
}

struct SeparatorCase {
    const char* line;
    int format;       // of the middle field
    int cRules;       // a rule "=" "b" on the middle field when 1
    int result;
    // Values stored before the split ended. In a failed line it stops at the field that failed, so
    // a bad middle field leaves 1, for the first column.
    int count;
    const char* middle;  // text of slot 1
    // Compared only where the middle slot is known to be filled, or where -1 marks an empty
    // column. The 0 in the failing rows is a filler that no check reads.
    int middleOffset;
};

// Offsets count from the start of the line, not of the column. In "a;  b  ;c" the column begins at
// 2 and its two leading blanks move the value to 4; in "a;len 42 ms;c" the decimal format skips
// "len " and lands on 6.
const SeparatorCase kSeparatorCases[] = {
    {"a;b;c", FF_VARIABLE_STRING, 0, 3, 3, "b", 2},
    {"a;  b  ;c", FF_VARIABLE_STRING, 0, 3, 3, "b  ", 4},   // leading blanks go, trailing stay
    {"a;;c", FF_VARIABLE_STRING, 0, 3, 2, "", -1},          // empty column: offset -1, not counted
    {"a; ;c", FF_VARIABLE_STRING, 1, 0, 1, "", 0},          // empty column of a field with rules fails
    {"a;len 42 ms;c", FF_DECIMAL, 0, 3, 3, "42", 6},        // narrowed by the format
    {"a;none;c", FF_DECIMAL, 0, 0, 1, "", 0},               // wrong format fails the line
    {"a;b;c", FF_VARIABLE_STRING, 1, 3, 3, "b", 2},         // rule holds
    {"a;x;c", FF_VARIABLE_STRING, 1, 0, 1, "x", 2},         // rule fails: the value stays, not counted
};

class SeparatorTable : public ::testing::TestWithParam<SeparatorCase> {};

// The outer fields are plain text and take the columns before and after, so the outcome of a row
// depends on the middle field alone.
TEST_P(SeparatorTable, Splits)
{
    const SeparatorCase& c = GetParam();
    TestFormat f(';');
    f.add("a").SepNum = -1;
    FieldDef& m = f.add("m", c.format);
    m.SepNum = -1;
    // The count of rules and the rule itself are set apart: cRules says how many entries to read,
    // and setRule fills entry 0.
    if (c.cRules) {
        m.cRules = 1;
        setRule(m, 0, RO_EQUAL, "b");
    }
    f.add("c").SepNum = -1;
    std::string line = c.line;
    ParsedLine out;
    EXPECT_EQ(split(f, line, out), c.result) << c.line;
    EXPECT_EQ(out.count, c.count) << c.line;
    EXPECT_EQ(slotText(out, 1), c.middle) << c.line;
    // A middle field that failed leaves a count of 1, and its offset is not part of what the table
    // promises. The second condition keeps the -1 of an empty column checked whatever the count
    // is.
    if (c.count > 1 || c.middleOffset == -1) {
        EXPECT_EQ(out.values[1].offset, c.middleOffset) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SeparatorTable, ::testing::ValuesIn(kSeparatorCases));

TEST(SeparatorMode, ShortBlankAndHighByteLines)
{
    TestFormat f(';');
    f.add("a").SepNum = -1;
    FieldDef& b = f.add("b");
    b.SepNum = -1;
    b.Mandatory = 0;
    ParsedLine out;
    // The mandatory first column is there and the second is optional, yet the line is refused: one
    // character is too short for any split. The padded "a     " below comes to the same once its
    // trailing blanks are set aside.
    std::string one = "a";
    EXPECT_EQ(split(f, one, out), 0);
    std::string blanks = "     \t  ";
    EXPECT_EQ(split(f, blanks, out), 0);
    std::string firstOnly = "a     ";
    EXPECT_EQ(split(f, firstOnly, out), 0);  // the last non-blank is the first character
    // Where char is signed, 0xC3 is -61 and would pass a plain "not above blank" comparison, so
    // the end of the line would be trimmed by a byte of text. The value must keep it.
    std::string high = "ab;cd\xC3";  // a byte from 0x80 up is text, not a trailing blank
    ASSERT_EQ(split(f, high, out), 2);
    EXPECT_EQ(slotText(out, 1), "cd\xC3");
}

// ---- the field that failed a line ------------------------------------------------

// A line that a field fails tells which field and where it was sought; every
// other line (matched, or failed as a whole) tells none.
struct FailedCase {
    const char* what;
    // Also passed to the TestFormat constructor, so it has to suit the layout: layout 3 places its
    // fields by column, the others by prefix or format.
    char separator;     // 0: word mode
    int layout;         // which format (see failedFormat)
    const char* line;
    // An index into the format's fields counted from 0, so 1 is the second field added by
    // failedFormat.
    int failed;         // -1: none
    const char* span;   // the text where the failed field was sought
};

// 0: the nginx line's client address, then its date read as "dd MMM yyyy"
//    between "[" and "+", as the field dialog proposes it for the span
//    `13/Dec/2026:13:14:47` of `[13/Dec/2026:13:14:47 +0000]`.
// 1: "id=" number, then "user=" text.
// 2: "user=" text that must be "bob".
// 3: separator ';': text, number, text with the rule "=" "c" (all mandatory).
void failedFormat(TestFormat& f, int layout)
{
    switch (layout) {
    case 0: {
        f.add("Client", FF_IPV4);
        FieldDef& date = f.add("Date", FF_DATE_DMONY);
        // The prefix and suffix bound the text that the date format may read. For the row with
        // slashes that span is "13/Dec/2026:13:14:47", and the whole of it is reported as the
        // place of the failure.
        std::strcpy(date.Prefix, "[");
        std::strcpy(date.Suffix, "+");
        break;
    }
    case 1: {
        std::strcpy(f.add("Id", FF_DECIMAL).Prefix, "id=");
        FieldDef& user = f.add("User");
        std::strcpy(user.Prefix, "user=");
        user.WordCount = 1;
        break;
    }
    case 2: {
        FieldDef& user = f.add("User");
        std::strcpy(user.Prefix, "user=");
        user.WordCount = 1;
        user.cRules = 1;
        setRule(user, 0, RO_EQUAL, "bob");
        break;
    }
    // Three mandatory columns in order. Each can fail in its own way: N through its format, C
    // through its rule, and C again when the line ends before its column.
    default: {
        f.add("A").SepNum = -1;
        f.add("N", FF_DECIMAL).SepNum = -1;
        FieldDef& c = f.add("C");
        c.SepNum = -1;
        c.cRules = 1;
        setRule(c, 0, RO_EQUAL, "c");
        break;
    }
    }
}

// The span is where the search stood, not always a value. In "id=4 host=x" the number ends at 4,
// "user=" is not found after it, and the next word "host=x" (offset 5, length 6) is reported; in
// "id=4" no word is left, so the span is empty. For the column " " the blank itself is kept in the
// span, though the value trimmed from it would be empty.
const FailedCase kFailedCases[] = {
    {"nginx date that dd MMM yyyy cannot read", 0, 0,
     "203.0.113.9 - - [13/Dec/2026:13:14:47 +0000] \"GET / HTTP/1.1\" 200 17", 1, "13/Dec/2026:13:14:47"},
    {"nginx date that dd MMM yyyy reads", 0, 0, "203.0.113.9 - - [13 Dec 2026 +0000] \"GET /\"", -1, ""},
    {"first field not found", 0, 0, "client - - [13 Dec 2026 +0000]", 0, "client"},
    {"prefix missing: the word where it was sought", 0, 1, "id=4 host=x", 1, "host=x"},
    {"prefix missing at the line's end", 0, 1, "id=4", 1, ""},
    {"value fails its rule", 0, 2, "user=alice x", 0, "alice"},
    {"value passes its rule", 0, 2, "user=bob x", -1, ""},
    {"a line too short for any field", 0, 1, "a", -1, ""},
    {"column its format cannot read", ';', 3, "a;xx;c", 1, "xx"},
    {"column value fails its rule", ';', 3, "a;1;d", 2, "d"},
    {"empty column of a field with rules", ';', 3, "a;1; ;", 2, " "},
    {"mandatory field without a column", ';', 3, "a;1", 2, ""},
    {"every column read", ';', 3, "a;1;c", -1, ""},
};

class FailedTable : public ::testing::TestWithParam<FailedCase> {};

TEST_P(FailedTable, TellsTheFieldAndWhereItWasSought)
{
    const FailedCase& c = GetParam();
    // The layouts with a date convert it to a number of seconds, so the zone is fixed even though
    // the rows compare only the field and its span.
    ZoneGuard tz("UTC");
    TestFormat f(c.separator);
    failedFormat(f, c.layout);
    // Compiled once and shared by the builds. The plan refers back to the format it was made from
    // (splitPlanFormat returns its address), so the format is declared first and outlives it.
    const SplitPlanPtr plan = compileSplitPlan(f);
    const std::string line = c.line;
    const int n = static_cast<int>(line.size());
    // Every build, after a line of another outcome in the same ParsedLine.
    for (int build = -1; build < splitBuildCount(); ++build) {
        // The strings serve only as a switch between two starting states of the output; neither is
        // split.
        for (const char* before : {"", "x"}) {
            ParsedLine out;
            // No layout has a field 7, so a split that left the old value in place would show in
            // the rows that expect a field and in those that expect none. The start at -1 shows a
            // failure that was not recorded.
            out.failedField = before[0] ? 7 : -1;
            // Build -1 stands for applyFilter, which takes the format itself; numbers from 0 up
            // pick one build of the plan's split. The loop covers both with the same checks.
            const int result = build < 0 ? applyFilter(f, line.data(), n, &out)
                                         : applySplitPlanWithBuild(build, plan.get(), line.data(), n, &out);
            const std::string where = std::string(c.what) + " (build " + std::to_string(build) + ")";
            EXPECT_EQ(out.failedField, c.failed) << where;
            if (c.failed < 0) {
                // The line "a" is refused before any field is sought: it names no field, like a
                // match, but its result is 0. The other rows without a failed field must really
                // match.
                if (std::strcmp(c.line, "a") != 0) {
                    EXPECT_GT(result, 0) << where;
                }
                continue;
            }
            EXPECT_EQ(result, 0) << where;
            // These two must stop the test: substr throws when its start lies beyond the string,
            // so the bounds are settled before the span is cut out.
            ASSERT_GE(out.failedStart, 0) << where;
            ASSERT_LE(out.failedStart + out.failedLength, n) << where;
            EXPECT_EQ(line.substr(static_cast<size_t>(out.failedStart), static_cast<size_t>(out.failedLength)), c.span)
                << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedTable, ::testing::ValuesIn(kFailedCases));

// ---- word mode -----------------------------------------------------------------

struct WordCase {
    const char* what;
    const char* line;
    int format;
    const char* prefix;
    const char* suffix;
    // Counted from 1; 0 means that the field is not placed by a word number but by its prefix,
    // suffix or format.
    int wordNumber;
    // Where the count of words begins: 'b' is the start of the line, 'l' the end of the previous
    // field.
    char base;
    // A positive number takes that many words, 0 leaves the end to the suffix, the format or the
    // rest of the line, and -1 runs up to the place where the next field is found.
    int wordCount;
    const char* expected;  // nullptr: the line fails
    // The number the split stores beside the text. Rows of plain text expect 0, which also shows
    // that no number is left there by accident.
    int32_t value;
};

const WordCase kWordCases[] = {
    {"prefix, one word", "id=4 user=bob host=x", 0, "user=", "", 0, 0, 1, "bob", 0},
    {"prefix, two words", "id=4 user=bob smith host=x", 0, "user=", "", 0, 0, 2, "bob smith", 0},
    {"prefix, rest of line", "id=4 user=bob at host x", 0, "user=", "", 0, 0, 0, "bob at host x", 0},
    {"suffix bounds the words", "x sshd[42]: y", 0, "", "[", 0, 0, 1, "sshd", 0},
    {"prefix and suffix around a number", "pid [4242] ok", 1, "[", "]", 0, 0, 0, "4242", 4242},
    {"suffix only, the runs before it", "took 25 ms", 1, "", " ms", 0, 0, 0, "25", 25},
    {"word number from the line start", "one two three four", 0, "", "", 3, 'b', 1, "three", 0},
    {"too few words", "one two", 0, "", "", 3, 'b', 1, nullptr, 0},
    {"prefix missing", "id=4 host=x", 0, "user=", "", 0, 0, 1, nullptr, 0},
    {"decimal skips to its digits", "len: 12.5 ms", 1, "", "", 0, 0, 0, "12.5", 125},
    {"address located by the scan", "conn from 192.168.1.20 port 22", 3, "", "", 0, 0, 0, "192.168.1.20", static_cast<int32_t>(0xC0A80114u)},
    {"time stamp", "t=1142176200 end", 12, "t=", "", 0, 0, 0, "1142176200", 1142176200},
    {"event: the first run after the prefix", "evt=LOGIN42 ok", 21, "evt=", "", 0, 0, 0, "LOGIN", 0},
    // A hexadecimal value is its whole run of hexadecimal digits, letters and digits alike.
    {"hexadecimal: letters and digits in one run", "h=ff3a x", 2, "h=", "", 0, 0, 0, "ff3a", 0xff3a},
    {"hexadecimal: digits first", "h=1a2b3c x", 2, "h=", "", 0, 0, 0, "1a2b3c", 0x1a2b3c},
    {"hexadecimal: a long hash stays whole, too large a number", "sum=e3b0c44298fc1c149afbf4c8996fb92427ae41e4 ok",
     2, "sum=", "", 0, 0, 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4", -1},
    {"hexadecimal: its 0x belongs to it", "h=0x1f", 2, "h=", "", 0, 0, 0, "0x1f", 31},
    {"hexadecimal: ends at a letter beyond f", "h=1fz", 2, "h=", "", 0, 0, 0, "1f", 31},
    {"hexadecimal: the run before a suffix", "mac 00a0c9ff; end", 2, "", ";", 0, 0, 0, "00a0c9ff",
     static_cast<int32_t>(0x00a0c9ffu)},
    {"hexadecimal: eight digits fill 32 bits", "h=FFFFFFFE x", 2, "h=", "", 0, 0, 0, "FFFFFFFE", -2},
    {"hh:mm", "at 07:05 done", 16, "", "", 0, 0, 0, "07:05", 7 * 3600 + 5 * 60},
    {"hh:mm:ss (AM/PM)", "at 10:30:00 pm done", 13, "at ", "", 0, 0, 0, "10:30:00 pm", 22 * 3600 + 30 * 60},
};

class WordTable : public ::testing::TestWithParam<WordCase> {};

// One field per format, so a match returns exactly 1, and a field that is not found fails the line
// because fields are mandatory unless a test says otherwise.
TEST_P(WordTable, Splits)
{
    const WordCase& c = GetParam();
    ZoneGuard tz("UTC");
    TestFormat f;
    FieldDef& d = f.add("v", c.format);
    std::strcpy(d.Prefix, c.prefix);
    std::strcpy(d.Suffix, c.suffix);
    d.WordNumber = c.wordNumber;
    d.BaseWordNum = c.base;
    d.WordCount = c.wordCount;
    std::string line = c.line;
    ParsedLine out;
    const int result = split(f, line, out);
    // A failed line has no value worth comparing, so the row ends here, before the checks on slot
    // 0.
    if (c.expected == nullptr) {
        EXPECT_EQ(result, 0) << c.what;
        return;
    }
    ASSERT_EQ(result, 1) << c.what;
    EXPECT_EQ(slotText(out, 0), c.expected) << c.what;
    EXPECT_EQ(out.values[0].value, c.value) << c.what;
    // The text pointer leads into the caller's line, not into the working copy of the split. The
    // line must therefore outlive the ParsedLine that describes it, which is why it is a local
    // string here and not a temporary.
    EXPECT_EQ(out.values[0].text, line.data() + out.values[0].offset) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, WordTable, ::testing::ValuesIn(kWordCases));

TEST(WordMode, PrefixAndWordCount)
{
    TestFormat f;
    FieldDef& user = f.add("user");
    std::strcpy(user.Prefix, "user=");
    user.WordCount = 1;
    std::string line = "id=4 user=bob host=x";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 1);
    EXPECT_EQ(slotText(out, 0), "bob");
    // In "id=4 user=bob" the prefix stands at 5 to 9, so the value starts at 10: the offset is
    // that of the value, without its prefix.
    EXPECT_EQ(out.values[0].offset, 10);
    user.WordCount = 0;  // the rest of the line, up to the next key
    ASSERT_EQ(split(f, line, out), 1);
    EXPECT_EQ(slotText(out, 0), "bob");
    // The key "host=" ends the value, not the blanks or the brackets inside it. A line with no
    // further key gives everything to its end, as the row "prefix, rest of line" shows.
    std::string text = "id=4 user=bob smith (admin) host=x";
    ASSERT_EQ(split(f, text, out), 1);
    EXPECT_EQ(slotText(out, 0), "bob smith (admin)");
}

TEST(WordMode, TillTheNextField)
{
    TestFormat f;
    FieldDef& msg = f.add("msg");
    // Word 2 from the start of the line skips the literal "msg", so the value opens at "hello".
    msg.WordNumber = 2;
    msg.BaseWordNum = 'b';
    msg.WordCount = -1;
    f.add("ip", FF_IPV4);
    std::string line = "msg hello big world 10.0.0.1";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 2);
    EXPECT_EQ(slotText(out, 0), "hello big world");
    EXPECT_EQ(slotText(out, 1), "10.0.0.1");
    EXPECT_EQ(out.values[1].value, static_cast<int32_t>(0x0A000001));

    // As the last field it takes the rest of the line.
    TestFormat last;
    FieldDef& rest = last.add("rest");
    rest.WordNumber = 2;
    rest.BaseWordNum = 'b';
    rest.WordCount = -1;
    ASSERT_EQ(split(last, line, out), 1);
    EXPECT_EQ(slotText(out, 0), "hello big world 10.0.0.1");
}

TEST(WordMode, TillTheNextFieldNeverPassesTheLineEnd)
{
    // The next field's prefix moves the scan back into the pending value:
    // the value grows up to that prefix, never over it nor past the line.
    TestFormat f;
    f.add("msg").WordCount = -1;
    // The prefix begins with the blank at offset 6, directly after "abcdef". A search that started
    // at the next word would already have passed it. The open value runs from 0 to 6, hence the
    // length 6, and the number after " =" is read at 8.
    std::strcpy(f.add("n", FF_DECIMAL).Prefix, " =");
    std::string line = "abcdef =1";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 2);
    EXPECT_EQ(out.values[0].offset, 0);
    EXPECT_EQ(out.values[0].length, 6);
    EXPECT_EQ(slotText(out, 1), "1");
}

// "42" ends at offset 4. The optional address is not found, so its slot takes that offset with
// length 0 and a null text, and the next field goes on from the same place and finds "next". An
// empty column in separator mode is marked differently, with offset -1.
TEST(WordMode, MissingOptionalFieldKeepsThePlaceOfThePreviousValue)
{
    TestFormat f;
    FieldDef& a = f.add("a", FF_DECIMAL);
    a.WordCount = 0;
    FieldDef& opt = f.add("opt", FF_IPV4);
    // Needed for the test: a mandatory field whose prefix is missing would fail the whole line
    // instead of leaving an empty slot.
    opt.Mandatory = 0;
    std::strcpy(opt.Prefix, "src=");
    FieldDef& word = f.add("word");
    word.WordCount = 1;
    std::string line = "x 42 next words";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 3);
    EXPECT_EQ(slotText(out, 0), "42");
    EXPECT_EQ(out.values[0].value, 42);
    EXPECT_EQ(out.values[1].length, 0);
    EXPECT_EQ(out.values[1].text, nullptr);
    EXPECT_EQ(out.values[1].offset, 4);
    EXPECT_EQ(slotText(out, 2), "next");
}

// A fixed string is sought as it stands, wherever it is in the line: "sshd: " takes six bytes, so
// "Accepted" is found at 6. The word after "for " is then looked up behind it.
TEST(WordMode, FixedString)
{
    TestFormat f;
    f.addFixed("kw", "Accepted");
    FieldDef& user = f.add("user");
    std::strcpy(user.Prefix, "for ");
    user.WordCount = 1;
    std::string line = "sshd: Accepted password for alice";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 2);
    EXPECT_EQ(slotText(out, 0), "Accepted");
    EXPECT_EQ(out.values[0].offset, 6);
    EXPECT_EQ(slotText(out, 1), "alice");
    std::string absent = "sshd: Failed password for alice";
    EXPECT_EQ(split(f, absent, out), 0);
    // The same line now matches. The keyword leaves an empty slot and the scan does not move, so
    // "for " is still found after it.
    f.field(0).Mandatory = 0;
    ASSERT_EQ(split(f, absent, out), 2);
    EXPECT_EQ(out.values[0].length, 0);
    EXPECT_EQ(slotText(out, 1), "alice");
}

TEST(WordMode, PrefixAndSuffixAroundANumber)
{
    TestFormat f;
    FieldDef& prog = f.add("prog");
    prog.WordCount = 1;
    // The suffix ends the value but is not used up: the next field has the same "[" as its prefix,
    // and the line holds just one. A split that stepped over the suffix would lose the pid.
    std::strcpy(prog.Suffix, "[");
    FieldDef& pid = f.add("pid", FF_DECIMAL);
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& ms = f.add("ms", FF_DECIMAL);
    // A suffix without a prefix looks at what stands right before it, so "25" is taken and "took"
    // is passed over.
    std::strcpy(ms.Suffix, " ms");
    std::string line = "sshd[4242]: took 25 ms";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 3);
    EXPECT_EQ(slotText(out, 0), "sshd");
    EXPECT_EQ(slotText(out, 1), "4242");
    EXPECT_EQ(out.values[1].value, 4242);
    EXPECT_EQ(slotText(out, 2), "25");
}

TEST(WordMode, WordNumberFromStartAndFromPreviousField)
{
    TestFormat f;
    FieldDef& third = f.add("third");
    // The semicolon separates words as a blank does, so "one two;three" holds three words and not
    // two.
    third.WordNumber = 3;
    third.BaseWordNum = 'b';
    third.WordCount = 1;
    FieldDef& twoOn = f.add("twoOn");
    // Counted from the end of "three": "four" is the first word and "five" the second. Counted
    // from the start of the line it would be "two".
    twoOn.WordNumber = 2;
    twoOn.BaseWordNum = 'l';
    twoOn.WordCount = 1;
    std::string line = "one two;three four five six";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 2);
    EXPECT_EQ(slotText(out, 0), "three");
    EXPECT_EQ(slotText(out, 1), "five");
    // The line has six words, so the ninth does not exist and the mandatory field fails.
    // applyFilter is given the format and not a plan, so the change counts from the next call.
    third.WordNumber = 9;
    EXPECT_EQ(split(f, line, out), 0);
}

TEST(WordMode, SyslogLine)
{
    ZoneGuard tz("UTC");
    // "Dec 13" has no year; the reference date supplies 2026. It is set before the split because
    // the conversion happens there.
    setCompileDate(2026, 12);
    TestFormat f;
    FieldDef& pri = f.add("pri", FF_DECIMAL);
    std::strcpy(pri.Prefix, "<");
    std::strcpy(pri.Suffix, ">");
    f.add("date", FF_DATE_MOND);
    f.add("time", FF_TIME_HMS);
    FieldDef& host = f.add("host");
    // The words up to the host are "<38>Dec", "13", "13:35:25" and "vm". The priority and the
    // month count as one word, as no blank stands between them; without this the host would be
    // word 5.
    host.WordNumber = 4;
    host.BaseWordNum = 'b';
    host.WordCount = 1;
    FieldDef& prog = f.add("prog");
    prog.WordCount = 1;
    std::strcpy(prog.Suffix, "[");
    FieldDef& pid = f.add("pid", FF_DECIMAL);
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& action = f.add("action");
    std::strcpy(action.Prefix, ": ");
    action.WordCount = 1;
    FieldDef& user = f.add("user");
    std::strcpy(user.Prefix, "for ");
    user.WordCount = 1;
    f.add("src", FF_IPV4);
    FieldDef& port = f.add("port", FF_DECIMAL);
    std::strcpy(port.Prefix, "port ");

    std::string line = "<38>Dec 13 13:35:25 vm sshd[6806]: Accepted password for alice from 10.1.2.3 port 51234 ssh2";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 10);
    const char* expected[] = {"38", "Dec 13", "13:35:25", "vm", "sshd", "6806", "Accepted", "alice", "10.1.2.3", "51234"};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(slotText(out, k), expected[k]) << k;
    EXPECT_EQ(out.count, 10);
    EXPECT_EQ(out.values[1].value, midnight(2026, 12, 13));
    // The event time joins two fields, the date's midnight and the time of day: 13 * 3600 + 35 *
    // 60 + 25 = 48925 seconds after midnight.
    EXPECT_EQ(out.event.eventTime, midnight(2026, 12, 13) + 13 * 3600 + 35 * 60 + 25);
    // The reference date is not bound to a scope as the zone is by ZoneGuard, so the tests that
    // set it end with this call.
    recordCompileDate();
}

// ---- text from 0x80 up ------------------------------------------------------------
// UTF-8 and Latin-1 letters are word bytes: never blanks, never separators
// (not even when the format's separators name them). Every case is split by
// applyFilter, by the compiled plan and by every build of the split.

// The split remembers the date text it converted last on its thread: the
// same text on the next line gives the date again only while the reference
// date of yearless dates and the time zone stay; a change of either, or
// another text, converts it anew.
TEST(WordMode, RepeatedDateFollowsTheReferenceDateAndTheZone)
{
    // The format and the output are shared by all the splits of this test, so what differs between
    // two results comes from the text, the reference date or the zone alone.
    TestFormat f;
    f.add("date", FF_DATE_MOND);
    f.add("time", FF_TIME_HMS);
    std::string line = "Dec  1 10:00:00 host";
    std::string other = "Nov 30 10:00:00 host";
    ParsedLine out;
    // Reads the date's number after a split that must fill both fields. It is widened to 64 bits
    // so that differences between two dates are taken in the type of the expected values.
    auto dateOf = [&](std::string& text) {
        EXPECT_EQ(split(f, text, out), 2) << text;
        return static_cast<int64_t>(out.values[0].value);
    };
    {
        ZoneGuard tz("UTC");
        setCompileDate(2026, 12);
        EXPECT_EQ(dateOf(line), midnight(2026, 12, 1));
        EXPECT_EQ(dateOf(line), midnight(2026, 12, 1));
        // Checked after the repeated line, since a date taken from memory must feed the event time
        // just as a freshly converted one does.
        EXPECT_EQ(out.event.eventTime, midnight(2026, 12, 1) + 10 * 3600);
        // Only the reference date changes, not the text, so a memory keyed by the text alone would
        // still answer 2026 here.
        setCompileDate(2025, 12);
        EXPECT_EQ(dateOf(line), midnight(2025, 12, 1));
        // Another text replaces the remembered one; the line after it must be converted again and
        // not receive the date of November 30.
        EXPECT_EQ(dateOf(other), midnight(2025, 11, 30));
        EXPECT_EQ(dateOf(line), midnight(2025, 12, 1));
    }
    {
        ZoneGuard tz("Asia/Tokyo");
        const int64_t tokyo = dateOf(line);
        EXPECT_EQ(tokyo, midnight(2025, 12, 1));
        {
            ZoneGuard utc("UTC");
            // Midnight in Tokyo comes nine hours before midnight UTC, so the same text gives a
            // number larger by 9 * 3600 = 32400 once the inner guard changes the zone.
            EXPECT_EQ(dateOf(line) - tokyo, 9 * 3600);
        }
    }
    recordCompileDate();
}


struct HighByteCase {
    const char* what;
    const char* line;
    char separator;        // separator mode when not 0
    // The bytes that part words besides the blanks. One row adds 0xC3, the first byte of the UTF-8
    // letter it then looks for, to show that it is not obeyed.
    const char* wordSeparators;
    const char* prefix;
    const char* suffix;
    int wordNumber;
    char base;
    int wordCount;
    bool tillNext;         // a "Till the next field" value followed by an address
    const char* expected;  // the first field's text
};

// Some literals are split in two, as in "\xAD" "a", because a hexadecimal escape takes in each
// hexadecimal digit that follows it. For the word numbers: if the bytes of a UTF-8 letter parted
// words, "h\xC3\xB4te caf\xC3\xA9 bob" would begin with "h", "te", "caf", and word 3 would not be
// "bob".
const HighByteCase kHighByteCases[] = {
    {"one word, UTF-8", "user m\xC3\xBCller logged in", 0, " ;", "user ", "", 0, 0, 1, false, "m\xC3\xBCller"},
    {"one word, Latin-1", "user m\xFCller logged in", 0, " ;", "user ", "", 0, 0, 1, false, "m\xFCller"},
    {"one word ending in a letter from 0x80 up", "user jos\xC3\xA9 logged in", 0, " ;", "user ", "", 0, 0, 1, false,
     "jos\xC3\xA9"},
    {"a word of CJK letters", "user \xE6\x9D\xB1\xE4\xBA\xAC logged in", 0, " ;", "user ", "", 0, 0, 1, false,
     "\xE6\x9D\xB1\xE4\xBA\xAC"},
    {"word number counts a UTF-8 word once", "h\xC3\xB4te caf\xC3\xA9 bob done", 0, " ;", "", "", 3, 'b', 1, false,
     "bob"},
    {"word number lands on a Latin-1 word", "a h\xF4te b", 0, " ;", "", "", 2, 'b', 1, false, "h\xF4te"},
    {"two words", "user jos\xC3\xA9 garc\xC3\xAD" "a x", 0, " ;", "user ", "", 0, 0, 2, false, "jos\xC3\xA9 garc\xC3\xAD" "a"},
    {"a separator from 0x80 up is ignored", "user m\xC3\xBCller x", 0, " ;\xC3", "user ", "", 0, 0, 1, false,
     "m\xC3\xBCller"},
    {"prefix and suffix around UTF-8 text", "[\xC3\xA9t\xC3\xA9] x", 0, " ;", "[", "]", 0, 0, 0, false,
     "\xC3\xA9t\xC3\xA9"},
    {"suffix bounds a UTF-8 word", "x m\xC3\xBCller[42]: y", 0, " ;", "", "[", 0, 0, 1, false, "m\xC3\xBCller"},
    {"text before the suffix ends in a letter from 0x80 up", "msg caf\xC3\xA9: y", 0, " ;", "msg ", ":", 0, 0, 0,
     false, "caf\xC3\xA9"},
    {"till the next field keeps UTF-8 words whole", "msg gr\xC3\xBC\xC3\x9F" "e von jos\xC3\xA9 10.0.0.1", 0, " ;",
     "msg ", "", 0, 0, -1, true, "gr\xC3\xBC\xC3\x9F" "e von jos\xC3\xA9"},
    {"till the next field, Latin-1", "msg gr\xFC\xDF" "e 10.0.0.1", 0, " ;", "msg ", "", 0, 0, -1, true,
     "gr\xFC\xDF" "e"},
    {"rest of the line ends with a letter from 0x80 up", "user jos\xC3\xA9", 0, " ;", "user ", "", 0, 0, 0, false,
     "jos\xC3\xA9"},
    {"separator mode: a column that starts with a letter from 0x80 up", "a;\xC3\xA9t\xC3\xA9;c", ';', " ;", "", "", 0,
     0, 0, false, "\xC3\xA9t\xC3\xA9"},
    {"separator mode: a column of Latin-1 letters", "a;\xE9t\xE9;c", ';', " ;", "", "", 0, 0, 0, false, "\xE9t\xE9"},
};

class HighByteTable : public ::testing::TestWithParam<HighByteCase> {};

TEST_P(HighByteTable, WholeWords)
{
    const HighByteCase& c = GetParam();
    TestFormat f(c.separator, c.wordSeparators);
    // Separator mode: the value is the middle one of three columns.
    const int k = c.separator != 0 ? 1 : 0;
    // Pushes the tested field to the second column, which is why k is 1 in separator mode.
    if (c.separator != 0) f.add("before").SepNum = -1;
    FieldDef& d = f.add("v");
    std::strcpy(d.Prefix, c.prefix);
    std::strcpy(d.Suffix, c.suffix);
    d.WordNumber = c.wordNumber;
    d.BaseWordNum = c.base;
    d.WordCount = c.wordCount;
    if (c.separator != 0) {
        d.SepNum = -1;
        f.add("after").SepNum = -1;
    }
    // The address has no prefix and is found by its format, so the end of the open value depends
    // on the scan for it and not on a key.
    if (c.tillNext) f.add("ip", FF_IPV4);
    const int fields = static_cast<int>(f.size());
    std::string line = c.line;
    // Compiled after the last field is added, so the plan covers the same fields that applyFilter
    // reads from the format.
    const SplitPlanPtr plan = compileSplitPlan(f);
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), fields) << c.what;
    EXPECT_EQ(slotText(out, k), c.expected) << c.what;
    for (int build = 0; build < splitBuildCount(); ++build) {
        // A fresh output for each build: a value left by the previous build could otherwise pass
        // for this one's.
        ParsedLine other;
        ASSERT_EQ(applySplitPlanWithBuild(build, plan.get(), line.data(), static_cast<int>(line.size()), &other),
                  fields)
            << c.what << " build " << build;
        EXPECT_EQ(slotText(other, k), c.expected) << c.what << " build " << build;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HighByteTable, ::testing::ValuesIn(kHighByteCases));

TEST(HighBytes, RulesKeepUtf8OperandsWhole)
{
    // An operand ending in a letter from 0x80 up is compared whole, and a
    // separator from 0x80 up trims nothing.
    TestFormat f(0, " ;\xA9");
    FieldDef& user = f.add("user");
    std::strcpy(user.Prefix, "user ");
    user.WordCount = 1;
    user.cRules = 1;
    setRule(user, 0, RO_EQUAL, "jos\xC3\xA9");
    ParsedLine out;
    std::string match = "user jos\xC3\xA9 in";
    EXPECT_EQ(split(f, match, out), 1);
    // The counterpart of the match above. If the last letter were trimmed from the rule's operand,
    // "jos" would equal it and this line would pass.
    std::string other = "user jos in";
    EXPECT_EQ(split(f, other, out), 0);
}

TEST(WordMode, LineWrittenByLoggerWithUtf8Text)
{
    // A line as rsyslog stores what `logger -t müller -i "…"` sent.
    ZoneGuard tz("UTC");
    setCompileDate(2026, 12);
    // at() throws on an empty file, so a missing first line ends the test here instead of being
    // split as garbage.
    const std::string fixture = readLines(dataPath("logger_utf8.log")).at(0);
    TestFormat f;
    f.add("date", FF_DATE_MOND);
    f.add("time", FF_TIME_HMS);
    FieldDef& host = f.add("host");
    host.WordNumber = 4;
    host.BaseWordNum = 'b';
    host.WordCount = 1;
    FieldDef& prog = f.add("prog");
    prog.WordCount = 1;
    std::strcpy(prog.Suffix, "[");
    FieldDef& pid = f.add("pid", FF_DECIMAL);
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& action = f.add("action");
    std::strcpy(action.Prefix, ": ");
    action.WordCount = 1;
    FieldDef& user = f.add("user");
    std::strcpy(user.Prefix, "f\xC3\xBCr ");
    user.WordCount = 1;
    FieldDef& from = f.add("from");
    std::strcpy(from.Prefix, "von ");
    // The next field has no prefix or word number, so it is found at the first word it can take.
    // The open value closes after one word, "h\xC3\xB4te", and the city gets the word behind it.
    from.WordCount = -1;
    FieldDef& city = f.add("city");
    city.WordCount = 1;
    FieldDef& rest = f.add("rest");
    rest.WordCount = 0;
    const char* expected[] = {"Dec 13", "21:06:19", "vm", "m\xC3\xBCller", "19947", "Anmeldung", "jos\xC3\xA9",
                              "h\xC3\xB4te", "\xE6\x9D\xB1\xE4\xBA\xAC", "fehlgeschlagen"};
    const SplitPlanPtr plan = compileSplitPlan(f);
    for (int build = 0; build < splitBuildCount(); ++build) {
        // Each build starts from its own copy of the line and its own output, so the order of the
        // builds has no effect.
        std::string line = fixture;
        ParsedLine out;
        ASSERT_EQ(applySplitPlanWithBuild(build, plan.get(), line.data(), static_cast<int>(line.size()), &out), 10)
            << build;
        for (int k = 0; k < 10; ++k) EXPECT_EQ(slotText(out, k), expected[k]) << k << " build " << build;
        EXPECT_EQ(out.values[4].value, 19947);
    }
    recordCompileDate();
}

// ---- what every split guarantees -------------------------------------------------

TEST(Split, NoValueOfAnEarlierLineStays)
{
    // All the fields but the one added last are optional, so a line may leave slots empty and
    // still match; those slots are where an old value could survive.
    TestFormat f;
    FieldDef& hex = f.add("hex", FF_HEXADECIMAL);
    std::strcpy(hex.Prefix, "h=");
    hex.Mandatory = 0;
    FieldDef& ev = f.add("ev", FF_EVENT);
    std::strcpy(ev.Prefix, "e=");
    ev.Mandatory = 0;
    FieldDef& n = f.add("n", FF_DECIMAL);
    std::strcpy(n.Prefix, "n=");
    n.Mandatory = 0;
    ParsedLine out;
    std::string first = "h=ff e=x n=12";
    ASSERT_EQ(split(f, first, out), 3);
    EXPECT_EQ(out.values[2].value, 12);
    // Values written by the caller before the split must go too.
    out.values[0].value = 99;
    out.values[1].value = 99;
    std::string second = "h=ab e=y";
    ASSERT_EQ(split(f, second, out), 3);
    EXPECT_EQ(out.values[0].value, 0xab);  // its own number
    // An event stores no number of its own, so its slot must be set to 0 and not merely left
    // alone; the 99 written above would show it.
    EXPECT_EQ(out.values[1].value, 0);
    EXPECT_EQ(out.values[2].length, 0);
    EXPECT_EQ(out.values[2].value, 0);
    EXPECT_EQ(out.values[2].text, nullptr);
    // A line that fails early clears the slots it never reached.
    FieldDef& must = f.add("must");
    std::strcpy(must.Prefix, "zzz");
    ASSERT_EQ(split(f, first, out), 0);
    EXPECT_EQ(out.values[3].length, 0);
    std::string nothing = "";
    // An empty line offers nothing to split, and the result alone would not tell whether the slots
    // were cleared. The length set here makes a skipped clearing visible.
    out.values[0].length = 5;
    EXPECT_EQ(applyFilter(f, nothing.data(), 0, &out), 0);
    EXPECT_EQ(out.values[0].length, 0);
}

TEST(Split, LongLinesAndLongValuesAreBounded)
{
    TestFormat f;
    FieldDef& all = f.add("all");
    all.WordCount = 0;
    // The address stands at offset 6 + 5000 + 1 = 5007, past the part of the line that is split.
    // Were the field mandatory, the line would fail and the cap on the first value could not be
    // seen.
    f.add("ip", FF_IPV4).Mandatory = 0;
    std::string line = "start " + std::string(5000, 'x') + " 10.0.0.1";
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 2);
    EXPECT_EQ(out.values[0].length, kMaxValueLength);
    EXPECT_EQ(out.values[1].length, 0);  // beyond the working size
}

// A control byte ends a word like any blank; where the line goes on after it,
// the value found before it is known as cut there (valueCutAtControl), so
// that what is kept of it can say so. A tab, a line's trailing blanks and the
// line's end cut nothing.
TEST(Split, AValueStoppedByAControlByteIsKnownAsCut)
{
    struct Case {
        const char* name;
        std::string line;
        std::string value;
        bool cut;
    };
    // The NUL row gives its length, 9 + 1 + 9 = 19, because a string built from a bare literal
    // would end at the NUL. "\x07" and "bel" are separate literals since b and e are hexadecimal
    // digits. In the last row control bytes stand among the trailing blanks, no text follows them,
    // and so nothing counts as cut.
    const Case cases[] = {
        {"escape sequence", "GET /pesc\x1b[31mred\x07" "bel HTTP", "/pesc", true},
        {"bell", "GET /pesc\x07" "bel HTTP", "/pesc", true},
        {"NUL inside", std::string("GET /pesc\0tail HTTP", 19), "/pesc", true},
        {"lone CR inside", "GET /pesc\rnext line", "/pesc", true},
        {"space", "GET /pesc HTTP", "/pesc", false},
        {"tab", "GET /pesc\tHTTP", "/pesc", false},
        {"line end", "GET /pesc", "/pesc", false},
        {"CR LF at the end", "GET /pesc\r\n", "/pesc", false},
        {"control bytes among the trailing blanks", "GET /pesc\x1b \x07 ", "/pesc", false},
    };
    TestFormat f;
    FieldDef& path = f.add("path");
    path.WordNumber = 2;
    path.BaseWordNum = 'b';
    path.WordCount = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line;
        ParsedLine out;
        ASSERT_EQ(split(f, line, out), 1);
        EXPECT_EQ(slotText(out, 0), c.value);
        // The answer needs the output as well as the slot: the slot knows where its value ends,
        // but not whether the line went on after it.
        EXPECT_EQ(valueCutAtControl(out, out.values[0]), c.cut);
    }
    // Separator mode: a column keeps its control bytes, and nothing is cut.
    TestFormat columns('|');
    columns.add("a").SepNum = 0;
    columns.add("b").SepNum = 1;
    std::string line = "one\x1b[0mtwo|three";
    ParsedLine out;
    ASSERT_EQ(split(columns, line, out), 2);
    EXPECT_EQ(slotText(out, 0), "one\x1b[0mtwo");
    EXPECT_FALSE(valueCutAtControl(out, out.values[0]));
    EXPECT_FALSE(valueCutAtControl(out, out.values[1]));
    // Values no split put in a slot are never taken as cut.
    ParsedLine filled;
    const std::string cell = "x";
    filled.values[0].text = cell.c_str();
    filled.values[0].length = 1;
    EXPECT_FALSE(valueCutAtControl(filled, filled.values[0]));
}

TEST(Split, TooManyFieldsIsRefused)
{
    TestFormat f(';');
    for (int i = 0; i < kMaxFields + 1; ++i) f.add("x").SepNum = -1;
    std::string line = "a;b;c";
    ParsedLine out;
    // A leftover in the last slot, so that the refusal is seen to clear the output up to its end
    // and not just to return 0.
    out.values[kMaxFields - 1].length = 3;
    EXPECT_EQ(split(f, line, out), 0);
    EXPECT_EQ(out.values[kMaxFields - 1].length, 0);
    EXPECT_EQ(formatFieldCount(f), kMaxFields + 1);
    // Exactly 128 fields are fine.
    TestFormat full(';');
    for (int i = 0; i < kMaxFields; ++i) {
        FieldDef& x = full.add("x");
        x.SepNum = -1;
        // Three mandatory fields keep the format valid for "a;b;c" as far as its columns go; what
        // fails that line is the floor on separator searches.
        x.Mandatory = i < 3;
    }
    EXPECT_EQ(split(full, line, out), 0);  // 3 separator searches, below 128 / 3
    std::string wide;
    // Writes the 43 columns "0" to "42", each closed by a semicolon. The floor is 128 / 3 = 42, so
    // this line passes where "a;b;c" did not, and the 85 fields without a column stay empty.
    for (int i = 0; i < 43; ++i) wide += std::to_string(i) + ";";
    EXPECT_EQ(split(full, wide, out), kMaxFields);
    EXPECT_EQ(slotText(out, 42), "42");
    EXPECT_EQ(out.values[kMaxFields - 1].length, 0);
}

TEST(Split, TooManyFieldsIsRefusedInWordModeToo)
{
    // Word mode learns the count of fields while splitting: a line that
    // fills every slot, one that fails early and an empty one all end refused.
    for (std::string line : {"a b c d e", "", "x"}) {
        TestFormat f;
        for (int i = 0; i < kMaxFields + 1; ++i) {
            FieldDef& x = f.add("w");
            x.WordCount = 1;
            // For the line "x" the second field is mandatory and finds no second word, so the
            // split stops there, long before it reaches the field that is one too many.
            x.Mandatory = line == "x" && i == 1;
        }
        ParsedLine out;
        out.values[0].length = 7;
        out.values[kMaxFields - 1].length = 3;
        EXPECT_EQ(split(f, line, out), 0) << line;
        EXPECT_EQ(out.count, 0) << line;
        EXPECT_EQ(out.values[0].length, 0) << line;
        // The name is emptied too: a refused line leaves no trace of the fields that were tried
        // before the refusal.
        EXPECT_EQ(out.values[0].Name[0], '\0') << line;
        EXPECT_EQ(out.values[kMaxFields - 1].length, 0) << line;
    }
    TestFormat full;
    for (int i = 0; i < kMaxFields; ++i) {
        FieldDef& x = full.add("w");
        x.WordCount = 1;
        x.Mandatory = 0;
    }
    ParsedLine out;
    std::string line = "a b c";
    EXPECT_EQ(split(full, line, out), kMaxFields);
    EXPECT_EQ(slotText(out, 0), "a");
}

TEST(Split, ANulEndsTheLineAndTheLineIsOnlyRead)
{
    TestFormat f(';');
    f.add("a").SepNum = -1;
    FieldDef& b = f.add("b");
    b.SepNum = -1;
    b.Mandatory = 0;
    // The length is given, 5 + 1 + 3 = 9, so the string keeps what follows the NUL. The second
    // column must end at the NUL, giving "cd", and ";ef" must not be seen as a further column.
    std::string line("ab;cd\0;ef", 9);
    const std::string before = line;
    ParsedLine out;
    ASSERT_EQ(split(f, line, out), 2);
    EXPECT_EQ(slotText(out, 1), "cd");
    EXPECT_EQ(line, before);
    // A buffer of exactly the given length is never read or written beyond.
    std::vector<char> exact = {'x', ';', 'y'};
    // The vector has no NUL behind its last byte, unlike a std::string, so the split has to rely
    // on the length it is given.
    ASSERT_EQ(applyFilter(f, exact.data(), 3, &out), 2);
    EXPECT_EQ(slotText(out, 1), "y");
    EXPECT_EQ(applyFilter(nullptr, exact.data(), 3, &out), 0);
    EXPECT_EQ(applyFilter(f, nullptr, 3, &out), 0);
    EXPECT_EQ(applyFilter(f, exact.data(), -4, &out), 0);
}

// Notes the arguments of each call. The line is copied, but the output is kept as a pointer, and
// the test reuses that output, so only its address may be compared afterwards.
class RecordingCheck : public AlertCheck {
public:
    void CheckEvent(const LogFormat* format, const char* line, int length, int result, const ParsedLine* parsed) override
    {
        calls.push_back({format, std::string(line, static_cast<size_t>(length)), result, parsed});
    }
    struct Call {
        const LogFormat* format;
        std::string line;
        int result;
        const ParsedLine* parsed;
    };
    std::vector<Call> calls;
};

TEST(Split, AlertCheckRunsAfterEverySplit)
{
    TestFormat f(';');
    f.add("a").SepNum = -1;
    f.add("b").SepNum = -1;
    RecordingCheck check;
    ParsedLine out;
    std::string good = "1;2", bad = "12";
    EXPECT_EQ(applyFilterWithAlerts(f, good.data(), 3, &out, &check), 2);
    // "12" has no separator, so the second mandatory column is missing. The check must run for
    // failed lines as well, with the result 0.
    EXPECT_EQ(applyFilterWithAlerts(f, bad.data(), 2, &out, &check), 0);
    // Without a check the split goes on as usual. The count of 2 below shows that this call
    // reached no recorder.
    EXPECT_EQ(applyFilterWithAlerts(f, bad.data(), 2, &out, nullptr), 0);
    ASSERT_EQ(check.calls.size(), 2u);
    EXPECT_EQ(check.calls[0].result, 2);
    EXPECT_EQ(check.calls[0].line, "1;2");
    EXPECT_EQ(check.calls[0].format, f.get());
    EXPECT_EQ(check.calls[1].result, 0);
    EXPECT_EQ(check.calls[1].parsed, &out);
}


// ---- compiled plans ----------------------------------------------------------------

TEST(SplitPlan, NullPlanSplitsNothing)
{
    EXPECT_EQ(compileSplitPlan(nullptr), nullptr);
    EXPECT_EQ(splitPlanFormat(nullptr), nullptr);
    std::string line = "a;b";
    ParsedLine out;
    // A value no split could leave with a null plan, so the 0 below proves that the output is
    // reset before the call returns.
    out.count = 5;
    EXPECT_EQ(applySplitPlan(nullptr, line.data(), 3, &out), 0);
    EXPECT_EQ(out.count, 0);
    TestFormat f(';');
    f.add("a").SepNum = -1;
    const SplitPlanPtr plan = compileSplitPlan(f);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(splitPlanFormat(plan.get()), f.get());
    EXPECT_EQ(applySplitPlan(plan.get(), line.data(), 3, nullptr), 0);
}

// A format of more than 128 fields compiles, and its plan refuses every
// line, leaving nothing of the line split before it.
struct TooManyCase {
    const char* name;
    char separator;  // 0: word mode
};

class TooManyFieldsPlan : public ::testing::TestWithParam<TooManyCase> {};

TEST_P(TooManyFieldsPlan, RefusesAndClearsEverySlot)
{
    const TooManyCase& tc = GetParam();
    TestFormat full(tc.separator), over(tc.separator);
    std::string line;
    for (int i = 0; i < kMaxFields + 1; ++i) {
        for (TestFormat* f : {&full, &over}) {
            // The two formats are alike up to the last field: "full" stops at 128 and "over" gets
            // one more, so the limit is the one thing that parts their results.
            if (f == &full && i == kMaxFields) continue;
            // Text and numbers take turns, so both kinds of slot, with and without a stored
            // number, are filled before the refusal has to clear them.
            FieldDef& x = f->add("w", i % 2 ? FF_DECIMAL : FF_VARIABLE_STRING);
            x.SepNum = -1;
            x.WordCount = i % 2 ? 0 : 1;
            x.Mandatory = 0;
        }
        // Writes 0 to 128 with the separator or a blank between them, one item for each field of
        // the larger format; slot k then holds the text of k.
        line += (i ? std::string(1, tc.separator ? tc.separator : ' ') : std::string()) + std::to_string(i);
    }
    ParsedLine out;
    const SplitPlanPtr fullPlan = compileSplitPlan(full);
    ASSERT_EQ(applySplitPlan(fullPlan.get(), line.data(), static_cast<int>(line.size()), &out), kMaxFields);
    ASSERT_EQ(slotText(out, kMaxFields - 1), std::to_string(kMaxFields - 1));
    // Index 127 is odd and therefore a decimal field, so its number can be checked too. With the
    // last slot filled, what is found empty later was emptied by the refusal.
    EXPECT_EQ(out.values[kMaxFields - 1].value, kMaxFields - 1);

    const SplitPlanPtr overPlan = compileSplitPlan(over);
    ASSERT_NE(overPlan, nullptr);
    EXPECT_EQ(splitPlanFormat(overPlan.get()), over.get());
    EXPECT_EQ(applySplitPlan(overPlan.get(), line.data(), static_cast<int>(line.size()), &out), 0);
    EXPECT_EQ(out.count, 0);
    for (int k = 0; k < kMaxFields; ++k) {
        const FieldValue& v = out.values[k];
        EXPECT_TRUE(v.Name[0] == '\0' && v.text == nullptr && v.offset == 0 && v.length == 0 && v.value == 0 &&
                    v.format == FieldValue{}.format)
            << "slot " << k << " keeps '" << v.Name << "' " << v.offset << "+" << v.length << " = " << v.value;
    }
    // A second line is refused the same way, and applyFilter agrees.
    std::string other = tc.separator ? "1;2" : "1 2";
    EXPECT_EQ(applySplitPlan(overPlan.get(), other.data(), 3, &out), 0);
    EXPECT_EQ(applyFilter(over, line.data(), static_cast<int>(line.size()), &out), 0);

    // Without the names: after the full plan's split, whose names the
    // refusal's preset empties, every slot is cleared all the same; names
    // that were not preset stay.
    ASSERT_EQ(applySplitPlan(fullPlan.get(), line.data(), static_cast<int>(line.size()), &out), kMaxFields);
    // The values-only split leaves names as they are, so they must be preset from the same plan
    // beforehand. A plan that refuses presets empty names, which wipes the "w" left by the full
    // plan.
    presetSplitNames(overPlan.get(), &out);
    EXPECT_EQ(applySplitPlanValues(overPlan.get(), line.data(), static_cast<int>(line.size()), &out), 0);
    EXPECT_EQ(out.count, 0);
    for (int k = 0; k < kMaxFields; ++k) {
        const FieldValue& v = out.values[k];
        EXPECT_TRUE(std::memcmp(v.Name, FieldValue{}.Name, sizeof v.Name) == 0 && v.text == nullptr &&
                    v.offset == 0 && v.length == 0 && v.value == 0 && v.format == FieldValue{}.format)
            << "slot " << k << " keeps '" << v.Name << "' " << v.offset << "+" << v.length << " = " << v.value;
    }
    ASSERT_EQ(applySplitPlan(fullPlan.get(), line.data(), static_cast<int>(line.size()), &out), kMaxFields);
    // No preset this time: the values are cleared, but the names of the full plan stay. A caller
    // that changes plans has to preset the names again.
    EXPECT_EQ(applySplitPlanValues(overPlan.get(), line.data(), static_cast<int>(line.size()), &out), 0);
    EXPECT_STREQ(out.values[kMaxFields - 1].Name, "w");
    EXPECT_EQ(out.values[kMaxFields - 1].length, 0);
}

INSTANTIATE_TEST_SUITE_P(Plans, TooManyFieldsPlan,
                         ::testing::Values(TooManyCase{"words", 0}, TooManyCase{"columns", ';'}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the check sees when it runs: the split is done by then.
class SplitSeenCheck : public AlertCheck {
public:
    void CheckEvent(const LogFormat* format, const char* line, int length, int result, const ParsedLine* parsed) override
    {
        // The count and the port are copied during the call, because the next line overwrites the
        // output. A pointer alone would show the state after the last line.
        calls.push_back({format, std::string(line, static_cast<size_t>(length)), result, parsed, parsed->count,
                         slotText(*parsed, 1)});
    }
    struct Call {
        const LogFormat* format;
        std::string line;
        int result;
        const ParsedLine* parsed;
        int count;
        std::string port;
    };
    std::vector<Call> calls;
};

TEST(SplitPlan, AlertCheckOncePerLineWithThePlansFormat)
{
    TestFormat f;
    FieldDef& user = f.add("user");
    std::strcpy(user.Prefix, "for ");
    user.WordCount = 1;
    FieldDef& port = f.add("port", FF_DECIMAL);
    std::strcpy(port.Prefix, "port ");
    const SplitPlanPtr plan = compileSplitPlan(f);
    SplitSeenCheck check;
    ParsedLine out;
    struct Line {
        std::string text;
        int result;
        const char* port;
    };
    // The failing line stands between two that match, so a port left over from "2222" would show
    // in its call, where the text must be empty.
    const Line lines[] = {
        {"Accepted password for alice from 10.0.0.1 port 2222 ssh2", 2, "2222"},
        {"Accepted password for bob from 10.0.0.2", 0, ""},  // the port is mandatory
        {"Failed password for root port 22", 2, "22"},
    };
    for (const Line& l : lines)
        EXPECT_EQ(applySplitPlanWithAlerts(plan.get(), l.text.data(), static_cast<int>(l.text.size()), &out, &check),
                  l.result)
            << l.text;
    ASSERT_EQ(check.calls.size(), std::size(lines));
    for (size_t i = 0; i < std::size(lines); ++i) {
        const SplitSeenCheck::Call& call = check.calls[i];
        EXPECT_EQ(call.format, f.get()) << i;
        EXPECT_EQ(call.line, lines[i].text) << i;
        EXPECT_EQ(call.result, lines[i].result) << i;
        EXPECT_EQ(call.parsed, &out) << i;
        EXPECT_EQ(call.port, lines[i].port) << i;
        // The expected count comes from a separate split by applyFilter into a fresh output, so
        // the plan is held to the same count even for the line that fails halfway.
        ParsedLine direct;
        applyFilter(f, lines[i].text.data(), static_cast<int>(lines[i].text.size()), &direct);
        EXPECT_EQ(call.count, direct.count) << i;
    }
    // No check, no call; the result stands.
    EXPECT_EQ(applySplitPlanWithAlerts(plan.get(), lines[0].text.data(), static_cast<int>(lines[0].text.size()), &out,
                                       nullptr),
              2);
    // A null plan: one call with no format and the result 0.
    EXPECT_EQ(applySplitPlanWithAlerts(nullptr, lines[0].text.data(), static_cast<int>(lines[0].text.size()), &out,
                                       &check),
              0);
    // One more than the lines: the call without a check added nothing, and the null plan added
    // exactly one.
    ASSERT_EQ(check.calls.size(), std::size(lines) + 1);
    EXPECT_EQ(check.calls.back().format, nullptr);
    EXPECT_EQ(check.calls.back().result, 0);
}

}  // namespace
