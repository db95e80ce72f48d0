// Queries split and evaluated on several threads ahead of the run's thread
// against the same queries on the run's thread alone: the same matched lines
// and byte-identical hit-line and capture files, over seeded random queries
// (relationships, parentheses, two log formats, match limits), a log of
// several batches, and a stream with a
// multi-valued field (captured through its kept values); with an alert check,
// the same calls of it in the same order.

#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"
#include "tests/console/queries/QueryTestSupport.h"

#include "console/results/TextCut.h"

#include <gtest/gtest.h>

#include <set>

#include <cctype>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

using namespace query_test;

namespace {

// The files of a run folder by name, the run's own numbers taken out
// ("query1700000000-123.hit" -> "query.hit", "VF7-1_3.str" -> "VF-1_3.str").
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& tmp)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) {
        std::string name = e.path().filename().string();
        if (name.rfind("query", 0) == 0) {
            size_t i = 5;
            while (i < name.size() && (std::isdigit(static_cast<unsigned char>(name[i])) || name[i] == '-'))
                ++i;
            name = "query" + name.substr(i);
        } else if (name.rfind("VF", 0) == 0) {
            name = "VF" + name.substr(name.find('-'));
        }
        files[name] = apply_test::ReadAll(e.path());
    }
    return files;
}

// An alert check that writes down every call: the format, the line, the
// result, the event and each slot's value (its text as a place in the line).
class RecordingAlerts : public AlertCheck {
public:
    explicit RecordingAlerts(std::vector<std::string>& calls) : m_calls(calls) {}
    void CheckEvent(const LogFormat* format, const char* line, int length, int result,
                    const ParsedLine* parsed) override
    {
        std::ostringstream call;
        call << format->Name << " | " << std::string(line, static_cast<size_t>(length)) << " | " << result << " | "
             << parsed->event.lineNumber << ' ' << parsed->event.eventTime << ' ' << parsed->event.moduleName << ' '
             << parsed->event.itemName << ' ' << parsed->event.sourceText << ' ' << parsed->event.sourceKind << " | "
             << parsed->count;
        for (const FieldValue& v : parsed->values)
            if (v.Name[0] != '\0' || v.length != 0)
                call << " | " << v.Name << ' ' << v.format << ' ' << (v.text ? v.text - line : -1) << ' ' << v.offset
                     << ' ' << v.length << ' ' << v.value;
        m_calls.push_back(call.str());
    }

private:
    std::vector<std::string>& m_calls;
};

class QueryPipeline : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        apply_test::SetUpApplyConfiguration(m_prompt, m_folder.path());
        // A date beside the time, so that the event times never come from the clock.
        for (OwnedFormat* o : {&m_kv, &m_kv2}) {
            KeyValueFormat(*o, o == &m_kv ? "(NoType)->kv" : "(NoType)->kv2");
            FieldDef& d = o->Add("Day", FF_DATE_YMD);
            std::strcpy(d.Prefix, " day=");
            d.Mandatory = 0;
        }
        for (auto& f : m_kv2.fields)
            if (std::string(f->Name) == "Msg")
                f->ListSeparator = ',';   // a multi-valued field: its lines are kept, not prepared
    }
    void TearDown() override { installPrompt(nullptr); }

    struct Outcome {
        int rc = -1;
        bool ahead = false;
        std::vector<int64_t> matched;
        std::map<std::string, std::string> files;
        std::vector<std::string> alerts;   // the calls of the alert check, when there is one
    };

    Outcome Run(const QueryDefinition& q, int threads, bool alerts = false)
    {
        apply_test::Scratch folder;
        Outcome o;
        {
            CaptureSet capture;
            capture.SetResultFolder(folder.path());
            HitLineList list;
            const int32_t run = list.CreateRun(MakeHitLineRunBase(folder.path(), "query", nullptr));
            QueryRunOptions options;
            options.loadFormat = [this](const std::string& key) -> LogFormat* {
                return copyFilter(key == "(NoType)->kv2" ? &m_kv2.format : &m_kv.format);
            };
            options.splitThreads = threads;
            if (alerts)
                options.makeAlerts = [&o] { return std::make_unique<RecordingAlerts>(o.alerts); };
            options.afterLine = [&o](int64_t line, bool m) {
                if (m)
                    o.matched.push_back(line);
            };
            QueryRunner runner(q, &list, &capture, run, options);
            o.rc = runner.Run();
            o.ahead = runner.SplitAhead();
            list.FlushRun(run);
            capture.CloseFiles();
            o.files = FolderFiles(folder.path() / "tmp");
        }
        return o;
    }

    ScriptedPrompt m_prompt;
    apply_test::Scratch m_folder;
    OwnedFormat m_kv, m_kv2;
};

