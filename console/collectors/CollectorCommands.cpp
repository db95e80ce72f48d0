// The commands the poller sends a collector, and the transfers of files that
// follow some of them (the generated configuration up, a collector's file down).

#include "console/collectors/ThreadScanner.h"

#include "common/config/GodNode.h"
#include "common/net/DwlUpl.h"
#include "common/platform/FileCrc32.h"
#include "console/collectors/CollectorConf.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/ScannerEntries.h"
#include "console/frame/ProgressWorker.h"
#include "console/logs/NetworkDownload.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

// True means that the text was handed to the socket, not that the collector obeyed. The lock is
// held over the send and the count, so the order of numbers in listsSent matches the order of
// sending.
bool ThreadScanner::SendCollectorCommand(const std::string& address, const std::string& text)
{
    SyncHold lock(m_allCollectors);
    if (!lock.owns())
        return false;
    CollectorEntry* entry = FindEntry(address);
    if (!entry || !entry->connected || !entry->socket)
        return false;
    if (!entry->socket->SendText(text, m_options.sendTimeoutMs))
        return false;
    // A LISTCOLLECT (in any letter case, as the collector reads it) is counted: its reply is the
    // next list reply after those of the lists sent before it.
    std::string word = text.substr(0, text.find(' '));
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Counted only once sent, since a list that never left would get no reply.
    // StartCollectAnswered waits on these numbers: if its list is the third sent, it waits until
    // listReplies reaches 3.
    if (word == "LISTCOLLECT")
        ++entry->listsSent;
    return true;
}

namespace {

// Answers kept per collector, whoever takes them: enough for every download a console runs at once.
constexpr std::size_t kKeptDownloadAnswers = 64;

}  // namespace

// Only asks for the file; the content comes over a separate transfer that the caller connects on
// `port`. NoteDownloadAnswer later pairs the collector's reply with the name queued here.
bool ThreadScanner::Download(const std::string& address, const std::string& file, int port)
{
    SyncHold lock(m_allCollectors);
    if (!lock.owns())
        return false;
    CollectorEntry* entry = FindEntry(address);
    if (!entry || !entry->connected || !entry->socket)
        return false;
    // An answer left from an earlier request for the same file would otherwise be taken as the
    // answer to this one.
    std::erase_if(entry->downloadAnswers, [&](const auto& answer) { return answer.first == file; });
    // Noted before it goes: the answer may come before the send returns.
    entry->downloadsAsked.push_back(file);
    // Requests that never got an answer would pile up; the 65th pushes out the oldest.
    if (entry->downloadsAsked.size() > kKeptDownloadAnswers)
        entry->downloadsAsked.pop_front();
    if (!entry->socket->SendText("DOWNLOAD " + file + " " + std::to_string(port), m_options.sendTimeoutMs)) {
        // The name queued last is this one, and with no command sent no answer will come to claim
        // it.
        entry->downloadsAsked.pop_back();
        return false;
    }
    return true;
}

// Takes the answer out, so a second call gives "" until another arrives. Empty also stands for no
// answer yet, an unknown collector or a lock not obtained, which lets a caller simply ask again.
std::string ThreadScanner::DownloadAnswer(const std::string& address, const std::string& file)
{
    SyncHold lock(m_allCollectors);
    if (!lock.owns())
        return {};
    CollectorEntry* entry = FindEntry(address);
    if (!entry)
        return {};
    auto& answers = entry->downloadAnswers;
    const auto it = std::find_if(answers.begin(), answers.end(), [&](const auto& a) { return a.first == file; });
    if (it == answers.end())
        return {};
    std::string text = std::move(it->second);
    answers.erase(it);
    return text;
}

void ThreadScanner::NoteDownloadAnswer(CollectorEntry& entry, const std::string& message)
{
    static const std::string kRefused = "Info,Download ko - ";
    const bool refused = message.rfind(kRefused, 0) == 0;
    // Other messages are left alone; only these two forms answer a DOWNLOAD.
    if (message != "Info,launched" && !refused)
        return;
    auto& asked = entry.downloadsAsked;
    if (asked.empty())
        return;   // another console's, or asked before this connection
    // The collector answers its commands in order; a refusal that names the file says whose it
    // is, also should an answer have been lost on the way.
    auto whose = asked.begin();
    // "launched" names no file and so goes to the oldest request. A refusal goes there too unless
    // it names another queued file.
    if (refused) {
        // For "a.log" the 7 characters "a.log: " are compared right after the prefix. Including
        // the ": " keeps a request for "a" from matching a refusal of "a.log".
        const auto named = std::find_if(asked.begin(), asked.end(), [&](const std::string& file) {
            return message.compare(kRefused.size(), file.size() + 2, file + ": ") == 0;
        });
        if (named != asked.end())
            whose = named;
    }
    // The name is copied before the erase below invalidates `whose`. Dropping the 5 characters of
    // "Info," leaves "launched" or "Download ko - ...".
    entry.downloadAnswers.emplace_back(*whose, message.substr(5));
    asked.erase(whose);
    if (entry.downloadAnswers.size() > kKeptDownloadAnswers)
        entry.downloadAnswers.pop_front();
}

