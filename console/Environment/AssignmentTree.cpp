#include "console/Environment/AssignmentTree.h"

#include "console/Environment/EnvironmentLists.h"

#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/Prompt.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

namespace {

bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
    });
}

void SortTree(AssignmentItem& item)
{
    std::stable_sort(item.children.begin(), item.children.end(),
                     [](const AssignmentItem& a, const AssignmentItem& b) { return LessNoCase(a.label, b.label); });
    for (AssignmentItem& child : item.children)
        SortTree(child);
}

// The collectors caught in a cycle of Collector names.
std::set<std::string> CycleMembers(const std::vector<CollectorRecord>& collectors)
{
    std::map<std::string, std::string> parent;
    for (const CollectorRecord& r : collectors)
        parent[r.GetName()] = r.GetCollector();
    std::set<std::string> members;
    for (const CollectorRecord& r : collectors) {
        std::string at = r.GetCollector();
        for (size_t steps = 0; steps <= collectors.size() && !at.empty(); ++steps) {
            if (at == r.GetName()) {
                members.insert(r.GetName());
                break;
            }
            const auto it = parent.find(at);
            if (it == parent.end())
                break;
            at = it->second;
        }
    }
    return members;
}

} // namespace

std::string AssignmentTip(const std::string& location, const std::string& ip, const std::string& comment)
{
    return "Location:" + location + "\r\nIp:" + ip + "\r\nComment:" + comment;
}

AssignmentItem BuildAssignmentTree(const AssignmentModel& model)
{
    AssignmentItem root{env::kRootName, kKindRoot, {}, {}};
    const std::vector<CollectorRecord> collectors = model.GetCollectors();
    const std::vector<GatewayRecord> gateways = model.GetGateways();
    const std::vector<EquipmentRecord> equipments = model.GetEquipments();

    // Parent of every placed object, by name; the root is "".
    std::map<std::string, std::string> placedCollectors;  // name -> parent collector ("" for the root)
    std::vector<bool> done(collectors.size(), false);
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t i = 0; i < collectors.size(); ++i) {
            if (done[i])
                continue;
            const std::string& parent = collectors[i].GetCollector();
            if (parent == env::kRootName || (!parent.empty() && placedCollectors.count(parent))) {
                placedCollectors[collectors[i].GetName()] = parent == env::kRootName ? std::string() : parent;
                done[i] = true;
                progress = true;
            }
        }
    }
    std::set<std::string> placedGateways;
    for (const GatewayRecord& g : gateways)
        if (!g.GetCollector().empty() && placedCollectors.count(g.GetCollector()))
            placedGateways.insert(g.GetName());

    // Children lists by parent, then the tree built from the root down.
    std::map<std::string, std::vector<AssignmentItem>> underCollector, underGateway;
    for (size_t i = 0; i < collectors.size(); ++i)
        if (done[i]) {
            const CollectorRecord& c = collectors[i];
            underCollector[placedCollectors[c.GetName()]].push_back(
                {c.GetName(), kKindCollector, AssignmentTip(c.GetLocation(), c.GetIPAddr(), c.GetComment()), {}});
        }
    for (const GatewayRecord& g : gateways)
        if (placedGateways.count(g.GetName()))
            underCollector[g.GetCollector()].push_back(
                {g.GetName(), kKindGateway, AssignmentTip(g.GetLocation(), g.GetIPAddr(), g.GetComment()), {}});
    for (const EquipmentRecord& e : equipments) {
        AssignmentItem item{e.GetName(), kKindEquipment, AssignmentTip(e.GetLocation(), e.GetIPAddr(), e.GetComment()),
                            {}};
        if (!e.GetCollector().empty()) {
            if (placedCollectors.count(e.GetCollector()))
                underCollector[e.GetCollector()].push_back(std::move(item));
        } else if (!e.GetGateway().empty() && placedGateways.count(e.GetGateway())) {
            underGateway[e.GetGateway()].push_back(std::move(item));
        }
    }
    // Collector items under "" are the root's; fill recursively.
    std::function<void(AssignmentItem&, const std::string&)> fill = [&](AssignmentItem& item, const std::string& key) {
        auto& source = item.kind == kKindGateway ? underGateway : underCollector;
        auto it = source.find(key);
        if (it == source.end())
            return;
        item.children = std::move(it->second);
        source.erase(it);
        for (AssignmentItem& child : item.children)
            if (child.kind != kKindEquipment)
                fill(child, child.label);
    };
    fill(root, std::string());
    SortTree(root);
    return root;
}

