// The mapping of a summary result: values through the rules, the "_x" files,
// COUNT re-aggregation in byte order, LENGTH on the mapped texts, copies of
// unmapped columns, and the failures a mapping reports.

#include "console/datamapping/DataMappingJob.h"

#include "MappingTestSupport.h"
#include "console/results/CaptureTestSupport.h"

#include "console/results/TextCut.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace mapping_test;
using namespace summary_test;
namespace fs = std::filesystem;

namespace {

// Runs mapping jobs on small hand-made captures in a scratch directory and checks the files they
// leave, as bytes, as rows or as decoded dictionaries. A typical test adds rules to a tree, lists
// tuples, writes a result file for each tuple, runs the job and reads the "_x" files beside the
// originals. A result row starts with one word per field of its tuple, then a count or length,
// then a first and a last time, so expected rows can be worked out by hand. The rule matching and
// value formatting are also tested alone, through tables of cases.
constexpr int32_t kText = 0, kDecimal = 1, kIp = 3;

// Builds the description of one result from triples of name, type and capture column. The position
// of a triple becomes the field index, so word i of a row belongs to field i. The capture column
// ties the field to its dictionary: host with column 1 finds its texts in VF1-1_1 and its mapped
// texts in VF1-1_1_x, wherever it stands in the tuple.
TupleSpec Tuple(const std::string& function, const std::vector<std::tuple<std::string, int32_t, int32_t>>& fields)
{
    TupleSpec t(static_cast<int32_t>(fields.size()));
    t.SetFunctionName(function);
    for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i) {
        t.SetFieldName(i, std::get<0>(fields[static_cast<size_t>(i)]));
        t.SetFieldType(i, std::get<1>(fields[static_cast<size_t>(i)]));
        t.SetCaptureColumn(i, std::get<2>(fields[static_cast<size_t>(i)]));
        t.SetFieldIndex(i, i);
    }
    return t;
}

// Holds a time zone for one scope. TZ belongs to the whole process, so each change is followed by
// tzset and two such objects may only nest. The object has to live as long as the formatting that
// depends on it.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive a change of the environment.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTz()
    {
        ::setenv("TZ", m_old.c_str(), 1);
        ::tzset();
    }

private:
    // Stands in when TZ was not set before: the scope then ends with TZ set to UTC, not removed.
    std::string m_old = "UTC";
};

// A result of a syslog capture: column 1 host (text), 2 address (IPv4),
// 3 port (decimal), 4 program (text).
class MappingJob : public ::testing::Test {
protected:
    // The dictionaries number their texts from 1 in the order given here: web01 is 1, web02 is 2,
    // db01 is 3, and sshd is 1, cron is 2. The rows in the tests use these numbers, so a text put
    // in between would change what they mean.
    void SetUp() override
    {
        hosts.Id("web01");
        hosts.Id("web02");
        hosts.Id("db01");
        // The last number of the name is the capture column. Address and port get no dictionary,
        // since their rows carry the value itself.
        hosts.Write(dir / "VF1-1_1");
        programs.Id("sshd");
        programs.Id("cron");
        programs.Write(dir / "VF1-1_4");
        tuples.SetFilterName("Syslog");
        // With no source named, any active rule of a field counts as its rule. Tests about sources
        // set their own name afterwards.
        tuples.SetSourceName("");
        rules.make_smp();
    }

    // The job is given this path and derives its neighbours from the stem. The fixture does not
    // create the capture file itself.
    std::string Capture() const { return dir / "VF1-1.bin"; }
    std::string File(const std::string& name) const { return dir / name; }

    ScratchDir dir;
    TestDictionary hosts, programs;
    // The position of a tuple numbers its result file: the first added belongs to VF1-1_0.bin, the
    // second to VF1-1_1.bin. Dictionary files use the same pattern with the column number but have
    // other extensions.
    TupleList tuples;
    GodNode rules;
};

} // namespace

