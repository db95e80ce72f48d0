#pragma once
// Test support for the hit-line suites: a scratch result folder and a run made
// the way an analysis loop makes it (source log read with ReadFileLine, one
// WriteHitLine per line, field marks on matched lines).

#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/logs/ReadFileLine.h"
#include "tests/support/ScratchResultFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace hitline_test {

// The line numbers of the whole records of a hit-line file, in file order.
inline std::vector<int64_t> RecordLineNumbers(const std::string& bytes)
{
    std::vector<int64_t> numbers;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            break;
        int64_t number = 0;
        if (ParseHitLineNumber(std::string_view(bytes).substr(at, end - at), number))
            numbers.push_back(number);
        at = end + 2;
    }
    return numbers;
}

class ScratchFolder : public tess_test::ScratchResultFolder {
public:
    ScratchFolder() : ScratchResultFolder("hitline") {}
};

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Source line i (1-based) of the generated logs.
inline std::string SourceLine(int64_t i)
{
    return "line " + std::to_string(i) + "\tuser" + std::to_string(i % 7) + " did thing-" + std::to_string(i % 13);
}

// Writes a log of `lines` lines (LF ends; line i is `text(i)`, SourceLine by
// default) and runs it into `list`: line i is matched when `matched(i)`,
// matched lines get a mark on their first word. Returns the run id.
inline int32_t MakeRun(HitLineList& list, const ScratchFolder& folder, int64_t lines,
                       const std::function<bool(int64_t)>& matched, const std::string& name = "source.log",
                       const std::function<std::string(int64_t)>& text = SourceLine)
{
    const auto logPath = folder.path() / name;
    {
        std::ofstream out(logPath, std::ios::binary);
        for (int64_t i = 1; i <= lines; ++i)
            out << text(i) << '\n';
    }
    std::string error;
    const auto base = MakeHitLineRunBase(folder.path(), "filter", &error);
    const int32_t run = list.CreateRun(base);
    if (run < 0)
        return run;
    std::FILE* f = std::fopen(logPath.c_str(), "rb");
    list.SetSourceFile(f, run);
    std::string read;
    int64_t i = 0;
    while (const int64_t n = ReadFileLine(f, read)) {
        ++i;
        const bool m = matched(i);
        if (m) {
            list.AddFieldMark(0, 4, 0, run);
            list.AddFieldMark(5, static_cast<int64_t>(std::to_string(i).size()), 9, run);
        }
        list.WriteHitLine(n, m, run);
    }
    std::rewind(f);
    return run;
}

} // namespace hitline_test
