// Proposing all fields of a sample line at once, on made-up and real lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormatHelpers.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/PredefinedFields.h"
#include "common/platform/NameCheck.h"

using namespace lftest;

namespace {

struct Proposed {
    std::string name;
    int format;
    std::string text;
};

std::vector<Proposed> propose(const std::string& line, const PredefinedRequest& request)
{
    std::vector<Proposed> out;
    for (const FieldDef& f : predefineFields(line, request).fields)
        out.push_back({f.Name, f.Format, line.substr(static_cast<size_t>(f.iStart), static_cast<size_t>(f.iStop - f.iStart))});
    return out;
}

void expectFields(const std::vector<Proposed>& got, const std::vector<Proposed>& want, const std::string& line)
{
    ASSERT_EQ(got.size(), want.size()) << line;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << line << " #" << i;
        EXPECT_EQ(got[i].format, want[i].format) << line << " #" << i;
        EXPECT_EQ(got[i].text, want[i].text) << line << " #" << i;
    }
}

PredefinedRequest typeMode()
{
    PredefinedRequest r;
    r.mode = PREDEF_TYPE;
    return r;
}

PredefinedRequest separatorMode(char separator, bool recognition = true)
{
    PredefinedRequest r;
    r.mode = PREDEF_SEPARATOR;
    r.fieldSeparator = separator;
    r.defaults.mandatory = false;
    r.defaults.automaticRecognition = recognition;
    return r;
}

PredefinedRequest delimiterMode(char left = '=', char right = ' ')
{
    PredefinedRequest r;
    r.mode = PREDEF_DELIMITER;
    r.defaults.leftDelimiter = left;
    r.defaults.rightDelimiter = right;
    return r;
}

TEST(PredefinedFields, TypeModeNamesEachKindOnItsOwn)
{
    const std::string line = "conn 10.0.0.1 on 31/12/2006 at 10:30:15 to 10.0.0.2 done";
    expectFields(propose(line, typeMode()),
                 {{"IPV4", 3, "10.0.0.1"}, {"Date", 4, "31/12/2006"}, {"Time", 8, "10:30:15"}, {"IPV4 3", 3, "10.0.0.2"}},
                 line);
    // A year-first date with a later time reads as one YYYYmmddHHmmss value.
    const std::string stamp = "on 2006-03-12 at 10:30:15";
    expectFields(propose(stamp, typeMode()), {{"Date", 7, "2006-03-12 at 10:30:15"}}, stamp);
    const PredefinedResult r = predefineFields(line, typeMode());
    EXPECT_EQ(r.separator, 0);
    EXPECT_STREQ(r.wordSeparators, " ;");
    for (const FieldDef& f : r.fields) {
        EXPECT_EQ(f.BaseWordNum, 'b');
        EXPECT_EQ(f.WordNumber, -1);
        EXPECT_EQ(f.num_id, -1);
        EXPECT_EQ(f.Mandatory, 1);
    }
}

TEST(PredefinedFields, TypeModeRefusesValuesTouchingDigits)
{
    // The date is followed by a digit: the scan moves on one character at a time.
    const std::string line = "x 2006-03-125 y";
    const auto spans = findTypedValues(line);
    for (const ValueSpan& s : spans) EXPECT_NE(line.substr(static_cast<size_t>(s.start), 10), "2006-03-12");
}

