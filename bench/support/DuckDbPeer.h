#pragma once
// DuckDB as a peer of the throughput programs: runs bench/peers/duckdb-peer.mjs
// under Node over the package that bench/peers/install-duckdb.sh installs,
// with as many DuckDB threads as this process has cores in its affinity mask.
// Without Node or the package the run says why, and the benchmark goes on.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"

extern char** environ;

namespace bench_support {

struct PeerRun {
    bool ran = false;    // the script ran and exited 0
    std::string output;  // its standard output
    std::string why;     // why it did not run
    long peakKb = 0;     // the peak resident memory of the run, as wait4 gives it (never below this
                         // process's own peak before the start: the child shares its memory until then)
};

// The folder of the peers' scripts (TESS_BENCH_PEERS_DIR at build time).
inline std::filesystem::path PeersFolder()
{
#ifdef TESS_BENCH_PEERS_DIR
    return TESS_BENCH_PEERS_DIR;
#else
    return "bench/peers";
#endif
}

// node_modules holding @duckdb/node-api: $TESS_DUCKDB_MODULES, else the
// folder install-duckdb.sh fills by default.
inline std::filesystem::path DuckDbModules()
{
    if (const char* env = std::getenv("TESS_DUCKDB_MODULES"); env != nullptr && *env != '\0')
        return env;
    return PeersFolder() / "duckdb" / "node_modules";
}

// DuckDB's threads in RunDuckDb: the cores the benchmark may use.
inline unsigned DuckDbThreads()
{
    return AffinityCores();
}

// Runs `node duckdb-peer.mjs MODULES THREADS args...` and collects its output.
inline PeerRun RunDuckDb(const std::vector<std::string>& args)
{
    PeerRun run;
    const std::filesystem::path modules = DuckDbModules();
    const std::filesystem::path script = PeersFolder() / "duckdb-peer.mjs";
    if (!std::filesystem::exists(modules / "@duckdb" / "node-api")) {
        run.why = "DuckDB not installed (bench/peers/install-duckdb.sh installs it): comparison skipped";
        return run;
    }
    std::vector<std::string> argv = {"node", script.string(), modules.string(), std::to_string(DuckDbThreads())};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.why = "no pipe for DuckDB";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "node", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    if (rc != 0) {
        run.why = "Node not installed (Debian: nodejs): DuckDB comparison skipped";
        return run;
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.peakKb = usage.ru_maxrss;
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ran)
        run.why = "the DuckDB script failed: comparison skipped";
    return run;
}

} // namespace bench_support
