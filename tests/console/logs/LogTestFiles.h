#pragma once
// Scratch log files for the log-browsing suites: numbered lines, special
// lines, and a sparse file of 1 GB with real lines only at its two ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace logtest {

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tess-logs-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) m_path = made;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Lines "line <n> <word>\n" for n = first .. first + count - 1.
inline std::string NumberedLines(int count, int first = 1, const char* word = "text")
{
    std::string text;
    for (int n = first; n < first + count; ++n) text += "line " + std::to_string(n) + " " + word + "\n";
    return text;
}

// A sparse file of about `size` bytes: `head` numbered lines, a hole of NUL
// bytes (rows that begin with NUL are skipped), and `tail` numbered lines
// that start on a 4095-byte boundary counted from the end of the head, so
// that the reads through the hole end exactly where the tail begins.
inline bool MakeSparseLog(const std::string& path, long long size, int head, int tail)
{
    const std::string headText = NumberedLines(head, 1, "head");
    const std::string tailText = NumberedLines(tail, head + 1, "tail");
    const long long room = size - static_cast<long long>(headText.size()) - static_cast<long long>(tailText.size());
    const long long tailAt = static_cast<long long>(headText.size()) + (room / 4095) * 4095;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(headText.data(), 1, headText.size(), f) == headText.size();
    ok = ok && fseeko(f, static_cast<off_t>(tailAt), SEEK_SET) == 0;
    ok = ok && std::fwrite(tailText.data(), 1, tailText.size(), f) == tailText.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace logtest
