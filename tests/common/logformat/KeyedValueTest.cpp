// A field located after a key reads that key's value or is not found: never
// a byte of another key. The same lines split in word mode (the key as the
// field's prefix) and in separator mode (each key's value in a column of its
// own) give the same answers, with every build of the split. An empty value
// ("code= bytes=12") is not found, and the next field reads as if it were
// absent.
//
// The ways a value's start is searched after a prefix, each taken by a row
// of the tables below:
//  - a Decimal Value right after its prefix (its lane), and one byte later or
//    further on (the general search);
//  - an IPv4 address right after its prefix (its lane), or the general search;
//  - one word of text (its lane: the first word byte from the prefix's end);
//  - text that is the rest of the line (after the prefix, to the line's end);
//  - text of a defined count of words, and "Till the next field";
//  - a Hexadecimal Value: its first hexadecimal digit after the prefix
//    (hexValueStart), then the next word byte;
//  - the dates, times and stamps (their scanners over windows), the month
//    names (the first letter);
//  - each of these with a suffix after the value;
//  - and, without a prefix, the searches of each format (no key to belong to).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FormatHelpers.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/ValueCompare.h"

using namespace lftest;

namespace {

struct Field {
    const char* key;      // the key before the value ("code" of "code=")
    int format;
    int wordCount = 0;    // Variable String: 1 one word, 0 the rest, -1 till the next field
};

// The value of each field split from `line` with every build, and whether
// it was found. Fails the test when the builds differ.
std::vector<std::string> SplitAll(LogFormat* format, const std::string& line, std::vector<bool>& found)
{
    std::vector<std::string> values;
    const SplitPlanPtr plan = compileSplitPlan(format);
    for (int build = 0; build < splitBuildCount(); ++build) {
        ParsedLine out;
        const int result = applySplitPlanWithBuild(build, plan.get(), line.data(), static_cast<int>(line.size()), &out);
        std::vector<std::string> v;
        std::vector<bool> f;
        for (int k = 0; k < formatFieldCount(format); ++k) {
            const bool has = result > 0 && out.values[k].length > 0 && out.values[k].text != nullptr;
            f.push_back(has);
            v.push_back(has ? std::string(out.values[k].text, static_cast<size_t>(out.values[k].length)) : "");
        }
        if (build == 0) {
            values = v;
            found = f;
        } else {
            EXPECT_EQ(v, values) << "build " << build;
            EXPECT_EQ(f, found) << "build " << build;
        }
    }
    return values;
}

// The word-mode format: each field after its key ("key=" or the given layout).
void AddKeyed(TestFormat& f, const Field& d, const char* prefix, const char* suffix)
{
    FieldDef& def = f.add(d.key, d.format);
    def.Mandatory = 0;
    def.WordNumber = -1;
    def.WordCount = d.format == FF_VARIABLE_STRING ? d.wordCount : 0;
    std::snprintf(def.Prefix, sizeof def.Prefix, "%s", prefix);
    std::snprintf(def.Suffix, sizeof def.Suffix, "%s", suffix);
}

// The separator-mode line of a word-mode line: the value of each key (from
// "key=" to the next blank) in a column of its own, empty when the key is absent.
std::string Columns(const std::string& line, const std::vector<Field>& fields)
{
    std::string out = "line";
    for (const Field& d : fields) {
        const std::string key = std::string(" ") + d.key + "=";
        const size_t at = line.find(key);
        std::string value;
        if (at != std::string::npos) {
            const size_t from = at + key.size();
            value = line.substr(from, line.find(' ', from) - from);
        }
        out += ";" + value;
    }
    return out;
}

struct KeyedLine {
    const char* line;
    std::vector<Field> fields;
    std::vector<const char*> expected;   // per field; nullptr: not found
};

// Lines of several keys, the fields picked after their keys: lines seen in the field,
// empty values, absent keys, and each format.
std::vector<KeyedLine> KeyedLines()
{
    const Field code{"code", FF_HEXADECIMAL}, bytes{"bytes", FF_DECIMAL}, user{"user", FF_VARIABLE_STRING, 1},
        host{"host", FF_VARIABLE_STRING, 1}, dport{"dport", FF_DECIMAL}, size{"size", FF_DECIMAL},
        src{"src", FF_IPV4}, day{"day", FF_DATE_MDY}, msg{"msg", FF_VARIABLE_STRING, 0};
    return {
        {"svc: code= bytes=12 user= host=web01", {code, bytes, user, host}, {nullptr, "12", nullptr, "web01"}},
        {"svc: code= dport=443", {code, dport}, {nullptr, "443"}},
        {"svc: code=1f dport=443", {code, dport}, {"1f", "443"}},
        {"svc: code=0x1F dport=", {code, dport}, {"0x1F", nullptr}},
        {"evt n=1 user=alice code=7fffffff size=0 src=192.168.1.1 day=02/29/2024", {code, size, src},
         {"7fffffff", "0", "192.168.1.1"}},
        // No size key: the field is not found, never the "03" of the day.
        {"evt n=2 user=bob code=10 src=10.0.0.1 day=03/31/2024", {code, size, src}, {"10", nullptr, "10.0.0.1"}},
        {"evt n=3 code=10 size= src= day=03/31/2024", {code, size, src, day}, {"10", nullptr, nullptr, "03/31/2024"}},
        {"evt n=4 code=10 size=5 src=10.0.0.1 day=", {code, size, src, day}, {"10", "5", "10.0.0.1", nullptr}},
        {"evt n=5 size= src=10.0.0.1 day=01/02/2024", {size, src, day}, {nullptr, "10.0.0.1", "01/02/2024"}},
        {"evt n=6 user= msg=hello", {user, msg}, {nullptr, "hello"}},
        {"evt n=7 msg= user=carol", {msg, user}, {nullptr, "carol"}},
        // Thirteen digits: a value (past its word), never the next key's.
        {"evt n=8 size=1234567890123 day=01/02/2024", {size, day}, {"1234567890123", "01/02/2024"}},
        // Dates past 2038 and past 2106 are values as any other date.
        {"evt n=9 day=06/30/2051 size=5", {day, size}, {"06/30/2051", "5"}},
        {"evt n=10 size=7 day=01/01/2150", {size, day}, {"7", "01/01/2150"}},
    };
}

TEST(KeyedValue, AFieldAfterItsKeyReadsThatKeyOrNothingInBothModes)
{
    for (const KeyedLine& row : KeyedLines()) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(row.fields.size(), row.expected.size());
        for (const char* layout : {"=", " =", "=;"}) {
            // "key=", " key=" (with the byte before it, as the Define page proposes)
            // and "key=" with the blank after the value as the suffix.
            SCOPED_TRACE(std::string("layout ") + layout);
            TestFormat f;
            for (const Field& d : row.fields) {
                std::string prefix = std::string(layout[0] == ' ' ? " " : "") + d.key + "=";
                const bool suffix = std::strcmp(layout, "=;") == 0 && d.format != FF_VARIABLE_STRING;
                AddKeyed(f, d, prefix.c_str(), suffix ? " " : "");
            }
            std::vector<bool> found;
            // (The suffix stands after the last value too.)
            const std::string line = std::string(row.line) + (std::strcmp(layout, "=;") == 0 ? " end" : "");
            const std::vector<std::string> values = SplitAll(f, line, found);
            for (size_t k = 0; k < row.fields.size(); ++k) {
                SCOPED_TRACE(std::string("field ") + row.fields[k].key);
                if (row.expected[k] == nullptr) {
                    EXPECT_FALSE(found[k]) << "read [" << values[k] << "]";
                } else {
                    EXPECT_TRUE(found[k]);
                    // (Text that is the rest of the line ends at the line's end.)
                    const bool rest = row.fields[k].format == FF_VARIABLE_STRING && row.fields[k].wordCount == 0;
                    EXPECT_EQ(rest ? values[k].substr(0, std::strlen(row.expected[k])) : values[k], row.expected[k]);
                }
            }
        }
        // Separator mode: each key's value in its column.
        TestFormat s(';');
        s.add("line");
        for (const Field& d : row.fields) {
            FieldDef& def = s.add(d.key, d.format);
            def.Mandatory = 0;
        }
        const std::string columns = Columns(row.line, row.fields);
        SCOPED_TRACE(columns);
        std::vector<bool> found;
        const std::vector<std::string> values = SplitAll(s, columns, found);
        for (size_t k = 0; k < row.fields.size(); ++k) {
            SCOPED_TRACE(std::string("column ") + row.fields[k].key);
            if (row.expected[k] == nullptr) {
                EXPECT_FALSE(found[k + 1]) << "read [" << values[k + 1] << "]";
            } else {
                EXPECT_TRUE(found[k + 1]);
                EXPECT_EQ(values[k + 1], row.expected[k]);
            }
        }
    }
}

