/*
 * Turns the configuration tree into the map's XML document and carries the board's messages back
 * into that tree. Build fills "config", "assigned" and "unassigned" and the node table m_nodes,
 * where a node's id is its index; element pointers hold until the next Build. Apply checks a
 * message, then AssignNode and UnassignNode change the assignment keys, save and rebuild, while an
 * "update" edits layout keys in place without a rebuild. Node changes pass a rights check first
 * and then take an EnvironmentWriteLock; a refusal of rights or a failed save leaves its details
 * in m_rightsRefusal or m_writeFailure.
 */
#include "console/Environment/NetworkDocument.h"

#include "console/Environment/AssignmentModel.h"
#include "console/Environment/BoardModel.h"
#include "console/Environment/EnvironmentLists.h"
#include "console/Environment/MapXml.h"

#include "common/config/ConfRights.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>

namespace {

// The keys that describe where a node and its line are drawn. AddList hides them for unassigned
// nodes, and Apply stores no others from an "update".
const char* const kLayoutKeys[] = {"_posx", "_posy", "_lposx", "_lposy", "_color", "_style", "_thick"};

struct Default {
    const char* key;
    const char* value;
};
const Default kConfigDefaults[] = {{"backgroundColor", "16777215"}, {"size", "14"}, {"color", "0"}, {"font", "Arial"}};

bool IsText(const GodNode& node) { return !node.is_link() && node.is_str(); }

// Sets entry/<key> to the text `value` by the guarded write; false when refused.
bool PutText(GodNode& entry, const std::string& key, const std::string& value)
{
    // A missing or nil key may be filled; a present value of another kind is left alone and the
    // write refused.
    GodNode* existing = entry.find_child(key);
    if (existing && !IsText(*existing) && !existing->is_nil())
        return false;
    GodNode& node = entry.get(key);
    // If get yields the entry itself, a put would replace the whole entry, so this counts as a
    // refusal.
    if (&node == &entry)
        return false;
    return node.put(value).rfind("#Ok", 0) == 0;
}

// The name of the entry a link key points at; empty when the key is no link.
std::string LinkTarget(const GodNode& entry, const char* key)
{
    const GodNode* node = entry.find_child(key);
    return node && node->is_link() ? node->link_name() : std::string();
}

// The assignment keys of an entry as they are, to be put back when a change is not written.
struct KeptKey {
    std::string key;
    bool link = false;
    std::string targetList;  // the list of a link's target
    std::string value;       // a link's target name, or the text
};

// Call this before erasing anything. It records links by list and name, not by pointer, so that
// PutBackAssignment can write them again with env::WriteLink.
std::vector<KeptKey> KeepAssignment(const GodNode& entry)
{
    std::vector<KeptKey> kept;
    for (const char* key : {"Collector", "Gateway", "Equipment"}) {
        const GodNode* node = entry.find_child(key);
        if (!node)
            continue;
        if (node->is_link()) {
            const GodNode* list = node->target()->parent();
            kept.push_back({key, true, list ? list->key_in_parent().second : std::string(), node->link_name()});
        } else if (IsText(*node)) {
            kept.push_back({key, false, {}, node->str_value()});
        }
    }
    return kept;
}

void PutBackAssignment(const EnvironmentContext& context, GodNode& entry, const std::string& list,
                       const std::string& name, const std::vector<KeptKey>& kept)
{
    // All three keys go first, because a failed change may already have written a new one; the
    // kept keys then replace it.
    for (const char* key : {"Collector", "Gateway", "Equipment"})
        entry.erase(key);
    for (const KeptKey& k : kept) {
        if (k.link)
            env::WriteLink(context, k.targetList, k.value, list, name, k.key);
        else
            entry[k.key].set_str(k.value);
    }
}

} // namespace

bool NetworkDocument::IsLayoutKey(const std::string& key)
{
    for (const char* k : kLayoutKeys)
        if (key == k)
            return true;
    return false;
}

