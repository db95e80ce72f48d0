// End-to-end throughput of the capture analyzer over a generated capture
// file, in records per second and peak memory, each run in a child process of
// its own. It prints, first, the equal-work ratio of COUNT over one, two and
// three fields on the cores the run was given: the analyzer reads the
// capture, values already parsed into binary words, and DuckDB (through its
// Node package, bench/peers/install-duckdb.sh, with as many threads as this
// run has cores: SET threads) groups the same values already loaded in a
// table; the ratio is the analyzer's speed over DuckDB's, with the peak
// memory of both (DuckDB's during that GROUP BY, its loaded table included,
// and that of its whole run). Then LENGTH and SQUARE and COUNT of a text id;
// then how COUNT grows (the growth table): 1 M, 2 M, 10 M and 100 M records
// with 10 K, 1 M and 10 M distinct keys, time per record and peak memory,
// each beside the same count on one thread, and the threads the analyzer
// took; last `sort | uniq -c` and `datamash` over the same values written as
// text (unequal work: they also parse the text, as does DuckDB from the text
// file).
//
//   summary_throughput [--records N] [--rounds R] [--dir FOLDER] [--keep] [--no-peers]
//                      [--no-growth | --growth | --growth-step RECORDS DISTINCT] [--all-cores]
//   (each analyzer and DuckDB work, and each growth step, runs R times (3), the ways in turn; the median
//   is printed. --no-growth leaves the growth table out, --growth prints only it, --growth-step RECORDS
//   DISTINCT only that step of it (60000000 10000000: many records over keys that the first million still
//   shows as all different); --all-cores adds to it the counts on every core the run may use)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/DuckDbPeer.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/ResultSetFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVariableString = 0, kDecimal = 1, kAddress = 3;
constexpr int kDistinctTexts = 50'000;
constexpr int kDistinctAddresses = 65'536;

class BufferedFile {
public:
    explicit BufferedFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"))
    {
        if (m_file == nullptr) {
            std::perror(path.c_str());
            std::exit(1);
        }
        m_buffer.reserve(1 << 20);
    }
    ~BufferedFile()
    {
        Flush();
        if (std::fclose(m_file) != 0) {
            std::perror("close");
            std::exit(1);
        }
    }
    void Word(int32_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        const char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                           static_cast<char>(u >> 24)};
        Bytes(b, 4);
    }
    void Bytes(const char* p, size_t n)
    {
        m_buffer.append(p, n);
        if (m_buffer.size() >= (1 << 20))
            Flush();
    }
    void Text(const std::string& s) { Bytes(s.data(), s.size()); }

private:
    void Flush()
    {
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
            std::perror("write");
            std::exit(1);
        }
        m_buffer.clear();
    }
    std::FILE* m_file;
    std::string m_buffer;
};

