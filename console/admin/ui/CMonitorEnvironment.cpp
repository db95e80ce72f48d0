/*
 * Shows the environment's equipment and hosts in a table that is changed row by row instead of
 * being rebuilt. The model compares its state with the configuration or with a set of addresses
 * and returns the rows removed, added and updated; Apply carries these over to the table. m_items
 * links each model row id to its five cells, so it must gain and lose entries together with the
 * table.
 */
#include "console/admin/ui/CMonitorEnvironment.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "console/Environment/ui/EnvironmentUi.h"
#include "console/admin/ui/AdminUi.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/NameText.h"

#include <QTableWidget>

namespace {

MonitorFrame::Spec EnvironmentSpec()
{
    return {"Environment",
            {{"Name", 300}, {"Type", 110}, {"Location", 135}, {"IP Address", 110}, {"Status", 55}},
            4,
            'A',
            {"Equip_List", "Admin_List", "Collector_List", "Gateway_List"},
            {"Collector_List", "Equip_List", "Admin_List", "Gateway_List"},
            false,
            nullptr,
            {StatusTopic::CollectorLink, StatusTopic::CollectorRun, StatusTopic::Host, StatusTopic::ConfigTree}};
}

} // namespace

CMonitorEnvironment::CMonitorEnvironment(QWidget* parent)
    : MonitorFrame(EnvironmentSpec(), parent)
    , m_model(HasApp() ? theApp().InstallPath : std::string())
{
}

// The row number is asked from the cell, since insertions and removals shift rows. An unknown
// entry gives -1.
int CMonitorEnvironment::RowOf(const std::string& type, const std::string& name) const
{
    auto it = m_items.find(m_model.Find(type, name));
    return it == m_items.end() ? -1 : StatusList()->row(it->second[0]);
}

void CMonitorEnvironment::RefreshStatusList()
{
    CountStatusRefresh();
    Apply(m_model.Refresh(MonitorChild(&g_god, "environment"), confCurrentProfile()));
    // Columns 0 to 3 fit their contents and headers; "Status" keeps its width.
    for (int c = 0; c < 4; ++c)
        StatusList()->resizeColumnToContents(c);
}

void CMonitorEnvironment::ApplyStatusChanges(const StatusKeys& keys)
{
    if (auto it = keys.find(StatusTopic::ConfigTree); it != keys.end()) {
        // A change of the environment tree leads to a full refresh, so the addresses in the same
        // batch need no separate pass. Changes to other trees are passed over, and the address
        // topics are still handled below.
        if (it->second.count("environment")) {
            RefreshStatusList();
            return;
        }
    }
    std::set<std::string> addresses;
    for (StatusTopic topic : {StatusTopic::CollectorLink, StatusTopic::CollectorRun, StatusTopic::Host})
        if (auto it = keys.find(topic); it != keys.end())
            addresses.insert(it->second.begin(), it->second.end());
    if (addresses.empty())
        return;
    CountStatusRefresh();
    Apply(m_model.UpdateAddresses(addresses));
}

// Each icon file is loaded once per view; whatever FileIconOr returned is kept and used again for
// the same path.
QIcon CMonitorEnvironment::EquipmentIcon(const std::string& iconFile)
{
    if (iconFile.empty())
        return ProgramIcon(monitor_icon::kEquipment);
    const QString key = QString::fromStdString(iconFile);
    auto it = m_iconIndexByPath.find(key);
    if (it == m_iconIndexByPath.end())
        it = m_iconIndexByPath.insert(key, FileIconOr(iconFile, monitor_icon::kEquipment));
    return *it;
}

void CMonitorEnvironment::WriteRow(EnvironmentStatus::RowId id)
{
    const EnvRow* row = m_model.Row(id);
    auto it = m_items.find(id);
    if (!row || it == m_items.end())
        return;
    auto& items = it->second;
    auto set = [](QTableWidgetItem* item, const std::string& text) {
        const QString shown = BytesToQString(text);
        // Only a changed text is written, which spares the table needless change signals and
        // repainting.
        if (item->text() != shown)
            item->setText(shown);
    };
    set(items[0], row->name);
    set(items[1], row->type);
    set(items[2], row->location);
    set(items[3], row->address);
    SetStatusCell(items[4], row->status);
    if (row->type == "Equipment")
        items[0]->setIcon(EquipmentIcon(row->iconFile));
}

// Removals come first, then additions, then updates.
void CMonitorEnvironment::Apply(const EnvironmentStatus::Changes& changes)
{
    if (changes.empty())
        return;
    QTableWidget* list = StatusList();
    list->setUpdatesEnabled(false);
    for (EnvironmentStatus::RowId id : changes.removed) {
        auto it = m_items.find(id);
        if (it == m_items.end())
            continue;
        list->removeRow(list->row(it->second[0]));
        // removeRow deletes the cells, so the pointers kept here must go as well.
        m_items.erase(it);
    }
    for (const auto& [id, position] : changes.added) {
        const EnvRow* row = m_model.Row(id);
        // The position is limited to the end of the table: position 7 with 5 rows becomes 5, which
        // appends.
        const int r = std::min(position, list->rowCount());
        list->insertRow(r);
        std::array<QTableWidgetItem*, 5> items;
        for (int c = 0; c < 5; ++c) {
            items[size_t(c)] = new QTableWidgetItem;
            list->setItem(r, c, items[size_t(c)]);
        }
        items[0]->setIcon(MonitorIcon(row ? row->icon : monitor_icon::kEquipment));
        // The cells must be registered before WriteRow, which finds them through m_items and would
        // otherwise return with the row blank.
        m_items[id] = items;
        WriteRow(id);
    }
    for (EnvironmentStatus::RowId id : changes.updated)
        WriteRow(id);
    list->setUpdatesEnabled(true);
}