TEST(MappingValues, FormatSourceValueTable)
{
    struct Case {
        const char* tz;
        int32_t v, type;
        const char* text;
    };
    const Case cases[] = {
        {"UTC", 42, 1, "42"},
        {"UTC", -7, 1, "-7"},
        {"UTC", 255, 2, "ff"},
        {"UTC", Address(10, 0, 0, 1), 3, "10.0.0.1"},
        {"UTC", 0, 3, " "},
        {"UTC", -1, 3, "255.255.255.255"},
        {"UTC", -1, 1, " "},
        {"UTC", -1, 7, " "},
        {"UTC", 0, 0, " "},
        {"UTC", 5, 17, "5"},
        {"UTC", 5, 22, "5"},
        {"UTC", 1141718700, 4, "2006/03/07"},
        {"UTC", 1141718700, 7, "2006/03/07 08:05:00"},
        {"Europe/Paris", 1141718700, 7, "2006/03/07 09:05:00"},
        {"Europe/Paris", 1141775999, 4, "2006/03/08"},
        {"UTC", 1141775999, 4, "2006/03/07"},
        // Times of day are seconds of the day, whatever the zone.
        {"UTC", 8 * 3600 + 5 * 60, 8, "08:05:00"},
        {"Europe/Paris", 8 * 3600 + 5 * 60, 13, "08:05:00"},
        {"Europe/Paris", 23 * 3600 + 59 * 60 + 59, 16, "23:59:59"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so the zone is restored before the next case sets its own.
        ScopedTz tz(c.tz);
        EXPECT_EQ(FormatMappingValue(c.v, c.type, nullptr), c.text) << c.tz << " " << c.v << " type " << c.type;
    }
}

TEST(MappingValues, MatchRuleListAndColumnRulesDiffer)
{
    GodNode rules;
    AddRule(rules, "a", "Syslog", "host", kText, {{"=", "web01", "", "W"}}, "COLLECT", "other-collect");
    // The matcher gets no field type as an argument, so this rule makes "prog" mapped although its
    // type is decimal. The type matters later, when the conditions of a rule are chosen.
    AddRule(rules, "b", "Syslog", "prog", kDecimal, {{"=", "x", "", "P"}});          // type differs
    AddRule(rules, "c", "Syslog", "off", kText, {{"=", "x", "", "O"}}, "ANY", "", 0);
    // A relative source is resolved against the program folder passed to the matcher: with
    // "/opt/tess" it becomes /opt/tess/logs/x.log, which is why both spellings match below.
    AddRule(rules, "d", "Syslog", "file", kText, {{"=", "x", "", "F"}}, "FILE", ".\\logs\\x.log");
    AddRule(rules, "e", "Syslog", "weblog", kText, {{"=", "x", "", "W"}}, "LOG", "web");
    struct Case {
        const char *field, *source;
        bool mapped;
    } cases[] = {
        {"host", "", true},                          // empty source: any rule of the field
        {"host", "[COL] mine", false},               // COLLECT rule of another source
        {"host", "other-collect", true},
        {"prog", "/var/log/a", true},                // ANY, whatever its type
        {"off", "", false},                          // status 0
        {"file", "/opt/tess/logs/x.log", true},      // both made absolute
        {"file", ".\\logs\\x.log", true},
        {"file", "/opt/tess/logs/y.log", false},
        {"HOST", "", false},                         // case matters
        // A result names its source with the tag of its kind, rules without it.
        {"file", "[FLE] /opt/tess/logs/x.log", true},
        {"file", "[FLE] .\\logs\\x.log", true},
        {"file", "[FLE] /opt/tess/logs/y.log", false},
        {"file", "[LOG] /opt/tess/logs/x.log", false},   // a FILE rule is not a LOG rule
        {"weblog", "[LOG] web", true},
        {"weblog", "[LOG] other", false},
        {"weblog", "[FLE] web", false},
        {"host", "[COL] other-collect", true},
        {"prog", "[FLE] /var/log/a", true},          // ANY
        {"file", "[ANY] ", true},                    // no source named: any rule of the field
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchRuleList("Syslog", c.field, c.source, &rules, "/opt/tess"), c.mapped) << c.field << " " << c.source;
    // This node is the condition list of one rule, not a list of rules. It yields no match instead
    // of an error, as a null list does.
    EXPECT_FALSE(MatchRuleList("Syslog", "host", "", &rules["a"]["conds"], "/opt/tess"));
    EXPECT_FALSE(MatchRuleList("Syslog", "host", "", nullptr, "/opt/tess"));
}

// Both tuples use the host column, so both mapped files must refer to the same new host numbers: 1
// for webfarm and 2 for db01.
TEST_F(MappingJob, CountRowsAreReaggregatedInByteOrder)
{
    AddRule(rules, "a-hosts", "Syslog", "host", kText, {{"CONTAINS", "web", "", "webfarm"}});
    AddRule(rules, "b-addr", "Syslog", "addr", kIp, {{"BETWEEN", "10.0.0.0", "10.0.0.255", "lan"}});
    tuples.AddTuple(Tuple("COUNT", {{"host", kText, 1}, {"addr", kIp, 2}}));
    tuples.AddTuple(Tuple("COUNT", {{"host", kText, 1}, {"port", kDecimal, 3}}));
    // Each row is host, address, count, first time, last time. The first two rows end up with the
    // same key, which gives 5 + 3 = 8, first 100 and last 300.
    WriteAll(File("VF1-1_0.bin"), ResultBytes({
                                     {1, Address(10, 0, 0, 1), 5, 100, 200},
                                     {2, Address(10, 0, 0, 2), 3, -1, 300},
                                     {3, Address(192, 168, 1, 1), 2, 50, -1},
                                     {3, -1, 1, 10, 20},
                                 }));
    WriteAll(File("VF1-1_1.bin"), ResultBytes({{1, 1, 4, 10, 11}, {2, 256, 6, 12, 13}, {3, 1, 7, 14, 15}}));

    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    // The progress starts at a stale -5 on purpose: a job that only added its steps would end at 0
    // and not at the total.
    std::atomic<int64_t> progress{-5}, total{0};
    ASSERT_TRUE(job.Run(&progress, &total)) << job.ErrorText();
    // The total is 5 while the two files hold 4 + 3 rows, so progress does not count rows.
    EXPECT_EQ(total.load(), 3 + 2);
    EXPECT_EQ(progress.load(), total.load());

    // New numbers start at 1 in the order in which the mapped texts first appear: webfarm from the
    // first row, db01 from the third. web02 adds no entry, because its text is there already.
    const auto host = capture_test::DecodeDictionary(dir.path() / "VF1-1_1_x", true);
    ASSERT_TRUE(host.ok);
    EXPECT_EQ(host.texts, (std::map<int32_t, std::string>{{1, "webfarm"}, {2, "db01"}}));
    const auto addr = capture_test::DecodeDictionary(dir.path() / "VF1-1_2_x", true);
    ASSERT_TRUE(addr.ok);
    EXPECT_EQ(addr.texts, (std::map<int32_t, std::string>{{1, "lan"}, {2, "192.168.1.1"}, {3, "255.255.255.255"}}));

    // Two keys became (webfarm, lan): counts added, the smaller first time as
    // unsigned (a first of -1 loses), the larger last time (a last of -1 wins).
    EXPECT_EQ(ResultFileRows(File("VF1-1_0_x.bin"), 2),
              (std::vector<std::vector<int32_t>>{{1, 1, 8, 100, 300}, {2, 2, 2, 50, -1}, {2, 3, 1, 10, 20}}));
    // Key words compare as stored, low byte first: 256 before 1.
    EXPECT_EQ(ResultFileRows(File("VF1-1_1_x.bin"), 2),
              (std::vector<std::vector<int32_t>>{{1, 256, 6, 12, 13}, {1, 1, 4, 10, 11}, {2, 1, 7, 14, 15}}));

    // Every field of the returned list has type 100, including port, which no rule maps and whose
    // words stay plain numbers in the second file.
    const TupleList mapped = job.GetTupleList();
    EXPECT_TRUE(mapped.IsMapped());
    for (int32_t t = 0; t < mapped.GetCount(); ++t)
        for (int32_t j = 0; j < mapped.GetTuple(t).GetFieldCount(); ++j)
            EXPECT_EQ(mapped.GetTuple(t).GetFieldType(j), 100);
    // The unmapped files stay as they were.
    EXPECT_EQ(ResultFileRows(File("VF1-1_1.bin"), 2).size(), 3u);
}

TEST_F(MappingJob, LengthFollowsTheMappedTexts)
{
    // Two hosts share "frontend", 8 bytes long. Unlike COUNT rows, the LENGTH rows of one text are
    // not merged, so both stay with their own times.
    AddRule(rules, "r", "Syslog", "host", kText, {{"STARTS WITH", "web", "", "frontend"}, {"=", "db01", "", ""}});
    tuples.AddTuple(Tuple("LENGTH", {{"host", kText, 1}}));
    // The second word is the length of the original text, 5 for web01 and 4 for db01, and has to
    // be computed again. Number 0 names no text and comes out like an empty one.
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{1, 5, 1, 2}, {2, 5, 3, 4}, {3, 4, 5, 6}, {0, 0, 7, 8}}));
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    ASSERT_TRUE(job.Run(nullptr, nullptr));
    // db01's first condition gives an empty output: no value (-1), length 0.
    EXPECT_EQ(ResultFileRows(File("VF1-1_0_x.bin"), 1),
              (std::vector<std::vector<int32_t>>{{1, 8, 1, 2}, {1, 8, 3, 4}, {-1, 0, 5, 6}, {-1, 0, 7, 8}}));
}

