// Query throughput: WHERE Host = [value file of 10,000 hosts] AND ( Program
// CONTAINS sshd OR Message CONTAINS failed ) over one million generated Syslog
// lines (about 100 MB), run by QueryRunner as the run window's worker runs
// it, with the hit-line run and the capture written; once with one log
// format and once with the second and third statements on a second format.
// In the same run, awk, lnav (its SQL on syslog_log) and DuckDB (its SQL over
// the lines, words cut by a regular expression, bench/peers) count the same
// selection; the counts are compared.
// Usage: query_throughput [--lines N] [--file PATH] [--keep] [--no-lnav] [--no-duckdb]

#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/DuckDbPeer.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/queries/QueryRunner.h"
#include "console/results/CaptureSet.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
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

ProgramRun RunProgram(std::vector<std::string> args)
{
    const std::filesystem::path homeFolder = std::filesystem::temp_directory_path() / "tess-query-bench-home";
    std::error_code made;
    std::filesystem::create_directories(homeFolder, made);
    return bench_support::RunProgram(std::move(args), homeFolder.string());
}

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

struct Outcome {
    double seconds = 0;
    int64_t lines = 0, matched = 0;
};

Outcome RunQuery(const std::string& log, const std::string& hosts, bool twoFormats, Owned& one, Owned& two)
{
    const auto folder = apply_bench::NewResultFolder(std::filesystem::temp_directory_path(), "tess-query-bench");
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
    capture.Clear();
    list.DeleteRun(run);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    apply_bench::LogOptions opts;
    bool lnav = true;
    bool duckdb = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lines" && i + 1 < argc)
            opts.lines = std::atol(argv[++i]);
        else if (a == "--file" && i + 1 < argc)
            opts.path = argv[++i];
        else if (a == "--keep")
            opts.keep = true;
        else if (a == "--no-lnav")
            lnav = false;
        else if (a == "--no-duckdb")
            duckdb = false;
    }
    const bool generated = !std::filesystem::exists(opts.path);
    if (generated) {
        std::printf("writing %ld Syslog lines to %s\n", opts.lines, opts.path.c_str());
        apply_bench::WriteLog(opts.path, opts.lines);
    }
    // 10,000 hosts: the log's two busiest ones among made-up names.
    const std::string hosts = (std::filesystem::temp_directory_path() / "tess-query-bench-hosts.txt").string();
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
    Owned one, two;
    SyslogFormat(one, "(NoType)->syslog");
    SyslogFormat(two, "(NoType)->syslog2");

    const uint64_t bytes = std::filesystem::file_size(opts.path);
    Outcome best[2];
    for (int formats = 0; formats < 2; ++formats) {
        for (int repeat = 0; repeat < 3; ++repeat) {
            const Outcome o = RunQuery(opts.path, hosts, formats == 1, one, two);
            if (repeat == 0 || o.seconds < best[formats].seconds)
                best[formats] = o;
        }
        const Outcome& o = best[formats];
        std::printf("query, %d format(s): %ld lines (%.1f MB), %ld matched, %.3f s, %.0f lines/s\n", formats + 1,
                    static_cast<long>(o.lines), static_cast<double>(bytes) / 1e6, static_cast<long>(o.matched),
                    o.seconds, static_cast<double>(o.lines) / o.seconds);
    }

    const std::string awkProgram =
        "BEGIN { while ((getline h < \"" + hosts + "\") > 0) hs[tolower(h)] = 1 } "
        "{ i = index($0, \": \"); m = tolower(substr($0, i + 2)) } "
        "(tolower($4) in hs) && (index(tolower($5), \"sshd\") || index(m, \"failed\")) { n++ } END { print n + 0 }";
    const ProgramRun awk = RunProgram({"/usr/bin/awk", awkProgram, opts.path});
    if (awk.seconds > 0)
        std::printf("awk: %ld matched, %.3f s, %.0f lines/s; query is %.1f times faster; counts %s\n",
                    LastNumber(awk.output), awk.seconds, static_cast<double>(best[0].lines) / awk.seconds,
                    awk.seconds / best[0].seconds, LastNumber(awk.output) == best[0].matched ? "equal" : "DIFFER");
    if (lnav && std::filesystem::exists("/usr/bin/lnav")) {
        // The host list goes into a table in chunks (one argument may not hold all of it).
        std::vector<std::string> args = {"/usr/bin/lnav", "-n", "-c", ";CREATE TEMP TABLE hosts(h TEXT)"};
        for (size_t first = 0; first < hostNames.size(); first += 1000) {
            std::string values;
            for (size_t i = first; i < std::min(hostNames.size(), first + 1000); ++i)
                values += (values.empty() ? "('" : ",('") + hostNames[i] + "')";
            args.push_back("-c");
            args.push_back(";INSERT INTO hosts VALUES " + values);
        }
        args.push_back("-c");
        args.push_back(";SELECT count(*) FROM syslog_log WHERE lower(log_hostname) IN (SELECT h FROM hosts) "
                       "AND (log_procname LIKE '%sshd%' OR log_body LIKE '%failed%')");
        args.push_back(opts.path);
        const ProgramRun l = RunProgram(args);
        if (l.seconds > 0)
            std::printf("lnav: %ld matched, %.3f s, %.0f lines/s; query is %.1f times faster; counts %s\n",
                        LastNumber(l.output), l.seconds, static_cast<double>(best[0].lines) / l.seconds,
                        l.seconds / best[0].seconds, LastNumber(l.output) == best[0].matched ? "equal" : "DIFFER");
        else
            std::printf("lnav could not be run\n");
    }
    if (duckdb) {
        const bench_support::PeerRun run = bench_support::RunDuckDb({"syslog-query", opts.path, hosts});
        double seconds = 0;
        long count = -1;
        if (!run.ran || std::sscanf(run.output.c_str(), "%lf %ld", &seconds, &count) != 2 || seconds <= 0)
            std::printf("%s\n", run.ran ? "unexpected output of the DuckDB script: DuckDB skipped" : run.why.c_str());
        else
            std::printf("DuckDB: %ld matched, %.3f s, %.0f lines/s; query is %.1f times faster; counts %s\n", count,
                        seconds, static_cast<double>(best[0].lines) / seconds, seconds / best[0].seconds,
                        count == best[0].matched ? "equal" : "DIFFER");
    }
    std::printf("peak memory %.1f MiB\n", bench_support::PeakMiB());
    std::remove(hosts.c_str());
    std::error_code gone;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "tess-query-bench-home", gone);
    if (generated && !opts.keep)
        std::remove(opts.path.c_str());
    return 0;
}
