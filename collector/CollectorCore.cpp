// The collector's working object: its construction, its log sink and the
// collects attached to its equipment records. Its other parts are in files of
// their own: CollectorSettings, CollectorConfiguration, CollectorCommands,
// CollectorTransfers and CollectLogFile.

#include "collector/CollectorCore.h"
#include "collector/CfgFileNames.h"
#include "collector/CollectLogFile.h"
#include "common/platform/ControlBytes.h"
#include "collector/EquipmentRecordKey.h"

#include <algorithm>
#include <cstring>

#include "common/logformat/FilterStore.h"
#include "common/net/DwlUpl.h"
#include "common/platform/FileOps.h"

namespace fs = std::filesystem;

using equipment_record::RecordKey;
using equipment_record::RecordText;

AttachedCollect::~AttachedCollect()
{
    // The plan was compiled from the filter, so it goes first; left to the member's own
    // destruction it would outlive the filter.
    plan.reset();
    freeFilter(filter);
}

CollectorCore::CollectorCore(fs::path root, PingScanner::Echo echo, std::chrono::milliseconds pingPeriod)
    : m_root(std::move(root)), m_acceptTimeoutMs(DwlUpl::kAcceptTimeoutMs)
{
    m_pingScanner = std::make_unique<PingScanner>(std::move(echo), pingPeriod);
    // Dispatch turns the command word into upper case before the lookup, so a key with a
    // lower-case letter would never be found.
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
    AbortUpload();
    // All jobs are told to stop before the first is joined, so that they wind down together rather
    // than one after another.
    for (auto& job : m_checksums)
        job->stop = true;
    for (auto& job : m_checksums)
        if (job->thread.joinable())
            job->thread.join();
    m_checksums.clear();
    JoinFinishedTransfers(true);
    m_pingScanner.reset();
    // Lines still held back are written while the log files are open; the next step lets go of the
    // files.
    FlushLogs();
    m_openLogFiles.clear();
    // Destroying a std::thread that is still joinable ends the program, so the last disposal is
    // waited for.
    if (m_disposal.joinable())
        m_disposal.join();
    // The attached records are pointers into m_records and go before it.
    m_attachedRecords.clear();
    m_records = EquipmentRecords();
}

void CollectorCore::SetLog(LogLine log)
{
    std::lock_guard lock(m_allowLock);
    m_log = std::move(log);
}

void CollectorCore::Log(const std::string& line) const
{
    // The sink is copied under the lock and called outside it, so a slow sink, or one that logs or
    // calls SetLog itself, does not hold up m_allowLock.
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
    // The lock is taken here, which is why StartCollect releases its own before the call. The
    // configuration may change in between, so the record is looked up afresh.
    std::lock_guard lock(m_configLock);
    CollectedEquipment* record = FindRecord(address, port);
    if (!record)
        return false;
    // Attaching twice succeeds and changes nothing: the options and the filter of the attached
    // collect are not read again.
    for (const auto& c : record->collects)
        if (c->collectName == collect)
            return true;
    auto attached = std::make_unique<AttachedCollect>();
    attached->equipmentName = record->name;
    attached->collectName = collect;
    auto open = [&](const std::string& suffix) {
        const std::string fileName = collect + suffix;
        // A file already open is kept, so a collect attached again after a new configuration goes
        // on in the same file.
        if (!m_openLogFiles.count(fileName))
            m_openLogFiles[fileName] = OpenLogFile(fileName);
    };
    // For a collect named web the files are web_org.log here and web_filt.log below. DetachCollect
    // and CloseUnusedLogFiles build the same names, so the suffixes must change together.
    if (CollectOption(collect, "SaveOriginal")) {
        attached->saveOriginal = true;
        open("_org.log");
    }
    if (CollectOption(collect, "SaveFiltered")) {
        attached->saveFiltered = true;
        open("_filt.log");
    }
    // The saving and forwarding digits of STATUS follow from the attached collects (Flags).
    if (CollectOption(collect, "DisplayOriginal"))
        attached->forwardAll = true;
    else if (CollectOption(collect, "DisplayFiltered"))
        attached->forwardFiltered = true;
    // The filter is named in the collect and built from the Logs of the same configuration. With
    // "(NO FILTER)", no Filter entry or no Logs, the collect is attached without one.
    GodNode* filter = RemoteNode({"process", "Collect_List", collect.c_str(), "Filter"});
    if (filter && filter->str_value() != "(NO FILTER)") {
        if (GodNode* logs = RemoteNode({"Logs"})) {
            attached->filter = buildFilter(*logs, filter->str_value().c_str());
            attached->plan = compileSplitPlan(attached->filter);
        }
    }
    record->collects.push_back(std::move(attached));
    // A record that already has collects is simply stored again under the same key.
    m_attachedRecords[record->order] = record;
    return true;
}

// Takes no lock of its own: OnCollect calls it with m_configLock held. False means that the record
// or the collect on it was not found, and nothing was changed.
bool CollectorCore::DetachCollect(const std::string& address, int port, const std::string& collect)
{
    CollectedEquipment* record = FindRecord(address, port);
    if (!record)
        return false;
    auto it = record->collects.begin();
    for (; it != record->collects.end(); ++it)
        if ((*it)->collectName == collect)
            break;
    if (it == record->collects.end())
        return false;
    for (const char* suffix : {"_filt.log", "_org.log"}) {
        const bool configured = CollectOption(collect, std::strcmp(suffix, "_filt.log") == 0 ? "SaveFiltered"
                                                                                             : "SaveOriginal");
        const std::string fileName = collect + suffix;
        // Only a file that the configuration has this collect save, and that is open, is closed
        // and rotated.
        if (!configured || !m_openLogFiles.count(fileName))
            continue;
        // Closing comes first, so that the rotation does not work on a file still being written.
        CloseLogFile(fileName);
        RotateLogFile(fileName);
    }
    record->collects.erase(it);
    // A record is in m_attachedRecords only while it has collects, so the last one to leave takes
    // it out.
    if (record->collects.empty())
        m_attachedRecords.erase(record->order);
    return true;
}