TEST_F(MappingJob, WithoutActiveRulesEverythingIsCopied)
{
    // The last argument switches the rule off, so host has a rule but is not mapped by it.
    AddRule(rules, "off", "Syslog", "host", kText, {{"=", "web01", "", "x"}}, "ANY", "", 0);
    // A program dictionary whose index has grown: its entry 0 says so and must stay.
    std::string idx = ReadAll(File("VF1-1_4.idx"));
    // Twice 65536 bytes. The bytes set below, read low byte first from offset 4, give 2 * 65536 =
    // 131072, the new size.
    idx.resize(131072, '\0');
    idx[4] = 0;
    idx[5] = 0;
    idx[6] = 2;
    idx[7] = 0;
    WriteAll(File("VF1-1_4.idx"), idx);
    tuples.AddTuple(Tuple("VALUE", {{"host", kText, 1}, {"program", kText, 4}}));
    const std::string rows = ResultBytes({{1, 2, 1, 5, 6}, {3, 1, 1, 7, 8}});
    WriteAll(File("VF1-1_0.bin"), rows);
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    ASSERT_TRUE(job.Run(nullptr, nullptr));
    // The rows can stay byte for byte the same only because a copied dictionary keeps its numbers.
    // Renumbering it from 1 by first appearance would turn host 3 into 2.
    EXPECT_EQ(ReadAll(File("VF1-1_0_x.bin")), rows);
    EXPECT_EQ(ReadAll(File("VF1-1_1_x.idx")), ReadAll(File("VF1-1_1.idx")));
    EXPECT_EQ(ReadAll(File("VF1-1_1_x.str")), ReadAll(File("VF1-1_1.str")));
    EXPECT_EQ(ReadAll(File("VF1-1_4_x.idx")), idx);
    EXPECT_EQ(ReadAll(File("VF1-1_4_x.grf")), std::string(65536, '\xFF'));
    EXPECT_TRUE(job.GetTupleList().IsMapped());
    // The type changes for a copied column too, so a reader looks up the "_x" dictionary for each
    // field.
    EXPECT_EQ(job.GetTupleList().GetTuple(0).GetFieldType(1), 100);
}

