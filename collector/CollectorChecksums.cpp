// The checksums of LOGCRC and CONFCRC. A file is read on a thread of its own,
// never on the main loop: a checksum of a big file that is not in the page
// cache takes seconds, and datagrams and commands go on meanwhile. A missing
// or empty file is answered at once (checksum 0).

#include "collector/CollectorCore.h"
#include "collector/CfgFileNames.h"
#include "common/platform/ControlBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "common/platform/PathName.h"

namespace fs = std::filesystem;

namespace {

// Bytes read at a time by a checksum.
constexpr std::size_t kChecksumBlock = 1 << 20;

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::string BadNameReason(const std::string& name, const char* verb)
{
    switch (CheckPathComponent(name)) {
    case PathNameProblem::Empty:
        return "no file name given";
    case PathNameProblem::Separator:
        return std::string("only a file of the Logs folder is ") + verb + ", and the name holds a folder separator";
    case PathNameProblem::DotName:
        return "a folder, not a file of the Logs folder";
    case PathNameProblem::ControlByte:
        return "a file name holds no control byte";
    case PathNameProblem::TooLong:
        return "the name is longer than 255 bytes";
    case PathNameProblem::None:
        break;
    }
    return "not a file of the Logs folder";
}

std::string ServedFileProblem(unsigned mode, std::uint64_t links, const char* verb)
{
    if (!S_ISREG(mode))
        return "not a regular file";
    if (links != 1)
        return std::string("a file with other links is never ") + verb;
    return {};
}

CollectorCore::ServedFile CollectorCore::OpenServedFile(const std::string& name, const char* verb)
{
    ServedFile served;
    const auto path = name.empty() ? std::nullopt : ChildPathInFolder(fs::absolute(LogsFolder()), name);
    std::error_code ec;
    if (!path && !name.empty() && CheckPathComponent(name) == PathNameProblem::None &&
        fs::is_symlink(LogsFolder() / name, ec)) {
        served.refusal = name + ": a link is never " + verb;
        return served;
    }
    if (!path) {
        served.badName = true;
        return served;
    }
    // The file is opened now, never through a link, and that open file is what is read: a name
    // that becomes a link, or another file, afterwards changes nothing.
    const int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ELOOP)
            served.refusal = name + ": a link is never " + verb;
        else if (error != ENOENT && ::lstat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            served.refusal = name + ": not a regular file";   // a socket or a device, whatever open said
        else
            served.openError = error;
        return served;
    }
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = ErrorText(errno);
    else
        why = ServedFileProblem(st.st_mode, st.st_nlink, verb);
    if (!why.empty()) {
        ::close(fd);
        served.refusal = name + ": " + why;
        return served;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    served.fd = fd;
    return served;
}

namespace {

// The CRC-32 (as zlib and FileCrc32 compute it) of the first `job.size` bytes of `job.fd`;
// ends early, with no result, when `job.stop` is set.
template <class Job>
void ComputeChecksum(Job& job)
{
    uLong crc = ::crc32_z(0L, nullptr, 0);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChecksumBlock, job.size)));
    ::posix_fadvise(job.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t offset = 0;
    while (offset < job.size && !job.stop) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), job.size - offset));
        const ssize_t n = ::pread(job.fd, buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            job.error = "the file could not be read: " + ErrorText(errno);
            break;
        }
        if (n == 0) {
            job.error = "the file was cut short while it was read";
            break;
        }
        crc = ::crc32_z(crc, buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    if (job.stop && job.error.empty())
        job.error = "the collector is closing";
    ::close(job.fd);
    job.fd = -1;
    job.crc = static_cast<std::uint32_t>(crc);
}

}  // namespace

bool CollectorCore::StartChecksum(std::unique_ptr<ChecksumJob> job)
{
    ChecksumJob* raw = job.get();
    try {
        raw->thread = std::thread([raw, notify = m_workNotify] {
            ComputeChecksum(*raw);
            raw->ended = true;
            if (notify)
                notify();
        });
    } catch (const std::system_error& e) {
        m_lastError = e.code().value();
        Log("A checksum cannot be started: " + std::string(e.what()));
        ::close(raw->fd);
        return false;
    }
    m_checksums.push_back(std::move(job));
    return true;
}

