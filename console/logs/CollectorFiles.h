#pragma once
// What the reference logs view needs of the collector link: the collectors'
// IPs, copies of their last file lists (reply to FILES), their link state and
// the DOWNLOAD command. The collector poller implements it and installs
// itself; without one there are no network rows.
// Implementations are thread-safe (copies taken under their own locks).

#include <map>
#include <string>
#include <vector>

// One file of one collector as its last FILES reply listed it; the collector
// poller keeps these. Texts as the collector sent them.
struct CollectorFileInfo {
    std::string size;              // "      1 KB", " 123 456 KB", ...
    std::string creationTime;
    std::string modificationTime;
    std::string address;           // the collector's IP text
    std::string fileName;          // relative to the collector's Logs folder
};

class CollectorFiles {
public:
    virtual ~CollectorFiles() = default;
    // The IP texts of all collectors, in the poller's table order.
    virtual std::vector<std::string> ListCollectorIPs() = 0;
    // A copy of that collector's file list, by file name; empty when it has not answered.
    virtual std::map<std::string, CollectorFileInfo> GetCollectorFiles(const std::string& ip) = 0;
    // "Up" or "Down" ("Down" for an unknown IP).
    virtual std::string GetIPLink(const std::string& ip) = 0;
    // Sends "DOWNLOAD <file> <port>" to the collector; false when it could not be sent.
    virtual bool Download(const std::string& ip, const std::string& file, int port) = 0;
    // The collector's answer to the last DOWNLOAD of `file` sent by Download, taken once: "launched",
    // or its refusal in its own words ("Download ko - x.log: No such file or directory"); "" while
    // none has come (and from a link that does not keep them).
    virtual std::string DownloadAnswer(const std::string& ip, const std::string& file)
    {
        (void)ip;
        (void)file;
        return {};
    }
};

// The installed collector link (null: none). Install at start-up, on the GUI thread.
CollectorFiles* CurrentCollectorFiles();
// Installs `files` (not owned; null removes it); returns the previous one.
CollectorFiles* InstallCollectorFiles(CollectorFiles* files);

// Parses the text of a FILES reply ("FILES:" then records "name,size,created,modified;") into a
// list keyed by file name (ParseFilesRecordText: names unescaped, a record of other than four
// fields skipped).
std::map<std::string, CollectorFileInfo> ParseFilesReply(const std::string& reply, const std::string& ip);
