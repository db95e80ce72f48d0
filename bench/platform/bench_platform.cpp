// Costs of the platform calls that sit on per-line paths ("applyFilter" is taken
// for every split line) or in loops (INI reads, file checksums).

#include "common/platform/FileCrc32.h"
#include "common/platform/NamedSync.h"
#include "common/platform/ProfileIni.h"

#include "bench/support/BenchMain.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Each benchmark thread runs this whole body, so the Threads(4) run makes four create calls with
// the same name and arguments. Every iteration pairs its wait with a release. An iteration that
// kept what it took would leave a later wait with nothing to take.
void SemaphoreWaitRelease(benchmark::State& state)
{
    auto sem = NamedSemaphore::create("applyFilter", 1, 1);
    for (auto _ : state) {
        sem->wait();
        sem->release();
    }
}
BENCHMARK(SemaphoreWaitRelease)->Threads(1)->Threads(4);

// The process id in the name keeps runs side by side apart. The stream is a temporary, closed at
// the end of its statement, so the file is complete when the path is returned. The caller removes
// it.
std::filesystem::path scratchFile(const std::string& name, std::size_t bytes, char fill)
{
    auto path = std::filesystem::temp_directory_path() / ("tess-bench-" + std::to_string(::getpid()) + name);
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
    return path;
}

void IniStringRead(benchmark::State& state)
{
    auto path = std::filesystem::temp_directory_path() / ("tess-bench-" + std::to_string(::getpid()) + ".ini");
    {
        // The inner block closes the stream before the timed loop, so that the reads find the
        // whole file.
        std::ofstream out(path, std::ios::binary);
        for (int s = 0; s < 20; ++s) {
            out << "[Section" << s << "]\r\n";
            for (int k = 0; k < 20; ++k)
                out << "Key" << k << "=value " << s << "/" << k << "\r\n";
        }
    }
    // Key19 of Section19 is the last of the 400 keys, so a scan from the top passes all the others
    // first.
    for (auto _ : state)
        benchmark::DoNotOptimize(GetPrivateProfileString("Section19", "Key19", "", 1024, path));
    std::filesystem::remove(path);
}
BENCHMARK(IniStringRead);

void FileChecksum(benchmark::State& state)
{
    auto path = scratchFile(".crc", static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(FileCrc32(path.string()));
    // Iterations times file size makes the library report bytes per second, comparable between the
    // 1 MiB and 32 MiB runs.
    state.SetBytesProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(FileChecksum)->Arg(1 << 20)->Arg(32 << 20);

} // namespace

TESS_BENCHMARK_MAIN()
