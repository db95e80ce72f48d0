#pragma once
// AssignmentModel: the in-memory picture of which collector, gateway and
// equipment hangs under which, loaded from the environment tree and written
// back into the Collector and Gateway keys of the entries. One record per
// entry the current profile may see, in key order of its list. The records
// a set or unassign operation changed are marked; Save writes only those,
// and links only to entries that exist in the right list. Save is the one
// place that checks the rights of an assignment (AssignmentRefusal) and
// records it in the history, so that no view can write one unchecked.
// Names are compared exactly.
// GUI thread only; Save holds the configuration lock.

#include "console/Environment/EnvironmentContext.h"

#include <optional>
#include <string>
#include <vector>

// An entry of a list of the environment tree.
struct EnvironmentEntry {
    std::string list;
    std::string name;
    bool operator==(const EnvironmentEntry&) const = default;
};

// What hangs under what changes only where the profile may change every entry concerned: the
// entry moved, the collector or gateway it leaves and the one it goes to each need Modify
// (level 2); the root "Tessaron" needs none. The first entry whose level refuses moving
// environment/<list>/<name> from where the configuration has it now to `collector` and
// `gateway` (empty: none; "Tessaron": the root), or nullopt when the profile may, or when the
// entry does not move. A collector or gateway the profile may not view is never named: the
// entry moved is given in its place.
std::optional<EnvironmentEntry> AssignmentRefusal(const EnvironmentContext& context, const std::string& list,
                                                  const std::string& name, const std::string& collector,
                                                  const std::string& gateway);
// Whether moving environment/<list>/<name> to `collector` and `gateway` changes what the
// configuration says it hangs under (as AssignmentRefusal compares them).
bool AssignmentMoves(const EnvironmentContext& context, const std::string& list, const std::string& name,
                     const std::string& collector, const std::string& gateway);
// A refused assignment: records `attempt` ("Reassign Attempt" or "Unassign Attempt") once on
// `moved` and says `Your profile "<p>" does not allow changes to <refused>.`
void RefuseAssignment(const EnvironmentContext& context, int attempt, const EnvironmentEntry& moved,
                      const EnvironmentEntry& refused);

// A collector entry of Collector_List.
class CollectorRecord {
public:
    const std::string& GetName() const { return m_name; }
    const std::string& GetIPAddr() const { return m_ipAddr; }
    const std::string& GetCollector() const { return m_collector; }
    const std::string& GetComment() const { return m_comment; }
    const std::string& GetLocation() const { return m_location; }
    int GetLevel() const { return m_level; }
    void SetName(std::string v) { m_name = std::move(v); }
    void SetIPAddr(std::string v) { m_ipAddr = std::move(v); }
    void SetCollector(std::string v) { m_collector = std::move(v); }
    void SetComment(std::string v) { m_comment = std::move(v); }
    void SetLocation(std::string v) { m_location = std::move(v); }
    void SetLevel(int v) { m_level = v; }
    bool changed = false;  // set by the model's operations, cleared by Save and Load

private:
    std::string m_name, m_ipAddr, m_collector, m_comment, m_location;
    int m_level = 0;
};

// A gateway entry of Gateway_List.
class GatewayRecord {
public:
    const std::string& GetName() const { return m_name; }
    const std::string& GetIPAddr() const { return m_ipAddr; }
    const std::string& GetPort() const { return m_port; }
    const std::string& GetComment() const { return m_comment; }
    const std::string& GetLocation() const { return m_location; }
    const std::string& GetCollector() const { return m_collector; }
    int GetLevel() const { return m_level; }
    void SetName(std::string v) { m_name = std::move(v); }
    void SetIPAddr(std::string v) { m_ipAddr = std::move(v); }
    void SetPort(std::string v) { m_port = std::move(v); }
    void SetComment(std::string v) { m_comment = std::move(v); }
    void SetLocation(std::string v) { m_location = std::move(v); }
    void SetCollector(std::string v) { m_collector = std::move(v); }
    void SetLevel(int v) { m_level = v; }
    bool changed = false;

private:
    std::string m_name, m_ipAddr, m_port, m_comment, m_location, m_collector;
    int m_level = 0;
};

