/*
 * Builds the rows of a log list from three sources: the files in the LogFiles folder, the Log_list
 * entries of the list file, and the files that collectors report over a link. BuildLogFileRows
 * joins them: BuildLocalRows collects its rows first and then fills in sizes and times, on threads
 * when there are many, while BuildNetworkRows takes these texts from the link. The network part
 * needs the names that ReadNetworkRowNames draws from the configuration tree beforehand.
 * SortLogFileRows orders finished rows by the text LogFileCell gives for a column.
 */
#include "console/logs/LogFileRows.h"

#include "common/config/ConfVisible.h"
#include "common/config/ConfigHooks.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/StoredPath.h"
#include "console/frame/SharedHelpers.h"
#include "console/logs/CollectorFiles.h"
#include "common/config/GodValues.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <algorithm>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

// The order here fixes the column numbers that LogFileCell and SortLogFileRows work with; titles,
// widths and the switch in LogFileCell have to change together.
const char* const kLogFileColumnTitles[kLogFileColumns] = {"Log Name", "Source",   "Equipment", "Size",
                                                           "Created",  "Modified", "Path",      "Comment"};
const int kLogFileColumnWidths[kLogFileColumns] = {250, 150, 100, 100, 125, 125, 400, 200};

const std::string& LogFileCell(const LogFileRow& row, int column)
{
    static const std::string empty;
    switch (column) {
    case 0: return row.name;
    case 1: return row.source;
    case 2: return row.equipment;
    case 3: return row.size;
    case 4: return row.created;
    case 5: return row.modified;
    case 6: return row.path;
    case 7: return row.comment;
    default: return empty;
    }
}

// Local time, with a trailing space: tm_mon 2 and tm_mday 5 come out as "/03/05" after the year.
// localtime_r writes into the tm of this call, which matters because FillAllStatus has several
// threads formatting at once.
std::string FormatFileTime(std::time_t time)
{
    std::tm tm{};
    localtime_r(&time, &tm);
    // "%d/%.2d/%.2d %.2d:%.2d:%.2d " written by hand: the Files view formats two per log.
    std::string text = std::to_string(tm.tm_year + 1900);
    char rest[] = "/MM/DD hh:mm:ss ";
    auto two = [&rest](int at, int value) {
        rest[at] = static_cast<char>('0' + value / 10 % 10);
        rest[at + 1] = static_cast<char>('0' + value % 10);
    };
    two(1, tm.tm_mon + 1);
    two(4, tm.tm_mday);
    two(7, tm.tm_hour);
    two(10, tm.tm_min);
    two(13, tm.tm_sec);
    text += rest;
    return text;
}

