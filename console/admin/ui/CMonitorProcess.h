#pragma once
// CMonitorProcess: the monitor "Process": queries, jobs and scheduler tasks with their run state (rule B), rebuilt at
// each refresh: when shown, and when a job, query or the trees `process` and
// `requester` change while it is shown. UI thread only.

#include "console/admin/ui/MonitorFrame.h"

class CMonitorProcess : public MonitorFrame {
    Q_OBJECT
public:
    explicit CMonitorProcess(QWidget* parent = nullptr);
    void RefreshStatusList() override;

protected:
    void ApplyStatusChanges(const StatusKeys& keys) override;
};