bool CollectorCore::ConfCrcPending() const
{
    return std::any_of(m_checksums.begin(), m_checksums.end(), [](const auto& job) { return job->config; });
}

bool CollectorCore::FinishChecksum()
{
    const auto it =
        std::find_if(m_checksums.begin(), m_checksums.end(), [](const auto& job) { return job->ended.load(); });
    if (it == m_checksums.end())
        return false;
    const std::unique_ptr<ChecksumJob> job = std::move(*it);
    m_checksums.erase(it);
    job->thread.join();
    if (job->config) {
        if (!job->error.empty())
            Log(std::string("CONFCRC: ") + kConfigName + ": " + job->error);
        m_flags.checksumMatches = job->error.empty() && Hex(job->crc) == job->argument;
        OnStatus("");
    } else if (!job->error.empty()) {
        m_replyText = "CRC ko - " + job->argument + ": " + job->error;
    } else {
        m_replyText = "CRC:.\\Logs\\" + job->argument + ":" + Hex(job->crc);
    }
    return true;
}

int CollectorCore::OnConfCrc(const std::string& args)
{
    int fd = ::open((CfgFolder() / kConfigName).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // A missing or empty file has the checksum 0.
        m_flags.checksumMatches = args == "0";
        return OnStatus("");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto job = std::make_unique<ChecksumJob>();
    job->config = true;
    job->argument = args;
    job->fd = fd;
    job->size = static_cast<std::uint64_t>(st.st_size);
    if (!StartChecksum(std::move(job))) {
        m_flags.checksumMatches = false;
        return OnStatus("");
    }
    // The STATUS reply comes when the file has been read (FinishChecksum).
    return kNone;
}

int CollectorCore::OnLogCrc(const std::string& args)
{
    const std::string missing = "CRC:.\\Logs\\" + args + ":0";
    // Only a bare name inside Logs/ is checked: any other name is refused with the reason, as is
    // what DOWNLOAD never sends (a link, a file with another name, no regular file).
    ServedFile served = OpenServedFile(args, "checked");
    if (served.badName) {
        Log(control_bytes::Quoted("LOGCRC refused for the name [", args, kLoggedPrefix));
        m_replyText = args.empty() ? std::string("CRC ko - no file name given")
                                   : "CRC ko - " + args + ": " + BadNameReason(args, "checked");
        return kError;
    }
    if (!served.refusal.empty()) {
        m_replyText = "CRC ko - " + served.refusal;
        return kError;
    }
    if (served.fd < 0) {
        if (served.openError == ENOENT) {
            m_replyText = missing;
            return kNone;
        }
        m_replyText = "CRC ko - " + args + ": " + ErrorText(served.openError);
        return kError;
    }
    struct stat st {};
    ::fstat(served.fd, &st);
    if (st.st_size <= 0) {
        ::close(served.fd);
        m_replyText = missing;
        return kNone;
    }
    const auto computing = std::count_if(m_checksums.begin(), m_checksums.end(),
                                         [](const auto& job) { return !job->config; });
    if (static_cast<std::size_t>(computing) >= kMaxChecksums) {
        ::close(served.fd);
        m_replyText = "CRC ko - " + std::to_string(computing) +
                      " checksums are being computed; try again once one is answered";
        return kError;
    }
    auto job = std::make_unique<ChecksumJob>();
    job->argument = args;
    job->fd = served.fd;
    job->size = static_cast<std::uint64_t>(st.st_size);
    if (!StartChecksum(std::move(job))) {
        m_replyText = "CRC ko - " + args + ": the checksum cannot be started";
        return kError;
    }
    // The reply comes when the file has been read (FinishChecksum).
    return kNone;
}
