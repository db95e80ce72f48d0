/*
 * Runs QueryRunner over small logs written to a scratch folder and checks which line numbers
 * match, what the counters and messages say, and what reaches the capture and hit-line files.
 * RunLines is the usual path: it writes the log, collects matches through the afterLine hook,
 * keeps the runner in the fixture and returns Run's code, 0 for a finished run and 1 for a refused
 * one. Tests that need their own hooks, threads or result files build a QueryRunner directly.
 * Model restates the evaluation rules separately, and seeded random queries compare its answers
 * with the runner's, line by line.
 */
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureFileReader.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "tests/console/queries/QueryTestSupport.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <random>
#include <thread>

using namespace query_test;

namespace {

class QueryRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path()); }
    // The fixture's members are destroyed after TearDown, so the global prompt must be unset here
    // or it could be left pointing at a dead m_prompt.
    void TearDown() override { installPrompt(nullptr); }

    // Opening truncates, so a second call with the same name replaces the earlier log; a test that
    // needs two logs at once passes different names. The stream closes on return, so the whole log
    // is on disk before a runner opens it.
    std::string WriteLog(const std::vector<std::string>& lines, const std::string& name = "test.log")
    {
        const auto path = m_folder.path() / name;
        std::ofstream out(path, std::ios::binary);
        for (const std::string& l : lines)
            out << l << "\n";
        return path.string();
    }
    // The program folder is the scratch folder, so a stored relative path such as ".\ref.log"
    // resolves to a file the test has written there.
    QueryRunOptions Options()
    {
        QueryRunOptions o;
        o.loadFormat = m_formats.Loader();
        o.programFolder = m_folder.path().string();
        return o;
    }
    // Runs `q` over `lines`; the matched line numbers in `matched`.
    int RunLines(QueryDefinition q, const std::vector<std::string>& lines, std::vector<int64_t>* matched = nullptr,
                 QueryRunner** keep = nullptr)
    {
        q.source = "[FLE] " + WriteLog(lines);
        QueryRunOptions o = Options();
        // Matches are appended and the vector is not cleared first, so a test that reuses one
        // vector for a second run has to clear it in between.
        o.afterLine = [matched](int64_t line, bool m) {
            if (matched && m)
                matched->push_back(line);
        };
        // Without a hit-line list, a capture set or a run number (-1), the run leaves its outcome
        // in the counters, the messages and the hook alone.
        m_runner = std::make_unique<QueryRunner>(q, nullptr, nullptr, -1, o);
        if (keep)
            *keep = m_runner.get();
        return m_runner->Run();
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    Formats m_formats;
    // Held here so that a test can read the counters and messages after RunLines returns. The next
    // RunLines replaces the runner, so they must be read before that call.
    std::unique_ptr<QueryRunner> m_runner;
};

// An rcount of 0 sets no match limit. The source stays empty because RunLines, or the test itself,
// fills it in once the log has been written.
QueryDefinition Query(std::vector<QueryStatement> statements, int rcount = 0)
{
    QueryDefinition q;
    q.rcount = rcount;
    q.statements = std::move(statements);
    return q;
}

// ---- the stated cases ------------------------------------------------------------

struct Case {
    const char* name;
    std::vector<QueryStatement> statements;
    std::vector<std::string> lines;
    // Line numbers in the log, counted from 1, in the order they were read.
    std::vector<int64_t> matched;
};