std::string AddressText(uint32_t a)
{
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

// Writes the capture file VF1-1.bin (fields: a text id, an address, a status
// number), the text field's dictionary VF1-1_1.idx/.str, and (withText) the
// text files of the COUNT values: one address per line, address TAB status,
// and address TAB status TAB text.
void Generate(const fs::path& dir, int64_t records, bool withText)
{
    std::mt19937_64 random(42);
    std::vector<std::string> texts;
    for (int i = 0; i < kDistinctTexts; ++i)
        texts.push_back("/app/section" + std::to_string(i % 97) + "/item" + std::to_string(i) + ".html");
    std::vector<uint32_t> addresses;
    for (int i = 0; i < kDistinctAddresses; ++i)
        addresses.push_back(static_cast<uint32_t>(random()) | 0x01000000u);
    const int32_t statuses[] = {200, 200, 200, 200, 304, 404, 301, 500};

    {
        // Dictionary: ids in order of first appearance are 1..D in text order here.
        std::vector<int32_t> order(texts.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int32_t>(i);
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return texts[a] < texts[b]; });
        std::vector<int32_t> offsets(texts.size());
        BufferedFile str((dir / "VF1-1_1.str").string());
        int32_t offset = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            offsets[i] = offset;
            const char length = static_cast<char>(texts[i].size());
            str.Bytes(&length, 1);
            str.Text(texts[i]);
            offset += 1 + static_cast<int32_t>(texts[i].size());
        }
        const int64_t entries = static_cast<int64_t>(texts.size()) + 1;
        const int64_t size = (entries * 8 + 65535) / 65536 * 65536;
        std::vector<int32_t> a(static_cast<size_t>(size / 8), 0), b(static_cast<size_t>(size / 8), 0);
        b[0] = static_cast<int32_t>(size);
        for (size_t p = 0; p < order.size(); ++p) {
            a[static_cast<size_t>(order[p]) + 1] = static_cast<int32_t>(p + 1);
            b[p + 1] = offsets[static_cast<size_t>(order[p])];
        }
        BufferedFile idx((dir / "VF1-1_1.idx").string());
        for (size_t e = 0; e < a.size(); ++e) {
            idx.Word(a[e]);
            idx.Word(b[e]);
        }
    }

    BufferedFile capture((dir / "VF1-1.bin").string());
    std::unique_ptr<BufferedFile> one, two, three;
    if (withText) {
        one = std::make_unique<BufferedFile>((dir / "count1.txt").string());
        two = std::make_unique<BufferedFile>((dir / "count2.txt").string());
        three = std::make_unique<BufferedFile>((dir / "count3.txt").string());
    }
    capture.Word(3);
    capture.Word(kVariableString);
    capture.Word(kAddress);
    capture.Word(kDecimal);
    std::vector<std::string> addressTexts;
    for (uint32_t a : addresses)
        addressTexts.push_back(AddressText(a));
    int32_t time = 1'700'000'000;
    for (int64_t r = 0; r < records; ++r) {
        const uint64_t x = random();
        // Skewed choices: some values are far more frequent than others.
        const auto text = static_cast<int32_t>((x & 0xFFFF) * (x & 0xFFFF) % kDistinctTexts);
        const auto address = static_cast<size_t>(((x >> 16) & 0xFFFF) % kDistinctAddresses);
        const int32_t status = statuses[(x >> 40) & 7];
        if ((x >> 48 & 3) == 0)
            ++time;
        capture.Word(static_cast<int32_t>(r + 1));
        capture.Word(time);
        capture.Word(text + 1);
        capture.Word(static_cast<int32_t>(addresses[address]));
        capture.Word(status);
        if (!withText)
            continue;
        const std::string& at = addressTexts[address];
        one->Text(at);
        one->Bytes("\n", 1);
        two->Text(at);
        const std::string st = "\t" + std::to_string(status);
        two->Text(st);
        two->Bytes("\n", 1);
        three->Text(at);
        three->Text(st);
        three->Bytes("\t", 1);
        three->Text(texts[static_cast<size_t>(text)]);
        three->Bytes("\n", 1);
    }
}

using bench_support::Measure;
using bench_support::RunPipeline;

// Writes the capture VF2-1.bin of the growth runs: two decimal fields whose
// pairs come from `distinct` different pairs (the first field alone is as
// distinct), drawn uniformly.
void GenerateGrowth(const fs::path& path, int64_t records, int64_t distinct)
{
    std::mt19937_64 random(7);
    BufferedFile capture(path.string());
    capture.Word(2);
    capture.Word(kDecimal);
    capture.Word(kDecimal);
    for (int64_t r = 0; r < records; ++r) {
        const auto i = static_cast<uint32_t>(random() % static_cast<uint64_t>(distinct));
        capture.Word(static_cast<int32_t>(r + 1));
        capture.Word(1'700'000'000 + static_cast<int32_t>(r >> 10));
        capture.Word(static_cast<int32_t>(i * 0x9E3779B1u));  // a one-to-one scramble of i
        capture.Word(static_cast<int32_t>(i % 7));
    }
}

// A number this process's status gives after `field` (such as "VmHWM:"), 0
// when not known.
long OwnStatus(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, "%ld", &value) == 1)
            break;
    std::fclose(status);
    return value;
}

