// One refill of the Files view's rows (folder listing, list file, a file status per log, the
// collectors' file lists, the sort), beside `ls -l` of the same folder: 20,000 folder logs and
// 2 collectors of 5,000 files by default. Prints the fastest of --repeat runs of each and the
// ratio (ours / ls).
//
// Usage: files_refill [--logs N] [--collectors N] [--files N] [--repeat N]

#include "bench/logs/BenchLogFiles.h"
#include "bench/support/BenchSupport.h"
#include "console/logs/LogFileRows.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

using namespace bench_support;
using Clock = std::chrono::steady_clock;

// Times ls from before the spawn until its exit, so starting the process is part of the figure.
// Its output goes to /dev/null, which keeps terminal or pipe speed out of the measurement.
double LsSeconds(const std::string& folder)
{
    const auto start = Clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char ls[] = "ls";
    char l[] = "-l";
    // The argument vector takes pointers to non-const characters, hence the local arrays and this
    // copy instead of literals.
    std::string f = folder;
    char* argv[] = {ls, l, f.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0)
        return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("files_refill");
    int logs = 20000, collectors = 2, files = 5000, repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--logs")) logs = value;
        else if (!std::strcmp(argv[i], "--collectors")) collectors = value;
        else if (!std::strcmp(argv[i], "--files")) files = value;
        else if (!std::strcmp(argv[i], "--repeat")) repeat = value;
    }
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/tess-files-refill-XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (!root)
        return 1;
    // Folder and link are made once, outside the timers, so every repeat works on the same data.
    const ReferenceLogPlaces places = bench_logs::MakeLogFolder(root, logs);
    bench_logs::TableLink link(collectors, files);
    const NetworkRowNames names;

    // Starting values far above a real time, so the first measurement replaces them.
    double ours = 1e9, peer = 1e9, local = 1e9, network = 1e9, sort = 1e9;
    size_t rows = 0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        // This is the figure compared with ls: building all rows and sorting them, taken as one
        // piece.
        std::vector<LogFileRow> built = BuildLogFileRows(places, &link, names);
        SortLogFileRows(built, 0, true);
        ours = std::min(ours, Seconds(start));
        rows = built.size();
        peer = std::min(peer, LsSeconds(places.LogFilesFolder()));
        // The parts, one by one.
        auto part = Clock::now();
        // The parts are a second pass over the same work. Each keeps its own fastest repeat, so
        // the three need not add up to the total above.
        std::vector<LogFileRow> parts = BuildLocalRows(places);
        local = std::min(local, Seconds(part));
        part = Clock::now();
        std::vector<LogFileRow> more = BuildNetworkRows(link, names);
        network = std::min(network, Seconds(part));
        // Joining the two row sets falls between the timers and counts for neither part.
        parts.insert(parts.end(), more.begin(), more.end());
        part = Clock::now();
        // Uses the same sort arguments as the whole refill, on rows that have just been joined and
        // not yet sorted.
        SortLogFileRows(parts, 0, true);
        sort = std::min(sort, Seconds(part));
    }
    using bench_support::PeakMiB;
    std::printf("files refill: %zu rows (%d folder logs, %d collectors x %d files)\n", rows, logs, collectors, files);
    // Times are kept in seconds and printed in milliseconds. The ratio grows with our time: 60 ms
    // against 40 ms for ls gives 1.50, so lower is better here.
    std::printf("  ours   %.1f ms (local rows %.1f, network rows %.1f, sort %.1f)\n  ls -l  %.1f ms\n"
                "  ratio  %.2f (our time / ls -l's: the refill lists the folder, reads the list file, takes each "
                "log's status and the collectors' file lists and sorts the rows; ls -l lists the folder with each "
                "file's status)\n"
                "  peak   %.0f MiB\n",
                ours * 1000, local * 1000, network * 1000, sort * 1000, peer * 1000, ours / peer, PeakMiB());
    // With an error code the removal does not throw on a file system error, so a failed cleanup
    // leaves the exit status at 0.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