// Every format, every search of its value's start: after "k=" (with and
// without a suffix, and after a prefix that ends with a blank) the value of
// the key, and nothing when the key's value is empty, absent, or stands
// after a blank past the prefix; without a prefix, the value searched.
TEST(KeyedValue, EveryFormatsSearchKeepsToItsKey)
{
    struct Sample {
        int format;
        int wordCount;
        const char* value;
        const char* read = nullptr;   // the value's text when not all of it (a sign stays before it)
    };
    const Sample samples[] = {
        {FF_VARIABLE_STRING, 1, "bob"},      {FF_VARIABLE_STRING, 0, "bob"},     {FF_VARIABLE_STRING, -1, "bob"},
        {FF_VARIABLE_STRING, 2, "bob smith"}, {FF_DECIMAL, 0, "42"},             {FF_DECIMAL, 0, "-42", "42"},
        {FF_DECIMAL, 0, "123456789"},        {FF_DECIMAL, 0, "3000000000"},      {FF_DECIMAL, 0, "1234567890123"},
        {FF_HEXADECIMAL, 0, "1f"},           {FF_HEXADECIMAL, 0, "0xBEEF"},      {FF_IPV4, 0, "10.1.2.3"},
        {FF_DATE_DMY, 0, "31/01/2024"},      {FF_DATE_MDY, 0, "01/31/2024"},     {FF_DATE_YMD, 0, "2024/01/31"},
        {FF_DATETIME_COMPACT, 0, "20240131120000"}, {FF_TIME_HMS, 0, "12:34:56"}, {FF_DATE_DMONY, 0, "31-Jan-2024"},
        {FF_TIMESTAMP, 0, "1706700000"},     {FF_TIME_AMPM, 0, "10:30:15pm"},    {FF_DATE_DMON, 0, "31-Jan"},
        {FF_DATE_MOND, 0, "Jan-31"},         {FF_TIME_HM, 0, "12:34"},
        // Every year four digits hold: past 2038, past 2106 (the event word's end), up to 9999.
        {FF_DATE_DMY, 0, "30/06/2051"},      {FF_DATE_MDY, 0, "06/30/2051"},     {FF_DATE_YMD, 0, "2051/06/30"},
        {FF_DATE_DMY, 0, "15-06-2099"},      {FF_DATE_MDY, 0, "06/15/2099"},     {FF_DATE_YMD, 0, "2099-06-15"},
        {FF_DATE_DMY, 0, "01/01/2150"},      {FF_DATE_MDY, 0, "12/31/9999"},     {FF_DATE_YMD, 0, "2150_01_01"},
        {FF_DATETIME_COMPACT, 0, "20410301100000"}, {FF_DATETIME_COMPACT, 0, "20990615120000"},
        {FF_DATETIME_COMPACT, 0, "21500101000000"},
        {FF_DATE_DMONY, 0, "30-Jun-2051"},   {FF_DATE_DMONY, 0, "15-Jun-2099"},  {FF_DATE_DMONY, 0, "01-Jan-2150"},
        {FF_DATE_MONDY, 0, "Jun-30-2051"},   {FF_DATE_MONDY, 0, "Jun-15-2099"},  {FF_DATE_MONDY, 0, "Jan-01-2150"},
        {FF_DATE_MONDY, 0, "Jan-31-2024"},
        // A compact date and time written with separators.
        {FF_DATETIME_COMPACT, 0, "2024-01-31T12:00:00"}, {FF_DATETIME_COMPACT, 0, "2051/06/30-10:00:00"},
    };
    struct Layout {
        const char* prefix;
        const char* suffix;
        const char* line;       // %s: the value
        bool found;
    };
    const Layout layouts[] = {
        {"k=", "", "a k=%s z", true},
        {"k=", "", "a k= other=%s z", false},     // empty: the next key's value is not the key's
        {"k=", "", "a other=%s z", false},        // absent
        {"k=", "", "a k=  %s z", false},          // past the blank after the prefix
        {"k=", " z", "a k=%s z", true},           // with a suffix
        {"k=", " z", "a k= other=%s z", false},
        {"k: ", "", "a k: %s z", true},           // a prefix that ends with a blank
        {"", "", "q %s z", true},                 // searched: no key
        {"", " z", "q %s z", true},
    };
    for (const Sample& s : samples) {
        for (const Layout& l : layouts) {
            // Without a suffix or a word count, text runs to the line's end (and to the
            // next field's value); searched without a prefix, text is the line's first word.
            if (s.format == FF_VARIABLE_STRING && *l.prefix == '\0') continue;
            // (A suffix makes the count of words a defined one.)
            if (s.wordCount == -1 && *l.suffix != '\0') continue;
            char line[128];
            std::snprintf(line, sizeof line, l.line, s.value);
            SCOPED_TRACE(std::string("format ") + std::to_string(s.format) + " count " + std::to_string(s.wordCount) +
                         " [" + l.prefix + "][" + l.suffix + "] " + line);
            TestFormat f;
            FieldDef& d = f.add("v", s.format);
            d.Mandatory = 0;
            d.WordNumber = -1;
            d.WordCount = s.wordCount;
            std::snprintf(d.Prefix, sizeof d.Prefix, "%s", l.prefix);
            std::snprintf(d.Suffix, sizeof d.Suffix, "%s", l.suffix);
            std::vector<bool> found;
            const std::vector<std::string> values = SplitAll(f, line, found);
            if (!l.found) {
                EXPECT_FALSE(found[0]) << "read [" << values[0] << "]";
                continue;
            }
            EXPECT_TRUE(found[0]);
            if (!found[0]) continue;
            if (s.format == FF_VARIABLE_STRING && s.wordCount <= 0 && *l.suffix == '\0')
                EXPECT_EQ(values[0].substr(0, std::strlen(s.value)), s.value);   // the rest of the line
            else if (s.format == FF_HEXADECIMAL && *l.prefix == '\0' && *l.suffix != '\0')
                EXPECT_TRUE(std::string(s.value).ends_with(values[0])) << values[0];   // its digits, from the suffix back
            else
                EXPECT_EQ(values[0], s.read != nullptr ? s.read : s.value);
        }
    }
}