// Traditional Syslog headers carry their date as month name and day: Type mode proposes it as one
// "MMM dd" field, and the lines split with the proposal carry their own date and time.
TEST(PredefinedFields, TypeModeTakesTheSyslogMonthAndDay)
{
    ZoneGuard zone("UTC");
    setCompileDate(2026, 12);
    struct Case {
        const char* line;
        std::vector<Proposed> want;
    };
    const Case cases[] = {
        {"Dec 13 12:00:07 host sshd[1]: Accepted password for root from 10.0.0.5 port 22 ssh2",
         {{"Date", FF_DATE_MOND, "Dec 13"}, {"Time", 8, "12:00:07"}, {"IPV4", 3, "10.0.0.5"}}},
        {"Dec  3 01:02:03 host CRON[42]: (root) CMD (true)", {{"Date", FF_DATE_MOND, "Dec  3"}, {"Time", 8, "01:02:03"}}},
        // A year after the day: the dated format, not the yearless one.
        {"Dec 13 2025 12:00:07 host x", {{"Date", FF_DATE_MONDY, "Dec 13 2025"}, {"Time", 8, "12:00:07"}}},
        // Month names inside words are no dates.
        {"summary 5 at 12:00:07", {{"Time", 8, "12:00:07"}}},
        {"xDec 13 at 12:00:07", {{"Time", 8, "12:00:07"}}},
        {"decoded 13 frames", {}},
    };
    for (const Case& c : cases) expectFields(propose(c.line, typeMode()), c.want, c.line);

    const std::string line = cases[0].line;
    const PredefinedResult r = predefineFields(line, typeMode());
    TestFormat f(r.separator, r.wordSeparators);
    for (const FieldDef& def : r.fields) {
        FieldDef& copy = f.add(def.Name, def.Format);
        copy = def;
    }
    f.add("x").Mandatory = 0;  // relinks
    ParsedLine out;
    std::string text = line;
    ASSERT_GT(applyFilter(f, text.data(), static_cast<int>(text.size()), &out), 0);
    EXPECT_EQ(slotText(out, 0), "Dec 13");
    EXPECT_EQ(out.event.eventTime, midnight(2026, 12, 13) + 12 * 3600 + 7);
    recordCompileDate();
}

TEST(PredefinedFields, SeparatorModeNamesColumnsFromTheirText)
{
    const std::string line = "2006/03/12;john;42";
    expectFields(propose(line, separatorMode(';')),
                 {{"Field-1", 6, "2006/03/12"}, {"john", 0, "john"}, {"Field-3", 1, "42"}}, line);
    expectFields(propose(line, separatorMode(';', false)),
                 {{"Field-1", 6, "2006/03/12"}, {"john", 0, "john"}, {"Field-3", 0, "42"}}, line);
    const PredefinedResult r = predefineFields(line, separatorMode(';'));
    EXPECT_EQ(r.separator, ';');
    for (size_t i = 0; i < r.fields.size(); ++i) {
        EXPECT_EQ(r.fields[i].SepNum, static_cast<int>(i));
        EXPECT_EQ(r.fields[i].Mandatory, 0);
    }
}

TEST(PredefinedFields, SeparatorModeKeepsEmptyColumns)
{
    const std::string line = "a;;bb;";
    const auto spans = splitBySeparator(line, ';');
    ASSERT_EQ(spans.size(), 4u);  // a separator at the end gives an empty last column
    EXPECT_EQ(spans[1].length, 0);
    EXPECT_EQ(spans[2].start, 3);
    EXPECT_EQ(spans[3].length, 0);
    EXPECT_TRUE(splitBySeparator("   ", ';').empty());
}

TEST(PredefinedFields, DelimiterModeLabelsPrefixesAndSuffixes)
{
    const std::string line = "user=bob ip=10.0.0.1 msg=\"a b\"";
    const PredefinedResult r = predefineFields(line, delimiterMode());
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_STREQ(r.fields[0].Name, "user");
    EXPECT_STREQ(r.fields[0].Prefix, "user=");   // the key: its value, never another key's
    // Text after its key runs to the next key or the line's end, as free text does: no
    // suffix (it would miss the value where the key ends a line), no count of words.
    EXPECT_STREQ(r.fields[0].Suffix, "");
    EXPECT_EQ(r.fields[0].WordCount, 0);
    EXPECT_STREQ(r.fields[1].Name, "ip");
    // The key alone, without the blank before it: the split finds it where a key begins.
    EXPECT_STREQ(r.fields[1].Prefix, "ip=");
    EXPECT_STREQ(r.fields[2].Prefix, "msg=");
    EXPECT_EQ(r.fields[1].Format, 3);
    EXPECT_STREQ(r.fields[1].Suffix, "");
    EXPECT_STREQ(r.fields[2].Name, "msg");
    EXPECT_STREQ(r.fields[2].Suffix, "");
    EXPECT_EQ(r.fields[2].WordCount, 0);   // its own words, up to the next key or the line's end
    EXPECT_EQ(line.substr(static_cast<size_t>(r.fields[2].iStart)), "\"a b\"");
}