bool ThreadScanner::UploadConf(const std::string& address)
{
    // The name and the port are both read under the god lock, which is released again before
    // SendCollectorCommand takes the collectors' lock, so the two are not held together here.
    const std::string name = CollectorNameOfIP(address);
    return SendCollectorCommand(address, "UPLCONF " + name + "_godconf.gcf " + std::to_string(TransferPort()));
}

// SendConfCrc checksums this file and UploadConfiguration sends it, so both must go on using the
// same path.
std::filesystem::path ThreadScanner::GeneratedConfPath(const std::string& address)
{
    return GeneratedConfFile(m_options.configFolder, CollectorNameOfIP(address));
}

bool ThreadScanner::SendConfCrc(const std::string& address)
{
    // Generated first, so that the checksum is taken over the configuration as it stands now and
    // not over an older file.
    BuildCollectorGodconf(address);
    const std::uint32_t crc = FileCrc32(GeneratedConfPath(address).string());
    char text[32];
    // Lower-case hex without leading zeros: 0x0000ab12 goes out as "CONFCRC ab12". At most 8
    // digits follow the 8 characters of the command, which fits the buffer.
    std::snprintf(text, sizeof text, "CONFCRC %x", crc);
    return SendCollectorCommand(address, text);
}

// Falls back to the default port when the lock is not obtained in time, or when the setting is
// missing or not an integer.
int ThreadScanner::TransferPort()
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return kDefaultTransferPort;
    const GodNode* admin = God().find_child("admin");
    const GodNode* port = admin ? admin->find_child("files_transfert_port") : nullptr;
    return port && port->is_int() ? port->int_value() : kDefaultTransferPort;
}

std::string ThreadScanner::CollectorNameOfIP(const std::string& address)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return {};
    // The leading :: selects the free function; the member of the same name would hide it. An
    // empty result can also mean that the lock was not obtained.
    return ::CollectorNameOfIP(God(), address);
}

std::string ThreadScanner::CollectorIPOfCollect(const std::string& collect)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return {};
    return ::CollectorIPOfCollect(God(), collect);
}

