#include "collector/CollectorCore.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <sstream>

#include "collector/DumpTree.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodLoad.h"
#include "common/logformat/FilterStore.h"
#include "common/net/DwlUpl.h"
#include "common/platform/FileCrc32.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/TextNumbers.h"

namespace fs = std::filesystem;

namespace {

const char* const kConfigName = "TessaronConfiguration.gcf";
const char* const kSettingsName = "Gatherholm.gcf";

std::uint64_t RecordKey(in_addr_t address, int port)
{
    return (static_cast<std::uint64_t>(address) << 16) ^ static_cast<std::uint64_t>(port & 0xFFFF) ^
           (static_cast<std::uint64_t>(port >> 16) << 48);
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Transfer port: the number right after the last blank; 4243 without a blank.
int TransferPort(const std::string& args)
{
    const auto blank = args.rfind(' ');
    if (blank == std::string::npos)
        return 4243;
    int port = 0;
    for (std::size_t i = blank + 1; i < args.size() && args[i] >= '0' && args[i] <= '9'; ++i) {
        port = port * 10 + (args[i] - '0');
        if (port > 65535)
            return -1;
    }
    return port;
}

// Transfer file name: up to three characters after the last '.'; empty without a '.'.
std::string TransferName(const std::string& args)
{
    const auto dot = args.rfind('.');
    if (dot == std::string::npos)
        return {};
    return args.substr(0, std::min(args.size(), dot + 4));
}

bool SafeCollectName(const std::string& name)
{
    return CheckPathComponent(name) == PathNameProblem::None && name.find(',') == std::string::npos;
}

}  // namespace

AttachedCollect::~AttachedCollect()
{
    plan.reset();
    freeFilter(filter);
}

// One collect file open for appending. Lines gather in `pending` and go out whole: every
// write ends at a line end, so a crash or a full disk never leaves half a line behind.
struct CollectorCore::LogFile {
    static constexpr std::size_t kFlushSize = 64 * 1024;
    int fd = -1;
    std::uint64_t size = 0;          // bytes in the file: this is its only writer
    std::string pending;             // whole lines, each ending in CR LF
    std::uint64_t pendingLines = 0;
    bool failing = false;            // the last write failed
    std::uint64_t notSaved = 0;      // lines dropped since it started failing
    ~LogFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

CollectorCore::CollectorCore(fs::path root, PingScanner::Echo echo, std::chrono::milliseconds pingPeriod)
    : m_root(std::move(root)), m_acceptTimeoutMs(DwlUpl::kAcceptTimeoutMs)
{
    m_pingScanner = std::make_unique<PingScanner>(std::move(echo), pingPeriod);
    m_commands = {
        {"RUN", &CollectorCore::OnRun},           {"STOP", &CollectorCore::OnStop},
        {"LISTEQUIP", &CollectorCore::OnListEquip}, {"DOWNLOAD", &CollectorCore::OnDownload},
        {"UPLCONF", &CollectorCore::OnUploadConf}, {"PING", &CollectorCore::OnPing},
        {"PINGALL", &CollectorCore::OnPingAll},   {"LISTCOLLECT", &CollectorCore::OnListCollect},
        {"STATUS", &CollectorCore::OnStatus},     {"COLLECT", &CollectorCore::OnCollect},
        {"FILES", &CollectorCore::OnFiles},       {"LOGCRC", &CollectorCore::OnLogCrc},
        {"CONFCRC", &CollectorCore::OnConfCrc},
    };
}

CollectorCore::~CollectorCore()
{
    JoinFinishedTransfers(true);
    m_pingScanner.reset();
    FlushLogs();
    m_openLogFiles.clear();
    m_equipment.clear();
}

void CollectorCore::SetLog(LogLine log)
{
    std::lock_guard lock(m_allowLock);
    m_log = std::move(log);
}

void CollectorCore::Log(const std::string& line) const
{
    LogLine log;
    {
        std::lock_guard lock(m_allowLock);
        log = m_log;
    }
    if (log)
        log(line);
}

// ---- own settings -----------------------------------------------------------

bool CollectorCore::LoadCoreConfig()
{
    const fs::path path = CfgFolder() / kSettingsName;
    {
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

bool CollectorCore::WriteSettings()
{
    const fs::path path = CfgFolder() / kSettingsName;
    std::error_code ec;
    if (m_settingsDamaged) {
        if (!KeepDamagedCopy(path, ec)) {
            Log("Unable to write " + path.string() + ": it was not read whole and could not be kept as " +
                DamagedCopyPath(path).string() + " (" + ec.message() + ")");
            return false;
        }
        m_settingsDamaged = false;
        Log(path.string() + " was not read whole: it is kept as " + DamagedCopyPath(path).string() +
            " and a new one is written");
    }
    std::ostringstream out;
    m_settings.write_plain(out, "\"__root__\"", -1);
    if (!AtomicReplaceFile(path, out.str(), ec)) {
        Log("Unable to write " + path.string() + ": " + ec.message());
        return false;
    }
    return true;
}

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
    std::lock_guard lock(m_allowLock);
    m_consoles = std::move(consoles);
}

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

// ---- uploaded configuration ---------------------------------------------------

GodNode* CollectorCore::RemoteNode(std::initializer_list<const char*> path) const
{
    GodNode* node = m_settings.find_child("Remote_Conf");
    for (const char* key : path) {
        if (!node)
            return nullptr;
        node = node->find_child(key);
    }
    return node;
}

void CollectorCore::LoadConfiguration()
{
    const fs::path path = CfgFolder() / kConfigName;
    {
        std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!probe)
            return;
    }
    // Collects attached now are attached again when the new configuration still defines them.
    std::vector<std::string> attached;
    for (const auto& record : m_equipment)
        for (const auto& collect : record.collects)
            attached.push_back(collect->collectName);
    if (ReadRemoteConfiguration(path)) {
        m_flags.configured = true;
        for (const auto& name : attached)
            if (StartCollect(name) == 0)
                Log("Collect " + name + " attached again");
    } else {
        m_flags.configured = false;
        m_flags.checksumMatches = false;
    }
}

bool CollectorCore::ReadRemoteConfiguration(const fs::path& path)
{
    GodNode scratch;
    std::lock_guard lock(m_configLock);
    god_load(path.string(), scratch);
    const GodNode* ihm = scratch.find_child("IHM_Locals");
    const GodNode* address = ihm ? ihm->find_child("IPAddr") : nullptr;
    const GodNode* locals = m_settings.find_child("Locals");
    const GodNode* own = locals ? locals->find_child("IPAddr") : nullptr;
    if (!address || !own || address->str_value() != own->str_value())
        return false;
    GodNode& remote = m_settings["Remote_Conf"];
    remote.clear();
    remote.assign(scratch);
    BuildEquipmentList();
    return true;
}

void CollectorCore::BuildEquipmentList()
{
    GodNode* list = RemoteNode({"environment", "Equip_List"});
    if (!list)
        return;
    m_equipment.clear();
    m_recordIndex.clear();
    m_syslogPorts.clear();
    if (!list->smp_map())
        return;
    for (const auto& [name, entry] : *list->smp_map()) {
        // An entry without PortNumber has no port to receive on: no record.
        const GodNode* portNode = entry->find_child("PortNumber");
        if (!portNode)
            continue;
        const int port = portNode->is_int() ? portNode->int_value() : AtoI(portNode->str_value());
        AddSyslogPort(port);
        if (const GodNode* address = entry->find_child("IPAddr")) {
            AddEquipment(address->str_value(), port, name);
            m_pingScanner->AddHost(address->str_value());
        }
    }
}

void CollectorCore::AddSyslogPort(int port)
{
    for (int p : m_syslogPorts)
        if (p == port)
            return;
    m_syslogPorts.push_back(port);
}

void CollectorCore::AddEquipment(const std::string& address, int port, const std::string& name)
{
    for (const auto& record : m_equipment)
        if (record.address == address && record.port == port)
            return;
    CollectedEquipment& record = m_equipment.emplace_back();
    record.name = name;
    record.address = address;
    record.port = port;
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) == 1) {
        record.addressValue = parsed.s_addr;
        record.addressValid = true;
        m_recordIndex.emplace(RecordKey(parsed.s_addr, port), &record);
    }
}

