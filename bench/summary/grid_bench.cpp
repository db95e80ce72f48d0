// The result grid over large summary results: 10 M-row COUNT results on a
// text key (1 M distinct texts) and on (IP address, Decimal). Times the
// sorts by text, count, IP and First Event beside `LC_ALL=C sort` of the
// grid's own export of the same rows, a search that finds nothing beside
// `grep -cF` on that export, the export itself, Keep Sort beside the grid's
// own sort, opening the tuple and reading a page of cells. Each measured step
// runs in a child process of its own, so that its peak memory is its own.
//
// Sorts, searches and Keep Sort run `--rounds` times, alternating with their
// peer, and report medians; `--check` also compares each sort's order with a
// plain stable sort of the generated keys.
//
//   grid_bench [--rows N] [--texts N] [--rounds N] [--check] [--no-sorts] [--dir FOLDER] [--keep]

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "console/results/ResultGrid.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int64_t rows = 10'000'000;
    int32_t texts = 1'000'000;
    int rounds = 3;
    bool check = false;
    bool sorts = true;
    fs::path dir;
    bool keep = false;
};

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A string dictionary of `count` texts in the layout of the capture's dictionaries.
void WriteDictionary(const fs::path& base, int32_t count, std::mt19937& rng)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "host-%08x.example-%u.net", static_cast<unsigned>(rng()),
                      static_cast<unsigned>(i));
        texts.emplace_back(buffer);
    }
    std::vector<int32_t> byText(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        byText[static_cast<size_t>(i)] = i;
    std::sort(byText.begin(), byText.end(), [&](int32_t a, int32_t b) { return texts[static_cast<size_t>(a)] < texts[static_cast<size_t>(b)]; });
    std::string str;
    std::vector<int32_t> offsets(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        offsets[static_cast<size_t>(i)] = static_cast<int32_t>(str.size());
        str.push_back(static_cast<char>(texts[static_cast<size_t>(i)].size()));
        str += texts[static_cast<size_t>(i)];
    }
    std::vector<uint32_t> a(static_cast<size_t>(count) + 1, 0), b(static_cast<size_t>(count) + 1, 0);
    for (int32_t p = 0; p < count; ++p) {
        const int32_t id = byText[static_cast<size_t>(p)] + 1;
        a[static_cast<size_t>(id)] = static_cast<uint32_t>(p + 1);
        b[static_cast<size_t>(p + 1)] = static_cast<uint32_t>(offsets[static_cast<size_t>(id - 1)]);
    }
    std::string idx;
    const size_t size = (static_cast<size_t>(count) + 2) * 8 / 65536 * 65536 + 65536;
    Put32(idx, 0);
    Put32(idx, static_cast<uint32_t>(size));
    for (size_t i = 1; i < a.size(); ++i) {
        Put32(idx, a[i]);
        Put32(idx, b[i]);
    }
    idx.resize(size, '\0');
    FILE* f = std::fopen((base.string() + ".idx").c_str(), "wb");
    std::fwrite(idx.data(), 1, idx.size(), f);
    std::fclose(f);
    f = std::fopen((base.string() + ".str").c_str(), "wb");
    std::fwrite(str.data(), 1, str.size(), f);
    std::fclose(f);
}

// Records of k keys, a count, first and last event time.
void WriteResult(const fs::path& path, int64_t rows, int keys, const std::function<void(std::string&)>& putKeys,
                 std::mt19937& rng)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string block;
    for (int64_t r = 0; r < rows; ++r) {
        putKeys(block);
        Put32(block, 1 + rng() % 5000);
        const uint32_t first = 1'700'000'000u + rng() % 86'400;
        Put32(block, first);
        Put32(block, first + rng() % 3600);
        if (block.size() > (8u << 20)) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    (void)keys;
}

