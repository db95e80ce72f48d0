#pragma once
// Helpers of the throughput programs: a clock, peak memory, bytes written.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sys/resource.h>

namespace bench_support {

// Seconds since `since` on the steady clock.
inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident memory of this process, in MiB.
inline double PeakMiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Bytes of the regular files directly in `folder`.
inline uint64_t FolderBytes(const std::filesystem::path& folder)
{
    uint64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

} // namespace bench_support
