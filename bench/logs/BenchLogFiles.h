/*
 * Makes the two inputs of a Files view refill: real log files with a list file on disk, and
 * collector listings held only in memory, so a run needs no network. The folder and the link do
 * not depend on each other. A benchmark creates both before its timer starts, then passes the
 * returned places and the link to the row builders. The caller owns the root folder and has to
 * remove it afterwards.
 */
#pragma once
// A LogFiles folder of many small logs with a reference log list, and a
// collector link answering from tables, for the Files view benchmarks.

#include "common/config/GodNode.h"
#include "console/logs/CollectorFiles.h"
#include "console/logs/ReferenceLogList.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace bench_logs {

class TableLink : public CollectorFiles {
public:
    TableLink(int collectors, int files)
    {
        for (int c = 0; c < collectors; ++c) {
            const std::string ip = "10.0.0." + std::to_string(c + 1);
            ips.push_back(ip);
            for (int f = 0; f < files; ++f) {
                const std::string name = "collect" + std::to_string(f) + "_org.log";
                tables[ip][name] = {name, "    123 KB", "2026/12/13 10:00:00 ", "2026/12/13 11:00:00 ", ip};
            }
        }
    }
    std::vector<std::string> ListCollectorIPs() override { return ips; }
    // An address that is not in the tables gets an empty entry through operator[], so the answer
    // is an empty list instead of an error.
    std::map<std::string, CollectorFileInfo> GetCollectorFiles(const std::string& ip) override { return tables[ip]; }
    std::string GetIPLink(const std::string&) override { return "Up"; }
    bool Download(const std::string&, const std::string&, int) override { return true; }

    std::vector<std::string> ips;
    std::map<std::string, std::map<std::string, CollectorFileInfo>> tables;
};

// `count` logs in <root>/res/LogFiles, one in ten declared in <root>/cfg/tsr_LogFiles.gcf.
inline ReferenceLogPlaces MakeLogFolder(const std::filesystem::path& root, int count)
{
    ReferenceLogPlaces places{root.string(), (root / "cfg").string(), (root / "res").string()};
    std::filesystem::create_directories(places.config);
    std::filesystem::create_directories(places.LogFilesFolder());
    for (int i = 0; i < count; ++i) {
        const std::string name = "log" + std::to_string(i) + ".log";
        // The stream is a temporary that closes at the end of the statement, so one log at a time
        // is open however large the count is.
        std::ofstream(places.LogFilesFolder() + "/" + name) << "line " << i << "\n";
    }
    GodNode list;
    list["Log_list"].make_smp();
    // Starts at 0 and steps by ten: 25 logs give entries for log0, log10 and log20.
    for (int i = 0; i < count; i += 10) {
        GodNode& entry = list["File_list"]["log" + std::to_string(i) + ".log"];
        entry["Name"].set_str("Log " + std::to_string(i));
        entry["Comment"].set_str("declared");
        entry["Equipment"].set_str("(UNDEFINED)");
    }
    std::ofstream out(places.ListFile(), std::ios::binary);
    list.write_plain(out, "\"__root__\"", -1);
    return places;
}

}  // namespace bench_logs
