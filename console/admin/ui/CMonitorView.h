#pragma once
// CMonitorView: the monitor "View": charts and graphs of the tree `graph` with the status text each entry
// carries (rule C), rebuilt at its initial update and when the tree `graph`
// is written or loaded. UI thread only.

#include "console/admin/ui/MonitorFrame.h"

class CMonitorView : public MonitorFrame {
    Q_OBJECT
public:
    explicit CMonitorView(QWidget* parent = nullptr);
    void RefreshStatusList() override;

protected:
    void ApplyStatusChanges(const StatusKeys& keys) override;
};
