#pragma once
// CMonitorLog: the monitor "Logs": collects and file tools with their run state (rule C), rebuilt at each
// refresh (when shown, and when a collect, a tool or the tree `process`
// changes while it is shown), keeping the user's sort; it never adds
// `Collect_List` to the configuration. UI thread only.

#include "console/admin/ui/MonitorFrame.h"

class CMonitorLog : public MonitorFrame {
    Q_OBJECT
public:
    explicit CMonitorLog(QWidget* parent = nullptr);
    void RefreshStatusList() override;

protected:
    void ApplyStatusChanges(const StatusKeys& keys) override;
};
