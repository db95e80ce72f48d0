#include "collector/FilesListing.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collector/CollectorCore.h"
#include "common/net/FilesRecords.h"
#include "common/platform/PathName.h"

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
            m_walk = std::move(first);
    }
    while (m_walk != fs::directory_iterator()) {
        const fs::path path = m_walk->path();
        std::error_code e;
        m_walk.increment(e);
        if (e)
            m_walk = fs::directory_iterator();   // a folder that fails contributes what it gave so far
        const std::string name = path.filename().string();
        // What DOWNLOAD would refuse is not listed: a name it cannot take, a link, a sub-folder
        // (DOWNLOAD sends a file of the folder itself), anything but a regular file with one name.
        if (CheckPathComponent(name) != PathNameProblem::None)
            continue;
        struct statx st {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_NLINK | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0 ||
            !ServedFileProblem(st.stx_mode, st.stx_nlink, "sent").empty())
            continue;
        // Nor a file the collector may not read (another user's file kept from it): DOWNLOAD
        // could only refuse it.
        if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::time_t modified = static_cast<std::time_t>(st.stx_mtime.tv_sec);
        const std::time_t created = (st.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(st.stx_btime.tv_sec) : modified;
        record = FilesRecordText(name, FileSizeText(st.stx_size), LocalTimeText(created), LocalTimeText(modified));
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
