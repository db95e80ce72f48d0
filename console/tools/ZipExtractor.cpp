// ZipExtractor: the extraction of ".zip" archives that the unzip tool drives.

#include "console/tools/ZipExtractor.h"

#include "console/tools/BlockCopy.h"
#include "console/tools/FileTool.h"

#include "common/platform/ControlBytes.h"
#include "common/platform/PathName.h"
#include "common/platform/RegularFile.h"
#include "common/platform/StoredPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace tools_detail;

namespace {

// A fresh file beside the target, created exclusively; -1 on failure.
int CreateTemporary(const std::string& folder, std::string& path)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".tess-unzip-%08x-%u", static_cast<unsigned>(rng()),
                      counter.fetch_add(1));
        path = folder + suffix;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// "<stem> (<n>)<extension>" of a file name: "x.log" gives "x (2).log", "notes" gives "notes (2)".
std::string NumberedName(const std::string& name, int n)
{
    const auto dot = name.find_last_of('.');
    const std::string mark = " (" + std::to_string(n) + ")";
    if (dot == std::string::npos || dot == 0)
        return name + mark;
    return name.substr(0, dot) + mark + name.substr(dot);
}

// The name a file can take for an entry whose flattened name cannot be one: a name of dots
// ("." or "..") has its dots written "#056", and a control byte or a '\\' is written '#' and its
// three octal digits, as received text writes control bytes. Other names are returned as they are.
std::string SafeFileName(const std::string& name)
{
    const bool dots = name == "." || name == "..";
    std::string safe;
    control_bytes::AppendEscapedIf(safe, name, [dots](unsigned char c) {
        return (dots && c == '.') || control_bytes::IsControl(c) || c == '\\';
    });
    return safe;
}

} // namespace

ZipExtractor::ZipExtractor(std::function<bool()> keepGoing) : m_keepGoing(std::move(keepGoing)) {}

ZipExtractor::~ZipExtractor() = default;

std::string ZipExtractor::FlatName(const std::string& entryName)
{
    auto cut = entryName.find_last_of('/');
    if (cut == std::string::npos)
        cut = entryName.find_last_of('\\');
    return cut == std::string::npos ? entryName : entryName.substr(cut + 1);
}

bool ZipExtractor::Extract(const std::string& archive, const std::string& folder, std::vector<std::string>& produced)
{
    m_error.clear();
    // Opened here so that a named pipe or a device is refused instead of waited on.
    std::string refusal;
    const int fd = OpenRegularFileRead(archive, &refusal);
    if (fd < 0) {
        m_error = "Cannot read the archive " + archive + ": " + (refusal.empty() ? std::strerror(errno) : refusal);
        return false;
    }
    int code = 0;
    zip_t* zip = zip_fdopen(fd, 0, &code);   // read only; takes the descriptor when it succeeds
    if (!zip) {
        ::close(fd);
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_error = "Cannot read the archive " + archive + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    bool ok = !folder.empty() && (::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && fs::is_directory(folder)));
    if (!ok) {
        m_error = "Cannot create the folder " + folder;
    } else {
        const std::string prefix = folder.back() == '/' ? folder : folder + "/";
        ok = ExtractAll(zip, prefix, produced);
    }
    zip_discard(zip);  // read only: nothing to write back
    return ok;
}

bool ZipExtractor::ExtractAll(void* handle, const std::string& folder, std::vector<std::string>& produced)
{
    zip_t* zip = static_cast<zip_t*>(handle);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0) {
        m_error = std::string("Cannot read the archive: ") + zip_strerror(zip);
        return false;
    }
    for (zip_int64_t i = 0; i < count; ++i)
        if (!ExtractEntry(zip, static_cast<std::uint64_t>(i), folder, produced))
            return false;
    return true;
}

