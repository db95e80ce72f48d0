#include "console/Environment/AssignmentModel.h"

#include "console/Environment/EnvironmentLists.h"

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <algorithm>

namespace {

// The entry of `name` in `list` when the profile may still write it; null otherwise.
GodNode* WritableEntry(const EnvironmentContext& context, const char* list, const std::string& name)
{
    GodNode* entry = env::EntryNode(context, list, name);
    return entry && env::EntryLevel(context, list, name) == 2 ? entry : nullptr;
}

// entry/<key> := a link to <targetList>/<target> when that entry exists (never created).
void LinkTo(const EnvironmentContext& context, GodNode& entry, const char* key, const char* targetList,
            const std::string& target)
{
    entry.erase(key);
    if (target.empty() || target == env::kRootName)
        return;
    GodNode* targetEntry = env::EntryNode(context, targetList, target);
    if (!targetEntry)
        return;
    GodNode& place = entry.get(key);
    if (&place == &entry)
        return;
    if (place.can_link_to(*targetEntry))
        place.set_link(*targetEntry);
    else
        entry.erase(key);
}

// The records of the entries of `list` the profile may see, in key order: name, address,
// comment, location and level, and what `more(record, value)` sets, `value(key)` reading a key
// of the entry.
template <class Record, class More>
std::vector<Record> ReadRecords(const EnvironmentContext& context, const char* list, More more)
{
    std::vector<Record> records;
    for (const std::string& name : env::VisibleNames(context, list)) {
        auto value = [&](const char* key) { return env::ReadValue(context, list, name, key); };
        Record r;
        r.SetName(name);
        r.SetIPAddr(value("IPAddr"));
        r.SetComment(value("Comment"));
        r.SetLocation(value("Location"));
        more(r, value);
        r.SetLevel(env::EntryLevel(context, list, name));
        records.push_back(std::move(r));
    }
    return records;
}

template <class Records, class F>
void ForName(Records& records, const std::string& name, F f)
{
    for (auto& r : records)
        if (r.GetName() == name) {
            f(r);
            r.changed = true;
        }
}

} // namespace

AssignmentModel::AssignmentModel(std::string filePath) : m_filePath(std::move(filePath)) {}

void AssignmentModel::Load(const EnvironmentContext& context)
{
    auto notRoot = [](std::string v) { return v == env::kRootName ? std::string() : v; };
    m_collectors = ReadRecords<CollectorRecord>(context, env::kCollectorList, [](CollectorRecord& r, auto value) {
        r.SetCollector(value("Collector"));
    });
    m_equipments = ReadRecords<EquipmentRecord>(context, env::kEquipList, [&](EquipmentRecord& r, auto value) {
        r.SetEquipType(value("EquipType"));
        r.SetPortNumber(value("PortNumber"));
        r.SetCollector(notRoot(value("Collector")));
        r.SetGateway(value("Gateway"));
    });
    m_gateways = ReadRecords<GatewayRecord>(context, env::kGatewayList, [&](GatewayRecord& r, auto value) {
        r.SetPort(value("Port"));
        r.SetCollector(notRoot(value("Collector")));
    });
}

void AssignmentModel::SetCollectorParent(const std::string& collector, const std::string& parent)
{
    ForName(m_collectors, collector, [&](CollectorRecord& r) { r.SetCollector(parent); });
}

void AssignmentModel::SetGatewayCollector(const std::string& gateway, const std::string& collector)
{
    ForName(m_gateways, gateway, [&](GatewayRecord& r) { r.SetCollector(collector); });
}

void AssignmentModel::SetEquipmentCollector(const std::string& equipment, const std::string& collector)
{
    ForName(m_equipments, equipment, [&](EquipmentRecord& r) { r.SetCollector(collector); });
}

void AssignmentModel::SetEquipmentGateway(const std::string& equipment, const std::string& gateway)
{
    ForName(m_equipments, equipment, [&](EquipmentRecord& r) { r.SetGateway(gateway); });
}

