#pragma once
// CNetMonitor: the network map behind "Monitor": the map view with every placed node's live
// status as its colour ("Down", "Running", "Idle" for collectors, "Up" and "Down" for gateways
// and equipment). The map is built once, and again when the environment file changed; the
// status change notices of collector links and runs and of hosts then send the board an
// "update" with the changed statuses only, so selection, zoom and drags survive. Statuses never
// reach the configuration. GUI thread only.

#include "console/Environment/NetworkMonitorModel.h"
#include "console/Environment/ui/CNetView.h"

#include <memory>

class StatusSubscription;

class CNetMonitor : public CNetView {
    Q_OBJECT
public:
    explicit CNetMonitor(QWidget* parent = nullptr);
    // With the context and status hooks to use (tests).
    CNetMonitor(const EnvironmentContext& context, MonitorHooks hooks, QWidget* parent);
    ~CNetMonitor() override;

    void OnInitialUpdate() override;

    // Rebuilds when the environment file changed, else sends the changed statuses (nothing
    // when none changed). Returns true when something was sent.
    bool Refresh();
    int Updates() const { return m_updates; }

private:
    void Start();

    NetworkMonitorModel m_model;
    std::unique_ptr<StatusSubscription> m_subscription;
    int m_updates = 0;
};
