// A line longer than 4 GiB in the middle of a log: 49 Syslog lines, one line
// of 5 GiB of NUL bytes (a hole of a sparse file, made with truncate in a
// temporary folder of the run's own and removed after it), 50 Syslog lines.
// The apply with every objective (the hit-line run and the capture), split on
// the loop's thread and pipelined, must count 100 lines, 99 matched and 1
// unmatched, list the line after the long one at its true offset (above
// 4 GiB) and read it back from there, in bounded memory: the peak resident
// memory (VmHWM) is printed after each apply and after the rows are read.
// Usage: long_line_apply [--gib N] [--folder PARENT]   (default 5 GiB, the system's temporary folder)

#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "common/logformat/FilterStore.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace apply_bench;

namespace {

// VmHWM of this process from /proc/self/status, in MiB.
double VmHwmMiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t gib = 5;
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--gib" && i + 1 < argc)
            gib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--folder" && i + 1 < argc)
            parent = argv[++i];
    }
    setCompileDate(2025, 12);
    bench_support::PrintRunHead("long_line_apply");
    const std::filesystem::path folder = bench_support::MakeRunFolder(parent, "long-line");
    const std::filesystem::path log = folder / "long.log";

    // 49 lines, the long line (a hole, then its line end), 50 lines.
    std::mt19937 rng(3);
    long clock = 0;
    std::string head, tail;
    for (int i = 0; i < 49; ++i)
        head += GenerateLine(rng, clock) + "\n";
    for (int i = 0; i < 50; ++i)
        tail += GenerateLine(rng, clock) + "\n";
    const uint64_t longBytes = gib << 30;
    {
        std::ofstream(log, std::ios::binary) << head;
    }
    std::filesystem::resize_file(log, head.size() + longBytes);
    {
        std::ofstream(log, std::ios::binary | std::ios::app) << "\n" << tail;
    }
    const uint64_t afterLong = head.size() + longBytes + 1;
    std::printf("log: %s, %.2f GiB (a line of %llu bytes after 49 lines; line 51 at 0x%llx)\n\n", log.c_str(),
                static_cast<double>(std::filesystem::file_size(log)) / (1 << 30),
                static_cast<unsigned long long>(longBytes + 1), static_cast<unsigned long long>(afterLong));

    OwnedFormat format;
    SyslogFormat(format);
    setCurrentFilterSource([&] { return static_cast<const FilterModel*>(&format.format); });

    bool ok = true;
    for (const bool serial : {true, false}) {
        const std::filesystem::path results = NewResultFolder(folder, serial ? "serial" : "piped");
        HitLineList list;
        CaptureSet capture;
        ApplyRequest req;
        req.mode = APPLY_FILTER;
        req.display = req.summary = req.dataMapping = req.graph = true;
        req.sourcePath = log.string();
        req.hitLines = &list;
        req.runId = list.CreateRun(MakeHitLineRunBase(results, "filter", nullptr));
        req.capture = &capture;
        req.serial = serial;
        ApplyControl control;
        ApplyCounters counters;
        const auto start = std::chrono::steady_clock::now();
        ApplyFilterEngine engine(req, control, counters);
        const bool ran = engine.Run();
        const double seconds = bench_support::Seconds(start);
        list.FlushRun(req.runId);
        std::printf("%-28s %s in %.2f s: %lld lines, %lld matched, %lld unmatched; VmHWM %.0f MiB\n",
                    serial ? "apply, split on the loop's thread" : "apply, pipelined split", ran ? "done" : "FAILED",
                    seconds, static_cast<long long>(counters.lines.load()),
                    static_cast<long long>(counters.matched.load()), static_cast<long long>(counters.unmatched.load()),
                    VmHwmMiB());
        ok = ok && ran && counters.lines == 100 && counters.matched == 99 && counters.unmatched == 1;

        // The rows as the list shows them: the long line cut, the one after it at its true offset.
        list.SelectRun(req.runId);
        list.ShowLineSet(kAllSet);
        list.FillCache(0, 99);
        CachedRow longRow, after;
        int64_t number = 0;
        uint64_t offset = 0;
        const bool read = list.GetRow(49, longRow) && list.GetRow(50, after) &&
                          ParseHitLineRecord(after.record, number, offset);
        std::printf("  row 50: %lld bytes, %zu shown; row 51: line %lld at 0x%llx, %s; VmHWM %.0f MiB\n",
                    static_cast<long long>(longRow.length), longRow.text.size(), static_cast<long long>(number),
                    static_cast<unsigned long long>(offset),
                    read && after.text == tail.substr(0, tail.find('\n') + 1) ? "text as in the file" : "TEXT WRONG",
                    VmHwmMiB());
        ok = ok && read && offset == afterLong && after.text == tail.substr(0, tail.find('\n') + 1) &&
             static_cast<uint64_t>(longRow.length) == longBytes + 1;
        capture.Clear();
    }
    std::filesystem::remove_all(folder);
    std::printf("\n%s\n", ok ? "counts, offsets and texts as expected" : "UNEXPECTED RESULTS");
    return ok ? 0 : 1;
}
