#pragma once
// EnvironmentStatus: the rows of the environment monitor (collectors,
// equipment, gateways of the tree `environment`) with their location, address
// and status, kept between refreshes. A full refresh updates the rows in
// place, drops the rows of removed items and adds the new ones; a pushed
// change of a few addresses recomputes only the rows of those addresses.
// Rows are found through a (type, exact name) index and an address index,
// never by searching the rows. Not thread-safe: GUI thread (or a test) only.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class GodNode;

struct EnvRow {
    std::string name;
    std::string type;      // "Collector", "Equipment" or "Gateway"
    std::string location;
    std::string address;
    std::string status;
    int icon = 0;          // program icon of the kind (185, 186, 10099)
    std::string iconFile;  // equipment: absolute path of its type's icon file, else empty
    bool addressed = false;  // the entry has its IPAddr (its status follows that address)
};

class EnvironmentStatus {
public:
    using RowId = uint64_t;
    // What a refresh did: rows removed, rows added (with the position N at which
    // the list inserts them), rows whose texts changed.
    struct Changes {
        std::vector<RowId> removed;
        std::vector<std::pair<RowId, int>> added;
        std::vector<RowId> updated;
        bool empty() const { return removed.empty() && added.empty() && updated.empty(); }
    };
    using Logger = std::function<void(const std::string& line)>;

    // `installPath` makes the equipment types' icon paths absolute; `logger`
    // receives one line when a collector entry turns bad (stderr when empty).
    explicit EnvironmentStatus(std::string installPath = {}, Logger logger = {});

    // Reads the tree `environment` (null: no items, every row goes): the entries `profile` may
    // view (conf_VisibleKeys); the rows of the others go.
    Changes Refresh(const GodNode* environment, const std::string& profile = "superusers");
    // Recomputes the status of the rows whose address is one of `addresses`.
    Changes UpdateAddresses(const std::set<std::string>& addresses);

    const EnvRow* Row(RowId id) const;
    // The row of a kind and exact name, or 0.
    RowId Find(const std::string& type, const std::string& name) const;
    size_t RowCount() const { return m_rows.size(); }
    // The status a collector entry without Location or IPAddr shows.
    static constexpr const char* kConfigError = "Error in configuration";

private:
    RowId FindOrAdd(const std::string& type, const std::string& name, int icon, int& n, Changes& changes);
    void SetAddress(RowId id, EnvRow& row, const std::string& address);
    std::string HostStatus(const std::string& address, const std::map<std::string, std::string>& previous) const;
    std::map<std::string, std::string> PreviousStatuses(const std::string& onlyAddress = {}) const;
    void Recompute(RowId id, EnvRow& row, const std::map<std::string, std::string>& previous, Changes& changes);

    std::string m_installPath;
    Logger m_logger;
    RowId m_nextId = 1;
    std::unordered_map<RowId, EnvRow> m_rows;
    std::map<std::pair<std::string, std::string>, RowId> m_byTypeName;
    std::unordered_map<std::string, std::set<RowId>> m_byAddress;
    std::set<std::string> m_badCollectors;  // collectors whose entry lacks Location or IPAddr
};
