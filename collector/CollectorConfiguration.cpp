// The configuration the console uploads (Cfg/TessaronConfiguration.gcf) and
// what the collector derives from it: its equipment records and Syslog ports.

#include "collector/CollectorCore.h"
#include "collector/CfgFileNames.h"
#include "collector/EquipmentRecordKey.h"
#include "common/platform/ControlBytes.h"

#include <arpa/inet.h>
#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unordered_set>

#include "common/config/GodLoad.h"
#include "common/platform/TextNumbers.h"

namespace fs = std::filesystem;

using equipment_record::RecordKey;

// ---- uploaded configuration ---------------------------------------------------

GodNode* CollectorCore::RemoteNode(std::initializer_list<const char*> path) const
{
    // Each step looks below the node found before it, and a missing key ends the walk with null
    // for the whole path. The result points into the live tree, so it must not be kept past the
    // next InstallConfiguration, which swaps that tree out.
    GodNode* node = m_settings.find_child("Remote_Conf");
    for (const char* key : path) {
        if (!node)
            return nullptr;
        node = node->find_child(key);
    }
    return node;
}

// There are three outcomes. A file that cannot be opened leaves everything as it is, flags
// included. A file that is read but refused clears the configured flag, while the records and
// attached collects stay. An accepted one replaces the tree, records and ping table, and the
// collects are then attached again by name.
void CollectorCore::LoadConfiguration()
{
    std::unique_ptr<PreparedConfiguration> next;
    if (NextConfiguration())
        next = std::move(m_nextConfiguration);
    // A prepared configuration that no longer matches the file is dropped here, so that a later
    // load cannot pick it up.
    m_nextConfiguration.reset();
    if (!next) {
        const fs::path path = CfgFolder() / kConfigName;
        {
            // Opening for both reading and writing does not create a missing file, so the probe
            // fails when there is none.
            std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
            if (!probe)
                return;
        }
        next = ReadRemoteConfiguration(path);
    }
    if (!next) {
        m_flags.configured = false;
        m_flags.checksumMatches = false;
        return;
    }
    // Collects attached now are attached again when the new configuration still defines them.
    std::vector<std::string> attached;
    // A collect attached to several records is listed once. The names are copied now because
    // InstallConfiguration clears the collects that hold them.
    std::unordered_set<std::string> seen;
    for (const auto& [order, record] : m_attachedRecords)
        for (const auto& collect : record->collects)
            if (seen.insert(collect->collectName).second)
                attached.push_back(collect->collectName);
    InstallConfiguration(*next);
    // `next` holds the configuration that was in place: it is freed beside the main loop.
    DisposeLater(std::move(next));
    m_flags.configured = true;
    for (const auto& name : attached) {
        // StartCollect looks the name up in the tree just installed, so this loop has to follow
        // the install. Log files are still open at this point, and a collect that comes back goes
        // on with its own; that is why the unused ones are closed only after the loop.
        if (StartCollect(name) == 0)
            Log("Collect " + name + " attached again");
        else
            Log("Collect " + name + " dropped: the new configuration does not define it or its equipment");
    }
    // The files of the collects that were dropped close.
    CloseUnusedLogFiles();
}

std::unique_ptr<PreparedConfiguration> CollectorCore::ReadRemoteConfiguration(const fs::path& path) const
{
    GodNode scratch;
    god_load(path.string(), scratch);
    const GodNode* ihm = scratch.find_child("IHM_Locals");
    const GodNode* address = ihm ? ihm->find_child("IPAddr") : nullptr;
    const std::string own = GetInterfaceAddress();
    // An empty own address is refused by itself, since it would otherwise equal an empty IPAddr in
    // the file.
    if (!address || own.empty() || address->str_value() != own)
        return nullptr;
    return PrepareConfiguration(std::move(scratch));
}

void CollectorCore::InstallConfiguration(PreparedConfiguration& next)
{
    {
        // The tree and the records change under one hold of the lock, so a holder of m_configLock
        // never sees the new tree beside the old records.
        std::lock_guard lock(m_configLock);
        // The collects end here (their filters are freed on this thread); the records they were
        // attached to go with the old configuration.
        for (const auto& [order, record] : m_attachedRecords)
            record->collects.clear();
        // Swapped, not copied: `next` leaves with what was in place.
        m_settings["Remote_Conf"].swap(next.tree);
        std::swap(m_records, next.records);
        // These pointers lead to records that now belong to `next` and are freed with it.
        m_attachedRecords.clear();
    }
    // The ping scanner follows the records: an address the configuration no longer holds is
    // forgotten.
    m_pingScanner->SwapTable(next.hosts);
    // PrepareConfiguration has no collector to log through, so it leaves its messages in the
    // notes, and they are written here after the lock is released.
    for (const std::string& note : next.notes)
        Log(note);
}

