#pragma once
// CMonitorEnvironment: the monitor "Environment": collectors, equipment and
// gateways with location, address and status (rule A). Its rows are kept and
// updated in place; a pushed collector or host change updates only the rows
// of that address. A collector entry without Location or IPAddr shows
// "Error in configuration" in its row. UI thread only.

#include "console/admin/EnvironmentStatus.h"
#include "console/admin/ui/MonitorFrame.h"

#include <QIcon>
#include <QMap>

#include <array>
#include <unordered_map>

class CMonitorEnvironment : public MonitorFrame {
    Q_OBJECT
public:
    explicit CMonitorEnvironment(QWidget* parent = nullptr);
    void RefreshStatusList() override;
    const EnvironmentStatus& Model() const { return m_model; }
    // The list row of an item, -1 when it has none.
    int RowOf(const std::string& type, const std::string& name) const;

protected:
    void ApplyStatusChanges(const StatusKeys& keys) override;

private:
    void Apply(const EnvironmentStatus::Changes& changes);
    void WriteRow(EnvironmentStatus::RowId id);
    QIcon EquipmentIcon(const std::string& iconFile);

    EnvironmentStatus m_model;
    std::unordered_map<EnvironmentStatus::RowId, std::array<QTableWidgetItem*, 5>> m_items;
    QMap<QString, QIcon> m_iconIndexByPath;
};
