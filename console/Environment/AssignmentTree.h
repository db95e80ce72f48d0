#pragma once
// The assignment view's content and its drops, without widgets: the tree of
// placed objects under the root "Tessaron", the rows of the objects that hang
// nowhere, the tooltip texts, who may drag what, the location rule, and what
// an accepted drop changes in the AssignmentModel (saved at once) and writes
// into the history. GUI thread only.

#include "console/Environment/AssignmentModel.h"
#include "console/Environment/EnvironmentContext.h"

#include <string>
#include <vector>

// Kinds of the view's items (also their image index).
enum AssignmentKind : int { kKindRoot = 0, kKindCollector = 1, kKindGateway = 2, kKindEquipment = 3 };

struct AssignmentItem {
    std::string label;
    int kind = kKindRoot;
    std::string tip;  // "" for the root
    std::vector<AssignmentItem> children;  // sorted by label without regard to case
};

// The tree: the root "Tessaron" with the collectors placed under it, their sub-collectors,
// gateways and equipment. Placement repeats until nothing more can be placed, so the order of
// the records does not matter. An equipment that names both a collector and a gateway hangs
// under the collector.
AssignmentItem BuildAssignmentTree(const AssignmentModel& model);

// The records that hang nowhere, in model order: a collector with an empty Collector or
// caught in a cycle of Collector names; a gateway with an empty Collector; an equipment with
// both Collector and Gateway empty.
std::vector<CollectorRecord> UnassignedCollectors(const AssignmentModel& model);
std::vector<GatewayRecord> UnassignedGateways(const AssignmentModel& model);
std::vector<EquipmentRecord> UnassignedEquipments(const AssignmentModel& model);

// "Location:<Location>\r\nIp:<IPAddr>\r\nComment:<Comment>".
std::string AssignmentTip(const std::string& location, const std::string& ip, const std::string& comment);

// "Collector", "Gateway", "Equipment", "" for any other kind.
std::string KindName(int kind);
// The configuration list of a kind ("Collector_List", ...); "" for the root.
std::string KindList(int kind);

// The object's Location text, "Unknown" when it has none (or for the root).
std::string GetObjectLocation(const EnvironmentContext& context, int kind, const std::string& name);
// True when both objects are at the same location; otherwise shows
// "<Kind A> '<A>' and <Kind B> '<B>' are not at the same location" and returns false.
bool CheckSameLocation(const EnvironmentContext& context, const std::string& a, int kindA, const std::string& b,
                       int kindB);

// A drag may start on the root, or on an object the profile may view; a drop the profile may not
// make is refused in words and recorded where it lands (the rights first, then the location rule).
bool CanStartDrag(const EnvironmentContext& context, int kind, const std::string& name);

// The result of a drop: whether it was accepted, the model changed and saved. Refused also
// when the model's save refused the change for want of rights (said and recorded there).
enum class DropResult { Refused, Applied, SaveFailed };

// A row of the list of `rowKind` dropped on a tree item (`targetKind`, `targetLabel`).
// Applied: the model changed, saved, and Reassign recorded.
DropResult DropRowOnTree(const EnvironmentContext& context, AssignmentModel& model, int rowKind,
                         const std::string& name, int targetKind, const std::string& targetLabel);
// A tree item dropped on the list of `listKind`. Applied: unassigned, saved, Unassign recorded.
DropResult DropItemOnList(const EnvironmentContext& context, AssignmentModel& model, int itemKind,
                          const std::string& name, int listKind);
// A tree item moved onto another (`targetInBranch`: the target is the item or lies below it).
// Applied: the model changed, saved, and Reassign recorded.
DropResult MoveItemOnTree(const EnvironmentContext& context, AssignmentModel& model, int itemKind,
                          const std::string& name, int targetKind, const std::string& targetLabel,
                          bool targetInBranch);