namespace {

// The PortNumber of an entry as it is written.
std::string PortNumberText(const GodNode& entry)
{
    const GodNode* node = entry.find_child("PortNumber");
    if (!node)
        return {};
    return node->is_int() ? std::to_string(node->int_value()) : node->str_value();
}

}  // namespace

// Tells a missing PortNumber (None) from an unusable one (Invalid), because callers pass over the
// first in silence and report the second. The text " 514 " gives port 514, while "51a", "5 14" and
// "70000" are all Invalid.
EquipmentPortValue EquipmentPort(const GodNode& entry)
{
    using State = EquipmentPortValue::State;
    const GodNode* portNode = entry.find_child("PortNumber");
    if (!portNode)
        return {State::None, 0};
    // Text that is not a plain number leaves -1 here, which the range check below turns into
    // Invalid.
    long long port = -1;
    if (portNode->is_int()) {
        port = portNode->int_value();
    } else {
        // Decimal digits, blanks around them allowed; anything else is no port.
        const std::string& text = portNode->str_value();
        std::size_t begin = text.find_first_not_of(" \t");
        std::size_t end = text.find_last_not_of(" \t");
        if (begin != std::string::npos) {
            const std::string digits = text.substr(begin, end - begin + 1);
            // Nine digits at most keep stoll from overflowing and throwing. A sign is refused as
            // well, since it is not a digit.
            if (digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos)
                port = std::stoll(digits);
        }
    }
    // A port outside 1-65535 would be opened as another one (its low 16 bits), or as a port
    // the system picks: no port is better.
    if (port < 1 || port > 65535)
        return {State::Invalid, 0};
    return {State::Port, static_cast<int>(port)};
}

// Gives a sentence about the first entry whose port is Invalid, or an empty string when there is
// none. Entries without a PortNumber are no problem here.
std::string ConfigurationPortProblem(const GodNode& root)
{
    const GodNode* environment = root.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Equip_List") : nullptr;
    if (!list || !list->smp_map())
        return {};
    for (const auto& [name, entry] : *list->smp_map()) {
        if (EquipmentPort(*entry).state == EquipmentPortValue::State::Invalid) {
            return "the equipment " + name + " has the port " + PortNumberText(*entry) +
                   "; a port is a number from 1 to 65535";
        }
    }
    return {};
}

// No value means that the file could not be loaded or names another address; an empty list means a
// file that is accepted but gives no port.
std::optional<std::vector<int>> CollectorCore::ConfigurationFilePorts() const
{
    GodNode scratch;
    if (!god_load_report((CfgFolder() / kConfigName).string(), scratch).ok)
        return std::nullopt;
    const GodNode* ihm = scratch.find_child("IHM_Locals");
    const GodNode* address = ihm ? ihm->find_child("IPAddr") : nullptr;
    if (!address || address->str_value() != GetInterfaceAddress())
        return std::nullopt;
    std::vector<int> ports;
    std::unordered_set<int> seen;
    const GodNode* environment = scratch.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Equip_List") : nullptr;
    if (list && list->smp_map()) {
        for (const auto& [name, entry] : *list->smp_map()) {
            const EquipmentPortValue port = EquipmentPort(*entry);
            // Equipment may share a port, so each port is listed once, in the order it is first
            // met, as AddPort does for a prepared configuration.
            if (port.state == EquipmentPortValue::State::Port && seen.insert(port.port).second)
                ports.push_back(port.port);
        }
    }
    return ports;
}

// A file replaced by another gets a new inode, and one rewritten in place gets new times. The
// change time also shows a rewrite after which the modification time was set back. The result is
// empty when the file cannot be examined.
std::string FileIdentity(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
           std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
}

const PreparedConfiguration* CollectorCore::NextConfiguration() const
{
    // The empty test matters: a missing file has an empty identity too, and the two would
    // otherwise count as a match.
    if (!m_nextConfiguration || m_nextConfigurationFile.empty() ||
        FileIdentity(CfgFolder() / kConfigName) != m_nextConfigurationFile)
        return nullptr;
    return m_nextConfiguration.get();
}

std::optional<std::vector<int>> CollectorCore::NextConfigurationPorts() const
{
    // The prepared records already hold the ports, so the file is parsed only when they do not
    // belong to it.
    if (const PreparedConfiguration* next = NextConfiguration())
        return next->records.ports;
    return ConfigurationFilePorts();
}

