#pragma once
// The statuses of the network monitor: "Down", "Running", "Idle" for collectors (from the
// collector poller's link and run texts), "Up" and "Down" for gateways and equipment (from the
// host status cache, an untested address keeping the status last seen for it). The map is sent
// once with its statuses; later refreshes give an "update" holding only the nodes whose status
// changed, so the board keeps its selection, zoom and drags. GUI thread only.

#include <tinyxml.h>

#include <functional>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

struct MonitorHooks {
    std::function<std::string(const std::string& address)> ipLinkText;   // "Up" or "Down"
    std::function<std::string(const std::string& address)> ipStatusText; // "Running" or "Idle"
    std::function<int(const std::string& address)> hostState;           // 1 up, 0 down, -1 untested
};

class NetworkMonitorModel {
public:
    explicit NetworkMonitorModel(MonitorHooks hooks) : m_hooks(std::move(hooks)) {}

    std::string GetStatusText(const TiXmlElement& node);

    // A deep copy of the document's "assigned" with "status" set on every node element,
    // parents before children; the statuses are remembered as sent.
    std::unique_ptr<TiXmlElement> WithStatus(const TiXmlElement& assigned);

    // An "update" with one shallow element (name, "_id", "status") per node of the last
    // WithStatus whose status changed since it was last sent; null when none did.
    std::unique_ptr<TiXmlElement> StatusUpdate();

private:
    void SetStatus(TiXmlElement& element);
    struct Watched {
        int id;
        std::unique_ptr<TiXmlElement> probe; // name and "IPAddr", what the status depends on
        std::string status;                  // as on the board
    };

    MonitorHooks m_hooks;
    std::unordered_map<std::string, std::string> m_lastStatus; // address -> last status of a host
    std::vector<Watched> m_watched;                            // placed nodes, document order
};