TEST_F(MappingJob, NumbersAndTextsWithoutMatchKeepTheirOwnText)
{
    // Port 22 meets the first condition. 8080 does contain an 8, but CONTAINS does not apply to a
    // decimal value, so it keeps its own digits as text.
    AddRule(rules, "a", "Syslog", "port", kDecimal, {{"<", "1024", "", "system"}, {"CONTAINS", "8", "", "never"}});
    // IPMASK finds nothing in a text column even when the operand equals the text, so web01 stays
    // as it is.
    AddRule(rules, "b", "Syslog", "host", kText, {{"IPMASK", "web01", "", "never"}, {"=", "WEB02", "", "second"}});
    AddRule(rules, "c", "Syslog", "host", kText, {{"=", "web02", "", "third"}});
    // Rule "d" has a type that yields no text here: the 9 in each row becomes -1 in the mapped
    // file.
    AddRule(rules, "d", "Syslog", "fixed", 20, {{"=", "x", "", "F"}});
    tuples.AddTuple(Tuple("VALUE", {{"host", kText, 1}, {"port", kDecimal, 3}, {"fixed", 20, 5}}));
    // Three key words, then count, first and last. The port of -1 is no value: it stays -1 and
    // gets no dictionary entry, which leaves two port texts for three rows.
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{1, 22, 9, 1, 0, 0}, {2, 8080, 9, 1, 0, 0}, {3, -1, 9, 1, 0, 0}}));
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    ASSERT_TRUE(job.Run(nullptr, nullptr));
    const auto host = capture_test::DecodeDictionary(dir.path() / "VF1-1_1_x", true);
    const auto port = capture_test::DecodeDictionary(dir.path() / "VF1-1_3_x", true);
    // Text conditions ignore case; the earlier rule by name wins.
    EXPECT_EQ(host.texts, (std::map<int32_t, std::string>{{1, "web01"}, {2, "second"}, {3, "db01"}}));
    EXPECT_EQ(port.texts, (std::map<int32_t, std::string>{{1, "system"}, {2, "8080"}}));
    EXPECT_EQ(ResultFileRows(File("VF1-1_0_x.bin"), 3),
              (std::vector<std::vector<int32_t>>{{1, 1, -1, 1, 0, 0}, {2, 2, -1, 1, 0, 0}, {3, -1, -1, 1, 0, 0}}));
}

