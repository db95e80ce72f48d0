// The collector's own settings (Cfg/Gatherholm.gcf): loading and writing
// them, the interface and ports they name, and the consoles they allow.

#include "collector/CollectorCore.h"
#include "collector/CfgFileNames.h"

#include <fstream>
#include <sstream>

#include "common/config/ConfigSet.h"
#include "common/config/DamagedCopies.h"
#include "common/config/GodLoad.h"
#include "common/platform/FileOps.h"
#include "common/platform/TextNumbers.h"

namespace fs = std::filesystem;

// ---- own settings -----------------------------------------------------------

bool CollectorCore::LoadCoreConfig()
{
    const fs::path path = CfgFolder() / kSettingsName;
    {
        // A file that cannot be opened ends the load here, before the tree is cleared, so the
        // settings in memory stay as they were.
        std::ifstream probe(path);
        if (!probe)
            return false;
    }
    bool ok;
    {
        std::lock_guard lock(m_configLock);
        m_settings.clear();
        const GodLoadResult result = god_load_report(path.string(), m_settings);
        ok = result.ok;
        // What followed a damage is missing from the tree: the file is kept before a write.
        m_settingsDamaged = !result.clean();
    }
    // This takes m_configLock itself, hence the call after the block above has released it. It
    // runs after a failed load too, so that the list matches the tree now in memory.
    RefreshAllowList();
    // Logs/ is made once the collector can start, never in a folder that is not its own.
    std::error_code ec;
    if (ok)
        fs::create_directories(LogsFolder(), ec);
    return ok;
}

bool CollectorCore::NeedsInterface() const
{
    std::lock_guard lock(m_configLock);
    const GodNode* locals = m_settings.find_child("Locals");
    return !locals || !locals->has_key("IPAddr");
}

// Takes no lock: the caller holds m_configLock, as SaveInterface and FinishUpload do. When the
// last load found damage, nothing is written until a copy of the old file has been kept.
bool CollectorCore::WriteSettings()
{
    const fs::path path = CfgFolder() / kSettingsName;
    std::error_code ec;
    if (m_settingsDamaged) {
        fs::path kept;
        if (!KeepDamagedCopy(path, ec, &kept)) {
            Log("Unable to write " + path.string() + ": it was not read whole and could not be kept as " +
                DamagedCopyPath(path).string() + " (" + ec.message() + ")");
            return false;
        }
        // Cleared before the write, so if that write fails, the next call does not keep a second
        // copy.
        m_settingsDamaged = false;
        Log(path.string() + " was not read whole: it is kept as " + kept.string() + " and a new one is written");
    }
    // The whole tree is turned into text in memory before the file on disk is touched.
    std::ostringstream out;
    m_settings.write_plain(out, "\"__root__\"", -1);
    if (!AtomicReplaceFile(path, out.str(), ec)) {
        Log("Unable to write " + path.string() + ": " + ec.message());
        return false;
    }
    return true;
}

// Fills in only what is missing. The default name comes from the stored address, not from the
// argument: with A already stored and B passed, A stays and the name becomes Collector_A.
bool CollectorCore::SaveInterface(const std::string& address)
{
    std::lock_guard lock(m_configLock);
    GodNode& locals = m_settings["Locals"];
    if (!locals.has_key("IPAddr"))
        locals["IPAddr"].set_str(address);
    if (!locals.has_key("Name"))
        locals["Name"].set_str("Collector_" + locals["IPAddr"].str_value());
    // Written also when the file had a Name, so that the choice is not asked again.
    return WriteSettings();
}

// Accepts the port as an integer or as numeric text, so 4000 and "4000" give the same result. A
// missing, unreadable or out-of-range value gives -1.
int CollectorCore::GetMonitorPort() const
{
    std::lock_guard lock(m_configLock);
    const GodNode* locals = m_settings.find_child("Locals");
    const GodNode* port = locals ? locals->find_child("MonitorPort") : nullptr;
    if (!port)
        return -1;
    std::int64_t value;
    if (port->is_int()) {
        value = port->int_value();
    } else if (port->is_str()) {
        const auto parsed = ParseInt64(port->str_value());
        if (!parsed)
            return -1;
        value = *parsed;
    } else {
        return -1;
    }
    // The range is checked on the 64-bit value, before the cast: 4294967297 would otherwise narrow
    // to 1 and pass for a port.
    return value >= 1 && value <= 65535 ? static_cast<int>(value) : -1;
}

std::string CollectorCore::GetCollectorName() const
{
    std::lock_guard lock(m_configLock);
    const GodNode* locals = m_settings.find_child("Locals");
    const GodNode* name = locals ? locals->find_child("Name") : nullptr;
    return name ? name->str_value() : std::string("Not Configured");
}

std::string CollectorCore::GetInterfaceAddress() const
{
    std::lock_guard lock(m_configLock);
    const GodNode* locals = m_settings.find_child("Locals");
    const GodNode* address = locals ? locals->find_child("IPAddr") : nullptr;
    return address ? address->str_value() : std::string();
}

// Must run after each change to Consoles or UploadedBy, since IsConsoleAllowed reads only the list
// built here. A non-empty Consoles takes precedence; UploadedBy counts only without it, and then
// loopback is admitted as well.
void CollectorCore::RefreshAllowList()
{
    std::vector<std::string> consoles;
    {
        std::lock_guard lock(m_configLock);
        const GodNode* locals = m_settings.find_child("Locals");
        const GodNode* list = locals ? locals->find_child("Consoles") : nullptr;
        const GodNode* uploadedBy = locals ? locals->find_child("UploadedBy") : nullptr;
        if (list && !list->str_value().empty()) {
            std::string item;
            std::istringstream in(list->str_value());
            while (std::getline(in, item, ';')) {
                // Only blanks around an item are cut and empty items are skipped: "a; b ;;c" gives
                // a, b and c.
                while (!item.empty() && item.front() == ' ')
                    item.erase(item.begin());
                while (!item.empty() && item.back() == ' ')
                    item.pop_back();
                if (!item.empty())
                    consoles.push_back(item);
            }
        } else if (uploadedBy && !uploadedBy->str_value().empty()) {
            consoles = {"127.0.0.1", uploadedBy->str_value()};
        }
    }
    // The finished list is swapped in under its own lock, after m_configLock is released, so the
    // two locks are never nested here and a concurrent check sees either the old list or the new
    // one.
    std::lock_guard lock(m_allowLock);
    m_consoles = std::move(consoles);
}

// Compares the text exactly, so another spelling of the same address does not match. An empty list
// admits every address, a rule DescribeConsoles puts into words and which must change in both.
bool CollectorCore::IsConsoleAllowed(const std::string& address) const
{
    std::lock_guard lock(m_allowLock);
    if (m_consoles.empty())
        return true;
    for (const auto& c : m_consoles)
        if (c == address)
            return true;
    return false;
}

std::string CollectorCore::DescribeConsoles() const
{
    std::lock_guard lock(m_allowLock);
    if (m_consoles.empty())
        return "Consoles: every address may connect until a configuration is uploaded (Locals/Consoles restricts it)";
    std::string text = "Consoles:";
    for (const auto& c : m_consoles)
        text += " " + c;
    return text;
}
