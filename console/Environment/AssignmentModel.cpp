#include "console/Environment/AssignmentModel.h"

#include "console/Environment/EnvironmentLists.h"

#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <algorithm>

namespace {

int Level(const GodNode& node, const std::string& user)
{
    const auto it = node.rights().find(user);
    return it == node.rights().end() ? 0 : it->second;
}

GodNode* Existing(GodNode* node, const std::string& key)
{
    if (!node || !node->has_key(key))
        return nullptr;
    GodNode& next = node->get(key);
    return &next == node ? nullptr : &next;
}

GodNode* Entry(const EnvironmentContext& context, const char* list, const std::string& name)
{
    return Existing(Existing(context.Tree(), list), name);
}

// The entry of `name` in `list` when the profile may still write it; null otherwise.
GodNode* WritableEntry(const EnvironmentContext& context, const char* list, const std::string& name)
{
    GodNode* entry = Entry(context, list, name);
    return entry && Level(*entry, context.profile) == 2 ? entry : nullptr;
}

// entry/<key> := a link to <targetList>/<target> when that entry exists (never created).
void LinkTo(const EnvironmentContext& context, GodNode& entry, const char* key, const char* targetList,
            const std::string& target)
{
    entry.erase(key);
    if (target.empty() || target == env::kRootName)
        return;
    GodNode* targetEntry = Entry(context, targetList, target);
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

std::string Value(const EnvironmentContext& context, const char* list, const std::string& name, const char* key)
{
    return env::ReadValue(context, list, name, key);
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
    const std::vector<std::string> collectors = env::VisibleNames(context, env::kCollectorList);
    const std::vector<std::string> equipments = env::VisibleNames(context, env::kEquipList);
    const std::vector<std::string> gateways = env::VisibleNames(context, env::kGatewayList);
    m_equipments.clear();
    m_collectors.clear();
    m_gateways.clear();
    auto level = [&](const char* list, const std::string& name) {
        return env::EntryLevel(context, list, name);
    };
    auto notRoot = [](std::string v) { return v == env::kRootName ? std::string() : v; };
    for (const std::string& name : collectors) {
        const char* l = env::kCollectorList;
        CollectorRecord r;
        r.SetName(name);
        r.SetIPAddr(Value(context, l, name, "IPAddr"));
        r.SetComment(Value(context, l, name, "Comment"));
        r.SetLocation(Value(context, l, name, "Location"));
        r.SetCollector(Value(context, l, name, "Collector"));
        r.SetLevel(level(l, name));
        m_collectors.push_back(std::move(r));
    }
    for (const std::string& name : equipments) {
        const char* l = env::kEquipList;
        EquipmentRecord r;
        r.SetName(name);
        r.SetEquipType(Value(context, l, name, "EquipType"));
        r.SetIPAddr(Value(context, l, name, "IPAddr"));
        r.SetPortNumber(Value(context, l, name, "PortNumber"));
        r.SetComment(Value(context, l, name, "Comment"));
        r.SetLocation(Value(context, l, name, "Location"));
        r.SetCollector(notRoot(Value(context, l, name, "Collector")));
        r.SetGateway(Value(context, l, name, "Gateway"));
        r.SetLevel(level(l, name));
        m_equipments.push_back(std::move(r));
    }
    for (const std::string& name : gateways) {
        const char* l = env::kGatewayList;
        GatewayRecord r;
        r.SetName(name);
        r.SetIPAddr(Value(context, l, name, "IPAddr"));
        r.SetComment(Value(context, l, name, "Comment"));
        r.SetLocation(Value(context, l, name, "Location"));
        r.SetPort(Value(context, l, name, "Port"));
        r.SetCollector(notRoot(Value(context, l, name, "Collector")));
        r.SetLevel(level(l, name));
        m_gateways.push_back(std::move(r));
    }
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
    for (CollectorRecord& r : m_collectors) {
        if (!r.changed)
            continue;
        r.changed = false;
        GodNode* entry = WritableEntry(context, env::kCollectorList, r.GetName());
        if (!entry)
            continue;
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
        if (GodNode* entry = WritableEntry(context, env::kGatewayList, r.GetName()))
            LinkTo(context, *entry, "Collector", env::kCollectorList, r.GetCollector());
    }
    for (EquipmentRecord& r : m_equipments) {
        if (!r.changed)
            continue;
        r.changed = false;
        if (GodNode* entry = WritableEntry(context, env::kEquipList, r.GetName())) {
            LinkTo(context, *entry, "Collector", env::kCollectorList, r.GetCollector());
            LinkTo(context, *entry, "Gateway", env::kGatewayList, r.GetGateway());
        }
    }
    if (!env::SaveTree(context)) {
        promptMessage("Tessaron", "The environment configuration could not be written to " + context.file.string(),
                      PromptIcon::Error);
        return false;
    }
    return true;
}