std::unique_ptr<ResultSource> Source(const fs::path& folder, bool textKey)
{
    auto source = std::make_unique<ResultSource>();
    source->runSerial = 1;
    source->streamNumber = 1;
    auto field = [&](const char* name, int32_t type, int32_t slot) {
        auto e = std::make_unique<ResultFieldEntry>();
        e->name = name;
        e->displayType = type;
        e->slot = slot;
        e->basePath = TemporaryResultPath(folder, 1, 1, slot, false, "");
        if (type == 0) {
            e->dictionary = std::make_unique<DictionaryReader>();
            e->dictionary->Open(e->basePath, true);
        }
        source->fields.push_back(std::move(e));
    };
    field("host", 0, 1);
    field("ip", 3, 2);
    field("bytes", 1, 3);
    auto tuple = std::make_unique<ResultTupleEntry>();
    tuple->fieldIndexes = textKey ? std::vector<int32_t>{0} : std::vector<int32_t>{1, 2};
    tuple->functionName = "COUNT";
    tuple->OpenFile(TemporaryResultPath(folder, 1, 1, textKey ? 0 : 1, false, ".bin"));
    source->tuples.push_back(std::move(tuple));
    return source;
}

struct Measure {
    double seconds = 0;
    double peakMiB = 0;
};

// Runs `step` in a child process; the times it measured and its peak memory.
std::pair<std::vector<double>, double> TimesInChild(size_t count, const std::function<std::vector<double>()>& step)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {std::vector<double>(count, -1.0), 0.0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::vector<double> times = step();
        times.resize(count, -1.0);
        (void)::write(fds[1], times.data(), count * sizeof(double));
        ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<double> times(count, -1.0);
    if (::read(fds[0], times.data(), count * sizeof(double)) != static_cast<ssize_t>(count * sizeof(double)))
        times.assign(count, -1.0);
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    return {times, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Runs `step` in a child process; its time (measured by the child) and peak memory.
Measure InChild(const std::function<double()>& step)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const double seconds = step();
        (void)::write(fds[1], &seconds, sizeof seconds);
        ::_exit(0);
    }
    ::close(fds[1]);
    Measure m;
    (void)::read(fds[0], &m.seconds, sizeof m.seconds);
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return m;
}

// Runs a program (argument vector) with stdin and stdout redirected; its wall time and peak memory.
Measure Program(const std::vector<std::string>& argv, const std::string& in, const std::string& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        return {};
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double>(Clock::now() - start).count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const char* what, const Measure& m, int64_t rows)
{
    std::printf("%-44s %8.2f s  %10.0f rows/s  peak %7.1f MiB\n", what, m.seconds,
                m.seconds > 0 ? static_cast<double>(rows) / m.seconds : 0.0, m.peakMiB);
    std::fflush(stdout);
}

// The measure of median time among `runs` (the largest peak memory).
Measure Median(std::vector<Measure> runs)
{
    double peak = 0;
    for (const Measure& m : runs)
        peak = std::max(peak, m.peakMiB);
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    Measure m = runs[runs.size() / 2];
    m.peakMiB = peak;
    return m;
}

// "grid/peer" seconds of each round.
std::string Rounds(const std::vector<Measure>& grid, const std::vector<Measure>& peer)
{
    std::string text;
    for (size_t i = 0; i < grid.size(); ++i) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s%.2f/%.2f", i > 0 ? " " : "", grid[i].seconds, peer[i].seconds);
        text += buffer;
    }
    return text;
}

// Prints the machine's load averages (the machine may be shared).
void LoadLine(const char* what)
{
    char buffer[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fgets(buffer, sizeof buffer, f) == nullptr)
            buffer[0] = 0;
        std::fclose(f);
    }
    std::printf("%s: %s", what, buffer[0] != 0 ? buffer : "unknown\n");
}

