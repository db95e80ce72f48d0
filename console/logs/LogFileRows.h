#pragma once
// The rows of the reference logs view ("Files"): the folder logs of LogFiles,
// the Log_list logs of the list file and the files the collectors report,
// with sizes and dates. Built off the GUI thread (file status calls), handed
// to the view as plain values. Thread-safe: no shared state (the list file is
// replaced atomically, so a reader sees a whole file).

#include "console/logs/ReferenceLogList.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

class CollectorFiles;

enum class LogRowKind { Folder, ListLog, Network };

struct LogFileRow {
    LogRowKind kind = LogRowKind::Folder;
    std::string name;       // Log Name
    std::string source;     // Source
    std::string equipment;  // Equipment
    std::string size;       // Size
    std::string created;    // Created
    std::string modified;   // Modified
    std::string path;       // Path
    std::string comment;    // Comment
    std::string ip;         // network rows: the collector's IP
    int image = 0;          // 0 local, 1 network
};

inline constexpr int kLogFileColumns = 8;
// Column titles, widths and whether right-aligned (only Size).
extern const char* const kLogFileColumnTitles[kLogFileColumns];
extern const int kLogFileColumnWidths[kLogFileColumns];
// The text of one column of a row.
const std::string& LogFileCell(const LogFileRow& row, int column);

// "%d/%.2d/%.2d %.2d:%.2d:%.2d " of the local time (year, month, day, hour, minute, second).
std::string FormatFileTime(std::time_t time);

// What the network rows read of the configuration: environment/Collector_List (key -> IPAddr)
// and process/Collect_List (collect -> Equipment).
struct NetworkRowNames {
    std::vector<std::pair<std::string, std::string>> collectors;  // key order
    std::map<std::string, std::string> collectEquipment;
};

// The local rows: folder logs, then Log_list logs with a File (absolute through InstallPath).
std::vector<LogFileRow> BuildLocalRows(const ReferenceLogPlaces& places);
// The network rows of every collector the link holds, in its table order and file-name order.
std::vector<LogFileRow> BuildNetworkRows(CollectorFiles& link, const NetworkRowNames& names);
// The Path text of a collector file: "Network://<name>@<ip>" or "network://(UNDEFINED)@<ip>".
std::string NetworkPath(const std::string& ip, const NetworkRowNames& names);
// True for a Path that names a collector file (either letter case of "network:").
bool IsNetworkPath(const std::string& path);
// The IP of a network Path: the text after its first '@'.
std::string NetworkPathIp(const std::string& path);

// The smallest byte count a collector's size text ("      1 KB", " 123 456 KB") allows.
std::uint64_t MinimumSizeOfText(const std::string& sizeText);

// The environment/Collector_List and process/Collect_List of the configuration database g_god.
// GUI thread (or "godlock" held).
NetworkRowNames ReadNetworkRowNames();
// The keys of environment/Equip_List, in key order.
std::vector<std::string> ReadEquipmentNames();
// admin/files_transfert_port, else 4243.
int ReadTransferPort();

// Sorts rows by the text of one column, letter case ignored; equal texts keep their order.
void SortLogFileRows(std::vector<LogFileRow>& rows, int column, bool ascending);
// Every row the view shows: the local rows, then the network rows of `link` (none when null).
std::vector<LogFileRow> BuildLogFileRows(const ReferenceLogPlaces& places, CollectorFiles* link,
                                         const NetworkRowNames& names);