// A decimal of thirteen digits is a value past its word, as 3000000000 is: found whole,
// kept as out of range, and compared as the number it is, in both modes.
TEST(KeyedValue, ADecimalPastItsWordIsOutOfRangeWhateverItsLength)
{
    struct Row {
        const char* text;
        bool greaterThan100;
        bool lessThan0;
    } const rows[] = {
        {"3000000000", true, false},
        {"1234567890123", true, false},
        {"123456789012345678", true, false},
        {"-1234567890123", false, true},
    };
    for (const Row& r : rows) {
        for (char separator : {';', '\0'}) {
            SCOPED_TRACE(std::string(r.text) + (separator ? " separator mode" : " word mode"));
            TestFormat f(separator);
            if (separator) f.add("a").Mandatory = 0;
            FieldDef& size = f.add("size", FF_DECIMAL);
            if (!separator) std::strcpy(size.Prefix, "size=");
            std::string line = separator ? std::string("x;") + r.text + ";y" : std::string("x size=") + r.text + " y";
            ParsedLine out;
            ASSERT_GT(applyFilter(f, line.data(), static_cast<int>(line.size()), &out), 0);
            const FieldValue& v = out.values[separator ? 1 : 0];
            ASSERT_GT(v.length, 0);
            EXPECT_TRUE(valueBeyondWord(v));
            EXPECT_EQ(keptNumberWord(v), kDecimalOutOfRange);
            EXPECT_EQ(compareFoundValue(CompareOp::Greater, FF_DECIMAL, v, 100), r.greaterThan100);
            EXPECT_EQ(compareFoundValue(CompareOp::Less, FF_DECIMAL, v, 0), r.lessThan0);
            EXPECT_FALSE(compareFoundValue(CompareOp::Equal, FF_DECIMAL, v, INT32_MAX));
        }
    }
}

}  // namespace

