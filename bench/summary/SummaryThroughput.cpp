// End-to-end throughput of the capture analyzer over a generated capture
// file: COUNT over one and two fields, LENGTH and SQUARE, in records per
// second and peak memory, each in a child process of its own. COUNT is
// compared in the same run with `sort | uniq -c` and `datamash` over the same
// values written as text.
//
//   summary_throughput [--records N] [--dir FOLDER] [--keep]

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/support/BenchSupport.h"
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
// number), the text field's dictionary VF1-1_1.idx/.str, and the text files
// of the COUNT values: one address per line, and address TAB status.
void Generate(const fs::path& dir, int64_t records)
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
    BufferedFile one((dir / "count1.txt").string());
    BufferedFile two((dir / "count2.txt").string());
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
        const std::string& at = addressTexts[address];
        one.Text(at);
        one.Bytes("\n", 1);
        two.Text(at);
        const std::string st = "\t" + std::to_string(status) + "\n";
        two.Text(st);
    }
}

struct Measure {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs one tuple over the capture in a child process.
Measure RunAnalyzer(const fs::path& dir, const std::string& function, std::vector<int32_t> columns,
                    int64_t* rowsOut)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const auto start = Clock::now();
        const std::string path = (dir / "VF1-1.bin").string();
        CaptureAnalyzer analyzer(path);
        TupleSpec tuple(static_cast<int32_t>(columns.size()));
        for (size_t i = 0; i < columns.size(); ++i)
            tuple.SetCaptureColumn(static_cast<int32_t>(i), columns[i]);
        tuple.SetFunctionName(function);
        TupleList tuples;
        tuples.AddTuple(tuple);
        analyzer.SetTuples(tuples);
        std::atomic<int64_t> counter{0};
        analyzer.Run(&counter);
        const bool written = analyzer.WriteTupleResults();
        const double seconds = bench_support::Seconds(start);
        ResultSetFile result;
        result.Open(ResultSetFileName(path, 0), ResultSetKeyWords(function, static_cast<int32_t>(columns.size())));
        const int64_t report[3] = {static_cast<int64_t>(seconds * 1e9), written ? 1 : 0, result.GetRecordCount()};
        if (::write(fds[1], report, sizeof report) != sizeof report)
            _exit(1);
        _exit(counter.load() - 1 == analyzer.GetRecordCount() ? 0 : 2);
    }
    ::close(fds[1]);
    int64_t report[3] = {};
    const bool got = ::read(fds[0], report, sizeof report) == sizeof report;
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = static_cast<double>(report[0]) / 1e9;
    m.peakKb = usage.ru_maxrss;
    m.ok = got && report[1] == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    *rowsOut = report[2];
    return m;
}

// Runs a pipeline of programs (argument vectors, no shell) from `input` to
// /dev/null; the peak memory is the largest of its processes.
Measure RunPipeline(const std::vector<std::vector<std::string>>& stages, const std::string& input)
{
    const auto start = Clock::now();
    int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<pid_t> pids;
    bool ok = in >= 0 && devnull >= 0;
    for (size_t s = 0; ok && s < stages.size(); ++s) {
        int fds[2] = {-1, -1};
        const bool last = s + 1 == stages.size();
        if (!last && ::pipe2(fds, O_CLOEXEC) != 0)
            std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, last ? devnull : fds[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : stages[s])
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        ok = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in);
        if (!last) {
            ::close(fds[1]);
            in = fds[0];
        }
        if (ok)
            pids.push_back(pid);
    }
    ::close(devnull);
    Measure m;
    m.ok = ok;
    for (pid_t pid : pids) {
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        m.peakKb = std::max(m.peakKb, usage.ru_maxrss);
        m.ok = m.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    m.seconds = bench_support::Seconds(start);
    return m;
}

void Print(const char* label, const Measure& m, int64_t records, const std::string& note = "")
{
    std::printf("%-34s %8.3f s %12.0f records/s  peak %7.1f MB  %s%s\n", label, m.seconds,
                static_cast<double>(records) / m.seconds, static_cast<double>(m.peakKb) / 1024.0,
                m.ok ? "" : "FAILED ", note.c_str());
    std::fflush(stdout);
}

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

}  // namespace

int main(int argc, char** argv)
{
    int64_t records = 10'000'000;
    std::string dirArg;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--records") && i + 1 < argc)
            records = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dirArg = argv[++i];
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--records N] [--dir FOLDER] [--keep]\n", argv[0]);
            return 2;
        }
    }
    fs::path dir;
    if (dirArg.empty()) {
        std::string pattern = (fs::temp_directory_path() / "tess-summary-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return 1;
        dir = pattern;
    } else {
        dir = dirArg;
        fs::create_directories(dir);
    }
    ::setenv("LC_ALL", "C", 1);  // the fastest setting for sort and datamash

    std::printf("generating %" PRId64 " records in %s\n", records, dir.c_str());
    auto start = Clock::now();
    Generate(dir, records);
    std::printf("generated in %.1f s (capture %.0f MB)\n\n",
                bench_support::Seconds(start),
                static_cast<double>(fs::file_size(dir / "VF1-1.bin")) / 1e6);

    int64_t rows = 0;
    const Measure count1 = RunAnalyzer(dir, "COUNT", {2}, &rows);
    Print("analyzer COUNT(address)", count1, records, std::to_string(rows) + " keys");
    const Measure count2 = RunAnalyzer(dir, "COUNT", {2, 3}, &rows);
    Print("analyzer COUNT(address, status)", count2, records, std::to_string(rows) + " keys");
    const Measure countText = RunAnalyzer(dir, "COUNT", {1}, &rows);
    Print("analyzer COUNT(text id)", countText, records, std::to_string(rows) + " keys");
    const Measure length = RunAnalyzer(dir, "LENGTH", {1}, &rows);
    Print("analyzer LENGTH(text id)", length, records, std::to_string(rows) + " rows");
    const Measure square = RunAnalyzer(dir, "SQUARE", {3}, &rows);
    Print("analyzer SQUARE(status)", square, records, std::to_string(rows) + " rows");
    std::printf("\n");

    const std::string one = (dir / "count1.txt").string(), two = (dir / "count2.txt").string();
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
    std::printf("\nCOUNT(address) is %.1fx faster than sort|uniq -c", sort1.seconds / count1.seconds);
    if (dm1.ok)
        std::printf(", %.1fx faster than datamash", dm1.seconds / count1.seconds);
    std::printf("\nCOUNT(address, status) is %.1fx faster than sort|uniq -c", sort2.seconds / count2.seconds);
    if (dm2.ok)
        std::printf(", %.1fx faster than datamash", dm2.seconds / count2.seconds);
    std::printf("\n");

    if (!keep) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    const bool ok = count1.ok && count2.ok && countText.ok && length.ok && square.ok;
    return ok ? 0 : 1;
}
