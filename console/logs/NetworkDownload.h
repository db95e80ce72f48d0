#pragma once
// The download of one collector file into the LogFiles folder: a ProgressWorker
// that the transfer progress dialog drives. The collector has been told
// (DOWNLOAD) to serve the file on the port; the worker connects (retrying
// while the collector binds), receives into a partial file in the result
// folder's tmp, and renames it into LogFiles only when the collector closed
// normally after at least the listed size. Any other end (refused name,
// no connection, idle peer, early close, cancel) leaves the earlier file in
// LogFiles as it was and removes the partial file.
// Thread-safe as a ProgressWorker: Start, RequestStop, State and Counters from
// the GUI thread; the transfer runs on the worker's own thread.

#include "console/frame/ProgressWorker.h"
#include "console/logs/ReferenceLogList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

class CollectorFiles;
class DwlUpl;

struct DownloadRequest {
    std::string ip;          // the collector (dotted IPv4)
    int port = 4243;         // its transfer port
    std::string fileName;    // the collector's file name; the local name in LogFiles
    std::string sizeText;    // the collector's size text, a lower bound of the bytes to come
    ReferenceLogPlaces places;
    std::string folder;      // where the file goes (empty: the LogFiles folder)
    // The file is a job's copy in the console's own temporary folder, named by the console and
    // read by that job alone, not an output a person names: it is written as the job's other
    // scratch files are, not through the check of named outputs (which keeps that folder from
    // every command a person gives).
    bool consoleScratch = false;
    int connectDeadlineMs = 10000;
    int idleTimeoutMs = 30000;
    // The link that sent the DOWNLOAD (may be null): its answer tells a refusal at once, in the
    // collector's own words, instead of a connection that never comes.
    CollectorFiles* link = nullptr;
};

// The client side of a download the collector was asked for: connects to `ip`:`port`, trying
// again in short tries while the collector binds, until `deadlineMs` have passed, a stop, or the
// collector's answer (`answer`: "" while none has come) is a refusal. The connected transfer into
// `localFile`; null with `error` saying why: the collector's own words ("Download ko - x.log: No
// such file or directory"), or the connection's failure.
std::shared_ptr<DwlUpl> ConnectToDownload(const std::string& ip, int port, const std::string& localFile, int deadlineMs,
                                          std::stop_token stop, const std::function<std::string()>& answer,
                                          std::string& error);

// The local file a download would write, or "" when the name is refused (a
// separator, "." or "..", a control byte, or a result outside its folder).
std::string DownloadTarget(const DownloadRequest& request);

// A collector's file as the reference logs view shows it: its Path, "/" and its Log Name
// ("Network://fw1@10.0.0.5/fw_org.log"; any letter case of "network://", the collector's name
// as the Path has it, the file after the first "/" that follows the "@"). Nothing when
// `reference` names no collector file.
struct NetworkLogName {
    std::string ip;
    std::string fileName;
};
std::optional<NetworkLogName> ParseNetworkLogName(const std::string& reference);

// The download of a collector's file without a dialog, as the reference logs view makes it
// behind its progress dialog: the collector's link must be "Up" and its last file list must
// hold the file; it is told to serve it (DOWNLOAD) and the file is received into
// `request.folder` (ip, fileName, port, places and folder set by the caller; the size text is
// the listed one). Blocks until the transfer ends. The local file, or "" with `error` saying why.
std::string FetchCollectorFile(CollectorFiles& link, DownloadRequest request, std::string& error);

class NetworkDownload : public ProgressWorker {
public:
    explicit NetworkDownload(DownloadRequest request);
    ~NetworkDownload() override;
    NetworkDownload(const NetworkDownload&) = delete;
    NetworkDownload& operator=(const NetworkDownload&) = delete;

    bool Start() override;
    void RequestStop() override;
    WorkerState State() const override { return m_worker.State(); }
    std::string ErrorText() const override { return m_worker.ErrorText(); }
    // current: bytes received so far.
    const WorkerCounters& Counters() const override;
    void Join() { m_worker.Join(); }
    const std::string& TargetPath() const { return m_target; }

private:
    void Body(std::stop_token stop, WorkerCounters& counters);

    DownloadRequest m_request;
    std::string m_target;
    mutable std::mutex m_lock;            // guards m_transfer
    std::shared_ptr<DwlUpl> m_transfer;   // while connected
    ThreadWorker m_worker;                // last: joined before the members above go
};