std::vector<CollectorRecord> UnassignedCollectors(const AssignmentModel& model)
{
    const std::vector<CollectorRecord> all = model.GetCollectors();
    const std::set<std::string> cycle = CycleMembers(all);
    std::vector<CollectorRecord> out;
    for (const CollectorRecord& r : all)
        if (r.GetCollector().empty() || cycle.count(r.GetName()))
            out.push_back(r);
    return out;
}

std::vector<GatewayRecord> UnassignedGateways(const AssignmentModel& model)
{
    std::vector<GatewayRecord> out;
    for (const GatewayRecord& r : model.GetGateways())
        if (r.GetCollector().empty())
            out.push_back(r);
    return out;
}

std::vector<EquipmentRecord> UnassignedEquipments(const AssignmentModel& model)
{
    std::vector<EquipmentRecord> out;
    for (const EquipmentRecord& r : model.GetEquipments())
        if (r.GetCollector().empty() && r.GetGateway().empty())
            out.push_back(r);
    return out;
}

std::string KindName(int kind)
{
    switch (kind) {
    case kKindCollector: return "Collector";
    case kKindGateway: return "Gateway";
    case kKindEquipment: return "Equipment";
    default: return {};
    }
}

std::string KindList(int kind)
{
    switch (kind) {
    case kKindCollector: return env::kCollectorList;
    case kKindGateway: return env::kGatewayList;
    case kKindEquipment: return env::kEquipList;
    default: return {};
    }
}

std::string GetObjectLocation(const EnvironmentContext& context, int kind, const std::string& name)
{
    const std::string list = KindList(kind);
    if (list.empty() || !context.tree)
        return "Unknown";
    const GodNode* l = context.Tree()->find_child(list);
    const GodNode* entry = l ? l->find_child(name) : nullptr;
    if (!entry || !entry->is_smp())
        return "Unknown";
    const GodNode* location = entry->find_child("Location");
    if (!location || !location->is_str())
        return "Unknown";
    return location->str_value();
}

bool CheckSameLocation(const EnvironmentContext& context, const std::string& a, int kindA, const std::string& b,
                       int kindB)
{
    const std::string lb = GetObjectLocation(context, kindB, b);
    const std::string la = GetObjectLocation(context, kindA, a);
    if (la == lb)
        return true;
    promptMessage("Tessaron",
                  KindName(kindA) + " '" + a + "' and " + KindName(kindB) + " '" + b + "' are not at the same location",
                  PromptIcon::Error);
    return false;
}

bool CanStartDrag(const EnvironmentContext& context, int kind, const std::string& name)
{
    if (kind == kKindRoot)
        return true;
    const std::string list = KindList(kind);
    return !list.empty() && env::EntryLevel(context, list, name) == 2;
}

namespace {

// What hangs under a collector or a gateway changes only where the profile may change that
// entry (Modify), as the entry dragged must be: otherwise the drop is refused, said and recorded
// as an attempt on the entry dragged. The root and an empty label need no right.
bool RefusedParent(const EnvironmentContext& context, int action, int kind, const std::string& name,
                   int parentKind, const std::string& parentLabel)
{
    if ((parentKind != kKindCollector && parentKind != kKindGateway) || parentLabel.empty() ||
        parentLabel == env::kRootName)
        return false;
    const std::string list = KindList(parentKind);
    if (env::EntryLevel(context, list, parentLabel) == 2)
        return false;
    context.History(action + 1, KindList(kind), name);
    promptMessage("Tessaron", conf_RefusalText(context.profile, conf_EntryText(list, parentLabel)), PromptIcon::Warning);
    return true;
}

// The collector or gateway the object hangs under in the model: (kind, label), or none.
std::pair<int, std::string> ParentOf(const AssignmentModel& model, int kind, const std::string& name)
{
    if (kind == kKindEquipment) {
        for (const EquipmentRecord& r : model.GetEquipments())
            if (r.GetName() == name)
                return !r.GetGateway().empty() ? std::pair{int(kKindGateway), r.GetGateway()}
                                               : std::pair{int(kKindCollector), r.GetCollector()};
    } else if (kind == kKindGateway) {
        for (const GatewayRecord& r : model.GetGateways())
            if (r.GetName() == name)
                return {int(kKindCollector), r.GetCollector()};
    } else if (kind == kKindCollector) {
        for (const CollectorRecord& r : model.GetCollectors())
            if (r.GetName() == name)
                return {int(kKindCollector), r.GetCollector()};
    }
    return {int(kKindRoot), {}};
}

DropResult Finish(const EnvironmentContext& context, AssignmentModel& model)
{
    if (model.Save(context))
        return DropResult::Applied;
    model.Load(context);  // the view shows what the configuration holds
    return DropResult::SaveFailed;
}

} // namespace

