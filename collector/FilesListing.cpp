#include "collector/FilesListing.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "collector/CollectorCore.h"

namespace fs = std::filesystem;

namespace {

std::string LocalTimeText(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace

FilesListing::FilesListing(fs::path folder, std::size_t pageBytes)
    : m_folder(std::move(folder)), m_pageBytes(pageBytes)
{
}

bool FilesListing::NextRecord(std::string& record)
{
    if (!m_started) {
        m_started = true;
        std::error_code ec;
        fs::directory_iterator first(m_folder, ec);
        if (!ec)
            m_walk.push_back(std::move(first));
    }
    while (!m_walk.empty()) {
        fs::directory_iterator& it = m_walk.back();
        if (it == fs::directory_iterator()) {
            m_walk.pop_back();
            continue;
        }
        const fs::path path = it->path();
        std::error_code e;
        const bool link = it->is_symlink(e);
        const bool folder = !link && it->is_directory(e);
        it.increment(e);
        if (e)
            it = fs::directory_iterator();   // a folder that fails contributes what it gave so far
        if (link)
            continue;
        if (folder) {
            // Its files come at this point of the listing.
            std::error_code ec;
            fs::directory_iterator inner(path, ec);
            if (!ec && static_cast<int>(m_walk.size()) <= kMaxDepth)
                m_walk.push_back(std::move(inner));
            continue;
        }
        struct statx st {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                    &st) != 0 ||
            !S_ISREG(st.stx_mode))
            continue;
        const std::time_t modified = static_cast<std::time_t>(st.stx_mtime.tv_sec);
        const std::time_t created = (st.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(st.stx_btime.tv_sec) : modified;
        record = path.filename().string() + ',' + FileSizeText(st.stx_size) + ',' + LocalTimeText(created) + ',' +
                 LocalTimeText(modified) + ';';
        return true;
    }
    return false;
}

bool FilesListing::Next(std::string& message)
{
    if (m_done)
        return false;
    std::string body;
    if (m_haveAhead) {
        body = std::move(m_ahead);
        m_haveAhead = false;
    }
    std::string record;
    while (body.size() < m_pageBytes && NextRecord(record))
        body += record;
    // One record read ahead tells whether this page is the last one.
    if (body.size() >= m_pageBytes && NextRecord(m_ahead)) {
        m_haveAhead = true;
        message = "FILES+:" + body;
    } else {
        m_done = true;
        message = "FILES:" + body;
    }
    return true;
}
