#include "console/logs/ReadFileLine.h"

#include <cstdlib>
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

int64_t ReadFileLine(std::FILE* file, std::string& text, size_t keep)
{
    text.clear();
    if (file == nullptr)
        return 0;
    // The stream's own buffer is read byte by byte without its lock (taken
    // once for the line): a line of any length costs no memory of its own.
    ::flockfile(file);
    int64_t taken = 0;
    int c;
    while ((c = getc_unlocked(file)) != EOF) {
        ++taken;
        if (text.size() < keep)
            text.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    ::funlockfile(file);
    return taken;
}
