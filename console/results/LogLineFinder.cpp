/*
 * Reads one log forward and remembers the line it stands at, so rising line numbers go on reading
 * without a seek. A number behind that point, or one a kept offset comes closer to, starts from
 * the kept offset instead. Offsets are added as reading first passes them.
 */
#include "console/results/LogLineFinder.h"

#include <algorithm>
#include <cstdlib>
#include <sys/types.h>

LogLineFinder::~LogLineFinder()
{
    Close();
    std::free(m_buffer);
}

bool LogLineFinder::Open(const std::string& path)
{
    Close();
    m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (m_file == nullptr)
        return false;
    m_kept.assign(1, 0);
    m_line = 1;
    return true;
}

void LogLineFinder::Close()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
    m_kept.clear();
    m_line = 0;
}

bool LogLineFinder::Line(int64_t number, std::string& line)
{
    if (m_file == nullptr || number < 1)
        return false;
    // From the line the file stands at when it is on the way, else from the nearest kept line.
    const size_t kept = static_cast<size_t>((number - 1) / kEvery);
    const auto nearest = static_cast<int64_t>(std::min(kept, m_kept.size() - 1));
    const int64_t nearestLine = nearest * kEvery + 1;
    if (m_line < nearestLine || m_line > number) {
        if (fseeko(m_file, static_cast<off_t>(m_kept[static_cast<size_t>(nearest)]), SEEK_SET) != 0)
            return false;
        m_line = nearestLine;
    }
    for (;;) {
        const off_t at = ftello(m_file);
        const ssize_t n = getline(&m_buffer, &m_capacity, m_file);
        if (n < 0) {
            std::clearerr(m_file);
            m_line = 0;   // read again from a kept line next time (the log may grow)
            return false;
        }
        if ((m_line - 1) % kEvery == 0 && static_cast<size_t>((m_line - 1) / kEvery) == m_kept.size())
            m_kept.push_back(at);
        if (m_line++ == number) {
            size_t length = static_cast<size_t>(n);
            if (length > 0 && m_buffer[length - 1] == '\n') --length;
            if (length > 0 && m_buffer[length - 1] == '\r') --length;
            line.assign(m_buffer, length);
            return true;
        }
    }
}