// Whether the grid's row order is the stable sort of the file's records by
// the column (texts of the generated dictionary, IPs unsigned, other words
// signed), computed here plainly from the generated files.
bool SameAsPlainSort(const ResultGrid& grid, const fs::path& dir, bool textKey, int32_t sortColumn)
{
    // The generated texts, by id: the text file holds them in id order.
    std::vector<std::string> texts;
    if (FILE* f = std::fopen((TemporaryResultPath(dir, 1, 1, 1, false, "") + ".str").c_str(), "rb")) {
        int length;
        char buffer[256];
        while ((length = std::fgetc(f)) != EOF && std::fread(buffer, 1, static_cast<size_t>(length), f) ==
                                                      static_cast<size_t>(length))
            texts.emplace_back(buffer, static_cast<size_t>(length));
        std::fclose(f);
    }
    const int32_t k = textKey ? 1 : 2;
    const std::string path = TemporaryResultPath(dir, 1, 1, textKey ? 0 : 1, false, ".bin");
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    const size_t rows = grid.Order().size();
    std::vector<int32_t> key(rows);
    std::vector<int32_t> record(static_cast<size_t>(k + 3));
    for (size_t r = 0; r < rows; ++r) {
        if (std::fread(record.data(), 4, record.size(), f) != record.size()) {
            std::fclose(f);
            return false;
        }
        key[r] = record[static_cast<size_t>(sortColumn - 1)];
    }
    std::fclose(f);
    std::vector<uint32_t> order(rows);
    for (size_t r = 0; r < rows; ++r)
        order[r] = static_cast<uint32_t>(r);
    const bool text = textKey && sortColumn == 1;
    if (text && texts.empty())
        return false;
    const bool ip = !textKey && sortColumn == 1;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (text)
            return texts[static_cast<size_t>(key[a] - 1)] < texts[static_cast<size_t>(key[b] - 1)];
        if (ip)
            return static_cast<uint32_t>(key[a]) < static_cast<uint32_t>(key[b]);
        return key[a] < key[b];
    });
    return order == grid.Order();
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            o.rows = std::atoll(argv[++i]);
        else if (a == "--texts" && i + 1 < argc)
            o.texts = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            o.dir = argv[++i];
        else if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--check")
            o.check = true;
        else if (a == "--no-sorts")
            o.sorts = false;
        else if (a == "--keep")
            o.keep = true;
        else {
            std::fprintf(stderr, "usage: grid_bench [--rows N] [--texts N] [--rounds N] [--check] [--no-sorts] [--dir FOLDER] [--keep]\n");
            return 2;
        }
    }
    // The run works in a folder of its own inside --dir, removed afterwards unless --keep.
    o.dir = bench_support::MakeRunFolder(o.dir, "tess-grid-bench");
    if (o.dir.empty())
        return 1;
    fs::create_directories(o.dir / "tmp");
    std::mt19937 rng(42);
    std::printf("grid_bench: %" PRId64 " rows, %d distinct texts, %d rounds, in %s; %s\n", o.rows, o.texts,
                o.rounds, o.dir.c_str(), bench_support::CoresText().c_str());
    LoadLine("load before");
    // The files are made in a child process, so that this one stays small:
    // every step's child starts from its memory.
    InChild([&] {
        WriteDictionary(TemporaryResultPath(o.dir, 1, 1, 1, false, ""), o.texts, rng);
        WriteResult(TemporaryResultPath(o.dir, 1, 1, 0, false, ".bin"), o.rows, 1,
                    [&](std::string& b) { Put32(b, 1 + rng() % static_cast<uint32_t>(o.texts)); }, rng);
        WriteResult(TemporaryResultPath(o.dir, 1, 1, 1, false, ".bin"), o.rows, 2,
                    [&](std::string& b) {
                        Put32(b, 0x0A000000u + rng() % 1'000'000);
                        Put32(b, rng() % 100'000);
                    },
                    rng);
        return 0.0;
    });
    const std::string sortTmp = (o.dir / "sorttmp").string();
    fs::create_directories(sortTmp);
    const size_t budget = size_t{64} << 20;

    for (bool textKey : {true, false}) {
        std::printf("\n-- %s --\n", textKey ? "text key" : "IP and Decimal keys");
        const std::string exported = (o.dir / (textKey ? "text.txt" : "ipdec.txt")).string();
        auto open = [&](ResultGrid& grid) {
            grid.AddSource(Source(o.dir, textKey));
            grid.Reload();
        };
        Report("open the tuple (row order, total)", InChild([&] {
                   const auto start = Clock::now();
                   ResultGrid grid(o.dir);
                   open(grid);
                   return Since(start);
               }), o.rows);
        Report("read a page of 50 rows from the middle", InChild([&] {
                   ResultGrid grid(o.dir);
                   open(grid);
                   const auto start = Clock::now();
                   size_t bytes = 0;
                   for (int64_t r = o.rows / 2; r < o.rows / 2 + 50; ++r)
                       for (int32_t c = 0; c < grid.ColumnCount(); ++c)
                           bytes += grid.GetCellText(r, c).size();
                   return bytes > 0 ? Since(start) : 0.0;
               }), 50);
        Report("export (every column, grid texts)", InChild([&] {
                   ResultGrid grid(o.dir);
                   open(grid);
                   const auto start = Clock::now();
                   grid.ExportText(exported, 31);
                   return Since(start);
               }), o.rows);
        // Sorts: the grid's columns and the same keys with sort(1) on the export.
        struct SortCase {
            const char* name;
            int32_t column;
            std::vector<std::string> keyArgs;
        };
        std::vector<SortCase> cases;
        if (textKey)
            cases = {{"sort by text", 1, {"-k2,2"}}, {"sort by count", 2, {"-k3,3n"}},
                     {"sort by First Event", 4, {"-k5,5"}}};
        else
            cases = {{"sort by IP", 1, {"-k2,2V"}}, {"sort by Decimal", 2, {"-k3,3n"}},
                     {"sort by count", 3, {"-k4,4n"}}, {"sort by First Event", 5, {"-k6,6"}}};
        if (!o.sorts)
            cases.clear();
        for (const SortCase& c : cases) {
            if (o.check) {
                const Measure same = InChild([&] {
                    ResultGrid g(o.dir);
                    open(g);
                    int32_t column, kind;
                    g.SortColumnOf(c.column, column, kind);
                    return g.Sort(column, kind, nullptr, budget) && SameAsPlainSort(g, o.dir, textKey, column) ? 1.0
                                                                                                                : 0.0;
                });
                std::printf("%-44s %s\n", (std::string("  order of ") + c.name).c_str(),
                            same.seconds == 1.0 ? "equals a plain stable sort" : "DIFFERS from a plain stable sort");
            }
            std::vector<Measure> grids, tools;
            for (int round = 0; round < o.rounds; ++round) {
                grids.push_back(InChild([&] {
                    ResultGrid g(o.dir);
                    open(g);
                    int32_t column, kind;
                    g.SortColumnOf(c.column, column, kind);
                    const auto start = Clock::now();
                    const bool ok = g.Sort(column, kind, nullptr, budget);
                    return ok ? Since(start) : -1.0;
                }));
                std::vector<std::string> args = {"sort", "-s", "-t", "\t", "-T", sortTmp, "-S", "1G"};
                args.insert(args.end(), c.keyArgs.begin(), c.keyArgs.end());
                tools.push_back(Program(args, exported, (o.dir / "sorted.txt").string()));
            }
            const Measure grid = Median(grids), tool = Median(tools);
            Report((std::string("grid ") + c.name).c_str(), grid, o.rows);
            Report((std::string("LC_ALL=C sort ") + c.name).c_str(), tool, o.rows);
            std::printf("%-44s %8.1fx  (sort's time / the grid's; the grid: the key of every record read from "
                        "the result file%s, the row order computed in memory; sort -s: the export's text lines, "
                        "written sorted; rounds: %s)\n",
                        "  speed-up", grid.seconds > 0 ? tool.seconds / grid.seconds : 0.0,
                        textKey && c.column == 1 ? " and ranked through the dictionary" : "",
                        Rounds(grids, tools).c_str());
        }
        // A text no cell can hold, and digits, which only the text column's
        // dictionary rules out. On the grid of number keys letters rule out
        // every column at once: nothing is read, so that is no search and no
        // ratio is printed for it.
        for (const char* needle : {"no-such-text-anywhere", "98765432"}) {
            const bool ruledOut = !textKey && std::strpbrk(needle, "abcdefghijklmnopqrstuvwxyz") != nullptr;
            std::vector<Measure> searches, greps;
            for (int round = 0; round < o.rounds; ++round) {
                searches.push_back(InChild([&] {
                    ResultGrid grid(o.dir);
                    open(grid);
                    ResultSearchSettings s;
                    s.mode = 2;
                    s.wordMode = 1;
                    s.text = needle;
                    const auto start = Clock::now();
                    const int64_t found = grid.SearchText(1, s, -1);
                    return found == -1 ? Since(start) : -1.0;
                }));
                greps.push_back(Program({"grep", "-cF", needle}, exported, (o.dir / "grep.txt").string()));
            }
            const Measure search = Median(searches), grep = Median(greps);
            Report((std::string("search for \"") + needle + "\" that finds nothing").c_str(), search, o.rows);
            Report("grep -cF on the export", grep, o.rows);
            if (ruledOut)
                std::printf("%-44s no ratio: letters rule out every number column, no cell is read\n", "  search / grep");
            else
                std::printf("%-44s %8.2fx  (the grid: every row's cells as shown, from the result file and the "
                            "dictionary; grep: the export's lines; rounds: %s)\n",
                            "  search / grep", grep.seconds > 0 ? search.seconds / grep.seconds : 0.0,
                            Rounds(searches, greps).c_str());
        }
        // The grid opened and sorted by its count column, as after a click on its header.
        const auto openSortedByCount = [&](ResultGrid& grid) {
            open(grid);
            int32_t column, kind;
            grid.SortColumnOf(textKey ? 2 : 3, column, kind);
            grid.Sort(column, kind, nullptr, budget);
        };
        if (textKey)
            Report("search that finds nothing, after a sort by count", InChild([&] {
                       ResultGrid grid(o.dir);
                       openSortedByCount(grid);
                       ResultSearchSettings s;
                       s.mode = 2;
                       s.text = "no-such-text-anywhere";
                       const auto start = Clock::now();
                       return grid.SearchText(1, s, -1) == -1 ? Since(start) : -1.0;
                   }), o.rows);
        // Keep Sort beside the sort it keeps: the grid sorted by count, then
        // its file rewritten in that order, each timed in the same child. The
        // sort reads the count of every record and orders the rows in memory;
        // Keep Sort reads the whole file and writes it again, synced to disk.
        // A copy of the file is sorted each round, so that every round starts
        // from the same order.
        {
            const std::string file = TemporaryResultPath(o.dir, 1, 1, textKey ? 0 : 1, false, ".bin");
            const std::string copy = file + ".orig";
            std::vector<Measure> sorts, keeps;
            for (int round = 0; round < o.rounds; ++round) {
                fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
                const auto [times, peak] = TimesInChild(2, [&] {
                    ResultGrid grid(o.dir);
                    open(grid);
                    int32_t column, kind;
                    grid.SortColumnOf(textKey ? 2 : 3, column, kind);
                    auto start = Clock::now();
                    if (!grid.Sort(column, kind, nullptr, budget))
                        return std::vector<double>{-1.0, -1.0};
                    const double sorted = Since(start);
                    start = Clock::now();
                    return std::vector<double>{sorted, grid.KeepSortOrder() ? Since(start) : -1.0};
                });
                fs::rename(copy, file);
                sorts.push_back({times[0], peak});
                keeps.push_back({times[1], peak});
            }
            const Measure sort = Median(sorts), keep = Median(keeps);
            Report("grid sort by count (before Keep Sort)", sort, o.rows);
            Report("Keep Sort of that order (file rewritten)", keep, o.rows);
            std::printf("%-44s %8.2fx  (aim: at most 3; rounds: %s)\n", "  Keep Sort / the grid's sort",
                        sort.seconds > 0 ? keep.seconds / sort.seconds : 0.0, Rounds(keeps, sorts).c_str());
        }
    }
    LoadLine("load after");
    if (!o.keep)
        fs::remove_all(o.dir);
    return 0;
}