DropResult DropRowOnTree(const EnvironmentContext& context, AssignmentModel& model, int rowKind,
                         const std::string& name, int targetKind, const std::string& targetLabel)
{
    if (RefusedParent(context, env::kReassign, rowKind, name, targetKind, targetLabel))
        return DropResult::Refused;
    switch (rowKind) {
    case kKindCollector:
        if (targetKind == kKindRoot && targetLabel == env::kRootName) {
            model.SetCollectorParent(name, env::kRootName);
        } else if (targetKind == kKindCollector && targetLabel != name &&
                   CheckSameLocation(context, name, kKindCollector, targetLabel, kKindCollector)) {
            model.SetCollectorParent(name, targetLabel);
        } else {
            return DropResult::Refused;
        }
        break;
    case kKindGateway:
        if (targetKind != kKindCollector || !CheckSameLocation(context, name, kKindGateway, targetLabel, kKindCollector))
            return DropResult::Refused;
        model.SetGatewayCollector(name, targetLabel);
        break;
    case kKindEquipment:
        if ((targetKind != kKindCollector && targetKind != kKindGateway) ||
            !CheckSameLocation(context, name, kKindEquipment, targetLabel, targetKind))
            return DropResult::Refused;
        if (targetKind == kKindCollector) {
            model.SetEquipmentCollector(name, targetLabel);
            model.SetEquipmentGateway(name, {});
        } else {
            model.SetEquipmentGateway(name, targetLabel);
            model.SetEquipmentCollector(name, {});
        }
        break;
    default:
        return DropResult::Refused;
    }
    const DropResult result = Finish(context, model);
    if (result == DropResult::Applied)
        context.History(env::kReassign, KindList(rowKind), name);
    return result;
}

DropResult DropItemOnList(const EnvironmentContext& context, AssignmentModel& model, int itemKind,
                          const std::string& name, int listKind)
{
    if (itemKind != listKind)
        return DropResult::Refused;
    if (const auto [parentKind, parent] = ParentOf(model, itemKind, name);
        RefusedParent(context, env::kUnassign, itemKind, name, parentKind, parent))
        return DropResult::Refused;
    switch (itemKind) {
    case kKindCollector: model.UnassignCollector(name); break;
    case kKindGateway: model.UnassignGateway(name); break;
    case kKindEquipment: model.UnassignEquipment(name); break;
    default: return DropResult::Refused;
    }
    const DropResult result = Finish(context, model);
    if (result == DropResult::Applied)
        context.History(env::kUnassign, KindList(itemKind), name);
    return result;
}

DropResult MoveItemOnTree(const EnvironmentContext& context, AssignmentModel& model, int itemKind,
                          const std::string& name, int targetKind, const std::string& targetLabel,
                          bool targetInBranch)
{
    if (targetInBranch || itemKind == kKindRoot)
        return DropResult::Refused;
    if (targetKind != kKindRoot && !CheckSameLocation(context, name, itemKind, targetLabel, targetKind))
        return DropResult::Refused;
    // Both the collector or gateway it leaves and the one it goes to change.
    if (const auto [parentKind, parent] = ParentOf(model, itemKind, name);
        RefusedParent(context, env::kReassign, itemKind, name, parentKind, parent) ||
        RefusedParent(context, env::kReassign, itemKind, name, targetKind, targetLabel))
        return DropResult::Refused;
    if (itemKind == kKindCollector && (targetKind == kKindRoot || targetKind == kKindCollector)) {
        model.SetCollectorParent(name, targetKind == kKindRoot ? std::string(env::kRootName) : targetLabel);
    } else if (itemKind == kKindGateway && targetKind == kKindCollector) {
        model.SetGatewayCollector(name, targetLabel);
    } else if (itemKind == kKindEquipment && targetKind == kKindCollector) {
        model.SetEquipmentCollector(name, targetLabel);
        model.SetEquipmentGateway(name, {});
    } else if (itemKind == kKindEquipment && targetKind == kKindGateway) {
        model.SetEquipmentGateway(name, targetLabel);
        model.SetEquipmentCollector(name, {});
    } else {
        return DropResult::Refused;
    }
    return Finish(context, model);
}
