#pragma once
// The network document of the map: the XML picture of the environment tree that the map
// board draws ("network" holding "config", "assigned" with the placed nodes nested parent over
// child, and "unassigned"), the node table that names every node element by its "_id", and the
// changes the board reports ("assigned", "unassigned", "update") turned into changes of the
// environment tree and its file. Every incoming message is checked whole before anything is
// changed; a refused one changes nothing and is logged once on standard error. Only the seven
// layout keys are stored from node elements. Writes hold the configuration lock and replace
// the file atomically. GUI thread only.

#include "console/Environment/EnvironmentContext.h"

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NetworkDocument {
public:
    enum class Outcome { Done, Refused, NotMine };

    explicit NetworkDocument(const EnvironmentContext& context) : m_context(context) {}

    // Rebuilds the document and the node table from the environment tree; writes nothing. The
    // four label and background defaults the tree's root lacks are shown in "config". Stored
    // parent links that form a cycle are broken here: the node goes to the top level (logged).
    void Build();

    const TiXmlElement* Network() const { return m_network.get(); }
    const TiXmlElement* Config() const { return m_config; }
    const TiXmlElement* Assigned() const { return m_assigned; }
    const TiXmlElement* Unassigned() const { return m_unassigned; }
    std::size_t NodeCount() const { return m_nodes.size(); }
    const TiXmlElement* NodeElement(int id) const;

    // A message of the board: "assigned", "unassigned" and "update" are carried out here;
    // other names are NotMine.
    Outcome Apply(const TiXmlElement& message);

    // The rights refusal of the last message Apply took: the entry the user's change was on, the
    // attempt it is recorded as (Modify, Reassign or Unassign Attempt) and the entry whose level
    // refused it (that entry, or the collector or gateway it would leave or join); none when that
    // message was carried out or refused for another reason.
    struct RightsRefusal {
        std::string list;
        std::string name;
        int attempt = 3;
        std::string refusedList;
        std::string refusedName;
    };
    const std::optional<RightsRefusal>& LastRightsRefusal() const { return m_rightsRefusal; }
    // The words of the last message Apply took when its change could not be written (the file
    // and the entry, as every list of the environment says it); empty when it was written or
    // refused for another reason.
    const std::string& LastWriteFailure() const { return m_writeFailure; }

    bool AssignNode(int childId, int parentId);
    // Stores the board colour (0xRRGGBB) as "backgroundColor" of the tree's root and of
    // "config", under the configuration lock; false when it could not be written.
    bool StoreBackground(std::uint32_t rgb);
    bool UnassignNode(int id);
    // Stores the label format of `edited` ("font", "size", "color", "bold", "italic"; other
    // attributes are not looked at) in the tree's root and in "config", under the configuration
    // lock. All or nothing: false, with nothing changed, when a value is not valid ("size" 1 to
    // 400, "color" 0 to 0xFFFFFF, "bold" and "italic" "true" or "false", "font" without control
    // bytes) or the file could not be written.
    bool StoreLabelFormat(const TiXmlElement& edited);
    static bool ValidLabelValue(const std::string& key, const char* value);

    // The rules of the board, used also to check what it reports.
    static bool IsLayoutKey(const std::string& key);
    static bool ValidLayoutValue(const std::string& key, const char* value);

private:
    struct Entry {
        TiXmlElement* element = nullptr;
        std::string list;
        std::string name;
    };

    bool Refuse(const std::string& why) const;
    // No write access to node `id` (or to `refused` in its place): noted with `attempt`, then Refuse.
    bool RefuseWrite(int id, int attempt, const std::string& refusedList = {}, const std::string& refusedName = {}) const;
    // Moving node `id` to `collector` / `gateway` as AssignmentRefusal checks it: false after
    // RefuseWrite with `attempt` when refused.
    bool MayPlace(int id, int attempt, const std::string& collector, const std::string& gateway) const;
    bool ValidId(int id) const { return id >= 0 && static_cast<std::size_t>(id) < m_nodes.size(); }
    bool Writable(int id) const;
    bool CheckAssign(int childId, int parentId) const;
    bool Save() const;
    // Save for the user's change of the entry `node`: false with LastWriteFailure's words set.
    bool SaveChangeOf(const std::string& list, const std::string& name) const;
    void AddList(const char* list, const char* elementName, std::vector<int>& placed);

    const EnvironmentContext& m_context;
    std::unique_ptr<TiXmlElement> m_network;
    TiXmlElement* m_config = nullptr;
    TiXmlElement* m_assigned = nullptr;
    TiXmlElement* m_unassigned = nullptr;
    std::vector<Entry> m_nodes;
    mutable std::optional<RightsRefusal> m_rightsRefusal;
    mutable std::string m_writeFailure;
};
