/*
 * Turns the flat records of an AssignmentModel into the nested tree and the rows of unattached
 * objects, and carries a drag and drop back into that model. The tree and the rows are copies
 * built anew on each call, so nothing is kept here between calls. A drop on the tree passes the
 * rights, then the location rule, before any record changes, so a refusal up to that point leaves
 * the model as it was. Finish then saves at once and reloads the model if the save fails. A drop
 * on a list makes no rights test of its own and relies on the one in Save.
 */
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
#include <optional>
#include <set>

namespace {

// Orders labels byte by byte after AsciiLower, so "alpha" comes before "Beta". The casts make the
// order independent of whether plain char is signed on the platform.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
    });
}

// Sorts one level, then each child's own children. The sort is stable, so labels that differ only
// in case, such as "GW1" and "gw1", keep the order in which BuildAssignmentTree added them:
// collectors, then gateways, then equipment.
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
    // Name to parent name, for walking upwards. With duplicate names the last record's parent
    // wins.
    std::map<std::string, std::string> parent;
    for (const CollectorRecord& r : collectors)
        parent[r.GetName()] = r.GetCollector();
    std::set<std::string> members;
    for (const CollectorRecord& r : collectors) {
        std::string at = r.GetCollector();
        // Climbs from the record's parent until it meets the record itself, an empty parent or the
        // step limit. With A under B, B under A and C under A, the walks of A and B return to
        // their start, so both are members. The walk of C alternates between A and B and would
        // never end; the limit stops it after 4 steps for 3 collectors, and C is no member.
        for (size_t steps = 0; steps <= collectors.size() && !at.empty(); ++steps) {
            if (at == r.GetName()) {
                members.insert(r.GetName());
                break;
            }
            const auto it = parent.find(at);
            // A parent without a record, normally the root "Tessaron", ends the chain, so this
            // collector is in no cycle.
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
    // Each pass places the collectors whose parent is already placed, and a pass that places none
    // ends the loop. With the records A under B, then B under "Tessaron", the first pass skips A
    // and places B, the second places A, and the third finds nothing. Collectors in a cycle, below
    // one or below an unknown name never become done, which keeps the recursion further down
    // finite.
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
    // One pass is enough here: gateways hang under collectors alone, and those are all settled by
    // now.
    std::set<std::string> placedGateways;
    for (const GatewayRecord& g : gateways)
        if (!g.GetCollector().empty() && placedCollectors.count(g.GetCollector()))
            placedGateways.insert(g.GetName());

    // Children lists by parent, then the tree built from the root down.
    std::map<std::string, std::vector<AssignmentItem>> underCollector, underGateway;
    for (size_t i = 0; i < collectors.size(); ++i)
        if (done[i]) {
            const CollectorRecord& c = collectors[i];
            // The key is the parent's name, or "" for the root. The lookup finds an existing entry
            // because done[i] was set together with it.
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
        // A collector name decides alone: when it is set, the gateway is not looked at, even if
        // that collector was not placed.
        if (!e.GetCollector().empty()) {
            if (placedCollectors.count(e.GetCollector()))
                underCollector[e.GetCollector()].push_back(std::move(item));
        } else if (!e.GetGateway().empty() && placedGateways.count(e.GetGateway())) {
            underGateway[e.GetGateway()].push_back(std::move(item));
        }
    }
    // Collector items under "" are the root's; fill recursively.
    std::function<void(AssignmentItem&, const std::string&)> fill = [&](AssignmentItem& item, const std::string& key) {
        // The kind picks the map, so a gateway and a collector with the same name do not get each
        // other's children.
        auto& source = item.kind == kKindGateway ? underGateway : underCollector;
        auto it = source.find(key);
        if (it == source.end())
            return;
        item.children = std::move(it->second);
        // The list is taken out of the map once attached, so it can be used for one item only. If
        // two placed collectors share a name, the first one visited gets the children.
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
    // A collector in a cycle has a parent name but no path to the root, so the tree leaves it out.
    // Listing it here lets the user drag it to a proper place and so break the cycle.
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

// The empty result for the root or an unknown kind means "no list"; GetObjectLocation and
// CanStartDrag test for it before they look anything up.
std::string KindList(int kind)
{
    switch (kind) {
    case kKindCollector: return env::kCollectorList;
    case kKindGateway: return env::kGatewayList;
    case kKindEquipment: return env::kEquipList;
    default: return {};
    }
}

// Reads the location from the configuration tree, not from the model's records. A missing tree,
// list, entry or text value all give "Unknown", so callers need no error path. A Location that is
// present but empty is returned as "".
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

// The texts are compared exactly, so "Lab" and "lab" differ, while two objects that both give
// "Unknown" count as being together. A mismatch opens a message, so call this only once the other
// conditions for the drop hold.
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
    // An entry the profile may only view may be dragged too: where it is dropped, the move is
    // refused in words and recorded, as on the map.
    const std::string list = KindList(kind);
    // Level 1 is enough to start a drag, although the move itself needs level 2.
    return !list.empty() && env::EntryLevel(context, list, name) >= 1 && env::MayView(context, list, name);
}

namespace {

// The model saved: the store checks the rights of the change, writes it and records it (a
// refusal is said and recorded there as the operation's attempt).
DropResult Finish(const EnvironmentContext& context, AssignmentModel& model)
{
    // Save sets this only when the rights refuse the change. It stays false when the lock or the
    // file failed, which is how the two results below are told apart.
    bool refused = false;
    if (model.Save(context, &refused))
        return DropResult::Applied;
    // The records were already changed and marked before the save. Without the reload those marks
    // would remain, and the next successful save would also write the move that failed here.
    model.Load(context);  // the view shows what the configuration holds
    return refused ? DropResult::Refused : DropResult::SaveFailed;
}

} // namespace

namespace {

// The rights of dropping the object `name` of `kind` on the tree's item: refused (said and
// recorded as its Reassign attempt, true) before the location rule's message, by the check the
// store makes again at its save.
bool RefuseDropRights(const EnvironmentContext& context, int kind, const std::string& name, int targetKind,
                      const std::string& targetLabel)
{
    const bool toRoot = targetKind == kKindRoot && targetLabel == env::kRootName;
    // Stays empty for a pairing that no drop accepts, such as a gateway on a gateway or an
    // equipment on the root. One half of the pair is always empty, because a drop leaves an object
    // with a single parent.
    std::optional<std::pair<std::string, std::string>> place;  // (collector, gateway) it would take
    if (kind == kKindCollector && (toRoot || targetKind == kKindCollector))
        place = {toRoot ? std::string(env::kRootName) : targetLabel, {}};
    else if ((kind == kKindGateway || kind == kKindEquipment) && targetKind == kKindCollector)
        place = {targetLabel, {}};
    else if (kind == kKindEquipment && targetKind == kKindGateway)
        place = {{}, targetLabel};
    // False means only that the rights raise no objection; the callers still turn down pairings
    // that do not fit.
    if (!place)
        return false;
    const auto refusal = AssignmentRefusal(context, KindList(kind), name, place->first, place->second);
    if (!refusal)
        return false;
    // The value after kReassign is the action that stands for the refused attempt.
    RefuseAssignment(context, env::kReassign + 1, {KindList(kind), name}, *refusal);
    return true;
}

} // namespace

DropResult DropRowOnTree(const EnvironmentContext& context, AssignmentModel& model, int rowKind,
                         const std::string& name, int targetKind, const std::string& targetLabel)
{
    // Must come before the location check, so that a user without the rights gets one message
    // about them and none about the location.
    if (RefuseDropRights(context, rowKind, name, targetKind, targetLabel))
        return DropResult::Refused;
    switch (rowKind) {
    case kKindCollector:
        if (targetKind == kKindRoot && targetLabel == env::kRootName) {
            // The root has no location, so the location rule is not applied to a collector placed
            // there.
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
            // Both links are written on every equipment drop. If the old gateway stayed, the
            // equipment would reappear under it as soon as its collector was emptied.
            model.SetEquipmentGateway(name, {});
        } else {
            model.SetEquipmentGateway(name, targetLabel);
            // Needed for the drop to show: a collector left in place would win over the new
            // gateway in BuildAssignmentTree.
            model.SetEquipmentCollector(name, {});
        }
        break;
    default:
        return DropResult::Refused;
    }
    return Finish(context, model);
}

// An item may go only to the list of its own kind, and the location rule plays no part. For a
// collector, everything below it is unassigned too, as UnassignCollector works on the whole
// branch.
DropResult DropItemOnList(const EnvironmentContext& context, AssignmentModel& model, int itemKind,
                          const std::string& name, int listKind)
{
    if (itemKind != listKind)
        return DropResult::Refused;
    switch (itemKind) {
    case kKindCollector: model.UnassignCollector(name); break;
    case kKindGateway: model.UnassignGateway(name); break;
    case kKindEquipment: model.UnassignEquipment(name); break;
    default: return DropResult::Refused;
    }
    return Finish(context, model);
}

DropResult MoveItemOnTree(const EnvironmentContext& context, AssignmentModel& model, int itemKind,
                          const std::string& name, int targetKind, const std::string& targetLabel,
                          bool targetInBranch)
{
    // Keeps cycles out. If B hangs under A and A were moved onto B, each would name the other, and
    // both would vanish from the tree with all that hangs below them.
    if (targetInBranch || itemKind == kKindRoot)
        return DropResult::Refused;
    if (RefuseDropRights(context, itemKind, name, targetKind, targetLabel))
        return DropResult::Refused;
    // The root is exempt because GetObjectLocation gives "Unknown" for it, which would turn away a
    // collector located at, say, "Lab".
    if (targetKind != kKindRoot && !CheckSameLocation(context, name, itemKind, targetLabel, targetKind))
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
        // A gateway or an equipment dropped on the root ends here, without a message, since only
        // collectors may hang directly under it.
        return DropResult::Refused;
    }
    return Finish(context, model);
}