TEST_F(QueryRunnerTest, StatedCases)
{
    const Case cases[] = {
        {"AND skips b; OR c then sees a's byte, not b's",
         {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1"), Stmt(2, "C", 1, QOP_EQUAL, "1")},
         {"x a=0 b=1", "x a=1 b=1", "x a=0 b=0 c=1"},
         {2, 3}},
        {"OR with a true skips b",
         {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(2, "B", 1, QOP_EQUAL, "1")},
         {"x a=1 b=0", "x a=0 b=0", "x a=0 b=1"},
         {1, 3}},
        {"AND ( b OR c ) with a false stays false",
         {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1", "", 1), Stmt(2, "C", 1, QOP_EQUAL, "1", "", 0, 1)},
         {"x a=0 b=1 c=1", "x a=1 b=0 c=1", "x a=1 b=0 c=0", "x a=1 b=1 c=0"},
         {2, 4}},
        {"AND ( b ) gives b's result",
         {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1", "", 1, 1)},
         {"x a=1 b=1", "x a=1 b=0"},
         {1}},
        {"an absent field repeats the previous result",
         {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1")},
         {"x a=1", "x a=0", "x a=1 b=0"},
         {1}},
        {"a line the format does not match keeps the previous result",
         {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1", "", 0, 0, "kv2")},
         {"x a=1", "nothing here"},
         {1}},
        {"text operators ignore case",
         {Stmt(0, "Msg", 0, QOP_CONTAINS, "AB")},
         {"x msg=xaby", "x msg=xy"},
         {1}},
        {"ENDS WITH at the end, though the operand occurs earlier too",
         {Stmt(0, "Msg", 0, QOP_ENDS_WITH, "ab")},
         {"x msg=abab", "x msg=cab", "x msg=ab", "x msg=aba"},
         {1, 2, 3}},
        {"STARTS WITH and MISSES",
         {Stmt(0, "Msg", 0, QOP_STARTS_WITH, "ab"), Stmt(3, "Msg", 0, QOP_MISSES, "z")},
         {"x msg=abz", "x msg=ab", "x msg=cz", "x msg=c"},
         {1, 4}},
        {"addresses compare in address order",
         {Stmt(0, "Ip", 3, QOP_GREATER, "10.0.0.1")},
         {"x ip=192.168.0.1", "x ip=10.0.0.2", "x ip=10.0.0.1", "x ip=9.255.0.1"},
         {1, 2}},
        {"IPMASK and BETWEEN on addresses",
         {Stmt(0, "Ip", 3, QOP_IPMASK, "10.255.255.7"), Stmt(2, "Ip", 3, QOP_BETWEEN, "192.168.0.1", "192.168.0.9")},
         {"x ip=10.1.2.7", "x ip=10.1.2.8", "x ip=192.168.0.9", "x ip=192.168.0.10"},
         {1, 3}},
        {"times BETWEEN",
         {Stmt(0, "T", 8, QOP_BETWEEN, "12:00:00", "12:30:00")},
         {"x t=11:59:59", "x t=12:00:00", "x t=12:30:00", "x t=12:30:01"},
         {2, 3}},
        {"XOR and NOT BETWEEN",
         {Stmt(0, "A", 1, QOP_NOT_BETWEEN, "2", "4"), Stmt(3, "B", 1, QOP_GREATER_EQ, "5")},
         {"x a=1 b=5", "x a=1 b=4", "x a=3 b=5", "x a=3 b=1"},
         {2, 3}},
    };
    // Each case gets a new log and a new runner, so nothing carries over from one to the next. The
    // counters are checked as well as the hook, since the two report matches separately.
    for (const Case& c : cases) {
        std::vector<int64_t> matched;
        ASSERT_EQ(RunLines(Query(c.statements), c.lines, &matched), 0) << c.name;
        EXPECT_EQ(matched, c.matched) << c.name;
        EXPECT_EQ(m_runner->Counters().matched.load(), static_cast<int64_t>(c.matched.size())) << c.name;
        EXPECT_EQ(m_runner->Counters().lines.load(), static_cast<int64_t>(c.lines.size())) << c.name;
    }
}

TEST_F(QueryRunnerTest, MatchLimitStopsReading)
{
    const std::vector<std::string> lines = {"x a=1", "x a=0", "x a=1", "x a=1", "x a=0"};
    ASSERT_EQ(RunLines(Query({Stmt(0, "A", 1, QOP_EQUAL, "1")}, 2), lines), 0);
    EXPECT_EQ(m_runner->Counters().matched.load(), 2);
    EXPECT_EQ(m_runner->Counters().unmatched.load(), 1);
    EXPECT_EQ(m_runner->Counters().lines.load(), 3);
    ASSERT_EQ(RunLines(Query({Stmt(0, "A", 1, QOP_EQUAL, "1")}, 0), lines), 0);
    EXPECT_EQ(m_runner->Counters().lines.load(), 5);
}

TEST_F(QueryRunnerTest, SourcesThatDoNotOpen)
{
    // A blocking open of a pipe for reading waits until a writer appears, and none does here. The
    // runner has to recognise the pipe before such an open, or this test would hang instead of
    // failing.
    const std::string fifo = (m_folder.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each refusal names what was to be read and why it could not be: the
    // file with the system's reason or with what it names instead of a log,
    // or the source that names no file.
    const std::string folder = m_folder.path().string();
    const std::string gone = (m_folder.path() / "gone.log").string();
    // The path goes through plain.log as if it were a folder, which makes the system answer "Not a
    // directory" rather than "No such file or directory".
    const std::string underFile = (m_folder.path() / "plain.log" / "x.log").string();
    WriteLog({"x a=1"}, "plain.log");
    const std::pair<std::string, std::string> cases[] = {
        {"[COL] live", "Cannot open source log : [COL] live (a query reads a log file or a reference log)"},
        {"[ANY] ", "Cannot open source log : [ANY] (a query reads a log file or a reference log)"},
        {"[LOG] nameless",
         "Cannot open source log : [LOG] nameless (the reference log names no file in the current configuration)"},
        {"[LOG] web", "Cannot open source log : " + gone + " (No such file or directory)"},
        {"[FLE] /no/such/file", "Cannot open source log : /no/such/file (No such file or directory)"},
        {"[FLE] " + underFile, "Cannot open source log : " + underFile + " (Not a directory)"},
        {"[FLE] " + fifo, "Cannot open source log : " + fifo + " (a named pipe, not a regular file)"},
        {"[FLE] " + folder, "Cannot open source log : " + folder + " (a folder, not a regular file)"},
    };
    QueryRunOptions options = Options();
    // An empty answer means that the name is not configured, which is the "nameless" case. "web"
    // resolves, but to a file that was not written, so its message shows the resolved path and the
    // system's reason instead of the tag.
    options.resolveReferenceLog = [](const std::string& name) { return name == "web" ? ".\\gone.log" : ""; };
    // A source that does not open must end the run with code 1, exactly one message and no line
    // counted.
    for (const auto& [source, message] : cases) {
        QueryDefinition q = Query({Stmt(0, "A", 1, QOP_EQUAL, "1")});
        q.source = source;
        QueryRunner runner(q, nullptr, nullptr, -1, options);
        EXPECT_EQ(runner.Run(), 1) << source;
        ASSERT_EQ(runner.Messages().size(), 1u) << source;
        EXPECT_EQ(runner.Messages()[0], message);
        EXPECT_EQ(runner.Counters().lines.load(), 0);
    }
    // A reference log resolves through the hook, stored paths from the program folder.
    WriteLog({"x a=1"}, "ref.log");
    // The same name now resolves to a file that exists. DisplayText keeps the source as the query
    // states it, while SourcePath gives the file that was read, with the backslash path turned
    // into one under the scratch folder.
    QueryDefinition q = Query({Stmt(0, "A", 1, QOP_EQUAL, "1")});
    q.source = "[LOG] web";
    QueryRunOptions o = Options();
    o.resolveReferenceLog = [](const std::string& name) { return name == "web" ? ".\\ref.log" : ""; };
    QueryRunner runner(q, nullptr, nullptr, -1, o);
    EXPECT_EQ(runner.Run(), 0);
    EXPECT_EQ(runner.Counters().matched.load(), 1);
    EXPECT_EQ(runner.DisplayText(), "[LOG] web");
    EXPECT_EQ(runner.SourcePath(), (m_folder.path() / "ref.log").string());
}

TEST_F(QueryRunnerTest, CompileRefusals)
{
    // Parentheses are counted statement by statement: in the second case one is open after
    // statement 1 and statement 2 closes three, so statement 2 is blamed. The last two cases show
    // that > and IPMASK do not take a list of values from a file.
    struct Refusal { std::vector<QueryStatement> statements; const char* message; } refusals[] = {
        {{Stmt(0, "A", 1, QOP_EQUAL, "1", "", 0, 1)}, "Statement 1 : Too many closing parenthesis"},
        {{Stmt(0, "A", 1, QOP_EQUAL, "1", "", 1), Stmt(1, "B", 1, QOP_EQUAL, "1", "", 0, 3)},
         "Statement 2 : Too many closing parenthesis"},
        {{Stmt(0, "A", 1, QOP_GREATER, kDataFromFile, "/tmp/x")}, "Statement 1 : A value file cannot be used with >"},
        {{Stmt(0, "Ip", 3, QOP_IPMASK, kDataFromFile, "/tmp/x")}, "Statement 1 : A value file cannot be used with IPMASK"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(RunLines(Query(r.statements), {"x a=1"}), 1) << r.message;
        ASSERT_FALSE(m_runner->Messages().empty());
        EXPECT_EQ(m_runner->Messages().back(), r.message);
        // CheckStatements must give the same text without a source or a runner, so a caller can
        // show the refusal before anything is started.
        EXPECT_EQ(QueryRunner::CheckStatements(Query(r.statements)), r.message);
    }
    // A log format that cannot be built fails on the first line; an empty source ends normally.
    EXPECT_EQ(RunLines(Query({Stmt(0, "A", 1, QOP_EQUAL, "1", "", 0, 0, "gone")}), {"x a=1"}), 1);
    EXPECT_EQ(m_runner->Messages().back(), "Error reading filter");
    EXPECT_EQ(RunLines(Query({Stmt(0, "A", 1, QOP_EQUAL, "1", "", 0, 0, "gone")}), {}), 0);
}

TEST_F(QueryRunnerTest, ValueFileOperand)
{
    const auto hosts = m_folder.path() / "words.txt";
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before the run reads it. The mixed case and the blanks after "beta" are deliberate: "alpha"
    // and "BETA" must both still equal an entry.
    std::ofstream(hosts) << "Alpha\nbeta  \n";
    const std::vector<std::string> lines = {"x msg=alpha", "x msg=BETA", "x msg=gamma", "x msg=[Data"};
    std::vector<int64_t> matched;
    ASSERT_EQ(RunLines(Query({Stmt(0, "Msg", 0, QOP_EQUAL, kDataFromFile, hosts.string())}), lines, &matched), 0);
    EXPECT_EQ(matched, (std::vector<int64_t>{1, 2}));
    matched.clear();
    // DIFFERENT against a list means equal to none of its entries, so it selects exactly the lines
    // that EQUAL left out.
    ASSERT_EQ(RunLines(Query({Stmt(0, "Msg", 0, QOP_DIFFERENT, kDataFromFile, hosts.string())}), lines, &matched), 0);
    EXPECT_EQ(matched, (std::vector<int64_t>{3, 4}));
    // A value file that does not open: reported, and an empty list (the path is no operand).
    matched.clear();
    const std::string missing = (m_folder.path() / "nope").string();
    // The line's value is the missing path itself. If the path were used as the operand when the
    // file cannot be read, CONTAINS would match; an empty list matches nothing, and the run still
    // ends with 0.
    ASSERT_EQ(RunLines(Query({Stmt(0, "Msg", 0, QOP_CONTAINS, kDataFromFile, missing)}), {"x msg=" + missing}, &matched), 0);
    EXPECT_TRUE(matched.empty());
    ASSERT_EQ(m_runner->Messages().size(), 1u);
    EXPECT_EQ(m_runner->Messages()[0], "Cannot open the statement file : " + missing);
}

// Every line reaches the alert check once per distinct log format, also when
// the statements of a format are skipped.
class CountingAlerts : public AlertCheck {
public:
    // The counts live in the test's map, held by reference, because the runner receives this
    // object as a unique_ptr and the test keeps no handle on it.
    explicit CountingAlerts(std::map<std::string, int>& calls) : m_calls(calls) {}
    void CheckEvent(const LogFormat* format, const char*, int, int, const ParsedLine*) override { ++m_calls[format->Name]; }

private:
    std::map<std::string, int>& m_calls;
};

// A statement tests the values whose name is its field exactly: names that
// begin alike or differ past their eighth byte, a name that is the beginning
// of another, names of 63 bytes (the longest a field has) differing in the
// last, and fields no value can have (a zero byte in it, 64 bytes or more).
TEST_F(QueryRunnerTest, StatementsTestTheValuesOfTheirFieldByItsWholeName)
{
    const std::string long63(63, 'n');
    const std::string other63 = std::string(62, 'n') + "m";
    const std::vector<std::string> names = {"Prog",     "Program",    "Programs", "abcdefgh", "abcdefghi",
                                            "abcdefgX", "abcdefghij", long63,     other63,    "x"};
    OwnedFormat format;
    std::snprintf(format.format.Name, sizeof format.format.Name, "%s", "(NoType)->names");
    std::snprintf(format.format.WordSeparators, sizeof format.format.WordSeparators, " ");
    // Field i is optional and is recognised by its own one-letter prefix, " a=" for the first and
    // " j=" for the tenth. A line can therefore carry a single field and leave the other nine
    // absent.
    for (size_t i = 0; i < names.size(); ++i) {
        FieldDef& f = format.Add("", FF_DECIMAL);
        // memcpy adds no terminator, so the name ends at the zero bytes already in f.Name. The
        // longest names copied here are 63 bytes.
        std::memcpy(f.Name, names[i].data(), names[i].size());
        std::snprintf(f.Prefix, sizeof f.Prefix, " %c=", static_cast<char>('a' + i));
        f.Mandatory = 0;
    }
    // Line i + 1 has only field i.
    std::vector<std::string> lines;
    for (size_t i = 0; i < names.size(); ++i)
        lines.push_back(std::string("l ") + static_cast<char>('a' + i) + "=1");
    const std::string log = WriteLog(lines);
    struct NameCase {
        std::string field;
        std::vector<int64_t> matched;
    };
    std::vector<NameCase> cases;
    for (size_t i = 0; i < names.size(); ++i)
        cases.push_back({names[i], {static_cast<int64_t>(i + 1)}});
    // None of these equals a field's whole name, so each must match no line. "Progra" and
    // "abcdefg" are beginnings of real names, and "Prog", a zero byte and "am" would pass for
    // "Prog" if the comparison stopped at the zero byte. The 64-byte and 65-byte names would pass
    // for the 63-byte one if they were cut to fit.
    cases.push_back({"Progra", {}});
    cases.push_back({"abcdefg", {}});
    cases.push_back({std::string(62, 'n'), {}});
    cases.push_back({long63 + "n", {}});
    cases.push_back({long63 + "nn", {}});
    cases.push_back({std::string("Prog\0am", 7), {}});
    cases.push_back({std::string("x\0", 2), {}});
    cases.push_back({"", {}});
    for (const NameCase& c : cases) {
        QueryDefinition q = Query({Stmt(0, c.field.c_str(), 1, QOP_EQUAL, "1", "", 0, 0, "names")});
        q.statements[0].field = c.field;   // the whole of it, zero bytes included
        q.source = "[FLE] " + log;
        std::vector<int64_t> matched;
        QueryRunOptions o = Options();
        // A statement on the format "names" asks for the key "(NoType)->names"; a different key
        // gets null, which the runner treats as a format that cannot be built.
        o.loadFormat = [&format](const std::string& key) -> LogFormat* {
            return key == "(NoType)->names" ? copyFilter(&format.format) : nullptr;
        };
        o.afterLine = [&matched](int64_t line, bool m) {
            if (m)
                matched.push_back(line);
        };
        QueryRunner runner(q, nullptr, nullptr, -1, o);
        ASSERT_EQ(runner.Run(), 0) << c.field;
        EXPECT_EQ(matched, c.matched) << "field \"" << c.field << "\" of " << c.field.size() << " bytes";
    }
}

TEST_F(QueryRunnerTest, EachFormatSplitsEachLineOnce)
{
    std::map<std::string, int> calls;
    QueryDefinition q = Query({Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1", "", 0, 0, "kv2"),
                               Stmt(1, "C", 1, QOP_EQUAL, "1"), Stmt(2, "D", 1, QOP_EQUAL, "1", "", 0, 0, "kv2")});
    q.source = "[FLE] " + WriteLog({"x a=0 b=1", "x a=1 b=1 c=1", "x a=1 b=0 d=1"});
    QueryRunOptions o = Options();
    o.makeAlerts = [&calls] { return std::make_unique<CountingAlerts>(calls); };
    QueryRunner runner(q, nullptr, nullptr, -1, o);
    ASSERT_EQ(runner.Run(), 0);
    EXPECT_EQ(calls["(NoType)->kv"], 3);
    EXPECT_EQ(calls["(NoType)->kv2"], 3);
    EXPECT_EQ(runner.Counters().matched.load(), 2);
}

TEST_F(QueryRunnerTest, CaptureAndHitLines)
{
    CaptureSet capture;
    capture.SetResultFolder(m_folder.path());
    HitLineList list;
    // The run has to exist before the runner is built, because its number is handed to the runner
    // and appears in the capture's display name.
    const int32_t run = list.CreateRun(MakeHitLineRunBase(m_folder.path(), "query", nullptr));
    ASSERT_GE(run, 0);
    QueryDefinition q = Query({Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1", "", 0, 0, "kv2")});
    q.source = "[FLE] " + WriteLog({"x a=0 b=1", "x a=1 b=1", "x a=1 b=0", "x a=1 b=1 c=7"});
    {
        QueryRunner runner(q, &list, &capture, run, Options());
        ASSERT_EQ(runner.Run(), 0);
        EXPECT_EQ(capture.DisplayName(), "Requester Result - " + std::to_string(run));
    }
    // Line set 1 holds the matched lines (2 and 4), set 2 the unmatched ones (1 and 3), and set 0
    // all four.
    EXPECT_EQ(list.GetLineCount(1, run), 2);
    EXPECT_EQ(list.GetLineCount(2, run), 2);
    EXPECT_EQ(list.GetLineCount(0, run), 4);
    // One stream for each distinct log format, here kv and kv2, not one for each statement.
    ASSERT_EQ(capture.StreamCount(), 2);
    // Records carry the matched line's number in the log (lines 2 and 4), as a filter apply
    // writes them, once per format per matched line.
    for (int s = 0; s < 2; ++s) {
        // Records are read from row 1, and column 0 holds the line number. The -1 at row 3 shows
        // that nothing was written past the two matches.
        CaptureFileReader reader(capture.Stream(s)->CapturePath().string());
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.GetCell(1, 0), 2);
        EXPECT_EQ(reader.GetCell(2, 0), 4);
        EXPECT_EQ(reader.GetCell(3, 0), -1);
    }
    // The hit lines point into the source and carry the last statement's marks.
    list.SelectRun(run);
    list.ShowLineSet(1);
    list.FillCache(0, 1);
    CachedRow row;
    ASSERT_TRUE(list.GetRow(1, row));
    EXPECT_EQ(row.text, "x a=1 b=1 c=7\n");
    EXPECT_FALSE(ParseFieldMarks(row.record).empty());
}

TEST_F(QueryRunnerTest, StopEndsAfterTheWholeLine)
{
    std::vector<std::string> lines(100, "x a=1 b=1");
    QueryDefinition q = Query({Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1")});
    q.source = "[FLE] " + WriteLog(lines);
    QueryRunOptions o = Options();
    // The hook goes into the options before the runner exists, so it captures this pointer by
    // reference and the pointer is filled in before Run starts.
    QueryRunner* self = nullptr;
    o.afterLine = [&self](int64_t line, bool) {
        if (line == 10)
            self->RequestStop();
    };
    QueryRunner runner(q, nullptr, nullptr, -1, o);
    self = &runner;
    ASSERT_EQ(runner.Run(), 0);
    EXPECT_EQ(runner.Counters().lines.load(), 10);
    EXPECT_EQ(runner.Counters().matched.load(), 10);   // the last line evaluated whole
}

TEST_F(QueryRunnerTest, PauseHoldsBeforeALine)
{
    std::vector<std::string> lines(50, "x a=1");
    QueryDefinition q = Query({Stmt(0, "A", 1, QOP_EQUAL, "1")});
    q.source = "[FLE] " + WriteLog(lines);
    QueryRunner runner(q, nullptr, nullptr, -1, Options());
    // Pausing before the thread starts makes the outcome certain: the worker meets the pause
    // before its first line, so the count below must be 0.
    runner.Control().Pause();
    std::thread worker([&runner] { runner.Run(); });
    while (!runner.Control().WaitingInPause())
        std::this_thread::yield();
    // An EXPECT rather than an ASSERT matters here: returning early would destroy a joinable
    // std::thread, which ends the whole process, and would leave the worker paused.
    EXPECT_EQ(runner.Counters().lines.load(), 0);
    // Closing while paused: resume, stop, join.
    runner.RequestStop();
    // The stop is requested before the resume so that the worker finds it on waking. In the other
    // order it could read many of the 50 lines first. One line is allowed because the worker may
    // already be committed to it.
    runner.Control().Resume();
    worker.join();
    EXPECT_LE(runner.Counters().lines.load(), 1);
}

// ---- a literal model on seeded random queries --------------------------------------

struct ModelStatement {
    // rel is 0 WHERE, 1 AND, 2 OR, 3 XOR. field indexes the value array, and format picks kv or
    // kv2 for the runner's statement. The model does not read format, so the comparison also shows
    // that the answer does not depend on which of the two is used.
    int rel, open, close, field, want, format;
};

// The evaluation written out as the runner's rules state it, with its level
// bytes kept from line to line.
class Model {
public:
    // A value of -1 means that the field is absent. Lines must be passed in log order to one Model
    // per query, because levels keeps its bytes between calls.
    bool Line(const std::vector<ModelStatement>& q, const std::array<int, 7>& values)
    {
        int level = 0, skipLevel = 0;
        bool r = false, skip = false, single = false;
        for (const ModelStatement& s : q) {
            if (!skip) {
                // The byte is read at the level outside the parentheses this statement opens. AND
                // on false and OR on true are already settled, so the statement is skipped, or its
                // whole group if it opens one.
                const bool cur = levels[level] != 0;
                if ((s.rel == 1 && !cur) || (s.rel == 2 && cur)) {
                    skip = true;
                    single = s.open == 0;
                    // For a group, skipping lasts until the level drops below the group's first
                    // parenthesis. With AND ( ( b at level 0, skipLevel is 1 and the level becomes
                    // 2, so both parentheses must close before statements count again.
                    skipLevel = s.open ? level + 1 : level;
                }
            }
            // Levels move even while skipping, or the closing parentheses would no longer pair up.
            // Each opened level remembers the relationship that will join its result to the level
            // outside.
            for (int k = 0; k < s.open; ++k)
                pushed[level++] = s.rel;
            if (!skip) {
                // An absent value leaves r alone, so the statement repeats the last evaluated
                // result, or false if the line has none yet.
                if (values[s.field] >= 0)
                    r = values[s.field] == s.want;
                Combine(level, s.rel, r, s.open > 0);
            }
            // Closing folds the inner byte into the outer one with the remembered relationship.
            // For a=0 AND ( b OR c ) the group was skipped, and false AND anything stays false, so
            // an old inner byte does no harm there.
            for (int k = 0; k < s.close; ++k) {
                --level;
                Combine(level, pushed[level], levels[level + 1] != 0, s.open > 0);
            }
            // Tested after the closes, so the statement that ends a skipped group is still skipped
            // itself and the next one is evaluated.
            if (skip && (single || level < skipLevel))
                skip = single = false;
        }
        return levels[level] != 0;
    }

private:
    void Combine(int level, int rel, bool r, bool opens)
    {
        uint8_t& b = levels[level];
        if (rel == 0) b = r;
        else if (rel == 1) b &= r;
        else if (rel == 2) b |= r;
        else if (rel == 3) b ^= r;
        // A statement that opens a group sets the byte outright, since what is stored there
        // belongs to an earlier group or line.
        if (opens) b = r;
    }
    // Not reset by Line. The random queries nest at most 7 deep, so 16 entries leave room for the
    // level + 1 read when a parenthesis closes.
    std::array<uint8_t, 16> levels{};
    std::array<int, 16> pushed{};
};

TEST_F(QueryRunnerTest, RandomQueriesAgreeWithTheModel)
{
    std::mt19937 rng(2026);
    // The standard fixes mt19937's sequence but not what its distributions return, so a plain
    // remainder is used to give the same queries on every platform.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::string> lines;
    std::vector<std::array<int, 7>> values;
    for (int i = 0; i < 200; ++i) {
        std::array<int, 7> v{};
        std::string line = "x";
        for (int f = 0; f < 7; ++f) {
            v[f] = pick(5) == 0 ? -1 : pick(2);   // -1: absent
            if (v[f] >= 0)
                line += " " + std::string(1, static_cast<char>('a' + f)) + "=" + std::to_string(v[f]);
        }
        lines.push_back(line);
        values.push_back(v);
    }
    int64_t total = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = 1 + pick(12);
        std::vector<ModelStatement> ms;
        std::vector<QueryStatement> qs;
        int depth = 0;
        for (int i = 0; i < n; ++i) {
            // Braced initialisers are evaluated left to right, which keeps the order of the draws
            // fixed. The first statement can also draw AND, OR or XOR, and then it works on the
            // byte that the previous line left at level 0.
            ModelStatement s{pick(4), 0, 0, pick(7), pick(2), pick(2)};
            // The limit leaves room up to depth 7: at depth 5 at most 2 more may open.
            if (depth < 7 && pick(3) == 0)
                s.open = 1 + pick(std::min(3, 7 - depth));
            depth += s.open;
            // The last statement closes whatever is open, so each query is balanced and is not
            // refused. Earlier ones close at most what is open, including what they have just
            // opened themselves.
            if (i == n - 1)
                s.close = depth;
            else if (depth > 0 && pick(3) == 0)
                s.close = 1 + pick(depth);
            depth -= s.close;
            ms.push_back(s);
            const char name[2] = {static_cast<char>('A' + s.field), 0};
            qs.push_back(Stmt(s.rel, name, 1, QOP_EQUAL, std::to_string(s.want), "", s.open, s.close,
                              s.format ? "kv2" : "kv"));
        }
        std::vector<int64_t> matched;
        ASSERT_EQ(RunLines(Query(qs), lines, &matched), 0);
        // A new model each round, because RunLines builds a new runner whose level bytes start
        // afresh too.
        Model model;
        std::vector<int64_t> expected;
        for (size_t i = 0; i < lines.size(); ++i)
            if (model.Line(ms, values[i]))
                expected.push_back(static_cast<int64_t>(i + 1));
        ASSERT_EQ(matched, expected) << "round " << round;
        total += static_cast<int64_t>(matched.size());
    }
    // The queries match some lines and not others.
    EXPECT_GT(total, 60 * 200 / 10);
    EXPECT_LT(total, 60 * 200 * 9 / 10);
}

} // namespace

namespace {

// Many batches of the writer: every matched line's record, in order, and
// every line in the hit lines.
TEST_F(QueryRunnerTest, WritesEveryLineAcrossBatches)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i)
        lines.push_back("x a=" + std::to_string(i % 3 == 0) + " msg=m" + std::to_string(i));
    CaptureSet capture;
    capture.SetResultFolder(m_folder.path());
    HitLineList list;
    const int32_t run = list.CreateRun(MakeHitLineRunBase(m_folder.path(), "query", nullptr));
    QueryDefinition q = Query({Stmt(0, "A", 1, QOP_EQUAL, "1")});
    q.source = "[FLE] " + WriteLog(lines);
    QueryRunner runner(q, &list, &capture, run, Options());
    // The results are read below while the runner still exists, so Run must have written
    // everything out before it returns.
    ASSERT_EQ(runner.Run(), 0);
    const int64_t matched = (20000 + 2) / 3;
    EXPECT_EQ(runner.Counters().matched.load(), matched);
    EXPECT_EQ(list.GetLineCount(0, run), 20000);
    EXPECT_EQ(list.GetLineCount(1, run), matched);
    CaptureFileReader reader(capture.Stream(0)->CapturePath().string());
    // Each record under its line's number in the log: the lines 1, 4, 7, ... matched.
    for (int64_t row : {int64_t{1}, int64_t{4096}, int64_t{5000}, matched})
        EXPECT_EQ(reader.GetCell(row, 0), 3 * (row - 1) + 1);
    EXPECT_EQ(reader.GetCell(matched + 1, 0), -1);
    list.SelectRun(run);
    list.ShowLineSet(1);
    list.FillCache(6000, 6001);
    CachedRow row;
    // Row 6000 counts from 0, so it is the match with i = 3 * 6000 = 18000, which is where m18000
    // comes from.
    ASSERT_TRUE(list.GetRow(6000, row));
    EXPECT_EQ(row.text, "x a=1 msg=m18000\n");
    // The line has two fields, a and msg, and both are marked although the statement tests just a.
    EXPECT_EQ(ParseFieldMarks(row.record).size(), 2u);
}

} // namespace