bool NetworkDocument::ValidLayoutValue(const std::string& key, const char* value)
{
    if (!value || !*value)
        return false;
    if (key == "_style")
        return std::string(value) == "solid" || std::string(value) == "dash" || std::string(value) == "dot";
    if (key == "_color" || key == "_thick") {
        // QueryIntAttr reads attributes, so the text is put into a throwaway element. For "_thick"
        // 10 passes and 11 does not.
        TiXmlElement probe("probe");
        probe.SetAttribute("v", value);
        int number = 0;
        if (QueryIntAttr(probe, "v", &number) != TIXML_SUCCESS)
            return false;
        return key == "_color" ? number >= 0 && number <= 0xFFFFFF : number >= 1 && number <= 10;
    }
    // The remaining layout keys are positions and may have fractions: "12.5" passes, "12px" leaves
    // text behind, and "nan" or "1e999" is not finite.
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    return *end == '\0' && std::isfinite(number);
}

const TiXmlElement* NetworkDocument::NodeElement(int id) const
{
    return ValidId(id) ? m_nodes[static_cast<std::size_t>(id)].element : nullptr;
}

bool NetworkDocument::Refuse(const std::string& why) const
{
    std::cerr << "network map: message refused: " << why << '\n';
    return false;
}

void NetworkDocument::AddList(const char* list, const char* elementName, std::vector<int>& placed)
{
    GodNode* tree = m_context.Tree();
    GodNode* listNode = tree ? tree->find_child(list) : nullptr;
    if (!listNode || !listNode->smp_map())
        return;
    // The entries the profile may view, as every list of the environment reads them.
    for (const std::string& key : env::VisibleNames(m_context, list)) {
        const GodNode* entry = listNode->find_child(key);
        if (!entry || entry->is_link() || !entry->is_smp() || !entry->smp_map())
            continue; // nil entries and odd values are no nodes
        auto element = std::make_unique<TiXmlElement>(elementName);
        // "name" and "_id" are left out because they are set below from the entry's key and table
        // index; a stored text must not stand in for them.
        for (const auto& [name, value] : *entry->smp_map())
            if (IsText(*value) && name != "name" && name != "_id" && name != "status")
                element->SetAttribute(name, value->str_value());
        element->SetAttribute("name", key);
        // The size before the push is the index the node is about to get. With two visible
        // collectors and one gateway the ids are 0, 1 and 2.
        element->SetAttribute("_id", static_cast<int>(m_nodes.size()));
        const GodNode* collector = entry->find_child("Collector");
        // A node is placed when "Collector" is a link or a text, or when it has no "Collector" at
        // all and "Gateway" is a link. A text under "Collector" is how AssignNode marks the top
        // level.
        const bool isPlaced = (collector && (collector->is_link() || IsText(*collector))) ||
                              (!collector && entry->find_child("Gateway") && entry->find_child("Gateway")->is_link());
        m_nodes.push_back({element.get(), list, key});
        if (isPlaced) {
            // A placed element has no owner from here until Build links it under its parent or
            // under "assigned", so all ids in `placed` must pass through that loop.
            placed.push_back(static_cast<int>(m_nodes.size()) - 1);
            element.release(); // linked below
        } else {
            // Just the shown element loses its layout; the keys stay in the tree.
            for (const char* k : kLayoutKeys)
                element->RemoveAttribute(k);
            m_unassigned->LinkEndChild(element.release());
        }
    }
}