std::string CollectorCore::GetEquipmentAddress(const std::string& equipment) const
{
    GodNode* list = RemoteNode({"environment", "Equip_List"});
    const GodNode* entry = list ? list->find_child(equipment) : nullptr;
    const GodNode* address = entry ? entry->find_child("IPAddr") : nullptr;
    return address ? address->str_value() : std::string();
}

// ---- commands -----------------------------------------------------------------

int CollectorCore::Dispatch(const std::string& line)
{
    const auto blank = line.find(' ');
    const std::string word = (blank == std::string::npos || blank == 0) ? line : line.substr(0, blank);
    std::string upper = word;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const auto it = m_commands.find(upper);
    if (it == m_commands.end()) {
        m_replyText = "error: unknown command " + line;
        return kUnknown;
    }
    std::string args;
    if (word.size() < line.size()) {
        bool pendingBlank = false;
        for (std::size_t i = word.size(); i < line.size(); ++i) {
            if (line[i] == ' ') {
                pendingBlank = !args.empty();
                continue;
            }
            if (pendingBlank)
                args += ' ';
            pendingBlank = false;
            args += line[i];
        }
    }
    return (this->*(it->second))(args);
}

bool CollectorCore::Configured(const char* refusal)
{
    if (m_flags.configured)
        return true;
    m_replyText = refusal;
    return false;
}