TEST_P(QueryPipeline, SameMatchesAndFilesAsOnTheRunsThread)
{
    std::mt19937 rng(GetParam());
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto log = m_folder.path() / "many.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 40000; ++i) {
            std::string line = "x";
            for (char f = 'a'; f <= 'g'; ++f)
                if (pick(5) != 0)
                    line += std::string(" ") + f + "=" + std::to_string(pick(2));
            if (pick(4) != 0)
                line += " msg=" + (pick(3) == 0 ? "m" + std::to_string(pick(20000)) : "p,q" + std::to_string(pick(5)));
            if (pick(3) != 0)
                line += " ip=10.0." + std::to_string(pick(40)) + "." + std::to_string(pick(250));
            line += " t=" + std::to_string(10 + i / 3600 % 10) + ":" + std::to_string(10 + i / 60 % 50) + ":" +
                    std::to_string(10 + i % 50) + " day=2025/12/" + std::to_string(10 + i / 2000);
            out << line << (i % 9 == 0 ? "\r\n" : "\n");
        }
    }
    int ahead = 0, compared = 0;
    for (int round = 0; round < 8; ++round) {
        // A first WHERE and single parentheses can run ahead; other queries
        // take the run's thread in both runs.
        const int n = 1 + pick(6);
        std::vector<QueryStatement> qs;
        int depth = 0;
        for (int i = 0; i < n; ++i) {
            const int rel = i == 0 && round % 4 != 3 ? 0 : pick(4);
            const int open = i < n - 1 && depth < 3 && pick(3) == 0 ? 1 : 0;
            int close = 0;
            if (i == n - 1)
                close = depth;
            else if (open == 0 && depth > 0 && pick(3) == 0)
                close = 1;
            depth += open - close;
            const char name[2] = {static_cast<char>('A' + pick(7)), 0};
            qs.push_back(Stmt(rel, name, 1, QOP_EQUAL, std::to_string(pick(2)), "", open, close,
                              pick(3) == 0 ? "kv2" : "kv"));
        }
        QueryDefinition q;
        q.rcount = round % 3 == 2 ? 3000 + pick(5000) : 0;
        q.statements = qs;
        q.source = "[FLE] " + log.string();
        // Every other round with an alert check, every other on two cores
        // (where the writers take turns on one thread).
        const bool alerts = round % 4 < 2;
        const Outcome serial = Run(q, 1, alerts);
        std::optional<apply_test::ScopedCores> cores;
        if (round % 2 == 1)
            cores.emplace(2);
        const Outcome piped = Run(q, 3, alerts);
        cores.reset();
        ASSERT_EQ(serial.rc, 0);
        ASSERT_EQ(piped.rc, 0);
        EXPECT_FALSE(serial.ahead);
        ahead += piped.ahead ? 1 : 0;
        EXPECT_EQ(piped.matched, serial.matched) << "round " << round;
        if (alerts) {
            EXPECT_GE(serial.alerts.size(), 3000u) << "round " << round;
            EXPECT_TRUE(piped.alerts == serial.alerts) << "round " << round << ": the alert check was called otherwise";
        }
        ASSERT_EQ(piped.files.size(), serial.files.size()) << "round " << round;
        for (const auto& [name, bytes] : serial.files) {
            ASSERT_TRUE(piped.files.count(name)) << name;
            EXPECT_TRUE(piped.files.at(name) == bytes) << "round " << round << ": " << name << " differs";
            ++compared;
        }
    }
    EXPECT_GE(ahead, 5);
    EXPECT_GT(compared, 8 * 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, QueryPipeline, ::testing::Values(1u, 99u, 2026u));

