// Query throughput: WHERE Host = [value file of 10,000 hosts] AND ( Program
// CONTAINS sshd OR Message CONTAINS failed ) over one million generated Syslog
// lines (about 100 MB), run by QueryRunner as the run window's worker runs
// it, with the hit-line run and the capture written; once with one log
// format and once with the second and third statements on a second format.
// In the same run, awk, lnav (its SQL on syslog_log) and DuckDB (its SQL over
// the lines, words cut by a regular expression, bench/peers, with as many
// threads as the run has cores) count the same selection; the counts are
// compared. Every side runs the same way: a process of its own each time,
// --repeat times (3) in turn with the others, the median printed.
// Usage: query_throughput [--lines N] [--file PATH] [--keep] [--results FOLDER] [--repeat N] [--no-lnav]
//                         [--no-duckdb] [--keep-results]   (the runs' files are kept, and their folders printed)

#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/DuckDbPeer.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/queries/QueryRunner.h"
#include "console/results/CaptureSet.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Owned {
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> fields;
    FieldDef& Add(const char* name, int fmt)
    {
        fields.push_back(std::make_unique<FieldDef>());
        FieldDef& f = *fields.back();
        std::snprintf(f.Name, sizeof f.Name, "%s", name);
        f.Format = fmt;
        if (fields.size() > 1)
            fields[fields.size() - 2]->next = &f;
        format.head = fields.front().get();
        return f;
    }
};

// "Dec  1 00:00:01 web01 sshd[123]: Failed password ...": Host (word 4),
// Program (word 5) and Message (what follows ": ").
void SyslogFormat(Owned& o, const char* name)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "%s", name);
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& host = o.Add("Host", FF_VARIABLE_STRING);
    host.WordNumber = 4;
    host.BaseWordNum = 'b';
    host.WordCount = 1;
    FieldDef& program = o.Add("Program", FF_VARIABLE_STRING);
    program.WordNumber = 5;
    program.BaseWordNum = 'b';
    program.WordCount = 1;
    FieldDef& message = o.Add("Message", FF_VARIABLE_STRING);
    std::strcpy(message.Prefix, ": ");
}

using bench_support::ProgramRun;

long LastNumber(const std::string& text)
{
    long value = -1;
    size_t i = 0;
    while (i < text.size()) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            value = std::atol(text.substr(i, j - i).c_str());
            i = j;
        } else {
            ++i;
        }
    }
    return value;
}

QueryStatement Statement(int rel, const char* logs, const char* field, int op, std::string a, std::string b,
                         int open = 0, int close = 0)
{
    QueryStatement s;
    s.relationship = rel;
    s.equiptype = "(NoType)";
    s.logs = logs;
    s.field = field;
    s.op = op;
    s.operand1 = std::move(a);
    s.operand2 = std::move(b);
    s.opCount = open;
    s.cpCount = close;
    return s;
}

// The runs' files stay, to compare them between builds (--keep-results).
bool g_keepResults = false;

struct Outcome {
    double seconds = 0;
    int64_t lines = 0, matched = 0;
};

