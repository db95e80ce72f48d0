// A job that filters a generated Syslog log and counts its lines by host
// (Apply Filter, then Generate Summary), timed next to
// `awk '{print $4}' | sort | uniq -c` over the same log; the counts are compared.
//
//   job_throughput [--lines N] [--file PATH] [--keep] [--results FOLDER]

#include "bench/apply/SyslogBenchLog.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/Prompt.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobSummary.h"
#include "console/results/DictionaryReader.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::map<std::string, long> AwkCounts(const std::string& log)
{
    std::map<std::string, long> counts;
    const std::string command = "awk '{print $4}' '" + log + "' | sort | uniq -c";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return counts;
    char host[256];
    long n = 0;
    while (std::fscanf(p, "%ld %255s", &n, host) == 2)
        counts[host] = n;
    ::pclose(p);
    return counts;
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
    options.path = (fs::temp_directory_path() / ("tessaron_job_bench_" + std::to_string(::getpid()) + ".log")).string();
    for (int i = 1; i < argc; ++i)
        if (!options.Take(argc, argv, i)) {
            std::fprintf(stderr, "usage: %s [--lines N] [--file PATH] [--keep] [--results FOLDER]\n", argv[0]);
            return 2;
        }
    const double megabytes = options.Prepare();
    const fs::path results = apply_bench::NewResultFolder(options.results, "tessaron-job-bench");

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

    std::printf("log: %s, %.1f MB, %ld lines\n\n", options.path.c_str(), megabytes, options.lines);
    auto start = std::chrono::steady_clock::now();
    engine.RunJob("bench", "", "", nullptr);
    engine.WaitForJob("bench");
    const double job = Seconds(start);
    start = std::chrono::steady_clock::now();
    const auto awk = AwkCounts(options.path);
    const double shell = Seconds(start);
    const auto ours = SummaryCounts(results);
    long lines = 0;
    for (const auto& [host, n] : awk)
        lines += n;
    std::printf("%-40s %7.3f s  %10.0f lines/s\n", "job: Apply Filter + Generate Summary", job, lines / job);
    std::printf("%-40s %7.3f s  %10.0f lines/s\n", "awk '{print $4}' | sort | uniq -c", shell, lines / shell);
    if (!failure.empty())
        std::printf("\nthe job failed: %s\n", failure.c_str());
    std::printf("\njob is %.1f times faster than awk | sort | uniq -c; counts by host %s (%zu hosts)\n", shell / job,
                ours == awk ? "agree" : "DIFFER", awk.size());
    std::error_code ec;
    fs::remove_all(results, ec);
    if (!options.keep && options.generate)
        fs::remove(options.path, ec);
    return ours == awk ? 0 : 1;
}
