// Conditions files through the generated scanner and parser: the entry forms,
// value checks, syntax-error recovery and scanner errors.

#include "console/datamapping/ConditionsFile.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Feeds condition entries to the reader as text or as files and compares the outcome with tables
// of expected results. ReadText gathers the success flag, the message and the records of one read
// in a fresh Read, so nothing carries over from one case to the next. ExpectRecords then compares
// the records field by field for the reads that succeed, while the reads that stop are judged by
// their message and the number of records kept. The last tests match the kind stored in a record
// against the format numbers of fields.
struct Read {
    bool ok = false;
    std::string error;
    std::vector<MappingCondition> records;
};

Read ReadText(const std::string& text)
{
    Read r;
    r.ok = ReadConditionsText(r.error, text, &r.records);
    return r;
}

// The output stands second here although it comes last in the text: = 5 "five" becomes {"=",
// "five", "5", "", CVK_INTEGER}. Values are compared as text, exactly as they were written, and
// value2 stays empty unless the operator takes a range.
struct Expected {
    std::string op, output, value1, value2;
    int32_t kind;
};

struct GoodCase {
    const char* name;
    std::string text;
    std::vector<Expected> records;
};

void ExpectRecords(const std::vector<MappingCondition>& got, const std::vector<Expected>& want, const char* name)
{
    // The sizes must agree before got is indexed by the length of want. ASSERT leaves only this
    // helper, so the caller still goes on to its next case.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].op, want[i].op) << name << " #" << i;
        EXPECT_EQ(got[i].output, want[i].output) << name << " #" << i;
        EXPECT_EQ(got[i].value1, want[i].value1) << name << " #" << i;
        EXPECT_EQ(got[i].value2, want[i].value2) << name << " #" << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << name << " #" << i;
    }
}

} // namespace

TEST(ConditionsFile, EntriesThatReadToTheEnd)
{
    // Success does not mean that all entries were understood. With two spaces after the operator,
    // the first entry is kept with empty values and CVK_UNREAD, and "six" is still read; an
    // unfinished last entry is dropped, and a blank before the first operator yields no records,
    // yet all three reads succeed. A range takes CVK_DATE when its first date has no time, even if
    // the second has one, whereas a single date with a time is CVK_DATE_TIME.
    const std::vector<GoodCase> cases = {
        {"integer", "= 5 \"five\"", {{"=", "five", "5", "", CVK_INTEGER}}},
        {"address range", "BETWEEN 10.0.0.1 AND 10.0.0.255 \"lan\"",
         {{"BETWEEN", "lan", "10.0.0.1", "10.0.0.255", CVK_IPV4}}},
        {"dates, the first without time",
         "BETWEEN 01/01/2005 AND 01/31/2005 23:59:59 \"jan\"",
         {{"BETWEEN", "jan", "01/01/2005", "01/31/2005 23:59:59", CVK_DATE}}},
        {"date and time", "= 1/2/2005 08:05:00 \"x\"", {{"=", "x", "1/2/2005 08:05:00", "", CVK_DATE_TIME}}},
        {"day checked only against 31", "= 02/30/2005 \"feb\"", {{"=", "feb", "02/30/2005", "", CVK_DATE}}},
        {"time of day", "NOT BETWEEN 08:00:00 AND 18:00:00 \"night\"",
         {{"NOT BETWEEN", "night", "08:00:00", "18:00:00", CVK_TIME}}},
        {"texts", "BETWEEN \"a\" AND \"m\" \"first half\"", {{"BETWEEN", "first half", "a", "m", CVK_TEXT}}},
        {"integers", "NOT BETWEEN 1 AND 1024\t\"high\"", {{"NOT BETWEEN", "high", "1", "1024", CVK_INTEGER}}},
        {"every unary operator",
         "# 1 \"a\"\n> 2 \"b\"\n>= 3 \"c\"\n< 4 \"d\"\n<= 5 \"e\"\nCONTAINS \"x\" \"f\"\nMISSES \"y\" \"g\"\n",
         {{"#", "a", "1", "", 1}, {">", "b", "2", "", 1}, {">=", "c", "3", "", 1}, {"<", "d", "4", "", 1},
          {"<=", "e", "5", "", 1}, {"CONTAINS", "f", "x", "", 0}, {"MISSES", "g", "y", "", 0}}},
        {"escapes and line breaks in the output", "= \"k\" \"say \\\"hi\\\" \\\\ now\r\nnext\"",
         {{"=", "say \"hi\" \\ now\r\nnext", "k", "", CVK_TEXT}}},
        {"two entries on one line, one spread over lines",
         "= 1 \"one\" = 2 \"two\"\r\nBETWEEN\r\n 3\n AND 4\n\"three\"\n",
         {{"=", "one", "1", "", 1}, {"=", "two", "2", "", 1}, {"BETWEEN", "three", "3", "4", 1}}},
        {"empty output", "= 7 \"\"", {{"=", "", "7", "", CVK_INTEGER}}},
        {"leading zeros stay", "= 007 \"bond\"", {{"=", "bond", "007", "", CVK_INTEGER}}},
        {"bytes above 0x7f in texts", "= \"caf\xC3\xA9\" \"\xC3\xA9t\xC3\xA9\"",
         {{"=", "\xC3\xA9t\xC3\xA9", "caf\xC3\xA9", "", CVK_TEXT}}},
        // Syntax errors are skipped and the read goes on.
        {"two spaces before the value", "=  5 \"five\" = 6 \"six\"",
         {{"=", "five", "", "", CVK_UNREAD}, {"=", "six", "6", "", CVK_INTEGER}}},
        {"last entry without output", "= 4 \"four\" = 5 ", {{"=", "four", "4", "", CVK_INTEGER}}},
        {"empty file", "", {}},
        {"blanks at the start", " = 5 \"five\"", {}},
    };
    for (const GoodCase& c : cases) {
        const Read r = ReadText(c.text);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
        ExpectRecords(r.records, c.records, c.name);
    }
}