namespace {

// One field as a person defines it: its key (the word-mode prefix, as the
// Define page proposes it), format, word count and suffix.
struct Definition {
    const char* prefix;
    int format;
    int wordCount = 0;      // Variable String: 1 one word, 0 the rest, -1 till the next field
    const char* suffix = "";
    int wordNumber = -1;    // a Word Offset from the line's start; -1 none
};

// A line of a log joined by `joiner`, the fields defined on it, and what each
// reads (nullptr: "not found"). `bothModes`: the same fields defined in
// separator mode (the joiner as the separator, each field after its key)
// read the same.
struct ReadingRow {
    const char* line;
    char joiner;
    std::vector<Definition> fields;
    std::vector<const char*> expected;
    bool bothModes = true;
};

// The key of a prefix as separator mode keeps it: without the joiner and the
// blanks before it.
std::string KeyOf(const char* prefix, char joiner)
{
    std::string key = prefix;
    while (!key.empty() && (key[0] == ' ' || key[0] == joiner)) key.erase(0, 1);
    return key;
}

void CheckReading(const ReadingRow& row, bool separatorMode)
{
    SCOPED_TRACE(std::string(separatorMode ? "separator mode: " : "word mode: ") + row.line);
    ASSERT_EQ(row.fields.size(), row.expected.size());
    const char separators[] = {' ', row.joiner, '\0'};
    TestFormat f(separatorMode ? row.joiner : '\0', separators);
    for (const Definition& d : row.fields) {
        FieldDef& def = f.add(d.prefix, d.format);
        def.Mandatory = 0;
        if (separatorMode) {
            def.SepNum = 255;
            std::snprintf(def.Prefix, sizeof def.Prefix, "%s", KeyOf(d.prefix, row.joiner).c_str());
        } else {
            def.WordNumber = d.wordNumber;
            def.BaseWordNum = d.wordNumber > 0 ? 'b' : 0;
            def.WordCount = d.format == FF_VARIABLE_STRING ? d.wordCount : 0;
            std::snprintf(def.Prefix, sizeof def.Prefix, "%s", d.prefix);
            std::snprintf(def.Suffix, sizeof def.Suffix, "%s", d.suffix);
        }
    }
    std::vector<bool> found;
    const std::vector<std::string> values = SplitAll(f, row.line, found);
    for (size_t k = 0; k < row.fields.size(); ++k) {
        SCOPED_TRACE(std::string("field ") + row.fields[k].prefix);
        if (row.expected[k] == nullptr) {
            EXPECT_FALSE(found[k]) << "read [" << values[k] << "]";
        } else {
            EXPECT_TRUE(found[k]);
            EXPECT_EQ(values[k], row.expected[k]);
        }
    }
}

std::vector<ReadingRow> ReadingRows()
{
    const Definition size{"size=", FF_DECIMAL},
        host{"host=", FF_VARIABLE_STRING, 1}, hostTill{"host=", FF_VARIABLE_STRING, -1}, k1{"k=", FF_VARIABLE_STRING, 1}, kTill{"k=", FF_VARIABLE_STRING, -1},
        kRest{"k=", FF_VARIABLE_STRING, 0}, kHex{"k=", FF_HEXADECIMAL}, kDec{"k=", FF_DECIMAL},
        kIp{"k=", FF_IPV4};
    const Definition sizeS{";size=", FF_DECIMAL}, codeS{";code=", FF_HEXADECIMAL},
        userS{";user=", FF_VARIABLE_STRING, 1}, srcS{";src=", FF_IPV4}, hostS{";host=", FF_VARIABLE_STRING, 1},
        dayS{";day=", FF_DATE_MDY};
    return {
        // Joined by ';': every key of the line, one missing, one empty, the last one.
        {"evt;n=1;size=5;code=1f;user=bob;src=10.1.2.3;host=fw1;day=10/26/2106", ';',
         {sizeS, codeS, userS, srcS, hostS, dayS}, {"5", "1f", "bob", "10.1.2.3", "fw1", "10/26/2106"}},
        {"evt;n=2;size=5;user=bob;src=10.1.2.3;host=fw1;day=10/26/2106", ';',
         {sizeS, codeS, userS, srcS, hostS, dayS}, {"5", nullptr, "bob", "10.1.2.3", "fw1", "10/26/2106"}},
        {"evt;n=3;size=5;code=1f;user=;src=255.255.255.255;host=fw1;day=10/26/2106", ';',
         {sizeS, codeS, userS, srcS, hostS, dayS}, {"5", "1f", nullptr, "255.255.255.255", "fw1", "10/26/2106"}},
        {"evt;n=4;size=5;code=1f;user=;src=;host=;day=", ';', {sizeS, codeS, userS, srcS, hostS, dayS},
         {"5", "1f", nullptr, nullptr, nullptr, nullptr}},
        {"evt;n=5;code=;user=eve;day=01/02/2024;host=db02", ';', {sizeS, codeS, userS, dayS, hostS},
         {nullptr, nullptr, "eve", "01/02/2024", "db02"}},
        // Joined by blanks: the last key of the line reads its own value only.
        {"evt n=6 size=7 host=fw1 code=", ' ', {size, host}, {"7", "fw1"}},
        {"evt n=7 size=7 host=db02 tail=0x1F", ' ', {size, hostTill}, {"7", "db02"}, false},
        {"evt n=8 size=7 host=fw1", ' ', {size, hostTill}, {"7", "fw1"}, false},
        // A key empty, then repeated: every format reads the repeated key's value.
        {"a k= z=q k=bob", ' ', {k1}, {"bob"}},
        {"a k= z=q k=bob", ' ', {kTill}, {"bob"}, false},
        {"a k= z=q k=bob", ' ', {kRest}, {"bob"}, false},
        {"a k= z=q k=b0b", ' ', {kHex}, {"b0b"}},
        {"a k= z=q k=42", ' ', {kDec}, {"42"}},
        {"a k= z=q k=10.0.0.1", ' ', {kIp}, {"10.0.0.1"}},
        // "Till the next field" runs on to the next field found, past one that is absent or empty.
        {"msg=hello big world size=5 x", ' ',
         {{"msg=", FF_VARIABLE_STRING, -1}, {" n=", FF_DECIMAL}, {" size=", FF_DECIMAL}},
         {"hello big world", nullptr, "5"}, false},
        {"msg=hello big world n= size=5 x", ' ',
         {{"msg=", FF_VARIABLE_STRING, -1}, {" n=", FF_DECIMAL}, {" size=", FF_DECIMAL}},
         {"hello big world", nullptr, "5"}, false},
        // Words glued to their key.
        {"a xx5 b", ' ', {{"xx", FF_DECIMAL}}, {"5"}},
        {"a ip10.0.0.1 b", ' ', {{"ip", FF_IPV4}}, {"10.0.0.1"}},
        {"a xx5 b", ' ', {{"", FF_DECIMAL}}, {"5"}, false},
        {"a ip10.0.0.1 b", ' ', {{"", FF_IPV4}}, {"10.0.0.1"}, false},
        {"a xx5", ' ', {{"", FF_DECIMAL}}, {"5"}, false},
        {"a ip10.0.0.1", ' ', {{"", FF_IPV4}}, {"10.0.0.1"}, false},
        // Compact dates without seconds: mid-line, last, before a suffix.
        {"a t=202401311200 b", ' ', {{"t=", FF_DATETIME_COMPACT}}, {"202401311200"}},
        {"a t=202401311200", ' ', {{"t=", FF_DATETIME_COMPACT}}, {"202401311200"}},
        {"a t=202401311200 b", ' ', {{"t=", FF_DATETIME_COMPACT, 0, " b"}}, {"202401311200"}, false},
        {"a t=202401311200 size=5", ' ', {{"t=", FF_DATETIME_COMPACT}, size}, {"202401311200", "5"}},
        {"a t=20240131120000 b", ' ', {{"t=", FF_DATETIME_COMPACT}}, {"20240131120000"}},
        // Long decimals before a suffix, and the key repeated after them.
        {"x size=9223372036854775807 size=7 y", ' ', {{"size=", FF_DECIMAL, 0, " "}}, {"9223372036854775807"},
         false},
        {"x size=123456789012345 y", ' ', {size}, {"123456789012345"}},
    };
}

}  // namespace