void NetworkDocument::Build()
{
    // The table goes first, as its element pointers refer to the old m_network that the next line
    // destroys.
    m_nodes.clear();
    m_network = std::make_unique<TiXmlElement>("network");
    m_config = static_cast<TiXmlElement*>(m_network->LinkEndChild(new TiXmlElement("config")));
    m_assigned = static_cast<TiXmlElement*>(m_network->LinkEndChild(new TiXmlElement("assigned")));
    m_unassigned = static_cast<TiXmlElement*>(m_network->LinkEndChild(new TiXmlElement("unassigned")));
    std::vector<int> placed;
    // The order of these calls fixes the ids: collectors, then gateways, then equipment. The
    // "unassigned" loop in Apply relies on the same entries getting the same ids after a rebuild.
    AddList(env::kCollectorList, "collector", placed);
    AddList(env::kGatewayList, "gateway", placed);
    AddList(env::kEquipList, "equipment", placed);

    // Parents by name: collectors come first in the placed list, so a collector wins over a
    // gateway of the same name.
    for (int id : placed) {
        Entry& node = m_nodes[static_cast<std::size_t>(id)];
        const GodNode* entry = env::EntryNode(m_context, node.list, node.name);
        std::string parentName;
        // A "Gateway" link counts just when there is no "Collector" key, matching the rule in
        // AddList. A text under "Collector" leaves the name empty, and the node goes to the top
        // level.
        if (entry) {
            parentName = LinkTarget(*entry, "Collector");
            if (parentName.empty() && !entry->find_child("Collector"))
                parentName = LinkTarget(*entry, "Gateway");
        }
        TiXmlElement* parent = nullptr;
        // A parent that is not itself placed, or that the profile may not view, is not found here,
        // and the node is drawn at the top level.
        for (int other : placed)
            if (!parentName.empty() && m_nodes[static_cast<std::size_t>(other)].name == parentName) {
                parent = m_nodes[static_cast<std::size_t>(other)].element;
                break;
            }
        // Walks up from the candidate parent to see whether the node is already above it. If A
        // names B and B names A, with A first, A goes under B, then B finds itself above A and is
        // put under "assigned". The walk starts at the parent, so a node naming itself is caught
        // too.
        for (const TiXmlNode* up = parent; up; up = up->Parent())
            if (up == node.element) {
                std::cerr << "network map: the links of '" << node.name << "' form a cycle; drawn at the top level\n";
                parent = nullptr;
                break;
            }
        (parent ? parent : m_assigned)->LinkEndChild(node.element);
    }

    // The root's text keys; the label and background defaults it lacks are shown, never written
    // here: opening the map writes nothing. A change of the background or of the label format
    // stores its own keys.
    GodNode* tree = m_context.Tree();
    if (!tree)
        return;
    std::vector<const Default*> missing;
    for (const Default& d : kConfigDefaults) {
        const GodNode* value = tree->find_child(d.key);
        if (!value || !IsText(*value))
            missing.push_back(&d);
    }
    // The root's text keys and the defaults it still lacks, in key order.
    std::map<std::string, std::string> shown;
    for (const Default* d : missing)
        shown[d->key] = d->value;
    if (tree->smp_map())
        for (const auto& [name, value] : *tree->smp_map())
            if (IsText(*value))
                shown[name] = value->str_value();
    for (const auto& [name, value] : shown)
        m_config->SetAttribute(name, value);
}

bool NetworkDocument::StoreBackground(std::uint32_t rgb)
{
    GodNode* tree = m_context.Tree();
    if (!tree || !m_config || rgb > 0xFFFFFF)
        return false;
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return false;
    // Kept as decimal text: 0xFF0000 is stored as "16711680".
    const std::string value = std::to_string(rgb);
    if (!PutText(*tree, "backgroundColor", value) || !Save())
        return false;
    // Changed after the save, so when this method returns false the shown background is still the
    // old one.
    m_config->SetAttribute("backgroundColor", value);
    return true;
}

