// Unzip tools: FileTool::Unzip and the extractor it drives.

#include "console/tools/ZipExtractor.h"

#include "console/tools/BlockCopy.h"
#include "console/tools/FileTool.h"

#include "common/platform/PathName.h"
#include "common/platform/StoredPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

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
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip)
        return false;
    bool ok = !folder.empty() && (::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && fs::is_directory(folder)));
    if (ok) {
        const std::string prefix = folder.back() == '/' ? folder : folder + "/";
        ok = ExtractAll(zip, prefix, produced);
    }
    if (unzClose(zip) != UNZ_OK)
        ok = false;
    return ok;
}

bool ZipExtractor::ExtractAll(void* handle, const std::string& folder, std::vector<std::string>& produced)
{
    unzFile zip = static_cast<unzFile>(handle);
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(zip, &info) != UNZ_OK)
        return false;
    for (ZPOS64_T i = 0; i < info.number_entry; ++i) {
        if (!ExtractEntry(zip, folder, produced))
            return false;
        if (i + 1 < info.number_entry && unzGoToNextFile(zip) != UNZ_OK)
            return false;
    }
    return true;
}

bool ZipExtractor::ExtractEntry(void* handle, const std::string& folder, std::vector<std::string>& produced)
{
    unzFile zip = static_cast<unzFile>(handle);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The whole name, whatever its length.
    std::string entryName(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, entryName.data(), static_cast<uLong>(entryName.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK)
        return false;
    entryName.resize(info.size_filename);
    const std::string name = FlatName(entryName);
    if (name.empty() || name == "." || name == "..")
        return true;  // a folder entry
    if (CheckPathComponent(name) != PathNameProblem::None)
        return false;
    const std::string target = folder + name;

    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    std::string temporary;
    int out = CreateTemporary(folder, temporary);
    bool ok = out >= 0;
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    while (ok) {
        if (m_keepGoing && !m_keepGoing()) {
            ok = false;
            break;
        }
        const int n = unzReadCurrentFile(zip, buffer.get(), static_cast<unsigned>(kBufferSize));
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else
            ok = WriteAll(out, buffer.get(), static_cast<std::size_t>(n));
    }
    // The CRC is checked here, once the whole entry has been read.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    if (!CloseFd(out))
        ok = false;
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return false;
    }
    produced.push_back(target);
    return true;
}

// ---------------------------------------------------------------- FileTool::Unzip

bool FileTool::Unzip(int* itemCount, int* item)
{
    UnzipToolParams& p = m_unzip;
    if (p.allFiles) {
        p.inputFiles.clear();
        auto isZip = [](const std::string& name) {
            if (name.size() < 4)
                return false;
            std::string tail = name.substr(name.size() - 4);
            std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
            return tail == ".zip";
        };
        std::vector<std::string> names;
        if (!ListFileNames(p.sourceDirectory, isZip, names))
            return false;
        for (const std::string& name : names)
            p.inputFiles.push_back(p.sourceDirectory + name);
    }
    if (p.inputFiles.empty())
        return false;

    const std::string base = ToolsProgramFolder();
    ZipExtractor extractor([this] { return KeepGoing(); });
    std::vector<std::string> produced;
    const int count = static_cast<int>(p.inputFiles.size());
    *itemCount = count;
    for (int i = 0; i < count; ++i) {
        *item = i + 1;
        const std::string& archive = p.inputFiles[i];
        ReportFile(archive);
        ReportProgress(i + 1, count, 0, static_cast<float>((i + 1) * 100.0 / count));
        const std::string path = MakeAbsolutePath(archive, base);
        if (!extractor.Extract(path, p.outputDirectory, produced))
            return false;
        if (p.deleteSource)
            ::unlink(path.c_str());
    }
    if (p.allFiles)
        p.inputFiles.clear();
    if (p.addToFiles)
        for (const std::string& path : produced)
            AddToFilesPanel(ToolFileNamePart(path), path, p.addToFilesEquipment);
    return true;
}
