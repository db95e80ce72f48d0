/*
 * Looks collectors up in the configuration tree and generates a smaller configuration file for one
 * collector at a time. A build goes from an address to the entry's key, from the key to a
 * temporary tree, from that tree to text, and from the text to a file. The text decides whether
 * anything is written: it is compared with the bytes on disk, and an equal file is left alone.
 * Nothing is kept between calls, and the source tree is only read.
 */
#include "console/collectors/CollectorConf.h"

#include "common/config/GodExtract.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"

#include <fstream>
#include <sstream>

std::string CollectorNameOfIP(const GodNode& god, const std::string& address)
{
    const GodNode* environment = god.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Collector_List") : nullptr;
    if (!list || !list->is_smp())
        return {};
    // The first entry in map order wins when two share an address. The match is on exact text, so
    // another spelling of the same address finds nothing.
    for (const auto& [name, entry] : *list->smp_map()) {
        const GodNode* ip = entry->find_child("IPAddr");
        if (ip && ip->is_str() && ip->str_value() == address)
            return name;
    }
    return {};
}

std::string CollectorIPOfCollect(const GodNode& god, const std::string& collect)
{
    const GodNode* process = god.find_child("process");
    const GodNode* collects = process ? process->find_child("Collect_List") : nullptr;
    const GodNode* definition = collects && collects->is_smp() ? collects->find_child(collect) : nullptr;
    if (!definition)
        return {};
    // The equipment is named by its key (a text), or by a link to its entry.
    const GodNode* equipmentName = definition->find_child("Equipment");
    const std::string equipmentKey = !equipmentName            ? std::string()
                                     : equipmentName->is_link() ? equipmentName->link_name()
                                     : equipmentName->is_str()  ? equipmentName->str_value()
                                                                : std::string();
    // A missing Equipment, an empty one, or one that is neither text nor link ends here, before
    // the list is searched.
    if (equipmentKey.empty())
        return {};
    const GodNode* environment = god.find_child("environment");
    const GodNode* equipmentList = environment ? environment->find_child("Equip_List") : nullptr;
    const GodNode* equipment =
        equipmentList && equipmentList->is_smp() ? equipmentList->find_child(equipmentKey) : nullptr;
    if (!equipment)
        return {};
    auto addressOf = [](const GodNode* collector) -> std::string {
        const GodNode* ip = collector ? collector->find_child("IPAddr") : nullptr;
        return ip && ip->is_str() ? ip->str_value() : std::string();
    };
    // A gateway that has a collector settles the answer, even when that collector has no IPAddr:
    // the result is then "" and the equipment's own collector is not tried. A gateway without a
    // collector falls through to it.
    if (const GodNode* gateway = equipment->find_child("Gateway"))
        if (const GodNode* collector = gateway->find_child("Collector"))
            return addressOf(collector);
    if (const GodNode* collector = equipment->find_child("Collector"))
        return addressOf(collector);
    return {};
}

std::filesystem::path GeneratedConfFile(const std::filesystem::path& configFolder, const std::string& name)
{
    // The suffix is joined to the name first, in parentheses, because / binds tighter than +.
    return configFolder / "gen" / (name + "_godconf.gcf");
}

namespace {

// The generated configuration of the collector `name` (its entry in the environment's list),
// made in the empty `tree`.
void GeneratedTree(const GodNode& god, const std::string& name, const GodNode& entry, GodNode& tree)
{
    tree["IHM_Locals"].assign(entry);
    if (const GodNode* logs = god.find_child("Logs"))
        if (const GodNode* filters = logs->find_child("Filters"))
            tree["Logs"]["Filters"].assign(*filters);
    tree["environment"]["Collector_List"][name].assign(entry);
    ExtractCollectorEnvironment(tree, name, god);
    // Read from the new tree, and only after the extraction, so that the filter below sees this
    // collector's equipment and not the whole console's.
    const GodNode* environment = tree.find_child("environment");
    const GodNode* equipmentList = environment ? environment->find_child("Equip_List") : nullptr;
    const GodNode* process = god.find_child("process");
    const GodNode* collects = process ? process->find_child("Collect_List") : nullptr;
    if (collects && collects->is_smp()) {
        for (const auto& [key, collect] : *collects->smp_map()) {
            const GodNode* equipment = collect->find_child("Equipment");
            // A collect whose Equipment is the text "E7" is copied only if the new tree's
            // Equip_List has the key E7; with no such list, no collect is copied.
            if (equipment && equipment->is_str() && equipmentList && equipmentList->has_key(equipment->str_value()))
                tree["process"]["Collect_List"][key].assign(*collect);
        }
    }
}

const GodNode* CollectorEntryOf(const GodNode& god, const std::string& name)
{
    const GodNode* environment = god.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Collector_List") : nullptr;
    return list ? list->find_child(name) : nullptr;
}

std::string FileBytes(const std::filesystem::path& path)
{
    // Binary mode avoids line-end translation, so the comparison with the generated text is exact.
    // A file that can't be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<std::string> CollectorGodconfText(const GodNode& god, const std::string& name)
{
    const GodNode* entry = CollectorEntryOf(god, name);
    if (!entry)
        return std::nullopt;
    GodNode tree;
    GeneratedTree(god, name, *entry, tree);
    std::ostringstream out;
    // A failed write drops the partial text, so callers get either the whole configuration or
    // nullopt.
    if (!tree.write_plain(out, "\"__root__\"", -1))
        return std::nullopt;
    return out.str();
}

bool BuildCollectorGodconf(const GodNode& god, const std::string& address, const std::filesystem::path& configFolder)
{
    const std::filesystem::path folder = configFolder / "gen";
    std::error_code ec;
    // Made before the address is looked up, so the folder can appear even when the call returns
    // false. Errors go to ec and are not thrown.
    std::filesystem::create_directories(folder, ec);
    const std::string name = CollectorNameOfIP(god, address);
    if (name.empty())
        return false;
    const std::optional<std::string> text = CollectorGodconfText(god, name);
    if (!text)
        return false;
    const std::filesystem::path path = GeneratedConfFile(configFolder, name);
    // The same configuration is not written again (the checksum is asked for often).
    if (std::filesystem::is_regular_file(path, ec) && FileBytes(path) == *text)
        return true;
    if (!AtomicReplaceFile(path, *text, ec))
        return false;
    GodNode check;
    // The file just written is loaded into a scratch tree, and the loader's report alone decides
    // the result. An unclean file gives false but stays on disk.
    return god_load_report(path.string(), check).clean();
}

std::vector<std::string> FollowCollectorConfigurations(const GodNode& god, const std::filesystem::path& configFolder)
{
    // With A's file up to date, B's differing and C's absent, only B is rewritten and returned.
    std::vector<std::string> changed;
    const GodNode* environment = god.find_child("environment");
    const GodNode* list = environment ? environment->find_child("Collector_List") : nullptr;
    if (!list || !list->is_smp())
        return changed;
    for (const auto& [name, entry] : *list->smp_map()) {
        const std::filesystem::path path = GeneratedConfFile(configFolder, name);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            continue;   // never generated: the next check of the collector makes it
        const std::optional<std::string> text = CollectorGodconfText(god, name);
        if (!text || FileBytes(path) == *text)
            continue;
        // A name is reported only once its file is replaced; after a failure the next call
        // compares that collector again.
        if (AtomicReplaceFile(path, *text, ec))
            changed.push_back(name);
    }
    return changed;
}