bool NetworkDocument::ValidLabelValue(const std::string& key, const char* value)
{
    if (!value)
        return false;
    const std::string text = value;
    // Exactly these two words, since FontStyleEdit treats text other than "true" as off.
    if (key == "bold" || key == "italic")
        return text == "true" || text == "false";
    if (key == "size" || key == "color") {
        TiXmlElement probe("probe");
        probe.SetAttribute("v", value);
        int number = 0;
        // QueryIntAttr would read "14.5" as 14, so a dot is refused separately.
        if (QueryIntAttr(probe, "v", &number) != TIXML_SUCCESS || text.find('.') != std::string::npos)
            return false;
        return key == "size" ? number >= 1 && number <= 400 : number >= 0 && number <= 0xFFFFFF;
    }
    // The cast to unsigned matters: where char is signed, bytes of 0x80 and above in a UTF-8 face
    // name would be negative and would be taken for control characters.
    if (key == "font")
        return !text.empty() && std::none_of(text.begin(), text.end(),
                                             [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    return false;
}

bool NetworkDocument::StoreLabelFormat(const TiXmlElement& edited)
{
    static const char* const keys[] = {"font", "size", "color", "bold", "italic"};
    GodNode* tree = m_context.Tree();
    if (!tree || !m_config)
        return false;
    std::vector<std::pair<std::string, std::string>> values;
    // Values are collected and checked before the lock and before the first write, so one bad
    // value changes nothing. A key absent from `edited` is skipped and keeps its stored value.
    for (const char* key : keys) {
        const char* value = edited.Attribute(key);
        if (!value)
            continue;
        if (!ValidLabelValue(key, value))
            return Refuse(std::string("label format: invalid ") + key);
        if (const GodNode* existing = tree->find_child(key); existing && !IsText(*existing) && !existing->is_nil())
            return Refuse(std::string("label format: ") + key + " is not a text");
        values.emplace_back(key, value);
    }
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return false;
    for (const auto& [key, value] : values)
        if (!PutText(*tree, key, value))
            return Refuse("label format: " + key + " could not be set");
    if (!Save())
        return false;
    for (const auto& [key, value] : values)
        m_config->SetAttribute(key, value);
    return true;
}

bool NetworkDocument::Save() const
{
    if (env::SaveTree(m_context))
        return true;
    std::cerr << "network map: the environment could not be written to " << m_context.file.string() << '\n';
    return false;
}

// Used for changes of a node: on failure it also leaves a text in m_writeFailure, made from the
// file and the entry. Apply clears that text when it takes up the next message.
bool NetworkDocument::SaveChangeOf(const std::string& list, const std::string& name) const
{
    if (Save())
        return true;
    GodNode* tree = m_context.Tree();
    const std::filesystem::path file =
        m_context.file.empty() && tree ? conf_DefaultTreeFile(*tree) : m_context.file;
    m_writeFailure = conf_UnwrittenText(file, conf_EntryText(list, name), "saved");
    return false;
}

// Without a refused entry the node itself is the one lacking access; otherwise the record names
// both, the node to be moved and the entry that stopped it.
bool NetworkDocument::RefuseWrite(int id, int attempt, const std::string& refusedList,
                                  const std::string& refusedName) const
{
    const Entry& node = m_nodes[static_cast<std::size_t>(id)];
    const std::string list = refusedList.empty() ? node.list : refusedList;
    const std::string name = refusedList.empty() ? node.name : refusedName;
    m_rightsRefusal = RightsRefusal{node.list, node.name, attempt, list, name};
    return Refuse("no write access to '" + name + "'");
}

// Two gates: the node itself must be writable, and AssignmentRefusal must find no entry standing
// in the way of the new place. Empty collector and gateway stand for an unassignment.
bool NetworkDocument::MayPlace(int id, int attempt, const std::string& collector, const std::string& gateway) const
{
    const Entry& node = m_nodes[static_cast<std::size_t>(id)];
    if (!Writable(id))
        return RefuseWrite(id, attempt);
    if (const auto refusal = AssignmentRefusal(m_context, node.list, node.name, collector, gateway))
        return RefuseWrite(id, attempt, refusal->list, refusal->name);
    return true;
}

// Where a node goes when `parentId` takes it: (collector, gateway) as the assignment keys name them.
static std::pair<std::string, std::string> PlaceUnder(const TiXmlElement* parent)
{
    // One side of the pair is filled: no parent gives (env::kRootName, empty), a gateway G1 gives
    // (empty, G1), a collector C1 gives (C1, empty).
    if (!parent)
        return {env::kRootName, {}};
    const char* name = parent->Attribute("name");
    const std::string parentName = name ? name : "";
    if (std::string(parent->Value()) == "gateway")
        return {{}, parentName};
    return {parentName, {}};
}

bool NetworkDocument::Writable(int id) const
{
    const Entry& node = m_nodes[static_cast<std::size_t>(id)];
    return env::EntryLevel(m_context, node.list, node.name) == 2;
}

bool NetworkDocument::CheckAssign(int childId, int parentId) const
{
    // The ids are tested before they index m_nodes. A parentId of -1 means the top level.
    if (!ValidId(childId))
        return Refuse("child id " + std::to_string(childId) + " is not in the node table");
    if (parentId != -1 && !ValidId(parentId))
        return Refuse("parent id " + std::to_string(parentId) + " is not in the node table");
    const TiXmlElement* child = m_nodes[static_cast<std::size_t>(childId)].element;
    const TiXmlElement* parent = parentId == -1 ? nullptr : m_nodes[static_cast<std::size_t>(parentId)].element;
    if (!CanBeLinkedWith(child->Value(), parent ? parent->Value() : nullptr))
        return Refuse(std::string("a ") + child->Value() + " cannot go there");
    if (parent) {
        const char* a = child->Attribute("Location");
        const char* b = parent->Attribute("Location");
        if ((a == nullptr) != (b == nullptr) || (a && std::string(a) != b))
            return Refuse("parent and child are not at the same location");
        // The walk begins at the parent itself, so a node cannot be put under itself either.
        for (const TiXmlNode* up = parent; up; up = up->Parent())
            if (up == child)
                return Refuse("the parent is inside the child's branch");
    }
    const auto [collector, gateway] = PlaceUnder(parent);
    return MayPlace(childId, env::kReassign + 1, collector, gateway);
}

bool NetworkDocument::AssignNode(int childId, int parentId)
{
    if (!CheckAssign(childId, parentId))
        return false;
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return false;
    const Entry& child = m_nodes[static_cast<std::size_t>(childId)];
    GodNode* entry = env::EntryNode(m_context, child.list, child.name);
    if (!entry)
        return Refuse("'" + child.name + "' is gone");
    const auto [collector, gateway] =
        PlaceUnder(parentId == -1 ? nullptr : m_nodes[static_cast<std::size_t>(parentId)].element);
    // Asked before the erases below, while the entry still holds its old place.
    const bool moves = AssignmentMoves(m_context, child.list, child.name, collector, gateway);
    const EnvironmentEntry moved{child.list, child.name};
    const std::vector<KeptKey> kept = KeepAssignment(*entry);
    // Both keys go so that a single one remains after the write; a leftover "Collector" would win
    // over a new "Gateway" in Build.
    entry->erase("Collector");
    entry->erase("Gateway");
    bool ok = true;
    // The top level is a text, not a link: Build finds no parent name and puts the node directly
    // under "assigned".
    if (parentId == -1) {
        ok = PutText(*entry, "Collector", env::kRootName);
    } else {
        const Entry& parent = m_nodes[static_cast<std::size_t>(parentId)];
        const std::string parentType = parent.element->Value();
        ok = env::WriteLink(m_context, parent.list, parent.name, child.list, child.name,
                            parentType == "collector" ? "Collector" : "Gateway");
    }
    // Written: recorded as the assignment view records it. Refused by the configuration layer
    // or not written: the entry as it was, its attempt recorded.
    ok = ok && SaveChangeOf(moved.list, moved.name);
    // A refused write skips the save, and both failures end in the same put-back.
    if (!ok)
        PutBackAssignment(m_context, *entry, moved.list, moved.name, kept);
    // A successful change that moves nothing leaves no record; a failure is recorded even then,
    // with the code after env::kReassign.
    if (moves || !ok)
        m_context.History(ok ? env::kReassign : env::kReassign + 1, moved.list, moved.name);
    // Rebuilt after a failure as well, since the put-back has rewritten the keys. `child` refers
    // into m_nodes and must not be used past this call.
    Build();
    return ok;
}

bool NetworkDocument::UnassignNode(int id)
{
    if (!ValidId(id))
        return Refuse("id " + std::to_string(id) + " is not in the node table");
    if (!MayPlace(id, env::kUnassign + 1, {}, {}))
        return false;
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return false;
    const Entry& node = m_nodes[static_cast<std::size_t>(id)];
    const EnvironmentEntry moved{node.list, node.name};
    const bool moves = AssignmentMoves(m_context, node.list, node.name, {}, {});
    GodNode* entry = env::EntryNode(m_context, node.list, node.name);
    const std::vector<KeptKey> kept = entry ? KeepAssignment(*entry) : std::vector<KeptKey>{};
    if (entry) {
        entry->erase("Collector");
        entry->erase("Gateway");
        // Unlike a reassignment, this drops "Equipment" too.
        entry->erase("Equipment");
    }
    const bool ok = SaveChangeOf(moved.list, moved.name);
    if (!ok && entry)
        PutBackAssignment(m_context, *entry, moved.list, moved.name, kept);
    if (moves || !ok)
        m_context.History(ok ? env::kUnassign : env::kUnassign + 1, moved.list, moved.name);
    Build();
    return ok;
}

NetworkDocument::Outcome NetworkDocument::Apply(const TiXmlElement& message)
{
    const std::string name = message.Value();
    if (name != "assigned" && name != "unassigned" && name != "update")
        return Outcome::NotMine;
    // Both describe the latest map message alone, so they are emptied before its checks.
    m_rightsRefusal.reset();
    m_writeFailure.clear();
    // Every child's id first: a message is carried out whole or not at all.
    std::vector<std::pair<const TiXmlElement*, int>> children;
    for (const TiXmlNode* node = message.FirstChild(); node; node = node->NextSibling()) {
        const TiXmlElement* child = node->ToElement();
        int id = 0;
        if (!child) {
            Refuse(name + " holds something other than a node element");
            return Outcome::Refused;
        }
        if (QueryIntAttr(*child, "_id", &id) != TIXML_SUCCESS || !ValidId(id)) {
            Refuse(name + ": missing, malformed or unknown _id");
            return Outcome::Refused;
        }
        // Guards against an id that means another kind of node: a "gateway" carrying the id of an
        // equipment is refused.
        if (child->ValueStr() != m_nodes[static_cast<std::size_t>(id)].element->ValueStr()) {
            Refuse(name + ": the element does not match node " + std::to_string(id));
            return Outcome::Refused;
        }
        children.emplace_back(child, id);
    }
    if (name == "assigned") {
        if (children.empty()) {
            Refuse("assigned without a child");
            return Outcome::Refused;
        }
        // Stays -1 without a "_target", which AssignNode reads as the top level; a "_target" that
        // is present but no number is refused.
        int parent = -1;
        const TiXmlAttribute* target = nullptr;
        for (const TiXmlAttribute* a = message.FirstAttribute(); a; a = a->Next())
            if (std::string(a->Name()) == "_target")
                target = a;
        if (target && QueryIntAttr(*target, &parent) != TIXML_SUCCESS) {
            Refuse("assigned with a malformed _target");
            return Outcome::Refused;
        }
        return AssignNode(children.front().second, parent) ? Outcome::Done : Outcome::Refused;
    }
    if (name == "unassigned") {
        // Rights are tested for all nodes before the first is unassigned, because UnassignNode
        // saves at once.
        for (const auto& [child, id] : children)
            if (!MayPlace(id, env::kUnassign + 1, {}, {}))
                return Outcome::Refused;
        // Names, not ids: each unassignment rebuilds the document (ids stay those of the entries).
        std::vector<int> ids;
        for (const auto& [child, id] : children)
            ids.push_back(id);
        for (int id : ids)
            if (!UnassignNode(id))
                return Outcome::Refused;
        return Outcome::Done;
    }
    // "update": only valid layout keys reach the configuration.
    for (const auto& [child, id] : children)
        if (!Writable(id)) {
            RefuseWrite(id, env::kModifyAttempt);
            return Outcome::Refused;
        }
    EnvironmentWriteLock lock(m_context);
    if (!lock.owns())
        return Outcome::Refused;
    // The entries whose place or line the message changes, each once, in message order.
    std::vector<EnvironmentEntry> changed;
    // What a changed entry held before, by key; an empty optional means there was no text. The
    // Entry pointers stay valid because an "update" does not call Build.
    std::vector<std::pair<Entry*, std::map<std::string, std::optional<std::string>>>> before;
    for (const auto& [child, id] : children) {
        Entry& node = m_nodes[static_cast<std::size_t>(id)];
        GodNode* entry = env::EntryNode(m_context, node.list, node.name);
        if (!entry)
            continue;
        bool entryChanged = false;
        std::map<std::string, std::optional<std::string>> kept;
        for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next()) {
            // Other attributes and invalid values are passed over without refusing the message, so
            // "name" or a "_thick" of 50 changes nothing.
            if (!IsLayoutKey(a->Name()) || !ValidLayoutValue(a->Name(), a->Value()))
                continue;
            const GodNode* existing = entry->find_child(a->Name());
            // Equal texts are skipped, so an "update" that merely repeats stored positions causes
            // neither a save nor a history record.
            const bool same = existing && IsText(*existing) && existing->str_value() == a->Value();
            if (same)
                continue;
            if (!kept.count(a->Name()))
                kept[a->Name()] = existing && IsText(*existing) ? std::optional<std::string>(existing->str_value())
                                                               : std::nullopt;
            if (PutText(*entry, a->Name(), a->Value()))
                entryChanged = true;
        }
        if (entryChanged) {
            const EnvironmentEntry e{node.list, node.name};
            if (std::find(changed.begin(), changed.end(), e) == changed.end())
                changed.push_back(e);
            before.emplace_back(&node, std::move(kept));
        }
    }
    if (changed.empty())
        return Outcome::Done;
    // One save covers all changed entries; the first one gives its name to the failure text.
    if (!SaveChangeOf(changed.front().list, changed.front().name)) {
        // Not written: the tree as it was, the attempt recorded.
        for (auto& [node, kept] : before)
            if (GodNode* entry = env::EntryNode(m_context, node->list, node->name))
                for (const auto& [key, value] : kept) {
                    if (value)
                        PutText(*entry, key, *value);
                    else
                        entry->erase(key);
                }
        for (const EnvironmentEntry& e : changed)
            m_context.History(env::kModifyAttempt, e.list, e.name);
        return Outcome::Refused;
    }
    // Written: the board's element follows, and each entry moved is recorded as a change of it.
    for (const auto& [child, id] : children) {
        Entry& node = m_nodes[static_cast<std::size_t>(id)];
        const GodNode* entry = env::EntryNode(m_context, node.list, node.name);
        for (const TiXmlAttribute* a = child->FirstAttribute(); entry && a; a = a->Next()) {
            // The element takes a value only if the tree now holds that very text, which keeps
            // ignored and refused attributes out of the shown document.
            const GodNode* value = IsLayoutKey(a->Name()) ? entry->find_child(a->Name()) : nullptr;
            if (value && IsText(*value) && value->str_value() == a->Value())
                node.element->SetAttribute(a->Name(), a->Value());
        }
    }
    for (const EnvironmentEntry& e : changed)
        m_context.History(env::kModify, e.list, e.name);
    return Outcome::Done;
}
