/*
 * Fetches one collector file over the network and puts it into a local folder. FetchCollectorFile
 * checks the link and the listing, has the collector told to serve the file, then runs a
 * NetworkDownload and waits for its end. Body, on the worker's thread, connects with retries,
 * receives into a partial file under tmp and moves that into place once it is complete. The
 * connected transfer is shared between that thread and Counters under m_lock. The collector must
 * have been asked before Start, because Body only connects and never sends the request itself.
 */
#include "console/logs/NetworkDownload.h"

#include "console/logs/CollectorFiles.h"
#include "console/logs/LogFileRows.h"

#include "common/net/DwlUpl.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/AsciiLowered.h"

#include <atomic>
#include <cerrno>
#include <cctype>
#include <string_view>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

std::string DownloadTarget(const DownloadRequest& request)
{
    const std::string folder = request.folder.empty() ? request.places.LogFilesFolder() : request.folder;
    const auto target = ChildPathInFolder(folder, request.fileName);
    return target ? target->string() : std::string();
}

std::optional<NetworkLogName> ParseNetworkLogName(const std::string& reference)
{
    if (!StartsWithNoCase(reference, "network://"))
        return std::nullopt;
    const size_t at = reference.find('@');
    const size_t slash = at == std::string::npos ? std::string::npos : reference.find('/', at + 1);
    // A missing "@" also ends here, as it leaves `slash` at npos; the other two tests refuse an
    // empty address and an empty file name.
    if (slash == std::string::npos || slash == at + 1 || slash + 1 >= reference.size())
        return std::nullopt;
    return NetworkLogName{reference.substr(at + 1, slash - at - 1), reference.substr(slash + 1)};
}

std::string FetchCollectorFile(CollectorFiles& link, DownloadRequest request, std::string& error)
{
    error.clear();
    if (link.GetIPLink(request.ip) != "Up") {
        error = "The collector " + request.ip + " is down: its file " + request.fileName + " can not be downloaded";
        return {};
    }
    const auto files = link.GetCollectorFiles(request.ip);
    const auto listed = files.find(request.fileName);
    if (listed == files.end()) {
        error = "The collector " + request.ip + " lists no file " + request.fileName;
        return {};
    }
    // Body takes its lower bound of bytes from this text, so the listed size replaces whatever the
    // caller had set.
    request.sizeText = listed->second.size;
    // Tested before the collector is asked, so that it is not told to serve a file that has no
    // local place to go.
    if (DownloadTarget(request).empty()) {
        error = "The file name \"" + request.fileName + "\" can not be used for a local file";
        return {};
    }
    // Lets the connection loop in Body read the collector's answer and stop early on a refusal.
    request.link = &link;
    if (!link.Download(request.ip, request.fileName, request.port)) {
        error = "The collector " + request.ip + " could not be asked for the file " + request.fileName;
        return {};
    }
    NetworkDownload download(request);
    if (!download.Start()) {
        error = "The download of " + request.fileName + " could not start";
        return {};
    }
    // The state and the error text are final only after the worker has ended.
    download.Join();
    if (download.State() != WorkerState::Done) {
        error = "The download of " + request.fileName + " failed: " + download.ErrorText();
        return {};
    }
    return download.TargetPath();
}

