/*
 * Holds the process-wide pointer to the collector link and turns FILES replies into maps keyed by
 * file name.
 */
#include "console/logs/CollectorFiles.h"

#include <atomic>
#include <string_view>

#include "common/net/FilesRecords.h"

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
    // The prefix is dropped only at the very start; a reply without it is parsed whole.
    const std::string_view list = std::string_view(reply).substr(reply.rfind("FILES:", 0) == 0 ? 6 : 0);
    // A name listed twice keeps its last record.
    for (FilesRecord& r : ParseFilesRecordText(list))
        files[r.name] = CollectorFileInfo{r.size, r.created, r.modified, ip, r.name};
    return files;
}