// Takes over the tree and derives the records, ping hosts and notes from it without touching a
// collector. When `stop` becomes true the walk ends early, and the result then covers only part of
// the equipment.
std::unique_ptr<PreparedConfiguration> PrepareConfiguration(GodNode&& tree, const std::atomic<bool>* stop)
{
    auto next = std::make_unique<PreparedConfiguration>();
    next->tree = std::move(tree);
    // Looked up only after the move, so that the pointers lead into the tree `next` owns.
    const GodNode* environment = next->tree.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Equip_List") : nullptr;
    if (!list || !list->smp_map())
        return next;
    std::size_t done = 0;
    for (const auto& [name, entry] : *list->smp_map()) {
        // The flag is read once in 1024 entries, first at the 1024th, so a shorter list is always
        // completed.
        if (stop && (++done % 1024) == 0 && stop->load(std::memory_order_relaxed))
            break;
        // An entry without PortNumber has no port to receive on: no record.
        const EquipmentPortValue entryPort = EquipmentPort(*entry);
        if (entryPort.state == EquipmentPortValue::State::None)
            continue;
        if (entryPort.state == EquipmentPortValue::State::Invalid) {
            next->notes.push_back(control_bytes::Quoted("Equipment " + name +
                                                            " has no port opened: its PortNumber is not a number from "
                                                            "1 to 65535 [",
                                                        PortNumberText(*entry), CollectorCore::kLoggedPrefix));
            continue;
        }
        const int port = entryPort.port;
        // The port is added before the address is looked for: an entry with a port and no IPAddr
        // still has its port opened, but gets no record.
        next->records.AddPort(port);
        if (const GodNode* address = entry->find_child("IPAddr")) {
            next->records.Add(address->str_value(), port, name);
            // -1 is neither the 1 nor the 0 that OnPing answers as ok and ko: the address has no
            // result yet.
            next->hosts.emplace(address->str_value(), -1);
        }
    }
    return next;
}

void EquipmentRecords::AddPort(int port)
{
    if (portSet.insert(port).second)
        ports.push_back(port);
}

// The address text and port together identify a record. When a second equipment has the same pair,
// the first keeps its record and the second one's name is dropped.
void EquipmentRecords::Add(const std::string& address, int port, const std::string& name)
{
    const auto [slot, added] = byText.try_emplace(equipment_record::RecordText(address, port), nullptr);
    if (!added)
        return;
    CollectedEquipment& record = list.emplace_back();
    // Both indexes hold pointers to elements of `list`, so it must be a container whose elements
    // stay where they are as it grows.
    slot->second = &record;
    record.name = name;
    record.address = address;
    record.port = port;
    // The position in the list, from 0, which is also the key of the record in m_attachedRecords.
    record.order = list.size() - 1;
    in_addr parsed{};
    // An address that is not in dotted form still gets its record, reached by text through
    // FindRecord, but the lookup by a sender's binary address does not find it.
    if (::inet_pton(AF_INET, address.c_str(), &parsed) == 1) {
        record.addressValue = parsed.s_addr;
        record.addressValid = true;
        byAddress.emplace(RecordKey(parsed.s_addr, port), &record);
    }
}

std::unordered_map<int, std::string> CollectorCore::EquipmentOnPorts(const std::unordered_set<int>& ports,
                                                                    std::size_t most) const
{
    std::unordered_map<int, std::size_t> counts;
    std::unordered_map<int, std::string> names;
    for (const auto& record : m_records.list) {
        if (!ports.count(record.port))
            continue;
        std::size_t& count = counts[record.port];
        // With `most` 2 and the equipment A, B, C and D on one port, A and B are named, C and D
        // are only counted, and the text becomes "A, B and 2 more". A port without equipment has
        // no entry in the result.
        if (count < most)
            names[record.port] += (count == 0 ? "" : ", ") + record.name;
        ++count;
    }
    for (const auto& [port, count] : counts)
        if (count > most)
            names[port] += " and " + std::to_string(count - most) + " more";
    return names;
}

std::string CollectorCore::GetEquipmentAddress(const std::string& equipment) const
{
    // A missing list, equipment or IPAddr all give an empty string, which StartCollect and
    // OnCollect take as a refusal.
    GodNode* list = RemoteNode({"environment", "Equip_List"});
    const GodNode* entry = list ? list->find_child(equipment) : nullptr;
    const GodNode* address = entry ? entry->find_child("IPAddr") : nullptr;
    return address ? address->str_value() : std::string();
}