bool ZipExtractor::ExtractEntry(void* handle, std::uint64_t index, const std::string& folder,
                                std::vector<std::string>& produced)
{
    zip_t* zip = static_cast<zip_t*>(handle);
    // The name's own bytes, whatever encoding the archive gives it.
    const char* rawName = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (!rawName || zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        m_error = std::string("Cannot read the archive: ") + zip_strerror(zip);
        return false;
    }
    // Messages show the name with its control bytes written "#ooo".
    const std::string entryName = control_bytes::Escaped(rawName);
    const std::string flat = FlatName(rawName);
    // A folder entry: a name that ends with a separator, or whose last part is "." or ".." and
    // that holds no data. An entry of such a name that holds data is a file, kept below.
    if (flat.empty() || ((flat == "." || flat == "..") && stat.size == 0))
        return true;
    // A name of dots, or with a control byte or a '\', is kept under a name a file can take.
    const std::string name = SafeFileName(flat);
    const bool unsafe = name != flat;
    if (CheckPathComponent(name) != PathNameProblem::None) {
        m_error = "The entry \"" + entryName + "\" has no name a file can take";
        return false;
    }
    // A name this run wrote already is never written again: the entry takes the first name
    // "x (2).log", "x (3).log", ... that the run has not written, which says it is another entry
    // of that name. Run again, the same archives give the same names.
    std::string target = folder + name;
    const bool taken = m_written.count(target) != 0;
    for (int n = 2; m_written.count(target) != 0; ++n) {
        const std::string numbered = NumberedName(name, n);
        if (CheckPathComponent(numbered) != PathNameProblem::None) {
            m_error = "The entry \"" + entryName + "\" has the name of an earlier entry and no other name fits";
            return false;
        }
        target = folder + numbered;
    }
    if (const std::string refusal = OutputNameRefusal(target, true); !refusal.empty()) {
        // A link is neither followed nor replaced; nor is a folder, a pipe or a device.
        m_error = "Cannot write " + target + " (" + refusal + ")";
        return false;
    }
    const std::uint64_t declared = stat.size;

    // Refused before anything is written when it cannot fit.
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0) {
        const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        if (declared > free) {
            m_error = "The entry \"" + entryName + "\" (" + std::to_string(declared) +
                      " bytes) is larger than the free space of " + folder + " (" + std::to_string(free) + " bytes)";
            return false;
        }
    }

    zip_file_t* in = zip_fopen_index(zip, index, 0);
    if (!in) {
        m_error = "Cannot read the entry \"" + entryName + "\": " + zip_strerror(zip);
        return false;
    }
    std::string temporary;
    int out = CreateTemporary(folder, temporary);
    bool ok = out >= 0;
    if (!ok)
        m_error = "Cannot create a file in " + folder + ": " + std::strerror(errno);
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    std::uint64_t written = 0;
    while (ok) {
        if (m_keepGoing && !m_keepGoing()) {
            ok = false;
            m_error.clear();  // a stop is no error
            break;
        }
        // The read ends with the entry; the CRC and size checks are made on its last block.
        const zip_int64_t n = zip_fread(in, buffer.get(), kBufferSize);
        if (n < 0) {
            m_error = "Cannot read the entry \"" + entryName + "\": " + zip_file_strerror(in);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (static_cast<std::uint64_t>(n) > declared - written) {
            m_error = "The entry \"" + entryName + "\" holds more than the " + std::to_string(declared) +
                      " bytes its archive declares: its extraction was stopped";
            ok = false;
        } else if (!WriteAll(out, buffer.get(), static_cast<std::size_t>(n))) {
            m_error = "Cannot write " + target + ": " + std::strerror(errno);
            ok = false;
        } else {
            written += static_cast<std::uint64_t>(n);
        }
    }
    if (ok && written != declared) {
        m_error = "The entry \"" + entryName + "\" holds fewer than the " + std::to_string(declared) +
                  " bytes its archive declares";
        ok = false;
    }
    const int closed = zip_fclose(in);
    if (ok && closed != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        m_error = "Cannot read the entry \"" + entryName + "\": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        ok = false;
    }
    if (out >= 0 && !CloseFd(out) && ok) {
        m_error = "Cannot write " + target + ": " + std::strerror(errno);
        ok = false;
    }
    if (ok) {
        // Checked again at the last moment: a link planted meanwhile is refused, not replaced.
        if (const std::string refusal = OutputNameRefusal(target, true); !refusal.empty()) {
            m_error = "Cannot write " + target + " (" + refusal + ")";
            ok = false;
        } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
            m_error = "Cannot write " + target + ": " + std::strerror(errno);
            ok = false;
        }
    }
    if (!ok) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return false;
    }
    m_written.insert(target);
    if (unsafe)
        m_renamed.push_back({rawName, target, Renaming::Reason::UnsafeName});
    else if (taken)
        m_renamed.push_back({rawName, target, Renaming::Reason::SameName});
    produced.push_back(target);
    return true;
}
