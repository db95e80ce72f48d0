#pragma once
// Helpers of the capture benchmarks: a scratch folder, a clock, peak memory.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace capture_bench {

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tess-bench-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            m_path = made;
        std::filesystem::create_directory(m_path / "tmp");
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    uint64_t BytesIn(const std::filesystem::path& folder) const
    {
        uint64_t total = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.is_regular_file())
                total += e.file_size();
        return total;
    }

private:
    std::filesystem::path m_path;
};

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

} // namespace capture_bench
