// The file transfers of the collector: DOWNLOAD of a file of Logs/ and
// UPLCONF of a new configuration, each on a thread of its own.

#include "collector/CollectorCore.h"

#include <regex>
#include "collector/CfgFileNames.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/config/GodLoad.h"
#include "common/net/DwlUpl.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"

namespace fs = std::filesystem;

namespace {

// DOWNLOAD's and UPLCONF's argument text, taken as it came: the file name, a blank and the
// transfer port. Blanks after the port are not part of it.
std::string_view TransferArgs(std::string_view args)
{
    while (!args.empty() && args.back() == ' ')
        args.remove_suffix(1);
    return args;
}

// Transfer port: the text after the last blank, a whole number from 1 to 65535 (digits only:
// "23151x" is no port); 4243 without a blank; -1 for any other text.
int TransferPort(const std::string& text)
{
    const std::string_view args = TransferArgs(text);
    const auto blank = args.rfind(' ');
    if (blank == std::string::npos)
        return 4243;
    const std::string_view digits = args.substr(blank + 1);
    if (digits.empty() || digits.size() > 5)
        return -1;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? port : -1;
}

// Why the transfer port of `text` is refused, naming the text given.
std::string PortProblem(const std::string& text)
{
    const std::string_view args = TransferArgs(text);
    return "invalid port \"" + std::string(args.substr(args.rfind(' ') + 1)) +
           "\" (a port is a whole number from 1 to 65535)";
}

// Why `name` cannot be the name of an uploaded configuration file; empty when it can.
std::string UploadNameProblem(const std::string& name, const fs::path& folder)
{
    switch (CheckPathComponent(name)) {
    case PathNameProblem::Empty:
        return "no file name given";
    case PathNameProblem::Separator:
        return "the name holds a folder separator (a configuration is received into the Cfg folder)";
    case PathNameProblem::DotName:
        return "a folder, not a file name";
    case PathNameProblem::ControlByte:
        return "a file name holds no control byte";
    case PathNameProblem::TooLong:
        return "the name is longer than 255 bytes";
    case PathNameProblem::None:
        break;
    }
    if (name.find('.') == std::string::npos)
        return "a configuration file name has a dot (name.gcf)";
    if (!ChildPathInFolder(fs::absolute(folder), name))
        return "not a file of the Cfg folder";
    return {};
}

// Transfer file name: the text before the last blank, byte for byte (a leading, trailing or
// doubled blank inside the name is kept), or the whole text without a blank.
std::string TransferName(const std::string& text)
{
    const std::string_view args = TransferArgs(text);
    const auto blank = args.rfind(' ');
    return std::string(blank == std::string::npos ? args : args.substr(0, blank));
}

std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Why the server side of a transfer on `port` could not be set up, as a reply says it.
std::string TransferPortProblem(int port, const DwlUpl& transfer)
{
    if (transfer.SetupFailure().empty())
        return transfer.ErrorText();
    return "the transfer port " + std::to_string(port) + " cannot be opened: " + transfer.SetupFailure();
}

// An UPLCONF refusal: the file it was given and why.
std::string UploadRefusal(const std::string& name, const std::string& reason)
{
    return name.empty() ? "Upload ko - " + reason : "Upload ko - " + name + ": " + reason;
}

}  // namespace

// ---- transfers ------------------------------------------------------------------

std::size_t CollectorCore::JoinFinishedTransfers(bool all)
{
    std::size_t joined = 0;
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        if (all || *it->done) {
            if (all)
                it->transfer->Abort();
            if (it->thread.joinable())
                it->thread.join();
            it = m_transfers.erase(it);
            ++joined;
        } else {
            ++it;
        }
    }
    return joined;
}

void CollectorCore::ReapTransfers()
{
    // The buffers of the ended downloads go back to the system, not only to the allocator.
    if (JoinFinishedTransfers(false) > 0)
        ::malloc_trim(0);
}

