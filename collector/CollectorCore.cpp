// The collector's working object: its construction, its log sink and the
// collects attached to its equipment records. Its other parts are in files of
// their own: CollectorSettings, CollectorConfiguration, CollectorCommands,
// CollectorTransfers and CollectLogFile.

#include "collector/CollectorCore.h"
#include "collector/CollectLogFile.h"
#include "collector/ControlBytes.h"
#include "collector/EquipmentRecordKey.h"

#include <cstring>

#include "common/logformat/FilterStore.h"
#include "common/net/DwlUpl.h"

namespace fs = std::filesystem;

using equipment_record::RecordKey;

AttachedCollect::~AttachedCollect()
{
    plan.reset();
    freeFilter(filter);
}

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
    // Names and texts from peers are in some lines: their control bytes are escaped, so that
    // no line end of theirs makes a line of the log.
    if (log)
        log(control_bytes::Escaped(line));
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