std::shared_ptr<DwlUpl> ConnectToDownload(const std::string& ip, int port, const std::string& localFile, int deadlineMs,
                                          std::stop_token stop, const std::function<std::string()>& answer,
                                          std::string& error)
{
    error.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    // A refusal means that nothing will listen: said at once, in the collector's words.
    auto refused = [&] {
        // No answer yet and "launched" both mean that trying goes on; any other text is taken as a
        // refusal and becomes the error.
        const std::string said = answer ? answer() : std::string();
        if (said.empty() || said == "launched")
            return false;
        error = said;
        return true;
    };
    for (;;) {
        if (stop.stop_requested()) {
            error = "The download was cancelled";
            return nullptr;
        }
        if (refused())
            return nullptr;
        auto attempt = std::make_shared<DwlUpl>(ip, port, localFile, 200);
        if (!attempt->ErrorFlag())
            return attempt;
        // Looked at only after a failed try, so even a deadline of 0 ms gives one try.
        if (std::chrono::steady_clock::now() >= deadline) {
            // The answer may have come during the last try; the collector's words then win over
            // the plain connection error.
            if (!refused())
                error = attempt->ErrorText();
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The target is worked out from m_request, not from the parameter, which has been moved from by
// then; this relies on m_request being declared before m_target.
NetworkDownload::NetworkDownload(DownloadRequest request)
    : m_request(std::move(request)),
      m_target(DownloadTarget(m_request)),
      m_worker([this](std::stop_token stop, WorkerCounters& counters) { Body(stop, counters); })
{
}

NetworkDownload::~NetworkDownload()
{
    // Body uses the members of this object, so its thread must end before they go. The stop comes
    // first because it aborts a running receive, which the join would otherwise wait for.
    RequestStop();
    m_worker.Join();
}

bool NetworkDownload::Start()
{
    return m_worker.Start();
}

void NetworkDownload::RequestStop()
{
    m_worker.RequestStop();
}

const WorkerCounters& NetworkDownload::Counters() const
{
    const WorkerCounters& counters = m_worker.Counters();
    // Body resets m_transfer under the same lock, so the pointer can not go away between the test
    // and the call.
    std::lock_guard hold(m_lock);
    if (m_transfer)
        const_cast<WorkerCounters&>(counters).current = static_cast<std::int64_t>(m_transfer->BytesWritten());
    return counters;
}

namespace {

// A partial file name of its own in tmp, never one another download uses, and short whatever the
// file's name (a name of 255 bytes is downloaded too).
fs::path PartialPath(const ReferenceLogPlaces& places)
{
    // The process id keeps two processes with the same result folder apart, the serial the
    // downloads of one process; it is atomic because each download runs on its own thread.
    static std::atomic<unsigned> serial{0};
    return fs::path(places.result) / "tmp" /
           ("download-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
}

struct PartialFile {
    fs::path path;
    bool keep = false;
    // Runs on every way out of Body, a thrown error included, so a partial file stays only when
    // `keep` was set.
    ~PartialFile()
    {
        std::error_code ec;
        if (!keep && !path.empty())
            fs::remove(path, ec);
    }
};

}  // namespace

void NetworkDownload::Body(std::stop_token stop, WorkerCounters& counters)
{
    if (m_target.empty())
        throw std::runtime_error("The file name \"" + m_request.fileName + "\" can not be used in LogFiles");
    std::error_code ec;
    fs::create_directories(fs::path(m_request.places.result) / "tmp", ec);
    PartialFile partial{PartialPath(m_request.places)};
    // The listed size is a lower bound, so `current` may end above `total`.
    counters.total = static_cast<std::int64_t>(MinimumSizeOfText(m_request.sizeText));

    // Connect, retrying while the collector binds its port, until the deadline, its refusal or a stop.
    std::string error;
    CollectorFiles* link = m_request.link;
    const std::shared_ptr<DwlUpl> transfer = ConnectToDownload(
        m_request.ip, m_request.port, partial.path.string(), m_request.connectDeadlineMs, stop,
        [&]() -> std::string { return link ? link->DownloadAnswer(m_request.ip, m_request.fileName) : std::string(); },
        error);
    // Tested before the null transfer: a cancelled connection then ends without an exception
    // instead of as a failure.
    if (stop.stop_requested())
        return;
    if (!transfer)
        throw std::runtime_error(error);
    transfer->SetIdleTimeout(m_request.idleTimeoutMs);
    {
        std::lock_guard hold(m_lock);
        m_transfer = transfer;
    }
    bool received = false;
    {
        // If the stop has already been requested, the callback runs at once. Its destructor waits
        // for a callback that is running on another thread, so Abort is over when this block ends.
        std::stop_callback abort(stop, [&transfer] { transfer->Abort(); });
        received = transfer->ReceiveFile();
    }
    const std::uint64_t bytes = transfer->BytesWritten();
    // Stored before m_transfer is dropped, as Counters no longer refreshes the figure after that.
    counters.current = static_cast<std::int64_t>(bytes);
    {
        std::lock_guard hold(m_lock);
        m_transfer.reset();
    }
    if (stop.stop_requested())
        return;
    // A reset is how the collector says it could not send the file whole (it changed while it was
    // sent, or could not be read): its log names the file and why.
    if (!received && transfer->LastError() == ECONNRESET)
        throw std::runtime_error("the collector broke the transfer off after " + std::to_string(bytes) +
                                 " bytes: the file changed while it was sent, or could not be read (the collector's "
                                 "log says which)");
    if (!received)
        throw std::runtime_error(transfer->ErrorText());
    const std::uint64_t minimum = MinimumSizeOfText(m_request.sizeText);
    // Even a normal close is a failure when it comes too early: with a minimum of 1000, 900 bytes
    // throw, while 1200 from a file that has grown pass.
    if (bytes < minimum)
        throw std::runtime_error("The collector closed the transfer after " + std::to_string(bytes) + " of at least " +
                                 std::to_string(minimum) + " bytes");
    // Put in place by the one writer of named outputs: never over a link, a folder or a pipe,
    // nor over a file the console shows, reads or keeps (a result tab's log of the same name).
    AtomicFileWriter writer(m_target);
    if (!m_request.consoleScratch)
        writer.namedOutput();
    writer.adoptFinished(partial.path);
    partial.keep = true;   // the writer puts it in place or removes it
    if (!writer.commit(ec))
        throw std::runtime_error("Unable to move the downloaded file to " + writer.failureText(ec));
}