Outcome RunQuery(const std::filesystem::path& runFolder, const std::string& log, const std::string& hosts,
                 bool twoFormats, Owned& one, Owned& two)
{
    const auto folder = apply_bench::NewResultFolder(runFolder, "results");
    QueryDefinition q;
    q.source = "[FLE] " + log;
    const char* second = twoFormats ? "syslog2" : "syslog";
    q.statements = {Statement(0, "syslog", "Host", QOP_EQUAL, kDataFromFile, hosts),
                    Statement(1, second, "Program", QOP_CONTAINS, "sshd", "", 1, 0),
                    Statement(2, second, "Message", QOP_CONTAINS, "failed", "", 0, 1)};
    QueryRunOptions options;
    options.loadFormat = [&](const std::string& key) -> LogFormat* {
        if (key == "(NoType)->syslog")
            return copyFilter(&one.format);
        if (key == "(NoType)->syslog2")
            return copyFilter(&two.format);
        return nullptr;
    };
    HitLineList list;
    const int32_t run = list.CreateRun(MakeHitLineRunBase(folder, "query", nullptr));
    CaptureSet capture;
    capture.SetResultFolder(folder);
    QueryRunner runner(q, &list, &capture, run, options);
    const auto t0 = Clock::now();
    const int rc = runner.Run();
    list.FlushRun(run);
    Outcome o;
    o.seconds = bench_support::Seconds(t0);
    o.lines = runner.Counters().lines.load();
    o.matched = runner.Counters().matched.load();
    if (rc != 0)
        for (const std::string& m : runner.Messages())
            std::printf("run failed: %s\n", m.c_str());
    if (g_keepResults) {
        // Copied now: the run's list and capture remove their files as they go.
        const std::filesystem::path kept = folder.string() + "-kept";
        std::filesystem::copy(folder, kept, std::filesystem::copy_options::recursive);
        std::printf("files kept in %s\n", kept.string().c_str());
        return o;
    }
    capture.Clear();
    list.DeleteRun(run);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return o;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    apply_bench::LogOptions opts;
    bool lnav = true;
    bool duckdb = true;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (opts.Take(argc, argv, i))
            continue;
        if (a == "--no-lnav")
            lnav = false;
        else if (a == "--no-duckdb")
            duckdb = false;
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep-results")
            g_keepResults = true;
    }
    bench_support::PrintRunHead("query_throughput");
    // The run's files (results, the host list, lnav's home) go to a folder of its own.
    const std::filesystem::path runFolder = bench_support::MakeRunFolder(opts.results, "tess-query-bench");
    if (runFolder.empty())
        return 1;
    setCompileDate(2025, 12);
    opts.Prepare();
    // 10,000 hosts: the log's two busiest ones among made-up names.
    const std::string hosts = (runFolder / "hosts.txt").string();
    std::vector<std::string> hostNames;
    {
        std::ofstream out(hosts);
        for (int i = 0; i < 9998; ++i)
            hostNames.push_back("node-" + std::to_string(i) + ".example");
        hostNames.push_back("web01");
        hostNames.push_back("gateway");
        for (const std::string& h : hostNames)
            out << h << "\n";
    }
    const std::filesystem::path home = runFolder / "home";
    std::filesystem::create_directories(home);
    Owned one, two;
    SyslogFormat(one, "(NoType)->syslog");
    SyslogFormat(two, "(NoType)->syslog2");

    // The host list is awk's first file argument, read at the start and then skipped.
    const std::string awkProgram =
        "BEGIN { while ((getline h < ARGV[1]) > 0) hs[tolower(h)] = 1; ARGV[1] = \"\" } "
        "{ i = index($0, \": \"); m = tolower(substr($0, i + 2)) } "
        "(tolower($4) in hs) && (index(tolower($5), \"sshd\") || index(m, \"failed\")) { n++ } END { print n + 0 }";
    // The host list goes into lnav's table in chunks (one argument may not hold all of it).
    std::vector<std::string> lnavArgs = {"/usr/bin/lnav", "-n", "-c", ";CREATE TEMP TABLE hosts(h TEXT)"};
    for (size_t first = 0; first < hostNames.size(); first += 1000) {
        std::string values;
        for (size_t i = first; i < std::min(hostNames.size(), first + 1000); ++i)
            values += (values.empty() ? "('" : ",('") + hostNames[i] + "')";
        lnavArgs.push_back("-c");
        lnavArgs.push_back(";INSERT INTO hosts VALUES " + values);
    }
    lnavArgs.push_back("-c");
    lnavArgs.push_back(";SELECT count(*) FROM syslog_log WHERE lower(log_hostname) IN (SELECT h FROM hosts) "
                       "AND (log_procname LIKE '%sshd%' OR log_body LIKE '%failed%')");
    lnavArgs.push_back(opts.path);
    lnav = lnav && std::filesystem::exists("/usr/bin/lnav");

    // Every side in turn, each run a process of its own.
    struct Side {
        std::vector<double> seconds;
        long matched = -1;
        std::string why;
    };
    Side queries[2], awk, lnavSide, duck;
    Outcome ours[2];
    for (int round = 0; round < repeat; ++round) {
        for (int formats = 0; formats < 2; ++formats) {
            ours[formats] = bench_support::InChild<Outcome>([&] { return RunQuery(runFolder, opts.path, hosts, formats == 1, one, two); });
            queries[formats].seconds.push_back(ours[formats].seconds);
        }
        const ProgramRun a = bench_support::RunProgram({"/usr/bin/awk", awkProgram, hosts, opts.path}, home.string());
        if (a.seconds > 0) {
            awk.seconds.push_back(a.seconds);
            awk.matched = LastNumber(a.output);
        }
        if (lnav) {
            const ProgramRun l = bench_support::RunProgram(lnavArgs, home.string());
            if (l.seconds > 0) {
                lnavSide.seconds.push_back(l.seconds);
                lnavSide.matched = LastNumber(l.output);
            }
        }
        if (duckdb && duck.why.empty()) {
            const bench_support::PeerRun run = bench_support::RunDuckDb({"syslog-query", opts.path, hosts});
            double seconds = 0;
            long count = -1;
            if (!run.ran || std::sscanf(run.output.c_str(), "%lf %ld", &seconds, &count) != 2 || seconds <= 0) {
                duck.why = run.ran ? "unexpected output of the DuckDB script: DuckDB skipped" : run.why;
            } else {
                duck.seconds.push_back(seconds);
                duck.matched = count;
            }
        }
    }
    const uint64_t bytes = std::filesystem::file_size(opts.path);
    const double ourSeconds = Median(queries[0].seconds);
    const auto lines = static_cast<double>(ours[0].lines);
    for (int formats = 0; formats < 2; ++formats) {
        const Outcome& o = ours[formats];
        const double seconds = Median(queries[formats].seconds);
        std::printf("query, %d format(s): %ld lines (%.1f MB), %ld matched, %.3f s, %.0f lines/s\n", formats + 1,
                    static_cast<long>(o.lines), static_cast<double>(bytes) / 1e6, static_cast<long>(o.matched),
                    seconds, static_cast<double>(o.lines) / seconds);
    }
    auto peer = [&](const char* name, const Side& side) {
        const double seconds = Median(side.seconds);
        if (seconds <= 0)
            return;
        std::printf("%s: %ld matched, %.3f s, %.0f lines/s; its time / the query's (one format): %.2f; counts %s\n",
                    name, side.matched, seconds, lines / seconds, seconds / ourSeconds,
                    side.matched == ours[0].matched ? "equal" : "DIFFER");
    };
    peer("awk", awk);
    if (lnav)
        peer("lnav", lnavSide);
    else
        std::printf("lnav not run\n");
    if (!duck.why.empty())
        std::printf("%s\n", duck.why.c_str());
    else if (duckdb)
        peer(("DuckDB (" + std::to_string(bench_support::DuckDbThreads()) + " threads)").c_str(), duck);
    std::printf("(medians of %d runs in turn, each a process of its own; the query splits every line with the "
                "format, tests the three statements and writes the hit-line run and the capture; awk cuts every "
                "line at blanks and tests the words; lnav parses every line with its syslog format and runs its SQL; "
                "DuckDB reads the lines, cuts the words with a regular expression and runs its SQL; the peers write "
                "nothing but the count)\n",
                repeat);
    opts.Finish();
    std::error_code gone;
    if (!g_keepResults)
        std::filesystem::remove_all(runFolder, gone);
    return 0;
}
