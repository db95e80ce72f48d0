#pragma once
// Test-side writers and readers of the capture, dictionary and result file
// layouts, written from the file formats alone (independent of the engine's
// own readers), plus a scratch folder and a small pipeline runner.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace summary_test {

namespace fs = std::filesystem;

inline void PutLE32(std::string& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
    out.push_back(static_cast<char>((u >> 16) & 0xFF));
    out.push_back(static_cast<char>((u >> 24) & 0xFF));
}

inline int32_t GetLE32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder removed at the end of the test.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tess-summary-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// The bytes of a capture file: n, the n formats, then per record the line
// number, the event time and the n values.
struct CaptureRecord {
    int32_t line;
    int32_t time;
    std::vector<int32_t> values;
};

inline std::string CaptureBytes(const std::vector<int32_t>& formats, const std::vector<CaptureRecord>& records)
{
    std::string out;
    PutLE32(out, static_cast<int32_t>(formats.size()));
    for (int32_t f : formats)
        PutLE32(out, f);
    for (const CaptureRecord& r : records) {
        PutLE32(out, r.line);
        PutLE32(out, r.time);
        for (int32_t v : r.values)
            PutLE32(out, v);
    }
    return out;
}

// A string dictionary built from texts in order of first appearance: writes
// <base>.idx (65,536 bytes, entry 0 {0, size}, entry[id].a the sorted
// position, entry[p].b the ".str" offset) and <base>.str (length byte, bytes).
class TestDictionary {
public:
    int32_t Id(const std::string& text)
    {
        auto it = m_ids.find(text);
        if (it != m_ids.end())
            return it->second;
        m_texts.push_back(text);
        const auto id = static_cast<int32_t>(m_texts.size());
        m_ids.emplace(text, id);
        return id;
    }
    const std::string& Text(int32_t id) const { return m_texts.at(static_cast<size_t>(id - 1)); }
    void Write(const std::string& base) const
    {
        std::string str;
        std::vector<int32_t> offsets;
        for (const std::string& t : m_texts) {
            offsets.push_back(static_cast<int32_t>(str.size()));
            str.push_back(static_cast<char>(t.size()));
            str += t;
        }
        // m_ids iterates in byte order: the sorted positions.
        std::vector<int32_t> a(m_texts.size() + 1, 0), b(m_texts.size() + 1, 0);
        int32_t position = 1;
        for (const auto& [text, id] : m_ids) {
            a[static_cast<size_t>(id)] = position;
            b[static_cast<size_t>(position)] = offsets[static_cast<size_t>(id - 1)];
            ++position;
        }
        std::string idx;
        PutLE32(idx, 0);
        PutLE32(idx, 65536);
        for (size_t i = 1; i < a.size(); ++i) {
            PutLE32(idx, a[i]);
            PutLE32(idx, b[i]);
        }
        idx.resize(65536, '\0');
        WriteAll(base + ".idx", idx);
        WriteAll(base + ".str", str);
    }

private:
    std::vector<std::string> m_texts;
    std::map<std::string, int32_t> m_ids;  // std::string order = unsigned bytes
};

// Records of a result file read back from its bytes: k key words, result,
// first, last; a partial last record is ignored.
inline std::vector<std::vector<int32_t>> ResultRows(const std::string& bytes, int keyWords)
{
    const size_t recordBytes = 4 * static_cast<size_t>(keyWords + 3);
    std::vector<std::vector<int32_t>> rows;
    for (size_t at = 0; at + recordBytes <= bytes.size(); at += recordBytes) {
        std::vector<int32_t> row;
        for (size_t w = 0; w < recordBytes / 4; ++w)
            row.push_back(GetLE32(bytes, at + 4 * w));
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::vector<int32_t>> ResultFileRows(const std::string& path, int keyWords)
{
    return ResultRows(ReadAll(path), keyWords);
}

inline int32_t FloatBits(float f)
{
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

inline int32_t Address(int a, int b, int c, int d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
                                static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(d));
}

// Runs the programs of `stages` as a pipeline (argument vectors, no shell),
// the first reading `inputPath`; returns the last one's output.
inline std::string RunPipeline(const std::vector<std::vector<std::string>>& stages, const std::string& inputPath)
{
    std::vector<pid_t> pids;
    int in = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw std::runtime_error("cannot open " + inputPath);
    int outRead = -1;
    for (size_t s = 0; s < stages.size(); ++s) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : stages[s])
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in);
        ::close(fds[1]);
        if (rc != 0)
            throw std::runtime_error("cannot start " + stages[s][0]);
        pids.push_back(pid);
        in = fds[0];
        outRead = fds[0];
    }
    std::string output;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(outRead, buf, sizeof buf)) > 0)
        output.append(buf, static_cast<size_t>(n));
    ::close(outRead);
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return output;
}

}  // namespace summary_test