// This process's own peak resident memory in kB (VmHWM). The peak that wait4
// gives a child started by posix_spawn also counts its parent's, whose memory
// the child shares until it starts the program.
long OwnPeakKb() { return OwnStatus("VmHWM:"); }

// The child's side of RunAnalyzer: runs `function` over the columns of the
// capture at `path` on `threads` threads (0: as the analyzer chooses) and
// prints "nanoseconds written rows blocks ok peak-kB threads": the time from
// opening the capture to its result file written, whether it was written,
// the rows of the result file, the blocks counted on several threads,
// whether every record was counted, the process's peak resident memory, and
// its threads (the most that counted at once: the threads that count stay
// until the process ends).
int AnalyzeOne(const std::string& path, const std::string& function, const std::vector<int32_t>& columns,
               unsigned threads)
{
    const auto start = Clock::now();
    CaptureAnalyzer analyzer(path);
    TupleSpec tuple(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i)
        tuple.SetCaptureColumn(static_cast<int32_t>(i), columns[i]);
    tuple.SetFunctionName(function);
    TupleList tuples;
    tuples.AddTuple(tuple);
    analyzer.SetTuples(tuples);
    analyzer.SetThreads(threads);
    int64_t blocks = 0;  // blocks counted on several threads
    analyzer.SetBeforeBlock([&] { ++blocks; });
    std::atomic<int64_t> counter{0};
    analyzer.Run(&counter);
    const bool written = analyzer.WriteTupleResults();
    const double seconds = bench_support::Seconds(start);
    ResultSetFile result;
    result.Open(ResultSetFileName(path, 0), ResultSetKeyWords(function, static_cast<int32_t>(columns.size())));
    const bool all = counter.load() - 1 == analyzer.GetRecordCount();
    std::printf("%" PRId64 " %d %" PRId64 " %" PRId64 " %d %ld %ld\n", static_cast<int64_t>(seconds * 1e9),
                written ? 1 : 0, result.GetRecordCount(), blocks, all ? 1 : 0, OwnPeakKb(), OwnStatus("Threads:"));
    return 0;
}

// Runs one tuple over the capture in a process of its own (this program
// started again, so that the analyzer meets a fresh heap and its peak memory
// is its own, as in the console), on `threads` threads (0: as the analyzer
// chooses). `severalOut`, when given, takes the threads that counted at most
// (1 when one thread counted every block).
Measure RunAnalyzer(const std::string& path, const std::string& function, std::vector<int32_t> columns,
                    int64_t* rowsOut, unsigned threads = 0, long* severalOut = nullptr)
{
    std::vector<std::string> args = {"/proc/self/exe", "--analyze-one", path, function, std::to_string(threads)};
    for (const int32_t c : columns)
        args.push_back(std::to_string(c));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Measure m;
    *rowsOut = 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return m;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    if (rc != 0)
        return m;
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    int64_t nanoseconds = 0, blocks = 0;
    int written = 0, all = 0;
    long peakKb = 0, threadsRun = 1;
    const bool got = std::sscanf(output.c_str(), "%" SCNd64 " %d %" SCNd64 " %" SCNd64 " %d %ld %ld", &nanoseconds,
                                 &written, rowsOut, &blocks, &all, &peakKb, &threadsRun) == 7;
    m.seconds = static_cast<double>(nanoseconds) / 1e9;
    m.peakKb = peakKb > 0 ? peakKb : usage.ru_maxrss;
    m.ok = got && written == 1 && all == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (severalOut != nullptr)
        *severalOut = blocks > 0 ? threadsRun : 1;
    return m;
}

void Print(const char* label, const Measure& m, int64_t records, const std::string& note = "")
{
    std::printf("%-38s %8.3f s %12.0f records/s  peak %7.1f MB  %s%s\n", label, m.seconds,
                static_cast<double>(records) / m.seconds, static_cast<double>(m.peakKb) / 1024.0,
                m.ok ? "" : "FAILED ", note.c_str());
    std::fflush(stdout);
}

using bench_support::LoadAverage;

