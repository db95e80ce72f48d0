// ZipExtractor: the extraction of ".zip" archives that the unzip tool drives.

#include "console/tools/ZipExtractor.h"

#include "console/tools/BlockCopy.h"
#include "console/tools/FileTool.h"

#include "common/platform/ControlBytes.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/RegularFile.h"
#include "common/platform/StoredPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace tools_detail;

namespace {

// What `mode` names when it is neither a folder nor a regular file: "a named pipe, not a folder".
std::string NotFolderText(unsigned mode)
{
    std::string text = NotRegularFileText(mode);
    const std::string_view tail = ", not a regular file";
    if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.replace(text.size() - tail.size(), tail.size(), ", not a folder");
    return text.empty() ? std::string("not a folder") : text;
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

// Saturating sum: declared sizes may be lies as large as 2^64 - 1.
std::uint64_t AddSizes(std::uint64_t a, std::uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

} // namespace

ZipExtractor::ZipExtractor(std::function<bool()> keepGoing) : m_keepGoing(std::move(keepGoing)) {}

ZipExtractor::~ZipExtractor() = default;

std::string ZipExtractor::FlatName(const std::string& entryName)
{
    const auto cut = entryName.find_last_of('/');
    return cut == std::string::npos ? entryName : entryName.substr(cut + 1);
}

bool ZipExtractor::LeavesFolder(const std::string& entryName)
{
    if (!entryName.empty() && entryName.front() == '/')
        return true;
    long depth = 0;
    std::size_t start = 0;
    while (start <= entryName.size()) {
        auto end = entryName.find('/', start);
        if (end == std::string::npos)
            end = entryName.size();
        const std::string_view part(entryName.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0)
                return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

void ZipExtractor::Fail(const std::string& rawName, std::string reason)
{
    m_failed.push_back({rawName, std::move(reason)});
}

void ZipExtractor::ReportProgress()
{
    if (m_progress)
        m_progress(std::min(m_done, m_total), m_total);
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
    std::string folderProblem;
    if (folder.empty()) {
        folderProblem = "no output folder was given";
    } else if (::mkdir(folder.c_str(), 0777) != 0) {
        // Something at the name that is not a folder is named for what it is.
        const int error = errno;
        struct stat st {};
        if (error != EEXIST)
            folderProblem = std::strerror(error);
        else if (::stat(folder.c_str(), &st) != 0)
            folderProblem = std::strerror(errno);
        else if (S_ISREG(st.st_mode))
            folderProblem = "a file, not a folder";
        else if (!S_ISDIR(st.st_mode))
            folderProblem = NotFolderText(st.st_mode);
    }
    bool ok = folderProblem.empty();
    if (!ok) {
        m_error = "Cannot create the folder " + folder + " (" + folderProblem + ")";
    } else {
        const std::string prefix = folder.back() == '/' ? folder : folder + "/";
        ok = ExtractAll(zip, prefix, produced);
        if (!ok && !m_error.empty())
            m_error = "Cannot read the archive " + archive + ": " + m_error;
    }
    zip_discard(zip);  // read only: nothing to write back
    return ok;
}

bool ZipExtractor::ExtractAll(void* handle, const std::string& folder, std::vector<std::string>& produced)
{
    zip_t* zip = static_cast<zip_t*>(handle);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0) {
        m_error = zip_strerror(zip);
        return false;
    }
    // The bytes all entries declare, for the progress (read from the central directory).
    m_done = 0;
    m_total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            m_total = AddSizes(m_total, stat.size);
    }
    ReportProgress();
    for (zip_int64_t i = 0; i < count; ++i) {
        if (!ExtractEntry(zip, static_cast<std::uint64_t>(i), folder, produced))
            return false;
        ReportProgress();
    }
    return true;
}

bool ZipExtractor::IsFolderEntry(const std::string& rawName, std::uint64_t declared)
{
    std::size_t end = rawName.size();
    while (end > 0 && rawName[end - 1] == '/')
        --end;
    const std::string flat = FlatName(rawName.substr(0, end));
    return declared == 0 && (flat.empty() || end < rawName.size() || flat == "." || flat == "..");
}

std::string ZipExtractor::TargetName(const std::string& rawName, const std::string& folder,
                                     const std::set<std::string>& written, bool& unsafe, bool& taken, std::string& why)
{
    // The last part of the name; a name that ends with '/' keeps its ending '/'s as "#057".
    std::size_t end = rawName.size();
    while (end > 0 && rawName[end - 1] == '/')
        --end;
    const std::size_t endingSlashes = rawName.size() - end;
    const std::string flat = FlatName(rawName.substr(0, end));
    if (flat.empty() && endingSlashes == 0) {
        why = "has no name a file can take";
        return {};
    }
    // A name of dots, with a control byte or a '\', or ending with '/', is kept under a name a
    // file can take.
    std::string name = SafeFileName(flat);
    for (std::size_t i = 0; i < endingSlashes; ++i)
        name += "#057";
    unsafe = name != flat;
    if (const PathNameProblem problem = CheckPathComponent(name); problem != PathNameProblem::None) {
        why = problem == PathNameProblem::TooLong
                  ? "has a name too long for a file (" + std::to_string(name.size()) + " bytes, at most 255)"
                  : std::string("has no name a file can take");
        return {};
    }
    // A name this run wrote already is never written again: the entry takes the first name
    // "x (2).log", "x (3).log", ... that the run has not written, which says it is another entry
    // of that name. Run again, the same archives give the same names.
    std::string target = folder + name;
    taken = written.count(target) != 0;
    for (int n = 2; written.count(target) != 0; ++n) {
        const std::string numbered = NumberedName(name, n);
        if (CheckPathComponent(numbered) != PathNameProblem::None) {
            why = "has the name of an earlier entry and no other name fits";
            return {};
        }
        target = folder + numbered;
    }
    return target;
}

void ZipExtractor::Foresee(const std::string& archive, const std::string& folder, std::set<std::string>& names,
                           std::vector<std::string>& targets)
{
    if (folder.empty())
        return;
    const int fd = OpenRegularFileRead(archive, nullptr);
    if (fd < 0)
        return;
    int code = 0;
    zip_t* zip = zip_fdopen(fd, 0, &code);
    if (!zip) {
        ::close(fd);
        return;
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawText = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (!rawText || zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE) || IsFolderEntry(rawText, stat.size))
            continue;
        bool unsafe = false, taken = false;
        std::string why;
        const std::string target = TargetName(rawText, prefix, names, unsafe, taken, why);
        if (target.empty())
            continue;
        names.insert(target);
        targets.push_back(target);
    }
    zip_discard(zip);
}

bool ZipExtractor::ExtractEntry(void* handle, std::uint64_t index, const std::string& folder,
                                std::vector<std::string>& produced)
{
    zip_t* zip = static_cast<zip_t*>(handle);
    // The name's own bytes, whatever encoding the archive gives it.
    const char* rawText = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    const std::string rawName = rawText ? rawText : "#" + std::to_string(index + 1);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (!rawText || zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        Fail(rawName, std::string("cannot be read: ") + zip_strerror(zip));
        return true;
    }
    const std::uint64_t declared = stat.size;
    const std::uint64_t doneBefore = m_done;
    // Whatever becomes of the entry, its declared bytes count as handled once it is done.
    struct Advance {
        ZipExtractor& self;
        std::uint64_t to;
        ~Advance() { self.m_done = to; }
    } advance{*this, AddSizes(doneBefore, declared)};

    // A folder entry: an empty name, a name that ends with a separator, or whose last part is "."
    // or ".." and that declares no data. Its data are read all the same: an entry that declares
    // none and holds some is said, never dropped in silence.
    if (IsFolderEntry(rawName, declared)) {
        CheckFolderEntry(zip, index, rawName);
        return true;
    }
    bool unsafe = false, taken = false;
    std::string why;
    const std::string target = TargetName(rawName, folder, m_written, unsafe, taken, why);
    if (target.empty()) {
        Fail(rawName, why);
        return true;
    }
    // A link is neither followed nor replaced; nor is a folder, a pipe or a device, nor an archive
    // this run reads (the one being read, or one still to come).
    AtomicFileWriter writer(target, 0666);
    writer.namedOutput(m_inputs, m_question);
    // A file the entry replaces is kept aside until the run ends: put back when it does not go through.
    writer.keepReplaced();
    std::error_code ec;
    if (const std::string refusal = OutputNameRefusal(target, true); !refusal.empty()) {
        Fail(rawName, "cannot be written to " + target + " (" + refusal + ")");
        return true;
    }
    if (m_inputs)
        if (const std::string* input = m_inputs->find(target)) {
            Fail(rawName, "cannot be written to " + target + ": it would replace the archive " + *input +
                              " that this unzip reads");
            return true;
        }

    // Refused before anything is written when it cannot fit.
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0) {
        const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        if (declared > free) {
            Fail(rawName, "(" + std::to_string(declared) + " bytes) is larger than the free space of " + folder +
                              " (" + std::to_string(free) + " bytes)");
            return true;
        }
    }