// The one table of a field's reading: each row through word mode and,
// where the line is one of columns, separator mode, with every build.
TEST(KeyedValue, EveryDefinedFieldReadsItsOwnKeysValueInBothModes)
{
    for (const ReadingRow& row : ReadingRows()) {
        CheckReading(row, false);
        if (row.bothModes) CheckReading(row, true);
    }
}

// "Till the next field" ends before the next field's key and value, whatever
// that field's format and prefix.
TEST(KeyedValue, TillTheNextFieldEndsBeforeTheNextKeyedField)
{
    const Definition msg{"msg=", FF_VARIABLE_STRING, -1};
    struct Next {
        Definition field;
        const char* text;
    } const nexts[] = {
        {{" n=", FF_DECIMAL}, " n=42"},           {{" ip=", FF_IPV4}, " ip=10.0.0.1"},
        {{"day=", FF_DATE_MDY}, " day=01/31/2024"}, {{" code=", FF_HEXADECIMAL}, " code=0x1F"},
        {{" user=", FF_VARIABLE_STRING, 1}, " user=bob"}, {{"", FF_IPV4}, " 10.0.0.1"},
        {{" t=", FF_TIME_HMS}, " t=12:34:56"},    {{"n=", FF_DECIMAL}, " n=42"},
    };
    for (const Next& n : nexts) {
        for (const char* text : {"hello big world", "one"}) {
            const std::string line = std::string("msg=") + text + n.text + " x";
            ReadingRow row{"", ' ', {msg, n.field}, {text, nullptr}, false};
            row.line = line.c_str();
            std::string value = n.text;
            value = value.substr(value.find_first_of("=") == std::string::npos ? 1 : value.find('=') + 1);
            row.expected[1] = value.c_str();
            CheckReading(row, false);
        }
    }
}