void CollectorCore::DisposeLater(std::unique_ptr<PreparedConfiguration> old)
{
    // Assigning to a std::thread that is still joinable ends the program. The wait also means that
    // at most one old configuration is being freed in the background.
    if (m_disposal.joinable())
        m_disposal.join();
    try {
        m_disposal = std::thread([old = std::move(old)]() mutable { old.reset(); });
    } catch (const std::system_error&) {
        // No thread: it was freed here, with the lambda that held it.
    }
}

CollectedEquipment* CollectorCore::FindRecord(const std::string& address, int port)
{
    // The address is compared as text, exactly as the configuration writes it. The pointer is good
    // until the next InstallConfiguration.
    const auto it = m_records.byText.find(RecordText(address, port));
    return it == m_records.byText.end() ? nullptr : it->second;
}

bool CollectorCore::MarkDetected(const std::string& address, int port)
{
    CollectedEquipment* record = FindRecord(address, port);
    if (!record)
        return false;
    // LISTEQUIP shows this flag as the 1 after the equipment name.
    record->detected = true;
    return true;
}

void CollectorCore::CloseUnusedLogFiles()
{
    std::unordered_set<std::string> used;
    for (const auto& [order, record] : m_attachedRecords)
        for (const auto& c : record->collects) {
            if (c->saveOriginal)
                used.insert(c->collectName + "_org.log");
            if (c->saveFiltered)
                used.insert(c->collectName + "_filt.log");
        }
    // The names are gathered first and closed in a second pass, so that m_openLogFiles is not
    // changed while it is being walked. Unlike DetachCollect, this does not rotate the files.
    std::vector<std::string> unused;
    for (const auto& entry : m_openLogFiles)
        if (!used.count(entry.first))
            unused.push_back(entry.first);
    for (const auto& name : unused)
        CloseLogFile(name);
}

CollectedEquipment* CollectorCore::MarkDetected(in_addr_t sender, int port)
{
    // `sender` is in network byte order, the form in which Add stored the address, so no text is
    // made for the lookup.
    const auto it = m_records.byAddress.find(RecordKey(sender, port));
    if (it == m_records.byAddress.end())
        return nullptr;
    // Keys may collide in theory: the record itself decides.
    CollectedEquipment* record = it->second;
    if (record->addressValue != sender || record->port != port)
        return nullptr;
    record->detected = true;
    return record;
}


// ---- what runs across a restart --------------------------------------------------

// "running" or "stopped" on the first line, then the name of each attached collect, one a line,
// in the order of the equipment records (collect names hold no control bytes).
std::string CollectorCore::RunStateText() const
{
    // The text depends only on the running flag and the attached collects, so SaveRunState can
    // compare two of them to see whether something changed.
    std::string text = m_flags.running ? "running\n" : "stopped\n";
    std::vector<std::string> names;
    std::unordered_set<std::string> named;
    for (const auto& [order, record] : m_attachedRecords)
        for (const auto& collect : record->collects)
            if (named.insert(collect->collectName).second)
                names.push_back(collect->collectName);
    for (const auto& name : names)
        text += name + "\n";
    return text;
}

bool CollectorCore::SaveRunState()
{
    const std::string text = RunStateText();
    // An unchanged state is not written again.
    if (text == m_savedRunState)
        return true;
    std::error_code ec;
    if (!AtomicReplaceFile(CfgFolder() / kRunStateName, text, ec)) {
        Log("What runs cannot be kept in " + (CfgFolder() / kRunStateName).string() + ": " + ec.message() +
            "; the next start may not collect until a console starts the collects again");
        return false;
    }
    // Set only after the write succeeded, so a failed one is tried again at the next call, even if
    // the state is the same.
    m_savedRunState = text;
    return true;
}

// The result says whether the collector was running; the running flag itself is not set here.
// False also stands for a missing or empty file and for a collector without a configuration.
bool CollectorCore::RestoreRunState()
{
    std::error_code ec;
    const std::optional<std::string> content = ReadFileBytes(CfgFolder() / kRunStateName, ec);
    if (!content)
        return false;
    // Kept as the file has it: if a collect below fails to start, RunStateText differs from it and
    // the next SaveRunState writes the new state.
    m_savedRunState = *content;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "running\nweb\n" gives the two lines "running" and "web": after the last line end `start` is
    // 12, the size, so no empty line follows. A last line without a line end is taken too.
    while (start < content->size()) {
        std::size_t end = content->find('\n', start);
        if (end == std::string::npos)
            end = content->size();
        std::string line = content->substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // The collects are looked up in the configuration, so LoadConfiguration has to come before
    // this.
    if (lines.empty() || !m_flags.configured)
        return false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        if (StartCollect(lines[i]) == 0)
            Log("Collect " + lines[i] + " started again");
        else
            Log("Collect " + lines[i] + " cannot be started again: the configuration has no such collect or equipment");
    }
    return lines[0] == "running";
}