namespace {

// Size, Created and Modified of a file (one statx call, relative to `folder` when it is an open
// folder: the birth time where the file system keeps one, else the modification time); left
// empty when its status cannot be read.
void FillStatus(LogFileRow& row, int folder, const std::string& path)
{
    struct statx st {};
    if (::statx(folder, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) {
        // The row stays in the list with these cells blank; one unreadable file does not stop the
        // others.
        std::perror(("Problem getting information " + path).c_str());
        return;
    }
    const std::time_t modified = static_cast<std::time_t>(st.stx_mtime.tv_sec);
    // The call can succeed without a birth time; stx_mask tells whether that field was filled in.
    const std::time_t created = (st.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(st.stx_btime.tv_sec) : modified;
    row.size = FormatSizeKB(static_cast<std::int64_t>(st.stx_size));
    row.modified = FormatFileTime(modified);
    row.created = FormatFileTime(created);
}

// The file whose status a row shows: a name in the open LogFiles folder, or a full path.
struct StatusTarget {
    // Borrowed, not owned: a folder's descriptor must stay open until FillAllStatus has returned.
    // AT_FDCWD goes with a full path.
    int folder;
    std::string path;
};

// FillStatus for every row, on a few threads when there are many rows.
void FillAllStatus(std::vector<LogFileRow>& rows, const std::vector<StatusTarget>& targets)
{
    constexpr size_t kPerThread = 2048;
    // One thread for each 2048 rows begun, at most 8: 5000 rows give 3 threads, a step of 1667 and
    // ranges starting at 0, 1667 and 3334. Up to 2048 rows are done on the calling thread.
    const size_t threads = std::min<size_t>(8, (rows.size() + kPerThread - 1) / kPerThread);
    auto fill = [&rows, &targets](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            FillStatus(rows[i], targets[i].folder, targets[i].path);
    };
    if (threads <= 1) {
        fill(0, rows.size());
        return;
    }
    // The ranges do not overlap, so the workers write their rows without a lock; neither vector
    // may change its size before the joins.
    std::vector<std::thread> workers;
    const size_t step = (rows.size() + threads - 1) / threads;
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back(fill, t * step, std::min(rows.size(), (t + 1) * step));
    for (std::thread& w : workers)
        w.join();
}

// An open folder, closed at the end of the scope.
struct FolderHandle {
    int fd;
    explicit FolderHandle(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor twice.
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};

}  // namespace

std::vector<LogFileRow> BuildLocalRows(const ReferenceLogPlaces& places)
{
    // The list file is replaced atomically: a reader sees a whole file without the list's lock.
    GodNode root;
    {
        // With no list, or one that does not load, root is empty and the folder's files are still
        // shown, under names from ViewLogName.
        std::error_code ec;
        if (!fs::exists(places.ListFile(), ec) || !god_load(places.ListFile(), root))
            root.clear();
    }
    const GodNode* files = root.find_child("File_list");
    const GodNode* logs = root.find_child("Log_list");

    std::vector<LogFileRow> rows;
    // Runs in step with rows: one target is pushed for one row, since FillAllStatus pairs them by
    // index.
    std::vector<StatusTarget> targets;   // the file of each row, for its status
    const std::string folder = places.LogFilesFolder();
    const FolderHandle logFiles(folder);
    const std::vector<std::string> folderFiles = ListLogFolderFiles(places);
    rows.reserve(folderFiles.size() + (logs && logs->smp_map() ? logs->smp_map()->size() : 0));
    targets.reserve(rows.capacity());
    for (const std::string& file : folderFiles) {
        LogFileRow row;
        row.kind = LogRowKind::Folder;
        const GodNode* entry = files ? files->find_child(file) : nullptr;
        if (entry) {
            row.name = StrOf(entry, "Name");
            row.equipment = entry->find_child("Equipment") ? StrOf(entry, "Equipment") : kUndefinedEquipment;
            row.comment = StrOf(entry, "Comment");
        } else {
            row.name = ViewLogName(file);
            row.equipment = kUndefinedEquipment;
        }
        row.source = file;
        row.path = folder;
        // A bare name relative to the open folder spares the system resolving the folder's path
        // again for each log; if the folder did not open, the full path is used.
        if (logFiles.fd >= 0)
            targets.push_back({logFiles.fd, file});
        else
            targets.push_back({AT_FDCWD, folder + "/" + file});
        rows.push_back(std::move(row));
    }
    if (logs && logs->smp_map()) {
        for (const auto& [key, entry] : *logs->smp_map()) {
            if (!entry->find_child("File"))
                continue;
            LogFileRow row;
            row.kind = LogRowKind::ListLog;
            row.name = key;
            row.equipment = entry->find_child("Equipment") ? StrOf(entry.get(), "Equipment") : kUndefinedEquipment;
            row.comment = StrOf(entry.get(), "Comment");
            const std::string stored = StrOf(entry.get(), "File");
            const std::string absolute = MakeAbsolutePath(stored, places.install);
            const size_t p = absolute.find_last_of('/');
            // No slash, or one just at the start, leaves no folder part: the stored text is shown
            // and path stays empty. Otherwise "/var/log/a.log" (p is 8) gives "a.log" and
            // "/var/log".
            if (p == std::string::npos || p < 1) {
                row.source = stored;
            } else {
                row.source = absolute.substr(p + 1);
                row.path = absolute.substr(0, p);
            }
            targets.push_back({AT_FDCWD, absolute});
            rows.push_back(std::move(row));
        }
    }
    FillAllStatus(rows, targets);
    return rows;
}

// The first collector with this address gives the name, so the order of names.collectors decides
// when two share one. IsNetworkPath recognises both spellings, and NetworkPathIp takes the address
// from behind the '@'.
std::string NetworkPath(const std::string& ip, const NetworkRowNames& names)
{
    for (const auto& [key, address] : names.collectors)
        if (address == ip)
            return "Network://" + key + "@" + ip;
    return "network://(UNDEFINED)@" + ip;
}

bool IsNetworkPath(const std::string& path)
{
    return path.find("Network:") != std::string::npos || path.find("network:") != std::string::npos;
}

std::string NetworkPathIp(const std::string& path)
{
    const size_t at = path.find('@');
    return at == std::string::npos ? std::string() : path.substr(at + 1);
}

// Sizes and times are the texts the link gives; no file status is read here.
std::vector<LogFileRow> BuildNetworkRows(CollectorFiles& link, const NetworkRowNames& names)
{
    std::vector<LogFileRow> rows;
    for (const std::string& ip : link.ListCollectorIPs()) {
        const std::string path = NetworkPath(ip, names);
        for (const auto& [file, info] : link.GetCollectorFiles(ip)) {
            LogFileRow row;
            row.kind = LogRowKind::Network;
            row.image = 1;
            row.name = file;
            row.source = "UNKNOWN";
            row.equipment = kUndefinedEquipment;
            // The last underscore ends the collect's name, which may hold underscores itself:
            // "web_fw_01.log" is looked up as "web_fw". With no match the row keeps UNKNOWN and
            // the undefined equipment.
            const size_t underscore = file.rfind('_');
            if (underscore != std::string::npos) {
                const auto collect = names.collectEquipment.find(file.substr(0, underscore));
                if (collect != names.collectEquipment.end()) {
                    row.source = collect->first;
                    row.equipment = collect->second;
                }
            }
            row.size = info.size;
            row.created = info.creationTime;
            row.modified = info.modificationTime;
            row.path = path;
            row.ip = ip;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Joins the digits and skips the rest, so "1,234 KB" reads as 1234 and gives 1263616. Zero, or a
// text without digits, gives 0.
std::uint64_t MinimumSizeOfText(const std::string& sizeText)
{
    std::uint64_t k = 0;
    bool digits = false;
    for (char c : sizeText) {
        if (c >= '0' && c <= '9') {
            k = k * 10 + static_cast<std::uint64_t>(c - '0');
            digits = true;
        }
    }
    if (!digits || k == 0)
        return 0;
    // "1 KB" stands for 1 to 2047 bytes.
    return k == 1 ? 1 : k * 1024;
}

// Collectors are limited to the keys visible to the current profile that have an IPAddr; the
// collects are taken without a profile filter. A missing branch of the tree leaves its part empty.
NetworkRowNames ReadNetworkRowNames()
{
    NetworkRowNames names;
    const GodNode* environment = g_god.find_child("environment");
    const GodNode* collectors = environment ? environment->find_child("Collector_List") : nullptr;
    if (collectors && collectors->smp_map())
        for (const std::string& key : conf_VisibleKeys(*collectors, confCurrentProfile()))
            if (const GodNode* entry = collectors->find_child(key); entry && entry->find_child("IPAddr"))
                names.collectors.emplace_back(key, StrOf(entry, "IPAddr"));
    const GodNode* process = g_god.find_child("process");
    const GodNode* collects = process ? process->find_child("Collect_List") : nullptr;
    if (collects && collects->smp_map())
        for (const auto& [key, entry] : *collects->smp_map())
            names.collectEquipment[key] = StrOf(entry.get(), "Equipment");
    return names;
}

std::vector<std::string> ReadEquipmentNames()
{
    std::vector<std::string> names;
    const GodNode* environment = g_god.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Equip_List") : nullptr;
    if (list && list->smp_map())
        names = conf_VisibleKeys(*list, confCurrentProfile());
    return names;
}

// A port that is missing, not an integer or outside 1 to 65535 gives 4243.
int ReadTransferPort()
{
    const GodNode* admin = g_god.find_child("admin");
    const GodNode* port = admin ? admin->find_child("files_transfert_port") : nullptr;
    if (port && port->is_int() && port->int_value() > 0 && port->int_value() < 65536)
        return port->int_value();
    return 4243;
}

void SortLogFileRows(std::vector<LogFileRow>& rows, int column, bool ascending)
{
    // Lower-case keys once, indices sorted, then the rows moved once.
    std::vector<std::string> keys(rows.size());
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        keys[i] = AsciiLowered(LogFileCell(rows[i], column));
        order[i] = i;
    }
    // Descending swaps the operands instead of reversing the result, so rows with equal keys keep
    // their earlier order both ways. An unknown column has empty keys and leaves the order as it
    // was.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
    std::vector<LogFileRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

// Local rows come first, then the network ones; a null link gives the local rows alone.
std::vector<LogFileRow> BuildLogFileRows(const ReferenceLogPlaces& places, CollectorFiles* link,
                                         const NetworkRowNames& names)
{
    std::vector<LogFileRow> rows = BuildLocalRows(places);
    if (link) {
        std::vector<LogFileRow> network = BuildNetworkRows(*link, names);
        rows.insert(rows.end(), std::make_move_iterator(network.begin()), std::make_move_iterator(network.end()));
    }
    return rows;
}
