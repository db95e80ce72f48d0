#pragma once
// CMonitorAlert: the monitor "Alerts": the alert rules of the tree `alert` with their on/off state (rule D),
// rebuilt when shown and when the tree `alert` changes. UI thread only.

#include "console/admin/ui/MonitorFrame.h"

class CMonitorAlert : public MonitorFrame {
    Q_OBJECT
public:
    explicit CMonitorAlert(QWidget* parent = nullptr);
    void RefreshStatusList() override;

protected:
    void ApplyStatusChanges(const StatusKeys& keys) override;
};
