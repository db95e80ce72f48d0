#include "console/logs/ReadFileLine.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/types.h>

namespace {

// getline's buffer, kept per thread so that a loop reading millions of lines
// allocates only when a line is longer than all before it.
struct LineBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    ~LineBuffer() { std::free(data); }
};

} // namespace

int64_t ReadFileLine(std::FILE* file, std::string& text)
{
    text.clear();
    if (file == nullptr)
        return 0;
    thread_local LineBuffer buffer;
    const ssize_t n = ::getline(&buffer.data, &buffer.capacity, file);
    if (n <= 0)
        return 0;
    text.assign(buffer.data, static_cast<size_t>(n));
    return n;
}

int64_t ReadFileLine(std::FILE* file, std::string& text, size_t keep, const std::function<void(int64_t)>& progress)
{
    text.clear();
    if (file == nullptr)
        return 0;
    // The stream's own buffer is read byte by byte without its lock (taken
    // once for the line) while the line is kept; the rest of a long line is
    // read in blocks (and the stream moved back to just after its line end)
    // where the file can be positioned, else byte by byte too.
    ::flockfile(file);
    int64_t taken = 0;
    int c = 0;
    while (text.size() < keep && (c = getc_unlocked(file)) != EOF) {
        ++taken;
        text.push_back(static_cast<char>(c));
        if (c == '\n') {
            ::funlockfile(file);
            return taken;
        }
    }
    if (c != EOF && ::ftello(file) >= 0) {
        std::vector<char> block(64 * 1024);
        int64_t told = taken;
        while (true) {
            const size_t got = std::fread(block.data(), 1, block.size(), file);
            if (got == 0)
                break;
            const void* end = std::memchr(block.data(), '\n', got);
            if (end == nullptr) {
                taken += static_cast<int64_t>(got);
                if (progress && taken - told >= (int64_t{16} << 20)) {
                    told = taken;
                    progress(taken);
                }
                continue;
            }
            const auto used = static_cast<size_t>(static_cast<const char*>(end) - block.data()) + 1;
            taken += static_cast<int64_t>(used);
            ::fseeko(file, -static_cast<off_t>(got - used), SEEK_CUR);
            break;
        }
    } else {
        while (c != EOF && (c = getc_unlocked(file)) != EOF) {
            ++taken;
            if (c == '\n')
                break;
        }
    }
    ::funlockfile(file);
    return taken;
}