// A decimal of 1 to 25 digits reads whole in both modes, after its key and
// searched, before a suffix and at the line's end.
TEST(KeyedValue, DecimalsOfAnyLengthReadWholeInBothModes)
{
    for (int digits = 1; digits <= 25; ++digits) {
        std::string number;
        for (int i = 0; i < digits; ++i) number += static_cast<char>('1' + i % 9);
        const std::vector<ReadingRow> rows = {
            {"", ' ', {{"size=", FF_DECIMAL}}, {number.c_str()}},
            {"", ' ', {{"size=", FF_DECIMAL, 0, " y"}}, {number.c_str()}, false},
            {"", ';', {{";size=", FF_DECIMAL}}, {number.c_str()}},
        };
        const std::string lines[] = {"x size=" + number + " y", "x size=" + number + " y",
                                     "x;size=" + number + ";y"};
        for (size_t i = 0; i < rows.size(); ++i) {
            ReadingRow row = rows[i];
            row.line = lines[i].c_str();
            CheckReading(row, false);
            if (row.bothModes) CheckReading(row, true);
        }
        // At the line's end, and searched without a key.
        const std::string last = "x size=" + number;
        CheckReading({last.c_str(), ' ', {{"size=", FF_DECIMAL}}, {number.c_str()}, false}, false);
        const std::string bare = "x " + number + " y";
        CheckReading({bare.c_str(), ' ', {{"", FF_DECIMAL}}, {number.c_str()}, false}, false);
    }
}

