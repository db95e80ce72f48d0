#pragma once
// The lines of a log found by their numbers (1 the first), as a result's
// "Line #" names them: the offsets of every 1024th line are kept as the file
// is read, so a page of rows reads from the nearest kept line on. Each line is
// given without its line end. Not thread-safe: its owner guards it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class LogLineFinder {
public:
    LogLineFinder() = default;
    LogLineFinder(const LogLineFinder&) = delete;
    LogLineFinder& operator=(const LogLineFinder&) = delete;
    ~LogLineFinder();

    // Opens the log at `path`; false (and no lines found later) when it cannot be read.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Line `number` into `line`; false when the log has no such line.
    bool Line(int64_t number, std::string& line);

private:
    static constexpr int64_t kEvery = 1024;
    std::FILE* m_file = nullptr;
    std::vector<int64_t> m_kept;   // offset of line 1 + k * kEvery
    int64_t m_line = 0;            // the line the file stands at (0: none)
    char* m_buffer = nullptr;
    size_t m_capacity = 0;
};