// The fields proposed on a line split the log's other lines: the last key of the sample
// reads its own value only, also where other pairs follow it, and a key that ends another
// line is read there.
TEST(PredefinedFields, DelimiterModeLastKeyReadsOnlyItsValue)
{
    const std::string sample = "id=1 size=5 user=bob host=fw1";
    PredefinedRequest request = delimiterMode();
    request.defaults.mandatory = false;
    const PredefinedResult r = predefineFields(sample, request);
    ASSERT_EQ(r.fields.size(), 4u);
    TestFormat f(r.separator, r.wordSeparators);
    for (const FieldDef& def : r.fields) f.add(def.Name, def.Format) = def;
    f.add("x").Mandatory = 0;  // relinks
    struct Row {
        std::string line, user, host;
    } const rows[] = {
        {"id=2 size=6 user=al host=fw1 code=7f", "al", "fw1"},
        {"id=3 size=7 user=cy host=db02 tail=0x1F", "cy", "db02"},
        {"id=4 size=8 host=gw", "", "gw"},
        {"id=5 user=eve", "eve", ""},
    };
    for (const Row& row : rows) {
        std::string text = row.line;
        ParsedLine out;
        ASSERT_GT(applyFilter(f, text.data(), static_cast<int>(text.size()), &out), 0) << row.line;
        EXPECT_EQ(slotText(out, 2), row.user) << row.line;
        EXPECT_EQ(slotText(out, 3), row.host) << row.line;
    }
}

// Separator mode on a line whose every column is a key=value pair: fields named after the
// keys, typed from their values, each found by its key (word mode), without the key in it.
TEST(PredefinedFields, SeparatorModeOnKeyedColumnsFindsEachKey)
{
    const std::string line = "size=1234567890123;user=bob;src=10.1.2.3;day=01/07/1969;stamp=21500811233941;host=fw1";
    const PredefinedResult r = predefineFields(line, separatorMode(';'));
    EXPECT_EQ(r.separator, 0);
    expectFields(propose(line, separatorMode(';')),
                 {{"size", FF_DECIMAL, "1234567890123"},
                  {"user", FF_VARIABLE_STRING, "bob"},
                  {"src", FF_IPV4, "10.1.2.3"},
                  {"day", FF_DATE_MDY, "01/07/1969"},
                  {"stamp", FF_DATETIME_COMPACT, "21500811233941"},
                  {"host", FF_VARIABLE_STRING, "fw1"}},
                 line);
    EXPECT_STREQ(r.fields[1].Prefix, "user=");
    // Columns of which only some are pairs stay columns; the pairs are named after their
    // keys and typed from their values all the same.
    const std::string mixed = "Dec 13 10:00:07;gate;size=77;day=08/21/2040";
    const PredefinedResult m = predefineFields(mixed, separatorMode(';'));
    EXPECT_EQ(m.separator, ';');
    ASSERT_EQ(m.fields.size(), 4u);
    EXPECT_STREQ(m.fields[2].Name, "size");
    EXPECT_EQ(m.fields[2].Format, FF_DECIMAL);
    EXPECT_STREQ(m.fields[3].Name, "day");
    EXPECT_EQ(m.fields[3].Format, FF_DATE_MDY);
    EXPECT_EQ(mixed.substr(static_cast<size_t>(m.fields[3].iStart)), "08/21/2040");
}