TEST_F(MappingJob, MappingAgainReplacesTheEarlierFiles)
{
    AddRule(rules, "r", "Syslog", "host", kText, {{"=", "web01", "", "one"}});
    tuples.AddTuple(Tuple("VALUE", {{"host", kText, 1}}));
    // In this order the first run gives web02 number 1 and "one" number 2. Entries left over from
    // it would show up in the second run, which expects "uno" alone as number 1.
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{2, 1, 1, 1}, {1, 1, 1, 1}}));
    {
        DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
        ASSERT_TRUE(job.Run(nullptr, nullptr));
    }
    // The output is changed in the stored rule itself, so the second job has to read the
    // conditions afresh.
    rules["r"]["conds"][0]["level 0"].set_str("uno");
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{1, 1, 1, 1}}));
    DataMappingJob again(Capture(), tuples, &rules, "/opt/tess");
    ASSERT_TRUE(again.Run(nullptr, nullptr)) << again.ErrorText();
    const auto host = capture_test::DecodeDictionary(dir.path() / "VF1-1_1_x", true);
    EXPECT_EQ(host.texts, (std::map<int32_t, std::string>{{1, "uno"}}));
    EXPECT_EQ(ResultFileRows(File("VF1-1_0_x.bin"), 1), (std::vector<std::vector<int32_t>>{{1, 1, 1, 1}}));
}

TEST_F(MappingJob, PartialLastRecordIsLeftOutAndReported)
{
    AddRule(rules, "r", "Syslog", "host", kText, {{"=", "web01", "", "one"}});
    tuples.AddTuple(Tuple("VALUE", {{"host", kText, 1}}));
    // A row of one field is four words, 16 bytes, so the file holds one row and 3 bytes of
    // another. The length is given explicitly because the literal contains zero bytes, where a
    // plain C string would end.
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{1, 1, 1, 1}}) + std::string("\x02\x00\x00", 3));
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    // A cut row does not fail the job: the whole rows are mapped and the rest is mentioned in a
    // note.
    ASSERT_TRUE(job.Run(nullptr, nullptr));
    EXPECT_EQ(ReadAll(File("VF1-1_0_x.bin")), ResultBytes({{1, 1, 1, 1}}));
    ASSERT_EQ(job.Notes().size(), 1u);
    EXPECT_NE(job.Notes()[0].find("3 bytes"), std::string::npos);
}

TEST_F(MappingJob, AMappedFileThatCannotBeWrittenLeavesTheResultUnmapped)
{
    AddRule(rules, "r", "Syslog", "host", kText, {{"=", "web01", "", "one"}});
    tuples.AddTuple(Tuple("VALUE", {{"host", kText, 1}}));
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{1, 1, 1, 1}}));
    // A directory in the place of the output file makes opening it for writing fail, whatever
    // rights the user running the test has.
    fs::create_directory(File("VF1-1_0_x.bin"));
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    std::atomic<int64_t> progress{0}, total{0};
    EXPECT_FALSE(job.Run(&progress, &total));
    EXPECT_NE(job.ErrorText().find("VF1-1_0_x.bin"), std::string::npos) << job.ErrorText();
    // Progress reaches the total on failure as well, so a display waiting for the two to meet does
    // not hang.
    EXPECT_EQ(progress.load(), total.load());
    // The list must go on describing the original files: a mapped flag or type 100 would send a
    // reader to "_x" files that are incomplete.
    EXPECT_FALSE(job.GetTupleList().IsMapped());
    EXPECT_EQ(job.GetTupleList().GetTuple(0).GetFieldType(0), kText);
}