bool HasProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t colon = dirs.find(':', from);
        const std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    return false;
}

// The run of median time among `rounds` runs of `run`.
template <class Run>
Measure Median(int rounds, Run&& run)
{
    std::vector<Measure> all;
    for (int r = 0; r < rounds; ++r)
        all.push_back(run());
    std::sort(all.begin(), all.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    Measure m = all[all.size() / 2];
    for (const Measure& x : all)
        m.ok = m.ok && x.ok;
    return m;
}

struct DuckCount {
    double fromText = 0;
    int64_t groups = 0;
    double load = 0;
    double query = 0;
    long queryPeakKb = 0;    // during the GROUP BY over the loaded table (0: not known)
    long processPeakKb = 0;  // the whole run: Node, the text file's GROUP BY, the load, the GROUP BY
};

double Mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

// COUNT over one, two and three fields as records and distinct keys grow: the time
// per record should stay flat as records grow (across 2^20 records too, from
// which the analyzer may take threads), the peak memory grow with the
// distinct keys only. Each count as the analyzer chooses its threads, beside
// the same count on one thread (never to be beaten by the choice) and, with
// `allCores`, on every core the run may use.
// `onlyRecords` and `onlyDistinct` above 0 run that one step alone. Each
// count runs `rounds` times, the ways in turn; the run of median time is
// printed. With `keep` each step's capture gets a name of its own
// (VF<step>-1.bin) and stays.
bool Growth(const fs::path& dir, int rounds, bool keep, bool allCores, int64_t onlyRecords = 0,
            int64_t onlyDistinct = 0)
{
    std::vector<int64_t> recordSteps = {1'000'000, 2'000'000, 10'000'000, 100'000'000};
    std::vector<int64_t> distinctSteps = {10'000, 1'000'000, 10'000'000};
    if (onlyRecords > 0 && onlyDistinct > 0) {
        recordSteps = {onlyRecords};
        distinctSteps = {onlyDistinct};
    }
    const unsigned cores = bench_support::AffinityCores();
    std::printf("load average %s\n", LoadAverage().c_str());
    std::printf("%-15s %10s %9s %9s | %-17s %8s %8s %8s | %-9s %8s %8s %8s",
                "COUNT", "records", "distinct", "keys", "analyzer's choice", "seconds", "ns/rec", "peak MB",
                "1 thread", "seconds", "ns/rec", "peak MB");
    if (allCores)
        std::printf(" | %-9s %8s %8s %8s", (std::to_string(cores) + " threads").c_str(), "seconds", "ns/rec",
                    "peak MB");
    std::printf("\n");
    bool ok = true;
    int step = 0;
    std::vector<std::string> kept;
    for (const int64_t records : recordSteps) {
        fs::path path = dir / "VF2-1.bin";
        for (const int64_t distinct : distinctSteps) {
            if (distinct > records)
                continue;
            if (keep) {
                path = dir / ("VF" + std::to_string(++step + 1) + "-1.bin");  // VF1-1.bin is the main capture
                kept.push_back(path.string() + ": " + std::to_string(records) + " records, " +
                               std::to_string(distinct) + " distinct");
            }
            GenerateGrowth(path, records, distinct);
            // COUNT(a, b, a): keys of three words, as many as those of two.
            for (const std::vector<int32_t>& columns :
                 {std::vector<int32_t>{1}, std::vector<int32_t>{1, 2}, std::vector<int32_t>{1, 2, 1}}) {
                int64_t keys = 0;
                long several = 1, most = 1;  // threads that counted
                std::vector<Measure> chosen, one, all;
                for (int r = 0; r < rounds; ++r) {
                    chosen.push_back(RunAnalyzer(path.string(), "COUNT", columns, &keys, 0, &several));
                    most = std::max(most, several);
                    one.push_back(RunAnalyzer(path.string(), "COUNT", columns, &keys, 1));
                    if (allCores)
                        all.push_back(RunAnalyzer(path.string(), "COUNT", columns, &keys, cores));
                }
                auto median = [](const std::vector<Measure>& runs) {
                    return Median(static_cast<int>(runs.size()), [&, i = 0]() mutable { return runs[i++]; });
                };
                auto columnsOf = [&](const Measure& m) {
                    std::printf(" %8.3f %8.1f %8.1f", m.seconds, m.seconds * 1e9 / static_cast<double>(records),
                                static_cast<double>(m.peakKb) / 1024.0);
                    ok = ok && m.ok;
                };
                std::printf("%-15s %10" PRId64 " %9" PRId64 " %9" PRId64 " | %-17s",
                            columns.size() == 1   ? "COUNT(a)"
                            : columns.size() == 2 ? "COUNT(a, b)"
                                                  : "COUNT(a, b, a)",
                            records, distinct, keys,
                            most > 1 ? (std::to_string(most) + " threads").c_str() : "1 thread");
                const Measure c = median(chosen), o = median(one);
                columnsOf(c);
                std::printf(" | %-9s", "");
                columnsOf(o);
                if (allCores) {
                    std::printf(" | %-9s", "");
                    columnsOf(median(all));
                }
                std::printf("%s\n", c.ok && o.ok ? "" : "  FAILED");
                std::fflush(stdout);
            }
        }
        if (!keep) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
    std::printf("(median of %d runs each, the ways in turn; load average %s)\n", rounds, LoadAverage().c_str());
    for (const std::string& capture : kept)
        std::printf("kept %s\n", capture.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && !std::strcmp(argv[1], "--analyze-one")) {
        std::vector<int32_t> columns;
        for (int i = 5; i < argc; ++i)
            columns.push_back(std::atoi(argv[i]));
        return AnalyzeOne(argv[2], argv[3], columns, static_cast<unsigned>(std::atoi(argv[4])));
    }
    int64_t records = 10'000'000;
    std::string dirArg;
    bool keep = false, peers = true, growthOnly = false, withGrowth = true, allCores = false;
    int64_t stepRecords = 0, stepDistinct = 0;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--records") && i + 1 < argc)
            records = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dirArg = argv[++i];
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--no-peers"))
            peers = false;
        else if (!std::strcmp(argv[i], "--growth"))
            growthOnly = true;
        else if (!std::strcmp(argv[i], "--no-growth"))
            withGrowth = false;
        else if (!std::strcmp(argv[i], "--all-cores"))
            allCores = true;
        else if (!std::strcmp(argv[i], "--growth-step") && i + 2 < argc) {
            growthOnly = true;
            stepRecords = std::atoll(argv[++i]);
            stepDistinct = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--records N] [--rounds R] [--dir FOLDER] [--keep] [--no-peers]\n"
                         "       [--no-growth | --growth | --growth-step RECORDS DISTINCT] [--all-cores]\n",
                         argv[0]);
            return 2;
        }
    }
    if (growthOnly && !withGrowth) {
        std::fprintf(stderr, "%s: --no-growth leaves out what --growth asks for\n", argv[0]);
        return 2;
    }
    // The run works in a folder of its own inside --dir, removed afterwards unless --keep.
    const fs::path dir = bench_support::MakeRunFolder(dirArg, "tess-summary-bench");
    if (dir.empty())
        return 1;
    ::setenv("LC_ALL", "C", 1);  // the fastest setting for sort and datamash
    bench_support::PrintRunHead("summary_throughput");
    auto finish = [&](bool ok) {
        if (!keep) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        return ok ? 0 : 1;
    };

    if (growthOnly)
        return finish(Growth(dir, rounds, keep, allCores, stepRecords, stepDistinct));

    std::printf("generating %" PRId64 " records in %s\n", records, dir.c_str());
    auto start = Clock::now();
    Generate(dir, records, peers);
    std::printf("generated in %.1f s (capture %.0f MB)\n\n", bench_support::Seconds(start),
                static_cast<double>(fs::file_size(dir / "VF1-1.bin")) / 1e6);
    std::fflush(stdout);

    const std::string capture = (dir / "VF1-1.bin").string();
    const unsigned cores = bench_support::AffinityCores();
    bool ok = true;

    // ---- equal work: the analyzer over its capture, DuckDB over its loaded table
    // Each COUNT runs alternately with DuckDB's GROUP BY over the same values,
    // round by round, so that both meet the same load of the machine.
    struct Count {
        const char* over;
        std::vector<int32_t> columns;
    };
    const Count counts[] = {{"address", {2}}, {"address, status", {2, 3}}, {"address, status, text", {2, 3, 1}}};
    const std::string files[] = {(dir / "count1.txt").string(), (dir / "count2.txt").string(),
                                 (dir / "count3.txt").string()};
    std::string duckMissing = peers ? "" : "DuckDB skipped (--no-peers)";
    std::vector<Measure> ours;
    struct Line {
        int64_t keys = 0;
        Measure analyzer;
        bool withDuck = false;
        DuckCount duck;  // medians
    };
    std::vector<Line> lines;
    std::printf("Equal work on %u cores, DuckDB with %u threads (SET threads), load average %s\n", cores,
                bench_support::DuckDbThreads(), LoadAverage().c_str());
    for (size_t k = 0; k < std::size(counts); ++k) {
        Line line;
        std::vector<Measure> runs;
        std::vector<DuckCount> ducks;
        for (int r = 0; r < rounds; ++r) {
            runs.push_back(RunAnalyzer(capture, "COUNT", counts[k].columns, &line.keys));
            if (!duckMissing.empty())
                continue;
            const bench_support::PeerRun run = bench_support::RunDuckDb({"count", files[k], std::to_string(k + 1)});
            DuckCount d;
            const int fields = run.ran ? std::sscanf(run.output.c_str(), "%lf %" SCNd64 " %lf %lf %ld %ld", &d.fromText,
                                                     &d.groups, &d.load, &d.query, &d.queryPeakKb, &d.processPeakKb)
                                       : 0;
            if (fields < 4) {
                duckMissing = run.ran ? "unexpected output of the DuckDB script: DuckDB skipped" : run.why;
            } else {
                if (fields < 6 || d.processPeakKb <= 0)
                    d.processPeakKb = run.peakKb;
                ducks.push_back(d);
            }
        }
        line.analyzer = Median(static_cast<int>(runs.size()), [&, i = 0]() mutable { return runs[i++]; });
        ok = ok && line.analyzer.ok;
        ours.push_back(line.analyzer);
        if (duckMissing.empty() && !ducks.empty()) {
            line.withDuck = true;
            auto median = [&](auto DuckCount::*field) {
                std::vector<std::remove_reference_t<decltype(ducks[0].*field)>> v;
                for (const DuckCount& d : ducks)
                    v.push_back(d.*field);
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            line.duck.fromText = median(&DuckCount::fromText);
            line.duck.groups = ducks[0].groups;
            line.duck.query = median(&DuckCount::query);
            line.duck.queryPeakKb = median(&DuckCount::queryPeakKb);
            line.duck.processPeakKb = median(&DuckCount::processPeakKb);
            if (line.duck.groups != line.keys)
                std::printf("  (COUNT(%s): the analyzer wrote %" PRId64 " keys, DuckDB %" PRId64 " groups)\n",
                            counts[k].over, line.keys, line.duck.groups);
        }
        lines.push_back(line);
    }
    std::printf("%-24s %10s | %-8s %8s %8s | %-8s %8s %12s %12s %8s | %s\n", "COUNT over", "keys", "analyzer",
                "seconds", "peak MB", "DuckDB", "seconds", "query peak", "run peak MB", "text s",
                "analyzer's speed / DuckDB's");
    for (size_t k = 0; k < lines.size(); ++k) {
        const Line& l = lines[k];
        std::printf("%-24s %10" PRId64 " | %-8s %8.3f %8.1f | ", counts[k].over, l.keys, "", l.analyzer.seconds,
                    Mb(l.analyzer.peakKb));
        if (!l.withDuck) {
            std::printf("%-8s %8s %12s %12s %8s | %s%s\n", "", "-", "-", "-", "-", "-",
                        l.analyzer.ok ? "" : "  FAILED");
            continue;
        }
        char queryPeak[32] = "-";
        if (l.duck.queryPeakKb > 0)
            std::snprintf(queryPeak, sizeof queryPeak, "%.1f", Mb(l.duck.queryPeakKb));
        std::printf("%-8s %8.3f %12s %12.1f %8.3f | %.2f%s\n", "", l.duck.query, queryPeak,
                    Mb(l.duck.processPeakKb), l.duck.fromText, l.duck.query / l.analyzer.seconds,
                    l.analyzer.ok ? "" : "  FAILED");
    }
    std::printf("(median of %d runs each%s; load average %s.\n"
                " Both read values already parsed and group them; the analyzer also writes its result file.\n"
                " DuckDB's query peak is its process's peak during the GROUP BY over its loaded table, the table\n"
                " included; its run peak also covers the same GROUP BY from the text file and the load. DuckDB from\n"
                " the text file also parses the text: 'text s'.)\n",
                rounds, duckMissing.empty() ? ", the analyzer and DuckDB in turn" : "", LoadAverage().c_str());
    if (!duckMissing.empty())
        std::printf("%s\n", duckMissing.c_str());
    std::printf("\n");
    std::fflush(stdout);

    // ---- the other works of the analyzer
    struct Work {
        const char* label;
        const char* function;
        std::vector<int32_t> columns;
        const char* unit;
    };
    const Work works[] = {{"analyzer COUNT(text id)", "COUNT", {1}, "keys"},
                          {"analyzer LENGTH(text id)", "LENGTH", {1}, "rows"},
                          {"analyzer SQUARE(status)", "SQUARE", {3}, "rows"}};
    for (const Work& w : works) {
        int64_t rows = 0;
        const Measure m = Median(rounds, [&] { return RunAnalyzer(capture, w.function, w.columns, &rows); });
        Print(w.label, m, records, std::to_string(rows) + " " + w.unit);
        ok = ok && m.ok;
    }
    std::printf("(median of %d runs each; load average %s)\n\n", rounds, LoadAverage().c_str());

    // ---- how COUNT grows (a capture of its own per step; the text files stay for the peers below)
    if (withGrowth) {
        ok = Growth(dir, rounds, keep, allCores) && ok;
        std::printf("\n");
    }

    // ---- unequal work: tools that parse and sort the values' text
    if (!peers) {
        std::printf("sort, datamash skipped (--no-peers)\n");
    } else {
        const std::string one = files[0], two = files[1];
        const Measure sort1 = RunPipeline({{"sort"}, {"uniq", "-c"}}, one);
        Print("sort | uniq -c (address)", sort1, records);
        const Measure sort2 = RunPipeline({{"sort"}, {"uniq", "-c"}}, two);
        Print("sort | uniq -c (address, status)", sort2, records);
        Measure dm1, dm2;
        if (HasProgram("datamash")) {
            dm1 = RunPipeline({{"datamash", "-s", "-g", "1", "count", "1"}}, one);
            Print("datamash -s -g 1 count 1", dm1, records);
            dm2 = RunPipeline({{"datamash", "-s", "-g", "1,2", "count", "1"}}, two);
            Print("datamash -s -g 1,2 count 1", dm2, records);
        } else {
            std::printf("datamash not installed: comparison skipped\n");
        }
        std::printf("\nUnequal work: sort | uniq -c and datamash parse and sort the text of the values, the "
                    "analyzer reads them parsed from the capture and hashes them.\n");
        std::printf("COUNT(address): sort|uniq -c's time / the analyzer's = %.1f", sort1.seconds / ours[0].seconds);
        if (dm1.ok)
            std::printf(", datamash's = %.1f", dm1.seconds / ours[0].seconds);
        std::printf("\nCOUNT(address, status): sort|uniq -c's time / the analyzer's = %.1f",
                    sort2.seconds / ours[1].seconds);
        if (dm2.ok)
            std::printf(", datamash's = %.1f", dm2.seconds / ours[1].seconds);
        std::printf("\n");
    }
    return finish(ok);
}
