// The temporary log of a select-result run: a new file under the result
// folder's tmp, never an existing one.

#include "console/filters/ApplyFilterEngine.h"
#include "console/logs/HitLineFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

std::FILE* ApplyFilterEngine::CreateSelectLog(const std::filesystem::path& resultFolder, std::filesystem::path& path)
{
    path.clear();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path base = MakeHitLineRunBase(resultFolder, "filter", nullptr);
        if (base.empty())
            return nullptr;
        base += ".log";
        // A new file only: an existing file or link of that name is never opened.
        const int fd = ::open(base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            path = base;
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "w+b");
        if (!file) {
            ::close(fd);
            std::error_code ec;
            std::filesystem::remove(base, ec);
            path = base;
            return nullptr;
        }
        path = base;
        return file;
    }
    return nullptr;
}
