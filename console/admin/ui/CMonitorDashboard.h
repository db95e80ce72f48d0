#pragma once
// CMonitorDashboard: the monitor "Dashboard": the data mapping rules of the tree `process` with their on/off state
// (rule D), rebuilt when shown and when the tree `process` changes. UI thread only.

#include "console/admin/ui/MonitorFrame.h"

class CMonitorDashboard : public MonitorFrame {
    Q_OBJECT
public:
    explicit CMonitorDashboard(QWidget* parent = nullptr);
    void RefreshStatusList() override;

protected:
    void ApplyStatusChanges(const StatusKeys& keys) override;
};