    zip_file_t* in = zip_fopen_index(zip, index, 0);
    if (!in) {
        Fail(rawName, std::string("cannot be read: ") + zip_strerror(zip));
        return true;
    }
    std::string failure;
    bool stopped = false;
    const bool existed = ::access(target.c_str(), F_OK) == 0;
    if (!writer.open(ec))
        failure = "cannot be written to " + writer.failureText(ec);
    const int out = writer.fd();
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    std::uint64_t written = 0;
    while (failure.empty()) {
        if (m_keepGoing && !m_keepGoing()) {
            stopped = true;  // a stop is no error
            break;
        }
        // The read ends with the entry; the CRC and size checks are made on its last block.
        const zip_int64_t n = zip_fread(in, buffer.get(), kBufferSize);
        if (n < 0) {
            failure = std::string("cannot be read: ") + zip_file_strerror(in);
        } else if (n == 0) {
            break;
        } else if (static_cast<std::uint64_t>(n) > declared - written) {
            failure = "holds more than the " + std::to_string(declared) +
                      " bytes its archive declares: its extraction was stopped";
        } else if (!WriteAll(out, buffer.get(), static_cast<std::size_t>(n))) {
            failure = "cannot be written to " + target + " (" + std::strerror(errno) + ")";
        } else {
            written += static_cast<std::uint64_t>(n);
            m_done = AddSizes(doneBefore, written);
            ReportProgress();
        }
    }
    if (failure.empty() && !stopped && written != declared)
        failure = "holds fewer than the " + std::to_string(declared) + " bytes its archive declares";
    const int closed = zip_fclose(in);
    if (failure.empty() && !stopped && closed != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        failure = std::string("cannot be read: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    // Renamed over the target only once every byte was written and checked; the writer checks the
    // name again at the last moment (a link planted meanwhile is refused, not replaced).
    if (failure.empty() && !stopped && !writer.commit(ec))
        failure = "cannot be written to " + writer.failureText(ec);
    if (stopped || !failure.empty()) {
        writer.abort();
        if (stopped)
            return false;
        Fail(rawName, failure);
        return true;
    }
    if (!writer.kept().empty())
        m_kept.push_back({target, writer.kept().string()});
    if (existed)
        m_replaced.push_back(target);
    m_written.insert(target);
    if (unsafe)
        m_renamed.push_back({rawName, target, Renaming::Reason::UnsafeName});
    else if (taken)
        m_renamed.push_back({rawName, target, Renaming::Reason::SameName});
    else if (LeavesFolder(rawName))
        m_renamed.push_back({rawName, target, Renaming::Reason::LeavesFolder});
    produced.push_back(target);
    return true;
}

void ZipExtractor::CheckFolderEntry(void* handle, std::uint64_t index, const std::string& rawName)
{
    zip_t* zip = static_cast<zip_t*>(handle);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Nothing stored: nothing to read.
    if (zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE) && stat.comp_size == 0)
        return;
    zip_file_t* in = zip_fopen_index(zip, index, 0);
    if (!in) {
        Fail(rawName, std::string("cannot be read: ") + zip_strerror(zip));
        return;
    }
    char byte = 0;
    const zip_int64_t n = zip_fread(in, &byte, 1);
    if (n > 0)
        Fail(rawName, "is a folder whose archive declares 0 bytes but holds data: it was not written");
    else if (n < 0)
        Fail(rawName, std::string("cannot be read: ") + zip_file_strerror(in));
    zip_fclose(in);
}

std::size_t ZipExtractor::DropKept()
{
    const std::size_t count = m_kept.size();
    for (const auto& [target, kept] : m_kept)
        ::unlink(kept.c_str());
    m_kept.clear();
    return count;
}

std::string ZipExtractor::PutBackReplaced()
{
    std::size_t restored = 0;
    std::vector<std::string> notBack;
    // The last replaced first: a name replaced twice gets its first file back.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        std::error_code ec;
        if (PutBackKept(it->second, it->first, ec))
            ++restored;
        else
            notBack.push_back(it->first + " (kept as " + it->second + ": " + ec.message() + ")");
    }
    m_kept.clear();
    std::string text;
    if (restored > 0)
        text = restored == 1 ? std::string("The file an entry had replaced was put back as it was.")
                             : "The " + std::to_string(restored) +
                                   " files entries had replaced were put back as they were.";
    if (!notBack.empty()) {
        text += std::string(text.empty() ? "" : "\n") + std::to_string(notBack.size()) +
                (notBack.size() == 1 ? " file an entry had replaced could not be put back; it is"
                                     : " files entries had replaced could not be put back; each is") +
                " kept under a second name beside it:";
        for (const std::string& line : notBack)
            text += "\n" + line;
    }
    return text;
}