// The fields proposed on one line read, on a line without one of the keys, nothing for that
// key and their own values for the others: never the next key's value.
TEST(PredefinedFields, DelimiterModeFieldsReadTheirOwnKeys)
{
    const PredefinedResult r = predefineFields("user=bob ip=10.0.0.1 size=5 msg=x", delimiterMode());
    ASSERT_EQ(r.fields.size(), 4u);
    std::vector<FieldDef> fields = r.fields;
    LogFormat format;
    std::snprintf(format.WordSeparators, sizeof format.WordSeparators, "%s", r.wordSeparators);
    for (size_t k = 0; k < fields.size(); ++k) {
        fields[k].Mandatory = 0;
        fields[k].next = k + 1 < fields.size() ? &fields[k + 1] : nullptr;
    }
    format.head = &fields[0];
    struct Row {
        std::string line;
        std::vector<std::string> values;   // "" not found
    } const rows[] = {
        {"user=carol ip=10.0.0.2 size=7 msg=y", {"carol", "10.0.0.2", "7", "y"}},
        {"user=carol size=7 msg=y", {"carol", "", "7", "y"}},
        {"user=carol ip= size=7 msg=y", {"carol", "", "7", "y"}},
        {"host=h ip=10.0.0.3 msg=y", {"", "10.0.0.3", "", "y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::string line = row.line;
        ParsedLine out;
        ASSERT_GT(applyFilter(&format, line.data(), static_cast<int>(line.size()), &out), 0);
        for (size_t k = 0; k < fields.size(); ++k)
            EXPECT_EQ(out.values[k].length > 0 ? std::string(out.values[k].text, static_cast<size_t>(out.values[k].length))
                                               : std::string(),
                      row.values[k])
                << fields[k].Name;
    }
}

TEST(PredefinedFields, DelimiterModeFallsBackToNumberedNames)
{
    const std::string line = "=x a@b=y";
    const PredefinedResult r = predefineFields(line, delimiterMode());
    ASSERT_EQ(r.fields.size(), 2u);
    EXPECT_STREQ(r.fields[0].Name, "Field-1");
    EXPECT_STREQ(r.fields[1].Name, "a_b");  // the first character that is no name character
}

TEST(PredefinedFields, ProposedNamesAreNamesTheFieldDialogAccepts)
{
    // A name made from the line passes the same rule as a name typed in the Field dialog:
    // ',' and ';' (the separators of stored lists) never reach a field's name.
    const std::string line = "a;b|x,y|caf\xC3\xA9|ok";
    expectFields(propose(line, separatorMode('|')),
                 {{"Field-1", 0, "a;b"}, {"Field-2", 0, "x,y"}, {"caf\xC3\xA9", 0, "caf\xC3\xA9"}, {"ok", 0, "ok"}},
                 line);
    struct Case { std::string line; std::string name; };
    for (const Case& c : std::vector<Case>{
             {"a@b#c=1", "a_b_c"},   // every refused character, not only the first
             {"x,y=2", "x_y"},
             {"p;q=3", "q"},         // ';' is a word separator: the label starts after it
             {"d\xC3\xA9j\xC3\xA0=4", "d\xC3\xA9j\xC3\xA0"},
         }) {
        const PredefinedResult r = predefineFields(c.line, delimiterMode());
        ASSERT_EQ(r.fields.size(), 1u) << c.line;
        EXPECT_EQ(std::string(r.fields[0].Name), c.name) << c.line;
        EXPECT_EQ(CheckName(r.fields[0].Name), NameFault::None) << c.line;
    }
}

TEST(PredefinedFields, ProposedSeparator)
{
    EXPECT_EQ(proposeFieldSeparator("a:b:c;d;e:f"), ':');
    EXPECT_EQ(proposeFieldSeparator("a,b;c"), ';');  // tie: the earlier one
    EXPECT_EQ(proposeFieldSeparator("a\tb\tc,d"), '\t');
    EXPECT_EQ(proposeFieldSeparator("abc"), ';');
}

TEST(PredefinedFields, AtMost128Spans)
{
    std::string line;
    for (int i = 0; i < 300; ++i) line += "x;";
    EXPECT_EQ(splitBySeparator(line, ';').size(), 128u);
    std::string ips;
    for (int i = 0; i < 200; ++i) ips += "10.0.0.1 ";
    EXPECT_EQ(findTypedValues(ips).size(), 128u);
}

// ---- real lines -------------------------------------------------------------------

TEST(PredefinedOnRealLines, SyslogRfc3164)
{
    const auto lines = readLines(dataPath("syslog_rfc3164.log"));
    ASSERT_GE(lines.size(), 3u);
    // <38>Dec 13 13:46:07 vm sshd[6806]: Accepted password for alice from 10.1.2.3 port 51234 ssh2
    expectFields(propose(lines[0], typeMode()),
                 {{"Date", FF_DATE_MOND, "Dec 13"}, {"Time", 8, "13:46:07"}, {"IPV4", 3, "10.1.2.3"}}, lines[0]);
    const auto columns = propose(lines[0], separatorMode(' '));
    ASSERT_EQ(columns.size(), 14u);
    EXPECT_EQ(columns[2].format, FF_TIME_HMS);
    EXPECT_EQ(columns[3].name, "vm");
    EXPECT_EQ(columns[8].name, "alice");
    EXPECT_EQ(columns[10].format, FF_IPV4);
    EXPECT_EQ(columns[12].format, FF_DECIMAL);
    EXPECT_EQ(columns[12].text, "51234");
    // The proposed fields split their own sample line.
    for (const std::string& sample : lines) {
        const PredefinedResult r = predefineFields(sample, separatorMode(' '));
        TestFormat f(r.separator, r.wordSeparators);
        for (const FieldDef& def : r.fields) {
            FieldDef& copy = f.add(def.Name, def.Format);
            copy = def;
        }
        f.add("x").Mandatory = 0;  // relinks
        ParsedLine out;
        std::string text = sample;
        EXPECT_GT(applyFilter(f, text.data(), static_cast<int>(text.size()), &out), 0) << sample;
        for (size_t k = 0; k < r.fields.size(); ++k)
            EXPECT_EQ(slotText(out, static_cast<int>(k)),
                      sample.substr(static_cast<size_t>(r.fields[k].iStart),
                                    static_cast<size_t>(r.fields[k].iStop - r.fields[k].iStart)))
                << sample << " #" << k;
    }
}

TEST(PredefinedOnRealLines, SyslogRfc5424)
{
    const auto lines = readLines(dataPath("syslog_rfc5424.log"));
    ASSERT_GE(lines.size(), 2u);
    // <38>1 2026-12-13T13:46:07.458389+00:00 vm sshd 6806 - [timeQuality ...] Accepted ... 10.1.2.3 ...
    expectFields(propose(lines[0], typeMode()), {{"Date", 7, "2026-12-13T13:46:07"}, {"IPV4", 3, "10.1.2.3"}},
                 lines[0]);
    // ... [exampleSDID@32473 iut="3" eventSource="Application"] user=carol ip=172.16.5.4 status=200 bytes=5120
    const PredefinedResult r = predefineFields(lines[1], delimiterMode());
    std::vector<std::string> names;
    for (const FieldDef& f : r.fields) names.push_back(f.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"tzKnown", "isSynced", "iut", "eventSource", "user", "ip", "status", "bytes"}));
    EXPECT_EQ(r.fields[5].Format, FF_IPV4);
    EXPECT_EQ(r.fields[6].Format, FF_DECIMAL);
    EXPECT_STREQ(r.fields[4].Suffix, "");
    EXPECT_EQ(r.fields[4].WordCount, 0);
}

