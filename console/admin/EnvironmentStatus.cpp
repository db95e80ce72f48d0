/*
 * Keeps one row for each visible collector, equipment and gateway entry and works out its status
 * text. Refresh walks the three lists of the tree and reports in Changes what it removed, added
 * and updated; UpdateAddresses reads no tree and recomputes statuses alone, so it finds no rows
 * until a Refresh has made them. m_rows, m_byTypeName and m_byAddress share the row ids and must
 * agree: rows are made in FindOrAdd, move between addresses in SetAddress and are dropped in
 * Refresh. A host with no definite state keeps its last status, which PreviousStatuses gathers
 * before the rows are rewritten.
 */
#include "console/admin/EnvironmentStatus.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"
#include "common/config/GodNode.h"
#include "common/platform/StoredPath.h"
#include "console/admin/MonitorStatus.h"

#include <cstdio>

namespace {

const char* const kCollector = "Collector";
const char* const kEquipment = "Equipment";
const char* const kGateway = "Gateway";

const GodNode* ListOf(const GodNode* environment, const std::string& type)
{
    if (type == kCollector)
        return MonitorChild(environment, "Collector_List");
    if (type == kEquipment)
        return MonitorChild(environment, "Equip_List");
    if (type == kGateway)
        return MonitorChild(environment, "Gateway_List");
    return nullptr;
}

// The text of an entry's key, or null when the entry has no such key.
const std::string* TextOf(const GodNode& entry, const char* key)
{
    const GodNode* child = MonitorChild(&entry, key);
    return child ? &child->str_value() : nullptr;
}

// Each entry of `list` that `profile` may view (conf_VisibleKeys), in key order.
template <typename F>
void ForEachEntry(const GodNode* list, const std::string& profile, F f)
{
    if (!list || !list->is_smp())
        return;
    for (const std::string& key : conf_VisibleKeys(*list, profile))
        if (const GodNode* child = list->find_child(key))
            f(key, *child);
}

// True when the text differed and was stored. Callers collect this with |=, which still runs each
// assignment; a short-circuiting || would skip the cells after the first change.
bool Assign(std::string& cell, const std::string& text)
{
    if (cell == text)
        return false;
    cell = text;
    return true;
}

} // namespace