StatusFlags CollectorCore::Flags() const
{
    StatusFlags flags = m_flags;
    // Lines that cannot be saved (a full disk) show as a collector that does not save.
    if (SavingFails())
        flags.saving = false;
    return flags;
}

int CollectorCore::OnRun(const std::string&)
{
    if (!Configured("Run ko - collector not configured"))
        return kError;
    m_flags.running = true;
    m_replyText = "Run ok";
    return kRun;
}

int CollectorCore::OnStop(const std::string&)
{
    if (!Configured("Stop ko - collector not configured"))
        return kError;
    m_flags.running = false;
    m_replyText = "Stop ok";
    return kStop;
}

int CollectorCore::OnListEquip(const std::string&)
{
    if (!Configured("List ko - collector not configured"))
        return kError;
    std::string reply = ":";
    for (const auto& record : m_equipment) {
        reply += record.address + ':' + std::to_string(record.port) + '(' + record.name + ')' +
                 (record.detected ? '1' : '0') + ':';
    }
    m_replyText = std::move(reply);
    return kNone;
}

int CollectorCore::OnListCollect(const std::string&)
{
    std::string reply = "LISTCOLLECT:";
    for (const auto& record : m_equipment) {
        reply += record.address + '(' + record.name + ")[";
        for (const auto& c : record.collects) {
            reply += c->collectName + '/';
            reply += c->forwardAll ? "1/" : "0/";
            reply += c->forwardFiltered ? "1/" : "0/";
            reply += c->saveOriginal ? "1/" : "0/";
            reply += c->saveFiltered ? "1;" : "0;";
        }
        reply += "]:";
    }
    m_replyText = std::move(reply);
    return kNone;
}

int CollectorCore::OnStatus(const std::string& args)
{
    if (!args.empty())
        m_flags.configReplaced = true;
    m_replyText = Flags().Text();
    return kNone;
}

int CollectorCore::OnConfCrc(const std::string& args)
{
    const std::uint32_t crc = FileCrc32((CfgFolder() / kConfigName).string());
    m_flags.checksumMatches = Hex(crc) == args;
    return OnStatus("");
}

