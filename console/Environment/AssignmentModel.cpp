/*
 * Keeps an editable copy of how collectors, gateways and equipment hang under one another and
 * writes changed assignments back to the configuration tree. Load fills the record lists; the
 * setters and Unassign methods alter records in memory, mark them changed and note the first
 * operation. Save, under the write lock, picks the marked records whose placement differs from the
 * tree, checks them all against the profile's rights and only then links them. If the file cannot
 * be written, the old keys are put back. AssignmentMoves and AssignmentRefusal make the same
 * comparison for one entry.
 */
#include "console/Environment/AssignmentModel.h"

#include "console/Environment/EnvironmentLists.h"

#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"
#include "common/platform/Prompt.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// entry/<key> := a link to <targetList>/<target> when that entry exists (never created).
void LinkTo(const EnvironmentContext& context, GodNode& entry, const char* key, const char* targetList,
            const std::string& target)
{
    // The old key goes first, so an empty target, the root or a target that does not exist leaves
    // the entry without the key, which stands for no parent.
    entry.erase(key);
    if (target.empty() || target == env::kRootName)
        return;
    GodNode* targetEntry = env::EntryNode(context, targetList, target);
    if (!targetEntry)
        return;
    GodNode& place = entry.get(key);
    // When get hands back the entry itself there is no child to write to, and going on would turn
    // the whole entry into a link.
    if (&place == &entry)
        return;
    // If the tree refuses the link, the key is removed again, so that none stays behind without a
    // target.
    if (place.can_link_to(*targetEntry))
        place.set_link(*targetEntry);
    else
        entry.erase(key);
}

// What an entry hangs under, as its keys hold it.
struct Placement {
    const GodNode* collector = nullptr;  // its Collector key, null when absent
    const GodNode* gateway = nullptr;    // its Gateway key, null when absent
};

// The value a key gives the assignment: a link's target name, a text, "" for anything else.
std::string PlacementValue(const GodNode* key)
{
    if (!key)
        return {};
    if (key->is_link())
        return key->link_name();
    return key->is_str() ? key->str_value() : std::string();
}

// The collector and gateway environment/<list>/<name> hangs under in the configuration, as the
// model reads them: a gateway's or an equipment's "Tessaron" (the map's root) is none.
std::pair<std::string, std::string> CurrentPlacement(const EnvironmentContext& context, const std::string& list,
                                                     const std::string& name)
{
    std::string collector = env::ReadValue(context, list, name, "Collector");
    std::string gateway = list == env::kEquipList ? env::ReadValue(context, list, name, "Gateway") : std::string();
    // For a collector the root is a parent like any other, so "Tessaron" and a missing key remain
    // different placements there.
    if (list != env::kCollectorList && collector == env::kRootName)
        collector.clear();
    return {collector, gateway};
}

// A key of an entry as it was before a save, to be put back when the file cannot be written.
struct KeptKey {
    bool present = false;
    bool link = false;
    std::string value;
};

// An absent key gives present = false, which lets PutBack tell it from a key holding an empty
// text.
KeptKey Keep(const GodNode& entry, const char* key)
{
    const GodNode* node = entry.find_child(key);
    if (!node)
        return {};
    return {true, node->is_link(), PlacementValue(node)};
}

void PutBack(const EnvironmentContext& context, GodNode& entry, const char* key, const char* targetList,
             const KeptKey& kept)
{
    // Erasing first also restores a key that was absent before the save and was added by it.
    entry.erase(key);
    if (!kept.present)
        return;
    // A link is made anew from its target's name, so it returns only while that target entry is in
    // the tree; a text is written back as text.
    if (kept.link)
        LinkTo(context, entry, key, targetList, kept.value);
    else
        entry[key].set_str(kept.value);
}