EnvironmentStatus::EnvironmentStatus(std::string installPath, Logger logger)
    : m_installPath(std::move(installPath))
    , m_logger(std::move(logger))
{
    // Calling an empty std::function throws, so an absent logger is replaced here and Refresh can
    // log without a check.
    if (!m_logger)
        m_logger = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

const EnvRow* EnvironmentStatus::Row(RowId id) const
{
    // The pointer stays good while other rows come and go, since unordered_map does not move its
    // elements; it dangles once a Refresh drops this row.
    auto it = m_rows.find(id);
    return it == m_rows.end() ? nullptr : &it->second;
}

EnvironmentStatus::RowId EnvironmentStatus::Find(const std::string& type, const std::string& name) const
{
    auto it = m_byTypeName.find({type, name});
    // Ids start at 1, so 0 can stand for no row.
    return it == m_byTypeName.end() ? 0 : it->second;
}

EnvironmentStatus::RowId EnvironmentStatus::FindOrAdd(const std::string& type, const std::string& name, int icon,
                                                      int& n, Changes& changes)
{
    // One lookup serves both cases: the 0 is a placeholder that is replaced at once when the key
    // is new.
    auto [it, inserted] = m_byTypeName.try_emplace({type, name}, 0);
    if (inserted) {
        it->second = m_nextId++;
        EnvRow row;
        row.name = name;
        row.type = type;
        row.icon = icon;
        m_rows.emplace(it->second, std::move(row));
        changes.added.emplace_back(it->second, n);
    }
    // Existing rows advance the position too, so n is the place among all rows of this refresh.
    // With collector A known and B new, A takes 0 and B is added as (id, 1); equipment and
    // gateways count on from there.
    ++n;
    return it->second;
}

void EnvironmentStatus::SetAddress(RowId id, EnvRow& row, const std::string& address)
{
    if (row.address == address)
        return;
    // The id leaves its old address before the new one is stored, because row.address is the only
    // record of where it is indexed. An address left without rows loses its entry, and an empty
    // address is not indexed.
    if (!row.address.empty()) {
        auto it = m_byAddress.find(row.address);
        if (it != m_byAddress.end()) {
            it->second.erase(id);
            if (it->second.empty())
                m_byAddress.erase(it);
        }
    }
    row.address = address;
    if (!address.empty())
        m_byAddress[address].insert(id);
}

std::map<std::string, std::string> EnvironmentStatus::PreviousStatuses(const std::string& onlyAddress) const
{
    std::map<std::string, std::string> previous;
    auto add = [&](const EnvRow& row) {
        // Collectors are left out because their status may be a text such as kConfigError, which
        // must not be handed on to a host.
        if (row.type != kCollector)
            previous[row.address] = row.status;
    };
    if (!onlyAddress.empty()) {
        auto it = m_byAddress.find(onlyAddress);
        if (it == m_byAddress.end())
            return previous;
        // Two passes, so that a collector with its link up has the last word whatever the order of
        // the ids.
        for (RowId id : it->second)
            add(m_rows.at(id));
        // A collector of that address whose link is up makes the address "Up".
        for (RowId id : it->second) {
            const EnvRow& row = m_rows.at(id);
            if (row.type == kCollector && row.addressed && monitor_read::IpLinkText(row.address) != "Down")
                previous[row.address] = "Up";
        }
        return previous;
    }
    for (const auto& [id, row] : m_rows)
        add(row);
    return previous;
}

std::string EnvironmentStatus::HostStatus(const std::string& address,
                                          const std::map<std::string, std::string>& previous) const
{
    // Only 1 and 0 settle the status. With any other state, an address last shown as "Up" stays
    // "Up", and one without an earlier status starts as "Down".
    switch (monitor_read::HostState(address)) {
    case 1: return "Up";
    case 0: return "Down";
    default: break;
    }
    auto it = previous.find(address);
    return it == previous.end() ? std::string("Down") : it->second;
}

EnvironmentStatus::Changes EnvironmentStatus::Refresh(const GodNode* environment, const std::string& profile)
{
    Changes changes;
    // Rows of items no longer in their list (or no longer visible to the profile) go.
    for (auto it = m_byTypeName.begin(); it != m_byTypeName.end();) {
        const GodNode* list = ListOf(environment, it->first.first);
        // The order of the test matters: *list is used only after an entry has been found in it.
        if (MonitorChild(list, it->first.second) && conf_IsVisibleEntry(*list, it->first.second, profile)) {
            ++it;
            continue;
        }
        const RowId id = it->second;
        EnvRow& row = m_rows.at(id);
        // Taken out of the address index first; an id left there would make m_rows.at throw in a
        // later UpdateAddresses. The row reference ends with the erase below, so its type and name
        // are used before that.
        SetAddress(id, row, {});
        // Forgetting the name lets a collector that comes back still faulty be logged again.
        if (row.type == kCollector)
            m_badCollectors.erase(row.name);
        m_rows.erase(id);
        changes.removed.push_back(id);
        it = m_byTypeName.erase(it);
    }

    // Taken before the loops below overwrite the statuses. The collectors run first because they
    // add "Up" to this map for addresses whose link is not down, and the equipment and gateways
    // then read it.
    std::map<std::string, std::string> previous = PreviousStatuses();
    int n = 0;
    std::set<RowId> touched;
    auto finish = [&](RowId id, bool changed) {
        if (changed)
            touched.insert(id);
    };

    ForEachEntry(MonitorChild(environment, "Collector_List"), profile, [&](const std::string& key, const GodNode& entry) {
        const RowId id = FindOrAdd(kCollector, key, monitor_icon::kCollector, n, changes);
        EnvRow& row = m_rows.at(id);
        const std::string* location = TextOf(entry, "Location");
        const std::string* address = TextOf(entry, "IPAddr");
        bool changed = false;
        if (location)
            changed |= Assign(row.location, *location);
        if (address) {
            // A copy, since SetAddress overwrites row.address and the comparison needs the old
            // text.
            const std::string before = row.address;
            SetAddress(id, row, *address);
            changed |= before != row.address;
        }
        // Without IPAddr the row keeps its last address and may still be indexed under it; this
        // flag makes Recompute pass over it.
        row.addressed = address != nullptr;
        // insert(...).second is true only the first time, so a collector that stays faulty over
        // many refreshes is logged once, until its entry is complete again.
        if (!location || !address) {
            // A bad entry shows itself in its row; the other rows are still refreshed.
            if (m_badCollectors.insert(key).second)
                m_logger("Error in configuration: collector \"" + key + "\" has no " +
                         (location ? "IPAddr" : "Location") + ".");
            changed |= Assign(row.status, kConfigError);
            finish(id, changed);
            return;
        }
        m_badCollectors.erase(key);
        if (monitor_read::IpLinkText(*address) == "Down") {
            changed |= Assign(row.status, "Down");
        } else {
            changed |= Assign(row.status, monitor_read::IpStatusText(*address));
            // Equipment or a gateway at this address with no definite host state will now show
            // "Up".
            previous[*address] = "Up";
        }
        finish(id, changed);
    });

    ForEachEntry(MonitorChild(environment, "Equip_List"), profile, [&](const std::string& key, const GodNode& entry) {
        // Skipped before FindOrAdd, so a nil entry gets no new row and uses up no position.
        if (entry.is_nil())
            return;
        const RowId id = FindOrAdd(kEquipment, key, monitor_icon::kEquipment, n, changes);
        EnvRow& row = m_rows.at(id);
        bool changed = false;
        if (const std::string* location = TextOf(entry, "Location"))
            changed |= Assign(row.location, *location);
        // The type's icon (EquipType links to its entry in Admin_List).
        std::string iconFile;
        if (const GodNode* type = MonitorChild(&entry, "EquipType"); type && type->is_link()) {
            const GodNode* icon = MonitorChild(type, "IconFile");
            if (icon && icon->is_str() && !icon->str_value().empty())
                iconFile = MakeAbsolutePath(icon->str_value(), m_installPath);
        }
        // Assigned even when empty, so a row whose type lost its link or icon drops the old path.
        changed |= Assign(row.iconFile, iconFile);
        const std::string* address = TextOf(entry, "IPAddr");
        row.addressed = address != nullptr;
        if (!address) {
            changed |= Assign(row.status, "Down");
        } else {
            const std::string before = row.address;
            SetAddress(id, row, *address);
            changed |= before != row.address;
            changed |= Assign(row.status, HostStatus(*address, previous));
        }
        finish(id, changed);
    });

    ForEachEntry(MonitorChild(environment, "Gateway_List"), profile, [&](const std::string& key, const GodNode& entry) {
        const RowId id = FindOrAdd(kGateway, key, monitor_icon::kGateway, n, changes);
        EnvRow& row = m_rows.at(id);
        const std::string* location = TextOf(entry, "Location");
        const std::string* address = TextOf(entry, "IPAddr");
        bool changed = Assign(row.location, location ? *location : std::string());
        const std::string before = row.address;
        // A missing IPAddr becomes an empty address, which also takes the row out of the address
        // index.
        SetAddress(id, row, address ? *address : std::string());
        changed |= before != row.address;
        row.addressed = true;
        changed |= Assign(row.status, HostStatus(row.address, previous));
        finish(id, changed);
    });

    // New rows had their cells filled above and so count as touched; removing them keeps an id
    // from being both added and updated.
    for (const auto& [id, position] : changes.added)
        touched.erase(id);
    changes.updated.assign(touched.begin(), touched.end());
    return changes;
}

void EnvironmentStatus::Recompute(RowId id, EnvRow& row, const std::map<std::string, std::string>& previous,
                                  Changes& changes)
{
    if (!row.addressed)
        return;
    std::string status;
    if (row.type == kCollector) {
        // The address alone cannot mend an incomplete entry, so kConfigError stays until a Refresh
        // finds both keys.
        if (m_badCollectors.count(row.name))
            return;
        status = monitor_read::IpLinkText(row.address) == "Down" ? std::string("Down")
                                                                  : monitor_read::IpStatusText(row.address);
    } else {
        status = HostStatus(row.address, previous);
    }
    if (Assign(row.status, status))
        changes.updated.push_back(id);
}

EnvironmentStatus::Changes EnvironmentStatus::UpdateAddresses(const std::set<std::string>& addresses)
{
    Changes changes;
    for (const std::string& address : addresses) {
        auto it = m_byAddress.find(address);
        if (it == m_byAddress.end())
            continue;
        // Gathered once for the address before any of its rows change, so the result does not
        // depend on the order of the rows.
        const std::map<std::string, std::string> previous = PreviousStatuses(address);
        // Recompute writes only statuses; changing an address here would alter the set being
        // walked. A row has one address, so it is reported at most once.
        for (RowId id : it->second)
            Recompute(id, m_rows.at(id), previous, changes);
    }
    return changes;
}