int CollectorCore::OnLogCrc(const std::string& args)
{
    std::uint32_t crc = 0;
    // Only a bare name inside Logs/ is checked; any other name answers as a missing file.
    if (const auto path = ChildPathInFolder(fs::absolute(LogsFolder()), args))
        crc = FileCrc32(path->string());
    else
        Log("LOGCRC refused for the name [" + args + "]");
    m_replyText = "CRC:.\\Logs\\" + args + ":" + Hex(crc);
    return kNone;
}

int CollectorCore::OnPing(const std::string& args)
{
    std::string address;
    for (char c : args)
        if ((c >= '0' && c <= '9') || c == '.')
            address += c;
    const int state = m_pingScanner->GetHostState(address);
    if (state == 1)
        m_replyText = "PING " + address + ":ok";
    else if (state == 0)
        m_replyText = "PING " + address + ":ko";
    return kNone;
}

int CollectorCore::OnPingAll(const std::string&)
{
    m_replyText = "PING " + m_pingScanner->ListStates();
    return kNone;
}

std::string FileSizeText(std::uint64_t s)
{
    const std::uint64_t k = s / 1024;
    char text[64];
    if (s == 0)
        return "      0 KB";
    if (s <= 1024)
        return "      1 KB";
    if (k <= 1024) {
        std::snprintf(text, sizeof text, "    %3d KB", static_cast<int>(k));
    } else if (s / 1048576 <= 1024) {
        std::snprintf(text, sizeof text, " %3d %03d KB", static_cast<int>(k / 1000), static_cast<int>(k % 1000));
    } else if (s / 1073741824 <= 1024) {
        std::snprintf(text, sizeof text, "%d %03d %03d KB", static_cast<int>(k / 1000000),
                      static_cast<int>((k % 1000000) / 1000), static_cast<int>(k % 1000));
    } else {
        return {};
    }
    return text;
}

namespace {

std::string LocalTimeText(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

void ListFolder(const fs::path& folder, std::string& out, int depth)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec || depth > 64)
        return;
    for (const auto& entry : it) {
        std::error_code e;
        if (entry.is_symlink(e))
            continue;
        if (entry.is_directory(e)) {
            ListFolder(entry.path(), out, depth + 1);
            continue;
        }
        if (!entry.is_regular_file(e))
            continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0)
            continue;
        const std::time_t created = FileBirthTime(entry.path()).value_or(st.st_mtime);
        out += entry.path().filename().string() + ',' + FileSizeText(static_cast<std::uint64_t>(st.st_size)) + ',' +
               LocalTimeText(created) + ',' + LocalTimeText(st.st_mtime) + ';';
    }
}

}  // namespace

int CollectorCore::OnFiles(const std::string&)
{
    FlushLogs();
    std::string reply = "FILES:";
    ListFolder(LogsFolder(), reply, 0);
    m_replyText = std::move(reply);
    return kNone;
}

int CollectorCore::OnCollect(const std::string& args)
{
    if (args.empty()) {
        m_replyText = "Collect ko - syntax error";
        return kError;
    }
    if (!Configured("Collect ko - collector not configured"))
        return kError;
    const auto blank = args.rfind(' ');
    const std::string collect = blank == std::string::npos ? args : args.substr(blank + 1);
    const bool start = args[0] != '0';
    if (start) {
        const int result = StartCollect(collect);
        if (result != 0) {
            m_replyText = "Collect Run ko";
            return kNone;
        }
        m_flags.running = true;
        m_replyText = "Collect Run ok";
        return kRun;
    }
    std::unique_lock lock(m_configLock);
    GodNode* entry = RemoteNode({"process", "Collect_List", collect.c_str()});
    const GodNode* equipment = entry ? entry->find_child("Equipment") : nullptr;
    const std::string address = equipment ? GetEquipmentAddress(equipment->str_value()) : std::string();
    GodNode* equip = equipment ? RemoteNode({"environment", "Equip_List", equipment->str_value().c_str()}) : nullptr;
    const GodNode* portNode = equip ? equip->find_child("PortNumber") : nullptr;
    if (!SafeCollectName(collect) || address.empty() || !portNode) {
        m_replyText = "Collect Stop ko";
        return kNone;
    }
    const int port = portNode->is_int() ? portNode->int_value() : AtoI(portNode->str_value());
    DetachCollect(address, port, collect);
    m_replyText = "Collect Stop ok";
    return kNone;
}