TEST_F(MappingJob, MissingResultFileIsCreatedEmpty)
{
    AddRule(rules, "r", "Syslog", "host", kText, {{"=", "web01", "", "one"}});
    tuples.AddTuple(Tuple("COUNT", {{"host", kText, 1}}));
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    ASSERT_TRUE(job.Run(nullptr, nullptr));
    // The job creates the missing source file too, so that afterwards original and mapped file
    // both exist, each without rows.
    EXPECT_TRUE(fs::exists(File("VF1-1_0.bin")));
    EXPECT_EQ(ReadAll(File("VF1-1_0_x.bin")), "");
}

TEST_F(MappingJob, CountSpilledInSortedRunsWritesTheSameBytes)
{
    // Hosts web01, web02 map to one text; ports stay numbers: many keys collide.
    AddRule(rules, "r", "Syslog", "host", kText, {{"STARTS WITH", "web", "", "web"}});
    AddRule(rules, "p", "Syslog", "port", kDecimal, {{">", "60000", "", "high"}});
    tuples.AddTuple(Tuple("COUNT", {{"host", kText, 1}, {"port", kDecimal, 3}}));
    std::vector<std::vector<int32_t>> rows;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same 5000 rows on
    // each run.
    uint32_t seed = 7;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // After the shift the value fits in 24 bits, so the cast cannot turn negative and the
        // remainder plus 1 is one of the three known hosts.
        const int32_t host = static_cast<int32_t>(seed >> 8) % 3 + 1;
        const int32_t port = static_cast<int32_t>((seed >> 12) % 70000);
        // Every 97th row has a first time of -1, which must lose against any other first time of
        // its key, in memory and when runs are merged. Its last time is then 4.
        const int32_t first = i % 97 == 0 ? -1 : static_cast<int32_t>(seed >> 16);
        rows.push_back({host, port, static_cast<int32_t>(seed % 9) + 1, first, first + 5});
    }
    const std::string bytes = ResultBytes(rows);
    std::string outputs[2];
    for (int pass = 0; pass < 2; ++pass) {
        WriteAll(File("VF1-1_0.bin"), bytes);
        DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
        // The first pass gets a budget meant to hold all keys, the second one so small that it
        // must spill. Each pass uses a new job on the same input, so any difference comes from the
        // budget.
        job.SetCountBudget(pass == 0 ? 1 << 20 : 64);
        ASSERT_TRUE(job.Run(nullptr, nullptr)) << job.ErrorText();
        outputs[pass] = ReadAll(File("VF1-1_0_x.bin"));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    const auto merged = ResultRows(outputs[0], 2);
    int64_t total = 0, input = 0;
    for (const auto& r : merged)
        total += r[2];
    for (const auto& r : rows)
        input += r[2];
    // Merging may reduce the number of rows but not the sum of their counts: a key lost or added
    // twice between runs would show here.
    EXPECT_EQ(total, input);
    // A row is 5 words or 20 bytes, and its first 8 are the key. The comparison works on unsigned
    // bytes and is strict, so it checks the order and also that no key occurs twice.
    for (size_t i = 1; i < merged.size(); ++i)
        EXPECT_LT(outputs[0].compare(20 * (i - 1), 8, outputs[0], 20 * i, 8), 0) << i;
    // No run file is left behind.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".run"), std::string::npos) << e.path();
}