// Queries whose result may come from the line before stay on the run's thread:
// a parenthesis left open after a skipped statement, a first statement that
// is no WHERE, two parentheses opened at once.
TEST_F(QueryPipeline, QueriesThatReadTheLineBeforeStayOnTheRunsThread)
{
    const auto log = m_folder.path() / "alternate.log";
    {
        std::ofstream out(log, std::ios::binary);
        // A rare A, so that the lines after a batch begins would read what their
        // splitter evaluated last, not the line before.
        for (int i = 0; i < 80000; ++i)
            out << "x a=" << (i % 97 == 0) << " b=" << (i * 7919 % 13 % 2) << " c=" << (i % 5 == 0)
                << " t=10:00:00 day=2025/12/10\n";
    }
    const std::vector<std::vector<QueryStatement>> queries = {
        {Stmt(0, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1", "", 1, 0)},
        {Stmt(2, "A", 1, QOP_EQUAL, "1"), Stmt(1, "B", 1, QOP_EQUAL, "1")},
        {Stmt(0, "C", 1, QOP_EQUAL, "1"), Stmt(2, "A", 1, QOP_EQUAL, "1", "", 2, 1),
         Stmt(1, "B", 1, QOP_EQUAL, "1", "", 0, 1)},
    };
    for (size_t i = 0; i < queries.size(); ++i) {
        QueryDefinition q;
        q.statements = queries[i];
        q.source = "[FLE] " + log.string();
        const Outcome serial = Run(q, 1);
        const Outcome piped = Run(q, 3);
        ASSERT_EQ(piped.rc, 0);
        EXPECT_FALSE(piped.ahead) << "query " << i;
        EXPECT_EQ(piped.matched, serial.matched) << "query " << i;
        EXPECT_EQ(piped.files, serial.files) << "query " << i;
    }
}

// A message that a control byte cuts is kept as what comes before it, the
// mark "…" and a digest of the message as read on past the byte: apart from
// the same message whole and from one that differs after the byte, by a query
// on the run's thread and by one split ahead; in a list, the piece the byte
// cuts is marked.
TEST_F(QueryPipeline, ValuesCutAtAControlByteAreKeptMarked)
{
    const auto log = m_folder.path() / "escapes.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 30000; ++i) {
            const char* msgs[] = {"/pesc\x1b[31mred", "/pesc", "/pesc\x07" "bel", "p,q\x1bz"};
            out << "x a=1 msg=" << msgs[i % 4] << " t=10:00:00 day=2025/12/10\n";
        }
    }
    const std::string mark = "\xE2\x80\xA6";
    for (const char* logs : {"kv", "kv2"}) {
        SCOPED_TRACE(logs);
        QueryDefinition q;
        q.statements = {Stmt(0, "A", 1, QOP_EQUAL, "1", "", 0, 0, logs)};
        q.source = "[FLE] " + log.string();
        const Outcome serial = Run(q, 1);
        const Outcome piped = Run(q, 3);
        ASSERT_EQ(serial.rc, 0);
        ASSERT_EQ(piped.rc, 0);
        EXPECT_EQ(serial.matched.size(), 30000u);
        EXPECT_TRUE(piped.ahead);
        EXPECT_EQ(piped.files, serial.files);
        // The message's texts, in the order they first came.
        std::string texts;
        for (const auto& [name, bytes] : serial.files)
            if (name.size() > 4 && name.ends_with(".str") && bytes.find("/pesc") != std::string::npos)
                texts = bytes;
        // Each record without the digest after a mark.
        std::vector<std::string> records;
        std::set<std::string> whole;
        for (size_t at = 0; at < texts.size(); at += 1 + static_cast<unsigned char>(texts[at])) {
            const std::string record = texts.substr(at + 1, static_cast<unsigned char>(texts[at]));
            whole.insert(record);
            const size_t tail = CutDigestTailLength(record);
            records.push_back(tail == 0 ? record : record.substr(0, record.size() - tail) + mark);
        }
        const std::vector<std::string> expected =
            std::string(logs) == "kv2" ? std::vector<std::string>{"/pesc" + mark, "/pesc", "/pesc" + mark, "p", "q" + mark}
                                       : std::vector<std::string>{"/pesc" + mark, "/pesc", "/pesc" + mark, "p,q" + mark};
        EXPECT_EQ(records, expected);
        EXPECT_EQ(whole.size(), records.size());
    }
}

} // namespace