int CollectorCore::StartCollect(const std::string& collect)
{
    std::unique_lock lock(m_configLock);
    GodNode* list = RemoteNode({"process", "Collect_List"});
    GodNode* entry = list ? list->find_child(collect) : nullptr;
    if (!entry) {
        if (list)
            DumpTree(*list, "root", 0);
        return 1;
    }
    const GodNode* equipment = entry->find_child("Equipment");
    const std::string address = equipment ? GetEquipmentAddress(equipment->str_value()) : std::string();
    GodNode* equip = equipment ? RemoteNode({"environment", "Equip_List", equipment->str_value().c_str()}) : nullptr;
    const GodNode* portNode = equip ? equip->find_child("PortNumber") : nullptr;
    if (!SafeCollectName(collect) || address.empty() || !portNode)
        return 1;
    const int port = portNode->is_int() ? portNode->int_value() : AtoI(portNode->str_value());
    lock.unlock();
    return AttachCollect(address, port, collect) ? 0 : 2;
}

bool CollectorCore::CollectOption(const std::string& collect, const char* key) const
{
    GodNode* node = RemoteNode({"process", "Collect_List", collect.c_str(), key});
    return node && node->is_str() && node->str_value() == "true";
}

// ---- transfers ------------------------------------------------------------------

void CollectorCore::JoinFinishedTransfers(bool all)
{
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        if (all || *it->done) {
            if (all)
                it->transfer->Abort();
            if (it->thread.joinable())
                it->thread.join();
            it = m_transfers.erase(it);
        } else {
            ++it;
        }
    }
}