TEST_F(MappingJob, SummaryStepMapsOnlyWhenAskedAndKeepsTheListOnFailure)
{
    AddRule(rules, "r", "Syslog", "host", kText, {{"=", "web01", "", "one"}});
    tuples.AddTuple(Tuple("VALUE", {{"host", kText, 1}}));
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{1, 1, 1, 1}}));

    // The analyzer's test reads the snapshot it was given.
    auto snapshot = std::make_shared<GodNode>();
    // A rule without conditions still makes its field mapped: the test asks for a rule, not for an
    // output.
    AddRule(*snapshot, "r", "Syslog", "host", kText, {});
    const auto test = MappedFieldTest(snapshot, "/opt/tess");
    EXPECT_TRUE(test("Syslog", "host", ""));
    EXPECT_FALSE(test("Syslog", "port", ""));

    // Works on a copy, so that the fixture's list still has its original types for the failing run
    // below.
    TupleList list = tuples;
    std::atomic<int64_t> current{0}, total{0};
    EXPECT_TRUE(MapSummaryResult(Capture(), list, &rules, &current, &total));
    EXPECT_FALSE(list.IsMapped());   // not asked: nothing done
    EXPECT_FALSE(fs::exists(File("VF1-1_0_x.bin")));

    // The flag is both request and answer: set before the call it asks for a mapping, and after
    // the call it tells whether there is one.
    list.SetMapped(true);
    ASSERT_TRUE(MapSummaryResult(Capture(), list, &rules, &current, &total));
    EXPECT_TRUE(list.IsMapped());
    EXPECT_EQ(list.GetTuple(0).GetFieldType(0), 100);
    EXPECT_EQ(current.load(), total.load());

    // The earlier output has to go first, since a directory cannot be created where a file of that
    // name exists.
    fs::remove(File("VF1-1_0_x.bin"));
    fs::create_directory(File("VF1-1_0_x.bin"));
    TupleList again = tuples;
    again.SetMapped(true);
    std::string error;
    EXPECT_FALSE(MapSummaryResult(Capture(), again, &rules, &current, &total, &error));
    // The request is withdrawn on failure, and the types stay as they were, so the caller can show
    // the unmapped result.
    EXPECT_FALSE(again.IsMapped());
    EXPECT_EQ(again.GetTuple(0).GetFieldType(0), kText);
    EXPECT_FALSE(error.empty());
}

// The conditions of a rule apply to the results of its own source, named with or without the
// tag of its kind ("[FLE] " and the path is how a filter's result names its file).
TEST(MappingValues, ConditionsApplyToTheResultsOfTheRulesSource)
{
    // The last case differs from MatchRuleList: a COLLECT rule does not make a field of another
    // source mapped, yet its conditions do apply there.
    struct Case {
        const char *header, *ruleSource, *source;
        bool applies;
    } cases[] = {
        {"FILE", ".\\logs\\x.log", "/opt/tess/logs/x.log", true},
        {"FILE", ".\\logs\\x.log", "[FLE] /opt/tess/logs/x.log", true},
        {"FILE", "/opt/tess/logs/x.log", "[FLE] .\\logs\\x.log", true},
        {"FILE", ".\\logs\\x.log", "[FLE] /opt/tess/logs/y.log", false},
        {"FILE", ".\\logs\\x.log", "[LOG] /opt/tess/logs/x.log", false},
        {"LOG", "web", "[LOG] web", true},
        {"LOG", "web", "web", true},
        {"LOG", "web", "[LOG] webs", false},
        {"LOG", "web", "[COL] web", false},
        {"ANY", "", "[FLE] /opt/tess/logs/x.log", true},
        {"COLLECT", "other", "[LOG] web", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleConditionsApplyTo(c.header, c.ruleSource, c.source, "/opt/tess"), c.applies)
            << c.header << " " << c.ruleSource << " for " << c.source;
}

// The result of a filter applied to a file names it "[FLE] " and its path: a rule of that
// file maps it, BETWEEN and "=" conditions alike, and COUNT adds up the rows of one output.
TEST_F(MappingJob, ARuleOfTheFileMapsTheResultOfAFilterAppliedToIt)
{
    // One rule names the file relative to the program folder, the other by its full path. Both
    // must match the tagged source set below.
    AddRule(rules, "statusclass", "Syslog", "port", kDecimal,
            {{"BETWEEN", "200", "299", "Success"}, {"BETWEEN", "400", "499", "ClientError"}}, "FILE",
            ".\\logs\\access.log");
    AddRule(rules, "hosts", "Syslog", "host", kText, {{"=", "web01", "", "web"}, {"=", "web02", "", "web"}}, "FILE",
            "/opt/tess/logs/access.log");
    tuples.SetSourceName("[FLE] /opt/tess/logs/access.log");
    tuples.SetMapped(true);
    tuples.AddTuple(Tuple("COUNT", {{"port", kDecimal, 3}}));
    tuples.AddTuple(Tuple("COUNT", {{"host", kText, 1}}));
    // 403 and 404 both become ClientError: 400 + 800 = 1200, the smaller first time 4 and the
    // larger last time 8. 200 is alone in its range and keeps its numbers.
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{200, 1600, 5, 9}, {403, 400, 6, 7}, {404, 800, 4, 8}}));
    // web01 and web02 become one text: 3 + 4 = 7, first 5, last 9. db01 matches no condition and
    // remains a row of its own.
    WriteAll(File("VF1-1_1.bin"), ResultBytes({{1, 3, 5, 9}, {2, 4, 6, 7}, {3, 2, 4, 8}}));
    for (const char* field : {"port", "host"})
        EXPECT_TRUE(MatchRuleList("Syslog", field, tuples.GetSourceName(), &rules, "/opt/tess")) << field;
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    ASSERT_TRUE(job.Run(nullptr, nullptr)) << job.ErrorText();
    const auto port = capture_test::DecodeDictionary(dir.path() / "VF1-1_3_x", true);
    const auto host = capture_test::DecodeDictionary(dir.path() / "VF1-1_1_x", true);
    EXPECT_EQ(port.texts, (std::map<int32_t, std::string>{{1, "Success"}, {2, "ClientError"}}));
    EXPECT_EQ(host.texts, (std::map<int32_t, std::string>{{1, "web"}, {2, "db01"}}));
    EXPECT_EQ(ResultFileRows(File("VF1-1_0_x.bin"), 1),
              (std::vector<std::vector<int32_t>>{{1, 1600, 5, 9}, {2, 1200, 4, 8}}));
    EXPECT_EQ(ResultFileRows(File("VF1-1_1_x.bin"), 1),
              (std::vector<std::vector<int32_t>>{{1, 7, 5, 9}, {2, 2, 4, 8}}));
}