int CollectorCore::OnDownload(const std::string& args)
{
    ReapTransfers();
    const int port = TransferPort(args);
    const std::string name = TransferName(args);
    // Every refusal is answered, naming the file asked for: the console learns why nothing will
    // come.
    if (name.empty()) {
        m_replyText = "Download ko - no file name given";
        return kError;
    }
    FlushLogs();
    ServedFile served = OpenServedFile(name, "sent");
    auto refuse = [&](const std::string& text) {
        if (served.fd >= 0)
            ::close(served.fd);
        m_replyText = "Download ko - " + text;
        return kError;
    };
    if (served.badName)
        return refuse(name + ": " + BadNameReason(name, "sent"));
    if (!served.refusal.empty())
        return refuse(served.refusal);
    if (port <= 0)
        return refuse(name + ": " + PortProblem(args));
    // A file that cannot be opened (a missing one too) is refused in words: the console learns
    // why nothing will come, and no transfer waits for it.
    if (served.fd < 0)
        return refuse(name + ": " + ErrorText(served.openError));
    const auto waiting = std::count_if(m_transfers.begin(), m_transfers.end(),
                                       [](const Transfer& t) { return t.waiting && *t.waiting; });
    if (static_cast<std::size_t>(waiting) >= kMaxWaitingTransfers)
        return refuse(std::to_string(waiting) +
                      " downloads already wait for their client; try again once they are fetched");
    if (m_transfers.size() >= kMaxTransfers)
        return refuse(std::to_string(m_transfers.size()) + " downloads are in progress; try again once one has ended");
    auto transfer = std::make_shared<DwlUpl>(port, (LogsFolder() / name).string(), GetInterfaceAddress());
    transfer->SendFrom(served.fd, served.openError);
    served.fd = -1;   // the transfer owns it
    if (transfer->ErrorFlag()) {
        m_replyText = "Download ko - " + name + ": " + TransferPortProblem(port, *transfer);
        return kError;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto clientWaited = std::make_shared<std::atomic<bool>>(true);
    const std::string peer = m_commandPeer;
    const int timeout = m_acceptTimeoutMs;
    Transfer t{transfer, {}, done, clientWaited};
    try {
        t.thread = std::thread([transfer, done, clientWaited, peer, timeout, notify = m_workNotify, this] {
            const bool accepted = transfer->AcceptClient(peer, timeout);
            *clientWaited = false;
            const bool sent = accepted && transfer->SendFile();
            // A transfer the collector ends as it closes says so, not what the ended socket told.
            if (transfer->Stopped() && !sent)
                Log("Download of " + transfer->FileName() +
                    (accepted ? " cut short: the collector closed while it was sent"
                              : " given up: the collector closed before its client connected"));
            else if (!sent)
                Log("Download of " + transfer->FileName() + ": " + transfer->ErrorText());
            transfer->Close();
            *done = true;
            // The main loop joins this thread and gives its memory back.
            if (notify)
                notify();
        });
    } catch (const std::system_error& e) {
        m_lastError = e.code().value();
        m_replyText = "Download ko - " + name + ": " + transfer->FormatErrorNumber("CreateThread", e.code().value());
        return kError;
    }
    m_transfers.push_back(std::move(t));
    m_replyText = "launched";
    return kNone;
}

namespace {

// The upload thread's work: waits for the console that asked, receives the file into
// `received` and checks it. Empty when the file loads cleanly and was made for the collector
// at `own`; else the reason, and the scratch file is gone. An accepted file is on disk and
// `prepared` holds its records: the main loop only puts them in place.
std::string ReceiveConfiguration(DwlUpl& transfer, const std::string& peer, int acceptMs, const fs::path& received,
                                 const std::string& own, std::unique_ptr<PreparedConfiguration>& prepared,
                                 const std::atomic<bool>& stop)
{
    std::string error;
    if (!transfer.AcceptClient(peer, acceptMs) || !transfer.ReceiveFile()) {
        error = transfer.ErrorText();
    } else {
        GodNode scratch;
        // The read of a large file ends at once when the collector stops.
        const GodLoadResult loaded = god_load_report(received.string(), scratch, stop);
        const GodNode* ihm = scratch.find_child("IHM_Locals");
        const GodNode* address = ihm ? ihm->find_child("IPAddr") : nullptr;
        if (loaded.stopped)
            error = "the collector stops";
        else if (!loaded.clean())
            error = "the file is not a valid configuration";
        else if (!address || address->str_value() != own)
            error = "the configuration is not for this collector (" + own + ")";
        else
            error = ConfigurationPortProblem(scratch);
        std::error_code ec;
        if (error.empty() && !SyncToDisk(received, ec))
            error = "the configuration could not be installed: " + ec.message();
        if (error.empty())
            prepared = PrepareConfiguration(std::move(scratch), &stop);
        if (stop)
            error = "the collector stops";
    }
    if (!error.empty()) {
        std::error_code ec;
        fs::remove(received, ec);
    }
    return error;
}

}  // namespace

int CollectorCore::OnUploadConf(const std::string& args)
{
    const int port = TransferPort(args);
    const std::string name = TransferName(args);
    auto refuse = [this, &name](const std::string& reason) {
        m_replyText = UploadRefusal(name, reason);
        return kStatusAfter;
    };
    // Every refusal is answered, naming the file and saying why, also for a name without '.' or
    // no name at all.
    if (const std::string problem = UploadNameProblem(name, CfgFolder()); !problem.empty())
        return refuse(problem);
    if (port <= 0)
        return refuse(PortProblem(args));
    if (m_upload)
        return refuse("another upload is in progress");
    auto upload = std::make_unique<Upload>();
    upload->name = name;
    upload->received = CfgFolder() / (".upload-" + std::to_string(::getpid()) + ".tmp");
    upload->peer = m_commandPeer;
    upload->transfer = std::make_shared<DwlUpl>(port, upload->received.string(), GetInterfaceAddress());
    if (upload->transfer->ErrorFlag())
        return refuse(TransferPortProblem(port, *upload->transfer));
    // Its size and its length in time are bounded; the main loop goes on meanwhile.
    upload->transfer->SetReceiveLimits(m_uploadMaxBytes, m_uploadTimeLimitMs);
    try {
        upload->thread = std::thread([u = upload.get(), timeout = m_acceptTimeoutMs, own = GetInterfaceAddress(),
                                      notify = m_uploadNotify] {
            u->error = ReceiveConfiguration(*u->transfer, u->peer, timeout, u->received, own, u->prepared, u->stop);
            u->ended = true;
            if (notify)
                notify();
        });
    } catch (const std::system_error& e) {
        m_lastError = e.code().value();
        m_replyText = UploadRefusal(name, upload->transfer->FormatErrorNumber("CreateThread", e.code().value()));
        return kError;
    }
    m_upload = std::move(upload);
    // The reply comes when the upload has ended (FinishUpload).
    return kNone;
}

namespace {

// The scratch files of an upload under Cfg/: ".upload-<pid>.tmp", which the transfer receives
// into through its own ".part-<pid>-<serial>" beside it.
bool UploadScratchName(const std::string& name)
{
    static const std::regex scratch("\\.upload-[0-9]+\\.tmp(\\.part-[0-9]+-[0-9]+)?");
    return std::regex_match(name, scratch);
}

}  // namespace

void CollectorCore::RemoveUploadLeftovers()
{
    // One collector runs on a working folder at a time: a scratch file found at the start is
    // what an upload cut short by a kill or a crash left, and nothing will ever finish it.
    std::error_code ec;
    std::size_t removed = 0;
    for (fs::directory_iterator it(CfgFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e;
        if (UploadScratchName(name) && it->is_regular_file(e) && fs::remove(it->path(), e))
            ++removed;
    }
    if (removed > 0)
        Log("Removed " + std::to_string(removed) + " scratch file(s) of uploads that an earlier run left unfinished");
}

bool CollectorCore::UploadEnded() const
{
    return m_upload && m_upload->ended;
}

void CollectorCore::AbortUpload()
{
    if (!m_upload)
        return;
    m_upload->stop = true;
    m_upload->transfer->Abort();
    if (m_upload->thread.joinable())
        m_upload->thread.join();
    std::error_code ec;
    fs::remove(m_upload->received, ec);
    m_upload.reset();
}

int CollectorCore::FinishUpload()
{
    if (!UploadEnded())
        return kUnknown;
    m_upload->thread.join();
    const std::unique_ptr<Upload> upload = std::move(m_upload);
    auto refuse = [this, &upload](const std::string& reason) {
        m_replyText = UploadRefusal(upload->name, reason);
        return kStatusAfter;
    };
    if (!upload->error.empty())
        return refuse(upload->error);
    std::error_code ec;
    DurableRename(upload->received, CfgFolder() / kConfigName, ec);  // on disk before it takes the old one's place
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(upload->received, ec);
        return refuse("the configuration could not be installed: " + reason);
    }
    Log("Configuration received from " + (upload->peer.empty() ? std::string("the console") : upload->peer));
    if (!upload->peer.empty()) {
        bool changed = false;
        {
            std::lock_guard lock(m_configLock);
            GodNode& uploadedBy = m_settings["Locals"]["UploadedBy"];
            if (!uploadedBy.is_str() || uploadedBy.str_value() != upload->peer) {
                uploadedBy.set_str(upload->peer);
                changed = true;
                WriteSettings();
            }
        }
        if (changed) {
            RefreshAllowList();
            Log(DescribeConsoles());
        }
    }
    // The next LoadConfiguration takes it as the upload's thread prepared it.
    m_nextConfiguration = std::move(upload->prepared);
    m_nextConfigurationFile = FileIdentity(CfgFolder() / kConfigName);
    MarkConfigReplaced();
    OnStatus("");
    return kRestart;
}