int CollectorCore::OnDownload(const std::string& args)
{
    JoinFinishedTransfers(false);
    const int port = TransferPort(args);
    const std::string name = TransferName(args);
    if (name.empty())
        return kError;
    const auto path = ChildPathInFolder(fs::absolute(LogsFolder()), name);
    if (!path) {
        m_replyText = "Download ko - invalid file name";
        return kError;
    }
    if (port <= 0) {
        m_replyText = "Download ko - invalid port";
        return kError;
    }
    FlushLogs();
    auto transfer = std::make_shared<DwlUpl>(port, path->string(), GetInterfaceAddress());
    if (transfer->ErrorFlag()) {
        std::string text = transfer->ErrorText();
        m_replyText = "Download ko - " + text;
        return kError;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::string peer = m_commandPeer;
    const int timeout = m_acceptTimeoutMs;
    Transfer t{transfer, {}, done};
    try {
        t.thread = std::thread([transfer, done, peer, timeout, this] {
            if (transfer->AcceptClient(peer, timeout)) {
                if (!transfer->SendFile())
                    Log("Download of " + transfer->FileName() + ": " + transfer->ErrorText());
            } else {
                Log("Download of " + transfer->FileName() + ": " + transfer->ErrorText());
            }
            transfer->Close();
            *done = true;
        });
    } catch (const std::system_error& e) {
        m_lastError = e.code().value();
        m_replyText = transfer->FormatErrorNumber("CreateThread", e.code().value());
        return kError;
    }
    m_transfers.push_back(std::move(t));
    m_replyText = "launched";
    return kNone;
}

int CollectorCore::OnUploadConf(const std::string& args)
{
    const int port = TransferPort(args);
    const std::string name = TransferName(args);
    if (name.empty())
        return kError;
    auto refuse = [this](const std::string& reason) {
        m_replyText = "Upload ko - " + reason;
        return kStatusAfter;
    };
    if (!ChildPathInFolder(fs::absolute(CfgFolder()), name))
        return refuse("invalid file name");
    if (port <= 0)
        return refuse("invalid port");
    const fs::path temp = CfgFolder() / (".upload-" + std::to_string(::getpid()) + ".tmp");
    std::string error;
    {
        DwlUpl transfer(port, temp.string(), GetInterfaceAddress());
        // The main loop waits for the upload: its size and its length in time are bounded.
        transfer.SetReceiveLimits(m_uploadMaxBytes, m_uploadTimeLimitMs);
        if (transfer.ErrorFlag())
            error = transfer.ErrorText();
        else if (!transfer.AcceptClient(m_commandPeer, m_acceptTimeoutMs))
            error = transfer.ErrorText();
        else if (!transfer.ReceiveFile())
            error = transfer.ErrorText();
    }
    std::error_code ec;
    if (!error.empty()) {
        fs::remove(temp, ec);
        return refuse(error);
    }
    // Installed only when it loads cleanly and was made for this collector.
    GodNode scratch;
    const GodLoadResult loaded = god_load_report(temp.string(), scratch);
    if (!loaded.clean()) {
        fs::remove(temp, ec);
        return refuse("the file is not a valid configuration");
    }
    const GodNode* ihm = scratch.find_child("IHM_Locals");
    const GodNode* address = ihm ? ihm->find_child("IPAddr") : nullptr;
    const std::string own = GetInterfaceAddress();
    if (!address || address->str_value() != own) {
        fs::remove(temp, ec);
        return refuse("the configuration is not for this collector (" + own + ")");
    }
    DurableRename(temp, CfgFolder() / kConfigName, ec);  // on disk before it takes the old one's place
    if (ec) {
        fs::remove(temp, ec);
        return refuse("the configuration could not be installed: " + ec.message());
    }
    if (!m_commandPeer.empty()) {
        bool changed = false;
        {
            std::lock_guard lock(m_configLock);
            GodNode& uploadedBy = m_settings["Locals"]["UploadedBy"];
            if (!uploadedBy.is_str() || uploadedBy.str_value() != m_commandPeer) {
                uploadedBy.set_str(m_commandPeer);
                changed = true;
                WriteSettings();
            }
        }
        if (changed) {
            RefreshAllowList();
            Log(DescribeConsoles());
        }
    }
    OnStatus("1");
    return kRestart;
}

// ---- collects ---------------------------------------------------------------------

bool CollectorCore::AttachCollect(const std::string& address, int port, const std::string& collect)
{
    std::lock_guard lock(m_configLock);
    CollectedEquipment* record = nullptr;
    for (auto& r : m_equipment)
        if (r.address == address && r.port == port) {
            record = &r;
            break;
        }
    if (!record)
        return false;
    for (const auto& c : record->collects)
        if (c->collectName == collect)
            return true;
    auto attached = std::make_unique<AttachedCollect>();
    attached->equipmentName = record->name;
    attached->collectName = collect;
    auto open = [&](const std::string& suffix) {
        const std::string fileName = collect + suffix;
        if (!m_openLogFiles.count(fileName))
            m_openLogFiles[fileName] = OpenLogFile(fileName);
    };
    if (CollectOption(collect, "SaveOriginal")) {
        attached->saveOriginal = true;
        open("_org.log");
    }
    if (CollectOption(collect, "SaveFiltered")) {
        attached->saveFiltered = true;
        open("_filt.log");
    }
    if (CollectOption(collect, "DisplayOriginal")) {
        attached->forwardAll = true;
        m_flags.forwarding = true;
    } else if (CollectOption(collect, "DisplayFiltered")) {
        attached->forwardFiltered = true;
        m_flags.forwarding = true;
    }
    if (attached->saveOriginal || attached->saveFiltered)
        m_flags.saving = true;
    GodNode* filter = RemoteNode({"process", "Collect_List", collect.c_str(), "Filter"});
    if (filter && filter->str_value() != "(NO FILTER)") {
        if (GodNode* logs = RemoteNode({"Logs"})) {
            attached->filter = buildFilter(*logs, filter->str_value().c_str());
            attached->plan = compileSplitPlan(attached->filter);
        }
    }
    record->collects.push_back(std::move(attached));
    return true;
}

void CollectorCore::DetachCollect(const std::string& address, int port, const std::string& collect)
{
    CollectedEquipment* record = nullptr;
    for (auto& r : m_equipment)
        if (r.address == address && r.port == port) {
            record = &r;
            break;
        }
    if (!record)
        return;
    auto it = record->collects.begin();
    for (; it != record->collects.end(); ++it)
        if ((*it)->collectName == collect)
            break;
    if (it == record->collects.end())
        return;
    for (const char* suffix : {"_filt.log", "_org.log"}) {
        const bool configured = CollectOption(collect, std::strcmp(suffix, "_filt.log") == 0 ? "SaveFiltered"
                                                                                             : "SaveOriginal");
        const std::string fileName = collect + suffix;
        if (!configured || !m_openLogFiles.count(fileName))
            continue;
        CloseLogFile(fileName);
        RotateLogFile(fileName);
    }
    record->collects.erase(it);
}

std::string FileTimeStamp(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

void CollectorCore::RotateLogFile(const std::string& fileName)
{
    const auto dot = fileName.rfind(".log");
    if (dot == std::string::npos)
        return;
    const fs::path from = LogsFolder() / fileName;
    const auto born = FileBirthTime(from);
    if (!born)
        return;
    const std::string newName = fileName.substr(0, dot) + FileTimeStamp(*born) + ".log";
    std::error_code ec;
    if (!RenameNoReplace(from, LogsFolder() / newName, ec))
        Log("Unable to rename " + fileName + " to " + newName + ": " + ec.message());
}

bool CollectorCore::MarkDetected(const std::string& address, int port)
{
    for (auto& record : m_equipment)
        if (record.address == address && record.port == port) {
            record.detected = true;
            return true;
        }
    return false;
}

CollectedEquipment* CollectorCore::MarkDetected(in_addr_t sender, int port)
{
    const auto it = m_recordIndex.find(RecordKey(sender, port));
    if (it == m_recordIndex.end())
        return nullptr;
    // Keys may collide in theory: the record itself decides.
    CollectedEquipment* record = it->second;
    if (record->addressValue != sender || record->port != port)
        return nullptr;
    record->detected = true;
    return record;
}

namespace {

// The text as one saved line: a last line feed dropped, every other control byte written as
// '#' and its three octal digits (a line feed is "#012"), as rsyslog saves received lines.
void AppendEscapedLine(std::string& out, std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F)
            continue;
        out.append(text.data() + start, i - start);
        const char escaped[4] = {'#', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                 static_cast<char>('0' + (c & 7))};
        out.append(escaped, 4);
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
    out += "\r\n";
}

std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::unique_ptr<CollectorCore::LogFile> CollectorCore::OpenLogFile(const std::string& name)
{
    auto file = std::make_unique<LogFile>();
    const fs::path path = LogsFolder() / name;
    file->fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file->fd < 0) {
        Log("Unable to open " + path.string() + ": " + ErrorText(errno));
        return file;
    }
    struct stat st {};
    if (::fstat(file->fd, &st) != 0)
        return file;
    file->size = static_cast<std::uint64_t>(st.st_size);
    if (file->size == 0)
        return file;
    // Find the end of the last whole line, reading backwards.
    std::uint64_t end = file->size;
    char block[4096];
    std::uint64_t keep = 0;
    bool found = false;
    while (end > 0 && !found) {
        const std::uint64_t from = end > sizeof block ? end - sizeof block : 0;
        const ssize_t n = ::pread(file->fd, block, static_cast<std::size_t>(end - from), static_cast<off_t>(from));
        if (n <= 0)
            return file;   // unreadable: left as it is
        for (ssize_t i = n; i-- > 0;) {
            if (block[i] == '\n') {
                keep = from + static_cast<std::uint64_t>(i) + 1;
                found = true;
                break;
            }
        }
        end = from;
    }
    if (keep == file->size)
        return file;
    if (::ftruncate(file->fd, static_cast<off_t>(keep)) != 0) {
        Log("Unable to cut the torn last line of " + path.string() + ": " + ErrorText(errno));
        return file;
    }
    Log("The last line of " + path.string() + " was torn (" + std::to_string(file->size - keep) +
        " bytes without a line end): it was cut off");
    file->size = keep;
    return file;
}

void CollectorCore::CloseLogFile(const std::string& name)
{
    const auto it = m_openLogFiles.find(name);
    if (it == m_openLogFiles.end())
        return;
    if (it->second)
        FlushLogFile(name, *it->second);
    m_openLogFiles.erase(it);
}

void CollectorCore::WriteLogLine(const std::string& suffix, const std::string& collect, std::string_view text)
{
    const std::string name = collect + suffix;
    const auto it = m_openLogFiles.find(name);
    if (it == m_openLogFiles.end() || !it->second)
        return;
    LogFile& file = *it->second;
    AppendEscapedLine(file.pending, text);
    ++file.pendingLines;
    if (file.pending.size() >= LogFile::kFlushSize)
        FlushLogFile(name, file);
}

void CollectorCore::FlushLogFile(const std::string& name, LogFile& file)
{
    if (file.pending.empty())
        return;
    const fs::path path = LogsFolder() / name;
    int error = 0;
    std::size_t done = 0;
    if (file.fd < 0) {
        // It could not be opened: tried again, the disk may have room now.
        file.fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        if (file.fd < 0)
            error = errno;
        else if (::fstat(file.fd, &st) == 0)
            file.size = static_cast<std::uint64_t>(st.st_size);
    }
    while (error == 0 && done < file.pending.size()) {
        const ssize_t n = ::write(file.fd, file.pending.data() + done, file.pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
        else
            done += static_cast<std::size_t>(n);
    }
    std::uint64_t lost = 0;
    if (error != 0) {
        // Keep the whole lines that went out; the torn rest is cut off again.
        const std::size_t lineEnd = done == 0 ? std::string::npos : file.pending.rfind('\n', done - 1);
        const std::size_t keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        if (keep < done && ::ftruncate(file.fd, static_cast<off_t>(file.size + keep)) != 0)
            Log("Unable to cut the torn last line of " + path.string() + ": " + ErrorText(errno));
        const auto kept = static_cast<std::uint64_t>(std::count(file.pending.begin(),
                                                                file.pending.begin() + static_cast<std::ptrdiff_t>(keep), '\n'));
        lost = file.pendingLines - kept;
        file.size += keep;
    } else {
        file.size += done;
    }
    file.pending.clear();
    file.pendingLines = 0;
    if (error != 0) {
        m_linesNotSaved += lost;
        file.notSaved += lost;
        if (!file.failing) {
            file.failing = true;
            Log("Lines cannot be saved in " + path.string() + ": " + ErrorText(error) +
                "; they are dropped until writing works again");
        }
    } else if (file.failing) {
        file.failing = false;
        Log("Lines are saved again in " + path.string() + ": " + std::to_string(file.notSaved) +
            " lines could not be saved");
        file.notSaved = 0;
    }
}

void CollectorCore::FlushLogs()
{
    for (auto& [name, file] : m_openLogFiles)
        if (file)
            FlushLogFile(name, *file);
}

bool CollectorCore::SavingFails() const
{
    for (const auto& [name, file] : m_openLogFiles)
        if (file && file->failing)
            return true;
    return false;
}
