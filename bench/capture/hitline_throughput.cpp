// Hit-line runs end to end: an analysis loop writing a 10-million-line run
// (ReadFileLine, three field marks, WriteHitLine), then the list reading it
// back: random cache fills, line-number seeks, a full text search and the
// save of the matched lines.
//
// Usage: hitline_throughput [lines]   (default 10000000)

#include "console/logs/HitLineList.h"
#include "console/logs/ReadFileLine.h"

#include "BenchSupport.h"

#include <cstdio>
#include <random>
#include <string>

// Writes a synthetic sshd log, records it as one run in a single HitLineList, then times several
// kinds of reads on that run. The line count from the write loop bounds the random rows and line
// numbers that follow. The shown line set carries over between phases, so their order matters: the
// seeks stay on the matched set until the search switches back to all lines.
int main(int argc, char** argv)
{
    bench_support::PrintRunHead("hitline_throughput");
    const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    capture_bench::Scratch scratch;
    const auto log = scratch.path() / "source.log";
    {
        std::FILE* out = std::fopen(log.c_str(), "wb");
        for (long long i = 1; i <= lines; ++i)
            std::fprintf(out, "Jan 12 10:%02lld:%02lld host%lld sshd[%lld]: Accepted key for user%lld from 10.0.%lld.%lld\n",
                         i / 60 % 60, i % 60, i % 17, i % 9973, i % 101, i % 255, i % 253);
        std::fclose(out);
    }
    const double sourceMiB = static_cast<double>(std::filesystem::file_size(log)) / 1048576.0;

    HitLineList list;
    const int32_t run = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
    std::FILE* f = std::fopen(log.c_str(), "rb");
    list.SetSourceFile(f, run);
    auto start = std::chrono::steady_clock::now();
    std::string text;
    int64_t n = 0;
    while (const int64_t len = ReadFileLine(f, text)) {
        ++n;
        const bool matched = n % 3 != 0;
        if (matched) {
            list.AddFieldMark(0, 15, 0, run);
            list.AddFieldMark(16, 6, 1, run);
            list.AddFieldMark(23, 4, 2, run);
        }
        list.WriteHitLine(len, matched, run);
    }
    // Flushing comes before the clock is read and the tmp folder is measured, so both figures
    // include it.
    list.FlushRun(run);
    double s = capture_bench::Seconds(start);
    const double runMiB = static_cast<double>(scratch.BytesIn(scratch.path() / "tmp")) / 1048576.0;
    std::printf("write   %lld lines (%.0f MiB source) in %.2f s: %.0f lines/s, run files %.0f MiB\n",
                static_cast<long long>(n), sourceMiB, s, static_cast<double>(n) / s, runMiB);

    list.SelectRun(run);
    list.UpdateStatus(false);
    std::mt19937_64 rng(1);
    const int fills = 500;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < fills; ++i) {
        // Both ends count, hence 61 rows; a row near the end asks past the last one. The modulo
        // needs n above 0.
        const int64_t row = static_cast<int64_t>(rng() % static_cast<uint64_t>(n));
        list.FillCache(row, row + 60);
    }
    s = capture_bench::Seconds(start);
    std::printf("fill    %d random pages of 61 rows (all set): %.3f ms each\n", fills, 1000.0 * s / fills);

    list.ShowLineSet(kMatchedSet);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < fills; ++i) {
        // The matched set has fewer rows than n, so the bound has to come from the list.
        const int64_t rows = list.ListRowCount();
        const int64_t row = static_cast<int64_t>(rng() % static_cast<uint64_t>(rows));
        list.FillCache(row, row + 60);
    }
    s = capture_bench::Seconds(start);
    std::printf("fill    %d random pages of 61 rows (matched set): %.3f ms each\n", fills, 1000.0 * s / fills);

    start = std::chrono::steady_clock::now();
    const int seeks = 50;
    // Adding 1 turns 0..n-1 into line numbers 1..n; about a third of these belong to unmatched
    // lines.
    for (int i = 0; i < seeks; ++i)
        list.SeekLine(static_cast<int64_t>(rng() % static_cast<uint64_t>(n)) + 1);
    s = capture_bench::Seconds(start);
    std::printf("seek    %d line numbers (matched set): %.2f ms each\n", seeks, 1000.0 * s / seeks);

    list.ShowLineSet(kAllSet);
    start = std::chrono::steady_clock::now();
    // No generated line holds this text, so the search cannot stop early at a hit.
    const int64_t end = list.FindTextForward("no such text", kSearchSentence, true);
    s = capture_bench::Seconds(start);
    std::printf("search  %lld rows without a hit in %.2f s: %.0f rows/s\n", static_cast<long long>(end), s,
                static_cast<double>(end) / s);

    start = std::chrono::steady_clock::now();
    list.SaveLines(scratch.path() / "saved.txt", run);
    s = capture_bench::Seconds(start);
    std::printf("save    %lld matched lines in %.2f s: %.0f lines/s\n", static_cast<long long>(list.Progress()), s,
                static_cast<double>(list.Progress()) / s);
    std::printf("peak    %.1f MiB\n", capture_bench::PeakMiB());
    return 0;
}