void AssignmentModel::UnassignEquipment(const std::string& equipment)
{
    ForName(m_equipments, equipment, [](EquipmentRecord& r) {
        r.SetGateway({});
        r.SetCollector({});
    });
}

void AssignmentModel::UnassignGateway(const std::string& gateway)
{
    ForName(m_gateways, gateway, [](GatewayRecord& r) { r.SetCollector({}); });
    for (EquipmentRecord& r : m_equipments)
        if (r.GetGateway() == gateway) {
            r.SetGateway({});
            r.changed = true;
        }
}

void AssignmentModel::UnassignCollector(const std::string& collector)
{
    ForName(m_collectors, collector, [](CollectorRecord& r) { r.SetCollector({}); });
    // By index: the recursion changes records but never the vectors' sizes.
    for (size_t i = 0; i < m_collectors.size(); ++i)
        if (m_collectors[i].GetCollector() == collector) {
            const std::string child = m_collectors[i].GetName();
            UnassignCollector(child);
        }
    for (size_t i = 0; i < m_gateways.size(); ++i)
        if (m_gateways[i].GetCollector() == collector) {
            const std::string child = m_gateways[i].GetName();
            UnassignGateway(child);
        }
    for (EquipmentRecord& r : m_equipments)
        if (r.GetCollector() == collector) {
            r.SetCollector({});
            r.changed = true;
        }
}

bool AssignmentModel::HasChanges() const
{
    auto changed = [](const auto& r) { return r.changed; };
    return std::any_of(m_collectors.begin(), m_collectors.end(), changed) ||
           std::any_of(m_gateways.begin(), m_gateways.end(), changed) ||
           std::any_of(m_equipments.begin(), m_equipments.end(), changed);
}

bool AssignmentModel::Save(const EnvironmentContext& context)
{
    if (!context.tree)
        return false;
    EnvironmentWriteLock lock(context);
    if (!lock.owns())
        return false;
    // Only entries the profile may change are written; when every change was one it may not
    // make, no file is written either.
    bool wrote = false;
    bool refused = false;
    for (CollectorRecord& r : m_collectors) {
        if (!r.changed)
            continue;
        r.changed = false;
        GodNode* entry = WritableEntry(context, env::kCollectorList, r.GetName());
        refused = refused || !entry;
        if (!entry)
            continue;
        wrote = true;
        if (r.GetCollector() == env::kRootName) {
            entry->erase("Collector");
            GodNode& key = entry->get("Collector");
            if (&key != entry)
                key.put(env::kRootName);
        } else {
            entry->erase("Collector");
            if (r.GetCollector() != r.GetName())
                LinkTo(context, *entry, "Collector", env::kCollectorList, r.GetCollector());
        }
    }
    for (GatewayRecord& r : m_gateways) {
        if (!r.changed)
            continue;
        r.changed = false;
        if (GodNode* entry = WritableEntry(context, env::kGatewayList, r.GetName())) {
            LinkTo(context, *entry, "Collector", env::kCollectorList, r.GetCollector());
            wrote = true;
        } else {
            refused = true;
        }
    }
    for (EquipmentRecord& r : m_equipments) {
        if (!r.changed)
            continue;
        r.changed = false;
        if (GodNode* entry = WritableEntry(context, env::kEquipList, r.GetName())) {
            LinkTo(context, *entry, "Collector", env::kCollectorList, r.GetCollector());
            LinkTo(context, *entry, "Gateway", env::kGatewayList, r.GetGateway());
            wrote = true;
        } else {
            refused = true;
        }
    }
    if (refused && !wrote)
        return true;
    if (!env::SaveTree(context)) {
        promptMessage("Tessaron", "The environment configuration could not be written to " + context.file.string(),
                      PromptIcon::Error);
        return false;
    }
    return true;
}