// An equipment entry of Equip_List.
class EquipmentRecord {
public:
    const std::string& GetName() const { return m_name; }
    const std::string& GetEquipType() const { return m_equipType; }
    const std::string& GetIPAddr() const { return m_ipAddr; }
    const std::string& GetPortNumber() const { return m_portNumber; }
    const std::string& GetComment() const { return m_comment; }
    const std::string& GetLocation() const { return m_location; }
    const std::string& GetCollector() const { return m_collector; }
    const std::string& GetGateway() const { return m_gateway; }
    int GetLevel() const { return m_level; }
    void SetName(std::string v) { m_name = std::move(v); }
    void SetEquipType(std::string v) { m_equipType = std::move(v); }
    void SetIPAddr(std::string v) { m_ipAddr = std::move(v); }
    void SetPortNumber(std::string v) { m_portNumber = std::move(v); }
    void SetComment(std::string v) { m_comment = std::move(v); }
    void SetLocation(std::string v) { m_location = std::move(v); }
    void SetCollector(std::string v) { m_collector = std::move(v); }
    void SetGateway(std::string v) { m_gateway = std::move(v); }
    void SetLevel(int v) { m_level = v; }
    bool changed = false;

private:
    std::string m_name, m_equipType, m_ipAddr, m_portNumber, m_comment, m_location, m_collector, m_gateway;
    int m_level = 0;
};

class AssignmentModel {
public:
    explicit AssignmentModel(std::string filePath = {});
    AssignmentModel(const AssignmentModel&) = delete;
    AssignmentModel& operator=(const AssignmentModel&) = delete;

    void SetFilePath(std::string path) { m_filePath = std::move(path); }
    const std::string& FilePath() const { return m_filePath; }

    // Rebuilds the records from the environment tree (the entries the profile may see). A
    // gateway's or an equipment's Collector "Tessaron" (the map's root) loads as empty:
    // such an object counts as unassigned.
    void Load(const EnvironmentContext& context);

    std::vector<CollectorRecord> GetCollectors() const { return m_collectors; }
    std::vector<GatewayRecord> GetGateways() const { return m_gateways; }
    std::vector<EquipmentRecord> GetEquipments() const { return m_equipments; }

    void SetCollectorParent(const std::string& collector, const std::string& parent);
    void SetGatewayCollector(const std::string& gateway, const std::string& collector);
    void SetEquipmentCollector(const std::string& equipment, const std::string& collector);
    void SetEquipmentGateway(const std::string& equipment, const std::string& gateway);
    // The collector and, below it, every collector, gateway and equipment that hangs under it.
    void UnassignCollector(const std::string& collector);
    void UnassignGateway(const std::string& gateway);
    void UnassignEquipment(const std::string& equipment);

    // Writes the assignment of every changed record into its entry and the environment tree to
    // context.file (atomic replace), holding the configuration lock, then records the operation
    // made since the last Load or Save (Reassign or Unassign on the entry it was asked for) when
    // something moved. A record that no longer exists, or whose assignment is the one the
    // configuration holds, is left as it is. A link goes only to an existing entry of
    // Collector_List / Gateway_List; a name without one leaves the key absent.
    // All or nothing: when the profile may not make one of the changes (AssignmentRefusal), nothing
    // is written, the refusal is said and recorded once as the operation's attempt, and
    // `*refused` is set. False, after a message, when refused, when the lock could not be taken
    // (nothing written) or when the file could not be written (the tree in memory put back).
    bool Save(const EnvironmentContext& context, bool* refused = nullptr);

    // True when some record is marked changed.
    bool HasChanges() const;

private:
    // The operation asked since the last Load or Save: the history action and its entry.
    struct Operation {
        int action = 0;
        EnvironmentEntry entry;
    };
    void NoteOperation(int action, const char* list, const std::string& name);

    std::string m_filePath;
    std::optional<Operation> m_operation;
    std::vector<EquipmentRecord> m_equipments;
    std::vector<GatewayRecord> m_gateways;
    std::vector<CollectorRecord> m_collectors;
};