// The records of the entries of `list` the profile may see, in key order: name, address,
// comment, location and level, and what `more(record, value)` sets, `value(key)` reading a key
// of the entry.
template <class Record, class More>
std::vector<Record> ReadRecords(const EnvironmentContext& context, const char* list, More more)
{
    std::vector<Record> records;
    // Entries the profile may not see get no record, so later cascades such as UnassignCollector
    // pass over them.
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

// Marks the record even when f leaves its values as they were, since Save later drops records that
// do not differ from the configuration. A name without a record changes nothing.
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

void AssignmentModel::NoteOperation(int action, const char* list, const std::string& name)
{
    // Only the first call since the last Load or Save counts. UnassignCollector calls itself and
    // UnassignGateway, and this way the history names the collector it began with, not the
    // children reached on the way.
    if (!m_operation)
        m_operation = Operation{action, {list, name}};
}

void AssignmentModel::Load(const EnvironmentContext& context)
{
    // The records are about to be replaced, so an operation noted for unsaved edits no longer
    // applies.
    m_operation.reset();
    // Gives gateways and equipment the same reading as CurrentPlacement, where the root counts as
    // no collector. Collector records keep the root's name.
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

// The parent is taken as given; a collector named as its own parent is stored without one, which
// ChangeOf and Save see to.
void AssignmentModel::SetCollectorParent(const std::string& collector, const std::string& parent)
{
    NoteOperation(env::kReassign, env::kCollectorList, collector);
    ForName(m_collectors, collector, [&](CollectorRecord& r) { r.SetCollector(parent); });
}

void AssignmentModel::SetGatewayCollector(const std::string& gateway, const std::string& collector)
{
    NoteOperation(env::kReassign, env::kGatewayList, gateway);
    ForName(m_gateways, gateway, [&](GatewayRecord& r) { r.SetCollector(collector); });
}

void AssignmentModel::SetEquipmentCollector(const std::string& equipment, const std::string& collector)
{
    NoteOperation(env::kReassign, env::kEquipList, equipment);
    ForName(m_equipments, equipment, [&](EquipmentRecord& r) { r.SetCollector(collector); });
}

// Sets only the gateway and leaves the collector as it is, since Save links the two keys
// separately.
void AssignmentModel::SetEquipmentGateway(const std::string& equipment, const std::string& gateway)
{
    NoteOperation(env::kReassign, env::kEquipList, equipment);
    ForName(m_equipments, equipment, [&](EquipmentRecord& r) { r.SetGateway(gateway); });
}

void AssignmentModel::UnassignEquipment(const std::string& equipment)
{
    NoteOperation(env::kUnassign, env::kEquipList, equipment);
    ForName(m_equipments, equipment, [](EquipmentRecord& r) {
        r.SetGateway({});
        r.SetCollector({});
    });
}

void AssignmentModel::UnassignGateway(const std::string& gateway)
{
    NoteOperation(env::kUnassign, env::kGatewayList, gateway);
    ForName(m_gateways, gateway, [](GatewayRecord& r) { r.SetCollector({}); });
    // Equipment on this gateway loses its gateway but keeps a collector set on it directly.
    for (EquipmentRecord& r : m_equipments)
        if (r.GetGateway() == gateway) {
            r.SetGateway({});
            r.changed = true;
        }
}

// Takes apart the whole branch below the collector. With gateway G under collector C and equipment
// E on G, C loses its parent, G its collector and E its gateway.
void AssignmentModel::UnassignCollector(const std::string& collector)
{
    NoteOperation(env::kUnassign, env::kCollectorList, collector);
    // The collector's own parent is cleared before its children are visited, which also ends the
    // recursion on a loop. With A under B and B under A, unassigning A clears A and goes on to B,
    // which then finds nothing under itself.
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
    // What is left is equipment directly on the collector; equipment on its gateways was handled
    // by UnassignGateway.
    for (EquipmentRecord& r : m_equipments)
        if (r.GetCollector() == collector) {
            r.SetCollector({});
            r.changed = true;
        }
}

// Reports touched records, not real differences: a record set back to its former value still
// counts here.
bool AssignmentModel::HasChanges() const
{
    auto changed = [](const auto& r) { return r.changed; };
    return std::any_of(m_collectors.begin(), m_collectors.end(), changed) ||
           std::any_of(m_gateways.begin(), m_gateways.end(), changed) ||
           std::any_of(m_equipments.begin(), m_equipments.end(), changed);
}

namespace {

// What AssignmentRefusal and AssignmentMoves compare: (collector, gateway) now and wanted.
struct PlacementChange {
    std::string oldCollector, oldGateway, newCollector, newGateway;
    bool Moves() const { return oldCollector != newCollector || oldGateway != newGateway; }
};

// Brings the wanted placement into the form CurrentPlacement reads, so that two ways of saying the
// same thing do not look like a move. A gateway without a Collector key that is to go under
// "Tessaron" has "" on both sides and stays put.
PlacementChange ChangeOf(const EnvironmentContext& context, const std::string& list, const std::string& name,
                         const std::string& collector, const std::string& gateway)
{
    PlacementChange change;
    std::tie(change.oldCollector, change.oldGateway) = CurrentPlacement(context, list, name);
    change.newCollector = collector;
    if (list == env::kCollectorList && collector == name)
        change.newCollector.clear();  // its own parent: saved as none
    if (list != env::kCollectorList && collector == env::kRootName)
        change.newCollector.clear();
    // Only equipment has a gateway, so for the other lists the argument is ignored and cannot
    // count as a move.
    change.newGateway = list == env::kEquipList ? gateway : std::string();
    return change;
}

} // namespace

bool AssignmentMoves(const EnvironmentContext& context, const std::string& list, const std::string& name,
                     const std::string& collector, const std::string& gateway)
{
    // An entry missing from the configuration does not move, and so AssignmentRefusal does not
    // refuse it either.
    return env::EntryNode(context, list, name) && ChangeOf(context, list, name, collector, gateway).Moves();
}

std::optional<EnvironmentEntry> AssignmentRefusal(const EnvironmentContext& context, const std::string& list,
                                                  const std::string& name, const std::string& collector,
                                                  const std::string& gateway)
{
    if (!AssignmentMoves(context, list, name, collector, gateway))
        return std::nullopt;
    const auto [oldCollector, oldGateway, newCollector, newGateway] = ChangeOf(context, list, name, collector, gateway);
    const EnvironmentEntry moved{list, name};
    // The moved entry needs level 2 itself, before its parents are looked at.
    if (env::EntryLevel(context, list, name) != 2)
        return moved;
    // Each collector or gateway it leaves or joins.
    const std::pair<const char*, std::string> parents[] = {
        {env::kCollectorList, oldCollector == newCollector ? std::string() : oldCollector},
        {env::kCollectorList, oldCollector == newCollector ? std::string() : newCollector},
        {env::kGatewayList, oldGateway == newGateway ? std::string() : oldGateway},
        {env::kGatewayList, oldGateway == newGateway ? std::string() : newGateway},
    };
    // A side that stays the same puts empty names in the table and is skipped. Going from
    // collector C1 to C2 on the same gateway checks C1, then C2, and the first one lacking level 2
    // decides.
    for (const auto& [parentList, parent] : parents) {
        if (parent.empty() || parent == env::kRootName)
            continue;
        const int level = env::EntryLevel(context, parentList, parent);
        if (level < 0 || level == 2)
            continue;  // no such entry: nothing is linked to it
        // A parent the profile may not view is not named to the user; the moved entry is reported
        // in its place.
        if (!env::MayView(context, parentList, parent))
            return moved;
        return EnvironmentEntry{parentList, parent};
    }
    return std::nullopt;
}

// The history gets the entry the operation was about, while the message names the one whose rights
// stood in the way; the two can differ.
void RefuseAssignment(const EnvironmentContext& context, int attempt, const EnvironmentEntry& moved,
                      const EnvironmentEntry& refused)
{
    context.History(attempt, moved.list, moved.name);
    promptMessage("Tessaron", conf_RefusalText(context.profile, conf_EntryText(refused.list, refused.name)),
                  PromptIcon::Warning);
}

bool AssignmentModel::Save(const EnvironmentContext& context, bool* refused)
{
    // Cleared first, so that true on return means the profile's rights stopped the save, and not a
    // missing tree, a lock not obtained or a write error. The pointer may be null.
    if (refused)
        *refused = false;
    // Taken out of the model at once, so the next edit notes its own operation however this save
    // ends.
    const std::optional<Operation> operation = std::exchange(m_operation, std::nullopt);
    if (!context.tree)
        return false;
    // The lock object lives until the method returns, so comparing, linking, writing and any
    // putting back all happen under it.
    EnvironmentWriteLock lock(context);
    if (!lock.owns())
        return false;
    // The changed records that move in the configuration, each with its entry and its keys as
    // they are (to be put back when the file cannot be written).
    struct Move {
        const char* list;
        std::string name;
        std::string collector, gateway;  // as the record has them
        // Points into the tree and is not owned; it is used only within this call.
        GodNode* entry;
        KeptKey keptCollector, keptGateway;
    };
    std::vector<Move> moves;
    auto consider = [&](const char* list, auto& records, auto gatewayOf) {
        for (auto& r : records) {
            if (!r.changed)
                continue;
            // The mark goes before the outcome is known and is not set again after a refusal or a
            // write error. The records then still hold the wanted placement, but HasChanges no
            // longer counts them.
            r.changed = false;
            GodNode* entry = env::EntryNode(context, list, r.GetName());
            if (!entry)
                continue;
            // The old keys are read here, before the linking loop touches the first entry, because
            // PutBack has nothing else to restore from.
            Move move{list, r.GetName(), r.GetCollector(), gatewayOf(r), entry, Keep(*entry, "Collector"),
                      Keep(*entry, "Gateway")};
            if (!AssignmentMoves(context, list, move.name, move.collector, move.gateway))
                continue;  // already so in the configuration
            moves.push_back(std::move(move));
        }
    };
    consider(env::kCollectorList, m_collectors, [](const CollectorRecord&) { return std::string(); });
    consider(env::kGatewayList, m_gateways, [](const GatewayRecord&) { return std::string(); });
    consider(env::kEquipList, m_equipments, [](const EquipmentRecord& r) { return r.GetGateway(); });

    // All or nothing: the first change the profile may not make refuses the operation.
    const int action = operation ? operation->action : env::kReassign;
    // Every move is checked before the first key is changed, so a refusal leaves the tree as it
    // was.
    for (const Move& m : moves)
        if (const auto refusal = AssignmentRefusal(context, m.list, m.name, m.collector, m.gateway)) {
            // The action's number plus one records an attempt that did not go through, as in the
            // write error below. Without a noted operation the refused move itself is named.
            RefuseAssignment(context, action + 1, operation ? operation->entry : EnvironmentEntry{m.list, m.name},
                             *refusal);
            if (refused)
                *refused = true;
            return false;
        }

    for (const Move& m : moves) {
        GodNode& entry = *m.entry;
        // Compares the text, since list is a plain character pointer. Only a collector stores the
        // root, and as plain text, not as a link; a collector that is its own parent is left
        // without the key.
        if (m.list == std::string(env::kCollectorList)) {
            entry.erase("Collector");
            if (m.collector == env::kRootName) {
                GodNode& key = entry.get("Collector");
                // As in LinkTo, getting the entry itself back means there is no child to write to.
                if (&key != &entry)
                    key.put(env::kRootName);
            } else if (m.collector != m.name) {
                LinkTo(context, entry, "Collector", env::kCollectorList, m.collector);
            }
        } else {
            LinkTo(context, entry, "Collector", env::kCollectorList, m.collector);
            if (m.list == std::string(env::kEquipList))
                LinkTo(context, entry, "Gateway", env::kGatewayList, m.gateway);
        }
    }
    if (!env::SaveTree(context)) {
        // The file did not take the change, so the tree in memory goes back to the placements held
        // before. Gateway keys are restored for equipment only, as the loop above touches no
        // others.
        for (const Move& m : moves) {
            PutBack(context, *m.entry, "Collector", env::kCollectorList, m.keptCollector);
            if (m.list == std::string(env::kEquipList))
                PutBack(context, *m.entry, "Gateway", env::kGatewayList, m.keptGateway);
        }
        if (operation)
            context.History(operation->action + 1, operation->entry.list, operation->entry.name);
        promptMessage("Tessaron", "The environment configuration could not be written to " + context.file.string(),
                      PromptIcon::Error);
        return false;
    }
    // An operation that moved nothing gets no line in the history, though the tree was saved and
    // the result is still true.
    if (operation && !moves.empty())
        context.History(operation->action, operation->entry.list, operation->entry.name);
    return true;
}
