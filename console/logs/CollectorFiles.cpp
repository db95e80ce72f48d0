#include "console/logs/CollectorFiles.h"

#include <atomic>

namespace {
std::atomic<CollectorFiles*> g_collectorFiles{nullptr};
}

CollectorFiles* CurrentCollectorFiles()
{
    return g_collectorFiles.load();
}

CollectorFiles* InstallCollectorFiles(CollectorFiles* files)
{
    return g_collectorFiles.exchange(files);
}

std::map<std::string, CollectorFileInfo> ParseFilesReply(const std::string& reply, const std::string& ip)
{
    std::map<std::string, CollectorFileInfo> files;
    size_t pos = reply.rfind("FILES:", 0) == 0 ? 6 : 0;
    while (pos < reply.size()) {
        size_t end = reply.find(';', pos);
        if (end == std::string::npos)
            end = reply.size();
        const std::string record = reply.substr(pos, end - pos);
        pos = end + 1;
        std::string fields[4];
        size_t start = 0;
        int n = 0;
        for (; n < 4; ++n) {
            const size_t comma = record.find(',', start);
            if (comma == std::string::npos || n == 3) {
                fields[n] = record.substr(start);
                ++n;
                break;
            }
            fields[n] = record.substr(start, comma - start);
            start = comma + 1;
        }
        if (n < 4 || fields[0].empty())
            continue;
        files[fields[0]] = CollectorFileInfo{fields[1], fields[2], fields[3], ip, fields[0]};
    }
    return files;
}