// The value a query compares is the whole number: "v >= 9223372036854775807"
// holds the line whose size is that number, in both modes, with a suffix and
// with the key repeated after it.
TEST(KeyedValue, ALongDecimalComparesAsTheWholeNumber)
{
    const std::string number = "9223372036854775807";
    struct Mode {
        char separator;
        const char* prefix;
        const char* suffix;
        std::string line;
    } const modes[] = {
        {'\0', "size=", "", "x size=" + number + " y"},
        {'\0', "size=", " ", "x size=" + number + " size=7 y"},
        {';', "size=", "", "x;size=" + number + ";y"},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.line);
        TestFormat f(m.separator);
        FieldDef& size = f.add("size", FF_DECIMAL);
        std::strcpy(size.Prefix, m.prefix);
        std::strcpy(size.Suffix, m.suffix);
        ParsedLine out;
        ASSERT_GT(applyFilter(f, m.line.data(), static_cast<int>(m.line.size()), &out), 0);
        EXPECT_EQ(slotText(out, 0), number);
        EXPECT_TRUE(compareFoundNumber(CompareOp::GreaterEq, FF_DECIMAL, out.values[0], INT64_MAX));
        EXPECT_FALSE(compareFoundNumber(CompareOp::Different, FF_DECIMAL, out.values[0], INT64_MAX));
    }
}

namespace {

// The same row with every key's prefix as each way of defining a field
// gives it: the key alone (dragging, the Field dialog, Predefined Fields,
// a key typed by hand), and the key tied to the byte before it on the
// sample line (" size=", ";size=", as earlier proposals stored it).
void CheckEveryPrefixForm(const ReadingRow& row)
{
    for (const char* before : {"", " ", "joiner"}) {
        std::vector<std::string> prefixes;
        ReadingRow r = row;
        for (Definition& d : r.fields) {
            std::string key = KeyOf(d.prefix, row.joiner);
            if (key.empty()) key = d.prefix;   // no key: the field is searched as it is
            else if (std::strcmp(before, "joiner") == 0) key.insert(key.begin(), row.joiner);
            else key.insert(0, before);
            prefixes.push_back(key);
        }
        for (size_t k = 0; k < r.fields.size(); ++k) r.fields[k].prefix = prefixes[k].c_str();
        SCOPED_TRACE(std::string("prefix form [") + prefixes.front() + "]");
        CheckReading(r, false);
        if (r.bothModes) CheckReading(r, true);
    }
}

std::vector<ReadingRow> KeyPlaceRows()
{
    const Definition size{"size=", FF_DECIMAL}, fileSize{"filesize=", FF_DECIMAL}, port{"port=", FF_DECIMAL},
        host{"host=", FF_VARIABLE_STRING, 1}, user{"user=", FF_VARIABLE_STRING, 1}, userDec{"user=", FF_DECIMAL},
        code{"code=", FF_DECIMAL}, action{"action=", FF_VARIABLE_STRING, 1}, n{"n=", FF_DECIMAL},
        msgRest{"msg=", FF_VARIABLE_STRING, 0}, msgTill{"msg=", FF_VARIABLE_STRING, -1},
        msgOne{"msg=", FF_VARIABLE_STRING, 1}, user2{"user=", FF_VARIABLE_STRING, 2},
        user5{"user=", FF_VARIABLE_STRING, 5}, src{"src=", FF_IPV4}, day{"day=", FF_DATE_MDY},
        hex{"code=", FF_HEXADECIMAL};
    return {
        // A key earlier on the line than on the sample line, and every key after it.
        {"evt size=5 host=fw1", ' ', {host, size}, {"fw1", "5"}},
        {"evt host=fw1 size=5", ' ', {host, size}, {"fw1", "5"}},
        {"date=x;filesize=9;user=bob;action=deny;msg=outside free blanks;n=2;size=12437", ';',
         {size, fileSize, user, action, msgRest, n}, {"12437", "9", "bob", "deny", "outside free blanks", "2"}},
        {"size=12437;date=x;filesize=9;user=bob;action=deny;msg=outside free blanks;n=2", ';',
         {size, fileSize, user, action, msgRest, n}, {"12437", "9", "bob", "deny", "outside free blanks", "2"}},
        // (Blanks inside a value: a blank is no column separator for it.)
        {"n=2 msg=outside free blanks action=deny user=bob filesize=9 size=12437", ' ',
         {size, fileSize, user, action, msgRest, n}, {"12437", "9", "bob", "deny", "outside free blanks", "2"}, false},
        {"n=2\tmsg=scan from 10.0.0.1\tsize=7", '\t', {size, msgRest, n}, {"7", "scan from 10.0.0.1", "2"}},
        {"user=alice,size=3,host=db02", ',', {host, user, size}, {"db02", "alice", "3"}},
        // A key at the line's start, and keys that end a longer key.
        {"size=85419;date=x;filesize=9", ';', {size, fileSize}, {"85419", "9"}},
        {"filesize=9;size=85419", ';', {size, fileSize}, {"85419", "9"}},
        {"evt filesize=9 size=5", ' ', {size}, {"5"}},
        {"evt filesize=9", ' ', {size}, {nullptr}},
        {"evt srcport=51234 dstport=443 port=8080", ' ', {port}, {"8080"}},
        {"evt srcport=51234 dstport=443", ' ', {port}, {nullptr}},
        // Absent, empty, last on the line.
        {"evt host=fw1", ' ', {host, size}, {"fw1", nullptr}},
        {"evt size= host=fw1", ' ', {size, host}, {nullptr, "fw1"}},
        {"a;size= 5;z", ';', {size}, {nullptr}},
        {"a size= 5 z", ' ', {size}, {nullptr}},
        {"a;size=abc;size=5;z", ';', {size}, {"5"}},
        {"a;user=bob code=5;z", ';', {userDec, code}, {nullptr, "5"}},
        {"evt user=admin host=fw1 size=5", ' ', {user, host, size}, {"admin", "fw1", "5"}},
        // Every count mode ends at the next key or the line's end.
        {"evt user=admin host=fw1 size=5", ' ', {user2}, {"admin"}, false},
        {"evt user=admin smith host=fw1 size=5", ' ', {user2}, {"admin smith"}, false},
        {"evt user=admin smith jones", ' ', {user5}, {"admin smith jones"}, false},
        {"evt msg=disk is full size=5", ' ', {msgOne}, {"disk"}},
        {"evt msg=disk is full size=5", ' ', {msgRest}, {"disk is full"}, false},
        {"evt msg=disk is full", ' ', {msgRest}, {"disk is full"}, false},
        {"evt;msg=disk is full;size=5", ';', {msgRest}, {"disk is full"}},
        {"evt msg=disk is full", ' ', {msgTill, size}, {"disk is full", nullptr}, false},
        {"evt msg=disk is full size=5", ' ', {msgTill, size}, {"disk is full", "5"}, false},
        {"evt size=5 msg=disk is full n=3", ' ', {msgTill, size}, {"disk is full", "5"}, false},
        {"evt msg=disk is full n=3 size=5", ' ', {msgTill, size}, {"disk is full", "5"}, false},
        {"evt msg=disk is full;n=3", ';', {msgTill, size}, {"disk is full", nullptr}, false},
        {"evt msg=disk is full 10.0.0.1 x", ' ', {msgTill, {"", FF_IPV4}}, {"disk is full", "10.0.0.1"}, false},
        // A Word Offset on a key whose value is empty reads nothing, never the next key's text.
        {"a b size= host=fw1", ' ', {{"size=", FF_VARIABLE_STRING, 1, "", 3}}, {nullptr}, false},
        {"a b size= host=fw1", ' ', {{"size=", FF_HEXADECIMAL, 0, "", 3}}, {nullptr}, false},
        {"a b size=c host=fw1", ' ', {{"size=", FF_HEXADECIMAL, 0, "", 3}}, {"c"}, false},
        {"a b size=ok host=fw1", ' ', {{"size=", FF_VARIABLE_STRING, 1, "", 3}}, {"ok"}, false},
        // The other formats, moved.
        {"day=01/02/2024 src=10.1.2.3 code=1f", ' ', {hex, src, day}, {"1f", "10.1.2.3", "01/02/2024"}},
        {"day=01/02/2024;src=10.1.2.3;code=1f", ';', {hex, src, day}, {"1f", "10.1.2.3", "01/02/2024"}},
    };
}

}  // namespace