TEST_F(MappingJob, ConditionsComeFromEveryRuleOfTheFieldWhateverMadeItMapped)
{
    // "a" makes host mapped (ANY) but its type no longer fits: no conditions of
    // its own. "b" is a COLLECT rule of another source: MatchRuleList ignores
    // it, its conditions still apply. Outputs are cut to 255 bytes, the cut
    // marked ("…" and the digest of the whole output after the first 238).
    AddRule(rules, "a", "Syslog", "host", kDecimal, {{"=", "1", "", "never"}});
    AddRule(rules, "b", "Syslog", "host", kText,
            {{"=", "web01", "", "collected"}, {"=", "db01", "", std::string(300, 'x')}}, "COLLECT", "other");
    tuples.SetSourceName("[LOG] mine");
    tuples.AddTuple(Tuple("VALUE", {{"host", kText, 1}}));
    WriteAll(File("VF1-1_0.bin"), ResultBytes({{1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}}));
    // Rule "b" alone leaves the field unmapped for this source. In the full tree it is "a" that
    // maps it, which then lets the conditions of "b" take part.
    GodNode onlyCollect;
    AddRule(onlyCollect, "b", "Syslog", "host", kText, {}, "COLLECT", "other");
    EXPECT_FALSE(MatchRuleList("Syslog", "host", "[LOG] mine", &onlyCollect, "/opt/tess"));
    DataMappingJob job(Capture(), tuples, &rules, "/opt/tess");
    ASSERT_TRUE(job.Run(nullptr, nullptr));
    const auto host = capture_test::DecodeDictionary(dir.path() / "VF1-1_1_x", true);
    // The first 238 bytes and the 3 bytes of the ellipsis leave 14 of the 255 for the digest. It
    // is taken from all 300 bytes, so long outputs that differ only after the cut stay distinct.
    // web02 meets no condition and keeps its text.
    EXPECT_EQ(host.texts, (std::map<int32_t, std::string>{{1, "collected"}, {2, "web02"}, {3, std::string(238, 'x') + "\xE2\x80\xA6" + CutDigestText(std::string(300, 'x'))}}));
}
