// The command handlers of the collector: the dispatch of a command line and
// the replies of RUN, STOP, LISTEQUIP, LISTCOLLECT, STATUS, the CRCs, PING,
// PINGALL, FILES and COLLECT. DOWNLOAD and UPLCONF are in CollectorTransfers.

#include "collector/CollectorCore.h"
#include "collector/CfgFileNames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <sys/stat.h>

#include "collector/DumpTree.h"
#include "collector/FilesListing.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/TextNumbers.h"

namespace fs = std::filesystem;

namespace {

bool SafeCollectName(const std::string& name)
{
    return CheckPathComponent(name) == PathNameProblem::None && name.find(',') == std::string::npos;
}

// The commands whose argument text holds a file name (and, for the transfers, a port after it).
bool FileNameCommand(const std::string& upper)
{
    return upper == "DOWNLOAD" || upper == "UPLCONF" || upper == "LOGCRC";
}

}  // namespace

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
    if (FileNameCommand(upper)) {
        // A file name is taken as it came, blanks and all: the name of every file FILES lists
        // reaches the file, a leading, trailing or doubled blank included.
        if (word.size() < line.size())
            args = line.substr(word.size() + 1);
    } else if (word.size() < line.size()) {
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
    // Saving and forwarding say what the attached collects do now: nothing while the collector
    // is stopped (its ports queue nothing then).
    flags.saving = flags.forwarding = false;
    // A collect whose port another program holds receives nothing: it neither saves nor forwards.
    if (flags.running)
        for (const auto& [order, record] : m_attachedRecords)
            for (const auto& c : record->collects) {
                if (!PortOpen(record->port))
                    continue;
                flags.saving = flags.saving || c->saveOriginal || c->saveFiltered;
                flags.forwarding = flags.forwarding || c->forwardAll || c->forwardFiltered;
            }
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
    for (const auto& record : m_records.list) {
        reply += record.address + ':' + std::to_string(record.port) + '(' + record.name + ')' +
                 (record.detected ? '1' : '0') + ':';
    }
    m_replyText = std::move(reply);
    return kNone;
}

int CollectorCore::OnListCollect(const std::string&)
{
    std::string reply = "LISTCOLLECT:";
    for (const auto& record : m_records.list) {
        reply += record.address + '(' + record.name + ")[";
        for (const auto& c : record.collects) {
            reply += c->collectName + '/';
            reply += c->forwardAll ? "1/" : "0/";
            reply += c->forwardFiltered ? "1/" : "0/";
            reply += c->saveOriginal ? "1/" : "0/";
            reply += c->saveFiltered ? "1" : "0";
            // A sixth field only for a collect whose Syslog port the collector could not open (a
            // console that reads five fields takes the name before the first '/' all the same).
            if (!PortOpen(record.port))
                reply += "/portinuse";
            reply += ';';
        }
        reply += "]:";
    }
    m_replyText = std::move(reply);
    return kNone;
}

int CollectorCore::OnStatus(const std::string&)
{
    // Arguments change nothing: only an accepted upload marks the configuration replaced.
    m_replyText = Flags().Text();
    return kNone;
}

int CollectorCore::OnPing(const std::string& args)
{
    // Every PING is answered. A state other than ok or ko is said in words (with blanks, so
    // that no console takes it for a state of the address).
    if (args.empty()) {
        m_replyText = "PING - no address given";
        return kNone;
    }
    // Exactly one address in dotted form: anything else is refused, never read for the digits
    // and dots it holds.
    in_addr parsed{};
    if (args.find(' ') != std::string::npos || ::inet_pton(AF_INET, args.c_str(), &parsed) != 1) {
        const std::string shown = args.size() > kLoggedPrefix ? args.substr(0, kLoggedPrefix) + "..." : args;
        m_replyText = args.find(' ') != std::string::npos
                          ? "PING - give one address only, not \"" + shown + "\""
                          : "PING - not an IPv4 address: \"" + shown + "\"";
        return kNone;
    }
    const std::string& address = args;
    const int state = m_pingScanner->GetHostState(address);
    if (state == 1)
        m_replyText = "PING " + address + ":ok";
    else if (state == 0)
        m_replyText = "PING " + address + ":ko";
    else if (m_pingScanner->Knows(address) && m_pingScanner->Untestable())
        m_replyText = "PING " + address + " - not tested: this collector may not send ICMP echoes (see its log)";
    else if (m_pingScanner->Knows(address))
        m_replyText = "PING " + address + " - not tested yet";
    else
        m_replyText = "PING " + address + " - not an equipment address of this collector";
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

int CollectorCore::OnFiles(const std::string&)
{
    // The sizes are those of the lines received until now.
    FlushLogs();
    // The listing is made as the console reads it, page by page: whatever Logs holds, the link
    // holds one page of it at a time.
    m_replySource = std::make_shared<FilesListing>(LogsFolder());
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
        const int result = StartCollect(collect, true);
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
    const CollectedEquipment* record = FindRecord(address, port);
    const bool attached = record && std::any_of(record->collects.begin(), record->collects.end(),
                                                [&](const auto& c) { return c->collectName == collect; });
    if (!attached) {
        // Nothing stops: saying it did would hide a collect name the console has wrong.
        m_replyText = "Collect Stop ko - the collect " + collect + " is not running";
        return kNone;
    }
    // What the collect's port received until now goes to its files before they are archived.
    if (m_beforeCollectStops) {
        lock.unlock();
        m_beforeCollectStops(port);
        lock.lock();
    }
    DetachCollect(address, port, collect);
    m_replyText = "Collect Stop ok";
    return kNone;
}

int CollectorCore::StartCollect(const std::string& collect, bool dumpWhenMissing)
{
    std::unique_lock lock(m_configLock);
    GodNode* list = RemoteNode({"process", "Collect_List"});
    GodNode* entry = list ? list->find_child(collect) : nullptr;
    if (!entry) {
        if (list && dumpWhenMissing)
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