TEST(ConditionsFile, ReadsThatStop)
{
    struct Case {
        const char* name;
        std::string text;
        std::string error;      // exact; empty: any non-empty message
        // Records completed before the error stay in the caller's vector: in "month 13" the entry
        // "a" is kept, so the count is 1.
        size_t recordsKept;
    };
    // Errors in a value quote only the part that failed, so 01/01/2005 10:60:00 is reported as
    // 10:60:00. The huge number exceeds 64 bits and must be refused, not wrapped into a valid
    // octet. The cases with an empty message stop the read where a misplaced space would only be
    // skipped: operators are case-sensitive, a carriage return needs its line feed, and a
    // backslash is accepted before a quote or another backslash but not before n.
    const std::vector<Case> cases = {
        {"month 13", "= 1 \"a\"\n= 13/01/2005 \"x\"", "13/01/2005 is an invalid date", 1},
        {"year before 1970", "= 01/01/1969 \"x\"", "01/01/1969 is an invalid date", 0},
        {"address octet", "= 300.1.1.1 \"x\"", "300.1.1.1 is an invalid IP", 0},
        {"address in a range", "BETWEEN 10.0.0.1 AND 10.0.0.256 \"x\"", "10.0.0.256 is an invalid IP", 0},
        {"hour 24", "= 24:00:00 \"x\"", "24:00:00 is an invalid hour", 0},
        {"time of a date", "= 01/01/2005 10:60:00 \"x\"", "10:60:00 is an invalid hour", 0},
        {"huge number", "= 99999999999999999999.1.1.1 \"x\"", "99999999999999999999.1.1.1 is an invalid IP", 0},
        {"lower-case operator", "= 1 \"a\"\nbetween 1 AND 2 \"x\"", "", 1},
        {"lower-case contains", "contains \"a\" \"x\"", "", 0},
        {"minus sign", "= -5 \"x\"", "", 0},
        {"carriage return alone", "= 5 \"x\"\r= 6 \"y\"", "", 1},
        {"unterminated string", "= 5 \"x", "", 0},
        {"bad escape", "= \"a\\n\" \"x\"", "", 0},
    };
    for (const Case& c : cases) {
        const Read r = ReadText(c.text);
        EXPECT_FALSE(r.ok) << c.name;
        if (c.error.empty())
            EXPECT_FALSE(r.error.empty()) << c.name;
        else
            EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.records.size(), c.recordsKept) << c.name;
    }
}

TEST(ConditionsFile, FileThatDoesNotOpenSaysSo)
{
    // The message must repeat the path as it was passed in, so the same string serves for the call
    // and for the comparison. No file of this name may exist in the binary directory.
    const std::string path = (std::filesystem::path(tess_test::binaryDir()) / "no-such-conditions.txt").string();
    std::string error;
    std::vector<MappingCondition> records;
    EXPECT_FALSE(ReadConditionsFile(error, path, &records));
    EXPECT_EQ(error, "cannot open file: " + path);
    EXPECT_TRUE(records.empty());
}

TEST(ConditionsFile, ReadsAFileOfMixedKinds)
{
    std::string error;
    std::vector<MappingCondition> records;
    ASSERT_TRUE(ReadConditionsFile(error, std::string(tess_test::dataDir()) + "/mixed_conditions.txt", &records))
        << error;
    ASSERT_EQ(records.size(), 6u);
    int texts = 0, addresses = 0;
    for (const MappingCondition& c : records) {
        // Adding the result counts one for a record that suits. Formats 0 and 3 accept CVK_TEXT
        // and CVK_IPV4 in the table of KindsSuitFields, so the sums tell how many texts and
        // addresses the file holds.
        texts += ConditionKindSuitsField(c.kind, 0);
        addresses += ConditionKindSuitsField(c.kind, 3);
    }
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(addresses, 2);
}

TEST(ConditionsFile, KindsSuitFields)
{
    struct Case {
        int32_t kind, format;
        bool suits;
    };
    // The match is strict between related kinds: format 4 takes CVK_DATE but not CVK_DATE_TIME,
    // and format 7 takes CVK_DATE_TIME but not CVK_TIME. An entry left as CVK_UNREAD does not suit
    // even the text format 0.
    const Case cases[] = {
        {CVK_TEXT, 0, true},       {CVK_TEXT, 20, true},      {CVK_INTEGER, 0, false},
        {CVK_INTEGER, 1, true},    {CVK_INTEGER, 2, true},    {CVK_IPV4, 3, true},
        {CVK_INTEGER, 3, false},   {CVK_DATE, 4, true},       {CVK_DATE, 15, true},
        {CVK_DATE_TIME, 4, false}, {CVK_DATE_TIME, 7, true},  {CVK_DATE_TIME, 12, true},
        {CVK_TIME, 16, true},      {CVK_TIME, 7, false},      {CVK_UNREAD, 0, false},
        {CVK_TEXT, 17, false},     {CVK_INTEGER, 21, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConditionKindSuitsField(c.kind, c.format), c.suits) << c.kind << " " << c.format;
}