bool ThreadScanner::BuildCollectorGodconf(const std::string& address)
{
    SyncHold god(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
    if (!god.owns())
        return false;
    // The lock is held for the whole generation, so the tree cannot be changed halfway by another
    // holder of it.
    return ::BuildCollectorGodconf(God(), address, m_options.configFolder);
}

// Works in two steps: the changed collectors and their addresses are gathered under the god lock,
// then their states are marked after this function's own hold on it has ended. Returns only the
// names newly marked.
std::vector<std::string> ThreadScanner::FollowConfigurationChanges(bool callerOwnsGod)
{
    std::vector<std::pair<std::string, std::string>> changed;   // name, address
    {
        // Left empty when the caller already holds the lock, so that it is not taken a second
        // time.
        std::optional<SyncHold> god;
        if (!callerOwnsGod) {
            god.emplace(m_options.godLock, std::chrono::milliseconds(kGodLockWaitMs));
            if (!god->owns())
                return {};
        }
        const GodNode* environment = God().find_child("environment");
        const GodNode* list = environment ? environment->find_child("Collector_List") : nullptr;
        for (const std::string& name : FollowCollectorConfigurations(God(), m_options.configFolder)) {
            const GodNode* entry = list ? list->find_child(name) : nullptr;
            const GodNode* ip = entry ? entry->find_child("IPAddr") : nullptr;
            // States are kept by address, so a collector without one cannot be marked.
            if (ip && ip->is_str())
                changed.emplace_back(name, ip->str_value());
        }
    }
    std::vector<std::string> marked;
    for (const auto& [name, address] : changed) {
        // After two changes in a row the second reports nothing, unless the collector became
        // "Up-To-Date" in between.
        if (GetIPConfChk(address) != "Up-To-Date")
            continue;   // said already
        SetIPConfChk(address, "Out Of Date");
        marked.push_back(name);
    }
    return marked;
}

namespace {

// False, with `text` put in `error` when one is asked for.
bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

}  // namespace

// Sends the file already generated and does not build it, so BuildCollectorGodconf must have run
// before. True means that every byte was sent; whether the collector then reloads is for
// WaitForReload to tell.
bool ThreadScanner::UploadConfiguration(const std::string& address, std::string* error, std::stop_token stop,
                                        WorkerCounters* counters)
{
    static const std::string kCancelled = "The upload was cancelled; the collector keeps the configuration it has";
    const std::filesystem::path file = GeneratedConfPath(address);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Fail(error, "The configuration of the collector was not generated");
    if (counters) {
        const auto size = std::filesystem::file_size(file, ec);
        counters->current = 0;
        // A size that cannot be read gives a total of 0, and the upload goes on.
        counters->total = ec ? 0 : static_cast<std::int64_t>(size);
    }
    // Last point at which a cancel leaves the collector without any command.
    if (stop.stop_requested())
        return Fail(error, kCancelled);
    const int port = TransferPort();
    // Must come before UPLCONF, so that whatever the collector does in response falls after the
    // wait was prepared.
    PrepareReloadWait(address);
    if (!UploadConf(address))
        return Fail(error, "The collector " + address + " is not connected");
    // The collector opens its transfer port on UPLCONF: a refused connect is tried again for a
    // while, in short tries so that a cancel is not held up by them.
    std::optional<DwlUpl> transfer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DwlUpl::kConnectRetryMs);
    do {
        transfer.reset();
        transfer.emplace(address, port, file.string(), 200);
        // Checked after each try, also a successful one, so a cancel during the connect sends no
        // data.
        if (stop.stop_requested())
            return Fail(error, kCancelled);
    } while (transfer->ErrorFlag() && std::chrono::steady_clock::now() < deadline);
    if (transfer->ErrorFlag())
        return Fail(error, transfer->ErrorText());
    if (counters)
        transfer->PublishSent(&counters->current);
    // Declared after `transfer` and so destroyed before it: the callback cannot reach a transfer
    // that is gone. If the stop was already requested, Abort runs right here, in the constructor.
    std::stop_callback cancel(stop, [&transfer] { transfer->Abort(); });
    // A cancel ends the send loop without an error of its own: only the whole file is sent.
    const bool sent = transfer->SendFile() && transfer->BytesSent() == transfer->FileSize();
    // A requested stop takes precedence over the transfer's error text, which an abort may leave
    // empty.
    if (!sent)
        return Fail(error, stop.stop_requested() ? kCancelled : transfer->ErrorText());
    return true;
}

bool ThreadScanner::DownloadCollectorFile(const std::string& address, const std::string& remoteName,
                                          const std::filesystem::path& localFile, std::string* error)
{
    // Read once, so that the port named in the command and the one connected to are the same.
    const int port = TransferPort();
    if (!Download(address, remoteName, port))
        return Fail(error, "The collector " + address + " is not connected");
    std::string why;
    // The callback gives the connecting code the collector's own answer, which Download has
    // cleared of earlier ones for this file.
    const std::shared_ptr<DwlUpl> transfer = ConnectToDownload(
        address, port, localFile.string(), DwlUpl::kConnectRetryMs, {},
        [&] { return DownloadAnswer(address, remoteName); }, why);
    if (!transfer)
        return Fail(error, why);
    if (!transfer->ReceiveFile())
        return Fail(error, transfer->ErrorText());
    return true;
}


bool ThreadScanner::HoldsCurrentConfiguration(const std::string& address)
{
    // QueryUpToDate sends the checksum of the configuration generated afresh (SendConfCrc).
    return QueryUpToDate(address) != "Out Of Date";
}

std::string ThreadScanner::ReloadWaitText(ReloadWait outcome)
{
    switch (outcome) {
    case ReloadWait::Done: return {};
    case ReloadWait::UploadFailed: return "The collector refused the configuration";
    case ReloadWait::TimedOut: return "The collector did not reload its configuration";
    case ReloadWait::Disconnected:
    case ReloadWait::NoEntry: break;
    }
    // Shared by a lost connection and a collector with no entry.
    return "The collector is not connected any more";
}

bool ThreadScanner::SendConfigurationAndReload(const std::string& address, std::string* error, int reloadTimeoutMs)
{
    std::string why;
    // Generation failing skips the upload and leaves `why` empty, which is how the message tells
    // the two failures apart.
    if (!BuildCollectorGodconf(address) || !UploadConfiguration(address, &why))
        return Fail(error, "Upload of the configuration failed: " +
                               (why.empty() ? std::string("the configuration could not be generated") : why));
    // UploadConfiguration prepared this wait before it sent its command, so a quick reload is not
    // missed in between.
    const ReloadWait outcome = WaitForReload(address, reloadTimeoutMs);
    if (outcome != ReloadWait::Done)
        return Fail(error, ReloadWaitText(outcome));
    return true;
}