TEST(PredefinedOnRealLines, CombinedAccessLog)
{
    const auto lines = readLines(dataPath("access_combined.log"));
    ASSERT_GE(lines.size(), 2u);
    // 203.0.113.9 - - [13/Dec/2026:13:35:25 +0000] "GET /index.html HTTP/1.1" 200 5120 "https://example.com/start" ...
    for (const std::string& line : lines) {
        const auto fields = propose(line, typeMode());
        ASSERT_GE(fields.size(), 3u) << line;
        EXPECT_EQ(fields[0].format, FF_IPV4);
        EXPECT_EQ(fields[1].name, "Date");
        EXPECT_EQ(fields[1].format, FF_DATE_DMONY);
        EXPECT_EQ(fields[1].text.substr(3, 3), "Dec");
        EXPECT_EQ(fields[2].name, "Time");
        EXPECT_EQ(fields[2].format, FF_TIME_HMS);
    }
    const auto columns = propose(lines[1], separatorMode(' '));
    ASSERT_EQ(columns.size(), 12u);
    EXPECT_EQ(columns[2].name, "frank");
    EXPECT_EQ(columns[3].format, FF_DATE_DMONY);
    EXPECT_EQ(columns[8].text, "401");
    EXPECT_EQ(columns[8].format, FF_DECIMAL);
}

}  // namespace
