#pragma once
// The alert log "Alerts/Alerts.log" under the result folder: one line per
// action of every alert that held, twelve tab-separated fields ended by CR LF:
// entry number, alert name, category, severity, date, generator, source, line
// number, line, trigger, value, action. The shared instance keeps the number of
// entries and the 64-bit offset of each, so any entry is read without a scan.
// Thread-safe: one lock is held for each whole operation; the instance is
// shared by every running alert engine and the alert log view.

#include "common/platform/FileOps.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One parsed entry (the entry number is not kept).
struct AlertLogEntry {
    std::string alert;
    std::string category;
    int32_t severity = 0;
    std::string date;
    std::string generator;
    std::string source;
    int32_t lineNumber = 0;
    std::string line;
    std::string trigger;
    std::string value;
    std::string action;
};

class AlertLog {
public:
    // The shared instance: the first call (while no instance lives) creates it
    // for `path` (creating its folder, one level) and indexes the complete
    // lines already there (a missing file is not created: the first Append
    // makes it); later calls give the same instance and ignore the path. The
    // last holder to let go closes the file.
    static std::shared_ptr<AlertLog> Open(const std::filesystem::path& path);

    ~AlertLog();
    AlertLog(const AlertLog&) = delete;
    AlertLog& operator=(const AlertLog&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Whether the file is open (false: reads fail, the count is 0; an append
    // tries to create it).
    bool IsOpen() const;
    // The number of complete entries.
    int64_t GetCount() const;
    // Appends entry count + 1. Tabs, CRs and LFs inside a field are written as
    // blanks. False when the file refused the line (the count stays).
    bool Append(const AlertLogEntry& entry);
    // Reads entry `index` + 1 (0-based index); false, `out` unchanged, when the
    // index is not below the count or the line has fewer than eleven tabs. A
    // CR before the line end is dropped.
    bool Read(int64_t index, AlertLogEntry& out) const;
    // Empties the file in place; numbering starts again at 1.
    void Clear();
    // Copies the log to `destination`, replacing it atomically. False when the
    // log is not open, when the destination is the log itself (by any name), or
    // on any failure (the destination is then unchanged); `error` (may be null)
    // then receives the path and why.
    bool Export(const std::filesystem::path& destination, std::string* error = nullptr) const;

    // The line written for `entry` as entry number `number`, CR LF included.
    static std::string FormatLine(int64_t number, const AlertLogEntry& entry);
    // Parses a line without its line end; false with fewer than eleven tabs or when empty.
    static bool ParseLine(std::string_view line, AlertLogEntry& out);

private:
    explicit AlertLog(std::filesystem::path path);
    void BuildIndex();

    mutable std::mutex m_lock;
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    ProtectedFiles::Hold m_held;   // the log, kept from every named output while this object lives
    std::vector<int64_t> m_offsets;   // entry k starts at m_offsets[k]; m_offsets[count] is the end
};
