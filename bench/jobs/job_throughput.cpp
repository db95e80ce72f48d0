// A job that filters a generated Syslog log and counts its lines by host
// (Apply Filter, then Generate Summary), timed next to awk counting the
// hosts in a hash table, `awk '{c[$4]++}'` (the fair peer: it counts, as the
// summary does, without sorting the lines), and next to
// `awk '{print $4}' | sort | uniq -c`; the counts are compared. The sides
// take turns, --repeat times (3), and the medians are printed.
//
//   job_throughput [--lines N] [--file PATH] [--keep] [--results FOLDER] [--repeat N]

#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobSummary.h"
#include "console/results/DictionaryReader.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench_support::Seconds;

// Lines per host of `log` counted by awk `program` (printing "count host"
// lines), piped through `after` (argument vectors, no shell); its time.
double AwkCounts(const std::string& log, const std::string& program, const std::vector<std::vector<std::string>>& after,
                 const fs::path& output, std::map<std::string, long>& counts)
{
    std::vector<std::vector<std::string>> stages = {{"awk", program}};
    stages.insert(stages.end(), after.begin(), after.end());
    const bench_support::Measure m = bench_support::RunPipeline(stages, log, output.string());
    counts.clear();
    std::ifstream in(output);
    std::string host;
    long n = 0;
    while (in >> n >> host)
        counts[host] = n;
    return m.ok ? m.seconds : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The host counts of the job's saved summary, read from its result and dictionary files.
std::map<std::string, long> SummaryCounts(const fs::path& results)
{
    std::map<std::string, long> counts;
    for (auto& e : fs::directory_iterator(results / "Summaries")) {
        GodNode sum;
        if (!god_load((e.path() / "sum.gcf").string(), sum))
            continue;
        const int32_t column = sum["field_param"][static_cast<int32_t>(sum["tuple_list"][0]["fields_idx"][0].int_value())]["field_ID"].int_value();
        DictionaryReader dict;
        dict.Open((e.path() / ("1_" + std::to_string(column) + "_x")).string(), true);
        std::ifstream in(e.path() / "1_0_x.bin", std::ios::binary);
        int32_t record[4];
        while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
            std::string_view text;
            if (dict.ReadText(record[0], text))
                counts[std::string(text)] += record[1];
        }
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv)
{
    apply_bench::LogOptions options;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (options.Take(argc, argv, i))
            continue;
        if (std::string(argv[i]) == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        std::fprintf(stderr, "usage: %s [--lines N] [--file PATH] [--keep] [--results FOLDER] [--repeat N]\n", argv[0]);
        return 2;
    }
    bench_support::PrintRunHead("job_throughput");
    // The run's files (the results of each job, the peers' outputs) go to a folder of its own.
    const fs::path runFolder = bench_support::MakeRunFolder(options.results, "tessaron-job-bench");
    if (runFolder.empty())
        return 1;
    setCompileDate(2025, 12);
    const double megabytes = options.Prepare();

    g_god.set_right("superusers", 2);
    g_god.set_user("superusers");
    ScriptedPrompt prompt;
    installPrompt(&prompt);
    apply_bench::OwnedFormat format;
    apply_bench::SyslogFormat(format);
    saveFilter(&format.format);
    int32_t hostIndex = -1;
    if (auto fields = JobSummaryFields(format.format.Name))
        for (size_t i = 0; i < fields->size(); ++i)
            if ((*fields)[i].name == "Host")
                hostIndex = static_cast<int32_t>(i);
    GodNode& def = g_god["process"]["Summary_List"]["by host"];
    def["src_type"].set_int(3);
    def["filter_name"].set_str(format.format.Name);
    GodNode& tuple = def["tuple_list"].push_back();
    tuple["function_name"].set_str("COUNT");
    tuple["fields_idx"].push_back().set_int(hostIndex);

    InstallDefaultJobStepServices();  // the data mapping of the summary, as in the console
    JobEngine engine;
    engine.CreateJob("bench", "", true, false);
    engine.AddSubJob("bench", SUBJOB_APPLY_FILTER, format.format.Name, {"FILE", options.path});
    engine.AddSubJob("bench", SUBJOB_GENERATE_SUMMARY, "by host", {});
    std::string failure;
    JobServices().history = [&](int action, const std::string&, const std::string& item, const std::string& why) {
        if (action == 28)
            failure = item + ": " + why;
    };

    std::printf("log: %s, %.1f MB\n\n", options.path.c_str(), megabytes);
    // The job and its peers take turns.
    std::vector<double> jobs, hashes, sorts;
    std::map<std::string, long> ours, hashed, sorted;
    bool agree = true;
    for (int round = 0; round < repeat; ++round) {
        const fs::path results = apply_bench::NewResultFolder(runFolder, "results");
        auto start = std::chrono::steady_clock::now();
        engine.RunJob("bench", "", "", nullptr);
        engine.WaitForJob("bench");
        jobs.push_back(Seconds(start));
        ours = SummaryCounts(results);
        std::error_code ec;
        fs::remove_all(results, ec);
        hashes.push_back(AwkCounts(options.path, "{ c[$4]++ } END { for (h in c) print c[h], h }", {},
                                   runFolder / "hash.txt", hashed));
        sorts.push_back(
            AwkCounts(options.path, "{ print $4 }", {{"sort"}, {"uniq", "-c"}}, runFolder / "sorted.txt", sorted));
        agree = agree && ours == hashed && ours == sorted;
    }
    long lines = 0;   // the lines of the log, as awk read them
    for (const auto& [host, n] : hashed)
        lines += n;
    const double job = Median(jobs), hash = Median(hashes), sort = Median(sorts);
    std::printf("%-44s %7.3f s  %10.0f lines/s\n", "job: Apply Filter + Generate Summary", job, lines / job);
    std::printf("%-44s %7.3f s  %10.0f lines/s\n", "awk '{c[$4]++}' (a hash count)", hash, lines / hash);
    std::printf("%-44s %7.3f s  %10.0f lines/s\n", "awk '{print $4}' | sort | uniq -c", sort, lines / sort);
    if (!failure.empty())
        std::printf("\nthe job failed: %s\n", failure.c_str());
    std::printf("\nawk's hash count's time / the job's: %.2f (the fair peer); awk | sort | uniq -c's: %.2f; "
                "counts by host %s (%zu hosts; medians of %d runs in turn)\n"
                "  (the job applies the ten-field format to every line, writes the hit-line run and the capture, "
                "counts the hosts of the capture and saves the summary; awk cuts every line at blanks and counts "
                "its fourth word, writing nothing but the counts)\n",
                hash / job, sort / job, agree ? "agree" : "DIFFER", hashed.size(), repeat);
    options.Finish();
    std::error_code ec;
    fs::remove_all(runFolder, ec);
    return agree ? 0 : 1;
}