// The one table of where a key stands and how its value ends: keys moved,
// first, last, absent, empty and sharing an ending, every count mode, in
// word mode and (for the rows that are columns) separator mode, each prefix
// as every way of defining the field gives it.
TEST(KeyedValue, AKeyIsReadWhereverItBeginsAndEndsAtTheNextKey)
{
    for (const ReadingRow& row : KeyPlaceRows()) CheckEveryPrefixForm(row);
}

// "Till the next field" after a key, when the next field is absent: the
// value runs to the next key or the line's end, whatever the next field's
// format; with the next field present, up to it.
TEST(KeyedValue, TillTheNextFieldRunsToTheNextKeyWhenTheNextFieldIsAbsent)
{
    const Definition msg{"msg=", FF_VARIABLE_STRING, -1};
    const int formats[] = {FF_VARIABLE_STRING, FF_DECIMAL, FF_HEXADECIMAL, FF_IPV4, FF_DATE_DMY, FF_DATE_MDY,
                           FF_DATE_YMD, FF_DATETIME_COMPACT, FF_TIME_HMS, FF_DATE_DMONY, FF_DATE_MONDY,
                           FF_TIMESTAMP};
    for (int format : formats) {
        SCOPED_TRACE("next field's format " + std::to_string(format));
        const Definition next{" size=", format, format == FF_VARIABLE_STRING ? 1 : 0};
        CheckReading({"evt msg=disk is full", ' ', {msg, next}, {"disk is full", nullptr}, false}, false);
        CheckReading({"evt msg=disk is full host=fw1", ' ', {msg, next}, {"disk is full", nullptr}, false}, false);
    }
}
